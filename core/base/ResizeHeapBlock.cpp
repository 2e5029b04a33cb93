/*
 * Resizes the raw blocks behind containers through the current heap. Each block gets a capacity
 * rounded up to the multiple of ten above its size, and std::bad_alloc is thrown when growth
 * fails.
 */
#include "core/base/ResizeHeapBlock.h"

#include "core/base/HeapAllocator.h"

#include <cstdint>
#include <new>

namespace kalvoris {

namespace {

std::size_t RoundedCapacity(std::size_t size) {
    if (size > SIZE_MAX - 10)
        throw std::bad_alloc();
    // The result is always above the size: 25 gives 30 and 30 gives 40.
    return size / 10 * 10 + 10;
}

} // namespace

void* ResizeHeapBlock(void* block, std::size_t newSize, std::size_t oldSize) {
    HeapAllocator& heap = HeapAllocator::Current();
    if (newSize == 0) {
        if (oldSize != 0 && block != nullptr)
            heap.Free(block);
        return nullptr;
    }
    if (oldSize < newSize) {
        std::size_t capacity = RoundedCapacity(newSize);
        void* grown = oldSize == 0 || block == nullptr ? heap.Allocate(capacity)
                                                       : heap.Reallocate(block, capacity);
        if (grown == nullptr)
            throw std::bad_alloc();
        return grown;
    }
    // Unsigned on purpose: an old size under 10 bytes wraps and always reallocates.
    if (newSize < oldSize - 10) {
        void* shrunk = heap.Reallocate(block, RoundedCapacity(newSize));
        // When a shrink fails, the old, larger block is kept and returned.
        return shrunk != nullptr ? shrunk : block;
    }
    return block;
}

} // namespace kalvoris
