// treemap: the two companions of a tree window switched by the tree flags
// 0x2 (legend) and 0x20 (treemap): the legend dialog of the screen
// renderer's driver and the treemap window, a scaled map of the whole tree
// (renderer type 1, a child of the screen renderer) in which a click picks
// the current node. Windowed code.
#pragma once

#include "mswqz.h"

// Brings the legend and the treemap in line with flags 0x2 and 0x20;
// 0 only when the treemap should open and cannot.
int legend_treemap_apply(wad *w, int flags);
// Opens the treemap window; 1 or 0.
int treemap_create(wad *w);
// A companion went: what 2 the legend (renderer event 1), 32 the map
// renderer (event 4). Turns its toggle off and clears its tree flag.
void companion_closed(trendi *renderer, int what, wad *w);
// Applies window-state flags to the treemap's popup menu.
void treemap_set_state(wad *w, unsigned state);
// Closes the treemap window when it is open.
void treemap_close(wad *w);
// For checks: the treemap's map renderer (NULL when none is open).
trendi *treemap_renderer(wad *w);
