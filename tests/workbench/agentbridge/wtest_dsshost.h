// Helpers of the tests that drive the import module's requests: the modal
// hook that answers the login dialog as the stand-in's analyst, hands open
// dialogs to the test's drivers, and answers every message box
// with OK (recording them), the texts of records, the release of a
// parameter block's records and cells, and its rows as the sqlite3 command
// prints them with the committed reference.
#ifndef TESTS_AGENTBRIDGE_WTEST_DSSHOST_H
#define TESTS_AGENTBRIDGE_WTEST_DSSHOST_H

#include "appframe.h"
#include "dssentry.h"
#include "dssres.h"

#include "../../gui/wtest_util.h"
#include "../framework/dssagent/wtest_dssagent_db.h"
#include "../../support/files.h"

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

inline std::vector<std::string> dt_boxes;
inline int dt_logins = 0;
// Drivers of open dialogs by template id (each must end its dialog).
inline std::map<UINT, std::function<void(HWND)>> dt_drivers;

inline int dt_hook(AfModalRun *run, int phase, void *) {
  if (run->kind == AF_RUN_MESSAGE_BOX) {
    dt_boxes.push_back(run->text);
    run->result = IDOK;
    return AF_HOOK_ANSWER;
  }
  if (run->kind == AF_RUN_DIALOG && dt_drivers.count(run->id)) {
    if (phase == AF_PHASE_BEFORE)
      return AF_HOOK_DRIVE;
    dt_drivers[run->id](run->hwnd);
    return AF_HOOK_RUN;
  }
  if (run->kind != AF_RUN_DIALOG || run->id != IDD_DSS_LOGIN) {
    run->result = IDCANCEL;
    return AF_HOOK_ANSWER;
  }
  if (phase == AF_PHASE_BEFORE)
    return AF_HOOK_DRIVE;
  dt_logins++;
  SetDlgItemTextA(run->hwnd, IDC_DSS_USER1, "analyst");
  SetDlgItemTextA(run->hwnd, IDC_DSS_PASSWORD1, "s3cret");
  PostMessageA(run->hwnd, WM_COMMAND, MAKEWPARAM(IDC_DSS_LOGIN, BN_CLICKED), 0);
  return AF_HOOK_RUN;
}

inline std::string dt_text(const GLBLMEM &record) {
  return record.address ? std::string(static_cast<const char *>(record.address)) : std::string("<none>");
}

// Releases the block's records (not the cells of its rows); 1 when one
// release failed.
inline int dt_release_records(DSSPARAMS *p) {
  GLBLMEM *records[] = {&p->classIds[0],  &p->classIds[1],  &p->classIds[2],  &p->userIds[0], &p->userIds[1],
                        &p->userIds[2],   &p->passwords[0], &p->passwords[1], &p->passwords[2], &p->project,
                        &p->report,       &p->templ,        &p->filter,       &p->rows,       &p->columnTypes,
                        &p->columnNames};
  int failed = 0;
  for (GLBLMEM *r : records)
    failed |= GlblFree(r);
  return failed;
}

// Releases every block of the block (text cells included) and zeroes it.
inline void dt_release(DSSPARAMS *p) {
  DSSROW *rows = static_cast<DSSROW *>(p->rows.address);
  const DWORD *types = static_cast<const DWORD *>(p->columnTypes.address);
  DWORD nrows = rows ? p->rows.size / static_cast<DWORD>(sizeof(DSSROW)) : 0;
  for (DWORD i = 0; i < nrows; i++) {
    DSSFIELD *cells = static_cast<DSSFIELD *>(rows[i].cells.address);
    for (DWORD j = 0; cells && types && j < rows[i].cellCount && j < p->columnCount; j++) {
      if (cells[j].text) {
        GlobalUnlock(cells[j].text);
        GlobalFree(cells[j].text);
      }
    }
    GlblFree(&rows[i].cells);
  }
  CHECK(dt_release_records(p) == 0);
  std::memset(p, 0, sizeof *p);
}

// The rows as the sqlite3 command prints them.
inline std::string dt_cells(const DSSPARAMS &p) {
  std::string got;
  const DSSROW *rows = static_cast<const DSSROW *>(p.rows.address);
  const DWORD *types = static_cast<const DWORD *>(p.columnTypes.address);
  if (!rows || !types)
    return "<no rows>";
  for (DWORD i = 0; i < p.rowCount; i++) {
    const DSSFIELD *cells = static_cast<const DSSFIELD *>(rows[i].cells.address);
    if (!cells || rows[i].cellCount != p.columnCount)
      return "<row without cells>";
    for (DWORD j = 0; j < p.columnCount; j++)
      got += (j ? "|" : "") + wtest_dssagent_cell_text(cells[j], types[j]);
    got += "\n";
  }
  return got;
}

inline std::string dt_reference() {
  return test_support::file_bytes(std::string(TEST_DATA_DIR) + "/dssagent/sales_by_region.txt");
}

#endif
