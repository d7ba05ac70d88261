// The editor window's commands as a user gives them: File > Open, Save and Exit, Help and About;
// what each failure tells the user, and where the keyboard is afterwards (a file dropped on the
// window has tests of its own, tst_frmeditordrops).

#include "../support/EditorDrops.h"
#include "../support/EditorWindow.h"
#include "../support/TestMain.h"
#include "MessageBox.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <filesystem>

using namespace testing;

class TestEditorCommands : public QObject, public EditorWindow
{
    Q_OBJECT

private slots:
    void initTestCase() { loadBundledTestFonts(); }
    void init() { startEditor(); }
    void cleanup() { closeEditor(); }

    void saveBeforeAnyOpenDoesNothing();
    void cancelledOpenKeepsFieldsAndFile();
    void failedOpenKeepsFieldsAndFile();
    void unstorableFieldLeavesTheFileAlone();
    void saveRefusesAFileChangedSinceOpen_data();
    void saveRefusesAFileChangedSinceOpen();
    void saveKeepsWhatAnEmulatorWroteSinceOpen();
    void helpDoesNothingAndExitCloses();
    void commandsRunAfterTheCallThatChoseThem();
    void keyboardComesBackAfterAnOpen_data();
    void keyboardComesBackAfterAnOpen();
    void keyboardComesBackAfterAbout();
    void keyboardComesBackOnEveryPath_data();
    void keyboardComesBackOnEveryPath();
};

void TestEditorCommands::saveBeforeAnyOpenDoesNothing()
{
    QTest::keyClicks(box("txtHPL"), QStringLiteral("-5"));
    save("txtHPL");
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(m_editor->currentFileName().isEmpty());
}

// Open and Save answer the call that chose them at once, as a screen reader's action waits for
// that answer: each runs on the event loop's next turn, its dialog and its message after the
// call has returned.
void TestEditorCommands::commandsRunAfterTheCallThatChoseThem()
{
    const QString path = loadedFixture("turn.sav", stateBytes(StateSize, {{10109, 5}}));
    auto *save = m_editor->findChild<QAction *>("mnuFileSave");
    auto *open = m_editor->findChild<QAction *>("mnuFileOpen");

    box("txtLevel")->setText(QStringLiteral("-3")); // refused, with a message
    save->trigger();
    QVERIFY(m_messages.isEmpty());
    runChosenCommand();
    QCOMPARE(m_messages.size(), 1);

    box("txtLevel")->setText(QStringLiteral("7"));
    save->trigger();
    QCOMPARE(byteAt(readFile(path), 10109), 5);
    runChosenCommand();
    QCOMPARE(byteAt(readFile(path), 10109), 7);

    m_nextFiles << path;
    open->trigger();
    QCOMPARE(m_nextFiles.size(), 1); // the dialog has not been shown
    runChosenCommand();
    QVERIFY(m_nextFiles.isEmpty());
    QCOMPARE(m_messages.size(), 1);
}

void TestEditorCommands::cancelledOpenKeepsFieldsAndFile()
{
    const QByteArray before = backgroundBytes(StateSize);
    const QString first = loadedFixture("first.sav", before);
    replaceText("txtStr1", QStringLiteral("11"));

    m_nextFiles << QString(); // the dialog is cancelled
    box("txtStr1")->setFocus();
    QTest::keyClick(box("txtStr1"), Qt::Key_O, Qt::ControlModifier);
    runChosenCommand();
    QVERIFY(m_nextFiles.isEmpty());
    QCOMPARE(box("txtStr1")->text(), QStringLiteral("11"));
    QCOMPARE(m_editor->currentFileName(), first);

    save();
    QCOMPARE(byteAt(readFile(first), 10115), 11);
}

void TestEditorCommands::failedOpenKeepsFieldsAndFile()
{
    const QString good = loadedFixture("good.sav", backgroundBytes(StateSize));
    replaceText("txtHPL", QStringLiteral("99"));
    const QByteArray tiny = backgroundBytes(100);
    const QString bad = writeFile(m_dir, "tiny.sav", tiny);

    open(bad, "txtHPR");

    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages[0].contains(shownPath(bad)) &&
                 m_messages[0].contains("is 100 bytes long") &&
                 m_messages[0].contains("No field was changed"),
             qPrintable(m_messages[0]));
    QCOMPARE(m_pointerNormalAtMessage, QList<bool>{true});
    QCOMPARE(box("txtHPL")->text(), QStringLiteral("99"));
    QCOMPARE(m_editor->currentFileName(), good);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

    save();
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(byteAt(readFile(good), 10139), 99);
    QCOMPARE(readFile(bad), tiny);
}

void TestEditorCommands::unstorableFieldLeavesTheFileAlone()
{
    const QByteArray before = backgroundBytes(StateSize);
    const QString path = loadedFixture("kept.sav", before);
    QGuiApplication::clipboard()->setText(QStringLiteral("-5"));
    box("txtHPL")->selectAll();
    box("txtHPL")->paste();
    QTest::mouseClick(check("chkItems"), Qt::LeftButton);

    save("txtHPL");

    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages[0].contains(shownPath(path)) && m_messages[0].contains("HP (left box)") &&
                 m_messages[0].contains("-5") && m_messages[0].contains("Nothing was written"),
             qPrintable(m_messages[0]));
    QCOMPARE(readFile(path), before);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestEditorCommands::saveRefusesAFileChangedSinceOpen_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("reason");

    QTest::newRow("deleted") << "delete"
                             << "there is no such file";
    QTest::newRow("truncated") << "truncate"
                               << "it is 5000 bytes long";
    QTest::newRow("replaced by a folder") << "folder"
                                          << "it is a folder";
    // Another file renamed over it: the save would go into a file the user never opened.
    QTest::newRow("replaced by another file")
        << "replace"
        << "the path no longer names the file that was opened";
}

void TestEditorCommands::saveRefusesAFileChangedSinceOpen()
{
    QFETCH(QString, change);
    QFETCH(QString, reason);

    const QByteArray name = "changing-" + change.toLatin1() + ".sav"; // a folder may stay behind
    const QString path = loadedFixture(name.constData(), backgroundBytes(20000));
    replaceText("txtHPL", QStringLiteral("42"));
    QTest::mouseClick(check("chkExp"), Qt::LeftButton);
    QByteArray left; // what stands at the path after the change
    if (change == "truncate") {
        QVERIFY(QFile::resize(path, 5000)); // in place: still the file that was opened
        left = backgroundBytes(5000);
    } else if (change == "replace") {
        left = stateBytes(20000, {{10139, 77}});
        const QString other = writeFile(m_dir, "other.sav", left);
        std::filesystem::rename(std::filesystem::path(other.toStdWString()),
                                std::filesystem::path(path.toStdWString()));
    } else {
        QVERIFY(QFile::remove(path));
        if (change == "folder")
            QVERIFY(QDir(m_dir.path()).mkdir(QString::fromLatin1(name)));
    }

    save("txtHPL");

    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages[0].contains(shownPath(path)) && m_messages[0].contains(reason) &&
                 m_messages[0].contains("Nothing was written"),
             qPrintable(m_messages[0]));
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    if (change == "delete")
        QVERIFY(!QFileInfo::exists(path)); // not created
    if (change == "truncate" || change == "replace")
        QCOMPARE(readFile(path), left); // neither extended nor changed
    if (change == "folder")
        QVERIFY(QDir(path).isEmpty());
}

// The editor's own saves follow each other; an emulator that saves the same slot again, in
// place, gets no older values written back over its own, and the state opened again saves.
void TestEditorCommands::saveKeepsWhatAnEmulatorWroteSinceOpen()
{
    QByteArray older = stateBytes(StateSize, {{10139, 5}, {10109, 3}});
    setName(older, "OLDER     ");
    const QString path = loadedFixture("slot.st0", older);
    replaceText("txtHPL", QStringLiteral("99"));
    save();
    replaceText("txtLevel", QStringLiteral("20"));
    save();
    QCOMPARE(m_messages, QStringList());
    QCOMPARE(byteAt(readFile(path), 10139), 99);
    QCOMPARE(byteAt(readFile(path), 10109), 20);

    // Values within the boxes' limits, which the boxes show and the save writes back as they are.
    QByteArray newer = stateBytes(
        StateSize,
        {{10139, 7}, {10141, 7}, {10115, 1}, {10117, 2}, {10119, 3}, {10121, 4}, {10109, 4}});
    setName(newer, "NEWER     ");
    {
        QFile emulator(path);
        QVERIFY(emulator.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(emulator.write(newer), newer.size());
    }
    replaceText("txtHPR", QStringLiteral("50"));
    save();

    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages[0].contains(shownPath(path)) &&
                 m_messages[0].contains("another program changed the file since it was opened") &&
                 m_messages[0].endsWith("Nothing was written. Open the file again to see what "
                                        "it holds now (the window then shows it in place of your "
                                        "edits), make your edits again and save."),
             qPrintable(m_messages[0]));
    QCOMPARE(m_pointerNormalAtMessage, QList<bool>{true});
    QCOMPARE(readFile(path), newer);

    open(path);
    QCOMPARE(box("txtName")->text(), QStringLiteral("NEWER     "));
    QCOMPARE(box("txtHPL")->text(), QStringLiteral("7"));
    replaceText("txtHPR", QStringLiteral("50"));
    save();
    QCOMPARE(m_messages.size(), 1);
    newer[10141] = 50;
    newer[10074] = 42;
    newer[10041] = 9;
    QCOMPARE(readFile(path), newer);
}

void TestEditorCommands::helpDoesNothingAndExitCloses()
{
    const QByteArray before = backgroundBytes(StateSize);
    const QString path = loadedFixture("exit.sav", before);
    replaceText("txtHPL", QStringLiteral("1"));

    action("mnuFileHelp")->trigger();
    QVERIFY(m_editor->isVisible());
    QVERIFY(m_messages.isEmpty());

    action("mnuFileExit")->trigger();
    QVERIFY(!m_editor->isVisible());
    QCOMPARE(readFile(path), before); // nothing saved on the way out
}

void TestEditorCommands::keyboardComesBackAfterAnOpen_data()
{
    QTest::addColumn<bool>("dropped"); // or chosen in the Open dialog with Ctrl+O

    QTest::newRow("Open dialog") << false;
    QTest::newRow("drop from another program") << true;
}

// A user who works with the keyboard alone opens a save state, from the Open dialog or by a drop
// from another program's window, and goes on typing: the keys reach the editor, in the control
// they were in before, and Ctrl+S saves.
void TestEditorCommands::keyboardComesBackAfterAnOpen()
{
    QFETCH(bool, dropped);

    const QString path = writeFile(m_dir, "keys.sav", stateBytes(StateSize, {{10109, 5}}));
    // Another window takes the keyboard, as the Open dialog or the program a file is dragged
    // from does, and goes away or stays behind.
    QWidget other;
    const auto activateOther = [&other] {
        other.show();
        other.activateWindow();
        QVERIFY(waitForKeyboard(&other));
    };

    // Tab from the name box to "Max Gems": where the keyboard must come back to.
    typeIntoActiveWindow(Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), check("chkGems"));
    if (dropped) {
        activateOther();
        QVERIFY(dropOnEditor(m_editor, {QUrl::fromLocalFile(path)}));
        // On Wayland no program takes the keyboard from another: the compositor gives it. The
        // editor has it back once the program it was dropped from lets it go (or the user clicks
        // the editor), in the control it was in.
        if (QGuiApplication::platformName() == QLatin1String("wayland")) {
            QTRY_COMPARE(m_editor->currentFileName(), path);
            other.hide();
        }
    } else {
        m_editor->setFileChooser([&](QWidget *, const QString &) {
            activateOther();
            other.hide();
            return path;
        });
        typeIntoActiveWindow(Qt::Key_O, Qt::ControlModifier);
    }
    QTRY_COMPARE(m_editor->currentFileName(), path);
    QTRY_COMPARE(QApplication::activeWindow(), m_editor);
    QCOMPARE(QApplication::focusWidget(), check("chkGems"));

    typeIntoActiveWindow(Qt::Key_Space);
    QTRY_VERIFY(check("chkGems")->isChecked());
    typeIntoActiveWindow(Qt::Key_S, Qt::ControlModifier);
    QTRY_COMPARE(byteAt(readFile(path), 10105), 0x99); // "Max Gems" ticked and saved
    const QByteArray saved = readFile(path);
    QCOMPARE(byteAt(saved, 10109), 5);
}

// Help > About and Escape: the keyboard is back in the editor, in the control it was in.
void TestEditorCommands::keyboardComesBackAfterAbout()
{
    typeIntoActiveWindow(Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), check("chkGems"));
    bool closed = false;
    QTimer escape; // the About window is modal: it is closed from the event loop it runs
    connect(&escape, &QTimer::timeout, [&] {
        if (QWidget *about = QApplication::activeModalWidget()) {
            QTest::keyClick(about, Qt::Key_Escape);
            closed = true;
            escape.stop();
        }
    });
    escape.start(20);

    action("mnuFileAbout")->trigger();

    QTRY_VERIFY(closed);
    QTRY_COMPARE(QGuiApplication::focusWindow(), m_editor->windowHandle());
    QCOMPARE(QApplication::focusWidget(), check("chkGems"));
    typeIntoActiveWindow(Qt::Key_Space);
    QTRY_VERIFY(check("chkGems")->isChecked());
}

void TestEditorCommands::keyboardComesBackOnEveryPath_data()
{
    QTest::addColumn<QString>("path");

    QTest::newRow("Open, cancelled") << "cancelled Open";
    QTest::newRow("Open, failed") << "failed Open";
    QTest::newRow("Save, failed") << "failed Save";
    QTest::newRow("drop, refused") << "refused drop";
    // The message box itself, closed with Escape.
    QTest::newRow("message box closed") << "message box";
}

// Whatever a command comes to, the keyboard is the editor's afterwards, in the control it was in:
// the windows that took it meanwhile (the Open dialog, a message box, the program a file was
// dragged from) are stood in for by another window of the program that takes the keyboard.
void TestEditorCommands::keyboardComesBackOnEveryPath()
{
    QFETCH(QString, path);

    const QString good = loadedFixture("good.sav", backgroundBytes(StateSize));
    const QString tiny = writeFile(m_dir, "tiny.sav", backgroundBytes(100));
    QWidget other;
    const auto takeKeyboard = [&other] {
        other.show();
        other.activateWindow();
        QVERIFY(waitForKeyboard(&other));
    };
    // A dialog or message box: takes the keyboard and goes.
    const auto dialog = [&] {
        takeKeyboard();
        other.hide();
    };
    // Whether the Open dialog or a message box came up: where the key goes through the compositor
    // (Wayland), the command runs some time after it is pressed.
    bool asked = false;
    m_editor->setFileChooser([&](QWidget *, const QString &) {
        asked = true;
        dialog();
        return path == "cancelled Open" ? QString() : tiny;
    });
    m_editor->setMessageSink([&](QWidget *parent, const QString &message) {
        asked = true;
        m_messages << message;
        if (path != "message box") {
            dialog();
            return;
        }
        QTimer escape; // the box is modal: it is closed from the event loop it runs
        connect(&escape, &QTimer::timeout, [&] {
            if (QWidget *box = QApplication::activeModalWidget()) {
                QTest::keyClick(box, Qt::Key_Escape);
                escape.stop();
            }
        });
        escape.start(20);
        kestrune::createMessageBox(parent, message)->exec();
    });
    check("chkGems")->setFocus();
    QVERIFY(QFile::remove(good)); // a save fails
    const QString name = box("txtName")->text();

    if (path == "cancelled Open" || path == "failed Open") {
        typeIntoActiveWindow(Qt::Key_O, Qt::ControlModifier);
    } else if (path == "refused drop") {
        takeKeyboard(); // the program the address is dragged from
        QVERIFY(dropListOnEditor(m_editor, "file:///games/a%2Fb\r\n"));
    } else {
        typeIntoActiveWindow(Qt::Key_S, Qt::ControlModifier);
    }

    QTRY_VERIFY(asked);
    QTRY_COMPARE(m_messages.size(), path == "cancelled Open" ? 0 : 1);
    QTRY_COMPARE(QApplication::activeWindow(), m_editor);
    QCOMPARE(QApplication::focusWidget(), check("chkGems"));
    typeIntoActiveWindow(Qt::Key_Space);
    QTRY_VERIFY(check("chkGems")->isChecked());
    // The menus answer their keys again: Alt+F opens the File menu.
    typeIntoActiveWindow(Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget());
    typeIntoActiveWindow(Qt::Key_Escape);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCOMPARE(box("txtName")->text(), name); // no key went astray into the name box
}
KESTRUNE_TEST_MAIN(TestEditorCommands)
#include "tst_frmeditorcommands.moc"
