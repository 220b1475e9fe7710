// Tests of the bounded move-to-front list.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "llist.h"
#include "massert.h"

namespace {

// The difference is taken in int, so it cannot overflow. The tests depend on a zero result for
// equal characters, since that is what makes a second 'a' match the stored one.
int cmp_char(const void *a, const void *b)
{
    return *static_cast<const char *>(a) - *static_cast<const char *>(b);
}

// The nonzero result keeps llist_foreach going, so the whole list is gathered front to back. A
// zero here would cut the string after its first character.
int collect(void *element, void *user)
{
    static_cast<std::string *>(user)->push_back(*static_cast<char *>(element));
    return 1;
}

std::string order(llist *l)
{
    std::string s;
    llist_foreach(collect, &s, l);
    return s;
}

// Conditions passed to record_assertion, in call order. The vector outlives each test, so a test
// that reads it clears it first.
std::vector<std::string> fired;
void record_assertion(const char *cond, const char *, int)
{
    fired.emplace_back(cond);
}

// Characters of the elements released by free_and_note, in order of release. It is shared between
// tests and must be cleared before use.
std::string freed;
void free_and_note(void *element)
{
    // The character has to be read before the element is freed.
    freed.push_back(*static_cast<char *>(element));
    std::free(element);
}

// Applies a script of operations: +x insert, ?x find, -x remove.
std::string run(long max, const char *script)
{
    // No free function is given, yet the result of llist_remove goes to std::free below, so
    // elements must come from the malloc family.
    llist *l = llist_create(cmp_char, nullptr, max);
    // Operations are two characters wide. Testing both p[0] and p[1] ends the loop at the
    // terminator and ignores an odd last character, so p never steps beyond the string.
    for (const char *p = script; p[0] && p[1]; p += 2) {
        char c = p[1];
        if (p[0] == '+')
            llist_insert(&c, 1, l);
        else if (p[0] == '?')
            llist_find(&c, l);
        else if (p[0] == '-')
            std::free(llist_remove(&c, l));
    }
    // The order must be read while the list still exists.
    std::string s = order(l);
    llist_destroy(l);
    return s;
}

} // namespace

TEST(Llist, MoveToFrontOrder)
{
    // In the second row the list is "dcb" after +d, ?b makes it "bdc", and +e pushes out the last
    // element, giving "ebd". In the last row ?a turns "cba" into "acb", and the failed ?z leaves
    // that order alone.
    struct Case {
        long max;
        const char *script;
        const char *front_to_back;
    } cases[] = {
        {3, "+a+b+c+d", "dcb"},
        {3, "+a+b+c+d?b+e", "ebd"},   // finding b saves it; c is dropped
        {3, "+a+b+a", "ab"},          // an equal element moves to the front
        {-1, "+a+b+c+d+e", "edcba"},  // unbounded
        {1, "+a+b", "b"},
        {3, "+a+b+c-b", "ca"},
        {3, "+a+b+c-z", "cba"},
        {3, "+a+b+c?a?z", "acb"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(run(c.max, c.script), c.front_to_back) << c.script;
}

TEST(Llist, InsertPresentReturnsStoredAndKeepsCount)
{
    llist *l = llist_create(cmp_char, nullptr, 5);
    char a = 'a', b = 'b';
    void *first = llist_insert(&a, 1, l);
    llist_insert(&b, 1, l);
    // Inserting an equal element hands back the pointer from the first insertion, so the count
    // stays at 2.
    EXPECT_EQ(llist_insert(&a, 1, l), first);
    EXPECT_EQ(llist_query(LLIST_QUERY_COUNT, l), 2);
    EXPECT_EQ(llist_query(LLIST_QUERY_MAX, l), 5);
    // errno is cleared first so that EINVAL can only come from the query below.
    errno = 0;
    EXPECT_EQ(llist_query(3, l), -1);
    EXPECT_EQ(errno, EINVAL);
    llist_destroy(l);
}

TEST(Llist, FullListReleasesLastThroughFreeFunction)
{
    freed.clear();
    llist *l = llist_create(cmp_char, free_and_note, 2);
    for (char c : std::string("abcd"))
        llist_insert(&c, 1, l);
    // With room for two, inserting 'c' releases 'a' and inserting 'd' releases 'b'. Destroying the
    // list then releases the rest from the front, 'd' before 'c'.
    EXPECT_EQ(freed, "ab");
    llist_destroy(l);
    EXPECT_EQ(freed, "abdc");
}

TEST(Llist, RemoveHandsElementToCaller)
{
    freed.clear();
    llist *l = llist_create(cmp_char, free_and_note, 4);
    char a = 'a';
    llist_insert(&a, 1, l);
    // Ownership passes to the caller here, which is why the test frees the element itself.
    char *got = static_cast<char *>(llist_remove(&a, l));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(*got, 'a');
    EXPECT_EQ(freed, ""); // the free function is not called
    std::free(got);
    errno = 0;
    EXPECT_EQ(llist_remove(&a, l), nullptr);
    EXPECT_EQ(errno, ENOENT);
    llist_destroy(l);
}

TEST(Llist, ErrorsThroughErrno)
{
    char a = 'a';
    struct Case {
        const char *what;
        bool null_result;
        int err;
    };
    errno = 0;
    EXPECT_EQ(llist_insert(&a, 1, nullptr), nullptr);
    EXPECT_EQ(errno, ESRCH);
    errno = 0;
    EXPECT_EQ(llist_find(&a, nullptr), nullptr);
    EXPECT_EQ(errno, ESRCH);
    errno = 0;
    EXPECT_EQ(llist_remove(&a, nullptr), nullptr);
    EXPECT_EQ(errno, ESRCH);
    errno = 0;
    EXPECT_EQ(llist_query(1, nullptr), -1);
    EXPECT_EQ(errno, ESRCH);
    // A null list counts as a completed walk, so the result is 1 and not an error value.
    EXPECT_EQ(llist_foreach(collect, nullptr, nullptr), 1);
    llist_destroy(nullptr);
}

TEST(Llist, BadCreateArgumentsAreAsserted)
{
    fired.clear();
    // The recording hook lets execution continue past a failed check, so the return values can be
    // tested too. Each of the three bad calls must add one entry.
    massert_hook_fn old = massert_set_hook(record_assertion);
    EXPECT_EQ(llist_create(cmp_char, nullptr, 0), nullptr);
    EXPECT_EQ(llist_create(nullptr, nullptr, 3), nullptr);
    llist *l = llist_create(cmp_char, nullptr, 3);
    EXPECT_EQ(llist_foreach(nullptr, nullptr, l), 0);
    massert_set_hook(old);
    EXPECT_EQ(fired.size(), 3u);
    llist_destroy(l);
}

TEST(Llist, BrokenInvariantIsReportedAndWorkGoesOn)
{
    fired.clear();
    massert_hook_fn old = massert_set_hook(record_assertion);
    llist *l = llist_create(cmp_char, nullptr, 3);
    char a = 'a';
    llist_insert(&a, 1, l);
    // The list holds one element but now claims two. The find must report this and still return
    // the element.
    l->count = 2; // corrupt the count
    EXPECT_NE(llist_find(&a, l), nullptr);
    // The old hook goes back before the ASSERT below, which leaves the function on failure and
    // would otherwise keep the recorder installed for later tests.
    massert_set_hook(old);
    ASSERT_FALSE(fired.empty());
    EXPECT_EQ(fired[0], "_l_valid(lst)");
    // The true count is restored so that llist_destroy works on a consistent list.
    l->count = 1;
    llist_destroy(l);
}

TEST(Llist, ForeachStopsAtZero)
{
    llist *l = llist_create(cmp_char, nullptr, -1);
    for (char c : std::string("abc"))
        llist_insert(&c, 1, l);
    int calls = 0;
    // Any nonzero value continues the walk, which is why 7 is used and not 1. The lambda captures
    // nothing, as it must convert to a plain function pointer, so the counter travels through the
    // user argument.
    auto stop_at_b = [](void *e, void *u) -> int {
        ++*static_cast<int *>(u);
        return *static_cast<char *>(e) == 'b' ? 0 : 7;
    };
    EXPECT_EQ(llist_foreach(stop_at_b, &calls, l), 0);
    EXPECT_EQ(calls, 2); // c, then b
    EXPECT_EQ(llist_foreach(stop_at_b, &calls, nullptr), 1);
    llist_destroy(l);
}
