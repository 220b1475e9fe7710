// A host of the module: loads the DLL, finds the entry by its plain name
// and drives it with the registered stand-in server, answering the
// module's dialogs and message boxes through the module's own modal seam,
// and releases the blocks it received: a null block, a request word of
// none of the bits, the class ids, rewinding before any import, an import
// without its sub-flags, a login-only import storing the import specification, an
// interactive import through the module's reports dialog (rows against the
// sqlite3 reference), rewinding, and the clean-up; the module's icon on its
// dialogs; the connection class through the module's exports; and (a
// second run) a module whose OLE cannot be started.
// wtest-run: ole_fails 0 ole-fails
#include "appframe.h"
#include "dssentry.h"
#include "dssres.h"

#include "../../gui/wtest_util.h"
#include "wtest_dsshost.h"
#include "../framework/dssagent/wtest_dssagent_db.h"

#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;

typedef int(__cdecl *DhEntryFn)(DSSPARAMS *);
typedef void(__cdecl *DhSetHookFn)(AfModalHook, void *);
typedef void(__cdecl *DhSetOleStartFn)(DssOleStartFn);

HMODULE dh_dll = nullptr;

template <typename Fn> Fn dh_export(const char *name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(dh_dll, name)));
}

// A dialog of the module shows the module's icon (130) as its big, small
// and drag icon, has the About item (string 101) in its system menu or
// not, and keeps working when minimised and restored.
void dh_icon_checks(HWND dialog, bool about_item) {
  HICON icon = LoadIconA(dh_dll, MAKEINTRESOURCEA(IDI_DSS_MODULE));
  HICON big = reinterpret_cast<HICON>(SendMessageA(dialog, WM_GETICON, ICON_BIG, 0));
  HICON little = reinterpret_cast<HICON>(SendMessageA(dialog, WM_GETICON, ICON_SMALL, 0));
  HICON drag = reinterpret_cast<HICON>(SendMessageA(dialog, WM_QUERYDRAGICON, 0, 0));
  CHECK(icon != nullptr && big == icon && little == icon && drag == icon);
  char item[128] = "", want[128] = "";
  LoadStringA(dh_dll, IDS_DSS_ABOUT_ITEM, want, sizeof want);
  GetMenuStringA(GetSystemMenu(dialog, FALSE), IDM_DSS_ABOUT, item, sizeof item, MF_BYCOMMAND);
  CHECK(want[0] && std::string(item) == (about_item ? want : ""));
  ShowWindow(dialog, SW_MINIMIZE);
  CHECK(IsIconic(dialog));
  RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  wtest_pump_idle(20);
  ShowWindow(dialog, SW_RESTORE);
  CHECK(!IsIconic(dialog) && IsWindowVisible(dialog));
}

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
    dh_icon_checks(dialog, true);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_DSS_SERVER_JOBS, BN_CLICKED), 0);
    HWND tree = GetDlgItem(dialog, IDC_DSS_TREE);
    HTREEITEM sales = TreeView_GetRoot(tree);
    HTREEITEM report = sales ? TreeView_GetChild(tree, sales) : nullptr;
    TreeView_SelectItem(tree, report);
    // The module's own dialog, with its icon.
    wtest_pump_idle(100);
    CHECK(wtest_save_window_bmp(dialog, TEST_ARTEFACT_DIR "/dss_reports_dialog_module.bmp"));
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_DSS_DETAILS, BN_CLICKED), 0);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_DSS_OK, BN_CLICKED), 0);
  };
  dt_drivers[IDD_DSS_SERVER_JOBS] = [&](HWND jobs) {
    opened++;
    dh_icon_checks(jobs, true);
    PostMessageA(jobs, WM_COMMAND, MAKEWPARAM(IDC_DSJ_CANCEL, BN_CLICKED), 0);
  };
  dt_drivers[IDD_DSS_VIEWER] = [&](HWND viewer) {
    opened++;
    dh_icon_checks(viewer, false);
    PostMessageA(viewer, WM_COMMAND, MAKEWPARAM(IDC_DSV_CLOSE, BN_CLICKED), 0);
  };
  HWND owner = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  p.request = DSS_REQ_IMPORT | DSS_SUB_DIALOG;
  p.owner = owner;
  p.status = 0;
  CHECK(entry(&p) == 1);
  CHECK(opened == 3 && p.result == 0 && p.status == 0x8c && p.rowCount == 6 && p.columnCount == 5);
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

// The connection class through the module's exports, as a host that drives
// a connection itself calls it: the object in the host's storage, no
// engine before the class ids, an engine already initialised, the tier,
// no column names before a report ran,
// a copy and an assignment that keep the credentials, the clean-up.
typedef CDssData *(__cdecl *DhMakeFn)(CDssData *);
typedef CDssData *(__cdecl *DhCopyFn)(CDssData *, const CDssData *);
typedef void(__cdecl *DhDestroyFn)(CDssData *);
typedef int(__cdecl *DhCallFn)(CDssData *);
typedef int(__cdecl *DhInitFn)(CDssData *, HWND, int, int);
typedef int(__cdecl *DhRecordFn)(CDssData *, GLBLMEM *);
typedef int(__cdecl *DhCellFn)(CDssData *, int, int, int, DSSFIELD *);
typedef void(__cdecl *DhCleanUpFn)(CDssData *, int);

void dh_class_checks() {
  auto make = dh_export<DhMakeFn>("??0CDssData@@QEAA@XZ");
  auto copy = dh_export<DhCopyFn>("??0CDssData@@QEAA@AEBV0@@Z");
  auto assign = dh_export<DhCopyFn>("??4CDssData@@QEAAAEAV0@AEBV0@@Z");
  auto destroy = dh_export<DhDestroyFn>("??1CDssData@@UEAA@XZ");
  auto class_ids = dh_export<DhCallFn>("?GetDSSClassId@CDssData@@QEAAJXZ");
  auto initialize = dh_export<DhInitFn>("?DssInitialize@CDssData@@QEAAJPEAUHWND__@@HJ@Z");
  auto tier = dh_export<DhCallFn>("?CheckTier@CDssData@@QEAAJXZ");
  auto types = dh_export<DhRecordFn>("?GetColumnTypes@CDssData@@QEAAJPEAUGLBLMEM@@@Z");
  auto headers = dh_export<DhRecordFn>("?GetColumnHdrs@CDssData@@QEAAJPEAUGLBLMEM@@@Z");
  auto cell = dh_export<DhCellFn>("?GetCellData@CDssData@@QEAAJJJHPEAUDSSFIELD@@@Z");
  auto clean_up = dh_export<DhCleanUpFn>("?CleanUp@CDssData@@QEAAXH@Z");
  CHECK(make && copy && assign && destroy && class_ids && initialize && tier && types && headers && cell && clean_up);
  if (!(make && copy && assign && destroy && class_ids && initialize && tier && types && headers && cell && clean_up))
    return;
  alignas(CDssData) unsigned char storage[3][sizeof(CDssData)];
  CDssData *d = make(reinterpret_cast<CDssData *>(storage[0]));
  CHECK(d == reinterpret_cast<CDssData *>(storage[0]));
  // Before the class ids: no engine object.
  size_t boxes = dt_boxes.size();
  CHECK(initialize(d, nullptr, 0, 1) == 1);
  CHECK(dt_boxes.size() == boxes + 1 && dt_boxes.back() == "Error Creating Dispatch For ENGINE");
  int logins = dt_logins;
  CHECK(class_ids(d) == 0);
  // The module's own connection has logged in: the engine reports itself
  // initialised, so there is no login; the tier and the cross-tab object
  // are found all the same.
  CHECK(initialize(d, nullptr, 0, 1) == 0 && dt_logins == logins);
  CHECK(dt_boxes.back() == "DSS Objects Already Initialized");
  CHECK(!d->m_bCredentials && d->TierMode() == 2 && d->HasXTab());
  CHECK(tier(d) == 0 && d->TierMode() == 2);
  d->m_strUserId[0] = "analyst";
  d->m_strProject = "Retail";
  d->m_bCredentials = TRUE;
  // No report ran: no column names, nothing allocated; no cell to read.
  GLBLMEM names = {};
  CHECK(headers(d, &names) == 1 && names.handle == nullptr && names.size == 0);
  DSSFIELD field;
  std::memset(&field, 0xAB, sizeof field);
  CHECK(cell(d, 0, 0, 3, &field) == 1 && field.text == nullptr);
  CHECK(types(d, nullptr) == 1 && cell(d, 0, 0, 3, nullptr) == 1 && class_ids(nullptr) == 1);

  CDssData *c = copy(reinterpret_cast<CDssData *>(storage[1]), d);
  CHECK(c && c->m_bCredentials && c->m_strUserId[0] == "analyst" && c->TierMode() == 2 && c->HasXTab());
  CDssData *a = make(reinterpret_cast<CDssData *>(storage[2]));
  CHECK(a && !a->m_bCredentials && assign(a, c) == a && a->m_bCredentials && a->m_strProject == "Retail");
  clean_up(c, 1);
  CHECK(c->TierMode() == 2);
  clean_up(c, 0);
  CHECK(c->TierMode() == 0 && c->ColumnCount() == 0 && c->RowCount() == 0);
  // The tier of the copy and the assigned object is their own.
  CHECK(d->TierMode() == 2 && a->TierMode() == 2);
  destroy(a);
  destroy(c);
  destroy(d);
}

BOOL dh_no_ole() { return FALSE; }

// A module whose OLE cannot be started shows string 100 once, at the first
// call into it (here a connection the host makes), and each block it is
// given then gets result 1 and nothing else.
void dh_ole_failure_checks(DhEntryFn entry) {
  auto set_ole = dh_export<DhSetOleStartFn>("DssSetOleStart");
  auto make = dh_export<DhMakeFn>("??0CDssData@@QEAA@XZ");
  auto destroy = dh_export<DhDestroyFn>("??1CDssData@@UEAA@XZ");
  CHECK(set_ole && make && destroy);
  if (!(set_ole && make && destroy))
    return;
  set_ole(dh_no_ole);
  const std::vector<std::string> want = {
      "OLE initialization failed.  Make sure that the OLE libraries are the correct version."};
  alignas(CDssData) unsigned char storage[sizeof(CDssData)];
  CDssData *d = make(reinterpret_cast<CDssData *>(storage));
  CHECK(d != nullptr && dt_boxes == want);
  destroy(d);
  DSSPARAMS p = {};
  p.request = DSS_REQ_CLASS_IDS | DSS_SUB_DIALOG;
  p.status = 0x4;
  CHECK(entry(&p) == 1 && p.result == 1 && p.status == 0x4 && !p.classIds[0].handle);
  CHECK(dt_boxes == want);
  CHECK(entry(nullptr) == 0);
  p.request = DSS_REQ_IMPORT | DSS_SUB_LOGIN;
  CHECK(entry(&p) == 1 && p.result == 1 && dt_logins == 0 && dt_boxes == want);
}

class DhTestApp : public CWinApp {
public:
  DhTestApp() : CWinApp("Module host checks") {}
  BOOL InitInstance() override {
    CHECK(AfxOleInit());
    CHECK(!wtest_dssagent_prepare("dsshost_retail.db").empty());
    std::string path = std::string("Z:") + AGENTBRIDGE_DLL;
    dh_dll = LoadLibraryA(path.c_str());
    CHECK(dh_dll != nullptr);
    if (!dh_dll)
      return FALSE;
    DhEntryFn entry = dh_export<DhEntryFn>("cdeclDssEntryProc");
    DhSetHookFn set_hook = dh_export<DhSetHookFn>("DssSetModalHook");
    CHECK(entry != nullptr && set_hook != nullptr);
    if (entry && set_hook) {
      set_hook(dt_hook, nullptr);
      if (std::string(m_lpCmdLine ? m_lpCmdLine : "") == "ole-fails") {
        dh_ole_failure_checks(entry);
      } else {
        dh_checks(entry);
        dh_class_checks();
      }
      set_hook(nullptr, nullptr);
    }
    if (wtest::failures) {
      for (const std::string &b : dt_boxes)
        dprintf(report_fd, "message box: %s\n", b.c_str());
    }
    FreeLibrary(dh_dll);
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_agentbridge_dsshost", wtest::failures);
    return wtest::failures ? 1 : 0;
  }
};

DhTestApp host_app;

} // namespace
