#pragma once

// The save's steps, each a function that makes sure of one thing; the first that fails ends the
// save with what became of the file.

#include "Failures.h"
#include "OpenedFile.h"
#include "Process.h"

#include <optional>
#include <variant>

namespace kestrune {

// Writes the fields into the save state at `path` and makes sure they stand there, to what the
// file then holds, or why not. `writing` turns true just before the first write, for a failure
// thrown from within to say what became of the file.
std::variant<OpenedFile, SaveFailure> saveStateFile(const QString &path, EditorFields &fields,
                                                    FileLayer &files,
                                                    const std::optional<OpenedFile> &opened,
                                                    bool &writing);

} // namespace kestrune
