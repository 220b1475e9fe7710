// qz_map: category maps (cut points, category-to-group tables,
// proportional and identity maps), their application, group texts and
// revenues, equal-frequency range maps, and the map block (tag 0x4B01).
//
// Map block, big-endian:
//   OFFSET SIZE MEANING
//   0      2    kind (8..20)
//   2      4    n_in: input categories, or cut points
//   6      4    n_out: groups, group 0 included
//   10     ...  per group: i16 label length (-1 none), i16 note length (-1
//               none), f64 revenue, the label bytes, the note bytes
//   ...    ...  kinds 8, 9, 12, 13, 16..20: n_in f64 cut points; kind 10:
//               2 n_in + n_out i16 (the category -> group table, then each
//               group's member list ending with -1, then unused room);
//               kinds 11, 14, 15: nothing
#include "qz_map.h"

#include "qz_bytes.h"
#include "qz_rec.h"

#include "massert.h"
#include "stralloc.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// Folds category indexes or real values into numbered groups, and builds, copies, reads and writes
// the maps that say how. New maps, copies apart, come from map_alloc as one zeroed block with the
// groups and the cut or index area inside it, so kind and counts must be known first. Labels and
// notes are separate strings owned by the map. For kind 10 the category table drives qz_map_apply,
// while the member lists behind it serve qz_map_entry. qz_field_range_map derives cut points from
// category counts, and the block reader checks sizes and member lists before it returns a map.
int qz_map_is_value_cut(int kind)
{
    return kind == M_CUT_FLOAT || kind == M_CUT_DOUBLE || kind == M_CUT_DATE || kind == M_CUT_TIME;
}

// A range test, so it depends on the index-cut kinds keeping consecutive numbers.
int qz_map_is_index_cut(int kind)
{
    return kind >= M_INDEX_CUT && kind <= M_INDEX_CUT_TIME;
}

int qz_map_is_cut(int kind)
{
    return qz_map_is_value_cut(kind) || qz_map_is_index_cut(kind);
}

// Counted in numbers, not bytes: n_in for the table, n_in for the members, since a category sits
// in at most one group, and n_out for the closing -1 marks. With 5 categories and 3 groups that is
// 13. The widening to size_t comes before the doubling, so the product is not computed in int32_t.
static size_t index_area_len(int32_t n_in, int32_t n_out)
{
    return 2 * static_cast<size_t>(n_in) + static_cast<size_t>(n_out);
}

// One zeroed allocation with the groups and the cut or index area placed.
static qz_map *map_alloc(int32_t kind, int32_t n_in, int32_t n_out)
{
    if (n_in < 0 || n_out < 0) {
        errno = EINVAL;
        return nullptr;
    }
    // The cut or index area starts right after the last group. Groups hold a double and pointers,
    // so this offset stays aligned for the doubles and int32_t numbers placed there.
    size_t size = sizeof(qz_map) + static_cast<size_t>(n_out) * sizeof(qz_map_group);
    size_t tail = 0;
    if (qz_map_is_cut(kind))
        tail = static_cast<size_t>(n_in) * sizeof(double);
    else if (kind == M_GROUPS)
        tail = index_area_len(n_in, n_out) * sizeof(int32_t);
    // Later code leans on the zeroing: null texts let a half-filled map go to qz_map_free, and
    // null member pointers make qz_map_entry return NULL for kinds without lists.
    qz_map *m = static_cast<qz_map *>(std::calloc(1, size + tail));
    if (!m) {
        errno = ENOMEM;
        return nullptr;
    }
    m->kind = kind;
    m->n_in = n_in;
    m->n_out = n_out;
    // Kept because qz_map_copy duplicates the whole block with one memcpy of this size.
    m->size = size + tail;
    char *area = reinterpret_cast<char *>(m) + size;
    if (qz_map_is_cut(kind))
        m->cuts = n_in ? reinterpret_cast<double *>(area) : nullptr;
    else if (kind == M_GROUPS)
        m->index_area = reinterpret_cast<int32_t *>(area);
    return m;
}

// Gives as many groups as cut points: group 0 takes what falls outside, and the n - 1 intervals
// between neighbouring cut points are groups 1 to n - 1. The cut points start at 0 and have to be
// filled in ascending order, since qz_map_apply finds the group by binary search.
qz_map *qz_map_create_cuts(int32_t n)
{
    return map_alloc(M_CUT_DOUBLE, n, n);
}

qz_map *qz_map_create_prop(int32_t n_in, int32_t n_out)
{
    return map_alloc(M_PROPORTIONAL, n_in, n_out);
}

qz_map *qz_map_create_identity(int32_t n)
{
    return map_alloc(M_IDENTITY, n, n);
}

// Builds the member lists of a kind-10 map from its category -> group table.
static void build_members(qz_map *m)
{
    int32_t *pos = m->index_area + m->n_in;
    // Scans the table once per group, so the work grows with n_in times n_out. The table {0, 1, 1,
    // -1, 2} gives the lists 0 -1, 1 2 -1 and 4 -1: seven numbers in a room of eight, the unmapped
    // category leaving one unused.
    for (int32_t g = 0; g < m->n_out; ++g) {
        m->groups[g].members = pos;
        for (int32_t i = 0; i < m->n_in; ++i)
            if (m->index_area[i] == g)
                *pos++ = i;
        *pos++ = -1;
    }
}

qz_map *qz_map_from_groups(const int32_t *groups, int32_t n)
{
    if (n < 0 || (n > 0 && !groups)) {
        errno = EINVAL;
        return nullptr;
    }
    // Ends as the largest group number, or stays -1 when no category is mapped, which makes a map
    // with no groups.
    int32_t top = -1;
    for (int32_t i = 0; i < n; ++i) {
        if (groups[i] < -1) {
            errno = EINVAL;
            return nullptr;
        }
        top = std::max(top, groups[i]);
    }
    // A largest number equal to n is still accepted: groups 0 to n make n + 1 groups for n
    // categories.
    if (top > n) {
        errno = EINVAL;
        return nullptr;
    }
    qz_map *m = map_alloc(M_GROUPS, n, top + 1);
    if (!m)
        return nullptr;
    std::memcpy(m->index_area, groups, static_cast<size_t>(n) * sizeof(int32_t));
    build_members(m);
    return m;
}

qz_map *qz_map_from_lists(qz_map *map, const int32_t *const *lists)
{
    if (!lists) {
        errno = EINVAL;
        return nullptr;
    }
    int32_t n_out = 0, n_in = 0;
    // The first pass counts the lists and finds the highest category, which fixes the table length
    // before anything is allocated.
    for (; lists[n_out]; ++n_out)
        for (const int32_t *p = lists[n_out]; *p != -1; ++p) {
            // INT32_MAX is refused because *p + 1 below would overflow.
            if (*p < 0 || *p == INT32_MAX) {
                errno = EINVAL;
                return nullptr;
            }
            n_in = std::max(n_in, *p + 1);
        }
    // Categories named in no list stay -1. One named in two lists goes to the later one, because
    // the second pass overwrites; the member lists are then rebuilt from this table, in ascending
    // order, and not copied from the input.
    std::vector<int32_t> table(static_cast<size_t>(n_in), -1);
    for (int32_t g = 0; g < n_out; ++g)
        for (const int32_t *p = lists[g]; *p != -1; ++p)
            table[static_cast<size_t>(*p)] = g;
    // Every list is a group, empty ones included (also more groups than
    // members).
    qz_map *m = map_alloc(M_GROUPS, n_in, n_out);
    if (!m)
        return nullptr;
    if (n_in > 0)
        std::memcpy(m->index_area, table.data(), static_cast<size_t>(n_in) * sizeof(int32_t));
    build_members(m);
    // The texts move instead of being copied: the old slots are nulled so that qz_map_free does
    // not release strings the new map now owns. Texts of old groups beyond the new count are freed
    // with the old map. The lists were read to their ends before this point, so they may lie
    // inside map itself.
    if (map) {
        for (int32_t g = 0; g < std::min(map->n_out, m->n_out); ++g) {
            m->groups[g].revenue = map->groups[g].revenue;
            m->groups[g].label = map->groups[g].label;
            m->groups[g].note = map->groups[g].note;
            map->groups[g].label = map->groups[g].note = nullptr;
        }
        qz_map_free(map);
    }
    return m;
}

qz_map *qz_map_copy(const qz_map *map)
{
    if (!map)
        return nullptr;
    qz_map *m = static_cast<qz_map *>(std::malloc(map->size));
    if (!m) {
        errno = ENOMEM;
        return nullptr;
    }
    std::memcpy(m, map, map->size);
    const char *from = reinterpret_cast<const char *>(map);
    char *to = reinterpret_cast<char *>(m);
    // The memcpy brought over pointers into the source block. Each is rebuilt from its byte offset
    // there, applied to the new block.
    if (map->cuts)
        m->cuts = reinterpret_cast<double *>(to + (reinterpret_cast<const char *>(map->cuts) - from));
    if (map->index_area)
        m->index_area =
            reinterpret_cast<int32_t *>(to + (reinterpret_cast<const char *>(map->index_area) - from));
    // The member pointers are moved over in the same way. The text slots of all groups must be
    // null before the next loop starts, or a failed sa_dup there would make qz_map_free release
    // strings that belong to the source.
    for (int32_t g = 0; g < m->n_out; ++g) {
        qz_map_group &grp = m->groups[g];
        if (grp.members)
            grp.members = m->index_area + (map->groups[g].members - map->index_area);
        grp.label = grp.note = nullptr;
    }
    for (int32_t g = 0; g < m->n_out; ++g) {
        if ((map->groups[g].label && !(m->groups[g].label = sa_dup(map->groups[g].label))) ||
            (map->groups[g].note && !(m->groups[g].note = sa_dup(map->groups[g].note)))) {
            qz_map_free(m);
            return nullptr;
        }
    }
    return m;
}

void qz_map_free(qz_map *map)
{
    if (!map)
        return;
    // Only the texts need freeing one by one; cut points, table and member lists lie inside the
    // block.
    for (int32_t g = 0; g < map->n_out; ++g) {
        std::free(map->groups[g].label);
        std::free(map->groups[g].note);
    }
    std::free(map);
}

// Returns NULL so that a caller can clear the value and report that there is no group in one
// return statement.
static qz_value *yield_none(qz_value *v)
{
    v->type = V_NONE;
    std::memset(&v->payload, 0, sizeof v->payload);
    return nullptr;
}

static qz_value *to_index(qz_value *v, int32_t g)
{
    v->type = V_INDEX;
    std::memset(&v->payload, 0, sizeof v->payload);
    v->payload.i = g;
    return v;
}

// Works on v itself, so even a NULL result may leave v changed. The cut kinds search the cut
// points; the remaining kinds look up or compute the group from an index.
qz_value *qz_map_apply(const qz_map *map, qz_value *v)
{
    if (!map || !v)
        return nullptr;
    int kind = map->kind;
    if (qz_map_is_value_cut(kind)) {
        // V_NONE and index 0 end as V_NONE but v is still returned, whereas the types refused
        // below give NULL.
        if (v->type == V_NONE || (v->type == V_INDEX && v->payload.i == 0)) {
            yield_none(v);
            return v;
        }
        double x;
        if (v->type == V_INDEX)
            x = v->payload.i;
        else if (v->type == V_KIND3 || v->type < 0 || v->type > V_KIND_MAX)
            return yield_none(v);
        else
            x = qz_value_real(v);
        if (map->n_in <= 0)
            return to_index(v, 0);
        const double *end = map->cuts + map->n_in;
        // Finds the first cut point above x, so a value equal to a cut point belongs to the
        // interval that starts there. With cuts 10, 20, 30: 10 and 15 give group 1, 25 gives 2,
        // and 5 gives 0.
        const double *up = std::upper_bound(static_cast<const double *>(map->cuts), end, x);
        int32_t g;
        if (up != end)
            g = static_cast<int32_t>(up - map->cuts);
        else
            g = x == map->cuts[map->n_in - 1] ? map->n_in - 1 : 0;
        return to_index(v, g);
    }
    if (qz_map_is_index_cut(kind)) {
        // Index 0 and values that are not indexes pass through unchanged.
        if (v->type != V_INDEX || v->payload.i == 0)
            return v;
        if (map->n_in <= 0)
            return to_index(v, 0);
        double x = v->payload.i;
        const double *end = map->cuts + map->n_in;
        const double *up = std::upper_bound(static_cast<const double *>(map->cuts), end, x);
        // Unlike the value cuts, an index beyond the last cut point stays in the last group. With
        // cuts 1, 3, 5 the indexes 1 and 2 give group 1, and 3, 4, 5 and 9 give group 2.
        return to_index(v, up != end ? static_cast<int32_t>(up - map->cuts) : map->n_in - 1);
    }
    switch (kind) {
    case M_GROUPS: {
        if (v->type != V_INDEX)
            return yield_none(v);
        int32_t k = v->payload.i;
        if (k < 0 || k >= map->n_in) {
            v->payload.i = -1;
            return nullptr;
        }
        // An unmapped category also ends with index -1, but here v is returned, which tells it
        // from an index outside the table.
        v->payload.i = map->index_area[k];
        return v;
    }
    case M_PROPORTIONAL: {
        if (v->type != V_INDEX)
            return yield_none(v);
        int32_t k = v->payload.i;
        if (k == 0)
            return v;
        if (k < 1 || map->n_in <= 1 || map->n_out < 2)
            return yield_none(v);
        // Spreads the categories 1 to n_in - 1 over the groups 1 to n_out - 1, in 64 bits because
        // the product can exceed 32. With n_in 10 and n_out 4, category 1 gives 0 / 9 + 1 = 1,
        // category 4 gives 9 / 9 + 1 = 2 and category 9 gives 24 / 9 + 1 = 3. Category 10 would
        // give 4 and is refused below. qz_list_range holds the inverse formula, so the two must
        // change together.
        int64_t g = (int64_t{map->n_out} - 1) * (k - 1) / (map->n_in - 1) + 1;
        if (g < 1 || g > map->n_out - 1)
            return yield_none(v);
        v->payload.i = static_cast<int32_t>(g);
        return v;
    }
    case M_IDENTITY:
        if (v->type != V_INDEX || v->payload.i < 0 || v->payload.i >= map->n_in)
            return yield_none(v);
        return v;
    default:
        return yield_none(v);
    }
}

const int32_t *qz_map_entry(const qz_map *map, int32_t g)
{
    // Shared by all calls: the list returned from it holds only until the next call that fills it,
    // so read or copy it at once.
    static int32_t pair[2] = {0, -1};
    if (!map || g < 0 || g >= map->n_out)
        return nullptr;
    if (map->kind == M_CUT_DOUBLE || (map->kind >= M_CUT_DATE && map->kind <= M_IDENTITY)) {
        pair[0] = g;
        return pair;
    }
    return map->groups[g].members;
}

static int set_text(qz_map *map, int32_t g, const char *text, bool note)
{
    if (!map || g < 0 || g >= map->n_out)
        return -1;
    // The copy is made before the old string is freed, so a failed copy leaves the old text in
    // place and text may be the very string being replaced. A null text clears the slot.
    char *copy = nullptr;
    if (text && !(copy = sa_dup(text)))
        return -1;
    char *&slot = note ? map->groups[g].note : map->groups[g].label;
    std::free(slot);
    slot = copy;
    return 0;
}

int qz_map_set_label(qz_map *map, int32_t g, const char *text)
{
    return set_text(map, g, text, false);
}

int qz_map_set_text(qz_map *map, int32_t g, const char *text)
{
    return set_text(map, g, text, true);
}

const char *qz_map_label(const qz_map *map, int32_t g)
{
    if (!map || g < 0 || g >= map->n_out)
        return nullptr;
    return map->groups[g].label;
}

const char *qz_map_text(const qz_map *map, int32_t g)
{
    if (!map || g < 0 || g >= map->n_out || !map->groups[g].note)
        return "";
    return map->groups[g].note;
}

int qz_map_set_revenue(qz_map *map, int32_t g, double x)
{
    if (!map || g < 0 || g >= map->n_out)
        return -1;
    map->groups[g].revenue = x;
    return 0;
}

double qz_map_revenue(const qz_map *map, int32_t g)
{
    if (!map || g < 0 || g >= map->n_out)
        return 0;
    return map->groups[g].revenue;
}

// The value kind of a field's categories.
static int field_kind(const qz_field *field)
{
    // With at most one entry the category array is not consulted and the field's own type decides.
    if (field->categories && field->categories->count > 1)
        return field->categories->type;
    return field->type;
}

qz_map *qz_field_range_map(qzd *data, int32_t f, int32_t b)
{
    // Undoes the encoding of f: -1 stands for field 0 and -4 for field 3, so field 0 can be asked
    // for in both ways.
    int32_t field_index = f >= 0 ? f : -1 - f;
    if (!data || field_index >= data->nf || b < 1 || !data->fields[field_index]) {
        errno = EINVAL;
        return nullptr;
    }
    qz_field *field = data->fields[field_index];
    int vk = field_kind(field);
    int kind = M_INDEX_CUT;
    bool by_value = false;
    if (f >= 0) {
        if (vk == V_FLOAT)
            kind = M_INDEX_CUT_FLOAT;
        else if (vk == V_DOUBLE)
            kind = M_INDEX_CUT_DOUBLE;
        else if (vk == V_DATE)
            kind = M_INDEX_CUT_DATE;
        else if (vk == V_TIME)
            kind = M_INDEX_CUT_TIME;
    } else if (qz_map_is_value_cut(vk)) {
        // The value kind's number serves directly as the map kind. Other types keep M_INDEX_CUT,
        // even though f is negative.
        kind = vk;
        by_value = true;
    }

    qz_array *cats = field->categories;
    bool was_paged = cats && cats->paged;
    // A paged category array is loaded for the duration of the call, and was_paged remembers to
    // unload it again at the end. A failed load leaves the field as it was.
    if (was_paged) {
        qz_array *loaded = qz_array_load(cats);
        if (!loaded)
            return nullptr;
        field->categories = cats = loaded;
        data->pos_state = -1;
    }
    int32_t count = cats ? cats->count : 1;
    std::vector<int32_t> cut;
    cut.reserve(static_cast<size_t>(b) + 1);
    // Each group should hold about e / b records. To avoid the division, acc sums b times the
    // counts and is compared with e. It starts at e, so the first index passes at once and opens
    // group 1; up to b + 1 cut points are taken in total.
    int64_t e = static_cast<int64_t>(data->nrec) - (cats ? cats->missing : 0);
    int64_t acc = e;
    int64_t i = 0;
    for (int32_t j = 1; j < count && i <= b; ++j) {
        bool take;
        // Forces a cut when the indexes left, count - j, are no more than the cut points still
        // wanted, b + 1 - i. From then on j and i advance together, so the remaining indexes are
        // taken too.
        if (int64_t{b} + j - i + 1 >= count) {
            take = true;
        } else {
            // Adds the count of the entry before j. With b 2, e 10 and entry counts 0, 2, 3, 2, 2,
            // 1, index 1 is taken at once, index 3 when acc reaches 2 * (2 + 3) = 10, and index 5
            // by the rule above: cuts 1, 3, 5, five records in each group.
            acc += int64_t{b} * cats->entries[j - 1].count;
            take = acc >= e;
        }
        if (take) {
            cut.push_back(j);
            ++i;
            acc -= e;
        }
    }
    // Cut points that were not produced are absent; a single one closes
    // its own group.
    if (cut.size() == 1)
        cut.push_back(cut[0]);
    int32_t n = static_cast<int32_t>(cut.size());
    // Without cut points the map still gets group 0, the one qz_map_apply then gives.
    qz_map *m = map_alloc(kind, n, n > 0 ? n : 1);
    if (m) {
        for (int32_t k = 0; k < n; ++k) {
            if (by_value) {
                const qz_value *v = qz_array_get(cats, cut[static_cast<size_t>(k)]);
                m->cuts[k] = v ? qz_value_real(v) : 0;
            } else {
                m->cuts[k] = cut[static_cast<size_t>(k)];
            }
        }
    }
    // Runs even when the map could not be allocated, so the field is left unloaded again.
    if (was_paged)
        field->categories = qz_array_unload(field->categories);
    return m;
}

// Writes just the length; the characters follow later, after both lengths and the revenue. 0xFFFF
// reads back as -1, no text, which keeps a null text apart from an empty one with length 0.
static int write_text(FILE *fp, const char *text)
{
    if (!text)
        return qz_put_u16(fp, 0xFFFF);
    size_t n = std::strlen(text);
    // A longer length would read back as a negative i16.
    if (n > 0x7FFF) {
        errno = EINVAL;
        return -1;
    }
    return qz_put_u16(fp, static_cast<uint32_t>(n));
}

int qz_map_write_block(FILE *fp, const qz_map *map)
{
    if (!fp || !map || map->kind < M_CUT_FLOAT || map->kind > M_INDEX_CUT_TIME) {
        errno = EINVAL;
        return -1;
    }
    // Category and group numbers of this kind are stored as i16, so neither count may go beyond
    // that range.
    if (map->kind == M_GROUPS && index_area_len(map->n_in, map->n_out) > 0 &&
        (map->n_in > 0x7FFF || map->n_out > 0x7FFF)) {
        errno = EINVAL;
        return -1;
    }
    if (qz_put_u16(fp, static_cast<uint32_t>(map->kind)) < 0 ||
        qz_put_u32(fp, static_cast<uint32_t>(map->n_in)) < 0 ||
        qz_put_u32(fp, static_cast<uint32_t>(map->n_out)) < 0)
        return -1;
    for (int32_t g = 0; g < map->n_out; ++g) {
        const qz_map_group &grp = map->groups[g];
        if (write_text(fp, grp.label) < 0 || write_text(fp, grp.note) < 0 ||
            qz_put_f64(fp, grp.revenue) < 0 ||
            (grp.label && qz_put_bytes(fp, grp.label, std::strlen(grp.label)) < 0) ||
            (grp.note && qz_put_bytes(fp, grp.note, std::strlen(grp.note)) < 0))
            return -1;
    }
    if (qz_map_is_cut(map->kind)) {
        for (int32_t k = 0; k < map->n_in; ++k)
            if (qz_put_f64(fp, map->cuts[k]) < 0)
                return -1;
    } else if (map->kind == M_GROUPS) {
        size_t n = index_area_len(map->n_in, map->n_out);
        // Writes the unused room behind the lists as well, since the reader expects the full area.
        // The mask turns -1 into 0xFFFF, which reads back as -1.
        for (size_t k = 0; k < n; ++k)
            if (qz_put_u16(fp, static_cast<uint32_t>(map->index_area[k]) & 0xFFFF) < 0)
                return -1;
    }
    return 0;
}

// Rebuilds the member lists of a kind-10 map read from a block and checks
// the table: group numbers within -1..n_out-1, members within the inputs,
// every list ended inside the area.
static int relink_members(qz_map *m)
{
    for (int32_t i = 0; i < m->n_in; ++i)
        if (m->index_area[i] < -1 || m->index_area[i] >= m->n_out)
            return -1;
    size_t pos = static_cast<size_t>(m->n_in), end = index_area_len(m->n_in, m->n_out);
    for (int32_t g = 0; g < m->n_out; ++g) {
        m->groups[g].members = m->index_area + pos;
        // The lists lie one after another behind the table, so each group starts just past the -1
        // of the group before. Reaching the end without a -1 fails, as a reader of that list would
        // run out of the area.
        while (pos < end && m->index_area[pos] != -1) {
            if (m->index_area[pos] < 0 || m->index_area[pos] >= m->n_in)
                return -1;
            ++pos;
        }
        if (pos == end)
            return -1;
        ++pos;
    }
    return 0;
}

qz_map *qz_map_read_block(FILE *fp)
{
    uint32_t kind, n_in, n_out;
    if (!fp || qz_get_u16(fp, &kind) < 0 || qz_get_u32(fp, &n_in) < 0 || qz_get_u32(fp, &n_out) < 0)
        return nullptr;
    // The bytes left in the file bound the counts before map_alloc is called, so a damaged header
    // cannot ask for a huge block. The sums are 64-bit and cannot wrap for counts up to
    // 0x7FFFFFFF.
    long left = qz_file_remaining(fp);
    if (kind < M_CUT_FLOAT || kind > M_INDEX_CUT_TIME || n_in > 0x7FFFFFFF || n_out > 0x7FFFFFFF ||
        left < 0) {
        errno = EINVAL;
        return nullptr;
    }
    // Every group takes at least 12 bytes, a cut point 8, a table entry 2.
    uint64_t least = uint64_t{n_out} * 12;
    if (qz_map_is_cut(static_cast<int>(kind)))
        least += uint64_t{n_in} * 8;
    else if (kind == M_GROUPS)
        least += (2 * uint64_t{n_in} + n_out) * 2;
    if (least > static_cast<uint64_t>(left)) {
        errno = EINVAL;
        return nullptr;
    }
    qz_map *m = map_alloc(static_cast<int32_t>(kind), static_cast<int32_t>(n_in),
                          static_cast<int32_t>(n_out));
    if (!m)
        return nullptr;
    for (int32_t g = 0; g < m->n_out; ++g) {
        int32_t llen, nlen;
        int ok1, ok2;
        if (qz_get_i16(fp, &llen) < 0 || qz_get_i16(fp, &nlen) < 0 || llen < -1 || nlen < -1 ||
            qz_get_f64(fp, &m->groups[g].revenue) < 0)
            goto fail;
        // Success is told by the flag and not by the pointer, since a length of -1 stands for no
        // text.
        m->groups[g].label = qz_get_text(fp, llen, &ok1);
        if (!ok1)
            goto fail;
        m->groups[g].note = qz_get_text(fp, nlen, &ok2);
        if (!ok2)
            goto fail;
    }
    if (qz_map_is_cut(m->kind)) {
        for (int32_t k = 0; k < m->n_in; ++k)
            if (qz_get_f64(fp, &m->cuts[k]) < 0)
                goto fail;
    } else if (m->kind == M_GROUPS) {
        size_t n = index_area_len(m->n_in, m->n_out);
        for (size_t k = 0; k < n; ++k)
            if (qz_get_i16(fp, &m->index_area[k]) < 0)
                goto fail;
        if (relink_members(m) < 0)
            goto fail;
    }
    return m;
fail:
    // ENOMEM is kept so that callers can tell lack of memory from a malformed block. The zeroed
    // block lets qz_map_free handle groups that were not reached.
    if (errno != ENOMEM)
        errno = EINVAL;
    qz_map_free(m);
    return nullptr;
}
