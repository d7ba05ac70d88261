#include "../support/TestMain.h"
#include "Fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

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

KESTRUNE_TEST_MAIN(TestFonts)
#include "tst_fonts.moc"
