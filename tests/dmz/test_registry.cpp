// The driver registry: its 28 rows, the lookups, opening through it,
// automatic detection with test drivers standing in rows, and the
// current-node mark of tree nodes.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../qz/qz_tree_fixture.h"
#include "autodmz.h"
#include "dmz_test_util.h"
#include "filedmz.h"
#include "iff.h"
#include "qz_tree.h"
#include "../support/files.h"

namespace {

// The driver table is shared by the whole process and has to stand before a lookup is made. A
// failed set-up stops the test before its body runs.
class Registry : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(init_drivers(), 1); }
};

TEST_F(Registry, RowsFollowTheTableInOrder)
{
    EXPECT_EQ(init_drivers(), 1); // standing already
    // The expected table, in the order of the real one. The numbers after caps are the kind and
    // four flags, compared one by one below.
    struct row {
        int id;
        const char *ext, *filter;
        unsigned caps;
        int kind;
        int names, delim, widths, autodetect;
    } rows[] = {
        {1, "", "*.*", 0x0c, 3, 1, 0, 0, 0},       {15, ".txt", "*.*", 0x2c, 0, 1, 1, 0, 0},
        {16, ".txt", "*.*", 0x2c, 0, 0, 1, 0, 0},  {17, ".txt", "*.*", 0x0c, 0, 1, 0, 1, 0},
        {18, ".txt", "*.*", 0x0c, 0, 0, 0, 1, 0},  {3, ".dbf", "*.dbf", 0x2c, 0, 1, 0, 0, 1},
        {29, ".fmt", "*.fmt", 0x0c, 0, 1, 0, 0, 1}, {6, ".qzd", "*.qzd", 0x08, 0, 1, 0, 0, 1},
        {9, ".db", "*.db", 0x0c, 0, 1, 0, 0, 1},   {7, ".alp", "*.alp", 0x0c, 0, 1, 0, 1, 1},
        {2, ".db", "*.db", 0x0c, 0, 1, 0, 0, 1},   {0, ".iff", "*.iff", 0x02, 2, 1, 0, 0, 1},
        {27, "", "", 0x10, 1, 1, 0, 0, 0},         {13, "", "", 0, 4, 1, 1, 0, 0},
        {14, "", "", 0, 4, 0, 1, 0, 0},            {28, "", "", 0x10, 1, 1, 0, 0, 0},
        {4, ".ssd", "*.ssd", 0x0c, 0, 1, 0, 0, 1}, {25, ".sd2", "*.sd2", 0x2c, 0, 1, 0, 0, 0},
        {24, ".tpt", "*.tpt", 0x0c, 0, 1, 0, 0, 0}, {5, ".por", "*.por", 0x0c, 0, 1, 0, 0, 1},
        {26, ".sav", "*.sav", 0x0c, 0, 1, 0, 0, 1}, {19, ".dat", "*.dat", 0x0c, 0, 1, 0, 0, 0},
        {10, ".xls", "*.xls", 0x2c, 0, 1, 0, 0, 0}, {8, ".wk3", "*.w??", 0x0c, 0, 1, 0, 0, 0},
        {21, ".wq1", "*.wq1", 0x0c, 0, 1, 0, 0, 0}, {23, "", "*.*", 0x0c, 0, 1, 0, 0, 0},
        {20, ".dta", "*.dta", 0x0c, 0, 1, 0, 0, 0}, {22, ".sys", "*.sys", 0x0c, 0, 1, 0, 0, 0},
    };
    // The loop below indexes rows up to NUM_IMPORTS, so a table of another length must stop the
    // test here.
    ASSERT_EQ(sizeof rows / sizeof rows[0], (size_t)NUM_IMPORTS);
    // The mask has all eight low bits set, so a row is left out only if it shares no bit with it.
    // Rows 13 and 14 have caps 0, which leaves 26 of the 28.
    driver_list *all = list_drivers(0xFF);
    ASSERT_NE(all, nullptr);
    // Rows without caps are not listed by any mask.
    EXPECT_EQ(all->count, NUM_IMPORTS - 2);
    free_driver_list(all);
    for (int i = 0; i < NUM_IMPORTS; i++) {
        const row &r = rows[i];
        // dmz_rows is checked by position and get_driver by id, so a row in the wrong place and a
        // wrong lookup are told apart.
        EXPECT_EQ(dmz_rows[i].id, r.id) << "row " << i + 1;
        import_driver *d = get_driver(r.id);
        ASSERT_NE(d, nullptr) << r.id;
        EXPECT_STREQ(d->extension, r.ext) << r.id;
        EXPECT_STREQ(d->filter, r.filter) << r.id;
        EXPECT_EQ(d->caps, r.caps) << r.id;
        EXPECT_EQ(d->kind, r.kind) << r.id;
        EXPECT_EQ(d->names_in_source, r.names) << r.id;
        EXPECT_EQ(d->delimited, r.delim) << r.id;
        EXPECT_EQ(d->user_widths, r.widths) << r.id;
        EXPECT_EQ(d->autodetect, r.autodetect) << r.id;
        EXPECT_STREQ(d->name, dmz_text(dmz_rows[i].name_msg)) << r.id;
        EXPECT_NE(strncmp(d->name, "message 0x", 10), 0) << d->name;
        EXPECT_EQ(driver_is_kind(r.id, r.kind), 1);
        EXPECT_EQ(driver_is_kind(r.id, r.kind + 1), 0);
    }
    EXPECT_STREQ(get_driver(DMZ_ID_DBASE)->name, "dBase");
    // These ids lie in gaps of the table or outside its range, and the lookup answers null for
    // them.
    for (int missing : {11, 12, 30, 31, -1})
        EXPECT_EQ(get_driver(missing), nullptr) << missing;
    // An unknown id has no kind at all, not even 0, which is the kind of most file drivers.
    EXPECT_EQ(driver_is_kind(11, 0), 0);
    // The drivers of this module are plugged in with every required slot.
    for (int id : {DMZ_ID_AUTO, DMZ_ID_QZ310, DMZ_ID_QZD, DMZ_ID_IFF}) {
        import_driver *d = get_driver(id);
        EXPECT_NE(d->open, nullptr);
        EXPECT_NE(d->ops.fields, nullptr);
        EXPECT_NE(d->ops.next, nullptr);
        EXPECT_NE(d->ops.close, nullptr);
        EXPECT_EQ(d->ops.create, nullptr);
    }
    // Counting and seeking are optional slots: the first driver here fills both, while the native
    // data file driver leaves seek null.
    EXPECT_NE(get_driver(DMZ_ID_QZ310)->ops.count, nullptr);
    EXPECT_NE(get_driver(DMZ_ID_QZ310)->ops.seek, nullptr);
    EXPECT_EQ(get_driver(DMZ_ID_QZD)->ops.seek, nullptr);
}

std::vector<int> ids_of(unsigned mask)
{
    // Copies the ids out in list order and frees the list. A null list, which is what a mask
    // without matches gives, becomes an empty vector.
    std::vector<int> ids;
    driver_list *l = list_drivers(mask);
    if (l == nullptr)
        return ids;
    for (int i = 0; i < l->count; i++)
        ids.push_back(l->entries[i].id);
    free_driver_list(l);
    return ids;
}

TEST_F(Registry, ListsByCapability)
{
    // One shared bit is enough for a row to be listed: caps 0x2c contains 0x20, so those five rows
    // appear, in table order and not sorted by id.
    EXPECT_EQ(ids_of(0x20), (std::vector<int>{15, 16, 3, 25, 10}));
    EXPECT_EQ(ids_of(0x10), (std::vector<int>{27, 28}));
    EXPECT_EQ(ids_of(0x02), (std::vector<int>{0}));
    EXPECT_EQ(ids_of(0x40), std::vector<int>{});
    // ids_of hides the difference between null and an empty list, so the null result is checked
    // directly.
    EXPECT_EQ(list_drivers(0x40), nullptr);
    driver_list *l = list_drivers(0x20);
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(l->entries[2].filter, "*.dbf");
    EXPECT_STREQ(l->entries[2].name, "dBase");
    free_driver_list(l);
}

TEST_F(Registry, Extensions)
{
    // An extension counts only at the end, with its dot and with something before it, and in
    // either case. Thus "data.DBF" has it, while ".dbf" and "xdbf" do not and get ".dbf" added. An
    // unknown id gives 0 and an unchanged name.
    struct row {
        const char *path;
        int id;
        int has;
        const char *with;
    } rows[] = {
        {"data.DBF", 3, 1, "data.DBF"},
        {".dbf", 3, 0, ".dbf.dbf"},
        {"xdbf", 3, 0, "xdbf.dbf"},
        {"out", 15, 0, "out.txt"},
        {"out.txt", 15, 1, "out.txt"},
        {"any.name", 1, 1, "any.name"}, // no extension: copied unchanged
        {"q.qzd", 11, 0, "q.qzd"},      // no such driver
    };
    for (const row &r : rows) {
        EXPECT_EQ(driver_has_extension(r.path, r.id), r.has) << r.path;
        // The result belongs to the caller and is freed with free, also when the name came back
        // unchanged.
        char *with = add_driver_extension(r.path, r.id);
        ASSERT_NE(with, nullptr);
        EXPECT_STREQ(with, r.with) << r.path;
        free(with);
    }
    EXPECT_EQ(driver_has_extension(nullptr, 3), 0);
    EXPECT_EQ(add_driver_extension(nullptr, 3), nullptr);
}

// An export keeps the name typed when it has an extension of its own.
TEST_F(Registry, ExportNamesKeepATypedExtension)
{
    // What counts is whether the last part of the path has an extension of any kind, not whether
    // it is the driver's. So "table.dat" stays as it is for dBase. A dot that starts the name or
    // ends it makes no extension: ".hidden" becomes ".hidden.txt" and "out." becomes "out..txt".
    struct row {
        const char *typed;
        int id;
        const char *written;
    } rows[] = {
        {"exp_node.csv", 15, "exp_node.csv"},
        {"/tmp/x/exp_node.CSV", 16, "/tmp/x/exp_node.CSV"},
        {"out", 15, "out.txt"},
        {"out.txt", 15, "out.txt"},
        {"table", 3, "table.dbf"},
        {"table.dat", 3, "table.dat"},
        {"dir.d/out", 15, "dir.d/out.txt"}, // a dot of the folder is not the name's
        {".hidden", 15, ".hidden.txt"},
        {"out.", 15, "out..txt"},
    };
    for (const row &r : rows) {
        char *name = export_file_name(r.typed, r.id);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, r.written) << r.typed;
        free(name);
    }
    EXPECT_EQ(export_file_name(nullptr, 15), nullptr);
}

TEST_F(Registry, NamesEndingInAnExtension)
{
    // The same rule as for drivers, with the extension given as a string. Only the end of the name
    // is compared, so "a.iff.bak" does not have ".iff". An empty extension fits "x", and a null on
    // either side answers 0.
    struct row {
        const char *name;
        const char *extension;
        int has;
    } rows[] = {
        {"table.db", ".db", 1},     {"TABLE.DB", ".db", 1},  {"dir/t.Db", ".db", 1},
        {".db", ".db", 0},          {"table.dbf", ".db", 0}, {"tabledb", ".db", 0},
        {"a.iff", ".iff", 1},       {"a.iff.bak", ".iff", 0}, {"s.QZD", ".qzd", 1},
        {"", ".db", 0},             {"x", "", 1},            {nullptr, ".db", 0},
        {"table.db", nullptr, 0},
    };
    // The failure text replaces a null name, since streaming a null character pointer is
    // undefined.
    for (const row &r : rows)
        EXPECT_EQ(dmz_has_extension(r.name, r.extension), r.has) << (r.name ? r.name : "(null)");
}

TEST_F(Registry, OpenSourceWithoutADriver)
{
    char message[IMPORT_MESSAGE_SIZE] = "";
    // Both pointers start as nonzero marks, so finding them null afterwards proves that the failed
    // call wrote to them.
    import_driver *driver = reinterpret_cast<import_driver *>(1);
    void *handle = reinterpret_cast<void *>(1);
    EXPECT_EQ(open_source("x", 11, message, nullptr, &driver, &handle, nullptr), 0);
    EXPECT_STREQ(message, dmz_text(DMZ_MSG_NO_DRIVER));
    EXPECT_EQ(driver, nullptr);
    EXPECT_EQ(handle, nullptr);
    // A row whose driver is not plugged in behaves alike, with its record.
    auto plug = dmz_set_row_plug(DMZ_ID_ORACLE, nullptr);
    // The table already stands from the set-up, so it is dropped and built again to take up the
    // changed plug. The same is done after the plug is restored.
    dmz_reset_drivers();
    ASSERT_EQ(init_drivers(), 1);
    EXPECT_EQ(open_source("x.dbf", DMZ_ID_ORACLE, message, nullptr, &driver, &handle, nullptr), 0);
    EXPECT_STREQ(message, dmz_text(DMZ_MSG_NO_DRIVER));
    // Unlike an unknown id, a known row without a driver still reports its record to the caller.
    EXPECT_EQ(driver, get_driver(DMZ_ID_ORACLE));
    dmz_set_row_plug(DMZ_ID_ORACLE, plug);
    dmz_reset_drivers();
    ASSERT_EQ(init_drivers(), 1);
    // A driver that fails without a message of its own leaves the default.
    dmz_fix::temp_dir tmp;
    std::string bad = tmp.path("bad.qzd");
    dmz_fix::write_file(bad, "not a data file");
    // The buffer still holds the no-driver text from the calls above, so this also shows that the
    // default replaces an older message.
    EXPECT_EQ(open_source(bad.c_str(), DMZ_ID_QZD, message, nullptr, &driver, &handle, nullptr), 0);
    EXPECT_STREQ(message, dmz_text(DMZ_MSG_OPEN_FAILED));
}

TEST_F(Registry, SampleSpecFromADescription)
{
    // No description gives no spec, and neither does a freshly allocated one, where no kind of
    // sampling has been set.
    EXPECT_EQ(make_sample_spec(nullptr), nullptr);
    iff_desc *d = iff_alloc();
    EXPECT_EQ(make_sample_spec(d), nullptr);
    d->sample_kind = IFF_SAMPLE_RECORDS;
    // The count is cut down to a whole number, not rounded: 100.9 gives 100.
    d->sample_value = 100.9;
    sample_spec *s = make_sample_spec(d);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->mode, SAMPLE_COUNT);
    EXPECT_EQ(s->count, 100);
    free(s);
    // Far beyond the range of a 32-bit count. Converting such a double directly is undefined in
    // C++, so the value must be limited to INT32_MAX first.
    d->sample_value = 1e30;
    s = make_sample_spec(d);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, INT32_MAX);
    free(s);
    d->sample_kind = IFF_SAMPLE_FRACTION;
    d->sample_value = 0.1;
    s = make_sample_spec(d);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->mode, SAMPLE_FRACTION);
    EXPECT_DOUBLE_EQ(s->fraction, 0.1);
    free(s);
    // A kind that is neither records nor fraction gives no spec, even though a usable value is
    // still set.
    d->sample_kind = 7;
    EXPECT_EQ(make_sample_spec(d), nullptr);
    iff_free(d);
}

// ---------------------------------------------------------------------------
// Detection with test drivers: a driver accepts a file whose first line
// names it ("accept:<id>" lines), and writes its own message when it
// refuses.

struct fake_source {
    // The id of the driver that opened the source, by which a test can tell after unwrapping whose
    // source it holds.
    int id;
};
// The driver slots are plain function pointers with no room for test state, so the counts are
// global. Detection::SetUp zeroes them before each test.
int g_opens = 0, g_closes = 0, g_text_offers = 0;
import_record *g_fields = nullptr;

template <int ID> void *fake_open(const char *source, char *message, iff_desc **, wad *)
{
    // Counted before the text is looked at, so refused files count too.
    g_opens++;
    std::string text = test_support::file_bytes(source);
    // The newline is part of the search, so "accept:3" does not match a line for driver 31. The
    // line may stand anywhere, which lets one file be accepted by two drivers.
    if (text.find("accept:" + std::to_string(ID) + "\n") == std::string::npos) {
        snprintf(message, IMPORT_MESSAGE_SIZE, "driver %d refuses", ID);
        return nullptr;
    }
    return new fake_source{ID};
}
void *text_open(const char *, char *, iff_desc **, wad *)
{
    g_text_offers++;
    return new fake_source{15};
}
import_record *fake_fields(void *) { return g_fields; }
import_record *fake_next(void *)
{
    // Null with errno 0 is how a driver reports the end of the records, so the source looks empty
    // and not broken.
    errno = 0;
    return nullptr;
}
// Answers 1 so that a forwarded call can be told from the 0 that detection gives for a slot the
// chosen driver lacks.
int fake_seek(void *, long) { return 1; }
void fake_close(void *h)
{
    // Each source made by an open function is deleted here, so the count must match the number of
    // accepted opens once a test is done.
    g_closes++;
    delete static_cast<fake_source *>(h);
}
template <int ID> void fake_plug(import_driver *d)
{
    // Fills the slots used below and leaves rewind alone. Only the dBase instance also gets seek,
    // so one source can show both a forwarded slot and one that is lacking.
    d->open = fake_open<ID>;
    d->ops.fields = fake_fields;
    d->ops.next = fake_next;
    d->ops.close = fake_close;
    if (ID == DMZ_ID_DBASE)
        d->ops.seek = fake_seek;
}
void text_plug(import_driver *d)
{
    d->open = text_open;
    d->ops.fields = fake_fields;
    d->ops.next = fake_next;
    d->ops.close = fake_close;
}

class Detection : public ::testing::Test {
  protected:
    void (*old_dbase)(import_driver *) = nullptr;
    void (*old_paradox)(import_driver *) = nullptr;
    void (*old_text)(import_driver *) = nullptr;
    dmz_fix::temp_dir tmp;
    void SetUp() override
    {
        dmz_reset_drivers();
        old_dbase = dmz_set_row_plug(DMZ_ID_DBASE, fake_plug<DMZ_ID_DBASE>);
        old_paradox = dmz_set_row_plug(DMZ_ID_PARADOX, fake_plug<DMZ_ID_PARADOX>);
        old_text = dmz_set_row_plug(DMZ_ID_TEXT_TD, text_plug);
        ASSERT_EQ(init_drivers(), 1);
        g_opens = g_closes = g_text_offers = 0;
    }
    void TearDown() override
    {
        // The same order as in the set-up. The last call builds the table with the former plugs
        // for the tests that follow.
        dmz_reset_drivers();
        dmz_set_row_plug(DMZ_ID_DBASE, old_dbase);
        dmz_set_row_plug(DMZ_ID_PARADOX, old_paradox);
        dmz_set_row_plug(DMZ_ID_TEXT_TD, old_text);
        init_drivers();
    }
    std::string file(const std::string &text)
    {
        // No row of the table has the extension .bin, so the choice has to rest on the contents. A
        // second call in the same test overwrites the first file.
        std::string p = tmp.path("probe.bin");
        dmz_fix::write_file(p, text);
        return p;
    }
};

TEST_F(Detection, OneAcceptingDriverIsChosen)
{
    std::string f = file("accept:3\n");
    char message[IMPORT_MESSAGE_SIZE] = "";
    import_driver *driver = nullptr;
    void *handle = nullptr;
    ASSERT_EQ(open_source(f.c_str(), DMZ_ID_AUTO, message, nullptr, &driver, &handle, nullptr), 1);
    // The caller gets the detection driver, not dBase. The chosen driver is reached through the
    // handle, by the forwarding slots or by unwrapping.
    EXPECT_EQ(driver, get_driver(DMZ_ID_AUTO));
    EXPECT_EQ(g_text_offers, 0); // text files are never detected
    // The forwarding slots reach the dBase stand-in; seek and rewind answer
    // 0 for a slot the chosen driver lacks.
    EXPECT_EQ(driver->ops.seek(handle, 4), 1);
    EXPECT_EQ(driver->ops.rewind(handle), 0);
    import_driver *real = nullptr;
    void *source = nullptr;
    autodetect_unwrap(handle, &real, &source);
    EXPECT_EQ(real, get_driver(DMZ_ID_DBASE));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(static_cast<fake_source *>(source)->id, DMZ_ID_DBASE);
    EXPECT_EQ(g_closes, 0); // unwrapping keeps the source open
    // After unwrapping, the source is the caller's and is closed through its real driver. The
    // detection handle is not closed as well, which would be a second close of the same source.
    real->ops.close(source);

    // Through the detection handle, close closes the chosen source.
    ASSERT_EQ(open_source(f.c_str(), DMZ_ID_AUTO, message, nullptr, &driver, &handle, nullptr), 1);
    driver->ops.close(handle);
    // One close from the unwrapped source above and one from this handle.
    EXPECT_EQ(g_closes, 2);
}

TEST_F(Detection, TwoAcceptingDriversAreAmbiguous)
{
    std::string f = file("accept:3\naccept:9\n");
    char message[IMPORT_MESSAGE_SIZE] = "";
    void *handle = nullptr;
    // The place for the driver may be null when the caller has no use for it.
    EXPECT_EQ(open_source(f.c_str(), DMZ_ID_AUTO, message, nullptr, nullptr, &handle, nullptr), 0);
    EXPECT_EQ(handle, nullptr);
    // The accepting drivers are named from the end of the table to its start: Paradox stands after
    // dBase in the rows but comes first in the message.
    std::string want = std::string(dmz_text(DMZ_MSG_NOT_RECOGNISED)) + "\n(" +
                       get_driver(DMZ_ID_PARADOX)->name + " | " + get_driver(DMZ_ID_DBASE)->name + ")";
    EXPECT_EQ(std::string(message), want);
    EXPECT_EQ(g_closes, 2); // both sources closed
}

TEST_F(Detection, NoAcceptingDriverIsRefusedWithTheGeneralMessage)
{
    std::string f = file("nothing here\n");
    char message[IMPORT_MESSAGE_SIZE] = "";
    void *handle = nullptr;
    EXPECT_EQ(open_source(f.c_str(), DMZ_ID_AUTO, message, nullptr, nullptr, &handle, nullptr), 0);
    EXPECT_STREQ(message, dmz_text(DMZ_MSG_NOT_RECOGNISED));
    EXPECT_GE(g_opens, 2);
    EXPECT_EQ(g_closes, 0);
}

// ---------------------------------------------------------------------------
// Current-node mark

TreeSpec mark_spec()
{
    // Twenty records, ten for each of the categories 1 and 2 of the second field. The first field
    // alternates between 1 and 2, so each ten holds five of both. Category 0 does not occur.
    TreeSpec s;
    s.ncat = {3, 3};
    s.target = 0;
    for (int a = 1; a < 3; ++a)
        for (int r = 0; r < 10; ++r)
            s.rec.push_back({1 + (a + r) % 2, a});
    return s;
}

TEST(CurrentNode, FoundInPreOrderOverCurrentSplitsAndKeptInTheTreeFile)
{
    TreeSpec s = mark_spec();
    qzt *root = spec_tree(s);
    qz_split **list = static_cast<qz_split **>(calloc(2, sizeof(qz_split *)));
    // The index is a category and the value its group, with -1 for no group. g1 sends categories 1
    // and 2 to two children, and g2 puts both in a single one.
    std::vector<int32_t> g1 = {-1, 0, 1}, g2 = {-1, 0, 0};
    list[0] = qz_split_create(1, qz_map_from_groups(g1.data(), 3));
    list[1] = qz_split_create(1, qz_map_from_groups(g2.data(), 3));
    qzt *tree = qz_tree_grow(root, list, 2);
    // The list is not needed once the tree is grown, and it is freed before the result is checked
    // so that a failure does not leak it.
    qz_split_list_free(list, 2);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(find_current_node(tree), nullptr);
    EXPECT_EQ(find_current_node(nullptr), nullptr);

    qzt *second = tree->splits[0]->children[1];
    qzt *other = tree->splits[1]->children[0]; // under a split that is not current
    // This mark stays set for the rest of the test, so the later searches also show that a node
    // under the other split is passed over.
    dmz_node_set_current(other, 1);
    EXPECT_EQ(find_current_node(tree), nullptr);
    dmz_node_set_current(second, 1);
    EXPECT_EQ(find_current_node(tree), second);
    // Both the root and its child are marked now. The parent is visited first and wins, and
    // marking it does not clear the child.
    dmz_node_set_current(tree, 1);
    EXPECT_EQ(find_current_node(tree), tree);
    dmz_node_set_current(tree, 0);
    EXPECT_EQ(dmz_node_is_current(tree), 0);

    // Written and read back, the mark stays where it was.
    FILE *fp = tmpfile();
    ASSERT_NE(fp, nullptr);
    ASSERT_EQ(qz_tree_write(fp, tree), 0);
    rewind(fp);
    qzt *back = qz_tree_read(fp);
    fclose(fp);
    ASSERT_NE(back, nullptr);
    // The nodes read back have new addresses, so the one found is identified by its place: second
    // group of the first split under the root.
    qzt *found = find_current_node(back);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->parent, back);
    EXPECT_EQ(found->parent_split, 0);
    EXPECT_EQ(found->parent_group, 1);
    qz_tree_free(back);
    spec_free(tree);
}

TEST(CurrentNode, FoundAtTheEndOfAVeryDeepChain)
{
    // A walk that recursed once per node would run out of stack here.
    std::vector<int32_t> one = {-1, 0, 0};
    qzt *root = qz_node_new(nullptr, 1);
    ASSERT_NE(root, nullptr);
    qzt *n = root;
    // Adds 199,999 nodes below the root, 200,000 in all.
    for (int k = 1; k < 200000; k++) {
        n->splits[0] = qz_split_create(1, qz_map_from_groups(one.data(), 3));
        // The search follows current splits only, so each link must be made current or the walk
        // would stop here.
        n->cur_split = 0;
        qzt *c = qz_node_new(nullptr, 1);
        // The chain is linked by hand and not grown, so the parent pointer has to be set along
        // with the child.
        c->parent = n;
        n->splits[0]->children[0] = c;
        n = c;
    }
    // Without a mark the walk has to reach the end of the chain before it can answer null.
    EXPECT_EQ(find_current_node(root), nullptr);
    dmz_node_set_current(n, 1);
    EXPECT_EQ(find_current_node(root), n);
    // Freeing goes down the same chain, so it too must manage this depth without one stack frame
    // per node.
    qz_tree_free(root);
}

} // namespace

namespace {

TEST(Messages, EveryIdHasAnEnglishText)
{
    // The list is kept by hand: a new message id is checked only once it is added here.
    const uint32_t ids[] = {DMZ_MSG_NO_DRIVER, DMZ_MSG_OPEN_FAILED, DMZ_MSG_NOT_THIS_TYPE, DMZ_MSG_NO_MEMORY, DMZ_MSG_TEMP_FILE, DMZ_MSG_TARGET_GROUPS, DMZ_MSG_READ_ONLY_HELD, DMZ_MSG_OPEN_CONDITION, DMZ_MSG_WRITE_PROTECTED, DMZ_MSG_CONFIRM_IMPORT, DMZ_MSG_CONFIRM_OPEN, DMZ_MSG_DELETE_ASK, DMZ_MSG_DELETE_FAILED, DMZ_MSG_NOT_RECOGNISED, DMZ_MSG_NAME_AUTO, DMZ_MSG_IFF_OPEN, DMZ_MSG_IFF_AUTO, DMZ_MSG_IFF_SELF, DMZ_MSG_IFF_NAME_MISMATCH, DMZ_MSG_IFF_ALL_IGNORED, DMZ_MSG_IFF_PARSE, DMZ_MSG_IFF_FIELD_COUNT, DMZ_MSG_IFF_PROMPT_TEXT, DMZ_MSG_ENGINE_OPEN, DMZ_MSG_NAME_TEXT_TD, DMZ_MSG_NAME_TEXT_ND, DMZ_MSG_NAME_TEXT_TF, DMZ_MSG_NAME_TEXT_NF, DMZ_MSG_NAME_DBASE, DMZ_MSG_NAME_QZ310, DMZ_MSG_NAME_QZD, DMZ_MSG_NAME_PARADOX, DMZ_MSG_NAME_SAWTOOTH, DMZ_MSG_NAME_SMARTWARE, DMZ_MSG_NAME_IFF, DMZ_MSG_NAME_ODBC, DMZ_MSG_NAME_CLIP_TD, DMZ_MSG_NAME_CLIP_ND, DMZ_MSG_NAME_ORACLE, DMZ_MSG_NAME_SAS, DMZ_MSG_NAME_KIT_SAS, DMZ_MSG_NAME_KIT_SASTPT, DMZ_MSG_NAME_SPSS_POR, DMZ_MSG_NAME_KIT_SPSS, DMZ_MSG_NAME_KIT_GAUSS, DMZ_MSG_NAME_KIT_EXCEL, DMZ_MSG_NAME_KIT_LOTUS, DMZ_MSG_NAME_KIT_QUATTRO, DMZ_MSG_NAME_KIT_SPLUS, DMZ_MSG_NAME_KIT_STATA, DMZ_MSG_NAME_KIT_SYSTAT};
    for (uint32_t id : ids) {
        const char *text = dmz_text(id);
        EXPECT_NE(strncmp(text, "message 0x", 10), 0) << std::hex << id;
    }
    char buf[IMPORT_MESSAGE_SIZE];
    // The text takes a number and a string, in that order. The test looks for both and leaves the
    // wording free.
    dmz_msg_printf(buf, DMZ_MSG_IFF_PARSE, 7, "parse error");
    EXPECT_NE(strstr(buf, "7"), nullptr);
    EXPECT_NE(strstr(buf, "parse error"), nullptr);
    dmz_msg_set(nullptr, DMZ_MSG_NO_MEMORY); // nothing happens
}

// A text without a catalogue entry is a stand-in naming its id; a kept
// stand-in stays as it was while other ids are looked up (from several
// threads too).
TEST(Messages, StandInsAreKeptByTheirHolders)
{
    // The id is printed as eight hexadecimal digits in capitals. This pointer is held, not copied,
    // through all the lookups below.
    const char *first = dmz_text(0x3100fff1u);
    EXPECT_STREQ(first, "message 0x3100FFF1");
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; t++)
        threads.emplace_back([t] {
            for (uint32_t k = 0; k < 50; k++)
                EXPECT_EQ(std::string(dmz_text(0x3100f000u + t * 64 + k)).substr(0, 10), "message 0x");
        });
    for (std::thread &t : threads)
        t.join();
    const char *second = dmz_text(0x3100fff2u);
    EXPECT_STREQ(first, "message 0x3100FFF1");
    EXPECT_STREQ(second, "message 0x3100FFF2");
    // This compares addresses, not characters: a repeated lookup must return the same stored text
    // and not build another.
    EXPECT_EQ(dmz_text(0x3100fff1u), first);
}

} // namespace
