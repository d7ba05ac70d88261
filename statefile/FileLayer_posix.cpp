// The file layer on POSIX systems: descriptors, pread/pwrite and fsync. Which file a path is
// (PosixIdentity), the save's lease (PosixLeases) and the words for what the system refused
// (PosixErrors) each have a part of their own.

#include "FileLayer.h"
#include "PosixCalls.h"
#include "PosixErrors.h"
#include "PosixIdentity.h"
#include "PosixLeases.h"

#include <QFile>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune {

namespace {

using namespace posix;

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

int descriptor(FileLayer::Handle file)
{
    return static_cast<int>(file);
}

class PosixFiles final : public FileLayer
{
public:
    // Past a file-size limit (ulimit -f) the kernel sends SIGXFSZ, which ends the program by
    // default; ignored, the write fails with EFBIG and the save reports it like any other.
    PosixFiles()
    {
        std::signal(SIGXFSZ, SIG_IGN);
        ignoreLeaseBreakSignal();
    }

    FileError pathStatus(const QString &path, FileStatus *status) override
    {
        const std::optional<QByteArray> name = exactName(path);
        if (!name)
            return inexactName();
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
            return inexactName();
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
                   : error == EWOULDBLOCK ? leased()
                                          : openError(error);
#else
        // Elsewhere the open itself is non-blocking, in case a pipe takes the file's place
        // after it was looked at; the open file is checked to be the one looked at.
        const int fd = retryOnInterrupt([&] { return ::open(name->constData(), flags); });
        if (fd < 0)
            return errno == EWOULDBLOCK ? leased() : openError(errno);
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
        return takeWriteLease(descriptor(file));
    }
    bool stillKeepsOthersOut(Handle file) override
    {
        return writeLeaseStands(descriptor(file));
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
    return posix::errorFrom(static_cast<int>(code));
}

FileLayer &FileLayer::system()
{
    static PosixFiles files;
    return files;
}

} // namespace kestrune
