/* hcrbrelation.cpp - the relation listing (rules in hcrb32.h): one
 * relation per counted entry of every chosen output criterion.
 *
 * The listing reads each output's record once, walking its lists in place.
 * For every entry it keeps the output's largest weight, brings up to date
 * the group of the entry's set of criteria (a single criterion's group is
 * found by its id; a set of several through a small hash table of its
 * sorted ids): which output met it first, whether another did, the best
 * weight of a chosen output and the best of the other chosen outputs; and
 * for a chosen output it notes the relation in a short record (weight,
 * count, first criterion, group, own flags). What needs every output's
 * entries (differentiation, the specific flag) is read from the group when
 * HCRelationGetNext hands the relation out, so each relation is written
 * once; a second pass runs only when the kinds asked for can leave some
 * out. Conjunction ids are found (or made) once per set, in the order of
 * the relations given. The working lists stay with the thread from one
 * listing to the next, so a listing allocates nothing once warm.
 */
#include "hcrbint.h"

#include "hcagent.h"
#include "hcerror.h"
#include "hchandle.h"
#include "hclearn.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

using hcrb::fail;
using hcrb::failNetwork;

namespace {

/* One run of relations of the same output, ending before end. */
struct OutputRun {
    size_t end = 0;
    uint32_t output = 0;
    int32_t examples = 0;
    double largest = 0.0; /* the output's largest weight: impact normalising */
};

/* A relation as the listing notes it, in 16 bytes: the entry's weight (a
 * single-precision number in the record), its count, the first criterion,
 * and the group with the required and irrelevant flags in its two top
 * bits. */
struct Noted {
    float weight = 0.0f;
    int32_t coCount = 0;
    uint32_t input = 0;
    uint32_t groupFlags = 0;
    uint32_t group() const { return groupFlags & kGroupMask; }
    uint16_t flags() const
    {
        return (uint16_t)(((groupFlags >> 31) != 0 ? HCRB_REL_REQUIRED : 0) |
                          (((groupFlags >> 30) & 1) != 0 ? HCRB_REL_IRRELEVANT : 0));
    }
    static constexpr uint32_t kRequired = 1u << 31, kIrrelevant = 1u << 30, kGroupMask = kIrrelevant - 1;
};

/* A set of criteria as the listing met it. output is the first output met
 * (criterion ids are never 0); bestOutput and best the chosen output of
 * the largest weight, secondBest the largest weight of the other chosen
 * outputs (when second). A set of several criteria gets its conjunction id
 * once a relation of it is given. */
struct ItemGroup {
    uint32_t output = 0;
    uint32_t bestOutput = 0;
    double best = 0.0;
    double secondBest = 0.0;
    bool mixed = false, chosen = false, second = false, several = false;
    uint32_t conjunction = 0;
};

/* A set of criteria that has no group by id: its sorted ids. The sets'
 * groups follow those by id in the order the sets were met. */
struct ItemSet {
    uint32_t itemsAt = 0, itemCount = 0, group = 0;
};

} // namespace

struct HCContext {
    HcrbModel *model = nullptr;
    std::vector<Noted> relations;
    std::vector<OutputRun> runs;
    std::vector<ItemGroup> groups;
    size_t next = 0;
    size_t run = 0; /* the run of relation next */
    int normalize = 0;
    bool noDifferentiation = false;
};

namespace {

/* Working room of the listing on this thread; a closed context gives its
 * lists back. */
struct ListingRoom {
    std::vector<ItemGroup> groups; /* by criterion id, then the sets' */
    std::vector<ItemSet> sets;
    std::vector<uint32_t> setItems;   /* the sets' sorted ids */
    std::vector<uint32_t> buckets;    /* hash table of the sets: index + 1, 0 free */
    std::vector<uint32_t> items;      /* one entry's criteria */
    std::vector<char> wanted;         /* by criterion id: named in the inputs */
    std::vector<uint32_t> wantedHigh; /* named ids beyond the model's, sorted */
    std::vector<uint32_t> chosen;     /* the outputs asked for, sorted */
    std::vector<uint32_t> several;    /* the relations of sets of several */
    std::vector<Noted> relations;
    std::vector<OutputRun> runs;
};

/* Not inlined: the listing then holds the room's address, where an inlined
 * thread-local access is worked out again at many of its uses. */
[[gnu::noinline]] ListingRoom &listingRoom()
{
    thread_local ListingRoom room;
    return room;
}

uint64_t hashOf(const uint32_t *ids, size_t n)
{
    uint64_t h = 1469598103934665603ull ^ n;
    for (size_t i = 0; i < n; i++) {
        h ^= ids[i];
        h *= 1099511628211ull;
        h ^= h >> 29;
    }
    return h;
}

void putInBuckets(ListingRoom &room, uint32_t set)
{
    const ItemSet &x = room.sets[set];
    const size_t mask = room.buckets.size() - 1;
    size_t at = hashOf(room.setItems.data() + x.itemsAt, x.itemCount) & mask;
    while (room.buckets[at] != 0)
        at = (at + 1) & mask;
    room.buckets[at] = set + 1;
}

/* The group of the set ids[0..n-1] (sorted), made when it is new. */
uint32_t groupOfSet(ListingRoom &room, const uint32_t *ids, size_t n)
{
    const size_t mask = room.buckets.size() - 1;
    for (size_t at = hashOf(ids, n) & mask;; at = (at + 1) & mask) {
        const uint32_t s = room.buckets[at];
        if (s == 0)
            break;
        const ItemSet &x = room.sets[s - 1];
        if (x.itemCount == n && std::equal(ids, ids + n, room.setItems.begin() + x.itemsAt))
            return x.group;
    }
    ItemSet x;
    x.itemsAt = (uint32_t)room.setItems.size();
    x.itemCount = (uint32_t)n;
    x.group = (uint32_t)room.groups.size();
    room.setItems.insert(room.setItems.end(), ids, ids + n);
    room.sets.push_back(x);
    ItemGroup &g = room.groups.emplace_back();
    g.several = n > 1;
    /* Kept at most half full: grown, and every set put back, when it would
     * be more. */
    if (room.sets.size() * 2 > room.buckets.size()) {
        room.buckets.assign(room.buckets.size() * 2, 0);
        for (uint32_t s = 0; s < room.sets.size(); s++)
            putInBuckets(room, s);
    } else {
        putInBuckets(room, (uint32_t)room.sets.size() - 1);
    }
    return x.group;
}

/* a when c, else b, chosen without a branch. */
inline double pick(bool c, double a, double b)
{
    uint64_t x, y;
    memcpy(&x, &a, sizeof x);
    memcpy(&y, &b, sizeof y);
    const uint64_t mask = 0 - (uint64_t)c;
    const uint64_t r = (x & mask) | (y & ~mask);
    double d;
    memcpy(&d, &r, sizeof d);
    return d;
}

/* Brings a group up to date with an entry of output (chosen or not) of
 * that weight; entries are met in listing order. Written as selections
 * rather than branches: which way they go follows the weights, which no
 * branch predictor foresees. */
inline void meet(ItemGroup &w, uint32_t output, bool chosen, double weight)
{
    w.mixed = w.mixed | ((w.output != 0) & (output != w.output));
    w.output = w.output != 0 ? w.output : output;
    if (!chosen)
        return;
    const bool had = w.chosen;
    const bool same = had & (output == w.bestOutput);
    const bool higher = !had | (weight > w.best);
    const double best = w.best, second = w.secondBest;
    /* The same output: its best grows. Another and higher: the old best
     * becomes the largest of every output but the new one. Another and not
     * higher: it may raise that largest. */
    w.best = pick(same, std::max(best, weight), pick(higher, weight, best));
    w.secondBest = pick(!had | same, second, pick(higher, best, std::max(pick(w.second, second, weight), weight)));
    w.second = w.second | (had & !same);
    const bool moved = !same & higher;
    w.bestOutput = (w.bestOutput & (0u - (uint32_t)!moved)) | (output & (0u - (uint32_t)moved));
    w.chosen = true;
}

/* The largest impact the group's set has for a chosen output other than
 * output, 0 at least. */
inline double otherImpact(const ItemGroup &w, uint32_t output)
{
    const double other = output != w.bestOutput ? w.best : (w.second ? w.secondBest : 0.0);
    return w.chosen ? std::max(0.0, other) : 0.0;
}

inline double frequencyOf(int32_t coCount, int32_t examples)
{
    return examples > 0 ? (double)coCount / examples * 100.0 : 0.0;
}

inline uint16_t flagsOf(const Noted &x, const ItemGroup &w)
{
    return (uint16_t)(x.flags() | (w.mixed ? 0 : HCRB_REL_SPECIFIC));
}

/* The smallest count whose frequency among examples is not below the
 * occurrence threshold occ (INT64_MAX when none is): a relation is
 * irrelevant when its count is below it. The frequency never falls as the
 * count grows (each step of it is rounded the same way), so one search per
 * output stands for a division per entry and gives the same flags. */
int64_t relevantFrom(int32_t examples, double occ)
{
    int64_t lo = INT32_MIN, hi = (int64_t)INT32_MAX + 1; /* hi: none */
    if (frequencyOf(INT32_MAX, examples) < occ)
        return INT64_MAX;
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (frequencyOf((int32_t)mid, examples) < occ)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

inline bool taken(uint16_t flags, unsigned kinds)
{
    return (flags & kinds) != 0 || (flags == 0 && (kinds & HCRB_REL_OTHER) != 0);
}

/* The entry at pos of a record and the position after it, or null when the
 * record does not hold it whole: the rule of the core's list walk, by
 * which a list ends at its first entry the record does not hold whole. */
inline const PxListEntry *entryAt(const uint8_t *bytes, long room, long pos, long *end)
{
    if (pos < (long)sizeof(PxRecord) || pos % 4 != 0 || pos + HC_PX_ENTRY_HEAD > room)
        return nullptr;
    const PxListEntry *e = reinterpret_cast<const PxListEntry *>(bytes + pos);
    *end = pos + HC_PX_ENTRY_HEAD + (long)e->itemCount * HC_PX_ITEM_SIZE;
    return *end <= room ? e : nullptr;
}

} // namespace

int HCContextOpen(HCContext **out, HCModelHandle handle, const uint32_t *outputs, const uint32_t *inputs,
                  unsigned kinds, int noDifferentiation)
try {
    if (out == nullptr)
        return fail(HCRB_ERR_ARGUMENT, "HCContextOpen: null context");
    *out = nullptr;
    HcrbModel *m = hcrb::modelOf(handle);
    if (m == nullptr)
        return -1;
    if (hcrb::updateWeights(*m) != 0)
        return -1;
    ModelHandle *net = m->record.network;
    ListingRoom &room = listingRoom();
    /* Criteria ids run from 1 to maxPxId: one group each. */
    const size_t ids = (size_t)std::max(net->maxPxId, 0) + 1;

    room.chosen.clear();
    for (const uint32_t *p = outputs; p != nullptr && *p != 0; p++)
        room.chosen.push_back(*p);
    std::sort(room.chosen.begin(), room.chosen.end());
    if (inputs != nullptr) {
        room.wanted.assign(ids, 0);
        room.wantedHigh.clear();
        for (const uint32_t *p = inputs; *p != 0; p++)
            if (*p < ids)
                room.wanted[*p] = 1;
            else
                room.wantedHigh.push_back(*p);
        std::sort(room.wantedHigh.begin(), room.wantedHigh.end());
    }
    auto isWanted = [&](uint32_t x) {
        return x < ids ? room.wanted[x] != 0 : std::binary_search(room.wantedHigh.begin(), room.wantedHigh.end(), x);
    };
    double occ = 0.0;
    hc_hmGetOccThr(net, &occ);

    room.groups.assign(ids, ItemGroup{});
    room.sets.clear();
    room.setItems.clear();
    room.buckets.assign(64, 0);
    room.several.clear();
    std::vector<Noted> &rel = room.relations;
    rel.clear();
    room.runs.clear();

    for (const HCPredictionEntry &pe : m->entries) {
        const uint32_t output = pe.criterion;
        const bool chosen =
            outputs == nullptr || std::binary_search(room.chosen.begin(), room.chosen.end(), output);
        PxRecord *rec = nullptr;
        hc_ResetError();
        if (hc_PxFetch(net, (long)output, &rec, 0, 0) != 0)
            return failNetwork("reading an output criterion");
        const int32_t examples = rec->examples;
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(rec);
        const long held = std::max<long>(rec->allocSize, (long)sizeof(PxRecord));
        const int64_t relevant = relevantFrom(examples, occ);
        double largest = 0.0;
        for (int list : {HC_PX_NEZ, HC_PX_CEZ}) {
            const long count = list == HC_PX_NEZ ? rec->nezCount : rec->cezCount;
            const uint32_t own = list == HC_PX_NEZ ? Noted::kRequired : 0;
            long pos = list == HC_PX_NEZ ? rec->nezOffset : rec->cezOffset;
            for (long i = 0; i < count; i++) {
                long end = 0;
                const PxListEntry *e = entryAt(bytes, held, pos, &end);
                if (e == nullptr)
                    break;
                const PxItem *items = reinterpret_cast<const PxItem *>(bytes + pos + HC_PX_ENTRY_HEAD);
                pos = end;
                /* The entry's criteria; an entry without any is no
                 * relation. */
                uint32_t single = 0;
                size_t n = 0;
                for (long k = 0; k < e->itemCount; k++) {
                    const int32_t id = items[k].agentId;
                    if (id <= 0)
                        continue;
                    if (n == 0) {
                        single = (uint32_t)id;
                    } else {
                        if (n == 1) {
                            room.items.clear();
                            room.items.push_back(single);
                        }
                        room.items.push_back((uint32_t)id);
                    }
                    n++;
                }
                if (n == 0)
                    continue;
                const float weight = e->weight;
                largest = std::max(largest, (double)weight);
                uint32_t g = single;
                if (n > 1 || single >= ids) {
                    if (n == 1) {
                        room.items.clear();
                        room.items.push_back(single);
                    }
                    /* The set's key; the entry's order does not count. */
                    std::vector<uint32_t> &key = room.items;
                    std::sort(key.begin(), key.end());
                    g = groupOfSet(room, key.data(), key.size());
                }
                meet(room.groups[g], output, chosen, weight);
                if (!chosen)
                    continue;
                if (inputs != nullptr &&
                    !(n == 1 ? isWanted(single) : std::any_of(room.items.begin(), room.items.end(), isWanted)))
                    continue;
                if (n > 1)
                    room.several.push_back((uint32_t)rel.size());
                Noted &x = rel.emplace_back();
                x.weight = weight;
                x.coCount = e->coCount;
                x.input = single;
                x.groupFlags = g | own | (e->coCount < relevant ? Noted::kIrrelevant : 0);
            }
        }
        hc_PxRelease(net, (long)output, rec, 0);
        if (room.groups.size() > Noted::kGroupMask)
            return fail(HCRB_ERR_MEMORY, "HCContextOpen: too many sets of criteria to list");
        if (chosen && (room.runs.empty() ? 0 : room.runs.back().end) < rel.size())
            room.runs.push_back({rel.size(), output, examples, largest});
    }

    /* Every relation has a flag, or none and then kind 1 takes it: with all
     * four kinds asked for nothing is left out. Otherwise a second pass, in
     * place, drops what the kinds leave out. */
    const unsigned every = HCRB_REL_OTHER | HCRB_REL_REQUIRED | HCRB_REL_IRRELEVANT | HCRB_REL_SPECIFIC;
    if ((kinds & every) != every) {
        size_t kept = 0, run = 0;
        room.several.clear();
        for (size_t i = 0; i < rel.size(); i++) {
            while (i >= room.runs[run].end)
                room.runs[run++].end = kept;
            const Noted x = rel[i];
            const ItemGroup &w = room.groups[x.group()];
            if (!taken(flagsOf(x, w), kinds))
                continue;
            if (w.several)
                room.several.push_back((uint32_t)kept);
            rel[kept++] = x;
        }
        for (; run < room.runs.size(); run++)
            room.runs[run].end = kept;
        rel.resize(kept);
    }
    /* Every entry of a group of several names the same set: its id is found
     * (or made) once, by the first relation given. The set's sorted ids
     * give the same id as the entry's own order. */
    for (uint32_t i : room.several) {
        ItemGroup &w = room.groups[rel[i].group()];
        if (w.conjunction != 0)
            continue;
        const ItemSet &s = room.sets[rel[i].group() - ids];
        if (hc_dtConjunctionGetId(&m->table, room.setItems.data() + s.itemsAt, s.itemCount, &w.conjunction) != 0)
            return -1;
    }

    auto ctx = std::make_unique<HCContext>();
    ctx->model = m;
    ctx->noDifferentiation = noDifferentiation != 0;
    ctx->relations.swap(rel);
    ctx->runs.swap(room.runs);
    ctx->groups.swap(room.groups);
    *out = ctx.release();
    return 0;
} catch (const std::bad_alloc &) {
    return fail(HCRB_ERR_MEMORY, "HCContextOpen: no memory");
}

int HCContextSetNormalizeMode(HCContext *context, int normalize)
{
    if (context == nullptr || (normalize != 0 && normalize != 1))
        return fail(HCRB_ERR_ARGUMENT, "HCContextSetNormalizeMode: bad argument");
    context->normalize = normalize;
    return 0;
}

int HCRelationGetNext(HCContext *context, HCRelationRecord *relation)
{
    if (context == nullptr || relation == nullptr || relation->size != sizeof(HCRelationRecord))
        return fail(HCRB_ERR_ARGUMENT, "HCRelationGetNext: bad argument");
    if (context->next >= context->relations.size())
        return 2;
    const size_t i = context->next++;
    while (i >= context->runs[context->run].end)
        context->run++;
    const OutputRun &o = context->runs[context->run];
    const Noted &x = context->relations[i];
    const ItemGroup &w = context->groups[x.group()];
    HCRelationRecord r{};
    r.size = sizeof r;
    r.flags = flagsOf(x, w);
    r.input = x.input;
    r.conjunction = w.several ? w.conjunction : 0;
    r.output = o.output;
    r.occurrence = x.coCount;
    r.frequency = frequencyOf(x.coCount, o.examples);
    const double weight = x.weight;
    r.impact = weight;
    if (context->normalize)
        r.impact = o.largest > 0.0 ? weight / o.largest * 100.0 : 0.0;
    r.differentiation = context->noDifferentiation ? 0.0 : weight - otherImpact(w, o.output);
    *relation = r;
    return 0;
}

int HCContextClose(HCContext *context)
{
    if (context == nullptr)
        return fail(HCRB_ERR_ARGUMENT, "HCContextClose: null context");
    /* Its lists are kept for the next listing when they are the larger. */
    ListingRoom &room = listingRoom();
    if (context->relations.capacity() > room.relations.capacity())
        room.relations.swap(context->relations);
    if (context->runs.capacity() > room.runs.capacity())
        room.runs.swap(context->runs);
    if (context->groups.capacity() > room.groups.capacity())
        room.groups.swap(context->groups);
    delete context;
    return 0;
}
