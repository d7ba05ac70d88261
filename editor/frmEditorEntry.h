#pragma once

// The entry rules wired to the editor's boxes.

#include "FieldTable.h"

class QLineEdit;

namespace kestrune {

// Wires `field`'s entry rule to its box: the name's key filter to the name box, every key, input
// method text and paste passing it; a numeric field's limit to its box, applied at each change of
// its text. The wiring lives in the box's own context and goes with it.
void wireEntryRule(QLineEdit *box, const EditableField &field);

} // namespace kestrune
