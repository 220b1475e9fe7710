// Plain logic of the matrix grid, free of Win32: the sizes of rows, labels
// and columns over font metrics, the band layout with its scroll bars, the
// scroll limits and clamps, the preferred geometry, the rows and columns a
// canvas span meets, the cell-border sides by grid type and shadow code,
// and the per-cell tables (rows x columns in one allocation) with the row
// and column insertions and deletions. The windowed matrix
// (gui/xbaematrix.cpp) measures through the toolkit's fonts and draws what
// this computes.
#ifndef GUI_XBAELOGIC_H
#define GUI_XBAELOGIC_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// --- Sizes -------------------------------------------------------------

// Font metrics: ascent, descent and a text-width function over an opaque
// font (the toolkit's font structure, or a test's fixed widths).
struct XbaeMeasure {
  int ascent = 0, descent = 0;
  const void *font = nullptr;
  int (*text_width)(const void *font, const char *text, int length) = nullptr;
  int width(const char *text, int length) const { return text_width && text ? text_width(font, text, length) : 0; }
};

// Width of n lower-case "x" characters, for any n (0 for n <= 0).
int XbaeCharsWidth(const XbaeMeasure &m, int n);

// Leading and trailing fixed counts as used: each at least 0, the leading
// at most count, the trailing at most what the leading leaves.
void XbaeClampFixed(int count, int *leading, int *trailing);

struct XbaeSizeInput {
  int rows = 0, columns = 0;
  const char *const *row_labels = nullptr;    // rows entries, or none
  const char *const *column_labels = nullptr; // columns entries ("\n" splits lines), or none
  uint16_t *widths = nullptr; // per column: characters, or pixels when automatic (raised in place); none = 10 chars
  bool automatic = false;
  int margin_width = 5, margin_height = 5, shadow_thickness = 2, highlight_thickness = 2;
  int fixed_rows = 0, trailing_fixed_rows = 0, fixed_columns = 0, trailing_fixed_columns = 0; // clamped
};

struct XbaeSizes {
  int text_height = 0, row_height = 0, row_label_width = 0, column_label_height = 0;
  int total_width = 0, total_height = 0;
  int fixed_columns_width = 0, trailing_columns_width = 0, fixed_rows_height = 0, trailing_rows_height = 0;
};

// Fills column_positions (columns + 1) and row_positions (rows + 1) in canvas
// coordinates and the sizes. With automatic widths a column's stored width
// is raised to its label's width.
void XbaeComputeSizes(const XbaeSizeInput &in, const XbaeMeasure &m, int *column_positions, int *row_positions,
                      XbaeSizes *out);

// Width and height of a column label (lines split at "\n").
void XbaeLabelExtent(const XbaeMeasure &m, const char *label, int *width, int *height);

// --- Layout --------------------------------------------------------------

struct XbaeLayoutInput {
  int width = 0, height = 0, shadow = 2, space = 6;
  int v_policy = 1, h_policy = 1; // 0 = always shown
  bool v_managed = true, h_managed = true;
  int v_bar_width = 0, h_bar_height = 0; // preferred thickness of each bar
  int placement = 3;                     // 0 top-left, 1 bottom-left, 2 top-right, 3 bottom-right
  XbaeSizes sizes;
};

struct XbaeLayout {
  int v_bar_width = 0, h_bar_height = 0; // 0 = the bar is not shown
  int v_extent = 0, h_extent = 0;
  int origin_x = 0, origin_y = 0; // beside the bars at the left or top
  int frame_x = 0, frame_y = 0, frame_width = 0, frame_height = 0;
  int cell_x = 0, cell_y = 0, visible_width = 0, visible_height = 0;
  int band_width[4] = {};  // row labels, fixed, scrolling, trailing
  int band_height[4] = {}; // column labels, fixed, scrolling, trailing
  int vsb_x = 0, vsb_y = 0, vsb_height = 0;
  int hsb_x = 0, hsb_y = 0, hsb_width = 0;
};

XbaeLayout XbaeComputeLayout(const XbaeLayoutInput &in);

// The two fixed bands sharing a visible size too small for both, or taking
// their sizes with the rest scrolling: out = {leading, scrolling, trailing}.
void XbaeSplitBands(int visible, int fixed, int trailing, int out[3]);

// --- Scrolling ------------------------------------------------------------

struct XbaeScrollLimits {
  int min_x = 0, min_y = 0, range_width = 0, range_height = 0;
};
XbaeScrollLimits XbaeComputeScrollLimits(const XbaeSizes &s, const XbaeLayout &l);

// A scroll position clamped so that the scrolling band (band wide) ends at
// most at min + range, never below min.
int XbaeClampScroll(int position, int band, int min, int range);

// View offset (canvas coordinate at the window's left or top) of a band.
int XbaeBandView(int band, int label_size, int total, int trailing_band, int scroll_position);

// Position of a band's clip window inside the matrix: band 0 at 0, band 1
// after the labels and the frame, each further band after the previous.
int XbaeBandOrigin(int band, int shadow, int label_size, const int band_sizes[4]);

// --- Geometry and spans ------------------------------------------------------

// Preferred width (or height): position v + 2 x shadow, v = visible, else
// count, else 10; 100 when v exceeds count.
int XbaePreferredSize(const int *positions, int count, int visible, int shadow);

// First index i in 0..count-1 whose span positions[i]..positions[i+1] ends
// after value; count when none.
int XbaeFirstSpan(const int *positions, int count, int value);
// The index whose span holds value (count beyond the last, 0 before the first).
int XbaeSpanAt(const int *positions, int count, int value);

// Offset of a text of text_width inside avail by alignment (0 left, 1 centre,
// 2 right); centred and right only when the text is narrower.
int XbaeAlignOffset(int alignment, int avail, int text_width);

// --- Cell borders ----------------------------------------------------------------

enum { XBAE_SIDE_TOP = 1, XBAE_SIDE_LEFT = 2, XBAE_SIDE_BOTTOM = 4, XBAE_SIDE_RIGHT = 8 };
enum { XBAE_GC_TOP_SHADOW = 0, XBAE_GC_BOTTOM_SHADOW = 1, XBAE_GC_INVERSE = 2 };

struct XbaeBorderPlan {
  unsigned sides = 0;        // XBAE_SIDE_ bits
  int top_left_gc = 0;       // XBAE_GC_ of the top and left sides
  int bottom_right_gc = 0;   // of the bottom and right sides
  int code = 0;              // the shadow code in force (255 for grid type 1)
};

// The sides drawn on every pass and their graphics contexts.
XbaeBorderPlan XbaeCellBorder(int grid_type, int shadow_code, int row, int column, int rows, int columns);
// 1 when, for an etched code, the two contexts are exchanged on pass (0-based)
// of thickness passes: after the pass at which the remaining thickness
// reaches half the thickness.
int XbaeEtchedSwapped(int code, int thickness, int pass);

// --- Tables ---------------------------------------------------------------------
//
// A table of rows x columns values is one allocation: the row pointers,
// then the rows. Every function answers the new table (none when it would
// be empty or when memory runs out: then the old one is kept and *ok is
// cleared).

template <typename T> T **XbaeTableAlloc(int rows, int columns, T fill) {
  if (rows <= 0 || columns <= 0)
    return nullptr;
  const size_t head = static_cast<size_t>(rows) * sizeof(T *);
  const size_t pad = (alignof(T) - head % alignof(T)) % alignof(T);
  char *block =
      static_cast<char *>(std::malloc(head + pad + static_cast<size_t>(rows) * static_cast<size_t>(columns) * sizeof(T)));
  if (!block)
    return nullptr;
  T **table = reinterpret_cast<T **>(block);
  T *cells = reinterpret_cast<T *>(block + head + pad);
  for (int r = 0; r < rows; r++) {
    table[r] = cells + static_cast<size_t>(r) * static_cast<size_t>(columns);
    for (int c = 0; c < columns; c++)
      table[r][c] = fill;
  }
  return table;
}

template <typename T> void XbaeTableFree(T **table) { std::free(table); }

// A copy of a caller's table (an array of row pointers to column arrays).
template <typename T> T **XbaeTableCopy(const T *const *source, int rows, int columns) {
  if (!source)
    return nullptr;
  T **table = XbaeTableAlloc<T>(rows, columns, T());
  for (int r = 0; table && r < rows; r++)
    for (int c = 0; c < columns; c++)
      table[r][c] = source[r] ? source[r][c] : T();
  return table;
}

// count rows of fill inserted before position (0..rows); row_values, when
// given, fills each new row from its columns entries instead.
template <typename T>
T **XbaeTableInsertRows(T **table, int rows, int columns, int position, int count, T fill, const T *row_values,
                        bool *ok) {
  T **grown = XbaeTableAlloc<T>(rows + count, columns, fill);
  if (!grown) {
    *ok = false;
    return table;
  }
  for (int r = 0; r < rows + count; r++) {
    for (int c = 0; c < columns; c++) {
      if (r < position)
        grown[r][c] = table ? table[r][c] : fill;
      else if (r < position + count)
        grown[r][c] = row_values ? row_values[c] : fill;
      else
        grown[r][c] = table ? table[r - count][c] : fill;
    }
  }
  std::free(table);
  return grown;
}

// Rows position..position+count-1 removed; each removed value goes to drop
// (may be none) first.
template <typename T>
T **XbaeTableDeleteRows(T **table, int rows, int columns, int position, int count, void (*drop)(T &), bool *ok) {
  if (!table)
    return nullptr;
  if (drop)
    for (int r = position; r < position + count; r++)
      for (int c = 0; c < columns; c++)
        drop(table[r][c]);
  if (rows - count <= 0) {
    std::free(table);
    return nullptr;
  }
  T **shrunk = XbaeTableAlloc<T>(rows - count, columns, T());
  if (!shrunk) {
    // Close the gap in place: the old block still holds enough rows.
    for (int r = position; r + count < rows; r++)
      for (int c = 0; c < columns; c++)
        table[r][c] = table[r + count][c];
    *ok = false;
    return table;
  }
  for (int r = 0; r < rows - count; r++)
    for (int c = 0; c < columns; c++)
      shrunk[r][c] = table[r < position ? r : r + count][c];
  std::free(table);
  return shrunk;
}

template <typename T>
T **XbaeTableDeleteColumns(T **table, int rows, int columns, int position, int count, void (*drop)(T &), bool *ok) {
  if (!table)
    return nullptr;
  if (drop)
    for (int r = 0; r < rows; r++)
      for (int c = position; c < position + count; c++)
        drop(table[r][c]);
  if (columns - count <= 0) {
    std::free(table);
    return nullptr;
  }
  T **shrunk = XbaeTableAlloc<T>(rows, columns - count, T());
  if (!shrunk) {
    *ok = false;
    for (int r = 0; r < rows; r++)
      for (int c = position; c + count < columns; c++)
        table[r][c] = table[r][c + count];
    return table; // each row closed up in place; its pointer is unchanged
  }
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < columns - count; c++)
      shrunk[r][c] = table[r][c < position ? c : c + count];
  std::free(table);
  return shrunk;
}

// Removes count entries at position from an array of n (memory kept).
template <typename T> void XbaeArrayRemove(T *array, int n, int position, int count) {
  if (!array)
    return;
  for (int i = position; i + count < n; i++)
    array[i] = array[i + count];
}

#endif
