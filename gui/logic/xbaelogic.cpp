// Sizes, layout, scroll limits, spans and cell borders of the matrix grid
// (see xbaelogic.h).
#include "xbaelogic.h"

#include <algorithm>

// Works out the geometry of the matrix grid from font metrics to cell borders. XbaeComputeSizes
// fills the row and column positions and the totals, XbaeComputeLayout divides the window among
// labels, bands and scroll bars using those sizes, and XbaeComputeScrollLimits combines both
// results for the scroll clamp. Positions are canvas coordinates that start after the labels, and
// each array holds one entry more than its spans, the last being the total. The functions keep no
// state between calls, so sizes and layout must be computed again, in that order, when their
// inputs change.
int XbaeCharsWidth(const XbaeMeasure &m, int n) {
  if (n <= 0)
    return 0;
  // Measured in pieces of a fixed sample, so that any count is measured.
  static const char sample[] = "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
  const int piece = static_cast<int>(sizeof sample - 1);
  int width = 0;
  for (int left = n; left > 0; left -= piece)
    width += m.width(sample, std::min(left, piece));
  return width;
}

// The leading count wins: with count 5, leading 4 and trailing 3 become 4 and 1. A negative count
// is raised to 0 first, because std::clamp needs its upper bound not below the lower one.
void XbaeClampFixed(int count, int *leading, int *trailing) {
  count = std::max(count, 0);
  *leading = std::clamp(*leading, 0, count);
  *trailing = std::clamp(*trailing, 0, count - *leading);
}

void XbaeLabelExtent(const XbaeMeasure &m, const char *label, int *width, int *height) {
  const char *line = label ? label : "";
  int w = 0, h = 0;
  // Each pass measures one line, so the height grows by one line even for a null or empty label,
  // and a newline at the end adds an empty line.
  for (;;) {
    const char *end = std::strchr(line, '\n');
    const int length = end ? static_cast<int>(end - line) : static_cast<int>(std::strlen(line));
    w = std::max(w, m.width(line, length));
    h += m.ascent + m.descent;
    if (!end)
      break;
    line = end + 1;
  }
  *width = w;
  *height = h;
}

void XbaeComputeSizes(const XbaeSizeInput &in, const XbaeMeasure &m, int *column_positions, int *row_positions,
                      XbaeSizes *out) {
  XbaeSizes s;
  const int inset = in.shadow_thickness + in.highlight_thickness;
  // The padding counts both sides of a cell: with the default margin 5, shadow 2 and highlight 2
  // it is 2 * (5 + 4) = 18.
  const int cell_pad_x = 2 * (in.margin_width + inset);
  s.text_height = m.ascent + m.descent;
  if (in.row_labels) {
    int widest = 0;
    for (int i = 0; i < in.rows; i++) {
      const char *label = in.row_labels[i] ? in.row_labels[i] : "";
      widest = std::max(widest, m.width(label, static_cast<int>(std::strlen(label))));
    }
    s.row_label_width = widest + cell_pad_x;
  }
  s.row_height = s.text_height + 2 * (in.margin_height + inset);
  // Without row labels this is 0, and the first column starts at the canvas edge.
  column_positions[0] = s.row_label_width;
  for (int j = 0; j < in.columns; j++) {
    int text_width;
    if (in.automatic && in.widths)
      text_width = in.widths[j];
    else
      text_width = XbaeCharsWidth(m, in.widths ? in.widths[j] : 10);
    if (in.column_labels) {
      int lw = 0, lh = 0;
      XbaeLabelExtent(m, in.column_labels[j], &lw, &lh);
      text_width = std::max(text_width, lw);
      s.column_label_height = std::max(s.column_label_height, lh);
    }
    // The stored width has 16 bits, so it is capped, while the position below uses the full width.
    // The stored value is raised to fit the label, so a later call starts from the raised width.
    if (in.automatic && in.widths)
      in.widths[j] = static_cast<uint16_t>(std::min(text_width, 0xFFFF));
    column_positions[j + 1] = column_positions[j] + text_width + cell_pad_x;
  }
  row_positions[0] = s.column_label_height;
  for (int i = 0; i < in.rows; i++)
    row_positions[i + 1] = row_positions[i] + s.row_height;
  s.total_width = column_positions[in.columns];
  s.total_height = row_positions[in.rows];
  int fc = in.fixed_columns, tc = in.trailing_fixed_columns, fr = in.fixed_rows, tr = in.trailing_fixed_rows;
  // The clamped counts index the position arrays below; unclamped ones could read outside them.
  XbaeClampFixed(in.columns, &fc, &tc);
  XbaeClampFixed(in.rows, &fr, &tr);
  s.fixed_columns_width = column_positions[fc] - column_positions[0];
  s.trailing_columns_width = s.total_width - column_positions[in.columns - tc];
  s.fixed_rows_height = row_positions[fr] - row_positions[0];
  s.trailing_rows_height = s.total_height - row_positions[in.rows - tr];
  *out = s;
}

void XbaeSplitBands(int visible, int fixed, int trailing, int out[3]) {
  // When both fixed bands fit they keep their sizes and the scrolling band takes the rest, which
  // may be 0.
  if (visible >= fixed + trailing) {
    out[0] = fixed;
    out[1] = visible - fixed - trailing;
    out[2] = trailing;
    return;
  }
  int divisor = fixed + trailing;
  if (divisor == 0)
    divisor = 1;
  // The space is shared in proportion, rounded down: visible 100 with bands 120 and 80 gives 60
  // and 40. The product is formed in long long so that it cannot overflow int.
  out[0] = static_cast<int>(static_cast<long long>(visible) * fixed / divisor);
  out[1] = 0;
  out[2] = static_cast<int>(static_cast<long long>(visible) * trailing / divisor);
}

XbaeLayout XbaeComputeLayout(const XbaeLayoutInput &in) {
  XbaeLayout l;
  const int width = std::max(in.width, 0), height = std::max(in.height, 0);
  const int base_w = std::max(width - 2 * in.shadow, 0), base_h = std::max(height - 2 * in.shadow, 0);
  int vw = 0, hh = 0;
  // Each bar takes room that can make the other necessary, hence two passes. With 200 x 200 inside
  // the shadow, a grid 210 wide and 190 high, bars of 15 and space 6, the first pass shows only
  // the horizontal bar. The second finds 200 - 27 = 173 < 190 and adds the vertical one.
  for (int pass = 0; pass < 2; pass++) {
    const int avail_h = base_h - (hh ? hh + 2 * in.space : 0);
    vw = in.v_managed && (in.v_policy == 0 || avail_h < in.sizes.total_height) ? in.v_bar_width : 0;
    const int avail_w = base_w - (vw ? vw + 2 * in.space : 0);
    hh = in.h_managed && (in.h_policy == 0 || avail_w < in.sizes.total_width) ? in.h_bar_height : 0;
  }
  l.v_bar_width = vw;
  l.h_bar_height = hh;
  l.v_extent = vw ? vw + 2 * in.space : 0;
  l.h_extent = hh ? hh + 2 * in.space : 0;
  l.frame_width = std::max(width - l.v_extent, 0);
  l.frame_height = std::max(height - l.h_extent, 0);
  const bool bars_left = in.placement == 0 || in.placement == 1;
  const bool bars_top = in.placement == 0 || in.placement == 2;
  const int ox = bars_left ? l.v_extent : 0, oy = bars_top ? l.h_extent : 0;
  l.origin_x = ox;
  l.origin_y = oy;
  const int rlw = in.sizes.row_label_width, clh = in.sizes.column_label_height;
  // Labels that leave no room for cells give way: the cells then take the whole width from the
  // origin.
  if (rlw + 2 * in.shadow < l.frame_width) {
    l.visible_width = l.frame_width - rlw - 2 * in.shadow;
    l.cell_x = ox + rlw + in.shadow;
  } else {
    l.visible_width = l.frame_width;
    l.cell_x = ox;
  }
  if (clh + 2 * in.shadow < l.frame_height) {
    l.visible_height = l.frame_height - clh - 2 * in.shadow;
    l.cell_y = oy + clh + in.shadow;
  } else {
    l.visible_height = l.frame_height;
    l.cell_y = oy;
  }
  l.frame_x = l.cell_x - in.shadow;
  l.frame_y = l.cell_y - in.shadow;
  // Until here the frame size meant the room left by the bars; from here it is the cell area with
  // its shadow.
  l.frame_width = l.visible_width + 2 * in.shadow;
  l.frame_height = l.visible_height + 2 * in.shadow;
  l.band_width[0] = rlw;
  l.band_height[0] = clh;
  // Entry 0 already holds the labels, so the split fills entries 1 to 3.
  XbaeSplitBands(l.visible_width, in.sizes.fixed_columns_width, in.sizes.trailing_columns_width, l.band_width + 1);
  XbaeSplitBands(l.visible_height, in.sizes.fixed_rows_height, in.sizes.trailing_rows_height, l.band_height + 1);
  // The bar runs along the scrolling band only, beginning below the fixed rows.
  if (vw) {
    l.vsb_y = l.cell_y + l.band_height[1];
    l.vsb_height = l.band_height[2];
    l.vsb_x = in.placement >= 2 ? l.frame_x + l.frame_width + in.space : l.frame_x - in.space - vw;
  }
  if (hh) {
    l.hsb_x = l.cell_x + l.band_width[1];
    l.hsb_width = l.band_width[2];
    l.hsb_y = in.placement == 1 || in.placement == 3 ? l.frame_y + l.frame_height + in.space
                                                     : l.frame_y - in.space - hh;
  }
  return l;
}

XbaeScrollLimits XbaeComputeScrollLimits(const XbaeSizes &s, const XbaeLayout &l) {
  XbaeScrollLimits m;
  // Scrolling starts after the labels and the leading band. With labels 40, leading band 60, total
  // 500 and trailing band 50, the minimum is 100 and the range 500 - 50 - 100 = 350.
  m.min_x = s.row_label_width + l.band_width[1];
  m.range_width = s.total_width - l.band_width[3] - m.min_x;
  m.min_y = s.column_label_height + l.band_height[1];
  m.range_height = s.total_height - l.band_height[3] - m.min_y;
  return m;
}

// With minimum 100, range 350 and a band of 200, the limit is 450, so position 300 becomes 250.
// The lower bound is applied last, so content narrower than the band rests at the minimum.
int XbaeClampScroll(int position, int band, int min, int range) {
  const int limit = min + range;
  if (position + band > limit)
    position = band > limit ? min : limit - band;
  return std::max(position, min);
}

// The scroll position is already a canvas coordinate, so no label or fixed size is added for band
// 2. The trailing band views the end of the canvas.
int XbaeBandView(int band, int label_size, int total, int trailing_band, int scroll_position) {
  switch (band) {
  case 0:
    return 0;
  case 1:
    return label_size;
  case 2:
    return scroll_position;
  default:
    return total - trailing_band;
  }
}

int XbaeBandOrigin(int band, int shadow, int label_size, const int band_sizes[4]) {
  if (band == 0)
    return 0;
  // The label size stands in for band_sizes[0], so the sum starts at band 1. With shadow 2, labels
  // 40 and bands 60 and 200, band 3 begins at 302.
  int at = shadow + label_size;
  for (int b = 1; b < band; b++)
    at += band_sizes[b];
  return at;
}

int XbaePreferredSize(const int *positions, int count, int visible, int shadow) {
  // An empty grid with no visible count asks for 10, which exceeds its count, and so gets 100.
  const int v = visible > 0 ? visible : count > 0 ? count : 10;
  if (v > count || !positions)
    return 100;
  return positions[v] + 2 * shadow;
}

int XbaeFirstSpan(const int *positions, int count, int value) {
  // positions ascend: the first i with positions[i + 1] > value.
  const int *end = positions + count + 1;
  // A value on a boundary belongs to the later span: with positions 0, 10, 30, value 10 gives 1
  // and value 30 gives 2, the count.
  const int *at = std::upper_bound(positions + 1, end, value);
  return static_cast<int>(at - (positions + 1));
}

int XbaeSpanAt(const int *positions, int count, int value) {
  // A count of zero or less comes back as it is, without reading positions, so a result of 0 does
  // not prove that a span exists.
  if (count <= 0 || value < positions[0])
    return count <= 0 ? count : 0;
  return XbaeFirstSpan(positions, count, value);
}

int XbaeAlignOffset(int alignment, int avail, int text_width) {
  // A text too wide starts at the left whatever the alignment, so its beginning stays in view.
  if (text_width >= avail)
    return 0;
  if (alignment == 1)
    return (avail - text_width) / 2;
  if (alignment == 2)
    return avail - text_width;
  return 0;
}

XbaeBorderPlan XbaeCellBorder(int grid_type, int shadow_code, int row, int column, int rows, int columns) {
  XbaeBorderPlan p;
  p.code = shadow_code;
  const unsigned all = XBAE_SIDE_TOP | XBAE_SIDE_LEFT | XBAE_SIDE_BOTTOM | XBAE_SIDE_RIGHT;
  switch (grid_type) {
  case 1:
    p.sides = all;
    p.code = 255;
    p.top_left_gc = p.bottom_right_gc = XBAE_GC_INVERSE;
    // Returns before the shadow codes are looked at, which would otherwise clear the sides for
    // code 255.
    return p;
  case 2:
    p.sides = all;
    break;
  case 3:
    p.sides = XBAE_SIDE_TOP | XBAE_SIDE_BOTTOM;
    if (row == 0)
      p.sides |= XBAE_SIDE_LEFT;
    if (row == rows - 1)
      p.sides |= XBAE_SIDE_RIGHT;
    break;
  case 4:
    p.sides = XBAE_SIDE_LEFT | XBAE_SIDE_RIGHT;
    if (column == 0)
      p.sides |= XBAE_SIDE_TOP;
    if (column == columns - 1)
      p.sides |= XBAE_SIDE_BOTTOM;
    break;
  case 5:
    p.sides = all;
    if (p.code >= 0 && p.code <= 3)
      p.code ^= 1; // 0 and 1, 2 and 3 exchanged
    break;
  default:
    return p; // no sides; the rectangle still shrinks
  }
  // Codes 1 and 3 use the same two contexts as 0 and 2 with the sides exchanged. For grid type 5
  // the code tested here is already the flipped one.
  if (p.code == 0 || p.code == 2) {
    p.top_left_gc = XBAE_GC_TOP_SHADOW;
    p.bottom_right_gc = XBAE_GC_BOTTOM_SHADOW;
  } else if (p.code == 1 || p.code == 3) {
    p.top_left_gc = XBAE_GC_BOTTOM_SHADOW;
    p.bottom_right_gc = XBAE_GC_TOP_SHADOW;
  } else {
    p.sides = 0; // a code of no shadow draws no lines of its own
  }
  return p;
}

int XbaeEtchedSwapped(int code, int thickness, int pass) {
  if (code != 2 && code != 3)
    return 0;
  // Exchanged after the pass whose remaining thickness reaches the half.
  const int half = thickness / 2;
  // Once reached, the exchange holds for all later passes. Thickness 4 has half 2, so passes 0 and
  // 1 are plain and 2 and 3 exchanged; thickness 5 changes from pass 3.
  for (int k = 0; k < pass; k++)
    if (thickness - (k + 1) == half)
      return 1;
  return 0;
}
