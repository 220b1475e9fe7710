// Printing of views: the print dialog and the default printer, the print
// loop (to a file through the save dialog, the main window disabled
// meanwhile, the document aborted when a page fails) and print preview.
#include "afintern.h"

#include <algorithm>
#include <cstdio>

namespace {
// A print run and a preview share one path: OnPreparePrinting fills a CPrintInfo, whose
// CPrintDialog owns the printer context, and afp_draw_page then sends each page through the view's
// OnPrepareDC and OnPrint. OnFilePrint does this in one call, with the info on its stack.
// OnFilePrintPreview hands a heap-allocated info to a CPreviewView, which draws at each WM_PAINT
// and deletes itself with its window. In both cases OnBeginPrinting must have its matching
// OnEndPrinting while the printer context is still alive. afp_preview points to the open preview
// and blocks a second one.
CPreviewView *afp_preview = nullptr;
// Runs parallel to afp_button_texts: Open pairs the two by index, so a button added or moved here
// must change there as well.
constexpr UINT afp_button_ids[] = {AFX_ID_PREVIEW_PRINT, AFX_ID_PREVIEW_NEXT, AFX_ID_PREVIEW_PREV,
                                   AFX_ID_PREVIEW_NUMPAGE, AFX_ID_PREVIEW_CLOSE};
const char *const afp_button_texts[] = {"&Print...", "&Next Page", "Pre&v Page", "&Two Page", "&Close"};
// GetPageRect keeps this strip at the top free of pages, and the button height is derived from it
// (30 - 6 = 24).
constexpr int afp_bar_height = 30;

// Draws one page of pw x ph device units through the view into dc; for
// preview (out_w > 0) the view's mapping is then scaled so that the page
// fills out_w x out_h pixels.
void afp_draw_page(CView *view, CDC *dc, CPrintInfo *info, int pw, int ph, int out_w = 0, int out_h = 0) {
  HDC h = dc->GetSafeHdc();
  int saved = ::SaveDC(h);
  view->OnPrepareDC(dc, info);
  // Measured after OnPrepareDC has set the view's mapping and before the preview scaling, so
  // m_rectDraw is the full page in the view's logical units.
  info->m_rectDraw.SetRect(0, 0, pw, ph);
  ::DPtoLP(h, reinterpret_cast<POINT *>(&info->m_rectDraw), 2);
  // Multiplies the view's own scale by out/page and keeps its mapping otherwise. With pw 4800 and
  // out_w 480, extents of 1:1 become 4800:480, so a point meant for device x 1200 lands at 120.
  // MM_ANISOTROPIC has to be set before the extents, because GDI ignores extent calls in the fixed
  // mapping modes.
  if (out_w > 0 && out_h > 0 && pw > 0 && ph > 0) {
    SIZE we, ve;
    POINT vo;
    ::GetWindowExtEx(h, &we);
    ::GetViewportExtEx(h, &ve);
    ::GetViewportOrgEx(h, &vo);
    ::SetMapMode(h, MM_ANISOTROPIC);
    ::SetWindowExtEx(h, we.cx * pw, we.cy * ph, nullptr);
    ::SetViewportExtEx(h, ve.cx * out_w, ve.cy * out_h, nullptr);
    ::SetViewportOrgEx(h, ::MulDiv(vo.x, out_w, pw), ::MulDiv(vo.y, out_h, ph), nullptr);
  }
  view->OnPrint(dc, info);
  ::RestoreDC(h, saved);
}
} // namespace

// The output file of a print job: asked with the save dialog (61509-61512).
BOOL AfAskPrintOutput(CString *path) {
  CString ext, name, filter, caption;
  ext.LoadString(AF_IDS_PRINT_DEFAULT_EXT);
  name.LoadString(AF_IDS_PRINT_DEFAULT_NAME);
  filter.LoadString(AF_IDS_PRINT_FILTER);
  caption.LoadString(AF_IDS_PRINT_CAPTION);
  CFileDialog dlg(FALSE, ext, name, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, AfxGetMainWnd());
  // The dialog structure holds just a pointer to this text, so caption must stay alive and
  // unchanged until DoModal returns.
  dlg.m_ofn.lpstrTitle = caption;
  if (dlg.DoModal() != IDOK)
    return FALSE;
  *path = dlg.GetPathName();
  return !path->IsEmpty();
}

// ---- print dialog -------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPrintDialog, CDialog)

CPrintDialog::CPrintDialog(BOOL print_setup_only, DWORD flags, CWnd *parent) {
  ZeroMemory(&m_pd, sizeof m_pd);
  m_pd.lStructSize = sizeof m_pd;
  // A setup-only dialog asks for no printer context, so GetPrinterDC stays null after it; the
  // other form asks for one through PD_RETURNDC.
  m_pd.Flags = flags | (print_setup_only ? PD_PRINTSETUP : PD_RETURNDC);
  m_pd.hwndOwner = AfSafeHwnd(parent);
  m_pd.nMinPage = 1;
  m_pd.nMaxPage = 0xFFFF;
  m_pd.nFromPage = 1;
  m_pd.nToPage = 0xFFFF;
  m_pd.nCopies = 1;
  m_pParentWnd = parent;
}

// Lets go of the printer context and the device names and mode.
static void afp_release(PRINTDLGA *pd) {
  if (pd->hDC)
    ::DeleteDC(pd->hDC);
  if (pd->hDevMode)
    ::GlobalFree(pd->hDevMode);
  if (pd->hDevNames)
    ::GlobalFree(pd->hDevNames);
  // Clearing the handles makes a second release harmless, as when GetDefaults releases and the
  // destructor runs later.
  pd->hDC = nullptr;
  pd->hDevMode = nullptr;
  pd->hDevNames = nullptr;
}

CPrintDialog::~CPrintDialog() { afp_release(&m_pd); }

INT_PTR CPrintDialog::DoModal() {
  if (!m_pd.hwndOwner && AfxGetMainWnd())
    m_pd.hwndOwner = AfxGetMainWnd()->m_hWnd;
  AfModalRun run;
  run.kind = AF_RUN_PRINT_DIALOG;
  run.type = m_pd.Flags;
  run.wnd = this;
  // An answered run shows no dialog: a result other than IDOK cancels, and IDOK still needs a
  // default printer, so it can end as IDCANCEL too. Other hook results go on to the system dialog.
  if (AfCallModalHook(&run, AF_PHASE_BEFORE) == AF_HOOK_ANSWER) {
    if (run.result != IDOK)
      return IDCANCEL;
    WORD from = m_pd.nFromPage, to = m_pd.nToPage;
    if (!GetDefaults())
      return IDCANCEL;
    m_pd.nFromPage = from;
    m_pd.nToPage = to;
    return IDOK;
  }
  // PrintDlgA returns zero both for a cancel and for an error, so callers see either one as
  // IDCANCEL.
  return ::PrintDlgA(&m_pd) ? IDOK : IDCANCEL;
}

BOOL CPrintDialog::GetDefaults() {
  // Works on a copy because PD_RETURNDEFAULT demands null hDevMode and hDevNames. If the call
  // fails, m_pd still holds its former printer; if it succeeds, the old handles are released
  // before the new ones are taken over, and the flag stays out of m_pd.
  PRINTDLGA pd = m_pd;
  pd.Flags |= PD_RETURNDEFAULT;
  pd.hDevMode = nullptr;
  pd.hDevNames = nullptr;
  pd.hDC = nullptr;
  if (!::PrintDlgA(&pd))
    return FALSE;
  afp_release(&m_pd);
  m_pd.hDevMode = pd.hDevMode;
  m_pd.hDevNames = pd.hDevNames;
  m_pd.hDC = pd.hDC;
  // Falls back to building the context from the device names when the system returned none
  // although one was asked for.
  if (!m_pd.hDC && (m_pd.Flags & PD_RETURNDC))
    m_pd.hDC = CreatePrinterDC();
  return TRUE;
}

// Gives null without device names. The caller owns the new context; GetDefaults stores it in m_pd,
// where afp_release later deletes it.
HDC CPrintDialog::CreatePrinterDC() {
  if (!m_pd.hDevNames)
    return nullptr;
  auto *names = static_cast<DEVNAMES *>(::GlobalLock(m_pd.hDevNames));
  auto *mode = m_pd.hDevMode ? static_cast<DEVMODEA *>(::GlobalLock(m_pd.hDevMode)) : nullptr;
  HDC dc = nullptr;
  if (names) {
    const char *base = reinterpret_cast<const char *>(names);
    // The offsets in DEVNAMES count characters from the start of the structure, which are bytes in
    // this ANSI form. A null mode means the driver's default settings.
    dc = ::CreateDCA(base + names->wDriverOffset, base + names->wDeviceOffset, base + names->wOutputOffset, mode);
  }
  if (mode)
    ::GlobalUnlock(m_pd.hDevMode);
  ::GlobalUnlock(m_pd.hDevNames);
  return dc;
}

CString CPrintDialog::devnames_part(int which) const {
  if (!m_pd.hDevNames)
    return CString();
  auto *names = static_cast<DEVNAMES *>(::GlobalLock(m_pd.hDevNames));
  CString s;
  if (names) {
    const char *base = reinterpret_cast<const char *>(names);
    // Copied into the CString while the block is locked, since the pointer may not be used after
    // the unlock.
    s = base + (which == 0 ? names->wDeviceOffset : names->wOutputOffset);
  }
  ::GlobalUnlock(m_pd.hDevNames);
  return s;
}

CString CPrintDialog::GetDeviceName() const { return devnames_part(0); }
CString CPrintDialog::GetPortName() const { return devnames_part(1); }

// ---- print info ---------------------------------------------------------------------------------

CPrintInfo::CPrintInfo() : m_pPD(new CPrintDialog(FALSE)) {
  m_strPageDesc.LoadString(AF_IDS_PAGE_DESCRIPTION);
}

// This also deletes the printer context, so nothing may still draw on it once the info goes.
CPrintInfo::~CPrintInfo() { delete m_pPD; }

// ---- the view's printing --------------------------------------------------------------------------

BOOL CView::OnPreparePrinting(CPrintInfo *info) { return DoPreparePrinting(info); }

BOOL CView::DoPreparePrinting(CPrintInfo *info) {
  if (!info)
    return FALSE;
  CPrintDialog *pd = info->m_pPD;
  // The range starts as the whole document: limits of 1 and 3 set by the view give from 1, to 3.
  // The user may narrow it in the dialog; preview and direct printing keep it whole.
  pd->m_pd.nFromPage = static_cast<WORD>(info->GetMinPage());
  pd->m_pd.nToPage = static_cast<WORD>(info->GetMaxPage());
  if (info->m_bPreview || info->m_bDirect) {
    if (!pd->GetDefaults())
      return FALSE;
  } else if (pd->DoModal() != IDOK) {
    return FALSE;
  }
  // Success guarantees a context, which OnFilePrint relies on without a check of its own.
  return pd->GetPrinterDC() != nullptr;
}

void CView::OnPrint(CDC *dc, CPrintInfo *) { OnDraw(dc); }

void CView::OnFilePrint() {
  CPrintInfo info;
  if (!OnPreparePrinting(&info))
    return;
  HDC hdc = info.m_pPD->GetPrinterDC();
  // Wine (like the system) writes a job on the port "FILE:" to a file named
  // "FILE:" unless the document gives its own output name.
  CString output;
  if (info.m_pPD->PrintToFile() || info.m_pPD->GetPortName().CompareNoCase("FILE:") == 0) {
    if (!AfAskPrintOutput(&output))
      return;
  }
  CString title = m_pDocument ? m_pDocument->GetTitle() : CString("Document");
  DOCINFOA di = {sizeof di, title, output.IsEmpty() ? nullptr : output.GetString(), nullptr, 0};

  CWnd *main = AfxGetMainWnd();
  // Remembered so that a main window already disabled before the job stays disabled after it.
  BOOL was_enabled = main && main->IsWindowEnabled();
  if (main)
    main->EnableWindow(FALSE);
  CDC dc;
  dc.Attach(hdc);
  // Nothing has begun for the view yet, so this exit skips OnEndPrinting.
  if (::StartDocA(hdc, &di) <= 0) {
    dc.Detach();
    if (main)
      main->EnableWindow(was_enabled);
    AfxMessageBox(AF_IDP_FAILED_TO_START_PRINT);
    return;
  }
  OnBeginPrinting(&dc, &info);
  // The chosen range is cut to the document's: 2 to 9 in a document of 1 to 5 prints 2 to 5. If
  // from ends up above to, the loop prints no page.
  UINT from = std::max(info.GetFromPage(), info.GetMinPage());
  UINT to = std::min(info.GetToPage(), info.GetMaxPage());
  bool failed = false;
  // A view that leaves the maximum at 65535 has to clear m_bContinuePrinting to stop. The flag is
  // read before each page, so a page during which it is cleared is still finished, and the job
  // ends normally through EndDoc.
  for (info.m_nCurPage = from; info.m_nCurPage <= to && info.m_bContinuePrinting; ++info.m_nCurPage) {
    if (::StartPage(hdc) <= 0) {
      failed = true;
      break;
    }
    afp_draw_page(this, &dc, &info, ::GetDeviceCaps(hdc, HORZRES), ::GetDeviceCaps(hdc, VERTRES));
    if (::EndPage(hdc) <= 0) {
      failed = true;
      break;
    }
  }
  if (failed)
    ::AbortDoc(hdc);
  else
    ::EndDoc(hdc);
  OnEndPrinting(&dc, &info);
  // The context belongs to the print dialog inside info, so dc must let go of it before both leave
  // scope.
  dc.Detach();
  if (main)
    main->EnableWindow(was_enabled);
}

void CView::OnFilePrintPreview() {
  if (afp_preview)
    return;
  auto *info = new CPrintInfo;
  info->m_bPreview = TRUE;
  if (!OnPreparePrinting(info)) {
    delete info;
    return;
  }
  // From here the preview owns info, so deleting the preview on failure frees both. The IsKindOf
  // test is what makes the cast to CFrameWnd valid.
  auto *preview = new CPreviewView(this, info);
  CWnd *main = AfxGetMainWnd();
  if (!main || !main->IsKindOf(RUNTIME_CLASS(CFrameWnd)) || !preview->Open(static_cast<CFrameWnd *>(main))) {
    delete preview;
    return;
  }
}

void CView::OnEndPrintPreview(CDC *dc, CPrintInfo *info, POINT, CPreviewView *) { OnEndPrinting(dc, info); }

// ---- preview --------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPreviewView, CWnd)

BEGIN_MESSAGE_MAP(CPreviewView, CWnd)
  ON_WM_PAINT()
  ON_WM_SIZE()
END_MESSAGE_MAP()

CPreviewView *AfGetPreviewView() { return afp_preview; }

CPreviewView::CPreviewView(CView *view, CPrintInfo *info) : m_pView(view), m_pInfo(info) {}

CPreviewView::~CPreviewView() {
  // Must come before m_pInfo is deleted, because that deletes the context m_printer is attached
  // to.
  m_printer.Detach();
  delete m_pInfo;
  if (afp_preview == this)
    afp_preview = nullptr;
}

BOOL CPreviewView::Open(CFrameWnd *frame) {
  m_hPrinterDC = m_pInfo->m_pPD->GetPrinterDC();
  if (!m_hPrinterDC)
    return FALSE;
  m_printer.Attach(m_hPrinterDC);
  CRect client;
  frame->GetClientRect(&client);
  if (!CreateEx(0, AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursorA(nullptr, IDC_ARROW),
                                       reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1)),
                "Print Preview", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, client.Width(), client.Height(),
                frame->m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(AFX_ID_PREVIEW_CLOSE + 100))))
    return FALSE;
  afp_preview = this;
  // Buttons stand 84 pixels apart and are 80 wide: the first at x 4, the second at 88, the fifth
  // at 340.
  for (size_t i = 0; i < sizeof afp_button_ids / sizeof afp_button_ids[0]; ++i)
    ::CreateWindowExA(0, "BUTTON", afp_button_texts[i], WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                      4 + static_cast<int>(i) * 84, 3, 80, afp_bar_height - 6, m_hWnd,
                      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(afp_button_ids[i])), AfxGetInstanceHandle(),
                      nullptr);
  // Set before OnBeginPrinting so the view already sees the first page there; a minimum of 0 still
  // starts at page 1.
  m_pInfo->m_nCurPage = std::max(1u, m_pInfo->GetMinPage());
  m_pView->OnBeginPrinting(&m_printer, m_pInfo);
  ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  UpdateButtons();
  return TRUE;
}

void CPreviewView::UpdateButtons() {
  UINT max = m_pInfo->GetMaxPage();
  // With page 2 current and two pages shown this is 3, so Next stays enabled while the maximum is
  // above 3.
  UINT last_shown = m_pInfo->m_nCurPage + m_pInfo->m_nNumPreviewPages - 1;
  ::EnableWindow(::GetDlgItem(m_hWnd, AFX_ID_PREVIEW_NEXT), last_shown < max);
  ::EnableWindow(::GetDlgItem(m_hWnd, AFX_ID_PREVIEW_PREV), m_pInfo->m_nCurPage > m_pInfo->GetMinPage());
  ::SetWindowTextA(::GetDlgItem(m_hWnd, AFX_ID_PREVIEW_NUMPAGE),
                   m_pInfo->m_nNumPreviewPages == 1 ? "&Two Page" : "&One Page");
  Invalidate();
}

CRect CPreviewView::GetPageRect(int n) const {
  CRect client;
  GetClientRect(&client);
  client.top += afp_bar_height;
  int pages = static_cast<int>(m_pInfo->m_nNumPreviewPages);
  int pw = ::GetDeviceCaps(m_hPrinterDC, HORZRES), ph = ::GetDeviceCaps(m_hPrinterDC, VERTRES);
  // The test on n also rejects a page count of zero before it is used as a divisor below.
  if (pw <= 0 || ph <= 0 || n < 0 || n >= pages)
    return CRect();
  int margin = 10;
  // Example: a client of 820 x 630 leaves 600 below the bar. Two pages get (820 - 30) / 2 = 395 by
  // 580 each; a 4800 x 6400 printer page then becomes 395 x 526, and page 1 starts at x 415, y 40.
  int avail_w = (client.Width() - margin * (pages + 1)) / pages, avail_h = client.Height() - 2 * margin;
  if (avail_w <= 0 || avail_h <= 0)
    return CRect();
  // The page's shape kept, as large as fits.
  int w = avail_w, h = static_cast<int>(static_cast<long long>(avail_w) * ph / pw);
  // Too tall at full width, so the height decides. In the same client a single page has 800 x 580,
  // would need a height of 1066, and becomes 435 x 580, centred at x 182.
  if (h > avail_h) {
    h = avail_h;
    w = static_cast<int>(static_cast<long long>(avail_h) * pw / ph);
  }
  int x = client.left + margin + n * (avail_w + margin) + (avail_w - w) / 2;
  int y = client.top + margin;
  return CRect(x, y, x + w, y + h);
}

void CPreviewView::OnPaint() {
  // Created before any early return, since BeginPaint validates the window; without it WM_PAINT
  // would keep coming.
  CPaintDC dc(this);
  HDC screen = dc.GetSafeHdc();
  int pw = ::GetDeviceCaps(m_hPrinterDC, HORZRES), ph = ::GetDeviceCaps(m_hPrinterDC, VERTRES);
  if (pw <= 0 || ph <= 0)
    return;
  // The loop moves m_nCurPage so the view draws the right page. It is put back at the end because
  // the buttons take it as the first page shown.
  UINT saved_page = m_pInfo->m_nCurPage;
  for (int n = 0; n < static_cast<int>(m_pInfo->m_nNumPreviewPages); ++n) {
    UINT page = saved_page + static_cast<UINT>(n);
    if (page > m_pInfo->GetMaxPage())
      break;
    CRect r = GetPageRect(n);
    if (r.IsRectEmpty())
      continue;
    // The page drawn through the view in printer units into a bitmap of
    // its place, the view's mapping scaled down to it, with a font of the
    // printer's default size.
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = r.Width();
    // A negative height makes the bitmap top-down, with row 0 at the top.
    bi.bmiHeader.biHeight = -r.Height();
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP bmp = ::CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC mem = bmp ? ::CreateCompatibleDC(screen) : nullptr;
    if (mem) {
      HGDIOBJ old_bmp = ::SelectObject(mem, bmp);
      RECT all = {0, 0, r.Width(), r.Height()};
      ::FillRect(mem, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
      // Ten points in printer pixels: at 600 dpi, 10 * 600 / 72 rounds to 83. The page mapping
      // then shrinks the text along with everything else.
      HFONT font = ::CreateFontA(-::MulDiv(10, ::GetDeviceCaps(m_hPrinterDC, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL,
                                 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
      HGDIOBJ old_font = ::SelectObject(mem, font);
      CDC mdc;
      mdc.Attach(mem);
      m_pInfo->m_nCurPage = page;
      afp_draw_page(m_pView, &mdc, m_pInfo, pw, ph, r.Width(), r.Height());
      mdc.Detach();
      ::SelectObject(mem, old_font);
      ::DeleteObject(font);
      ::BitBlt(screen, r.left, r.top, r.Width(), r.Height(), mem, 0, 0, SRCCOPY);
      ::SelectObject(mem, old_bmp);
      ::DeleteDC(mem);
    }
    // Outside the block above so that the bitmap is also freed when no memory context could be
    // made.
    if (bmp)
      ::DeleteObject(bmp);
    ::FrameRect(screen, &r, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  }
  m_pInfo->m_nCurPage = saved_page;
}

void CPreviewView::OnSize(UINT, int, int) { Invalidate(); }

BOOL CPreviewView::OnCommand(WPARAM wParam, LPARAM) {
  UINT max = m_pInfo->GetMaxPage();
  switch (LOWORD(wParam)) {
  case AFX_ID_PREVIEW_NEXT:
    if (m_pInfo->m_nCurPage + m_pInfo->m_nNumPreviewPages - 1 < max)
      m_pInfo->m_nCurPage++;
    break;
  case AFX_ID_PREVIEW_PREV:
    if (m_pInfo->m_nCurPage > m_pInfo->GetMinPage())
      m_pInfo->m_nCurPage--;
    break;
  case AFX_ID_PREVIEW_NUMPAGE:
    // Two pages are shown only when the document has more than one; otherwise the count stays at
    // 1.
    m_pInfo->m_nNumPreviewPages = m_pInfo->m_nNumPreviewPages == 1 && max > m_pInfo->GetMinPage() ? 2 : 1;
    // Steps back when the second page would lie past the end: at page 5 of 5, switching to two
    // shows 4 and 5.
    if (m_pInfo->m_nCurPage + m_pInfo->m_nNumPreviewPages - 1 > max && m_pInfo->m_nCurPage > 1)
      m_pInfo->m_nCurPage--;
    break;
  case AFX_ID_PREVIEW_PRINT: {
    // Close destroys the window and with it this object, so the view is saved first and no member
    // may be touched afterwards. That is why this case and the close case return instead of
    // reaching UpdateButtons.
    CView *view = m_pView;
    Close();
    view->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
    return TRUE;
  }
  case AFX_ID_PREVIEW_CLOSE:
    Close();
    return TRUE;
  default:
    return FALSE;
  }
  UpdateButtons();
  return TRUE;
}

void CPreviewView::Close() {
  if (!m_hWnd)
    return;
  // Called before the window goes, while the printer context and the info passed to the view still
  // exist.
  m_pView->OnEndPrintPreview(&m_printer, m_pInfo, CPoint(0, 0), this);
  DestroyWindow();
}

// The object must therefore come from new, and a caller may not use its pointer after the window
// is destroyed.
void CPreviewView::PostNcDestroy() { delete this; }
