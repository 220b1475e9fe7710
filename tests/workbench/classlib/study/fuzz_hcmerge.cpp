// The input of a model merge from outside: a learnt model (Age, Town and
// the output Income) is merged into another one learnt from other rows.
// The first byte picks which file of the merged-in model the rest of the
// input replaces (its agent network ".pyx", ".ind", ".lab", ".ip" or its
// field table ".mdt"); every other file is restored before each input. The
// merge either fails or leaves a target that opens and closes. Never a
// crash.
// fuzz-runs: 2000
#include "hcrb32.h"

#include "scratch_folder.h"
#include "../../../support/files.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const char *const kExts[] = {".pyx", ".ind", ".lab", ".ip", ".mdt"};
constexpr size_t kFiles = sizeof kExts / sizeof kExts[0];

const char *const g_files[] = {"t.pyx",     "t.ind",     "t.lab",     "t.ip",     "t.mdt",     "s.pyx",
                               "s.ind",     "s.lab",     "s.ip",      "s.mdt",     "t.pyx.new", "t.ind.new",
                               "t.lab.new", "t.ip.new",  "t.mdt.new", "s.pyx.new", "s.ind.new", "s.lab.new",
                               "s.ip.new",  "s.mdt.new", nullptr};

std::string g_dir;
std::string g_target[kFiles], g_source[kFiles];

// Learns a model at base from four rows; the rows start at first.
bool fuzz_learn(const std::string &base, int first)
{
    if (HCModelCreate(base.c_str()) != 0)
        return false;
    HCModelHandle h = nullptr;
    if (HCModelOpen(&h, base.c_str(), nullptr, 0, HCRB_MODE_LEARN) != 0)
        return false;
    const char *fields[] = {"Age", "Town", "Income"};
    const char *values[][3] = {{"young", "old", "middle"}, {"paris", "rome", "oslo"}, {"low", "high", "mid"}};
    uint32_t ids[3][3] = {};
    for (int f = 0; f < 3; f++) {
        HCFieldDefinition d{};
        d.size = sizeof d;
        d.output = f == 2;
        d.name = fields[f];
        if (HCFieldAdd(h, &d) != 0)
            return false;
        for (int v = 0; v < 3; v++)
            if (HCCriteriaAdd(h, d.id, values[f][(v + first) % 3], &ids[f][v]) != 0)
                return false;
    }
    for (int r = first; r < first + 4; r++) {
        uint32_t out[] = {ids[2][r % 3], 0}, in[] = {ids[0][r % 3], ids[1][(r / 3) % 3], 0};
        if (HCModelAddEx(h, out, in) != 0)
            return false;
    }
    return HCModelClose(h) == 0;
}

bool fuzz_ready()
{
    g_dir = scratch::folder("fuzz_hcmerge", g_files, nullptr);
    if (!fuzz_learn(g_dir + "/t", 0) || !fuzz_learn(g_dir + "/s", 1))
        return false;
    for (size_t i = 0; i < kFiles; ++i) {
        g_target[i] = test_support::file_bytes(g_dir + "/t" + kExts[i]);
        g_source[i] = test_support::file_bytes(g_dir + "/s" + kExts[i]);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = fuzz_ready();
    if (!ready)
        abort();
    if (size == 0)
        return 0;
    size_t which = data[0] % kFiles;
    for (size_t i = 0; i < kFiles; ++i) {
        scratch::put(g_dir + "/t" + kExts[i], g_target[i].data(), g_target[i].size());
        if (i == which)
            scratch::put(g_dir + "/s" + kExts[i], data + 1, size - 1);
        else
            scratch::put(g_dir + "/s" + kExts[i], g_source[i].data(), g_source[i].size());
    }
    hcrb_ResetLastError();
    if (HCModelMerge((g_dir + "/t").c_str(), (g_dir + "/s").c_str(), 0) != 0)
        return 0;
    HCModelHandle h = nullptr;
    if (HCModelOpen(&h, (g_dir + "/t").c_str(), nullptr, 0, HCRB_MODE_READ) != 0 || HCModelClose(h) != 0)
        abort();
    return 0;
}
