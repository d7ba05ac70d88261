#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// A font of the first of the wanted families that the machine has, at the given size and weight,
// or of the fallback's family when it has none of them.
QFont preferredFont(const QStringList &families, qreal pointSize, int weight,
                    const QFont &fallback);

// Adds every font file in `folder` to the fonts the program may use, and says how many it added.
// The faces of the ticker and the About window travel with the program where the system cannot
// be counted on to have them (the Windows build keeps them in the `fonts` folder beside the
// program); where the folder is missing, the system's fonts serve alone.
int loadBundledFonts(const QString &folder);

// The folder beside the program that loadBundledFonts reads at start.
QString bundledFontFolder();
