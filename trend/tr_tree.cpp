// tr_tree: the contour layout of the tree. Every laid-out subtree carries
// its outline as an upper and a lower contour of (dx, dy) segments;
// neighbouring subtrees are pushed apart by exactly the distance at which
// their facing contours would touch, and each parent is centred on its
// children. The segments of a pass live in the layout record's store and
// are reused by the next pass. Arithmetic on coordinates is 64-bit.
#include "qz_split.h"
#include "tab.h"
#include "trend_int.h"

#include <cstdlib>
#include <cstring>

tr_layout *tr_layout_create(int distance, int slot)
{
    tr_layout *l = static_cast<tr_layout *>(std::calloc(1, sizeof(tr_layout)));
    if (!l)
        return nullptr;
    l->distance = distance < 10 ? 10 : distance;
    l->slot = slot < 0 ? 0 : slot;
    return l;
}

void tr_layout_reset(tr_layout *l)
{
    if (!l)
        return;
    l->chunk = 0;
    l->used = 0;
}

trend_seg *tr_seg_new(tr_layout *l, long dx, long dy, trend_seg *link)
{
    if (l->used == TR_CHUNK) {
        l->chunk++;
        l->used = 0;
    }
    if (l->chunk >= l->nchunks) {
        trend_seg **chunks =
            static_cast<trend_seg **>(std::realloc(l->chunks, sizeof(trend_seg *) * static_cast<size_t>(l->nchunks + 1)));
        if (!chunks)
            return nullptr;
        l->chunks = chunks;
        chunks[l->nchunks] = static_cast<trend_seg *>(std::malloc(sizeof(trend_seg) * TR_CHUNK));
        if (!chunks[l->nchunks])
            return nullptr;
        l->nchunks++;
    }
    trend_seg *s = &l->chunks[l->chunk][l->used++];
    s->dx = dx;
    s->dy = dy;
    s->link = link;
    return s;
}

qzt **tr_children(const qzt *node, int *n)
{
    return const_cast<qzt **>(qz_node_children(node, n));
}

namespace {

// A growing stack of traversal entries (no recursion: chains may be deep).
struct walk_entry {
    qzt *node;
    int budget;
    int next;   // next child to visit
    int nkids;  // children walked below it (0: none), -1 not yet known
    qzt **kids;
    size_t self; // layout pass: pre-order index of the node
    size_t last; // and of its last child visited, else its own
};

struct walk_stack {
    walk_entry *e = nullptr;
    size_t n = 0, cap = 0;
    ~walk_stack() { std::free(e); }
    bool push(qzt *node, int budget)
    {
        if (n == cap) {
            size_t c = cap ? cap * 2 : 64;
            walk_entry *m = static_cast<walk_entry *>(std::realloc(e, sizeof(walk_entry) * c));
            if (!m)
                return false;
            e = m;
            cap = c;
        }
        e[n++] = {node, budget, 0, -1, nullptr, 0, 0};
        return true;
    }
};

// Whether the walk goes below node: it has a split whose first child has
// client data, and its budget is not 1. (A later child without client data
// fails the pass as memory running out does.)
bool descends(const trendi *t, qzt *node, int budget)
{
    if (budget == 1)
        return false;
    int n = 0;
    qzt **kids = tr_children(node, &n);
    return kids && n > 0 && kids[0] && tr_slot(t, kids[0]);
}

// The node's cell size, from its text built into the text cache's
// measuring table (the node's own table is filled when it is drawn).
int measure(trendi *t, qzt *node, trend_slot *s)
{
    tab *tb = t->text ? t->text->measure : nullptr;
    if (!s || !s->table || !tb || !tr_bind_table(t, tb) || !tr_build_node_text(t, node, tb))
        return 0;
    const trend_text *c = t->text;
    long tw = tb->width, th = tb->height;
    long w, h;
    if (tr_horizontal(c->info)) {
        w = tw + 2L * t->stub + c->head_width + c->foot_width;
        h = th;
        if (c->head_height > h)
            h = c->head_height;
        if (c->foot_height > h)
            h = c->foot_height;
    } else {
        w = th + 2L * t->stub + c->head_height + c->foot_height;
        h = tw;
        if (c->head_width > h)
            h = c->head_width;
        if (c->foot_width > h)
            h = c->foot_width;
    }
    s->width = w + 4L * t->frame;
    s->height = h + 4L * t->frame;
    return 1;
}

// Join of the children's contours into the parent's; the breadth sum.
// The children are the records from first on, linked by next.
long join(tr_layout *l, trend_slot *parent, size_t first)
{
    trend_slot *c1 = &l->order[first].work;
    parent->lower_head = c1->lower_head;
    parent->lower_tail = c1->lower_tail;
    parent->upper_head = c1->upper_head;
    parent->upper_tail = c1->upper_tail;
    long h = c1->height + 2L * c1->border;
    long sum = h;
    for (size_t i = l->order[first].next; i != 0; i = l->order[i].next) {
        trend_slot *ci = &l->order[i].work;
        long d = tr_merge(l, parent, ci);
        if (d < 0)
            return -1;
        ci->dx = 0;
        ci->dy = d + h;
        h = ci->height + 2L * ci->border;
        sum += d + h;
    }
    return sum;
}

} // namespace

int tr_leaf_contour(tr_layout *l, trend_slot *s)
{
    long b2 = 2L * s->border;
    trend_seg *up = tr_seg_new(l, s->width + b2, 0, nullptr);
    trend_seg *tail = tr_seg_new(l, 0, -(s->height + b2), nullptr);
    trend_seg *low = tail ? tr_seg_new(l, s->width + b2, 0, tail) : nullptr;
    if (!up || !low)
        return 0;
    s->upper_head = s->upper_tail = up;
    s->lower_head = low;
    s->lower_tail = tail;
    return 1;
}

long tr_offset(long p1, long p2, long a1, long a2, long b1, long b2)
{
    if (b1 <= p1 || p1 + a1 <= 0)
        return 0;
    long t = b1 * a2 - a1 * b2;
    long d;
    if (t > 0) {
        if (p1 < 0)
            d = p1 * a2 / a1 - p2;
        else if (p1 > 0)
            d = p1 * b2 / b1 - p2;
        else
            d = -p2;
    } else if (b1 < p1 + a1) {
        d = b2 - (p2 + (b1 - p1) * a2 / a1);
    } else if (b1 > p1 + a1) {
        d = (p1 + a1) * b2 / b1 - (p2 + a2);
    } else {
        d = b2 - (p2 + a2);
    }
    return d > 0 ? d : 0;
}

trend_seg *tr_bridge(tr_layout *l, trend_seg *line1, long x1, long y1, const trend_seg *line2, long x2, long y2)
{
    long dx = x2 + line2->dx - x1;
    long dy = line2->dx == 0 ? line2->dy : dx * line2->dy / line2->dx;
    trend_seg *r = tr_seg_new(l, dx, dy, line2->link);
    if (!r)
        return nullptr;
    trend_seg *step = tr_seg_new(l, 0, y2 + line2->dy - dy - y1, r);
    if (!step)
        return nullptr;
    line1->link = step;
    return r;
}

// Merges c2's contour below c1's; c1 becomes the contour of both. The
// distance that c2 must move, or -1 when memory runs out.
long tr_merge(tr_layout *l, trend_slot *c1, const trend_slot *c2)
{
    long x = 0, y = 0, total = 0;
    trend_seg *upper = c1->lower_head;
    trend_seg *lower = c2->upper_head;
    while (upper && lower) {
        long d = tr_offset(x, y, lower->dx, lower->dy, upper->dx, upper->dy);
        y += d;
        total += d;
        if (x + lower->dx <= upper->dx) {
            y += lower->dy;
            x += lower->dx;
            lower = lower->link;
        } else {
            y -= upper->dy;
            x -= upper->dx;
            upper = upper->link;
        }
    }
    if (lower) {
        trend_seg *b = tr_bridge(l, c1->upper_tail, 0, 0, lower, x, y);
        if (!b)
            return -1;
        c1->upper_tail = b->link ? c2->upper_tail : b;
        c1->lower_tail = c2->lower_tail;
    } else if (upper) {
        trend_seg *b = tr_bridge(l, c2->lower_tail, x, y, upper, 0, 0);
        if (!b)
            return -1;
        if (!b->link)
            c1->lower_tail = b;
    }
    c1->lower_head = c2->lower_head;
    return total;
}

int tr_attach_parent(tr_layout *l, trend_slot *s, long h, trend_slot *first)
{
    long b = s->border;
    long x = b + l->distance;
    long y2 = (h - s->height) / 2 - b;
    long y1 = y2 + s->height + 2 * b - h;
    trend_seg *up = tr_seg_new(l, x, y1, s->upper_head);
    up = up ? tr_seg_new(l, s->width, 0, up) : nullptr;
    trend_seg *low = tr_seg_new(l, x, y2, s->lower_head);
    low = low ? tr_seg_new(l, s->width, 0, low) : nullptr;
    if (!up || !low)
        return 0;
    s->upper_head = up;
    s->lower_head = low;
    first->dx = x + s->width;
    first->dy = y1;
    return 1;
}

namespace {

// Appends a node laid out to the pass's pre-order array (a copy of its
// slot, prev as above); its index, or (size_t)-1 when memory runs out.
size_t keep(tr_layout *l, trend_slot *s, size_t prev)
{
    if (l->norder == l->order_cap) {
        size_t c = l->order_cap ? l->order_cap * 2 : 256;
        tr_placed *m = static_cast<tr_placed *>(std::realloc(l->order, sizeof(tr_placed) * c));
        if (!m)
            return static_cast<size_t>(-1);
        l->order = m;
        l->order_cap = c;
    }
    tr_placed &r = l->order[l->norder];
    r.slot = s;
    r.prev = prev;
    r.next = 0;
    r.work = *s;
    return l->norder++;
}

// Absolute positions of the nodes laid out, relative to the root at (0, 0),
// from the pre-order array (each node after the one its offset is from);
// their bounding box in box[4].
void place(tr_layout *l, long *box)
{
    trend_slot *rs = &l->order[0].work;
    rs->x = 0;
    rs->y = 0;
    box[0] = 0;
    box[1] = 0;
    box[2] = rs->width;
    box[3] = rs->height;
    for (size_t i = 1; i < l->norder; ++i) {
        trend_slot *c = &l->order[i].work;
        const trend_slot *p = &l->order[l->order[i].prev].work;
        c->x = p->x + c->dx;
        c->y = p->y + c->dy;
        if (c->x < box[0])
            box[0] = c->x;
        if (c->y < box[1])
            box[1] = c->y;
        if (c->x + c->width > box[2])
            box[2] = c->x + c->width;
        if (c->y + c->height > box[3])
            box[3] = c->y + c->height;
    }
}

// Copies the pass's work back into the nodes' slots, positions moved by
// (ox, oy).
void write_back(tr_layout *l, long ox, long oy)
{
    for (size_t i = 0; i < l->norder; ++i) {
        const trend_slot &w = l->order[i].work;
        trend_slot *s = l->order[i].slot;
        s->width = w.width;
        s->height = w.height;
        s->x = w.x + ox;
        s->y = w.y + oy;
        s->dx = w.dx;
        s->dy = w.dy;
        s->lower_head = w.lower_head;
        s->lower_tail = w.lower_tail;
        s->upper_head = w.upper_head;
        s->upper_tail = w.upper_tail;
    }
}

} // namespace

int tr_layout_pass(trendi *t, qzt *root, int depth_limit)
{
    tr_layout *l = t->layout;
    tr_layout_reset(l);
    if (!tr_slot(t, root))
        return 0;
    // Post-order walk: measure on the way down, contours on the way up.
    // The nodes are kept in pre-order for placing them afterwards without
    // walking the tree again.
    const size_t none = static_cast<size_t>(-1);
    l->norder = 0;
    walk_stack st;
    if (!st.push(root, depth_limit))
        return 0;
    if ((st.e[0].last = keep(l, tr_slot(t, root), 0)) == none || !measure(t, root, &l->order[0].work))
        return 0;
    while (st.n > 0) {
        walk_entry &e = st.e[st.n - 1];
        if (e.nkids < 0) {
            e.nkids = 0;
            e.kids = descends(t, e.node, e.budget) ? tr_children(e.node, &e.nkids) : nullptr;
        }
        int n = e.nkids;
        qzt **kids = e.kids;
        if (kids && e.next < n) {
            qzt *kid = kids[e.next++];
            int budget = e.budget - 1;
            trend_slot *ks = kid ? tr_slot(t, kid) : nullptr;
            size_t at = ks ? keep(l, ks, e.last) : none;
            if (at == none || !measure(t, kid, &l->order[at].work))
                return 0;
            if (e.next > 1)
                l->order[e.last].next = at;
            e.last = at;
            // e is invalid once the stack grows.
            if (!st.push(kid, budget))
                return 0;
            st.e[st.n - 1].self = st.e[st.n - 1].last = at;
            continue;
        }
        // Its first child follows it in pre-order.
        const size_t self = e.self;
        trend_slot *s = &l->order[self].work;
        if (!kids) {
            if (!tr_leaf_contour(l, s))
                return 0;
        } else {
            long h = join(l, s, self + 1);
            if (h < 0 || !tr_attach_parent(l, s, h, &l->order[self + 1].work))
                return 0;
        }
        st.n--;
    }
    long box[4];
    place(l, box);
    const long m = t->margin;
    const bool horiz = tr_horizontal(t->text->info);
    trend_extent ext;
    long w = box[2] - box[0] + 4 * m, h = box[3] - box[1] + 4 * m;
    ext.x = horiz ? box[0] : box[1];
    ext.y = horiz ? box[1] : box[0];
    ext.width = horiz ? w : h;
    ext.height = horiz ? h : w;
    if (!tr_raise(t, TREND_EV_EXTENT, &ext)) {
        write_back(l, 0, 0); // as placed, where a refused extent leaves them
        return 0;
    }
    t->total_width = horiz ? ext.width : ext.height;
    t->total_height = horiz ? ext.height : ext.width;
    t->origin_x = 2 * m;
    t->origin_y = (t->total_height + box[1] - box[3]) / 2 - box[1];
    // Every node laid out moves by the root's placement.
    write_back(l, t->origin_x, t->origin_y);
    return 1;
}

void tr_layout_release(tr_layout *l, qzt *root)
{
    if (!l)
        return;
    for (int i = 0; i < l->nchunks; ++i)
        std::free(l->chunks[i]);
    std::free(l->chunks);
    std::free(l->order);
    if (root) {
        walk_stack st;
        if (st.push(root, -1)) {
            while (st.n > 0) {
                qzt *node = st.e[--st.n].node;
                long size = 0;
                void *block = qz_node_client_block(node, &size);
                if (block && (size < 0 || static_cast<size_t>(size) >= sizeof(trend_node_data))) {
                    trend_slot *s = &static_cast<trend_node_data *>(block)->slots[l->slot];
                    s->lower_head = s->lower_tail = s->upper_head = s->upper_tail = nullptr;
                }
                int n = 0;
                qzt **kids = tr_children(node, &n);
                for (int i = 0; kids && i < n; ++i)
                    if (kids[i] && !st.push(kids[i], -1))
                        break;
            }
        }
    }
    std::free(l);
}
