#include "FieldTable.h"

#include <algorithm>

namespace kestrune {

const EditableField &fieldFor(FieldId id)
{
    return *std::find_if(EditableFields.begin(), EditableFields.end(),
                         [id](const EditableField &field) { return field.id == id; });
}

const FillGroup &fillGroupFor(Fill id)
{
    return *std::find_if(FillGroups.begin(), FillGroups.end(),
                         [id](const FillGroup &group) { return group.id == id; });
}

} // namespace kestrune
