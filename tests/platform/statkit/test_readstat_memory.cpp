// The SPSS and Stata readers when memory runs out while a value label is
// kept: this program replaces the global allocation functions, so that
// once armed every allocation of one size (that of a long label's text)
// fails with std::bad_alloc. The label handler runs inside ReadStat's C
// code, which no exception may cross: the open fails with a message of
// its own, and the same file opens once allocations work again.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "statkit.h"
#include "../../dmz/readstat_labelled.h"
#include "../../failing_new.h"
#include "../../scratch_dir.h"

namespace {

// The size of the allocations that fail while armed; 0: none fail.
std::atomic<size_t> g_fail_size{0};

} // namespace

bool failing_new_fails(std::size_t n) { return n != 0 && n == g_fail_size.load(); }

namespace {

// A label long enough to have its own allocation, of a size nothing else
// of the open asks for.
const std::string LONG_LABEL(77, 'L');

TEST(ReadStatMemory, LabelThatCannotBeKeptFailsTheOpen)
{
    // The readers of this process are the ones under test (no reader
    // program of their own).
    setenv("STATKIT_READER", "", 1);
    const struct {
        int format;
        const char *file;
        bool stata;
    } cases[] = {{ST_FORMAT_SPSS, "l.sav", false}, {ST_FORMAT_STATA, "l.dta", true}};
    ScratchDir dir("readstat-memory.");
    ASSERT_TRUE(dir.ok());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir / c.file;
        ASSERT_TRUE(rs_write_labelled(path, c.stata, {{1, LONG_LABEL}}, {1, 1, 1}));
        int ctx = st_context_new();
        ASSERT_GT(ctx, 0);
        g_fail_size = LONG_LABEL.size() + 1;
        int rc = st_open_input(ctx, c.format, path.c_str());
        g_fail_size = 0;
        EXPECT_LT(rc, 0);
        EXPECT_STREQ(st_error_text(ctx), "Not enough memory to read the file");
        st_context_free(ctx);

        // With memory to spare the label is read.
        ctx = st_context_new();
        ASSERT_GT(ctx, 0);
        ASSERT_EQ(st_open_input(ctx, c.format, path.c_str()), 0) << st_error_text(ctx);
        ASSERT_EQ(st_field_count(ctx), 2);
        EXPECT_EQ(st_field_type(ctx, 0), ST_ITYPE_STRING);
        ASSERT_EQ(st_select_field(ctx, 0, 1), 0);
        ASSERT_EQ(st_begin_read(ctx), 0);
        ASSERT_EQ(st_read_record(ctx), 0);
        const void *value = nullptr;
        int kind = 0;
        ASSERT_EQ(st_get_value(ctx, 0, &value, &kind), 0);
        EXPECT_EQ(static_cast<const char *>(value), LONG_LABEL);
        st_context_free(ctx);
    }
}

} // namespace
