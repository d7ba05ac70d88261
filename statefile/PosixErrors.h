#pragma once

// The POSIX file layer's words for what the system refused: errno values, and the causes the
// layer finds itself (a name the system cannot be handed, another program's lease, a /proc that
// cannot tie a path to the file opened).

#include "FileLayer.h"

namespace kestrune::posix {

// The words for errno value `error`.
FileError errorFrom(int error);

// Why a write of `count` bytes at `offset` failed with `error`: past the file-size limit of the
// process (ulimit -f) a write fails with EFBIG, as it does past the largest file the file system
// holds, and the limit is then named as such.
FileError writeError(int error, qint64 offset, qint64 count);

// A name cut at a NUL character, or one that does not survive the conversion to file-name bytes.
FileError inexactName();

// Opened without waiting, a file another program holds a lease on is refused at once; the system
// tells that program to let go.
FileError leased();

#ifdef __linux__
// Why an open file could not be reopened through /proc/self/fd, where its entry is missing:
// /proc is not mounted, or is not the editor's own.
FileError procProblem();
#endif

} // namespace kestrune::posix
