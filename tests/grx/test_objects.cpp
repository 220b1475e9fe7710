// Chart objects, value axis, view and layout checked against entries of
// the display list computed by hand: axis ranges, bar tops on the
// labelled axis, 2D bar positions, pie cells, 3D bars of value 0 and
// below 0, a one-row 3D line, an all-zero pie, the row reversal done once,
// the view angles, large 2D layers cut into polygons the library takes,
// the place of the footnote with and without the legend, and round,
// labelled 2D pies without a grid.
#include "grx_test_chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using grx_test::chart;
using grx_test::data;

std::vector<grx_dl_entry> ops_of(const grxctl *ctl, int op)
{
    std::vector<grx_dl_entry> out;
    for (const grx_dl_entry &e : ctl->dl.entries)
        if (e.op == op)
            out.push_back(e);
    return out;
}

TEST(ChartAxis, RangesHoldBothEndsOfTheData)
{
    struct {
        std::vector<double> values;
        long lo, step;
        int zero;
        std::vector<std::string> labels;
    } cases[] = {
        {{3, 7, 12}, 0, 5, 0, {"25", "20", "15", "10", "5", "0"}},
        {{-30, 40}, -60, 20, 3, {"40", "20", "0", "-20", "-40", "-60"}},
        {{0.2, 0.5, 0.9}, 0, 1, 0, {"5", "4", "3", "2", "1", "0"}},
        {{-90, 10}, -200, 50, 4, {"50", "0", "-50", "-100", "-150", "-200"}},
        {{0, 0, 0}, 0, 1, 0, {"5", "4", "3", "2", "1", "0"}},
        {{-3, -1}, -5, 1, 5, {"0", "-1", "-2", "-3", "-4", "-5"}},
        {{1500}, 0, 400, 0, {"2000", "1600", "1200", "800", "400", "0"}},
    };
    for (auto &tc : cases) {
        data d(GA_2DBAR, 1, (int)tc.values.size(), tc.values);
        chart c(d.dta, 320, 320, false);
        grxGeomData(c.ctl);
        EXPECT_EQ(c.ctl->geom.axis_lo, tc.lo) << tc.values[0];
        EXPECT_EQ(c.ctl->geom.step, tc.step) << tc.values[0];
        EXPECT_EQ(c.ctl->text[GRX_TXT_VALUE].special, tc.zero) << tc.values[0];
        EXPECT_EQ(c.ctl->text[GRX_TXT_VALUE].lines, tc.labels) << tc.values[0];
    }
}

TEST(ChartAxis, StackedKindsTakeTheRowSums)
{
    data d(GA_2DSTEP, 2, 3, {4, 5, -2, 1, 1, -7});
    chart c(d.dta, 320, 320, false);
    grxGeomData(c.ctl);
    EXPECT_EQ(c.ctl->geom.smax, 9);
    EXPECT_EQ(c.ctl->geom.smin, -7);
    EXPECT_EQ(c.ctl->geom.axis_lo, -15); // span 16: range 25, step 5, -15..10
    EXPECT_EQ(c.ctl->geom.step, 5);
}

// Each bar's top lies where its value stands on the labelled axis: label
// i (from the bottom) at A.b.y + i H / 5 carries axis_lo + i step.
TEST(ChartObjects, BarTopsStandAtTheirValuesOnTheAxis)
{
    for (auto values : {std::vector<double>{3, 7, 12}, std::vector<double>{-90, 10, 0}, std::vector<double>{0, 0, 0}}) {
        data d(GA_2DBAR, 3, 1, values);
        chart c(d.dta, 320, 320, false);
        c.record();
        const grx_geom &g = c.ctl->geom;
        double H = g.A.a[1] - g.A.b[1];
        std::vector<grx_dl_entry> rects = ops_of(c.ctl, DL_RECT);
        ASSERT_EQ(rects.size(), 3u);
        for (int s = 0; s < 3; ++s) {
            double v = values[2 - s]; // rows reversed: slot 0 holds the last row
            double want = g.A.b[1] + (v - g.axis_lo) / (double)g.step * H / 5;
            EXPECT_NEAR(rects[s].p2[1], want, 1e-9) << v;
            EXPECT_NEAR(rects[s].p1[1], g.A.b[1] + (0 - g.axis_lo) / (double)g.step * H / 5, 1e-9);
        }
    }
}

TEST(ChartObjects, TwoDimensionalBarPositions)
{
    data d(GA_2DBAR, 2, 3, {1, 2, 3, 4, 5, 6});
    chart c(d.dta, 320, 320, false);
    double proj[6] = {-2, 2, -1, 1, -2, 2};
    std::memcpy(c.ctl->view2d.projection, proj, sizeof proj);
    c.record();
    const grx_geom &g = c.ctl->geom;
    EXPECT_EQ(g.A.a[0], 4);
    EXPECT_EQ(g.A.a[1], 2);
    std::vector<grx_dl_entry> rects = ops_of(c.ctl, DL_RECT);
    ASSERT_EQ(rects.size(), 6u);
    double bw = 1.99 / 3;
    const double want[6] = {0.005, 2.005, 0.005 + bw, 2.005 + bw, 0.005 + 2 * bw, 2.005 + 2 * bw};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(rects[i].p1[0], want[i], 1e-12) << i;
        EXPECT_NEAR(rects[i].p2[0] - rects[i].p1[0], bw, 1e-12) << i;
    }
    // Column position 0 is the last column (colour 12), drawn first.
    std::vector<grx_dl_entry> colors = ops_of(c.ctl, DL_COLOR);
    auto first_bar = std::find_if(colors.begin(), colors.end(), [](const grx_dl_entry &e) { return e.arg >= 10; });
    ASSERT_NE(first_bar, colors.end());
    EXPECT_EQ(first_bar->arg, 12);
    // Reversed rows: slot 0 holds row 1 (4, 5, 6); the scratch copy turns
    // the columns round, so the first bar is value 6.
    double scale = grxScale(&g), y0 = grxBaseline(&g);
    EXPECT_NEAR(rects[0].p2[1], 6 * scale + y0, 1e-12);
    EXPECT_NEAR(rects[1].p2[1], 3 * scale + y0, 1e-12);
}

TEST(ChartObjects, PieCellsFillASquareFromTheTopRight)
{
    std::vector<grx_box> cells;
    grxPieCells(cells, 5, 2, 2);
    ASSERT_EQ(cells.size(), 5u);
    const double cx[5] = {5.0 / 3, 1, 1.0 / 3, 4.0 / 3, 2.0 / 3}, cy[5] = {5.0 / 3, 5.0 / 3, 5.0 / 3, 1, 1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR((cells[i].a[0] + cells[i].b[0]) / 2, cx[i], 1e-12) << i;
        EXPECT_NEAR((cells[i].a[1] + cells[i].b[1]) / 2, cy[i], 1e-12) << i;
        EXPECT_NEAR(cells[i].b[0] - cells[i].a[0], 0.6, 1e-12) << i; // half size 0.3
    }
    grxPieCells(cells, 3, 2, 2); // two on top, one centred below
    EXPECT_NEAR((cells[2].a[0] + cells[2].b[0]) / 2, 1, 1e-12);
    EXPECT_NEAR((cells[0].a[0] + cells[0].b[0]) / 2, 1.5, 1e-12);
}

// Faces of one 3D bar: each face is a fill and an outline rect.
std::vector<grx_dl_entry> bar_faces(const std::vector<double> &values, int rows, int cols, grx_geom *out = nullptr)
{
    data d(GA_3DBAR, rows, cols, values);
    chart c(d.dta, 320, 320, false);
    c.ctl->flags &= ~GRX_CURRENT;
    grxGeomData(c.ctl);
    grxObjClear(&c.ctl->dl);
    grx3DBars(c.ctl);
    if (out)
        *out = c.ctl->geom;
    return c.ctl->dl.entries;
}

TEST(ChartObjects, ThreeDimensionalBarsOfZeroAndNegativeValues)
{
    grx_geom g;
    std::vector<grx_dl_entry> zero = bar_faces({0}, 1, 1, &g);
    int rects = 0;
    for (const grx_dl_entry &e : zero)
        rects += e.op == DL_RECT;
    EXPECT_EQ(rects, 2); // only the top face
    std::vector<grx_dl_entry> neg = bar_faces({-4}, 1, 1, &g);
    std::vector<double> face_y;
    int nrects = 0;
    for (const grx_dl_entry &e : neg) {
        if (e.op == DL_TRANSLATE)
            face_y.push_back(e.p2[1]);
        nrects += e.op == DL_RECT;
    }
    EXPECT_EQ(nrects, 10); // five faces, no top
    ASSERT_EQ(face_y.size(), 5u);
    double y0 = grxBaseline(&g), h = -4 * grxScale(&g);
    EXPECT_NEAR(face_y[0], y0 + h, 1e-12); // the bottom first
    for (int i = 1; i < 5; ++i)
        EXPECT_NEAR(face_y[i], y0, 1e-12);
    // A bar's gap and size: 1 row, 2 columns on a floor of 2.
    std::vector<grx_dl_entry> two = bar_faces({1, 1}, 1, 2);
    std::vector<double> x;
    for (const grx_dl_entry &e : two)
        if (e.op == DL_TRANSLATE)
            x.push_back(e.p2[0]);
    EXPECT_NEAR(x[0], 0.02, 1e-12);
    EXPECT_NEAR(x[2], 0.02 + 2 - 0.04, 1e-12); // right side at x + w
}

TEST(ChartObjects, OneRowThreeDimensionalLineIsFlat)
{
    data d(GA_3DLINE, 1, 2, {3, 5});
    chart c(d.dta, 320, 320, false);
    grxGeomData(c.ctl);
    grxObjClear(&c.ctl->dl);
    grx3DRibbons(c.ctl);
    int rects = 0, lines = 0;
    for (const grx_dl_entry &e : c.ctl->dl.entries) {
        rects += e.op == DL_RECT;
        lines += e.op == DL_DRAW2;
        if (e.op == DL_ROTATE && e.p2[0] == 0 && e.p2[2] == 0) {
            EXPECT_EQ(e.p2[1], 0); // slope 0
        }
    }
    EXPECT_EQ(rects, 2 * 3); // per column: the strip (fill, outline) and the full edge outline
    EXPECT_EQ(lines, 0);
}

TEST(ChartObjects, AllZeroPieIsACircleOutline)
{
    for (int kind : {GA_2DPIE, GA_3DPIE}) {
        data d(kind, 2, 2, {0, 0, 1, 3});
        chart c(d.dta, 320, 320, false);
        c.record();
        std::vector<grx_dl_entry> circles = ops_of(c.ctl, DL_CIRCLE), segs = ops_of(c.ctl, DL_SEGMENT);
        ASSERT_EQ(circles.size(), 1u) << kind;
        EXPECT_EQ(segs.size(), 4u) << kind; // two wedges, each filled and outlined
        EXPECT_EQ(c.ctl->geom.pie_cells.size(), 2u);
        // Wedges from 180 degrees: the last column first (3/4 of the turn).
        EXPECT_NEAR(segs[0].p2[0], 180, 1e-12);
        EXPECT_NEAR(segs[0].p2[1], 180 + 270, 1e-9);
        if (kind == GA_2DPIE)
            EXPECT_LT(segs[0].p1[2], 0); // minus half the cell size
        else
            EXPECT_GT(segs[0].p1[2], 0);
    }
}

TEST(ChartObjects, RowsAreReversedOnceAcrossKinds)
{
    data d(GA_2DBAR, 3, 1, {1, 2, 3});
    chart c(d.dta, 320, 320);
    ASSERT_TRUE(c.draw());
    EXPECT_EQ(c.ctl->geom.values, (std::vector<double>{3, 2, 1}));
    ASSERT_TRUE(grxSetKind(c.ctl, GA_2DLINE));
    ASSERT_TRUE(c.draw());
    EXPECT_EQ(c.ctl->geom.values, (std::vector<double>{3, 2, 1}));
    EXPECT_EQ(c.ctl->geom.reversed, 1);
    // New values start unreversed.
    ASSERT_TRUE(grxDataCopyUpdate(c.ctl, &d.dta));
    EXPECT_EQ(c.ctl->geom.reversed, 0);
    EXPECT_EQ(c.ctl->geom.values, (std::vector<double>{1, 2, 3}));
}

TEST(ChartView, AnglesGiveTheViewpoint)
{
    data d2(GA_2DBAR, 1, 1, {1});
    chart c2(d2.dta, 320, 320, false);
    c2.ctl->view2d.angle1 = 30;
    grxViewCompute(c2.ctl, false);
    EXPECT_EQ(c2.ctl->view2d.angle1, 89);

    data d3(GA_3DBAR, 1, 1, {1});
    chart c3(d3.dta, 320, 320, false);
    ga_viewset &v = c3.ctl->view3d;
    double r = v.distance;
    EXPECT_NEAR(r, std::sqrt(3 * 2.25), 1e-12);
    v.angle1 = 45;
    v.angle2 = 90;
    grxViewCompute(c3.ctl, false);
    EXPECT_EQ(v.viewpoint[2], 0);
    EXPECT_NEAR(v.viewpoint[0], -std::sin(M_PI / 4) * r, 1e-12);
    EXPECT_NEAR(v.viewpoint[1], -std::cos(M_PI / 4) * r, 1e-12);
    v.angle2 = 0;
    v.viewpoint[1] = 7;
    grxViewCompute(c3.ctl, true); // y kept
    EXPECT_EQ(v.viewpoint[0], 0);
    EXPECT_EQ(v.viewpoint[1], 7);

    data dp(GA_3DPIE, 1, 1, {1});
    chart cp(dp.dta, 320, 320, false);
    cp.ctl->view3d.angle2 = 30;
    grxViewCompute(cp.ctl, false);
    EXPECT_EQ(cp.ctl->view3d.viewpoint[0], 0); // the pie is seen at 90 degrees
    EXPECT_EQ(cp.ctl->geom.pie_angle2, 60);
}

TEST(ChartView, SliderTurnReplaysWithoutRebuilding)
{
    data d(GA_3DBAR, 4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    chart c(d.dta, 320, 320);
    ASSERT_TRUE(c.draw());
    EXPECT_EQ(c.ctl->draws, 1);
    size_t n = c.ctl->dl.entries.size();
    c.ctl->view3d.angle1 = 20;
    ASSERT_TRUE(grxRender(c.ctl, 1));
    EXPECT_EQ(c.ctl->draws, 1);
    EXPECT_EQ(c.ctl->dl.entries.size(), n);
    EXPECT_EQ(ops_of(c.ctl, DL_LOOKAT)[0].p1[1], c.ctl->view3d.viewpoint[1]);
    std::vector<uint32_t> replayed = vgl_raster::front().px;
    // A rebuild at the same angle draws the same picture.
    c.ctl->flags &= ~GRX_CURRENT;
    ASSERT_TRUE(grxUpdate(c.ctl) && grxRender(c.ctl, 1));
    EXPECT_EQ(c.ctl->draws, 2);
    EXPECT_TRUE(vgl_raster::front().px == replayed);
    EXPECT_EQ(grxRender(c.ctl, 3), 0);
}

// While a slider is dragged the bars are their outlines in their colours
// (the black edges over them left out); the release draws the picture a
// full render draws, whatever light pictures came before.
TEST(ChartView, SliderDragDrawsOutlinesAndTheReleaseTheFullPicture)
{
    data d(GA_3DBAR, 4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    chart c(d.dta, 320, 320);
    c.ctl->view3d.angle1 = 40;
    ASSERT_TRUE(c.draw(1));
    const std::vector<uint32_t> full = vgl_raster::front().px;
    auto count = [](const std::vector<uint32_t> &px, uint32_t colour) {
        return std::count(px.begin(), px.end(), colour);
    };
    const uint32_t first = vgl_raster::rgb(c.ctl->colors[0]), edge = vgl_raster::rgb(c.ctl->fg_color);
    for (int angle : {30, 40}) {
        c.ctl->view3d.angle1 = angle;
        c.ctl->flags |= GRX_CURRENT;
        c.ctl->draft = 1;
        ASSERT_TRUE(grxRender(c.ctl, 1));
        c.ctl->draft = 0;
    }
    EXPECT_EQ(c.ctl->draws, 1);
    const std::vector<uint32_t> light = vgl_raster::front().px;
    EXPECT_GT(count(light, first), 0);
    EXPECT_LT(count(light, first) * 2, count(full, first));
    EXPECT_LT(count(light, edge), count(full, edge));
    ASSERT_TRUE(grxRender(c.ctl, 1));
    EXPECT_TRUE(vgl_raster::front().px == full);
    EXPECT_EQ(c.ctl->draws, 1);
}

TEST(ChartObjects, LargeLayersAreDrawnInPieces)
{
    std::vector<double> values;
    for (int i = 0; i < 100 * 2; ++i)
        values.push_back(1 + (i * 7) % 5);
    data d(GA_2DLAYER, 100, 2, values);
    chart c(d.dta, 320, 320);
    ASSERT_TRUE(c.draw());
    EXPECT_TRUE(c.dev->initialised) << vgl_last_error();
    // Layer polygons open and then take their column's colour; the frame
    // polygon does not.
    auto layer_polys = [](const grxctl *ctl) {
        std::vector<int> sizes;
        const std::vector<grx_dl_entry> &es = ctl->dl.entries;
        for (size_t i = 0; i + 1 < es.size(); ++i) {
            if (es[i].op != DL_POLY || !es[i].arg || es[i + 1].op != DL_COLOR || es[i + 1].arg < 10)
                continue;
            int n = 0;
            for (size_t k = i + 1; k < es.size() && es[k].op != DL_POLY; ++k)
                n += es[k].op == DL_MOVE2 || es[k].op == DL_DRAW2;
            sizes.push_back(n);
        }
        return sizes;
    };
    std::vector<int> sizes = layer_polys(c.ctl);
    EXPECT_EQ(sizes.size(), 2u * 2); // 99 slots: two pieces a column
    for (int n : sizes)
        EXPECT_LE(n, VGL_MAXVERTS);
    // A few slots still make one polygon of 2 slots + 3 vertices.
    data small(GA_2DLAYER, 4, 1, {1, 2, 3, 4});
    chart cs(small.dta, 320, 320, false);
    cs.record();
    EXPECT_EQ(layer_polys(cs.ctl), (std::vector<int>{2 * 3 + 3}));
}

TEST(ChartLayout, FootnoteSitsAboveTheLegendWhenShown)
{
    data d(GA_2DBAR, 2, 2, {1, 2, 3, 4});
    chart c(d.dta, 320, 320, false);
    grxTextXmTitleSet(c.ctl, GRX_TXT_FOOTNOTE, "note");
    EXPECT_TRUE(c.ctl->flags & GRX_LEGEND); // shown in a new chart
    c.ctl->flags &= ~GRX_LEGEND;
    c.record();
    const grx_textobj &foot = c.ctl->text[GRX_TXT_FOOTNOTE];
    EXPECT_NEAR(foot.box[3], -1 + 0.01, 1e-12);
    c.ctl->flags |= GRX_LEGEND;
    c.record();
    const grx_textobj &legend = c.ctl->text[GRX_TXT_LEGEND];
    EXPECT_NEAR(legend.box[3], -1 + 0.01, 1e-12);
    EXPECT_NEAR(foot.box[3], legend.box[1] + 0.04, 1e-12);
    EXPECT_EQ(legend.columns, 2);
    // Title at the top: one line of 14 pixels of 320 (12 + 2).
    const grx_textobj &title = c.ctl->text[GRX_TXT_TITLE];
    EXPECT_NEAR(title.box[1], 1 - 0.04, 1e-12);
    EXPECT_NEAR(title.box[1] - title.box[3], 14 * 2.0 / 320, 1e-12);
}

// A 2D pie chart in drawing areas of three shapes: every pie is round,
// its row's label stands centred under it, clear of its rim and of the
// pie below, and nothing but pies and labels is drawn among the pies (no
// grid of a value axis).
TEST(ChartPie, PiesAreRoundLabelledAndStandOnNoGrid)
{
    const int sizes[][2] = {{320, 320}, {480, 300}, {300, 420}};
    const char *labels[] = {"p", "qq", "rrr"};
    for (const auto &sz : sizes) {
        SCOPED_TRACE(std::to_string(sz[0]) + "x" + std::to_string(sz[1]));
        data d(GA_2DPIE, 3, 2, {5, 1, 2, 4, 3, 3});
        for (int i = 0; i < 3; ++i) {
            free(d.dta.mtrx.row_labels[i]);
            d.dta.mtrx.row_labels[i] = strdup(labels[i]);
        }
        chart c(d.dta, sz[0], sz[1]);
        vgl_raster::the().logging = true;
        vgl_raster::the().log.clear();
        ASSERT_TRUE(c.draw(1));
        const vgl_raster::image &img = vgl_raster::front();
        auto px = [&](int x, int y) { return img.px[(size_t)y * img.w + x]; };
        const uint32_t white = 0xFFFFFF;
        const std::vector<grx_slot> &ps = c.ctl->geom.pie_slots;
        ASSERT_EQ(ps.size(), 3u);
        struct placed {
            double cx, cy, r;
            int lx, base, lw;
        };
        std::vector<placed> pies;
        for (int i = 0; i < 3; ++i) {
            const grx_slot &s = ps[(size_t)i];
            placed p{s.x1, s.y1, s.y2 - s.y1, 0, 0, 0};
            ASSERT_GT(p.r, 10) << i;
            // Round: the rim lies at the same distance across as up and down
            // (the label stands right under it).
            int cx = (int)std::lround(p.cx), cy = (int)std::lround(p.cy), r = (int)std::lround(p.r);
            for (int k : {-1, 1}) {
                EXPECT_NE(px(cx + k * (r - 3), cy - 1), white) << i;
                EXPECT_NE(px(cx + 1, cy + k * (r - 3)), white) << i;
                EXPECT_EQ(px(cx + k * (r + 3), cy - 1), white) << i;
            }
            EXPECT_EQ(px(cx + 1, cy - r - 3), white) << i;
            // The row's label, drawn once.
            int found = 0;
            for (const std::string &l : vgl_raster::the().log) {
                int x, row;
                char text[64];
                if (std::sscanf(l.c_str(), "string %d %d %63s", &x, &row, text) == 3 &&
                    std::strcmp(text, labels[i]) == 0) {
                    ++found;
                    p.lx = x, p.base = row, p.lw = vgl_raster::kCellW * (int)std::strlen(text);
                }
            }
            ASSERT_EQ(found, 1) << labels[i];
            EXPECT_NEAR(p.lx + p.lw / 2.0, p.cx, 1.0) << labels[i];
            EXPECT_GT(p.base - vgl_raster::kCellAscent, p.cy + p.r) << labels[i];
            EXPECT_LT(p.base - vgl_raster::kCellAscent, p.cy + p.r + 2 * 14) << labels[i];
            pies.push_back(p);
        }
        // Two pies in the first row, the third alone in the second.
        EXPECT_GT(std::fabs(pies[0].cx - pies[1].cx), pies[0].r);
        EXPECT_NEAR(pies[0].cy, pies[1].cy, 1.0);
        EXPECT_GT(pies[2].cy, pies[0].cy);
        // Labels clear of the pies under them.
        for (const placed &a : pies)
            for (const placed &b : pies)
                if (b.cy > a.cy + 1 && std::fabs(b.cx - a.cx) < b.r + a.lw) {
                    EXPECT_LT(a.base + vgl_raster::kCellDescent, b.cy - b.r);
                }
        // Among the pies: only pie and label pixels.
        double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
        for (const placed &p : pies) {
            x0 = std::min(x0, p.cx - p.r), x1 = std::max(x1, p.cx + p.r);
            y0 = std::min(y0, p.cy - p.r), y1 = std::max(y1, p.cy + p.r);
        }
        int stray = 0;
        for (int y = (int)y0 - 2; y <= (int)y1 + 2; ++y)
            for (int x = (int)x0 - 2; x <= (int)x1 + 2; ++x) {
                if (px(x, y) == white)
                    continue;
                bool ok = false;
                for (const placed &p : pies)
                    ok = ok || std::hypot(x - p.cx, y - p.cy) <= p.r + 2.5 ||
                         (x >= p.lx && x < p.lx + p.lw && y >= p.base - vgl_raster::kCellAscent &&
                          y <= p.base + vgl_raster::kCellDescent);
                if (!ok && ++stray < 5)
                    ADD_FAILURE() << "stray pixel at " << x << "," << y;
            }
        EXPECT_EQ(stray, 0);
    }
}

TEST(ChartLayout, VerticalAxisTitleIsDrawnCharacterByCharacter)
{
    data d(GA_3DBAR, 2, 2, {1, 2, 3, 4});
    chart c(d.dta, 320, 320);
    grxTextXmTitleSet(c.ctl, GRX_TXT_CATTITLE, "Age");
    vgl_raster::the().logging = true;
    vgl_raster::the().log.clear();
    ASSERT_TRUE(c.draw());
    std::vector<std::string> chars;
    int last_x = -1;
    std::vector<int> rows;
    for (const std::string &l : vgl_raster::the().log) {
        int x, r;
        char text[64];
        if (std::sscanf(l.c_str(), "string %d %d %63s", &x, &r, text) == 3 && std::strlen(text) == 1 &&
            std::strchr("Age", text[0]) && (last_x < 0 || x == last_x)) {
            chars.push_back(text);
            rows.push_back(r);
            last_x = x;
        }
    }
    ASSERT_EQ(chars, (std::vector<std::string>{"A", "g", "e"}));
    EXPECT_LT(rows[0], rows[1]);
    EXPECT_LT(rows[1], rows[2]);
    EXPECT_LT(last_x, 320 / 4); // on the left
}

} // namespace

namespace {

TEST(ChartDisplayList, AppendKeysAndUpdates)
{
    grx_dlist dl;
    grxObjAppend(&dl, 1, DL_ORTHO, 23, -1.0, 1.0, -2.0, 2.0, -3.0, 3.0, 0);
    grxObjAppend(&dl, 1, DL_LOOKAT, 24, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 0);
    grxObjAppend(&dl, 1, DL_RECT, 4, 0.5, 5, 0.25, 9, 0.75, 12, 1.5, 27, 99, 40, 0);
    grxObjAppend(&dl, 1, DL_COLOR, 18, 12, 3, 1.0, 2.0, 3.0, 14, 4.0, 5.0, 6.0, 0);
    ASSERT_EQ(dl.entries.size(), 4u);
    const grx_dl_entry &o = dl.entries[0];
    EXPECT_EQ(o.p1[0], -1); // left, right in the x of both points
    EXPECT_EQ(o.p2[0], 1);
    EXPECT_EQ(o.p1[1], -2);
    EXPECT_EQ(o.p2[2], 3);
    EXPECT_EQ(dl.entries[1].w, 7);
    EXPECT_EQ(dl.entries[1].p2[0], 4);
    const grx_dl_entry &r = dl.entries[2];
    EXPECT_EQ(r.p1[0], 0.5);
    EXPECT_EQ(r.p1[1], 0.25);
    EXPECT_EQ(r.p2[2], 0.75);
    EXPECT_EQ(r.p2[1], 1.5);
    EXPECT_EQ(dl.entries[3].arg, 12);
    EXPECT_EQ(dl.entries[3].p1[2], 3);
    EXPECT_EQ(dl.entries[3].p2[1], 5);
    const double proj[6] = {-5, 5, -6, 6, -7, 7}, eye[3] = {9, 8, 7};
    EXPECT_EQ(grxObjUpdate(&dl, DL_ORTHO, proj), 1);
    EXPECT_EQ(dl.entries[0].p2[1], 6);
    EXPECT_EQ(grxObjUpdate(&dl, DL_LOOKAT, eye), 1);
    EXPECT_EQ(dl.entries[1].p1[0], 9);
    EXPECT_EQ(dl.entries[1].p2[0], 4); // the reference point stays
    EXPECT_EQ(grxObjUpdate(&dl, DL_TRANSLATE, eye), 0);
}

TEST(ChartDisplayList, ReplayLocatesTheAxes)
{
    for (int kind : {GA_2DBAR, GA_3DBAR}) {
        data d(kind, 3, 2, {1, 2, 3, 4, 5, 6});
        chart c(d.dta, 320, 320);
        ASSERT_TRUE(c.draw());
        const grx_slot &v = c.ctl->geom.slots[1], &cat = c.ctl->geom.slots[0];
        EXPECT_NE(v.x1, -999) << kind;
        EXPECT_NE(v.x2, -999) << kind;
        EXPECT_LT(v.y1, v.y2) << kind; // the top label's row above the bottom's
        EXPECT_NE(cat.x2, -999) << kind;
        if (kind == GA_3DBAR) {
            EXPECT_NE(c.ctl->geom.slots[2].x2, -999);
        } else {
            EXPECT_EQ(cat.y1, cat.y2); // the category axis is level in 2D
            EXPECT_EQ(v.y2, cat.y1);   // and meets the value axis at the bottom
        }
    }
}

// Value labels drawn by the raster device, from its log.
std::vector<std::string> value_labels_drawn(int height)
{
    data d(GA_2DBAR, 2, 1, {3, 12});
    chart c(d.dta, 320, height);
    vgl_raster::the().logging = true;
    vgl_raster::the().log.clear();
    EXPECT_TRUE(c.draw());
    std::vector<std::string> out;
    for (const std::string &l : vgl_raster::the().log) {
        int x, r;
        char text[64];
        if (std::sscanf(l.c_str(), "string %d %d %63s", &x, &r, text) == 3 &&
            std::string("25 20 15 10 5 0").find(text) != std::string::npos && std::strlen(text) <= 2 && x < 60)
            out.push_back(text);
    }
    return out;
}

TEST(ChartLayout, ValueLabelsAreThinnedWhenCrowded)
{
    EXPECT_EQ(value_labels_drawn(320), (std::vector<std::string>{"25", "20", "15", "10", "5", "0"}));
    std::vector<std::string> crowded = value_labels_drawn(110);
    ASSERT_FALSE(crowded.empty());
    EXPECT_LT(crowded.size(), 6u);
    EXPECT_EQ(crowded[0], "25"); // the top label always
}

TEST(ChartText, LinesFromTextsAndCopies)
{
    data d(GA_2DBAR, 1, 1, {1});
    chart a(d.dta, 100, 100, false), b(d.dta, 100, 100, false);
    grxTextXmTitleSet(a.ctl, GRX_TXT_FOOTNOTE, "one\n\ntwo\n\n");
    EXPECT_EQ(a.ctl->text[GRX_TXT_FOOTNOTE].lines, (std::vector<std::string>{"one", "", "two"}));
    grxTextXmTitleSet(a.ctl, GRX_TXT_CATTITLE, "");
    EXPECT_TRUE(a.ctl->text[GRX_TXT_CATTITLE].lines.empty());
    const char *texts[] = {"x", "y"};
    grxTextObjCopy(&a.ctl->text[GRX_TXT_CATTITLE], texts, 2);
    EXPECT_EQ(a.ctl->text[GRX_TXT_CATTITLE].lines, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(grxFontLoad(a.ctl, GRX_TXT_TITLE, "bold"), 1);
    EXPECT_EQ(grxFontLoad(a.ctl, GRX_TXT_TITLE, "badname"), 0);
    EXPECT_EQ(a.ctl->text[GRX_TXT_TITLE].font.name, "bold"); // kept
    a.ctl->geom.ps.assign(GRX_NTEXT * GRX_PSNAME, 'p');
    grxTextCopyAll(b.ctl, a.ctl);
    EXPECT_EQ(b.ctl->text[GRX_TXT_FOOTNOTE].lines, a.ctl->text[GRX_TXT_FOOTNOTE].lines);
    EXPECT_EQ(b.ctl->text[GRX_TXT_TITLE].font.name, "bold");
    EXPECT_NE(b.ctl->text[GRX_TXT_TITLE].font.font, a.ctl->text[GRX_TXT_TITLE].font.font); // loaded again
    EXPECT_EQ(b.ctl->geom.ps, a.ctl->geom.ps);
    EXPECT_EQ(grxTextSelect(b.ctl, GRX_TXT_TITLE), &b.ctl->text[GRX_TXT_TITLE].font);
    EXPECT_EQ(grxTextSelect(b.ctl, GRX_TXT_FOOTNOTE), &b.ctl->default_font);
    EXPECT_EQ(b.ctl->cur_text, GRX_TXT_FOOTNOTE);
}

} // namespace

// A printer copy fills the printable area (the page less half an inch on
// every side) on its tighter side and stands centred on the page.
TEST(ChartPrint, CopyIsScaledIntoThePageLessHalfAnInchAndCentred)
{
    struct row {
        int page_w, page_h, ppi, w, h;
        int x, y, out_w, out_h;
    } rows[] = {
        // 600 pixels per inch, printable 4500 x 6000: the width fills.
        {5100, 6600, 600, 400, 300, 300, 1612, 4500, 3375},
        // A tall drawing: the height fills.
        {5100, 6600, 600, 300, 600, 1050, 300, 3000, 6000},
        // The same shape as the area: both fill.
        {5100, 6600, 600, 450, 600, 300, 300, 4500, 6000},
        // Rounded to the nearest pixel: 4500 * 333 / 400 = 3746.25.
        {5100, 6600, 600, 400, 333, 300, 1427, 4500, 3746},
    };
    for (const row &r : rows) {
        int x = -1, y = -1, w = -1, h = -1;
        ASSERT_EQ(grxPrintFit(r.page_w, r.page_h, r.ppi, r.ppi, r.w, r.h, &x, &y, &w, &h), 1);
        EXPECT_EQ(w, r.out_w);
        EXPECT_EQ(h, r.out_h);
        EXPECT_EQ(x, r.x);
        EXPECT_EQ(y, r.y);
    }
    int x, y, w, h;
    EXPECT_EQ(grxPrintFit(600, 600, 600, 600, 400, 300, &x, &y, &w, &h), 0); // nothing printable
    EXPECT_EQ(grxPrintFit(5100, 6600, 600, 600, 0, 300, &x, &y, &w, &h), 0); // no drawing
}
