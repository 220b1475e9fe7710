/* hcdialogs.h - the program's own small dialogs: About (the version), the
 * Welcome dialog of the start (a choice and "Show this at startup"), and
 * the error dialog that words a class-library failure with the chain of
 * errors that caused it; and the program's help file opened for a dialog. */
#ifndef HCDIALOGS_H
#define HCDIALOGS_H

#include "appframe.h"

class HCAtom;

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
  int m_nChoice = 0; /* 0 none, 1 tutorial, 2 new study, 3 open a study */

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
  CString m_prompt;
  HCAtom *m_pObject = nullptr;
  DECLARE_MESSAGE_MAP()
};

/* The help file "hc.hlp" of the application directory opened through the
 * framework's seam: with a dialog id, the dialog's topic (its help context;
 * without a window that context is returned and nothing opens); with 0 the
 * contents, for the window. When help cannot be started (no help file, or
 * the help program refused) the framework's prompt 61703 is shown and its
 * result returned; otherwise the help program's result. */
int HcShowHelp(int dialog_id, CWnd *wnd);

/* Text of a string of the program, false when it has none. */
bool HcLoadString(unsigned id, std::string &out, void *context = nullptr);

#endif
