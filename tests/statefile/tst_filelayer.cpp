// The system's files as the load and the save reach them: names exactly as given, links followed,
// pipes never opened, limits reported, nothing left open.

#include "../support/FaultyFiles.h"
#include "../support/HeldOpen.h"
#include "../support/RecordingFields.h"
#include "Process.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <linux/fs.h>
#include <sched.h>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#endif

using namespace kestrune;
using namespace testing;

class TestFileLayer : public QObject
{
    Q_OBJECT

private slots:
    void identityIsTheSystemsOwn();
    void unusualPathsLoadAndSave_data();
    void unusualPathsLoadAndSave();
    void nameWithALoneSurrogateIsRefused();
    void namesEndingInADotOrSpaceOpenNoOtherFile_data();
    void namesEndingInADotOrSpaceOpenNoOtherFile();
    void loadAndSaveThroughASymbolicLink();
    void pipePutInPlaceIsNeverOpened_data();
    void pipePutInPlaceIsNeverOpened();
    void withoutProcNothingIsOpened();
    void procThatShowsNoOwnFilesIsNamed_data();
    void procThatShowsNoOwnFilesIsNamed();
    void overlayCopyIsTheSameFile_data();
    void overlayCopyIsTheSameFile();
    void aLeaseHeldByAnotherProgramIsNamed_data();
    void aLeaseHeldByAnotherProgramIsNamed();
    void aLeaseAskedToLetGoKeepsOthersOutUntilItEnds();
    void aProgramsOwnSigioHandlerStays();
    void refusalsCausedForRealHaveTheirAdvice_data();
    void refusalsCausedForRealHaveTheirAdvice();
    void refusedByPermissionsIsNamed_data();
    void refusedByPermissionsIsNamed();
    void systemErrorsInWords_data();
    void systemErrorsInWords();
    void fileSizeLimitIsAnError_data();
    void fileSizeLimitIsAnError();
    void loadAndSaveLeaveNoFileOpen();

private:
    QTemporaryDir m_dir;
};

// The identity the save compares is the one the system gives the file: its file system's device
// and its inode number (not a device number of its own, which every regular file has as 0), and
// its birth time where the file system records one. Files on two file systems differ in it.
void TestFileLayer::identityIsTheSystemsOwn()
{
#ifdef Q_OS_WIN
    QSKIP("Windows gives a volume serial number and a file index instead; the replaced-file rows "
          "check them under Wine");
#else
    const QString here = writeFile(m_dir, "identity.st0", backgroundBytes(MinimumStateFileSize));
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/identity-XXXXXX")); // a tmpfs
    const QString there = elsewhere.isValid() ? writeFile(elsewhere, "identity.st0",
                                                          backgroundBytes(MinimumStateFileSize))
                                              : QString();
    for (const QString &path : {here, there}) {
        if (path.isEmpty())
            continue;
        struct stat system
        {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &system), 0);
        FileStatus looked;
        QVERIFY(!FileLayer::system().pathStatus(path, &looked));
        QCOMPARE(looked.identity.device, std::uint64_t(system.st_dev));
        QCOMPARE(looked.identity.file, std::uint64_t(system.st_ino));
        FileLayer::Handle file = 0;
        QVERIFY(!FileLayer::system().open(path, FileAccess::Read, &file));
        FileStatus opened;
        QVERIFY(!FileLayer::system().fileStatus(file, &opened));
        FileLayer::system().close(file);
        QCOMPARE(opened.identity, looked.identity);
#ifdef __linux__
        struct statx born
        {};
        if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BTIME, &born) == 0 &&
            (born.stx_mask & STATX_BTIME)) {
            QCOMPARE(looked.identity.bornSeconds, std::int64_t(born.stx_btime.tv_sec));
            QCOMPARE(looked.identity.bornNanoseconds, born.stx_btime.tv_nsec);
        }
#endif
    }
    if (there.isEmpty())
        QSKIP("no tmpfs at /dev/shm to put a second file on");
    FileStatus first;
    FileStatus second;
    QVERIFY(!FileLayer::system().pathStatus(here, &first));
    QVERIFY(!FileLayer::system().pathStatus(there, &second));
    QVERIFY(first.identity.device != second.identity.device);
#endif
}

void TestFileLayer::unusualPathsLoadAndSave_data()
{
    QTest::addColumn<QString>("relative"); // below the test's folder

    // Such a name must reach the system as it is, never through an 8-bit code page.
    QTest::newRow("letters beyond Latin-1")
        << QStringLiteral(u"H\u00e9ros \u00df \u65e5\u672c/\u00c9tat.sav");
    // Past Windows' old limit of 260 characters.
    const QString folder = QString(60, QChar(u'k'));
    QTest::newRow("longer than 260 characters") << folder + "/" + folder + "/" + folder + "/" +
                                                       folder + "/" + QString(30, QChar(u's')) +
                                                       ".sav";
}

void TestFileLayer::unusualPathsLoadAndSave()
{
    QFETCH(QString, relative);

    const QString path = m_dir.filePath(relative);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    writeFile(m_dir, relative, backgroundBytes(MinimumStateFileSize));
    RecordingFields saved;
    fillTypicalFields(saved);

    const StateFileResult save = SaveStateFile(path, saved);
    QVERIFY2(save.ok(), qPrintable(save.message()));
    RecordingFields loaded;
    const StateFileResult load = LoadStateFile(path, loaded);
    QVERIFY2(load.ok(), qPrintable(load.message()));
    QCOMPARE(loaded.texts[FieldId::Name], QStringLiteral("ABC       "));
    QCOMPARE(loaded.texts[FieldId::HPL], QStringLiteral("100"));
}

// A name that holds half of a UTF-16 surrogate pair cannot be spelt as a file name; the system
// would be handed a look-alike (a replacement character), which is refused, not opened.
void TestFileLayer::nameWithALoneSurrogateIsRefused()
{
#ifdef Q_OS_WIN
    QSKIP("a Windows file name may hold any UTF-16 unit, a lone surrogate too: it is exact there");
#endif
    const QString lookAlike =
        writeFile(m_dir, QStringLiteral(u"bad\uFFFD.sav"), backgroundBytes(MinimumStateFileSize));
    const QString path = m_dir.filePath(QStringLiteral("bad") + QChar(0xD800) + ".sav");
    RecordingFields fields;
    fillTypicalFields(fields);
    FaultyFiles files;

    const StateFileResult loaded = LoadStateFile(path, fields, files);
    const StateFileResult saved = SaveStateFile(path, fields, files);

    const QString reason = QStringLiteral("its name cannot be represented exactly as a file name");
    QVERIFY2(loaded.message().contains(reason), qPrintable(loaded.message()));
    QVERIFY2(saved.message().contains(reason), qPrintable(saved.message()));
    QCOMPARE(files.calls["open"], 0);
    QCOMPARE(readFile(lookAlike), backgroundBytes(MinimumStateFileSize));
}

void TestFileLayer::namesEndingInADotOrSpaceOpenNoOtherFile_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("a dot") << "x.st0.";
    QTest::newRow("a space") << "x.st0 ";
    QTest::newRow("a dot, a space and a dot") << "x.st0. .";
}

// Windows drops the dots and spaces at the end of a name, so x.st0. would open x.st0: such a
// name is refused there. Elsewhere it is a name of its own, here of no file. Either way x.st0 is
// neither read nor written.
void TestFileLayer::namesEndingInADotOrSpaceOpenNoOtherFile()
{
    QFETCH(QString, name);

    QTemporaryDir dir;
    const QByteArray bytes = stateBytes(MinimumStateFileSize, {{10109, 5}});
    writeFile(dir, "x.st0", bytes);
    const QString path = dir.filePath(name);
    RecordingFields fields;
    fillTypicalFields(fields);
    const auto before = fields.texts;

    const StateFileResult loaded = LoadStateFile(path, fields);
    const StateFileResult saved = SaveStateFile(path, fields);

    const QString reason = QDir::separator() == u'\\'
                               ? QStringLiteral("its name ends in a dot or a space, which Windows "
                                                "drops, so that another file would be opened")
                               : QStringLiteral("there is no such file");
    QVERIFY2(loaded.message().contains(reason), qPrintable(loaded.message()));
    QVERIFY2(saved.message().contains(reason), qPrintable(saved.message()));
    QVERIFY(loaded.message().contains(shownPath(path) + u'"'));
    QCOMPARE(fields.texts, before);
    QCOMPARE(readFile(dir.filePath("x.st0")), bytes);
}

// A save state reached through a symbolic link is the file the link points to: it loads, and the
// save lands in it, while the link stays a link.
void TestFileLayer::loadAndSaveThroughASymbolicLink()
{
    QTemporaryDir dir;
    QByteArray bytes = backgroundBytes(MinimumStateFileSize);
    bytes[10109] = 42;
    const QString target = writeFile(dir, "real.st0", bytes);
    const QString link = dir.filePath("link.st0");
#ifdef Q_OS_WIN
    // As a user makes one (mklink); the C++ library's own call is not there on Windows.
    const bool made = CreateSymbolicLinkW(
        reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(link).utf16()),
        reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(target).utf16()),
        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    const QString why = QStringLiteral("error %1").arg(GetLastError());
#else
    const bool made = QFile::link(target, link);
    const QString why = QStringLiteral("QFile::link failed");
#endif
    if (!made || !std::filesystem::is_symlink(std::filesystem::path(link.toStdWString())))
        QSKIP(qPrintable(QStringLiteral("this system made no symbolic link (%1)").arg(why)));
    RecordingFields fields;

    const StateFileResult loaded = LoadStateFile(link, fields);
    QVERIFY2(loaded.ok(), qPrintable(loaded.message()));
    QCOMPARE(fields.texts[FieldId::Level], QStringLiteral("42"));

    fillTypicalFields(fields);
    const StateFileResult saved = SaveStateFile(link, fields);
    QVERIFY2(saved.ok(), qPrintable(saved.message()));
    applyTypicalFields(bytes);
    QCOMPARE(readFile(target), bytes);
    QVERIFY(std::filesystem::is_symlink(std::filesystem::path(link.toStdWString())));
}

void TestFileLayer::pipePutInPlaceIsNeverOpened_data()
{
    QTest::addColumn<bool>("save");

    QTest::newRow("load") << false;
    QTest::newRow("save") << true;
}

// A pipe another program puts at the path between the look and the open is never opened: a
// program blocked writing into it stays blocked, as it would if the editor had not been there.
void TestFileLayer::pipePutInPlaceIsNeverOpened()
{
#ifdef Q_OS_WIN
    QSKIP("Windows names pipes only under \\\\.\\pipe\\, refused by the name before anything "
          "is opened");
#else
    QFETCH(bool, save);
    QTemporaryDir dir;
    const QString path = writeFile(dir, "game.st0", backgroundBytes(MinimumStateFileSize));
    const QByteArray fifo = QFile::encodeName(dir.filePath("pipe"));
    QVERIFY(mkfifo(fifo.constData(), 0600) == 0);
    // The writer opens the pipe by a second name of its own, which stays when the first moves.
    const QByteArray writersName = QFile::encodeName(dir.filePath("pipe-writer"));
    QVERIFY(::link(fifo.constData(), writersName.constData()) == 0);
    std::atomic<bool> writerStarted = false;
    std::atomic<bool> writerReleased = false;
    std::thread writer([&] { // blocks until a reader opens the pipe
        writerStarted = true;
        const int fd = ::open(writersName.constData(), O_WRONLY);
        writerReleased = true;
        if (fd >= 0)
            ::close(fd);
    });
    const auto releaseWriter = qScopeGuard([&] {
        const int reader = ::open(writersName.constData(), O_RDONLY | O_NONBLOCK);
        writer.join();
        if (reader >= 0)
            ::close(reader);
    });
    QTRY_VERIFY(writerStarted);
    QTest::qWait(100); // into its open, where it waits for a reader
    QVERIFY(!writerReleased);
    RecordingFields fields;
    fillTypicalFields(fields);
    FaultyFiles files;
    files.beforeOpen = [&] {
        QVERIFY(::rename(fifo.constData(), QFile::encodeName(path).constData()) == 0);
    };

    const StateFileResult result = [&] {
        [[maybe_unused]] const HangGuard guard;
        return save ? SaveStateFile(path, fields, files) : LoadStateFile(path, fields, files);
    }();

    QVERIFY2(result.message().contains("another file took its place while it was being opened") ||
                 result.message().contains(
                     "it is a pipe, a device or the like, not a file that can hold a save state"),
             qPrintable(result.message()));
    // Had the pipe been opened, the writer would be on its way by now; give it the chance.
    QTest::qWait(300);
    QVERIFY(!writerReleased);
#endif
}

#ifdef __linux__
namespace {

// Runs `work` in a child process with mounts of its own, which `mount` makes first, and returns
// what it wrote; "skip: why" where this process may not make a mount namespace (it needs to be
// root, or allowed to make one), or `mount` says why it could not mount.
QByteArray runWithOwnMounts(const std::function<QByteArray()> &mount,
                            const std::function<QByteArray()> &work, int namespaces = CLONE_NEWNS)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return "skip: no pipe to the child";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        QByteArray report;
        if (::unshare(namespaces) != 0)
            report = "skip: this process may not make a mount namespace of its own";
        else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            report = "skip: this process may not change its mounts";
        else
            report = mount();
        if (report.isEmpty())
            report = work();
        [[maybe_unused]] const ssize_t written =
            ::write(channel[1], report.constData(), static_cast<size_t>(report.size()));
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray report;
    char buffer[4096];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, got);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return report;
}

// Runs `work` in a child process whose /proc is an empty tmpfs, as in a container or sandbox
// that mounts none.
QByteArray runWithoutProc(const std::function<QByteArray()> &work)
{
    return runWithOwnMounts(
        [] {
            return ::mount("tmpfs", "/proc", "tmpfs", 0, nullptr) == 0
                       ? QByteArray()
                       : QByteArray("skip: this process may not mount a tmpfs over /proc");
        },
        work);
}

} // namespace
#endif

// Where /proc is not mounted, the look at the path and the open cannot be tied to one object:
// nothing is opened then, so a pipe another program puts at the path between the two is never
// opened, and a program blocked writing into it stays blocked. The user is told why.
void TestFileLayer::withoutProcNothingIsOpened()
{
#ifndef __linux__
    QSKIP("the descriptor reopened through /proc is Linux's way to tie the look to the open");
#else
    QTemporaryDir dir;
    const QString path = writeFile(dir, "game.st0", backgroundBytes(MinimumStateFileSize));
    const QString raced = writeFile(dir, "raced.st0", backgroundBytes(MinimumStateFileSize));
    const QByteArray fifo = QFile::encodeName(dir.filePath("pipe"));
    QVERIFY(mkfifo(fifo.constData(), 0600) == 0);
    const QByteArray writersName = QFile::encodeName(dir.filePath("pipe-writer"));
    QVERIFY(::link(fifo.constData(), writersName.constData()) == 0);

    const QByteArray report = runWithoutProc([&]() -> QByteArray {
        [[maybe_unused]] const HangGuard guard;
        RecordingFields fields;
        const QString loaded = LoadStateFile(path, fields).message();
        fillTypicalFields(fields);
        const QString saved = SaveStateFile(path, fields).message();

        std::atomic<bool> writerReleased = false;
        std::thread writer([&] { // blocks until a reader opens the pipe
            const int fd = ::open(writersName.constData(), O_WRONLY);
            writerReleased = true;
            if (fd >= 0)
                ::close(fd);
        });
        ::usleep(100000); // into its open, where it waits for a reader
        FaultyFiles files;
        files.beforeOpen = [&] {
            ::rename(fifo.constData(), QFile::encodeName(raced).constData());
        };
        const QString racedLoad = LoadStateFile(raced, fields, files).message();
        ::usleep(300000); // had the pipe been opened, the writer would be on its way by now
        const bool released = writerReleased;
        const int reader = ::open(writersName.constData(), O_RDONLY | O_NONBLOCK);
        writer.join();
        ::close(reader);
        return (loaded + u'\n' + saved + u'\n' + racedLoad + u'\n' +
                (released ? QStringLiteral("writer released")
                          : QStringLiteral("writer still blocked")))
            .toUtf8();
    });
    if (report.startsWith("skip: "))
        QSKIP(report.mid(6).constData());

    const QString why = QStringLiteral(
        "the editor cannot open it safely here: /proc is not mounted, and without it the editor "
        "cannot make sure that another program has not put a pipe or device in the file's "
        "place");
    const QString nextStep =
        QStringLiteral("Mount /proc, as every desktop system has it, and open the file again.");
    const QStringList lines = QString::fromUtf8(report).split(u'\n');
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[3], QStringLiteral("writer still blocked"));
    QCOMPARE(lines[0], QStringLiteral("Could not load \"%1\": %2. No field was changed. %3")
                           .arg(shownPath(path), why, nextStep));
    QCOMPARE(lines[1], QStringLiteral("Could not save to \"%1\": %2. Nothing was written. %3")
                           .arg(shownPath(path), why, nextStep));
    QVERIFY2(lines[2].startsWith(QStringLiteral("Could not load \"%1\": ").arg(shownPath(raced))),
             qPrintable(lines[2]));
    QCOMPARE(readFile(path), backgroundBytes(MinimumStateFileSize));
#endif
}

void TestFileLayer::procThatShowsNoOwnFilesIsNamed_data()
{
    QTest::addColumn<QString>("proc");

    // A sandbox that hides the process's descriptors, here with an empty folder over them.
    QTest::newRow("its open files hidden") << "hidden";
    // A /proc of another PID namespace, in which the editor does not appear.
    QTest::newRow("another PID namespace's /proc") << "other namespace";
}

// A /proc that is mounted but does not show the editor's own open files is named for what it
// is: not "no such file", not "not mounted".
void TestFileLayer::procThatShowsNoOwnFilesIsNamed()
{
#ifndef __linux__
    QSKIP("the descriptor reopened through /proc is Linux's way to tie the look to the open");
#else
    QFETCH(QString, proc);

    const QString path = writeFile(m_dir, "proc.st0", backgroundBytes(MinimumStateFileSize));
    const auto mount = [&]() -> QByteArray {
        if (proc == "hidden") {
            return ::mount("tmpfs", "/proc/self/fd", "tmpfs", 0, nullptr) == 0
                       ? QByteArray()
                       : QByteArray("skip: this process may not mount over /proc/self/fd");
        }
        // The first child of the new PID namespace mounts its /proc and ends.
        const pid_t first = ::fork();
        if (first == 0)
            ::_exit(::mount("proc", "/proc", "proc", 0, nullptr) == 0 ? 0 : 1);
        int status = 1;
        ::waitpid(first, &status, 0);
        return first > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0
                   ? QByteArray()
                   : QByteArray("skip: this process may not mount a /proc of a new PID namespace");
    };
    const QByteArray report = runWithOwnMounts(
        mount,
        [&] {
            RecordingFields fields;
            return LoadStateFile(path, fields).message().toUtf8();
        },
        proc == "hidden" ? CLONE_NEWNS : CLONE_NEWNS | CLONE_NEWPID);
    if (report.startsWith("skip: "))
        QSKIP(report.mid(6).constData());

    QCOMPARE(
        QString::fromUtf8(report),
        QStringLiteral("Could not load \"%1\": the editor cannot open it safely here: /proc is "
                       "mounted, but does not show the editor's own open files (they are "
                       "hidden, or it is the /proc of another PID namespace), and without "
                       "them the editor cannot make sure that another program has not put a "
                       "pipe or device in the file's place. No field was changed. Mount a /proc "
                       "of the editor's own PID namespace, as every desktop system has it, and "
                       "open the file again.")
            .arg(shownPath(path)));
#endif
}

void TestFileLayer::overlayCopyIsTheSameFile_data()
{
    QTest::addColumn<QString>("change"); // what another program does between Open and Save
    QTest::addColumn<bool>("saves");

    // The save's open for writing copies the file up from the lower layer: a new birth time.
    QTest::newRow("nothing: the first save") << "none" << true;
    // A change of its times copies it up as well.
    QTest::newRow("touched") << "touch" << true;
    // A file put in its place through the overlay is a new file of the upper layer.
    QTest::newRow("another file renamed over it") << "replace" << false;
    QTest::newRow("deleted and written anew") << "recreate" << false;
}

// On overlayfs (live systems, containers) a file of a lower layer is copied up when it is first
// written or touched, and gets a new birth time: still the file that was opened, and saved. A
// file really put in its place is refused.
void TestFileLayer::overlayCopyIsTheSameFile()
{
#ifndef __linux__
    QSKIP("overlayfs is Linux's");
#else
    QFETCH(QString, change);
    QFETCH(bool, saves);

    QTemporaryDir dir; // on the file system the tests run on, which records birth times
    for (const char *folder : {"lower", "upper", "work", "merged"})
        QVERIFY(QDir(dir.path()).mkdir(QLatin1String(folder)));
    const QByteArray before = backgroundBytes(MinimumStateFileSize);
    writeFile(dir, "lower/slot.st0", before);
    const QString merged = dir.filePath("merged/slot.st0");
    const QByteArray options = QFile::encodeName(
        QStringLiteral("lowerdir=%1,upperdir=%2,workdir=%3")
            .arg(dir.filePath("lower"), dir.filePath("upper"), dir.filePath("work")));
    const QByteArray report = runWithOwnMounts(
        [&] {
            return ::mount("overlay", QFile::encodeName(dir.filePath("merged")).constData(),
                           "overlay", 0, options.constData()) == 0
                       ? QByteArray()
                       : "skip: no overlay may be mounted here (" + QByteArray(strerror(errno)) +
                             ")";
        },
        [&] {
            RecordingFields fields;
            const StateFileResult loaded = LoadStateFile(merged, fields);
            if (!loaded.ok())
                return loaded.message().toUtf8();
            const QByteArray name = QFile::encodeName(merged);
            if (change == "touch") {
                ::utimensat(AT_FDCWD, name.constData(), nullptr, 0);
            } else if (change == "replace") {
                const QString other = writeFile(dir, "merged/other.st0", before);
                ::rename(QFile::encodeName(other).constData(), name.constData());
            } else if (change == "recreate") {
                ::unlink(name.constData());
                writeFile(dir, "merged/slot.st0", before);
            }
            fillTypicalFields(fields);
            const StateFileResult saved =
                SaveStateFile(merged, fields, FileLayer::system(), loaded.file());
            if (!saved.ok())
                return saved.message().toUtf8();
            QByteArray expected = before;
            applyTypicalFields(expected);
            return QByteArray(readFile(merged) == expected ? "saved" : "saved, other bytes");
        });
    if (report.startsWith("skip: "))
        QSKIP(report.mid(6).constData());

    if (saves)
        QCOMPARE(report, QByteArray("saved"));
    else
        QVERIFY2(report.contains("the path no longer names the file that was opened"),
                 report.constData());
    QCOMPARE(readFile(dir.filePath("lower/slot.st0")), before); // the lower layer is never written
#endif
}

void TestFileLayer::aLeaseHeldByAnotherProgramIsNamed_data()
{
    QTest::addColumn<bool>("writeLease"); // or a read lease
    QTest::addColumn<bool>("save");       // or a load

    // A write lease stands in the way of any open; a read lease of an open for writing.
    QTest::newRow("write lease, load") << true << false;
    QTest::newRow("write lease, save") << true << true;
    QTest::newRow("read lease, save") << false << true;
}

// Another program holds a lease on the file (Samba and some file servers take them): the load or
// save does not wait for it to let go, and says why it was refused.
void TestFileLayer::aLeaseHeldByAnotherProgramIsNamed()
{
#ifndef __linux__
    QSKIP("file leases are Linux's");
#else
    QFETCH(bool, writeLease);
    QFETCH(bool, save);

    const QByteArray before = backgroundBytes(MinimumStateFileSize);
    const QString path = writeFile(m_dir, "leased.st0", before);
    int taken[2];
    int done[2];
    QVERIFY(::pipe(taken) == 0 && ::pipe(done) == 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        // The other program: it takes the lease, ignores the system's request to let go, and
        // lets go only once the editor is done.
        std::signal(SIGIO, SIG_IGN);
        const int fd = ::open(QFile::encodeName(path).constData(), writeLease ? O_RDWR : O_RDONLY);
        const char leased =
            fd >= 0 && ::fcntl(fd, F_SETLEASE, writeLease ? F_WRLCK : F_RDLCK) == 0 ? 'y' : 'n';
        [[maybe_unused]] ssize_t io = ::write(taken[1], &leased, 1);
        char ignored = 0;
        io = ::read(done[0], &ignored, 1);
        ::_exit(0);
    }
    StateFileResult result = StateFileResult::success();
    {
        char leased = 'n';
        QCOMPARE(::read(taken[0], &leased, 1), ssize_t(1));
        const auto letGo = qScopeGuard([&] {
            [[maybe_unused]] const ssize_t io = ::write(done[1], "x", 1);
            ::waitpid(holder, nullptr, 0);
            for (int fd : {taken[0], taken[1], done[0], done[1]})
                ::close(fd);
        });
        if (leased != 'y')
            QSKIP("this process may not take a lease on a file here");

        RecordingFields fields;
        fillTypicalFields(fields);
        result = save ? SaveStateFile(path, fields) : LoadStateFile(path, fields);
    }

    const QString reason = QStringLiteral("another program is using the file, and has been asked "
                                          "to let go of it (it holds a lease on it)");
    const QString nextStep =
        QStringLiteral("Wait a moment, or close the game in the emulator, and try again.");
    QCOMPARE(result.message(), save ? QStringLiteral("Could not save to \"%1\": %2. Nothing was "
                                                     "written. %3")
                                          .arg(shownPath(path), reason, nextStep)
                                    : QStringLiteral("Could not load \"%1\": %2. No field was "
                                                     "changed. %3")
                                          .arg(shownPath(path), reason, nextStep));
    QCOMPARE(readFile(path), before); // read once the other program has let go
#endif
}

// The editor's own lease, asked by another program to let go, still keeps that program out: it
// waits until the editor closes the file. Once the system has ended the lease (as it does when
// the lease-break time runs out), it keeps no one out, and the layer says so.
void TestFileLayer::aLeaseAskedToLetGoKeepsOthersOutUntilItEnds()
{
#ifndef Q_OS_LINUX
    QSKIP("only Linux keeps other programs out with a hold the system can end (a lease)");
#else
    const QString path = writeFile(m_dir, "own-lease.st0", backgroundBytes(MinimumStateFileSize));
    FileLayer &files = FileLayer::system();
    FileLayer::Handle file = 0;
    QVERIFY(!files.open(path, FileAccess::ReadWrite, &file));
    const auto closing = qScopeGuard([&] { files.close(file); });
    if (!othersCanBeKeptOut(m_dir.path(), true))
        QSKIP("the file system of the temporary folder keeps no one out of a file");
    QVERIFY(files.keepOthersOut(file));
    QVERIFY(files.stillKeepsOthersOut(file));

    QVERIFY(!othersCanOpenForWriting(path)); // asks the editor to let go
    QVERIFY(files.stillKeepsOthersOut(file));
    QVERIFY(!othersCanOpenForWriting(path));

    QCOMPARE(::fcntl(static_cast<int>(file), F_SETLEASE, F_UNLCK), 0);
    QVERIFY(!files.stillKeepsOthersOut(file));
    QVERIFY(othersCanOpenForWriting(path));
#endif
}

#ifdef Q_OS_LINUX
namespace {

void programsOwnSigioHandler(int) {}

// Run as a program of its own (KESTRUNE_SIGIO_PROBE names a save state): with a SIGIO handler of
// its own installed before the file layer is first used, it loads and saves the file; the status
// says whether its handler is still the one in place.
int sigioProbe(const QString &path)
{
    struct sigaction own = {};
    own.sa_handler = programsOwnSigioHandler;
    if (::sigaction(SIGIO, &own, nullptr) != 0)
        return 2;
    RecordingFields fields;
    if (!LoadStateFile(path, fields).ok() || !SaveStateFile(path, fields).ok())
        return 3;
    struct sigaction now = {};
    ::sigaction(SIGIO, nullptr, &now);
    return now.sa_handler == programsOwnSigioHandler ? 0 : 1;
}

} // namespace
#endif

// The file layer ignores SIGIO, which a lease break sends and which ends a program by default,
// only where the program has no handler of its own: a program's own handler stays.
void TestFileLayer::aProgramsOwnSigioHandlerStays()
{
#ifndef Q_OS_LINUX
    QSKIP("only Linux sends SIGIO for the leases the file layer takes");
#else
    const QString path = writeFile(m_dir, "signalled.st0", backgroundBytes(MinimumStateFileSize));
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KESTRUNE_SIGIO_PROBE"), path);
    probe.setProcessEnvironment(environment);
    probe.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(probe.waitForFinished(120000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
#endif
}

void TestFileLayer::refusalsCausedForRealHaveTheirAdvice_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("message"); // after the file's name

    // The system's EROFS: a drive mounted read-only.
    QTest::newRow("a drive that takes no changes")
        << "read-only mount"
        << ": it is on a drive or disk that takes no changes. Nothing was written. Copy the file "
           "to "
           "a folder of your own, open the copy and save there.";
    // The system's EPERM, not EACCES: a file marked immutable, which not even root may change.
    QTest::newRow("a file no one may change")
        << "immutable file"
        << ": it is read-only, or your account is not allowed to change it. Nothing was written. "
           "Make the file writable, or copy it to a folder of your own, open the copy and save "
           "there.";
}

// Each refusal caused for real, as the system reports it, gets the advice that fits it.
void TestFileLayer::refusalsCausedForRealHaveTheirAdvice()
{
#ifndef Q_OS_LINUX
    QSKIP("the causes are made with Linux's mounts and file attributes");
#else
    QFETCH(QString, cause);
    QFETCH(QString, message);

    QTemporaryDir folder;
    const QString path = writeFile(folder, "refused.st0", backgroundBytes(MinimumStateFileSize));
    const auto save = [&] {
        RecordingFields fields;
        fillTypicalFields(fields);
        return SaveStateFile(path, fields).message().toUtf8();
    };
    QByteArray report;
    if (cause == "read-only mount") {
        const QByteArray where = QFile::encodeName(folder.path());
        report = runWithOwnMounts(
            [&] {
                if (::mount(where.constData(), where.constData(), nullptr, MS_BIND, nullptr) != 0 ||
                    ::mount(nullptr, where.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                            nullptr) != 0)
                    return QByteArray("skip: this process may not mount a folder read-only");
                return QByteArray();
            },
            save);
    } else {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        int flags = 0;
        const bool marked = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                            (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        report = marked ? save() : QByteArray("skip: no file may be marked immutable here");
        if (marked) {
            flags &= ~FS_IMMUTABLE_FL;
            QCOMPARE(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
        }
        ::close(fd);
    }
    if (report.startsWith("skip: "))
        QSKIP(report.mid(6).constData());
    QCOMPARE(QString::fromUtf8(report),
             QStringLiteral("Could not save to \"%1\"").arg(shownPath(path)) + message);
#endif
}

void TestFileLayer::refusedByPermissionsIsNamed_data()
{
    QTest::addColumn<bool>("save");    // or a load
    QTest::addColumn<bool>("allowed"); // the permissions let the account do it

    QTest::newRow("load of a file the account may not read") << false << false;
    QTest::newRow("save to a read-only file") << true << false;
    QTest::newRow("save to a file the account may change") << true << true;
}

// A file the user's account may not read, or may not change, is refused in those words, and
// stays as it was. Run by root, the check is made as the account nobody (its file-system
// identity only), for whom the permissions hold.
void TestFileLayer::refusedByPermissionsIsNamed()
{
    QFETCH(bool, save);
    QFETCH(bool, allowed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Others may reach the file in it (the account nobody, below).
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                  QFileDevice::ExeOther));
    const QByteArray before = backgroundBytes(MinimumStateFileSize);
    const QString path = writeFile(dir, "guarded.st0", before);
#ifdef Q_OS_WIN
    if (!save)
        QSKIP("Windows reads any file its access lists let it; a read-only mark bars only writes");
    QVERIFY(SetFileAttributesW(
        reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
        allowed ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY));
    if (!allowed && QFile(path).open(QIODevice::ReadWrite))
        QSKIP("this system lets the account write a file marked read-only (Wine run by root)");
#else
    const QFileDevice::Permissions everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadOther | QFileDevice::WriteOther;
    QVERIFY(QFile(path).setPermissions(allowed ? everyone
                                       : save  ? QFileDevice::ReadOwner | QFileDevice::ReadOther
                                               : QFileDevice::WriteOwner));
    const bool root = ::geteuid() == 0;
#ifdef __linux__
    // setfsuid answers with the identity before the call: asked twice, the second answer says
    // whether the first took.
    // The group too: root's group would otherwise be the file's and the folder's.
    const auto back = qScopeGuard([root] {
        if (root) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    });
    if (root && ((::setfsgid(65534), ::setfsgid(65534)) != 65534 ||
                 (::setfsuid(65534), ::setfsuid(65534)) != 65534))
        QSKIP("the test runs as root and cannot check files as another account here");
#else
    if (root)
        QSKIP("root may read and change every file here");
#endif
#endif
    RecordingFields fields;
    if (save)
        fillTypicalFields(fields);
    const auto texts = fields.texts;

    const StateFileResult result = save ? SaveStateFile(path, fields) : LoadStateFile(path, fields);

    const QString expected =
        save ? QStringLiteral("Could not save to \"%1\": it is read-only, or your account is not "
                              "allowed to change it. Nothing was written. Make the file writable, "
                              "or copy it to a folder of your own, open the copy and save there.")
             : QStringLiteral("Could not load \"%1\": your account is not allowed to read it. No "
                              "field was changed. Open it as the user who saved it, or have its "
                              "permissions changed so that your account may read it.");
    if (allowed) {
        QVERIFY2(result.ok(), qPrintable(result.message()));
    } else {
        QCOMPARE(result.message(), expected.arg(shownPath(path)));
        QCOMPARE(fields.texts, texts);
    }
#ifdef Q_OS_WIN
    SetFileAttributesW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                       FILE_ATTRIBUTE_NORMAL);
#else
#ifdef __linux__
    if (root) {
        ::setfsuid(0);
        ::setfsgid(0);
    }
#endif
    QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
    if (!allowed)
        QCOMPARE(readFile(path), before);
}

void TestFileLayer::systemErrorsInWords_data()
{
    QTest::addColumn<qulonglong>("code");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("nextStep"); // empty where the outcome of the call says it

    const QString chooseAgain = QStringLiteral("Choose the save state again with File > Open.");
    const QString chooseTheFile =
        QStringLiteral("Choose the save state file itself with File > Open.");
    const QString freeSpace = QStringLiteral("Free some space on the disk and save again.");
#ifdef Q_OS_WIN
    const QString wait =
        QStringLiteral("Wait a moment, or close the game in the emulator, and try again.");
    QTest::newRow("no such file") << qulonglong(ERROR_FILE_NOT_FOUND) << "there is no such file"
                                  << chooseAgain;
    QTest::newRow("no such folder")
        << qulonglong(ERROR_PATH_NOT_FOUND) << "there is no such file" << chooseAgain;
    // The emulator holding the file open without sharing it, and one that locked a part of it:
    // two things a user can act on, told apart.
    QTest::newRow("sharing violation")
        << qulonglong(ERROR_SHARING_VIOLATION) << "the file is in use by another program" << wait;
    QTest::newRow("lock violation") << qulonglong(ERROR_LOCK_VIOLATION)
                                    << "another program has locked the part of the file that the "
                                       "editor reads or writes"
                                    << wait;
    QTest::newRow("disk full") << qulonglong(ERROR_DISK_FULL) << "the disk is full" << freeSpace;
    QTest::newRow("handle disk full")
        << qulonglong(ERROR_HANDLE_DISK_FULL) << "the disk is full" << freeSpace;
#else
    QTest::newRow("no such file") << qulonglong(ENOENT) << "there is no such file" << chooseAgain;
    QTest::newRow("a folder") << qulonglong(EISDIR) << "it is a folder, not a save state"
                              << chooseTheFile;
    QTest::newRow("no regular file")
        << qulonglong(ENXIO)
        << "it is a pipe, a device or the like, not a file that can hold a save state"
        << chooseTheFile;
    QTest::newRow("disk full") << qulonglong(ENOSPC) << "the disk is full" << freeSpace;
#endif
}

// The words a user reads for what the system reported, and what to do about it. Windows'
// byte-range locks, which bar other programs' reads and writes there, are not enforced under
// Wine (its reads and writes pass a locked range), so the codes are given here as the system
// gives them.
void TestFileLayer::systemErrorsInWords()
{
    QFETCH(qulonglong, code);
    QFETCH(QString, reason);
    QFETCH(QString, nextStep);

    const FileError error = systemError(static_cast<unsigned long>(code));
    QCOMPARE(error.reason(), reason);
    QCOMPARE(error.nextStep(), nextStep);
}

void TestFileLayer::fileSizeLimitIsAnError_data()
{
    QTest::addColumn<int>("limit");

    QTest::newRow("before every byte the save writes") << 9 * 1024;
    // Inside the first run the save writes (the name, from 10033): the write stops at the limit.
    QTest::newRow("inside a run the save writes") << 10036;
    QTest::newRow("at the last byte the save writes") << 10158;
}

// Past the file-size limit (ulimit -f) a write fails like a full disk instead of ending the
// program with SIGXFSZ; wherever the limit falls, the limit is named and the file is left whole.
void TestFileLayer::fileSizeLimitIsAnError()
{
#ifdef Q_OS_WIN
    QSKIP("Windows has no file-size limit of the process; a full disk is tested through the seam");
#else
    QFETCH(int, limit);
    const QByteArray before = backgroundBytes(MinimumStateFileSize);
    const QString path = writeFile(m_dir, "limited.sav", before);
    RecordingFields fields;
    fillTypicalFields(fields);
    FileLayer &files = FileLayer::system();

    struct rlimit saved
    {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limited = saved;
    limited.rlim_cur = static_cast<rlim_t>(limit);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const StateFileResult result = SaveStateFile(path, fields, files);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);

    // The limit is named, not the file: it is no larger than any other save state.
    QCOMPARE(result.message(),
             QStringLiteral("Could not save to \"%1\": the program that started the editor lets "
                            "it write only the first %2 bytes of a file, and the save writes "
                            "further in; the file itself is not too large (the file-size limit, "
                            "ulimit -f). The file was left as it was. Start the editor from your "
                            "desktop's menu, or without that limit, and save again.")
                 .arg(shownPath(path))
                 .arg(limit));
    QCOMPARE(readFile(path), before);
#endif
}

// Every load and save closes all it opened: a hundred of each leave the process with the files
// it had before.
void TestFileLayer::loadAndSaveLeaveNoFileOpen()
{
#ifndef __linux__
    QSKIP("counts the process's open files in /proc/self/fd");
#else
    const auto openFiles = [] { return QDir("/proc/self/fd").entryList(QDir::Files).size(); };
    const QString path = writeFile(m_dir, "closed.sav", backgroundBytes(MinimumStateFileSize));
    RecordingFields fields;
    const qsizetype before = openFiles();

    for (int i = 0; i < 100; ++i) {
        const StateFileResult loaded = LoadStateFile(path, fields);
        QVERIFY(loaded.ok());
        QVERIFY(SaveStateFile(path, fields, FileLayer::system(), loaded.file()).ok());
    }

    QCOMPARE(openFiles(), before);
#endif
}

int main(int argc, char *argv[])
{
#ifdef Q_OS_LINUX
    if (qEnvironmentVariableIsSet("KESTRUNE_SIGIO_PROBE"))
        return sigioProbe(qEnvironmentVariable("KESTRUNE_SIGIO_PROBE"));
#endif
    QCoreApplication app(argc, argv);
    TestFileLayer test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_filelayer.moc"
