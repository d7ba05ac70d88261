// The black strip at the window's foot: its caption in place, drawn in green and moving along
// every 50 ms; resting while the window is unseen and standing, when seen again, where it would
// had it moved all along; and held still when stopped from outside.

#include "../support/EditorWindow.h"
#include "../support/TestMain.h"
#include "Ticker.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cmath>

using namespace testing;

class TestTickerStrip : public QObject, public EditorWindow
{
    Q_OBJECT

private slots:
    void initTestCase() { loadBundledTestFonts(); }
    void init() { startEditor(); }
    void cleanup() { closeEditor(); }

    void tickerScrollsAlongTheBottom();
    void tickerRestsWhileUnseen_data();
    void tickerRestsWhileUnseen();
    void tickerStoppedFromOutsideStaysStopped();
};

void TestTickerStrip::tickerScrollsAlongTheBottom()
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

    // Drawn as a plain label with its text would be, wherever it stands.
    QLabel plain(caption->text(), strip);
    plain.setFont(caption->font());
    plain.setAutoFillBackground(true);
    plain.resize(caption->size());
    QCOMPARE(caption->grab().toImage(), plain.grab().toImage());

    // What reaches the screen after a few moves is the strip as it is drawn afresh: no column
    // left behind by a move, none missed. Only a real screen can say: the offscreen platform's
    // is none, and Wayland gives no program the screen's pixels.
    const int moved = m_ticks;
    QTRY_VERIFY_WITH_TIMEOUT(m_ticks >= moved + 20, 10000);
    timer->stop();
    QVERIFY(waitForFrames(m_editor, 2));
    QTest::qWait(100); // Qt sends what is drawn to the display on its next turn
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && platform != QLatin1String("windows"))
        return;
    const QImage window = m_editor->screen()->grabWindow(m_editor->winId()).toImage();
    QVERIFY(!window.isNull());
    const qreal ratio = qreal(window.width()) / m_editor->width();
    // At a fractional scale the strip starts part-way into a pixel, where a drawing of the strip
    // alone cannot match the window's.
    if (ratio != std::round(ratio))
        return;
    const QRect area(strip->mapTo(m_editor, QPoint(0, 0)) * ratio, strip->size() * ratio);
    const QImage onScreen = window.copy(area);
    const QImage drawn = strip->grab().toImage().scaled(onScreen.size());
    QCOMPARE(onScreen.convertToFormat(QImage::Format_RGB32),
             drawn.convertToFormat(QImage::Format_RGB32));
}

// Hidden or minimised, the ticker's timer stops, so the program does no work; shown again, the
// caption stands where it would had it ticked all along, counted from the clock.
void TestTickerStrip::tickerRestsWhileUnseen_data()
{
    QTest::addColumn<bool>("minimise");
    QTest::addColumn<qint64>("spell"); // milliseconds

    QTest::newRow("hidden, a moment") << false << qint64(20);
    QTest::newRow("hidden, one tick") << false << qint64(50);
    QTest::newRow("hidden, a second and a bit") << false << qint64(1030);
    QTest::newRow("hidden, a day") << false << qint64(86'400'000);
    QTest::newRow("minimised, one cycle and a tick") << true << qint64(365 * 50);
}

void TestTickerStrip::tickerRestsWhileUnseen()
{
    QFETCH(bool, minimise);
    QFETCH(qint64, spell);

    if (minimise && onWayland())
        QSKIP("on Wayland a minimise is a request the compositor may ignore, as these do: the "
              "window stays in sight and its ticker rightly moves on");
    auto *caption = m_editor->findChild<QLabel *>("lblScroll");
    auto *timer = m_editor->findChild<QTimer *>("tmrScroll");
    QTRY_VERIFY_WITH_TIMEOUT(m_ticks > 0, 10000);
    if (minimise)
        m_editor->showMinimized();
    else
        m_editor->hide();
    QTRY_VERIFY(!timer->isActive());
    const int ticksBefore = m_ticks;
    QTest::qWait(200);
    QCOMPARE(m_ticks, ticksBefore); // no work while unseen

    m_clockNow += spell;
    if (minimise)
        m_editor->showNormal();
    else
        m_editor->show();
    QTRY_VERIFY(timer->isActive());
    TickerPosition expected;
    for (qint64 tick = 0; tick < m_ticks + spell / 50; ++tick)
        expected.advance();
    QCOMPARE(caption->x(), m_editor->layoutScale().toPixels(expected.left));
}

// A ticker stopped from outside (the screenshot tool holds it still) stays stopped when the
// window is hidden and seen again.
void TestTickerStrip::tickerStoppedFromOutsideStaysStopped()
{
    auto *timer = m_editor->findChild<QTimer *>("tmrScroll");
    QTRY_VERIFY_WITH_TIMEOUT(m_ticks > 0, 10000);
    timer->stop();
    const int ticks = m_ticks;

    m_editor->hide();
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor));
    QTest::qWait(200);
    QVERIFY(!timer->isActive());
    QCOMPARE(m_ticks, ticks);
}

KESTRUNE_TEST_MAIN(TestTickerStrip)
#include "tst_tickerstrip.moc"
