// The editor window as it is built and shown: its menus, faces, tab order and keys, its place on
// the screen and what the window manager's actions leave of it. The fields it hands to the load
// and the save have tests of their own (tst_frmeditorfields), as has the ticker at its foot
// (tst_tickerstrip).

#include "../support/EditorWindow.h"
#include "../support/TestMain.h"
#include "Centring.h"
#include "frmAbout.h"

#include <QAction>
#include <QFileDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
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
    QTest::addColumn<int>("escapeModifiers");

    QTest::newRow("Alt+F") << int(Qt::Key_F) << "mnuFile" << int(Qt::NoModifier);
    QTest::newRow("Alt+H") << int(Qt::Key_H) << "mnuHelp" << int(Qt::NoModifier);
    // A compositor that never tells the menu Alt was let go of (mutter 48 run nested), or a
    // locked Alt: Escape comes with Alt held.
    QTest::newRow("Alt+F, Alt still reported held")
        << int(Qt::Key_F) << "mnuFile" << int(Qt::AltModifier);
    QTest::newRow("Alt+H, Alt still reported held")
        << int(Qt::Key_H) << "mnuHelp" << int(Qt::AltModifier);
}

void TestEditor::altKeysOpenTheMenus()
{
    QFETCH(int, key);
    QFETCH(QString, menu);
    QFETCH(int, escapeModifiers);

    auto *popup = m_editor->findChild<QMenu *>(menu);
    box("txtHPL")->setFocus();
    QTest::keyClick(box("txtHPL"), Qt::Key(key), Qt::AltModifier);
    QTRY_VERIFY(popup->isVisible());
    // Escape alone, with whatever modifiers the display reports held along with it.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::KeyboardModifiers(escapeModifiers),
                     QStringLiteral("\x1b"));
    QApplication::sendEvent(popup, &escape);
    QTRY_VERIFY(!popup->isVisible());
    QVERIFY(!QApplication::activePopupWidget());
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

KESTRUNE_TEST_MAIN(TestEditor)
#include "tst_frmeditor.moc"
