/*
 * Finds an editable field's table entry by id, searching EditableFields in order; each FieldId has
 * one.
 */
#include "FieldTable.h"

#include <algorithm>

namespace kestrune {

const EditableField &fieldFor(FieldId id)
{
    return *std::find_if(EditableFields.begin(), EditableFields.end(),
                         [id](const EditableField &field) { return field.id == id; });
}

} // namespace kestrune
