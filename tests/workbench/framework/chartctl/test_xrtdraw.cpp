// Charts laid out and drawn on the raster device: bars ending at their
// values on the drawn value axis (hand-computed pixel table), picking and
// unpicking, inverted bars, pies, 3D cells coloured by distribution level,
// every kind drawn with all-equal values; bitmap files of every kind read
// back by ImageMagick's identify with the chart's size and the bar colours;
// every text whole inside the picture and apart from the others.
#include "xrtdevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kXdBar = 0x00EBCE87; // RGB(135, 206, 235) as COLORREF
constexpr uint32_t kXdWhite = 0xFFFFFF;

struct XdChart {
  XrtHandle c = nullptr;
  XrtData *d = nullptr;
  ~XdChart() {
    XrtDestroy(c);
    XrtDataDestroy(d);
  }
};

// A 2D chart of one set with these values, no header, no legend.
std::unique_ptr<XdChart> xd_bars(std::vector<double> values, int type = XRT_TYPE_BAR) {
  auto x = std::make_unique<XdChart>();
  x->c = XrtCreate();
  x->d = XrtDataCreate(XRT_DATA_ARRAY, 1, 0);
  for (size_t i = 0; i < values.size(); ++i)
    XrtArrDataAppendPts(x->d, i + 1.0, &values[i]);
  XrtDataStyle st = *XrtGetNthDataStyle(x->c, 0);
  st.color = kXdBar;
  XrtSetNthDataStyle(x->c, 0, &st);
  XrtSetValues(x->c, XRTN_TYPE, type, XRTN_DATA, x->d, XRTN_LEGEND_SHOW, 0, XRTN_WIDTH, 300, XRTN_HEIGHT, 200, 0);
  return x;
}

TEST(XrtDraw, BarsEndAtTheirValuesOnTheDrawnAxis) {
  auto x = xd_bars({3, 7, 12});
  XrtRasterDevice dev(300, 200);
  ASSERT_EQ(XrtDrawToDevice(x->c, dev, 300, 200), 1);
  // The value axis runs 0 to 15 in steps of 5 (12 / 5 = 2.4, next nice step 5).
  double lo = 0, hi = 0;
  int p0 = 0, p1 = 0;
  ASSERT_EQ(XrtValueAxis(x->c, &lo, &hi, &p0, &p1), 0);
  EXPECT_DOUBLE_EQ(lo, 0.0);
  EXPECT_DOUBLE_EQ(hi, 15.0);
  std::vector<std::string> ticks;
  for (auto &t : dev.texts())
    ticks.push_back(t.s);
  EXPECT_EQ(ticks, (std::vector<std::string>{"0", "5", "10", "15"}));
  // By hand: 8 pt axis text is 11 px high, "15" 13 px wide; the graph spans
  // x 21..290, y 14..173; a value v is drawn at row round(172 - v * 158 / 15);
  // bar p covers columns round(21 + 269 * (p / 3 + 1 / 30)) up to
  // round(21 + 269 * (p / 3 + 0.3)) - 1.
  EXPECT_EQ(p0, 172);
  EXPECT_EQ(p1, 14);
  struct Row {
    int point;
    double value;
    int top, left, right;
  } rows[] = {{0, 3, 140, 30, 101}, {1, 7, 98, 120, 190}, {2, 12, 46, 209, 280}};
  for (auto &r : rows) {
    int cx = (r.left + r.right) / 2;
    EXPECT_EQ(dev.pixel(cx, r.top), kXdBar) << r.value;
    EXPECT_EQ(dev.pixel(cx, r.top - 1), kXdWhite) << r.value;
    EXPECT_EQ(dev.pixel(cx, 172), kXdBar) << r.value;   // from the base line
    EXPECT_EQ(dev.pixel(r.left, r.top + 2), kXdBar) << r.value;
    EXPECT_EQ(dev.pixel(r.right, r.top + 2), kXdBar) << r.value;
    EXPECT_EQ(dev.pixel(r.left - 1, r.top + 2), kXdWhite) << r.value;
    EXPECT_EQ(dev.pixel(r.right + 1, r.top + 2), kXdWhite) << r.value;
    XrtPickResult u{};
    ASSERT_EQ(XrtUnpick(x->c, 1, 0, r.point, &u), 0);
    EXPECT_EQ(u.x, cx);
    EXPECT_EQ(u.y, r.top);
    // A pick at the bar's centre: on the point, distance 0.
    XrtPickResult pk{};
    EXPECT_EQ(XrtPick(x->c, 1, cx, (r.top + 172) / 2, &pk, XRT_FOCUS_XY), XRT_RGN_IN_GRAPH);
    EXPECT_EQ(pk.set, 0);
    EXPECT_EQ(pk.point, r.point);
    EXPECT_EQ(pk.distance, 0);
  }
  // Above the shortest bar: in the graph, but 10 pixels away from it.
  XrtPickResult pk{};
  EXPECT_EQ(XrtPick(x->c, 1, 65, 130, &pk, XRT_FOCUS_XY), XRT_RGN_IN_GRAPH);
  EXPECT_EQ(pk.point, 0);
  EXPECT_EQ(pk.distance, 10);
  EXPECT_EQ(XrtPick(x->c, 1, 5, 195, &pk, XRT_FOCUS_XY), XRT_RGN_IN_FOOTER);
  EXPECT_EQ(XrtPick(x->c, 1, 5, 100, &pk, XRT_FOCUS_XY), XRT_RGN_IN_CHART);
}

TEST(XrtDraw, UnpickOfAPointNotShown) {
  auto x = xd_bars({3, XRT_HOLE, 12});
  XrtPickResult u{};
  EXPECT_EQ(XrtUnpick(x->c, 1, 0, 0, &u), -1); // nothing drawn yet
  XrtRasterDevice dev(300, 200);
  XrtDrawToDevice(x->c, dev, 300, 200);
  EXPECT_EQ(XrtUnpick(x->c, 1, 0, 0, &u), 0);
  EXPECT_EQ(XrtUnpick(x->c, 1, 0, 1, &u), -1); // a hole is not drawn
  EXPECT_EQ(XrtUnpick(x->c, 1, 0, 3, &u), -1); // beyond the last point
  EXPECT_EQ(XrtUnpick(x->c, 1, 1, 0, &u), -1); // beyond the last set
  EXPECT_EQ(XrtUnpick(x->c, 1, 0, 0, nullptr), -1);
  // A drawing elsewhere (a page four times the size) leaves the picking
  // layout of the window as it was.
  XrtPickResult before{}, after{};
  XrtUnpick(x->c, 1, 0, 2, &before);
  XrtRasterDevice page(1200, 800);
  EXPECT_EQ(XrtDrawToDevice(x->c, page, 1200, 800, 0), 1);
  XrtUnpick(x->c, 1, 0, 2, &after);
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);
}

TEST(XrtDraw, InvertedBarsRunAlongTheHorizontalAxis) {
  auto x = xd_bars({3, 7, 12});
  XrtSetValues(x->c, XRTN_INVERT, 1, 0);
  XrtRasterDevice dev(300, 200);
  XrtDrawToDevice(x->c, dev, 300, 200);
  int p0 = 0, p1 = 0;
  ASSERT_EQ(XrtValueAxis(x->c, nullptr, nullptr, &p0, &p1), 0);
  EXPECT_LT(p0, p1); // left to right
  for (int point = 0; point < 3; ++point) {
    double v = point == 0 ? 3 : point == 1 ? 7 : 12;
    XrtPickResult u{};
    ASSERT_EQ(XrtUnpick(x->c, 1, 0, point, &u), 0);
    EXPECT_NEAR(u.x, p0 + v / 15.0 * (p1 - p0), 0.5 + 1e-9);
    EXPECT_EQ(dev.pixel(u.x, u.y), kXdBar);
    EXPECT_EQ(dev.pixel(u.x + 1, u.y), kXdWhite);
  }
}

TEST(XrtDraw, PieSlicesAndPlotPoints) {
  // One pie of two slices: 1/4 and 3/4 of the round.
  XrtHandle c = XrtCreate();
  XrtData *d = XrtDataCreate(XRT_DATA_ARRAY, 2, 0);
  const double y[2] = {25, 75};
  XrtArrDataAppendPts(d, 1, y);
  XrtSetValues(c, XRTN_TYPE, XRT_TYPE_PIE, XRTN_DATA, d, XRTN_LEGEND_SHOW, 0, 0);
  XrtRasterDevice dev(300, 300);
  XrtDrawToDevice(c, dev, 300, 300);
  for (int set = 0; set < 2; ++set) {
    XrtPickResult u{}, pk{};
    ASSERT_EQ(XrtUnpick(c, 1, set, 0, &u), 0);
    EXPECT_EQ(dev.pixel(u.x, u.y), XrtGetNthDataStyle(c, set)->color & 0xFFFFFF);
    EXPECT_EQ(XrtPick(c, 1, u.x, u.y, &pk, XRT_FOCUS_XY), XRT_RGN_IN_GRAPH);
    EXPECT_EQ(pk.set, set);
    EXPECT_EQ(pk.distance, 0);
  }
  // The first slice lies right of the top: its centre is up and to the right.
  XrtPickResult u0{};
  XrtUnpick(c, 1, 0, 0, &u0);
  EXPECT_GT(u0.x, 150);
  EXPECT_LT(u0.y, 150);
  XrtDestroy(c);
  XrtDataDestroy(d);

  auto x = xd_bars({1, 4, 2}, XRT_TYPE_PLOT);
  XrtRasterDevice pd(300, 200);
  XrtDrawToDevice(x->c, pd, 300, 200);
  XrtPickResult a{}, b{};
  ASSERT_EQ(XrtUnpick(x->c, 1, 0, 0, &a), 0);
  ASSERT_EQ(XrtUnpick(x->c, 1, 0, 1, &b), 0);
  EXPECT_LT(b.y, a.y); // 4 above 1
  EXPECT_EQ(pd.pixel(a.x, a.y), kXdBar);
  XrtPickResult pk{};
  EXPECT_EQ(XrtPick(x->c, 1, b.x, b.y, &pk, XRT_FOCUS_XY), XRT_RGN_IN_GRAPH);
  EXPECT_EQ(pk.point, 1);
  EXPECT_EQ(pk.distance, 0);
}

TEST(XrtDraw, ThreeDCellsColouredByTheFiveLevels) {
  // One row of five cells, seen face on: one value in each level of the
  // table 0, 20, 50, 80, 99.99.
  Xrt3dHandle c = Xrt3dCreate();
  Xrt3dData *g = Xrt3dMakeGridData(5, 1, -1e30, 1, 1, 0, 0, 0);
  const double values[] = {10, 30, 60, 90, 100};
  for (int i = 0; i < 5; ++i)
    g->values[i][0] = values[i];
  const double levels[] = {0, 20, 50, 80, 99.99};
  Xrt3dDistnTable *t = Xrt3dMakeDistnTable(levels, 5);
  Xrt3dSetValues(c, XRT3DN_TYPE, XRT3D_TYPE_BAR, XRTN_DATA, g, XRT3DN_DISTN_TABLE, t, XRT3DN_XROTATION, 0.0,
                 XRT3DN_ZROTATION, -25.0, XRTN_LEGEND_SHOW, 0, 0);
  Xrt3dFreeDistnTable(t);
  XrtRasterDevice dev(500, 300);
  ASSERT_EQ(XrtDrawToDevice(c, dev, 500, 300), 1);
  int prev_x = -1;
  for (int i = 0; i < 5; ++i) {
    int x = 0, y = 0;
    uint32_t col = 0;
    ASSERT_EQ(Xrt3dCellPosition(c, i, 0, &x, &y, &col), 0);
    EXPECT_EQ(col, Xrt3dLevelColor(i)) << i;
    EXPECT_EQ(dev.pixel(x, y), Xrt3dLevelColor(i)) << i;
    EXPECT_GT(x, prev_x); // left to right along x
    prev_x = x;
  }
  // The five level colours differ.
  for (int i = 0; i < 5; ++i)
    for (int j = i + 1; j < 5; ++j)
      EXPECT_NE(Xrt3dLevelColor(i), Xrt3dLevelColor(j));

  // A second grid of the same size colours the cells by its own values.
  Xrt3dData *g2 = Xrt3dMakeGridData(5, 1, -1e30, 1, 1, 0, 0, 0);
  for (int i = 0; i < 5; ++i)
    g2->values[i][0] = 100 - values[i];
  Xrt3dSetValues(c, XRT3DN_DATA2, g2, 0);
  XrtDrawToDevice(c, dev, 500, 300);
  const int expect[] = {3, 2, 1, 0, 0};
  for (int i = 0; i < 5; ++i) {
    int x = 0, y = 0;
    ASSERT_EQ(Xrt3dCellPosition(c, i, 0, &x, &y, nullptr), 0);
    EXPECT_EQ(dev.pixel(x, y), Xrt3dLevelColor(expect[i])) << i;
  }
  // The surface of a 3 x 3 grid: four quads.
  Xrt3dData *s = Xrt3dMakeGridData(3, 3, -1e30, 1, 1, 0, 0, 0);
  s->values[1][1] = 100;
  Xrt3dSetValues(c, XRT3DN_TYPE, XRT3D_TYPE_SURFACE, XRTN_DATA, s, XRT3DN_DATA2, static_cast<Xrt3dData *>(nullptr), 0);
  XrtDrawToDevice(c, dev, 500, 300);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      EXPECT_EQ(Xrt3dCellPosition(c, i, j, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(Xrt3dCellPosition(c, 2, 2, nullptr, nullptr, nullptr), -1);
  Xrt3dDestroy(c);
  Xrt3dDestroyData(g, 1);
  Xrt3dDestroyData(g2, 1);
  Xrt3dDestroyData(s, 1);
}

// A device that keeps the polygons drawn and the boxes of the texts.
class XdPolygonDevice : public XrtRasterDevice {
public:
  using XrtRasterDevice::XrtRasterDevice;
  struct Box {
    std::string s;
    int x, y, w, h;
  };
  std::vector<std::vector<XrtPoint>> polygons;
  std::vector<Box> boxes;
  void polygon(const XrtPoint *pts, int n, uint32_t fill, uint32_t edge) override {
    polygons.emplace_back(pts, pts + n);
    XrtRasterDevice::polygon(pts, n, fill, edge);
  }
  void text(int x, int y, const char *s, const XrtFont &font, uint32_t color) override {
    int w = 0, h = 0;
    text_size(s, font, &w, &h);
    boxes.push_back({s, x, y, w, h});
    XrtRasterDevice::text(x, y, s, font, color);
  }
};

bool xd_inside(const std::vector<XrtPoint> &poly, double px, double py) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const double xi = poly[i].x, yi = poly[i].y, xj = poly[j].x, yj = poly[j].y;
    if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi)
      in = !in;
  }
  return in;
}

// The labels along the front and the side of a 3D bar chart (long ones,
// as the case prediction's output values are) stand clear of every bar,
// at the usual view and turned further.
TEST(XrtDraw, ThreeDBarsLeaveTheirAxisLabelsClear) {
  for (double turn : {45.0, 30.0, 60.0}) {
    Xrt3dHandle c = Xrt3dCreate();
    Xrt3dData *g = Xrt3dMakeGridData(4, 3, -1e30, 1, 1, 0, 0, 0);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 3; ++j)
        g->values[i][j] = 100.0;
    Xrt3dSetValues(c, XRT3DN_TYPE, XRT3D_TYPE_BAR, XRTN_DATA, g, XRT3DN_XROTATION, turn, XRT3DN_ZROTATION, -25.0,
                   XRTN_LEGEND_SHOW, 0, 0);
    const char *xs[] = {"(42,46.1]", "[33.1,38.3]", "(49.4,59.6]", "NA"};
    for (int i = 0; i < 4; ++i)
      Xrt3dSetValueLabel(c, XRT3D_AXIS_X, i, xs[i]);
    const char *ys[] = {"species Adelie", "species Chinstrap", "species Gentoo"};
    for (int j = 0; j < 3; ++j)
      Xrt3dSetValueLabel(c, XRT3D_AXIS_Y, j, ys[j]);
    XdPolygonDevice dev(600, 400);
    ASSERT_EQ(XrtDrawToDevice(c, dev, 600, 400), 1);
    ASSERT_GT(dev.polygons.size(), 1u);
    std::set<std::string> labels(std::begin(xs), std::end(xs));
    labels.insert(std::begin(ys), std::end(ys));
    int checked = 0;
    for (const auto &t : dev.boxes) {
      if (!labels.count(t.s))
        continue;
      ++checked;
      const int w = t.w, h = t.h;
      // The first polygon is the floor; every later one a face of a bar.
      for (size_t k = 1; k < dev.polygons.size(); ++k)
        for (int sx = 0; sx <= 4; ++sx)
          for (int sy = 0; sy <= 2; ++sy) {
            const double px = t.x + w * sx / 4.0, py = t.y + h * sy / 2.0;
            EXPECT_FALSE(xd_inside(dev.polygons[k], px, py)) << "'" << t.s << "' under a bar at " << px << "," << py
                                                            << " (turned " << turn << ")";
          }
    }
    EXPECT_GT(checked, 3) << "turned " << turn;
    Xrt3dDestroy(c);
    Xrt3dDestroyData(g, 1);
  }
}

// A few value labels on each floor edge, as the case prediction's 3D chart
// of all cases over one field shows them (its set-up: turned 45 and -25
// degrees, stretched 2.5 by 2 by 3.5, the value axis titled "Score"): every
// one is drawn, at the window's opening size (490 x 395) and larger.
TEST(XrtDraw, ThreeDBarsShowEveryOneOfAFewValueLabels) {
  const std::vector<std::vector<std::string>> xs = {
      {"May", "Jun", "Jul", "Aug", "Sep"},
      {"[1,18]", "(18,31.5]", "(31.5,63.2]", "(63.2,85]", "(85,97]", "(97,168]"}};
  const std::vector<std::vector<std::string>> ys = {
      {"[1,18]", "(18,31.5]", "(31.5,63.2]", "(63.2,85]", "(85,97]"}, {"May", "Jun", "Jul", "Aug", "Sep"}};
  for (size_t k = 0; k < xs.size(); ++k)
    for (const auto &[w, h] : {std::pair<int, int>{490, 395}, {560, 380}, {640, 460}}) {
      SCOPED_TRACE(std::to_string(k) + " " + std::to_string(w) + "x" + std::to_string(h));
      Xrt3dHandle c = Xrt3dCreate();
      const int nx = static_cast<int>(xs[k].size()), ny = static_cast<int>(ys[k].size());
      Xrt3dData *g = Xrt3dMakeGridData(nx, ny, -1e30, 1, 1, 0, 0, 0);
      for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
          g->values[i][j] = (i * 3 + j * 5) % 7 * 10.0;
      Xrt3dSetValues(c, XRT3DN_TYPE, XRT3D_TYPE_BAR, XRTN_DATA, g, XRT3DN_XROTATION, 45.0, XRT3DN_YROTATION, 0.0,
                     XRT3DN_ZROTATION, -25.0, XRT3DN_PERSPECTIVE, 500.0, XRT3DN_XSCALE, 2.5, XRT3DN_YSCALE, 2.0,
                     XRT3DN_ZSCALE, 3.5, XRT3DN_ZAXIS_TITLE, "Score", 0);
      Xrt3dSetPropString(c, XRTN_AXIS_FONT, "Times, 10,Regular");
      Xrt3dSetPropString(c, XRTN_HEADER_FONT, "Arial, 10,Bold");
      for (int i = 0; i < nx; ++i)
        Xrt3dSetValueLabel(c, XRT3D_AXIS_X, i, xs[k][static_cast<size_t>(i)].c_str());
      for (int j = 0; j < ny; ++j)
        Xrt3dSetValueLabel(c, XRT3D_AXIS_Y, j, ys[k][static_cast<size_t>(j)].c_str());
      XdPolygonDevice dev(w, h);
      ASSERT_EQ(XrtDrawToDevice(c, dev, w, h), 1);
      std::multiset<std::string> drawn;
      for (const auto &t : dev.boxes)
        drawn.insert(t.s);
      for (const std::string &l : xs[k])
        EXPECT_GE(drawn.count(l), 1u) << "x label " << l;
      for (const std::string &l : ys[k])
        EXPECT_GE(drawn.count(l), 1u) << "y label " << l;
      Xrt3dDestroy(c);
      Xrt3dDestroyData(g, 1);
    }
}

// Every kind drawn with all-equal values (zero and non-zero): a flat value
// axis around the value, and the values drawn on it.
TEST(XrtDraw, EveryKindDrawsAllEqualValues) {
  struct Row {
    int dim, type;
    double value;
  } rows[] = {{2, XRT_TYPE_PLOT, 5}, {2, XRT_TYPE_BAR, 5},  {2, XRT_TYPE_PIE, 5},  {2, XRT_TYPE_PLOT, 0},
              {2, XRT_TYPE_BAR, 0},  {2, XRT_TYPE_PIE, 0},  {3, XRT3D_TYPE_BAR, 5}, {3, XRT3D_TYPE_SURFACE, 5},
              {3, XRT3D_TYPE_BAR, 0}, {3, XRT3D_TYPE_SURFACE, -2}};
  for (auto &r : rows) {
    SCOPED_TRACE(testing::Message() << r.dim << "D type " << r.type << " value " << r.value);
    XrtRasterDevice dev(320, 240);
    double lo = 0, hi = 0;
    if (r.dim == 2) {
      auto x = xd_bars({r.value, r.value, r.value}, r.type);
      ASSERT_EQ(XrtDrawToDevice(x->c, dev, 320, 240), 1);
      if (r.type == XRT_TYPE_PIE)
        continue;
      ASSERT_EQ(XrtValueAxis(x->c, &lo, &hi, nullptr, nullptr), 0);
      XrtPickResult u{};
      EXPECT_EQ(XrtUnpick(x->c, 1, 0, 2, &u), 0);
      EXPECT_EQ(dev.pixel(u.x, u.y), kXdBar);
    } else {
      Xrt3dHandle c = Xrt3dCreate();
      Xrt3dData *g = Xrt3dMakeGridData(3, 3, -1e30, 1, 1, 0, 0, 0);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          g->values[i][j] = r.value;
      Xrt3dSetValues(c, XRT3DN_TYPE, r.type, XRTN_DATA, g, 0);
      ASSERT_EQ(XrtDrawToDevice(c, dev, 320, 240), 1);
      ASSERT_EQ(XrtValueAxis(c, &lo, &hi, nullptr, nullptr), 0);
      EXPECT_EQ(Xrt3dCellPosition(c, 1, 1, nullptr, nullptr, nullptr), 0);
      Xrt3dDestroy(c);
      Xrt3dDestroyData(g, 1);
    }
    EXPECT_LT(lo, hi);
    EXPECT_LE(lo, r.value);
    EXPECT_GE(hi, r.value);
  }
}

// Values that are no numbers, infinite or beyond any scale are not drawn;
// the rest keep a finite axis.
TEST(XrtDraw, ValuesBeyondAnyScaleAreLeftOut) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    std::vector<double> values;
    double lo_at_most, hi_at_least;
  } rows[] = {{{nan, 5, inf}, 5, 5}, {{-inf, 2, -1e308}, 2, 2}, {{1e37, 3e37, 2e37}, 1e37, 3e37}};
  for (auto &r : rows) {
    for (int type : {XRT_TYPE_BAR, XRT_TYPE_PLOT, XRT_TYPE_PIE}) {
      auto x = xd_bars(r.values, type);
      XrtRasterDevice dev(300, 200);
      ASSERT_EQ(XrtDrawToDevice(x->c, dev, 300, 200), 1);
      if (type == XRT_TYPE_PIE)
        continue;
      double lo = 0, hi = 0;
      ASSERT_EQ(XrtValueAxis(x->c, &lo, &hi, nullptr, nullptr), 0);
      EXPECT_TRUE(std::isfinite(lo) && std::isfinite(hi) && lo < hi);
      EXPECT_LE(lo, r.lo_at_most);
      EXPECT_GE(hi, r.hi_at_least);
      XrtPickResult u{};
      EXPECT_EQ(XrtUnpick(x->c, 1, 0, 1, &u), 0); // the finite one
    }
  }
}

TEST(XrtDraw, EmptyChartsAndBadSizes) {
  XrtHandle c = XrtCreate();
  XrtRasterDevice dev(100, 80);
  EXPECT_EQ(XrtDrawToDevice(c, dev, 100, 80), 1); // no data: axes only
  EXPECT_EQ(XrtDrawToDevice(c, dev, 0, 80), 0);
  EXPECT_EQ(XrtDrawToDevice(nullptr, dev, 100, 80), 0);
  XrtSetValues(c, XRTN_WIDTH, 3, XRTN_HEIGHT, 3, XRTN_TYPE, XRT_TYPE_PIE, 0);
  XrtRasterDevice tiny(3, 3);
  EXPECT_EQ(XrtDrawToDevice(c, tiny, 3, 3), 1); // too small for a graph: background only
  XrtPickResult pk{};
  EXPECT_EQ(XrtPick(c, 1, 1, 1, &pk, XRT_FOCUS_XY), XRT_RGN_IN_HEADER);
  EXPECT_EQ(pk.set, -1);
  XrtDestroy(c);
}

// ---- bitmap files ----

std::string xd_run(const std::string &cmd) {
  std::string out;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p))
      out += buf;
    pclose(p);
  }
  return out;
}

std::string xd_tmp(const char *name) {
  const char *dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/xrt_" + std::to_string(getpid()) + "_" + name;
}

TEST(XrtFile, EveryKindGivesABitmapOfTheChartsSize) {
  struct Row {
    const char *name;
    int dim, type, w, h;
  } rows[] = {{"bar.bmp", 2, XRT_TYPE_BAR, 401, 301},
              {"pie.bmp", 2, XRT_TYPE_PIE, 320, 240},
              {"plot.bmp", 2, XRT_TYPE_PLOT, 250, 199},
              {"bar3d.bmp", 3, XRT3D_TYPE_BAR, 400, 300},
              {"surface.bmp", 3, XRT3D_TYPE_SURFACE, 333, 222}};
  for (auto &r : rows) {
    SCOPED_TRACE(r.name);
    std::string path = xd_tmp(r.name);
    std::unique_ptr<XdChart> x;
    Xrt3dHandle c3 = nullptr;
    Xrt3dData *g = nullptr;
    if (r.dim == 2) {
      x = xd_bars({3, 7, 12}, r.type);
      XrtSetValues(x->c, XRTN_WIDTH, r.w, XRTN_HEIGHT, r.h, 0);
      ASSERT_EQ(XrtDrawToFile(x->c, path.c_str(), XRT_FORMAT_BITMAP), 1);
    } else {
      c3 = Xrt3dCreate();
      g = Xrt3dMakeGridData(4, 3, -1e30, 1, 1, 0, 0, 0);
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
          g->values[i][j] = i * 10 + j;
      Xrt3dSetValues(c3, XRT3DN_TYPE, r.type, XRTN_DATA, g, XRTN_WIDTH, r.w, XRTN_HEIGHT, r.h, 0);
      ASSERT_EQ(Xrt3dDrawToFile(c3, path.c_str(), XRT_FORMAT_BITMAP), 1);
    }
    std::string id = xd_run("identify -format '%m %w %h' '" + path + "' 2>&1");
    // BMP3: the Windows bitmap with the 40-byte header.
    EXPECT_EQ(id, "BMP3 " + std::to_string(r.w) + " " + std::to_string(r.h));
    if (r.dim == 2 && r.type == XRT_TYPE_BAR) {
      // The colour at each bar's centre, read by ImageMagick.
      for (int point = 0; point < 3; ++point) {
        XrtPickResult u{};
        ASSERT_EQ(XrtUnpick(x->c, 1, 0, point, &u), 0);
        int p0 = 0;
        XrtValueAxis(x->c, nullptr, nullptr, &p0, nullptr);
        std::string px = xd_run("identify -format '%[fx:int(255*p{" + std::to_string(u.x) + "," +
                                std::to_string((u.y + p0) / 2) + "}.r)],%[fx:int(255*p{" + std::to_string(u.x) + "," +
                                std::to_string((u.y + p0) / 2) + "}.g)],%[fx:int(255*p{" + std::to_string(u.x) +
                                "," + std::to_string((u.y + p0) / 2) + "}.b)]' '" + path + "' 2>&1");
        EXPECT_EQ(px, "135,206,235") << point;
      }
    }
    Xrt3dDestroy(c3);
    Xrt3dDestroyData(g, 1);
    std::remove(path.c_str());
  }
}

// The painter and writer seams: a painter's picture is what the file holds;
// the writer gets the whole file; a failing writer fails the drawing.
std::vector<unsigned char> xd_written;
int xd_capture(const char *, const unsigned char *bytes, size_t n) {
  xd_written.assign(bytes, bytes + n);
  return 1;
}
int xd_refuse(const char *, const unsigned char *, size_t) { return 0; }
int xd_red(XrtHandle, XrtRasterDevice &dev) {
  dev.fill_rect(0, 0, dev.width(), dev.height(), 0x0000FF);
  return 1;
}

TEST(XrtFile, PainterAndWriterSeams) {
  auto x = xd_bars({1, 2});
  XrtSetValues(x->c, XRTN_WIDTH, 10, XRTN_HEIGHT, 3, 0);
  std::string path = xd_tmp("red.bmp");
  XrtSetFilePainter(xd_red);
  EXPECT_EQ(XrtDrawToFile(x->c, path.c_str(), XRT_FORMAT_BITMAP), 1);
  XrtSetFilePainter(nullptr);
  EXPECT_EQ(xd_run("identify -format '%[fx:int(255*p{9,2}.r)],%[fx:int(255*p{9,2}.g)]' '" + path + "' 2>&1"), "255,0");
  std::remove(path.c_str());
  XrtSetFileWriter(xd_capture);
  EXPECT_EQ(XrtDrawToFile(x->c, "C:\\any\\name.bmp", XRT_FORMAT_BITMAP), 1);
  // "BM", then 54 header bytes and 3 rows of 10 pixels padded to 32 bytes.
  ASSERT_EQ(xd_written.size(), 54u + 3 * 32);
  EXPECT_EQ(xd_written[0], 'B');
  EXPECT_EQ(xd_written[1], 'M');
  EXPECT_EQ(xd_written[2], 54 + 96);
  XrtSetFileWriter(xd_refuse);
  EXPECT_EQ(XrtDrawToFile(x->c, "C:\\any\\name.bmp", XRT_FORMAT_BITMAP), 0);
  XrtSetFileWriter(nullptr);
}

TEST(XrtFile, RefusedOutputs) {
  auto x = xd_bars({1, 2});
  EXPECT_EQ(XrtDrawToFile(x->c, xd_tmp("fmt.bmp").c_str(), 2), 0); // only format 1
  EXPECT_EQ(XrtDrawToFile(x->c, "/nonexistent-dir/x.bmp", XRT_FORMAT_BITMAP), 0);
  EXPECT_EQ(XrtDrawToFile(x->c, "", XRT_FORMAT_BITMAP), 0);
  EXPECT_EQ(XrtDrawToFile(nullptr, xd_tmp("none.bmp").c_str(), XRT_FORMAT_BITMAP), 0);
  XrtSetValues(x->c, XRTN_WIDTH, 0, 0);
  EXPECT_EQ(XrtDrawToFile(x->c, xd_tmp("zero.bmp").c_str(), XRT_FORMAT_BITMAP), 0);
}

// Every text of a drawn chart lies whole inside the picture and covers no
// other text: long and many category labels on both kinds of bar axis and
// on a plot, a legend of many long entries (in columns), pie labels, and a
// 3D chart whose value labels crowd both floor edges under axis titles.
struct XdBox {
  int l, t, r, b;
};

std::vector<std::string> xd_text_faults(XrtRasterDevice &dev, int w, int h, const XrtFont &font) {
  std::vector<std::string> faults;
  std::vector<XdBox> boxes;
  for (const auto &t : dev.texts()) {
    int tw = 0, th = 0;
    dev.text_size(t.s.c_str(), font, &tw, &th);
    XdBox b{t.x, t.y, t.x + tw, t.y + th};
    if (b.l < 0 || b.t < 0 || b.r > w || b.b > h)
      faults.push_back("'" + t.s + "' at " + std::to_string(t.x) + "," + std::to_string(t.y) + " leaves the picture");
    for (size_t i = 0; i < boxes.size(); ++i) {
      const XdBox &o = boxes[i];
      if (b.l < o.r && o.l < b.r && b.t < o.b && o.t < b.b)
        faults.push_back("'" + t.s + "' covers '" + dev.texts()[i].s + "'");
    }
    boxes.push_back(b);
  }
  return faults;
}

TEST(XrtDraw, TextsStayWholeInsideThePictureAndApart) {
  // The raster device measures a text by its size only: one font for all.
  XrtFont font{};
  font.size = 10;
  const std::vector<double> many = [] {
    std::vector<double> v;
    for (int i = 0; i < 40; ++i)
      v.push_back(i % 7 + 1);
    return v;
  }();
  std::vector<std::string> labels;
  for (int i = 0; i < 40; ++i)
    labels.push_back("(0." + std::to_string(1984 + i) + ",0." + std::to_string(2012 + i) + "]");
  std::vector<char *> label_ptrs;
  for (auto &l : labels)
    label_ptrs.push_back(&l[0]);
  label_ptrs.push_back(nullptr);
  char malignant[] = "malignant", benign[] = "benign";
  char *classes[] = {malignant, benign, nullptr};
  struct Case {
    const char *what;
    int type, invert, legend;
    std::vector<double> values;
    char **points;
    int w, h;
  };
  const Case cases[] = {
      {"bars under many long labels", XRT_TYPE_BAR, 0, 0, many, label_ptrs.data(), 300, 200},
      {"inverted bars beside many long labels", XRT_TYPE_BAR, 1, 0, many, label_ptrs.data(), 300, 200},
      {"a plot over many long labels", XRT_TYPE_PLOT, 0, 0, many, label_ptrs.data(), 300, 200},
      {"two classes on a narrow chart", XRT_TYPE_BAR, 0, 0, {60, 40}, classes, 60, 120},
      {"pies with labels", XRT_TYPE_PIE, 0, 0, {3, 4, 5, 6}, classes, 200, 150},
      {"a legend of many long entries", XRT_TYPE_BAR, 0, 1, many, label_ptrs.data(), 600, 200},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    XdChart x;
    x.c = XrtCreate();
    const int sets = c.legend ? 12 : 1;
    x.d = XrtDataCreate(XRT_DATA_ARRAY, sets, 0);
    for (size_t i = 0; i < c.values.size(); ++i) {
      std::vector<double> ys(static_cast<size_t>(sets), c.values[i]);
      XrtArrDataAppendPts(x.d, i + 1.0, ys.data());
    }
    char header[] = "Evaluation Results (%) for diagnosis";
    char *headers[] = {header, nullptr};
    XrtSetValues(x.c, XRTN_TYPE, c.type, XRTN_DATA, x.d, XRTN_INVERT, c.invert, XRTN_LEGEND_SHOW, c.legend,
                 XRTN_POINT_LABELS, c.points, XRTN_HEADER_STRINGS, headers, XRTN_XAXIS_TITLE, "mean_radius",
                 XRTN_YAXIS_TITLE, "# Records", 0);
    if (c.legend)
      XrtSetValues(x.c, XRTN_SET_LABELS, label_ptrs.data(), 0);
    for (int id : {XRTN_AXIS_FONT, XRTN_HEADER_FONT, XRTN_FOOTER_FONT, XRTN_LEGEND_FONT})
      XrtSetPropString(x.c, id, "Helvetica, 10,Regular");
    XrtRasterDevice dev(c.w, c.h);
    ASSERT_EQ(XrtDrawToDevice(x.c, dev, c.w, c.h), 1);
    EXPECT_FALSE(dev.texts().empty());
    for (const std::string &f : xd_text_faults(dev, c.w, c.h, font))
      ADD_FAILURE() << f;
    if (c.legend) {
      // Every entry is shown: the legend took two columns.
      std::set<std::string> shown;
      for (const auto &t : dev.texts())
        if (t.s.rfind("(0.", 0) == 0)
          shown.insert(t.s);
      for (int i = 0; i < 12; ++i)
        EXPECT_EQ(shown.count(labels[static_cast<size_t>(i)]), 1u) << labels[static_cast<size_t>(i)];
    }
  }

  // 3D bars of 30 x 20 cells with a value label at each cell of both floor
  // edges, under three axis titles.
  Xrt3dHandle c = Xrt3dCreate();
  Xrt3dData *g = Xrt3dMakeGridData(30, 20, -1e30, 1, 1, 0, 0, 0);
  for (int i = 0; i < 30; ++i)
    for (int j = 0; j < 20; ++j)
      g->values[i][j] = (i * 7 + j * 3) % 11;
  Xrt3dSetValues(c, XRT3DN_TYPE, XRT3D_TYPE_BAR, XRTN_DATA, g, XRT3DN_XAXIS_TITLE, "mean_radius",
                 XRT3DN_YAXIS_TITLE, "mean_texture", XRT3DN_ZAXIS_TITLE, "Impact", 0);
  for (int i = 0; i < 30; ++i)
    Xrt3dSetValueLabel(c, XRT3D_AXIS_X, i, ("(" + std::to_string(10 + i) + ".5," + std::to_string(11 + i) + ".5]").c_str());
  for (int j = 0; j < 20; ++j)
    Xrt3dSetValueLabel(c, XRT3D_AXIS_Y, j, ("texture bin " + std::to_string(j)).c_str());
  for (int id : {XRTN_AXIS_FONT, XRTN_HEADER_FONT, XRTN_FOOTER_FONT, XRTN_LEGEND_FONT})
    XrtSetPropString(c, id, "Helvetica, 10,Regular");
  XrtRasterDevice dev(500, 350);
  ASSERT_EQ(XrtDrawToDevice(c, dev, 500, 350), 1);
  size_t titles = 0;
  for (const auto &t : dev.texts())
    titles += t.s == "mean_radius" || t.s == "Impact" ? 1 : 0;
  EXPECT_EQ(titles, 2u); // the titles are always shown
  for (const std::string &f : xd_text_faults(dev, 500, 350, font))
    ADD_FAILURE() << "3D: " << f;
  Xrt3dDestroy(c);
  Xrt3dDestroyData(g, 1);
}

// A legend of many entries as long as the Understanding View's relations of
// several premises: drawn in at most half the width, each entry whole or
// its first letters and "...", never left out for want of width.
TEST(XrtDraw, ALegendOfLongEntriesCutsThemAtTheirEnd) {
  XrtFont font{};
  font.size = 10;
  const int n = 30, w = 640, h = 260;
  std::vector<std::string> labels;
  for (int i = 0; i < n; ++i)
    labels.push_back(std::to_string(180 + i) + " AND bill_length_mm 4" + std::to_string(i % 10) + ".1 AND bi...");
  std::vector<char *> ptrs;
  for (auto &l : labels)
    ptrs.push_back(&l[0]);
  ptrs.push_back(nullptr);
  XdChart x;
  x.c = XrtCreate();
  x.d = XrtDataCreate(XRT_DATA_ARRAY, n, 0);
  for (int p = 0; p < 3; ++p) {
    std::vector<double> ys(static_cast<size_t>(n), 10.0 + p);
    XrtArrDataAppendPts(x.d, p + 1.0, ys.data());
  }
  XrtSetValues(x.c, XRTN_TYPE, XRT_TYPE_BAR, XRTN_DATA, x.d, XRTN_LEGEND_SHOW, 1, XRTN_SET_LABELS, ptrs.data(), 0);
  for (int id : {XRTN_AXIS_FONT, XRTN_HEADER_FONT, XRTN_FOOTER_FONT, XRTN_LEGEND_FONT})
    XrtSetPropString(x.c, id, "Helvetica, 10,Regular");
  XrtRasterDevice dev(w, h);
  ASSERT_EQ(XrtDrawToDevice(x.c, dev, w, h), 1);
  size_t cut = 0;
  int left = w;
  for (const std::string &label : labels) {
    int found = 0;
    for (const auto &t : dev.texts()) {
      bool dots = t.s.size() > 3 && t.s.compare(t.s.size() - 3, 3, "...") == 0;
      std::string head = dots ? t.s.substr(0, t.s.size() - 3) : t.s;
      if (t.s == label || (dots && head.size() >= 4 && label.rfind(head, 0) == 0 &&
                           t.s.rfind(label.substr(0, 4), 0) == 0 && head.size() < label.size())) {
        ++found;
        cut += t.s != label;
        left = std::min(left, t.x);
      }
    }
    EXPECT_EQ(found, 1) << label;
  }
  EXPECT_GT(cut, 0u);
  EXPECT_GE(left, w / 2 - 10); // the legend stays in the right half
  for (const std::string &f : xd_text_faults(dev, w, h, font))
    ADD_FAILURE() << f;
}

} // namespace
