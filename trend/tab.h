// tab: a small grid of text cells that is measured and drawn through
// operations bound by its owner (a node's statistics table in the tree
// renderer). The table owns copies of its texts and its row colours; it
// does not own the drawing operations or their user data.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int (*tab_extent_fn)(void *data, const char *text, int length, int *width, int *height);
typedef void (*tab_text_fn)(void *data, int x, int y, int width, const char *text, int length);
typedef void (*tab_line_fn)(void *data, int x1, int y1, int x2, int y2);
typedef unsigned long (*tab_color_fn)(void *data, unsigned long pixel); // -> previous pixel
typedef void (*tab_fill_fn)(void *data, int x, int y, int width, int height);

// Option codes of tab_create, each followed by its value.
enum {
    TAB_END = 0,
    TAB_ALIGN = 1,  // int 1 left, 2 centred, 3 right
    TAB_FLAGS = 2,  // int 0..15
    TAB_MARGIN = 3, // int >= 0
    TAB_EXTENT = 4, // tab_extent_fn
    TAB_TEXT = 5,   // tab_text_fn
    TAB_LINE = 6,   // tab_line_fn
    TAB_FG = 7,     // tab_color_fn
    TAB_BG = 8,     // tab_color_fn
    TAB_FILL = 9,   // tab_fill_fn
    TAB_DATA = 10   // void *
};

// Flags: rules between rows, between columns, under the header, above the footer.
enum { TAB_ROW_RULES = 1, TAB_COL_RULES = 2, TAB_HEAD_RULE = 4, TAB_FOOT_RULE = 8 };
enum { TAB_LEFT = 1, TAB_CENTRE = 2, TAB_RIGHT = 3 };
enum { TAB_HEADER = -1, TAB_FOOTER = -2 };

struct tab_cell {
    size_t text; // offset of its NUL-terminated text in the table's text pool
    int set;     // 0: an empty cell
    int length;
    int width;
    int height;
};

struct tab_col {
    int align;
    tab_cell *cells;
    int ncells;
    int room; // cells allocated
    int width;  // widest cell
    int height; // sum of cell heights
};

struct tab {
    tab_col *cols;
    int ncols;
    int col_room; // columns allocated
    int nrows;
    tab_col header;
    tab_col footer;
    int flags;    // default 12
    int align;    // default alignment of new columns
    int gap;      // width of "m"; measured again when not positive
    int width;    // margins included (tab_measure)
    int height;
    int col_gap;  // in effect while measuring and drawing
    int row_gap;
    int margin;   // default 2
    char *pool; // the cells' texts back to back, emptied by tab_set_size
    size_t pool_used;
    size_t pool_room;
    unsigned long *row_fg;
    unsigned long *row_bg;
    int ncolors;
    tab_extent_fn extent;
    tab_text_fn text;
    tab_line_fn line;
    tab_color_fn set_fg;
    tab_color_fn set_bg;
    tab_fill_fn fill;
    void *data;
};

// New table of rows x columns (both at least 1); options are (code, value)
// pairs ended by TAB_END. NULL for a bad value, an unknown code or no memory.
tab *tab_create(int rows, int columns, ...);
void tab_destroy(tab *t);
// Binds the six operations (all required, else 0) and measures "m".
int tab_bind(tab *t, tab_extent_fn extent, tab_text_fn text, tab_line_fn line, tab_color_fn set_fg,
             tab_color_fn set_bg, tab_fill_fn fill, void *data);
// Empties every cell, sizes the grid to rows x columns and puts every
// column back at the default alignment. 0 when memory runs out.
int tab_set_size(tab *t, int rows, int columns);
// Alignment 0 returns the column's alignment; 1..3 sets it; column -1 is
// the header column, -2 the footer; a column past the end grows the table.
int tab_align(tab *t, int column, int alignment);
// Copies length bytes of text into the cell and measures them.
int tab_set_cell(tab *t, int row, int column, const char *text, int length);
// The text of a cell ("" for an empty one).
const char *tab_cell_text(const tab *t, const tab_cell *cell);
int tab_set_row_colors(tab *t, int row, unsigned long text_pixel, unsigned long background_pixel);
// Computes the table's size; *width and *height (either may be NULL) get
// the content size without margins.
int tab_measure(tab *t, int *width, int *height);
// Draws the table at (x, y); colour mode paints the row bands and texts in
// the row colours.
int tab_draw(tab *t, int colour_mode, int x, int y);
