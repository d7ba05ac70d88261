#include "Fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>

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

int loadBundledFonts(const QString &folder)
{
    int added = 0;
    const QDir dir(folder);
    const QStringList files =
        dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        if (QFontDatabase::addApplicationFont(dir.filePath(file)) >= 0)
            ++added;
    }
    return added;
}

QString bundledFontFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/fonts");
}
