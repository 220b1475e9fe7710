/* hcunderdlg.cpp - the Understanding View window (see hcunderdlg.h). */
#include "hcunderdlg.h"

#include "hcassistant.h"
#include "hcassistwin.h"
#include "hcchartpage.h"
#include "hcdialogs.h"
#include "hcfield.h"
#include "hcreportdlg.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcpaths.h"
#include "hcsettings.h"
#include "hcstudy.h"
#include "hcunderstand.h"
#include "hcunderview.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Callbacks supplied by the host program and shared by all windows of this class. A callback may
// be left empty: each use here tests it first and falls back to a null object, an in-place run or
// the plain print page.
HcUnderServices g_uv_services;

/* Controls hidden in the standard layout. */
const int kUvAdvancedOnly[] = {IDC_UV_EXPLICIT, IDC_UV_CONJUNCTIONS, IDC_UV_EXPLICIT_SEL, IDC_UV_MAX_RELATIONS,
                               IDC_UV_MAX_LABEL};
// DisableChartOptions greys this whole set. Enable2DChartOptions and Enable3DChartOptions walk it
// again and leave on what their chart can draw.
const int kUvChartOptions[] = {IDC_UV_BAR, IDC_UV_PIE, IDC_UV_PLOT, IDC_UV_SURFACE, IDC_UV_TRANSPOSE, IDC_UV_INVERSE};

/* The text of a view string: the program's string table, else the view's own. */
std::string uv_text(unsigned id) {
  // An empty entry in the string table counts as absent, so a blank resource still yields the
  // view's own text.
  std::string text;
  if (HcLoadString(id, text) && !text.empty())
    return text;
  return hc_UvText(id);
}

// The result is in the parent's client coordinates, the ones MoveWindow expects for a child. A
// control that does not exist gives an empty rectangle at 0,0.
CRect uv_child_rect(const CWnd *parent, int id) {
  CRect r(0, 0, 0, 0);
  CWnd *w = parent->GetDlgItem(id);
  if (w) {
    w->GetWindowRect(&r);
    parent->ScreenToClient(&r);
  }
  return r;
}

// The move does not repaint (the last argument is FALSE), so a chain of moves causes no flicker.
// PlaceDisplays invalidates the window once the displays have been placed.
void uv_move_child(CWnd *parent, int id, int x, int y, int cx, int cy) {
  CWnd *w = parent->GetDlgItem(id);
  if (w)
    w->MoveWindow(x, y, cx, cy, FALSE);
}

/* Moves a child so that its top is dy above the client's bottom edge. */
void uv_to_bottom(CWnd *parent, int id, int bottom, int dy, int left = -1) {
  // With bottom 400 and dy 25 the control's top lands at 375; its size stays as it was. A negative
  // left means the control keeps its present horizontal position.
  CRect r = uv_child_rect(parent, id);
  uv_move_child(parent, id, left >= 0 ? left : r.left, bottom - dy, r.Width(), r.Height());
}

} // namespace

// The struct is copied. Open windows look most callbacks up at the moment of use and so see the
// new ones, but the study and the assistant's position are fetched once, in OnInitDialog.
void HcSetUnderServices(const HcUnderServices &services) { g_uv_services = services; }

// The four chart type buttons share one handler, and so do the two display buttons; the handlers
// learn which one was pressed from the radio index that UpdateData stores.
BEGIN_MESSAGE_MAP(CUnderstandingDlg, CGridDlg)
  ON_BN_CLICKED(IDC_UV_HELP, OnHelp)
  ON_WM_SIZE()
  ON_WM_GETMINMAXINFO()
  ON_BN_CLICKED(IDC_UV_PRINT, OnPrint)
  ON_LBN_SELCHANGE(IDC_UV_INPUTS, OnInputSelChange)
  ON_LBN_SELCHANGE(IDC_UV_OUTPUTS, OnOutputSelChange)
  ON_BN_CLICKED(IDC_UV_EXPLICIT, OnExplicitChanged)
  ON_CBN_SELCHANGE(IDC_UV_EXPLICIT_SEL, OnExplicitChanged)
  ON_BN_CLICKED(IDC_UV_CONJUNCTIONS, OnConjunctions)
  ON_BN_CLICKED(IDC_UV_CLOSE, OnClose)
  ON_BN_CLICKED(IDC_UV_APPLY, OnApply)
  ON_EN_CHANGE(IDC_UV_MAX_RELATIONS, OnMaxRelationsChanged)
  ON_BN_CLICKED(IDC_UV_BAR, OnChartType)
  ON_BN_CLICKED(IDC_UV_PIE, OnChartType)
  ON_BN_CLICKED(IDC_UV_PLOT, OnChartType)
  ON_BN_CLICKED(IDC_UV_SURFACE, OnChartType)
  ON_BN_CLICKED(IDC_UV_TRANSPOSE, OnTranspose)
  ON_BN_CLICKED(IDC_UV_INVERSE, OnInverse)
  ON_BN_CLICKED(IDC_UV_CHART, OnDisplayChanged)
  ON_BN_CLICKED(IDC_UV_GRID, OnDisplayChanged)
  ON_BN_CLICKED(IDC_UV_NEXT, OnNext)
  ON_BN_CLICKED(IDC_UV_STANDARD, OnToggleStandard)
  ON_CBN_SELCHANGE(IDC_UV_VIEW, OnStyleViewSelected)
  ON_BN_CLICKED(IDC_UV_SET, OnSetStyleView)
  ON_CBN_EDITCHANGE(IDC_UV_VIEW, OnViewEditChange)
  ON_BN_CLICKED(IDC_UV_DELETE, OnDeleteStyleView)
  ON_COMMAND(ID_UV_COPY, OnCopy)
  ON_WM_RBUTTONDOWN()
  ON_COMMAND(ID_UV_NEW_WINDOW, OnNewWindow)
  ON_MESSAGE(XRT_MSG_POINTER, OnChartPointer)
  ON_BN_CLICKED(IDC_UV_REPORT, OnReport)
  ON_WM_ACTIVATE()
  ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CUnderstandingDlg::CUnderstandingDlg(int assistant_mode, HCModel *model, CResultWindowHost *doc, CWnd *parent)
    : CGridDlg(IDD_HC_UNDERSTANDING, parent), m_wndResultGrid(this), m_wndCriteriaGrid(this),
      m_pChart3D(new CChart3D), m_pChart2D(new CChart2D), m_pModel(model), m_bAssistantMode(assistant_mode),
      m_pDocument(doc) {
  // Mode 0 is the modeless window: it is created here, and OnInitDialog runs before Create
  // returns, so every member it uses must already be initialised. In the other mode no window
  // exists yet, and OnCancel later ends it as a modal dialog.
  if (assistant_mode == 0)
    Create(IDD_HC_UNDERSTANDING, parent);
}

CUnderstandingDlg::~CUnderstandingDlg() {
  // The teardown order matters. The label is a text area inside the 2D chart, so it goes before
  // the chart; the charts go before the data sets they draw from; the font goes after the label
  // that was drawn with it.
  RemovePointLabel();
  delete m_pChart2D;
  m_pChart2D = nullptr;
  if (m_p2DData)
    XrtDataDestroy(m_p2DData);
  m_p2DData = nullptr;
  delete m_pChart3D;
  m_pChart3D = nullptr;
  if (m_p3DImpactData)
    Xrt3dDestroyData(m_p3DImpactData, 1);
  if (m_p3DDifferData)
    Xrt3dDestroyData(m_p3DDifferData, 1);
  m_p3DImpactData = m_p3DDifferData = nullptr;
  if (m_hLabelFont)
    DeleteObject(m_hLabelFont);
  /* The table leaves the study it was added to (not whichever is active
   * now) before it is destroyed, once. */
  hc_UvReleaseResultTable(m_pStudy, m_pResultTable);
}

// May return null when no service is installed. Callers then skip the work or use a built-in
// default.
HCAppSettings *CUnderstandingDlg::Settings() const {
  return g_uv_services.settings ? g_uv_services.settings() : nullptr;
}

void CUnderstandingDlg::ShowError(unsigned id, const std::string &text, HCAtom *object) {
  CErrorDlg dlg(this);
  // A non-empty text replaces the string for the id; callers pass a text when the message has to
  // name a field.
  dlg.ShowError(CString(text.empty() ? uv_text(id) : text), object);
}

void CUnderstandingDlg::Message(const std::string &text, UINT type) { AfxMessageBox(text.c_str(), type); }

// The radio members are zero-based positions within their groups: m_nChartType is 0 bar, 1 pie, 2
// plot, 3 surface, and m_nDisplay is 0 chart, 1 grid. Changing the order of those buttons in the
// dialog template changes these meanings. The explicit combo is bound as a control only, so its
// selection must be read and set by hand.
void CUnderstandingDlg::DoDataExchange(CDataExchange *dx) {
  CGridDlg::DoDataExchange(dx);
  DDX_Control(dx, IDC_UV_VIEW, m_wndViewCombo);
  DDX_Control(dx, IDC_UV_INPUTS, m_wndInputList);
  DDX_Control(dx, IDC_UV_OUTPUTS, m_wndOutputList);
  DDX_Control(dx, IDC_UV_EXPLICIT_SEL, m_wndExplicitCombo);
  DDX_Check(dx, IDC_UV_EXPLICIT, m_bExplicit);
  DDX_Check(dx, IDC_UV_CONJUNCTIONS, m_bConjunctions);
  DDX_Check(dx, IDC_UV_TRANSPOSE, m_bTranspose);
  DDX_Radio(dx, IDC_UV_BAR, m_nChartType);
  DDX_Check(dx, IDC_UV_INVERSE, m_bInverse);
  DDX_Radio(dx, IDC_UV_CHART, m_nDisplay);
  DDX_Text(dx, IDC_UV_MAX_RELATIONS, m_strMaxRelations);
}

// The modeless window owns itself and is freed here, after its last message. In assistant mode the
// object belongs to whoever opened the dialog and must outlive it, so that m_bNextPressed can
// still be read.
void CUnderstandingDlg::PostNcDestroy() {
  CGridDlg::PostNcDestroy();
  if (m_bAssistantMode == 0)
    delete this;
}

/* ---- opening ------------------------------------------------------------------------------- */

void CUnderstandingDlg::InitCriteriaGrid() {
  // This grid takes over a control already in the dialog template, unlike the result grid, which
  // OnInitDialog creates from scratch.
  m_wndCriteriaGrid.SubclassGrid(IDC_UV_CRITERIA_GRID, this);
  m_wndCriteriaGrid.Initialize();
  hc_UvInitCriteriaGrid(m_wndCriteriaGrid);
  m_wndCriteriaGrid.Redraw();
}

BOOL CUnderstandingDlg::OnInitDialog() {
  CGridDlg::OnInitDialog();
  CenterWindow();
  CWaitCursor wait;
  /* The explicit selections, in the order of their numbers. */
  for (unsigned id : {HC_UV_IDS_REQUIRED, HC_UV_IDS_SPECIFIC, HC_UV_IDS_IRRELEVANT, HC_UV_IDS_TOP5, HC_UV_IDS_BOTTOM5})
    m_wndExplicitCombo.AddString(uv_text(id).c_str());
  InitCriteriaGrid();

  // Both charts and the result grid are laid over this one rectangle. The charts start without
  // WS_VISIBLE, and ShowResult decides which of the three is seen. A chart that cannot be created
  // costs a message but does not stop the window; later code tests its handles.
  CRect area = uv_child_rect(this, IDC_UV_DISPLAY_AREA);
  if (!m_pChart2D->Create("", WS_CHILD, area, this, 0))
    Message(uv_text(HC_UV_IDS_NO_2D));
  if (!m_pChart3D->Create("", WS_CHILD, area, this, 0))
    Message(uv_text(HC_UV_IDS_NO_3D));

  // The study is fetched once and kept, so a later change of the active study does not affect this
  // window. It has to be set before the lists are filled, because they may take their model from
  // it. Loading the style views writes into the criteria grid, which is why InitCriteriaGrid has
  // run by now.
  m_pStudy = g_uv_services.active_study ? g_uv_services.active_study() : nullptr;
  FillInputOutputLists();
  LoadStyleViews();
  Setup2DChart();
  Setup3DChart();

  // The size of 50 rows by 10 columns is just a starting size for the empty grid. The read-only
  // state set at the end is lifted by ShowResult for the time of a fill.
  m_wndResultGrid.CreateGrid(area, this, 0);
  m_wndResultGrid.Initialize();
  m_wndResultGrid.m_bSortEnabled = TRUE;
  m_wndResultGrid.SetRowCount(50);
  m_wndResultGrid.SetColCount(10);
  m_wndResultGrid.SetCurrentCell(1, 1);
  m_wndResultGrid.SetReadOnly(true);

  // The opening size of the display area is what OnNewWindow gives to chart copies; resizing this
  // window does not change it.
  m_sizeChartArea = CSize(area.Width(), area.Height());
  // Nothing has been drawn yet, so the chart buttons stay grey until ShowResult turns on those
  // that fit the chart.
  DisableChartOptions();
  CRect wr;
  GetWindowRect(&wr);
  // The opening size of the window also serves as its smallest size, enforced in OnGetMinMaxInfo.
  m_sizeMin = CSize(wr.Width(), wr.Height());

  // When the assistant's window is open, this one is moved next to it. The size passed in has its
  // origin at 0,0, and just the left and top of the answer are used, since SWP_NOSIZE keeps the
  // present size.
  HWND assistant = g_uv_services.assistant_window ? g_uv_services.assistant_window() : nullptr;
  if (assistant && ::IsWindow(assistant)) {
    RECT ar;
    ::GetWindowRect(assistant, &ar);
    HcRect a{ar.left, ar.top, ar.right, ar.bottom};
    HcRect size{0, 0, wr.Width(), wr.Height()};
    HcRect to = hc_PlaceBeside(a, GetSystemMetrics(SM_CXSCREEN), size);
    SetWindowPos(nullptr, to.left, to.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }

  // Next and the layout button share one place (OnSize gives both the same left and top), so each
  // mode shows just one of them. The assistant can pick style views but not store or delete them,
  // hence the two hidden buttons.
  if (m_bAssistantMode) {
    GetDlgItem(IDC_UV_NEXT)->EnableWindow(TRUE);
    GetDlgItem(IDC_UV_NEXT)->ShowWindow(SW_SHOW);
    GetDlgItem(IDC_UV_SET)->EnableWindow(FALSE);
    GetDlgItem(IDC_UV_SET)->ShowWindow(SW_HIDE);
    GetDlgItem(IDC_UV_DELETE)->EnableWindow(FALSE);
    GetDlgItem(IDC_UV_DELETE)->ShowWindow(SW_HIDE);
  } else {
    GetDlgItem(IDC_UV_STANDARD)->EnableWindow(TRUE);
    GetDlgItem(IDC_UV_STANDARD)->ShowWindow(SW_SHOW);
  }
  /* Opens in the standard layout. */
  m_bStandardMode = FALSE;
  // The toggle flips the flag, so the flag is cleared first to arrive at the standard layout. The
  // call also hides the advanced controls and gives the displays their first position.
  OnToggleStandard();

  // The answer is a message id. With no study or no table there is nothing to apply, so the
  // default view is set up only in the remaining case.
  switch (hc_UvMakeResultTable(m_pStudy, m_pResultTable)) {
  case HC_UV_IDS_NO_STUDY:
    Message(uv_text(HC_UV_IDS_NO_STUDY));
    break;
  case HC_UV_IDS_NO_TABLE:
    ShowError(HC_UV_IDS_NO_TABLE, "", m_pStudy);
    break;
  default:
    // An answer of 0 asks for the default view to be computed at once. The window is not visible
    // yet, so the run is left to OnShowWindow.
    if (ApplyDefaultView() == 0)
      m_bApplyOnShow = TRUE;
    break;
  }
  // ApplyDefaultView may have changed the display and transpose members after the last transfer,
  // so they are sent to the controls here.
  UpdateData(FALSE);
  return TRUE;
}

// Fills the input list with field names and the output list with the values of the output field.
// With inputs AGE and INCOME and an output RISK of high and low, the lists read AGE, INCOME and
// high, low. A failure returns -1 and leaves whatever was added so far.
short CUnderstandingDlg::FillInputOutputLists() {
  m_wndInputList.ResetContent();
  m_wndOutputList.ResetContent();
  // A model given to the constructor is kept; otherwise the first model in the study is used.
  if (!m_pModel && m_pStudy) {
    HCStudyIterator it(*m_pStudy, HC_TYPE_MODEL);
    HCModel *first = nullptr;
    if (it.getNextModel(first) == -1) {
      ShowError(HC_UV_IDS_NO_MODEL, "", nullptr);
      Message(uv_text(HC_UV_IDS_NO_MODEL));
      return -1;
    }
    m_pModel = first;
  }
  if (!m_pModel)
    return 0;
  HCFidAndUsageRWGOrderedVector usages;
  m_pModel->getFieldsUsage(usages, 1);
  HCTopic *topic = m_pStudy ? m_pStudy->getTopic() : m_pModel->getTopic();
  if (!topic) {
    Message(uv_text(HC_UV_IDS_NO_TOPIC));
    return -1;
  }
  // Usage 0 is an input and usage 1 the output; fields with another usage are skipped.
  for (unsigned i = 0; i < usages.entries(); ++i) {
    HCField *field = nullptr;
    long id = usages(i).fieldId;
    if (topic->getField(id, field) != 0 || !field) {
      ShowError(HC_UV_IDS_NO_FIELD, hc_UvFormat(HC_UV_IDS_NO_FIELD, std::to_string(id)), topic);
      return -1;
    }
    if (usages(i).usage == 0) {
      int item = m_wndInputList.AddString(field->getName().data());
      // The field id travels with the list entry, so later lookups do not depend on the displayed
      // name or on the order of the list.
      m_wndInputList.SetItemData(item, static_cast<DWORD_PTR>(id));
    } else if (usages(i).usage == 1) {
      m_strOutputField = field->getName();
      HCStringArray values;
      if (m_pModel->getFieldValueList(id, values, 0) != 0) {
        ShowError(HC_UV_IDS_NO_CRITERIA, hc_UvFormat(HC_UV_IDS_NO_CRITERIA, m_strOutputField.data()), m_pModel);
        return -1;
      }
      for (unsigned v = 0; v < values.length(); ++v)
        m_wndOutputList.AddString(values(v).data());
    }
  }
  // The anchors are list positions and mean nothing once the lists have been refilled.
  m_nInputAnchor = m_nOutputAnchor = -1;
  return 0;
}

/* ---- style views ---------------------------------------------------------------------------- */

int CUnderstandingDlg::ViewNumber(int index) const {
  if (index < 0 || index >= m_wndViewCombo.GetCount())
    return -1;
  return static_cast<int>(m_wndViewCombo.GetItemData(index));
}

void CUnderstandingDlg::WriteDefaultStyleViews() {
  if (HCAppSettings *s = Settings())
    hc_UvWriteDefaultStyleViews(*s);
}

void CUnderstandingDlg::LoadStyleViews() {
  HCAppSettings *s = Settings();
  m_wndViewCombo.ResetContent();
  if (!s)
    return;
  std::vector<std::string> names = hc_UvStyleViewNames(*s);
  // Stored views are numbered from 1: names[0] gets number 1 and names[2] gets number 3. AddString
  // returns the position the name really took, and the number is attached there.
  for (size_t n = 0; n < names.size(); ++n) {
    int item = m_wndViewCombo.AddString(names[n].c_str());
    m_wndViewCombo.SetItemData(item, static_cast<DWORD_PTR>(n + 1));
  }
  m_wndViewCombo.SetCurSel(m_nViewIndex);
  OnStyleViewSelected();
}

// Loads the selected view into the members, the criteria grid and the controls. UpdateData comes
// first to pick up controls that the view does not cover, such as transpose; otherwise the
// transfer back at the end would overwrite them with old member values.
void CUnderstandingDlg::OnStyleViewSelected() {
  if (!UpdateData(TRUE))
    return;
  m_nViewIndex = m_wndViewCombo.GetCurSel();
  int n = ViewNumber(m_nViewIndex);
  HCAppSettings *s = Settings();
  if (n < 0 || !s)
    return;
  HcUvStyleView v = hc_UvReadStyleView(*s, n);
  m_bExplicit = v.explicit_on;
  m_nExplicitSel = v.explicit_sel;
  m_bConjunctions = v.conjunctions;
  m_strMaxRelations = v.max_rel;
  // The member is a radio index, so any stored value other than 0 is taken as 1, the grid.
  m_nDisplay = v.display == 0 ? 0 : 1;
  hc_UvPutCriteria(m_wndCriteriaGrid, v);
  m_wndCriteriaGrid.Redraw();
  m_wndExplicitCombo.SetCurSel(m_nExplicitSel);
  m_wndExplicitCombo.EnableWindow(m_bExplicit);
  m_bChanged = TRUE;
  // The members must reach the controls before OnExplicitChanged, which starts by reading the
  // controls back. In the other order the values just loaded from the view would be lost.
  UpdateData(FALSE);
  OnExplicitChanged();
}

// Rebuilds the value column and the relation limit from the stored view and the explicit choice;
// it serves the check box, the combo and a newly selected view alike. With no stored view
// selected, the defaults of a fresh HcUvStyleView are the starting point.
void CUnderstandingDlg::OnExplicitChanged() {
  if (!UpdateData(TRUE))
    return;
  int n = ViewNumber(m_nViewIndex);
  HCAppSettings *s = Settings();
  HcUvStyleView v;
  if (n >= 0 && s)
    v = hc_UvReadStyleView(*s, n);
  m_strMaxRelations = v.max_rel;
  if (m_bExplicit) {
    m_wndExplicitCombo.EnableWindow(TRUE);
    int sel = m_wndExplicitCombo.GetCurSel();
    // A combo without a selection reports -1; the first entry stands in for it, so the number can
    // be used as an index.
    m_nExplicitSel = sel < 0 ? 0 : sel;
  } else {
    m_wndExplicitCombo.EnableWindow(FALSE);
  }
  // The limit passes through a local string because the call works on std::string and can change
  // it; the result is copied back for the edit box.
  std::string max_rel = m_strMaxRelations.GetString();
  hc_UvExplicitValues(m_wndCriteriaGrid, m_bExplicit, m_nExplicitSel, v.value, max_rel);
  m_strMaxRelations = max_rel;
  m_wndCriteriaGrid.Redraw();
  m_bChanged = TRUE;
  UpdateData(FALSE);
  Invalidate();
}

// Stores the current settings under the selected view, or under a new one when the combo holds a
// typed name that matches no selection.
void CUnderstandingDlg::OnSetStyleView() {
  HCAppSettings *s = Settings();
  if (!s)
    return;
  UpdateData(TRUE);
  m_nViewIndex = m_wndViewCombo.GetCurSel();
  int n = ViewNumber(m_nViewIndex);
  // A new view first gets its number from the settings. AddString returns the position of the new
  // name, and that position must carry the number, or the next Set would not find the view and
  // would add another.
  if (n < 0) {
    CString typed;
    m_wndViewCombo.GetWindowText(typed);
    n = hc_UvAddStyleView(*s);
    m_nViewIndex = m_wndViewCombo.AddString(typed.GetString());
    m_wndViewCombo.SetCurSel(m_nViewIndex);
    m_wndViewCombo.SetItemData(m_nViewIndex, static_cast<DWORD_PTR>(n));
  }
  HcUvStyleView v;
  CString name;
  m_wndViewCombo.GetLBText(m_nViewIndex, name);
  v.name = name.GetString();
  v.explicit_on = m_bExplicit;
  v.explicit_sel = m_nExplicitSel;
  v.conjunctions = m_bConjunctions;
  v.max_rel = m_strMaxRelations.GetString();
  v.display = m_nDisplay;
  // Grid columns 1 to 4 are show, sort, select and value. OnApply reads the same numbers, so the
  // column order must stay in step in both places.
  hc_UvCriteriaColumn(m_wndCriteriaGrid, 1, v.show);
  hc_UvCriteriaColumn(m_wndCriteriaGrid, 2, v.sort);
  hc_UvCriteriaColumn(m_wndCriteriaGrid, 3, v.select);
  hc_UvCriteriaColumn(m_wndCriteriaGrid, 4, v.value);
  hc_UvWriteStyleView(*s, n, v);
}

void CUnderstandingDlg::OnDeleteStyleView() { Message(HC_UV_NOT_IMPLEMENTED); }

void CUnderstandingDlg::OnViewEditChange() {
  // In assistant mode Set is hidden, so a typed name could not be stored; the text is wiped and
  // views can just be picked from the list.
  if (m_bAssistantMode)
    m_wndViewCombo.SetWindowText("");
}

void CUnderstandingDlg::OnConjunctions() {
  if (!UpdateData(TRUE))
    return;
  // m_bChanged means that the result table no longer matches the settings. OnApply runs a new job
  // when it is set and otherwise redraws from the table it already has.
  m_bChanged = TRUE;
}

// The limit is applied while the rows are displayed, so a new limit needs no new job and
// m_bChanged is left alone.
void CUnderstandingDlg::OnMaxRelationsChanged() { UpdateData(TRUE); }

// Cells of the result grid are accepted unchecked. For the criteria grid a bad entry brings up a
// message, but the answer is still TRUE, so the user is not held in the cell.
BOOL CUnderstandingDlg::OnGridValidateCell(CGridWnd *grid, GXROWCOL row, GXROWCOL col) {
  if (grid != &m_wndCriteriaGrid)
    return TRUE;
  std::string message;
  if (hc_UvValidateCriteriaCell(m_wndCriteriaGrid, row, col, message) != 0)
    Message(message);
  m_bChanged = TRUE;
  return TRUE;
}

// Selects inputs, outputs, a style view and a display according to the user's setting, with 2 as
// the value when none is stored. A negative field in the answer means that part is left as it is.
short CUnderstandingDlg::ApplyDefaultView() {
  HCAppSettings *s = Settings();
  int setting = s ? s->getIntSetting(RWCString("nDefaultDiscoveryView"), 2) : 2;
  std::vector<long> ids;
  // The ids are passed in list order, so select_input can be used directly as a list position.
  for (int i = 0; i < m_wndInputList.GetCount(); ++i)
    ids.push_back(static_cast<long>(m_wndInputList.GetItemData(i)));
  HcUvDefaultView v = hc_UvDefaultView(setting, m_pModel, ids);
  if (v.message == HC_UV_IDS_NO_RANKING)
    ShowError(v.message, "", m_pModel);
  else if (v.message)
    Message(uv_text(v.message));
  if (v.select_input >= 0 && v.select_input < m_wndInputList.GetCount()) {
    // Selecting from code sends no selection-change notice, so the anchor is set by hand here and
    // for the output list below.
    m_wndInputList.SetSel(v.select_input, TRUE);
    m_nInputAnchor = v.select_input;
  }
  if (v.select_output >= 0 && m_wndOutputList.GetCount() > 0) {
    m_wndOutputList.SetSel(v.select_output, TRUE);
    m_nOutputAnchor = v.select_output;
  }
  // The style view comes before the display and transpose settings. Loading it reads the controls
  // back and sets m_nDisplay itself, so values assigned earlier would be overwritten.
  if (v.style_view >= 0 && v.style_view < m_wndViewCombo.GetCount()) {
    m_wndViewCombo.SetCurSel(v.style_view);
    OnStyleViewSelected();
  }
  if (v.display >= 0)
    m_nDisplay = v.display;
  if (v.transpose >= 0)
    m_bTranspose = v.transpose;
  return static_cast<short>(v.answer);
}

/* ---- lists -------------------------------------------------------------------------------- */

int CUnderstandingDlg::ListAnchorChange(CListBox &list, int anchor) {
  int count = list.GetSelCount();
  if (count <= 0)
    return -1;
  std::vector<int> items(static_cast<size_t>(count));
  list.GetSelItems(count, items.data());
  if (count == 1) {
    if (anchor != -1 && items[0] == anchor) {
      list.SetSel(anchor, FALSE);
      return -1;
    }
    return items[0];
  }
  return items[0];
}

void CUnderstandingDlg::OnInputSelChange() {
  if (!UpdateData(TRUE))
    return;
  m_nInputAnchor = ListAnchorChange(m_wndInputList, m_nInputAnchor);
  m_bChanged = TRUE;
}

void CUnderstandingDlg::OnOutputSelChange() {
  if (!UpdateData(TRUE))
    return;
  m_nOutputAnchor = ListAnchorChange(m_wndOutputList, m_nOutputAnchor);
  m_bChanged = TRUE;
}

// Expands the selected input fields into their values: one field with three values and one with
// two give five names. A field whose values cannot be read is left out, and with no selection or
// no model the array is empty.
HCStringArray CUnderstandingDlg::InputCriteria() {
  std::vector<RWCString> names;
  for (int i = 0; i < m_wndInputList.GetCount() && m_pModel; ++i) {
    if (m_wndInputList.GetSel(i) <= 0)
      continue;
    HCStringArray values;
    if (m_pModel->getFieldValueList(static_cast<long>(m_wndInputList.GetItemData(i)), values, 1) != 0)
      continue;
    for (unsigned v = 0; v < values.length(); ++v)
      names.push_back(values(v));
  }
  HCStringArray out(static_cast<unsigned>(names.size()));
  for (size_t i = 0; i < names.size(); ++i)
    out(static_cast<unsigned>(i)) = names[i];
  return out;
}

// Returns the texts in list order, not in the order in which they were clicked.
void CUnderstandingDlg::SelectedTexts(CListBox &list, std::vector<std::string> &out) const {
  out.clear();
  for (int i = 0; i < list.GetCount(); ++i) {
    if (list.GetSel(i) > 0) {
      CString t;
      list.GetText(i, t);
      out.push_back(t.GetString());
    }
  }
}

/* ---- layout ------------------------------------------------------------------------------- */

CRect CUnderstandingDlg::DisplayBand() const {
  // Only top and bottom carry meaning: the space between the criteria group and the chart options,
  // with a gap of 5 at each end. PlaceDisplays works out left and right itself.
  CRect group = uv_child_rect(this, IDC_UV_CRITERIA_GROUP);
  CRect options = uv_child_rect(this, IDC_UV_CHART_OPTIONS);
  return CRect(0, group.bottom + 5, 0, options.top - 5);
}

void CUnderstandingDlg::PlaceDisplays(const CRect &band) {
  CRect client;
  GetClientRect(&client);
  // In the standard layout the criteria grid is hidden and the displays start near the left edge.
  // For a client width of 600 and a display area at 250, the advanced layout gives x 252 and width
  // 338, the standard one x 5 and width 585; both end at 590.
  int left = m_bStandardMode ? client.left + 3 : uv_child_rect(this, IDC_UV_DISPLAY_AREA).left;
  int x = left + 2, y = band.top + 2, cx = client.right - left - 12, cy = band.bottom - band.top;
  // A very small window leaves no room, so the displays keep their last position instead of
  // getting a zero or negative size.
  if (cx < 1 || cy < 1)
    return;
  if (m_pChart2D && m_pChart2D->m_hWnd)
    m_pChart2D->MoveWindow(x, y, cx, cy, FALSE);
  if (m_pChart3D && m_pChart3D->m_hWnd)
    m_pChart3D->MoveWindow(x, y, cx, cy, FALSE);
  if (m_wndResultGrid.m_hWnd)
    m_wndResultGrid.MoveWindow(x, y, cx, cy, FALSE);
  Invalidate();
}

// The button's text names the layout that the next click will bring, so the standard layout shows
// the text for advanced and the other way round.
void CUnderstandingDlg::OnToggleStandard() {
  CRect band = DisplayBand();
  CRect client;
  GetClientRect(&client);
  if (m_bStandardMode) {
    CRect area = uv_child_rect(this, IDC_UV_DISPLAY_AREA);
    uv_move_child(this, IDC_UV_DISPLAY_AREA, area.left, band.top, client.right - 10 - area.left, band.Height());
    SetDlgItemText(IDC_UV_STANDARD, uv_text(HC_UV_IDS_STANDARD).c_str());
    m_bStandardMode = FALSE;
  } else {
    SetDlgItemText(IDC_UV_STANDARD, uv_text(HC_UV_IDS_ADVANCED).c_str());
    m_bStandardMode = TRUE;
  }
  int show = m_bStandardMode ? SW_HIDE : SW_SHOW;
  m_wndCriteriaGrid.ShowWindow(show);
  for (int id : kUvAdvancedOnly)
    if (CWnd *w = GetDlgItem(id))
      w->ShowWindow(show);
  PlaceDisplays(band);
}

void CUnderstandingDlg::OnSize(UINT type, int cx, int cy) {
  CGridDlg::OnSize(type, cx, cy);
  // Size messages also arrive while the window is being created, before its controls exist, and
  // with an empty client area when it is minimised. Both would spoil the positions, which are
  // partly derived from the controls' present rectangles.
  if (!GetDlgItem(IDC_UV_CHART_OPTIONS) || type == SIZE_MINIMIZED)
    return;
  int bottom = cy;
  CRect area = uv_child_rect(this, IDC_UV_DISPLAY_AREA);
  // These rows hang at fixed distances from the bottom edge and keep their left positions. The
  // group boxes and the display area further down also stretch, to 10 short of the right edge.
  uv_to_bottom(this, IDC_UV_CHART, bottom, 45);
  uv_to_bottom(this, IDC_UV_GRID, bottom, 45 - 12);
  for (int id : {IDC_UV_CLOSE, IDC_UV_APPLY, IDC_UV_HELP, IDC_UV_PRINT, IDC_UV_REPORT})
    uv_to_bottom(this, id, bottom, 25);
  uv_to_bottom(this, IDC_UV_BAR, bottom, 36);
  uv_to_bottom(this, IDC_UV_PIE, bottom, 36);
  uv_to_bottom(this, IDC_UV_PLOT, bottom, 20);
  uv_to_bottom(this, IDC_UV_SURFACE, bottom, 20);
  uv_to_bottom(this, IDC_UV_TRANSPOSE, bottom, 37);
  uv_to_bottom(this, IDC_UV_INVERSE, bottom, 21);
  uv_to_bottom(this, IDC_UV_STANDARD, bottom, 50, area.left);
  uv_to_bottom(this, IDC_UV_NEXT, bottom, 50, area.left);
  CRect options = uv_child_rect(this, IDC_UV_CHART_OPTIONS);
  uv_move_child(this, IDC_UV_CHART_OPTIONS, options.left, bottom - 53, cx - 10 - options.left, 50);
  CRect group = uv_child_rect(this, IDC_UV_CRITERIA_GROUP);
  uv_move_child(this, IDC_UV_CRITERIA_GROUP, group.left, 3, cx - 10 - group.left, group.Height());
  // With a client height of 500 and a criteria group 120 high, the band runs from 128 to 440. The
  // chart options box starts at 447, so the displays stay clear of it. The band is computed from
  // the new size because DisplayBand reads control positions.
  CRect band(0, 3 + group.Height() + 5, 0, bottom - 60);
  uv_move_child(this, IDC_UV_DISPLAY_AREA, area.left, band.top, cx - 10 - area.left, band.Height() - 2);
  PlaceDisplays(band);
}

void CUnderstandingDlg::OnGetMinMaxInfo(MINMAXINFO *mmi) {
  // Windows asks for the limits during creation too, before OnInitDialog has stored a size; the
  // defaults stand until then.
  if (m_sizeMin.cx > 0) {
    mmi->ptMinTrackSize.x = m_sizeMin.cx;
    mmi->ptMinTrackSize.y = m_sizeMin.cy;
  }
}

/* ---- Apply -------------------------------------------------------------------------------- */

bool CUnderstandingDlg::ReadRows(std::vector<HcUvRow> &rows) {
  rows.clear();
  if (!m_pResultTable)
    return false;
  unsigned rc = hc_UvReadTable(*m_pResultTable, m_sortKeys, m_bDescending,
                               [&](const HcUvRow &r) { rows.push_back(r); },
                               [&](HCAtom *it) { ShowError(HC_UV_IDS_NO_RESULTS, "", it); });
  return rc == 0;
}

// Works in two stages. If the settings changed, a job is set up and run to refill the result
// table; then the show flags, limit and sort keys are read and ShowResult draws from the table.
// Without a change the first stage is skipped. A job object is created in either case, and each
// path past its creation destroys it.
void CUnderstandingDlg::OnApply() {
  HCJobUnderstand *job = HCJobUnderstand::create();
  HCStudyManager *study = m_pStudy;
  if (!job)
    return;
  if (!UpdateData(TRUE) || !study) {
    HCJobUnderstand::destroy(job);
    return;
  }
  // Records whether the study holds the job, so that the cleanup at the end takes it out again
  // even when the set-up or the run failed.
  bool added = false;
  {
    CWaitCursor wait;
    std::vector<std::string> inputs, outputs;
    SelectedTexts(m_wndInputList, inputs);
    SelectedTexts(m_wndOutputList, outputs);
    std::string values[3], selects[3], sorts[3], shows[3];
    hc_UvCriteriaColumn(m_wndCriteriaGrid, 4, values);
    hc_UvCriteriaColumn(m_wndCriteriaGrid, 3, selects);
    if (m_bExplicit) {
      int sel = m_wndExplicitCombo.GetCurSel();
      m_nExplicitSel = sel < 0 ? 0 : sel;
    }
    HcUvFilterOptions o = hc_UvFilterOptions(m_bExplicit, m_nExplicitSel, m_bConjunctions, values, m_bDescending);
    HcUvDescription d = hc_UvDescribe(inputs, m_strOutputField.data(), outputs, m_wndOutputList.GetCount(),
                                      m_nDisplay == 0, o.label_id, m_bConjunctions, m_b2D);
    // A select entry of Below in any of the three criteria rows stops the command with a message,
    // before the description, the filters or the table are touched.
    bool below = false;
    for (const std::string &s : selects)
      below = below || s == "Below";
    bool go = true;
    if (below) {
      Message(HC_UV_BELOW_TEXT);
      go = false;
    }
    if (go) {
      // The two parts become the chart's heading lines, and the joined text is used for printing
      // and for the report. The filters are kept as members because WriteReportBody needs them
      // later, when the list selections may have changed.
      m_strPartA = d.a;
      m_strPartB = d.b;
      m_strDescription = (d.a + d.b).c_str();
      m_inputFilter = HCStringArray(static_cast<unsigned>(d.input_filter.size()));
      for (size_t i = 0; i < d.input_filter.size(); ++i)
        m_inputFilter(static_cast<unsigned>(i)) = d.input_filter[i].c_str();
      m_outputFilter = HCStringArray(static_cast<unsigned>(d.output_filter.size()));
      for (size_t i = 0; i < d.output_filter.size(); ++i)
        m_outputFilter(static_cast<unsigned>(i)) = d.output_filter[i].c_str();
    }
    if (go && m_bChanged) {
      long id = -1;
      if (study->addJob(job, id) != 0) {
        ShowError(HC_UV_IDS_INIT_FAILED, "", job);
        go = false;
      } else {
        added = true;
        /* The job keeps relations by input criterion: each selected field
         * stands for all of its values. */
        HCStringArray criteria = InputCriteria();
        if (job->setModel(m_pModel) != 0 || job->setInputFilter(criteria) != 0 ||
            job->setOutputFilter(m_outputFilter) != 0 ||
            job->setFilterOptions(o.type_set, o.required_set, o.conjunction_set, o.min_frequency, o.min_impact,
                                  o.min_differentiation, o.differentiation) != 0 ||
            job->setResultLDS(m_pResultTable) != 0) {
          ShowError(HC_UV_IDS_INIT_FAILED, "", job);
          go = false;
        }
      }
      if (go) {
        // The host may run the job its own way and gets this window for that; otherwise it runs in
        // place and any failure is turned into -1. That is the one value treated as a failure
        // here, so other answers from the host go on to the display.
        long rc = g_uv_services.run_job ? g_uv_services.run_job(job, this) : (job->run() == 0 ? 0 : -1);
        ++m_nRuns;
        if (rc == -1) {
          ShowError(HC_UV_IDS_RUN_FAILED, "", job);
          go = false;
        }
      }
    }
    if (go) {
      // Cleared only after a successful pass, so a failed run is repeated by the next Apply even
      // if nothing else changes.
      m_bChanged = FALSE;
      hc_UvCriteriaColumn(m_wndCriteriaGrid, 1, shows);
      HcUvShow show = hc_UvShowFlags(shows);
      m_bShowImpact = show.impact;
      m_bShowFreq = show.freq;
      m_bShowDiffer = show.differ;
      // The limit can be rewritten while it is parsed; the corrected text goes back into the
      // member and reaches the edit box when ShowResult updates the controls.
      std::string limit = m_strMaxRelations.GetString();
      m_nMaxRelations = hc_UvRelationLimit(limit);
      m_strMaxRelations = limit;
      HCTopic *topic = study->getTopic();
      hc_UvCriteriaColumn(m_wndCriteriaGrid, 2, sorts);
      std::string message;
      if (!topic) {
        Message(uv_text(HC_UV_IDS_NO_TOPIC));
      } else if (hc_UvSortKeys(*topic, sorts, m_sortKeys, message) != 0) {
        Message(message);
      } else {
        ShowResult();
      }
    }
  }
  // The study must let go of the job before it is destroyed, or it would keep a pointer to freed
  // memory.
  if (added)
    study->remove(job);
  HCJobUnderstand::destroy(job);
  GetDlgItem(IDC_UV_REPORT)->EnableWindow(TRUE);
}

// Fills one of the three displays and shows it while hiding the other two. The hiding comes after
// a successful fill, so on failure the earlier display stays in view.
void CUnderstandingDlg::ShowResult() {
  if (m_nDisplay == 1) {
    // Drawing is held back and the read-only state lifted during the fill; both are restored
    // afterwards, whether or not the fill worked.
    m_wndResultGrid.SetLockUpdate(true);
    m_wndResultGrid.SetReadOnly(false);
    if (FillResultGrid() == 0) {
      if (m_pChart2D->m_hWnd)
        m_pChart2D->ShowWindow(SW_HIDE);
      if (m_pChart3D->m_hWnd)
        m_pChart3D->ShowWindow(SW_HIDE);
      m_wndResultGrid.ShowWindow(SW_SHOW);
    }
    m_wndResultGrid.SetReadOnly(true);
    m_wndResultGrid.SetLockUpdate(false);
    m_wndResultGrid.Redraw();
  } else if (!m_b2D) {
    // A surface chart is switched to bars while its data is replaced and switched back afterwards,
    // on the failure path as well. Without the second switch the chart would no longer match the
    // selected button.
    Xrt3dHandle h = m_pChart3D->m_hChart;
    if (h && m_nChartType == 3)
      Xrt3dSetValues(h, static_cast<int>(XRT3DN_TYPE), static_cast<int>(XRT3D_TYPE_BAR), 0);
    // No selected output value stands for all of them: with three values listed and none selected,
    // n is 3.
    unsigned n = static_cast<unsigned>(m_wndOutputList.GetSelCount());
    if (n == 0)
      n = static_cast<unsigned>(m_wndOutputList.GetCount());
    if (Fill3DChart(n, static_cast<unsigned>(m_strOutputField.length())) != 0) {
      if (h && m_nChartType == 3)
        Xrt3dSetValues(h, static_cast<int>(XRT3DN_TYPE), static_cast<int>(XRT3D_TYPE_SURFACE), 0);
      return;
    }
    // The list of heading lines ends with a null pointer, which is how its length is known. The
    // handle needs no test here, since Fill3DChart fails when it is null.
    const char *header[] = {m_strPartA.c_str(), nullptr};
    Xrt3dSetValues(h, static_cast<int>(XRTN_HEADER_STRINGS), const_cast<char **>(header), 0);
    if (m_nChartType == 3)
      Xrt3dSetValues(h, static_cast<int>(XRT3DN_TYPE), static_cast<int>(XRT3D_TYPE_SURFACE), 0);
    m_pChart3D->ShowWindow(SW_SHOW);
    m_pChart3D->Invalidate();
    if (m_pChart2D->m_hWnd)
      m_pChart2D->ShowWindow(SW_HIDE);
    m_wndResultGrid.ShowWindow(SW_HIDE);
    Enable3DChartOptions();
  } else {
    short rc = Fill2DChart();
    // Only -1 is a failure. A result with nothing to show still draws the chart, with a footer
    // that says so.
    if (rc == -1)
      return;
    XrtHandle h = m_pChart2D->m_hChart;
    const char *header[] = {m_strPartA.c_str(), m_strPartB.c_str(), nullptr};
    std::string none = uv_text(HC_UV_IDS_NO_DATA);
    const char *footer[] = {rc == HC_UV_NOTHING_SHOWN ? none.c_str() : "", nullptr};
    XrtSetValues(h, static_cast<int>(XRTN_HEADER_STRINGS), const_cast<char **>(header),
                 static_cast<int>(XRTN_FOOTER_STRINGS), const_cast<char **>(footer), 0);
    m_pChart2D->ShowWindow(SW_SHOW);
    m_pChart2D->Invalidate();
    if (m_pChart3D->m_hWnd)
      m_pChart3D->ShowWindow(SW_HIDE);
    m_wndResultGrid.ShowWindow(SW_HIDE);
    Enable2DChartOptions();
    // A fill loads the data in its normal orientation, so the turn has to be repeated when the box
    // is checked.
    if (m_bTranspose)
      OnTranspose();
  }
  // The chart option functions have set m_nChartType from the chart itself; this brings the radio
  // buttons into line with it.
  UpdateData(FALSE);
}

/* ---- displays ------------------------------------------------------------------------------- */

short CUnderstandingDlg::FillResultGrid() {
  std::vector<HcUvRow> rows;
  // The rows are read before the grid is touched, so a failed read leaves its old contents in
  // place.
  if (!ReadRows(rows))
    return -1;
  HcUvShow show{m_bShowImpact != 0, m_bShowFreq != 0, m_bShowDiffer != 0};
  hc_UvFillResultGrid(m_wndResultGrid, show, m_nMaxRelations, hc_UvRowsOf(rows));
  m_wndResultGrid.FitToContents(GxRange::Table());
  return 0;
}

short CUnderstandingDlg::Fill2DChart() {
  XrtHandle h = m_pChart2D ? m_pChart2D->m_hChart : nullptr;
  if (!h)
    return -1;
  std::vector<HcUvRow> rows;
  if (!ReadRows(rows))
    return -1;
  // The chart must drop its data before the data is freed, or a repaint would read released
  // memory. The label goes too, as it belongs to a point of the old data.
  if (m_p2DData) {
    RemovePointLabel();
    XrtSetValues(h, static_cast<int>(XRTN_DATA), static_cast<XrtData *>(nullptr), 0);
    XrtDataDestroy(m_p2DData);
    m_p2DData = nullptr;
  }
  size_t prefix = 0;
  // With exactly one input selected, the length of its name is passed on; with none or several it
  // is 0.
  if (m_wndInputList.GetSelCount() == 1) {
    int item = -1;
    m_wndInputList.GetSelItems(1, &item);
    prefix = static_cast<size_t>(m_wndInputList.GetTextLen(item));
  }
  HcUvShow show{m_bShowImpact != 0, m_bShowFreq != 0, m_bShowDiffer != 0};
  // The new data set is returned through m_p2DData and belongs to this window, which frees it at
  // the next fill, at a transpose or in the destructor. The fill may also change the show flags,
  // and its decision on impact is kept.
  int rc = hc_UvFill2DChart(h, show, m_nMaxRelations, prefix, hc_UvRowsOf(rows), m_p2DData);
  m_bShowImpact = show.impact;
  return static_cast<short>(rc);
}

short CUnderstandingDlg::Fill3DChart(unsigned output_count, unsigned name_length) {
  Xrt3dHandle h = m_pChart3D ? m_pChart3D->m_hChart : nullptr;
  if (!h || !m_pModel)
    return -1;
  std::vector<int> items;
  // As with the outputs, no selection means all inputs.
  int selected = m_wndInputList.GetSelCount();
  if (selected > 0) {
    items.resize(static_cast<size_t>(selected));
    m_wndInputList.GetSelItems(selected, items.data());
  } else {
    for (int i = 0; i < m_wndInputList.GetCount(); ++i)
      items.push_back(i);
  }
  size_t p = selected == 1 ? static_cast<size_t>(m_wndInputList.GetTextLen(items[0])) : 0;
  std::vector<std::vector<std::string>> values;
  for (int item : items) {
    long id = static_cast<long>(m_wndInputList.GetItemData(item));
    HCStringArray list;
    // A field whose values cannot be read is reported and skipped, so the chart can still be drawn
    // from the others.
    if (m_pModel->getFieldValueList(id, list, 1) != 0) {
      ShowError(HC_UV_IDS_NO_CRITERIA, hc_UvFormat(HC_UV_IDS_NO_CRITERIA, std::to_string(id)), m_pModel);
      continue;
    }
    values.emplace_back();
    for (unsigned v = 0; v < list.length(); ++v)
      values.back().push_back(list(v).data());
  }
  std::vector<std::string> labels;
  bool truncated = false;
  hc_UvCollectXLabels(values, p, labels, truncated);
  // The checks for labels and rows come before the old data is released; until then a failure
  // leaves the existing chart intact.
  if (labels.empty() || output_count == 0)
    return -1;
  if (truncated)
    Message(uv_text(HC_UV_IDS_ONLY_100));
  std::vector<HcUvRow> rows;
  if (!ReadRows(rows))
    return -1;
  // The chart holds two data sets, and both are detached in one call before either is freed. The
  // pointers are then cleared, so that the destructor does not free them again if the fill below
  // fails.
  Xrt3dSetValues(h, static_cast<int>(XRTN_DATA), static_cast<Xrt3dData *>(nullptr),
                 static_cast<int>(XRT3DN_DATA2), static_cast<Xrt3dData *>(nullptr), 0);
  if (m_p3DImpactData)
    Xrt3dDestroyData(m_p3DImpactData, 1);
  if (m_p3DDifferData)
    Xrt3dDestroyData(m_p3DDifferData, 1);
  m_p3DImpactData = m_p3DDifferData = nullptr;
  return static_cast<short>(hc_UvFill3DChart(h, labels, output_count, name_length, p, m_nMaxRelations,
                                             hc_UvRowsOf(rows), m_p3DImpactData, m_p3DDifferData));
}

void CUnderstandingDlg::Setup2DChart() {
  XrtHandle h = m_pChart2D ? m_pChart2D->m_hChart : nullptr;
  if (!h)
    return;
  // The settings are a variable argument list of name and value pairs ended by 0. The compiler
  // cannot check their types, so the casts make sure that the library finds the type it reads.
  XrtSetValues(h, static_cast<int>(XRTN_TYPE), static_cast<int>(XRT_TYPE_BAR), static_cast<int>(XRTN_LEGEND_SHOW),
               1, static_cast<int>(XRTN_BACKGROUND_COLOR), static_cast<int>(RGB(255, 255, 255)), 0);
  // Asks the chart to pass mouse moves on to this window, where OnChartPointer handles them for
  // the point labels.
  XrtSetAction(h, WM_MOUSEMOVE, 0, 0, XRT_ACTION_SEND_POINTER);
  XrtSetPropString(h, XRTN_HEADER_FONT, "Arial, 10,Bold");
  XrtSetPropString(h, XRTN_FOOTER_FONT, "Times, 10,Regular");
  XrtSetPropString(h, XRTN_LEGEND_FONT, "Times, 10,Regular");
  XrtSetPropString(h, XRTN_AXIS_FONT, "Times, 8,Regular");
}

void CUnderstandingDlg::Setup3DChart() {
  Xrt3dHandle h = m_pChart3D ? m_pChart3D->m_hChart : nullptr;
  if (!h)
    return;
  std::string impact = uv_text(HC_UV_IDS_IMPACT);
  // The two rotations must be written as doubles: in a variable argument list a plain 35 would be
  // passed as an int and misread.
  Xrt3dSetValues(h, static_cast<int>(XRT3DN_TYPE), static_cast<int>(XRT3D_TYPE_BAR),
                 static_cast<int>(XRT3DN_ZAXIS_TITLE), impact.c_str(), static_cast<int>(XRTN_LEGEND_SHOW), 1,
                 static_cast<int>(XRTN_BACKGROUND_COLOR), static_cast<int>(RGB(255, 255, 255)),
                 static_cast<int>(XRT3DN_XROTATION), 35.0, static_cast<int>(XRT3DN_ZROTATION), -25.0, 0);
  Xrt3dSetPropString(h, XRTN_HEADER_FONT, "Arial, 10,Bold");
  Xrt3dSetPropString(h, XRTN_FOOTER_FONT, "Times, 10,Regular");
  Xrt3dSetPropString(h, XRTN_AXIS_FONT, "Times, 9,Bold");
}

void CUnderstandingDlg::DisableChartOptions() {
  for (int id : kUvChartOptions)
    if (CWnd *w = GetDlgItem(id))
      w->EnableWindow(FALSE);
}

// A 2D chart offers everything but the surface type. The current type is read from the chart and
// not from the member, so the buttons show what is drawn even after a switch from another display.
// The caller still has to call UpdateData(FALSE).
void CUnderstandingDlg::Enable2DChartOptions() {
  for (int id : kUvChartOptions)
    if (CWnd *w = GetDlgItem(id))
      w->EnableWindow(id != IDC_UV_SURFACE);
  int type = XRT_TYPE_BAR;
  if (m_pChart2D->m_hChart)
    XrtGetValues(m_pChart2D->m_hChart, static_cast<int>(XRTN_TYPE), &type, 0);
  m_nChartType = type == XRT_TYPE_PLOT ? 2 : type == XRT_TYPE_PIE ? 1 : 0;
  // A pie has no axes to swap, so the inverse option is off for it; OnChartType follows the same
  // rule.
  if (m_nChartType == 1)
    GetDlgItem(IDC_UV_INVERSE)->EnableWindow(FALSE);
}

// A 3D chart can be bars or a surface, radio positions 0 and 3. The other chart options work on 2D
// charts and stay grey.
void CUnderstandingDlg::Enable3DChartOptions() {
  for (int id : kUvChartOptions)
    if (CWnd *w = GetDlgItem(id))
      w->EnableWindow(id == IDC_UV_BAR || id == IDC_UV_SURFACE);
  int type = XRT3D_TYPE_BAR;
  if (m_pChart3D->m_hChart)
    Xrt3dGetValues(m_pChart3D->m_hChart, static_cast<int>(XRT3DN_TYPE), &type, 0);
  m_nChartType = type == XRT3D_TYPE_SURFACE ? 3 : 0;
}

void CUnderstandingDlg::OnDisplayChanged() {
  if (!UpdateData(TRUE))
    return;
  if (m_nDisplay == 1)
    DisableChartOptions();
  else if (m_b2D)
    Enable2DChartOptions();
  else
    Enable3DChartOptions();
  UpdateData(FALSE);
  HCAppSettings *s = Settings();
  // The display is switched at once only when bDiscoApply is stored as 0 and no settings are
  // pending. OnApply then redraws from the present table without a new run; otherwise the switch
  // waits for the Apply button.
  int click_apply = s ? s->getIntSetting(RWCString("bDiscoApply"), 1) : 1;
  if (!m_bChanged && click_apply == 0)
    OnApply();
}

void CUnderstandingDlg::OnChartType() {
  if (!UpdateData(TRUE) || m_nDisplay == 1)
    return;
  if (m_b2D) {
    // Indexed by the radio position. Surface is position 3 and lies outside this table, so the
    // range test has to come before the lookup.
    static const int kType[3] = {XRT_TYPE_BAR, XRT_TYPE_PIE, XRT_TYPE_PLOT};
    if (m_nChartType < 0 || m_nChartType > 2 || !m_pChart2D->m_hChart)
      return;
    XrtSetValues(m_pChart2D->m_hChart, static_cast<int>(XRTN_TYPE), kType[m_nChartType], 0);
    GetDlgItem(IDC_UV_INVERSE)->EnableWindow(m_nChartType != 1);
    m_pChart2D->Invalidate();
  } else {
    if ((m_nChartType != 0 && m_nChartType != 3) || !m_pChart3D->m_hChart)
      return;
    Xrt3dSetValues(m_pChart3D->m_hChart, static_cast<int>(XRT3DN_TYPE),
                   m_nChartType == 3 ? static_cast<int>(XRT3D_TYPE_SURFACE) : static_cast<int>(XRT3D_TYPE_BAR), 0);
    GetDlgItem(IDC_UV_INVERSE)->EnableWindow(TRUE);
    m_pChart3D->Invalidate();
  }
}

// Swaps rows and columns of the 2D data: 3 sets of 4 points become 4 sets of 3 points. It does not
// look at the check box; each call turns the data once more, so a second call restores the first
// orientation.
void CUnderstandingDlg::OnTranspose() {
  if (m_nDisplay != 0 || !m_b2D || !m_p2DData || !m_pChart2D->m_hChart)
    return;
  CWaitCursor wait;
  XrtHandle h = m_pChart2D->m_hChart;
  RemovePointLabel();
  XrtData *turned = XrtDataTranspose(m_p2DData);
  if (!turned)
    return;
  // The label lists fetched here belong to the chart and are replaced by the call below, so copies
  // are made first. They are crossed over: the old point labels become the set labels. The chart
  // keeps its own strings, so the copies are freed afterwards.
  char **points = nullptr, **sets = nullptr;
  XrtGetValues(h, static_cast<int>(XRTN_POINT_LABELS), &points, static_cast<int>(XRTN_SET_LABELS), &sets, 0);
  char **new_sets = XrtDupStrings(points);
  char **new_points = XrtDupStrings(sets);
  XrtSetValues(h, static_cast<int>(XRTN_DATA), turned, static_cast<int>(XRTN_POINT_LABELS), new_points,
               static_cast<int>(XRTN_SET_LABELS), new_sets, 0);
  XrtFreeStrings(new_sets);
  XrtFreeStrings(new_points);
  // The old data is freed only now, when the chart already points to the turned set.
  XrtDataDestroy(m_p2DData);
  m_p2DData = turned;
  m_pChart2D->Invalidate();
}

void CUnderstandingDlg::OnInverse() {
  if (!UpdateData(TRUE) || m_nDisplay != 0 || !m_b2D || !m_pChart2D->m_hChart)
    return;
  XrtSetValues(m_pChart2D->m_hChart, static_cast<int>(XRTN_INVERT), m_bInverse ? 1 : 0, 0);
  m_pChart2D->Invalidate();
}

LRESULT CUnderstandingDlg::OnChartPointer(WPARAM, LPARAM lParam) {
  // Without data or without a position there is nothing to pick. The message passes the mouse
  // position as a pointer to a POINT in lParam.
  if (!m_p2DData || XrtDataGetNPoints(m_p2DData, 0) <= 0 || !lParam)
    return 1;
  const POINT *p = reinterpret_cast<const POINT *>(lParam);
  XrtPickResult pick = {};
  int region = XrtPick(m_pChart2D->m_hChart, 1, p->x, p->y, &pick, XRT_FOCUS_XY);
  // A distance of 0 means that the mouse is on the point itself; anywhere else the label is taken
  // away.
  if (region == XRT_RGN_IN_GRAPH && pick.distance == 0)
    ShowPointLabel(pick.set, pick.point);
  else
    RemovePointLabel();
  return 1;
}

void CUnderstandingDlg::ShowPointLabel(int set, int point) {
  // Mouse moves arrive in quick succession. A label already on the right point is left alone,
  // which avoids flicker, and one on another point is removed first, so that there is at most one.
  if (m_pPointLabel && (set != m_nLabelSet || point != m_nLabelPoint))
    RemovePointLabel();
  if (m_pPointLabel)
    return;
  XrtHandle h = m_pChart2D->m_hChart;
  XrtPickResult where = {};
  if (!h || XrtUnpick(h, 1, set, point, &where) == -1)
    return;
  // The pick result is checked against the current data before the value is read, as both indices
  // go straight into the data set.
  if (!m_p2DData || set > XrtDataGetLastSet(m_p2DData) || point > XrtDataGetLastPoint(m_p2DData, set))
    return;
  double y = 0;
  XrtDataGetYElementIndirect(m_p2DData, set, point, &y);
  // Two decimals are shown, so 12.3456 reads 12.35. A value too long for the buffer is cut off by
  // snprintf and does not overrun it.
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", y);
  // The font is made for the first label and reused for later ones; the destructor frees it.
  if (!m_hLabelFont) {
    LOGFONTA lf = {};
    lf.lfHeight = 12;
    lf.lfCharSet = ANSI_CHARSET;
    m_hLabelFont = CreateFontIndirectA(&lf);
  }
  if (!m_hLabelFont) {
    Message(uv_text(HC_UV_IDS_NO_FONT), MB_OK | MB_ICONWARNING);
    return;
  }
  m_pPointLabel = XrtTextAreaCreate(h);
  if (!m_pPointLabel)
    return;
  XrtTextAreaSetValues(m_pPointLabel, static_cast<int>(XRTN_TEXT_X), where.x, static_cast<int>(XRTN_TEXT_Y),
                       where.y, static_cast<int>(XRTN_TEXT_FONT), static_cast<void *>(m_hLabelFont),
                       static_cast<int>(XRTN_TEXT_STRING), static_cast<const char *>(text),
                       static_cast<int>(XRTN_TEXT_FILL), static_cast<int>(RGB(204, 204, 255)),
                       static_cast<int>(XRTN_TEXT_SHOW), 1, 0);
  m_nLabelSet = set;
  m_nLabelPoint = point;
  m_pChart2D->Invalidate();
}

// Can be called at any time, with or without a label. It must run before the 2D data is replaced
// or turned and before the chart is destroyed. The window test covers the call from the
// destructor, when the chart's window may already be gone.
void CUnderstandingDlg::RemovePointLabel() {
  if (!m_pPointLabel)
    return;
  XrtTextAreaDestroy(m_pPointLabel);
  m_pPointLabel = nullptr;
  m_nLabelSet = m_nLabelPoint = -1;
  if (m_pChart2D && m_pChart2D->m_hWnd)
    m_pChart2D->Invalidate();
}

/* ---- commands ------------------------------------------------------------------------------ */

void CUnderstandingDlg::OnPrint() {
  std::string title = hc_UvFormat(HC_UV_IDS_PRINT_TITLE, m_pModel ? m_pModel->getName().data() : "");
  std::string subtitle = hc_UvFormat(HC_UV_IDS_PRINT_SUBTITLE, m_strDescription.data());
  // The grid prints itself and takes title and subtitle; the chart paths below use the title
  // alone.
  if (m_nDisplay == 1) {
    if (m_wndResultGrid.m_hWnd)
      m_wndResultGrid.PrintGrid(RWCString(title.c_str()), RWCString(subtitle.c_str()));
    else
      Message(uv_text(HC_UV_IDS_NO_GRID_PRINT));
    return;
  }
  // Exactly one of the two pointers is passed as non-null, and that tells the print code which
  // kind of chart it gets.
  CChart2D *chart2d = m_b2D ? m_pChart2D : nullptr;
  CChart3D *chart3d = m_b2D ? nullptr : m_pChart3D;
  HcChartPrintSource source;
  if (!HcChartSource(chart2d, chart3d, &source)) {
    Message(uv_text(HC_UV_IDS_NO_CHART_PRINT));
    return;
  }
  if (g_uv_services.print_chart) {
    g_uv_services.print_chart(chart2d, chart3d, RWCString(title.c_str()));
    return;
  }
  // The study's archive path is needed only for the built-in print page. The file name comes from
  // the string table, with the literal as a fallback; without a study the path stays empty.
  std::string path;
  if (m_pStudy) {
    std::string archive = "StudyDoc.hcs", text;
    if (HcLoadString(303, text) && !text.empty())
      archive = text;
    path = hc_StudyArchivePath(m_pStudy->getPath().data(), archive.c_str());
  }
  HcPrintChartPage(source, CString(title), path);
}

void CUnderstandingDlg::OnRButtonDown(UINT flags, CPoint point) {
  CWnd *chart = m_b2D ? static_cast<CWnd *>(m_pChart2D) : static_cast<CWnd *>(m_pChart3D);
  // The flags must be exactly the right button, so a click with Shift, Ctrl or another button held
  // is ignored. In grid mode the chart is hidden and no menu appears.
  if (flags != MK_RBUTTON || !chart || !chart->m_hWnd || !chart->IsWindowVisible())
    return;
  CRect r;
  chart->GetWindowRect(&r);
  // The click arrives in client coordinates but the chart's rectangle is in screen coordinates, so
  // the point is converted. The outermost pixels are excluded: for a chart from 100 to 500, x from
  // 101 to 498 counts as inside.
  CPoint screen = point;
  ClientToScreen(&screen);
  if (screen.x <= r.left || screen.x >= r.right - 1 || screen.y <= r.top || screen.y >= r.bottom - 1)
    return;
  CMenu menu;
  if (!menu.LoadMenu(130))
    return;
  CMenu *popup = menu.GetSubMenu(5);
  if (popup)
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

void CUnderstandingDlg::OnCopy() {
  // A chart without a handle counts as a failed copy and gives the same message.
  int ok = m_b2D ? (m_pChart2D->m_hChart ? XrtDrawToClipboard(m_pChart2D->m_hChart, 1) : 0)
                 : (m_pChart3D->m_hChart ? Xrt3dDrawToClipboard(m_pChart3D->m_hChart, 1) : 0);
  if (!ok)
    Message(uv_text(HC_UV_IDS_NO_COPY));
}

void CUnderstandingDlg::OnNewWindow() {
  // The copy goes to the document that is active now, which need not be the one this window
  // belongs to.
  CResultWindowHost *doc = g_uv_services.active_document ? g_uv_services.active_document() : nullptr;
  CChartDlg *copy = m_b2D ? new CChartDlg(m_pChart2D, m_sizeChartArea.cx, m_sizeChartArea.cy, doc, nullptr)
                          : new CChartDlg(m_pChart3D, m_sizeChartArea.cx, m_sizeChartArea.cy, doc, nullptr);
  if (doc)
    doc->AddResultWindow(copy);
}

/* The page after its heading: the view's text, then the grid or chart. */
short CUnderstandingDlg::WriteReportBody(HCReport *report) {
  CString view;
  m_wndViewCombo.GetWindowText(view);
  std::vector<std::string> inputs, outputs;
  // The report uses the filters of the last Apply, not the present list selections, so that the
  // text matches the result on display.
  for (unsigned i = 0; i < m_inputFilter.length(); ++i)
    inputs.push_back(m_inputFilter(i).data());
  for (unsigned i = 0; i < m_outputFilter.length(); ++i)
    outputs.push_back(m_outputFilter(i).data());
  short status = hc_UvWriteReportText(*report, m_pStudy, m_pModel, m_nDisplay == 1, view.GetString(), inputs, outputs);
  // The status values are combined bit by bit, so a failure in either the text or the picture
  // shows in the result.
  if (m_nDisplay == 1)
    return static_cast<short>(status | CReportInfoDlg::WriteGridToReport(report, &m_wndResultGrid));
  // The value label under the mouse is part of the chart and would otherwise appear in the
  // report's picture.
  RemovePointLabel();
  return static_cast<short>(status | (m_b2D ? CReportInfoDlg::WriteChart2DToReport(report, m_pChart2D)
                                            : CReportInfoDlg::WriteChart3DToReport(report, m_pChart3D)));
}

void CUnderstandingDlg::OnReport() {
  // The callback captures nothing; the window reaches it through the context pointer, passed as
  // the last argument.
  HcAddViewPage(
      this, HCReport::UnderstandingViews, m_strDescription,
      [](HCReport *report, const RWCString &, void *ctx) {
        return static_cast<CUnderstandingDlg *>(ctx)->WriteReportBody(report);
      },
      this);
}

void CUnderstandingDlg::OnHelp() {
  HcShowHelp(m_bStandardMode ? IDD_HC_UNDERSTANDING_STD : IDD_HC_UNDERSTANDING, this);
}

void CUnderstandingDlg::OnCancel() {
  // A modal dialog must be left through EndDialog, a modeless one through DestroyWindow.
  if (m_bAssistantMode) {
    EndDialog(IDCANCEL);
    return;
  }
  /* The window's own document, whichever is active now. */
  if (m_pDocument)
    m_pDocument->RemoveResultWindow(this);
  // Destroying the modeless window leads to PostNcDestroy, which deletes this object, so no member
  // may be used after this line. That is also why the document is told first.
  DestroyWindow();
}

void CUnderstandingDlg::OnClose() { OnCancel(); }

void CUnderstandingDlg::OnNext() {
  // Set before OnCancel, because both Next and Close end the dialog with IDCANCEL; this flag is
  // what tells them apart.
  m_bNextPressed = TRUE;
  OnCancel();
}

void CUnderstandingDlg::OnActivate(UINT state, CWnd *other, BOOL minimized) {
  CGridDlg::OnActivate(state, other, minimized);
  // Bringing the modeless window to the front also makes its own document the active one. Nothing
  // is done when the window loses activation or has no document.
  if (m_bAssistantMode || state == WA_INACTIVE || !m_pDocument)
    return;
  if (!m_pDocument->IsActiveDocument())
    m_pDocument->MakeActiveDocument();
}

void CUnderstandingDlg::OnShowWindow(BOOL show, UINT status) {
  CGridDlg::OnShowWindow(show, status);
  if (show && m_bApplyOnShow) {
    // The flag is cleared before the run, so a further show message that arrives while OnApply is
    // working cannot start a second one.
    m_bApplyOnShow = FALSE;
    OnApply();
  }
}
