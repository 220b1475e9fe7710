/* hcpxindex.cpp - the entry index of the consultation (hcpxindex.h): the
 * touched agents of the model and, per agent asked for, its entries by
 * the agent their first item names. Offsets are kept from the record's
 * start, so a record that moves in memory (reloaded, grown) keeps its
 * index as long as its lists stay as they were.
 */
#include "hcpxindex.h"

#include <algorithm>
#include <memory>
#include <new>
#include <unordered_map>

namespace {

thread_local int tVarOnly = 0;
thread_local bool tDisabled = false;

/* What locates a record's lists: an index made for one layout is used
 * only for a record of the same layout (and the same generation of
 * lists, see PxIndex::stamp). */
struct Layout {
    int32_t nezCount, cezCount, nezItemCount, cezItemCount, nezOffset, cezOffset, varOffset;
    bool operator==(const Layout &o) const
    {
        return nezCount == o.nezCount && cezCount == o.cezCount && nezItemCount == o.nezItemCount &&
               cezItemCount == o.cezItemCount && nezOffset == o.nezOffset && cezOffset == o.cezOffset &&
               varOffset == o.varOffset;
    }
};
Layout layoutOf(const PxRecord *r)
{
    return Layout{r->nezCount,     r->cezCount,  r->nezItemCount, r->cezItemCount,
                  r->nezOffset,    r->cezOffset, r->varOffset};
}

/* One entry as the index keeps it. */
struct Spot {
    long g;
    long entry; /* offsets from the record's start */
    long items;
    long varOffset;
};

/* The index of one agent's entries. */
struct AgentIndex {
    uint64_t stamp = 0;
    Layout layout{};
    bool made = false;    /* asked for twice under these lists: made */
    bool usable = false;  /* every entry held whole */
    std::vector<int32_t> keys;   /* first items' agents, ascending */
    std::vector<uint32_t> from;  /* spots of keys[k]: from[k] .. from[k + 1] - 1 */
    std::vector<Spot> spots;     /* by key, then by g */
    std::vector<Spot> always;    /* entries without items: always excited */
    std::vector<int32_t> keyOfG; /* by entry: its key's place in keys, -1 none */
    /* By agent id up to the last key, its key's place + 1 (0 none); empty
     * when the keys' ids are too sparse for a table (keys are searched). */
    std::vector<uint32_t> placeOf;
    /* What a deferred question pass needs (hc_PxIndexAskBegin), told once. */
    bool askTold = false;
    bool askSimple = false;
    long askFirst = 0;
    bool askSkipLow = false;
    std::vector<uint8_t> askable; /* by key */
    std::vector<long> firstAt;    /* by key: the first entry a pass visits, -1 none */
};

/* A deferred question pass: the untouched askable agents that record y's
 * entries name first were asked, as of touchedAt agents touched. */
struct Bulk {
    std::shared_ptr<const AgentIndex> ai;
    int32_t y;
    uint32_t touchedAt;
};

} // namespace

struct PxIndex {
    uint64_t stamp = 1; /* the generation of every record's lists */
    bool all = false;   /* every agent counts as touched */
    bool reset = false; /* the variable parts were made fresh since the index was made */
    std::vector<uint32_t> touchedAt; /* by agent: place in touched + 1, 0 untouched */
    std::vector<int32_t> touched;
    std::vector<std::shared_ptr<AgentIndex>> agents; /* by agent id */
    /* Deferred questions since the last reset. askOff: no new pass defers
     * (lists changed, or variable parts of unknown history came back). */
    std::vector<Bulk> bulks;
    bool askOff = false;
    std::vector<uint8_t> askedMark; /* asked where the pass visited */
    std::vector<int32_t> askedList;
    std::vector<uint32_t> cut; /* by agent: bulks before cut - 1 do not hold */
    std::vector<int32_t> cutList;
    /* The pass under way. */
    bool inPass = false;
    Bulk pass;
    std::vector<std::pair<int32_t, long>> passAsks; /* asked by visited entries, with the entry */
    long passNamedAt = -1;                          /* the visited entry whose question came last */
    std::vector<const Spot *> picked;                /* room of one question */
    long built = 0;
};

namespace {

PxIndex *indexOf(ModelHandle *model)
{
    if (model == nullptr)
        return nullptr;
    if (model->pxIndex == nullptr)
        model->pxIndex = new (std::nothrow) PxIndex;
    return model->pxIndex;
}

/* Makes ai from record r: false when an entry is not held whole. */
bool make(AgentIndex &ai, const PxRecord *r)
{
    ai.keys.clear();
    ai.from.clear();
    ai.spots.clear();
    ai.always.clear();
    if (r->nezCount < 0 || r->cezCount < 0 ||
        (long)r->nezCount + r->cezCount > (long)r->allocSize / HC_PX_ENTRY_HEAD)
        return false;
    const size_t n = (size_t)r->nezCount + (size_t)r->cezCount;
    std::vector<PxEntrySpot> at(n);
    if (n > 0 && hc_PxEntrySpots(r, at.data()) != 0)
        return false;
    const uint8_t *base = reinterpret_cast<const uint8_t *>(r);
    std::vector<std::pair<int32_t, Spot>> keyed;
    keyed.reserve(n);
    for (size_t g = 0; g < n; g++) {
        const PxEntrySpot &s = at[g];
        if (s.entry == nullptr)
            return false;
        Spot spot{(long)g, reinterpret_cast<const uint8_t *>(s.entry) - base,
                  reinterpret_cast<const uint8_t *>(s.items) - base, s.varOffset};
        if (s.entry->itemCount <= 0)
            ai.always.push_back(spot);
        else
            keyed.emplace_back(s.items[0].agentId, spot);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    ai.spots.reserve(keyed.size());
    for (size_t i = 0; i < keyed.size(); i++) {
        if (i == 0 || keyed[i].first != keyed[i - 1].first) {
            ai.keys.push_back(keyed[i].first);
            ai.from.push_back((uint32_t)i);
        }
        ai.spots.push_back(keyed[i].second);
    }
    ai.from.push_back((uint32_t)keyed.size());
    ai.placeOf.clear();
    if (!ai.keys.empty() && ai.keys.front() >= 0 &&
        (size_t)ai.keys.back() < 4 * ai.keys.size() + 1024) {
        ai.placeOf.assign((size_t)ai.keys.back() + 1, 0);
        for (size_t k = 0; k < ai.keys.size(); k++)
            ai.placeOf[(size_t)ai.keys[k]] = (uint32_t)k + 1;
    }
    ai.keyOfG.assign(n, -1);
    for (size_t k = 0; k + 1 < ai.from.size(); k++)
        for (uint32_t i = ai.from[k]; i < ai.from[k + 1]; i++)
            ai.keyOfG[(size_t)ai.spots[i].g] = (int32_t)k;
    return true;
}

bool touchedNow(const PxIndex &x, int32_t id)
{
    return id >= 0 && (size_t)id < x.touchedAt.size() && x.touchedAt[(size_t)id] != 0;
}

/* Whether agent id was untouched when `count` agents were touched. */
bool untouchedAt(const PxIndex &x, int32_t id, uint32_t count)
{
    return id < 0 || (size_t)id >= x.touchedAt.size() || x.touchedAt[(size_t)id] == 0 ||
           x.touchedAt[(size_t)id] > count;
}

/* The key place of agent id in ai, -1 when no entry names it first. */
long keyOf(const AgentIndex &ai, int32_t id)
{
    if (!ai.placeOf.empty())
        return id >= 0 && (size_t)id < ai.placeOf.size() ? (long)ai.placeOf[(size_t)id] - 1 : -1;
    auto it = std::lower_bound(ai.keys.begin(), ai.keys.end(), id);
    return it != ai.keys.end() && *it == id ? (long)(it - ai.keys.begin()) : -1;
}

/* The entry at which pass b asked agent id, -1 when it did not. */
long askedAt(const PxIndex &x, const Bulk &b, int32_t id)
{
    const long k = keyOf(*b.ai, id);
    if (k < 0 || b.ai->askable[(size_t)k] == 0 || !untouchedAt(x, id, b.touchedAt))
        return -1;
    return b.ai->firstAt[(size_t)k];
}

/* Whether a deferred mark holds for agent id. */
bool covered(const PxIndex &x, int32_t id)
{
    size_t from = 0;
    if (id >= 0 && (size_t)id < x.cut.size() && x.cut[(size_t)id] != 0)
        from = x.cut[(size_t)id] - 1;
    for (size_t i = from; i < x.bulks.size(); i++)
        if (askedAt(x, x.bulks[i], id) >= 0)
            return true;
    return false;
}

bool askedMarkOf(const PxIndex &x, int32_t id)
{
    return id >= 0 && (size_t)id < x.askedMark.size() && x.askedMark[(size_t)id] != 0;
}

/* Grows a by-agent vector to hold id. */
template <class T> void holdId(std::vector<T> &v, int32_t id)
{
    if ((size_t)id >= v.size())
        v.resize(std::max<size_t>((size_t)id + 1, v.size() * 2), T{});
}

} // namespace

namespace {

[[gnu::noinline]] void touch(ModelHandle *model, int32_t id)
{
    PxIndex *x = indexOf(model);
    if (x == nullptr) {
        return;
    }
    if (id < 0) {
        x->all = true;
        return;
    }
    try {
        holdId(x->touchedAt, id);
        if (x->touchedAt[(size_t)id] != 0)
            return;
        x->touched.push_back(id);
    } catch (const std::bad_alloc &) {
        x->all = true;
        return;
    }
    x->touchedAt[(size_t)id] = (uint32_t)x->touched.size();
}

} // namespace

void hc_PxIndexTouch(ModelHandle *model, int32_t id)
{
    /* An agent touched already: nothing to note (the usual case, as an
     * evaluation decides the same agents' states again and again). */
    if (model != nullptr && model->pxIndex != nullptr && touchedNow(*model->pxIndex, id))
        return;
    touch(model, id);
}

void hc_PxIndexReset(ModelHandle *model)
{
    /* Made here if need be: from now on it knows every agent's state. */
    PxIndex *x = indexOf(model);
    if (x == nullptr)
        return;
    for (int32_t id : x->touched)
        x->touchedAt[(size_t)id] = 0;
    x->touched.clear();
    x->all = false;
    x->reset = true;
    for (int32_t id : x->askedList)
        x->askedMark[(size_t)id] = 0;
    x->askedList.clear();
    for (int32_t id : x->cutList)
        x->cut[(size_t)id] = 0;
    x->cutList.clear();
    x->bulks.clear();
    x->askOff = false;
    x->inPass = false;
}

bool hc_PxIndexNoState(const ModelHandle *model, int32_t id)
{
    const PxIndex *x = model != nullptr && !tDisabled ? model->pxIndex : nullptr;
    return x != nullptr && x->reset && !x->all && !touchedNow(*x, id);
}

void hc_PxIndexForget(ModelHandle *model)
{
    if (PxIndex *x = indexOf(model)) {
        x->all = true;
        x->askOff = true;
    }
}

void hc_PxIndexListsChanged(ModelHandle *model)
{
    if (model == nullptr || model->pxIndex == nullptr)
        return;
    model->pxIndex->stamp++;
    model->pxIndex->askOff = true;
}

void hc_PxIndexFree(ModelHandle *model)
{
    if (model == nullptr)
        return;
    delete model->pxIndex;
    model->pxIndex = nullptr;
}

void hc_PxIndexEnable(int on) { tDisabled = on == 0; }

bool hc_PxIndexExcitable(ModelHandle *model, const PxRecord *rec, long first, long end, std::vector<long> &gs,
                         std::vector<PxEntrySpot> &spots)
try {
    gs.clear();
    spots.clear();
    if (tDisabled || rec == nullptr)
        return false;
    PxIndex *x = indexOf(model);
    if (x == nullptr || x->all)
        return false;
    if (rec->id < 0)
        return false;
    if ((size_t)rec->id >= x->agents.size())
        x->agents.resize((size_t)rec->id + 1);
    std::shared_ptr<AgentIndex> &slot = x->agents[(size_t)rec->id];
    const Layout layout = layoutOf(rec);
    if (!slot || slot->stamp != x->stamp || !(slot->layout == layout)) {
        /* First question under these lists: the caller walks them. A
         * deferred pass may still hold the former index. */
        slot = std::make_shared<AgentIndex>();
        slot->stamp = x->stamp;
        slot->layout = layout;
        return false;
    }
    AgentIndex &ai = *slot;
    if (!ai.made) {
        ai.made = true;
        ai.usable = make(ai, rec);
        x->built++;
    }
    if (!ai.usable)
        return false;

    std::vector<const Spot *> &picked = x->picked;
    picked.clear();
    auto take = [&](size_t k) {
        for (uint32_t i = ai.from[k]; i < ai.from[k + 1]; i++)
            picked.push_back(&ai.spots[i]);
    };
    if (x->touched.size() < ai.keys.size()) {
        auto takeId = [&](int32_t id) {
            const long k = keyOf(ai, id);
            if (k >= 0)
                take((size_t)k);
        };
        for (int32_t id : x->touched)
            takeId(id);
        if (!touchedNow(*x, rec->id))
            takeId(rec->id);
    } else {
        for (size_t k = 0; k < ai.keys.size(); k++)
            if (ai.keys[k] == rec->id || touchedNow(*x, ai.keys[k]))
                take(k);
    }
    for (const Spot &s : ai.always)
        picked.push_back(&s);
    /* Each entry has one key: no entry is picked twice, and any sort by g
     * gives the one order. A few are put in place one by one. */
    if (picked.size() > 24) {
        std::sort(picked.begin(), picked.end(), [](const Spot *a, const Spot *b) { return a->g < b->g; });
    } else {
        for (size_t i = 1; i < picked.size(); i++) {
            const Spot *s = picked[i];
            size_t j = i;
            for (; j > 0 && picked[j - 1]->g > s->g; j--)
                picked[j] = picked[j - 1];
            picked[j] = s;
        }
    }
    gs.reserve(picked.size());
    spots.reserve(picked.size());
    const uint8_t *base = reinterpret_cast<const uint8_t *>(rec);
    for (const Spot *s : picked) {
        if (s->g < first || s->g >= end)
            continue;
        gs.push_back(s->g);
        spots.push_back(PxEntrySpot{reinterpret_cast<const PxListEntry *>(base + s->entry),
                                    reinterpret_cast<const PxItem *>(base + s->items), s->varOffset});
    }
    return true;
} catch (const std::bad_alloc &) {
    gs.clear();
    spots.clear();
    return false;
}

PxIndexCounts hc_PxIndexGetCounts(const ModelHandle *model)
{
    PxIndexCounts c{0, 0, 0};
    if (model == nullptr || model->pxIndex == nullptr)
        return c;
    const PxIndex *x = model->pxIndex;
    for (const auto &a : x->agents)
        c.indexed += a && a->made && a->usable ? 1 : 0;
    c.built = x->built;
    c.touched = x->all ? -1 : (long)x->touched.size();
    return c;
}

PxIndexVarOnly::PxIndexVarOnly() { ++tVarOnly; }
PxIndexVarOnly::~PxIndexVarOnly() { --tVarOnly; }
bool hc_PxIndexVarOnlyNow() { return tVarOnly > 0; }

namespace {

/* Tells ai what a deferred pass over the entries first .. needs: whether
 * every item's agent leaves a question without a chain, and per key
 * whether its agent may be asked and the first entry a pass visits. */
void tellAsk(AgentIndex &ai, const PxRecord *rec, long first, bool skipLow, PxAskClassify classify, void *context,
             ModelHandle *model)
{
    ai.askTold = true;
    ai.askFirst = first;
    ai.askSkipLow = skipLow;
    ai.askSimple = false;
    ai.askable.assign(ai.keys.size(), 0);
    ai.firstAt.assign(ai.keys.size(), -1);
    if (!ai.always.empty())
        return;
    const uint8_t *base = reinterpret_cast<const uint8_t *>(rec);
    std::unordered_map<int32_t, uint8_t> told;
    auto classOf = [&](int32_t id) {
        auto it = told.find(id);
        if (it != told.end())
            return it->second;
        const uint8_t c = classify(model, id, context);
        told.emplace(id, c);
        return c;
    };
    for (const Spot &s : ai.spots) {
        const PxListEntry *e = reinterpret_cast<const PxListEntry *>(base + s.entry);
        const PxItem *items = reinterpret_cast<const PxItem *>(base + s.items);
        for (long k = 0; k < e->itemCount; k++) {
            const uint8_t c = classOf(items[k].agentId);
            if (c != PX_ASK_ASKABLE && c != PX_ASK_INERT)
                return;
        }
    }
    for (size_t k = 0; k < ai.keys.size(); k++) {
        /* The record's own entries are always visited. */
        ai.askable[k] = ai.keys[k] != rec->id && classOf(ai.keys[k]) == PX_ASK_ASKABLE ? 1 : 0;
        for (uint32_t i = ai.from[k]; i < ai.from[k + 1]; i++) {
            const Spot &s = ai.spots[i];
            const PxListEntry *e = reinterpret_cast<const PxListEntry *>(base + s.entry);
            if (s.g >= first && !(skipLow && e->entryState == 2)) {
                ai.firstAt[k] = s.g;
                break;
            }
        }
    }
    ai.askSimple = true;
}

} // namespace

bool hc_PxIndexAskBegin(ModelHandle *model, const PxRecord *rec, long first, bool skipLow, PxAskClassify classify,
                        void *context)
try {
    PxIndex *x = model != nullptr ? model->pxIndex : nullptr;
    if (tDisabled || x == nullptr || x->all || x->askOff || x->inPass || rec == nullptr || rec->id < 0 ||
        (size_t)rec->id >= x->agents.size())
        return false;
    const std::shared_ptr<AgentIndex> &slot = x->agents[(size_t)rec->id];
    if (!slot || slot->stamp != x->stamp || !(slot->layout == layoutOf(rec)) || !slot->made || !slot->usable)
        return false;
    AgentIndex &ai = *slot;
    if (!ai.askTold)
        tellAsk(ai, rec, first, skipLow, classify, context, model);
    else if (ai.askFirst != first || ai.askSkipLow != skipLow)
        return false;
    if (!ai.askSimple)
        return false;
    x->pass = Bulk{slot, rec->id, (uint32_t)x->touched.size()};
    x->passAsks.clear();
    x->passNamedAt = -1;
    x->inPass = true;
    return true;
} catch (const std::bad_alloc &) {
    return false;
}

bool hc_PxIndexAskedBefore(ModelHandle *model, int32_t id, long g)
{
    const PxIndex *x = model != nullptr ? model->pxIndex : nullptr;
    if (x == nullptr || !x->inPass)
        return false;
    const long at = askedAt(*x, x->pass, id);
    return at >= 0 && at < g;
}

void hc_PxIndexNoteAsked(ModelHandle *model, int32_t id, long g, bool named)
{
    PxIndex *x = model != nullptr ? model->pxIndex : nullptr;
    if (x == nullptr || id < 0)
        return;
    try {
        holdId(x->askedMark, id);
        if (x->askedMark[(size_t)id] == 0) {
            x->askedList.push_back(id);
            x->askedMark[(size_t)id] = 1;
        }
        if (x->inPass && g >= 0) {
            x->passAsks.emplace_back(id, g);
            if (named)
                x->passNamedAt = std::max(x->passNamedAt, g);
        }
    } catch (const std::bad_alloc &) {
        /* What was asked is not known any more: no pass defers until the
         * next reset, and this one walks on. */
        x->askOff = true;
        x->inPass = false;
    }
}

int32_t hc_PxIndexAskEnd(ModelHandle *model, long end)
{
    PxIndex *x = model != nullptr ? model->pxIndex : nullptr;
    if (x == nullptr || !x->inPass)
        return 0;
    x->inPass = false;
    const AgentIndex &ai = *x->pass.ai;
    /* A second pass over the same lists asks nothing new of the agents
     * named first: those untouched now were untouched then. */
    bool again = false;
    for (const Bulk &b : x->bulks)
        again = again || (b.ai == x->pass.ai && b.y == x->pass.y);
    int32_t last = 0;
    if (!again || !x->cutList.empty()) {
        const long low = std::max(x->passNamedAt + 1, ai.askFirst);
        for (long g = std::min<long>(end, (long)ai.keyOfG.size()) - 1; g >= low && last == 0; g--) {
            const int32_t k = ai.keyOfG[(size_t)g];
            if (k < 0 || ai.askable[(size_t)k] == 0 || ai.firstAt[(size_t)k] != g)
                continue;
            const int32_t a = ai.keys[(size_t)k];
            if (!untouchedAt(*x, a, x->pass.touchedAt) || covered(*x, a))
                continue;
            /* Asked by a visited entry: before g it was asked here already;
             * after g that entry found it asked, so its mark came from this
             * pass and tells nothing of before. */
            bool before = false, after = false;
            for (const auto &p : x->passAsks)
                if (p.first == a)
                    (p.second < g ? before : after) = true;
            if (before || (askedMarkOf(*x, a) && !after))
                continue;
            last = a;
        }
    }
    if (again && x->cutList.empty())
        return last;
    try {
        x->bulks.push_back(x->pass);
    } catch (const std::bad_alloc &) {
        x->askOff = true;
        return -1;
    }
    return last;
}

void hc_PxIndexAskAbandon(ModelHandle *model)
{
    if (model != nullptr && model->pxIndex != nullptr) {
        model->pxIndex->inPass = false;
        model->pxIndex->askOff = true;
    }
}

void hc_PxIndexAskClear(ModelHandle *model, int32_t id)
{
    PxIndex *x = model != nullptr ? model->pxIndex : nullptr;
    if (x == nullptr || id < 0 || (x->bulks.empty() && x->askedList.empty()))
        return;
    try {
        holdId(x->cut, id);
        if (x->cut[(size_t)id] == 0)
            x->cutList.push_back(id);
        x->cut[(size_t)id] = (uint32_t)x->bulks.size() + 1;
        if (askedMarkOf(*x, id))
            x->askedMark[(size_t)id] = 0;
    } catch (const std::bad_alloc &) {
        x->askOff = true;
    }
}

void hc_PxIndexApplyAsked(ModelHandle *model, int32_t id, PxRecord *rec)
{
    const PxIndex *x = model != nullptr ? model->pxIndex : nullptr;
    if (x == nullptr || x->bulks.empty() || rec == nullptr || rec->varOffset < (int32_t)sizeof(PxRecord) ||
        (long)rec->varOffset + HC_VAR_HEAD > (long)rec->allocSize)
        return;
    uint8_t *asked = reinterpret_cast<uint8_t *>(rec) + rec->varOffset + HC_VAR_ASKED;
    if (*asked == 0 && covered(*x, id))
        *asked = 1;
}
