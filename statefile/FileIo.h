#pragma once

// Reading and writing a save state's bytes through the file layer: whole counts or a reason why
// not, and the check that another program has not changed the file's length.

#include "FileLayer.h"

#include <QString>

namespace kestrune {

// A count of bytes as a message says it: "1 byte", "64 bytes".
QString byteCount(qint64 count);

// Reads exactly `count` bytes at `offset`; why not, when it cannot.
FileError readFully(FileLayer &files, FileLayer::Handle file, char *buffer, qint64 count,
                    qint64 offset);

// Writes exactly `count` bytes at `offset`; why not, when it cannot, and how many went out
// before it failed.
FileError writeFully(FileLayer &files, FileLayer::Handle file, const char *buffer, qint64 count,
                     qint64 offset, qint64 *written);

// Why the open file no longer has the length it had when it was checked, or null when it still
// has. Another program that shortens the file under the save would otherwise have it
// stretched back with zeros by the writes, and the save would report success.
FileError lengthChange(FileLayer &files, FileLayer::Handle file, qint64 expected);

} // namespace kestrune
