// Running out of memory inside the core module: this program replaces the
// global allocation functions, so that from the n-th allocation of a
// scenario on every allocation fails with std::bad_alloc, for n over the
// whole scenario. The scenario goes through every family of exported calls
// that allocate (profile strings, the model's open, fetches and stores,
// definition texts, the export, the labels, the close, the conversion). No
// exception may leave an exported call; a call that fails leaves code 2 in
// the error record (18 when the module's own allocator failed first), and
// the model's files open again afterwards.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "agent_fixture.h"
#include "core_test_env.h"
#include "../../failing_new.h"
#include "hcagent.h"
#include "hcerror.h"
#include "hcheader.h"
#include "hchandle.h"
#include "hclabel.h"
#include "hcpxtext.h"
#include "hcstore.h"
#include "profile.h"
#include "store_helpers.h"

namespace {

// Allocations left before they start failing; -1: none fail.
std::atomic<long> g_left{-1};
std::atomic<long> g_count{0};

} // namespace

bool failing_new_fails(std::size_t)
{
    g_count++;
    long left = g_left.load();
    if (left == 0)
        return true;
    if (left > 0)
        g_left--;
    return false;
}

namespace {

using namespace agent_fixture;

int16_t errCode()
{
    int16_t callId = 0, code = 0;
    hc_GetErrCode(&callId, &code);
    return code;
}

class NoMemoryTest : public CoreTestEnv {
  protected:
    const char *step = "";
    std::string base, copy, kb;
    std::map<std::string, std::vector<uint8_t>> files;

    void SetUp() override
    {
        CoreTestEnv::SetUp();
        base = path("m");
        copy = path("c");
        kb = path("kb.txt");
        ModelHandle *m = nullptr;
        ASSERT_EQ(hc_hmModelCreate(&m, base.c_str(), nullptr), 0);
        int32_t x = addAgent(m, {"X", "Ex"});
        int32_t y = addAgent(m, {"Y"});
        int32_t p = addAgent(m, {"P"});
        addAgent(m, {"CAT_v"});
        Agent a;
        a.pres = "shown";
        a.nez = {Entry{0, 0, 0, 0.0f, {{x}, {y, 6}}}};
        a.cez = {Entry{7, 0, 3, 2.5f, {{y}}}};
        a.children = {x, y};
        ASSERT_EQ(setAgent(m, p, a), 0);
        ASSERT_EQ(hc_hmModelClose(m), 0);
        for (const char *ext : {".pyx", ".ind", ".lab", ".ip"})
            files[ext] = storetest::readBytes(base + ext);
        files[".mdt"] = {'m', 'd', 't'};
        ASSERT_EQ(profile_WriteString("Halcyra", "Probe", "1"), 0);
    }

    void restore()
    {
        for (const auto &[ext, bytes] : files)
            storetest::writeBytes(base + ext, bytes);
    }

    // The scenario; false when a call of the core module failed. Allocates
    // nothing itself.
    bool scenario()
    {
        bool ok = true;
        char text[4000];
        // The profile records nothing: without memory it reads as missing
        // and a write fails.
        step = "profile read";
        if (profile_GetString("Halcyra", "Probe", "0", text, sizeof text) != 1 || text[0] != '1') {
            EXPECT_EQ(text[0], '0');
        }
        step = "profile write";
        profile_WriteString("Halcyra", "Probe", "1");
        ModelHandle *m = nullptr;
        step = "open";
        if (hc_hmModelOpen(&m, base.c_str(), nullptr, HM_OPEN_UPDATE, 2, 2) != 0)
            return false;
        step = "fetch and store";
        for (int32_t id = 1; id <= 4; id++) {
            PxRecord *r = nullptr;
            if (pb_GetPyxo(m, id, &r, 1) == 0)
                ok &= pb_StorePyxo(m, id, r, 1) == 0;
            else
                ok = false;
        }
        step = "part texts";
        for (short kind : {HC_PART_NAMES, HC_PART_NEZ, HC_PART_CEZ, HC_PART_CHILDREN})
            ok &= hc_ioGetPxBuff(m, 3, kind, text, sizeof text) == 0;
        ok &= io_GetPxBuff(m, 3, HC_PART_NEZ, text, sizeof text) == 0;
        ok &= io_min_category(m, "1:v") == 0.0;
        step = "export";
        ok &= hm_ExportKb(m, kb.c_str()) == 0;
        step = "new agent";
        PxRecord *fresh = nullptr;
        if (pb_GetNewPyxo(m, &fresh, 1) == 0)
            ok &= pb_StorePyxo(m, fresh->id, fresh, 1) == 0 && pb_RemovePyxo(m, fresh->id) == 0;
        else
            ok = false;
        step = "labels";
        LabelRecord labels[3];
        ok &= lire_dk_label(m, labels, 0, 3) == 0;
        ok &= ecrire_dk_label(m, labels, 0, 3) == 0;
        step = "close";
        ok &= hc_hmModelClose(m) == 0;
        step = "conversion";
        ok &= hc_convHcFiles(copy.c_str(), base.c_str(), 2) == 0;
        return ok;
    }
};

TEST_F(NoMemoryTest, NoExceptionLeavesAnExportedCall)
{
    restore();
    g_count = 0;
    ASSERT_TRUE(scenario()) << errCode();
    const long total = g_count.load();
    ASSERT_GT(total, 50);
    const long stride = total / 400 + 1;
    int failed = 0;
    for (long n = 0; n < total; n += stride) {
        SCOPED_TRACE(n);
        restore();
        hc_ResetError();
        bool ok = false;
        g_left = n;
        try {
            ok = scenario();
        } catch (...) {
            g_left = -1;
            ADD_FAILURE() << "an exception left an exported call: " << step;
            continue;
        }
        g_left = -1;
        if (!ok) {
            failed++;
            // Code 18 when the module's own allocator was the first to fail.
            const int16_t code = errCode();
            EXPECT_TRUE(code == HC_ERR_NO_MEMORY || code == HC_ERR_ALLOC) << code << " at " << step;
        }
    }
    EXPECT_GT(failed, 0);
    // Afterwards the model is whole again once the files are.
    restore();
    hc_ResetError();
    EXPECT_TRUE(scenario()) << errCode();
}

} // namespace
