/* ioengine.cpp - the consultation engine: the agents' run-time variable
 * part, deciding and setting states, incremental and full evaluation of the
 * Nez condition and the Cez contributions, question mode (texts left in
 * msgText, never asked), propagation along the child links, categories of a
 * numeric value, and the user's actions on an agent (hc_ioSetPxAction) with
 * their confirmation texts.
 *
 * Propagation does not recurse: a chain of propagations and notifications
 * runs on an explicit stack of frames, so a deep or cyclic network cannot
 * overflow the machine stack. The only nesting left is the evaluation of a
 * premise in question mode, which may start a chain of its own; that
 * nesting is limited to kMaxNesting levels and a deeper one fails with code
 * 67 (detail the nesting) instead of running on. The evaluations of one
 * outermost call are counted too: question mode may evaluate a chain of
 * premises twice at each of its levels, and past evaluationBudget() the
 * call fails with code 67 (detail the count) rather than run for ages.
 * The model's inPropagation mark belongs to the model, so one model's
 * consultation never changes how another's is evaluated.
 *
 * Every agent is fetched through one pin table per thread: an agent that is
 * already fetched by an outer step is used as it is and handed back by that
 * step only.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hcagent.h"
#include "hcbtree.h"
#include "hcerror.h"
#include "hcguard.h"
#include "hclabel.h"
#include "hclearn.h"
#include "hcpxindex.h"
#include "hcstore.h"
#include "kbint.h"

namespace {

constexpr double kValidated = 2147483647.0;
constexpr int kMaxNesting = 64;
constexpr size_t kMaxFrames = 4000000;
constexpr double kNoModulation = 3.4e38;

/* ---- variable part ---- */

bool varRoom(const PxRecord *r, long n)
{
    return r->varOffset >= (int32_t)sizeof(PxRecord) && (long)r->varOffset + n <= (long)r->allocSize;
}
uint8_t *varAt(PxRecord *r, long off) { return reinterpret_cast<uint8_t *>(r) + r->varOffset + off; }
double getD(PxRecord *r, long off)
{
    double v;
    memcpy(&v, varAt(r, off), 8);
    return v;
}
void putD(PxRecord *r, long off, double v) { memcpy(varAt(r, off), &v, 8); }
int8_t getS(PxRecord *r, long off) { return (int8_t)*varAt(r, off); }
void putS(PxRecord *r, long off, int v) { *varAt(r, off) = (uint8_t)(int8_t)v; }
uint8_t getB(PxRecord *r, long off) { return *varAt(r, off); }
void putB(PxRecord *r, long off, uint8_t v) { *varAt(r, off) = v; }

/* Contribution and state byte of entry g (Nez first), followed by the 2
 * bytes of each of its items; null when the record has no room for them. */
uint8_t *slotAt(PxRecord *r, long off)
{
    return off >= 0 && varRoom(r, off + HC_VAR_ENTRY_SIZE) ? varAt(r, off) : nullptr;
}
/* Keeps the state of item k of entry g (whose slot is at off). */
void setItemState(PxRecord *r, long off, long k, int8_t state)
{
    long at = off + HC_VAR_ENTRY_SIZE + HC_VAR_ITEM_SIZE * k + HC_VAR_ITEM_STATE;
    if (varRoom(r, at + 1))
        *varAt(r, at) = (uint8_t)state;
}
/* The state byte, contribution and setting of the entry whose slot is at
 * off (hc_PxVarEntryOffset). */
int8_t entryState(PxRecord *r, long off)
{
    uint8_t *p = slotAt(r, off);
    return p != nullptr ? (int8_t)p[4] : 0;
}
float entryContribution(PxRecord *r, long off)
{
    uint8_t *p = slotAt(r, off);
    float f = 0.0f;
    if (p != nullptr)
        memcpy(&f, p, 4);
    return f;
}
void setEntry(PxRecord *r, long off, int8_t state, const float *contribution)
{
    uint8_t *p = slotAt(r, off);
    if (p == nullptr)
        return;
    p[4] = (uint8_t)state;
    if (contribution != nullptr)
        memcpy(p, contribution, 4);
}

bool learnt(const PxRecord *r) { return r->examples > 0; }
bool hasLists(const PxRecord *r) { return r->nezCount > 0 || r->cezCount > 0; }

/* ---- pinned agents ---- */

struct Pin {
    int32_t id;
    PxRecord *rec;
};
thread_local std::vector<Pin> tPins;
thread_local int tNesting = 0;
thread_local int32_t tOrigin = 0;
/* Agent evaluations of the current outermost call, and how deep calls
 * are nested (actions start actions for the Nez consequences). */
thread_local long tEvaluations = 0;
thread_local int tCalls = 0;

/* Fetches agent id for writing (or finds it among the pinned ones). *own
 * tells whether the caller must hand it back with release(). With pin
 * false a record fetched here is not pinned: for a caller that only reads
 * it and starts nothing before handing it back (with pb_StorePyxo). */
short fetch(ModelHandle *model, int32_t id, PxRecord **out, bool *own, long callId, bool pin = true)
{
    std::vector<Pin> &pins = tPins;
    for (const Pin &p : pins)
        if (p.id == id) {
            *out = p.rec;
            *own = false;
            return 0;
        }
    if (id < 1 || id > model->maxPxId)
        return kb::fault(model, HC_ERR_RANGE, callId, id);
    PxRecord *r = nullptr;
    short got = pb_GetPyxo(model, id, &r, 1);
    if (got != 0 || r == nullptr)
        return kb::storeFailed(model, got == 0 ? (short)HC_ERR_AGENT_FETCH : got, callId);
    if (!varRoom(r, HC_VAR_HEAD)) {
        pb_StorePyxo(model, id, r, 1);
        return kb::fault(model, HC_ERR_RECORD_SIZE, callId, id);
    }
    if (pin)
        pins.push_back({id, r});
    *out = r;
    *own = true;
    return 0;
}
void release(ModelHandle *model, PxRecord *r, bool own)
{
    if (!own)
        return;
    for (size_t i = tPins.size(); i-- > 0;)
        if (tPins[i].rec == r) {
            int32_t id = tPins[i].id;
            tPins.erase(tPins.begin() + (long)i);
            pb_StorePyxo(model, id, r, 1);
            return;
        }
}
/* Holds one fetched agent for a scope; see fetch() for pin. */
struct Held {
    ModelHandle *model;
    PxRecord *rec = nullptr;
    bool own = false;
    bool pinned = true;
    int32_t id = 0;
    Held(ModelHandle *m) : model(m) {}
    short get(int32_t agent, long callId, bool pin = true)
    {
        id = agent;
        pinned = pin;
        return fetch(model, agent, &rec, &own, callId, pin);
    }
    ~Held()
    {
        if (rec == nullptr)
            return;
        if (pinned)
            release(model, rec, own);
        else if (own)
            pb_StorePyxo(model, id, rec, 1);
    }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
};

/* The name of an agent's main label, "" when it cannot be read. */
std::string labelName(ModelHandle *model, int32_t label)
{
    LabelRecord l{};
    if (label > 0 && lire_label(model, &l, label) == 0) {
        l.name[sizeof l.name - 1] = '\0';
        return l.name;
    }
    return std::string();
}

std::string nameOf(ModelHandle *model, const PxRecord *r)
{
    return labelName(model, r->label);
}

/* The entry of the deferred question pass under way that is being
 * evaluated, and the pass depth it runs at; -1 outside one. */
constexpr size_t kNoAskPass = SIZE_MAX;
thread_local long tAskEntry = -1;
thread_local size_t tAskDepth = kNoAskPass;
thread_local size_t tPassDepth = 0;

/* Marks agent A asked; names it in the message text unless an entry a
 * deferred pass did not visit asked it before. */
void markAsked(ModelHandle *model, PxRecord *A, bool name)
{
    putB(A, HC_VAR_ASKED, 1);
    const long g = tAskDepth == tPassDepth ? tAskEntry : -1;
    if (name && g >= 0 && hc_PxIndexAskedBefore(model, A->id, g))
        name = false;
    if (name)
        snprintf(model->msgText, sizeof model->msgText, "%s", nameOf(model, A).c_str());
    hc_PxIndexNoteAsked(model, A->id, g, name);
}

int sgn(double x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }

/* Shaping of a contribution into an excitation change (a = 1, b = 100,
 * c = 100, e = 0: the identity). */
double transfer(double v)
{
    const double a = 1.0, b = 100.0, c = 100.0, e = 0.0;
    double u = v / b;
    double h = (sgn(1.0 - u * u) + 1) / 2.0;
    double w = 2.0 * u - sgn(u);
    double W = e * sgn(u) + (1.0 - e * sgn(w * u)) * w;
    /* x to the power 1 is x exactly: no pow() call for the usual a. */
    double magnitude = a == 1.0 ? std::fabs(W) : std::pow(std::fabs(W), a);
    return c * ((1.0 - h) * u + h * (sgn(u) + sgn(W) * magnitude) / 2.0);
}

/* Entry g of a record (Nez first) with its items; null when absent. */
const PxListEntry *entryOf(const PxRecord *r, long g, const PxItem **items)
{
    if (g < r->nezCount)
        return hc_PxEntry(r, HC_PX_NEZ, g, items);
    return hc_PxEntry(r, HC_PX_CEZ, g - r->nezCount, items);
}
/* The entries of one record, found in one walk of its lists. A
 * consultation changes only the variable part of the agents it evaluates,
 * never their lists, so the map holds while the record is evaluated. */
class EntryMap {
public:
    explicit EntryMap(const PxRecord *r) : r_(r)
    {
        /* Counts a damaged record could not hold are left to the one-entry
         * accessors, which stop at the first entry that is not there. */
        if (r->nezCount >= 0 && r->cezCount >= 0 &&
            (long)r->nezCount + r->cezCount <= (long)r->allocSize / HC_PX_ENTRY_HEAD) {
            count_ = (size_t)r->nezCount + (size_t)r->cezCount;
            if (count_ > kInline) {
                more_.resize(count_);
                spots_ = more_.data();
            }
            ok_ = hc_PxEntrySpots(r, spots_) == 0;
        }
    }
    EntryMap(const EntryMap &) = delete;
    EntryMap &operator=(const EntryMap &) = delete;
    /* Entry g with its items (entryOf). */
    const PxListEntry *entry(long g, const PxItem **items) const
    {
        if (!ok_ || g < 0 || g >= (long)count_)
            return entryOf(r_, g, items);
        const PxEntrySpot &s = spots_[(size_t)g];
        if (s.entry != nullptr && items != nullptr)
            *items = s.items;
        return s.entry;
    }
    /* Offset of entry g's slot in the variable part (hc_PxVarEntryOffset). */
    long slot(long g) const
    {
        if (!ok_ || g < 0 || g >= (long)count_)
            return hc_PxVarEntryOffset(r_, g);
        return spots_[(size_t)g].varOffset;
    }

private:
    /* Most agents have few entries: their spots lie in place. */
    static constexpr size_t kInline = 48;
    const PxRecord *r_;
    PxEntrySpot in_[kInline];
    std::vector<PxEntrySpot> more_;
    PxEntrySpot *spots_ = in_;
    size_t count_ = 0;
    bool ok_ = false;
};

bool entryNames(const PxListEntry *e, const PxItem *items, int32_t id)
{
    for (long k = 0; k < e->itemCount; k++)
        if (items[k].agentId == id)
            return true;
    return false;
}

short propagate(ModelHandle *model, int32_t from, short code);
short notify(ModelHandle *model, PxRecord *x, short code);
short evalPx(ModelHandle *model, PxRecord *y, int32_t src, int mode);
short evalNez(ModelHandle *model, PxRecord *y, int32_t src, int mode, bool full);

} // namespace

/* ---- state ---- */

double io_ExcThreshold(ModelHandle *model, PxRecord *rec)
{
    double own = getD(rec, HC_VAR_PX_EXC_THRESHOLD);
    if (own != 0.0)
        return own;
    if (model->excThreshold != 0.0)
        return model->excThreshold;
    return rec->exThreshold;
}

short io_DecideState(ModelHandle *model, PxRecord *rec)
{
    double d = io_ExcThreshold(model, rec);
    double exc = getD(rec, HC_VAR_EXCITATION);
    int nez = getS(rec, HC_VAR_NEZ_STATE);
    short s = 0;
    if ((exc >= d && nez == 4) || nez == 9)
        s = 4;
    else if ((exc <= -d || nez == -1) && d > 0)
        s = -1;
    putS(rec, HC_VAR_PX_STATE, s);
    if (s != 0)
        hc_PxIndexTouch(model, rec->id);
    return s;
}

short io_RecordState(ModelHandle *model, PxRecord *rec, short state)
{
    if (rec->nezCount == 0 || (learnt(rec) && rec->examples < model->nezThreshold)) {
        putS(rec, HC_VAR_NEZ_STATE, 4);
        return 0;
    }
    if (rec->nezCount == 1 && state != HC_STATE_INHIBITED)
        return io_PushNezConsequences(model, rec) == 0 ? 0 : kb::passOn(model, 0x330c);
    return 0;
}

short io_SetState(ModelHandle *model, PxRecord *rec, short state)
{
    if (state == HC_STATE_VALIDATED || state == HC_STATE_INHIBITED) {
        putS(rec, HC_VAR_NEZ_STATE, state);
        putD(rec, HC_VAR_EXCITATION, state == HC_STATE_VALIDATED ? kValidated : -kValidated);
        short r = io_RecordState(model, rec, state);
        putS(rec, HC_VAR_PX_STATE, state);
        hc_PxIndexTouch(model, rec->id);
        return r;
    }
    putS(rec, HC_VAR_NEZ_STATE, 0);
    putD(rec, HC_VAR_EXCITATION, 0.0);
    putS(rec, HC_VAR_PX_STATE, 0);
    return 0;
}

short io_PushNezConsequences(ModelHandle *model, PxRecord *rec)
{
    const PxItem *items = nullptr;
    const PxListEntry *e = hc_PxEntry(rec, HC_PX_NEZ, 0, &items);
    if (e == nullptr)
        return 0;
    std::vector<PxItem> copy(items, items + e->itemCount);
    for (const PxItem &it : copy) {
        if (it.agentId == rec->id)
            continue;
        int16_t st = 0;
        if (hc_ioGetPxState(model, it.agentId, &st) != 0)
            return kb::passOn(model, 0x330a);
        short action = 0;
        if (it.itemKind == 6)
            action = st == 0 ? -1 : (st == 4 ? -3 : 0);
        else
            action = st == 0 ? 4 : (st == -1 ? 6 : 0);
        if (action != 0 && io_SetPxAction(model, it.agentId, action) != 0)
            return kb::passOn(model, 0x330a);
        putB(rec, HC_VAR_NOTIFYING, 0);
    }
    return 0;
}

short io_AddExcitation(ModelHandle *model, PxRecord *rec, double v)
{
    double exc = getD(rec, HC_VAR_EXCITATION) + transfer(v);
    putD(rec, HC_VAR_EXCITATION, exc);
    if (exc >= io_ExcThreshold(model, rec)) {
        putS(rec, HC_VAR_PX_STATE, 4);
        hc_PxIndexTouch(model, rec->id);
        return 9;
    }
    return 14;
}

namespace {

/* Nesting of evaluations that start chains of their own. */
struct Nest {
    bool ok;
    Nest() : ok(++tNesting <= kMaxNesting) {}
    ~Nest() { --tNesting; }
};

/* Evaluations that one outermost call may make. Question mode may evaluate
 * a chain of premises once more at every level of it, which doubles the
 * work with each level; the depth limit alone would leave that to run for
 * ages, so the count is bounded as well (far above what passing a change
 * through every agent and link a few times needs). */
long evaluationBudget(const ModelHandle *model)
{
    return 200000 + 64L * ((long)std::max(model->maxPxId, 0) + std::max(model->childLinks, 0));
}

/* Brackets an exported call: the outermost one starts a new count of
 * evaluations. A consultation changes variable parts only, so its store
 * calls keep the entry index. */
struct Call {
    PxIndexVarOnly varOnly;
    Call()
    {
        if (tCalls++ == 0)
            tEvaluations = 0;
    }
    ~Call() { --tCalls; }
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;
};

/* The agent id as fetch() would find it for reading: among the pinned
 * ones, or in the store's memory; null when fetch() must take the usual
 * way (a load, a fault). */
PxRecord *peekAgent(ModelHandle *model, const std::vector<Pin> &pins, int32_t id)
{
    for (const Pin &p : pins)
        if (p.id == id)
            return p.rec;
    if (id < 1 || id > model->maxPxId)
        return nullptr;
    PxRecord *r = pb_PeekPyxo(model, id);
    return r != nullptr && varRoom(r, HC_VAR_HEAD) ? r : nullptr;
}

/* Item state of item outside question mode, where its agent A is only
 * read. */
short readItem(ModelHandle *model, const PxRecord *A, const PxItem &item, int32_t *lowest)
{
    PxRecord *a = const_cast<PxRecord *>(A);
    *lowest = std::min(*lowest, A->occurrences);
    short st = 0;
    if (!(getB(a, HC_VAR_IP_PENDING) == 1 && A->flag2 == 0)) {
        double mod = getD(a, HC_VAR_MODULATION);
        if (mod < model->minModulation)
            model->minModulation = mod;
        short as = getS(a, HC_VAR_PX_STATE);
        if (as == 4 || as == -1)
            st = as;
    }
    if (item.itemKind == 6)
        st = getS(a, HC_VAR_PX_STATE) == -1 ? 4 : 0;
    return st;
}

/* Item state (4, -1 or 0) of one item of an entry of y; -2 on failure. */
short evalItem(ModelHandle *model, PxRecord *y, const PxItem &item, int mode, int32_t *lowest)
{
    if (mode != 9)
        if (const PxRecord *A = peekAgent(model, tPins, item.agentId))
            return readItem(model, A, item, lowest);
    /* Outside question mode the item's agent is only read. */
    Held a(model);
    if (a.get(item.agentId, 0x330d, mode == 9) != 0)
        return -2;
    PxRecord *A = a.rec;
    *lowest = std::min(*lowest, A->occurrences);
    (void)y;
    short st = 0;
    if (getB(A, HC_VAR_IP_PENDING) == 1 && A->flag2 == 0) {
        st = 0;
    } else {
        double mod = getD(A, HC_VAR_MODULATION);
        if (mod < model->minModulation)
            model->minModulation = mod;
        short as = getS(A, HC_VAR_PX_STATE);
        if (as == 4 || as == -1) {
            st = as;
        } else if (mode == 9) {
            if (A->flag6 == '*') {
                putB(A, HC_VAR_AUTO_VALIDATED, 1);
                if (io_SetState(model, A, HC_STATE_VALIDATED) != 0 || notify(model, A, HC_STATE_VALIDATED) != 0)
                    return -2;
                st = 4;
            } else if (A->flag6 == 1) {
                if (getB(A, HC_VAR_ASKED) == 0 && A->flag1 == 1) {
                    markAsked(model, A, true);
                } else if (A->flag1 == 0 && hasLists(A)) {
                    short r = evalPx(model, A, A->id, 9);
                    if (r == -2)
                        return -2;
                    if (r == 4) {
                        if (io_RecordState(model, A, HC_STATE_VALIDATED) != 0 || notify(model, A, HC_STATE_VALIDATED) != 0)
                            return -2;
                        st = 4;
                    } else if (r == -1) {
                        if (io_RecordState(model, A, HC_STATE_INHIBITED) != 0 || propagate(model, A->id, HC_STATE_INHIBITED) != 0)
                            return -2;
                        st = -1;
                    }
                }
            }
        }
    }
    if (item.itemKind == 6)
        st = getS(A, HC_VAR_PX_STATE) == -1 ? 4 : 0;
    return st;
}

/* Entry e of y, with its items and the offset of its slot (from y's
 * entries map): 4, -1, 0; -2 on failure. The state byte is stored. pins
 * are this thread's pinned agents. */
short evalEntry(ModelHandle *model, PxRecord *y, const PxListEntry *e, const PxItem *items, long slot, int mode,
                int32_t *lowest, const std::vector<Pin> &pins)
{
    short result = 4;
    if (mode != 9) {
        /* Outside question mode an item's evaluation only reads its agent
         * and starts nothing: the items are read where they lie. */
        for (long k = 0; k < e->itemCount; k++) {
            const PxRecord *A = peekAgent(model, pins, items[k].agentId);
            short s = A != nullptr ? readItem(model, A, items[k], lowest) : evalItem(model, y, items[k], mode, lowest);
            if (s == -2)
                return -2;
            if (slot >= 0)
                setItemState(y, slot, k, (int8_t)s);
            if (s != 4) {
                result = s;
                break;
            }
        }
        setEntry(y, slot, (int8_t)result, nullptr);
        return result;
    }
    /* The items are copied: evaluating them may start chains of their own.
     * Most entries name a few agents, copied in place. */
    PxItem few[8];
    std::vector<PxItem> many;
    const PxItem *copy = few;
    size_t count = (size_t)std::max<int32_t>(e->itemCount, 0);
    if (count <= 8) {
        std::copy(items, items + count, few);
    } else {
        many.assign(items, items + count);
        copy = many.data();
    }
    for (size_t k = 0; k < count; k++) {
        short s = evalItem(model, y, copy[k], mode, lowest);
        if (s == -2)
            return -2;
        if (slot >= 0)
            setItemState(y, slot, (long)k, (int8_t)s);
        if (s == 0) {
            result = 0;
            break;
        }
        if (s == -1) {
            result = -1;
            break;
        }
    }
    setEntry(y, slot, (int8_t)result, nullptr);
    return result;
}

short evalNez(ModelHandle *model, PxRecord *y, int32_t src, int mode, bool full)
{
    if (!full && getS(y, HC_VAR_NEZ_STATE) != 0)
        return 0;
    if (y->nezCount == 0 || (learnt(y) && y->examples < model->nezThreshold)) {
        putS(y, HC_VAR_NEZ_STATE, 4);
        return 0;
    }
    if (full)
        putS(y, HC_VAR_NEZ_STATE, 0);
    int comb = 127;
    bool any = false;
    int32_t lowest = INT32_MAX;
    const EntryMap map(y);
    const std::vector<Pin> &pins = tPins;
    for (long g = 0; g < y->nezCount; g++) {
        const PxItem *items = nullptr;
        const PxListEntry *e = map.entry(g, &items);
        if (e == nullptr)
            break;
        if (learnt(y) && e->entryState == 2)
            continue;
        if (!full && !entryNames(e, items, src))
            continue;
        uint8_t kind = e->entryKind;
        lowest = INT32_MAX;
        short r = evalEntry(model, y, e, items, map.slot(g), mode, &lowest, pins);
        if (r == -2)
            return -1;
        any = true;
        if (r == 4) {
            if (kind == 7) {
                if (io_RecordState(model, y, HC_STATE_VALIDATED) != 0)
                    return -1;
                comb = 9;
            } else {
                comb = 4;
            }
        } else if (r == 0) {
            if (comb != 4 && comb != 9)
                comb = 0;
        } else if (comb != 4 && comb != 9 && comb != 0) {
            comb = -1;
        }
    }
    /* With no entry evaluated the condition stays as it was: an
     * undecided mark would keep the incremental procedure away from it. */
    if (any)
        putS(y, HC_VAR_NEZ_STATE, comb);
    if (any && comb == 4 && learnt(y) && y->examples >= model->nezThreshold) {
        long g = y->nezCount - 1;
        const PxItem *items = nullptr;
        const PxListEntry *e = map.entry(g, &items);
        if (e != nullptr) {
            float w = hm_EntryWeight(model, y->examples, lowest == INT32_MAX ? 0 : lowest, e->coCount,
                                     e->itemCount);
            long slot = map.slot(g);
            setEntry(y, slot, entryState(y, slot), &w);
            putD(y, HC_VAR_NEZ_WEIGHT, w);
        }
    }
    return 0;
}

/* Step 3 of the Cez contributions over the entries gs (at spots); the
 * last io_AddExcitation result in *last. */
short cezPass(ModelHandle *model, PxRecord *y, const long *gs, const PxEntrySpot *spots, size_t gsCount, int mode,
              bool full, short *last)
{
    const std::vector<Pin> &pins = tPins;
    for (size_t at = 0; at < gsCount; at++) {
        const long g = gs[at];
        const PxItem *items = spots[at].items;
        const PxListEntry *e = spots[at].entry;
        if (e == nullptr)
            continue;
        uint8_t kind = e->entryKind;
        float weight = e->weight;
        int32_t co = e->coCount, n = e->itemCount;
        const long slot = spots[at].varOffset;
        /* The full evaluation does not look at the state before. */
        int8_t prev = full ? 0 : entryState(y, slot);
        if (!full && g < y->nezCount && learnt(y))
            prev = 0;
        model->minModulation = kNoModulation;
        int32_t lowest = INT32_MAX;
        tAskEntry = g;
        short r = evalEntry(model, y, e, items, slot, mode, &lowest, pins);
        if (r == -2)
            return -1;
        if (r == 4 && (full || prev != 4)) {
            double w = weight;
            if (kind == 8)
                w = learnt(y) ? hm_EntryWeight(model, y->examples, lowest == INT32_MAX ? 0 : lowest, co, n) : 0.0;
            double mod = model->minModulation >= kNoModulation ? 100.0 : model->minModulation;
            float c = (float)(mod * w * 0.01);
            setEntry(y, slot, 4, &c);
            *last = io_AddExcitation(model, y, c);
        } else if (!full && prev == 4 && r != 4) {
            float c = entryContribution(y, slot);
            float zero = 0.0f;
            setEntry(y, slot, (int8_t)r, &zero);
            *last = io_AddExcitation(model, y, -c);
        }
    }
    return 0;
}

/* The entries one Cez pass visits, with their spots. Evaluations nest
 * (question mode), so each depth has its own lists, kept on the thread
 * from one evaluation to the next. */
struct PassList {
    std::vector<long> gs;
    std::vector<PxEntrySpot> spots;
};
thread_local std::vector<std::unique_ptr<PassList>> tPassLists;
struct PassLease {
    PassList *list;
    PassLease()
    {
        if (tPassLists.size() <= tPassDepth)
            tPassLists.push_back(std::make_unique<PassList>());
        list = tPassLists[tPassDepth++].get();
        list->gs.clear();
        list->spots.clear();
    }
    ~PassLease() { --tPassDepth; }
    PassLease(const PassLease &) = delete;
    PassLease &operator=(const PassLease &) = delete;
};

/* The entries first .. end - 1 of y that a Cez pass visits: every one
 * that counts (full), or the first naming src. */
void passEntries(PxRecord *y, long first, long end, int32_t src, bool full, PassList &out)
{
    out.gs.clear();
    out.spots.clear();
    const EntryMap map(y);
    for (long g = first; g < end; g++) {
        const PxItem *items = nullptr;
        const PxListEntry *e = map.entry(g, &items);
        if (e == nullptr)
            break;
        if (e->entryState == 2 && (!full || learnt(y)))
            continue;
        if (full || entryNames(e, items, src)) {
            out.gs.push_back(g);
            out.spots.push_back(PxEntrySpot{e, items, map.slot(g)});
            if (!full)
                break;
        }
    }
}

/* The entries first .. end - 1 of y that the full walk must visit (those
 * the entry index gives, less the entries of state 2 of a learnt agent);
 * false when the index cannot tell. */
bool excitable(ModelHandle *model, PxRecord *y, long first, long end, PassList &pass)
{
    if (!hc_PxIndexExcitable(model, y, first, end, pass.gs, pass.spots))
        return false;
    size_t kept = 0;
    for (size_t i = 0; i < pass.gs.size(); i++) {
        if (pass.spots[i].entry->entryState == 2 && learnt(y))
            continue;
        pass.gs[kept] = pass.gs[i];
        pass.spots[kept] = pass.spots[i];
        kept++;
    }
    pass.gs.resize(kept);
    pass.spots.resize(kept);
    return true;
}

/* How a question treats agent id (hcpxindex.h), read from its record as
 * evalItem would find it with no state. */
uint8_t askClass(ModelHandle *model, int32_t id, void *)
{
    if (id < 1 || id > model->maxPxId)
        return 0;
    auto classOf = [](const PxRecord *A) -> uint8_t {
        if (!varRoom(A, HC_VAR_HEAD))
            return 0;
        if (A->flag6 == '*' || (A->flag6 == 1 && A->flag1 == 0 && hasLists(A)))
            return PX_ASK_CHAIN;
        return A->flag6 == 1 && A->flag1 == 1 ? PX_ASK_ASKABLE : PX_ASK_INERT;
    };
    /* Flags and lists only: a record under evaluation is read in place. */
    for (const Pin &p : tPins)
        if (p.id == id)
            return classOf(p.rec);
    PxRecord *A = nullptr;
    if (hc_PxFetch(model, id, &A, 0x330d, 0) != 0 || A == nullptr) {
        hc_ResetError();
        return 0;
    }
    const uint8_t c = classOf(A);
    hc_PxRelease(model, id, A, 0);
    return c;
}

/* The Cez pass of question mode over the entries first .. end - 1 of y
 * with the questions of the untouched agents deferred (hc_PxIndexAskBegin
 * said it may): the excitable entries are evaluated in question mode, in
 * order; the message text ends with the question that came last. */
short askPass(ModelHandle *model, PxRecord *y, long end, PassList &pass, short *last)
{
    const size_t outer = tAskDepth;
    tAskDepth = tPassDepth;
    short r = cezPass(model, y, pass.gs.data(), pass.spots.data(), pass.gs.size(), 9, true, last);
    tAskDepth = outer;
    if (r != 0) {
        hc_PxIndexAskAbandon(model);
        return -1;
    }
    int32_t named = hc_PxIndexAskEnd(model, end);
    if (named < 0)
        return kb::fault(model, HC_ERR_NO_MEMORY, 0x330d, 0);
    if (named > 0) {
        PxRecord *A = nullptr;
        if (hc_PxFetch(model, named, &A, 0x330d, 0) != 0 || A == nullptr)
            return -1;
        snprintf(model->msgText, sizeof model->msgText, "%s", nameOf(model, A).c_str());
        hc_PxRelease(model, named, A, 0);
    }
    /* Records held by the evaluations under way get their marks now. */
    for (const Pin &p : tPins)
        hc_PxIndexApplyAsked(model, p.id, p.rec);
    return 0;
}

short evalCez(ModelHandle *model, PxRecord *y, int32_t src, int mode, bool full)
{
    if (y->cezCount == 0 && (y->examples == 0 || y->examples >= model->nezThreshold)) {
        if (learnt(y))
            io_AddExcitation(model, y, getD(y, HC_VAR_NEZ_WEIGHT));
        io_DecideState(model, y);
        return 0;
    }
    bool run = learnt(y) && y->nezCount > 0;
    long first = run ? 0 : y->nezCount;
    long end = (long)y->nezCount + y->cezCount;
    if (full)
        putD(y, HC_VAR_EXCITATION, 0.0);
    PassLease lease;
    PassList &pass = *lease.list;
    /* A full pass outside question mode visits only the entries the
     * touched agents can excite (hcpxindex.h), in the order of the walk
     * of every entry, so it adds the same contributions in the same order
     * and writes the same slots. */
    bool indexed = full && mode != 9 && excitable(model, y, first, end, pass);
    if (!indexed) {
        passEntries(y, first, end, src, full, pass);
    }
    short last = 14;
    if (cezPass(model, y, pass.gs.data(), pass.spots.data(), pass.gs.size(), mode, full, &last) != 0)
        return -1;
    if (model->inPropagation == 1) {
        double d = io_ExcThreshold(model, y);
        double gap = d - getD(y, HC_VAR_EXCITATION);
        double margin = getD(y, HC_VAR_VALIDATION_MARGIN);
        if (margin == 0.0)
            margin = 100.0 - model->marginBase;
        if (last == 9 && getS(y, HC_VAR_NEZ_STATE) != 4 && y->flag6 != 0) {
            if (evalNez(model, y, src, 9, true) != 0)
                return -1;
        } else if (gap > 0 && gap <= margin && getS(y, HC_VAR_NEZ_STATE) == 4 && y->flag6 != 0) {
            if (getB(y, HC_VAR_ASKED) == 0 && y->flag1 == 1) {
                snprintf(model->msgText, sizeof model->msgText, "\nI would like to validate\r\n%s",
                         nameOf(model, y).c_str());
                markAsked(model, y, false);
            }
            if (full)
                putD(y, HC_VAR_EXCITATION, 0.0);
            if (indexed && excitable(model, y, first, end, pass) &&
                hc_PxIndexAskBegin(model, y, first, learnt(y), askClass, nullptr)) {
                if (askPass(model, y, end, pass, &last) != 0)
                    return -1;
            } else {
                /* Question mode may validate any item's agent: every entry. */
                if (indexed)
                    passEntries(y, first, end, src, full, pass);
                if (cezPass(model, y, pass.gs.data(), pass.spots.data(), pass.gs.size(), 9, full, &last) != 0)
                    return -1;
            }
        }
    }
    io_DecideState(model, y);
    return 0;
}

/* 4, -1, 0, or -2 on failure. */
short evalPx(ModelHandle *model, PxRecord *y, int32_t src, int mode)
{
    if (getB(y, HC_VAR_EVALUATING) == 0 && hasLists(y)) {
        Nest nest;
        if (!nest.ok) {
            kb::fault(model, HC_ERR_RANGE, 0x330d, tNesting);
            return -2;
        }
        if (++tEvaluations > evaluationBudget(model)) {
            kb::fault(model, HC_ERR_RANGE, 0x330d, tEvaluations);
            return -2;
        }
        bool full = model->optParam49 != 0;
        putB(y, HC_VAR_EVALUATING, 1);
        short r = evalNez(model, y, src, mode, full);
        int nez = getS(y, HC_VAR_NEZ_STATE);
        if (r == 0 && nez != 9 && nez != -1)
            r = evalCez(model, y, src, mode, full);
        putB(y, HC_VAR_EVALUATING, 0);
        if (r != 0)
            return -2;
    }
    return io_DecideState(model, y);
}

/* One frame of a propagation chain: the children of agent id are passed
 * the change with code; a notification frame clears the agent's notifying
 * mark when its chain is done. */
struct Frame {
    int32_t id;
    short code;
    bool notifying;
    /* Its children: tChildIds[next .. end - 1] still to pass the change to. */
    size_t first, next, end;
    int32_t label; /* of the agent's main name, read when a message needs it */
};
/* The children of every open frame of the thread, frame after frame: frames
 * open and close last in, first out (a chain started on the way runs to its
 * end before the step that started it goes on), so a closing frame's
 * children are the last ones. */
thread_local std::vector<int32_t> tChildIds;
/* The frame stacks of the chains under way, one per nesting, kept from one
 * chain to the next. */
thread_local std::vector<std::unique_ptr<std::vector<Frame>>> tFrameStacks;
thread_local size_t tChainDepth = 0;

bool isSoft(short k) { return k == 5 || k == -2 || k == 4 || k == -1 || k == 0; }

/* Opens the frame of agent id: clears its ipPending and copies its child
 * list and main label. */
short openFrame(ModelHandle *model, int32_t id, short code, bool notifying, std::vector<Frame> &stack)
{
    if (stack.size() >= kMaxFrames)
        return kb::fault(model, HC_ERR_RANGE, 0x330f, (long)stack.size());
    Held x(model);
    if (x.get(id, 0x330f) != 0)
        return -1;
    std::vector<int32_t> &children = tChildIds;
    const size_t first = children.size();
    putB(x.rec, HC_VAR_IP_PENDING, 0);
    for (long i = 0; i < x.rec->childCount; i++) {
        long off = x.rec->childOffset + i * HC_PX_CHILD_SIZE;
        if (off < (long)sizeof(PxRecord) || off + HC_PX_CHILD_SIZE > x.rec->varOffset)
            break;
        PxChild c;
        memcpy(&c, reinterpret_cast<const char *>(x.rec) + off, sizeof c);
        children.push_back(c.agentId);
    }
    stack.push_back(Frame{id, code, notifying, first, first, children.size(), x.rec->label});
    return 0;
}

/* Starts a notification of x (already fetched) as a new frame when x may
 * notify; nothing otherwise. */
short pushNotify(ModelHandle *model, PxRecord *x, short code, std::vector<Frame> &stack)
{
    if (getB(x, HC_VAR_NOTIFYING) != 0)
        return 0;
    if (getB(x, HC_VAR_EVALUATING) != 0 && !(x->flag6 == '*' && getB(x, HC_VAR_AUTO_VALIDATED) == 1))
        return 0;
    putB(x, HC_VAR_NOTIFYING, 1);
    putB(x, HC_VAR_AUTO_VALIDATED, 0);
    short k = x->flag2 == 0 ? (short)getS(x, HC_VAR_PX_STATE) : code;
    if (openFrame(model, x->id, k, true, stack) != 0) {
        putB(x, HC_VAR_NOTIFYING, 0);
        return -1;
    }
    return 0;
}

/* Closes the top frame: a notification clears its mark. */
short closeFrame(ModelHandle *model, std::vector<Frame> &stack)
{
    const Frame f = stack.back();
    stack.pop_back();
    tChildIds.resize(f.first);
    if (!f.notifying)
        return 0;
    Held x(model);
    if (x.get(f.id, 0x330e) != 0)
        return -1;
    putB(x.rec, HC_VAR_NOTIFYING, 0);
    double mod = getD(x.rec, HC_VAR_MODULATION);
    if (mod < model->minModulation)
        model->minModulation = mod;
    return 0;
}

/* Passes the change of the top frame's agent to child yId. Follow-up
 * chains are pushed on the stack. */
short stepChild(ModelHandle *model, std::vector<Frame> &stack, int32_t yId)
{
    const int32_t sId = stack.back().id;
    const short k = stack.back().code;
    const int32_t sLabel = stack.back().label;
    model->inPropagation = 1;
    Held y(model);
    if (y.get(yId, 0x330f) != 0)
        return -1;
    PxRecord *Y = y.rec;
    bool notifying = getB(Y, HC_VAR_NOTIFYING) != 0;
    if (getB(Y, HC_VAR_ACTION_MARK) == 16 && (Y->flag7 != 0 || notifying))
        return 0;
    short old = io_DecideState(model, Y);
    double saved = getD(Y, HC_VAR_EXCITATION);
    if (Y->flag5 != 0 && old != 0) {
        if (getS(Y, HC_VAR_NEZ_STATE) != 0 && (Y->flag7 != 0 || notifying))
            return 0;
        if (Y->flag5 == 1)
            model->inPropagation = 0;
    }
    short now = evalPx(model, Y, sId, 0);
    if (now == -2)
        return -1;
    if (getB(Y, HC_VAR_EVALUATING) != 0)
        return 0;
    const bool f5 = Y->flag5 != 0;
    const bool quiet = Y->flag7 == 0 && !notifying;
    double exc = getD(Y, HC_VAR_EXCITATION);
    auto record = [&](short s) { return io_RecordState(model, Y, s); };
    if (old == 0 && now == 4) {
        if (record(4) != 0)
            return -1;
        return pushNotify(model, Y, 4, stack);
    }
    if (old == 0 && now == -1) {
        if (record(-1) != 0)
            return -1;
        return openFrame(model, yId, -1, false, stack);
    }
    if ((old == 4 || old == -1) && now == 0)
        return f5 ? 0 : openFrame(model, yId, 0, false, stack);
    if (old == 4 && now == -1) {
        if (f5)
            return 0;
        if (record(-1) != 0)
            return -1;
        return openFrame(model, yId, isSoft(k) ? -1 : -3, false, stack);
    }
    if (old == 4 && now == 4) {
        if (!quiet)
            return 0;
        if (Y->flag5 == 1)
            putD(Y, HC_VAR_EXCITATION, saved);
        return saved <= exc ? pushNotify(model, Y, 4, stack) : 0;
    }
    if (old == -1 && now == 4) {
        if (f5)
            return 0;
        if (model->optParam18 > 1)
            snprintf(model->msgText, sizeof model->msgText, "%s%s ^-> %s", "\r\n", labelName(model, sLabel).c_str(),
                     nameOf(model, Y).c_str());
        if (record(4) != 0)
            return -1;
        return pushNotify(model, Y, isSoft(k) ? 4 : 6, stack);
    }
    if (old == -1 && now == -1 && f5 && quiet) {
        if (Y->flag5 == 1) {
            putD(Y, HC_VAR_EXCITATION, saved);
            if (!(exc <= saved))
                return 0;
        }
        if (record(-1) != 0)
            return -1;
        return openFrame(model, yId, -1, false, stack);
    }
    return 0;
}

/* Runs the chain whose first frame is on the stack, to its end. */
short runChain(ModelHandle *model, std::vector<Frame> &stack, int32_t origin)
{
    while (!stack.empty()) {
        Frame &f = stack.back();
        if (f.next >= f.end) {
            if (closeFrame(model, stack) != 0)
                return kb::passOn(model, 0x330f);
            continue;
        }
        int32_t y = tChildIds[f.next++];
        if (y == origin)
            continue;
        if (stepChild(model, stack, y) != 0)
            return kb::passOn(model, 0x330f);
    }
    return 0;
}

/* Runs one chain from agent first, whose first frame start pushes; on a
 * failure the frames left are dropped and their notifying marks cleared. */
template <typename Start> short chain(ModelHandle *model, int32_t first, long callId, Start start)
{
    Nest nest;
    if (!nest.ok)
        return kb::fault(model, HC_ERR_RANGE, callId, tNesting);
    bool top = tOrigin == 0;
    if (top)
        tOrigin = first;
    /* This nesting's stack, empty, and the children of the frames below. */
    if (tFrameStacks.size() <= tChainDepth)
        tFrameStacks.push_back(std::make_unique<std::vector<Frame>>());
    std::vector<Frame> &stack = *tFrameStacks[tChainDepth++];
    stack.clear();
    const size_t below = tChildIds.size();
    struct Leave {
        ~Leave() { --tChainDepth; }
    } leave;
    short r = start(stack);
    if (r == 0)
        r = runChain(model, stack, tOrigin);
    while (r != 0 && !stack.empty()) {
        if (stack.back().notifying) {
            Held x(model);
            if (x.get(stack.back().id, 0x330e) == 0)
                putB(x.rec, HC_VAR_NOTIFYING, 0);
        }
        stack.pop_back();
    }
    stack.clear();
    tChildIds.resize(below);
    if (top)
        tOrigin = 0;
    return r;
}

short propagate(ModelHandle *model, int32_t from, short code)
{
    return chain(model, from, 0x330f,
                 [&](std::vector<Frame> &stack) { return openFrame(model, from, code, false, stack); });
}

short notify(ModelHandle *model, PxRecord *x, short code)
{
    return chain(model, x->id, 0x330e, [&](std::vector<Frame> &stack) { return pushNotify(model, x, code, stack); });
}

/* Looks name up and fetches its agent. 0; 2 when the name is unknown
 * (error 75 recorded); -1. */
short byName(ModelHandle *model, const char *name, Held &h, long callId)
{
    if (model == nullptr || name == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, callId, 0);
    int32_t label = 0;
    short st = btree_lecture(model, name, &label);
    if (st != 0) {
        hc_SetErrorCode(0, model, HC_ERR_UNKNOWN_NAME, callId, st, name);
        return st > 0 ? st : (short)-1;
    }
    LabelRecord l{};
    if (lire_label(model, &l, label) != 0)
        return kb::passOn(model, callId);
    return h.get(l.pxId, callId);
}

short setByName(ModelHandle *model, const char *name, double value, bool et, bool mod, long callId)
{
    Call call;
    Held h(model);
    short r = byName(model, name, h, callId);
    if (r != 0)
        return r;
    if (et)
        putD(h.rec, HC_VAR_PX_EXC_THRESHOLD, value);
    if (mod)
        putD(h.rec, HC_VAR_MODULATION, value);
    short s = io_DecideState(model, h.rec);
    return propagate(model, h.rec->id, s);
}

} // namespace

short io_EvalPx(ModelHandle *model, PxRecord *rec, int32_t src, short mode)
{
    short r = evalPx(model, rec, src, mode);
    return r == -2 ? (short)-1 : r;
}

short io_Propagate(ModelHandle *model, int32_t from, short code) { return propagate(model, from, code); }

short io_Notify(ModelHandle *model, int32_t id, short code)
{
    Held h(model);
    if (h.get(id, 0x330e) != 0)
        return -1;
    return notify(model, h.rec, code);
}

short io_set_et(ModelHandle *model, const char *name, double value)
try {
    return setByName(model, name, value, true, false, 0x3310);
}
HC_BOUNDARY(0x3310, 0)

short io_set_modulation(ModelHandle *model, const char *name, double value)
try {
    return setByName(model, name, value, false, true, 0x3311);
}
HC_BOUNDARY(0x3311, 0)

short io_set_modulation_et(ModelHandle *model, const char *name, double value)
try {
    return setByName(model, name, value, true, true, 0x3312);
}
HC_BOUNDARY(0x3312, 0)

short io_execute_category(ModelHandle *model, const char *name, double value)
try {
    if (model == nullptr || name == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, 0x3313, 0);
    std::string n(name);
    double lo = io_get_value(model, ("MIN_" + n).c_str());
    double hi = io_get_value(model, ("MAX_" + n).c_str());
    double cat = io_get_value(model, ("CAT_" + n).c_str());
    long count = cat >= 1.0 && cat < 32768.0 ? (long)cat : 0;
    if (count < 1)
        count = 5;
    model->catCount = (int16_t)count;
    double step = (hi - lo) / (double)count;
    long i = 1;
    while (i < count && !(lo + (double)i * step >= value))
        i++;
    std::string catName = std::to_string(i) + ":" + n;
    int32_t label = 0;
    short st = btree_lecture(model, catName.c_str(), &label);
    if (st == HC_ERR_NOT_FOUND)
        return 2; /* no agent for this category */
    if (st != 0)
        return st;
    LabelRecord l{};
    if (lire_label(model, &l, label) != 0)
        return -1;
    return io_SetPxAction(model, l.pxId, 6);
}
HC_BOUNDARY(0x3313, 0)

namespace {

/* Most excited agent of entry number entry (from 1; 0 or beyond the count:
 * the last) of list of the agent named name. */
short winner(ModelHandle *model, const char *name, short entry, char *out, uint16_t size, int list, long callId)
{
    if (out == nullptr || size == 0)
        return kb::fault(model, HC_ERR_RANGE, 0x3313, 2);
    out[0] = '\0';
    Held h(model);
    short r = byName(model, name, h, callId);
    if (r != 0)
        return r > 0 ? kb::passOn(model, callId) : r;
    long count = list == HC_PX_NEZ ? h.rec->nezCount : h.rec->cezCount;
    if (count == 0)
        return kb::fault(model, HC_ERR_RANGE, callId, list == HC_PX_NEZ ? 0 : 1);
    long index = entry >= 1 && entry <= count ? entry - 1 : count - 1;
    const PxItem *items = nullptr;
    const PxListEntry *e = hc_PxEntry(h.rec, list, index, &items);
    if (e == nullptr)
        return kb::fault(model, HC_ERR_RECORD_SIZE, callId, index);
    std::vector<PxItem> copy(items, items + e->itemCount);
    int32_t best = 0, bestLevel = 0;
    for (const PxItem &it : copy) {
        Held a(model);
        if (a.get(it.agentId, 0x3313) != 0)
            return -1;
        int32_t level = hc_IntFromReal6(getD(a.rec, HC_VAR_EXCITATION));
        if (level > bestLevel) {
            best = it.agentId;
            bestLevel = level;
        }
    }
    if (best == 0)
        return 12;
    Held w(model);
    if (w.get(best, callId) != 0)
        return -1;
    std::string n = nameOf(model, w.rec);
    size_t keep = size >= 2 ? std::min<size_t>(n.size(), size - 2u) : 0;
    memcpy(out, n.data(), keep);
    out[keep] = '\0';
    return 0;
}

} // namespace

short io_get_nez_winner(ModelHandle *model, const char *name, short entry, char *out, uint16_t size)
try {
    return winner(model, name, entry, out, size, HC_PX_NEZ, 0x3314);
}
HC_BOUNDARY(0x3314, 0)

short io_get_cez_winner(ModelHandle *model, const char *name, short entry, char *out, uint16_t size)
try {
    return winner(model, name, entry, out, size, HC_PX_CEZ, 0x3315);
}
HC_BOUNDARY(0x3315, 0)

/* ---- actions ---- */

namespace {

long fetchCallId(short action)
{
    switch (action) {
    case 1: return 0x3300;
    case -1: return 0x3301;
    case -3: return 0x3302;
    case -2: return 0x3303;
    case 4: return 0x3304;
    case 5: return 0x3305;
    case 6: return 0x3306;
    case 2: return 0x3307;
    default: return 0x3308;
    }
}

void confirmText(ModelHandle *model, const std::string &name, bool validated, bool activation)
{
    snprintf(model->msgText, sizeof model->msgText, "\r\n%s%s%s", name.c_str(),
             activation ? (validated ? "\n-> ACTIVATION OF A VALIDATED PYXALON" : "\n-> ACTIVATION OF A INHIBITED PYXALON")
                        : (validated ? "\n-> INACTIVATION OF A VALIDATED PYXALON"
                                     : "\n-> INACTIVATION OF A INHIBITED PYXALON"),
             activation ? "\nDo you want to confirm this activation (Yes/No)"
                        : "\nDo you want to confirm this inactivation (Yes/No)");
}

short applyAction(ModelHandle *model, PxRecord *x, short action)
{
    const int32_t id = x->id;
    short state = io_DecideState(model, x);
    std::string name = nameOf(model, x);
    switch (action) {
    case -3:
        if (state != HC_STATE_INHIBITED && io_SetState(model, x, HC_STATE_INHIBITED) != 0)
            return -1;
        return propagate(model, id, -3);
    case -2:
        if (state != HC_STATE_UNKNOWN)
            confirmText(model, name, state == HC_STATE_VALIDATED, false);
        if (state != HC_STATE_INHIBITED && io_SetState(model, x, HC_STATE_INHIBITED) != 0)
            return -1;
        return propagate(model, id, -2);
    case -1:
        if (state != HC_STATE_UNKNOWN)
            return 0;
        if (io_SetState(model, x, HC_STATE_INHIBITED) != 0)
            return -1;
        return propagate(model, id, HC_STATE_INHIBITED);
    case 1:
        if (model->layout == HC_LAYOUT_LARGE && px_ResetVarPart(model, x) != 0)
            return -1;
        io_SetState(model, x, HC_STATE_UNKNOWN);
        return propagate(model, id, 0);
    case 2:
    case 3: {
        if (getB(x, HC_VAR_ASKED) != 0 || x->flag6 == 0)
            return 0;
        markAsked(model, x, false);
        if ((action == 2 && state != HC_STATE_UNKNOWN) || !hasLists(x))
            return 0;
        short r = evalPx(model, x, id, 9);
        if (r == -2)
            return -1;
        if (r == 4)
            return notify(model, x, HC_STATE_VALIDATED);
        if (r == -1)
            return propagate(model, id, HC_STATE_INHIBITED);
        return 0;
    }
    case 4:
        if (state != HC_STATE_UNKNOWN)
            return 0;
        if (io_SetState(model, x, HC_STATE_VALIDATED) != 0)
            return -1;
        return notify(model, x, HC_STATE_VALIDATED);
    case 5:
        if (state != HC_STATE_UNKNOWN)
            confirmText(model, name, state == HC_STATE_VALIDATED, true);
        if (state != HC_STATE_VALIDATED && io_SetState(model, x, HC_STATE_VALIDATED) != 0)
            return -1;
        return notify(model, x, 5);
    default: /* 6 */
        if (state != HC_STATE_VALIDATED && io_SetState(model, x, HC_STATE_VALIDATED) != 0)
            return -1;
        return notify(model, x, 6);
    }
}

} // namespace

short io_SetPxAction(ModelHandle *model, int32_t pxId, short action)
try {
    if (model == nullptr || pxId < 1 || pxId > model->maxPxId)
        return kb::fault(model, HC_ERR_RANGE, 0x3309, 0);
    if (action < -3 || action > 6 || action == 0)
        return kb::fault(model, HC_ERR_RANGE, 0x3309, 1);
    Call call;
    Held h(model);
    if (h.get(pxId, fetchCallId(action)) != 0)
        return -1;
    if (action != 1 && action != 2 && action != 3)
        putB(h.rec, HC_VAR_ACTION_MARK, 16);
    short r = applyAction(model, h.rec, action);
    return r == 0 ? 0 : kb::passOn(model, 0x3309);
}
HC_BOUNDARY(0x3309, 0)

short hc_ioSetPxAction(ModelHandle *model, int32_t pxId, short action) { return io_SetPxAction(model, pxId, action); }

short hc_GetVerCGTH(uint32_t *version)
{
    if (version == nullptr) {
        hc_SetErrorCode(0, nullptr, HC_ERR_NULL_ARG, 0x3407, 1, "HCCGTH");
        return -1;
    }
    *version = 0x02010801u;
    return 0;
}
