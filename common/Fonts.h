#pragma once

#include <QFont>
#include <QStringList>

// A font of the first of the wanted families that the machine has, at the given size and weight,
// or of the fallback's family when it has none of them. The windows were designed with fonts that
// few Linux machines have; those come first, and close free equivalents after them.
QFont preferredFont(const QStringList &families, qreal pointSize, int weight,
                    const QFont &fallback);
