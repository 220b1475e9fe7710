// Lock layer: results of every operation, and the held count behind
// try-lock.
#include <gtest/gtest.h>

#include "kthread.h"

// A null object gives 14, except in gettype, which answers 22. Mutex init is tried twice, each
// time with one argument null and the other valid, so neither null can hide behind the other.
TEST(Kthread, MissingObjectsGive14)
{
    kthread_mutexattr_t ma{};
    EXPECT_EQ(kthread_mutex_init(nullptr, &ma), 14);
    kthread_mutex_t m{};
    EXPECT_EQ(kthread_mutex_init(&m, nullptr), 14);
    EXPECT_EQ(kthread_mutex_destroy(nullptr), 14);
    EXPECT_EQ(kthread_mutex_lock(nullptr), 14);
    EXPECT_EQ(kthread_mutex_unlock(nullptr), 14);
    EXPECT_EQ(kthread_mutex_trylock(nullptr), 14);
    EXPECT_EQ(kthread_mutexattr_init(nullptr), 14);
    EXPECT_EQ(kthread_mutexattr_destroy(nullptr), 14);
    EXPECT_EQ(kthread_mutexattr_settype(nullptr, 0), 14);
    EXPECT_EQ(kthread_attr_init(nullptr), 14);
    EXPECT_EQ(kthread_attr_destroy(nullptr), 14);
    EXPECT_EQ(kthread_attr_setdetachstate(nullptr, 0), 14);
    EXPECT_EQ(kthread_mutexattr_gettype(nullptr, nullptr), 22);
}

TEST(Kthread, AttributesStoreOnlyZeroOrOne)
{
    kthread_mutexattr_t ma;
    EXPECT_EQ(kthread_mutexattr_init(&ma), 0);
    EXPECT_EQ(ma.value, 1);
    EXPECT_EQ(kthread_mutexattr_settype(&ma, 0), 0);
    EXPECT_EQ(ma.value, 0);
    EXPECT_EQ(kthread_mutexattr_settype(&ma, 2), 22);
    // The refused 2 leaves the earlier 0 in place, so a failed settype does not disturb the
    // attribute.
    EXPECT_EQ(ma.value, 0);

    kthread_attr_t ta;
    EXPECT_EQ(kthread_attr_init(&ta), 0);
    const int initial[6] = {1, 1, 1, 0, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ta.words[i], initial[i]);
    EXPECT_EQ(kthread_attr_setscope(&ta, 0), 0);
    EXPECT_EQ(ta.words[1], 0);
    EXPECT_EQ(kthread_attr_setinheritsched(&ta, -1), 22);
    // Starts at 0 so that the 8192 can only come from the call.
    long stack = 0;
    EXPECT_EQ(kthread_attr_getstacksize(&ta, &stack), 0);
    EXPECT_EQ(stack, 8192);
}

TEST(Kthread, NoThreadIsStarted)
{
    // Static, so the lambda can count without a capture; a capturing lambda would not convert to a
    // function pointer.
    static int ran = 0;
    kthread_t t{};
    EXPECT_EQ(kthread_create(&t, nullptr, [](void *) -> void * { ++ran; return nullptr; }, nullptr), 14);
    EXPECT_EQ(kthread_join(t, nullptr), 14);
    EXPECT_EQ(ran, 0);
}

TEST(Kthread, LockNeverBlocksAndTryLockSeesAHeldMutex)
{
    kthread_mutexattr_t ma;
    kthread_mutexattr_init(&ma);
    kthread_mutex_t m;
    ASSERT_EQ(kthread_mutex_init(&m, &ma), 0);
    // The held count becomes 1 here, stays 1 through the refused try-lock, rises to 2 with the
    // nested lock and drops to 1 at the first unlock, where try-lock still gives 16. The second
    // unlock brings it to 0, so try-lock succeeds again.
    EXPECT_EQ(kthread_mutex_trylock(&m), 0);
    EXPECT_EQ(kthread_mutex_trylock(&m), 16);
    EXPECT_EQ(kthread_mutex_lock(&m), 0); // nested: succeeds at once
    EXPECT_EQ(kthread_mutex_unlock(&m), 0);
    EXPECT_EQ(kthread_mutex_trylock(&m), 16);
    EXPECT_EQ(kthread_mutex_unlock(&m), 0);
    EXPECT_EQ(kthread_mutex_trylock(&m), 0);
    EXPECT_EQ(kthread_mutex_unlock(&m), 0);
    EXPECT_EQ(kthread_mutex_destroy(&m), 0);
}
