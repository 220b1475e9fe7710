// Engine context: error stack, callbacks under the message lock, engine
// message formatting, deferred queues and per-node client data.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qz_ctx.h"

namespace {

struct CtxTest : ::testing::Test {
    qz_ctx *ctx = nullptr;
    void SetUp() override
    {
        ctx = qz_ctx_create();
        ASSERT_NE(ctx, nullptr);
    }
    void TearDown() override { qz_ctx_free(ctx); }
};

TEST_F(CtxTest, ErrorStackKeepsTheFirstTwentyInOrder)
{
    for (int err = 1; err <= 21; ++err)
        qz_ctx_push_error(ctx, err);
    EXPECT_EQ(ctx->nerrors, QZ_ERR_STACK_MAX);
    EXPECT_EQ(qz_ctx_last_error(ctx), 20);
    EXPECT_EQ(qz_ctx_has_error(ctx, 21), 0);
    for (int err = 20; err >= 1; --err)
        EXPECT_EQ(qz_ctx_pop_error(ctx), err);
    EXPECT_EQ(qz_ctx_pop_error(ctx), -1);
    EXPECT_EQ(qz_ctx_last_error(ctx), 0);
}

TEST_F(CtxTest, OnlyPositiveValuesArePushed)
{
    qz_ctx_push_error(ctx, 0);
    qz_ctx_push_error(ctx, -4);
    EXPECT_EQ(ctx->nerrors, 0);
    qz_ctx_push_error(ctx, ENOMEM);
    qz_ctx_push_error(ctx, EINTR);
    qz_ctx_push_error(ctx, EIO);
    EXPECT_EQ(qz_ctx_last_error(ctx), EIO);
    EXPECT_EQ(qz_ctx_has_error(ctx, EINTR), 1);
    EXPECT_EQ(qz_ctx_has_error(ctx, EBADF), 0);
    EXPECT_STREQ(qz_ctx_error_text(ctx), std::strerror(EIO));
    qz_ctx_clear_errors(ctx);
    EXPECT_EQ(qz_ctx_last_error(ctx), 0);
    EXPECT_EQ(qz_ctx_has_error(ctx, EINTR), 0);
}

TEST(CtxNull, ServicesIgnoreANullContext)
{
    qz_ctx_push_error(nullptr, EIO);
    EXPECT_EQ(qz_ctx_pop_error(nullptr), -1);
    EXPECT_EQ(qz_ctx_last_error(nullptr), 0);
    EXPECT_EQ(qz_ctx_has_error(nullptr, EIO), 0);
    qz_ctx_clear_errors(nullptr);
    qz_ctx_yield(nullptr);
    qz_ctx_status(nullptr, 4, "x");
    qz_ctx_message(nullptr, 4, "x");
    EXPECT_STREQ(qz_ctx_message_text(nullptr, 4), "");
    EXPECT_EQ(qz_ctx_request(nullptr, 1, nullptr), 0);
    qz_ctx_free(nullptr);
}

// Records every callback; some callbacks reach the engine again.
struct Recorder {
    std::vector<std::string> calls;
    qz_ctx *ctx = nullptr;
    bool nest = false;
};
Recorder rec;

const char *formats(int number)
{
    switch (number) {
    case 4: return "Searching predictor %s...";
    case 5: return "%ld records read";
    case 7: return "%s %s %s"; // does not match the message's arguments
    case 13: return "\n";
    case 8: return nullptr;
    default: return "";
    }
}

void on_yield(int)
{
    rec.calls.push_back("yield");
    if (rec.nest) {
        qz_ctx_yield(rec.ctx);
        qz_ctx_status(rec.ctx, 5, 7L);
        qz_ctx_message(rec.ctx, 4, "inner");
    }
}

void on_status(int, const char *text)
{
    rec.calls.push_back(std::string("status:") + text);
    if (rec.nest) {
        qz_ctx_yield(rec.ctx);
        qz_ctx_message(rec.ctx, 5, 9L);
    }
}

void on_message(int, const char *text)
{
    rec.calls.push_back(std::string("message:") + text);
    if (rec.nest) {
        rec.nest = false; // one level of nesting
        qz_ctx_status(rec.ctx, 5, 1L);
        qz_ctx_message(rec.ctx, 5, 2L);
        rec.nest = true;
    }
}

int on_request(int inst, int code, void *)
{
    rec.calls.push_back("request:" + std::to_string(code));
    qz_ctx_yield(rec.ctx);
    qz_ctx_status(rec.ctx, 5, 3L);
    return inst + code;
}

struct CallbackTest : CtxTest {
    void SetUp() override
    {
        CtxTest::SetUp();
        rec = Recorder{};
        rec.ctx = ctx;
        ctx->handle = 7;
        qz_ctx_set_message_text(ctx, formats);
        ctx->yield = on_yield;
        ctx->status = on_status;
        ctx->message = on_message;
        ctx->request = on_request;
    }
};

TEST_F(CallbackTest, MessagesAreFormattedFromTheEngineMessageText)
{
    qz_ctx_status(ctx, 4, "age");
    qz_ctx_message(ctx, 5, 1234L);
    qz_ctx_message(ctx, 13);
    qz_ctx_message(ctx, 7, 1L);  // conversions do not match: shown as is
    qz_ctx_message(ctx, 8);      // no text
    std::vector<std::string> want = {"status:Searching predictor age...", "message:1234 records read",
                                     "message:\n", "message:%s %s %s", "message:Unknown message"};
    EXPECT_EQ(rec.calls, want);
    EXPECT_STREQ(qz_ctx_message_text(ctx, 99), "");
}

TEST_F(CallbackTest, LongTextsAreCutToTheBuffer)
{
    std::string name(3000, 'n');
    qz_ctx_status(ctx, 4, name.c_str());
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].size(), std::strlen("status:") + QZ_MSG_BUF - 1);
}

TEST_F(CallbackTest, YieldAndStatusAreNotReenteredButMessagesAlwaysGoThrough)
{
    rec.nest = true;
    qz_ctx_yield(ctx);
    std::vector<std::string> want = {"yield", "message:Searching predictor inner...",
                                     "message:2 records read"};
    EXPECT_EQ(rec.calls, want);

    rec.calls.clear();
    qz_ctx_status(ctx, 5, 5L);
    want = {"status:5 records read", "message:9 records read", "message:2 records read"};
    EXPECT_EQ(rec.calls, want);

    rec.calls.clear();
    EXPECT_EQ(qz_ctx_request(ctx, 3, nullptr), 10);
    want = {"request:3"};
    EXPECT_EQ(rec.calls, want);

    // The lock is free again afterwards.
    rec.nest = false;
    rec.calls.clear();
    qz_ctx_yield(ctx);
    qz_ctx_status(ctx, 5, 6L);
    want = {"yield", "status:6 records read"};
    EXPECT_EQ(rec.calls, want);
}

TEST_F(CallbackTest, CancelIsSeenByAPollingLoop)
{
    // The host cancels from its yield callback, as on Esc.
    ctx->yield = [](int) { qz_ctx_push_error(rec.ctx, EINTR); };
    int done = 0;
    for (int record = 0; record < 1000; ++record) {
        if (qz_ctx_has_error(ctx, EINTR))
            break;
        ++done;
        if (record == 249)
            qz_ctx_yield(ctx);
    }
    EXPECT_EQ(done, 250);
}

TEST_F(CallbackTest, QueuesAreDrainedInOrderAndEmptied)
{
    static std::vector<std::pair<int, void *>> notes;
    notes.clear();
    ctx->notify = [](int, int code, void *data) { notes.emplace_back(code, data); };
    int a = 0, b = 0;
    ASSERT_EQ(qz_ctx_queue_message(ctx, "first"), 0);
    ASSERT_EQ(qz_ctx_queue_message(ctx, "second"), 0);
    ASSERT_EQ(qz_ctx_queue_note(ctx, 1, &a), 0);
    ASSERT_EQ(qz_ctx_queue_note(ctx, 2, &b), 0);
    qz_ctx_flush_messages(ctx);
    qz_ctx_flush_notes(ctx);
    std::vector<std::string> want = {"message:first", "message:second"};
    EXPECT_EQ(rec.calls, want);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], std::make_pair(1, static_cast<void *>(&a)));
    EXPECT_EQ(notes[1], std::make_pair(2, static_cast<void *>(&b)));
    EXPECT_EQ(ctx->text_queue, nullptr);
    EXPECT_EQ(ctx->note_queue, nullptr);
    // Queued entries left behind are freed with the context.
    qz_ctx_queue_message(ctx, "left");
    qz_ctx_queue_note(ctx, 3, nullptr);
}

TEST(CtxPrint, FormatsIntoTheRecordsCallback)
{
    struct Target : qz_print_target {
        std::string got;
        int code = 0;
    } t;
    t.print = [](void *record, int code, const char *text) {
        auto *self = static_cast<Target *>(static_cast<qz_print_target *>(record));
        self->got = text;
        self->code = code;
    };
    qz_ctx_print(&t, 3, "%d-%s", 5, "x");
    EXPECT_EQ(t.got, "5-x");
    EXPECT_EQ(t.code, 3);
    qz_ctx_print(nullptr, 3, "%d", 1);
}

TEST(QzFormatMatches, ConversionsAgainstSignatures)
{
    struct Case {
        const char *format;
        const char *signature;
        int want;
    } cases[] = {
        {"plain", "", 1},
        {"100%% done", "", 1},
        {"%d%% done", "d", 1},
        {"%5.2f s", "f", 1},
        {"%-10s|%ld|%lu", "sll", 1},
        {"%s", "", 0},
        {"", "s", 0},
        {"%d", "s", 0},
        {"%ld", "d", 0},
        {"%n", "d", 0},
        {"%*d", "dd", 0},
        {"%1$s", "s", 0},
        {"%p", "s", 0},
        {"trailing %", "", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qz_format_matches(c.format, c.signature), c.want) << c.format;
}

// Client data blocks.
int inits = 0, frees = 0;
bool init_ok = true;
int init_block(void *block)
{
    ++inits;
    static_cast<unsigned char *>(block)[0] = 0xAB;
    return init_ok;
}
void free_block(void *)
{
    ++frees;
}

struct ClientDataTest : CtxTest {
    void *block = nullptr;
    long size = 0;
    void SetUp() override
    {
        CtxTest::SetUp();
        inits = frees = 0;
        init_ok = true;
        ctx->client_init = init_block;
        ctx->client_free = free_block;
    }
    void TearDown() override
    {
        qz_ctx_client_data_free(ctx, &block, &size);
        CtxTest::TearDown();
    }
};

TEST_F(ClientDataTest, NoClientSizeGivesNull)
{
    EXPECT_EQ(qz_ctx_client_data(ctx, &block, &size), nullptr);
    EXPECT_EQ(qz_ctx_client_data(nullptr, &block, &size), nullptr);
    EXPECT_EQ(inits, 0);
}

TEST_F(ClientDataTest, MadeOnceThenReturnedAsItIs)
{
    ctx->client_size = 16;
    void *first = qz_ctx_client_data(ctx, &block, &size);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(size, 16);
    EXPECT_EQ(static_cast<unsigned char *>(first)[0], 0xAB);
    EXPECT_EQ(qz_ctx_client_data(ctx, &block, &size), first);
    EXPECT_EQ(inits, 1);
    qz_ctx_client_data_free(ctx, &block, &size);
    EXPECT_EQ(frees, 1);
    EXPECT_EQ(block, nullptr);
}

TEST_F(ClientDataTest, GrowingKeepsTheOldBytes)
{
    ctx->client_size = 4;
    auto *b = static_cast<unsigned char *>(qz_ctx_client_data(ctx, &block, &size));
    ASSERT_NE(b, nullptr);
    std::memcpy(b, "\x01\x02\x03\x04", 4);
    ctx->client_size = 8;
    b = static_cast<unsigned char *>(qz_ctx_client_data(ctx, &block, &size));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(std::memcmp(b, "\x01\x02\x03\x04\x00\x00\x00\x00", 8), 0);
    EXPECT_EQ(inits, 2);
}

TEST_F(ClientDataTest, AFailedInitialiserGivesNull)
{
    ctx->client_size = 8;
    init_ok = false;
    EXPECT_EQ(qz_ctx_client_data(ctx, &block, &size), nullptr);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, 0);
}

TEST_F(ClientDataTest, ALentBlockIsNeverTouched)
{
    char lent[4] = {'h', 'o', 's', 't'};
    block = lent;
    size = -1;
    ctx->client_size = 64;
    EXPECT_EQ(qz_ctx_client_data(ctx, &block, &size), lent);
    qz_ctx_client_data_free(ctx, &block, &size);
    EXPECT_EQ(frees, 0);
    EXPECT_EQ(inits, 0);
    EXPECT_EQ(std::memcmp(lent, "host", 4), 0);
}

} // namespace
