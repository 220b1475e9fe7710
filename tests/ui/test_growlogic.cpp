// The plain decisions of growing, reshaping and the editors: tree
// configuration checks and their order, the grid's validators, dependency
// rule and cell setting, interval bounds, split and map group numbering,
// the group order, display-format cycles, split moves, expand and collapse,
// and the weighting factor.
#include "growlogic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

ui_tree_config_text good_config()
{
    return {"10", "50", "100", "5", "3"};
}

TEST(TreeConfig, OrderOfChecksAndFields)
{
    struct row {
        ui_tree_config_text text;
        uint32_t message, field;
    };
    auto with = [](int which, const char *value) {
        ui_tree_config_text t = good_config();
        std::string *slots[] = {&t.category_limit, &t.min_group, &t.min_split, &t.level, &t.predictors};
        *slots[which] = value;
        return t;
    };
    const row rows[] = {
        {with(0, "0"), 0x24000008, 0x68},
        {with(0, "2.5"), 0x24000008, 0x68},
        {with(1, "x"), 0x24000009, 0x0a},
        {with(1, "2202"), 0x24000012, 0x0a},
        {with(2, "-1"), 0x2400000f, 0x0b},
        {with(2, "3000"), 0x24000013, 0x0b},
        {with(3, "0"), 0x2400000e, 0x9},
        {with(3, "100.5"), 0x2400000e, 0x9},
        {with(4, "0.5"), 0x24000002, 0x8},
        {with(4, "5"), 0x24000056, 0x8},
        // Two faults: the first in the order is reported.
        {[] { ui_tree_config_text t = good_config(); t.level = "0"; t.category_limit = ""; return t; }(),
         0x24000008, 0x68},
    };
    for (const row &r : rows) {
        ui_check c = ui_tree_config_check(r.text, 2201, 4, nullptr);
        EXPECT_EQ(c.message, r.message) << r.text.category_limit << "/" << r.text.level;
        EXPECT_EQ(c.field, r.field);
    }
    ui_tree_config_text t = good_config();
    t.level = "100";
    ui_tree_config_values v;
    EXPECT_EQ(ui_tree_config_check(t, 2201, 4, &v).message, 0u);
    EXPECT_DOUBLE_EQ(v.alpha, 1.0);
    EXPECT_EQ(v.min_split, 100);
    EXPECT_DOUBLE_EQ(v.predictors, 3.0);
}

TEST(TreeConfig, Presets)
{
    EXPECT_EQ(ui_alpha_preset(0.01), 0x04000007u);
    EXPECT_EQ(ui_alpha_preset(0.05), 0x0400000fu);
    EXPECT_EQ(ui_alpha_preset(0.2), 0x0400000bu);
    EXPECT_EQ(ui_alpha_preset(0.1), 0x04000010u);
    EXPECT_STREQ(ui_alpha_preset_text(0x0400000b), "20");
    EXPECT_STREQ(ui_alpha_preset_text(0x04000010), "");
}

TEST(EditGrid, Validators)
{
    // Intervals: 5 refused with 6 distinct values, accepted with 7; only a
    // continuous row with automatic intervals is limited.
    EXPECT_EQ(ui_check_intervals("5", true, 6), 0x24000023u);
    EXPECT_EQ(ui_check_intervals("5", true, 7), 0u);
    EXPECT_EQ(ui_check_intervals("5", false, 6), 0u);
    EXPECT_EQ(ui_check_intervals("2.5", true, 7), 0x24000022u);
    EXPECT_EQ(ui_check_intervals("0", true, 7), 0x24000024u);
    // Levels: integers, 0.0 and 1.5 refused, 0.01 accepted.
    EXPECT_EQ(ui_check_level("1"), 0x24000026u);
    EXPECT_EQ(ui_check_level("0"), 0x24000026u);
    EXPECT_EQ(ui_check_level("abc"), 0x24000026u);
    EXPECT_EQ(ui_check_level("0.0"), 0x24000028u);
    EXPECT_EQ(ui_check_level("1.5"), 0x24000027u);
    EXPECT_EQ(ui_check_level("0.01"), 0u);
    // Names: another row's name refused, the row's own accepted.
    std::vector<std::string> names = {"class", "age", "sex"};
    EXPECT_EQ(ui_check_field_name(names, 0, "age"), 0x24000025u);
    EXPECT_EQ(ui_check_field_name(names, 1, "age"), 0u);
}

TEST(EditGrid, DependencyRule)
{
    auto row = [](int ign, int tgt, int cont, int user, int kind) {
        ui_edit_row r{};
        r[1] = ign, r[2] = tgt, r[3] = cont, r[4] = user, r[6] = kind;
        return r;
    };
    using E = std::array<bool, UI_EDIT_COLUMNS>;
    // Ignored: column 2 on disabled.
    EXPECT_EQ(ui_edit_enabled(row(1, 0, 0, 0, 0), 0), (E{1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Categorical target: 1 off, 3 and 8 on.
    EXPECT_EQ(ui_edit_enabled(row(0, 1, 0, 0, 0), 0), (E{1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0}));
    // Continuous target: 8 off too.
    EXPECT_EQ(ui_edit_enabled(row(0, 1, 1, 0, 0), 0), (E{1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0}));
    // Categorical predictor of the first kind.
    EXPECT_EQ(ui_edit_enabled(row(0, 0, 0, 0, 0), 0), (E{1, 1, 1, 1, 0, 0, 1, 1, 1, 0, 1}));
    // Continuous, automatic intervals, third kind, split option b 1.
    EXPECT_EQ(ui_edit_enabled(row(0, 0, 1, 0, 2), 1), (E{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}));
    // Continuous with user intervals, fourth kind.
    EXPECT_EQ(ui_edit_enabled(row(0, 0, 1, 1, 3), 0), (E{1, 1, 1, 1, 1, 0, 1, 0, 1, 0, 0}));
}

TEST(EditGrid, ExclusiveAndSelectedCells)
{
    ui_edit_grid g;
    g.choice.assign(4, ui_edit_row{});
    g.text.resize(4);
    g.selected.assign(4, false);
    g.choice[0][2] = 1; // row 0 is the target
    // Moving the target: the former target row gets "no".
    std::vector<size_t> changed = ui_edit_set_choice(g, 2, 2, 1);
    EXPECT_EQ(changed, (std::vector<size_t>{0, 2}));
    EXPECT_EQ(g.choice[0][2], 0);
    EXPECT_EQ(g.choice[2][2], 1);
    // Column 8 on one row reaches every selected row; not the others.
    g.selected = {true, false, false, true};
    changed = ui_edit_set_choice(g, 0, 8, 1);
    EXPECT_EQ(changed, (std::vector<size_t>{0, 3}));
    EXPECT_EQ(g.choice[1][8], 0);
    // The target column never follows the selection.
    changed = ui_edit_set_choice(g, 3, 2, 1);
    EXPECT_EQ(changed, (std::vector<size_t>{2, 3}));
    EXPECT_EQ(g.choice[0][2], 0);
}

TEST(EditGrid, IntervalsShown)
{
    EXPECT_EQ(ui_edit_intervals(6, 100), 5);
    EXPECT_EQ(ui_edit_intervals(6, 5), 3);
    EXPECT_EQ(ui_edit_intervals(1, 1), 0);
}

// The Missing cell says Yes for a field whose missing values are left out,
// and writes back bit 2 (a category of their own) only where there are
// missing values; Count gives the categories shown, group 0 only when it is
// one of them.
TEST(EditGrid, MissingAndCategories)
{
    struct row {
        int32_t flags;
        long missing;
        int choice;          // cell shown
        int32_t after_yes;   // flags after the cell is set Yes
        int32_t after_no;    // and No
        int32_t categories;  // Count of a map of 4 groups, group 0 missing
    };
    const row rows[] = {
        {0x8, 1, 1, 0x8, 0xa, 3},  // a declared missing value, left out
        {0xa, 2, 0, 0x8, 0xa, 4},  // missing values as a category of their own
        {0x8, 0, 0, 0x8, 0x8, 3},  // no missing values: nothing to choose
        {0xa, 0, 0, 0xa, 0xa, 3},  // nor with the bit set
        {0x9, 5, 1, 0x9, 0xb, 3},  // other bits kept
    };
    for (const row &r : rows) {
        EXPECT_EQ(ui_edit_missing_choice(r.flags, r.missing), r.choice) << r.flags << " " << r.missing;
        EXPECT_EQ(ui_edit_missing_flags(r.flags, 1, r.missing), r.after_yes) << r.flags << " " << r.missing;
        EXPECT_EQ(ui_edit_missing_flags(r.flags, 0, r.missing), r.after_no) << r.flags << " " << r.missing;
        EXPECT_EQ(ui_edit_categories(4, r.flags, r.missing), r.categories) << r.flags << " " << r.missing;
    }
    EXPECT_EQ(ui_edit_categories(0, 0, 0), 0);
}

TEST(EditGrid, Bounds)
{
    ui_bounds b = ui_parse_bounds("1\n3\n2\n");
    EXPECT_EQ(b.message, 0x24000038u);
    EXPECT_EQ(b.line_number, 3);
    EXPECT_EQ(b.line, "2");
    EXPECT_EQ(ui_parse_bounds("7\n").message, 0x24000035u);
    EXPECT_EQ(ui_parse_bounds("").message, 0x24000035u);
    b = ui_parse_bounds("1\nten\n");
    EXPECT_EQ(b.message, 0x24000036u);
    EXPECT_EQ(b.line, "ten");
    EXPECT_EQ(ui_parse_bounds("123456789012345678901\n2e30\n").message, 0x24000036u);
    b = ui_parse_bounds(" 1.5\n\n2\n2\n10 \n");
    EXPECT_EQ(b.message, 0u);
    EXPECT_EQ(b.cuts, (std::vector<double>{1.5, 2, 2, 10}));
}

TEST(MapEditor, SplitGroupNumbering)
{
    std::vector<uint32_t> n(5);
    ui_split_reset(n);
    EXPECT_EQ(n, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    // Group rows 1 and 2, exclude row 4: renumbered by first appearance.
    ui_split_group(n, {false, true, true, false, false});
    EXPECT_EQ(n, (std::vector<uint32_t>{0, 1, 1, 2, 3}));
    ui_split_exclude(n, {false, false, false, false, true});
    EXPECT_EQ(n, (std::vector<uint32_t>{0, 1, 1, 2, UI_EXCLUDED}));
    ui_split_group(n, {true, false, false, true, false});
    EXPECT_EQ(n, (std::vector<uint32_t>{0, 1, 1, 0, UI_EXCLUDED}));
    EXPECT_EQ(ui_split_group_name("Group", 1), "Group 2");
    EXPECT_EQ(ui_split_group_name("Group", UI_EXCLUDED), "???");

    std::vector<int32_t> out;
    EXPECT_EQ(ui_split_numbers({"G 2", "G 1", "G 2", "???"}, out), 2);
    EXPECT_EQ(out, (std::vector<int32_t>{0, 1, 0, -1}));
    EXPECT_EQ(ui_split_numbers({"G 1", "G 1", "???"}, out), 1);
}

TEST(MapEditor, MapGroupsAndOrder)
{
    std::vector<int32_t> groups;
    std::vector<std::string> labels;
    ui_map_numbers({"adult", "child", "adult", "", "???"}, groups, labels);
    EXPECT_EQ(groups, (std::vector<int32_t>{1, 2, 1, 0, 0}));
    EXPECT_EQ(labels, (std::vector<std::string>{"???", "adult", "child"}));
    EXPECT_EQ(ui_distinct_names({"b", "a", "", "b"}), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(ui_order_rows({"b", "a", "b", "c"}, {"c", "b", "a"}), (std::vector<size_t>{3, 0, 2, 1}));
    EXPECT_EQ(ui_colour_text(255, 0, 16), "#FF0010");
    EXPECT_TRUE(ui_cost_char('-', '.'));
    EXPECT_TRUE(ui_cost_char('7', '.'));
    EXPECT_FALSE(ui_cost_char('e', '.'));
    EXPECT_FALSE(ui_cost_char('.', ','));
}

TEST(Reshape, FormatCycles)
{
    uint32_t msg = 0;
    const uint32_t cycle[] = {0x10101, 0x10201, 0x10301, 0x20302, 0x20303};
    for (size_t i = 0; i < 5; i++)
        EXPECT_EQ(ui_next_tree_format(cycle[i], &msg), cycle[(i + 1) % 5]);
    EXPECT_EQ(ui_next_tree_format(0x999, &msg), 0x10101u);
    EXPECT_EQ(msg, 0x2900004eu);
    EXPECT_EQ(ui_next_node_format(0, &msg), 0x10101u);
    EXPECT_EQ(ui_next_node_format(0x20302, &msg), 0x20303u);
    EXPECT_EQ(msg, 0x29000022u);
    EXPECT_EQ(ui_next_node_format(0x20303, &msg), 0u);
    EXPECT_EQ(msg, 0x2900000cu);
    EXPECT_EQ(ui_next_node_format(0x777, &msg), 0u);
}

TEST(Reshape, SplitMovesAndDepth)
{
    // Three splits: next shows (1,3), (2,3), (3,3), (1,3) from the last.
    int32_t k = 2;
    std::vector<int32_t> seen;
    for (int i = 0; i < 4; i++) {
        k = ui_step_split(k, 3, +1);
        seen.push_back(k + 1);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 1}));
    EXPECT_EQ(ui_step_split(0, 3, -1), 2);
    EXPECT_EQ(ui_expand_limit(0, 5), 0);
    EXPECT_EQ(ui_expand_limit(2, 5), 3);
    EXPECT_EQ(ui_expand_limit(5, 5), 0);
    EXPECT_EQ(ui_collapse_limit(1, 5), 1);
    EXPECT_EQ(ui_collapse_limit(3, 5), 2);
    EXPECT_EQ(ui_collapse_limit(0, 5), 4);
    EXPECT_EQ(ui_collapse_limit(0, 1), 0);
}

TEST(Weighting, Factor)
{
    ui_weight w = ui_weight_factor({{2, 10}, {0, 30}}, 40);
    EXPECT_EQ(w.message, 0u);
    EXPECT_DOUBLE_EQ(w.sum, 20);
    EXPECT_DOUBLE_EQ(w.factor, 2);
    EXPECT_DOUBLE_EQ(ui_weight_factor({{0, 30}}, 30).factor, 1);
    EXPECT_EQ(ui_weight_factor({{2, 10}, {-1, 3}}, 13).message, 0x24000060u);
    EXPECT_EQ(ui_weight_factor({{std::numeric_limits<double>::quiet_NaN(), 3}}, 3).message, 0x24000060u);
    EXPECT_EQ(ui_weight_factor({{INFINITY, 3}}, 3).message, 0x24000060u);
}

} // namespace
