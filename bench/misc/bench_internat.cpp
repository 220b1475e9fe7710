// Message lookups: cached texts, first reads through the catalogue file,
// and the bare catalogue reader. One catalogue of 20 sets x 500 texts is
// built once in a temporary home directory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dir.h"
#include "internat.h"
#include "msgcat.h"
#include "../../tests/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Measures three routes to message texts, all driven by one list of 10000 ids. The shared fixture
// is built on the first call, before any timed loop: it writes the catalogue, sets the home
// directory and selects the language, all before a message file is opened. An id carries the set
// number in its top byte and the text number in its low 24 bits, both counted from 1.
enum { SETS = 20, TEXTS = 500 };

struct Fixture {
    ScratchDir scratch{"bench_internat_"};
    fs::path home;
    std::vector<uint32_t> ids;
    Fixture()
    {
        if (!scratch.ok())
            abort();
        home = scratch.path();
        fs::create_directories(home / "lib" / "en");
        std::vector<std::string> texts;
        for (int s = 1; s <= SETS; ++s)
            for (int m = 1; m <= TEXTS; ++m)
                texts.push_back("message " + std::to_string(m) + " of set " + std::to_string(s));
        // Pointers are taken only once texts is complete, since a growing vector moves its strings
        // and would leave earlier pointers dangling.
        std::vector<const char *> ptrs;
        for (const std::string &t : texts)
            ptrs.push_back(t.c_str());
        std::vector<msgcat_text_set> sets;
        for (int s = 0; s < SETS; ++s)
            sets.push_back({TEXTS, ptrs.data() + s * TEXTS});
        msgcat_write((home / "lib/en/bench_en.cat").c_str(), SETS, sets.data());
        home_dir_set(home.c_str());
        internat_set_language("en", nullptr);
        // A fixed pseudo-random order of every id.
        uint32_t x = 12345;
        for (int i = 0; i < SETS * TEXTS; ++i) {
            // The first step gives x = 87628868: x >> 8 is 342300, which selects set 1, and x >>
            // 16 is 1337, which selects text 338. Draws are independent, so an id can come up
            // again.
            x = x * 1664525u + 1013904223u;
            ids.push_back((uint32_t(1 + (x >> 8) % SETS) << 24) | (1 + (x >> 16) % TEXTS));
        }
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_LookupCached(benchmark::State &state)
{
    Fixture &f = fixture();
    msgfile *mf = internat_open("bench");
    // This untimed pass requests every listed id once, so the loop below times repeat lookups
    // only.
    for (uint32_t id : f.ids)
        internat_get(mf, id);
    uint64_t checksum = 0;
    for (auto _ : state)
        for (uint32_t id : f.ids)
            checksum += std::strlen(internat_get(mf, id));
    state.SetItemsProcessed(state.iterations() * int64_t(f.ids.size()));
    // Each iteration adds the same sum, so the division makes the counter independent of the
    // iteration count.
    state.counters["checksum"] = double(checksum / state.iterations());
    internat_close(mf);
}
BENCHMARK(BM_LookupCached);

void BM_LookupFirstRead(benchmark::State &state)
{
    Fixture &f = fixture();
    uint64_t checksum = 0;
    for (auto _ : state) {
        // Opening and closing lie inside the timed loop, so their cost is spread over the 10000
        // lookups.
        msgfile *mf = internat_open("bench");
        for (uint32_t id : f.ids)
            checksum += std::strlen(internat_get(mf, id));
        internat_close(mf);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(f.ids.size()));
    state.counters["checksum"] = double(checksum / state.iterations());
}
BENCHMARK(BM_LookupFirstRead);

void BM_CatalogueRead(benchmark::State &state)
{
    Fixture &f = fixture();
    int key = msgcat_open((f.home / "lib/en/bench_en.cat").c_str());
    uint64_t checksum = 0;
    for (auto _ : state)
        for (uint32_t id : f.ids)
            checksum += std::strlen(msgcat_get(key, id >> 24, id & 0xFFFFFF, ""));
    state.SetItemsProcessed(state.iterations() * int64_t(f.ids.size()));
    state.counters["checksum"] = double(checksum / state.iterations());
    msgcat_close(key);
}
BENCHMARK(BM_CatalogueRead);

} // namespace
