// The contour layout: hand geometry of small trees, display depth, the
// vertical tree as the horizontal one with swapped axes, 64-bit contour
// arithmetic, segments reused by each pass, and random trees from a fixed
// seed (no overlapping cells, parents centred, the same result twice).
#include "trend_int.h"
#include "trend_test_trees.h"

#include <gtest/gtest.h>

using namespace trt;

// Named, not anonymous: the folder's tests are compiled together, and a
// test's fixture must not have a base of internal linkage.
namespace layout_test {

const int M = 2, B = 10, DIST = 20;

struct Layout : ::testing::Test {
    recorder rec;
    void SetUp() override
    {
        open_catalogue();
        register_test_drivers();
        rec.record = false;
        recorder::next = &rec;
    }
};

struct cell {
    long x, y, w, h;
};
cell cell_of(qzt *n)
{
    const trend_slot *s = slot_of(n, 0);
    return {s->x, s->y, s->width, s->height};
}

bool overlap(const cell &a, const cell &b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Checks the laid-out tree: no two cells overlap; every parent is centred
// across its children's band and its children start one border and the
// node distance right of it.
void check_tree(qzt *root, const std::string &what)
{
    std::vector<qzt *> nodes;
    all_nodes(root, nodes);
    std::vector<cell> cells;
    for (qzt *n : nodes)
        cells.push_back(cell_of(n));
    for (size_t i = 0; i < cells.size(); ++i)
        for (size_t j = i + 1; j < cells.size(); ++j)
            ASSERT_FALSE(overlap(cells[i], cells[j])) << what << ": nodes " << i << " and " << j;
    for (qzt *n : nodes) {
        if (n->nsplits == 0)
            continue;
        qz_split *sp = n->splits[n->cur_split];
        cell p = cell_of(n), first = cell_of(sp->children[0]), last = cell_of(sp->children[sp->map->n_out - 1]);
        long centre2 = 2 * p.y + p.h, band2 = first.y + last.y + last.h;
        EXPECT_LE(std::labs(centre2 - band2), 2) << what;
        for (int g = 0; g < sp->map->n_out; ++g)
            EXPECT_EQ(cell_of(sp->children[g]).x, p.x + p.w + B + DIST) << what;
    }
}

} // namespace layout_test
using namespace layout_test;

TEST_F(Layout, OneNodeAtTwiceTheMargin)
{
    synth_tree t;
    trendi *r = trend_create(nullptr, &t.win, 0);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(trend_draw(r, nullptr, nullptr), 1);
    cell c = cell_of(t.win.root);
    EXPECT_EQ(c.x, 2 * M);
    EXPECT_EQ(c.y, 2 * M);
    // The root has no header and no footer: the table, two stubs and four
    // frame widths.
    const tab *table = slot_of(t.win.root, 0)->table;
    EXPECT_EQ(c.w, table->width + 2 * 8 + 4 * 2);
    EXPECT_EQ(c.h, table->height + 4 * 2);
    EXPECT_EQ(trend_query(r, TREND_Q_WIDTH), c.w + 4 * M);
    EXPECT_EQ(trend_query(r, TREND_Q_HEIGHT), c.h + 4 * M);
    long x, y, w, h;
    ASSERT_EQ(trend_node_extent(r, nullptr, &x, &y, &w, &h), 1);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(w, c.w + 4 * M);
    trend_destroy(r);
}

TEST_F(Layout, TwoLeavesTwoBordersApartParentCentred)
{
    synth_tree t;
    qzt *root = t.split(t.win.root, 2);
    trendi *r = trend_create(nullptr, &t.win, 0);
    ASSERT_EQ(trend_draw(r, nullptr, nullptr), 1);
    cell p = cell_of(root), a = cell_of(synth_tree::kid(root, 0)), b = cell_of(synth_tree::kid(root, 1));
    ASSERT_EQ(a.h, b.h);
    EXPECT_EQ(b.y - (a.y + a.h), 2 * B);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.x, p.x + p.w + B + DIST);
    EXPECT_EQ(2 * p.y + p.h, a.y + b.y + b.h);
    // The topmost cell lies at twice the margin.
    EXPECT_EQ(std::min(a.y, p.y), 2 * M);
    trend_destroy(r);
}

TEST_F(Layout, SmallLeafBetweenDeepSubtreesIsPushedOnlyByTheContours)
{
    synth_tree t;
    qzt *root = t.split(t.win.root, 3);
    for (int side : {0, 2}) {
        qzt *n = t.split(synth_tree::kid(root, side), 4);
        for (int g = 0; g < 4; ++g)
            t.split(synth_tree::kid(n, g), 4);
    }
    trendi *r = trend_create(nullptr, &t.win, 0);
    ASSERT_EQ(trend_draw(r, nullptr, nullptr), 1);
    qzt *a = synth_tree::kid(root, 0), *leaf = synth_tree::kid(root, 1), *b = synth_tree::kid(root, 2);
    std::vector<qzt *> below_a, below_b;
    all_nodes(a, below_a);
    all_nodes(b, below_b);
    long a_bottom = 0, b_top = 1L << 40;
    for (qzt *n : below_a)
        a_bottom = std::max(a_bottom, cell_of(n).y + cell_of(n).h);
    for (qzt *n : below_b)
        b_top = std::min(b_top, cell_of(n).y);
    cell l = cell_of(leaf), ca = cell_of(a), cb = cell_of(b);
    // Two borders below its neighbour's cell, well inside the band of that
    // neighbour's subtree; the subtree below clears the one above, whose
    // deeper levels face its own.
    EXPECT_EQ(l.y - (ca.y + ca.h), 2 * B);
    EXPECT_LT(l.y + l.h, a_bottom);
    EXPECT_GE(b_top, a_bottom + 2 * B);
    EXPECT_GT(cb.y - (l.y + l.h), 2 * B);
    check_tree(root, "deep");
    trend_destroy(r);
}

TEST_F(Layout, DisplayDepthLimitsWhatIsMeasuredAndPlaced)
{
    for (int depth : {1, 2}) {
        synth_tree t;
        qzt *root = t.split(t.win.root, 2);
        t.split(synth_tree::kid(root, 0), 2);
        root->info->max_depth = depth;
        trendi *r = trend_create(nullptr, &t.win, 0);
        ASSERT_EQ(trend_draw(r, nullptr, nullptr), 1);
        std::vector<qzt *> nodes;
        all_nodes(root, nodes);
        for (qzt *n : nodes) {
            bool shown = qz_node_depth(n) <= depth;
            EXPECT_EQ(slot_of(n, 0)->width > 0, shown) << depth;
        }
        if (depth == 1) {
            cell c = cell_of(root);
            EXPECT_EQ(c.x, 2 * M);
            EXPECT_EQ(c.y, 2 * M);
            EXPECT_EQ(trend_query(r, TREND_Q_HEIGHT), c.h + 4 * M);
        }
        trend_destroy(r);
    }
}

TEST_F(Layout, VerticalTreeSwapsTheAxesOnDisplay)
{
    synth_tree t(9, false);
    qzt *root = t.split(t.win.root, 3);
    t.split(synth_tree::kid(root, 1), 2);
    rec.record = true;
    trendi *r = trend_create(nullptr, &t.win, 0);
    ASSERT_EQ(trend_draw(r, nullptr, nullptr), 1);
    check_tree(root, "vertical");
    std::vector<qzt *> nodes;
    all_nodes(root, nodes);
    for (qzt *n : nodes) {
        long x, y, w, h;
        ASSERT_EQ(trend_node_extent(r, n, &x, &y, &w, &h), 1);
        cell c = cell_of(n);
        EXPECT_EQ(x, c.y);
        EXPECT_EQ(y, c.x);
        EXPECT_EQ(w, c.h);
        EXPECT_EQ(h, c.w);
        if (n->parent) {
            // The connector runs from the middle of the cell's top edge to
            // the middle of the parent cell's bottom edge.
            long px, py, pw, ph;
            trend_node_extent(r, n->parent, &px, &py, &pw, &ph);
            std::string want = "line " + std::to_string(x + w / 2) + " " + std::to_string(y) + " " +
                               std::to_string(px + pw / 2) + " " + std::to_string(py + ph);
            EXPECT_NE(std::find(rec.calls.begin(), rec.calls.end(), want), rec.calls.end()) << want;
        }
    }
    // The root is at the top: the depth axis runs down.
    EXPECT_EQ(trend_query(r, TREND_Q_HEIGHT), cell_of(root).w + B + DIST + cell_of(synth_tree::kid(root, 1)).w +
                                                  B + DIST + cell_of(synth_tree::kid(synth_tree::kid(root, 1), 0)).w +
                                                  4 * M);
    trend_destroy(r);
}

TEST_F(Layout, ContourArithmeticIsSixtyFourBit)
{
    // Products above 2^31: t = b1 a2 - a1 b2 and p1 b2.
    EXPECT_EQ(tr_offset(0, 0, 100000, 100000, 100000, 200000), 100000);
    EXPECT_EQ(tr_offset(50000, 0, 100000, 300000, 100000, 100000), 50000);
    EXPECT_EQ(tr_offset(-50000, -200000, 100000, 300000, 100000, 100000), 50000);
    EXPECT_EQ(tr_offset(10, 0, 5, 5, 10, 5), 0); // b1 <= p1
    EXPECT_EQ(tr_offset(-10, 0, 5, 5, 10, 5), 0); // p1 + a1 <= 0
    tr_layout *l = tr_layout_create(20, 0);
    trend_seg line1{0, 0, nullptr}, line2{3000000, 2000000, nullptr};
    trend_seg *r = tr_bridge(l, &line1, 0, 0, &line2, 1000000, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->dx, 4000000);
    EXPECT_EQ(r->dy, 4000000L * 2000000 / 3000000);
    EXPECT_EQ(line1.link->dy, 2000000 - r->dy);
    tr_layout_release(l, nullptr);
}

TEST_F(Layout, EachPassReusesTheSegmentsOfThePreviousOne)
{
    synth_tree t;
    t.bushy(200, 3);
    trendi *r = trend_create(nullptr, &t.win, 0);
    ASSERT_EQ(trend_draw(r, nullptr, nullptr), 1);
    int chunks = r->layout->nchunks;
    size_t used = r->layout->used;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(trend_draw(r, nullptr, nullptr), 1);
    EXPECT_EQ(r->layout->nchunks, chunks);
    EXPECT_EQ(r->layout->used, used);
    trend_destroy(r);
}

TEST_F(Layout, RandomTreesPackWithoutOverlapTheSameEachPass)
{
    for (uint32_t seed : {1u, 7u, 42u, 1234u}) {
        for (bool horizontal : {true, false}) {
            synth_tree t(9, horizontal);
            t.random(seed, 150);
            trendi *r = trend_create(nullptr, &t.win, 0);
            ASSERT_EQ(trend_draw(r, nullptr, nullptr), 1);
            std::string what = "seed " + std::to_string(seed) + (horizontal ? " h" : " v");
            check_tree(t.win.root, what);
            std::vector<qzt *> nodes;
            all_nodes(t.win.root, nodes);
            std::vector<cell> first;
            for (qzt *n : nodes)
                first.push_back(cell_of(n));
            ASSERT_EQ(trend_draw(r, nullptr, nullptr), 1);
            for (size_t i = 0; i < nodes.size(); ++i) {
                cell c = cell_of(nodes[i]);
                EXPECT_EQ(c.x, first[i].x) << what;
                EXPECT_EQ(c.y, first[i].y) << what;
            }
            // Everything lies inside the extent, at least twice the margin in.
            long minx = 1L << 40, miny = 1L << 40, maxx = 0, maxy = 0;
            for (const cell &c : first) {
                minx = std::min(minx, c.x);
                miny = std::min(miny, c.y);
                maxx = std::max(maxx, c.x + c.w);
                maxy = std::max(maxy, c.y + c.h);
            }
            EXPECT_EQ(minx, 2 * M);
            EXPECT_EQ(miny, 2 * M);
            EXPECT_EQ(r->total_width, maxx + 2 * M);
            EXPECT_EQ(r->total_height, maxy + 2 * M);
            trend_destroy(r);
        }
    }
}
