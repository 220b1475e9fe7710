/* hcrbcrit.cpp - what the network holds of a criterion's agent: look-up by
 * name, name, field, occurrences, run-time state, and its premise and
 * contribution lists, for callers that see only the public record.
 *
 * Each call clears the core module's pending error first; a failure of the
 * core is recorded as the engine's (HCRB_ERR_NETWORK) with the core's code,
 * and the core's own record is left for a caller that reads it.
 */
#include "hcrbint.h"

#include "hcagent.h"
#include "hcerror.h"
#include "hcpxindex.h"

#include <cstring>
#include <new>
#include <vector>

using hcrb::fail;
using hcrb::failNetwork;

namespace {

/* The network of an open model; null with the failure recorded. */
ModelHandle *networkOf(HCModelHandle handle)
{
    HcrbModel *m = hcrb::modelOf(handle);
    // A handle that is refused returns here, before the reset below, so the core's pending error
    // is then still in place.
    if (m == nullptr)
        return nullptr;
    hc_ResetError();
    return m->record.network;
}

// The calls below pick the contribution list for whatever is not HCRB_LIST_PREMISE. They must
// therefore run this check first, or a bad list number would quietly read contributions.
bool knownList(int list)
{
    return list == HCRB_LIST_PREMISE || list == HCRB_LIST_CONTRIBUTION;
}

} // namespace

int HCCriterionFind(HCModelHandle handle, const char *name, uint32_t *id)
{
    // Cleared ahead of the checks, so a caller that passes an id pointer reads 0 after every
    // result other than success.
    if (id != nullptr)
        *id = 0;
    ModelHandle *net = networkOf(handle);
    if (net == nullptr)
        return -1;
    if (name == nullptr || id == nullptr)
        return fail(HCRB_ERR_ARGUMENT, "HCCriterionFind: null argument");
    // A name of 255 characters still goes to the core; one of 256 is answered as absent here, with
    // no error recorded.
    if (strlen(name) > HCRB_NAME_MAX)
        return 2;
    // Starting at 0 means that a look-up which succeeds without setting an id also counts as
    // absent in the test below.
    int32_t found = 0;
    if (hc_hmGetIdPyx(net, name, &found) != 0 || found <= 0) {
        /* Not there is an answer, not a failure. */
        hc_ResetError();
        return 2;
    }
    *id = static_cast<uint32_t>(found);
    return 0;
}

int HCCriterionGetName(HCModelHandle handle, uint32_t id, char *buffer, uint32_t size)
{
    ModelHandle *net = networkOf(handle);
    if (net == nullptr)
        return -1;
    if (buffer == nullptr || size == 0)
        return fail(HCRB_ERR_ARGUMENT, "HCCriterionGetName: no buffer");
    // The size check above guarantees room for this byte. A later failure, including a buffer that
    // is too small, leaves an empty string and never a cut name.
    buffer[0] = '\0';
    // The name is read into a full-sized local array first, so its real length can be measured
    // against the caller's size before anything is copied.
    char name[HCRB_NAME_MAX + 1] = {};
    short r = hc_ioGetPxName(net, static_cast<long>(id), name, sizeof name);
    // Result 2 gets its own message naming the id; other failures go through failNetwork.
    if (r == 2)
        return fail(HCRB_ERR_NETWORK, "HCCriterionGetName: no agent %u", (unsigned)id);
    if (r != 0)
        return failNetwork("HCCriterionGetName");
    size_t n = strlen(name);
    // The terminating zero counts: "o:Income high" has 13 characters, so a size of 13 is refused
    // and 14 is enough.
    if (n + 1 > size)
        return fail(HCRB_ERR_ARGUMENT, "HCCriterionGetName: the name needs %u bytes", (unsigned)(n + 1));
    memcpy(buffer, name, n + 1);
    return 0;
}

int HCCriterionGetField(HCModelHandle handle, uint32_t id, uint32_t *field)
{
    if (field != nullptr)
        *field = 0;
    ModelHandle *net = networkOf(handle);
    if (net == nullptr)
        return -1;
    if (field == nullptr)
        return fail(HCRB_ERR_ARGUMENT, "HCCriterionGetField: null argument");
    PxParam p{};
    if (hc_ioGetPxParam(net, static_cast<long>(id), &p) != 0)
        return failNetwork("HCCriterionGetField");
    // The parameter is a double, so the range is checked before the cast, which would be undefined
    // outside 32 bits. Writing the test as a negation also sends a NaN to the "no field" answer.
    // For example, 3.0 gives field 3, while 0.0 gives 2 with *field still 0.
    if (!(p.d2 >= 1.0 && p.d2 <= 4294967295.0))
        return 2;
    *field = static_cast<uint32_t>(p.d2);
    return 0;
}

// *count is zeroed after the handle and pointer checks, so a refused handle leaves the caller's
// value untouched; a core failure comes after the zeroing.
int HCCriterionGetOccurrence(HCModelHandle handle, uint32_t id, int32_t *count)
{
    ModelHandle *net = networkOf(handle);
    if (net == nullptr)
        return -1;
    if (count == nullptr)
        return fail(HCRB_ERR_ARGUMENT, "HCCriterionGetOccurrence: null argument");
    *count = 0;
    if (io_GetPxOccur(net, static_cast<long>(id), count) != 0)
        return failNetwork("HCCriterionGetOccurrence");
    return 0;
}

int HCCriterionGetState(HCModelHandle handle, uint32_t id, int16_t *state)
{
    ModelHandle *net = networkOf(handle);
    if (net == nullptr)
        return -1;
    if (state == nullptr)
        return fail(HCRB_ERR_ARGUMENT, "HCCriterionGetState: null argument");
    *state = 0;
    if (hc_ioGetPxState(net, static_cast<long>(id), state) != 0)
        return failNetwork("HCCriterionGetState");
    return 0;
}

// This does not go through networkOf, so the core's pending error is not cleared. A bad handle
// gets the cautious answer 1, which sends the caller on to HCCriterionGetState, where the failure
// is returned as -1.
int HCCriterionMayHaveState(HCModelHandle handle, uint32_t id)
{
    HcrbModel *m = hcrb::modelOf(handle);
    if (m == nullptr || m->record.network == nullptr)
        return 1;
    return hc_PxIndexNoState(m->record.network, static_cast<int32_t>(id)) ? 0 : 1;
}

int HCCriterionGetEntryCount(HCModelHandle handle, uint32_t id, int list, uint32_t *count)
{
    if (count != nullptr)
        *count = 0;
    ModelHandle *net = networkOf(handle);
    if (net == nullptr)
        return -1;
    if (count == nullptr || !knownList(list))
        return fail(HCRB_ERR_ARGUMENT, "HCCriterionGetEntryCount: bad argument");
    // Signed because the core fills it. A negative count is reported as 0, since the plain cast
    // would turn -1 into 4294967295.
    int32_t n = 0;
    short r = list == HCRB_LIST_PREMISE ? hc_ioGetPxNezNb(net, static_cast<long>(id), &n)
                                        : hc_ioGetPxCezNb(net, static_cast<long>(id), &n);
    if (r != 0)
        return failNetwork("HCCriterionGetEntryCount");
    *count = n < 0 ? 0u : static_cast<uint32_t>(n);
    return 0;
}

int HCCriterionGetEntry(HCModelHandle handle, uint32_t id, int list, uint32_t index, HCEntryItem *items,
                        uint32_t capacity, uint32_t *length)
try {
    if (length != nullptr)
        *length = 0;
    ModelHandle *net = networkOf(handle);
    if (net == nullptr)
        return -1;
    if (length == nullptr || !knownList(list))
        return fail(HCRB_ERR_ARGUMENT, "HCCriterionGetEntry: bad argument");
    bool premise = list == HCRB_LIST_PREMISE;
    int32_t n = 0;
    short r = premise ? hc_ioGetPxNezLgth(net, static_cast<long>(id), static_cast<long>(index), &n)
                      : hc_ioGetPxCezLgth(net, static_cast<long>(id), static_cast<long>(index), &n);
    if (r != 0)
        return failNetwork("HCCriterionGetEntry");
    // Keeps the casts below, the capacity test and the vector size from turning a negative length
    // into a huge one.
    if (n < 0)
        n = 0;
    *length = static_cast<uint32_t>(n);
    if (items == nullptr)
        return 0;
    // *length is already set here, so a refused caller can enlarge its array and ask again. An
    // entry of two items has 4 elements: capacity 3 fails with *length 4.
    if (static_cast<uint32_t>(n) > capacity)
        return fail(HCRB_ERR_ARGUMENT, "HCCriterionGetEntry: the entry has %d elements", (int)n);
    /* The core writes the length's triples; two spare ones. */
    std::vector<ValueTriple> triples(static_cast<size_t>(n) + 2);
    r = premise ? hc_ioGetPxNez(net, static_cast<long>(id), static_cast<long>(index), triples.data())
                : hc_ioGetPxCez(net, static_cast<long>(id), static_cast<long>(index), triples.data());
    if (r != 0)
        return failNetwork("HCCriterionGetEntry");
    // Copying starts after the core's read has succeeded, so a failed call leaves the caller's
    // items unchanged.
    for (int32_t i = 0; i < n; ++i)
        items[i] = HCEntryItem{triples[static_cast<size_t>(i)].kind, static_cast<uint32_t>(triples[static_cast<size_t>(i)].value)};
    return 0;
} catch (const std::bad_alloc &) {
    return fail(HCRB_ERR_MEMORY, "HCCriterionGetEntry: no memory");
}

int HCCriterionGetEntryCounts(HCModelHandle handle, uint32_t id, int list, uint32_t k, double *weight,
                              int32_t *coCount)
{
    ModelHandle *net = networkOf(handle);
    if (net == nullptr)
        return -1;
    if (weight == nullptr || coCount == nullptr || !knownList(list))
        return fail(HCRB_ERR_ARGUMENT, "HCCriterionGetEntryCounts: bad argument");
    *weight = 0.0;
    *coCount = 0;
    PxEzCx counts{};
    // Both outputs are already 0 at this point and are filled from the local record after success,
    // so a failed read leaves zeros.
    if (hc_ioGetPxEzCx(net, static_cast<long>(id), list == HCRB_LIST_PREMISE ? 1 : 2, static_cast<long>(k),
                       &counts) != 0)
        return failNetwork("HCCriterionGetEntryCounts");
    *weight = counts.weight;
    *coCount = counts.coCount;
    return 0;
}

int HCCriterionReadEntries(HCModelHandle handle, uint32_t id, int list, std::vector<HCEntryRead> &entries,
                           std::vector<HCEntryItem> &items)
try {
    // Both vectors are emptied before any check, so a bad argument, a core failure or the answer 1
    // hands back no entries from an earlier call.
    entries.clear();
    items.clear();
    ModelHandle *net = networkOf(handle);
    if (net == nullptr)
        return -1;
    if (!knownList(list))
        return fail(HCRB_ERR_ARGUMENT, "HCCriterionReadEntries: bad argument");
    std::vector<PxEzWhole> whole;
    std::vector<ValueTriple> triples;
    short r = hc_ioReadPxEzList(net, static_cast<long>(id), list == HCRB_LIST_PREMISE ? 1 : 2, whole, triples);
    if (r < 0)
        return failNetwork("HCCriterionReadEntries");
    // A positive result is not an error: nothing is recorded, and the caller falls back on the
    // one-entry calls.
    if (r > 0)
        return 1;
    entries.resize(whole.size());
    items.resize(triples.size());
    // The elements keep their positions, which is why each entry's first can be passed on below
    // unchanged as an index into items.
    for (size_t t = 0; t < triples.size(); ++t)
        items[t] = HCEntryItem{triples[t].kind, static_cast<uint32_t>(triples[t].value)};
    for (size_t j = 0; j < whole.size(); ++j) {
        const PxEzWhole &w = whole[j];
        // An entry without counts gets weight 0 and count 0, so callers must look at counted to
        // tell it from a counted entry whose weight really is 0.
        entries[j] = HCEntryRead{static_cast<uint32_t>(w.first), static_cast<uint32_t>(w.length), w.counted ? 1 : 0,
                                 w.counted ? w.counts.weight : 0.0, w.counted ? w.counts.coCount : 0};
    }
    return 0;
} catch (const std::bad_alloc &) {
    return fail(HCRB_ERR_MEMORY, "HCCriterionReadEntries: no memory");
}
