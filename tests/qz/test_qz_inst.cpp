// Engine instances: creation with and without catalogues, version checks,
// setters, cancellation through the handle, and progress reports.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "dir.h"
#include "internat.h"
#include "massert.h"
#include "msgcat.h"
#include "qz_hdl.h"
#include "qz_inst.h"
#include "../scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// A home directory with lib/en/qze_en.cat and lib/en/com_en.cat holding the
// given version strings.
// Fills the scratch folder home with the two catalogues.
fs::path make_home(const ScratchDir &scratch, const char *qze_v1, const char *qze_v2, const char *com_v1)
{
    fs::path home = scratch.path();
    fs::create_directories(home / "lib" / "en");
    const char *qze_set1[] = {qze_v1, qze_v2};
    const char *err_set3[] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, "engine failed"};
    msgcat_text_set qze[] = {{2, qze_set1}, {0, nullptr}, {11, err_set3}};
    const char *com_set1[] = {com_v1};
    msgcat_text_set com[] = {{1, com_set1}};
    EXPECT_EQ(msgcat_write((home / "lib/en/qze_en.cat").c_str(), 3, qze), 0);
    EXPECT_EQ(msgcat_write((home / "lib/en/com_en.cat").c_str(), 1, com), 0);
    return home;
}

// Runs body in a child process (instances, the home directory and the
// catalogues are process-wide) and expects it to exit with 0.
void in_child(const std::function<void()> &body)
{
    EXPECT_EXIT(
        {
            body();
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(InstCreate, VersionChecksRefuseOnlyWhenBothFail)
{
    struct Case {
        const char *qze1, *qze2, *com1;
        int want;
    } cases[] = {
        {QZ_QZE_VERSION_1, QZ_QZE_VERSION_2, QZ_COM_VERSION_1, QZ_OK},
        {"old", QZ_QZE_VERSION_2, QZ_COM_VERSION_1, QZ_OK},
        {QZ_QZE_VERSION_1, QZ_QZE_VERSION_2, "old", QZ_OK},
        {QZ_QZE_VERSION_1, "old", "old", QZ_ERR_INST},
        {"old", QZ_QZE_VERSION_2, nullptr, QZ_ERR_INST},
    };
    for (const Case &c : cases) {
        ScratchDir scratch("qz_inst_");
        ASSERT_TRUE(scratch.ok());
        fs::path home = make_home(scratch, c.qze1, c.qze2, c.com1);
        in_child([&] {
            int h = -1;
            EXPECT_EQ(qz_inst_create(nullptr, home.c_str(), "en", &h), c.want);
            if (c.want == QZ_OK) {
                EXPECT_EQ(h, 0);
                EXPECT_EQ(qz_inst_free(h), 0);
            }
        });
    }
}

TEST(InstCreate, MissingCataloguesRefuseTheInstance)
{
    ScratchDir scratch("qz_inst_");
    ASSERT_TRUE(scratch.ok());
    fs::path home = scratch.path();
    in_child([&] {
        int h = -1;
        EXPECT_EQ(qz_inst_create(nullptr, home.c_str(), "en", &h), QZ_ERR_INST);
        EXPECT_EQ(qz_handles, nullptr);
    });
}

TEST(InstCreate, ALanguageWithoutItsOwnTextsUsesTheEnglishFiles)
{
    in_child([&] {
        int h = -1;
        EXPECT_EQ(qz_inst_create(nullptr, nullptr, "de", &h), QZ_OK);
        EXPECT_EQ(internat_language(), INTERNAT_DE);
        EXPECT_STREQ(qz_err_text(-100), "The data file header is not valid.");
        qz_inst_free(h);
    });
}

TEST(InstCreate, ASecondHomeDirectoryIsRefused)
{
    in_child([&] {
        int a = -1, b = -1, c = -1;
        ASSERT_EQ(qz_inst_create(nullptr, nullptr, nullptr, &a), QZ_OK);
        std::string home = home_dir();
        EXPECT_EQ(qz_inst_create(nullptr, home.c_str(), nullptr, &b), QZ_OK);
        EXPECT_EQ(qz_inst_create(nullptr, "/somewhere/else", nullptr, &c), QZ_ERR_INST);
        EXPECT_EQ(qz_inst_create(nullptr, nullptr, nullptr, &c), QZ_OK);
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, 1);
        EXPECT_EQ(c, 2);
        // The catalogues are shared: one message file each.
        int files = 0;
        msgfile *qze = internat_lookup("qze");
        for (msgfile *mf = qze; mf; mf = mf->next)
            files += std::string(mf->name) == "qze";
        EXPECT_EQ(files, 1);
        qz_inst_free(c);
        qz_inst_free(b);
        qz_inst_free(a);
        EXPECT_EQ(qz_handles, nullptr);
    });
}

// In-process tests share one home directory: the build's.
struct InstTest : ::testing::Test {
    int h = -1;
    void SetUp() override { ASSERT_EQ(qz_inst_create(nullptr, nullptr, "en", &h), QZ_OK); }
    void TearDown() override { qz_inst_free(h); }
};

TEST_F(InstTest, SettersStoreIntoTheContext)
{
    qz_ctx *ctx = qz_inst_ctx(h);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->handle, h);
    EXPECT_EQ(qz_inst_user_data(h), nullptr);
    int data = 0;
    qz_inst_set_user_data(h, &data);
    EXPECT_EQ(qz_inst_user_data(h), &data);
    qz_inst_set_node_data_size(h, 48);
    EXPECT_EQ(ctx->client_size, 48);
    qz_inst_set_progress(h, 5);
    EXPECT_EQ(ctx->progress, 1);
    qz_text_cb cb = [](int, const char *) {};
    qz_inst_set_status_cb(h, cb);
    qz_inst_set_message_cb(h, cb);
    EXPECT_EQ(ctx->status, cb);
    EXPECT_EQ(ctx->message, cb);
    EXPECT_EQ(ctx->partitions, 0);
}

// Every setter refuses a handle that names no instance with the handle
// error and changes no instance; the handle check reports itself through
// the non-fatal assertion (counted here, not printed).
int inst_assertions = 0;
void inst_count_assertion(const char *, const char *, int)
{
    ++inst_assertions;
}

TEST_F(InstTest, SettersRefuseABadHandle)
{
    qz_text_cb text = [](int, const char *) {};
    qz_yield_cb yield = [](int) {};
    qz_note_cb note = [](int, int, void *) {};
    qz_request_cb request = [](int, int, void *) { return 0; };
    qz_node_init_cb init = [](void *) { return 0; };
    qz_node_free_cb release = [](void *) {};
    int data = 0;
    struct Case {
        const char *setter;
        std::function<int(int)> call;
    } cases[] = {
        {"status", [&](int handle) { return qz_inst_set_status_cb(handle, text); }},
        {"yield", [&](int handle) { return qz_inst_set_yield_cb(handle, yield); }},
        {"message", [&](int handle) { return qz_inst_set_message_cb(handle, text); }},
        {"notify", [&](int handle) { return qz_inst_set_notify_cb(handle, note); }},
        {"request", [&](int handle) { return qz_inst_set_request_cb(handle, request); }},
        {"user data", [&](int handle) { return qz_inst_set_user_data(handle, &data); }},
        {"node data size", [&](int handle) { return qz_inst_set_node_data_size(handle, 48); }},
        {"node data init", [&](int handle) { return qz_inst_set_node_data_init(handle, init); }},
        {"node data free", [&](int handle) { return qz_inst_set_node_data_free(handle, release); }},
        {"progress", [&](int handle) { return qz_inst_set_progress(handle, 1); }},
    };
    massert_hook_fn old = massert_set_hook(inst_count_assertion);
    // Past the end of the bank, negative, and a freed instance's slot.
    int freed = -1;
    ASSERT_EQ(qz_inst_create(nullptr, nullptr, "en", &freed), QZ_OK);
    qz_inst_free(freed);
    for (const Case &c : cases) {
        for (int bad : {h + 100, -1, freed}) {
            inst_assertions = 0;
            EXPECT_EQ(c.call(bad), QZ_ERR_BAD_HANDLE) << c.setter << " on handle " << bad;
            EXPECT_GT(inst_assertions, 0) << c.setter << " on handle " << bad;
        }
        EXPECT_EQ(c.call(h), QZ_OK) << c.setter;
    }
    massert_set_hook(old);
    // The good handle got the values.
    const qz_ctx *ctx = qz_inst_ctx(h);
    EXPECT_EQ(ctx->status, text);
    EXPECT_EQ(ctx->user_data, &data);
    EXPECT_EQ(ctx->client_size, 48);
    EXPECT_EQ(ctx->progress, 1);
}

TEST_F(InstTest, CancelStaysUntilTheErrorsAreCleared)
{
    EXPECT_EQ(qz_inst_cancelled(h), 0);
    EXPECT_EQ(qz_inst_last_error(h), 0);
    qz_inst_cancel(h);
    qz_ctx_push_error(qz_inst_ctx(h), EIO);
    EXPECT_EQ(qz_inst_cancelled(h), 1);
    EXPECT_EQ(qz_inst_last_error(h), EIO);
    EXPECT_STREQ(qz_inst_error_text(h), std::strerror(EIO));
    EXPECT_EQ(qz_inst_clear_errors(h), 0);
    EXPECT_EQ(qz_inst_cancelled(h), 0);
}

TEST_F(InstTest, EngineMessagesComeFromTheEngineCatalogue)
{
    qz_ctx *ctx = qz_inst_ctx(h);
    struct Case {
        int number;
        const char *text;
    } cases[] = {
        {4, "Searching predictor %s..."},
        {13, "\n"},
        {17, "%d%% done."},
        {19, ""}, // no text
        {99, ""},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(qz_ctx_message_text(ctx, c.number), c.text) << c.number;
}

std::vector<std::string> messages;

TEST_F(InstTest, ProgressReportsGoThroughTheMessageCallback)
{
    messages.clear();
    qz_inst_set_message_cb(h, [](int, const char *text) { messages.push_back(text); });
    int token = 99;
    EXPECT_EQ(qz_progress_begin(h, "find split", &token), -1);
    EXPECT_EQ(token, -1);
    qz_progress_end(h, token);
    EXPECT_TRUE(messages.empty());

    qz_inst_set_progress(h, 1);
    ASSERT_EQ(qz_progress_begin(h, "find split", &token), QZ_OK);
    EXPECT_TRUE(hdl_valid(qz_handles, HDL_PROGRESS, token));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("find split started"), std::string::npos) << messages[0];
    EXPECT_EQ(messages[0].back(), '\n'); // the date text ends the line
    qz_progress_end(h, token);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_NE(messages[1].find("done in"), std::string::npos) << messages[1];
    EXPECT_EQ(messages[2], "\n");
    qz_progress_end(h, token); // released: nothing
    qz_progress_end(h, h);     // an instance handle is no token
    EXPECT_EQ(messages.size(), 3u);
}

TEST_F(InstTest, ProgressTokensAreNumberedInSequence)
{
    messages.clear();
    qz_inst_set_message_cb(h, [](int, const char *text) { messages.push_back(text); });
    qz_inst_set_progress(h, 1);
    int t1 = -1, t2 = -1;
    ASSERT_EQ(qz_progress_begin(h, "a", &t1), QZ_OK);
    ASSERT_EQ(qz_progress_begin(h, "b", &t2), QZ_OK);
    int s1 = -1, s2 = -1;
    ASSERT_EQ(std::sscanf(messages[0].c_str(), "[%d]", &s1), 1);
    ASSERT_EQ(std::sscanf(messages[1].c_str(), "[%d]", &s2), 1);
    EXPECT_EQ(s2, s1 + 1);
    qz_progress_end(h, t2);
    qz_progress_end(h, t1);
}

TEST(EngineLocks, CreateAndDestroy)
{
    qz_default_partitions = 3;
    EXPECT_EQ(qz_engine_locks(0), 0);
    EXPECT_EQ(qz_default_partitions, 0);
    EXPECT_EQ(qz_engine_enter(1), 1);
    EXPECT_EQ(qz_engine_enter(0), 1);
    EXPECT_EQ(qz_engine_locks(1), 1);
}

} // namespace
