// Tests of the data viewer's rows and cells and of the diagnostics list's
// order and texts: a small hand-counted tree (with a held-out sample), the
// cache walk, value and label modes; sizes around 10k, order by size then
// count, updates moving rows and changing the total by the difference.
#include "viewrows.h"

#include <gtest/gtest.h>

#include "qz_label.h"
#include "qz_test_tree.h"

using namespace qzt_fix;

namespace {

// Eight records: x = a, b alternating; y = yes for records 0..4, no after.
struct view_tree : tree_fixture {
    int32_t x = -1, y = -1;
    explicit view_tree(const std::vector<long> &held = {}, int mode = 1)
    {
        src.field("x", V_STRING);
        src.field("y", V_STRING);
        for (int i = 0; i < 8; i++)
            src.add({src.text(i % 2 ? "b" : "a"), src.text(i < 5 ? "yes" : "no")});
        if (!import())
            return;
        x = data->field("x");
        y = data->field("y");
        tree = qz_tree_create(data->d);
        qz_tree_set_ctx(tree, host.ctx);
        if (!held.empty())
            hold_out(tree, held, mode);
        qz_tree_set_target(tree, y);
        if (qz_node_stats_from_crosstab(tree) != 0)
            return;
        tree = grow(tree, x, {-1, 0, 1});
    }
};

std::vector<long> walk(qzt *node)
{
    view_rows rows;
    view_rows_reset(&rows, node, view_row_count(node));
    std::vector<long> out;
    for (long r = 0; r < static_cast<long>(rows.records.size()); r++)
        out.push_back(view_row_record(&rows, r));
    return out;
}

TEST(ViewRows, NodesShowTheirRecordsInOrder)
{
    view_tree t;
    ASSERT_NE(t.tree, nullptr);
    EXPECT_EQ(view_row_count(t.tree), 8);
    EXPECT_EQ(walk(child(t.tree, 0)), (std::vector<long>{0, 2, 4, 6}));
    EXPECT_EQ(walk(child(t.tree, 1)), (std::vector<long>{1, 3, 5, 7}));
}

TEST(ViewRows, SampleModesKeepTheirPartOnly)
{
    // Records 0, 1 and 6 held out: mode 2 (the test part) shows them only.
    view_tree test_part({0, 1, 6}, 2);
    ASSERT_NE(test_part.tree, nullptr);
    qzt *a = child(test_part.tree, 0);
    EXPECT_EQ(view_row_count(a), 2);
    EXPECT_EQ(walk(a), (std::vector<long>{0, 6}));
    view_tree training({0, 1, 6}, 1);
    EXPECT_EQ(walk(child(training.tree, 0)), (std::vector<long>{2, 4}));
    // The row numbers run without gaps.
    EXPECT_EQ(view_cell_text(a, nullptr, 0, 0, 0), "     1");
    EXPECT_EQ(view_cell_text(a, nullptr, 1, 0, 0), "     2");
}

TEST(ViewRows, LastRowFirstFillsTheCacheAndRowsBeyondGiveNone)
{
    view_tree t;
    qzt *b = child(t.tree, 1);
    view_rows rows;
    view_rows_reset(&rows, b, view_row_count(b));
    EXPECT_EQ(view_row_record(&rows, 3), 7);
    EXPECT_EQ(rows.known, 4);
    EXPECT_EQ(view_row_record(&rows, 0), 1);
    EXPECT_EQ(view_row_record(&rows, 4), -1);
}

TEST(ViewRows, ValuesAndLabels)
{
    view_tree t;
    qzt *a = child(t.tree, 0);
    const qz_row *row = qz_data_read(a->data, 4);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(view_cell_text(a, row, 2, 1 + t.x, 0), "a");
    EXPECT_EQ(view_cell_text(a, row, 2, 1 + t.y, 0), "yes");
    // Labels are the groups' labels on the fields' maps.
    EXPECT_EQ(view_cell_text(a, row, 2, 1 + t.y, 1), qz_group_label(t.tree, t.y, 2));
    EXPECT_EQ(view_cell_text(a, row, 2, 9, 0), "?uhoh?");
}

TEST(DiagRows, SizeTexts)
{
    EXPECT_EQ(diag_size_text(9999), "9999 ");
    EXPECT_EQ(diag_size_text(10000), "10k");
    EXPECT_EQ(diag_size_text(10240), "10k");
    EXPECT_EQ(diag_size_text(10241), "11k");
    EXPECT_EQ(diag_size_text(0), "0 ");
}

TEST(DiagRows, OrderBySizeThenCountAndUpdates)
{
    diag_rows list;
    diag_row rows[] = {{0, "age", 100, 10, 500, 1}, {0, "sex", 100, 2, 800, 1}, {0, "class", 100, 4, 500, 0}};
    for (diag_row &r : rows)
        diag_rows_put(&list, &r);
    ASSERT_EQ(list.rows.size(), 3u);
    EXPECT_EQ(list.rows[0].name, "sex");
    EXPECT_EQ(list.rows[1].name, "age"); // same size, larger count first
    EXPECT_EQ(list.rows[2].name, "class");
    EXPECT_EQ(list.total, 1800);
    list.rows[2].user = 42;
    diag_row update{0, "class", 100, 4, 20000, 1};
    EXPECT_EQ(diag_rows_put(&list, &update), 0u);
    EXPECT_EQ(update.user, 42);
    EXPECT_EQ(list.rows[0].name, "class");
    EXPECT_EQ(list.total, 1800 - 500 + 20000);
    EXPECT_EQ(diag_cell_text(&list, 0, 3, "Total", "yes", "no"), "20k");
    EXPECT_EQ(diag_cell_text(&list, 1, 2, "Total", "yes", "no"), "  2.0");
    EXPECT_EQ(diag_cell_text(&list, 1, 1, "Total", "yes", "no"), "2");
    EXPECT_EQ(diag_cell_text(&list, 2, 4, "Total", "yes", "no"), "yes");
    EXPECT_EQ(diag_cell_text(&list, 3, 0, "Total", "yes", "no"), "Total");
    EXPECT_EQ(diag_cell_text(&list, 3, 3, "Total", "yes", "no"), "21k");
    EXPECT_EQ(diag_cell_text(&list, 3, 1, "Total", "yes", "no"), "");
    EXPECT_EQ(diag_cell_text(&list, 4, 0, "Total", "yes", "no"), "?uhoh?");
    diag_rows_clear(&list);
    EXPECT_EQ(list.total, 0);
}

} // namespace
