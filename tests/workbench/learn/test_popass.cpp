// Whole-model passes: building a model (and removing a half-built one),
// incremental learning with its backup (a failed pass leaves the files
// byte-identical, no backup stays behind), and the knowledge reset.
#include <gtest/gtest.h>

#include "learn_test.h"
#include "../../support/files.h"

#include <dirent.h>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace {

std::set<std::string> po_dir(const std::string &dir)
{
    std::set<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

int po_loads = 0;
short po_loadCounting(ModelHandle *, const char *, short)
{
    po_loads++;
    return 0;
}
short po_loadFailing(ModelHandle *, const char *, short) { return 5; }
// A learning step that changes the model and then fails.
short po_learnFailing(ModelHandle *model)
{
    int32_t id = 0;
    hc_hmCreatePx(model, "made by the failing step", &id);
    return 7;
}

// Fills a stretch of the stack with pattern, so that a record built on the
// stack afterwards without clearing shows it.
__attribute__((noinline)) void po_dirtyStack(uint8_t pattern)
{
    volatile uint8_t junk[32768];
    for (size_t i = 0; i < sizeof junk; i++)
        junk[i] = pattern;
}

} // namespace

class PoPassTest : public LearnTest {
  protected:
    void TearDown() override
    {
        po_SetSteps(nullptr);
        LearnTest::TearDown();
    }
    std::map<std::string, std::string> po_files()
    {
        std::map<std::string, std::string> out;
        for (const char *ext : {".pyx", ".ind", ".lab", ".ip"})
            out[ext] = test_support::file_bytes(base + ext);
        return out;
    }
};

TEST_F(PoPassTest, IncrementalLearning)
{
    int32_t id = 0;
    ASSERT_EQ(hc_hmCreatePx(m, "kept", &id), 0);
    ASSERT_EQ(hc_hmModelClose(m), 0);
    m = nullptr;
    auto before = po_files();
    auto names = po_dir(dir);

    EXPECT_EQ(po_IncrLearning(base.c_str(), "", 2, 9, 0), 16);
    EXPECT_EQ(po_IncrLearning("", "cases", 2, 9, 0), 16);
    EXPECT_EQ(po_files(), before);

    // A failing learning step: the model's files are put back as they were
    // and the backup is gone.
    PoSteps failing{nullptr, po_learnFailing};
    po_SetSteps(&failing);
    EXPECT_EQ(po_IncrLearning(base.c_str(), "cases", 2, 9, 0), 7);
    auto after = po_files();
    for (const auto &[ext, bytes] : before)
        EXPECT_TRUE(after[ext] == bytes) << ext << " changed";
    EXPECT_EQ(po_dir(dir), names);

    PoSteps loadFails{po_loadFailing, nullptr};
    po_SetSteps(&loadFails);
    EXPECT_EQ(po_IncrLearning(base.c_str(), "cases", 2, 9, 0), 5);
    EXPECT_EQ(po_dir(dir), names);

    // Successful steps: the model opens afterwards with its agent.
    PoSteps counting{po_loadCounting, nullptr};
    po_SetSteps(&counting);
    po_loads = 0;
    EXPECT_EQ(po_IncrLearning(base.c_str(), "cases", 3, 9, 0), 0);
    EXPECT_EQ(po_loads, 1);
    EXPECT_EQ(po_dir(dir), names);
    ASSERT_EQ(hc_hmModelOpen(&m, base.c_str(), nullptr, HM_OPEN_UPDATE, HM_SESSION_SLOTS, HM_SESSION_RESIDENT), 0);
    EXPECT_EQ(idOf("kept"), id);
}

TEST_F(PoPassTest, OrgModel)
{
    std::string other = dir + "/built";
    ASSERT_EQ(po_OrgModel(other.c_str(), "kb", 4, HM_KIND_ANY, 0), 0);
    ModelHandle *built = nullptr;
    ASSERT_EQ(hc_hmModelOpen(&built, other.c_str(), nullptr, HM_OPEN_UPDATE, HM_SESSION_SLOTS, HM_SESSION_RESIDENT),
              0);
    EXPECT_EQ(built->maxPxId, 0);
    hc_hmModelClose(built);

    // A failing load step removes the half-built model.
    PoSteps failing{po_loadFailing, nullptr};
    po_SetSteps(&failing);
    std::string gone = dir + "/gone";
    EXPECT_EQ(po_OrgModel(gone.c_str(), "kb", 4, HM_KIND_ANY, 0), 5);
    for (const char *ext : {".pyx", ".ind", ".lab", ".ip"})
        EXPECT_EQ(po_dir(dir).count(std::string("gone") + ext), 0u) << ext;
}

// Mode 1 empties the learnt agents' lists and children and detaches the
// outputs; mode 2 destroys them; other modes fail once there are agents.
TEST_F(PoPassTest, ResetKnowledge)
{
    EXPECT_EQ(hc_hmResetKnowledge(m, 3), 0);
    int32_t t = 0, a = 0, b = 0;
    ASSERT_EQ(hc_hmCreatePx(m, "T", &t), 0);
    ASSERT_EQ(hc_hmCreatePx(m, "a", &a), 0);
    ASSERT_EQ(hc_hmCreatePx(m, "b", &b), 0);
    int32_t targets[] = {t, 0}, observed[] = {a, b, 0};
    ASSERT_EQ(hc_hmAddEx(m, targets, observed), 0);
    ASSERT_EQ(hc_hmAddEx(m, targets, observed), 0);
    EXPECT_EQ(hc_hmResetKnowledge(m, 3), -1);
    EXPECT_EQ(error().code, HC_ERR_RANGE);
    hc_ResetError();

    ASSERT_EQ(hc_hmResetKnowledge(m, 1), 0);
    RecordCopy r = record(t);
    EXPECT_EQ(r.head.nezCount + r.head.cezCount + r.head.childCount, 0);
    EXPECT_EQ(r.head.examples, 0);
    EXPECT_EQ(record(m->sysOutId).children(), std::vector<int32_t>{});
    EXPECT_EQ(record(a).children(), std::vector<int32_t>{});
    EXPECT_EQ(refsProblem(), "");
    EXPECT_EQ(idOf("T"), t);

    ASSERT_EQ(hc_hmAddEx(m, targets, observed), 0);
    ASSERT_EQ(hc_hmResetKnowledge(m, 2), 0);
    EXPECT_EQ(idOf("T"), 0);
    EXPECT_EQ(m->exampleCount, 0);
    EXPECT_EQ(m->outputCount, 0);
    EXPECT_EQ(refsProblem(), "");
    EXPECT_EQ(hc_hmResetKnowledge(nullptr, 1), -1);
    hc_ResetError();
}

// The same model built twice, with the stack holding other bytes each
// time, gives the same bytes in every file: no padding of a label or a
// record is written uninitialised.
TEST_F(PoPassTest, SameModelSavedTwiceGivesTheSameFiles)
{
    ASSERT_EQ(hc_hmModelClose(m), 0);
    m = nullptr;
    auto build = [&](const std::string &path, uint8_t pattern) {
        po_dirtyStack(pattern);
        ModelHandle *model = nullptr;
        ASSERT_EQ(hc_hmModelCreate(&model, path.c_str(), nullptr), 0);
        int32_t t = 0, a = 0, b = 0;
        ASSERT_EQ(hc_hmCreatePx(model, "target", &t), 0);
        ASSERT_EQ(hc_hmCreatePx(model, "a", &a), 0);
        ASSERT_EQ(hc_hmCreatePx(model, "b", &b), 0);
        ASSERT_EQ(hc_ioUpdatePx(model, t, HC_PART_NAMES, "\"target\" \"the target\" \"goal\""), 0);
        ASSERT_EQ(hc_ioUpdatePx(model, t, HC_PART_CEZ, "\"a\" ->40; \"made by the list\" ->20;"), 0);
        // Labels above the table go through the file at once.
        for (int i = 0; i < 150; i++) {
            int32_t id = 0;
            ASSERT_EQ(hc_hmCreatePx(model, ("agent " + std::to_string(i)).c_str(), &id), 0);
        }
        int32_t out = 0;
        ASSERT_EQ(hc_hmCreatePx(model, "out", &out), 0);
        const int32_t targets[] = {out, 0}, observed[] = {a, b, 0};
        ASSERT_EQ(hc_hmAddEx(model, targets, observed), 0);
        ASSERT_EQ(hm_WriteSummary(model, 3), 0);
        ASSERT_EQ(hc_hmModelClose(model), 0);
    };
    std::string first = dir + "/first", second = dir + "/second";
    build(first, 0xA5);
    build(second, 0x5A);
    for (const char *ext : {".pyx", ".ind", ".lab", ".ip"}) {
        std::string one = test_support::file_bytes(first + ext), two = test_support::file_bytes(second + ext);
        EXPECT_FALSE(one.empty() && std::string(ext) != ".ip") << ext;
        EXPECT_TRUE(one == two) << ext << " differs";
    }
}
