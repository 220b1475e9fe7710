// qz_scratch: memory a thread keeps from one node's work to the next (the
// counting workers serve every node of a growing tree), so that the work
// of a node takes no fresh memory once the first nodes are done. Each
// thread's scratch of a kind is made on its first use and freed when the
// thread ends (by a thread-specific key: no memory of the C library's is
// taken for it); the scratches of every living thread are listed in one
// process-wide list, so that a leak check in a process forked from a
// threaded one (where only the forking thread lives on) finds them held.
#pragma once

#include <pthread.h>

// Enters a thread's scratch into the list, or takes it out.
void qz_scratch_enter(void *scratch);
void qz_scratch_leave(void *scratch);

// The calling thread's scratch of kind T (default-constructed on first
// use); throws std::bad_alloc when it cannot be made.
template <class T>
T &qz_thread_scratch()
{
    struct kind {
        pthread_key_t key{};
        bool ok = false;
        kind()
        {
            ok = pthread_key_create(&key, [](void *p) {
                     qz_scratch_leave(p);
                     delete static_cast<T *>(p);
                 }) == 0;
        }
    };
    static kind k; // the keys are never deleted: threads may end after static destruction
    // without a key the thread's scratch stays listed for the life of the
    // process (a plain pointer of the thread's: nothing is registered)
    thread_local T *unkeyed = nullptr;
    T *mine = k.ok ? static_cast<T *>(pthread_getspecific(k.key)) : nullptr;
    if (!mine)
        mine = unkeyed;
    if (!mine) {
        mine = new T;
        qz_scratch_enter(mine);
        if (!k.ok || pthread_setspecific(k.key, mine) != 0)
            unkeyed = mine;
    }
    return *mine;
}
