// hashish: the chained hash table with grow and shrink marks (see
// hashish.h).
//
// Resizing: growing multiplies the buckets by the factor, the high mark
// becomes factor x old high mark and the low mark the old high mark;
// shrinking divides the buckets by the factor, the high mark becomes the
// old low mark and the low mark old low mark / factor. Entries keep their
// order within a bucket. When the new bucket array cannot be had the table
// stays as it was.
#include "hashish.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

hashish *hashish_create(unsigned long buckets, hashish_compare_fn compare, hashish_hash_fn hash, ...)
{
    if (buckets == 0 || !compare || !hash) {
        errno = EINVAL;
        return nullptr;
    }
    hashish *table = static_cast<hashish *>(std::calloc(1, sizeof(hashish)));
    if (!table) {
        errno = ENOMEM;
        return nullptr;
    }
    table->buckets = buckets;
    table->compare = compare;
    table->hash = hash;
    table->flags = HASHISH_COPY_DATA;
    table->grow_factor = 2;
    table->high_mark = 5 * buckets;
    table->low_mark = 0;

    bool bad = false;
    va_list args;
    va_start(args, hash);
    for (int code; !bad && (code = va_arg(args, int)) != 0;) {
        switch (code) {
        case HASHISH_REPLACE:
        case HASHISH_REPLACE_AND_FREE:
        case HASHISH_COPY_DATA: {
            int value = va_arg(args, int);
            if (value != 0 && value != 1)
                bad = true;
            else if (value)
                table->flags |= static_cast<unsigned>(code);
            else
                table->flags &= ~static_cast<unsigned>(code);
            break;
        }
        case HASHISH_GROW_FACTOR: {
            unsigned long value = va_arg(args, unsigned long);
            if (value == 0)
                bad = true;
            table->grow_factor = value;
            if (table->high_mark == 0)
                table->high_mark = 5 * table->buckets;
            break;
        }
        case HASHISH_HIGH_MARK: {
            unsigned long value = va_arg(args, unsigned long);
            if (value == 0)
                bad = true;
            table->high_mark = value;
            if (table->grow_factor == 0)
                table->grow_factor = 2;
            break;
        }
        case HASHISH_FREE_FUNCTION: {
            hashish_free_fn value = va_arg(args, hashish_free_fn);
            if (!value)
                bad = true;
            table->release = value;
            break;
        }
        default:
            bad = true;
            break;
        }
    }
    va_end(args);
    if ((table->flags & HASHISH_REPLACE) && (table->flags & HASHISH_REPLACE_AND_FREE))
        bad = true;
    if (bad) {
        std::free(table);
        errno = EINVAL;
        return nullptr;
    }
    table->table = static_cast<hashish_entry **>(std::calloc(buckets, sizeof(hashish_entry *)));
    if (!table->table) {
        std::free(table);
        errno = ENOMEM;
        return nullptr;
    }
    return table;
}

// Moves every entry into a bucket array of new_buckets; false (table
// unchanged) when the array cannot be had.
static bool rehash(hashish *table, unsigned long new_buckets)
{
    if (new_buckets == 0)
        return false;
    hashish_entry **fresh = static_cast<hashish_entry **>(std::calloc(new_buckets, sizeof(hashish_entry *)));
    if (!fresh)
        return false;
    // Tails of the new chains, so entries keep their order within a bucket.
    hashish_entry **tails = static_cast<hashish_entry **>(std::calloc(new_buckets, sizeof(hashish_entry *)));
    if (!tails) {
        std::free(fresh);
        return false;
    }
    for (unsigned long b = 0; b < table->buckets; ++b) {
        hashish_entry *e = table->table[b];
        while (e) {
            hashish_entry *next = e->next;
            unsigned long nb = table->hash(e->key) % new_buckets;
            e->next = nullptr;
            if (tails[nb])
                tails[nb]->next = e;
            else
                fresh[nb] = e;
            tails[nb] = e;
            e = next;
        }
    }
    std::free(tails);
    std::free(table->table);
    table->table = fresh;
    table->buckets = new_buckets;
    return true;
}

static void grow(hashish *table)
{
    unsigned long f = table->grow_factor;
    if (f < 2 || table->buckets > static_cast<unsigned long>(-1) / f ||
        table->high_mark > static_cast<unsigned long>(-1) / f)
        return;
    if (!rehash(table, table->buckets * f))
        return;
    table->low_mark = table->high_mark;
    table->high_mark *= f;
}

static void shrink(hashish *table)
{
    unsigned long f = table->grow_factor;
    if (f < 2 || !rehash(table, table->buckets / f))
        return;
    table->high_mark = table->low_mark;
    table->low_mark /= f;
}

// The link that points at the first entry equal to key in its bucket, or
// NULL.
static hashish_entry **find_link(const void *key, hashish *table)
{
    unsigned long b = table->hash(key) % table->buckets;
    for (hashish_entry **link = &table->table[b]; *link; link = &(*link)->next)
        if (table->compare((*link)->key, key) == 0)
            return link;
    return nullptr;
}

// Frees an entry and its key copy (one block).
static void free_entry(hashish_entry *e)
{
    std::free(e);
}

void *hashish_insert(const void *key, size_t key_size, void *data, size_t data_size, hashish *table)
{
    if (!table) {
        errno = ESRCH;
        return nullptr;
    }
    if (!key || !data || key_size == 0) {
        errno = EINVAL;
        return nullptr;
    }
    hashish_entry **present = find_link(key, table);
    if (present && !(table->flags & (HASHISH_REPLACE | HASHISH_REPLACE_AND_FREE))) {
        errno = EEXIST;
        return nullptr;
    }

    // Build the new entry before touching the old one, so that a failure
    // leaves the table as it was. The key copy shares the entry's block
    // (behind the entry, which keeps it aligned for any key type).
    hashish_entry *e = static_cast<hashish_entry *>(std::malloc(sizeof(hashish_entry) + key_size));
    void *stored = data;
    bool copy = table->flags & HASHISH_COPY_DATA;
    if (copy && e)
        stored = std::malloc(data_size ? data_size : 1);
    if (!e || !stored) {
        std::free(e);
        errno = ENOMEM;
        return nullptr;
    }
    e->next = nullptr;
    e->key = e + 1;
    std::memcpy(e->key, key, key_size);
    if (copy)
        std::memcpy(stored, data, data_size);
    e->data = stored;

    if (present && (table->flags & HASHISH_REPLACE_AND_FREE)) {
        hashish_entry *old = *present;
        *present = old->next;
        table->count--;
        if (!table->release || table->release(old->key, old->data))
            std::free(old->data);
        free_entry(old);
    }

    unsigned long b = table->hash(key) % table->buckets;
    e->next = table->table[b];
    table->table[b] = e;
    table->count++;
    if (table->count > table->high_mark)
        grow(table);
    return stored;
}

// Checks the arguments of a lookup (errno ESRCH / EINVAL) and returns the
// link to the first entry equal to key, or NULL.
static hashish_entry **lookup(const void *key, hashish *table)
{
    if (!table) {
        errno = ESRCH;
        return nullptr;
    }
    if (!key) {
        errno = EINVAL;
        return nullptr;
    }
    return find_link(key, table);
}

void *hashish_find(const void *key, hashish *table)
{
    hashish_entry **link = lookup(key, table);
    if (!link)
        return nullptr;
    hashish_entry *e = *link;
    unsigned long b = table->hash(key) % table->buckets;
    if (link != &table->table[b]) {
        *link = e->next;
        e->next = table->table[b];
        table->table[b] = e;
    }
    return e->data;
}

void *hashish_delete(const void *key, hashish *table)
{
    hashish_entry **link = lookup(key, table);
    if (!link)
        return nullptr;
    hashish_entry *e = *link;
    *link = e->next;
    table->count--;
    void *data = e->data;
    free_entry(e);
    if (table->count < table->low_mark)
        shrink(table);
    return data;
}

int hashish_foreach(hashish_foreach_fn fn, void *user, hashish *table)
{
    if (!table) {
        errno = ESRCH;
        return 0;
    }
    if (!fn) {
        errno = EINVAL;
        return 0;
    }
    int result = 1;
    for (unsigned long b = 0; b < table->buckets && result != 0; ++b)
        for (hashish_entry *e = table->table[b]; e && result != 0; e = e->next)
            result = fn(e->key, e->data, user);
    return result;
}

long hashish_query(int what, const hashish *table)
{
    if (!table) {
        errno = ESRCH;
        return -1;
    }
    switch (what) {
    case 1: return static_cast<long>(table->buckets);
    case HASHISH_REPLACE: return (table->flags & HASHISH_REPLACE) ? 1 : 0;
    case HASHISH_GROW_FACTOR: return static_cast<long>(table->grow_factor);
    case HASHISH_HIGH_MARK: return static_cast<long>(table->high_mark);
    case HASHISH_REPLACE_AND_FREE: return (table->flags & HASHISH_REPLACE_AND_FREE) ? 1 : 0;
    case HASHISH_COPY_DATA: return (table->flags & HASHISH_COPY_DATA) ? 1 : 0;
    case HASHISH_FREE_FUNCTION: return table->release ? 1 : 0;
    case HASHISH_ENTRY_COUNT: return static_cast<long>(table->count);
    case HASHISH_LOW_MARK: return static_cast<long>(table->low_mark);
    default: errno = EINVAL; return -1;
    }
}

int hashish_destroy(hashish *table)
{
    if (!table)
        return 1;
    bool stopped = false;
    for (unsigned long b = 0; b < table->buckets && !stopped; ++b) {
        hashish_entry *e = table->table[b];
        while (e) {
            if (table->release && !table->release(e->key, e->data)) {
                stopped = true;
                break;
            }
            hashish_entry *next = e->next;
            std::free(e->data);
            free_entry(e);
            table->table[b] = next;
            e = next;
        }
    }
    std::free(table->table);
    std::free(table);
    return 1;
}
