// qz_dset: the data-set record (qzd) with its field descriptors (qz_field)
// and row record: allocation, copies for partitions, release, category
// lookups of field values. The data file itself (header, records, mapping,
// data-set block) belongs to the data-file module.
#include "qz_rec.h"
#include "qz_array.h"
#include "qz_data.h"
#include "qz_view.h"

#include "qz_count.h"
#include "qz_random.h"
#include "qz_view.h"

#include "stralloc.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

// One block holds the record, then nf field pointers, then 8 bytes per field plus 4 for the record
// buffer. With nf = 3 the buffer has 3 * 8 + 4 = 28 bytes.
static size_t data_size(int32_t nf)
{
    return sizeof(qzd) + static_cast<size_t>(nf) * sizeof(qz_field *) + 8 * static_cast<size_t>(nf) + 4;
}

// The calloc leaves field pointers, file, row and counts zero, so a half-filled data set can go
// straight to qz_data_free. recbuf points into the same block, right behind the field pointers,
// and must never be freed by itself. On failure the result is null with errno set.
qzd *qz_data_alloc(int32_t nf)
{
    if (nf < 0) {
        errno = EINVAL;
        return nullptr;
    }
    qzd *d = static_cast<qzd *>(std::calloc(1, data_size(nf)));
    if (!d) {
        errno = ENOMEM;
        return nullptr;
    }
    d->nf = nf;
    d->recbuf = reinterpret_cast<unsigned char *>(d->fields + nf);
    d->pos_state = -1;
    d->next_rec = -1;
    return d;
}

// Frees the data set and what it owns but leaves its file open: the FILE comes back to the caller,
// who has to close it. A view is unmapped only when owns_view is set, since copies share the
// pointer.
FILE *qz_data_free(qzd *data)
{
    if (!data)
        return nullptr;
    FILE *fp = data->fp;
    qz_row_free(data->row);
    qz_columns_free(data->columns);
    for (int32_t f = 0; f < data->nf; ++f)
        qz_field_free(data->fields[f]);
    if (data->owns_view)
        qz_unmap_file(data->view);
    std::free(data);
    return fp;
}

// Makes an independent data set with the same fields: names are duplicated, so the result is
// released with qz_data_free and may outlive its source. File, view, record count and ranks are
// not carried over.
qzd *qz_data_clone_layout(const qzd *data)
{
    if (!data)
        return nullptr;
    qzd *d = qz_data_alloc(data->nf);
    if (!d)
        return nullptr;
    d->reclen = data->reclen;
    for (int32_t f = 0; f < data->nf; ++f) {
        const qz_field *from = data->fields[f];
        if (!from)
            continue;
        qz_field *to = qz_field_create(from->name, from->type);
        if (!to) {
            qz_data_free(d);
            return nullptr;
        }
        d->fields[f] = to;
        to->flags = from->flags;
        to->max_len = from->max_len;
        to->ncat = from->ncat;
        // While a field is being built its categories live in the hash's array, which therefore
        // takes precedence.
        qz_array *cats = from->hash ? from->hash->array : from->categories;
        if (cats && !(to->categories = qz_array_clone_empty(cats))) {
            qz_data_free(d);
            return nullptr;
        }
    }
    return d;
}

// The copy has its own categories and ranks but borrows field names and the mapped view. The
// source must outlive it, and it must be released with qz_data_copy_free, because qz_data_free
// would free the shared names.
qzd *qz_data_copy(const qzd *data)
{
    if (!data)
        return nullptr;
    qzd *d = qz_data_alloc(data->nf);
    if (!d)
        return nullptr;
    // The memcpy below overwrites recbuf with the source's address. Without saving and restoring
    // it, both data sets would use one record buffer.
    unsigned char *recbuf = d->recbuf;
    std::memcpy(d, data, sizeof(qzd));
    d->recbuf = recbuf;
    // Fields not copied yet must be null, as the failure path below hands the whole set to
    // qz_data_copy_free.
    std::memset(d->fields, 0, static_cast<size_t>(d->nf) * sizeof(qz_field *));
    d->fp = nullptr;
    d->row = nullptr;
    d->columns = nullptr;
    d->owns_view = 0; // the mapped view is shared, never released by the copy
    // next_rec still has the source's value, but a negative pos_state makes qz_data_current answer
    // -1.
    d->pos_state = -1;
    for (int32_t f = 0; f < data->nf; ++f) {
        if (data->fields[f] && !(d->fields[f] = qz_field_copy(data->fields[f]))) {
            qz_data_copy_free(d);
            return nullptr;
        }
    }
    return d;
}

void qz_data_copy_free(qzd *data)
{
    if (!data)
        return;
    qz_row_free(data->row);
    for (int32_t f = 0; f < data->nf; ++f)
        qz_field_copy_free(data->fields[f]);
    std::free(data);
}

// Turns a V_INDEX value into the category value it stands for; other values, null included, come
// back as the same pointer.
const qz_value *qz_data_value(qzd *data, int32_t f, const qz_value *value)
{
    if (!data || f < 0 || f >= data->nf || !data->fields[f])
        return nullptr;
    if (!value || value->type != V_INDEX)
        return value;
    qz_array *cats = data->fields[f]->categories;
    // Fetching from a paged array without a view can move the file position, so the remembered
    // position is dropped first.
    if (cats && cats->paged && !cats->view)
        data->pos_state = -1;
    return qz_array_get(cats, value->payload.i);
}

// Maps a row slot to its category index. An index value is returned without a range check. The
// result 0 stands both for a missing value and for bad arguments, so callers who need the
// difference must check f and the field first.
int32_t qz_data_category_index(qzd *data, int32_t f, const qz_row_slot *slot)
{
    if (!data || !slot || f < 0 || f >= data->nf || !data->fields[f])
        return 0;
    const qz_value *v = &slot->value;
    if (v->type == V_INDEX)
        return v->payload.i;
    qz_field *field = data->fields[f];
    if (field->hash) {
        // The array of a field under construction is not sorted yet.
        if (qz_value_is_missing(v))
            return 0;
        qz_array *a = field->hash->array;
        // Linear search, as the order is not settled; it starts at 1 because category 0 is the
        // missing value, handled above.
        for (int32_t i = 1; a && i < a->count; ++i)
            if (qz_value_compare(qz_array_get(a, i), v) == 0)
                return i;
        return -1;
    }
    if (field->categories && field->categories->paged && !field->categories->view)
        data->pos_state = -1;
    return qz_array_find(field->categories, v);
}

// A random category of a field: mode 5 uniformly among the categories
// (category 0 only when it has records), any other mode by the
// categories' record counts.
static int32_t random_category(qz_array *cats, int mode)
{
    int32_t count = qz_array_size(cats);
    if (count <= 0)
        return 0;
    if (mode == 5) {
        // With 4 categories, the draw covers 0 to 3 if category 0 has records, otherwise 1 + (0 to
        // 2). If category 0 is the sole one, the answer is 0 either way.
        int32_t first = qz_array_count(cats, 0) > 0 ? 0 : 1;
        if (first >= count)
            return 0;
        return first + static_cast<int32_t>(qz_random_below(static_cast<uint32_t>(count - first)));
    }
    // The sum is 64-bit so that a total beyond the 32-bit range of the draw is noticed; it then
    // yields category 0, as does a total of zero. Negative counts weigh nothing, here and in the
    // loop below, which must agree.
    uint64_t total = 0;
    for (int32_t i = 0; i < count; ++i)
        total += static_cast<uint32_t>(std::max<int32_t>(qz_array_count(cats, i), 0));
    if (total == 0 || total > UINT32_MAX)
        return 0;
    // Walks the counts, subtracting each until r falls inside one. For counts 2, 0, 3 and r = 3: 3
    // is not below 2, r becomes 1, the empty category is passed over, and 1 < 3 gives category 2.
    uint32_t r = qz_random_below(static_cast<uint32_t>(total));
    for (int32_t i = 0; i < count; ++i) {
        uint32_t c = static_cast<uint32_t>(std::max<int32_t>(qz_array_count(cats, i), 0));
        if (r < c)
            return i;
        r -= c;
    }
    return count - 1;
}

// Fills the data set's one shared row, so the result overwrites the previous contents and must not
// be freed by the caller.
qz_row *qz_data_random_row(qzd *data, int mode)
{
    qz_row *row = qz_data_row(data);
    if (!row)
        return nullptr;
    row->weight = 1.0;
    for (int32_t f = 0; f < data->nf; ++f) {
        qz_row_slot &slot = row->slots[f];
        // Clearing first keeps a continuous field from showing the value of an earlier record.
        std::memset(&slot.value, 0, sizeof slot.value);
        qz_field *field = data->fields[f];
        if (!field || field->ncat == 0)
            continue; // continuous: no category to draw
        qz_array *cats = field->hash ? field->hash->array : field->categories;
        if (cats && cats->paged && !cats->view)
            data->pos_state = -1;
        slot.value.type = V_INDEX;
        slot.value.payload.i = random_category(cats, mode);
    }
    return row;
}

// next_rec is one past the current record, so 1 means record 0. The answer is -1 whenever
// pos_state has been reset, for example by a category lookup in a paged array.
long qz_data_current(const qzd *data)
{
    if (!data || data->pos_state < 0 || data->next_rec < 1)
        return -1;
    return data->next_rec - 1;
}

// Row and slots are a single zeroed block, which is why qz_row_free needs just one free; slot
// names are not released there.
qz_row *qz_row_create(int32_t nf)
{
    if (nf < 0) {
        errno = EINVAL;
        return nullptr;
    }
    qz_row *r = static_cast<qz_row *>(
        std::calloc(1, sizeof(qz_row) + static_cast<size_t>(nf) * sizeof(qz_row_slot)));
    if (!r) {
        errno = ENOMEM;
        return nullptr;
    }
    r->nf = nf;
    r->weight = 1.0;
    return r;
}

void qz_row_free(qz_row *row)
{
    std::free(row);
}

// The row is made on first use and then kept until the data set is freed. Slot names are borrowed
// from the fields and read only at creation, so the fields must be in place before the first call.
qz_row *qz_data_row(qzd *data)
{
    if (!data)
        return nullptr;
    if (data->row)
        return data->row;
    qz_row *r = qz_row_create(data->nf);
    if (!r)
        return nullptr;
    for (int32_t f = 0; f < data->nf; ++f) {
        if (!data->fields[f])
            continue;
        r->slots[f].name = data->fields[f]->name;
        r->slots[f].kind = data->fields[f]->type;
    }
    data->row = r;
    return r;
}

qz_field *qz_field_create(const char *name, int32_t type)
{
    qz_field *f = static_cast<qz_field *>(std::calloc(1, sizeof(qz_field)));
    if (!f) {
        errno = ENOMEM;
        return nullptr;
    }
    f->type = type;
    if (name && !(f->name = sa_dup(name))) {
        std::free(f);
        return nullptr;
    }
    return f;
}

// Frees the table but not its category array, which passes to the caller.
qz_array *qz_hash_release(qz_hash *hash)
{
    if (!hash)
        return nullptr;
    qz_array *a = hash->array;
    std::free(hash->slots);
    std::free(hash);
    return a;
}

void qz_field_free(qz_field *field)
{
    if (!field)
        return;
    // The hash's array and categories may be the same object; the comparison keeps it from being
    // freed twice.
    qz_array *own = qz_hash_release(field->hash);
    if (own != field->categories)
        qz_array_free(own);
    qz_array_free(field->categories);
    std::free(field->rank);
    std::free(field->name);
    std::free(field);
}

// The copy never has a hash: the categories of a field under construction are copied from the
// hash's array into categories instead. Release it with qz_field_copy_free, which leaves the
// shared name alone.
qz_field *qz_field_copy(const qz_field *field)
{
    if (!field)
        return nullptr;
    qz_field *f = static_cast<qz_field *>(std::malloc(sizeof(qz_field)));
    if (!f) {
        errno = ENOMEM;
        return nullptr;
    }
    *f = *field; // shares the name
    f->hash = nullptr;
    const qz_array *cats = field->hash ? field->hash->array : field->categories;
    f->categories = nullptr;
    f->rank = nullptr;
    if (cats && !(f->categories = qz_array_copy(cats))) {
        std::free(f);
        return nullptr;
    }
    if (field->rank && field->ncat > 0) {
        f->rank = static_cast<int32_t *>(std::malloc((size_t)field->ncat * sizeof(int32_t)));
        if (!f->rank) {
            qz_array_free(f->categories);
            std::free(f);
            errno = ENOMEM;
            return nullptr;
        }
        std::memcpy(f->rank, field->rank, (size_t)field->ncat * sizeof(int32_t));
    }
    return f;
}

void qz_field_copy_free(qz_field *field)
{
    if (!field)
        return;
    qz_array_free(field->categories);
    std::free(field->rank);
    std::free(field);
}

// Data-set readers.

static const qz_field *dataset_field(const qzd *data, int32_t f)
{
    // The readers below rely on this range check. They answer 0 or null for an absent field, which
    // looks the same as a stored 0 or null.
    return data && f >= 0 && f < data->nf ? data->fields[f] : nullptr;
}

int32_t qz_dataset_nf(const qzd *data)
{
    return data ? data->nf : 0;
}

long qz_dataset_nrec(const qzd *data)
{
    return data ? data->nrec : 0;
}

FILE *qz_dataset_file(const qzd *data)
{
    return data ? data->fp : nullptr;
}

const char *qz_dataset_field_name(const qzd *data, int32_t f)
{
    const qz_field *fd = dataset_field(data, f);
    return fd ? fd->name : nullptr;
}

int32_t qz_dataset_field_kind(const qzd *data, int32_t f)
{
    const qz_field *fd = dataset_field(data, f);
    return fd ? fd->type : 0;
}

int32_t qz_dataset_field_flags(const qzd *data, int32_t f)
{
    const qz_field *fd = dataset_field(data, f);
    return fd ? fd->flags : 0;
}

int32_t qz_dataset_field_max_len(const qzd *data, int32_t f)
{
    const qz_field *fd = dataset_field(data, f);
    return fd ? fd->max_len : 0;
}

int32_t qz_dataset_field_ncat(const qzd *data, int32_t f)
{
    const qz_field *fd = dataset_field(data, f);
    return fd ? fd->ncat : 0;
}

// The array still belongs to the field. One held only by the hash of a field under construction is
// not returned.
qz_array *qz_dataset_field_categories(const qzd *data, int32_t f)
{
    const qz_field *fd = dataset_field(data, f);
    return fd ? fd->categories : nullptr;
}

qz_field *qz_field_create_categorical(const char *name, int32_t type, int32_t flags, const qz_value *values,
                                      int32_t n)
{
    qz_field *field = qz_field_create(name, type);
    if (!field)
        return nullptr;
    field->flags = flags;
    for (int32_t i = 0; i < n; ++i) {
        // Adding may return a different array, so the result must replace the field's pointer
        // before the next round.
        qz_array *grown = qz_array_add(field->categories, &values[i], nullptr);
        if (!grown) {
            qz_field_free(field);
            errno = ENOMEM;
            return nullptr;
        }
        field->categories = grown;
        if (values[i].type == V_STRING && values[i].payload.s) {
            const int32_t len = static_cast<int32_t>(std::strlen(values[i].payload.s));
            if (len > field->max_len)
                field->max_len = len;
        }
    }
    // Without values ncat is 1, not 0, because 0 marks a continuous field, as in
    // qz_data_random_row.
    field->ncat = field->categories ? field->categories->count : 1;
    return field;
}

// Takes ownership of field and frees the one it replaces; setting the same pointer again changes
// nothing. With f out of range nothing is taken and the caller still owns field.
void qz_data_set_field(qzd *data, int32_t f, qz_field *field)
{
    if (!data || f < 0 || f >= data->nf)
        return;
    if (data->fields[f] != field)
        qz_field_free(data->fields[f]);
    data->fields[f] = field;
}

// nrec may be provisional here, since qz_data_finish_file writes the header again with the final
// count.
long qz_data_create_file(qzd *data, FILE *fp, long nrec)
{
    if (!data || !fp) {
        errno = EINVAL;
        return -1;
    }
    data->fp = fp;
    data->header_pos = 0;
    data->nrec = nrec;
    return qz_data_write_header(data);
}

int qz_data_finish_file(qzd *data, long nrec)
{
    if (!data || !data->fp) {
        errno = EINVAL;
        return -1;
    }
    data->nrec = nrec;
    // The block goes right behind the last record: with data_pos 22 and 100 records of 12 bytes,
    // at 22 + 1200 = 1222. The first step that fails ends the sequence with -1.
    if (qz_data_write_header(data) < 0 ||
        std::fseek(data->fp, data->data_pos + data->nrec * qz_data_reclen(data), SEEK_SET) != 0 ||
        qz_data_write_block(data->fp, data) != 0)
        return -1;
    data->pos_state = -1; // the file's position is the block's end
    return 0;
}

// The file held before is not closed; that stays with the caller.
void qz_data_set_file(qzd *data, FILE *fp)
{
    if (data)
        data->fp = fp;
}
