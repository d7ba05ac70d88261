#include "TickerLabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

TickerLabel::TickerLabel(const QString &text, QWidget *strip) : QLabel(text, strip)
{
    setAutoFillBackground(true);
}

// Qt clips the painting to the part that needs it: the slice that came into view.
void TickerLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture());
}

// The text as the label itself lays it out, on the label's background, at the screen's density.
const QPixmap &TickerLabel::picture()
{
    const qreal ratio = devicePixelRatioF();
    if (m_picture.isNull() || m_picture.devicePixelRatio() != ratio) {
        m_picture = QPixmap(size() * ratio);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(palette().color(backgroundRole()));
        QPainter painter(&m_picture);
        painter.setFont(font());
        style()->drawItemText(&painter, contentsRect(),
                              QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                              isEnabled(), text(), foregroundRole());
    }
    return m_picture;
}

void TickerLabel::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
        m_picture = QPixmap();
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}

void TickerLabel::resizeEvent(QResizeEvent *event)
{
    m_picture = QPixmap();
    QLabel::resizeEvent(event);
}
