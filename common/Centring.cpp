#include "Centring.h"

#include "Session.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>

namespace {

// Moves `window` so that its frame, taken to be `margins` wide, is centred on `area`.
void moveCentred(QWidget *window, const QRect &area, const QMargins &margins)
{
    QRect frame = QRect(QPoint(), window->size()).marginsAdded(margins);
    frame.moveCenter(area.center());
    // A top-level window's position is its frame's.
    window->move(frame.topLeft());
}

// Centres its window again while the window's real frame is not known yet or differs from the
// frame last centred with; it goes once the window is centred with its real frame.
class CentreUntilFramed : public QObject
{
public:
    CentreUntilFramed(QWidget *window, std::function<QRect()> area, QMargins estimate)
        : QObject(window), m_window(window), m_area(std::move(area)), m_used(estimate)
    {
        moveCentred(window, m_area(), estimate);
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window &&
            (event->type() == QEvent::Show || event->type() == QEvent::Move ||
             event->type() == QEvent::Resize)) {
            const QMargins real = frameMargins(m_window);
            if (real.isNull()) {
                // Still unframed: keep the estimate, but follow a change of size.
                if (event->type() != QEvent::Move)
                    moveCentred(m_window, m_area(), m_used);
            } else if (real != m_used || !m_window->isVisible()) {
                m_used = real;
                moveCentred(m_window, m_area(), real);
            } else if (m_window->isVisible()) {
                m_window->removeEventFilter(this);
                deleteLater();
            }
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    std::function<QRect()> m_area;
    QMargins m_used;
};

} // namespace

QMargins frameMargins(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                    frame.right() - client.right(), frame.bottom() - client.bottom());
}

bool windowsCanBePlaced()
{
    return !onWayland();
}

void centreWithFrame(QWidget *window, std::function<QRect()> area, QMargins estimate)
{
    if (windowsCanBePlaced())
        new CentreUntilFramed(window, std::move(area), estimate);
}
