// qz_node: tree nodes (qzt): creation, copy, release, the root and the
// instance context of a tree, display formats, navigation between nodes,
// and the listing of proportional groups.
#include "qz_rec.h"

#include "qz_ctx.h"
#include "qz_hdl.h"
#include "qz_slots.h"
#include "qz_stats.h"

#include "massert.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

// Creates, copies, frees and walks tree nodes, and answers queries about their splits, statistics
// and tree settings. A node holds an array of splits, and each split has one child slot per group
// of its map, so n_out of the map bounds every walk over children. Children point back through
// parent, parent_split and parent_group; climbing those links leads to the tree information,
// usually found at the root, and to the siblings. The cur_split index picks the split used for
// navigation. Copying and freeing avoid recursion, so deep trees do not exhaust the call stack.
static qzt *node_alloc(int32_t nsplits)
{
    if (nsplits < 0) {
        errno = EINVAL;
        return nullptr;
    }
    qzt *n = static_cast<qzt *>(
        std::calloc(1, sizeof(qzt) + static_cast<size_t>(nsplits) * sizeof(qz_split *)));
    if (!n) {
        errno = ENOMEM;
        return nullptr;
    }
    n->nsplits = nsplits;
    n->tree_type = -1;
    n->parent_split = -1;
    n->parent_group = -1;
    return n;
}

// The tree information is created along with the root when there is data; without data the root
// has none, and qz_node_info then returns NULL for the tree.
qzt *qz_tree_create(qzd *data)
{
    qzt *root = node_alloc(0);
    if (!root)
        return nullptr;
    root->data = data;
    if (data && !(root->info = qz_info_create(data))) {
        std::free(root);
        return nullptr;
    }
    return root;
}

// Takes over the model's place in the tree, but only on the new node's side: the parent's child
// slot is not touched, so the caller has to store the node there. Without a model the node stays
// blank and unattached.
qzt *qz_node_new(const qzt *model, int32_t nsplits)
{
    qzt *n = node_alloc(nsplits);
    if (!n || !model)
        return n;
    n->parent = model->parent;
    n->data = model->data;
    n->parent_split = model->parent_split;
    n->parent_group = model->parent_group;
    n->ctx = model->ctx;
    return n;
}

// Takes the first child still hanging below n out of its slot.
static qzt *take_child(qzt *n)
{
    for (int32_t s = 0; s < n->nsplits; ++s) {
        qz_split *sp = n->splits[s];
        // The map's group count is the length of the children array, so a split without a map has
        // no slots to look at.
        int32_t nchild = sp && sp->map ? sp->map->n_out : 0;
        for (int32_t g = 0; g < nchild; ++g)
            if (qzt *c = sp->children[g]) {
                // Emptying the slot is what lets the loop in qz_node_free move on; otherwise the
                // same child would be found again after it was freed.
                sp->children[g] = nullptr;
                return c;
            }
    }
    return nullptr;
}

// Frees one node whose children are gone.
static void free_one(qzt *node)
{
    // Slots may be null here, as copy_one calls this for a node whose splits are partly filled.
    // The data and ctx pointers are left alone, since nodes share them.
    for (int32_t s = 0; s < node->nsplits; ++s)
        qz_split_free(node->splits[s]);
    qz_crosstabs_free(node->crosstabs);
    qz_stats_free(node->stats);
    qz_stats_free(node->test_stats);
    qz_info_free(node->info);
    if (node->client_data)
        qz_ctx_client_data_free(node->ctx, &node->client_data, &node->client_size);
    std::free(node);
}

// A copy of one node without its subtrees (split records copied, child
// slots empty).
static qzt *copy_one(const qzt *node, qzt *parent)
{
    qzt *c = node_alloc(node->nsplits);
    if (!c)
        return nullptr;
    std::memcpy(c, node, sizeof(qzt));
    // The slots must be null until their own copies are stored, because free_one passes each of
    // them on when the copy fails halfway.
    std::memset(c->splits, 0, static_cast<size_t>(c->nsplits) * sizeof(qz_split *));
    c->parent = parent;
    // The memcpy also brought over pointers the source owns. They are cleared before anything can
    // fail, or freeing the copy would release the source's blocks. Statistics are then copied;
    // client data, crosstabs, tree information and the format2 marks are not carried over.
    c->client_data = nullptr;
    c->client_size = 0;
    c->crosstabs = nullptr;
    c->stats = c->test_stats = nullptr;
    c->format2 = 0;
    c->info = nullptr;
    bool ok = (!node->stats || (c->stats = qz_stats_copy(node->stats))) &&
              (!node->test_stats || (c->test_stats = qz_stats_copy(node->test_stats)));
    for (int32_t s = 0; ok && s < node->nsplits; ++s) {
        if (!node->splits[s])
            continue;
        qz_split *sp = qz_split_copy(node->splits[s]);
        if (!sp) {
            ok = false;
            break;
        }
        c->splits[s] = sp;
        // The copied split must not keep links to the source's children, or freeing the copy would
        // free them too.
        for (int32_t g = 0; g < (sp->map ? sp->map->n_out : 0); ++g)
            sp->children[g] = nullptr;
    }
    if (!ok) {
        free_one(c);
        return nullptr;
    }
    return c;
}

// Uses an explicit stack instead of recursion. A pair is pushed once its own node is copied, and
// when it is popped the copies of its children are made and hung in.
static qzt *copy_subtree(const qzt *node, qzt *parent)
{
    qzt *top = copy_one(node, parent);
    if (!top)
        return nullptr;
    // Pairs of an original and its copy whose child slots are to be filled.
    std::vector<std::pair<const qzt *, qzt *>> todo{{node, top}};
    while (!todo.empty()) {
        auto [from, to] = todo.back();
        todo.pop_back();
        for (int32_t s = 0; s < from->nsplits; ++s) {
            const qz_split *fs = from->splits[s];
            qz_split *ts = to->splits[s];
            for (int32_t g = 0; fs && ts && g < (fs->map ? fs->map->n_out : 0); ++g) {
                if (!fs->children[g])
                    continue;
                // The child is linked into its slot as soon as it exists, so on failure one
                // qz_node_free from the top reaches all that was copied so far.
                if (!(ts->children[g] = copy_one(fs->children[g], to))) {
                    qz_node_free(top);
                    return nullptr;
                }
                todo.push_back({fs->children[g], ts->children[g]});
            }
        }
    }
    return top;
}

// The copy has no parent and no tree information of its own; qz_tree_copy adds the latter.
qzt *qz_node_copy(const qzt *node)
{
    if (!node)
        return nullptr;
    return copy_subtree(node, nullptr);
}

qzt *qz_tree_copy(const qzt *tree)
{
    if (!tree)
        return nullptr;
    qzt *c = qz_node_copy(tree);
    if (!c)
        return nullptr;
    // Found by climbing from the given node, so a copy taken from the middle of a tree also gets
    // the settings of the whole tree and can stand alone.
    const qzi *info = qz_node_info(tree);
    if (info && !(c->info = qz_info_copy(info))) {
        qz_node_free(c);
        return nullptr;
    }
    return c;
}

// The slot in the parent of node is not cleared here, so a caller who frees an inner node has to
// empty that slot first or replace its content.
void qz_node_free(qzt *node)
{
    if (!node)
        return;
    // Depth first without a stack of our own (a tree read from a file may
    // be a chain of any length): the way back up is the parent link, which
    // is set afresh on the way down; the node's own parent is not freed.
    node->parent = nullptr;
    qzt *n = node;
    while (n) {
        if (qzt *c = take_child(n)) {
            c->parent = n;
            n = c;
            continue;
        }
        qzt *up = n->parent;
        // Reached when no child is left, so a node goes after its whole subtree. Its parent link
        // is read before the free.
        free_one(n);
        n = up;
    }
}

// With current_only the children of just the current split are pushed, and none when cur_split is
// out of range. Empty child slots are skipped, so the stack receives no null pointers.
void qz_node_push_children(qzt *node, std::vector<qzt *> &stack, bool current_only)
{
    int32_t first = 0, last = node->nsplits - 1;
    if (current_only) {
        if (node->cur_split < 0 || node->cur_split >= node->nsplits)
            return;
        first = last = node->cur_split;
    }
    // Pushed backwards, so that they come off the stack in order.
    for (int32_t s = last; s >= first; --s) {
        qz_split *sp = node->splits[s];
        for (int32_t g = (sp && sp->map ? sp->map->n_out : 0) - 1; g >= 0; --g)
            if (sp->children[g])
                stack.push_back(sp->children[g]);
    }
}

void qz_tree_nodes(qzt *node, std::vector<qzt *> &out)
{
    qz_tree_walk(node, [&](qzt *n) { out.push_back(n); });
}

qzt *qz_node_root(qzt *node)
{
    while (node && node->parent)
        node = node->parent;
    return node;
}

// Returns the nearest information block on the way up, starting with the node itself, so a block
// hung on an inner node takes precedence for its subtree.
qzi *qz_node_info(const qzt *node)
{
    for (; node; node = node->parent)
        if (node->info)
            return node->info;
    return nullptr;
}

// A target that is out of range or has no attribute entry gives T_NONE. Otherwise current_map
// decides: 0 gives T_DISC, other values T_CONT.
int32_t qz_tree_type(const qzt *node)
{
    const qzi *info = qz_node_info(node);
    if (!info || info->target < 0 || info->target >= info->nattrs || !info->attrs[info->target])
        return T_NONE;
    return info->attrs[info->target]->current_map == 0 ? T_DISC : T_CONT;
}

void qz_tree_set_ctx(qzt *node, qz_ctx *ctx)
{
    qz_tree_walk(node, [ctx](qzt *n) { n->ctx = ctx; });
}

int qz_tree_set_inst(qzt *node, int inst)
{
    qz_tree_set_ctx(node, static_cast<qz_ctx *>(hdl_object(qz_handles, HDL_INST, inst)));
    return 0;
}

uint32_t qz_node_format(const qzt *node)
{
    if (!node)
        return 0;
    return qz_node_format_in(node, qz_node_info(node));
}

// Takes info as an argument so that a caller who already has it avoids the climb to the root for
// each node.
uint32_t qz_node_format_in(const qzt *node, const qzi *info)
{
    if (!node)
        return 0;
    uint32_t dflt = info ? info->format : 0x010301;
    uint32_t out = 0;
    // The format is three independent bytes, and a zero byte in the node means that the default
    // applies. A node format of 0x000200 over the default 0x010301 gives 0x010201. Bits above the
    // third byte are dropped.
    for (int b = 0; b < 3; ++b) {
        uint32_t own = (node->format >> (8 * b)) & 0xFF;
        out |= (own ? own : (dflt >> (8 * b)) & 0xFF) << (8 * b);
    }
    return out;
}

// Null both for a bad cur_split and for an empty slot; child_count accepts the null and answers 0,
// so callers can chain the two.
static qz_split *current_split(const qzt *node)
{
    if (!node || node->nsplits <= 0 || node->cur_split < 0 || node->cur_split >= node->nsplits)
        return nullptr;
    return node->splits[node->cur_split];
}

static int32_t child_count(const qz_split *sp)
{
    return sp && sp->map ? sp->map->n_out : 0;
}

// The sibling of a node in its parent's split (step -1 or +1), or NULL.
static qzt *sibling(const qzt *node, int step)
{
    const qzt *p = node->parent;
    if (!p || node->parent_split < 0 || node->parent_split >= p->nsplits)
        return nullptr;
    const qz_split *sp = p->splits[node->parent_split];
    int32_t g = node->parent_group + step;
    if (!sp || g < 0 || g >= child_count(sp))
        return nullptr;
    return sp->children[g];
}

// Next (step 1) or previous (step -1) node on the same level: up until a
// node has a sibling that way, across, then down as many levels as were
// climbed (into the first child going right, the last going left),
// stopping early at a leaf.
static qzt *across(qzt *node, int step)
{
    int levels = 0;
    qzt *n = node;
    qzt *s = nullptr;
    // From the last child of a node this climbs once to the parent, moves to the parent's next
    // sibling, and goes down one level below. If the root is passed without finding a sibling,
    // there is no node that way.
    while (n && !(s = sibling(n, step))) {
        n = n->parent;
        ++levels;
    }
    if (!s)
        return nullptr;
    for (; levels > 0; --levels) {
        // The way down follows the current split of each node, while the climb followed the split
        // each node hangs in.
        qz_split *sp = current_split(s);
        int32_t k = child_count(sp);
        if (k == 0)
            break;
        qzt *down = sp->children[step > 0 ? 0 : k - 1];
        if (!down)
            break;
        s = down;
    }
    return s;
}

// Translates a direction into a move. When bit 0 of the tree flags is set the tree is laid out
// sideways, so the directions swap in pairs: 0 and 1 then go to the previous and next node, 2 and
// 3 to the parent and a child.
qzt *qz_node_navigate(qzt *node, int direction)
{
    if (!node || !MASSERT(direction >= 0 && direction <= 3))
        return nullptr;
    const qzi *info = qz_node_info(node);
    bool horizontal = info && (info->flags & 1);
    // Moves: 0 parent, 1 middle child, 2 previous, 3 next.
    static const int vertical_moves[4] = {0, 1, 2, 3};
    static const int horizontal_moves[4] = {2, 3, 0, 1};
    int move = horizontal ? horizontal_moves[direction] : vertical_moves[direction];
    switch (move) {
    case 0:
        return node->parent;
    case 1: {
        qz_split *sp = current_split(node);
        int32_t k = child_count(sp);
        // For an even number of children this is the right one of the middle pair: 3 children give
        // slot 1, 4 give slot 2.
        return k ? sp->children[k / 2] : nullptr;
    }
    case 2:
        return across(node, -1);
    default:
        return across(node, 1);
    }
}

// Finds the value limits of the groups a to b of a proportional map. Returns 0 on failure, 2 when
// high is the first category after group b, so the limit is exclusive, and 3 when high is the last
// category of the range itself. Both values are copies that the caller has to free.
int qz_list_range(const qz_map *map, qz_array *cats, int32_t a, int32_t b, qz_value **low,
                  qz_value **high)
{
    if (low)
        *low = nullptr;
    if (high)
        *high = nullptr;
    if (!MASSERT(map != NULL) || map->n_out < 2 || a < 1 || b < a || !low || !high)
        return 0;
    int64_t n_out = map->n_out, n_in = map->n_in;
    // The inverse of the proportional formula in qz_map_apply, rounded up: the lowest category
    // that falls into group a. With n_in 10 and n_out 4, a = 2 gives (4 + 9 - 2) / 3 + 1 = 4, and
    // b = 2 gives a bound of (4 + 18 - 2) / 3 = 6, so group 2 holds the categories 4 to 6.
    int32_t first = static_cast<int32_t>((n_out + (a - 1) * (n_in - 1) - 2) / (n_out - 1) + 1);
    // The last category of group b is the one before the first of b + 1.
    int32_t bound = static_cast<int32_t>((n_out + b * (n_in - 1) - 2) / (n_out - 1));
    const qz_value *v = qz_array_get(cats, first);
    if (!v || !(*low = qz_value_dup(v)))
        return 0;
    int result = 2;
    // Normally the range ends where the next group begins. When no such category exists, the last
    // one inside the range is used and the result says so.
    v = bound + 1 < qz_array_size(cats) ? qz_array_get(cats, bound + 1) : nullptr;
    if (!v) {
        result = 3;
        v = qz_array_get(cats, bound);
    }
    if (!v || !(*high = qz_value_dup(v))) {
        // A failure leaves both outputs null, so the caller has nothing to free after a 0.
        qz_value_free(*low);
        *low = nullptr;
        return 0;
    }
    return result;
}

// Node readers.

void qz_node_set_count(qzt *node, long count)
{
    if (node)
        node->cases = count;
}

int32_t qz_info_flags(const qzi *info)
{
    return info ? info->flags : 0;
}

// Negative settings are reported as 0, so callers need not treat them apart.
int32_t qz_info_max_depth(const qzi *info)
{
    return info && info->max_depth > 0 ? info->max_depth : 0;
}

int32_t qz_info_open_flags(const qzi *info)
{
    return info ? info->open_flags : 0;
}

void qz_info_set_open_flags(qzi *info, int32_t flags)
{
    if (info)
        info->open_flags = flags;
}

int32_t qz_info_partitioned(const qzi *info)
{
    return info ? info->partitioned : 0;
}

// Ignored when the tree has no sample bits, since there is then nothing to divide the records by.
void qz_info_set_partitioned(qzi *info, int32_t which)
{
    if (info && info->sample)
        info->partitioned = which;
}

// Returns 1 or 0 for the record's bit, or -1 when there is no sample or the record lies outside
// it.
int qz_info_sample_bit(const qzi *info, long record)
{
    if (!info || !info->sample || record < 0 || static_cast<unsigned long>(record / 8) >= info->sample_bytes)
        return -1;
    // Bits count from the high end of each byte: record 10 is in byte 1 under the mask 0x80 >> 2 =
    // 0x20.
    return (info->sample[record / 8] & (0x80u >> (record % 8))) != 0 ? 1 : 0;
}

const char *qz_info_data_file(const qzi *info)
{
    return info ? info->data_file : nullptr;
}

// The block stays owned by the node; the pointer must not be freed by the caller and ends with the
// node.
void *qz_node_client_block(const qzt *node, long *size)
{
    if (size)
        *size = node ? node->client_size : 0;
    return node ? node->client_data : nullptr;
}

// Lists the slots of the current split, without copying them. The count is the number of groups,
// so single entries can be null. It is set to 0 before the checks, and n itself must not be null.
qzt *const *qz_node_children(const qzt *node, int *n)
{
    *n = 0;
    if (!node || node->nsplits <= 0 || node->cur_split < 0 || node->cur_split >= node->nsplits)
        return nullptr;
    const qz_split *sp = node->splits[node->cur_split];
    if (!sp || !sp->map || sp->map->n_out <= 0)
        return nullptr;
    *n = sp->map->n_out;
    return sp->children;
}

int32_t qz_node_marks(const qzt *node)
{
    return node ? node->format2 : 0;
}

void qz_node_set_marks(qzt *node, int32_t marks)
{
    if (node)
        node->format2 = marks;
}

long qz_node_count(const qzt *node)
{
    return node ? node->cases : 0;
}

// Picks the best source there is: the total kept behind the last class, then the count of the
// accumulator, and the plain case count for a node without statistics.
long qz_node_records(const qzt *node)
{
    if (!node)
        return 0;
    const qzc *st = node->stats;
    if (st && st->nclass > 0)
        return st->cls[st->nclass].count;
    if (st)
        return st->acc.n;
    return node->cases;
}

int32_t qz_node_nclass(const qzt *node)
{
    return node && node->stats && node->stats->nclass > 0 ? node->stats->nclass : 0;
}

// Accepts g equal to nclass as well, which addresses the total entry, so callers can ask for the
// total through the same functions.
static const qz_class *node_class(const qzt *node, int32_t g)
{
    int32_t n = qz_node_nclass(node);
    return n > 0 && g >= 0 && g <= n ? &node->stats->cls[g] : nullptr;
}

int32_t qz_node_class_count(const qzt *node, int32_t g)
{
    const qz_class *c = node_class(node, g);
    return c ? c->count : 0;
}

double qz_node_class_weight(const qzt *node, int32_t g)
{
    const qz_class *c = node_class(node, g);
    return c ? c->weight : 0.0;
}

// Meant for statistics without classes. Returns the number of values, and on 0 for missing or
// class-based statistics mean and sd are left untouched, so the result must be checked before they
// are read.
int qz_node_mean_sd(const qzt *node, double *mean, double *sd)
{
    if (!node || !node->stats || node->stats->nclass > 0)
        return 0;
    qz_stats_mean_sd(&node->stats->acc, mean, sd);
    return node->stats->acc.n;
}

qzt *qz_node_parent(const qzt *node)
{
    return node ? node->parent : nullptr;
}

int32_t qz_node_nsplits(const qzt *node)
{
    return node ? node->nsplits : 0;
}

// Reports -1 instead of a stored index that does not fit the node's splits, so the result can be
// used directly as a split number once it is not negative.
int32_t qz_node_current_split(const qzt *node)
{
    return node && node->nsplits > 0 && node->cur_split >= 0 && node->cur_split < node->nsplits ? node->cur_split
                                                                                                  : -1;
}

static const qz_split *node_split(const qzt *node, int32_t split)
{
    return node && split >= 0 && split < node->nsplits ? node->splits[split] : nullptr;
}

int32_t qz_node_split_predictor(const qzt *node, int32_t split)
{
    const qz_split *s = node_split(node, split);
    return s ? s->predictor : -1;
}

int32_t qz_node_split_groups(const qzt *node, int32_t split)
{
    const qz_split *s = node_split(node, split);
    return s && s->map ? s->map->n_out : 0;
}

// An absent split gives 0.0, which cannot be told from a real p value of 0; check the split number
// against qz_node_nsplits first.
double qz_node_split_pvalue(const qzt *node, int32_t split)
{
    const qz_split *s = node_split(node, split);
    return s ? s->pvalue : 0.0;
}

// NULL can mean a bad split or group number as well as an empty slot.
qzt *qz_node_child(const qzt *node, int32_t split, int32_t group)
{
    const qz_split *s = node_split(node, split);
    return s && s->map && group >= 0 && group < s->map->n_out ? s->children[group] : nullptr;
}

int32_t qz_tree_target(const qzt *node)
{
    const qzi *info = qz_node_info(node);
    return info ? info->target : -1;
}

int32_t qz_tree_flags(const qzt *node)
{
    const qzi *info = qz_node_info(node);
    return info ? info->flags : 0;
}

bool qz_node_has_stats(const qzt *node)
{
    return node && node->stats;
}

bool qz_node_has_crosstabs(const qzt *node)
{
    return node && node->crosstabs;
}

static const qz_xtab *node_crosstab(const qzt *node, int32_t f)
{
    if (!node || !node->crosstabs || f < 0 || f >= node->crosstabs->nf)
        return nullptr;
    return node->crosstabs->tabs[f];
}

// Here -1 means no table for this field, as distinct from a table with 0 rows.
int32_t qz_node_crosstab_rows(const qzt *node, int32_t f)
{
    const qz_xtab *x = node_crosstab(node, f);
    return x ? x->nrows : -1;
}

long qz_node_crosstab_count(const qzt *node, int32_t f, int32_t row)
{
    const qz_xtab *x = node_crosstab(node, f);
    if (!x || row < 0 || row >= x->nrows)
        return 0;
    // The last cell of a row holds the row total. Rows lie one after another, so with 3 cells per
    // row the total of row 2 is at 2 * 3 + 2 = 8. Tables without cells keep one accumulator per
    // row instead.
    if (x->cells && x->ncells > 0)
        return x->cells[static_cast<size_t>(row) * x->ncells + (x->ncells - 1)].count;
    if (x->accs)
        return x->accs[row].n;
    return 0;
}

int qz_split_test_of(const qz_split *s, qz_split_test *out)
{
    if (!s || !out)
        return 0;
    *out = qz_split_test{s->predictor, s->method, s->stat_kind, s->stat1, s->p1,   s->stat2, s->p2,  s->stat,
                         s->multiplier, s->pvalue, s->df,      s->df_b,     s->df2a, s->df2b,  s->df1a, s->df1b};
    return 1;
}

int qz_node_split_test(const qzt *node, int32_t split, qz_split_test *out)
{
    return qz_split_test_of(node_split(node, split), out);
}

namespace {

// Where each setting lives in the tree information; the format, unsigned,
// is read and written apart.
const qz_slot<qzi> info_slots[QZ_INFO_KEYS] = {
    {nullptr, &qzi::alpha, false},          // QZ_INFO_ALPHA
    {nullptr, &qzi::pvalue_factor, false},  // QZ_INFO_PVALUE_FACTOR
    {&qzi::min_group, nullptr, false},      // QZ_INFO_MIN_GROUP
    {&qzi::min_split_size, nullptr, false}, // QZ_INFO_MIN_SPLIT_SIZE
    {&qzi::max_categories, nullptr, false}, // QZ_INFO_MAX_CATEGORIES
    {&qzi::test_method, nullptr, false},    // QZ_INFO_TEST_METHOD
    {&qzi::exhaustive, nullptr, false},     // QZ_INFO_EXHAUSTIVE
    {&qzi::max_depth, nullptr, false},      // QZ_INFO_MAX_DEPTH
    {&qzi::dec_pvalue, nullptr, false},     // QZ_INFO_DEC_PVALUE
    {&qzi::dec_stat, nullptr, false},       // QZ_INFO_DEC_STAT
    {&qzi::precision, nullptr, false},      // QZ_INFO_PRECISION
    {&qzi::dec_mean, nullptr, false},       // QZ_INFO_DEC_MEAN
    {&qzi::dec_sd, nullptr, false},         // QZ_INFO_DEC_SD
    {&qzi::partitioned, nullptr, false},    // QZ_INFO_PARTITIONED
    {&qzi::open_flags, nullptr, false},     // QZ_INFO_OPEN_FLAGS
    {&qzi::flags, nullptr, false},          // QZ_INFO_FLAGS
    {nullptr, nullptr, false},              // QZ_INFO_FORMAT
    {&qzi::target, nullptr, true},          // QZ_INFO_TARGET
    {&qzi::weight, nullptr, true},          // QZ_INFO_WEIGHT
    {&qzi::weight_kind, nullptr, true},     // QZ_INFO_WEIGHT_KIND
    {nullptr, &qzi::weight_factor, true},   // QZ_INFO_WEIGHT_FACTOR
};

} // namespace

// Looks the key up by its position in info_slots, so the rows there must stay in the order of the
// keys. The format is handled first because its row has no member pointer.
double qz_info_get(const qzi *info, int key)
{
    if (info && key == QZ_INFO_FORMAT)
        return info->format;
    return qz_slot_read(info, qz_slot_of(info_slots, QZ_INFO_KEYS, key));
}

void qz_info_set(qzi *info, int key, double value)
{
    // The value has to fit into uint32_t, as converting a double outside that range is undefined.
    if (info && key == QZ_INFO_FORMAT)
        info->format = static_cast<uint32_t>(value);
    else
        qz_slot_write(info, qz_slot_of(info_slots, QZ_INFO_KEYS, key), value);
}

uint32_t qz_node_own_format(const qzt *node)
{
    return node ? node->format : 0;
}

void qz_node_set_own_format(qzt *node, uint32_t format)
{
    if (node)
        node->format = format;
}

bool qz_info_has_sample(const qzi *info)
{
    return info && info->sample;
}

// A copied node can still carry the split number from its old place, so the number counts only
// while there is a parent.
int32_t qz_node_parent_split(const qzt *node)
{
    return node && node->parent ? node->parent_split : -1;
}

const qzc *qz_node_stats(const qzt *node)
{
    return node ? node->stats : nullptr;
}

const qzc *qz_node_test_stats(const qzt *node)
{
    return node ? node->test_stats : nullptr;
}

int32_t qz_stats_nclass(const qzc *stats)
{
    return stats && stats->nclass > 0 ? stats->nclass : 0;
}

// The counterpart of qz_node_class_count for statistics held without their node; g equal to nclass
// again gives the total.
int32_t qz_stats_class_count(const qzc *stats, int32_t g)
{
    const int32_t n = qz_stats_nclass(stats);
    return n > 0 && g >= 0 && g <= n ? stats->cls[g].count : 0;
}

double qz_stats_class_weight(const qzc *stats, int32_t g)
{
    const int32_t n = qz_stats_nclass(stats);
    return n > 0 && g >= 0 && g <= n ? stats->cls[g].weight : 0.0;
}

// Reads the accumulator without looking at the classes, unlike qz_node_records, which prefers the
// class total.
long qz_stats_count(const qzc *stats)
{
    return stats ? stats->acc.n : 0;
}

// Both results are zeroed first, so missing statistics give 0 and 0. Neither pointer may be null.
void qz_stats_moments(const qzc *stats, double *mean, double *sd)
{
    *mean = *sd = 0;
    if (stats)
        qz_stats_mean_sd(&stats->acc, mean, sd);
}

const qz_map *qz_node_split_groups_map(const qzt *node, int32_t split)
{
    const qz_split *s = node_split(node, split);
    return s ? s->map : nullptr;
}

// A number out of range leaves the choice as it was. The choice steers qz_node_children, the moves
// in qz_node_navigate and the pushing of children with current_only.
void qz_node_set_current_split(qzt *node, int32_t split)
{
    if (node && split >= 0 && split < node->nsplits)
        node->cur_split = split;
}
