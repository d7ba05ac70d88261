// The save's writes and what it makes sure of after them: the put-back of a failed write, the
// flush, and the read-back that notices another program at work, against real files.

#include "../support/FaultyFiles.h"
#include "../support/HeldOpen.h"
#include "../support/RecordingFields.h"
#include "Process.h"

#include <QDir>
#include <QTest>
#include <filesystem>
#include <new>
#include <optional>
#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

using namespace kestrune;
using namespace testing;

class TestSaveChecks : public QObject
{
    Q_OBJECT

private slots:
    void failedWritePutsBackWhatWentOut_data();
    void failedWritePutsBackWhatWentOut();
    void failedPutBackIsReported_data();
    void failedPutBackIsReported();
    void failedFlushIsReportedAsAFailure();
    void saveNoticesAnotherProgramAtWork_data();
    void saveNoticesAnotherProgramAtWork();
    void readBackSaysWhatItFound_data();
    void readBackSaysWhatItFound();

private:
    QTemporaryDir m_dir;
};

void TestSaveChecks::failedWritePutsBackWhatWentOut_data()
{
    QTest::addColumn<bool>("othersOpen");
    QTest::addColumn<bool>("oneByteAtATime");
    QTest::addColumn<int>("failingWrite");

    // Alone in the file, the save writes once, from its first changed byte to its last.
    QTest::newRow("alone, the one write fails") << false << false << 1;
    QTest::newRow("alone, in the middle of the write") << false << true << 5;
    // Beside another program it writes its runs. With All Swords the first run is items 1-9,
    // 10033-10041; one byte a call, the fifth call fails in its middle, and the fifteenth in the
    // middle of the name, the last run.
    QTest::newRow("beside another program, at the start of a run") << true << false << 4;
    QTest::newRow("beside another program, in the middle of the first run") << true << true << 5;
    QTest::newRow("beside another program, in the middle of the last run") << true << true << 15;
}

void TestSaveChecks::failedWritePutsBackWhatWentOut()
{
    QFETCH(bool, othersOpen);
    QFETCH(bool, oneByteAtATime);
    QFETCH(int, failingWrite);

    const QByteArray before = backgroundBytes(LargeFileSize);
    const QString path = writeFile(m_dir, "full-disk.sav", before);
    RecordingFields fields;
    fillTypicalFields(fields);
    fields.checked = {Fill::Swords};
    FaultyFiles files;
    files.oneByteAtATime = oneByteAtATime;
    files.failingWrite = failingWrite;
    std::optional<HeldOpen> held;
    if (othersOpen)
        held.emplace(path);

    const StateFileResult result = SaveStateFile(path, fields, files);

    QCOMPARE(result.message(),
             QStringLiteral("Could not save to \"%1\": no space left on device. "
                            "The file was left as it was. Try to save again in a moment.")
                 .arg(shownPath(path)));
    QCOMPARE(readFile(path), before);
    QCOMPARE(fields.events, BusyThenIdle);
}

void TestSaveChecks::failedPutBackIsReported_data()
{
    QTest::addColumn<bool>("failLaterWrites");
    QTest::addColumn<int>("failingFlush");

    QTest::newRow("a write of the put-back fails") << true << 0;
    QTest::newRow("the flush after the put-back fails") << false << 1;
}

void TestSaveChecks::failedPutBackIsReported()
{
    QFETCH(bool, failLaterWrites);
    QFETCH(int, failingFlush);

    const QString path = writeFile(m_dir, "worn-disk.sav", backgroundBytes(MinimumStateFileSize));
    RecordingFields fields;
    fillTypicalFields(fields);
    FaultyFiles files;
    files.oneByteAtATime = true; // three bytes go out before the fourth write fails
    files.failingWrite = 4;
    files.failLaterWrites = failLaterWrites;
    files.failingFlush = failingFlush;

    const StateFileResult result = SaveStateFile(path, fields, files);

    QCOMPARE(result.message(),
             QStringLiteral("Could not save to \"%1\": no space left on device. "
                            "The file may be partly changed. Open the file again to see what it "
                            "holds now, and make your edits again.")
                 .arg(shownPath(path)));
    QCOMPARE(fields.events, BusyThenIdle);
}

void TestSaveChecks::failedFlushIsReportedAsAFailure()
{
    const QString path = writeFile(m_dir, "no-flush.sav", backgroundBytes(MinimumStateFileSize));
    RecordingFields fields;
    fillTypicalFields(fields);
    FaultyFiles files;
    files.failingFlush = 1;

    const StateFileResult result = SaveStateFile(path, fields, files);

    QVERIFY(!result.ok());
    QCOMPARE(
        result.message(),
        QStringLiteral("Could not save to \"%1\": what was written could not be put on the disk "
                       "(input/output error). The file may be partly changed. Open the file again "
                       "to see what it holds now, and make your edits again.")
            .arg(shownPath(path)));
    QCOMPARE(fields.events, BusyThenIdle);
}

void TestSaveChecks::saveNoticesAnotherProgramAtWork_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("beforeWrite"); // the write (1-based) it happens before
    QTest::addColumn<QString>("reason");  // how the message starts, after the path
    QTest::addColumn<QString>("outcome");

    const QString mix = QStringLiteral(
        "It may now hold a mix of both. Open the file again, check the values, and save again.");
    const QString changed = QStringLiteral("another program changed the file while it was being "
                                           "saved (");
    const QString elsewhere =
        QStringLiteral("The changes went into the file that was opened, which is no longer at this "
                       "path. Open the file again, from where it is now.");
    // Emptied just before the last run (the name), which then stretches it back to its old
    // length: the length is as it was, but the rest of the file is zeros.
    QTest::newRow("emptied, then stretched back") << "empty" << 10 << changed << mix;
    // Emptied and stretched back to its length before the first write, where every byte the
    // read-back compares was zero already (unused inventory slots): only the file's start, lost
    // with the rest, shows it.
    QTest::newRow("emptied and stretched back over a zeroed span")
        << "empty and stretch" << 1 << changed << mix;
    // The same where the file starts with a fixed magic that the other program writes again:
    // only the bytes of the start after the magic show it.
    QTest::newRow("emptied and stretched back, its magic written again")
        << "empty, stretch, magic" << 1 << changed << mix;
    // Rewritten whole, at the same length, between two runs: its bytes and ours mixed.
    QTest::newRow("rewritten between two writes") << "rewrite" << 5 << changed << mix;
    QTest::newRow("another file renamed over it")
        << "replace" << 5
        << "another program put another file in its place while it was being saved" << elsewhere;
    QTest::newRow("deleted") << "delete" << 5
                             << "another program moved or deleted the file while it was being "
                                "saved"
                             << elsewhere;
}

// Whatever another program does to the file during the save, the save never reports success
// unless the file at the path holds what the save wrote.
void TestSaveChecks::saveNoticesAnotherProgramAtWork()
{
    QFETCH(QString, change);
    QFETCH(int, beforeWrite);
    QFETCH(QString, reason);
    QFETCH(QString, outcome);
#ifdef Q_OS_WIN
    if (change == "delete")
        QSKIP("Wine keeps a deleted file at its path while it is open, and says nothing of the "
              "deletion to the program that has it open");
#endif

    QTemporaryDir dir;
    QByteArray before = backgroundBytes(MinimumStateFileSize);
    if (change == "empty and stretch" || change == "empty, stretch, magic")
        before.replace(10033, MinimumStateFileSize - 10033,
                       QByteArray(MinimumStateFileSize - 10033, 0));
    const QByteArray magic = "KSTR";
    if (change == "empty, stretch, magic")
        before.replace(0, magic.size(), magic);
    const QString path = writeFile(dir, "raced.sav", before);
    const QString other = writeFile(dir, "other.sav", stateBytes(MinimumStateFileSize, {}));
    RecordingFields fields;
    fillTypicalFields(fields);
    FaultyFiles files;
    const HeldOpen held(path);
    QVERIFY(held.isOpen());
    bool replaced = true;
    files.beforeWrite = [&](int call) {
        if (call != beforeWrite)
            return;
        if (change == "empty") {
            QVERIFY(QFile::resize(path, 0));
        } else if (change == "empty and stretch" || change == "empty, stretch, magic") {
            QVERIFY(QFile::resize(path, 0));
            QVERIFY(QFile::resize(path, MinimumStateFileSize));
            if (change == "empty, stretch, magic") {
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadWrite));
                QCOMPARE(file.write(magic), magic.size());
            }
        } else if (change == "rewrite") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite)); // in place, the same file
            QCOMPARE(file.write(stateBytes(MinimumStateFileSize, {{10139, 5}})),
                     qint64(MinimumStateFileSize));
        } else if (change == "replace") {
            std::error_code error; // Windows may not let a file be renamed over an open one
            std::filesystem::rename(std::filesystem::path(other.toStdWString()),
                                    std::filesystem::path(path.toStdWString()), error);
            replaced = !error;
        } else {
            QVERIFY(QFile::remove(path));
        }
    };

    const StateFileResult result = SaveStateFile(path, fields, files);

    if (!replaced)
        QSKIP("this system lets no file be renamed over one that is open");
    QVERIFY(!result.ok());
    const QString start =
        QStringLiteral("Could not save to \"%1\": %2").arg(shownPath(path), reason);
    QVERIFY2(result.message().startsWith(start) && result.message().endsWith(outcome),
             qPrintable(result.message()));
    if (change == "replace")
        QCOMPARE(readFile(path), stateBytes(MinimumStateFileSize, {}));
}

void TestSaveChecks::readBackSaysWhatItFound_data()
{
    QTest::addColumn<int>("read");   // the save's read (1-based) it happens before
    QTest::addColumn<int>("offset"); // -1: that read fails; else the byte another program
                                     // changes just before it
    QTest::addColumn<QString>("reason");

    // The save reads the file's start at the open, then what it will overwrite, then, after
    // writing, what it wrote, then the start again.
    QTest::newRow("the read-back fails")
        << 3 << -1 << "what was written could not be read back (input/output error)";
    QTest::newRow("the start cannot be read again")
        << 4 << -1 << "its start could not be read back (input/output error)";
    // A byte between two runs the save wrote, and one in the last run: each named by its
    // offset in the file.
    QTest::newRow("a byte between two runs changed")
        << 3 << 10100
        << "another program changed the file while it was being saved (1 of the 118 bytes read "
           "back differ from what was written, the first at offset 10100)";
    QTest::newRow("a byte of the last run changed")
        << 3 << 10150
        << "another program changed the file while it was being saved (1 of the 118 bytes read "
           "back differ from what was written, the first at offset 10150)";
}

// What the save reads back after writing is what it reports on: a read that fails is a failure,
// and a byte another program changed meanwhile is named where it is in the file.
void TestSaveChecks::readBackSaysWhatItFound()
{
    QFETCH(int, read);
    QFETCH(int, offset);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    const QString path = writeFile(dir, "read-back.sav", backgroundBytes(MinimumStateFileSize));
    RecordingFields fields;
    fillTypicalFields(fields);
    FaultyFiles files;
    const HeldOpen held(path);
    QVERIFY(held.isOpen());
    if (offset < 0) {
        files.failingRead = read;
    } else {
        files.beforeRead = [&](int call) {
            if (call != read)
                return;
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite)); // in place, as another program would
            QVERIFY(file.seek(offset) && file.write("\x01", 1) == 1);
        };
    }

    const StateFileResult result = SaveStateFile(path, fields, files);

    const QString outcome =
        offset < 0 ? QStringLiteral(
                         "The file may now be damaged. Open the file again to see what it holds "
                         "now; if the emulator no longer loads it, put back the copy you kept.")
                   : QStringLiteral("It may now hold a mix of both. Open the file again, check the "
                                    "values, and save again.");
    QCOMPARE(
        result.message(),
        QStringLiteral("Could not save to \"%1\": %2. %3").arg(shownPath(path), reason, outcome));
}

QTEST_GUILESS_MAIN(TestSaveChecks)
#include "tst_savechecks.moc"
