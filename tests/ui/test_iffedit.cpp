// Tests of the import-description editor's model over a real CSV source:
// the rows a source gives, save and reload with the merge by name (same
// names keep their settings, others drop), percentages stored as
// fractions, the validation and sample cases, the type and column rules,
// the preview's widths and cuts, and an import through the built
// description equal to the one the command line makes of the same CSV.
#include "iffedit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dmz_test_util.h"
#include "filedmz.h"
#include "openfile.h"
#include "qz_data.h"
#include "qz_export.h"
#include "qz_value.h"
#include "rules_export.h"
#include "rules_fixture.h"
#include "../support/files.h"

#include <sqlite3.h>

namespace {

using dmz_fix::temp_dir;

const char *const kLetters = "DMYhms";

class IffEdit : public ::testing::Test {
  protected:
    temp_dir tmp;
    temp_dir data{false};
    qzt_fix::test_host host;
    dmz_fix::fake_window win;
    std::string csv;

    // Imports a description the editor built into the window, as the
    // editor's own import does.
    void import_built(iff_desc *d)
    {
        import_request *req = import_request_create();
        ASSERT_NE(req, nullptr);
        import_driver *driver = nullptr;
        ASSERT_EQ(open_source(nullptr, DMZ_ID_IFF, req->message, &d, &driver, &req->handle, win.as_wad()), 1)
            << req->message;
        req->ops = &driver->ops;
        req->window = win.as_wad();
        req->description = d;
        ASSERT_EQ(import_into_window(req), 1) << req->message;
        free(req);
    }

    void SetUp() override
    {
        ASSERT_EQ(init_drivers(), 1);
        win.instance = host.handle;
        win.install();
        csv = data.path("people.csv");
        std::string text = "name,age,city,born\n";
        for (int i = 0; i < 20; i++)
            text += "person" + std::to_string(i) + "," + std::to_string(20 + i) + "," + (i % 3 ? "Oslo" : "Bergen") +
                    ",19" + std::to_string(50 + i) + "\n";
        dmz_fix::write_file(csv, text);
    }
    void TearDown() override
    {
        win.drop_tree();
        dmz_set_window_ops(nullptr);
    }

    // Loads the CSV (or the file at path) as the editor does: open, what
    // the driver found, field list, rows merged.
    void load(ife_state *s, int id = 15, const std::string &path = "")
    {
        const std::string name = path.empty() ? csv : path;
        char message[IMPORT_MESSAGE_SIZE] = "";
        iff_desc *desc = nullptr;
        import_driver *driver = nullptr;
        void *handle = nullptr;
        ASSERT_EQ(open_source(name.c_str(), id, message, &desc, &driver, &handle, win.as_wad()), 1) << message;
        ife_take_findings(s, desc);
        ASSERT_EQ(ife_load_source(s, driver, handle, name.c_str()), IFE_LOAD_TAKEN);
        iff_free(desc);
    }
};

TEST_F(IffEdit, ACsvSourceFillsTheRows)
{
    ife_state s;
    ife_reset(&s);
    EXPECT_EQ(s.rows.size(), 5u);
    load(&s);
    ASSERT_EQ(s.rows.size(), 4u);
    EXPECT_EQ(s.rows[0].name, "name");
    EXPECT_EQ(s.rows[3].name, "born");
    EXPECT_TRUE(s.text_kind);
    EXPECT_FALSE(s.fixed_kind);
    for (const ife_row &r : s.rows)
        EXPECT_TRUE(r.taken);
    // Names come from the source: read-only; types are editable for text.
    EXPECT_TRUE(ife_cell_read_only(s, 0, IFE_NAME));
    EXPECT_FALSE(ife_cell_read_only(s, 0, IFE_TYPE));
}

TEST_F(IffEdit, SavedDescriptionReloadsAndMergesByName)
{
    ife_state s;
    ife_reset(&s);
    load(&s);
    s.description = "people";
    ASSERT_TRUE(ife_set_target(&s, 2, true));
    ife_set_taken(&s, 0, false);
    s.rows[1].round = 5;
    s.rows[3].type = IFE_STRING;
    s.rows[3].target_length = 2;
    s.sample_kind = IFF_SAMPLE_FRACTION;
    s.sample_size = 25;
    iff_desc *d = ife_build(s);
    ASSERT_NE(d, nullptr);
    const std::string path = data.path("people.iff");
    ASSERT_EQ(iff_write(path.c_str(), d), 0);
    const std::string text = iff_write_text(d);
    EXPECT_NE(text.find("0.25"), std::string::npos) << text;
    iff_free(d);

    FILE *fp = fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    char message[IMPORT_MESSAGE_SIZE] = "";
    iff_desc *back = iff_read(fp, message);
    fclose(fp);
    ASSERT_NE(back, nullptr) << message;
    ife_state r;
    ife_reset(&r);
    ife_take_description(&r, back);
    EXPECT_EQ(r.sample_kind, IFF_SAMPLE_FRACTION);
    EXPECT_DOUBLE_EQ(r.sample_size, 25);
    iff_free(back);
    // The source loaded again: rows of the same names keep their settings.
    load(&r);
    ASSERT_EQ(r.rows.size(), 4u);
    EXPECT_FALSE(r.rows[0].taken);
    EXPECT_DOUBLE_EQ(r.rows[1].round, 5);
    EXPECT_TRUE(r.rows[2].target);
    EXPECT_EQ(r.rows[3].type, IFE_STRING);
    EXPECT_EQ(r.rows[3].target_length, 2);

    // A row whose name is gone drops its settings.
    ife_state other;
    ife_reset(&other);
    other.rows[0].name = "gone";
    other.rows[0].round = 9;
    load(&other);
    for (const ife_row &row : other.rows)
        EXPECT_DOUBLE_EQ(row.round, 0);
}

TEST_F(IffEdit, TargetTakenAndTypeRules)
{
    ife_state s;
    ife_reset(&s);
    load(&s);
    ASSERT_TRUE(ife_set_target(&s, 1, true));
    ASSERT_TRUE(ife_set_target(&s, 2, true));
    EXPECT_FALSE(s.rows[1].target);
    ife_set_taken(&s, 2, false);
    EXPECT_FALSE(s.rows[2].target);
    EXPECT_FALSE(ife_set_target(&s, 2, true));
    EXPECT_FALSE(ife_cell_enabled(s, 2, IFE_TYPE));
    s.rows[1].type = IFE_DATE;
    EXPECT_TRUE(ife_cell_enabled(s, 1, IFE_ROUND));
    EXPECT_TRUE(ife_cell_enabled(s, 1, IFE_MASK));
    EXPECT_TRUE(ife_cell_enabled(s, 1, IFE_CENTURY));
    EXPECT_FALSE(ife_cell_enabled(s, 1, IFE_TARGETLENGTH));
    s.rows[1].type = IFE_STRING;
    EXPECT_FALSE(ife_cell_enabled(s, 1, IFE_ROUND));
    EXPECT_FALSE(ife_cell_enabled(s, 1, IFE_MASK));
    EXPECT_FALSE(ife_cell_enabled(s, 1, IFE_CENTURY));
    EXPECT_TRUE(ife_cell_enabled(s, 1, IFE_TARGETLENGTH));
    s.rows[1].type = IFE_TIME;
    EXPECT_TRUE(ife_cell_enabled(s, 1, IFE_MASK));
    EXPECT_FALSE(ife_cell_enabled(s, 1, IFE_CENTURY));
    // Types: every position maps to its kind and back.
    for (int p = 0; p < IFE_TYPES; p++)
        EXPECT_EQ(ife_type_position(ife_type_kind(p)), p);
    EXPECT_EQ(ife_type_position(V_INDEX), IFE_STRING);
    const char *labels[IFE_TYPES] = {"STRING", "REAL8"};
    s.rows[0].type = IFE_REAL8;
    EXPECT_EQ(ife_cell_text(s, 0, IFE_TYPE, "yes", "no", labels), "REAL8");
    EXPECT_EQ(ife_cell_text(s, 0, IFE_LENGTH, "yes", "no", labels), "");
    // Rows: "del" on one row does nothing.
    ife_state one;
    one.rows.resize(1);
    EXPECT_FALSE(ife_delete_row(&one, 0));
    ife_insert_row(&one, 0);
    EXPECT_EQ(one.rows.size(), 2u);
    EXPECT_TRUE(ife_delete_row(&one, 1));
}

// The choices a click steps through and a cell's menu offers: yes then no
// for the flags, the eleven types for TYPE; none for typed, read-only or
// disabled cells.
TEST_F(IffEdit, CellChoicesOfTheMatrix)
{
    ife_state s;
    ife_reset(&s);
    load(&s);
    ASSERT_TRUE(s.text_kind);
    int current = -1;
    EXPECT_EQ(ife_cell_choices(s, 1, IFE_TAKEN, &current), 2);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(ife_cell_choices(s, 1, IFE_TARGET, &current), 2);
    EXPECT_EQ(current, 1);
    s.rows[1].type = IFE_TIME;
    EXPECT_EQ(ife_cell_choices(s, 1, IFE_TYPE, &current), IFE_TYPES);
    EXPECT_EQ(current, IFE_TIME);
    for (int column : {IFE_NUMBER, IFE_NAME, IFE_LENGTH, IFE_ROUND, IFE_MASK})
        EXPECT_EQ(ife_cell_choices(s, 1, column, nullptr), 0) << column;
    // Picking: the target moves, "no" on taken clears the row's target,
    // out-of-range entries are refused.
    ASSERT_TRUE(ife_pick_choice(&s, 0, IFE_TARGET, 0));
    ASSERT_TRUE(ife_pick_choice(&s, 1, IFE_TARGET, 0));
    EXPECT_FALSE(s.rows[0].target);
    ASSERT_TRUE(ife_pick_choice(&s, 1, IFE_TAKEN, 1));
    EXPECT_FALSE(s.rows[1].taken);
    EXPECT_FALSE(s.rows[1].target);
    EXPECT_EQ(ife_cell_choices(s, 1, IFE_TARGET, nullptr), 0);
    EXPECT_EQ(ife_cell_choices(s, 1, IFE_TYPE, nullptr), 0);
    EXPECT_FALSE(ife_pick_choice(&s, 1, IFE_TYPE, 2));
    EXPECT_FALSE(ife_pick_choice(&s, 0, IFE_TYPE, IFE_TYPES));
    ASSERT_TRUE(ife_pick_choice(&s, 0, IFE_TYPE, IFE_DATE));
    EXPECT_EQ(s.rows[0].type, IFE_DATE);
    EXPECT_FALSE(ife_pick_choice(&s, 0, IFE_NAME, 0));
    // TYPE takes no choice unless the source is of the text kind.
    s.text_kind = false;
    EXPECT_EQ(ife_cell_choices(s, 0, IFE_TYPE, nullptr), 0);
}

TEST_F(IffEdit, ValidationAndSampleCases)
{
    struct row_case {
        std::vector<ife_row> rows;
        uint32_t message;
        int row;
    };
    ife_row a, b, c;
    a.name = "a";
    b.name = "b";
    ife_row unnamed;
    ife_row date = a;
    date.name = "d";
    date.type = IFE_DATE;
    date.mask = "h";
    ife_row time = a;
    time.name = "t";
    time.type = IFE_TIME;
    time.mask = "hh:mm";
    ife_row dup = a;
    ife_row dup_ignored = a;
    dup_ignored.taken = false;
    const row_case cases[] = {
        {{a, b}, 0, 0},             {{a, unnamed}, 0x25000011, 2}, {{a, date}, 0x25000001, 2},
        {{a, time}, 0, 0},          {{a, b, dup}, 0x25000004, 3},  {{a, dup_ignored}, 0, 0},
    };
    for (const row_case &k : cases) {
        ife_state s;
        s.rows = k.rows;
        ife_problem p;
        EXPECT_EQ(ife_validate(s, kLetters, &p), k.message == 0);
        EXPECT_EQ(p.message, k.message);
        EXPECT_EQ(p.row, k.row);
    }
    ife_state s;
    EXPECT_EQ(ife_sample_refusal(s, IFF_SAMPLE_FRACTION, 100), 0u);
    EXPECT_EQ(ife_sample_refusal(s, IFF_SAMPLE_FRACTION, 0), 0x24000050u);
    EXPECT_EQ(ife_sample_refusal(s, IFF_SAMPLE_FRACTION, 100.5), 0x24000050u);
    EXPECT_EQ(ife_sample_refusal(s, IFF_SAMPLE_RECORDS, 0), 0x24000052u);
    s.record_count = 20;
    EXPECT_EQ(ife_sample_refusal(s, IFF_SAMPLE_RECORDS, 0), 0x24000051u);
    EXPECT_EQ(ife_sample_refusal(s, IFF_SAMPLE_RECORDS, 21), 0x24000051u);
    EXPECT_EQ(ife_sample_refusal(s, IFF_SAMPLE_RECORDS, 20), 0u);
}

TEST_F(IffEdit, PreviewWidthsAndCuts)
{
    EXPECT_EQ(ife_preview_width("name", 0), 12);
    EXPECT_EQ(ife_preview_width("a_very_long_name", 0), 16);
    EXPECT_EQ(ife_preview_width("name", 3), 4);
    EXPECT_EQ(ife_preview_width("ab", 6), 6);
    ife_state s;
    ife_reset(&s);
    load(&s);
    ife_set_taken(&s, 2, false); // city left out
    s.rows[0].type = IFE_STRING;
    s.rows[0].length = 4; // names cut to 4 characters
    iff_desc *d = ife_build(s);
    ASSERT_NE(d, nullptr);
    char message[IMPORT_MESSAGE_SIZE] = "";
    import_driver *driver = nullptr;
    void *handle = nullptr;
    ASSERT_EQ(open_source(nullptr, DMZ_ID_IFF, message, &d, &driver, &handle, win.as_wad()), 1) << message;
    ife_preview p;
    ASSERT_TRUE(ife_preview_read(&driver->ops, handle, &p));
    iff_free(d);
    ASSERT_EQ(p.names.size(), 3u);
    EXPECT_EQ(p.names[2], "born");
    EXPECT_EQ(p.cells.size(), 15u);
    for (size_t k = 0; k < p.names.size(); k++)
        EXPECT_LE(static_cast<int>(p.cells[14][k].size()), p.widths[k]);
    EXPECT_EQ(p.cells[0][1], "20");
}

// A source that counts its closes; its handle is heap memory, so a second
// close after its failed field list is a double free under the sanitizer.
struct counted_source {
    int fields_rc; // 0 fails (and closes, as the contract asks), 1 empty list, 2 one field
    int *closes;
    qz_row *row;
};
import_record *counted_fields(void *h)
{
    auto *s = static_cast<counted_source *>(h);
    if (s->fields_rc == 0) {
        ++*s->closes;
        qz_row_free(s->row);
        delete s;
        return nullptr;
    }
    s->row->nf = s->fields_rc == 1 ? 0 : 1;
    return s->row;
}
import_record *counted_next(void *)
{
    return nullptr;
}
void counted_close(void *h)
{
    auto *s = static_cast<counted_source *>(h);
    ++*s->closes;
    qz_row_free(s->row);
    delete s;
}

// The editor's two roads through a source (loading its fields, the
// preview) close it exactly once, whether its field list fails, is empty
// or is there.
TEST_F(IffEdit, EveryRoadClosesTheSourceOnce)
{
    import_driver driver{};
    driver.name = const_cast<char *>("counted");
    driver.kind = IMPORT_KIND_FILE;
    driver.ops.fields = counted_fields;
    driver.ops.next = counted_next;
    driver.ops.close = counted_close;
    const struct {
        int fields_rc;
        int loaded;
        bool previewed;
    } cases[] = {{0, IFE_LOAD_NO_FIELDS, false}, {1, IFE_LOAD_NO_FIELDS, false}, {2, IFE_LOAD_TAKEN, true}};
    for (const auto &c : cases) {
        int closes = 0;
        qz_row *row = qz_row_create(1);
        ASSERT_NE(row, nullptr);
        row->slots[0].name = const_cast<char *>("f");
        row->slots[0].kind = V_DOUBLE;
        ife_state s;
        ife_reset(&s);
        EXPECT_EQ(ife_load_source(&s, &driver, new counted_source{c.fields_rc, &closes, row}, "x"), c.loaded);
        EXPECT_EQ(closes, 1) << c.fields_rc;
        closes = 0;
        row = qz_row_create(1);
        ASSERT_NE(row, nullptr);
        row->slots[0].name = const_cast<char *>("f");
        row->slots[0].kind = V_DOUBLE;
        ife_preview p;
        EXPECT_EQ(ife_preview_read(&driver.ops, new counted_source{c.fields_rc, &closes, row}, &p), c.previewed);
        EXPECT_EQ(closes, 1) << c.fields_rc;
    }
}

// The real roads: a native data file without records fails its field list
// (its driver closes it), and a description whose fields differ from the
// source's fails the preview; nothing is closed twice or left open.
TEST_F(IffEdit, FailedFieldListsOfRealDrivers)
{
    // A data file cut inside its data-set block: it opens, its field list fails.
    qzt_fix::mem_source src;
    src.field("K", V_INT32);
    src.field("S", V_STRING);
    src.add({qzt_fix::v_int(V_INT32, 7), src.text("seven")});
    const std::string whole_path = data.path("whole.qzd"), cut_path = data.path("cut.qzd");
    ASSERT_TRUE(dmz_fix::write_qzd(whole_path, src, host.handle));
    const std::string whole = test_support::file_bytes(whole_path);
    dmz_fix::write_file(cut_path, whole.substr(0, whole.size() - 10));
    char message[IMPORT_MESSAGE_SIZE] = "";
    iff_desc *desc = nullptr;
    import_driver *driver = nullptr;
    void *handle = nullptr;
    ASSERT_EQ(open_source(cut_path.c_str(), DMZ_ID_QZD, message, &desc, &driver, &handle, win.as_wad()), 1)
        << message;
    ife_state s;
    ife_reset(&s);
    EXPECT_EQ(ife_load_source(&s, driver, handle, cut_path.c_str()), IFE_LOAD_NO_FIELDS);
    EXPECT_FALSE(s.loaded);

    // The whole file, described with a field name the file does not have.
    ASSERT_EQ(open_source(whole_path.c_str(), DMZ_ID_QZD, message, &desc, &driver, &handle, win.as_wad()), 1)
        << message;
    ASSERT_EQ(ife_load_source(&s, driver, handle, whole_path.c_str()), IFE_LOAD_TAKEN);
    s.rows[1].name = "T";
    iff_desc *d = ife_build(s);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(open_source(nullptr, DMZ_ID_IFF, message, &d, &driver, &handle, win.as_wad()), 1) << message;
    ife_preview p;
    EXPECT_FALSE(ife_preview_read(&driver->ops, handle, &p));
    iff_free(d);
}

// The data set of the window's tree as text: names, then every record.
std::string dump(qzt *tree)
{
    std::string out;
    qzd *d = tree ? tree->data : nullptr;
    if (d == nullptr)
        return "none";
    for (int32_t f = 0; f < d->nf; f++)
        out += std::string(d->fields[f]->name) + ";";
    out += "\n" + std::to_string(d->nrec) + "\n";
    for (long r = 0; r < d->nrec; r++) {
        const qz_row *row = qz_data_read(d, r);
        for (int32_t f = 0; row && f < row->nf; f++) {
            char buf[QZ_VALUE_TEXT_MAX];
            const qz_value *v = &row->slots[f].value;
            if (v->type == V_INDEX && v->payload.i != 0)
                v = qz_data_value(d, f, v);
            out += std::string(v ? qz_value_format(buf, v) : "-") + ";";
        }
        out += "\n";
    }
    return out;
}

TEST_F(IffEdit, OkImportsWhatTheCommandLineImports)
{
    // What the program makes of a CSV named on its command line:
    // automatic detection leaves it, and it is read as delimited text with
    // names (as the tree window's opening does).
    EXPECT_EQ(ui_open_file(win.as_wad(), csv.c_str(), UI_OPEN_TREE | UI_OPEN_DETECT), 0);
    import_request *plain = import_request_create();
    ASSERT_NE(plain, nullptr);
    import_driver *text_driver = nullptr;
    ASSERT_EQ(open_source(csv.c_str(), DMZ_ID_TEXT_TD, plain->message, &plain->description, &text_driver,
                          &plain->handle, win.as_wad()), 1);
    plain->ops = &text_driver->ops;
    plain->window = win.as_wad();
    ASSERT_EQ(import_into_window(plain), 1);
    free(plain);
    const std::string expected = dump(win.tree);
    EXPECT_NE(expected.find("\n20\n"), std::string::npos);
    win.drop_tree();

    ife_state s;
    ife_reset(&s);
    load(&s);
    iff_desc *d = ife_build(s);
    ASSERT_NE(d, nullptr);
    ASSERT_NO_FATAL_FAILURE(import_built(d));
    EXPECT_EQ(dump(win.tree), expected);
}

// A file as R's write.csv writes it (tests/data/ui/esoph_quoted.csv:
// written by Python's csv module with every text quoted, the row names in
// a first column without a name): the editor finds the values quoted,
// keeps that in the description it builds, and the import through it reads
// 25-34, not "25-34", as the command line does. The SQL rule of a split on
// agegp then selects in SQLite, over the same file read by SQLite's own
// CSV import, the records of its node.
TEST_F(IffEdit, QuotedCsvReadsCleanAndItsSqlRulesSelectTheirRecords)
{
    const std::string esoph = std::string(TEST_DATA_DIR) + "/ui/esoph_quoted.csv";
    ife_state s;
    ife_reset(&s);
    load(&s, 15, esoph);
    EXPECT_EQ(s.text.quoted, 1);
    ASSERT_EQ(s.rows.size(), 6u);
    ASSERT_EQ(s.rows[2].name, "alcgp");
    ASSERT_TRUE(ife_set_target(&s, 2, true));
    iff_desc *d = ife_build(s);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->text.quoted, 1);
    ASSERT_NO_FATAL_FAILURE(import_built(d));
    const std::string got = dump(win.tree);
    EXPECT_NE(got.find("\n1;25-34;0-39g/day;0-9g/day;0;1;\n"), std::string::npos) << got;
    EXPECT_EQ(got.find('"'), std::string::npos) << got;

    // A split of agegp: 25-34 in one child, the other ages in the other.
    qzt *tree = win.tree;
    qzd *data = tree->data;
    int32_t f = 0;
    while (f < data->nf && std::string(data->fields[f]->name) != "agegp")
        f++;
    ASSERT_LT(f, data->nf);
    char young[] = "25-34";
    qz_value v{};
    v.type = V_STRING;
    v.payload.s = young;
    const int32_t c = qz_array_find(data->fields[f]->categories, &v);
    ASSERT_GT(c, 0) << got;
    std::vector<int32_t> groups(static_cast<size_t>(data->fields[f]->ncat), 1);
    groups[0] = -1;
    groups[static_cast<size_t>(c)] = 0;
    // The grown root takes the place of the window's (which it frees).
    tree = qzt_fix::grow(tree, f, groups);
    ASSERT_NE(tree, nullptr);
    win.tree = win.current = tree;
    string_sink out;
    rules_request rq;
    rq.form = RULES_SQL;
    rq.selection = RULES_TERMINAL;
    rq.msg = rules_fix::catalogue_text;
    ASSERT_EQ(rules_export(tree, rq, out), 0);
    const std::vector<std::string> st = rules_fix::sql_statements(out.text);
    ASSERT_EQ(st.size(), 2u) << out.text;
    EXPECT_NE(st[0].find("agegp = '25-34'"), std::string::npos) << st[0];

    const std::string db = tmp.path("esoph.db");
    const std::string load_csv = "sqlite3 " + db + " \".import --csv " + esoph + " table\"";
    ASSERT_EQ(std::system(load_csv.c_str()), 0) << load_csv;
    sqlite3 *sq = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &sq), SQLITE_OK);
    long total = 0;
    for (size_t k = 0; k < st.size(); ++k) {
        sqlite3_stmt *q = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(sq, st[k].c_str(), -1, &q, nullptr), SQLITE_OK) << st[k] << sqlite3_errmsg(sq);
        long n = 0;
        while (sqlite3_step(q) == SQLITE_ROW)
            ++n;
        sqlite3_finalize(q);
        EXPECT_EQ(n, rules_fix::node_count(qzt_fix::child(tree, static_cast<int32_t>(k)))) << st[k];
        total += n;
    }
    sqlite3_close(sq);
    EXPECT_EQ(total, 88);
    remove(db.c_str());

    // The command line reads the same file alike.
    win.drop_tree();
    EXPECT_EQ(ui_open_file(win.as_wad(), esoph.c_str(), UI_OPEN_ARGUMENT), 1);
    EXPECT_EQ(dump(win.tree), got);
}

// A table with commas and double quotes inside its values comes back from
// File/Export and an import through the editor with the same values, as
// the first import through the editor read them.
TEST_F(IffEdit, ExportAndReimportKeepValuesWithCommasAndQuotes)
{
    const std::string first = data.path("awkward.csv");
    dmz_fix::write_file(first, "name,note,n\n"
                               "plain,none,1\n"
                               "\"Smith, Ltd\",\"say \"\"hi\"\", then go\",2\n"
                               "\"\"\"quoted\"\"\",\"a,b,c\",3\n"
                               "it's,\"\"\"\",4\n");
    ife_state s;
    ife_reset(&s);
    load(&s, 15, first);
    ASSERT_NO_FATAL_FAILURE(import_built(ife_build(s)));
    const std::string imported = dump(win.tree);
    for (const char *want : {"\nSmith, Ltd;say \"hi\", then go;2;\n", "\n\"quoted\";a,b,c;3;\n", "\nit's;\";4;\n"})
        EXPECT_NE(imported.find(want), std::string::npos) << want << " in " << imported;

    const std::string exported = data.path("exported.csv");
    ASSERT_EQ(qz_node_export(&get_driver(DMZ_ID_TEXT_TD)->ops, exported.c_str(), win.tree, 0), 0)
        << test_support::file_bytes(exported);
    win.drop_tree();
    ife_state again;
    ife_reset(&again);
    load(&again, 15, exported);
    EXPECT_EQ(again.text.quoted, 1);
    ASSERT_NO_FATAL_FAILURE(import_built(ife_build(again)));
    EXPECT_EQ(dump(win.tree), imported) << test_support::file_bytes(exported);
}

// ROUND and TARGETLENGTH set in the editor apply to the import it starts,
// as they do for a description read from a file.
TEST_F(IffEdit, RoundAndTargetLengthApplyFromTheEditor)
{
    ife_state s;
    ife_reset(&s);
    load(&s);
    s.rows[0].type = IFE_STRING;
    s.rows[0].target_length = 4; // person12 -> pers
    s.rows[1].round = 5;         // ages 20..39 to 20, 25, 30, 35, 40
    iff_desc *d = ife_build(s);
    ASSERT_NE(d, nullptr);
    ASSERT_NO_FATAL_FAILURE(import_built(d));
    const std::string got = dump(win.tree);
    EXPECT_EQ(got.find("person"), std::string::npos) << got;
    EXPECT_NE(got.find("pers;"), std::string::npos) << got;
    for (const char *age : {";21;", ";22;", ";23;", ";24;", ";37;"})
        EXPECT_EQ(got.find(age), std::string::npos) << age << " in " << got;
    EXPECT_NE(got.find(";25;"), std::string::npos) << got;
}

// A delimiter named before the first read is the one the read splits by
// (a ";" file with blanks in its names and values and decimal commas, as R
// writes it unquoted); nothing named leaves it to the driver, as does a
// driver that takes no delimiter; the field takes it before any read.
TEST_F(IffEdit, ADelimiterNamedBeforeTheReadIsUsed)
{
    const std::string semi = data.path("semi.txt");
    dmz_fix::write_file(semi, "first name;age;home town\nAnn Lee;20,5;Oslo\nBo Berg;31,25;Bergen\n");
    ife_state s;
    ife_reset(&s);
    EXPECT_TRUE(ife_delimiter_editable(s));
    EXPECT_EQ(ife_read_description(s, DMZ_ID_TEXT_TD, true), nullptr);
    ife_name_delimiter(&s, ";");
    EXPECT_TRUE(s.delimiter_named);
    EXPECT_EQ(ife_read_description(s, DMZ_ID_TEXT_TF, false), nullptr);
    iff_desc *desc = ife_read_description(s, DMZ_ID_TEXT_TD, true);
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->text.delimiter, ";");
    EXPECT_EQ(desc->nfields, 0);
    char message[IMPORT_MESSAGE_SIZE] = "";
    import_driver *driver = nullptr;
    void *handle = nullptr;
    ASSERT_EQ(open_source(semi.c_str(), DMZ_ID_TEXT_TD, message, &desc, &driver, &handle, win.as_wad()), 1)
        << message;
    ife_take_findings(&s, desc);
    ASSERT_EQ(ife_load_source(&s, driver, handle, semi.c_str()), IFE_LOAD_TAKEN);
    iff_free(desc);
    ASSERT_EQ(s.rows.size(), 3u);
    EXPECT_EQ(s.rows[0].name, "first name");
    EXPECT_EQ(s.rows[1].name, "age");
    EXPECT_EQ(s.rows[2].name, "home town");
    EXPECT_EQ(s.delimiter, ";");
    EXPECT_TRUE(ife_delimiter_editable(s));
    // The import built from the editor reads the same fields.
    ASSERT_NO_FATAL_FAILURE(import_built(ife_build(s)));
    const std::string got = dump(win.tree);
    EXPECT_EQ(got.substr(0, got.find('\n')), "first name;age;home town;") << got;

    // R's write.csv2 quotes every name and text: the named ";" reads them
    // clean.
    const std::string quoted = data.path("semi_quoted.csv");
    dmz_fix::write_file(quoted, "\"first name\";\"age\";\"home town\"\n\"Ann Lee\";20,5;\"Oslo\"\n");
    ife_state q;
    ife_reset(&q);
    ife_name_delimiter(&q, ";");
    iff_desc *qdesc = ife_read_description(q, DMZ_ID_TEXT_TD, true);
    ASSERT_NE(qdesc, nullptr);
    ASSERT_EQ(open_source(quoted.c_str(), DMZ_ID_TEXT_TD, message, &qdesc, &driver, &handle, win.as_wad()), 1)
        << message;
    ife_take_findings(&q, qdesc);
    ASSERT_EQ(ife_load_source(&q, driver, handle, quoted.c_str()), IFE_LOAD_TAKEN);
    iff_free(qdesc);
    ASSERT_EQ(q.rows.size(), 3u);
    EXPECT_EQ(q.rows[0].name, "first name");
    EXPECT_EQ(q.rows[2].name, "home town");

    // The field's own text left unchanged names nothing; an empty one gives
    // the delimiter back to the driver.
    ife_state found;
    ife_reset(&found);
    load(&found);
    ife_name_delimiter(&found, found.delimiter);
    EXPECT_FALSE(found.delimiter_named);
    ife_name_delimiter(&found, "\t");
    EXPECT_TRUE(found.delimiter_named);
    ife_name_delimiter(&found, "");
    EXPECT_FALSE(found.delimiter_named);

    // After a read by a driver that takes no delimiter the field is closed.
    ife_state fixed;
    ife_reset(&fixed);
    fixed.loaded = true;
    fixed.accepts_delimiter = false;
    EXPECT_FALSE(ife_delimiter_editable(fixed));
}

} // namespace
