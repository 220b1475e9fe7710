// Split lists, growing, dropping splits and predictors, target and weight,
// and the node queries.
#include "qz_tree_fixture.h"

#include <gtest/gtest.h>

namespace {

// Three fields of 4 categories (no missing): field 0 the target.
TreeSpec small_spec()
{
    TreeSpec s;
    s.ncat = {3, 4, 4};
    s.pred_type = {2, 2, 0};
    s.target = 0;
    int k = 0;
    // Five records for each pair of categories 1 to 3 in fields 1 and 2, 45 in all: each category
    // holds 15 records and each pair 5, which the counts below rely on. The target alternates with
    // r, so a pair has three records of one class and two of the other.
    for (int a = 1; a < 4; ++a)
        for (int b = 1; b < 4; ++b)
            for (int r = 0; r < 5; ++r, ++k)
                s.rec.push_back({1 + (a + r) % 2, a, b});
    return s;
}

// The position in groups is the category and the value its group, with -1 for no group: {-1, 0, 1,
// 1} leaves out category 0, puts 1 in group 0 and joins 2 and 3 in group 1. The split takes the
// map, so callers free only the split.
qz_split *make_split(int f, std::vector<int32_t> groups)
{
    return qz_split_create(f, qz_map_from_groups(groups.data(), static_cast<int32_t>(groups.size())));
}

} // namespace

TEST(TreeGrow, EveryCandidateIsKeptTheFirstCurrent)
{
    TreeSpec s = small_spec();
    qzt *root = spec_tree(s);
    // On the heap because qz_split_list_free releases the array below, unlike the local arrays the
    // other tests pass.
    qz_split **list = static_cast<qz_split **>(calloc(3, sizeof(qz_split *)));
    list[0] = make_split(1, {-1, 0, 1, 1});
    list[1] = make_split(2, {-1, 0, 1, 2});
    list[2] = make_split(1, {-1, 0, 0, 1});
    // Growing consumes the root: from here on only the returned node is used and freed.
    qzt *grown = qz_tree_grow(root, list, 3);
    ASSERT_NE(grown, nullptr);
    // The splits have moved into the node and their slots are cleared, so freeing the list
    // afterwards cannot free them a second time.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list[i], nullptr);
    qz_split_list_free(list, 3);
    EXPECT_EQ(grown->nsplits, 3);
    EXPECT_EQ(grown->cur_split, 0);
    EXPECT_NE(grown->info, nullptr);
    EXPECT_NE(grown->crosstabs, nullptr);
    EXPECT_EQ(qz_tree_modified(grown), 1);
    // The highest group number in each map plus one.
    const int expected_children[] = {2, 3, 2};
    for (int i = 0; i < 3; ++i) {
        qz_split *sp = grown->splits[i];
        ASSERT_EQ(sp->map->n_out, expected_children[i]);
        for (int g = 0; g < sp->map->n_out; ++g) {
            qzt *c = sp->children[g];
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->parent, grown);
            EXPECT_EQ(c->parent_split, i);
            EXPECT_EQ(c->parent_group, g);
            ASSERT_NE(c->stats, nullptr);
            // The target's ncat. The entry after the classes, cls[3], holds the totals read below.
            EXPECT_EQ(c->stats->nclass, 3);
        }
    }
    // Children's statistics from the rows of the predictor's table: field 1
    // category 1 has 15 records, categories 2 and 3 30 together.
    qz_split *sp = grown->splits[0];
    EXPECT_EQ(sp->children[0]->stats->cls[3].count, 15);
    EXPECT_EQ(sp->children[1]->stats->cls[3].count, 30);
    EXPECT_DOUBLE_EQ(sp->children[1]->stats->cls[3].weight, 30.0);
    // The tests were run on every split.
    EXPECT_EQ(sp->stat_kind, 0);
    EXPECT_GT(sp->multiplier, 0.0);
    EXPECT_EQ(qz_tree_height(grown), 2);
    EXPECT_EQ(qz_node_depth(grown), 1);
    EXPECT_EQ(qz_node_depth(sp->children[1]), 2);
    EXPECT_EQ(qz_node_split_field(grown), -1);
    EXPECT_EQ(qz_node_split_field(sp->children[1]), 1);
    EXPECT_EQ(qz_node_split_map(sp->children[1]), sp->map);
    // The group is a list of category numbers ended by -1, not a map indexed by category.
    const int32_t *group = qz_node_group(sp->children[1]);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group[0], 2);
    EXPECT_EQ(group[1], 3);
    EXPECT_EQ(group[2], -1);
    EXPECT_EQ(qz_node_group(grown), nullptr);

    // Growing a child: the parent's slot holds the new node.
    qzt *child = sp->children[1];
    // The child needs tables over its own records before it grows, since its children's statistics
    // are read from them.
    child->crosstabs = spec_crosstabs(s, child);
    qz_split *one = make_split(2, {-1, 0, 1, 1});
    qzt *grown_child = qz_tree_grow(child, &one, 1);
    ASSERT_NE(grown_child, nullptr);
    EXPECT_EQ(sp->children[1], grown_child);
    EXPECT_EQ(grown_child->parent, grown);
    EXPECT_EQ(grown_child->parent_group, 1);
    EXPECT_EQ(qz_tree_height(grown), 3);
    // Field 1 in {2, 3} and field 2 equal to 1: two pairs of 5 records.
    EXPECT_EQ(grown_child->splits[0]->children[0]->stats->cls[3].count, 10);
    spec_free(grown);
}

// Sets recognisable values on the root, then checks which survive growing. The table and info
// pointers must be the same objects, while format2 and id fall back to their defaults.
TEST(TreeGrow, TheNewNodeTakesOverOnlyItsListedFields)
{
    qzt *root = spec_tree(small_spec());
    root->format = 0x020301;
    root->format2 = 7;
    root->id = 42;
    root->cases = 45;
    // Remembered before growing, because the old root must not be read afterwards.
    qz_crosstabs *tabs = root->crosstabs;
    qzi *info = root->info;
    qz_split *one = make_split(1, {-1, 0, 1, 1});
    qzt *grown = qz_tree_grow(root, &one, 1);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown->format, 0x020301u);
    EXPECT_EQ(grown->crosstabs, tabs);
    EXPECT_EQ(grown->info, info);
    EXPECT_EQ(grown->cases, 45);
    EXPECT_EQ(grown->parent, nullptr);
    EXPECT_EQ(grown->parent_split, -1);
    EXPECT_EQ(grown->parent_group, -1);
    EXPECT_EQ(grown->cur_split, 0);
    EXPECT_EQ(grown->format2, 0);
    EXPECT_EQ(grown->id, 0u);
    EXPECT_EQ(grown->tree_type, -1);
    EXPECT_EQ(grown->client_data, nullptr);
    spec_free(grown);
}

TEST(TreeGrow, NoCandidatesGivesALeafWithTheSameTables)
{
    qzt *root = spec_tree(small_spec());
    qz_crosstabs *tabs = root->crosstabs;
    qzt *grown = qz_tree_grow(root, nullptr, 0);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown->nsplits, 0);
    EXPECT_EQ(grown->crosstabs, tabs);
    EXPECT_EQ(qz_tree_height(grown), 1);
    EXPECT_EQ(qz_tree_height(nullptr), 0);
    spec_free(grown);
}

// Children record the index of their split in parent_split, so removing a split means renumbering
// the children of the later ones as well as adjusting cur_split.
TEST(DropSplits, CurrentSplitFollowsItsSplit)
{
    struct Case {
        int cur, drop, want_n, want_cur, want_pred; // want_pred: predictor of the current split
    } cases[] = {
        {2, 0, 2, 1, 12}, // the current split moves down one place
        {0, 2, 2, 0, 10}, // dropping a later split leaves it
        {1, 1, 2, 1, 12}, // the dropped current split: the next takes its index
        {2, 2, 2, 1, 11}, // no split at that index: the last becomes current
        {1, -1, 0, 0, -1},
    };
    for (const Case &c : cases) {
        TreeSpec s = small_spec();
        qzt *root = spec_tree(s);
        qz_split *list[3] = {make_split(1, {-1, 0, 1, 1}), make_split(2, {-1, 0, 1, 2}),
                             make_split(1, {-1, 0, 0, 1})};
        qzt *n = qz_tree_grow(root, list, 3);
        // Tag the splits by predictor to recognise them.
        for (int i = 0; i < 3; ++i)
            n->splits[i]->predictor = 10 + i;
        n->cur_split = c.cur;
        // Growing has already marked the tree modified; clearing that here shows that the drop
        // itself sets the mark again.
        qz_tree_set_saved(n);
        qz_node_drop_splits(n, c.drop);
        EXPECT_EQ(n->nsplits, c.want_n);
        EXPECT_EQ(n->cur_split, c.want_cur);
        if (c.want_pred >= 0) {
            EXPECT_EQ(n->splits[n->cur_split]->predictor, c.want_pred);
        }
        for (int i = 0; i < n->nsplits; ++i)
            for (int g = 0; g < n->splits[i]->map->n_out; ++g)
                EXPECT_EQ(n->splits[i]->children[g]->parent_split, i);
        EXPECT_EQ(qz_tree_modified(n), 1);
        spec_free(n);
    }
}

TEST(DropPredictor, EverySplitOnTheFieldGoesInTheSubtree)
{
    TreeSpec s = small_spec();
    qzt *root = spec_tree(s);
    qz_split *list[2] = {make_split(1, {-1, 0, 1, 1}), make_split(2, {-1, 0, 1, 2})};
    qzt *n = qz_tree_grow(root, list, 2);
    // Taken from the split on field 2, which survives, so the drop has to descend into this child
    // to find the second split on field 1.
    qzt *c = n->splits[1]->children[0];
    c->crosstabs = spec_crosstabs(s, c);
    qz_split *below[2] = {make_split(1, {-1, 0, 1, 0}), make_split(2, {-1, 0, 1, 1})};
    // The result can be ignored because the parent's slot now holds the new node; c is stale from
    // here, hence the fresh lookup as c2.
    qz_tree_grow(c, below, 2);
    qz_tree_drop_predictor(n, 1);
    ASSERT_EQ(n->nsplits, 1);
    EXPECT_EQ(n->splits[0]->predictor, 2);
    qzt *c2 = n->splits[0]->children[0];
    ASSERT_EQ(c2->nsplits, 1);
    EXPECT_EQ(c2->splits[0]->predictor, 2);
    EXPECT_EQ(c2->splits[0]->children[0]->parent_split, 0);
    // The node's tables go too; qz_tree_eval builds them again when it finds none.
    EXPECT_EQ(n->crosstabs, nullptr);
    spec_free(n);
}

// Flag 0x80 marks the weight field and 0x20 the target. Each change must clear the mark on the old
// field as well as set it on the new one, and -1 selects no field.
TEST(TargetAndWeight, ChangingThemDropsEverySplit)
{
    TreeSpec s = small_spec();
    qzt *root = spec_tree(s);
    qz_split *list[1] = {make_split(1, {-1, 0, 1, 1})};
    qzt *n = qz_tree_grow(root, list, 1);
    qz_tree_set_weight(n, 2, 0, 1.0);
    EXPECT_EQ(n->nsplits, 0);
    EXPECT_EQ(n->info->weight, 2);
    EXPECT_TRUE(n->info->attrs[2]->attr_flags & 0x80);
    EXPECT_TRUE(n->info->attrs[0]->attr_flags & 0x20);
    // The statistics were rebuilt from new tables.
    EXPECT_NE(n->crosstabs, nullptr);
    EXPECT_EQ(n->tree_type, -1);
    qz_tree_set_target(n, 1);
    EXPECT_FALSE(n->info->attrs[0]->attr_flags & 0x20);
    EXPECT_TRUE(n->info->attrs[1]->attr_flags & 0x20);
    EXPECT_EQ(n->info->target, 1);
    qz_tree_set_weight(n, -1, 0, 1.0);
    EXPECT_FALSE(n->info->attrs[2]->attr_flags & 0x80);
    EXPECT_EQ(n->info->weight, -1);
    qz_tree_set_target(n, -1);
    EXPECT_EQ(n->info->target, -1);
    EXPECT_EQ(qz_tree_type(n), T_NONE);
    spec_free(n);
}

TEST(TreeQueries, MapsAttributesAndTheTreeMap)
{
    TreeSpec s = small_spec();
    qzt *root = spec_tree(s);
    EXPECT_EQ(qz_tree_info(root), root->info);
    EXPECT_EQ(qz_tree_data(root), root->data);
    EXPECT_EQ(qz_tree_field(root, 1), root->data->fields[1]);
    EXPECT_EQ(qz_tree_attr(root, 2), root->info->attrs[2]);
    EXPECT_EQ(qz_tree_map(root, 1), root->info->attrs[1]->map);
    qz_map *m = qz_map_create_identity(4);
    qz_tree_set_map(root, 1, m);
    // The tree stores the pointer itself, so the test does not free m.
    EXPECT_EQ(root->info->attrs[1]->map, m);
    EXPECT_EQ(qz_tree_type(root), T_DISC);
    // A null list must be accepted whatever the count, even a positive one.
    qz_split_list_free(nullptr, 3);
    qz_split_list_free(nullptr, -1);
    spec_free(root);
}
