#include "Patch.h"

#include "FieldText.h"

#include <cmath>

namespace kestrune {

namespace {

// A field's text as a message quotes it: whole when short, else its start, an ellipsis and its
// length, so that a megabyte pasted into a box makes no message taller than the screen.
QString quotedValue(const QString &text)
{
    constexpr qsizetype Longest = 40;
    constexpr qsizetype Start = 20;
    if (text.size() <= Longest)
        return QStringLiteral("\"%1\"").arg(isolatedText(text));
    // Cut between whole characters: never inside a letter with its accents, a flag or a pair.
    return QStringLiteral("\"%1\u2026\" (%2 characters)")
        .arg(isolatedText(text.left(characterStartAt(text, Start))))
        .arg(text.size());
}

// What is wrong with a text that cannot be stored as a byte.
QString whyNoByte(const QString &text)
{
    const std::optional<double> number = readNumber(text);
    if (!number)
        return QStringLiteral("is no number");
    return std::nearbyint(*number) < 0 ? QStringLiteral("rounds to a number below 0")
                                       : QStringLiteral("rounds to a number above 255");
}

} // namespace

std::optional<QString> buildPatch(const EditorFields &fields, Patch &patch)
{
    const EditableField &name = fieldFor(FieldId::Name);
    const QByteArray NameBuffer = nameToBytes(fields.fieldText(name.id), name.width);
    for (int i = 0; i < name.width; ++i)
        patch.put(name.offset + i, static_cast<quint8>(NameBuffer[i]));

    for (const EditableField &field : EditableFields) {
        if (!field.isNumeric())
            continue;
        const QString text = fields.fieldText(field.id);
        const std::optional<quint8> ByteBuffer = numberTextToByte(text);
        if (!ByteBuffer)
            return QStringLiteral("%1: %2 %3; the field stores a whole number from 0 to 255")
                .arg(QString::fromLatin1(field.description), quotedValue(text), whyNoByte(text));
        patch.put(field.offset, *ByteBuffer);
    }

    for (int item : AlwaysWrittenItems)
        patch.put(ItemSlotOffset(item), static_cast<quint8>(item));
    for (const FillGroup &group : FillGroups) {
        if (fields.isChecked(group.id))
            forEachFillByte(group, [&](qint64 offset, quint8 value) { patch.put(offset, value); });
    }
    return std::nullopt;
}

} // namespace kestrune
