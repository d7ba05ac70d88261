/*
 * Turns the file layer's partial reads and writes into loops that move an exact byte count or
 * return a FileError saying why not. readFully and writeFully advance buffer and offset by each
 * call's count. lengthChange compares an open file's size with the expected one.
 */
#include "FileIo.h"

namespace kestrune {

QString byteCount(qint64 count)
{
    // Only 1 takes the singular: 0 gives "0 bytes", 64 gives "64 bytes".
    return count == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(count);
}

FileError readFully(FileLayer &files, FileLayer::Handle file, char *buffer, qint64 count,
                    qint64 offset)
{
    while (count > 0) {
        qint64 got = 0;
        if (FileError error = files.read(file, offset, buffer, count, &got))
            return error;
        // The layer reports the end of the file as a 0-byte read; without this check a shortened
        // file would keep the loop spinning forever.
        if (got == 0)
            return FileError(
                QStringLiteral("it ended early; another program may have shortened it"),
                QStringLiteral("Wait until the emulator has finished saving, and try again."));
        buffer += got;
        count -= got;
        offset += got;
    }
    return FileError();
}

FileError writeFully(FileLayer &files, FileLayer::Handle file, const char *buffer, qint64 count,
                     qint64 offset, qint64 *written)
{
    *written = 0;
    while (*written < count) {
        qint64 put = 0;
        if (FileError error =
                files.write(file, offset + *written, buffer + *written, count - *written, &put))
            return error;
        // A write that moves nothing would otherwise repeat forever; *written still holds what
        // went out before.
        if (put == 0)
            return FileError(QStringLiteral("the disk took none of the bytes"),
                             QStringLiteral("Free some space on the disk and save again."));
        *written += put;
    }
    return FileError();
}

FileError lengthChange(FileLayer &files, FileLayer::Handle file, qint64 expected)
{
    FileStatus status;
    if (FileError error = files.fileStatus(file, &status))
        return error;
    // Expected 10159 against a file now empty gives "from 10159 bytes to 0 bytes".
    if (status.size == expected)
        return FileError();
    return FileError(
        QStringLiteral("another program changed its length while it was being saved (from %1 to "
                       "%2)")
            .arg(byteCount(expected), byteCount(status.size)));
}

} // namespace kestrune
