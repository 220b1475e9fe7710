// Reading a delimited text table: rows per second through the cursor over a
// 100 MB file (generated once with a fixed seed and kept in the temporary
// directory), beside a plain scan of the same bytes (block reads counting
// line feeds) measured in the same run; the column discovery of that file,
// whose type guess reads every line while a column is still a number; and
// a cursor's first row on a fresh source (the column count reads the
// first lines only); the separator guesser's worst case, where every candidate stays in every
// line so the whole file is read.

#include "hcascii.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <sys/stat.h>

namespace {

constexpr long TABLE_BYTES = 100L << 20;
constexpr long GUESS_BYTES = 16L << 20;

bool bench_sized(const std::string &path, long size)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_size == size;
}

// Writes the data beside its place and renames it there, so a run that
// stops half-way leaves no short file to be taken for the real one.
void bench_keep(const std::string &path, const std::string &data)
{
    FILE *f = fopen((path + ".part").c_str(), "wb");
    if (!f)
        return;
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    rename((path + ".part").c_str(), path.c_str());
}

const char *bench_tmp()
{
    const char *t = getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

// Ten columns: numbers, words, now and then a quoted value with a comma
// or a line break.
const std::string &table_path()
{
    static const std::string path = [] {
        std::string p = std::string(bench_tmp()) + "/hcascii_bench_table_20261217.csv";
        if (bench_sized(p, TABLE_BYTES))
            return p;
        static const char *words[] = {"North", "South", "yes", "no", "customer", "region",
                                      "blue", "12.5", "-3", "0.125"};
        std::mt19937 rng(20261217);
        std::string s = "id,age,income,region,flag,score,city,note,ratio,code\r\n";
        long row = 0;
        while (static_cast<long>(s.size()) < TABLE_BYTES) {
            s += std::to_string(row++) + ',' + std::to_string(18 + rng() % 70) + ',' +
                 std::to_string(rng() % 200000) + '.' + std::to_string(rng() % 100) + ',' +
                 words[rng() % 10] + ',' + (rng() % 2 ? "yes" : "no") + ',' +
                 std::to_string(static_cast<double>(rng() % 100000) / 1000.0) + ',' +
                 words[rng() % 10] + ',';
            unsigned q = rng() % 50;
            s += q == 0 ? "\"a, b\"" : q == 1 ? "\"two\r\nlines\"" : words[rng() % 10];
            s += ',' + std::to_string(rng() % 1000) + ',' + std::to_string(rng() % 10) + "\r\n";
        }
        // Cut at the last whole line below the size, then pad the last
        // line with a number so the file is exactly TABLE_BYTES long.
        s.resize(static_cast<size_t>(TABLE_BYTES));
        size_t cut = s.rfind('\n', s.size() - 40) + 1;
        s.replace(cut, std::string::npos, std::string(s.size() - cut - 2, '7') + "\r\n");
        bench_keep(p, s);
        return p;
    }();
    return path;
}

// 200 distinct characters in the first line and in every line after it,
// each line a shuffle with the same counts: no candidate ever drops out.
const std::string &guess_path()
{
    static const std::string path = [] {
        std::string p = std::string(bench_tmp()) + "/hcascii_bench_guess_20261217.txt";
        if (bench_sized(p, GUESS_BYTES))
            return p;
        std::string alphabet;
        for (int c = 32; static_cast<int>(alphabet.size()) < 200; ++c)
            if (c != '"' && c != 127)
                alphabet += static_cast<char>(c < 256 ? c : c - 200);
        std::mt19937 rng(4711);
        std::string s;
        while (static_cast<long>(s.size()) + 202 <= GUESS_BYTES) {
            std::shuffle(alphabet.begin(), alphabet.end(), rng);
            s += alphabet + "\r\n";
        }
        s += std::string(static_cast<size_t>(GUESS_BYTES) - s.size(), '\n');
        bench_keep(p, s);
        return p;
    }();
    return path;
}

void split(const std::string &path, std::string &dir, std::string &name)
{
    size_t at = path.rfind('/');
    dir = path.substr(0, at + 1);
    name = path.substr(at + 1);
}

void BM_ReadRows(benchmark::State &state)
{
    std::string dir, name;
    split(table_path(), dir, name);
    HCAsciiDsr dsr(dir.c_str(), name.c_str(), ",", 1);
    long rows = 0;
    unsigned long checksum = 0;
    for (auto _ : state) {
        HCAsciiAccessor cursor(&dsr);
        if (cursor.open(HCAccessor::Read) != 0) {
            state.SkipWithError("open failed");
            return;
        }
        HCStringArray row;
        rows = 0;
        checksum = 0;
        while (cursor.getNextRow(row) == 0) {
            ++rows;
            checksum += row.length() + row(7).length();
        }
        benchmark::DoNotOptimize(checksum);
    }
    state.SetItemsProcessed(state.iterations() * rows);
    state.SetBytesProcessed(state.iterations() * TABLE_BYTES);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["checksum"] = static_cast<double>(checksum);
}
BENCHMARK(BM_ReadRows)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same bytes read in the same blocks, line feeds counted.
void BM_PlainScan(benchmark::State &state)
{
    const std::string &path = table_path();
    std::string buf(HC_ASCII_BLOCK, '\0');
    long lines = 0;
    for (auto _ : state) {
        FILE *f = fopen(path.c_str(), "rb");
        lines = 0;
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), f)) > 0)
            for (const char *p = buf.data(), *e = p + n; (p = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(e - p)))); ++p)
                ++lines;
        fclose(f);
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * lines);
    state.SetBytesProcessed(state.iterations() * TABLE_BYTES);
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond)->UseRealTime();

// Columns and their types of the 100 MB table: numbers to its last line.
void BM_GuessColumnTypes(benchmark::State &state)
{
    std::string dir, name;
    split(table_path(), dir, name);
    HCAsciiDsr dsr(dir.c_str(), name.c_str(), ",", 1);
    HCColumnList cols;
    long rc = 0;
    for (auto _ : state) {
        rc = dsr.getColumns(cols, 1);
        benchmark::DoNotOptimize(cols);
    }
    state.SetBytesProcessed(state.iterations() * TABLE_BYTES);
    state.counters["result"] = static_cast<double>(rc);
    state.counters["columns"] = static_cast<double>(cols.entries());
}
BENCHMARK(BM_GuessColumnTypes)->Unit(benchmark::kMillisecond)->UseRealTime();

// A cursor opened on a source that knows no columns yet, its first row read.
void BM_OpenAndFirstRow(benchmark::State &state)
{
    std::string dir, name;
    split(table_path(), dir, name);
    unsigned long values = 0;
    for (auto _ : state) {
        HCAsciiDsr dsr(dir.c_str(), name.c_str(), ",", 1);
        HCAsciiAccessor cursor(&dsr);
        HCStringArray row;
        if (cursor.open(HCAccessor::Read) != 0 || cursor.getNextRow(row) != 0) {
            state.SkipWithError("no first row");
            return;
        }
        values = row.length() + static_cast<unsigned long>(cursor.numberOfColumns());
        benchmark::DoNotOptimize(values);
    }
    state.counters["values"] = static_cast<double>(values);
}
BENCHMARK(BM_OpenAndFirstRow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GuessSeparatorWorstCase(benchmark::State &state)
{
    std::string dir, name;
    split(guess_path(), dir, name);
    HCAsciiDsr dsr(dir.c_str(), name.c_str(), "", 1);
    RWCString sep;
    long rc = 0;
    for (auto _ : state) {
        rc = dsr.guessSeparator(sep);
        benchmark::DoNotOptimize(sep);
    }
    state.SetBytesProcessed(state.iterations() * GUESS_BYTES);
    state.SetItemsProcessed(state.iterations() * (GUESS_BYTES / 202));
    state.counters["result"] = static_cast<double>(rc);
    state.counters["separator"] = static_cast<double>(static_cast<unsigned char>(sep.isNull() ? 0 : sep(0)));
}
BENCHMARK(BM_GuessSeparatorWorstCase)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
