/*
 * Tests DynArrayRef<T>, an array of T pointers that owns the objects it points to. SetCount
 * creates and deletes default objects, Push of a null stores a new default object while Append
 * stores the pointer as given, and DeleteRange and the destructor delete the objects in their
 * slots. Tracked counts live objects and records destruction order, and TearDown fails the test if
 * any object is still alive. RecordingHeap observes or refuses the allocations of the pointer
 * slots.
 */
#include "core/base/DynArrayRef.h"

#include "support/RecordingHeap.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

using namespace kalvoris;

namespace {

// Records construction and destruction, so ownership faults show as counts and order.
struct Tracked {
    // live is constructions minus destructions since SetUp, and destroyed lists names in
    // destruction order.
    static inline int live = 0;
    static inline std::vector<std::string> destroyed;

    std::string name = "default";
    Tracked() { ++live; }
    explicit Tracked(std::string n) : name(std::move(n)) { ++live; }
    // Virtual, so deleting a Derived through a Tracked* also runs ~Derived, which the destructor
    // test checks.
    virtual ~Tracked() {
        --live;
        destroyed.push_back(name);
    }
};

struct Derived : Tracked {
    static inline int derivedDestroyed = 0;
    using Tracked::Tracked;
    ~Derived() override { ++derivedDestroyed; }
};

class DynArrayRefTest : public ::testing::Test {
protected:
    void SetUp() override {
        Tracked::live = 0;
        Tracked::destroyed.clear();
        Derived::derivedDestroyed = 0;
    }
    // Runs after the test body, when arrays declared in the test have already been destroyed, so
    // anything they failed to delete shows here.
    void TearDown() override { EXPECT_EQ(Tracked::live, 0) << "objects leaked"; }

    static std::vector<std::string> Names(const DynArrayRef<Tracked>& array) {
        std::vector<std::string> names;
        for (Tracked* object : array)
            names.push_back(object == nullptr ? "null" : object->name);
        return names;
    }
};

TEST_F(DynArrayRefTest, SetCountCreatesAndDeletesDefaultObjects) {
    DynArrayRef<Tracked> array;
    array.SetCount(3);
    EXPECT_EQ(Tracked::live, 3);
    EXPECT_EQ(Names(array), (std::vector<std::string>{"default", "default", "default"}));
    array.Items[2]->name = "third";
    array.SetCount(1);
    EXPECT_EQ(Tracked::live, 1);
    // Shrinking from 3 to 1 deleted slots 1 and 2 in that order.
    EXPECT_EQ(Tracked::destroyed, (std::vector<std::string>{"default", "third"}));
    array.SetCount(0);
    EXPECT_EQ(array.Items, nullptr);
    EXPECT_EQ(array.Count, 0);
    EXPECT_EQ(Tracked::live, 0);
}

TEST_F(DynArrayRefTest, PushOfNullAddsADefaultObjectAppendKeepsTheNull) {
    DynArrayRef<Tracked> array;
    array.Push(new Tracked("a"));
    array.Push(nullptr);
    array.Append(nullptr);
    array.Append(new Tracked("b"));
    EXPECT_EQ(Names(array), (std::vector<std::string>{"a", "default", "null", "b"}));
    // The range covers the default object and the null; only the object is destroyed, and the null
    // is skipped.
    array.DeleteRange(1, 2);
    EXPECT_EQ(Names(array), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Tracked::destroyed, std::vector<std::string>{"default"});
}

TEST_F(DynArrayRefTest, DestructorDeletesInSlotOrderSkippingNulls) {
    {
        DynArrayRef<Tracked> array;
        array.Append(new Tracked("first"));
        array.Append(nullptr);
        array.Append(new Derived("second"));
    }
    EXPECT_EQ(Tracked::destroyed, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(Derived::derivedDestroyed, 1);
}

TEST_F(DynArrayRefTest, DeleteRangeOutOfRangeChangesNothing) {
    DynArrayRef<Tracked> array;
    array.SetCount(3);
    // A reversed range, a first index at Count and a negative first index all leave the array
    // untouched.
    array.DeleteRange(2, 1);
    array.DeleteRange(3, 4);
    array.DeleteRange(-1, 0);
    EXPECT_EQ(array.Count, 3);
    EXPECT_TRUE(Tracked::destroyed.empty());
    // A last index past the end is clipped, so slots 1 and 2 go.
    array.DeleteRange(1, 50);
    EXPECT_EQ(array.Count, 1);
    EXPECT_EQ(Tracked::live, 1);
}

TEST_F(DynArrayRefTest, FailedGrowthLeavesTheArrayAsItWas) {
    DynArrayRef<Tracked> array;
    array.Push(new Tracked("kept"));
    RecordingHeap heap;
    heap.failAfter = 0;
    // The heap refuses every request, so each call throws and the array keeps its one object. The
    // push of null creates no default object that could leak, as live stays 1.
    EXPECT_THROW(array.SetCount(4), std::bad_alloc);
    EXPECT_THROW(array.Push(nullptr), std::bad_alloc);
    auto* mine = new Tracked("mine");
    EXPECT_THROW(array.Append(mine), std::bad_alloc);
    // The pointer that could not be stored is still the caller's.
    delete mine;
    EXPECT_EQ(Names(array), std::vector<std::string>{"kept"});
    EXPECT_EQ(Tracked::live, 1);
}

TEST_F(DynArrayRefTest, SlotsAskTheHeapForPointerSizes) {
    RecordingHeap heap;
    DynArrayRef<Tracked> array;
    array.Push();
    array.Push();
    array.SetCount(4);
    const std::size_t p = sizeof(Tracked*);
    // Each request is the slot bytes rounded up by p / 10 * 10 + 10. With 8-byte pointers, counts
    // 1, 2 and 4 give 10, 20 and 40.
    EXPECT_EQ(
        heap.RequestedSizes(),
        (std::vector<std::size_t>{p / 10 * 10 + 10, 2 * p / 10 * 10 + 10, 4 * p / 10 * 10 + 10}));
}

} // namespace
