#pragma once

// The load's steps: the file is opened as a save state, the bytes of every field are read, and
// only then are the fields shown.

#include "Process.h"

namespace kestrune {

StateFileResult loadStateFile(const QString &path, EditorFields &fields, FileLayer &files);

} // namespace kestrune
