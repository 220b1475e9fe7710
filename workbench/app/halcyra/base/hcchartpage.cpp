// A chart printed on one page under a header: the study's archive path on
// the left, the date on the right, the title centred below them.
#include "hcchartpage.h"

#include "hcprint.h"

#include <ctime>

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
    std::string heading = std::string("\n\n") + title.GetString();
    RECT r = page;
    ::DrawTextA(hdc, archive_path.c_str(), -1, &r, DT_LEFT | DT_NOPREFIX);
    r = page;
    ::DrawTextA(hdc, date.c_str(), -1, &r, DT_RIGHT | DT_NOPREFIX);
    r = page;
    ::DrawTextA(hdc, heading.c_str(), -1, &r, DT_CENTER | DT_NOPREFIX);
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
