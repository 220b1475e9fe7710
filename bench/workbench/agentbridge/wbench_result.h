// The benchmarks' own automation objects: a result of rows x columns
// built from a fixed seed (types by column: short, long, double, currency,
// text, repeated), an engine that logs in and generates one descriptor per
// column, a cross-tab object that hands out the result, and one connection
// that fetched it through its own pipeline; and the checksum of cells.
#ifndef BENCH_AGENTBRIDGE_WBENCH_RESULT_H
#define BENCH_AGENTBRIDGE_WBENCH_RESULT_H

#include "appframe.h"
#include "dssdata.h"

#include "../../../tests/workbench/framework/appframe/wtest_dispatch.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// Types by column: short, long, double, currency, text, repeated.
inline const VARTYPE wb_types[5] = {VT_I2, VT_I4, VT_R8, VT_CY, VT_BSTR};

inline SAFEARRAY *wb_make_result(long nrows, long ncolumns) {
  SAFEARRAYBOUND b[2] = {{static_cast<ULONG>(ncolumns), 0}, {static_cast<ULONG>(nrows + 1), -1}};
  SAFEARRAY *a = ::SafeArrayCreate(VT_VARIANT, 2, b);
  std::mt19937 rng(8407);
  const char *words[6] = {"North", "South", "East", "West", "", "Central region of the country"};
  for (long c = 0; c < ncolumns; c++) {
    LONG index[2] = {static_cast<LONG>(c), -1};
    VARIANT t;
    ::VariantInit(&t);
    V_VT(&t) = VT_I2;
    V_I2(&t) = static_cast<SHORT>(wb_types[c % 5]);
    ::SafeArrayPutElement(a, index, &t);
    for (long r = 0; r < nrows; r++) {
      index[1] = static_cast<LONG>(r);
      VARIANT v;
      ::VariantInit(&v);
      V_VT(&v) = wb_types[c % 5];
      switch (wb_types[c % 5]) {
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
class WbObject final : public WtDispatch {
public:
  WbObject(SAFEARRAY *result, long rows, long columns) : result_(result), nrows(rows), ncolumns(columns) {}
  HRESULT Call(DISPID id, std::vector<VARIANTARG *> &a, VARIANT *result, EXCEPINFO *) override {
    if (id == DSS_ENGINE_REPORT_DEF) {
      ::SysFreeString(*V_BSTRREF(a[1]));
      *V_BSTRREF(a[1]) = AfAnsiToBstr("T");
      ::SysFreeString(*V_BSTRREF(a[2]));
      *V_BSTRREF(a[2]) = AfAnsiToBstr("F");
    } else if (id == DSS_ENGINE_GENERATE_SQL) {
      VARIANT *out = V_VARIANTREF(a[4]);
      ::VariantClear(out);
      SAFEARRAYBOUND b[2] = {{7, 0}, {static_cast<ULONG>(ncolumns), 0}};
      SAFEARRAY *d = ::SafeArrayCreate(VT_BSTR, 2, b);
      for (LONG c = 0; c < ncolumns; c++) {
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
      *V_I4REF(a[3]) = nrows;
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
  long nrows, ncolumns;
};

inline SAFEARRAY *wb_result = nullptr;
inline long wb_rows = 0, wb_columns = 0;

inline HRESULT wb_progid(const char *, CLSID *clsid, void *) {
  *clsid = IID_IDispatch; // any id: one kind of object serves all three
  return S_OK;
}

inline HRESULT wb_create(REFCLSID, IDispatch **object, void *) {
  *object = new WbObject(wb_result, wb_rows, wb_columns);
  return S_OK;
}

inline CDssData *wb_connection(long nrows, long ncolumns) {
  static CDssData *d = nullptr;
  if (!d) {
    ::OleInitialize(nullptr);
    wb_rows = nrows;
    wb_columns = ncolumns;
    wb_result = wb_make_result(nrows, ncolumns);
    AfOleHooks hooks;
    hooks.from_progid = wb_progid;
    hooks.create = wb_create;
    AfSetOleHooks(&hooks);
    d = new CDssData;
    d->GetDSSClassId();
    d->DssInitialize(nullptr, 3, 0);
    d->m_strReport = "Cells";
    if (d->ProcessReport() || d->ColumnCount() != ncolumns || d->RowCount() != nrows)
      std::fprintf(stderr, "the benchmark's result was not fetched\n");
  }
  return d;
}

// What a cell holds, folded into the checksum.
inline uint64_t wb_fold(uint64_t sum, long type, const DSSFIELD &f) {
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

#endif
