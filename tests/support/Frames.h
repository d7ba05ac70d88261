#pragma once

// Waiting for a window's frames to be drawn and answered, where the compositor answers them.

#include <QEvent>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace testing {

// Counts the update requests a window is delivered.
class UpdateRequestsSeen : public QObject
{
public:
    explicit UpdateRequestsSeen(QWindow *window) : m_window(window)
    {
        m_window->installEventFilter(this);
    }
    ~UpdateRequestsSeen() override { m_window->removeEventFilter(this); }

    int count() const { return m_count; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            ++m_count;
        return false;
    }

private:
    QWindow *m_window;
    int m_count = 0;
};

// On Wayland, waits until `window` has drawn `frames` frames from now, each answered by the
// compositor. Qt delivers an update request there only once the answer to the last frame has
// come, and the compositor answers in the order it was asked: by then it has taken in every
// request the program made before, and its answers to them have come too. Returns false when the
// compositor stopped answering (as for a window it no longer shows).
inline bool waitForFrames(QWidget *window, int frames)
{
    QWindow *handle = window->windowHandle();
    if (QGuiApplication::platformName() != QLatin1String("wayland") || !handle ||
        !handle->isExposed())
        return true;
    const UpdateRequestsSeen seen(handle);
    for (int round = 0; round < frames; ++round) {
        const int before = seen.count();
        handle->requestUpdate();
        // A bound for a compositor that stopped answering, far beyond what a loaded machine
        // needs: a compositor under load may take seconds for a frame.
        if (!QTest::qWaitFor([&seen, before] { return seen.count() > before; }, 60000))
            return false;
    }
    return true;
}

} // namespace testing
