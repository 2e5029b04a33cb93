/*
 * Maps a named shared-memory object of the namespace whole and read-write into this process.
 * create makes the object exclusively and sizes it, or falls back to an existing one and grows it
 * if smaller; open only attaches. Both hand the descriptor to mapWhole, which refuses objects of
 * another effective user or of zero size. close unmaps and, after a successful create, unlinks the
 * name.
 */
#include "platform/ipc/FileMapping.h"

#include "platform/ipc/RuntimeDir.h"

#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvoris::ipc {

FileMapping::~FileMapping() {
    close();
}

FileMapping::Result FileMapping::mapWhole(int fd) {
    struct stat st {};
    // Owner and size come from the descriptor itself; the descriptor is closed on every path,
    // since the mapping outlives it.
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || st.st_size <= 0) {
        ::close(fd);
        return Result::NotMapped;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (data == MAP_FAILED) {
        return Result::NotMapped;
    }
    data_ = data;
    size_ = size;
    return Result::Ok;
}

FileMapping::Result FileMapping::create(const std::string& name, std::size_t size) {
    close();
    // A zero size or a name containing '/' fails before any path is built.
    if (size == 0 || name.find('/') != std::string::npos) {
        return Result::NotCreated;
    }
    try {
        shmName_ = RuntimeDir::objectPath(name);
    } catch (const std::exception&) {
        return Result::NotCreated;
    }
    // O_EXCL lets only one racing caller size a fresh object; the others take the existing-object
    // branch.
    int fd = RuntimeDir::openObject(shmName_, O_RDWR | O_CREAT | O_EXCL);
    if (fd >= 0) {
        if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
            ::close(fd);
            ::unlink(shmName_.c_str());
            return Result::NotCreated;
        }
    } else {
        fd = RuntimeDir::openObject(shmName_, O_RDWR);
        if (fd < 0) {
            return Result::NotCreated;
        }
        // One left by a writer that died may be smaller than asked: it grows, or the call fails.
        struct stat st {};
        if (fstat(fd, &st) != 0 || (static_cast<std::size_t>(st.st_size) < size &&
                                    ftruncate(fd, static_cast<off_t>(size)) != 0)) {
            ::close(fd);
            return Result::NotCreated;
        }
    }
    const Result r = mapWhole(fd);
    // Set in both branches, so close unlinks even an object this call only reopened.
    creator_ = r == Result::Ok;
    return r;
}

FileMapping::Result FileMapping::open(const std::string& name) {
    close();
    if (name.find('/') != std::string::npos) {
        return Result::NotCreated;
    }
    try {
        shmName_ = RuntimeDir::objectPath(name);
    } catch (const std::exception&) {
        return Result::NotCreated;
    }
    const int fd = RuntimeDir::openObject(shmName_, O_RDWR);
    if (fd < 0) {
        return Result::NotCreated;
    }
    creator_ = false;
    return mapWhole(fd);
}

void FileMapping::close() {
    if (data_ == nullptr) {
        return;
    }
    munmap(data_, size_);
    if (creator_) {
        ::unlink(shmName_.c_str());
    }
    data_ = nullptr;
    size_ = 0;
    creator_ = false;
}

} // namespace kalvoris::ipc
