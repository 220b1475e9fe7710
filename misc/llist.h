// llist: the bounded move-to-front list. It keeps copies of small records,
// finds them with a comparison function and moves every hit to the front,
// so a full list drops its least recently used element. Failures are
// reported through errno: ESRCH no list, EINVAL bad arguments, ENOMEM no
// memory, ENOENT not found.
#pragma once

#include <cstddef>

typedef int (*llist_compare_fn)(const void *a, const void *b); // 0 when equal
typedef void (*llist_free_fn)(void *element);                  // releases a stored copy
typedef int (*llist_foreach_fn)(void *element, void *user);    // 0 stops the walk

struct llist_node {
    llist_node *next;
    void *element; // copy owned by the list
};

struct llist {
    long max;                 // > 0 bound, < 0 unbounded, never 0
    long count;               // number of elements
    llist_compare_fn compare; // required
    llist_free_fn release;    // optional
    llist_node *head;         // front of the chain
};

enum { LLIST_QUERY_MAX = 1, LLIST_QUERY_COUNT = 2 };

// New list; NULL with ENOMEM. A NULL comparison or a max of 0 is reported
// by an assertion (and refused with EINVAL).
llist *llist_create(llist_compare_fn compare, llist_free_fn release, long max);

// The stored element: an equal element already present is moved to the
// front and returned. Otherwise, when the list is full its last element is
// released (free function, else the list frees the copy) and a copy of size
// bytes of the element goes to the front. NULL with ESRCH (no list),
// EINVAL (no element) or ENOMEM.
void *llist_insert(const void *element, size_t size, llist *list);

// The first element equal to key, moved to the front; NULL when none
// (ESRCH for no list).
void *llist_find(const void *key, llist *list);

// The first element equal to key, unlinked: the caller owns and frees it
// (the free function is not called). NULL with ENOENT when absent, ESRCH
// for no list.
void *llist_remove(const void *key, llist *list);

// 1: max, 2: count; else -1 with EINVAL (ESRCH for no list).
long llist_query(int what, const llist *list);

// Calls fn(element, user) from the front until it returns 0; returns the
// last result (1 for an empty or NULL list). A NULL function is reported
// by an assertion (result 0, EINVAL).
int llist_foreach(llist_foreach_fn fn, void *user, llist *list);

// Releases every element, the nodes and the list. NULL is ignored.
void llist_destroy(llist *list);
