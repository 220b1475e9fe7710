// A header-click sort of 300 rows x 5 columns (cell texts read, key kind,
// direction, qsort, rows written back under the lock) against the C
// library's qsort over the same key texts. Fixed seed; rows per second and
// a checksum of the first keys after the last sort.
#include <benchmark/benchmark.h>

#include "gwsort.h"

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr GXROWCOL kSortRows = 300, kSortCols = 5;

std::vector<std::vector<std::string>> &sort_texts() {
  static std::vector<std::vector<std::string>> t = [] {
    std::mt19937 rng(4711);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::vector<std::vector<std::string>> rows(kSortRows, std::vector<std::string>(kSortCols));
    for (auto &row : rows)
      for (auto &cell : row)
        for (int i = 0; i < 8; ++i)
          cell += static_cast<char>(letter(rng));
    return rows;
  }();
  return t;
}

void BM_GridSort300(benchmark::State &state) {
  GxGridCore grid;
  grid.SetRowCount(kSortRows);
  grid.SetColCount(kSortCols);
  const auto &texts = sort_texts();
  for (GXROWCOL r = 1; r <= kSortRows; ++r)
    for (GXROWCOL c = 1; c <= kSortCols; ++c)
      grid.SetValueRange(GxRange::Cell(r, c), texts[r - 1][c - 1]);
  for (auto _ : state)
    benchmark::DoNotOptimize(gw_sort_grid(grid, 2, 300));
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(kSortRows * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["checksum"] = static_cast<double>(static_cast<unsigned char>(grid.GetValueRowCol(1, 2)[0]) +
                                                   static_cast<unsigned char>(grid.GetValueRowCol(kSortRows, 2)[0]));
}
BENCHMARK(BM_GridSort300)->Unit(benchmark::kMicrosecond);

bool qsort_ascending = true;
int sort_qsort_compare(const void *a, const void *b) {
  int r = std::strcmp(*static_cast<const char *const *>(a), *static_cast<const char *const *>(b));
  return qsort_ascending ? r : -r;
}

void BM_QsortSameKeys(benchmark::State &state) {
  const auto &texts = sort_texts();
  std::vector<const char *> keys;
  for (const auto &row : texts)
    keys.push_back(row[1].c_str());
  for (auto _ : state) {
    qsort_ascending = !qsort_ascending; // each sort turns the order round, as header clicks do
    std::qsort(keys.data(), keys.size(), sizeof keys[0], sort_qsort_compare);
    benchmark::DoNotOptimize(keys.data());
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(kSortRows * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["checksum"] = static_cast<double>(static_cast<unsigned char>(keys.front()[0]) +
                                                   static_cast<unsigned char>(keys.back()[0]));
}
BENCHMARK(BM_QsortSameKeys)->Unit(benchmark::kMicrosecond);

} // namespace
