#pragma once

// The editor as the tests make it: one that stops drawing before it goes.
//
// Its ticker draws a frame every few milliseconds. On Wayland, Qt 6.4 takes the compositor's
// answer to each frame on a thread of its own, under no lock that hiding or deleting the window
// waits for: a window hidden or deleted while an answer is being taken in can crash the program
// (the answer's object destroyed twice, or the window used after it was freed). Later Qt versions
// take the answer under such a lock. So before it goes, this editor waits until no frame of it is
// outstanding and that thread has let go of it.

#include "Session.h"
#include "frmEditor.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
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
        if (!QTest::qWaitFor([&seen, before] { return seen.count() > before; }))
            return false;
    }
    return true;
}

class TestedEditor : public frmEditor
{
public:
    ~TestedEditor() override
    {
        if (auto *ticker = findChild<QTimer *>(QStringLiteral("tmrScroll")))
            ticker->stop();
        settleFramesBeforeHiding(this);
    }
};

} // namespace testing
