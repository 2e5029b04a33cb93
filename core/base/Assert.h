#pragma once

// Invariants the code relies on, checked in debug and sanitizer builds. A release build drops
// the check and never evaluates the condition, so a condition must have no side effects. Input
// from outside (files, peers, scripts) is validated with an error, never asserted.
//
//   KALVORIS_ASSERT(top < kStackSize, "the plan reserved room for every operand it pushes");

#if !defined(NDEBUG) || defined(KALVORIS_ENABLE_ASSERTS)
#define KALVORIS_ASSERTS_ENABLED 1
#else
#define KALVORIS_ASSERTS_ENABLED 0
#endif

namespace kalvoris {

// Writes the failed condition, its message and where it stands to standard error, then aborts.
[[noreturn]] void AssertionFailed(const char* condition, const char* message, const char* file,
                                  int line) noexcept;

} // namespace kalvoris

#if KALVORIS_ASSERTS_ENABLED
#define KALVORIS_ASSERT(cond, message)                                                             \
    do {                                                                                           \
        if (!(cond)) [[unlikely]]                                                                  \
            ::kalvoris::AssertionFailed(#cond, (message), __FILE__, __LINE__);                     \
    } while (false)
#else
// Still compiled, so a release build catches a condition that no longer builds.
#define KALVORIS_ASSERT(cond, message)                                                             \
    do {                                                                                           \
        static_cast<void>(sizeof(!(cond)));                                                        \
        static_cast<void>(sizeof(message));                                                        \
    } while (false)
#endif
