// Split tests over hand-made cross-tabulations: chi-square with its degrees
// of freedom, the F test, entropy and variance reduction, the Bonferroni
// adjustment, and the grouping p-value used while merging. Reference values
// were computed with SciPy (chi2_contingency, f_oneway) on the same tables.
#include "qz_stats.h"

#include "massert.h"
#include "qz_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

int g_asserts = 0;
void count_assert(const char *, const char *, int)
{
    ++g_asserts;
}

// A tree over two fields: predictor 0 with values 1..npred, target 1 with
// values 1..ntarget (no missing records). Categories are 1.. on both; the
// identity maps have one group per category plus group 0.
struct SplitTree {
    qzd *data = nullptr;
    qzt *root = nullptr;
    qzi *info = nullptr;

    SplitTree(int npred, int ntarget, bool continuous)
    {
        std::vector<double> pv, tv;
        std::vector<int> pc, tc;
        for (int i = 1; i <= npred; ++i) {
            pv.push_back(i);
            pc.push_back(1);
        }
        for (int i = 1; i <= ntarget; ++i) {
            tv.push_back(i);
            tc.push_back(1);
        }
        data = make_data({{"P", V_INT32, pv, pc, 0, 4}, {"T", V_INT32, tv, tc, 0, 4}}, 100);
        root = qz_tree_create(data);
        info = root->info;
        info->target = 1;
        info->attrs[1]->current_map = continuous ? 1 : 0;
        info->attrs[0]->first_group = 1;
        info->attrs[1]->first_group = 1;
        root->crosstabs = qz_crosstabs_alloc(2);
        int32_t ndv = info->attrs[1]->map->n_out;
        root->crosstabs->tabs[0] = qz_xtab_create(npred + 1, continuous ? -1 : ndv, 0);
        info->target_groups = ndv;
    }
    ~SplitTree()
    {
        qz_node_free(root);
        qz_data_free(data);
    }
    qz_xtab *pred() { return root->crosstabs->tabs[0]; }
    // Row i of the predictor table gets class counts (weights = factor x count).
    void row(int i, std::vector<int> counts, double factor = 1.0)
    {
        qz_xtab *x = pred();
        qz_class *r = x->cells + static_cast<size_t>(i) * x->ncells;
        for (size_t c = 0; c < counts.size(); ++c) {
            r[c + 1] = {counts[c], factor * counts[c]};
            r[x->ncells - 1].count += counts[c];
            r[x->ncells - 1].weight += factor * counts[c];
        }
    }
    void values(int i, std::vector<double> xs)
    {
        for (double v : xs)
            qz_acc_add(&pred()->accs[i], v, 1.0);
    }
};

// The categorical table most cases use: 3 categories of 4 with records.
void three_rows(SplitTree &t, double factor)
{
    t.row(1, {10, 20, 30}, factor);
    t.row(2, {20, 10, 30}, factor);
    t.row(3, {5, 5, 5}, factor);
}

// The continuous groups most cases use.
void nine_values(SplitTree &t)
{
    t.values(1, {1, 2, 3});
    t.values(2, {4, 5, 6});
    t.values(3, {7, 8, 9});
}

// A split of field 0 from group member lists.
qz_split *group_split(std::vector<std::vector<int32_t>> groups)
{
    std::vector<std::vector<int32_t>> lists = groups;
    std::vector<const int32_t *> ptrs;
    for (auto &l : lists) {
        l.push_back(-1);
        ptrs.push_back(l.data());
    }
    ptrs.push_back(nullptr);
    return qz_split_create(0, qz_map_from_lists(nullptr, ptrs.data()));
}

TEST(SplitTest, ChiSquareWithWeightsAndBonferroni)
{
    SplitTree t(4, 3, false);
    three_rows(t, 1.5);
    qz_split *s = group_split({{1, 3}, {2, 4}});
    ASSERT_EQ(qz_split_pvalue(t.root, s), 0);
    EXPECT_EQ(s->stat_kind, 0);
    EXPECT_NEAR(s->stat1, 8.901098901098901, 1e-12);
    EXPECT_EQ(s->stat2, s->stat1);
    // 2 groups x 3 classes (class 0 empty): 2 degrees of freedom; with the
    // 3 categories of the predictor that hold records (of 4 shown) 4:
    // Q(x, 4) = exp(-x/2) (1 + x/2).
    EXPECT_EQ(s->df1a, 2);
    EXPECT_EQ(s->df1b, 0);
    EXPECT_EQ(s->df2a, 4);
    EXPECT_NEAR(s->p1, 0.011672151937889721, 1e-9 * 0.0117);
    EXPECT_NEAR(s->p2, 0.06361964133179453, 1e-9 * 0.064);
    EXPECT_EQ(s->stat, s->stat1);
    EXPECT_EQ(s->df, 2);
    // Ordinal predictor, the 3 categories with records into 2 groups:
    // choose(2, 1) = 2 (the empty fourth is no way of grouping).
    EXPECT_EQ(s->multiplier, 2.0);
    EXPECT_NEAR(s->pvalue, 2 * 0.011672151937889721, 1e-9 * 0.035);
    qz_split_free(s);
}

TEST(SplitTest, SameProportionsGiveZeroAndOne)
{
    SplitTree t(3, 2, false);
    t.row(1, {10, 30});
    t.row(2, {5, 15});
    t.row(3, {1, 3});
    qz_split *s = group_split({{1}, {2, 3}});
    ASSERT_EQ(qz_split_pvalue(t.root, s), 0);
    EXPECT_NEAR(s->stat1, 0.0, 1e-12);
    EXPECT_EQ(s->df1a, 1);
    EXPECT_NEAR(s->p1, 1.0, 1e-12);
    EXPECT_EQ(s->pvalue, 1.0);
    qz_split_free(s);
}

TEST(SplitTest, EmptyClassColumnKeepsDegreesOfFreedom)
{
    // 2 x 2 table: one degree of freedom; a third class that no record has
    // changes nothing.
    for (int ntarget : {2, 3}) {
        SplitTree t(2, ntarget, false);
        t.row(1, {10, 30});
        t.row(2, {25, 5});
        qz_split *s = group_split({{1}, {2}});
        ASSERT_EQ(qz_split_pvalue(t.root, s), 0);
        EXPECT_EQ(s->df1a, 1) << ntarget;
        qz_split_free(s);
    }
}

TEST(SplitTest, AdjustedPValueNeverAboveOne)
{
    SplitTree t(4, 2, false);
    t.row(1, {10, 12});
    t.row(2, {11, 10});
    t.row(3, {9, 11});
    t.row(4, {10, 10});
    t.info->attrs[0]->pred_type = 0; // free: S(4, 2) = 7
    qz_split *s = group_split({{1, 3}, {2, 4}});
    ASSERT_EQ(qz_split_pvalue(t.root, s), 0);
    EXPECT_GT(s->p1, 0.2);
    EXPECT_EQ(s->multiplier, 7.0);
    EXPECT_EQ(s->pvalue, 1.0);
    qz_split_free(s);
}

TEST(SplitTest, FewerCategoriesThanGroupsNeverGivesZero)
{
    // A forced split names 3 groups while only 2 categories hold records
    // (the third group takes none): the multiplier stays at least 1, the
    // p-value is not wiped out, and the count of categories is no fault.
    SplitTree t(3, 2, false);
    t.row(1, {30, 2});
    t.row(2, {2, 30});
    g_asserts = 0;
    massert_hook_fn old = massert_set_hook(count_assert);
    for (int type : {0, 1, 2}) {
        t.info->attrs[0]->pred_type = type;
        qz_split *s = group_split({{1}, {2}, {3}});
        ASSERT_EQ(qz_split_pvalue(t.root, s), 0);
        EXPECT_EQ(s->multiplier, 1.0) << type;
        EXPECT_LT(s->p1, 1e-6) << type;
        EXPECT_EQ(s->pvalue, s->p1) << type;
        EXPECT_GT(s->pvalue, 0.0) << type;
        EXPECT_LE(s->pvalue, 1.0) << type;
        qz_split_free(s);
    }
    massert_set_hook(old);
    EXPECT_EQ(g_asserts, 0);
}

TEST(SplitTest, ExhaustiveMultipliersAndFactor)
{
    SplitTree t(4, 3, false);
    three_rows(t, 1.0);
    t.info->exhaustive = 1;
    t.info->pvalue_factor = 0.5;
    struct {
        int type;
        double m;
    } cases[] = {{0, 3 * 2 * 4 / 6.0}, {1, 3}, {2, 3}, {3, 1}, {4, 1}, {5, 1}};
    for (auto c : cases) {
        t.info->attrs[0]->pred_type = c.type;
        qz_split *s = group_split({{1, 3}, {2, 4}});
        ASSERT_EQ(qz_split_pvalue(t.root, s), 0);
        EXPECT_EQ(s->multiplier, c.m) << c.type;
        EXPECT_NEAR(s->pvalue, 0.5 * c.m * s->p1, 1e-15) << c.type;
        qz_split_free(s);
    }
}

TEST(SplitTest, MethodOneIsUnadjusted)
{
    SplitTree t(4, 3, false);
    three_rows(t, 1.0);
    t.info->test_method = 1;
    qz_split *s = group_split({{1, 3}, {2, 4}});
    ASSERT_EQ(qz_split_pvalue(t.root, s), 0);
    EXPECT_EQ(s->multiplier, 1.0);
    EXPECT_EQ(s->pvalue, s->p1);
    // The split's own method wins over the tree's.
    s->method = 0;
    ASSERT_EQ(qz_split_pvalue(t.root, s), 0);
    EXPECT_EQ(s->multiplier, 2.0);
    s->method = 7;
    EXPECT_EQ(qz_split_pvalue(t.root, s), -1);
    EXPECT_EQ(s->pvalue, 1.0);
    EXPECT_EQ(s->stat1, 0.0);
    qz_split_free(s);
}

TEST(SplitTest, EntropyReduction)
{
    SplitTree t(4, 3, false);
    three_rows(t, 1.5);
    t.info->test_method = 2;
    qz_split *s = group_split({{1, 3}, {2, 4}});
    ASSERT_EQ(qz_split_pvalue(t.root, s), 0);
    EXPECT_EQ(s->stat_kind, 2);
    EXPECT_NEAR(s->stat1, 1.5175287893989995, 1e-12);
    EXPECT_NEAR(s->stat2, 1.4850785743500448, 1e-12);
    EXPECT_NEAR(s->pvalue, 2.13835910564874, 1e-10);
    EXPECT_EQ(s->p1, s->pvalue);
    EXPECT_EQ(s->stat, 0.0);
    EXPECT_EQ(s->multiplier, 1.0);
    EXPECT_EQ(s->df, 0);
    qz_split_free(s);
    // No weight at all: the test fails.
    SplitTree e(2, 2, false);
    e.info->test_method = 2;
    qz_split *s2 = group_split({{1}, {2}});
    EXPECT_EQ(qz_split_pvalue(e.root, s2), -1);
    qz_split_free(s2);
}

TEST(SplitTest, FTestBothDegreesOfFreedom)
{
    SplitTree t(3, 9, true);
    nine_values(t);
    qz_split *s = group_split({{1}, {2, 3}});
    ASSERT_EQ(qz_split_pvalue(t.root, s), 0);
    EXPECT_EQ(s->stat_kind, 1);
    // Groups {1,2,3} and {4..9}: BSS 40.5, WSS 19.5.
    EXPECT_EQ(s->df1a, 7);
    EXPECT_EQ(s->df1b, 1);
    EXPECT_NEAR(s->stat1, 14.53846153846154, 1e-12);
    EXPECT_NEAR(s->p1, 0.0066026559272444225, 1e-9 * 0.0066);
    // With the predictor's 3 shown categories.
    EXPECT_EQ(s->df2a, 6);
    EXPECT_EQ(s->df2b, 2);
    EXPECT_NEAR(s->stat2, 6.230769230769232, 1e-12);
    EXPECT_NEAR(s->p2, 0.03432812499999999, 1e-9 * 0.034);
    EXPECT_EQ(s->df, 7);
    EXPECT_EQ(s->df_b, 1);
    EXPECT_EQ(s->multiplier, 2.0); // ordinal, 3 categories into 2 groups: choose(2, 1)
    qz_split_free(s);
}

// A group whose values are all equal (a single record, or all zeros) is a
// group of the one-way analysis of variance like any other. With two
// numerator degrees of freedom the F upper tail is (1 + F)^(-d2/2).
TEST(SplitTest, ConstantGroupsTakePart)
{
    struct Case {
        std::vector<std::vector<double>> groups;
        int32_t df1a;
        double f;
    };
    const Case cases[] = {
        // Means 2, 5, 20 over 7 records: BSS 487 - 1681/7, WSS 4.
        {{{1, 2, 3}, {4, 5, 6}, {20}}, 4, (487.0 - 1681.0 / 7.0) / 2.0 / (4.0 / 4.0)},
        // Means 0, 2, 5 over 9 records: BSS 38, WSS 4.
        {{{0, 0, 0}, {1, 2, 3}, {4, 5, 6}}, 6, 38.0 / 2.0 / (4.0 / 6.0)},
    };
    for (const Case &c : cases) {
        SplitTree t(3, 9, true);
        for (size_t g = 0; g < c.groups.size(); ++g)
            t.values(static_cast<int>(g + 1), c.groups[g]);
        qz_split *s = group_split({{1}, {2}, {3}});
        ASSERT_EQ(qz_split_pvalue(t.root, s), 0);
        EXPECT_EQ(s->df1b, 2);
        EXPECT_EQ(s->df1a, c.df1a);
        EXPECT_NEAR(s->stat1, c.f, 1e-9 * c.f);
        const double p = std::pow(1.0 + c.f * 2.0 / c.df1a, -c.df1a / 2.0);
        EXPECT_NEAR(s->p1, p, 1e-9 * p);
        qz_split_free(s);
    }
}

TEST(SplitTest, HugeWeightsKeepTheDegreesOfFreedomInRange)
{
    SplitTree t(2, 9, true);
    for (double y : {1.0, 2.0, 4.0})
        qz_acc_add(&t.pred()->accs[1], y, 1e10);
    for (double y : {5.0, 7.0})
        qz_acc_add(&t.pred()->accs[2], y, 1e10);
    qz_split *s = group_split({{1}, {2}});
    ASSERT_EQ(qz_split_pvalue(t.root, s), 0);
    EXPECT_EQ(s->df1a, INT32_MAX);
    EXPECT_EQ(s->df1b, 1);
    EXPECT_GE(s->p1, 0.0);
    EXPECT_LT(s->p1, 1e-6);
    qz_split_free(s);
}

TEST(SplitTest, VarianceReduction)
{
    SplitTree t(3, 9, true);
    nine_values(t);
    t.info->test_method = 2;
    qz_split *s = group_split({{1}, {2, 3}});
    ASSERT_EQ(qz_split_pvalue(t.root, s), 0);
    EXPECT_EQ(s->stat_kind, 3);
    EXPECT_DOUBLE_EQ(s->stat1, 19.5);
    EXPECT_DOUBLE_EQ(s->stat2, 60.0);
    EXPECT_DOUBLE_EQ(s->pvalue, 67.5);
    qz_split_free(s);
}

TEST(SplitTest, NoTargetResetsTheFields)
{
    SplitTree t(2, 2, false);
    t.info->target = -1;
    qz_split *s = group_split({{1}, {2}});
    s->stat1 = 5;
    s->pvalue = 0.01;
    s->df = 3;
    ASSERT_EQ(qz_split_pvalue(t.root, s), 0);
    EXPECT_EQ(s->stat1, 0.0);
    EXPECT_EQ(s->pvalue, 1.0);
    EXPECT_EQ(s->multiplier, 1.0);
    EXPECT_EQ(s->df, 0);
    qz_split_free(s);
}

TEST(GroupPValue, ChiSquareAndF)
{
    SplitTree t(4, 3, false);
    three_rows(t, 1.5);
    qz_tables tables{};
    qz_split *s = group_split({{1, 3}, {2, 4}});
    EXPECT_NEAR(qz_group_pvalue(t.root, s, &tables), 0.011672151937889721, 1e-11);
    // One group: no degrees of freedom.
    qz_split *one = group_split({{1, 2, 3, 4}});
    EXPECT_EQ(qz_group_pvalue(t.root, one, &tables), 1.0);
    qz_split_free(s);
    qz_split_free(one);

    SplitTree c(3, 9, true);
    nine_values(c);
    qz_split *f = group_split({{1}, {2, 3}});
    EXPECT_NEAR(qz_group_pvalue(c.root, f, &tables), 0.0066026559272444225, 1e-11);
    qz_split *lone = group_split({{1, 2, 3}});
    EXPECT_EQ(qz_group_pvalue(c.root, lone, &tables), 1.0);
    qz_split_free(f);
    qz_split_free(lone);
    qz_tables_free(&tables);
    EXPECT_EQ(tables.cells, nullptr);
}

} // namespace
