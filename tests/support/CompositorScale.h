#pragma once

// Where the tests run at a compositor's fractional scale (scripts/with-wayland with
// KESTRUNE_WAYLAND_SCALE, such as 1.25), a new window first shows at the screen's whole scale and
// takes the fractional one once the compositor names it for the window: a test that measures the
// window waits for that.

#include <QString>
#include <QTest>
#include <QWidget>

namespace testing {

// Waits until the window is drawn at the compositor's scale, if one was set; false if it never is.
[[nodiscard]] inline bool waitForCompositorScale(const QWidget *window)
{
    const QString scale = qEnvironmentVariable("KESTRUNE_WAYLAND_SCALE");
    if (scale.isEmpty())
        return true;
    return QTest::qWaitFor([window, wanted = scale.toDouble()] {
        return qFuzzyCompare(window->devicePixelRatio(), wanted);
    });
}

} // namespace testing
