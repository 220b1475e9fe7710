// The cross-tabulation report (tables, heads, rules, levels, option bits),
// the test reports (a hidden group 0 moves into the unclassified line;
// the node listing's paths) and the leverage table with hand-computed
// shares and lifts, all over the worked tree: {north, east} (6 no, 4 yes)
// split on AGE into [18, 40) (6 no) and [40, 65] (4 yes), and south
// (2 no, 3 yes).
#include "report_tables.h"
#include "rules_fixture.h"

#include "qz_label.h"
#include "qz_treetest.h"

#include <gtest/gtest.h>

using namespace rules_fix;

namespace {

std::string xtab(qzt *node, unsigned bits, int levels, int width)
{
    string_sink out;
    xtab_options o;
    o.bits = bits;
    o.levels = levels;
    o.width = width;
    xtab_report(node, o, catalogue_text, out);
    return out.text;
}

size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

TEST(CrossTab, CountsAndPercentages)
{
    worked_tree t;
    ASSERT_NE(t.left, nullptr);
    std::string r = xtab(t.tree, 7, 1, 8);
    const std::string b24(24, ' ');
    std::string want = std::string(20, '*') + " Cross-Tabulation " + std::string(20, '*') + "\nRoot\n\n" +
                       "    Cross-Tabulation         REGION\n\n" + "\nY" + std::string(23, ' ') + " north.. south  " +
                       "\n" + std::string(24, '-') + " ------- -------\n";
    EXPECT_EQ(r.substr(0, want.size()), want);
    EXPECT_NE(r.find("no" + std::string(22, ' ') + "       6       2       8\n" + b24 + "    75.0    25.0      53.3\n" +
                     b24 + "    60.0    40.0\n" + b24 + " ------- -------\n"),
              std::string::npos)
        << r;
    EXPECT_NE(r.find("yes" + std::string(21, ' ') + "       4       3       7\n" + b24 +
                     "    57.1    42.9      46.7\n" + b24 + "    40.0    60.0\n" + b24 + " ======= =======\n"),
              std::string::npos)
        << r;
    // The total row has no column percentages; its rule line is blank.
    EXPECT_NE(r.find("Total" + std::string(19, ' ') + "      10       5      15\n" + b24 +
                     "    66.7    33.3     100.0\n" + b24 + "                \n"),
              std::string::npos)
        << r;
    EXPECT_EQ(count_of(r, "Cross-Tabulation " + std::string(20, '*')), 1u);
}

TEST(CrossTab, WidthLevelsAndLeaves)
{
    worked_tree t;
    ASSERT_NE(t.left, nullptr);
    std::string wide = xtab(t.tree, 1, 1, 32);
    // 96 characters of labels: 46 blanks then 50 dashes; a group of two
    // members is headed by its first label and "..".
    EXPECT_NE(wide.find("\n" + std::string(46, ' ') + std::string(50, '-') + " " + std::string(31, '-')),
              std::string::npos);
    EXPECT_NE(wide.find(" " + std::string(24, ' ') + "north.. south"), std::string::npos);
    std::string all = xtab(t.tree, 1, 100, 8);
    EXPECT_EQ(count_of(all, "Cross-Tabulation " + std::string(20, '*')), 5u);
    EXPECT_EQ(count_of(xtab(t.tree, 1, 2, 8), "Cross-Tabulation " + std::string(20, '*')), 3u);
    // A leaf: its own counts in the row-total column only, and its path.
    qzt *leaf = child(t.left, 1);
    std::string l = xtab(leaf, 1, 1, 8);
    EXPECT_NE(l.find("Node in:  AGE - "), std::string::npos) << l;
    EXPECT_NE(l.find("Split on:  REGION - north...\nRoot\n\n"), std::string::npos) << l;
    EXPECT_NE(l.find("yes" + std::string(21, ' ') + "       4\n"), std::string::npos) << l;
}

TEST(CrossTab, AttributesGroupsAndTests)
{
    worked_tree t;
    ASSERT_NE(t.left, nullptr);
    qz_split *sp = t.tree->splits[t.tree->cur_split];
    sp->stat_kind = 0;
    sp->stat = 3.5;
    sp->df = 1;
    sp->p1 = 0.0614;
    sp->multiplier = 3;
    sp->pvalue = 0.1842;
    std::string r = xtab(t.tree, XTAB_COUNTS | XTAB_ATTRIBUTES | XTAB_GROUPS | XTAB_TESTS, 1, 8);
    EXPECT_NE(r.find("\nVariable:  REGION\n"), std::string::npos) << r;
    EXPECT_NE(r.find("\nGroups:\n1) north, east\n2) south\n"), std::string::npos) << r;
    EXPECT_NE(r.find(":  CHI=3.5; DF=1\n"), std::string::npos) << r;
    EXPECT_NE(r.find(":  uP=0.0614\n"), std::string::npos) << r;
    EXPECT_NE(r.find(":  B=3\n"), std::string::npos) << r;
    EXPECT_NE(r.find(":  P=0.1842\n\n"), std::string::npos) << r;
}

TEST(CrossTab, DialogTexts)
{
    struct {
        const char *text;
        int ok;
        int value;
    } levels[] = {{"1", 1, 1}, {"100", 1, 100}, {"0", 0, 0}, {"101", 0, 0}, {"5x", 0, 0}, {"", 0, 0}, {"2.5", 0, 0}};
    for (const auto &c : levels) {
        int v = 0;
        EXPECT_EQ(xtab_parse_levels(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
    int v = 0;
    EXPECT_EQ(xtab_parse_width("3", &v), 0);
    EXPECT_EQ(xtab_parse_width("33", &v), 0);
    EXPECT_EQ(xtab_parse_width("4", &v), 1);
    EXPECT_EQ(xtab_parse_width("32", &v), 1);
}

TEST(TestReport, SummaryMovesHiddenGroupZero)
{
    // Two more records without a target value: group 0 of the target,
    // hidden (the first shown group is 1).
    worked_tree t(true, 2);
    ASSERT_NE(t.left, nullptr);
    ASSERT_EQ(qz_field_first_group(t.tree, t.y), 1);
    qz_test *r = qz_tree_test(t.tree, QZ_TEST_ALL, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    string_sink out;
    test_report_write(t.tree, r, 4, false, catalogue_text, out);
    EXPECT_EQ(out.text.substr(0, out.text.find('\n')), "Summary ::  Imported data");
    // Every record reached a leaf: the learning and test columns agree.
    EXPECT_NE(out.text.find("          no        8  53.3        8  53.3      0.0  |      0   0.0\n"),
              std::string::npos)
        << out.text;
    EXPECT_NE(out.text.find("\nUnclassified records:  2\n"), std::string::npos) << out.text;
    qz_test_free(r);
}

TEST(TestReport, NodeListing)
{
    worked_tree t;
    ASSERT_NE(t.left, nullptr);
    qz_test *r = qz_tree_test(t.tree, QZ_TEST_ALL, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    string_sink out;
    test_report_write(t.tree, r, 1, true, catalogue_text, out);
    EXPECT_EQ(out.text.substr(0, out.text.find('\n')), "By node ::  Test partition");
    EXPECT_NE(out.text.find("\tall_data\n"), std::string::npos);
    EXPECT_NE(out.text.find("\tREGION = north or east\n"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("         yes        4 100.0        4 100.0      0.0\n"), std::string::npos) << out.text;
    qz_test_free(r);
    qz_tree_test_free(t.tree);
}

TEST(TestReport, PathOfAThreeMemberGroup)
{
    worked_tree t;
    ASSERT_NE(t.left, nullptr);
    // The first group of the root's split takes south too: a, b or c.
    qz_map *m = t.tree->splits[t.tree->cur_split]->map;
    int32_t *old = m->groups[0].members;
    int32_t three[] = {old[0], old[1], m->groups[1].members[0], -1};
    m->groups[0].members = three;
    qz_test *r = qz_tree_test(t.tree, QZ_TEST_ALL, nullptr, nullptr, nullptr, nullptr);
    string_sink out;
    test_report_write(t.tree, r, 2, true, catalogue_text, out);
    m->groups[0].members = old;
    ASSERT_NE(r, nullptr);
    EXPECT_NE(out.text.find("\tREGION = north, east or south\n"), std::string::npos) << out.text;
    // A node below it lists its own step first, then its parent's.
    EXPECT_NE(out.text.find("\tAGE = [18,40)\n\tREGION = north, east or south\n"), std::string::npos) << out.text;
    qz_test_free(r);
    qz_tree_test_free(t.tree);
}

TEST(TestReport, ScoreBoxTexts)
{
    struct {
        int type;
        double score;
        const char *text;
    } cases[] = {{T_CONT, 0.25, "Relative error: 0.25,  Variance explained (%): 75%"},
                 {T_DISC, 0.8, "Misclassification rate: 0.2,  Correctly classified (%): 80%"},
                 {T_DISC, 0, "Misclassification rate: 1,  Correctly classified (%): 0%"},
                 {T_NONE, 0.5, ""}};
    for (const auto &c : cases)
        EXPECT_EQ(test_score_text(c.type, c.score, catalogue_text), c.text) << c.type;
}

TEST(Leverage, SharesAndLift)
{
    worked_tree t;
    ASSERT_NE(t.left, nullptr);
    string_sink out;
    leverage_report(t.tree, 2, catalogue_text, out);
    const std::string pad(17, ' ');
    // Leaves by their share of yes: [40, 65] 4 of 4, south 3 of 5, [18, 40)
    // 0 of 6; N 15, K 7, lift = cumulative share * 15 / 7 * 100.
    size_t a = out.text.find(pad + "         4         4          4   100.0%    100.0%       214\n\n");
    size_t b = out.text.find(pad + "         5         3          7    60.0%     77.8%       167\n\n");
    size_t c = out.text.find(pad + "         6         0          7     0.0%     46.7%       100\n\n");
    EXPECT_NE(a, std::string::npos) << out.text;
    EXPECT_NE(b, std::string::npos) << out.text;
    EXPECT_NE(c, std::string::npos) << out.text;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_NE(out.text.find("\nREGION, south\n"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("Overall\n" + pad + "        15         7               46.7%\n"), std::string::npos)
        << out.text;
}

// A tree with a frequency weight W split on REGION into its three
// regions. Records and weights (REGION, Y, W, copies): north no 1.5 x3,
// north yes 2 x2, south no 0.5 x4, south yes 3 x1, east no 1 x2, east yes
// 0.25 x4. By records the shares of yes are east 4/6, north 2/5, south
// 1/5; weighted (as the tree counts) south 3/5, north 4/8.5, east 1/3.
struct weighted_regions : tree_fixture {
    weighted_regions()
    {
        src.field("REGION", V_STRING);
        src.field("Y", V_STRING);
        src.field("W", V_DOUBLE);
        struct r {
            const char *region, *y;
            double w;
            int n;
        } rows[] = {{"north", "no", 1.5, 3}, {"north", "yes", 2, 2}, {"south", "no", 0.5, 4},
                    {"south", "yes", 3, 1},  {"east", "no", 1, 2},   {"east", "yes", 0.25, 4}};
        for (const r &x : rows)
            for (int k = 0; k < x.n; ++k)
                src.add({src.text(x.region), src.text(x.y), v_real(V_DOUBLE, x.w)});
        if (!import())
            return;
        tree = qz_tree_create(data->d);
        if (!tree)
            return;
        qz_tree_set_ctx(tree, host.ctx);
        qz_tree_set_weight(tree, data->field("W"), 0, 1.0);
        qz_tree_set_target(tree, data->field("Y"));
        if (qz_node_stats_from_crosstab(tree) != 0)
            return;
        // categories: 1 east, 2 north, 3 south
        tree = grow(tree, data->field("REGION"), {-1, 0, 1, 2});
    }
};

TEST(Leverage, CountsWhatAWeightedTreeCounts)
{
    weighted_regions t;
    ASSERT_NE(t.tree, nullptr);
    ASSERT_EQ(qz_node_class_weight(child(t.tree, 2), 3), 5.0); // south, as its box shows it
    string_sink out;
    leverage_report(t.tree, 2, catalogue_text, out);
    const std::string pad(17, ' ');
    // Worked by hand from the weights: N = 16.5, K = 8, B = N / K = 2.0625;
    // lift = cumulative share * B * 100. A weighted figure that is not a
    // whole number has the tree's two decimals.
    struct {
        const char *path, *line;
    } rows[] = {
        {"REGION, south\n", "         5         3          3    60.0%     60.0%       124\n\n"},
        {"REGION, north\n", "      8.50         4          7    47.1%     51.9%       107\n\n"},
        {"REGION, east\n", "         3         1          8    33.3%     48.5%       100\n\n"},
    };
    size_t at = 0;
    for (const auto &r : rows) {
        const size_t found = out.text.find(r.path + pad + r.line, at);
        EXPECT_NE(found, std::string::npos) << r.path << out.text;
        if (found != std::string::npos)
            at = found + 1;
    }
    EXPECT_NE(out.text.find("Overall\n" + pad + "     16.50         8               48.5%\n"), std::string::npos)
        << out.text;
}

} // namespace
