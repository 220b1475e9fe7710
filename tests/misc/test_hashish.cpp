// Tests of the chained hash table.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "hashish.h"

namespace {

// Exercises a chained hash table with int keys: creation options, insertion, lookup, deletion,
// resizing and traversal, with errno checked after bad arguments. The helpers supply the
// comparison and hash functions and build tables with default options, under which the table
// stores copies of the data. hashish_delete hands the stored data to the caller, who frees it,
// while hashish_destroy releases what is still in the table. Options and queries share one set of
// codes, written in places as plain numbers.
int cmp_int(const void *a, const void *b)
{
    // The keys arrive as untyped bytes, so they are copied out instead of being read through an
    // int pointer that might be misaligned.
    int x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    // The subtraction cannot overflow here, since the keys used are not negative and reach at most
    // 4999 * 7919 = 39587081.
    return x - y;
}

// Returns the key itself, so different keys have different hash values and share a bucket only
// through the reduction to the bucket count.
unsigned long hash_int(const void *key)
{
    int x;
    std::memcpy(&x, key, sizeof x);
    return static_cast<unsigned long>(x);
}

// The closing 0 ends the variable list of option codes and values. Standing alone, it leaves the
// defaults in force.
hashish *int_table(unsigned long buckets)
{
    return hashish_create(buckets, cmp_int, hash_int, 0);
}

// Passes the addresses of its own parameters, which die on return, so it suits only tables that
// copy their data. A failed assertion leaves this helper but not the calling test.
void insert_int(hashish *t, int key, int value)
{
    ASSERT_NE(hashish_insert(&key, sizeof key, &value, sizeof value, t), nullptr) << key;
}

// Keeps the calls of free_note in order, and a test clears it before relying on its content.
std::string freed_log;
// Logs key and data as "7:1 ", so that a test can see which entry was released and when.
int free_note(void *key, void *data)
{
    int k;
    std::memcpy(&k, key, sizeof k);
    freed_log += std::to_string(k) + ":" + std::to_string(*static_cast<int *>(data)) + " ";
    return 1;
}

} // namespace

TEST(Hashish, DefaultsAndQuery)
{
    hashish *t = int_table(4);
    ASSERT_NE(t, nullptr);
    struct Case {
        int what;
        // For 4 buckets the defaults are a growth factor of 2 (code 4), a high mark of 20 (code 8)
        // and copying switched on (code 32).
        long value;
    } cases[] = {{1, 4}, {2, 0}, {4, 2}, {8, 20}, {16, 0}, {32, 1}, {64, 0}, {128, 0}, {256, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(hashish_query(c.what, t), c.value) << c.what;
    errno = 0;
    // An unknown code gives EINVAL and a missing table ESRCH, so a caller can tell the two apart
    // although both return -1.
    EXPECT_EQ(hashish_query(3, t), -1);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(hashish_query(1, nullptr), -1);
    EXPECT_EQ(errno, ESRCH);
    hashish_destroy(t);
}

TEST(Hashish, CreateOptions)
{
    // Variadic arguments are not converted to the type the function reads, so the UL suffixes
    // matter: the factor and the mark are passed as unsigned long, the switches as int.
    hashish *t = hashish_create(8, cmp_int, hash_int, HASHISH_GROW_FACTOR, 3UL, HASHISH_HIGH_MARK, 10UL,
                                HASHISH_REPLACE, 1, HASHISH_COPY_DATA, 0, HASHISH_FREE_FUNCTION, free_note, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(hashish_query(4, t), 3);
    EXPECT_EQ(hashish_query(8, t), 10);
    EXPECT_EQ(hashish_query(2, t), 1);
    EXPECT_EQ(hashish_query(32, t), 0);
    EXPECT_EQ(hashish_query(64, t), 1);
    hashish_destroy(t);
}

TEST(Hashish, BadCreateArguments)
{
    struct Case {
        const char *what;
        // The tables are created while the list is built. Null is expected throughout, so there is
        // nothing to destroy.
        hashish *table;
    } cases[] = {
        {"no buckets", hashish_create(0, cmp_int, hash_int, 0)},
        {"no comparison", hashish_create(4, nullptr, hash_int, 0)},
        {"no hash", hashish_create(4, cmp_int, nullptr, 0)},
        {"zero factor", hashish_create(4, cmp_int, hash_int, HASHISH_GROW_FACTOR, 0UL, 0)},
        {"zero high mark", hashish_create(4, cmp_int, hash_int, HASHISH_HIGH_MARK, 0UL, 0)},
        {"replace 2", hashish_create(4, cmp_int, hash_int, HASHISH_REPLACE, 2, 0)},
        {"null free function", hashish_create(4, cmp_int, hash_int, HASHISH_FREE_FUNCTION, (hashish_free_fn) nullptr, 0)},
        {"unknown code", hashish_create(4, cmp_int, hash_int, 128, 1, 0)},
        {"both replace options", hashish_create(4, cmp_int, hash_int, HASHISH_REPLACE, 1, HASHISH_REPLACE_AND_FREE, 1, 0)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.table, nullptr) << c.what;
    // The calls above have already changed errno, so one bad creation is repeated to check it
    // alone.
    errno = 0;
    EXPECT_EQ(hashish_create(4, cmp_int, hash_int, 99, 1, 0), nullptr);
    EXPECT_EQ(errno, EINVAL);
}

TEST(Hashish, InsertFindDelete)
{
    hashish *t = int_table(4);
    // Ten entries in four buckets put at least three into one of them, so lookups have to walk a
    // chain.
    for (int k = 0; k < 10; ++k)
        insert_int(t, k, k * 10);
    for (int k = 0; k < 10; ++k) {
        int *v = static_cast<int *>(hashish_find(&k, t));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(*v, k * 10);
    }
    int missing = 42;
    EXPECT_EQ(hashish_find(&missing, t), nullptr);
    int k = 3;
    int *v = static_cast<int *>(hashish_delete(&k, t));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*v, 30);
    // The deleted entry's copy now belongs to the caller, and destroying the table would no longer
    // free it.
    std::free(v);
    EXPECT_EQ(hashish_find(&k, t), nullptr);
    // A second deletion finds nothing, which shows that the first one unlinked the entry.
    EXPECT_EQ(hashish_delete(&k, t), nullptr);
    EXPECT_EQ(hashish_query(HASHISH_ENTRY_COUNT, t), 9);
    hashish_destroy(t);
}

TEST(Hashish, GrowAndShrinkMarks)
{
    hashish *t = int_table(4);
    for (int k = 1; k <= 20; ++k)
        insert_int(t, k, k);
    EXPECT_EQ(hashish_query(1, t), 4); // 20 entries: not above the high mark
    // The 21st entry passes the high mark of 20, so the buckets double from 4 to 8. The marks move
    // with them, to 40 and 20.
    insert_int(t, 21, 21);
    EXPECT_EQ(hashish_query(1, t), 8);
    EXPECT_EQ(hashish_query(HASHISH_HIGH_MARK, t), 40);
    EXPECT_EQ(hashish_query(HASHISH_LOW_MARK, t), 20);
    for (int k = 1; k <= 21; ++k) // every entry is found after the move
        EXPECT_NE(hashish_find(&k, t), nullptr) << k;

    // Runs once, for key 21, and leaves 20 entries, which is exactly the low mark.
    for (int k = 21; k >= 21; --k) // down to 20: not below the low mark
        std::free(hashish_delete(&k, t));
    EXPECT_EQ(hashish_query(1, t), 8);
    int k = 20;
    // With 19 entries the count is below the low mark of 20, so the table returns to 4 buckets
    // with marks 20 and 10.
    std::free(hashish_delete(&k, t)); // 19 entries
    EXPECT_EQ(hashish_query(1, t), 4);
    EXPECT_EQ(hashish_query(HASHISH_HIGH_MARK, t), 20);
    EXPECT_EQ(hashish_query(HASHISH_LOW_MARK, t), 10);
    for (int j = 1; j <= 19; ++j)
        EXPECT_NE(hashish_find(&j, t), nullptr) << j;
    hashish_destroy(t);
}

TEST(Hashish, PresentKeyByOption)
{
    int key = 7, one = 1, two = 2;
    // No replace option: EEXIST and the old data stays.
    hashish *t = int_table(4);
    insert_int(t, key, one);
    errno = 0;
    EXPECT_EQ(hashish_insert(&key, sizeof key, &two, sizeof two, t), nullptr);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(*static_cast<int *>(hashish_find(&key, t)), 1);
    hashish_destroy(t);

    // Replace: the new entry shadows the old one until it is deleted.
    t = hashish_create(4, cmp_int, hash_int, HASHISH_REPLACE, 1, 0);
    insert_int(t, key, one);
    insert_int(t, key, two);
    EXPECT_EQ(*static_cast<int *>(hashish_find(&key, t)), 2);
    // Both entries with key 7 are counted, though a lookup reaches only the newer one.
    EXPECT_EQ(hashish_query(HASHISH_ENTRY_COUNT, t), 2);
    std::free(hashish_delete(&key, t));
    EXPECT_EQ(*static_cast<int *>(hashish_find(&key, t)), 1);
    hashish_destroy(t);

    // Replace-and-free: the old entry is deleted and its data freed.
    freed_log.clear();
    t = hashish_create(4, cmp_int, hash_int, HASHISH_REPLACE_AND_FREE, 1, HASHISH_FREE_FUNCTION, free_note, 0);
    insert_int(t, key, one);
    insert_int(t, key, two);
    // The insertion itself has released the old value 1, and the new value 2 is logged only when
    // the table is destroyed.
    EXPECT_EQ(freed_log, "7:1 ");
    EXPECT_EQ(*static_cast<int *>(hashish_find(&key, t)), 2);
    EXPECT_EQ(hashish_query(HASHISH_ENTRY_COUNT, t), 1);
    hashish_destroy(t);
    EXPECT_EQ(freed_log, "7:1 7:2 ");
}

TEST(Hashish, NoCopyStoresCallersPointer)
{
    hashish *t = hashish_create(4, cmp_int, hash_int, HASHISH_COPY_DATA, 0, 0);
    int key = 1;
    // Comes from malloc because the table will release this very pointer, with no free function
    // set. The address of a local variable would not do.
    int *data = static_cast<int *>(std::malloc(sizeof(int)));
    *data = 5;
    // Getting the same pointer back shows that no copy was made.
    EXPECT_EQ(hashish_insert(&key, sizeof key, data, sizeof *data, t), data);
    EXPECT_EQ(hashish_find(&key, t), data);
    hashish_destroy(t); // the table releases the data it was given
}

TEST(Hashish, InsertErrors)
{
    hashish *t = int_table(4);
    int key = 1, value = 1;
    struct Case {
        const char *what;
        const void *key;
        size_t key_size;
        void *data;
        hashish *table;
        int err;
    } cases[] = {
        {"no table", &key, sizeof key, &value, nullptr, ESRCH},
        {"no key", nullptr, sizeof key, &value, t, EINVAL},
        {"no key size", &key, 0, &value, t, EINVAL},
        {"no data", &key, sizeof key, nullptr, t, EINVAL},
    };
    for (const auto &c : cases) {
        // Successful calls need not reset errno, so it is cleared before each case to keep an
        // earlier error from passing as this one.
        errno = 0;
        EXPECT_EQ(hashish_insert(c.key, c.key_size, c.data, sizeof value, c.table), nullptr) << c.what;
        EXPECT_EQ(errno, c.err) << c.what;
    }
    errno = 0;
    EXPECT_EQ(hashish_find(nullptr, t), nullptr);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(hashish_find(&key, nullptr), nullptr);
    EXPECT_EQ(errno, ESRCH);
    hashish_destroy(t);
    EXPECT_EQ(hashish_destroy(nullptr), 1);
}

TEST(Hashish, FindMovesToFrontOfBucket)
{
    hashish *t = int_table(1); // one bucket: a single chain
    for (int k = 1; k <= 3; ++k)
        insert_int(t, k, k);
    std::string seen;
    // Captures nothing, so it converts to a plain function pointer, and the string travels through
    // the user pointer. Writing a key as '0' + k works only for single digits.
    auto note = [](const void *key, void *, void *u) -> int {
        int k;
        std::memcpy(&k, key, sizeof k);
        *static_cast<std::string *>(u) += static_cast<char>('0' + k);
        return 1;
    };
    hashish_foreach(note, &seen, t);
    // New entries go to the front of the chain, so the last key inserted comes first.
    EXPECT_EQ(seen, "321");
    int k = 1;
    hashish_find(&k, t);
    seen.clear();
    hashish_foreach(note, &seen, t);
    // Finding 1 moved it to the front, while 3 and 2 kept their order.
    EXPECT_EQ(seen, "132");
    hashish_destroy(t);
}

TEST(Hashish, ForeachResults)
{
    hashish *t = int_table(4);
    // A nonzero result lets the traversal go on and 0 ends it: the first call returns 5 and the
    // second 0.
    auto stop = [](const void *, void *, void *u) -> int { return ++*static_cast<int *>(u) >= 2 ? 0 : 5; };
    int calls = 0;
    // With no entry to visit, the traversal counts as completed and returns 1.
    EXPECT_EQ(hashish_foreach(stop, &calls, t), 1); // empty
    EXPECT_EQ(calls, 0);
    for (int k = 0; k < 5; ++k)
        insert_int(t, k, k);
    EXPECT_EQ(hashish_foreach(stop, &calls, t), 0);
    // Only two of the five entries were visited before the stop.
    EXPECT_EQ(calls, 2);
    errno = 0;
    EXPECT_EQ(hashish_foreach(nullptr, nullptr, t), 0);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(hashish_foreach(stop, &calls, nullptr), 0);
    EXPECT_EQ(errno, ESRCH);
    hashish_destroy(t);
}

TEST(Hashish, ManyKeysSurviveResizes)
{
    // Two buckets are far too few for 5000 entries, so the table has to grow again and again,
    // moving entries while it fills.
    hashish *t = int_table(2);
    for (int k = 0; k < 5000; ++k)
        insert_int(t, k * 7919, k);
    // Removes the entries with even k, leaving the 2500 with odd k.
    for (int k = 0; k < 5000; k += 2) {
        int key = k * 7919;
        std::free(hashish_delete(&key, t));
    }
    EXPECT_EQ(hashish_query(HASHISH_ENTRY_COUNT, t), 2500);
    for (int k = 0; k < 5000; ++k) {
        int key = k * 7919;
        int *v = static_cast<int *>(hashish_find(&key, t));
        // A deleted key must not turn up again, and a remaining one must still carry its own value
        // after the moves.
        if (k % 2)
            ASSERT_TRUE(v && *v == k) << k;
        else
            ASSERT_EQ(v, nullptr) << k;
    }
    hashish_destroy(t);
}
