// trend: the renderer core: the registry of output drivers, renderer
// records with their children and callback lists, the drawing of a node,
// a region, the whole tree or its pages, configuration, queries and the
// hit test. Node text and boxes are in tr_node, the layout in tr_tree.
#include "trend.h"

#include "llist.h"
#include "massert.h"
#include "qz_split.h"
#include "tab.h"
#include "trend_int.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#define TRN_DRV_SANE(d) trend_driver_sane(d)
#define REPORT_FALSE() massert_report("FALSE", __FILE__, __LINE__)

namespace {

// Both tables are indexed by driver type and filled by trend_register_driver. trend_init reads
// register_fns once to build the registry, so a driver registered after that is not picked up
// until a shutdown and a new trend_init.
trend_register_fn register_fns[TREND_TYPES];
trend_release_fn release_fns[TREND_TYPES];
// Null until trend_init succeeds. An entry stays null for a type with no driver or with a rejected
// record, and trend_create refuses such a type.
trn_drv **registry = nullptr;

// The pointer is kept, not the table, so the caller's table must outlive its use here. While it is
// null tr_root finds no tree, and drawing does nothing.
const trend_window_ops *window_ops = nullptr;
// Read only when a renderer is created, so a change affects later renderers alone;
// tr_layout_create raises values below 10 to 10.
int node_distance = 20;

// Tells equality only and gives no order: 0 for a match, 1 otherwise. Function and user pointer
// both count, so one function added with two user pointers makes two entries that can be removed
// separately.
int compare_callbacks(const void *a, const void *b)
{
    const trend_callback *x = static_cast<const trend_callback *>(a);
    const trend_callback *y = static_cast<const trend_callback *>(b);
    if (x->fn != y->fn)
        return 1;
    return x->user == y->user ? 0 : 1;
}

// The list elements hold trendi pointers, not records, so each side is dereferenced once and the
// pointers themselves are compared.
int compare_pointers(const void *a, const void *b)
{
    return *static_cast<trendi *const *>(a) == *static_cast<trendi *const *>(b) ? 0 : 1;
}

bool check(const trendi *t)
{
    return MASSERT(TRENDI_OK(t));
}

// Carries the renderer and the event data through the single user pointer that llist_foreach
// passes on.
struct raise_ctx {
    trendi *t;
    void *data;
};

int run_callback(void *element, void *user)
{
    const trend_callback *cb = static_cast<const trend_callback *>(element);
    raise_ctx *rc = static_cast<raise_ctx *>(user);
    return cb->fn(rc->t, cb->user, rc->data) != 0;
}

// The children as an array (a copy: drawing a child may not edit the list).
trendi **children_of(const trendi *t, int *n)
{
    *n = 0;
    // A null result with *n at 0 stands for an empty list and for a failed allocation alike; the
    // callers' loops then do nothing. Otherwise the caller frees the array, but not the renderers
    // in it.
    if (!t->children || t->children->count <= 0)
        return nullptr;
    trendi **out = static_cast<trendi **>(std::malloc(sizeof(trendi *) * static_cast<size_t>(t->children->count)));
    if (!out)
        return nullptr;
    for (llist_node *p = t->children->head; p; p = p->next)
        out[(*n)++] = *static_cast<trendi **>(p->element);
    return out;
}

void free_colors(trendi *t)
{
    // The driver gets its colours back through t->data, so this must run before the driver is
    // closed. Resetting the pointer and the count makes a second call do nothing.
    if (t->ncolors > 0 && t->drv->free_colors)
        t->drv->free_colors(t->data, t->colors, t->ncolors);
    std::free(t->colors);
    t->colors = nullptr;
    t->ncolors = 0;
}

int draw_one(trendi *t, qzt *node, const long *region)
{
    // Even types draw a node with its text table, odd types draw map boxes. A node without a slot
    // is skipped and counts as success, so it does not stop the drawing of the others.
    if (t->type % 2 == 0) {
        trend_slot *s = tr_slot(t, node);
        if (!s)
            return 1;
        return tr_draw_node_box(t, node, region, s->table);
    }
    return tr_draw_map_box(t, node, region);
}

// Every node down to the display depth, pre-order.
int draw_all(trendi *t, qzt *root, const long *region, int depth)
{
    // The level is kept beside each node because an explicit stack has no call depth to tell it.
    // The root is level 1.
    struct entry {
        qzt *node;
        int level;
    };
    entry *stack = nullptr;
    size_t n = 0, cap = 0;
    int rc = 1;
    auto push = [&](qzt *node, int level) {
        if (n == cap) {
            size_t c = cap ? cap * 2 : 64;
            entry *m = static_cast<entry *>(std::realloc(stack, sizeof(entry) * c));
            if (!m)
                return false;
            // The old block is replaced only after realloc succeeds; on failure it still belongs
            // to stack and is freed at the end.
            stack = m;
            cap = c;
        }
        stack[n++] = {node, level};
        return true;
    };
    if (!push(root, 1))
        return 0;
    while (n > 0 && rc) {
        entry e = stack[--n];
        rc = draw_one(t, e.node, region);
        // A depth of 0 or less means no limit. With depth 2 the root (level 1) pushes its
        // children, and they (level 2) are drawn but push nothing.
        if (!rc || (depth > 0 && e.level >= depth))
            continue;
        int k = 0;
        qzt **kids = tr_children(e.node, &k);
        // Children are pushed last to first, so that the first one is popped, and drawn with its
        // whole subtree, before its siblings.
        for (int i = k - 1; kids && i >= 0; --i)
            if (kids[i] && !push(kids[i], e.level + 1)) {
                rc = 0;
                break;
            }
    }
    std::free(stack);
    return rc;
}

// Doubles an array made with malloc; false when memory runs out.
template <typename T> bool grow(T **a, size_t *c)
{
    // Capacity goes 0, 64, 128 and so on. On failure the array and its capacity stay as they were,
    // so the caller still has to free the array. realloc moves raw bytes, so T must be a plain
    // type.
    const size_t want = *c ? *c * 2 : 64;
    T *g = static_cast<T *>(std::realloc(*a, sizeof(T) * want));
    if (!g)
        return false;
    *a = g;
    *c = want;
    return true;
}

// The nodes in drawing order (pre-order, down to the display depth); none
// when memory runs out.
qzt **nodes_in_order(qzt *root, int depth, size_t *count)
{
    struct entry {
        qzt *node;
        int level;
    };
    entry *stack = nullptr;
    qzt **out = nullptr;
    size_t n = 0, cap = 0, m = 0, room = 0;
    bool ok = true;
    if (grow(&stack, &cap))
        stack[n++] = {root, 1};
    else
        ok = false;
    while (ok && n > 0) {
        entry e = stack[--n];
        if (m == room && !grow(&out, &room)) {
            ok = false;
            break;
        }
        // Pop order here matches draw_all, so drawing from this list paints nodes in the same
        // sequence as a direct walk.
        out[m++] = e.node;
        if (depth > 0 && e.level >= depth)
            continue;
        int k = 0;
        qzt **kids = tr_children(e.node, &k);
        for (int i = k - 1; kids && i >= 0 && ok; --i) {
            if (!kids[i])
                continue;
            if (n == cap && !grow(&stack, &cap))
                ok = false;
            else
                stack[n++] = {kids[i], e.level + 1};
        }
    }
    std::free(stack);
    // A partial list is thrown away rather than returned, since pages built from it would lack
    // nodes; draw_pages then walks the tree for each page instead.
    if (!ok) {
        std::free(out);
        return nullptr;
    }
    *count = m;
    return out;
}

long floor_div(long a, long b)
{
    // Plain division rounds towards zero and would put a box just left of the origin on page 0.
    // With b = 100, -1 gives -((1 + 99) / 100) = -1 and -101 gives -(200 / 100) = -2. b must be
    // positive.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Each page's nodes, in drawing order: the node boxes whose drawing can
// reach the page (and its neighbours, for what a box draws past its cell).
// A page then visits its own nodes, not the whole tree.
struct page_lists {
    // The nodes of page p are nodes[first[p]] up to, but not including, nodes[first[p + 1]]. A
    // node that reaches several pages is listed under each of them.
    size_t *first = nullptr; // pages + 1 offsets into nodes
    qzt **nodes = nullptr;
    ~page_lists()
    {
        std::free(first);
        std::free(nodes);
    }
};

// Builds the lists in two passes: count the nodes of each page, sum the counts into start offsets,
// then drop each node into its pages. False means only that there are no lists; whatever was
// allocated in out is freed by its destructor.
bool pages_of_nodes(trendi *t, qzt *root, int depth, int across, int down, int w, int h, page_lists *out)
{
    // Node boxes are used for even types only, and the page size is a divisor below, so it must
    // not be zero.
    if (t->type % 2 != 0 || across <= 0 || down <= 0 || w <= 0 || h <= 0)
        return false;
    size_t count = 0;
    qzt **order = nodes_in_order(root, depth, &count);
    if (!order)
        return false;
    const size_t pages = static_cast<size_t>(across) * static_cast<size_t>(down);
    // Four values for each node: first column, last column, first row, last row.
    long *span = static_cast<long *>(std::malloc(sizeof(long) * 4 * (count ? count : 1)));
    out->first = static_cast<size_t *>(std::calloc(pages + 1, sizeof(size_t)));
    bool ok = span && out->first;
    for (size_t i = 0; ok && i < count; ++i) {
        long box[4];
        long *sp = span + 4 * i;
        if (!tr_node_box_reach(t, order[i], box)) {
            // An empty span, first 1 and last 0, makes the counting and the filling loops pass
            // over this node.
            sp[0] = sp[2] = 1;
            sp[1] = sp[3] = 0;
            continue;
        }
        // box holds x, y, width and height. With w = 100, x = 250 and width 120, the box covers
        // columns 2 to 3; one more on each side gives 1 to 4, then cut to the columns that exist.
        // A box far outside the grid ends with first > last and lands on no page.
        sp[0] = std::max(0L, floor_div(box[0], w) - 1);
        sp[1] = std::min(static_cast<long>(across) - 1, floor_div(box[0] + box[2], w) + 1);
        sp[2] = std::max(0L, floor_div(box[1], h) - 1);
        sp[3] = std::min(static_cast<long>(down) - 1, floor_div(box[1] + box[3], h) + 1);
        // Each count goes one place to the right of its page, so that the running sum below yields
        // starts. Counts of 2, 0 and 3 for three pages are stored as 0, 2, 0, 3 and become 0, 2,
        // 2, 5.
        for (long r = sp[2]; r <= sp[3]; ++r)
            for (long c = sp[0]; c <= sp[1]; ++c)
                out->first[r * across + c + 1]++;
    }
    if (ok) {
        for (size_t p = 0; p < pages; ++p)
            out->first[p + 1] += out->first[p];
        // At least one element is requested, because malloc(0) may return null and would look like
        // a failure.
        out->nodes = static_cast<qzt **>(std::malloc(sizeof(qzt *) * (out->first[pages] ? out->first[pages] : 1)));
        ok = out->nodes != nullptr;
    }
    size_t *fill = ok ? static_cast<size_t *>(std::malloc(sizeof(size_t) * pages)) : nullptr;
    ok = ok && fill;
    if (ok) {
        // fill holds the next free place of each page and moves on as nodes are added; first must
        // keep the starts for the reader. Taking the nodes in drawing order keeps that order
        // within each page.
        std::memcpy(fill, out->first, sizeof(size_t) * pages);
        for (size_t i = 0; i < count; ++i) {
            const long *sp = span + 4 * i;
            for (long r = sp[2]; sp[0] <= sp[1] && r <= sp[3]; ++r)
                for (long c = sp[0]; c <= sp[1]; ++c)
                    out->nodes[fill[r * across + c]++] = order[i];
        }
    }
    std::free(fill);
    std::free(span);
    std::free(order);
    return ok;
}

int draw_pages(trendi *t, qzt *root, int depth)
{
    int across = 0, down = 0, w = 0, h = 0;
    const trn_drv *d = t->drv;
    // query and page can be called untested: trend_driver_sane demands both when TREND_PAGED is
    // among the driver's flags, and change_config never lets that bit be switched.
    if (!d->query(t->data, TREND_Q_ACROSS, &across) || !d->query(t->data, TREND_Q_DOWN, &down) ||
        !d->query(t->data, TREND_Q_WIDTH, &w) || !d->query(t->data, TREND_Q_HEIGHT, &h))
        return 0;
    page_lists lists;
    const bool listed = pages_of_nodes(t, root, depth, across, down, w, h, &lists);
    for (int i = 0; i < down; ++i)
        for (int j = 0; j < across; ++j) {
            // Pages are numbered row by row and must be started before their nodes are drawn. With
            // 3 pages across, column 2 of row 1 is page 2 + 1 * 3 = 5.
            if (!d->page(t->data, j + i * across))
                return 0;
            // The page's rectangle in drawing coordinates: for column 2, row 1 and pages of 600 by
            // 800 it is {1200, 800, 600, 800}.
            long region[4] = {static_cast<long>(j) * w, static_cast<long>(i) * h, w, h};
            if (!listed) {
                if (!draw_all(t, root, region, depth))
                    return 0;
                continue;
            }
            const size_t page = static_cast<size_t>(i) * static_cast<size_t>(across) + static_cast<size_t>(j);
            for (size_t k = lists.first[page]; k < lists.first[page + 1]; ++k)
                if (!draw_one(t, lists.nodes[k], region))
                    return 0;
        }
    return 1;
}

} // namespace

// Checks once that a record's operations and flags agree, so that the rest of the code can call
// the required ones without testing. begin, end, erase and resize are not checked here and are
// tested where they are called.
int trend_driver_sane(const trn_drv *d)
{
    if (!d || d->flags >= 128 || d->type < 0 || d->type >= TREND_TYPES)
        return 0;
    if (!d->open || !d->close || !d->draw_line || !d->draw_rect || !d->fill_rect || !d->config_on ||
        !d->config_off || !d->pen)
        return 0;
    // !a != !b holds when exactly one of the two is set. Text drawing needs its measuring partner,
    // and colours that are allocated must also be freeable.
    if (!d->draw_text != !d->text_extent || !d->alloc_color != !d->free_colors)
        return 0;
    // The four colour operations come all together or not at all.
    int colours = !!d->set_fg + !!d->get_fg + !!d->set_bg + !!d->get_bg;
    if (colours != 0 && colours != 4)
        return 0;
    // An optional operation and its flag must agree in both directions: no flag without the
    // function, and no function without the flag.
    if (!d->text != !(d->flags & TREND_LEGEND))
        return 0;
    if (!d->page != !(d->flags & TREND_PAGED) || !d->query != !(d->flags & TREND_PAGED))
        return 0;
    return 1;
}

void trend_set_window_ops(const trend_window_ops *ops)
{
    window_ops = ops;
}

void trend_set_node_distance(int distance)
{
    node_distance = distance;
}

int trend_register_driver(int type, trend_register_fn reg, trend_release_fn release)
{
    if (!MASSERT(type >= 0 && type < TREND_TYPES))
        return 0;
    register_fns[type] = reg;
    release_fns[type] = release;
    return 1;
}

// A second call while the registry exists does nothing and reports success.
int trend_init(void)
{
    if (registry)
        return 1;
    registry = static_cast<trn_drv **>(std::calloc(TREND_TYPES, sizeof(trn_drv *)));
    if (!registry)
        return 0;
    for (int i = 0; i < TREND_TYPES; ++i) {
        if (!register_fns[i])
            continue;
        // The driver writes its record into the entry. It may succeed and leave the entry null,
        // which makes the type unavailable without failing the start.
        if (!register_fns[i](&registry[i])) {
            // Releases the records obtained so far and resets registry, so that a later trend_init
            // starts afresh.
            trend_shutdown();
            return 0;
        }
        // A record that breaks the rules is not used: drawing through it
        // would call operations that are not there.
        if (registry[i] && (!MASSERT(TRN_DRV_SANE(registry[i])) || !MASSERT(registry[i]->type == i)))
            registry[i] = nullptr;
    }
    return 1;
}

void trend_shutdown(void)
{
    if (!registry)
        return;
    for (int i = 0; i < TREND_TYPES; ++i)
        if (registry[i] && release_fns[i])
            release_fns[i](&registry[i]);
    std::free(registry);
    registry = nullptr;
}

qzt *tr_root(const trendi *t)
{
    return window_ops && window_ops->root && t->window ? window_ops->root(t->window) : nullptr;
}

qzt *tr_current(const trendi *t)
{
    return window_ops && window_ops->current && t->window ? window_ops->current(t->window) : nullptr;
}

// Prefers the tree shown in the window and falls back to the node's own root when there is no
// window or no window table.
qzt *tr_tree_of(const trendi *t, qzt *node)
{
    qzt *root = tr_root(t);
    return root ? root : qz_node_root(node);
}

int tr_horizontal(const qzi *info)
{
    return qz_info_flags(info) & 1;
}

int tr_display_depth(const qzi *info)
{
    return qz_info_max_depth(info);
}

trend_slot *tr_slot(const trendi *t, qzt *node)
{
    // The size comes from the block: a negative one is accepted as it is, while a block smaller
    // than the record gives no slot.
    void *d = qz_node_client_data(node);
    long size = 0;
    qz_node_client_block(node, &size);
    if (!d || (size >= 0 && static_cast<size_t>(size) < sizeof(trend_node_data)))
        return nullptr;
    // Types pair up on one slot: 2 and 3 both use slot 1, so an odd type shares the positions laid
    // out for the even type below it.
    return &static_cast<trend_node_data *>(d)->slots[t->type / 2];
}

// data depends on the event: the layout pass sends its extent and reads back the changed values. A
// result of 0 means refusal, which makes a layout pass or a full drawing fail.
int tr_raise(trendi *t, int event, void *data)
{
    raise_ctx rc{t, data};
    return llist_foreach(run_callback, &rc, t->callbacks[event]) != 0;
}

trendi *trend_create(trendi *parent, wad *window, int type)
{
    if (type < 0 || type >= TREND_TYPES) {
        REPORT_FALSE();
        return nullptr;
    }
    if (!MASSERT(registry != NULL && registry[type] != NULL))
        return nullptr;
    if (parent && !check(parent))
        return nullptr;
    // The zeroed record lets one cleanup path below serve a failure at any step, as members not
    // reached yet are null.
    trendi *t = static_cast<trendi *>(std::calloc(1, sizeof(trendi)));
    if (!t)
        return nullptr;
    t->magic1 = TRENDI_MAGIC1;
    t->magic2 = TRENDI_MAGIC2;
    t->type = type;
    t->window = window;
    t->state = TREND_ST_STALE;
    t->parent = parent;
    t->line_gap = 2;
    t->margin = 2;
    t->stub = 8;
    t->frame = 2;
    bool ok = (t->drv = static_cast<trn_drv *>(std::malloc(sizeof(trn_drv)))) != nullptr;
    // The renderer works on its own copy of the driver's record, not on the registry entry.
    if (ok) {
        *t->drv = *registry[type];
        // Everything the driver can do starts switched on.
        t->config = t->drv->flags;
        // A child shares its parent's text cache, so only a renderer without a parent creates one
        // or frees it.
        t->text = parent ? parent->text : tr_text_create();
        t->children = llist_create(compare_pointers, nullptr, -1);
        t->layout = tr_layout_create(node_distance, type / 2);
        ok = t->text && t->children && t->layout;
    }
    for (int e = 0; ok && e < N_TREND_CB; ++e)
        ok = (t->callbacks[e] = llist_create(compare_callbacks, nullptr, -1)) != nullptr;
    // open receives t itself, so it runs when the lists, the text cache and the layout are in
    // place.
    if (ok)
        ok = t->drv->open(t, window, &t->data) != 0;
    // Joining the parent comes last, so that a failure never leaves the parent's list pointing at
    // a freed record.
    if (ok && parent)
        ok = llist_insert(&t, sizeof t, parent->children) != nullptr;
    if (!ok) {
        // data can be set only by open, so a non-null value also means that drv was allocated.
        if (t->data)
            t->drv->close(t->data);
        for (int e = 0; e < N_TREND_CB; ++e)
            llist_destroy(t->callbacks[e]);
        if (!parent)
            tr_text_free(t->text);
        llist_destroy(t->children);
        // No root is passed: no layout pass has been made by this function, so there are no
        // contour pointers in the nodes to clear.
        tr_layout_release(t->layout, nullptr);
        std::free(t->drv);
        std::free(t);
        return nullptr;
    }
    // The frame remains only with TREND_3D in both sets of flags. measure adds 4 * frame to each
    // side of a cell, so a frame of 2 makes every node 8 larger in width and height.
    if (!(t->drv->flags & TREND_3D) || !(t->config & TREND_3D))
        t->frame = 0;
    return t;
}

void trend_destroy(trendi *t)
{
    if (!t || !check(t))
        return;
    // Set before the children go, so that they do not take themselves out of the list of a parent
    // that is closing too.
    t->state |= TREND_ST_CLOSING;
    // Callbacks run first, while the children, the driver data and the lists still exist.
    tr_raise(t, TREND_EV_DESTROY, t->window);
    int n = 0;
    trendi **kids = children_of(t, &n);
    for (int i = 0; i < n; ++i)
        trend_destroy(kids[i]);
    std::free(kids);
    // The parent lives on and must forget this child. llist_remove hands back the list element,
    // which is freed here; it is not the renderer.
    if (t->parent && !(t->parent->state & TREND_ST_CLOSING))
        std::free(llist_remove(&t, t->parent->children));
    // Comes after the children are destroyed, since they use the same text cache.
    if (!t->parent)
        tr_text_free(t->text);
    llist_destroy(t->children);
    free_colors(t);
    t->drv->close(t->data);
    // Passing the root lets the release clear the contour pointers in the node slots, which point
    // into the memory being freed.
    tr_layout_release(t->layout, tr_root(t));
    for (int e = 0; e < N_TREND_CB; ++e)
        llist_destroy(t->callbacks[e]);
    std::free(t->drv);
    t->magic1 = t->magic2 = 0;
    std::free(t);
}

namespace {

// The tree a drawing of t shows, with its information, or NULL when t
// draws nothing now (drawing suspended here or above, no window, no tree).
qzt *drawn_root(trendi *t, const qzi **info)
{
    // Suspending a renderer silences everything below it too, as the whole chain of parents is
    // examined.
    for (const trendi *p = t; p; p = p->parent)
        if (p->state & TREND_ST_SUSPENDED)
            return nullptr;
    qzt *root = tr_root(t);
    *info = root ? qz_tree_info(root) : nullptr;
    return t->window && *info ? root : nullptr;
}

} // namespace

// Works in three ways. A node redraws that node here and in the child renderers, and takes
// precedence over region; a region redraws part of this renderer alone; neither gives the full
// drawing with layout, erasing, legend, event and children. Having nothing to draw counts as
// success.
int trend_draw(trendi *t, qzt *node, const int *region)
{
    if (!t)
        return 1;
    // A record that fails the check is reported and not drawn through: its
    // driver table and window cannot be trusted.
    if (!check(t))
        return 0;
    const qzi *info = nullptr;
    qzt *root = drawn_root(t, &info);
    if (!root)
        return 1;
    // From here on no path may return early, because a successful begin must be matched by end. A
    // failed begin is not followed by end.
    if (t->drv->begin && !t->drv->begin(t->data))
        return 0;
    const int depth = tr_display_depth(info);
    int rc = 1;
    if (node) {
        // A node below the display depth is not visible, so skipping it is a success.
        if (depth > 0 && qz_node_depth(node) > depth) {
            rc = 1;
        } else {
            rc = draw_one(t, node, nullptr);
            int n = 0;
            trendi **kids = rc ? children_of(t, &n) : nullptr;
            for (int i = 0; rc && i < n; ++i)
                rc = trend_draw(kids[i], node, nullptr);
            std::free(kids);
        }
    } else if (region) {
        long r[4] = {region[0], region[1], region[2], region[3]};
        rc = draw_all(t, root, r, depth);
    } else {
        // Only even types lay out the tree, and a pass already made by trend_layout is used
        // instead of a new one.
        if (t->type % 2 == 0 && !(t->state & TREND_ST_LAID))
            rc = tr_layout_pass(t, root, depth > 0 ? depth : -1);
        // The earlier layout counts for one drawing only; the next full drawing lays out again.
        t->state &= ~static_cast<unsigned>(TREND_ST_LAID);
        // Erasing waits for the layout, so a failed pass leaves the old picture standing.
        if (rc && t->drv->erase)
            t->drv->erase(t->data);
        // The shown region limits unpaged drawing only; a paged driver goes through all its pages.
        if (rc)
            rc = (t->config & TREND_PAGED) ? draw_pages(t, root, depth)
                                           : draw_all(t, root, t->shown_set ? t->shown : nullptr, depth);
        if (rc && (t->config & TREND_LEGEND_ONCE)) {
            qzt *cur = tr_current(t);
            if (cur)
                rc = tr_legend(t, cur);
        }
        if (rc)
            rc = tr_raise(t, TREND_EV_DRAWN, nullptr);
        int n = 0;
        trendi **kids = rc ? children_of(t, &n) : nullptr;
        // Children follow the parent's layout, so a child on the same slot can use the new
        // positions.
        for (int i = 0; rc && i < n; ++i)
            rc = trend_draw(kids[i], nullptr, nullptr);
        std::free(kids);
    }
    // end is called even after a failure, and its own failure fails the whole drawing.
    if (t->drv->end && !t->drv->end(t->data))
        rc = 0;
    return rc;
}

// Lays out without drawing, so that sizes are known beforehand. Unlike trend_draw it returns 0
// when there is nothing to lay out, because the caller would find no fresh sizes.
int trend_layout(trendi *t)
{
    if (!t || !check(t) || t->type % 2 != 0)
        return 0;
    const qzi *info = nullptr;
    qzt *root = drawn_root(t, &info);
    if (!root || (t->drv->begin && !t->drv->begin(t->data)))
        return 0;
    const int depth = tr_display_depth(info);
    int rc = tr_layout_pass(t, root, depth > 0 ? depth : -1);
    if (t->drv->end && !t->drv->end(t->data))
        rc = 0;
    // Set only once end has succeeded as well; the next full trend_draw then skips its own pass.
    if (rc)
        t->state |= TREND_ST_LAID;
    return rc;
}

void trend_set_shown(trendi *t, const long *region)
{
    if (!t || !check(t))
        return;
    // A null region lifts the limit. The four values are copied, so the caller's array need not
    // last.
    t->shown_set = region != nullptr;
    if (region)
        std::copy(region, region + 4, t->shown);
}

void trend_invalidate(trendi *t, wad *window, int bits)
{
    if (!t || !check(t))
        return;
    // Whatever the bits, a layout made in advance is dropped, so the next full drawing makes its
    // own.
    t->state &= ~static_cast<unsigned>(TREND_ST_LAID);
    if ((bits & TREND_INV_GEOMETRY) && t->drv->resize)
        t->drv->resize(t->data, window);
    if (bits & TREND_INV_TREE) {
        t->state |= TREND_ST_STALE;
        free_colors(t);
        t->text->key_target = t->text->key_format = t->text->key_type = -1;
        int n = 0;
        trendi **kids = children_of(t, &n);
        // Children receive only the tree bit, so a geometry change resizes this renderer's driver
        // and not theirs.
        for (int i = 0; i < n; ++i)
            trend_invalidate(kids[i], window, TREND_INV_TREE);
        std::free(kids);
    }
}

// Returns the state after the change, or 0 for a null or failed record. Switching drawing on again
// does not itself draw.
unsigned trend_enable_drawing(trendi *t, int on)
{
    if (!t || !check(t))
        return 0;
    if (on)
        t->state &= ~static_cast<unsigned>(TREND_ST_SUSPENDED);
    else
        t->state |= TREND_ST_SUSPENDED;
    return t->state;
}

namespace {

int change_config(trendi *t, unsigned what, bool on)
{
    if (!t || !check(t))
        return 0;
    if (!MASSERT((what & ~TREND_CALLCFG) == 0))
        return 0;
    // These bits are fixed at creation: the frame size, for one, was derived from TREND_3D and is
    // not computed again. A request with any of them is refused whole.
    if (what & (TREND_3D | TREND_PAGED | TREND_LEGEND_ONCE)) {
        REPORT_FALSE();
        return 0;
    }
    // One bit that the driver lacks refuses the entire request, and nothing is changed.
    if ((what & ~t->drv->flags) != 0)
        return 0;
    int (*op)(void *, unsigned) = on ? t->drv->config_on : t->drv->config_off;
    // The driver is asked first and config follows only if it agrees, so the two do not drift
    // apart.
    if (!op || !op(t->data, what))
        return 0;
    unsigned before = t->config;
    if (on)
        t->config |= what;
    else
        t->config &= ~what;
    // The exclusive or finds bits that really changed; switching on a legend that is already on
    // leaves the key fields alone.
    if ((before ^ t->config) & TREND_LEGEND)
        t->text->key_target = t->text->key_format = t->text->key_type = -1;
    return 1;
}

} // namespace

int trend_set_config(trendi *t, unsigned bits)
{
    return change_config(t, bits, true);
}

int trend_clear_config(trendi *t, unsigned bits)
{
    return change_config(t, bits, false);
}

int trend_query(trendi *t, int what)
{
    // Answered before t is looked at, so the size can be asked with a null renderer, before any
    // node block is allocated.
    if (what == TREND_Q_DATA_SIZE)
        return static_cast<int>(sizeof(trend_node_data));
    if (!t || !check(t))
        return -1;
    int out = 0;
    const bool paged = t->drv->flags & TREND_PAGED;
    switch (what) {
    case TREND_Q_TYPE:
        return t->type;
    case TREND_Q_CONFIG:
        return static_cast<int>(t->config);
    case TREND_Q_FLAGS:
        return static_cast<int>(t->drv->flags);
    case TREND_Q_ACROSS:
    case TREND_Q_DOWN:
        // Without pages the drawing counts as a single page, one across and one down.
        if (!paged)
            return 1;
        return t->drv->query(t->data, what, &out) ? out : -1;
    case TREND_Q_WIDTH:
    case TREND_Q_HEIGHT: {
        if (paged)
            return t->drv->query(t->data, what, &out) ? out : -1;
        qzt *root = tr_root(t);
        bool horiz = !root || tr_horizontal(qz_tree_info(root));
        // Totals are stored in the layout's own axes, which are exchanged when the tree is not
        // horizontal. Width of a horizontal tree and height of a vertical one both read
        // total_width; the other two cases read total_height.
        long v = (what == TREND_Q_WIDTH) == horiz ? t->total_width : t->total_height;
        return static_cast<int>(v);
    }
    default:
        REPORT_FALSE();
        return -1;
    }
}

qzt *trend_node_at(trendi *t, qzt *node, int x, int y)
{
    if (!t || !node || !check(t))
        return nullptr;
    qzt *root = tr_root(t);
    const int depth = tr_display_depth(root ? qz_tree_info(root) : nullptr);
    struct entry {
        qzt *node;
        int level;
    };
    entry *stack = nullptr;
    size_t n = 0, cap = 0;
    qzt *hit = nullptr;
    auto push = [&](qzt *q, int level) {
        if (n == cap) {
            size_t c = cap ? cap * 2 : 64;
            entry *m = static_cast<entry *>(std::realloc(stack, sizeof(entry) * c));
            if (!m)
                return false;
            stack = m;
            cap = c;
        }
        stack[n++] = {q, level};
        return true;
    };
    // The search starts at the node's true depth in the tree, so the display depth limits it
    // correctly when it begins below the root.
    if (push(node, qz_node_depth(node))) {
        while (n > 0 && !hit) {
            entry e = stack[--n];
            const trend_slot *s = tr_slot(t, e.node);
            // The edges belong to the box. A miss does not end the branch, because children are
            // placed outside their parent's box; the first hit in pre-order wins.
            if (s && x >= s->x1 && x <= s->x2 && y >= s->y1 && y <= s->y2) {
                hit = e.node;
                break;
            }
            if (depth > 0 && e.level >= depth)
                continue;
            int k = 0;
            qzt **kids = tr_children(e.node, &k);
            for (int i = k - 1; kids && i >= 0; --i)
                if (kids[i] && !push(kids[i], e.level + 1))
                    break;
        }
    }
    std::free(stack);
    return hit;
}

int trend_node_extent(trendi *t, qzt *node, long *x, long *y, long *width, long *height)
{
    if (!t || !check(t))
        return 0;
    qzt *root = tr_root(t);
    bool horiz = !root || tr_horizontal(qz_tree_info(root));
    // Without a node the answer is the whole drawing, placed at (0, 0).
    long v[4] = {0, 0, t->total_width, t->total_height};
    if (node) {
        const trend_slot *s = tr_slot(t, node);
        if (!s)
            return 0;
        v[0] = s->x;
        v[1] = s->y;
        v[2] = s->width;
        v[3] = s->height;
    }
    // Turns layout axes into drawing axes: x 30, y 5, width 40, height 12 becomes x 5, y 30, width
    // 12, height 40 for a vertical tree.
    if (!horiz) {
        std::swap(v[0], v[1]);
        std::swap(v[2], v[3]);
    }
    if (x)
        *x = v[0];
    if (y)
        *y = v[1];
    if (width)
        *width = v[2];
    if (height)
        *height = v[3];
    return 1;
}

void trend_set_extent(trendi *t, long width, long height)
{
    if (!t || !check(t))
        return;
    qzt *root = tr_root(t);
    bool horiz = !root || tr_horizontal(qz_tree_info(root));
    // The reverse of the exchange in trend_node_extent: sizes arrive in drawing axes and are
    // stored in layout axes, so a query returns what was set here.
    t->total_width = horiz ? width : height;
    t->total_height = horiz ? height : width;
}

trendi *trend_parent(trendi *t)
{
    return t && check(t) ? t->parent : nullptr;
}

trendi *trend_find_child(trendi *t, int type)
{
    if (!t || !check(t))
        return nullptr;
    // Looks at direct children only and returns the first of that type in list order.
    for (llist_node *p = t->children->head; p; p = p->next) {
        trendi *c = *static_cast<trendi **>(p->element);
        if (c->type == type)
            return c;
    }
    return nullptr;
}

void *trend_driver_data(trendi *t)
{
    return t && check(t) ? t->data : nullptr;
}

int trend_add_callback(trendi *t, int event, trend_cb fn, void *user)
{
    if (!t || !check(t))
        return 0;
    int which = event;
    // The event indexes the callbacks array, so it must be in range before the list is touched.
    if (!MASSERT(which >= 0 && which < N_TREND_CB))
        return 0;
    trend_cb f = fn;
    if (!MASSERT(f != NULL))
        return 0;
    trend_callback entry{fn, user};
    return llist_insert(&entry, sizeof entry, t->callbacks[event]) != nullptr;
}

int trend_remove_callback(trendi *t, int event, trend_cb fn, void *user)
{
    if (!t)
        return 1;
    if (!check(t) || event < 0 || event >= N_TREND_CB)
        return 0;
    // Function and user pointer must both equal those given to trend_add_callback; otherwise
    // nothing is found and 0 is returned.
    trend_callback key{fn, user};
    void *found = llist_remove(&key, t->callbacks[event]);
    if (!found)
        return 0;
    // The removed element passes to the caller of llist_remove, which therefore frees it.
    std::free(found);
    return 1;
}

void trend_legend_closed(trendi *t)
{
    if (!t || !check(t))
        return;
    // Callbacks run while the legend bit is still set. Unlike trend_clear_config, this path does
    // not call the driver's config_off.
    tr_raise(t, TREND_EV_LEGEND_CLOSED, t->window);
    t->config &= ~static_cast<unsigned>(TREND_LEGEND);
    t->text->key_target = t->text->key_format = t->text->key_type = -1;
}

int trend_node_data_init(void *block)
{
    trend_node_data *d = static_cast<trend_node_data *>(block);
    for (int k = 0; k < TREND_SLOTS; ++k) {
        trend_slot *s = &d->slots[k];
        s->border = 10;
        s->x1 = s->y1 = 0;
        s->x2 = s->y2 = -1; // never drawn: no point lies inside
        s->table = tab_create(1, 1, TAB_END);
        if (!s->table) {
            // When slot k gets no table, those of slots 0 to k - 1 are destroyed and set to null,
            // so a failed block holds no tables.
            for (int j = 0; j < k; ++j) {
                tab_destroy(d->slots[j].table);
                d->slots[j].table = nullptr;
            }
            return 0;
        }
    }
    return 1;
}

void trend_node_data_free(void *block)
{
    trend_node_data *d = static_cast<trend_node_data *>(block);
    for (int k = 0; k < TREND_SLOTS; ++k) {
        tab_destroy(d->slots[k].table);
        // Only the tables are released. The block itself stays with the caller, and the null keeps
        // it from pointing at a destroyed table.
        d->slots[k].table = nullptr;
    }
}
