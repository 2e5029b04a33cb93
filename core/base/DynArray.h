#pragma once

#include "core/base/ResizeHeapBlock.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace kalvoris {

// A value array in one heap block: Items is null exactly when Count is 0. Elements are raw
// bytes to the block (moved with memmove, never constructed), so T must be trivially copyable.
// An array of pointers owns nothing. Not synchronised: the owner's lock guards a shared one.
// Every operation that can fail leaves the array as it was and throws std::bad_alloc.
//
// The block holds Capacity(Count) elements, a size class of the count with at most one eighth
// to spare, so that appends go to the heap only when the count leaves its class: a series of a
// million points grows in about a hundred steps, not a million.
template <typename T> class DynArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "DynArray moves its elements as raw bytes");
    static_assert(alignof(T) <= alignof(std::max_align_t), "heap blocks are not aligned for T");

public:
    T* Items = nullptr;
    int Count = 0;

    DynArray() = default;
    DynArray(const DynArray&) = delete;
    DynArray& operator=(const DynArray&) = delete;
    DynArray(DynArray&& other) noexcept
        : Items(std::exchange(other.Items, nullptr)), Count(std::exchange(other.Count, 0)) {}
    DynArray& operator=(DynArray&& other) noexcept {
        if (this != &other) {
            Release();
            Items = std::exchange(other.Items, nullptr);
            Count = std::exchange(other.Count, 0);
        }
        return *this;
    }
    ~DynArray() { Release(); }

    // Added elements are left uninitialised. A negative count is ignored.
    void SetCount(int n) {
        if (n == Count || n < 0)
            return;
        Resize(n);
        Count = n;
    }

    // Writes elements first .. min(last, Count - 1); returns the index after the last one
    // written, or first when nothing was written.
    int FillRange(const T& value, int first, int last) {
        if (first < 0 || first >= Count || last < first)
            return first;
        int end = last < Count - 1 ? last : Count - 1;
        for (int i = first; i <= end; ++i)
            Items[i] = value;
        return end + 1;
    }

    int Fill(const T& value) {
        for (int i = 0; i < Count; ++i)
            Items[i] = value;
        return Count;
    }

    void Push(const T& value) {
        if (Count == INT_MAX)
            throw std::length_error("DynArray is full");
        T copy = value; // value may live in the block that moves
        if (Count == 0 || Count == Capacity(Count))
            Resize(Count + 1);
        Items[Count] = copy;
        ++Count;
    }

    // Removes elements first .. last; nothing when last < first, first >= Count or first < 0.
    // A last beyond the end is taken as the last element.
    void DeleteRange(int first, int last) {
        if (last < first || first >= Count || first < 0)
            return;
        if (last > Count - 1)
            last = Count - 1;
        int removed = last - first + 1;
        if (last < Count - 1)
            std::memmove(static_cast<void*>(Items + first), Items + last + 1,
                         Bytes(Count - 1 - last));
        // A shrink never throws: a refused shrink keeps the larger block.
        Resize(Count - removed);
        Count -= removed;
    }

    // A new array (the caller deletes it) with a copy of elements a .. min(b, Count - 1), or
    // null when a is out of range or b < a.
    DynArray* Slice(int a, int b) const {
        if (a < 0 || a >= Count || b < a)
            return nullptr;
        int end = b < Count - 1 ? b : Count - 1;
        auto* slice = new DynArray;
        try {
            slice->SetCount(end - a + 1);
        } catch (...) {
            delete slice;
            throw;
        }
        std::memcpy(static_cast<void*>(slice->Items), Items + a, Bytes(slice->Count));
        return slice;
    }

    // Exchanges two elements; indices out of range change nothing.
    void Swap(int i, int j) {
        if (i < 0 || j < 0 || i >= Count || j >= Count)
            return;
        std::swap(Items[i], Items[j]);
    }

    T& operator[](int i) { return Items[i]; }
    const T& operator[](int i) const { return Items[i]; }
    T* begin() { return Items; }
    T* end() { return Items + Count; }
    const T* begin() const { return Items; }
    const T* end() const { return Items + Count; }

    // Elements the block of an array of n elements holds: n up to 16, above that n rounded up
    // to its four leading binary digits (16, 18, 20, ... 30, 32, 36, ...).
    static int Capacity(int n) {
        if (n <= 16)
            return n;
        int shift = 0;
        for (unsigned rest = static_cast<unsigned>(n) >> 4; rest != 0; rest >>= 1)
            ++shift;
        const long long step = 1LL << shift;
        const long long rounded = (n + step - 1) / step * step;
        return rounded > INT_MAX ? INT_MAX : static_cast<int>(rounded);
    }

private:
    static std::size_t Bytes(int n) { return static_cast<std::size_t>(n) * sizeof(T); }

    // Gives the block the room of n elements; Count is the caller's to change.
    void Resize(int n) {
        Items = static_cast<T*>(ResizeHeapBlock(Items, Bytes(n == 0 ? 0 : Capacity(n)),
                                                Bytes(Count == 0 ? 0 : Capacity(Count))));
    }

    void Release() noexcept {
        if (Count != 0)
            ResizeHeapBlock(Items, 0, Bytes(Capacity(Count)));
        Items = nullptr;
        Count = 0;
    }
};

} // namespace kalvoris
