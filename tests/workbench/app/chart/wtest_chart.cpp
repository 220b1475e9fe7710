// Windowed checks of the chart windows: the five kinds of chart in their
// windows (screenshots kept), the pointer action's message to the parent,
// a "Chart" window copy that outlives its source chart and its data, the
// caption from the header lines, the smallest size and resizing, activation
// making the window's study document the active one, closing out of the
// list of the document it was opened for while another is active, the
// clipboard holding the picture (bitmap and enhanced metafile) after a copy,
// and the chart drawn on the "FILE:" printer: one Ghostscript page whose
// bounding box lies inside the page.
#include "chartwnd.h"

#include "../../../gui/wtest_util.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;

#define CW_UNIX(name) TEST_ARTEFACT_DIR "/" name
#define CW_WIN(name) "Z:" TEST_ARTEFACT_DIR "/" name

constexpr COLORREF kCwBar = RGB(135, 206, 235);

std::string cw_run(const std::string &cmd) {
  std::string out;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p))
      out += buf;
    pclose(p);
  }
  return out;
}

// ---- a study document and the application's active one ----
class CwDoc;
CwDoc *cw_active = nullptr;

class CwDoc : public CResultWindowHost {
public:
  std::vector<CWnd *> windows;
  int activations = 0;
  void AddResultWindow(CWnd *w) override { windows.push_back(w); }
  void RemoveResultWindow(CWnd *w) override { windows.erase(std::remove(windows.begin(), windows.end(), w), windows.end()); }
  BOOL IsActiveDocument() const override { return cw_active == this; }
  void MakeActiveDocument() override {
    cw_active = this;
    ++activations;
  }
};

// ---- the frame holding the views' charts ----
class CwFrame : public CFrameWnd {
public:
  int pointer_messages = 0;
  POINT last_pointer = {-1, -1};
  afx_msg LRESULT OnChartPointer(WPARAM, LPARAM lp) {
    ++pointer_messages;
    last_pointer = *reinterpret_cast<POINT *>(lp);
    return 1;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CwFrame, CFrameWnd)
ON_MESSAGE(XRT_MSG_POINTER, OnChartPointer)
END_MESSAGE_MAP()

void cw_pump() { wtest_pump_idle(150); }

// A 2D chart of one set "Score" over points "a", "b", "c" with values 3, 7
// and 12, in the frame; its data stay with the caller.
CChart2D *cw_chart2d(CWnd *frame, int type, XrtData **data, const char *h1, const char *h2) {
  auto *c = new CChart2D;
  CRect r(10, 10, 410, 310);
  if (!c->Create("", WS_CHILD | WS_VISIBLE, r, frame, 0)) {
    CHECK(!"2D chart created");
    return c;
  }
  *data = XrtDataCreate(XRT_DATA_ARRAY, 1, 0);
  const double values[] = {3, 7, 12};
  for (int i = 0; i < 3; ++i)
    XrtArrDataAppendPts(*data, i + 1.0, &values[i]);
  XrtDataStyle st = *XrtGetNthDataStyle(c->m_hChart, 0);
  st.color = kCwBar;
  XrtSetNthDataStyle(c->m_hChart, 0, &st);
  char a[] = "a", b[] = "b", cc[] = "c", score[] = "Score", one[64], two[64];
  std::snprintf(one, sizeof one, "%s", h1);
  std::snprintf(two, sizeof two, "%s", h2);
  char *points[] = {a, b, cc, nullptr};
  char *sets[] = {score, nullptr};
  char *header[] = {one, two, nullptr};
  XrtSetValues(c->m_hChart, XRTN_TYPE, type, XRTN_DATA, *data, XRTN_POINT_LABELS, points, XRTN_SET_LABELS, sets,
               XRTN_HEADER_STRINGS, header, XRTN_XAXIS_TITLE, "Output", XRTN_YAXIS_TITLE, "Score", 0);
  return c;
}

// A 3D chart over a 4 x 3 grid with value labels and the five levels.
CChart3D *cw_chart3d(CWnd *frame, int type, Xrt3dData **data, const char *h1) {
  auto *c = new CChart3D;
  CRect r(10, 10, 410, 310);
  if (!c->Create("", WS_CHILD | WS_VISIBLE, r, frame, 0)) {
    CHECK(!"3D chart created");
    return c;
  }
  *data = Xrt3dMakeGridData(4, 3, -1e30, 1.0, 1.0, 0.0, 0.0, 0);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j)
      (*data)->values[i][j] = 10.0 * i + 25.0 * j;
  const double levels[] = {0, 20, 50, 80, 99.99};
  Xrt3dDistnTable *t = Xrt3dMakeDistnTable(levels, 5);
  char one[64];
  std::snprintf(one, sizeof one, "%s", h1);
  char *header[] = {one, nullptr};
  Xrt3dSetValues(c->m_hChart, XRT3DN_TYPE, type, XRTN_DATA, *data, XRT3DN_DISTN_TABLE, t, XRTN_HEADER_STRINGS, header,
                 XRT3DN_ZAXIS_TITLE, "Impact", XRT3DN_PERSPECTIVE, 500.0, 0);
  Xrt3dFreeDistnTable(t);
  const char *xs[] = {"red", "green", "blue", "grey"}, *ys[] = {"yes", "no", "maybe"};
  for (int i = 0; i < 4; ++i)
    Xrt3dSetValueLabel(c->m_hChart, XRT3D_AXIS_X, i, xs[i]);
  for (int j = 0; j < 3; ++j)
    Xrt3dSetValueLabel(c->m_hChart, XRT3D_AXIS_Y, j, ys[j]);
  return c;
}

std::string cw_caption(CWnd *w) {
  CString s;
  w->GetWindowText(s);
  return s.GetString();
}

COLORREF cw_pixel(HWND hwnd, int x, int y) {
  HDC dc = GetDC(hwnd);
  COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(hwnd, dc);
  return c;
}

void cw_screenshot(CWnd *w, const char *unix_path) {
  CHECK(AfSaveWindowBitmap(w->m_hWnd, unix_path));
  dprintf(report_fd, "screenshot: %s\n", unix_path);
}

// ---- the checks ----

void cw_check_pointer_action(CwFrame *frame) {
  XrtData *data = nullptr;
  CChart2D *c = cw_chart2d(frame, XRT_TYPE_BAR, &data, "Pointer", "");
  CHECK(XrtSetAction(c->m_hChart, 512, 0, 0, XRT_ACTION_SEND_POINTER) == 0);
  cw_pump();
  // The display's own pointer may already have moved over the new window:
  // count from here (a sent message is handled without reading the queue).
  int before = frame->pointer_messages;
  c->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(37, 52));
  CHECK(frame->pointer_messages == before + 1);
  CHECK(frame->last_pointer.x == 37 && frame->last_pointer.y == 52);
  c->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)); // not bound
  CHECK(frame->pointer_messages == before + 1);
  // The pick a view makes with the pointer: on the middle bar, distance 0.
  XrtPickResult u{}, pk{};
  CHECK(XrtUnpick(c->m_hChart, 1, 0, 1, &u) == 0);
  CHECK(XrtPick(c->m_hChart, 1, u.x, u.y + 5, &pk, XRT_FOCUS_XY) == XRT_RGN_IN_GRAPH);
  CHECK(pk.point == 1 && pk.distance == 0);
  delete c;
  XrtDataDestroy(data);
}

void cw_check_2d_copy(CwFrame *frame, CwDoc &doc_a, CwDoc &doc_b) {
  XrtData *data = nullptr;
  CChart2D *src = cw_chart2d(frame, XRT_TYPE_BAR, &data, "A", "B");
  cw_pump();
  doc_a.MakeActiveDocument();
  auto *dlg = new CChartDlg(src, 400, 300, &doc_a);
  CHECK(dlg->m_hWnd != nullptr);
  if (!dlg->m_hWnd)
    return;
  doc_a.AddResultWindow(dlg);
  dlg->ShowWindow(SW_SHOW);
  cw_pump();
  CHECK(cw_caption(dlg) == "AB");
  CChart2D *copy = dlg->GetChart2D();
  CHECK(copy && copy->m_hChart && copy->m_hChart != src->m_hChart);

  // The source chart and its data go: the copy keeps its own.
  delete src;
  XrtDataDestroy(data);
  dlg->Invalidate();
  dlg->UpdateWindow();
  cw_pump();
  XrtData *copied = nullptr;
  XrtGetValues(copy->m_hChart, XRTN_DATA, &copied, 0);
  double v = 0;
  CHECK(XrtDataGetYElementIndirect(copied, 0, 2, &v) == 0 && v == 12.0);
  int p0 = 0;
  for (int point = 0; point < 3; ++point) {
    XrtPickResult u{};
    CHECK(XrtUnpick(copy->m_hChart, 1, 0, point, &u) == 0);
    XrtValueAxis(copy->m_hChart, nullptr, nullptr, &p0, nullptr);
    CHECK(cw_pixel(copy->m_hWnd, u.x, (u.y + p0) / 2) == kCwBar);
  }
  // The window's own fonts.
  const XrtFont *axis = nullptr, *header = nullptr;
  XrtGetValues(copy->m_hChart, XRTN_AXIS_FONT, &axis, XRTN_HEADER_FONT, &header, 0);
  CHECK(axis && std::string(axis->face) == "Times" && axis->size == 8 && !axis->bold);
  CHECK(header && std::string(header->face) == "Arial" && header->size == 10 && header->bold);

  // Smallest size: the chart area and the frame; enlarging enlarges the chart.
  MINMAXINFO mmi = {};
  dlg->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  int min_w = 400 + 2 * GetSystemMetrics(SM_CXSIZEFRAME);
  int min_h = 300 + 2 * GetSystemMetrics(SM_CYSIZEFRAME) + GetSystemMetrics(SM_CYMENU);
  CHECK(mmi.ptMinTrackSize.x == min_w && mmi.ptMinTrackSize.y == min_h);
  CRect wr;
  dlg->GetWindowRect(&wr);
  CHECK(wr.Width() >= min_w && wr.Height() >= min_h);
  dlg->SetWindowPos(nullptr, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER);
  cw_pump();
  CRect client, chart_client;
  dlg->GetClientRect(&client);
  copy->GetClientRect(&chart_client);
  CHECK(chart_client.Width() == client.Width() && chart_client.Height() == client.Height());
  int cw = 0, ch = 0;
  XrtGetValues(copy->m_hChart, XRTN_WIDTH, &cw, XRTN_HEIGHT, &ch, 0);
  CHECK(cw == client.Width() && ch == client.Height());
  cw_screenshot(dlg, CW_UNIX("chart_2d_bar.bmp"));

  // The clipboard holds the picture after a copy: a bitmap of the chart's
  // size with the bar colour at a bar's centre, and an enhanced metafile.
  CHECK(XrtDrawToClipboard(copy->m_hChart, XRT_FORMAT_BITMAP) == 1);
  CHECK(IsClipboardFormatAvailable(CF_BITMAP));
  CHECK(IsClipboardFormatAvailable(CF_ENHMETAFILE));
  if (OpenClipboard(nullptr)) {
    HBITMAP bmp = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    BITMAP bm = {};
    CHECK(bmp && GetObjectA(bmp, sizeof bm, &bm) && bm.bmWidth == cw && bm.bmHeight == ch);
    if (bmp) {
      HDC mem = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(mem, bmp);
      XrtPickResult u{};
      XrtUnpick(copy->m_hChart, 1, 0, 2, &u);
      XrtValueAxis(copy->m_hChart, nullptr, nullptr, &p0, nullptr);
      CHECK(GetPixel(mem, u.x, (u.y + p0) / 2) == kCwBar);
      SelectObject(mem, old);
      DeleteDC(mem);
    }
    HENHMETAFILE emf = static_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE));
    ENHMETAHEADER eh = {};
    CHECK(emf && GetEnhMetaFileHeader(emf, sizeof eh, &eh) && eh.nRecords > 10 &&
          eh.rclBounds.right > eh.rclBounds.left);
    CloseClipboard();
  }
  CHECK(XrtDrawToClipboard(copy->m_hChart, 2) == 0); // only format 1

  // Activation makes the window's document the active one.
  doc_b.MakeActiveDocument();
  int before = doc_a.activations;
  dlg->SendMessage(WM_ACTIVATE, WA_CLICKACTIVE, 0);
  CHECK(cw_active == &doc_a && doc_a.activations == before + 1);
  dlg->SendMessage(WM_ACTIVATE, WA_ACTIVE, 0); // already active: nothing more
  CHECK(doc_a.activations == before + 1);

  // Closing while another study is active: the window leaves the list of the
  // document it was opened for (not the active one's) and deletes itself.
  doc_b.MakeActiveDocument();
  doc_b.AddResultWindow(frame); // the other study has a window of its own
  dlg->SendMessage(WM_COMMAND, IDCANCEL, 0);
  cw_pump();
  CHECK(doc_a.windows.empty());
  CHECK(doc_b.windows.size() == 1 && doc_b.windows[0] == frame);
  doc_b.RemoveResultWindow(frame);
}

void cw_check_print(CChart2D *chart) {
  // The chart on a page of the test printer on "FILE:", an inch in from the
  // top left, laid out to fill 6 x 4 inches at the printer's resolution.
  CPrintDialog pd(FALSE, PD_RETURNDC);
  CHECK(pd.GetDefaults());
  HDC dc = pd.GetPrinterDC();
  CHECK(dc != nullptr);
  if (!dc)
    return;
  std::remove(CW_UNIX("chart_print.ps"));
  DOCINFOA di = {};
  di.cbSize = sizeof di;
  di.lpszDocName = "Chart";
  di.lpszOutput = CW_WIN("chart_print.ps");
  int dpi_x = GetDeviceCaps(dc, LOGPIXELSX), dpi_y = GetDeviceCaps(dc, LOGPIXELSY);
  double page_w = GetDeviceCaps(dc, PHYSICALWIDTH) * 72.0 / dpi_x;
  double page_h = GetDeviceCaps(dc, PHYSICALHEIGHT) * 72.0 / dpi_y;
  int off_x = GetDeviceCaps(dc, PHYSICALOFFSETX), off_y = GetDeviceCaps(dc, PHYSICALOFFSETY);
  CHECK(StartDocA(dc, &di) > 0);
  CHECK(StartPage(dc) > 0);
  CHECK(XrtDrawToDC(chart->m_hChart, dc, XRT_DRAW_GDI, XRT_SCALE_TO_FIT, dpi_x, dpi_y, 6 * dpi_x, 4 * dpi_y) == 1);
  CHECK(XrtDrawToDC(chart->m_hChart, dc, 1, XRT_SCALE_TO_FIT, 0, 0, 100, 100) == 0); // format 2 only
  CHECK(XrtDrawToDC(chart->m_hChart, dc, XRT_DRAW_GDI, XRT_SCALE_TO_FIT, 0, 0, 0, 100) == 0);
  EndPage(dc);
  EndDoc(dc);
  std::string ps = CW_UNIX("chart_print.ps");
  std::string boxes = cw_run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox '" + ps + "' 2>&1");
  size_t pages = 0;
  for (size_t at = boxes.find("%%BoundingBox:"); at != std::string::npos; at = boxes.find("%%BoundingBox:", at + 1))
    ++pages;
  CHECK(pages == 1);
  double llx = -1, lly = -1, urx = -1, ury = -1;
  size_t at = boxes.find("%%HiResBoundingBox:");
  CHECK(at != std::string::npos &&
        std::sscanf(boxes.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &llx, &lly, &urx, &ury) == 4);
  CHECK(llx >= 0 && lly >= 0 && urx <= page_w && ury <= page_h);
  // The drawing stays inside the 6 x 4 inch rectangle an inch in from the
  // printable area's corner, and fills most of its width (the chart's own
  // margins aside).
  double left = (off_x + dpi_x) * 72.0 / dpi_x, top = page_h - (off_y + dpi_y) * 72.0 / dpi_y;
  CHECK(llx >= left - 1 && urx <= left + 6 * 72 + 1 && urx > left + 5 * 72);
  CHECK(ury <= top + 1 && lly >= top - 4 * 72 - 1 && ury > top - 72);
  dprintf(report_fd, "printed: %s (%s)\n", ps.c_str(), boxes.c_str());

  // The chart in a bitmap file under a system path: the chart's size, and
  // the header's text drawn (dark pixels in the header band).
  int cw = 0, ch = 0;
  XrtGetValues(chart->m_hChart, XRTN_WIDTH, &cw, XRTN_HEIGHT, &ch, 0);
  CHECK(XrtDrawToFile(chart->m_hChart, CW_WIN("chart_file.bmp"), XRT_FORMAT_BITMAP) == 1);
  HBITMAP file = static_cast<HBITMAP>(LoadImageA(nullptr, CW_WIN("chart_file.bmp"), IMAGE_BITMAP, 0, 0,
                                                 LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  BITMAP bm = {};
  CHECK(file && GetObjectA(file, sizeof bm, &bm) && bm.bmWidth == cw && bm.bmHeight == ch);
  if (file) {
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, file);
    int dark = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < cw; ++x)
        dark += GetRValue(GetPixel(mem, x, y)) < 100 ? 1 : 0;
    CHECK(dark > 10);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(file);
  }
}

void cw_check_kinds(CwFrame *frame, CwDoc &doc) {
  struct Kind {
    const char *shot;
    int dim, type;
  } kinds[] = {{CW_UNIX("chart_2d_pie.bmp"), 2, XRT_TYPE_PIE},
               {CW_UNIX("chart_2d_plot.bmp"), 2, XRT_TYPE_PLOT},
               {CW_UNIX("chart_3d_bar.bmp"), 3, XRT3D_TYPE_BAR},
               {CW_UNIX("chart_3d_surface.bmp"), 3, XRT3D_TYPE_SURFACE}};
  for (auto &k : kinds) {
    XrtData *d2 = nullptr;
    Xrt3dData *d3 = nullptr;
    CChart2D *s2 = nullptr;
    CChart3D *s3 = nullptr;
    CChartDlg *dlg = nullptr;
    if (k.dim == 2) {
      s2 = cw_chart2d(frame, k.type, &d2, "Kind", "");
      dlg = new CChartDlg(s2, 400, 300, &doc);
    } else {
      s3 = cw_chart3d(frame, k.type, &d3, k.type == XRT3D_TYPE_BAR ? "Impact by input" : "");
      dlg = new CChartDlg(s3, 400, 300, &doc);
    }
    CHECK(dlg->m_hWnd != nullptr);
    if (!dlg->m_hWnd)
      continue;
    doc.AddResultWindow(dlg);
    dlg->ShowWindow(SW_SHOW);
    cw_pump();
    if (k.dim == 3) {
      // The copy owns its duplicates: value labels, levels, data.
      Xrt3dHandle c = dlg->GetChart3D()->m_hChart;
      CHECK(c != s3->m_hChart);
      CHECK(Xrt3dGetValueLabel(c, XRT3D_AXIS_X, 3) && std::string(Xrt3dGetValueLabel(c, XRT3D_AXIS_X, 3)) == "grey");
      Xrt3dDistnTable *t = nullptr;
      Xrt3dData *g = nullptr;
      Xrt3dGetValues(c, XRT3DN_DISTN_TABLE, &t, XRTN_DATA, &g, 0);
      CHECK(t && t->nlevels == 5);
      CHECK(g && g != d3 && g->values[3][2] == 80.0);
      double persp = 0;
      Xrt3dGetValues(c, XRT3DN_PERSPECTIVE, &persp, 0);
      CHECK(persp == 500.0);
      int x = 0, y = 0;
      uint32_t col = 0;
      CHECK(Xrt3dCellPosition(c, 1, 1, &x, &y, &col) == 0);
      // An empty first header line: the window keeps its caption.
      CHECK(cw_caption(dlg) == (k.type == XRT3D_TYPE_BAR ? "Impact by input" : "Chart"));
    } else {
      CHECK(cw_caption(dlg) == "Kind");
    }
    cw_screenshot(dlg, k.shot);
    // Closing the view's chart leaves the copy as it is.
    delete s2;
    delete s3;
    XrtDataDestroy(d2);
    Xrt3dDestroyData(d3, 1);
    dlg->Invalidate();
    dlg->UpdateWindow();
    cw_pump();
    dlg->SendMessage(WM_CLOSE);
    cw_pump();
  }
  CHECK(doc.windows.empty());
}

int cw_hook(AfModalRun *run, int, void *) {
  dprintf(report_fd, "modal run %d (%u): %s\n", run->kind, run->id, run->text);
  run->result = IDOK;
  return AF_HOOK_ANSWER;
}

class ChartTestApp : public CWinApp {
public:
  ChartTestApp() : CWinApp("Chart checks") {}
  BOOL InitInstance() override {
    AfSetModalHook(cw_hook, nullptr);
    CreateDirectoryA(CW_WIN(""), nullptr);
    auto *frame = new CwFrame;
    CHECK(frame->Create(nullptr, "Charts", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 500, 400)));
    m_pMainWnd = frame;
    CwDoc doc_a, doc_b;
    cw_check_pointer_action(frame);
    cw_check_2d_copy(frame, doc_a, doc_b);
    XrtData *data = nullptr;
    CChart2D *printed = cw_chart2d(frame, XRT_TYPE_BAR, &data, "Printed", "chart");
    cw_pump();
    cw_check_print(printed);
    delete printed;
    XrtDataDestroy(data);
    cw_check_kinds(frame, doc_a);
    frame->DestroyWindow();
    m_pMainWnd = nullptr;
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_chart_chart", wtest::failures);
    return wtest::failures ? 1 : 0;
  }
};

ChartTestApp chart_app;

} // namespace
