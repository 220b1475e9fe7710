// viewer: View/Data, the read-only grid of the records that fall into the
// current node, one viewer per tree window, cells filled as the grid draws
// them (values or labels). Windowed code.
#pragma once

#include "mswqz.h"

struct viewer;

viewer *viewer_create(wad *w);
// Shows the node's records instead (nothing changes for a node without
// records).
void viewer_refill(viewer *v, qzt *node);
// The command "view/data".
void view_data_cb(Widget, XtPointer closure, XtPointer);
// For checks: the viewer of a window (NULL for none), its text of a cell
// (reads the record as the grid would), its rows and its label mode.
viewer *viewer_of(wad *w);
const char *viewer_cell(viewer *v, int row, int column);
long viewer_rows(viewer *v);
void viewer_set_labels(viewer *v, int labels);
