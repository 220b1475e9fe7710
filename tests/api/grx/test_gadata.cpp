// Chart data of tree nodes: the matrix, labels, title and colours built
// from trees the engine grew over small fixture data sets, the default
// colours, the comparison, and the keyed setters.
#include "gadata.h"

#include "massert.h"
#include "qz_label.h"
#include "qz_map.h"
#include "qz_test_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Rows of (target, x): x p gives 5 a and 1 b, q 2 a and 4 b, r 3 a and 3 b;
// category indexes in sorted order (0 is the missing value).
struct chart_tree : qzt_fix::tree_fixture {
    explicit chart_tree(bool continuous = false)
    {
        src.field("t", continuous ? V_DOUBLE : V_STRING);
        src.field("x", V_STRING);
        struct cell {
            const char *x;
            int a, b;
        } cells[] = {{"p", 5, 1}, {"q", 2, 4}, {"r", 3, 3}};
        for (const cell &c : cells)
            for (int k = 0; k < c.a + c.b; ++k) {
                bool is_a = k < c.a;
                qz_value t = continuous ? qzt_fix::v_real(V_DOUBLE, is_a ? 1.0 : 4.0) : src.text(is_a ? "a" : "b");
                src.add({t, src.text(c.x)});
            }
        if (!import())
            return;
        tree = qzt_fix::make_tree(data->d, host.ctx, 0, continuous);
    }
    qzt *split_x(const std::vector<int32_t> &groups)
    {
        tree = qzt_fix::grow(tree, 1, groups);
        return tree;
    }
};

int accept_all(void *ctx, XColor *c)
{
    int *n = static_cast<int *>(ctx);
    c->pixel = (uint32_t)(*n)++;
    return 1;
}

std::vector<std::string> texts(char **t, int n)
{
    return std::vector<std::string>(t, t + n);
}

TEST(ChartData, SplitNodeGivesOneRowPerChildAndOneColumnPerCategory)
{
    chart_tree t;
    ASSERT_NE(t.tree, nullptr);
    ASSERT_NE(t.split_x({0, 1, 2, 3}), nullptr);
    ga_mtrx m{};
    ASSERT_EQ(gaMtrxBuild(t.tree, t.tree, &m), 1);
    // Group 0 (x missing, the engine's label "???") holds nobody and has no
    // label: no row; the three categories a row each. The target's
    // statistics hold three entries (missing, a, b) and the total, which is
    // not a column.
    ASSERT_EQ(m.rows, 3);
    ASSERT_EQ(m.columns, 2);
    EXPECT_EQ(m.cells, 6);
    EXPECT_EQ(texts(m.col_labels, 2), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(texts(m.row_labels, 3), (std::vector<std::string>{"p", "q", "r"}));
    const double want[] = {5, 1, 2, 4, 3, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(m.values[i], want[i]) << i;
    ga_dta dta{};
    ASSERT_EQ(gaTitleBuild(t.tree, t.tree, &dta), 1);
    EXPECT_STREQ(dta.title, "x");
    gaMtrxFree(&m);
    gaDtaFree(&dta);
}

TEST(ChartData, ThreeGroupsOfAThreeEntryTargetGiveThreeByTwo)
{
    chart_tree t;
    ASSERT_NE(t.tree, nullptr);
    ASSERT_NE(t.split_x({-1, 0, 1, 2}), nullptr); // missing x goes nowhere
    ga_mtrx m{};
    ASSERT_EQ(gaMtrxBuild(t.tree, t.tree, &m), 1);
    ASSERT_EQ(m.rows, 3);
    ASSERT_EQ(m.columns, 2);
    EXPECT_EQ(texts(m.row_labels, 3), (std::vector<std::string>{"p", "q", "r"}));
    EXPECT_EQ(std::vector<double>(m.values, m.values + 6), (std::vector<double>{5, 1, 2, 4, 3, 3}));
    gaMtrxFree(&m);
}

TEST(ChartData, ContinuousTargetGivesTheMeanOfEachChild)
{
    chart_tree t(true);
    ASSERT_NE(t.tree, nullptr);
    ASSERT_NE(t.split_x({0, 1, 2, 3}), nullptr);
    ga_mtrx m{};
    ASSERT_EQ(gaMtrxBuild(t.tree, t.tree, &m), 1);
    ASSERT_EQ(m.columns, 1);
    ASSERT_EQ(m.rows, 3); // the empty group of no value left out
    // p: (5 x 1 + 1 x 4) / 6, q: (2 + 16) / 6, r: (3 + 12) / 6.
    EXPECT_DOUBLE_EQ(m.values[0], 9.0 / 6);
    EXPECT_DOUBLE_EQ(m.values[1], 18.0 / 6);
    EXPECT_DOUBLE_EQ(m.values[2], 15.0 / 6);
    gaMtrxFree(&m);
}

TEST(ChartData, LeavesGiveOneRow)
{
    chart_tree t;
    ASSERT_NE(t.tree, nullptr);
    ga_mtrx m{};
    ASSERT_EQ(gaMtrxBuild(t.tree, t.tree, &m), 1);
    ASSERT_EQ(m.rows, 1);
    EXPECT_STREQ(m.row_labels[0], ""); // the root standing alone
    EXPECT_EQ(m.values[0], 10);
    EXPECT_EQ(m.values[1], 8);
    ga_dta dta{};
    EXPECT_EQ(gaTitleBuild(t.tree, t.tree, &dta), 0); // no split, no title
    EXPECT_EQ(dta.title, nullptr);
    gaMtrxFree(&m);

    // A leaf below the root is labelled with its own group's members,
    // joined with "-".
    ASSERT_NE(t.split_x({0, 1, 1, 2}), nullptr);
    qzt *pq = qzt_fix::child(t.tree, 1);
    ASSERT_EQ(gaMtrxBuild(t.tree, pq, &m), 1);
    ASSERT_EQ(m.rows, 1);
    EXPECT_STREQ(m.row_labels[0], "p-q");
    EXPECT_EQ(m.values[0], 7);
    EXPECT_EQ(m.values[1], 5);
    gaMtrxFree(&m);
}

TEST(ChartData, GroupOfThreeMembersIsJoinedWithDashes)
{
    chart_tree t;
    ASSERT_NE(t.tree, nullptr);
    ASSERT_NE(t.split_x({0, 1, 1, 1}), nullptr);
    ga_mtrx m{};
    ASSERT_EQ(gaMtrxBuild(t.tree, t.tree, &m), 1);
    ASSERT_EQ(m.rows, 1);
    EXPECT_STREQ(m.row_labels[0], "p-q-r");
    gaMtrxFree(&m);
}

TEST(ChartColors, DefaultColoursInOrder)
{
    // Blue, green, cyan, red, magenta, yellow at full strength; then white
    // and blue at 6/8 (191).
    const unsigned want[8][3] = {{0, 0, 255},   {0, 255, 0},   {0, 255, 255},   {255, 0, 0},
                                 {255, 0, 255}, {255, 255, 0}, {191, 191, 191}, {0, 0, 191}};
    for (int k = 0; k < 8; ++k) {
        XColor c;
        gaDefaultColor(k, &c);
        EXPECT_EQ(c.red, want[k][0] << 8) << k;
        EXPECT_EQ(c.green, want[k][1] << 8) << k;
        EXPECT_EQ(c.blue, want[k][2] << 8) << k;
    }
}

TEST(ChartColors, NamedColourFirstThenDefaults)
{
    chart_tree t;
    ASSERT_NE(t.tree, nullptr);
    qz_map *map = qz_field_tree_map(t.tree, 0);
    ASSERT_NE(map, nullptr);
    ga_mtrx m{};
    int pixels = 0;
    ASSERT_EQ(gaColorBuild(t.tree, accept_all, &pixels, &m), 1);
    ASSERT_EQ(m.ncolors, 2);
    EXPECT_EQ(m.colors[0].blue, 255 << 8);
    EXPECT_EQ(m.colors[1].green, 255 << 8);
    qz_map_set_text(map, 1, "red");
    qz_map_set_text(map, 2, "no such colour");
    ASSERT_EQ(gaColorBuild(t.tree, accept_all, &pixels, &m), 1);
    EXPECT_EQ(m.colors[0].red, 0xFF00);
    EXPECT_EQ(m.colors[0].blue, 0);
    EXPECT_EQ(m.colors[1].blue, 255 << 8); // the first default colour
    EXPECT_EQ(m.colors[1].pixel, 3u);
    gaColorFree(&m);
}

TEST(ChartData, ComparisonReportsWhatChanged)
{
    chart_tree t;
    ASSERT_NE(t.tree, nullptr);
    ASSERT_NE(t.split_x({0, 1, 2, 3}), nullptr);
    int pixels = 0;
    ga_dta dta{};
    ASSERT_EQ(gaMtrxBuild(t.tree, t.tree, &dta.mtrx), 1);
    ASSERT_EQ(gaColorBuild(t.tree, accept_all, &pixels, &dta.mtrx), 1);
    pixels = 0; // the same pixels again
    EXPECT_EQ(gaDtaCompare(t.tree, t.tree, accept_all, &pixels, &dta), 0u);
    pixels = 0;
    EXPECT_EQ(gaDtaCompare(t.tree, qzt_fix::child(t.tree, 1), accept_all, &pixels, &dta), GA_DTAMATRIX);
    pixels = 7;
    EXPECT_EQ(gaDtaCompare(t.tree, t.tree, accept_all, &pixels, &dta), GA_DTACOLORS);
    free(dta.mtrx.row_labels[2]);
    dta.mtrx.row_labels[2] = strdup("other");
    pixels = 0;
    EXPECT_EQ(gaDtaCompare(t.tree, t.tree, accept_all, &pixels, &dta), GA_DTAMATRIX);
    // A tree without a target has no colours: the data cannot be built.
    int32_t target = t.tree->info->target;
    t.tree->info->target = -1;
    EXPECT_EQ(gaDtaCompare(t.tree, t.tree, accept_all, &pixels, &dta), GA_DTAMODERROR);
    t.tree->info->target = target;
    gaDtaFree(&dta);
}

int asserts = 0;
void count_assert(const char *, const char *, int) { ++asserts; }

TEST(ChartData, SettersTakeKeyedValues)
{
    massert_hook_fn old = massert_set_hook(count_assert);
    ga_dta dta{};
    char **labels = static_cast<char **>(calloc(1, sizeof(char *)));
    labels[0] = strdup("row");
    double *values = static_cast<double *>(calloc(2, sizeof(double)));
    EXPECT_EQ(gaDtaSet(&dta, GA_DTA_FLAGS, 0x10u, GA_DTA_OR, 0x3u, GA_DTA_XOR, 0x1u, GA_DTA_KIND, 7, GA_DTA_TITLE,
                       "T", 13, "s3", GA_DTA_ROWS, 1, GA_DTA_ROWLABELS, labels, GA_DTA_CELLS, 2, GA_DTA_VALUES,
                       values, GA_DTA_COLUMNS, 2, 0),
              1);
    EXPECT_EQ(dta.flags, 0x12u);
    EXPECT_EQ(dta.kind, 7);
    EXPECT_STREQ(dta.title, "T");
    EXPECT_STREQ(dta.strings[1], "s3");
    EXPECT_EQ(dta.mtrx.row_labels, labels);
    asserts = 0;
    EXPECT_EQ(gaDtaSet(&dta, 99, 1, GA_DTA_KIND, 2, 0), 0);
    EXPECT_EQ(asserts, 1);
    EXPECT_EQ(dta.kind, 7); // the list ends at the bad key
    EXPECT_EQ(gaDtaSetKind(&dta, 3), 1);
    EXPECT_EQ(dta.flags, GA_FLAGS_2D);
    EXPECT_EQ(gaDtaSetKind(&dta, 9), 1);
    EXPECT_EQ(dta.flags, GA_FLAGS_3D);
    EXPECT_EQ(gaDtaSetKind(&dta, 10), 0);
    dta.mtrx.col_labels = static_cast<char **>(calloc(2, sizeof(char *)));
    gaDtaFree(&dta);

    ga_env env;
    gaEnvDefaults(&env, 1, 2, "tree.qzt");
    EXPECT_EQ(env.width, 400);
    EXPECT_EQ(env.view3d.projection[5], 4);
    EXPECT_EQ(env.view2d.translation[0], -2);
    EXPECT_DOUBLE_EQ(env.view3d.distance, std::sqrt(3 * 1.5 * 1.5));
    EXPECT_EQ(gaEnvSet(&env, GA_ENV_3D, 0, GA_ENV_ANGLE1, 30, GA_ENV_VIEWPOINT + 1, 2.5, GA_ENV_2D, 0,
                       GA_ENV_TRANSLATION + 2, -3.0, GA_ENV_WIDTH, 300, GA_ENV_FILE, "x.qzt", 0),
              1);
    EXPECT_EQ(env.view3d.angle1, 30);
    EXPECT_EQ(env.view3d.viewpoint[1], 2.5);
    EXPECT_EQ(env.view2d.translation[2], -3.0);
    EXPECT_EQ(env.width, 300);
    EXPECT_STREQ(env.file_name, "x.qzt");
    asserts = 0;
    EXPECT_EQ(gaEnvSet(&env, 40, 1, 0), 0);
    EXPECT_EQ(asserts, 1);
    massert_set_hook(old);
}

} // namespace
