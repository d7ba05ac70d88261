// Whole reads and writes: short writes carried on, and a file another program shortens under a load
// or a save.

#include "../support/FaultyFiles.h"
#include "../support/HeldOpen.h"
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
    void shortWritesStillWriteEverything_data();
    void shortWritesStillWriteEverything();
    void fileShortenedDuringTheLoadIsReported();
    void saveStopsWhenAnotherProgramChangesTheLength_data();
    void saveStopsWhenAnotherProgramChangesTheLength();

private:
    QTemporaryDir m_dir;
};

void TestFileIo::shortWritesStillWriteEverything_data()
{
    QTest::addColumn<bool>("othersOpen");
    QTest::addColumn<int>("writes");

    // Alone in the file, the save writes from the first byte it changes to the last in one, 118
    // bytes here; beside another program, only its own runs: the name's 19 bytes, the
    // inventory's 26, the counters' 3.
    QTest::newRow("alone in the file") << false << 118;
    QTest::newRow("another program has it open") << true << 19 + 26 + 3;
}

void TestFileIo::shortWritesStillWriteEverything()
{
    QFETCH(bool, othersOpen);
    QFETCH(int, writes);

    const QString path = writeFile(m_dir, "slow-disk.sav", backgroundBytes(MinimumStateFileSize));
    const QString reference =
        writeFile(m_dir, "reference.sav", backgroundBytes(MinimumStateFileSize));
    RecordingFields fields;
    fillTypicalFields(fields);
    fields.checked = {Fill::Items, Fill::Gems};
    FaultyFiles files;
    files.oneByteAtATime = true;
    std::optional<HeldOpen> held;
    if (othersOpen)
        held.emplace(path);

    QVERIFY(SaveStateFile(path, fields, files).ok());
    if (!othersOpen && !othersCanBeKeptOut(m_dir.path(), files.othersKeptOut > 0))
        QSKIP("the file system of the temporary folder keeps no one out of a file");
    QCOMPARE(files.othersKeptOut, othersOpen ? 0 : 1);
    QVERIFY(SaveStateFile(reference, fields).ok());
    QCOMPARE(readFile(path), readFile(reference));
    QCOMPARE(files.calls["write"], writes);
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
                            "shortened it. No field was changed. Wait until the emulator has "
                            "finished saving, and try again.")
                 .arg(shownPath(path)));
    QCOMPARE(fields.texts, before);
    QVERIFY(files.calls["read"] <= 3);
}

void TestFileIo::saveStopsWhenAnotherProgramChangesTheLength_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<int>("truncatedBeforeWrite");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("outcome");

    const QString length = QStringLiteral("another program changed its length while it was being "
                                          "saved (from %1 bytes to ");
    // Ten runs with every box clear, written beside the program that has the file open. The
    // writes stretch the file back: to another length, caught after the flush; to its own,
    // where the bytes between the runs, read back as zeros, show it.
    QTest::newRow("shortened before the last write")
        << LargeFileSize << 10 << length.arg(LargeFileSize)
        << "The file may now be damaged. Open the file again to see what it holds now; if the "
           "emulator no longer loads it, put back the copy you kept.";
    QTest::newRow("shortened before the first write, stretched back to its length")
        << qsizetype(MinimumStateFileSize) << 1
        << QStringLiteral("another program changed the file while it was being saved (")
        << "It may now hold a mix of both. Open the file again, check the values, and save again.";
    // Before the look at its length that precedes the check read (write 0): nothing has gone
    // out yet.
    QTest::newRow("shortened before any write")
        << qsizetype(MinimumStateFileSize) << 0 << length.arg(MinimumStateFileSize)
        << "Nothing was written. Try to save again in a moment.";
}

void TestFileIo::saveStopsWhenAnotherProgramChangesTheLength()
{
    QFETCH(qsizetype, size);
    QFETCH(int, truncatedBeforeWrite);
    QFETCH(QString, reason);
    QFETCH(QString, outcome);

    const QString path = writeFile(m_dir, "raced.sav", backgroundBytes(size));
    RecordingFields fields;
    fillTypicalFields(fields);
    FaultyFiles files;
    const HeldOpen held(path);
    QVERIFY(held.isOpen());
    files.beforeWrite = [&](int call) {
        if (call == truncatedBeforeWrite)
            QVERIFY(QFile::resize(path, 5000));
    };
    // The length is looked at when the file is opened, then before the check read.
    files.beforeFileStatus = [&](int call) {
        if (truncatedBeforeWrite == 0 && call == 2)
            QVERIFY(QFile::resize(path, 5000));
    };

    const StateFileResult result = SaveStateFile(path, fields, files);

    QVERIFY(!result.ok());
    QVERIFY2(result.message().startsWith(
                 QStringLiteral("Could not save to \"%1\": %2").arg(shownPath(path), reason)),
             qPrintable(result.message()));
    QVERIFY2(result.message().endsWith(outcome), qPrintable(result.message()));
    QCOMPARE(files.calls["write"], truncatedBeforeWrite == 0 ? 0 : 10);
    if (truncatedBeforeWrite != 1)
        QVERIFY(readFile(path).size() < size);
    if (truncatedBeforeWrite == 0)
        QCOMPARE(readFile(path), backgroundBytes(size).left(5000));
    QCOMPARE(fields.events, BusyThenIdle);
}

QTEST_GUILESS_MAIN(TestFileIo)
#include "tst_fileio.moc"
