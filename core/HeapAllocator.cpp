/*
 * Keeps the process-wide allocator behind HeapAllocator. The default one prefixes each malloc
 * block with a header recording its capacity. Growth adds half the old capacity, and a block far
 * below its capacity is shrunk. Install swaps the current allocator atomically and falls back to
 * the process heap on null.
 */
#include "core/HeapAllocator.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

// Each block starts with a header holding its capacity; the header keeps the payload aligned
// as malloc's own blocks are.
struct alignas(std::max_align_t) BlockHeader {
    std::size_t capacity;
};
constexpr std::size_t kHeaderSize = sizeof(BlockHeader);
constexpr std::size_t kMinCapacity = 64;

BlockHeader* HeaderOf(void* block) {
    return reinterpret_cast<BlockHeader*>(static_cast<char*>(block) - kHeaderSize);
}

void* PayloadOf(BlockHeader* header) {
    return reinterpret_cast<char*>(header) + kHeaderSize;
}

class ProcessHeapAllocator final : public HeapAllocator {
public:
    // New blocks get at least kMinCapacity bytes.
    void* Allocate(std::size_t size) override { return Place(nullptr, CapacityFor(size, 0)); }

    void* Reallocate(void* block, std::size_t size) override {
        if (block == nullptr)
            return Allocate(size);
        std::size_t capacity = HeaderOf(block)->capacity;
        // A size within capacity keeps the block. With capacity 100, size 30 stays (30 >= 25), but
        // size 20 shrinks it to 64.
        if (size <= capacity && size >= capacity / 4)
            return block;
        // Growth is at least 1.5 times the old size: capacity 100 asked for 120 gets 150.
        if (size > capacity)
            return Place(block, CapacityFor(size, capacity));
        // Far below capacity: give the room back.
        void* smaller = Place(block, CapacityFor(size, 0));
        // If shrinking fails, the original block still holds the data and is returned.
        return smaller != nullptr ? smaller : block;
    }

    void Free(void* block) override {
        if (block != nullptr)
            std::free(HeaderOf(block));
    }

private:
    static std::size_t CapacityFor(std::size_t size, std::size_t oldCapacity) {
        // An oversized request gives 0, which Place turns into null instead of wrapping the size.
        if (size > SIZE_MAX / 2 - kHeaderSize)
            return 0;
        std::size_t grown = oldCapacity + oldCapacity / 2;
        std::size_t capacity = size > grown ? size : grown;
        return capacity < kMinCapacity ? kMinCapacity : capacity;
    }

    static void* Place(void* block, std::size_t capacity) {
        if (capacity == 0)
            return nullptr;
        // The header is stored in front of the payload, so realloc gets the header's address.
        void* raw = block == nullptr ? std::malloc(capacity + kHeaderSize)
                                     : std::realloc(HeaderOf(block), capacity + kHeaderSize);
        if (raw == nullptr)
            return nullptr;
        auto* header = static_cast<BlockHeader*>(raw);
        header->capacity = capacity;
        return PayloadOf(header);
    }
};

ProcessHeapAllocator processHeap;
// Atomic so Current and Install may run on different threads.
std::atomic<HeapAllocator*> currentHeap{&processHeap};

} // namespace

HeapAllocator& HeapAllocator::ProcessHeap() {
    return processHeap;
}

HeapAllocator& HeapAllocator::Current() {
    return *currentHeap.load(std::memory_order_acquire);
}

HeapAllocator* HeapAllocator::Install(HeapAllocator* heap) {
    // Returns the previous allocator so a caller can restore it.
    return currentHeap.exchange(heap != nullptr ? heap : &processHeap, std::memory_order_acq_rel);
}
