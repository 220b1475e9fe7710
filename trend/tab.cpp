// tab: table layout. Cells are measured when they are set; tab_measure
// sums them up and tab_draw places them by column, left to right.
#include "tab.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// The counts go to zero with the pointer, so a freed column reads as empty and can be freed or
// filled again.
void col_free(tab_col *c)
{
    std::free(c->cells);
    c->cells = nullptr;
    c->ncells = c->room = 0;
    c->width = c->height = 0;
}

// Empties every cell; the memory stays for the next texts.
void col_clear(tab_col *c)
{
    // Only cells below ncells can hold anything, so clearing those leaves the whole allocation
    // empty. The column's alignment is not touched.
    for (int i = 0; i < c->ncells; ++i) {
        tab_cell *cell = &c->cells[i];
        cell->set = cell->length = cell->width = cell->height = 0;
    }
    c->ncells = 0;
    c->width = c->height = 0;
}

// n cells (new cells empty); false when memory runs out.
bool col_reserve(tab_col *c, int n)
{
    if (n <= c->ncells)
        return true;
    // The block grows to exactly n cells. When realloc fails, the old block and counts stay as
    // they were, so the column remains usable.
    if (n > c->room) {
        tab_cell *cells = static_cast<tab_cell *>(std::realloc(c->cells, sizeof(tab_cell) * static_cast<size_t>(n)));
        if (!cells)
            return false;
        std::memset(cells + c->room, 0, sizeof(tab_cell) * static_cast<size_t>(n - c->room));
        c->cells = cells;
        c->room = n;
    }
    for (int i = c->ncells; i < n; ++i)
        c->cells[i].set = c->cells[i].length = c->cells[i].width = c->cells[i].height = 0;
    c->ncells = n;
    return true;
}

// Grows the text and background pixels of the rows together to n entries; new rows get pixel 0 for
// both, and a smaller n changes nothing.
bool colors_reserve(tab *t, int n)
{
    if (n <= t->ncolors)
        return true;
    size_t bytes = sizeof(unsigned long) * static_cast<size_t>(n);
    unsigned long *fg = static_cast<unsigned long *>(std::realloc(t->row_fg, bytes));
    if (!fg)
        return false;
    // Stored at once, because realloc may already have released the old block. If the second array
    // then fails, ncolors still gives the length that both arrays have.
    t->row_fg = fg;
    unsigned long *bg = static_cast<unsigned long *>(std::realloc(t->row_bg, bytes));
    if (!bg)
        return false;
    t->row_bg = bg;
    for (int i = t->ncolors; i < n; ++i)
        t->row_fg[i] = t->row_bg[i] = 0;
    t->ncolors = n;
    return true;
}

// Makes at least n columns. Growing may move the column array, so a tab_col pointer taken earlier
// must not be used afterwards; the header and footer lie in the table itself and do not move.
bool cols_reserve(tab *t, int n)
{
    if (n <= t->ncols)
        return true;
    if (n > t->col_room) {
        tab_col *cols = static_cast<tab_col *>(std::realloc(t->cols, sizeof(tab_col) * static_cast<size_t>(n)));
        if (!cols)
            return false;
        // col_reserve and col_free rely on this: an unused column must have a null cell pointer
        // and no room.
        std::memset(cols + t->col_room, 0, sizeof(tab_col) * static_cast<size_t>(n - t->col_room));
        t->cols = cols;
        t->col_room = n;
    }
    // This also covers columns that tab_set_size dropped and that now return: they keep their
    // memory but start empty, at the table's default alignment.
    for (int i = t->ncols; i < n; ++i) {
        col_clear(&t->cols[i]);
        t->cols[i].align = t->align;
    }
    t->ncols = n;
    return true;
}

// Turns a column number into its column, or null for other negative numbers. With grow set, a
// number past the end adds the columns up to it: column 4 of a three-column table makes five.
tab_col *col_of(tab *t, int c, bool grow)
{
    if (c == TAB_HEADER)
        return &t->header;
    if (c == TAB_FOOTER)
        return &t->footer;
    if (c < 0)
        return nullptr;
    if (c >= t->ncols && (!grow || !cols_reserve(t, c + 1)))
        return nullptr;
    return &t->cols[c];
}

// When the extent operation is unset or reports failure, the former gap stays, and set_gaps tries
// again as long as it is not positive.
void measure_gap(tab *t)
{
    int w = 0, h = 0;
    if (t->extent && t->extent(t->data, "m", 1, &w, &h))
        t->gap = w;
}

// Both tab_measure and tab_draw call this, so that the size computed and the positions drawn use
// the same gaps.
void set_gaps(tab *t)
{
    if (t->gap <= 0)
        measure_gap(t);
    t->col_gap = t->gap > 0 ? t->gap : 0;
    // Five units leave room for a rule in the middle: two units, the line, two units.
    t->row_gap = (t->flags & TAB_ROW_RULES) ? 5 : 1;
}

} // namespace

tab *tab_create(int rows, int columns, ...)
{
    if (rows < 1 || columns < 1)
        return nullptr;
    // Zeroed memory leaves every pointer null and every count 0, so tab_destroy can take the table
    // after a failure at any later step.
    tab *t = static_cast<tab *>(std::calloc(1, sizeof(tab)));
    if (!t)
        return nullptr;
    t->flags = TAB_HEAD_RULE | TAB_FOOT_RULE;
    t->align = TAB_LEFT;
    t->margin = 2;
    bool ok = true;
    va_list ap;
    va_start(ap, columns);
    for (int code = va_arg(ap, int); ok && code != TAB_END; code = va_arg(ap, int)) {
        switch (code) {
        case TAB_ALIGN: {
            int v = va_arg(ap, int);
            ok = v >= TAB_LEFT && v <= TAB_RIGHT;
            t->align = v;
            break;
        }
        case TAB_FLAGS: {
            int v = va_arg(ap, int);
            // The value replaces the default flags as a whole: 1 asks for row rules and turns off
            // the header and footer rules.
            ok = v >= 0 && v <= 15;
            t->flags = v;
            break;
        }
        case TAB_MARGIN: {
            int v = va_arg(ap, int);
            ok = v >= 0;
            t->margin = v;
            break;
        }
        case TAB_EXTENT:
            t->extent = va_arg(ap, tab_extent_fn);
            break;
        case TAB_TEXT:
            t->text = va_arg(ap, tab_text_fn);
            break;
        case TAB_LINE:
            t->line = va_arg(ap, tab_line_fn);
            break;
        case TAB_FG:
            t->set_fg = va_arg(ap, tab_color_fn);
            break;
        case TAB_BG:
            t->set_bg = va_arg(ap, tab_color_fn);
            break;
        case TAB_FILL:
            t->fill = va_arg(ap, tab_fill_fn);
            break;
        case TAB_DATA:
            t->data = va_arg(ap, void *);
            break;
        default:
            ok = false;
        }
    }
    va_end(ap);
    // The columns are made after the options are read, because cols_reserve copies the table's
    // alignment into each new column.
    if (!ok || !cols_reserve(t, columns) || !colors_reserve(t, rows)) {
        tab_destroy(t);
        return nullptr;
    }
    t->nrows = rows;
    for (int c = 0; c < columns; ++c)
        if (!col_reserve(&t->cols[c], rows)) {
            tab_destroy(t);
            return nullptr;
        }
    return t;
}

void tab_destroy(tab *t)
{
    if (!t)
        return;
    for (int c = 0; c < t->ncols; ++c)
        col_free(&t->cols[c]);
    // Columns dropped by tab_set_size lie between ncols and col_room and still own their cells.
    for (int c = t->ncols; c < t->col_room; ++c)
        col_free(&t->cols[c]);
    std::free(t->cols);
    col_free(&t->header);
    col_free(&t->footer);
    std::free(t->pool);
    std::free(t->row_fg);
    std::free(t->row_bg);
    std::free(t);
}

// A missing operation leaves the former binding untouched. Cells already set keep the sizes that
// the former extent operation gave them, so a change of font needs them set again.
int tab_bind(tab *t, tab_extent_fn extent, tab_text_fn text, tab_line_fn line, tab_color_fn set_fg,
             tab_color_fn set_bg, tab_fill_fn fill, void *data)
{
    if (!t || !extent || !text || !line || !set_fg || !set_bg || !fill)
        return 0;
    t->extent = extent;
    t->text = text;
    t->line = line;
    t->set_fg = set_fg;
    t->set_bg = set_bg;
    t->fill = fill;
    t->data = data;
    // Measured here even if a gap is known, since set_gaps would go on using a positive gap from
    // the former binding.
    measure_gap(t);
    return 1;
}

int tab_set_size(tab *t, int rows, int columns)
{
    if (!t || rows < 1 || columns < 1)
        return 0;
    // Every cell must be emptied before the pool is reset, because its offset would otherwise
    // point into text that later cells overwrite. Row colours are not reset: rows that had colours
    // keep them.
    for (int c = 0; c < t->ncols; ++c)
        col_clear(&t->cols[c]);
    col_clear(&t->header);
    col_clear(&t->footer);
    t->pool_used = 0;
    if (columns < t->ncols)
        t->ncols = columns; // the dropped columns keep only their memory
    if (!cols_reserve(t, columns) || !colors_reserve(t, rows))
        return 0;
    t->nrows = rows;
    for (int c = 0; c < t->ncols; ++c) {
        t->cols[c].align = t->align;
        if (!col_reserve(&t->cols[c], rows))
            return 0;
    }
    return 1;
}

int tab_align(tab *t, int column, int alignment)
{
    if (!t || alignment < 0 || alignment > TAB_RIGHT)
        return 0;
    // Only setting an alignment may grow the table; asking for that of a column that does not
    // exist returns 0.
    tab_col *c = col_of(t, column, alignment != 0);
    if (!c)
        return 0;
    if (alignment == 0)
        return c->align;
    c->align = alignment;
    return 1;
}

int tab_set_cell(tab *t, int row, int column, const char *text, int length)
{
    if (!t || !text || length < 0 || row < 0)
        return 0;
    tab_col *c = col_of(t, column, true);
    if (!c)
        return 0;
    // Measuring comes before the cell or the pool is changed, so a text that cannot be measured
    // leaves the cell's former text in place.
    int w = 0, h = 0;
    if (!t->extent || !t->extent(t->data, text, length, &w, &h))
        return 0;
    if (row >= c->ncells) {
        if (!col_reserve(c, row + 1))
            return 0;
        // Header and footer rows have no row colours and do not count in nrows.
        if (c != &t->header && c != &t->footer) {
            if (!colors_reserve(t, row + 1))
                return 0;
            if (row >= t->nrows)
                t->nrows = row + 1;
        }
    }
    // Texts are only appended: setting a cell again leaves its former text unused in the pool
    // until tab_set_size. The extra byte is the NUL, so an empty text takes one byte.
    size_t need = t->pool_used + static_cast<size_t>(length) + 1;
    if (need > t->pool_room) {
        // Doubling from 64 keeps reallocations few: a need of 200 gives 64, 128, 256. The pool may
        // move, which is why cells hold offsets and not pointers.
        size_t room = t->pool_room ? t->pool_room : 64;
        while (room < need)
            room *= 2;
        char *pool = static_cast<char *>(std::realloc(t->pool, room));
        if (!pool)
            return 0;
        t->pool = pool;
        t->pool_room = room;
    }
    tab_cell *cell = &c->cells[row];
    cell->text = t->pool_used;
    std::memcpy(t->pool + cell->text, text, static_cast<size_t>(length));
    t->pool[cell->text + static_cast<size_t>(length)] = '\0';
    t->pool_used = need;
    // The former height comes off before the new one is added, so setting a cell twice does not
    // count it twice.
    c->height -= cell->height;
    cell->set = 1;
    cell->length = length;
    cell->width = w;
    cell->height = h;
    c->height += h;
    // The replaced cell may have been the widest, so the maximum is taken anew: with widths 30 and
    // 50, replacing the 50 by 20 gives 30.
    c->width = 0;
    for (int i = 0; i < c->ncells; ++i)
        if (c->cells[i].width > c->width)
            c->width = c->cells[i].width;
    return 1;
}

// The pointer leads into the pool and holds only until a later tab_set_cell moves it or
// tab_set_size lets it be overwritten.
const char *tab_cell_text(const tab *t, const tab_cell *cell)
{
    return t && cell && cell->set ? t->pool + cell->text : "";
}

int tab_set_row_colors(tab *t, int row, unsigned long text_pixel, unsigned long background_pixel)
{
    if (!t || row < 0 || row >= t->nrows || row >= t->ncolors)
        return 0;
    t->row_fg[row] = text_pixel;
    t->row_bg[row] = background_pixel;
    return 1;
}

// The body is as high as its tallest column and as wide as all columns with their gaps. tab_draw
// uses the width and height stored here, so this must run after the last change and before
// drawing.
int tab_measure(tab *t, int *width, int *height)
{
    if (!t)
        return 0;
    set_gaps(t);
    int h = 0, w = 0;
    for (int c = 0; c < t->ncols; ++c) {
        if (t->cols[c].height > h)
            h = t->cols[c].height;
        w += t->cols[c].width;
    }
    if (t->ncols > 0) {
        // The first column sets the number of row gaps: three rows add 2 units, or 10 with row
        // rules.
        if (t->cols[0].ncells > 1)
            h += (t->cols[0].ncells - 1) * t->row_gap;
        w += (t->ncols - 1) * t->col_gap;
    }
    const tab_col *ends[2] = {&t->header, &t->footer};
    const int rule[2] = {TAB_HEAD_RULE, TAB_FOOT_RULE};
    for (int k = 0; k < 2; ++k) {
        if (ends[k]->ncells == 0)
            continue;
        // A header of one cell 12 high adds 12 + 5 + 1 = 18 with its rule and 12 + 1 + 1 = 14
        // without.
        h += ends[k]->height + ((t->flags & rule[k]) ? 5 : 1) + ends[k]->ncells;
        if (ends[k]->width > w)
            w = ends[k]->width;
    }
    t->width = w + 2 * t->margin;
    t->height = h + 2 * t->margin;
    if (width)
        *width = w;
    if (height)
        *height = h;
    return 1;
}

// Paints the row bands first, then the texts and column rules, then the row rules, so that no band
// covers a text or a line. (x, y) is the outer corner; the margin is added here.
int tab_draw(tab *t, int colour_mode, int x, int y)
{
    if (!t || !t->text || !t->line || (colour_mode && (!t->set_fg || !t->fill)))
        return 0;
    set_gaps(t);
    const int rg = t->row_gap, cg = t->col_gap, m = t->margin;
    const tab_col *first = t->ncols > 0 ? &t->cols[0] : nullptr;
    y += m;
    unsigned long saved = 0;
    if (colour_mode && first) {
        int ry = y;
        for (int i = 0; i < first->ncells; ++i) {
            // A column can have more rows than there are colours when tab_set_cell ran out of
            // memory between growing the two.
            unsigned long bg = i < t->ncolors ? t->row_bg[i] : 0;
            unsigned long prev = t->set_fg(t->data, bg);
            // Only the first call returns the caller's pixel; later ones return the band before.
            if (i == 0)
                saved = prev;
            int h = first->cells[i].height;
            // Each band reaches half a gap beyond its row, except above the first. With a gap of 5
            // and rows 12 high, the bands cover 0 to 13 and 15 to 30, leaving unit 14 for the row
            // rule.
            int top = i == 0 ? ry : ry - rg / 2;
            int bottom = ry + h + rg / 2;
            t->fill(t->data, x, top, t->width - m, bottom - top);
            ry += h + rg;
        }
        if (first->ncells > 0)
            t->set_fg(t->data, saved);
    }
    const int left = x;
    x += m;
    int cx = x;
    for (int c = 0; c < t->ncols; ++c) {
        const tab_col *col = &t->cols[c];
        int cy = y;
        int last_row = -1;
        for (int i = 0; i < col->ncells; ++i) {
            const tab_cell *cell = &col->cells[i];
            if (cell->set) {
                int tx = cx;
                // In a column 50 wide, a text 30 wide moves right by 10 when centred and by 20
                // when right-aligned.
                if (col->align == TAB_CENTRE)
                    tx += (col->width - cell->width) / 2;
                else if (col->align == TAB_RIGHT)
                    tx += col->width - cell->width;
                if (colour_mode && i != last_row && i < t->ncolors) {
                    unsigned long prev = t->set_fg(t->data, t->row_fg[i]);
                    if (last_row < 0 && c == 0 && first && first->ncells == 0)
                        saved = prev;
                    last_row = i;
                }
                t->text(t->data, tx, cy, cell->width, t->pool + cell->text, cell->length);
            }
            // Each column moves down by its own cell heights, so a row lines up across columns
            // only if its cells are equally high; an empty cell adds just the gap.
            cy += cell->height + rg;
        }
        if ((t->flags & TAB_COL_RULES) && c + 1 < t->ncols) {
            // The rule stands in the middle of the column gap. Taking off both margins leaves the
            // content height, and the last unit is inclusive: 40 high runs from y to y + 39.
            int lx = cx + col->width + cg / 2;
            t->line(t->data, lx, y, lx, y + t->height - 2 * m - 1);
        }
        cx += col->width + cg;
    }
    if ((t->flags & TAB_ROW_RULES) && first) {
        int ry = y;
        // In colour mode the rules start at the outer left edge, as the bands do.
        int lx = colour_mode ? left : x;
        for (int i = 0; i + 1 < first->ncells; ++i) {
            ry += first->cells[i].height;
            // The rows advance by the first column's heights, as for the bands, so each rule falls
            // in the unit left between two of them. The last row gets none.
            int ly = ry + rg / 2;
            t->line(t->data, lx, ly, lx + t->width - 2 * m - 1, ly);
            ry += rg;
        }
    }
    if (colour_mode)
        t->set_fg(t->data, saved);
    return 1;
}
