// A chart printed on one page under a header: the study's archive path on
// the left, the date on the right, the title centred below them.
#include "hcchartpage.h"

#include "hcprint.h"

#include <algorithm>
#include <ctime>
#include <string_view>
#include <vector>

namespace {

// The chart component draws with the context's own calls (format 2), laid
// out to fill the rectangle (scale 4).
int hc_draw_2d(HDC dc, const RECT &r, void *chart) {
  return XrtDrawToDC(static_cast<XrtHandle>(chart), dc, XRT_DRAW_GDI, XRT_SCALE_TO_FIT, r.left, r.top,
                     r.right - r.left, r.bottom - r.top);
}

int hc_draw_3d(HDC dc, const RECT &r, void *chart) {
  return Xrt3dDrawToDC(static_cast<Xrt3dHandle>(chart), dc, XRT_DRAW_GDI, XRT_SCALE_TO_FIT, r.left, r.top,
                       r.right - r.left, r.bottom - r.top);
}

// The header in a font of its own, 10 points high on the page (the chart
// leaves its own fonts in the context): the path on the left, broken after
// its separators where it would reach the date, the date on the right, and
// the title centred two lines below the path's first line (below its last
// one when it took more), broken at blanks where it is wider than the page.
void hc_DrawPageHeader(HDC hdc, const RECT &page, const std::string &path, const std::string &date,
                       const std::string &title) {
  HFONT font = ::CreateFontA(-::MulDiv(10, ::GetDeviceCaps(hdc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                             FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             VARIABLE_PITCH | FF_SWISS, "Arial");
  HGDIOBJ old = font ? ::SelectObject(hdc, font) : nullptr;
  const int mode = ::SetBkMode(hdc, TRANSPARENT);
  const COLORREF colour = ::SetTextColor(hdc, RGB(0, 0, 0));
  TEXTMETRICA tm = {};
  ::GetTextMetricsA(hdc, &tm);
  const int line = tm.tmHeight + tm.tmExternalLeading;
  // Measured and drawn in UTF-16, in a face that has the text's glyphs
  // (a study's names and values are UTF-8 or 1252).
  auto width_of = [hdc](std::string_view text) {
    return static_cast<int>(AfTextExtentW(hdc, text.data(), static_cast<int>(text.size())).cx);
  };
  const int page_width = page.right - page.left;
  const int date_width = width_of(date);
  const int room = page_width - date_width - 2 * tm.tmAveCharWidth;
  std::vector<std::string> path_lines = hc_BreakToWidth(path, room, "\\/", width_of);
  auto draw = [&](const std::string &text, int top, UINT align) {
    RECT r = {page.left, top, page.right, top + line};
    AfDrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &r, align | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
  };
  for (size_t i = 0; i < path_lines.size(); ++i)
    draw(path_lines[i], page.top + static_cast<int>(i) * line, DT_LEFT);
  draw(date, page.top, DT_RIGHT);
  int top = page.top + (static_cast<int>(std::max<size_t>(path_lines.size(), 1)) + 1) * line;
  for (const std::string &text : hc_BreakToWidth(title, page_width, " ", width_of)) {
    draw(text, top, DT_CENTER);
    top += line;
  }
  ::SetTextColor(hdc, colour);
  ::SetBkMode(hdc, mode);
  if (old)
    ::SelectObject(hdc, old);
  if (font)
    ::DeleteObject(font);
}

} // namespace

bool HcChartSource(CChart2D *chart2d, CChart3D *chart3d, HcChartPrintSource *out) {
  if (!out || (chart2d != nullptr) == (chart3d != nullptr))
    return false;
  CWnd *window = chart2d ? static_cast<CWnd *>(chart2d) : static_cast<CWnd *>(chart3d);
  void *handle = chart2d ? static_cast<void *>(chart2d->m_hChart) : static_cast<void *>(chart3d->m_hChart);
  if (!handle)
    return false;
  HcChartPrintSource source;
  if (window->m_hWnd)
    window->GetClientRect(&source.client);
  source.draw = chart2d ? hc_draw_2d : hc_draw_3d;
  source.context = handle;
  *out = source;
  return true;
}

BOOL HcPreparePrinting(CPrintInfo *info) {
  info->SetMaxPage(1);
  info->m_pPD->m_pd.nFromPage = static_cast<WORD>(info->GetMinPage());
  info->m_pPD->m_pd.nToPage = static_cast<WORD>(info->GetMaxPage());
  if (info->m_pPD->DoModal() != IDOK)
    return FALSE;
  info->m_nNumPreviewPages = 1;
  info->m_strPageDesc.LoadString(AF_IDS_PAGE_DESCRIPTION);
  return TRUE;
}

int HcPrintChartPage(const HcChartPrintSource &chart, const CString &title, const std::string &archive_path,
                     BOOL (*prepare)(CPrintInfo *, void *), void *context) {
  CPrintInfo info;
  if (!(prepare ? prepare(&info, context) : HcPreparePrinting(&info)))
    return 0;
  // The context stays with the print dialog, which deletes it.
  HDC hdc = info.m_pPD->GetPrinterDC();
  if (!hdc)
    hdc = info.m_pPD->m_pd.hDC = info.m_pPD->CreatePrinterDC();
  if (!hdc) {
    AfxMessageBox(AF_IDP_FAILED_TO_START_PRINT);
    return 0;
  }
  // The file of a print to file, or of a printer on the port "FILE:".
  CString output;
  if ((info.m_pPD->PrintToFile() || info.m_pPD->GetPortName().CompareNoCase("FILE:") == 0) &&
      !AfAskPrintOutput(&output))
    return 0;
  DOCINFOA di = {sizeof di, "", output.IsEmpty() ? nullptr : output.GetString(), nullptr, 0};

  CWnd *main = AfxGetMainWnd();
  if (main)
    main->EnableWindow(FALSE);
  if (::StartDocA(hdc, &di) <= 0) {
    if (main)
      main->EnableWindow(TRUE);
    AfxMessageBox(AF_IDP_FAILED_TO_START_PRINT);
    return 0;
  }
  const int H = ::GetDeviceCaps(hdc, HORZRES), V = ::GetDeviceCaps(hdc, VERTRES);
  RECT page = {0, 0, H, V};
  ::DPtoLP(hdc, reinterpret_cast<POINT *>(&page), 2);
  bool failed = ::StartPage(hdc) <= 0;
  if (!failed) {
    HcChartMapping m;
    if (chart.draw && hc_ChartMapping(chart.client.Width(), chart.client.Height(), H, V, m)) {
      int saved = ::SaveDC(hdc);
      ::SetMapMode(hdc, MM_ANISOTROPIC);
      ::SetWindowExtEx(hdc, m.window_ext, m.window_ext, nullptr);
      ::SetViewportExtEx(hdc, m.viewport_ext, m.viewport_ext, nullptr);
      ::SetViewportOrgEx(hdc, m.origin_x, m.origin_y, nullptr);
      RECT device = chart.client;
      ::LPtoDP(hdc, reinterpret_cast<POINT *>(&device), 2);
      ::RestoreDC(hdc, saved);
      chart.draw(hdc, device, chart.context);
    }
    // The header goes over the chart: a chart that fills the page's height
    // paints its background from the top edge and would hide it.
    std::time_t now = std::time(nullptr);
    std::tm today = {};
    localtime_r(&now, &today);
    std::string date = hc_PrintDate(today.tm_mon + 1, today.tm_mday, today.tm_year + 1900);
    hc_DrawPageHeader(hdc, page, archive_path, date, title.GetString());
    failed = ::EndPage(hdc) <= 0;
  }
  if (failed)
    ::AbortDoc(hdc);
  else
    ::EndDoc(hdc);
  if (main)
    main->EnableWindow(TRUE);
  return failed ? 0 : 1;
}
