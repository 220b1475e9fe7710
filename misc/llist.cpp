// llist: the bounded move-to-front list (see llist.h).
#include "llist.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "massert.h"

// The list's invariant, checked before and after every operation.
static bool _l_valid(const llist *lst)
{
    // find_node calls compare without a test of its own, so a list without one is invalid.
    if (lst->max == 0 || !lst->compare)
        return false;
    if (lst->max > 0 && lst->count > lst->max)
        return false;
    if ((lst->count == 0) != (lst->head == nullptr))
        return false;
    // The walk gives up as soon as n passes count, so even a chain that loops back on itself ends
    // the check: with count 2, the third step returns false.
    long n = 0;
    for (const llist_node *node = lst->head; node; node = node->next)
        if (++n > lst->count)
            return false;
    return n == lst->count;
}

// Each check walks the whole chain, so its cost grows with count. A failure is only reported and
// the operation carries on. The argument must not mention a variable called lst, which the macro's
// own local would hide.
#define L_CHECK(l)                                                                                    \
    do {                                                                                              \
        const llist *lst = (l);                                                                       \
        MASSERT(_l_valid(lst));                                                                       \
    } while (0)

// The std::free fallback matches the malloc in llist_insert.
static void release_element(llist *list, void *element)
{
    if (list->release)
        list->release(element);
    else
        std::free(element);
}

llist *llist_create(llist_compare_fn compare, llist_free_fn release, long max)
{
    if (!MASSERT(compare != nullptr) || !MASSERT(max != 0)) {
        errno = EINVAL;
        return nullptr;
    }
    // The zeroed block is already a valid empty list: count 0 and a null head.
    llist *list = static_cast<llist *>(std::calloc(1, sizeof(llist)));
    if (!list) {
        errno = ENOMEM;
        return nullptr;
    }
    list->max = max;
    list->compare = compare;
    list->release = release;
    L_CHECK(list);
    return list;
}

// Finds the first node equal to key; *link_out receives the link that
// points at it (for unlinking).
static llist_node *find_node(const void *key, llist *list, llist_node ***link_out)
{
    // link addresses either head or some node's next, so unlinking the first node needs no special
    // case. The stored element is passed first, the key second.
    for (llist_node **link = &list->head; *link; link = &(*link)->next) {
        if (list->compare((*link)->element, key) == 0) {
            *link_out = link;
            return *link;
        }
    }
    return nullptr;
}

// Unlinks the first node equal to key (ESRCH for no list); NULL when none.
static llist_node *unlink_node(const void *key, llist *list)
{
    if (!list) {
        errno = ESRCH;
        return nullptr;
    }
    L_CHECK(list);
    llist_node **link = nullptr;
    llist_node *node = find_node(key, list, &link);
    if (node) {
        *link = node->next;
        list->count--;
    }
    return node;
}

void *llist_find(const void *key, llist *list)
{
    llist_node *node = unlink_node(key, list);
    if (!node)
        return nullptr;
    // With A B C, finding C relinks it as C A B; count drops to 2 in unlink_node and returns to 3
    // here.
    node->next = list->head;
    list->head = node;
    list->count++;
    L_CHECK(list);
    return node->element;
}

void *llist_insert(const void *element, size_t size, llist *list)
{
    if (!list) {
        errno = ESRCH;
        return nullptr;
    }
    if (!element) {
        errno = EINVAL;
        return nullptr;
    }
    // On a duplicate the stored copy stays as it is and the new bytes are not copied in.
    void *present = llist_find(element, list);
    if (present)
        return present;

    // Allocate first, so that a failure leaves the list as it was.
    llist_node *node = static_cast<llist_node *>(std::calloc(1, sizeof(llist_node)));
    // malloc(0) may return null, so one byte is requested for size 0 to keep null meaning failure.
    void *copy = std::malloc(size ? size : 1);
    if (!node || !copy) {
        std::free(node);
        std::free(copy);
        errno = ENOMEM;
        return nullptr;
    }
    std::memcpy(copy, element, size);
    node->element = copy;

    if (list->max > 0 && list->count >= list->max && list->head) {
        // With max 3 and A B C, inserting D drops C and leaves D A B. With a single element link
        // stays at head, which then becomes null.
        llist_node **link = &list->head;
        while ((*link)->next)
            link = &(*link)->next;
        llist_node *last = *link;
        *link = nullptr;
        list->count--;
        // Pointers to this element returned by earlier calls become invalid here.
        release_element(list, last->element);
        std::free(last);
    }
    node->next = list->head;
    list->head = node;
    list->count++;
    L_CHECK(list);
    return copy;
}

void *llist_remove(const void *key, llist *list)
{
    llist_node *node = unlink_node(key, list);
    if (!node) {
        // For a null list unlink_node has already set ESRCH, which must not be overwritten.
        if (list)
            errno = ENOENT;
        return nullptr;
    }
    void *element = node->element;
    std::free(node);
    L_CHECK(list);
    return element;
}

long llist_query(int what, const llist *list)
{
    if (!list) {
        errno = ESRCH;
        return -1;
    }
    switch (what) {
    case LLIST_QUERY_MAX: return list->max;
    case LLIST_QUERY_COUNT: return list->count;
    default: errno = EINVAL; return -1;
    }
}

int llist_foreach(llist_foreach_fn fn, void *user, llist *list)
{
    if (!MASSERT(fn != nullptr)) {
        errno = EINVAL;
        return 0;
    }
    if (!list)
        return 1;
    L_CHECK(list);
    int result = 1;
    // The next link is read after fn returns, so fn must not remove the current element or reorder
    // the list through llist_find.
    for (llist_node *node = list->head; node && result != 0; node = node->next)
        result = fn(node->element, user);
    L_CHECK(list);
    return result;
}

void llist_destroy(llist *list)
{
    if (!list)
        return;
    L_CHECK(list);
    llist_node *node = list->head;
    while (node) {
        // Saved first because the node is freed before the loop advances.
        llist_node *next = node->next;
        release_element(list, node->element);
        std::free(node);
        node = next;
    }
    std::free(list);
}
