// Invariant checks: on in debug and sanitizer builds, where a broken one stops the program and
// says which and where; compiled away unevaluated in a release build.
#include "core/base/Assert.h"

#include <gtest/gtest.h>

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SANITIZED_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SANITIZED_BUILD 1
#endif

int Evaluations = 0;

bool Counted(bool value) {
    ++Evaluations;
    return value;
}

TEST(Assert, SanitizerAndDebugBuildsCheckInvariants) {
#if defined(SANITIZED_BUILD) || !defined(NDEBUG)
    EXPECT_EQ(KALVORIS_ASSERTS_ENABLED, 1);
#else
    EXPECT_EQ(KALVORIS_ASSERTS_ENABLED, 0);
#endif
}

TEST(Assert, AHoldingInvariantIsEvaluatedOnceWhenChecked) {
    Evaluations = 0;
    KALVORIS_ASSERT(Counted(true), "holds");
    EXPECT_EQ(Evaluations, KALVORIS_ASSERTS_ENABLED ? 1 : 0);
}

TEST(AssertDeathTest, ABrokenInvariantStopsWithItsMessageConditionAndPlace) {
    if (!KALVORIS_ASSERTS_ENABLED) {
        Evaluations = 0;
        KALVORIS_ASSERT(Counted(false), "never evaluated");
        EXPECT_EQ(Evaluations, 0) << "a release build must not pay for the check";
        return;
    }
    const int size = 3;
    EXPECT_DEATH(KALVORIS_ASSERT(size < 2, "the table has its five sheets"),
                 "Assert_test\\.cpp:[0-9]+: assertion failed: the table has its five sheets "
                 "\\(size < 2\\)");
}

} // namespace
