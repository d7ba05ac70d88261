// Whole reads and writes: short writes carried on, and a file another program shortens under a load
// or a save.

#include "../support/FaultyFiles.h"
#include "../support/RecordingFields.h"
#include "Process.h"

#include <QDir>
#include <QTest>

using namespace kestrune;
using namespace testing;

class TestFileIo : public QObject
{
    Q_OBJECT

private slots:
    void shortWritesStillWriteEverything();
    void fileShortenedDuringTheLoadIsReported();
    void saveStopsWhenAnotherProgramChangesTheLength_data();
    void saveStopsWhenAnotherProgramChangesTheLength();

private:
    QTemporaryDir m_dir;
};

void TestFileIo::shortWritesStillWriteEverything()
{
    const QString path = writeFile(m_dir, "slow-disk.sav", backgroundBytes(MinimumStateFileSize));
    const QString reference =
        writeFile(m_dir, "reference.sav", backgroundBytes(MinimumStateFileSize));
    RecordingFields fields;
    fillTypicalFields(fields);
    fields.checked = {Fill::Items, Fill::Gems};
    FaultyFiles files;
    files.oneByteAtATime = true;

    QVERIFY(SaveStateFile(path, fields, files).ok());
    QVERIFY(SaveStateFile(reference, fields).ok());
    QCOMPARE(readFile(path), readFile(reference));
    QCOMPARE(files.calls["write"], 19 + 26 + 3);
}

// Another program shortens the file while the load reads it: the load says so and stops, no
// field changed, instead of reading on for ever.
void TestFileIo::fileShortenedDuringTheLoadIsReported()
{
    const QString path = writeFile(m_dir, "shrinking.sav", backgroundBytes(LargeFileSize));
    RecordingFields fields;
    fillTypicalFields(fields);
    const auto before = fields.texts;
    FaultyFiles files;
    files.beforeRead = [&](int call) {
        if (call == 2) // the fields, after the look at the file's start
            QVERIFY(QFile::resize(path, 10120));
    };

    const StateFileResult result = [&] {
        [[maybe_unused]] const HangGuard guard;
        return LoadStateFile(path, fields, files);
    }();

    QCOMPARE(result.message(),
             QStringLiteral("Could not load \"%1\": it ended early; another program may have "
                            "shortened it. No field was changed.")
                 .arg(shownPath(path)));
    QCOMPARE(fields.texts, before);
    QVERIFY(files.calls["read"] <= 3);
}

void TestFileIo::saveStopsWhenAnotherProgramChangesTheLength_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<int>("truncatedBeforeWrite");
    QTest::addColumn<QString>("outcome");

    // Ten runs with every box clear. The writes would stretch the file back to its old length:
    // the first case is caught before the second write, the second only after the flush.
    QTest::newRow("shortened before the first write")
        << qsizetype(MinimumStateFileSize) << 1 << "The file may now be damaged.";
    QTest::newRow("shortened before the last write")
        << LargeFileSize << 10 << "The file may now be damaged.";
    // Before the check that precedes the first write (write 0): nothing has gone out yet.
    QTest::newRow("shortened before any write")
        << qsizetype(MinimumStateFileSize) << 0 << "Nothing was written.";
}

void TestFileIo::saveStopsWhenAnotherProgramChangesTheLength()
{
    QFETCH(qsizetype, size);
    QFETCH(int, truncatedBeforeWrite);
    QFETCH(QString, outcome);

    const QString path = writeFile(m_dir, "raced.sav", backgroundBytes(size));
    RecordingFields fields;
    fillTypicalFields(fields);
    FaultyFiles files;
    files.beforeWrite = [&](int call) {
        if (call == truncatedBeforeWrite)
            QVERIFY(QFile::resize(path, 5000));
    };
    // The length is looked at when the file is opened, then before each run of writes.
    files.beforeFileStatus = [&](int call) {
        if (truncatedBeforeWrite == 0 && call == 2)
            QVERIFY(QFile::resize(path, 5000));
    };

    const StateFileResult result = SaveStateFile(path, fields, files);

    QVERIFY(!result.ok());
    QVERIFY2(result.message().startsWith(
                 QStringLiteral("Could not save to \"%1\": another program changed its length "
                                "while it was being saved (from %2 bytes to ")
                     .arg(shownPath(path))
                     .arg(size)),
             qPrintable(result.message()));
    QVERIFY2(result.message().endsWith(outcome), qPrintable(result.message()));
    QCOMPARE(files.calls["write"], truncatedBeforeWrite);
    QVERIFY(readFile(path).size() < size);
    if (truncatedBeforeWrite == 0)
        QCOMPARE(readFile(path), backgroundBytes(size).left(5000));
    QCOMPARE(fields.events, BusyThenIdle);
}

QTEST_GUILESS_MAIN(TestFileIo)
#include "tst_fileio.moc"
