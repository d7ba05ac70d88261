#include "Fonts.h"

#include <QFontDatabase>

QFont firstInstalledFont(const QStringList &families, qreal pointSize, int weight,
                         const QFont &fallback)
{
    const QStringList installed = QFontDatabase::families();
    QFont font = fallback;
    for (const QString &family : families) {
        if (installed.contains(family, Qt::CaseInsensitive)) {
            font = QFont(family);
            break;
        }
    }
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}
