// The workbench's whole road on 1,000,000 rows of a delimited-text table,
// step by step as a study takes it, beside scikit-learn's CategoricalNB
// doing the same work in the same run:
//   - Statistics: the statistics job over the table, then every number
//     field binned by the equidistributed strategy (5 bins);
//   - Learning: the discovery job teaching a model from the table;
//   - Evaluate: the evaluation job over a table of 300,000 other rows,
//     writing its result table evalres.txt (one line per row) and its
//     summary;
//   - Peer: python3 (when scikit-learn is installed) reads the same two
//     files, bins the number columns into 5 quantile bins, encodes the
//     categories, fits CategoricalNB on the 1,000,000 rows, predicts the
//     300,000 and writes one line per row; it reports each step's time,
//     which the benchmark gives as counters (peer_bin_s, peer_fit_s,
//     peer_predict_s, peer_s for the three together, peer_read_s apart).
//   - Ratios: each step's time over the peer's for the same work
//     (statistics over bin, learning over fit, evaluate over predict and
//     write) and the whole road over the peer's bin+fit+predict.
// The tables are made once, outside the timing, from a fixed generator.
// Checksums: the CRC-32 of evalres.txt's bytes and the number of its rows
// the model got right (the same figures on every run of the same build).
#include "hcaccountant.h"
#include "hcascii.h"
#include "hcdiscovery.h"
#include "hcevaluate.h"
#include "hcfield.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcstatiter.h"
#include "hcstudy.h"

#include "../../../support/bench_rows.h"
#include "../../../../tests/scratch_dir.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

constexpr long kWrRows = 1000000;
constexpr long kWrCheckRows = 300000;
constexpr int kWrBins = 5;

// Row i: three numbers (an age, an income with cents, a score with three
// decimals), three categories and the class, which follows the income,
// the plan and the region, with one row in eight turned.
std::string wr_line(long i, uint32_t seed)
{
    const uint32_t x = bench_rows::mixed(i, seed), y = bench_rows::mixed(i, seed ^ 0x9E3779B9u);
    static const char *const regions[] = {"North", "South", "East", "West", "Centre", "Coast", "Hills", "Islands"};
    static const char *const plans[] = {"basic", "plus", "family", "business", "student"};
    const int age = 18 + static_cast<int>(x % 73);
    const double income = static_cast<double>((x >> 7) % 900000u) / 100.0 + 1000.0;
    const double score = static_cast<double>((y >> 3) % 100000u) / 1000.0;
    const char *region = regions[(y >> 20) % 8];
    const int plan = static_cast<int>((x >> 24) % 5);
    const int device = static_cast<int>((y >> 12) % 12);
    bool churn = (income < 3500.0 && plan != 3) || (plan == 4 && age < 25) || ((y >> 20) % 8 == 7 && score > 80.0);
    if (((x ^ y) & 7u) == 0)
        churn = !churn;
    char buf[160];
    std::snprintf(buf, sizeof buf, "%d,%.2f,%.3f,%s,%s,d%d,%s\n", age, income, score, region, plans[plan], device,
                  churn ? "yes" : "no");
    return buf;
}

void wr_write(const std::string &path, long rows, uint32_t seed)
{
    std::ofstream out(path, std::ios::binary);
    out << "Age,Income,Score,Region,Plan,Device,Churn\n";
    std::string block;
    for (long i = 0; i < rows; ++i) {
        block += wr_line(i, seed);
        if (block.size() > (1u << 20)) {
            out << block;
            block.clear();
        }
    }
    out << block;
}

// The peer's work, written beside the tables and run by python3.
const char *const kWrPeer = R"PY(
import sys, time, csv
import numpy as np
from sklearn.naive_bayes import CategoricalNB
from sklearn.preprocessing import KBinsDiscretizer, OrdinalEncoder
folder = sys.argv[1]
t0 = time.perf_counter()
def read(name):
    with open(folder + "/" + name, newline="") as f:
        rows = list(csv.reader(f))
    body = rows[1:]
    nums = np.array([[float(r[0]), float(r[1]), float(r[2])] for r in body])
    cats = np.array([[r[3], r[4], r[5]] for r in body])
    y = np.array([r[6] for r in body])
    return nums, cats, y
xn, xc, y = read("data.csv")
cn, cc, cy = read("check.csv")
t1 = time.perf_counter()
binner = KBinsDiscretizer(n_bins=5, encode="ordinal", strategy="quantile", subsample=None)
enc = OrdinalEncoder(handle_unknown="use_encoded_value", unknown_value=-1)
x = np.hstack([binner.fit_transform(xn), enc.fit_transform(xc)]).astype(int)
t2 = time.perf_counter()
model = CategoricalNB().fit(x, y)
t3 = time.perf_counter()
c = np.hstack([binner.transform(cn), enc.transform(cc)]).astype(int)
c[c < 0] = 0
p = model.predict(c)
proba = model.predict_proba(c).max(axis=1)
with open(folder + "/peerres.txt", "w") as f:
    f.write("Churn,Predicted,Score\n")
    f.writelines("%s,%s,%.6f\n" % (a, b, s) for a, b, s in zip(cy, p, proba))
t4 = time.perf_counter()
print("read %.6f bin %.6f fit %.6f predict %.6f right %d" % (t1 - t0, t2 - t1, t3 - t2, t4 - t3, int((p == cy).sum())))
)PY";

struct WrRoad {
    ScratchDir scratch{"bench_wholeroad"};
    std::string dir;
    HCStudyManager study;
    HCLogicalDataSource *data = nullptr, *check = nullptr;
    HCModel *model = nullptr;
    long output = -1;
    // Seconds of each step, for the ratios.
    double statistics = 0, learning = 0, evaluate = 0;
    std::map<std::string, double> peer;
    bool peerRan = false;

    WrRoad()
    {
        if (!scratch.ok())
            abort();
        dir = scratch / "study";
        std::filesystem::create_directories(dir);
        wr_write(dir + "/data.csv", kWrRows, 11);
        wr_write(dir + "/check.csv", kWrCheckRows, 12);
        study.setPath((dir + "/").c_str());
        data = table("data.csv");
        check = table("check.csv");
        output = study.getTopic()->getFieldId("Churn");
        study.getTopic()->setFieldUsage(output, HCUsageOutput);
    }
    ~WrRoad() { study.deleteObjects(); }
    // A table of the study over a comma-separated file with names, its
    // fields made from its columns.
    HCLogicalDataSource *table(const char *name)
    {
        HCLogicalDataSource *lds = resultTable(name);
        if (lds->initDefaultMapping() != 0)
            abort();
        return lds;
    }
    // The same, its columns still to come.
    HCLogicalDataSource *resultTable(const char *name)
    {
        HCLogicalDataSource *lds = study.getLDS(name, 1);
        lds->createOfType(HCDsr::Ascii);
        auto *file = static_cast<HCAsciiDsr *>(lds->getPhysicalSource());
        file->setFileName(name);
        file->setSeparator(",");
        file->setSkipFirstLine(1);
        return lds;
    }
};

WrRoad &wr_road()
{
    static WrRoad *road = new WrRoad(); // kept to the end of the run
    return *road;
}

double wr_seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_WholeRoad_Statistics(benchmark::State &state)
{
    WrRoad &r = wr_road();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        HCAccountant *acc = r.study.getAccountantForLds(r.data->getId(), 1);
        if (!acc) {
            state.SkipWithError("no accountant");
            return;
        }
        acc->setOutputFieldId(r.output);
        HCJob *job = nullptr;
        for (unsigned slot = 0; slot < r.study.tableLength(1) && !job; ++slot) {
            HCObject *o = r.study.getObject(static_cast<long>(slot), 1);
            if (o && o->getObjectType() == HC_TYPE_JOB_ACCOUNTANT &&
                static_cast<HCJob *>(o)->getInputLdsId() == r.data->getId())
                job = static_cast<HCJob *>(o);
        }
        if (!job || job->run() != 0) {
            state.SkipWithError("statistics failed");
            return;
        }
        // Every number field binned as the assistants bin it.
        HCTopicIterator walk(*r.study.getTopic(), HC_VIEW_SOURCE);
        int binned = 0;
        while (!walk.atEnd()) {
            HCField *f = nullptr;
            walk.getNext(f);
            if (!f || f->getFieldType() != HCFieldNumber)
                continue;
            HCStatIterator it;
            it.initialize();
            it.setField(f);
            it.setAccountant(acc);
            it.setStudy(&r.study);
            it.setBeforeBinning(1, 1);
            f->initBinStrategy("Equidistributed", "", kWrBins, &it);
            binned += f->isBinning() ? 1 : 0;
        }
        r.statistics = wr_seconds(start);
        state.counters["binned_fields"] = binned;
    }
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(kWrRows), benchmark::Counter::kIsRate);
}

void BM_WholeRoad_Learning(benchmark::State &state)
{
    WrRoad &r = wr_road();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        r.model = r.study.createModel(); // a model that has learnt nothing
        HCDiscoveryJob *teach = HCDiscoveryJob::create();
        long id = -1;
        r.study.addJob(teach, id);
        teach->setModel(r.model);
        teach->setInputLDS(r.data);
        if (teach->run() != 0) {
            state.SkipWithError("learning failed");
            return;
        }
        r.learning = wr_seconds(start);
    }
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(kWrRows), benchmark::Counter::kIsRate);
}

void BM_WholeRoad_Evaluate(benchmark::State &state)
{
    WrRoad &r = wr_road();
    if (!r.model) {
        state.SkipWithError("no model");
        return;
    }
    HCLogicalDataSource *results = r.resultTable("evalres.txt");
    HCLogicalDataSource *summary = r.resultTable("evalsum.txt");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        HCJobEvaluate *job = HCJobEvaluate::create();
        long id = -1;
        r.study.addJob(job, id);
        job->setModel(r.model);
        job->setInputLDS(r.check);
        job->setResultLDS(results);
        job->setSummaryLDS(summary);
        if (job->run() != 0) {
            state.SkipWithError("evaluation failed");
            return;
        }
        r.evaluate = wr_seconds(start);
    }
    // The result file's bytes and the rows judged right.
    std::ifstream in(r.dir + "/evalres.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string bytes = ss.str();
    long right = 0;
    for (size_t at = bytes.find(" Success"); at != std::string::npos; at = bytes.find(" Success", at + 1))
        ++right;
    char crc[32];
    std::snprintf(crc, sizeof crc, "evalres.txt crc32 %08lx",
                  crc32(0L, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size())));
    state.SetLabel(crc);
    state.counters["right"] = static_cast<double>(right);
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(kWrCheckRows), benchmark::Counter::kIsRate);
}

void BM_WholeRoad_Peer_CategoricalNB(benchmark::State &state)
{
    WrRoad &r = wr_road();
    // Debian's python3 (where python3-sklearn puts it) before any other.
    std::string python;
    for (const char *candidate : {"/usr/bin/python3", "python3"})
        if (python.empty() && std::system((std::string(candidate) + " -c 'import sklearn' >/dev/null 2>&1").c_str()) == 0)
            python = candidate;
    if (python.empty()) {
        state.SkipWithError("python3-sklearn is not installed (scripts/packages/bench/peers.txt)");
        return;
    }
    const std::string script = r.dir + "/peer.py";
    std::ofstream(script) << kWrPeer;
    for (auto _ : state) {
        // OpenBLAS's core type as set here would slow numpy: the peer's
        // own process runs without it.
        const std::string command = "env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE " + python + " " + script + " " + r.dir;
        FILE *p = popen(command.c_str(), "r");
        char line[512] = "";
        if (!p || !std::fgets(line, sizeof line, p)) {
            if (p)
                pclose(p);
            state.SkipWithError("the peer gave no figures");
            return;
        }
        pclose(p);
        std::istringstream words(line);
        std::string key;
        double value = 0;
        while (words >> key >> value)
            r.peer[key] = value;
        r.peerRan = true;
    }
    for (const char *k : {"read", "bin", "fit", "predict"})
        state.counters[std::string("peer_") + k + "_s"] = r.peer[k];
    state.counters["peer_s"] = r.peer["bin"] + r.peer["fit"] + r.peer["predict"];
    state.counters["right"] = r.peer["right"];
}

// The ratios of the run: each of the road's steps over the peer's.
void BM_WholeRoad_Ratios(benchmark::State &state)
{
    WrRoad &r = wr_road();
    for (auto _ : state) {
    }
    if (!r.peerRan) {
        state.SkipWithError("no peer figures");
        return;
    }
    state.counters["statistics_s"] = r.statistics;
    state.counters["learning_s"] = r.learning;
    state.counters["evaluate_s"] = r.evaluate;
    state.counters["statistics_over_bin"] = r.statistics / r.peer["bin"];
    state.counters["learning_over_fit"] = r.learning / r.peer["fit"];
    state.counters["evaluate_over_predict"] = r.evaluate / r.peer["predict"];
    state.counters["road_over_peer"] =
        (r.statistics + r.learning + r.evaluate) / (r.peer["bin"] + r.peer["fit"] + r.peer["predict"]);
}

} // namespace

BENCHMARK(BM_WholeRoad_Statistics)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRoad_Learning)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRoad_Evaluate)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRoad_Peer_CategoricalNB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRoad_Ratios)->Iterations(1);
