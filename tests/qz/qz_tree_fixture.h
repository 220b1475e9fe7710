// Trees built by hand for the split and search tests: a data set of
// categorical fields, the tree information set for a chosen target, and
// the root's cross-tabulations counted here from the records.
#pragma once

#include "qz_data.h"
#include "qz_search.h"
#include "qz_split.h"
#include "qz_stats.h"
#include "qz_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

struct TreeSpec {
    std::vector<int> ncat;        // per field: categories including 0 (missing)
    std::vector<int> pred_type;   // per field
    int target = 0;
    bool cont = false;            // continuous target: y gives the values
    std::vector<std::vector<int>> rec; // per record: category of every field
    std::vector<double> y;        // per record (continuous target)
    std::vector<double> w;        // per record weight (empty: 1)
};

// The data set of the records, held in a temporary data file (the
// categories are counted as the records are written).
inline qzd *spec_data(const TreeSpec &s)
{
    std::vector<FieldSpec> fs;
    for (size_t f = 0; f < s.ncat.size(); ++f) {
        FieldSpec x;
        x.name = "f" + std::to_string(f);
        x.kind = V_INT32;
        for (int c = 1; c < s.ncat[f]; ++c)
            x.values.push_back(c);
        x.flags = 2;
        fs.push_back(x);
    }
    qzd *d = make_data(fs, static_cast<long>(s.rec.size()));
    d->fp = std::tmpfile();
    d->header_pos = 0;
    if (!d->fp || qz_data_write_header(d) < 0) {
        ADD_FAILURE() << "no data file for the records";
        return d;
    }
    qz_row *row = qz_row_create(d->nf);
    for (size_t r = 0; r < s.rec.size(); ++r) {
        for (int32_t k = 0; k < d->nf; ++k) {
            row->slots[k].kind = d->fields[k]->type;
            row->slots[k].value = real_value(V_INDEX, s.rec[r][static_cast<size_t>(k)]);
        }
        if (qz_data_write(d, static_cast<long>(r), row) != 1)
            ADD_FAILURE() << "record " << r << " not written";
    }
    qz_row_free(row);
    return d;
}

// The root's cross-tabulations: one table per field, rows = categories.
inline qz_crosstabs *spec_crosstabs(const TreeSpec &s, const qzt *node = nullptr)
{
    int nf = static_cast<int>(s.ncat.size());
    int ndv = s.cont ? -1 : s.ncat[s.target];
    qz_crosstabs *x = qz_crosstabs_alloc(nf);
    for (int f = 0; f < nf; ++f)
        x->tabs[f] = qz_xtab_create(s.ncat[f], ndv, 0);
    for (size_t k = 0; k < s.rec.size(); ++k) {
        const auto &r = s.rec[k];
        if (node) {
            // Records of a child: those that every split on the way sends there.
            bool here = true;
            for (const qzt *n = node; n->parent && here; n = n->parent) {
                const qz_split *sp = n->parent->splits[n->parent_split];
                int c = r[sp->predictor];
                here = c < sp->map->n_in && sp->map->index_area[c] == n->parent_group;
            }
            if (!here)
                continue;
        }
        double w = s.w.empty() ? 1.0 : s.w[k];
        for (int f = 0; f < nf; ++f) {
            qz_xtab *t = x->tabs[f];
            int row = r[f];
            if (s.cont) {
                qz_acc_add(&t->accs[row], s.y[k], w);
            } else {
                qz_class *cell = t->cells + static_cast<size_t>(row) * t->ncells;
                for (int c : {r[s.target], ndv}) {
                    cell[c].count += 1;
                    cell[c].weight += w;
                }
            }
        }
    }
    return x;
}

// A root ready for the search: target and predictor types set, first
// groups 1 (0 for fields with missing records), resplitting on.
inline qzt *spec_tree(const TreeSpec &s)
{
    qzd *d = spec_data(s);
    qzt *root = qz_tree_create(d);
    qzi *info = root->info;
    for (size_t f = 0; f < s.ncat.size(); ++f) {
        qz_attr *a = info->attrs[f];
        a->pred_type = f < s.pred_type.size() ? s.pred_type[f] : 2;
        a->attr_flags = 8;
        a->initial_map = a->current_map = 0;
        bool missing = false;
        for (const auto &r : s.rec)
            missing |= r[f] == 0;
        a->first_group = missing ? 0 : 1;
        a->ngroups = s.ncat[f];
        a->merge_alpha = 0.05;
    }
    info->target = s.target;
    info->attrs[s.target]->current_map = s.cont ? 1 : 0;
    info->attrs[s.target]->first_group = 1;
    info->attrs[s.target]->initial_map = 0;
    info->target_groups = s.cont ? 0 : s.ncat[s.target];
    info->min_group = 0;
    root->crosstabs = spec_crosstabs(s);
    root->cases = static_cast<long>(s.rec.size());
    return root;
}

// Automatic growth: every node that may be split gets all its candidates,
// and the children of the best are grown in turn; the grown root.
inline qzt *spec_grow_all(qzt *root)
{
    std::vector<qzt *> todo{root};
    while (!todo.empty()) {
        qzt *n = todo.back();
        todo.pop_back();
        if (!qz_node_may_split(n))
            continue;
        int32_t count = 0;
        qz_split **list = qz_tree_eval(n, &count);
        if (count <= 0)
            continue;
        qzt *grown = qz_tree_grow(n, list, count);
        qz_split_list_free(list, count);
        if (!grown)
            return root;
        if (n == root)
            root = grown;
        qz_node_push_children(grown, todo, true);
    }
    return root;
}

inline void spec_free(qzt *tree)
{
    qzd *d = qz_tree_free(qz_node_root(tree));
    if (d) {
        FILE *fp = qz_data_free(d);
        if (fp)
            std::fclose(fp);
    }
}

// Groups of a split's map as lists of categories.
inline std::vector<std::vector<int>> split_groups(const qz_split *sp)
{
    std::vector<std::vector<int>> out(static_cast<size_t>(sp->map->n_out));
    for (int i = 0; i < sp->map->n_in; ++i)
        if (sp->map->index_area[i] >= 0)
            out[static_cast<size_t>(sp->map->index_area[i])].push_back(i);
    return out;
}

// The groups of a split as text: categories joined by ',', groups sorted
// and joined by '|'.
inline std::string groups_text(const qz_split *sp)
{
    auto g = split_groups(sp);
    std::sort(g.begin(), g.end());
    std::string out;
    for (size_t k = 0; k < g.size(); ++k) {
        if (k)
            out += '|';
        for (size_t m = 0; m < g[k].size(); ++m)
            out += (m ? "," : "") + std::to_string(g[k][m]);
    }
    return out;
}

// got within 1e-9 of want, relative.
inline void expect_rel(double got, double want, const std::string &what)
{
    EXPECT_LE(std::fabs(got - want), 1e-9 * std::fabs(want)) << what << ": " << got << " vs " << want;
}

// One predictor's expected best split, as the reference scripts write it:
// field, number of groups, groups as text and, for more than one group, the
// statistic, df, df_b, multiplier and adjusted p-value.
struct SplitExpect {
    int f = 0, ngroups = 0;
    std::string groups;
    double stat = 0, mult = 0, p = 0;
    int df = 0, dfb = 0;
};

inline SplitExpect read_split_expect(std::istringstream &ls)
{
    SplitExpect e;
    ls >> e.f >> e.ngroups >> e.groups;
    if (e.ngroups > 1)
        ls >> e.stat >> e.df >> e.dfb >> e.mult >> e.p;
    return e;
}

// The split search's result for e.f at node against e (stat_kind 1 for a
// continuous target, else 0).
inline void check_split_expect(qzt *node, const SplitExpect &e, int stat_kind, const std::string &what)
{
    qz_split *sp = qz_best_split(node, e.f);
    if (!sp) {
        ADD_FAILURE() << what << ": no split";
        return;
    }
    EXPECT_EQ(sp->map->n_out, e.ngroups) << what;
    EXPECT_EQ(groups_text(sp), e.groups) << what;
    if (e.ngroups > 1) {
        EXPECT_EQ(sp->stat_kind, stat_kind) << what;
        expect_rel(sp->stat, e.stat, what + " statistic");
        EXPECT_EQ(sp->df, e.df) << what;
        EXPECT_EQ(sp->df_b, e.dfb) << what;
        expect_rel(sp->multiplier, e.mult, what + " multiplier");
        expect_rel(sp->pvalue, e.p, what + " adjusted p");
    }
    qz_split_free(sp);
}
