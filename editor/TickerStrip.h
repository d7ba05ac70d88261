#pragma once

// The ticker along the bottom of the editor: a black strip that its caption scrolls through,
// 25 twips every 50 ms. It owns its timer, the clock it counts by and when it runs: only while
// some of its window can be seen (not while the window is hidden or minimised, nor while the
// platform says nothing of it is on screen), so that no timer wakes the program for a picture
// nobody sees. Seen again, it stands where it would stand had it ticked all along. A ticker
// stopped from outside (a screenshot holds it still) stays stopped. Its window only places it.

#include "ControlTable.h"
#include "Ticker.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QTimer;
class QWindow;

class TickerStrip : public QWidget
{
public:
    // Milliseconds on a clock that only moves forward, from any start.
    using Clock = std::function<qint64()>;

    static constexpr int IntervalMs = 50;

    // The strip (object name "Picture1"), its caption ("lblScroll") and its timer ("tmrScroll").
    explicit TickerStrip(QWidget *parent);

    // The clock the ticker counts the ticks it missed while unseen by.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Places the caption where the ticker stands, at the layout's scale.
    void setScale(const kestrune::TwipScale &scale);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void tick();
    void place();
    void runWhileSeen();

    QLabel *m_caption = nullptr;
    QTimer *m_timer = nullptr;
    QPointer<QWidget> m_watchedWindow;
    QPointer<QWindow> m_watchedHandle;
    TickerPosition m_position;
    kestrune::TwipScale m_scale;
    // When the ticker last moved, on m_clock; unset until it first runs.
    std::optional<qint64> m_lastTickAt;
    bool m_resting = false; // stopped while the window is out of sight
    Clock m_clock;
};
