#include "core/base/ResizeHeapBlock.h"

#include "support/RecordingHeap.h"

#include <gtest/gtest.h>

#include <new>

using namespace kalvoris;

namespace {

using Call = RecordingHeap::Call;

struct ResizeCase {
    std::size_t oldSize;
    std::size_t newSize;
    std::vector<Call> expected;
    bool keepsBlock;
};

TEST(ResizeHeapBlock, AsksTheHeapForTheRoundedCapacity) {
    const ResizeCase cases[] = {
        // Growth always asks, also when the rounded capacity would have held the new size.
        {0, 8, {{RecordingHeap::kAllocate, 10}}, false},
        {8, 16, {{RecordingHeap::kReallocate, 20}}, false},
        {16, 17, {{RecordingHeap::kReallocate, 20}}, false},
        {0, 10, {{RecordingHeap::kAllocate, 20}}, false},
        // A shrink of 10 bytes or less keeps the block.
        {24, 16, {}, true},
        {24, 24, {}, true},
        {40, 30, {}, true},
        // A larger shrink asks for the rounded capacity.
        {24, 8, {{RecordingHeap::kReallocate, 10}}, false},
        {40, 20, {{RecordingHeap::kReallocate, 30}}, false},
        // Under 10 bytes the unsigned subtraction wraps: the block is always reallocated.
        {5, 5, {{RecordingHeap::kReallocate, 10}}, false},
        {9, 1, {{RecordingHeap::kReallocate, 10}}, false},
        // Size 0 frees a block and gives null.
        {24, 0, {{RecordingHeap::kFree, 0}}, false},
    };
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.oldSize << " -> " << c.newSize);
        void* block = c.oldSize == 0 ? nullptr : ResizeHeapBlock(nullptr, c.oldSize, 0);
        RecordingHeap heap;
        void* result = ResizeHeapBlock(block, c.newSize, c.oldSize);
        EXPECT_EQ(heap.calls, c.expected);
        if (c.keepsBlock) {
            EXPECT_EQ(result, block);
        }
        if (c.newSize == 0) {
            EXPECT_EQ(result, nullptr);
        }
        ResizeHeapBlock(result, 0, c.newSize == 0 ? 0 : c.newSize);
    }
}

TEST(ResizeHeapBlock, ZeroToZeroTouchesNothing) {
    RecordingHeap heap;
    EXPECT_EQ(ResizeHeapBlock(nullptr, 0, 0), nullptr);
    EXPECT_TRUE(heap.calls.empty());
}

TEST(ResizeHeapBlock, RefusedGrowthThrowsAndKeepsTheBlock) {
    void* block = ResizeHeapBlock(nullptr, 16, 0);
    static_cast<char*>(block)[15] = 'x';
    RecordingHeap heap;
    heap.failAfter = 0;
    EXPECT_THROW(ResizeHeapBlock(block, 32, 16), std::bad_alloc);
    EXPECT_THROW(ResizeHeapBlock(nullptr, 32, 0), std::bad_alloc);
    EXPECT_EQ(static_cast<char*>(block)[15], 'x');
    // A refused shrink keeps the larger block instead of failing.
    EXPECT_EQ(ResizeHeapBlock(block, 1, 16), block);
    heap.failAfter = -1;
    ResizeHeapBlock(block, 0, 16);
}

TEST(ResizeHeapBlock, SizesNearTheLimitAreRefusedNotWrapped) {
    RecordingHeap heap;
    EXPECT_THROW(ResizeHeapBlock(nullptr, SIZE_MAX - 5, 0), std::bad_alloc);
    EXPECT_THROW(ResizeHeapBlock(nullptr, SIZE_MAX / 2, 0), std::bad_alloc);
}

} // namespace
