// The form's attachment solver: passes, sweeps and the recursive
// resolution of one side, with the visit stamp against loops.
#include "xmformsolve.h"

#include <cstdint>
#include <cstdio>

namespace {

// Process-wide, one thread: increased before every side resolution.
uint32_t visit_stamp;

bool horizontal(int side) { return side == XM_FORM_LEFT || side == XM_FORM_RIGHT; }
bool low_side(int side) { return side == XM_FORM_LEFT || side == XM_FORM_TOP; }
// Adding 2 modulo 4 pairs left 0 with right 2 and top 1 with bottom 3, so this depends on the
// numbering of the side enum.
int opposite(int side) { return (side + 2) & 3; }
unsigned bit(int side) { return 1u << side; }

// 32-bit results of wider intermediate arithmetic, held to the int range.
int clamp32(int64_t v) {
  if (v > INT32_MAX)
    return INT32_MAX;
  if (v < INT32_MIN)
    return INT32_MIN;
  return static_cast<int>(v);
}

// The state of one solve. It borrows the reference, the spacing and the children, which must
// outlive run. run clears the children in passes and sweeps over their sides; resolve finds one
// side, recursing into the opposite side or into the attached child; demand then enlarges a free
// extent. A larger extent makes coordinates already solved stale, which is why run starts a new
// pass after it.
struct Solve {
  XmFormReference *form;
  const XmFormSpacing &spacing;
  XmFormChild *const *children;
  int n;
  XmFormWarning warn;
  void *context;

  // The format must take exactly one string. Text beyond 255 characters is cut, and the buffer
  // lives only for the call, so a receiver that keeps the text must copy it.
  void warning(const char *format, const char *name) {
    if (!warn)
      return;
    char text[256];
    std::snprintf(text, sizeof text, format, name ? name : "");
    warn(context, text);
  }

  int base(int side) const { return horizontal(side) ? spacing.horizontal_base : spacing.vertical_base; }
  bool extent_free(int side) const {
    return !(form->fixed & bit(horizontal(side) ? XM_FORM_RIGHT : XM_FORM_BOTTOM));
  }
  int extent(int side) const { return form->side[horizontal(side) ? XM_FORM_RIGHT : XM_FORM_BOTTOM]; }

  static bool pref_given(const XmFormChild &c, int side) {
    return (c.pref_mode & (horizontal(side) ? XM_FORM_PREF_WIDTH : XM_FORM_PREF_HEIGHT)) != 0;
  }
  static int pref(const XmFormChild &c, int side) { return horizontal(side) ? c.pref_width : c.pref_height; }

  bool solved(const XmFormChild &c, int side) const { return (c.solved & bit(side)) != 0; }
  static void set(XmFormChild &c, int side, int value) {
    c.side[side] = value;
    // The bit makes later calls of resolve return at once, so a side is computed once per pass.
    c.solved |= bit(side);
  }

  // The child's preferred size from its opposite side, or at 0 when that
  // side is not attached either.
  bool fallback(XmFormChild &c, int side) {
    // Without a preferred size in this direction nothing can be derived, and the side stays
    // unresolved for this sweep.
    if (!pref_given(c, side))
      return false;
    const int other = opposite(side);
    // For example, a right side solved at 200 and a preferred width of 80 put the left side at
    // 120.
    const int size = pref(c, side);
    if (c.attachment[other] != XmATTACH_NONE) {
      if (!resolve(c, other))
        return false;
      set(c, side, clamp32(low_side(side) ? int64_t{c.side[other]} - size : int64_t{c.side[other]} + size));
      return true;
    }
    const int low = horizontal(side) ? XM_FORM_LEFT : XM_FORM_TOP;
    set(c, low, 0);
    set(c, opposite(low), size);
    return true;
  }

  // A position attachment: the offset plus the position's fraction of the
  // form's extent; a free extent is first made large enough for the child
  // between two positions.
  int position_coordinate(XmFormChild &c, int side, int offset) {
    const int b = base(side);
    // A position outside 0 to the base is held to the nearer edge of the form.
    int p = c.position[side];
    if (p > b)
      p = b;
    if (p < 0)
      p = 0;
    int64_t e = extent(side);
    const int other = opposite(side);
    if (c.attachment[other] == XmATTACH_POSITION && extent_free(side)) {
      // Equal positions give no bound (no division by their difference).
      const int low = low_side(side) ? side : other, high = opposite(low);
      const int64_t diff = int64_t{c.position[high]} - c.position[low];
      if (diff != 0) {
        const int64_t inward = (low_side(side) ? offset : -int64_t{offset}) +
                               (low_side(other) ? XmFormOffsetInForce(c, other, spacing)
                                                : -int64_t{XmFormOffsetInForce(c, other, spacing)});
        // Base 100, positions 25 and 75, preferred width 100 and offsets 5 and -5 need 110 * 100 /
        // 50 = 220. The sides then fall at 60 and 160, exactly 100 apart. Only the local extent is
        // raised here; demand stores the growth in the form.
        const int64_t need = (pref(c, side) + inward) * b / diff;
        if (e < need)
          e = need;
      }
    }
    // A base below 1 has no fractions, and dividing by it must be avoided.
    if (b < 1)
      return offset;
    return clamp32(offset + e * p / b);
  }

  bool resolve(XmFormChild &c, int side) {
    if (solved(c, side))
      return true;
    const int offset = XmFormOffsetInForce(c, side, spacing);
    switch (c.attachment[side]) {
    case XmATTACH_FORM:
      set(c, side, clamp32(int64_t{form->side[side]} + offset));
      return true;
    case XmATTACH_OPPOSITE_FORM:
      set(c, side, clamp32(int64_t{form->side[opposite(side)]} + offset));
      return true;
    case XmATTACH_WIDGET:
    case XmATTACH_OPPOSITE_WIDGET: {
      const int t = c.target[side];
      if (t < 0 || t >= n || !children[t]) {
        warning("%s: not a child", c.target_name[side]);
        return fallback(c, side);
      }
      XmFormChild &other = *children[t];
      // An unmanaged child gets no sweep of its own, so its sides are not used and no warning is
      // given.
      if (!other.managed)
        return fallback(c, side);
      // Only attached children are stamped, not the child a sweep starts from. If A and B are
      // attached to each other, a start at A stamps B, then A, and the loop is noticed when B is
      // met again; A then falls back to its preferred size.
      if (other.stamp == visit_stamp) {
        warning("%s: attachment cycle", other.name);
        return fallback(c, side);
      }
      other.stamp = visit_stamp;
      // A plain attachment uses the facing side: a left side tied to a child whose right is 120,
      // with offset 8, lands on 128. The opposite kind uses the same side of the other child.
      const int other_side = c.attachment[side] == XmATTACH_WIDGET ? opposite(side) : side;
      if (!resolve(other, other_side))
        return false;
      set(c, side, clamp32(int64_t{other.side[other_side]} + offset));
      return true;
    }
    case XmATTACH_POSITION:
      set(c, side, position_coordinate(c, side, offset));
      return true;
    case XmATTACH_SELF:
      // This side never gets a coordinate here, so a managed child that has one keeps the solve
      // from succeeding.
      return false;
    default:
      return fallback(c, side);
    }
  }

  // Grows the form's free extent in one direction to what a fully solved
  // child demands; answers whether it changed.
  bool demand(XmFormChild &c, bool across) {
    // The extent can only grow here. The later tests are skipped once something has changed,
    // because one change is enough to start a new pass.
    const int lo = across ? XM_FORM_LEFT : XM_FORM_TOP, hi = opposite(lo);
    const int before = form->side[hi];
    int64_t extent = before;
    int64_t d[4];
    for (int s = 0; s < 4; s++) {
      const bool attached = c.attachment[s] >= XmATTACH_FORM && c.attachment[s] <= XmATTACH_POSITION;
      // Removing the offset gives the edge the form must reach. A right side at 195 with offset -5
      // demands 200, so the margin stays inside the form.
      d[s] = attached ? int64_t{c.side[s]} - XmFormOffsetInForce(c, s, spacing) : c.side[s];
    }
    // Content beyond the left or top edge widens the form by the overshoot: an edge at -20 adds
    // 20.
    if (d[lo] < 0)
      extent -= d[lo];
    if (extent < d[hi])
      extent = d[hi];
    bool changed = extent != before;
    // Crossed sides, such as left 120 and right 100, add the difference of 20.
    if (!changed && c.side[lo] > c.side[hi]) {
      extent += int64_t{c.side[lo]} - c.side[hi];
      changed = true;
    }
    const int b = base(lo);
    if (!changed && c.attachment[lo] == XmATTACH_POSITION && c.attachment[hi] == XmATTACH_POSITION &&
        c.position[hi] > c.position[lo] && b > 0) {
      // The offsets as set: the right and bottom ones are stored negated.
      const int64_t need = (int64_t{c.offset[lo]} - c.offset[hi] + c.side[hi] - c.side[lo]) * b /
                           (int64_t{c.position[hi]} - c.position[lo]);
      if (extent < need) {
        extent = need;
        changed = true;
      }
    }
    const int64_t span = int64_t{c.side[hi]} - c.side[lo];
    // A child squeezed below its preferred size asks for the shortfall: span 60 against preferred
    // 90 adds 30.
    if (!changed && pref(c, lo) > span) {
      extent += pref(c, lo) - span;
      changed = true;
    }
    form->side[hi] = clamp32(extent);
    // Compared after clamping, so an extent already at the int limit does not report a change
    // again.
    return form->side[hi] != before;
  }

  // Every side of every child unsolved again (the border bit set).
  void pass() {
    for (int i = 0; i < n; i++) {
      XmFormChild &c = *children[i];
      for (int s = 0; s < 4; s++)
        c.side[s] = 0;
      c.border = c.pref_border;
      c.solved = XM_FORM_BORDER_BIT;
    }
  }

  int run() {
    const bool width_free = !(form->fixed & bit(XM_FORM_RIGHT));
    const bool height_free = !(form->fixed & bit(XM_FORM_BOTTOM));
    int count = 0;
    for (;;) {
      // Passes and sweeps share this counter, so a pass with a single sweep uses two of the limit.
      if (++count >= XM_FORM_ITERATION_LIMIT)
        break;
      pass();
      bool restart = false;
      // Counts of unresolved sides across and down; -1 instead means that the form grew in that
      // direction.
      int h = 0, v = 0;
      for (;;) {
        h = v = 0;
        for (int i = 0; i < n; i++) {
          XmFormChild &c = *children[i];
          if (!c.managed)
            continue;
          for (int s = 0; s < 4; s++) {
            // A new value makes the marks of earlier resolutions stale without clearing them in
            // the children.
            visit_stamp++;
            if (!resolve(c, s))
              (horizontal(s) ? h : v)++;
          }
          // demand reads both sides of a direction, so it waits until all four are solved; the
          // mask leaves out the border bit.
          if ((c.solved & 0xF) != 0xF || !(width_free || height_free))
            continue;
          if (width_free && demand(c, true))
            h = -1;
          if (height_free && demand(c, false))
            v = -1;
          if (h == -1 || v == -1)
            break;
        }
        // Counted after the sweep: giving up keeps what it solved.
        if (++count >= XM_FORM_ITERATION_LIMIT)
          break;
        if (h == -1) {
          restart = true;
          break;
        }
        // Sweeps repeat on the same pass only while both directions have unresolved sides.
        // Otherwise the outer loop decides: two zeros mean success, and anything else, including v
        // at -1, leads to a new pass.
        if (!(h > 0 && v > 0))
          break;
      }
      if (count >= XM_FORM_ITERATION_LIMIT)
        break;
      if (restart)
        continue;
      if (h == 0 && v == 0)
        return 1;
    }
    warning("%s", "gave up after 10,000 iterations");
    return 0;
  }
};

} // namespace

XmFormReference XmFormMakeReference(int width, int fixed_width, int height, int fixed_height, int border) {
  XmFormReference r = {};
  // Left and top are always fixed at 0, so a form grows only to the right and downwards.
  r.fixed = bit(XM_FORM_LEFT) | bit(XM_FORM_TOP) | XM_FORM_BORDER_BIT | XM_FORM_EXTRA_BIT;
  if (fixed_width)
    r.fixed |= bit(XM_FORM_RIGHT);
  if (fixed_height)
    r.fixed |= bit(XM_FORM_BOTTOM);
  r.side[XM_FORM_RIGHT] = width;
  r.side[XM_FORM_BOTTOM] = height;
  r.border = border;
  return r;
}

int XmFormOffsetInForce(const XmFormChild &c, int side, const XmFormSpacing &spacing) {
  // Returned as stored, so a right or bottom offset must already be negated by whoever sets it.
  if (c.offsets_given & bit(side))
    return c.offset[side];
  if (c.attachment[side] == XmATTACH_POSITION)
    return 0;
  const int s = horizontal(side) ? spacing.horizontal_spacing : spacing.vertical_spacing;
  return low_side(side) ? s : -s;
}

int XmFormSolve(XmFormReference *form, const XmFormSpacing &spacing, XmFormChild *const *children, int n,
                XmFormWarning warn, void *context) {
  // Bad arguments give 0 without a warning, the same answer as giving up. No children at all is
  // valid and solves at once with 1.
  if (!form || (n > 0 && !children) || n < 0)
    return 0;
  Solve solve{form, spacing, children, n, warn, context};
  return solve.run();
}

uint32_t XmFormVisitStamp(void) { return visit_stamp; }
