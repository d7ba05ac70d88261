// The file layer on POSIX systems: descriptors, pread/pwrite and fsync.

#include "FileLayer.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#endif
#include <unistd.h>

namespace kestrune {

namespace {

// Retries a call that a signal interrupted before it did anything.
template <typename Call> auto retryOnInterrupt(Call call)
{
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

FileError errorFrom(int error)
{
    switch (error) {
    case ENOENT:
        return FileError(QStringLiteral("there is no such file"), chooseAgain());
    case EISDIR:
        return FileError(QStringLiteral("it is a folder, not a save state"), chooseTheFileItself());
    case ENXIO:
        return notAFile();
    case ENOSPC:
        return FileError(QStringLiteral("the disk is full"),
                         QStringLiteral("Free some space on the disk and save again."));
    default: {
        QString reason = qt_error_string(error);
        if (!reason.isEmpty())
            reason[0] = reason[0].toLower();
        return FileError(reason);
    }
    }
}

FileKind kindOf(mode_t mode)
{
    return S_ISREG(mode) ? FileKind::Regular : S_ISDIR(mode) ? FileKind::Folder : FileKind::Other;
}

FileStatus statusFrom(const struct stat &status)
{
    FileStatus result;
    result.kind = kindOf(status.st_mode);
    result.size = status.st_size;
    result.identity.device = static_cast<std::uint64_t>(status.st_dev);
    result.identity.file = static_cast<std::uint64_t>(status.st_ino);
    return result;
}

#if defined(__linux__) && defined(STATX_BTIME)
// Whether the file lies on overlayfs (live systems, containers). There the birth time is not the
// file's own: a file of a lower layer reports the lower file's, and the first write or change of
// its times (a `touch`) copies it up into a new file, with a new birth time and the same inode
// number. Only file systems without a device of their own (device major 0) can be one, so the
// file systems on a disk cost no extra call.
bool onOverlay(int fd, const char *path, unsigned deviceMajor)
{
    constexpr decltype(statfs::f_type) OverlayMagic = 0x794c7630;
    if (deviceMajor != 0)
        return false;
    struct statfs found
    {};
    const int done = *path == '\0' ? ::fstatfs(fd, &found)
                                   : retryOnInterrupt([&] { return ::statfs(path, &found); });
    return done == 0 && found.f_type == OverlayMagic;
}
#endif

// What `path` names, or with an empty path what the descriptor `fd` is; 0, or -1 with errno.
// Where the system can tell, the identity holds the file's birth time, which tells a file made
// anew at a freed inode number from the one that had it before.
int lookAt(int fd, const char *path, FileStatus *status)
{
    const bool byDescriptor = *path == '\0';
#if defined(__linux__) && defined(STATX_BTIME)
    struct statx found
    {};
    const int flags = byDescriptor ? AT_EMPTY_PATH : 0;
    if (retryOnInterrupt([&] {
            return ::statx(fd, path, flags, STATX_BASIC_STATS | STATX_BTIME, &found);
        }) == 0) {
        status->kind = kindOf(found.stx_mode);
        status->size = static_cast<qint64>(found.stx_size);
        status->identity = FileIdentity{};
        status->identity.device = makedev(found.stx_dev_major, found.stx_dev_minor);
        status->identity.file = found.stx_ino;
        if ((found.stx_mask & STATX_BTIME) && !onOverlay(fd, path, found.stx_dev_major)) {
            status->identity.bornSeconds = found.stx_btime.tv_sec;
            status->identity.bornNanoseconds = found.stx_btime.tv_nsec;
        }
        return 0;
    }
    if (errno != ENOSYS)
        return -1;
        // A kernel older than statx: the device and inode alone.
#endif
    struct stat result
    {};
    const int done = byDescriptor ? ::fstat(fd, &result)
                                  : retryOnInterrupt([&] { return ::stat(path, &result); });
    if (done == 0)
        *status = statusFrom(result);
    return done;
}

// The name as the system takes it, or nothing when the system cannot be handed it exactly: a
// name cut at a NUL character, or one that does not survive the conversion to file-name bytes,
// would name another file.
std::optional<QByteArray> exactName(const QString &path)
{
    QByteArray encoded = QFile::encodeName(path);
    if (path.contains(QChar(u'\0')) || QFile::decodeName(encoded) != path)
        return std::nullopt;
    return encoded;
}

const FileError
    InexactName(QStringLiteral("its name cannot be represented exactly as a file name"),
                QStringLiteral("Rename the file to a name of letters and digits, and open it "
                               "again."));
#ifdef __linux__
const FileError NoProc(
    QStringLiteral("the editor cannot open it safely here: /proc is not mounted, and without it "
                   "the editor cannot make sure that another program has not put a pipe or "
                   "device in the file's place"),
    QStringLiteral("Mount /proc, as every desktop system has it, and open the file again."));
const FileError ProcWithoutOwnFiles(
    QStringLiteral("the editor cannot open it safely here: /proc is mounted, but does not show "
                   "the editor's own open files (they are hidden, or it is the /proc of another "
                   "PID namespace), and without them the editor cannot make sure that another "
                   "program has not put a pipe or device in the file's place"),
    QStringLiteral("Mount a /proc of the editor's own PID namespace, as every desktop system has "
                   "it, and open the file again."));

// Why the open file could not be reopened through /proc/self/fd, where the entry is missing.
FileError procProblem()
{
    constexpr decltype(statfs::f_type) ProcMagic = 0x9fa0;
    struct statfs found
    {};
    if (::statfs("/proc", &found) != 0 || found.f_type != ProcMagic)
        return NoProc;
    return ProcWithoutOwnFiles;
}
#endif
// Opened without waiting, a file another program holds a lease on is refused at once; the system
// tells that program to let go.
const FileError Leased(
    QStringLiteral("another program is using the file, and has been asked to let go of it (it "
                   "holds a lease on it)"),
    QStringLiteral("Wait a moment, or close the game in the emulator, and try again."));

// Why a write failed. Past the file-size limit of the process (ulimit -f) a write fails with
// EFBIG, as it does past the largest file the file system holds: the limit is named as such.
FileError writeError(int error, qint64 offset, qint64 count)
{
    struct rlimit limit
    {};
    if (error == EFBIG && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 &&
        limit.rlim_cur != RLIM_INFINITY && static_cast<rlim_t>(offset + count) > limit.rlim_cur)
        return FileError(
            QStringLiteral("the program that started the editor lets it write only the first %1 "
                           "bytes of a file, and the save writes further in; the file itself is "
                           "not too large (the file-size limit, ulimit -f)")
                .arg(static_cast<qulonglong>(limit.rlim_cur)),
            QStringLiteral("Start the editor from your desktop's menu, or without that limit, "
                           "and save again."));
    return errorFrom(error);
}

// Ignores `signal` unless the program has a handler of its own for it.
void ignoreIfDefault(int signal)
{
    struct sigaction current
    {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
        !(current.sa_flags & SA_SIGINFO))
        std::signal(signal, SIG_IGN);
}

int descriptor(FileLayer::Handle file)
{
    return static_cast<int>(file);
}

class PosixFiles final : public FileLayer
{
public:
    // Past a file-size limit (ulimit -f) the kernel sends SIGXFSZ, which ends the program by
    // default; ignored, the write fails with EFBIG and the save reports it like any other.
    // Another program's open of a file the editor holds a lease on sends SIGIO, which also ends
    // the program by default; the lease ends when the file is closed, so it needs no answer.
    PosixFiles()
    {
        std::signal(SIGXFSZ, SIG_IGN);
        ignoreIfDefault(SIGIO);
    }

    FileError pathStatus(const QString &path, FileStatus *status) override
    {
        const std::optional<QByteArray> name = exactName(path);
        if (!name)
            return InexactName;
        if (lookAt(AT_FDCWD, name->constData(), status) != 0)
            return errorFrom(errno);
        return {};
    }
    FileError open(const QString &path, FileAccess access, Handle *file) override
    {
        const auto openError = [access](int error) {
            if (error == EACCES || error == EPERM)
                return accessRefused(access, Refusal::Permissions);
            if (error == EROFS)
                return accessRefused(access, Refusal::ReadOnlyDrive);
            return errorFrom(error);
        };
        const std::optional<QByteArray> name = exactName(path);
        if (!name)
            return InexactName;
        const int flags = (access == FileAccess::Read ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_CLOEXEC;
#ifdef __linux__
        // What the path names is looked at through a descriptor that opens nothing for reading
        // or writing, and only a regular file is then opened, that same object, through /proc:
        // a pipe or device another program puts at the path is never opened, however the two
        // race. Without /proc the two cannot be tied, and nothing is opened.
        const int object =
            retryOnInterrupt([&] { return ::open(name->constData(), O_PATH | O_CLOEXEC); });
        if (object < 0)
            return openError(errno);
        struct stat status
        {};
        if (::fstat(object, &status) != 0 || !S_ISREG(status.st_mode)) {
            const int error = errno;
            ::close(object);
            if (S_ISDIR(status.st_mode))
                return errorFrom(EISDIR);
            return status.st_mode == 0 ? errorFrom(error) : errorFrom(ENXIO);
        }
        const QByteArray reopen = "/proc/self/fd/" + QByteArray::number(object);
        const int fd = retryOnInterrupt([&] { return ::open(reopen.constData(), flags); });
        const int error = errno;
        ::close(object);
        // The descriptor's entry is there as long as the descriptor is open, even for a file
        // deleted meanwhile: where it is missing, /proc is not the editor's own.
        if (fd < 0)
            return error == ENOENT        ? procProblem()
                   : error == EWOULDBLOCK ? Leased
                                          : openError(error);
#else
        // Elsewhere the open itself is non-blocking, in case a pipe takes the file's place
        // after it was looked at; the open file is checked to be the one looked at.
        const int fd = retryOnInterrupt([&] { return ::open(name->constData(), flags); });
        if (fd < 0)
            return errno == EWOULDBLOCK ? Leased : openError(errno);
#endif
        *file = fd;
        return {};
    }
    FileError fileStatus(Handle file, FileStatus *status) override
    {
        if (lookAt(descriptor(file), "", status) != 0)
            return errorFrom(errno);
        return {};
    }
    FileError read(Handle file, qint64 offset, char *buffer, qint64 count, qint64 *done) override
    {
        const ssize_t got = retryOnInterrupt(
            [&] { return ::pread(descriptor(file), buffer, static_cast<size_t>(count), offset); });
        if (got < 0)
            return errorFrom(errno);
        *done = got;
        return {};
    }
    FileError write(Handle file, qint64 offset, const char *buffer, qint64 count,
                    qint64 *done) override
    {
        const ssize_t put = retryOnInterrupt(
            [&] { return ::pwrite(descriptor(file), buffer, static_cast<size_t>(count), offset); });
        if (put < 0)
            return writeError(errno, offset, count);
        *done = put;
        return {};
    }
    FileError flush(Handle file) override
    {
        if (retryOnInterrupt([&] { return ::fsync(descriptor(file)); }) != 0)
            return errorFrom(errno);
        return {};
    }
    bool keepOthersOut(Handle file) override
    {
#ifdef __linux__
        return ::fcntl(descriptor(file), F_SETLEASE, F_WRLCK) == 0;
#else
        Q_UNUSED(file);
        return false;
#endif
    }
    bool stillKeepsOthersOut(Handle file) override
    {
#ifdef __linux__
        if (::fcntl(descriptor(file), F_GETLEASE) == F_WRLCK)
            return true;
        // Asked to let go, the lease stays, breaking, until the editor closes the file or the
        // break time runs out; the other program waits for it. The lease's line among the open
        // file's locks tells that it is still there. Without /proc to look, it counts as ended.
        QFile locks(QStringLiteral("/proc/self/fdinfo/%1").arg(descriptor(file)));
        if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
            return false;
        for (const QByteArray &line : locks.readAll().split('\n')) {
            if (line.startsWith("lock:") && line.contains(" LEASE "))
                return true;
        }
        return false;
#else
        Q_UNUSED(file);
        return false;
#endif
    }
    // close() is not retried: after EINTR the descriptor is already gone on Linux.
    void close(Handle file) override
    {
        ::close(descriptor(file));
    }
};

} // namespace

PathSyntax systemPathSyntax()
{
    return PathSyntax::Posix;
}

FileError systemError(unsigned long code)
{
    return errorFrom(static_cast<int>(code));
}

FileLayer &FileLayer::system()
{
    static PosixFiles files;
    return files;
}

} // namespace kestrune
