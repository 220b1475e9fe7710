// grxobj2d: the chart objects of the 2D kinds: the frame with its grid and
// the closing frame, bars, lines, layers, steps and pies, appended to the
// display list in the plot box (box A) of the geometry record.
#include "grx2d3d.h"

#include <algorithm>
#include <cmath>

using namespace grx_obj;

namespace {

// Vertical divisions of the frame and slots of lines and layers.
int line_slots(const grx_geom *g) { return g->rows > 1 ? g->rows - 1 : 1; }

// A layer polygon is cut into pieces of at most this many slots, so that
// no polygon has more vertices than the library takes (2 slots + 3).
constexpr int kLayerPiece = (VGL_MAXVERTS - 3) / 2 - 1;

// Points of column j of a line or layer chart: slots + 1 heights.
std::vector<double> line_points(const grx_geom *g, int j, int slots)
{
    std::vector<double> y((size_t)slots + 1);
    double scale = grxScale(g), y0 = grxBaseline(g);
    for (int s = 0; s <= slots; ++s) {
        int r = g->rows == 1 ? 0 : s;
        y[s] = value(g, r, j) * scale + y0;
    }
    return y;
}

} // namespace

void grx2DFrame(grxctl *ctl)
{
    grx_geom *g = &ctl->geom;
    grx_dlist *dl = &ctl->dl;
    const grx_box &A = g->A;
    color(dl, 0);
    locate(dl, 1, A.a[0], A.a[1]);
    locate(dl, 1, A.a[0], A.b[1]);
    locate(dl, 0, A.a[0], A.b[1]);
    locate(dl, 0, A.b[0], A.b[1]);
    int nv = g->rows;
    if ((g->kind == GA_2DLINE || g->kind == GA_2DLAYER) && g->rows > 1)
        nv = g->rows - 1;
    // A pie has no value axis: no grid under it.
    if (g->kind != GA_2DPIE)
        wall(dl, A, nv, 5, g->kind);
}

void grx2DClosing(grxctl *ctl)
{
    if (ctl->geom.kind != GA_2DPIE) {
        color(&ctl->dl, 0);
        frame_poly(&ctl->dl, ctl->geom.A, ctl->geom.kind);
    }
}

void grx2DBars(grxctl *ctl)
{
    grx_geom *g = &ctl->geom;
    grx_dlist *dl = &ctl->dl;
    int rows = g->rows, cols = g->columns;
    if (rows <= 0 || cols <= 0)
        return;
    grxReverseRows(g);
    std::vector<double> copy(g->values);
    for (int r = 0; r < rows; ++r)
        std::reverse(copy.begin() + (ptrdiff_t)r * cols, copy.begin() + (ptrdiff_t)(r + 1) * cols);
    const grx_box &A = g->A;
    double step = A.a[0] / rows, bw = (step - 2 * 0.005) / cols;
    double scale = grxScale(g), y0 = grxBaseline(g);
    fill(dl, 1);
    int k = cols + 9;
    for (int i = 0; i < cols; ++i, --k) {
        color(dl, k);
        for (int s = 0; s < rows; ++s) {
            double x = A.b[0] + 0.005 + i * bw + s * step;
            double top = copy[(size_t)s * cols + i] * scale + y0;
            grx_box bar{{x + bw, top, 0}, {x, y0, 0}};
            frame_poly(dl, bar, g->kind);
            color(dl, 0);
            fill(dl, 0);
            rect(dl, x, y0, x + bw, top);
            fill(dl, 1);
            color(dl, k);
        }
    }
    fill(dl, 0);
}

void grx2DLines(grxctl *ctl)
{
    grx_geom *g = &ctl->geom;
    grx_dlist *dl = &ctl->dl;
    if (g->rows <= 0 || g->columns <= 0)
        return;
    grxReverseRows(g);
    int slots = line_slots(g);
    double step = g->A.a[0] / slots;
    color(dl, 10);
    for (int j = 0; j < g->columns; ++j) {
        std::vector<double> y = line_points(g, j, slots);
        move2(dl, g->A.b[0], y[0]);
        color(dl, 10 + j);
        for (int s = 1; s <= slots; ++s)
            draw2(dl, g->A.b[0] + s * step, y[s]);
    }
}

void grx2DLayers(grxctl *ctl)
{
    grx_geom *g = &ctl->geom;
    grx_dlist *dl = &ctl->dl;
    if (g->rows <= 0 || g->columns <= 0)
        return;
    grxReverseRows(g);
    int slots = line_slots(g);
    double step = g->A.a[0] / slots, y0 = grxBaseline(g), x0 = g->A.b[0];
    std::vector<double> prev((size_t)slots + 1, y0);
    fill(dl, 1);
    for (int j = 0; j < g->columns; ++j) {
        std::vector<double> pts = line_points(g, j, slots), top(prev.size());
        for (size_t s = 0; s < top.size(); ++s)
            top[s] = prev[s] + (pts[s] - y0);
        // Pieces of at most kLayerPiece slots; one piece when it fits.
        for (int from = 0; from < slots; from += kLayerPiece) {
            int to = std::min(slots, from + kLayerPiece);
            poly(dl, 1);
            color(dl, 10 + j);
            move2(dl, x0 + to * step, prev[to]);
            for (int s = to - 1; s >= from; --s)
                draw2(dl, x0 + s * step, prev[s]);
            for (int s = from; s <= to; ++s)
                draw2(dl, x0 + s * step, top[s]);
            draw2(dl, x0 + to * step, prev[to]);
            poly(dl, 0);
        }
        color(dl, 0);
        move2(dl, x0, top[0]);
        for (int s = 1; s <= slots; ++s)
            draw2(dl, x0 + s * step, top[s]);
        prev = top;
    }
    fill(dl, 0);
}

void grx2DSteps(grxctl *ctl)
{
    grx_geom *g = &ctl->geom;
    grx_dlist *dl = &ctl->dl;
    if (g->rows <= 0 || g->columns <= 0)
        return;
    grxReverseRows(g);
    double step = g->A.a[0] / g->rows, scale = grxScale(g), y0 = grxBaseline(g);
    fill(dl, 1);
    for (int s = 0; s < g->rows; ++s) {
        double x0 = s * step + g->A.b[0], x1 = x0 + step;
        // The stack starts at the baseline and each column adds its height.
        double t = y0;
        for (int j = 0; j < g->columns; ++j) {
            double c = value(g, s, j) * scale + t;
            color(dl, 10 + j);
            poly(dl, 1);
            move2(dl, x1, t);
            draw2(dl, x0, t);
            draw2(dl, x0, c);
            draw2(dl, x1, c);
            draw2(dl, x1, t);
            poly(dl, 0);
            color(dl, 0);
            move2(dl, x1, t);
            draw2(dl, x0, t);
            draw2(dl, x0, c);
            draw2(dl, x1, c);
            draw2(dl, x1, t);
            t = c;
        }
    }
    fill(dl, 0);
}

void grx2DPies(grxctl *ctl)
{
    grx_geom *g = &ctl->geom;
    grx_dlist *dl = &ctl->dl;
    std::vector<grx_box> cells;
    grxPieCells(cells, g->rows, g->A.a[0], g->A.a[1]);
    grxObjAdd(dl, DL_CIRCLESEGS, 64);
    g->pie_slots.assign(cells.size(), grx_slot{-999, -999, -999, -999});
    if (!cells.empty()) {
        const grx_box &c0 = cells[0];
        double r = std::min((c0.a[0] - c0.b[0]) / 2, (c0.a[1] - c0.b[1]) / 2);
        // Room for a line of label between a pie and the one under it.
        double e = std::fabs(c0.a[0] - c0.b[0]) / 0.9;
        double label = (ctl->text[GRX_TXT_CATEGORY].m.line_h * ctl->draw_h / 2 + 4) * g->pie_unit;
        if (label > 0)
            r = -std::max(0.1 * e, std::min(std::fabs(r), (e - label) / 2));
        for (int row = 0; row < g->rows; ++row) {
            double cx = (cells[row].a[0] + cells[row].b[0]) / 2, cy = (cells[row].a[1] + cells[row].b[1]) / 2;
            // Where the row's label goes: under the pie.
            locate(dl, GRX_NSLOTS + row, cx, cy);
            locate(dl, GRX_NSLOTS + row, cx, cy - std::fabs(r));
            double S = 0;
            for (int j = 0; j < g->columns; ++j)
                S += value(g, row, j);
            if (S == 0) {
                color(dl, 0);
                grxObjAdd(dl, DL_CIRCLE, 0, cx, cy, r);
                continue;
            }
            double a0 = 180;
            for (int j = g->columns - 1; j >= 0; --j) {
                color(dl, 10 + j);
                double a1 = a0 + value(g, row, j) / S * 360;
                fill(dl, 1);
                if (a1 > a0)
                    grxObjAdd(dl, DL_SEGMENT, 0, cx, cy, r, a0, a1);
                fill(dl, 0);
                color(dl, 0);
                if (a1 > a0)
                    grxObjAdd(dl, DL_SEGMENT, 0, cx, cy, r, a0, a1);
                a0 = a1;
            }
        }
    }
    g->pie_cells.swap(cells);
}
