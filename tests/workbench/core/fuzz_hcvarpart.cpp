// Fuzz target of an agent record as the accessors read it, its variable
// part above all: the input is a layout byte (odd: the large layout) and
// the bytes of one agent record (head, presentation, Nez and Cez lists,
// child list, variable part). They replace the record of one agent of a
// small model opened read only (once for each layout, kept open between
// inputs), in a block of exactly their size, and every
// accessor, part text and by-name lookup reads that agent. Counts, offsets
// and the variable part's per-entry states that do not fit the record must
// give -1 (or the accessor's soft value), never a read outside the record.
// Seeds: records written by the agent fixture in both layouts.

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "agent_fixture.h"
#include "fuzz_files.h"
#include "hcagent.h"
#include "hcerror.h"
#include "hchandle.h"
#include "hcpxtext.h"
#include "hcstore.h"

namespace {

constexpr int32_t kAgent = 4;

// A model of agents X, Y, Z and P (id 4, the one the input replaces).
const std::string &model()
{
    static std::string base;
    if (!base.empty())
        return base;
    base = fuzzfiles::scratchDir("fuzz_hcvarpart") + "/m";
    using namespace agent_fixture;
    ModelHandle *m = nullptr;
    if (hc_hmModelCreate(&m, base.c_str(), nullptr) != 0)
        abort();
    int32_t x = addAgent(m, {"X", "Ex"}), y = addAgent(m, {"Y"}), z = addAgent(m, {"Z"});
    int32_t p = addAgent(m, {"P"});
    Agent a;
    a.pres = "shown";
    a.nez = {Entry{8, 0, 5, 1.5f, {{x}, {y, 6}}}, Entry{0, 2, 0, 0.0f, {{z}}}};
    a.cez = {Entry{7, 0, 3, 2.5f, {{y}}}};
    a.children = {x, z};
    if (p != kAgent || setAgent(m, p, a) != 0 || hc_hmModelClose(m) != 0)
        abort();
    return base;
}

// Room for the n elements an accessor announced; an accessor that says more
// than the record can hold (8 bytes an item) gets no call.
int32_t g_limit = 0;
template <typename T> std::vector<T> room(int32_t n)
{
    return std::vector<T>(n >= 1 && n <= g_limit ? (size_t)n : 0);
}

void readLists(ModelHandle *m)
{
    int32_t n = 0;
    for (int list = 1; list <= 2; list++) {
        int32_t count = 0;
        if ((list == 1 ? hc_ioGetPxNezNb(m, kAgent, &count) : hc_ioGetPxCezNb(m, kAgent, &count)) != 0)
            continue;
        hc_ioGetPxEzNb(m, kAgent, list, &n);
        for (int32_t i = 0; i < std::min(count, 8) + 1; i++) {
            int32_t length = 0;
            short r = list == 1 ? hc_ioGetPxNezLgth(m, kAgent, i, &length) : hc_ioGetPxCezLgth(m, kAgent, i, &length);
            if (r != 0)
                continue;
            auto triples = room<ValueTriple>(length);
            if (!triples.empty() && list == 1)
                hc_ioGetPxNez(m, kAgent, i, triples.data());
            else if (!triples.empty())
                hc_ioGetPxCez(m, kAgent, i, triples.data());
            auto items = room<PxEzItem>(length);
            if (!items.empty())
                hc_ioGetTotPxEz(m, kAgent, list, i, items.data());
            PxEzCx cx;
            if (hc_ioGetPxEzCx(m, kAgent, list, i, &cx) == 0) {
                auto counted = room<PxEzItem>(cx.itemCount);
                if (!counted.empty())
                    hc_ioGetPxEz(m, kAgent, list, i, counted.data());
            }
            int16_t shortLength = 0;
            if (list == 1)
                io_GetPxNezLgth(m, kAgent, i, &shortLength);
            else
                io_GetPxCezLgth(m, kAgent, i, &shortLength);
        }
    }
    if (hc_ioGetPxChildNb(m, kAgent, &n) == 0) {
        auto children = room<ValueTriple>(n + 1);
        if (!children.empty())
            hc_ioGetPxChild(m, kAgent, children.data());
    }
}

void readScalars(ModelHandle *m)
{
    int16_t s16 = 0;
    int32_t s32 = 0;
    double d = 0;
    hc_ioGetPxState(m, kAgent, &s16);
    hc_ioGetPxExLevel(m, kAgent, &d);
    hc_ioGetPxOccur(m, kAgent, &s32);
    io_GetPxExLevel(m, kAgent, &s32);
    io_GetPxNezState(m, kAgent, &s16);
    io_GetPxGC(m, kAgent, &s32);
    io_GetPxCezRelia(m, kAgent, &s32);
    io_GetPxExThresh(m, kAgent, &s32);
    io_GetPxIpId(m, kAgent, &s32);
    PxParam param;
    hc_ioGetPxParam(m, kAgent, &param);
    for (long number : {1, 22, 27, 28, 30, 32, 34, 35, 37, 38, 41, 43, 45})
        io_GetPxParam(m, kAgent, number, &s16);
    char name[HC_NAME_LEN];
    hc_ioGetPxName(m, kAgent, name, sizeof name);
    for (long k = 0; k < 3; k++)
        io_GetPxSynonym(m, kAgent, k, name);
    io_get_value(m, "P");
    io_get_el(m, "P");
    io_get_in_nb(m, "P");
    io_get_out_nb(m, "P");
}

void readTexts(ModelHandle *m)
{
    std::vector<char> text(8000);
    for (short kind = HC_PART_NAMES; kind <= HC_PART_IP; kind++) {
        short need = 0;
        hc_ioGetPxBuffLgth(m, kAgent, kind, &need);
        hc_ioGetPxBuff(m, kAgent, kind, text.data(), 4000);
        io_GetPxBuff(m, kAgent, kind, text.data(), (long)text.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &base = model();
    if (size < 1)
        return 0;
    const bool large = (data[0] & 1) != 0;
    data++;
    size--;
    static ModelHandle *open[2] = {nullptr, nullptr};
    ModelHandle *&m = open[large ? 1 : 0];
    if (m == nullptr && hc_hmModelOpen(&m, base.c_str(), nullptr, large ? HM_OPEN_LARGE : 0, 4, 8) != 0)
        abort();
    PxRecord *r = nullptr;
    const int32_t bytes = (int32_t)std::clamp<size_t>(size, HC_PX_HEAD_SIZE, 1 << 20);
    if (pb_GetPyxo(m, kAgent, &r, 0) != 0 || pb_ResizePyxo(m, &r, bytes) != 0)
        abort();
    memset(r, 0, (size_t)bytes);
    memcpy(r, data, std::min<size_t>(size, (size_t)bytes));
    r->allocSize = bytes; /* the store's own invariants: the block's size */
    g_limit = bytes / 8 + 4;
    r->id = kAgent;
    int32_t checked = 0;
    hc_CheckNoSize(r, &checked);
    readScalars(m);
    readLists(m);
    readTexts(m);
    pb_StorePyxo(m, kAgent, r, 0);
    hc_ResetError();
    return 0;
}
