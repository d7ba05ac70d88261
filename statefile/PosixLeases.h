#pragma once

// The write lease a save holds on Linux, which keeps other programs from opening or truncating
// the file by name until the editor closes it (elsewhere there is none).

namespace kestrune::posix {

// Takes a write lease on the open file `fd`; false where the system refuses one.
bool takeWriteLease(int fd);

// Whether the lease taken on `fd` still stands: held, or asked by another program to let go (that
// program waits until the editor closes the file). False once the system has ended it.
bool writeLeaseStands(int fd);

// Another program's open of a leased file sends SIGIO, which ends the program by default. The
// lease ends when the file is closed, so the signal needs no answer: it is ignored, unless the
// program has a handler of its own for it.
void ignoreLeaseBreakSignal();

} // namespace kestrune::posix
