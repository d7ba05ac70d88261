// The ticker's movement rule, tick by tick.

#include "Ticker.h"

#include <QTest>

// Checks the ticker's movement rule: a TickerPosition starts at a given left edge and either
// advances one tick at a time, or takes a count of missed ticks in one call that must land where
// stepping would. The rows show each tick moves the caption 25 left until it passes -3900, after
// which it jumps back to 5175.
class TestTicker : public QObject
{
    Q_OBJECT

private slots:
    void advance_data();
    void advance();
    void missedTicksAtOnce_data();
    void missedTicksAtOnce();
};

void TestTicker::advance_data()
{
    QTest::addColumn<float>("start");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<float>("end");

    // From 0, one tick gives -25; 156 ticks give exactly -3900, which still counts as on the
    // strip, and the 157th tick is the first jump.
    QTest::newRow("first tick") << 0.0f << 1 << -25.0f;
    QTest::newRow("first pass reaches the edge") << 0.0f << 156 << -3900.0f;
    QTest::newRow("re-enters at the right edge") << 0.0f << 157 << 5175.0f;
    QTest::newRow("-3875 to -3900") << -3875.0f << 1 << -3900.0f;
    QTest::newRow("-3875 then jumps") << -3875.0f << 2 << 5175.0f;
    // The jump happens for any position past -3900 and not only at -3900 itself: -3925 jumps on
    // its next tick too.
    QTest::newRow("left of the threshold jumps too") << -3925.0f << 1 << 5175.0f;
    // From 5175 it takes 363 steps of 25 to reach -3900 (9075 / 25) and one more to jump back, so
    // a full cycle is 364 ticks.
    QTest::newRow("a full cycle") << 5175.0f << 364 << 5175.0f;
    QTest::newRow("one tick short of a cycle") << 5175.0f << 363 << -3900.0f;
    QTest::newRow("ten cycles stay exact") << 5175.0f << 3640 << 5175.0f;
}

void TestTicker::advance()
{
    QFETCH(float, start);
    QFETCH(int, ticks);
    QFETCH(float, end);

    TickerPosition position{start};
    for (int i = 0; i < ticks; ++i)
        position.advance();
    QCOMPARE(position.left, end);
}

// Ticks missed while the window was unseen, counted at once, leave the ticker where as many
// single ticks would have.
void TestTicker::missedTicksAtOnce_data()
{
    QTest::addColumn<float>("start");
    QTest::addColumn<long long>("ticks");

    QTest::newRow("none") << -25.0f << 0LL;
    QTest::newRow("one") << -25.0f << 1LL;
    QTest::newRow("up to the re-entry") << 0.0f << 157LL;
    QTest::newRow("two cycles") << 0.0f << 2 * TickerPosition::Cycle;
    QTest::newRow("two cycles and one") << 0.0f << 2 * TickerPosition::Cycle + 1;
    QTest::newRow("from the right edge, an hour") << 5200.0f << 72000LL;
    // At one tick per 50 ms, a day is 86 400 000 / 50 = 1 728 000 ticks and an hour is 72 000
    // ticks.
    QTest::newRow("out of sight, a day") << -3900.0f << 1728000LL;
    QTest::newRow("mid-strip, a day and a tick") << 1275.0f << 1728001LL;
}

void TestTicker::missedTicksAtOnce()
{
    QFETCH(float, start);
    QFETCH(long long, ticks);

    // The tick-by-tick loop is the reference for the bulk call; for the largest rows it runs over
    // a million single advances.
    TickerPosition stepped{start};
    for (long long i = 0; i < ticks; ++i)
        stepped.advance();
    TickerPosition atOnce{start};
    atOnce.advance(ticks);
    QCOMPARE(atOnce.left, stepped.left);
}

QTEST_GUILESS_MAIN(TestTicker)
#include "tst_ticker.moc"
