// Handle bank: numbering, reuse after release, trimming and type checks.
#include <gtest/gtest.h>

#include "massert.h"
#include "qz_err.h"
#include "qz_hdl.h"

namespace {

int assertions = 0;
void count_assertion(const char *, const char *, int)
{
    ++assertions;
}

struct HdlTest : ::testing::Test {
    hdl_bank *bank = nullptr;
    massert_hook_fn old = nullptr;
    int objects[10] = {};
    void SetUp() override
    {
        assertions = 0;
        old = massert_set_hook(count_assertion);
    }
    void TearDown() override
    {
        massert_set_hook(old);
        if (bank) {
            std::free(bank->entries);
            std::free(bank);
        }
    }
    int alloc(int type, void *object)
    {
        int h = -1;
        EXPECT_EQ(hdl_alloc(&bank, type, object, &h), QZ_OK);
        return h;
    }
};

TEST_F(HdlTest, ReleasedMiddleHandleIsNotReusedWhileLaterOnesLive)
{
    EXPECT_EQ(alloc(HDL_INST, &objects[0]), 0);
    EXPECT_EQ(alloc(HDL_INST, &objects[1]), 1);
    EXPECT_EQ(alloc(HDL_INST, &objects[2]), 2);
    EXPECT_EQ(hdl_release(&bank, HDL_INST, 1), &objects[1]);
    EXPECT_EQ(hdl_object(bank, HDL_INST, 1), nullptr);
    EXPECT_EQ(alloc(HDL_INST, &objects[3]), 3);

    // Releasing the last two drops them and the released entry before them.
    EXPECT_EQ(hdl_release(&bank, HDL_INST, 3), &objects[3]);
    EXPECT_EQ(hdl_release(&bank, HDL_INST, 2), &objects[2]);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->count, 1);
    EXPECT_EQ(alloc(HDL_INST, &objects[4]), 1);

    EXPECT_EQ(hdl_release(&bank, HDL_INST, 1), &objects[4]);
    EXPECT_EQ(hdl_release(&bank, HDL_INST, 0), &objects[0]);
    EXPECT_EQ(bank, nullptr);
    EXPECT_EQ(alloc(HDL_INST, &objects[5]), 0);
    EXPECT_EQ(assertions, 0);
}

TEST_F(HdlTest, GrowsBeyondFiveEntries)
{
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(alloc(HDL_TREE, &objects[i]), i);
    EXPECT_EQ(bank->capacity, 10);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(hdl_object(bank, HDL_TREE, i), &objects[i]);
}

TEST_F(HdlTest, WrongTypeOrRangeIsReportedAndGivesNull)
{
    int h = alloc(HDL_INST, &objects[0]);
    struct Case {
        int type;
        int handle;
    } cases[] = {{HDL_TREE, h}, {HDL_PROGRESS, h}, {HDL_INST, 1}, {HDL_INST, -1}, {HDL_INST, 99}};
    for (const Case &c : cases) {
        assertions = 0;
        EXPECT_EQ(hdl_object(bank, c.type, c.handle), nullptr) << c.type << " " << c.handle;
        EXPECT_EQ(assertions, 1) << c.type << " " << c.handle;
        EXPECT_EQ(hdl_valid(bank, c.type, c.handle), 0);
    }
    EXPECT_EQ(hdl_valid(bank, HDL_INST, h), 1);
    EXPECT_EQ(hdl_valid(nullptr, HDL_INST, 0), 0);

    // A wrong-typed set changes nothing.
    assertions = 0;
    hdl_set(bank, HDL_TREE, &objects[1], h);
    EXPECT_EQ(assertions, 1);
    EXPECT_EQ(hdl_object(bank, HDL_INST, h), &objects[0]);
    hdl_set(bank, HDL_INST, &objects[1], h);
    EXPECT_EQ(hdl_object(bank, HDL_INST, h), &objects[1]);
}

TEST_F(HdlTest, FindByTypeAndObject)
{
    int out = -1;
    EXPECT_EQ(hdl_find(bank, HDL_INST, &objects[0], &out), QZ_ERR_BAD_HANDLE);
    alloc(HDL_INST, &objects[0]);
    alloc(HDL_TREE, &objects[1]);
    EXPECT_EQ(hdl_find(bank, HDL_TREE, &objects[1], &out), QZ_OK);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(hdl_find(bank, HDL_INST, &objects[1], &out), QZ_ERR_BAD_HANDLE);
    EXPECT_EQ(hdl_find(bank, HDL_TREE, &objects[2], &out), QZ_ERR_BAD_HANDLE);
}

} // namespace
