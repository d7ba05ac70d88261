#pragma once

// What the editor knows of the save state it opened: which file it is, how long, and the bytes
// of the name and the seven values that the window's fields were loaded from or last saved as.
// A save writes only into that file, and only while it still holds those bytes: an emulator
// that saved the same slot again in the meantime would otherwise get the older values back.

#include "FieldTable.h"
#include "FileLayer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <optional>

namespace kestrune {

// The bytes of the name and the seven values as the file holds them, field by field in table
// order.
class ShownBytes
{
public:
    ShownBytes() = default;
    // Each field's bytes, taken from `bytes`, which holds the file from offset `start` on and
    // covers every field.
    static ShownBytes from(QByteArrayView bytes, qint64 start);

    const QByteArray &of(FieldId id) const { return m_bytes[static_cast<std::size_t>(id)]; }
    bool operator==(const ShownBytes &) const = default;

private:
    std::array<QByteArray, EditableFields.size()> m_bytes;
};

struct OpenedFile
{
    FileIdentity identity;
    qint64 size = 0;
    ShownBytes shown;
    // Why what the window shows is no longer known to stand in the file, once a save failed
    // after it may have written (part-way, or while another program wrote too): the reason the
    // next save gives for its refusal. Empty while it is known.
    QString unknownBecause{};

    bool operator==(const OpenedFile &) const = default;
};

// Why the file, now `size` long and holding `now`, is no longer what the window was given from
// it; nothing when it still is.
std::optional<QString> changeSinceOpen(const OpenedFile &opened, qint64 size,
                                       const ShownBytes &now);

} // namespace kestrune
