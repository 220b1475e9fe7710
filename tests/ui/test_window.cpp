// Whole imports into a tree window (a recording fake): command-line
// arguments through automatic detection and descriptions, the settings a
// description hands over, loading data/tree file pairs with their
// warnings, and failures that leave no temporary file or descriptor.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "dmz_test_util.h"
#include "legacy_gen.h"
#include "openfile.h"
#include "qz_err.h"
#include "qz_inst.h"
#include "qz_label.h"
#include "qz_split.h"

namespace {

using dmz_fix::temp_dir;
using qzt_fix::v_int;
using qzt_fix::v_real;

class Window : public ::testing::Test {
  protected:
    temp_dir tmp;          // the temporary directory (TEMP)
    temp_dir data{false};  // where the user's files are
    qzt_fix::test_host host;
    dmz_fix::fake_window win;

    void SetUp() override
    {
        ASSERT_EQ(init_drivers(), 1);
        win.instance = host.handle;
        win.install();
        // The catalogues stay open once read: read them before counting.
        dmz_text(DMZ_MSG_ENGINE_OPEN);
        dmz_text(DMZ_MSG_NO_MEMORY);
    }
    void TearDown() override
    {
        win.drop_tree();
        dmz_set_window_ops(nullptr);
    }

    // 300 records: Y (3 groups), X (250 distinct values), S (texts), R (reals).
    std::string survey(const std::string &path)
    {
        qzt_fix::mem_source src;
        src.field("Y", V_INT32);
        src.field("X", V_STRING);
        src.field("S", V_STRING);
        src.field("R", V_DOUBLE);
        for (int i = 0; i < 300; i++)
            src.add({v_int(V_INT32, 1 + i % 3), src.text("x" + std::to_string(i % 250)),
                     src.text(i % 2 ? "odd" : "even"), v_real(V_DOUBLE, i * 0.25)});
        qz_inst_clear_errors(host.handle);
        EXPECT_TRUE(dmz_fix::write_qzd(path, src, host.handle))
            << path << ": " << qz_inst_last_error(host.handle);
        return path;
    }
    static std::string field_blocks()
    {
        std::string out;
        for (const char *n : {"Y", "X", "S", "R"})
            out += std::string("BEGIN FIELD NAME \"") + n + "\" END\n";
        return out;
    }
    // A saved tree whose analysis settings differ from the defaults.
    std::string model_tree()
    {
        std::string qzd_name = survey(data.path("model.qzd"));
        qzt *t = nullptr;
        EXPECT_EQ(qz_tree_open(host.handle, qzd_name.c_str(), &t), 0);
        t->info->alpha = 0.01;
        t->info->max_categories = 77;
        // X shown by its identity map: one group per value.
        qz_attr *x = t->info->attrs[1];
        x->initial_map = x->current_map = 0;
        x->ngroups = x->map->n_out;
        std::string tree_name = data.path("model.qzt");
        EXPECT_EQ(qz_tree_save(tree_name.c_str(), t), 0);
        qz_tree_close(t);
        return tree_name;
    }
    int temp_files() const
    {
        return (int)tmp.files().size();
    }
    bool event(const std::string &e) const
    {
        return std::find(win.events.begin(), win.events.end(), e) != win.events.end();
    }
};

TEST_F(Window, ADescriptionOnTheCommandLineSamplesTargetsAndInherits)
{
    survey(data.path("survey.qzd"));
    std::string model = model_tree();
    std::string iff = data.path("survey.iff");
    dmz_fix::write_file(iff, "DESCRIPTION \"survey\" VERSION 1.0\n"
                             "BEGIN FORMAT TYPE QZD NAME FROMIFF \"qzd\" SAMPLE_RECORDS 100\n"
                             "  DV \"Y\" INHERIT_FROM \"" + model + "\"\nEND\n" + field_blocks());
    for (std::string arg : {iff, "\"" + iff + "\""}) {
        win.events.clear();
        ASSERT_EQ(ui_open_file(win.as_wad(), arg.c_str(), UI_OPEN_TREE | UI_OPEN_DETECT), 1) << arg;
        ASSERT_NE(win.tree, nullptr);
        qzi *info = qz_tree_info(win.tree);
        EXPECT_EQ(qz_tree_data(win.tree)->nrec, 100);
        EXPECT_EQ(info->target, 0);
        EXPECT_DOUBLE_EQ(info->alpha, 0.01);
        EXPECT_EQ(info->max_categories, 77);
        EXPECT_TRUE(info->open_flags & QZ_OPEN_TEMPORARY);
        EXPECT_EQ(qz_tree_modified(win.tree), 1);
        EXPECT_EQ(win.current, win.tree);
        EXPECT_EQ(dmz_node_is_current(win.tree), 1);
        EXPECT_TRUE(qz_data_categories_loaded(win.tree, 0));
        // The window's file is a new temporary data file.
        EXPECT_EQ(win.file_name.rfind(tmp.dir + "/", 0), 0u) << win.file_name;
        EXPECT_EQ(win.file_name.size(), tmp.dir.size() + 1 + 12);
        EXPECT_TRUE(dmz_fix::exists(win.file_name));
        EXPECT_TRUE(win.messages.empty());
        EXPECT_TRUE(event(std::string("close:") + dmz_text(DMZ_MSG_CONFIRM_IMPORT)));
        for (const char *e : {"state:8", "state:0", "tree", "title:", "redraw", "sync"})
            EXPECT_TRUE(event(e)) << e;
    }
    EXPECT_EQ(temp_files(), 2); // one per import, kept while the window shows it
}

TEST_F(Window, ATargetWithTooManyGroupsIsLeftUnset)
{
    survey(data.path("s.qzd"));
    std::string model = model_tree();
    std::string iff = data.path("s.iff");
    dmz_fix::write_file(iff, "BEGIN FORMAT TYPE QZD NAME FROMIFF \"qzd\" DV \"X\" INHERIT_FROM \"" +
                                 model + "\" END\n" + field_blocks());
    ASSERT_EQ(ui_open_file(win.as_wad(), iff.c_str(), UI_OPEN_TREE | UI_OPEN_DETECT), 1);
    ASSERT_EQ(win.messages.size(), 1u);
    EXPECT_EQ(win.messages[0], dmz_text(DMZ_MSG_TARGET_GROUPS));
    EXPECT_LT(qz_tree_info(win.tree)->target, 0);

    // A target that names no field imports without one and says nothing.
    win.messages.clear();
    dmz_fix::write_file(iff, "BEGIN FORMAT TYPE QZD NAME FROMIFF \"qzd\" DV \"none\" END\n" + field_blocks());
    ASSERT_EQ(ui_open_file(win.as_wad(), iff.c_str(), UI_OPEN_TREE | UI_OPEN_DETECT), 1);
    EXPECT_TRUE(win.messages.empty());
    EXPECT_LT(qz_tree_info(win.tree)->target, 0);

    // A tree to inherit from that cannot be opened is reported; the import stands.
    std::string missing = data.path("gone.qzt");
    dmz_fix::write_file(iff, "BEGIN FORMAT TYPE QZD NAME FROMIFF \"qzd\" INHERIT_FROM \"" + missing +
                                 "\" END\n" + field_blocks());
    ASSERT_EQ(ui_open_file(win.as_wad(), iff.c_str(), UI_OPEN_TREE | UI_OPEN_DETECT), 1);
    ASSERT_EQ(win.messages.size(), 1u);
    EXPECT_EQ(win.messages[0].rfind(missing + ": ", 0), 0u) << win.messages[0];
}

TEST_F(Window, LegacySetsAreDetected)
{
    legacy_gen::set s = legacy_gen::survey();
    ASSERT_TRUE(legacy_gen::write(s, data.path("old")));
    ASSERT_EQ(ui_open_file(win.as_wad(), data.path("old.fmt").c_str(), UI_OPEN_TREE | UI_OPEN_DETECT), 1);
    EXPECT_EQ(qz_tree_data(win.tree)->nrec, 6);
    EXPECT_EQ(qz_tree_data(win.tree)->nf, 6);
}

TEST_F(Window, FailuresLeaveNoTemporaryFileOrDescriptor)
{
    survey(data.path("s.qzd"));
    legacy_gen::set bad = legacy_gen::survey();
    bad.fields[2].reals[4] = 9; // a label index beyond the table: record 4 fails
    legacy_gen::build(bad);
    ASSERT_TRUE(legacy_gen::write(bad, data.path("bad")));
    std::string wrong = data.path("wrong.iff");
    dmz_fix::write_file(wrong, "BEGIN FORMAT TYPE QZD NAME \"" + data.path("s.qzd") +
                                   "\" END BEGIN FIELD NAME \"Y\" END");
    std::string junk = data.path("junk.bin");
    dmz_fix::write_file(junk, "nothing anyone reads");

    int fds = dmz_fix::open_fds();
    // A source that opens but that the engine refuses says why, naming the
    // file (-1); what nothing opens gives 0 here (no extension pass).
    const std::pair<std::string, int> cases[] = {
        {data.path("bad.fmt"), -1}, {wrong, -1}, {junk, 0}, {data.path("missing.qzd"), 0}};
    for (const auto &[arg, want] : cases) {
        win.messages.clear();
        EXPECT_EQ(ui_open_file(win.as_wad(), arg.c_str(), UI_OPEN_TREE | UI_OPEN_DETECT), want) << arg;
        ASSERT_EQ(win.messages.size(), want < 0 ? 1u : 0u) << arg;
        if (want < 0)
            EXPECT_NE(win.messages[0].find(arg), std::string::npos) << win.messages[0];
        EXPECT_EQ(win.tree, nullptr);
        EXPECT_EQ(temp_files(), 0) << arg;
        EXPECT_EQ(dmz_fix::open_fds(), fds) << arg;
    }
    // The user keeps the tree: nothing is imported, the source is closed.
    win.refuse_close = 1;
    EXPECT_EQ(ui_open_file(win.as_wad(), data.path("s.qzd").c_str(), UI_OPEN_TREE | UI_OPEN_DETECT), 0);
    dmz_fix::write_file(data.path("t.iff"), "BEGIN FORMAT TYPE QZD NAME FROMIFF \"qzd\" END\n" + field_blocks());
    errno = 0;
    survey(data.path("t.qzd"));
    EXPECT_EQ(errno, 0) << strerror(errno);
    EXPECT_EQ(ui_open_file(win.as_wad(), data.path("t.iff").c_str(), UI_OPEN_TREE | UI_OPEN_DETECT), 0);
    EXPECT_EQ(temp_files(), 0);
    EXPECT_EQ(dmz_fix::open_fds(), fds);
}

TEST_F(Window, LoadingAPairWarnsAboutItsOpenFlags)
{
    // A data file alone: a new tree, with the warning of flag 2.
    std::string qzd = survey(data.path("pair.qzd"));
    ASSERT_EQ(load_tree_file(win.as_wad(), qzd.c_str(), 1), 1);
    char want[IMPORT_MESSAGE_SIZE];
    dmz_msg_printf(want, DMZ_MSG_OPEN_CONDITION, qzd.c_str());
    ASSERT_EQ(win.warnings.size(), 1u);
    EXPECT_EQ(win.warnings[0], want);
    EXPECT_EQ(win.file_name, qzd);
    EXPECT_TRUE(event("title:" + qzd));
    EXPECT_TRUE(event(std::string("close:") + dmz_text(DMZ_MSG_CONFIRM_OPEN)));
    EXPECT_EQ(win.current, win.tree);

    // The pair with its tree file: no warning; the saved current node.
    std::string tree_name = data.path("pair.qzt");
    ASSERT_EQ(qz_tree_save(tree_name.c_str(), win.tree), 0);
    win.drop_tree();
    win.warnings.clear();
    ASSERT_EQ(load_tree_file(win.as_wad(), tree_name.c_str(), 1), 1);
    EXPECT_TRUE(win.warnings.empty());
    EXPECT_EQ(win.current, win.tree);
    EXPECT_EQ(dmz_node_is_current(win.tree), 1);
    win.drop_tree();

    // Held by another process: opened read-only, flag 8.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = open(tree_name.c_str(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        char c = fcntl(fd, F_SETLK, &fl) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_EQ(load_tree_file(win.as_wad(), tree_name.c_str(), 1), 1);
    (void)!write(release[1], &c, 1);
    waitpid(child, nullptr, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);
    dmz_msg_printf(want, DMZ_MSG_READ_ONLY_HELD, tree_name.c_str());
    ASSERT_EQ(win.warnings.size(), 1u);
    EXPECT_EQ(win.warnings[0], want);
    win.drop_tree();

    // Write-protected (not for a user whom nothing stops).
    if (geteuid() != 0) {
        chmod(tree_name.c_str(), 0444);
        win.warnings.clear();
        EXPECT_EQ(load_tree_file(win.as_wad(), tree_name.c_str(), 1), 1);
        dmz_msg_printf(want, DMZ_MSG_WRITE_PROTECTED, tree_name.c_str());
        ASSERT_EQ(win.warnings.size(), 1u);
        EXPECT_EQ(win.warnings[0], want);
        win.drop_tree();
    }

    // Failures: reported when asked; a refused close keeps the old tree.
    std::string missing = data.path("missing.qzt");
    EXPECT_EQ(load_tree_file(win.as_wad(), missing.c_str(), 0), 0);
    EXPECT_TRUE(win.engine_errors.empty());
    EXPECT_EQ(load_tree_file(win.as_wad(), missing.c_str(), 1), 0);
    ASSERT_EQ(win.engine_errors.size(), 1u);
    EXPECT_EQ(win.engine_errors[0].second, missing);
    int fds = dmz_fix::open_fds();
    win.refuse_close = 1;
    EXPECT_EQ(load_tree_file(win.as_wad(), tree_name.c_str(), 1), 0);
    EXPECT_EQ(dmz_fix::open_fds(), fds);
}

TEST_F(Window, ImportRequestFromTheEditor)
{
    // The editor's path: a source opened by a named driver, no description.
    std::string qzd = survey(data.path("e.qzd"));
    import_request *req = import_request_create();
    ASSERT_NE(req, nullptr);
    import_driver *d = nullptr;
    ASSERT_EQ(open_source(qzd.c_str(), DMZ_ID_QZD, req->message, nullptr, &d, &req->handle,
                          win.as_wad()), 1);
    req->ops = &d->ops;
    req->window = win.as_wad();
    req->description = iff_alloc(); // freed by the import
    EXPECT_EQ(import_into_window(req), 1);
    EXPECT_EQ(req->description, nullptr);
    EXPECT_EQ(qz_tree_data(win.tree)->nrec, 300);

    // No source, or no window that gives an engine instance: nothing is
    // imported, and a given source is closed.
    memset(req, 0, sizeof *req);
    req->window = win.as_wad();
    req->description = iff_alloc();
    EXPECT_EQ(import_into_window(req), 0);
    EXPECT_EQ(req->description, nullptr);
    int fds = dmz_fix::open_fds();
    ASSERT_EQ(open_source(qzd.c_str(), DMZ_ID_QZD, req->message, nullptr, &d, &req->handle,
                          win.as_wad()), 1);
    req->ops = &d->ops;
    dmz_set_window_ops(nullptr);
    EXPECT_EQ(import_into_window(req), 0);
    EXPECT_EQ(dmz_fix::open_fds(), fds);
    EXPECT_EQ(temp_files(), 1);
    free(req);
}

// A delimited file whose short rows lack the last fields, the target among
// them: all 200 records are read, the 71 without a target value stay out
// of the tree, and the window is told how many and why. Records without a
// weight are counted in the same text.
TEST_F(Window, RecordsLeftOutOfTheTreeAreReported)
{
    std::string csv = "id,x,w,y\n";
    for (int i = 0; i < 200; i++)
        csv += i < 142 && i % 2 == 1 ? std::to_string(i) + ",a\n" // 71 short rows
                                     : std::to_string(i) + ",b," + (i % 50 == 0 ? "" : "1") + "," +
                                           (i % 4 ? "yes" : "no") + "\n";
    const std::string path = data.path("ragged.csv");
    dmz_fix::write_file(path, csv);
    const struct {
        const char *weight;
        std::vector<std::string> texts;
    } cases[] = {
        {"", {"71 of the 200 records are left out of the tree: they have no value of the target field y."}},
        {"w",
         {"71 of the 200 records are left out of the tree: they have no value of the target field y.\n"
          "4 of the 200 records have no weight (missing or 0): they count for nothing in the tree."}},
    };
    for (const auto &c : cases) {
        win.warnings.clear();
        const std::string iff = data.path("ragged.iff");
        dmz_fix::write_file(iff, std::string("BEGIN FORMAT TYPE TEXT_TD NAME \"") + path +
                                     "\" DV \"y\" END\n");
        ASSERT_EQ(ui_open_file(win.as_wad(), iff.c_str(), UI_OPEN_TREE | UI_OPEN_DETECT), 1);
        EXPECT_EQ(qz_tree_data(win.tree)->nrec, 200);
        if (c.weight[0] != '\0') {
            qz_tree_info(win.tree)->weight = 2;
            char text[2 * IMPORT_MESSAGE_SIZE];
            ASSERT_EQ(dmz_left_out_text(win.tree, text, sizeof text), 1);
            win.warnings.push_back(text);
        }
        EXPECT_EQ(win.warnings.back(), c.texts[0]);
    }
}

// A field that a new tree sets aside is told with the reason: a text
// field of 250 categories, a field of one value, an empty one; the
// target, a field that takes part, and a numeric field of many values
// are not named.
TEST_F(Window, FieldsSetAsideOnImportAreToldWithTheReason)
{
    std::string csv = "id,code,one,none,num,y\n";
    for (int i = 0; i < 300; i++)
        csv += std::to_string(i) + ",c" + std::to_string(i % 250) + ",same,," + std::to_string(i * 0.5) + "," +
               (i % 3 ? "yes" : "no") + "\n";
    const std::string path = data.path("wide.csv");
    dmz_fix::write_file(path, csv);
    const std::string iff = data.path("wide.iff");
    dmz_fix::write_file(iff, "BEGIN FORMAT TYPE TEXT_TD NAME \"" + path + "\" DV \"y\" END\n");
    win.warnings.clear();
    ASSERT_EQ(ui_open_file(win.as_wad(), iff.c_str(), UI_OPEN_TREE | UI_OPEN_DETECT), 1);
    ASSERT_EQ(win.warnings.size(), 1u);
    char code[IMPORT_MESSAGE_SIZE], one[IMPORT_MESSAGE_SIZE], none[IMPORT_MESSAGE_SIZE], all[IMPORT_MESSAGE_SIZE];
    dmz_msg_printf_n(code, sizeof code, DMZ_MSG_ASIDE_TEXTS, "code", 250L);
    dmz_msg_printf(one, DMZ_MSG_ASIDE_ONE, "one");
    dmz_msg_printf(none, DMZ_MSG_ASIDE_EMPTY, "none");
    dmz_msg_printf_n(all, sizeof all, DMZ_MSG_ASIDE, (std::string(code) + "\n" + one + "\n" + none).c_str());
    EXPECT_EQ(win.warnings[0], all);
    EXPECT_NE(win.warnings[0].find("code: 250 different texts"), std::string::npos) << win.warnings[0];
    for (const char *kept : {"id", "num", "y:"})
        EXPECT_EQ(win.warnings[0].find(std::string("\n") + kept), std::string::npos) << kept;
}

// A file cut short inside its records is refused as damaged or cut short,
// naming the file and the reader's own reason (the command line, and
// automatic detection as File/Import's import runs it): never the
// system's "Input/output error".
TEST_F(Window, AFileCutInItsRecordsSaysSo)
{
    const std::string whole = test_support::file_bytes(std::string(SOURCE_DIR) + "/tests/dmz/corpus/spss/missing.por");
    const size_t at = whole.find("4/4/");
    ASSERT_NE(at, std::string::npos);
    const std::string cut = data.path("trunc.por");
    dmz_fix::write_file(cut, whole.substr(0, at + 3)); // inside the fourth case
    for (int how : {UI_OPEN_ARGUMENT, UI_OPEN_DETECT}) {
        win.drop_tree();
        win.messages.clear();
        win.engine_errors.clear();
        EXPECT_EQ(ui_open_file(win.as_wad(), cut.c_str(), how), -1);
        EXPECT_EQ(win.tree, nullptr);
        ASSERT_EQ(win.messages.size(), 1u) << how;
        const std::string &m = win.messages[0];
        char head[IMPORT_MESSAGE_SIZE];
        dmz_msg_printf(head, DMZ_MSG_DAMAGED, cut.c_str(), get_driver(DMZ_ID_SPSS_POR)->name);
        EXPECT_EQ(m.rfind(head, 0), 0u) << m;
        EXPECT_EQ(m.find(strerror(EIO)), std::string::npos) << m;
        EXPECT_TRUE(win.engine_errors.empty());
    }
}

// An SPSS file's WEIGHT BY variable becomes the tree's frequency weight
// and its VARIABLE LEVEL ... (ORDINAL) items are typed Ordinal; a nominal
// item stays a Category and a file without a weight gives none, the same
// through an import description of the file (unless it leaves the weight
// out). The files are written by pspp.
TEST_F(Window, AnSpssFilesWeightAndLevelsComeWithIt)
{
    const std::string sps_text =
        "DATA LIST FREE / q region w (F8.0) y (A3).\n"
        "BEGIN DATA\n1 1 5 yes\n2 2 1 no\n3 1 2 yes\n1 2 4 no\n2 1 3 yes\n3 2 1 no\nEND DATA.\n"
        "VALUE LABELS q 1 'Low' 2 'Mid' 3 'High' /region 1 'North' 2 'South'.\n"
        "VARIABLE LEVEL q (ORDINAL) /region (NOMINAL) /w (SCALE).\n";
    struct sav_case {
        const char *name;
        const char *weight_line; // "" for none
        int32_t weight;          // field of the tree's weight, -1 none
        const char *described;   // an import description naming the file, "" none
    } cases[] = {
        {"weighted.sav", "WEIGHT BY w.\n", 2, ""},
        {"plain.sav", "", -1, ""},
        {"described.sav", "WEIGHT BY w.\n", 2,
         "BEGIN FORMAT TYPE SPSSNAV NAME \"%s\" END\nBEGIN FIELD NAME \"q\" END\nBEGIN FIELD NAME \"region\" END\n"
         "BEGIN FIELD NAME \"w\" END\nBEGIN FIELD NAME \"y\" END\n"},
        {"ignored.sav", "WEIGHT BY w.\n", -1,
         "BEGIN FORMAT TYPE SPSSNAV NAME \"%s\" END\nBEGIN FIELD NAME \"q\" END\nBEGIN FIELD NAME \"region\" END\n"
         "BEGIN FIELD NAME \"w\" IGNORE END\nBEGIN FIELD NAME \"y\" END\n"},
    };
    for (const sav_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sav = data.path(c.name), sps = data.path("make.sps");
        dmz_fix::write_file(sps, sps_text + c.weight_line + "SAVE OUTFILE='" + sav + "'.\n");
        ASSERT_EQ(std::system(("pspp -b '" + sps + "' >/dev/null 2>&1").c_str()), 0);
        std::string opened = sav;
        if (c.described[0] != '\0') { // the file through a description of it
            char text[2048];
            snprintf(text, sizeof text, c.described, sav.c_str());
            opened = data.path("described.iff");
            dmz_fix::write_file(opened, text);
        }
        win.drop_tree();
        win.messages.clear();
        ASSERT_EQ(ui_open_file(win.as_wad(), opened.c_str(), UI_OPEN_ARGUMENT), 1) << (win.messages.empty() ? "" : win.messages[0]);
        ASSERT_NE(win.tree, nullptr);
        const qzi *info = qz_node_info(win.tree);
        EXPECT_EQ(qz_info_int(info, QZ_INFO_WEIGHT), c.weight);
        if (c.weight >= 0) {
            EXPECT_STREQ(qz_data_field_name(win.tree, c.weight), "w");
            EXPECT_EQ(qz_info_int(info, QZ_INFO_WEIGHT_KIND), 2); // as frequency
        }
        EXPECT_EQ(qz_attr_int(qz_tree_attr(win.tree, 0), QZ_ATTR_PRED_TYPE), 2) << "q Ordinal";
        EXPECT_EQ(qz_attr_int(qz_tree_attr(win.tree, 1), QZ_ATTR_PRED_TYPE), 0) << "region Category";
    }
}

// The command line's way (UI_OPEN_ARGUMENT): what automatic detection leaves
// is read by the driver its extension names; a quoted name is the same file;
// a file that driver refuses shows the driver's own words (-1), one that no
// driver takes by its extension shows the reason automatic detection gave,
// naming the file (-1).
TEST_F(Window, TheCommandLineReadsByExtension)
{
    dmz_fix::write_file(data.path("people.csv"), "Age,Town\n31,Rome\n45,Oslo\n27,Rome\n");
    dmz_fix::write_file(data.path("empty.csv"), "");
    dmz_fix::write_file(data.path("notes.txt"), "nothing anyone reads");
    struct ow_case {
        std::string arg;
        int how;
        int expect;
        long records; // of the tree shown, -1 none
        size_t messages;
    };
    const std::string csv = data.path("people.csv");
    const ow_case cases[] = {
        {csv, UI_OPEN_TREE | UI_OPEN_DETECT, 0, -1, 0},
        {csv, UI_OPEN_ARGUMENT, 1, 3, 0},
        {"\"" + csv + "\"", UI_OPEN_ARGUMENT, 1, 3, 0},
        {data.path("empty.csv"), UI_OPEN_ARGUMENT, -1, -1, 1},
        {data.path("notes.txt"), UI_OPEN_ARGUMENT, -1, -1, 1},
        {data.path("missing.csv"), UI_OPEN_TREE | UI_OPEN_REPORT, 0, -1, 0},
    };
    for (const ow_case &c : cases) {
        win.drop_tree();
        win.messages.clear();
        win.engine_errors.clear();
        const int before = temp_files();
        EXPECT_EQ(ui_open_file(win.as_wad(), c.arg.c_str(), c.how), c.expect) << c.arg;
        if (c.records < 0) {
            EXPECT_EQ(win.tree, nullptr) << c.arg;
        } else {
            ASSERT_NE(win.tree, nullptr) << c.arg;
            EXPECT_EQ(qz_tree_data(win.tree)->nrec, c.records);
            EXPECT_STREQ(qz_data_field_name(win.tree, 0), "Age");
            EXPECT_STREQ(qz_data_field_name(win.tree, 1), "Town");
        }
        ASSERT_EQ(win.messages.size(), c.messages) << c.arg;
        if (c.messages > 0) {
            EXPECT_STRNE(win.messages[0].c_str(), dmz_text(DMZ_MSG_OPEN_FAILED)) << c.arg;
            EXPECT_NE(win.messages[0].find(c.arg), std::string::npos) << win.messages[0];
        }
        // An import leaves its temporary data file; a failure none.
        EXPECT_EQ(temp_files() - before, c.records < 0 ? 0 : 1) << c.arg;
    }
    // File/Open's way reports a tree file it cannot read.
    EXPECT_EQ(win.engine_errors.size(), 1u);
}

} // namespace
