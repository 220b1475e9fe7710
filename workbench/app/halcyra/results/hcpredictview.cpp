// The case prediction window and the prediction influence window: a case
// described in the criteria grid, predicted by the model for one case or
// for every known value of a chosen field, shown as a results grid or a
// 2D/3D chart; the model's explanations kept in a table of the window's
// own.
#include "hcresultviews.h"

#include "hcascii.h"
#include "hcassistant.h"
#include "hcbinner.h"
#include "hcdialogs.h"
#include "hcexample.h"
#include "hcfield.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcpredictfill.h"
#include "hcres.h"
#include "hcresultfill.h"
#include "hcresultviewsint.h"
#include "hcstudy.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A name for an explanation table that no object of the study has yet;
// its file is the name with ".tmp" in the study directory.
std::string pv_why_name(HCStudyManager &study) {
  // The number goes up before it is used, so the first name tried is "_why_1", and a name that is
  // already taken just sends the loop on to the next. The counter is shared by the windows of this
  // process and has no lock, so calls belong on one thread.
  static unsigned counter = 0;
  for (;;) {
    std::string name = "_why_" + std::to_string(++counter);
    if (!study.getObject(RWCString(name.c_str()), 4))
      return name;
  }
}

// Keeps the order of the predictions, one text for each. No predictions give an empty vector, so a
// caller must check for that before it reads texts[0].
std::vector<HcPredictionText> pv_texts(const HCPredictionRWGOrderedVector &predictions) {
  std::vector<HcPredictionText> texts;
  for (unsigned i = 0; i < predictions.entries(); ++i)
    texts.push_back(hc_PredictionText(predictions[i]));
  return texts;
}

// Takes a null pointer or a window whose creation failed and does nothing, so callers can pass
// either chart without checking that it was created.
void pv_show(CWnd *w, bool show) {
  if (w && w->GetSafeHwnd())
    w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void pv_enable(CWnd *dlg, int id, bool on) {
  if (CWnd *w = dlg->GetDlgItem(id))
    w->EnableWindow(on);
}

// The model's values of a field as the window lists them: a number
// field's bins and numbers in value order, without missing values
// (hc_CaseValues).
void pv_case_values(HCField *field, HCStringArray &values) {
  // The array is both input and output. Its texts are copied out here because the reshape and the
  // assignments at the end overwrite it.
  std::vector<std::string> given, bins;
  for (unsigned v = 0; v < values.length(); ++v)
    given.emplace_back(values[v].data(), values[v].length());
  const bool number = field && field->getFieldType() == HCFieldNumber;
  // Bins are gathered for number fields that have a binner; otherwise the list stays empty and
  // hc_CaseValues works from the given values alone. A null field counts as not being a number.
  if (HCBinner *binner = number ? field->getBinner() : nullptr) {
    RWCString name;
    // The name of bin zero, if there is one, goes ahead of the numbered bins. A bin whose name
    // cannot be had is left out rather than listed blank.
    if (binner->isBinZero() && binner->getBinZeroName(name) == 0)
      bins.push_back(name.str());
    for (short b = 0; b < binner->getBinsNumber(); ++b)
      if (binner->getBinName(b, name) == 0)
        bins.push_back(name.str());
  }
  std::vector<std::string> listed = hc_CaseValues(given, number, bins);
  values.reshape(static_cast<unsigned>(listed.size()));
  for (size_t i = 0; i < listed.size(); ++i)
    values(static_cast<unsigned>(i)) = RWCString(listed[i].c_str());
}

} // namespace

// Some buttons share a handler, which reads the new state through UpdateData instead of being told
// which button was pressed. The Apply button also serves as the cancel button during a run, so
// OnApply can be entered a second time while the first call is still working.
BEGIN_MESSAGE_MAP(CCasePredictionDlg, CResultDlg)
ON_WM_SIZE()
ON_WM_RBUTTONDOWN()
ON_BN_CLICKED(IDC_HC_CP_APPLY, OnApply)
ON_BN_CLICKED(IDC_HC_VIEW_PRINT, OnPrint)
ON_BN_CLICKED(IDC_HC_CP_SINGLE, OnCaseMode)
ON_BN_CLICKED(IDC_HC_CP_ALL, OnCaseMode)
ON_BN_CLICKED(IDC_HC_CP_CHART, OnDisplayMode)
ON_BN_CLICKED(IDC_HC_CP_GRID, OnDisplayMode)
ON_BN_CLICKED(IDC_HC_CHART_BAR, OnChartType)
ON_BN_CLICKED(IDC_HC_CHART_PIE, OnChartType)
ON_BN_CLICKED(IDC_HC_CHART_PLOT, OnChartType)
ON_BN_CLICKED(IDC_HC_CHART_SURFACE, OnChartType)
ON_BN_CLICKED(IDC_HC_CHART_TRANSPOSE, OnTranspose)
ON_BN_CLICKED(IDC_HC_CHART_INVERSE, OnInverse)
ON_BN_CLICKED(IDC_HC_CP_WHY, OnWhy)
ON_COMMAND(ID_HC_CHART_COPY, OnCopyChart)
ON_COMMAND(ID_HC_CHART_WINDOW, OnChartWindow)
ON_MESSAGE(XRT_MSG_POINTER, OnChartClick)
ON_WM_CLOSE()
ON_BN_CLICKED(IDC_HC_VIEW_CLOSE, OnCloseView)
END_MESSAGE_MAP()

CCasePredictionDlg::CCasePredictionDlg(BOOL bModal, HCModel *model, CResultWindowHost *doc, CWnd *parent)
    : CResultDlg(IDD_HC_CASE_PREDICTION, bModal, doc, parent), m_pChart(new CChart2D), m_pChart3D(new CChart3D),
      m_gridCriteria(this), m_gridResults(this), m_pModel(model) {
  // A modeless window is created right here, so OnInitDialog runs before the constructor returns.
  // The model and the two chart objects must therefore be set in the initialiser list. A modal
  // window is left for DoModal to create.
  if (!bModal)
    Create(IDD_HC_CASE_PREDICTION, parent);
}

CCasePredictionDlg::~CCasePredictionDlg() {
  // PostNcDestroy normally has dropped the table already, and this second call then finds null
  // pointers and does nothing. It matters when the object is deleted without its window having
  // been destroyed.
  DropWhyTable();
  delete m_pChart;
  delete m_pChart3D;
  // The data sets go after the chart objects that displayed them, so no chart is left holding
  // freed data.
  XrtDataDestroy(m_pChartData);
  Xrt3dDestroyData(m_pChart3DData, 1);
}

void CCasePredictionDlg::DoDataExchange(CDataExchange *dx) {
  CGridDlg::DoDataExchange(dx);
  DDX_Text(dx, IDC_HC_CP_PREDICTED, m_strPredicted);
  // The radio members hold zero-based positions in their groups. For the chart type 0 is bar, 1
  // pie, 2 plot and 3 surface; m_bAllCases is 0 for one case and 1 for all; m_bGrid is 0 for the
  // chart and 1 for the grid.
  DDX_Radio(dx, IDC_HC_CHART_BAR, m_nChartType);
  DDX_Radio(dx, IDC_HC_CP_SINGLE, m_bAllCases);
  DDX_Check(dx, IDC_HC_CHART_TRANSPOSE, m_bTranspose);
  DDX_Check(dx, IDC_HC_CHART_INVERSE, m_bInverse);
  DDX_Text(dx, IDC_HC_CP_SCORE, m_strScore);
  DDX_Radio(dx, IDC_HC_CP_CHART, m_bGrid);
}

BOOL CCasePredictionDlg::OnInitDialog() {
  CGridDlg::OnInitDialog();
  CWaitCursor wait;
  CenterWindow();
  // The field list and the criteria grid must be attached before FillCriteria, which adds to both.
  m_cbFields.SubclassDlgItem(IDC_HC_CP_FIELDS, this);
  m_gridCriteria.SubclassGrid(IDC_HC_RESULTS_GRID, this);
  m_gridCriteria.Initialize();
  m_gridCriteria.SetColCount(3);
  m_gridCriteria.SetValueRange(GxRange::Cell(0, 1), "Id");
  m_gridCriteria.SetValueRange(GxRange::Cell(0, 2), "Field");
  m_gridCriteria.SetValueRange(GxRange::Cell(0, 3), "Value");
  // The result is not looked at: after a failure the window still opens, with whatever rows were
  // filled before it.
  FillCriteria();
  // The id column is hidden, not removed, because OnApply reads the field ids back from it.
  m_gridCriteria.HideCols(1, 1);
  // The field names and every value a case may take are read whole.
  m_gridCriteria.FitToContents(GxRange::Cols(0, 0));
  m_gridCriteria.FitToContents(GxRange::Cols(2, 3));
  const GXROWCOL rows = m_gridCriteria.GetRowCount();
  if (rows > 0) {
    m_gridCriteria.SetCurrentCell(1, 3);
    GxStyle ro;
    ro.SetReadOnly(true);
    for (GXROWCOL r = 1; r <= rows; ++r)
      for (GXROWCOL c = 1; c <= 2; ++c) {
        // Each cell's own style is read, changed and written back, so that its value and other
        // settings survive. Column 3 is left out, as that is where the user picks the values of
        // the case.
        GxStyle s = m_gridCriteria.GetCellStyle(r, c);
        s.SetReadOnly(true);
        m_gridCriteria.SetStyleRange(GxRange::Cell(r, c), s);
      }
  }
  m_gridCriteria.Redraw();

  CRect area(0, 0, 0, 0);
  // The chart area control is a placeholder. Both charts and the results grid are laid over its
  // rectangle, and OnApply shows one of the three at a time. Its size is also kept for the
  // separate chart window.
  if (CWnd *a = GetDlgItem(IDC_HC_CHART_AREA)) {
    a->GetWindowRect(&area);
    ScreenToClient(&area);
    CRect client;
    a->GetClientRect(&client);
    m_sizeChart = CSize(client.Width(), client.Height());
  }
  if (!m_pChart->Create(nullptr, WS_CHILD, area, this, 0))
    hc_rv_message(IDS_CHART2D_NOT_CREATED, "The 2D chart cannot be created.", MB_OK);
  if (!m_pChart3D->Create(nullptr, WS_CHILD, area, this, 0))
    hc_rv_message(IDS_CHART3D_NOT_CREATED, "The 3D chart cannot be created.", MB_OK);
  hc_SetupResultChart(m_pChart->m_hChart);
  hc_SetupPredictionChart3D(m_pChart3D->m_hChart);
  m_gridResults.CreateGrid(area, this, 0);
  m_gridResults.Initialize();
  m_gridResults.SetRowCount(10);
  m_gridResults.SetColCount(25);
  m_gridResults.SetCurrentCell(1, 1);
  m_gridResults.SetReadOnly(true);

  m_cbFields.SetCurSel(0);
  // The field choice has a meaning only when all cases are predicted, so it stays disabled until
  // OnCaseMode finds that mode chosen.
  pv_enable(this, IDC_HC_CP_FIELDS, false);
  // There is no result yet for these controls to act on. UpdateChartControls enables those that
  // fit once a prediction has been shown.
  for (int id : {IDC_HC_CHART_BAR, IDC_HC_CHART_PIE, IDC_HC_CHART_PLOT, IDC_HC_CHART_SURFACE, IDC_HC_CHART_TRANSPOSE,
                 IDC_HC_CHART_INVERSE})
    pv_enable(this, id, false);
  CRect w;
  GetWindowRect(&w);
  m_sizeMin = CSize(w.Width(), w.Height());
  HcPlaceBesideAssistant(this);
  if (m_bModal) {
    pv_enable(this, IDC_HC_VIEW_NEXT, true);
    pv_show(GetDlgItem(IDC_HC_VIEW_NEXT), true);
  }
  // Must follow FillCriteria, which may have picked the model the table is made for. Without a
  // table the window still predicts: OnApply then passes -1 in place of the table's id.
  CreateWhyTable();
  UpdateData(FALSE);
  return TRUE;
}

// Gives every input field that can be accessed a row in the criteria grid and an entry in the
// field list. Returns 0 when the fill ran through, even if single fields failed, and 0xFFFF when
// the model, the topic or the ranking cannot be had.
unsigned CCasePredictionDlg::FillCriteria() {
  HCStudyManager *study = hc_rv_study();
  CErrorDlg error(nullptr);
  if (!m_pModel && study) {
    // A window opened without a model takes the first one the study's iterator yields and keeps it
    // for all later predictions.
    HCStudyIterator it(*study, HC_TYPE_MODEL);
    HCModel *first = nullptr;
    if (it.getNextModel(first) == 0)
      m_pModel = first;
  }
  if (!m_pModel) {
    error.ShowErrorId(IDS_HC_RV_DISCOVERY_MODEL, nullptr);
    return 0xFFFF;
  }
  m_cbFields.ResetContent();
  HCTopic *topic = study ? study->getTopic() : nullptr;
  if (!topic) {
    hc_rv_message(IDS_HC_RV_TOPIC_FIELDS, "The fields for the tables associated with this study cannot be accessed.",
                  MB_OK);
    return 0xFFFF;
  }
  std::vector<long> ids;
  // The ranking is asked for up to 5 output criteria. A model with 6 takes the field usage route
  // instead, and the user is told about the different order at the end.
  const bool ranked = m_pModel->getOutputCriteriaCount() <= 5;
  if (ranked) {
    HCFieldRankRWGOrderedVector ranks(64);
    if (m_pModel->getRankedFields(ranks, 1) != 0) {
      error.ShowErrorId(IDS_HC_RV_RANKING_INFO, m_pModel);
      return 0xFFFF;
    }
    for (unsigned i = 0; i < ranks.entries(); ++i)
      ids.push_back(ranks[i].fieldId);
  } else {
    // The field map also holds the output and any ignored field: a case
    // describes the input fields, as the ranking does.
    HCFidAndUsageRWGOrderedVector usages;
    m_pModel->getFieldsUsage(usages, 1);
    for (unsigned i = 0; i < usages.entries(); ++i)
      if (usages[i].usage == HCUsageInput)
        ids.push_back(usages[i].fieldId);
  }
  // Only the first failure of a fill is reported.
  bool reported = false;
  // Counts the rows in use, not the ids looked at, so a field that cannot be accessed leaves no
  // gap. With ids 7, 8 and 9 of which 8 fails, fields 7 and 9 get rows 1 and 2.
  GXROWCOL k = 0;
  for (long f : ids) {
    HCField *field = nullptr;
    if (topic->getField(f, field) != 0 || !field) {
      if (!reported) {
        std::string id = std::to_string(f);
        error.ShowError(hc_rv_format(IDS_HC_RV_FIELD_ID, "The field (id: '%1') cannot be accessed.", id.c_str(),
                                     nullptr),
                        topic);
        reported = true;
      }
      continue;
    }
    ++k;
    std::string name = hc_rv_name(field);
    m_gridCriteria.SetRowCount(k);
    m_gridCriteria.SetValueRange(GxRange::Cell(k, 1), std::to_string(f));
    m_gridCriteria.SetValueRange(GxRange::Cell(k, 2), name);
    int item = m_cbFields.AddString(name.c_str());
    // The id travels with the list entry because a combo box may sort its strings, so an entry's
    // position need not match the grid row of the same field.
    m_cbFields.SetItemData(item, static_cast<DWORD_PTR>(f));
    HCStringArray values;
    // A field without a value list keeps its row and its list entry, but its value cell gets no
    // drop-down.
    if (m_pModel->getFieldValueList(f, values, 0) != 0) {
      if (!reported) {
        error.ShowError(hc_rv_format(IDS_HC_RV_CRITERIA_LIST, "The criteria list for '%1' cannot be accessed.",
                                     name.c_str(), nullptr),
                        m_pModel);
        reported = true;
      }
      continue;
    }
    pv_case_values(field, values);
    // The drop-down takes its choices as one string with a line break after each. Values "F" and
    // "M" give "F\nM\nUnknown\n", with "Unknown" selected at first. OnApply compares with that
    // same word, so the two must be changed together.
    std::string choices;
    for (unsigned v = 0; v < values.length(); ++v)
      choices += std::string(values[v].data(), values[v].length()) + "\n";
    choices += "Unknown\n";
    GxStyle cell;
    cell.SetControl(GX_CONTROL_DROPDOWN).SetChoiceList(choices).SetValue("Unknown");
    m_gridCriteria.SetStyleRange(GxRange::Cell(k, 3), cell);
  }
  if (!ranked)
    hc_rv_message(IDS_HC_RV_USAGE_ORDER,
                  "Because there are more than 5 output criteria, the fields are not listed in field ranking order.",
                  MB_OK | MB_ICONINFORMATION);
  return 0;
}

// Makes the text table that receives the model's explanations and ties the model to it. Returns -1
// when there is no study, no model or no table, and otherwise the result of the model's own call.
long CCasePredictionDlg::CreateWhyTable() {
  HCStudyManager *study = hc_rv_study();
  if (!study || !m_pModel)
    return -1;
  std::string name = pv_why_name(*study);
  HCLogicalDataSource *lds = study->getLDS(RWCString(name.c_str()), 1);
  if (!lds || lds->createOfType(HCDsr::Ascii) != 0) {
    CErrorDlg error(nullptr);
    error.ShowErrorId(IDS_HC_RV_NO_WHY_TABLE, lds);
    return -1;
  }
  auto *ascii = static_cast<HCAsciiDsr *>(lds->getPhysicalSource());
  // Without a folder of its own the file lives in this window's study.
  ascii->setFileName(RWCString((name + ".tmp").c_str()));
  ascii->setSeparator("\t");
  ascii->setSkipFirstLine(1);
  // The table and its study are remembered before the model is asked to set the table up, so
  // DropWhyTable can still remove it if that last step fails.
  m_pWhyLDS = lds;
  m_pWhyStudy = study;
  return m_pModel->createWhyLds(lds->getId());
}

// Called both from PostNcDestroy and from the destructor. The pointers are cleared at the end,
// which makes a repeated call harmless.
void CCasePredictionDlg::DropWhyTable() {
  if (!m_pWhyLDS || !m_pWhyStudy)
    return;
  // Out of this window's own study (the active one may be another), its
  // file deleted, the object destroyed.
  if (m_pWhyStudy->remove(m_pWhyLDS) == 0) {
    m_pWhyLDS->deleteTable();
    HCLogicalDataSource::destroy(m_pWhyLDS);
  }
  // The pointers are cleared even when the study did not let go of the table. In that case the
  // object is not destroyed, since the study still refers to it.
  m_pWhyLDS = nullptr;
  m_pWhyStudy = nullptr;
}

void CCasePredictionDlg::OnCaseMode() {
  UpdateData(TRUE);
  pv_enable(this, IDC_HC_CP_FIELDS, m_bAllCases != 0);
}

// Adjusts the chart controls to the new choice. The switch between grid and chart itself takes
// place at the next Apply, which shows the window that was chosen.
void CCasePredictionDlg::OnDisplayMode() { UpdateChartControls(); }

// During a run OnApply is still on the stack, below the message that led here, so the window must
// not be destroyed yet. The request is noted, the run is told to stop, and OnApply posts the close
// once it has finished.
void CCasePredictionDlg::OnCancel() {
  if (m_bRunning) {
    m_bCancelRun = true;
    m_bCloseAfterRun = true;
    return;
  }
  CResultDlg::OnCancel();
}

// Holds back the close during a run for the same reason as OnCancel. The WM_CLOSE that OnApply
// posts later arrives with m_bRunning false and goes through to the base class.
void CCasePredictionDlg::OnClose() {
  if (m_bRunning) {
    m_bCancelRun = true;
    m_bCloseAfterRun = true;
    return;
  }
  CResultDlg::OnClose();
}

void CCasePredictionDlg::OnCloseView() { OnClose(); }

// Handles waiting messages in the middle of a run, so that the windows repaint and a click on the
// cancel button or a close request gets through. The handlers only set flags, which the run checks
// right after this call.
void CCasePredictionDlg::PumpRun() {
  MSG msg;
  // At most 256 messages are handled in one call, so a steady stream of them cannot keep the run
  // from going on.
  for (int n = 0; n < 256 && ::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
    if (msg.message == WM_QUIT) {
      // The program is ending: the run stops and the loop that waits for
      // the quit gets it.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      m_bCancelRun = true;
      return;
    }
    // Dialog keys are dealt with first, so that Escape reaches OnCancel during a run. A message
    // used up here must not be dispatched again.
    if (::IsDialogMessageA(m_hWnd, &msg))
      continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
}

void CCasePredictionDlg::ClearResults() {
  if (m_gridResults.GetSafeHwnd()) {
    // The grid is made writable while it is emptied and read-only again afterwards.
    m_gridResults.SetReadOnly(false);
    m_gridResults.SetRowCount(0);
    m_gridResults.SetColCount(0);
    m_gridResults.SetValueRange(GxRange::Cell(0, 0), "");
    m_gridResults.SetReadOnly(true);
    m_gridResults.Redraw();
  }
  if (m_pChart3D->m_hChart) {
    // The chart is given null data and labels before the data set is freed; otherwise its next
    // repaint would read freed memory. The pointer is then cleared so that the destructor does not
    // free it again.
    Xrt3dSetValues(m_pChart3D->m_hChart, XRT3DN_XVALUE_LABELS, static_cast<Xrt3dValueLabel *>(nullptr),
                   XRT3DN_YVALUE_LABELS, static_cast<Xrt3dValueLabel *>(nullptr), XRTN_DATA,
                   static_cast<Xrt3dData *>(nullptr), 0);
    Xrt3dDestroyData(m_pChart3DData, 1);
    m_pChart3DData = nullptr;
  }
}

namespace {

// Only gathers the handles, and returns TRUE so that the enumeration goes on. The caller changes
// the windows once the list is complete.
BOOL CALLBACK pv_collect(HWND hwnd, LPARAM context) {
  reinterpret_cast<std::vector<HWND> *>(context)->push_back(hwnd);
  return TRUE;
}

// While all cases run: the program's other windows and this window's
// controls but "&Apply" (which reads "&Cancel") are disabled; all come
// back as they were.
class PvRunLock {
public:
  explicit PvRunLock(CWnd *view) : view_(view) {
    std::vector<HWND> windows;
    ::EnumThreadWindows(::GetCurrentThreadId(), pv_collect, reinterpret_cast<LPARAM>(&windows));
    for (HWND h : windows)
      if (h != view->m_hWnd && ::IsWindowVisible(h) && ::IsWindowEnabled(h)) {
        ::EnableWindow(h, FALSE);
        // Only windows that were enabled are put on the list. One that was already disabled is not
        // touched and therefore stays disabled after the run.
        disabled_.push_back(h);
      }
    // The window itself was passed over above, since a disabled parent would take no clicks for
    // its cancel button. Its child controls are disabled one by one instead.
    for (HWND c = ::GetWindow(view->m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
      if (::GetDlgCtrlID(c) != IDC_HC_CP_APPLY && ::IsWindowEnabled(c)) {
        ::EnableWindow(c, FALSE);
        disabled_.push_back(c);
      }
    char text[64] = {};
    ::GetDlgItemTextA(view->m_hWnd, IDC_HC_CP_APPLY, text, sizeof text);
    apply_ = text;
    ::SetDlgItemTextA(view->m_hWnd, IDC_HC_CP_APPLY, "&Cancel");
  }
  ~PvRunLock() {
    // A window may have been destroyed while messages were pumped, so each handle is checked
    // before it is enabled again.
    for (HWND h : disabled_)
      if (::IsWindow(h))
        ::EnableWindow(h, TRUE);
    ::SetDlgItemTextA(view_->m_hWnd, IDC_HC_CP_APPLY, apply_.c_str());
  }
  // A copy would run the destructor twice and enable the windows while the run is still going.
  PvRunLock(const PvRunLock &) = delete;
  PvRunLock &operator=(const PvRunLock &) = delete;

private:
  CWnd *view_;
  std::vector<HWND> disabled_;
  std::string apply_;
};

} // namespace

// Builds the case from the criteria grid, has the model predict it once or once for each value of
// the chosen field, and shows the outcome as grid, 2D chart or 3D chart. A single case ends in the
// 2D chart and a run of cases in the 3D one; m_b2DMode records which was drawn last.
void CCasePredictionDlg::OnApply() {
  if (m_bRunning) {
    // "&Cancel" of a run under way.
    m_bCancelRun = true;
    return;
  }
  if (!UpdateData(TRUE) || !m_pModel)
    return;
  CWaitCursor wait;
  // The old prediction and score are wiped before anything can fail, so they never stand beside a
  // case they do not belong to.
  m_strPredicted.Empty();
  m_strScore.Empty();
  UpdateData(FALSE);
  int sel = m_cbFields.GetCurSel();
  // An empty field list has no selection and gives -1 as the chosen id.
  const long chosen = sel >= 0 ? static_cast<long>(m_cbFields.GetItemData(sel)) : -1;
  HCExample example;
  unsigned chosen_pos = 0;
  for (GXROWCOL r = 1; r <= m_gridCriteria.GetRowCount(); ++r) {
    long id = std::atol(m_gridCriteria.GetValueRowCol(r, 1).c_str());
    std::string text = m_gridCriteria.GetValueRowCol(r, 3);
    if (text == "Unknown")
      text.clear();
    // The position is taken before the value is added, so it is the index the value is about to
    // get. If the chosen field is in row 3, chosen_pos becomes 2. The run over all cases uses it
    // to find the value it varies.
    if (id == chosen)
      chosen_pos = example.length();
    example.add(HCValue(id, RWCString(text.c_str()), RWCString()));
  }
  RWCString output;
  m_pModel->getOutputFieldName(output);
  const std::string_view name(output.data(), output.length());
  // The explanations of the previous Apply are removed first, so the influence window shows those
  // of the latest one.
  if (m_pWhyLDS)
    m_pWhyLDS->deleteAllRows();
  const long why = m_pWhyLDS ? m_pWhyLDS->getId() : -1;
  HCPredictionRWGOrderedVector predictions;
  // With true the model is passed to the error window; with false a plain message is shown, for
  // the case where the call succeeded but returned no predictions.
  auto failed = [this](bool with_model) {
    if (with_model) {
      CErrorDlg error(nullptr);
      error.ShowErrorId(IDS_HC_RV_NO_PREDICTION, m_pModel);
    } else {
      hc_rv_message(IDS_HC_RV_NO_PREDICTION, "Case Prediction cannot be conducted.", MB_OK);
    }
  };
  // Draws a line to the right of every fourth column. A grid of 10 columns gets one after columns
  // 4 and 8.
  auto border_groups = [this]() {
    for (GXROWCOL c = 4; c <= m_gridResults.GetColCount(); c += 4) {
      GxStyle border;
      border.SetBorder(GX_SIDE_RIGHT, 1);
      m_gridResults.SetStyleRange(GxRange::Cols(c, c), border);
    }
  };
  // Leaves exactly one of the three result windows visible. When grid is true, two_d makes no
  // difference.
  auto show_results = [this](bool grid, bool two_d) {
    pv_show(&m_gridResults, grid);
    pv_show(m_pChart, !grid && two_d);
    pv_show(m_pChart3D, !grid && !two_d);
  };

  if (!m_bAllCases) {
    if (m_pModel->predictCase(example, predictions, why, 1) < 0) {
      failed(true);
      return;
    }
    if (predictions.entries() == 0) {
      failed(false);
      return;
    }
    std::vector<HcPredictionText> texts = pv_texts(predictions);
    if (texts[0].label.size() > name.size())
      m_strPredicted = hc_EvalChartLabel(texts[0].label, name).c_str();
    m_strScore = hc_ScoreText(texts[0]).c_str();
    UpdateData(FALSE);
    if (m_bGrid) {
      // Writing needs the read-only state lifted, and the update lock holds back the display until
      // the row is complete. Both are put back before the grid is redrawn.
      m_gridResults.SetReadOnly(false);
      m_gridResults.SetLockUpdate(true);
      hc_FillPredictionRow(m_gridResults, 1, texts);
      m_gridResults.SetValueRange(GxRange::Cell(0, 0), "");
      m_gridResults.FitToContents(GxRange::Table());
      border_groups();
      m_gridResults.SetLockUpdate(false);
      m_gridResults.SetReadOnly(true);
      show_results(true, true);
      m_gridResults.Redraw();
    } else if (m_pChart->m_hChart) {
      HcPredictionChart chart = hc_PredictionChart2D(texts, name);
      std::vector<char *> labels;
      // The pointers lead into chart.labels, so that object must stay alive and unchanged until
      // XrtSetValues has been called. The null added after the loop marks the end of the list.
      for (const std::string &l : chart.labels)
        labels.push_back(const_cast<char *>(l.c_str()));
      labels.push_back(nullptr);
      char score[] = "Score", header[] = "Prediction", blank[] = "";
      char *sets[2] = {score, nullptr}, *head[2] = {header, nullptr}, *foot[2] = {blank, nullptr};
      // The style is copied and only its colour is changed, so the chart's other style settings
      // are kept.
      XrtDataStyle style = *XrtGetNthDataStyle(m_pChart->m_hChart, 0);
      style.color = RGB(135, 206, 235);
      XrtSetNthDataStyle(m_pChart->m_hChart, 0, &style);
      XrtSetValues(m_pChart->m_hChart, XRTN_SET_LABELS, sets, XRTN_POINT_LABELS, labels.data(), XRTN_DATA,
                   chart.data, XRTN_HEADER_STRINGS, head, XRTN_FOOTER_STRINGS, foot, 0);
      // The old data is freed only after the chart has been switched to the new one. The window
      // then owns the new data until the next single case or the destructor.
      XrtDataDestroy(m_pChartData);
      m_pChartData = chart.data;
      m_b2DMode = TRUE;
      show_results(false, true);
    }
  } else {
    HCStringArray values;
    if (m_pModel->getFieldValueList(chosen, values, 0) != 0) {
      // No case can be made: the results of an earlier field go, so that
      // none stands under this field's name.
      ClearResults();
      std::string id = std::to_string(chosen);
      CErrorDlg error(nullptr);
      error.ShowError(
          hc_rv_format(IDS_HC_RV_CRITERIA_LIST, "The criteria list for '%1' cannot be accessed.", id.c_str(), nullptr),
          m_pModel);
      UpdateChartControls();
      return;
    }
    HCField *chosen_field = nullptr;
    if (HCTopic *topic = m_pModel->getTopic())
      topic->getField(chosen, chosen_field);
    pv_case_values(chosen_field, values);
    // The number of cases in the run, counted after the values were put in listing order. It
    // appears in the progress text and is passed on with every case for the 3D chart.
    const size_t k = values.length();
    HcPredictionGrid grid3d;
    if (m_bGrid) {
      m_gridResults.SetReadOnly(false);
      m_gridResults.SetLockUpdate(true);
    }
    bool ok = true;
    // The run flags are set before the first case, because the handlers reached through PumpRun
    // decide by m_bRunning whether they act at once or only ask the run to stop.
    m_bRunning = true;
    m_bCancelRun = false;
    m_bCancelled = false;
    m_nCasesDone = 0;
    DWORD last = ::GetTickCount();
    long done = 0;
    {
      // The inner block limits the lock's life, so the other windows are enabled again before a
      // model failure is reported or the results are shown.
      PvRunLock lock(this);
      done = hc_PredictAllCases(
          *m_pModel, example, chosen_pos, values, why,
          [&](size_t i, const std::string &v, const std::vector<HcPredictionText> &texts) {
            const DWORD now = ::GetTickCount();
            // Unsigned subtraction stays right when the tick count wraps around: from 0xFFFFFFF0
            // to 0x10 it gives 32. Pumping at intervals rather than for every case keeps its cost
            // low when cases are quick.
            if (now - last >= kPumpEvery) {
              last = now;
              std::string progress = "Case " + std::to_string(i + 1) + " of " + std::to_string(k);
              SetDlgItemText(IDC_HC_CP_SCORE, progress.c_str());
              PumpRun();
            }
            // Checked after the pump, so a cancel click that was just handled takes effect with
            // this very case.
            if (m_bCancelRun) {
              // Case i was predicted but is not shown: the cases shown are
              // those before it.
              m_bCancelled = true;
              return false;
            }
            m_nCasesDone = i + 1;
            if (m_bGrid) {
              // Row 0 holds the headings, so case 0 goes to row 1 and so on. The value that was
              // tried is written in column 0 as the row's heading.
              hc_FillPredictionRow(m_gridResults, static_cast<GXROWCOL>(i + 1), texts);
              m_gridResults.SetValueRange(GxRange::Cell(static_cast<GXROWCOL>(i + 1), 0), v);
              return true;
            }
            // For the chart, a case without predictions ends the whole run with a message. The
            // grid branch above has returned by then and does not stop for such a case.
            if (texts.empty()) {
              failed(false);
              ok = false;
              return false;
            }
            hc_AddPredictionCase(grid3d, i, k, v, texts, name);
            return true;
          });
    }
    m_bRunning = false;
    if (done < 0) {
      failed(true);
      ok = false;
    }
    if (m_bCancelled) {
      // The cases predicted before the cancel stay in the grid; the score
      // line says how far the run went.
      m_strScore = ("Cancelled after " + std::to_string(m_nCasesDone) + " of " + std::to_string(k) + " cases")
                       .c_str();
      UpdateData(FALSE);
      // A chart of only some of the values is not drawn; the chart of an earlier result stays. In
      // grid mode ok remains true, so the rows done so far are shown.
      if (!m_bGrid)
        ok = false;
    } else {
      // Replaces the last progress text, which was written straight into the control, with the
      // score text that was emptied at the start.
      SetDlgItemText(IDC_HC_CP_SCORE, m_strScore);
    }
    if (m_bGrid) {
      if (ok) {
        CString field;
        if (sel >= 0)
          m_cbFields.GetLBText(sel, field);
        m_gridResults.SetValueRange(GxRange::Cell(0, 0), field.GetString());
        m_gridResults.FitToContents(GxRange::Table());
        border_groups();
        show_results(true, true);
      }
      // Reached whether or not the run succeeded, because the lock and the writable state were set
      // before it began.
      m_gridResults.SetLockUpdate(false);
      m_gridResults.SetReadOnly(true);
      m_gridResults.Redraw();
    } else if (ok && m_pChart3D->m_hChart) {
      Xrt3dData *data = hc_PredictionGridData(grid3d);
      // The labels of an earlier field's values go first: none stays
      // beside the values of this one.
      Xrt3dSetValues(m_pChart3D->m_hChart, XRT3DN_XVALUE_LABELS, static_cast<Xrt3dValueLabel *>(nullptr),
                     XRT3DN_YVALUE_LABELS, static_cast<Xrt3dValueLabel *>(nullptr), 0);
      // Labels are placed at the coordinates 0, 1, 2 and so on along the axis, in the order the
      // cases were collected.
      for (size_t x = 0; x < grid3d.xlabels.size(); ++x)
        Xrt3dSetValueLabel(m_pChart3D->m_hChart, XRT3D_AXIS_X, static_cast<double>(x), grid3d.xlabels[x].c_str());
      for (size_t y = 0; y < grid3d.ylabels.size(); ++y)
        Xrt3dSetValueLabel(m_pChart3D->m_hChart, XRT3D_AXIS_Y, static_cast<double>(y), grid3d.ylabels[y].c_str());
      char blank[] = "";
      char *lines[2] = {blank, nullptr};
      Xrt3dSetValues(m_pChart3D->m_hChart, XRTN_DATA, data, XRTN_HEADER_STRINGS, lines, XRTN_FOOTER_STRINGS, lines,
                     0);
      // The chart already shows the new data here, so the previous set can be freed. The window
      // keeps the new one until it is replaced, cleared or the window is deleted.
      Xrt3dDestroyData(m_pChart3DData, 1);
      m_pChart3DData = data;
      m_b2DMode = FALSE;
      show_results(false, false);
    }
    if (m_bCloseAfterRun) {
      // Closed while the cases ran: closed now that they stopped.
      m_bCloseAfterRun = false;
      // The close is posted, not called, so this method returns before the window is destroyed.
      // The flag is cleared first, and no member is used afterwards.
      PostMessage(WM_CLOSE);
      return;
    }
    if (!ok)
      return;
  }
  UpdateChartControls();
}

// Enables the controls that fit the chosen display and the chart drawn last. It first reads the
// user's choices, then asks the chart for its type, so that the radio button matches what the
// chart really shows; a 3D surface chart, for example, selects button 3.
void CCasePredictionDlg::UpdateChartControls() {
  UpdateData(TRUE);
  const bool chart = m_bGrid == 0;
  const bool two_d = chart && m_b2DMode;
  const bool three_d = chart && !m_b2DMode;
  pv_enable(this, IDC_HC_CHART_BAR, chart);
  pv_enable(this, IDC_HC_CHART_PIE, two_d);
  pv_enable(this, IDC_HC_CHART_PLOT, two_d);
  pv_enable(this, IDC_HC_CHART_SURFACE, three_d);
  pv_enable(this, IDC_HC_CHART_TRANSPOSE, two_d);
  pv_enable(this, IDC_HC_CHART_INVERSE, two_d);
  if (two_d && m_pChart->m_hChart) {
    int type = XRT_TYPE_BAR;
    XrtGetValues(m_pChart->m_hChart, XRTN_TYPE, &type, 0);
    m_nChartType = type == XRT_TYPE_PLOT ? 2 : type == XRT_TYPE_PIE ? 1 : 0;
  } else if (three_d && m_pChart3D->m_hChart) {
    int type = XRT3D_TYPE_BAR;
    Xrt3dGetValues(m_pChart3D->m_hChart, XRT3DN_TYPE, &type, 0);
    m_nChartType = type == XRT3D_TYPE_SURFACE ? 3 : 0;
  }
  UpdateData(FALSE);
}

void CCasePredictionDlg::OnChartType() {
  UpdateData(TRUE);
  if (m_bGrid)
    return;
  if (m_b2DMode && m_pChart->m_hChart) {
    // The 2D chart has no surface type, so position 3 falls back to bar, as does a position
    // outside the table such as -1 when no button is selected.
    static const int types[4] = {XRT_TYPE_BAR, XRT_TYPE_PIE, XRT_TYPE_PLOT, XRT_TYPE_BAR};
    int type = types[m_nChartType >= 0 && m_nChartType < 4 ? m_nChartType : 0];
    XrtSetValues(m_pChart->m_hChart, XRTN_TYPE, type, 0);
    pv_enable(this, IDC_HC_CHART_INVERSE, type != XRT_TYPE_PIE);
    m_pChart->Invalidate(FALSE);
  } else if (!m_b2DMode && m_pChart3D->m_hChart) {
    Xrt3dSetValues(m_pChart3D->m_hChart, XRT3DN_TYPE, m_nChartType == 3 ? XRT3D_TYPE_SURFACE : XRT3D_TYPE_BAR, 0);
    pv_enable(this, IDC_HC_CHART_INVERSE, true);
    m_pChart3D->Invalidate(FALSE);
  }
}

void CCasePredictionDlg::OnTranspose() {
  UpdateData(TRUE);
  // Transposing works on the data of the 2D chart; the grid and the 3D chart are left alone.
  if (m_bGrid || !m_b2DMode)
    return;
  CWaitCursor wait;
  if (hc_rv_transpose(m_pChart->m_hChart, m_pChartData))
    m_pChart->Invalidate(FALSE);
}

void CCasePredictionDlg::OnInverse() {
  UpdateData(TRUE);
  if (!m_bGrid && m_b2DMode && m_pChart->m_hChart)
    XrtSetValues(m_pChart->m_hChart, XRTN_INVERT, m_bInverse ? 1 : 0, 0);
}

void CCasePredictionDlg::OnWhy() {
  CPredictionInfluenceDlg why(nullptr);
  // Set before DoModal, because the dialog reads it while it is being initialised. The table is
  // only lent and stays this window's to delete; a null pointer brings up a message there.
  why.m_pWhyLDS = m_pWhyLDS;
  why.DoModal();
}

void CCasePredictionDlg::OnCopyChart() {
  // A chart that was never created counts as a failed copy and leads to the same message.
  int ok = m_b2DMode ? (m_pChart->m_hChart ? XrtDrawToClipboard(m_pChart->m_hChart, XRT_FORMAT_BITMAP) : 0)
                     : (m_pChart3D->m_hChart ? Xrt3dDrawToClipboard(m_pChart3D->m_hChart, XRT_FORMAT_BITMAP) : 0);
  if (!ok)
    hc_rv_message(IDS_HC_RV_NO_CLIPBOARD, "The chart cannot be copied to the clipboard.", MB_OK);
}

void CCasePredictionDlg::OnChartWindow() {
  // From an assistant the view has no document: the window is the active
  // study's and closes with it.
  CResultWindowHost *host = hc_rv_window_host(m_pDoc);
  CChartDlg *window = m_b2DMode ? new CChartDlg(m_pChart, m_sizeChart.cx, m_sizeChart.cy, host)
                                : new CChartDlg(m_pChart3D, m_sizeChart.cx, m_sizeChart.cy, host);
  if (host)
    host->AddResultWindow(window);
}

LRESULT CCasePredictionDlg::OnChartClick(WPARAM, LPARAM) { return 1; }

void CCasePredictionDlg::OnRButtonDown(UINT flags, CPoint point) { hc_rv_chart_popup(this, flags, point); }

void CCasePredictionDlg::OnPrint() {
  std::string name = hc_rv_name(m_pModel);
  CString title =
      hc_rv_format(IDS_HC_RV_PREDICT_TITLE, "Case Prediction View for the model '%1'", name.c_str(), nullptr);
  hc_rv_message(IDS_HC_RV_PREDICT_PRINT,
                "The first Print Dialog refers to the criteria list and the second one to the prediction results.",
                MB_OK | MB_ICONINFORMATION);
  RWCString t(title.GetString());
  // The criteria are printed first and then the one result form in use, which is why the message
  // above announces two print dialogs.
  m_gridCriteria.PrintGrid(t, RWCString(""));
  if (m_bGrid) {
    if (!m_gridResults.GetSafeHwnd()) {
      hc_rv_message(IDS_HC_RV_NO_GRID_PRINT, "The grid cannot be printed.", MB_OK);
      return;
    }
    m_gridResults.PrintGrid(t, RWCString(""));
  } else if (m_b2DMode) {
    hc_rv_print_chart(m_pChart, t);
  } else {
    hc_rv_print_chart3d(m_pChart3D, t);
  }
}

void CCasePredictionDlg::OnSize(UINT type, int cx, int cy) {
  CGridDlg::OnSize(type, cx, cy);
  const int W = cx, H = cy;
  // Fixes the window height for the calls below, so each control keeps its distance from the
  // bottom edge.
  auto place = [&](int id, int dy, bool show) { PlaceFromBottom(id, dy, H, show); };
  for (int id : {IDC_HC_VIEW_CLOSE, IDC_HC_CP_APPLY, IDC_HC_VIEW_HELP, IDC_HC_VIEW_PRINT})
    place(id, 30, true);
  place(IDC_HC_VIEW_NEXT, 30, m_bModal != 0);
  PlaceChartGroup(W, H);
  place(IDC_HC_CHART_BAR, 36, true);
  place(IDC_HC_CHART_PIE, 36, true);
  place(IDC_HC_CHART_PLOT, 20, true);
  place(IDC_HC_CHART_SURFACE, 20, true);
  place(IDC_HC_CHART_TRANSPOSE, 37, true);
  place(IDC_HC_CHART_INVERSE, 21, true);
  CWnd *area = GetDlgItem(IDC_HC_CHART_AREA);
  if (!area)
    return;
  const int X = ChildRect(area).left;
  // The left edge stays and the area takes the remaining room. With a client size of 800 by 600
  // and X at 300, it becomes 490 wide and 533 high. The result windows start 2 pixels further in
  // and end at the same right and bottom edges.
  area->MoveWindow(X, 13, W - X - 10, H - 67);
  for (CWnd *w : {static_cast<CWnd *>(m_pChart), static_cast<CWnd *>(m_pChart3D), static_cast<CWnd *>(&m_gridResults)})
    if (w && w->GetSafeHwnd())
      w->MoveWindow(X + 2, 15, W - X - 12, H - 69);
  InvalidateRect(nullptr, FALSE);
}

void CCasePredictionDlg::PostNcDestroy() {
  // The table is dropped before the base class has its turn, so no member of this object is needed
  // after that call.
  DropWhyTable();
  CResultDlg::PostNcDestroy();
}

CWnd *HcOpenCasePredictionView(HCObject *selected, CResultWindowHost *doc) {
  // The type check must come before the cast to HCModel below, which does no checking of its own.
  if (!selected || selected->getObjectType() != HC_TYPE_MODEL) {
    hc_rv_message(IDS_HC_RV_PREDICTION_NO_MODEL, "Please select the model you want to use for case prediction.",
                  MB_OK);
    return nullptr;
  }
  return HcShowResultWindow(new CCasePredictionDlg(FALSE, static_cast<HCModel *>(selected), doc), doc);
}

// ---- the prediction influence window --------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPredictionInfluenceDlg, CGridDlg)
ON_WM_HELPINFO()
ON_BN_CLICKED(IDC_HC_VIEW_HELP, OnHelp)
END_MESSAGE_MAP()

CPredictionInfluenceDlg::CPredictionInfluenceDlg(CWnd *parent)
    : CGridDlg(IDD_HC_PREDICTION_INFLUENCE, parent), m_grid(this) {}

BOOL CPredictionInfluenceDlg::OnInitDialog() {
  CGridDlg::OnInitDialog();
  CenterWindow();
  CWaitCursor wait;
  m_grid.SubclassGrid(IDC_HC_RESULTS_GRID, this);
  m_grid.Initialize();
  // Filled with no rows first, so a missing or unreadable table leaves a prepared but empty grid.
  hc_FillExplanation({}, m_grid);
  if (m_pWhyLDS)
    FillExplanation();
  else
    hc_rv_message(IDS_HC_RV_NO_EXPLANATION, "No explanation file has been associated with this Prediction task.",
                  MB_OK);
  m_grid.HideCols(0, 0);
  m_grid.SetReadOnly(true);
  m_grid.Redraw();
  UpdateData(FALSE);
  return TRUE;
}

// The caller must make sure that m_pWhyLDS is set. Returns 0 when the rows are shown and -1 when
// the table cannot be read.
long CPredictionInfluenceDlg::FillExplanation() {
  HCOutputMask mask;
  m_pWhyLDS->getMaskAll(mask);
  HCLogicalDataSourceIterator it(*m_pWhyLDS, mask);
  HcTextRows rows;
  // All rows are read before the grid is touched, so a table that fails half way is reported and
  // none of its rows are shown.
  if (hc_ReadSummaryRows(it, rows) != 0) {
    std::string name = hc_rv_name(m_pWhyLDS);
    CErrorDlg error(nullptr);
    error.ShowError(hc_rv_format(IDS_HC_RV_TABLE_UNREADABLE, "Table '%1' cannot be read.", name.c_str(), nullptr),
                    &it);
    return -1;
  }
  hc_FillExplanation(rows, m_grid);
  m_grid.FitToContents(GxRange::Table());
  return 0;
}

// The F1 key leads to the same help as the button, and TRUE tells Windows that the request has
// been handled.
BOOL CPredictionInfluenceDlg::OnHelpInfo(HELPINFO *) {
  OnHelp();
  return TRUE;
}

void CPredictionInfluenceDlg::OnHelp() { HcShowHelp(IDD_HC_PREDICTION_INFLUENCE, this); }
