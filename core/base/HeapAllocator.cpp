#include "core/base/HeapAllocator.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define KALVORIS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KALVORIS_ASAN 1
#endif
#endif
#ifdef KALVORIS_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace kalvoris {

namespace {

// Each block starts with a header holding its capacity; the header keeps the payload aligned
// as malloc's own blocks are.
struct alignas(std::max_align_t) BlockHeader {
    std::size_t capacity;
    std::size_t used; // the size last asked for
};
constexpr std::size_t kHeaderSize = sizeof(BlockHeader);
constexpr std::size_t kMinCapacity = 64;

BlockHeader* HeaderOf(void* block) {
    return reinterpret_cast<BlockHeader*>(static_cast<char*>(block) - kHeaderSize);
}

void* PayloadOf(BlockHeader* header) {
    return reinterpret_cast<char*>(header) + kHeaderSize;
}

// Under AddressSanitizer the spare room behind the asked size is poisoned, so reading or
// writing past a container's end is caught as with an exact block.
void MarkInUse(void* block, std::size_t size) {
    HeaderOf(block)->used = size;
#ifdef KALVORIS_ASAN
    std::size_t capacity = HeaderOf(block)->capacity;
    ASAN_UNPOISON_MEMORY_REGION(block, size);
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + size, capacity - size);
#endif
}

void MarkWhole([[maybe_unused]] void* block) {
#ifdef KALVORIS_ASAN
    ASAN_UNPOISON_MEMORY_REGION(block, HeaderOf(block)->capacity);
#endif
}

class ProcessHeapAllocator final : public HeapAllocator {
public:
    void* Allocate(std::size_t size) override {
        void* block = Place(nullptr, CapacityFor(size, 0));
        if (block != nullptr)
            MarkInUse(block, size);
        return block;
    }

    void* Reallocate(void* block, std::size_t size) override {
        if (block == nullptr)
            return Allocate(size);
        std::size_t capacity = HeaderOf(block)->capacity;
        if (size <= capacity && size >= capacity / 4) {
            MarkInUse(block, size);
            return block;
        }
        std::size_t used = HeaderOf(block)->used;
        MarkWhole(block);
        // Far below capacity the room is given back.
        void* moved = Place(block, CapacityFor(size, size > capacity ? capacity : 0));
        if (moved == nullptr) {
            MarkInUse(block, size <= capacity ? size : used);
            return size <= capacity ? block : nullptr;
        }
        MarkInUse(moved, size);
        return moved;
    }

    void Free(void* block) override {
        if (block == nullptr)
            return;
        MarkWhole(block);
        std::free(HeaderOf(block));
    }

private:
    static std::size_t CapacityFor(std::size_t size, std::size_t oldCapacity) {
        if (size > SIZE_MAX / 2 - kHeaderSize)
            return 0;
        std::size_t grown = oldCapacity + oldCapacity / 2;
        std::size_t capacity = size > grown ? size : grown;
        return capacity < kMinCapacity ? kMinCapacity : capacity;
    }

    static void* Place(void* block, std::size_t capacity) {
        if (capacity == 0)
            return nullptr;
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
std::atomic<HeapAllocator*> currentHeap{&processHeap};

} // namespace

HeapAllocator& HeapAllocator::ProcessHeap() {
    return processHeap;
}

HeapAllocator& HeapAllocator::Current() {
    return *currentHeap.load(std::memory_order_acquire);
}

HeapAllocator* HeapAllocator::Install(HeapAllocator* heap) {
    return currentHeap.exchange(heap != nullptr ? heap : &processHeap, std::memory_order_acq_rel);
}

} // namespace kalvoris
