// Engine error codes: the errno mapping, table rows, texts from the
// catalogues and the bounded formatting.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "qz_err.h"
#include "qz_inst.h"

namespace {

TEST(QzErrno, CodesOfRunTimeErrorNumbers)
{
    struct Case {
        int err;
        int code;
    } cases[] = {
        {EDOM, -10000},   {ERANGE, -10001}, {EPERM, -10002},  {EINTR, -10005},
        {EBADF, -10010},  {ENOMEM, -10013}, {EINVAL, -10022}, {ENOTEMPTY, -10034},
        {ENAMETOOLONG, -10035}, {ENOSYS, -10036},
        {ENOTBLK, -1},    {ETXTBSY, -1},    {0, -1},          {-5, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qz_errno_code(c.err), c.code) << c.err;
}

TEST(QzErrRow, RowsOfTheTable)
{
    struct Case {
        int code;
        int row_code;
        int catalogue;
        unsigned id;
        int nargs;
    } cases[] = {
        {-1, -1, QZ_CAT_ENGINE, 0x0300000B, 0},
        {-2, -2, QZ_CAT_ENGINE, 0x03000006, 1},
        {-100, -100, QZ_CAT_ENGINE, 0x03000008, 0},
        {-113, -113, QZ_CAT_ENGINE, 0x03000003, 0},
        {-115, -115, QZ_CAT_ENGINE, 0x03000005, 1},
        {-125, -125, QZ_CAT_ENGINE, 0x0300000A, 0},
        {-10005, -10005, QZ_CAT_COMMON, 0x0200000C, 0}, // EINTR: message 12
        {-10000, -10000, QZ_CAT_COMMON, 0x02000008, 0}, // EDOM: message 8
        {-99, -1, QZ_CAT_ENGINE, 0x0300000B, 0},
        {-10037, -1, QZ_CAT_ENGINE, 0x0300000B, 0},
    };
    for (const Case &c : cases) {
        const qz_err_row_t *row = qz_err_row(c.code);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->code, c.row_code) << c.code;
        EXPECT_EQ(row->catalogue, c.catalogue) << c.code;
        EXPECT_EQ(row->id, c.id) << c.code;
        EXPECT_EQ(row->nargs, c.nargs) << c.code;
    }
}

// Texts need the catalogues, which the first instance opens.
struct ErrTextTest : ::testing::Test {
    int h = -1;
    void SetUp() override { ASSERT_EQ(qz_inst_create(nullptr, nullptr, "en", &h), QZ_OK); }
    void TearDown() override { qz_inst_free(h); }
};

TEST_F(ErrTextTest, TextsComeFromTheirCatalogues)
{
    EXPECT_STREQ(qz_err_text(-1), "The tree engine failed.");
    EXPECT_STREQ(qz_err_text(-100), "The data file header is not valid.");
    EXPECT_STREQ(qz_err_text(-2), "Cannot open or create tree file %s.");
    EXPECT_STREQ(qz_err_text(-10005), "Operation cancelled");
    EXPECT_STREQ(qz_err_text(-10013), "Out of memory");
    EXPECT_STREQ(qz_err_text(-12345), "The tree engine failed.");
}

TEST_F(ErrTextTest, FormatWithAndWithoutArguments)
{
    char buf[256];
    EXPECT_STREQ(qz_err_format(buf, sizeof buf, -2, 1, "a.qzt"), "Cannot open or create tree file a.qzt.");
    EXPECT_STREQ(qz_err_format(buf, sizeof buf, -100, 0), "The data file header is not valid.");
    EXPECT_STREQ(qz_err_format(buf, sizeof buf, -100, 2, "x", "y"), "The data file header is not valid.");
    EXPECT_STREQ(qz_err_format(buf, sizeof buf, -2, 0), "Bag err arg: Cannot open or create tree file %s.");
    EXPECT_STREQ(qz_err_format(buf, sizeof buf, -114, 2, "a", "b"),
                 "Bag err arg: Tree file %s exists and is not writable.");
}

TEST_F(ErrTextTest, FormatStaysInsideTheBuffer)
{
    char buf[16];
    std::memset(buf, 'x', sizeof buf);
    qz_err_format(buf, 10, -2, 1, "a-very-long-path-name.qzt");
    EXPECT_EQ(std::strlen(buf), 9u);
    EXPECT_EQ(buf[10], 'x');
    qz_err_format(buf, 0, -100, 0); // nothing written
    EXPECT_EQ(buf[10], 'x');
}

} // namespace
