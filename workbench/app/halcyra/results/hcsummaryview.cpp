// The data distribution summary window: every field of a model with its
// use, type, values and their counts, and its binning limits.
#include "hcresultviews.h"

#include "hcassistant.h"
#include "hcdialogs.h"
#include "hcjob.h"
#include "hclds.h"
#include "hcreportdlg.h"
#include "hcfield.h"
#include "hcmodelobj.h"
#include "hcres.h"
#include "hcresultfill.h"
#include "hcresultviewsint.h"
#include "hcstudy.h"

// Shows a model's fields and their data distribution in a read-only grid, which can be printed or
// added to a report as a page. OnInitDialog gathers the rows from the model and the active study's
// topic, fills the grid and then records the sizes that OnSize and OnGetMinMaxInfo work from. The
// class derives from CGridDlg, not CResultDlg, so it handles activation, help, minimum size and
// closing itself. It lives on the heap: closing destroys the window, and PostNcDestroy then
// deletes the object.
BEGIN_MESSAGE_MAP(CDataSummaryDlg, CGridDlg)
ON_WM_SIZE()
ON_WM_GETMINMAXINFO()
ON_WM_ACTIVATE()
ON_WM_HELPINFO()
ON_WM_CLOSE()
ON_BN_CLICKED(IDC_HC_VIEW_HELP, OnHelp)
ON_BN_CLICKED(IDC_HC_SUMMARY_PRINT, OnPrint)
ON_BN_CLICKED(IDC_HC_VIEW_REPORT, OnReport)
END_MESSAGE_MAP()

CDataSummaryDlg::CDataSummaryDlg(HCModel *model, CResultWindowHost *doc, CWnd *parent)
    : CGridDlg(IDD_HC_DATA_SUMMARY, parent), m_pGrid(new CGridWnd(this)), m_pModel(model), m_pDoc(doc) {
  // OnInitDialog runs inside this call, so the grid object and the model must already be in place
  // from the initializer list.
  Create(IDD_HC_DATA_SUMMARY, parent);
}

CDataSummaryDlg::~CDataSummaryDlg() {
  delete m_pGrid;
  m_pGrid = nullptr;
}

BOOL CDataSummaryDlg::OnInitDialog() {
  CGridDlg::OnInitDialog();
  {
    CWaitCursor wait;
    m_pGrid->SubclassGrid(IDC_HC_SUMMARY_GRID, this);
    m_pGrid->Initialize();
    m_pGrid->SetUndoRecording(false);
    m_pGrid->SetRowCount(0);
    m_pGrid->SetColCount(HC_SUMMARY_COLUMNS);
    // Holds back repainting while the rows go in; the unlock and the Redraw below show the
    // finished grid in one step.
    m_pGrid->SetLockUpdate(true);
    HCStudyManager *study = hc_rv_study();
    HCTopic *topic = study ? study->getTopic() : nullptr;
    if (!study) {
      hc_rv_message(IDS_HC_NO_ACTIVE_STUDY, "The active study cannot be accessed.", MB_OK);
    } else if (!m_pModel) {
      hc_rv_message(IDS_HC_RV_SUMMARY_NO_MODEL, "Please select a model to use for the Data Distribution Summary.",
                    MB_OK);
    }
    std::vector<HcSummaryField> fields;
    if (study && m_pModel && topic)
      fields = hc_GatherDataSummary(*m_pModel, *topic);
    // Without a study, model or topic the list is empty and the window still opens.
    hc_FillDataSummary(fields, *m_pGrid);
    m_pGrid->FitToContents(GxRange::Table());
    m_pGrid->SetLockUpdate(false);
    m_pGrid->SetReadOnly(true);
    m_pGrid->Redraw();
  }
  CRect client, w;
  GetClientRect(&client);
  GetWindowRect(&w);
  // OnSize does nothing while these are 0, so sizing messages sent during creation cannot move the
  // controls; from here on it works with differences from this layout.
  m_nPrevWidth = client.Width();
  m_nPrevHeight = client.Height();
  m_nMinTrackWidth = w.Width();
  m_nMinTrackHeight = w.Height();
  HcPlaceBesideAssistant(this);
  return TRUE;
}

void CDataSummaryDlg::OnSize(UINT type, int cx, int cy) {
  CGridDlg::OnSize(type, cx, cy);
  // A minimized window reports 0 by 0. Returning before the previous size is overwritten lets the
  // restore be measured against the last real size.
  if (m_nPrevWidth <= 0 || m_nPrevHeight <= 0 || cx <= 0 || cy <= 0)
    return;
  // Widths scale, heights shift. Going from 400 by 300 to 600 by 340 gives f = 1.5 and d = 40: a
  // grid from 10 to 390 then runs from 15 to 585 and grows 40 pixels taller, while the buttons
  // move down 40 and keep their left edge.
  const double f = static_cast<double>(cx) / m_nPrevWidth;
  const int d = cy - m_nPrevHeight;
  if (m_pGrid && m_pGrid->GetSafeHwnd()) {
    CRect r;
    m_pGrid->GetWindowRect(&r);
    ScreenToClient(&r);
    const int left = static_cast<int>(r.left * f), right = static_cast<int>(r.right * f);
    m_pGrid->MoveWindow(left, r.top, right - left, r.Height() + d);
  }
  for (int id : {IDOK, IDC_HC_VIEW_HELP, IDC_HC_SUMMARY_PRINT, IDC_HC_VIEW_REPORT}) {
    CWnd *w = GetDlgItem(id);
    if (!w)
      continue;
    CRect r;
    w->GetWindowRect(&r);
    ScreenToClient(&r);
    w->SetWindowPos(nullptr, r.left, r.top + d, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  m_nPrevWidth = cx;
  m_nPrevHeight = cy;
  InvalidateRect(nullptr, FALSE);
}

void CDataSummaryDlg::OnGetMinMaxInfo(MINMAXINFO *mmi) {
  hc_rv_min_size(mmi, m_nMinTrackWidth, m_nMinTrackHeight);
  CGridDlg::OnGetMinMaxInfo(mmi);
}

void CDataSummaryDlg::OnActivate(UINT state, CWnd *other, BOOL minimized) {
  CGridDlg::OnActivate(state, other, minimized);
  hc_rv_activate(state, m_pDoc);
}

BOOL CDataSummaryDlg::OnHelpInfo(HELPINFO *) {
  OnHelp();
  return TRUE;
}

void CDataSummaryDlg::OnHelp() { HcShowHelp(IDD_HC_DATA_SUMMARY, this); }

void CDataSummaryDlg::OnPrint() {
  if (!m_pGrid || !m_pGrid->GetSafeHwnd()) {
    hc_rv_message(IDS_HC_RV_NO_GRID_PRINT, "The grid cannot be printed.", MB_OK);
    return;
  }
  std::string name = hc_rv_name(m_pModel);
  CString title =
      hc_rv_format(IDS_HC_RV_SUMMARY_TITLE, "Data Distribution Summary for the model '%1'", name.c_str(), nullptr);
  m_pGrid->PrintGrid(RWCString(title.GetString()), RWCString(""));
}

namespace {

// The summary page's own part: the characteristics (the study, the model,
// the input table of every discovery task of the model), the grid's line
// and the grid.
short rv_summary_page(HCReport *report, const RWCString &, void *context) {
  // The context is the dialog that OnReport passed as the last argument of HcAddViewPage.
  auto *view = static_cast<CDataSummaryDlg *>(context);
  std::vector<HcReportItem> items;
  HCStudyManager *study = hc_rv_study();
  if (study)
    items.push_back({HC_TERM_STUDY, hc_StudyItemText(study->getTitle().data(), study->getPath().data())});
  items.push_back({HC_TERM_MODEL, hc_rv_name(view->m_pModel)});
  if (study) {
    HCStudyIterator it(*study, HC_TYPE_JOB_DISCOVERY);
    HCJob *job = nullptr;
    // The iterator walks the discovery jobs of the whole study, so each is matched against this
    // window's model; a job without an input table adds no item.
    while (it.getNextJob(job) == 0 && job) {
      HCLogicalDataSource *input = job->getInputLDS();
      if (job->getModel() == view->m_pModel && input)
        items.push_back({HC_TERM_INPUT_TABLE, hc_InputTableItemText(hc_rv_name(input), job->getInputMask())});
    }
  }
  short status = hc_WriteViewCharacteristics(report, HC_TERM_DATA_SUMMARY, "a ", items);
  // The statuses are combined with OR, so a nonzero one from an earlier step is kept while the
  // later steps still run.
  status = static_cast<short>(status | hc_WriteSummaryGridLine(report));
  return static_cast<short>(status | CReportInfoDlg::WriteGridToReport(report, view->m_pGrid));
}

} // namespace

void CDataSummaryDlg::OnReport() {
  // A nameless model gets the plain title, since the other text ends in "of " and needs a name
  // after it.
  std::string name = hc_rv_name(m_pModel);
  CString title = name.empty() ? hc_rv_string(IDS_HC_RV_SUMMARY_PAGE, "Data Summary")
                               : hc_rv_string(IDS_HC_RV_SUMMARY_PAGE_OF, "Data Summary of ") + name.c_str();
  HcAddViewPage(this, HC_REPORT_SECTION_DATA_SUMMARY, RWCString(title.GetString()), rv_summary_page, this);
}

// "Cl&ose" and the close box: the grid window goes first.
void CDataSummaryDlg::OnOK() {
  if (m_pGrid && m_pGrid->GetSafeHwnd())
    m_pGrid->DestroyWindow();
  OnCancel();
}

void CDataSummaryDlg::OnClose() { OnOK(); }

// Replaces the CDialog handler, whose EndDialog would only hide a modeless window. The FALSE
// selects the modeless path, which takes the window off its document's list and destroys it.
void CDataSummaryDlg::OnCancel() { hc_rv_close(this, FALSE, m_pDoc); }

// Runs after the window's last message, so no member may be touched afterwards; the object must
// have been made with new.
void CDataSummaryDlg::PostNcDestroy() { delete this; }
