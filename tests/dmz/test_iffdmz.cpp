// The import-description driver: finding the data file, checking the
// described fields against the source, applying IGNORE, ROUND and
// TARGETLENGTH, handing settings back, and the guarded deletions.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "dmz_test_util.h"

namespace {

using dmz_fix::temp_dir;
using qzt_fix::v_int;
using qzt_fix::v_real;

// Exercises the import-description driver against real files: a test writes a small native data
// file and a description of it, opens the description, and works on the returned handle through
// the driver's function table. The handle goes through fields(), then next() until null, then
// close(). Field checks happen in fields(), and a null from it has already released the handle, so
// close() must not follow. Deletions asked for by a description take place at close(), and the
// fake window records the questions put to the user. The message buffer is shared by the opens of
// a test and holds the text of the latest one.
class IffDriver : public ::testing::Test {
  protected:
    temp_dir tmp;              // the temporary directory (TEMP)
    temp_dir data{false};      // an ordinary directory
    qzt_fix::test_host host;
    dmz_fix::fake_window win;
    char message[IMPORT_MESSAGE_SIZE] = "";

    void SetUp() override
    {
        // The driver table has to be filled before ops() or open() looks up a driver.
        ASSERT_EQ(init_drivers(), 1);
        win.instance = host.handle;
        win.install();
    }
    // Takes the fake window's functions out again, so that none of them stays in force once this
    // test's window is gone.
    void TearDown() override { dmz_set_window_ops(nullptr); }

    // N (integers), T (texts), D (reals) as a native data file.
    std::string source(const std::string &path)
    {
        // The values are picked for the settings tried on them: with ROUND 5, 12 and 13 go to
        // different multiples and 12.5 lies exactly between two; with TARGETLENGTH 3, one text is
        // too long and the other fits.
        qzt_fix::mem_source src;
        src.field("N", V_INT32);
        src.field("T", V_STRING);
        src.field("D", V_DOUBLE);
        src.add({v_int(V_INT32, 12), src.text("ABCDE"), v_real(V_DOUBLE, 12.5)});
        src.add({v_int(V_INT32, 13), src.text("XY"), v_real(V_DOUBLE, 13.0)});
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns a string.
        EXPECT_TRUE(dmz_fix::write_qzd(path, src, host.handle));
        return path;
    }
    // Describes the source's three fields in the source's own order, with the extra settings
    // placed before each END. Count, names and order must agree with source(), or fields() refuses
    // the handle.
    static std::string fields(const char *extra_n = "", const char *extra_t = "",
                              const char *extra_d = "")
    {
        return std::string("BEGIN FIELD NAME \"N\" ") + extra_n + " END\n" +
               "BEGIN FIELD NAME \"T\" " + extra_t + " END\n" + "BEGIN FIELD NAME \"D\" " +
               extra_d + " END\n";
    }
    std::string iff(const std::string &path, const std::string &text)
    {
        dmz_fix::write_file(path, text);
        return path;
    }
    // Opens through the description driver. An empty name with a description passed in means a
    // description held in memory. The result of open_source is not looked at: the handle starts as
    // null, so null stands for failure. Clearing the message first keeps an earlier failure's text
    // from satisfying a later check.
    void *open(const std::string &name, iff_desc **desc = nullptr)
    {
        message[0] = '\0';
        void *h = nullptr;
        open_source(name.c_str(), DMZ_ID_IFF, message, desc, nullptr, &h, win.as_wad());
        return h;
    }
    // This is the description driver's own table, not that of the driver reading the data file, so
    // calls pass through the field settings.
    const import_ops &ops() { return get_driver(DMZ_ID_IFF)->ops; }
};

TEST_F(IffDriver, FromIffFindsTheDataFileAndAppliesFieldSettings)
{
    source(data.path("x.qzd"));
    // FROMIFF takes the description's path and swaps the extension: x.iff with "qzd" leads to
    // x.qzd in the same directory, so both files must share their base name.
    std::string d = iff(data.path("x.iff"),
                        "BEGIN FORMAT TYPE QZD NAME FROMIFF \"qzd\" END\n" +
                            fields("ROUND 5", "TYPE STRING TARGETLENGTH 3", "ROUND 5"));
    void *h = open(d);
    ASSERT_NE(h, nullptr) << message;
    import_record *f = ops().fields(h);
    ASSERT_NE(f, nullptr) << message;
    import_record *r = ops().next(h);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->slots[0].value.payload.i, 10);  // 12 -> 10
    EXPECT_STREQ(r->slots[1].value.payload.s, "ABC");
    // 12.5 is as far from 10 as from 15, and such a tie goes to the lower multiple; 12 is nearer
    // to 10 and 13 nearer to 15.
    EXPECT_DOUBLE_EQ(r->slots[2].value.payload.d, 10.0); // a half stays below
    r = ops().next(h);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->slots[0].value.payload.i, 15);  // 13 -> 15
    EXPECT_STREQ(r->slots[1].value.payload.s, "XY");
    EXPECT_DOUBLE_EQ(r->slots[2].value.payload.d, 15.0);
    EXPECT_EQ(ops().next(h), nullptr);
    EXPECT_EQ(ops().rewind(h), 1);
    EXPECT_EQ(ops().count(h), 0); // the native driver does not count
    EXPECT_EQ(ops().seek(h, 1), 0);
    ops().close(h);
}

TEST_F(IffDriver, IgnoredFieldsAreLeftOut)
{
    source(data.path("x.qzd"));
    std::string name = data.path("x.qzd");
    // NAME gives the data file's full path, so the description may have a base name of its own.
    void *h = open(iff(data.path("a.iff"), "BEGIN FORMAT TYPE QZD NAME \"" + name + "\" END\n" +
                                               fields("", "IGNORE")));
    ASSERT_NE(h, nullptr) << message;
    import_record *f = ops().fields(h);
    ASSERT_NE(f, nullptr);
    // An ignored field keeps its slot and only its kind becomes 0. The fields after it are not
    // moved up, so slot numbers still match the source.
    EXPECT_EQ(f->slots[1].kind, 0);
    EXPECT_EQ(f->slots[0].kind, V_INT32);
    import_record *r = ops().next(h);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->slots[1].kind, 0);
    ops().close(h);

    // Every field ignored.
    EXPECT_EQ(open(iff(data.path("b.iff"), "BEGIN FORMAT TYPE QZD NAME \"" + name + "\" END\n" +
                                               fields("IGNORE", "IGNORE", "IGNORE"))),
              nullptr);
    // With nothing left to import the open itself fails, before fields() is called, and there is
    // no handle to close.
    EXPECT_STREQ(message, dmz_text(DMZ_MSG_IFF_ALL_IGNORED));
}

TEST_F(IffDriver, DescribedFieldsMustMatchTheSource)
{
    std::string name = source(data.path("x.qzd"));
    std::string head = "BEGIN FORMAT TYPE QZD NAME \"" + name + "\" END\n";
    // Counted before the first open. Each handle below ends in a failed fields() and none is
    // closed by the test, so an equal count at the end shows that the failure path released the
    // files.
    int fds = dmz_fix::open_fds();
    // Two fields are described where the source has three. The open still succeeds, as the
    // comparison waits for fields().
    void *h = open(iff(data.path("a.iff"), head + "BEGIN FIELD NAME \"N\" END BEGIN FIELD NAME \"T\" END"));
    ASSERT_NE(h, nullptr) << message;
    EXPECT_EQ(ops().fields(h), nullptr); // closes the source and the handle
    EXPECT_STREQ(message, dmz_text(DMZ_MSG_IFF_FIELD_COUNT));
    h = open(iff(data.path("b.iff"), head + "BEGIN FIELD NAME \"N\" END BEGIN FIELD NAME \"D\" END "
                                            "BEGIN FIELD NAME \"T\" END"));
    ASSERT_NE(h, nullptr) << message;
    EXPECT_EQ(ops().fields(h), nullptr);
    char want[IMPORT_MESSAGE_SIZE];
    // The description has N, D, T and the source N, T, D. They part at the second position, and
    // the message names T, the field the source has there.
    dmz_msg_printf(want, DMZ_MSG_IFF_NAME_MISMATCH, "T");
    EXPECT_STREQ(message, want);
    // A description without fields opens only a source without fields.
    h = open(iff(data.path("c.iff"), head));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ops().fields(h), nullptr);
    EXPECT_EQ(dmz_fix::open_fds(), fds);
}

TEST_F(IffDriver, OpenFailures)
{
    std::string missing = data.path("none.iff");
    EXPECT_EQ(open(missing), nullptr);
    char want[IMPORT_MESSAGE_SIZE];
    dmz_msg_printf(want, DMZ_MSG_IFF_OPEN, missing.c_str());
    EXPECT_STREQ(message, want);

    // The parser's message stands.
    EXPECT_EQ(open(iff(data.path("e.iff"), "")), nullptr);
    dmz_msg_printf(want, DMZ_MSG_IFF_PARSE, 1,
                   "parse error, expecting `BEGIN' or `DESCRIPTION' or `VERSION'");
    EXPECT_STREQ(message, want);

    // A description asking for automatic detection (only in memory).
    iff_desc *auto_desc = iff_alloc();
    auto_desc->format = DMZ_ID_AUTO;
    EXPECT_EQ(open("", &auto_desc), nullptr);
    EXPECT_STREQ(message, dmz_text(DMZ_MSG_IFF_AUTO));
    // A failed open leaves a passed description with the caller, who still has to free it.
    iff_free(auto_desc);

    // A description whose format is a description's (in memory, and a file
    // without TYPE naming its source by its own name) would read itself
    // again without end.
    // open_from_iff(format, extension): an in-memory description naming
    // its source FROMIFF, opened without a description file.
    auto open_from_iff = [&](int format, const char *extension) {
        iff_desc *mem = iff_alloc();
        mem->format = format;
        mem->source_kind = IFF_SOURCE_FROMIFF;
        // A copy made with strdup, so the description holds memory of its own and not a pointer to
        // the caller's text.
        mem->source_text = strdup(extension);
        void *h = open("", &mem);
        iff_free(mem);
        return h;
    };
    EXPECT_EQ(open_from_iff(DMZ_ID_IFF, "iff"), nullptr);
    EXPECT_STREQ(message, dmz_text(DMZ_MSG_IFF_SELF));
    EXPECT_EQ(open(iff(data.path("self.iff"), "BEGIN FORMAT NAME FROMIFF \"q\" END")), nullptr);
    EXPECT_STREQ(message, dmz_text(DMZ_MSG_IFF_SELF));

    // No description at all; FROMIFF without a description file; a data
    // file that is missing (the inner driver's message); a format with no
    // driver.
    EXPECT_EQ(open(""), nullptr);
    // The format is a readable one here, but without a description file there is no path from
    // which FROMIFF could form the data file's name.
    EXPECT_EQ(open_from_iff(DMZ_ID_QZD, "qzd"), nullptr);
    EXPECT_STREQ(message, dmz_text(DMZ_MSG_OPEN_FAILED));
    EXPECT_EQ(open(iff(data.path("m.iff"), "BEGIN FORMAT TYPE QZD NAME FROMIFF \"qzd\" END")), nullptr);
    // The data file it names is not there.
    dmz_msg_printf(want, DMZ_MSG_OPEN_WHY, data.path("m.qzd").c_str(), dmz_text(DMZ_MSG_NO_SUCH_FILE));
    EXPECT_STREQ(message, want);
    // FOXPRO is a type the parser accepts, so the failure comes from the search for a driver and
    // not from the parse.
    EXPECT_EQ(open(iff(data.path("f.iff"), "BEGIN FORMAT TYPE FOXPRO FILENAME \"x\" END")), nullptr);
    EXPECT_STREQ(message, dmz_text(DMZ_MSG_NO_DRIVER));
    // A file description together with a passed one.
    iff_desc *given = iff_alloc();
    // f.iff exists from the step before, so a missing file is not what makes this open fail.
    EXPECT_EQ(open(data.path("f.iff"), &given), nullptr);
    iff_free(given);
}

TEST_F(IffDriver, SettingsAreHandedBackThroughTheDescriptionAddress)
{
    std::string name = source(data.path("x.qzd"));
    // Starts as null, so the driver supplies the description it parsed. It belongs to the caller
    // from then on, outlives close() and is freed separately.
    iff_desc *back = nullptr;
    void *h = open(iff(data.path("s.iff"), "BEGIN FORMAT TYPE QZD NAME \"" + name +
                                               "\" SAMPLE_RECORDS 100 DV \"N\" INHERIT_FROM \"m\" END\n" +
                                               fields()),
                   &back);
    ASSERT_NE(h, nullptr) << message;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->sample_kind, IFF_SAMPLE_RECORDS);
    EXPECT_DOUBLE_EQ(back->sample_value, 100);
    EXPECT_STREQ(back->target, "N");
    EXPECT_STREQ(back->inherit_from, "m");
    ops().close(h);
    iff_free(back);

    // A description in memory (the editor's case) is used as it is, with
    // a given name.
    iff_desc *mem = iff_alloc();
    mem->format = DMZ_ID_QZD;
    mem->source_kind = IFF_SOURCE_NAME;
    mem->source_text = strdup(name.c_str());
    mem->target = strdup("T");
    // Remembers the address, to show that the driver works on the caller's description and does
    // not put another in its place.
    iff_desc *keep = mem;
    h = open("", &mem);
    ASSERT_NE(h, nullptr) << message;
    EXPECT_EQ(mem, keep);
    // The test set only source_text; the open filled in file_name with the path it resolved.
    EXPECT_STREQ(mem->file_name, name.c_str());
    ops().close(h);
    iff_free(mem);
}

TEST_F(IffDriver, DeletionsInTheTemporaryDirectoryNeedNoQuestion)
{
    std::string name = source(tmp.path("t.qzd"));
    std::string d = iff(tmp.path("t.iff"), "BEGIN FORMAT TYPE QZD NAME FROMIFF \"qzd\" DELETE_DATA "
                                           "DELETE_IFF END\n" + fields());
    void *h = open(d);
    ASSERT_NE(h, nullptr) << message;
    ASSERT_NE(ops().fields(h), nullptr);
    EXPECT_TRUE(dmz_fix::exists(name)); // only at close
    ops().close(h);
    EXPECT_FALSE(dmz_fix::exists(name));
    EXPECT_FALSE(dmz_fix::exists(d));
    EXPECT_TRUE(win.questions.empty());
}

TEST_F(IffDriver, OtherDeletionsAskFirst)
{
    std::string name = data.path("x.qzd");
    std::string text = "BEGIN FORMAT TYPE QZD NAME FROMIFF \"qzd\" DELETE_DATA DELETE_IFF END\n" + fields();
    // Refusal keeps both files and consent deletes both. In the last row the answer would be yes,
    // but no question can be put, and that counts as a refusal.
    struct row {
        bool can_ask;
        int answer;
        bool deleted;
    } rows[] = {{true, 0, false}, {true, 1, true}, {false, 1, false}};
    for (const row &r : rows) {
        // Both files are written anew on every pass, since the row with consent removes them.
        source(name);
        std::string d = iff(data.path("x.iff"), text);
        win.can_ask = r.can_ask;
        win.answer = r.answer;
        win.questions.clear();
        win.install();
        void *h = open(d);
        ASSERT_NE(h, nullptr) << message;
        ASSERT_NE(ops().fields(h), nullptr);
        ops().close(h);
        EXPECT_EQ(dmz_fix::exists(name), !r.deleted);
        EXPECT_EQ(dmz_fix::exists(d), !r.deleted);
        // One question for the data file and one for the description; the data file's comes first.
        EXPECT_EQ(win.questions.size(), r.can_ask ? 2u : 0u);
        if (r.can_ask) {
            char want[IMPORT_MESSAGE_SIZE];
            dmz_msg_printf(want, DMZ_MSG_DELETE_ASK, name.c_str());
            EXPECT_EQ(win.questions[0], want);
        }
    }

    // A link in the temporary directory is not deleted unasked, and its
    // target never.
    source(name);
    std::string link = tmp.path("l.qzd");
    ASSERT_EQ(symlink(name.c_str(), link.c_str()), 0);
    // Only DELETE_DATA is given, so a single question is expected. FROMIFF leads from l.iff to
    // l.qzd, which is the link.
    iff(tmp.path("l.iff"), "BEGIN FORMAT TYPE QZD NAME FROMIFF \"qzd\" DELETE_DATA END\n" + fields());
    win.can_ask = true;
    win.answer = 0;
    win.questions.clear();
    win.install();
    void *h = open(tmp.path("l.iff"));
    ASSERT_NE(h, nullptr) << message;
    ASSERT_NE(ops().fields(h), nullptr);
    ops().close(h);
    EXPECT_TRUE(dmz_fix::exists(link));
    EXPECT_TRUE(dmz_fix::exists(name));
    EXPECT_EQ(win.questions.size(), 1u);

    // A file in a folder below the temporary directory is asked about too.
    std::string sub = tmp.path("sub");
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    std::string deep = source(sub + "/d.qzd");
    iff(sub + "/d.iff", "BEGIN FORMAT TYPE QZD NAME FROMIFF \"qzd\" DELETE_DATA END\n" + fields());
    // The window still refuses, as set for the link above, so the file must survive. Only the list
    // of questions starts afresh.
    win.questions.clear();
    h = open(sub + "/d.iff");
    ASSERT_NE(h, nullptr) << message;
    ASSERT_NE(ops().fields(h), nullptr);
    ops().close(h);
    EXPECT_TRUE(dmz_fix::exists(deep));
    EXPECT_EQ(win.questions.size(), 1u);
}

// A database driver standing in the ODBC row: DELETE_DATA deletes nothing.
import_record *g_db_fields = nullptr;
// The handle is a mere heap integer: it is non-null, which counts as an open source, and db_close
// has to delete it as the same type.
void *db_open(const char *, char *, iff_desc **, wad *) { return new int(0); }
import_record *db_fields(void *) { return g_db_fields; }
import_record *db_next(void *)
{
    // A null record with errno 0 means the end of the data; a nonzero errno would mean a failed
    // read.
    errno = 0;
    return nullptr;
}
void db_close(void *h) { delete static_cast<int *>(h); }
void db_plug(import_driver *d)
{
    d->open = db_open;
    d->ops.fields = db_fields;
    d->ops.next = db_next;
    d->ops.close = db_close;
}

TEST_F(IffDriver, DeleteDataOnADatabaseDeletesNothing)
{
    dmz_reset_drivers();
    auto old = dmz_set_row_plug(DMZ_ID_ODBC, db_plug);
    ASSERT_EQ(init_drivers(), 1);
    std::string victim = tmp.path("victim.txt");
    dmz_fix::write_file(victim, "keep");
    // FILENAME names a real file beside the data source, so DELETE_DATA has something it could
    // wrongly delete. The file lies directly in the temporary directory, where a deletion would
    // need no question.
    void *h = open(iff(tmp.path("db.iff"), "BEGIN FORMAT TYPE ODBC DATASOURCE \"DSN=x\" TABLE \"t\" "
                                           "FILENAME \"" + victim + "\" DELETE_DATA END"));
    // Not an ASSERT: a fatal failure would return here and skip the restoring of the driver table
    // below.
    EXPECT_NE(h, nullptr) << message;
    if (h != nullptr)
        ops().close(h);
    EXPECT_TRUE(dmz_fix::exists(victim));
    dmz_reset_drivers();
    dmz_set_row_plug(DMZ_ID_ODBC, old);
    init_drivers();
}

} // namespace
