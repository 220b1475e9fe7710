// Growth on imported records where a node no longer holds every category:
// the Bonferroni factor counts the categories with records at the node
// (nominal, ordinal and floating predictors), a floating predictor merges
// its ordered categories and places its missing ones, frequency weights
// count as cases in every size rule (a frequency table grows the tree of
// its expanded records), and a saved weighted tree reads back with the same
// figures. The reference values come from tests/qz/growth_reference.py, a
// computation apart from the engine (closed-form chi-square tails).
#include "qz_test_tree.h"
#include "qz_tree_fixture.h"

#include "qz_label.h"
#include "qz_make.h"
#include "qz_search.h"
#include "qz_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace qzt_fix;

namespace {

// got within 1e-9 of want, relative.
void growth_near(double got, double want, const std::string &what)
{
    EXPECT_LE(std::fabs(got - want), 1e-9 * std::fabs(want)) << what << ": " << got << " vs " << want;
}

// Adds n rows of the given texts (the last the target) to the source.
void growth_rows(mem_source &src, int n, const std::vector<std::string> &texts, double weight = 0.0)
{
    for (int i = 0; i < n; ++i) {
        std::vector<qz_value> v;
        for (const std::string &t : texts)
            v.push_back(src.text(t));
        src.add(v, weight);
    }
}

int growth_leaves(const qzt *n)
{
    if (n->nsplits == 0)
        return 1;
    const qz_split *sp = n->splits[n->cur_split];
    int k = 0;
    for (int32_t g = 0; g < sp->map->n_out; ++g)
        k += growth_leaves(sp->children[g]);
    return k;
}

// The child of a split that holds category cat of its predictor.
qzt *growth_child_of(qzt *node, int32_t cat)
{
    const qz_split *sp = node->splits[node->cur_split];
    int32_t g = qz_split_child(sp, cat);
    return g >= 0 ? sp->children[g] : nullptr;
}

// The category index of text t in field f.
int32_t growth_cat(const tree_fixture &t, int32_t f, const std::string &text)
{
    qz_value v{};
    v.type = V_STRING;
    v.payload.s = const_cast<char *>(text.c_str());
    return t.data->category(f, v);
}

// The 600-row example: x in {a, b}; z in {p, q, r} under x = a and in
// {p, q, r, s} under x = b, where y does not depend on z.
struct xz_tree : tree_fixture {
    int32_t x = -1, z = -1, y = -1;
    xz_tree()
    {
        src.field("x", V_STRING);
        src.field("z", V_STRING);
        src.field("y", V_STRING);
        const struct {
            const char *x, *z;
            int no, yes;
        } cells[] = {{"a", "p", 61, 47}, {"a", "q", 69, 27}, {"a", "r", 68, 28}, {"b", "p", 15, 60},
                     {"b", "q", 15, 60}, {"b", "r", 15, 60}, {"b", "s", 15, 60}};
        for (const auto &c : cells) {
            growth_rows(src, c.no, {c.x, c.z, "no"});
            growth_rows(src, c.yes, {c.x, c.z, "yes"});
        }
        if (!import())
            return;
        x = data->field("x");
        z = data->field("z");
        y = data->field("y");
        tree = make_tree(data->d, host.ctx, y);
    }
};

} // namespace

TEST(GrowthCases, FactorCountsTheCategoriesAtTheNode)
{
    xz_tree t;
    ASSERT_NE(t.tree, nullptr);
    // The root splits on x (2 categories, factor 1).
    int32_t count = 0;
    qz_split **list = qz_tree_eval(t.tree, &count);
    ASSERT_GE(count, 1);
    EXPECT_EQ(list[0]->predictor, t.x);
    growth_near(list[0]->stat, 129.4981640146879, "root chi-square");
    t.tree = qz_tree_grow(t.tree, list, count);
    qz_split_list_free(list, count);
    ASSERT_NE(t.tree, nullptr);
    qzt *a = growth_child_of(t.tree, growth_cat(t, t.x, "a"));
    ASSERT_NE(a, nullptr);
    // At x = a, z holds p, q and r: {p} against {q, r}, chi-square 6.8133,
    // p 0.009048, factor 3 (not 7, which counts the absent s), adjusted
    // 0.0271 below 0.05: a candidate.
    ASSERT_EQ(qz_present_categories(a, t.z), 0); // not counted yet
    list = qz_tree_eval(a, &count);
    ASSERT_EQ(qz_present_categories(a, t.z), 3);
    ASSERT_EQ(count, 1);
    qz_split *sp = list[0];
    EXPECT_EQ(sp->predictor, t.z);
    ASSERT_EQ(sp->map->n_out, 2);
    int32_t gp = qz_split_child(sp, growth_cat(t, t.z, "p"));
    EXPECT_NE(gp, qz_split_child(sp, growth_cat(t, t.z, "q")));
    EXPECT_EQ(qz_split_child(sp, growth_cat(t, t.z, "q")), qz_split_child(sp, growth_cat(t, t.z, "r")));
    EXPECT_LT(qz_split_child(sp, growth_cat(t, t.z, "s")), 0);
    growth_near(sp->stat, 6.81333349838252, "x=a chi-square");
    EXPECT_EQ(sp->df, 1);
    growth_near(sp->p1, 0.00904797016691529, "x=a p");
    EXPECT_EQ(sp->multiplier, 3.0);
    growth_near(sp->pvalue, 0.02714391050074587, "x=a adjusted p");
    qz_split_list_free(list, count);
    // Automatic growth: the root on x, x = a on z, x = b (z says nothing
    // about y there) a leaf.
    qz_node_drop_splits(t.tree, -1);
    t.tree = spec_grow_all(t.tree);
    EXPECT_EQ(growth_leaves(t.tree), 3);
    a = growth_child_of(t.tree, growth_cat(t, t.x, "a"));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->nsplits, 1);
    EXPECT_EQ(a->splits[0]->predictor, t.z);
}

namespace {

// A node g = 1 where parity 6 has no record: parity 1..5 with the counts of
// growth_reference.py; g = 2 holds every parity alike.
struct parity_tree : tree_fixture {
    int32_t g = -1, parity = -1, y = -1;
    parity_tree()
    {
        src.field("g", V_STRING);
        src.field("parity", V_INT32);
        src.field("y", V_STRING);
        const int counts[5][2] = {{30, 10}, {28, 12}, {10, 30}, {12, 28}, {11, 29}};
        auto put = [this](const char *gv, int p, int n, const char *yv) {
            for (int i = 0; i < n; ++i)
                src.add({src.text(gv), v_int(V_INT32, p), src.text(yv)});
        };
        for (int p = 1; p <= 5; ++p) {
            put("g1", p, counts[p - 1][0], "no");
            put("g1", p, counts[p - 1][1], "yes");
        }
        for (int p = 1; p <= 6; ++p) {
            put("g2", p, 10, "no");
            put("g2", p, 10, "yes");
        }
        if (!import())
            return;
        g = data->field("g");
        parity = data->field("parity");
        y = data->field("y");
        tree = make_tree(data->d, host.ctx, y);
    }
};

} // namespace

TEST(GrowthCases, FactorOfEachPredictorTypeBelowTheRoot)
{
    parity_tree t;
    ASSERT_NE(t.tree, nullptr);
    // A numeric field comes in ordinal, keeping its empty categories in
    // the grouping (so that its ranges stay whole).
    ASSERT_EQ(t.tree->info->attrs[t.parity]->pred_type, 2);
    ASSERT_TRUE(t.tree->info->attrs[t.parity]->attr_flags & 4);
    std::vector<int32_t> groups(3, -1);
    groups[static_cast<size_t>(growth_cat(t, t.g, "g1"))] = 0;
    groups[static_cast<size_t>(growth_cat(t, t.g, "g2"))] = 1;
    t.tree = grow(t.tree, t.g, groups);
    ASSERT_NE(t.tree, nullptr);
    qzt *g1 = child(t.tree, 0);
    ASSERT_EQ(qz_node_stats_from_crosstab(g1), 0);
    struct {
        int type, flags;
        double factor, adjusted;
    } cases[] = {
        {2, 4 | 8, 4, 1.532121658531014e-09}, // ordinal, empty categories kept: choose(4, 1)
        {2, 8, 4, 1.532121658531014e-09},     // ordinal
        {0, 8, 15, 5.745456219491302e-09},    // nominal: 2^(5-1) - 1
        {1, 8, 4, 1.532121658531014e-09},     // floating without missing records: as ordinal
    };
    for (const auto &c : cases) {
        const std::string what = "type " + std::to_string(c.type) + " flags " + std::to_string(c.flags);
        t.tree->info->attrs[t.parity]->pred_type = c.type;
        t.tree->info->attrs[t.parity]->attr_flags = c.flags;
        qz_split *sp = qz_best_split(g1, t.parity);
        ASSERT_NE(sp, nullptr) << what;
        ASSERT_EQ(sp->map->n_out, 2) << what;
        // {1, 2} against {3, 4, 5}
        EXPECT_EQ(qz_split_child(sp, 1), qz_split_child(sp, 2)) << what;
        EXPECT_EQ(qz_split_child(sp, 3), qz_split_child(sp, 5)) << what;
        EXPECT_NE(qz_split_child(sp, 1), qz_split_child(sp, 3)) << what;
        growth_near(sp->stat, 39.19749974795846, what + " chi-square");
        growth_near(sp->p1, 3.830304146327535e-10, what + " p");
        EXPECT_EQ(sp->multiplier, c.factor) << what;
        growth_near(sp->pvalue, c.adjusted, what + " adjusted p");
        qz_split_free(sp);
    }
    // At g = 2 every parity holds records: the factors of 6 categories.
    t.tree->info->attrs[t.parity]->pred_type = 2;
    qzt *g2 = child(t.tree, 1);
    ASSERT_EQ(qz_node_stats_from_crosstab(g2), 0);
    EXPECT_EQ(qz_present_categories(g2, t.parity), 6);
    EXPECT_EQ(qz_present_categories(g1, t.parity), 5);
}

namespace {

// An ordered answer 1..5 with missing records, typed floating: the counts
// of growth_reference.py.
struct floating_tree : tree_fixture {
    int32_t answer = -1, y = -1;
    floating_tree()
    {
        src.field("answer", V_INT32);
        src.field("y", V_STRING);
        const int counts[6][2] = {{16, 15}, {40, 5}, {44, 8}, {30, 30}, {6, 40}, {4, 36}};
        for (int a = 0; a <= 5; ++a)
            for (int k = 0; k < 2; ++k)
                for (int i = 0; i < counts[a][k]; ++i)
                    src.add({a == 0 ? v_none() : v_int(V_INT32, a), src.text(k ? "yes" : "no")});
        if (!import())
            return;
        answer = data->field("answer");
        y = data->field("y");
        tree = qz_tree_create(data->d);
        if (!tree)
            return;
        qz_tree_set_ctx(tree, host.ctx);
        // Typed floating, the missing values not asked for as a category.
        tree->info->attrs[answer]->pred_type = 1;
        tree->info->attrs[answer]->attr_flags = 8;
        qz_tree_set_target(tree, y);
    }
};

} // namespace

TEST(GrowthCases, FloatingCategoryMergesAndPlacesItsMissingRecords)
{
    floating_tree t;
    ASSERT_NE(t.tree, nullptr);
    ASSERT_EQ(qz_node_stats_from_crosstab(t.tree), 0);
    // The missing category is one of the floating predictor's groups.
    EXPECT_EQ(qz_field_first_group(t.tree, t.answer), 0);
    qz_split *sp = qz_best_split(t.tree, t.answer);
    ASSERT_NE(sp, nullptr);
    // {1, 2} / {missing, 3} / {4, 5}: the neighbours merge by their pair
    // tests, the missing records join the group they are most like.
    ASSERT_EQ(sp->map->n_out, 3);
    EXPECT_EQ(qz_split_child(sp, 1), qz_split_child(sp, 2));
    EXPECT_EQ(qz_split_child(sp, 0), qz_split_child(sp, 3));
    EXPECT_EQ(qz_split_child(sp, 4), qz_split_child(sp, 5));
    EXPECT_NE(qz_split_child(sp, 1), qz_split_child(sp, 3));
    EXPECT_NE(qz_split_child(sp, 3), qz_split_child(sp, 4));
    growth_near(sp->stat, 102.54901080116069, "chi-square");
    EXPECT_EQ(sp->df, 2);
    growth_near(sp->p1, 5.392190689687015e-23, "p");
    // Floating: 6 categories (the missing one among them) into 3 groups.
    EXPECT_EQ(sp->multiplier, 22.0);
    growth_near(sp->pvalue, 1.1862819517311434e-21, "adjusted p");
    // Grown, every record is in a group: the children hold all 274.
    int32_t count = 0;
    qz_split **list = qz_tree_eval(t.tree, &count);
    ASSERT_GE(count, 1);
    ASSERT_EQ(list[0]->predictor, t.answer);
    t.tree = qz_tree_grow(t.tree, list, count);
    qz_split_list_free(list, count);
    ASSERT_NE(t.tree, nullptr);
    long held = 0;
    for (int32_t g = 0; g < 3; ++g) {
        const qzc *st = child(t.tree, g)->stats;
        held += st->cls[st->nclass].count;
    }
    EXPECT_EQ(held, 274);
    qz_split_free(sp);
}

namespace {

// UCBAdmissions: department, gender, admitted and rejected counts.
struct ucb_cell {
    const char *dept, *gender;
    int admitted, rejected;
};
const ucb_cell ucb[] = {{"A", "Male", 512, 313}, {"A", "Female", 89, 19},  {"B", "Male", 353, 207},
                        {"B", "Female", 17, 8},  {"C", "Male", 120, 205},  {"C", "Female", 202, 391},
                        {"D", "Male", 138, 279}, {"D", "Female", 131, 244}, {"E", "Male", 53, 138},
                        {"E", "Female", 94, 299}, {"F", "Male", 22, 351},  {"F", "Female", 24, 317}};

// The table as 24 rows with a frequency Freq, or as 4,526 rows.
struct ucb_tree : tree_fixture {
    explicit ucb_tree(bool table)
    {
        src.field("Admit", V_STRING);
        src.field("Gender", V_STRING);
        src.field("Dept", V_STRING);
        if (table)
            src.field("Freq", V_DOUBLE);
        for (const ucb_cell &c : ucb)
            for (int k = 0; k < 2; ++k) {
                const char *admit = k ? "Rejected" : "Admitted";
                int n = k ? c.rejected : c.admitted;
                if (table)
                    src.add({src.text(admit), src.text(c.gender), src.text(c.dept), v_real(V_DOUBLE, n)});
                else
                    growth_rows(src, n, {admit, c.gender, c.dept});
            }
        if (!import())
            return;
        tree = make_tree(data->d, host.ctx, data->field("Admit"));
        // Kind 2: the weighting dialog's weight as frequency.
        if (tree && table)
            qz_tree_set_weight(tree, data->field("Freq"), 2, 1.0);
    }
};

// The tree as text: each node's weighted size and each current split's
// predictor, groups and figures.
std::string ucb_shape(const qzt *n, int depth = 0)
{
    char buf[256];
    const qzc *st = n->stats;
    std::snprintf(buf, sizeof buf, "%*s%.0f", depth * 2, "", st ? st->cls[st->nclass].weight : -1.0);
    std::string out = buf;
    if (n->nsplits == 0)
        return out + "\n";
    const qz_split *sp = n->splits[n->cur_split];
    std::snprintf(buf, sizeof buf, " split %s groups %d df %d stat %.9g p %.9g\n", qz_field_name(n, sp->predictor),
                  sp->map->n_out, sp->df, sp->stat, sp->pvalue);
    out += buf;
    for (int32_t g = 0; g < sp->map->n_out; ++g)
        out += ucb_shape(sp->children[g], depth + 1);
    return out;
}

} // namespace

TEST(GrowthCases, FrequencyTableGrowsTheTreeOfItsRecords)
{
    ucb_tree table(true), rows(false);
    ASSERT_NE(table.tree, nullptr);
    ASSERT_NE(rows.tree, nullptr);
    // The automatic smallest node to split comes from the cases: the square
    // root of 4,526 in both.
    EXPECT_EQ(rows.tree->info->min_split_size, 67);
    EXPECT_EQ(table.tree->info->min_split_size, 67);
    EXPECT_EQ(qz_node_size(table.tree), 4526.0);
    table.tree = spec_grow_all(table.tree);
    rows.tree = spec_grow_all(rows.tree);
    const std::string shape = ucb_shape(rows.tree);
    EXPECT_EQ(ucb_shape(table.tree), shape);
    EXPECT_EQ(growth_leaves(rows.tree), 5) << shape;
    EXPECT_EQ(growth_leaves(table.tree), 5);
    // The A/B node: 8 rows, 1,518 cases, split on Gender.
    const int32_t dept = table.data->field("Dept");
    qzt *ab = growth_child_of(table.tree, growth_cat(table, dept, "A"));
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(growth_child_of(table.tree, growth_cat(table, dept, "B")), ab);
    EXPECT_EQ(ab->stats->cls[ab->stats->nclass].count, 8);
    EXPECT_EQ(qz_node_size(ab), 1518.0);
    ASSERT_EQ(ab->nsplits, 1) << ucb_shape(table.tree);
    EXPECT_STREQ(qz_field_name(ab, ab->splits[0]->predictor), "Gender");
    EXPECT_NEAR(ab->splits[0]->pvalue, 7.6e-05, 0.05e-05);
    // The minimum group counts cases too: 100 keeps A/B's 133 women (4
    // rows) a group of their own in both forms, 140 merges them.
    for (int32_t min_group : {100, 140}) {
        for (ucb_tree *t : {&table, &rows}) {
            qz_node_drop_splits(t->tree, -1);
            t->tree->info->min_group = min_group;
            t->tree = spec_grow_all(t->tree);
        }
        EXPECT_EQ(ucb_shape(table.tree), ucb_shape(rows.tree)) << min_group;
        EXPECT_EQ(growth_leaves(table.tree), min_group == 100 ? 5 : 4) << ucb_shape(table.tree);
    }
    // A user's own smallest node stays when the weight changes; the
    // automatic one follows the cases again without the weight.
    table.tree->info->min_split_size = 30;
    qz_tree_set_weight(table.tree, -1, 0, 1.0);
    EXPECT_EQ(table.tree->info->min_split_size, 30);
    table.tree->info->min_split_size = 20;
    qz_tree_set_weight(table.tree, table.data->field("Freq"), 0, 1.0);
    EXPECT_EQ(table.tree->info->min_split_size, 67); // kind 0 counts as frequency too
    qz_tree_set_weight(table.tree, -1, 0, 1.0);
    EXPECT_EQ(table.tree->info->min_split_size, 20);
}

namespace {

// Every figure of a tree, exactly: each node's class counts and weights,
// each split's tests, for every split of every node.
std::string growth_figures(const qzt *n)
{
    std::string out;
    char buf[512];
    if (const qzc *st = n->stats)
        for (int32_t c = 0; c <= st->nclass; ++c) {
            std::snprintf(buf, sizeof buf, " %d:%.17g", st->cls[c].count, st->cls[c].weight);
            out += buf;
        }
    out += "\n";
    for (int32_t k = 0; k < n->nsplits; ++k) {
        const qz_split *sp = n->splits[k];
        std::snprintf(buf, sizeof buf, "split %d stat %.17g p1 %.17g p2 %.17g m %.17g p %.17g df %d\n", sp->predictor,
                      sp->stat, sp->p1, sp->p2, sp->multiplier, sp->pvalue, sp->df);
        out += buf;
        for (int32_t g = 0; g < sp->map->n_out; ++g)
            out += growth_figures(sp->children[g]);
    }
    return out;
}

} // namespace

TEST(GrowthCases, SavedWeightedTreeKeepsEveryFigure)
{
    ucb_tree table(true);
    ASSERT_NE(table.tree, nullptr);
    // Weights that single precision does not hold.
    qz_tree_set_weight(table.tree, table.data->field("Freq"), 1, 1.0 / 3.0);
    table.tree = spec_grow_all(table.tree);
    ASSERT_GT(table.tree->nsplits, 0);
    const std::string before = growth_figures(table.tree);
    std::string base = table.data->path.substr(0, table.data->path.size() - 4);
    ASSERT_EQ(qz_tree_save(base.c_str(), table.tree), 0);
    qzt *again = nullptr;
    ASSERT_EQ(qz_tree_open(table.host.handle, base.c_str(), &again), 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(growth_figures(again), before);
    EXPECT_EQ(again->info->weight_factor, 1.0 / 3.0);
    qz_tree_close(again);
    std::remove((base + ".qzt").c_str());
}

namespace {

std::string growth_file(const std::string &path)
{
    std::string out;
    if (FILE *fp = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0)
            out.append(buf, n);
        std::fclose(fp);
    }
    return out;
}

bool growth_copy(const std::string &from, const std::string &to)
{
    const std::string bytes = growth_file(from);
    FILE *fp = std::fopen(to.c_str(), "wb");
    if (!fp)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    return std::fclose(fp) == 0 && ok && !bytes.empty();
}

} // namespace

// A tree file written before the weights were kept in double precision
// (the bank example as it was committed) still reads; saved again it
// holds the current statistics blocks and reads back with the same figures.
TEST(GrowthCases, TreeFileWithSinglePrecisionWeightsStillReads)
{
    const std::string old_base = std::string(TEST_SOURCE_DIR) + "/../data/qz/bank_single_precision";
    char dir[] = "/tmp/qz_growth_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string base = std::string(dir) + "/bank", again_base = std::string(dir) + "/again";
    ASSERT_TRUE(growth_copy(old_base + ".qzt", base + ".qzt"));
    ASSERT_TRUE(growth_copy(old_base + ".qzd", base + ".qzd"));
    ASSERT_TRUE(growth_copy(old_base + ".qzd", again_base + ".qzd"));
    const std::string old_bytes = growth_file(base + ".qzt");
    EXPECT_NE(old_bytes.find("\x4B\x0D", 0, 2), std::string::npos);
    test_host host;
    qzt *old_tree = nullptr;
    ASSERT_EQ(qz_tree_open(host.handle, base.c_str(), &old_tree), 0);
    ASSERT_NE(old_tree, nullptr);
    ASSERT_NE(old_tree->stats, nullptr);
    const std::string figures = growth_figures(old_tree);
    ASSERT_EQ(qz_tree_save(again_base.c_str(), old_tree), 0);
    EXPECT_NE(growth_file(again_base + ".qzt").find("\x4B\x12", 0, 2), std::string::npos);
    qzt *again = nullptr;
    ASSERT_EQ(qz_tree_open(host.handle, again_base.c_str(), &again), 0);
    EXPECT_EQ(growth_figures(again), figures);
    qz_tree_close(again);
    qz_tree_close(old_tree);
    for (const std::string &f : {base + ".qzt", base + ".qzd", again_base + ".qzt", again_base + ".qzd"})
        std::remove(f.c_str());
    rmdir(dir);
}
