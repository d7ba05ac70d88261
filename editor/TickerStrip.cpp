/*
 * Drives the scrolling caption. The timer calls tick, which advances the TickerPosition, records
 * the clock time and moves the label by the current twip scale. runWhileSeen alone starts or stops
 * the timer, and show, hide, the top window's state changes and its handle's expose events all
 * call it. When the window is seen again after resting, the missed ticks are counted from the
 * stored time and applied at once.
 */
#include "TickerStrip.h"

#include "Fonts.h"
#include "TickerLabel.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QFontDatabase>
#include <QPalette>
#include <QTimer>
#include <QWindow>

namespace {

const QString Caption = QStringLiteral("Edit your Kestrune hero: name, HP, level");

// The ticker's fixed-width face, the same wherever the editor runs: the system has it, or the
// program brings it along; the system's fixed-width font where neither holds.
QFont captionFont()
{
    return preferredFont({QStringLiteral("Terminus (TTF)")}, 9, QFont::Normal,
                         QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

qint64 monotonicMilliseconds()
{
    // The first call fixes the start, so later values count from it and only grow.
    static const QElapsedTimer start = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return start.elapsed();
}

} // namespace

TickerStrip::TickerStrip(QWidget *parent) : QWidget(parent), m_clock(monotonicMilliseconds)
{
    // The strip clips the caption to itself.
    setObjectName(QStringLiteral("Picture1"));
    setAccessibleName(QStringLiteral("Ticker"));
    setAccessibleDescription(Caption);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, QColor(0, 192, 0));
    setPalette(colours);
    setAutoFillBackground(true);

    m_caption = new TickerLabel(Caption, this);
    m_caption->setObjectName(QStringLiteral("lblScroll"));
    m_caption->setFont(captionFont());

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("tmrScroll"));
    m_timer->setInterval(IntervalMs);
    connect(m_timer, &QTimer::timeout, this, &TickerStrip::tick);
}

void TickerStrip::setScale(const kestrune::TwipScale &scale)
{
    m_scale = scale;
    place();
}

void TickerStrip::place()
{
    m_caption->move(m_scale.toPixels(m_position.left), 0);
}

void TickerStrip::tick()
{
    m_position.advance();
    m_lastTickAt = m_clock();
    place();
}

void TickerStrip::runWhileSeen()
{
    const QWidget *top = window();
    const QWindow *handle = top->windowHandle();
    const bool seen = top->isVisible() && !top->isMinimized() && handle && handle->isExposed();
    if (!seen) {
        if (m_timer->isActive()) {
            m_timer->stop();
            m_resting = true;
        }
        return;
    }
    // A running timer needs nothing. A ticker that has run but was not stopped here was stopped
    // from outside, and it stays stopped.
    if (m_timer->isActive() || (m_lastTickAt && !m_resting))
        return;
    const qint64 now = m_clock();
    if (m_lastTickAt) {
        // Only whole intervals count. For example, 130 ms since the last tick gives 2 missed
        // ticks, and the stored time moves on by 100 ms, so the remaining 30 ms counts toward the
        // next tick.
        const qint64 missed = (now - *m_lastTickAt) / IntervalMs;
        if (missed > 0) {
            m_position.advance(missed);
            *m_lastTickAt += missed * IntervalMs;
            place();
        }
    } else {
        m_lastTickAt = now;
    }
    m_resting = false;
    m_timer->start();
}

void TickerStrip::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // From the window's first showing on, the strip learns when the window is minimised and
    // restored, and when the platform shows or hides what it draws.
    QWidget *top = window();
    // A strip that comes under another window stops watching the old one.
    if (top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        top->installEventFilter(this);
    }
    // The native handle is watched once it exists, and watched anew if it is a different one.
    if (QWindow *handle = top->windowHandle(); handle && handle != m_watchedHandle) {
        if (m_watchedHandle)
            m_watchedHandle->removeEventFilter(this);
        m_watchedHandle = handle;
        handle->installEventFilter(this);
    }
    runWhileSeen();
}

void TickerStrip::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    runWhileSeen();
}

bool TickerStrip::eventFilter(QObject *watched, QEvent *event)
{
    // The event is always passed on; the filter only reacts to it.
    if ((watched == m_watchedWindow && event->type() == QEvent::WindowStateChange) ||
        (watched == m_watchedHandle && event->type() == QEvent::Expose))
        runWhileSeen();
    return QWidget::eventFilter(watched, event);
}
