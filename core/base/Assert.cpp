/*
 * Reports a failed assertion on standard error as file:line, message and condition, flushes the
 * stream, then aborts.
 */
#include "core/base/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace kalvoris {

void AssertionFailed(const char* condition, const char* message, const char* file,
                     int line) noexcept {
    std::fprintf(stderr, "%s:%d: assertion failed: %s (%s)\n", file, line, message, condition);
    std::fflush(stderr);
    std::abort();
}

} // namespace kalvoris
