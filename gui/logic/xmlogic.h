// Pure logic of the Motif-level widget classes, free of Win32: scaled
// scroll-bar positions and the scroll bar's notification table, the scale's
// value text, inversion, thumb offset and stepping, the menu-item text of
// labels, the keys and geometry of keyboard traversal, and the line
// geometry of a drawn button's frame. Built natively for the unit tests and
// into the Winelib toolkit alike.
#ifndef GUI_XMLOGIC_H
#define GUI_XMLOGIC_H

#include <cstdint>
#include <string>

// --- Scroll bar ---------------------------------------------------------

// Positions of the native control run 0..XM_SCALED_RANGE when the bar's
// range is wider than XM_UNSCALED_LIMIT.
#define XM_SCALED_RANGE 32768
#define XM_UNSCALED_LIMIT 65535

// 1 when a range minimum..maximum needs scaled control units.
int XmScrollNeedsScaling(long minimum, long maximum);
// Control position of p in scaled units: ((p - minimum) * 32768 + range / 2)
// / range in 64 bits, range = maximum - minimum; 0 for an empty or inverted
// range. p is clamped to the range first.
long XmScaledPosition(long p, long minimum, long maximum);
// Bar value of a scaled control position: (s * range + 16384) / 32768 +
// minimum in 64 bits (s clamped to 0..32768).
long XmUnscaledPosition(long s, long minimum, long maximum);

// Slider size that setting minimum or maximum gives: a tenth of the range,
// at least 10.
long XmScrollDefaultSliderSize(long minimum, long maximum);
// The highest value: maximum - sliderSize, or maximum when that is below
// minimum.
long XmScrollHighestValue(long minimum, long maximum, long slider_size);

// Scroll-bar notification codes (the Win32 SB_ values).
enum {
  XM_SB_LINEUP = 0,
  XM_SB_LINEDOWN = 1,
  XM_SB_PAGEUP = 2,
  XM_SB_PAGEDOWN = 3,
  XM_SB_THUMBPOSITION = 4,
  XM_SB_THUMBTRACK = 5,
  XM_SB_TOP = 6,
  XM_SB_BOTTOM = 7,
  XM_SB_ENDSCROLL = 8
};

// Scroll-bar and scale callback reasons.
enum {
  XmCR_DECREMENT = 15,
  XmCR_DRAG = 16,
  XmCR_INCREMENT = 17,
  XmCR_PAGE_DECREMENT = 18,
  XmCR_PAGE_INCREMENT = 19,
  XmCR_TO_BOTTOM = 20,
  XmCR_TO_TOP = 21,
  XmCR_VALUE_CHANGED = 22
};

struct XmScrollRange {
  long minimum, maximum, increment, page_increment, slider_size;
};

// What a notification of the control asks for: the new value, the reason
// of the callback list to call, and whether an empty list falls back to
// valueChanged (fallback) or calls nothing. handled 0: the message is not
// the bar's (end scroll, unknown codes).
struct XmScrollNotice {
  int handled;
  long value;
  int reason;
  int fallback;
};
// p: the control's current position for the line and page codes, the
// reported position for the thumb codes, both already in bar units.
XmScrollNotice XmScrollBarNotice(const XmScrollRange &range, int code, long p);

// The toolkit's own scroll-bar control, along its length (pixels from its
// left or top end): the two arrows, the track between them and the thumb
// in it. Positions run from minimum to the highest one, maximum - page + 1
// (maximum without a page), as with the system's bars.
enum { XM_SB_PART_NONE, XM_SB_PART_ARROW1, XM_SB_PART_PAGE1, XM_SB_PART_THUMB, XM_SB_PART_PAGE2, XM_SB_PART_ARROW2 };
struct XmScrollTrack {
  long length, arrow;           // the control's length; each arrow's
  long track_start, track_end;  // the track: [track_start, track_end)
  long thumb_start, thumb_end;  // the thumb, when has_thumb
  int has_thumb;
};
// The highest position and a position kept between minimum and it.
long XmScrollTopPosition(long minimum, long maximum, long page);
long XmScrollClampPosition(long pos, long minimum, long maximum, long page);
// Whether the range has anything to scroll (the control is shown usable).
int XmScrollUsable(long minimum, long maximum, long page);
// Arrows as long as the control is thick (at most half its length each);
// the thumb as long as the page is of the range (at least min_thumb, the
// system's thumb when there is no page), none when nothing can scroll or
// the track is shorter than the thumb.
XmScrollTrack XmScrollTrackLayout(long length, long thickness, long minimum, long maximum, long page, long pos,
                                  long min_thumb);
// The part at a pixel along the length (XM_SB_PART_NONE outside).
int XmScrollPartAt(const XmScrollTrack &track, long at);
// The position a thumb dragged to start at thumb_start stands for.
long XmScrollDragPosition(const XmScrollTrack &track, long minimum, long maximum, long page, long thumb_start);

// --- Scale --------------------------------------------------------------

// The value label's text: "%d", or with n > 0 decimal points the value
// times 10^-n printed with n decimals.
std::string XmScaleValueText(long value, int decimal_points);

// 1 when the scale's control shows minimum + maximum - value: vertical with
// processingDirection 0, horizontal with processingDirection 1.
int XmScaleInverted(int horizontal, int processing_direction);
// Control position of a value (and, being its own inverse, the value of a
// control position).
long XmScaleControlPosition(long value, long minimum, long maximum, int inverted);

// Where the value label is centred along the slider. arrow: arrow width
// (horizontal) or height (vertical); thumb: thumb size along the slider.
// A range that is empty (or inverted) places the thumb at the start of the
// track, never dividing by zero.
long XmScaleThumbOffset(int horizontal, int processing_direction, long length, long arrow, long thumb, long value,
                        long minimum, long maximum);

// The new value a notification asks of a scale, or 0 when there is none
// (other codes, or a value outside minimum..maximum, which is ignored).
// position: the reported control position for the thumb codes.
int XmScaleStep(int code, long value, long minimum, long maximum, long multiple, int inverted, long position,
                long *new_value);

// --- Menu items ---------------------------------------------------------

// The text a label shows as a menu item: label (the name when it has no
// string), the byte 8 in front for the menu bar's help widget, "&" before
// the first occurrence of a non-zero mnemonic (found with nls_strchr, so a
// Shift-JIS double-byte mnemonic lead*256+trail matches whole characters),
// and a tab and the accelerator text when that is not empty. Any length.
std::string XmMenuItemText(const char *label, int help_widget, unsigned mnemonic, const char *accelerator_text);

// --- Traversal ----------------------------------------------------------

// Traversal keys bits and directions.
enum {
  XM_TRAVERSE_KEY_TAB = 0x1,
  XM_TRAVERSE_KEY_SHIFT_TAB = 0x2,
  XM_TRAVERSE_KEY_UP = 0x4,
  XM_TRAVERSE_KEY_DOWN = 0x8,
  XM_TRAVERSE_KEY_LEFT = 0x10,
  XM_TRAVERSE_KEY_RIGHT = 0x20,
  XM_TRAVERSE_KEY_HOME = 0x40
};
enum {
  XmTRAVERSE_CURRENT = 0,
  XmTRAVERSE_UP = 1,
  XmTRAVERSE_DOWN = 2,
  XmTRAVERSE_LEFT = 3,
  XmTRAVERSE_RIGHT = 4,
  XmTRAVERSE_NEXT = 5,
  XmTRAVERSE_PREV = 6,
  XmTRAVERSE_HOME = 7,
  XmTRAVERSE_NEXT_TAB_GROUP = 8,
  XmTRAVERSE_PREV_TAB_GROUP = 9
};
// Virtual keys used here (the Win32 VK_ values).
enum { XM_VK_TAB = 0x09, XM_VK_HOME = 0x24, XM_VK_LEFT = 0x25, XM_VK_UP = 0x26, XM_VK_RIGHT = 0x27, XM_VK_DOWN = 0x28 };

// The traversal direction of a key message, or -1 when the key does not
// traverse (or its bit is not in keys). is_char: the message carries a
// character (key is then the character code); a Tab character always
// counts as the next tab group.
int XmTraversalDirectionOfKey(unsigned key, int shift, int is_char, unsigned keys);

struct XmBox {
  long x, y, width, height;
};
// Index of the box nearest to self in direction 1..4 among n boxes (only
// those with eligible[i] set); distances of 0 count, the spans across the
// direction must overlap, distances of 10000 or more never win, ties go to
// the first. -1 when there is none.
int XmNearestBox(const XmBox &self, const XmBox *boxes, const int *eligible, int n, int direction);

// --- Drawn button frame -------------------------------------------------

enum { XM_PEN_TOP_SHADOW, XM_PEN_BOTTOM_SHADOW, XM_PEN_BACKGROUND, XM_PEN_FOREGROUND, XM_PEN_HIGHLIGHT, XM_PEN_COUNT };

// One polyline of the frame: from p0 through p1 to p2 (end points left out,
// as line drawing does), in pen.
struct XmFrameLine {
  int pen;
  int x0, y0, x1, y1, x2, y2;
};
// The four shadow lines of a W x H frame with highlight thickness t, outer
// top-left, inner top-left, inner bottom-right, outer bottom-right.
void XmDrawnFrameLines(int width, int height, int thickness, int pressed, XmFrameLine lines[4]);

#endif
