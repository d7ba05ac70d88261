// The save's steps before it writes: other programs kept out and waiting, a hold on the file the
// system ended, a read-only file left alone, against real files.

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

class TestSave : public QObject
{
    Q_OBJECT

private slots:
    void othersWaitForTheSave();
    void saveWhoseHoldOnTheFileEndedSaysSo_data();
    void saveWhoseHoldOnTheFileEndedSaysSo();
    void readOnlyFileIsReportedAndLeftAlone();

private:
    QTemporaryDir m_dir;
};

// From the look at the file's length, before the check read, until the file is closed, no other
// program can open the file to write it (on Linux its open waits; on Windows it fails whole), and
// the save writes once. Then it can again.
void TestSave::othersWaitForTheSave()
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

void TestSave::saveWhoseHoldOnTheFileEndedSaysSo_data()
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
void TestSave::saveWhoseHoldOnTheFileEndedSaysSo()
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

void TestSave::readOnlyFileIsReportedAndLeftAlone()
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

QTEST_GUILESS_MAIN(TestSave)
#include "tst_save.moc"
