// String buffer growth: appending many short pieces, plain and formatted.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crc32.h"
#include "strbuf.h"

namespace {

// Builds the same text in a new buffer every iteration, by plain or by formatted appends, and
// reports throughput with a CRC of the result. Both benchmarks pass a filling function to a common
// runner and share one list of 100000 pieces, made on first use outside the timed loop.
const std::vector<std::string> &pieces()
{
    static const std::vector<std::string> p = [] {
        std::vector<std::string> v;
        uint32_t x = 2463534242u; // xorshift, fixed seed
        for (int i = 0; i < 100000; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            // One letter repeated 1 to 40 times: the first x is 723471715, which gives 36 times
            // 'f'.
            v.emplace_back(1 + x % 40, static_cast<char>('a' + x % 26));
        }
        return v;
    }();
    return p;
}

// Builds one buffer from all pieces per iteration with fill(buffer, pieces).
template <typename Fill>
void run(benchmark::State &state, Fill fill)
{
    const auto &p = pieces();
    size_t bytes = 0;
    uint32_t checksum = 0;
    for (auto _ : state) {
        strbuf *b = strbuf_create();
        fill(b, p);
        bytes = strbuf_length(b);
        // Inverting the start and end values is the usual CRC-32 convention; this pass over the
        // text is timed too.
        checksum = crc32_buffer(0xFFFFFFFFu, strbuf_text(b), bytes) ^ 0xFFFFFFFFu;
        strbuf_free(b);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["checksum"] = checksum;
}

void BM_StrbufAppend(benchmark::State &state)
{
    run(state, [](strbuf *b, const std::vector<std::string> &p) {
        for (const auto &s : p)
            strbuf_append(b, s.c_str());
    });
}

void BM_StrbufPrintf(benchmark::State &state)
{
    run(state, [](strbuf *b, const std::vector<std::string> &p) {
        // Restarts at 0 for each buffer, so every iteration yields the same bytes.
        int i = 0;
        for (const auto &s : p)
            strbuf_printf(b, "%d:%s;", i++, s.c_str());
    });
}

} // namespace

BENCHMARK(BM_StrbufAppend)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StrbufPrintf)->Unit(benchmark::kMicrosecond);
