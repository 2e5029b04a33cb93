#pragma once

#include <cstddef>
#include <string>

namespace kalvoris::ipc {

// A named file mapping of this namespace (a POSIX shared-memory object, mode 0600) with a view of
// the whole of it. The view's size is the object's size as fstat reports it at open time, so a
// reader never trusts a size someone else claims.
class FileMapping {
public:
    FileMapping() = default;
    ~FileMapping();
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    enum class Result { Ok, NotCreated, NotMapped };

    // Creates the mapping with `size` bytes, or opens an existing one of that name, grown to
    // `size` bytes when it is smaller.
    Result create(const std::string& name, std::size_t size);
    // Opens an existing mapping for reading and writing.
    Result open(const std::string& name);
    // Unmaps the view. The creator also removes the name, so a later create starts afresh;
    // readers that still have it mapped keep their view.
    void close();

    void* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool isOpen() const { return data_ != nullptr; }

    // True when [offset, offset + length) lies inside the view.
    bool fits(std::size_t offset, std::size_t length) const {
        return data_ != nullptr && offset <= size_ && length <= size_ - offset;
    }

private:
    Result mapWhole(int fd);

    void* data_ = nullptr;
    std::size_t size_ = 0;
    bool creator_ = false;
    std::string shmName_;
};

} // namespace kalvoris::ipc
