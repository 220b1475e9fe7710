// Pictures of trees grown by the engine, drawn by the raster driver with
// its built-in bitmap font and compared pixel for pixel with the PNG
// goldens in tests/data/trend: both orientations, statistics formats 256,
// 512 and 768, headers with counts, 3-D frames, category colour rows, a map
// child with colour bars, the footer of every split kind, significance as
// a percentage, revenue, a hidden group 0, a node of no records, and the
// numbers of a decimal-comma locale. TREND_WRITE_GOLDENS=1 writes the
// goldens instead; a mismatch leaves the picture drawn in the build tree.
#include "../qz/qz_test_locale.h"
#include "trend_int.h"
#include "trend_test_engine.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace trt;

// Named, not anonymous: the folder's tests are compiled together, and a
// test's fixture must not have a base of internal linkage.
namespace png_test {

void check_png(const std::string &name, const raster &img)
{
    std::string golden = std::string(TEST_DATA_DIR) + "/trend/" + name + ".png";
    std::string artefacts = (std::filesystem::path(TREND_HOME) / "trend-artefacts").string();
    std::string diff = png_golden_check(golden, "TREND_WRITE_GOLDENS", artefacts, name, img.w, img.h, img.px);
    if (!diff.empty())
        ADD_FAILURE() << diff;
}

// Draws the whole tree through a raster renderer of the type, cut to the
// tree's extent; with map_size a map child of that size draws too.
struct picture {
    raster canvas{2400, 1800};
    raster map_canvas{1, 1};
    raster tree{1, 1};
    raster map{1, 1};
    picture(wad *w, int type, int map_w = 0, int map_h = 0)
    {
        raster::next = &canvas;
        trendi *r = trend_create(nullptr, w, type);
        EXPECT_NE(r, nullptr);
        if (!r)
            return;
        trendi *m = nullptr;
        if (map_w > 0) {
            map_canvas = raster(map_w, map_h);
            raster::next = &map_canvas;
            m = trend_create(r, w, type + 1);
            EXPECT_NE(m, nullptr);
            trend_set_extent(m, map_w, map_h);
        }
        EXPECT_EQ(trend_draw(r, nullptr, nullptr), 1);
        int width = trend_query(r, TREND_Q_WIDTH), height = trend_query(r, TREND_Q_HEIGHT);
        EXPECT_LE(width, canvas.w);
        EXPECT_LE(height, canvas.h);
        tree = canvas.crop(width, height);
        map = map_canvas;
        trend_destroy(r);
    }
};

struct Golden : ::testing::Test {
    void SetUp() override
    {
        open_catalogue();
        register_test_drivers();
    }
};

void colours(engine_tree &t)
{
    qz_map *m = qz_field_tree_map(t.win.root, t.target());
    qz_map_set_text(m, 1, "red");
    qz_map_set_text(m, 2, "green");
    if (m->n_out > 3)
        qz_map_set_text(m, 3, "blue");
}

// The splits of every node tested again by the given method.
void retest(qzt *node, int method)
{
    for (int i = 0; i < node->nsplits; ++i) {
        node->splits[i]->method = method;
        qz_split_pvalue(node, node->splits[i]);
    }
    if (node->nsplits > 0)
        for (int g = 0; g < node->splits[node->cur_split]->map->n_out; ++g)
            retest(node->splits[node->cur_split]->children[g], method);
}

} // namespace png_test
using namespace png_test;

TEST_F(Golden, TitanicHorizontalLongFormatCountedHeaders3D)
{
    titanic_tree t;
    ASSERT_NE(t.win.root, nullptr);
    t.info()->flags = 1;
    t.info()->format = 0x020303;
    t.info()->dec_pvalue = 4;
    t.info()->dec_stat = 2;
    t.win.node = t.win.root;
    picture p(&t.win, 4);
    check_png("titanic_h_768_3d", p.tree);
}

TEST_F(Golden, TitanicVerticalMediumFormatColourRows)
{
    titanic_tree t;
    ASSERT_NE(t.win.root, nullptr);
    colours(t);
    t.info()->flags = 0x100;
    t.info()->format = 0x010202;
    t.info()->dec_pvalue = 3;
    t.win.node = engine_tree::kid(t.win.root, 1);
    picture p(&t.win, 4);
    check_png("titanic_v_512_colours", p.tree);
}

TEST_F(Golden, TitanicWithAMapChild)
{
    titanic_tree t;
    ASSERT_NE(t.win.root, nullptr);
    colours(t);
    t.info()->flags = 1 | 0x100;
    t.info()->format = 0x010201;
    t.win.node = engine_tree::kid(t.win.root, 0);
    picture p(&t.win, 4, 320, 240);
    check_png("titanic_h_512_with_map", p.tree);
    check_png("titanic_map", p.map);
}

TEST_F(Golden, NodeOfNoRecordsAndShortFormat)
{
    titanic_tree t(0);
    ASSERT_NE(t.win.root, nullptr);
    qzt *root = t.grow_by(t.win.root, 2, {0, 1, 2}); // group 0: Sex without a value, nobody
    engine_tree::kid(root, 2)->format = 0x000100;    // this node alone in the short format
    t.info()->flags = 1;
    t.info()->format = 0x020201;
    picture p(&t.win, 6);
    check_png("titanic_h_512_empty_group", p.tree);
}

TEST_F(Golden, ThreeClassesRevenueHiddenGroupZero)
{
    three_class_tree t;
    ASSERT_NE(t.win.root, nullptr);
    t.count_missing(t.win.root, 22);
    t.info()->attrs[t.target()]->first_group = 1;
    qz_map *m = qz_field_tree_map(t.win.root, t.target());
    qz_map_set_revenue(m, 1, 1.5);
    qz_map_set_revenue(m, 2, -0.25);
    qz_map_set_revenue(m, 3, 4.0);
    t.info()->flags = 1 | 4;
    t.info()->format = 0x020303;
    t.info()->dec_pvalue = 4;
    t.info()->dec_stat = 3;
    picture p(&t.win, 6);
    check_png("three_class_h_768_revenue", p.tree);
}

TEST_F(Golden, ContinuousFTestSignificanceAsPercentage)
{
    continuous_tree t;
    ASSERT_NE(t.win.root, nullptr);
    ASSERT_EQ(t.win.root->splits[0]->stat_kind, 1);
    t.info()->flags = 1 | 0x80;
    t.info()->format = 0x020303;
    t.info()->dec_pvalue = 2;
    t.info()->dec_stat = 2;
    t.win.node = t.win.root;
    picture p(&t.win, 4);
    check_png("continuous_h_768_f", p.tree);
}

TEST_F(Golden, VarianceAndEntropyFooters)
{
    continuous_tree c;
    ASSERT_NE(c.win.root, nullptr);
    retest(c.win.root, 2);
    ASSERT_EQ(c.win.root->splits[0]->stat_kind, 3);
    c.info()->flags = 0;
    c.info()->format = 0x010203;
    c.info()->dec_pvalue = 2;
    picture pc(&c.win, 6);
    check_png("continuous_v_512_variance", pc.tree);

    titanic_tree t;
    ASSERT_NE(t.win.root, nullptr);
    retest(t.win.root, 2);
    ASSERT_EQ(t.win.root->splits[0]->stat_kind, 2);
    t.info()->flags = 0;
    t.info()->format = 0x010303;
    t.info()->dec_pvalue = 2;
    picture pt(&t.win, 6);
    check_png("titanic_v_768_entropy", pt.tree);
}

struct GoldenComma : CommaLocale {
    void SetUp() override
    {
        CommaLocale::SetUp();
        if (IsSkipped())
            return;
        open_catalogue();
        register_test_drivers();
    }
};

TEST_F(GoldenComma, DecimalCommaNumbersAndPointSeparatedDegrees)
{
    continuous_tree t;
    ASSERT_NE(t.win.root, nullptr);
    t.info()->flags = 1;
    t.info()->format = 0x010303;
    t.info()->dec_pvalue = 3;
    t.info()->dec_stat = 2;
    // The F line separates its two degrees of freedom by "." here.
    recorder rec;
    recorder::next = &rec;
    trendi *r = trend_create(nullptr, &t.win, 0);
    ASSERT_EQ(trend_draw(r, nullptr, nullptr), 1);
    const qz_split *sp = t.win.root->splits[0];
    char want[64];
    std::snprintf(want, sizeof want, "F=%.2f; DF=%d.%d", sp->stat, sp->df, sp->df_b);
    std::vector<std::string> texts = rec.texts_drawn();
    EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end()) << want;
    EXPECT_NE(std::string(want).find(','), std::string::npos);
    trend_destroy(r);
    picture p(&t.win, 6);
    check_png("continuous_h_768_comma", p.tree);
}
