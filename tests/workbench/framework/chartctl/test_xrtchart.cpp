// Chart handles and their properties: integers, 3D reals, texts, text
// lists, fonts from their texts, unknown identifiers kept; 2D data (append,
// remove, transpose, copy, the get calls), data styles, 3D grid data, value
// labels and distribution tables, actions and text areas.
#include "xrtdevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies a null-terminated list so that it can be compared by content. A null list gives an empty
// vector.
std::vector<std::string> xc_list(char **list) {
  std::vector<std::string> v;
  for (size_t i = 0; list && list[i]; ++i)
    v.emplace_back(list[i]);
  return v;
}

TEST(XrtChart, IntegersRealsAndUnknownIdentifiersAreKept) {
  XrtHandle c = XrtCreate();
  Xrt3dHandle c3 = Xrt3dCreate();
  ASSERT_TRUE(c && c3);
  EXPECT_EQ(XrtChartDimension(c), 2);
  EXPECT_EQ(XrtChartDimension(c3), 3);
  // Identifiers and values alternate and a 0 in place of an identifier ends the list. The two
  // unlisted identifiers take one integer and one real, to show that each kind is kept as given.
  EXPECT_EQ(XrtSetValues(c, XRTN_TYPE, XRT_TYPE_PIE, XRTN_INVERT, 1, 0x4F00, 7, 0x9999, 2.5, 0), 0);
  int type = 0, inv = 0, unknown = 0, width = 0;
  double unknown_real = 0;
  EXPECT_EQ(XrtGetValues(c, XRTN_TYPE, &type, XRTN_INVERT, &inv, 0x4F00, &unknown, 0x9999, &unknown_real,
                         XRTN_WIDTH, &width, 0),
            0);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(inv, 1);
  EXPECT_EQ(unknown, 7);
  EXPECT_DOUBLE_EQ(unknown_real, 2.5);
  EXPECT_EQ(width, 400); // default
  int never = 0;
  // An unknown identifier can be read back once it has been set; this one was not, so the read
  // reports failure.
  EXPECT_EQ(XrtGetValues(c, 0x7777, &never, 0), -1);

  // 3D reals take the whole double; integers given for them become reals.
  EXPECT_EQ(Xrt3dSetValues(c3, XRT3DN_XROTATION, 45.0, XRT3DN_ZROTATION, -25.0, XRT3DN_PERSPECTIVE, 500,
                           XRT3DN_TYPE, XRT3D_TYPE_BAR, 0),
            0);
  double rot = 0, tilt = 0, persp = 0, yscale = 0;
  int t3 = -1;
  EXPECT_EQ(Xrt3dGetValues(c3, XRT3DN_XROTATION, &rot, XRT3DN_ZROTATION, &tilt, XRT3DN_PERSPECTIVE, &persp,
                           XRT3DN_YSCALE, &yscale, XRT3DN_TYPE, &t3, 0),
            0);
  EXPECT_DOUBLE_EQ(rot, 45.0);
  EXPECT_DOUBLE_EQ(tilt, -25.0);
  EXPECT_DOUBLE_EQ(persp, 500.0);
  // Not set above, so this is the default of a new 3D chart.
  EXPECT_DOUBLE_EQ(yscale, 1.0);
  EXPECT_EQ(t3, 1);

  // A list without the value of its last identifier, a pointer for an
  // integer property: refused.
  EXPECT_EQ(XrtSetValuesV(c, std::vector<XrtArg>{xrt_arg(XRTN_TYPE)}.data(), 1), -1);
  EXPECT_EQ(XrtSetValues(c, XRTN_TYPE, "bar", 0), -1);
  EXPECT_EQ(XrtSetValues(static_cast<XrtHandle>(nullptr), XRTN_TYPE, 2, 0), -1);
  XrtDestroy(c);
  Xrt3dDestroy(c3);
}

TEST(XrtChart, FontsReadFromTheirTexts) {
  // The text is split at commas into face, size and an optional style. Spaces around the parts do
  // not count, the style ignores case, and a missing style means regular. An empty or overlong
  // face, a missing or zero size and an unknown style are refused.
  struct Row {
    const char *text;
    int rc;
    const char *face;
    int size, bold, italic;
  } rows[] = {
      {"Arial, 10,Bold", 0, "Arial", 10, 1, 0},
      {"Times, 8,Regular", 0, "Times", 8, 0, 0},
      {"Arial, 7, Bold", 0, "Arial", 7, 1, 0},
      {"Courier New, 12,BoldItalic", 0, "Courier New", 12, 1, 1},
      {"Times, 9", 0, "Times", 9, 0, 0},
      {"Times,9,italic", 0, "Times", 9, 0, 1},
      {"Arial", -1, "", 0, 0, 0},
      {"Arial, ,Bold", -1, "", 0, 0, 0},
      {"Arial, 0,Bold", -1, "", 0, 0, 0},
      {"Arial, 10,Heavy", -1, "", 0, 0, 0},
      {", 10,Bold", -1, "", 0, 0, 0},
      {"A very long face name beyond any font's, 10,Bold", -1, "", 0, 0, 0},
  };
  for (auto &r : rows) {
    XrtFont f{};
    EXPECT_EQ(XrtParseFont(r.text, &f), r.rc) << r.text;
    // A refused text has no font to compare; its row ends with the return code.
    if (r.rc == 0) {
      EXPECT_STREQ(f.face, r.face) << r.text;
      EXPECT_EQ(f.size, r.size) << r.text;
      EXPECT_EQ(f.bold, r.bold) << r.text;
      EXPECT_EQ(f.italic, r.italic) << r.text;
    }
  }
  XrtHandle c = XrtCreate();
  EXPECT_EQ(XrtSetPropString(c, XRTN_HEADER_FONT, "Arial, 10,Bold"), 0);
  // A refused text must leave the property alone: the font read next is still the Arial one set
  // before.
  EXPECT_EQ(XrtSetPropString(c, XRTN_HEADER_FONT, "nonsense"), -1);
  const XrtFont *f = nullptr;
  XrtGetValues(c, XRTN_HEADER_FONT, &f, 0);
  ASSERT_TRUE(f);
  EXPECT_STREQ(f->face, "Arial");
  EXPECT_EQ(f->bold, 1);
  // A font given as a text value; a text that is no font refused.
  EXPECT_EQ(XrtSetValues(c, XRTN_AXIS_FONT, "Times, 8,Regular", 0), 0);
  EXPECT_EQ(XrtSetValues(c, XRTN_AXIS_FONT, "Times", 0), -1);
  XrtGetValues(c, XRTN_AXIS_FONT, &f, 0);
  EXPECT_STREQ(f->face, "Times");
  // The size shows that the refused text changed nothing, since the face would be the same either
  // way.
  EXPECT_EQ(f->size, 8);
  // A text value of an unknown identifier: kept as a copy.
  char mine[] = "kept";
  EXPECT_EQ(XrtSetValues(c, 0x6001, mine, 0), 0);
  // Changes the caller's buffer after the call. A chart that had stored the pointer would now read
  // back "Xept".
  mine[0] = 'X';
  const char *kept = nullptr;
  XrtGetValues(c, 0x6001, &kept, 0);
  EXPECT_STREQ(kept, "kept");
  // Other kinds of property from text.
  EXPECT_EQ(XrtSetPropString(c, XRTN_TYPE, "2"), 0);
  EXPECT_EQ(XrtSetPropString(c, XRTN_TYPE, "two"), -1);
  EXPECT_EQ(XrtSetPropString(c, XRTN_XAXIS_TITLE, "Values"), 0);
  // The newline separates the entries of a text list, so this makes two header lines, and asking
  // for a third gives null.
  EXPECT_EQ(XrtSetPropString(c, XRTN_HEADER_STRINGS, "A\nB"), 0);
  EXPECT_STREQ(XrtGetNthHeaderString(c, 0), "A");
  EXPECT_STREQ(XrtGetNthHeaderString(c, 1), "B");
  EXPECT_EQ(XrtGetNthHeaderString(c, 2), nullptr);
  const char *title = nullptr;
  XrtGetValues(c, XRTN_XAXIS_TITLE, &title, 0);
  EXPECT_STREQ(title, "Values");
  XrtDestroy(c);
}

TEST(XrtChart, TextListsAreCopiedAndDuplicated) {
  XrtHandle c = XrtCreate();
  char a[] = "Header one", b[] = "Header two";
  // The null at the end is what marks the length, as no count is passed along.
  char *mine[] = {a, b, nullptr};
  char **dup = XrtDupStrings(mine);
  ASSERT_TRUE(dup);
  EXPECT_EQ(XrtSetValues(c, XRTN_HEADER_STRINGS, dup, 0), 0);
  XrtFreeStrings(dup); // the chart keeps its own copy
  char **got = nullptr;
  XrtGetValues(c, XRTN_HEADER_STRINGS, &got, 0);
  EXPECT_EQ(xc_list(got), (std::vector<std::string>{"Header one", "Header two"}));
  // The duplicate has its own memory, which the caller must free, while the list read from the
  // chart is not freed here.
  char **again = XrtDupStrings(got);
  EXPECT_NE(again, got);
  EXPECT_EQ(xc_list(again), xc_list(got));
  XrtFreeStrings(again);
  // Null is accepted by both calls, so a caller can copy and free a property that is not set
  // without testing it first.
  EXPECT_EQ(XrtDupStrings(nullptr), nullptr);
  XrtFreeStrings(nullptr);
  char **none = nullptr;
  XrtGetValues(c, XRTN_FOOTER_STRINGS, &none, 0);
  EXPECT_EQ(none, nullptr);
  XrtDestroy(c);
}

TEST(XrtData, AppendRemoveAndGetCalls) {
  // Two sets without points yet: the number of sets is fixed here and the points come by
  // appending.
  XrtData *d = XrtDataCreate(XRT_DATA_ARRAY, 2, 0);
  ASSERT_TRUE(d);
  EXPECT_EQ(XrtDataGetNPoints(d, 0), 0);
  EXPECT_EQ(XrtDataGetLastPoint(d, 0), -1);
  for (int p = 0; p < 4; ++p) {
    double y[2] = {p * 1.0, p * 10.0};
    // Each append adds one x value and one y for every set, so the array must hold as many values
    // as there are sets. Set 1 gets 0, 10, 20, 30.
    EXPECT_EQ(XrtArrDataAppendPts(d, p + 1.0, y), 0);
  }
  EXPECT_EQ(XrtDataGetNPoints(d, 1), 4);
  EXPECT_EQ(XrtDataGetLastSet(d), 1);
  EXPECT_EQ(XrtDataGetLastPoint(d, 1), 3);
  double v = 0;
  EXPECT_EQ(XrtDataGetYElementIndirect(d, 1, 2, &v), 0);
  EXPECT_DOUBLE_EQ(v, 20.0);
  // Out of range: refused, nothing read.
  EXPECT_EQ(XrtDataGetYElementIndirect(d, 2, 0, &v), -1);
  EXPECT_EQ(XrtDataGetYElementIndirect(d, 0, 4, &v), -1);
  EXPECT_EQ(XrtDataGetYElementIndirect(d, 0, -1, &v), -1);
  // The arguments are the first point to remove and how many.
  EXPECT_EQ(XrtArrDataRemovePts(d, 3, 1), 0); // the last point, as a totals row is removed
  EXPECT_EQ(XrtDataGetNPoints(d, 0), 3);
  // Three points are left, so five from index 2 run past the end, and the call is refused.
  EXPECT_EQ(XrtArrDataRemovePts(d, 2, 5), -1);
  EXPECT_EQ(XrtArrDataRemovePts(d, 0, 1), 0);
  EXPECT_EQ(XrtDataGetYElementIndirect(d, 0, 0, &v), 0);
  // The later points move down: the value 1.0 was at index 1 before the first point was removed.
  EXPECT_DOUBLE_EQ(v, 1.0);
  XrtData *copy = XrtDataCopy(d);
  XrtDataSetYElement(d, 0, 0, 99.0);
  EXPECT_EQ(XrtDataGetYElementIndirect(copy, 0, 0, &v), 0);
  EXPECT_DOUBLE_EQ(v, 1.0); // a deep copy
  XrtDataDestroy(copy);
  XrtDataDestroy(d);
  // Refused creations give null: no sets, then an unknown data type. Appending to null data fails
  // as well.
  EXPECT_EQ(XrtDataCreate(XRT_DATA_ARRAY, 0, 1), nullptr);
  EXPECT_EQ(XrtDataCreate(7, 1, 1), nullptr);
  EXPECT_EQ(XrtArrDataAppendPts(nullptr, 1, nullptr), -1);
}

TEST(XrtData, TransposeTwiceRestoresDataAndLabels) {
  // Two sets ("Impact", "Freq") of three points ("a", "b", "c").
  XrtHandle c = XrtCreate();
  XrtData *d = XrtDataCreate(XRT_DATA_ARRAY, 2, 0);
  const double rows[3][2] = {{3, 30}, {7, 70}, {12, 120}};
  for (int p = 0; p < 3; ++p)
    XrtArrDataAppendPts(d, p + 1.0, rows[p]);
  char s0[] = "Impact", s1[] = "Freq", p0[] = "a", p1[] = "b", p2[] = "c";
  char *sets[] = {s0, s1, nullptr};
  char *points[] = {p0, p1, p2, nullptr};
  XrtSetValues(c, XRTN_DATA, d, XRTN_SET_LABELS, sets, XRTN_POINT_LABELS, points, 0);

  // One transposition as the views make it: data transposed, point and set
  // labels swapped (a copy of the old point labels kept meanwhile).
  auto transpose = [&](XrtData *&data) {
    XrtData *t = XrtDataTranspose(data);
    ASSERT_TRUE(t);
    char **old_points = nullptr, **old_sets = nullptr;
    XrtGetValues(c, XRTN_POINT_LABELS, &old_points, XRTN_SET_LABELS, &old_sets, 0);
    // The lists read above belong to the chart, and setting one property replaces the list it
    // returned. Without copies the second label property could be set from memory that is already
    // freed.
    char **keep_points = XrtDupStrings(old_points), **keep_sets = XrtDupStrings(old_sets);
    XrtSetValues(c, XRTN_DATA, t, XRTN_POINT_LABELS, keep_sets, XRTN_SET_LABELS, keep_points, 0);
    XrtFreeStrings(keep_points);
    XrtFreeStrings(keep_sets);
    // Destroyed after the chart has been given the transposed data, so the chart is not left with
    // data that is gone.
    XrtDataDestroy(data);
    data = t;
  };
  transpose(d);
  EXPECT_EQ(XrtDataGetNSets(d), 3);
  EXPECT_EQ(XrtDataGetNPoints(d, 0), 2);
  double v = 0;
  XrtDataGetYElementIndirect(d, 2, 1, &v); // set 2 = old point 2, point 1 = old set 1
  EXPECT_DOUBLE_EQ(v, 120.0);
  char **labels = nullptr;
  XrtGetValues(c, XRTN_SET_LABELS, &labels, 0);
  EXPECT_EQ(xc_list(labels), (std::vector<std::string>{"a", "b", "c"}));
  transpose(d);
  ASSERT_EQ(XrtDataGetNSets(d), 2);
  ASSERT_EQ(XrtDataGetNPoints(d, 0), 3);
  for (int p = 0; p < 3; ++p)
    for (int s = 0; s < 2; ++s) {
      // Compares every value with the source table, so a transposition that mixed up rows and
      // columns would not pass by chance.
      XrtDataGetYElementIndirect(d, s, p, &v);
      EXPECT_DOUBLE_EQ(v, rows[p][s]);
    }
  XrtGetValues(c, XRTN_SET_LABELS, &labels, 0);
  EXPECT_EQ(xc_list(labels), (std::vector<std::string>{"Impact", "Freq"}));
  XrtGetValues(c, XRTN_POINT_LABELS, &labels, 0);
  EXPECT_EQ(xc_list(labels), (std::vector<std::string>{"a", "b", "c"}));
  // No points: nothing to turn.
  XrtData *empty = XrtDataCreate(XRT_DATA_ARRAY, 2, 0);
  XrtData *te = XrtDataTranspose(empty);
  // A true transposition would have no sets, which XrtDataCreate refuses, so the result keeps the
  // two sets.
  EXPECT_EQ(XrtDataGetNSets(te), 2);
  XrtDataDestroy(te);
  XrtDataDestroy(empty);
  XrtDataDestroy(d);
  XrtDestroy(c);
}

TEST(XrtData, DataStylesReadChangedAndDuplicated) {
  XrtHandle c = XrtCreate();
  const XrtDataStyle *s1 = XrtGetNthDataStyle(c, 1);
  ASSERT_TRUE(s1);
  // Works on a copy, because the pointer from the chart is to constant data; the change takes
  // effect through the set call.
  XrtDataStyle st = *s1;
  st.color = 0x00B9DAFF;
  EXPECT_EQ(XrtSetNthDataStyle(c, 1, &st), 0);
  EXPECT_EQ(XrtGetNthDataStyle(c, 1)->color, 0x00B9DAFFu);
  EXPECT_EQ(XrtGetNthDataStyle(c, -1), nullptr);
  XrtDataStyle **styles = nullptr;
  XrtGetValues(c, XRTN_DATA_STYLES, &styles, 0);
  ASSERT_TRUE(styles && styles[0] && styles[1]);
  // The list ends with a null after the styles up to the highest one in use, here 0 and 1.
  EXPECT_EQ(styles[2], nullptr);
  XrtDataStyle **dup = XrtDupDataStyles(styles);
  XrtHandle other = XrtCreate();
  EXPECT_EQ(XrtSetValues(other, XRTN_DATA_STYLES, dup, 0), 0);
  // Freed before the other chart is read, which shows that the chart made its own copy.
  XrtFreeDataStyles(dup);
  EXPECT_EQ(XrtGetNthDataStyle(other, 1)->color, 0x00B9DAFFu);
  XrtDestroy(other);
  XrtDestroy(c);
}

TEST(Xrt3dData, GridsLabelsAndDistributionTables) {
  // Three columns by two rows with a hole value of -1.0. The last argument is 0, so the cells
  // start at 0.0; with 1, as further down, they start as the hole value.
  Xrt3dData *g = Xrt3dMakeGridData(3, 2, -1.0, 1.0, 1.0, 0.0, 0.0, 0);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->nx, 3);
  EXPECT_EQ(g->ny, 2);
  EXPECT_DOUBLE_EQ(g->values[2][1], 0.0);
  g->values[2][1] = 42.0;
  Xrt3dData *copy = Xrt3dDataCopy(g);
  g->values[2][1] = 1.0;
  EXPECT_DOUBLE_EQ(copy->values[2][1], 42.0);
  // Destroyed without its values: the caller frees them.
  double **values = copy->values;
  Xrt3dDestroyData(copy, 0);
  Xrt3dFreeValues(values, 3);
  Xrt3dDestroyData(g, 1);
  Xrt3dData *holes = Xrt3dMakeGridData(2, 2, 9e9, 1, 1, 0, 0, 1);
  EXPECT_DOUBLE_EQ(holes->values[1][1], 9e9);
  Xrt3dDestroyData(holes, 1);
  EXPECT_EQ(Xrt3dMakeGridData(0, 2, 0, 1, 1, 0, 0, 0), nullptr);
  // This would be 10,000,000,000 values, more than a 32-bit int can count, so the size has to be
  // refused before anything is allocated.
  EXPECT_EQ(Xrt3dMakeGridData(100000, 100000, 0, 1, 1, 0, 0, 0), nullptr);

  Xrt3dHandle c = Xrt3dCreate();
  EXPECT_EQ(Xrt3dSetValueLabel(c, XRT3D_AXIS_X, 0, "low"), 0);
  EXPECT_EQ(Xrt3dSetValueLabel(c, XRT3D_AXIS_X, 1, "high"), 0);
  EXPECT_EQ(Xrt3dSetValueLabel(c, XRT3D_AXIS_Y, 0, "yes"), 0);
  // The axis must be one of the known ones; 5 is refused.
  EXPECT_EQ(Xrt3dSetValueLabel(c, 5, 0, "bad axis"), -1);
  EXPECT_STREQ(Xrt3dGetValueLabel(c, XRT3D_AXIS_X, 1), "high");
  EXPECT_EQ(Xrt3dGetValueLabel(c, XRT3D_AXIS_Y, 1), nullptr);
  Xrt3dValueLabel *xl = nullptr;
  Xrt3dGetValues(c, XRT3DN_XVALUE_LABELS, &xl, 0);
  ASSERT_TRUE(xl && xl[0].label && xl[1].label);
  // The list carries no count; an entry with a null label ends it.
  EXPECT_EQ(xl[2].label, nullptr);
  Xrt3dValueLabel *dup = Xrt3dDupValueLabels(xl);
  Xrt3dHandle other = Xrt3dCreate();
  Xrt3dSetValues(other, XRT3DN_XVALUE_LABELS, dup, 0);
  Xrt3dFreeValueLabels(dup);
  // Read after the duplicate was freed, so the label must come from the second chart's own copy.
  EXPECT_STREQ(Xrt3dGetValueLabel(other, XRT3D_AXIS_X, 0), "low");
  EXPECT_EQ(Xrt3dSetValueLabel(c, XRT3D_AXIS_X, 1, nullptr), 0); // removed
  EXPECT_EQ(Xrt3dGetValueLabel(c, XRT3D_AXIS_X, 1), nullptr);

  const double levels[] = {0, 20, 50, 80, 99.99};
  Xrt3dDistnTable *t = Xrt3dMakeDistnTable(levels, 5);
  ASSERT_TRUE(t);
  EXPECT_EQ(Xrt3dSetValues(c, XRT3DN_DISTN_TABLE, t, 0), 0);
  // The chart keeps its own copy of the table, so the caller frees this one and the values are
  // then read from the chart.
  Xrt3dFreeDistnTable(t);
  Xrt3dDistnTable *got = nullptr;
  Xrt3dGetValues(c, XRT3DN_DISTN_TABLE, &got, 0);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->nlevels, 5);
  EXPECT_DOUBLE_EQ(got->levels[4], 99.99);
  Xrt3dDistnTable *d2 = Xrt3dDupDistnTable(got);
  EXPECT_NE(d2, got);
  Xrt3dFreeDistnTable(d2);
  // Levels must ascend; 20 after 50 makes the whole table invalid.
  const double unordered[] = {0, 50, 20};
  EXPECT_EQ(Xrt3dMakeDistnTable(unordered, 3), nullptr);
  Xrt3dDestroy(other);
  Xrt3dDestroy(c);
}

TEST(XrtChart, ActionsAndTextAreas) {
  XrtHandle c = XrtCreate();
  EXPECT_EQ(XrtSetAction(c, 512, 0, 0, XRT_ACTION_SEND_POINTER), 0);
  EXPECT_EQ(XrtGetAction(c, 512, 0), 11);
  // An event without an action reads as 0, and setting 0 removes an action, so the two cases look
  // the same.
  EXPECT_EQ(XrtGetAction(c, 513, 0), 0);
  EXPECT_EQ(XrtSetAction(c, 512, 0, 0, 0), 0);
  EXPECT_EQ(XrtGetAction(c, 512, 0), 0);
  XrtTextHandle a = XrtTextAreaCreate(c);
  ASSERT_TRUE(a);
  EXPECT_EQ(XrtTextAreaSetValues(a, XRTN_TEXT_X, 10, XRTN_TEXT_Y, 20, XRTN_TEXT_STRING, "12.50", XRTN_TEXT_FILL,
                                 0xFFCCCC, XRTN_TEXT_SHOW, 1, 0),
            0);
  // Unlike a chart, a text area refuses an identifier it does not know instead of keeping it.
  EXPECT_EQ(XrtTextAreaSetValues(a, 0x9999, 1, 0), -1);
  // Drawn over the chart with its fill colour; gone once destroyed.
  XrtRasterDevice dev(200, 100);
  XrtDrawToDevice(c, dev, 200, 100);
  // The area starts at (10, 20), so this pixel lies just inside its corner and shows the fill
  // colour.
  EXPECT_EQ(dev.pixel(11, 21), 0xFFCCCCu);
  bool found = false;
  for (auto &t : dev.texts())
    found = found || t.s == "12.50";
  EXPECT_TRUE(found);
  XrtTextAreaDestroy(a);
  XrtDrawToDevice(c, dev, 200, 100);
  // The second drawing covers the whole device again, so the same pixel returns to the white
  // background.
  EXPECT_EQ(dev.pixel(11, 21), 0xFFFFFFu);
  // One left to the chart ends with it; destroying its handle afterwards
  // does nothing.
  XrtTextHandle left = XrtTextAreaCreate(c);
  XrtDestroy(c);
  XrtTextAreaDestroy(left);
  // The handle is recognised as dead and refused; its old memory must not be touched.
  EXPECT_EQ(XrtTextAreaSetValues(left, XRTN_TEXT_X, 1, 0), -1);
}

} // namespace
