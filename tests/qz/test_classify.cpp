// Record classification and settings inheritance: whether a record reaches a
// node, the walk down the current splits with test statistics, node
// statistics from the target's cross-tabulation, and inheriting a model
// tree's settings with maps re-made by value.
#include "qz_classify.h"
#include "qz_stats.h"

#include "qz_label.h"
#include "qz_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

qz_map *groups_map(std::vector<std::vector<int32_t>> groups)
{
    std::vector<const int32_t *> ptrs;
    for (auto &l : groups) {
        l.push_back(-1);
        ptrs.push_back(l.data());
    }
    ptrs.push_back(nullptr);
    return qz_map_from_lists(nullptr, ptrs.data());
}

// Member lists of a group map.
std::vector<std::vector<int32_t>> lists_of(const qz_map *m)
{
    std::vector<std::vector<int32_t>> out;
    for (int32_t g = 0; g < m->n_out; ++g) {
        std::vector<int32_t> l;
        for (const int32_t *p = m->groups[g].members; p && *p != -1; ++p)
            l.push_back(*p);
        out.push_back(l);
    }
    return out;
}

// Fields P (values 1, 2, 3) and T (values 1, 2); a root with one split on P:
// categories {1, 2} to child 0, {3} to child 1.
struct Grown {
    qzd *data;
    qzt *root;
    qzi *info;
    qzt *child[2];

    Grown()
    {
        data = make_data({{"P", V_INT32, {1, 2, 3}, {4, 4, 4}, 0, 4}, {"T", V_INT32, {1, 2}, {6, 6}, 0, 4}},
                         12);
        qzt *plain = qz_tree_create(data);
        root = qz_node_new(plain, 1);
        root->info = plain->info;
        plain->info = nullptr;
        qz_node_free(plain);
        info = root->info;
        info->target = 1;
        qz_split *s = qz_split_create(0, groups_map({{1, 2}, {3}}));
        for (int g = 0; g < 2; ++g) {
            child[g] = qz_node_new(nullptr, 0);
            child[g]->parent = root;
            child[g]->data = data;
            child[g]->parent_split = 0;
            child[g]->parent_group = g;
            s->children[g] = child[g];
        }
        root->splits[0] = s;
    }
    ~Grown()
    {
        qz_node_free(root);
        qz_data_free(data);
    }
    qz_row *row(int32_t p, int32_t t)
    {
        qz_row *r = qz_row_create(2);
        r->slots[0].value = real_value(V_INDEX, p);
        r->slots[1].value = real_value(V_INDEX, t);
        return r;
    }
};

TEST(Classify, HoldsRecordFollowsTheSplit)
{
    Grown g;
    struct {
        int32_t p, t;
        int root, c0, c1;
    } cases[] = {
        {1, 1, 1, 1, 0},
        {2, 2, 1, 1, 0},
        {3, 1, 1, 0, 1},
        // A missing target value reaches no node.
        {3, 0, 0, 0, 0},
        // A missing predictor value is group 0, which the split leaves out.
        {0, 1, 1, 0, 0},
    };
    for (auto c : cases) {
        qz_row *r = g.row(c.p, c.t);
        EXPECT_EQ(qz_node_holds_record(g.root, nullptr, r), c.root) << c.p << "," << c.t;
        EXPECT_EQ(qz_node_holds_record(g.child[0], nullptr, r), c.c0) << c.p << "," << c.t;
        EXPECT_EQ(qz_node_holds_record(g.child[1], g.data, r), c.c1) << c.p << "," << c.t;
        qz_row_free(r);
    }
}

TEST(Classify, MissingTargetCountsWithFlag)
{
    Grown g;
    qz_row *r = g.row(3, 0);
    g.info->attrs[1]->attr_flags |= 2;
    EXPECT_EQ(qz_node_holds_record(g.child[1], nullptr, r), 1);
    // Not with the index-cut selection, where the raw value is used.
    g.info->attrs[1]->current_map = 1;
    EXPECT_EQ(qz_node_holds_record(g.child[1], nullptr, r), 0);
    qz_row_free(r);
}

TEST(Classify, NoTargetHoldsEveryRecord)
{
    Grown g;
    g.info->target = -1;
    for (int32_t p : {0, 1, 3}) {
        qz_row *r = g.row(p, 0);
        EXPECT_EQ(qz_node_holds_record(g.child[0], nullptr, r), 1);
        EXPECT_EQ(qz_node_holds_record(g.child[1], nullptr, r), 1);
        qz_row_free(r);
    }
}

TEST(Classify, DropRecordReachesTheLeafAndAccumulates)
{
    Grown g;
    qz_value cls = real_value(V_INDEX, 2);
    qz_row *r = g.row(3, 2);
    EXPECT_EQ(qz_tree_drop_record(g.root, r, &cls, 1.5, 0), g.child[1]);
    EXPECT_EQ(g.root->test_stats, nullptr);
    EXPECT_EQ(qz_tree_drop_record(g.root, r, &cls, 1.5, 1), g.child[1]);
    EXPECT_EQ(qz_tree_drop_record(g.root, r, &cls, 2.0, 1), g.child[1]);
    ASSERT_NE(g.root->test_stats, nullptr);
    ASSERT_NE(g.child[1]->test_stats, nullptr);
    EXPECT_EQ(g.child[0]->test_stats, nullptr);
    const qzc *c = g.child[1]->test_stats;
    ASSERT_EQ(c->nclass, 3); // identity map of T: groups 0, 1, 2
    EXPECT_EQ(c->cls[2].count, 2);
    EXPECT_DOUBLE_EQ(c->cls[2].weight, 3.5);
    EXPECT_EQ(c->cls[3].count, 2);
    EXPECT_EQ(g.root->test_stats->cls[2].count, 2);
    qz_row_free(r);
    // A value outside the predictor's categories cannot be mapped; a
    // missing value has no child in this split.
    for (int32_t p : {9, 0}) {
        qz_row *bad = g.row(p, 1);
        EXPECT_EQ(qz_tree_drop_record(g.root, bad, &cls, 1.0, 0), nullptr) << p;
        qz_row_free(bad);
    }
}

TEST(Classify, DropRecordContinuousAccumulates)
{
    Grown g;
    g.info->attrs[1]->current_map = 2; // continuous target
    g.info->weight_kind = 1;
    qz_row *r = g.row(1, 1);
    for (double y : {2.0, 4.0, 9.0}) {
        qz_value v = real_value(V_DOUBLE, y);
        EXPECT_EQ(qz_tree_drop_record(g.root, r, &v, 1.0, 1), g.child[0]);
    }
    const qzc *c = g.child[0]->test_stats;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->nclass, 0);
    EXPECT_EQ(c->acc.tag, 1);
    EXPECT_EQ(c->acc.n, 3);
    EXPECT_DOUBLE_EQ(c->acc.mean, 5.0);
    EXPECT_DOUBLE_EQ(c->acc.ss, 26.0);
    qz_row_free(r);
}

TEST(Classify, StatsFromCrossTabulation)
{
    Grown g;
    // Target table: rows = target groups, cells = classes + total.
    g.root->crosstabs = qz_crosstabs_alloc(2);
    qz_xtab *t = qz_xtab_create(3, 3, 0);
    g.root->crosstabs->tabs[1] = t;
    t->cells[1 * 4 + 1] = {5, 7.5};
    t->cells[2 * 4 + 2] = {7, 8.0};
    t->cells[1 * 4 + 3] = {5, 7.5};
    t->cells[2 * 4 + 3] = {7, 8.0};
    g.root->test_stats = qz_stats_create_disc(3);
    ASSERT_EQ(qz_node_stats_from_crosstab(g.root), 0);
    const qzc *c = g.root->stats;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(g.root->test_stats, nullptr);
    ASSERT_EQ(c->nclass, 3);
    EXPECT_EQ(c->cls[0].count, 0);
    EXPECT_EQ(c->cls[1].count, 5);
    EXPECT_DOUBLE_EQ(c->cls[2].weight, 8.0);
    EXPECT_EQ(c->cls[3].count, 12);
    EXPECT_DOUBLE_EQ(c->cls[3].weight, 15.5);
    EXPECT_EQ(c->modal, 2);

    // Continuous: every group's accumulator merged.
    g.info->attrs[1]->current_map = 2;
    qz_crosstabs_free(g.root->crosstabs);
    g.root->crosstabs = qz_crosstabs_alloc(2);
    qz_xtab *a = qz_xtab_create(3, -1, 0);
    g.root->crosstabs->tabs[1] = a;
    qz_acc_add(&a->accs[1], 1.0, 1.0);
    qz_acc_add(&a->accs[1], 3.0, 1.0);
    qz_acc_add(&a->accs[2], 8.0, 2.0);
    ASSERT_EQ(qz_node_stats_from_crosstab(g.root), 0);
    EXPECT_EQ(g.root->stats->nclass, 0);
    EXPECT_EQ(g.root->stats->modal, -1);
    EXPECT_EQ(g.root->stats->acc.n, 3);
    EXPECT_DOUBLE_EQ(g.root->stats->acc.mean, 5.0);

    // No target: nothing changes.
    g.info->target = -1;
    qzc *before = g.root->stats;
    EXPECT_EQ(qz_node_stats_from_crosstab(g.root), 0);
    EXPECT_EQ(g.root->stats, before);
}

// Model and new trees for inheritance: fields "X" (values xs), "W" (weight
// values ws) and "Y".
struct Pair {
    qzd *from_data, *data;
    qzt *from, *tree;
    Pair(std::vector<double> from_xs, std::vector<double> xs, std::vector<double> ws = {1, 2, 4},
         std::vector<int> wcounts = {5, 3, 2})
    {
        std::vector<int> ones(from_xs.size(), 1), ones2(xs.size(), 1);
        from_data = make_data({{"X", V_INT32, from_xs, ones, 0, 4},
                               {"W", V_INT32, {1, 2}, {1, 1}, 0, 4},
                               {"Y", V_INT32, {1, 2}, {1, 1}, 0, 4}},
                              3);
        data = make_data({{"Y", V_INT32, {1, 2}, {1, 1}, 0, 4},
                          {"X", V_INT32, xs, ones2, 0, 4},
                          {"W", V_INT32, ws, wcounts, 0, 4}},
                         10);
        from = qz_tree_create(from_data);
        tree = qz_tree_create(data);
    }
    ~Pair()
    {
        qz_node_free(from);
        qz_node_free(tree);
        qz_data_free(from_data);
        qz_data_free(data);
    }
    qzi *fi() { return from->info; }
    qzi *ti() { return tree->info; }
};

TEST(Inherit, GroupMapRemadeByValue)
{
    // a, b, c = 10, 20, 30 grouped {a, b}, {c}; the new field has b, c, d.
    Pair p({10, 20, 30}, {20, 30, 40});
    qz_attr *fa = p.fi()->attrs[0];
    qz_map_free(fa->map);
    fa->map = groups_map({{0}, {1, 2}, {3}});
    qz_map_set_label(fa->map, 1, "a or b");
    qz_map_set_text(fa->map, 2, "just c");
    qz_map_set_revenue(fa->map, 2, 7.5);
    ASSERT_EQ(qz_tree_inherit(p.tree, p.from), p.tree);
    const qz_map *m = p.ti()->attrs[1]->map;
    ASSERT_EQ(m->kind, M_GROUPS);
    // Missing, {b}, {c}, and the new category d on its own.
    std::vector<std::vector<int32_t>> want = {{0}, {1}, {2}, {3}};
    EXPECT_EQ(lists_of(m), want);
    EXPECT_STREQ(qz_map_label(m, 1), "a or b");
    EXPECT_STREQ(qz_map_text(m, 2), "just c");
    EXPECT_EQ(qz_map_revenue(m, 2), 7.5);
    EXPECT_EQ(qz_map_label(m, 3), nullptr);
}

TEST(Inherit, GroupWithoutMembersIsDropped)
{
    Pair p({10, 20, 30}, {20, 30, 40});
    qz_attr *fa = p.fi()->attrs[0];
    qz_map_free(fa->map);
    fa->map = groups_map({{0}, {1}, {2, 3}});
    qz_map_set_label(fa->map, 2, "b or c");
    qz_tree_inherit(p.tree, p.from);
    const qz_map *m = p.ti()->attrs[1]->map;
    std::vector<std::vector<int32_t>> want = {{0}, {1, 2}, {3}};
    EXPECT_EQ(lists_of(m), want);
    EXPECT_STREQ(qz_map_label(m, 1), "b or c");
}

TEST(Inherit, SettingsMapsAndTargetBit)
{
    Pair p({10, 20}, {10, 20, 30});
    qzi *f = p.fi();
    f->alpha = 0.01;
    f->test_method = 2;
    f->exhaustive = 1;
    f->pvalue_factor = 0.5;
    f->max_categories = 12;
    f->dec_pvalue = 3;
    f->precision = 4;
    f->min_group = 99;
    f->max_depth = 5;
    f->format = 0x020202;
    qz_attr *fy = f->attrs[2];
    fy->pred_type = 1;
    fy->merge_alpha = 0.2;
    fy->attr_flags = 0x20 | 8;
    fy->first_group = 0;
    fy->aux_real_1 = 3.0;
    f->attrs[0]->attr_flags = 4;
    p.ti()->target = 1; // X is the new tree's target
    p.ti()->weight = 2;
    p.ti()->weight_kind = 1;
    p.ti()->weight_factor = 3.0;
    qz_tree_inherit(p.tree, p.from);
    qzi *t = p.ti();
    EXPECT_EQ(t->modified, 1);
    EXPECT_EQ(t->alpha, 0.01);
    EXPECT_EQ(t->test_method, 2);
    EXPECT_EQ(t->exhaustive, 1);
    EXPECT_EQ(t->pvalue_factor, 0.5);
    EXPECT_EQ(t->max_categories, 12);
    EXPECT_EQ(t->dec_pvalue, 3);
    EXPECT_EQ(t->precision, 4);
    EXPECT_EQ(t->format, 0x020202u);
    EXPECT_NE(t->min_group, 99);
    EXPECT_NE(t->max_depth, 5);
    // The model had no weight field: the weight is cleared.
    EXPECT_EQ(t->weight, -1);
    EXPECT_EQ(t->weight_kind, 0);
    EXPECT_EQ(t->weight_factor, 1.0);
    // Y (field 0 here) takes the model's settings; bit 5 cleared since it
    // is not this tree's target. X gets bit 5.
    EXPECT_EQ(t->attrs[0]->pred_type, 1);
    EXPECT_EQ(t->attrs[0]->merge_alpha, 0.2);
    EXPECT_EQ(t->attrs[0]->attr_flags, 8);
    EXPECT_EQ(t->attrs[0]->first_group, 0);
    EXPECT_EQ(t->attrs[0]->aux_real_1, 3.0);
    EXPECT_EQ(t->attrs[1]->attr_flags, 0x24);
    // The identity map is made anew for the new category count.
    EXPECT_EQ(t->attrs[1]->map->kind, M_IDENTITY);
    EXPECT_EQ(t->attrs[1]->map->n_in, 4);
    EXPECT_EQ(t->attrs[1]->ngroups, qz_attr_map(t->attrs[1], t->attrs[1]->current_map)->n_out);
}

TEST(Inherit, FieldsMatchByDisplayName)
{
    Pair p({10, 20}, {10, 20});
    p.fi()->attrs[2]->pred_type = 5;
    p.ti()->attrs[0]->pred_type = 0;
    // The model's Y is shown as "Why": no field here has that name.
    p.fi()->attrs[2]->label = strdup("Why");
    qz_tree_inherit(p.tree, p.from);
    EXPECT_EQ(p.ti()->attrs[0]->pred_type, 0);
}

TEST(Inherit, WeightFieldOfKindOne)
{
    // Values 1, 2, 4 on 5, 3, 2 records: 10 / (5 + 6 + 8).
    Pair p({10, 20}, {10, 20});
    p.fi()->weight = 1;
    p.fi()->weight_kind = 1;
    qz_tree_inherit(p.tree, p.from);
    EXPECT_EQ(p.ti()->weight, 2);
    EXPECT_EQ(p.ti()->weight_kind, 1);
    EXPECT_DOUBLE_EQ(p.ti()->weight_factor, 10.0 / 19.0);
    // Kind 0 takes no factor.
    Pair q({10, 20}, {10, 20});
    q.fi()->weight = 1;
    q.fi()->weight_kind = 0;
    qz_tree_inherit(q.tree, q.from);
    EXPECT_EQ(q.ti()->weight, 2);
    EXPECT_EQ(q.ti()->weight_factor, 1.0);
}

TEST(Inherit, NegativeWeightValueDropsTheWeight)
{
    Pair p({10, 20}, {10, 20}, {-1, 2, 4});
    p.fi()->weight = 1;
    p.fi()->weight_kind = 1;
    qz_tree_inherit(p.tree, p.from);
    EXPECT_EQ(p.ti()->weight, -1);
    EXPECT_EQ(p.ti()->weight_kind, 0);
    EXPECT_EQ(p.ti()->weight_factor, 1.0);
}

} // namespace
