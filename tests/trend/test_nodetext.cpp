// Node text through the recording driver on trees grown by the engine:
// header lines with counts, statistics tables of every tree type and
// format, revenue, footers of every split kind, the legend and its keys,
// and texts far larger than the first text buffer.
#include "trend_int.h"
#include "trend_test_engine.h"
#include "trend_test_trees.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace trt;

// Named, not anonymous: the folder's tests are compiled together, and a
// test's fixture must not have a base of internal linkage.
namespace nodetext_test {

struct NodeText : ::testing::Test {
    recorder rec;
    void SetUp() override
    {
        open_catalogue();
        register_test_drivers();
        recorder::next = &rec;
    }
    // The texts of one node's box drawn alone.
    std::vector<std::string> texts(wad *w, qzt *node)
    {
        trendi *r = trend_create(nullptr, w, 0);
        EXPECT_NE(r, nullptr);
        EXPECT_EQ(trend_draw(r, nullptr, nullptr), 1);
        rec.calls.clear();
        EXPECT_EQ(trend_draw(r, node, nullptr), 1);
        std::vector<std::string> out = rec.texts_drawn();
        trend_destroy(r);
        return out;
    }
};

bool has(const std::vector<std::string> &v, const std::string &s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

// Whether part appears in v as a run. Texts come header first, then
// footer, then the table column by column.
bool has_run(const std::vector<std::string> &v, const std::vector<std::string> &part)
{
    return std::search(v.begin(), v.end(), part.begin(), part.end()) != v.end();
}

} // namespace nodetext_test
using namespace nodetext_test;

TEST_F(NodeText, TitanicLongFormatWithCountedHeaders)
{
    titanic_tree t;
    ASSERT_NE(t.win.root, nullptr);
    ASSERT_EQ(t.win.root->splits[0]->predictor, 2); // Sex first
    t.info()->format = 0x020303;
    t.info()->flags = 1;
    t.info()->dec_stat = 2;
    qzt *root = t.win.root;
    std::vector<std::string> rt = texts(&t.win, root);
    // Group 0 (no value) is hidden by the engine; the total row ends with
    // an empty cell at the root: the table is the last thing drawn.
    EXPECT_TRUE(has_run(rt, {"No", "Yes", "Total", "(1490)", "(711)", "2201", "67.7%", "32.3%"}));
    EXPECT_EQ(rt.back(), "32.3%");
    EXPECT_EQ(rt.front(), "Sex");
    EXPECT_TRUE(has(rt, "CHI=456.87; DF=1"));
    // The women: header "Female(470)", a share of the root in the last row.
    qzt *women = nullptr;
    for (int g = 0; g < 2; ++g) {
        std::vector<std::string> ct = texts(&t.win, engine_tree::kid(root, g));
        if (has(ct, "Female(470)")) {
            women = engine_tree::kid(root, g);
            EXPECT_TRUE(has(ct, "470"));
            EXPECT_TRUE(has(ct, "21.4%"));
            EXPECT_TRUE(has(ct, "(344)"));
        } else {
            EXPECT_TRUE(has(ct, "Male(1731)"));
            EXPECT_TRUE(has(ct, "78.6%"));
        }
    }
    EXPECT_NE(women, nullptr);
    // Labels only.
    t.info()->format = 0x010303;
    std::vector<std::string> lt = texts(&t.win, engine_tree::kid(root, 0));
    EXPECT_TRUE(has(lt, "Female") || has(lt, "Male"));
}

TEST_F(NodeText, CategoricalShortAndMediumFormatsAndHiddenGroupZero)
{
    three_class_tree t;
    ASSERT_NE(t.win.root, nullptr);
    qzt *root = t.win.root;
    qz_attr *a = t.info()->attrs[t.target()];
    a->first_group = 0;
    t.count_missing(root, 22);
    const qzc *st = root->stats;
    long total = (long)st->cls[st->nclass].weight, missing = (long)st->cls[0].weight;
    t.info()->format = 0x010101;
    EXPECT_EQ(texts(&t.win, root).back(), std::to_string(total));
    a->first_group = 1;
    EXPECT_EQ(texts(&t.win, root).back(), std::to_string(total - missing));
    t.info()->format = 0x010201;
    std::vector<std::string> m = texts(&t.win, root);
    ASSERT_EQ(m.size(), 1u + 4); // the footer's field name, three shares, the total
    m.erase(m.begin());
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f%%", 100.0 * st->cls[i + 1].weight / (double)(total - missing));
        EXPECT_EQ(m[(size_t)i], buf);
        sum += std::atof(m[(size_t)i].c_str());
    }
    EXPECT_NEAR(sum, 100.0, 0.2);
    EXPECT_EQ(m[3], std::to_string(total - missing));
}

TEST_F(NodeText, ClassWithoutRecordsOrLabelIsNotShown)
{
    // Survived has no missing value: its group 0 holds nobody and has no
    // label, so no format shows a row for it, even where group 0 is the
    // first shown group.
    titanic_tree t;
    ASSERT_NE(t.win.root, nullptr);
    qzt *root = t.win.root;
    t.info()->attrs[t.info()->target]->first_group = 0;
    t.info()->format = 0x020303;
    std::vector<std::string> l = texts(&t.win, root);
    EXPECT_FALSE(has(l, "???"));
    EXPECT_FALSE(has(l, "(0)"));
    EXPECT_TRUE(has_run(l, {"No", "Yes", "Total", "(1490)", "(711)", "2201", "67.7%", "32.3%"}));
    t.info()->format = 0x020203;
    std::vector<std::string> m = texts(&t.win, root);
    EXPECT_EQ(std::count(m.begin(), m.end(), "0.0%"), 0);
    EXPECT_TRUE(has_run(m, {"67.7%", "32.3%", "2201"}));
}

TEST_F(NodeText, ShareIsZeroAtATotalOfZero)
{
    titanic_tree t(0);
    ASSERT_NE(t.win.root, nullptr);
    // Group 0 of Sex (no value) holds nobody: its node's total is 0.
    qzt *root = t.grow_by(t.win.root, 2, {0, 1, 2});
    t.info()->format = 0x010201;
    std::vector<std::string> e = texts(&t.win, engine_tree::kid(root, 0));
    EXPECT_EQ(e.front(), "???"); // the header: the group of no value
    EXPECT_EQ(std::count(e.begin(), e.end(), "0.0%"), 2);
    EXPECT_TRUE(has(e, "0"));
}

TEST_F(NodeText, RevenueColumnWithTheCurrencySymbol)
{
    titanic_tree t(1);
    ASSERT_NE(t.win.root, nullptr);
    qz_map *m = qz_field_tree_map(t.win.root, t.target());
    qz_map_set_revenue(m, 1, -2.5);
    qz_map_set_revenue(m, 2, 10.0);
    t.info()->flags |= 4;
    t.info()->format = 0x010201;
    std::vector<std::string> r = texts(&t.win, t.win.root);
    // The C locale gives no currency symbol: "$".
    EXPECT_TRUE(has(r, "$-3725.00"));
    EXPECT_TRUE(has(r, "$7110.00"));
    EXPECT_TRUE(has(r, "$3385.00"));
}

TEST_F(NodeText, ContinuousFormats)
{
    continuous_tree t;
    ASSERT_NE(t.win.root, nullptr);
    qzt *root = t.win.root;
    t.info()->dec_mean = 2;
    t.info()->dec_sd = 3;
    double mean = 0, sd = 0;
    qz_stats_mean_sd(&root->stats->acc, &mean, &sd);
    char ms[32], ss[32];
    std::snprintf(ms, sizeof ms, "%.2f", mean);
    std::snprintf(ss, sizeof ss, "%.3f", sd);
    t.info()->format = 0x010101;
    EXPECT_EQ(texts(&t.win, root).back(), "90");
    t.info()->format = 0x010201;
    std::vector<std::string> m = texts(&t.win, root);
    EXPECT_TRUE(has_run(m, {ms, "90"}));
    t.info()->format = 0x010301;
    std::vector<std::string> l = texts(&t.win, root);
    EXPECT_TRUE(has_run(l, {"Mean", "Std. dev.", "n", "=", "=", "=", ms, ss, "90"}));
    // A child's count carries its share of the root's.
    qzt *kid = engine_tree::kid(root, 0);
    std::vector<std::string> k = texts(&t.win, kid);
    std::string count = std::to_string(kid->stats->acc.n);
    char pct[32];
    std::snprintf(pct, sizeof pct, "(%.1f%%)", 100.0 * kid->stats->acc.n / 90);
    EXPECT_TRUE(has(k, count + pct));
}

TEST_F(NodeText, FootersOfEverySplitKind)
{
    struct Case {
        int method;
        bool continuous;
        int kind;
    };
    for (Case c : {Case{0, false, 0}, Case{0, true, 1}, Case{2, false, 2}, Case{2, true, 3}}) {
        std::unique_ptr<engine_tree> t;
        if (c.continuous)
            t = std::make_unique<continuous_tree>();
        else
            t = std::make_unique<titanic_tree>(1);
        ASSERT_NE(t->win.root, nullptr);
        qzt *root = t->win.root;
        qz_split *sp = root->splits[0];
        sp->method = c.method;
        ASSERT_EQ(qz_split_pvalue(root, sp), 0);
        ASSERT_EQ(sp->stat_kind, c.kind);
        t->info()->flags = 1;
        t->info()->dec_pvalue = 4;
        t->info()->dec_stat = 2;
        const char *name = qz_field_name(root, sp->predictor);
        char buf[128];
        std::vector<std::string> want;
        for (int detail = 1; detail <= 3; ++detail) {
            t->info()->format = 0x010100u | (uint32_t)detail;
            std::vector<std::string> got = texts(&t->win, root);
            std::vector<std::string> foot(got.begin(), got.begin() + (long)(detail == 1 ? 1 : c.kind < 2 ? detail + 1 : detail));
            want = {name};
            if (detail >= 2) {
                if (c.kind < 2) {
                    // A p the four decimals would show as zero shows its exponent.
                    std::snprintf(buf, sizeof buf, sp->pvalue < 0.00005 ? "P=%.2g" : "P=%.4f", sp->pvalue);
                    want.push_back(buf);
                    if (c.kind == 0)
                        std::snprintf(buf, sizeof buf, "CHI=%.2f; DF=%d", sp->stat, sp->df);
                    else
                        std::snprintf(buf, sizeof buf, "F=%.2f; DF=%d,%d", sp->stat, sp->df, sp->df_b);
                } else {
                    std::snprintf(buf, sizeof buf, c.kind == 2 ? "dH=%.4f" : "dS=%.4f", sp->pvalue);
                }
                want.push_back(buf);
            }
            if (detail == 3) {
                if (c.kind < 2) {
                    const double up = sp->p2 < sp->p1 && sp->df == sp->df2a ? sp->p2 : sp->p1;
                    std::snprintf(buf, sizeof buf, up < 0.00005 ? "uP=%.2g; B=%g" : "uP=%.4f; B=%g", up,
                                  sp->multiplier);
                }
                else if (c.kind == 2)
                    std::snprintf(buf, sizeof buf, "Hp=%g; Hc=%g", sp->stat1, sp->stat2);
                else
                    std::snprintf(buf, sizeof buf, "Sp=%g; Sc=%g", sp->stat2, sp->stat1);
                want.push_back(buf);
            }
            EXPECT_EQ(foot, want) << "kind " << c.kind << " detail " << detail;
            for (const std::string &line : foot)
                EXPECT_NE(line.rfind("P=0.0000", 0), 0u) << line;
        }
        if (c.kind < 2) {
            // Significance as a percentage.
            t->info()->flags |= 0x80;
            t->info()->format = 0x010102;
            std::vector<std::string> got = texts(&t->win, root);
            std::snprintf(buf, sizeof buf, "%.4f%%", (1 - sp->pvalue) * 100);
            EXPECT_TRUE(has(got, buf)) << buf;
        }
    }
}

TEST_F(NodeText, LegendTextAndItsKeys)
{
    titanic_tree t(1);
    ASSERT_NE(t.win.root, nullptr);
    t.win.node = t.win.root;
    t.info()->format = 0x010301;
    qz_attr *a = t.info()->attrs[t.target()];
    a->first_group = 1;
    trendi *r = trend_create(nullptr, &t.win, 0);
    ASSERT_EQ(trend_set_config(r, TREND_LEGEND), 1);
    rec.fail_text = true;
    EXPECT_EQ(trend_draw(r, nullptr, nullptr), 0); // the current node's legend failed
    EXPECT_EQ(rec.texts, 1);
    EXPECT_EQ(r->text->key_target, -1);
    rec.fail_text = false;
    EXPECT_EQ(trend_draw(r, nullptr, nullptr), 1); // stale keys: tried again
    EXPECT_EQ(rec.texts, 2);
    EXPECT_EQ(rec.title, "Target: Survived");
    EXPECT_EQ(rec.body, "No\nYes\nTotal");
    EXPECT_EQ(trend_draw(r, nullptr, nullptr), 1); // same keys: not again
    EXPECT_EQ(rec.texts, 2);
    t.info()->format = 0x010101;
    EXPECT_EQ(trend_draw(r, nullptr, nullptr), 1);
    EXPECT_EQ(rec.texts, 3);
    EXPECT_EQ(rec.body, "Total");
    // Clearing and setting bit 1 makes it stale again.
    trend_clear_config(r, TREND_LEGEND);
    EXPECT_EQ(trend_draw(r, nullptr, nullptr), 1);
    EXPECT_EQ(rec.texts, 3);
    trend_set_config(r, TREND_LEGEND);
    EXPECT_EQ(trend_draw(r, nullptr, nullptr), 1);
    EXPECT_EQ(rec.texts, 4);
    trend_destroy(r);
    // The printer's way: once per whole drawing, after the tree.
    rec.calls.clear();
    trendi *p = trend_create(nullptr, &t.win, 2);
    rec.across = rec.down = 1;
    rec.page_w = rec.page_h = 5000;
    ASSERT_EQ(trend_draw(p, nullptr, nullptr), 1);
    EXPECT_EQ(rec.count("legend "), 1u);
    EXPECT_EQ(rec.calls[rec.calls.size() - 2].rfind("legend ", 0), 0u);
    trend_destroy(p);
}

TEST_F(NodeText, ContinuousLegend)
{
    continuous_tree t;
    ASSERT_NE(t.win.root, nullptr);
    t.win.node = t.win.root;
    trendi *r = trend_create(nullptr, &t.win, 0);
    trend_set_config(r, TREND_LEGEND);
    const std::pair<uint32_t, const char *> cases[] = {
        {0x010101, "Mean"}, {0x010201, "Records\nMean"}, {0x010301, "Records\nMean and standard deviation\nTotal"}};
    for (const auto &c : cases) {
        t.info()->format = c.first;
        ASSERT_EQ(trend_draw(r, nullptr, nullptr), 1);
        EXPECT_EQ(rec.title, "Target: z");
        EXPECT_EQ(rec.body, c.second);
    }
    trend_destroy(r);
}

TEST_F(NodeText, HeadersBeyondTheFirstTextBufferAndLineTable)
{
    // A node reached through a group of 20,000 categories: more lines than
    // the first line table holds and more bytes than the first buffer.
    synth_tree t(40001);
    qzt *root = t.split(t.win.root, 2);
    qzt *kid = synth_tree::kid(root, 0);
    trendi *r = trend_create(nullptr, &t.win, 0);
    tab *table = slot_of(kid, 0)->table;
    ASSERT_EQ(tr_bind_table(r, table), 1);
    ASSERT_EQ(tr_build_node_text(r, kid, table), 1);
    const trend_text *c = r->text;
    EXPECT_EQ(c->head_count, 20000);
    EXPECT_GT(c->pos, (size_t)TREND_TEXT_BYTES);
    EXPECT_STREQ(tr_text_line(c, c->head_first), "1");
    EXPECT_STREQ(tr_text_line(c, c->head_first + 19999), "39999");
    EXPECT_EQ(c->head_height, 20000 * (10 + 2));
    // Its cell is far beyond the coordinate limit: the drawing skips it.
    EXPECT_EQ(trend_draw(r, nullptr, nullptr), 1);
    trend_destroy(r);
}
