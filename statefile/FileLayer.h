#pragma once

// The few file services the load and the save use, behind one seam: one implementation for each
// platform (FileLayer_posix.cpp, FileLayer_windows.cpp), and tests that make calls fail on
// purpose and count them. Every call says why it failed in words for the user.

#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <utility>

namespace kestrune {

// Why a file call failed, in words for the user ("there is no such file"), and where the cause
// calls for one, what the user can do about it ("Choose the file again with File > Open."); null
// when it did not fail.
class FileError
{
public:
    FileError() = default;
    explicit FileError(QString reason, QString nextStep = QString())
        : m_reason(std::move(reason)), m_nextStep(std::move(nextStep))
    {}

    bool failed() const { return !m_reason.isNull(); }
    explicit operator bool() const { return failed(); }
    const QString &reason() const { return m_reason; }
    // A whole sentence, or empty where the cause calls for nothing of its own.
    const QString &nextStep() const { return m_nextStep; }

private:
    QString m_reason;
    QString m_nextStep;
};

// What to do about a file that is not where it was, and about a path that names no save state.
inline QString chooseAgain()
{
    return QStringLiteral("Choose the save state again with File > Open.");
}
inline QString chooseTheFileItself()
{
    return QStringLiteral("Choose the save state file itself with File > Open.");
}

enum class FileKind
{
    Regular,
    Folder,
    Other // a pipe, a device, a socket: nothing a save state can be
};

// Which file a path named: the device and inode on POSIX systems, with the file's birth time
// where the file system records one; on Windows the volume's serial number and the file's index
// on it, which on NTFS holds a sequence number that changes when the index is used again.
struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    // When the file was made (0 and 0 where the file system does not say, or says what is not
    // the file's own, as overlayfs does). A program that deletes a file and writes it anew, or
    // renames a new one over it, often gets the freed inode number again, and then a birth time
    // of its own, unless the file system's clock has not moved on since the old file was made
    // (a tick of a few milliseconds, or a whole second on file systems that keep no finer time).
    std::int64_t bornSeconds = 0;
    std::uint32_t bornNanoseconds = 0;

    bool operator==(const FileIdentity &) const = default;
};

// What a path names, or what an open file is.
struct FileStatus
{
    FileKind kind = FileKind::Other;
    qint64 size = 0;
    FileIdentity identity;
};

// How the system spells a path: Windows takes a file on another computer's share as a path
// (\\host\share\...) and puts the drive first; POSIX systems have one tree of their own.
enum class PathSyntax
{
    Posix,
    Windows
};

// The syntax of the system the editor runs on, set by its file layer.
PathSyntax systemPathSyntax();

enum class FileAccess
{
    Read,
    ReadWrite
};

// Why an open was refused, in words for the user: the file's permissions (or, on Windows, its
// read-only mark) do not let the user's account read it or change it, or the drive it is on
// takes no writes.
enum class Refusal
{
    Permissions,
    ReadOnlyDrive
};
inline FileError accessRefused(FileAccess access, Refusal why)
{
    if (why == Refusal::ReadOnlyDrive)
        return FileError(QStringLiteral("it is on a drive or disk that takes no changes"),
                         QStringLiteral("Copy the file to a folder of your own, open the copy and "
                                        "save there."));
    if (access == FileAccess::Read)
        return FileError(QStringLiteral("your account is not allowed to read it"),
                         QStringLiteral("Open it as the user who saved it, or have its "
                                        "permissions changed so that your account may read it."));
    return FileError(QStringLiteral("it is read-only, or your account is not allowed to change it"),
                     QStringLiteral("Make the file writable, or copy it to a folder of your own, "
                                    "open the copy and save there."));
}

// Why a pipe, a device or a socket at the path is refused, in words for the user.
inline FileError notAFile()
{
    return FileError(QStringLiteral("it is a pipe, a device or the like, not a file that can "
                                    "hold a save state"),
                     chooseTheFileItself());
}

class FileLayer
{
public:
    // An open file, as the layer names it.
    using Handle = std::intptr_t;

    virtual ~FileLayer() = default;

    // What `path` names, looked at without opening it for reading or writing (Windows looks
    // through a handle that reads attributes only). A symbolic link is followed, as by open.
    virtual FileError pathStatus(const QString &path, FileStatus *status) = 0;
    // Opens an existing file, sharing it with other programs; never creates, truncates or waits
    // for one. On Windows a file opened for writing is shared for reading only, so that no other
    // program writes, replaces or deletes it while it is open, unless another program has it
    // open for writing already: then it is shared as the other program allows.
    virtual FileError open(const QString &path, FileAccess access, Handle *file) = 0;
    // Keeps other programs from changing the open file until it is closed, where the system can;
    // false where it cannot. On Linux a write lease holds back another program's open or
    // truncation of the file by name (for the lease-break time at most, 45 s unless the system
    // is set otherwise); the lease is refused while another program has the file open, to a user
    // who does not own it (root excepted), and by file systems that keep no leases. On Windows,
    // true for a file opened for writing without sharing its writing.
    virtual bool keepOthersOut(Handle file) = 0;
    // After keepOthersOut gave true: true while no other program can have changed the file
    // since. On Linux the lease is still there, held, or asked by another program to let go
    // (that program waits until the editor closes the file); false once the system has ended
    // it, which it does when the editor has not let go within the lease-break time (an editor
    // stopped by a debugger or a frozen session) and lets the waiting program in. On Windows
    // what the open shared cannot be taken back: always true.
    virtual bool stillKeepsOthersOut(Handle file) = 0;
    virtual FileError fileStatus(Handle file, FileStatus *status) = 0;
    // Reads or writes up to `count` bytes at `offset`; `*done` says how many. A read of 0 bytes
    // is the end of the file.
    virtual FileError read(Handle file, qint64 offset, char *buffer, qint64 count,
                           qint64 *done) = 0;
    virtual FileError write(Handle file, qint64 offset, const char *buffer, qint64 count,
                            qint64 *done) = 0;
    // Puts what was written on the disk.
    virtual FileError flush(Handle file) = 0;
    virtual void close(Handle file) = 0;

    // The machine's own files. On POSIX systems a write past the process's file-size limit
    // fails with an error instead of ending the program.
    static FileLayer &system();
};

// The words the machine's file layer gives for one of the system's error codes (errno on POSIX
// systems, GetLastError's on Windows).
FileError systemError(unsigned long code);

} // namespace kestrune
