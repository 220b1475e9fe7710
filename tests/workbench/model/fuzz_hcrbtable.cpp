// Fuzz target of the model engine's field table file: the input is the
// ".mdt" file of a learnt model of three fields and six criteria (the
// network's agents 1 to 7 stay as they are). Opening must either fail with
// the engine's "corrupt" or "memory" error, or give a model whose field
// table can be walked, whose criteria name agents of the network and
// which predicts and closes. Never a crash.
//
// Each input writes a file and opens a whole model: fewer runs than the
// default.
// fuzz-runs: 2000

#include "../../support/files.h"

#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "hcerror.h"
#include "hcmodel.h"
#include "hcrb32.h"
#include "hcrbint.h"

namespace {

std::string g_base;
// The model's folder, kept in plain storage for the exit handler that
// removes the model's files and then the folder.
char g_dir[64];

// A model learnt once for the whole run: Age (young, old), Town (paris,
// rome) and the output Income (low, high).
bool fz_makeModel()
{
    snprintf(g_dir, sizeof g_dir, "%s/fuzzmdtXXXXXX", test_support::scratch_root());
    if (mkdtemp(g_dir) == nullptr)
        return false;
    atexit([] {
        char file[96];
        for (const char *ext : {".pyx", ".ind", ".lab", ".ip", ".mdt"}) {
            snprintf(file, sizeof file, "%s/m%s", g_dir, ext);
            unlink(file);
        }
        rmdir(g_dir);
    });
    g_base = std::string(g_dir) + "/m";
    if (HCModelCreate(g_base.c_str()) != 0)
        return false;
    HCModelHandle h = nullptr;
    if (HCModelOpen(&h, g_base.c_str(), nullptr, 0, HCRB_MODE_LEARN) != 0)
        return false;
    const char *fields[] = {"Age", "Town", "Income"};
    const char *values[][2] = {{"young", "old"}, {"paris", "rome"}, {"low", "high"}};
    uint32_t ids[3][2] = {};
    for (int f = 0; f < 3; f++) {
        HCFieldDefinition d{};
        d.size = sizeof d;
        d.output = f == 2;
        d.name = fields[f];
        if (HCFieldAdd(h, &d) != 0)
            return false;
        for (int v = 0; v < 2; v++)
            if (HCCriteriaAdd(h, d.id, values[f][v], &ids[f][v]) != 0)
                return false;
    }
    for (int r = 0; r < 4; r++) {
        uint32_t out[] = {ids[2][r & 1], 0}, in[] = {ids[0][r & 1], ids[1][r >> 1], 0};
        if (HCModelAddEx(h, out, in) != 0)
            return false;
    }
    return HCModelClose(h) == 0;
}

void fz_walk(HCModelHandle h)
{
    uint32_t id = 0;
    std::vector<uint32_t> criteria;
    while (hc_dtFieldGetNextId(h->fields, &id) == 0) {
        HCFieldDescription d{};
        d.size = sizeof d;
        if (hc_dtFieldGetDef(h->fields, id, &d) != 0)
            abort();
        std::vector<uint32_t> list(d.criteriaCount + 1);
        uint32_t count = 0;
        if (hc_dtFieldGetCriteriaList(h->fields, id, list.data(), d.criteriaCount, &count) != 0 ||
            count != d.criteriaCount)
            abort();
        for (uint32_t i = 0; i < count; i++) {
            if (list[i] == 0 || list[i] > (uint32_t)static_cast<HcrbRecord *>(h)->network->maxPxId)
                abort(); // a criterion that names no agent got through
            criteria.push_back(list[i]);
        }
    }
    if (h->prediction->entryCount != h->prediction->outputCriteria)
        abort();
    criteria.push_back(0);
    uint32_t expected = h->prediction->entryCount > 0 ? h->prediction->entries[0].criterion : 0;
    if (HCPredictRun(h, criteria.data(), expected) == 0) {
        HCPredictionRecord p{};
        p.size = sizeof p;
        int n = 0;
        while (HCPredictGetNext(h, &p) == 0)
            n++;
        if ((uint32_t)n != h->prediction->entryCount)
            abort();
    }
    HCContext *ctx = nullptr;
    if (HCContextOpen(&ctx, h, nullptr, nullptr, 15, 0) == 0) {
        HCRelationRecord r{};
        r.size = sizeof r;
        while (HCRelationGetNext(ctx, &r) == 0) {
        }
        HCContextClose(ctx);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = fz_makeModel();
    if (!ready)
        abort();
    {
        std::ofstream out(g_base + ".mdt", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), (std::streamsize)size);
    }
    hcrb_ResetLastError();
    hc_ResetError();
    HCModelHandle h = nullptr;
    if (HCModelOpen(&h, g_base.c_str(), nullptr, 0, HCRB_MODE_READ) != 0) {
        char text[HCRB_ERROR_TEXT_MAX + 1];
        unsigned short number = 0;
        if (h != nullptr || HCErrorGetLast(text, sizeof text, &number) != 0 ||
            (number != HCRB_ERR_CORRUPT && number != HCRB_ERR_MEMORY))
            abort();
        return 0;
    }
    fz_walk(h);
    if (HCModelClose(h) != 0)
        abort();
    return 0;
}
