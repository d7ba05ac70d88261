#include "Fonts.h"

QFont preferredFont(const QStringList &families, qreal pointSize, int weight, const QFont &fallback)
{
    // Qt tries the families in order when it first draws with the font, and takes the fallback's
    // family when the machine has none of them; nothing is looked up before that.
    QFont font = fallback;
    font.setFamilies(QStringList(families) << fallback.family());
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}
