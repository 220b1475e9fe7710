/* hcrunning.h - the running-task dialog: the modal dialog through which
 * every task of a study is run. It names the task in its title line, runs
 * the job on the window thread from its first timer tick, shows the rows
 * handled and a small animation while the job works, lets the user cancel,
 * and closes itself when the job returns. No worker thread: the job keeps
 * the dialog alive by pumping window messages from its row loop through
 * the core's yield hook, which the dialog installs for the run.
 *
 * One task at a time: while a run is under way every other top-level
 * window of the program is disabled, and a second dialog asked to run
 * meanwhile refuses with a message (its result 1, the job not run).
 *
 * A discovery task that finds one value of its goal in every row it read
 * asks, through the dialog, before its model is written: No leaves the
 * model as it was and the task Not Started (result 1).
 *
 * Use: construct, set m_pJob, DoModal, then read m_lResult: 0 success, 1
 * cancelled before the job ran (or refused), -1 failure (the caller shows
 * the job's error chain), or what the job's run returned.
 */
#ifndef HCRUNNING_H
#define HCRUNNING_H

#include "appframe.h"
#include "hctaskservices.h"

#include <vector>

class HCJob;

/* The dialog reads the task services' settings file again before the run
 * (so a remote run takes "BrevanHost", the token file and the server's
 * certificate as the file names them now), reads "BrevanHost" and,
 * after a model task (prediction, evaluation, understanding, discovery)
 * ended with OK, updates the views through them (hctaskservices.h). */

class CRunningTaskDlg : public CDialog {
public:
  explicit CRunningTaskDlg(CWnd *parent = nullptr);
  ~CRunningTaskDlg() override;
  CRunningTaskDlg(const CRunningTaskDlg &) = delete;
  CRunningTaskDlg &operator=(const CRunningTaskDlg &) = delete;

  HCJob *m_pJob = nullptr; /* borrowed */
  long m_lResult = 0;

  CStatic m_stcRows;
  CStatic m_stcRowsLabel;
  CButton m_btnCancel;
  CButton m_btnOK;
  CStatic m_stcStatus;
  CStatic m_stcTitle;

  /* Refuses (message, result 1, IDCANCEL) while another task runs. */
  INT_PTR DoModal() override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  void OnOK() override;
  void OnCancel() override;
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  afx_msg void OnDestroy();

  /* The title line for a job (type text, table, place of execution); the
   * host setting given. Shows the error dialog when the table's name
   * cannot be read. */
  static CString ComposeTitle(HCJob *job, const CString &host_setting);
  /* The dialog whose job runs now; null when none runs. */
  static CRunningTaskDlg *Running();
  int GetFrameIndex() const { return m_nFrame; }
  BOOL IsStarted() const { return m_bStarted; }
  BOOL HasAnimation() const { return m_bitmap.GetSafeHandle() != nullptr; }

private:
  BOOL LoadAnimation();
  void DisableOthers();
  void EnableOthers();
  static void Pump(void *context);

  UINT_PTR m_nTimer = 0;
  BOOL m_bStarted = FALSE;
  int m_nFrame = 0;
  CDC m_dcMem;
  CBitmap m_bitmap;
  HGDIOBJ m_hOldBitmap = nullptr;
  int m_nFrameHeight = 0;
  int m_nFrameWidth = 0;
  CRect m_rcAnimation;
  std::vector<HWND> m_disabled;
  DWORD m_dwLastPump = 0;
  DECLARE_MESSAGE_MAP()
};

/* Runs job through the dialog (parent null: the main window owns it) and
 * shows a failure (-1) with the error dialog: "The task cannot be run." and
 * the job's chain of errors. The dialog's result. */
long HcRunTask(HCJob *job, CWnd *parent = nullptr);

#endif
