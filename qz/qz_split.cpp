// qz_split: the split record of a node (predictor, group map, test results,
// one child per group): creation, copy, release and the split block.
//
// Split block (tag 0x4B03), big-endian:
//   OFFSET SIZE MEANING
//   0      ...  map tag (0x4B01) and the split's map block
//   then   2    predictor
//          24   u32 df, df_b, df1a, df1b, df2a, df2b
//          56   f64 p1, p2, pvalue, multiplier, stat1, stat2, stat
//          2    stat_kind
//          2    method (read sign-extended: -1 = the tree's test method)
//          4*n  per group of the map: the id of the child node (0: none)
#include "qz_block.h"
#include "qz_bytes.h"
#include "qz_rec.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// The pointers to the child nodes sit directly behind the record in one block, so a single free
// releases both. calloc leaves each child NULL and each number 0 until the callers fill them in.
static qz_split *split_alloc(int32_t nchild)
{
    qz_split *s = static_cast<qz_split *>(
        std::calloc(1, sizeof(qz_split) + static_cast<size_t>(nchild) * sizeof(qzt *)));
    if (!s)
        errno = ENOMEM;
    return s;
}

// The number of child slots is fixed here from the groups of map. The split takes map over on
// success; after a NULL return it still belongs to the caller, which is why qz_split_read_block
// frees it itself in that case.
qz_split *qz_split_create(int32_t predictor, qz_map *map)
{
    qz_split *s = split_alloc(map ? map->n_out : 0);
    if (!s)
        return nullptr;
    s->method = -1;
    s->predictor = predictor;
    s->map = map;
    return s;
}

// The map and the stored ids are duplicated, but the child pointers are copied as they are, so
// both splits then refer to the same child nodes. Freeing either split leaves those nodes alone.
qz_split *qz_split_copy(const qz_split *split)
{
    if (!split)
        return nullptr;
    int32_t n = split->map ? split->map->n_out : 0;
    qz_split *s = split_alloc(n);
    if (!s)
        return nullptr;
    std::memcpy(s, split, sizeof(qz_split) + static_cast<size_t>(n) * sizeof(qzt *));
    // The memcpy has just brought in the source's own pointers. They are cleared before anything
    // can fail, because qz_split_free on the half-built copy would otherwise release the map and
    // ids of the source.
    s->map = nullptr;
    s->child_ids = nullptr;
    if ((split->map && !(s->map = qz_map_copy(split->map)))) {
        qz_split_free(s);
        return nullptr;
    }
    if (split->child_ids) {
        s->child_ids = static_cast<uint32_t *>(std::malloc(static_cast<size_t>(n) * sizeof(uint32_t)));
        if (!s->child_ids) {
            qz_split_free(s);
            errno = ENOMEM;
            return nullptr;
        }
        std::memcpy(s->child_ids, split->child_ids, static_cast<size_t>(n) * sizeof(uint32_t));
    }
    return s;
}

// The child nodes are not released here. A caller that drops a split with its subtrees frees the
// children first, as qz_node_drop_splits does.
void qz_split_free(qz_split *split)
{
    if (!split)
        return;
    qz_map_free(split->map);
    std::free(split->child_ids);
    std::free(split);
}

int qz_split_write_block(FILE *fp, const qz_split *s)
{
    // Without a map there is no group count, so the reader could not tell how many child ids
    // follow; such a split is refused.
    if (!fp || !s || !s->map) {
        errno = EINVAL;
        return -1;
    }
    qz_block_write_fn write_map = qz_block_writer(fp, QZ_BLK_MAP);
    if (!write_map || write_map(fp, s->map) < 0)
        return -1;
    // The fixed part takes 2 + 6*4 + 7*8 + 2 + 2 = 86 bytes. The reader uses the same size and
    // order, so both functions must change together.
    unsigned char b[86];
    unsigned char *p = b;
    p = write_u16_be(p, static_cast<uint32_t>(s->predictor));
    for (int32_t v : {s->df, s->df_b, s->df1a, s->df1b, s->df2a, s->df2b})
        p = write_u32_be(p, static_cast<uint32_t>(v));
    for (double d : {s->p1, s->p2, s->pvalue, s->multiplier, s->stat1, s->stat2, s->stat})
        p = write_f64_be(p, d);
    p = write_u16_be(p, static_cast<uint32_t>(s->stat_kind));
    p = write_u16_be(p, static_cast<uint32_t>(s->method));
    if (qz_put_bytes(fp, b, sizeof b) < 0)
        return -1;
    for (int32_t g = 0; g < s->map->n_out; ++g) {
        // A live child's own id wins over the stored one. A split that was read from a file and
        // has no child nodes yet writes back the ids it was read with.
        uint32_t id = s->children[g] ? s->children[g]->id : s->child_ids ? s->child_ids[g] : 0;
        if (qz_put_u32(fp, id) < 0)
            return -1;
    }
    return 0;
}

// The child pointers of the result stay NULL; the ids from the file are kept in child_ids, in
// group order. NULL is returned on a failed read, a bad size or lack of memory, with whatever was
// built so far released.
qz_split *qz_split_read_block(FILE *fp)
{
    qz_block_read_fn read_map = qz_block_reader(fp, QZ_BLK_MAP);
    if (!read_map)
        return nullptr;
    qz_map *map = static_cast<qz_map *>(read_map(fp));
    if (!map)
        return nullptr;
    unsigned char b[86];
    // These two are declared ahead of the first goto because C++ does not let a jump to fail pass
    // over an initialised variable in the same scope.
    long left;
    qz_split *s = nullptr;
    if (qz_get_bytes(fp, b, sizeof b) < 0)
        goto fail;
    left = qz_file_remaining(fp);
    // The group count comes from the file, so the ids it calls for are checked against the bytes
    // left before memory is taken: 1000 groups need 4000 bytes. A negative count becomes a huge
    // unsigned value and is refused too.
    if (left < 0 || static_cast<uint64_t>(map->n_out) * 4 > static_cast<uint64_t>(left)) {
        errno = EINVAL;
        goto fail;
    }
    if (!(s = qz_split_create(0, map)))
        goto fail;
    // Four bytes are read and the upper two kept, which makes the predictor an unsigned 16-bit
    // number: 00 05 followed by two other bytes gives 5.
    s->predictor = static_cast<int32_t>(read_u32_be(b) >> 16);
    {
        // The block of its own keeps these arrays out of the way of the gotos above. The integers
        // lie at offsets 2 to 25, the reals at 26 to 81, and the two 16-bit fields follow at 82
        // and 84.
        int32_t *ints[] = {&s->df, &s->df_b, &s->df1a, &s->df1b, &s->df2a, &s->df2b};
        for (int k = 0; k < 6; ++k)
            *ints[k] = static_cast<int32_t>(read_u32_be(b + 2 + 4 * k));
        double *reals[] = {&s->p1, &s->p2, &s->pvalue, &s->multiplier, &s->stat1, &s->stat2, &s->stat};
        for (int k = 0; k < 7; ++k)
            *reals[k] = read_f64_be(b + 26 + 8 * k);
    }
    s->stat_kind = read_i16_be(b + 82);
    s->method = read_i16_be(b + 84);
    if (map->n_out > 0) {
        s->child_ids = static_cast<uint32_t *>(std::calloc(static_cast<size_t>(map->n_out), sizeof(uint32_t)));
        // The split owns the map from here on, so failures free the split instead of going to
        // fail, which would leave the record itself behind.
        if (!s->child_ids) {
            errno = ENOMEM;
            qz_split_free(s);
            return nullptr;
        }
        for (int32_t g = 0; g < map->n_out; ++g)
            if (qz_get_u32(fp, &s->child_ids[g]) < 0) {
                qz_split_free(s);
                return nullptr;
            }
    }
    return s;
// Reached only while map has no owning split.
fail:
    qz_map_free(map);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Split lists, tree growing and pruning, target and weight, tree queries.

#include "qz_classify.h"
#include "qz_ctx.h"
#include "qz_label.h"
#include "qz_make.h"
#include "qz_split.h"
#include "qz_stats.h"

#include "massert.h"

#include <utility>
#include <vector>

// A count of -1 from qz_tree_eval comes with no list, so nothing is freed for it. Entries may be
// NULL, which lets a list be released after qz_tree_grow has taken its splits.
void qz_split_list_free(qz_split **list, int32_t count)
{
    if (!list || count < 0)
        return;
    for (int32_t i = 0; i < count; ++i)
        qz_split_free(list[i]);
    std::free(list);
}

// Gives 0 for a missing split or map, so loops over the groups need no test of their own.
static int32_t split_groups(const qz_split *sp)
{
    return sp && sp->map ? sp->map->n_out : 0;
}

qzi *qz_tree_info(const qzt *node)
{
    qzi *info = qz_node_info(node);
    MASSERT(info != NULL && "t->qzi != NULL");
    return info;
}

qzd *qz_tree_data(const qzt *node)
{
    return node ? node->data : nullptr;
}

qz_field *qz_tree_field(const qzt *node, int32_t f)
{
    const qzd *d = node ? node->data : nullptr;
    // MASSERT yields the tested condition, so a missing data set or an index out of range ends in
    // NULL before the array is read.
    if (!MASSERT(d && f >= 0 && f < d->nf))
        return nullptr;
    return d->fields[f];
}

qz_attr *qz_tree_attr(const qzt *node, int32_t f)
{
    const qzi *info = qz_node_info(node);
    if (!MASSERT(info && f >= 0 && f < info->nattrs))
        return nullptr;
    return info->attrs[f];
}

qz_map *qz_tree_map(const qzt *node, int32_t f)
{
    if (!qz_tree_attr(node, f))
        return nullptr;
    return qz_field_tree_map(node, f);
}

// The attribute takes ownership of map and the one it replaces is freed. When the attribute does
// not exist, map is not taken and stays with the caller.
void qz_tree_set_map(qzt *node, int32_t f, qz_map *map)
{
    qz_attr *a = qz_tree_attr(node, f);
    if (!a)
        return;
    // The target is switched by current_map, a predictor by initial_map. A predictor whose
    // initial_map is 2, for example, has its value_cut_map replaced and its other maps left
    // untouched.
    int32_t which = qz_node_info(node)->target == f ? a->current_map : a->initial_map;
    qz_map **slot = which == 1 ? &a->index_cut_map : which == 2 ? &a->value_cut_map : &a->map;
    // Setting the map that is already in place must not free it.
    if (*slot != map)
        qz_map_free(*slot);
    *slot = map;
}

bool qz_tree_frequency_weights(const qzt *node)
{
    const qzi *info = qz_node_info(node);
    return info && info->weight >= 0;
}

// The size comes from the target statistics when they exist: the summed weights with a weight
// field, else the count. Without usable statistics it falls back on the node's case count, which
// takes no account of weights.
double qz_node_size(const qzt *node)
{
    if (!node)
        return 0.0;
    const qzc *st = node->stats;
    bool weighted = qz_tree_frequency_weights(node);
    int32_t type = qz_tree_type(node);
    if (st && type == T_DISC && st->nclass >= 0) {
        // The entry behind the last class holds the totals: with 3 classes in cls[0] to cls[2],
        // they are in cls[3].
        const qz_class &total = st->cls[st->nclass];
        return weighted ? total.weight : total.count;
    }
    if (st && type == T_CONT)
        return weighted ? st->acc.w : st->acc.n;
    return static_cast<double>(node->cases);
}

int qz_node_may_split(const qzt *node)
{
    const qzi *info = qz_node_info(node);
    if (!node || !info)
        return 0;
    // The root has depth 1, so a max_depth of 3 lets depths 1 and 2 split and stops at 3. Zero or
    // less means no limit.
    if (info->max_depth > 0 && qz_node_depth(node) >= info->max_depth)
        return 0;
    // The root is exempt from the size test, though not from the depth test. Other nodes must be
    // strictly larger than the minimum: at 50, a node of 50 stays whole and one of 51 may split.
    return !node->parent || qz_node_size(node) > info->min_split_size;
}

// The node itself is counted, giving 1 for the root and 0 for NULL.
int32_t qz_node_depth(const qzt *node)
{
    int32_t d = 0;
    for (; node; node = node->parent)
        ++d;
    return d;
}

// Only the current split of each node is followed, so subtrees under alternative splits do not add
// to the height. A node without splits has height 1.
int32_t qz_tree_height(const qzt *node)
{
    if (!node)
        return 0;
    // Nodes on the current splits' paths with their depth below node.
    std::vector<std::pair<const qzt *, int32_t>> stack{{node, 1}};
    int32_t best = 0;
    while (!stack.empty()) {
        auto [n, depth] = stack.back();
        stack.pop_back();
        if (depth > best)
            best = depth;
        // cur_split is 0 for a node without splits as well, so it is tested against nsplits before
        // it is used as an index.
        const qz_split *sp = n->nsplits > 0 && n->cur_split >= 0 && n->cur_split < n->nsplits
                                 ? n->splits[n->cur_split]
                                 : nullptr;
        for (int32_t g = 0; g < split_groups(sp); ++g)
            if (sp->children[g])
                stack.push_back({sp->children[g], depth + 1});
    }
    return best;
}

int qz_tree_modified(const qzt *node)
{
    const qzi *info = qz_node_info(node);
    return info ? info->modified : 0;
}

void qz_tree_set_modified(qzt *node)
{
    qzi *info = qz_node_info(node);
    if (info)
        info->modified = 1;
}

void qz_tree_set_saved(qzt *node)
{
    qzi *info = qz_node_info(node);
    if (info)
        info->modified = 0;
}

// A node knows its place as two positions: parent_split in the parent's list and parent_group in
// that split's map. They must be kept in step whenever the list is shortened. The root, or a
// position out of range, gives NULL.
static const qz_split *parent_split_of(const qzt *node)
{
    if (!node || !node->parent || node->parent_split < 0 || node->parent_split >= node->parent->nsplits)
        return nullptr;
    return node->parent->splits[node->parent_split];
}

int32_t qz_node_split_field(const qzt *node)
{
    const qz_split *sp = parent_split_of(node);
    return sp ? sp->predictor : -1;
}

const qz_map *qz_node_split_map(const qzt *node)
{
    const qz_split *sp = parent_split_of(node);
    return sp ? sp->map : nullptr;
}

const int32_t *qz_node_group(const qzt *node)
{
    const qz_split *sp = parent_split_of(node);
    if (!sp || !sp->map || node->parent_group < 0 || node->parent_group >= sp->map->n_out)
        return nullptr;
    return qz_map_entry(sp->map, node->parent_group);
}

void *qz_node_client_data(qzt *node)
{
    if (!node)
        return nullptr;
    return qz_ctx_client_data(node->ctx, &node->client_data, &node->client_size);
}

void qz_tree_set_data(qzt *node, qzd *data)
{
    // Each node holds its own pointer to the data set, so all of them have to be changed.
    qz_tree_walk(node, [data](qzt *n) { n->data = data; });
}

// Category arrays of the fields as the analysis uses them.
static qz_field *field_at(const qzt *node, int32_t f)
{
    if (!node || !node->data || f < 0 || f >= node->data->nf)
        return nullptr;
    return node->data->fields[f];
}

int qz_data_load_categories(qzt *node, int32_t f)
{
    qz_field *fd = field_at(node, f);
    if (!fd || !fd->categories)
        return -1;
    qz_array *a = qz_array_load(fd->categories);
    if (!a)
        return -1;
    // Loading may hand back a different array, so the field must take the returned pointer; on
    // failure it keeps the one it had.
    fd->categories = a;
    return 0;
}

void qz_data_unload_categories(qzt *node, int32_t f)
{
    qz_field *fd = field_at(node, f);
    if (!fd || !fd->categories)
        return;
    // The view is unmapped before the array is unloaded. If unloading gives nothing back, the
    // field keeps its present array.
    qz_array_unmap_view(fd->categories);
    qz_array *a = qz_array_unload(fd->categories);
    if (a)
        fd->categories = a;
}

int qz_data_load_all_categories(qzt *node, int32_t f)
{
    qz_field *fd = field_at(node, f);
    if (!fd || !fd->categories)
        return -1;
    // Categories already in memory or mapped need no work. Otherwise the data set's view is shared
    // when there is one, and the array maps its own view when there is none.
    if (qz_array_resident(fd->categories) || qz_array_mapped(fd->categories))
        return 0;
    if (node->data->view) {
        qz_array_set_view(fd->categories, node->data->view);
        return 0;
    }
    return qz_array_map_view(fd->categories);
}

int qz_data_categories_loaded(const qzt *node, int32_t f)
{
    const qz_field *fd = field_at(node, f);
    return fd && fd->categories && qz_array_resident(fd->categories) ? 1 : 0;
}

const qz_value *qz_field_category(qzt *node, int32_t f, const qz_value *value)
{
    // Only a V_INDEX value is a position in the category array; other values are themselves the
    // category and are returned unchanged.
    if (!value || value->type != V_INDEX || f < 0)
        return value;
    qz_field *fd = field_at(node, f);
    if (!fd || !fd->categories)
        return value;
    const qzi *info = qz_node_info(node);
    // Categories of the target and the weight are loaded into memory on first use, while those of
    // other fields may be fetched page by page. In both cases pos_state is reset to -1.
    if (info && (f == info->target || f == info->weight)) {
        if (!qz_array_resident(fd->categories)) {
            qz_data_load_categories(node, f);
            node->data->pos_state = -1;
        }
    } else if (fd->categories->paged && !qz_array_mapped(fd->categories)) {
        node->data->pos_state = -1;
    }
    return qz_array_get(fd->categories, value->payload.i);
}

// ---- dropping splits

void qz_node_drop_splits(qzt *node, int32_t k)
{
    // A negative k drops all splits, otherwise just the one at position k, together with the
    // subtrees below it.
    if (!node)
        return;
    int32_t kept = 0;
    int32_t cur = node->cur_split;
    int32_t new_cur = -1;
    bool cur_dropped = false;
    // The list is closed up in place, kept being the next free position. Dropping split 0 of three
    // moves 1 and 2 to 0 and 1, so a current split of 2 becomes 1.
    for (int32_t j = 0; j < node->nsplits; ++j) {
        qz_split *sp = node->splits[j];
        if (k < 0 || j == k) {
            if (sp) {
                for (int32_t g = 0; g < split_groups(sp); ++g)
                    qz_tree_free(sp->children[g]);
                qz_split_free(sp);
            }
            node->splits[j] = nullptr;
            if (j == cur)
                cur_dropped = true;
            continue;
        }
        if (j == cur)
            new_cur = kept;
        // Children find their split by its position, so those of a moved split are renumbered with
        // it.
        for (int32_t g = 0; g < split_groups(sp); ++g)
            if (sp->children[g])
                sp->children[g]->parent_split = kept;
        node->splits[kept++] = sp;
    }
    for (int32_t j = kept; j < node->nsplits; ++j)
        node->splits[j] = nullptr;
    node->nsplits = kept;
    // When the current split itself was dropped, the one that moved into its position takes over,
    // or the last one if it stood at the end: of three splits, dropping current 1 leaves 1 and
    // dropping current 2 gives 1.
    if (kept == 0)
        node->cur_split = 0;
    else if (cur_dropped)
        node->cur_split = cur < kept ? cur : kept - 1;
    else if (new_cur >= 0)
        node->cur_split = new_cur;
    qz_tree_set_modified(node);
}

void qz_tree_drop_predictor(qzt *node, int32_t f)
{
    qz_tree_walk(node, [f](qzt *n) {
        qz_crosstabs_free(n->crosstabs);
        n->crosstabs = nullptr;
        // After a drop the next split has moved to position j, so j advances only when nothing was
        // removed.
        for (int32_t j = 0; j < n->nsplits;) {
            qz_split *sp = n->splits[j];
            if (sp && sp->predictor == f)
                qz_node_drop_splits(n, j);
            else
                ++j;
        }
    });
}

qzd *qz_tree_free(qzt *node)
{
    if (!node)
        return nullptr;
    // Read before the node is gone and handed back, so the caller can still reach the data set.
    qzd *data = node->data;
    qz_node_free(node);
    return data;
}

// ---- growing

// Statistics of the children of one split, from the node's cross-tabulation
// of the predictor: every category of the predictor's tree map that the
// split sends to a group adds its row to that group.
static int child_stats(qzt *node, qz_split *sp)
{
    // Returns -1 when memory runs out; groups handled before that keep their new statistics.
    // Without a cross-tabulation the children receive statistics to which nothing has been added.
    const qzi *info = qz_node_info(node);
    int32_t type = qz_tree_type(node);
    int32_t ngroups = split_groups(sp);
    const qz_xtab *x = node->crosstabs && sp->predictor >= 0 && sp->predictor < node->crosstabs->nf
                           ? node->crosstabs->tabs[sp->predictor]
                           : nullptr;
    int32_t nclass = 0;
    if (type == T_DISC) {
        const qz_map *tm = qz_field_tree_map(node, info->target);
        // The last cell of a row is its total, so 5 cells stand for 4 classes.
        nclass = tm ? tm->n_out : (x ? x->ncells - 1 : 0);
    }
    for (int32_t g = 0; g < ngroups; ++g) {
        qzc *c = type == T_DISC ? qz_stats_create_disc(nclass)
                                : qz_stats_create_cont(info ? info->weight_kind : 0);
        if (!c)
            return -1;
        if (x) {
            for (int32_t i = 0; i < x->nrows; ++i) {
                if (qz_split_child(sp, i) != g)
                    continue;
                if (type == T_DISC && x->cells) {
                    const qz_class *row = x->cells + static_cast<size_t>(i) * x->ncells;
                    // The table and the target map may differ in their number of classes; the
                    // smaller one bounds the copy, so neither is overrun. The row total is passed
                    // separately.
                    int32_t cols = x->ncells - 1 < nclass ? x->ncells - 1 : nclass;
                    qz_stats_add_counts(c, 0, row, cols, &row[x->ncells - 1]);
                } else if (type != T_DISC && x->accs) {
                    qz_acc_merge(&c->acc, &x->accs[i]);
                }
            }
        }
        // The modal class can be found only once all rows of the group have been added.
        if (type == T_DISC)
            qz_stats_modal(c);
        qzt *child = sp->children[g];
        if (!child) {
            qz_stats_free(c);
            continue;
        }
        qz_stats_free(child->stats);
        qz_stats_free(child->test_stats);
        child->test_stats = nullptr;
        child->stats = c;
    }
    return 0;
}

// The node is replaced, not changed: a new node takes its place in the tree, and the old one is
// freed with its earlier splits. On success callers must go on with the returned pointer. Entries
// of splits are set to NULL as they are taken over, while the list itself stays with the caller.
qzt *qz_tree_grow(qzt *node, qz_split **splits, int32_t count)
{
    if (!node || count < 0 || (count > 0 && !splits)) {
        errno = EINVAL;
        return nullptr;
    }
    qzt *nn = qz_node_new(node, count);
    if (!nn)
        return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        qz_split *sp = splits[i];
        splits[i] = nullptr;
        nn->splits[i] = sp;
        if (!sp)
            continue;
        for (int32_t g = 0; g < split_groups(sp); ++g) {
            qzt *child = qz_node_new(nullptr, 0);
            if (!child) {
                // Nothing has been moved out of node at this point, so the old tree is still whole
                // when growing fails here.
                qz_tree_free(nn);
                return nullptr;
            }
            child->parent = nn;
            child->data = node->data;
            child->ctx = node->ctx;
            child->parent_split = i;
            child->parent_group = g;
            sp->children[g] = child;
        }
        // With real children in place the ids read from a file are out of date, and
        // qz_split_write_block would fall back on them for a missing child.
        std::free(sp->child_ids);
        sp->child_ids = nullptr;
    }
    nn->crosstabs = node->crosstabs;
    qz_node_set_count(nn, node->cases);
    nn->parent_split = node->parent_split;
    nn->parent_group = node->parent_group;
    nn->info = node->info;
    nn->format = node->format;
    nn->parent = node->parent;
    nn->cur_split = 0; // everything else starts afresh (format2 0, no id)
    // The parent still points to the old node, so its entry is redirected before that node is
    // freed.
    if (qzt *p = node->parent) {
        for (int32_t j = 0; j < p->nsplits; ++j) {
            qz_split *ps = p->splits[j];
            for (int32_t g = 0; g < split_groups(ps); ++g)
                if (ps->children[g] == node)
                    ps->children[g] = nn;
        }
    }
    // These now belong to the new node. They are cleared first so that freeing the old node cannot
    // release or follow them.
    node->crosstabs = nullptr;
    node->info = nullptr;
    node->parent = nullptr;
    qz_tree_free(node);
    qz_node_stats_from_crosstab(nn);
    for (int32_t i = 0; i < count; ++i) {
        qz_split *sp = nn->splits[i];
        if (!sp)
            continue;
        // Lack of memory is reported to the context and does not undo the growing; the remaining
        // splits are still worked on.
        if (child_stats(nn, sp) < 0) {
            if (nn->ctx)
                qz_ctx_push_error(nn->ctx, ENOMEM);
        }
        qz_split_pvalue(nn, sp);
    }
    qz_tree_set_modified(nn);
    return nn;
}

// ---- target and weight

void qz_tree_set_target(qzt *tree, int32_t f)
{
    qzi *info = qz_node_info(tree);
    if (!tree || !info)
        return;
    int32_t old = info->target;
    // The bit 0x20 follows the target: taken from the old attribute here and set on the new one
    // below.
    if (old >= 0 && old < info->nattrs && info->attrs[old])
        info->attrs[old]->attr_flags &= ~0x20;
    if (old >= 0)
        qz_data_unload_categories(tree, old);
    int32_t nf = tree->data ? tree->data->nf : info->nattrs;
    if (f >= 0 && f < nf && f < info->nattrs) {
        if (info->attrs[f])
            info->attrs[f]->attr_flags |= 0x20;
        if (tree->data) {
            // If the target's categories can be made available as a view, the other fields are
            // treated the same way. If not, only the target's are loaded into memory.
            if (qz_data_load_all_categories(tree, f) == 0) {
                for (int32_t k = 0; k < tree->data->nf; ++k)
                    if (k != f)
                        qz_data_load_all_categories(tree, k);
            } else {
                qz_data_load_categories(tree, f);
            }
        }
    } else {
        // An index out of range means no target, and is stored as -1.
        f = -1;
    }
    info->target = f;
    // What was derived from the old target no longer holds: the type, the target groups, all
    // splits with their subtrees, the cross-tabulations and both sets of statistics. All of it is
    // cleared before the statistics are taken again.
    tree->tree_type = -1;
    info->target_groups = 0;
    qz_node_drop_splits(tree, -1);
    qz_crosstabs_free(tree->crosstabs);
    tree->crosstabs = nullptr;
    qz_stats_free(tree->stats);
    qz_stats_free(tree->test_stats);
    tree->stats = tree->test_stats = nullptr;
    qz_node_stats_from_crosstab(tree);
    qz_tree_set_modified(tree);
}

// The cases of the tree's data: the root's weighted size with frequency
// weights, else the data set's records.
static double tree_cases(const qzt *tree)
{
    const qzt *root = qz_node_root(const_cast<qzt *>(tree));
    if (qz_tree_frequency_weights(root) && root->stats)
        return qz_node_size(root);
    return root->data ? static_cast<double>(root->data->nrec) : 0.0;
}

void qz_tree_set_weight(qzt *tree, int32_t f, int32_t kind, double factor)
{
    qzi *info = qz_node_info(tree);
    if (!tree || !info)
        return;
    // The automatic smallest node to split follows the cases the weights
    // make of the data (a user's own value stays).
    bool auto_min = info->min_split_size == qz_info_auto_min_split(tree_cases(tree));
    // The comparison for auto_min had to come first, because the tree's cases are counted with the
    // old weight only until the settings below change.
    int32_t old = info->weight;
    if (old >= 0 && old < info->nattrs && info->attrs[old])
        info->attrs[old]->attr_flags &= ~0x80;
    if (old >= 0)
        qz_data_unload_categories(tree, old);
    if (f >= 0 && f < info->nattrs && info->attrs[f])
        info->attrs[f]->attr_flags |= 0x80;
    info->weight = f < 0 ? -1 : f;
    info->weight_kind = kind;
    info->weight_factor = factor;
    // Setting the same target again discards the splits and counts made with the old weight. It
    // must follow the new weight settings and precede the new minimum, which is worked out from
    // the recounted root.
    qz_tree_set_target(tree, info->target);
    if (auto_min)
        info->min_split_size = qz_info_auto_min_split(tree_cases(tree));
}
