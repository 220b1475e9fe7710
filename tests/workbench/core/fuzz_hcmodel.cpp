// Fuzz target of a model's open as a whole: the input is the agent file,
// the name index, the label file and the internal-process source file of
// one model (packed as fuzz_files.h says). The model is opened read only;
// the search over main names, every agent's parts as text and the
// knowledge-base export run over it; it is closed. Then it is opened for
// update, a few agents are fetched for writing and it is closed again: a
// close that reports success must leave a model that opens again. A bad set
// must give -1, never a crash or an endless loop.
//
// Each input writes and opens a whole file set: fewer runs than the default.
// fuzz-runs: 4000

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "fuzz_files.h"
#include "hcagent.h"
#include "hcerror.h"
#include "hchandle.h"
#include "hcpxtext.h"
#include "hcstore.h"

namespace {

const char *const kExts[] = {".pyx", ".ind", ".lab", ".ip"};

void readAll(ModelHandle *m, const std::string &dir)
{
    int32_t length = 0;
    if (hm_GetSearchLgth(m, nullptr, nullptr, &length) == 0 && length > 0 && length <= 4096) {
        std::vector<ValueTriple> found((size_t)length);
        if (hm_DoSearch(m, nullptr, nullptr, found.data()) == 0 &&
            std::none_of(found.begin(), found.end(), [](const ValueTriple &t) { return t.kind == 1; }))
            abort(); // the search list has no end mark
    }
    const int32_t last = std::min<int32_t>(m->maxPxId, 64);
    std::vector<char> text(4000);
    for (int32_t id = 1; id <= last; id++) {
        char name[HC_NAME_LEN];
        hc_ioGetPxName(m, id, name, sizeof name);
        for (short kind = HC_PART_NAMES; kind <= HC_PART_IP; kind++) {
            short need = 0;
            hc_ioGetPxBuffLgth(m, id, kind, &need);
            text[text.size() - 1] = 'q';
            hc_ioGetPxBuff(m, id, kind, text.data(), (short)(text.size() - 1));
            if (memchr(text.data(), 0, text.size() - 1) == nullptr)
                abort(); // a text not ended within its buffer
        }
    }
    if (m->maxPxId <= 256)
        hm_ExportKb(m, (dir + "/kb.txt").c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &dir = fuzzfiles::scratchDir("fuzz_hcmodel");
    const std::string base = dir + "/m";
    std::vector<fuzzfiles::Bytes> parts = fuzzfiles::split(data, size, 4);
    for (int i = 0; i < 4; i++)
        fuzzfiles::writeFile(base + kExts[i], parts[(size_t)i]);

    ModelHandle *m = nullptr;
    if (hc_hmModelOpen(&m, base.c_str(), nullptr, 0, 4, 8) == 0) {
        readAll(m, dir);
        hc_hmModelClose(m);
    } else if (m != nullptr) {
        abort(); // a failed open hands out no handle
    }
    hc_ResetError();

    m = nullptr;
    if (hc_hmModelOpen(&m, base.c_str(), nullptr, HM_OPEN_UPDATE, 3, 2) == 0) {
        for (int32_t id = 1; id <= std::min<int32_t>(m->maxPxId, 6); id++) {
            PxRecord *r = nullptr;
            if (pb_GetPyxo(m, id, &r, 1) == 0)
                pb_StorePyxo(m, id, r, 1);
        }
        short closed = hc_hmModelClose(m);
        hc_ResetError();
        m = nullptr;
        if (hc_hmModelOpen(&m, base.c_str(), nullptr, 0, 4, 8) == 0)
            hc_hmModelClose(m);
        else if (closed == 0)
            abort(); // a clean close left a model that does not open
    }
    hc_ResetError();
    return 0;
}
