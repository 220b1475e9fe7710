// The renderer core through the recording driver: the driver registry,
// creation and destruction, callbacks and events, whole-tree, region,
// node and paged drawing, suspension, configuration bits, queries, the
// inclusive hit test and the skip of boxes beyond 0x7FFF.
#include "llist.h"
#include "massert.h"
#include "trend_int.h"
#include "trend_test_trees.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace trt;

// Named, not anonymous: the folder's tests are compiled together, and a
// test's fixture must not have a base of internal linkage.
namespace render_test {

std::vector<std::string> fired; // assertions reported

struct Render : ::testing::Test {
    recorder rec, child_rec;
    void SetUp() override
    {
        open_catalogue();
        register_test_drivers();
        recorder::next = &rec;
        fired.clear();
        massert_set_hook([](const char *cond, const char *, int) { fired.push_back(cond); });
    }
    void TearDown() override { massert_set_hook(nullptr); }
    trendi *child_of(trendi *parent, wad *w, int type)
    {
        recorder::next = &child_rec;
        trendi *c = trend_create(parent, w, type);
        recorder::next = &rec;
        return c;
    }
};

std::vector<std::string> log_of; // what the callbacks saw

int logger(trendi *t, void *user, void *)
{
    log_of.push_back(std::string(static_cast<const char *>(user)) + " " + std::to_string(t->type));
    return 1;
}
int refuser(trendi *, void *, void *)
{
    log_of.push_back("refuse");
    return 0;
}

// Box background fills of node boxes: "fill" calls right after "pen 2" or
// "pen 1" that precede a table (coordinates in the call).
struct rect4 {
    int x, y, w, h;
};
std::vector<rect4> fills(const recorder &r)
{
    std::vector<rect4> out;
    for (const auto &c : r.calls)
        if (c.rfind("fill ", 0) == 0) {
            rect4 f;
            std::sscanf(c.c_str(), "fill %d %d %d %d", &f.x, &f.y, &f.w, &f.h);
            out.push_back(f);
        }
    return out;
}

} // namespace render_test
using namespace render_test;

TEST_F(Render, BlockSizeIsTheSlotRecordGivenToTheEngine)
{
    EXPECT_EQ(trend_query(nullptr, TREND_Q_DATA_SIZE), (int)sizeof(trend_node_data));
    EXPECT_EQ(sizeof(trend_node_data), 4 * sizeof(trend_slot));
    synth_tree t;
    void *block = qz_node_client_data(t.win.root);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(t.win.root->client_size, (long)sizeof(trend_node_data));
    // The initialiser: border 10 and a one-cell table in every slot.
    for (int k = 0; k < TREND_SLOTS; ++k) {
        const trend_slot *s = slot_of(t.win.root, k);
        EXPECT_EQ(s->border, 10);
        ASSERT_NE(s->table, nullptr);
        EXPECT_EQ(s->table->nrows, 1);
        EXPECT_EQ(s->lower_head, nullptr);
    }
}

TEST_F(Render, RegistryChecksEveryDriverRecord)
{
    EXPECT_EQ(trend_init(), 1); // once per process: a second call is harmless
    trend_shutdown();
    static trn_drv bad[4];
    bad[0] = recording_driver(0, 1 | 16);
    bad[0].text = nullptr; // flag 1 without a text operation
    bad[1] = recording_driver(1, 16);
    bad[1].get_bg = nullptr; // three of the four colour operations
    bad[2] = recording_driver(3, 16); // registered as type 2
    bad[3] = recording_driver(3, 16);
    bad[3].text_extent = nullptr; // draw_text without text_extent
    trend_register_driver(0, [](trn_drv **s) { *s = &bad[0]; return 1; }, nullptr);
    trend_register_driver(1, [](trn_drv **s) { *s = &bad[1]; return 1; }, nullptr);
    trend_register_driver(2, [](trn_drv **s) { *s = &bad[2]; return 1; }, nullptr);
    trend_register_driver(3, [](trn_drv **s) { *s = &bad[3]; return 1; }, nullptr);
    ASSERT_EQ(trend_init(), 1);
    EXPECT_EQ(std::count(fired.begin(), fired.end(), "TRN_DRV_SANE(registry[i])"), 3);
    EXPECT_EQ(std::count(fired.begin(), fired.end(), "registry[i]->type == i"), 1);
    synth_tree t;
    for (int type = 0; type < 4; ++type)
        EXPECT_EQ(trend_create(nullptr, &t.win, type), nullptr) << type;
    trend_shutdown();
    // A register function that fails fails the whole registration.
    static int released = 0;
    trend_register_driver(0, [](trn_drv **s) { *s = &test_drivers[0]; return 1; }, [](trn_drv **) { released++; });
    trend_register_driver(1, [](trn_drv **) { return 0; }, nullptr);
    EXPECT_EQ(trend_init(), 0);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(trend_create(nullptr, &t.win, 0), nullptr);
    register_test_drivers();
    trend_register_driver(0, nullptr, nullptr);
}

TEST_F(Render, CreateRefusesBadTypesAndAFailedOpenLeavesNothing)
{
    synth_tree t;
    EXPECT_EQ(trend_create(nullptr, &t.win, 8), nullptr);
    EXPECT_EQ(trend_create(nullptr, &t.win, -1), nullptr);
    EXPECT_EQ(std::count(fired.begin(), fired.end(), "FALSE"), 2);
    trendi *top = trend_create(nullptr, &t.win, 0);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(trend_create(top, &t.win, 7), nullptr); // its open always fails
    EXPECT_EQ(top->children->count, 0);
    EXPECT_EQ(trend_find_child(top, 7), nullptr);
    EXPECT_EQ(trend_query(top, TREND_Q_TYPE), 0);
    EXPECT_EQ(trend_query(top, TREND_Q_FLAGS), 1 | 2 | 16 | 64);
    EXPECT_EQ(trend_query(top, TREND_Q_CONFIG), 1 | 2 | 16 | 64);
    EXPECT_EQ(trend_query(top, TREND_Q_ACROSS), 1);
    EXPECT_EQ(trend_query(top, TREND_Q_DOWN), 1);
    EXPECT_EQ(trend_query(top, 9), -1);
    EXPECT_EQ(top->frame, 2);
    // A record that fails its check is reported and left alone.
    top->magic2 = 0;
    fired.clear();
    EXPECT_EQ(trend_draw(top, nullptr, nullptr), 0);
    EXPECT_EQ(trend_query(top, TREND_Q_TYPE), -1);
    trend_destroy(top); // refused: nothing freed
    EXPECT_EQ(fired.size(), 3u);
    top->magic2 = TRENDI_MAGIC2;
    trend_destroy(top);
    trend_destroy(nullptr);
    // A flat driver has no frame width.
    raster img(10, 10);
    raster::next = &img;
    trendi *flat = trend_create(nullptr, &t.win, 6);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->frame, 0);
    trend_destroy(flat);
}

TEST_F(Render, DestroyRaisesEventFourThenDestroysTheChildren)
{
    synth_tree t;
    trendi *top = trend_create(nullptr, &t.win, 0);
    trendi *map = child_of(top, &t.win, 1);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(trend_parent(map), top);
    EXPECT_EQ(trend_find_child(top, 1), map);
    EXPECT_EQ(trend_driver_data(map), &child_rec);
    EXPECT_EQ(map->text, top->text); // shared text cache
    log_of.clear();
    trend_add_callback(top, TREND_EV_DESTROY, logger, (void *)"destroy");
    trend_add_callback(map, TREND_EV_DESTROY, logger, (void *)"destroy");
    // A child destroyed on its own leaves its parent's list.
    trendi *other = child_of(top, &t.win, 1);
    trend_destroy(other);
    EXPECT_EQ(top->children->count, 1);
    log_of.clear();
    trend_destroy(top);
    EXPECT_EQ(log_of, (std::vector<std::string>{"destroy 0", "destroy 1"}));
    EXPECT_EQ(child_rec.calls.back(), "close");
    EXPECT_EQ(rec.calls.back(), "close");
}

TEST_F(Render, CallbacksAreAMoveToFrontListOfDistinctEntries)
{
    synth_tree t;
    trendi *r = trend_create(nullptr, &t.win, 0);
    EXPECT_EQ(trend_add_callback(r, TREND_EV_DRAWN, logger, (void *)"a"), 1);
    EXPECT_EQ(trend_add_callback(r, TREND_EV_DRAWN, logger, (void *)"b"), 1);
    EXPECT_EQ(trend_add_callback(r, TREND_EV_DRAWN, logger, (void *)"a"), 1); // kept once, moved to the head
    log_of.clear();
    ASSERT_EQ(trend_draw(r, nullptr, nullptr), 1);
    EXPECT_EQ(log_of, (std::vector<std::string>{"a 0", "b 0"}));
    EXPECT_EQ(trend_remove_callback(r, TREND_EV_DRAWN, logger, (void *)"c"), 0);
    EXPECT_EQ(trend_remove_callback(r, TREND_EV_DRAWN, logger, (void *)"b"), 1);
    EXPECT_EQ(trend_remove_callback(nullptr, TREND_EV_DRAWN, logger, nullptr), 1);
    EXPECT_EQ(trend_add_callback(r, N_TREND_CB, logger, nullptr), 0);
    EXPECT_EQ(trend_add_callback(r, TREND_EV_DRAWN, nullptr, nullptr), 0);
    EXPECT_NE(std::find(fired.begin(), fired.end(), "which >= 0 && which < N_TREND_CB"), fired.end());
    EXPECT_NE(std::find(fired.begin(), fired.end(), "f != NULL"), fired.end());
    // A callback that returns 0 stops the run, and the drawing reports 0.
    trend_add_callback(r, TREND_EV_DRAWN, refuser, nullptr);
    log_of.clear();
    EXPECT_EQ(trend_draw(r, nullptr, nullptr), 0);
    EXPECT_EQ(log_of, (std::vector<std::string>{"refuse"}));
    trend_destroy(r);
}

TEST_F(Render, WholeDrawingSequenceAndTheExtentEvent)
{
    synth_tree t;
    qzt *root = t.split(t.win.root, 2);
    trendi *r = trend_create(nullptr, &t.win, 0);
    trendi *map = child_of(r, &t.win, 1);
    trend_set_extent(map, 100, 50);
    static long seen_width = 0;
    trend_add_callback(r, TREND_EV_EXTENT, [](trendi *, void *, void *d) {
        trend_extent *e = static_cast<trend_extent *>(d);
        seen_width = e->width;
        e->width -= 10; // callbacks may lower the extent
        return 1;
    }, nullptr);
    static size_t child_calls_at_event3 = 99;
    trend_add_callback(r, TREND_EV_DRAWN, [](trendi *t, void *, void *) {
        child_calls_at_event3 = static_cast<recorder *>(trend_driver_data(trend_find_child(t, 1)))->calls.size();
        return 1;
    }, nullptr);
    rec.calls.clear();
    child_rec.calls.clear();
    ASSERT_EQ(trend_draw(r, nullptr, nullptr), 1);
    EXPECT_EQ(rec.calls.front(), "begin");
    EXPECT_EQ(rec.calls[1], "erase");
    EXPECT_EQ(rec.calls.back(), "end");
    EXPECT_EQ(child_calls_at_event3, 0u); // children are drawn after event 3
    EXPECT_GT(child_rec.calls.size(), 2u);
    EXPECT_EQ(trend_query(r, TREND_Q_WIDTH), seen_width - 10);
    // Three boxes drawn with their root first.
    EXPECT_EQ(rec.count("fill "), 3u); // one background each (3-D frames are lines)
    long x, y;
    trend_node_extent(r, root, &x, &y, nullptr, nullptr);
    EXPECT_EQ(x, 4);
    // The map child scales the parent's layout to its own extent.
    for (const rect4 &f : fills(child_rec)) {
        EXPECT_LE(f.x + f.w, 100);
        EXPECT_LE(f.y + f.h, 50);
    }
    trend_destroy(r);
}

TEST_F(Render, RegionDrawsOnlyWhatMeetsItAndNoChildren)
{
    synth_tree t;
    t.bushy(13, 3);
    trendi *r = trend_create(nullptr, &t.win, 0);
    trendi *map = child_of(r, &t.win, 1);
    trend_set_extent(map, 200, 200);
    ASSERT_EQ(trend_draw(r, nullptr, nullptr), 1);
    qzt *leaf = synth_tree::kid(synth_tree::kid(t.win.root, 1), 1);
    long x, y, w, h;
    trend_node_extent(r, leaf, &x, &y, &w, &h);
    const int region[4] = {(int)x + 5, (int)y + 5, 20, 20};
    rec.calls.clear();
    child_rec.calls.clear();
    ASSERT_EQ(trend_draw(r, nullptr, region), 1);
    EXPECT_TRUE(child_rec.calls.empty());
    EXPECT_EQ(rec.count("fill "), 1u); // the one box whose cell meets the region
    for (const rect4 &f : fills(rec)) {
        EXPECT_LT(f.x, x + w);
        EXPECT_LT(f.y, y + h);
        EXPECT_GE(f.x + f.w, x);
        EXPECT_GE(f.y + f.h, y);
    }
    EXPECT_EQ(rec.count("erase"), 0u); // no whole-tree drawing
    trend_destroy(r);
}

TEST_F(Render, SuspensionThroughAParentDrawsNothing)
{
    synth_tree t;
    trendi *r = trend_create(nullptr, &t.win, 0);
    trendi *map = child_of(r, &t.win, 1);
    EXPECT_EQ(trend_enable_drawing(r, 0) & TREND_ST_SUSPENDED, (unsigned)TREND_ST_SUSPENDED);
    rec.calls.clear();
    child_rec.calls.clear();
    EXPECT_EQ(trend_draw(map, nullptr, nullptr), 1);
    EXPECT_EQ(trend_draw(r, t.win.root, nullptr), 1);
    EXPECT_TRUE(child_rec.calls.empty());
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(trend_enable_drawing(r, 1) & TREND_ST_SUSPENDED, 0u);
    EXPECT_EQ(trend_draw(r, nullptr, nullptr), 1);
    EXPECT_FALSE(child_rec.calls.empty());
    // No window, or a begin that fails.
    wad empty;
    trendi *lonely = trend_create(nullptr, &empty, 0);
    rec.calls.clear();
    EXPECT_EQ(trend_draw(lonely, nullptr, nullptr), 1);
    EXPECT_TRUE(rec.calls.empty());
    trend_destroy(lonely);
    rec.fail_begin = true;
    rec.calls.clear();
    EXPECT_EQ(trend_draw(r, nullptr, nullptr), 0);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"begin"}));
    rec.fail_begin = false;
    EXPECT_EQ(trend_draw(nullptr, nullptr, nullptr), 1);
    trend_destroy(r);
}

TEST_F(Render, ConfigurationBits)
{
    synth_tree t;
    trendi *r = trend_create(nullptr, &t.win, 0);
    trendi *map = child_of(r, &t.win, 1);
    struct Case {
        trendi *who;
        unsigned bits;
        bool set;
        int want;
    };
    const Case cases[] = {
        {r, TREND_PAGED, true, 0},       {r, TREND_LEGEND_ONCE, true, 0}, {r, TREND_3D, false, 0},
        {r, 128, true, 0},               {r, TREND_NO_HIGHLIGHT, true, 0}, // not among the driver's flags
        {map, TREND_LEGEND, true, 0},    // a driver without a text operation
        {r, TREND_COLORS, false, 1},     {r, TREND_COLORS, true, 1},      {r, TREND_LEGEND, false, 1},
    };
    for (const Case &c : cases) {
        unsigned before = c.who->config;
        int got = c.set ? trend_set_config(c.who, c.bits) : trend_clear_config(c.who, c.bits);
        EXPECT_EQ(got, c.want) << c.bits;
        if (!c.want) {
            EXPECT_EQ(c.who->config, before) << c.bits;
        }
    }
    EXPECT_EQ(r->config, (unsigned)(2 | 16 | 64));
    EXPECT_NE(std::find(rec.calls.begin(), rec.calls.end(), "off 1"), rec.calls.end());
    EXPECT_EQ(std::count(fired.begin(), fired.end(), "FALSE"), 3);
    // The legend window closed by the user: event 1, then bit 1 cleared.
    ASSERT_EQ(trend_set_config(r, TREND_LEGEND), 1);
    log_of.clear();
    trend_add_callback(r, TREND_EV_LEGEND_CLOSED, logger, (void *)"closed");
    trend_legend_closed(r);
    EXPECT_EQ(log_of, (std::vector<std::string>{"closed 0"}));
    EXPECT_EQ(r->config & TREND_LEGEND, 0u);
    // A driver that refuses leaves the configuration as it was.
    rec.refuse_config = true;
    EXPECT_EQ(trend_set_config(r, TREND_LEGEND), 0);
    EXPECT_EQ(r->config & TREND_LEGEND, 0u);
    trend_destroy(r);
}

TEST_F(Render, HitTestIsInclusiveAndPreOrder)
{
    synth_tree t;
    t.bushy(7, 2);
    trendi *r = trend_create(nullptr, &t.win, 0);
    qzt *root = t.win.root;
    qzt *leaf = synth_tree::kid(synth_tree::kid(root, 1), 0);
    EXPECT_EQ(trend_node_at(r, root, 0, 0), nullptr); // nothing drawn yet
    ASSERT_EQ(trend_draw(r, nullptr, nullptr), 1);
    const trend_slot *s = slot_of(leaf, 0);
    EXPECT_EQ(trend_node_at(r, root, s->x1, s->y1), leaf);
    EXPECT_EQ(trend_node_at(r, root, s->x2, s->y2), leaf);
    EXPECT_EQ(trend_node_at(r, root, s->x2 + 1, s->y2), nullptr);
    EXPECT_EQ(trend_node_at(r, root, s->x1, s->y1 - 1), nullptr);
    // Searching from another subtree does not find it.
    EXPECT_EQ(trend_node_at(r, synth_tree::kid(root, 0), s->x1, s->y1), nullptr);
    const trend_slot *rs = slot_of(root, 0);
    EXPECT_EQ(trend_node_at(r, root, (rs->x1 + rs->x2) / 2, (rs->y1 + rs->y2) / 2), root);
    trend_destroy(r);
}

TEST_F(Render, BoxesBeyondTheCoordinateLimitAreSkipped)
{
    synth_tree t;
    qzt *root = t.split(t.win.root, 2);
    trendi *r = trend_create(nullptr, &t.win, 0);
    ASSERT_EQ(trend_draw(r, nullptr, nullptr), 1);
    qzt *far = synth_tree::kid(root, 0), *near = synth_tree::kid(root, 1);
    slot_of(far, 0)->x = 0x7FFF;
    rec.calls.clear();
    EXPECT_EQ(trend_draw(r, far, nullptr), 1);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"begin", "end"}));
    const int all[4] = {0, 0, 100000, 100000};
    rec.calls.clear();
    EXPECT_EQ(trend_draw(r, nullptr, all), 1);
    EXPECT_EQ(rec.count("fill "), 2u); // the root and the near leaf
    const trend_slot *ns = slot_of(near, 0);
    EXPECT_EQ(trend_node_at(r, root, ns->x1, ns->y1), near);
    trend_destroy(r);
}

TEST_F(Render, DepthTwoNeitherLaysOutNorDrawsDeeperNodes)
{
    synth_tree t;
    t.bushy(13, 3);
    t.win.root->info->max_depth = 2;
    trendi *r = trend_create(nullptr, &t.win, 0);
    ASSERT_EQ(trend_draw(r, nullptr, nullptr), 1);
    EXPECT_EQ(rec.count("fill "), 4u);
    qzt *deep = synth_tree::kid(synth_tree::kid(t.win.root, 0), 0);
    EXPECT_EQ(slot_of(deep, 0)->width, 0);
    rec.calls.clear();
    EXPECT_EQ(trend_draw(r, deep, nullptr), 1);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"begin", "end"}));
    trend_destroy(r);
}

TEST_F(Render, NodeRedrawReachesTheChildrenAndTheCurrentNodeEvent)
{
    synth_tree t;
    qzt *root = t.split(t.win.root, 2);
    qzt *leaf = synth_tree::kid(root, 1);
    t.win.node = leaf;
    trendi *r = trend_create(nullptr, &t.win, 0);
    trendi *map = child_of(r, &t.win, 1);
    trend_set_extent(map, 300, 300);
    ASSERT_EQ(trend_draw(r, nullptr, nullptr), 1);
    static qzt *current_seen = nullptr;
    static int current_events = 0;
    trend_add_callback(r, TREND_EV_CURRENT, [](trendi *, void *, void *d) {
        current_seen = static_cast<qzt *>(d);
        current_events++;
        return 1;
    }, nullptr);
    rec.calls.clear();
    child_rec.calls.clear();
    ASSERT_EQ(trend_draw(r, leaf, nullptr), 1);
    EXPECT_EQ(current_seen, leaf);
    EXPECT_EQ(current_events, 1);
    EXPECT_EQ(rec.count("rect "), 0u); // 3-D frame: rings of lines
    EXPECT_EQ(rec.count("line "), 1u + 1 + 2 * 4); // connector, header stub, two rings
    // The highlighted box: background in pen 1, table in pen 2, offset by the frame.
    const trend_slot *s = slot_of(leaf, 0);
    EXPECT_NE(std::find(rec.calls.begin(), rec.calls.end(),
                        "fill " + std::to_string(s->x1) + " " + std::to_string(s->y1) + " " +
                            std::to_string(s->x2 - s->x1) + " " + std::to_string(s->y2 - s->y1)),
              rec.calls.end());
    EXPECT_GT(child_rec.count("fill "), 0u);
    // The flat map box: the box inset by the margin, pen 1 for the current node.
    EXPECT_EQ(child_rec.count("rect "), 0u);
    trend_destroy(r);
}

// Each page of a paged drawing gets exactly what drawing its region alone
// gives, in the same order: no node lost at the edges of pages (boxes and
// connectors that straddle them, one that spans several), none drawn twice.
TEST_F(Render, EachPageDrawsWhatItsRegionDraws)
{
    synth_tree t;
    t.bushy(60, 3);
    trendi *r = trend_create(nullptr, &t.win, 2);
    ASSERT_NE(r, nullptr);
    long ew = 0, eh = 0;
    ASSERT_EQ(trend_draw(r, nullptr, nullptr), 1);
    trend_node_extent(r, nullptr, nullptr, nullptr, &ew, &eh);
    // Pages smaller than a node box, and a grid beyond the tree.
    rec.page_w = 70;
    rec.page_h = 45;
    rec.across = static_cast<int>(ew / rec.page_w) + 2;
    rec.down = static_cast<int>(eh / rec.page_h) + 2;
    rec.calls.clear();
    ASSERT_EQ(trend_draw(r, nullptr, nullptr), 1);
    std::vector<std::vector<std::string>> paged;
    for (const auto &c : rec.calls) {
        if (c.rfind("page ", 0) == 0)
            paged.emplace_back();
        else if (!paged.empty() && c != "end")
            paged.back().push_back(c);
    }
    ASSERT_EQ(paged.size(), static_cast<size_t>(rec.across * rec.down));
    size_t drawn_pages = 0;
    for (int p = 0; p < rec.across * rec.down; ++p) {
        const int region[4] = {(p % rec.across) * rec.page_w, (p / rec.across) * rec.page_h, rec.page_w,
                               rec.page_h};
        rec.calls.clear();
        ASSERT_EQ(trend_draw(r, nullptr, region), 1);
        std::vector<std::string> alone;
        for (const auto &c : rec.calls)
            if (c != "begin" && c != "end")
                alone.push_back(c);
        EXPECT_EQ(paged[p], alone) << "page " << p;
        drawn_pages += !alone.empty();
    }
    EXPECT_GT(drawn_pages, static_cast<size_t>(rec.across)); // the case is not trivial
    trend_destroy(r);
}

TEST_F(Render, PagedDrawingClipsEachPageAndInvalidation)
{
    synth_tree t;
    t.bushy(13, 3);
    trendi *r = trend_create(nullptr, &t.win, 2);
    ASSERT_NE(r, nullptr);
    rec.across = 2;
    rec.down = 3;
    EXPECT_EQ(trend_query(r, TREND_Q_ACROSS), 2);
    EXPECT_EQ(trend_query(r, TREND_Q_DOWN), 3);
    EXPECT_EQ(trend_query(r, TREND_Q_WIDTH), 300);
    ASSERT_EQ(trend_draw(r, nullptr, nullptr), 1);
    std::vector<std::string> pages;
    for (const auto &c : rec.calls)
        if (c.rfind("page ", 0) == 0)
            pages.push_back(c);
    EXPECT_EQ(pages, (std::vector<std::string>{"page 0", "page 1", "page 2", "page 3", "page 4", "page 5"}));
    // Within each page only the nodes whose cells meet it.
    size_t drawn = rec.count("fill ");
    EXPECT_GE(drawn, 13u);
    EXPECT_LT(drawn, 13u * 6);
    rec.calls.clear();
    trend_invalidate(r, &t.win, TREND_INV_GEOMETRY | TREND_INV_TREE);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"resize"}));
    EXPECT_EQ(r->state & TREND_ST_STALE, (unsigned)TREND_ST_STALE);
    trend_destroy(r);
}
