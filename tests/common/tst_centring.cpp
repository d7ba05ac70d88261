// A window centred with its frame counted before the frame is known: placed with the estimate
// from the start, and centred again when its size changes.

#include "../support/TestMain.h"
#include "Centring.h"

#include <QTest>
#include <QWidget>

namespace {

const QRect Area(0, 0, 1000, 800);
const QMargins Estimate(4, 30, 4, 4); // a title bar and thin borders

// The window's frame, if its frame is the estimate: a top-level window's position is its frame's.
QRect estimatedFrame(const QWidget &window)
{
    return QRect(window.pos(), window.size().grownBy(Estimate));
}

} // namespace

class TestCentring : public QObject
{
    Q_OBJECT

private slots:
    void placedWithTheEstimateAtOnce();
    void centredAgainWhenItsSizeChangesBeforeItIsFramed();
    void leftWhereTheCompositorPutsIt();
};

// Before it shows, the window already stands where its frame, as estimated, is centred.
void TestCentring::placedWithTheEstimateAtOnce()
{
    if (!windowsCanBePlaced())
        QSKIP("the compositor places every window here");
    QWidget window;
    window.resize(300, 200);

    centreWithFrame(
        &window, [] { return Area; }, Estimate);

    QVERIFY2((estimatedFrame(window).center() - Area.center()).manhattanLength() <= 1,
             qPrintable(QStringLiteral("frame at %1,%2 %3x%4")
                            .arg(window.x())
                            .arg(window.y())
                            .arg(estimatedFrame(window).width())
                            .arg(estimatedFrame(window).height())));
}

// A window whose size changes before any frame is known (its layout settles, a font arrives)
// is centred again with its new size: before it shows, and after, while no frame is known.
void TestCentring::centredAgainWhenItsSizeChangesBeforeItIsFramed()
{
    if (!windowsCanBePlaced())
        QSKIP("the compositor places every window here");
    QWidget window;
    window.resize(300, 200);
    centreWithFrame(
        &window, [] { return Area; }, Estimate);

    window.resize(500, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (window.frameGeometry() != window.geometry())
        QSKIP("the window got a frame here; the entries without a window manager check this");
    QVERIFY2((estimatedFrame(window).center() - Area.center()).manhattanLength() <= 1,
             "not centred again after a resize before it showed");
    window.resize(200, 300);
    QVERIFY2((estimatedFrame(window).center() - Area.center()).manhattanLength() <= 1,
             "not centred again after a resize once shown, with no frame known");
}

// On Wayland no program places its windows: centring moves nothing, before the window shows or
// after, and leaves no position of its own recorded in it: it stands where a window nobody
// centred stands.
void TestCentring::leftWhereTheCompositorPutsIt()
{
    // The Wayland entries say so, whichever of Qt's names for Wayland the platform has.
    if (qEnvironmentVariableIsSet("KESTRUNE_COMPOSITOR_PLACES_WINDOWS"))
        QVERIFY2(!windowsCanBePlaced(), qPrintable(QGuiApplication::platformName()));
    else if (windowsCanBePlaced())
        QSKIP("this platform lets programs place their windows; the Wayland entries check this");
    QWidget plain;
    plain.resize(300, 200);
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));

    QWidget window;
    window.resize(300, 200);
    const QPoint untouched = window.pos();
    centreWithFrame(
        &window, [] { return Area; }, Estimate);
    QCOMPARE(window.pos(), untouched);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.pos(), plain.pos());
    window.resize(500, 100);
    QTest::qWait(100);
    QCOMPARE(window.pos(), plain.pos());
}

KESTRUNE_TEST_MAIN(TestCentring)
#include "tst_centring.moc"
