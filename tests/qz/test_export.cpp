// Tests of the node-record export: output kinds and widths of the field
// table, raw and grouped values, the records of one node and of the training
// sample, the "C" locale of the writer, an empty node, and failures of the
// writer's three operations and of a cancel.
#include "qz_export.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include "qz_label.h"
#include "qz_test_locale.h"
#include "qz_test_tree.h"

using namespace qzt_fix;

namespace {

// Fields: s text, n unsigned, i signed, d reals, m text and numbers mixed,
// y the target (text). Six records.
struct export_fixture : tree_fixture {
    export_fixture()
    {
        src.field("s", V_STRING);
        src.field("n", V_UINT16);
        src.field("i", V_INT32);
        src.field("d", V_DOUBLE);
        src.field("m", V_STRING);
        src.field("y", V_STRING);
        struct Row {
            const char *s;
            uint32_t n;
            int32_t i;
            double d;
            const char *m_text;
            const char *y;
        } rows[] = {
            {"red", 1, -5, 0.5, "x", "yes"},   {"green", 2, 7, 1.25, "3", "no"},
            {"red", 3, 0, 2.5, "x", "yes"},    {"blue", 1, -5, 0.5, "4.5", "no"},
            {"green", 2, 9, 3.75, "zz", "yes"}, {"red", 3, 1, 1.25, "x", "no"},
        };
        for (const Row &r : rows) {
            qz_value m = src.text(r.m_text);
            src.add({src.text(r.s), v_uint(V_UINT16, r.n), v_int(V_INT32, r.i), v_real(V_DOUBLE, r.d), m,
                     src.text(r.y)});
        }
        if (import())
            tree = make_tree(data->d, host.ctx, data->field("y"));
    }
};

TEST(Export, FieldTableKindsAndWidths)
{
    export_fixture fx;
    ASSERT_NE(fx.tree, nullptr);
    qz_row *table = qz_export_fields(fx.tree, 0);
    ASSERT_NE(table, nullptr);
    struct Case {
        const char *name;
        int32_t kind;
        int32_t width;
    } cases[] = {
        {"s", V_STRING, 5},  // "green"
        {"n", V_UINT32, 0},  // unsigned kinds
        {"i", V_INT32, 0},   // signed kinds
        {"d", V_DOUBLE, 0},  // reals
        {"m", V_STRING, 3},  // texts, numbers among them: "zz", at least 3
        {"y", V_STRING, 3},  // "yes": at least 3
    };
    ASSERT_EQ(table->nf, 6);
    for (int32_t f = 0; f < table->nf; f++) {
        const Case &c = cases[f];
        EXPECT_STREQ(table->slots[f].name, c.name);
        EXPECT_EQ(table->slots[f].kind, c.kind) << c.name;
        EXPECT_EQ(table->slots[f].value.type, c.kind) << c.name;
        EXPECT_EQ(table->slots[f].spare, c.width) << c.name;
        if (c.kind == V_STRING) {
            EXPECT_NE(table->slots[f].value.payload.s, nullptr) << c.name;
        }
    }
    qz_export_fields_free(table);
}

// Numbers reach the writer in the "C" locale whatever the user's is, and
// the user's locale is in force again afterwards.
void export_raw_values(const std::string &user)
{
    export_fixture fx;
    ASSERT_NE(fx.tree, nullptr);
    mem_writer w;
    import_ops ops = w.ops();
    EXPECT_EQ(qz_node_export(&ops, "out.csv", fx.tree, 0), 0);
    EXPECT_EQ(setlocale(LC_NUMERIC, nullptr), user);

    EXPECT_EQ(w.creates, 1);
    EXPECT_EQ(w.finishes, 1);
    EXPECT_EQ(w.names, (std::vector<std::string>{"s", "n", "i", "d", "m", "y"}));
    std::vector<std::vector<std::string>> expect = {
        {"red", "1", "-5", "0.500", "x", "yes"},  {"green", "2", "7", "1.250", "3", "no"},
        {"red", "3", "0", "2.500", "x", "yes"},   {"blue", "1", "-5", "0.500", "4.5", "no"},
        {"green", "2", "9", "3.750", "zz", "yes"}, {"red", "3", "1", "1.250", "x", "no"},
    };
    EXPECT_EQ(w.rows, expect);
    for (size_t k = 1; k < w.locales.size(); k++) // every write
        EXPECT_EQ(w.locales[k], "C");
}

TEST(Export, RawValuesOfEveryRecord)
{
    setlocale(LC_NUMERIC, "C");
    export_raw_values("C");
}

TEST_F(CommaLocale, ExportWritesDecimalPoints)
{
    export_raw_values(setlocale(LC_NUMERIC, nullptr));
}

TEST(Export, OnlyTheNodesRecordsOutsideTheHeldOutPart)
{
    export_fixture fx;
    ASSERT_NE(fx.tree, nullptr);
    int32_t s = fx.data->field("s");
    // s: blue 1, green 2, red 3; category 0 (missing) goes nowhere
    fx.tree = grow(fx.tree, s, {-1, 0, 0, 1});
    ASSERT_NE(fx.tree, nullptr);
    qzt *red = child(fx.tree, 1);

    mem_writer w;
    import_ops ops = w.ops();
    EXPECT_EQ(qz_node_export(&ops, "red.csv", red, 0), 0);
    ASSERT_EQ(w.rows.size(), 3u);
    for (const auto &row : w.rows)
        EXPECT_EQ(row[0], "red");
    EXPECT_EQ(w.rows[1][1], "3"); // record 2

    // record 2 held out: mode 1 leaves records 0 and 5, mode 2 only record 2
    struct Case {
        int mode;
        std::vector<std::string> i_values;
    } cases[] = {{1, {"-5", "1"}}, {2, {"0"}}};
    for (const Case &c : cases) {
        hold_out(fx.tree, {2}, c.mode);
        mem_writer wc;
        ops = wc.ops();
        EXPECT_EQ(qz_node_export(&ops, "red.csv", red, 0), 0) << c.mode;
        std::vector<std::string> got;
        for (const auto &row : wc.rows)
            got.push_back(row[2]);
        EXPECT_EQ(got, c.i_values) << c.mode;
    }
}

TEST(Export, GroupedValuesTakeTheirGroupsLabels)
{
    export_fixture fx;
    ASSERT_NE(fx.tree, nullptr);
    int32_t s = fx.data->field("s");
    int32_t n = fx.data->field("n");
    qzi *info = fx.tree->info;
    // s grouped {blue, green} "cool" and {red} "warm"
    const int32_t groups[] = {-1, 1, 1, 2};
    qz_map *m = qz_map_from_groups(groups, 4);
    ASSERT_NE(m, nullptr);
    qz_map_set_label(m, 1, "cool");
    qz_map_set_label(m, 2, "warm");
    qz_map_free(info->attrs[s]->index_cut_map);
    info->attrs[s]->index_cut_map = m;
    info->attrs[s]->initial_map = 1;
    // n stays raw while bit 0 of its flags is set
    info->attrs[n]->attr_flags |= 1;
    qz_map_free(info->attrs[n]->index_cut_map);
    info->attrs[n]->index_cut_map = qz_map_from_groups(groups, 4);
    info->attrs[n]->initial_map = 1;

    qz_row *table = qz_export_fields(fx.tree, 1);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->slots[s].kind, V_STRING);
    EXPECT_EQ(table->slots[s].spare, 4); // "cool", "warm"
    EXPECT_EQ(table->slots[n].kind, V_UINT32);
    EXPECT_EQ(table->slots[fx.data->field("d")].kind, V_DOUBLE); // reals stay raw
    qz_export_fields_free(table);

    mem_writer w;
    import_ops ops = w.ops();
    EXPECT_EQ(qz_node_export(&ops, "grouped.csv", fx.tree, 1), 0);
    ASSERT_EQ(w.rows.size(), 6u);
    const char *expect_s[] = {"warm", "cool", "warm", "cool", "cool", "warm"};
    for (size_t r = 0; r < 6; r++) {
        EXPECT_EQ(w.rows[r][(size_t)s], expect_s[r]) << r;
        EXPECT_EQ(w.rows[r][3], (std::vector<std::string>{"0.500", "1.250", "2.500", "0.500", "3.750",
                                                          "1.250"})[r]);
    }
    EXPECT_EQ(w.rows[0][(size_t)n], "1");

    // n grouped 1, 2 -> "low" while 3 has no group: labels and raw numbers
    // together make a text field at least 32 wide, the numbers as text
    info->attrs[n]->attr_flags &= ~1;
    const int32_t partial[] = {-1, 1, 1, -1};
    qz_map *pm = qz_map_from_groups(partial, 4);
    ASSERT_NE(pm, nullptr);
    qz_map_set_label(pm, 1, "low");
    qz_map_free(info->attrs[n]->index_cut_map);
    info->attrs[n]->index_cut_map = pm;
    table = qz_export_fields(fx.tree, 1);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->slots[n].kind, V_STRING);
    EXPECT_EQ(table->slots[n].spare, 32);
    qz_export_fields_free(table);
    mem_writer w2;
    ops = w2.ops();
    EXPECT_EQ(qz_node_export(&ops, "grouped.csv", fx.tree, 1), 0);
    ASSERT_EQ(w2.rows.size(), 6u);
    const char *expect_n[] = {"low", "low", "3", "low", "low", "3"};
    for (size_t r = 0; r < 6; r++)
        EXPECT_EQ(w2.rows[r][(size_t)n], expect_n[r]) << r;
}

// A record without a value in a field that is grouped into ranges is
// written without a value (the format's own missing), never as the
// label of the missing group.
TEST(Export, TheMissingGroupIsWrittenAsNoValue)
{
    tree_fixture fx;
    fx.src.field("o", V_STRING);
    fx.src.field("y", V_STRING);
    const char *o[] = {"a", nullptr, "b", "c", nullptr, "c"};
    const char *y[] = {"yes", "no", "yes", "no", "yes", "no"};
    for (int r = 0; r < 6; r++)
        fx.src.add({o[r] != nullptr ? fx.src.text(o[r]) : qz_value{}, fx.src.text(y[r])});
    ASSERT_TRUE(fx.import());
    fx.tree = make_tree(fx.data->d, fx.host.ctx, fx.data->field("y"));
    ASSERT_NE(fx.tree, nullptr);
    int32_t f = fx.data->field("o");
    qzi *info = fx.tree->info;
    // o as ranges of its ordered categories: [a,c) and [c,c]
    qz_map *m = qz_map_create_cuts(2);
    ASSERT_NE(m, nullptr);
    m->kind = M_INDEX_CUT;
    m->cuts[0] = 1;
    m->cuts[1] = 3;
    qz_map_free(info->attrs[f]->index_cut_map);
    info->attrs[f]->index_cut_map = m;
    info->attrs[f]->initial_map = 1;
    ASSERT_STREQ(qz_group_label(fx.tree, f, 0), "???");
    EXPECT_EQ(qz_group_is_missing(fx.tree, f, 0), 1);
    EXPECT_EQ(qz_group_is_missing(fx.tree, f, 1), 0);

    mem_writer w;
    import_ops ops = w.ops();
    EXPECT_EQ(qz_node_export(&ops, "grouped.csv", fx.tree, 1), 0);
    ASSERT_EQ(w.rows.size(), 6u);
    for (size_t r = 0; r < 6; r++) {
        const std::string &got = w.rows[r][(size_t)f];
        EXPECT_NE(got, "???") << r;
        EXPECT_EQ(got.empty(), o[r] == nullptr) << r << " " << got;
    }
}

TEST(Export, EmptyNodeOnlyFinishes)
{
    export_fixture fx;
    ASSERT_NE(fx.tree, nullptr);
    int32_t s = fx.data->field("s");
    // blue and green to child 0, red to child 1, and a third child that no
    // category reaches
    fx.tree = grow(fx.tree, s, {-1, 0, 0, 1, 2});
    ASSERT_NE(fx.tree, nullptr);
    mem_writer w;
    import_ops ops = w.ops();
    EXPECT_EQ(qz_node_export(&ops, "empty.csv", child(fx.tree, 2), 0), 0);
    EXPECT_EQ(w.creates, 0);
    EXPECT_EQ(w.finishes, 1);
    EXPECT_TRUE(w.finish_null);
    EXPECT_TRUE(w.rows.empty());
    // the tree window's name for the export does the same
    EXPECT_EQ(qz_tree_export(&ops, "empty.csv", child(fx.tree, 2), 0), 0);
    EXPECT_EQ(w.creates, 0);
    EXPECT_EQ(w.finishes, 2);
}

TEST(Export, WriterFailuresAreReported)
{
    struct Case {
        const char *what;
        bool fail_create;
        long fail_write_at;
        bool fail_finish;
        size_t rows;
        int finishes;
        int err;
    } cases[] = {
        {"open refused", true, -1, false, 0, 0, EACCES},
        {"first write fails", false, 0, false, 0, 1, ENOSPC},
        {"fourth write fails", false, 3, false, 3, 1, ENOSPC},
        {"finish fails", false, -1, true, 6, 1, EIO},
    };
    for (const Case &c : cases) {
        export_fixture fx;
        ASSERT_NE(fx.tree, nullptr);
        mem_writer w;
        w.fail_create = c.fail_create;
        w.fail_write_at = c.fail_write_at;
        w.fail_finish = c.fail_finish;
        import_ops ops = w.ops();
        EXPECT_EQ(qz_node_export(&ops, "f.csv", fx.tree, 0), -1) << c.what;
        EXPECT_EQ(w.rows.size(), c.rows) << c.what;
        EXPECT_EQ(w.finishes, c.finishes) << c.what;
        EXPECT_EQ(qz_ctx_last_error(fx.host.ctx), c.err) << c.what;
    }
}

TEST(Export, RefusedCallsAndCancel)
{
    export_fixture fx;
    ASSERT_NE(fx.tree, nullptr);
    mem_writer w;
    import_ops ops = w.ops();
    import_ops no_write = ops;
    no_write.write = nullptr;
    EXPECT_EQ(qz_node_export(nullptr, "f.csv", fx.tree, 0), -1);
    EXPECT_EQ(qz_node_export(&no_write, "f.csv", fx.tree, 0), -1);
    EXPECT_EQ(qz_node_export(&ops, "f.csv", nullptr, 0), -1);
    EXPECT_EQ(w.creates, 0);

    qz_ctx_clear_errors(fx.host.ctx);
    fx.host.on_yield = [](test_host &h) { qz_ctx_push_error(h.ctx, EINTR); };
    EXPECT_EQ(qz_node_export(&ops, "f.csv", fx.tree, 0), -1);
    EXPECT_TRUE(w.rows.empty());
    EXPECT_EQ(w.creates, 0);
    EXPECT_TRUE(qz_ctx_has_error(fx.host.ctx, EINTR));
}

TEST(Export, ProgressReportsTheRecordsWritten)
{
    export_fixture fx;
    ASSERT_NE(fx.tree, nullptr);
    mem_writer w;
    import_ops ops = w.ops();
    fx.host.ctx->message_text = [](int number) -> const char * {
        return number == 16 ? "%ld of %ld" : number == 15 ? "%ld" : nullptr;
    };
    fx.host.statuses.clear();
    EXPECT_EQ(qz_node_export(&ops, "f.csv", fx.tree, 0), 0);
    ASSERT_FALSE(fx.host.statuses.empty());
    // the root expects its 6 records; the last report carries the final count
    EXPECT_EQ(fx.host.statuses.front(), "0 of 6");
    EXPECT_EQ(fx.host.statuses.back(), "6 of 6");
}

} // namespace
