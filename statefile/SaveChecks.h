#pragma once

// The save's writes and what it makes sure of after them: the bytes on the disk, what stands in
// the file, its start, and that it is still the file at the path.

#include "Failures.h"
#include "Patch.h"

#include <QByteArray>
#include <optional>
#include <vector>

namespace kestrune {

class StateFileNumber;

// The file's bytes from the first one the save writes or the window shows to the last. Read
// before the writes, for the check that the window's values still stand in the file and for
// putting back what went out when a write fails part-way; then what must stand there after them.
struct Region
{
    qint64 start = 0;
    QByteArray bytes;
};

// Writes the runs in order; when one fails, puts back what had gone out, as `original` held it.
std::optional<SaveFailure> writeRuns(const QString &path, FileLayer &files,
                                     const StateFileNumber &file, const std::vector<Run> &runs,
                                     const Region &original);

// Puts the writes on the disk, and checks that the file still has its length.
std::optional<SaveFailure> flushToDisk(const QString &path, FileLayer &files,
                                       const StateFileNumber &file);

// Another program may have rewritten the file between two writes, or shortened it and had it
// stretched back by the next one: what stands there now must be what the save wrote, and what
// was there before in between.
std::optional<SaveFailure> checkWhatStands(const QString &path, FileLayer &files,
                                           const StateFileNumber &file, const Region &expected);

// Its start, which the save never writes, must be as it was at the open: a file emptied and
// stretched back meanwhile may read back as written where the save wrote (zeros in unused
// inventory slots, say) and yet have lost everything else.
std::optional<SaveFailure> checkStart(const QString &path, FileLayer &files,
                                      const StateFileNumber &file);

// The file must still be the one at the path: one moved away, replaced or deleted during the
// save took the changes with it.
std::optional<SaveFailure> checkStillAtPath(const QString &path, FileLayer &files,
                                            const StateFileNumber &file);

} // namespace kestrune
