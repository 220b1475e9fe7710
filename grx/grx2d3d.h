// grx2d3d: pieces shared by the 2D and 3D chart objects (internal).
#pragma once

#include "grxctl.h"

namespace grx_obj {

// Short forms of grxObjAdd: each appends one entry to the display list, and nothing reaches the
// screen until the list is replayed. Entries take effect in the order they were added.
inline void color(grx_dlist *dl, int c) { grxObjAdd(dl, DL_COLOR, c); }
inline void fill(grx_dlist *dl, int on) { grxObjAdd(dl, DL_FILL, on); }
// The argument tells the two matrix operations apart: 0 here, 1 in pop().
inline void push(grx_dlist *dl) { grxObjAdd(dl, DL_MATRIX, 0); }
inline void pop(grx_dlist *dl) { grxObjAdd(dl, DL_MATRIX, 1); }
inline void move2(grx_dlist *dl, double x, double y) { grxObjAdd(dl, DL_MOVE2, 0, x, y); }
inline void draw2(grx_dlist *dl, double x, double y) { grxObjAdd(dl, DL_DRAW2, 0, x, y); }
inline void poly(grx_dlist *dl, int open) { grxObjAdd(dl, DL_POLY, open); }
inline void rect(grx_dlist *dl, double x1, double y1, double x2, double y2)
{
    grxObjAdd(dl, DL_RECT, 0, x1, y1, 0, x2, y2, 0);
}
inline void translate(grx_dlist *dl, double x, double y, double z) { grxObjAdd(dl, DL_TRANSLATE, 0, 0, 0, 0, x, y, z); }
inline void rotate(grx_dlist *dl, double a, char axis)
{
    // The angle goes into the second coordinate triple, in the place of its axis; an axis other
    // than x, y or z leaves three zeros.
    grxObjAdd(dl, DL_ROTATE, 0, 0, 0, 0, axis == 'x' ? a : 0, axis == 'y' ? a : 0, axis == 'z' ? a : 0);
}
inline void locate(grx_dlist *dl, int slot, double x, double y) { grxObjAdd(dl, DL_LOCATE, slot, x, y); }

void box_face(grx_dlist *dl, double X, double Y, int c, int d);
void frame_poly(grx_dlist *dl, const grx_box &box, int kind);
void grid_lines(grx_dlist *dl, const grx_box &box, int n, bool vertical);
void wall(grx_dlist *dl, const grx_box &box, int nv, int nh, int kind);
// Row by row storage: with 4 columns, row 2, column 1 is element 9.
inline double value(const grx_geom *g, int r, int c) { return g->values[(size_t)r * g->columns + c]; }

} // namespace grx_obj
