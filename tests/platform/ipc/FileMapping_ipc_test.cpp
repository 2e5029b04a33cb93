/*
 * Tests a named shared memory mapping across processes, with the test program started again in the
 * child roles "read" and "leave". The "read" role opens a name and prints its size and first int,
 * or "missing". The "leave" role creates a mapping and exits without closing it. Each fixture
 * holds an IpcTestNamespace for its lifetime. The tests check that a writer's bytes and size reach
 * a reader, that the object's size wins over the size asked for, that a leftover object grows, and
 * that links, bad names and bad sizes are refused.
 */
#include "platform/ipc/FileMapping.h"
#include "platform/ipc/RuntimeDir.h"
#include "support/ChildProcess.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kalvoris;

using namespace kalvoris::ipc;
using kalvoris::test::ChildProcess;
using kalvoris::test::IpcTestNamespace;

namespace {

// Opens the mapping by name and prints its size and first int.
int readMain(const std::vector<std::string>& args) {
    FileMapping map;
    if (map.open(args.at(0)) != FileMapping::Result::Ok) {
        std::printf("missing\n");
        return 0;
    }
    int first = 0;
    // memcpy reads the int without relying on the alignment of the mapped pointer.
    std::memcpy(&first, map.data(), sizeof first);
    std::printf("%zu %d\n", map.size(), first);
    return 0;
}

// Creates a small mapping and dies without closing it, as a crashed writer does.
int leaveMain(const std::vector<std::string>& args) {
    FileMapping map;
    if (map.create(args.at(0), 16) != FileMapping::Result::Ok) {
        return 1;
    }
    // _exit skips destructors, so the mapping's close never runs and the object stays behind.
    _exit(0);
}

// Registering the roles at static initialisation lets ChildProcess::spawn start this program again
// as "read" or "leave".
const bool childRoles = kalvoris::test::runChildRoles({{"read", readMain}, {"leave", leaveMain}});

class FileMappingIpc : public ::testing::Test {
protected:
    IpcTestNamespace ns;
};

TEST_F(FileMappingIpc, ReaderSeesTheWritersBytesAndSize) {
    FileMapping writer;
    ASSERT_EQ(writer.create("OstrixFileMap_4_0", 40), FileMapping::Result::Ok);
    const int value = 20240105;
    std::memcpy(writer.data(), &value, sizeof value);
    ChildProcess reader = ChildProcess::spawn("read", {"OstrixFileMap_4_0"});
    // "40" is the object's size and 20240105 is the int the writer copied in.
    EXPECT_EQ(reader.readLine(), "40 20240105");

    // Once the writer closes, the name is gone for later openers.
    writer.close();
    ChildProcess late = ChildProcess::spawn("read", {"OstrixFileMap_4_0"});
    EXPECT_EQ(late.readLine(), "missing");
}

TEST_F(FileMappingIpc, SizeComesFromTheObjectNotFromTheCaller) {
    FileMapping first;
    ASSERT_EQ(first.create("m", 16), FileMapping::Result::Ok);
    // A second create of the name asking for less opens the existing object as it is.
    FileMapping second;
    ASSERT_EQ(second.create("m", 8), FileMapping::Result::Ok);
    EXPECT_EQ(second.size(), 16u);
    // As these cases show, fits(8, 8) ends exactly at 16. Both 16 + 1 and 9 + 8 pass the end. 8 +
    // SIZE_MAX wraps to 7 in unsigned arithmetic, yet it is still refused.
    EXPECT_TRUE(second.fits(8, 8));
    EXPECT_FALSE(second.fits(16, 1));
    EXPECT_FALSE(second.fits(9, 8));
    EXPECT_FALSE(second.fits(8, SIZE_MAX));

    // An object that another party shrank to nothing is refused, never mapped.
    const std::string shmName = RuntimeDir::objectPath("m");
    // Shrinks the object through its runtime path, as another party could.
    const int fd = open(shmName.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 0), 0);
    close(fd);
    FileMapping third;
    EXPECT_EQ(third.open("m"), FileMapping::Result::NotMapped);
}

TEST_F(FileMappingIpc, MappingLeftSmallerByACrashedWriterGrowsToTheAskedSize) {
    ChildProcess writer = ChildProcess::spawn("leave", {"OstrixFileMap_4_0"});
    // Exit 0 means the leave role's create succeeded before it died.
    ASSERT_EQ(writer.wait(), 0);
    FileMapping map;
    ASSERT_EQ(map.create("OstrixFileMap_4_0", 4096), FileMapping::Result::Ok);
    EXPECT_EQ(map.size(), 4096u);
    // 4088 + 8 = 4096, so the double fills the last eight bytes of the grown object.
    ASSERT_TRUE(map.fits(4088, 8));
    const double last = 1.5;
    std::memcpy(static_cast<char*>(map.data()) + 4088, &last, sizeof last);
    ChildProcess reader = ChildProcess::spawn("read", {"OstrixFileMap_4_0"});
    // Only the size is checked, since the first int is whatever the grown object holds.
    EXPECT_EQ(reader.readLine().substr(0, 5), "4096 ");
}

// A name planted as a link to another file is never followed: the map is refused and the
// target stays as it was.
TEST_F(FileMappingIpc, APlantedLinkIsNeverFollowed) {
    const std::string target = RuntimeDir::namespaceDir() + "/target";
    {
        const int fd = open(target.c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    ASSERT_EQ(symlink(target.c_str(), RuntimeDir::objectPath("planted").c_str()), 0);
    FileMapping map;
    EXPECT_EQ(map.create("planted", 64), FileMapping::Result::NotCreated);
    EXPECT_EQ(map.open("planted"), FileMapping::Result::NotCreated);
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // A size of 0 shows that neither create nor open sized or wrote the target through the link.
    EXPECT_EQ(st.st_size, 0);
}

TEST_F(FileMappingIpc, BadNamesAndSizesAreRefused) {
    FileMapping map;
    // A slash in the name and a zero size are both refused. Opening a name never made gives
    // NotCreated, not NotMapped.
    EXPECT_EQ(map.create("a/b", 8), FileMapping::Result::NotCreated);
    EXPECT_EQ(map.create("zero", 0), FileMapping::Result::NotCreated);
    EXPECT_EQ(map.open("never-made"), FileMapping::Result::NotCreated);
    ASSERT_EQ(map.create("private", 8), FileMapping::Result::Ok);
    const int fd = open(RuntimeDir::objectPath("private").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    struct stat st {};
    fstat(fd, &st);
    close(fd);
    // A created object is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

} // namespace
