// Sequential write and read throughput of the buffered file object against
// plain stdio on the same data, in records of several sizes. The counters
// show bytes per second and a checksum of what was read back.
#include "sys_deps.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const size_t kDataSize = 8 << 20; // 8 MB per pass

// The fixed seed gives every writer the same bytes, and the readers' file is made from them too.
const std::vector<char> &bench_data()
{
    static std::vector<char> data = [] {
        std::vector<char> d(kDataSize);
        std::mt19937 gen(20261216u);
        for (char &c : d) c = static_cast<char>(gen());
        return d;
    }();
    return data;
}

std::string bench_path(const char *tag)
{
    // The process id keeps simultaneous runs apart, and the tag keeps the benchmarks of one run
    // apart.
    return "/tmp/bench_sys_deps_fio_" + std::to_string(getpid()) + "_" + tag;
}

// Takes the running sum, so the result does not depend on how the data is split: "ab" gives 97 *
// 31 + 98 = 3105 in one call or in two. Arithmetic wraps modulo 2^32, and the unsigned cast keeps
// the result the same whether char is signed or not.
uint32_t bench_checksum(const char *p, size_t n, uint32_t sum)
{
    for (size_t i = 0; i < n; i++) sum = sum * 31u + static_cast<unsigned char>(p[i]);
    return sum;
}

void write_rawfile(const std::string &file, size_t record)
{
    const std::vector<char> &data = bench_data();
    RawFile *f = nullptr;
    if (sys_deps_fio_Create(&f, file.c_str(), 0x20) != 0) return;
    // min shortens the last record if the size does not divide the data; the sizes registered
    // below all do.
    for (size_t at = 0; at < data.size(); at += record)
        sys_deps_fio_Write(f, data.data() + at, static_cast<long>(std::min(record, data.size() - at)), nullptr);
    sys_deps_fio_Close(f);
}

void write_stdio(const std::string &file, size_t record)
{
    const std::vector<char> &data = bench_data();
    FILE *fp = fopen(file.c_str(), "wb");
    if (!fp) return;
    for (size_t at = 0; at < data.size(); at += record)
        fwrite(data.data() + at, 1, std::min(record, data.size() - at), fp);
    fclose(fp);
}

uint32_t read_rawfile(const std::string &file, std::vector<char> &buf)
{
    RawFile *f = nullptr;
    if (sys_deps_fio_Open(&f, file.c_str(), 0x08) != 0) return 0;
    uint32_t sum = 0;
    long got = 0;
    // Stops on a non-zero return or on zero bytes read. got may be less than the buffer, so only
    // that many bytes enter the sum.
    while (sys_deps_fio_Read(f, buf.data(), static_cast<long>(buf.size()), &got) == 0 && got > 0)
        sum = bench_checksum(buf.data(), static_cast<size_t>(got), sum);
    sys_deps_fio_Close(f);
    return sum;
}

uint32_t read_stdio(const std::string &file, std::vector<char> &buf)
{
    FILE *fp = fopen(file.c_str(), "rb");
    if (!fp) return 0;
    uint32_t sum = 0;
    size_t got;
    while ((got = fread(buf.data(), 1, buf.size(), fp)) > 0) sum = bench_checksum(buf.data(), got, sum);
    fclose(fp);
    return sum;
}

// Common signatures let one harness time both implementations. The indirect call happens once per
// 8 MB pass, so it does not weigh on the per-record cost.
typedef void (*Writer)(const std::string &, size_t);
typedef uint32_t (*Reader)(const std::string &, std::vector<char> &);

void bench_write(benchmark::State &state, const char *tag, Writer writer)
{
    bench_data(); // built before the timed loop
    std::string file = bench_path(tag);
    size_t record = static_cast<size_t>(state.range(0));
    // One iteration is a whole file: create, write every record, close. Closing is inside the
    // timing, so data still buffered at that point is paid for.
    for (auto _ : state) writer(file, record);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kDataSize));
    unlink(file.c_str());
}

void bench_read(benchmark::State &state, const char *tag, Reader reader)
{
    std::string file = bench_path(tag);
    // Both readers get a file written by stdio in 64 KB records, so a read figure does not depend
    // on the raw file writer.
    write_stdio(file, 1 << 16);
    // The buffer size is the record size the readers ask for; it is allocated once, outside the
    // timing.
    std::vector<char> buf(static_cast<size_t>(state.range(0)));
    uint32_t sum = 0;
    // Overwritten on each pass, so the counter shows the last pass alone. It should be equal for
    // both readers and for all record sizes.
    for (auto _ : state) sum = reader(file, buf);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kDataSize));
    state.counters["checksum"] = sum;
    unlink(file.c_str());
}

void BM_WriteRawFile(benchmark::State &state) { bench_write(state, "w_raw", write_rawfile); }
void BM_WriteStdio(benchmark::State &state) { bench_write(state, "w_stdio", write_stdio); }
void BM_ReadRawFile(benchmark::State &state) { bench_read(state, "r_raw", read_rawfile); }
void BM_ReadStdio(benchmark::State &state) { bench_read(state, "r_stdio", read_stdio); }

// Record sizes: small records (the model files' typical fields), one page,
// and large blocks that bypass the buffer.
#define RECORD_SIZES Arg(64)->Arg(512)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond)
// The macro starts in the middle of a call chain, so it must follow an arrow. It registers four
// runs, each passing its record size as range(0).
BENCHMARK(BM_WriteRawFile)->RECORD_SIZES;
BENCHMARK(BM_WriteStdio)->RECORD_SIZES;
BENCHMARK(BM_ReadRawFile)->RECORD_SIZES;
BENCHMARK(BM_ReadStdio)->RECORD_SIZES;

} // namespace
