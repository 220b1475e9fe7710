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
/* Whether the index tells that agent id has had no state since the
 * variable parts were last made fresh (its state is then 0): false when it
 * cannot tell (no reset seen yet, every agent touched, the index off). */
bool hc_PxIndexNoState(const ModelHandle *model, int32_t id);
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

/* Questions left by a pass over every entry in question mode.
 *
 * Such a pass marks asked (and names in the message text) every agent that
 * may be asked, has no state and was not asked yet, at the first entry it
 * names first; an entry whose first item's agent was never touched changes
 * nothing else when no item of the record's entries can start a chain of
 * its own. So when a record's entries are all of that kind, a pass visits
 * only the excitable entries and leaves the asked marks of the untouched
 * agents named first as one deferred mark ("covered"): the store writes
 * it into an agent's variable part when the record is next handed out
 * (hc_PxIndexApplyAsked), and the mark holds until the next
 * reinitialisation, a reset of the agent's variable part or a new record
 * in its place.
 *
 * The learning module tells apart the agents; a class is one of: */
enum PxAskClass : uint8_t {
    PX_ASK_ASKABLE = 1, /* may be asked: marked and named */
    PX_ASK_INERT = 2,   /* a question passes it over */
    PX_ASK_CHAIN = 3,   /* a question may start a chain (validation, evaluation) */
};
/* Class of agent id; 0 when it cannot be told (the pass walks every entry). */
using PxAskClassify = uint8_t (*)(ModelHandle *model, int32_t id, void *context);

/* Begins a deferred question pass over the entries first .. of rec, whose
 * index hc_PxIndexExcitable has just answered for; skipLow: entries of
 * state 2 are not visited. false when the pass must walk every entry. */
bool hc_PxIndexAskBegin(ModelHandle *model, const PxRecord *rec, long first, bool skipLow, PxAskClassify classify,
                        void *context);
/* During the pass: whether agent id was asked by an entry visited before
 * entry g (one named first by an untouched agent). */
bool hc_PxIndexAskedBefore(ModelHandle *model, int32_t id, long g);
/* Agent id got the asked mark (g: the entry of the pass that asked it, -1
 * outside a pass; named: its name went to the message text). */
void hc_PxIndexNoteAsked(ModelHandle *model, int32_t id, long g, bool named);
/* Ends the pass over entries before end: the deferred marks hold from now
 * on. The agent whose name the pass left last in the message text among
 * those it did not visit, 0 when a visited entry's question came last. */
int32_t hc_PxIndexAskEnd(ModelHandle *model, long end);
/* Leaves the pass under way without deferring anything (a failure). */
void hc_PxIndexAskAbandon(ModelHandle *model);
/* Agent id's variable part was made fresh: no deferred mark holds for it. */
void hc_PxIndexAskClear(ModelHandle *model, int32_t id);
/* Writes the deferred asked mark into rec (agent id) when one holds. */
void hc_PxIndexApplyAsked(ModelHandle *model, int32_t id, PxRecord *rec);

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
