/*
 * Turns system failures into a reason and, where one helps, a next step for the user. errorFrom
 * maps errno values, with its own words for the common ones and the system's text for the rest.
 * writeError blames a failed write on the process's file-size limit only when that limit explains
 * it. procProblem tells an unmounted /proc apart from one that does not show the editor's files.
 */
#include "PosixErrors.h"

#include <cerrno>
#include <sys/resource.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

namespace kestrune::posix {

FileError errorFrom(int error)
{
    // These cases use the same words as the Windows layer, so both builds report a missing file or
    // a full disk alike.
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
        // The system's text is lower-cased at its start so that it reads on within the message's
        // sentence.
        QString reason = qt_error_string(error);
        if (!reason.isEmpty())
            reason[0] = reason[0].toLower();
        return FileError(reason);
    }
    }
}

FileError writeError(int error, qint64 offset, qint64 count)
{
    struct rlimit limit
    {};
    // EFBIG is put down to the limit only when getrlimit succeeds, the limit is finite and the
    // write reaches past it. For example, with a limit of 1000, a write of 20 bytes at offset 990
    // ends at 1010 and names the limit. Any other EFBIG gets errorFrom's generic text.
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

FileError inexactName()
{
    return FileError(
        QStringLiteral("its name cannot be represented exactly as a file name"),
        QStringLiteral("Rename the file to a name of letters and digits, and open it again."));
}

FileError leased()
{
    return FileError(
        QStringLiteral("another program is using the file, and has been asked to let go of it (it "
                       "holds a lease on it)"),
        QStringLiteral("Wait a moment, or close the game in the emulator, and try again."));
}

#ifdef __linux__
FileError procProblem()
{
    constexpr decltype(statfs::f_type) ProcMagic = 0x9fa0;
    struct statfs found
    {};
    // A failed statfs, or a file system type other than the one named ProcMagic, means /proc is
    // not mounted. Otherwise /proc is there but hides the editor's own entries.
    if (::statfs("/proc", &found) != 0 || found.f_type != ProcMagic)
        return FileError(
            QStringLiteral("the editor cannot open it safely here: /proc is not mounted, and "
                           "without it the editor cannot make sure that another program has not "
                           "put a pipe or device in the file's place"),
            QStringLiteral("Mount /proc, as every desktop system has it, and open the file "
                           "again."));
    return FileError(
        QStringLiteral("the editor cannot open it safely here: /proc is mounted, but does not "
                       "show the editor's own open files (they are hidden, or it is the /proc of "
                       "another PID namespace), and without them the editor cannot make sure "
                       "that another program has not put a pipe or device in the file's place"),
        QStringLiteral("Mount a /proc of the editor's own PID namespace, as every desktop system "
                       "has it, and open the file again."));
}
#endif

} // namespace kestrune::posix
