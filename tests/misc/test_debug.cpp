// Tests of the debug log: file side and the window's line keeping.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <sstream>
#include <string>

#include "debug.h"
#include "misc_test_util.h"
#include "../support/files.h"

namespace {

// A stand-in for the toolkit's list box.
struct FakeWindow {
    std::deque<std::string> lines;
    // With -1 as the start value, a select call for index 0 can be told from no call.
    int selected = -1;
    std::string title;
    int geometry[4] = {};
    int shown = -1;
    bool destroyed = false;
};
FakeWindow fake;
// Makes the create callback fail. It outlives a single test, so the test that sets it must clear
// it again.
bool fail_create = false;

// The callbacks ignore the window handle and work on the one global fake, so its lines and flags
// can still be read after the window is destroyed.
const debug_window_ops fake_ops = {
    [](void *, const char *title, int x, int y, int w, int h, int shown) -> void * {
        if (fail_create)
            return nullptr;
        // Drops the lines and flags an earlier window left behind.
        fake = FakeWindow();
        fake.title = title;
        fake.geometry[0] = x, fake.geometry[1] = y, fake.geometry[2] = w, fake.geometry[3] = h;
        fake.shown = shown;
        return &fake;
    },
    [](void *, const char *line) { fake.lines.emplace_back(line); },
    [](void *, int index) { fake.lines.erase(fake.lines.begin() + index); },
    [](void *, int index) { fake.selected = index; },
    [](void *) { fake.destroyed = true; },
};

} // namespace

TEST(Debug, FileGetsWholeText)
{
    MiscScratchDir s;
    std::string path = s.sub("debug.log");
    EXPECT_EQ(debug_open(path.c_str(), nullptr), nullptr);
    // A text of 3000 characters shows that the file side does not cut a long line.
    std::string big(3000, 'x');
    debug_printf("a=%d\n", 1);
    debug_printf("%s|\n", big.c_str());
    EXPECT_EQ(test_support::file_bytes(path), "a=1\n" + big + "|\n"); // flushed at once
    debug_close();
    debug_printf("after close\n");
    EXPECT_EQ(test_support::file_bytes(path), "a=1\n" + big + "|\n");
}

TEST(Debug, WindowKeepsAtMost512Lines)
{
    // The callback table is shared by the whole process, so the old one is kept and put back at
    // the end.
    const debug_window_ops *old = debug_set_window_ops(&fake_ops);
    debug_set_enabled(1);
    ASSERT_EQ(debug_open(nullptr, nullptr), &fake);
    EXPECT_EQ(fake.title, "qz debug");
    EXPECT_EQ(fake.geometry[2], 400);
    EXPECT_EQ(fake.geometry[3], 100);
    EXPECT_EQ(fake.shown, 1);
    for (int i = 0; i < 512; ++i)
        debug_printf("line %d\nsecond part", i);
    EXPECT_EQ(fake.lines.size(), 512u);
    EXPECT_EQ(fake.lines.back(), "line 511"); // up to the first newline
    EXPECT_EQ(fake.selected, 511);
    debug_printf("line %d", 512);
    EXPECT_EQ(fake.lines.size(), 503u); // 502 plus the new one
    EXPECT_EQ(fake.lines.front(), "line 10");
    EXPECT_EQ(fake.selected, 502);
    debug_close();
    EXPECT_TRUE(fake.destroyed);
    debug_set_window_ops(old);
}

TEST(Debug, WindowFailureTurnsSwitchOff)
{
    const debug_window_ops *old = debug_set_window_ops(&fake_ops);
    fail_create = true;
    debug_set_enabled(1);
    EXPECT_EQ(debug_open(nullptr, nullptr), nullptr);
    // A failed window clears the switch that was set just before the open.
    EXPECT_EQ(debug_enabled(), 0);
    debug_printf("nowhere\n"); // nothing open: nothing happens
    fail_create = false;
    debug_set_window_ops(nullptr); // no toolkit: no window either
    debug_set_enabled(1);
    EXPECT_EQ(debug_open(nullptr, nullptr), nullptr);
    EXPECT_EQ(debug_enabled(), 0);
    debug_set_window_ops(old);
}
