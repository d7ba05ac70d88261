#pragma once

// The windows are laid out in twips, 1/1440 inch: 15 twips make one logical pixel, so the layout
// keeps its proportions at any screen scale.

#include <QRect>
#include <QtGlobal>

inline constexpr int TwipsPerPixel = 15;

inline int twipsToPixels(double twips)
{
    return qRound(twips / TwipsPerPixel);
}

inline QRect twipsToPixels(const QRect &twips)
{
    return QRect(twipsToPixels(twips.x()), twipsToPixels(twips.y()), twipsToPixels(twips.width()),
                 twipsToPixels(twips.height()));
}
