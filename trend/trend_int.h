// trend_int: what the renderer's modules share among themselves: the text
// cache, the layout record with its segment store, and the internal
// operations of the layout (tr_tree) and of node text and boxes (tr_node).
#pragma once

#include "trend.h"

#include <cstddef>
#include <cstdint>

// Text cache: one per top renderer, shared with its children. Node text is
// written from the start of the buffer for every node measured or drawn;
// buffer and line table grow when one node's text needs more.
enum { TREND_TEXT_BYTES = 102400, TREND_TEXT_LINES = 10000, TREND_NUMFMT = 512 };

struct trend_text {
    int key_target; // legend keys, -1 when stale
    int key_format;
    int key_type;
    int head_first, head_count, head_width, head_height;
    int foot_first, foot_count, foot_width, foot_height;
    const qzt *root; // the tree of the node being built
    const qzi *info;
    uint32_t format;
    char *buf;
    size_t cap;
    size_t pos;
    size_t *lines; // offsets into buf
    int line_cap;
    int nlines;
    char numfmt[TREND_NUMFMT];
    // Table that the layout measures every node's text in: one small block
    // that stays in cache, instead of each node's own table, which only
    // drawing needs.
    tab *measure;
};

trend_text *tr_text_create(void);
void tr_text_free(trend_text *c);
void tr_text_reset(trend_text *c);
// Appends a line; its index, or -1 when memory runs out.
int tr_text_add(trend_text *c, const char *text, size_t length);
int tr_text_printf(trend_text *c, const char *format, ...) __attribute__((format(printf, 2, 3)));
const char *tr_text_line(const trend_text *c, int i);

// A node laid out by a pass, in pre-order: its slot, the index of the node
// its offset (dx, dy) is from (the previous sibling, else the parent), that
// of its next sibling (0: none), and the copy of its slot that the pass
// works on; the pass writes the copies back at its end. The copies lie
// together in walk order, where the slots lie wherever the nodes do.
struct tr_placed {
    trend_slot *slot;
    size_t prev;
    size_t next;
    trend_slot work;
};

// Layout record: segments live in chunks that are reused by the next pass,
// as does the array of the nodes laid out.
struct tr_layout {
    trend_seg **chunks;
    int nchunks;
    int chunk;  // chunk being filled
    size_t used; // segments used in it
    int distance;
    int slot;
    tr_placed *order;
    size_t norder;
    size_t order_cap;
};
enum { TR_CHUNK = 4096 };

tr_layout *tr_layout_create(int distance, int slot);
// Frees the segments, clears the contour pointers of the record's slot in
// every node reachable from root, frees the record.
void tr_layout_release(tr_layout *l, qzt *root);
// Forgets every segment of earlier passes (their memory is reused).
void tr_layout_reset(tr_layout *l);
trend_seg *tr_seg_new(tr_layout *l, long dx, long dy, trend_seg *link);

// Contour operations (the slot's four contour pointers).
int tr_leaf_contour(tr_layout *l, trend_slot *s);
long tr_merge(tr_layout *l, trend_slot *c1, const trend_slot *c2);
long tr_offset(long p1, long p2, long a1, long a2, long b1, long b2);
trend_seg *tr_bridge(tr_layout *l, trend_seg *line1, long x1, long y1, const trend_seg *line2, long x2, long y2);
int tr_attach_parent(tr_layout *l, trend_slot *s, long h, trend_slot *first);

// The layout pass: measures, lays out and places the tree; depth_limit -1
// for no limit. 0 on failure.
int tr_layout_pass(trendi *t, qzt *root, int depth_limit);

// Node slots.
trend_slot *tr_slot(const trendi *t, qzt *node);
// The root of the node's tree: the window's, found without walking up.
qzt *tr_tree_of(const trendi *t, qzt *node);

int tr_horizontal(const qzi *info);
int tr_display_depth(const qzi *info); // 0 none
qzt *tr_current(const trendi *t);
qzt *tr_root(const trendi *t);
int tr_raise(trendi *t, int event, void *data);
// Children of the node's current split (count in *n), or NULL.
qzt **tr_children(const qzt *node, int *n);

// Node text and boxes.
int tr_bind_table(trendi *t, tab *table);
int tr_build_node_text(trendi *t, qzt *node, tab *table);
int tr_draw_node_box(trendi *t, qzt *node, const long *region, tab *table);
// The box (x, y, width, height) that a node box's drawing can reach: its
// cell and the connector to its parent. 0 when the node has no place
// (tr_draw_node_box then draws nothing).
int tr_node_box_reach(const trendi *t, qzt *node, long *box);
int tr_draw_map_box(trendi *t, qzt *node, const long *region);
int tr_legend(trendi *t, qzt *node);
void tr_rebuild_colors(trendi *t, unsigned long default_pixel);
// Text of a message of the "qz" catalogue (a placeholder when missing).
const char *tr_message(uint32_t id);
