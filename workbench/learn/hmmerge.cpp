/* hmmerge.cpp - the model-wide thresholds (occurrence, Nez, excitation)
 * and the merge of a second model into a first one.
 *
 * The merge only reads the second model: its agents are matched to the
 * first model's by name into a table of ids, and its lists are taken as
 * copies that are translated through that table. Nothing of the second
 * model is renumbered, marked or stored back, so it may be open for update
 * (or shared) while it is merged.
 */
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "hcagent.h"
#include "hcerror.h"
#include "hcguard.h"
#include "hclabel.h"
#include "hclearn.h"
#include "hcmem.h"
#include "hcstore.h"
#include "kbint.h"

namespace {

constexpr uint8_t kConsumed = 111;
/* An output's merged run is put together in a work buffer that grows by
 * 512 bytes whenever an entry head or an item would not fit; a buffer
 * grown past 45872 bytes sets the summary's size warning. */
constexpr long kWorkStep = 512;
constexpr long kWorkWarnSize = 45872;

void freeIds(int32_t *ids)
{
    void *block = ids;
    hcMemFree(&block);
}

/* Calls fn(entry) for every Nez and Cez entry head of rec, as one run. */
template <typename Fn> void forEachEntryHead(PxRecord *rec, Fn fn)
{
    long pos = rec->nezCount != 0 ? rec->nezOffset : rec->cezOffset;
    long total = (long)rec->nezCount + rec->cezCount;
    char *base = reinterpret_cast<char *>(rec);
    for (long e = 0; e < total; e++) {
        if (pos < (long)sizeof(PxRecord) || pos + HC_PX_ENTRY_HEAD > rec->varOffset)
            return;
        PxListEntry h;
        memcpy(&h, base + pos, sizeof h);
        fn(h);
        memcpy(base + pos, &h, sizeof h);
        pos += HC_PX_ENTRY_HEAD + (long)h.itemCount * HC_PX_ITEM_SIZE;
    }
}

/* Steps shared by the occurrence and Nez threshold setters: the output
 * list must exist, then the value is stored and fn runs on every output
 * agent (fetched for writing). */
template <typename Store, typename Fn>
short forOutputs(ModelHandle *model, long callId, long agentCallId, Store store, Fn fn)
{
    if (model == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, callId, 0);
    int32_t *ids = nullptr;
    int32_t count = 0;
    short r = hc_hmGetOutputIdList(model, &ids, &count);
    if (r != 0) {
        if (r > 0)
            hc_SetErrorCode(0, model, r, callId, 0, nullptr);
        return kb::passOn(model, callId);
    }
    store();
    short last = -1;
    for (int32_t i = 0; i < count; i++) {
        last = kb::withAgent(model, ids[i], agentCallId, [&](PxRecord **rec) {
            fn(*rec);
            return (short)0;
        });
        if (last != 0)
            break;
    }
    freeIds(ids);
    return last;
}

} // namespace

short hc_hmSetOccThr(ModelHandle *model, double threshold)
try {
    return forOutputs(
        model, 0x310e, 0x310d, [&] { model->occThreshold = threshold; },
        [&](PxRecord *rec) {
            double need = (double)rec->examples * threshold * 0.01;
            forEachEntryHead(rec, [&](PxListEntry &h) { h.entryState = (double)h.coCount >= need ? 0 : 2; });
        });
}
HC_BOUNDARY(0x310e, 0)

short hc_hmSetNezThr(ModelHandle *model, int32_t threshold)
try {
    return forOutputs(
        model, 0x3112, 0x3111, [&] { model->nezThreshold = threshold; }, [](PxRecord *) {});
}
HC_BOUNDARY(0x3112, 0)

short hc_hmSetExcThr(ModelHandle *model, double threshold)
try {
    if (model == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, 0x3115, 0);
    model->excThreshold = threshold;
    if (model->layout != HC_LAYOUT_LARGE)
        return 0;
    for (int32_t id = 1; id <= model->maxPxId; id++) {
        PxRecord *rec = nullptr;
        if (pb_GetPyxo(model, id, &rec, 1) != 0 || rec == nullptr) {
            hc_ResetError();
            continue;
        }
        if (rec->varOffset >= (int32_t)sizeof(PxRecord) && rec->varOffset + HC_VAR_HEAD <= rec->allocSize)
            io_DecideState(model, rec);
        pb_StorePyxo(model, id, rec, 1);
    }
    return 0;
}
HC_BOUNDARY(0x3115, 0)

short hc_hmGetOccThr(ModelHandle *model, double *out)
{
    if (out != nullptr)
        *out = model != nullptr ? model->occThreshold : 0.0;
    return model != nullptr && out != nullptr ? 0 : kb::fault(model, HC_ERR_NULL_ARG, 0x310f, 0);
}
short hc_hmGetNezThr(ModelHandle *model, int32_t *out)
{
    if (out != nullptr)
        *out = model != nullptr ? model->nezThreshold : 0;
    return model != nullptr && out != nullptr ? 0 : kb::fault(model, HC_ERR_NULL_ARG, 0x3113, 0);
}
short hc_hmGetExcThr(ModelHandle *model, double *out)
{
    if (out != nullptr)
        *out = model != nullptr ? model->excThreshold : 0.0;
    return model != nullptr && out != nullptr ? 0 : kb::fault(model, HC_ERR_NULL_ARG, 0x3116, 0);
}

short hm_GetOrCreatePx(ModelHandle *model, const char *name, int32_t *pxId, PxRecord **rec, short create)
try {
    if (model == nullptr || name == nullptr || pxId == nullptr || rec == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, 0x3102, 0);
    *rec = nullptr;
    *pxId = 0;
    int32_t id = 0;
    if (create != 0) {
        short r = hc_hmCreatePx(model, name, &id);
        if (r != 0 && r != 3)
            return kb::passOn(model, 0x3102);
    } else if (hc_hmGetIdPyx(model, name, &id) != 0 || id == 0) {
        hc_ResetError();
        return kb::fault(model, HC_ERR_NOT_FOUND, 0x3102, 0, "Get Only");
    }
    short got = pb_GetPyxo(model, id, rec, 1);
    if (got != 0 || *rec == nullptr)
        return kb::storeFailed(model, got == 0 ? (short)HC_ERR_AGENT_FETCH : got, 0x3102, "Second");
    *pxId = id;
    return 0;
}
HC_BOUNDARY(0x3102, 0)

namespace {

/* Name of a record of model m (its main label), "" when unreadable. */
std::string mainName(ModelHandle *m, const PxRecord *rec)
{
    LabelRecord l{};
    if (rec->label <= 0 || lire_label(m, &l, rec->label) != 0)
        return std::string();
    l.name[sizeof l.name - 1] = '\0';
    return l.name;
}

struct Work {
    kb::Entry e;
    uint8_t state = 0;
    std::vector<uint8_t> marks;
    bool nez = false;
};

bool sameAgents(const Work &a, const Work &b)
{
    if (a.e.items.size() != b.e.items.size())
        return false;
    for (const PxItem &x : a.e.items) {
        bool found = false;
        for (const PxItem &y : b.e.items)
            found = found || y.agentId == x.agentId;
        if (!found)
            return false;
    }
    return true;
}

/* The items of w that no pass has marked, as one entry with w's head. */
kb::Entry unmarked(const Work &w)
{
    kb::Entry rest;
    rest.head = w.e.head;
    for (size_t i = 0; i < w.e.items.size(); i++)
        if (w.marks[i] == 0) {
            PxItem it = w.e.items[i];
            it.itemMark = 0;
            rest.items.push_back(it);
        }
    return rest;
}

/* Merges TB's lists (already translated to A's ids) into TA's: the new Nez
 * and Cez runs and the agents that get TA as a child. */
void mergeLists(std::vector<Work> &as, std::vector<Work> &bs, bool taHadLists, std::vector<kb::Entry> &nezOut,
                std::vector<kb::Entry> &cezOut, std::vector<int32_t> &newParents)
{
    auto put = [&](kb::Entry &&e, int kind) {
        e.head.listKind = (uint8_t)kind;
        e.head.itemCount = (uint16_t)e.items.size();
        e.head.headLength = HC_PX_ENTRY_HEAD;
        if (e.items.empty())
            return;
        (kind == HC_PX_NEZ ? nezOut : cezOut).push_back(std::move(e));
    };
    for (Work &eb : bs) {
        bool done = false;
        for (size_t xi = 0; xi < eb.e.items.size() && !done; xi++) {
            if (eb.marks[xi] != 0)
                continue;
            Work *ea = nullptr;
            for (Work &a : as) {
                if (a.state == kConsumed)
                    continue;
                for (const PxItem &it : a.e.items)
                    if (it.agentId == eb.e.items[xi].agentId)
                        ea = &a;
                if (ea != nullptr)
                    break;
            }
            if (ea == nullptr)
                continue;
            for (size_t i = 0; i < eb.e.items.size(); i++)
                for (size_t j = 0; j < ea->e.items.size(); j++)
                    if (eb.e.items[i].agentId == ea->e.items[j].agentId && ea->marks[j] != kConsumed) {
                        eb.marks[i] = 1;
                        ea->marks[j] = 1;
                    }
            int kind = ea->e.head.listKind == eb.e.head.listKind ? eb.e.head.listKind : HC_PX_CEZ;
            if (kind != HC_PX_NEZ)
                kind = HC_PX_CEZ;
            kb::Entry out;
            out.head = ea->e.head;
            out.head.coCount = ea->e.head.coCount + eb.e.head.coCount;
            if (sameAgents(*ea, eb)) {
                out.items = ea->e.items;
                for (PxItem &it : out.items)
                    it.itemMark = 0;
                put(std::move(out), kind);
                ea->state = kConsumed;
                eb.state = kConsumed;
                done = true;
                break;
            }
            out.head.entryState = 0;
            bool all = true;
            for (size_t j = 0; j < ea->e.items.size(); j++) {
                if (ea->marks[j] == 1) {
                    PxItem it = ea->e.items[j];
                    it.itemMark = 0;
                    it.itemCode = out.items.empty() ? it.itemCode : 2;
                    out.items.push_back(it);
                    ea->marks[j] = kConsumed;
                }
                all = all && ea->marks[j] == kConsumed;
            }
            put(std::move(out), kind);
            if (all)
                ea->state = kConsumed;
        }
        if (done)
            continue;
        kb::Entry rest = unmarked(eb);
        for (const PxItem &it : rest.items)
            newParents.push_back(it.agentId);
        put(std::move(rest), !taHadLists && eb.nez ? HC_PX_NEZ : HC_PX_CEZ);
    }
    for (Work &a : as) {
        if (a.state == kConsumed)
            continue;
        put(unmarked(a), HC_PX_CEZ);
    }
}

/* Size of the work buffer that held the run nez then cez: whole steps of
 * kWorkStep (heads and items are smaller than a step, so the buffer is the
 * run's bytes rounded up to a step). */
long workBufferSize(const std::vector<kb::Entry> &nez, const std::vector<kb::Entry> &cez)
{
    long bytes = 0;
    for (const std::vector<kb::Entry> *list : {&nez, &cez})
        for (const kb::Entry &e : *list)
            bytes += HC_PX_ENTRY_HEAD + (long)e.items.size() * HC_PX_ITEM_SIZE;
    return (bytes + kWorkStep - 1) / kWorkStep * kWorkStep;
}

std::vector<Work> works(const std::vector<kb::Entry> &nez, const std::vector<kb::Entry> &cez)
{
    std::vector<Work> out;
    for (int pass = 0; pass < 2; pass++)
        for (const kb::Entry &e : pass == 0 ? nez : cez) {
            Work w;
            w.e = e;
            w.nez = pass == 0;
            w.marks.assign(e.items.size(), 0);
            out.push_back(std::move(w));
        }
    return out;
}

/* Merges output taId of A with agent tbId of B (read only). */
short mergeOutput(ModelHandle *a, ModelHandle *b, int32_t taId, int32_t tbId,
                  const std::unordered_map<int32_t, int32_t> &toA)
{
    PxRecord *tb = nullptr;
    short got = pb_GetPyxo(b, tbId, &tb, 0);
    if (got != 0 || tb == nullptr)
        return kb::storeFailed(b, got == 0 ? (short)HC_ERR_AGENT_FETCH : got, 0x35);
    std::vector<kb::Entry> nezB, cezB;
    bool ok = kb::recordSound(b, tb) && kb::readRun(tb, nezB, cezB);
    pb_StorePyxo(b, tbId, tb, 0);
    if (!ok)
        return kb::fault(a, HC_ERR_RECORD_SIZE, 0x35, tbId);
    for (auto *list : {&nezB, &cezB})
        for (kb::Entry &e : *list)
            for (PxItem &it : e.items) {
                auto f = toA.find(it.agentId);
                if (f == toA.end())
                    return kb::fault(a, HC_ERR_RANGE, 0x35, it.agentId);
                it.agentId = f->second;
            }
    std::vector<int32_t> parents;
    short r = kb::withAgent(a, taId, 0x3d, [&](PxRecord **ta) {
        std::vector<kb::Entry> nezA, cezA;
        if (!kb::recordSound(a, *ta) || !kb::readRun(*ta, nezA, cezA))
            return kb::fault(a, HC_ERR_RECORD_SIZE, 0x3d, taId);
        bool had = !nezA.empty() || !cezA.empty();
        std::vector<Work> as = works(nezA, cezA), bs = works(nezB, cezB);
        std::vector<kb::Entry> nezOut, cezOut;
        mergeLists(as, bs, had, nezOut, cezOut, parents);
        if (workBufferSize(nezOut, cezOut) > kWorkWarnSize)
            hc_SetSizeWarning(a);
        return kb::writeLists(a, ta, nezOut, cezOut, 0x3d);
    });
    if (r != 0)
        return r;
    for (int32_t p : parents)
        if (p != taId && io_AddChild(a, p, taId) < 0)
            return -1;
    return 0;
}

/* Step over the agents of B: every one gets its agent in A. */
short mergeAgents(ModelHandle *a, ModelHandle *b, short create, std::unordered_map<int32_t, int32_t> &toA)
{
    for (int32_t i = 1; i <= b->maxPxId; i++) {
        PxRecord *rb = nullptr;
        if (pb_GetPyxo(b, i, &rb, 0) != 0 || rb == nullptr) {
            hc_ResetError();
            continue;
        }
        std::string name = mainName(b, rb);
        int32_t occ = rb->occurrences, ex = rb->examples;
        pb_StorePyxo(b, i, rb, 0);
        if (name.empty())
            continue;
        int32_t id = 0;
        PxRecord *ra = nullptr;
        if (hm_GetOrCreatePx(a, name.c_str(), &id, &ra, create) != 0)
            return kb::passOn(a, 0x37);
        bool attach = ex != 0 && ra->examples == 0;
        ra->occurrences += occ;
        ra->examples += ex;
        ra->mergeSourceId = i;
        short st = pb_StorePyxo(a, id, ra, 1);
        if (st != 0)
            return kb::storeFailed(a, st, 0x37);
        if (attach && hm_AttachOutput(a, id) < 0)
            return kb::passOn(a, 0x37);
        toA[i] = id;
    }
    return 0;
}

} // namespace

short hc_hmModelMerge(ModelHandle *a, ModelHandle *b, short create)
try {
    if (a == nullptr || b == nullptr)
        return kb::fault(a, HC_ERR_NULL_ARG, 0x3f, 0);
    std::unordered_map<int32_t, int32_t> toA;
    if (mergeAgents(a, b, create, toA) != 0)
        return kb::passOn(a, 0x3f);
    int32_t *ids = nullptr;
    int32_t count = 0;
    short r = hc_hmGetOutputIdList(a, &ids, &count);
    if (r < 0)
        return kb::passOn(a, 0x3f);
    for (int32_t k = 0; k < count; k++) {
        PxRecord *ta = nullptr;
        if (pb_GetPyxo(a, ids[k], &ta, 0) != 0 || ta == nullptr) {
            freeIds(ids);
            return kb::passOn(a, 0x3f);
        }
        std::string name = mainName(a, ta);
        pb_StorePyxo(a, ids[k], ta, 0);
        int32_t tb = 0;
        if (name.empty() || hc_hmGetIdPyx(b, name.c_str(), &tb) != 0 || tb == 0) {
            hc_ResetError();
            continue;
        }
        /* A failing output keeps its lists; the merge goes on. */
        mergeOutput(a, b, ids[k], tb, toA);
    }
    freeIds(ids);
    a->exampleCount += b->exampleCount;
    hc_hmUpdateWeight(a);
    hc_hmSetOccThr(a, a->occThreshold);
    return 0;
}
HC_BOUNDARY(0x3f, 0)
