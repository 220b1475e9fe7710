// The import module's connection against the registered stand-in server
// (the test setup registers it in the prefix): the class ids found from the
// program ids, a refused login, three-tier, the report lists, and a
// report's cells and names against what the sqlite3 command prints for the
// report's SQL over the same database (tests/data/dssagent/
// sales_by_region.txt, written by
//   sqlite3 retail.db "<the report's sql>"
// over a database made from retail.sql).
#include "appframe.h"
#include "dssdata.h"

#include "../../../gui/wtest_util.h"
#include "wtest_dssagent_db.h"
#include "../../../support/files.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using wtest::report_fd;

// Texts of the message boxes da_hook has answered, oldest first. The checks share this list, so a
// check that expects a box clears it afterwards; otherwise the next exact count would be off.
std::vector<std::string> da_boxes;

int da_hook(AfModalRun *run, int, void *) {
  if (run->kind == AF_RUN_MESSAGE_BOX) {
    da_boxes.push_back(run->text);
    run->result = IDOK;
    return AF_HOOK_ANSWER;
  }
  // No dialog is expected: any would be cancelled.
  run->result = IDCANCEL;
  return AF_HOOK_ANSWER;
}

// The number is used only when text is null; with a text the value is written as a string and the
// number is ignored.
void da_setting(const char *name, const char *text, DWORD number) { CHECK(wtest_dssagent_setting(name, text, number)); }

std::string da_boxes_text() {
  std::string out;
  for (const std::string &b : da_boxes)
    out += "[" + b + "]";
  return out;
}

std::string da_cell_text(const DSSFIELD &f, DWORD type) { return wtest_dssagent_cell_text(f, type); }

void da_classid_checks() {
  const char *progids[3] = {"DSSAPI.ENGINE", "DSSAPI.XTAB", "DSSAPI.SERVER"};
  CLSID ids[3];
  for (int i = 0; i < 3; i++) {
    BSTR wide = AfAnsiToBstr(progids[i]);
    CHECK(SUCCEEDED(CLSIDFromProgID(wide, &ids[i])));
    SysFreeString(wide);
  }
  // Here and below 0 means success: the connection must look up its classes before DssInitialize
  // is called.
  CDssData d;
  CHECK(d.GetDSSClassId() == 0);
  CHECK(IsEqualCLSID(d.EngineClassId(), ids[0]) && IsEqualCLSID(d.XTabClassId(), ids[1]) &&
        IsEqualCLSID(d.ServerClassId(), ids[2]));
  CHECK(da_boxes.empty());
}

void da_login_checks() {
  // A login the server does not know.
  CDssData wrong;
  CHECK(wrong.GetDSSClassId() == 0);
  wrong.m_strUserId[0] = "analyst";
  wrong.m_strPassword[0] = "guess";
  wrong.m_bCredentials = TRUE;
  // A refused login gives 1, exactly one box, and no cross-tab object left on the connection.
  CHECK(wrong.DssInitialize(nullptr, 3, 0) == 1);
  CHECK(da_boxes.size() == 1 && da_boxes[0] == "Error Trying To Initialize OLAP Engine");
  CHECK(!wrong.HasXTab());
  da_boxes.clear();

  // Three-tier: the engine's own login succeeds, the query refuses.
  da_setting("ThreeTier", nullptr, 1);
  // The tier is read when a connection initialises, so the setting has to be written before this
  // DssInitialize.
  CDssData three;
  CHECK(three.GetDSSClassId() == 0);
  CHECK(three.DssInitialize(nullptr, 3, 0) == 0);
  CHECK(three.TierMode() == 3 && three.HasXTab() && three.HasServer());
  // The test sets none of these members on this connection, so the connection must have filled
  // them in itself.
  CHECK(three.m_strUserId[0] == "analyst" && three.m_strPassword[0] == "s3cret" && three.m_strUserId[2] == "dm" &&
        three.m_strProject == "Retail");
  three.m_strReport = "Sales by region";
  // Three-tier is refused only here, when a report is run; initialising above still gives 0.
  CHECK(three.ProcessReport() == 1);
  CHECK(da_boxes.size() == 1 && da_boxes[0] == "3-Tier Not Presently Supported");
  da_boxes.clear();
  // Back to two-tier, since da_report_checks expects TierMode() to be 2.
  da_setting("ThreeTier", nullptr, 0);

  // The report lists.
  VARIANT list;
  VariantInit(&list);
  CHECK(three.Engine().GetFolders(&list) == 0);
  CHECK(V_VT(&list) == (VT_ARRAY | VT_BSTR));
  std::string folders;
  // The type is tested again so that a wrong answer is not read as an array; folders then stays
  // empty and the comparison below fails too. The bounds start as 0 and -1 for the same reason: if
  // they cannot be read, the loop runs no times.
  if (V_VT(&list) == (VT_ARRAY | VT_BSTR)) {
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(V_ARRAY(&list), 1, &lo);
    SafeArrayGetUBound(V_ARRAY(&list), 1, &hi);
    for (LONG i = lo; i <= hi; i++) {
      BSTR s = nullptr;
      // SafeArrayGetElement hands back a copy of the string, which the caller must free.
      SafeArrayGetElement(V_ARRAY(&list), &i, &s);
      folders += AfBstrToAnsi(s) + ";";
      SysFreeString(s);
    }
  }
  CHECK(folders == "Sales;Stock;");
  CHECK(three.Engine().GetReports("Sales", &list) == 0);
  CHECK(V_VT(&list) == (VT_ARRAY | VT_BSTR) && V_ARRAY(&list) && V_ARRAY(&list)->rgsabound[0].cElements == 2);
  VariantClear(&list);
}

void da_report_checks() {
  // The engine is initialised now: a new connection reads the tier and
  // makes its objects all the same.
  CDssData d;
  CHECK(d.GetDSSClassId() == 0);
  // This relies on da_login_checks having run first: its successful login left the engine
  // initialised. The second attempt shows a box but still returns 0.
  CHECK(d.DssInitialize(nullptr, 3, 0) == 0);
  CHECK(da_boxes.size() == 1 && da_boxes[0] == "DSS Objects Already Initialized");
  da_boxes.clear();
  CHECK(d.TierMode() == 2 && d.HasXTab());
  d.m_strReport = "Sales by region";
  CHECK(d.ProcessReport() == 0);
  CHECK(d.m_strTemplate == "TPL_REGION" && d.m_strFilter == "FLT_1997");
  CHECK(d.ColumnCount() == 5 && d.RowCount() == 6 && d.ExecutionCount() == 6);

  GLBLMEM types = {}, names = {};
  CHECK(d.GetColumnTypes(&types) == 0 && d.GetColumnHdrs(&names) == 0);
  // da_cell_text goes by these codes too: 8 is read as text, 3 as a long and 6 as a double.
  const DWORD want_types[5] = {8, 3, 8, 3, 6};
  CHECK(types.address && std::memcmp(types.address, want_types, sizeof want_types) == 0);
  // Each name ends in a NUL and five more NULs close the block: 37 bytes of names and 5 of padding
  // make 42. sizeof counts the literal's own terminator as well, hence the - 1 below.
  const char want_names[] = "Store\0Region_Id\0Region\0Units\0Revenue\0\0\0\0\0\0";
  CHECK(names.size == sizeof want_names - 1 && std::memcmp(names.address, want_names, names.size) == 0);

  std::string got;
  for (long r = 0; r < d.RowCount(); r++) {
    for (long c = 0; c < d.ColumnCount(); c++) {
      // Zeroed for each cell, so that a cell without text leaves f.text null and nothing is freed
      // below.
      DSSFIELD f = {};
      DWORD type = static_cast<const DWORD *>(types.address)[c];
      CHECK(d.GetCellData(r, c, static_cast<int>(type), &f) == 0);
      got += (c ? "|" : "") + da_cell_text(f, type);
      // The text is a global memory block the caller must free; da_cell_text has already copied it
      // into got.
      if (f.text) {
        GlobalUnlock(f.text);
        GlobalFree(f.text);
      }
    }
    got += "\n";
  }
  std::string want = test_support::file_bytes(std::string(TEST_DATA_DIR) + "/dssagent/sales_by_region.txt");
  // The wanted text must not be empty, or two empty strings would pass as a match.
  CHECK(!want.empty() && got == want);
  if (got != want)
    dprintf(report_fd, "cells:\n%s\nwanted:\n%s\n", got.c_str(), want.c_str());
  GlblFree(&types);
  GlblFree(&names);

  // The parts of a descriptor become pairs of names.
  d.m_strReport = "Units by month";
  CHECK(d.ProcessReport() == 0);
  GLBLMEM hdrs = {};
  CHECK(d.GetColumnHdrs(&hdrs) == 0);
  const char month_names[] = "Year_Id\0Year\0Month_Id\0Month\0Units\0\0\0\0\0\0";
  CHECK(hdrs.size == sizeof month_names - 1 && std::memcmp(hdrs.address, month_names, hdrs.size) == 0);
  GlblFree(&hdrs);

  // An unknown report.
  d.m_strReport = "No such report";
  // An unknown report fails with 1 but shows no box, unlike the three-tier refusal.
  CHECK(d.ProcessReport() == 1);
  CHECK(da_boxes.empty());
}

// The server's own answers to calls the connection would not make: unknown
// filters and templates, SQL that fails, arguments of the wrong kind, a
// missing database, members it does not have.
void da_server_checks(const std::string &db) {
  COleDispatchDriver engine, xtab, server;
  CHECK(engine.CreateDispatch("DSSAPI.ENGINE") && xtab.CreateDispatch("DSSAPI.XTAB") &&
        server.CreateDispatch("DSSAPI.SERVER"));
  struct Row {
    const char *what;
    std::function<HRESULT(SHORT *)> call;
    // hr is the result of the dispatch call itself, status the number the server's method
    // returned. A refusal by the method is S_OK with a non-zero status.
    HRESULT hr;
    SHORT status;
  };
  // The rows share these variants and count through reference captures, so they depend on running
  // in the order listed.
  VARIANT out[4];
  for (VARIANT &v : out)
    VariantInit(&v);
  LONG count = -1;
  const Row rows[] = {
      {"sql for an unknown template",
       [&](SHORT *st) {
         return engine.InvokeHelper(DSS_ENGINE_GENERATE_SQL, DISPATCH_METHOD, VT_I2, st,
                                    VTS_BSTR VTS_BSTR VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_I2,
                                    "FLT_1997", "TPL_NONE", &out[0], &out[1], &out[2], &out[3], 0);
       },
       S_OK, 5},
      {"query that fails",
       [&](SHORT *st) {
         // Frees whatever the row before left here; the variant then owns the new string until the
         // next VariantClear.
         VariantClear(&out[0]);
         V_VT(&out[0]) = VT_BSTR;
         V_BSTR(&out[0]) = AfAnsiToBstr("select nothing from nowhere");
         return xtab.InvokeHelper(DSS_XTAB_EXECUTE, DISPATCH_METHOD, VT_I2, st,
                                  VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PI4, &out[0], &out[1], &out[2], &count);
       },
       S_OK, 6},
      {"query without its text",
       [&](SHORT *st) {
         // Clearing leaves the variant empty, so the query has no text; the status is the same 6
         // as for SQL that fails.
         VariantClear(&out[0]);
         return xtab.InvokeHelper(DSS_XTAB_EXECUTE, DISPATCH_METHOD, VT_I2, st,
                                  VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PI4, &out[0], &out[1], &out[2], &count);
       },
       S_OK, 6},
      {"login with too few arguments",
       [&](SHORT *st) {
         return engine.InvokeHelper(DSS_ENGINE_INITIALIZE, DISPATCH_METHOD, VT_I2, st, VTS_BSTR VTS_I2, "Retail", 0);
       },
       S_OK, 7},
      {"report list by value",
       [&](SHORT *st) {
         // VTS_VARIANT passes the variant by value, so the server has nowhere to write the list;
         // the folders call below passes a pointer.
         return engine.InvokeHelper(DSS_ENGINE_REPORTS, DISPATCH_METHOD, VT_I2, st, VTS_I2 VTS_BSTR VTS_VARIANT, 2,
                                    "Sales", &out[1]);
       },
       S_OK, 7},
      {"no such member", [&](SHORT *st) { return engine.InvokeHelper(0x1234, DISPATCH_METHOD, VT_I2, st, VTS_NONE); },
       DISP_E_MEMBERNOTFOUND, -1},
      {"the server object has no members",
       [&](SHORT *st) { return server.InvokeHelper(DSS_XTAB_EXECUTE, DISPATCH_METHOD, VT_I2, st, VTS_NONE); },
       DISP_E_MEMBERNOTFOUND, -1},
      {"no database",
       [&](SHORT *st) {
         // The setting is changed for this one call and put back before returning, whatever the
         // result.
         da_setting("Database", (db + ".missing").c_str(), 0);
         HRESULT hr = engine.InvokeHelper(DSS_ENGINE_FOLDERS, DISPATCH_METHOD, VT_I2, st, VTS_I2 VTS_PVARIANT, 2,
                                          &out[1]);
         da_setting("Database", db.c_str(), 0);
         return hr;
       },
       S_OK, 3},
  };
  for (const Row &row : rows) {
    // -1 stays in place when the call never reaches a method, which is what the two
    // member-not-found rows expect.
    SHORT status = -1;
    HRESULT hr = row.call(&status);
    bool ok = hr == row.hr && status == row.status;
    CHECK(ok);
    if (!ok)
      dprintf(report_fd, "server \"%s\": hr %08lx status %d\n", row.what, static_cast<unsigned long>(hr), status);
  }
  // Started at -1, so 0 shows that the failed queries did write a row count.
  CHECK(count == 0);
  for (VARIANT &v : out)
    VariantClear(&v);
}

class DaTestApp : public CWinApp {
public:
  DaTestApp() : CWinApp("Stand-in server checks") {}
  BOOL InitInstance() override {
    CHECK(AfxOleInit());
    AfSetModalHook(da_hook, nullptr);
    // Also resets the tier and the initialised flag, so a state left by an earlier run cannot
    // upset the login checks.
    std::string db = wtest_dssagent_prepare("dssagent_retail.db");
    CHECK(!db.empty());
    da_classid_checks();
    da_login_checks();
    da_report_checks();
    da_server_checks(db);
    if (wtest::failures)
      dprintf(report_fd, "message boxes: %s\n", da_boxes_text().c_str());
    AfSetModalHook(nullptr, nullptr);
    // FALSE ends the program without a message loop; ExitInstance then turns the failure count
    // into the exit code.
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_framework_dssagent_dssagent", wtest::failures);
    return wtest::failures ? 1 : 0;
  }
};

DaTestApp agent_app;

} // namespace
