/* hcpxindex.h - which entries of an agent's lists name which agents, so
 * that an evaluation visits only the entries that can be excited.
 *
 * The walk of an entry stops at its first item that is not validated,
 * and an item is validated or inhibited only when its agent's state is
 * (validated or inhibited). Every agent's state, and every entry and item
 * slot of its variable part, is 0 in a fresh variable part, and a walk
 * writes a slot other than 0 only when the entry's first item is. So an
 * entry whose first item names an agent that has had no state since the
 * variable parts were last made fresh evaluates to 0 and writes only the
 * zeros its slot already holds: a walk that skips it gives what the walk
 * of every entry gives.
 *
 * The index keeps, per model:
 *   - the touched agents: those whose state the consultation set to a
 *     value other than 0 since the last hc_hmReinitAllPx (a superset; all
 *     of them after hc_PxIndexForget until the next reinitialisation);
 *   - per agent asked for, its entries by the agent their first item names,
 *     made on the second question under unchanged lists (a model being
 *     taught changes its lists at every example and is walked whole).
 * Any change of a record's lists passes through the agent store
 * (pb_GetPyxo or pb_StorePyxo for writing, a new, replaced, resized or
 * removed record), which calls hc_PxIndexListsChanged; the consultation,
 * which changes only variable parts, marks its store calls with
 * PxIndexVarOnly so that they keep the index.
 */
#ifndef HCPXINDEX_H
#define HCPXINDEX_H

#include <stdint.h>

#include <vector>

#include "hcagent.h"
#include "hcmodel.h"

/* Records that agent id's state became validated or inhibited. */
void hc_PxIndexTouch(ModelHandle *model, int32_t id);
/* Every variable part is fresh: no agent is touched any more. */
void hc_PxIndexReset(ModelHandle *model);
/* Variable parts of unknown history came back (a rollback): every agent
 * counts as touched until the next hc_PxIndexReset. */
void hc_PxIndexForget(ModelHandle *model);
/* Some record's lists may have changed: every agent's entry index is
 * dropped. */
void hc_PxIndexListsChanged(ModelHandle *model);
/* Frees the model's index (when the model is freed). */
void hc_PxIndexFree(ModelHandle *model);
/* Uses (on, the default) or leaves aside (off) the index in the
 * evaluations of this thread: with it off every entry is walked. */
void hc_PxIndexEnable(int on);

/* The entries g with first <= g < end of record rec (agent rec->id) that
 * the walk of every entry must visit: those whose first item names a
 * touched agent or rec's own agent (whose state the walk itself may set),
 * ascending, with their spots (hc_PxEntrySpots)
 * in spots. false when the index cannot tell (every agent touched, the
 * index off, the record's index not made yet or its lists damaged): the
 * caller walks every entry. */
bool hc_PxIndexExcitable(ModelHandle *model, const PxRecord *rec, long first, long end, std::vector<long> &gs,
                         std::vector<PxEntrySpot> &spots);

/* Statistics of the index, for tests: agents indexed now, indexes made
 * since the model was opened, agents touched now (-1: all). */
struct PxIndexCounts {
    long indexed;
    long built;
    long touched;
};
PxIndexCounts hc_PxIndexGetCounts(const ModelHandle *model);

/* While one lives on a thread, the store calls of that thread change
 * variable parts only and keep the index. */
struct PxIndexVarOnly {
    PxIndexVarOnly();
    ~PxIndexVarOnly();
    PxIndexVarOnly(const PxIndexVarOnly &) = delete;
    PxIndexVarOnly &operator=(const PxIndexVarOnly &) = delete;
};
/* Whether a PxIndexVarOnly lives on this thread. */
bool hc_PxIndexVarOnlyNow();

#endif
