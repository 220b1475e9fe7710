// grxobj3d: the chart objects of the 3D kinds: the walls, floor and axis
// bands, the bars (bar and step kinds), the ribbons (line and layer kinds)
// and the pies, appended to the display list in the boxes of the geometry
// record.
#include "grx2d3d.h"

#include <algorithm>
#include <cmath>

using namespace grx_obj;

namespace {

// Gap on each side of a bar along x; kinds other than GA_3DBAR get none, so their bars touch.
double gap_x(int kind) { return kind == GA_3DBAR ? 0.02 : 0; }
// Tests a range of kind numbers, so the order of the kind constants matters here.
double gap_z(int kind) { return kind >= GA_3DBAR && kind <= GA_3DSTEP ? 0.02 : 0; }

// One face of a bar: push, translate, turn, face, pop.
void bar_face(grx_dlist *dl, double tx, double ty, double tz, char axis, double angle, double X, double Y, int k)
{
    // The push and pop keep the move and turn of one face from reaching the next; an axis of 0
    // means no turn.
    push(dl);
    translate(dl, tx, ty, tz);
    if (axis)
        rotate(dl, angle, axis);
    box_face(dl, X, Y, k, 0);
    pop(dl);
}

// Draws five faces: the horizontal one at the baseline is left out, and the one at the value's end
// comes first for a negative h and last otherwise.
void bar_box(grx_dlist *dl, double x, double y0, double z, double w, double h, double d, int k)
{
    if (h < 0)
        bar_face(dl, x, y0 + h, z, 'x', 90, w, d, k); // bottom
    bar_face(dl, x, y0, z, 0, 0, w, h, k);          // front
    // Turning by -90 about y lays the face's own x along z, so its width is the depth d.
    bar_face(dl, x, y0, z, 'y', -90, d, h, k);      // left side
    bar_face(dl, x + w, y0, z, 'y', -90, d, h, k);  // right side
    bar_face(dl, x, y0, z + d, 0, 0, w, h, k);      // back
    if (h >= 0)
        bar_face(dl, x, y0 + h, z, 'x', 90, w, d, k); // top
}

} // namespace

void grx3DWalls(grxctl *ctl)
{
    grx_geom *g = &ctl->geom;
    grx_dlist *dl = &ctl->dl;
    const grx_box &A = g->A;
    int kind = g->kind;
    int rows = g->rows;
    // Points of lines and layers sit on the division lines, so 5 rows need only 4 divisions.
    if ((kind == GA_3DLINE || kind == GA_3DLAYER) && rows > 1)
        rows -= 1;
    color(dl, 0);
    // At replay the first locate of a slot sets x1, y1 and the next one x2, y2. Each is mapped by
    // the matrix in force at its place in the list, so it must stay inside its own push and pop.
    locate(dl, 1, A.a[0], A.a[1]);
    locate(dl, 1, A.a[0], A.b[1]);
    wall(dl, A, 0, 5, kind);
    push(dl);
    rotate(dl, -90, 'y');
    wall(dl, g->S, 0, 5, kind);
    pop(dl);
    push(dl);
    rotate(dl, 90, 'x');
    grx_box floor = g->B;
    // The second extent, which the turn about x lays along z, is made equal to the first.
    floor.a[1] = floor.a[0];
    wall(dl, floor, rows, g->columns, kind);
    pop(dl);
    grx_box band = A;
    band.a[1] = A.b[1];
    // The band hangs below the lower edge of the back wall and is used twice: at the front, and
    // turned along the side at x = A.a[0].
    band.b[1] = A.b[1] - g->band;
    push(dl);
    translate(dl, 0, 0, g->B.a[0]);
    locate(dl, 0, band.a[0], band.b[1]);
    locate(dl, 0, band.b[0], band.b[1]);
    wall(dl, band, rows, 0, kind);
    pop(dl);
    push(dl);
    translate(dl, A.a[0], 0, 0);
    rotate(dl, -90, 'y');
    locate(dl, 2, band.a[0], band.b[1]);
    locate(dl, 2, band.b[0], band.b[1]);
    wall(dl, band, g->columns, 0, kind);
    pop(dl);
}

void grx3DBars(grxctl *ctl)
{
    grx_geom *g = &ctl->geom;
    grx_dlist *dl = &ctl->dl;
    if (g->rows <= 0 || g->columns <= 0)
        return;
    double gx = gap_x(g->kind), gz = gap_z(g->kind);
    // With B.a[0] = 1 and 4 rows, cw is 0.25 and a GA_3DBAR bar is 0.25 - 2 * 0.02 = 0.21 wide.
    double cw = g->B.a[0] / g->rows, cd = g->B.a[0] / g->columns;
    double w = cw - 2 * gx, d = cd - 2 * gz;
    double scale = grxScale(g), y0 = grxBaseline(g);
    grxReverseRows(g);
    // Series colours start at 10, matching the color_first that grxDataCopyUpdate sets.
    int k = 10;
    for (int j = 0; j < g->columns; ++j, ++k) {
        double z = j * cd;
        for (int i = 0; i < g->rows; ++i)
            bar_box(dl, i * cw + gx, y0, z + gz, w, value(g, i, j) * scale, d, k);
    }
}

void grx3DRibbons(grxctl *ctl)
{
    grx_geom *g = &ctl->geom;
    grx_dlist *dl = &ctl->dl;
    if (g->rows <= 0 || g->columns <= 0)
        return;
    bool layer = g->kind == GA_3DLAYER;
    double gx = gap_x(g->kind), gz = gap_z(g->kind);
    // A single row still gives one segment, which is flat because y2 then equals y1.
    int s = g->rows < 2 ? 1 : g->rows - 1;
    double sx = g->B.a[0] / s, sz = g->B.a[1] / g->columns;
    double dx = sx - 2 * gx, dz = sz - 2 * gz;
    double scale = grxScale(g), y0 = grxBaseline(g);
    grxReverseRows(g);
    int k = 10;
    for (int j = 0; j < g->columns; ++j, ++k) {
        double z = j * sz;
        for (int i = 0; i < s; ++i) {
            double x = i * sx;
            double y1 = value(g, i, j) * scale;
            double y2 = g->rows >= 2 ? value(g, i + 1, j) * scale : y1;
            bool last = i == s - 1, first = i == 0 && !last;
            color(dl, k);
            // L is the sloping length and a its angle in degrees: dx = 0.3 and rise = 0.4 give L =
            // 0.5 and a of about 53.1.
            double rise = y2 - y1, L = std::sqrt(rise * rise + dx * dx);
            double a = L > 0 ? std::asin(rise / L) * 57.29577951308238 : 0;
            double bx = x + gx, by = y0 + y1, bz = z + gz;
            push(dl);
            translate(dl, bx, by, bz);
            rotate(dl, 90, 'x');
            // This turn acts on the points before the one about x: it tilts the ribbon along its
            // length, and the x turn then lays its width along z.
            rotate(dl, a, 'y');
            box_face(dl, L, dz, k, 0);
            pop(dl);
            push(dl);
            translate(dl, bx, by, bz);
            rotate(dl, 90, 'x');
            rotate(dl, a, 'y');
            color(dl, 0);
            // A rising segment after the first gets only its edge at dz, the others a full
            // outline. When there is just one segment, first is false because it is also the last.
            if (rise <= 0 || first) {
                rect(dl, L, dz, 0, 0);
            } else {
                move2(dl, 0, dz);
                draw2(dl, L, dz);
            }
            pop(dl);
            if (!layer)
                continue;
            push(dl);
            translate(dl, bx, 0, bz + dz);
            color(dl, k);
            fill(dl, 1);
            poly(dl, 1);
            move2(dl, 0, 0);
            draw2(dl, dx, 0);
            draw2(dl, dx, y2);
            draw2(dl, 0, y1);
            draw2(dl, 0, 0);
            poly(dl, 0);
            fill(dl, 0);
            color(dl, 0);
            // Only the sloping edge is outlined, so no upright lines appear where segments meet.
            move2(dl, dx, y2);
            draw2(dl, 0, y1);
            pop(dl);
            // Inner ends meet the next segment; just the final one is closed with a side face.
            if (last) {
                push(dl);
                translate(dl, bx + dx, 0, bz);
                rotate(dl, -90, 'y');
                box_face(dl, dz, y2, k, 0);
                pop(dl);
            }
        }
    }
}

void grx3DPies(grxctl *ctl)
{
    grx_geom *g = &ctl->geom;
    grx_dlist *dl = &ctl->dl;
    double ax = g->A.a[0], ay = g->A.a[1];
    double P = std::sqrt(ax * ax + ay * ay), Q = std::sqrt(P * P + ay * ay);
    std::vector<grx_box> cells;
    grxPieCells(cells, g->rows, P, Q);
    grxObjAdd(dl, DL_CIRCLESEGS, 32);
    if (!cells.empty()) {
        const grx_box &c0 = cells[0];
        // The first cell sets the radius for every row's pie.
        double r = std::min((c0.b[0] - c0.a[0]) / 2, (c0.b[1] - c0.a[1]) / 2);
        push(dl);
        translate(dl, P * -0.124264068711, Q * -0.219887969271, 0);
        for (int row = 0; row < g->rows; ++row) {
            double S = 0;
            for (int j = 0; j < g->columns; ++j)
                S += value(g, row, j);
            push(dl);
            translate(dl, (cells[row].a[0] + cells[row].b[0]) / 2, (cells[row].a[1] + cells[row].b[1]) / 2, 0);
            // Keeps the shares below from dividing by zero; such a row shows an empty circle.
            if (S == 0) {
                color(dl, 0);
                grxObjAdd(dl, DL_CIRCLE, 0, 0, 0, r);
            } else {
                double a0 = 180;
                for (int j = g->columns - 1; j >= 0; --j) {
                    // Angles run on past 360: values 1, 1, 2 give S = 4 and wedges 180 to 360, 360
                    // to 450 and 450 to 540, last column first.
                    double a1 = a0 + value(g, row, j) / S * 360;
                    if (a1 > a0) {
                        color(dl, 0);
                        push(dl);
                        translate(dl, 0, 0, 0.00625);
                        grxObjAdd(dl, DL_ARC, 0, 0, 0, r, a0, a1);
                        // Adds to the move before it, so the second arc lies at 0.00625 + 0.0025 =
                        // 0.00875.
                        translate(dl, 0, 0, 0.0025);
                        grxObjAdd(dl, DL_ARC, 0, 0, 0, r, a0, a1);
                        pop(dl);
                        color(dl, 10 + j);
                        fill(dl, 1);
                        grxObjAdd(dl, DL_SEGMENT, 0, 0, 0, r, a0, a1);
                        fill(dl, 0);
                        // pie_side takes the radius from the third number, the angles from the
                        // next two and the wedge height from 0.25.
                        grxObjAdd(dl, DL_PIESIDE, 0, 0, 0, r, a0, a1, 0.25);
                        color(dl, 0);
                        grxObjAdd(dl, DL_SEGMENT, 0, 0, 0, r, a0, a1);
                    }
                    a0 = a1;
                }
            }
            pop(dl);
        }
        pop(dl);
    }
    g->pie_cells.swap(cells);
    // No locate entries are recorded here, so slots left from a 2D pie before grxSetKind must go.
    g->pie_slots.clear();
}
