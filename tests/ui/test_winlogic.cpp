// The plain parts of the Options and Window commands: the precisions of
// the "precision" dialog, the bitmap layout of the screen copy, and the
// copying of a node's records into a new data set (Window/Duplicate),
// checked against records picked here by hand.
#include "winlogic.h"

#include "qz_array.h"
#include "qz_data.h"
#include "qz_test_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace qzt_fix;

namespace {

TEST(Precision, FieldsAreWholeNumbersFromZeroToSixteen)
{
    struct Case {
        std::vector<std::string> texts;
        int bad; // -1: accepted
    } cases[] = {
        {{"0", "3", "16", " 2 ", "4"}, -1},
        {{"17", "3", "2", "2", "4"}, 0},   // above the range
        {{"1", "-1", "2", "2", "4"}, 1},   // negative
        {{"1", "1", "", "2", "4"}, 2},     // empty
        {{"1", "1", "2", "2.5", "4"}, 3},  // not whole
        {{"1", "1", "2", "2", "x"}, 4},    // not a number
        {{"1", "17", "2", "99", "4"}, 1},  // the first bad one is named
        {{"1", "1", "2", "0016", "4"}, 3}, // too long
    };
    for (const Case &c : cases) {
        int values[UI_PRECISION_FIELDS] = {9, 9, 9, 9, 9};
        EXPECT_EQ(ui_precision_parse(c.texts.data(), values), c.bad) << c.texts[0] << c.texts[1];
        if (c.bad < 0) {
            const int want[UI_PRECISION_FIELDS] = {0, 3, 16, 2, 4};
            for (int i = 0; i < UI_PRECISION_FIELDS; i++)
                EXPECT_EQ(values[i], want[i]);
        } else {
            for (int v : values)
                EXPECT_EQ(v, 9); // unchanged
        }
    }
}

TEST(Precision, DialogOrderMapsOntoTheTree)
{
    qzi info{};
    const int values[UI_PRECISION_FIELDS] = {1, 2, 3, 4, 5};
    ui_precision_set(&info, values);
    EXPECT_EQ(info.dec_pvalue, 1);
    EXPECT_EQ(info.dec_stat, 2);
    EXPECT_EQ(info.precision, 3);
    EXPECT_EQ(info.dec_mean, 4);
    EXPECT_EQ(info.dec_sd, 5);
    int back[UI_PRECISION_FIELDS] = {};
    ui_precision_get(&info, back);
    for (int i = 0; i < UI_PRECISION_FIELDS; i++)
        EXPECT_EQ(back[i], values[i]);
}

TEST(Dib, RowsAreWholeWordsAndSmallDepthsHaveATable)
{
    struct Case {
        int bits;
        long width, height;
        long stride, colours;
    } cases[] = {
        {1, 1, 1, 4, 2},       {1, 33, 2, 8, 2},    {4, 9, 3, 8, 16},    {8, 5, 2, 8, 256},
        {16, 3, 1, 8, 0},      {24, 1, 1, 4, 0},    {24, 3, 2, 12, 0},   {24, 5, 1, 16, 0},
        {32, 7, 3, 28, 0},     {32, 640, 480, 2560, 0},
    };
    for (const Case &c : cases) {
        ui_dib_layout l{};
        ASSERT_EQ(ui_dib_layout_of(c.bits, c.width, c.height, &l), 0) << c.bits << " " << c.width;
        EXPECT_EQ(l.stride, c.stride) << c.bits << " " << c.width;
        EXPECT_EQ(l.colours, c.colours) << c.bits;
        EXPECT_EQ(l.bits_offset, 40 + 4 * c.colours);
        EXPECT_EQ(l.total, l.bits_offset + c.stride * c.height);
    }
    ui_dib_layout l{};
    EXPECT_EQ(ui_dib_layout_of(24, 0, 5, &l), -1);
    EXPECT_EQ(ui_dib_layout_of(24, 5, -1, &l), -1);
    EXPECT_EQ(ui_dib_layout_of(12, 5, 5, &l), -1);
    EXPECT_EQ(ui_dib_layout_of(32, 0x100000, 0x100000, &l), -1); // beyond 2^31 bytes
}

// --- Records of a node -------------------------------------------------------------

// Fields: s the colour (the split), i a number, y the target. Records
// 0..n-1 cycle through red, green, blue.
struct copy_fixture : tree_fixture {
    explicit copy_fixture(int n)
    {
        src.field("s", V_STRING);
        src.field("i", V_INT32);
        src.field("y", V_STRING);
        const char *colours[] = {"red", "green", "blue"};
        for (int r = 0; r < n; r++)
            src.add({src.text(colours[r % 3]), v_int(V_INT32, r), src.text(r % 2 ? "yes" : "no")});
        if (import())
            tree = make_tree(data->d, host.ctx, data->field("y"));
    }
};

// An empty data set of the same layout in a temporary file, header written.
qzd *empty_copy(qzd *from, FILE *fp)
{
    qzd *d = qz_data_clone_layout(from);
    if (d == nullptr)
        return nullptr;
    d->fp = fp;
    d->header_pos = 0;
    if (qz_data_write_header(d) < 0) {
        d->fp = nullptr;
        qz_data_free(d);
        return nullptr;
    }
    return d;
}

// The i values of the records of a data set.
std::vector<int> numbers(qzd *d, int32_t f, long n)
{
    std::vector<int> out;
    for (long r = 0; r < n; r++) {
        qz_row *row = qz_data_read(d, r);
        if (row == nullptr)
            break;
        const qz_value *v = qz_data_value(d, f, &row->slots[f].value);
        out.push_back(v->payload.i);
    }
    return out;
}

struct recorder {
    int yields = 0;
    int stop_at = -1; // the yield that stops the copy
    std::vector<long> read, copied;
    static int yield(void *u)
    {
        recorder *r = static_cast<recorder *>(u);
        return ++r->yields == r->stop_at;
    }
    static void on_read(void *u, long n) { static_cast<recorder *>(u)->read.push_back(n); }
    static void on_copied(void *u, long n) { static_cast<recorder *>(u)->copied.push_back(n); }
    ui_copy_hooks hooks() { return {this, yield, on_read, on_copied}; }
};

TEST(CopyNodeRecords, TheNodesRecordsInTheSampleInOrder)
{
    copy_fixture fx(12);
    ASSERT_NE(fx.tree, nullptr);
    const int32_t s = fx.data->field("s"), i = fx.data->field("i");
    // categories of s: blue 1, green 2, red 3; red to child 0, the rest to 1
    fx.tree = grow(fx.tree, s, {-1, 1, 1, 0});
    ASSERT_NE(fx.tree, nullptr);
    qzt *red = child(fx.tree, 0), *rest = child(fx.tree, 1);
    struct Case {
        qzt *node;
        int mode; // 0 no sample
        std::vector<long> held; // bits set
        std::vector<int> want;
    } cases[] = {
        {fx.tree, 0, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {red, 0, {}, {0, 3, 6, 9}},
        {rest, 0, {}, {1, 2, 4, 5, 7, 8, 10, 11}},
        {red, 1, {3, 4, 11}, {0, 6, 9}},            // mode 1: the clear bits
        {red, 2, {3, 4, 11}, {3}},                  // mode 2: the set bits
        {fx.tree, 1, {0, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 10, 11}},
        {fx.tree, 2, {0, 8, 9}, {0, 8, 9}},
    };
    for (const Case &c : cases) {
        qzi *info = qz_node_info(fx.tree);
        if (c.mode == 0) {
            info->partitioned = 0;
        } else {
            hold_out(fx.tree, c.held, c.mode);
        }
        FILE *fp = std::tmpfile();
        qzd *dst = empty_copy(fx.data->d, fp);
        ASSERT_NE(dst, nullptr);
        recorder rec;
        ui_copy_hooks hooks = rec.hooks();
        long copied = -1;
        EXPECT_EQ(ui_copy_node_records(c.node, dst, &hooks, &copied), UI_COPY_DONE);
        EXPECT_EQ(copied, static_cast<long>(c.want.size()));
        dst->nrec = copied;
        EXPECT_EQ(numbers(dst, i, copied), c.want) << "mode " << c.mode;
        // The new data set counts what it holds: red has records 0, 3, 6, 9.
        long counted = 0;
        for (int32_t k = 0; k < qz_array_size(dst->fields[s]->categories); k++)
            counted += qz_array_count(dst->fields[s]->categories, k);
        EXPECT_EQ(counted, copied);
        EXPECT_EQ(rec.yields, 1); // before record 0: fewer than 100 records
        dst->fp = nullptr;
        qz_data_free(dst);
        std::fclose(fp);
    }
}

TEST(CopyNodeRecords, ProgressEveryHundredAndAStopLeavesTheCount)
{
    copy_fixture fx(250);
    ASSERT_NE(fx.tree, nullptr);
    FILE *fp = std::tmpfile();
    qzd *dst = empty_copy(fx.data->d, fp);
    ASSERT_NE(dst, nullptr);
    recorder rec;
    ui_copy_hooks hooks = rec.hooks();
    long copied = 0;
    EXPECT_EQ(ui_copy_node_records(fx.tree, dst, &hooks, &copied), UI_COPY_DONE);
    EXPECT_EQ(copied, 250);
    EXPECT_EQ(rec.yields, 3); // records 0, 100, 200
    EXPECT_EQ(rec.read, (std::vector<long>{100, 200}));
    EXPECT_EQ(rec.copied, (std::vector<long>{100, 200}));

    // Stopped at the second yield (record 100): 100 records were taken.
    recorder stop;
    stop.stop_at = 2;
    hooks = stop.hooks();
    EXPECT_EQ(ui_copy_node_records(fx.tree, dst, &hooks, &copied), UI_COPY_STOPPED);
    EXPECT_EQ(copied, 100);
    dst->fp = nullptr;
    qz_data_free(dst);
    std::fclose(fp);
}

TEST(CopyNodeRecords, AFileThatRefusesWritesFails)
{
    copy_fixture fx(20);
    ASSERT_NE(fx.tree, nullptr);
    const std::string path = "/tmp/ui_winlogic_" + std::to_string(getpid()) + ".qzd";
    FILE *fp = std::fopen(path.c_str(), "wb+");
    ASSERT_NE(fp, nullptr);
    qzd *dst = empty_copy(fx.data->d, fp);
    ASSERT_NE(dst, nullptr);
    std::fclose(fp);
    dst->fp = std::fopen(path.c_str(), "rb"); // writes fail
    ASSERT_NE(dst->fp, nullptr);
    long copied = 0;
    EXPECT_EQ(ui_copy_node_records(fx.tree, dst, nullptr, &copied), UI_COPY_WRITE_FAILED);
    std::fclose(dst->fp);
    dst->fp = nullptr;
    qz_data_free(dst);
    std::remove(path.c_str());
}

} // namespace

// A new window opens inside the screen, no larger than it, and beside the
// window that opened it where there is room.
TEST(PlaceWindow, BesideItsOpenerAndInsideTheScreen)
{
    struct Case {
        int width, height;
        ui_rect opener;
        int sw, sh;
        bool beside; // room on some side: no overlap expected
    };
    const Case cases[] = {
        {400, 300, {10, 10, 300, 200}, 1024, 768, true},     // right of it
        {400, 300, {600, 10, 400, 200}, 1024, 768, true},    // left of it
        {700, 300, {10, 10, 1000, 200}, 1024, 768, true},    // below it
        {700, 300, {10, 440, 1000, 300}, 1024, 768, true},   // above it
        {680, 520, {0, 0, 780, 610}, 1024, 768, false},      // the main window: no side has room
        {2000, 1500, {100, 100, 300, 200}, 1024, 768, false}, // larger than the screen
        {120, 80, {-50, -40, 80, 60}, 640, 480, true},       // opener partly off the screen
    };
    for (const Case &c : cases) {
        const ui_rect r = ui_place_window(c.width, c.height, c.opener, c.sw, c.sh);
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.opener.x));
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.x + r.width, c.sw);
        EXPECT_LE(r.y + r.height, c.sh);
        EXPECT_EQ(r.width, std::min(c.width, c.sw - 8));
        EXPECT_EQ(r.height, std::min(c.height, c.sh - 8));
        const int ow = std::max(0, std::min(r.x + r.width, c.opener.x + c.opener.width) - std::max(r.x, c.opener.x));
        const int oh = std::max(0, std::min(r.y + r.height, c.opener.y + c.opener.height) - std::max(r.y, c.opener.y));
        if (c.beside) {
            EXPECT_EQ(ow * oh, 0);
        } else {
            EXPECT_LT(ow * oh, r.width * r.height); // never right over it
            // the opener's title and menu bar stay free where the screen allows
            if (r.height + 64 + 8 <= c.sh) {
                EXPECT_GE(r.y, c.opener.y + 64);
            }
        }
    }
}

// A dialog opens centred over its parent, no larger than the screen, and
// moved inside the screen where the centred place would leave it.
TEST(PlaceWindow, CentredOverItsParentAndInsideTheScreen)
{
    struct Case {
        int width, height;
        ui_rect over;
        int sw, sh;
        int x, y, w, h; // the expected place
    };
    const Case cases[] = {
        {400, 300, {0, 0, 768, 576}, 1024, 768, 184, 138, 400, 300},      // the main window, three quarters
        {401, 301, {100, 50, 800, 600}, 1024, 768, 300, 200, 401, 301},   // odd sizes: the left/top half smaller
        {400, 300, {700, 600, 300, 150}, 1024, 768, 620, 464, 400, 300},  // would leave at the right and bottom
        {400, 300, {-300, -200, 300, 200}, 1024, 768, 4, 4, 400, 300},    // parent off the top left
        {2000, 1500, {0, 0, 768, 576}, 1024, 768, 4, 4, 1016, 760},       // larger than the screen
        {400, 300, {0, 0, 0, 0}, 1024, 768, 312, 234, 400, 300},          // no parent: the screen's centre
    };
    for (const Case &c : cases) {
        const ui_rect r = ui_center_window(c.width, c.height, c.over, c.sw, c.sh);
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " over " + std::to_string(c.over.x) +
                     "," + std::to_string(c.over.y));
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.width, c.w);
        EXPECT_EQ(r.height, c.h);
    }
}
