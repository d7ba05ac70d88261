// The ticker's movement rule, tick by tick.

#include "Ticker.h"

#include <QTest>

class TestTicker : public QObject
{
    Q_OBJECT

private slots:
    void advance_data();
    void advance();
};

void TestTicker::advance_data()
{
    QTest::addColumn<float>("start");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<float>("end");

    QTest::newRow("first tick") << 0.0f << 1 << -25.0f;
    QTest::newRow("first pass reaches the edge") << 0.0f << 156 << -3900.0f;
    QTest::newRow("re-enters at the right edge") << 0.0f << 157 << 5175.0f;
    QTest::newRow("-3875 to -3900") << -3875.0f << 1 << -3900.0f;
    QTest::newRow("-3875 then jumps") << -3875.0f << 2 << 5175.0f;
    QTest::newRow("left of the threshold jumps too") << -3925.0f << 1 << 5175.0f;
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

QTEST_GUILESS_MAIN(TestTicker)
#include "tst_ticker.moc"
