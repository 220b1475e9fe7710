// Learning and prediction through the model engine, against what any
// learner of this kind must at least do: keep the co-occurrence counts of
// the same examples (each output value with each input value) in an
// in-memory hash map keyed by the values' names, and predict by summing
// them.
//
// Two data sets, built once from fixed seeds outside the timed loops:
//   wide:  200,000 rows of 5 fields (an output of 3 values and 4 inputs of
//          4 to 10 values), 140,000 learnt and 60,000 predicted;
//   long:  20,000 rows of 8 fields (an output of 4 values and 7 inputs of
//          10 to 40 values), 14,000 learnt and 6,000 predicted.
// Each input leans towards a value tied to the output, so that the entry
// lists split as they do on real data.
//
// One engine iteration makes a model, adds its fields, finds each row's
// criteria by value, learns the rows, closes the model (its files written),
// opens it for reading and predicts the rest. Its checksums (of the model's
// five files, and of every prediction table) are compared with the ones
// below, taken from the engine as it was before its hot paths were tuned
// (the predictions with the outputs' prior terms, by that untuned engine):
// a run that differs is reported as an error, so a faster engine is also
// shown to write the same files and predict the same.
//
// The relation listing is timed on a third set's model (made once) against
// one pass that fetches every output criterion and reads all its entries.
// Two more show where the listing's time goes: its opening alone (the
// pass over every output's entries that every relation's differentiation
// and specific flag need before the first is handed out), and the entry
// pass with the shape of a listing and none of its rules (each entry noted,
// then handed out by one call through a pointer that writes a relation
// record): what handing relations out one call at a time costs over the
// pass before any of them is worked out.

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "hcagent.h"
#include "hcheader.h"
#include "hcrb32.h"
#include "hcrbint.h"

#include "../app/halcyra/bench_scratch.h"

namespace {

struct DataSet {
    const char *name;
    std::vector<std::string> fieldNames; // the last is the output
    std::vector<std::vector<std::string>> rows;
    size_t learnt; // rows learnt; the others are predicted
    uint64_t filesReference;
    uint64_t predictionsReference;
};

DataSet makeSet(const char *name, unsigned seed, size_t rows, const std::vector<int> &inputValues,
                int outputValues, uint64_t filesReference, uint64_t predictionsReference)
{
    DataSet d;
    d.name = name;
    for (size_t f = 0; f < inputValues.size(); f++)
        d.fieldNames.push_back("in" + std::to_string(f + 1));
    d.fieldNames.push_back("class");
    std::mt19937 rng(seed);
    for (size_t r = 0; r < rows; r++) {
        int out = (int)(rng() % (unsigned)outputValues);
        std::vector<std::string> row;
        for (size_t f = 0; f < inputValues.size(); f++) {
            int n = inputValues[f];
            // Field f follows the output with probability 1/(f + 2).
            int v = rng() % (unsigned)(f + 2) == 0 ? (out * 7 + (int)f) % n : (int)(rng() % (unsigned)n);
            row.push_back(std::string("v").append(std::to_string(v)));
        }
        row.push_back(std::string("c").append(std::to_string(out)));
        d.rows.push_back(std::move(row));
    }
    d.learnt = rows * 7 / 10;
    d.filesReference = filesReference;
    d.predictionsReference = predictionsReference;
    return d;
}

const DataSet &wideSet()
{
    static const DataSet d = makeSet("wide", 95, 200000, {4, 6, 8, 10}, 3, 0xfd096059e02bacbdull,
                                     0x6f8692b975ed27daull);
    return d;
}

const DataSet &longSet()
{
    static const DataSet d = makeSet("long", 96, 20000, {10, 14, 18, 22, 26, 32, 40}, 4, 0x97eaf133651928caull,
                                     0x5b7f933dd2b6cc78ull);
    return d;
}

// Learnt only, for the relation listing: many outputs and many input
// values make some 20,000 entries.
const DataSet &relationSet()
{
    static const DataSet d = makeSet("relations", 97, 20000, {100, 120, 140, 160, 180, 200, 220}, 20, 0, 0);
    return d;
}

uint64_t mix(uint64_t h, uint64_t v)
{
    for (int i = 0; i < 8; i++) {
        h ^= (v >> (8 * i)) & 0xFF;
        h *= 1099511628211ull;
    }
    return h;
}

// FNV-1a of the bytes of the model's files, in a fixed order.
uint64_t filesHash(const std::string &base)
{
    uint64_t h = 1469598103934665603ull;
    for (const char *ext : {".pyx", ".ind", ".lab", ".ip", ".mdt"}) {
        FILE *f = fopen((base + ext).c_str(), "rb");
        if (f == nullptr) {
            h = mix(h, 0xDEADull);
            continue;
        }
        unsigned char buf[65536];
        size_t n;
        uint64_t size = 0;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
            for (size_t i = 0; i < n; i++) {
                h ^= buf[i];
                h *= 1099511628211ull;
            }
            size += n;
        }
        fclose(f);
        h = mix(h, size);
    }
    return h;
}

struct Scratch {
    std::string dir;
    Scratch()
    {
        char t[] = "/tmp/bench_hcrb_XXXXXX";
        if (mkdtemp(t) != nullptr)
            dir = t;
    }
    ~Scratch()
    {
        if (!dir.empty())
            bench_remove_scratch(dir, "/tmp/bench_hcrb_");
    }
};

// Builds, learns and closes a model of the learnt rows at base: 0, or -1.
int learnModel(const DataSet &d, const std::string &base)
{
    HCModelHandle h = nullptr;
    if (HCModelCreate(base.c_str()) != 0 || HCModelOpen(&h, base.c_str(), nullptr, 0, HCRB_MODE_LEARN) != 0)
        return -1;
    const size_t n = d.fieldNames.size();
    std::vector<uint32_t> fields(n);
    for (size_t k = 0; k < n; k++) {
        HCFieldDefinition def{};
        def.size = sizeof def;
        def.output = k + 1 == n;
        def.name = d.fieldNames[k].c_str();
        if (HCFieldAdd(h, &def) != 0) {
            HCModelClose(h);
            return -1;
        }
        fields[k] = def.id;
    }
    std::vector<uint32_t> in(n), out(2, 0);
    for (size_t r = 0; r < d.learnt; r++) {
        const auto &row = d.rows[r];
        for (size_t k = 0; k < n; k++) {
            uint32_t id = 0;
            if (HCCriteriaGetId(h, fields[k], row[k].c_str(), &id) != 0 &&
                HCCriteriaAdd(h, fields[k], row[k].c_str(), &id) != 0) {
                HCModelClose(h);
                return -1;
            }
            if (k + 1 == n)
                out[0] = id;
            else
                in[k] = id;
        }
        in[n - 1] = 0;
        if (HCModelAddEx(h, out.data(), in.data()) != 0) {
            HCModelClose(h);
            return -1;
        }
    }
    return HCModelClose(h);
}

// Predicts the rows after the learnt ones from the model at base; the hash
// of every prediction table (outcome, order, counts, states) in *hash.
int predictRows(const DataSet &d, const std::string &base, uint64_t *hash)
{
    HCModelHandle h = nullptr;
    if (HCModelOpen(&h, base.c_str(), nullptr, 0, HCRB_MODE_READ) != 0)
        return -1;
    const size_t n = d.fieldNames.size();
    std::vector<uint32_t> fields(n);
    for (size_t k = 0; k < n; k++)
        if (HCFieldGetId(h, d.fieldNames[k].c_str(), &fields[k]) != 0) {
            HCModelClose(h);
            return -1;
        }
    uint64_t hh = 1469598103934665603ull;
    std::vector<uint32_t> in;
    for (size_t r = d.learnt; r < d.rows.size(); r++) {
        const auto &row = d.rows[r];
        in.clear();
        uint32_t expected = 0;
        for (size_t k = 0; k < n; k++) {
            uint32_t id = 0;
            if (HCCriteriaGetId(h, fields[k], row[k].c_str(), &id) < 0) {
                HCModelClose(h);
                return -1;
            }
            if (k + 1 == n)
                expected = id;
            else if (id != 0)
                in.push_back(id);
        }
        in.push_back(0);
        if (HCPredictRun(h, in.data(), expected) != 0) {
            HCModelClose(h);
            return -1;
        }
        HCPredictionRecord p{};
        p.size = sizeof p;
        if (HCPredictGetNext(h, &p) != 0) {
            HCModelClose(h);
            return -1;
        }
        const HCPredictionTable *t = h->prediction;
        hh = mix(hh, t->outcome);
        hh = mix(hh, p.criterion);
        for (uint32_t i = 0; i < t->entryCount; i++) {
            hh = mix(hh, t->order[i]);
            hh = mix(hh, (uint64_t)t->entries[i].count);
            hh = mix(hh, t->entries[i].state);
        }
    }
    *hash = hh;
    return HCModelClose(h);
}

void engine(benchmark::State &state, const DataSet &d)
{
    Scratch s;
    if (s.dir.empty()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string base = s.dir + "/model";
    uint64_t files = 0, predictions = 0;
    for (auto _ : state) {
        if (learnModel(d, base) != 0) {
            state.SkipWithError("learning failed");
            break;
        }
        state.PauseTiming();
        files = filesHash(base);
        state.ResumeTiming();
        if (predictRows(d, base, &predictions) != 0) {
            state.SkipWithError("prediction failed");
            break;
        }
        state.PauseTiming();
        hc_DeleteSession(base.c_str(), 255);
        state.ResumeTiming();
    }
    printf("%s engine: model files %016llx, predictions %016llx\n", d.name, (unsigned long long)files,
           (unsigned long long)predictions);
    if (d.filesReference != 0 && (files != d.filesReference || predictions != d.predictionsReference))
        state.SkipWithError("the model files or predictions differ from the reference");
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)d.rows.size());
    state.counters["rows"] = (double)d.rows.size();
}

// The baseline: counts of (output value, input value) and of each output
// value in hash maps keyed by the values' names; a row is predicted by the
// output value of the largest summed count.
void counts(benchmark::State &state, const DataSet &d)
{
    const size_t n = d.fieldNames.size();
    uint64_t hash = 0;
    for (auto _ : state) {
        std::unordered_map<std::string, long> pair, output;
        for (size_t r = 0; r < d.learnt; r++) {
            const auto &row = d.rows[r];
            const std::string o = d.fieldNames[n - 1] + " " + row[n - 1];
            output[o]++;
            for (size_t k = 0; k + 1 < n; k++)
                pair[o + "\x1f" + d.fieldNames[k] + " " + row[k]]++;
        }
        uint64_t hh = 1469598103934665603ull;
        for (size_t r = d.learnt; r < d.rows.size(); r++) {
            const auto &row = d.rows[r];
            long best = -1;
            const std::string *bestName = nullptr;
            for (const auto &[o, examples] : output) {
                long sum = 0;
                for (size_t k = 0; k + 1 < n; k++) {
                    auto it = pair.find(o + "\x1f" + d.fieldNames[k] + " " + row[k]);
                    if (it != pair.end())
                        sum += it->second;
                }
                if (sum > best) {
                    best = sum;
                    bestName = &o;
                }
            }
            hh = mix(hh, (uint64_t)best);
            hh = mix(hh, bestName != nullptr ? bestName->size() : 0);
        }
        hash = hh;
        benchmark::DoNotOptimize(hash);
    }
    printf("%s counts: predictions %016llx\n", d.name, (unsigned long long)hash);
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)d.rows.size());
    state.counters["rows"] = (double)d.rows.size();
}

void BM_Counts_Wide(benchmark::State &state) { counts(state, wideSet()); }
void BM_Engine_Wide(benchmark::State &state) { engine(state, wideSet()); }
void BM_Counts_Long(benchmark::State &state) { counts(state, longSet()); }
void BM_Engine_Long(benchmark::State &state) { engine(state, longSet()); }

BENCHMARK(BM_Counts_Wide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_Wide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Counts_Long)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_Long)->Unit(benchmark::kMillisecond);

// The relation set's model, learnt once for the relation benchmarks.
struct RelationModel {
    Scratch s;
    std::string base;
    bool ok = false;
    RelationModel()
    {
        if (s.dir.empty())
            return;
        base = s.dir + "/model";
        ok = learnModel(relationSet(), base) == 0;
    }
};

// The relations of that model as the engine listed them before its hot
// paths were tuned.
constexpr long kRelationCount = 21303;
constexpr uint64_t kRelationHash = 0x763c63c5ae19b451ull;

RelationModel &relationModel()
{
    static RelationModel m;
    return m;
}

// Every relation of every output, with differentiation and normalising.
void BM_Relations(benchmark::State &state)
{
    RelationModel &rm = relationModel();
    HCModelHandle h = nullptr;
    if (!rm.ok || HCModelOpen(&h, rm.base.c_str(), nullptr, 0, HCRB_MODE_READ) != 0) {
        state.SkipWithError("no model");
        return;
    }
    uint64_t hash = 0;
    // The timed listing only reads each relation; the hash of every field
    // is taken by one more listing after the timing.
    long count = 0;
    for (bool timed : {true, false}) {
        uint64_t hh = 1469598103934665603ull;
        auto list = [&]() {
            HCContext *c = nullptr;
            if (HCContextOpen(&c, h, nullptr, nullptr, 0xF, 0) != 0 || HCContextSetNormalizeMode(c, 1) != 0)
                return false;
            count = 0;
            HCRelationRecord r{};
            r.size = sizeof r;
            while (HCRelationGetNext(c, &r) == 0) {
                if (timed) {
                    benchmark::DoNotOptimize(r);
                } else {
                    hh = mix(hh, r.flags);
                    hh = mix(hh, r.input);
                    hh = mix(hh, r.output);
                    hh = mix(hh, (uint64_t)r.occurrence);
                    hh = mix(hh, (uint64_t)std::llround(r.impact * 1000.0));
                    hh = mix(hh, (uint64_t)std::llround(r.differentiation * 1000.0));
                    hh = mix(hh, (uint64_t)std::llround(r.frequency * 1000.0));
                }
                count++;
            }
            HCContextClose(c);
            return true;
        };
        if (timed) {
            for (auto _ : state)
                if (!list()) {
                    state.SkipWithError("HCContextOpen failed");
                    break;
                }
        } else if (list()) {
            hash = hh;
        }
    }
    HCModelClose(h);
    printf("relations: %ld, hash %016llx\n", count, (unsigned long long)hash);
    if (count != kRelationCount || hash != kRelationHash)
        state.SkipWithError("the relations differ from the reference");
    state.SetItemsProcessed((int64_t)state.iterations() * count);
    state.counters["relations"] = (double)count;
}

// One pass over the model's entries: every output criterion fetched and
// each entry of its lists read (its head and first item) in one walk, each
// handed to visit(output, head, first item); false when a fetch failed.
template <typename Visit> bool walkEntries(HCModelHandle h, Visit &&visit)
{
    for (uint32_t i = 0; i < h->prediction->entryCount; i++) {
        long id = (long)h->prediction->entries[i].criterion;
        PxRecord *rec = nullptr;
        if (hc_PxFetch(static_cast<HcrbRecord *>(h)->network, id, &rec, 0, 0) != 0)
            return false;
        // The lists lie one after the other, Nez first: one walk.
        const uint8_t *b = reinterpret_cast<const uint8_t *>(rec);
        long pos = rec->nezCount != 0 ? rec->nezOffset : rec->cezOffset;
        for (long e = 0; e < (long)rec->nezCount + rec->cezCount; e++) {
            PxListEntry head;
            memcpy(&head, b + pos, sizeof head);
            PxItem first;
            memcpy(&first, b + pos + HC_PX_ENTRY_HEAD, sizeof first);
            visit((uint32_t)id, head, first);
            pos += HC_PX_ENTRY_HEAD + (long)head.itemCount * HC_PX_ITEM_SIZE;
        }
        hc_PxRelease(static_cast<HcrbRecord *>(h)->network, id, rec, 0);
    }
    return true;
}

// The pass alone: its count and first item summed per entry.
void BM_EntryPass(benchmark::State &state)
{
    RelationModel &rm = relationModel();
    HCModelHandle h = nullptr;
    if (!rm.ok || HCModelOpen(&h, rm.base.c_str(), nullptr, 0, HCRB_MODE_READ) != 0) {
        state.SkipWithError("no model");
        return;
    }
    long count = 0;
    uint64_t hash = 0;
    for (auto _ : state) {
        uint64_t hh = 0;
        count = 0;
        if (!walkEntries(h, [&](uint32_t, const PxListEntry &head, const PxItem &first) {
                hh += (uint64_t)head.coCount + (uint64_t)first.agentId;
                count++;
            })) {
            state.SkipWithError("fetch failed");
            break;
        }
        benchmark::DoNotOptimize(hh);
        hash = hh;
    }
    HCModelClose(h);
    printf("entries: %ld, sum %016llx\n", count, (unsigned long long)hash);
    state.SetItemsProcessed((int64_t)state.iterations() * count);
    state.counters["entries"] = (double)count;
}

// The listing's opening alone: every relation of every output worked out
// (as BM_Relations opens it) and none handed out.
void BM_RelationsOpen(benchmark::State &state)
{
    RelationModel &rm = relationModel();
    HCModelHandle h = nullptr;
    if (!rm.ok || HCModelOpen(&h, rm.base.c_str(), nullptr, 0, HCRB_MODE_READ) != 0) {
        state.SkipWithError("no model");
        return;
    }
    for (auto _ : state) {
        HCContext *c = nullptr;
        if (HCContextOpen(&c, h, nullptr, nullptr, 0xF, 0) != 0) {
            state.SkipWithError("HCContextOpen failed");
            break;
        }
        HCContextClose(c);
    }
    HCModelClose(h);
    state.counters["relations"] = (double)kRelationCount;
}

// An entry as the handed-out pass notes it.
struct NotedEntry {
    int32_t coCount;
    int32_t input;
    float weight;
    uint32_t output;
};

struct HandOut {
    std::vector<NotedEntry> noted;
    size_t next = 0;
};

// Hands out the next noted entry as a relation record: 0, or 2 after the
// last.
[[gnu::noinline]] int handOutNext(HandOut *h, HCRelationRecord *r)
{
    if (h == nullptr || r == nullptr || r->size != sizeof *r)
        return -1;
    if (h->next >= h->noted.size())
        return 2;
    const NotedEntry &e = h->noted[h->next++];
    r->flags = 0;
    r->input = (uint32_t)e.input;
    r->conjunction = 0;
    r->output = e.output;
    r->impact = e.weight;
    r->frequency = 0.0;
    r->differentiation = 0.0;
    r->occurrence = e.coCount;
    r->reserved = 0;
    return 0;
}
int (*volatile handOutCall)(HandOut *, HCRelationRecord *) = handOutNext;

// The entry pass with the shape of a listing: the same walk noting each
// entry, then every noted entry handed out by a call through a pointer
// (as a caller reaches the engine's library) that writes the record.
void BM_EntryPassHandedOut(benchmark::State &state)
{
    RelationModel &rm = relationModel();
    HCModelHandle h = nullptr;
    if (!rm.ok || HCModelOpen(&h, rm.base.c_str(), nullptr, 0, HCRB_MODE_READ) != 0) {
        state.SkipWithError("no model");
        return;
    }
    long count = 0;
    HandOut out;
    int (*const next)(HandOut *, HCRelationRecord *) = handOutCall;
    for (auto _ : state) {
        out.noted.clear();
        out.next = 0;
        if (!walkEntries(h, [&](uint32_t output, const PxListEntry &head, const PxItem &first) {
                out.noted.push_back({head.coCount, first.agentId, head.weight, output});
            })) {
            state.SkipWithError("fetch failed");
            break;
        }
        HCRelationRecord r{};
        r.size = sizeof r;
        count = 0;
        while (next(&out, &r) == 0) {
            benchmark::DoNotOptimize(r);
            count++;
        }
    }
    HCModelClose(h);
    state.SetItemsProcessed((int64_t)state.iterations() * count);
    state.counters["entries"] = (double)count;
}

BENCHMARK(BM_EntryPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntryPassHandedOut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelationsOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Relations)->Unit(benchmark::kMillisecond);

} // namespace
