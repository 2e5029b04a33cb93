#include "core/base/HeapAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

using namespace kalvoris;

namespace {

// A pattern that tells every 8-byte word of a block apart.
void Stamp(void* block, std::size_t bytes, std::uint64_t seed) {
    auto* words = static_cast<std::uint64_t*>(block);
    for (std::size_t i = 0; i < bytes / 8; ++i)
        words[i] = seed * 1000003 + i;
}

bool Stamped(const void* block, std::size_t bytes, std::uint64_t seed) {
    const auto* words = static_cast<const std::uint64_t*>(block);
    for (std::size_t i = 0; i < bytes / 8; ++i)
        if (words[i] != seed * 1000003 + i)
            return false;
    return true;
}

// Blocks move between the heap and mappings of their own as they cross a few megabytes; each
// step keeps the contents up to the smaller size and leaves the block writable to its new end.
TEST(ProcessHeap, ResizesKeepTheContentsAcrossEverySize) {
    HeapAllocator& heap = HeapAllocator::ProcessHeap();
    constexpr std::size_t kB = 1024, MB = 1024 * kB;
    const std::size_t steps[] = {64,      3 * MB, 5 * MB,      5 * MB + 8, 9 * MB,
                                 40 * MB, 6 * MB, 4 * MB - 64, 2 * MB,     512 * kB,
                                 20 * MB, 8 * kB, 64 * MB,     5 * MB};
    void* block = heap.Allocate(steps[0]);
    ASSERT_NE(block, nullptr);
    Stamp(block, steps[0], 0);
    std::size_t size = steps[0];
    for (std::size_t s = 1; s < std::size(steps); ++s) {
        void* moved = heap.Reallocate(block, steps[s]);
        ASSERT_NE(moved, nullptr) << steps[s];
        const std::size_t kept = std::min(size, steps[s]);
        EXPECT_TRUE(Stamped(moved, kept, s - 1)) << "from " << size << " to " << steps[s];
        block = moved;
        size = steps[s];
        Stamp(block, size, s);
    }
    heap.Free(block);
    // A large block made fresh and freed at once.
    void* large = heap.Allocate(12 * MB);
    ASSERT_NE(large, nullptr);
    std::memset(large, 0x5a, 12 * MB);
    heap.Free(large);
}

} // namespace
