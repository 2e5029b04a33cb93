#pragma once

#include <cstddef>

namespace kalvoris {

// The heap under every container block. The default is the process heap; tests install their
// own to see the sizes asked for or to make an allocation fail.
class HeapAllocator {
public:
    virtual ~HeapAllocator() = default;
    // Each returns null on failure and never throws; a failed Reallocate leaves the block as
    // it was.
    virtual void* Allocate(std::size_t size) = 0;
    virtual void* Reallocate(void* block, std::size_t size) = 0;
    virtual void Free(void* block) = 0;

    // The process heap. It keeps spare room behind each block and grows it geometrically, so
    // a block that grows by a few bytes at a time mostly stays where it is.
    static HeapAllocator& ProcessHeap();
    static HeapAllocator& Current();
    // Installs `heap` (null restores the process heap) and returns the one it replaced. Blocks
    // must be freed by the heap that made them: install a test heap only while no container
    // made by another heap is resized, or let it forward to the process heap.
    static HeapAllocator* Install(HeapAllocator* heap);
};

} // namespace kalvoris
