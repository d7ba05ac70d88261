#pragma once

// The machine's files behind the file-layer seam, counting every call and failing chosen calls
// on purpose. Shared by the tests and the file benchmark.

#include "FileLayer.h"

#include <QString>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <map>

namespace testing {

class FaultyFiles : public kestrune::FileLayer
{
public:
    bool failOpenForWriting = false; // as on a read-only mount
    int failingPwrite = 0;           // fail the n-th pwrite (1-based) ...
    bool failLaterPwrites = false;   // ... and every one after it
    int pwriteError = ENOSPC;        // with this error
    bool oneByteAtATime = false;     // short writes: the disk takes one byte per call
    int failingFsync = 0;            // fail the n-th fsync (1-based)
    int failingPread = 0;            // fail the n-th pread (1-based)
    // Runs before each open, as another program would between the look at a path and its open.
    std::function<void()> beforeOpen;
    // Runs before the n-th pwrite (1-based) does anything, as another program would.
    std::function<void(int call)> beforePwrite;
    std::map<QString, int> calls;

    int stat(const QString &path, struct stat *status) override
    {
        ++calls["stat"];
        return real().stat(path, status);
    }
    int open(const QString &path, int flags) override
    {
        ++calls["open"];
        if (beforeOpen)
            beforeOpen();
        if (failOpenForWriting && (flags & O_ACCMODE) != O_RDONLY)
            return fail(EROFS);
        return real().open(path, flags);
    }
    int fstat(int fd, struct stat *status) override
    {
        ++calls["fstat"];
        return real().fstat(fd, status);
    }
    ssize_t pread(int fd, void *buffer, size_t count, off_t offset) override
    {
        if (++calls["pread"] == failingPread)
            return fail(EIO);
        return real().pread(fd, buffer, count, offset);
    }
    ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset) override
    {
        const int call = ++calls["pwrite"];
        if (beforePwrite)
            beforePwrite(call);
        if (failingPwrite > 0 &&
            (call == failingPwrite || (failLaterPwrites && call > failingPwrite)))
            return fail(pwriteError);
        return real().pwrite(fd, buffer, oneByteAtATime ? 1 : count, offset);
    }
    int fsync(int fd) override
    {
        if (++calls["fsync"] == failingFsync)
            return fail(EIO);
        return real().fsync(fd);
    }
    int close(int fd) override
    {
        ++calls["close"];
        return real().close(fd);
    }

private:
    static kestrune::FileLayer &real() { return kestrune::FileLayer::system(); }
    static int fail(int error)
    {
        errno = error;
        return -1;
    }
};

} // namespace testing
