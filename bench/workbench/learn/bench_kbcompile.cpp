// Definition compiler throughput: a generated knowledge base of 10,000
// agents (names drawn from a fixed seed; each agent with a synonym, a
// presentation, a Nez list of two entries and a Cez list of three shares,
// naming agents defined before and after it; every tenth agent with an
// internal-process source) compiled into a new model, block by block as a
// save runs the compiler's steps. Agents compiled per second are reported;
// the checksum counter (a hash of the model's knowledge-base export after
// the compilation) shows that a faster run builds the same model.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "../../../tests/workbench/learn/kb_driver.h"
#include "hcerror.h"
#include "hchandle.h"
#include "../../../tests/scratch_dir.h"

namespace {

constexpr int kAgents = 10000;

std::string agentName(int i, const std::vector<uint32_t> &tag)
{
    return "Agent " + std::to_string(i) + " " + std::to_string(tag[(size_t)i]);
}

// The knowledge base in export form, built once.
const std::string &knowledgeBase()
{
    static std::string text;
    if (!text.empty())
        return text;
    std::mt19937 rng(2026);
    std::vector<uint32_t> tag(kAgents + 1);
    for (uint32_t &t : tag)
        t = rng() % 100000;
    auto other = [&](int i) {
        int j = 1 + (int)(rng() % kAgents);
        return j == i ? 1 + i % kAgents : j;
    };
    std::ostringstream out;
    for (int i = 1; i <= kAgents; i++) {
        std::string name = agentName(i, tag);
        out << "\r\n\r\n@NZ: " << (i % 7 == 0 ? "#" : "") << "\"" << name << "\";\r\n\"syn " << name << "\";\r\n";
        out << "@PRES: \"Presentation of " << name << "\";\r\n";
        out << "@NEZ: \"" << agentName(other(i), tag) << "\"\r\n ET !\"" << agentName(other(i), tag) << "\" :>"
            << (rng() % 9 + 1) << ";\r\n\"" << agentName(other(i), tag) << "\" ;\r\n";
        out << "@CEZ: ";
        for (int k = 0; k < 3; k++)
            out << "\"" << agentName(other(i), tag) << "\" =>" << (rng() % 50 + 1) << ";\r\n";
        if (i % 10 == 0)
            out << "@IP:\r\nrule_" << i << "(x) :- x > " << rng() % 1000;
    }
    out << "\r\n\r\n\r\n@END:\r\n";
    text = out.str();
    return text;
}

uint64_t fnv(const std::string &s)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

void BM_CompileKnowledgeBase(benchmark::State &state)
{
    const std::string &text = knowledgeBase();
    ScratchDir scratch("bench_kbc_");
    if (!scratch.ok())
        abort();
    std::string dir = scratch.path();
    std::string base = dir + "/kb";
    uint64_t checksum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        hc_ResetError();
        ModelHandle *m = nullptr;
        if (hc_hmModelCreate(&m, base.c_str(), nullptr) != 0)
            abort();
        state.ResumeTiming();
        if (kbdriver::compile(m, text) != 0)
            abort();
        state.PauseTiming();
        if (checksum == 0) {
            std::string path = dir + "/kb.txt";
            if (hm_ExportKb(m, path.c_str()) != 0)
                abort();
            std::ifstream in(path, std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            checksum = fnv(ss.str());
        }
        if (m->pxCount != kAgents)
            abort();
        hc_hmModelClose(m);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kAgents);
    state.counters["checksum"] = (double)(checksum % 1000000007ull);
}
BENCHMARK(BM_CompileKnowledgeBase)->Unit(benchmark::kMillisecond);

} // namespace
