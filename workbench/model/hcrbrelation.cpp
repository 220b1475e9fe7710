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
 * count, first criterion, group, own flags). Once every output is read,
 * each group is settled into what a relation of it needs (the impact set
 * against its best output and against the others, the specific flag, the
 * conjunction id), so HCRelationGetNext reads one noted relation, its
 * settled group and the values of the current output it keeps at hand,
 * and writes the record. A second pass runs only when the kinds asked for
 * can leave some relations out. Conjunction ids are found (or made) once
 * per set, in the order of the relations given. The working lists stay
 * with the thread from one listing to the next, so a listing allocates
 * nothing once warm.
 */
#include "hcrbint.h"

#include "hcagent.h"
#include "hcerror.h"
#include "hchandle.h"
#include "hclearn.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
 * and the group above the relation's own flags (required, irrelevant: the
 * HCRB_REL_ bits). */
struct Noted {
    float weight;
    int32_t coCount;
    uint32_t input;
    uint32_t groupFlags;
    uint32_t group() const { return groupFlags >> kGroupShift; }
    uint16_t flags() const { return (uint16_t)(groupFlags & kFlags); }
    static constexpr unsigned kGroupShift = 4;
    static constexpr uint32_t kFlags = (1u << kGroupShift) - 1, kGroupMax = UINT32_MAX >> kGroupShift;
};

/* An allocator that leaves what it makes by default uninitialised: the
 * walk writes every noted relation it keeps. */
template <typename T> struct Uninitialised : std::allocator<T> {
    template <typename U> struct rebind {
        using other = Uninitialised<U>;
    };
    Uninitialised() = default;
    template <typename U> Uninitialised(const Uninitialised<U> &) noexcept {}
    template <typename U> void construct(U *p) noexcept { ::new ((void *)p) U; }
    template <typename U, typename... A> void construct(U *p, A &&...a)
    {
        ::new ((void *)p) U(std::forward<A>(a)...);
    }
};
using NotedList = std::vector<Noted, Uninitialised<Noted>>;

/* A set of criteria as the listing meets it, in 16 bytes: best, the
 * largest weight a chosen output gave it, of bestOutput (0 while no chosen
 * output met it; the output that met it first of those that gave that
 * weight); second, the largest weight of the other chosen outputs; both
 * minus infinity while there is none. first is the first output met
 * (criterion ids are never 0 and below 2^31), its top bit set once
 * another output met it. Entries' weights are single-precision numbers,
 * kept as such; one that is not a number is left out of the largest. */
struct ItemGroup {
    float best = -HUGE_VALF;
    float second = -HUGE_VALF;
    uint32_t bestOutput = 0;
    uint32_t first = 0;
    static constexpr uint32_t kMixed = 1u << 31;
};

/* A group as a relation of it reads it once every output was read: the
 * largest impact (at least 0) of the other chosen outputs, for a relation
 * of any output but bestOutput (against[0]) and of bestOutput
 * (against[1]); the conjunction id of a set of several criteria (0 otherwise)
 * with HCRB_REL_SPECIFIC in its top bit when no other output met the set. */
struct Settled {
    float against[2] = {0.0f, 0.0f};
    uint32_t bestOutput = 0;
    uint32_t conjunctionSpecific = 0;
    static constexpr unsigned kSpecificShift = 28;
    static constexpr uint32_t kConjunctionMax = (1u << kSpecificShift) - 1;
    static_assert((uint32_t)HCRB_REL_SPECIFIC << kSpecificShift == 1u << 31, "the flag is the top bit");
    uint32_t conjunction() const { return conjunctionSpecific & kConjunctionMax; }
    uint16_t flags() const { return (uint16_t)(conjunctionSpecific >> kSpecificShift); }
};
static_assert(sizeof(Settled) == 16, "a settled group takes 16 bytes");

/* A set of criteria that has no group by id: its sorted ids. The sets'
 * groups follow those by id in the order the sets were met. */
struct ItemSet {
    uint32_t itemsAt = 0, itemCount = 0, group = 0;
    bool several = false;
};

/* What HCRelationGetNext needs of the output whose run it is in: read
 * once per run. The divisors are 1 where the value is given as 0, so no
 * division is by 0. */
struct CurrentRun {
    size_t end = 0; /* the run's end: 0 before the first */
    uint32_t output = 0;
    bool counted = false;  /* the output has examples */
    bool weighed = false;  /* its largest weight is above 0 */
    double examples = 1.0; /* the frequency's divisor */
    double largest = 1.0;  /* normalising's divisor */
};

} // namespace

struct HCContext {
    HcrbModel *model = nullptr;
    NotedList relations;
    std::vector<OutputRun> runs;
    std::vector<Settled> settled;
    std::vector<ItemGroup> groups; /* kept for the next listing */
    size_t next = 0;
    size_t run = 0; /* the run after current */
    CurrentRun current;
    int normalize = 0;
    bool noDifferentiation = false;
};

namespace {

/* Working room of the listing on this thread; a closed context gives its
 * lists back. */
struct ListingRoom {
    std::vector<ItemGroup> groups; /* by criterion id, then the sets' */
    std::vector<Settled> settled;  /* the same groups settled */
    std::vector<ItemSet> sets;
    std::vector<uint32_t> setItems;   /* the sets' sorted ids */
    std::vector<uint32_t> buckets;    /* hash table of the sets: index + 1, 0 free */
    std::vector<uint32_t> items;      /* one entry's criteria */
    std::vector<char> wanted;         /* by criterion id: named in the inputs */
    std::vector<uint32_t> wantedHigh; /* named ids beyond the model's, sorted */
    std::vector<uint32_t> chosen;     /* the outputs asked for, sorted */
    std::vector<uint32_t> several;    /* the relations of sets of several */
    NotedList relations;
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
    x.several = n > 1;
    room.setItems.insert(room.setItems.end(), ids, ids + n);
    room.sets.push_back(x);
    room.groups.emplace_back();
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

/* Brings a group up to date with an entry of output (chosen or not) of
 * that weight; entries are met in listing order. Written as selections
 * rather than branches: which way they go follows the weights, which no
 * branch predictor foresees. */
inline void meet(ItemGroup &w, uint32_t output, bool chosen, float weight)
{
    const uint32_t first = w.first, met = first & ~ItemGroup::kMixed;
    w.first = met == 0 ? output : first | (met != output ? ItemGroup::kMixed : 0);
    if (!chosen)
        return;
    /* A higher weight of another output hands the old best down to
     * second; a weight not higher may raise second. The output of best
     * leaves second as it was: second is the other outputs'. */
#if defined(__SSE2__)
    /* The processor's single min and max take just these rules:
     * min(a, b) = a < b ? a : b, max(a, b) = a > b ? a : b. */
    const __m128 weightIn = _mm_set_ss(weight), best = _mm_load_ss(&w.best), second = _mm_load_ss(&w.second);
    const __m128 same = _mm_castsi128_ps(_mm_cvtsi32_si128(-(int)(output == w.bestOutput)));
    const __m128 down = _mm_or_ps(_mm_and_ps(same, second), _mm_andnot_ps(same, _mm_min_ss(best, weightIn)));
    const uint32_t higher = (uint32_t)_mm_cvtsi128_si32(_mm_castps_si128(_mm_cmpgt_ss(weightIn, best)));
    _mm_store_ss(&w.second, _mm_max_ss(down, second));
    _mm_store_ss(&w.best, _mm_max_ss(weightIn, best));
    w.bestOutput = (output & higher) | (w.bestOutput & ~higher);
#else
    const float best = w.best, second = w.second;
    const float down = output == w.bestOutput ? second : best < weight ? best : weight;
    w.second = down > second ? down : second;
    w.best = weight > best ? weight : best;
    w.bestOutput = weight > best ? output : w.bestOutput;
#endif
}

/* x when above 0, else 0 (as max(0, x) of doubles gives it). */
inline float atLeastZero(float x)
{
    return 0.0f < x ? x : 0.0f;
}

inline double frequencyOf(int32_t coCount, int32_t examples)
{
    return examples > 0 ? (double)coCount / examples * 100.0 : 0.0;
}

inline uint16_t flagsOf(const Noted &x, const Settled &w)
{
    return (uint16_t)(x.flags() | w.flags());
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
 * which a list ends at its first entry the record does not hold whole.
 * pos is past the record's head and a multiple of 4 (so are the
 * positions after entries, an entry's bytes being 16 + 8 per item). */
inline const PxListEntry *entryAt(const uint8_t *bytes, long room, long pos, long *end)
{
    if (pos + HC_PX_ENTRY_HEAD > room)
        return nullptr;
    const PxListEntry *e = reinterpret_cast<const PxListEntry *>(bytes + pos);
    *end = pos + HC_PX_ENTRY_HEAD + (long)e->itemCount * HC_PX_ITEM_SIZE;
    return *end <= room ? e : nullptr;
}

/* Whether a list may start at pos: past the record's head, on a multiple
 * of 4. */
inline bool listStart(long pos)
{
    return pos >= (long)sizeof(PxRecord) && pos % 4 == 0;
}

/* The criteria of an entry as the walk takes them: their number (0 for
 * none), the first, and its group. */
struct Criteria {
    size_t n;
    uint32_t single, group;
};

/* The criteria of an entry that is not a single criterion with a group of
 * its own: when there are several, or the one has an id beyond the
 * model's, the group of their set, made when new; the ids in room.items. */
[[gnu::noinline]] Criteria criteriaOf(ListingRoom &room, const PxItem *items, long itemCount, size_t ids)
{
    room.items.clear();
    for (long k = 0; k < itemCount; k++)
        if (items[k].agentId > 0)
            room.items.push_back((uint32_t)items[k].agentId);
    Criteria c = {room.items.size(), 0, 0};
    if (c.n == 0)
        return c;
    c.single = c.group = room.items[0];
    if (c.n > 1 || c.single >= ids) {
        /* The set's key; the entry's order does not count. */
        std::sort(room.items.begin(), room.items.end());
        c.group = groupOfSet(room, room.items.data(), c.n);
    }
    return c;
}

/* The criteria a relation must name: by id below the model's highest, the
 * others sorted. */
struct Wanted {
    const char *byId = nullptr;
    size_t ids = 0;
    const std::vector<uint32_t> *high = nullptr;
    bool operator()(uint32_t x) const
    {
        return x < ids ? byId[x] != 0 : std::binary_search(high->begin(), high->end(), x);
    }
};

/* One list of an output's record as the walk reads it. */
struct ListWalk {
    const uint8_t *bytes; /* the record */
    long held;            /* its bytes */
    long pos;             /* the list's first entry */
    long count;           /* its entries */
    uint32_t own;         /* HCRB_REL_REQUIRED for the premise list */
    uint32_t output;
    int64_t relevant; /* counts below are irrelevant */
};

/* Walks one list: brings the groups up to date and, for a chosen output,
 * notes its relations from at on (room for every entry of the list is
 * there). Plain: the output is chosen and no criteria are named, the
 * common case, walked with the fewest steps. The next place to note at. */
template <bool Plain>
[[gnu::noinline]] Noted *walkList(ListingRoom &room, const ListWalk &l, size_t ids, bool chosen,
                                  const Wanted *wanted, Noted *at, float &largestOut)
{
    /* The walk's values as locals: the stores of the walk could otherwise
     * be taken to change them. */
    const uint8_t *const bytes = l.bytes;
    const long held = l.held, count = l.count;
    const uint32_t own = l.own, output = l.output;
    const int64_t relevant = l.relevant;
    ItemGroup *groups = room.groups.data();
    const Noted *const base = room.relations.data();
    float largest = largestOut;
    long pos = l.pos;
    if (!listStart(pos))
        return at;
    for (long i = 0; i < count; i++) {
        long end = 0;
        const PxListEntry *e = entryAt(bytes, held, pos, &end);
        if (e == nullptr)
            break;
        const PxItem *items = reinterpret_cast<const PxItem *>(bytes + pos + HC_PX_ENTRY_HEAD);
        pos = end;
        /* The entry's criteria: most often one, with a group of its own;
         * an entry without any is no relation. */
        Criteria c = {1, 0, 0};
        if (e->itemCount == 1 && (uint32_t)items[0].agentId - 1 < ids - 1) [[likely]] {
            c.single = c.group = (uint32_t)items[0].agentId;
        } else {
            c = criteriaOf(room, items, e->itemCount, ids);
            if (c.n == 0)
                continue;
            groups = room.groups.data();
        }
        const float weight = e->weight;
        largest = largest < weight ? weight : largest;
        meet(groups[c.group], output, Plain || chosen, weight);
        if (!Plain) {
            if (!chosen)
                continue;
            if (wanted != nullptr &&
                !(c.n == 1 ? (*wanted)(c.single) : std::any_of(room.items.begin(), room.items.end(), *wanted)))
                continue;
        }
        if (c.n > 1) [[unlikely]]
            room.several.push_back((uint32_t)(at - base));
        const int32_t coCount = e->coCount;
        at->weight = weight;
        at->coCount = coCount;
        at->input = c.single;
        at->groupFlags = c.group << Noted::kGroupShift | own | (coCount < relevant ? HCRB_REL_IRRELEVANT : 0);
        at++;
    }
    largestOut = largest;
    return at;
}

/* Settles every group for the relations of it (see Settled). */
void settle(ListingRoom &room)
{
    room.settled.resize(room.groups.size());
    for (size_t g = 0; g < room.groups.size(); g++) {
        const ItemGroup &w = room.groups[g];
        Settled &s = room.settled[g];
        s.bestOutput = w.bestOutput;
        s.against[0] = atLeastZero(w.best);
        s.against[1] = atLeastZero(w.second);
        s.conjunctionSpecific = (w.first & ItemGroup::kMixed) == 0 ? (uint32_t)HCRB_REL_SPECIFIC << Settled::kSpecificShift : 0;
    }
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
    Wanted wanted;
    wanted.byId = room.wanted.data();
    wanted.ids = ids;
    wanted.high = &room.wantedHigh;
    double occ = 0.0;
    hc_hmGetOccThr(net, &occ);

    room.groups.assign(ids, ItemGroup{});
    room.sets.clear();
    room.setItems.clear();
    room.buckets.assign(64, 0);
    room.several.clear();
    NotedList &rel = room.relations;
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
        /* Room for every entry of the output's lists, so that the walk
         * notes its relations without a check: as many as the lists count,
         * but no more than the record's bytes hold (each entry takes 16 at
         * least), whatever a damaged record counts. */
        const size_t noted = rel.size();
        const size_t most = (size_t)held / HC_PX_ENTRY_HEAD;
        const size_t counts = std::min((size_t)std::max(rec->nezCount, 0), most) +
                              std::min((size_t)std::max(rec->cezCount, 0), most);
        if (chosen)
            rel.resize(noted + counts);
        Noted *at = rel.data() + noted;
        float largest = 0.0f;
        for (int list : {HC_PX_NEZ, HC_PX_CEZ}) {
            const bool premise = list == HC_PX_NEZ;
            const ListWalk l = {bytes,  held, premise ? rec->nezOffset : rec->cezOffset,
                                premise ? rec->nezCount : rec->cezCount,
                                premise ? HCRB_REL_REQUIRED : 0u, output, relevant};
            if (chosen && inputs == nullptr)
                at = walkList<true>(room, l, ids, true, nullptr, at, largest);
            else
                at = walkList<false>(room, l, ids, chosen, inputs != nullptr ? &wanted : nullptr, at, largest);
        }
        hc_PxRelease(net, (long)output, rec, 0);
        if (chosen)
            rel.resize((size_t)(at - rel.data()));
        if (room.groups.size() > Noted::kGroupMax)
            return fail(HCRB_ERR_MEMORY, "HCContextOpen: too many sets of criteria to list");
        if (chosen && (room.runs.empty() ? 0 : room.runs.back().end) < rel.size())
            room.runs.push_back({rel.size(), output, examples, (double)largest});
    }
    settle(room);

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
            if (!taken(flagsOf(x, room.settled[x.group()]), kinds))
                continue;
            if (x.group() >= ids && room.sets[x.group() - ids].several)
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
        Settled &w = room.settled[rel[i].group()];
        if (w.conjunction() != 0)
            continue;
        const ItemSet &s = room.sets[rel[i].group() - ids];
        uint32_t id = 0;
        if (hc_dtConjunctionGetId(&m->table, room.setItems.data() + s.itemsAt, s.itemCount, &id) != 0)
            return -1;
        if (id > Settled::kConjunctionMax)
            return fail(HCRB_ERR_MEMORY, "HCContextOpen: too many conjunctions to list");
        w.conjunctionSpecific |= id;
    }

    auto ctx = std::make_unique<HCContext>();
    ctx->model = m;
    ctx->noDifferentiation = noDifferentiation != 0;
    ctx->relations.swap(rel);
    ctx->runs.swap(room.runs);
    ctx->settled.swap(room.settled);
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

namespace {

/* Makes the run of relation i current (i is in a later run). */
void enterRun(HCContext *context, size_t i)
{
    while (i >= context->runs[context->run].end)
        context->run++;
    const OutputRun &o = context->runs[context->run++];
    CurrentRun &c = context->current;
    c.end = o.end;
    c.output = o.output;
    c.counted = o.examples > 0;
    c.examples = c.counted ? (double)o.examples : 1.0;
    c.weighed = o.largest > 0.0;
    c.largest = c.weighed ? o.largest : 1.0;
}

/* Writes relation i (of the current run) into the caller's record, all
 * but its size word (already right). */
inline void give(const HCContext *context, size_t i, HCRelationRecord *relation)
{
    const CurrentRun &o = context->current;
    const Noted x = context->relations[i];
    const Settled &w = context->settled[x.group()];
    const double weight = x.weight;
    /* The frequency (count / examples x 100) and the normalised impact
     * (weight / largest x 100) as two lanes of one division. */
#if defined(__SSE2__)
    const __m128d q = _mm_mul_pd(_mm_div_pd(_mm_set_pd(weight, (double)x.coCount), _mm_set_pd(o.largest, o.examples)),
                                 _mm_set1_pd(100.0));
    const double frequency = _mm_cvtsd_f64(q);
    const double normalised = _mm_cvtsd_f64(_mm_unpackhi_pd(q, q));
#else
    const double frequency = (double)x.coCount / o.examples * 100.0;
    const double normalised = weight / o.largest * 100.0;
#endif
    /* Read without a branch: which it is follows the weights. */
    const float against = w.against[o.output == w.bestOutput];
    relation->flags = flagsOf(x, w);
    relation->input = x.input;
    relation->conjunction = w.conjunction();
    relation->output = o.output;
    relation->impact = context->normalize == 0 ? weight : o.weighed ? normalised : 0.0;
    relation->frequency = o.counted ? frequency : 0.0;
    relation->differentiation = context->noDifferentiation ? 0.0 : weight - (double)against;
    relation->occurrence = x.coCount;
    relation->reserved = 0;
}

/* A relation after the current run: 2 after the last, otherwise the run's
 * values are read first. */
[[gnu::noinline]] int giveFirstOfRun(HCContext *context, HCRelationRecord *relation)
{
    const size_t i = context->next;
    if (i >= context->relations.size())
        return 2;
    context->next = i + 1;
    enterRun(context, i);
    give(context, i, relation);
    return 0;
}

[[gnu::noinline]] int badRelationArgument()
{
    return fail(HCRB_ERR_ARGUMENT, "HCRelationGetNext: bad argument");
}

} // namespace

/* The calls out of the common path are its last step, so that it saves no
 * registers. */
int HCRelationGetNext(HCContext *context, HCRelationRecord *relation)
{
    if (context == nullptr || relation == nullptr || relation->size != sizeof(HCRelationRecord)) [[unlikely]]
        return badRelationArgument();
    /* The current run ends at the last relation at the latest. */
    const size_t i = context->next;
    if (i >= context->current.end) [[unlikely]]
        return giveFirstOfRun(context, relation);
    context->next = i + 1;
    give(context, i, relation);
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
    if (context->settled.capacity() > room.settled.capacity())
        room.settled.swap(context->settled);
    if (context->groups.capacity() > room.groups.capacity())
        room.groups.swap(context->groups);
    delete context;
    return 0;
}
