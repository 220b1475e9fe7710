// The treemap's size (extent / 8, at least one pixel, within the screen
// less 20) and the scaling of a map point back to the tree.
#include "treemapgeom.h"

#include <gtest/gtest.h>

namespace {

TEST(TreemapGeometry, Size)
{
    struct {
        long tw, th, sw, sh;
        int w, h;
    } cases[] = {
        {8, 4000, 1024, 768, 1, 500},    // 8 x 4000 gives 1 x 500
        {7, 4000, 1024, 768, 1, 500},    // under 8 pixels: still one
        {0, 0, 1024, 768, 1, 1},
        {800, 320, 1024, 768, 100, 40},
        {16000, 8000, 1024, 768, 1004, 748}, // the screen less 20
        {80, 80, 10, 10, 1, 1},          // a screen too small for the margin
    };
    for (const auto &c : cases) {
        int w = -1, h = -1;
        treemap_size(c.tw, c.th, c.sw, c.sh, &w, &h);
        EXPECT_EQ(w, c.w) << c.tw << "x" << c.th;
        EXPECT_EQ(h, c.h) << c.tw << "x" << c.th;
    }
}

TEST(TreemapGeometry, ScalesBackToTheTree)
{
    EXPECT_EQ(treemap_to_tree(50, 100, 800), 400);
    EXPECT_EQ(treemap_to_tree(99, 100, 800), 792);
    EXPECT_EQ(treemap_to_tree(0, 1, 8), 0);
    // A map without pixels counts as one: no division by 0.
    EXPECT_EQ(treemap_to_tree(0, 0, 8), 0);
    EXPECT_EQ(treemap_to_tree(1, 0, 8), 8);
}

} // namespace
