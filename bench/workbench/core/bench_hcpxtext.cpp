// Knowledge-base export throughput: hm_ExportKb over a model of 100,000
// agents, each with a synonym, a presentation, a two-item Nez entry, a Cez
// entry and two children (names drawn from a fixed seed). Bytes written per
// second are reported; the checksum counter (a hash of the exported text)
// shows that a faster run gives the same text.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "../../../tests/workbench/core/agent_fixture.h"
#include "hcerror.h"
#include "hchandle.h"
#include "hcpxtext.h"
#include "../../../tests/scratch_dir.h"

namespace {

constexpr int kAgents = 100000;

struct Model {
    ScratchDir scratch{"bench_kb_"};
    std::string dir;
    ModelHandle *m = nullptr;
    Model()
    {
        if (!scratch.ok())
            abort();
        dir = scratch.path();
        if (hc_hmModelCreate(&m, (dir + "/kb").c_str(), nullptr) != 0)
            abort();
        std::mt19937 rng(2026);
        for (int i = 1; i <= kAgents; i++) {
            std::string name = "Agent " + std::to_string(i) + " " + std::to_string(rng() % 100000);
            if (agent_fixture::addAgent(m, {name, "syn " + name}) != i)
                abort();
        }
        for (int i = 1; i <= kAgents; i++) {
            agent_fixture::Agent a;
            a.pres = "presentation of agent " + std::to_string(i);
            int32_t p = (int32_t)(rng() % kAgents) + 1, q = (int32_t)(rng() % kAgents) + 1;
            a.nez = {agent_fixture::Entry{8, 0, 3, 0.0f, {{p}, {q, 6}}}};
            a.cez = {agent_fixture::Entry{7, 0, 0, 42.5f, {{q}}}};
            a.children = {p, q};
            if (agent_fixture::setAgent(m, i, a) != 0)
                abort();
        }
    }
    ~Model()
    {
        hc_hmModelClose(m);
    }
};

Model &model()
{
    static Model md;
    return md;
}

void BM_ExportKb(benchmark::State &state)
{
    Model &md = model();
    std::string out = md.dir + "/kb.txt";
    uint64_t bytes = 0, hash = 0;
    for (auto _ : state) {
        if (hm_ExportKb(md.m, out.c_str()) != 0)
            state.SkipWithError("export failed");
        bytes += std::filesystem::file_size(out);
    }
    std::ifstream in(out, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    hash = std::hash<std::string>{}(ss.str());
    state.SetBytesProcessed((int64_t)bytes);
    state.counters["agents"] = kAgents;
    state.counters["checksum"] = (double)(hash % 1000000007ull);
}
BENCHMARK(BM_ExportKb)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

