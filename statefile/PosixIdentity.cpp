#include "PosixIdentity.h"

#include "PosixCalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#endif

namespace kestrune::posix {

namespace {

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

} // namespace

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

} // namespace kestrune::posix
