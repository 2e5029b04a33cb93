#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace kalvoris::ipc {

// A named block of shared memory that lives while any process has it open: the stand-in for a
// library's shared data section. Every opener holds a shared flock on "<name>.lock" in the
// namespace folder; an opener that can take that lock exclusively (under "<name>.init") is the
// only user, so it writes the initial image afresh, also after every earlier user crashed. The
// last one to close removes the object.
class SharedSection {
public:
    using Initialiser = std::function<void(void* data, std::size_t size)>;

    SharedSection() = default;
    ~SharedSection();
    SharedSection(const SharedSection&) = delete;
    SharedSection& operator=(const SharedSection&) = delete;

    // Opens (or creates) the section of this namespace named `name` with exactly `size` bytes.
    // `initialise` runs on zeroed memory when this opener is the only user. Returns false, with
    // error() set, when the section cannot be made or an existing object has the wrong size or
    // owner.
    bool open(const std::string& name, std::size_t size, const Initialiser& initialise);
    void close();

    void* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool isOpen() const { return data_ != nullptr; }
    // True when this opener found no other user and wrote the initial image.
    bool wroteInitialImage() const { return wroteImage_; }
    const std::string& error() const { return error_; }

private:
    bool fail(const std::string& what);

    void* data_ = nullptr;
    std::size_t size_ = 0;
    int lockFd_ = -1;
    bool wroteImage_ = false;
    std::string name_;
    std::string shmName_;
    std::string dir_;
    std::string error_;
};

} // namespace kalvoris::ipc
