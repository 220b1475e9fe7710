// The chart file: the byte-exact file of one 2D bar chart (committed,
// written by hand from the layout), round trips of two charts with and
// without PostScript font names, items cut to their length field, charts
// without a window left out, and files that are short, foreign, truncated
// or broken: no charts, and the file stays as it was.
#include "grx_test_chart.h"

#include "grxfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Reads through istreambuf_iterator, which skips no whitespace, so binary bytes arrive unchanged.
// A file that cannot be opened gives an empty vector, not an error; callers notice through their
// size or content checks.
std::vector<unsigned char> read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Opening for output truncates, so the old content is replaced whole. The stream closes on return,
// before the code under test opens the path.
void write_file(const std::string &path, const std::vector<unsigned char> &b)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(b.data()), (std::streamsize)b.size());
}

// Passed to grxFileWrite in place of a real clock, so the bytes written do not depend on when the
// test runs.
time_t fixed_clock()
{
    return 1709640000; // 2024-03-05 12:00 UTC
}

// The process id keeps parallel test processes apart, but every instance within one process has
// the same path: keep only one alive at a time. The destructor removes the file even when an
// ASSERT leaves the test early.
struct temp_path {
    std::string path = "/tmp/grx_file_test_" + std::to_string(getpid()) + ".qzg";
    ~temp_path() { std::remove(path.c_str()); }
};

struct file_test : ::testing::Test {
    void SetUp() override
    {
        // Makes local-time conversions of the fixed clock the same on every machine; tzset applies
        // the new zone to this process.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // ops() stores a pointer to this object as the callback context, so it is a fixture member and
    // outlives the controls made in a test body.
    grx_test::cell_fonts fonts;
    // Makes a control without a device, which is enough for writing and reading files. The caller
    // frees it with grxCtlFree.
    grxctl *control(int kind, int a1, int a2)
    {
        grx_font_ops ops = fonts.ops();
        grxctl *c = grxCtlCreate(nullptr, 100, 100, &ops);
        c->geom.kind = kind;
        // The view must be chosen before the angles are set, since they go to whichever of the two
        // views the pointer selects.
        c->view = gaIs3D(kind) ? &c->view3d : &c->view2d;
        c->view->angle1 = a1;
        c->view->angle2 = a2;
        c->default_font.name = "fixed";
        return c;
    }
};

TEST_F(file_test, OneBarChartMatchesTheCommittedFile)
{
    grxctl *c = control(GA_2DBAR, 89, 45);
    grxTextXmTitleSet(c, GRX_TXT_TITLE, "T");
    temp_path tp;
    const grxctl *list[] = {c};
    ASSERT_EQ(grxFileWrite(tp.path.c_str(), list, 1, fixed_clock), 1);
    std::vector<unsigned char> got = read_file(tp.path), want = read_file(TEST_DATA_DIR "/grx/one_bar.qzg");
    // Checks the committed file first: if it were missing, read_file would return no bytes and the
    // test stops here with a clear size mismatch.
    ASSERT_EQ(want.size(), 520u);
    EXPECT_EQ(got, want);
    EXPECT_EQ(grxFileCount(tp.path.c_str()), 1);
    grxCtlFree(c);
}

// Runs once with geom.ps empty and once with it filled, and applies both charts in turn to one
// control, so the second apply also has to cope with what the first left there.
TEST_F(file_test, TwoChartsRoundTripHeadFirst)
{
    for (bool ps : {false, true}) {
        grxctl *a = control(GA_3DBAR, 30, 60), *b = control(GA_2DPIE, 89, 10);
        grxTextXmTitleSet(a, GRX_TXT_TITLE, "Title\nsecond line\n\n");
        grxTextXmTitleSet(a, GRX_TXT_FOOTNOTE, "foot");
        grxFontLoad(a, GRX_TXT_FOOTNOTE, "big");
        grxTextXmTitleSet(b, GRX_TXT_CATTITLE, "across");
        if (ps) {
            // One slot of GRX_PSNAME bytes for each text. The zero fill also ends the name copied
            // next, whose 14 characters come without a terminator.
            a->geom.ps.assign(GRX_NTEXT * GRX_PSNAME, 0);
            std::memcpy(&a->geom.ps[3 * GRX_PSNAME], "Helvetica-Bold", 14);
            std::memset(&a->geom.ps[7 * GRX_PSNAME], 'x', GRX_PSNAME); // no zero: the slot bounds it
        }
        temp_path tp;
        const grxctl *list[] = {a, nullptr, b}; // the middle chart has no window
        ASSERT_EQ(grxFileWrite(tp.path.c_str(), list, 3, fixed_clock), 1);
        std::vector<unsigned char> bytes = read_file(tp.path);
        EXPECT_EQ(bytes[12], 2);
        // The word is 3 without PostScript names and 7 with them: the names add the bit of value
        // 4.
        EXPECT_EQ(bytes[32 + 18 + 8], ps ? 7 : 3); // chunk word of the first chunk
        std::vector<grx_kept *> kept;
        ASSERT_TRUE(grxFileReadAll(tp.path.c_str(), &kept));
        ASSERT_EQ(kept.size(), 2u);
        EXPECT_EQ(kept[0]->kind, GA_3DBAR);
        EXPECT_EQ(kept[0]->angle1, 30);
        EXPECT_EQ(kept[0]->angle2, 60);
        EXPECT_EQ(kept[1]->kind, GA_2DPIE);
        EXPECT_EQ(kept[0]->nchunks, 9);
        // The total exceeds the payload bytes by 288, which is 32 for each of the 9 chunks.
        size_t sum = 288;
        for (auto &p : kept[0]->payload)
            sum += p.size();
        EXPECT_EQ((size_t)kept[0]->total, sum);

        grxctl *back = control(GA_3DBAR, 45, 45);
        // With no default name here, the "fixed" expected for the title below can only come from
        // the file.
        back->default_font.name.clear();
        grxKeptApply(back, kept[0]);
        EXPECT_EQ(back->text[GRX_TXT_TITLE].lines, (std::vector<std::string>{"Title", "second line"}));
        EXPECT_EQ(back->text[GRX_TXT_FOOTNOTE].lines, (std::vector<std::string>{"foot"}));
        EXPECT_EQ(back->text[GRX_TXT_FOOTNOTE].font.name, "big");
        EXPECT_EQ(back->text[GRX_TXT_TITLE].font.name, "fixed"); // the default font's name
        if (ps) {
            ASSERT_EQ(back->geom.ps.size(), (size_t)GRX_NTEXT * GRX_PSNAME);
            EXPECT_STREQ(&back->geom.ps[3 * GRX_PSNAME], "Helvetica-Bold");
            // The slot filled with 'x' comes back one character shorter, its last byte given up to
            // the terminator.
            EXPECT_EQ(std::strlen(&back->geom.ps[7 * GRX_PSNAME]), (size_t)GRX_PSNAME - 1);
        } else {
            EXPECT_TRUE(back->geom.ps.empty());
        }
        grxKeptApply(back, kept[1]);
        EXPECT_EQ(back->text[GRX_TXT_CATTITLE].lines, (std::vector<std::string>{"across"}));
        grxKeptFreeAll(&kept);
        grxCtlFree(back);
        grxCtlFree(a);
        grxCtlFree(b);
    }
}

TEST_F(file_test, PendingKeptChartIsTakenOverAtTheNextUpdate)
{
    grxctl *c = control(GA_2DBAR, 89, 45);
    grxTextXmTitleSet(c, GRX_TXT_CATTITLE, "kept title");
    const grxctl *list[] = {c};
    temp_path tp;
    ASSERT_EQ(grxFileWrite(tp.path.c_str(), list, 1, fixed_clock), 1);
    std::vector<grx_kept *> kept;
    ASSERT_TRUE(grxFileReadAll(tp.path.c_str(), &kept));
    grx_test::data d(GA_2DBAR, 2, 2, {1, 2, 3, 4});
    grx_test::chart shown(d.dta, 200, 200);
    // Pointer and flag together hand the chart to the control. The update inside draw() consumes
    // it and clears both, so this test does not call grxKeptFreeAll.
    shown.ctl->pending = kept[0];
    shown.ctl->flags |= GRX_PENDING;
    ASSERT_TRUE(shown.draw());
    EXPECT_EQ(shown.ctl->pending, nullptr);
    EXPECT_FALSE(shown.ctl->flags & GRX_PENDING);
    EXPECT_EQ(shown.ctl->text[GRX_TXT_CATTITLE].lines, (std::vector<std::string>{"kept title"}));
    grxCtlFree(c);
}

// The length is held in five decimal digits, so 120000 characters are cut to a stored length of
// 99999. The text read back has 99998, one less than the stored length.
TEST_F(file_test, ItemsLongerThanTheLengthFieldAreCut)
{
    grxctl *c = control(GA_2DBAR, 89, 45);
    grxTextXmTitleSet(c, GRX_TXT_FOOTNOTE, std::string(120000, 'f').c_str());
    const grxctl *list[] = {c};
    std::vector<unsigned char> b = grxFileImage(list, 1, fixed_clock());
    temp_path tp;
    write_file(tp.path, b);
    std::vector<grx_kept *> kept;
    ASSERT_TRUE(grxFileReadAll(tp.path.c_str(), &kept));
    const std::vector<unsigned char> &p = kept[0]->payload[GRX_TXT_FOOTNOTE];
    EXPECT_EQ(std::string(p.begin(), p.begin() + 5), "99999");
    grxctl *back = control(GA_2DBAR, 89, 45);
    grxKeptApply(back, kept[0]);
    ASSERT_EQ(back->text[GRX_TXT_FOOTNOTE].lines.size(), 1u);
    EXPECT_EQ(back->text[GRX_TXT_FOOTNOTE].lines[0].size(), 99998u);
    grxKeptFreeAll(&kept);
    grxCtlFree(back);
    grxCtlFree(c);
}

TEST_F(file_test, EmptyFileAndFontsThatDoNotLoad)
{
    temp_path tp;
    // A request of -1 creates a file of just the 32-byte header, which reads as a valid file with
    // no charts.
    ASSERT_EQ(grxFileCheck(tp.path.c_str(), -1, fixed_clock), 1);
    std::vector<unsigned char> b = read_file(tp.path);
    ASSERT_EQ(b.size(), 32u);
    EXPECT_EQ(grxFileCount(tp.path.c_str()), 0);
    std::vector<grx_kept *> kept;
    EXPECT_TRUE(grxFileReadAll(tp.path.c_str(), &kept));
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(grxFileCheck(tp.path.c_str(), 0, fixed_clock), 1); // any other request does nothing

    grxctl *c = control(GA_2DBAR, 89, 45);
    grxFontLoad(c, GRX_TXT_TITLE, "badfont");
    // Set directly, because grxFontLoad refuses names that do not load. The title has no font of
    // its own, so this name is the one written for it.
    c->default_font.name = "badfont";
    const grxctl *list[] = {c};
    ASSERT_EQ(grxFileWrite(tp.path.c_str(), list, 1, fixed_clock), 1);
    ASSERT_TRUE(grxFileReadAll(tp.path.c_str(), &kept));
    grxctl *back = control(GA_2DBAR, 89, 45);
    grxKeptApply(back, kept[0]);
    EXPECT_EQ(back->text[GRX_TXT_TITLE].font.font, nullptr); // dropped
    grxKeptFreeAll(&kept);
    grxCtlFree(back);
    grxCtlFree(c);
}

TEST_F(file_test, ShortForeignTruncatedAndBrokenFilesHoldNoCharts)
{
    grxctl *c = control(GA_3DLINE, 45, 45);
    grxTextXmTitleSet(c, GRX_TXT_TITLE, "kept");
    const grxctl *list[] = {c, c};
    std::vector<unsigned char> good = grxFileImage(list, 2, fixed_clock());
    std::vector<unsigned char> foreign = good, bad_frame = good, huge_count = good, huge_len = good,
                               minus_one = good;
    // Each variant damages one place in a good image. Numbers are stored low byte first, so
    // setting byte 15 turns the count 2 at offset 12 into 0x7F000002.
    std::memcpy(&foreign[4], "_qz9.99_", 8);
    bad_frame[32 + 18 + 28] = 'X';
    huge_count[15] = 0x7F;
    huge_len[32 + 18 + 12 + 3] = 0x7F;
    std::memset(&minus_one[12], 0xFF, 4);
    // The last chart's last chunk: where a cut file breaks.
    long last_chunk = (long)good.size() - 1;
    while (std::memcmp(&good[(size_t)last_chunk], "GFRV", 4) != 0)
        --last_chunk;
    // The count is what the header claims, even when the charts cannot be read. corrupt_at is the
    // offset of the bad field or chunk: the first chunk starts at 32 + 18 = 50 and its length is
    // at 62, so a wrong length reports 62.
    struct {
        const char *name;
        std::vector<unsigned char> bytes;
        int count;
        long corrupt_at; // -1: not a file of ours
    } cases[] = {
        {"short", std::vector<unsigned char>(good.begin(), good.begin() + 20), 0, -1},
        {"foreign", foreign, 0, -1},
        {"truncated", std::vector<unsigned char>(good.begin(), good.end() - 3), 2, last_chunk + 12},
        {"broken frame", bad_frame, 2, 32 + 18},
        {"count beyond the file", huge_count, 0x7F000002, 12},
        {"count -1", minus_one, -1, 12},
        {"payload beyond the file", huge_len, 2, 32 + 18 + 12},
    };
    temp_path tp;
    for (auto &tc : cases) {
        write_file(tp.path, tc.bytes);
        EXPECT_EQ(grxFileCount(tp.path.c_str()), tc.count) << tc.name;
        std::vector<grx_kept *> kept;
        // A start value that no case expects, so the check below proves the reader sets the
        // offset, also to -1 for foreign files.
        long at = 99;
        EXPECT_FALSE(grxFileReadAll(tp.path.c_str(), &kept, &at)) << tc.name;
        EXPECT_EQ(at, tc.corrupt_at) << tc.name;
        EXPECT_TRUE(kept.empty()) << tc.name;
        EXPECT_EQ(read_file(tp.path), tc.bytes) << tc.name << ": the file changed";
    }
    // A missing file counts as holding no charts.
    std::remove(tp.path.c_str());
    EXPECT_EQ(grxFileCount(tp.path.c_str()), 0);
    grxCtlFree(c);
}

TEST_F(file_test, FailedWriteLeavesTheOldFile)
{
    grxctl *c = control(GA_2DBAR, 89, 45);
    const grxctl *list[] = {c};
    EXPECT_EQ(grxFileWrite("/nonexistent-dir/x.qzg", list, 1, fixed_clock), 0);
    temp_path tp;
    write_file(tp.path, {1, 2, 3});
    // A directory in the way of the rename: the old file stays and no
    // temporary file is left beside it.
    std::string dir = tp.path + ".d";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    std::string inner = dir + "/x.qzg";
    ASSERT_EQ(mkdir(inner.c_str(), 0755), 0);
    EXPECT_EQ(grxFileWrite(inner.c_str(), list, 1, fixed_clock), 0);
    // rmdir succeeds only on an empty directory, so removing the outer one proves that nothing was
    // left beside the target.
    EXPECT_EQ(rmdir(inner.c_str()), 0);
    EXPECT_EQ(rmdir(dir.c_str()), 0) << "a temporary file was left behind";
    EXPECT_EQ(read_file(tp.path), (std::vector<unsigned char>{1, 2, 3}));
    grxCtlFree(c);
}

} // namespace
