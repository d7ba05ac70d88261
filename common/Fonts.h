#pragma once

#include <QFont>
#include <QStringList>

// The first of the wanted families that this machine has, at the given size and weight; the
// fallback font, resized, when it has none of them. Fonts named after another platform's
// fonts come first so that a machine that has them shows the windows as they were drawn.
QFont firstInstalledFont(const QStringList &families, qreal pointSize, int weight,
                         const QFont &fallback);
