// The file layer on Windows: handles from CreateFileW on the path as UTF-16, reads and writes at
// offsets, FlushFileBuffers.

#include "FileLayer.h"

#include <QDir>
#include <algorithm>
#include <set>
#include <windows.h>

namespace kestrune {

namespace {

QString systemMessage(DWORD error)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString message = length > 0 ? QString::fromWCharArray(text, length).trimmed()
                                 : QStringLiteral("system error %1").arg(error);
    LocalFree(text);
    while (message.endsWith(u'.'))
        message.chop(1);
    if (!message.isEmpty())
        message[0] = message[0].toLower();
    return message;
}

const QString InUseNextStep =
    QStringLiteral("Wait a moment, or close the game in the emulator, and try again.");

// The same words the POSIX build uses where the two systems mean the same thing, and the one
// Windows users meet most: the emulator holding the file open without sharing it.
FileError errorFrom(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return FileError(QStringLiteral("there is no such file"), chooseAgain());
    case ERROR_SHARING_VIOLATION:
        return FileError(QStringLiteral("the file is in use by another program"), InUseNextStep);
    case ERROR_LOCK_VIOLATION:
        return FileError(QStringLiteral("another program has locked the part of the file that "
                                        "the editor reads or writes"),
                         InUseNextStep);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return FileError(QStringLiteral("the disk is full"),
                         QStringLiteral("Free some space on the disk and save again."));
    default:
        return FileError(systemMessage(error));
    }
}

FileError lastError()
{
    return errorFrom(GetLastError());
}

const FileError
    InexactName(QStringLiteral("its name cannot be represented exactly as a file name"),
                QStringLiteral("Rename the file to a name of letters and digits, and open it "
                               "again."));
const FileError NotRegular = notAFile();
const FileError TrailingDotOrSpace(
    QStringLiteral("its name ends in a dot or a space, which Windows drops, so that another "
                   "file would be opened"),
    QStringLiteral("Rename the file without the dot or space at its end, and open it again."));

// Windows drops the dots and spaces at the end of a name (x.st0. opens x.st0): such a name is
// refused rather than taken for another file's.
bool endsInDotOrSpace(const QString &path)
{
    for (const QString &part : QDir::fromNativeSeparators(path).split(u'/')) {
        if (part != u"." && part != u".." && (part.endsWith(u'.') || part.endsWith(u' ')))
            return true;
    }
    return false;
}

// DOS device names, which name a device in any folder and with any extension.
bool isDeviceName(const QString &path)
{
    QString name = QDir::fromNativeSeparators(path).section(u'/', -1);
    name = name.section(u'.', 0, 0).trimmed().toUpper();
    static const QStringList Reserved{QStringLiteral("CON"),    QStringLiteral("PRN"),
                                      QStringLiteral("AUX"),    QStringLiteral("NUL"),
                                      QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (Reserved.contains(name))
        return true;
    return name.size() == 4 && (name.startsWith(u"COM") || name.startsWith(u"LPT")) &&
           name.at(3) >= u'0' && name.at(3) <= u'9';
}

// A path in the device namespace (\\.\pipe\..., \\.\COM1, \\?\GLOBALROOT\...): anything but a
// drive or a network share behind the \\?\ or \\.\ prefix.
bool isDevicePath(const QString &native)
{
    if (!native.startsWith(u"\\\\.\\") && !native.startsWith(u"\\\\?\\"))
        return false;
    const QString rest = native.mid(4);
    const bool drive =
        rest.size() >= 3 && rest.at(0).isLetter() && rest.at(1) == u':' && rest.at(2) == u'\\';
    return !drive && !rest.startsWith(u"UNC\\", Qt::CaseInsensitive);
}

// The path as CreateFileW takes it, unchanged but for its separators; a long one (up to 32,767
// units) with the \\?\ prefix that lifts the 260-unit limit.
std::wstring nativePath(const QString &path)
{
    QString native = QDir::toNativeSeparators(path);
    if (native.size() >= MAX_PATH - 12 && !native.startsWith(u"\\\\?\\")) {
        const std::wstring relative = native.toStdWString();
        const DWORD needed = GetFullPathNameW(relative.c_str(), 0, nullptr, nullptr);
        if (needed > 0) {
            std::wstring full(needed, L'\0');
            const DWORD length = GetFullPathNameW(relative.c_str(), needed, full.data(), nullptr);
            full.resize(length);
            native = QString::fromStdWString(full);
            native = native.startsWith(u"\\\\") ? QStringLiteral("\\\\?\\UNC\\") + native.mid(2)
                                                : QStringLiteral("\\\\?\\") + native;
        }
    }
    return native.toStdWString();
}

HANDLE handleOf(FileLayer::Handle file)
{
    return reinterpret_cast<HANDLE>(file);
}

OVERLAPPED at(qint64 offset)
{
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

// One call moves at most this much; the callers loop.
DWORD chunk(qint64 count)
{
    return static_cast<DWORD>(std::min<qint64>(count, 1 << 30));
}

// What an open handle is: its kind, its length, and its identity, the volume's serial number and
// the file's index on it.
FileError describe(HANDLE handle, FileStatus *status)
{
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        *status = FileStatus{};
        return {};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info))
        return lastError();
    status->kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Folder
                   : (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)  ? FileKind::Other
                                                                      : FileKind::Regular;
    status->size = qint64((std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    status->identity = FileIdentity{};
    status->identity.device = info.dwVolumeSerialNumber;
    // On NTFS the index's top 16 bits are a sequence number that changes each time the index
    // is given to a new file.
    status->identity.file = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return {};
}

class WindowsFiles final : public FileLayer
{
public:
    FileError pathStatus(const QString &path, FileStatus *status) override
    {
        if (path.contains(QChar(u'\0')))
            return InexactName;
        if (endsInDotOrSpace(path))
            return TrailingDotOrSpace;
        const std::wstring native = nativePath(path);
        if (isDeviceName(path) || isDevicePath(QString::fromStdWString(native))) {
            *status = FileStatus{};
            return {};
        }
        // Looked at through a handle that may only read the file's attributes: it follows a
        // symbolic link as the open does, and gives the same identity as the open file.
        const HANDLE handle = CreateFileW(native.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                          nullptr); // backup semantics: folders open too
        if (handle == INVALID_HANDLE_VALUE)
            return lastError();
        const FileError error = describe(handle, status);
        CloseHandle(handle);
        return error;
    }
    FileError open(const QString &path, FileAccess access, Handle *file) override
    {
        if (path.contains(QChar(u'\0')))
            return InexactName;
        if (endsInDotOrSpace(path))
            return TrailingDotOrSpace;
        const DWORD rights =
            access == FileAccess::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
        const auto openShared = [&](DWORD sharing) {
            return CreateFileW(nativePath(path).c_str(), rights, sharing, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        constexpr DWORD AllSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        // Opened for writing, the file is shared for reading only: while it is open, another
        // program's open for writing or deleting fails whole, and none writes between the save's
        // check and its write. Where another program has it open for writing already, that open
        // is refused as a sharing violation, and the file is shared as before.
        HANDLE handle = INVALID_HANDLE_VALUE;
        bool alone = false;
        if (access == FileAccess::ReadWrite) {
            handle = openShared(FILE_SHARE_READ);
            alone = handle != INVALID_HANDLE_VALUE;
        }
        if (handle == INVALID_HANDLE_VALUE &&
            (access == FileAccess::Read || GetLastError() == ERROR_SHARING_VIOLATION))
            handle = openShared(AllSharing);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_ACCESS_DENIED)
                return accessRefused(access, Refusal::Permissions);
            if (error == ERROR_WRITE_PROTECT)
                return accessRefused(access, Refusal::ReadOnlyDrive);
            return errorFrom(error);
        }
        *file = reinterpret_cast<Handle>(handle);
        if (alone)
            m_alone.insert(handle);
        return {};
    }
    bool keepOthersOut(Handle file) override { return m_alone.count(handleOf(file)) > 0; }
    bool stillKeepsOthersOut(Handle file) override { return keepOthersOut(file); }
    FileError fileStatus(Handle file, FileStatus *status) override
    {
        return describe(handleOf(file), status);
    }
    FileError read(Handle file, qint64 offset, char *buffer, qint64 count, qint64 *done) override
    {
        OVERLAPPED position = at(offset);
        DWORD got = 0;
        if (!ReadFile(handleOf(file), buffer, chunk(count), &got, &position)) {
            if (GetLastError() != ERROR_HANDLE_EOF)
                return lastError();
            got = 0;
        }
        *done = got;
        return {};
    }
    FileError write(Handle file, qint64 offset, const char *buffer, qint64 count,
                    qint64 *done) override
    {
        OVERLAPPED position = at(offset);
        DWORD put = 0;
        if (!WriteFile(handleOf(file), buffer, chunk(count), &put, &position))
            return lastError();
        *done = put;
        return {};
    }
    FileError flush(Handle file) override
    {
        if (!FlushFileBuffers(handleOf(file)))
            return lastError();
        return {};
    }
    void close(Handle file) override
    {
        m_alone.erase(handleOf(file));
        CloseHandle(handleOf(file));
    }

private:
    // The files open for writing that no other program may write or delete.
    std::set<HANDLE> m_alone;
};

} // namespace

PathSyntax systemPathSyntax()
{
    return PathSyntax::Windows;
}

FileError systemError(unsigned long code)
{
    return errorFrom(static_cast<DWORD>(code));
}

FileLayer &FileLayer::system()
{
    static WindowsFiles files;
    return files;
}

} // namespace kestrune
