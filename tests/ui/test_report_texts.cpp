// The texts of the rule exports and of the cross-tabulation report over a
// tree of a few hundred nodes grown by the engine from generated records
// (fixed seed): each text's length and check sum as the writers gave them
// before they were made to write a rule or a table row in one piece, so
// that a change of their speed cannot change a byte (taken again when the
// tree itself changed: the Bonferroni factor came to count only the
// categories a node holds, which lets deeper nodes split).
#include "qz_tree_fixture.h"
#include "report_tables.h"
#include "rules_export.h"
#include "rules_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// A tree of about 300 nodes: 8 predictors of 3 to 10 categories (some
// records missing), a target of 4 classes that depends on all of them.
qzt *rt_grown_tree()
{
    TreeSpec s;
    s.ncat = {4, 5, 6, 7, 8, 9, 10, 11, 5};
    s.pred_type = {0, 2, 0, 2, 0, 2, 0, 2, 2};
    s.target = 8;
    std::mt19937 rng(4848);
    for (int r = 0; r < 20000; ++r) {
        std::vector<int> rec(9);
        double score = 0;
        for (int k = 0; k < 8; ++k) {
            int n = s.ncat[static_cast<size_t>(k)] - 1;
            rec[static_cast<size_t>(k)] = static_cast<int>(rng() % static_cast<unsigned>(n)) + 1;
            score += static_cast<double>(rec[static_cast<size_t>(k)]) / n;
            if (k % 3 == 0 && rng() % 50 == 0)
                rec[static_cast<size_t>(k)] = 0;
        }
        int t = score < 4.2 ? 1 : score < 4.6 ? 2 : score < 5.0 ? 3 : 4;
        rec[8] = rng() % 4 == 0 ? static_cast<int>(rng() % 4) + 1 : t;
        s.rec.push_back(rec);
    }
    qzt *root = spec_tree(s);
    root->info->min_split_size = 60;
    root->info->min_group = 20;
    if (qz_node_stats_from_crosstab(root) != 0)
        return root;
    return spec_grow_all(root);
}

struct rt_sum {
    size_t bytes;
    uint64_t fnv;
};

rt_sum rt_sum_of(const std::string &text)
{
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return {text.size(), h};
}

TEST(ReportTexts, LargeTreeUnchanged)
{
    qzt *root = rt_grown_tree();
    ASSERT_NE(root, nullptr);
    std::vector<qzt *> nodes;
    qz_tree_nodes(root, nodes);
    EXPECT_GT(nodes.size(), 200u);

    struct rules_case {
        rules_form form;
        int selection;
        rt_sum want;
    };
    const rules_case rules_cases[] = {
        {RULES_PLAIN, RULES_TERMINAL, {55300u, 0xba4d008598b33b17ull}},
        {RULES_KEYWORD, RULES_TERMINAL, {54390u, 0xfbce1795cd8b302cull}},
        {RULES_SQL, RULES_TERMINAL, {87882u, 0x20fd957554a31046ull}},
        {RULES_SQL, RULES_ALL, {136915u, 0x28067d624e09c53eull}},
        {RULES_SPSS, RULES_TERMINAL, {386179u, 0xde12aa0b8c95fc43ull}},
        {RULES_PROLOG, RULES_TERMINAL, {197344u, 0xa8ad787c85194882ull}}, // numbers compared with =:=
        {RULES_SAS, RULES_ALL, {246260u, 0xd3b351c1417546dbull}},
        {RULES_VB, RULES_ALL, {178418u, 0x5f0e88fae5d748d4ull}}, // classes 1..4 named v1..v4
    };
    for (const rules_case &c : rules_cases) {
        rules_request rq;
        rq.form = c.form;
        rq.selection = c.selection;
        rq.msg = rules_fix::catalogue_text;
        string_sink out;
        EXPECT_EQ(rules_export(root, rq, out), 0);
        rt_sum got = rt_sum_of(out.text);
        EXPECT_EQ(got.bytes, c.want.bytes) << "form " << c.form << " selection " << c.selection;
        EXPECT_EQ(got.fnv, c.want.fnv) << "form " << c.form << " selection " << c.selection;
    }

    struct xtab_case {
        unsigned bits;
        int levels, width;
        rt_sum want;
    };
    const xtab_case xtab_cases[] = {
        {XTAB_COUNTS, 100, 8, {458145u, 0x0d236e3b9eae7444ull}},
        {0x7f, 100, 8, {848225u, 0x7c9c597c21560d65ull}},
        {XTAB_ROW_PCT | XTAB_COL_PCT | XTAB_TOTALS, 3, 4, {25271u, 0x64ff84443181b253ull}},
        {XTAB_COUNTS | XTAB_COL_PCT | XTAB_GROUPS, 100, 32, {1733145u, 0x228320b8a5407bb9ull}},
        {0, 100, 8, {295833u, 0x24a9fc06108eec33ull}},
    };
    for (const xtab_case &c : xtab_cases) {
        xtab_options o;
        o.bits = c.bits;
        o.levels = c.levels;
        o.width = c.width;
        string_sink out;
        xtab_report(root, o, rules_fix::catalogue_text, out);
        rt_sum got = rt_sum_of(out.text);
        EXPECT_EQ(got.bytes, c.want.bytes) << "bits " << c.bits;
        EXPECT_EQ(got.fnv, c.want.fnv) << "bits " << c.bits;
    }
    spec_free(root);
}

} // namespace
