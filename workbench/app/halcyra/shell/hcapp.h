/* hcapp.h - the workbench program's application object: start-up, the
 * settings table "halcyra.app", help, the new-study directory check, and
 * the way every window reaches the active study.
 *
 * The study document, its view and the chart printing belong to later
 * parts of the program; until they land the application keeps plain seams
 * for them (marked "seam:" below).
 *
 * How errors travel in the workbench program: it is the top of the house,
 * where failures are shown, never passed on. A failure the class library
 * recorded on an object is worded by the error dialog (CErrorDlg::ShowError:
 * the prompt with the object's chain of errors, hcdialogs.h); a failed
 * framework call or one of the program's own checks (the new-study
 * directory, printing) gets a message box with its prompt. No exception
 * leaves a window procedure (the framework's rule, appframe.h).
 */
#ifndef HCAPP_H
#define HCAPP_H

#include "appframe.h"
#include "hcchartpage.h"
#include "rwcstring.h"

class HCAppSettings;
class HCStudyManager;

class CHalcyraApp : public CWinApp {
public:
  CHalcyraApp();
  ~CHalcyraApp() override;
  CHalcyraApp(const CHalcyraApp &) = delete;
  CHalcyraApp &operator=(const CHalcyraApp &) = delete;

  BOOL InitInstance() override;
  int ExitInstance() override;
  /* A study already open (an archive of the same study directory) is
   * activated, not opened a second time. */
  CDocument *OpenDocumentFile(const char *file_name) override;
  /* The archive's path, shortened: every archive is "StudyDoc.hcs". */
  CString GetRecentFileMenuText(int index) const override;
  void AddToRecentFileList(const char *path) override;
  BOOL OnOpenRecentFile(UINT id) override;
  /* Study > New (Ctrl+N): the active study's save question first, as its
   * Close asks it (Cancel: no new study; No: the study stays open as it
   * is, and Exit asks again). */
  void OnFileNew() override;
  /* Dialog help (F1) goes through ShowHelp. */
  void WinHelp(DWORD_PTR data, UINT command = HELP_CONTEXT) override;

  /* The active study's manager; null while no study is active (seam: the
   * study document supplies it). */
  HCStudyManager *GetStudyManager();
  void SetActiveDocument(CDocument *doc, int activate_frame);
  CDocument *GetActiveDocument() const { return m_pActiveDoc; }
  HCAppSettings *GetAppSettings();
  CView *GetActiveView();
  /* Help of a dialog template (0: the contents); with a dialog id and no
   * window the help context alone. */
  int ShowHelp(int dialog_id, CWnd *wnd);
  /* 1 accepted, 0 refused (its message shown). */
  int ValidateStudyDirectory(const CString &directory, int create);

  HCURSOR m_hAppCursor = nullptr;
  CFont m_font;
  LOGFONTA m_logFont = {};
  int m_bFontCreated = 0;
  CMultiDocTemplate *m_pDocTemplate = nullptr;

  /* One page: the study's archive path, the date, the title and the
   * chart scaled to the page. Exactly one of the charts is given; with
   * none or both nothing is printed. */
  void PrintChart(CChart2D *chart2d, CChart3D *chart3d, const RWCString &title);
  /* One page, the print dialog; FALSE cancelled. */
  virtual BOOL DoPreparePrinting(CPrintInfo *info);

  afx_msg void OnAppAbout();
  afx_msg void OnSettings();
  afx_msg void OnFilePrintSetup();

private:
  CDocument *m_pActiveDoc = nullptr;
  HCAppSettings *m_pSettings = nullptr;
  DECLARE_MESSAGE_MAP()
};

CHalcyraApp *HcApp();

#endif
