#include "FileIo.h"

namespace kestrune {

QString byteCount(qint64 count)
{
    return count == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(count);
}

std::optional<QString> readFully(FileLayer &files, FileLayer::Handle file, char *buffer,
                                 qint64 count, qint64 offset)
{
    while (count > 0) {
        qint64 got = 0;
        if (const FileError error = files.read(file, offset, buffer, count, &got))
            return error.reason();
        if (got == 0)
            return QStringLiteral("it ended early; another program may have shortened it");
        buffer += got;
        count -= got;
        offset += got;
    }
    return std::nullopt;
}

std::optional<QString> writeFully(FileLayer &files, FileLayer::Handle file, const char *buffer,
                                  qint64 count, qint64 offset, qint64 *written)
{
    *written = 0;
    while (*written < count) {
        qint64 put = 0;
        if (const FileError error =
                files.write(file, offset + *written, buffer + *written, count - *written, &put))
            return error.reason();
        if (put == 0)
            return QStringLiteral("the disk took none of the bytes");
        *written += put;
    }
    return std::nullopt;
}

std::optional<QString> lengthChange(FileLayer &files, FileLayer::Handle file, qint64 expected)
{
    FileStatus status;
    if (const FileError error = files.fileStatus(file, &status))
        return error.reason();
    if (status.size == expected)
        return std::nullopt;
    return QStringLiteral(
               "another program changed its length while it was being saved (from %1 to %2)")
        .arg(byteCount(expected), byteCount(status.size));
}

} // namespace kestrune
