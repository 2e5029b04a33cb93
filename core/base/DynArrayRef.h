#pragma once

#include "core/base/ResizeHeapBlock.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kalvoris {

// An array of pointers that owns its objects: every non-null slot holds an object made with
// new, deleted when its slot is removed or the array is destroyed. Null slots exist only
// through Append and are skipped. Not synchronised. Operations that fail throw and leave the
// array as it was; a pointer handed to Push or Append that could not be stored stays the
// caller's.
template <typename T> class DynArrayRef {
public:
    T** Items = nullptr;
    int Count = 0;

    DynArrayRef() = default;
    DynArrayRef(const DynArrayRef&) = delete;
    DynArrayRef& operator=(const DynArrayRef&) = delete;
    DynArrayRef(DynArrayRef&& other) noexcept
        : Items(std::exchange(other.Items, nullptr)), Count(std::exchange(other.Count, 0)) {}
    DynArrayRef& operator=(DynArrayRef&& other) noexcept {
        if (this != &other) {
            Release();
            Items = std::exchange(other.Items, nullptr);
            Count = std::exchange(other.Count, 0);
        }
        return *this;
    }
    ~DynArrayRef() { Release(); }

    // Shrinking deletes the dropped objects; growing fills the new slots with default objects.
    // A negative count is ignored.
    void SetCount(int n) {
        if (n == Count || n < 0)
            return;
        if (n == 0) {
            Release();
            return;
        }
        if (n < Count) {
            for (int i = n; i < Count; ++i)
                delete Items[i];
            Items = static_cast<T**>(ResizeHeapBlock(Items, Bytes(n), Bytes(Count)));
            Count = n;
            return;
        }
        std::vector<std::unique_ptr<T>> added;
        added.reserve(static_cast<std::size_t>(n - Count));
        for (int i = Count; i < n; ++i)
            added.push_back(std::make_unique<T>());
        Items = static_cast<T**>(ResizeHeapBlock(Items, Bytes(n), Bytes(Count)));
        for (auto& object : added)
            Items[Count++] = object.release();
    }

    // Stores the object, or a new default object when given null.
    void Push(T* object = nullptr) {
        if (object != nullptr) {
            Append(object);
            return;
        }
        auto created = std::make_unique<T>();
        Append(created.get());
        created.release();
    }

    // Stores the pointer as it is, null included.
    void Append(T* object) {
        if (Count == INT_MAX)
            throw std::length_error("DynArrayRef is full");
        Items = static_cast<T**>(ResizeHeapBlock(Items, Bytes(Count + 1), Bytes(Count)));
        Items[Count++] = object;
    }

    // Deletes the objects in slots first .. last and removes the slots; nothing when
    // last < first, first >= Count or first < 0. A last beyond the end is taken as the end.
    void DeleteRange(int first, int last) {
        if (last < first || first >= Count || first < 0)
            return;
        if (last > Count - 1)
            last = Count - 1;
        for (int i = first; i <= last; ++i) {
            delete Items[i];
            Items[i] = nullptr;
        }
        int removed = last - first + 1;
        if (last < Count - 1)
            std::memmove(static_cast<void*>(Items + first), Items + last + 1,
                         Bytes(Count - 1 - last));
        Items = static_cast<T**>(ResizeHeapBlock(Items, Bytes(Count - removed), Bytes(Count)));
        Count -= removed;
    }

    T* operator[](int i) const { return Items[i]; }
    T** begin() const { return Items; }
    T** end() const { return Items + Count; }

private:
    static std::size_t Bytes(int n) { return static_cast<std::size_t>(n) * sizeof(T*); }

    void Release() noexcept {
        for (int i = 0; i < Count; ++i)
            delete Items[i];
        if (Count != 0)
            ResizeHeapBlock(Items, 0, Bytes(Count));
        Items = nullptr;
        Count = 0;
    }
};

} // namespace kalvoris
