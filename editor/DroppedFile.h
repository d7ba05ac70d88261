#pragma once

// What a drop on the editor window brings: exactly one `file:` address in the drag's list, taken
// from the bytes the drag source sent (Qt's own reading of the list turns bytes that are not
// UTF-8 into a look-alike before anyone could tell). Either the path it names, spelt exactly,
// or why it is refused.

#include "FileLayer.h"

#include <QByteArray>
#include <QString>
#include <optional>

class QMimeData;

namespace kestrune {

struct DroppedFile
{
    QByteArray address;
    QString path;
    QString refusal; // null when the path can be opened
};

// The file a drop of `data` brings, or nothing when it brings no single `file:` address. The
// address is read by the rules of a system with path syntax `syntax`: only Windows names a file
// on another computer by a path (\\host\share\...), and opens it as File > Open would.
std::optional<DroppedFile> droppedStateFile(const QMimeData *data,
                                            PathSyntax syntax = systemPathSyntax());

// An address as a message shows it: its bytes, with those that are no printable ASCII
// percent-encoded, so that a byte that is not UTF-8 shows as what it is.
QString shownAddress(const QByteArray &address);

} // namespace kestrune
