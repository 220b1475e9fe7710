// Throughput and ratio of the streaming codec per method on text-like and
// random data, fed as the study transfer feeds it (1,024-byte pieces, 2,048
// bytes of output room when compressing, 10,240 when expanding). zlib's
// deflate at level 6 on the same data is measured beside it as a reference.

#include "hc_compress.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// 4u << 20 is 4,194,304 bytes, so feeding the plain data takes 4,096 pieces of 1,024 bytes.
constexpr size_t DATA_SIZE = 4u << 20;
constexpr size_t PIECE = 1024;

// Built on the first call and then shared. Each benchmark asks for its data before its timed loop,
// so generation is never part of a figure.
const Bytes &text_data()
{
    static const Bytes data = [] {
        static const char *words[] = {"field", "agent", "the", "value", "model", "0.25", "study",
                                      "category", "1", ";", "table", "\r\n", "goal", "bin",
                                      "12.5", "customer", "region", "North", "yes", "no"};
        std::mt19937 rng(20261216);
        // Skews the word frequencies: index 0 comes up with probability 0.2, index 1 with 0.16,
        // and so on. A draw past the 20 words wraps round, so 23 picks index 3, "value". The
        // standard fixes mt19937's output but not the distribution's algorithm, so another
        // standard library may give different text and therefore a different crc.
        std::geometric_distribution<int> pick(0.2);
        std::string s;
        while (s.size() < DATA_SIZE) {
            s += words[static_cast<size_t>(pick(rng)) % std::size(words)];
            s += rng() % 4 ? ' ' : '\t';
        }
        // The loop overshoots by up to a word and its separator; cutting back keeps both data
        // kinds exactly the same size.
        s.resize(DATA_SIZE);
        return Bytes(s.begin(), s.end());
    }();
    return data;
}

const Bytes &random_data()
{
    static const Bytes data = [] {
        std::mt19937 rng(977);
        Bytes b(DATA_SIZE);
        for (auto &c : b)
            c = static_cast<uint8_t>(rng());
        return b;
    }();
    return data;
}

const Bytes &data_of(int kind)
{
    return kind == 0 ? text_data() : random_data();
}

// Runs one stream through a state; returns false on failure.
bool codec(int16_t method, int16_t direction, const Bytes &in, uint16_t room, Bytes &out)
{
    // clear() keeps the capacity, so the room the callers reserve survives from one iteration to
    // the next.
    out.clear();
    CompressState *state = nullptr;
    if (compress_init(&state, method, direction) != 0)
        return false;
    Bytes buffer(room);
    for (size_t at = 0; at < in.size(); at += PIECE) {
        const auto n = static_cast<uint32_t>(std::min(PIECE, in.size() - at));
        // length goes in as the room available and comes back as the bytes produced, so it must be
        // reset before every call. Being 16 bits wide, it limits room to 65,535.
        uint16_t length = room;
        if (compress_buffer(state, in.data() + at, n, buffer.data(), &length) != 0)
            return false;
        out.insert(out.end(), buffer.begin(), buffer.begin() + length);
        // Drain what the output could not take.
        while (method != COMPRESS_COPY && length > 0) {
            // A drain call passes no input, and the loop stops at the first call that produces
            // nothing. A piece that gave output therefore costs at least one more call. The copy
            // method skips this loop.
            length = room;
            if (compress_buffer(state, nullptr, 0, buffer.data(), &length) != 0)
                return false;
            out.insert(out.end(), buffer.begin(), buffer.begin() + length);
        }
    }
    // compress_end gets the address of the pointer, and the loop relies on it becoming null once
    // the stream is finished. Until then each round collects up to room more bytes, so a tail
    // larger than one buffer still comes out whole.
    while (state) {
        uint16_t length = room;
        if (compress_end(&state, buffer.data(), &length) != 0)
            return false;
        out.insert(out.end(), buffer.begin(), buffer.begin() + length);
    }
    return true;
}

// Throughput counts plain bytes in both directions, so compress and expand figures compare
// directly. The ratio is packed over plain: 1 MB from 4 MB shows as 0.25, and a value above 1
// means the data grew. The crc covers the output of the last pass and shows whether two runs
// produced the same bytes.
void report(benchmark::State &state, size_t plainBytes, size_t packedBytes, const Bytes &out)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plainBytes));
    state.counters["ratio"] = static_cast<double>(packedBytes) / static_cast<double>(plainBytes);
    char label[32];
    std::snprintf(label, sizeof label, "crc=%08lx", crc32(0, out.data(), static_cast<uInt>(out.size())));
    state.SetLabel(label);
}

// Args: method, data kind (0 text, 1 random).
void BM_Compress(benchmark::State &state)
{
    const auto method = static_cast<int16_t>(state.range(0));
    const Bytes &in = data_of(static_cast<int>(state.range(1)));
    Bytes out;
    // Twice the input leaves room for data that grows, so the vector does not reallocate while
    // being timed.
    out.reserve(in.size() * 2);
    for (auto _ : state) {
        if (!codec(method, COMPRESS_DIR_COMPRESS, in, 2048, out)) {
            state.SkipWithError("compression failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    report(state, in.size(), out.size(), out);
}

void BM_Expand(benchmark::State &state)
{
    const auto method = static_cast<int16_t>(state.range(0));
    const Bytes &plain = data_of(static_cast<int>(state.range(1)));
    Bytes packed, out;
    packed.reserve(plain.size() * 2);
    out.reserve(plain.size());
    // Packing happens once, outside the timed loop; only expansion is measured.
    if (!codec(method, COMPRESS_DIR_COMPRESS, plain, 2048, packed)) {
        state.SkipWithError("compression failed");
        return;
    }
    for (auto _ : state) {
        // Each pass is compared with the plain data, so a wrong byte ends the run as an error
        // instead of giving a fast figure.
        if (!codec(method, COMPRESS_DIR_EXPAND, packed, 10240, out) || out != plain) {
            state.SkipWithError("expansion failed");
            return;
        }
    }
    report(state, plain.size(), packed.size(), out);
}

// Reference line: zlib deflate at level 6 on the same data, whole buffer.
void BM_ZlibDeflate6(benchmark::State &state)
{
    const Bytes &in = data_of(static_cast<int>(state.range(0)));
    // compressBound gives the worst-case size, so incompressible data fits too.
    Bytes out(compressBound(static_cast<uLong>(in.size())));
    uLongf packed = 0;
    for (auto _ : state) {
        // compress2 reads this as the capacity and overwrites it with the packed size, so it is
        // set back to the full capacity on each pass.
        packed = static_cast<uLongf>(out.size());
        if (compress2(out.data(), &packed, in.data(), static_cast<uLong>(in.size()), 6) != Z_OK) {
            state.SkipWithError("deflate failed");
            return;
        }
    }
    // Trims the unused tail so that the crc covers only the packed bytes.
    out.resize(packed);
    report(state, in.size(), packed, out);
}

void BM_ZlibInflate(benchmark::State &state)
{
    const Bytes &in = data_of(static_cast<int>(state.range(0)));
    Bytes packed(compressBound(static_cast<uLong>(in.size())));
    uLongf packedSize = static_cast<uLongf>(packed.size());
    if (compress2(packed.data(), &packedSize, in.data(), static_cast<uLong>(in.size()), 6) != Z_OK) {
        state.SkipWithError("deflate failed");
        return;
    }
    Bytes out(in.size());
    for (auto _ : state) {
        uLongf n = static_cast<uLongf>(out.size());
        if (uncompress(out.data(), &n, packed.data(), packedSize) != Z_OK || n != in.size()) {
            state.SkipWithError("inflate failed");
            return;
        }
    }
    report(state, in.size(), packedSize, out);
}

// Three methods by two data kinds give six runs per benchmark. The order in Args must match the
// benchmarks, which read the method from range(0) and the data kind from range(1).
void methods_and_data(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"method", "random"});
    for (int method : {COMPRESS_COPY, COMPRESS_HUFFMAN, COMPRESS_RLE})
        for (int kind : {0, 1})
            b->Args({method, kind});
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_Compress)->Apply(methods_and_data);
BENCHMARK(BM_Expand)->Apply(methods_and_data);
// The zlib benchmarks take no method, so here the data kind is range(0).
BENCHMARK(BM_ZlibDeflate6)->ArgName("random")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->ArgName("random")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
