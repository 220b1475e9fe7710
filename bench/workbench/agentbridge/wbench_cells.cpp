// Cells of a fetched result: CDssData::GetCellData over 100,000 rows of 20
// columns (four of them texts, each in a block of its own that the host
// later releases, outside the time), against the same conversions read straight from the
// result array without any block. The result comes through the connection's
// own pipeline from automation objects of the benchmark's own; it is built
// once, outside the timed loops, from a fixed seed. Each run reports cells
// per second and a checksum of what the cells hold, the same for both.
#include "appframe.h"
#include "dssdata.h"

#include "wbench_result.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

const long bc_rows = 100000;
const long bc_columns = 20;
const long bc_batch = 5000; // rows whose text blocks are held at once

CDssData *bc_connection() { return wb_connection(bc_rows, bc_columns); }

// The host's release of text blocks, outside the time.
void bc_release(benchmark::State &state, std::vector<HGLOBAL> &blocks) {
  state.PauseTiming();
  for (HGLOBAL h : blocks) {
    ::GlobalUnlock(h);
    ::GlobalFree(h);
  }
  blocks.clear();
  state.ResumeTiming();
}

void BM_GetCellData(benchmark::State &state) {
  CDssData *d = bc_connection();
  GLBLMEM types = {};
  d->GetColumnTypes(&types);
  const DWORD *type = static_cast<const DWORD *>(types.address);
  uint64_t sum = 0;
  std::vector<HGLOBAL> blocks;
  blocks.reserve(static_cast<size_t>(bc_batch) * 4);
  long failed = 0;
  for (auto _ : state) {
    sum = 0;
    for (long r = 0; r < bc_rows; r++) {
      for (long c = 0; c < bc_columns; c++) {
        DSSFIELD f = {};
        failed += d->GetCellData(r, c, static_cast<int>(type[c]), &f);
        sum = wb_fold(sum, static_cast<long>(type[c]), f);
        if (f.text)
          blocks.push_back(f.text);
      }
      // The host's release of the text blocks, outside the time, every
      // bc_batch rows (the system's table of moveable blocks is finite).
      if ((r + 1) % bc_batch == 0 || r + 1 == bc_rows) {
        bc_release(state, blocks);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  if (failed)
    state.SkipWithError("cells failed");
  GlblFree(&types);
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(bc_rows * bc_columns), benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel("checksum " + std::to_string(sum));
}

// The same conversions straight from the array, texts into one buffer.
void BM_ConversionsWithoutBlocks(benchmark::State &state) {
  CDssData *d = bc_connection();
  SAFEARRAY *a = d->ResultArray();
  GLBLMEM types = {};
  d->GetColumnTypes(&types);
  const DWORD *type = static_cast<const DWORD *>(types.address);
  VARIANT *cells = nullptr;
  ::SafeArrayAccessData(a, reinterpret_cast<void **>(&cells));
  const long stride = bc_columns; // (column, row): columns vary fastest
  char text[256];
  uint64_t sum = 0;
  for (auto _ : state) {
    sum = 0;
    for (long r = 0; r < bc_rows; r++)
      for (long c = 0; c < bc_columns; c++) {
        const VARIANT *v = &cells[(r + 1) * stride + c];
        DSSFIELD f;
        f.text = nullptr;
        switch (type[c]) {
        case 2:
          CellToShort(v, f.value);
          break;
        case 3:
          CellToLong(v, f.value);
          break;
        case 8: {
          int n = ::WideCharToMultiByte(CP_ACP, 0, V_BSTR(v), static_cast<int>(::SysStringLen(V_BSTR(v))), text,
                                        sizeof text - 1, nullptr, nullptr);
          text[n > 0 ? n : 0] = '\0';
          const char *p = text;
          std::memcpy(f.value, &p, sizeof p);
          break;
        }
        default:
          CellToDouble(v, f.value);
          break;
        }
        sum = wb_fold(sum, static_cast<long>(type[c]), f);
      }
    benchmark::DoNotOptimize(sum);
  }
  ::SafeArrayUnaccessData(a);
  GlblFree(&types);
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(bc_rows * bc_columns), benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel("checksum " + std::to_string(sum));
}

// Only the blocks: one moveable, zero-filled, locked block of 8 bytes per
// text cell (where the difference between the two above goes).
void BM_TextBlocksOnly(benchmark::State &state) {
  std::vector<HGLOBAL> blocks;
  blocks.reserve(static_cast<size_t>(bc_batch) * 4);
  for (auto _ : state) {
    for (long r = 0; r < bc_rows; r++) {
      for (int k = 0; k < 4; k++) {
        HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 8);
        benchmark::DoNotOptimize(::GlobalLock(h));
        blocks.push_back(h);
      }
      if ((r + 1) % bc_batch == 0) {
        bc_release(state, blocks);
      }
    }
  }
  state.counters["blocks/s"] =
      benchmark::Counter(static_cast<double>(bc_rows * 4), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_ConversionsWithoutBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetCellData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextBlocksOnly)->Unit(benchmark::kMillisecond);

} // namespace
