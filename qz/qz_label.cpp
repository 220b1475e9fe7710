// qz_label: field names, category and group texts, range labels and the
// listing of a node's values on the fields' tree maps. Label texts live in
// buffers owned by this module, valid until the next call of the same
// kind; the listing keeps one position per process (one listing at a time).
#include "qz_label.h"
#include "qz_rec.h"

#include "massert.h"
#include "stralloc.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns field, category and group numbers into text and walks the values that lead to a node. Most
// calls check the index through attr_of or field_of, then let the kind of the map from
// qz_field_tree_map decide the form: cut and proportional groups become ranges, the others a
// stored label, a number or a category's text. label_next joins neighbouring groups into one
// range, and qz_list_next does the same with values instead of text. Static buffers and the shared
// listing record hold the results and the position, so calls from several threads would overwrite
// each other.
enum { LABEL_MAX = 2 * QZ_VALUE_TEXT_MAX + 16 };

// A cut point of an index-cut map as a category index; -1 (no category)
// for a value that is not a whole index, as a map read from a damaged file
// may hold.
static int32_t cut_index(double cut)
{
    // Written as a negated range test so that NaN, which fails both comparisons, also gives -1
    // instead of reaching the cast, where its result would be undefined.
    if (!(cut >= 0 && cut <= 2147483647.0))
        return -1;
    return static_cast<int32_t>(cut);
}

static const qz_attr *attr_of(const qzt *tree, int32_t f)
{
    const qzi *info = qz_node_info(tree);
    if (!info || f < 0 || f >= info->nattrs)
        return nullptr;
    return info->attrs[f];
}

static qz_field *field_of(const qzt *tree, int32_t f)
{
    if (!tree || !tree->data || f < 0 || f >= tree->data->nf)
        return nullptr;
    return tree->data->fields[f];
}

qz_map *qz_field_tree_map(const qzt *tree, int32_t f)
{
    const qz_attr *a = attr_of(tree, f);
    if (!a)
        return nullptr;
    // Not null here, since attr_of found an attribute through it.
    const qzi *info = qz_node_info(tree);
    return qz_attr_map(a, info->target == f ? a->current_map : a->initial_map);
}

const char *qz_data_field_name(const qzt *tree, int32_t f)
{
    const qz_field *field = field_of(tree, f);
    return field ? field->name : nullptr;
}

const char *qz_field_name(const qzt *tree, int32_t f)
{
    const qz_attr *a = attr_of(tree, f);
    if (a && a->label)
        return a->label;
    return qz_data_field_name(tree, f);
}

int qz_field_rename(qzt *tree, int32_t f, const char *text)
{
    qzi *info = qz_node_info(tree);
    if (!text || !info || f < 0 || f >= info->nattrs || !info->attrs[f])
        return -1;
    // Shown names must stay unique, so the new text is compared with what qz_field_name gives for
    // each field, not with the data's names. With fields shown as "age" and "sex", renaming the
    // second to "age" fails, while "sex" succeeds and changes nothing.
    for (int32_t k = 0; k < info->nattrs; ++k) {
        const char *name = qz_field_name(tree, k);
        if (name && std::strcmp(name, text) == 0)
            return k == f ? 0 : -1;
    }
    char *copy = sa_dup(text);
    if (!copy)
        return -1;
    // Freed only once the copy exists, so running out of memory keeps the old label. Pointers that
    // qz_field_name gave out for that label end here.
    std::free(info->attrs[f]->label);
    info->attrs[f]->label = copy;
    return 0;
}

int32_t qz_field_first_group(const qzt *tree, int32_t f)
{
    const qz_attr *a = attr_of(tree, f);
    return a && a->first_group > 0 ? a->first_group : 0;
}

int32_t qz_attr_first_group_for(const qz_attr *attr, int32_t g)
{
    if (g != 0 || !attr)
        return 1;
    // With g 0 and pred_type 1, attr_flags 0 gives 0, 0x20 gives 1, and 0x22 gives 0 again because
    // flag 2 decides alone.
    bool floating = attr->pred_type == 1 && !(attr->attr_flags & 0x20);
    return (attr->attr_flags & 2) || floating ? 0 : 1;
}

int32_t qz_field_group_count(const qzt *tree, int32_t f)
{
    const qz_attr *a = attr_of(tree, f);
    return a ? a->ngroups : 0;
}

int32_t qz_field_shown_groups(const qzt *tree, int32_t f)
{
    return qz_field_group_count(tree, f) - qz_field_first_group(tree, f);
}

// Text of category i of a field into buf; precision < 0 formats reals
// with "%f".
static const char *category_text(const qzt *tree, int32_t f, int32_t i, char *buf, int precision)
{
    qz_field *field = field_of(tree, f);
    const qz_value *v = field ? qz_array_get(field->categories, i) : nullptr;
    if (!v) {
        // An unknown field or category still gives a text, so labels can be built without a null
        // test.
        std::snprintf(buf, QZ_VALUE_TEXT_MAX, "???");
        return buf;
    }
    // the exact texts (the rules') hold a text category whole, however long
    if (precision == QZ_PREC_EXACT && v->type == V_STRING && v->payload.s != nullptr)
        return v->payload.s;
    qz_value_format_n(buf, QZ_VALUE_TEXT_MAX, v, precision);
    return buf;
}

const char *qz_field_value_label(const qzt *tree, int32_t f, int32_t i)
{
    static char text[QZ_VALUE_TEXT_MAX];
    if (!field_of(tree, f))
        return nullptr;
    return category_text(tree, f, i, text, -1);
}

// Where the decimal point is a comma, a comma between the bounds would be misread, so 1,5 and 2,5
// are parted by " - ".
static const char *separator(void)
{
    const lconv *lc = std::localeconv();
    return lc && lc->decimal_point && lc->decimal_point[0] == ',' ? " - " : ",";
}

static int value_kind_of_cut(int map_kind)
{
    switch (map_kind) {
    case M_CUT_FLOAT:
        return V_FLOAT;
    case M_CUT_DATE:
        return V_DATE;
    case M_CUT_TIME:
        return V_TIME;
    default:
        return V_DOUBLE;
    }
}

// First category of group g when categories 1..n_in-1 are spread evenly over groups 1..n_out-1,
// rounding up. With n_in 11 and n_out 4, groups 1, 2 and 3 start at (4+0-2)/3+1 = 1, (4+10-2)/3+1
// = 5 and (4+20-2)/3+1 = 8. Needs n_out of at least 2, or it divides by zero; 64 bits keep the
// product from overflowing.
static int32_t prop_first(const qz_map *m, int32_t g)
{
    int64_t n_out = m->n_out, n_in = m->n_in;
    return static_cast<int32_t>((n_out + (g - 1) * (n_in - 1) - 2) / (n_out - 1) + 1);
}

// Label of the groups g..e of a cut or proportional map (g >= 1).
static const char *range_label(const qzt *tree, int32_t f, const qz_map *m, int32_t g, int32_t e,
                               int precision, char *out, qz_value *bounds)
{
    char lo[QZ_VALUE_TEXT_MAX], hi[QZ_VALUE_TEXT_MAX];
    bool last = e == m->n_out - 1;
    double low = NAN, high = NAN;
    const char *sep = separator();
    if (qz_map_is_value_cut(m->kind)) {
        qz_value v{};
        v.type = value_kind_of_cut(m->kind);
        const int prec = precision == QZ_PREC_EXACT ? QZ_PREC_EXACT : -1;
        // Group g lies between cuts[g-1] and cuts[g], so a run takes the lower cut of its first
        // group and the upper cut of its last: cuts 0, 10, 20, 30 and groups 2..3 give 10 to 30.
        v.payload.d = low = m->cuts[g - 1];
        qz_value_format_n(lo, sizeof lo, &v, prec);
        v.payload.d = high = m->cuts[e];
        qz_value_format_n(hi, sizeof hi, &v, prec);
        std::snprintf(out, LABEL_MAX, "[%s%s%s%c", lo, sep, hi, last ? ']' : ')');
    } else if (qz_map_is_index_cut(m->kind)) {
        int32_t a = cut_index(m->cuts[g - 1]), b = cut_index(m->cuts[e]);
        category_text(tree, f, a, lo, precision);
        category_text(tree, f, b, hi, precision);
        qz_field *field = field_of(tree, f);
        low = qz_value_real(field ? qz_array_get(field->categories, a) : nullptr);
        high = qz_value_real(field ? qz_array_get(field->categories, b) : nullptr);
        std::snprintf(out, LABEL_MAX, "[%s%s%s%c", lo, sep, hi, last ? ']' : ')');
    } else { // proportional
        int32_t first = prop_first(m, g);
        int32_t upto = last ? m->n_in - 1 : prop_first(m, e + 1);
        // The upper bound is the next group's first category, hence half-open: with n_in 11 and
        // n_out 4, group 2 runs from 5 up to 8. The last group has no successor and closes on
        // category 10. Equal bounds are closed too, as a half-open range would hold nothing.
        bool closed = last || upto == first;
        const int prec = precision == QZ_PREC_EXACT ? QZ_PREC_EXACT : -1;
        category_text(tree, f, first, lo, prec);
        category_text(tree, f, upto, hi, prec);
        qz_field *field = field_of(tree, f);
        low = qz_value_real(field ? qz_array_get(field->categories, first) : nullptr);
        high = qz_value_real(field ? qz_array_get(field->categories, upto) : nullptr);
        std::snprintf(out, LABEL_MAX, "[%s%s %s%c", lo, sep, hi, closed ? ']' : ')');
    }
    // One value carries both ends, so its type no longer names a kind and it must not be formatted
    // or copied as an ordinary value.
    if (bounds) {
        std::memcpy(bounds, &low, sizeof low); // type and count words
        bounds->payload.d = high;
    }
    return out;
}

static bool is_range_kind(int kind)
{
    return qz_map_is_cut(kind) || kind == M_PROPORTIONAL;
}

int qz_group_is_missing(const qzt *tree, int32_t f, int32_t g)
{
    const qz_map *m = qz_field_tree_map(tree, f);
    if (m == nullptr || g < 0 || g >= m->n_out || !is_range_kind(m->kind))
        return 0;
    if (g == 0 || (m->kind == M_PROPORTIONAL && m->n_out < 2))
        return 1;
    // n_in cuts bound only n_in-1 ranges: with 4 cuts, groups 1 to 3 are ranges and group 4 has no
    // upper cut.
    return qz_map_is_cut(m->kind) && g > m->n_in - 1 ? 1 : 0;
}

const char *qz_group_label(const qzt *tree, int32_t f, int32_t g)
{
    static char out[LABEL_MAX];
    const qz_map *m = qz_field_tree_map(tree, f);
    if (!MASSERT(m != NULL) || g < 0 || g >= m->n_out)
        return nullptr;
    if (is_range_kind(m->kind)) {
        if (qz_group_is_missing(tree, f, g))
            return "???";
        return range_label(tree, f, m, g, g, -1, out, nullptr);
    }
    if (m->kind == M_GROUPS) {
        if (m->groups[g].label)
            return m->groups[g].label;
        std::snprintf(out, sizeof out, "%ld", static_cast<long>(g));
        return out;
    }
    if (m->kind == M_IDENTITY)
        return category_text(tree, f, g, out, -1);
    MASSERT(false);
    return nullptr;
}

static const char *label_next(const qzt *tree, int32_t f, const int32_t **cursor, qz_value *out,
                              int precision)
{
    static char text[LABEL_MAX];
    if (!cursor || !*cursor || **cursor < 0)
        return nullptr;
    const qz_map *m = qz_field_tree_map(tree, f);
    if (!MASSERT(m != NULL))
        return nullptr;
    const int32_t *c = *cursor;
    int32_t g = *c;
    if (g >= m->n_out)
        return nullptr;
    if (!is_range_kind(m->kind)) {
        *cursor = c + 1;
        // qz_group_label would format with precision -1, so exact category texts are fetched
        // directly.
        if (precision == QZ_PREC_EXACT && m->kind == M_IDENTITY)
            return category_text(tree, f, g, text, QZ_PREC_EXACT);
        return qz_group_label(tree, f, g);
    }
    if (g == 0 || (qz_map_is_cut(m->kind) && g > m->n_in - 1) || m->n_out < 2) {
        *cursor = c + 1;
        return "???";
    }
    // Joins groups that follow each other in the list: 2, 3, 4, 6, -1 gives one label for 2..4 and
    // leaves the cursor on 6. Reading c[1] relies on the closing -1. A cut map's run stops before
    // the groups that have no upper cut.
    int32_t e = g;
    while (c[1] == e + 1 && e + 1 < m->n_out && (!qz_map_is_cut(m->kind) || e + 1 < m->n_in)) {
        ++c;
        ++e;
    }
    *cursor = c + 1;
    // A tree's own precision applies to index cuts alone; other ranges use -1 unless exact texts
    // are asked for.
    int prec = precision == QZ_PREC_EXACT || qz_map_is_index_cut(m->kind) ? precision : -1;
    return range_label(tree, f, m, g, e, prec, text, out);
}

const char *qz_label_next(const qzt *tree, int32_t f, const int32_t **cursor, qz_value *out)
{
    return label_next(tree, f, cursor, out, -1);
}

const char *qz_label_next_info(const qzt *tree, const qzi *info, int32_t f, const int32_t **cursor,
                               qz_value *out)
{
    return label_next(tree, f, cursor, out, info ? info->precision : 2);
}

const char *qz_label_next_exact(const qzt *tree, int32_t f, const int32_t **cursor, qz_value *out)
{
    return label_next(tree, f, cursor, out, QZ_PREC_EXACT);
}

// The listing in progress.
static struct {
    const qzt *tree;
    const qz_map *map;   // the predictor's tree map
    int32_t field;
    const int32_t *outer; // next group number of the node's group
    const int32_t *inner; // next category of a kind-10 group
} listing;

static qz_value *category_copy(int32_t i)
{
    qz_field *field = field_of(listing.tree, listing.field);
    const qz_value *v = field ? qz_array_get(field->categories, i) : nullptr;
    return v ? qz_value_dup(v) : nullptr;
}

static qz_value *real_value(double d)
{
    qz_value v{};
    v.type = V_DOUBLE;
    v.payload.d = d;
    return qz_value_dup(&v);
}

int qz_list_next(const qzt *node, qz_value **low, qz_value **high)
{
    if (!low && !high) {
        listing = {};
        if (!node || !node->parent || node->parent_split < 0 ||
            node->parent_split >= node->parent->nsplits)
            return 0;
        const qz_split *sp = node->parent->splits[node->parent_split];
        if (!sp || !sp->map)
            return 0;
        listing.tree = node;
        listing.field = sp->predictor;
        listing.map = qz_field_tree_map(node, sp->predictor);
        // Two maps are chained: the split's map lists which groups of the predictor's tree map
        // lead to this node, and the tree map then says which values each of those groups holds.
        listing.outer = qz_map_entry(sp->map, node->parent_group);
        return listing.outer && listing.map ? 1 : 0;
    }
    if (!low || !high)
        return 0;
    *low = *high = nullptr;
    const qz_map *m = listing.map;
    while (m && listing.outer) {
        // Members of a kind M_GROUPS group are handed out one per call until their -1; only then
        // does the outer list move on. A failed copy also returns 0, just like the end.
        if (listing.inner) {
            int32_t v = *listing.inner;
            if (v != -1) {
                ++listing.inner;
                *low = category_copy(v);
                return *low ? 1 : 0;
            }
            listing.inner = nullptr;
        }
        int32_t b = *listing.outer;
        if (b < 0 || b >= m->n_out)
            return 0;
        if (m->kind == M_GROUPS) {
            ++listing.outer;
            listing.inner = m->groups[b].members;
            continue;
        }
        if (m->kind == M_IDENTITY) {
            ++listing.outer;
            *low = category_copy(b);
            return *low ? 1 : 0;
        }
        if (!is_range_kind(m->kind))
            return 0;
        // Groups without a range are reported as category 0, the missing value.
        if (b == 0 || (qz_map_is_cut(m->kind) && b > m->n_in - 1)) {
            ++listing.outer;
            *low = category_copy(0);
            return *low ? 1 : 0;
        }
        int32_t e = b;
        while (listing.outer[1] == e + 1 && e + 1 < m->n_out &&
               (!qz_map_is_cut(m->kind) || e + 1 < m->n_in)) {
            ++listing.outer;
            ++e;
        }
        ++listing.outer;
        int result = e == m->n_out - 1 ? 3 : 2;
        // Bounds come back as V_DOUBLE even for date and time cuts, unlike the typed texts of
        // range_label.
        if (qz_map_is_value_cut(m->kind)) {
            *low = real_value(m->cuts[b - 1]);
            *high = real_value(m->cuts[e]);
        } else if (qz_map_is_index_cut(m->kind)) {
            *low = category_copy(cut_index(m->cuts[b - 1]));
            *high = category_copy(cut_index(m->cuts[e]));
        } else {
            qz_field *field = field_of(listing.tree, listing.field);
            return qz_list_range(m, field ? field->categories : nullptr, b, e, low, high);
        }
        // A pair is given whole or not at all: if one copy failed, the other is freed and the
        // caller has nothing to release.
        if (!*low || !*high) {
            qz_value_free(*low);
            qz_value_free(*high);
            *low = *high = nullptr;
            return 0;
        }
        return result;
    }
    return 0;
}
