#include "platform/ipc/ChildProgram.h"

#include <csignal>
#include <gtest/gtest.h>

using kalvoris::ipc::ChildProgram;

namespace {

// A wait ends when the child does, with its status, and a child still running is waited for no
// longer than asked.
TEST(ChildProgram, WaitEndsWithTheChildOrItsTimeOut) {
    ChildProgram quick;
    ASSERT_TRUE(quick.Start("/bin/sh", {"-c", "sleep 0.05; exit 3"}));
    EXPECT_EQ(quick.Wait(600000), 3);
    EXPECT_FALSE(quick.Running());

    ChildProgram slow;
    ASSERT_TRUE(slow.Start("/bin/sh", {"-c", "exec sleep 600"}));
    EXPECT_EQ(slow.Wait(20), -1);
    EXPECT_TRUE(slow.Running());
    EXPECT_EQ(slow.Stop(600000), 128 + SIGTERM);
}

} // namespace
