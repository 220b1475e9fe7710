// qz_info: the tree information (qzi) held by a tree's root and the
// analysis attributes (qz_attr) of its fields: creation with their
// defaults, copy, release, and their blocks.
//
// Tree-information block, current version (tag 0x4B10), big-endian; every
// 2-byte field is read sign-extended:
//   OFFSET SIZE MEANING
//   0      2    target
//   2      2    exhaustive
//   4      2    test_method
//   6      8    pvalue_factor (double)
//   14     8    alpha (double)
//   22     2    min_group
//   24     2    min_split_size
//   26     2    flags
//   28     2    nattrs
//   30     4    format
//   34     5    decimals: p-values, statistics, precision, means, deviations
//   39     4    sample_bytes (0: no sample bitmap)
//   43     2    length of data_file (0: none)
//   45     1    partitioned
//   46     2    length of name (-1: none)
//   48     2    max_depth
//   50     2    weight
//   52     2    weight_kind
//   54     8    weight_factor (double)
//   62     2    max_categories
//   64     ...  name; attribute tag and nattrs attribute blocks; sample
//               bitmap; data_file
// The old version (tag 0x4B0C) has no max_categories (62-byte fixed part);
// reading it sets max_categories to 1000.
//
// Attribute block, current version (tag 0x4B0F):
//   OFFSET SIZE MEANING
//   0      2    pred_type (0 to QZ_PRED_TYPE_LAST, else corrupt)
//   2      2    attr_flags
//   4      8    merge_alpha (double)
//   12     2    first_group
//   14     2    ngroups
//   16     2    initial_map
//   18     2    current_map
//   20     8    aux_real_1 (double)
//   28     8    aux_real_2 (double)
//   36     2    length of label (0: none)
//   38     ...  map tag and three map blocks (map, index_cut_map,
//               value_cut_map), then the label
// The old version (tag 0x4B09) has the first 36 bytes and the three maps.
#include "qz_block.h"
#include "qz_bytes.h"
#include "qz_dataset.h"
#include "qz_make.h"
#include "qz_rec.h"
#include "qz_slots.h"

#include "massert.h"
#include "stralloc.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Builds, copies, frees and serialises a tree's settings: one qzi with a trailing array of qz_attr
// pointers, one per field of the data set. Each attribute owns three groupings of its field's
// categories, and initial_map and current_map choose among them by the numbers 0, 1 and 2.
// Creation derives defaults from category counts and field flags, while reading fills the same
// zeroed allocations from a block. A half-built object goes to the ordinary free functions on
// failure, which works because whatever is not yet set is null. Writer and reader must keep the
// same field order.
qz_map *qz_attr_map(const qz_attr *attr, int32_t which)
{
    if (!attr)
        return nullptr;
    switch (which) {
    case 0:
        return attr->map;
    case 1:
        return attr->index_cut_map;
    case 2:
        return attr->value_cut_map;
    // An unknown selector, as a block may hold in current_map, gives null rather than a default
    // map.
    default:
        return nullptr;
    }
}

// Zeroed memory matters here: qz_attr_free may get the attribute before its label and maps are
// set, and must find null there.
static qz_attr *attr_alloc(void)
{
    qz_attr *a = static_cast<qz_attr *>(std::calloc(1, sizeof(qz_attr)));
    if (!a)
        errno = ENOMEM;
    return a;
}

// A labelled field's categories in the order of their codes: one group
// each, named as the category.
static qz_map *code_order_map(const qz_field *field)
{
    // rank[i] is the group of category i, so the loop below labels group rank[i], not group i,
    // with that category's text.
    qz_map *m = qz_map_from_groups(field->rank, field->ncat);
    char text[QZ_VALUE_TEXT_MAX];
    for (int32_t i = 0; m && i < field->ncat; i++) {
        const qz_value *v = qz_array_get(field->categories, i);
        // A failure frees the map and nulls m, which also ends the loop, so the caller sees either
        // a fully labelled map or null.
        if (!v || qz_map_set_label(m, field->rank[i], qz_value_format_n(text, sizeof text, v, -1)) != 0) {
            qz_map_free(m);
            m = nullptr;
        }
    }
    return m;
}

// Needs a valid field number, else fails with EINVAL. The result belongs to the caller, who
// releases it with qz_attr_free or hands it to a qzi.
qz_attr *qz_attr_create(qzd *data, int32_t f)
{
    if (!data || f < 0 || f >= data->nf || !data->fields[f]) {
        errno = EINVAL;
        return nullptr;
    }
    const qz_field *field = data->fields[f];
    qz_attr *a = attr_alloc();
    if (!a)
        return nullptr;
    int32_t ncat = field->ncat;
    // nzero is 1 when the category array's missing member is 0; that one category is then left out
    // of the count tested for flag 1 below.
    int32_t nzero = field->categories && field->categories->missing == 0 ? 1 : 0;
    // n is ncat - 1 capped at 11, and b is one less but at least 1. With 5 categories n is 4 and b
    // is 3; with 2 both are 1; from 12 categories on b stays at 10.
    int32_t n = ncat < 13 ? ncat - 1 : 11;
    int32_t b = n - 1 < 1 ? 1 : n - 1;
    a->merge_alpha = 0.05;
    a->aux_real_1 = 1.0;
    a->aux_real_2 = -1.0;
    a->first_group = -1;
    a->map = field->rank ? code_order_map(field) : qz_map_create_identity(ncat);
    a->index_cut_map = qz_field_range_map(data, f, b);
    // The second range map is asked for by a negative field number. -1 - f keeps field 0 distinct,
    // since it becomes -1, and field 3 becomes -4.
    a->value_cut_map = qz_field_range_map(data, -1 - f, b);
    // All three maps must exist, whichever one is in use, because qz_attr_write_block refuses an
    // attribute lacking one.
    if (!a->map || !a->index_cut_map || !a->value_cut_map) {
        qz_attr_free(a);
        return nullptr;
    }
    a->attr_flags = 8;
    // Two categories with nzero 1 leave one, so flag 1 is set; two with nzero 0 do not set it.
    if (ncat - nzero < 2)
        a->attr_flags |= 1;
    // Plain assignment is enough: 10 keeps the 8 set above and adds 2, and flag 1 cannot be set
    // yet because 2 - 0 is not below 2. The switch may still add flags.
    if (ncat == 2 && nzero == 0)
        a->attr_flags = 10;
    // Only the three type bits decide the case; other field flags are masked out so that they
    // cannot push a field into the default branch.
    switch (field->flags & (QZ_FIELD_TEXTS | QZ_FIELD_INTEGERS | QZ_FIELD_REALS)) {
    case 0:
        a->pred_type = 0;
        a->initial_map = 0;
        a->attr_flags |= 1;
        break;
    case 2:
    case 4:
    case 6:
        a->pred_type = 2;
        a->attr_flags |= 4;
        // From 32 categories on the field starts with index_cut_map; with 31 it starts with the
        // one-group-per-category map.
        a->initial_map = ncat >= 32 ? 1 : 0;
        break;
    default:
        a->pred_type = 0;
        // Here the limit is 100 categories, and passing it also sets flag 1, which the branch
        // above does not do for many categories.
        if (ncat >= 100) {
            a->attr_flags |= 1;
            a->initial_map = 1;
        } else {
            a->initial_map = 0;
        }
        break;
    }
    a->current_map = a->initial_map;
    qz_map *in_use = qz_attr_map(a, a->current_map);
    // ngroups describes the map in use, so it is taken only after current_map is settled.
    a->ngroups = in_use ? in_use->n_out : 0;
    return a;
}

// Deep copy: label and maps are duplicated, so the copy and the source can be changed and freed
// independently. Null gives null without an error.
qz_attr *qz_attr_copy(const qz_attr *attr)
{
    if (!attr)
        return nullptr;
    qz_attr *a = attr_alloc();
    if (!a)
        return nullptr;
    *a = *attr;
    // The struct assignment has copied the source's pointers. They are cleared before the first
    // duplication so that a failure frees only what the copy itself owns.
    a->label = nullptr;
    a->map = a->index_cut_map = a->value_cut_map = nullptr;
    if ((attr->label && !(a->label = sa_dup(attr->label))) ||
        (attr->map && !(a->map = qz_map_copy(attr->map))) ||
        (attr->index_cut_map && !(a->index_cut_map = qz_map_copy(attr->index_cut_map))) ||
        (attr->value_cut_map && !(a->value_cut_map = qz_map_copy(attr->value_cut_map)))) {
        qz_attr_free(a);
        return nullptr;
    }
    return a;
}

void qz_attr_free(qz_attr *attr)
{
    if (!attr)
        return;
    // Failure paths call this just before returning null, so errno must still hold the original
    // cause afterwards.
    int saved = errno;
    std::free(attr->label);
    qz_map_free(attr->map);
    qz_map_free(attr->index_cut_map);
    qz_map_free(attr->value_cut_map);
    std::free(attr);
    errno = saved;
}

// Allocates the struct and its pointer array in one zeroed block. nattrs is set at once because
// qz_info_free walks that many entries, skipping those still null. Values set here are starting
// points that qz_info_create and info_read overwrite in part.
static qzi *info_alloc(int32_t nattrs)
{
    qzi *info = static_cast<qzi *>(
        std::calloc(1, sizeof(qzi) + static_cast<size_t>(nattrs) * sizeof(qz_attr *)));
    if (!info) {
        errno = ENOMEM;
        return nullptr;
    }
    info->nattrs = nattrs;
    info->target = -1;
    info->weight = -1;
    info->weight_factor = 1.0;
    info->format = 0x010301;
    info->pvalue_factor = 1.0;
    info->min_group = 1;
    info->min_split_size = 20;
    info->max_categories = 1000;
    info->alpha = 0.05;
    info->dec_pvalue = 6;
    info->dec_stat = 6;
    info->precision = 2;
    info->dec_mean = 2;
    info->dec_sd = 2;
    info->flags = 0x90;
    return info;
}

// Largest r with r * r <= n. The square root in double can be off by one for large n, since a
// double holds integers exactly only up to 2^53, so the two loops correct it down and then up.
static long isqrt(long n)
{
    if (n <= 0)
        return 0;
    long r = static_cast<long>(std::sqrt(static_cast<double>(n)));
    while (r * r > n)
        --r;
    while ((r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

// The square root of the case count, held between 20 and 32767: 100 cases give 20 rather than 10,
// and 10000 give 100. The upper bound is the largest value that survives the block's signed 2-byte
// field.
int32_t qz_info_auto_min_split(double cases)
{
    // Counts below 1 and NaN fail the first comparison and become 0. The cap at 9e18 keeps the
    // conversion to long defined and leaves room for the (r + 1) squared in isqrt.
    long n = cases >= 1.0 ? (cases < 9.0e18 ? static_cast<long>(cases) : 9000000000000000000L) : 0;
    long root = isqrt(n);
    return static_cast<int32_t>(std::clamp<long>(root, 20, INT16_MAX));
}

// Makes one attribute per field, in field order, so attrs[f] belongs to data->fields[f]. If one
// fails, the whole object is released and null returned.
qzi *qz_info_create(qzd *data)
{
    if (!data) {
        errno = EINVAL;
        return nullptr;
    }
    qzi *info = info_alloc(data->nf);
    if (!info)
        return nullptr;
    info->min_split_size = qz_info_auto_min_split(static_cast<double>(data->nrec));
    for (int32_t f = 0; f < data->nf; ++f) {
        if (!(info->attrs[f] = qz_attr_create(data, f))) {
            qz_info_free(info);
            return nullptr;
        }
    }
    return info;
}

qzi *qz_info_copy(const qzi *info)
{
    if (!info)
        return nullptr;
    size_t size = sizeof(qzi) + static_cast<size_t>(info->nattrs) * sizeof(qz_attr *);
    qzi *c = static_cast<qzi *>(std::calloc(1, size));
    if (!c) {
        errno = ENOMEM;
        return nullptr;
    }
    // Only the fixed part is copied, so the attribute pointers stay null from calloc until each
    // one is duplicated below.
    std::memcpy(c, info, sizeof(qzi));
    // Owned pointers must be cleared before anything can fail, or qz_info_free would release the
    // source's strings and sample. tree_fp is dropped too, so the copy is not tied to the source's
    // open file.
    c->name = c->tree_file = c->data_file = nullptr;
    c->sample = nullptr;
    c->tree_fp = nullptr;
    bool ok = (!info->name || (c->name = sa_dup(info->name))) &&
              (!info->tree_file || (c->tree_file = sa_dup(info->tree_file))) &&
              (!info->data_file || (c->data_file = sa_dup(info->data_file)));
    if (ok && info->sample && info->sample_bytes) {
        c->sample = static_cast<unsigned char *>(std::malloc(info->sample_bytes));
        if (c->sample)
            std::memcpy(c->sample, info->sample, info->sample_bytes);
        else
            ok = false;
    }
    for (int32_t f = 0; ok && f < info->nattrs; ++f)
        if (info->attrs[f] && !(c->attrs[f] = qz_attr_copy(info->attrs[f])))
            ok = false;
    if (!ok) {
        qz_info_free(c);
        // Set after the release, since freeing may disturb errno.
        errno = ENOMEM;
        return nullptr;
    }
    return c;
}

// Does not close tree_fp, which stays with whoever opened it. The attributes go before info
// because their pointer array lies inside the same block.
void qz_info_free(qzi *info)
{
    if (!info)
        return;
    std::free(info->name);
    std::free(info->tree_file);
    std::free(info->data_file);
    std::free(info->sample);
    for (int32_t f = 0; f < info->nattrs; ++f)
        qz_attr_free(info->attrs[f]);
    std::free(info);
}

// Takes ownership of name, which must come from malloc or be null to clear the setting. When info
// is null nothing is taken and the caller still owns name.
void qz_info_set_data_file(qzi *info, char *name)
{
    if (!info)
        return;
    std::free(info->data_file);
    info->data_file = name;
}

// Blocks.

static int put_text(FILE *fp, const char *text)
{
    return text ? qz_put_bytes(fp, text, std::strlen(text)) : 0;
}

int qz_attr_write_block(FILE *fp, const qz_attr *a)
{
    if (!fp || !a || !a->map || !a->index_cut_map || !a->value_cut_map) {
        errno = EINVAL;
        return -1;
    }
    size_t llen = a->label ? std::strlen(a->label) : 0;
    // The reader takes this length as signed 16 bits and rejects negative ones, so longer labels
    // are refused before a byte is written.
    if (llen > 0x7FFF) {
        errno = EINVAL;
        return -1;
    }
    // Negative values survive the unsigned cast: a first_group of -1 is written as 0xFFFF and
    // sign-extended back to -1.
    if (qz_put_u16(fp, static_cast<uint32_t>(a->pred_type)) < 0 ||
        qz_put_u16(fp, static_cast<uint32_t>(a->attr_flags)) < 0 || qz_put_f64(fp, a->merge_alpha) < 0 ||
        qz_put_u16(fp, static_cast<uint32_t>(a->first_group)) < 0 ||
        qz_put_u16(fp, static_cast<uint32_t>(a->ngroups)) < 0 ||
        qz_put_u16(fp, static_cast<uint32_t>(a->initial_map)) < 0 ||
        qz_put_u16(fp, static_cast<uint32_t>(a->current_map)) < 0 || qz_put_f64(fp, a->aux_real_1) < 0 ||
        qz_put_f64(fp, a->aux_real_2) < 0 || qz_put_u16(fp, static_cast<uint32_t>(llen)) < 0)
        return -1;
    // One lookup serves all three maps, and the reader does the same, so their order here must
    // match attr_read.
    qz_block_write_fn write_map = qz_block_writer(fp, QZ_BLK_MAP);
    if (!write_map || write_map(fp, a->map) < 0 || write_map(fp, a->index_cut_map) < 0 ||
        write_map(fp, a->value_cut_map) < 0)
        return -1;
    return put_text(fp, a->label);
}

// Shared by both versions. The old one has no label length, so llen stays 0 and no label is read.
static qz_attr *attr_read(FILE *fp, bool current)
{
    qz_attr *a = attr_alloc();
    if (!a)
        return nullptr;
    int32_t llen = 0;
    int ok = 1;
    // Declared without a value up here because a goto to the labels below may not jump over an
    // initialisation.
    qz_block_read_fn read_map;
    if (!fp || qz_get_i16(fp, &a->pred_type) < 0 || qz_get_i16(fp, &a->attr_flags) < 0 ||
        qz_get_f64(fp, &a->merge_alpha) < 0 || qz_get_i16(fp, &a->first_group) < 0 ||
        qz_get_i16(fp, &a->ngroups) < 0 || qz_get_i16(fp, &a->initial_map) < 0 ||
        qz_get_i16(fp, &a->current_map) < 0 || qz_get_f64(fp, &a->aux_real_1) < 0 ||
        qz_get_f64(fp, &a->aux_real_2) < 0 || (current && qz_get_i16(fp, &llen) < 0))
        goto fail;
    // A predictor type the search has no grouping for is no tree's.
    if (llen < 0 || a->pred_type < 0 || a->pred_type > QZ_PRED_TYPE_LAST)
        goto fail_corrupt;
    read_map = qz_block_reader(fp, QZ_BLK_MAP);
    if (!read_map || !(a->map = static_cast<qz_map *>(read_map(fp))) ||
        !(a->index_cut_map = static_cast<qz_map *>(read_map(fp))) ||
        !(a->value_cut_map = static_cast<qz_map *>(read_map(fp))))
        goto fail;
    if (llen > 0 && !(a->label = qz_get_text(fp, llen, &ok)))
        goto fail;
    return a;
fail_corrupt:
    errno = EINVAL;
fail:
    qz_attr_free(a);
    return nullptr;
}

qz_attr *qz_attr_read_block(FILE *fp)
{
    return attr_read(fp, true);
}

qz_attr *qz_attr_read_block_old(FILE *fp)
{
    return attr_read(fp, false);
}

int qz_info_write_block(FILE *fp, const qzi *info)
{
    if (!fp || !info || info->nattrs < 0 || info->nattrs > 0x7FFF) {
        errno = EINVAL;
        return -1;
    }
    size_t nlen = info->name ? std::strlen(info->name) : 0;
    size_t dlen = info->data_file ? std::strlen(info->data_file) : 0;
    uint32_t sbytes = info->sample ? info->sample_bytes : 0;
    // The limits differ because the reader takes the name length as signed, with -1 for no name,
    // but the data file length as unsigned.
    if (nlen > 0x7FFF || dlen > 0xFFFF) {
        errno = EINVAL;
        return -1;
    }
    unsigned char head[64];
    unsigned char *p = head;
    p = write_u16_be(p, static_cast<uint32_t>(info->target));
    p = write_u16_be(p, static_cast<uint32_t>(info->exhaustive));
    p = write_u16_be(p, static_cast<uint32_t>(info->test_method));
    p = write_f64_be(p, info->pvalue_factor);
    p = write_f64_be(p, info->alpha);
    p = write_u16_be(p, static_cast<uint32_t>(info->min_group));
    p = write_u16_be(p, static_cast<uint32_t>(info->min_split_size));
    p = write_u16_be(p, static_cast<uint32_t>(info->flags));
    p = write_u16_be(p, static_cast<uint32_t>(info->nattrs));
    p = write_u32_be(p, info->format);
    *p++ = static_cast<unsigned char>(info->dec_pvalue);
    *p++ = static_cast<unsigned char>(info->dec_stat);
    *p++ = static_cast<unsigned char>(info->precision);
    *p++ = static_cast<unsigned char>(info->dec_mean);
    *p++ = static_cast<unsigned char>(info->dec_sd);
    p = write_u32_be(p, sbytes);
    p = write_u16_be(p, static_cast<uint32_t>(dlen));
    *p++ = static_cast<unsigned char>(info->partitioned);
    // Keeps a null name apart from an empty one: 0xFFFF reads back as -1, while an empty name has
    // length 0.
    p = write_u16_be(p, info->name ? static_cast<uint32_t>(nlen) : 0xFFFFu);
    p = write_u16_be(p, static_cast<uint32_t>(info->max_depth));
    p = write_u16_be(p, static_cast<uint32_t>(info->weight));
    p = write_u16_be(p, static_cast<uint32_t>(info->weight_kind));
    p = write_f64_be(p, info->weight_factor);
    // This field fills head to exactly 64 bytes. A new fixed field needs a larger buffer here and
    // a matching size and offset in info_read.
    p = write_u16_be(p, static_cast<uint32_t>(info->max_categories));
    if (qz_put_bytes(fp, head, static_cast<size_t>(p - head)) < 0 || put_text(fp, info->name) < 0)
        return -1;
    qz_block_write_fn write_attr = qz_block_writer(fp, QZ_BLK_ATTR);
    if (!write_attr)
        return -1;
    for (int32_t f = 0; f < info->nattrs; ++f)
        if (write_attr(fp, info->attrs[f]) < 0)
            return -1;
    if (qz_put_bytes(fp, info->sample, sbytes) < 0 || put_text(fp, info->data_file) < 0)
        return -1;
    return 0;
}

static qzi *info_read(FILE *fp, bool current)
{
    const size_t fixed = current ? 64 : 62;
    unsigned char head[64];
    if (!fp || qz_get_bytes(fp, head, fixed) < 0)
        return nullptr;
    int32_t nattrs = read_i16_be(head + 28);
    int32_t nlen = read_i16_be(head + 46);
    uint32_t sbytes = read_u32_be(head + 39);
    // Put together by hand to stay unsigned: bytes 0x80 0x00 mean 32768, where a signed read would
    // give -32768.
    uint32_t dlen = static_cast<uint32_t>((head[43] << 8) | head[44]);
    long left = qz_file_remaining(fp);
    // The sample size is checked against the bytes left in the file before anything is allocated,
    // so a corrupt count cannot cause a huge allocation.
    if (nattrs < 0 || nlen < -1 || left < 0 || sbytes > static_cast<uint64_t>(left)) {
        errno = EINVAL;
        return nullptr;
    }
    qzi *info = info_alloc(nattrs);
    if (!info)
        return nullptr;
    int ok = 1;
    qz_block_read_fn read_attr;
    info->target = read_i16_be(head + 0);
    info->exhaustive = read_i16_be(head + 2);
    info->test_method = read_i16_be(head + 4);
    info->pvalue_factor = read_f64_be(head + 6);
    info->alpha = read_f64_be(head + 14);
    info->min_group = read_i16_be(head + 22);
    info->min_split_size = read_i16_be(head + 24);
    info->flags = read_i16_be(head + 26);
    info->format = read_u32_be(head + 30);
    info->dec_pvalue = head[34];
    info->dec_stat = head[35];
    info->precision = head[36];
    info->dec_mean = head[37];
    info->dec_sd = head[38];
    info->sample_bytes = sbytes;
    info->partitioned = head[45];
    info->max_depth = read_i16_be(head + 48);
    info->weight = read_i16_be(head + 50);
    info->weight_kind = read_i16_be(head + 52);
    info->weight_factor = read_f64_be(head + 54);
    // For the old version the last two bytes of head were never filled, so they must not be looked
    // at.
    info->max_categories = current ? read_i16_be(head + 62) : 1000;
    if (nlen >= 0 && !(info->name = qz_get_text(fp, nlen, &ok)))
        goto fail;
    read_attr = qz_block_reader(fp, QZ_BLK_ATTR);
    if (!read_attr)
        goto fail;
    // The attribute count comes from the block, and reading stops at the first failure; entries
    // not reached are still null for qz_info_free.
    for (int32_t f = 0; f < nattrs; ++f)
        if (!(info->attrs[f] = static_cast<qz_attr *>(read_attr(fp))))
            goto fail;
    if (sbytes > 0) {
        if (!(info->sample = static_cast<unsigned char *>(std::malloc(sbytes)))) {
            errno = ENOMEM;
            goto fail;
        }
        if (qz_get_bytes(fp, info->sample, sbytes) < 0)
            goto fail;
    }
    if (dlen > 0 && !(info->data_file = qz_get_text(fp, static_cast<int32_t>(dlen), &ok)))
        goto fail;
    // Set only on success. The stream is remembered, not owned. The tree file's name is not in the
    // block, so tree_file stays null until qz_info_set_tree_file.
    info->tree_fp = fp;
    return info;
fail:
    qz_info_free(info);
    return nullptr;
}

qzi *qz_info_read_block(FILE *fp)
{
    return info_read(fp, true);
}

qzi *qz_info_read_block_old(FILE *fp)
{
    return info_read(fp, false);
}

namespace {

// Where each attribute setting lives.
const qz_slot<qz_attr> attr_slots[QZ_ATTR_KEYS] = {
    {&qz_attr::pred_type, nullptr, false},   // QZ_ATTR_PRED_TYPE
    {&qz_attr::attr_flags, nullptr, false},  // QZ_ATTR_FLAGS
    {&qz_attr::initial_map, nullptr, false}, // QZ_ATTR_INITIAL_MAP
    {&qz_attr::current_map, nullptr, false}, // QZ_ATTR_CURRENT_MAP
    {nullptr, &qz_attr::merge_alpha, false}, // QZ_ATTR_MERGE_ALPHA
    {&qz_attr::first_group, nullptr, false}, // QZ_ATTR_FIRST_GROUP
    {&qz_attr::ngroups, nullptr, false},     // QZ_ATTR_NGROUPS
};

} // namespace

// The key's row in attr_slots points to either an integer or a real member. Both travel as double,
// which holds every 32-bit integer exactly.
double qz_attr_get(const qz_attr *attr, int key)
{
    return qz_slot_read(attr, qz_slot_of(attr_slots, QZ_ATTR_KEYS, key));
}

// Each key maps to a single member, so a new current_map leaves ngroups as it was; a caller that
// switches maps has to set both.
void qz_attr_set(qz_attr *attr, int key, double value)
{
    qz_slot_write(attr, qz_slot_of(attr_slots, QZ_ATTR_KEYS, key), value);
}

// On success the attribute owns map and the old one is freed, so pointers got earlier from
// qz_attr_map for that selector become invalid. With a null attribute or a selector outside 0 to 2
// the caller keeps map. ngroups is not recounted.
void qz_attr_replace_map(qz_attr *attr, int32_t which, qz_map *map)
{
    if (!attr)
        return;
    qz_map **slot = which == 0 ? &attr->map : which == 1 ? &attr->index_cut_map : which == 2 ? &attr->value_cut_map : nullptr;
    if (!slot)
        return;
    // Storing the map already held must not free it first.
    if (*slot != map)
        qz_map_free(*slot);
    *slot = map;
}

// Ownership works as in qz_info_set_data_file: the old name is freed and the new one, from malloc
// or null, is released by qz_info_free.
void qz_info_set_tree_file(qzi *info, char *name)
{
    if (!info)
        return;
    std::free(info->tree_file);
    info->tree_file = name;
}
