/* hmlearn.cpp - learning from examples: hc_hmAddEx refines every target's
 * Nez and Cez lists by co-occurrence and keeps the counters, the system
 * output agent lists the targets (hm_AttachOutput, hc_hmGetOutputIdList),
 * and hc_hmUpdateWeight gives every entry of an output its weight.
 *
 * Invariants kept for a target T whose lists learning built:
 *   - every agent ever observed with T stands in exactly one item of T's
 *     lists, and T stands in its child list;
 *   - an entry's coCount is the number of T's examples in which all of its
 *     agents were observed, and they were observed in exactly the same ones;
 *   - the Nez list holds at most one entry, the agents observed in every
 *     example of T (coCount = examples); the Cez list all other entries.
 * Learning refuses a target that has lists but no example: those lists came
 * from a definition and would be overwritten.
 */
#include "hclearn.h"

#include "hcagent.h"
#include "hcbtree.h"
#include "hcerror.h"
#include "hcguard.h"
#include "hckb.h"
#include "hclabel.h"
#include "hcmem.h"
#include "hcstore.h"
#include "kbint.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

/* Marks the first item naming id, searching the entries in order. */
bool markItem(std::vector<kb::Entry> &list, int32_t id)
{
    for (kb::Entry &e : list)
        for (PxItem &it : e.items)
            if (it.agentId == id) {
                it.itemMark = 1;
                return true;
            }
    return false;
}

/* Splits every entry into its marked part (coCount + 1, listKind
 * markedKind), appended to marked, and its unmarked part (listKind 23),
 * appended to unmarked; empty parts dropped, marks cleared. */
void splitEntries(const std::vector<kb::Entry> &list, uint8_t markedKind, std::vector<kb::Entry> &marked,
                  std::vector<kb::Entry> &unmarked)
{
    for (const kb::Entry &e : list) {
        /* Each part is made where it ends, and taken back when empty. */
        marked.emplace_back();
        unmarked.emplace_back();
        kb::Entry &a = marked.back();
        kb::Entry &b = unmarked.back();
        for (kb::Entry *part : {&a, &b}) {
            part->head.headLength = e.head.headLength;
            part->head.spare4 = e.head.spare4;
            part->head.entryKind = e.head.entryKind;
            part->head.spare6 = e.head.spare6;
        }
        a.head.listKind = markedKind;
        a.head.coCount = e.head.coCount + 1;
        b.head.listKind = HC_PX_CEZ;
        b.head.coCount = e.head.coCount;
        for (PxItem it : e.items) {
            bool hit = it.itemMark != 0;
            it.itemMark = 0;
            (hit ? a : b).items.push_back(it);
        }
        if (a.items.empty())
            marked.pop_back();
        if (b.items.empty())
            unmarked.pop_back();
    }
}

/* Working lists of learning on this thread, kept from one example to the
 * next (learning does not start learning). */
struct LearnRoom {
    std::vector<kb::Entry> nez, cez, newNez, newCez, unmarked;
    std::vector<int32_t> seen;
};
LearnRoom &learnRoom()
{
    thread_local LearnRoom room;
    return room;
}

/* Refines the lists of target *rec with the entry of newly observed agents
 * (fresh, empty when every observed agent was known) and the marks set in
 * nez and cez. */
short refineLists(ModelHandle *model, PxRecord **rec, std::vector<kb::Entry> &nez, std::vector<kb::Entry> &cez,
                  bool foundNez, bool foundCez, kb::Entry &fresh)
{
    PxRecord *t = *rec;
    long size = fresh.items.empty() ? 0 : HC_PX_ENTRY_HEAD + HC_PX_ITEM_SIZE * (long)fresh.items.size();
    if (t->usedSize + size > kb::sizeLimit(model))
        hc_SetSizeWarning(model);
    LearnRoom &room = learnRoom();
    std::vector<kb::Entry> &newNez = room.newNez, &newCez = room.newCez;
    newNez.clear();
    newCez.clear();
    if (t->examples == 0) {
        if (!fresh.items.empty()) {
            fresh.head.listKind = HC_PX_NEZ;
            newNez.push_back(fresh);
        }
    } else {
        if (foundNez) {
            splitEntries(nez, HC_PX_NEZ, newNez, newCez);
        } else {
            for (kb::Entry &e : nez) {
                e.head.listKind = HC_PX_CEZ;
                newCez.push_back(std::move(e));
            }
        }
        if (foundCez) {
            /* The marked parts first, then the unmarked ones. */
            std::vector<kb::Entry> &cezB = room.unmarked;
            cezB.clear();
            splitEntries(cez, HC_PX_CEZ, newCez, cezB);
            newCez.insert(newCez.end(), std::make_move_iterator(cezB.begin()), std::make_move_iterator(cezB.end()));
        } else {
            newCez.insert(newCez.end(), std::make_move_iterator(cez.begin()), std::make_move_iterator(cez.end()));
        }
        if (!fresh.items.empty()) {
            fresh.head.listKind = HC_PX_CEZ;
            newCez.push_back(fresh);
        }
    }
    if (!fresh.items.empty() || t->examples != 0) {
        if (kb::writeLists(model, rec, newNez, newCez, HC_ID_REFINE_LISTS) != 0)
            return -1;
        t = *rec;
        if (t->usedSize > kb::sizeLimit(model))
            hc_SetSizeWarning(model);
    }
    t->occurrences++;
    t->examples++;
    return 0;
}

/* Matches observed agent id against the target's lists; a new one goes to
 * the fresh entry and gets the target as a child. */
short matchObserved(ModelHandle *model, int32_t targetId, int32_t id, std::vector<kb::Entry> &nez,
                    std::vector<kb::Entry> &cez, bool *foundNez, bool *foundCez, kb::Entry &fresh)
{
    PxRecord *o = nullptr;
    short got = pb_GetPyxo(model, id, &o, 1);
    if (got != 0 || o == nullptr)
        return kb::storeFailed(model, got, HC_ID_ADD_EX, "second");
    short r = 0;
    if (markItem(cez, id)) {
        *foundCez = true;
    } else if (markItem(nez, id)) {
        *foundNez = true;
    } else {
        if (fresh.items.empty()) {
            fresh.head.headLength = HC_PX_ENTRY_HEAD;
            fresh.head.entryKind = 8;
            fresh.head.coCount = 1;
        }
        fresh.items.push_back(PxItem{HC_PX_ITEM_SIZE, 0, 101, 0, id});
        if (io_AddChildItem(model, &o, targetId) != 0)
            r = kb::passOn(model, HC_ID_MATCH_OBSERVED);
    }
    o->occurrences++;
    short stored = pb_StorePyxo(model, id, o, 1);
    if (r == 0 && stored != 0)
        r = kb::storeFailed(model, stored, HC_ID_MATCH_OBSERVED);
    return r;
}

/* One example for target id. */
short learnTarget(ModelHandle *model, int32_t id, const int32_t *observed)
{
    model->newPxMade = 0;
    PxRecord *t = nullptr;
    short got = pb_GetPyxo(model, id, &t, 1);
    if (got != 0 || t == nullptr)
        return kb::storeFailed(model, got, HC_ID_ADD_EX, "first");
    short r = 0;
    LearnRoom &room = learnRoom();
    std::vector<kb::Entry> &nez = room.nez, &cez = room.cez;
    nez.clear();
    cez.clear();
    bool foundNez = false, foundCez = false;
    kb::Entry fresh;
    std::vector<int32_t> &seen = room.seen;
    seen.clear();
    if (!kb::recordSound(model, t) || !kb::readRun(t, nez, cez)) {
        r = kb::fault(model, HC_ERR_RECORD_SIZE, HC_ID_ADD_EX, id);
    } else if (t->examples == 0 && t->nezCount + t->cezCount != 0) {
        /* Lists without an example were defined: learning would lose them. */
        r = kb::fault(model, HC_ERR_LEARN_DEFINED, HC_ID_ADD_EX, id);
    } else if (t->nezCount + t->cezCount == 0 && hm_AttachOutput(model, id) != 0) {
        r = kb::fault(model, 94, HC_ID_ADD_EX, 0);
    }
    for (const int32_t *o = observed; r == 0 && *o != 0; o++) {
        /* The target itself and an agent given twice are observed once. */
        if (*o == id || std::find(seen.begin(), seen.end(), *o) != seen.end())
            continue;
        seen.push_back(*o);
        r = matchObserved(model, id, *o, nez, cez, &foundNez, &foundCez, fresh);
    }
    if (r == 0)
        r = refineLists(model, &t, nez, cez, foundNez, foundCez, fresh);
    short stored = pb_StorePyxo(model, id, t, 1);
    if (r == 0 && stored != 0)
        r = kb::storeFailed(model, stored, HC_ID_ADD_EX, "second");
    if (r == 0)
        model->exampleCount++;
    return r;
}

} // namespace

short hc_hmAddEx(ModelHandle *model, const int32_t *targets, const int32_t *observed)
try {
    if (model == nullptr || targets == nullptr || observed == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, HC_ID_ADD_EX, 0);
    /* Every observed agent must exist before anything is learnt: a link
     * added to some of them only would point at a target that does not
     * name them. */
    for (const int32_t *o = observed; *o != 0; o++) {
        PxRecord *rec = nullptr;
        short got = pb_GetPyxo(model, *o, &rec, 0);
        if (got != 0 || rec == nullptr)
            return kb::storeFailed(model, got, HC_ID_ADD_EX, "second");
        pb_StorePyxo(model, *o, rec, 0);
    }
    for (const int32_t *t = targets; *t != 0; t++)
        if (learnTarget(model, *t, observed) != 0)
            return -1;
    return 0;
}
HC_BOUNDARY(HC_ID_ADD_EX, 0)

short io_AddChild(ModelHandle *model, int32_t id, int32_t childId)
try {
    if (model != nullptr && (id == 0 || childId == 0))
        return HC_ERR_RANGE;
    return kb::withAgent(
        model, id, HC_ID_ADD_CHILD,
        [&](PxRecord **rec) -> short {
            return io_AddChildItem(model, rec, childId) == 0 ? 0 : kb::passOn(model, HC_ID_ADD_CHILD);
        },
        "Second");
}
HC_BOUNDARY(HC_ID_ADD_CHILD, 0)

short hm_AttachOutput(ModelHandle *model, int32_t id)
try {
    if (model == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, HC_ID_OUTPUT, 0);
    if (model->sysOutId == 0) {
        int32_t sys = 0;
        short made = hc_hmCreatePx(model, HC_SYS_OUT_NAME, &sys);
        if (made != 0 && made != 3)
            return kb::passOn(model, HC_ID_OUTPUT);
        model->sysOutId = sys;
    }
    /* Only a new link makes one more output. */
    int32_t links = model->childLinks;
    if (io_AddChild(model, model->sysOutId, id) != 0)
        return kb::passOn(model, HC_ID_OUTPUT);
    if (model->childLinks != links)
        model->outputCount++;
    return 0;
}
HC_BOUNDARY(HC_ID_OUTPUT, 0)

short hm_DetachOutput(ModelHandle *model, int32_t id)
try {
    if (model == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, HC_ID_OUTPUT, 0);
    if (model->sysOutId == 0)
        return HC_ERR_NOT_FOUND;
    short r = px_DetachChild(model, model->sysOutId, id);
    if (r < 0)
        return kb::passOn(model, HC_ID_OUTPUT);
    if (r == 0 && model->outputCount > 0)
        model->outputCount--;
    return r;
}
HC_BOUNDARY(HC_ID_OUTPUT, 0)

namespace {

/* Adds the agents of the index keys from the first not below prefix, as
 * long as they contain prefix. */
short collectByName(ModelHandle *model, const char *prefix, std::vector<int32_t> &ids)
{
    char key[BT_KEY_LEN + 1] = {0};
    int32_t labelNo = 0;
    short r = cherche_sup(model->nameIndex, prefix, key, &labelNo);
    while (r == 1 && txt_Find(key, prefix) >= 0) {
        LabelRecord label;
        if (lire_label(model, &label, labelNo) != 0)
            return kb::passOn(model, HC_ID_OUTPUT_LIST);
        if (label.pxId != 0 && std::find(ids.begin(), ids.end(), label.pxId) == ids.end())
            ids.push_back(label.pxId);
        r = cle_suiv(model->nameIndex, key, &labelNo);
    }
    return r < 0 ? kb::passOn(model, HC_ID_OUTPUT_LIST) : 0;
}

} // namespace

short hc_hmGetOutputIdList(ModelHandle *model, int32_t **ids, int32_t *count)
try {
    if (count != nullptr)
        *count = 0;
    if (ids != nullptr)
        *ids = nullptr;
    if (model == nullptr || ids == nullptr || count == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, HC_ID_OUTPUT_LIST, 0);
    if (model->sysOutId == 0) {
        int32_t sys = 0;
        short r = hc_hmGetIdPyx(model, HC_SYS_OUT_NAME, &sys);
        if (r < 0)
            return kb::passOn(model, HC_ID_OUTPUT_LIST);
        if (r == 0)
            model->sysOutId = sys;
    }
    std::vector<int32_t> list;
    if (model->sysOutId != 0) {
        PxRecord *sys = nullptr;
        short got = pb_GetPyxo(model, model->sysOutId, &sys, 0);
        if (got != 0 || sys == nullptr)
            return kb::storeFailed(model, got, HC_ID_OUTPUT_LIST);
        bool sound = kb::recordSound(model, sys);
        if (sound)
            for (long i = 0; i < sys->childCount; i++) {
                PxChild c;
                memcpy(&c, reinterpret_cast<const uint8_t *>(sys) + sys->childOffset + i * HC_PX_CHILD_SIZE, sizeof c);
                list.push_back(c.agentId);
            }
        pb_StorePyxo(model, model->sysOutId, sys, 0);
        if (!sound)
            return kb::fault(model, HC_ERR_RECORD_SIZE, HC_ID_OUTPUT_LIST, model->sysOutId);
    } else {
        if (collectByName(model, "O:", list) != 0 || collectByName(model, "o:", list) != 0)
            return -1;
        if (list.empty())
            return HC_ERR_NOT_FOUND;
    }
    void *block = nullptr;
    if (hcMemAlloc(&block, 4 * (long)list.size() + 4) != 0 || block == nullptr)
        return kb::fault(model, HC_ERR_NO_MEMORY, HC_ID_OUTPUT_LIST, 0);
    int32_t *out = static_cast<int32_t *>(block);
    std::copy(list.begin(), list.end(), out);
    out[list.size()] = 0;
    *ids = out;
    *count = (int32_t)list.size();
    return 0;
}
HC_BOUNDARY(HC_ID_OUTPUT_LIST, 0)

float hm_EntryWeight(ModelHandle *model, int32_t examples, int32_t lowest, int32_t coCount, int32_t itemCount)
{
    /* A target without an example gives its entries no weight. */
    if (model == nullptr || examples <= 0)
        return 0.0f;
    int32_t d = model->exampleCount - examples;
    if (d == 0)
        d = 1;
    float p = 100.0f * (float)coCount / (float)examples;
    if (model->outputCount <= 1)
        return p;
    float q = 100.0f * ((float)lowest - (float)coCount) / (float)d;
    float g = (float)(model->outputCount - 1) * q + p;
    float w = g == 0.0f ? p * 15000.0f : p * 100.0f / g;
    return w * (float)itemCount;
}

short hm_ComputeWeights(ModelHandle *model, PxRecord *rec)
try {
    if (model == nullptr || rec == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, HC_ID_COMPUTE_WEIGHTS, 0);
    int32_t count = 0, offset = 0;
    short kind = 0;
    io_SelectList(rec, 45, &count, &offset, &kind);
    if (kb::listBytes(rec, offset, count) < 0)
        return kb::fault(model, HC_ERR_RECORD_SIZE, HC_ID_COMPUTE_WEIGHTS, rec->id);
    uint8_t *bytes = reinterpret_cast<uint8_t *>(rec);
    long pos = offset;
    for (int32_t e = 0; e < count; e++) {
        PxListEntry head;
        memcpy(&head, bytes + pos, sizeof head);
        int32_t lowest = INT32_MAX;
        for (long k = 0; k < head.itemCount; k++) {
            PxItem item;
            memcpy(&item, bytes + pos + HC_PX_ENTRY_HEAD + k * HC_PX_ITEM_SIZE, sizeof item);
            int32_t occ = 0;
            if (item.agentId == rec->id) {
                occ = rec->occurrences;
            } else {
                PxRecord *a = nullptr;
                short got = pb_GetPyxo(model, item.agentId, &a, 0);
                if (got != 0 || a == nullptr)
                    return kb::storeFailed(model, got, HC_ID_COMPUTE_WEIGHTS);
                occ = a->occurrences;
                pb_StorePyxo(model, item.agentId, a, 0);
            }
            lowest = std::min(lowest, occ);
        }
        head.weight = hm_EntryWeight(model, rec->examples, lowest, head.coCount, head.itemCount);
        memcpy(bytes + pos, &head, sizeof head);
        pos += HC_PX_ENTRY_HEAD + (long)head.itemCount * HC_PX_ITEM_SIZE;
    }
    return 0;
}
HC_BOUNDARY(HC_ID_COMPUTE_WEIGHTS, 0)

short hm_UpdatePxWeight(ModelHandle *model, int32_t id)
try {
    return kb::withAgent(model, id, HC_ID_UPDATE_PX_WEIGHT, [&](PxRecord **rec) -> short {
        return hm_ComputeWeights(model, *rec) == 0 ? 0 : kb::passOn(model, HC_ID_UPDATE_PX_WEIGHT);
    });
}
HC_BOUNDARY(HC_ID_UPDATE_PX_WEIGHT, 0)

short hc_hmUpdateWeight(ModelHandle *model)
try {
    if (model == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, HC_ID_UPDATE_WEIGHT, 0);
    int32_t *ids = nullptr, count = 0;
    short r = hc_hmGetOutputIdList(model, &ids, &count);
    if (r != 0)
        return r;
    for (int32_t i = 0; i < count && r == 0; i++)
        r = hm_UpdatePxWeight(model, ids[i]);
    void *block = ids;
    hcMemFree(&block);
    return r;
}
HC_BOUNDARY(HC_ID_UPDATE_WEIGHT, 0)

short io_SelectList(const PxRecord *rec, short kind, int32_t *count, int32_t *offset, short *foundKind)
{
    int32_t n = 0, at = 0;
    short found = 0;
    if (rec != nullptr) {
        if (kind == HC_PX_NEZ && rec->nezCount > 0) {
            n = rec->nezCount;
            at = rec->nezOffset;
            found = HC_PX_NEZ;
        } else if (kind == HC_PX_CEZ && rec->cezCount > 0) {
            n = rec->cezCount;
            at = rec->cezOffset;
            found = HC_PX_CEZ;
        } else if (kind == 45) {
            n = rec->nezCount + rec->cezCount;
            at = rec->nezCount > 0 ? rec->nezOffset : rec->cezOffset;
            found = (short)((rec->nezCount > 0 ? HC_PX_NEZ : 0) + (rec->cezCount > 0 ? HC_PX_CEZ : 0));
        }
    }
    if (count != nullptr)
        *count = n;
    if (offset != nullptr)
        *offset = at;
    if (foundKind != nullptr)
        *foundKind = found;
    return found;
}

void io_SetItemMarks(char *entry, uint8_t value)
{
    if (entry == nullptr)
        return;
    PxListEntry head;
    memcpy(&head, entry, sizeof head);
    for (long k = 0; k < head.itemCount; k++)
        entry[HC_PX_ENTRY_HEAD + k * HC_PX_ITEM_SIZE + 3] = (char)value;
}
