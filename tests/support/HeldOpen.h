#pragma once

// Another program that keeps a file open for writing, as an emulator may keep its save slot
// open. While it does, a save cannot keep other programs out of the file (a Linux write lease is
// refused; on Windows the file cannot be opened without sharing its writing), and the save
// relies on its checks alone. The tests that change a file during a save hold it open so, then
// change it by its name as another program would.

#include <QFile>
#include <QString>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace testing {

class HeldOpen
{
public:
    explicit HeldOpen(const QString &path)
    {
#ifdef Q_OS_WIN
        m_handle = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()),
                               GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
#else
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
#endif
    }
    ~HeldOpen()
    {
#ifdef Q_OS_WIN
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
#else
        if (m_fd >= 0)
            ::close(m_fd);
#endif
    }
    HeldOpen(const HeldOpen &) = delete;
    HeldOpen &operator=(const HeldOpen &) = delete;

    bool isOpen() const
    {
#ifdef Q_OS_WIN
        return m_handle != INVALID_HANDLE_VALUE;
#else
        return m_fd >= 0;
#endif
    }

private:
#ifdef Q_OS_WIN
    HANDLE m_handle = INVALID_HANDLE_VALUE;
#else
    int m_fd = -1;
#endif
};

// Whether another program could open the file for writing now, without waiting: false while a
// Linux write lease holds such an open back, or on Windows while the file is open without its
// writing shared.
inline bool othersCanOpenForWriting(const QString &path)
{
#ifdef Q_OS_WIN
    const HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError() != ERROR_SHARING_VIOLATION;
    CloseHandle(handle);
    return true;
#else
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno != EWOULDBLOCK;
    ::close(fd);
    return true;
#endif
}

// Whether a save in `folder` can keep other programs out of a file: on Linux, whether the
// folder's file system grants a write lease, asked for directly on a scratch file there;
// elsewhere whether the save did (`keptOut`). A test that needs it skips only where it cannot,
// so that a save that fails to keep others out where it could is a failure, not a skip.
inline bool othersCanBeKeptOut(const QString &folder, bool keptOut)
{
#ifdef Q_OS_LINUX
    Q_UNUSED(keptOut)
    const QByteArray scratch = QFile::encodeName(folder + QStringLiteral("/lease-probe"));
    const int fd = ::open(scratch.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool granted = ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
    ::close(fd);
    ::unlink(scratch.constData());
    return granted;
#else
    Q_UNUSED(folder)
    return keptOut;
#endif
}

} // namespace testing
