#include "Growing.h"

#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

constexpr Qt::WindowStates LargerStates = Qt::WindowMaximized | Qt::WindowFullScreen;

// Watches one window: its platform window's states as asked for and as granted, and its resizes.
class Growth : public QObject
{
public:
    explicit Growth(QWidget *window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
        watchHandle();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::WinIdChange:
        case QEvent::Show:
            watchHandle();
            break;
        case QEvent::WindowStateChange:
            if (m_window->windowState() & LargerStates)
                lift();
            else
                restoreOnceNormal();
            break;
        case QEvent::Resize:
            restoreOnceNormal();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // A state asked for through the platform window (as Qt's own title bar asks) is told here
    // at once, before the compositor has answered.
    void watchHandle()
    {
        QWindow *handle = m_window->windowHandle();
        if (!handle || handle == m_handle)
            return;
        m_handle = handle;
        connect(handle, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
            if (state & LargerStates)
                lift();
            else
                restoreOnceNormal();
        });
    }

    bool larger() const
    {
        return (m_window->windowState() & LargerStates) ||
               (m_handle && (m_handle->windowStates() & LargerStates));
    }

    void lift()
    {
        if (m_lifted)
            return;
        m_lifted = true;
        m_largest = m_window->maximumSize();
        QLayout *layout = m_window->layout();
        m_constraint = layout ? layout->sizeConstraint() : QLayout::SetDefaultConstraint;
        // A fixed-size layout would set the largest size again at its next pass.
        if (layout && m_constraint == QLayout::SetFixedSize)
            layout->setSizeConstraint(QLayout::SetMinimumSize);
        m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }

    // Setting the limit again shrinks a window larger than it: only once the window is normal in
    // every account, asked for and granted, so that nothing is drawn smaller than the compositor
    // still holds it. A compositor may give the window back another size than its own (KWin,
    // after full screen): the limit brings it back to its own.
    void restoreOnceNormal()
    {
        if (!m_lifted || larger())
            return;
        m_lifted = false;
        m_window->setMaximumSize(m_largest);
        if (QLayout *layout = m_window->layout();
            layout && m_constraint != layout->sizeConstraint())
            layout->setSizeConstraint(m_constraint);
    }

    QWidget *m_window;
    QPointer<QWindow> m_handle;
    bool m_lifted = false;
    QSize m_largest;
    QLayout::SizeConstraint m_constraint = QLayout::SetDefaultConstraint;
};

} // namespace

void letGrowWhenMaximized(QWidget *window)
{
    new Growth(window);
}
