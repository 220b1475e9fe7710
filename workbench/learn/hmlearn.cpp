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
#include <atomic>
#include <iterator>
#include <unordered_map>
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
void splitEntry(const kb::Entry &e, uint8_t markedKind, std::vector<kb::Entry> &marked,
                std::vector<kb::Entry> &unmarked)
{
    {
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

/* True when every item of e is marked (splitEntry leaves no unmarked part). */
bool wholeMarked(const kb::Entry &e)
{
    for (const PxItem &it : e.items)
        if (it.itemMark == 0)
            return false;
    return !e.items.empty();
}

/* Makes e the marked part splitEntry would make of it when every item is
 * marked, in place. */
void markWhole(kb::Entry &e, uint8_t markedKind)
{
    PxListEntry head{};
    head.headLength = e.head.headLength;
    head.spare4 = e.head.spare4;
    head.entryKind = e.head.entryKind;
    head.spare6 = e.head.spare6;
    head.listKind = markedKind;
    head.coCount = e.head.coCount + 1;
    e.head = head;
    for (PxItem &it : e.items)
        it.itemMark = 0;
}

void splitEntries(const std::vector<kb::Entry> &list, uint8_t markedKind, std::vector<kb::Entry> &marked,
                  std::vector<kb::Entry> &unmarked)
{
    for (const kb::Entry &e : list)
        splitEntry(e, markedKind, marked, unmarked);
}

/* Working lists of learning on this thread, kept from one example to the
 * next (learning does not start learning). */
struct LearnRoom {
    std::vector<kb::Entry> nez, cez, newNez, newCez, unmarked;
    std::vector<int32_t> seen, touched, frontNodes;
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

/* Matches observed agent id against the target's lists (mark(id): 1 an
 * item of the Cez list marked, 2 one of the Nez list, 0 none); a new one
 * goes to the fresh entry and gets the target as a child. */
template <typename Mark>
short matchObserved(ModelHandle *model, int32_t targetId, int32_t id, Mark mark, bool *foundNez, bool *foundCez,
                    kb::Entry &fresh)
{
    PxRecord *o = nullptr;
    short got = pb_GetPyxo(model, id, &o, 1);
    if (got != 0 || o == nullptr)
        return kb::storeFailed(model, got, HC_ID_ADD_EX, "second");
    short r = 0;
    int found = mark(id);
    if (found == 1) {
        *foundCez = true;
    } else if (found == 2) {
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

std::atomic<bool> listsHeldOn{true};

bool zeroBits(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    return bits == 0;
}

/* A target's lists as learning keeps them between examples while they are
 * held: the Nez list as it is, the Cez list as entries chained in list
 * order with the entry of each agent, so that an example touches only the
 * entries of the agents it observes. The record is written from it when
 * the store needs the record (settle). Only clean lists are held (no item
 * marked, no weight, no entry state, no agent twice): a split then leaves
 * every untouched entry's bytes as they are. */
struct HeldTarget {
    struct Node {
        kb::Entry entry;
        int32_t prev = -1, next = -1;
        int64_t key = 0; /* grows along the list */
        bool touched = false;
    };
    std::vector<kb::Entry> nez;
    std::vector<Node> nodes;
    std::vector<int32_t> spare; /* nodes out of the list */
    int32_t first = -1, last = -1;
    int64_t lowKey = 0, highKey = 0;
    std::unordered_map<int32_t, int32_t> nodeOf; /* Cez agent -> node */
    long listBytes = 0; /* the Nez and Cez runs' bytes in the record */
    long entries = 0, items = 0;
    long usedSize = 0, varOffset = 0; /* as the record would have them */

    int32_t newNode()
    {
        if (!spare.empty()) {
            int32_t n = spare.back();
            spare.pop_back();
            nodes[(size_t)n] = Node{};
            return n;
        }
        nodes.emplace_back();
        return (int32_t)nodes.size() - 1;
    }
    void pushFront(int32_t n)
    {
        Node &x = nodes[(size_t)n];
        x.key = --lowKey;
        x.prev = -1;
        x.next = first;
        if (first >= 0)
            nodes[(size_t)first].prev = n;
        first = n;
        if (last < 0)
            last = n;
    }
    void pushBack(int32_t n)
    {
        Node &x = nodes[(size_t)n];
        x.key = ++highKey;
        x.next = -1;
        x.prev = last;
        if (last >= 0)
            nodes[(size_t)last].next = n;
        last = n;
        if (first < 0)
            first = n;
    }
    /* Takes node n out of the list, its entry kept (to be pushed again). */
    void detach(int32_t n)
    {
        Node &x = nodes[(size_t)n];
        (x.prev >= 0 ? nodes[(size_t)x.prev].next : first) = x.next;
        (x.next >= 0 ? nodes[(size_t)x.next].prev : last) = x.prev;
    }
    void unlink(int32_t n)
    {
        detach(n);
        nodes[(size_t)n].entry = kb::Entry{};
        spare.push_back(n);
    }
    /* A new Cez node of entry e (moved), its agents pointing at it. */
    int32_t adopt(kb::Entry &&e)
    {
        int32_t n = newNode();
        for (const PxItem &it : e.items)
            nodeOf[it.agentId] = n;
        nodes[(size_t)n].entry = std::move(e);
        return n;
    }
};

long entryBytes(const kb::Entry &e)
{
    return HC_PX_ENTRY_HEAD + HC_PX_ITEM_SIZE * (long)e.items.size();
}

/* Takes the lists of a clean, sound record; false when they are not clean. */
bool holdFrom(const PxRecord *t, std::vector<kb::Entry> &nez, std::vector<kb::Entry> &cez, HeldTarget &h)
{
    std::vector<int32_t> agents;
    for (const std::vector<kb::Entry> *list : {&nez, &cez})
        for (const kb::Entry &e : *list) {
            if (!zeroBits(e.head.weight) || e.head.entryState != 0)
                return false;
            for (const PxItem &it : e.items) {
                if (it.itemMark != 0)
                    return false;
                agents.push_back(it.agentId);
            }
        }
    std::sort(agents.begin(), agents.end());
    if (std::adjacent_find(agents.begin(), agents.end()) != agents.end())
        return false;
    h.nodeOf.reserve(agents.size());
    h.nez = std::move(nez);
    for (kb::Entry &e : cez)
        h.pushBack(h.adopt(std::move(e)));
    h.listBytes = HC_PX_ENTRY_HEAD * ((long)t->nezCount + t->cezCount) +
                  HC_PX_ITEM_SIZE * ((long)t->nezItemCount + t->cezItemCount);
    h.entries = (long)t->nezCount + t->cezCount;
    h.items = (long)t->nezItemCount + t->cezItemCount;
    h.usedSize = t->usedSize;
    h.varOffset = t->varOffset;
    return true;
}

/* The held targets of one model; the store owns it. */
class HeldLearning : public PbHeldLists {
public:
    explicit HeldLearning(ModelHandle *model) : model_(model) {}
    short settle(int32_t id, PxRecord **record) override
    {
        auto at = targets_.find(id);
        if (at == targets_.end())
            return 0;
        HeldTarget &h = at->second;
        std::vector<kb::Entry> cez;
        cez.reserve((size_t)(h.entries - (long)h.nez.size()));
        for (int32_t n = h.first; n >= 0; n = h.nodes[(size_t)n].next)
            cez.push_back(std::move(h.nodes[(size_t)n].entry));
        short r = kb::writeLists(model_, record, h.nez, cez, HC_ID_REFINE_LISTS);
        targets_.erase(at);
        return r;
    }
    void drop(int32_t id) override { targets_.erase(id); }
    HeldTarget *find(int32_t id)
    {
        auto at = targets_.find(id);
        return at == targets_.end() ? nullptr : &at->second;
    }
    HeldTarget &make(int32_t id)
    {
        HeldTarget &h = targets_[id];
        h = HeldTarget{};
        return h;
    }

private:
    ModelHandle *model_;
    std::unordered_map<int32_t, HeldTarget> targets_;
};

HeldLearning *heldLearning(ModelHandle *model)
{
    if (pb_HeldLists(model) == nullptr)
        pb_SetHeldLists(model, new HeldLearning(model));
    return static_cast<HeldLearning *>(pb_HeldLists(model));
}

/* One example for a target whose lists are held: the lists refineLists
 * would write, in the held form (the marks are set in its entries; touched
 * lists the Cez nodes with a mark). The target's counters are left to the
 * caller. */
void refineHeld(ModelHandle *model, const PxRecord *t, HeldTarget &h, std::vector<int32_t> &touched, bool foundNez,
                kb::Entry &fresh)
{
    long size = fresh.items.empty() ? 0 : entryBytes(fresh);
    if (h.usedSize + size > kb::sizeLimit(model))
        hc_SetSizeWarning(model);
    LearnRoom &room = learnRoom();
    /* The parts that go to the front of the Cez list, in order. */
    std::vector<kb::Entry> &front = room.newCez, &newNez = room.newNez;
    front.clear();
    newNez.clear();
    if (foundNez) {
        splitEntries(h.nez, HC_PX_NEZ, newNez, front);
    } else {
        for (kb::Entry &e : h.nez) {
            e.head.listKind = HC_PX_CEZ;
            front.push_back(std::move(e));
        }
    }
    h.nez.swap(newNez);
    /* The nodes of the front parts, in order: the Nez list's unmarked
     * parts, then the marked parts of the touched entries in list order. */
    std::vector<int32_t> &frontNodes = room.frontNodes;
    frontNodes.clear();
    for (kb::Entry &e : front)
        frontNodes.push_back(h.adopt(std::move(e)));
    std::sort(touched.begin(), touched.end(),
              [&](int32_t x, int32_t y) { return h.nodes[(size_t)x].key < h.nodes[(size_t)y].key; });
    std::vector<kb::Entry> &rest = room.unmarked;
    for (int32_t n : touched) {
        HeldTarget::Node &x = h.nodes[(size_t)n];
        x.touched = false;
        if (wholeMarked(x.entry)) {
            /* The marked part is the whole entry: its node moves to the
             * front as it is, its agents still pointing at it. */
            markWhole(x.entry, HC_PX_CEZ);
            h.detach(n);
            frontNodes.push_back(n);
            continue;
        }
        rest.clear();
        front.clear();
        splitEntry(x.entry, HC_PX_CEZ, front, rest);
        h.nodes[(size_t)n].entry = std::move(rest.front());
        frontNodes.push_back(h.adopt(std::move(front.front())));
    }
    touched.clear();
    for (size_t i = frontNodes.size(); i-- > 0;)
        h.pushFront(frontNodes[i]);
    if (!fresh.items.empty()) {
        fresh.head.listKind = HC_PX_CEZ;
        h.items += (long)fresh.items.size();
        h.pushBack(h.adopt(std::move(fresh)));
    }
    /* The sizes writeLists would give the record. */
    h.entries = (long)h.nez.size() + (long)(h.nodes.size() - h.spare.size());
    long listBytes = HC_PX_ENTRY_HEAD * h.entries + HC_PX_ITEM_SIZE * h.items;
    long shift = listBytes - h.listBytes;
    h.listBytes = listBytes;
    h.varOffset += shift;
    if (model->layout == HC_LAYOUT_LARGE) {
        PxRecord counts = *t;
        counts.nezCount = (int32_t)h.entries;
        counts.cezCount = 0;
        counts.nezItemCount = (int32_t)h.items;
        counts.cezItemCount = 0;
        h.usedSize = h.varOffset + (long)pb_VarPartLength(&counts);
    } else {
        h.usedSize += shift;
    }
    if (h.usedSize > kb::sizeLimit(model))
        hc_SetSizeWarning(model);
    if (h.usedSize > hc_SummaryMaxPxSize(&model->labels[0]))
        hc_SummarySetMaxPxSize(&model->labels[0], (int32_t)h.usedSize);
}

/* Takes the marks of a failed example out of the held lists. */
void unmarkHeld(HeldTarget &h, std::vector<int32_t> &touched)
{
    for (int32_t n : touched) {
        h.nodes[(size_t)n].touched = false;
        for (PxItem &it : h.nodes[(size_t)n].entry.items)
            it.itemMark = 0;
    }
    touched.clear();
    for (kb::Entry &e : h.nez)
        for (PxItem &it : e.items)
            it.itemMark = 0;
}

/* One example for target id. */
short learnTarget(ModelHandle *model, int32_t id, const int32_t *observed)
{
    model->newPxMade = 0;
    HeldLearning *held = listsHeldOn.load(std::memory_order_relaxed) && model != nullptr && model->store != nullptr
                             ? heldLearning(model)
                             : nullptr;
    HeldTarget *h = held != nullptr && pb_ListsHeld(model, id) ? held->find(id) : nullptr;
    PxRecord *t = nullptr;
    /* Lists held but no longer kept by this learning are settled by the get. */
    short got = h != nullptr ? pb_GetHeldPyxo(model, id, &t) : pb_GetPyxo(model, id, &t, 1);
    if (got != 0 || t == nullptr)
        return kb::storeFailed(model, got, HC_ID_ADD_EX, "first");
    short r = 0;
    LearnRoom &room = learnRoom();
    std::vector<kb::Entry> &nez = room.nez, &cez = room.cez;
    nez.clear();
    cez.clear();
    bool foundNez = false, foundCez = false, madeHeld = false;
    kb::Entry fresh;
    std::vector<int32_t> &seen = room.seen;
    seen.clear();
    if (!kb::recordSound(model, t) || (h == nullptr && !kb::readRun(t, nez, cez))) {
        r = kb::fault(model, HC_ERR_RECORD_SIZE, HC_ID_ADD_EX, id);
    } else if (t->examples == 0 && t->nezCount + t->cezCount != 0) {
        /* Lists without an example were defined: learning would lose them. */
        r = kb::fault(model, HC_ERR_LEARN_DEFINED, HC_ID_ADD_EX, id);
    } else if (t->nezCount + t->cezCount == 0 && hm_AttachOutput(model, id) != 0) {
        r = kb::fault(model, 94, HC_ID_ADD_EX, 0);
    } else if (h == nullptr && held != nullptr && t->examples != 0) {
        /* From the second example on, the lists are held when clean. */
        h = &held->make(id);
        madeHeld = true;
        if (!holdFrom(t, nez, cez, *h)) {
            held->drop(id);
            h = nullptr;
            madeHeld = false;
        }
    }
    std::vector<int32_t> &touched = room.touched;
    touched.clear();
    auto markList = [&](int32_t a) -> int {
        if (markItem(cez, a))
            return 1;
        return markItem(nez, a) ? 2 : 0;
    };
    auto markHeld = [&](int32_t a) -> int {
        auto at = h->nodeOf.find(a);
        if (at == h->nodeOf.end())
            return markItem(h->nez, a) ? 2 : 0;
        HeldTarget::Node &x = h->nodes[(size_t)at->second];
        for (PxItem &it : x.entry.items)
            if (it.agentId == a) {
                it.itemMark = 1;
                break;
            }
        if (!x.touched) {
            x.touched = true;
            touched.push_back(at->second);
        }
        return 1;
    };
    for (const int32_t *o = observed; r == 0 && *o != 0; o++) {
        /* The target itself and an agent given twice are observed once. */
        if (*o == id || std::find(seen.begin(), seen.end(), *o) != seen.end())
            continue;
        seen.push_back(*o);
        r = h != nullptr ? matchObserved(model, id, *o, markHeld, &foundNez, &foundCez, fresh)
                         : matchObserved(model, id, *o, markList, &foundNez, &foundCez, fresh);
    }
    if (h != nullptr) {
        if (r == 0) {
            refineHeld(model, t, *h, touched, foundNez, fresh);
            t->occurrences++;
            t->examples++;
            pb_HoldLists(model, id);
        } else if (madeHeld) {
            held->drop(id);
        } else {
            unmarkHeld(*h, touched);
        }
    } else if (r == 0) {
        r = refineLists(model, &t, nez, cez, foundNez, foundCez, fresh);
    }
    short stored = pb_StorePyxo(model, id, t, 1);
    if (r == 0 && stored != 0)
        r = kb::storeFailed(model, stored, HC_ID_ADD_EX, "second");
    if (r == 0)
        model->exampleCount++;
    return r;
}

} // namespace

void hm_SetListsHeld(bool on) { listsHeldOn.store(on, std::memory_order_relaxed); }

short hc_hmAddEx(ModelHandle *model, const int32_t *targets, const int32_t *observed)
try {
    if (model == nullptr || targets == nullptr || observed == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, HC_ID_ADD_EX, 0);
    /* Every observed agent must exist before anything is learnt: a link
     * added to some of them only would point at a target that does not
     * name them. */
    for (const int32_t *o = observed; *o != 0; o++) {
        PxRecord *rec = nullptr;
        short got = pb_CheckPyxo(model, *o, &rec);
        if (got != 0 || rec == nullptr)
            return kb::storeFailed(model, got, HC_ID_ADD_EX, "second");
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
