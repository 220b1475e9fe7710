// trend: the tree renderer. A renderer (trendi) draws the decision tree of
// one tree window through the operation table of an output driver: it lays
// the tree out (tr_tree), builds and draws each node's text and box
// (tr_node) and raises events to its subscribers. Child renderers draw the
// same tree again in another form (a scaled map, a page map) and share
// their parent's layout and text cache.
//
// The renderer owns its driver copy, its layout, its callback lists, its
// children list and (top renderers) the text cache. It borrows the window
// and the engine's tree; the per-node layout lives in the engine's
// per-node client data (trend_node_data), whose size trend_query(NULL, 0)
// gives and whose initialiser and finaliser are trend_node_data_init/free.
//
// Output drivers register through trend_register_driver before trend_init:
// the tree window brings types 0 and 1, tree printing types 2 to 7; tests
// register their own under any type.
//
// How errors travel in the display layer, the one way: a function that can
// fail answers 0 (or NULL) for a failure and nonzero for success, and a
// driver operation the same; the renderer keeps no error state and shows
// nothing. A broken invariant of its own is reported through massert and
// the call fails. The window that called decides what to tell the user.
#pragma once

#include <cstdint>

struct qzt;
struct qzi;
struct wad;
struct tab;
struct trendi;
struct tr_layout;
struct trend_text;
struct llist;

// Configuration bits (TREND_CALLCFG) and driver capability flags.
enum : unsigned {
    TREND_LEGEND = 1,     // legend text to the driver's text operation
    TREND_3D = 2,         // 3-D frames around node boxes
    TREND_PAGED = 4,      // paged device
    TREND_LEGEND_ONCE = 8, // legend once per whole drawing
    TREND_COLORS = 16,    // category colours
    TREND_NO_HIGHLIGHT = 32,
    TREND_COLOR_ALL = 64,
    TREND_CALLCFG = 127
};

// Renderer events.
enum { TREND_EV_NONE = 0, TREND_EV_LEGEND_CLOSED = 1, TREND_EV_EXTENT = 2, TREND_EV_DRAWN = 3,
       TREND_EV_DESTROY = 4, TREND_EV_CURRENT = 5, N_TREND_CB = 6 };

// Pens of the driver's pen operation.
enum { TREND_PEN_QUERY = 0, TREND_PEN_TEXT = 1, TREND_PEN_BOX = 2, TREND_PEN_LIGHT = 3, TREND_PEN_DARK = 4 };

// trend_query codes.
enum { TREND_Q_DATA_SIZE = 0, TREND_Q_TYPE = 1, TREND_Q_CONFIG = 2, TREND_Q_FLAGS = 3, TREND_Q_ACROSS = 4,
       TREND_Q_DOWN = 5, TREND_Q_WIDTH = 6, TREND_Q_HEIGHT = 7 };

// trend_invalidate bits.
enum { TREND_INV_GEOMETRY = 1, TREND_INV_LAYOUT = 2, TREND_INV_TREE = 4 };

enum { TREND_TYPES = 8, TREND_SLOTS = 4 };

// Output driver: one static record per driver type. Optional operations
// are NULL; see trend_init for which go together.
struct trn_drv {
    int type;       // 0..7, its place in the registry
    unsigned flags; // capability flags, below 128
    int reserved;   // 0
    int (*open)(trendi *t, wad *window, void **data); // nonzero on success
    void (*close)(void *data);
    int (*begin)(void *data);
    int (*end)(void *data); // zero when the output failed to complete
    int (*query)(void *data, int what, int *out); // paged: 4 across, 5 down, 6 width, 7 height
    int (*resize)(void *data, wad *window);
    int (*text)(void *data, const char *title, const char *body); // legend text
    int (*page)(void *data, int page);
    void (*draw_line)(void *data, int x1, int y1, int x2, int y2);
    void (*draw_rect)(void *data, int x, int y, int width, int height);
    void (*fill_rect)(void *data, int x, int y, int width, int height);
    void (*draw_text)(void *data, int x, int y, int width, const char *text, int length);
    int (*text_extent)(void *data, const char *text, int length, int *width, int *height);
    void (*erase)(void *data);
    int (*config_on)(void *data, unsigned bits);
    int (*config_off)(void *data, unsigned bits);
    int (*pen)(void *data, int pen); // -> previous pen
    unsigned long (*set_fg)(void *data, unsigned long pixel);
    void (*get_fg)(void *data, unsigned long *pixel);
    unsigned long (*set_bg)(void *data, unsigned long pixel);
    void (*get_bg)(void *data, unsigned long *pixel);
    int (*alloc_color)(void *data, const char *name, const unsigned char *rgb, unsigned long *pixel);
    void (*free_colors)(void *data, const unsigned long *pixels, int count);
};

// TRN_DRV_SANE: the rules every registered record must meet.
int trend_driver_sane(const trn_drv *d);

// Contour segment of the layout: (dx, dy) and the next segment of the same
// contour. Segments live in their layout's segment store.
struct trend_seg {
    long dx;
    long dy;
    trend_seg *link;
};

// The per-node layout of one slot (driver types 2k and 2k + 1 share slot k).
struct trend_slot {
    long width;  // cell width and height, layout orientation
    long height;
    int x1, x2, y1, y2; // box rectangle as last drawn, display coordinates, inclusive
    int border;         // 10
    long x;             // layout position
    long y;
    long dx; // offset from the previous sibling (the first child: from the parent)
    long dy;
    trend_seg *lower_head;
    trend_seg *lower_tail;
    trend_seg *upper_head;
    trend_seg *upper_tail;
    tab *table; // the node's statistics table
};

// The engine's per-node client data block of a tree window's instance.
struct trend_node_data {
    trend_slot slots[TREND_SLOTS];
};

// Event 2 data: the tree's extent in display orientation; callbacks may
// lower width and height.
struct trend_extent {
    long x;
    long y;
    long width;
    long height;
};

typedef int (*trend_cb)(trendi *t, void *user, void *event_data);

struct trend_callback {
    trend_cb fn;
    void *user;
};

// What the renderer needs of its window: the tree's root and the current
// node. The tree window installs these; tests install their own.
struct trend_window_ops {
    qzt *(*root)(wad *window);
    qzt *(*current)(wad *window);
};
void trend_set_window_ops(const trend_window_ops *ops);
// The process's distance between a parent's cell and its children (20).
void trend_set_node_distance(int distance);

enum : uint32_t { TRENDI_MAGIC1 = 0x54524E44u, TRENDI_MAGIC2 = 0x444E5254u };
// State bits.
// TREND_ST_LAID: laid out by trend_layout; the next whole drawing keeps
// that layout.
enum { TREND_ST_STALE = 1, TREND_ST_LAID = 2, TREND_ST_CLOSING = 4, TREND_ST_SUSPENDED = 8 };

struct trendi {
    uint32_t magic1;
    trn_drv *drv; // private copy, owned
    int type;
    unsigned config;
    wad *window;
    void *data; // driver data
    tr_layout *layout;
    llist *callbacks[N_TREND_CB];
    unsigned state;
    trendi *parent;
    llist *children; // of trendi *
    int line_gap;
    int margin;
    int stub;
    int frame;
    int ncolors;
    unsigned long *colors;
    long origin_x;
    long origin_y;
    long total_width; // layout orientation
    long total_height;
    trend_text *text;
    // The part of the surface its window shows (shown_set): a whole
    // drawing draws what meets it; the rest is drawn when it comes into
    // view (trend_set_shown).
    long shown[4];
    int shown_set;
    uint32_t magic2;
};

#define TRENDI_OK(t)                                                                                   \
    ((t) != nullptr && (t)->magic1 == TRENDI_MAGIC1 && (t)->magic2 == TRENDI_MAGIC2 && (t)->type >= 0 && \
     (t)->type < TREND_TYPES && (t)->text != nullptr && (t)->state < 16)

// Driver registry.
typedef int (*trend_register_fn)(trn_drv **slot);
typedef void (*trend_release_fn)(trn_drv **slot);
// Sets the register and release functions of a type (before trend_init).
int trend_register_driver(int type, trend_register_fn reg, trend_release_fn release);
int trend_init(void);
void trend_shutdown(void);

trendi *trend_create(trendi *parent, wad *window, int type);
void trend_destroy(trendi *t);
int trend_draw(trendi *t, qzt *node, const int *region);
// Lays the tree out as a whole drawing would (raising the extent event),
// drawing nothing, so that the owner can place its view before the
// drawing; 1 laid out. Invalidating the tree drops the layout.
int trend_layout(trendi *t);
// The part of the surface a window shows, {x0, y0, x1, y1} inclusive
// (NULL: all of it): whole drawings draw only the nodes and lines meeting
// it, the window draws the rest as it comes into view.
void trend_set_shown(trendi *t, const long *region);
void trend_invalidate(trendi *t, wad *window, int bits);
unsigned trend_enable_drawing(trendi *t, int on);
int trend_set_config(trendi *t, unsigned bits);
int trend_clear_config(trendi *t, unsigned bits);
int trend_query(trendi *t, int what);
qzt *trend_node_at(trendi *t, qzt *node, int x, int y);
int trend_node_extent(trendi *t, qzt *node, long *x, long *y, long *width, long *height);
void trend_set_extent(trendi *t, long width, long height);
trendi *trend_parent(trendi *t);
trendi *trend_find_child(trendi *t, int type);
void *trend_driver_data(trendi *t);
int trend_add_callback(trendi *t, int event, trend_cb fn, void *user);
int trend_remove_callback(trendi *t, int event, trend_cb fn, void *user);
// For the driver of the legend window: the user closed it. Raises event 1
// with the window, then clears configuration bit 1.
void trend_legend_closed(trendi *t);
int trend_node_data_init(void *block);
void trend_node_data_free(void *block);
