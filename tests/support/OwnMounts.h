#pragma once

// Work done in a child process with mounts of its own (Linux), for the tests of what the file
// layer does where /proc is missing or another program's file system is mounted over a folder.

#ifdef __linux__
#include <QByteArray>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing {

// Runs `work` in a child process with mounts of its own, which `mount` makes first, and returns
// what it wrote; "skip: why" where this process may not make a mount namespace (it needs to be
// root, or allowed to make one), or `mount` says why it could not mount.
inline QByteArray runWithOwnMounts(const std::function<QByteArray()> &mount,
                                   const std::function<QByteArray()> &work,
                                   int namespaces = CLONE_NEWNS)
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
inline QByteArray runWithoutProc(const std::function<QByteArray()> &work)
{
    return runWithOwnMounts(
        [] {
            return ::mount("tmpfs", "/proc", "tmpfs", 0, nullptr) == 0
                       ? QByteArray()
                       : QByteArray("skip: this process may not mount a tmpfs over /proc");
        },
        work);
}

} // namespace testing
#endif
