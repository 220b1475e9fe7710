// grxapi: the node charts of a tree window as the tree window sees them:
// opening the charts of the current node ("view/graph"), closing them all
// with the tree, the unsaved-changes query, and the node-drawn callback
// on the window's screen renderer. Windowed code.
#pragma once

#include "Xt.h"

struct wad;
struct trendi;
struct ga_chart;

// A zeroed chart record on the window with its operation table, its
// environment and the data of the current node (kind: 3D bar), at the
// head of the window's chart list; no window yet. None when the window's
// file name is shorter than 5 characters or memory runs out.
ga_chart *gaOpen(wad *w);
// The tree of the window closes: with charts, the head chart's file name
// follows the window's tree file name (tree_file: the name the tree was
// just saved under) and every chart is closed (saved first when save is
// 1). 1, or 0 without a window.
int gaCloseAll(wad *w, int save, const char *tree_file = nullptr);
// 1 when a chart of the window has unsaved changes.
int gaIsModified(wad *w);
// Event 5 (current node drawn) of the window's screen renderer.
int gaNodeDrawn(trendi *t, void *window, void *event_data);
// The command "view/graph": raises the charts of the window, or opens the
// charts of its chart file (one new chart when it keeps none).
void ga_view_graph(wad *w);
// The callback form of "view/graph" (closure: the window).
void ga_view_graph_cb(Widget widget, XtPointer closure, XtPointer call_data);
