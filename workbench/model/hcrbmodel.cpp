/* hcrbmodel.cpp - models of the engine: create, open, close, information
 * and thresholds, merge, fields and criteria, learning an example.
 *
 * States of a handle: open for learning (mode 2: the network is opened for
 * update, the field table is written at close when it changed) or open for
 * reading (mode 5: nothing is ever written). The network is always opened
 * in the large layout, which the consultation engine needs.
 */
#include "hcrbint.h"

#include "hcagent.h"
#include "hcerror.h"
#include "hchandle.h"
#include "hcheader.h"
#include "hclearn.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>

using hcrb::fail;
using hcrb::failNetwork;

namespace {

// The session slots and residency constants apply to both modes; only the update flag differs. On
// failure *net is null, so a caller never holds a half-opened network, and every failure to open
// is reported as HCRB_ERR_NOT_FOUND, whatever the core module's own reason.
int openNetwork(ModelHandle **net, const std::string &name, bool update)
{
    int flags = HM_OPEN_LARGE | (update ? HM_OPEN_UPDATE : 0);
    // Clears the core module's pending error first, so that what is pending after the call belongs
    // to this call. The other calls into the core module here follow the same pattern, since
    // failNetwork reports whatever is pending.
    hc_ResetError();
    if (hc_hmModelOpen(net, name.c_str(), nullptr, flags, HM_SESSION_SLOTS, HM_SESSION_RESIDENT) != 0) {
        *net = nullptr;
        return fail(HCRB_ERR_NOT_FOUND, "cannot open the model %.200s", name.c_str());
    }
    return 0;
}

/* Opens the model name: network and field table. */
int openModel(std::unique_ptr<HcrbModel> &m, const std::string &name, unsigned short mode)
{
    m.reset(new HcrbModel);
    m->name = name;
    m->mode = mode;
    ModelHandle *net = nullptr;
    // The network comes before the field table because readTable needs the network's highest agent
    // id as the bound for criterion ids.
    if (openNetwork(&net, name, mode == HCRB_MODE_LEARN) != 0)
        return -1;
    if (hcrb::readTable(name, net->maxPxId, m->table) != 0) {
        // record.network is not set yet, so this local handle is the only reference to the network
        // and has to be closed by hand. The caller's unique_ptr frees the model itself.
        hc_hmModelClose(net);
        return -1;
    }
    m->record.size = sizeof(HCModelRecord);
    m->record.network = net;
    // These pointers lead into the model's own members, so an HcrbModel must stay at one address
    // for as long as it is open; it lives on the heap and is passed by pointer only.
    m->record.fields = &m->table;
    m->record.prediction = &m->prediction;
    // Must come last: it reads the field table and asks the network for the criterion names, so
    // both have to be in the record by now.
    hcrb::refreshPrediction(*m);
    return 0;
}

/* Closes and frees; writes the field table of a model open for learning. */
int closeModel(HcrbModel *m)
{
    // The steps do not stop at the first failure: the table is still written when the weights
    // fail, and the network is closed in any case. The model is gone after the call even when -1
    // is returned, so a close cannot be tried again.
    int rc = 0;
    if (m->mode == HCRB_MODE_LEARN) {
        // Weights are brought up to date here at the latest, while the network is still open,
        // because HCModelAddEx only marks them stale.
        if (hcrb::updateWeights(*m) != 0)
            rc = -1;
        if (m->changed && hcrb::writeTable(m->name, m->table) != 0)
            rc = -1;
    }
    hc_ResetError();
    // The close is called before rc is tested, so an earlier failure never skips it; the test only
    // keeps the failure recorded first from being replaced by this one.
    if (m->record.network != nullptr && hc_hmModelClose(m->record.network) != 0 && rc == 0)
        rc = failNetwork("HCModelClose");
    m->record.size = 0; /* a stale handle is refused */
    delete m;
    return rc;
}

// The gate for calls that change the model: modelOf checks the handle, then the mode is checked.
// Both refusals have recorded their failure, so callers just return -1 on null.
HcrbModel *learner(HCModelHandle handle, const char *what)
{
    HcrbModel *m = hcrb::modelOf(handle);
    if (m != nullptr && m->mode != HCRB_MODE_LEARN) {
        fail(HCRB_ERR_READ_ONLY, "%s: the model is open for reading", what);
        return nullptr;
    }
    return m;
}

/* Agent id of name, 0 when unknown or the name cannot be held. */
uint32_t agentOf(ModelHandle *net, const std::string &name)
{
    if (name.size() > HCRB_NAME_MAX)
        return 0;
    int32_t id = 0;
    // A failed look-up is an ordinary answer here, so the pending core error is cleared; otherwise
    // a later failNetwork could report it for an unrelated call.
    if (hc_hmGetIdPyx(net, name.c_str(), &id) != 0 || id <= 0) {
        hc_ResetError();
        return 0;
    }
    return (uint32_t)id;
}

/* The field of an agent (its parameter value), 0 when it has none. */
uint32_t fieldOfAgent(ModelHandle *net, uint32_t id)
{
    PxParam p{};
    if (hc_ioGetPxParam(net, (long)id, &p) != 0) {
        hc_ResetError();
        return 0;
    }
    // The field id is stored as a double, which holds every 32-bit integer exactly. The range test
    // comes before the cast because converting a double outside uint32_t's range is undefined; 0,
    // negative values and NaN all give 0, which is no field id since ids start at 1.
    return p.d2 >= 1.0 && p.d2 <= 4294967295.0 ? (uint32_t)p.d2 : 0;
}

} // namespace

namespace hcrb {

// Sets order[i] = i, so three entries give 0, 1, 2. It relies on order already having one element
// for each entry, which refreshPrediction sees to.
void clearPredictionOrder(HcrbModel &m)
{
    for (size_t i = 0; i < m.order.size(); i++)
        m.order[i] = (uint16_t)i;
    m.prediction.expectedIndex = HCRB_NO_INDEX;
}

// Builds the entries in field order, then in the order each output field lists its criteria.
// Everything the public prediction record points to is replaced, so pointers taken from it earlier
// are no longer valid after a call, and any prediction already made is dropped.
void refreshPrediction(HcrbModel &m)
{
    std::vector<HCPredictionEntry> entries;
    for (const HcrbField &f : m.table.fields) {
        if (!f.output)
            continue;
        for (uint32_t c : f.criteria) {
            HCPredictionEntry e{};
            e.criterion = c;
            char name[HC_NAME_LEN] = {};
            if (hc_ioGetPxName(m.record.network, (long)c, name, sizeof name) == 0) {
                // The label is the agent's name without the field name and the three characters
                // that criterionName adds around it: for a field name of 5 characters the first 8
                // bytes are dropped. A name no longer than that gives an empty label.
                size_t skip = f.name.size() + 1 + 2;
                size_t n = strlen(name);
                snprintf(e.label, sizeof e.label, "%s", n > skip ? name + skip : "");
            } else {
                // A criterion whose name cannot be read still gets its entry, with an empty label,
                // so the entry count keeps matching the number of output criteria.
                hc_ResetError();
            }
            entries.push_back(e);
        }
    }
    m.entries.swap(entries);
    // Each value points at the label inside the same entry, so it is set only once the vector has
    // its final size; set in the loop above, it would point into storage that push_back may since
    // have moved.
    for (HCPredictionEntry &e : m.entries)
        e.value = e.label;
    m.order.resize(m.entries.size());
    clearPredictionOrder(m);
    m.prediction.outcome = HCRB_OUTCOME_NONE;
    m.prediction.outputCriteria = (uint32_t)m.entries.size();
    m.prediction.entryCount = (uint32_t)m.entries.size();
    // An empty table gives null pointers with a count of 0.
    m.prediction.entries = m.entries.empty() ? nullptr : m.entries.data();
    m.prediction.order = m.order.empty() ? nullptr : m.order.data();
    m.predicted = false;
    // The prior terms are held by entry position, so new entries make the old ones meaningless
    // even when the count is unchanged.
    m.priorStale = true;
}

// Costs nothing when no example was learnt since the last call, so it can be called before each
// use of the weights. On failure weightsStale stays set and the next call tries again.
int updateWeights(HcrbModel &m)
{
    if (!m.weightsStale)
        return 0;
    hc_ResetError();
    short r = hc_hmUpdateWeight(m.record.network);
    // HC_ERR_NOT_FOUND is accepted as success, so it neither blocks a close nor leaves the weights
    // marked stale.
    if (r != 0 && r != HC_ERR_NOT_FOUND)
        return failNetwork("updating the weights");
    m.weightsStale = false;
    return 0;
}

// For each output criterion, compares its share of the field's examples with an even share among
// the criteria seen. The results are built in local vectors and swapped in at the end, so a
// failure half way leaves the old terms in place and still stale.
int updatePrior(HcrbModel &m)
{
    if (!m.priorStale && m.prior.size() == m.entries.size())
        return 0;
    ModelHandle *net = m.record.network;
    std::vector<double> examples(m.entries.size(), 0.0);
    std::unordered_map<uint32_t, size_t> index;
    for (size_t i = 0; i < m.entries.size(); i++) {
        // Maps an agent id to its place in entries, because the second pass goes by field and
        // meets criteria by id.
        index[m.entries[i].criterion] = i;
        PxRecord *rec = nullptr;
        hc_ResetError();
        if (hc_PxFetch(net, (long)m.entries[i].criterion, &rec, 0, 0) != 0)
            return failNetwork("reading an output criterion");
        examples[i] = rec->examples > 0 ? (double)rec->examples : 0.0;
        // The record is only borrowed: each successful fetch is paired with a release once the
        // count has been copied.
        hc_PxRelease(net, (long)m.entries[i].criterion, rec, 0);
    }
    std::vector<double> prior(m.entries.size(), 0.0);
    for (const HcrbField &f : m.table.fields) {
        if (!f.output)
            continue;
        // Totals are kept for each field separately, so two output fields do not influence each
        // other. Criteria without examples are left out of both sums and keep a term of 0, which
        // also keeps log(0) and a division by zero from arising.
        double total = 0.0, seen = 0.0;
        for (uint32_t c : f.criteria)
            if (index.count(c) != 0 && examples[index[c]] > 0.0) {
                total += examples[index[c]];
                seen += 1.0;
            }
        for (uint32_t c : f.criteria)
            if (index.count(c) != 0 && examples[index[c]] > 0.0)
                prior[index[c]] = HCRB_PRIOR_SCALE * std::log(seen * examples[index[c]] / total);
    }
    m.prior.swap(prior);
    m.priorStale = false;
    return 0;
}

} // namespace hcrb

// Makes an empty model on disk and leaves it closed; HCModelOpen has to follow before it can be
// used. Each failure after the network was begun deletes the session again, so no half-made model
// stays under the name.
int HCModelCreate(const char *name)
try {
    if (name == nullptr || *name == '\0')
        return fail(HCRB_ERR_ARGUMENT, "HCModelCreate: no name");
    // Whatever model has this name already is removed first, so creating replaces rather than
    // fails.
    hc_DeleteSession(name, HC_SESSION_MODEL);
    ModelHandle *net = nullptr;
    hc_ResetError();
    if (hc_hmModelCreate(&net, name, nullptr) != 0) {
        hc_DeleteSession(name, HC_SESSION_MODEL);
        return failNetwork("HCModelCreate");
    }
    if (hc_hmModelClose(net) != 0) {
        hc_DeleteSession(name, HC_SESSION_MODEL);
        return failNetwork("HCModelCreate");
    }
    // An empty table is written at once because openModel reads a field table for every model it
    // opens.
    if (hcrb::writeTable(name, HCFieldTable{}) != 0) {
        hc_DeleteSession(name, HC_SESSION_MODEL);
        return -1;
    }
    return 0;
} catch (const std::bad_alloc &) {
    return fail(HCRB_ERR_MEMORY, "HCModelCreate: no memory");
}

// The third and fourth parameters are accepted and ignored. The caller's handle is set to null
// before anything else can fail, and it points at the public record inside the HcrbModel, which
// the caller owns until HCModelClose.
int HCModelOpen(HCModelHandle *out, const char *name, const char *, int, unsigned short mode)
try {
    if (out == nullptr)
        return fail(HCRB_ERR_ARGUMENT, "HCModelOpen: null handle");
    *out = nullptr;
    if (name == nullptr || *name == '\0')
        return fail(HCRB_ERR_ARGUMENT, "HCModelOpen: no name");
    if (mode != HCRB_MODE_LEARN && mode != HCRB_MODE_READ)
        return fail(HCRB_ERR_ARGUMENT, "HCModelOpen: mode %u", (unsigned)mode);
    std::unique_ptr<HcrbModel> m;
    if (openModel(m, name, mode) != 0)
        return -1;
    *out = &m.release()->record;
    return 0;
} catch (const std::bad_alloc &) {
    return fail(HCRB_ERR_MEMORY, "HCModelOpen: no memory");
}

int HCModelClose(HCModelHandle handle)
{
    HcrbModel *m = hcrb::modelOf(handle);
    return m == nullptr ? -1 : closeModel(m);
}

int HCModelGetInfo(HCModelHandle handle, HCModelInfo *info)
{
    HcrbModel *m = hcrb::modelOf(handle);
    if (m == nullptr)
        return -1;
    // The caller sets size before the call; it shows which layout of the record the caller was
    // built with, and a mismatch is refused before anything is written to it.
    if (info == nullptr || info->size != sizeof(HCModelInfo))
        return fail(HCRB_ERR_ARGUMENT, "HCModelGetInfo: bad record");
    memset(info, 0, sizeof *info);
    info->size = sizeof(HCModelInfo);
    info->flags = m->mode == HCRB_MODE_LEARN ? HCRB_INFO_UPDATE : 0;
    hc_hmGetOccThr(m->record.network, &info->occurrence);
    hc_hmGetDscThr(m->record.network, &info->discrimination);
    return 0;
}

namespace {

/* Sets one threshold (a percentage) through the learning module. */
int setThreshold(HCModelHandle handle, double value, short (*set)(ModelHandle *, double), const char *what)
{
    HcrbModel *m = hcrb::modelOf(handle);
    if (m == nullptr)
        return -1;
    // Written as a negated range test so that NaN, for which every comparison is false, is refused
    // too. Both 0 and 100 are allowed.
    if (!(value >= 0.0 && value <= 100.0))
        return fail(HCRB_ERR_ARGUMENT, "%s: threshold %g outside 0 to 100", what, value);
    hc_ResetError();
    if (set(m->record.network, value) != 0)
        return failNetwork(what);
    return 0;
}

} // namespace

int HCModelSetOccurr(HCModelHandle handle, double value)
{
    return setThreshold(handle, value, hc_hmSetOccThr, "HCModelSetOccurr");
}

int HCModelSetDiscrim(HCModelHandle handle, double value)
{
    return setThreshold(handle, value, hc_hmSetDscThr, "HCModelSetDiscrim");
}

// Compares names exactly, byte for byte. An unknown name returns 2 with *id 0 and records no
// failure, so callers can tell it from -1, a real error.
int HCFieldGetId(HCModelHandle handle, const char *name, uint32_t *id)
{
    HcrbModel *m = hcrb::modelOf(handle);
    if (m == nullptr)
        return -1;
    if (name == nullptr || id == nullptr)
        return fail(HCRB_ERR_ARGUMENT, "HCFieldGetId: null argument");
    *id = 0;
    for (const HcrbField &f : m->table.fields)
        if (f.name == name) {
            *id = f.id;
            return 0;
        }
    return 2;
}

int HCFieldAdd(HCModelHandle handle, HCFieldDefinition *d)
try {
    HcrbModel *m = learner(handle, "HCFieldAdd");
    if (m == nullptr)
        return -1;
    if (d == nullptr || d->size != sizeof(HCFieldDefinition) || d->name == nullptr || d->name[0] == '\0')
        return fail(HCRB_ERR_ARGUMENT, "HCFieldAdd: bad definition");
    size_t len = strlen(d->name);
    if (len > HCRB_FIELD_NAME_MAX)
        return fail(HCRB_ERR_NAME_LENGTH, "field name of %zu characters, at most %d", len, HCRB_FIELD_NAME_MAX);
    uint32_t id = 0;
    // Adding a name that exists returns the existing id and leaves the field as it is: a different
    // output flag in the definition is not applied or reported, which is why HCModelMerge compares
    // the flags itself.
    if (HCFieldGetId(handle, d->name, &id) == 0) {
        d->id = id;
        return 0;
    }
    HcrbField f;
    // Ids are positions plus one, so the first field gets 1. Fields may only be appended: removing
    // or reordering them would break the ids stored in the criteria's agents.
    f.id = (uint32_t)m->table.fields.size() + 1;
    f.output = d->output != 0;
    f.name = d->name;
    m->table.fields.push_back(std::move(f));
    m->changed = true;
    d->id = m->table.fields.back().id;
    return 0;
} catch (const std::bad_alloc &) {
    return fail(HCRB_ERR_MEMORY, "HCFieldAdd: no memory");
}

int HCCriteriaGetId(HCModelHandle handle, uint32_t fieldId, const char *value, uint32_t *id)
try {
    HcrbModel *m = hcrb::modelOf(handle);
    if (m == nullptr)
        return -1;
    if (value == nullptr || id == nullptr)
        return fail(HCRB_ERR_ARGUMENT, "HCCriteriaGetId: null argument");
    *id = 0;
    HcrbField *f = hcrb::fieldOf(m->table, fieldId);
    if (f == nullptr)
        return fail(HCRB_ERR_NOT_FOUND, "no field %u", fieldId);
    // Only successful look-ups are kept in known, so a value missing now is searched for again
    // next time and is found once it has been added.
    auto hit = f->known.find(std::string_view(value));
    if (hit != f->known.end()) {
        *id = hit->second;
        return 0;
    }
    uint32_t a = agentOf(m->record.network, hcrb::criterionName(*f, value));
    /* An agent of that name that belongs to no field, or to another, is not
     * this field's criterion. */
    if (a == 0 || fieldOfAgent(m->record.network, a) != fieldId)
        return 2;
    f->known.emplace(value, a);
    *id = a;
    return 0;
} catch (const std::bad_alloc &) {
    return fail(HCRB_ERR_MEMORY, "HCCriteriaGetId: no memory");
}

int HCCriteriaAdd(HCModelHandle handle, uint32_t fieldId, const char *value, uint32_t *id)
try {
    HcrbModel *m = learner(handle, "HCCriteriaAdd");
    if (m == nullptr)
        return -1;
    if (value == nullptr || id == nullptr || *value == '\0')
        return fail(HCRB_ERR_ARGUMENT, "HCCriteriaAdd: bad argument");
    *id = 0;
    HcrbField *f = hcrb::fieldOf(m->table, fieldId);
    if (f == nullptr)
        return fail(HCRB_ERR_NOT_FOUND, "no field %u", fieldId);
    std::string name = hcrb::criterionName(*f, value);
    if (name.size() > HCRB_NAME_MAX)
        return fail(HCRB_ERR_NAME_LENGTH, "criterion name of %zu characters, at most %d", name.size(),
                    HCRB_NAME_MAX);
    ModelHandle *net = m->record.network;
    int32_t a = 0;
    hc_ResetError();
    // A return of 3 means the name is already there, with its agent id in a. If that agent carries
    // this field's id, the call succeeds with the existing criterion, so adding a value twice is
    // harmless.
    short r = hc_hmCreatePx(net, name.c_str(), &a);
    if (r == 3) {
        if (fieldOfAgent(net, (uint32_t)a) == fieldId) {
            f->known.emplace(value, (uint32_t)a);
            *id = (uint32_t)a;
            return 0;
        }
        return fail(HCRB_ERR_ARGUMENT, "the name %.200s belongs to another agent", name.c_str());
    }
    if (r != 0 || a <= 0)
        return failNetwork("HCCriteriaAdd");
    PxParam p{};
    p.d2 = (double)fieldId;
    // The field id in the agent's parameter is what ties it to its field. An agent left without it
    // would hold the name yet be refused by every later look-up, so it is destroyed again when
    // this fails.
    if (hc_ioSetPxParam(net, a, &p, HC_PXP_VALUE) != 0) {
        io_DestroyPx(net, a);
        return failNetwork("HCCriteriaAdd");
    }
    f->criteria.push_back((uint32_t)a);
    f->known.emplace(value, (uint32_t)a);
    m->changed = true;
    // Only output criteria have prediction entries, so adding an input criterion leaves the
    // prediction table and its order alone.
    if (f->output)
        hcrb::refreshPrediction(*m);
    *id = (uint32_t)a;
    return 0;
} catch (const std::bad_alloc &) {
    return fail(HCRB_ERR_MEMORY, "HCCriteriaAdd: no memory");
}

int HCModelAddEx(HCModelHandle handle, const uint32_t *outputs, const uint32_t *inputs)
try {
    HcrbModel *m = learner(handle, "HCModelAddEx");
    if (m == nullptr)
        return -1;
    if (outputs == nullptr || inputs == nullptr)
        return fail(HCRB_ERR_ARGUMENT, "HCModelAddEx: null list");
    /* The learning module's lists are of 32-bit agent ids, like ours. */
    static_assert(sizeof(int32_t) == sizeof(uint32_t), "ids");
    hc_ResetError();
    if (hc_hmAddEx(m->record.network, reinterpret_cast<const int32_t *>(outputs),
                   reinterpret_cast<const int32_t *>(inputs)) != 0)
        return failNetwork("HCModelAddEx");
    // Nothing is recomputed for each example: the flags let a long run of examples cost one weight
    // update, at close or when updateWeights is next called.
    m->weightsStale = true;
    m->priorStale = true;
    m->predicted = false;
    return 0;
} catch (const std::bad_alloc &) {
    return fail(HCRB_ERR_MEMORY, "HCModelAddEx: no memory");
}

int HCModelMerge(const char *target, const char *source, int)
try {
    if (target == nullptr || source == nullptr || *target == '\0' || *source == '\0')
        return fail(HCRB_ERR_ARGUMENT, "HCModelMerge: no name");
    // Works on its own two openings, the target for learning and the source for reading. Ids
    // differ between the two models, so fields and criteria are matched by name throughout.
    std::unique_ptr<HcrbModel> a, b;
    if (openModel(a, target, HCRB_MODE_LEARN) != 0)
        return -1;
    if (openModel(b, source, HCRB_MODE_READ) != 0) {
        closeModel(a.release());
        return -1;
    }
    ModelHandle *na = a->record.network, *nb = b->record.network;
    hc_ResetError();
    int rc = hc_hmModelMerge(na, nb, 1) == 0 ? 0 : failNetwork("HCModelMerge");
    /* The source's fields and criteria: the merge made every agent of the
     * source in the target under its name. */
    for (size_t i = 0; rc == 0 && i < b->table.fields.size(); i++) {
        const HcrbField &sf = b->table.fields[i];
        HCFieldDefinition d{};
        d.size = sizeof d;
        d.output = sf.output ? 1 : 0;
        d.name = sf.name.c_str();
        if (HCFieldAdd(&a->record, &d) != 0) {
            rc = -1;
            break;
        }
        // Fetched after HCFieldAdd, whose push_back may move the fields. The pointer then stays
        // good for the inner loop, which adds criteria but no fields.
        HcrbField *tf = hcrb::fieldOf(a->table, d.id);
        if (tf->output != sf.output) {
            rc = fail(HCRB_ERR_ARGUMENT, "field %.200s is an output in one model only", sf.name.c_str());
            break;
        }
        for (uint32_t c : sf.criteria) {
            char name[HC_NAME_LEN] = {};
            if (hc_ioGetPxName(nb, (long)c, name, sizeof name) != 0) {
                rc = failNetwork("HCModelMerge");
                break;
            }
            uint32_t ta = agentOf(na, name);
            if (ta == 0) {
                rc = fail(HCRB_ERR_NOT_FOUND, "merged criterion %.200s missing", name);
                break;
            }
            // A criterion belongs to one field: a source whose table puts
            // it under another field than the target's is damaged.
            for (const HcrbField &other : a->table.fields)
                if (&other != tf && std::find(other.criteria.begin(), other.criteria.end(), ta) != other.criteria.end())
                    rc = fail(HCRB_ERR_CORRUPT, "merged criterion %.200s belongs to the field %.200s", name,
                              other.name.c_str());
            if (rc != 0)
                break;
            PxParam p{};
            // The target's own field id replaces whatever the merged agent carries: a field that
            // is number 2 in the source may be number 5 in the target, and HCCriteriaGetId accepts
            // only the target's number.
            p.d2 = (double)tf->id;
            if (hc_ioSetPxParam(na, ta, &p, HC_PXP_VALUE) != 0) {
                rc = failNetwork("HCModelMerge");
                break;
            }
            // A criterion both models had is listed already and must not be listed twice, or it
            // would get two prediction entries.
            if (std::find(tf->criteria.begin(), tf->criteria.end(), ta) == tf->criteria.end())
                tf->criteria.push_back(ta);
        }
        a->changed = true;
    }
    closeModel(b.release());
    if (rc != 0) {
        /* Nothing of a failed merge is written: the network is closed
         * without its field table. */
        a->mode = HCRB_MODE_READ;
        closeModel(a.release());
        return -1;
    }
    // This close writes the merged field table. The prediction table was not refreshed for the
    // added criteria, which does not matter because the model ends here.
    return closeModel(a.release());
} catch (const std::bad_alloc &) {
    return fail(HCRB_ERR_MEMORY, "HCModelMerge: no memory");
}
