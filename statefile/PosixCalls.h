#pragma once

// What every part of the POSIX file layer uses to call the system.

#include <cerrno>

namespace kestrune::posix {

// Retries a call that a signal interrupted before it did anything.
template <typename Call> auto retryOnInterrupt(Call call)
{
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

} // namespace kestrune::posix
