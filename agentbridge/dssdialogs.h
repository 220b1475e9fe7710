/* dssdialogs.h - the import dialogs of the module.
 *
 * Owns: the reports dialog (template 132) with its report tree and the
 * records that hold the tree's texts, the about box (template 100), and
 * the modal run of the interactive import.
 * Does not own: the connection (borrowed for the dialog's life), the login
 * dialog (the connection's), the report pipeline (the connection's; the
 * reports dialog only shows its status texts).
 *
 * Handlers return status values; nothing here throws.
 */
#ifndef DSSDIALOGS_H
#define DSSDIALOGS_H

#include "appframe.h"
#include "dssdata.h"
#include "dssglbl.h"

/* One first-level name of the report tree: its text, and a block of one
 * GLBLMEM per report under it, each holding the report name's text. */
struct DSSTREEENTRY {
  GLBLMEM name;
  GLBLMEM reports;
};
static_assert(sizeof(DSSTREEENTRY) == 64, "DSSTREEENTRY layout");

/* The module's icon as big and small icon of a dialog, and the About item
 * (string 101, when not empty) in its system menu. */
void DssDecorateDialog(CDialog *dialog, HICON icon);

class CDssAboutDlg : public CDialog {
public:
  explicit CDssAboutDlg(CWnd *parent = nullptr);
};

class CDssReportsDlg : public CDialog {
public:
  CDssReportsDlg(CDssData *connection, CWnd *parent = nullptr);
  ~CDssReportsDlg() override;
  CDssReportsDlg(const CDssReportsDlg &) = delete;
  CDssReportsDlg &operator=(const CDssReportsDlg &) = delete;

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  /* The status line 1032: "Msg: <text>". */
  void ShowStatus(const char *text);
  /* The first-level names and reports as the records hold them. */
  const GLBLMEM &TreeRecord() const { return m_tree; }
  /* Releases every record of the report tree (reports, their blocks, the
   * names, then the first-level block). */
  void ReleaseTree();

private:
  int FillReportTree();
  void OnSelChanged(NMHDR *header, LRESULT *result);
  void OnDetails();
  void OnServerJobs();
  void OnPaint();
  HCURSOR OnQueryDragIcon();
  void OnSysCommand(UINT id, LPARAM lParam);
  static void StatusSink(const char *text, void *context);

  CDssData *m_pData;
  HICON m_hIcon;
  GLBLMEM m_tree;
  long m_nTreeEntries = 0;
  DECLARE_MESSAGE_MAP()
};

/* The interactive import: the reports dialog modally over owner; 0 when it
 * closed with OK. */
long DssRunImportDialog(CDssData *connection, HWND owner, void *context);

#endif
