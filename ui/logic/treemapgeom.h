// treemapgeom: the sizes and coordinates of the treemap window: the map is
// the tree's extent divided by 8 in each direction, never under one pixel
// and within the screen less 20 pixels; a point of the map scales back to
// the tree's display coordinates.
#pragma once

// The map's size for a tree extent and a screen size.
void treemap_size(long tree_width, long tree_height, long screen_width, long screen_height, int *width,
                  int *height);
// The tree coordinate of map coordinate v on a map of `map` pixels over a
// tree of `tree` pixels (a map without pixels counts as one).
long treemap_to_tree(long v, long map, long tree);
