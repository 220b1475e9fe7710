/* afprint.h - printing of views and print preview.
 *
 * Owns: CPrintInfo (page range, current page, pages shown in preview, the
 * page description), CPrintDialog (the printer chosen or the default one,
 * its device context, printing to a file), the view's print loop and the
 * preview window (pages drawn through the view into a scaled context;
 * next, previous, one or two pages, print, close). Does not own: what a
 * page shows (the view's OnPrint).
 * Included by appframe.h.
 */
#ifndef AFPRINT_H
#define AFPRINT_H

enum : UINT {
  AFX_ID_PREVIEW_CLOSE = 0xE300,
  AFX_ID_PREVIEW_NUMPAGE = 0xE301,
  AFX_ID_PREVIEW_NEXT = 0xE302,
  AFX_ID_PREVIEW_PREV = 0xE303,
  AFX_ID_PREVIEW_PRINT = 0xE304
};

class CPrintDialog : public CDialog {
  DECLARE_DYNAMIC(CPrintDialog)
public:
  PRINTDLGA m_pd;
  explicit CPrintDialog(BOOL print_setup_only,
                        DWORD flags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE |
                                      PD_NOSELECTION,
                        CWnd *parent = nullptr);
  ~CPrintDialog() override;
  /* The system's print dialog through the modal seam; a run answered by
   * the seam takes the default printer with the dialog's page range. */
  INT_PTR DoModal() override;
  /* The default printer without a dialog (PD_RETURNDC: with its context). */
  BOOL GetDefaults();
  HDC GetPrinterDC() const { return m_pd.hDC; }
  HDC CreatePrinterDC();
  BOOL PrintToFile() const { return (m_pd.Flags & PD_PRINTTOFILE) != 0; }
  BOOL PrintAll() const { return (m_pd.Flags & (PD_PAGENUMS | PD_SELECTION)) == 0; }
  BOOL PrintRange() const { return (m_pd.Flags & PD_PAGENUMS) != 0; }
  int GetFromPage() const { return m_pd.nFromPage; }
  int GetToPage() const { return m_pd.nToPage; }
  CString GetDeviceName() const;
  CString GetPortName() const;

private:
  CString devnames_part(int which) const;
};

class CPrintInfo {
public:
  CPrintInfo();
  ~CPrintInfo();
  CPrintInfo(const CPrintInfo &) = delete;
  CPrintInfo &operator=(const CPrintInfo &) = delete;

  void SetMinPage(UINT page) { m_pPD->m_pd.nMinPage = static_cast<WORD>(page); }
  void SetMaxPage(UINT page) { m_pPD->m_pd.nMaxPage = static_cast<WORD>(page); }
  UINT GetMinPage() const { return m_pPD->m_pd.nMinPage; }
  UINT GetMaxPage() const { return m_pPD->m_pd.nMaxPage; }
  UINT GetFromPage() const { return m_pPD->m_pd.nFromPage; }
  UINT GetToPage() const { return m_pPD->m_pd.nToPage; }

  CPrintDialog *m_pPD;
  BOOL m_bDirect = FALSE;       /* print without the dialog */
  BOOL m_bPreview = FALSE;
  BOOL m_bContinuePrinting = TRUE;
  UINT m_nCurPage = 1;
  UINT m_nNumPreviewPages = 1;  /* 1 or 2 pages shown in preview */
  CString m_strPageDesc;        /* 61508 "Page %u" */
  void *m_lpUserData = nullptr;
  CRect m_rectDraw;             /* the page's printable area, logical units */
};

/* The preview window over the main frame's client area. */
class CPreviewView : public CWnd {
  DECLARE_DYNAMIC(CPreviewView)
public:
  CPreviewView(CView *view, CPrintInfo *info);
  ~CPreviewView() override;
  BOOL Open(CFrameWnd *frame);
  UINT GetCurrentPage() const { return m_pInfo->m_nCurPage; }
  UINT GetPagesShown() const { return m_pInfo->m_nNumPreviewPages; }
  /* Where page n of those shown (0 or 1) is drawn, client coordinates. */
  CRect GetPageRect(int n) const;
  void Close();
  void PostNcDestroy() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT type, int cx, int cy);

  CView *m_pView;
  CPrintInfo *m_pInfo;

protected:
  void UpdateButtons();
  HDC m_hPrinterDC = nullptr;
  CDC m_printer;
  DECLARE_MESSAGE_MAP()
};

/* The output file of a print to file, asked with the save dialog and the
 * framework's texts for print files; FALSE cancelled. */
BOOL AfAskPrintOutput(CString *path);

/* The preview window open over the main frame, or null. */
CPreviewView *AfGetPreviewView();

#endif
