// winlogic: the plain parts of the Options and Window commands and of the
// screen copy of a tree window: reading the five precisions of the
// "precision" dialog, the layout of a device-independent bitmap as the
// screen copy builds it, and the copying of the records a node holds into
// a new data set (Window/Duplicate), with the training sample honoured.
// The windows themselves are in ui/wincmds.cpp.
#pragma once

#include <cstdint>
#include <string>

struct qzt;
struct qzd;
struct qzi;

// --- Precisions -------------------------------------------------------------------

enum { UI_PRECISION_FIELDS = 5, UI_PRECISION_MAX = 16 };

// Reads the texts of the five precision fields (in the dialog's order:
// split statistics, second, third, means, spreads) into values. -1 when
// every text is a whole number from 0 to 16 (blanks around it allowed);
// else the index of the first that is not (values are then unchanged).
int ui_precision_parse(const std::string texts[UI_PRECISION_FIELDS], int values[UI_PRECISION_FIELDS]);

// The tree's precisions in the dialog's order, and back.
void ui_precision_get(const qzi *info, int values[UI_PRECISION_FIELDS]);
void ui_precision_set(qzi *info, const int values[UI_PRECISION_FIELDS]);

// --- Device-independent bitmap ------------------------------------------------------

// A bitmap of width x height pixels of bits bits each: a 40-byte header, a
// colour table of 2^bits four-byte entries when bits <= 8, then the rows,
// each stride = ((bits x width + 31) / 32) x 4 bytes.
struct ui_dib_layout {
    long stride;
    long colours; // entries of the colour table
    long bits_offset; // header and colour table
    long total;
};
// 0, or -1 for a size or depth that makes no bitmap (not positive, bits
// not one of 1, 4, 8, 16, 24, 32, or a total beyond 2^31).
int ui_dib_layout_of(int bits, long width, long height, ui_dib_layout *out);

// --- Records of a node into a new data set -------------------------------------------

// Whether the tree's training sample keeps record i: without a partition
// every record; sample mode 1 the records whose bit is clear, mode 2 those
// whose bit is set (bit 0x80 >> (i mod 8) of byte i / 8).
bool ui_sample_keeps(const qzi *info, long i);

struct ui_copy_hooks {
    void *user;
    // Serves the windows; nonzero stops the copy (a cancel or an error).
    // Called before record 0 and then every 100 source records.
    int (*yield)(void *user);
    // Every 100 source records: records read so far.
    void (*read_progress)(void *user, long read);
    // Every 100 copied records: records copied so far.
    void (*copied_progress)(void *user, long copied);
};

enum { UI_COPY_DONE = 0, UI_COPY_STOPPED = 1, UI_COPY_WRITE_FAILED = 2, UI_COPY_NO_MEMORY = 3 };

// Copies every record of node's data set that the tree's sample keeps and
// that falls into node, in record order, as records 0.. of dst (its file
// open, its header written; its categories count the copied records). A
// record that cannot be read ends the copy as done. *copied: records
// written. UI_COPY_*.
int ui_copy_node_records(qzt *node, qzd *dst, const ui_copy_hooks *hooks, long *copied);

// --- Placing a new window ---------------------------------------------------------

struct ui_rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where a window of the given outer size opens on a screen of sw x sh
// pixels, opened from the window at opener: never larger than the screen
// less a margin, inside the screen, and beside its opener (right, left,
// below or above, the first that fits); where none fits, the place inside
// the screen that covers the least of the opener and leaves its head (the
// top 64 pixels: title and menu bar) free.
ui_rect ui_place_window(int width, int height, const ui_rect &opener, int sw, int sh);
// Where a dialog of the given outer size opens over its parent at `over`:
// no larger than the screen less its margin, centred over the parent and
// moved inside the screen where the centred place leaves it (centred on the
// screen when the parent has no size).
ui_rect ui_center_window(int width, int height, const ui_rect &over, int sw, int sh);

// --- Legend -----------------------------------------------------------------------

// The body of the tree's legend as the window shows it: the renderer's body
// (the rows of the statistics table) and, after an empty line, what the
// tree leaves out of its data set: how many records and why (no value of
// the target, no weight), as the status line tells it on import. The body
// alone when nothing is left out.
std::string ui_legend_body(qzt *tree, const char *body);
