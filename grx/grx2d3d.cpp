// grx2d3d: what the 2D and 3D chart objects share: faces, frame polygons,
// grid lines and walls, the value scale and baseline, the row reversal and
// the pie cells.
#include "grx2d3d.h"

#include <algorithm>
#include <cmath>

namespace grx_obj {

// Paints the face twice, filled in c and then with fill off in d, so the second pass lies over the
// first. A zero width or height draws nothing.
void box_face(grx_dlist *dl, double X, double Y, int c, int d)
{
    if (X == 0 || Y == 0)
        return;
    color(dl, c);
    fill(dl, 1);
    rect(dl, X, Y, 0, 0);
    fill(dl, 0);
    color(dl, d);
    rect(dl, X, Y, 0, 0);
}

// The outline starts and ends at corner a. 3D kinds run through the corners in the opposite
// direction: from (0,0) to (4,3) they visit (0,3) first, the others (4,0).
void frame_poly(grx_dlist *dl, const grx_box &b, int kind)
{
    if (b.a[0] == b.b[0] || b.a[1] == b.b[1])
        return;
    move2(dl, b.a[0], b.a[1]);
    poly(dl, 1);
    if (gaIs3D(kind)) {
        draw2(dl, b.a[0], b.b[1]);
        draw2(dl, b.b[0], b.b[1]);
        draw2(dl, b.b[0], b.a[1]);
    } else {
        draw2(dl, b.b[0], b.a[1]);
        draw2(dl, b.b[0], b.b[1]);
        draw2(dl, b.a[0], b.b[1]);
    }
    draw2(dl, b.a[0], b.a[1]);
    poly(dl, 0);
}

void grid_lines(grx_dlist *dl, const grx_box &b, int n, bool vertical)
{
    color(dl, 0);
    // n divisions need only n - 1 inner lines, as the frame supplies the borders; n = 4 over 0 to
    // 100 gives 25, 50 and 75.
    for (int k = 1; k < n; ++k) {
        if (vertical) {
            double x = b.b[0] + k * (b.a[0] - b.b[0]) / n;
            move2(dl, x, b.a[1]);
            draw2(dl, x, b.b[1]);
        } else {
            double y = b.b[1] + k * (b.a[1] - b.b[1]) / n;
            move2(dl, b.a[0], y);
            draw2(dl, b.b[0], y);
        }
    }
}

void wall(grx_dlist *dl, const grx_box &b, int nv, int nh, int kind)
{
    frame_poly(dl, b, kind);
    if (nv > 0)
        grid_lines(dl, b, nv, true);
    if (nh > 0)
        grid_lines(dl, b, nh, false);
}

} // namespace grx_obj

// The value axis spans 5 steps from its lowest label; a value v stands v
// times this above the baseline.
double grxScale(const grx_geom *g)
{
    double H = g->A.a[1] - g->A.b[1];
    // divisions counts labels, one more than the steps: 6 labels of step 10 span 50, so a height
    // of 200 scales by 4.
    double span = (double)(g->divisions - 1) * (double)g->step;
    return span > 0 ? H / span : 0;
}

double grxBaseline(const grx_geom *g)
{
    double H = g->A.a[1] - g->A.b[1];
    // With height 200, 6 divisions and zero_div 2, the baseline stands 80 above the bottom.
    return g->A.b[1] + g->zero_div * H / (g->divisions - 1);
}

void grxReverseRows(grx_geom *g)
{
    if (g->reversed)
        return;
    // Set before the size check, so later calls return early even if nothing was swapped.
    g->reversed = 1;
    int rows = g->rows, cols = g->columns;
    if ((size_t)rows * cols > g->values.size())
        return;
    for (int r = 0; r < rows / 2; ++r)
        for (int c = 0; c < cols; ++c)
            std::swap(g->values[(size_t)r * cols + c], g->values[(size_t)(rows - 1 - r) * cols + c]);
}

void grxPieCells(std::vector<grx_box> &cells, int n, double W, double H)
{
    cells.assign(n > 0 ? (size_t)n : 0, grx_box{});
    if (n <= 0)
        return;
    double m = std::min(W, H);
    int c = 1;
    // Smallest square grid that holds n: 5 pies give 3 columns and 2 rows.
    while (c * c < n)
        ++c;
    int rows = (n + c - 1) / c;
    double e = m / c, h = 0.45 * e;
    int i = 0;
    for (int r = 0; r < rows && i < n; ++r) {
        int k = std::min(c, n - i);
        double cy = H - e / 2 - (H - m) / 2 - r * e;
        // Centres a short last row: 5 pies in 300 by 300 leave two, shifted 50, at x = 200 and
        // 100.
        double shift = k < c ? (m - k * e) / 2 : 0;
        for (int j = 0; j < k; ++j, ++i) {
            double cx = W - e / 2 - (W - m) / 2 - j * e - shift;
            cells[i] = grx_box{{cx - h, cy - h, 0}, {cx + h, cy + h, 0}};
        }
    }
}
