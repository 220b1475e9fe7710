// qz_array: category arrays of fields (resident or paged out to the data
// file) and the category-array block (tag 0x4B0E).
//
// Category-array block, big-endian:
//   OFFSET SIZE  MEANING
//   0      4     value kind of the categories (0..13, never 3)
//   4      4     count: categories including index 0 (at least 1)
//   8      4     missing: records with a missing value
//   12     4     text bytes: size of the packed texts
//   16     4     longest text
//   20     E*(count-1) one entry per category 1..count-1: u32 record count,
//                then the payload: 8 bytes (a double) for kinds 9, 12, 13
//                (E = 12); else 4 bytes (E = 8): u32 for integer kinds and
//                V_INDEX, f32 for V_FLOAT, and for V_STRING the distance of
//                the text's first byte from the end of the packed texts
//   ...    text bytes  the packed texts, each with its terminator
#include "qz_array.h"

#include "qz_bytes.h"
#include "qz_view.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

// Keeps the distinct values of a field, each with a record count, in one memory block: entries
// grow upward from HEAD, while packed texts grow downward from the block's end. Index 0 stands for
// missing values and has no entry, so category i is entries[i - 1]. An array read from a file
// starts paged, as a header that decodes values from the file or a mapped view on demand; loading
// makes it resident and unloading drops the entries again. Adding, loading and unloading may move
// the block, so callers must go on with the returned pointer.
static const size_t HEAD = offsetof(qz_array, entries);

// This is the width on file, count included. File positions are multiplied by it, memory offsets
// by sizeof(qz_array_entry); the two must not be mixed.
static int entry_width(int type)
{
    return type == V_DOUBLE || type == V_DATE || type == V_TIME ? 12 : 8;
}

static qz_array *load_copy(qz_array *a);
static void hand_over_view(qz_array *from, qz_array *to);

// For resident arrays only, since a paged block holds no texts. A distance from the end stays
// right when the block grows, where a pointer or an offset from the start would not.
static const char *resident_text(const qz_array *a, uint64_t off)
{
    return reinterpret_cast<const char *>(a) + a->size - off;
}

// Called whenever texts or entries may have moved or changed, so that the slot keeps no pointer
// into old memory.
static void clear_slot(qz_array *a)
{
    std::memset(&a->slot, 0, sizeof a->slot);
}

static qz_array *array_new(size_t size)
{
    if (size < sizeof(qz_array))
        size = sizeof(qz_array);
    qz_array *a = static_cast<qz_array *>(std::calloc(1, size));
    if (!a) {
        errno = ENOMEM;
        return nullptr;
    }
    // The count includes index 0, so an array without categories has count 1, and text_top equal
    // to size means no text is stored yet.
    a->count = 1;
    a->size = size;
    a->text_top = size;
    a->next_entry = HEAD;
    return a;
}

// Makes room for one more entry and n text bytes; returns the array (moved
// when it grew) or NULL, leaving the old one as it was.
static qz_array *array_room(qz_array *a, size_t text_len)
{
    size_t need = sizeof(qz_array_entry) + text_len;
    if (a->next_entry + need <= a->text_top)
        return a;
    // The new size is at least 1024 and at least twice the old one, then doubles until everything
    // fits. An old size of 1500 gives 3000, or 6000 if used + need is 4000.
    size_t used = a->next_entry + static_cast<size_t>(a->text_bytes);
    size_t size = std::max<size_t>(1024, 2 * a->size);
    while (used + need > size)
        size *= 2;
    size_t old_size = a->size;
    qz_array *n = static_cast<qz_array *>(std::realloc(a, size));
    if (!n) {
        errno = ENOMEM;
        return nullptr;
    }
    // The texts stay packed at the end: their distances from the end hold.
    std::memmove(reinterpret_cast<char *>(n) + size - n->text_bytes,
                 reinterpret_cast<char *>(n) + old_size - n->text_bytes,
                 static_cast<size_t>(n->text_bytes));
    // Clears the gap between the entries and the moved texts, where the former copy of the texts
    // may still lie.
    std::memset(reinterpret_cast<char *>(n) + n->next_entry, 0,
                size - n->text_bytes - n->next_entry);
    n->size = size;
    n->text_top = size - static_cast<size_t>(n->text_bytes);
    clear_slot(n);
    return n;
}

// Appends without looking for an equal category, so a duplicate gets an index of its own; the new
// category's record count is 0. A missing value adds nothing and gives index 0. On NULL the array
// passed in is unchanged and still belongs to the caller.
qz_array *qz_array_add(qz_array *array, const qz_value *value, int32_t *index)
{
    if (index)
        *index = 0;
    qz_array *a = array;
    if (!a && !(a = array_new(sizeof(qz_array))))
        return nullptr;
    if (qz_value_is_missing(value))
        return a;
    // The first value added to an array without a kind sets the kind; from then on another kind
    // fails with EINVAL.
    if (!(a->count == 1 && a->type == V_NONE) && a->type != value->type) {
        // an array holds categories of one kind only
        if (a != array)
            qz_array_free(a);
        errno = EINVAL;
        return nullptr;
    }
    // A paged array is extended through a resident copy. The original is released only after room
    // was found, so a failure up to that point costs the caller nothing.
    bool from_paged = a->paged != 0;
    if (from_paged && !(a = load_copy(a)))
        return nullptr;
    if (a->count == 1 && a->type == V_NONE)
        a->type = value->type;
    size_t len = 0;
    if (value->type == V_STRING)
        len = std::strlen(value->payload.s ? value->payload.s : "") + 1;
    qz_array *grown = array_room(a, len);
    if (!grown) {
        if (a != array)
            qz_array_free(a);
        return nullptr;
    }
    a = grown;
    if (from_paged) {
        // The view must change hands first, because qz_array_free unmaps a view that its array
        // owns.
        hand_over_view(array, a);
        qz_array_free(array);
    }
    qz_array_entry *e = &a->entries[a->count - 1];
    std::memset(e, 0, sizeof *e);
    if (value->type == V_STRING) {
        // In a 1024-byte block without texts, "red" takes 4 bytes with its terminator: text_top
        // becomes 1020, the stored distance is 4, and max_len, which leaves the terminator out, is
        // 3.
        a->text_top -= len;
        a->text_bytes += static_cast<int32_t>(len);
        std::memcpy(reinterpret_cast<char *>(a) + a->text_top, value->payload.s ? value->payload.s : "",
                    len);
        e->v.off = a->size - a->text_top;
        a->max_len = std::max<int32_t>(a->max_len, static_cast<int32_t>(len - 1));
    } else if (qz_value_is_real(value->type)) {
        e->v.d = value->payload.d;
    } else {
        e->v.u = value->payload.u;
    }
    a->next_entry += sizeof(qz_array_entry);
    // The count before the increment is the new index, so the first category gets 1.
    if (index)
        *index = a->count;
    a->count++;
    return a;
}

// Reads n bytes at a file offset, from the mapped view when there is one.
static int read_at(qz_array *a, long pos, void *to, size_t n)
{
    // Positions count from the start of the file, so a view must begin there too. Without a view,
    // the read moves the position of the FILE, which other users of it will notice.
    if (a->view) {
        std::memcpy(to, a->view + pos, n);
        return 0;
    }
    if (!a->file || std::fseek(a->file, pos, SEEK_SET) != 0)
        return -1;
    return qz_get_bytes(a->file, to, n);
}

static long texts_pos(const qz_array *a)
{
    // The texts follow the last entry directly: with file_pos 100 and four string categories
    // including index 0, they start at 100 + 3 * 8 = 124.
    return a->file_pos + static_cast<long>(a->count - 1) * entry_width(a->type);
}

// Decodes one stored entry of the block form.
static void decode_entry(int type, const unsigned char *b, qz_array_entry *e)
{
    // A V_FLOAT payload is 32 bits wide on file but is widened to a double here, so all real kinds
    // are read from v.d in memory.
    e->count = static_cast<int32_t>(read_u32_be(b));
    if (entry_width(type) == 12)
        e->v.d = read_f64_be(b + 4);
    else if (type == V_FLOAT)
        e->v.d = read_f32_be(b + 4);
    else if (type == V_STRING)
        e->v.off = read_u32_be(b + 4);
    else
        e->v.u = read_u32_be(b + 4);
}

// The text is borrowed, not copied: it lies in the array's own block when resident and in
// slot_text when paged.
static void fill_slot(qz_array *a, const qz_array_entry *e, const char *text)
{
    a->slot.type = a->type;
    a->slot.count = e->count;
    if (a->type == V_STRING)
        a->slot.payload.s = const_cast<char *>(text);
    else if (qz_value_is_real(a->type))
        a->slot.payload.d = e->v.d;
    else
        a->slot.payload.u = e->v.u;
}

// The result points at the array's single slot and holds only until the next call that fills or
// clears it; copy what must last. NULL means an index out of range or, for a paged array, a failed
// read, a bad text distance or no memory.
const qz_value *qz_array_get(qz_array *a, int32_t i)
{
    if (!a || i < 0 || i >= a->count)
        return nullptr;
    clear_slot(a);
    if (i == 0) {
        a->slot.type = V_NONE;
        a->slot.count = a->missing;
        return &a->slot;
    }
    if (!a->paged) {
        const qz_array_entry *e = &a->entries[i - 1];
        fill_slot(a, e, a->type == V_STRING ? resident_text(a, e->v.off) : nullptr);
        return &a->slot;
    }
    int w = entry_width(a->type);
    unsigned char b[12];
    if (read_at(a, a->file_pos + static_cast<long>(i - 1) * w, b, static_cast<size_t>(w)) < 0)
        return nullptr;
    qz_array_entry e{};
    decode_entry(a->type, b, &e);
    const char *text = nullptr;
    if (a->type == V_STRING) {
        // A distance outside 1..text_bytes would point outside the packed texts.
        if (e.v.off < 1 || e.v.off > static_cast<uint64_t>(a->text_bytes)) {
            errno = EINVAL;
            return nullptr;
        }
        size_t n = static_cast<size_t>(e.v.off);
        // The distance reaches to the end of all texts, so the longest text bounds the read: with
        // distance 500 and max_len 10, only 11 bytes are read. Bytes of following texts may come
        // along, but the terminator in between ends the string.
        if (a->max_len >= 0 && n > static_cast<size_t>(a->max_len) + 1)
            n = static_cast<size_t>(a->max_len) + 1;
        char *t = static_cast<char *>(std::realloc(a->slot_text, n + 1));
        if (!t) {
            errno = ENOMEM;
            return nullptr;
        }
        a->slot_text = t;
        if (read_at(a, texts_pos(a) + a->text_bytes - static_cast<long>(e.v.off), t, n) < 0)
            return nullptr;
        // The extra byte ends the string even when the stored bytes hold no terminator.
        t[n] = '\0';
        text = t;
    }
    fill_slot(a, &e, text);
    return &a->slot;
}

int32_t qz_array_count(const qz_array *a, int32_t i)
{
    if (!a || i < 0 || i >= a->count)
        return 0;
    if (i == 0)
        return a->missing;
    // For a paged array this goes through the slot, so it overwrites the value an earlier
    // qz_array_get returned.
    if (a->paged)
        return qz_array_get(const_cast<qz_array *>(a), i) ? a->slot.count : 0;
    return a->entries[i - 1].count;
}

// Works on resident entries only, since it reads the texts from the block. Strings are ordered by
// strcmp, and kinds without a case of their own compare as unsigned numbers.
static int entry_compare(const qz_array *a, const qz_array_entry &x, const qz_array_entry &y)
{
    switch (a->type) {
    case V_STRING:
        return std::strcmp(resident_text(a, x.v.off), resident_text(a, y.v.off));
    case V_INT8:
    case V_INT16:
    case V_INT32:
    case V_INDEX:
        return x.v.i < y.v.i ? -1 : x.v.i > y.v.i;
    case V_FLOAT:
    case V_DOUBLE:
    case V_DATE:
    case V_TIME:
        return x.v.d < y.v.d ? -1 : x.v.d > y.v.d;
    default:
        return x.v.u < y.v.u ? -1 : x.v.u > y.v.u;
    }
}

// When given, to needs room for count elements and receives the new index of each old one; index 0
// stays 0. It starts as the identity, which is also the right answer when nothing is sorted.
void qz_array_sort(qz_array *a, int32_t *to)
{
    int32_t count = a ? a->count : 0;
    if (to) {
        for (int32_t i = 0; i < count; ++i)
            to[i] = i;
    }
    // A paged array is left in its order, so load it first if it must be sorted. Below count 3
    // there is at most one category.
    if (!a || a->paged || a->count < 3)
        return;
    if (!to) {
        // Only entries move. The texts stay where they are, as each entry carries the distance to
        // its own.
        std::stable_sort(a->entries, a->entries + (count - 1),
                         [a](const qz_array_entry &x, const qz_array_entry &y) {
                             return entry_compare(a, x, y) < 0;
                         });
        clear_slot(a);
        return;
    }
    // the entries sorted together with their indexes, which then tell
    // where each category went
    struct placed {
        qz_array_entry e;
        int32_t from;
    };
    std::vector<placed> order(static_cast<size_t>(count - 1));
    for (int32_t i = 1; i < count; ++i)
        order[static_cast<size_t>(i - 1)] = placed{a->entries[i - 1], i};
    std::stable_sort(order.begin(), order.end(),
                     [a](const placed &x, const placed &y) { return entry_compare(a, x.e, y.e) < 0; });
    // For categories 1 "c", 2 "a", 3 "b" the sorted order has from = 2, 3, 1, which gives to[2] =
    // 1, to[3] = 2 and to[1] = 3.
    for (int32_t i = 1; i < count; ++i) {
        a->entries[i - 1] = order[static_cast<size_t>(i - 1)].e;
        to[order[static_cast<size_t>(i - 1)].from] = i;
    }
    clear_slot(a);
}

// A binary search, so the categories must already ascend in the order of qz_value_compare; after
// an add, sort again. Missing gives 0, and -1 means not found or not readable. The value must not
// be this array's own slot, because each probe overwrites it.
int32_t qz_array_find(qz_array *a, const qz_value *value)
{
    if (qz_value_is_missing(value))
        return 0;
    if (!a)
        return -1;
    int32_t lo = 1, hi = a->count - 1;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        const qz_value *c = qz_array_get(a, mid);
        if (!c)
            return -1;
        int cmp = qz_value_compare(c, value);
        if (cmp == 0)
            return mid;
        if (cmp < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

// A resident copy of a paged-out array; the original stays as it was.
static qz_array *load_copy(qz_array *a)
{
    size_t n = static_cast<size_t>(a->count - 1);
    int w = entry_width(a->type);
    size_t stored = n * static_cast<size_t>(w);
    size_t size = HEAD + n * sizeof(qz_array_entry) + static_cast<size_t>(a->text_bytes);
    qz_array *r = array_new(size);
    if (!r)
        return nullptr;
    // Entries and texts lie next to each other on file, so one read fetches both.
    std::vector<unsigned char> bytes(stored + static_cast<size_t>(a->text_bytes));
    if (!bytes.empty() && read_at(a, a->file_pos, bytes.data(), bytes.size()) < 0) {
        std::free(r);
        return nullptr;
    }
    const unsigned char *texts = bytes.data() + stored;
    // The last text ends where the block ends, so without this terminator a string function would
    // run past the allocation.
    if (a->text_bytes > 0 && texts[a->text_bytes - 1] != '\0') {
        std::free(r);
        errno = EINVAL;
        return nullptr;
    }
    for (size_t k = 0; k < n; ++k) {
        decode_entry(a->type, bytes.data() + k * static_cast<size_t>(w), &r->entries[k]);
        // Checked for every entry here, because resident_text uses the distances unchecked later.
        if (a->type == V_STRING &&
            (r->entries[k].v.off < 1 || r->entries[k].v.off > static_cast<uint64_t>(a->text_bytes))) {
            std::free(r);
            errno = EINVAL;
            return nullptr;
        }
    }
    if (a->text_bytes > 0)
        std::memcpy(reinterpret_cast<char *>(r) + size - a->text_bytes, texts,
                    static_cast<size_t>(a->text_bytes));
    r->type = a->type;
    r->count = a->count;
    r->missing = a->missing;
    r->text_bytes = a->text_bytes;
    r->max_len = a->max_len;
    r->paged = 0;
    r->text_top = size - static_cast<size_t>(a->text_bytes);
    r->next_entry = HEAD + n * sizeof(qz_array_entry);
    // File, position and view are kept so that the copy can be unloaded again. view_owned stays 0
    // from array_new, so freeing the copy leaves the original's view mapped.
    r->file = a->file;
    r->file_pos = a->file_pos;
    r->view = a->view;
    return r;
}

// The resident copy takes over the original's view before it is freed.
static void hand_over_view(qz_array *from, qz_array *to)
{
    // load_copy has already copied the pointer, so only the ownership moves; clearing it in the
    // original prevents an unmapping while the copy still reads the view.
    to->view_owned = from->view_owned;
    from->view_owned = 0;
    from->view = nullptr;
}

// On success the old array is freed and must not be used again; on NULL it is still valid and
// paged.
qz_array *qz_array_load(qz_array *a)
{
    if (!a || !a->paged)
        return a;
    qz_array *r = load_copy(a);
    if (r) {
        hand_over_view(a, r);
        qz_array_free(a);
    }
    return r;
}

// Nothing is written back: entries are read from the file block again later, so the array must
// still match that block. An array without a file stays resident, as its entries exist nowhere
// else.
qz_array *qz_array_unload(qz_array *a)
{
    if (!a || a->paged || !a->file)
        return a;
    std::free(a->slot_text);
    a->slot_text = nullptr;
    clear_slot(a);
    qz_array *r = static_cast<qz_array *>(std::realloc(a, sizeof(qz_array)));
    if (!r)
        return a; // keeps its entries; still correct
    r->size = sizeof(qz_array);
    r->text_top = r->size;
    r->next_entry = HEAD;
    r->paged = 1;
    return r;
}

int qz_array_resident(const qz_array *a)
{
    return a && !a->paged;
}

void qz_array_set_view(qz_array *a, const unsigned char *view)
{
    if (!a)
        return;
    // Releases an earlier view and resets view_owned, so the new view is only borrowed: its owner
    // must keep it mapped while this array uses it.
    qz_array_unmap_view(a);
    a->view = view;
}

int qz_array_map_view(qz_array *a)
{
    if (!a || !a->file)
        return -1;
    // Any view already set counts as success, a borrowed one too.
    if (a->view)
        return 0;
    const unsigned char *view = qz_map_file(a->file);
    if (!view)
        return -1;
    a->view = view;
    a->view_owned = 1;
    return 0;
}

void qz_array_unmap_view(qz_array *a)
{
    if (!a)
        return;
    // A borrowed view is merely forgotten. Paged reads go back to the file afterwards.
    if (a->view_owned)
        qz_unmap_file(a->view);
    a->view = nullptr;
    a->view_owned = 0;
}

int qz_array_mapped(const qz_array *a)
{
    return a && a->view != nullptr;
}

qz_array *qz_array_copy(const qz_array *a)
{
    if (!a)
        return nullptr;
    // A paged array has only its header in memory; the copy reads the same file block.
    size_t size = a->paged ? sizeof(qz_array) : a->size;
    qz_array *r = static_cast<qz_array *>(std::malloc(size));
    if (!r) {
        errno = ENOMEM;
        return nullptr;
    }
    std::memcpy(r, a, size);
    r->size = size;
    if (a->paged)
        r->text_top = r->size;
    // Both arrays would otherwise free the same buffer.
    r->slot_text = nullptr;
    if (r->view_owned) {
        r->view = nullptr; // the view stays with the original
        r->view_owned = 0;
    }
    clear_slot(r);
    return r;
}

// Gives a resident array with the same categories and indexes, all counts 0 and no tie to the
// file.
qz_array *qz_array_clone_empty(qz_array *a)
{
    if (!a)
        return nullptr;
    qz_array *r = qz_array_copy(a);
    if (!r)
        return nullptr;
    // The entries must be loaded before file and view are dropped below, as they could not be read
    // afterwards.
    if (r->paged) {
        qz_array *loaded = qz_array_load(r);
        if (!loaded) {
            qz_array_free(r);
            return nullptr;
        }
        r = loaded;
    }
    for (int32_t i = 0; i < r->count - 1; ++i)
        r->entries[i].count = 0;
    r->missing = 0;
    r->file = nullptr;
    r->file_pos = 0;
    r->view = nullptr;
    return r;
}

void qz_array_free(qz_array *a)
{
    if (!a)
        return;
    // Must come first, as it reads fields of the block. The file is left open, since the array
    // does not own it.
    qz_array_unmap_view(a);
    std::free(a->slot_text);
    std::free(a);
}

// Reads only the five header words and leaves the file just behind the block. The array keeps fp,
// which must stay open while entries are still read through it.
qz_array *qz_array_read_block(FILE *fp)
{
    uint32_t head[5];
    for (uint32_t &h : head)
        if (!fp || qz_get_u32(fp, &h) < 0)
            return nullptr;
    uint32_t kind = head[0], count = head[1], text_bytes = head[3], max_len = head[4];
    // The upper limits keep the casts to int32_t below from turning negative.
    if (kind > V_KIND_MAX || kind == V_KIND3 || count < 1 || count > 0x7FFFFFFF ||
        text_bytes > 0x7FFFFFFF || max_len > 0x7FFFFFFF) {
        errno = EINVAL;
        return nullptr;
    }
    long left = qz_file_remaining(fp);
    // Computed in 64 bits so that a huge count cannot wrap. Four string categories including index
    // 0 with 20 text bytes need 3 * 8 + 20 = 44 bytes, and a block longer than the rest of the
    // file is refused.
    uint64_t stored = uint64_t{count - 1} * static_cast<uint64_t>(entry_width(static_cast<int>(kind)));
    if (left < 0 || stored + text_bytes > static_cast<uint64_t>(left)) {
        errno = EINVAL;
        return nullptr;
    }
    qz_array *a = array_new(sizeof(qz_array));
    if (!a)
        return nullptr;
    a->type = static_cast<int32_t>(kind);
    a->count = static_cast<int32_t>(count);
    a->missing = static_cast<int32_t>(head[2]);
    a->text_bytes = static_cast<int32_t>(text_bytes);
    a->max_len = static_cast<int32_t>(max_len);
    a->file = fp;
    a->file_pos = std::ftell(fp);
    a->paged = 1;
    if (a->file_pos < 0 || std::fseek(fp, static_cast<long>(stored + text_bytes), SEEK_CUR) != 0) {
        qz_array_free(a);
        // Set after the free, which might change errno.
        errno = EINVAL;
        return nullptr;
    }
    return a;
}

int qz_array_write_block(FILE *fp, qz_array *array)
{
    if (!fp || !array) {
        errno = EINVAL;
        return -1;
    }
    qz_array *a = array;
    // Entries are written from memory, so a paged array is loaded into a temporary copy and stays
    // paged itself.
    if (a->paged && !(a = load_copy(array)))
        return -1;
    int rc = 0;
    if (qz_put_u32(fp, static_cast<uint32_t>(a->type)) < 0 ||
        qz_put_u32(fp, static_cast<uint32_t>(a->count)) < 0 ||
        qz_put_u32(fp, static_cast<uint32_t>(a->missing)) < 0 ||
        qz_put_u32(fp, static_cast<uint32_t>(a->text_bytes)) < 0 ||
        qz_put_u32(fp, static_cast<uint32_t>(a->max_len)) < 0)
        rc = -1;
    int w = entry_width(a->type);
    // Stops at the first failed write; the part already written stays in the file.
    for (int32_t i = 0; rc == 0 && i < a->count - 1; ++i) {
        const qz_array_entry &e = a->entries[i];
        unsigned char b[12];
        write_u32_be(b, static_cast<uint32_t>(e.count));
        if (w == 12)
            write_f64_be(b + 4, e.v.d);
        else if (a->type == V_FLOAT)
            write_f32_be(b + 4, e.v.d);
        else if (a->type == V_STRING)
            write_u32_be(b + 4, static_cast<uint32_t>(e.v.off));
        else
            write_u32_be(b + 4, e.v.u);
        rc = qz_put_bytes(fp, b, static_cast<size_t>(w));
    }
    if (rc == 0)
        rc = qz_put_bytes(fp, reinterpret_cast<const char *>(a) + a->size - a->text_bytes,
                          static_cast<size_t>(a->text_bytes));
    if (a != array)
        qz_array_free(a);
    return rc;
}
