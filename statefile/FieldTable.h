#pragma once

// Where a Kestrune save state keeps what the editor changes. The program knows nothing else of
// the file: every read and write lands on one of the offsets below, and every other byte of the
// file is left as it is. The load, the save and the editor's entry rules all read these tables.

#include <QtGlobal>
#include <algorithm>
#include <array>
#include <span>

namespace kestrune {

// The eight editable fields, in the order the load sets them and the save converts them.
enum class FieldId
{
    Name,
    HPL,
    HPR,
    Str1,
    Str2,
    Def1,
    Def2,
    Level
};

struct EditableField
{
    FieldId id;
    const char *control;     // object name of the editor control that shows the field
    const char *description; // how an error message names the field
    qint64 offset;           // first byte in the file
    int width;               // bytes in the file
    int valueLimit;          // largest number the editor lets stand; 0 for the name
    int maxLength;           // characters the user may type into the box; 0 for no limit

    bool isNumeric() const { return valueLimit > 0; }
};

inline constexpr std::array<EditableField, 8> EditableFields{{
    {FieldId::Name, "txtName", "Name", 10149, 10, 0, 10},
    {FieldId::HPL, "txtHPL", "HP (left box)", 10139, 1, 127, 3},
    {FieldId::HPR, "txtHPR", "HP (right box)", 10141, 1, 127, 3},
    {FieldId::Str1, "txtStr1", "Strength Row 1", 10115, 1, 12, 2},
    {FieldId::Str2, "txtStr2", "Strength Row 2", 10117, 1, 12, 0},
    {FieldId::Def1, "txtDef1", "Defense Row 1", 10119, 1, 12, 2},
    {FieldId::Def2, "txtDef2", "Defense Row 2", 10121, 1, 12, 2},
    {FieldId::Level, "txtLevel", "Level", 10109, 1, 153, 3},
}};

const EditableField &fieldFor(FieldId id);

// The bytes the load reads in one call: from the first editable field to the end of the last.
constexpr qint64 fieldSpanStart()
{
    qint64 start = EditableFields.front().offset;
    for (const EditableField &field : EditableFields)
        start = std::min(start, field.offset);
    return start;
}
constexpr qint64 fieldSpanEnd()
{
    qint64 end = 0;
    for (const EditableField &field : EditableFields)
        end = std::max(end, field.offset + field.width);
    return end;
}
inline constexpr qint64 FieldSpanStart = fieldSpanStart();
inline constexpr qint64 FieldSpanEnd = fieldSpanEnd();

// The inventory: one byte for each item number n from 1 to 64. A fill gives the hero item n by
// writing n into its slot; nothing ever clears a slot or reads one.
inline constexpr int FirstItem = 1;
inline constexpr int LastItem = 64;
constexpr qint64 ItemSlotOffset(int item)
{
    return 10032 + item;
}

// The value a counter fill writes into every byte of its counter; also the level's limit.
inline constexpr quint8 CounterFillValue = 0x99;

// The slots of items 42 and 9, written on every save in this order whatever the check boxes say.
inline constexpr std::array<int, 2> AlwaysWrittenItems{42, 9};

// The eight check boxes, each granting one group of bytes at the next save.
enum class Fill
{
    Armors,
    Emblems,
    Exp,
    Gems,
    Items,
    Magics,
    Stones,
    Swords
};

struct ItemRange
{
    int first;
    int last;
};

// A FillGroup is the set of bytes one check box makes the save write: item numbers into their
// slots, or a counter filled up with CounterFillValue.
struct FillGroup
{
    Fill id;
    const char *control;
    std::span<const ItemRange> items;
    qint64 counterOffset; // 0 when the group fills no counter
    int counterWidth;
};

namespace detail {
inline constexpr ItemRange ArmorItems[]{{10, 16}};
inline constexpr ItemRange EmblemItems[]{{43, 49}};
inline constexpr ItemRange ItemItems[]{{25, 41}, {50, 57}, {64, 64}};
inline constexpr ItemRange MagicItems[]{{17, 23}};
inline constexpr ItemRange StoneItems[]{{58, 63}};
inline constexpr ItemRange SwordItems[]{{1, 8}};
} // namespace detail

// In the order the save applies them.
inline constexpr std::array<FillGroup, 8> FillGroups{{
    {Fill::Armors, "chkArmors", detail::ArmorItems, 0, 0},
    {Fill::Emblems, "chkEmblems", detail::EmblemItems, 0, 0},
    {Fill::Exp, "chkExp", {}, 10123, 4},
    {Fill::Gems, "chkGems", {}, 10105, 3},
    {Fill::Items, "chkItems", detail::ItemItems, 0, 0},
    {Fill::Magics, "chkMagics", detail::MagicItems, 0, 0},
    {Fill::Stones, "chkStones", detail::StoneItems, 0, 0},
    {Fill::Swords, "chkSwords", detail::SwordItems, 0, 0},
}};

// A save state must hold every byte the editor reads or writes; the name, ending at 10158, lies
// furthest in.
constexpr qint64 computeMinimumStateFileSize()
{
    qint64 end = 0;
    for (const EditableField &field : EditableFields)
        end = std::max(end, field.offset + field.width);
    for (const FillGroup &group : FillGroups) {
        for (const ItemRange &range : group.items)
            end = std::max(end, ItemSlotOffset(range.last) + 1);
        end = std::max(end, group.counterOffset + group.counterWidth);
    }
    return end;
}
inline constexpr qint64 MinimumStateFileSize = computeMinimumStateFileSize();
static_assert(MinimumStateFileSize == 10159);

// Calls write(offset, value) for every byte the group writes, in order.
template <typename Write> void forEachFillByte(const FillGroup &group, Write &&write)
{
    for (const ItemRange &range : group.items) {
        for (int item = range.first; item <= range.last; ++item)
            write(ItemSlotOffset(item), static_cast<quint8>(item));
    }
    for (int i = 0; i < group.counterWidth; ++i)
        write(group.counterOffset + i, CounterFillValue);
}

} // namespace kestrune
