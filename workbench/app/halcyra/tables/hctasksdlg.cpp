// The Tasks dialog.
#include "hctasksdlg.h"

#include "hcassistant.h"
#include "hcdialogs.h"
#include "hcedittask.h"
#include "hcevaluate.h"
#include "hcjob.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcpredict.h"
#include "hcres.h"
#include "hcrunning.h"
#include "hcstudy.h"
#include "hctaskedit.h"
#include "hctaskres.h"
#include "hctaskservices.h"
#include "hcunderstand.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Shows the study's tasks as grid rows and lets the user add, change, delete and run them.
// FillGrid rebuilds the rows from the study, and the hidden Id column is the way back: selecting a
// row looks its id up in the study and keeps the job in m_pSelectedJob, which modify and run act
// on. Adding, modifying, running and a completed deletion end in Changed, which refills the grid
// and refreshes the task views. Resizing keeps the distances measured when the dialog opened.
enum : GXROWCOL { TD_TYPE = 1, TD_INPUT, TD_MODEL, TD_OUTPUT, TD_STATUS, TD_ROWS, TD_SERVER, TD_ID, TD_COLS = TD_ID };

// Discovery is the fallback for other types. Understanding tasks do not get here, since FillGrid
// asks them for no input.
UINT td_no_input(long type) {
  return type == HC_TYPE_JOB_PREDICT    ? IDS_HC_TASKS_NO_PREDICTION_INPUT
         : type == HC_TYPE_JOB_EVALUATE ? IDS_HC_TASKS_NO_EVALUATION_INPUT
                                        : IDS_HC_TASKS_NO_DISCOVERY_INPUT;
}

// Here the fallback is the understanding text; FillGrid asks only for tasks that HcTaskResult says
// have a result.
UINT td_no_result(long type) {
  return type == HC_TYPE_JOB_PREDICT    ? IDS_HC_TASKS_NO_PREDICTION_RESULT
         : type == HC_TYPE_JOB_EVALUATE ? IDS_HC_TASKS_NO_EVALUATION_RESULT
                                        : IDS_HC_TASKS_NO_UNDERSTANDING_RESULT;
}

} // namespace

BEGIN_MESSAGE_MAP(CTasksDlg, CGridDlg)
  ON_BN_CLICKED(IDC_HC_TASKS_ADD, OnAdd)
  ON_BN_CLICKED(IDC_HC_TASKS_MODIFY, OnModify)
  ON_BN_CLICKED(IDC_HC_TASKS_DELETE, OnDelete)
  ON_BN_CLICKED(IDC_HC_TASKS_RUN, OnRun)
  ON_BN_CLICKED(IDC_HC_TASKS_STOP, OnStop)
  ON_BN_CLICKED(IDC_HC_HELP_BUTTON, OnHelp)
  ON_WM_HELPINFO()
  ON_WM_SIZE()
  ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

CTasksDlg::CTasksDlg(CWnd *parent) : CGridDlg(IDD_HC_TASKS, parent), m_grid(this) {}

void CTasksDlg::DoDataExchange(CDataExchange *dx) {
  CGridDlg::DoDataExchange(dx);
  DDX_Control(dx, IDC_HC_TASKS_ERROR_PROFILE, m_stcErrorProfile);
  DDX_Control(dx, IDC_HC_TASKS_SUMMARY, m_stcSummary);
}

// Returns null without a message, so the callers that need a study show it themselves.
HCStudyManager *CTasksDlg::Study() {
  const HcTaskServices &services = HcGetTaskServices();
  return services.study ? services.study() : nullptr;
}

BOOL CTasksDlg::OnInitDialog() {
  CGridDlg::OnInitDialog();
  m_grid.SubclassGrid(IDC_HC_TASKS_GRID, this);
  m_grid.Initialize();
  m_grid.m_bSortEnabled = TRUE;
  m_grid.SetReadOnly(false);
  m_grid.SetRowCount(0);
  m_grid.SetColCount(TD_COLS);
  static const char *const heads[] = {"Type", "Input", "Model", "Output", "Status", "Rows", "Server", "Id"};
  // Columns count from 1 and the array from 0: TD_TYPE (1) takes heads[0], TD_ID (8) takes
  // heads[7].
  for (GXROWCOL c = TD_TYPE; c <= TD_ID; ++c)
    m_grid.SetValueRange(GxRange::Cell(0, c), heads[c - 1]);
  m_grid.SetColWidth(0, 0, 0);
  // Hidden from the user, yet still filled and read: JobOfRow finds a row's job through this
  // column.
  m_grid.SetColWidth(TD_ID, TD_ID, 0);
  m_grid.HideCols(TD_ID, TD_ID);
  // The layout that resizing keeps: the buttons' distance from the right
  // edge, the grid's from the buttons and from the bottom.
  CRect window, client, grid, add;
  GetWindowRect(&window);
  GetClientRect(&client);
  m_grid.GetWindowRect(&grid);
  ScreenToClient(&grid);
  if (CWnd *button = GetDlgItem(IDC_HC_TASKS_ADD)) {
    button->GetWindowRect(&add);
    ScreenToClient(&add);
    // With a client width of 600, the button's left edge at 500 and the grid's right edge at 490,
    // this keeps 100 and a gap of 10. Widened to 700, OnSize puts the buttons at 600 and the
    // grid's right edge at 590.
    m_nButtonsRight = client.right - add.left;
    m_nGridGap = add.left - grid.right;
  }
  m_nGridBottom = client.bottom - grid.bottom;
  // Set after the distances, because a nonzero width also tells OnSize and OnGetMinMaxInfo that
  // the layout has been measured. The opening size becomes the smallest one allowed.
  m_sizeMin = window.Size();
  FillGrid();
  if (HcGetTaskServices().place_beside)
    HcGetTaskServices().place_beside(this);
  return TRUE;
}

void CTasksDlg::OnSize(UINT type, int cx, int cy) {
  CGridDlg::OnSize(type, cx, cy);
  // Size messages arrive while the window is still being created, before the grid is attached and
  // the distances are known.
  if (type == SIZE_MINIMIZED || !m_grid.m_hWnd || m_sizeMin.cx == 0)
    return;
  const int left = cx - m_nButtonsRight;
  // Only the left edge moves; each button keeps its top and size. An id without a control in the
  // dialog is skipped.
  for (int id : {IDC_HC_TASKS_ADD, IDC_HC_TASKS_MODIFY, IDC_HC_TASKS_DELETE, IDC_HC_TASKS_RUN, IDC_HC_TASKS_STOP, IDOK,
                 IDC_HC_HELP_BUTTON, IDCANCEL, IDC_HC_TASKS_APPLY, IDC_HC_TASKS_PRINT}) {
    CWnd *button = GetDlgItem(id);
    if (!button)
      continue;
    CRect r;
    button->GetWindowRect(&r);
    ScreenToClient(&r);
    button->MoveWindow(left, r.top, r.Width(), r.Height());
  }
  CRect grid;
  m_grid.GetWindowRect(&grid);
  ScreenToClient(&grid);
  m_grid.MoveWindow(grid.left, grid.top, std::max(0, left - m_nGridGap - grid.left),
                    std::max(0, cy - m_nGridBottom - grid.top));
  FitColumns();
  m_grid.Redraw();
  Invalidate(FALSE);
}

void CTasksDlg::OnGetMinMaxInfo(MINMAXINFO *info) {
  CGridDlg::OnGetMinMaxInfo(info);
  if (m_sizeMin.cx > 0) {
    info->ptMinTrackSize.x = m_sizeMin.cx;
    info->ptMinTrackSize.y = m_sizeMin.cy;
  }
}

void CTasksDlg::FillGrid() {
  // The grid is read-only between fills and has to be unlocked before its rows can be rewritten.
  m_grid.SetReadOnly(false);
  m_grid.SetRowCount(0);
  m_grid.ClearSelection();
  HCStudyManager *study = Study();
  if (!study) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return;
  }
  GXROWCOL row = 0, select = 0;
  bool first_job = true;
  HCStudyIterator jobs(*study, 1);
  for (HCJob *job = nullptr; jobs.getNextJob(job) == 0 && job; job = nullptr) {
    bool is_first = first_job;
    first_job = false;
    long type = job->getObjectType();
    const char *kind = hc_TaskTypeText(type);
    // A type without a text gets no row. The row counter moves on only after this check, so the
    // grid has no gaps, but a row number is not the job's position in the study.
    if (!*kind)
      continue;
    ++row;
    m_grid.SetRowCount(row);
    auto put = [&](GXROWCOL col, const std::string &text) { m_grid.SetValueRange(GxRange::Cell(row, col), text); };
    put(TD_TYPE, kind);
    bool has_result = false;
    HCLogicalDataSource *result = HcTaskResult(job, &has_result);
    bool input_missing = false;
    if (type != HC_TYPE_JOB_UNDERSTAND) {
      if (HCLogicalDataSource *input = job->getInputLDS()) {
        put(TD_INPUT, hc_TaskInputText(input->getName().data(), job->getInputMask()));
      } else {
        input_missing = true;
        AfxMessageBox(td_no_input(type), MB_OK);
      }
    }
    // A missing result is reported only when the input was found, so one task raises at most one
    // of these two messages.
    if (has_result && !input_missing) {
      if (result)
        put(TD_OUTPUT, result->getName().data());
      else
        AfxMessageBox(td_no_result(type), MB_OK);
    }
    char id[32];
    std::snprintf(id, sizeof id, "%ld", job->getId());
    put(TD_ID, id);
    if (HCModel *model = job->getModel())
      put(TD_MODEL, model->getName().data());
    JobStatus status = job->getStatus();
    if (const char *text = hc_TaskStatusText(status))
      put(TD_STATUS, text);
    // A task that has not started keeps an empty Rows cell rather than a 0.
    if (status != JobNotStarted) {
      unsigned long rows = 0;
      job->getProgress(&rows, nullptr);
      put(TD_ROWS, std::to_string(rows));
    }
    RWCString host;
    job->getHostName(host);
    put(TD_SERVER, host.data());
    // The job selected before the refill is selected again by its pointer; with none, the study's
    // first job is taken. select stays 0 when no row matches, and then nothing is selected.
    if (m_pSelectedJob ? job == m_pSelectedJob : is_first)
      select = row;
  }
  FitColumns();
  m_grid.SetReadOnly(true);
  if (select)
    SelectRow(select);
  m_grid.Redraw();
}

void CTasksDlg::FitColumns() {
  m_grid.FitToContents(GxRange::Cols(TD_TYPE, TD_SERVER));
  int used = 0;
  for (GXROWCOL c = TD_TYPE; c < TD_SERVER; ++c)
    used += m_grid.GetColWidth(c);
  CRect client;
  m_grid.GetClientRect(&client);
  // Server gets the width the other columns leave. With a client width of 800, a scroll bar of 17
  // and 500 used, rest is 278: a Server column fitted to 120 grows to 278, one fitted to 300
  // stays.
  int rest = client.Width() - ::GetSystemMetrics(SM_CXVSCROLL) - used - 5;
  if (rest > m_grid.GetColWidth(TD_SERVER))
    m_grid.SetColWidth(TD_SERVER, TD_SERVER, rest);
}

HCJob *CTasksDlg::JobOfRow(HCStudyManager *study, GXROWCOL row) {
  std::string id = m_grid.GetValueRowCol(row, TD_ID);
  HCJob *job = nullptr;
  // An empty id is caught before it is converted and looked up. The error is shown here, so
  // callers just stop on null.
  if (id.empty() || study->getJob(job, std::atol(id.c_str())) != 0 || !job) {
    CString prompt;
    AfxFormatString1(prompt, IDS_HC_TASKS_TASK_ACCESS, id.c_str());
    CErrorDlg(this).ShowError(prompt, study);
    return nullptr;
  }
  return job;
}

BOOL CTasksDlg::SelectRow(GXROWCOL row) {
  // Row 0 holds the headings, and FillGrid uses 0 for no selection.
  if (row == 0)
    return FALSE;
  HCStudyManager *study = Study();
  if (!study) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return FALSE;
  }
  HCJob *job = JobOfRow(study, row);
  if (!job)
    return FALSE;
  // A borrowed pointer: the job stays with the study, so OnDelete must clear it before the job is
  // destroyed.
  m_pSelectedJob = job;
  m_grid.ClearSelection();
  m_grid.SelectRange(GxRange::Cells(row, 0, row, TD_SERVER));
  // Only an evaluation has a summary and an error profile, so both controls are greyed for other
  // tasks.
  BOOL evaluation = job->getObjectType() == HC_TYPE_JOB_EVALUATE;
  m_stcSummary.EnableWindow(evaluation);
  m_stcErrorProfile.EnableWindow(evaluation);
  m_grid.Redraw();
  return TRUE;
}

void CTasksDlg::OnGridClickedCell(CGridWnd *, GXROWCOL row, GXROWCOL) {
  if (row > 0)
    SelectRow(row);
}

void CTasksDlg::Changed() {
  FillGrid();
  HcUpdateTaskViews(nullptr);
}

void CTasksDlg::OnAdd() {
  CEditTaskDlg dlg(this);
  if (dlg.DoModal() == IDOK)
    Changed();
}

void CTasksDlg::OnModify() {
  if (!m_pSelectedJob)
    return;
  CEditTaskDlg dlg(this);
  // Presetting the job is the one difference from OnAdd, which leaves it unset.
  dlg.m_pJob = m_pSelectedJob;
  if (dlg.DoModal() == IDOK)
    Changed();
}

void CTasksDlg::OnDelete() {
  HCStudyManager *study = Study();
  if (!study) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return;
  }
  std::vector<GXROWCOL> rows = m_grid.GetSelectedRows();
  GXROWCOL current = 0, col = 0;
  // With no whole row selected, the row of the current cell is deleted instead.
  if (rows.empty() && m_grid.GetCurrentCell(&current, &col))
    rows.push_back(current);
  // Goes from the last row up, because cutting a row shifts those below it. With rows 2 and 5
  // selected, deleting 5 leaves 2 in place, while deleting 2 first would turn 5 into 4.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    GXROWCOL row = *it;
    if (row == 0)
      break;
    m_pSelectedJob = JobOfRow(study, row);
    if (!m_pSelectedJob)
      return;
    HCJob *job = m_pSelectedJob;
    if (study->remove(job) != 0) {
      CString prompt;
      AfxFormatString1(prompt, IDS_HC_TASKS_NOT_DELETED, job->getName().data());
      CErrorDlg(this).ShowError(prompt, study);
      return;
    }
    // The row leaves the grid: it moves to the end, which is cut off.
    std::vector<GXROWCOL> order;
    // With four rows and row 2 deleted, the order becomes 1, 3, 4, 2, and reducing the count to 3
    // drops the deleted one.
    for (GXROWCOL r = 1; r <= m_grid.GetRowCount(); ++r)
      if (r != row)
        order.push_back(r);
    order.push_back(row);
    m_grid.SetReadOnly(false);
    m_grid.ReorderRows(order);
    m_grid.SetRowCount(m_grid.GetRowCount() - 1);
    m_grid.SetReadOnly(true);
    m_pSelectedJob = nullptr;
    // The order matters: the study has let go of the job and the selection is cleared, but the
    // service still gets a live object, which is destroyed only afterwards.
    if (HcGetTaskServices().task_deleted)
      HcGetTaskServices().task_deleted(job);
    HCJob::destroy(job);
  }
  // With no selection left, the refill picks the study's first job.
  m_pSelectedJob = nullptr;
  Changed();
}

void CTasksDlg::OnRun() {
  if (!m_pSelectedJob) {
    AfxMessageBox(IDS_HC_TASKS_SELECT_FIRST, MB_OK);
    return;
  }
  HcRunTask(m_pSelectedJob, this);
  // Refills whatever the outcome of the run, so that the Status and Rows cells show the job's
  // present state.
  Changed();
}

void CTasksDlg::OnStop() {}

void CTasksDlg::OnHelp() { HcShowHelp(IDD_HC_TASKS, this); }

BOOL CTasksDlg::OnHelpInfo(HELPINFO *) {
  OnHelp();
  return TRUE;
}
