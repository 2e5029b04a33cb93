// A process that unloads an exchange library and loads it again, in another IPC namespace,
// must get a fresh library: one that stayed mapped would keep the section and mutexes of the
// namespace it was first loaded in, and share nothing with the new one's processes.
#include "platform/ipc/RuntimeDir.h"
#include "support/ChildProcess.h"
#include "support/ExchangeTestLibraries.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

using namespace kalvoris::exchange;
using kalvoris::test::IpcTestNamespace;

namespace {

template <typename Library> std::string libraryPath() {
    return std::string(KALVORIS_BIN_DIR) + "/" + Library::fileName;
}

template <typename Library> bool stillMapped() {
    void* handle = dlopen(libraryPath<Library>().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
    }
    return handle != nullptr;
}

template <typename Library> bool sectionExists() {
    const std::string name = kalvoris::ipc::RuntimeDir::objectPath(Library::fileName);
    const int fd = open(name.c_str(), O_RDONLY);
    if (fd >= 0) {
        close(fd);
    }
    return fd >= 0;
}

// Loads the library in a namespace of its own and takes one of its mutexes on this thread and
// on another one, as the program's threads do, then unloads it.
template <typename Library> void useInFreshNamespace() {
    SCOPED_TRACE(Library::fileName);
    IpcTestNamespace ns;
    Library library;
    kalvoris::test::loadExchangeLibrary(library);
    ASSERT_TRUE(sectionExists<Library>());
    EXPECT_EQ(library.SetHandle(0, 0), 1);
    std::thread([&library] { EXPECT_EQ(library.SetHandle(1, 0), 1); }).join();
    library.unload();
    EXPECT_FALSE(stillMapped<Library>()) << "an unloaded library must leave the process";
    EXPECT_FALSE(sectionExists<Library>()) << "the last user's unload removes the section";
}

TEST(ExchangeReload, EachLoadStartsAfreshInTheCurrentNamespace) {
    for (int round = 0; round < 2; ++round) {
        useInFreshNamespace<OstrixLibrary>();
        useInFreshNamespace<VenlowLibrary>();
        useInFreshNamespace<GorrickLibrary>();
    }
}

} // namespace
