/* dssdialogs.h - the import dialogs of the module.
 *
 * Owns: the reports dialog (template 132) with its report tree and the
 * records that hold the tree's texts, the advanced viewer (102) and its
 * previews, the server-jobs dialog (134), the about box (100), and the
 * modal run of the interactive import.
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

#include <string>

/* One first-level name of the report tree: its text, and a block of one
 * GLBLMEM per report under it, each holding the report name's text. */
struct DSSTREEENTRY {
  GLBLMEM name;
  GLBLMEM reports;
};
static_assert(sizeof(DSSTREEENTRY) == 64, "DSSTREEENTRY layout");

/* The module's icon as big and small icon of a dialog, and with about_item
 * the About item (string 101, when not empty) in its system menu. */
void DssDecorateDialog(CDialog *dialog, HICON icon, BOOL about_item);
/* A system command of the About item opens the about box: TRUE; any other
 * command: FALSE (the caller gives it the default handling). */
BOOL DssAboutCommand(CDialog *dialog, UINT id);
/* The picture of a minimised dialog: icon drawn in the middle of a client
 * area of width x height on dc. */
void DssDrawCentredIcon(HDC dc, int width, int height, HICON icon);

/* A dialog of the module that shows the module's icon (130): its big and
 * small icon, drawn centred in the client area while minimised, and its
 * drag icon; with about_item its system menu has the About item, which
 * opens the about box. */
class CDssIconDlg : public CDialog {
public:
  CDssIconDlg(UINT id, CWnd *parent, BOOL about_item);
  BOOL OnInitDialog() override;
  HICON Icon() const { return m_hIcon; }

protected:
  void OnPaint();
  HCURSOR OnQueryDragIcon();
  void OnSysCommand(UINT id, LPARAM lParam);

  HICON m_hIcon;
  BOOL m_bAboutItem;
  DECLARE_MESSAGE_MAP()
};

class CDssAboutDlg : public CDialog {
public:
  explicit CDssAboutDlg(CWnd *parent = nullptr);
};

class CDssReportsDlg : public CDssIconDlg {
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
  static void StatusSink(const char *text, void *context);

  CDssData *m_pData;
  GLBLMEM m_tree;
  long m_nTreeEntries = 0;
  DECLARE_MESSAGE_MAP()
};

/* The previews of the advanced viewer, in the order of its list. */
enum DssPreviewKind { DSS_PREVIEW_DATA = 0, DSS_PREVIEW_NAMES = 1, DSS_PREVIEW_TYPES = 2 };
/* The text of a preview (lines end in CR LF). A failed read ends the text
 * where it is; 1 then. */
int DssPreviewText(CDssData *connection, int kind, std::string &text);

class CDssViewerDlg : public CDssIconDlg {
public:
  CDssViewerDlg(CDssData *connection, CWnd *parent = nullptr);
  BOOL OnInitDialog() override;

private:
  void OnPreview();
  void OnClose();

  CDssData *m_pData;
  DECLARE_MESSAGE_MAP()
};

class CDssServerJobsDlg : public CDssIconDlg {
public:
  CDssServerJobsDlg(CDssData *connection, CWnd *parent = nullptr);

private:
  void OnDetails();
  void OnNothing();
  void OnJobChanged(NMHDR *header, LRESULT *result);
  void OnClose();

  CDssData *m_pData;
  DECLARE_MESSAGE_MAP()
};

/* The interactive import: the reports dialog modally over owner; 0 when it
 * closed with OK. */
long DssRunImportDialog(CDssData *connection, HWND owner, void *context);

#endif
