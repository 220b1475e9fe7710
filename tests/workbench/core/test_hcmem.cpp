// Tagged allocator: zeroed blocks, counters, checkpoints and refusal of
// pointers that are not live blocks.
#include "hcerror.h"
#include "hcmem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Checks the tagged allocator through its own calls: block contents, the header in front of each
// block, the usage counters and the recorded errors. SetUp clears the error record and takes the
// bytes already in use as a baseline, so in_use() counts only what the running test holds. Tests
// that provoke several refusals reset the error record in between, since error_code() reads
// whatever was last left there.
class MemTest : public ::testing::Test {
protected:
    uint32_t base = 0;
    void SetUp() override
    {
        hc_ResetError();
        uint32_t peak;
        hcMemStatus(&peak, &base);
    }
    uint32_t in_use()
    {
        uint32_t peak, used;
        hcMemStatus(&peak, &used);
        // Unsigned: freeing more than the test allocated would wrap to a huge value, not go
        // negative.
        return used - base;
    }
    int16_t error_code()
    {
        int16_t id = 0, code = 0;
        hc_GetErrCode(&id, &code);
        return code;
    }
};

TEST_F(MemTest, BlocksAreZeroedTaggedAndCounted)
{
    unsigned char *p = static_cast<unsigned char *>(hcAlloc(100));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100; i++) ASSERT_EQ(p[i], 0);
    // The header lies directly before the user bytes, so one header back from p reaches it.
    const MemBlockHeader *head = reinterpret_cast<const MemBlockHeader *>(p) - 1;
    EXPECT_EQ(head->tag, 0x4D656D53u);
    EXPECT_EQ(head->size, 100);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(max_align_t), 0u);
    EXPECT_EQ(hcMemIsLive(p), 1);
    EXPECT_EQ(in_use(), 100u);
    memset(p, 7, 100);
    p = static_cast<unsigned char *>(hcRealloc(p, 300));
    ASSERT_NE(p, nullptr);
    // Byte 99 is the last of the old block, so the 7 shows that growing kept the contents.
    EXPECT_EQ(p[99], 7);
    // The new size replaces the old one in the count: 300, not 100 + 300.
    EXPECT_EQ(in_use(), 300u);
    EXPECT_EQ(hcFree(p), 0);
    EXPECT_EQ(in_use(), 0u);
    EXPECT_EQ(hcMemIsLive(p), 0);
}

TEST_F(MemTest, FreeRefusesWhatIsNotALiveBlock)
{
    void *p = hcAlloc(16);
    ASSERT_EQ(hcFree(p), 0);
    int onStack = 0;
    void *plain = malloc(32);
    struct Case {
        void *ptr;
        int16_t code; // recorded in the error record
    } cases[] = {
        {p, HC_ERR_RANGE},        // double free
        {&onStack, HC_ERR_RANGE}, // never allocated here
        {plain, HC_ERR_RANGE},    // from another allocator
        {nullptr, 0},             // null: -1, nothing recorded
    };
    for (const Case &c : cases) {
        // Without this, the null case would still see the code of the case before it.
        hc_ResetError();
        EXPECT_EQ(hcFree(c.ptr), -1);
        EXPECT_EQ(error_code(), c.code);
    }
    // hcFree refused this block, so malloc's heap still owns it.
    free(plain);
    hc_ResetError();
    EXPECT_EQ(hcRealloc(&onStack, 8), nullptr);
    // Unlike hcFree, the refused hcRealloc leaves no code.
    EXPECT_EQ(error_code(), 0);
    EXPECT_EQ(in_use(), 0u);
}

TEST_F(MemTest, FailedAllocationsRecordCode18)
{
    EXPECT_EQ(hcAlloc(-1), nullptr);
    int16_t id = 0, code = 0;
    hc_GetErrCode(&id, &code);
    EXPECT_EQ(code, HC_ERR_ALLOC);
    EXPECT_EQ(id, HC_ID_MEM_ALLOC);
    hc_ResetError();
    void *p = hcAlloc(8);
    void *q = p;
    EXPECT_EQ(hcMemRealloc(&q, -5), -1);
    EXPECT_EQ(q, p); // unchanged and still valid
    ErrorInfo info;
    info.size = HC_ERRORINFO_SIZE;
    hc_hmGetErrorInfo(&info);
    EXPECT_EQ(info.code, HC_ERR_ALLOC);
    EXPECT_EQ(info.callId, HC_ID_MEM_REALLOC);
    // The detail carries the requested size.
    EXPECT_EQ(info.detail, -5);
    EXPECT_EQ(hcFree(p), 0);
}

TEST_F(MemTest, PointerFormsAndCheckpoints)
{
    void *p = nullptr;
    ASSERT_EQ(hcMemAlloc(&p, 40), 0);
    ASSERT_EQ(hcMemRealloc(&p, 80), 0);
    uint32_t peak = 0, used = 0;
    hcMemStatus(&peak, &used);
    EXPECT_GE(peak, used);
    EXPECT_EQ(in_use(), 80u);
    uint32_t before = 0, again = 0, now = 0;
    hcMemCheckpoint(&before);
    hcMemCheckpoint(&again); // twice in a row: inUse
    EXPECT_EQ(again, used);
    hcMemGetCheckpoint(&now);
    EXPECT_EQ(now, used);
    void *q = hcAlloc(1000);
    hcFree(q);
    hcMemGetCheckpoint(&now);
    // q is already freed, yet the checkpoint keeps the highest use since the last one: base + 80 +
    // 1000.
    EXPECT_EQ(now, used + 1000);
    EXPECT_EQ(hcMemFree(&p), 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(in_use(), 0u);
}

} // namespace
