#include "StateFileNumber.h"

#include "FileIo.h"

#include <algorithm>

namespace kestrune {

namespace {

// Why a file of this kind cannot be a save state, or null when it can.
FileError kindReason(const FileStatus &status)
{
    switch (status.kind) {
    case FileKind::Regular:
        return FileError();
    case FileKind::Folder:
        return FileError(QStringLiteral("it is a folder, not a save state"), chooseTheFileItself());
    case FileKind::Other:
        break;
    }
    return notAFile();
}

// The containers some emulators compress their save states into, by the bytes they start with.
// The offsets the editor knows hold only in an uncompressed state: read as one, such a file shows
// nonsense, and a save would write into the compressed stream and ruin it.
struct CompressedSignature
{
    const char *format;
    QByteArrayView start;
};
constexpr CompressedSignature CompressedSignatures[]{
    // gzip's two magic bytes and its only compression method, deflate (8): an emulator's own
    // header may well start with the two bytes alone.
    {"gzip", QByteArrayView("\x1f\x8b\x08", 3)},
    {"zip", QByteArrayView("PK\x03\x04", 4)},
    {"zstd", QByteArrayView("\x28\xb5\x2f\xfd", 4)},
    {"xz", QByteArrayView("\xfd"
                          "7zXZ\x00",
                          6)},
    {"7-Zip", QByteArrayView("7z\xbc\xaf\x27\x1c", 6)},
    {"lz4", QByteArrayView("\x04\x22\x4d\x18", 4)}, // a frame
    {"lz4", QByteArrayView("\x02\x21\x4c\x18", 4)}, // the legacy format
};

// The compressed format a file starting with `head` is in, or nothing when it is none of them.
std::optional<QString> compressedFormat(QByteArrayView head)
{
    for (const CompressedSignature &signature : CompressedSignatures) {
        if (head.startsWith(signature.start))
            return QString::fromLatin1(signature.format);
    }
    // bzip2: "BZh" and the block size, a digit from 1 to 9.
    if (head.startsWith("BZh") && head.size() > 3 && head[3] >= '1' && head[3] <= '9')
        return QStringLiteral("bzip2");
    // A skippable frame, which zstd and lz4 share (pzstd starts its streams with one): a first
    // byte from 0x50 to 0x5F, then 2A 4D 18.
    if (head.size() >= 4 && (static_cast<quint8>(head[0]) & 0xF0) == 0x50 &&
        head.sliced(1, 3) == QByteArrayView("\x2a\x4d\x18", 3))
        return QStringLiteral("zstd or lz4, starting with a skippable frame");
    return std::nullopt;
}

const FileError NoLongerTheOpenedFile(
    QStringLiteral("the path no longer names the file that was opened (another file took its "
                   "place, or the file was moved)"));

} // namespace

StateFileNumber::StateFileNumber(FileLayer &files, const QString &path, FileAccess access,
                                 std::optional<FileIdentity> expected)
    : m_files(files)
{
    FileStatus named;
    if (const FileError error = m_files.pathStatus(path, &named)) {
        m_failure = error;
        return;
    }
    if (FileError reason = kindReason(named)) {
        m_failure = reason;
        return;
    }
    if (expected && named.identity != *expected) {
        m_failure = NoLongerTheOpenedFile;
        m_elsewhere = true;
        return;
    }
    FileLayer::Handle file = 0;
    if (const FileError error = m_files.open(path, access, &file)) {
        m_failure = error;
        return;
    }
    m_file = file;
    FileStatus opened;
    if (const FileError error = m_files.fileStatus(file, &opened)) {
        m_failure = error;
        return;
    }
    if (opened.identity != named.identity) {
        m_failure = FileError(
            QStringLiteral("another file took its place while it was being opened"),
            QStringLiteral("Wait until the emulator has finished saving, and try again."));
        return;
    }
    if (FileError reason = kindReason(opened)) {
        m_failure = reason;
        return;
    }
    // The start first, as much of it as there is: a compressed state is named as one (with the
    // advice to decompress it) even when it is shorter than any save state, as most are.
    QByteArray start(static_cast<qsizetype>(std::min<qint64>(StartLength, opened.size)), '\0');
    if (FileError reason = readFully(m_files, file, start.data(), start.size(), 0)) {
        m_failure = reason;
        return;
    }
    if (std::optional<QString> format = compressedFormat(start)) {
        m_failure = FileError(
            QStringLiteral("it is compressed (%1), and the editor edits only uncompressed save "
                           "states")
                .arg(*format),
            QStringLiteral("Save the state again with the emulator set to save states "
                           "uncompressed, or decompress the file with an archiver, and open the "
                           "result."));
        return;
    }
    if (opened.size < MinimumStateFileSize) {
        m_failure = FileError(QStringLiteral("it is %1 long; a save state holds at least %2")
                                  .arg(byteCount(opened.size), byteCount(MinimumStateFileSize)),
                              QStringLiteral("Check that you chose the right file, or save the "
                                             "state again in the emulator, and open it again."));
        return;
    }
    m_start = start;
    m_size = opened.size;
    m_identity = opened.identity;
}

} // namespace kestrune
