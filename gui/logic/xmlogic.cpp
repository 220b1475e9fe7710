// The plain logic of the Motif-level classes: scroll-bar units and
// notifications, scale values and thumb placement, menu-item texts,
// traversal keys and nearest boxes, drawn-button frame lines.
#include "xmlogic.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "nlsconv.h"

// --- Scroll bar ---------------------------------------------------------

int XmScrollNeedsScaling(long minimum, long maximum) {
  // Widening to 64 bits before subtracting keeps the difference exact where long has 32 bits. A
  // difference of 65535 still goes unscaled; 65536 is the first that scales.
  return static_cast<int64_t>(maximum) - minimum > XM_UNSCALED_LIMIT ? 1 : 0;
}

// Adding half the range before dividing rounds to the nearest unit. With 0..100000, p = 50000
// gives 16384, but p = 1 gives 0: ranges this wide have several bar values per control unit, so
// converting there and back is not exact.
long XmScaledPosition(long p, long minimum, long maximum) {
  const int64_t range = static_cast<int64_t>(maximum) - minimum;
  if (range <= 0)
    return 0;
  int64_t off = static_cast<int64_t>(p) - minimum;
  if (off < 0)
    off = 0;
  if (off > range)
    off = range;
  return static_cast<long>((off * XM_SCALED_RANGE + range / 2) / range);
}

// Both ends survive a round trip, since s = 0 gives minimum and s = 32768 gives maximum. Values
// between may shift: in 0..100000 the value 2 scales to 1, which comes back as 3.
long XmUnscaledPosition(long s, long minimum, long maximum) {
  const int64_t range = static_cast<int64_t>(maximum) - minimum;
  if (range <= 0)
    return minimum;
  int64_t sc = s < 0 ? 0 : s > XM_SCALED_RANGE ? XM_SCALED_RANGE : s;
  return static_cast<long>((sc * range + XM_SCALED_RANGE / 2) / XM_SCALED_RANGE + minimum);
}

long XmScrollDefaultSliderSize(long minimum, long maximum) {
  long size = (maximum - minimum) / 10;
  return size < 10 ? 10 : size;
}

// A slider larger than the range would put the highest value below minimum. For 0..100 with slider
// size 120 the difference is -20, so maximum itself, 100, is returned.
long XmScrollHighestValue(long minimum, long maximum, long slider_size) {
  long highest = maximum - slider_size;
  return highest < minimum ? maximum : highest;
}

// The notice starts out as a plain value change to p, and each case overrides only what differs.
// Steps are limited just at the end they move towards, and the thumb codes pass p through
// unclamped.
XmScrollNotice XmScrollBarNotice(const XmScrollRange &r, int code, long p) {
  const long highest = XmScrollHighestValue(r.minimum, r.maximum, r.slider_size);
  XmScrollNotice n = {1, p, XmCR_VALUE_CHANGED, 1};
  auto low = [&](long v) { return v < r.minimum ? r.minimum : v; };
  auto high = [&](long v) { return v > highest ? highest : v; };
  switch (code) {
  case XM_SB_LINEUP:
    n.value = low(p - r.increment);
    n.reason = XmCR_DECREMENT;
    break;
  case XM_SB_LINEDOWN:
    n.value = high(p + r.increment);
    n.reason = XmCR_INCREMENT;
    break;
  case XM_SB_PAGEUP:
    n.value = low(p - r.page_increment);
    n.reason = XmCR_PAGE_DECREMENT;
    break;
  case XM_SB_PAGEDOWN:
    n.value = high(p + r.page_increment);
    n.reason = XmCR_PAGE_INCREMENT;
    break;
  // The reason stays XmCR_VALUE_CHANGED here, so a fallback to that same list would add nothing.
  case XM_SB_THUMBPOSITION:
    n.fallback = 0;
    break;
  // Dragging has no fallback either, so an empty drag list stays silent until another notification
  // arrives.
  case XM_SB_THUMBTRACK:
    n.reason = XmCR_DRAG;
    n.fallback = 0;
    break;
  case XM_SB_TOP:
    n.value = r.minimum;
    n.reason = XmCR_TO_TOP;
    break;
  case XM_SB_BOTTOM:
    n.value = highest;
    n.reason = XmCR_TO_BOTTOM;
    break;
  default:
    n.handled = 0;
    break;
  }
  return n;
}

// The page occupies positions too: 0..100 with page 10 stops at 91, from where the page covers
// 91..100. A page larger than the range gives minimum, so the result is never below minimum.
long XmScrollTopPosition(long minimum, long maximum, long page) {
  return std::max(minimum, page > 0 ? maximum - page + 1 : maximum);
}

long XmScrollClampPosition(long pos, long minimum, long maximum, long page) {
  return std::max(minimum, std::min(pos, XmScrollTopPosition(minimum, maximum, page)));
}

// A page equal to maximum - minimum still leaves one step: 0..100 with page 100 has the positions
// 0 and 1. Page 101 covers everything and makes the bar unusable.
int XmScrollUsable(long minimum, long maximum, long page) {
  return maximum > minimum && page <= maximum - minimum ? 1 : 0;
}

// For example, length 200, thickness 16, range 0..99, page 10, position 45 and min_thumb 8 give a
// track of 16..184 and a thumb of 168 * 10 / 100 = 16. The top position is 90, so the offset is
// (168 - 16) * 45 / 90 = 76 and the thumb spans 92..108.
XmScrollTrack XmScrollTrackLayout(long length, long thickness, long minimum, long maximum, long page, long pos,
                                  long min_thumb) {
  XmScrollTrack t = {};
  t.length = std::max(length, 0L);
  // On a short bar the arrows share the length: length 20 and thickness 16 give two arrows of 10
  // and an empty track.
  t.arrow = std::max(0L, std::min(thickness, t.length / 2));
  t.track_start = t.arrow;
  t.track_end = t.length - t.arrow;
  const long track = t.track_end - t.track_start;
  if (!XmScrollUsable(minimum, maximum, page))
    return t;
  long thumb = page > 0 ? track * page / (maximum - minimum + 1) : thickness;
  thumb = std::max(thumb, min_thumb);
  // Arrows and track are already filled in at this point, so XmScrollPartAt can still find the
  // arrows when there is no thumb.
  if (thumb > track || track <= 0)
    return t;
  const long top = XmScrollTopPosition(minimum, maximum, page);
  const long at = XmScrollClampPosition(pos, minimum, maximum, page) - minimum;
  const long offset = top > minimum ? (track - thumb) * at / (top - minimum) : 0;
  t.thumb_start = t.track_start + offset;
  t.thumb_end = t.thumb_start + thumb;
  t.has_thumb = 1;
  return t;
}

// Spans are half-open, so a pixel on a border belongs to the part that starts there. The tests run
// from the near end to the far one, each relying on the earlier ones having failed.
int XmScrollPartAt(const XmScrollTrack &t, long at) {
  if (at < 0 || at >= t.length)
    return XM_SB_PART_NONE;
  if (at < t.track_start)
    return XM_SB_PART_ARROW1;
  if (at >= t.track_end)
    return XM_SB_PART_ARROW2;
  if (!t.has_thumb)
    return XM_SB_PART_NONE;
  if (at < t.thumb_start)
    return XM_SB_PART_PAGE1;
  return at < t.thumb_end ? XM_SB_PART_THUMB : XM_SB_PART_PAGE2;
}

// Reverses the offset step of XmScrollTrackLayout. In its example the room is 168 - 16 = 152, and
// a thumb dragged to 92 has offset 76, which gives (76 * 90 + 76) / 152 = 45.
long XmScrollDragPosition(const XmScrollTrack &t, long minimum, long maximum, long page, long thumb_start) {
  const long room = (t.track_end - t.track_start) - (t.thumb_end - t.thumb_start);
  const long top = XmScrollTopPosition(minimum, maximum, page);
  // A thumb that fills the track has no room to move, and the division below would be by zero.
  if (!t.has_thumb || room <= 0)
    return minimum;
  const long offset = std::max(0L, std::min(thumb_start - t.track_start, room));
  // Rounded to the nearest position.
  return minimum + (offset * (top - minimum) + room / 2) / room;
}

// --- Scale --------------------------------------------------------------

std::string XmScaleValueText(long value, int decimal_points) {
  char buf[64];
  if (decimal_points > 0) {
    // The cap bounds the digits printed, so that the text fits buf.
    if (decimal_points > 20)
      decimal_points = 20;
    double v = static_cast<double>(value);
    // Each pass shifts the decimal point one place, and the formatting then rounds to the same
    // number of decimals: 1234 with 2 points prints as 12.34.
    for (int i = 0; i < decimal_points; i++)
      v *= 0.1;
    std::snprintf(buf, sizeof buf, "%.*f", decimal_points, v);
  } else {
    std::snprintf(buf, sizeof buf, "%ld", value);
  }
  return buf;
}

int XmScaleInverted(int horizontal, int processing_direction) {
  return horizontal ? processing_direction == 1 : processing_direction == 0;
}

// Mirrors the value within its range: in 0..100 an inverted 30 becomes 70, and 70 becomes 30
// again.
long XmScaleControlPosition(long value, long minimum, long maximum, int inverted) {
  return inverted ? minimum + maximum - value : value;
}

long XmScaleThumbOffset(int horizontal, int processing_direction, long length, long arrow, long thumb, long value,
                        long minimum, long maximum) {
  const int64_t track = static_cast<int64_t>(length) - 2 * static_cast<int64_t>(arrow) - thumb;
  const int64_t off = static_cast<int64_t>(value) - minimum;
  // The horizontal span counts both end values, the vertical one does not. With a track of 180 and
  // range 0..100, the value 100 lies at 100 * 180 / 101 = 178 horizontally, but at the full 180
  // vertically.
  if (horizontal) {
    const int64_t span = static_cast<int64_t>(maximum) - minimum + 1;
    const int64_t g = span > 0 ? off * track / span : 0;
    return static_cast<long>((processing_direction == 1 ? track - g : g) + thumb / 2 + arrow);
  }
  const int64_t span = static_cast<int64_t>(maximum) - minimum;
  const int64_t h = span > 0 ? off * track / span : 0;
  return static_cast<long>((processing_direction != 0 ? h : track - h) + thumb / 2 + arrow);
}

int XmScaleStep(int code, long value, long minimum, long maximum, long multiple, int inverted, long position,
                long *new_value) {
  // On an inverted scale the control runs against the value, so a line up raises it: 30 becomes
  // 31.
  const long d = inverted ? -1 : 1;
  long v = value;
  switch (code) {
  case XM_SB_LINEUP:
    v = value - d;
    break;
  case XM_SB_LINEDOWN:
    v = value + d;
    break;
  case XM_SB_PAGEUP:
    v = value - d * multiple;
    break;
  case XM_SB_PAGEDOWN:
    v = value + d * multiple;
    break;
  case XM_SB_THUMBPOSITION:
  case XM_SB_THUMBTRACK:
    v = XmScaleControlPosition(position, minimum, maximum, inverted);
    break;
  default:
    break;
  }
  // A step that overshoots is refused, not cut to the limit: 95 with a multiple of 10 and maximum
  // 100 stays where it is. *new_value is left untouched then, so callers must check the result
  // first.
  if (v < minimum || v > maximum)
    return 0;
  *new_value = v;
  return 1;
}

// --- Menu items ---------------------------------------------------------

std::string XmMenuItemText(const char *label, int help_widget, unsigned mnemonic, const char *accelerator_text) {
  // Label "Open" with mnemonic p and accelerator "Ctrl+O" becomes "O&pen", a tab and "Ctrl+O". A
  // mnemonic that does not occur in the label adds no "&".
  std::string text;
  if (help_widget)
    text += '\b';
  const char *l = label ? label : "";
  const char *at = mnemonic ? nls_strchr(l, mnemonic) : nullptr;
  if (at) {
    text.append(l, static_cast<size_t>(at - l));
    text += '&';
    text += at;
  } else {
    text += l;
  }
  if (accelerator_text && *accelerator_text) {
    text += '\t';
    text += accelerator_text;
  }
  return text;
}

// --- Traversal ----------------------------------------------------------

int XmTraversalDirectionOfKey(unsigned key, int shift, int is_char, unsigned keys) {
  if (is_char) {
    // The character of a Tab key whose press traversed is swallowed too.
    if (key == XM_VK_TAB && (keys & (XM_TRAVERSE_KEY_TAB | XM_TRAVERSE_KEY_SHIFT_TAB)))
      return XmTRAVERSE_NEXT_TAB_GROUP;
    // Character codes must not reach the switch below, where they would pass for virtual keys: "%"
    // is 0x25, the same number as XM_VK_LEFT, and "(" is 0x28, XM_VK_DOWN.
    return -1;
  }
  switch (key) {
  case XM_VK_TAB:
    // Shift matters for Tab alone, and each of its two directions has its own bit in keys.
    if (!shift)
      return keys & XM_TRAVERSE_KEY_TAB ? XmTRAVERSE_NEXT_TAB_GROUP : -1;
    return keys & XM_TRAVERSE_KEY_SHIFT_TAB ? XmTRAVERSE_PREV_TAB_GROUP : -1;
  case XM_VK_HOME:
    return keys & XM_TRAVERSE_KEY_HOME ? XmTRAVERSE_HOME : -1;
  case XM_VK_LEFT:
    return keys & XM_TRAVERSE_KEY_LEFT ? XmTRAVERSE_LEFT : -1;
  case XM_VK_UP:
    return keys & XM_TRAVERSE_KEY_UP ? XmTRAVERSE_UP : -1;
  case XM_VK_RIGHT:
    return keys & XM_TRAVERSE_KEY_RIGHT ? XmTRAVERSE_RIGHT : -1;
  case XM_VK_DOWN:
    return keys & XM_TRAVERSE_KEY_DOWN ? XmTRAVERSE_DOWN : -1;
  default:
    return -1;
  }
}

int XmNearestBox(const XmBox &self, const XmBox *boxes, const int *eligible, int n, int direction) {
  int best = -1;
  long best_distance = 10000;
  for (int i = 0; i < n; i++) {
    // A null eligible array admits every box. Callers that list self among the boxes should mark
    // it ineligible, because at distance 0 it could win.
    if (eligible && !eligible[i])
      continue;
    const XmBox &b = boxes[i];
    long distance;
    bool overlap;
    switch (direction) {
    case XmTRAVERSE_LEFT:
    case XmTRAVERSE_RIGHT:
      // Distance is measured between the left edges (top edges for up and down), not across the
      // gap between boxes, so sizes play no part in it.
      distance = direction == XmTRAVERSE_LEFT ? self.x - b.x : b.x - self.x;
      // The two ends differ: with self at y 20 and height 10, a box ending at 20 counts as
      // overlapping, but one starting at 30 does not.
      overlap = b.y + b.height >= self.y && b.y < self.y + self.height;
      break;
    case XmTRAVERSE_UP:
    case XmTRAVERSE_DOWN:
      distance = direction == XmTRAVERSE_UP ? self.y - b.y : b.y - self.y;
      overlap = b.x + b.width >= self.x && b.x < self.x + self.width;
      break;
    default:
      return -1;
    }
    if (distance >= 0 && overlap && distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

// --- Drawn button frame -------------------------------------------------

void XmDrawnFrameLines(int width, int height, int t, int pressed, XmFrameLine lines[4]) {
  // For 20 x 10 and t = 1 this gives l = tp = 1, r = 18 and b = 8, the last pixels inside the
  // highlight.
  const int l = t, tp = t, r = width - 1 - t, b = height - 1 - t;
  // Pressing hands out the same four pens in reverse order from outer top-left to outer
  // bottom-right, which makes the frame look sunken.
  lines[0] = {pressed ? XM_PEN_FOREGROUND : XM_PEN_TOP_SHADOW, l, b - 1, l, tp, r, tp};
  lines[1] = {pressed ? XM_PEN_BOTTOM_SHADOW : XM_PEN_BACKGROUND, l + 1, b - 2, l + 1, tp + 1, r - 1, tp + 1};
  lines[2] = {pressed ? XM_PEN_BACKGROUND : XM_PEN_BOTTOM_SHADOW, l + 1, b - 1, r - 1, b - 1, r - 1, tp};
  // Since end points are not drawn, this line runs on to tp - 1 to cover the corner at (r, tp),
  // which the first line leaves out. The other ends interlock the same way, so no pixel is drawn
  // twice.
  lines[3] = {pressed ? XM_PEN_TOP_SHADOW : XM_PEN_FOREGROUND, l, b, r, b, r, tp - 1};
}
