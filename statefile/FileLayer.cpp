#include "FileLayer.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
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

class SystemFiles final : public FileLayer
{
public:
    // Past a file-size limit (ulimit -f) the kernel sends SIGXFSZ, which ends the program by
    // default; ignored, the write fails with EFBIG and the save reports it like any other.
    SystemFiles() { std::signal(SIGXFSZ, SIG_IGN); }

    int stat(const QString &path, struct stat *status) override
    {
        const QByteArray encoded = QFile::encodeName(path);
        return retryOnInterrupt([&] { return ::stat(encoded.constData(), status); });
    }
    int open(const QString &path, int flags) override
    {
        const QByteArray encoded = QFile::encodeName(path);
        return retryOnInterrupt([&] { return ::open(encoded.constData(), flags | O_CLOEXEC); });
    }
    int fstat(int fd, struct stat *status) override { return ::fstat(fd, status); }
    ssize_t pread(int fd, void *buffer, size_t count, off_t offset) override
    {
        return retryOnInterrupt([&] { return ::pread(fd, buffer, count, offset); });
    }
    ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset) override
    {
        return retryOnInterrupt([&] { return ::pwrite(fd, buffer, count, offset); });
    }
    int fsync(int fd) override
    {
        return retryOnInterrupt([&] { return ::fsync(fd); });
    }
    // close() is not retried: after EINTR the descriptor is already gone on Linux.
    int close(int fd) override { return ::close(fd); }
};

} // namespace

FileLayer &FileLayer::system()
{
    static SystemFiles files;
    return files;
}

} // namespace kestrune
