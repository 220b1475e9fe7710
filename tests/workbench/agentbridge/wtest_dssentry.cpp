// The requests of the entry function over one connection with the
// registered stand-in server (the test setup registers it in the prefix):
// the router's priority and the requests that do nothing, block sizes that
// would overflow, the class ids with an allocation that fails, an import
// whose dialog step is the test's own (what the import dialog's OK leaves
// behind: a login and a processed report), the rows and cells against what
// the sqlite3 command prints for the report's SQL (tests/data/dssagent/
// sales_by_region.txt), the import specification stored, rewinding, the login-only
// import giving new blocks or rewriting the old cells, the clean-up, and the
// reports dialog itself (its tree sorted, a first-level name leaving OK
// disabled, Cancel, OK running the pipeline; a screenshot of it), with the
// advanced viewer's three previews (Details a second time without the
// pipeline), the server jobs and the about box; the minimised icon drawn centred;
// columns of kinds the import does not convert; large imports against the
// system's limit of movable blocks.
#include "appframe.h"
#include "dssdata.h"
#include "dssdialogs.h"
#include "dssentry.h"
#include "dssres.h"

#include "../../gui/wtest_util.h"
#include "wtest_dsshost.h"
#include "../framework/dssagent/wtest_dssagent_db.h"

#include <commctrl.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;


// ---- the test's import dialog step -------------------------------------------------------------

struct DeDialog {
  long answer = 0;         // 0: closed with OK
  bool run_report = false; // log in and process the report first
  const char *report = "Sales by region";
  int calls = 0;
  HWND owner = nullptr;
};

long de_dialog(CDssData *connection, HWND owner, void *context) {
  DeDialog *d = static_cast<DeDialog *>(context);
  d->calls++;
  d->owner = owner;
  if (d->answer == 0 && d->run_report) {
    if (connection->DssInitialize(owner, 3, 0))
      return 1;
    connection->m_strReport = d->report;
    if (connection->ProcessReport())
      return 1;
  }
  return d->answer;
}

// ---- injected allocation failures -----------------------------------------------------------------

int de_alloc_left = -1; // allocations that succeed before one fails (-1: all succeed)
int de_allocs = 0;

int de_alloc(GLBLMEM *record) {
  de_allocs++;
  if (de_alloc_left == 0) {
    record->error = ERROR_NOT_ENOUGH_MEMORY;
    return 1;
  }
  if (de_alloc_left > 0)
    de_alloc_left--;
  return GlblAlloc(record);
}

// ---- the router -----------------------------------------------------------------------------------

void de_route_checks() {
  struct Row {
    DWORD request;
    DssRequestKind kind;
  };
  const Row rows[] = {
      {0, DSS_KIND_NONE},
      {0x1, DSS_KIND_NONE},
      {0x800000, DSS_KIND_NONE},
      {0x10000, DSS_KIND_CLASS_IDS},
      {0x10000 | 0x20000 | 0x1, DSS_KIND_CLASS_IDS},
      {0x7F0000, DSS_KIND_CLASS_IDS},
      {0x20000, DSS_KIND_IMPORT},
      {0x20000 | 0x400000 | 0x100000, DSS_KIND_IMPORT},
      {0x40000, DSS_KIND_NOTHING},
      {0x80000 | 0x100000, DSS_KIND_NOTHING},
      {0x100000 | 0x1, DSS_KIND_REWIND},
      {0x100000 | 0x200000, DSS_KIND_REWIND},
      {0x200000 | 0x400000, DSS_KIND_NOTHING},
      {0x400000, DSS_KIND_CLEAN_UP},
  };
  for (const Row &row : rows) {
    DssRequestKind got = DssRouteRequest(row.request);
    CHECK(got == row.kind);
    if (got != row.kind)
      dprintf(report_fd, "request %#lx: kind %d, wanted %d\n", static_cast<unsigned long>(row.request), got, row.kind);
  }
}

void de_block_size_checks() {
  struct Row {
    DWORD count, unit;
    int rc;
    DWORD bytes;
  };
  const Row rows[] = {
      {0, 40, 0, 0},
      {1, 40, 0, 40},
      {107374182, 40, 0, 4294967280u}, // the most rows that fit
      {107374183, 40, 1, 0},
      {178956970, 24, 0, 4294967280u}, // the most cells that fit
      {178956971, 24, 1, 0},
      {0xFFFFFFFFu, 1, 0, 0xFFFFFFFFu},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0},
  };
  for (const Row &row : rows) {
    DWORD bytes = 0;
    int rc = DssBlockBytes(row.count, row.unit, &bytes);
    bool ok = rc == row.rc && (rc || bytes == row.bytes);
    CHECK(ok);
    if (!ok)
      dprintf(report_fd, "%lu x %lu: rc %d bytes %lu\n", static_cast<unsigned long>(row.count),
              static_cast<unsigned long>(row.unit), rc, static_cast<unsigned long>(bytes));
  }
}

// Requests that change nothing but (maybe) the result: the block compared
// byte for byte.
void de_nothing_checks(CDssRequestRouter &router, DeDialog &dialog) {
  struct Row {
    DWORD request;
    LONG result; // -1: left as it was
  };
  const Row rows[] = {
      {0, 1},        {0x800000, 1},          {0x20000, 1},      {0x20000 | 0x4, 1}, {0x40000, -1},
      {0x80000, -1}, {0x200000 | 0x1, -1},   {0x10000, -1},     {0x100000, -1},
  };
  for (const Row &row : rows) {
    DSSPARAMS p = {};
    p.request = row.request;
    p.status = 0x80 | 0x4;
    p.result = 77;
    p.rowCursor = 5;
    p.currentRow = &p;
    DSSPARAMS before = p;
    int calls = dialog.calls;
    CHECK(router.Run(&p) == 1);
    before.result = row.result < 0 ? 77 : row.result;
    bool same = std::memcmp(&p, &before, sizeof p) == 0 && dialog.calls == calls;
    CHECK(same);
    if (!same)
      dprintf(report_fd, "request %#lx: status %#lx result %ld\n", static_cast<unsigned long>(row.request),
              static_cast<unsigned long>(p.status), static_cast<long>(p.result));
  }
  CHECK(router.Run(nullptr) == 0);
}

void de_class_id_checks(CDssRequestRouter &router, CDssRequestHandler &handler, DeDialog &dialog) {
  const char *progids[3] = {"DSSAPI.ENGINE", "DSSAPI.XTAB", "DSSAPI.SERVER"};
  CLSID ids[3];
  for (int i = 0; i < 3; i++) {
    BSTR wide = AfAnsiToBstr(progids[i]);
    CHECK(SUCCEEDED(CLSIDFromProgID(wide, &ids[i])));
    SysFreeString(wide);
  }
  // With the import bit as well: only the class ids.
  DSSPARAMS p = {};
  p.request = DSS_REQ_CLASS_IDS | DSS_REQ_IMPORT | DSS_SUB_DIALOG;
  int calls = dialog.calls;
  CHECK(router.Run(&p) == 1);
  CHECK(p.status == 0x15 && p.result == 0 && dialog.calls == calls);
  for (int i = 0; i < 3; i++) {
    CHECK(p.classIds[i].size == 16 && p.classIds[i].flags == (GLBL_ALLOCATED | GLBL_FILLED));
    CHECK(p.classIds[i].address && std::memcmp(p.classIds[i].address, &ids[i], 16) == 0);
  }
  // Again: the held blocks are released and made anew.
  CHECK(router.Run(&p) == 1 && p.result == 0 && p.classIds[2].address);
  dt_release(&p);

  // The n-th allocation fails: all three records end empty, result 2000.
  for (int fail_at = 0; fail_at < 3; fail_at++) {
    DSSPARAMS q = {};
    q.request = DSS_REQ_CLASS_IDS | DSS_SUB_DIALOG;
    handler.SetAllocator(de_alloc);
    de_alloc_left = fail_at;
    CHECK(router.Run(&q) == 1);
    handler.SetAllocator(nullptr);
    de_alloc_left = -1;
    CHECK(q.status == 0x15 && q.result == 2000);
    for (const GLBLMEM &r : q.classIds)
      CHECK(!r.handle && !r.address && r.flags == 0);
  }
  CHECK(dt_boxes.empty());
}

// Rewinding before any import.
void de_rewind_checks(CDssRequestRouter &router) {
  DSSPARAMS p = {};
  p.request = DSS_REQ_REWIND | DSS_SUB_DIALOG;
  p.rowCursor = 9;
  p.currentRow = &p;
  p.result = 5;
  CHECK(router.Run(&p) == 1);
  CHECK(p.rowCursor == 0 && p.currentRow == nullptr && p.result == 5);
}

void de_import_checks(CDssData &connection, CDssRequestRouter &router, CDssRequestHandler &handler, DeDialog &dialog) {
  const std::string want = dt_reference();
  CHECK(!want.empty());
  HWND owner = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  CHECK(owner != nullptr);

  // Cancel: result 1, the host's bits kept; with 0x400 the import specification is
  // stored all the same (the connection knows none yet: empty texts).
  dialog.answer = 1;
  DSSPARAMS c = {};
  c.request = DSS_REQ_IMPORT | DSS_SUB_DIALOG;
  c.status = DSS_ST_STORE | 0x4;
  c.owner = owner;
  CHECK(router.Run(&c) == 1);
  CHECK(c.result == 1 && c.status == 0x4 && dialog.owner == owner);
  CHECK(dt_text(c.userIds[0]) == "" && dt_text(c.filter) == "" && !c.rows.address);
  dt_release(&c);

  // OK with the report processed.
  dialog.answer = 0;
  dialog.run_report = true;
  DSSPARAMS p = {};
  p.request = DSS_REQ_IMPORT | DSS_SUB_DIALOG;
  p.owner = owner;
  p.rowCursor = 3;
  CHECK(router.Run(&p) == 1);
  CHECK(p.result == 0 && p.status == 0x8c);
  CHECK(p.rowCount == 6 && p.columnCount == 5 && p.rowCursor == 0 && p.currentRow == p.rows.address);
  CHECK(p.rows.size == 6 * sizeof(DSSROW) && p.execCount == 6);
  const DWORD want_types[5] = {8, 3, 8, 3, 6};
  CHECK(p.columnTypes.address && std::memcmp(p.columnTypes.address, want_types, sizeof want_types) == 0);
  const char want_names[] = "Store\0Region_Id\0Region\0Units\0Revenue\0\0\0\0\0\0";
  CHECK(p.columnNames.size == sizeof want_names - 1 &&
        std::memcmp(p.columnNames.address, want_names, p.columnNames.size) == 0);
  std::string got = dt_cells(p);
  CHECK(got == want);
  if (got != want)
    dprintf(report_fd, "cells:\n%s\nwanted:\n%s\n", got.c_str(), want.c_str());
  struct Spec {
    const GLBLMEM *record;
    const char *text;
  };
  const Spec spec[] = {{&p.userIds[0], "analyst"}, {&p.userIds[1], "wh"},     {&p.userIds[2], "dm"},
                       {&p.passwords[0], "s3cret"}, {&p.passwords[1], "whpw"}, {&p.passwords[2], "dmpw"},
                       {&p.project, "Retail"},      {&p.report, "Sales by region"},
                       {&p.templ, "TPL_REGION"},    {&p.filter, "FLT_1997"}};
  for (const Spec &s : spec) {
    CHECK(dt_text(*s.record) == s.text);
    if (dt_text(*s.record) != s.text)
      dprintf(report_fd, "specification: \"%s\", wanted \"%s\"\n", dt_text(*s.record).c_str(), s.text);
  }

  // Rewind after the host walked on.
  p.request = DSS_REQ_REWIND | DSS_SUB_DIALOG;
  p.rowCursor = 4;
  p.currentRow = nullptr;
  CHECK(router.Run(&p) == 1 && p.rowCursor == 0 && p.currentRow == p.rows.address);

  // Login only with 0x400 and 0x200: the cells rewritten in the old blocks,
  // no block allocated (handles say nothing here: the system hands a freed
  // handle out again).
  DSSROW *rows = static_cast<DSSROW *>(p.rows.address);
  for (DWORD i = 0; i < p.rowCount; i++) {
    DSSFIELD *cells = static_cast<DSSFIELD *>(rows[i].cells.address);
    for (DWORD j = 0; j < p.columnCount; j++) {
      if (cells[j].text) {
        GlobalUnlock(cells[j].text);
        GlobalFree(cells[j].text);
      }
    }
    std::memset(cells, 0, rows[i].cells.size);
  }
  HGLOBAL old_rows = p.rows.handle;
  p.request = DSS_REQ_IMPORT | DSS_SUB_LOGIN;
  p.status = DSS_ST_STORE | DSS_ST_REUSE;
  handler.SetAllocator(de_alloc);
  de_allocs = 0;
  CHECK(router.Run(&p) == 1);
  handler.SetAllocator(nullptr);
  CHECK(p.result == 0 && p.status == 0x8c && p.rows.handle == old_rows && p.rows.address == rows);
  CHECK(de_allocs == 0);
  if (de_allocs != 0)
    dprintf(report_fd, "reused cells: %d blocks allocated\n", de_allocs);
  CHECK(dt_cells(p) == want);

  // Login only with 0x2 and 0x400: new blocks (the host keeps the old ones
  // and releases them itself).
  DSSPARAMS old = p;
  std::memset(&p.rows, 0, sizeof p.rows);
  std::memset(&p.columnTypes, 0, sizeof p.columnTypes);
  std::memset(&p.columnNames, 0, sizeof p.columnNames);
  p.request = DSS_REQ_IMPORT | DSS_SUB_LOGIN;
  p.status = DSS_ST_ALLOCATE | DSS_ST_STORE;
  CHECK(router.Run(&p) == 1);
  CHECK(p.result == 0 && p.status == 0x8c && p.rows.address && p.rows.address != old.rows.address);
  CHECK(dt_cells(p) == want);
  // The user ids to the filter were stored anew into the same records.
  std::memset(&old.userIds, 0, offsetof(DSSPARAMS, unused1) - offsetof(DSSPARAMS, userIds));
  dt_release(&old);

  // 0x2 and 0x200 together: the new rows block has no cells to reuse, so
  // each record gets its cells.
  DSSPARAMS both = {};
  both.request = DSS_REQ_IMPORT | DSS_SUB_LOGIN;
  both.status = DSS_ST_ALLOCATE | DSS_ST_STORE | DSS_ST_REUSE;
  handler.SetAllocator(de_alloc);
  de_allocs = 0;
  CHECK(router.Run(&both) == 1);
  handler.SetAllocator(nullptr);
  CHECK(both.result == 0 && both.status == 0x8c && dt_cells(both) == want);
  // The rows block and one cell block per record.
  CHECK(de_allocs == 1 + static_cast<int>(both.rowCount));
  if (de_allocs != 1 + static_cast<int>(both.rowCount))
    dprintf(report_fd, "new rows with reuse: %d blocks allocated for %lu records\n", de_allocs,
            static_cast<unsigned long>(both.rowCount));
  dt_release(&both);

  // A column count whose cell blocks would not fit 32 bits: refused before
  // anything is allocated.
  DSSPARAMS big = {};
  big.request = DSS_REQ_IMPORT | DSS_SUB_LOGIN;
  big.status = DSS_ST_STORE;
  big.rowCount = 1;
  big.columnCount = 178956971;
  big.rows.size = sizeof(DSSROW);
  CHECK(GlblAlloc(&big.rows) == 0);
  handler.SetAllocator(de_alloc);
  de_allocs = 0;
  CHECK(router.Run(&big) == 1);
  handler.SetAllocator(nullptr);
  CHECK(big.result == 1 && de_allocs == 0);
  CHECK(static_cast<DSSROW *>(big.rows.address)->cells.handle == nullptr);
  big.columnCount = 0;
  dt_release(&big);

  // An allocation of the fill that fails.
  DSSPARAMS nomem = {};
  nomem.request = DSS_REQ_IMPORT | DSS_SUB_LOGIN;
  nomem.status = DSS_ST_ALLOCATE | DSS_ST_STORE;
  handler.SetAllocator(de_alloc);
  de_alloc_left = 3; // the rows block and the first two rows' cells
  CHECK(router.Run(&nomem) == 1);
  handler.SetAllocator(nullptr);
  de_alloc_left = -1;
  CHECK(nomem.result == 1 && nomem.status == 0x8c);
  // It stops there with the reason, the first two rows' texts released.
  CHECK(!dt_boxes.empty() && dt_boxes.back() == DssBlocksRanOutText(2, 6));
  for (DWORD i = 0; i < 2; i++) {
    const DSSFIELD *cells = static_cast<const DSSFIELD *>(static_cast<DSSROW *>(nomem.rows.address)[i].cells.address);
    for (DWORD j = 0; cells && j < nomem.columnCount; j++)
      CHECK(cells[j].text == nullptr);
  }
  dt_boxes.clear();
  dt_release(&nomem);

  // Clean-up: the connection's result goes, the host's blocks stay.
  p.request = DSS_REQ_CLEAN_UP;
  p.result = 9;
  CHECK(router.Run(&p) == 1);
  CHECK(p.status == 0x1000 && p.result == 9 && connection.ResultArray() == nullptr && p.rows.address);
  dt_release(&p);
  DestroyWindow(owner);
}

// ---- the reports dialog ------------------------------------------------------------------------

// A minimised dialog's picture: the icon in the middle of the client area
// (an opaque icon of one colour drawn on white; its pixels found again).
void de_centred_icon_checks() {
  int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateCompatibleBitmap(screen, cx, cy);
  HBITMAP mask = CreateBitmap(cx, cy, 1, 1, nullptr);
  HDC paint = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(paint, colour);
  RECT all = {0, 0, cx, cy};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(paint, &all, red);
  SelectObject(paint, mask);
  PatBlt(paint, 0, 0, cx, cy, BLACKNESS);
  SelectObject(paint, old);
  ICONINFO info = {TRUE, 0, 0, mask, colour};
  HICON icon = CreateIconIndirect(&info);
  CHECK(icon != nullptr);
  struct Case {
    int width, height;
  } cases[] = {{100, 80}, {33, 33}, {cx, cy}};
  for (const Case &c : cases) {
    HBITMAP target = CreateCompatibleBitmap(screen, c.width, c.height);
    old = SelectObject(paint, target);
    RECT client = {0, 0, c.width, c.height};
    FillRect(paint, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DssDrawCentredIcon(paint, c.width, c.height, icon);
    int left = c.width, top = c.height, right = -1, bottom = -1;
    for (int y = 0; y < c.height; y++)
      for (int x = 0; x < c.width; x++)
        if (GetPixel(paint, x, y) == RGB(255, 0, 0)) {
          left = std::min(left, x);
          top = std::min(top, y);
          right = std::max(right, x);
          bottom = std::max(bottom, y);
        }
    int want_left = (c.width - cx + 1) / 2, want_top = (c.height - cy + 1) / 2;
    CHECK(left == std::max(want_left, 0) && top == std::max(want_top, 0));
    CHECK(right == std::min(want_left + cx, c.width) - 1 && bottom == std::min(want_top + cy, c.height) - 1);
    if (left != std::max(want_left, 0) || top != std::max(want_top, 0))
      dprintf(report_fd, "icon drawn at %d,%d-%d,%d in %dx%d\n", left, top, right, bottom, c.width, c.height);
    SelectObject(paint, old);
    DeleteObject(target);
  }
  DestroyIcon(icon);
  DeleteObject(red);
  DeleteObject(colour);
  DeleteObject(mask);
  DeleteDC(paint);
  ReleaseDC(nullptr, screen);
}

std::string de_tree_item(HWND tree, HTREEITEM item) {
  char buf[256] = "";
  TVITEMA get = {};
  get.mask = TVIF_TEXT;
  get.hItem = item;
  get.pszText = buf;
  get.cchTextMax = sizeof buf;
  SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&get));
  return buf;
}

// The tree as "name[report,report];..." in the order shown.
std::string de_tree_text(HWND tree) {
  std::string out;
  auto text = [&](HTREEITEM item) { return de_tree_item(tree, item); };
  for (HTREEITEM root = TreeView_GetRoot(tree); root; root = TreeView_GetNextSibling(tree, root)) {
    out += text(root) + "[";
    for (HTREEITEM child = TreeView_GetChild(tree, root); child; child = TreeView_GetNextSibling(tree, child))
      out += text(child) + (TreeView_GetNextSibling(tree, child) ? "," : "");
    out += "];";
  }
  return out;
}

HTREEITEM de_find(HWND tree, const std::string &path) {
  std::string first = path.substr(0, path.find('/'));
  std::string second = path.find('/') == std::string::npos ? "" : path.substr(path.find('/') + 1);
  for (HTREEITEM root = TreeView_GetRoot(tree); root; root = TreeView_GetNextSibling(tree, root)) {
    if (first != de_tree_item(tree, root))
      continue;
    if (second.empty())
      return root;
    for (HTREEITEM child = TreeView_GetChild(tree, root); child; child = TreeView_GetNextSibling(tree, child)) {
      if (second == de_tree_item(tree, child))
        return child;
    }
  }
  return nullptr;
}

std::string de_item_text(HWND dialog, int id) {
  char buf[256] = "";
  GetDlgItemTextA(dialog, id, buf, sizeof buf);
  return buf;
}

bool de_enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

// More reports in the catalogue, listed out of order.
void de_extend_catalogue(const std::string &db) {
  sqlite3 *handle = nullptr;
  bool ok = sqlite3_open(db.c_str(), &handle) == SQLITE_OK &&
            sqlite3_exec(handle,
                         "insert into dss_reports values ('Archive', 'Zeta summary', 'T', 'F', 'select 1'),"
                         " ('Archive', 'Alpha summary', 'T', 'F', 'select 1')",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(handle);
  CHECK(ok);
}

void de_reports_dialog_checks(CDssRequestRouter &router, CDssRequestHandler &handler) {
  handler.SetImportDialog(nullptr, nullptr);
  const std::string want = dt_reference();
  int opened = 0;

  // Cancel.
  dt_drivers[IDD_DSS_REPORTS] = [&](HWND dialog) {
    opened++;
    CHECK(!de_enabled(dialog, IDC_DSS_OK) && !de_enabled(dialog, IDC_DSS_DETAILS));
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_DSS_REPORTS_CANCEL, BN_CLICKED), 0);
  };
  DSSPARAMS c = {};
  c.request = DSS_REQ_IMPORT | DSS_SUB_DIALOG;
  c.status = DSS_ST_STORE;
  CHECK(router.Run(&c) == 1);
  CHECK(opened == 1 && c.result == 1 && c.status == 0 && !c.rows.address);
  dt_release(&c);

  // A first-level name leaves OK disabled; a report enables it; OK runs
  // the pipeline.
  dt_drivers[IDD_DSS_REPORTS] = [&](HWND dialog) {
    opened++;
    HWND tree = GetDlgItem(dialog, IDC_DSS_TREE);
    std::string shown = de_tree_text(tree);
    const char *want_tree = "Archive[Alpha summary,Zeta summary];Sales[Sales by region,Units by month];Stock[Stock levels];";
    CHECK(shown == want_tree);
    if (shown != want_tree)
      dprintf(report_fd, "tree: %s\n", shown.c_str());
    CHECK(de_item_text(dialog, IDC_DSS_PROJECT) == "Retail");
    CHECK(de_item_text(dialog, IDC_DSS_STATUS) == "Msg: Please Select Data Mining Report");
    CHECK(de_enabled(dialog, IDC_DSS_SERVER_JOBS));
    TreeView_SelectItem(tree, de_find(tree, "Sales"));
    CHECK(!de_enabled(dialog, IDC_DSS_OK) && de_item_text(dialog, IDC_DSS_REPORT).empty());
    TreeView_SelectItem(tree, de_find(tree, "Sales/Units by month"));
    TreeView_SelectItem(tree, de_find(tree, "Sales/Sales by region"));
    CHECK(de_enabled(dialog, IDC_DSS_OK) && de_enabled(dialog, IDC_DSS_DETAILS));
    CHECK(de_item_text(dialog, IDC_DSS_REPORT) == "Sales by region");
    CHECK(de_item_text(dialog, IDC_DSS_STATUS) == "Msg: Press OK When Ready To Import");
    wtest_pump_idle(100);
    CHECK(wtest_save_window_bmp(dialog, TEST_ARTEFACT_DIR "/dss_reports_dialog.bmp"));
    // Details runs the report and opens the viewer; the server jobs and
    // the about box open from the dialog as well.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_DSS_DETAILS, BN_CLICKED), 0);
    CHECK(de_item_text(dialog, IDC_DSS_STATUS) == "Msg: Report Processed.");
    // Details a second time for the same report: the viewer without the
    // pipeline.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_DSS_DETAILS, BN_CLICKED), 0);
    CHECK(de_item_text(dialog, IDC_DSS_STATUS) == "Msg: Switching To Advanced Import Dialog ...");
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_DSS_SERVER_JOBS, BN_CLICKED), 0);
    SendMessageA(dialog, WM_SYSCOMMAND, IDM_DSS_ABOUT, 0);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_DSS_OK, BN_CLICKED), 0);
  };
  std::vector<std::string> previews;
  dt_drivers[IDD_DSS_VIEWER] = [&](HWND viewer) {
    opened++;
    if (!previews.empty()) {
      PostMessageA(viewer, WM_COMMAND, MAKEWPARAM(IDC_DSV_CLOSE, BN_CLICKED), 0);
      return;
    }
    CHECK(de_item_text(viewer, IDC_DSV_PROJECT) == "Retail" && de_item_text(viewer, IDC_DSV_REPORT) == "Sales by region" &&
          de_item_text(viewer, IDC_DSV_TEMPLATE) == "TPL_REGION" && de_item_text(viewer, IDC_DSV_FILTER) == "FLT_1997");
    HWND list = GetDlgItem(viewer, IDC_DSV_LIST);
    CHECK(SendMessageA(list, CB_GETCOUNT, 0, 0) == 3 && SendMessageA(list, CB_GETCURSEL, 0, 0) == 0);
    for (int kind : {1, 2, 0, 1}) {
      SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(kind), 0);
      SendMessageA(viewer, WM_COMMAND, MAKEWPARAM(IDC_DSV_PREVIEW, BN_CLICKED), 0);
      int length = GetWindowTextLengthA(GetDlgItem(viewer, IDC_DSV_PREVIEW_TEXT));
      std::string text(static_cast<size_t>(length) + 1, '\0');
      GetDlgItemTextA(viewer, IDC_DSV_PREVIEW_TEXT, &text[0], length + 1);
      text.resize(static_cast<size_t>(length));
      previews.push_back(text);
    }
    PostMessageA(viewer, WM_COMMAND, MAKEWPARAM(IDC_DSV_CLOSE, BN_CLICKED), 0);
  };
  dt_drivers[IDD_DSS_SERVER_JOBS] = [&](HWND jobs) {
    opened++;
    CHECK(!de_enabled(jobs, IDC_DSJ_CLOSE_JOB) && !de_enabled(jobs, IDC_DSJ_ABORT_JOB) && !de_enabled(jobs, IDC_DSJ_OK));
    CHECK(TreeView_GetCount(GetDlgItem(jobs, IDC_DSJ_TREE)) == 0 && de_item_text(jobs, IDC_DSJ_ERRORS).empty());
    // Close Job and Abort Job do nothing; Details opens the viewer and the
    // About item the about box.
    SendMessageA(jobs, WM_COMMAND, MAKEWPARAM(IDC_DSJ_CLOSE_JOB, BN_CLICKED), 0);
    SendMessageA(jobs, WM_COMMAND, MAKEWPARAM(IDC_DSJ_ABORT_JOB, BN_CLICKED), 0);
    CHECK(IsWindowVisible(jobs));
    int before = opened;
    SendMessageA(jobs, WM_COMMAND, MAKEWPARAM(IDC_DSJ_DETAILS, BN_CLICKED), 0);
    SendMessageA(jobs, WM_SYSCOMMAND, IDM_DSS_ABOUT, 0);
    CHECK(opened == before + 2 && IsWindowVisible(jobs));
    PostMessageA(jobs, WM_COMMAND, MAKEWPARAM(IDC_DSJ_CANCEL, BN_CLICKED), 0);
  };
  dt_drivers[IDD_DSS_ABOUT] = [&](HWND about) {
    opened++;
    CHECK(de_item_text(about, IDC_DSS_ABOUT_VERSION) == "Version 1.0");
    PostMessageA(about, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  };
  DSSPARAMS p = {};
  p.request = DSS_REQ_IMPORT | DSS_SUB_DIALOG;
  CHECK(router.Run(&p) == 1);
  // Hand-checked against sales_by_region.txt; the currency column has no
  // preview text.
  const std::string names = ">>> IMPORT TABLE COLUMN NAMES <<<\r\n\r\nNumber Of Columns: 5\r\n\r\n"
                            "Column   1:\tStore\r\nColumn   2:\tRegion_Id\r\nColumn   3:\tRegion\r\n"
                            "Column   4:\tUnits\r\nColumn   5:\tRevenue\r\n\r\n";
  const std::string types = ">>> IMPORT COLUMN DATA TYPES <<<\r\n\r\nNumber Of Columns: 5\r\n\r\n"
                            "Column   1:\tText String\r\nColumn   2:\t4 Byte Signed Integer\r\n"
                            "Column   3:\tText String\r\nColumn   4:\t4 Byte Signed Integer\r\n"
                            "Column   5:\tCurrency\r\n\r\n";
  const std::string data = ">>> IMPORTED RECORD BLOCK SAMPLE <<<\r\n\r\n"
                           "Aberdeen\t1\tNorth\t120\tUnsupported\t\r\n"
                           "Bristol\t2\tSouth\t80\tUnsupported\t\r\n"
                           "Cardiff\t2\tSouth\t45\tUnsupported\t\r\n"
                           "Dover\t3\tEast & West\t0\tUnsupported\t\r\n"
                           "Fenwick\t1\tNorth\t-4\tUnsupported\t\r\n"
                           "Glasgow\t1\tNorth\t66\tUnsupported\t\r\n";
  const std::vector<std::string> want_previews = {names, types, data, names};
  CHECK(previews == want_previews);
  if (previews != want_previews) {
    for (const std::string &text : previews)
      dprintf(report_fd, "preview:\n%s\n", text.c_str());
  }
  CHECK(opened == 8 && p.result == 0 && p.status == 0x8c && p.rowCount == 6 && p.columnCount == 5);
  CHECK(dt_cells(p) == want);
  CHECK(dt_text(p.report) == "Sales by region" && dt_text(p.templ) == "TPL_REGION" &&
        dt_text(p.filter) == "FLT_1997" && dt_text(p.project) == "Retail");
  dt_release(&p);
  dt_drivers.clear();
}

// The dialog itself: the tree released when it closes with OK, kept after
// a failed OK and Cancel; the same report chosen again keeps the executed
// query; an empty catalogue leaves only Cancel.
void de_tree_release_checks(CDssData &connection, const std::string &db) {
  {
    CDssReportsDlg dialog(&connection);
    dt_drivers[IDD_DSS_REPORTS] = [&](HWND hwnd) {
      HWND tree = GetDlgItem(hwnd, IDC_DSS_TREE);
      CHECK(dialog.TreeRecord().handle != nullptr);
      TreeView_SelectItem(tree, de_find(tree, "Sales/Sales by region"));
      PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDC_DSS_OK, BN_CLICKED), 0);
    };
    CHECK(dialog.DoModal() == IDOK);
    CHECK(dialog.TreeRecord().handle == nullptr && dialog.TreeRecord().address == nullptr);
    CHECK(connection.m_bDataReady && connection.m_bOkPressed);
  }
  {
    CDssReportsDlg dialog(&connection);
    CHECK(!connection.m_bDataReady && !connection.m_bOkPressed && !connection.m_bQueryExecuted);
    bool executed_kept = false, executed_cleared = false;
    dt_drivers[IDD_DSS_REPORTS] = [&](HWND hwnd) {
      HWND tree = GetDlgItem(hwnd, IDC_DSS_TREE);
      TreeView_SelectItem(tree, de_find(tree, "Archive/Alpha summary"));
      SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDC_DSS_OK, BN_CLICKED), 0);
      CHECK(connection.m_bOkPressed && !connection.m_bDataReady);
      bool executed = connection.m_bQueryExecuted != FALSE;
      TreeView_SelectItem(tree, de_find(tree, "Sales/Sales by region"));
      TreeView_SelectItem(tree, de_find(tree, "Archive/Alpha summary"));
      executed_cleared = !connection.m_bQueryExecuted;
      // Selecting the item shown again: no change.
      TreeView_SelectItem(tree, nullptr);
      connection.m_bQueryExecuted = executed;
      TreeView_SelectItem(tree, de_find(tree, "Archive/Alpha summary"));
      executed_kept = connection.m_bQueryExecuted == executed;
      PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDC_DSS_REPORTS_CANCEL, BN_CLICKED), 0);
    };
    CHECK(dialog.DoModal() == IDCANCEL);
    CHECK(executed_cleared && executed_kept);
    // OK was pressed: Cancel keeps the tree (the dialog releases it when it
    // goes).
    CHECK(dialog.TreeRecord().handle != nullptr && !connection.m_bDataReady);
  }
  std::string empty = wtest_dssagent_make_database("dssentry_empty.db");
  sqlite3 *handle = nullptr;
  bool ok = !empty.empty() && sqlite3_open(empty.c_str(), &handle) == SQLITE_OK &&
            sqlite3_exec(handle, "delete from dss_reports", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(handle);
  CHECK(ok && wtest_dssagent_setting("Database", empty.c_str(), 0));
  {
    CDssReportsDlg dialog(&connection);
    dt_drivers[IDD_DSS_REPORTS] = [&](HWND hwnd) {
      CHECK(TreeView_GetCount(GetDlgItem(hwnd, IDC_DSS_TREE)) == 0);
      CHECK(!de_enabled(hwnd, IDC_DSS_OK) && !de_enabled(hwnd, IDC_DSS_DETAILS) &&
            !de_enabled(hwnd, IDC_DSS_SERVER_JOBS) && de_enabled(hwnd, IDC_DSS_REPORTS_CANCEL));
      PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDC_DSS_REPORTS_CANCEL, BN_CLICKED), 0);
    };
    CHECK(dialog.DoModal() == IDCANCEL);
    CHECK(dialog.TreeRecord().handle == nullptr);
  }
  CHECK(wtest_dssagent_setting("Database", db.c_str(), 0));
  dt_drivers.clear();
}

// One import of report by the test's dialog step over a connection of its
// own; the message boxes it showed (the stand-in's note that it is logged
// in already left out).
std::vector<std::string> de_import_report(const char *report, DSSPARAMS *p) {
  const size_t before = dt_boxes.size();
  CDssData connection;
  CHECK(connection.GetDSSClassId() == 0);
  CDssRequestHandler handler(&connection);
  CDssRequestRouter router(&handler);
  DeDialog dialog;
  dialog.run_report = true;
  dialog.report = report;
  handler.SetImportDialog(de_dialog, &dialog);
  p->request = DSS_REQ_IMPORT | DSS_SUB_DIALOG;
  CHECK(router.Run(p) == 1);
  std::vector<std::string> boxes;
  for (size_t i = before; i < dt_boxes.size(); i++)
    if (dt_boxes[i] != "DSS Objects Already Initialized")
      boxes.push_back(dt_boxes[i]);
  for (const std::string &b : boxes)
    dprintf(report_fd, "import of %s: message box \"%s\"\n", report, b.c_str());
  return boxes;
}

// Columns of the kinds a report may hold but the import does not convert
// (a VARIANT, an object, a signed character): each reaches the host with
// its own type code, that code has a name, and its cells are 8 zero bytes
// with no text block, beside a text column imported as usual.
void de_column_kind_checks(const std::string &db) {
  sqlite3 *handle = nullptr;
  bool ok = sqlite3_open(db.c_str(), &handle) == SQLITE_OK &&
            sqlite3_exec(handle,
                         "create table kinds(name text, anything variant, handle iunknown, initial tinyint);"
                         "insert into kinds values ('Ann', 7, 'a', 65), ('Bob', 2.5, 'b', 200),"
                         " ('Cy', 'text', null, 0), ('Di', null, 'd', null);"
                         "insert into dss_reports values ('Misc', 'Column kinds', 'TPL_K', 'FLT_K',"
                         " 'select name, anything, handle, initial from kinds order by name');"
                         "insert into dss_columns values ('Column kinds', 0, 'Name', 0, 0, ''),"
                         " ('Column kinds', 1, 'Anything', 1, 1, ''), ('Column kinds', 2, 'Handle', 2, 2, ''),"
                         " ('Column kinds', 3, 'Initial', 3, 3, '')",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(handle);
  CHECK(ok);
  CHECK(wtest_dssagent_setting("Database", db.c_str(), 0));
  DSSPARAMS p = {};
  CHECK(de_import_report("Column kinds", &p).empty());
  CHECK(p.result == 0 && p.rowCount == 4 && p.columnCount == 4);
  const DWORD want_types[4] = {8, 12, 13, 17};
  const char *want_type_names[4] = {"Text String", "VARIANT FAR Pointer", "IUnknown FAR Pointer", "Signed Character"};
  const DWORD *types = static_cast<const DWORD *>(p.columnTypes.address);
  CHECK(types && p.columnTypes.size >= sizeof want_types);
  for (DWORD j = 0; types && j < 4 && j < p.columnCount; j++) {
    std::string name;
    CHECK(types[j] == want_types[j] && LookupTypeName(static_cast<long>(types[j]), name) == 0 &&
          name == want_type_names[j]);
    if (types[j] != want_types[j] || name != want_type_names[j])
      dprintf(report_fd, "column %lu: type %lu \"%s\", want %lu \"%s\"\n", static_cast<unsigned long>(j),
              static_cast<unsigned long>(types[j]), name.c_str(), static_cast<unsigned long>(want_types[j]),
              want_type_names[j]);
  }
  const char want_names[] = "Name\0Anything\0Handle\0Initial\0";
  CHECK(p.columnNames.address && p.columnNames.size >= sizeof want_names - 1 &&
        std::memcmp(p.columnNames.address, want_names, sizeof want_names - 1) == 0);
  const char *want_text[4] = {"Ann", "Bob", "Cy", "Di"};
  const DSSROW *rows = static_cast<const DSSROW *>(p.rows.address);
  for (DWORD i = 0; rows && i < p.rowCount && i < 4; i++) {
    const DSSFIELD *cells = static_cast<const DSSFIELD *>(rows[i].cells.address);
    CHECK(cells && rows[i].cellCount == 4);
    if (!cells)
      continue;
    CHECK(cells[0].text && DssFieldText(&cells[0]) && std::strcmp(DssFieldText(&cells[0]), want_text[i]) == 0);
    const BYTE zero[8] = {};
    for (DWORD j = 1; j < 4; j++) {
      CHECK(cells[j].text == nullptr && std::memcmp(cells[j].value, zero, sizeof zero) == 0);
      if (cells[j].text || std::memcmp(cells[j].value, zero, sizeof zero) != 0)
        dprintf(report_fd, "row %lu column %lu: not 8 zero bytes\n", static_cast<unsigned long>(i),
                static_cast<unsigned long>(j));
    }
  }
  dt_release(&p);
}

// ---- movable blocks -------------------------------------------------------------------------------

// Every movable block the process can still have, held.
std::vector<HGLOBAL> de_hold_moveable() {
  std::vector<HGLOBAL> held;
  while (HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 1)) {
    held.push_back(h);
    if (held.size() > 4 * DSS_MOVEABLE_BLOCK_LIMIT)
      break;
  }
  return held;
}

// How many more movable blocks the process can have now.
long de_moveable_room() {
  std::vector<HGLOBAL> held = de_hold_moveable();
  for (HGLOBAL h : held)
    GlobalFree(h);
  return static_cast<long>(held.size());
}

// Large imports and the system's limit of movable blocks: a result of
// 15,000 rows of two texts (45,000 blocks) is imported whole, each cell
// checked; one of 22,000 rows of three texts (88,000 blocks) is refused
// before any cell block, with the message naming the limit; and with the
// host holding all but 500 of the blocks left, the import of the first
// stops at once with its message, releases the texts it made, and leaves
// the process as much room as before.
void de_block_limit_checks(const std::string &db) {
  sqlite3 *handle = nullptr;
  bool ok = sqlite3_open(db.c_str(), &handle) == SQLITE_OK &&
            sqlite3_exec(handle,
                         "insert into dss_reports values ('Bulk', 'Large texts', 'TPL_L', 'FLT_L',"
                         " 'with recursive n(i) as (select 1 union all select i + 1 from n where i < 15000)"
                         " select ''a'' || i, i, ''b'' || i from n'),"
                         " ('Bulk', 'Too many texts', 'TPL_M', 'FLT_M',"
                         " 'with recursive n(i) as (select 1 union all select i + 1 from n where i < 22000)"
                         " select ''a'' || i, ''b'' || i, ''c'' || i from n');"
                         "insert into dss_columns values ('Large texts', 0, 'A', 0, 0, ''),"
                         " ('Large texts', 1, 'N', 1, 1, ''), ('Large texts', 2, 'B', 2, 2, ''),"
                         " ('Too many texts', 0, 'A', 0, 0, ''), ('Too many texts', 1, 'B', 1, 1, ''),"
                         " ('Too many texts', 2, 'C', 2, 2, '')",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(handle);
  CHECK(ok);
  CHECK(wtest_dssagent_setting("Database", db.c_str(), 0));
  dt_boxes.clear();
  const long room = de_moveable_room();
  CHECK(room > 50000);

  // Imported whole: every cell as the query makes it.
  {
    DSSPARAMS p = {};
    std::vector<std::string> boxes = de_import_report("Large texts", &p);
    CHECK(p.result == 0 && p.rowCount == 15000 && p.columnCount == 3 && boxes.empty());
    const DWORD *types = static_cast<const DWORD *>(p.columnTypes.address);
    CHECK(types && types[0] == 8 && types[1] == 3 && types[2] == 8);
    const DSSROW *rows = static_cast<const DSSROW *>(p.rows.address);
    long wrong = 0;
    for (DWORD i = 0; rows && i < p.rowCount; i++) {
      const DSSFIELD *cells = static_cast<const DSSFIELD *>(rows[i].cells.address);
      const std::string n = std::to_string(i + 1);
      if (!cells || !DssFieldText(&cells[0]) || DssFieldText(&cells[0]) != "a" + n ||
          DssFieldLong(&cells[1]) != static_cast<LONG>(i + 1) || !DssFieldText(&cells[2]) ||
          DssFieldText(&cells[2]) != "b" + n)
        wrong++;
    }
    CHECK(rows && wrong == 0);
    dt_release(&p);
  }
  CHECK(de_moveable_room() == room);

  // Refused before any cell block.
  {
    DSSPARAMS p = {};
    std::vector<std::string> boxes = de_import_report("Too many texts", &p);
    CHECK(p.result == 1 && p.rowCount == 22000);
    CHECK(boxes.size() == 1 && boxes.back() == DssTooManyBlocksText(22000ull * 4));
    CHECK(!boxes.empty() && boxes.back().find("65536 movable memory blocks") != std::string::npos);
    const DSSROW *rows = static_cast<const DSSROW *>(p.rows.address);
    long with_cells = 0;
    for (DWORD i = 0; rows && i < p.rowCount; i++)
      with_cells += rows[i].cells.handle != nullptr;
    CHECK(rows && with_cells == 0);
    dt_release(&p);
    dt_boxes.clear();
  }
  CHECK(de_moveable_room() == room);

  // The host holds all but 500 of the blocks left: stopped at once.
  {
    std::vector<HGLOBAL> hog = de_hold_moveable();
    for (int k = 0; k < 500 && !hog.empty(); k++) {
      GlobalFree(hog.back());
      hog.pop_back();
    }
    DSSPARAMS p = {};
    std::vector<std::string> boxes = de_import_report("Large texts", &p);
    CHECK(p.result == 1 && boxes.size() == 1);
    CHECK(!boxes.empty() && boxes.back().rfind("The import stopped at row ", 0) == 0 &&
          boxes.back().find("65536 movable memory blocks") != std::string::npos);
    const DSSROW *rows = static_cast<const DSSROW *>(p.rows.address);
    long texts = 0;
    for (DWORD i = 0; rows && i < p.rowCount; i++) {
      const DSSFIELD *cells = static_cast<const DSSFIELD *>(rows[i].cells.address);
      for (DWORD j = 0; cells && j < p.columnCount; j++)
        texts += cells[j].text != nullptr;
    }
    CHECK(texts == 0);
    dt_release(&p);
    for (HGLOBAL h : hog)
      GlobalFree(h);
    dt_boxes.clear();
  }
  CHECK(de_moveable_room() == room);
}

class DeTestApp : public CWinApp {
public:
  DeTestApp() : CWinApp("Entry request checks") {}
  BOOL InitInstance() override {
    CHECK(AfxOleInit());
    AfSetModalHook(dt_hook, nullptr);
    std::string db = wtest_dssagent_prepare("dssentry_retail.db");
    CHECK(!db.empty());
    de_extend_catalogue(db);
    {
      CDssData connection;
      CDssRequestHandler handler(&connection);
      CDssRequestRouter router(&handler);
      DeDialog dialog;
      handler.SetImportDialog(de_dialog, &dialog);
      de_route_checks();
      de_centred_icon_checks();
      de_block_size_checks();
      de_nothing_checks(router, dialog);
      de_rewind_checks(router);
      de_class_id_checks(router, handler, dialog);
      de_import_checks(connection, router, handler, dialog);
      de_reports_dialog_checks(router, handler);
      de_tree_release_checks(connection, db);
    }
    de_column_kind_checks(db);
    de_block_limit_checks(db);
    if (wtest::failures) {
      for (const std::string &b : dt_boxes)
        dprintf(report_fd, "message box: %s\n", b.c_str());
    }
    AfSetModalHook(nullptr, nullptr);
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_agentbridge_dssentry", wtest::failures);
    return wtest::failures ? 1 : 0;
  }
};

DeTestApp entry_app;

} // namespace
