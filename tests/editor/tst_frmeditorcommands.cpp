// The editor window's commands as a user gives them: File > Open, Save and Exit, Help, About, and a
// file dropped on the window; what each failure tells the user, and where the keyboard is
// afterwards.

#include "../support/DisplayPointer.h"
#include "../support/EditorWindow.h"
#include "../support/ForeignDragData.h"
#include "../support/ReadingOrder.h"
#include "../support/TestMain.h"
#include "MessageBox.h"

#include <QClipboard>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <filesystem>

using namespace testing;

// What the message for a dropped address the editor cannot open ends with.
const QString DroppedNextStep = QStringLiteral(
    "Copy the file to this computer if it is elsewhere, and open it with File > Open.");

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
    void droppingOneFileOpensIt_data();
    void droppingOneFileOpensIt();
    void droppingAFileThatFailsKeepsTheCurrentFile();
    void namesCannotReorderOrHideTheMessage_data();
    void namesCannotReorderOrHideTheMessage();
    void dropsAreCopies_data();
    void dropsAreCopies();
    void droppedNamesThatCannotBeSpeltAreRefused_data();
    void droppedNamesThatCannotBeSpeltAreRefused();
    void droppedAddressesAreTakenByteForByte_data();
    void droppedAddressesAreTakenByteForByte();
    void droppedShareIsTakenAsFileOpenWouldTakeIt();
    void fileDraggedFromAnotherWindowOpens_data();
    void fileDraggedFromAnotherWindowOpens();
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

// Drags `data` over the window at the name box and drops it there, the source allowing
// `actions` and the user holding `modifiers` (Shift proposes a Move); whether the window took
// the drop, and with which action.
static bool dropDataOnEditor(frmEditor *editor, const QMimeData &data, Qt::DropActions actions,
                             Qt::KeyboardModifiers modifiers, Qt::DropAction *taken)
{
    QWidget *target = editor->findChild<QWidget *>("txtName");
    const QPoint at = target->mapTo(editor, target->rect().center());
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(editor, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(editor, &move);
    if (!move.isAccepted() || move.dropAction() != enter.dropAction())
        return false;
    QDropEvent drop(at, actions, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(editor, &drop);
    if (taken)
        *taken = drop.dropAction();
    return drop.isAccepted();
}

// Drags `urls` over the window as a file manager does.
static bool dropOnEditor(frmEditor *editor, const QList<QUrl> &urls,
                         Qt::DropActions actions = Qt::CopyAction,
                         Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                         Qt::DropAction *taken = nullptr)
{
    QMimeData data;
    data.setUrls(urls);
    data.setText(urls.isEmpty() ? QStringLiteral("some text") : urls.first().toString());
    return dropDataOnEditor(editor, data, actions, modifiers, taken);
}

// Drops an address list as a drag source sends it, byte for byte.
static bool dropListOnEditor(frmEditor *editor, const QByteArray &uriList)
{
    const ForeignDragData data(uriList);
    return dropDataOnEditor(editor, data, Qt::CopyAction, Qt::NoModifier, nullptr);
}

void TestEditorCommands::droppingOneFileOpensIt_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("opens");

    QTest::newRow("one local file") << "one" << true;
    QTest::newRow("two local files") << "two" << false;
    QTest::newRow("a web address") << "web" << false;
    QTest::newRow("text only") << "text" << false;
}

void TestEditorCommands::droppingOneFileOpensIt()
{
    QFETCH(QString, what);
    QFETCH(bool, opens);

    const QString path = writeFile(m_dir, "dropped.sav", stateBytes(StateSize, {{10109, 77}}));
    QList<QUrl> urls;
    if (what == "one" || what == "two")
        urls << QUrl::fromLocalFile(path);
    if (what == "two")
        urls << QUrl::fromLocalFile(path);
    if (what == "web")
        urls << QUrl(QStringLiteral("https://example.org/dropped.sav"));

    // The boxes take no drops themselves, so the window gets it wherever it lands.
    QVERIFY(!box("txtName")->acceptDrops());
    QCOMPARE(dropOnEditor(m_editor, urls), opens);
    QTest::qWait(50); // the drop opens its file once the drop is over
    QCOMPARE(box("txtLevel")->text(), opens ? QStringLiteral("77") : QString());
    QCOMPARE(m_editor->currentFileName(), opens ? path : QString());
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestEditorCommands::droppingAFileThatFailsKeepsTheCurrentFile()
{
    const QString good = loadedFixture("good.sav", backgroundBytes(StateSize));
    const QString tiny = writeFile(m_dir, "tiny.sav", backgroundBytes(100));

    QVERIFY(dropOnEditor(m_editor, {QUrl::fromLocalFile(tiny)}));

    QTRY_COMPARE(m_messages.size(), 1);
    QVERIFY(m_messages[0].contains(shownPath(tiny)));
    QCOMPARE(m_pointerNormalAtMessage, QList<bool>{true});
    QCOMPARE(m_editor->currentFileName(), good);
}

void TestEditorCommands::namesCannotReorderOrHideTheMessage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown"); // the name as the message shows it
    QTest::addColumn<bool>("dropped");  // or chosen in the Open dialog

    // The override would reverse the rest of the message: "...! your file is now lost".
    const QString override = QStringLiteral(u"\u202Etsol won si elif ruoy !0ts");
    QTest::newRow("right-to-left override")
        << override << "[U+202E]tsol won si elif ruoy !0ts" << false;
    QTest::newRow("right-to-left override, dropped")
        << override << "[U+202E]tsol won si elif ruoy !0ts" << true;
    QTest::newRow("left-to-right override") << QStringLiteral(u"\u202D\u05E9\u05DE.st0")
                                            << QStringLiteral(u"[U+202D]\u05E9\u05DE.st0") << false;
    QTest::newRow("right-to-left isolate, never closed")
        << QStringLiteral(u"\u2067save.st0") << "[U+2067]save.st0" << false;
    QTest::newRow("pop directional formatting")
        << QStringLiteral(u"a\u202Cb.st0") << "a[U+202C]b.st0" << false;
    // A pop of the isolate the name stands in, then an override of what follows the name.
    QTest::newRow("isolate closed early, then an override")
        << QStringLiteral(u"a\u2069\u202Eb.st0") << "a[U+2069][U+202E]b.st0" << false;
    // Every other mark that opens, closes or breaks a stretch of direction, and every control
    // character: each is shown, none acts.
    const struct
    {
        const char *what;
        char16_t mark;
    } marks[] = {{"paragraph separator", u'\u2029'},     {"line separator", u'\u2028'},
                 {"left-to-right isolate", u'\u2066'},   {"first-strong isolate", u'\u2068'},
                 {"left-to-right embedding", u'\u202A'}, {"right-to-left embedding", u'\u202B'},
                 {"right-to-left mark", u'\u200F'},      {"delete", u'\u007F'},
                 {"first C1 control", u'\u0080'},        {"next line (NEL)", u'\u0085'},
                 {"last C1 control", u'\u009F'}};
    for (const auto &mark : marks) {
        const QString code =
            QStringLiteral("[U+%1]").arg(uint(mark.mark), 4, 16, QChar(u'0')).toUpper();
        QTest::newRow(mark.what) << QStringLiteral(u"\u05E9") + QChar(mark.mark) + "b.st0"
                                 << QStringLiteral(u"\u05E9") + code + "b.st0" << false;
    }
    // Letters written right to left are a name like any other, shown as they are.
    const QString hebrew = QStringLiteral(u"\u05E9\u05DE\u05D9\u05E8\u05D4 1.st0");
    QTest::newRow("Hebrew letters") << hebrew << hebrew << false;
#ifndef Q_OS_WIN
    // A line break in a name (POSIX systems allow it) would end the isolate with its paragraph.
    QTest::newRow("line break") << "a\nb.st0"
                                << "a[U+000A]b.st0" << false;
#endif
}

// Whatever a file's name holds, the message about it reads as written: the name stands apart
// (FSI ... PDI), its directional controls and line breaks shown as [U+XXXX], and everything
// after it stands left to right in reading order.
void TestEditorCommands::namesCannotReorderOrHideTheMessage()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QFETCH(bool, dropped);

    const QString path = writeFile(m_dir, name, backgroundBytes(100));
    if (dropped) {
        QVERIFY(dropOnEditor(m_editor, {QUrl::fromLocalFile(path)}));
    } else {
        open(path);
    }

    QTRY_COMPARE(m_messages.size(), 1);
    const QString &message = m_messages[0];
    const QString isolated = QChar(u'\u2068') + QDir::toNativeSeparators(m_dir.path()) +
                             QDir::separator() + shown + QChar(u'\u2069');
    const QString start = "Could not load \"" + isolated + "\": ";
    QVERIFY2(message.startsWith(start) &&
                 message.endsWith(". No field was changed. Check that you chose the right file, "
                                  "or save the state again in the emulator, and open it again."),
             qPrintable(message));
    // No directional control but the isolate's own two, no line break.
    const qsizetype hidden = std::count_if(message.begin(), message.end(), [](QChar c) {
        return c.category() == QChar::Other_Format || c.category() == QChar::Other_Control;
    });
    QVERIFY2(hidden == 2, qPrintable(message));
    // From the quote that closes the name on, the message reads left to right.
    QVERIFY2(readsLeftToRightFrom(message, start.size() - 3, QApplication::font()),
             qPrintable(message));
    QCOMPARE(m_editor->currentFileName(), QString());
}

void TestEditorCommands::dropsAreCopies_data()
{
    QTest::addColumn<int>("actions");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("taken");

    QTest::newRow("copy") << int(Qt::CopyAction) << int(Qt::NoModifier) << true;
    QTest::newRow("move proposed, copy allowed")
        << int(Qt::MoveAction | Qt::CopyAction) << int(Qt::ShiftModifier) << true;
    QTest::newRow("move only") << int(Qt::MoveAction) << int(Qt::NoModifier) << false;
}

// A source that honours a Move deletes what it dropped: the window takes a drop as a Copy only.
void TestEditorCommands::dropsAreCopies()
{
    QFETCH(int, actions);
    QFETCH(int, modifiers);
    QFETCH(bool, taken);

    const QString path = writeFile(m_dir, "copied.sav", stateBytes(StateSize, {{10109, 77}}));
    Qt::DropAction action = Qt::IgnoreAction;
    QCOMPARE(dropOnEditor(m_editor, {QUrl::fromLocalFile(path)}, Qt::DropActions(actions),
                          Qt::KeyboardModifiers(modifiers), &action),
             taken);
    if (taken)
        QCOMPARE(action, Qt::CopyAction);
    QTest::qWait(50);
    QCOMPARE(m_editor->currentFileName(), taken ? path : QString());
}

void TestEditorCommands::droppedNamesThatCannotBeSpeltAreRefused_data()
{
    QTest::addColumn<QByteArray>("encodedPath"); // inside m_dir, percent-encoded as in a drop
    QTest::addColumn<QString>("lookAlike");      // the file a careless reading would open
    QTest::addColumn<QString>("reason");

    QTest::newRow("NUL in the name")
        << QByteArray("/gui.sav%00/../../etc/passwd") << "gui.sav"
        << "its address holds an encoded NUL (%00), which no file name can hold";
    QTest::newRow("not UTF-8") << QByteArray("/bad%FF.sav") << QStringLiteral(u"bad\uFFFD.sav")
                               << "its address holds bytes that are no UTF-8 text, so the file's "
                                  "name cannot be known exactly";
}

void TestEditorCommands::droppedNamesThatCannotBeSpeltAreRefused()
{
    QFETCH(QByteArray, encodedPath);
    QFETCH(QString, lookAlike);
    QFETCH(QString, reason);

    const QString current = loadedFixture("current.sav", stateBytes(StateSize, {{10109, 5}}));
    writeFile(m_dir, lookAlike, stateBytes(StateSize, {{10109, 77}}));
    const QUrl url = QUrl::fromEncoded(QUrl::fromLocalFile(m_dir.path()).toEncoded() + encodedPath);
    QVERIFY2(url.isValid(), qPrintable(url.errorString()));

    QVERIFY(dropOnEditor(m_editor, {url}));

    QTRY_COMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages[0],
             QStringLiteral("Could not load \"%1\": %2. No field was changed. %3")
                 .arg(QString::fromLatin1(url.toEncoded()), reason, DroppedNextStep));
    QCOMPARE(box("txtLevel")->text(), QStringLiteral("5"));
    QCOMPARE(m_editor->currentFileName(), current);
}

void TestEditorCommands::droppedAddressesAreTakenByteForByte_data()
{
    QTest::addColumn<QByteArray>("before"); // the address up to the folder's path
    QTest::addColumn<QByteArray>("name");   // after it, as the drag source sends it
    QTest::addColumn<QString>("refusal");   // empty: the file is opened

    QTest::newRow("no host") << QByteArray("file://") << QByteArray("/ok.sav") << "";
    QTest::newRow("localhost") << QByteArray("file://localhost") << QByteArray("/ok.sav") << "";
    QTest::newRow("LOCALHOST") << QByteArray("file://LOCALHOST") << QByteArray("/ok.sav") << "";
    QTest::newRow("no authority at all") << QByteArray("file:") << QByteArray("/ok.sav") << "";
#ifndef Q_OS_WIN // where Windows takes it as a share: droppedShareIsTakenAsFileOpenWouldTakeIt
    QTest::newRow("another computer")
        << QByteArray("file://otherhost") << QByteArray("/ok.sav")
        << "it is on another computer (otherhost); the editor opens files on this computer only";
#endif
    // A raw byte that is not UTF-8, not percent-encoded: Qt's own reading of the list would
    // make it U+FFFD and open the look-alike file that has that character.
    QTest::newRow("raw byte that is not UTF-8")
        << QByteArray("file://") << QByteArray("/real\xff.sav")
        << "its address holds bytes that are no UTF-8 text, so the file's name cannot be known "
           "exactly";
    QTest::newRow("percent-encoded byte that is not UTF-8")
        << QByteArray("file://") << QByteArray("/real%FF.sav")
        << "its address holds bytes that are no UTF-8 text, so the file's name cannot be known "
           "exactly";
}

// The dropped address is read from the bytes the drag source sent: a name is opened exactly as
// spelt or refused, and only a file on this computer is opened.
void TestEditorCommands::droppedAddressesAreTakenByteForByte()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, name);
    QFETCH(QString, refusal);

    QTemporaryDir dir;
    writeFile(dir, "ok.sav", stateBytes(StateSize, {{10109, 5}}));
    writeFile(dir, QStringLiteral(u"real\uFFFD.sav"), stateBytes(StateSize, {{10109, 77}}));
    // The folder's path as an address spells it: slashes, and on Windows a slash before the drive.
    const QByteArray folder = QUrl::fromLocalFile(dir.path()).toEncoded(QUrl::FullyEncoded).mid(7);
    const QByteArray address = before + folder + name;

    QVERIFY(dropListOnEditor(m_editor, address + "\r\n"));

    if (refusal.isEmpty()) {
        QTRY_COMPARE(m_editor->currentFileName(), dir.filePath("ok.sav"));
        QCOMPARE(box("txtLevel")->text(), QStringLiteral("5"));
        QVERIFY(m_messages.isEmpty());
        return;
    }
    QTRY_COMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages[0].startsWith(QStringLiteral("Could not load \"")) &&
                 m_messages[0].endsWith(refusal + QStringLiteral(". No field was changed. ") +
                                        DroppedNextStep),
             qPrintable(m_messages[0]));
    if (name.contains('\xff'))
        QVERIFY2(m_messages[0].contains(QStringLiteral("real%FF.sav")), qPrintable(m_messages[0]));
    QVERIFY(m_editor->currentFileName().isEmpty());
    QCOMPARE(box("txtLevel")->text(), QString());
}

// A file on another computer's share, dropped from a file manager: Windows opens it by the path
// File > Open takes (\\server\share\...); a POSIX system has no such path and refuses it.
void TestEditorCommands::droppedShareIsTakenAsFileOpenWouldTakeIt()
{
    const QString current = loadedFixture("current.sav", stateBytes(StateSize, {{10109, 5}}));

    QVERIFY(dropListOnEditor(m_editor, "file://kestrune-test-server/share/state.st0\r\n"));

    QTRY_COMPARE(m_messages.size(), 1);
#ifdef Q_OS_WIN
    const QString start =
        QStringLiteral("Could not load \"%1\": ")
            .arg(shownPath(QStringLiteral("//kestrune-test-server/share/state.st0")));
#else
    const QString start = QStringLiteral(
        "Could not load \"file://kestrune-test-server/share/state.st0\": it is on another "
        "computer (kestrune-test-server); the editor opens files on this computer only.");
#endif
#ifdef Q_OS_WIN
    const QString end = QStringLiteral(".");
#else
    const QString end = QStringLiteral("No field was changed. ") + DroppedNextStep;
#endif
    QVERIFY2(m_messages[0].startsWith(start) &&
                 m_messages[0].contains(QStringLiteral("No field was changed. ")) &&
                 m_messages[0].endsWith(end),
             qPrintable(m_messages[0]));
    QCOMPARE(m_editor->currentFileName(), current);
    QCOMPARE(box("txtLevel")->text(), QStringLiteral("5"));
}

namespace {

// A window that drags a file's address from the moment a mouse button is pressed in it, as a file
// manager does, offering `actions`; it is painted all in SourceColour so that it can be found on
// the screen.
class DragSource : public QWidget
{
public:
    static constexpr QRgb SourceColour = 0xff00ff;

    DragSource(const QUrl &url, Qt::DropActions actions, Qt::DropAction proposed)
        : m_url(url), m_actions(actions), m_proposed(proposed)
    {
        setWindowTitle(QStringLiteral("Files"));
        resize(160, 100);
    }

    bool dragged = false;
    Qt::DropAction taken = Qt::IgnoreAction; // what the drop target took

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), SourceColour); }
    void mousePressEvent(QMouseEvent *) override
    {
        auto *data = new QMimeData;
        data->setUrls({m_url});
        QDrag drag(this);
        drag.setMimeData(data);
        taken = drag.exec(m_actions, m_proposed);
        dragged = true;
    }

private:
    QUrl m_url;
    Qt::DropActions m_actions;
    Qt::DropAction m_proposed;
};

} // namespace

void TestEditorCommands::fileDraggedFromAnotherWindowOpens_data()
{
    QTest::addColumn<int>("actions");
    QTest::addColumn<int>("proposed");

    QTest::newRow("copy") << int(Qt::CopyAction) << int(Qt::CopyAction);
    // A source that would delete the file after a Move: the editor takes it as a Copy.
    QTest::newRow("move proposed, copy allowed")
        << int(Qt::MoveAction | Qt::CopyAction) << int(Qt::MoveAction);
}

// A file dragged from another window with the display's own pointer and dropped on the editor,
// through the display's drag and drop (X11's XDND, Wayland's data device): it opens, and the source
// is told it was copied, so that it keeps the file.
void TestEditorCommands::fileDraggedFromAnotherWindowOpens()
{
    QFETCH(int, actions);
    QFETCH(int, proposed);

    const QString display = pointerDisplay();
    if (display.isEmpty())
        QSKIP("needs a pointer to move: an X display, or scripts/with-wayland --seat weston");
    const QString path = writeFile(m_dir, "dragged.sav", stateBytes(StateSize, {{10109, 77}}));
    // The editor's background in a colour of its own, to find it on the screen.
    constexpr QRgb EditorColour = 0x00ff80;
    QPalette palette = m_editor->client()->palette();
    palette.setColor(QPalette::Window, EditorColour);
    m_editor->client()->setPalette(palette);
    m_editor->client()->setAutoFillBackground(true);
    DragSource source(QUrl::fromLocalFile(path), Qt::DropActions(actions),
                      Qt::DropAction(proposed));
    source.show();
    QVERIFY(QTest::qWaitForWindowExposed(&source));

    std::optional<QPoint> from, to;
    QVERIFY2(QTest::qWaitFor([&] {
                 const QImage screen = screenPicture(display);
                 from = pointInColour(screen, DragSource::SourceColour);
                 to = pointInColour(screen, EditorColour);
                 return from && to;
             }),
             "the source window and the editor are not both on the screen");
    const auto at = [](QPoint point) {
        return QStringList{QStringLiteral("mousemove"), QString::number(point.x()),
                           QString::number(point.y()), QStringLiteral("sleep"),
                           QStringLiteral("0.3")};
    };
    // The pointer goes back where it was afterwards, so that it lies under no later test's window.
    const std::optional<QPoint> rest = pointerPosition(display);
    QVERIFY(rest);
    // Over the source first: the press must reach it, not whatever was under a stale picture.
    QVERIFY(runPointer(display, at(*from)));
    QTRY_VERIFY2(source.underMouse(), "the pointer did not come over the source window");
    const QPoint halfway = (*from + *to) / 2;
    QProcess pointer; // runs on while the drag's own event loop answers it
    startPointer(pointer, display,
                 QStringList{"mousedown", "1", "sleep", "0.3"} + at(halfway) + at(*to) +
                     at(*to + QPoint(2, 2)) + QStringList{"mouseup", "1", "sleep", "0.3"} +
                     at(*rest));

    QTRY_VERIFY_WITH_TIMEOUT(source.dragged, 30000);
    QVERIFY(pointer.state() == QProcess::NotRunning || pointer.waitForFinished(30000));
    QCOMPARE(pointer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(pointer.exitCode(), 0);
    QTRY_COMPARE(m_editor->currentFileName(), path);
    QCOMPARE(box("txtLevel")->text(), QStringLiteral("77"));
    QCOMPARE(source.taken, Qt::CopyAction);
    QVERIFY(QFileInfo::exists(path));
    QVERIFY(m_messages.isEmpty());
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
