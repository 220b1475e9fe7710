// Generic vectors: fixed-length reshaping, ordered growth by 64, searching,
// bounds errors and copy behaviour.
#include "rwcstring.h"
#include "rwgvec.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

// Checks the two vector templates: RWGVector, whose length changes only by reshaping, and
// RWGOrderedVector, which keeps a count of entries apart from its capacity. Storage behaviour is
// observed by comparing data() pointers and capacities before and after an operation. Bounds
// failures are turned into their message text by running the access in a callback, and GvThrowing
// makes a copy fail halfway through a reshape.
std::string gv_boundsMessage(const std::function<void()> &f)
{
    try {
        f();
    } catch (const RWBoundsErr &e) {
        return e.why();
    }
    return "(no bounds error)";
}

// An element whose copy can be made to throw.
struct GvThrowing {
    // Assignments still allowed before one throws; -1 means no limit. It is shared by all
    // elements, so a test that sets it has to put it back. Copy construction is not counted.
    static inline int copiesLeft = -1;
    int v = 0;
    GvThrowing() = default;
    GvThrowing(const GvThrowing &o) : v(o.v) {}
    GvThrowing &operator=(const GvThrowing &o)
    {
        // The check comes before v is changed, so an assignment that throws leaves its target as
        // it was.
        if (copiesLeft == 0)
            throw std::runtime_error("copy");
        if (copiesLeft > 0)
            --copiesLeft;
        v = o.v;
        return *this;
    }
};

} // namespace

TEST(RWGVector, ConstructionAndElementAssignment)
{
    RWGVector<int> empty;
    EXPECT_EQ(empty.length(), 0u);
    EXPECT_EQ(empty.data(), nullptr);
    empty = 5; // nothing to assign
    RWGVector<RWCString> filled(3, RWCString("x"));
    EXPECT_EQ(filled[2], "x");
    filled = RWCString("y");
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(filled(i), "y");
    RWGVector<RWCString> copy(filled);
    // Changing the copy must not reach the source, which shows that the two do not share storage.
    copy(0) = "z";
    EXPECT_EQ(filled(0), "y");
}

TEST(RWGVector, ReshapeKeepsTheFrontAndValueInitialisesTheRest)
{
    RWGVector<int> v(2);
    v(0) = 11;
    v(1) = 12;
    const int *before = v.data();
    v.reshape(2);
    EXPECT_EQ(v.data(), before); // same length: storage kept
    v.reshape(4);
    EXPECT_EQ(v(0), 11);
    EXPECT_EQ(v(1), 12);
    EXPECT_EQ(v(3), 0);
    RWGVector<RWCString> s(1, RWCString("a"));
    s.resize(3);
    EXPECT_EQ(s(0), "a");
    EXPECT_TRUE(s(2).isNull());
    v.reshape(0);
    EXPECT_EQ(v.data(), nullptr);
    EXPECT_EQ(v.length(), 0u);
}

TEST(RWGVector, SelfAssignmentChangesNothing)
{
    RWGVector<int> v(3, 4);
    const int *before = v.data();
    RWGVector<int> &alias = v;
    v = alias;
    EXPECT_EQ(v.data(), before);
    EXPECT_EQ(v(2), 4);
}

TEST(RWGVector, FailedCopyKeepsTheOldStorage)
{
    RWGVector<GvThrowing> v(3);
    v(0).v = 1;
    const GvThrowing *before = v.data();
    // The first element is copied and the second throws, so the failure comes with the new storage
    // partly filled. The old pointer, length and values must survive.
    GvThrowing::copiesLeft = 1;
    EXPECT_THROW(v.reshape(5), std::runtime_error);
    GvThrowing::copiesLeft = -1;
    EXPECT_EQ(v.data(), before);
    EXPECT_EQ(v.length(), 3u);
    EXPECT_EQ(v(0).v, 1);
}

TEST(RWGVector, BoundsErrorMessages)
{
    RWGVector<int> v(3);
    // The const reference selects the const operator[], which must make the same check.
    const RWGVector<int> &cv = v;
    EXPECT_EQ(gv_boundsMessage([&] { v[3]; }), "RW: index 3 is out of range [0, 3)");
    EXPECT_EQ(gv_boundsMessage([&] { cv[7]; }), "RW: index 7 is out of range [0, 3)");
    // The cast gives 0xFFFFFFFF, the value a failed index() returns, and it gets a message of its
    // own.
    EXPECT_EQ(gv_boundsMessage([&] { v[static_cast<unsigned>(-1)]; }),
              "RW: index is the no-position value");
    EXPECT_NO_THROW(v[2]);
}

TEST(RWGOrderedVector, GrowsByExactly64)
{
    RWGOrderedVector<int> v;
    EXPECT_EQ(v.capacity(), 64u);
    for (int i = 0; i < 64; ++i)
        v.insert(i);
    EXPECT_EQ(v.capacity(), 64u);
    // Entry 65 no longer fits in 64, so the capacity becomes 64 + 64 = 128. Below, entry 129 takes
    // it to 192 where doubling would give 256.
    v.insert(64);
    EXPECT_EQ(v.capacity(), 128u);
    EXPECT_EQ(v.entries(), 65u);
    for (int i = 0; i < 65; ++i)
        EXPECT_EQ(v[i], i);
    for (int i = 65; i < 129; ++i)
        v.push(i);
    EXPECT_EQ(v.capacity(), 192u); // never doubling
    RWGOrderedVector<int> small(2);
    small.insert(1);
    small.insert(2);
    small.insertAt(0, 0);
    // The step is added to the starting capacity: 2 + 64 = 66, here triggered by insertAt.
    EXPECT_EQ(small.capacity(), 66u);
}

TEST(RWGOrderedVector, InsertOfItsOwnEntryAcrossGrowth)
{
    RWGOrderedVector<RWCString> v(1);
    v.insert("first");
    // With a capacity of 1 already used, this insert has to grow while its argument refers into
    // the old storage, so the value must be read before that storage is released.
    v.insert(v(0)); // the growth moves the storage the argument came from
    EXPECT_EQ(v[1], "first");
}

TEST(RWGOrderedVector, ClearReusesTheStorage)
{
    RWGOrderedVector<int> v;
    for (int i = 0; i < 64; ++i)
        v.insert(i);
    const int *before = v.data();
    v.clear();
    EXPECT_EQ(v.isEmpty(), 1);
    v.insert(5);
    EXPECT_EQ(v.data(), before);
    EXPECT_EQ(v.capacity(), 64u);
}

TEST(RWGOrderedVector, IndexInsertAtRemoveAtPopResize)
{
    RWGOrderedVector<int> v;
    for (int x : {5, 7, 5, 9})
        v.insert(x);
    // With equal entries the first position is returned: 5 is at 0 and 2.
    EXPECT_EQ(v.index(5), 0u);
    EXPECT_EQ(v.index(9), 3u);
    EXPECT_EQ(v.index(42), 0xFFFFFFFFu);
    // Traced: {5,7,5,9} becomes {5,6,7,5,9}, then 10 goes on the end, then the first 5 is removed.
    // Inserting at entries() is allowed and appends.
    v.insertAt(1, 6);
    v.insertAt(v.entries(), 10);
    v.removeAt(0);
    int expect[] = {6, 7, 5, 9, 10};
    ASSERT_EQ(v.entries(), 5u);
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_EQ(v(i), expect[i]);
    EXPECT_EQ(v.pop(), 10);
    EXPECT_EQ(v.entries(), 4u);
    v.resize(3); // not above the entries: nothing
    EXPECT_EQ(v.capacity(), 64u);
    v.resize(10); // may lower the capacity
    EXPECT_EQ(v.capacity(), 10u);
    EXPECT_EQ(v(3), 9);
}

TEST(RWGOrderedVector, CheckedAccessAgainstTheEntries)
{
    RWGOrderedVector<int> v;
    v.insert(1);
    // The limit is the number of entries, 1, not the capacity of 64.
    EXPECT_EQ(gv_boundsMessage([&] { v[1]; }), "RW: index 1 is out of range [0, 1)");
    EXPECT_EQ(gv_boundsMessage([&] { v[0xFFFFFFFFu]; }), "RW: index is the no-position value");
    // Misuse that would corrupt memory is refused with the bounds error.
    EXPECT_THROW(v.insertAt(3, 1), RWBoundsErr);
    EXPECT_THROW(v.removeAt(1), RWBoundsErr);
    v.pop();
    EXPECT_THROW(v.pop(), RWBoundsErr);
    EXPECT_EQ(v.entries(), 0u);
}

TEST(RWGOrderedVector, CopiesAreIndependent)
{
    RWGOrderedVector<RWCString> a(2);
    a.insert("x");
    RWGOrderedVector<RWCString> b(a);
    b(0) = "y";
    b.insert("z");
    EXPECT_EQ(a.entries(), 1u);
    EXPECT_EQ(a(0), "x");
    a = b;
    EXPECT_EQ(a.entries(), 2u);
    // Both entries fit in the capacity of 2, so the assignment brings no growth step.
    EXPECT_EQ(a.capacity(), 2u);
    a = a;
    EXPECT_EQ(a(1), "z");
}

TEST(RWGVector, PointerElementsAreNotDeleted)
{
    int target = 3;
    {
        // The inner scope runs both destructors before the target is checked.
        RWGOrderedVector<int *> v;
        v.insert(&target);
        RWGVector<int *> f(2, &target);
    }
    EXPECT_EQ(target, 3); // a stack object: deleting it would have failed under the sanitizer
}
