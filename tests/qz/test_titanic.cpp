// The split search and growing on the classic 2,201-passenger Titanic
// survival table (tests/data/qz/titanic.txt): the chi-square of Sex against
// survival as published, and the groupings, statistics, degrees of freedom,
// multipliers and adjusted p-values at the root and in both Sex nodes, and
// the women's Class grouping at a stricter merging level, against an
// independent computation (tests/data/qz/make_titanic_reference.py),
// fed once as 2,201 records and once as the 24 non-empty cells of the
// table, weighted by their counts; and automatic growth at the minimum
// sizes 100 and 50, which must grow the same tree from the people and from
// the weighted cells (the sizes are then weighted counts).
#include "qz_crunch.h"
#include "qz_search.h"
#include "qz_tree_fixture.h"
#include "titanic_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Fields: 0 Survived (1 No, 2 Yes), 1 Class (1 1st, 2 2nd, 3 3rd, 4 Crew),
// 2 Sex (1 Male, 2 Female), 3 Age (1 Child, 2 Adult).
struct Cell {
    std::vector<int> cats;
    int count = 0;
};

std::vector<Cell> load_cells()
{
    const std::map<std::string, int> code = {{"No", 1},   {"Yes", 2},   {"1st", 1},  {"2nd", 2},
                                             {"3rd", 3},  {"Crew", 4},  {"Male", 1}, {"Female", 2},
                                             {"Child", 1}, {"Adult", 2}};
    std::vector<Cell> out;
    for (const titanic_cell &t : titanic_cells(std::string(TEST_DATA_DIR) + "/qz/titanic.txt")) {
        Cell c;
        c.count = t.count;
        c.cats = {code.at(t.survived), code.at(t.cls), code.at(t.sex), code.at(t.age)};
        out.push_back(c);
    }
    return out;
}

// One record per person, or one weighted record per non-empty cell.
TreeSpec titanic_spec(const std::vector<Cell> &cells, bool weighted)
{
    TreeSpec s;
    s.ncat = {3, 5, 3, 3};
    s.pred_type = {2, 0, 0, 0};
    for (const Cell &c : cells) {
        if (weighted) {
            if (c.count > 0) {
                s.rec.push_back(c.cats);
                s.w.push_back(c.count);
            }
        } else {
            for (int k = 0; k < c.count; ++k)
                s.rec.push_back(c.cats);
        }
    }
    return s;
}

struct NodeRef {
    std::string name;
    long people = 0;
    std::vector<SplitExpect> expects;
    int best = -1;
};

struct Reference {
    double pearson_sex = 0;
    std::map<std::string, NodeRef> nodes;
    double strict_alpha = 0; // the women's Class merged at this level
    SplitExpect strict;
};

Reference titanic_reference()
{
    std::ifstream in(std::string(TEST_DATA_DIR) + "/qz/titanic_reference.txt");
    Reference out;
    std::string line, current;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string word;
        ls >> word;
        if (word == "pearson_sex") {
            ls >> out.pearson_sex;
        } else if (word == "node") {
            NodeRef n;
            ls >> n.name >> n.people;
            current = n.name;
            out.nodes[current] = n;
        } else if (word == "expect") {
            out.nodes[current].expects.push_back(read_split_expect(ls));
        } else if (word == "strict") {
            ls >> out.strict_alpha;
            out.strict = read_split_expect(ls);
        } else if (word == "best") {
            ls >> out.nodes[current].best;
        }
    }
    return out;
}

// Every predictor of the node against the reference, and the node's best
// candidate; returns the candidate list (count in *count).
qz_split **check_node(qzt *node, const NodeRef &ref, const std::string &form, int32_t *count)
{
    for (const SplitExpect &e : ref.expects)
        check_split_expect(node, e, 0, form + " " + ref.name + " field " + std::to_string(e.f));
    *count = -1;
    qz_split **list = qz_tree_eval(node, count);
    EXPECT_GE(*count, 1) << form << " " << ref.name;
    if (*count >= 1) {
        EXPECT_EQ(list[0]->predictor, ref.best) << form << " " << ref.name;
    }
    return list;
}

} // namespace

TEST(Titanic, SexFirstThenClassAndAgeAsComputedIndependently)
{
    std::vector<Cell> cells = load_cells();
    ASSERT_EQ(cells.size(), 32u);
    Reference ref = titanic_reference();
    ASSERT_EQ(ref.nodes.size(), 3u);
    // The published chi-square of sex against survival (df 1).
    EXPECT_NEAR(ref.pearson_sex, 456.87, 0.005);

    for (bool weighted : {false, true}) {
        std::string form = weighted ? "cells" : "people";
        TreeSpec s = titanic_spec(cells, weighted);
        EXPECT_EQ(s.rec.size(), weighted ? 24u : 2201u);
        qzt *root = spec_tree(s);

        qz_split *sex = qz_best_split(root, 2);
        ASSERT_NE(sex, nullptr);
        EXPECT_NEAR(sex->stat, 456.87, 0.005) << form;
        expect_rel(sex->stat, ref.pearson_sex, form + " Sex chi-square");
        EXPECT_EQ(sex->df, 1) << form;
        qz_split_free(sex);

        int32_t count = 0;
        qz_split **list = check_node(root, ref.nodes.at("root"), form, &count);
        ASSERT_GE(count, 1);
        ASSERT_EQ(list[0]->predictor, 2);
        qzt *grown = qz_tree_grow(root, list, count);
        ASSERT_NE(grown, nullptr);
        qz_split_list_free(list, count);
        ASSERT_EQ(grown->cur_split, 0);
        qz_split *sp = grown->splits[0];
        ASSERT_EQ(sp->predictor, 2);
        ASSERT_EQ(sp->map->n_out, 2);
        // Free groups are ordered by their share of the first class: the
        // women (fewer deaths) come first.
        ASSERT_EQ(split_groups(sp), (std::vector<std::vector<int>>{{2}, {1}}));

        const char *names[] = {"male", "female"};
        for (int sexcat = 1; sexcat <= 2; ++sexcat) {
            const NodeRef &nr = ref.nodes.at(names[sexcat - 1]);
            qzt *child = sp->children[sp->map->index_area[sexcat]];
            ASSERT_NE(child, nullptr);
            // The node's people: the class weights of its statistics.
            ASSERT_NE(child->stats, nullptr);
            EXPECT_DOUBLE_EQ(child->stats->cls[3].weight,
                             static_cast<double>(nr.people)) << form << " " << nr.name;
            child->crosstabs = spec_crosstabs(s, child);
            int32_t n = 0;
            qz_split **below = check_node(child, nr, form, &n);
            qz_split_list_free(below, n);
        }

        // Among the women the published tree sets 3rd class apart from the
        // other classes. At the merging level of 0.05 1st class stays apart
        // from 2nd and Crew too (their merge p-value is about 0.002); merged
        // at 0.001 the grouping is the published one.
        qzt *female = sp->children[sp->map->index_area[2]];
        const SplitExpect &e = ref.strict;
        ASSERT_EQ(e.f, 1);
        EXPECT_EQ(e.groups, "1,2,4|3");
        qz_attr *cls_attr = grown->info->attrs[1];
        cls_attr->merge_alpha = ref.strict_alpha;
        qz_split *cls = qz_best_split(female, 1);
        cls_attr->merge_alpha = 0.05;
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(groups_text(cls), e.groups) << form;
        expect_rel(cls->stat, e.stat, form + " strict statistic");
        EXPECT_EQ(cls->df, e.df) << form;
        expect_rel(cls->multiplier, e.mult, form + " strict multiplier");
        expect_rel(cls->pvalue, e.p, form + " strict adjusted p");
        qz_split_free(cls);
        spec_free(grown);
    }
}

namespace {

// The same table in three forms with a field 4 left out of the search: one
// record per person (field 4 holds 1, no weight), one record per non-empty
// cell with its count as a frequency weight, and one per cell with twice
// its count, weight kind 1 with the factor 0.5.
enum Form { PEOPLE, CELLS, HALVED_CELLS };

qzt *titanic_form(const std::vector<Cell> &cells, Form form)
{
    TreeSpec s;
    s.ncat = {3, 5, 3, 3, 2};
    s.pred_type = {2, 0, 0, 0, 0};
    for (const Cell &c : cells) {
        std::vector<int> r = c.cats;
        if (form == PEOPLE) {
            r.push_back(1);
            for (int k = 0; k < c.count; ++k)
                s.rec.push_back(r);
        } else if (c.count > 0) {
            r.push_back(form == CELLS ? c.count : 2 * c.count);
            s.ncat[4] = std::max(s.ncat[4], r.back() + 1);
            s.rec.push_back(r);
        }
    }
    qzt *root = spec_tree(s);
    root->info->attrs[4]->attr_flags |= 0x10;
    if (form == PEOPLE)
        qz_tree_set_target(root, 0);
    else
        qz_tree_set_weight(root, 4, form == CELLS ? 0 : 1, form == CELLS ? 1.0 : 0.5);
    root->info->min_split_size = 100;
    root->info->min_group = 50;
    return root;
}

void expect_same_tree(qzt *a, qzt *b, const std::string &what)
{
    std::vector<qzt *> na, nb;
    qz_tree_nodes(a, na);
    qz_tree_nodes(b, nb);
    ASSERT_EQ(na.size(), nb.size()) << what;
    for (size_t k = 0; k < na.size(); ++k) {
        const qzt *x = na[k], *y = nb[k];
        std::string at = what + " node " + std::to_string(k);
        ASSERT_EQ(x->nsplits, y->nsplits) << at;
        EXPECT_EQ(x->cur_split, y->cur_split) << at;
        EXPECT_EQ(qz_node_depth(x), qz_node_depth(y)) << at;
        ASSERT_EQ(!x->stats, !y->stats) << at;
        if (x->stats) {
            ASSERT_EQ(x->stats->nclass, y->stats->nclass) << at;
            for (int32_t c = 0; c <= x->stats->nclass; ++c)
                expect_rel(y->stats->cls[c].weight, x->stats->cls[c].weight, at + " class weight");
            EXPECT_EQ(x->stats->modal, y->stats->modal) << at;
        }
        for (int32_t j = 0; j < x->nsplits; ++j) {
            const qz_split *p = x->splits[j], *q = y->splits[j];
            std::string sp = at + " split " + std::to_string(j);
            EXPECT_EQ(p->predictor, q->predictor) << sp;
            EXPECT_EQ(groups_text(p), groups_text(q)) << sp;
            EXPECT_EQ(p->df, q->df) << sp;
            expect_rel(q->stat, p->stat, sp + " statistic");
            expect_rel(q->multiplier, p->multiplier, sp + " multiplier");
            expect_rel(q->pvalue, p->pvalue, sp + " adjusted p");
        }
    }
}

} // namespace

TEST(Titanic, WeightedCellsGrowTheSameTreeAsThePeople)
{
    std::vector<Cell> cells = load_cells();
    qzt *people = spec_grow_all(titanic_form(cells, PEOPLE));
    // The people's tree: Sex first, deeper below, every group of every
    // split at least min_group people, every split node but the root above
    // min_split_size.
    ASSERT_GE(people->nsplits, 1);
    EXPECT_EQ(people->splits[0]->predictor, 2);
    EXPECT_GE(qz_tree_height(people), 3);
    std::vector<qzt *> nodes;
    qz_tree_nodes(people, nodes);
    for (const qzt *n : nodes) {
        if (n->parent && n->nsplits > 0) {
            EXPECT_GT(n->stats->cls[n->stats->nclass].count, 100);
        }
        for (int32_t j = 0; j < n->nsplits; ++j)
            for (int32_t g = 0; g < n->splits[j]->map->n_out; ++g) {
                const qzt *c = n->splits[j]->children[g];
                EXPECT_GE(c->stats->cls[c->stats->nclass].count, 50);
            }
    }
    for (Form form : {CELLS, HALVED_CELLS}) {
        qzt *weighted = spec_grow_all(titanic_form(cells, form));
        EXPECT_EQ(qz_node_size(weighted), 2201.0);
        EXPECT_EQ(weighted->cases, 24);
        expect_same_tree(people, weighted, form == CELLS ? "cells" : "halved cells");
        spec_free(weighted);
    }
    spec_free(people);
}

// The public node readers give what the records hold, in the walk's order,
// and read nothing past a node's classes, splits or groups.
TEST(Titanic, NodeReadersGiveTheRecords)
{
    std::vector<Cell> cells = load_cells();
    qzt *people = spec_grow_all(titanic_form(cells, PEOPLE));
    ASSERT_NE(people, nullptr);
    // 2201 people aboard, counted one by one.
    EXPECT_EQ(qz_node_count(people), 2201);
    EXPECT_EQ(qz_node_size(people), 2201.0);
    const int32_t nclass = qz_node_nclass(people);
    ASSERT_GT(nclass, 1);
    long sum = 0;
    for (int32_t g = 0; g < nclass; ++g)
        sum += qz_node_class_count(people, g);
    EXPECT_EQ(sum, 2201);
    EXPECT_EQ(qz_node_class_count(people, nclass), 2201);
    EXPECT_EQ(qz_node_class_weight(people, nclass), 2201.0);

    std::vector<qzt *> nodes, walked;
    qz_tree_nodes(people, nodes);
    qz_tree_walk(people, [&](qzt *n) { walked.push_back(n); });
    EXPECT_EQ(walked, nodes);
    ASSERT_GT(nodes.size(), 1u);
    for (const qzt *n : nodes) {
        EXPECT_EQ(qz_node_count(n), n->cases);
        EXPECT_EQ(qz_node_parent(n), n->parent);
        EXPECT_EQ(qz_node_nclass(n), n->stats->nclass);
        for (int32_t g = 0; g <= n->stats->nclass; ++g) {
            EXPECT_EQ(qz_node_class_count(n, g), n->stats->cls[g].count);
            EXPECT_EQ(qz_node_class_weight(n, g), n->stats->cls[g].weight);
        }
        EXPECT_EQ(qz_node_class_count(n, -1), 0);
        EXPECT_EQ(qz_node_class_count(n, n->stats->nclass + 1), 0);
        double mean = -7, sd = -7;
        EXPECT_EQ(qz_node_mean_sd(n, &mean, &sd), 0); // a categorical target
        EXPECT_EQ(mean, -7);
        EXPECT_EQ(qz_node_nsplits(n), n->nsplits);
        EXPECT_EQ(qz_node_current_split(n), n->nsplits > 0 ? n->cur_split : -1);
        for (int32_t j = 0; j < n->nsplits; ++j) {
            EXPECT_EQ(qz_node_split_predictor(n, j), n->splits[j]->predictor);
            ASSERT_EQ(qz_node_split_groups(n, j), n->splits[j]->map->n_out);
            for (int32_t g = 0; g < n->splits[j]->map->n_out; ++g)
                EXPECT_EQ(qz_node_child(n, j, g), n->splits[j]->children[g]);
            EXPECT_EQ(qz_node_child(n, j, n->splits[j]->map->n_out), nullptr);
            EXPECT_EQ(qz_node_child(n, j, -1), nullptr);
        }
        EXPECT_EQ(qz_node_split_predictor(n, n->nsplits), -1);
        EXPECT_EQ(qz_node_split_groups(n, -1), 0);
        EXPECT_EQ(qz_node_child(n, n->nsplits, 0), nullptr);
    }
    // No node: nothing to read.
    EXPECT_EQ(qz_node_count(nullptr), 0);
    EXPECT_EQ(qz_node_size(nullptr), 0.0);
    EXPECT_EQ(qz_node_nclass(nullptr), 0);
    EXPECT_EQ(qz_node_class_count(nullptr, 0), 0);
    EXPECT_EQ(qz_node_mean_sd(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(qz_node_parent(nullptr), nullptr);
    EXPECT_EQ(qz_node_nsplits(nullptr), 0);
    EXPECT_EQ(qz_node_current_split(nullptr), -1);
    EXPECT_EQ(qz_node_child(nullptr, 0, 0), nullptr);
    spec_free(people);
}

// The cross-tabulation and split-test readers give what the records hold:
// at the root the Sex table counts the 1,731 men and 470 women aboard.
TEST(Titanic, CrosstabAndSplitTestReaders)
{
    std::vector<Cell> cells = load_cells();
    qzt *people = spec_grow_all(titanic_form(cells, PEOPLE));
    ASSERT_NE(people, nullptr);
    if (!qz_node_has_crosstabs(people)) {
        ASSERT_EQ(qz_node_crunch(people), 0);
    }
    ASSERT_TRUE(qz_node_has_crosstabs(people));
    EXPECT_TRUE(qz_node_has_stats(people));
    ASSERT_EQ(qz_node_crosstab_rows(people, 2), 3);
    EXPECT_EQ(qz_node_crosstab_count(people, 2, 0), 0);
    EXPECT_EQ(qz_node_crosstab_count(people, 2, 1), 1731);
    EXPECT_EQ(qz_node_crosstab_count(people, 2, 2), 470);
    // Out of range: no table, no row.
    EXPECT_EQ(qz_node_crosstab_rows(people, -1), -1);
    EXPECT_EQ(qz_node_crosstab_rows(people, 4), -1);
    EXPECT_EQ(qz_node_crosstab_count(people, 2, 3), 0);
    EXPECT_EQ(qz_node_crosstab_count(people, 2, -1), 0);
    EXPECT_EQ(qz_node_crosstab_rows(nullptr, 2), -1);
    EXPECT_FALSE(qz_node_has_crosstabs(nullptr));
    EXPECT_FALSE(qz_node_has_stats(nullptr));

    std::vector<qzt *> nodes;
    qz_tree_nodes(people, nodes);
    for (const qzt *n : nodes) {
        for (int32_t j = 0; j < n->nsplits; ++j) {
            const qz_split *sp = n->splits[j];
            qz_split_test t{};
            ASSERT_EQ(qz_node_split_test(n, j, &t), 1);
            EXPECT_EQ(t.predictor, sp->predictor);
            EXPECT_EQ(t.stat_kind, sp->stat_kind);
            EXPECT_EQ(t.stat, sp->stat);
            EXPECT_EQ(t.pvalue, sp->pvalue);
            EXPECT_EQ(t.multiplier, sp->multiplier);
            EXPECT_EQ(t.p1, sp->p1);
            EXPECT_EQ(t.p2, sp->p2);
            EXPECT_EQ(t.df, sp->df);
            EXPECT_EQ(t.df_b, sp->df_b);
            EXPECT_EQ(t.df2a, sp->df2a);
            EXPECT_EQ(qz_node_split_pvalue(n, j), t.pvalue);
        }
        qz_split_test untouched{};
        untouched.predictor = 99;
        EXPECT_EQ(qz_node_split_test(n, n->nsplits, &untouched), 0);
        EXPECT_EQ(qz_node_split_test(n, -1, &untouched), 0);
        EXPECT_EQ(untouched.predictor, 99);
    }
    qz_split_test none{};
    EXPECT_EQ(qz_split_test_of(nullptr, &none), 0);
    spec_free(people);
}

// Tree settings by key: each key reads and writes its own setting; target
// and weight are only read; no info reads 0; an unknown key is refused.
TEST(Titanic, InfoSettingsByKey)
{
    std::vector<Cell> cells = load_cells();
    qzt *people = titanic_form(cells, PEOPLE);
    ASSERT_NE(people, nullptr);
    qzi *info = qz_node_info(people);
    ASSERT_NE(info, nullptr);
    struct Row {
        int key;
        double value;
        double qzi::*real;
        int32_t qzi::*integer;
    };
    const Row rows[] = {
        {QZ_INFO_ALPHA, 0.125, &qzi::alpha, nullptr},
        {QZ_INFO_PVALUE_FACTOR, 2.5, &qzi::pvalue_factor, nullptr},
        {QZ_INFO_MIN_GROUP, 7, nullptr, &qzi::min_group},
        {QZ_INFO_MIN_SPLIT_SIZE, 11, nullptr, &qzi::min_split_size},
        {QZ_INFO_MAX_CATEGORIES, 13, nullptr, &qzi::max_categories},
        {QZ_INFO_TEST_METHOD, 2, nullptr, &qzi::test_method},
        {QZ_INFO_EXHAUSTIVE, 1, nullptr, &qzi::exhaustive},
        {QZ_INFO_MAX_DEPTH, 4, nullptr, &qzi::max_depth},
        {QZ_INFO_DEC_PVALUE, 5, nullptr, &qzi::dec_pvalue},
        {QZ_INFO_DEC_STAT, 3, nullptr, &qzi::dec_stat},
        {QZ_INFO_PRECISION, 6, nullptr, &qzi::precision},
        {QZ_INFO_DEC_MEAN, 2, nullptr, &qzi::dec_mean},
        {QZ_INFO_DEC_SD, 1, nullptr, &qzi::dec_sd},
        {QZ_INFO_PARTITIONED, 2, nullptr, &qzi::partitioned},
        {QZ_INFO_OPEN_FLAGS, 8, nullptr, &qzi::open_flags},
        {QZ_INFO_FLAGS, 0x184, nullptr, &qzi::flags},
    };
    for (const Row &r : rows) {
        qz_info_set(info, r.key, r.value);
        const double stored = r.real ? info->*r.real : info->*r.integer;
        EXPECT_EQ(stored, r.value) << r.key;
        EXPECT_EQ(qz_info_get(info, r.key), r.value) << r.key;
    }
    EXPECT_EQ(qz_info_int(info, QZ_INFO_MIN_GROUP), 7);
    qz_info_set(info, QZ_INFO_FORMAT, 0x020301);
    EXPECT_EQ(info->format, 0x020301u);
    EXPECT_EQ(qz_info_get(info, QZ_INFO_FORMAT), double(0x020301));

    const int32_t target = info->target, weight = info->weight;
    qz_info_set(info, QZ_INFO_TARGET, 3);
    qz_info_set(info, QZ_INFO_WEIGHT, 3);
    EXPECT_EQ(info->target, target);
    EXPECT_EQ(info->weight, weight);
    EXPECT_EQ(qz_info_int(info, QZ_INFO_TARGET), target);
    EXPECT_EQ(qz_tree_target(people), target);
    EXPECT_EQ(qz_info_get(info, QZ_INFO_WEIGHT_FACTOR), info->weight_factor);

    EXPECT_EQ(qz_info_get(nullptr, QZ_INFO_ALPHA), 0.0);
    qz_info_set(nullptr, QZ_INFO_ALPHA, 1.0);
    EXPECT_EQ(qz_info_get(info, -1), 0.0);
    EXPECT_EQ(qz_info_get(info, QZ_INFO_KEYS), 0.0);
    qz_info_set(info, QZ_INFO_KEYS, 1.0);

    // A node's own format bytes and the format it shows.
    qz_node_set_own_format(people, 0x000200);
    EXPECT_EQ(qz_node_own_format(people), 0x000200u);
    EXPECT_EQ(qz_node_format(people), 0x020201u);
    EXPECT_EQ(qz_node_own_format(nullptr), 0u);
    qz_node_set_own_format(nullptr, 1);
    spec_free(people);
}
