/* chartwnd.cpp - the chart window wrappers and the stand-alone "Chart"
 * window. */
#include "chartwnd.h"

namespace {

/* Properties the copy takes over as they are, by kind. */
enum ChKind { CH_INT, CH_REAL, CH_TEXT };
struct ChProp {
  int id;
  ChKind kind;
};
// The kind decides which type of variable ch_copy_props passes to the variadic XrtGetValues and
// XrtSetValues, so it must match the property's real type. Data, styles and text lists are left
// out because copy_2d duplicates them, and fonts because the window sets its own.
const ChProp kCopied2D[] = {
    {XRTN_TYPE, CH_INT},
    {XRTN_INVERT, CH_INT},
    {XRTN_LEGEND_SHOW, CH_INT},
    {XRTN_BACKGROUND_COLOR, CH_INT},
    {XRTN_FOREGROUND_COLOR, CH_INT},
    {XRTN_GRAPH_BACKGROUND_COLOR, CH_INT},
    {XRTN_LEGEND_BACKGROUND_COLOR, CH_INT},
    {XRTN_XAXIS_TITLE, CH_TEXT},
    {XRTN_YAXIS_TITLE, CH_TEXT},
};
// The same rules hold as for the 2D table. Rotation, scale and perspective are reals, so they must
// stay CH_REAL: a CH_INT entry would offer an int where the component stores a double.
const ChProp kCopied3D[] = {
    {XRT3DN_TYPE, CH_INT},
    {XRTN_LEGEND_SHOW, CH_INT},
    {XRTN_BACKGROUND_COLOR, CH_INT},
    {XRTN_FOREGROUND_COLOR, CH_INT},
    {XRTN_GRAPH_BACKGROUND_COLOR, CH_INT},
    {XRTN_LEGEND_BACKGROUND_COLOR, CH_INT},
    {XRT3DN_PERSPECTIVE, CH_REAL},
    {XRT3DN_XROTATION, CH_REAL},
    {XRT3DN_YROTATION, CH_REAL},
    {XRT3DN_ZROTATION, CH_REAL},
    {XRT3DN_XSCALE, CH_REAL},
    {XRT3DN_YSCALE, CH_REAL},
    {XRT3DN_ZSCALE, CH_REAL},
    {XRT3DN_XAXIS_TITLE, CH_TEXT},
    {XRT3DN_YAXIS_TITLE, CH_TEXT},
    {XRT3DN_ZAXIS_TITLE, CH_TEXT},
};
/* The text lists: header and footer, then (2D) point and set labels. */
const int kLists[4] = {XRTN_HEADER_STRINGS, XRTN_FOOTER_STRINGS, XRTN_POINT_LABELS, XRTN_SET_LABELS};

// Reads each property from one chart and writes it to the other in table order. A property whose
// read fails, or a text that is null, is skipped, so the target keeps the value it already has.
void ch_copy_props(XrtHandle from, XrtHandle to, const ChProp *props, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    int iv = 0;
    double rv = 0;
    const char *text = nullptr;
    switch (props[i].kind) {
    case CH_INT:
      if (XrtGetValues(from, props[i].id, &iv, 0) == 0)
        XrtSetValues(to, props[i].id, iv, 0);
      break;
    case CH_REAL:
      if (XrtGetValues(from, props[i].id, &rv, 0) == 0)
        XrtSetValues(to, props[i].id, rv, 0);
      break;
    case CH_TEXT:
      if (XrtGetValues(from, props[i].id, &text, 0) == 0 && text)
        XrtSetValues(to, props[i].id, text, 0);
      break;
    }
  }
}

/* The window of class_name under the wrapper, then its chart bound to it;
 * FALSE when either fails (the handle stays null when the chart did). */
BOOL ch_create(CWnd *wnd, const char *class_name, const char *window_name, DWORD style, const RECT &rect,
               CWnd *parent, UINT id, XrtHandle (*create)(), int (*attach)(XrtHandle, HWND), XrtHandle *chart) {
  // The class must be registered before a window of it can be created, and the short circuit keeps
  // that order. The qualified call runs CWnd's own Create without virtual dispatch.
  if (!XrtRegisterWindowClasses() ||
      !wnd->CWnd::Create(class_name, window_name ? window_name : "", style, rect, parent, id))
    return FALSE;
  // On failure here the window already exists. It is left alone, and ch_destroy removes it when
  // the wrapper is destroyed.
  if (!(*chart = create()))
    return FALSE;
  attach(*chart, wnd->m_hWnd);
  return TRUE;
}

/* The window first, then the chart. */
void ch_destroy(CWnd *wnd, XrtHandle chart, void (*destroy)(XrtHandle)) {
  // A child window dies with its parent, so m_hWnd can already be null when the wrapper is deleted
  // after its dialog's window. The chart is a separate object and still has to be destroyed then.
  if (wnd->m_hWnd)
    wnd->DestroyWindow();
  if (chart)
    destroy(chart);
}

} // namespace

/* ---- the wrappers ------------------------------------------------------------------------ */
IMPLEMENT_DYNCREATE(CChart2D, CWnd)
IMPLEMENT_DYNCREATE(CChart3D, CWnd)

BOOL CChart2D::Create(const char *window_name, DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  return ch_create(this, "OlectraChart2D", window_name, style, rect, parent, id, XrtCreate, XrtAttachWindow,
                   &m_hChart);
}

CChart2D::~CChart2D() { ch_destroy(this, m_hChart, XrtDestroy); }

// FALSE says the reflected message was not handled here, which leaves it to the parent window.
BOOL CChart2D::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT *) { return FALSE; }

BOOL CChart3D::Create(const char *window_name, DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  return ch_create(this, "OlectraChart3D", window_name, style, rect, parent, id, Xrt3dCreate, Xrt3dAttachWindow,
                   &m_hChart);
}

CChart3D::~CChart3D() { ch_destroy(this, m_hChart, Xrt3dDestroy); }

BOOL CChart3D::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT *) { return FALSE; }

/* ---- the stand-alone chart window ------------------------------------------------------------ */
IMPLEMENT_DYNAMIC(CChartDlg, CDialog)

BEGIN_MESSAGE_MAP(CChartDlg, CDialog)
ON_WM_ACTIVATE()
ON_WM_SIZE()
ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

CChartDlg::CChartDlg(CChart2D *source, int width, int height, CResultWindowHost *doc, CWnd *parent)
    : CDialog(IDD_CHART_WINDOW, parent), m_pSource2D(source), m_pDoc(doc) {
  // The wrapper and the minimum size must be in place before Create, because OnInitDialog and the
  // sizing messages run inside that call and use them. Since the call is made from a constructor,
  // an override of OnInitDialog in a class derived from this one would not be reached.
  m_pChart2D = new CChart2D;
  record_min_size(width, height);
  Create(IDD_CHART_WINDOW, parent);
}

CChartDlg::CChartDlg(CChart3D *source, int width, int height, CResultWindowHost *doc, CWnd *parent)
    : CDialog(IDD_CHART_WINDOW, parent), m_pSource3D(source), m_pDoc(doc) {
  m_pChart3D = new CChart3D;
  record_min_size(width, height);
  Create(IDD_CHART_WINDOW, parent);
}

// Turns a chart area into an outer window size. With a frame 4 pixels wide and a menu 20 high, a
// 400 x 300 area gives 400 + 8 = 408 by 300 + 8 + 20 = 328.
void CChartDlg::record_min_size(int width, int height) {
  m_nMinWidth = width + 2 * GetSystemMetrics(SM_CXSIZEFRAME);
  m_nMinHeight = height + 2 * GetSystemMetrics(SM_CYSIZEFRAME) + GetSystemMetrics(SM_CYMENU);
}

CChartDlg::~CChartDlg() {
  XrtFreeDataStyles(m_pStyles);
  // Taken by reference, so that setting the pointer to null changes the member itself. A 3D window
  // fills only the first two entries.
  for (char **&list : m_pLists) {
    XrtFreeStrings(list);
    list = nullptr;
  }
  XrtDataDestroy(m_p2DData);
  for (Xrt3dValueLabel *labels : m_pValueLabels)
    Xrt3dFreeValueLabels(labels);
  Xrt3dFreeDistnTable(m_pDistn);
  for (Xrt3dData *data : m_p3DData)
    Xrt3dDestroyData(data, 1);
  // One of the two wrappers is null, depending on the constructor used, and deleting null does
  // nothing.
  delete m_pChart2D; /* destroys the chart */
  delete m_pChart3D;
}

BOOL CChartDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CWaitCursor wait;
  // Stays null when no source was given or its chart was never made. The size then remains 0 x 0
  // and the copy step returns without copying.
  XrtHandle source = m_pSource2D ? m_pSource2D->m_hChart : m_pSource3D ? m_pSource3D->m_hChart : nullptr;
  int width = 0, height = 0;
  if (source)
    XrtGetValues(source, XRTN_WIDTH, &width, XRTN_HEIGHT, &height, 0);
  // Takes the source chart's current size, whereas the minimum size comes from the constructor's
  // arguments. The WM_SIZE this causes arrives before the chart window exists, which is why OnSize
  // tests for its handle.
  SetWindowPos(nullptr, 0, 0, width + 2 * GetSystemMetrics(SM_CXSIZEFRAME),
               height + 2 * GetSystemMetrics(SM_CYSIZEFRAME) + GetSystemMetrics(SM_CYMENU),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  CRect area(0, 0, width, height);
  BOOL made = m_pChart2D ? m_pChart2D->Create(nullptr, WS_CHILD, area, this, 0)
                         : m_pChart3D->Create(nullptr, WS_CHILD, area, this, 0);
  if (!made) {
    // The dialog stays open without a chart after this message, and the user closes it as usual.
    AfxMessageBox(m_pChart2D ? IDS_CHART2D_NOT_CREATED : IDS_CHART3D_NOT_CREATED, MB_OK);
    return TRUE;
  }
  if (m_pChart2D)
    copy_2d();
  else
    copy_3d();
  // The wrapper was created without WS_VISIBLE, so the chart appears only now, after its data and
  // properties have been set.
  CWnd *chart = m_pChart2D ? static_cast<CWnd *>(m_pChart2D) : m_pChart3D;
  chart->ShowWindow(SW_RESTORE);

  XrtHandle copy = m_pChart2D ? m_pChart2D->m_hChart : m_pChart3D->m_hChart;
  // Read from the copy, so the header list must have been copied before this point. The first two
  // header lines are joined with nothing between them; an empty first line leaves the template's
  // caption.
  const char *first = XrtGetNthHeaderString(copy, 0);
  if (first && *first) {
    CString caption = first;
    const char *second = XrtGetNthHeaderString(copy, 1);
    if (second && *second)
      caption += second;
    SetWindowText(caption);
  }
  return TRUE;
}

void CChartDlg::copy_2d() {
  XrtHandle from = m_pSource2D ? m_pSource2D->m_hChart : nullptr, to = m_pChart2D->m_hChart;
  if (!from)
    return;
  XrtData *data = nullptr;
  XrtGetValues(from, XRTN_DATA, &data, 0);
  // The duplicate is kept in a member because the destructor has to free it. It makes this window
  // independent of later changes to the source view; if the copy fails, the property is simply not
  // set.
  if (data && (m_p2DData = XrtDataCopy(data)))
    XrtSetValues(to, XRTN_DATA, m_p2DData, 0);
  XrtDataStyle **styles = nullptr;
  XrtGetValues(from, XRTN_DATA_STYLES, &styles, 0);
  if ((m_pStyles = XrtDupDataStyles(styles)))
    XrtSetValues(to, XRTN_DATA_STYLES, m_pStyles, 0);
  // The index ties each kLists identifier to its slot in m_pLists, so the order of that table
  // matters to both copy functions.
  for (int i = 0; i < 4; ++i) {
    char **list = nullptr;
    XrtGetValues(from, kLists[i], &list, 0);
    if ((m_pLists[i] = XrtDupStrings(list)))
      XrtSetValues(to, kLists[i], m_pLists[i], 0);
  }
  ch_copy_props(from, to, kCopied2D, sizeof kCopied2D / sizeof kCopied2D[0]);
  /* The window's own fonts, in the order of their identifiers. */
  XrtSetPropString(to, XRTN_AXIS_FONT, "Times, 8,Regular");
  XrtSetPropString(to, XRTN_HEADER_FONT, "Arial, 10,Bold");
  XrtSetPropString(to, XRTN_FOOTER_FONT, "Times, 10,Regular");
  XrtSetPropString(to, XRTN_LEGEND_FONT, "Times, 10,Regular");
}

void CChartDlg::copy_3d() {
  Xrt3dHandle from = m_pSource3D ? m_pSource3D->m_hChart : nullptr, to = m_pChart3D->m_hChart;
  if (!from)
    return;
  // Each of the two data sets is duplicated on its own, so a chart without the second one still
  // gets the first.
  const int data_ids[2] = {XRTN_DATA, XRT3DN_DATA2};
  for (int i = 0; i < 2; ++i) {
    Xrt3dData *data = nullptr;
    Xrt3dGetValues(from, data_ids[i], &data, 0);
    if (data && (m_p3DData[i] = Xrt3dDataCopy(data)))
      Xrt3dSetValues(to, data_ids[i], m_p3DData[i], 0);
  }
  // Stops after two entries because only the header and footer lists are taken over for 3D; the
  // rest of kLists serves 2D charts.
  for (int i = 0; i < 2; ++i) {
    char **list = nullptr;
    Xrt3dGetValues(from, kLists[i], &list, 0);
    if ((m_pLists[i] = Xrt3dDupStrings(list)))
      Xrt3dSetValues(to, kLists[i], m_pLists[i], 0);
  }
  const int label_ids[2] = {XRT3DN_XVALUE_LABELS, XRT3DN_YVALUE_LABELS};
  for (int i = 0; i < 2; ++i) {
    Xrt3dValueLabel *labels = nullptr;
    Xrt3dGetValues(from, label_ids[i], &labels, 0);
    if (labels && (m_pValueLabels[i] = Xrt3dDupValueLabels(labels)))
      Xrt3dSetValues(to, label_ids[i], m_pValueLabels[i], 0);
  }
  Xrt3dDistnTable *distn = nullptr;
  Xrt3dGetValues(from, XRT3DN_DISTN_TABLE, &distn, 0);
  if ((m_pDistn = Xrt3dDupDistnTable(distn)))
    Xrt3dSetValues(to, XRT3DN_DISTN_TABLE, m_pDistn, 0);
  ch_copy_props(from, to, kCopied3D, sizeof kCopied3D / sizeof kCopied3D[0]);
  // Axis text is 10 points here against 8 in the 2D copy, and the legend font is not set.
  Xrt3dSetPropString(to, XRTN_AXIS_FONT, "Times, 10,Regular");
  Xrt3dSetPropString(to, XRTN_HEADER_FONT, "Arial, 10,Bold");
  Xrt3dSetPropString(to, XRTN_FOOTER_FONT, "Times, 10,Regular");
}

void CChartDlg::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  CWnd *chart = m_pChart2D ? static_cast<CWnd *>(m_pChart2D) : m_pChart3D;
  // Sizing messages come during creation too, before the chart has a window. Afterwards the chart
  // always fills the whole client area.
  if (chart && chart->GetSafeHwnd())
    chart->MoveWindow(0, 0, cx, cy);
}

// Can be called while the window is still being created, so it relies on record_min_size having
// run before Create. Only the lower limits are changed.
void CChartDlg::OnGetMinMaxInfo(MINMAXINFO *mmi) {
  mmi->ptMinTrackSize.x = m_nMinWidth;
  mmi->ptMinTrackSize.y = m_nMinHeight;
}

void CChartDlg::OnActivate(UINT state, CWnd *other, BOOL minimized) {
  CDialog::OnActivate(state, other, minimized);
  // Clicking a chart window brings its own study document to the front. The IsActiveDocument test
  // avoids a needless round of deactivate and activate notices when it is already active.
  if (state != WA_INACTIVE && m_pDoc && !m_pDoc->IsActiveDocument())
    m_pDoc->MakeActiveDocument();
}

// Replaces CDialog's handler, which ends a modal dialog and would only hide this modeless one. The
// window must leave the document's list before DestroyWindow, since that call leads to
// PostNcDestroy and deletes the object; no member may be used after it.
void CChartDlg::OnCancel() {
  /* Out of the list of the document it was opened for, which need not be
   * the active one by now. */
  if (m_pDoc)
    m_pDoc->RemoveResultWindow(this);
  DestroyWindow();
}

// The object deletes itself once its window is gone, so it must be created with new and the opener
// must not delete it.
void CChartDlg::PostNcDestroy() { delete this; }
