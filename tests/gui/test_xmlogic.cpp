// Unit tests of the Motif-level classes' plain logic: scaled scroll-bar
// positions and notifications, scale values and thumb placement, menu-item
// texts (with a Shift-JIS mnemonic), traversal keys and nearest boxes, and
// drawn-button frame lines.
#include "xmlogic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "nlsconv.h"

namespace {

// --- Scaled positions ---------------------------------------------------

struct RangeCase {
  long minimum, maximum;
};

TEST(XmScaledPosition, WideRangesRoundTrip) {
  const RangeCase cases[] = {{0, 200000}, {-100000, 100000}, {0, 2147483647L}, {5, 65541}};
  for (const auto &c : cases) {
    const int64_t range = static_cast<int64_t>(c.maximum) - c.minimum;
    ASSERT_TRUE(XmScrollNeedsScaling(c.minimum, c.maximum)) << c.minimum << ".." << c.maximum;
    EXPECT_EQ(XmScaledPosition(c.minimum, c.minimum, c.maximum), 0);
    EXPECT_EQ(XmScaledPosition(c.maximum, c.minimum, c.maximum), XM_SCALED_RANGE);
    EXPECT_EQ(XmUnscaledPosition(0, c.minimum, c.maximum), c.minimum);
    EXPECT_EQ(XmUnscaledPosition(XM_SCALED_RANGE, c.minimum, c.maximum), c.maximum);
    // Every control position comes back to itself through bar units.
    for (long s = 0; s <= XM_SCALED_RANGE; s++)
      ASSERT_EQ(XmScaledPosition(XmUnscaledPosition(s, c.minimum, c.maximum), c.minimum, c.maximum), s);
    // A bar value comes back within one control step.
    const int64_t step = (range + XM_SCALED_RANGE - 1) / XM_SCALED_RANGE;
    for (int64_t off = 0; off <= range; off += range / 997 + 1) {
      long p = static_cast<long>(c.minimum + off);
      long back = XmUnscaledPosition(XmScaledPosition(p, c.minimum, c.maximum), c.minimum, c.maximum);
      ASSERT_LE(std::labs(back - p), step) << p;
    }
  }
  // Hand-computed: 100000 of 0..200000 is the middle; 50000 of
  // -100000..100000 is three quarters (24576).
  EXPECT_EQ(XmScaledPosition(100000, 0, 200000), 16384);
  EXPECT_EQ(XmScaledPosition(50000, -100000, 100000), 24576);
  EXPECT_EQ(XmUnscaledPosition(24576, -100000, 100000), 50000);
  EXPECT_EQ(XmUnscaledPosition(1, 0, 200000), 6); // 6.1 rounds to 6
}

TEST(XmScaledPosition, NarrowAndDegenerateRanges) {
  EXPECT_FALSE(XmScrollNeedsScaling(0, 65535));
  EXPECT_FALSE(XmScrollNeedsScaling(-10, 65525));
  EXPECT_TRUE(XmScrollNeedsScaling(0, 65536));
  // Empty and inverted ranges never divide by zero.
  EXPECT_EQ(XmScaledPosition(5, 0, 0), 0);
  EXPECT_EQ(XmScaledPosition(5, 10, 3), 0);
  EXPECT_EQ(XmUnscaledPosition(100, 7, 7), 7);
  // Out-of-range inputs are clamped.
  EXPECT_EQ(XmScaledPosition(-5, 0, 200000), 0);
  EXPECT_EQ(XmScaledPosition(300000, 0, 200000), XM_SCALED_RANGE);
  EXPECT_EQ(XmUnscaledPosition(40000, 0, 200000), 200000);
}

TEST(XmScrollBar, SliderAndHighestValue) {
  EXPECT_EQ(XmScrollDefaultSliderSize(0, 1000), 100);
  EXPECT_EQ(XmScrollDefaultSliderSize(0, 50), 10);
  EXPECT_EQ(XmScrollDefaultSliderSize(0, 200000), 20000);
  EXPECT_EQ(XmScrollHighestValue(0, 100, 10), 90);
  EXPECT_EQ(XmScrollHighestValue(0, 5, 10), 5);
}

struct NoticeCase {
  int code;
  long p;
  int handled;
  long value;
  int reason, fallback;
};

TEST(XmScrollBar, NotificationTable) {
  const XmScrollRange r = {10, 110, 3, 20, 10}; // highest value 100
  const NoticeCase cases[] = {
      {XM_SB_LINEUP, 50, 1, 47, XmCR_DECREMENT, 1},
      {XM_SB_LINEUP, 11, 1, 10, XmCR_DECREMENT, 1},
      {XM_SB_LINEDOWN, 50, 1, 53, XmCR_INCREMENT, 1},
      {XM_SB_LINEDOWN, 99, 1, 100, XmCR_INCREMENT, 1},
      {XM_SB_PAGEUP, 25, 1, 10, XmCR_PAGE_DECREMENT, 1},
      {XM_SB_PAGEDOWN, 50, 1, 70, XmCR_PAGE_INCREMENT, 1},
      {XM_SB_PAGEDOWN, 95, 1, 100, XmCR_PAGE_INCREMENT, 1},
      {XM_SB_THUMBPOSITION, 77, 1, 77, XmCR_VALUE_CHANGED, 0},
      {XM_SB_THUMBTRACK, 66, 1, 66, XmCR_DRAG, 0},
      {XM_SB_TOP, 50, 1, 10, XmCR_TO_TOP, 1},
      {XM_SB_BOTTOM, 50, 1, 100, XmCR_TO_BOTTOM, 1},
      {XM_SB_ENDSCROLL, 50, 0, 50, XmCR_VALUE_CHANGED, 1},
  };
  for (const auto &c : cases) {
    XmScrollNotice n = XmScrollBarNotice(r, c.code, c.p);
    EXPECT_EQ(n.handled, c.handled) << c.code;
    if (!c.handled)
      continue;
    EXPECT_EQ(n.value, c.value) << c.code;
    EXPECT_EQ(n.reason, c.reason) << c.code;
    EXPECT_EQ(n.fallback, c.fallback) << c.code;
  }
}

// The control's own layout: 200 pixels long, 16 thick, positions 0..99
// with a page of 10 (highest position 90): a track of 168 pixels between
// the arrows and a thumb of 168 * 10 / 100 = 16.
TEST(XmScrollBar, ControlLayoutAndHits) {
  EXPECT_EQ(XmScrollTopPosition(0, 99, 10), 90);
  EXPECT_EQ(XmScrollTopPosition(0, 99, 0), 99);
  EXPECT_EQ(XmScrollClampPosition(95, 0, 99, 10), 90);
  EXPECT_EQ(XmScrollClampPosition(-3, 0, 99, 10), 0);
  struct Case {
    long pos, thumb_start;
  } placed[] = {{0, 16}, {45, 92}, {90, 168}, {120, 168}};
  for (const Case &c : placed) {
    XmScrollTrack t = XmScrollTrackLayout(200, 16, 0, 99, 10, c.pos, 8);
    EXPECT_EQ(t.arrow, 16);
    EXPECT_EQ(t.track_start, 16);
    EXPECT_EQ(t.track_end, 184);
    ASSERT_TRUE(t.has_thumb);
    EXPECT_EQ(t.thumb_start, c.thumb_start) << c.pos;
    EXPECT_EQ(t.thumb_end - t.thumb_start, 16);
  }
  XmScrollTrack t = XmScrollTrackLayout(200, 16, 0, 99, 10, 45, 8);
  const int parts[][2] = {{-1, XM_SB_PART_NONE},   {0, XM_SB_PART_ARROW1},  {15, XM_SB_PART_ARROW1},
                          {16, XM_SB_PART_PAGE1},  {91, XM_SB_PART_PAGE1},  {92, XM_SB_PART_THUMB},
                          {107, XM_SB_PART_THUMB}, {108, XM_SB_PART_PAGE2}, {184, XM_SB_PART_ARROW2},
                          {199, XM_SB_PART_ARROW2}, {200, XM_SB_PART_NONE}};
  for (const auto &p : parts)
    EXPECT_EQ(XmScrollPartAt(t, p[0]), p[1]) << p[0];
  // Dragging: (76 * 90 + 76) / 152 rounds to 45; past either end clamps.
  EXPECT_EQ(XmScrollDragPosition(t, 0, 99, 10, 92), 45);
  EXPECT_EQ(XmScrollDragPosition(t, 0, 99, 10, 500), 90);
  EXPECT_EQ(XmScrollDragPosition(t, 0, 99, 10, -5), 0);
  // No page: the thumb is as long as the bar is thick; a short thumb grows
  // to the least size.
  t = XmScrollTrackLayout(200, 16, 0, 99, 0, 99, 8);
  EXPECT_TRUE(t.has_thumb && t.thumb_end == 184 && t.thumb_start == 168);
  t = XmScrollTrackLayout(200, 16, 0, 9999, 10, 0, 8);
  EXPECT_EQ(t.thumb_end - t.thumb_start, 8);
  // Nothing to scroll, or no room: arrows only.
  EXPECT_FALSE(XmScrollTrackLayout(200, 16, 0, 99, 100, 0, 8).has_thumb);
  EXPECT_FALSE(XmScrollTrackLayout(200, 16, 0, 0, 0, 0, 8).has_thumb);
  t = XmScrollTrackLayout(20, 16, 0, 99, 10, 0, 8);
  EXPECT_TRUE(!t.has_thumb && t.arrow == 10 && XmScrollPartAt(t, 5) == XM_SB_PART_ARROW1 &&
              XmScrollPartAt(t, 10) == XM_SB_PART_ARROW2);
  EXPECT_FALSE(XmScrollUsable(0, 99, 100));
  EXPECT_TRUE(XmScrollUsable(0, 99, 99));
}

// --- Scale --------------------------------------------------------------

TEST(XmScale, ValueTexts) {
  const struct {
    long value;
    int decimals;
    const char *text;
  } cases[] = {{0, 0, "0"}, {42, 0, "42"}, {-7, 0, "-7"}, {1234, 2, "12.34"}, {5, 1, "0.5"},
               {-5, 3, "-0.005"}, {90, -1, "90"}};
  for (const auto &c : cases)
    EXPECT_EQ(XmScaleValueText(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
}

TEST(XmScale, InversionAndStepping) {
  EXPECT_TRUE(XmScaleInverted(0, 0));
  EXPECT_FALSE(XmScaleInverted(0, 1));
  EXPECT_FALSE(XmScaleInverted(1, 0));
  EXPECT_TRUE(XmScaleInverted(1, 1));
  // An inverted 10..90 scale at 10 shows position 90.
  EXPECT_EQ(XmScaleControlPosition(10, 10, 90, 1), 90);
  EXPECT_EQ(XmScaleControlPosition(10, 10, 90, 0), 10);

  long v = -1;
  // Inverted: line up raises the value, the reported position is mirrored.
  EXPECT_TRUE(XmScaleStep(XM_SB_LINEUP, 50, 10, 90, 8, 1, 0, &v));
  EXPECT_EQ(v, 51);
  EXPECT_TRUE(XmScaleStep(XM_SB_PAGEDOWN, 50, 10, 90, 8, 0, 0, &v));
  EXPECT_EQ(v, 58);
  EXPECT_TRUE(XmScaleStep(XM_SB_THUMBTRACK, 50, 10, 90, 8, 1, 30, &v));
  EXPECT_EQ(v, 70);
  EXPECT_TRUE(XmScaleStep(XM_SB_ENDSCROLL, 50, 10, 90, 8, 0, 0, &v));
  EXPECT_EQ(v, 50);
  // A page step past maximum (or below minimum) is ignored.
  v = -1;
  EXPECT_FALSE(XmScaleStep(XM_SB_PAGEDOWN, 85, 10, 90, 8, 0, 0, &v));
  EXPECT_FALSE(XmScaleStep(XM_SB_PAGEDOWN, 15, 10, 90, 8, 1, 0, &v));
  EXPECT_EQ(v, -1);
}

TEST(XmScale, ThumbOffset) {
  // Horizontal, 216 wide, arrows 16, thumb 16: track 168; value 50 of
  // 0..100 gives 50*168/101 = 83, plus 8 and 16.
  EXPECT_EQ(XmScaleThumbOffset(1, 0, 216, 16, 16, 50, 0, 100), 83 + 8 + 16);
  EXPECT_EQ(XmScaleThumbOffset(1, 1, 216, 16, 16, 50, 0, 100), 168 - 83 + 8 + 16);
  // Vertical, 216 high: 50*168/100 = 84; direction 0 counts from the bottom.
  EXPECT_EQ(XmScaleThumbOffset(0, 0, 216, 16, 16, 50, 0, 100), 168 - 84 + 8 + 16);
  EXPECT_EQ(XmScaleThumbOffset(0, 1, 216, 16, 16, 50, 0, 100), 84 + 8 + 16);
  EXPECT_EQ(XmScaleThumbOffset(0, 0, 216, 16, 16, 100, 0, 100), 8 + 16);
  // An empty range never divides by zero.
  EXPECT_EQ(XmScaleThumbOffset(0, 1, 216, 16, 16, 5, 5, 5), 8 + 16);
  EXPECT_EQ(XmScaleThumbOffset(1, 0, 216, 16, 16, 5, 6, 5), 8 + 16);
}

// --- Menu items ---------------------------------------------------------

struct Language {
  explicit Language(int language) {
    static int current;
    current = language;
    nls_set_sources([] { return current; }, []() -> int { return NLS_SJIS; });
  }
  ~Language() { nls_set_sources(nullptr, nullptr); }
};

TEST(XmMenuItemText, Cases) {
  Language english(0);
  const struct {
    const char *label;
    int help;
    unsigned mnemonic;
    const char *accel;
    const char *text;
  } cases[] = {
      {"Open", 0, 'p', nullptr, "O&pen"},
      {"Open", 0, 'p', "Ctrl+O", "O&pen\tCtrl+O"},
      {"Open", 0, 0, "", "Open"},
      {"Open", 0, 'z', nullptr, "Open"},
      {"Help", 1, 'H', nullptr, "\b&Help"},
      {"Paper", 0, 'p', nullptr, "Pa&per"}, // first occurrence, case kept
      {nullptr, 0, 'x', nullptr, ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(XmMenuItemText(c.label, c.help, c.mnemonic, c.accel), c.text) << (c.label ? c.label : "(none)");
  // No length limit: a long label, mark and accelerator text are all kept.
  std::string lng(300, 'a');
  std::string text = XmMenuItemText((lng + "Z").c_str(), 0, 'Z', std::string(200, 'k').c_str());
  EXPECT_EQ(text, lng + "&Z\t" + std::string(200, 'k'));
}

TEST(XmMenuItemText, ShiftJisMnemonic) {
  Language japanese(NLS_LANGUAGE_JAPANESE);
  // "\x83\x41" (katakana A) then "\x83\x43": the mnemonic 0x8343 marks the
  // second character; the byte 0x43 ('C') alone is not matched inside the
  // first character's trail, and a single-byte 'A' skips trail bytes.
  const char label[] = "\x83\x41\x83\x43" "A";
  EXPECT_EQ(XmMenuItemText(label, 0, 0x8343, nullptr), "\x83\x41&\x83\x43" "A");
  EXPECT_EQ(XmMenuItemText(label, 0, 'A', nullptr), "\x83\x41\x83\x43&A");
}

// --- Traversal ----------------------------------------------------------

TEST(XmTraversal, Keys) {
  const unsigned all = 127;
  EXPECT_EQ(XmTraversalDirectionOfKey(XM_VK_TAB, 0, 0, all), XmTRAVERSE_NEXT_TAB_GROUP);
  EXPECT_EQ(XmTraversalDirectionOfKey(XM_VK_TAB, 1, 0, all), XmTRAVERSE_PREV_TAB_GROUP);
  EXPECT_EQ(XmTraversalDirectionOfKey(XM_VK_HOME, 0, 0, all), XmTRAVERSE_HOME);
  EXPECT_EQ(XmTraversalDirectionOfKey(XM_VK_LEFT, 0, 0, all), XmTRAVERSE_LEFT);
  EXPECT_EQ(XmTraversalDirectionOfKey(XM_VK_UP, 0, 0, all), XmTRAVERSE_UP);
  EXPECT_EQ(XmTraversalDirectionOfKey(XM_VK_RIGHT, 0, 0, all), XmTRAVERSE_RIGHT);
  EXPECT_EQ(XmTraversalDirectionOfKey(XM_VK_DOWN, 0, 0, all), XmTRAVERSE_DOWN);
  EXPECT_EQ(XmTraversalDirectionOfKey('A', 0, 0, all), -1);
  // A key whose bit is missing is the control's.
  EXPECT_EQ(XmTraversalDirectionOfKey(XM_VK_TAB, 0, 0, all & ~1u), -1);
  EXPECT_EQ(XmTraversalDirectionOfKey(XM_VK_TAB, 1, 0, 0x1), -1);
  EXPECT_EQ(XmTraversalDirectionOfKey(XM_VK_RIGHT, 0, 0, 0x10), -1);
  // Characters: only Tab, and only where a Tab key traverses.
  EXPECT_EQ(XmTraversalDirectionOfKey('\t', 0, 1, all), XmTRAVERSE_NEXT_TAB_GROUP);
  EXPECT_EQ(XmTraversalDirectionOfKey('\t', 0, 1, 0x40), -1);
  EXPECT_EQ(XmTraversalDirectionOfKey('%', 0, 1, all), -1); // '%' is VK_LEFT's number
}

TEST(XmTraversal, NearestBox) {
  const XmBox self = {100, 50, 40, 20};
  const XmBox boxes[] = {
      {200, 50, 40, 20}, // 0: right, 100
      {150, 60, 40, 20}, // 1: right, 50
      {100, 50, 40, 20}, // 2: same place, distance 0 either way
      {160, 71, 40, 20}, // 3: right but below the span
      {20, 40, 40, 20},  // 4: left, 80
      {100, 0, 10, 10},  // 5: above, 50
      {130, 200, 5, 5},  // 6: below, 150
      {20000, 50, 1, 1}, // 7: too far
  };
  const int all[] = {1, 1, 1, 1, 1, 1, 1, 1};
  const int no_twin[] = {1, 1, 0, 1, 1, 1, 1, 1};
  EXPECT_EQ(XmNearestBox(self, boxes, all, 8, XmTRAVERSE_RIGHT), 2);
  EXPECT_EQ(XmNearestBox(self, boxes, no_twin, 8, XmTRAVERSE_RIGHT), 1);
  EXPECT_EQ(XmNearestBox(self, boxes, no_twin, 8, XmTRAVERSE_LEFT), 4);
  EXPECT_EQ(XmNearestBox(self, boxes, no_twin, 8, XmTRAVERSE_UP), 5);
  EXPECT_EQ(XmNearestBox(self, boxes, no_twin, 8, XmTRAVERSE_DOWN), 6);
  const XmBox far[] = {{20000, 50, 1, 1}};
  EXPECT_EQ(XmNearestBox(self, far, nullptr, 1, XmTRAVERSE_RIGHT), -1);
  // Ties go to the first in order.
  const XmBox twins[] = {{150, 50, 1, 1}, {150, 55, 1, 1}};
  EXPECT_EQ(XmNearestBox(self, twins, nullptr, 2, XmTRAVERSE_RIGHT), 0);
  EXPECT_EQ(XmNearestBox(self, boxes, all, 8, XmTRAVERSE_NEXT), -1);
}

// --- Drawn button frame -------------------------------------------------

TEST(XmDrawnFrame, Lines) {
  XmFrameLine l[4];
  XmDrawnFrameLines(40, 20, 2, 0, l);
  // l = tp = 2, r = 37, b = 17.
  EXPECT_EQ(l[0].pen, XM_PEN_TOP_SHADOW);
  EXPECT_EQ(l[0].x0, 2);
  EXPECT_EQ(l[0].y0, 16);
  EXPECT_EQ(l[0].x2, 37);
  EXPECT_EQ(l[0].y2, 2);
  EXPECT_EQ(l[1].pen, XM_PEN_BACKGROUND);
  EXPECT_EQ(l[1].x1, 3);
  EXPECT_EQ(l[1].y1, 3);
  EXPECT_EQ(l[2].pen, XM_PEN_BOTTOM_SHADOW);
  EXPECT_EQ(l[2].y0, 16);
  EXPECT_EQ(l[2].x1, 36);
  EXPECT_EQ(l[3].pen, XM_PEN_FOREGROUND);
  EXPECT_EQ(l[3].y0, 17);
  EXPECT_EQ(l[3].y2, 1);
  XmDrawnFrameLines(40, 20, 2, 1, l);
  EXPECT_EQ(l[0].pen, XM_PEN_FOREGROUND);
  EXPECT_EQ(l[1].pen, XM_PEN_BOTTOM_SHADOW);
  EXPECT_EQ(l[2].pen, XM_PEN_BACKGROUND);
  EXPECT_EQ(l[3].pen, XM_PEN_TOP_SHADOW);
}

} // namespace
