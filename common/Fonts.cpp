#include "Fonts.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <algorithm>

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

namespace {

// The widget classes whose fonts the platform may set apart from the application's (Windows
// gives menus, message boxes, tooltips and the status bar their own).
const char *const ClassesWithOwnFonts[] = {"QMenu",
                                           "QMenuBar",
                                           "QMenuItem",
                                           "QMessageBox",
                                           "QLabel",
                                           "QTipLabel",
                                           "QStatusBar",
                                           "QPushButton",
                                           "QCheckBox",
                                           "QRadioButton",
                                           "QToolButton",
                                           "QAbstractItemView",
                                           "QListView",
                                           "QHeaderView",
                                           "QComboMenuItem",
                                           "QComboLineEdit",
                                           "QSmallFont",
                                           "QMiniFont",
                                           "QMdiSubWindowTitleBar",
                                           "QDockWidgetTitle"};

// Interface faces, most wanted first: Windows' own (every Windows 10 and 11 has Segoe UI, Tahoma,
// Microsoft Sans Serif and Arial), then those of Linux systems and Wine.
const QStringList InterfaceFaces{QStringLiteral("Segoe UI"),
                                 QStringLiteral("Tahoma"),
                                 QStringLiteral("Microsoft Sans Serif"),
                                 QStringLiteral("Arial"),
                                 QStringLiteral("Liberation Sans"),
                                 QStringLiteral("DejaVu Sans"),
                                 QStringLiteral("Noto Sans")};

// True when `face` is one of `faces`, or the same typeface under a longer or shorter name (GDI
// names the bundled bold face "Bebas Neue Bold", and a system may have its own "Bebas Neue").
bool oneOf(const QString &face, const QStringList &faces)
{
    return std::any_of(faces.begin(), faces.end(), [&](const QString &other) {
        const QString &shorter = face.size() <= other.size() ? face : other;
        const QString &longer = face.size() <= other.size() ? other : face;
        return longer.startsWith(shorter, Qt::CaseInsensitive) &&
               (longer.size() == shorter.size() || longer.at(shorter.size()) == QLatin1Char(' '));
    });
}

// True when the system lacks the face `font` asks for and draws it in one of `faces` instead.
bool fallsBackTo(const QFont &font, const QStringList &faces)
{
    const QString drawn = QFontInfo(font).family();
    return drawn.compare(font.family(), Qt::CaseInsensitive) != 0 && oneOf(drawn, faces);
}

// The first face of the wanted ones, then of all the system has, that text asked for in it is
// really drawn in (a name the system lists may still be mapped to another face), other than
// `avoided`; empty if there is none.
QString interfaceFaceOutside(const QStringList &avoided)
{
    QStringList candidates = InterfaceFaces;
    for (const QString &family : QFontDatabase::families(QFontDatabase::Latin)) {
        if (!QFontDatabase::isPrivateFamily(family) && QFontDatabase::isSmoothlyScalable(family))
            candidates << family;
    }
    for (const QString &family : std::as_const(candidates)) {
        if (oneOf(family, avoided))
            continue;
        if (QFontInfo(QFont(family)).family().compare(family, Qt::CaseInsensitive) == 0)
            return family;
    }
    return {};
}

// Where the system lacks its own interface font, text in it is drawn in whatever face the
// system's or Qt's font matching picks, and that may be one of the program's display faces (the
// first face it knows): menus and message boxes then come out in capitals. Each such font gets
// an interface face the system has instead, at its own size.
void keepInterfaceTextOutOf(const QStringList &displayFaces)
{
    QString replacement;
    const auto replaced = [&](QFont font) {
        if (replacement.isEmpty())
            replacement = interfaceFaceOutside(displayFaces);
        if (!replacement.isEmpty()) // a system with no other face keeps what it has
            font.setFamilies({replacement});
        return font;
    };
    // Setting the application's font drops every class's own: keep them to set them again.
    QList<std::pair<const char *, QFont>> classFonts;
    for (const char *className : ClassesWithOwnFonts) {
        const QFont font = QApplication::font(className);
        if (font != QApplication::font())
            classFonts.append({className, font});
    }
    bool changed = false;
    if (fallsBackTo(QApplication::font(), displayFaces)) {
        QApplication::setFont(replaced(QApplication::font()));
        changed = true;
    }
    for (auto &[className, font] : classFonts) {
        if (fallsBackTo(font, displayFaces))
            font = replaced(font);
        else if (!changed)
            continue;
        QApplication::setFont(font, className);
    }
}

} // namespace

int loadBundledFonts(const QString &folder)
{
    int added = 0;
    QStringList faces;
    const QDir dir(folder);
    const QStringList files =
        dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        const int id = QFontDatabase::addApplicationFont(dir.filePath(file));
        if (id >= 0) {
            ++added;
            faces << QFontDatabase::applicationFontFamilies(id);
        }
    }
    if (!faces.isEmpty())
        keepInterfaceTextOutOf(faces);
    return added;
}

QString bundledFontFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/fonts");
}
