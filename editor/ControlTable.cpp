#include "ControlTable.h"

#include "Twips.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace kestrune {

int TwipScale::toPixels(double twips) const
{
    return twipsToPixels(twips * m_factor);
}

QRect TwipScale::toPixels(const QRect &twips) const
{
    return QRect(toPixels(twips.x()), toPixels(twips.y()), toPixels(twips.width()),
                 toPixels(twips.height()));
}

QSize TwipScale::toPixels(const QSize &twips) const
{
    return QSize(toPixels(twips.width()), toPixels(twips.height()));
}

TwipScale fittingScale(std::span<const Room> rooms)
{
    // The excess of the widest need over its room gives the factor; pixels are whole, so a
    // place may still come out a pixel short after rounding, and the factor then grows a
    // little until none does.
    double factor = 1.0;
    for (const Room &room : rooms) {
        const QSize at1 = TwipScale().toPixels(room.twips.size());
        if (at1.width() > 0)
            factor = std::max(factor, double(room.needed.width()) / at1.width());
        if (at1.height() > 0)
            factor = std::max(factor, double(room.needed.height()) / at1.height());
    }
    const auto fits = [&](const TwipScale &scale) {
        return std::all_of(rooms.begin(), rooms.end(), [&](const Room &room) {
            const QSize pixels = scale.toPixels(room.twips.size());
            return pixels.width() >= room.needed.width() && pixels.height() >= room.needed.height();
        });
    };
    TwipScale scale(factor);
    for (int step = 0; step < 100 && !fits(scale); ++step)
        scale = TwipScale(scale.factor() + 1.0 / 64);
    return scale;
}

namespace {

const Control *controlNamed(const char *name)
{
    for (const Control &control : Controls) {
        if (qstrcmp(control.name, name) == 0)
            return &control;
    }
    return nullptr;
}

// The least size at which a control shows its caption or text whole: a label's caption; a check
// box's mark and caption beside it; a text box's line of text inside its frame, in the width
// the table gives it.
QSize contentsSize(ControlKind kind, QWidget *widget)
{
    const QFontMetrics metrics = widget->fontMetrics();
    switch (kind) {
    case ControlKind::Label:
        return widget->sizeHint();
    case ControlKind::CheckBox: {
        auto *check = static_cast<QCheckBox *>(widget);
        QStyleOptionButton option;
        option.initFrom(check);
        option.text = check->text();
        option.rect = QRect(0, 0, 1000, metrics.height());
        const QRect contents =
            check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
        const int mark = check->style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, check);
        return QSize(option.rect.width() - contents.width() +
                         metrics.horizontalAdvance(check->text()),
                     std::max(mark, metrics.height()));
    }
    case ControlKind::TextBox: {
        const int frame =
            widget->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, widget);
        return QSize(0, metrics.height() + 2 * frame);
    }
    }
    return QSize();
}

bool sameRow(const QRect &a, const QRect &b)
{
    return a.top() <= b.bottom() && b.top() <= a.bottom();
}

} // namespace

QRect captionRoom(const Control &control)
{
    int right = ClientTwips.width() - EdgeGapTwips;
    for (const Control &other : Controls) {
        if (other.twips.left() > control.twips.left() && sameRow(other.twips, control.twips))
            right = std::min(right, other.twips.left() - CaptionGapTwips);
    }
    const Control *buddy = control.buddy ? controlNamed(control.buddy) : nullptr;
    const int height = buddy ? buddy->twips.height() : control.twips.height();
    return QRect(control.twips.left(), control.twips.top(), right - control.twips.left(), height);
}

TwipScale placeControls(QWidget *client)
{
    auto *strip = client->findChild<QWidget *>(QStringLiteral("Picture1"));
    auto *ticker = client->findChild<QLabel *>(QStringLiteral("lblScroll"));

    // What each control needs in its font and style, beside the room the table gives it.
    std::vector<Room> rooms;
    for (const Control &control : Controls) {
        auto *widget = client->findChild<QWidget *>(QString::fromLatin1(control.name));
        rooms.push_back(
            {control.kind == ControlKind::TextBox ? control.twips : captionRoom(control),
             contentsSize(control.kind, widget)});
    }
    const QFontMetrics tickerMetrics = ticker->fontMetrics();
    rooms.push_back({lblScrollTwips, QSize(tickerMetrics.horizontalAdvance(ticker->text()),
                                           tickerMetrics.height())});
    const TwipScale scale = fittingScale(rooms);

    for (const Control &control : Controls) {
        auto *widget = client->findChild<QWidget *>(QString::fromLatin1(control.name));
        const QRect place = scale.toPixels(control.twips);
        switch (control.kind) {
        case ControlKind::Label:
            widget->move(place.topLeft());
            widget->adjustSize(); // sized to its caption
            break;
        case ControlKind::TextBox:
            widget->setGeometry(place);
            break;
        case ControlKind::CheckBox:
            // As wide as the table says, or as its caption needs where that is more.
            widget->setGeometry(place.adjusted(
                0, 0, std::max(0, contentsSize(control.kind, widget).width() - place.width()), 0));
            break;
        }
    }
    strip->setGeometry(scale.toPixels(Picture1Twips));
    ticker->resize(scale.toPixels(lblScrollTwips.size()));
    client->setFixedSize(scale.toPixels(ClientTwips));
    return scale;
}

} // namespace kestrune
