// hashish: the chained hash table of the tree-analysis program, with
// options for replacing, copying and freeing, growing and shrinking with
// its contents (the message cache is one). Each entry holds a copy of its
// key, its data (a copy or the caller's pointer) and the next entry.
// Failures are reported through errno: ESRCH no table, EINVAL bad
// arguments, ENOMEM no memory, EEXIST key present.
#pragma once

#include <cstddef>

typedef int (*hashish_compare_fn)(const void *a, const void *b); // keys; 0 when equal
typedef unsigned long (*hashish_hash_fn)(const void *key);
// Called before an entry is released; non-zero lets the table free it.
typedef int (*hashish_free_fn)(void *key, void *data);
// Called for each entry by hashish_foreach; 0 stops the walk.
typedef int (*hashish_foreach_fn)(const void *key, void *data, void *user);

// Option codes of hashish_create and hashish_query.
enum {
    HASHISH_REPLACE = 2,          // value 0/1: a present key is shadowed by a new entry
    HASHISH_GROW_FACTOR = 4,      // non-zero factor
    HASHISH_HIGH_MARK = 8,        // non-zero: grow above it
    HASHISH_REPLACE_AND_FREE = 16, // value 0/1: a present key's entry is deleted and freed
    HASHISH_COPY_DATA = 32,       // value 0/1 (default 1)
    HASHISH_FREE_FUNCTION = 64,   // a hashish_free_fn, non-NULL
    HASHISH_ENTRY_COUNT = 128,    // query only
    HASHISH_LOW_MARK = 256        // query only: shrink below it
};

struct hashish_entry {
    hashish_entry *next;
    void *key;  // copy, in the entry's own block
    void *data; // owned copy, or the caller's pointer
};

struct hashish {
    unsigned long buckets;
    unsigned long count;
    unsigned long low_mark;
    unsigned long high_mark;
    unsigned flags; // HASHISH_REPLACE, HASHISH_REPLACE_AND_FREE, HASHISH_COPY_DATA
    unsigned long grow_factor;
    hashish_hash_fn hash;
    hashish_compare_fn compare;
    hashish_free_fn release;
    hashish_entry **table; // bucket array of chains
};

// New table: buckets, comparison and hash must be non-zero. Defaults: copy
// data, grow factor 2, high mark 5 x buckets, low mark 0, no free function.
// Then option pairs (code, value), ended by 0: 2, 16, 32 take an int 0/1;
// 4 and 8 an unsigned long (non-zero); 64 a hashish_free_fn (non-NULL).
// A bad value or unknown code (or both replace options set): NULL, EINVAL.
// NULL with ENOMEM when memory runs out.
hashish *hashish_create(unsigned long buckets, hashish_compare_fn compare, hashish_hash_fn hash, ...);

// Inserts a copy of the key (key_size bytes) with its data (copied, data_size
// bytes, when copying; else the pointer itself). Returns the stored data or
// NULL: ESRCH, EINVAL (no key, data or key size), EEXIST (key present and
// no replace option), ENOMEM. Grows the table when the count then exceeds
// the high mark.
void *hashish_insert(const void *key, size_t key_size, void *data, size_t data_size, hashish *table);

// Data of the first equal entry, which is moved to the front of its bucket;
// NULL when absent (EINVAL for no key, ESRCH for no table).
void *hashish_find(const void *key, hashish *table);

// Removes the first equal entry and returns its data (the caller frees it);
// NULL when absent. Shrinks the table when the count falls below the low
// mark.
void *hashish_delete(const void *key, hashish *table);

// Calls fn(key, data, user) bucket by bucket until it returns 0; returns
// the last result (1 when empty); 0 with EINVAL / ESRCH for a missing
// function or table.
int hashish_foreach(hashish_foreach_fn fn, void *user, hashish *table);

// 1 buckets, 2 replace flag, 4 grow factor, 8 high mark, 16 replace-and-free
// flag, 32 copy-data flag, 64 free function set, 128 entry count, 256 low
// mark; else -1 with EINVAL (ESRCH for no table).
long hashish_query(int what, const hashish *table);

// Releases every entry (when there is no free function, or it returns
// non-zero: key, data and entry are freed; a zero result stops the release
// there, leaving that entry and the unvisited ones to the caller), then the
// bucket array and the table. Returns 1; NULL is ignored.
int hashish_destroy(hashish *table);
