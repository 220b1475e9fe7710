// kthread: the engine's lock and thread layer. It keeps the shape of a
// POSIX-like threads interface (0 success, 14 for a missing object, 22 for an
// invalid value) but starts no thread: creating or joining a thread fails
// with 14, so every caller that would start workers runs the work inline.
//
// Locks never block. A mutex counts how often it is held: lock and unlock
// always succeed at once, try-lock fails with 16 while the mutex is held.
// One thread runs the engine, so this is what keeps a host callback that
// reaches the engine again from being re-entered (see qz_ctx_yield).
#pragma once

enum {
    KTHREAD_OK = 0,
    KTHREAD_EFAULT = 14, // missing object
    KTHREAD_EBUSY = 16,  // try-lock on a held mutex
    KTHREAD_EINVAL = 22, // invalid value
};

struct kthread_mutex_t {
    int held; // number of lock calls not yet unlocked
};

struct kthread_mutexattr_t {
    int value; // 0 or 1
};

struct kthread_attr_t {
    int words[6];
};

struct kthread_cond_t {
    int value;
};

struct kthread_t {
    int id;
};

typedef void *(*kthread_fn)(void *arg);

int kthread_mutex_init(kthread_mutex_t *mutex, const kthread_mutexattr_t *attr);
int kthread_mutex_destroy(kthread_mutex_t *mutex);
int kthread_mutex_lock(kthread_mutex_t *mutex);
int kthread_mutex_unlock(kthread_mutex_t *mutex);
int kthread_mutex_trylock(kthread_mutex_t *mutex);

int kthread_mutexattr_init(kthread_mutexattr_t *attr);
int kthread_mutexattr_destroy(kthread_mutexattr_t *attr);
int kthread_mutexattr_settype(kthread_mutexattr_t *attr, int value);
int kthread_mutexattr_gettype(const kthread_mutexattr_t *attr, int *value);

// Thread attributes: six words, set to 1, 1, 1, 0, 0, 0 by init. The setters
// store 0 or 1 into words 0 (detach state), 1 (scope) and 2 (inherit
// scheduling).
int kthread_attr_init(kthread_attr_t *attr);
int kthread_attr_destroy(kthread_attr_t *attr);
int kthread_attr_setdetachstate(kthread_attr_t *attr, int value);
int kthread_attr_setscope(kthread_attr_t *attr, int value);
int kthread_attr_setinheritsched(kthread_attr_t *attr, int value);
int kthread_attr_getdetachstate(const kthread_attr_t *attr, int *value);
int kthread_attr_getstacksize(const kthread_attr_t *attr, long *size); // always 8192

int kthread_cond_init(kthread_cond_t *cond, const void *attr);
int kthread_cond_destroy(kthread_cond_t *cond);
int kthread_cond_signal(kthread_cond_t *cond);
int kthread_cond_broadcast(kthread_cond_t *cond);

// No thread is started: 14.
int kthread_create(kthread_t *thread, const kthread_attr_t *attr, kthread_fn fn, void *arg);
int kthread_join(kthread_t thread, void **result);
// Returns at once.
void kthread_exit(void *value);
// Sets *id to 1 (the one thread); 14 when id is NULL.
int kthread_self(int *id);
