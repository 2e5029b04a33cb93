/*
 * Tests DynArray<T>, a growable array with public Items and Count whose blocks come from a heap
 * that RecordingHeap can record, refuse or move. The tests cover the sizes requested for each
 * count, the rule that an empty array holds no block, and how FillRange, DeleteRange, Slice and
 * Swap clip or ignore out-of-range indices, which are inclusive. They also check that failed
 * growth leaves the array unchanged and that moves hand over the block. Under AddressSanitizer,
 * one test checks that the bytes past the requested size are poisoned.
 */
#include "core/base/DynArray.h"

#include "support/RecordingHeap.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// Set for GCC through __SANITIZE_ADDRESS__ and for Clang through __has_feature.
#define KALVORIS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KALVORIS_ASAN 1
#endif
#endif
#ifdef KALVORIS_ASAN
#include <sanitizer/asan_interface.h>
#endif

using namespace kalvoris;

namespace {

// Copies the elements into a vector so that whole arrays compare with EXPECT_EQ.
template <typename T> std::vector<T> Values(const DynArray<T>& array) {
    return std::vector<T>(array.begin(), array.end());
}

void FillWithIndices(DynArray<double>& array, int count) {
    for (int i = 0; i < count; ++i)
        array.Push(i);
}

TEST(DynArray, EmptyArrayHoldsNoBlock) {
    DynArray<double> array;
    EXPECT_EQ(array.Items, nullptr);
    EXPECT_EQ(array.Count, 0);
    FillWithIndices(array, 3);
    ASSERT_NE(array.Items, nullptr);
    array.SetCount(0);
    EXPECT_EQ(array.Items, nullptr);
    EXPECT_EQ(array.Count, 0);
    FillWithIndices(array, 3);
    // The range 0..2 is inclusive and covers all three elements, so the array again drops its
    // block.
    array.DeleteRange(0, 2);
    EXPECT_EQ(array.Items, nullptr);
}

TEST(DynArray, EveryPushAsksTheHeapForTheRoundedSize) {
    RecordingHeap heap;
    {
        DynArray<double> array;
        FillWithIndices(array, 5);
        // Three times eight bytes is 24, which is rounded to the next multiple of ten, 30; each
        // count n gives 8n rounded the same way.
        EXPECT_EQ(heap.RequestedSizes(), (std::vector<std::size_t>{10, 20, 30, 40, 50}));
        EXPECT_EQ(heap.calls.front().kind, RecordingHeap::kAllocate);
        EXPECT_EQ(Values(array), (std::vector<double>{0, 1, 2, 3, 4}));
    }
    EXPECT_EQ(heap.calls.back().kind, RecordingHeap::kFree);
}

// A long series grows in size classes: few heap calls, never more than an eighth to spare, and
// every operation keeps the block at the class of the count.
TEST(DynArray, LongAppendsGoToTheHeapOnlyWhenTheSizeClassIsFull) {
    RecordingHeap heap;
    DynArray<double> array;
    FillWithIndices(array, 100000);
    // 100000 pushes take fewer than 150 heap calls, so growth goes in size classes rather than one
    // request per push.
    EXPECT_LT(heap.calls.size(), 150u);
    const std::size_t last = heap.RequestedSizes().back();
    EXPECT_GE(last, 100000 * sizeof(double));
    // The last block is at most an eighth larger than the 800000 bytes needed, plus the 10-byte
    // rounding.
    EXPECT_LE(last, 100000 * sizeof(double) / 8 * 9 + 10);
    EXPECT_EQ(array.Items[99999], 99999.0);

    array.DeleteRange(0, 49999); // a new class: the block shrinks with the count
    EXPECT_EQ(Values(array).front(), 50000.0);
    // Together with the 1000 pushes below, this reaches 71001 elements. At most one heap call
    // happens, so this count and the size class keep the block.
    array.SetCount(70001);
    const std::size_t calls = heap.calls.size();
    for (int i = 0; i < 1000; ++i)
        array.Push(i);
    EXPECT_LE(heap.calls.size(), calls + 1);
    // After the delete, index 49999 holds the old last value. Index 71000 is 70001 + 999, the last
    // pushed value.
    EXPECT_EQ(array.Items[49999], 99999.0);
    EXPECT_EQ(array.Items[71000], 999.0);
}

TEST(DynArray, ShrinkKeepsTheBlockUnlessMoreThanTenBytesGo) {
    struct Case {
        int to;
        std::vector<std::size_t> requested;
    };
    // 16 bytes is not below 24 - 10; 8 bytes is.
    for (const Case& c : {Case{2, {}}, Case{1, {10}}}) {
        SCOPED_TRACE(c.to);
        DynArray<double> array;
        FillWithIndices(array, 3);
        RecordingHeap heap;
        array.SetCount(c.to);
        EXPECT_EQ(heap.RequestedSizes(), c.requested);
        EXPECT_EQ(array.Count, c.to);
        EXPECT_EQ(array.Items[0], 0.0);
        // Setting the same count again makes no request.
        array.SetCount(c.to);
        EXPECT_EQ(heap.RequestedSizes(), c.requested);
    }
}

TEST(DynArray, FillRangeClipsToTheEnd) {
    struct Case {
        int first, last, result;
        std::vector<int> after;
    };
    // The result is one past the last filled index: 2..100 fills 2..4 and returns 5. When nothing
    // is filled, it returns first itself, even when first is -1.
    const Case cases[] = {
        {2, 100, 5, {0, 0, 7, 7, 7}}, {1, 2, 3, {0, 7, 7, 0, 0}}, {7, 9, 7, {0, 0, 0, 0, 0}},
        {-1, 3, -1, {0, 0, 0, 0, 0}}, {3, 1, 3, {0, 0, 0, 0, 0}}, {5, 5, 5, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.first << ".." << c.last);
        DynArray<int> array;
        array.SetCount(5);
        EXPECT_EQ(array.Fill(0), 5);
        EXPECT_EQ(array.FillRange(7, c.first, c.last), c.result);
        EXPECT_EQ(Values(array), c.after);
    }
}

TEST(DynArray, DeleteRangeMovesTheTailDown) {
    struct Case {
        int first, last;
        std::vector<double> after;
    };
    // Ranges are inclusive, so 0..0 removes one element. A range is ignored when it is reversed,
    // when it starts at or past Count, or when it starts below zero.
    const Case cases[] = {
        {1, 2, {0, 3, 4}},
        {3, 4, {0, 1, 2}},
        {0, 0, {1, 2, 3, 4}},
        {0, 4, {}},
        {2, 99, {0, 1}},
        // Out of range: nothing changes.
        {3, 1, {0, 1, 2, 3, 4}},
        {5, 6, {0, 1, 2, 3, 4}},
        {-2, 1, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.first << ".." << c.last);
        DynArray<double> array;
        FillWithIndices(array, 5);
        array.DeleteRange(c.first, c.last);
        EXPECT_EQ(Values(array), c.after);
        EXPECT_EQ(array.Items == nullptr, c.after.empty());
    }
}

TEST(DynArray, SliceCopiesTheClippedRange) {
    DynArray<double> array;
    FillWithIndices(array, 4);
    // The slice is a new heap array that the caller deletes, and the write to it below shows that
    // it is a copy.
    DynArray<double>* slice = array.Slice(1, 99);
    ASSERT_NE(slice, nullptr);
    EXPECT_EQ(Values(*slice), (std::vector<double>{1, 2, 3}));
    slice->Items[0] = 42;
    EXPECT_EQ(array.Items[1], 1.0);
    delete slice;

    struct Case {
        int a, b;
    };
    for (const Case& c : {Case{4, 4}, Case{-1, 2}, Case{2, 1}}) {
        SCOPED_TRACE(::testing::Message() << c.a << ".." << c.b);
        // A first index at Count, a negative first index and a reversed range give nullptr.
        EXPECT_EQ(array.Slice(c.a, c.b), nullptr);
    }
}

TEST(DynArray, SwapExchangesTwoElements) {
    DynArray<double> array;
    FillWithIndices(array, 3);
    array.Swap(0, 2);
    EXPECT_EQ(Values(array), (std::vector<double>{2, 1, 0}));
    // Index 3 is past the end, so the swap does nothing.
    array.Swap(0, 3);
    EXPECT_EQ(Values(array), (std::vector<double>{2, 1, 0}));
}

TEST(DynArray, FailedGrowthLeavesTheArrayUnchanged) {
    DynArray<double> array;
    FillWithIndices(array, 3);
    double* before = array.Items;
    RecordingHeap heap;
    heap.failAfter = 0;
    EXPECT_THROW(array.Push(9), std::bad_alloc);
    EXPECT_THROW(array.SetCount(100), std::bad_alloc);
    // Both refused growths keep the old block and its three values.
    EXPECT_EQ(array.Items, before);
    EXPECT_EQ(Values(array), (std::vector<double>{0, 1, 2}));
    // A shrink the heap refuses still shrinks the count.
    array.SetCount(0);
    EXPECT_EQ(array.Items, nullptr);

    DynArray<double> empty;
    EXPECT_THROW(empty.Push(1), std::bad_alloc);
    EXPECT_EQ(empty.Items, nullptr);
    EXPECT_EQ(empty.Count, 0);
}

TEST(DynArray, PushOfOwnElementSurvivesAMovingBlock) {
    RecordingHeap heap;
    // Every resize moves the block. Items[0] lives in the block that the push may move, yet each
    // pushed value is still 1.5, so the value is taken before the old block goes.
    heap.moveOnResize = true;
    DynArray<double> array;
    array.Push(1.5);
    for (int i = 0; i < 20; ++i)
        array.Push(array.Items[0]);
    for (double value : array)
        EXPECT_EQ(value, 1.5);
}

TEST(DynArray, MoveHandsOverTheBlock) {
    DynArray<double> source;
    FillWithIndices(source, 2);
    DynArray<double> target(std::move(source));
    EXPECT_EQ(source.Items, nullptr);
    EXPECT_EQ(source.Count, 0);
    EXPECT_EQ(Values(target), (std::vector<double>{0, 1}));
    DynArray<double> other;
    FillWithIndices(other, 5);
    // Move assignment replaces the five elements of other with the two from target.
    other = std::move(target);
    EXPECT_EQ(Values(other), (std::vector<double>{0, 1}));
}

#ifdef KALVORIS_ASAN
// The process heap keeps spare room behind a block; the sanitizer must still see the end.
TEST(DynArray, SanitizerSeesPastTheRoundedEnd) {
    DynArray<double> array;
    FillWithIndices(array, 3); // 24 bytes asked as 30
    auto* bytes = reinterpret_cast<char*>(array.Items);
    // Bytes 0..29 are addressable and byte 30 is poisoned, even if the process heap holds more
    // room behind the block.
    EXPECT_FALSE(__asan_address_is_poisoned(bytes + 29));
    EXPECT_TRUE(__asan_address_is_poisoned(bytes + 30));
    array.SetCount(1); // 10 bytes
    // Eight bytes is below 24 - 10, so the block shrinks to 10 and byte 10 becomes poisoned.
    EXPECT_TRUE(__asan_address_is_poisoned(reinterpret_cast<char*>(array.Items) + 10));
}
#endif

TEST(DynArray, NegativeCountIsIgnored) {
    DynArray<int> array;
    array.Push(3);
    array.SetCount(-1);
    EXPECT_EQ(Values(array), std::vector<int>{3});
}

} // namespace
