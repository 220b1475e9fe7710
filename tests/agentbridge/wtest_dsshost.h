// Helpers of the tests that drive the import module's requests: the modal
// hook that answers the login dialog as the stand-in's analyst, hands open
// dialogs to the test's drivers, and answers every message box
// with OK (recording them), the texts of records, and the
// release of a parameter block's records.
#ifndef TESTS_AGENTBRIDGE_WTEST_DSSHOST_H
#define TESTS_AGENTBRIDGE_WTEST_DSSHOST_H

#include "appframe.h"
#include "dssentry.h"
#include "dssres.h"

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

#endif
