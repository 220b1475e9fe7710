// Forced splits of 2 to 120 groups, checked against reference values
// computed apart from the engine: chi-square, degrees of freedom, p-values
// and the Bonferroni adjustment. Splits of a 10-category predictor into
// more groups than it has categories name groups that no category reaches:
// they are not counted as formed groups and raise no assertion.
#include "qz_crunch.h"
#include "qz_label.h"
#include "qz_map.h"
#include "qz_stats.h"

#include "massert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "forcesplit_reference.h"
#include "qz_test_tree.h"

using namespace qzt_fix;

namespace {

int g_asserts = 0;
void count_assert(const char *, const char *, int)
{
    ++g_asserts;
}

constexpr int kCategories = 120;
constexpr int kClasses = 3;
constexpr int kV = 10;

// Records of category i (1..120) of x in class c (0..2); v = (i - 1) % 10 + 1.
int cell_count(int i, int c)
{
    return 1 + (i * 7 + c * 13 + (i * i) % 11 * (c + 1)) % 6;
}

// x and v ordinal predictors with one group per category, y the target.
struct forced_tree : tree_fixture {
    int32_t x = -1, v = -1, y = -1;
    forced_tree()
    {
        src.field("x", V_INT32);
        src.field("v", V_INT32);
        src.field("y", V_STRING);
        const char *const classes[] = {"a", "b", "c"};
        for (int i = 1; i <= kCategories; ++i)
            for (int c = 0; c < kClasses; ++c)
                for (int n = 0; n < cell_count(i, c); ++n)
                    src.add({v_int(V_INT32, i), v_int(V_INT32, (i - 1) % kV + 1), src.text(classes[c])});
        if (!import())
            return;
        x = data->field("x");
        v = data->field("v");
        y = data->field("y");
        tree = qz_tree_create(data->d);
        qz_tree_set_ctx(tree, host.ctx);
        qz_attr *ax = qz_node_info(tree)->attrs[x];
        ax->initial_map = ax->current_map = 0;
        qz_tree_set_target(tree, y);
        if (qz_node_crunch(tree) != 0) {
            qz_tree_free(tree);
            tree = nullptr;
        }
    }
};

bool near_rel(double got, double want, double rel)
{
    return std::fabs(got - want) <= rel * std::fabs(want) + 1e-300;
}

// A chi-square far below its degrees of freedom gets p = 1 outright (the
// tail is then within a few millionths of 1).
bool near_p(double got, double want)
{
    return near_rel(got, want, 1e-9) || (got == 1.0 && want > 0.99999);
}

// The split of field f whose category i goes to group_of(i) (categories of
// the identity map, 0 the missing one, left out).
template <class F> void check(forced_tree &t, int32_t f, int ncat, const forced_case &c, F group_of)
{
    qzi *info = qz_node_info(t.tree);
    for (int type : {2, 0}) {
        info->attrs[f]->pred_type = type;
        // One member list per group (-1 ends a list), empty ones included.
        std::vector<std::vector<int32_t>> lists(static_cast<size_t>(c.k));
        for (int i = 1; i <= ncat; ++i)
            lists[static_cast<size_t>(group_of(i))].push_back(i);
        std::vector<const int32_t *> ptrs;
        for (auto &l : lists) {
            l.push_back(-1);
            ptrs.push_back(l.data());
        }
        ptrs.push_back(nullptr);
        qz_split *s = qz_split_create(f, qz_map_from_lists(nullptr, ptrs.data()));
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->map, nullptr);
        ASSERT_EQ(s->map->n_out, c.k);
        g_asserts = 0;
        ASSERT_EQ(qz_split_pvalue(t.tree, s), 0) << c.k;
        EXPECT_EQ(g_asserts, 0) << "k " << c.k;
        EXPECT_TRUE(near_rel(s->stat1, c.x2, 1e-11)) << "k " << c.k << ": " << s->stat1 << " vs " << c.x2;
        EXPECT_EQ(s->df1a, c.df1) << c.k;
        EXPECT_EQ(s->df2a, c.df2) << c.k;
        EXPECT_TRUE(near_p(s->p1, c.p1)) << "k " << c.k << ": " << s->p1 << " vs " << c.p1;
        EXPECT_TRUE(near_p(s->p2, c.p2)) << "k " << c.k << ": " << s->p2 << " vs " << c.p2;
        // The free multiplier is an alternating sum of large powers: double
        // arithmetic keeps about ten digits of it.
        const double m = type == 2 ? c.ordinal : c.free;
        EXPECT_TRUE(near_rel(s->multiplier, m, type == 2 ? 1e-12 : 1e-9)) << "k " << c.k << " type " << type << ": " << s->multiplier
                                                       << " vs " << m;
        const double p = c.p2 < c.p1 ? c.p2 : c.p1;
        EXPECT_TRUE(near_p(s->pvalue, std::min(1.0, m * p))) << "k " << c.k << " type " << type;
        qz_split_free(s);
    }
}

// x (120 categories): category i to group (i - 1) % k. v (10 categories)
// into k groups numbered 0..k-1, only min(k, 10) of them reached by a
// category: the others are not counted as formed groups.
TEST(ForcedSplit, TwoTo120Groups)
{
    forced_tree t;
    ASSERT_NE(t.tree, nullptr);
    struct predictor {
        int32_t field;
        int ncat;
        const forced_case *begin, *end;
        int (*group_of)(int i, int k);
    };
    const predictor predictors[] = {
        {t.x, kCategories, std::begin(kSplitsOfX), std::end(kSplitsOfX), [](int i, int k) { return (i - 1) % k; }},
        {t.v, kV, std::begin(kSplitsOfV), std::end(kSplitsOfV),
         [](int j, int k) { return k < kV ? (j - 1) % k : (j - 1) * (k - 1) / (kV - 1); }},
    };
    massert_hook_fn old = massert_set_hook(count_assert);
    for (const predictor &p : predictors) {
        ASSERT_EQ(qz_field_shown_groups(t.tree, p.field), p.ncat);
        for (const forced_case *c = p.begin; c != p.end; ++c)
            check(t, p.field, p.ncat, *c, [&](int i) { return p.group_of(i, c->k); });
    }
    massert_set_hook(old);
}

} // namespace
