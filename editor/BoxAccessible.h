#pragma once

// What a screen reader reads of the editor's boxes.

class QLineEdit;

namespace kestrune {

// From now on a screen reader reads `box` through the editor's own account of it, which differs
// from Qt's in one point: the box's text is one run of text attributes from its first character
// to its last. Qt's account gives a run of no length at every offset, and a screen reader that
// reads a box run by run (Orca does) stops one character short: 127 is heard as "12", 7 as
// nothing. Everything else reads as Qt's own account reads it: role, name, description, value,
// states, selection, caret, characters and their places, and editing.
void readWholeByScreenReaders(QLineEdit *box);

} // namespace kestrune
