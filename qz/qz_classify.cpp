// qz_classify: record classification and settings inheritance over the
// engine records: the group of a field value on a map, whether a record
// reaches a node, the walk of a record down the current splits with the
// tree test's statistics, a node's target statistics rebuilt from its
// cross-tabulation, and the carrying over of a model tree's analysis
// settings (with its maps re-made on the new data's categories). The
// cross-tabulations themselves are built by qz_crunch.
#include "qz_classify.h"
#include "qz_rec.h"

#include "qz_crunch.h"
#include "qz_label.h"
#include "qz_stats.h"

#include "massert.h"

#include <cmath>
#include <cstring>
#include <vector>

// Turns field values into group numbers and uses them to place records in a tree. qz_field_group
// is the shared step: it brings a value into the form its map needs and applies the map;
// qz_split_child then turns the group into a branch. qz_node_holds_record climbs from a node to
// the root with these two, while qz_tree_drop_record walks down the current splits and can feed
// test_stats on the way. Group 0 stands for a missing value and -1 for no group. The second half
// rebuilds a node's statistics and copies settings between trees, matching fields by name.
int32_t qz_field_group(qzd *data, int32_t f, const qz_map *map, const qz_value *value)
{
    if (!map || !value)
        return -1;
    qz_value v = *value; // a shallow copy: maps never free what a value holds
    // Value-cut maps need the category's value, so an index is looked up first. Index 0 means
    // missing and goes to the map as it is.
    if (qz_map_is_value_cut(map->kind)) {
        if (v.type == V_INDEX && v.payload.i != 0) {
            const qz_value *cat = qz_data_value(data, f, &v);
            if (!cat)
                return -1;
            v = *cat;
        }
    } else if (v.type != V_INDEX && v.type != V_NONE) {
        // Other maps work on category numbers, so a raw value is looked up among the field's
        // categories; one that is not found has no group.
        qz_row_slot slot{};
        slot.value = v;
        int32_t i = qz_data_category_index(data, f, &slot);
        if (i < 0)
            return -1;
        // Clearing the whole value keeps bytes of the old payload from staying behind the index.
        std::memset(&v, 0, sizeof v);
        v.type = V_INDEX;
        v.payload.i = i;
    }
    if (!qz_map_apply(map, &v))
        return -1;
    // A map result of V_NONE is group 0; a result that is neither V_NONE nor an index counts as no
    // group.
    if (v.type == V_NONE)
        return 0;
    return v.type == V_INDEX ? v.payload.i : -1;
}

int32_t qz_split_child(const qz_split *split, int32_t i)
{
    const qz_map *map = split ? split->map : nullptr;
    if (!map)
        return -1;
    // Group maps keep the output for input i in index_area, so a bounds check and one read are
    // enough; other kinds go through qz_map_apply.
    if (map->kind == M_GROUPS)
        return i >= 0 && i < map->n_in ? map->index_area[i] : -1;
    qz_value v{};
    v.type = V_INDEX;
    v.payload.i = i;
    if (!qz_map_apply(map, &v) || v.type != V_INDEX)
        return -1;
    return v.payload.i;
}

static const qz_attr *attr_of(const qzi *info, int32_t f)
{
    return info && f >= 0 && f < info->nattrs ? info->attrs[f] : nullptr;
}

static const qz_value *slot_value(const qz_row *row, int32_t f)
{
    // A row with too few slots gives NULL, which qz_field_group answers with -1.
    return row && f >= 0 && f < row->nf ? &row->slots[f].value : nullptr;
}

// The target's value: mapped through its current map unless that is the
// index-cut selection (1); the raw value when there is no map or mapping
// fails. true when the record counts.
static bool target_usable(qzd *data, const qzi *info, const qz_row *row)
{
    return qz_target_value_usable(data, info, slot_value(row, info->target)) != 0;
}

int qz_target_value_usable(qzd *data, const qzi *info, const qz_value *raw)
{
    int32_t t = info->target;
    const qz_attr *a = attr_of(info, t);
    if (!a || !raw)
        return 0;
    qz_value v = *raw;
    const qz_map *map = qz_attr_map(a, a->current_map);
    if (map && a->current_map != 1) {
        int32_t g = qz_field_group(data, t, map, raw);
        // When mapping fails, v keeps the raw value, so a value that is present still counts as
        // usable.
        if (g >= 0) {
            std::memset(&v, 0, sizeof v);
            v.type = V_INDEX;
            v.payload.i = g;
        }
    }
    bool missing = v.type == V_NONE || (v.type == V_INDEX && v.payload.i == 0);
    // A missing target, or one mapped to group 0, counts only if bit 2 of attr_flags is set and
    // the current map is not 1.
    return !missing || (a->current_map != 1 && (a->attr_flags & 2));
}

int qz_node_holds_record(qzt *node, qzd *data, const qz_row *row)
{
    if (!node || !row)
        return 0;
    const qzi *info = qz_node_info(node);
    // Without a tree type the record is accepted before its target or its path is looked at.
    if (qz_tree_type(node) == T_NONE)
        return 1;
    if (!data)
        data = node->data;
    if (!target_usable(data, info, row))
        return 0;
    // Climbing tests just the splits that lead to this node. It uses parent_split, not cur_split,
    // so a node below a split that is not the current one can be tested too.
    for (const qzt *n = node; n->parent; n = n->parent) {
        const qzt *p = n->parent;
        if (n->parent_split < 0 || n->parent_split >= p->nsplits || !p->splits[n->parent_split])
            return 0;
        const qz_split *split = p->splits[n->parent_split];
        int32_t f = split->predictor;
        // A value the predictor's map yields none for is in group 0, as
        // when the tables were counted.
        int32_t g = qz_field_group(data, f, qz_field_tree_map(node, f), slot_value(row, f));
        if (g < 0)
            g = 0;
        // The group must lead to the branch this path took. With index_area {0, 0, 1, 1}, group 2
        // gives child 1, so a node with parent_group 1 passes and one with parent_group 0 does
        // not.
        if (!split->map || g >= split->map->n_in || qz_split_child(split, g) != n->parent_group)
            return 0;
    }
    return 1;
}

// Adds a record to the node's test statistics (made when missing).
static bool add_test_stats(qzt *node, const qzi *info, const qz_value *value, double weight)
{
    int32_t type = qz_tree_type(node);
    // true also covers "nothing to add"; false is kept for statistics that could not be created,
    // which ends the walk in qz_tree_drop_record.
    if (type == T_NONE || !value)
        return true;
    if (!node->test_stats) {
        if (type == T_DISC) {
            const qz_map *m = qz_field_tree_map(node, info->target);
            node->test_stats = qz_stats_create_disc(m ? m->n_out : 0);
        } else {
            node->test_stats = qz_stats_create_cont(info->weight_kind);
        }
        if (!node->test_stats)
            return false;
    }
    qzc *c = node->test_stats;
    if (c->nclass > 0) {
        // For classes the value must already be a group index; a raw value gives -1 and is passed
        // over.
        int32_t k = value->type == V_INDEX ? value->payload.i : -1;
        if (k < 0 || k >= c->nclass)
            return true;
        const qz_class one{1, weight};
        qz_stats_add_counts(c, k, &one, 1, &one);
    } else {
        double x = value->type == V_INDEX ? value->payload.i : qz_value_real(value);
        // One NaN would turn the running sums into NaN for good, so it is skipped.
        if (!std::isnan(x))
            qz_acc_add(&c->acc, x, weight);
    }
    return true;
}

qzt *qz_tree_drop_record(qzt *node, const qz_row *row, const qz_value *value, double weight,
                         int accumulate)
{
    if (!node || !row)
        return nullptr;
    const qzi *info = qz_node_info(node);
    for (qzt *n = node;;) {
        // Each node on the path gets the record, the start and the end node included. If the walk
        // fails further down, the nodes above keep what was added.
        if (accumulate && !add_test_stats(n, info, value, weight))
            return nullptr;
        // A node without a usable current split is where the record ends.
        if (n->nsplits <= 0 || n->cur_split < 0 || n->cur_split >= n->nsplits || !n->splits[n->cur_split])
            return n;
        const qz_split *split = n->splits[n->cur_split];
        int32_t f = split->predictor;
        int32_t g = qz_field_group(n->data, f, qz_field_tree_map(n, f), slot_value(row, f));
        // A value without a group ends the walk with NULL here; it is not moved to group 0 as in
        // qz_node_holds_record.
        if (g < 0 || !split->map || g >= split->map->n_in)
            return nullptr;
        int32_t child = qz_split_child(split, g);
        if (child < 0 || child >= split->map->n_out || !split->children[child])
            return nullptr;
        n = split->children[child];
    }
}

int qz_node_stats_from_crosstab(qzt *node)
{
    if (!node)
        return -1;
    int32_t type = qz_tree_type(node);
    if (type == T_NONE)
        return 0;
    // Existing cross-tabulations are reused as they are, so they must match the node's current
    // data and maps.
    if (!node->crosstabs && qz_node_crunch(node) != 0)
        return -1;
    const qzi *info = qz_node_info(node);
    const qz_crosstabs *x = node->crosstabs;
    const qz_xtab *tab = x && info->target < x->nf ? x->tabs[info->target] : nullptr;
    if (!tab)
        return -1;
    qzc *c;
    if (type == T_DISC) {
        if (!tab->cells)
            return -1;
        int32_t ndv = tab->ncells - 1;
        if (!(c = qz_stats_create_disc(ndv)))
            return -1;
        for (int32_t k = 0; k < ndv && k < tab->nrows; ++k) {
            // In the target's own table the row and the column are both the target's group, so
            // class k is read from the diagonal. With ncells 4 there are 3 classes, and class 2 is
            // cell 2 * 4 + 2 = 10.
            const qz_class &cell = tab->cells[static_cast<size_t>(k) * tab->ncells + k];
            qz_stats_add_counts(c, k, &cell, 1, &cell);
        }
    } else {
        if (!tab->accs || !(c = qz_stats_create_cont(info->weight_kind)))
            return -1;
        // Merging the rows from 0 up gives the statistics of the whole node, whatever group a
        // record is in.
        for (int32_t i = 0; i < tab->nrows; ++i)
            qz_acc_merge(&c->acc, &tab->accs[i]);
    }
    // The old statistics are freed only now, so the failures above leave the node unchanged. Test
    // statistics go too; qz_tree_drop_record makes new ones when needed.
    qz_stats_free(node->stats);
    qz_stats_free(node->test_stats);
    node->test_stats = nullptr;
    node->stats = c;
    qz_stats_modal(c);
    return 0;
}

// Settings inheritance.

static qz_array *categories_of(const qzt *tree, int32_t f)
{
    const qzd *d = tree->data;
    return d && f >= 0 && f < d->nf && d->fields[f] ? d->fields[f]->categories : nullptr;
}

static int32_t category_count(const qzt *tree, int32_t f)
{
    const qzd *d = tree->data;
    return d && f >= 0 && f < d->nf && d->fields[f] ? d->fields[f]->ncat : 0;
}

// The groups of a group map rebuilt on this tree's categories by value.
static qz_map *regroup(const qz_map *old, qz_array *from_cats, qz_array *to_cats, int32_t ncat)
{
    std::vector<std::vector<int32_t>> lists;
    std::vector<int32_t> kept_from; // old group of each kept list
    // Marks the new categories already placed, so that none lands in two groups; the first old
    // group to claim one keeps it.
    std::vector<char> seen(static_cast<size_t>(ncat > 0 ? ncat : 0), 0);
    for (int32_t g = 0; g < old->n_out; ++g) {
        std::vector<int32_t> members;
        for (const int32_t *m = old->groups[g].members; m && *m != -1; ++m) {
            const qz_value *v = qz_array_get(from_cats, *m);
            int32_t i = v ? qz_array_find(to_cats, v) : -1;
            if (i >= 0 && i < ncat && !seen[static_cast<size_t>(i)]) {
                seen[static_cast<size_t>(i)] = 1;
                members.push_back(i);
            }
        }
        // A group with no surviving member is dropped and later groups move up. If old groups 0, 1
        // and 2 lose group 1, kept_from is {0, 2} and old group 2 becomes group 1.
        if (members.empty())
            continue;
        members.push_back(-1);
        lists.push_back(members);
        kept_from.push_back(g);
    }
    // Categories the model's field did not have get groups of their own.
    for (int32_t i = 0; i < ncat; ++i) {
        const qz_value *v = qz_array_get(to_cats, i);
        // A category the old field knew but had in no group stays unlisted here as well. Index 0
        // is found as missing in the old array, so it gets no group of its own.
        if (v && !seen[static_cast<size_t>(i)] && qz_array_find(from_cats, v) < 0) {
            lists.push_back({i, -1});
            kept_from.push_back(-1);
        }
    }
    std::vector<const int32_t *> ptrs;
    for (const std::vector<int32_t> &l : lists)
        ptrs.push_back(l.data());
    // The outer list ends with NULL, the inner ones with -1. ptrs points into the buffers of
    // lists, so lists must not change until the map is made.
    ptrs.push_back(nullptr);
    qz_map *m = qz_map_from_lists(nullptr, ptrs.data());
    if (!m)
        return nullptr;
    // Relies on group k of the new map coming from list k; kept_from then tells which old group
    // supplies the label, note and revenue.
    for (size_t k = 0; k < kept_from.size(); ++k) {
        int32_t g = kept_from[k];
        if (g < 0)
            continue;
        int32_t to = static_cast<int32_t>(k);
        if ((old->groups[g].label && qz_map_set_label(m, to, old->groups[g].label) < 0) ||
            (old->groups[g].note && qz_map_set_text(m, to, old->groups[g].note) < 0)) {
            qz_map_free(m);
            return nullptr;
        }
        qz_map_set_revenue(m, to, old->groups[g].revenue);
    }
    return m;
}

// One map of the model's field converted to this tree's field.
static qz_map *convert_map(const qz_map *old, const qzt *from, int32_t ff, const qzt *tree, int32_t f)
{
    if (!old)
        return nullptr;
    int32_t ncat = category_count(tree, f);
    switch (old->kind) {
    case M_IDENTITY:
        // This map depends on the number of categories alone, so it is made anew for this tree's
        // count instead of being copied.
        return qz_map_create_identity(ncat);
    case M_PROPORTIONAL:
        return qz_map_create_prop(ncat, old->n_out);
    case M_GROUPS: {
        qz_array *from_cats = categories_of(from, ff), *to_cats = categories_of(tree, f);
        if (!from_cats || !to_cats)
            return nullptr;
        return regroup(old, from_cats, to_cats, ncat);
    }
    default:
        // Other kinds are copied unchanged, without a look at this tree's categories.
        return qz_map_copy(old);
    }
}

// The weight factor of a weight field of kind 1: records / sum of
// |value| x records over its categories; 0 when the field must be dropped.
static double weight_factor(const qzt *tree, int32_t f)
{
    qz_array *cats = categories_of(tree, f);
    if (!cats || !tree->data)
        return 0.0;
    double sum = 0.0;
    // Starts at 1, so records with a missing weight add nothing to the sum.
    for (int32_t i = 1; i < qz_array_size(cats); ++i) {
        const qz_value *v = qz_array_get(cats, i);
        double x = v ? qz_value_real(v) : NAN;
        if (std::isnan(x) || x < 0.0)
            return 0.0;
        sum += std::fabs(x) * qz_array_count(cats, i);
    }
    if (sum == 0.0)
        return 0.0;
    // Scales the weights so that they add up to the record count: weights 1 and 3 with 10 records
    // each sum to 40, and 20 / 40 gives 0.5.
    return static_cast<double>(tree->data->nrec) / sum;
}

qzt *qz_tree_inherit(qzt *tree, const qzt *from)
{
    qzi *info = qz_node_info(tree);
    const qzi *src = qz_node_info(from);
    if (!info || !src)
        return tree;
    info->modified = 1;
    info->format = src->format;
    info->pvalue_factor = src->pvalue_factor;
    info->test_method = src->test_method;
    info->exhaustive = src->exhaustive;
    info->max_categories = src->max_categories;
    info->alpha = src->alpha;
    info->dec_pvalue = src->dec_pvalue;
    info->dec_stat = src->dec_stat;
    info->precision = src->precision;
    info->dec_mean = src->dec_mean;
    info->dec_sd = src->dec_sd;
    // The tree's own weight is cleared first and set again below only if the model's weight field
    // has a namesake here.
    info->weight = -1;
    info->weight_kind = 0;
    info->weight_factor = 1.0;
    for (int32_t f = 0; f < info->nattrs; ++f) {
        qz_attr *a = info->attrs[f];
        const char *name = qz_field_name(tree, f);
        if (!a || !name)
            continue;
        int32_t ff = -1;
        // Positions may differ between the trees, so fields are paired by exact name; the first
        // match wins.
        for (int32_t k = 0; k < src->nattrs && ff < 0; ++k) {
            const char *other = qz_field_name(from, k);
            if (src->attrs[k] && other && std::strcmp(other, name) == 0)
                ff = k;
        }
        if (ff < 0)
            continue;
        const qz_attr *b = src->attrs[ff];
        // The three maps are converted before an old one is freed and are replaced together or not
        // at all. One that is absent or fails keeps the tree's own three, yet the settings below
        // are still copied.
        qz_map *maps[3] = {convert_map(b->map, from, ff, tree, f),
                           convert_map(b->index_cut_map, from, ff, tree, f),
                           convert_map(b->value_cut_map, from, ff, tree, f)};
        if (maps[0] && maps[1] && maps[2]) {
            qz_map_free(a->map);
            qz_map_free(a->index_cut_map);
            qz_map_free(a->value_cut_map);
            a->map = maps[0];
            a->index_cut_map = maps[1];
            a->value_cut_map = maps[2];
        } else {
            for (qz_map *m : maps)
                qz_map_free(m);
        }
        a->pred_type = b->pred_type;
        // Bit 0x20 follows this tree's target, not the model's: flags 0x22 become 0x02 on a field
        // that is not the target, and 0x02 becomes 0x22 on the one that is.
        a->attr_flags = f == info->target ? (b->attr_flags | 0x20) : (b->attr_flags & ~0x20);
        a->initial_map = b->initial_map;
        a->current_map = b->current_map;
        a->merge_alpha = b->merge_alpha;
        a->aux_real_1 = b->aux_real_1;
        a->aux_real_2 = b->aux_real_2;
        a->first_group = b->first_group;
        // Must come after the maps and current_map are set. The count is taken from the map in use
        // because regrouping can drop or add groups.
        const qz_map *in_use = qz_attr_map(a, a->current_map);
        a->ngroups = in_use ? in_use->n_out : 0;
        if (ff == src->weight) {
            info->weight = f;
            info->weight_kind = src->weight_kind;
        }
    }
    if (info->weight >= 0 && info->weight_kind == 1) {
        // The factor depends on this tree's records, so it is computed here and not taken from the
        // model.
        double factor = weight_factor(tree, info->weight);
        if (factor > 0.0) {
            info->weight_factor = factor;
        } else {
            // Without a usable factor the tree goes back to being unweighted, the same state as
            // set before the loop.
            info->weight = -1;
            info->weight_kind = 0;
            info->weight_factor = 1.0;
        }
    }
    return tree;
}
