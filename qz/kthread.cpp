// kthread: the engine's lock and thread layer (see kthread.h). Nothing here
// blocks or starts a thread; a mutex only counts how often it is held so
// that try-lock can tell a caller that a lock is taken further up the stack.
#include "kthread.h"

// Answers lock, attribute, condition and thread calls by plain bookkeeping in the caller's own
// structures. Init calls fill a structure, attribute setters check and store through one shared
// helper, and getters read the words back. Null pointers are refused with an error code before
// anything is written: KTHREAD_EFAULT in general, KTHREAD_EINVAL from the getters that take a
// structure and a result pointer.
int kthread_mutex_init(kthread_mutex_t *mutex, const kthread_mutexattr_t *attr)
{
    if (!mutex || !attr)
        return KTHREAD_EFAULT;
    mutex->held = 0;
    return KTHREAD_OK;
}

int kthread_mutex_destroy(kthread_mutex_t *mutex)
{
    if (!mutex)
        return KTHREAD_EFAULT;
    mutex->held = 0;
    return KTHREAD_OK;
}

int kthread_mutex_lock(kthread_mutex_t *mutex)
{
    if (!mutex)
        return KTHREAD_EFAULT;
    // Locking succeeds even when the mutex is held, and holds nest: after two locks held is 2, so
    // one unlock leaves 1 and trylock still answers KTHREAD_EBUSY.
    ++mutex->held;
    return KTHREAD_OK;
}

int kthread_mutex_unlock(kthread_mutex_t *mutex)
{
    if (!mutex)
        return KTHREAD_EFAULT;
    // A surplus unlock stays at 0 and reports success. A count of -1 would let the next lock bring
    // it to 0, and trylock would then take a held mutex.
    if (mutex->held > 0)
        --mutex->held;
    return KTHREAD_OK;
}

int kthread_mutex_trylock(kthread_mutex_t *mutex)
{
    if (!mutex)
        return KTHREAD_EFAULT;
    if (mutex->held > 0)
        return KTHREAD_EBUSY;
    ++mutex->held;
    return KTHREAD_OK;
}

static int kthread_store_flag(int *word, int value)
{
    // The old value stays in place when the new one is refused.
    if (value != 0 && value != 1)
        return KTHREAD_EINVAL;
    *word = value;
    return KTHREAD_OK;
}

int kthread_mutexattr_init(kthread_mutexattr_t *attr)
{
    if (!attr)
        return KTHREAD_EFAULT;
    attr->value = 1;
    return KTHREAD_OK;
}

int kthread_mutexattr_destroy(kthread_mutexattr_t *attr)
{
    return attr ? KTHREAD_OK : KTHREAD_EFAULT;
}

int kthread_mutexattr_settype(kthread_mutexattr_t *attr, int value)
{
    if (!attr)
        return KTHREAD_EFAULT;
    return kthread_store_flag(&attr->value, value);
}

int kthread_mutexattr_gettype(const kthread_mutexattr_t *attr, int *value)
{
    if (!attr || !value)
        return KTHREAD_EINVAL;
    *value = attr->value;
    return KTHREAD_OK;
}

int kthread_attr_init(kthread_attr_t *attr)
{
    // Words 0 to 2 are the detach state, scope and inherit-sched flags that the setters below
    // change; no setter here touches words 3 to 5.
    static const int initial[6] = {1, 1, 1, 0, 0, 0};
    if (!attr)
        return KTHREAD_EFAULT;
    for (int i = 0; i < 6; ++i)
        attr->words[i] = initial[i];
    return KTHREAD_OK;
}

int kthread_attr_destroy(kthread_attr_t *attr)
{
    return attr ? KTHREAD_OK : KTHREAD_EFAULT;
}

int kthread_attr_setdetachstate(kthread_attr_t *attr, int value)
{
    if (!attr)
        return KTHREAD_EFAULT;
    return kthread_store_flag(&attr->words[0], value);
}

int kthread_attr_setscope(kthread_attr_t *attr, int value)
{
    if (!attr)
        return KTHREAD_EFAULT;
    return kthread_store_flag(&attr->words[1], value);
}

int kthread_attr_setinheritsched(kthread_attr_t *attr, int value)
{
    if (!attr)
        return KTHREAD_EFAULT;
    return kthread_store_flag(&attr->words[2], value);
}

int kthread_attr_getdetachstate(const kthread_attr_t *attr, int *value)
{
    if (!attr || !value)
        return KTHREAD_EINVAL;
    *value = attr->words[0];
    return KTHREAD_OK;
}

int kthread_attr_getstacksize(const kthread_attr_t *attr, long *size)
{
    if (!attr || !size)
        return KTHREAD_EINVAL;
    *size = 8192;
    return KTHREAD_OK;
}

int kthread_cond_init(kthread_cond_t *cond, const void *)
{
    if (!cond)
        return KTHREAD_EFAULT;
    cond->value = 0;
    return KTHREAD_OK;
}

int kthread_cond_destroy(kthread_cond_t *cond)
{
    return cond ? KTHREAD_OK : KTHREAD_EFAULT;
}

int kthread_cond_signal(kthread_cond_t *cond)
{
    return cond ? KTHREAD_OK : KTHREAD_EFAULT;
}

int kthread_cond_broadcast(kthread_cond_t *cond)
{
    return cond ? KTHREAD_OK : KTHREAD_EFAULT;
}

// Fails without using its arguments: the start function is not called and no thread id is stored.
int kthread_create(kthread_t *, const kthread_attr_t *, kthread_fn, void *)
{
    return KTHREAD_EFAULT;
}

int kthread_join(kthread_t, void **)
{
    return KTHREAD_EFAULT;
}

// Returns to its caller, so statements after the call still run.
void kthread_exit(void *)
{
}

int kthread_self(int *id)
{
    if (!id)
        return KTHREAD_EFAULT;
    *id = 1;
    return KTHREAD_OK;
}
