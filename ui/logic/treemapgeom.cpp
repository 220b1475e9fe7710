// treemapgeom: the treemap window's size and its scaling back to the tree.
#include "treemapgeom.h"

#include <algorithm>

void treemap_size(long tree_width, long tree_height, long screen_width, long screen_height, int *width,
                  int *height)
{
    // A tree narrower than 8 pixels still gets a map of one pixel.
    long w = std::max(tree_width / 8, 1L), h = std::max(tree_height / 8, 1L);
    w = std::max(std::min(w, screen_width - 20), 1L);
    h = std::max(std::min(h, screen_height - 20), 1L);
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
}

long treemap_to_tree(long v, long map, long tree)
{
    return v * tree / std::max(map, 1L);
}
