// Scenes drawn through the vector graphics library on the current, opened
// context (any device): the raster goldens and the screen checks draw the
// same ones. Each leaves the matrix stack as it found it.
#pragma once

#include "vogle.h"

namespace vgl_scenes {

// Lines crossing the view volume in every direction, some wholly outside.
inline void clipped_lines()
{
    color(0);
    clear();
    ortho(-1, 1, -1, 1, -1, 1);
    for (int i = 0; i < 12; ++i) {
        color(1 + i % 7);
        double t = -1.6 + i * 0.3;
        move2(-1.5, t);
        draw2(1.5, -t * 0.5);
        draw2(t, 1.7);
    }
    color(7);
    move(0, 0, -2); // enters through the far plane
    draw(0.8, 0.8, 0.5);
    move2(1.2, -1.2); // wholly outside two planes
    draw2(1.4, 1.4);
}

// Filled and outlined circles and sectors, one with a negative radius.
inline void circles_and_sectors()
{
    color(7);
    clear();
    ortho(-1, 1, -1, 1, -1, 1);
    fillpoly(1);
    color(1);
    circle(-0.5, 0.5, 0.4);
    color(2);
    segment(0.5, 0.5, 0.4, 30, 300);
    color(4);
    segment(0.5, -0.5, -0.4, 0, 90);
    fillpoly(0);
    color(0);
    circle(-0.5, -0.5, 0.4);
    segment(-0.5, -0.5, 0.3, 45, 135);
    arc(0.5, -0.5, 0.45, 180, 360);
    color(5);
    circle(0.9, 0.0, 0.3); // cut by the right edge
}

// Triangles listed counter-clockwise (kept) and clockwise (culled).
inline void culled_triangles()
{
    color(7);
    clear();
    ortho(-1, 1, -1, 1, -1, 1);
    fillpoly(1);
    cullback(1);
    const double ccw[3][3] = {{-0.9, -0.9, 0}, {-0.1, -0.9, 0}, {-0.5, -0.1, 0}};
    const double cw[3][3] = {{0.1, -0.9, 0}, {0.5, -0.1, 0}, {0.9, -0.9, 0}};
    color(2);
    poly(3, ccw);
    color(1);
    poly(3, cw);
    cullback(0);
    const double cw_up[3][3] = {{0.1, 0.1, 0}, {0.5, 0.9, 0}, {0.9, 0.1, 0}};
    color(4);
    poly(3, cw_up); // culling off: drawn
    fillpoly(0);
}

// A concave polygon hatched at 30 degrees.
inline void hatched_polygon()
{
    color(7);
    clear();
    ortho(-1, 1, -1, 1, -1, 1);
    hatchpoly(1);
    hatchang(30);
    hatchpitch(0.08);
    color(4);
    move2(-0.8, -0.8);
    openpoly();
    draw2(0.8, -0.8);
    draw2(0.8, 0.8);
    draw2(0.0, 0.0);
    draw2(-0.8, 0.8);
    closepoly();
    hatchpoly(0);
}

// A box under an orthographic projection, a view from above and a turn,
// with filled faces (back faces culled), edges and a label.
inline void box_3d()
{
    color(7);
    clear();
    ortho(-2, 2, -2, 2, -10, 10);
    lookat(3, 4, 5, 0, 0, 0, 0);
    pushmatrix();
    rotate(20, 'y');
    const double v[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                            {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    fillpoly(1);
    cullback(1);
    for (int f = 0; f < 6; ++f) {
        double p[4][3];
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < 3; ++c)
                p[k][c] = v[faces[f][k]][c];
        color(1 + f);
        poly(4, p);
    }
    cullback(0);
    fillpoly(0);
    color(0);
    for (int f = 0; f < 6; ++f) {
        move(v[faces[f][0]][0], v[faces[f][0]][1], v[faces[f][0]][2]);
        for (int k = 1; k <= 4; ++k) {
            const double *q = v[faces[f][k % 4]];
            draw(q[0], q[1], q[2]);
        }
    }
    move(1, 1, 1);
    drawstr("box");
    popmatrix();
}

} // namespace vgl_scenes
