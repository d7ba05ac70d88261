#include "PosixLeases.h"

#include <QFile>
#include <QString>
#include <csignal>
#include <fcntl.h>

namespace kestrune::posix {

bool takeWriteLease(int fd)
{
#ifdef __linux__
    return ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
#else
    Q_UNUSED(fd);
    return false;
#endif
}

bool writeLeaseStands(int fd)
{
#ifdef __linux__
    if (::fcntl(fd, F_GETLEASE) == F_WRLCK)
        return true;
    // Asked to let go, the lease stays, breaking, until the editor closes the file or the break
    // time runs out; the other program waits for it. The lease's line among the open file's
    // locks tells that it is still there. Without /proc to look, it counts as ended.
    QFile locks(QStringLiteral("/proc/self/fdinfo/%1").arg(fd));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    for (const QByteArray &line : locks.readAll().split('\n')) {
        if (line.startsWith("lock:") && line.contains(" LEASE "))
            return true;
    }
    return false;
#else
    Q_UNUSED(fd);
    return false;
#endif
}

void ignoreLeaseBreakSignal()
{
    struct sigaction current
    {};
    if (::sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
        !(current.sa_flags & SA_SIGINFO))
        std::signal(SIGIO, SIG_IGN);
}

} // namespace kestrune::posix
