// Fuzz target of the definition compiler. The input is a definition in
// pieces separated by the byte 0x01: names part, presentation, Nez list, Cez
// list, child list, internal-process source, then a part kind (first byte)
// and a text for a part update of an agent made by name. Each input runs on
// a new model (in the large layout when the kind byte's high bit is set): the names are checked and compiled, the parts compiled onto
// the agent, the names added as synonyms, the child list and the part
// update given, and the knowledge base exported. Bad input must give a
// result, never a crash or a record out of shape.
//
// Where two paths must agree: a Nez or Cez list that compiled is written
// back as text, that text compiled onto a second agent and written again;
// the two texts must be equal (the written form is a fixed point of the
// compiler). Names that begin with white space are left out of that check:
// a list's names lose it, so such a main name is not found again.
//
// Each input creates and closes a whole model: fewer runs than the default.
// fuzz-runs: 6000

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hcerror.h"
#include "hchandle.h"
#include "hckb.h"
#include "hclearn.h"
#include "hcpxtext.h"
#include "hcstore.h"
#include "../../scratch_dir.h"

namespace {

// The model lives in memory-backed storage where there is some: a close
// forces the agent file to disk, which a disk makes slow.
std::string modelBase()
{
    static std::string base;
    if (base.empty()) {
        // Cleared at exit; in memory where the system allows.
        static ScratchDir shm("fuzz_kb", "/dev/shm");
        static ScratchDir tmp("fuzz_kb", shm.ok() ? "/nonexistent" : "/tmp");
        ScratchDir &dir = shm.ok() ? shm : tmp;
        if (!dir.ok())
            abort();
        base = dir / "m";
    }
    return base;
}

std::string written(ModelHandle *m, int32_t id, short kind)
{
    std::vector<char> buf(32767);
    if (hc_ioGetPxBuff(m, id, kind, buf.data(), (short)buf.size()) != 0)
        return std::string("\x01" "failed");
    return std::string(buf.data());
}

bool hasBlankName(const std::string &text)
{
    for (size_t i = 0; i + 1 < text.size(); i++)
        if (text[i] == '"' && strchr(" \t\r\n\f\v", text[i + 1]) != nullptr)
            return true;
    return false;
}

// A list compiled onto a fresh agent is written as the first agent's was.
void checkFixedPoint(ModelHandle *m, int32_t id, short kind)
{
    std::string first = written(m, id, kind);
    if (first.empty() || first[0] == '\x01' || hasBlankName(first))
        return;
    int32_t other = 0;
    std::string name = "\x02 fixed point " + std::to_string(kind);
    if (hc_hmCreatePx(m, name.c_str(), &other) != 0)
        return;
    if (hc_ioUpdatePx(m, other, kind, first.c_str()) != 0)
        return;
    if (written(m, other, kind) != first)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> piece(8);
    size_t k = 0;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0x01 && k + 1 < piece.size())
            k++;
        else if (data[i] != 0)
            piece[k] += (char)data[i];
    }
    hc_ResetError();
    ModelHandle *m = nullptr;
    if (hc_hmModelCreate(&m, modelBase().c_str(), nullptr) != 0)
        abort();
    // A first update byte with its high bit set runs the input on the large
    // layout (the model closed and opened again).
    if (!piece[6].empty() && ((unsigned char)piece[6][0] & 0x80) != 0) {
        if (hc_hmModelClose(m) != 0 ||
            hc_hmModelOpen(&m, modelBase().c_str(), nullptr, HM_OPEN_UPDATE | HM_OPEN_LARGE, 80, 61) != 0)
            abort();
    }
    int32_t maker = 0;
    hc_hmCreatePx(m, "Known", &maker);

    int state = 0;
    int32_t replaced = 0;
    kb_CheckNames(m, piece[0].c_str(), &state, &replaced);
    m->curPxId = 0;
    int32_t id = 0;
    if (kb_ParseHeader(m, piece[0].c_str()) == 0 && m->curPx != nullptr) {
        PxRecord *rec = static_cast<PxRecord *>(m->curPx);
        m->curPx = nullptr;
        id = rec->id;
        kb_ParsePresentation(m, &rec, piece[1].c_str());
        kb_ParseEzList(m, &rec, piece[2].c_str(), HC_PX_NEZ, HC_DEFAULTS_DEFINITION);
        kb_ParseEzList(m, &rec, piece[3].c_str(), HC_PX_CEZ, HC_DEFAULTS_DEFINITION);
        kb_ParseIpSource(m, rec, piece[5].c_str());
        if (pb_StorePyxo(m, id, rec, 1) != 0)
            abort();
        kb_AddSynonyms(m, rec->label, piece[1].c_str());
        hc_ioUpdatePx(m, id, HC_PART_CHILDREN, piece[4].c_str());
        checkFixedPoint(m, id, HC_PART_NEZ);
        checkFixedPoint(m, id, HC_PART_CEZ);
    }
    short kind = piece[6].empty() ? HC_PART_NEZ : (short)(HC_PART_NAMES + (unsigned char)piece[6][0] % 8);
    hc_ioUpdatePx(m, maker, kind, piece[7].c_str());
    checkFixedPoint(m, maker, HC_PART_NEZ);
    checkFixedPoint(m, maker, HC_PART_CEZ);

    std::string exported = modelBase() + ".kb";
    hm_ExportKb(m, exported.c_str());
    hc_hmModelClose(m);
    return 0;
}
