// Cells of a fetched result: CDssData::GetCellData over 100,000 rows of 20
// columns (four of them texts, each in a block of its own that the host
// later releases, outside the time), against the same conversions read straight from the
// result array without any block. The result comes through the connection's
// own pipeline from automation objects of the benchmark's own; it is built
// once, outside the timed loops, from a fixed seed. Each run reports cells
// per second and a checksum of what the cells hold, the same for both.
#include "appframe.h"
#include "dssdata.h"

#include "../../tests/platform/appframe/wtest_dispatch.h"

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
// Types by column: short, long, double, currency, text, four times.
const VARTYPE bc_types[5] = {VT_I2, VT_I4, VT_R8, VT_CY, VT_BSTR};

SAFEARRAY *bc_make_result() {
  SAFEARRAYBOUND b[2] = {{bc_columns, 0}, {bc_rows + 1, -1}};
  SAFEARRAY *a = ::SafeArrayCreate(VT_VARIANT, 2, b);
  std::mt19937 rng(8407);
  const char *words[6] = {"North", "South", "East", "West", "", "Central region of the country"};
  for (long c = 0; c < bc_columns; c++) {
    LONG index[2] = {static_cast<LONG>(c), -1};
    VARIANT t;
    ::VariantInit(&t);
    V_VT(&t) = VT_I2;
    V_I2(&t) = static_cast<SHORT>(bc_types[c % 5]);
    ::SafeArrayPutElement(a, index, &t);
    for (long r = 0; r < bc_rows; r++) {
      index[1] = static_cast<LONG>(r);
      VARIANT v;
      ::VariantInit(&v);
      V_VT(&v) = bc_types[c % 5];
      switch (bc_types[c % 5]) {
      case VT_I2:
        V_I2(&v) = static_cast<SHORT>(rng() % 2000);
        break;
      case VT_I4:
        V_I4(&v) = static_cast<LONG>(rng() % 1000000);
        break;
      case VT_R8:
        V_R8(&v) = static_cast<double>(rng() % 100000) / 8.0;
        break;
      case VT_CY:
        V_CY(&v).int64 = static_cast<LONGLONG>(rng() % 10000000);
        break;
      default:
        V_BSTR(&v) = AfAnsiToBstr(words[rng() % 6]);
        break;
      }
      ::SafeArrayPutElement(a, index, &v);
      ::VariantClear(&v);
    }
  }
  return a;
}

// The automation objects: an engine that logs in and generates one
// descriptor per column, a cross-tab object that hands out the result.
class BcObject final : public WtDispatch {
public:
  explicit BcObject(SAFEARRAY *result) : result_(result) {}
  HRESULT Call(DISPID id, std::vector<VARIANTARG *> &a, VARIANT *result, EXCEPINFO *) override {
    if (id == DSS_ENGINE_REPORT_DEF) {
      ::SysFreeString(*V_BSTRREF(a[1]));
      *V_BSTRREF(a[1]) = AfAnsiToBstr("T");
      ::SysFreeString(*V_BSTRREF(a[2]));
      *V_BSTRREF(a[2]) = AfAnsiToBstr("F");
    } else if (id == DSS_ENGINE_GENERATE_SQL) {
      VARIANT *out = V_VARIANTREF(a[4]);
      ::VariantClear(out);
      SAFEARRAYBOUND b[2] = {{7, 0}, {bc_columns, 0}};
      SAFEARRAY *d = ::SafeArrayCreate(VT_BSTR, 2, b);
      for (LONG c = 0; c < bc_columns; c++) {
        std::string no = std::to_string(c), name = "C" + no;
        const char *attrs[7] = {"", "", name.c_str(), "", no.c_str(), no.c_str(), ""};
        for (LONG k = 0; k < 7; k++) {
          LONG index[2] = {k, c};
          BSTR s = AfAnsiToBstr(attrs[k]);
          ::SafeArrayPutElement(d, index, s);
          ::SysFreeString(s);
        }
      }
      V_VT(out) = VT_ARRAY | VT_BSTR;
      V_ARRAY(out) = d;
    } else if (id == DSS_XTAB_EXECUTE) {
      VARIANT *out = V_VARIANTREF(a[2]);
      ::VariantClear(out);
      ::SafeArrayCopy(result_, &V_ARRAY(out));
      V_VT(out) = VT_ARRAY | VT_VARIANT;
      *V_I4REF(a[3]) = bc_rows;
    }
    // Properties (tier, initialised) and statuses: 0.
    if (result) {
      V_VT(result) = VT_I2;
      V_I2(result) = 0;
    }
    return S_OK;
  }

private:
  SAFEARRAY *result_;
};

SAFEARRAY *bc_result = nullptr;

HRESULT bc_progid(const char *, CLSID *clsid, void *) {
  *clsid = IID_IDispatch; // any id: one kind of object serves all three
  return S_OK;
}

HRESULT bc_create(REFCLSID, IDispatch **object, void *) {
  *object = new BcObject(bc_result);
  return S_OK;
}

CDssData *bc_connection() {
  static CDssData *d = nullptr;
  if (!d) {
    ::OleInitialize(nullptr);
    bc_result = bc_make_result();
    AfOleHooks hooks;
    hooks.from_progid = bc_progid;
    hooks.create = bc_create;
    AfSetOleHooks(&hooks);
    d = new CDssData;
    d->GetDSSClassId();
    d->DssInitialize(nullptr, 3, 0);
    d->m_strReport = "Cells";
    if (d->ProcessReport() || d->ColumnCount() != bc_columns || d->RowCount() != bc_rows)
      std::fprintf(stderr, "wbench_cells: the result was not fetched\n");
  }
  return d;
}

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

// What a cell holds, folded into the checksum.
uint64_t bc_fold(uint64_t sum, long type, const DSSFIELD &f) {
  uint64_t v = 0;
  if (type == 8) {
    for (const char *p = DssFieldText(&f); p && *p; p++)
      v = v * 131 + static_cast<unsigned char>(*p);
  } else {
    std::memcpy(&v, f.value, sizeof v);
    if (type != 5 && type != 6)
      v &= 0xFFFFFFFFu;
  }
  return sum * 1099511628211ull ^ v;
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
        sum = bc_fold(sum, static_cast<long>(type[c]), f);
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
        sum = bc_fold(sum, static_cast<long>(type[c]), f);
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
