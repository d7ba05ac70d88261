#pragma once

#include <QFont>
#include <QStringList>

// A font of the first of the wanted families that the machine has, at the given size and weight,
// or of the fallback's family when it has none of them. Families named after another platform's
// fonts come first, so that a machine that has them shows the windows as they were drawn.
QFont preferredFont(const QStringList &families, qreal pointSize, int weight,
                    const QFont &fallback);
