/* hcagent.cpp - the read and parameter accessors of agent records and the
 * lookups of agents by name (hcagent.h). Records come from the agent store
 * (hcstore.h) and go back to it; names come from the name index and the
 * label file. The definition text of an agent is hcpxtext.cpp's.
 *
 * A Nez or Cez list: count entries lying one after another from nezOffset
 * (cezOffset), each a 16-byte PxListEntry followed by itemCount 8-byte
 * PxItems. Offsets and counts come from the file, so every walk checks them
 * against the record's allocSize.
 */
#include "hcagent.h"

#include "hcbtree.h"
#include "hcerror.h"
#include "hclabel.h"
#include "hcstore.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

short fail(ModelHandle *model, long code, long callId, long detail)
{
    return hc_PxFail(model, code, callId, detail);
}

// Adds only the call id to the error state and sets no code, so it fits failures where the callee
// is the one that knows the reason.
short passOn(ModelHandle *model, long callId)
{
    return hc_PxPassOn(model, callId);
}

// Ids start at 1, so 0 counts as out of range. The model is dereferenced here, which is why the
// accessors test it for null first.
bool inRange(const ModelHandle *model, long pxId)
{
    return pxId >= 1 && pxId <= model->maxPxId;
}

// Offsets in a record count bytes, so they are added to this byte view and not to the PxRecord
// pointer.
const uint8_t *bytesOf(const PxRecord *record)
{
    return reinterpret_cast<const uint8_t *>(record);
}

/* Room the record has for its bytes (allocSize, never below the head). */
long recordRoom(const PxRecord *record)
{
    return record->allocSize > (int32_t)sizeof(PxRecord) ? record->allocSize : (long)sizeof(PxRecord);
}

/* Pointer to n bytes at offset of the variable part, or null when the record
 * does not hold them. */
const uint8_t *varField(const PxRecord *record, long offset, long n)
{
    // The sum is formed in long, before any pointer is built. A varOffset below the head size is
    // refused too, since it would make head fields look like variable data.
    long start = (long)record->varOffset + offset;
    if (offset < 0 || record->varOffset < (int32_t)sizeof(PxRecord) || start + n > recordRoom(record))
        return nullptr;
    return bytesOf(record) + start;
}

// Gives 0.0 when the record does not hold the eight bytes, so a caller cannot tell a missing field
// from a stored zero. The memcpy lets the field lie at an offset that is not aligned for a double.
double varDouble(const PxRecord *record, long offset)
{
    double v = 0.0;
    const uint8_t *p = varField(record, offset, 8);
    if (p != nullptr)
        memcpy(&v, p, 8);
    return v;
}

// A missing byte reads as 0. Callers that want a signed state cast the result to int8_t
// themselves.
uint8_t varByte(const PxRecord *record, long offset)
{
    const uint8_t *p = varField(record, offset, 1);
    return p != nullptr ? *p : 0;
}

// Any list value other than HC_PX_NEZ selects the Cez count. The count comes from the record
// unchecked; a negative one makes the loops over it run zero times.
int listCount(const PxRecord *record, int list)
{
    return list == HC_PX_NEZ ? record->nezCount : record->cezCount;
}

/* Position of entry index among all entries of the record, Nez first (the
 * order of the large layout's per-entry states). */
long globalEntry(const PxRecord *record, int list, long index)
{
    // With nezCount 3, Cez entry 1 is entry 3 + 1 = 4 of the whole record.
    return list == HC_PX_NEZ ? index : (long)record->nezCount + index;
}

// Entries in state 2 or 4 keep their place in the list but are passed over wherever entries are
// numbered by counted rank. Mixing up the two numberings addresses the wrong entry.
bool counted(const PxListEntry *entry)
{
    return entry->entryState != 2 && entry->entryState != 4;
}

/* Index of the k-th counted entry, -1 when there is none. */
long countedIndex(const PxRecord *record, int list, long k)
{
    // With entry states 0, 2, 1 and k = 1, entry 0 raises seen to 1, entry 1 is skipped and entry
    // 2 matches, so the result is 2. A negative k never matches and gives -1.
    long seen = 0;
    for (long i = 0; i < listCount(record, list); i++) {
        const PxListEntry *e = hc_PxEntry(record, list, i, nullptr);
        // The place of later entries follows from this one's item count, so the search cannot go
        // on past an entry that is not held whole.
        if (e == nullptr)
            return -1;
        if (!counted(e))
            continue;
        if (seen == k)
            return i;
        seen++;
    }
    return -1;
}

/* The large layout's weight of an entry and its flag byte (both 0 when the
 * model is normal or the record does not hold them). */
/* The same from the entry's slot offset in the variable part (-1: none). */
void largeWeightAt(const ModelHandle *model, const PxRecord *record, long at, float *weight, uint8_t *flag)
{
    *weight = 0.0f;
    *flag = 0;
    // Tested here as well as in largeWeight, because hc_ioReadPxEzList calls this function
    // directly.
    if (model->layout != HC_LAYOUT_LARGE)
        return;
    const uint8_t *p = at < 0 ? nullptr : varField(record, at, HC_VAR_ENTRY_SIZE);
    if (p == nullptr)
        return;
    // The slot begins with the weight as a four-byte float, and the flag is the byte right after
    // it.
    memcpy(weight, p, 4);
    *flag = p[4];
}

void largeWeight(const ModelHandle *model, const PxRecord *record, int list, long index, float *weight,
                 uint8_t *flag)
{
    // Leaving here for other layouts spares them the list walk that hc_PxVarEntryOffset makes to
    // find the slot.
    if (model->layout != HC_LAYOUT_LARGE) {
        *weight = 0.0f;
        *flag = 0;
        return;
    }
    largeWeightAt(model, record, hc_PxVarEntryOffset(record, globalEntry(record, list, index)), weight, flag);
}

/* The weight an entry's operator triple carries, from its large weight. */
int32_t entryWeightOf(const PxListEntry *entry, float lw, uint8_t flag)
{
    // The flag decides, not the value: a large weight of 0 with its flag set still replaces the
    // entry's own weight.
    return hc_IntFromReal6(flag != 0 ? lw : entry->weight);
}

// Finds the slot of this one entry by walking the lists. hc_ioReadPxEzList, which already knows
// the slots, calls entryWeightOf instead.
int32_t entryWeightInt(const ModelHandle *model, const PxRecord *record, int list, long index,
                       const PxListEntry *entry)
{
    float lw;
    uint8_t flag;
    largeWeight(model, record, list, index, &lw, &flag);
    return entryWeightOf(entry, lw, flag);
}

int listFromFlag(long flag)
{
    // Flag 1 means Nez and any other value means Cez; there is no error for an unknown flag.
    return flag == 1 ? HC_PX_NEZ : HC_PX_CEZ;
}

uint8_t itemOutKind(const PxItem *item, int list)
{
    // Item kinds 3 and 6 both come out as 6; any other kind comes out as the code of the list
    // itself.
    return (item->itemKind == 3 || item->itemKind == 6) ? 6 : (uint8_t)list;
}

/* Label of the k-th synonym of a main label (the last one when the chain is
 * shorter); the walk stops at a label seen already. */
short synonymLabel(ModelHandle *model, int32_t mainLabel, long k, LabelRecord *out)
{
    // With k = 0 the main label read here is the answer, and the loop below does not run.
    if (lire_label(model, out, mainLabel) != 0)
        return -1;
    // Bounds the walk when a damaged chain runs in a circle that does not pass through the main
    // label, which the test in the loop would not catch.
    long limit = (long)model->maxLabel + 1;
    for (long step = 0; step < k && out->nextLabel != 0 && step < limit; step++) {
        // A chain may lead back to its main label. For 5, 8, 9, 5 and k = 5, the walk reads 8,
        // then 9, sees that 9 points to 5 and stops with label 9.
        if (out->nextLabel == mainLabel)
            break;
        // Read into a separate record, so that a failed read leaves the last good label in *out.
        LabelRecord next;
        if (lire_label(model, &next, out->nextLabel) != 0)
            return -1;
        *out = next;
    }
    return 0;
}

} // namespace

// The constant -1 lets callers record the error and leave in one return statement. The model may
// be null, as it is for hc_CheckNoSize, which has none.
short hc_PxFail(ModelHandle *model, long code, long callId, long detail)
{
    hc_SetErrorCode(0, model, code, callId, detail, nullptr);
    return -1;
}

short hc_PxPassOn(ModelHandle *model, long callId)
{
    hc_SetErrorCall(0, model, callId);
    return -1;
}

// Gives the integer that the value's text with six decimals begins with, held within the int32_t
// range. So 2.5 gives 2, but 2.9999997 prints as 3.000000 and gives 3, and -0.9999996 gives -1.
int32_t hc_IntFromReal6(double value)
{
    // NaN fails every comparison below and converting it to an integer is undefined, so it has to
    // be caught first.
    if (std::isnan(value))
        return 0;
    // The two bounds keep the cast below defined. The lower one is -2147483649 because a value
    // such as -2147483648.5 still truncates to INT32_MIN, which fits.
    if (value >= 2147483648.0)
        return INT32_MAX;
    if (value <= -2147483649.0)
        return INT32_MIN;
    // Six decimals change the integer part only when the fraction is within
    // half a millionth of the next whole number: every other value is its
    // integer part (the text is made for those alone; it was a tenth of the
    // time of scoring a row).
    const double whole = std::trunc(value);
    // The limit 0.999 lies well below the point where rounding starts to matter, so borderline
    // values all take the text path. That path gives the same result where no rounding occurs:
    // 2.9995 prints as 2.999500 and gives 2.
    if (std::fabs(value - whole) < 0.999)
        return static_cast<int32_t>(whole);
    // After the bounds above the longest text is -2147483649.000000, 18 characters. strtol stops
    // at the decimal sign and so takes the whole part.
    char text[64];
    snprintf(text, sizeof text, "%.6f", value);
    long v = strtol(text, nullptr, 10);
    // Rounding can still step over the range: 2147483647.9999998 passes the first bound but prints
    // as 2147483648.000000. The lower limit is needed for the same reason.
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return (int32_t)v;
}

// On 0 the caller holds the record and must hand it back with hc_PxRelease on every path. On
// failure *record is null, an error has been recorded and nothing is to be released.
short hc_PxFetch(ModelHandle *model, long pxId, PxRecord **record, long callId, long rangeDetail)
{
    *record = nullptr;
    // rangeDetail lets a call that takes two agent ids show which one was out of range;
    // hc_ioSetPxParam passes 1 for its second id.
    if (!inRange(model, pxId))
        return fail(model, HC_ERR_RANGE, callId, rangeDetail);
    short r = pb_GetPyxo(model, (int32_t)pxId, record, 0);
    if (r == PB_FREE_ID) {
        *record = nullptr;
        return fail(model, HC_ERR_AGENT_FREE, callId, pxId);
    }
    // A result of 0 with a null record counts as a failure too, so callers can use the record
    // without testing it.
    if (r != 0 || *record == nullptr) {
        *record = nullptr;
        return passOn(model, callId);
    }
    return 0;
}

// For callers to whom a missing agent is no error: an id out of range, a free id or an empty
// result gives 1, and this function records no error itself. Only another store failure gives -1.
// A record from a 0 result goes back through hc_PxRelease.
short hc_PxTryFetch(ModelHandle *model, long pxId, PxRecord **record)
{
    *record = nullptr;
    if (!inRange(model, pxId))
        return 1;
    short r = pb_GetPyxo(model, (int32_t)pxId, record, 0);
    if (r == PB_FREE_ID || (r == 0 && *record == nullptr)) {
        *record = nullptr;
        return 1;
    }
    if (r != 0) {
        *record = nullptr;
        return -1;
    }
    return 0;
}

// writeBack is 0 after reading and 1 after the record was changed; with 0 the store is not asked
// to keep changes. A null record is ignored.
void hc_PxRelease(ModelHandle *model, long pxId, PxRecord *record, long writeBack)
{
    if (record != nullptr)
        pb_StorePyxo(model, (int32_t)pxId, record, (int)writeBack);
}

namespace {

/* Entry at pos of a record with its end, or null when the record does not
 * hold it whole. Entries and items are whole words: an offset off a word is
 * corrupt. */
const PxListEntry *entryAtPos(const PxRecord *record, long pos, long *end)
{
    long room = recordRoom(record);
    // The fixed head must fit before itemCount is read from it; only then can the entry's full
    // length be worked out.
    if (pos < (long)sizeof(PxRecord) || pos % 4 != 0 || pos + HC_PX_ENTRY_HEAD > room)
        return nullptr;
    const PxListEntry *e = reinterpret_cast<const PxListEntry *>(bytesOf(record) + pos);
    *end = pos + HC_PX_ENTRY_HEAD + (long)e->itemCount * HC_PX_ITEM_SIZE;
    // The end is pos + 16 + 8 * itemCount, so an entry with 3 items ends at pos + 40. *end is set
    // even when null is returned, so it means something only together with an entry.
    return *end <= room ? e : nullptr;
}

/* Walks the first index entries of list: the position after them (-1 when
 * the record does not hold them whole) and, in *items, their items. */
long walkEntries(const PxRecord *record, int list, long index, long *items)
{
    // With index 0 the list offset comes back unchecked, which lets an empty list have any offset.
    // A caller that reads an entry there checks it through entryAtPos.
    long pos = list == HC_PX_NEZ ? record->nezOffset : record->cezOffset;
    *items = 0;
    for (long i = 0; i < index; i++) {
        long end = 0;
        const PxListEntry *e = entryAtPos(record, pos, &end);
        if (e == nullptr)
            return -1;
        *items += e->itemCount;
        // Entries have no index table: each one starts where the one before it ends, so reaching
        // entry i means reading the i entries ahead of it.
        pos = end;
    }
    return pos;
}

} // namespace

// Returns pointers into the record's own bytes, so they are to be used before the record is handed
// back. *items is written only when the entry is found. Each call walks from the start of the
// list; to visit all entries, hc_PxEntrySpots does it in one pass.
const PxListEntry *hc_PxEntry(const PxRecord *record, int list, long index, const PxItem **items)
{
    if (index < 0 || index >= listCount(record, list))
        return nullptr;
    long before = 0, end = 0;
    long pos = walkEntries(record, list, index, &before);
    const PxListEntry *e = pos < 0 ? nullptr : entryAtPos(record, pos, &end);
    if (e != nullptr && items != nullptr)
        *items = reinterpret_cast<const PxItem *>(bytesOf(record) + pos + HC_PX_ENTRY_HEAD);
    return e;
}

// Slots in the variable part follow the order Nez then Cez, and each entry's slot is followed by
// those of its items. The offset therefore depends on g and on the number of items in all the
// entries before g.
long hc_PxVarEntryOffset(const PxRecord *record, long g)
{
    if (record == nullptr || g < 0 || record->nezCount < 0 || record->cezCount < 0 ||
        g >= (long)record->nezCount + record->cezCount)
        return -1;
    long nezItems = 0, cezItems = 0;
    bool inNez = g < record->nezCount;
    // For a Cez entry the whole Nez list is walked first, as its items take up slots ahead of all
    // Cez ones.
    if (walkEntries(record, HC_PX_NEZ, inNez ? g : record->nezCount, &nezItems) < 0)
        return -1;
    if (!inNez && walkEntries(record, HC_PX_CEZ, g - record->nezCount, &cezItems) < 0)
        return -1;
    // With Nez entries of 3 and 1 items and a first Cez entry of 2 items, g = 3 has three entry
    // slots and 3 + 1 + 2 = 6 item slots before it.
    return HC_VAR_ENTRY_STATES + HC_VAR_ENTRY_SIZE * g + HC_VAR_ITEM_SIZE * (nezItems + cezItems);
}

// Finds all entries and their slots in a single walk. The spots array must have room for nezCount
// + cezCount elements. Only a negative count gives -1; an entry the record does not hold whole
// shows up as a spot with a null entry, so callers must test each one.
short hc_PxEntrySpots(const PxRecord *record, PxEntrySpot *spots)
{
    if (record->nezCount < 0 || record->cezCount < 0)
        return -1;
    /* An entry is there when it and every entry before it in its list are
     * held whole; a Cez entry's slot needs the whole Nez list as well. */
    bool nezWhole = true;
    long itemsBefore = 0, g = 0;
    for (int list : {HC_PX_NEZ, HC_PX_CEZ}) {
        long pos = list == HC_PX_NEZ ? record->nezOffset : record->cezOffset;
        bool whole = list == HC_PX_NEZ || nezWhole;
        bool walking = true;
        // g is not reset between the lists, so Cez spots start at index nezCount.
        for (long i = 0; i < listCount(record, list); i++, g++) {
            PxEntrySpot &s = spots[g];
            // A slot's offset depends only on the entries before it, so it is set before this
            // entry is checked. The first broken entry has a null entry but still a valid offset,
            // in agreement with hc_PxVarEntryOffset.
            s.varOffset = walking && whole ? HC_VAR_ENTRY_STATES + HC_VAR_ENTRY_SIZE * g + HC_VAR_ITEM_SIZE * itemsBefore
                                           : -1;
            long end = 0;
            const PxListEntry *e = walking ? entryAtPos(record, pos, &end) : nullptr;
            s.entry = e;
            s.items = e != nullptr ? reinterpret_cast<const PxItem *>(bytesOf(record) + pos + HC_PX_ENTRY_HEAD) : nullptr;
            // Without this entry's length the next one cannot be found, so the rest of the list
            // gets null and -1 while g goes on counting. After a broken Nez list, Cez entries can
            // still be found from cezOffset, but their slot offsets cannot.
            if (e == nullptr) {
                walking = false;
                if (list == HC_PX_NEZ)
                    nezWhole = false;
                continue;
            }
            itemsBefore += e->itemCount;
            pos = end;
        }
    }
    return 0;
}

// The name buffer must hold HC_NAME_LEN bytes. It is made empty first, so it is a valid string
// after a failure as well.
short hc_PxMainName(ModelHandle *model, long pxId, char *name, long callId)
{
    name[0] = '\0';
    PxRecord *rec;
    if (hc_PxFetch(model, pxId, &rec, callId, 0) != 0)
        return -1;
    LabelRecord label;
    short r = lire_label(model, &label, rec->label);
    // Handed back before the label's result is looked at, so that both outcomes return the record.
    hc_PxRelease(model, pxId, rec, 0);
    if (r != 0)
        return fail(model, HC_ERR_READ, callId, pxId);
    memcpy(name, label.name, HC_NAME_LEN);
    // A label that fills the whole field may have no terminator of its own; the last byte is given
    // up for it.
    name[HC_NAME_LEN - 1] = '\0';
    return 0;
}

/* ---- hc_io / hc_hm family ------------------------------------------------ */

namespace {

/* Fetches for a plain read accessor: null checks (code 16), range (67). */
short fetchFor(ModelHandle *model, long pxId, const void *out, PxRecord **rec, long callId)
{
    // Testing out here means the accessors can write through it freely once the fetch has
    // succeeded. *rec is not set when this test fails.
    if (model == nullptr || out == nullptr) {
        hc_SetErrorCode(0, model, HC_ERR_NULL_ARG, callId, 0, nullptr);
        return -1;
    }
    return hc_PxFetch(model, pxId, rec, callId, 0);
}

/* Fetches, lets read fill out from the record (its result is the call's),
 * hands the record back. */
template <typename T, typename Read>
short readWith(ModelHandle *model, long pxId, T *out, long callId, Read read)
{
    PxRecord *rec;
    if (fetchFor(model, pxId, out, &rec, callId) != 0)
        return -1;
    // The record goes back whatever read returns, so a reader may fail with an error of its own
    // without releasing anything.
    short r = read(rec, out);
    hc_PxRelease(model, pxId, rec, 0);
    return r;
}

/* One i32 field of the record head. */
short headField(ModelHandle *model, long pxId, int32_t *out, long callId, int32_t PxRecord::*field)
{
    return readWith(model, pxId, out, callId, [field](PxRecord *rec, int32_t *o) {
        *o = rec->*field;
        return (short)0;
    });
}

/* A list count of the record head, checked against the bytes the record
 * holds: `count` entries of at least `unit` bytes each from `offset`. A count
 * that cannot fit is a damaged record (code 43, detail the call id). */
short countField(ModelHandle *model, long pxId, int32_t *out, long callId, int32_t PxRecord::*count,
                 int32_t PxRecord::*offset, long unit)
{
    // Used for the counts that callers size buffers by: a damaged count is refused here instead of
    // being passed on.
    PxRecord *rec;
    if (fetchFor(model, pxId, out, &rec, callId) != 0)
        return -1;
    const int64_t n = rec->*count;
    const int64_t from = rec->*offset;
    // An empty list passes whatever its offset is. Otherwise count * unit bytes must fit, worked
    // out in 64 bits: 4 entries of 16 bytes need 64 bytes from the offset. As unit is a minimum,
    // passing does not prove that the items fit too.
    const bool fits = n == 0 || (n > 0 && from >= (int64_t)sizeof(PxRecord) && from + n * unit <= recordRoom(rec));
    if (fits)
        *out = (int32_t)n;
    // The record is released before the error is recorded, and *out keeps its old value when the
    // count is refused.
    hc_PxRelease(model, pxId, rec, 0);
    return fits ? (short)0 : fail(model, HC_ERR_RECORD_SIZE, callId, pxId);
}

// The length is the number of triples the matching list accessor writes: one per item, the
// operator and the end mark, so 3 items give 5. Callers size their buffer by it. The error detail
// is 1 for Nez and 2 for Cez.
short lgth(ModelHandle *model, long pxId, long index, int32_t *length, int list)
{
    PxRecord *rec;
    if (fetchFor(model, pxId, length, &rec, HC_ID_GET_PX_EZ_LGTH) != 0)
        return -1;
    const PxListEntry *e = hc_PxEntry(rec, list, index, nullptr);
    short r = 0;
    if (e == nullptr)
        r = fail(model, HC_ERR_RANGE, HC_ID_GET_PX_EZ_LGTH, list == HC_PX_NEZ ? 1 : 2);
    else
        *length = e->itemCount + 2;
    hc_PxRelease(model, pxId, rec, 0);
    return r;
}

/* Entry e of list as triples (hc_ioGetPxNez): one per item, the operator
 * triple carrying weight w, then {1, null, 0}. */
void fillTriples(ModelHandle *model, int list, const PxListEntry *e, const PxItem *items, int32_t w,
                 ValueTriple *out)
{
    long n = 0;
    for (long i = 0; i < e->itemCount; i++) {
        bool neg = items[i].itemKind == 3 || items[i].itemKind == 6;
        // The first item carries the list's code, or 6 when neg, and later ones carry 2, or 3 when
        // neg. Two Nez items of which the second is neg give HC_PX_NEZ, 3, then the operator and
        // the end mark.
        int32_t kind = i == 0 ? (neg ? 6 : list) : (neg ? 3 : 2);
        out[n++] = ValueTriple{kind, model, items[i].agentId};
    }
    ValueTriple &op = out[n++];
    // In the operator triple the pointer member carries a plain number, such as coCount, and not
    // an address, so it must not be dereferenced.
    if (list == HC_PX_NEZ) {
        if (e->entryKind == 7)
            op = ValueTriple{10, nullptr, 0};
        else if (e->entryKind == 8)
            op = ValueTriple{8, reinterpret_cast<void *>((intptr_t)e->coCount), w};
        else
            op = ValueTriple{7, nullptr, 0};
    } else {
        // For kind 7 the pointer member carries the entry's own weight while w may come from the
        // large layout, so the two numbers can differ.
        if (e->entryKind == 7)
            op = ValueTriple{7, reinterpret_cast<void *>((intptr_t)hc_IntFromReal6(e->weight)), w};
        else if (e->entryKind == 8 || e->entryKind == 9)
            op = ValueTriple{e->entryKind, reinterpret_cast<void *>((intptr_t)e->coCount), w};
        else
            op.value = w; /* kind and model of this triple are not defined */
    }
    out[n] = ValueTriple{1, nullptr, 0};
}

/* What hc_ioGetPxEzCx gives of entry e of list. */
void fillCounts(int list, const PxListEntry *e, const PxItem *items, float lw, uint8_t lflag, PxEzCx *out)
{
    *out = PxEzCx{};
    out->weight = e->weight;
    out->largeWeight = lw;
    out->listKind = e->listKind;
    out->entryKind = e->entryKind;
    out->largeFlag = lflag;
    out->entryState = e->entryState;
    out->itemCount = e->itemCount;
    out->coCount = e->coCount;
    // An entry without items has nothing at items[0] that belongs to it. The kind then falls back
    // to the list code and firstAgentId keeps its cleared value.
    if (e->itemCount > 0) {
        out->firstItemKind = itemOutKind(&items[0], list);
        out->firstAgentId = items[0].agentId;
    } else {
        out->firstItemKind = (uint8_t)list;
    }
}

// The caller's buffer must hold itemCount + 2 triples, the length that lgth reports. On failure it
// receives only the end mark, so a reader that runs up to kind 1 stops at once.
short entryTriples(ModelHandle *model, long pxId, long index, ValueTriple *out, int list, long callId)
{
    PxRecord *rec;
    if (fetchFor(model, pxId, out, &rec, callId) != 0) {
        // The fetch may have failed because out itself is null, so it is tested again before the
        // end mark is written.
        if (out != nullptr)
            out[0] = ValueTriple{1, nullptr, 0};
        return -1;
    }
    const PxItem *items;
    const PxListEntry *e = hc_PxEntry(rec, list, index, &items);
    if (e == nullptr) {
        hc_PxRelease(model, pxId, rec, 0);
        out[0] = ValueTriple{1, nullptr, 0};
        return fail(model, HC_ERR_RANGE, callId, list == HC_PX_NEZ ? 1 : 2);
    }
    // The weight and the triples are both taken from the record's bytes, so this has to come
    // before the release.
    fillTriples(model, list, e, items, entryWeightInt(model, rec, list, index, e), out);
    hc_PxRelease(model, pxId, rec, 0);
    return 0;
}

// Fills one element per item and writes no end mark. The caller has to know the item count
// beforehand, for instance from hc_ioGetPxEzCx or as the entry's length less 2.
short ezItems(ModelHandle *model, long pxId, long flag, long which, bool byCounted, PxEzItem *out)
{
    PxRecord *rec;
    if (fetchFor(model, pxId, out, &rec, HC_ID_GET_PX_EZ) != 0)
        return -1;
    int list = listFromFlag(flag);
    // A counted rank is turned into a position in the list. From here on both ways of addressing
    // an entry are the same.
    long index = byCounted ? countedIndex(rec, list, which) : which;
    const PxItem *items;
    const PxListEntry *e = index < 0 ? nullptr : hc_PxEntry(rec, list, index, &items);
    if (e == nullptr) {
        hc_PxRelease(model, pxId, rec, 0);
        // The code tells the two cases apart: no counted entry of that rank, or a position outside
        // the list.
        return fail(model, byCounted ? HC_ERR_NO_LIST_ENTRY : HC_ERR_RANGE, HC_ID_GET_PX_EZ, list == HC_PX_NEZ ? 1 : 2);
    }
    for (long i = 0; i < e->itemCount; i++) {
        out[i] = PxEzItem{};
        out[i].agentId = items[i].agentId;
        out[i].kind = itemOutKind(&items[i], list);
    }
    hc_PxRelease(model, pxId, rec, 0);
    return 0;
}

} // namespace

short hc_ioGetPxState(ModelHandle *model, long pxId, int16_t *state)
{
    // The byte is read as signed, so a stored 0xFF comes out as -1. A record without the byte
    // gives 0.
    return readWith(model, pxId, state, HC_ID_GET_PX_STATE, [](PxRecord *rec, int16_t *o) {
        *o = (int8_t)varByte(rec, HC_VAR_PX_STATE);
        return (short)0;
    });
}

short hc_ioGetPxExLevel(ModelHandle *model, long pxId, double *level)
{
    return readWith(model, pxId, level, HC_ID_GET_PX_EX_LEVEL, [](PxRecord *rec, double *o) {
        *o = varDouble(rec, HC_VAR_EXCITATION);
        return (short)0;
    });
}

short hc_ioGetPxName(ModelHandle *model, long pxId, char *buffer, long length)
{
    if (model == nullptr || buffer == nullptr)
        return fail(model, HC_ERR_NULL_ARG, HC_ID_GET_PX_NAME, 0);
    // An id out of range gives 2 and records no error, unlike the accessors that go through
    // fetchFor; callers must not test for -1 alone.
    if (!inRange(model, pxId))
        return 2;
    PxRecord *rec;
    if (hc_PxFetch(model, pxId, &rec, HC_ID_GET_PX_NAME, 0) != 0)
        return -1;
    // The option says how many synonyms to go past the main label, and agents of type 1 go one
    // further: with option 1 they show their second synonym and others their first. Option 0 gives
    // the main label to all.
    long k = model->optSynonymAsName;
    if (k != 0 && rec->type == 1)
        k++;
    LabelRecord label;
    short r = synonymLabel(model, rec->label, k, &label);
    hc_PxRelease(model, pxId, rec, 0);
    if (r != 0)
        return fail(model, HC_ERR_READ, HC_ID_GET_PX_NAME, pxId);
    label.name[HC_NAME_LEN - 1] = '\0';
    long n = (long)strlen(label.name);
    // The terminator counts, so a three-letter name needs length 4. The error detail is the length
    // needed, which the caller can use to try again.
    if (n + 1 > length)
        return fail(model, HC_ERR_BUFFER_SMALL, HC_ID_GET_PX_NAME, n + 1);
    memcpy(buffer, label.name, n + 1);
    return 0;
}

short hc_hmGetIdPyx(ModelHandle *model, const char *name, int32_t *pxId)
{
    if (model == nullptr || name == nullptr || pxId == nullptr)
        return fail(model, HC_ERR_NULL_ARG, HC_ID_GET_ID_PYX, 0);
    *pxId = 0;
    int32_t labelNo = 0;
    // A negative result is a failed lookup; a positive one means an unknown name, which gives 2
    // with *pxId at 0 and no error recorded.
    short r = btree_lecture(model, name, &labelNo);
    if (r < 0)
        return passOn(model, HC_ID_GET_ID_PYX);
    if (r != 0)
        return 2;
    // The label is read into the model's shared workLabel, so this call overwrites what an earlier
    // lookup by name left there.
    if (lire_label(model, &model->workLabel, labelNo) != 0)
        return fail(model, HC_ERR_READ, HC_ID_GET_ID_PYX, labelNo);
    *pxId = model->workLabel.pxId;
    return 0;
}

short hc_ioGetPxChildNb(ModelHandle *model, long pxId, int32_t *count)
{
    return countField(model, pxId, count, HC_ID_GET_PX_CHILD_NB, &PxRecord::childCount, &PxRecord::childOffset, HC_PX_CHILD_SIZE);
}

// The buffer must hold childCount + 1 triples, the last for the end mark; hc_ioGetPxChildNb gives
// the count and refuses one that cannot fit.
short hc_ioGetPxChild(ModelHandle *model, long pxId, ValueTriple *out)
{
    PxRecord *rec;
    if (fetchFor(model, pxId, out, &rec, HC_ID_GET_PX_CHILD) != 0) {
        if (out != nullptr)
            out[0] = ValueTriple{1, nullptr, 0};
        return -1;
    }
    long n = 0;
    long room = recordRoom(rec);
    for (long i = 0; i < rec->childCount; i++) {
        long pos = (long)rec->childOffset + i * HC_PX_CHILD_SIZE;
        // The list ends at the first child outside the record. The call still returns 0, with the
        // children found so far and the end mark.
        if (pos < (long)sizeof(PxRecord) || pos + HC_PX_CHILD_SIZE > room)
            break;
        // Copied out and not read in place, because child offsets are not checked for alignment as
        // entry offsets are.
        PxChild child;
        memcpy(&child, bytesOf(rec) + pos, sizeof child);
        out[n++] = ValueTriple{24, model, child.agentId};
    }
    out[n] = ValueTriple{1, model, 0};
    hc_PxRelease(model, pxId, rec, 0);
    return 0;
}

short hc_ioGetPxNezNb(ModelHandle *model, long pxId, int32_t *count)
{
    // The unit is an entry without items, the smallest there can be, so this bounds the count but
    // does not check each entry.
    return countField(model, pxId, count, HC_ID_GET_PX_EZ_NB, &PxRecord::nezCount, &PxRecord::nezOffset, HC_PX_ENTRY_HEAD);
}

short hc_ioGetPxCezNb(ModelHandle *model, long pxId, int32_t *count)
{
    return countField(model, pxId, count, HC_ID_GET_PX_EZ_NB, &PxRecord::cezCount, &PxRecord::cezOffset, HC_PX_ENTRY_HEAD);
}

// Gives the number of counted entries, while hc_ioGetPxNezNb and hc_ioGetPxCezNb give all of them:
// for states 0, 2, 4, 1 that is 2 against 4. Ranks k for hc_ioGetPxEz and hc_ioGetPxEzCx run below
// this number.
short hc_ioGetPxEzNb(ModelHandle *model, long pxId, long flag, int32_t *count)
{
    PxRecord *rec;
    if (fetchFor(model, pxId, count, &rec, HC_ID_GET_PX_EZ_NB) != 0)
        return -1;
    int list = listFromFlag(flag);
    int32_t n = 0;
    for (long i = 0; i < listCount(rec, list); i++) {
        const PxListEntry *e = hc_PxEntry(rec, list, i, nullptr);
        // Counting stops at an entry the record does not hold whole, and the number reached so far
        // is returned as a success.
        if (e == nullptr)
            break;
        if (counted(e))
            n++;
    }
    *count = n;
    hc_PxRelease(model, pxId, rec, 0);
    return 0;
}

short hc_ioGetPxNezLgth(ModelHandle *model, long pxId, long index, int32_t *length)
{
    return lgth(model, pxId, index, length, HC_PX_NEZ);
}

short hc_ioGetPxCezLgth(ModelHandle *model, long pxId, long index, int32_t *length)
{
    return lgth(model, pxId, index, length, HC_PX_CEZ);
}

short hc_ioGetPxNez(ModelHandle *model, long pxId, long index, ValueTriple *out)
{
    return entryTriples(model, pxId, index, out, HC_PX_NEZ, HC_ID_GET_PX_NEZ);
}

short hc_ioGetPxCez(ModelHandle *model, long pxId, long index, ValueTriple *out)
{
    return entryTriples(model, pxId, index, out, HC_PX_CEZ, HC_ID_GET_PX_CEZ);
}

short hc_ioGetPxOccur(ModelHandle *model, long pxId, int32_t *count)
{
    return headField(model, pxId, count, HC_ID_GET_PX_OCCUR, &PxRecord::occurrences);
}

short hc_ioGetPxEzCx(ModelHandle *model, long pxId, long flag, long k, PxEzCx *out)
{
    PxRecord *rec;
    if (fetchFor(model, pxId, out, &rec, HC_ID_GET_PX_EZ_CX) != 0)
        return -1;
    int list = listFromFlag(flag);
    // k is a rank among counted entries, but the large weight is found by position, since
    // uncounted entries have slots too. That is why index and not k is passed on below.
    long index = countedIndex(rec, list, k);
    const PxItem *items = nullptr;
    const PxListEntry *e = index < 0 ? nullptr : hc_PxEntry(rec, list, index, &items);
    if (e == nullptr) {
        hc_PxRelease(model, pxId, rec, 0);
        return fail(model, HC_ERR_NO_LIST_ENTRY, HC_ID_GET_PX_EZ_CX, list == HC_PX_NEZ ? 1 : 2);
    }
    float lw;
    uint8_t lflag;
    largeWeight(model, rec, list, index, &lw, &lflag);
    fillCounts(list, e, items, lw, lflag, out);
    hc_PxRelease(model, pxId, rec, 0);
    return 0;
}

// Reads a whole list with one fetch and one walk, where the one-entry accessors fetch and walk
// anew for each entry. A result of 1 means the record is not held whole: both vectors are then
// empty, no error is recorded here and the caller has to go entry by entry.
short hc_ioReadPxEzList(ModelHandle *model, long pxId, long flag, std::vector<PxEzWhole> &entries,
                        std::vector<ValueTriple> &triples)
{
    entries.clear();
    triples.clear();
    PxRecord *rec;
    if (fetchFor(model, pxId, &entries, &rec, HC_ID_GET_PX_EZ_CX) != 0)
        return -1;
    const int list = listFromFlag(flag);
    std::vector<PxEntrySpot> spots;
    // Checked before the spots are allocated, so a damaged count cannot ask for a huge array. Each
    // entry takes at least 16 bytes, so an allocSize of 1600 allows at most 100 entries in both
    // lists together.
    bool whole = rec->nezCount >= 0 && rec->cezCount >= 0 &&
                 (long)rec->nezCount + rec->cezCount <= (long)rec->allocSize / HC_PX_ENTRY_HEAD;
    if (whole) {
        spots.resize((size_t)rec->nezCount + (size_t)rec->cezCount);
        whole = hc_PxEntrySpots(rec, spots.data()) == 0;
    }
    /* A record that does not hold every entry whole is left to the
     * one-entry accessors, which say where it ends. */
    for (size_t g = 0; whole && g < spots.size(); g++)
        whole = spots[g].entry != nullptr;
    if (!whole) {
        hc_PxRelease(model, pxId, rec, 0);
        return 1;
    }
    // The spots hold both lists, Nez first, so the Cez ones start at nezCount.
    const size_t first = list == HC_PX_NEZ ? 0 : (size_t)rec->nezCount;
    const size_t n = (size_t)listCount(rec, list);
    // Each element serves two numberings: first and length belong to the entry at position j,
    // counts and counted to the counted entry of rank k. With states 0, 2, 0 the counts land in
    // elements 0 and 1, and element 2 is not marked counted.
    entries.resize(n);
    size_t k = 0; /* the next counted entry's place */
    for (size_t j = 0; j < n; j++) {
        const PxEntrySpot &s = spots[first + j];
        float lw;
        uint8_t lflag;
        largeWeightAt(model, rec, s.varOffset, &lw, &lflag);
        PxEzWhole &w = entries[j];
        // Kept as an index and not a pointer, because the vector may move its storage as later
        // entries are added.
        w.first = (long)triples.size();
        w.length = s.entry->itemCount + 2;
        // The zero fill also gives a defined kind and model to the operator triple for which
        // fillTriples sets only the value.
        triples.resize(triples.size() + (size_t)w.length, ValueTriple{0, nullptr, 0});
        fillTriples(model, list, s.entry, s.items, entryWeightOf(s.entry, lw, lflag), triples.data() + w.first);
        /* The j-th counted entry belongs to entry j or a later one. */
        if (!counted(s.entry))
            continue;
        // k never runs ahead of j, so this element exists even when all entries are counted.
        fillCounts(list, s.entry, s.items, lw, lflag, &entries[k].counts);
        entries[k].counted = true;
        k++;
    }
    hc_PxRelease(model, pxId, rec, 0);
    return 0;
}

// index is a position among all entries. With states 2, 0, index 0 here is the first entry, while
// k = 0 in hc_ioGetPxEz is the second.
short hc_ioGetTotPxEz(ModelHandle *model, long pxId, long flag, long index, PxEzItem *out)
{
    return ezItems(model, pxId, flag, index, false, out);
}

short hc_ioGetPxEz(ModelHandle *model, long pxId, long flag, long k, PxEzItem *out)
{
    return ezItems(model, pxId, flag, k, true, out);
}

short hc_ioGetPxParam(ModelHandle *model, long pxId, PxParam *out)
{
    PxRecord *rec;
    if (fetchFor(model, pxId, out, &rec, HC_ID_GET_PX_PARAM) != 0)
        return -1;
    *out = PxParam{};
    out->type = rec->type;
    out->flag1 = rec->flag1;
    out->flag2 = rec->flag2;
    out->flag3 = rec->flag3;
    out->flag4 = rec->flag4;
    out->flag5 = rec->flag5;
    out->flag6 = rec->flag6;
    out->flag7 = rec->flag7;
    // d1 and d2 stand for exThreshold and value; hc_ioSetPxParam reads them back in the same way.
    out->d1 = rec->exThreshold;
    out->d2 = rec->value;
    out->gc = rec->gcNumber;
    hc_PxRelease(model, pxId, rec, 0);
    return 0;
}

// Only the fields whose bits are set in mask are taken from in; the rest of in is ignored and the
// record keeps its values.
short hc_ioSetPxParam(ModelHandle *model, long pxId, const PxParam *in, long mask)
{
    PxRecord *rec;
    if (fetchFor(model, pxId, in, &rec, HC_ID_SET_PX_PARAM) != 0)
        return -1;
    // Saved before the table loop can overwrite the type, since the gc step below also asks what
    // the agent was before this call.
    uint8_t oldType = rec->type;
    // Pairs each mask bit with the field in the record and the one in PxParam, so a further byte
    // parameter needs only a new row.
    static const struct {
        long bit;
        uint8_t PxRecord::*field;
        uint8_t PxParam::*from;
    } bytes[] = {
        {HC_PXP_TYPE, &PxRecord::type, &PxParam::type},    {HC_PXP_FLAG1, &PxRecord::flag1, &PxParam::flag1},
        {HC_PXP_FLAG2, &PxRecord::flag2, &PxParam::flag2}, {HC_PXP_FLAG3, &PxRecord::flag3, &PxParam::flag3},
        {HC_PXP_FLAG4, &PxRecord::flag4, &PxParam::flag4}, {HC_PXP_FLAG5, &PxRecord::flag5, &PxParam::flag5},
        {HC_PXP_FLAG6, &PxRecord::flag6, &PxParam::flag6}, {HC_PXP_FLAG7, &PxRecord::flag7, &PxParam::flag7},
    };
    for (const auto &b : bytes)
        if (mask & b.bit)
            rec->*b.field = in->*b.from;
    if (mask & HC_PXP_EX_THRESHOLD)
        rec->exThreshold = in->d1;
    if (mask & HC_PXP_VALUE)
        rec->value = in->d2;
    if (mask & HC_PXP_CLEAR_GC_NUMBER)
        rec->gcNumber = 0;
    // The gc applies when this call sets type 2 or when the agent was of type 2 beforehand, even
    // if the same call changes it. Otherwise the bit has no effect and no error is raised.
    if ((mask & HC_PXP_GC) && (((mask & HC_PXP_TYPE) && in->type == 2) || oldType == 2)) {
        /* An instance takes the agent named by gc as its generic concept
         * when that agent is one (type 1). */
        PxRecord *gc;
        // Detail 1 marks the gc id as the one out of range, where pxId gives 0. On failure the
        // fields already set are still written back although the call returns -1.
        if (hc_PxFetch(model, in->gc, &gc, HC_ID_SET_PX_PARAM, 1) != 0) {
            hc_PxRelease(model, pxId, rec, 1);
            return passOn(model, HC_ID_SET_PX_PARAM);
        }
        // An agent that is not of type 1 leaves gcId as it was, and the call still succeeds.
        if (gc->type == 1)
            rec->gcId = in->gc;
        hc_PxRelease(model, in->gc, gc, 0);
    }
    hc_PxRelease(model, pxId, rec, 1);
    return 0;
}

// Works out the bytes a record needs from its counts alone. There is no model argument, so errors
// are recorded with a null model; the detail is 1 for a negative count and 2 for a size beyond
// int32_t.
short hc_CheckNoSize(const PxRecord *record, int32_t *size)
{
    if (record == nullptr || size == nullptr)
        return fail(nullptr, HC_ERR_NULL_ARG, HC_ID_CHECK_NO_SIZE, 0);
    // Widened to 64 bits so that the sums and products below cannot overflow before the size is
    // compared with INT32_MAX.
    const int64_t counts[] = {record->nezCount, record->cezCount, record->nezItemCount, record->cezItemCount,
                              record->childCount};
    for (int64_t c : counts)
        if (c < 0)
            return fail(nullptr, HC_ERR_RECORD_SIZE, HC_ID_CHECK_NO_SIZE, 1);
    // Rounds up to whole words: 5 gives 8, 8 stays 8 and 0 stays 0.
    int64_t pres = ((int64_t)record->presLength + 3) / 4 * 4;
    // With 3 entries, 4 items, 1 child and presLength 5, this is the head plus 8 + 72 + 40 + 10 =
    // 130 bytes.
    int64_t need = HC_PX_HEAD_SIZE_LARGE + pres + 24 * (counts[0] + counts[1]) + 10 * (counts[2] + counts[3]) +
                   10 * counts[4];
    if (need > INT32_MAX)
        return fail(nullptr, HC_ERR_RECORD_SIZE, HC_ID_CHECK_NO_SIZE, 2);
    *size = (int32_t)need;
    return 0;
}

/* ---- io_ / hm_ family ------------------------------------------------------ */

namespace {

short narrow(short r, const int32_t *wide, int16_t *out)
{
    // wide is filled only on success, and out may be null when r is not 0, so neither is touched
    // after a failure.
    if (r == 0)
        *out = (int16_t)*wide;
    return r;
}

} // namespace

short io_GetPxChildsNb(ModelHandle *model, long pxId, int16_t *count)
{
    int32_t n = 0;
    // A null count is passed on as a null pointer, so that the inner accessor records the error;
    // narrow then leaves count alone. The four wrappers below do the same.
    return narrow(hc_ioGetPxChildNb(model, pxId, count ? &n : nullptr), &n, count);
}

short io_GetPxCezNb(ModelHandle *model, long pxId, int16_t *count)
{
    int32_t n = 0;
    return narrow(hc_ioGetPxCezNb(model, pxId, count ? &n : nullptr), &n, count);
}

short io_GetPxNezNb(ModelHandle *model, long pxId, int16_t *count)
{
    int32_t n = 0;
    return narrow(hc_ioGetPxNezNb(model, pxId, count ? &n : nullptr), &n, count);
}

short io_GetPxCezLgth(ModelHandle *model, long pxId, long index, int16_t *length)
{
    int32_t n = 0;
    return narrow(hc_ioGetPxCezLgth(model, pxId, index, length ? &n : nullptr), &n, length);
}

short io_GetPxNezLgth(ModelHandle *model, long pxId, long index, int16_t *length)
{
    int32_t n = 0;
    return narrow(hc_ioGetPxNezLgth(model, pxId, index, length ? &n : nullptr), &n, length);
}

short io_GetPxChilds(ModelHandle *model, long pxId, ValueTriple *out)
{
    return hc_ioGetPxChild(model, pxId, out);
}

short io_GetPxCez(ModelHandle *model, long pxId, long index, ValueTriple *out)
{
    return hc_ioGetPxCez(model, pxId, index, out);
}

short io_GetPxNez(ModelHandle *model, long pxId, long index, ValueTriple *out)
{
    return hc_ioGetPxNez(model, pxId, index, out);
}

short io_GetPxName(ModelHandle *model, long pxId, char *buffer)
{
    // There is no length argument, so the caller's buffer has to hold HC_NAME_LEN bytes.
    return hc_ioGetPxName(model, pxId, buffer, HC_NAME_LEN);
}

short io_GetPxSynonym(ModelHandle *model, long pxId, long k, char *buffer)
{
    PxRecord *rec;
    if (fetchFor(model, pxId, buffer, &rec, HC_ID_GET_PX_SYNONYM) != 0)
        return -1;
    LabelRecord label;
    // A negative k is taken as 0, the main label, and a k past the end of the chain gives the last
    // synonym. The model's optSynonymAsName plays no part here.
    short r = synonymLabel(model, rec->label, k < 0 ? 0 : k, &label);
    hc_PxRelease(model, pxId, rec, 0);
    if (r != 0)
        return fail(model, HC_ERR_READ, HC_ID_GET_PX_SYNONYM, pxId);
    memcpy(buffer, label.name, HC_NAME_LEN);
    buffer[HC_NAME_LEN - 1] = '\0';
    return 0;
}

short io_GetPxOccur(ModelHandle *model, long pxId, int32_t *count)
{
    // Null arguments are reported with the range code here, where the hc_io accessors use
    // HC_ERR_NULL_ARG.
    if (model == nullptr || count == nullptr || !inRange(model, pxId))
        return fail(model, HC_ERR_RANGE, HC_ID_GET_PX_OCCUR, 0);
    PxRecord *rec;
    if (hc_PxFetch(model, pxId, &rec, HC_ID_GET_PX_OCCUR, 0) != 0)
        return -1;
    *count = rec->occurrences;
    hc_PxRelease(model, pxId, rec, 0);
    return 0;
}

namespace {

/* One variable-part real of an agent as an integer. */
short varInt(ModelHandle *model, long pxId, int32_t *out, long offset, long callId)
{
    // A record that does not hold the field gives 0 and success, because varDouble then returns
    // 0.0.
    return readWith(model, pxId, out, callId, [offset](PxRecord *rec, int32_t *o) {
        *o = hc_IntFromReal6(varDouble(rec, offset));
        return (short)0;
    });
}

} // namespace

short io_GetPxExLevel(ModelHandle *model, long pxId, int32_t *level)
{
    return varInt(model, pxId, level, HC_VAR_EXCITATION, HC_ID_GET_PX_EX_LEVEL);
}

short io_GetPxCezRelia(ModelHandle *model, long pxId, int32_t *reliability)
{
    return varInt(model, pxId, reliability, HC_VAR_MODULATION, HC_ID_GET_PX_CEZ_RELIA);
}

short io_GetPxExThresh(ModelHandle *model, long pxId, int32_t *threshold)
{
    return readWith(model, pxId, threshold, HC_ID_GET_PX_EX_THRESH, [](PxRecord *rec, int32_t *o) {
        *o = hc_IntFromReal6(rec->exThreshold);
        return (short)0;
    });
}

short io_GetPxNezState(ModelHandle *model, long pxId, int16_t *state)
{
    return readWith(model, pxId, state, HC_ID_GET_PX_NEZ_STATE, [model](PxRecord *rec, int16_t *o) {
        // The state is offered for the large layout only. The failure leaves through readWith,
        // which still hands the record back.
        if (model->layout != HC_LAYOUT_LARGE)
            return fail(model, HC_ERR_RANGE, HC_ID_GET_PX_NEZ_STATE, 1);
        *o = (int8_t)varByte(rec, HC_VAR_NEZ_STATE);
        return (short)0;
    });
}

short io_GetPxGC(ModelHandle *model, long pxId, int32_t *gcId)
{
    return readWith(model, pxId, gcId, HC_ID_GET_PX_GC, [model](PxRecord *rec, int32_t *o) {
        // Agents of a type other than 1 or 2 are refused, so a gcId stored in one is not shown.
        if (rec->type != 1 && rec->type != 2)
            return fail(model, HC_ERR_RANGE, HC_ID_GET_PX_GC, 1);
        *o = rec->gcId;
        return (short)0;
    });
}

short io_GetPxIpId(ModelHandle *model, long pxId, int32_t *ipId)
{
    return readWith(model, pxId, ipId, HC_ID_GET_PX_IP_ID, [](PxRecord *rec, int32_t *o) {
        *o = (rec->flag3 == 1 && varByte(rec, HC_VAR_IP_IN_USE) == 1) ? rec->ipId : 0;
        return (short)0;
    });
}

short io_GetPxParam(ModelHandle *model, long pxId, long number, int16_t *value)
{
    PxRecord *rec;
    if (fetchFor(model, pxId, value, &rec, HC_ID_IO_GET_PX_PARAM) != 0)
        return -1;
    short r = 0;
    switch (number) {
    // Unlike io_GetPxNezState, this number is answered in any layout, with 0 when the byte is not
    // there.
    case 22: *value = (int8_t)varByte(rec, HC_VAR_NEZ_STATE); break;
    case 27: *value = rec->flag2; break;
    case 28: *value = rec->flag3; break;
    case 32: *value = rec->flag1; break;
    case 34: *value = rec->flag4; break;
    case 35: *value = rec->flag5; break;
    case 37: *value = rec->flag6; break;
    case 38: *value = rec->flag7; break;
    case 41: *value = rec->type; break;
    case 43: *value = rec->gcNumber; break;
    case 45: *value = (int8_t)varByte(rec, HC_VAR_PX_STATE); break;
    // An unknown number returns the code itself and records no error, so callers must test for any
    // result other than 0 and not just for -1.
    default:
        *value = (int16_t)HC_PARAM_UNKNOWN;
        r = HC_ERR_RANGE;
    }
    hc_PxRelease(model, pxId, rec, 0);
    return r;
}

short io_SetPxParam(ModelHandle *model, long pxId, long number, long value)
{
    if (model == nullptr)
        return fail(model, HC_ERR_NULL_ARG, HC_ID_IO_SET_PX_PARAM, 0);
    PxRecord *rec;
    if (hc_PxFetch(model, pxId, &rec, HC_ID_IO_SET_PX_PARAM, 0) != 0)
        return -1;
    short r = 0;
    // Byte fields take the low eight bits of value, so 256 is stored as 0.
    uint8_t b = (uint8_t)value;
    switch (number) {
    // Number 1 is accepted and changes nothing, but the record is still written back.
    case 1: break;
    case 27: rec->flag2 = b; break;
    case 28: rec->flag3 = b; break;
    case 31: rec->exThreshold = (double)value; break;
    case 32: rec->flag1 = b; break;
    case 34: rec->flag4 = b; break;
    case 35: rec->flag5 = b; break;
    case 37: rec->flag6 = b; break;
    case 38: rec->flag7 = b; break;
    case 40: rec->value = (double)value; break;
    case 41: rec->type = b; break;
    // Sets the id directly, without the look at both agents' types that hc_ioSetPxParam makes.
    case 42: rec->gcId = (int32_t)value; break;
    default: r = HC_ERR_RANGE;
    }
    // After an unknown number nothing has changed, so the record goes back without being written.
    hc_PxRelease(model, pxId, rec, r == 0 ? 1 : 0);
    return r;
}

/* ---- by name ---------------------------------------------------------------- */

namespace {

/* Agent of a name: 0 and the fetched record, 1 when the name is unknown, -1
 * when the lookup or the fetch failed (*lookup keeps the lookup's result). */
int fetchByName(ModelHandle *model, const char *name, PxRecord **rec, int32_t *pxId, short *lookup)
{
    *rec = nullptr;
    int32_t labelNo = 0;
    *lookup = btree_lecture(model, name, &labelNo);
    // *lookup is negative for a failed search and positive for an unknown name; callers pass it on
    // as the error detail.
    if (*lookup < 0)
        return -1;
    if (*lookup != 0)
        return 1;
    // *lookup was 0 up to here, so it is set to -1 to show that the label could not be read. When
    // the agent fetch below fails, it stays 0.
    if (lire_label(model, &model->workLabel, labelNo) != 0) {
        *lookup = -1;
        return -1;
    }
    *pxId = model->workLabel.pxId;
    if (pb_GetPyxo(model, *pxId, rec, 0) != 0 || *rec == nullptr) {
        *rec = nullptr;
        return -1;
    }
    return 0;
}

int32_t countByName(ModelHandle *model, const char *name, long callId, bool examples)
{
    // An empty name is refused before any lookup. The -1 from fail is returned in place of the
    // count, so callers must test for a negative number.
    if (model == nullptr || name == nullptr || name[0] == '\0')
        return fail(model, HC_ERR_EMPTY_NAME, callId, 0);
    PxRecord *rec;
    int32_t pxId = 0;
    short lookup = 0;
    int r = fetchByName(model, name, &rec, &pxId, &lookup);
    if (r == 1)
        return fail(model, HC_ERR_UNKNOWN_NAME, callId, lookup);
    if (r != 0)
        return fail(model, HC_ERR_AGENT_FETCH, callId, lookup);
    int32_t n = examples ? rec->examples : rec->occurrences;
    hc_PxRelease(model, pxId, rec, 0);
    return n;
}

/* The text "k:variable": k and a pointer to the variable name. */
bool categoryText(const char *text, long *k, const char **name)
{
    if (text == nullptr)
        return false;
    // "3:age" gives k = 3 and the name age. The first colon divides, so a name may contain others,
    // and a text without leading digits gives k = 0. The name points into text and lives only as
    // long as it does.
    const char *colon = strchr(text, ':');
    if (colon == nullptr || colon[1] == '\0')
        return false;
    *k = strtol(text, nullptr, 10);
    *name = colon + 1;
    return true;
}

/* min, max and n of a variable; n is kept in the model's catCount. */
void categoryRange(ModelHandle *model, const char *variable, double *min, double *max, long *n)
{
    // The spare 8 bytes hold the four-letter prefix and the terminator; snprintf cuts a longer
    // name instead of running over.
    char name[HC_NAME_LEN + 8];
    snprintf(name, sizeof name, "MIN_%s", variable);
    *min = io_get_value(model, name);
    snprintf(name, sizeof name, "MAX_%s", variable);
    *max = io_get_value(model, name);
    snprintf(name, sizeof name, "CAT_%s", variable);
    // The fraction is dropped, so 12.7 gives 12 categories. Anything outside 1 to 32767, including
    // the 0.0 of an unknown name, becomes 5, so n is never 0 for the divisions that follow and
    // fits catCount.
    double cat = io_get_value(model, name);
    *n = cat >= 1.0 && cat < 32768.0 ? (long)cat : 0;
    if (*n <= 0)
        *n = 5;
    model->catCount = (int16_t)*n;
}

} // namespace

// An unknown name gives 0.0, the same as a stored zero; HC_NO_VALUE is kept for null arguments and
// failed reads. Neither case records an error here.
double io_get_value(ModelHandle *model, const char *name)
{
    if (model == nullptr || name == nullptr)
        return HC_NO_VALUE;
    PxRecord *rec;
    int32_t pxId = 0;
    short lookup = 0;
    int r = fetchByName(model, name, &rec, &pxId, &lookup);
    if (r == 1)
        return 0.0;
    if (r != 0)
        return HC_NO_VALUE;
    double v = rec->value;
    hc_PxRelease(model, pxId, rec, 0);
    return v;
}

int32_t io_get_in_nb(ModelHandle *model, const char *name)
{
    return countByName(model, name, HC_ID_GET_IN_NB, false);
}

int32_t io_get_out_nb(ModelHandle *model, const char *name)
{
    return countByName(model, name, HC_ID_GET_OUT_NB, true);
}

int32_t io_get_el(ModelHandle *model, const char *name)
{
    if (model == nullptr || name == nullptr)
        return HC_NO_LEVEL;
    PxRecord *rec;
    int32_t pxId = 0;
    short lookup = 0;
    int r = fetchByName(model, name, &rec, &pxId, &lookup);
    // An unknown name records an error here, while io_get_value takes it as 0.0.
    if (r == 1) {
        fail(model, HC_ERR_UNKNOWN_NAME, HC_ID_GET_EL, lookup);
        return HC_NO_LEVEL;
    }
    if (r != 0) {
        /* A fetch that recorded its own failure keeps it (first wins). */
        fail(model, HC_ERR_AGENT_FETCH, HC_ID_GET_EL, lookup);
        return HC_NO_LEVEL;
    }
    int32_t level = hc_IntFromReal6(varDouble(rec, HC_VAR_EXCITATION));
    hc_PxRelease(model, pxId, rec, 0);
    return level;
}

// The range from min to max is cut into n equal categories, and this gives the lower end of
// category k. k is not checked against 1 to n; a number outside simply goes on beyond the range by
// the same width.
double io_min_category(ModelHandle *model, const char *text)
{
    long k;
    const char *variable;
    if (model == nullptr || !categoryText(text, &k, &variable))
        return HC_NO_VALUE;
    double min, max;
    long n;
    categoryRange(model, variable, &min, &max, &n);
    if (k == 1)
        return min;
    // With min 0, max 100 and n 5, category 3 starts at 0 + 2 * 20 + 0.00001 = 40.00001. The small
    // step keeps it apart from category 2, which ends at 40; category 1 starts at min itself.
    return min + (double)(k - 1) * ((max - min) / (double)n) + 0.00001;
}

double io_max_category(ModelHandle *model, const char *text)
{
    long k;
    const char *variable;
    if (model == nullptr || !categoryText(text, &k, &variable))
        return HC_NO_VALUE;
    double min, max;
    long n;
    categoryRange(model, variable, &min, &max, &n);
    // The last category ends at max itself, so rounding in the division cannot move the upper end.
    if (k == n)
        return max;
    return min + (double)k * ((max - min) / (double)n);
}
