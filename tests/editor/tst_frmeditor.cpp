// The editor window driven as a user drives it: keys into the boxes, clicks on the check boxes,
// the menu shortcuts, and the bytes that land in real files.

#include "../support/Fonts.h"
#include "../support/ForeignDragData.h"
#include "../support/StateFiles.h"
#include "frmAbout.h"
#include "frmEditor.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QtMath>
#include <filesystem>

using namespace testing;

namespace {

constexpr int StateSize = 10159; // the smallest save state

// Where each numeric box's byte lies in the file.
const QMap<QString, int> NumericOffsets{{"txtHPL", 10139},  {"txtHPR", 10141},  {"txtStr1", 10115},
                                        {"txtStr2", 10117}, {"txtDef1", 10119}, {"txtDef2", 10121},
                                        {"txtLevel", 10109}};

int byteAt(const QByteArray &bytes, int offset)
{
    return static_cast<quint8>(bytes.at(offset));
}

} // namespace

class TestEditor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void initTestCase();
    void windowAndMenus();
    void interfaceTextIsNeverInADisplayFace();
    void menuTitlesAreDrawnWhole();
    void tabVisitsTheControlsInOrder();

    void typing_data();
    void typing();
    void inputMethodTextIsFilteredInTheName();
    void nameKeysWithModifiers_data();
    void nameKeysWithModifiers();
    void clipboardKeysAreDiscardedInTheName_data();
    void clipboardKeysAreDiscardedInTheName();
    void pasting_data();
    void pasting();

    void strengthRow2TakesAnyLength();
    void loadShowsWhatTheRuleMakesOfTheByte_data();
    void loadShowsWhatTheRuleMakesOfTheByte();
    void untouchedNameSurvivesLoadAndSave_data();
    void untouchedNameSurvivesLoadAndSave();
    void editAndSaveEndToEnd();
    void germanNumbers_data();
    void germanNumbers();
    void loadLeavesTheCheckBoxesAsTheyWere();
    void eachCheckBoxGrantsItsOwnGroup_data();
    void eachCheckBoxGrantsItsOwnGroup();
    void busyPointerShowsOnlyWhileTheFileIsRead();

    void saveBeforeAnyOpenDoesNothing();
    void cancelledOpenKeepsFieldsAndFile();
    void failedOpenKeepsFieldsAndFile();
    void unstorableFieldLeavesTheFileAlone();
    void saveRefusesAFileChangedSinceOpen_data();
    void saveRefusesAFileChangedSinceOpen();
    void helpDoesNothingAndExitCloses();
    void tickerScrollsAlongTheBottom();
    void droppingOneFileOpensIt_data();
    void droppingOneFileOpensIt();
    void droppingAFileThatFailsKeepsTheCurrentFile();
    void dropsAreCopies_data();
    void dropsAreCopies();
    void droppedNamesThatCannotBeSpeltAreRefused_data();
    void droppedNamesThatCannotBeSpeltAreRefused();
    void droppedAddressesAreTakenByteForByte_data();
    void droppedAddressesAreTakenByteForByte();
    void droppedShareIsTakenAsFileOpenWouldTakeIt();
    void altKeysOpenTheMenus_data();
    void altKeysOpenTheMenus();
    void keyboardComesBackAfterAnOpen_data();
    void keyboardComesBackAfterAnOpen();
    void keysTypedAtStartUpReachTheNameBox();
    void keyboardComesBackAfterAbout();

private:
    QLineEdit *box(const char *name) const { return m_editor->findChild<QLineEdit *>(name); }
    QCheckBox *check(const char *name) const { return m_editor->findChild<QCheckBox *>(name); }
    QAction *action(const char *name) const { return m_editor->findChild<QAction *>(name); }

    void open(const QString &path, const char *focused = "txtName");
    void save(const char *focused = "txtLevel");
    void replaceText(const char *name, const QString &text);
    QString loadedFixture(const char *name, const QByteArray &bytes);

    QTemporaryDir m_dir;
    frmEditor *m_editor = nullptr;
    QStringList m_nextFiles;     // what the Open dialog answers, in turn; a null text cancels
    int m_unexpectedDialogs = 0; // the dialog shown with no answer lined up
    QStringList m_messages;
    QList<bool> m_pointerNormalAtMessage;
};

void TestEditor::initTestCase()
{
    loadBundledTestFonts();
}

void TestEditor::init()
{
    m_nextFiles.clear();
    m_unexpectedDialogs = 0;
    m_messages.clear();
    m_pointerNormalAtMessage.clear();
    m_editor = new frmEditor;
    m_editor->setFileChooser([this](QWidget *, const QString &) {
        if (m_nextFiles.isEmpty()) {
            ++m_unexpectedDialogs;
            return QString();
        }
        return m_nextFiles.takeFirst();
    });
    m_editor->setMessageSink([this](QWidget *, const QString &message) {
        m_messages << message;
        m_pointerNormalAtMessage << (QGuiApplication::overrideCursor() == nullptr);
    });
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowActive(m_editor));
}

void TestEditor::cleanup()
{
    delete m_editor;
    m_editor = nullptr;
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QCOMPARE(m_unexpectedDialogs, 0);
}

// Chooses the file in the Open dialog with Ctrl+O pressed in a box.
void TestEditor::open(const QString &path, const char *focused)
{
    m_nextFiles << path;
    QWidget *widget = m_editor->findChild<QWidget *>(focused);
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_O, Qt::ControlModifier);
    QVERIFY2(m_nextFiles.isEmpty(), "Ctrl+O did not open the dialog");
}

void TestEditor::save(const char *focused)
{
    QWidget *widget = m_editor->findChild<QWidget *>(focused);
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_S, Qt::ControlModifier);
}

// Selects the box's text with the keyboard and types over it.
void TestEditor::replaceText(const char *name, const QString &text)
{
    QLineEdit *edit = box(name);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClicks(edit, text);
}

QString TestEditor::loadedFixture(const char *name, const QByteArray &bytes)
{
    const QString path = writeFile(m_dir, QString::fromLatin1(name), bytes);
    open(path);
    return path;
}

void TestEditor::windowAndMenus()
{
    QCOMPARE(m_editor->windowTitle(), QStringLiteral("Kestrune Save State Editor"));
    QCOMPARE(m_editor->centralWidget()->size(),
             m_editor->layoutScale().toPixels(QSize(5205, 3180)));
    QCOMPARE(m_editor->minimumSize(), m_editor->maximumSize()); // a fixed size
    QVERIFY(!m_editor->windowIcon().isNull());
    QCOMPARE(box("txtName")->toolTip(), QStringLiteral("Perhaps everything will Fade to Black"));
    QCOMPARE(m_editor->findChild<QLabel *>("lblEditor_1")->buddy(), box("txtHPL"));
    // The labels' faces reach one that every Windows has before any that only Linux has.
    const QStringList faces = m_editor->findChild<QLabel *>("lblEditor_1")->font().families();
    const auto firstOf = [&](const QStringList &wanted) {
        for (qsizetype i = 0; i < faces.size(); ++i) {
            if (wanted.contains(faces[i]))
                return i;
        }
        return faces.size();
    };
    QVERIFY2(firstOf({"Arial", "Segoe UI", "Tahoma"}) <
                 firstOf({"Liberation Sans", "DejaVu Sans", "DejaVu Sans Condensed"}),
             qPrintable(faces.join(", ")));

    const QList<std::pair<QString, QStringList>> menus{
        {"mnuFile", {"mnuFileOpen", "mnuFileSave", "mnuFileSep", "mnuFileExit"}},
        {"mnuHelp", {"mnuFileHelp", "mnuHelpSep", "mnuFileAbout"}}};
    for (const auto &[menuName, items] : menus) {
        QStringList actual;
        for (const QAction *item : m_editor->findChild<QMenu *>(menuName)->actions())
            actual << item->objectName();
        QCOMPARE(actual, items);
    }
    QCOMPARE(action("mnuFileOpen")->text(), QStringLiteral("&Open"));
    QCOMPARE(action("mnuFileOpen")->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    QCOMPARE(action("mnuFileSave")->text(), QStringLiteral("&Save"));
    QCOMPARE(action("mnuFileSave")->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    QCOMPARE(action("mnuFileExit")->text(), QStringLiteral("&Exit"));
    QCOMPARE(action("mnuFileHelp")->text(), QStringLiteral("&Help"));
    QCOMPARE(action("mnuFileAbout")->text(), QStringLiteral("&About"));
    QVERIFY(action("mnuFileSep")->isSeparator());
    QVERIFY(action("mnuHelpSep")->isSeparator());
}

// The faces the ticker and the About title are drawn in, which the program brings along where the
// system lacks them, are for those two labels alone: the menus, message boxes and dialogs keep
// the system's interface font. (Qt takes the first face it knows for a font whose families the
// system has none of; the display face sorts first.)
void TestEditor::interfaceTextIsNeverInADisplayFace()
{
    if (!hasRealFonts())
        QSKIP("the platform draws with no fonts here; the entries with real fonts check this");
#ifdef Q_OS_WIN
    // The font engine is chosen for Windows' own platform, which the editor runs on.
    if (QGuiApplication::platformName() != QLatin1String("windows"))
        QSKIP("the editor runs on Windows' own platform; the entries with real fonts check this");
#endif
    frmAbout about(m_editor);
    const QStringList displayFaces{
        QFontInfo(m_editor->findChild<QLabel *>("lblScroll")->font()).family(),
        QFontInfo(about.findChild<QLabel *>("lblAbout_0")->font()).family()};
    const QString interfaceFace = QFontInfo(QApplication::font()).family();
    QVERIFY2(!displayFaces.contains(interfaceFace), qPrintable(interfaceFace));

    QMessageBox message(QMessageBox::Warning, QStringLiteral("Kestrune Save State Editor"),
                        QStringLiteral("Save failed"), QMessageBox::Ok, m_editor);
    QFileDialog dialog(m_editor);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QList<std::pair<const char *, QWidget *>> widgets{
        {"menu bar", m_editor->menuBar()},
        {"File menu", m_editor->findChild<QMenu *>("mnuFile")},
        {"message box", &message},
        {"message box button", message.button(QMessageBox::Ok)},
        {"file dialog", &dialog}};
    for (const auto &[what, widget] : widgets) {
        QVERIFY2(widget, what);
        const QString family = QFontInfo(widget->font()).family();
        QVERIFY2(!displayFaces.contains(family),
                 qPrintable(QStringLiteral("%1 in %2").arg(QLatin1String(what), family)));
    }
}

// Each title of the menu bar is drawn whole on the screen: as many rows of pixels hold its ink as
// its letters are tall.
void TestEditor::menuTitlesAreDrawnWhole()
{
    if (!hasRealFonts())
        QSKIP("the platform draws with no fonts here; the entries with real fonts check this");
    // Taken from the screen, as the user sees it: drawing into an image of its own, the bar came
    // out whole even where the screen lost rows of its letters (Qt 6.4 at 150 %). Qt's offscreen
    // platform has no screen of pixels to take it from.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QSKIP("no screen to look at on the offscreen platform; the entries with real fonts check "
              "this");
    QVERIFY(QTest::qWaitForWindowExposed(m_editor));
    QMenuBar *bar = m_editor->menuBar();
    QTest::qWait(200);
    const QPoint origin = bar->mapToGlobal(QPoint(0, 0));
    const QImage shot =
        bar->screen()->grabWindow(0, origin.x(), origin.y(), bar->width(), bar->height()).toImage();
    const qreal ratio = shot.devicePixelRatio();
    const QFontMetricsF metrics(bar->font());
    for (QAction *action : bar->actions()) {
        const QRectF box = QRectF(bar->actionGeometry(action));
        // Inside the title's box, leaving out its edge rows and columns.
        const QRect pixels =
            QRect(QPoint(qCeil(box.left() * ratio) + 1, qCeil(box.top() * ratio) + 1),
                  QPoint(qFloor(box.right() * ratio) - 2, qFloor(box.bottom() * ratio) - 2)) &
            shot.rect();
        const QColor paper = shot.pixelColor(pixels.topLeft());
        // A row holds ink where some of its pixels differ from the paper, not all: a row that
        // differs all along is a border or a line.
        int inkRows = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            int differing = 0;
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                differing += qAbs(pixel.red() - paper.red()) + qAbs(pixel.green() - paper.green()) +
                                 qAbs(pixel.blue() - paper.blue()) >
                             48;
            }
            inkRows += differing > 0 && differing < pixels.width();
        }
        const QString title = action->text().remove(QLatin1Char('&'));
        const int letters = qFloor(metrics.tightBoundingRect(title).height() * ratio) - 1;
        QVERIFY2(inkRows >= letters, qPrintable(QStringLiteral("%1: %2 pixel rows drawn of %3")
                                                    .arg(title)
                                                    .arg(inkRows)
                                                    .arg(letters)));
    }
}

void TestEditor::tabVisitsTheControlsInOrder()
{
    const QStringList order{"txtName",    "chkGems",  "chkExp",    "txtHPL",    "txtHPR",
                            "chkStones",  "chkItems", "chkSwords", "chkArmors", "chkMagics",
                            "chkEmblems", "txtStr1",  "txtStr2",   "txtDef1",   "txtDef2",
                            "txtLevel",   "txtName"};
    box("txtName")->setFocus();
    QStringList visited{QApplication::focusWidget()->objectName()};
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, order);
}

void TestEditor::typing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("keys"); // \b is Backspace
    QTest::addColumn<QString>("shown");

    QTest::newRow("strength: 1 then 3") << "txtStr1"
                                        << "13"
                                        << "12";
    QTest::newRow("strength: 9") << "txtStr1"
                                 << "9"
                                 << "9";
    QTest::newRow("strength: delete the 9") << "txtStr1"
                                            << "9\b"
                                            << "12";
    QTest::newRow("strength: no room after the limit") << "txtDef1"
                                                       << "1\b0"
                                                       << "12";
    QTest::newRow("level: 1 5 4") << "txtLevel"
                                  << "154"
                                  << "153";
    QTest::newRow("level: 099") << "txtLevel"
                                << "099"
                                << "099";
    QTest::newRow("level: fourth digit") << "txtLevel"
                                         << "1234"
                                         << "123";
    QTest::newRow("HP left: fourth character") << "txtHPL"
                                               << "0.45"
                                               << "0.4";
    QTest::newRow("HP right: fourth character") << "txtHPR"
                                                << "0.45"
                                                << "0.4";
    QTest::newRow("HP: 128") << "txtHPL"
                             << "128"
                             << "127";
    QTest::newRow("HP: fraction") << "txtHPR"
                                  << "0.4"
                                  << "0.4";
    QTest::newRow("HP: a letter") << "txtHPR"
                                  << "x"
                                  << "127";
    QTest::newRow("HP: minus first") << "txtHPL"
                                     << "-"
                                     << "127";
    QTest::newRow("strength row 2: 0000012") << "txtStr2"
                                             << "0000012"
                                             << "0000012";
    QTest::newRow("strength row 2: 0000013") << "txtStr2"
                                             << "0000013"
                                             << "12";
    QTest::newRow("name: A b space 1 !") << "txtName"
                                         << "Ab 1!"
                                         << "Ab1";
    QTest::newRow("name: punctuation") << "txtName"
                                       << "a[b]c:d@e^f`g/h~i{"
                                       << "abcdefghi";
    QTest::newRow("name: Backspace deletes") << "txtName"
                                             << "Abc\b"
                                             << "Ab";
    QTest::newRow("name: ten characters") << "txtName"
                                          << "abcdefghijkl"
                                          << "abcdefghij";
}

void TestEditor::typing()
{
    QFETCH(QString, name);
    QFETCH(QString, keys);
    QFETCH(QString, shown);

    QLineEdit *edit = box(qPrintable(name));
    edit->setFocus();
    QTest::keyClicks(edit, keys);
    QCOMPARE(edit->text(), shown);
    QCOMPARE(edit->cursorPosition(), shown.size());
}

void TestEditor::inputMethodTextIsFilteredInTheName()
{
    QLineEdit *name = box("txtName");
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("Ab"));
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral(u"\u00e9 c!1\u20ac"));
    QApplication::sendEvent(name, &composed);
    QCOMPARE(name->text(), QStringLiteral("Abc1"));
}

void TestEditor::nameKeysWithModifiers_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text"); // what the key event carries
    QTest::addColumn<int>("cursor");   // where the cursor stands in "Ab" before the key
    QTest::addColumn<QString>("shown");

    QTest::newRow("Alt+!") << int(Qt::Key_Exclam) << int(Qt::AltModifier) << "!" << 2 << "Ab";
    QTest::newRow("Super+@") << int(Qt::Key_At) << int(Qt::MetaModifier) << "@" << 2 << "Ab";
    QTest::newRow("AltGr+@ (Ctrl+Alt)")
        << int(Qt::Key_At) << int(Qt::ControlModifier | Qt::AltModifier) << "@" << 2 << "Ab";
    QTest::newRow("AltGr+e (Ctrl+Alt)")
        << int(Qt::Key_E) << int(Qt::ControlModifier | Qt::AltModifier) << "e" << 2 << "Abe";
    QTest::newRow("Shift+C") << int(Qt::Key_C) << int(Qt::ShiftModifier) << "C" << 2 << "AbC";
    QTest::newRow("keypad 5") << int(Qt::Key_5) << int(Qt::KeypadModifier) << "5" << 2 << "Ab5";
    QTest::newRow("several characters, one a mark")
        << int(Qt::Key_C) << int(Qt::NoModifier) << "c!d" << 2 << "Abcd";
    QTest::newRow("several characters, first a mark")
        << int(Qt::Key_Exclam) << int(Qt::NoModifier) << "!x" << 2 << "Abx";
    QTest::newRow("a letter beyond z")
        << int(Qt::Key_E) << int(Qt::NoModifier) << QStringLiteral(u"\u00e9") << 2 << "Ab";
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << "\b" << 2 << "A";
    QTest::newRow("Ctrl+Backspace types DEL, which is discarded")
        << int(Qt::Key_Backspace) << int(Qt::ControlModifier) << "\x7f" << 2 << "Ab";
    QTest::newRow("Delete") << int(Qt::Key_Delete) << int(Qt::NoModifier) << "\x7f" << 0 << "b";
    QTest::newRow("Left arrow") << int(Qt::Key_Left) << int(Qt::NoModifier) << "" << 2 << "Ab";
    // With Ctrl held, the keypad's operators still type their characters into a line edit.
    const int ctrlKeypad = Qt::ControlModifier | Qt::KeypadModifier;
    QTest::newRow("Ctrl+keypad -") << int(Qt::Key_Minus) << ctrlKeypad << "-" << 2 << "Ab";
    QTest::newRow("Ctrl+keypad +") << int(Qt::Key_Plus) << ctrlKeypad << "+" << 2 << "Ab";
    QTest::newRow("Ctrl+keypad *") << int(Qt::Key_Asterisk) << ctrlKeypad << "*" << 2 << "Ab";
    QTest::newRow("Ctrl+keypad /") << int(Qt::Key_Slash) << ctrlKeypad << "/" << 2 << "Ab";
    QTest::newRow("Ctrl+keypad .") << int(Qt::Key_Period) << ctrlKeypad << "." << 2 << "Ab";
    QTest::newRow("Ctrl+keypad 7") << int(Qt::Key_7) << ctrlKeypad << "7" << 2 << "Ab7";
    QTest::newRow("Ctrl+Super+Shift+1")
        << int(Qt::Key_Exclam) << int(Qt::ControlModifier | Qt::MetaModifier | Qt::ShiftModifier)
        << "!" << 2 << "Ab";
    // A zero-width joiner is no printable character, yet a line edit inserts it.
    QTest::newRow("Ctrl+Shift+zero-width joiner")
        << int(Qt::Key_unknown) << int(Qt::ControlModifier | Qt::ShiftModifier)
        << QStringLiteral(u"\u200D") << 2 << "Ab";
    // Ctrl+H types code 8, which the filter lets through as Backspace: it deletes as Backspace.
    QTest::newRow("Ctrl+H deletes")
        << int(Qt::Key_H) << int(Qt::ControlModifier) << "\b" << 2 << "A";
    QTest::newRow("Ctrl+H at the start")
        << int(Qt::Key_H) << int(Qt::ControlModifier) << "\b" << 0 << "Ab";
}

// Whatever modifiers are held, each character a key would insert passes the name's filter.
void TestEditor::nameKeysWithModifiers()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(QString, shown);

    QLineEdit *name = box("txtName");
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("Ab"));
    name->setCursorPosition(cursor);
    QTest::sendKeyEvent(QTest::Click, name, Qt::Key(key), text, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(name->text(), shown);
}

void TestEditor::clipboardKeysAreDiscardedInTheName_data()
{
    QTest::addColumn<int>("key");

    QTest::newRow("Ctrl+V") << int(Qt::Key_V);
    QTest::newRow("Ctrl+X") << int(Qt::Key_X);
}

void TestEditor::clipboardKeysAreDiscardedInTheName()
{
    QFETCH(int, key);

    QGuiApplication::clipboard()->setText(QStringLiteral("xyz"));
    QLineEdit *name = box("txtName");
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("Abc"));
    QTest::keyClick(name, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClick(name, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(name->text(), QStringLiteral("Abc"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("xyz"));
}

void TestEditor::pasting_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("shown");

    QTest::newRow("HP: abc") << "txtHPL"
                             << "abc"
                             << "127";
    QTest::newRow("HP: -3") << "txtHPL"
                            << "-3"
                            << "-3";
    QTest::newRow("HP: -5") << "txtHPR"
                            << "-5"
                            << "-5";
    QTest::newRow("strength row 2: too small for a double, still a number") << "txtStr2"
                                                                            << "1e-400"
                                                                            << "1e-400";
    // Arabic-Indic four: no digit in this locale, so no number, and the text becomes the limit.
    QTest::newRow("strength row 2: a digit of another script")
        << "txtStr2" << QStringLiteral(u"1e\u0664") << "12";
    QTest::newRow("strength: cut to two characters") << "txtStr1"
                                                     << "100"
                                                     << "10";
    QTest::newRow("name: not filtered") << "txtName"
                                        << "a b!"
                                        << "a b!";
}

// What the context menu's Paste does: the text goes in unfiltered, the change rule runs.
void TestEditor::pasting()
{
    QFETCH(QString, name);
    QFETCH(QString, clipboard);
    QFETCH(QString, shown);

    QGuiApplication::clipboard()->setText(clipboard);
    box(qPrintable(name))->paste();
    QCOMPARE(box(qPrintable(name))->text(), shown);
}

// Strength row 2 has no character limit at all: a megabyte of leading zeros still ends in the
// digit that counts, and a paste of megabytes leaves the window responsive.
// A megabyte of text stands in the box and saves as the number it holds. How long the paste
// takes is measured by make bench, not here.
void TestEditor::strengthRow2TakesAnyLength()
{
    const QString path = loadedFixture("long.sav", backgroundBytes(StateSize));
    const QString longest = QString(1'048'575, QChar(u'0')) + QChar(u'7');

    QGuiApplication::clipboard()->setText(longest);
    box("txtStr2")->selectAll();
    box("txtStr2")->paste();

    QCOMPARE(box("txtStr2")->text().size(), longest.size());
    save("txtStr2");
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(byteAt(readFile(path), 10117), 7);
}

void TestEditor::loadShowsWhatTheRuleMakesOfTheByte_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("shown");

    QTest::newRow("strength 100") << "txtStr1" << 100 << "12";
    QTest::newRow("strength 13") << "txtStr1" << 0x0D << "12";
    QTest::newRow("defense 200") << "txtDef1" << 200 << "12";
    QTest::newRow("defense row 2 at 12") << "txtDef2" << 12 << "12";
    QTest::newRow("strength row 2 at 255") << "txtStr2" << 255 << "12";
    QTest::newRow("strength row 2 at 0") << "txtStr2" << 0 << "0";
    QTest::newRow("level 0x99") << "txtLevel" << 0x99 << "153";
    QTest::newRow("level 0x9A") << "txtLevel" << 0x9A << "153";
    QTest::newRow("level 0xC8") << "txtLevel" << 0xC8 << "153";
    QTest::newRow("HP 0x80") << "txtHPL" << 0x80 << "127";
    QTest::newRow("HP 0xFF") << "txtHPR" << 0xFF << "127";
    QTest::newRow("HP 50") << "txtHPR" << 50 << "50";
}

void TestEditor::loadShowsWhatTheRuleMakesOfTheByte()
{
    QFETCH(QString, name);
    QFETCH(int, byte);
    QFETCH(QString, shown);

    loadedFixture("values.sav", stateBytes(StateSize, {{NumericOffsets.value(name), byte}}));
    QCOMPARE(box(qPrintable(name))->text(), shown);
    QVERIFY(m_messages.isEmpty());
}

void TestEditor::untouchedNameSurvivesLoadAndSave_data()
{
    QTest::addColumn<QByteArray>("stored");

    QTest::newRow("trailing spaces") << QByteArray("Hero      ");
    QTest::newRow("spaces and punctuation") << QByteArray("A b-c!  ?.");
    QTest::newRow("bytes above 0x7F") << QByteArray("\x80\x9f\xa0\xe9\xff\xc4\xd6\xdc\xdf\xfe");
    QTest::newRow("control bytes") << QByteArray("\x01\x07\x09\x0a\x0d\x1b\x1f\x7f\x08"
                                                 "B");
    QTest::newRow("zero bytes") << QByteArray("AB\0CD\0\0\0\0\0", 10);
}

void TestEditor::untouchedNameSurvivesLoadAndSave()
{
    QFETCH(QByteArray, stored);

    QByteArray bytes = backgroundBytes(StateSize);
    setName(bytes, stored);
    for (int offset : NumericOffsets)
        bytes[offset] = 1;
    const QString path = loadedFixture("name.sav", bytes);
    QCOMPARE(box("txtName")->text().size(), 10);

    save();
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(readFile(path).mid(10149, 10), stored);
}

void TestEditor::editAndSaveEndToEnd()
{
    QByteArray before = stateBytes(
        20000,
        {{10139, 5}, {10141, 50}, {10115, 7}, {10117, 7}, {10119, 3}, {10121, 3}, {10109, 10}});
    setName(before, "Hero      ");
    const QString path = loadedFixture("hero.sav", before);
    QCOMPARE(box("txtName")->text(), QStringLiteral("Hero      "));
    QCOMPARE(box("txtHPR")->text(), QStringLiteral("50"));

    replaceText("txtName", QStringLiteral("Kes trune!"));
    replaceText("txtHPL", QStringLiteral("99"));
    replaceText("txtHPR", QStringLiteral("127"));
    replaceText("txtStr1", QStringLiteral("11"));
    replaceText("txtStr2", QStringLiteral("10.5"));
    replaceText("txtDef1", QStringLiteral("10"));
    replaceText("txtDef2", QStringLiteral("9"));
    replaceText("txtLevel", QStringLiteral("200"));
    QTest::mouseClick(check("chkSwords"), Qt::LeftButton);
    QTest::mouseClick(check("chkGems"), Qt::LeftButton);
    save("txtHPL");

    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    QByteArray expected = before;
    setName(expected, "Kestrune  ");
    for (const auto &[offset, value] : std::initializer_list<std::pair<int, int>>{{10139, 99},
                                                                                  {10141, 127},
                                                                                  {10115, 11},
                                                                                  {10117, 10},
                                                                                  {10119, 10},
                                                                                  {10121, 9},
                                                                                  {10109, 153},
                                                                                  {10041, 9},
                                                                                  {10074, 42},
                                                                                  {10105, 0x99},
                                                                                  {10106, 0x99},
                                                                                  {10107, 0x99}})
        expected[offset] = static_cast<char>(value);
    for (int item = 1; item <= 8; ++item)
        expected[10032 + item] = static_cast<char>(item);
    QCOMPARE(readFile(path), expected);
    QCOMPARE(check("chkSwords")->checkState(), Qt::Checked); // ready for the next save

    // A fresh window reading the file back shows what was saved.
    cleanup();
    init();
    open(path, "chkExp");
    const QStringList shown{box("txtName")->text(), box("txtHPL")->text(),  box("txtHPR")->text(),
                            box("txtStr1")->text(), box("txtStr2")->text(), box("txtDef1")->text(),
                            box("txtDef2")->text(), box("txtLevel")->text()};
    QCOMPARE(shown, QStringList({"Kestrune  ", "99", "127", "11", "10", "10", "9", "153"}));
}

void TestEditor::germanNumbers_data()
{
    QTest::addColumn<QString>("typed"); // pasted into strength row 2, which has no length limit
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("saved");

    QTest::newRow("decimal comma, half to even down") << "10,5"
                                                      << "10,5" << 10;
    QTest::newRow("decimal comma, half to even up") << "11,5"
                                                    << "11,5" << 12;
    QTest::newRow("a point is no decimal point") << "10.5"
                                                 << "12" << 12;
    QTest::newRow("too small for a double") << "1,5e-400"
                                            << "1,5e-400" << 0;
}

// What a German user gets: numbers are read with the decimal comma of the user's locale, both
// while typing and on saving. Run by its own test entry under de_DE.UTF-8.
void TestEditor::germanNumbers()
{
    if (QLocale::system().decimalPoint() != QStringLiteral(","))
        QSKIP("needs a locale with a decimal comma; the German test entry runs it");
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, saved);

    const QString path = loadedFixture("german.sav", backgroundBytes(StateSize));
    QGuiApplication::clipboard()->setText(typed);
    box("txtStr2")->selectAll();
    box("txtStr2")->paste();
    QCOMPARE(box("txtStr2")->text(), shown);

    save("txtStr2");
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    QCOMPARE(byteAt(readFile(path), 10117), saved);
}

void TestEditor::loadLeavesTheCheckBoxesAsTheyWere()
{
    loadedFixture("first.sav", backgroundBytes(StateSize));
    QTest::mouseClick(check("chkSwords"), Qt::LeftButton);
    QTest::mouseClick(check("chkExp"), Qt::LeftButton);

    loadedFixture("second.sav", stateBytes(StateSize, {{10109, 20}}));

    QCOMPARE(box("txtLevel")->text(), QStringLiteral("20"));
    QStringList checked;
    for (QCheckBox *box : m_editor->findChildren<QCheckBox *>()) {
        if (box->isChecked())
            checked << box->objectName();
    }
    checked.sort();
    QCOMPARE(checked, QStringList({"chkExp", "chkSwords"}));
}

void TestEditor::eachCheckBoxGrantsItsOwnGroup_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<QPoint>>("bytes"); // {offset, value} the box adds to a save

    auto items = [](int first, int last) {
        QList<QPoint> bytes;
        for (int item = first; item <= last; ++item)
            bytes << QPoint(10032 + item, item);
        return bytes;
    };
    auto counter = [](int first, int count) {
        QList<QPoint> bytes;
        for (int offset = first; offset < first + count; ++offset)
            bytes << QPoint(offset, 0x99);
        return bytes;
    };
    QTest::newRow("All Swords") << "chkSwords" << items(1, 8);
    QTest::newRow("All Armors") << "chkArmors" << items(10, 16);
    QTest::newRow("All Magics") << "chkMagics" << items(17, 23);
    QTest::newRow("Have all Items") << "chkItems" << items(25, 41) + items(50, 57) + items(64, 64);
    QTest::newRow("All Emblems") << "chkEmblems" << items(43, 49);
    QTest::newRow("Have all Stones") << "chkStones" << items(58, 63);
    QTest::newRow("Max Exp.") << "chkExp" << counter(10123, 4);
    QTest::newRow("Max Gems") << "chkGems" << counter(10105, 3);
}

// Clicks one box and saves: the whole file must be the loaded one with that box's bytes and the
// two slots every save writes, and nothing else.
void TestEditor::eachCheckBoxGrantsItsOwnGroup()
{
    QFETCH(QString, name);
    QFETCH(QList<QPoint>, bytes);

    QByteArray before = stateBytes(
        StateSize,
        {{10139, 5}, {10141, 50}, {10115, 7}, {10117, 7}, {10119, 3}, {10121, 3}, {10109, 10}});
    setName(before, "Hero      ");
    const QString path = loadedFixture("granted.sav", before);

    QTest::mouseClick(check(qPrintable(name)), Qt::LeftButton);
    save();

    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    QByteArray expected = before;
    expected[10041] = 9;
    expected[10074] = 42;
    for (const QPoint &byte : bytes)
        expected[byte.x()] = static_cast<char>(byte.y());
    QCOMPARE(readFile(path), expected);
}

void TestEditor::busyPointerShowsOnlyWhileTheFileIsRead()
{
    QList<int> shapes;
    connect(box("txtHPL"), &QLineEdit::textChanged, this, [&shapes] {
        const QCursor *cursor = QGuiApplication::overrideCursor();
        shapes << (cursor ? int(cursor->shape()) : -1);
    });
    loadedFixture("busy.sav", stateBytes(StateSize, {{10139, 200}}));

    // The load sets 200, which the rule turns into 127: two changes, both under the busy pointer.
    QCOMPARE(shapes, QList<int>({int(Qt::WaitCursor), int(Qt::WaitCursor)}));
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestEditor::saveBeforeAnyOpenDoesNothing()
{
    QTest::keyClicks(box("txtHPL"), QStringLiteral("-5"));
    save("txtHPL");
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(m_editor->currentFileName().isEmpty());
}

void TestEditor::cancelledOpenKeepsFieldsAndFile()
{
    const QByteArray before = backgroundBytes(StateSize);
    const QString first = loadedFixture("first.sav", before);
    replaceText("txtStr1", QStringLiteral("11"));

    m_nextFiles << QString(); // the dialog is cancelled
    box("txtStr1")->setFocus();
    QTest::keyClick(box("txtStr1"), Qt::Key_O, Qt::ControlModifier);
    QVERIFY(m_nextFiles.isEmpty());
    QCOMPARE(box("txtStr1")->text(), QStringLiteral("11"));
    QCOMPARE(m_editor->currentFileName(), first);

    save();
    QCOMPARE(byteAt(readFile(first), 10115), 11);
}

void TestEditor::failedOpenKeepsFieldsAndFile()
{
    const QString good = loadedFixture("good.sav", backgroundBytes(StateSize));
    replaceText("txtHPL", QStringLiteral("99"));
    const QByteArray tiny = backgroundBytes(100);
    const QString bad = writeFile(m_dir, "tiny.sav", tiny);

    open(bad, "txtHPR");

    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages[0].contains(QDir::toNativeSeparators(bad)) &&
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

void TestEditor::unstorableFieldLeavesTheFileAlone()
{
    const QByteArray before = backgroundBytes(StateSize);
    const QString path = loadedFixture("kept.sav", before);
    QGuiApplication::clipboard()->setText(QStringLiteral("-5"));
    box("txtHPL")->selectAll();
    box("txtHPL")->paste();
    QTest::mouseClick(check("chkItems"), Qt::LeftButton);

    save("txtHPL");

    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages[0].contains(QDir::toNativeSeparators(path)) &&
                 m_messages[0].contains("HP (left box)") && m_messages[0].contains("-5") &&
                 m_messages[0].contains("Nothing was written"),
             qPrintable(m_messages[0]));
    QCOMPARE(readFile(path), before);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestEditor::saveRefusesAFileChangedSinceOpen_data()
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

void TestEditor::saveRefusesAFileChangedSinceOpen()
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
    QVERIFY2(m_messages[0].contains(QDir::toNativeSeparators(path)) &&
                 m_messages[0].contains(reason) && m_messages[0].contains("Nothing was written"),
             qPrintable(m_messages[0]));
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    if (change == "delete")
        QVERIFY(!QFileInfo::exists(path)); // not created
    if (change == "truncate" || change == "replace")
        QCOMPARE(readFile(path), left); // neither extended nor changed
    if (change == "folder")
        QVERIFY(QDir(path).isEmpty());
}

void TestEditor::helpDoesNothingAndExitCloses()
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

void TestEditor::tickerScrollsAlongTheBottom()
{
    auto *strip = m_editor->findChild<QWidget *>("Picture1");
    auto *caption = m_editor->findChild<QLabel *>("lblScroll");
    const kestrune::TwipScale &scale = m_editor->layoutScale();
    QCOMPARE(strip->geometry(), scale.toPixels(QRect(0, 2880, 5175, 255)));
    QCOMPARE(caption->parentWidget(), strip);
    QCOMPARE(caption->size(), scale.toPixels(QSize(3840, 225)));
    if (hasRealFonts()) {
        // The same face on every system: installed with the program, or brought along by it.
        QCOMPARE(QFontInfo(caption->font()).family(), QStringLiteral("Terminus (TTF)"));
        QVERIFY(QFontInfo(caption->font()).fixedPitch());
        QVERIFY(caption->fontMetrics().horizontalAdvance(caption->text()) <= caption->width());
    }

    const QImage shot = strip->grab().toImage();
    QCOMPARE(shot.pixelColor(strip->width() - 1, 0), QColor(Qt::black));
    // Green, or near it where the system smooths the glyphs' edges into the black.
    bool green = false;
    for (int y = 0; y < shot.height() && !green; ++y) {
        for (int x = 0; x < shot.width() && !green; ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            green = pixel.green() >= 96 && pixel.red() < 48 && pixel.blue() < 48;
        }
    }
    QVERIFY2(green, "the caption is not drawn in green");

    // The timer moves the caption to the left while the event loop runs, every 50 ms.
    auto *timer = m_editor->findChild<QTimer *>("tmrScroll");
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 50);
    const int start = caption->x();
    QTRY_VERIFY_WITH_TIMEOUT(caption->x() < start, 10000);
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

void TestEditor::droppingOneFileOpensIt_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("opens");

    QTest::newRow("one local file") << "one" << true;
    QTest::newRow("two local files") << "two" << false;
    QTest::newRow("a web address") << "web" << false;
    QTest::newRow("text only") << "text" << false;
}

void TestEditor::droppingOneFileOpensIt()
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

void TestEditor::droppingAFileThatFailsKeepsTheCurrentFile()
{
    const QString good = loadedFixture("good.sav", backgroundBytes(StateSize));
    const QString tiny = writeFile(m_dir, "tiny.sav", backgroundBytes(100));

    QVERIFY(dropOnEditor(m_editor, {QUrl::fromLocalFile(tiny)}));

    QTRY_COMPARE(m_messages.size(), 1);
    QVERIFY(m_messages[0].contains(QDir::toNativeSeparators(tiny)));
    QCOMPARE(m_pointerNormalAtMessage, QList<bool>{true});
    QCOMPARE(m_editor->currentFileName(), good);
}

void TestEditor::dropsAreCopies_data()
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
void TestEditor::dropsAreCopies()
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

void TestEditor::droppedNamesThatCannotBeSpeltAreRefused_data()
{
    QTest::addColumn<QByteArray>("encodedPath"); // inside m_dir, percent-encoded as in a drop
    QTest::addColumn<QString>("lookAlike");      // the file a careless reading would open

    QTest::newRow("NUL in the name") << QByteArray("/gui.sav%00/../../etc/passwd") << "gui.sav";
    QTest::newRow("not UTF-8") << QByteArray("/bad%FF.sav") << QStringLiteral(u"bad\uFFFD.sav");
}

void TestEditor::droppedNamesThatCannotBeSpeltAreRefused()
{
    QFETCH(QByteArray, encodedPath);
    QFETCH(QString, lookAlike);

    const QString current = loadedFixture("current.sav", stateBytes(StateSize, {{10109, 5}}));
    writeFile(m_dir, lookAlike, stateBytes(StateSize, {{10109, 77}}));
    const QUrl url = QUrl::fromEncoded(QUrl::fromLocalFile(m_dir.path()).toEncoded() + encodedPath);
    QVERIFY2(url.isValid(), qPrintable(url.errorString()));

    QVERIFY(dropOnEditor(m_editor, {url}));

    QTRY_COMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages[0], QStringLiteral("Could not load \"%1\": its name cannot be represented "
                                           "exactly as a file name. No field was changed.")
                                .arg(QString::fromLatin1(url.toEncoded())));
    QCOMPARE(box("txtLevel")->text(), QStringLiteral("5"));
    QCOMPARE(m_editor->currentFileName(), current);
}

void TestEditor::droppedAddressesAreTakenByteForByte_data()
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
        << "its name cannot be represented exactly as a file name";
    QTest::newRow("percent-encoded byte that is not UTF-8")
        << QByteArray("file://") << QByteArray("/real%FF.sav")
        << "its name cannot be represented exactly as a file name";
}

// The dropped address is read from the bytes the drag source sent: a name is opened exactly as
// spelt or refused, and only a file on this computer is opened.
void TestEditor::droppedAddressesAreTakenByteForByte()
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
                 m_messages[0].endsWith(refusal + QStringLiteral(". No field was changed.")),
             qPrintable(m_messages[0]));
    if (name.contains('\xff'))
        QVERIFY2(m_messages[0].contains(QStringLiteral("real%FF.sav")), qPrintable(m_messages[0]));
    QVERIFY(m_editor->currentFileName().isEmpty());
    QCOMPARE(box("txtLevel")->text(), QString());
}

// A file on another computer's share, dropped from a file manager: Windows opens it by the path
// File > Open takes (\\server\share\...); a POSIX system has no such path and refuses it.
void TestEditor::droppedShareIsTakenAsFileOpenWouldTakeIt()
{
    const QString current = loadedFixture("current.sav", stateBytes(StateSize, {{10109, 5}}));

    QVERIFY(dropListOnEditor(m_editor, "file://kestrune-test-server/share/state.st0\r\n"));

    QTRY_COMPARE(m_messages.size(), 1);
#ifdef Q_OS_WIN
    const QString start =
        QStringLiteral("Could not load \"\\\\kestrune-test-server\\share\\state.st0\": ");
#else
    const QString start = QStringLiteral(
        "Could not load \"file://kestrune-test-server/share/state.st0\": it is on another "
        "computer (kestrune-test-server); the editor opens files on this computer only.");
#endif
    QVERIFY2(m_messages[0].startsWith(start) &&
                 m_messages[0].endsWith(QStringLiteral("No field was changed.")),
             qPrintable(m_messages[0]));
    QCOMPARE(m_editor->currentFileName(), current);
    QCOMPARE(box("txtLevel")->text(), QStringLiteral("5"));
}

void TestEditor::altKeysOpenTheMenus_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("menu");

    QTest::newRow("Alt+F") << int(Qt::Key_F) << "mnuFile";
    QTest::newRow("Alt+H") << int(Qt::Key_H) << "mnuHelp";
}

void TestEditor::altKeysOpenTheMenus()
{
    QFETCH(int, key);
    QFETCH(QString, menu);

    auto *popup = m_editor->findChild<QMenu *>(menu);
    box("txtHPL")->setFocus();
    QTest::keyClick(box("txtHPL"), Qt::Key(key), Qt::AltModifier);
    QTRY_VERIFY(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Escape);
    QTRY_VERIFY(!popup->isVisible());
}

// Types a key into the window that has the keyboard, as the display delivers it; on X11 that is
// the window with the X input focus.
static void typeIntoActiveWindow(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QWindow *focused = QGuiApplication::focusWindow();
    QVERIFY2(focused, "no window has the keyboard");
    QTest::keyClick(focused, key, modifiers);
}

void TestEditor::keyboardComesBackAfterAnOpen_data()
{
    QTest::addColumn<bool>("dropped"); // or chosen in the Open dialog with Ctrl+O

    QTest::newRow("Open dialog") << false;
    QTest::newRow("drop from another program") << true;
}

// A user who works with the keyboard alone opens a save state, from the Open dialog or by a drop
// from another program's window, and goes on typing: the keys reach the editor, in the control
// they were in before, and Ctrl+S saves.
void TestEditor::keyboardComesBackAfterAnOpen()
{
    QFETCH(bool, dropped);

    const QString path = writeFile(m_dir, "keys.sav", stateBytes(StateSize, {{10109, 5}}));
    // Another window takes the keyboard, as the Open dialog or the program a file is dragged
    // from does, and goes away or stays behind.
    QWidget other;
    const auto activateOther = [&other] {
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
    };

    // Tab from the name box to "Max Gems": where the keyboard must come back to.
    typeIntoActiveWindow(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), check("chkGems"));
    if (dropped) {
        activateOther();
        QVERIFY(dropOnEditor(m_editor, {QUrl::fromLocalFile(path)}));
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
    typeIntoActiveWindow(Qt::Key_S, Qt::ControlModifier);
    const QByteArray saved = readFile(path);
    QCOMPARE(byteAt(saved, 10105), 0x99); // "Max Gems" ticked and saved
    QCOMPARE(byteAt(saved, 10109), 5);
}

// Keys typed as soon as the window shows reach its first box, with a window manager or without.
void TestEditor::keysTypedAtStartUpReachTheNameBox()
{
    QTRY_COMPARE(QGuiApplication::focusWindow(), m_editor->windowHandle());
    QCOMPARE(QApplication::focusWidget(), box("txtName"));
    typeIntoActiveWindow(Qt::Key_K);
    QCOMPARE(box("txtName")->text(), QStringLiteral("k"));
}

// Help > About and Escape: the keyboard is back in the editor, in the control it was in.
void TestEditor::keyboardComesBackAfterAbout()
{
    typeIntoActiveWindow(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), check("chkGems"));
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

    QVERIFY(closed);
    QTRY_COMPARE(QGuiApplication::focusWindow(), m_editor->windowHandle());
    QCOMPARE(QApplication::focusWidget(), check("chkGems"));
    typeIntoActiveWindow(Qt::Key_Space);
    QVERIFY(check("chkGems")->isChecked());
}

QTEST_MAIN(TestEditor)
#include "tst_frmeditor.moc"
