#pragma once

// The few file services the load and the save use, behind one seam so that tests can make them
// fail on purpose and count them. Calls mirror POSIX: -1 and errno on failure.

#include <QString>
#include <sys/stat.h>
#include <sys/types.h>

namespace kestrune {

class FileLayer
{
public:
    virtual ~FileLayer() = default;

    virtual int stat(const QString &path, struct stat *status) = 0;
    virtual int open(const QString &path, int flags) = 0;
    virtual int fstat(int fd, struct stat *status) = 0;
    virtual ssize_t pread(int fd, void *buffer, size_t count, off_t offset) = 0;
    virtual ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset) = 0;
    virtual int fsync(int fd) = 0;
    virtual int close(int fd) = 0;

    // The machine's own files. A write past the process's file-size limit fails with EFBIG
    // instead of ending the program.
    static FileLayer &system();
};

} // namespace kestrune
