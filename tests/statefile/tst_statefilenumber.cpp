// The opening guard: what is no save state is refused before it is opened, and only the file that
// was looked at (and loaded) is ever written.

#include "../support/FaultyFiles.h"
#include "../support/RecordingFields.h"
#include "Process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <filesystem>
#include <functional>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif
#ifdef __linux__
#include <fcntl.h>
#endif

using namespace kestrune;
using namespace testing;

namespace {

enum class BadTarget
{
    Missing,
    Folder,
    OneByte,
    Tiny,
    OneByteShort,
    DevNull,
    DevZero,
    Fifo,
    InUse,
    NameWithNul
};

// What a test holds open on a bad target (a pipe's server end, a file opened without sharing),
// let go with releaseHeldFiles().
QList<std::function<void()>> heldFiles;

void releaseHeldFiles()
{
    for (const auto &release : std::as_const(heldFiles))
        release();
    heldFiles.clear();
}

// A path that is no usable save state; `original` is what it holds, if it is a file.
QString makeBadTarget(const QTemporaryDir &dir, BadTarget target, QByteArray *original)
{
    switch (target) {
    case BadTarget::Missing:
        return dir.filePath("missing.sav");
    case BadTarget::Folder:
        QDir(dir.path()).mkdir("folder.sav");
        return dir.filePath("folder.sav");
    case BadTarget::OneByte:
        *original = backgroundBytes(1);
        return writeFile(dir, "one.sav", *original);
    case BadTarget::Tiny:
        *original = backgroundBytes(100);
        return writeFile(dir, "tiny.sav", *original);
    case BadTarget::OneByteShort:
        *original = backgroundBytes(MinimumStateFileSize - 1);
        return writeFile(dir, "short.sav", *original);
#ifdef Q_OS_WIN
    case BadTarget::DevNull:
        return "NUL";
    case BadTarget::DevZero:
        return QString(); // Windows has no such device
    case BadTarget::Fifo: {
        // A named pipe whose server waits for a client, as an emulator's might.
        const QString path =
            QStringLiteral("\\\\.\\pipe\\kestrune-test-%1").arg(QCoreApplication::applicationPid());
        const HANDLE pipe =
            CreateNamedPipeW(reinterpret_cast<const wchar_t *>(path.utf16()), PIPE_ACCESS_DUPLEX,
                             PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 4096, 4096, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE)
            qFatal("CreateNamedPipeW failed");
        heldFiles << [pipe] { CloseHandle(pipe); };
        return path;
    }
    case BadTarget::InUse: {
        // Another program (an emulator) has the file open and shares it with nobody.
        *original = backgroundBytes(MinimumStateFileSize);
        const QString path = writeFile(dir, "in-use.sav", *original);
        const HANDLE file =
            CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                        GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            qFatal("CreateFileW failed");
        heldFiles << [file] { CloseHandle(file); };
        return path;
    }
#else
    case BadTarget::DevNull:
        return "/dev/null";
    case BadTarget::DevZero:
        return "/dev/zero";
    case BadTarget::Fifo: {
        const QString path = dir.filePath("pipe.sav");
        if (mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
            qFatal("mkfifo failed");
        return path;
    }
    case BadTarget::InUse:
        return QString(); // POSIX systems let any program open a file another has open
#endif
    case BadTarget::NameWithNul:
        // Cut at the NUL, the name would open a save state that does exist.
        writeFile(dir, "gui.sav", backgroundBytes(MinimumStateFileSize));
        return dir.filePath("gui.sav") + QChar(0) + "/../../etc/passwd";
    }
    return QString();
}

void addBadTargetRows()
{
    QTest::addColumn<BadTarget>("target");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("nextStep"); // what the message ends with: what to do

    const QString chooseAgain = QStringLiteral("Choose the save state again with File > Open.");
    const QString chooseTheFile =
        QStringLiteral("Choose the save state file itself with File > Open.");
    const QString checkTheFile = QStringLiteral("Check that you chose the right file, or save the "
                                                "state again in the emulator, and open it again.");
    const QString notAFile =
        QStringLiteral("it is a pipe, a device or the like, not a file that can hold a save state");
    QTest::newRow("missing file") << BadTarget::Missing << "there is no such file" << chooseAgain;
    QTest::newRow("folder") << BadTarget::Folder << "it is a folder, not a save state"
                            << chooseTheFile;
    QTest::newRow("1 byte") << BadTarget::OneByte
                            << "it is 1 byte long; a save state holds at least 10159 bytes"
                            << checkTheFile;
    QTest::newRow("100 bytes") << BadTarget::Tiny
                               << "it is 100 bytes long; a save state holds at least 10159 bytes"
                               << checkTheFile;
    QTest::newRow("one byte short")
        << BadTarget::OneByteShort
        << "it is 10158 bytes long; a save state holds at least 10159 bytes" << checkTheFile;
    // /dev/null or NUL, /dev/zero (POSIX only), a named pipe of either system.
    QTest::newRow("null device") << BadTarget::DevNull << notAFile << chooseTheFile;
    QTest::newRow("zero device") << BadTarget::DevZero << notAFile << chooseTheFile;
    QTest::newRow("named pipe") << BadTarget::Fifo << notAFile << chooseTheFile;
    // Windows only: the emulator holds the file open without sharing it.
    QTest::newRow("in use by another program")
        << BadTarget::InUse << "the file is in use by another program"
        << "Wait a moment, or close the game in the emulator, and try again.";
    QTest::newRow("name with a NUL")
        << BadTarget::NameWithNul << "its name cannot be represented exactly as a file name"
        << "Rename the file to a name of letters and digits, and open it again.";
}

} // namespace

class TestStateFileNumber : public QObject
{
    Q_OBJECT

private slots:
    void loadRefusesWhatIsNoSaveState_data();
    void loadRefusesWhatIsNoSaveState();
    void saveRefusesWhatIsNoSaveState_data();
    void saveRefusesWhatIsNoSaveState();
    void compressedStatesAreRefused_data();
    void compressedStatesAreRefused();
    void fileReplacedWhileOpeningIsRefused();
    void whatAnotherProgramPutsInPlaceIsNeverCreatedOrWaitedFor_data();
    void whatAnotherProgramPutsInPlaceIsNeverCreatedOrWaitedFor();
    void saveWritesOnlyIntoTheFileThatWasLoaded_data();
    void saveWritesOnlyIntoTheFileThatWasLoaded();
    void aFileMadeAnewIsNotTheFileThatWasLoaded_data();
    void aFileMadeAnewIsNotTheFileThatWasLoaded();

private:
    QTemporaryDir m_dir;
};

void TestStateFileNumber::loadRefusesWhatIsNoSaveState_data()
{
    addBadTargetRows();
}

void TestStateFileNumber::loadRefusesWhatIsNoSaveState()
{
    QFETCH(BadTarget, target);
    QFETCH(QString, reason);
    QFETCH(QString, nextStep);

    QTemporaryDir dir;
    QByteArray original;
    const QString path = makeBadTarget(dir, target, &original);
    if (path.isNull())
        QSKIP("this kind of file exists on the other system only (a file in use without sharing on "
              "Windows, /dev/zero on POSIX systems)");
    RecordingFields fields;
    fillTypicalFields(fields);
    const auto before = fields.texts;

    FaultyFiles files;
    const StateFileResult result = [&] {
        [[maybe_unused]] const HangGuard guard;
        return LoadStateFile(path, fields, files);
    }();
    releaseHeldFiles();

    QVERIFY(!result.ok());
    QCOMPARE(result.message(), QStringLiteral("Could not load \"%1\": %2. No field was changed. %3")
                                   .arg(shownPath(path), reason, nextStep));
    // The path as the user's system writes it: with backslashes only, on Windows.
    if (QDir::separator() == u'\\')
        QVERIFY2(!result.message().contains(u'/'), qPrintable(result.message()));
    QCOMPARE(fields.events, BusyThenIdle);
    QCOMPARE(fields.texts, before);
    // Only a regular file is ever opened: opening a pipe would release a program blocked
    // writing into it, and opening a device can have effects of its own.
    QCOMPARE(files.calls["open"], original.isEmpty() ? 0 : 1);
}

void TestStateFileNumber::saveRefusesWhatIsNoSaveState_data()
{
    addBadTargetRows();
}

void TestStateFileNumber::saveRefusesWhatIsNoSaveState()
{
    QFETCH(BadTarget, target);
    QFETCH(QString, reason);
    QFETCH(QString, nextStep);

    QTemporaryDir dir;
    QByteArray original;
    const QString path = makeBadTarget(dir, target, &original);
    if (path.isNull())
        QSKIP("this kind of file exists on the other system only (a file in use without sharing on "
              "Windows, /dev/zero on POSIX systems)");
    RecordingFields fields;
    fillTypicalFields(fields);
    fields.checked = {Fill::Items};

    FaultyFiles files;
    const StateFileResult result = [&] {
        [[maybe_unused]] const HangGuard guard;
        return SaveStateFile(path, fields, files);
    }();
    releaseHeldFiles();

    QCOMPARE(result.message(),
             QStringLiteral("Could not save to \"%1\": %2. Nothing was written. %3")
                 .arg(shownPath(path), reason, nextStep));
    QCOMPARE(fields.events, BusyThenIdle);
    if (target == BadTarget::Missing)
        QVERIFY(!QFile::exists(path));
    if (!original.isEmpty())
        QCOMPARE(readFile(path), original);
    QCOMPARE(files.calls["open"], original.isEmpty() ? 0 : 1);
    QCOMPARE(files.calls["write"], 0);
}

void TestStateFileNumber::compressedStatesAreRefused_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QString>("format"); // empty: no compressed container, the file is used

    QTest::newRow("gzip") << QByteArray("\x1f\x8b\x08\x00", 4) << "gzip";
    QTest::newRow("lz4 frame") << QByteArray("\x04\x22\x4d\x18\x64\x40", 6) << "lz4";
    QTest::newRow("lz4, legacy format") << QByteArray("\x02\x21\x4c\x18", 4) << "lz4";
    QTest::newRow("zip") << QByteArray("PK\x03\x04\x14\x00", 6) << "zip";
    QTest::newRow("zstd") << QByteArray("\x28\xb5\x2f\xfd\x00", 5) << "zstd";
    QTest::newRow("xz") << QByteArray("\xfd"
                                      "7zXZ\x00\x00",
                                      7)
                        << "xz";
    QTest::newRow("bzip2") << QByteArray("BZh9") << "bzip2";
    QTest::newRow("bzip2, block size 1") << QByteArray("BZh1") << "bzip2";
    QTest::newRow("7-Zip") << QByteArray("7z\xbc\xaf\x27\x1c\x00", 7) << "7-Zip";
    // zstd and lz4 share a skippable frame, from 50 2A 4D 18 to 5F 2A 4D 18.
    const QString skippable = QStringLiteral("zstd or lz4, starting with a skippable frame");
    QTest::newRow("skippable frame, pzstd's")
        << QByteArray("\x50\x2a\x4d\x18\x04\x00", 6) << skippable;
    QTest::newRow("skippable frame, last") << QByteArray("\x5f\x2a\x4d\x18", 4) << skippable;
    // Near misses start like a container but are none: the file is a save state like any other.
    QTest::newRow("BZh without a block size") << QByteArray("BZh0") << "";
    QTest::newRow("gzip's first byte only") << QByteArray("\x1f\x00", 2) << "";
    // gzip's two magic bytes with a method that is not deflate: an emulator header that happens
    // to start with them.
    QTest::newRow("gzip's magic, method 0") << QByteArray("\x1f\x8b\x00", 3) << "";
    QTest::newRow("lz4's magic but its last byte") << QByteArray("\x04\x22\x4d\x00", 4) << "";
    QTest::newRow("zip's end record, not a local file") << QByteArray("PK\x05\x06") << "";
    QTest::newRow("below the skippable frames") << QByteArray("\x4f\x2a\x4d\x18", 4) << "";
    QTest::newRow("above the skippable frames") << QByteArray("\x60\x2a\x4d\x18", 4) << "";
    QTest::newRow("a skippable frame's start, another end")
        << QByteArray("\x5a\x2a\x4d\x19", 4) << "";
}

// A save state an emulator stored compressed has other bytes at the editor's offsets: it is
// refused before any field changes or any byte is written, with the advice to decompress it,
// whether it is as long as a save state or shorter (as most compressed states are).
void TestStateFileNumber::compressedStatesAreRefused()
{
    QFETCH(QByteArray, start);
    QFETCH(QString, format);

    for (const qsizetype length : {qsizetype(LargeFileSize), qsizetype(300)}) {
        QByteArray bytes = backgroundBytes(length);
        bytes.replace(0, start.size(), start);
        const QString path = writeFile(m_dir, "state.st0", bytes);
        RecordingFields fields;
        fillTypicalFields(fields);
        const auto before = fields.texts;

        const StateFileResult loaded = LoadStateFile(path, fields);
        const StateFileResult saved = SaveStateFile(path, fields);

        QString reason = QStringLiteral("it is compressed (%1), and the editor edits only "
                                        "uncompressed save states")
                             .arg(format);
        QString nextStep = QStringLiteral("Save the state again with the emulator set to save "
                                          "states uncompressed, or decompress the file with an "
                                          "archiver, and open the result.");
        if (format.isEmpty()) {
            if (length >= MinimumStateFileSize) {
                QVERIFY2(loaded.ok() && saved.ok(), qPrintable(loaded.message() + saved.message()));
                continue;
            }
            reason =
                QStringLiteral("it is 300 bytes long; a save state holds at least 10159 bytes");
            nextStep = QStringLiteral("Check that you chose the right file, or save the state "
                                      "again in the emulator, and open it again.");
        }
        QCOMPARE(loaded.message(),
                 QStringLiteral("Could not load \"%1\": %2. No field was changed. %3")
                     .arg(shownPath(path), reason, nextStep));
        QCOMPARE(saved.message(),
                 QStringLiteral("Could not save to \"%1\": %2. Nothing was written. %3")
                     .arg(shownPath(path), reason, nextStep));
        QCOMPARE(fields.texts, before);
        QCOMPARE(readFile(path), bytes);
    }
}

void TestStateFileNumber::fileReplacedWhileOpeningIsRefused()
{
    const QString path = writeFile(m_dir, "swapped.sav", backgroundBytes(MinimumStateFileSize));
    const QString other = writeFile(m_dir, "other.sav", backgroundBytes(MinimumStateFileSize));
    RecordingFields fields;
    fillTypicalFields(fields);
    FaultyFiles files;
    files.beforeOpen = [&] {
        std::filesystem::rename(std::filesystem::path(other.toStdWString()),
                                std::filesystem::path(path.toStdWString()));
    };

    const StateFileResult result = SaveStateFile(path, fields, files);

    QCOMPARE(result.message(),
             QStringLiteral(
                 "Could not save to \"%1\": another file took its place while it was being opened. "
                 "Nothing was written. Wait until the emulator has finished saving, and try again.")
                 .arg(shownPath(path)));
    QCOMPARE(readFile(path), backgroundBytes(MinimumStateFileSize));
}

void TestStateFileNumber::whatAnotherProgramPutsInPlaceIsNeverCreatedOrWaitedFor_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("replacement"); // what takes the file's place after the look

    QTest::newRow("load, deleted") << false << "nothing";
    QTest::newRow("save, deleted") << true << "nothing";
#ifndef Q_OS_WIN
    QTest::newRow("load, a pipe") << false << "pipe";
    QTest::newRow("save, a pipe") << true << "pipe";
#endif
}

// Between the look at the path and its open, another program deletes the file or puts a pipe
// in its place: nothing is created where the file was, and the open does not wait for a
// writer on the pipe.
void TestStateFileNumber::whatAnotherProgramPutsInPlaceIsNeverCreatedOrWaitedFor()
{
    QFETCH(bool, save);
    QFETCH(QString, replacement);

    QTemporaryDir dir; // of its own: a pipe left behind would hold up whatever opens it next
    const QString path = writeFile(dir, "raced.sav", backgroundBytes(MinimumStateFileSize));
    RecordingFields fields;
    fillTypicalFields(fields);
    FaultyFiles files;
    files.beforeOpen = [&] {
        QVERIFY(QFile::remove(path));
#ifndef Q_OS_WIN
        if (replacement == "pipe")
            QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
#endif
    };

    const StateFileResult result = [&] {
        [[maybe_unused]] const HangGuard guard;
        return save ? SaveStateFile(path, fields, files) : LoadStateFile(path, fields, files);
    }();

    QVERIFY(!result.ok());
    // A pipe made where the file was may take over its inode number too: then it is told apart
    // by its kind.
    const QStringList reasons =
        replacement == "nothing"
            ? QStringList{"there is no such file"}
            : QStringList{
                  "another file took its place while it was being opened",
                  "it is a pipe, a device or the like, not a file that can hold a save state"};
    QVERIFY2(std::any_of(reasons.begin(), reasons.end(),
                         [&](const QString &reason) { return result.message().contains(reason); }),
             qPrintable(result.message()));
    if (replacement == "nothing")
        QVERIFY(!QFileInfo::exists(path));
    else
        QVERIFY(!QFileInfo(path).isFile());
    QCOMPARE(files.calls["write"], 0);
}

void TestStateFileNumber::saveWritesOnlyIntoTheFileThatWasLoaded_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("saves");

    QTest::newRow("unchanged") << "none" << true;
    // An emulator writing into the same file is no replacement: the save patches that file.
    QTest::newRow("changed in place") << "in place" << true;
    QTest::newRow("another file renamed over it") << "replace" << false;
    QTest::newRow("moved away, a link to another file put there") << "link" << false;
}

// The path is looked at again when the save starts: where it no longer names the file that was
// loaded, nothing is written anywhere, and the user is asked to open it again.
void TestStateFileNumber::saveWritesOnlyIntoTheFileThatWasLoaded()
{
    QFETCH(QString, change);
    QFETCH(bool, saves);

    QTemporaryDir dir;
    const QString path = writeFile(dir, "game.st0", backgroundBytes(MinimumStateFileSize));
    const QByteArray victimBytes = stateBytes(MinimumStateFileSize, {{10139, 9}});
    const QString victim = writeFile(dir, "victim.dat", victimBytes);
    RecordingFields fields;
    const StateFileResult loaded = LoadStateFile(path, fields);
    QVERIFY(loaded.ok());
    QVERIFY(loaded.file());

    QByteArray atPath = backgroundBytes(MinimumStateFileSize);
    if (change == "in place") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(100) && file.write("emulator") == 8);
        atPath.replace(100, 8, "emulator");
    } else if (change == "replace") {
        std::filesystem::rename(std::filesystem::path(victim.toStdWString()),
                                std::filesystem::path(path.toStdWString()));
        atPath = victimBytes;
    } else if (change == "link") {
#ifdef Q_OS_WIN
        QSKIP("Wine makes no symbolic links; the renamed-over row covers Windows");
#else
        QVERIFY(QFile::rename(path, dir.filePath("game.moved")));
        QVERIFY(QFile::link(victim, path));
        atPath = victimBytes;
#endif
    }
    fillTypicalFields(fields);
    FaultyFiles files;

    const StateFileResult saved = SaveStateFile(path, fields, files, loaded.file());

    if (saves) {
        QVERIFY2(saved.ok(), qPrintable(saved.message()));
        applyTypicalFields(atPath);
    } else {
        QCOMPARE(
            saved.message(),
            QStringLiteral(
                "Could not save to \"%1\": the path no longer names the file that "
                "was opened (another file took its place, or the file was moved). "
                "Nothing was written. Open the file again to see what it holds now (the window "
                "then shows it in place of your edits), make your edits again and save.")
                .arg(shownPath(path)));
        QCOMPARE(files.calls["open"], 0);
        if (change == "link")
            QCOMPARE(readFile(dir.filePath("game.moved")), backgroundBytes(MinimumStateFileSize));
    }
    QCOMPARE(readFile(path), atPath);
}

void TestStateFileNumber::aFileMadeAnewIsNotTheFileThatWasLoaded_data()
{
    QTest::addColumn<QString>("how");

    // What the file system would say of a new file that got the old one's device and inode
    // number: only its birth time differs.
    QTest::newRow("same device and inode, a new birth time") << "seam";
    // A file on another device (a mount put over the folder, say) that has the same inode number.
    QTest::newRow("another device, the same inode number") << "device";
    // An emulator saving the slot again: the file deleted and written anew, or a new file
    // written beside it and renamed over it; each repeated until the new file gets the old
    // inode number, as ext4 gives it nearly every time.
    QTest::newRow("deleted and written anew") << "recreate";
    QTest::newRow("a new file renamed over it") << "rename";
}

// A file made anew at the path is never taken for the one that was loaded, even where it has
// the same inode number: the save refuses it and writes nothing anywhere.
void TestStateFileNumber::aFileMadeAnewIsNotTheFileThatWasLoaded()
{
    QFETCH(QString, how);

    QTemporaryDir dir;
    QByteArray oldSlot = backgroundBytes(MinimumStateFileSize);
    setName(oldSlot, "OLDSLOT   ");
    const QString path = writeFile(dir, "slot.st0", oldSlot);
    RecordingFields fields;
    const StateFileResult loaded = LoadStateFile(path, fields);
    QVERIFY(loaded.ok() && loaded.file());
    QCOMPARE(fields.texts[FieldId::Name], QStringLiteral("OLDSLOT   "));

    QByteArray newSlot = stateBytes(MinimumStateFileSize, {{10139, 5}});
    setName(newSlot, "NEWSLOT   ");
    FaultyFiles files;
    if (how == "seam") {
        files.afterPathStatus = [](FileStatus *status) { ++status->identity.bornNanoseconds; };
    } else if (how == "device") {
        files.afterPathStatus = [](FileStatus *status) { ++status->identity.device; };
    } else {
#ifdef Q_OS_WIN
        QSKIP("NTFS keeps a sequence number in the file's index, which changes when the index is "
              "given to a new file; Wine gives the Unix inode number instead, so this cannot be "
              "shown here");
#endif
#ifdef __linux__
        // Asked of the system directly, not of the editor's own file layer.
        struct statx born
        {};
        if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BTIME, &born) != 0 ||
            !(born.stx_mask & STATX_BTIME))
            QSKIP("this file system records no birth time: a file made anew at the old inode "
                  "number cannot be told from the old one here");
#endif
        FileStatus status;
        QVERIFY(!FileLayer::system().pathStatus(path, &status));
        const FileIdentity old = status.identity;
        bool repeated = false;
        for (int attempt = 0; attempt < 200 && !repeated; ++attempt) {
            if (how == "recreate") {
                QVERIFY(QFile::remove(path));
                writeFile(dir, "slot.st0", newSlot);
            } else {
                const QString temporary = writeFile(dir, "slot.tmp", newSlot);
                QVERIFY(std::filesystem::exists(temporary.toStdWString()));
                std::filesystem::rename(std::filesystem::path(temporary.toStdWString()),
                                        std::filesystem::path(path.toStdWString()));
            }
            QVERIFY(!FileLayer::system().pathStatus(path, &status));
            repeated = status.identity.device == old.device && status.identity.file == old.file;
        }
        if (!repeated)
            QSKIP("this file system gave the freed inode number to none of 200 new files");
    }
    const QByteArray atPath = how == "seam" || how == "device" ? oldSlot : newSlot;
    fields.texts[FieldId::Name] = QStringLiteral("OLDSLOT");
    fields.texts[FieldId::HPL] = QStringLiteral("99");

    const StateFileResult saved = SaveStateFile(path, fields, files, loaded.file());

    QCOMPARE(saved.message(),
             QStringLiteral(
                 "Could not save to \"%1\": the path no longer names the file that "
                 "was opened (another file took its place, or the file was moved). "
                 "Nothing was written. Open the file again to see what it holds now (the window "
                 "then shows it in place of your edits), make your edits again and save.")
                 .arg(shownPath(path)));
    QCOMPARE(files.calls["open"], 0);
    QCOMPARE(readFile(path), atPath);
}

QTEST_GUILESS_MAIN(TestStateFileNumber)
#include "tst_statefilenumber.moc"
