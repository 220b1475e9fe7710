// The plain decisions of the user interface: the option table, debug
// names, languages of Win32 language ids, the fixed font's name, the window
// state on menu items (the no-tree, busy and partition cases), toolbar
// specification lines and the alignment of the split list.
#include "uilogic.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

ui_options parse(std::vector<const char *> args)
{
    args.insert(args.begin(), "mswqz");
    ui_options o;
    ui_parse_options(static_cast<int>(args.size()), const_cast<char *const *>(args.data()), &o);
    return o;
}

TEST(UiOptions, TableAndFileArguments)
{
    ui_options o = parse({"-s", "/opt/dv", "-debug", "print", "-debuglevel", "12", "-font", "Arial-bold",
                          "-treefont", "Courier", "-timer", "-kb", "-i", "-c", "-nosplash", "a.qzt", "-v"});
    EXPECT_STREQ(o.sysdir, "/opt/dv");
    EXPECT_STREQ(o.debug_text, "print");
    EXPECT_EQ(o.debug_level, 12);
    EXPECT_STREQ(o.font, "Arial-bold");
    EXPECT_STREQ(o.tree_font, "Courier");
    EXPECT_TRUE(o.timer && o.no_subclassing && o.no_progress_dialogs);
    // The first non-option ends the options: "-v" behind it is a file.
    EXPECT_EQ(o.first_file, 16);
    EXPECT_FALSE(o.want_version);

    // "-library" is "-s"; "-debugfile" is not "-debug".
    o = parse({"-library", "x", "-debugfile", "log"});
    EXPECT_STREQ(o.sysdir, "x");
    EXPECT_STREQ(o.debug_file, "log");
    EXPECT_EQ(o.debug_text, nullptr);
    EXPECT_EQ(o.first_file, 5);
}

TEST(UiOptions, EdgeCases)
{
    // "-l" last: ignored, no language.
    ui_options o = parse({"-l"});
    EXPECT_EQ(o.language, nullptr);
    EXPECT_EQ(o.first_file, 2);
    o = parse({"-l", "de"});
    EXPECT_STREQ(o.language, "de");
    // "-x" with "-v": both flags; the caller shows the usage box first.
    o = parse({"-x", "-v"});
    EXPECT_TRUE(o.want_usage && o.want_version);
    for (const char *usage : {"-help", "-h", "-x"})
        EXPECT_TRUE(parse({usage}).want_usage) << usage;
    EXPECT_TRUE(parse({"-version"}).want_version);
    // "--" and "-nocheck" are no options: they are the first file.
    EXPECT_EQ(parse({"-i", "--", "-v"}).first_file, 2);
    EXPECT_FALSE(parse({"--", "-v"}).want_version);
    EXPECT_EQ(parse({"-nocheck"}).first_file, 1);
    // Case matters.
    EXPECT_EQ(parse({"-V"}).first_file, 1);
    EXPECT_EQ(parse({}).first_file, 1);
}

TEST(UiOptions, DebugNames)
{
    struct row {
        const char *name;
        unsigned bits;
    } rows[] = {{"print", 0x2},   {"printing", 0x2}, {"all", ~0u},     {"none", 0},      {"postscript", 0x4},
                {"qz", 0x1},      {"ui", 0x8},       {"font", 0x10},   {"iff", 0x20},    {"msg", 0x40},
                {"file", 0x80},   {"windows", 0x100}, {"datablade", 0x800}, {"bogus", 0}, {"Print", 0},
                {"print,ps", 0}};
    for (const row &r : rows)
        EXPECT_EQ(ui_debug_mask(r.name), r.bits) << r.name;
    EXPECT_EQ(ui_debug_mask(nullptr), 0u);
}

TEST(UiOptions, LanguageOfLangid)
{
    struct row {
        unsigned id;
        const char *code;
    } rows[] = {{0x0404, "zh"}, {0x0804, "ch"}, {0x0c04, nullptr}, {0x0407, "de"}, {0x0807, "de"},
                {0x0409, "en"}, {0x0809, "en"}, {0x040c, "fr"},    {0x0410, "it"}, {0x0411, "ja"},
                {0x040a, nullptr}, {0, nullptr}};
    for (const row &r : rows) {
        const char *got = ui_language_of_langid(r.id);
        if (r.code == nullptr)
            EXPECT_EQ(got, nullptr) << std::hex << r.id;
        else
            EXPECT_STREQ(got, r.code) << std::hex << r.id;
    }
}

TEST(UiOptions, FixedFontNames)
{
    EXPECT_EQ(ui_fixed_font_name(400, 0, 16, 96, 7, 0), "FixedSys-normal-r-12-m-7-ansi");
    EXPECT_EQ(ui_fixed_font_name(700, 1, 13, 96, 0, 128), "FixedSys-bold-i-9-m-:-shiftjis");
    EXPECT_EQ(ui_fixed_font_name(300, 0, 20, 72, 8, 77), "FixedSys-:-r-20-m-8-:");
    const std::pair<int, const char *> sets[] = {{2, "symbol"}, {129, "hangeul"}, {134, "gb2312"},
                                                 {136, "chinesebig5"}, {255, "oem"}};
    for (const auto &s : sets)
        EXPECT_EQ(ui_fixed_font_name(400, 0, 16, 96, 7, s.first), std::string("FixedSys-normal-r-12-m-7-") + s.second);
}

TEST(UiOptions, UsageAndVersion)
{
    std::string usage = ui_usage_text();
    EXPECT_EQ(usage.rfind("Dendrava [-x] [-h[elp]] [-v] [-s dir] [-nocheck] [file]\n\nRun Quillmore Dendrava\n\n", 0),
              0u);
    EXPECT_NE(usage.find("--\t\tend of switches, use this if your file starts with \"-\"\n"), std::string::npos);
    EXPECT_EQ(usage.substr(usage.size() - 24), "[file]\t\tfile to analyze\n");
    EXPECT_EQ(ui_version_text(),
              "Dendrava version 4.4\nBuild Date: 1998/09/25 00:54\nBuild Number: 57\nProduct Code: DV");
}

TEST(UiMenuState, EdgeCases)
{
    const unsigned no_tree = WAD_NO_TREE | WAD_MAY_LOAD;
    // No tree: File (0xf) and Help (0x7) shown, the others (0x10006...) hidden.
    EXPECT_FALSE(ui_item_hidden(0xf, no_tree));
    EXPECT_FALSE(ui_item_hidden(0x7, no_tree));
    EXPECT_TRUE(ui_item_hidden(0x10006, no_tree));
    EXPECT_TRUE(ui_item_hidden(0x1000e, no_tree));
    // In File only Open, Import (0x87) and Exit (0x7) are sensitive.
    EXPECT_TRUE(ui_item_sensitive(0x87, no_tree));
    EXPECT_TRUE(ui_item_sensitive(0x7, no_tree));
    for (uint32_t m : {0x6u, 0x20u, 0x86u})
        EXPECT_FALSE(ui_item_sensitive(m, no_tree)) << std::hex << m;

    // Busy: File and Grow titles sensitive, Grow/Cancel too; the rest not.
    const unsigned busy = WAD_BUSY;
    EXPECT_TRUE(ui_item_sensitive(0xf, busy));
    EXPECT_TRUE(ui_item_sensitive(0x1000e, busy));
    EXPECT_TRUE(ui_item_sensitive(0x8, busy));
    for (uint32_t m : {0x10006u, 0x87u, 0x6u, 0x4u, 0x7u, 0x100u})
        EXPECT_FALSE(ui_item_sensitive(m, busy)) << std::hex << m;

    // Test partition needs 0x80 and 0x40.
    EXPECT_FALSE(ui_item_sensitive(0xc0, WAD_LEAF | WAD_PARTITIONED));
    EXPECT_TRUE(ui_item_sensitive(0xc0, WAD_LEAF | WAD_PARTITIONED | WAD_MAY_LOAD));
    EXPECT_FALSE(ui_item_sensitive(0xc0, WAD_LEAF | WAD_MAY_LOAD));
    // Grow/Cancel is insensitive whenever the window is not busy.
    for (unsigned s : {0x81u, 0x82u, 0x84u, 0x1a6u})
        EXPECT_FALSE(ui_item_sensitive(0x8, s)) << std::hex << s;
    // A tree shows every menu.
    EXPECT_FALSE(ui_item_hidden(0x10006, WAD_LEAF | WAD_MAY_LOAD));
}

TEST(UiToolbar, SpecificationLines)
{
    auto lines = ui_toolbar_lines("a/b one.xpm one-i.xpm left\n"
                                  "\tc/d  two.xpm\ttwo-i.xpm right   \n"
                                  "e/f three.xpm three-i.xpm up extra\n"
                                  "g/h four.xpm four-i.xpm\n"
                                  "i/j five.xpm five-i.xpm left\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].item, "a/b");
    EXPECT_EQ(lines[0].pixmap, "one.xpm");
    EXPECT_EQ(lines[0].pixmap_off, "one-i.xpm");
    EXPECT_TRUE(lines[0].left);
    EXPECT_EQ(lines[1].item, "c/d");
    EXPECT_EQ(lines[1].pixmap_off, "two-i.xpm");
    EXPECT_FALSE(lines[1].left);
    // Any word but "right" is the left side.
    EXPECT_TRUE(lines[2].left);
    EXPECT_TRUE(ui_toolbar_lines("").empty());
    EXPECT_TRUE(ui_toolbar_lines(nullptr).empty());
    EXPECT_EQ(ui_toolbar_lines("x y z w").size(), 1u);

    auto colour = ui_toolbar_lines(ui_toolbar_spec_colour);
    auto mono = ui_toolbar_lines(ui_toolbar_spec_mono);
    ASSERT_EQ(colour.size(), 16u);
    ASSERT_EQ(mono.size(), 16u);
    EXPECT_EQ(colour[4].item, "grow/cancel");
    EXPECT_EQ(mono[4].pixmap, "cancl-b.xpm");
    EXPECT_EQ(mono[4].pixmap_off, "cancl-ib.xpm");
    EXPECT_FALSE(colour[15].left);
    EXPECT_EQ(colour[15].item, "file/exit");
}

TEST(UiSplitList, Alignment)
{
    auto lines = ui_split_lines({{"sex", "0.0001"}, {"class", "0.05"}, {"a", "1e-07"}});
    ASSERT_EQ(lines.size(), 3u);
    // Longest name 5, longest text 6: every line 5 + 1 + 6 characters, the
    // texts ending in the last column.
    EXPECT_EQ(lines[0], "sex   0.0001");
    EXPECT_EQ(lines[1], "class   0.05");
    EXPECT_EQ(lines[2], "a      1e-07");
    EXPECT_TRUE(ui_split_lines({}).empty());

    EXPECT_EQ(ui_split_statistic(0.0125, 3, false), "0.013");
    EXPECT_EQ(ui_split_statistic(0.25, 2, true), "75.00%");
    EXPECT_EQ(ui_split_statistic(0.5, 0, false), "0.5");
    // Too small for its decimals: with its exponent, not as zero.
    EXPECT_EQ(ui_split_statistic(3.2e-08, 6, false), "3.2e-08");
    EXPECT_EQ(ui_split_statistic(3.2e-08, 6, true), "99.999997%");
}

// The example the program opens by default is the published table: every
// cell of tests/data/qz/titanic.txt is the number of its rows in
// ui/examples/titanic.csv.
TEST(UiProgress, ReportsAtMostEveryPeriod)
{
    struct Case {
        unsigned long last, now;
        bool due;
    };
    const Case cases[] = {
        {0, 5, true},                           // none shown yet
        {1000, 1000, false},                    // same tick
        {1000, 1000 + WAD_PROGRESS_MS - 1, false},
        {1000, 1000 + WAD_PROGRESS_MS, true},
        {0xFFFFFFF0ul, 0x10ul + WAD_PROGRESS_MS, true}, // the tick wrapped
        {0xFFFFFFF0ul, 0x05ul, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(wad_progress_due(c.last, c.now), c.due) << c.last << " " << c.now;
}

TEST(UiExamples, TitanicMatchesTheTable)
{
    std::map<std::string, long> want, got;
    std::ifstream table(std::string(TEST_DATA_DIR) + "/qz/titanic.txt");
    ASSERT_TRUE(table.good());
    std::string line;
    long total = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream in(line);
        std::string survived, age, sex, cls;
        long count = 0;
        in >> survived >> age >> sex >> cls >> count;
        want[cls + "," + age + "," + sex + "," + survived] = count;
        total += count;
    }
    EXPECT_EQ(total, 2201);
    std::ifstream csv(std::string(UI_EXAMPLES_DIR) + "/titanic.csv");
    ASSERT_TRUE(csv.good());
    ASSERT_TRUE(std::getline(csv, line));
    EXPECT_EQ(line, "class,age,sex,survived");
    long rows = 0;
    while (std::getline(csv, line)) {
        got[line]++;
        rows++;
    }
    EXPECT_EQ(rows, 2201);
    for (const auto &cell : want)
        EXPECT_EQ(got.count(cell.first) ? got[cell.first] : 0, cell.second) << cell.first;
    for (const auto &cell : got)
        EXPECT_TRUE(want.count(cell.first)) << cell.first;
}

} // namespace
