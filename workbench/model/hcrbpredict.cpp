/* hcrbpredict.cpp - what a learnt model tells: prediction through a fresh
 * consultation of the learning module's engine, and field ranking (the
 * relation listing is in hcrbrelation.cpp). The scoring rules are set out
 * in hcrb32.h.
 */
#include "hcrbint.h"

#include "hcagent.h"
#include "hcerror.h"
#include "hchandle.h"
#include "hclearn.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <memory>
#include <map>
#include <set>
#include <unordered_map>

using hcrb::fail;
using hcrb::failNetwork;

namespace {

/* The criteria of an entry, in list order. Nearly every entry names one or
 * two, held in place; a longer one goes to the heap. */
class ItemList {
public:
    void push_back(uint32_t id)
    {
        if (n_ < kInline) {
            in_[n_] = id;
        } else {
            if (n_ == kInline)
                more_.assign(in_, in_ + kInline);
            more_.push_back(id);
        }
        n_++;
    }
    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    const uint32_t *data() const { return n_ <= kInline ? in_ : more_.data(); }
    const uint32_t *begin() const { return data(); }
    const uint32_t *end() const { return data() + n_; }
    uint32_t front() const { return data()[0]; }

private:
    static constexpr size_t kInline = 4;
    uint32_t in_[kInline] = {};
    size_t n_ = 0;
    std::vector<uint32_t> more_;
};

/* One entry of an output criterion's lists as relations and ranking read
 * it. */
struct OutEntry {
    uint32_t output = 0;
    uint32_t slot = 0;    /* the output's entry in the prediction table */
    bool premise = false; /* from the Nez list */
    int32_t coCount = 0;
    double weight = 0.0;
    ItemList items;
};

/* Every entry of every output criterion of the model (with weights brought
 * up to date first), and the examples of each output. */
int readEntries(HcrbModel &m, std::vector<OutEntry> &out, std::vector<int32_t> &examples)
{
    if (hcrb::updateWeights(m) != 0)
        return -1;
    ModelHandle *net = m.record.network;
    /* Room for every entry at once: a large model's list is not grown (and
     * copied) step by step. */
    size_t room = 0;
    for (const HCPredictionEntry &pe : m.entries) {
        PxRecord *rec = nullptr;
        if (hc_PxTryFetch(net, (long)pe.criterion, &rec) != 0 || rec == nullptr)
            continue;
        if (rec->nezCount >= 0 && rec->cezCount >= 0)
            room += (size_t)std::min<long>((long)rec->nezCount + rec->cezCount, (long)rec->allocSize / HC_PX_ENTRY_HEAD);
        hc_PxRelease(net, (long)pe.criterion, rec, 0);
    }
    out.reserve(out.size() + room);
    examples.reserve(examples.size() + m.entries.size());
    thread_local std::vector<PxEntrySpot> spots;
    for (size_t slot = 0; slot < m.entries.size(); slot++) {
        const HCPredictionEntry &pe = m.entries[slot];
        PxRecord *rec = nullptr;
        hc_ResetError();
        if (hc_PxFetch(net, (long)pe.criterion, &rec, 0, 0) != 0)
            return failNetwork("reading an output criterion");
        examples.push_back(rec->examples);
        /* Every entry found in one walk (one at a time when a count is
         * damaged or more than the record can hold); a list ends at its first entry the record does not hold
         * whole. */
        bool walked = rec->nezCount >= 0 && rec->cezCount >= 0 &&
                      (long)rec->nezCount + rec->cezCount <= (long)rec->allocSize / HC_PX_ENTRY_HEAD;
        if (walked) {
            spots.resize((size_t)rec->nezCount + (size_t)rec->cezCount);
            hc_PxEntrySpots(rec, spots.data());
        }
        for (int list : {HC_PX_NEZ, HC_PX_CEZ}) {
            long count = list == HC_PX_NEZ ? rec->nezCount : rec->cezCount;
            long first = list == HC_PX_NEZ ? 0 : rec->nezCount;
            for (long i = 0; i < count; i++) {
                const PxItem *items = nullptr;
                const PxListEntry *e = nullptr;
                if (walked) {
                    e = spots[(size_t)(first + i)].entry;
                    items = spots[(size_t)(first + i)].items;
                } else {
                    e = hc_PxEntry(rec, list, i, &items);
                }
                if (e == nullptr)
                    break;
                OutEntry o;
                o.output = pe.criterion;
                o.slot = (uint32_t)slot;
                o.premise = list == HC_PX_NEZ;
                o.coCount = e->coCount;
                o.weight = e->weight;
                for (long k = 0; k < e->itemCount; k++)
                    if (items[k].agentId > 0)
                        o.items.push_back((uint32_t)items[k].agentId);
                if (!o.items.empty())
                    out.push_back(std::move(o));
            }
        }
        hc_PxRelease(net, (long)pe.criterion, rec, 0);
    }
    return 0;
}

} // namespace

int HCPredictRun(HCModelHandle handle, const uint32_t *inputs, uint32_t expected)
try {
    HcrbModel *m = hcrb::modelOf(handle);
    if (m == nullptr)
        return -1;
    // A run that fails leaves the table in the order of no run at all.
    hcrb::clearPredictionOrder(*m);
    if (inputs == nullptr)
        return fail(HCRB_ERR_ARGUMENT, "HCPredictRun: null input list");
    ModelHandle *net = m->record.network;
    m->predicted = false;
    if (hcrb::updateWeights(*m) != 0 || hcrb::updatePrior(*m) != 0)
        return -1;
    for (const uint32_t *p = inputs; *p != 0; p++)
        if (*p > (uint32_t)net->maxPxId)
            return fail(HCRB_ERR_NOT_FOUND, "HCPredictRun: no criterion %u", *p);
    hc_ResetError();
    if (hc_hmReinitAllPx(net) != 0)
        return failNetwork("HCPredictRun");
    uint8_t evaluation = net->optParam49;
    net->optParam49 = 1; /* the full evaluation: every entry each time */
    int rc = 0;
    for (const uint32_t *p = inputs; *p != 0 && rc == 0; p++)
        if (hc_ioSetPxAction(net, (int32_t)*p, HC_STATE_VALIDATED) != 0)
            rc = failNetwork("HCPredictRun");
    net->optParam49 = evaluation;
    if (rc != 0)
        return -1;

    std::vector<double> excitation(m->entries.size(), 0.0);
    for (size_t i = 0; i < m->entries.size(); i++) {
        HCPredictionEntry &e = m->entries[i];
        double x = 0.0;
        int16_t state = 0;
        if (hc_ioGetPxExLevel(net, (long)e.criterion, &x) != 0 || hc_ioGetPxState(net, (long)e.criterion, &state) != 0)
            return failNetwork("HCPredictRun");
        if (!std::isfinite(x))
            x = 0.0;
        if (x > 0.0)
            x += m->prior[i];
        excitation[i] = x;
        e.count = x <= 0.0 ? 0 : (long)std::min(std::llround(x), 2147483647LL);
        e.state = (uint16_t)state;
    }
    std::stable_sort(m->order.begin(), m->order.end(), [&](uint16_t a, uint16_t b) {
        if (m->entries[a].count != m->entries[b].count)
            return m->entries[a].count > m->entries[b].count;
        return excitation[a] > excitation[b];
    });

    HCPredictionTable &t = m->prediction;
    for (size_t i = 0; i < m->entries.size(); i++)
        if (expected != 0 && m->entries[i].criterion == expected)
            t.expectedIndex = (uint16_t)i;
    double discrimination = 0.0;
    hc_hmGetDscThr(net, &discrimination);
    long best = m->order.empty() ? 0 : m->entries[m->order[0]].count;
    long second = m->order.size() < 2 ? 0 : m->entries[m->order[1]].count;
    double diff = best > 0 ? (double)(best - second) / (double)best * 100.0 : 0.0;
    if (best == 0)
        t.outcome = HCRB_OUTCOME_NONE;
    else if (best == second || diff < discrimination)
        t.outcome = HCRB_OUTCOME_UNDET;
    else if (t.expectedIndex == HCRB_NO_INDEX)
        t.outcome = HCRB_OUTCOME_NONE;
    else
        t.outcome = m->order[0] == t.expectedIndex ? HCRB_OUTCOME_SUCCESS : HCRB_OUTCOME_FAILURE;
    m->predicted = true;
    m->nextPrediction = 0;
    return 0;
} catch (const std::bad_alloc &) {
    return fail(HCRB_ERR_MEMORY, "HCPredictRun: no memory");
}

int HCPredictGetNext(HCModelHandle handle, HCPredictionRecord *p)
{
    HcrbModel *m = hcrb::modelOf(handle);
    if (m == nullptr)
        return -1;
    if (p == nullptr || p->size != sizeof(HCPredictionRecord))
        return fail(HCRB_ERR_ARGUMENT, "HCPredictGetNext: bad record");
    if (!m->predicted)
        return fail(HCRB_ERR_ARGUMENT, "HCPredictGetNext: no prediction was run");
    if (m->nextPrediction >= m->order.size())
        return 2;
    uint32_t r = m->nextPrediction++;
    const HCPredictionEntry &e = m->entries[m->order[r]];
    long next = r + 1 < m->order.size() ? m->entries[m->order[r + 1]].count : 0;
    memset(p, 0, sizeof *p);
    p->size = sizeof *p;
    p->flag = e.state == HC_STATE_VALIDATED ? 1 : 0;
    p->criterion = e.criterion;
    p->score = (double)e.count;
    p->differentiation = e.count > 0 ? (double)(e.count - next) / (double)e.count * 100.0 : 0.0;
    return 0;
}

namespace {

/* The rank of one input field against one output field, from the
 * contingency table n[value][output] (rule in hcrb32.h). */
double chanceCorrectedShare(const std::vector<std::vector<double>> &n)
{
    size_t c = n.empty() ? 0 : n[0].size();
    std::vector<double> rows(n.size(), 0.0), cols(c, 0.0);
    double total = 0.0;
    for (size_t i = 0; i < n.size(); i++)
        for (size_t j = 0; j < c; j++) {
            rows[i] += n[i][j];
            cols[j] += n[i][j];
            total += n[i][j];
        }
    if (total <= 0.0)
        return 0.0;
    double h = 0.0;
    size_t outputsSeen = 0;
    for (double x : cols)
        if (x > 0.0) {
            h -= x / total * std::log(x / total);
            outputsSeen++;
        }
    size_t valuesSeen = (size_t)std::count_if(rows.begin(), rows.end(), [](double x) { return x > 0.0; });
    if (h <= 0.0 || valuesSeen == 0)
        return 0.0;
    double info = 0.0;
    for (size_t i = 0; i < n.size(); i++)
        for (size_t j = 0; j < c; j++)
            if (n[i][j] > 0.0)
                info += n[i][j] / total * std::log(n[i][j] * total / (rows[i] * cols[j]));
    double chance = (double)(valuesSeen - 1) * (double)(outputsSeen - 1) / (2.0 * total);
    return std::max(0.0, info - chance) / h * 100.0;
}

} // namespace

int HCFieldRanking(HCModelHandle handle, uint32_t *ids, uint32_t count, double *ranks)
try {
    HcrbModel *m = hcrb::modelOf(handle);
    if (m == nullptr)
        return -1;
    if ((ids == nullptr || ranks == nullptr) && count > 0)
        return fail(HCRB_ERR_ARGUMENT, "HCFieldRanking: null array");
    for (uint32_t i = 0; i < count; i++)
        if (hcrb::fieldOf(m->table, ids[i]) == nullptr)
            return fail(HCRB_ERR_NOT_FOUND, "HCFieldRanking: no field %u", ids[i]);
    std::vector<OutEntry> entries;
    std::vector<int32_t> examples;
    if (readEntries(*m, entries, examples) != 0)
        return -1;
    /* Co-occurrence of each input criterion with each output criterion: an
     * agent stands in one entry of an output's lists, whose count is the
     * number of the output's examples in which it was seen. */
    std::vector<std::unordered_map<uint32_t, double>> seenWith(m->entries.size());
    std::unordered_map<uint32_t, size_t> outIndex;
    for (size_t i = 0; i < m->entries.size(); i++)
        outIndex[m->entries[i].criterion] = i;
    for (const OutEntry &e : entries)
        for (uint32_t x : e.items)
            seenWith[outIndex[e.output]][x] = (double)e.coCount;
    /* The output fields and their criteria as indexes of the prediction
     * table. */
    std::vector<std::vector<size_t>> outputFields;
    for (const HcrbField &f : m->table.fields) {
        if (!f.output)
            continue;
        std::vector<size_t> columns;
        for (uint32_t c : f.criteria)
            if (outIndex.count(c) != 0)
                columns.push_back(outIndex[c]);
        if (!columns.empty())
            outputFields.push_back(std::move(columns));
    }
    std::vector<std::pair<uint32_t, double>> ranked;
    for (uint32_t i = 0; i < count; i++) {
        const HcrbField *f = hcrb::fieldOf(m->table, ids[i]);
        double sum = 0.0;
        for (const std::vector<size_t> &columns : outputFields) {
            /* One row per criterion of the field, and a last row for the
             * examples in which the field had none of them. */
            std::vector<std::vector<double>> n(f->criteria.size() + 1, std::vector<double>(columns.size(), 0.0));
            for (size_t j = 0; j < columns.size(); j++) {
                double inRows = 0.0;
                for (size_t r = 0; r < f->criteria.size(); r++) {
                    auto it = seenWith[columns[j]].find(f->criteria[r]);
                    n[r][j] = it == seenWith[columns[j]].end() ? 0.0 : it->second;
                    inRows += n[r][j];
                }
                n.back()[j] = std::max(0.0, (double)examples[columns[j]] - inRows);
            }
            sum += chanceCorrectedShare(n);
        }
        ranked.emplace_back(ids[i], outputFields.empty() ? 0.0 : sum / (double)outputFields.size());
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    for (uint32_t i = 0; i < count; i++) {
        ids[i] = ranked[i].first;
        ranks[i] = ranked[i].second;
    }
    return 0;
} catch (const std::bad_alloc &) {
    return fail(HCRB_ERR_MEMORY, "HCFieldRanking: no memory");
}
