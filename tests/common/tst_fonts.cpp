#include "../support/TestMain.h"
#include "Fonts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

// A TrueType and an OpenType (CFF) face, as the Windows build brings along.
static QStringList fixtureFaces()
{
    const QDir fixtures(QStringLiteral(KESTRUNE_FONT_FIXTURES));
    QStringList files;
    for (const QString &name : fixtures.entryList({"*.ttf", "*.otf"}, QDir::Files, QDir::Name))
        files << fixtures.filePath(name);
    return files;
}

// Copies the fixture faces into `folder`, with a file and a folder that are no fonts beside them.
static bool fillFontFolder(const QString &folder)
{
    QDir dir;
    if (!dir.mkpath(folder) || !dir.mkpath(folder + QStringLiteral("/not-a-font.ttf")))
        return false;
    QFile readme(folder + QStringLiteral("/LICENSE.txt"));
    if (!readme.open(QIODevice::WriteOnly) || readme.write("licence text\n") < 0)
        return false;
    for (const QString &file : fixtureFaces()) {
        if (!QFile::copy(file, folder + QLatin1Char('/') + QFileInfo(file).fileName()))
            return false;
    }
    return true;
}

class TestFonts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyFaceOfTheFolderIsLoaded();
    void theFolderBesideTheProgramIsRead();
    void aMissingFolderLoadsNothing();
    void classFontsOfTheirOwnStayWhenTheInterfaceFaceIsReplaced();
};

void TestFonts::initTestCase()
{
    const QStringList faces = fixtureFaces();
    QCOMPARE(faces.size(), 2);
    QVERIFY(faces[0].endsWith(QStringLiteral(".otf")) || faces[1].endsWith(QStringLiteral(".otf")));
}

void TestFonts::everyFaceOfTheFolderIsLoaded()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(fillFontFolder(scratch.filePath(QStringLiteral("fonts"))));
    QCOMPARE(loadBundledFonts(scratch.filePath(QStringLiteral("fonts"))), 2);
}

void TestFonts::theFolderBesideTheProgramIsRead()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/fonts");
    // Windows keeps a loaded OpenType face's file open until the program ends: an earlier run
    // may have left its copy, which goes now.
    QDir(folder).removeRecursively();
    QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder + QStringLiteral(" is in the way")));
    const auto remove = qScopeGuard([&] { QDir(folder).removeRecursively(); });
    QVERIFY(fillFontFolder(folder));
    QCOMPARE(loadBundledFonts(bundledFontFolder()), 2);
}

void TestFonts::aMissingFolderLoadsNothing()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QCOMPARE(loadBundledFonts(scratch.filePath(QStringLiteral("fonts"))), 0);
}

// A system that lacks the interface face draws text asked for in it in the first face it knows,
// which may be a loaded display face; the interface font is then replaced, never by a display
// face: where the system has no other face, it stays as it is. The fonts the platform gives some
// classes of their own (Windows: menus, message boxes, tooltips) stay theirs, face and size,
// where their faces are there to draw them.
void TestFonts::classFontsOfTheirOwnStayWhenTheInterfaceFaceIsReplaced()
{
    const QFont appFont = QApplication::font();
    const QFont menuFont = QApplication::font("QMenu");
    const auto restore = qScopeGuard([&] {
        QApplication::setFont(appFont);
        QApplication::setFont(menuFont, "QMenu");
    });
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString folder = scratch.filePath(QStringLiteral("fonts"));
    QVERIFY(fillFontFolder(folder));
    QCOMPARE(loadBundledFonts(folder), 2);
    // The menus' own face: DejaVu Serif where the system has it, else the folder's Terminus
    // (where the system has no faces at all, the folder's are the only ones there).
    QFont own(QStringLiteral("DejaVu Serif"), 13);
    if (QFontInfo(own).family() != own.family())
        own.setFamily(QStringLiteral("Terminus (TTF)"));
    QCOMPARE(QFontInfo(own).family(), own.family());
    QApplication::setFont(QFont(QStringLiteral("No Such Interface Face"), 9));
    QApplication::setFont(own, "QMenu");

    QCOMPARE(loadBundledFonts(folder), 2);

    const auto isDisplayFace = [](const QString &face) {
        return face.startsWith(QStringLiteral("Bebas Neue")) ||
               face.startsWith(QStringLiteral("Terminus"));
    };
    const QStringList families = QFontDatabase::families();
    const bool otherFaces = std::any_of(families.begin(), families.end(), [&](const QString &f) {
        return !isDisplayFace(f) && QFontInfo(QFont(f)).family() == f;
    });
    const QString drawn = QFontInfo(QApplication::font()).family();
    if (QApplication::font().family() == QStringLiteral("No Such Interface Face")) {
        // Not replaced: drawn in a face of the system's, or the system has no other face.
        QVERIFY2(
            !isDisplayFace(drawn) || !otherFaces,
            qPrintable(
                QStringLiteral("drawn in %1, although the system has other faces").arg(drawn)));
    } else {
        QVERIFY2(!isDisplayFace(drawn), qPrintable(QStringLiteral("replaced by %1").arg(drawn)));
    }
    const QFont menus = QApplication::font("QMenu");
    QCOMPARE(menus.family(), own.family());
    QCOMPARE(menus.pointSizeF(), own.pointSizeF());
}

KESTRUNE_TEST_MAIN(TestFonts)
#include "tst_fonts.moc"
