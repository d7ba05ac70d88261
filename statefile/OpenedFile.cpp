/*
 * Records each field's bytes from a span read out of the file, and later compares a fresh reading
 * against that record. ShownBytes::from cuts each field out by its offset relative to the span's
 * start. changeSinceOpen checks a stored reason first, then the length, then each field's bytes,
 * and builds a message naming every field that differs.
 */
#include "OpenedFile.h"

#include "FileIo.h"

#include <QStringList>

namespace kestrune {

ShownBytes ShownBytes::from(QByteArrayView bytes, qint64 start)
{
    ShownBytes shown;
    for (const EditableField &field : EditableFields) {
        // Precondition: the span covers every field in the table, or the slice below would fall
        // outside it.
        Q_ASSERT(field.offset >= start && field.offset + field.width <= start + bytes.size());
        shown.m_bytes[static_cast<std::size_t>(field.id)] =
            bytes.sliced(field.offset - start, field.width).toByteArray();
    }
    return shown;
}

std::optional<QString> changeSinceOpen(const OpenedFile &opened, qint64 size, const ShownBytes &now)
{
    // A reason stored after a failed save wins, even when the length and bytes still match.
    if (!opened.unknownBecause.isEmpty())
        return opened.unknownBecause;
    if (size != opened.size)
        return QStringLiteral("another program changed the file since it was opened: its "
                              "length went from %1 to %2")
            .arg(byteCount(opened.size), byteCount(size));
    QStringList changed;
    for (const EditableField &field : EditableFields) {
        if (now.of(field.id) != opened.shown.of(field.id))
            changed << QString::fromLatin1(field.description);
    }
    if (changed.isEmpty())
        return std::nullopt;
    // With the changed fields A, B and C the text reads "A, B and C in it have changed". With only
    // A, the list is empty after takeLast, so it reads "A in it has changed".
    const QString last = changed.takeLast();
    const QString fields = changed.isEmpty() ? last : changed.join(", ") + " and " + last;
    return QStringLiteral("another program changed the file since it was opened: %1 in it %2 "
                          "changed")
        .arg(fields, changed.isEmpty() ? QStringLiteral("has") : QStringLiteral("have"));
}

} // namespace kestrune
