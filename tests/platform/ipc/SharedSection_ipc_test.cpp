#include "platform/ipc/RuntimeDir.h"
#include "platform/ipc/SharedSection.h"
#include "support/ChildProcess.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>

using namespace kalvoris;

using namespace kalvoris::ipc;
using kalvoris::test::ChildProcess;
using kalvoris::test::IpcTestNamespace;

namespace {

constexpr std::size_t sectionSize = 8192;

void initialImage(void* data, std::size_t) {
    std::memcpy(data, "fresh", 6);
}

// Opens the section, writes "used", reports whether it wrote the image and what it found, and
// either stays (killed by the parent) or closes. "used" is written before the report, so that a
// process the parent starts after reading it finds "used" there.
int openMain(const std::vector<std::string>& args) {
    SharedSection section;
    if (!section.open("sect", sectionSize, initialImage)) {
        std::printf("error %s\n", section.error().c_str());
        return 1;
    }
    const std::string found = static_cast<const char*>(section.data());
    std::memcpy(section.data(), "used", 5);
    std::printf("%s %s\n", section.wroteInitialImage() ? "init" : "join", found.c_str());
    std::fflush(stdout);
    if (!args.empty() && args[0] == "stay") {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
    return 0;
}

const bool childRoles = kalvoris::test::runChildRoles({{"open", openMain}});

class SharedSectionIpc : public ::testing::Test {
protected:
    IpcTestNamespace ns;
};

TEST_F(SharedSectionIpc, SharedWhileAnyUserLivesThenStartsAfresh) {
    SharedSection mine;
    ASSERT_TRUE(mine.open("sect", sectionSize, initialImage)) << mine.error();
    EXPECT_TRUE(mine.wroteInitialImage());
    EXPECT_STREQ(static_cast<const char*>(mine.data()), "fresh");

    ChildProcess child = ChildProcess::spawn("open");
    EXPECT_EQ(child.readLine(), "join fresh");
    EXPECT_EQ(child.wait(), 0);
    EXPECT_STREQ(static_cast<const char*>(mine.data()), "used");

    mine.close();
    ChildProcess next = ChildProcess::spawn("open");
    EXPECT_EQ(next.readLine(), "init fresh");
}

TEST_F(SharedSectionIpc, EveryUserCrashedMeansAFreshImage) {
    ChildProcess first = ChildProcess::spawn("open", {"stay"});
    ASSERT_EQ(first.readLine(), "init fresh");
    ChildProcess second = ChildProcess::spawn("open", {"stay"});
    ASSERT_EQ(second.readLine(), "join used");
    first.kill();
    first.wait();

    // One user is still alive: the section and its contents stay.
    ChildProcess third = ChildProcess::spawn("open");
    EXPECT_EQ(third.readLine(), "join used");
    EXPECT_EQ(third.wait(), 0);

    second.kill();
    second.wait();
    ChildProcess fourth = ChildProcess::spawn("open");
    EXPECT_EQ(fourth.readLine(), "init fresh");
}

TEST_F(SharedSectionIpc, WrongSizeIsRefusedAndObjectIsPrivate) {
    SharedSection mine;
    ASSERT_TRUE(mine.open("sect", sectionSize, initialImage));
    SharedSection other;
    EXPECT_FALSE(other.open("sect", sectionSize * 2, initialImage));
    EXPECT_FALSE(other.isOpen());

    // The object is a file of the namespace's private folder, not a name in the shared-memory
    // folder that any local user could plant first.
    const std::string name = RuntimeDir::objectPath("sect");
    EXPECT_EQ(name.rfind(RuntimeDir::namespaceDir() + "/", 0), 0u);
    const int fd = open(name.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    close(fd);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(static_cast<std::size_t>(st.st_size), sectionSize);
}

} // namespace
