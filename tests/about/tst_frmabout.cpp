// The About window, opened from the editor's Help menu.

#include "../support/CompositorScale.h"
#include "../support/DisplayPointer.h"
#include "../support/Fonts.h"
#include "../support/TestMain.h"
#include "../support/TestedEditor.h"
#include "Centring.h"
#include "Session.h"
#include "frmAbout.h"
#include "frmEditor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRawFont>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>

class TestAbout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opensModallyOverTheEditor();
    void opensCentredOverTheEditor();
    void showsTitlePictureAndNote();
    void opensAgainWithTheSameContent();
    void titleIsWholeInAnyFont();
    void titleStandsWholeInQtsTitleBar();
    void noteShowsLowerCase();

private:
    // Chooses Help > About and runs `whileOpen` once the About window is up, then closes it.
    // Returns whether the window came up.
    bool withAboutOpen(const std::function<void(frmAbout *)> &whileOpen);

    frmEditor *m_editor = nullptr;
    int m_dialogsShown = 0;
};

void TestAbout::initTestCase()
{
    testing::loadBundledTestFonts();
}

void TestAbout::init()
{
    m_dialogsShown = 0;
    m_editor = new testing::TestedEditor;
    m_editor->setFileChooser([this](QWidget *, const QString &) {
        ++m_dialogsShown;
        return QString();
    });
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowActive(m_editor));
    QVERIFY(testing::waitForCompositorScale(m_editor));
}

void TestAbout::cleanup()
{
    delete m_editor;
}

bool TestAbout::withAboutOpen(const std::function<void(frmAbout *)> &whileOpen)
{
    // About opens on the event loop's next turn; this runs on the turn after, inside it.
    m_editor->findChild<QAction *>("mnuFileAbout")->trigger();
    bool shown = false;
    bool done = false;
    QTimer::singleShot(0, m_editor, [&] {
        const auto finished = qScopeGuard([&done] { done = true; });
        // Always close it, so that a failing check never leaves the test waiting on a dialog.
        const auto close = qScopeGuard([] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        auto *about = qobject_cast<frmAbout *>(QApplication::activeModalWidget());
        if (!about || !QTest::qWaitForWindowExposed(about) ||
            !testing::waitForCompositorScale(about))
            return;
        shown = true;
        whileOpen(about);
    });
    return QTest::qWaitFor([&done] { return done; }, 60000) && shown;
}

void TestAbout::opensModallyOverTheEditor()
{
    QCheckBox *gems = m_editor->findChild<QCheckBox *>("chkGems");
    bool modal = false;
    QWidget *owner = nullptr;
    bool maximizable = true;
    QVERIFY(withAboutOpen([&](frmAbout *about) {
        modal = about->isModal();
        owner = about->parentWidget();
        maximizable = about->windowHandle()->flags() & Qt::WindowMaximizeButtonHint;
        // Keys and clicks aimed at the editor go nowhere while the About window is up.
        QTest::keyClick(m_editor->windowHandle(), Qt::Key_O, Qt::ControlModifier);
        const QPoint onGems = gems->mapTo(m_editor, QPoint(5, gems->height() / 2));
        QTest::mouseClick(m_editor->windowHandle(), Qt::LeftButton, {}, onGems);
    }));
    QVERIFY(modal);
    QVERIFY2(!maximizable, "a window of fixed size offers a maximize button");
    QCOMPARE(owner, m_editor);
    QCOMPARE(m_dialogsShown, 0);
    QCOMPARE(gems->checkState(), Qt::Unchecked);
    QVERIFY(!QApplication::activeModalWidget());

    // Once it has closed, the same keys and clicks reach the editor again.
    m_editor->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_editor));
    QTest::keyClick(m_editor->windowHandle(), Qt::Key_O, Qt::ControlModifier);
    QTRY_COMPARE(m_dialogsShown, 1);
    QTest::mouseClick(m_editor->windowHandle(), Qt::LeftButton, {},
                      gems->mapTo(m_editor, QPoint(5, gems->height() / 2)));
    QCOMPARE(gems->checkState(), Qt::Checked);
}

// The About window opens centred over the editor, the frames of both counted: where a window
// manager or Windows frames them, the one frame is centred on the other.
void TestAbout::opensCentredOverTheEditor()
{
    // It belongs to the editor: a Wayland compositor, which places every window itself, places
    // it over the editor for that.
    if (!windowsCanBePlaced()) {
        QWindow *transientParent = nullptr;
        QVERIFY(withAboutOpen(
            [&](frmAbout *about) { transientParent = about->windowHandle()->transientParent(); }));
        QCOMPARE(transientParent, m_editor->windowHandle());
        return;
    }
    // Windows always frames a window; the entry with a window manager on X11 says it expects one.
    const bool framed = QGuiApplication::platformName() == QLatin1String("windows") ||
                        qEnvironmentVariableIsSet("KESTRUNE_EXPECT_FRAMES");
    if (framed) {
        QTRY_VERIFY2(m_editor->frameGeometry() != m_editor->geometry(), "the editor got no frame");
        // Before it shows, its frame is taken to be the editor's: it already stands centred so.
        const frmAbout placed(m_editor);
        const QRect estimated(placed.pos(), placed.size().grownBy(frameMargins(m_editor)));
        QVERIFY2((estimated.center() - m_editor->frameGeometry().center()).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("placed with its frame's centre at %1,%2")
                                .arg(estimated.center().x())
                                .arg(estimated.center().y())));
    }
    QPoint aboutCentre, editorCentre;
    QVERIFY(withAboutOpen([&](frmAbout *about) {
        if (framed)
            QTRY_VERIFY2(about->frameGeometry() != about->geometry(),
                         "the About window got no frame");
        // Once the frames are known, the About window may be centred again: wait for it.
        QTRY_VERIFY([&] {
            aboutCentre = about->frameGeometry().center();
            editorCentre = m_editor->frameGeometry().center();
            return (aboutCentre - editorCentre).manhattanLength() <= 2;
        }());
    }));
    QVERIFY2(
        (aboutCentre - editorCentre).manhattanLength() <= 2,
        qPrintable(QStringLiteral("the About window's centre is at %1,%2, the editor's at %3,%4")
                       .arg(aboutCentre.x())
                       .arg(aboutCentre.y())
                       .arg(editorCentre.x())
                       .arg(editorCentre.y())));
}

void TestAbout::showsTitlePictureAndNote()
{
    QVERIFY(withAboutOpen([](frmAbout *about) {
        QCOMPARE(about->windowTitle(), QStringLiteral("About Kestrune Save State Editor"));
        // The controls' area keeps its size; the window is that size, or wider where Qt's own
        // title bar needs it for the title.
        const QWidget *content = about->findChild<QWidget *>("aboutContent");
        QCOMPARE(content->size(), QSize(5160 / 15, 2520 / 15));
        QCOMPARE(about->height(), content->height());
        QVERIFY(about->width() >= content->width());
        QVERIFY((content->geometry().center() - about->rect().center()).manhattanLength() <= 1);
        QCOMPARE(about->minimumSize(), about->maximumSize());
        QVERIFY(!about->windowIcon().isNull());

        auto *title = about->findChild<QLabel *>("lblAbout_0");
        QCOMPARE(title->text(), QStringLiteral("About: Kestrune S.S.E"));
        QCOMPARE(title->geometry(), QRect(8, 8, 276, 41));
        if (testing::hasRealFonts()) {
            // The same faces on every system: installed with the program, or brought along by it.
            QCOMPARE(QFontInfo(title->font()).family(), QStringLiteral("Bebas Neue"));
            const QFont noteFont = about->findChild<QPlainTextEdit *>("txtAbout")->font();
            QCOMPARE(QFontInfo(noteFont).family(), QStringLiteral("Open Sans Condensed"));
            // Its heavy face, asked for and found: the family's light face is no note's weight
            // of 800. The face's own style name says which file it is, where the system gives one
            // (Windows' GDI gives none).
            const QRawFont drawn = QRawFont::fromFont(noteFont);
            QVERIFY2(drawn.weight() >= QFont::Bold &&
                         (drawn.styleName().isEmpty() || drawn.styleName().contains("Bold")),
                     qPrintable(QStringLiteral("%1 %2, %3")
                                    .arg(drawn.familyName(), drawn.styleName())
                                    .arg(drawn.weight())));
        }
        QCOMPARE(title->palette().color(QPalette::Window), QColor(Qt::black));
        QCOMPARE(title->palette().color(QPalette::WindowText), QColor(Qt::white));

        auto *picture = about->findChild<QLabel *>("imgAbout");
        QCOMPARE(picture->geometry(), QRect(304, 8, 33, 49));
        QCOMPARE(picture->pixmap().size(), QSize(20, 31));
        QVERIFY(picture->hasScaledContents());

        auto *note = about->findChild<QPlainTextEdit *>("txtAbout");
        QCOMPARE(note->geometry(), QRect(8, 64, 329, 97));
        QVERIFY(note->isReadOnly());
        QCOMPARE(note->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(note->palette().color(QPalette::Base), QColor(Qt::black));
        QCOMPARE(note->palette().color(QPalette::Text), QColor(Qt::white));
        const QStringList lines = note->toPlainText().split('\n');
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines[2].contains("README"));
        QVERIFY(lines[3].isEmpty());
        QCOMPARE(lines[4], QStringLiteral("The Kestrune S.S.E team"));
        // No address that leads nowhere.
        for (const char *address : {"http", "www.", "@", ".org", ".com"})
            QVERIFY2(!note->toPlainText().contains(QLatin1String(address)), address);

        // Typing into the locked note changes nothing.
        note->setFocus();
        QTest::keyClicks(note, "xyz");
        QVERIFY(!note->toPlainText().contains("xyz"));

        // The arrow keys move a caret through it, line by line to the last, as a screen reader
        // reads it.
        QTest::keyClick(note, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(note->textCursor().position(), 0);
        for (int presses = 0; presses < 100 && !note->textCursor().atEnd(); ++presses)
            QTest::keyClick(note, Qt::Key_Down);
        QCOMPARE(note->textCursor().blockNumber(), lines.size() - 1);
    }));
}

void TestAbout::opensAgainWithTheSameContent()
{
    QStringList seen;
    for (int i = 0; i < 2; ++i) {
        QVERIFY(withAboutOpen([&](frmAbout *about) {
            seen << about->findChild<QPlainTextEdit *>("txtAbout")->toPlainText();
        }));
    }
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0], seen[1]);
}

// Whatever face the title is drawn in (its own, or a fallback where the system has neither it
// nor the program's copy), it shows whole in its label.
void TestAbout::titleIsWholeInAnyFont()
{
    if (!testing::hasRealFonts())
        QSKIP("text widths mean nothing without real fonts");
    frmAbout about(m_editor);
    auto *title = about.findChild<QLabel *>("lblAbout_0");
    const QFontMetrics metrics = title->fontMetrics();
    QVERIFY2(metrics.horizontalAdvance(title->text()) <= title->contentsRect().width(),
             qPrintable(QFontInfo(title->font()).family()));
    QVERIFY(metrics.height() <= title->contentsRect().height());
    QVERIFY(title->font().pointSizeF() >= 6);
}

// Where Qt draws the title bar itself (weston, as GNOME), the title stands whole in it: Qt cuts a
// title short without an ellipsis where it would run under the buttons. The screen is read from
// the virtual X server weston draws into; the About window is found there by its picture, and the
// title is the widest run of ink in the bar above it, apart from the icon and the buttons.
void TestAbout::titleStandsWholeInQtsTitleBar()
{
    const QString display = testing::pointerDisplay();
    if (!onWayland() || display.isEmpty())
        QSKIP("needs Qt's own title bar and the screen it is drawn on (weston with its seat)");
    QImage screen, picture;
    QPoint pictureAt;
    QMargins frame;
    int width = 0;
    QString title;
    QVERIFY(withAboutOpen([&](frmAbout *about) {
        frame = about->windowHandle()->frameMargins();
        title = about->windowTitle();
        width = about->width();
        auto *image = about->findChild<QLabel *>("imgAbout");
        picture = image->grab().toImage().convertToFormat(QImage::Format_RGB32);
        pictureAt = image->mapTo(about, QPoint());
        QVERIFY(testing::runPointer(display, {"mousemove", "1023", "767"}));
        // Taken again until the window, as drawn now, is on it.
        QTRY_VERIFY([&] {
            screen = testing::screenPicture(display).convertToFormat(QImage::Format_RGB32);
            return !screen.isNull() && testing::findPicture(screen, picture).has_value();
        }());
    }));
    if (frame.top() != 30)
        QSKIP("Qt draws no title bar of its plain kind here");
    const QPoint origin = *testing::findPicture(screen, picture) - pictureAt;

    // The bar's rows between its border and the window, its colour the one most of them show.
    const QRect bar(origin.x() - frame.left(), origin.y() - frame.top() + 4,
                    width + frame.left() + frame.right(), frame.top() - 8);
    QVERIFY(screen.rect().contains(bar));
    QHash<QRgb, int> counts;
    for (int y = bar.top(); y <= bar.bottom(); ++y)
        for (int x = bar.left(); x <= bar.right(); ++x)
            ++counts[screen.pixel(x, y)];
    const QColor background(
        std::max_element(counts.keyValueBegin(), counts.keyValueEnd(), [](auto a, auto b) {
            return a.second < b.second;
        })->first);
    const auto inked = [&](int x) {
        for (int y = bar.top(); y <= bar.bottom(); ++y) {
            const QColor c(screen.pixel(x, y));
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                    std::abs(c.blue() - background.blue()) >
                60)
                return true;
        }
        return false;
    };
    // Runs of inked columns, apart where 8 or more columns are blank (more than between words).
    int widest = 0;
    int runStart = -1, lastInked = -100;
    for (int x = bar.left(); x <= bar.right() + 8; ++x) {
        const bool ink = x <= bar.right() && inked(x);
        if (ink) {
            if (x - lastInked > 8)
                runStart = x;
            lastInked = x;
        } else if (runStart >= 0 && x - lastInked == 8) {
            widest = std::max(widest, lastInked - runStart + 1);
            runStart = -1;
        }
    }
    QFont font = QGuiApplication::font();
    font.setPixelSize(14);
    const int expected = QFontMetrics(font).tightBoundingRect(title).width();
    QVERIFY2(std::abs(widest - expected) <= 4,
             qPrintable(QStringLiteral("the title's ink is %1 pixels wide, the whole title's %2")
                            .arg(widest)
                            .arg(expected)));
}

// The note's sentences show in lower case where they are written so: its face draws "the
// editor" otherwise than "THE EDITOR" (a face of capitals only draws both alike).
void TestAbout::noteShowsLowerCase()
{
    if (!testing::hasRealFonts())
        QSKIP("the platform draws with no fonts here; the entries with real fonts check this");
    frmAbout about(m_editor);
    const QFont font = about.findChild<QPlainTextEdit *>("txtAbout")->font();
    const auto drawn = [&](const QString &text) {
        const QFontMetrics metrics(font);
        QImage image(metrics.boundingRect(text).size() + QSize(8, 8), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(image.rect(), Qt::AlignCenter, text);
        return image;
    };
    QVERIFY2(drawn(QStringLiteral("the editor")) != drawn(QStringLiteral("THE EDITOR")),
             qPrintable(QFontInfo(font).family()));
}

KESTRUNE_TEST_MAIN(TestAbout)
#include "tst_frmabout.moc"
