#pragma once

// Which file a path or an open descriptor is, and what kind: the device and inode, with the
// file's birth time where the system can tell it.

#include "FileLayer.h"

namespace kestrune::posix {

// What `path` names, or with an empty path what the descriptor `fd` is; 0, or -1 with errno.
// Where the system can tell, the identity holds the file's birth time, which tells a file made
// anew at a freed inode number from the one that had it before.
int lookAt(int fd, const char *path, FileStatus *status);

} // namespace kestrune::posix
