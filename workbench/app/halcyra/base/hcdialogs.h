/* hcdialogs.h - the program's own small dialogs: About (the version), the
 * Welcome dialog of the start (a choice and "Show this at startup"), and
 * the error dialog that words a class-library failure with the chain of
 * errors that caused it; and the program's help file opened for a dialog. */
#ifndef HCDIALOGS_H
#define HCDIALOGS_H

#include "appframe.h"

class HCAtom;
class HCAppSettings;
class HCStudyManager;

/* Version texts: the splash shows the short one, About the full one. */
#define HC_VERSION_SHORT "2.1"
#define HC_VERSION_FULL "2.1.1-08"

class CAboutDlg : public CDialog {
public:
  CAboutDlg();
  BOOL OnInitDialog() override;
};

class CWelcomeDlg : public CDialog {
public:
  explicit CWelcomeDlg(CWnd *parent);
  int m_bShowAtStartup = 0;
  /* What the user chose (m_nChoice). */
  enum { ChoiceNone = 0, ChoiceTutorial = 1, ChoiceNewStudy = 2, ChoiceOpenStudy = 3 };
  int m_nChoice = ChoiceNone;

  BOOL OnInitDialog() override;
  void OnCancel() override;
  afx_msg void OnNewStudy();
  afx_msg void OnOpenStudy();
  afx_msg void OnTutorial();

private:
  void Choose(int choice);
  DECLARE_MESSAGE_MAP()
};

class CErrorDlg : public CDialog {
public:
  explicit CErrorDlg(CWnd *parent);

  CString m_strDetails;
  CString m_strMessage;
  int m_nReducedHeight = 0;
  int m_nWidth = 0;
  int m_nFullHeight = 0;
  BOOL m_bDetailsShown = FALSE;

  /* Runs the dialog for a prompt and the object whose call failed (null:
   * the prompt alone); the modal result. */
  virtual int ShowError(const CString &prompt, HCAtom *object);
  virtual int ShowErrorId(UINT prompt_id, HCAtom *object);

  BOOL OnInitDialog() override;
  afx_msg void OnDetails();

private:
  int FitMessage();
  CString m_prompt;
  HCAtom *m_pObject = nullptr;
  DECLARE_MESSAGE_MAP()
};

/* What the study dialogs need of the application: its settings and its
 * check of a study directory (1 accepted; it shows its own messages). The
 * program sets them at start; without them no directory is proposed, every
 * directory is refused and the confirmation always asks. */
struct HcDialogServices {
  HCAppSettings *(*settings)() = nullptr;
  int (*validate)(const CString &directory, int create) = nullptr;
};
void HcSetDialogServices(const HcDialogServices &services);

/* "Create New Study": a numbered directory proposed under the studies
 * directory, typed or browsed, checked and created by the application on
 * OK; the kind of assistant from the list (1 classification, 2
 * clustering). */
class CNewStudyDlg : public CDialog {
public:
  explicit CNewStudyDlg(CWnd *parent);

  CListBox m_lstAssistants;
  CString m_strStudyDir;
  int m_nAssistantKind = 1;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  void OnOK() override;
  afx_msg void OnBrowse();
  afx_msg void OnHelpButton();

private:
  DECLARE_MESSAGE_MAP()
};

/* The directory chooser on the old-style file dialog (template 187): the
 * path is built from the directory list, or typed into the name box. Choose
 * mode (open flag TRUE) checks the directory without creating it; save mode
 * creates it. */
class CChooseDir : public CFileDialog {
  DECLARE_DYNAMIC(CChooseDir)
public:
  CChooseDir(BOOL open, const char *default_ext = nullptr, const char *file_name = nullptr,
             DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char *filter = nullptr,
             CWnd *parent = nullptr);

  BOOL m_bChooseMode;
  CString m_strChosenPath;
  CEdit m_edtDirName;
  BOOL m_bFirstPaint = FALSE;

  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnFileNameOK() override;
  void OnLBSelChangedNotify(UINT box_id, UINT current, UINT code) override;
  afx_msg void OnPaint();
  afx_msg void OnHelpButton();
  afx_msg BOOL OnHelpInfo(HELPINFO *info);

private:
  void ShowPathFromList();
  DECLARE_MESSAGE_MAP()
};

/* "Please Confirm" ("Apply Changes?"): OK applies. With the setting
 * "DontAskToApply" at 1 it closes with OK before it is shown; its check
 * box stores that setting at once. */
class CConfirmDlg : public CDialog {
public:
  explicit CConfirmDlg(CWnd *parent);
  HCAppSettings *m_pSettings = nullptr;

  BOOL OnInitDialog() override;
  afx_msg void OnDontAsk();

private:
  DECLARE_MESSAGE_MAP()
};

/* "Study Properties": the study's name and description edited, its
 * directory shown. The caller sets m_pStudy before DoModal; without a study
 * message 169 is shown and nothing changes. */
class CStudyPropertiesDlg : public CDialog {
public:
  explicit CStudyPropertiesDlg(CWnd *parent);

  CString m_strName;
  CString m_strDescription;
  HCStudyManager *m_pStudy = nullptr;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  void OnOK() override;
  afx_msg void OnHelpButton();

private:
  DECLARE_MESSAGE_MAP()
};

/* The help file "hc.hlp" of the application directory opened through the
 * framework's seam: with a dialog id, the dialog's topic (its help context;
 * without a window that context is returned and nothing opens); with 0 the
 * contents, for the window. When help cannot be started (no help file, or
 * the help program refused) the framework's prompt 61703 is shown, naming
 * the help file looked for, and its result returned; otherwise the help
 * program's result. */
int HcShowHelp(int dialog_id, CWnd *wnd);

/* Text of a string of the program, false when it has none. */
bool HcLoadString(unsigned id, std::string &out, void *context = nullptr);

#endif
