// The evaluation results window: the evaluation job's summary table as a
// grid and as a bar chart of its four percentages, with the chart's type,
// transposition and orientation, a value label on the clicked bar, the
// chart popup (copy, a window of its own), printing and resizing.
#include "hcresultviews.h"

#include "hcassistant.h"
#include "hcdialogs.h"
#include "hcreportdlg.h"
#include "hcevaluate.h"
#include "hcjob.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcresultfill.h"
#include "hcres.h"
#include "hcresultviewsint.h"
#include "hcchartpage.h"
#include "hcassistwin.h"
#include "hcstudy.h"

// ---- the application seam, shared by the three windows ----------------------------------------

namespace {
// Callbacks set by the application. Each is tested before it is called, so the windows also work
// with some or all of them unset.
HcResultViewServices rv_services;
} // namespace

void HcSetResultViewServices(const HcResultViewServices &services) { rv_services = services; }

HCStudyManager *hc_rv_study() { return rv_services.study ? rv_services.study() : nullptr; }

// The host a window was given wins; the application's current document is asked only when there is
// none.
CResultWindowHost *hc_rv_window_host(CResultWindowHost *own) {
  if (own)
    return own;
  return rv_services.document ? rv_services.document() : nullptr;
}

// An installed print callback takes over completely. Otherwise the chart is turned into a print
// source and printed as a page, and nothing is printed when no source can be made from it.
void hc_rv_print_chart(CChart2D *chart, const RWCString &title) {
  if (rv_services.print_chart) {
    rv_services.print_chart(chart, title);
    return;
  }
  HcChartPrintSource source;
  if (HcChartSource(chart, nullptr, &source))
    HcPrintChartPage(source, CString(title.data(), static_cast<int>(title.length())), std::string());
}

void hc_rv_print_chart3d(CChart3D *chart, const RWCString &title) {
  if (rv_services.print_chart3d) {
    rv_services.print_chart3d(chart, title);
    return;
  }
  HcChartPrintSource source;
  if (HcChartSource(nullptr, chart, &source))
    HcPrintChartPage(source, CString(title.data(), static_cast<int>(title.length())), std::string());
}

// Does nothing unless both windows exist on screen. The assistant's rectangle is in screen
// coordinates, while the window hands over only its width and height; it is then moved without
// changing its size, its place in the stacking order or the activation.
void HcPlaceBesideAssistant(CWnd *window) {
  CWnd *assistant = rv_services.assistant ? rv_services.assistant() : nullptr;
  if (!window || !window->GetSafeHwnd() || !assistant || !assistant->GetSafeHwnd())
    return;
  CRect a, w;
  assistant->GetWindowRect(&a);
  window->GetWindowRect(&w);
  HcRect ar{a.left, a.top, a.right, a.bottom}, size{0, 0, w.Width(), w.Height()};
  HcRect placed = hc_PlaceBeside(ar, ::GetSystemMetrics(SM_CXSCREEN), size);
  window->SetWindowPos(nullptr, static_cast<int>(placed.left), static_cast<int>(placed.top), 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CString hc_rv_string(UINT id, const char *fallback) {
  CString s;
  if (!s.LoadString(id))
    s = fallback;
  return s;
}

// The string is loaded only to learn whether the resource exists. If it does, the box is opened by
// id; if not, the fallback text is shown with the same id as help context. Returns the button
// pressed.
int hc_rv_message(UINT id, const char *fallback, UINT type) {
  CString s;
  if (s.LoadString(id))
    return AfxMessageBox(id, type);
  return AfxMessageBox(fallback, type, id);
}

// Replaces the first "%1" and the first "%2" of the text. A null argument leaves its placeholder
// standing, and an argument without a placeholder is dropped.
CString hc_rv_format(UINT id, const char *fallback, const char *arg1, const char *arg2) {
  CString out = hc_rv_string(id, fallback);
  std::string s = out.GetString();
  const char *args[2] = {arg1, arg2};
  for (int i = 0; i < 2; ++i) {
    if (!args[i])
      continue;
    std::string key = i == 0 ? "%1" : "%2";
    size_t at = s.find(key);
    if (at != std::string::npos)
      s.replace(at, 2, args[i]);
  }
  return CString(s.c_str());
}

// A modal window only ends its loop here, and the caller of DoModal still holds the object. A
// modeless one must leave the host's list before it is destroyed, because CResultDlg deletes
// itself in PostNcDestroy; the pointer must not be used after this call.
void hc_rv_close(CDialog *window, BOOL modal, CResultWindowHost *doc) {
  if (modal) {
    window->EndDialog(IDCANCEL);
    return;
  }
  if (doc)
    doc->RemoveResultWindow(window);
  window->DestroyWindow();
}

// Swaps sets and points, so 3 sets of 4 points become 4 sets of 3 points. On success the old data
// is freed and the caller's pointer refers to the new data; on FALSE chart and pointer are
// unchanged.
BOOL hc_rv_transpose(XrtHandle chart, XrtData *&data) {
  if (!chart || !data)
    return FALSE;
  XrtData *turned = XrtDataTranspose(data);
  if (!turned)
    return FALSE;
  char **points = nullptr, **sets = nullptr;
  XrtGetValues(chart, XRTN_POINT_LABELS, &points, XRTN_SET_LABELS, &sets, 0);
  // Both label lists are copied first, so that what is passed to the chart does not depend on
  // lists the same call replaces. They are then set crosswise, to follow the data.
  char **old_points = XrtDupStrings(points), **old_sets = XrtDupStrings(sets);
  XrtSetValues(chart, XRTN_DATA, turned, XRTN_POINT_LABELS, old_sets, XRTN_SET_LABELS, old_points, 0);
  XrtFreeStrings(old_points);
  XrtFreeStrings(old_sets);
  XrtDataDestroy(data); // the chart shows the new data by now
  data = turned;
  return TRUE;
}

void hc_rv_min_size(MINMAXINFO *mmi, int width, int height) {
  mmi->ptMinTrackSize.x = width;
  mmi->ptMinTrackSize.y = height;
}

// Clicking into a result window makes its document the active one, so that commands act on the
// study the window belongs to. Losing the activation changes nothing.
void hc_rv_activate(UINT state, CResultWindowHost *doc) {
  if (state != WA_INACTIVE && doc && !doc->IsActiveDocument())
    doc->MakeActiveDocument();
}

std::string hc_rv_name(HCObject *object) {
  if (!object)
    return std::string();
  RWCString name = object->getName();
  return std::string(name.data(), name.length());
}

// ---- what the evaluation, case prediction and ranking windows share ---------------------------

BEGIN_MESSAGE_MAP(CResultDlg, CGridDlg)
ON_WM_GETMINMAXINFO()
ON_WM_ACTIVATE()
ON_WM_HELPINFO()
ON_BN_CLICKED(IDC_HC_VIEW_HELP, OnHelp)
ON_WM_CLOSE()
ON_BN_CLICKED(IDC_HC_VIEW_CLOSE, OnClose)
ON_BN_CLICKED(IDC_HC_VIEW_NEXT, OnNext)
END_MESSAGE_MAP()

CResultDlg::CResultDlg(UINT template_id, BOOL bModal, CResultWindowHost *doc, CWnd *parent)
    : CGridDlg(template_id, parent), m_bModal(bModal), m_pDoc(doc), m_nTemplate(template_id) {}

void CResultDlg::OnGetMinMaxInfo(MINMAXINFO *mmi) {
  hc_rv_min_size(mmi, m_sizeMin.cx, m_sizeMin.cy);
  CGridDlg::OnGetMinMaxInfo(mmi);
}

void CResultDlg::OnActivate(UINT state, CWnd *other, BOOL minimized) {
  CGridDlg::OnActivate(state, other, minimized);
  if (!m_bModal)
    hc_rv_activate(state, m_pDoc);
}

BOOL CResultDlg::OnHelpInfo(HELPINFO *) {
  OnHelp();
  return TRUE;
}

// The dialog template's id also serves as the help topic.
void CResultDlg::OnHelp() { HcShowHelp(m_nTemplate, this); }

void CResultDlg::OnNext() {
  // Set before closing, since a modeless window's object no longer exists when OnClose returns.
  m_bNext = TRUE;
  OnClose();
}

CRect CResultDlg::ChildRect(CWnd *w) {
  CRect r;
  w->GetWindowRect(&r);
  ScreenToClient(&r);
  return r;
}

// Keeps the control's left edge and size and puts its top dy pixels above the bottom of the client
// area: with h 400 and dy 30 the top is at 370. A control the template lacks is skipped, so
// windows with different templates can share this.
void CResultDlg::PlaceFromBottom(int id, int dy, int h, bool show) {
  CWnd *w = GetDlgItem(id);
  if (!w)
    return;
  CRect r = ChildRect(w);
  w->SetWindowPos(nullptr, r.left, h - dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

CWnd *CResultDlg::PlaceChartGroup(int w, int h) {
  CWnd *group = GetDlgItem(IDC_HC_CHART_GROUP);
  if (group) {
    CRect r = ChildRect(group);
    // Leaves 10 pixels free on the right and 3 at the bottom: in a client area 500 wide, a group
    // starting at 10 becomes 480 wide. Showing it is left to the caller.
    group->MoveWindow(r.left, h - 53, w - r.left - 10, 50);
  }
  return group;
}

void CResultDlg::OnClose() { hc_rv_close(this, m_bModal, m_pDoc); }

// Replaces the default, which calls EndDialog; that would only hide a modeless window and leave it
// in the host's list.
void CResultDlg::OnCancel() { OnClose(); }

void CResultDlg::PostNcDestroy() {
  // A modeless window owns itself and must therefore be made with new; a modal one belongs to the
  // code that runs DoModal.
  if (!m_bModal)
    delete this;
}

// ---- the evaluation results window ------------------------------------------------------------

BEGIN_MESSAGE_MAP(CEvaluationDlg, CResultDlg)
ON_WM_SIZE()
ON_WM_RBUTTONDOWN()
ON_BN_CLICKED(IDC_HC_VIEW_PRINT, OnPrint)
ON_BN_CLICKED(IDC_HC_VIEW_REPORT, OnReport)
ON_BN_CLICKED(IDC_HC_CHART_BAR, OnChartType)
ON_BN_CLICKED(IDC_HC_CHART_PIE, OnChartType)
ON_BN_CLICKED(IDC_HC_CHART_PLOT, OnChartType)
ON_BN_CLICKED(IDC_HC_CHART_TRANSPOSE, OnTranspose)
ON_BN_CLICKED(IDC_HC_CHART_INVERSE, OnInverse)
ON_COMMAND(ID_HC_CHART_COPY, OnCopyChart)
ON_COMMAND(ID_HC_CHART_WINDOW, OnChartWindow)
ON_MESSAGE(XRT_MSG_POINTER, OnChartClick)
END_MESSAGE_MAP()

CEvaluationDlg::CEvaluationDlg(BOOL bModal, HCJob *job, CResultWindowHost *doc, CWnd *parent)
    : CResultDlg(IDD_HC_EVALUATION, bModal, doc, parent), m_pJob(job), m_pChart(new CChart2D), m_grid(this) {
  // A modeless window is created right here, so OnInitDialog runs before the constructor returns
  // and every member it uses must be initialised by then. A modal one waits for DoModal.
  if (!bModal)
    Create(IDD_HC_EVALUATION, parent);
}

CEvaluationDlg::~CEvaluationDlg() {
  // The label goes first, since it is a text area of the chart; the chart goes before the data it
  // shows, and the font last, when no label can use it.
  RemoveValueLabel();
  delete m_pChart; // its window and its chart
  m_pChart = nullptr;
  XrtDataDestroy(m_pChartData);
  m_pChartData = nullptr;
  if (m_hLabelFont)
    ::DeleteObject(m_hLabelFont);
}

void CEvaluationDlg::DoDataExchange(CDataExchange *dx) {
  CGridDlg::DoDataExchange(dx);
  DDX_Radio(dx, IDC_HC_CHART_BAR, m_nChartType);
  DDX_Check(dx, IDC_HC_CHART_TRANSPOSE, m_bTranspose);
  DDX_Check(dx, IDC_HC_CHART_INVERSE, m_bInverse);
}

BOOL CEvaluationDlg::OnInitDialog() {
  CGridDlg::OnInitDialog();
  CenterWindow();
  // The grid must be attached to its control before it is set up and filled by LoadResults.
  m_grid.SubclassGrid(IDC_HC_RESULTS_GRID, this);
  m_grid.Initialize();
  if (CWnd *area = GetDlgItem(IDC_HC_CHART_AREA)) {
    CRect r;
    area->GetWindowRect(&r);
    ScreenToClient(&r);
    // Created without WS_VISIBLE over the placeholder control: the chart stays hidden until
    // LoadResults has something to show.
    if (!m_pChart->Create(nullptr, WS_CHILD, r, this, 0))
      hc_rv_message(IDS_CHART2D_NOT_CREATED, "The 2D chart cannot be created.", MB_OK);
    CRect client;
    area->GetClientRect(&client);
    // The size at opening. It is not updated on resizing, and a chart window opened from here
    // starts from it.
    m_sizeChart = CSize(client.Width(), client.Height());
  }
  SetupChart();
  CRect w;
  GetWindowRect(&w);
  // The size from the template becomes the smallest the user can drag the window to.
  m_sizeMin = CSize(w.Width(), w.Height());
  HcPlaceBesideAssistant(this);
  LoadResults();
  m_grid.SetReadOnly(true);
  if (m_bModal) {
    if (CWnd *next = GetDlgItem(IDC_HC_VIEW_NEXT)) {
      next->EnableWindow(TRUE);
      next->ShowWindow(SW_SHOW);
    }
  }
  UpdateData(FALSE);
  return TRUE;
}

void CEvaluationDlg::SetupChart() { hc_SetupResultChart(m_pChart ? m_pChart->m_hChart : nullptr); }

void CEvaluationDlg::LoadResults() {
  CWaitCursor wait;
  HCModel *model = m_pJob ? m_pJob->getModel() : nullptr;
  if (!model) {
    hc_rv_message(IDS_HC_RV_NO_EVAL_MODEL, "No model has been associated with the Evaluation Task.", MB_OK);
    return;
  }
  RWCString output;
  model->getOutputFieldName(output);
  // FillResults has already told the user what went wrong, so this just leaves, with the chart
  // still hidden and without a header.
  if (FillResults(std::string_view(output.data(), output.length())) != 0)
    return;
  if (m_pChart && m_pChart->m_hChart) {
    std::string header = hc_rv_format(IDS_HC_RV_EVAL_HEADER, "Evaluation Results (%) for %1", output.data(),
                                      nullptr)
                             .GetString();
    // The chart library takes the header as a list of lines ended by null.
    char *lines[2] = {const_cast<char *>(header.c_str()), nullptr};
    XrtSetValues(m_pChart->m_hChart, XRTN_HEADER_STRINGS, lines, 0);
    m_pChart->ShowWindow(SW_SHOW);
  }
}

// Fills grid and chart from the evaluation's summary table; 0, or 0xFFFF after a message. The grid
// is emptied first, so a failure leaves it empty, while the chart keeps its former data.
unsigned CEvaluationDlg::FillResults(std::string_view output_name) {
  m_grid.SetRowCount(0);
  m_grid.SetColCount(0);
  if (!hc_rv_study()) {
    hc_rv_message(IDS_HC_NO_ACTIVE_STUDY, "The active study cannot be accessed.", MB_OK);
    return 0xFFFF;
  }
  if (!m_pJob) {
    hc_rv_message(IDS_HC_RV_RUN_EVALUATION, "An Evaluation task must be run before you can view Evaluation results.",
                  MB_OK);
    return 0xFFFF;
  }
  // The type is tested before the cast, because m_pJob may be another kind of job; that case gets
  // the same message as an evaluation without a summary.
  HCLogicalDataSource *summary = m_pJob->getObjectType() == HC_TYPE_JOB_EVALUATE
                                     ? static_cast<HCJobEvaluate *>(m_pJob)->getSummaryLDS()
                                     : nullptr;
  if (!summary) {
    hc_rv_message(IDS_HC_RV_NO_SUMMARY, "No summary result file has been associated with the Evaluation task.",
                  MB_OK);
    return 0xFFFF;
  }
  HCOutputMask mask;
  summary->getMaskAll(mask);
  HCLogicalDataSourceIterator it(*summary, mask);
  HcEvalChart filled;
  long n = hc_FillEvaluationFrom(it, output_name, m_grid, filled);
  // A negative count means that reading failed, and the iterator is handed to the error dialog for
  // the details. Zero rows is no error; only the fitting of the columns is left out.
  if (n < 0) {
    CErrorDlg error(nullptr);
    error.ShowErrorId(IDS_HC_RV_NO_RESULTS, &it);
    return 0xFFFF;
  }
  if (n > 0)
    m_grid.FitToContents(GxRange::Table());
  XrtHandle chart = m_pChart ? m_pChart->m_hChart : nullptr;
  // The label stands for a set and point of the old data, so it must go before the chart changes.
  RemoveValueLabel();
  hc_ApplyEvaluationChart(chart, filled);
  XrtDataDestroy(m_pChartData); // the chart shows the new data by now
  // From here the window owns the new data and frees it at the next fill, transposition or in the
  // destructor.
  m_pChartData = filled.data;
  m_grid.Redraw();
  return 0;
}

void CEvaluationDlg::OnChartType() {
  UpdateData(TRUE);
  static const int types[3] = {XRT_TYPE_BAR, XRT_TYPE_PIE, XRT_TYPE_PLOT};
  // The order follows the radio buttons. An index outside 0 to 2, such as -1 when no button is
  // set, gives the bar chart.
  int type = types[m_nChartType >= 0 && m_nChartType < 3 ? m_nChartType : 0];
  if (m_pChart && m_pChart->m_hChart) {
    XrtSetValues(m_pChart->m_hChart, XRTN_TYPE, type, 0);
    m_pChart->Invalidate(FALSE);
  }
  if (CWnd *inverse = GetDlgItem(IDC_HC_CHART_INVERSE))
    inverse->EnableWindow(type != XRT_TYPE_PIE);
}

void CEvaluationDlg::OnTranspose() {
  UpdateData(TRUE);
  CWaitCursor wait;
  // Set and point numbers change places below, so a label left standing would belong to the wrong
  // bar.
  RemoveValueLabel();
  // Each click turns the data now shown, whatever the check box says, so a second click brings
  // back the first layout.
  if (hc_rv_transpose(m_pChart ? m_pChart->m_hChart : nullptr, m_pChartData))
    m_pChart->Invalidate(FALSE);
}

void CEvaluationDlg::OnInverse() {
  UpdateData(TRUE);
  if (m_pChart && m_pChart->m_hChart) {
    RemoveValueLabel();
    XrtSetValues(m_pChart->m_hChart, XRTN_INVERT, m_bInverse ? 1 : 0, 0);
    m_pChart->Invalidate(FALSE);
  }
}

LRESULT CEvaluationDlg::OnChartClick(WPARAM, LPARAM lParam) {
  const POINT *p = reinterpret_cast<const POINT *>(lParam);
  XrtHandle chart = m_pChart ? m_pChart->m_hChart : nullptr;
  if (p && chart) {
    XrtPickResult pick = {};
    int region = XrtPick(chart, 1, p->x, p->y, &pick, XRT_FOCUS_XY);
    // Distance 0 means the pointer is on the element itself. A click beside the bars or outside
    // the graph takes the label away.
    if (region == XRT_RGN_IN_GRAPH && pick.distance == 0)
      ShowValueLabel(pick.set, pick.point);
    else
      RemoveValueLabel();
  }
  UpdateData(FALSE);
  return 1;
}

void CEvaluationDlg::ShowValueLabel(int set, int point) {
  if (m_pValueLabel) {
    // A second click on the labelled bar leaves its label alone; another bar first loses the old
    // one, as only one label exists at a time.
    if (set == m_nLabelSet && point == m_nLabelPoint)
      return;
    RemoveValueLabel();
  }
  XrtHandle chart = m_pChart ? m_pChart->m_hChart : nullptr;
  if (!chart || !m_pChartData)
    return;
  XrtPickResult at = {};
  // Turns set and point back into a position on the chart, where the label is then placed.
  if (XrtUnpick(chart, 1, set, point, &at) != 0)
    return;
  if (set > XrtDataGetLastSet(m_pChartData) || point > XrtDataGetLastPoint(m_pChartData, set))
    return;
  double y = 0.0;
  if (XrtDataGetYElementIndirect(m_pChartData, set, point, &y) != 0)
    return;
  std::string text = hc_ValueLabelText(y);
  // Made at the first label and kept for later ones; the destructor deletes it.
  if (!m_hLabelFont)
    m_hLabelFont = ::CreateFontA(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, nullptr);
  if (!m_hLabelFont) {
    hc_rv_message(IDS_HC_RV_LABEL_FONT, "The font for displaying a label cannot be created.",
                  MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  m_pValueLabel = XrtTextAreaCreate(chart);
  if (!m_pValueLabel)
    return;
  // The arguments are variadic and end with 0, so each value needs exactly the type its resource
  // expects; hence the casts of font and colour.
  XrtTextAreaSetValues(m_pValueLabel, XRTN_TEXT_X, at.x, XRTN_TEXT_Y, at.y, XRTN_TEXT_STRING, text.c_str(),
                       XRTN_TEXT_FONT, static_cast<void *>(m_hLabelFont), XRTN_TEXT_FILL,
                       static_cast<int>(RGB(204, 204, 255)), XRTN_TEXT_SHOW, 1, 0);
  m_nLabelSet = set;
  m_nLabelPoint = point;
  m_pChart->Invalidate(FALSE);
}

// May be called with no label showing. The window handle is tested because the destructor also
// comes here, when the chart's window may be gone.
void CEvaluationDlg::RemoveValueLabel() {
  if (!m_pValueLabel)
    return;
  XrtTextAreaDestroy(m_pValueLabel);
  m_pValueLabel = nullptr;
  m_nLabelSet = m_nLabelPoint = -1;
  if (m_pChart && m_pChart->GetSafeHwnd())
    m_pChart->Invalidate(FALSE);
}

void hc_rv_chart_popup(CWnd *view, UINT flags, CPoint point) {
  CWnd *area = view->GetDlgItem(IDC_HC_CHART_AREA);
  // The flags must be the right button alone: with Shift or Ctrl held no popup appears.
  if (flags != MK_RBUTTON || !area)
    return;
  CPoint screen = point;
  view->ClientToScreen(&screen);
  CRect r;
  area->GetWindowRect(&r);
  // Click and chart area are compared in screen coordinates, with the border pixels left out.
  if (screen.x <= r.left || screen.x >= r.right - 1 || screen.y <= r.top || screen.y >= r.bottom - 1)
    return;
  CMenu menu;
  if (!menu.LoadMenu(IDR_HC_POPUPS))
    return;
  // The sixth popup of the resource, counted from 0; inserting one before it in the menu would
  // bring up the wrong popup here.
  if (CMenu *popup = menu.GetSubMenu(5))
    popup->TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, view);
}

void CEvaluationDlg::OnRButtonDown(UINT flags, CPoint point) { hc_rv_chart_popup(this, flags, point); }

void CEvaluationDlg::OnCopyChart() {
  // Removed first, so that the label does not appear in the copied picture.
  RemoveValueLabel();
  if (!m_pChart || !m_pChart->m_hChart || !XrtDrawToClipboard(m_pChart->m_hChart, XRT_FORMAT_BITMAP))
    hc_rv_message(IDS_HC_RV_NO_CLIPBOARD, "The chart cannot be copied to the clipboard.", MB_OK);
}

void CEvaluationDlg::OnChartWindow() {
  RemoveValueLabel();
  CResultWindowHost *host = hc_rv_window_host(m_pDoc);
  auto *window = new CChartDlg(m_pChart, m_sizeChart.cx, m_sizeChart.cy, host);
  if (host)
    host->AddResultWindow(window);
}

void CEvaluationDlg::OnPrint() {
  if (!m_pChart) {
    hc_rv_message(IDS_HC_RV_NO_CHART_PRINT, "The chart cannot be printed.", MB_OK);
    return;
  }
  if (!m_grid.GetSafeHwnd()) {
    hc_rv_message(IDS_HC_RV_NO_GRID_PRINT, "The grid cannot be printed.", MB_OK);
    return;
  }
  std::string name = hc_rv_name(m_pJob ? m_pJob->getModel() : nullptr);
  CString title = hc_rv_format(IDS_HC_RV_EVAL_TITLE, "Evaluation View for the model '%1'", name.c_str(), nullptr);
  hc_rv_message(IDS_HC_RV_PRINT_BOTH,
                "To print the chart and grid, click OK in next dialogs; To print only the grid, click Cancel in "
                "next dialog to access a different dialog.",
                MB_OK | MB_ICONINFORMATION);
  RemoveValueLabel();
  RWCString t(title.GetString());
  // Chart and grid are printed one after the other, each with its own dialog; cancelling the chart
  // does not stop the grid, as the message above promises.
  hc_rv_print_chart(m_pChart, t);
  m_grid.PrintGrid(t, RWCString(""));
}

namespace {

// The evaluation page's own part: the characteristics, the results line,
// the grid and the chart.
short rv_evaluation_page(HCReport *report, const RWCString &, void *context) {
  // The context is the window that OnReport passes. OnReport goes on only with a job that has a
  // model, which is why the job is used here without a test.
  auto *view = static_cast<CEvaluationDlg *>(context);
  HCJob *job = view->m_pJob;
  std::vector<HcReportItem> items;
  if (HCStudyManager *study = hc_rv_study())
    items.push_back({HC_TERM_STUDY, hc_StudyItemText(study->getTitle().data(), study->getPath().data())});
  if (HCLogicalDataSource *input = job->getInputLDS())
    items.push_back({HC_TERM_INPUT_TABLE, hc_InputTableItemText(hc_rv_name(input), job->getInputMask())});
  if (HCModel *model = job->getModel())
    items.push_back({HC_TERM_MODEL, hc_rv_name(model)});
  if (job->getObjectType() == HC_TYPE_JOB_EVALUATE) {
    auto *evaluation = static_cast<HCJobEvaluate *>(job);
    if (HCLogicalDataSource *result = evaluation->getResultLDS())
      items.push_back({HC_TERM_OUTPUT_TABLE, hc_rv_name(result)});
    if (HCLogicalDataSource *summary = evaluation->getSummaryLDS())
      items.push_back({HC_TERM_SUMMARY_OUTPUT_TABLE, hc_rv_name(summary)});
    if (HCModel *profile = evaluation->getErrorProfileModel())
      items.push_back({HC_TERM_ERROR_PROFILE_MODEL, hc_rv_name(profile)});
  }
  short status = hc_WriteViewCharacteristics(report, HC_TERM_EVALUATION_VIEW, "an ", items);
  // The states are combined with OR, so every part is still written after one fails and the
  // failure shows in the result.
  status = static_cast<short>(status | hc_WriteEvaluationResultsLine(report));
  status = static_cast<short>(status | CReportInfoDlg::WriteGridToReport(report, &view->m_grid));
  view->RemoveValueLabel();
  return static_cast<short>(status | CReportInfoDlg::WriteChart2DToReport(report, view->m_pChart));
}

} // namespace

void CEvaluationDlg::OnReport() {
  HCModel *model = m_pJob ? m_pJob->getModel() : nullptr;
  if (!model) {
    hc_rv_message(IDS_HC_RV_NO_EVAL_MODEL, "No model has been associated with the Evaluation Task.", MB_OK);
    return;
  }
  std::string name = hc_rv_name(model);
  CString title = name.empty() ? hc_rv_string(IDS_HC_RV_EVAL_PAGE, "Evaluation View")
                               : hc_rv_string(IDS_HC_RV_EVAL_PAGE_OF, "Evaluation View of ") + name.c_str();
  HcAddViewPage(this, HC_REPORT_SECTION_EVALUATION, RWCString(title.GetString()), rv_evaluation_page, this);
}

// Also runs while controls are still missing, so each is looked up and tested. The buttons keep
// their distance from the bottom edge, and chart and grid take up the rest.
void CEvaluationDlg::OnSize(UINT type, int cx, int cy) {
  CGridDlg::OnSize(type, cx, cy);
  const int W = cx, H = cy;
  auto place = [&](int id, int dy, bool show) { PlaceFromBottom(id, dy, H, show); };
  for (int id : {IDC_HC_VIEW_CLOSE, IDC_HC_VIEW_HELP, IDC_HC_VIEW_PRINT, IDC_HC_VIEW_REPORT})
    place(id, 30, true);
  // Only a modal window has a use for Next, so it is hidden in a modeless one.
  place(IDC_HC_VIEW_NEXT, 30, m_bModal != 0);
  if (CWnd *group = PlaceChartGroup(W, H))
    group->ShowWindow(SW_SHOW);
  place(IDC_HC_CHART_BAR, 36, true);
  place(IDC_HC_CHART_PIE, 36, true);
  place(IDC_HC_CHART_PLOT, 20, true);
  place(IDC_HC_CHART_TRANSPOSE, 37, true);
  place(IDC_HC_CHART_INVERSE, 21, true);
  CWnd *area = GetDlgItem(IDC_HC_CHART_AREA);
  if (!area)
    return;
  CRect a = ChildRect(area);
  const int X = a.left, T = a.top;
  // The top edge T stays fixed and the height follows the window: for 600 by 500 with X 10 and T
  // 200, the area is 580 by 233 and ends 67 pixels above the bottom, clear of the chart group.
  area->MoveWindow(X, T, W - X - 10, H - 67 - T);
  if (m_pChart && m_pChart->GetSafeHwnd())
    m_pChart->MoveWindow(X + 2, T, W - X - 12, H - 69 - T);
  if (m_grid.GetSafeHwnd())
    m_grid.MoveWindow(X, 15, W - X - 10, T - 30);
  InvalidateRect(nullptr, FALSE);
}
