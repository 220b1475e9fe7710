// Tests of the legend's body as the tree window shows it: the renderer's
// rows, and below them what the tree leaves out of its data set (records
// without a target value, records without a weight), over trees imported
// from real CSV files as the command line imports them.
#include "winlogic.h"

#include <gtest/gtest.h>

#include <string>

#include "dmz_test_util.h"
#include "filedmz.h"
#include "openfile.h"
#include "qz_data.h"
#include "qz_split.h"

namespace {

class Legend : public ::testing::Test {
  protected:
    dmz_fix::temp_dir data{false};
    qzt_fix::test_host host;
    dmz_fix::fake_window win;

    void SetUp() override
    {
        ASSERT_EQ(init_drivers(), 1);
        win.instance = host.handle;
        win.install();
    }
    void TearDown() override
    {
        win.drop_tree();
        dmz_set_window_ops(nullptr);
    }

    // Imports the CSV text with target y (and the weight field, when
    // named) into the window.
    void lg_import(const std::string &text, const char *weight)
    {
        const std::string csv = data.path("legend.csv"), iff = data.path("legend.iff");
        dmz_fix::write_file(csv, text);
        dmz_fix::write_file(iff, "BEGIN FORMAT TYPE TEXT_TD NAME \"" + csv + "\" DV \"y\" END\n");
        ASSERT_EQ(ui_open_file(win.as_wad(), iff.c_str(), UI_OPEN_TREE | UI_OPEN_DETECT), 1);
        ASSERT_NE(win.tree, nullptr);
        if (weight[0] != '\0')
            qz_tree_info(win.tree)->weight = 2;
    }
};

// 200 rows, 71 of them cut short before the weight and the target; of the
// others, 4 without a weight.
std::string lg_ragged()
{
    std::string csv = "id,x,w,y\n";
    for (int i = 0; i < 200; i++)
        csv += i < 142 && i % 2 == 1 ? std::to_string(i) + ",a\n"
                                     : std::to_string(i) + ",b," + (i % 50 == 0 ? "" : "1") + "," +
                                           (i % 4 ? "yes" : "no") + "\n";
    return csv;
}

std::string lg_whole()
{
    std::string csv = "id,x,w,y\n";
    for (int i = 0; i < 40; i++)
        csv += std::to_string(i) + ",b,1," + (i % 4 ? "yes" : "no") + "\n";
    return csv;
}

TEST_F(Legend, BodyTellsWhatTheTreeLeavesOut)
{
    const std::string target =
        "71 of the 200 records are left out of the tree: they have no value of the target field y.";
    const std::string weight = "4 of the 200 records have no weight (missing or 0): they count for nothing in the tree.";
    const struct {
        std::string csv;
        const char *weight;
        const char *body;
        std::string expect;
    } cases[] = {
        {lg_whole(), "", "no\nyes\nTotal", "no\nyes\nTotal"}, // nothing left out: the rows alone
        {lg_ragged(), "", "no\nyes\nTotal", "no\nyes\nTotal\n\n" + target},
        {lg_ragged(), "w", "no\nyes\nTotal", "no\nyes\nTotal\n\n" + target + "\n" + weight},
        {lg_ragged(), "", "", target}, // no rows: the text alone, no empty lines before it
    };
    for (const auto &c : cases) {
        lg_import(c.csv, c.weight);
        EXPECT_EQ(ui_legend_body(win.tree, c.body), c.expect);
        win.drop_tree();
    }
}

TEST_F(Legend, NoTreeGivesTheBodyAsItIs)
{
    EXPECT_EQ(ui_legend_body(nullptr, "Total"), "Total");
    EXPECT_EQ(ui_legend_body(nullptr, nullptr), "");
}

} // namespace
