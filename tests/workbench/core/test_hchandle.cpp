// Tests of the model handle: initial values, argument checks of create and
// open, the summary and label table over close and reopen, labels written
// only by a created or updatable model, sessions, parameters, thresholds,
// memory budgets, host values and the search over main names.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hcbtree.h"
#include "hcerror.h"
#include "hchandle.h"
#include "hcheader.h"
#include "hclabel.h"
#include "hcstore.h"
#include "model_dir_test.h"
#include "store_helpers.h"

using namespace storetest;

namespace {

// Drives a model through create, close and reopen in the fixture's directory and compares what the
// handle, the files and the error record then show. Tests that need a whole model get their handle
// from hc_hmModelCreate, hc_hmModelOpen or hm_OpenSession; those of the bare handle and of
// create_files take one from GetInitIdModel and give it back with is_FreeInitIdModel. Several
// tests write handle fields directly, close, and then reopen or read the label file's bytes to see
// what was kept. The error record is shared by the calls, so it is reset where an earlier code
// could be mistaken for a new one.
struct Err {
    int16_t callId, code;
};

// Reading does not clear the record: tests call this twice in a row, once for the code and once
// for the call id.
Err lastError()
{
    Err e{0, 0};
    hc_GetErrCode(&e.callId, &e.code);
    return e;
}

class HandleTest : public ModelDirTest {
  protected:
    // Counts the entries of the directory itself, without descending, so a test can tell that a
    // refused call left no new file behind.
    size_t fileCount() const
    {
        size_t n = 0;
        for (auto it = std::filesystem::directory_iterator(dir); it != std::filesystem::directory_iterator(); ++it)
            n++;
        return n;
    }
};

TEST_F(HandleTest, InitialValuesOfANewHandle)
{
    struct Case {
        int kind;
        uint8_t kindByte;
    };
    // Kinds 0, 1 and 9 are kept as given; 5 and -1 show that another number, negative ones
    // included, ends up as 9.
    for (Case c : {Case{1, 1}, Case{0, 0}, Case{9, 9}, Case{5, 9}, Case{-1, 9}}) {
        ModelHandle *m = nullptr;
        ASSERT_EQ(GetInitIdModel(c.kind, &m), 0);
        EXPECT_EQ(m->kindByte, c.kindByte) << c.kind;
        EXPECT_EQ(m->nezThreshold, 50);
        EXPECT_EQ(m->marginBase, 80);
        EXPECT_EQ(m->statusByte, 2);
        EXPECT_EQ(m->optParam17, 0);
        EXPECT_EQ(m->optParam18, 1);
        EXPECT_EQ(m->optParam16, 1);
        EXPECT_EQ(m->optParam15, 0);
        EXPECT_EQ(m->editEnabled, 1);
        EXPECT_EQ(m->excThreshold, 0.0);
        ASSERT_NE(m->labels, nullptr);
        // No file was opened on this handle, so it is released directly and not through
        // hc_hmModelClose.
        EXPECT_EQ(is_FreeInitIdModel(m), 0);
    }
    EXPECT_EQ(GetInitIdModel(1, nullptr), -1);
    EXPECT_EQ(lastError().code, HC_ERR_NULL_ARG);
    EXPECT_EQ(lastError().callId, HM_ID_INIT);
}

TEST_F(HandleTest, OpenArgumentsAreCheckedBeforeAnyFile)
{
    // A complete model exists at base before the cases run, so the single bad argument of a case
    // is what makes the open fail, not a missing file.
    ModelHandle *created = nullptr;
    ASSERT_EQ(hc_hmModelCreate(&created, base.c_str(), nullptr), 0);
    ASSERT_EQ(hc_hmModelClose(created), 0);
    const std::string longPath(256, 'a');
    struct Case {
        const char *what;
        bool nullOut;
        const char *path;
        int slots, resident;
        int16_t code;
    };
    const Case cases[] = {
        {"null out", true, base.c_str(), 10, 10, HC_ERR_NULL_ARG},
        {"null path", false, nullptr, 10, 10, HC_ERR_NULL_ARG},
        {"long path", false, longPath.c_str(), 10, 10, HC_ERR_PATH_TOO_LONG},
        {"no cache slots", false, base.c_str(), 0, 10, HC_ERR_RANGE},
        {"no resident ids", false, base.c_str(), 10, 0, HC_ERR_RANGE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Without the reset, the code of the previous case could satisfy the checks below.
        hc_ResetError();
        ModelHandle *m = nullptr;
        EXPECT_EQ(hc_hmModelOpen(c.nullOut ? nullptr : &m, c.path, nullptr, HM_OPEN_UPDATE, c.slots, c.resident),
                  -1);
        // No handle may come back from a refused open. In the "null out" case m was not passed at
        // all, so there the return value and the error record carry the test.
        EXPECT_EQ(m, nullptr);
        EXPECT_EQ(lastError().code, c.code);
        EXPECT_EQ(lastError().callId, HM_ID_OPEN);
    }
    ModelHandle *m = nullptr;
    hc_ResetError();
    EXPECT_EQ(hc_hmModelCreate(&m, longPath.c_str(), nullptr), -1);
    EXPECT_EQ(lastError().code, HC_ERR_PATH_TOO_LONG);
    EXPECT_EQ(hm_OpenSelSession(base.c_str(), &m, 3), -1);
    // Four files is what the create and close at the top left, so neither the refused opens nor
    // the refused create added one.
    EXPECT_EQ(fileCount(), 4u);
}

TEST_F(HandleTest, SummaryAndCountersSurviveCloseAndReopen)
{
    ModelHandle *m = nullptr;
    ASSERT_EQ(hc_hmModelCreate(&m, base.c_str(), nullptr), 0);
    // A created model works in its own layout with agent heads of 128 bytes. After the reopen
    // below the layout is another one, with heads of 200 and entry heads of 24, so sizes must be
    // taken from the handle and not assumed.
    EXPECT_EQ(m->layout, PB_LAYOUT_CREATE);
    EXPECT_EQ(m->storeResident, 61);
    EXPECT_EQ(m->pxHeadSize, 128);
    EXPECT_EQ(std::string(m->scratchPath), base + ".es");
    for (int i = 0; i < 3; i++) {
        PxRecord *r = nullptr;
        ASSERT_EQ(pb_GetNewPyxo(m, &r, 1), 0);
        ASSERT_EQ(pb_StorePyxo(m, r->id, r, 1), 0);
    }
    // These values are set on the open handle before the close, which has to carry them into the
    // file; the reopened handle starts from fresh defaults otherwise, such as 50 for nezThreshold.
    m->exampleCount = 12;
    m->nezThreshold = 42;
    m->occThreshold = 0.5;
    ASSERT_EQ(hc_hmSetDscThr(m, 0.25), 0);
    ASSERT_EQ(hc_hmModelClose(m), 0);

    ASSERT_EQ(hm_OpenSession(base.c_str(), &m), 0);
    EXPECT_EQ(m->layout, PB_LAYOUT_LARGE);
    EXPECT_EQ(m->pxHeadSize, 200);
    EXPECT_EQ(m->entryHeadSize, 24);
    EXPECT_EQ(m->maxPxId, 3);
    EXPECT_EQ(m->pxCount, 3);
    EXPECT_EQ(m->exampleCount, 12);
    EXPECT_EQ(m->nezThreshold, 42);
    EXPECT_EQ(m->occThreshold, 0.5);
    double dsc = 0;
    ASSERT_EQ(hc_hmGetDscThr(m, &dsc), 0);
    EXPECT_EQ(dsc, 0.25);
    int32_t n = 0, length = 0;
    ASSERT_EQ(hc_hmGetPxNb(m, &n), 0);
    EXPECT_EQ(n, 3);
    // The length is one more than the three agents, because the result list of a search ends with
    // a closing element (see SearchListsAgentsByTheirMainNames).
    ASSERT_EQ(hm_GetSearchLgth(m, nullptr, nullptr, &length), 0);
    EXPECT_EQ(length, 4);
    // The scratch file lives as long as the session: it is there while the model is open and gone
    // after hm_CloseSession.
    EXPECT_TRUE(std::filesystem::exists(base + ".es"));
    ASSERT_EQ(hm_CloseSession(m), 0);
    EXPECT_FALSE(std::filesystem::exists(base + ".es"));
}

// The summary's counts must fit the agent store: a negative count, more
// agents than ids, or a highest id the store does not hold makes the label
// file corrupt (code 56), and the open leaves nothing open.
TEST_F(HandleTest, SummaryCountsAreCheckedAgainstTheStore)
{
    ModelHandle *m = nullptr;
    ASSERT_EQ(hc_hmModelCreate(&m, base.c_str(), nullptr), 0);
    for (int i = 0; i < 3; i++) {
        PxRecord *r = nullptr;
        ASSERT_EQ(pb_GetNewPyxo(m, &r, 1), 0);
        ASSERT_EQ(pb_StorePyxo(m, r->id, r, 1), 0);
    }
    ASSERT_EQ(hc_hmModelClose(m), 0);
    // The intact label file is kept in memory, and a case patches a copy of it, so the damage of
    // one case does not reach the next.
    const std::vector<uint8_t> lab = readBytes(base + ".lab");

    struct Case {
        const char *what;
        size_t at; // byte of the summary
        int32_t value;
        int16_t code; // 0: opens
    };
    const Case cases[] = {
        {"as written", 0, 3, 0},
        {"fewer agents than ids", 4, 2, 0},
        {"negative highest id", 0, -1, HC_ERR_TEXT},
        {"highest id beyond the store", 0, 4, HC_ERR_TEXT},
        {"negative agent count", 4, -5, HC_ERR_TEXT},
        {"more agents than ids", 4, 4, HC_ERR_TEXT},
        {"negative label count", 16, -2, HC_ERR_TEXT},
        {"negative source count", 24, -1, HC_ERR_TEXT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = lab;
        // Overwrites one 32-bit field of the summary, which starts at byte 0 of the label file.
        // The stored model has highest id 3 and 3 agents: an agent count of 2 is accepted, since
        // ids may have gaps, while 4 agents cannot fit into 3 ids.
        put_le32(&bad[c.at], (uint32_t)c.value);
        writeBytes(base + ".lab", bad);
        hc_ResetError();
        // After a case that opened and closed, m still holds the old pointer, so it is cleared for
        // the null check below to speak about this open.
        m = nullptr;
        short rc = hc_hmModelOpen(&m, base.c_str(), nullptr, 0, 4, 2);
        if (c.code == 0) {
            ASSERT_EQ(rc, 0);
            ASSERT_EQ(hc_hmModelClose(m), 0);
            continue;
        }
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(m, nullptr);
        EXPECT_EQ(lastError().code, c.code);
        EXPECT_EQ(lastError().callId, HM_ID_READ_SUMMARY);
    }
}

TEST_F(HandleTest, LabelTableHoldsLabelsUpTo141)
{
    ModelHandle *m = nullptr;
    ASSERT_EQ(hc_hmModelCreate(&m, base.c_str(), nullptr), 0);
    ASSERT_EQ(hc_hmModelClose(m), 0);
    // A label file of 301 records, maxLabel 300, each naming its number.
    ASSERT_EQ(hc_hmModelOpen(&m, base.c_str(), nullptr, HM_OPEN_UPDATE, 10, 10), 0);
    // The index is the label number, and entry 0 stays empty because record 0 of the file is the
    // summary; 300 labels therefore need 301 records.
    std::vector<LabelRecord> labels(301);
    for (int32_t i = 1; i <= 300; i++) {
        snprintf(labels[i].name, sizeof labels[i].name, "L%d", i);
        labels[i].pxId = i;
    }
    // Labels up to 141 live in the table, the others are written through.
    for (int32_t i = 1; i <= HC_LABEL_TABLE_MAX; i++)
        m->labels[i] = labels[i];
    // Starts at label 142 and writes 300 - 141 = 159 records, which ends exactly at label 300.
    ASSERT_EQ(ecrire_dk_label(m, &labels[142], 142, 300 - 141), 0);
    // The highest label is set by hand so that the close stores it in the summary and the reopened
    // handle finds 300.
    m->maxLabel = 300;
    ASSERT_EQ(hc_hmModelClose(m), 0);

    ASSERT_EQ(hc_hmModelOpen(&m, base.c_str(), nullptr, HM_OPEN_UPDATE, 10, 10), 0);
    EXPECT_EQ(m->maxLabel, 300);
    // The table stops at 141 although 300 labels exist; cachedLabel says how far the table
    // reaches, maxLabel how far the file does.
    EXPECT_EQ(m->cachedLabel, 141);
    EXPECT_STREQ(m->labels[1].name, "L1");
    EXPECT_STREQ(m->labels[141].name, "L141");
    LabelRecord l{};
    // Label 250 lies beyond the table, so this read has to come from the file.
    ASSERT_EQ(lire_label(m, &l, 250), 0);
    EXPECT_STREQ(l.name, "L250");
    // Changes of the table reach the file at close, records 0 to 141.
    snprintf(m->labels[7].name, sizeof m->labels[7].name, "seven");
    ASSERT_EQ(hc_hmModelClose(m), 0);
    std::vector<uint8_t> lab = readBytes(base + ".lab");
    // Writing the table back must not shorten the file: records 142 to 300 lie behind the part
    // that the close rewrites.
    ASSERT_EQ(lab.size(), 301u * HC_LABEL_SIZE);
    EXPECT_STREQ((const char *)&lab[7 * HC_LABEL_SIZE], "seven");
    EXPECT_STREQ((const char *)&lab[250 * HC_LABEL_SIZE], "L250");
}

TEST_F(HandleTest, ReadOnlyModelDoesNotWriteItsLabels)
{
    ModelHandle *m = nullptr;
    ASSERT_EQ(hc_hmModelCreate(&m, base.c_str(), nullptr), 0);
    ASSERT_EQ(hc_hmModelClose(m), 0);
    const std::vector<uint8_t> before = readBytes(base + ".lab");
    // Mode 0 opens without HM_OPEN_UPDATE, and that flag is what lets the close write the labels.
    ASSERT_EQ(hc_hmModelOpen(&m, base.c_str(), nullptr, 0, 10, 10), 0);
    // Changes a summary value, a label of the table and the label count, so a write of either the
    // summary or the table would show in the byte comparison.
    m->exampleCount = 77;
    snprintf(m->labels[1].name, sizeof m->labels[1].name, "changed");
    m->maxLabel = 1;
    ASSERT_EQ(hc_hmModelClose(m), 0);
    EXPECT_EQ(readBytes(base + ".lab"), before);
}

TEST_F(HandleTest, ModelParameters)
{
    ModelHandle *m = nullptr;
    ASSERT_EQ(GetInitIdModel(9, &m), 0);
    struct Case {
        int number;
        short value;
        // Names the handle byte behind a parameter number, so a value set through the call is
        // checked both in the field itself and through the getter.
        uint8_t ModelHandle::*byte;
    };
    const Case cases[] = {{15, 3, &ModelHandle::optParam15}, {16, 4, &ModelHandle::optParam16},
                          {17, 5, &ModelHandle::optParam17}, {18, 6, &ModelHandle::optParam18},
                          {49, 7, &ModelHandle::optParam49}};
    for (const Case &c : cases) {
        ASSERT_EQ(hc_hmSetModelParam(m, c.number, c.value), 0);
        EXPECT_EQ(m->*c.byte, c.value);
        short v = 0;
        ASSERT_EQ(hc_hmGetModelParam(m, c.number, &v), 0);
        EXPECT_EQ(v, c.value);
    }
    ASSERT_EQ(hc_hmSetModelParam(m, 14, 2), 0);
    EXPECT_EQ(m->optSynonymAsName, 2);
    short v = 0;
    // Parameter 48 can be read but not set: the getter gives the initial status 2, and the setter
    // below is refused with a range error.
    ASSERT_EQ(hc_hmGetModelParam(m, 48, &v), 0);
    EXPECT_EQ(v, 2) << "statusByte";
    hc_ResetError();
    EXPECT_EQ(hc_hmSetModelParam(m, 48, 1), -1);
    EXPECT_EQ(lastError().code, HC_ERR_RANGE);
    EXPECT_EQ(lastError().callId, HM_ID_SET_PARAM);
    hc_ResetError();
    EXPECT_EQ(hc_hmGetModelParam(m, 30, &v), -1);
    EXPECT_EQ(lastError().callId, HM_ID_GET_PARAM);
    hc_ResetError();
    // The hm_ forms hand the error code back as their result, whereas the hc_ forms return -1 and
    // put the code into the error record.
    EXPECT_EQ(hm_SetModelParam(m, 30, 1), HC_ERR_RANGE);
    EXPECT_EQ(hm_GetModelParam(m, 30, &v), HC_ERR_RANGE);
    EXPECT_EQ(lastError().code, 0) << "the hm_ forms record nothing";

    ASSERT_EQ(hc_hmSetMemoryNeed(m, 11, 22), 0);
    int32_t b1 = 0, b2 = 0;
    ASSERT_EQ(hc_hmGetMemoryNeed(m, &b1, &b2), 0);
    EXPECT_EQ(b1, 11);
    EXPECT_EQ(b2, 22);
    int token = 0;
    ASSERT_EQ(hc_hmSetHMainWnd(m, &token), 0);
    EXPECT_EQ(m->hMainWnd, &token);
    // A null array with a count of 3 is refused; the same count with a real pointer is accepted
    // next.
    EXPECT_EQ(hc_hmSetHFuncArray(m, nullptr, 3), -1);
    ASSERT_EQ(hc_hmSetHFuncArray(m, &token, 3), 0);
    void *array = nullptr;
    int32_t count = 0;
    ASSERT_EQ(hm_GetHFuncArray(m, &array, &count), 0);
    EXPECT_EQ(array, &token);
    EXPECT_EQ(count, 3);
    // The layout is forced by hand, as this handle has no files; hc_hmReinitAllPx must refuse the
    // normal layout.
    m->layout = PB_LAYOUT_NORMAL;
    hc_ResetError();
    EXPECT_EQ(hc_hmReinitAllPx(m), -1) << "normal layout";
    is_FreeInitIdModel(m);
}

TEST_F(HandleTest, SearchListsAgentsByTheirMainNames)
{
    ModelHandle *m = nullptr;
    ASSERT_EQ(hc_hmModelCreate(&m, base.c_str(), nullptr), 0);
    // Agents 1 and 2: "beta" (main, label 1) with synonym "alpha" (label 3);
    // "gamma" (main, label 2).
    for (int i = 0; i < 2; i++) {
        PxRecord *r = nullptr;
        ASSERT_EQ(pb_GetNewPyxo(m, &r, 1), 0);
        ASSERT_EQ(pb_StorePyxo(m, r->id, r, 1), 0);
    }
    struct Name {
        const char *name;
        int32_t label, pxId, mainLabel;
    };
    // The number written with ecrire_label and the one given to ajout_cle must agree, since the
    // index leads from a name to its label. "alpha" sorts before "beta" but is a synonym of agent
    // 1, so it must neither come first nor list that agent twice.
    for (Name n : {Name{"beta", 1, 1, 1}, Name{"gamma", 2, 2, 2}, Name{"alpha", 3, 1, 1}}) {
        LabelRecord l{};
        snprintf(l.name, sizeof l.name, "%s", n.name);
        l.pxId = n.pxId;
        l.mainLabel = n.mainLabel;
        ASSERT_EQ(ecrire_label(m, &l, n.label), 0);
        ASSERT_EQ(ajout_cle(m->nameIndex, n.label, n.name), 0);
    }
    m->maxLabel = 3;
    // Room for the two agents and the closing element, which has kind 1 and no model.
    std::vector<ValueTriple> out(3);
    ASSERT_EQ(hm_DoSearch(m, nullptr, nullptr, out.data()), 0);
    EXPECT_EQ(out[0].kind, 45);
    EXPECT_EQ(out[0].value, 1) << "beta";
    EXPECT_EQ(out[0].model, m);
    EXPECT_EQ(out[1].kind, 45);
    EXPECT_EQ(out[1].value, 2) << "gamma";
    EXPECT_EQ(out[2].kind, 1);
    EXPECT_EQ(out[2].model, nullptr);
    ASSERT_EQ(hc_hmModelClose(m), 0);
}

TEST_F(HandleTest, CompilationFileSet)
{
    ModelHandle *m = nullptr;
    ASSERT_EQ(GetInitIdModel(1, &m), 0);
    // Unlike hc_hmModelCreate, create_files works on a handle the caller already has.
    ASSERT_EQ(create_files(m, base.c_str()), 0);
    EXPECT_GE(m->storeResident, 61);
    EXPECT_LE(m->storeResident, 1500);
    EXPECT_EQ(m->layout, PB_LAYOUT_CREATE);
    PxRecord *r = nullptr;
    ASSERT_EQ(pb_GetNewPyxo(m, &r, 1), 0);
    ASSERT_EQ(pb_StorePyxo(m, 1, r, 1), 0);
    // Closes the files and clears the store but leaves the handle alive, so is_FreeInitIdModel
    // still has to follow.
    ASSERT_EQ(close_compilation_files(m), 0);
    EXPECT_EQ(m->store, nullptr);
    is_FreeInitIdModel(m);
    for (const char *ext : {".pyx", ".ind", ".lab", ".ip"})
        EXPECT_TRUE(std::filesystem::exists(base + ext)) << ext;
    hc_ResetError();
    ASSERT_EQ(GetInitIdModel(1, &m), 0);
    // The parent directory does not exist and is not made, so the create fails; the handle remains
    // the caller's and is freed below.
    EXPECT_EQ(create_files(m, (dir + "/missing/m").c_str()), -1);
    EXPECT_EQ(lastError().code, HC_ERR_OPEN);
    EXPECT_EQ(lastError().callId, HM_ID_CREATE_FILES);
    is_FreeInitIdModel(m);
}

} // namespace
