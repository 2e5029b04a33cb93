#include "core/base/HeapAllocator.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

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

// Blocks from this capacity up get a mapping of their own, starting on a huge page boundary and
// advised for huge pages: filling a large column then costs a page fault per 2 MB rather than
// per 4 kB, and growing it moves its pages instead of copying them.
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kMappedFrom = std::size_t(4) << 20;

bool IsMapped(std::size_t capacity) {
    return capacity >= kMappedFrom;
}

std::size_t MappedBytes(std::size_t capacity) {
    return (capacity + kHeaderSize + kHugePage - 1) & ~(kHugePage - 1);
}

// A fresh mapping of `bytes` (a multiple of kHugePage) on a huge page boundary, or null.
void* MapAligned(std::size_t bytes) {
    if (bytes > SIZE_MAX - kHugePage)
        return nullptr;
    void* raw = ::mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start)
        ::munmap(raw, aligned - start);
    if (const std::size_t tail = start + kHugePage - aligned; tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

// Resizes a mapping made by MapAligned; its pages are moved, never copied. Null when it could
// not grow; the mapping is then unchanged.
void* RemapAligned(void* mapping, std::size_t oldBytes, std::size_t newBytes) {
    if (newBytes <= oldBytes) {
        if (newBytes < oldBytes)
            ::munmap(static_cast<char*>(mapping) + newBytes, oldBytes - newBytes);
        return mapping;
    }
    void* grown = ::mremap(mapping, oldBytes, newBytes, 0);
    if (grown != MAP_FAILED)
        return grown;
    void* target = MapAligned(newBytes);
    if (target == nullptr)
        return nullptr;
    void* moved = ::mremap(mapping, oldBytes, newBytes, MREMAP_MAYMOVE | MREMAP_FIXED, target);
    if (moved == MAP_FAILED) {
        ::munmap(target, newBytes);
        return nullptr;
    }
    return moved;
}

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
        const std::size_t capacity = HeaderOf(block)->capacity;
        if (IsMapped(capacity))
            ::munmap(HeaderOf(block), MappedBytes(capacity));
        else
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

    // A block of `capacity` with the contents of `block` (which stays valid on failure).
    static void* Place(void* block, std::size_t capacity) {
        if (capacity == 0)
            return nullptr;
        const std::size_t oldCapacity = block != nullptr ? HeaderOf(block)->capacity : 0;
        void* raw = nullptr;
        if (block != nullptr && IsMapped(oldCapacity) == IsMapped(capacity)) {
            raw = IsMapped(capacity) ? RemapAligned(HeaderOf(block), MappedBytes(oldCapacity),
                                                    MappedBytes(capacity))
                                     : std::realloc(HeaderOf(block), capacity + kHeaderSize);
        } else {
            // A new block, or one crossing between the heap and a mapping of its own.
            raw = IsMapped(capacity) ? MapAligned(MappedBytes(capacity))
                                     : std::malloc(capacity + kHeaderSize);
            if (raw != nullptr && block != nullptr) {
                const std::size_t used = HeaderOf(block)->used;
                std::memcpy(static_cast<char*>(raw) + kHeaderSize, block,
                            used < capacity ? used : capacity);
                if (IsMapped(oldCapacity))
                    ::munmap(HeaderOf(block), MappedBytes(oldCapacity));
                else
                    std::free(HeaderOf(block));
            }
        }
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
