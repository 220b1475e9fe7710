// GC records without a window: defaults, setters with their bits and range
// checks, the last-error slot, raster codes against the truth tables, and
// the pen and brush cache order.
#include "xtgclogic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Made-up addresses with no display behind them. They serve only to be compared with gc.display;
// reading through one would crash the test.
_XDisplay *const kDisplay = reinterpret_cast<_XDisplay *>(0x1000);
_XDisplay *const kOther = reinterpret_cast<_XDisplay *>(0x2000);

// Gives each test a record with fresh defaults. The last-error slot lies outside the record and
// outlives a test, so it is cleared here as well.
struct GCFixture : ::testing::Test {
  _XGC gc;
  void SetUp() override {
    XtGCDefaults(&gc, kDisplay);
    XtGCSetLastError(0);
  }
  // The record owns its dash list, which must come from malloc for this call to be valid. Where no
  // dashes were set the pointer has to be null, on which free does nothing.
  void TearDown() override { std::free(gc.dashes); }
};

TEST_F(GCFixture, Defaults) {
  EXPECT_EQ(gc.display, kDisplay);
  EXPECT_EQ(gc.function, GXcopy);
  EXPECT_EQ(gc.foreground, 0u);
  EXPECT_EQ(gc.background, 0xFFFFFFu);
  EXPECT_EQ(gc.arc_mode, 1);
  EXPECT_EQ(gc.line_width, 1);
  EXPECT_EQ(gc.cap_style, CapButt);
  EXPECT_EQ(gc.plane_mask, 0xFFFFFFFFu);
  EXPECT_EQ(gc.graphics_exposures, 1);
  // Both raster codes are stored beside function, so the defaults have to set all three in
  // agreement.
  EXPECT_EQ(gc.blt_code, XT_SRCCOPY);
  EXPECT_EQ(gc.line_rop, XT_R2_COPYPEN);
  EXPECT_EQ(gc.change_count, 0u);
  EXPECT_EQ(gc.changed, 0u);
}

TEST_F(GCFixture, XorThenCopyGivesEachFunctionsCodes) {
  XSetFunction(kDisplay, &gc, GXxor);
  EXPECT_EQ(gc.blt_code, XT_SRCINVERT);
  EXPECT_EQ(gc.line_rop, XT_R2_XORPEN);
  XSetFunction(kDisplay, &gc, GXcopy);
  EXPECT_EQ(gc.blt_code, XT_SRCCOPY);
  EXPECT_EQ(gc.line_rop, XT_R2_COPYPEN);
  // changed is a set of bits and change_count a running count: two calls for the same attribute
  // leave one bit but count 2.
  EXPECT_EQ(gc.changed, static_cast<uint32_t>(GCFunction));
  EXPECT_EQ(gc.change_count, 2u);
  // Functions run from 0 to 15, so 16 is the first value refused. A refusal leaves the function
  // and the count as they were.
  XSetFunction(kDisplay, &gc, 16);
  EXPECT_EQ(XtGCLastError(), XtGCErrorRange);
  EXPECT_EQ(gc.function, GXcopy);
  EXPECT_EQ(gc.change_count, 2u);
}

// The raster codes agree with the X truth table of each function: a ROP3
// code's operation index holds its result for pattern/source/destination
// bits, a ROP2 code (minus one) its result for pen/destination bits.
TEST(XtFunctionCodes, AgreeWithTheTruthTables) {
  for (int f = 0; f < 16; f++) {
    // The operation index is bits 16 to 23 of the code. For GXcopy the result equals the source,
    // which sets bits 2, 3, 6 and 7 and gives 0xCC.
    uint32_t rop3 = (XtFunctionBltCode(f) >> 16) & 0xFF;
    // ROP2 codes start at 1, so one is taken off to get the four result bits. For GXcopy bits 2
    // and 3 are set, which is 12, and the code is 13.
    int rop2 = XtFunctionLineRop(f) - 1;
    for (int s = 0; s < 2; s++)
      for (int d = 0; d < 2; d++) {
        int want = XtFunctionApply(f, s, d);
        // ROP3 bit index: pattern*4 + source*2 + destination (pattern 0 and 1 alike).
        EXPECT_EQ((rop3 >> (s * 2 + d)) & 1, static_cast<uint32_t>(want)) << "function " << f;
        EXPECT_EQ((rop3 >> (4 + s * 2 + d)) & 1, static_cast<uint32_t>(want)) << "function " << f;
        // ROP2 bit index: pen*2 + destination.
        EXPECT_EQ((rop2 >> (s * 2 + d)) & 1, want) << "function " << f;
      }
  }
  // Results known by hand. The loop above only shows that the codes agree with XtFunctionApply, so
  // these tie XtFunctionApply itself to the X definitions.
  EXPECT_EQ(XtFunctionApply(GXand, 1, 1), 1);
  EXPECT_EQ(XtFunctionApply(GXand, 1, 0), 0);
  EXPECT_EQ(XtFunctionApply(GXandInverted, 0, 1), 1);
  // A function outside 0 to 15 gets the code of a plain copy.
  EXPECT_EQ(XtFunctionBltCode(99), XT_SRCCOPY);
}

TEST_F(GCFixture, LineAttributesAreCheckedTogether) {
  // Only the cap style 4 is out of range. The other three values are good, so finding one of them
  // stored would mean that the setter writes before it has checked them all.
  XSetLineAttributes(kDisplay, &gc, 3, LineOnOffDash, 4, JoinRound);
  EXPECT_EQ(XtGCLastError(), XtGCErrorRange);
  EXPECT_EQ(gc.line_width, 1);
  EXPECT_EQ(gc.line_style, LineSolid);
  EXPECT_EQ(gc.cap_style, CapButt);
  EXPECT_EQ(gc.join_style, JoinMiter);
  EXPECT_EQ(gc.change_count, 0u);
  XSetLineAttributes(kDisplay, &gc, 3, LineOnOffDash, CapRound, JoinRound);
  EXPECT_EQ(gc.line_width, 3);
  EXPECT_EQ(gc.line_style, LineOnOffDash);
  EXPECT_EQ(gc.changed, static_cast<uint32_t>(GCLineStyle | GCCapStyle | GCJoinStyle));
}

// One setter with a value it takes, a value it refuses and the exact bits it marks. set is a plain
// function pointer, so the lambdas may not capture; kDisplay needs no capture because it is not a
// local variable.
struct SetterCase {
  const char *name;
  void (*set)(GC gc, int value);
  int good, bad;
  uint32_t bits;
};

TEST_F(GCFixture, SettersMarkTheirBitsAndCheckRanges) {
  const SetterCase cases[] = {
      {"fill style", [](GC g, int v) { XSetFillStyle(kDisplay, g, v); }, 3, 4, GCFillStyle},
      {"fill rule", [](GC g, int v) { XSetFillRule(kDisplay, g, v); }, 1, 2, GCFillRule},
      {"subwindow", [](GC g, int v) { XSetSubwindowMode(kDisplay, g, v); }, 1, -1, GCSubwindowMode},
      {"arc mode", [](GC g, int v) { XSetArcMode(kDisplay, g, v); }, 0, 2, GCArcMode},
      {"function", [](GC g, int v) { XSetFunction(kDisplay, g, v); }, 15, -1, GCFunction},
  };
  for (const SetterCase &c : cases) {
    // Bits gather in changed from call to call, so without fresh defaults the exact comparison
    // with c.bits would also see those of the setter before.
    XtGCDefaults(&gc, kDisplay);
    XtGCSetLastError(0);
    c.set(&gc, c.bad);
    EXPECT_EQ(XtGCLastError(), XtGCErrorRange) << c.name;
    EXPECT_EQ(gc.changed, 0u) << c.name;
    // Clears the range error left by the refused value, so that the 0 below speaks for the good
    // call alone.
    XtGCSetLastError(0);
    c.set(&gc, c.good);
    EXPECT_EQ(XtGCLastError(), 0) << c.name;
    EXPECT_EQ(gc.changed, c.bits) << c.name;
  }
  XtGCDefaults(&gc, kDisplay);
  XSetTSOrigin(kDisplay, &gc, 2, 3);
  XSetClipOrigin(kDisplay, &gc, 4, 5);
  const char dashes[] = {4, 2};
  XSetDashes(kDisplay, &gc, 1, dashes, 2);
  EXPECT_EQ(gc.changed, static_cast<uint32_t>(GCTileStipXOrigin | GCTileStipYOrigin | GCClipXOrigin |
                                              GCClipYOrigin | GCDashOffset | GCDashList));
  EXPECT_EQ(gc.dash_count, 2);
  EXPECT_EQ(gc.dashes[1], 2);
  // Three calls marked six bits: the count goes up once per call, not once per attribute.
  EXPECT_EQ(gc.change_count, 3u);
}

TEST_F(GCFixture, AForeignGCIsRefused) {
  XSetForeground(kOther, &gc, 0x123456);
  EXPECT_EQ(XtGCLastError(), XtGCErrorDisplay);
  // The display is checked before anything is written, so the refused colour leaves no trace.
  EXPECT_EQ(gc.foreground, 0u);
  EXPECT_EQ(XValidGC(kOther, &gc), 0);
  EXPECT_EQ(XValidGC(kDisplay, &gc), 1);
  // The refused call had left XtGCErrorDisplay in the slot and the test did not clear it: a GC
  // that passes XValidGC leaves 0 there.
  EXPECT_EQ(XtGCLastError(), 0);
  XSetForeground(kDisplay, nullptr, 1);
  EXPECT_EQ(XtGCLastError(), XtGCErrorDisplay);
}

TEST(XtCache, NewestFirstReuseAndClear) {
  XtCacheEntry *head = nullptr;
  int a = 1, b = 2, c = 3;
  // Both key values must match for a find. Entries a and b share the first and a and c the second,
  // so a search on one value alone could return the wrong object.
  ASSERT_TRUE(XtCacheAdd(&head, 0xFF, 0, &a));
  ASSERT_TRUE(XtCacheAdd(&head, 0xFF, 1, &b));
  ASSERT_TRUE(XtCacheAdd(&head, 0x00, 0, &c));
  EXPECT_EQ(XtCacheFind(head, 0xFF, 0), &a);
  EXPECT_EQ(XtCacheFind(head, 0xFF, 1), &b);
  EXPECT_EQ(XtCacheFind(head, 0xFF, 2), nullptr);
  std::vector<void *> order;
  for (XtCacheEntry *e = head; e; e = e->next)
    order.push_back(e->object);
  EXPECT_EQ(order, (std::vector<void *>{&c, &b, &a}));
  // Static, because the lambda below is passed without captures and could not reach an ordinary
  // local. It keeps its contents if the test is run again in the same process, hence the clear.
  static std::vector<void *> released;
  released.clear();
  XtCacheClear(&head, [](void *o) { released.push_back(o); });
  EXPECT_EQ(head, nullptr);
  // Each object is handed to the callback once, from the newest to the oldest, and the head is
  // then null, so the list can be used again.
  EXPECT_EQ(released, order);
}

} // namespace
