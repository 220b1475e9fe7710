/* pxdestroy.cpp - removing agents and references while both directions of
 * every reference stay consistent: an agent's Nez and Cez lists name other
 * agents, and every agent so named keeps the naming agent in its child
 * list. io_DestroyPx deletes one agent with its names; px_PurgeEntries
 * drops the entries naming a given agent; px_PurgeLearned drops the
 * references to learned agents; px_DetachChild and px_RemoveChildItem take
 * one child out of a child list.
 *
 * A purge never stops on a missing back-reference. A destroy that stops
 * early leaves the agent in place with the references removed so far.
 */
#include "hclearn.h"

#include "hcagent.h"
#include "hcbtree.h"
#include "hcerror.h"
#include "hcguard.h"
#include "hclabel.h"
#include "hcstore.h"
#include "kbint.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

void addUnique(std::vector<int32_t> &ids, int32_t id)
{
    if (std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.push_back(id);
}

// Returns a copy of the ids, so callers can remove children from the record while they go through
// the result.
std::vector<int32_t> childrenOf(const PxRecord *rec)
{
    std::vector<int32_t> ids;
    for (long i = 0; i < rec->childCount; i++) {
        PxChild c;
        memcpy(&c, reinterpret_cast<const uint8_t *>(rec) + rec->childOffset + i * HC_PX_CHILD_SIZE, sizeof c);
        ids.push_back(c.agentId);
    }
    return ids;
}

bool names(const kb::Entry &e, int32_t id)
{
    for (const PxItem &it : e.items)
        if (it.agentId == id)
            return true;
    return false;
}

/* True when agent id can be fetched and has learned something. */
bool learned(ModelHandle *model, int32_t id, const PxRecord *self)
{
    // The agent being worked on is judged from the record in hand instead of being fetched a
    // second time.
    if (self != nullptr && id == self->id)
        return self->examples != 0 || self->occurrences != 0;
    PxRecord *a = nullptr;
    // An agent that cannot be fetched counts as not learned, so references to it are left alone.
    if (hc_PxTryFetch(model, id, &a) != 0 || a == nullptr)
        return false;
    bool l = a->examples != 0 || a->occurrences != 0;
    hc_PxRelease(model, id, a, 0);
    return l;
}

} // namespace

// Undoes io_AddChildItem on a record the caller holds. It stops at the first match, which is
// enough because that function does not list a child twice. The other agent's lists are not
// touched.
short px_RemoveChildItem(ModelHandle *model, PxRecord *rec, int32_t childId)
{
    if (model == nullptr || rec == nullptr)
        return HC_ERR_NOT_FOUND;
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(rec);
    for (long i = 0; i < rec->childCount; i++) {
        long at = rec->childOffset + i * HC_PX_CHILD_SIZE;
        PxChild c;
        memcpy(&c, bytes + at, sizeof c);
        if (c.agentId != childId)
            continue;
        // Closes the gap by moving down what follows the item. If items took 8 bytes and the list
        // began at 200, removing the second would move the bytes from 216 down to 208.
        kb::shiftTail(rec, at + HC_PX_CHILD_SIZE, -HC_PX_CHILD_SIZE);
        long itemSize = std::max<long>(model->childItemSize, HC_PX_CHILD_SIZE);
        rec->usedSize -= (int32_t)(itemSize - HC_PX_CHILD_SIZE);
        rec->childCount--;
        // An empty list has offset 0, as in a new record; io_AddChildItem sets the offset again
        // with the first child.
        if (rec->childCount == 0)
            rec->childOffset = 0;
        if (model->childLinks > 0)
            model->childLinks--;
        return 0;
    }
    return HC_ERR_NOT_FOUND;
}

// Fetches agent pxId and removes childId from its child list. HC_ERR_NOT_FOUND means that the link
// was not there, which px_DetachFromItems accepts as normal.
short px_DetachChild(ModelHandle *model, int32_t pxId, int32_t childId)
try {
    return kb::withAgent(model, pxId, HC_ID_DETACH_CHILD, [&](PxRecord **rec) -> short {
        if (!kb::recordSound(model, *rec))
            return kb::fault(model, HC_ERR_RECORD_SIZE, HC_ID_DETACH_CHILD, pxId);
        return px_RemoveChildItem(model, *rec, childId);
    });
}
HC_BOUNDARY(HC_ID_DETACH_CHILD, 0)

short px_DetachFromItems(ModelHandle *model, PxRecord *rec, int32_t pxId)
{
    std::vector<kb::Entry> nez, cez;
    if (model == nullptr || rec == nullptr || !kb::readRun(rec, nez, cez))
        return kb::fault(model, HC_ERR_RECORD_SIZE, HC_ID_DESTROY_PX, pxId);
    // Both lists are now copies outside the record, so the loop can go on while px_RemoveChildItem
    // moves bytes in that same record.
    nez.insert(nez.end(), cez.begin(), cez.end());
    for (const kb::Entry &e : nez)
        for (const PxItem &it : e.items) {
            if (it.agentId == rec->id) {
                /* The agent names itself: its own child list, in hand. */
                px_RemoveChildItem(model, rec, pxId);
                continue;
            }
            short r = px_DetachChild(model, it.agentId, pxId);
            /* An agent named twice has the naming agent once as a child. */
            if (r != 0 && r != HC_ERR_NOT_FOUND)
                return r;
        }
    return 0;
}

// The same purge for an agent known only by its id. Mind the order of the arguments: pxId is the
// agent whose lists are edited, gone the one they no longer name.
short px_PurgeRefsOf(ModelHandle *model, int32_t pxId, int32_t gone)
try {
    return kb::withAgent(model, pxId, HC_ID_PURGE_REFS,
                         [&](PxRecord **rec) -> short { return px_PurgeEntries(model, *rec, gone); });
}
HC_BOUNDARY(HC_ID_PURGE_REFS, 0)

short px_PurgeEntries(ModelHandle *model, PxRecord *rec, int32_t gone)
try {
    if (model == nullptr || rec == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, HC_ID_PURGE_ENTRIES, 0);
    std::vector<kb::Entry> nez, cez;
    if (!kb::recordSound(model, rec) || !kb::readRun(rec, nez, cez))
        return kb::fault(model, HC_ERR_RECORD_SIZE, HC_ID_PURGE_ENTRIES, rec->id);
    /* How often each agent is named in the whole run. */
    auto countIn = [&](int32_t id) {
        long n = 0;
        for (const std::vector<kb::Entry> *list : {&nez, &cez})
            for (const kb::Entry &e : *list)
                for (const PxItem &it : e.items)
                    n += it.agentId == id;
        return n;
    };
    std::vector<int32_t> detach;
    bool dropped = false;
    std::vector<kb::Entry> keptNez, keptCez;
    for (int list = 0; list < 2; list++) {
        for (const kb::Entry &e : list == 0 ? nez : cez) {
            // An entry is kept or dropped whole: one item naming gone takes the entry's other
            // items with it. For gone = 7, an entry naming 4 and 7 disappears, while one naming 4
            // and 9 stays.
            if (!names(e, gone)) {
                (list == 0 ? keptNez : keptCez).push_back(e);
                continue;
            }
            dropped = true;
            for (const PxItem &it : e.items)
                if (it.agentId != gone && countIn(it.agentId) == 1)
                    addUnique(detach, it.agentId);
        }
    }
    // Without a match the record is not rewritten, and callers get 0 just as after a real purge.
    if (!dropped)
        return 0;
    /* Dropping entries only shrinks the record: it stays where it is. */
    PxRecord *r = rec;
    // The lists are written before any child link is removed, so a failure here leaves the links
    // of the other agents as they were.
    if (kb::writeLists(model, &r, keptNez, keptCez, HC_ID_PURGE_ENTRIES) != 0)
        return -1;
    // The link that gone itself holds to this agent is not handled here. px_PurgeLearned removes
    // it after the call, and in io_DestroyPx the agent called gone is deleted anyway.
    for (int32_t id : detach) {
        if (id == rec->id)
            px_RemoveChildItem(model, rec, rec->id);
        else
            px_DetachChild(model, id, rec->id);
    }
    return 0;
}
HC_BOUNDARY(HC_ID_PURGE_ENTRIES, 0)

short px_PurgeLearned(ModelHandle *model, PxRecord *rec)
try {
    // A missing or unsound record is passed over with 0, so the caller cannot tell it from one
    // that had nothing to purge.
    if (model == nullptr || rec == nullptr || !kb::recordSound(model, rec))
        return 0;
    /* A learned child goes, and with it its entries naming rec. */
    for (int32_t id : childrenOf(rec)) {
        if (!learned(model, id, rec))
            continue;
        px_RemoveChildItem(model, rec, id);
        if (id == rec->id)
            px_PurgeEntries(model, rec, id);
        else
            px_PurgeRefsOf(model, id, rec->id);
    }
    // The lists are read anew each round because px_PurgeEntries rewrites them. Each round removes
    // the entries of one learned agent, so the loop ends: with learned agents 4 and 9 in separate
    // entries, the first two rounds drop them and the third finds none.
    for (;;) {
        std::vector<kb::Entry> nez, cez;
        if (!kb::readRun(rec, nez, cez))
            return 0;
        nez.insert(nez.end(), cez.begin(), cez.end());
        // 0 can stand for none found because agent ids start at 1.
        int32_t found = 0;
        for (const kb::Entry &e : nez) {
            for (const PxItem &it : e.items)
                if (learned(model, it.agentId, rec)) {
                    found = it.agentId;
                    break;
                }
            if (found != 0)
                break;
        }
        if (found == 0)
            return 0;
        // A failed purge has to end the loop, or the next round would find the same agent again
        // and never finish.
        if (px_PurgeEntries(model, rec, found) != 0)
            return 0;
        /* The learned agent is no longer named here: both directions go. */
        if (found == rec->id)
            px_RemoveChildItem(model, rec, found);
        else
            px_DetachChild(model, found, rec->id);
    }
}
HC_BOUNDARY(HC_ID_PURGE_ENTRIES, 0)

int32_t ez_CountItem(ModelHandle *model, int32_t pxId, const char *listBase, int entryCount, int32_t *count)
{
    (void)model;
    // Counts items, not entries, so an agent named twice in one entry adds 2. No byte length is
    // passed in, so entryCount must match the entries really present at listBase.
    int32_t n = 0;
    long pos = 0;
    for (int e = 0; listBase != nullptr && e < entryCount; e++) {
        PxListEntry head;
        memcpy(&head, listBase + pos, sizeof head);
        for (long k = 0; k < head.itemCount; k++) {
            PxItem item;
            memcpy(&item, listBase + pos + HC_PX_ENTRY_HEAD + k * HC_PX_ITEM_SIZE, sizeof item);
            n += item.agentId == pxId;
        }
        pos += HC_PX_ENTRY_HEAD + (long)head.itemCount * HC_PX_ITEM_SIZE;
    }
    if (count != nullptr)
        *count = n;
    return n;
}

// Looks through a single entry. Unlike in io_FindEzItem, the offset returned counts from the start
// of the entry. found and itemCount are filled in on a miss as well, while itemOffset is set only
// on a hit; each of the three may be null.
short ez_EntryHasItem(ModelHandle *model, const char *entry, int32_t pxId, char *found, int32_t *itemOffset,
                      int16_t *itemCount)
{
    (void)model;
    if (found != nullptr)
        *found = 0;
    if (entry == nullptr)
        return HC_ERR_NOT_FOUND;
    PxListEntry head;
    memcpy(&head, entry, sizeof head);
    if (itemCount != nullptr)
        *itemCount = (int16_t)head.itemCount;
    for (long k = 0; k < head.itemCount; k++) {
        PxItem item;
        long at = HC_PX_ENTRY_HEAD + k * HC_PX_ITEM_SIZE;
        memcpy(&item, entry + at, sizeof item);
        if (item.agentId == pxId) {
            if (found != nullptr)
                *found = 1;
            if (itemOffset != nullptr)
                *itemOffset = (int32_t)at;
            return 0;
        }
    }
    return HC_ERR_NOT_FOUND;
}

// Follows nextLabel from the given label and removes each name on the way from the index; the
// label records are not rewritten. A label of 0 or less means an empty chain and gives 0.
short px_RemoveNameKeys(ModelHandle *model, int32_t label)
{
    if (model == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, HC_ID_REMOVE_NAME_KEYS, 0);
    /* A chain that comes back on itself is walked once. */
    std::vector<int32_t> seen;
    for (int32_t no = label; no > 0 && std::find(seen.begin(), seen.end(), no) == seen.end();) {
        seen.push_back(no);
        // Reads into the model's shared work label, so whatever a caller had there is overwritten.
        if (lire_label(model, &model->workLabel, no) != 0)
            return kb::passOn(model, HC_ID_REMOVE_NAME_KEYS);
        short r = sup_cle(model->nameIndex, model->workLabel.name);
        if (r > 0)
            return kb::fault(model, 78, HC_ID_REMOVE_NAME_KEYS, r);
        if (r < 0)
            return kb::passOn(model, HC_ID_REMOVE_NAME_KEYS);
        no = model->workLabel.nextLabel;
    }
    return 0;
}

// Clears the references in both directions first, while the record with its lists is still there,
// then the names, and the record last. That way no key is left leading to a removed agent.
short io_DestroyPx(ModelHandle *model, int32_t pxId)
try {
    if (model == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, HC_ID_DESTROY_PX, 0);
    PxRecord *rec = nullptr;
    short got = pb_GetPyxo(model, pxId, &rec, 1);
    if (got != 0 || rec == nullptr)
        return kb::storeFailed(model, got, HC_ID_DESTROY_PX);
    // Used for each failure while the record is still held. It stores the record as changed, so
    // that it matches the references already removed.
    auto giveBack = [&](short r) {
        pb_StorePyxo(model, pxId, rec, 1);
        return r;
    };
    if (!kb::recordSound(model, rec))
        return giveBack(kb::fault(model, HC_ERR_RECORD_SIZE, HC_ID_DESTROY_PX, pxId));
    if (rec->examples != 0 && model->sysOutId != 0 && model->sysOutId != pxId &&
        hm_DetachOutput(model, pxId) < 0)
        return giveBack(-1);
    // Each child names this agent in its lists, so the entries doing so are purged there. An agent
    // that is its own child is handled on the record in hand.
    for (int32_t child : childrenOf(rec)) {
        short r = child == pxId ? px_PurgeEntries(model, rec, pxId) : px_PurgeRefsOf(model, child, pxId);
        if (r != 0)
            return giveBack(r);
    }
    // Now the other direction: the agents that this one names lose it from their child lists.
    short r = px_DetachFromItems(model, rec, pxId);
    if (r != 0)
        return giveBack(r);
    // Copied now because the record is gone after pb_RemovePyxo, while the type is still needed at
    // the end.
    uint8_t type = rec->type;
    // A local label is used because px_RemoveNameKeys overwrites the model's work label, and the
    // main name is needed after that call.
    LabelRecord main;
    if (lire_label(model, &main, rec->label) != 0)
        return giveBack(kb::passOn(model, HC_ID_DESTROY_PX));
    // The further names go before the main one, so if this fails the agent can still be found by
    // its main name.
    if (main.nextLabel > 0 && px_RemoveNameKeys(model, main.nextLabel) != 0)
        return giveBack(-1);
    short gone = sup_cle(model->nameIndex, main.name);
    // Only a negative result stops the removal here; px_RemoveNameKeys treats a positive one as a
    // failure too.
    if (gone < 0)
        return giveBack(kb::passOn(model, HC_ID_DESTROY_PX));
    // From here on the record is not given back, even on failure.
    if (pb_RemovePyxo(model, pxId) != 0)
        return kb::passOn(model, HC_ID_DESTROY_PX);
    if (pxId == model->sysOutId) {
        /* Without the system output agent no agent is an output. */
        model->sysOutId = 0;
        model->outputCount = 0;
    }
    // Agents of type 2 refer to one of type 1 through gcId and fall back to type 0 when it goes.
    // If agent 12 had type 1, an agent of type 2 with gcId 12 becomes type 0, and one with gcId 13
    // keeps its type. Ids that cannot be fetched are skipped.
    if (type == 1) {
        for (int32_t id = 1; id <= model->maxPxId; id++) {
            PxRecord *a = nullptr;
            if (pb_GetPyxo(model, id, &a, 1) != 0 || a == nullptr)
                continue;
            if (a->type == 2 && a->gcId == pxId)
                a->type = 0;
            pb_StorePyxo(model, id, a, 1);
        }
    }
    return 0;
}
HC_BOUNDARY(HC_ID_DESTROY_PX, 0)
