// Loading a save state into the fields and saving them back, step by step: the busy pointer, the
// put-back of a failed write, the flush and the read-back, against real files.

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

class TestProcess : public QObject
{
    Q_OBJECT

private slots:
    void emptyPathDoesNothing();
    void loadsNameAndValuesInOrder();
    void everyByteLoadsAsItsDecimal();
    void loadKeepsTheNameAsStored();
    void loadReadsBackWhatTheSaveWrote();
    void loadReadFailingAtAnyPointChangesNoField_data();
    void loadReadFailingAtAnyPointChangesNoField();
    void othersWaitForTheSave();
    void saveWhoseHoldOnTheFileEndedSaysSo_data();
    void saveWhoseHoldOnTheFileEndedSaysSo();
    void failedWritePutsBackWhatWentOut_data();
    void failedWritePutsBackWhatWentOut();
    void failedPutBackIsReported_data();
    void failedPutBackIsReported();
    void readOnlyFileIsReportedAndLeftAlone();
    void failedFlushIsReportedAsAFailure();
    void saveNoticesAnotherProgramAtWork_data();
    void saveNoticesAnotherProgramAtWork();
    void readBackSaysWhatItFound_data();
    void readBackSaysWhatItFound();
    void loadRunningOutOfMemorySaysWhatBecameOfTheFile();

private:
    QTemporaryDir m_dir;
};

void TestProcess::emptyPathDoesNothing()
{
    RecordingFields fields;
    fillTypicalFields(fields);
    QVERIFY(LoadStateFile(QString(), fields).ok());
    QVERIFY(SaveStateFile(QString(), fields).ok());
    QVERIFY(fields.events.isEmpty());
}

void TestProcess::loadsNameAndValuesInOrder()
{
    QByteArray bytes = stateBytes(MinimumStateFileSize, {{10139, 0x05},
                                                         {10141, 0x32},
                                                         {10115, 0x07},
                                                         {10117, 0x07},
                                                         {10119, 0x03},
                                                         {10121, 0x03},
                                                         {10109, 0x0A}});
    setName(bytes, "Hero      ");
    const QString path = writeFile(m_dir, "example.sav", bytes);

    RecordingFields fields;
    fields.checked = {Fill::Gems};
    const StateFileResult result = LoadStateFile(path, fields);

    QVERIFY2(result.ok(), qPrintable(result.message()));
    const QStringList expected{
        "busy",      "txtName=Hero      ", "txtHPL=5",  "txtHPR=50",   "txtStr1=7",
        "txtStr2=7", "txtDef1=3",          "txtDef2=3", "txtLevel=10", "idle"};
    QCOMPARE(fields.events, expected);
    QCOMPARE(readFile(path), bytes);
}

void TestProcess::everyByteLoadsAsItsDecimal()
{
    for (int value = 0; value < 256; ++value) {
        QByteArray bytes = backgroundBytes(MinimumStateFileSize);
        for (int offset : {10139, 10141, 10115, 10117, 10119, 10121, 10109})
            bytes[offset] = static_cast<char>(value);
        const QString path = writeFile(m_dir, "every-byte.sav", bytes);

        RecordingFields fields;
        QVERIFY(LoadStateFile(path, fields).ok());
        for (FieldId id : {FieldId::HPL, FieldId::HPR, FieldId::Str1, FieldId::Str2, FieldId::Def1,
                           FieldId::Def2, FieldId::Level})
            QCOMPARE(fields.texts[id], QString::number(value));
    }
}

void TestProcess::loadKeepsTheNameAsStored()
{
    QByteArray bytes = backgroundBytes(MinimumStateFileSize);
    setName(bytes, QByteArray("A b\xe9\xff\x00!   ", 10));
    const QString path = writeFile(m_dir, "name.sav", bytes);

    RecordingFields fields;
    QVERIFY(LoadStateFile(path, fields).ok());
    const QString expected = QStringLiteral(u"A b\u00e9\u00ff") + QChar(0) + "!   ";
    QCOMPARE(fields.texts[FieldId::Name], expected);
}

void TestProcess::loadReadsBackWhatTheSaveWrote()
{
    const QString path = writeFile(m_dir, "round-trip.sav", backgroundBytes(MinimumStateFileSize));
    RecordingFields saved;
    fillTypicalFields(saved);
    QVERIFY(SaveStateFile(path, saved).ok());

    RecordingFields loaded;
    QVERIFY(LoadStateFile(path, loaded).ok());
    const std::map<FieldId, QString> expected{
        {FieldId::Name, "ABC       "}, {FieldId::HPL, "100"},  {FieldId::HPR, "7"},
        {FieldId::Str1, "12"},         {FieldId::Str2, "10"},  {FieldId::Def1, "10"},
        {FieldId::Def2, "3"},          {FieldId::Level, "153"}};
    QCOMPARE(loaded.texts, expected);
}

void TestProcess::loadReadFailingAtAnyPointChangesNoField_data()
{
    QTest::addColumn<int>("failingRead");

    QTest::newRow("first read") << 1;
    QTest::newRow("second read") << 2;
    QTest::newRow("eighth read") << 8;
}

// Whichever read fails, the fields are either all set from the file or all left alone.
void TestProcess::loadReadFailingAtAnyPointChangesNoField()
{
    QFETCH(int, failingRead);

    const QString path = writeFile(m_dir, "unreliable.sav", backgroundBytes(MinimumStateFileSize));
    FaultyFiles files;
    files.failingRead = failingRead;
    RecordingFields fields;

    const StateFileResult result = LoadStateFile(path, fields, files);

    if (result.ok()) {
        QCOMPARE(fields.texts.size(), EditableFields.size());
        QVERIFY(files.calls["read"] < failingRead);
    } else {
        QVERIFY2(result.message().endsWith("input/output error. No field was changed. Check that "
                                           "it is the save state you meant, and open it again."),
                 qPrintable(result.message()));
        QCOMPARE(fields.events, BusyThenIdle);
    }
}

// From the look at the file's length, before the check read, until the file is closed, no other
// program can open the file to write it (on Linux its open waits; on Windows it fails whole), and
// the save writes once. Then it can again.
void TestProcess::othersWaitForTheSave()
{
    const QByteArray before = backgroundBytes(MinimumStateFileSize);
    const QString path = writeFile(m_dir, "leased.sav", before);
    RecordingFields fields;
    const StateFileResult loaded = LoadStateFile(path, fields);
    QVERIFY(loaded.ok());
    fillTypicalFields(fields);
    FaultyFiles files;
    QStringList othersCould;
    const auto probe = [&](const char *when) {
        if (othersCanOpenForWriting(path))
            othersCould << QString::fromLatin1(when);
    };
    files.beforeFileStatus = [&](int call) {
        if (call == 2)
            probe("before the look at the length");
    };
    files.beforeRead = [&](int call) {
        if (call >= 2)
            probe(call == 2 ? "before the check read" : "before a read-back");
    };
    files.beforeWrite = [&](int) { probe("before the write"); };

    const StateFileResult saved = SaveStateFile(path, fields, files, loaded.file());

    QVERIFY2(saved.ok(), qPrintable(saved.message()));
    if (!othersCanBeKeptOut(m_dir.path(), files.othersKeptOut > 0))
        QSKIP("the file system of the temporary folder keeps no one out of a file");
    QCOMPARE(files.othersKeptOut, 1);
    QCOMPARE(othersCould, QStringList());
    QCOMPARE(files.calls["write"], 1);
    QVERIFY(othersCanOpenForWriting(path));
    QByteArray expected = before;
    applyTypicalFields(expected);
    QCOMPARE(readFile(path), expected);
}

void TestProcess::saveWhoseHoldOnTheFileEndedSaysSo_data()
{
    QTest::addColumn<int>("endedBeforeLook"); // the look whether others are still kept out
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("writes");

    QTest::newRow("ended before the save writes")
        << 1
        << "the system stopped keeping other programs out of the file before the save wrote to "
           "it, as it does when the editor is held up for too long, so another program may have "
           "changed the file meanwhile"
        << "Nothing was written. Open the file again to see what it holds now (the window then "
           "shows it in place of your edits), make your edits again and save."
        << 0;
    // Ended just before the write: the emulator's save lands first, and the save's write over it
    // reads back as written.
    QTest::newRow("ended as the save writes")
        << 2
        << "the system stopped keeping other programs out of the file during the save, as it "
           "does when the editor is held up for too long, so another program may have written to "
           "it just before the save did"
        << "It may now hold a mix of both. Open the file again, check the values, and save "
           "again."
        << 1;
}

// The system ends the editor's hold on the file (a Linux lease) when the editor has not let go
// within the lease-break time after another program asked: an editor stopped by a debugger or
// in a frozen session for 45 s between its check and its write. The emulator waiting for it
// then saves the slot (HP 60). The save does not report success: ended before the writes, it
// writes nothing and leaves the emulator's HP; ended as it writes, it says the file may hold a
// mix. Either way the next save is refused until the file is opened again.
void TestProcess::saveWhoseHoldOnTheFileEndedSaysSo()
{
#ifndef Q_OS_LINUX
    QSKIP("only Linux keeps other programs out with a hold the system can end (a lease)");
#else
    QFETCH(int, endedBeforeLook);
    QFETCH(QString, reason);
    QFETCH(QString, outcome);
    QFETCH(int, writes);

    const QByteArray before = stateBytes(MinimumStateFileSize, {{10139, 40}});
    const QString path = writeFile(m_dir, "held.sav", before);
    RecordingFields fields;
    const StateFileResult loaded = LoadStateFile(path, fields);
    QVERIFY(loaded.ok());
    fillTypicalFields(fields);
    FaultyFiles files;
    QByteArray emulators = before;
    emulators[10139] = 60;
    std::optional<QByteArray> emulatorWrote;
    files.beforeKeptOutCheck = [&](int call, FileLayer::Handle file) {
        if (call != endedBeforeLook)
            return;
        ::fcntl(static_cast<int>(file), F_SETLEASE, F_UNLCK); // as at the end of the break time
        QFile emulator(path);
        QVERIFY(emulator.open(QIODevice::ReadWrite));
        QVERIFY(emulator.seek(10139));
        QCOMPARE(emulator.write(emulators.mid(10139, 1)), qint64(1));
        emulator.close();
        emulatorWrote = readFile(path);
    };

    const StateFileResult saved = SaveStateFile(path, fields, files, loaded.file());
    if (!othersCanBeKeptOut(m_dir.path(), files.othersKeptOut > 0))
        QSKIP("the file system of the temporary folder keeps no one out of a file");
    QCOMPARE(files.othersKeptOut, 1);

    QCOMPARE(
        saved.message(),
        QStringLiteral("Could not save to \"%1\": %2. %3").arg(shownPath(path), reason, outcome));
    QCOMPARE(files.calls["write"], writes);
    if (writes == 0)
        QCOMPARE(readFile(path), emulators);
    QVERIFY(emulatorWrote.has_value());

    // Until the file is opened again, a save writes nothing.
    const QByteArray now = readFile(path);
    FaultyFiles again;
    const StateFileResult next = SaveStateFile(path, fields, again, saved.file());
    QVERIFY2(!next.ok(), qPrintable(next.message()));
    QCOMPARE(again.calls["write"], 0);
    QCOMPARE(readFile(path), now);
#endif
}

void TestProcess::failedWritePutsBackWhatWentOut_data()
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

void TestProcess::failedWritePutsBackWhatWentOut()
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

void TestProcess::failedPutBackIsReported_data()
{
    QTest::addColumn<bool>("failLaterWrites");
    QTest::addColumn<int>("failingFlush");

    QTest::newRow("a write of the put-back fails") << true << 0;
    QTest::newRow("the flush after the put-back fails") << false << 1;
}

void TestProcess::failedPutBackIsReported()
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

void TestProcess::readOnlyFileIsReportedAndLeftAlone()
{
    const QByteArray before = backgroundBytes(MinimumStateFileSize);
    const QString path = writeFile(m_dir, "read-only.sav", before);
    RecordingFields fields;
    fillTypicalFields(fields);
    FaultyFiles files;
    files.failOpenForWriting = true;

    QVERIFY(LoadStateFile(path, fields, files).ok()); // reading it is fine
    const StateFileResult result = SaveStateFile(path, fields, files);

    QCOMPARE(result.message(),
             QStringLiteral("Could not save to \"%1\": read-only file system. Nothing was written. "
                            "Try to save again in a moment.")
                 .arg(shownPath(path)));
    QCOMPARE(readFile(path), before);
    QCOMPARE(files.calls["write"], 0);
}

void TestProcess::failedFlushIsReportedAsAFailure()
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

void TestProcess::saveNoticesAnotherProgramAtWork_data()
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
void TestProcess::saveNoticesAnotherProgramAtWork()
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

void TestProcess::readBackSaysWhatItFound_data()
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
void TestProcess::readBackSaysWhatItFound()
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

// Memory runs out in the middle of a load: the editor stays open, the pointer comes back, and the
// message says what failed and that the file was not changed. (The save's rows, with what
// became of the file there, are with the check of what the window was given.)
void TestProcess::loadRunningOutOfMemorySaysWhatBecameOfTheFile()
{
    const QByteArray before = backgroundBytes(MinimumStateFileSize);
    const QString path = writeFile(m_dir, "memory.sav", before);
    FaultyFiles files;
    files.beforeRead = [](int call) {
        if (call == 2) // the read of the fields
            throw std::bad_alloc();
    };
    RecordingFields fields;

    const StateFileResult result = LoadStateFile(path, fields, files);

    QCOMPARE(result.message(), QStringLiteral("Could not load \"%1\": there was not enough "
                                              "memory. The file was not changed. Close other "
                                              "programs and try again.")
                                   .arg(shownPath(path)));
    QCOMPARE(fields.events, BusyThenIdle);
    QCOMPARE(files.calls["close"], 1);
    QCOMPARE(readFile(path), before);
}

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
