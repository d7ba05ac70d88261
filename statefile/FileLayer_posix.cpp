// The file layer on POSIX systems: descriptors, pread/pwrite and fsync.

#include "FileLayer.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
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
        return FileError(QStringLiteral("there is no such file"));
    case EISDIR:
        return FileError(QStringLiteral("it is a folder, not a save state"));
    case ENXIO:
        return FileError(QStringLiteral("it is not a regular file"));
    default: {
        QString reason = qt_error_string(error);
        if (!reason.isEmpty())
            reason[0] = reason[0].toLower();
        return FileError(reason);
    }
    }
}

FileStatus statusFrom(const struct stat &status)
{
    FileStatus result;
    result.kind = S_ISREG(status.st_mode)   ? FileKind::Regular
                  : S_ISDIR(status.st_mode) ? FileKind::Folder
                                            : FileKind::Other;
    result.size = status.st_size;
    result.device = static_cast<std::uint64_t>(status.st_dev);
    result.file = static_cast<std::uint64_t>(status.st_ino);
    return result;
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

#ifdef O_PATH
// Whether this process can reopen a descriptor through /proc (not where /proc is not mounted).
bool hasProcFds()
{
    static const bool has = ::access("/proc/self/fd", X_OK) == 0;
    return has;
}
#endif

const FileError
    InexactName(QStringLiteral("its name cannot be represented exactly as a file name"));

int descriptor(FileLayer::Handle file)
{
    return static_cast<int>(file);
}

class PosixFiles final : public FileLayer
{
public:
    // Past a file-size limit (ulimit -f) the kernel sends SIGXFSZ, which ends the program by
    // default; ignored, the write fails with EFBIG and the save reports it like any other.
    PosixFiles() { std::signal(SIGXFSZ, SIG_IGN); }

    FileError pathStatus(const QString &path, FileStatus *status) override
    {
        const std::optional<QByteArray> name = exactName(path);
        if (!name)
            return InexactName;
        struct stat result
        {};
        if (retryOnInterrupt([&] { return ::stat(name->constData(), &result); }) != 0)
            return errorFrom(errno);
        *status = statusFrom(result);
        return {};
    }
    FileError open(const QString &path, FileAccess access, Handle *file) override
    {
        const std::optional<QByteArray> name = exactName(path);
        if (!name)
            return InexactName;
        // Non-blocking, in case a pipe takes the file's place after it was looked at.
        const int flags = (access == FileAccess::Read ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_CLOEXEC;
        int fd = -1;
#ifdef O_PATH
        // Where the system can, what the path names is looked at through a descriptor that
        // opens nothing for reading or writing, and only a regular file is then opened, that
        // same object, through /proc: a pipe or device another program puts at the path is
        // never opened, however the two race.
        if (hasProcFds()) {
            const int object =
                retryOnInterrupt([&] { return ::open(name->constData(), O_PATH | O_CLOEXEC); });
            if (object < 0)
                return errorFrom(errno);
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
            fd = retryOnInterrupt([&] { return ::open(reopen.constData(), flags); });
            const int error = errno;
            ::close(object);
            if (fd < 0)
                return errorFrom(error);
            *file = fd;
            return {};
        }
#endif
        fd = retryOnInterrupt([&] { return ::open(name->constData(), flags); });
        if (fd < 0)
            return errorFrom(errno);
        *file = fd;
        return {};
    }
    FileError fileStatus(Handle file, FileStatus *status) override
    {
        struct stat result
        {};
        if (::fstat(descriptor(file), &result) != 0)
            return errorFrom(errno);
        *status = statusFrom(result);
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
            return errorFrom(errno);
        *done = put;
        return {};
    }
    FileError flush(Handle file) override
    {
        if (retryOnInterrupt([&] { return ::fsync(descriptor(file)); }) != 0)
            return errorFrom(errno);
        return {};
    }
    // close() is not retried: after EINTR the descriptor is already gone on Linux.
    void close(Handle file) override
    {
        ::close(descriptor(file));
    }
};

} // namespace

FileLayer &FileLayer::system()
{
    static PosixFiles files;
    return files;
}

} // namespace kestrune
