/*
 * Checks that IdReservation hands out id blocks that never overlap, across concurrent processes
 * and later runs. Four children each reserve fifty blocks of ten from 1 and print each block's
 * first id. The parent then checks that the 200 first ids tile 1 to 2000 exactly, and that its own
 * reservations continue past them.
 */
#include "platform/ipc/IdReservation.h"
#include "support/ChildProcess.h"

#include <climits>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

using kalvoris::ipc::IdReservation;
using kalvoris::test::ChildProcess;
using kalvoris::test::IpcTestNamespace;

namespace {

// Reserves blocks of ten from 1 and prints the first id of each.
int reserverMain(const std::vector<std::string>& args) {
    const IdReservation ids("ids-under-test");
    for (int i = 0; i < std::stoi(args.at(0)); ++i) {
        std::printf("%d\n", ids.Reserve(1, 10));
    }
    std::fflush(stdout);
    return 0;
}

const bool childRoles = kalvoris::test::runChildRoles({{"reserver", reserverMain}});

// Processes reserving at the same time, and one started after they ended, never share an id.
TEST(IdReservation, BlocksOfProcessesNeverOverlap) {
    IpcTestNamespace ns;
    std::vector<ChildProcess> children;
    for (int i = 0; i < 4; ++i)
        children.push_back(ChildProcess::spawn("reserver", {"50"}));
    std::set<int> firsts;
    for (ChildProcess& child : children) {
        for (int i = 0; i < 50; ++i) {
            const std::string line = child.readLine();
            ASSERT_FALSE(line.empty());
            firsts.insert(std::stoi(line));
        }
        EXPECT_EQ(child.wait(), 0);
    }
    // 200 distinct values mean no two reservations returned the same first id.
    ASSERT_EQ(firsts.size(), 200u);
    int expected = 1;
    // The set iterates in ascending order, so the chain must run 1, 11, 21 and so on up to 1991.
    for (int first : firsts) {
        EXPECT_EQ(first, expected) << "blocks overlap or leave a gap";
        expected = first + 10;
    }

    const IdReservation ids("ids-under-test");
    // The last block, starting at 1991, covers up to 2000, so the next one starts at 2001.
    EXPECT_EQ(ids.Reserve(1, 10), 2001) << "a later run starts past every earlier block";
    EXPECT_EQ(ids.Reserve(5000, 10), 5000) << "a counter ahead of the mark is kept";
    EXPECT_EQ(ids.Reserve(1, 10), 5010);
    // A block of ten from INT_MAX - 5 would run past the largest int.
    EXPECT_EQ(ids.Reserve(INT_MAX - 5, 10), -1) << "no block past the largest int";
    EXPECT_EQ(IdReservation("other-ids").Reserve(1, 10), 1) << "each name has its own mark";
}

} // namespace
