// Tests of the tree test: hand-counted hits and scores on a small tree over
// every record source, test statistics in the nodes, outside sources with
// sampling, refused requests, cancel, and the resubstitution score.
#include "qz_treetest.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "qz_test_tree.h"

using namespace qzt_fix;

namespace {

// Seven records: x = a with y yes, yes, yes, no; x = b with y no, no, yes.
// Categories sorted: x 1 a, 2 b; y 1 no, 2 yes.
const char *const kRows[][2] = {{"a", "yes"}, {"a", "yes"}, {"a", "yes"}, {"a", "no"},
                                 {"b", "no"},  {"b", "no"},  {"b", "yes"}};
enum { NO = 1, YES = 2 };

void fill(mem_source &src)
{
    src.field("x", V_STRING);
    src.field("y", V_STRING);
    for (const auto &r : kRows)
        src.add({src.text(r[0]), src.text(r[1])});
}

// The fixture tree: root split on x, a to child 0, b to child 1.
struct small_tree : tree_fixture {
    int32_t x = -1, y = -1;

    explicit small_tree(bool split = true, const std::vector<long> &held_out = {})
    {
        fill(src);
        if (!import())
            return;
        x = data->field("x");
        y = data->field("y");
        tree = qz_tree_create(data->d);
        qz_tree_set_ctx(tree, host.ctx);
        if (!held_out.empty())
            hold_out(tree, held_out);
        qz_tree_set_target(tree, y);
        if (qz_node_stats_from_crosstab(tree) != 0)
            return;
        if (split)
            tree = grow(tree, x, {-1, 0, 1});
    }
    bool ok() const { return tree != nullptr && tree->stats != nullptr; }
};

long cls_count(const qzc *c, int32_t k)
{
    return c != nullptr ? c->cls[k].count : -1;
}
long total_count(const qzc *c)
{
    return c != nullptr ? c->cls[c->nclass].count : -1;
}

TEST(TreeTest, AllRecordsMatchHandCounts)
{
    small_tree t;
    ASSERT_TRUE(t.ok());
    qz_tree_test_free(t.tree);
    qz_test *r = qz_tree_test(t.tree, QZ_TEST_ALL, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    // leaf a: modal yes, 3 of 4 right; leaf b: modal no, 2 of 3 right
    EXPECT_DOUBLE_EQ(r->score, 5.0 / 7.0);
    EXPECT_EQ(r->stats, t.tree->stats);
    EXPECT_EQ(r->unusable, 0);
    EXPECT_EQ(cls_count(r->hit_stats, NO), 3);
    EXPECT_EQ(cls_count(r->hit_stats, YES), 4);
    EXPECT_EQ(total_count(r->hit_stats), 7);
    EXPECT_EQ(total_count(r->miss_stats), 0);
    EXPECT_EQ(r->hit_stats->modal, YES);
    // every node on the way counted its records
    EXPECT_EQ(total_count(t.tree->test_stats), 7);
    EXPECT_EQ(cls_count(child(t.tree, 0)->test_stats, YES), 3);
    EXPECT_EQ(cls_count(child(t.tree, 0)->test_stats, NO), 1);
    EXPECT_EQ(cls_count(child(t.tree, 1)->test_stats, YES), 1);
    EXPECT_EQ(cls_count(child(t.tree, 1)->test_stats, NO), 2);
    qz_test_free(r);

    qz_tree_test_free(t.tree);
    EXPECT_EQ(t.tree->test_stats, nullptr);
    EXPECT_EQ(child(t.tree, 0)->test_stats, nullptr);
    EXPECT_EQ(child(t.tree, 1)->test_stats, nullptr);
}

TEST(TreeTest, SingleNodeScoresTheModalShare)
{
    small_tree t(false);
    ASSERT_TRUE(t.ok());
    qz_test *r = qz_tree_test(t.tree, QZ_TEST_ALL, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_DOUBLE_EQ(r->score, 4.0 / 7.0);
    EXPECT_DOUBLE_EQ(qz_node_test_score(t.tree), 4.0 / 7.0);
    qz_test_free(r);
}

TEST(TreeTest, HeldOutAndTrainingParts)
{
    // records 0 (a yes) and 4 (b no) held out; the tree grows on the other
    // five: leaf a yes, yes, no (modal yes); leaf b no, yes (tie: modal yes)
    small_tree t(true, {0, 4});
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(total_count(t.tree->stats), 5);
    EXPECT_EQ(child(t.tree, 1)->stats->modal, YES);

    struct Case {
        int source;
        long hits;
        double score;
    } cases[] = {
        {QZ_TEST_HELD_OUT, 2, 1.0 / 2.0}, // a yes right, b no wrong
        {QZ_TEST_TRAINING, 5, 3.0 / 5.0}, // a: 2 of 3; b: 1 of 2
        {QZ_TEST_ALL, 7, 4.0 / 7.0},
    };
    for (const Case &c : cases) {
        qz_tree_test_free(t.tree);
        qz_test *r = qz_tree_test(t.tree, c.source, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(r, nullptr) << c.source;
        EXPECT_EQ(total_count(r->hit_stats), c.hits) << c.source;
        EXPECT_EQ(total_count(t.tree->test_stats), c.hits) << c.source;
        EXPECT_DOUBLE_EQ(r->score, c.score) << c.source;
        qz_test_free(r);
    }
}

TEST(TreeTest, InvalidRequestsAreRefused)
{
    small_tree t;
    ASSERT_TRUE(t.ok());
    mem_source outside;
    fill(outside);
    import_ops ops = outside.ops();
    struct Case {
        const char *what;
        int source;
        qzd *data;
        const import_ops *ops;
    } cases[] = {
        {"held-out part without a sample", QZ_TEST_HELD_OUT, nullptr, nullptr},
        {"outside source with a data set", QZ_TEST_SOURCE, t.data->d, &ops},
        {"outside source without operations", QZ_TEST_SOURCE, nullptr, nullptr},
        {"source 0", 0, nullptr, nullptr},
        {"source 7", 7, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        qz_ctx_clear_errors(t.host.ctx);
        EXPECT_EQ(qz_tree_test(t.tree, c.source, c.data, nullptr, c.ops, &outside), nullptr) << c.what;
        EXPECT_EQ(qz_ctx_last_error(t.host.ctx), EINVAL) << c.what;
        EXPECT_EQ(t.tree->test_stats, nullptr) << c.what;
    }
    EXPECT_EQ(outside.closed, 0);
    EXPECT_EQ(qz_tree_test(nullptr, QZ_TEST_ALL, nullptr, nullptr, nullptr, nullptr), nullptr);
}

// An outside source of n records cycling through the fixture's rows.
void cycle(mem_source &src, long n)
{
    src.field("y", V_STRING); // another field order than the data set's
    src.field("x", V_STRING);
    for (long i = 0; i < n; i++) {
        const auto &r = kRows[i % 7];
        src.add({src.text(r[1]), src.text(r[0])});
    }
}

TEST(TreeTest, OutsideSourceSampling)
{
    struct Case {
        const char *what;
        bool know_count;
        sample_spec spec;
        long records;
        long used;
    } cases[] = {
        {"every record", true, {SAMPLE_NONE, 0, 0.0}, 40, 40},
        {"reservoir larger than the source", false, {SAMPLE_COUNT, 100, 0.0}, 40, 40},
        {"reservoir smaller than the source", false, {SAMPLE_COUNT, 10, 0.0}, 40, 10},
        {"selection of a known count", true, {SAMPLE_COUNT, 10, 0.0}, 40, 10},
        {"count above the known count", true, {SAMPLE_COUNT, 100, 0.0}, 40, 40},
        {"fraction of a known count", true, {SAMPLE_FRACTION, 0, 0.25}, 40, 10},
    };
    for (const Case &c : cases) {
        small_tree t;
        ASSERT_TRUE(t.ok());
        mem_source outside;
        outside.know_count = c.know_count;
        cycle(outside, c.records);
        import_ops ops = outside.ops();
        qz_random_seed(12345);
        qz_test *r = qz_tree_test(t.tree, QZ_TEST_SOURCE, nullptr, &c.spec, &ops, &outside);
        ASSERT_NE(r, nullptr) << c.what;
        EXPECT_EQ(total_count(r->hit_stats), c.used) << c.what;
        EXPECT_EQ(total_count(t.tree->test_stats), c.used) << c.what;
        EXPECT_EQ(outside.closed, 1) << c.what;
        if (c.used == c.records && c.records == 40) {
            // 40 = 5 full cycles of the 7 rows + 5: counts are exact
            EXPECT_EQ(cls_count(r->hit_stats, YES), 5 * 4 + 3) << c.what;
            EXPECT_EQ(cls_count(r->hit_stats, NO), 5 * 3 + 2) << c.what;
        }
        qz_test_free(r);
        EXPECT_TRUE(t.host.statuses.size() > 0) << c.what;
    }
}

TEST(TreeTest, WeightsAreAbsoluteValuesTimesTheFactor)
{
    // y yes, no, yes with weights 2, -3 (counts as 3) and 0.5
    tree_fixture t;
    t.src.field("y", V_STRING);
    t.src.field("w", V_DOUBLE);
    t.src.add({t.src.text("yes"), v_real(V_DOUBLE, 2.0)});
    t.src.add({t.src.text("no"), v_real(V_DOUBLE, -3.0)});
    t.src.add({t.src.text("yes"), v_real(V_DOUBLE, 0.5)});
    ASSERT_TRUE(t.import());
    int32_t y = t.data->field("y"), w = t.data->field("w");
    t.tree = make_tree(t.data->d, t.host.ctx, y);
    ASSERT_NE(t.tree, nullptr);
    struct Case {
        int kind;
        double factor;
        double yes, no;
    } cases[] = {{0, 4.0, 2.5, 3.0}, {1, 4.0, 10.0, 12.0}, {1, 0.0, 2.5, 3.0}};
    for (const Case &c : cases) {
        qz_tree_set_weight(t.tree, w, c.kind, c.factor);
        ASSERT_EQ(qz_node_stats_from_crosstab(t.tree), 0);
        qz_tree_test_free(t.tree);
        qz_test *r = qz_tree_test(t.tree, QZ_TEST_ALL, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(total_count(r->hit_stats), 3) << c.kind << " " << c.factor;
        EXPECT_DOUBLE_EQ(r->hit_stats->cls[YES].weight, c.yes) << c.kind << " " << c.factor;
        EXPECT_DOUBLE_EQ(r->hit_stats->cls[NO].weight, c.no) << c.kind << " " << c.factor;
        qz_test_free(r);
    }
}

TEST(TreeTest, UnknownTargetCategoryIsUnusable)
{
    small_tree t;
    ASSERT_TRUE(t.ok());
    mem_source outside;
    outside.field("x", V_STRING);
    outside.field("y", V_STRING);
    outside.add({outside.text("a"), outside.text("maybe")});
    outside.add({outside.text("a"), outside.text("yes")});
    outside.add({outside.text("b"), outside.text("no")});
    import_ops ops = outside.ops();
    qz_test *r = qz_tree_test(t.tree, QZ_TEST_SOURCE, nullptr, nullptr, &ops, &outside);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->unusable, 1);
    EXPECT_EQ(total_count(r->hit_stats), 2);
    EXPECT_EQ(total_count(t.tree->test_stats), 2); // not dropped down the tree
    EXPECT_DOUBLE_EQ(r->score, 1.0);
    qz_test_free(r);
}

TEST(TreeTest, SyntheticRecords)
{
    for (int source : {QZ_TEST_RANDOM, QZ_TEST_RANDOM_FREQ}) {
        small_tree t;
        ASSERT_TRUE(t.ok());
        qz_random_seed(7);
        qz_test *r = qz_tree_test(t.tree, source, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(r, nullptr) << source;
        // as many records as the data set has, each usable and classified
        EXPECT_EQ(total_count(r->hit_stats) + r->unusable, 7) << source;
        EXPECT_EQ(total_count(t.tree->test_stats), total_count(r->hit_stats)) << source;
        EXPECT_GE(r->score, 0.0);
        EXPECT_LE(r->score, 1.0);
        qz_test_free(r);
    }
}

TEST(TreeTest, CancelGivesNothing)
{
    small_tree t;
    ASSERT_TRUE(t.ok());
    mem_source outside;
    cycle(outside, 200);
    import_ops ops = outside.ops();
    t.host.on_yield = [](test_host &h) {
        if (h.yields == 2)
            qz_ctx_push_error(h.ctx, EINTR);
    };
    sample_spec spec{SAMPLE_COUNT, 20, 0.0}; // reservoir: the source's count is not known
    EXPECT_EQ(qz_tree_test(t.tree, QZ_TEST_SOURCE, nullptr, &spec, &ops, &outside), nullptr);
    EXPECT_TRUE(qz_ctx_has_error(t.host.ctx, EINTR));
    EXPECT_EQ(outside.closed, 1);
}

// Continuous target: z takes the real values below; the split on x puts
// a's values 1, 2, 3 in one leaf and b's 10, 12 in the other.
struct cont_tree : tree_fixture {
    explicit cont_tree(bool split)
    {
        src.field("x", V_STRING);
        src.field("z", V_DOUBLE);
        const std::pair<const char *, double> rows[] = {{"a", 1}, {"a", 2}, {"a", 3}, {"b", 10}, {"b", 12}};
        for (const auto &r : rows)
            src.add({src.text(r.first), v_real(V_DOUBLE, r.second)});
        if (!import())
            return;
        tree = make_tree(data->d, host.ctx, data->field("z"), true);
        if (tree != nullptr && split)
            tree = grow(tree, data->field("x"), {-1, 0, 1});
    }
};

TEST(TreeTest, ContinuousSelfTestScoresOne)
{
    cont_tree t(false);
    ASSERT_NE(t.tree, nullptr);
    ASSERT_EQ(qz_tree_type(t.tree), T_CONT);
    qz_test *r = qz_tree_test(t.tree, QZ_TEST_ALL, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_DOUBLE_EQ(r->score, 1.0);
    EXPECT_EQ(r->hit_stats->acc.n, 5);
    EXPECT_DOUBLE_EQ(r->hit_stats->acc.mean, 28.0 / 5.0);
    qz_test_free(r);
}

TEST(TreeTest, ContinuousSplitScoresTheRelativeError)
{
    cont_tree t(true);
    ASSERT_NE(t.tree, nullptr);
    qz_test *r = qz_tree_test(t.tree, QZ_TEST_ALL, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    // e0 around 5.6: 4.6^2 + 3.6^2 + 2.6^2 + 4.4^2 + 6.4^2 = 101.2
    // e1 around 2 and 11: 1 + 0 + 1 + 1 + 1 = 4
    EXPECT_NEAR(r->score, 4.0 / 101.2, 1e-12);
    EXPECT_NEAR(qz_node_test_score(t.tree), 4.0 / 101.2, 1e-12);
    EXPECT_EQ(child(t.tree, 0)->test_stats->acc.n, 3);
    EXPECT_EQ(child(t.tree, 1)->test_stats->acc.n, 2);
    qz_test_free(r);
}

TEST(TreeTest, ResubstitutionScore)
{
    small_tree split;
    ASSERT_TRUE(split.ok());
    EXPECT_DOUBLE_EQ(qz_node_test_score(split.tree), 5.0 / 7.0);
    // a leaf scores its own modal share
    EXPECT_DOUBLE_EQ(qz_node_test_score(child(split.tree, 1)), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(qz_node_test_score(nullptr), 0.0);

    // without a target there is nothing to score
    qz_tree_set_target(split.tree, -1);
    EXPECT_DOUBLE_EQ(qz_node_test_score(split.tree), 0.0);
}

} // namespace
