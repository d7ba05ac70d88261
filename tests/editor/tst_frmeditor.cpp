// The editor window as it is built and shown: its menus, faces and tab order, and the fields it
// hands to the load and the save, driven as a user drives them with the bytes that land in real
// files. The ticker at its foot has tests of its own (tst_tickerstrip).

#include "../support/EditorWindow.h"
#include "../support/TestMain.h"
#include "Centring.h"
#include "frmAbout.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QtMath>

using namespace testing;

class TestEditor : public QObject, public EditorWindow
{
    Q_OBJECT

private slots:
    void initTestCase() { loadBundledTestFonts(); }
    void init() { startEditor(); }
    void cleanup() { closeEditor(); }

    void windowAndMenus();
    void interfaceTextIsNeverInADisplayFace();
    void menuTitlesAreDrawnWhole();
    void tabVisitsTheControlsInOrder();
    void altKeysOpenTheMenus_data();
    void altKeysOpenTheMenus();
    void keysTypedAtStartUpReachTheNameBox();
    void opensCentredOnTheScreen();
    void windowActionsKeepTheLayoutAndTheEdit_data();
    void windowActionsKeepTheLayoutAndTheEdit();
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
};

void TestEditor::windowAndMenus()
{
    QCOMPARE(m_editor->windowTitle(), QStringLiteral("Kestrune Save State Editor"));
    QCOMPARE(m_editor->client()->size(), m_editor->layoutScale().toPixels(QSize(5205, 3180)));
    QCOMPARE(m_editor->minimumSize(), m_editor->maximumSize()); // a fixed size
    // Drawn at the compositor's own scale, 1.25 or 1.5 included, not at a whole one that the
    // compositor then shrinks and blurs.
    if (const QString scale = qEnvironmentVariable("KESTRUNE_WAYLAND_SCALE"); !scale.isEmpty())
        QCOMPARE(m_editor->devicePixelRatio(), scale.toDouble());
    // ...with no maximize button in any title bar, Qt's own (Wayland) included.
    const Qt::WindowFlags hints = m_editor->windowHandle()->flags();
    QVERIFY(!(hints & Qt::WindowMaximizeButtonHint));
    QVERIFY(hints & Qt::WindowMinimizeButtonHint);
    QVERIFY(hints & Qt::WindowCloseButtonHint);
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

// The faces the ticker and the About window are drawn in, which the program brings along where
// the system lacks them, are for those controls alone: the menus, message boxes and dialogs keep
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
        QFontInfo(about.findChild<QLabel *>("lblAbout_0")->font()).family(),
        QFontInfo(about.findChild<QPlainTextEdit *>("txtAbout")->font()).family()};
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
    // A Wayland client cannot read the screen; what it draws into its own buffer is what the
    // compositor shows.
    const QImage shot =
        QGuiApplication::platformName().startsWith(QLatin1String("wayland"))
            ? bar->grab().toImage()
            : bar->screen()
                  ->grabWindow(0, origin.x(), origin.y(), bar->width(), bar->height())
                  .toImage();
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
        // The letters' box, less a pixel of the bar's scale: GDI's hinting may round a glyph's
        // top or foot to the pixel below its outline's (Liberation Sans at 200 %).
        const int letters =
            qFloor(metrics.tightBoundingRect(title).height() * ratio) - qCeil(ratio);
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

// Keys typed as soon as the window shows reach its first box, with a window manager or without.
void TestEditor::keysTypedAtStartUpReachTheNameBox()
{
    QTRY_COMPARE(QGuiApplication::focusWindow(), m_editor->windowHandle());
    QCOMPARE(QApplication::focusWidget(), box("txtName"));
    typeIntoActiveWindow(Qt::Key_K);
    QTRY_COMPARE(box("txtName")->text(), QStringLiteral("k"));
}

// The window opens centred on the screen's work area with its title bar and borders counted:
// where a window manager or Windows frames it, the frame is centred, not the window inside it.
void TestEditor::opensCentredOnTheScreen()
{
    // Windows always frames a window; the entry with a window manager on X11 says it expects one.
    if (QGuiApplication::platformName() == QLatin1String("windows") ||
        qEnvironmentVariableIsSet("KESTRUNE_EXPECT_FRAMES"))
        QTRY_VERIFY2(m_editor->frameGeometry() != m_editor->geometry(), "the window got no frame");
    // The X11 entry with a window manager has a panel at the top of the screen, as a desktop
    // has: the work area is the screen without it.
    if (qEnvironmentVariableIsSet("KESTRUNE_EXPECT_FRAMES"))
        QVERIFY2(m_editor->screen()->availableGeometry() != m_editor->screen()->geometry(),
                 "the display has no panel");
    const QPoint centre = m_editor->screen()->availableGeometry().center();
    QTRY_VERIFY2((m_editor->frameGeometry().center() - centre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("the frame's centre is at %1,%2, the screen's at %3,%4")
                                .arg(m_editor->frameGeometry().center().x())
                                .arg(m_editor->frameGeometry().center().y())
                                .arg(centre.x())
                                .arg(centre.y())));
}

void TestEditor::windowActionsKeepTheLayoutAndTheEdit_data()
{
    QTest::addColumn<Qt::WindowState>("state");
    QTest::addColumn<bool>("restore");
    // What the title bar's buttons, a double click on the title or the desktop's keys ask for.
    QTest::newRow("maximize") << Qt::WindowMaximized << false;
    QTest::newRow("maximize and restore") << Qt::WindowMaximized << true;
    QTest::newRow("full screen") << Qt::WindowFullScreen << false;
    QTest::newRow("full screen and back") << Qt::WindowFullScreen << true;
    QTest::newRow("minimize and restore") << Qt::WindowMinimized << true;
}

// The window is of fixed size, but a desktop may still make it larger (Qt's own title bar on
// Wayland offers maximize whatever the window asks): its controls then stand whole in the middle
// of the larger window, never in a corner of an empty screen, and an edit under way stays.
void TestEditor::windowActionsKeepTheLayoutAndTheEdit()
{
    QFETCH(Qt::WindowState, state);
    QFETCH(bool, restore);
    QWidget *client = m_editor->client();
    const QSize clientSize = client->size();
    const QSize normalSize = m_editor->size();
    // An edit not yet saved (put in as a paste does: a Wayland display without a keyboard takes
    // no typed keys).
    QLineEdit *name = box("txtName");
    name->insert(QStringLiteral("Hero"));
    // The controls' area, in the window's own coordinates.
    const auto placed = [this, client] {
        return QRect(client->mapTo(m_editor, QPoint()), client->size());
    };
    const auto centred = [this, placed] {
        const int top = m_editor->menuBar()->geometry().bottom() + 1;
        const QRect area(0, top, m_editor->width(), m_editor->height() - top);
        return QRect(QPoint(), m_editor->size()).contains(placed()) &&
               qAbs(placed().center().x() - area.center().x()) <= 1 &&
               qAbs(placed().center().y() - area.center().y()) <= 1;
    };

    // As Qt's own title bar asks (on Wayland where the compositor leaves the title bar to Qt).
    m_editor->windowHandle()->setWindowStates(state);
    // The platform may grant the request or refuse it (an X11 window manager refuses a window
    // of fixed size); either way the controls stand whole and centred once it has answered. A
    // compositor has once it has answered the frames drawn since; elsewhere the window manager
    // is given a moment.
    if (state == Qt::WindowMinimized && onWayland()) {
        // A minimized window is the compositor's to give back (from a task bar, say): Wayland has
        // no request for it. Until then it draws nothing, and the program goes on.
        QTest::qWait(300);
        QVERIFY(m_editor->isVisible());
    } else {
        QVERIFY2(waitForFrames(m_editor, 3), "the compositor stopped drawing the window");
        if (!onWayland())
            QTest::qWait(300);
        QTRY_VERIFY2(centred(), qPrintable(QStringLiteral("the controls stand at %1,%2 in a "
                                                          "window of %3 x %4")
                                               .arg(placed().x())
                                               .arg(placed().y())
                                               .arg(m_editor->width())
                                               .arg(m_editor->height())));
        if (restore) {
            m_editor->windowHandle()->setWindowStates(Qt::WindowNoState);
            m_editor->show();
            QVERIFY(waitForFrames(m_editor, 3));
            QTRY_COMPARE(m_editor->windowState(), Qt::WindowNoState);
            QTRY_COMPARE(m_editor->size(), normalSize);
            QTRY_VERIFY(centred());
        }
    }
    QCOMPARE(client->size(), clientSize);
    QCOMPARE(name->text(), QStringLiteral("Hero"));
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

KESTRUNE_TEST_MAIN(TestEditor)
#include "tst_frmeditor.moc"
