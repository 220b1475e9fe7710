// Global allocation functions that can be made to fail, for a test program
// about running out of memory: include this in one source file of the
// program (it defines the replacements) and define failing_new_fails(n),
// asked before every allocation of n bytes through operator new; true
// makes that allocation throw std::bad_alloc (or give NULL in the nothrow
// forms). The memory comes from malloc, so the program's allocations are
// all of one family.
#ifndef TESTS_FAILING_NEW_H
#define TESTS_FAILING_NEW_H

#include <stdlib.h>

#include <cstddef>
#include <new>

bool failing_new_fails(std::size_t n);

namespace failing_new {

inline void *allocate(std::size_t n)
{
    if (failing_new_fails(n))
        throw std::bad_alloc();
    void *p = malloc(n == 0 ? 1 : n);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

} // namespace failing_new

void *operator new(std::size_t n) { return failing_new::allocate(n); }
void *operator new[](std::size_t n) { return failing_new::allocate(n); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept
{
    try {
        return failing_new::allocate(n);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
void *operator new[](std::size_t n, const std::nothrow_t &t) noexcept { return operator new(n, t); }
void operator delete(void *p) noexcept { free(p); }
void operator delete[](void *p) noexcept { free(p); }
void operator delete(void *p, std::size_t) noexcept { free(p); }
void operator delete[](void *p, std::size_t) noexcept { free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { free(p); }

#endif
