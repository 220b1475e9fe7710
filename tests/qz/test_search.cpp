// The split search: results against an independent computation (SciPy) on
// fixtures with planted structure, the order of candidates, and the
// behaviours of merging: ties, exhaustive search, minimum group size, the
// floating missing category, clustering and cancellation.
#include "qz_ctx.h"
#include "qz_inst.h"
#include "qz_search.h"
#include "qz_tree_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

struct Fixture {
    std::string name;
    TreeSpec spec;
    std::vector<SplitExpect> expects;
};

std::vector<Fixture> load_reference()
{
    std::ifstream in(std::string(TEST_DATA_DIR) + "/qz/split_reference.txt");
    std::vector<Fixture> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string word;
        ls >> word;
        if (word == "fixture") {
            Fixture fx;
            std::string kind;
            int nf, nrec;
            ls >> fx.name >> kind >> nf >> fx.spec.target >> nrec;
            fx.spec.cont = kind == "cont";
            out.push_back(fx);
        } else if (word == "ncat" || word == "types") {
            auto &v = word == "ncat" ? out.back().spec.ncat : out.back().spec.pred_type;
            int x;
            while (ls >> x)
                v.push_back(x);
        } else if (word == "rec") {
            TreeSpec &s = out.back().spec;
            std::vector<int> r(s.ncat.size());
            for (int &c : r)
                ls >> c;
            double y, w;
            ls >> y >> w;
            s.rec.push_back(r);
            s.y.push_back(y);
            s.w.push_back(w);
        } else if (word == "expect") {
            out.back().expects.push_back(read_split_expect(ls));
        }
    }
    return out;
}

// A categorical fixture: target field 0 with classes 1..k, predictor field
// 1 with the given class counts per category (rows: categories 1..n, or
// 0..n-1 when missing is set).
TreeSpec counts_spec(const std::vector<std::vector<int>> &rows, int type, bool missing = false)
{
    TreeSpec s;
    int k = static_cast<int>(rows[0].size());
    int n = static_cast<int>(rows.size());
    s.ncat = {k + 1, missing ? n : n + 1};
    s.pred_type = {2, type};
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < k; ++c)
            for (int r = 0; r < rows[i][c]; ++r)
                s.rec.push_back({c + 1, missing ? i : i + 1});
    return s;
}

std::vector<std::vector<int>> best_groups(TreeSpec s, int min_group = 0, int exhaustive = 0,
                                          int flags = 8)
{
    qzt *root = spec_tree(s);
    root->info->min_group = min_group;
    root->info->exhaustive = exhaustive;
    root->info->attrs[1]->attr_flags = flags;
    qz_split *sp = qz_best_split(root, 1);
    std::vector<std::vector<int>> g;
    if (sp)
        g = split_groups(sp);
    qz_split_free(sp);
    spec_free(root);
    return g;
}

} // namespace

TEST(SearchReference, GroupingsAndTestsMatchAnIndependentComputation)
{
    auto fixtures = load_reference();
    ASSERT_EQ(fixtures.size(), 4u);
    for (Fixture &fx : fixtures) {
        qzt *root = spec_tree(fx.spec);
        for (const SplitExpect &e : fx.expects)
            check_split_expect(root, e, fx.spec.cont ? 1 : 0, fx.name + " field " + std::to_string(e.f));
        // The candidate list: the splits that pass, best first.
        int32_t count = -1;
        qz_split **list = qz_tree_eval(root, &count);
        ASSERT_EQ(count, 3) << fx.name;
        for (int i = 1; i < count; ++i)
            EXPECT_LE(list[i - 1]->pvalue, list[i]->pvalue);
        EXPECT_EQ(list[0]->predictor, 1);
        // Growing with the list keeps every candidate.
        qzt *grown = qz_tree_grow(root, list, count);
        ASSERT_NE(grown, nullptr);
        EXPECT_EQ(grown->nsplits, 3);
        qz_split_list_free(list, count);
        spec_free(grown);
    }
}

TEST(SplitCompare, TotalOrder)
{
    struct Row {
        int kind_a;
        double p_a, stat_a;
        int pred_a;
        int kind_b;
        double p_b, stat_b;
        int pred_b;
        int want; // sign
    } rows[] = {
        {0, 0.5, 1, 5, 1, 0.001, 9, 0, -1},  // chi-square before F whatever the p-values
        {0, 0.01, 1, 5, 0, 0.02, 9, 0, -1},  // smaller p first
        {1, 0.02, 1, 5, 1, 0.01, 9, 0, 1},
        {2, 40.0, 1, 5, 2, 30.0, 9, 0, -1},  // reductions: the larger first
        {3, 10.0, 1, 5, 3, 20.0, 9, 0, 1},
        {0, 0.01, 7, 5, 0, 0.01, 3, 0, -1},  // equal p: the larger statistic first
        {0, 0.01, 3, 2, 0, 0.01, 3, 4, -1},  // then the lower predictor
        {0, 0.01, 3, 4, 0, 0.01, 3, 4, 0},
    };
    for (const Row &r : rows) {
        qz_split a{}, b{};
        a.stat_kind = r.kind_a;
        a.pvalue = r.p_a;
        a.stat = r.stat_a;
        a.predictor = r.pred_a;
        b.stat_kind = r.kind_b;
        b.pvalue = r.p_b;
        b.stat = r.stat_b;
        b.predictor = r.pred_b;
        int c = qz_split_compare(&a, &b);
        EXPECT_EQ((c > 0) - (c < 0), r.want);
        int d = qz_split_compare(&b, &a);
        EXPECT_EQ((d > 0) - (d < 0), -r.want);
    }
}

TEST(SearchTies, EqualCandidatesGoByStatisticThenPredictor)
{
    // Fields 1 and 2 carry the same information: equal p-values and
    // statistics; the lower field comes first.
    TreeSpec s;
    s.ncat = {3, 3, 3};
    s.pred_type = {2, 2, 2};
    for (int r = 0; r < 60; ++r)
        s.rec.push_back({1 + (r % 3 == 0), 1 + (r % 3 == 0), 1 + (r % 3 == 0)});
    qzt *root = spec_tree(s);
    int32_t count = 0;
    qz_split **list = qz_tree_eval(root, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(list[0]->pvalue, list[1]->pvalue);
    EXPECT_EQ(list[0]->predictor, 1);
    EXPECT_EQ(list[1]->predictor, 2);
    qz_split_list_free(list, count);
    spec_free(root);
}

TEST(SearchMerging, SmallCases)
{
    // Same distributions: one group, no candidate.
    EXPECT_EQ(best_groups(counts_spec({{10, 10}, {10, 10}, {10, 10}}, 2)).size(), 1u);
    EXPECT_EQ(best_groups(counts_spec({{10, 10}, {10, 10}, {10, 10}}, 0)).size(), 1u);
    // Two categories: merged when alike, kept apart when they differ.
    EXPECT_EQ(best_groups(counts_spec({{10, 11}, {11, 10}}, 2)).size(), 1u);
    EXPECT_EQ(best_groups(counts_spec({{30, 2}, {2, 30}}, 2)).size(), 2u);
    // Ordinal merging only joins neighbours: 1 and 3 alike, 2 different.
    auto g = best_groups(counts_spec({{30, 2}, {2, 30}, {30, 2}}, 2));
    EXPECT_EQ(g.size(), 3u);
    // Free merging joins them; with two classes the categories are ordered
    // by the share of the first class, so category 2 comes first.
    g = best_groups(counts_spec({{30, 2}, {2, 30}, {30, 2}}, 0));
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0], (std::vector<int>{2}));
    EXPECT_EQ(g[1], (std::vector<int>{1, 3}));
    // None: every category its own group.
    EXPECT_EQ(best_groups(counts_spec({{10, 10}, {10, 10}, {10, 10}}, 5)).size(), 3u);
    // No target: no split.
    TreeSpec s = counts_spec({{30, 2}, {2, 30}}, 2);
    qzt *root = spec_tree(s);
    root->info->target = -1;
    EXPECT_EQ(qz_best_split(root, 1), nullptr);
    spec_free(root);
}

TEST(SearchMerging, MinimumGroupSize)
{
    // Category 3 is small and very different: kept apart without a minimum,
    // merged into its more similar neighbour with one.
    TreeSpec s = counts_spec({{30, 2}, {2, 30}, {4, 0}}, 2);
    EXPECT_EQ(best_groups(s).size(), 3u);
    auto g = best_groups(s, 10);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[1], (std::vector<int>{2, 3}));
    // Free predictor: the most similar live group.
    TreeSpec f = counts_spec({{30, 2, 0}, {2, 30, 0}, {0, 0, 5}}, 0);
    EXPECT_EQ(best_groups(f).size(), 3u);
    g = best_groups(f, 10);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_TRUE(g[0].size() == 2 || g[1].size() == 2);
    // Every group small: merging stops at one group.
    EXPECT_EQ(best_groups(s, 1000).size(), 1u);
    EXPECT_EQ(best_groups(counts_spec({{30, 2}, {2, 30}, {4, 0}}, 0), 1000).size(), 1u);
    EXPECT_EQ(best_groups(counts_spec({{3, 0}}, 2), 1000).size(), 1u);
}

TEST(SearchMerging, FloatingMissingCategory)
{
    // Without missing records a floating predictor groups as an ordinal one.
    std::vector<std::vector<int>> rows = {{30, 2}, {28, 3}, {2, 30}, {3, 29}};
    EXPECT_EQ(best_groups(counts_spec(rows, 1)), best_groups(counts_spec(rows, 2)));
    // Missing (category 0) like the last categories: joined to them; the
    // group then lives in slot 0 and comes first.
    auto g = best_groups(counts_spec({{2, 30}, {30, 2}, {28, 3}, {2, 30}, {3, 29}}, 1, true));
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0], (std::vector<int>{0, 3, 4}));
    EXPECT_EQ(g[1], (std::vector<int>{1, 2}));
    // Missing unlike every group: a group of its own.
    g = best_groups(counts_spec({{15, 15}, {30, 2}, {28, 3}, {2, 30}, {3, 29}}, 1, true));
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0], (std::vector<int>{0}));
}

TEST(SearchMerging, ExhaustiveKeepsTheBestPartitionOfTheWholeMergePath)
{
    // Three levels of a gradual trend: merging at 0.05 stops early; the
    // exhaustive search keeps the partition with the smallest p-value.
    TreeSpec s = counts_spec({{20, 10}, {18, 12}, {15, 15}, {12, 18}, {10, 20}, {8, 22}}, 2);
    qzt *root = spec_tree(s);
    root->info->attrs[1]->attr_flags = 0;
    qz_split *plain = qz_best_split(root, 1);
    root->info->exhaustive = 1;
    qz_split *exh = qz_best_split(root, 1);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(exh, nullptr);
    // Partition p-values of both groupings, unadjusted, by the same test.
    qz_tables t{};
    double p_plain = qz_group_pvalue(root, plain, &t);
    double p_exh = qz_group_pvalue(root, exh, &t);
    EXPECT_LE(p_exh, p_plain);
    EXPECT_GE(exh->map->n_out, 2);
    // The multiplier of an exhaustive search: a(a-1)/2 for an ordinal predictor.
    EXPECT_DOUBLE_EQ(exh->multiplier, 15.0);
    qz_tables_free(&t);
    qz_split_free(plain);
    qz_split_free(exh);
    spec_free(root);
}

// A thread keeps what its searches work in for the next search: a search
// after others of every shape and kind groups as one on a thread that has
// searched nothing before.
TEST(SearchMerging, ASearchAfterOthersGroupsAsOnAFreshThread)
{
    struct reuse_case {
        const char *what;
        TreeSpec spec;
        int min_group, exhaustive, flags;
    };
    const std::vector<reuse_case> cases = {
        {"ordinal, resplit", counts_spec({{30, 2}, {28, 3}, {2, 30}, {3, 29}, {16, 16}, {29, 1}}, 2), 0, 0, 8},
        {"free, resplit", counts_spec({{30, 2, 5}, {2, 30, 5}, {30, 2, 6}, {5, 5, 30}, {3, 29, 4}, {14, 14, 14}}, 0), 0, 0, 8},
        {"free, two classes", counts_spec({{30, 2}, {2, 30}, {30, 2}, {15, 16}}, 0), 0, 0, 0},
        {"floating", counts_spec({{2, 30}, {30, 2}, {28, 3}, {2, 30}, {3, 29}}, 1, true), 0, 0, 8},
        {"minimum size", counts_spec({{30, 2, 0}, {2, 30, 0}, {0, 0, 5}}, 0), 10, 0, 8},
        {"exhaustive", counts_spec({{20, 10}, {18, 12}, {15, 15}, {12, 18}, {10, 20}, {8, 22}}, 2), 0, 1, 0},
        {"two categories", counts_spec({{30, 2}, {2, 30}}, 2), 0, 0, 8},
        {"none", counts_spec({{10, 10}, {10, 10}, {10, 10}}, 5), 0, 0, 8},
    };
    for (const reuse_case &c : cases) {
        std::vector<std::vector<int>> fresh;
        std::thread([&] { fresh = best_groups(c.spec, c.min_group, c.exhaustive, c.flags); }).join();
        ASSERT_FALSE(fresh.empty()) << c.what;
        // here after every other case, forwards and backwards
        for (const reuse_case &o : cases)
            best_groups(o.spec, o.min_group, o.exhaustive, o.flags);
        EXPECT_EQ(best_groups(c.spec, c.min_group, c.exhaustive, c.flags), fresh) << c.what;
        for (auto o = cases.rbegin(); o != cases.rend(); ++o)
            best_groups(o->spec, o->min_group, o->exhaustive, o->flags);
        EXPECT_EQ(best_groups(c.spec, c.min_group, c.exhaustive, c.flags), fresh) << c.what;
    }
}

TEST(SearchMerging, ClusteringIntoAtMostThirtyGroups)
{
    // 45 categories with 3 planted profiles.
    std::vector<std::vector<int>> rows;
    for (int i = 0; i < 45; ++i)
        rows.push_back(i % 3 == 0 ? std::vector<int>{20, 2, 2} : i % 3 == 1 ? std::vector<int>{2, 20, 2}
                                                                            : std::vector<int>{2, 2, 20});
    auto g3 = best_groups(counts_spec(rows, 3));
    EXPECT_GE(g3.size(), 3u);
    EXPECT_LE(g3.size(), 30u);
    // Clusters hold categories of one profile only.
    for (const auto &grp : g3)
        for (int c : grp)
            EXPECT_EQ((c - 1) % 3, (grp[0] - 1) % 3);
    // Free, clustered first when large: merged down to the three profiles.
    auto g4 = best_groups(counts_spec(rows, 4));
    ASSERT_EQ(g4.size(), 3u);
    for (const auto &grp : g4)
        EXPECT_EQ(grp.size(), 15u);
    // Small: classes x categories below 93 merges as free.
    std::vector<std::vector<int>> few(rows.begin(), rows.begin() + 6);
    EXPECT_EQ(best_groups(counts_spec(few, 4)), best_groups(counts_spec(few, 0)));
}

TEST(SearchMerging, ClusteringTypesWithAContinuousTargetMergeFreely)
{
    TreeSpec s;
    s.ncat = {2, 7};
    s.cont = true;
    for (int r = 0; r < 240; ++r) {
        int c = 1 + r % 6;
        s.rec.push_back({1, c});
        s.y.push_back((c % 2 ? 10.0 : 20.0) + (r % 7) * 0.5);
    }
    std::vector<std::string> got;
    for (int type : {0, 3, 4}) {
        s.pred_type = {2, type};
        qzt *root = spec_tree(s);
        qz_split *sp = qz_best_split(root, 1);
        ASSERT_NE(sp, nullptr);
        got.push_back(groups_text(sp));
        qz_split_free(sp);
        spec_free(root);
    }
    EXPECT_EQ(got[0], "1,3,5|2,4,6");
    EXPECT_EQ(got[1], got[0]);
    EXPECT_EQ(got[2], got[0]);
}

// A type set by hand beyond the known ones (the setter stores any value)
// groups nothing: that predictor gives no split, with either target, and
// the node's other predictors are still searched.
TEST(SearchMerging, AnUnknownPredictorTypeGivesNoSplit)
{
    for (bool cont : {true, false}) {
        TreeSpec s;
        s.ncat = {3, 7, 7};
        s.cont = cont;
        for (int r = 0; r < 240; ++r) {
            int c = 1 + r % 6;
            s.rec.push_back({1 + c % 2, c, c});
            s.y.push_back((c % 2 ? 10.0 : 20.0) + (r % 7) * 0.5);
        }
        for (int type : {6, 220, -1}) {
            s.pred_type = {2, type, 0};
            qzt *root = spec_tree(s);
            EXPECT_EQ(qz_best_split(root, 1), nullptr) << cont << " " << type;
            EXPECT_TRUE(qz_merge_categories(root, 1, {1, 2, 3, 4, 5, 6}, type, 0.05, 0.049, 0).empty());
            int32_t count = 0;
            qz_split **list = qz_tree_eval(root, &count);
            ASSERT_EQ(count, 1) << cont << " " << type;
            EXPECT_EQ(list[0]->predictor, 2);
            qz_split_list_free(list, count);
            spec_free(root);
        }
    }
}

namespace {
qz_ctx *cancel_ctx = nullptr;
int yields_left = 0;
void cancel_after(int)
{
    if (--yields_left == 0)
        qz_ctx_push_error(cancel_ctx, EINTR);
}
} // namespace

TEST(SearchCancel, ACancelStopsTheSearchAndStays)
{
    auto fixtures = load_reference();
    ASSERT_FALSE(fixtures.empty());
    qz_engine_locks(0);
    for (int after : {1, 3, 6}) {
        qzt *root = spec_tree(fixtures[0].spec);
        qz_ctx *ctx = qz_ctx_create();
        ctx->partitions = 1; // the search of one thread yields inside each predictor's search
        ctx->yield = cancel_after;
        cancel_ctx = ctx;
        yields_left = after;
        qz_tree_set_ctx(root, ctx);
        int32_t count = -1;
        qz_split **list = qz_tree_eval(root, &count);
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(count, 0);
        EXPECT_TRUE(qz_ctx_has_error(ctx, EINTR));
        spec_free(root);
        qz_ctx_free(ctx);
    }
}

TEST(SearchEval, SkippedFieldsAndTooManyCategories)
{
    auto fixtures = load_reference();
    qzt *root = spec_tree(fixtures[0].spec);
    // The weight field and fields flagged off are never candidates.
    root->info->weight = 1;
    root->info->attrs[2]->attr_flags |= 0x10;
    int32_t count = -1;
    qz_split **list = qz_tree_eval(root, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0]->predictor, 3);
    qz_split_list_free(list, count);
    // Too many categories: the predictor gets no split.
    root->info->max_categories = 1;
    root->info->weight = -1;
    EXPECT_EQ(qz_best_split(root, 2), nullptr);  // free: 5 > 1
    qz_split *ordinal = qz_best_split(root, 1); // ordinal: 6 <= 8 passes
    EXPECT_NE(ordinal, nullptr);
    qz_split_free(ordinal);
    root->info->max_categories = 1000;
    // No tables: they are built (crunched) first.
    qz_crosstabs_free(root->crosstabs);
    root->crosstabs = nullptr;
    list = qz_tree_eval(root, &count);
    EXPECT_NE(root->crosstabs, nullptr);
    EXPECT_GE(count, 0);
    qz_split_list_free(list, count);
    spec_free(root);
}
