/* xrtdraw.cpp - laying charts out and drawing them through a device:
 * header, footer and legend, the value axis with its scale, bars, plotted
 * lines and pies of 2D charts (upright or inverted), 3D bars and surfaces
 * turned and tilted in view, coloured by distribution level; the layout is
 * kept for picking. */
#include "xrtintern.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Box {
  int l, t, r, b;
};

/* A value axis: its range and tick step. */
struct Axis {
  double min, max, step;
};

// The argument must be above zero, because its logarithm is taken; xrt_axis widens an empty range
// before calling. For 0.37 the power of ten is 0.1 and the fraction 3.7, so the step is 0.5.
double xrt_nice_step(double raw) {
  double p = std::pow(10.0, std::floor(std::log10(raw)));
  double f = raw / p;
  double n = f <= 1.0 ? 1.0 : f <= 2.0 ? 2.0 : f <= 5.0 ? 5.0 : 10.0;
  return n * p;
}

/* The scale for values in [lo, hi]: about five steps of 1, 2 or 5 times a
 * power of ten, the ends on whole steps. A zero range (all values equal)
 * gives an axis around the value. */
Axis xrt_axis(double lo, double hi) {
  // The negated comparison also catches a NaN end, which a plain lo > hi would let through. Such
  // input gets the axis for 0 to 1.
  if (!(lo <= hi) || !std::isfinite(lo) || !std::isfinite(hi)) {
    lo = 0;
    hi = 1;
  }
  // The step cannot be worked out from a width of zero. A lone 50 becomes 45 to 55, which gives a
  // step of 2 and an axis from 44 to 56; a lone 0 becomes -1 to 1.
  if (hi == lo) {
    double d = lo != 0.0 ? std::fabs(lo) * 0.1 : 1.0;
    lo -= d;
    hi += d;
  }
  double step = xrt_nice_step((hi - lo) / 5.0);
  Axis a;
  // The small tolerance absorbs division error: 0.3 / 0.1 comes out just under 3, and a bare floor
  // would start the axis a whole step too low. The ceil below is eased the same way in the other
  // direction.
  a.min = std::floor(lo / step + 1e-9) * step;
  a.max = std::ceil(hi / step - 1e-9) * step;
  /* Rounding may leave an end a hair inside the values: one step more. */
  if (a.min > lo)
    a.min -= step;
  if (a.max < hi)
    a.max += step;
  // The ends must differ, since the drawing code divides by max - min to turn a value into a
  // position.
  if (a.max <= a.min)
    a.max = a.min + step;
  a.step = step;
  return a;
}

std::string xrt_num(double v) {
  char buf[48];
  // Sums of tick steps leave residues: -0.3 + 0.1 * 3 is about 5.6e-17 and would be printed in
  // full instead of as 0.
  if (std::fabs(v) < 1e-12)
    v = 0.0;
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Scales the three low bytes of c separately and drops the top one. With f at most 1 no channel
// can spill into its neighbour; 200 at 0.7 becomes 140.
uint32_t xrt_shade(uint32_t c, double f) {
  auto ch = [&](int sh) { return static_cast<uint32_t>(std::lround(((c >> sh) & 0xFF) * f)) << sh; };
  return ch(0) | ch(8) | ch(16);
}

int xrt_round(double v) { return static_cast<int>(std::lround(v)); }

/* Not drawn: the hole value and above, values beyond any sensible scale,
 * and what is not a number. */
bool xrt_is_hole(double v) { return !std::isfinite(v) || v >= XRT_HOLE * 0.999 || v <= -1e300; }

/* Drawing context of one layout. */
struct Ctx {
  XrtChart *c;
  XrtDevice &dev;
  int W, H;
  double k; /* device pixels per screen pixel */
  uint32_t fg, bg, graph_bg, legend_bg;
  std::vector<Box> placed; /* the texts drawn so far */
  // Turns a length in screen pixels into device pixels, never below 1, so thin gaps and lines do
  // not vanish at a low resolution. With k = 2, px(3) is 6.
  int px(double v) const { return std::max(1, xrt_round(v * k)); }
  /* Draws s with its top left corner at (tx, ty), moved as far as needed
   * to lie inside the picture. A label that may be left out (thin) is left
   * out when it would cover a text drawn before: many labels on a short
   * axis show every second, third ... one, each whole. True when drawn. */
  bool put(int tx, int ty, const std::string &text, const XrtFont &f, bool thin, int most = 0) {
    if (text.empty())
      return false;
    int w = 0, h = 0;
    std::string s = text;
    dev.text_size(s.c_str(), f, &w, &h);
    /* Wider than the picture (or than most, when given): as much as fits,
     * and "..." to say so. */
    const int room = most > 0 ? std::min(most, W) : W;
    // The first round takes off one character and adds the dots; later rounds take off the dots
    // and one more character, four in all. So "Revenue" becomes "Revenu...", then "Reven...". The
    // loop ends at three characters, and if those are still too wide nothing is drawn.
    while (w > room && s.size() > 3) {
      s.erase(s.size() - (s.size() > 3 && s.compare(s.size() - 3, 3, "...") == 0 ? 4 : 1));
      s += "...";
      dev.text_size(s.c_str(), f, &w, &h);
    }
    if (w > room)
      return false;
    // The inner max keeps the upper bound from falling below 0, as std::clamp requires ordered
    // bounds. Text taller than the picture is therefore pinned to the top.
    tx = std::clamp(tx, 0, std::max(0, W - w));
    ty = std::clamp(ty, 0, std::max(0, H - h));
    Box b{tx, ty, tx + w, ty + h};
    // Boxes that merely touch do not overlap, as right and bottom are exclusive. Only thin labels
    // make this test, but every drawn text is recorded below, so whatever must appear has to be
    // put before the thin labels that should avoid it.
    if (thin)
      for (const Box &o : placed)
        if (b.l < o.r && o.l < b.r && b.t < o.b && o.t < b.b)
          return false;
    dev.text(tx, ty, s.c_str(), f, fg);
    placed.push_back(b);
    return true;
  }
};

/* Header lines from the top, footer lines from the bottom; the space left. */
Box xrt_titles(Ctx &x) {
  XrtChart *c = x.c;
  Box area{0, 0, x.W, x.H};
  int y = x.px(4);
  for (auto &line : xrt_list(c, XRTN_HEADER_STRINGS)) {
    int w = 0, h = 0;
    x.dev.text_size(line.c_str(), c->font(XRTN_HEADER_FONT), &w, &h);
    x.put((x.W - w) / 2, y, line, c->font(XRTN_HEADER_FONT), false);
    y += h;
  }
  area.t = y + x.px(4);
  // The inner edges of header and footer are kept because XrtPick tells its regions apart by them.
  c->lay.header_b = area.t;
  auto footer = xrt_list(c, XRTN_FOOTER_STRINGS);
  int fy = x.H - x.px(4);
  // Walked from the last line to the first, since y moves upwards from the bottom edge; the lines
  // still read in their listed order. Each height is subtracted before drawing because put takes
  // the top edge.
  for (auto it = footer.rbegin(); it != footer.rend(); ++it) {
    int w = 0, h = 0;
    x.dev.text_size(it->c_str(), c->font(XRTN_FOOTER_FONT), &w, &h);
    fy -= h;
    x.put((x.W - w) / 2, fy, *it, c->font(XRTN_FOOTER_FONT), false);
  }
  area.b = fy - x.px(4);
  c->lay.footer_t = area.b;
  return area;
}

/* Legend entries (swatch colour and text) at the right of the area; the
 * area left for the graph. */
Box xrt_legend(Ctx &x, Box area, const std::vector<std::pair<uint32_t, std::string>> &entries, int font_id) {
  XrtChart *c = x.c;
  // An empty rectangle contains no point, so on each early return below XrtPick finds no legend.
  c->lay.legend_l = c->lay.legend_t = c->lay.legend_r = c->lay.legend_b = 0;
  if (entries.empty() || c->get_int(XRTN_LEGEND_SHOW, 1) == 0)
    return area;
  const XrtFont &f = c->font(font_id);
  int tw = 0, th = 0;
  for (auto &e : entries) {
    int w = 0, h = 0;
    x.dev.text_size(e.second.c_str(), f, &w, &h);
    tw = std::max(tw, w);
    th = std::max(th, h);
  }
  int sw = x.px(10), pad = x.px(5);
  /* As many entries a column as the height holds; more columns when the
   * entries are many. */
  const int row_h = th + x.px(3);
  const int n = static_cast<int>(entries.size());
  // With a height of 100, a pad of 5 and rows of 18, a column holds (100 - 10) / 18 = 5 entries,
  // and 12 entries take 3 columns. At least one row is assumed even where none fits; the height
  // test below then drops the legend.
  const int per_col = std::max(1, std::min(n, ((area.b - area.t) - 2 * pad) / std::max(row_h, 1)));
  const int cols = (n + per_col - 1) / per_col;
  int lh = pad + per_col * row_h + pad;
  if (lh > area.b - area.t)
    return area; /* no room: no legend */
  /* At most half the width: entries too wide for their column end in
   * "..." (their beginning kept); a column narrower than a few letters
   * leaves the legend out. */
  const int half = (area.r - area.l) / 2;
  if (pad + cols * (sw + pad + tw + pad) > half) {
    int dots = 0, dh = 0;
    x.dev.text_size("W...", f, &dots, &dh);
    // Solves the width formula for the text width. With half = 205, pad = 5, sw = 10 and two
    // columns, 200 / 2 - 10 - 10 leaves 80, and 5 + 2 * 100 is 205 again.
    tw = (half - pad) / cols - sw - 2 * pad;
    if (tw < dots)
      return area;
  }
  const int col_w = sw + pad + tw + pad;
  int lw = pad + cols * col_w;
  int l = area.r - x.px(6) - lw, t = area.t + std::max(0, ((area.b - area.t) - lh) / 2);
  x.dev.fill_rect(l, t, l + lw, t + lh, x.legend_bg);
  x.dev.line(l, t, l + lw - 1, t, x.fg, 1);
  x.dev.line(l + lw - 1, t, l + lw - 1, t + lh - 1, x.fg, 1);
  x.dev.line(l + lw - 1, t + lh - 1, l, t + lh - 1, x.fg, 1);
  x.dev.line(l, t + lh - 1, l, t, x.fg, 1);
  for (int i = 0; i < n; ++i) {
    const auto &e = entries[static_cast<size_t>(i)];
    // Entries run down a column before the next one starts: with five to a column, entry 7 stands
    // in column 1, row 2.
    int ex = l + pad + (i / per_col) * col_w, y = t + pad + (i % per_col) * row_h;
    int sy = y + (th - sw) / 2;
    x.dev.fill_rect(ex, sy, ex + sw, sy + sw, e.first);
    // The text width is passed as the limit, so put shortens an entry instead of letting it run
    // into the next column.
    x.put(ex + sw + pad, y, e.second, f, false, tw);
  }
  c->lay.legend_l = l;
  c->lay.legend_t = t;
  c->lay.legend_r = l + lw;
  c->lay.legend_b = t + lh;
  // The graph must be laid out in the returned area, which now ends left of the legend.
  area.r = l - x.px(6);
  return area;
}

uint32_t xrt_style_color(XrtChart *c, int set) {
  const XrtDataStyle *s = XrtGetNthDataStyle(c, set);
  return s ? s->color & 0xFFFFFF : 0;
}

/* Takes g as the graph (plotting area) and fills it; false when it is
 * smaller than min pixels either way (nothing more is drawn). */
bool xrt_set_graph(Ctx &x, const Box &g, int min) {
  // On failure the graph rectangle in the layout stays at the zeros set by XrtDrawToDevice, so no
  // point is picked as lying in the graph.
  if (g.r - g.l < min || g.b - g.t < min)
    return false;
  x.c->lay.graph_l = g.l;
  x.c->lay.graph_t = g.t;
  x.c->lay.graph_r = g.r;
  x.c->lay.graph_b = g.b;
  x.dev.fill_rect(g.l, g.t, g.r, g.b, x.graph_bg);
  return true;
}

/* A single text property, empty when unset. */
std::string xrt_text(const XrtChart *c, int id) {
  auto it = c->texts.find(id);
  return it == c->texts.end() ? std::string() : it->second;
}

void xrt_box_outline(XrtDevice &dev, const Box &b, uint32_t color) {
  // Right and bottom of a Box are exclusive, so the lines run on the last pixels inside it.
  dev.line(b.l, b.t, b.r - 1, b.t, color, 1);
  dev.line(b.r - 1, b.t, b.r - 1, b.b - 1, color, 1);
  dev.line(b.r - 1, b.b - 1, b.l, b.b - 1, color, 1);
  dev.line(b.l, b.b - 1, b.l, b.t, color, 1);
}

/* ---- 2D: bars and plot -------------------------------------------------------------------- */
void xrt_draw_cartesian(Ctx &x, Box area, int type) {
  XrtChart *c = x.c;
  const XrtData *d = c->data;
  int nsets = d ? d->nsets : 0;
  int np = d ? static_cast<int>(d->x.size()) : 0;
  bool inverted = c->get_int(XRTN_INVERT, 0) != 0;
  const XrtFont &af = c->font(XRTN_AXIS_FONT);

  // Starting from plus and minus infinity leaves lo above hi when there is no drawable value at
  // all, which is the test made after the loop.
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (int s = 0; s < nsets; ++s)
    for (int p = 0; p < np; ++p) {
      double v = d->y[static_cast<size_t>(s)][static_cast<size_t>(p)];
      if (xrt_is_hole(v))
        continue;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  if (lo > hi)
    lo = hi = 0.0;
  // Bars grow from zero, so zero has to be on the axis even if all values are, say, between 80 and
  // 90.
  if (type == XRT_TYPE_BAR) {
    lo = std::min(lo, 0.0);
    hi = std::max(hi, 0.0);
  }
  Axis ax = xrt_axis(lo, hi);
  std::vector<std::string> ticks;
  // Rounded, not truncated: the quotient may lie just under a whole number, and the last tick
  // would be lost.
  int nticks = static_cast<int>(std::lround((ax.max - ax.min) / ax.step));
  for (int i = 0; i <= nticks; ++i)
    ticks.push_back(xrt_num(ax.min + ax.step * i));

  auto labels = xrt_list(c, XRTN_POINT_LABELS);
  /* x positions of the plot: the data's x values. */
  double xlo = 0, xhi = 1;
  if (type == XRT_TYPE_PLOT && np > 0) {
    xlo = *std::min_element(d->x.begin(), d->x.end());
    xhi = *std::max_element(d->x.begin(), d->x.end());
    // A margin of a twentieth on each side keeps the outer points off the frame. When all x values
    // are equal the margin is 1, which also keeps xhi - xlo from being zero where positions are
    // divided by it.
    double pad = xhi > xlo ? (xhi - xlo) * 0.05 : 1.0;
    xlo -= pad;
    xhi += pad;
  }

  int th = 0, vw = 0, cw = 0, w = 0;
  for (auto &t : ticks) {
    x.dev.text_size(t.c_str(), af, &w, &th);
    vw = std::max(vw, w);
  }
  // Labels beyond the number of points are not drawn, so they must not widen the margin either.
  for (int p = 0; p < np && p < static_cast<int>(labels.size()); ++p) {
    x.dev.text_size(labels[static_cast<size_t>(p)].c_str(), af, &w, &th);
    cw = std::max(cw, w);
  }
  if (th == 0)
    x.dev.text_size("0", af, &w, &th);
  std::string cat_title = xrt_text(c, XRTN_XAXIS_TITLE), val_title = xrt_text(c, XRTN_YAXIS_TITLE);
  // Inverting swaps the places of the two titles, as each one follows its axis: upright, the
  // category title stands below and the value title above.
  std::string below = inverted ? val_title : cat_title, above = inverted ? cat_title : val_title;

  Box g = area;
  // The left margin is as wide as the widest label standing there: the point labels when inverted,
  // the tick numbers when upright.
  g.l += (inverted ? cw : vw) + x.px(8);
  g.r -= x.px(10);
  g.t += above.empty() ? x.px(6) : th + x.px(8);
  g.b -= th + x.px(8) + (below.empty() ? 0 : th + x.px(4));
  if (!xrt_set_graph(x, g, 4))
    return;

  /* Value axis: pixel of a value. */
  int vp0 = inverted ? g.l : g.b - 1, vp1 = inverted ? g.r - 1 : g.t;
  auto vpix = [&](double v) {
    v = std::clamp(v, ax.min, ax.max);
    return xrt_round(vp0 + (v - ax.min) / (ax.max - ax.min) * (vp1 - vp0));
  };
  c->lay.axis_min = ax.min;
  c->lay.axis_max = ax.max;
  c->lay.axis_pmin = vp0;
  c->lay.axis_pmax = vp1;
  /* Category axis: pixel of a fraction of it. */
  int cp0 = inverted ? g.t : g.l, cp1 = inverted ? g.b : g.r;
  auto cpix = [&](double f) { return xrt_round(cp0 + f * (cp1 - cp0)); };
  // The rest of the drawing works in category and value pixels; only this swaps them into x and y,
  // so the same bar and plot code serves both directions.
  auto at = [&](int cat, int val) { return inverted ? XrtPoint{val, cat} : XrtPoint{cat, val}; };

  /* The axis titles, then the labels around them. */
  if (!below.empty()) {
    int tw = 0, h = 0;
    x.dev.text_size(below.c_str(), af, &tw, &h);
    x.put((g.l + g.r - tw) / 2, g.b + th + x.px(8), below, af, false);
  }
  if (!above.empty())
    x.put(g.l, g.t - th - x.px(4), above, af, false);

  /* Ticks, grid lines and their labels. */
  for (int i = 0; i <= nticks; ++i) {
    int p = vpix(ax.min + ax.step * i);
    int tw = 0, h = 0;
    x.dev.text_size(ticks[static_cast<size_t>(i)].c_str(), af, &tw, &h);
    if (inverted) {
      x.dev.line(p, g.b, p, g.b + x.px(3), x.fg, 1);
      // Tick numbers are thin labels: where they crowd, put leaves some out, while the tick marks
      // are all drawn.
      x.put(p - tw / 2, g.b + x.px(4), ticks[static_cast<size_t>(i)], af, true);
    } else {
      x.dev.line(g.l - x.px(3), p, g.l, p, x.fg, 1);
      x.put(g.l - x.px(5) - tw, p - h / 2, ticks[static_cast<size_t>(i)], af, true);
    }
  }
  xrt_box_outline(x.dev, g, x.fg);

  auto cat_label = [&](int p, double f) {
    if (p >= static_cast<int>(labels.size()) || labels[static_cast<size_t>(p)].empty())
      return;
    const char *s = labels[static_cast<size_t>(p)].c_str();
    int tw = 0, h = 0;
    x.dev.text_size(s, af, &tw, &h);
    int cpos = cpix(f);
    if (inverted)
      x.put(g.l - x.px(5) - tw, cpos - h / 2, s, af, true);
    else
      x.put(cpos - tw / 2, g.b + x.px(4), s, af, true);
  };

  // The pixel from which bars grow. The axis of a bar chart was stretched to include zero, so
  // there it is the pixel of zero itself.
  int base = vpix(std::clamp(0.0, ax.min, ax.max));
  if (type == XRT_TYPE_BAR) {
    // Each point has an equal slot, a tenth of it free at either end and the rest shared by the
    // sets. With 4 points and 2 sets a slot is 0.25 and a bar 0.1, so set 1 of point 1 spans 0.375
    // to 0.475 of the axis.
    double slot = 1.0 / std::max(np, 1);
    double barw = slot * 0.8 / std::max(nsets, 1);
    for (int p = 0; p < np; ++p) {
      cat_label(p, slot * (p + 0.5));
      for (int s = 0; s < nsets; ++s) {
        double v = d->y[static_cast<size_t>(s)][static_cast<size_t>(p)];
        if (xrt_is_hole(v))
          continue;
        int a = cpix(slot * p + slot * 0.1 + barw * s), b = cpix(slot * p + slot * 0.1 + barw * (s + 1));
        // With many points a bar can round to no width; it still gets one pixel, so it can be seen
        // and picked.
        if (b <= a)
          b = a + 1;
        int end = vpix(v);
        // Ordering the two ends serves negative values and the inverted chart alike, where the
        // bar's end may lie on either side of the base. A value of zero still gives a bar one
        // pixel thick.
        int v0 = std::min(base, end), v1 = std::max(base, end);
        XrtPoint p0 = at(a, v0), p1 = at(b - 1, v1);
        Box bar{p0.x, p0.y, p1.x + 1, p1.y + 1};
        uint32_t col = xrt_style_color(c, s);
        x.dev.fill_rect(bar.l, bar.t, bar.r, bar.b, col);
        // The kind stays 0, which XrtPick measures as a rectangle.
        XrtHit h{};
        h.set = s;
        h.point = p;
        h.l = bar.l;
        h.t = bar.t;
        h.r = bar.r;
        h.b = bar.b;
        // The point reported for a bar is the middle of its value end, not the middle of its area.
        XrtPoint top = at((a + b - 1) / 2, end);
        h.cx = top.x;
        h.cy = top.y;
        c->lay.hits.push_back(h);
      }
    }
  } else {
    auto xf = [&](double xv) { return (xv - xlo) / (xhi - xlo); };
    for (int p = 0; p < np; ++p)
      cat_label(p, xf(d->x[static_cast<size_t>(p)]));
    for (int s = 0; s < nsets; ++s) {
      const XrtDataStyle *st = XrtGetNthDataStyle(c, s);
      uint32_t col = st->color & 0xFFFFFF;
      bool have = false;
      XrtPoint prev{};
      for (int p = 0; p < np; ++p) {
        double v = d->y[static_cast<size_t>(s)][static_cast<size_t>(p)];
        // A hole cuts the line: the next drawable point starts a new stretch instead of being
        // joined across the gap.
        if (xrt_is_hole(v)) {
          have = false;
          continue;
        }
        XrtPoint q = at(cpix(xf(d->x[static_cast<size_t>(p)])), vpix(v));
        if (have)
          x.dev.line(prev.x, prev.y, q.x, q.y, col, x.px(std::max(1, st->line_width)));
        prev = q;
        have = true;
        // Half the marker size, from a point size of at least 3. A size of 7 at k = 1 gives r = 3
        // and a square of 7 pixels. The hit below uses it even when no marker is drawn, so the
        // points of a bare line can be picked too.
        int r = std::max(1, x.px(std::max(st->point_size, 3)) / 2);
        if (st->point_style != 0)
          x.dev.fill_rect(q.x - r, q.y - r, q.x + r + 1, q.y + r + 1, col);
        XrtHit h{};
        h.set = s;
        h.point = p;
        h.l = q.x - r;
        h.t = q.y - r;
        h.r = q.x + r + 1;
        h.b = q.y + r + 1;
        h.cx = q.x;
        h.cy = q.y;
        c->lay.hits.push_back(h);
      }
    }
  }
}

/* ---- 2D: pies ------------------------------------------------------------------------------- */
void xrt_draw_pies(Ctx &x, Box area) {
  // Draws one pie per point, with the sets as its slices, in a grid of equal cells.
  XrtChart *c = x.c;
  const XrtData *d = c->data;
  int nsets = d ? d->nsets : 0;
  int np = d ? static_cast<int>(d->x.size()) : 0;
  const XrtFont &af = c->font(XRTN_AXIS_FONT);
  Box g{area.l + x.px(6), area.t + x.px(4), area.r - x.px(6), area.b - x.px(4)};
  if (!xrt_set_graph(x, g, 4))
    return;
  if (np == 0)
    return;
  auto labels = xrt_list(c, XRTN_POINT_LABELS);
  // A grid as near to square as the count allows: 5 points give 3 columns and 2 rows.
  int cols = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(np))));
  int rows = (np + cols - 1) / cols;
  double cw = (g.r - g.l) / static_cast<double>(cols), ch = (g.b - g.t) / static_cast<double>(rows);
  int tw = 0, th = 0;
  x.dev.text_size("0", af, &tw, &th);
  for (int p = 0; p < np; ++p) {
    int col = p % cols, row = p / cols;
    // One text line at the bottom of the cell is kept for the label, so the pie is centred in what
    // remains. The radius is at most 40 percent of the smaller side, with a minimum of 2 pixels.
    double cx = g.l + cw * (col + 0.5), cy = g.t + ch * row + (ch - th) / 2.0;
    double r = std::max(2.0, std::min(cw, ch - th) * 0.4);
    double total = 0;
    for (int s = 0; s < nsets; ++s) {
      double v = d->y[static_cast<size_t>(s)][static_cast<size_t>(p)];
      // The total has to skip the same values as the slice loop below; otherwise the slices would
      // not add up to a full circle.
      if (!xrt_is_hole(v) && v > 0)
        total += v;
    }
    if (total <= 0) {
      /* Nothing to share out: the pie's outline. */
      std::vector<XrtPoint> ring;
      for (int i = 0; i < 120; ++i)
        ring.push_back({xrt_round(cx + r * std::sin(2 * kPi * i / 120)), xrt_round(cy - r * std::cos(2 * kPi * i / 120))});
      x.dev.polygon(ring.data(), static_cast<int>(ring.size()), x.graph_bg, x.fg);
    } else {
      double a = 0;
      for (int s = 0; s < nsets; ++s) {
        double v = d->y[static_cast<size_t>(s)][static_cast<size_t>(p)];
        if (xrt_is_hole(v) || v <= 0)
          continue;
        // Each slice begins where the last one ended. Values 1 and 3 give a slice from 0 to a
        // quarter of the round and one from there to the full round.
        double a1 = a + 2 * kPi * v / total;
        /* A slice of the whole round is the circle, without the radius. */
        bool whole = a1 - a >= 2 * kPi - 1e-9;
        std::vector<XrtPoint> poly;
        if (!whole)
          poly.push_back({xrt_round(cx), xrt_round(cy)});
        // The arc gets points in proportion to its angle, about 120 for a full round and 31 steps
        // for a quarter; the minimum of 2 keeps a sliver a polygon.
        int steps = std::max(2, static_cast<int>((a1 - a) / (2 * kPi) * 120) + 1);
        for (int i = 0; i <= steps; ++i) {
          double t = a + (a1 - a) * i / steps;
          poly.push_back({xrt_round(cx + r * std::sin(t)), xrt_round(cy - r * std::cos(t))});
        }
        uint32_t colr = xrt_style_color(c, s);
        x.dev.polygon(poly.data(), static_cast<int>(poly.size()), colr, x.fg);
        XrtHit h{};
        h.kind = 1;
        h.set = s;
        h.point = p;
        h.pie_cx = xrt_round(cx);
        h.pie_cy = xrt_round(cy);
        h.pie_r = xrt_round(r);
        h.a0 = a;
        h.a1 = a1;
        double mid = (a + a1) / 2;
        // The point reported for a slice lies on its middle angle at 0.6 of the radius, so it is
        // inside the slice rather than on a border.
        h.cx = xrt_round(cx + r * 0.6 * std::sin(mid));
        h.cy = xrt_round(cy - r * 0.6 * std::cos(mid));
        c->lay.hits.push_back(h);
        a = a1;
      }
    }
    if (p < static_cast<int>(labels.size()) && !labels[static_cast<size_t>(p)].empty()) {
      const char *s = labels[static_cast<size_t>(p)].c_str();
      int w = 0, h = 0;
      x.dev.text_size(s, af, &w, &h);
      x.put(xrt_round(cx) - w / 2, xrt_round(cy + r) + x.px(2), s, af, true);
    }
  }
}

/* ---- 3D ---------------------------------------------------------------------------------------- */
struct V3 {
  double x, y, z;
};

// A quadrilateral waiting to be drawn. It must have exactly four points, as the depth is averaged
// over four and the drawing loop reads four.
struct Face {
  std::vector<V3> pts;
  uint32_t fill;
  double depth;
  int cell_ix, cell_iy; /* a cell's top face: its cell; else -1 */
};

const uint32_t kLevelColors[] = {0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF,
                                 0xFF00FF, 0x00A5FF, 0x800080, 0x808080, 0x2A2AA5};

// The index of the last level not above v, which takes the levels to be in ascending order. With
// levels 0, 10 and 20, the value 15 gives 1; a value below the first level also gives 0.
int xrt_level(const std::vector<double> &levels, double v) {
  int lv = 0;
  for (size_t i = 0; i < levels.size(); ++i)
    if (v >= levels[i])
      lv = static_cast<int>(i);
  return lv;
}

void xrt_draw_3d(Ctx &x, Box area) {
  XrtChart *c = x.c;
  const Xrt3dData *g = c->grid;
  bool ok = g && g->nx > 0 && g->ny > 0 && g->values;
  const Xrt3dData *g2 = c->grid2;
  // The second grid only supplies colours. It is read with the indices of the first, so it is
  // ignored unless both dimensions agree.
  bool use2 = ok && g2 && g2->values && g2->nx == g->nx && g2->ny == g->ny;
  int type = c->get_int(XRT3DN_TYPE, XRT3D_TYPE_SURFACE);
  const XrtFont &af = c->font(XRTN_AXIS_FONT);

  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  if (ok)
    for (int i = 0; i < g->nx; ++i)
      for (int j = 0; j < g->ny; ++j) {
        double v = g->values[i][j];
        if (v == g->hole || xrt_is_hole(v))
          continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
  if (lo > hi)
    lo = hi = 0.0;
  // A surface patch joins four neighbouring values, so a grid less than two wide either way is
  // shown as bars. Without usable data this only chooses an axis that includes zero; floor and
  // axis are still drawn.
  bool bars = type == XRT3D_TYPE_BAR || !ok || g->nx < 2 || g->ny < 2;
  if (bars) {
    lo = std::min(lo, 0.0);
    hi = std::max(hi, 0.0);
  }
  Axis ax = xrt_axis(lo, hi);

  /* Distribution levels: the table, else ten equal steps of the axis. */
  std::vector<double> levels;
  if (c->distn)
    levels.assign(c->distn->levels, c->distn->levels + c->distn->nlevels);
  else
    for (int i = 0; i < 10; ++i)
      levels.push_back(ax.min + (ax.max - ax.min) * i / 10.0);
  std::vector<std::pair<uint32_t, std::string>> entries;
  for (size_t i = 0; i < levels.size(); ++i)
    entries.emplace_back(Xrt3dLevelColor(static_cast<int>(i)), xrt_num(levels[i]));
  // The legend comes before the graph because it decides how much width the graph has.
  area = xrt_legend(x, area, entries, XRTN_FOOTER_FONT);
  Box gb{area.l + x.px(10), area.t + x.px(6), area.r - x.px(10), area.b - x.px(6)};
  if (!xrt_set_graph(x, gb, 8))
    return;
  c->lay.axis_min = ax.min;
  c->lay.axis_max = ax.max;

  // Without data the floor counts as one cell, which keeps the divisions by nx and ny valid.
  int nx = ok ? g->nx : 1, ny = ok ? g->ny : 1;
  // The sign of a scale is ignored and the lower limit keeps the box from collapsing to a plane.
  double xs = std::max(0.05, std::fabs(c->get_real(XRT3DN_XSCALE, 1.0)));
  double ys = std::max(0.05, std::fabs(c->get_real(XRT3DN_YSCALE, 1.0)));
  double zs = std::max(0.05, std::fabs(c->get_real(XRT3DN_ZSCALE, 1.0)));
  double turn = c->get_real(XRT3DN_XROTATION, 45.0) * kPi / 180.0;
  double elev = -c->get_real(XRT3DN_ZROTATION, -25.0) * kPi / 180.0;
  double persp = c->get_real(XRT3DN_PERSPECTIVE, 0.0);

  /* World: x, y across the floor (cells span [i, i+1]), z up. */
  auto world = [&](double u, double v, double z) {
    // The box is centred on the origin, so turning it does not shift it. With nx = 4 and xs = 1, u
    // = 1 gives x = -0.25. Values outside the axis are held at its ends.
    return V3{(u / nx - 0.5) * xs, (v / ny - 0.5) * ys, ((std::clamp(z, ax.min, ax.max) - ax.min) / (ax.max - ax.min) - 0.5) * zs};
  };
  /* View: screen x, screen up, depth (larger is farther). */
  auto view = [&](V3 p) {
    // First a turn about the vertical axis, then a tilt that mixes height with the turned y. The
    // depth comes from the same tilt and is returned without the perspective factor, for sorting.
    double x1 = p.x * std::cos(turn) - p.y * std::sin(turn);
    double y1 = p.x * std::sin(turn) + p.y * std::cos(turn);
    double up = p.z * std::cos(elev) + y1 * std::sin(elev);
    double depth = y1 * std::cos(elev) - p.z * std::sin(elev);
    double f = 1.0;
    if (persp > 0) {
      double dist = persp / 100.0;
      // Nearer points are enlarged and farther ones reduced. A setting of 300 gives a distance of
      // 3, so depth 0.5 is scaled by 3 / 3.5 and depth -0.5 by 3 / 2.5. The lower limit of 0.2
      // keeps the divisor positive for points close to the eye.
      f = dist / std::max(0.2, dist + depth);
    }
    return V3{x1 * f, up * f, depth};
  };
  /* Fit the box's corners into the graph. */
  double minx = 1e300, maxx = -1e300, miny = 1e300, maxy = -1e300;
  for (int i = 0; i < 8; ++i) {
    // The three bits of i choose the side of the box on each axis, which yields all eight corners.
    V3 v = view(V3{(i & 1 ? 0.5 : -0.5) * xs, (i & 2 ? 0.5 : -0.5) * ys, (i & 4 ? 0.5 : -0.5) * zs});
    minx = std::min(minx, v.x);
    maxx = std::max(maxx, v.x);
    miny = std::min(miny, v.y);
    maxy = std::max(maxy, v.y);
  }
  int th = 0, tw = 0;
  x.dev.text_size("0", af, &tw, &th);
  // Room for labels is kept around the box: four text heights at either side and three in all
  // above and below.
  double availw = (gb.r - gb.l) - 2.0 * th * 4, availh = (gb.b - gb.t) - 3.0 * th;
  double scale = std::max(1.0, std::min(availw / std::max(maxx - minx, 1e-9), availh / std::max(maxy - miny, 1e-9)));
  // The middle of the projected box is placed on the middle of the graph. The vertical sign is
  // reversed here and in screen, as pixels grow downwards.
  double ox = (gb.l + gb.r) / 2.0 - scale * (minx + maxx) / 2.0;
  double oy = (gb.t + gb.b) / 2.0 + scale * (miny + maxy) / 2.0;
  auto screen = [&](V3 w) {
    V3 v = view(w);
    return XrtPoint{xrt_round(ox + scale * v.x), xrt_round(oy - scale * v.y)};
  };

  /* Floor and the value axis at the left back corner. */
  V3 f00 = world(0, 0, ax.min), f10 = world(nx, 0, ax.min), f11 = world(nx, ny, ax.min), f01 = world(0, ny, ax.min);
  XrtPoint q[4] = {screen(f00), screen(f10), screen(f11), screen(f01)};
  x.dev.polygon(q, 4, xrt_shade(x.graph_bg, 0.92), x.fg);
  XrtPoint z0 = screen(world(0, ny, ax.min)), z1 = screen(world(0, ny, ax.max));
  x.dev.line(z0.x, z0.y, z1.x, z1.y, x.fg, 1);
  // Only the vertical pixels of the axis are kept. The maximum is normally higher on the screen
  // and so the smaller number.
  c->lay.axis_pmin = z0.y;
  c->lay.axis_pmax = z1.y;
  int nticks = static_cast<int>(std::lround((ax.max - ax.min) / ax.step));
  for (int i = 0; i <= nticks; ++i) {
    XrtPoint p = screen(world(0, ny, ax.min + ax.step * i));
    x.dev.line(p.x - x.px(3), p.y, p.x, p.y, x.fg, 1);
  }

  // Faces are collected first and drawn later from far to near, so that nearer ones cover those
  // behind them.
  std::vector<Face> faces;
  auto level_color = [&](int i, int j, double v) {
    double cv = use2 ? g2->values[i][j] : v;
    return Xrt3dLevelColor(xrt_level(levels, cv));
  };
  auto add_face = [&](std::vector<V3> pts, uint32_t fill, int ci, int cj) {
    double depth = 0;
    for (auto &p : pts)
      depth += view(p).z;
    faces.push_back(Face{std::move(pts), fill, depth / 4.0, ci, cj});
  };
  if (ok && bars) {
    double base = std::clamp(0.0, ax.min, ax.max);
    for (int i = 0; i < g->nx; ++i)
      for (int j = 0; j < g->ny; ++j) {
        double v = g->values[i][j];
        if (v == g->hole || xrt_is_hole(v))
          continue;
        uint32_t col = level_color(i, j, v);
        // Bars leave 0.15 of a cell free on each side, so neighbours stay apart.
        double u0 = i + 0.15, u1 = i + 0.85, v0 = j + 0.15, v1 = j + 0.85;
        // Below zero the value is the lower end and zero the upper one, so the top face of a
        // negative bar lies at the base.
        double zb = std::min(base, v), zt = std::max(base, v);
        V3 b00 = world(u0, v0, zb), b10 = world(u1, v0, zb), b11 = world(u1, v1, zb), b01 = world(u0, v1, zb);
        V3 t00 = world(u0, v0, zt), t10 = world(u1, v0, zt), t11 = world(u1, v1, zt), t01 = world(u0, v1, zt);
        uint32_t side = xrt_shade(col, 0.7), side2 = xrt_shade(col, 0.55);
        add_face({b00, b10, t10, t00}, side, -1, -1);
        add_face({b10, b11, t11, t10}, side2, -1, -1);
        add_face({b11, b01, t01, t11}, side, -1, -1);
        add_face({b01, b00, t00, t01}, side2, -1, -1);
        // Only the top face carries the cell's indices, so each bar yields one entry in the
        // layout's cells. It has the full colour, the sides darker shades of it.
        add_face({t00, t10, t11, t01}, col, i, j);
      }
  } else if (ok) {
    // The grid values are the corners of the patches and sit at cell centres, so there is one
    // patch fewer than values in each direction. One hole among the four corners leaves the patch
    // out.
    for (int i = 0; i + 1 < g->nx; ++i)
      for (int j = 0; j + 1 < g->ny; ++j) {
        double a = g->values[i][j], b = g->values[i + 1][j], cc = g->values[i + 1][j + 1], dd = g->values[i][j + 1];
        if (xrt_is_hole(a) || xrt_is_hole(b) || xrt_is_hole(cc) || xrt_is_hole(dd) || a == g->hole || b == g->hole ||
            cc == g->hole || dd == g->hole)
          continue;
        double mean = (a + b + cc + dd) / 4.0;
        // One colour is used for the whole patch, from the mean of its corners in the second grid
        // if that is in use, else in the first.
        double cmean = use2 ? (g2->values[i][j] + g2->values[i + 1][j] + g2->values[i + 1][j + 1] + g2->values[i][j + 1]) / 4.0
                            : mean;
        uint32_t col = Xrt3dLevelColor(xrt_level(levels, cmean));
        add_face({world(i + 0.5, j + 0.5, a), world(i + 1.5, j + 0.5, b), world(i + 1.5, j + 1.5, cc),
                  world(i + 0.5, j + 1.5, dd)},
                 col, i, j);
      }
  }
  // Largest depth first. The stable sort keeps faces of equal depth in the order they were added,
  // so their drawing order is fixed.
  std::stable_sort(faces.begin(), faces.end(), [](const Face &a, const Face &b) { return a.depth > b.depth; });
  c->lay.cells.clear();
  for (auto &f : faces) {
    XrtPoint pts[4];
    double sx = 0, sy = 0;
    for (int i = 0; i < 4; ++i) {
      pts[i] = screen(f.pts[static_cast<size_t>(i)]);
      sx += pts[i].x;
      sy += pts[i].y;
    }
    x.dev.polygon(pts, 4, f.fill, x.fg);
    // The position kept for a cell is the mean of its four drawn corners, in pixels;
    // Xrt3dCellPosition hands it out.
    if (f.cell_ix >= 0)
      c->lay.cells.push_back(XrtCell3d{f.cell_ix, f.cell_iy, xrt_round(sx / 4), xrt_round(sy / 4), f.fill});
  }

  /* The axis titles first; then the value axis's numbers and the value
   * labels along the two front edges of the floor, each where it
   * covers no other text. */
  std::string zt = xrt_text(c, XRT3DN_ZAXIS_TITLE);
  if (!zt.empty())
    x.put(z1.x - x.px(4), std::max(gb.t, z1.y - th - x.px(4)), zt, af, false);
  std::string xt = xrt_text(c, XRT3DN_XAXIS_TITLE), yt = xrt_text(c, XRT3DN_YAXIS_TITLE);
  if (!xt.empty()) {
    XrtPoint p = screen(world(nx / 2.0, 0, ax.min));
    x.put(p.x, p.y + th + x.px(6), xt, af, false);
  }
  if (!yt.empty()) {
    XrtPoint p = screen(world(nx, ny / 2.0, ax.min));
    x.put(p.x + x.px(4), p.y + th + x.px(4), yt, af, true);
  }
  for (int i = 0; i <= nticks; ++i) {
    double v = ax.min + ax.step * i;
    XrtPoint p = screen(world(0, ny, v));
    std::string s = xrt_num(v);
    int w = 0, h = 0;
    x.dev.text_size(s.c_str(), af, &w, &h);
    x.put(p.x - x.px(5) - w, p.y - h / 2, s, af, true);
  }
  /* A label stands below the floor's edge from a to b along the whole of
   * its width: the edge slants, and a label hung from one point of it
   * would reach over the floor, where the bars stand. */
  auto below_edge = [&](XrtPoint a, XrtPoint b, int left, int right, int top) {
    // The edge is a straight line, so checking it at both ends of the label is enough, and the
    // larger y is the lower one. For an edge from (0, 100) to (100, 140) and a label from 20 to
    // 60, the heights are 108 and 124, so the label starts below 124. A vertical edge has no slope
    // to follow, so its lower end counts.
    auto edge_y = [&](int at) {
      if (b.x == a.x)
        return std::max(a.y, b.y);
      return xrt_round(a.y + static_cast<double>(b.y - a.y) * (at - a.x) / (b.x - a.x));
    };
    return std::max(top, std::max(edge_y(left), edge_y(right)) + x.px(3));
  };
  const XrtPoint front0 = screen(world(0, 0, ax.min)), front1 = screen(world(nx, 0, ax.min));
  const XrtPoint side0 = screen(world(0, 0, ax.min)), side1 = screen(world(0, ny, ax.min));
  /* A label that would cover another text moves away from the floor, a
   * line further down and (along the side edge) further left, or along
   * the front edge to either side, staying below its edge: the few labels
   * of a small chart crowd where the edges meet and where an edge slants
   * steeply, and each of them is shown where there is room. */
  auto put_label = [&](int left, int top, const std::string &text, int w, int h, XrtPoint a, XrtPoint b, bool side) {
    const int step = h + x.px(1);
    for (int line = 0; line < 4; ++line)
      for (int shift : {0, 1, -1, 2, -2}) {
        if (side && shift > 0)
          continue; // right of the side edge lies the floor
        const int l = left + shift * (side ? w / 2 : w / 3);
        // Worked out anew for each shift, because on a slanted edge a label moved sideways needs a
        // different height.
        const int t = std::max(top, below_edge(a, b, l, l + w, top)) + line * step;
        if (x.put(l, t, text, af, true))
          return;
      }
  };
  for (auto &[pos, text] : c->vlabels[0]) {
    // Turns a data position into floor units, with half a cell added to reach the cell's centre:
    // origin 10, step 5 and position 20 give 2.5, the middle of cell 2. Without a grid, or with a
    // step of zero, the position is taken as the cell index.
    double u = ok && g->xstep != 0 ? (pos - g->xorig) / g->xstep + 0.5 : pos + 0.5;
    if (u < 0 || u > nx)
      continue;
    XrtPoint p = screen(world(u, 0, ax.min));
    int w = 0, h = 0;
    x.dev.text_size(text.c_str(), af, &w, &h);
    const int left = p.x - w / 2;
    put_label(left, below_edge(front0, front1, left, left + w, p.y + x.px(3)), text, w, h, front0, front1, false);
  }
  for (auto &[pos, text] : c->vlabels[1]) {
    double v = ok && g->ystep != 0 ? (pos - g->yorig) / g->ystep + 0.5 : pos + 0.5;
    if (v < 0 || v > ny)
      continue;
    // Along the other front edge, on its outer side: the bars rise
    // behind it, never over it.
    XrtPoint p = screen(world(0, v, ax.min));
    int w = 0, h = 0;
    x.dev.text_size(text.c_str(), af, &w, &h);
    // The label ends just left of the edge point, on the side away from the floor.
    const int left = p.x - x.px(4) - w;
    put_label(left, below_edge(side0, side1, left, left + w, p.y), text, w, h, side0, side1, true);
  }
}

} // namespace

uint32_t Xrt3dLevelColor(int level) {
  // Negative levels count as 0, and the colours repeat after the end of the table: level 10 looks
  // like level 0.
  return kLevelColors[static_cast<size_t>(std::max(level, 0)) % (sizeof kLevelColors / sizeof kLevelColors[0])];
}

int XrtDrawToDevice(XrtHandle chart, XrtDevice &dev, int width, int height, int remember) {
  if (!chart || width < 1 || height < 1)
    return 0;
  XrtChart *c = chart;
  // With remember at 0 the present layout is copied before drawing changes it and put back at the
  // end. Drawing to a device of another size then leaves picking tied to the picture that was
  // remembered.
  XrtChart::Layout kept;
  if (!remember)
    kept = c->lay;
  // The scale is relative to 96 dots per inch, so a device of 192 doubles every length passed
  // through px.
  Ctx x{c, dev, width, height, dev.dpi() / 96.0, c->color(XRTN_FOREGROUND_COLOR, 0),
        c->color(XRTN_BACKGROUND_COLOR, 0xFFFFFF), c->color(XRTN_GRAPH_BACKGROUND_COLOR, 0xFFFFFF),
        c->color(XRTN_LEGEND_BACKGROUND_COLOR, 0xFFFFFF), {}};
  c->lay.hits.clear();
  c->lay.cells.clear();
  c->lay.graph_l = c->lay.graph_t = c->lay.graph_r = c->lay.graph_b = 0;
  c->lay.lw = width;
  c->lay.lh = height;
  dev.fill_rect(0, 0, width, height, x.bg);
  // The order matters: titles take their height first, the legend then takes width from what is
  // left, and the graph gets the remainder.
  Box area = xrt_titles(x);
  if (c->dim == 2) {
    int type = c->get_int(XRTN_TYPE, XRT_TYPE_PLOT);
    std::vector<std::pair<uint32_t, std::string>> entries;
    auto sets = xrt_list(c, XRTN_SET_LABELS);
    int nsets = c->data ? c->data->nsets : 0;
    // Only sets that have a label are listed, so a chart without set labels has no legend.
    for (int s = 0; s < nsets && s < static_cast<int>(sets.size()); ++s)
      entries.emplace_back(xrt_style_color(c, s), sets[static_cast<size_t>(s)]);
    area = xrt_legend(x, area, entries, XRTN_LEGEND_FONT);
    if (type == XRT_TYPE_PIE)
      xrt_draw_pies(x, area);
    else
      xrt_draw_cartesian(x, area, type == XRT_TYPE_BAR ? XRT_TYPE_BAR : XRT_TYPE_PLOT);
  } else {
    xrt_draw_3d(x, area);
  }
  // Drawn last, so these boxes lie over the chart. They go straight to the device, without put's
  // shifting or its test for covered texts.
  for (auto *a : c->areas)
    if (a->shown && !a->text.empty())
      dev.text_box(a->x, a->y, a->text.c_str(), a->font, a->fill, x.fg);
  c->lay.laid_out = true;
  if (!remember)
    c->lay = std::move(kept);
  return 1;
}

// Reports the axis of the remembered layout, and fails before there is one. Null outputs are
// skipped. On an upright chart pixel_min is larger than pixel_max, as the axis runs upwards.
int XrtValueAxis(XrtHandle chart, double *min, double *max, int *pixel_min, int *pixel_max) {
  if (!chart || !chart->lay.laid_out)
    return -1;
  if (min)
    *min = chart->lay.axis_min;
  if (max)
    *max = chart->lay.axis_max;
  if (pixel_min)
    *pixel_min = chart->lay.axis_pmin;
  if (pixel_max)
    *pixel_max = chart->lay.axis_pmax;
  return 0;
}

int Xrt3dCellPosition(Xrt3dHandle chart, int ix, int iy, int *x, int *y, uint32_t *color) {
  if (!chart)
    return -1;
  // Cells skipped as holes have no entry, so asking for one returns -1, as do indices outside the
  // grid.
  for (auto &cell : chart->lay.cells)
    if (cell.ix == ix && cell.iy == iy) {
      if (x)
        *x = cell.x;
      if (y)
        *y = cell.y;
      if (color)
        *color = cell.color;
      return 0;
    }
  return -1;
}

/* ---- picking --------------------------------------------------------------------------------- */
int XrtPick(XrtHandle chart, int, int x, int y, XrtPickResult *result, int focus) {
  // Two answers are given: the return value names the region under the point, while the result
  // holds the nearest item wherever the point lies, or -1 for set and point when nothing was
  // drawn.
  if (!chart || !result)
    return XRT_RGN_NOWHERE;
  *result = XrtPickResult{-1, -1, -1, 0, 0};
  if (!chart->lay.laid_out || chart->dim != 2)
    return XRT_RGN_NOWHERE;
  XrtChart *c = chart;
  long best = -1;
  for (auto &h : c->lay.hits) {
    long dist;
    if (h.kind == 1) {
      double dx = x - h.pie_cx, dy = y - h.pie_cy;
      double r = std::sqrt(dx * dx + dy * dy);
      // The arguments are arranged so that 0 is straight up and angles grow clockwise, as in the
      // drawn slices. A point directly left of the centre gives minus a quarter round, which is
      // turned into three quarters.
      double a = std::atan2(dx, -dy);
      if (a < 0)
        a += 2 * kPi;
      bool in_angle = a >= h.a0 && a <= h.a1;
      // Within the slice's angles the distance is 0 inside the circle and otherwise measured from
      // the rim. Outside them it is measured to the slice's reported point.
      if (in_angle)
        dist = r <= h.pie_r ? 0 : std::lround(r - h.pie_r);
      else
        dist = std::lround(std::hypot(x - h.cx, y - h.cy));
    } else {
      // Zero inside the rectangle, else the gap to its nearest pixel. With l = 10 and r = 20 the
      // last pixel is 19, so x = 25 is 6 away.
      long dx = std::max({static_cast<long>(h.l) - x, 0L, static_cast<long>(x) - (h.r - 1)});
      long dy = std::max({static_cast<long>(h.t) - y, 0L, static_cast<long>(y) - (h.b - 1)});
      // With a focus on one direction the other is disregarded, so a point far above a bar is
      // still at distance 0 from it in x.
      dist = focus == XRT_FOCUS_X ? dx : focus == XRT_FOCUS_Y ? dy : std::lround(std::hypot(double(dx), double(dy)));
    }
    // Only a strictly smaller distance replaces the best, so of equally near items the one drawn
    // first is reported.
    if (best < 0 || dist < best) {
      best = dist;
      result->set = h.set;
      result->point = h.point;
      result->distance = static_cast<int>(dist);
      result->x = h.cx;
      result->y = h.cy;
    }
  }
  // Graph and legend are tested first because the header and footer tests look at y alone.
  if (x >= c->lay.graph_l && x < c->lay.graph_r && y >= c->lay.graph_t && y < c->lay.graph_b)
    return XRT_RGN_IN_GRAPH;
  if (x >= c->lay.legend_l && x < c->lay.legend_r && y >= c->lay.legend_t && y < c->lay.legend_b)
    return XRT_RGN_IN_LEGEND;
  if (y < c->lay.header_b)
    return XRT_RGN_IN_HEADER;
  if (y >= c->lay.footer_t)
    return XRT_RGN_IN_FOOTER;
  if (x >= 0 && y >= 0 && x < c->lay.lw && y < c->lay.lh)
    return XRT_RGN_IN_CHART;
  return XRT_RGN_NOWHERE;
}

int XrtUnpick(XrtHandle chart, int, int set, int point, XrtPickResult *result) {
  if (!chart || !result || !chart->lay.laid_out)
    return -1;
  // The inverse of XrtPick: it returns the same point that picking reports for the item. A value
  // left out as a hole has no hit and gives -1.
  for (auto &h : chart->lay.hits)
    if (h.set == set && h.point == point) {
      *result = XrtPickResult{set, point, 0, h.cx, h.cy};
      return 0;
    }
  return -1;
}
