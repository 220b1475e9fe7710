// Colour names and "#" specifications, the pen-table search and the
// colormap entry choice of palette devices.
#include "xtcolor.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct SpecCase {
  const char *spec;
  int ok;
  uint16_t r, g, b;
};

TEST(XParseColorSpec, HexLengthsNamesAndCase) {
  const SpecCase cases[] = {
      {"#fff", 1, 61440, 61440, 61440},
      {"#FFF", 1, 61440, 61440, 61440},
      {"#ffffff", 1, 65280, 65280, 65280},
      {"#ffffffffffff", 1, 65535, 65535, 65535},
      {"#123", 1, 0x1000, 0x2000, 0x3000},
      {"#12aB56", 1, 0x1200, 0xAB00, 0x5600},
      {"#000100020003", 1, 1, 2, 3},
      {"#zz0000", 1, 0, 0, 0}, // a non-digit counts as 0
      {"#ffff", 0, 0, 0, 0},
      {"#", 0, 0, 0, 0},
      {"#fffffff", 0, 0, 0, 0},
      {"red", 1, 255 * 256, 0, 0},
      {"RED", 1, 255 * 256, 0, 0},
      {"rEd", 1, 255 * 256, 0, 0},
      {"NavyBlue", 1, 35 * 256, 35 * 256, 117 * 256},
      {"navy blue", 0, 0, 0, 0},
      {"gray50", 1, 127 * 256, 127 * 256, 127 * 256},
      {"gray90", 1, 229 * 256, 229 * 256, 229 * 256},
      {"gray49", 1, 125 * 256, 125 * 256, 125 * 256},
      {"gray100", 1, 255 * 256, 255 * 256, 255 * 256},
      {"transparent", 1, 0, 0, 256},
      {"", 0, 0, 0, 0},
      {"nosuchcolour", 0, 0, 0, 0},
  };
  for (const SpecCase &c : cases) {
    uint16_t r = 7, g = 7, b = 7;
    EXPECT_EQ(XParseColorSpec(c.spec, &r, &g, &b), c.ok) << c.spec;
    if (c.ok) {
      EXPECT_EQ(r, c.r) << c.spec;
      EXPECT_EQ(g, c.g) << c.spec;
      EXPECT_EQ(b, c.b) << c.spec;
    }
  }
  EXPECT_EQ(XParseColorSpec(nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(XtNamedColors, SortedCompleteAndGreysFollowTheRule) {
  size_t n = 0;
  const XtNamedColor *t = XtNamedColors(&n);
  ASSERT_EQ(n, 233u);
  for (size_t i = 1; i < n; i++)
    EXPECT_LT(std::strcmp(t[i - 1].name, t[i].name), 0) << t[i].name;
  // Every entry is found by its own name.
  for (size_t i = 0; i < n; i++)
    EXPECT_EQ(XtFindNamedColor(t[i].name), &t[i]);
  // The greys: integer part of N * 255 / 100 + 0.5, except 50 and 90.
  for (int g = 0; g <= 100; g++) {
    char name[16];
    std::snprintf(name, sizeof name, "gray%d", g);
    const XtNamedColor *e = XtFindNamedColor(name);
    ASSERT_NE(e, nullptr) << name;
    int expect = g == 50 ? 127 : g == 90 ? 229 : static_cast<int>(g * 255 / 100.0 + 0.5);
    EXPECT_EQ(e->red, expect) << name;
    EXPECT_EQ(e->green, expect) << name;
    EXPECT_EQ(e->blue, expect) << name;
  }
  const XtNamedColor *a = XtFindNamedColor("aliceblue");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->red, 240);
  EXPECT_EQ(a->green, 248);
  EXPECT_EQ(a->blue, 255);
}

TEST(XNearestPenColor, SmallestDistanceFirstOfEqualsExactStops) {
  const uint32_t pens[] = {XtRGB(0, 0, 0), XtRGB(255, 255, 255), XtRGB(255, 0, 0), XtRGB(0, 0, 255),
                           XtRGB(255, 0, 0)};
  XtSetPenTable(pens, 5);
  EXPECT_EQ(XNearestPenColorRGB(250, 10, 10), 2);
  EXPECT_EQ(XNearestPenColorRGB(255, 0, 0), 2); // the first of two exact entries
  EXPECT_EQ(XNearestPenColorRGB(200, 200, 200), 1);
  EXPECT_EQ(XNearestPenColor(XtRGB(0, 0, 200)), 3);
  // Unfilled entries are black: pure black matches entry 0, not a later one.
  EXPECT_EQ(XNearestPenColorRGB(0, 0, 0), 0);
  EXPECT_EQ(XtPenTableEntry(15), 0u);
  XtSetPenTable(nullptr, 0);
}

TEST(XtColormapChoose, ExactThenLastFreeThenNearest) {
  uint32_t table[4] = {XtRGB(0, 0, 0) | XT_COLORMAP_IN_USE, XtRGB(128, 128, 128), XtRGB(10, 10, 10),
                       XtRGB(255, 255, 255) | XT_COLORMAP_IN_USE};
  int assigned = -1;
  // An exact match takes the entry without changing it.
  EXPECT_EQ(XtColormapChoose(table, 4, XtRGB(128, 128, 128), &assigned), 1);
  EXPECT_EQ(assigned, 0);
  EXPECT_TRUE(table[1] & XT_COLORMAP_IN_USE);
  // A new colour takes the last free entry, searched from the end.
  EXPECT_EQ(XtColormapChoose(table, 4, XtRGB(1, 2, 3), &assigned), 2);
  EXPECT_EQ(assigned, 1);
  EXPECT_EQ(table[2], XtRGB(1, 2, 3) | XT_COLORMAP_IN_USE);
  // Full: the nearest entry.
  EXPECT_EQ(XtColormapChoose(table, 4, XtRGB(250, 250, 250), &assigned), 3);
  EXPECT_EQ(assigned, 0);
  EXPECT_EQ(XtColormapChoose(table, 0, 0, &assigned), -1);
}

} // namespace
