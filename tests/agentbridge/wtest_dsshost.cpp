// A host of the module: loads the DLL, finds the entry by its plain name
// and drives it with the registered stand-in server, answering the
// module's dialogs and message boxes through the module's own modal seam,
// and releases the blocks it received: a null block, a request word of
// none of the bits, the class ids, rewinding before any import, an import
// without its sub-flags, a login-only import storing the import specification, an
// interactive import through the module's reports dialog (rows against the
// sqlite3 reference), rewinding, and the clean-up.
#include "appframe.h"
#include "dssentry.h"
#include "dssres.h"

#include "../gui/wtest_util.h"
#include "wtest_dsshost.h"
#include "../platform/dssagent/wtest_dssagent_db.h"

#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;

typedef int(__cdecl *DhEntryFn)(DSSPARAMS *);
typedef void(__cdecl *DhSetHookFn)(AfModalHook, void *);




void dh_checks(DhEntryFn entry) {
  CHECK(entry(nullptr) == 0);

  // None of the request bits.
  DSSPARAMS p = {};
  p.request = 0x800000;
  CHECK(entry(&p) == 1 && p.result == 1 && p.status == 0);

  // Rewinding before any import.
  p.request = DSS_REQ_REWIND | DSS_SUB_DIALOG;
  p.rowCursor = 7;
  CHECK(entry(&p) == 1 && p.rowCursor == 0 && p.currentRow == nullptr);

  // Class ids: the stand-in's, found from its program ids.
  const char *progids[3] = {"DSSAPI.ENGINE", "DSSAPI.XTAB", "DSSAPI.SERVER"};
  p.request = DSS_REQ_CLASS_IDS | DSS_SUB_DIALOG;
  CHECK(entry(&p) == 1);
  CHECK(p.status == 0x15 && p.result == 0);
  for (int i = 0; i < 3; i++) {
    CLSID id;
    BSTR wide = AfAnsiToBstr(progids[i]);
    CHECK(SUCCEEDED(CLSIDFromProgID(wide, &id)));
    SysFreeString(wide);
    CHECK(p.classIds[i].size == 16 && p.classIds[i].address &&
          std::memcmp(p.classIds[i].address, &id, sizeof id) == 0);
  }

  // An import without its sub-flags: result 1, nothing else.
  p.request = DSS_REQ_IMPORT;
  DSSPARAMS before = p;
  CHECK(entry(&p) == 1);
  before.result = 1;
  CHECK(std::memcmp(&p, &before, sizeof p) == 0);

  // Login only: the module's login dialog, then the import specification stored
  // (no report yet: the report's texts are empty).
  p.request = DSS_REQ_IMPORT | DSS_SUB_LOGIN;
  p.status = 0;
  CHECK(entry(&p) == 1);
  CHECK(dt_logins == 1);
  CHECK(p.result == 0 && p.status == 0x8c);
  CHECK(dt_text(p.userIds[0]) == "analyst" && dt_text(p.passwords[0]) == "s3cret");
  CHECK(dt_text(p.project) == "Retail" && dt_text(p.report) == "" && dt_text(p.filter) == "");

  // The interactive import: the module's reports dialog, a report chosen,
  // OK; the rows and the import specification handed over.
  int opened = 0;
  dt_drivers[IDD_DSS_REPORTS] = [&](HWND dialog) {
    opened++;
    HWND tree = GetDlgItem(dialog, IDC_DSS_TREE);
    HTREEITEM sales = TreeView_GetRoot(tree);
    HTREEITEM report = sales ? TreeView_GetChild(tree, sales) : nullptr;
    TreeView_SelectItem(tree, report);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_DSS_OK, BN_CLICKED), 0);
  };
  HWND owner = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  p.request = DSS_REQ_IMPORT | DSS_SUB_DIALOG;
  p.owner = owner;
  p.status = 0;
  CHECK(entry(&p) == 1);
  CHECK(opened == 1 && p.result == 0 && p.status == 0x8c && p.rowCount == 6 && p.columnCount == 5);
  std::string cells = dt_cells(p);
  CHECK(cells == dt_reference());
  if (cells != dt_reference())
    dprintf(report_fd, "cells:\n%s\n", cells.c_str());
  CHECK(dt_text(p.report) == "Sales by region" && dt_text(p.templ) == "TPL_REGION" && dt_text(p.filter) == "FLT_1997");
  CHECK(p.execCount == 6);
  dt_drivers.clear();

  // Rewind after the host walked on.
  p.request = DSS_REQ_REWIND | DSS_SUB_DIALOG;
  p.rowCursor = 5;
  p.currentRow = nullptr;
  CHECK(entry(&p) == 1 && p.rowCursor == 0 && p.currentRow == p.rows.address);

  // Clean-up.
  p.request = DSS_REQ_CLEAN_UP;
  CHECK(entry(&p) == 1 && p.status == 0x1000);
  dt_release(&p);
  DestroyWindow(owner);
}

class DhTestApp : public CWinApp {
public:
  DhTestApp() : CWinApp("Module host checks") {}
  BOOL InitInstance() override {
    CHECK(AfxOleInit());
    CHECK(!wtest_dssagent_prepare("dsshost_retail.db").empty());
    std::string path = std::string("Z:") + AGENTBRIDGE_DLL;
    HMODULE dll = LoadLibraryA(path.c_str());
    CHECK(dll != nullptr);
    if (!dll)
      return FALSE;
    DhEntryFn entry = reinterpret_cast<DhEntryFn>(reinterpret_cast<void *>(GetProcAddress(dll, "cdeclDssEntryProc")));
    DhSetHookFn set_hook = reinterpret_cast<DhSetHookFn>(reinterpret_cast<void *>(GetProcAddress(dll, "DssSetModalHook")));
    CHECK(entry != nullptr && set_hook != nullptr);
    if (entry && set_hook) {
      set_hook(dt_hook, nullptr);
      dh_checks(entry);
      set_hook(nullptr, nullptr);
    }
    if (wtest::failures) {
      for (const std::string &b : dt_boxes)
        dprintf(report_fd, "message box: %s\n", b.c_str());
    }
    FreeLibrary(dll);
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_agentbridge_dsshost", wtest::failures);
    return wtest::failures ? 1 : 0;
  }
};

DhTestApp host_app;

} // namespace
