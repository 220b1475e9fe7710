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
};

} // namespace

struct PxIndex {
    uint64_t stamp = 1; /* the generation of every record's lists */
    bool all = false;   /* every agent counts as touched */
    std::vector<uint8_t> touchedMark;
    std::vector<int32_t> touched;
    std::vector<std::unique_ptr<AgentIndex>> agents; /* by agent id */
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
    return true;
}

bool touchedNow(const PxIndex &x, int32_t id)
{
    return id >= 0 && (size_t)id < x.touchedMark.size() && x.touchedMark[(size_t)id] != 0;
}

} // namespace

void hc_PxIndexTouch(ModelHandle *model, int32_t id)
{
    PxIndex *x = indexOf(model);
    if (x == nullptr) {
        return;
    }
    if (id < 0) {
        x->all = true;
        return;
    }
    if ((size_t)id >= x->touchedMark.size()) {
        try {
            x->touchedMark.resize(std::max<size_t>((size_t)id + 1, x->touchedMark.size() * 2), 0);
        } catch (const std::bad_alloc &) {
            x->all = true;
            return;
        }
    }
    if (x->touchedMark[(size_t)id] != 0)
        return;
    try {
        x->touched.push_back(id);
    } catch (const std::bad_alloc &) {
        x->all = true;
        return;
    }
    x->touchedMark[(size_t)id] = 1;
}

void hc_PxIndexReset(ModelHandle *model)
{
    if (model == nullptr || model->pxIndex == nullptr)
        return;
    PxIndex *x = model->pxIndex;
    for (int32_t id : x->touched)
        x->touchedMark[(size_t)id] = 0;
    x->touched.clear();
    x->all = false;
}

void hc_PxIndexForget(ModelHandle *model)
{
    if (PxIndex *x = indexOf(model))
        x->all = true;
}

void hc_PxIndexListsChanged(ModelHandle *model)
{
    if (model == nullptr || model->pxIndex == nullptr)
        return;
    model->pxIndex->stamp++;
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
    std::unique_ptr<AgentIndex> &slot = x->agents[(size_t)rec->id];
    if (!slot)
        slot = std::make_unique<AgentIndex>();
    AgentIndex &ai = *slot;
    const Layout layout = layoutOf(rec);
    if (ai.stamp != x->stamp || !(ai.layout == layout)) {
        /* First question under these lists: the caller walks them. */
        ai = AgentIndex{};
        ai.stamp = x->stamp;
        ai.layout = layout;
        return false;
    }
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
            auto it = std::lower_bound(ai.keys.begin(), ai.keys.end(), id);
            if (it != ai.keys.end() && *it == id)
                take((size_t)(it - ai.keys.begin()));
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
    /* Each entry has one key: no entry is picked twice. */
    if (picked.size() > 1)
        std::sort(picked.begin(), picked.end(), [](const Spot *a, const Spot *b) { return a->g < b->g; });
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
