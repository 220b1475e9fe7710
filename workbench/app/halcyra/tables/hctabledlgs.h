/* hctabledlgs.h - the study's tables on screen: the table definition
 * dialog (a new table over a delimited file or a database table), the
 * tables dialog (the list of tables with their samples and seed), the
 * table view window (a table's rows page by page, printed), and the
 * picker of ODBC data sources that stands in for the driver manager's
 * prompt.
 *
 * Owns: these windows. Does not own: the rules they follow without a
 * window (logic/hctables.h), the study and its tables (class library), the
 * document's icons and task deletion, reached through HcTableServices.
 *
 * No exception leaves a handler: every failure is shown (message box or
 * error dialog) and the window stays usable.
 */
#ifndef HCTABLEDLGS_H
#define HCTABLEDLGS_H

#include "appframe.h"
#include "gridwnd.h"
#include "rwcstring.h"

class HCAppSettings;
class HCLogicalDataSource;
class HCStudyManager;

/* What the table windows need of the application and of the study
 * document. The program sets them at start; a missing entry does nothing
 * (study, settings: none; delete_tasks: the study's own tasks that read
 * the table are removed and destroyed). "doc" is the document a window
 * belongs to, opaque here. */
struct HcTableServices {
  HCStudyManager *(*study)() = nullptr;
  HCAppSettings *(*settings)() = nullptr;
  /* The new table's diagram icon at (0, 0), placed and shown. */
  void (*add_table_icon)(HCLogicalDataSource *table) = nullptr;
  /* The table's icon taken from the diagram and destroyed (when it has one). */
  void (*remove_table_icon)(long table_id) = nullptr;
  /* The tasks reading the table (sample -1: any sample) deleted with their icons. */
  void (*delete_tasks)(long table_id, long sample) = nullptr;
  /* UpdateAllViews of the active document: hint 0, or hint 1 with the icon
   * of the table (renamed). */
  void (*update_views)(long hint, long table_id) = nullptr;
  void *(*active_document)() = nullptr;
  void (*activate_document)(void *doc) = nullptr;
  void (*remove_result_window)(void *doc, CWnd *wnd) = nullptr;
  /* The dialog moved beside the Assistant window, keeping its size. */
  void (*place_beside)(CWnd *dlg) = nullptr;
};
void HcSetTableServices(const HcTableServices &services);
/* The entries that work on the active diagram (hc_ActiveDiagram): the new
 * table's icon in the first free table cell from (0, 0), the icon of a
 * deleted table taken out and destroyed, the tasks reading a table deleted
 * from the study together with their icons. The others stay as they were. */
void HcUseDiagramTableServices(HcTableServices &services);
const HcTableServices &HcGetTableServices();

/* "Table Definition": one new table added to the active study. */
class CTableDefinitionDlg : public CDialog {
public:
  explicit CTableDefinitionDlg(CWnd *parent = nullptr);

  int m_nKind = 0; /* 0 delimited text, 1 ODBC, 2 Informix, 3 Oracle */
  CString m_strFirstLabel;
  CString m_strSecondLabel;
  CString m_strFilePath;
  CString m_strSource;
  CString m_strPassword;
  CString m_strUserName;
  CComboBox m_cmbSeparator;
  CComboBox m_cmbTable;
  CString m_strDatabase;
  CString m_strFieldsDefPath;
  int m_bNamesInFirstRow = 1;
  int m_bFromFile = 0;
  int m_bServerOnly = 0;
  /* Set by OK; the study's once OK succeeded. */
  HCLogicalDataSource *m_pTable = nullptr;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  void OnOK() override;
  afx_msg void OnBrowseSource();
  afx_msg void OnBrowseTables();
  afx_msg void OnBrowseFieldsDef();
  afx_msg void OnAscii();
  afx_msg void OnOdbc();
  afx_msg void OnInformix();
  afx_msg void OnOracle();
  afx_msg void OnFromFile();
  afx_msg void OnHelpButton();
  afx_msg BOOL OnHelpInfo(HELPINFO *info);
  afx_msg void OnKillfocusFilePath();
  afx_msg void OnKillfocusSource();
  afx_msg void OnSetfocusTable();
  afx_msg void OnDropdownTable();

private:
  void LayoutAscii();
  /* The separator box shows the separator guessed from the file named by
   * the file path, when it is another path than the last one guessed. */
  void GuessSeparator();
  /* ODBC: the table box lists the tables of the typed source, as Browse
   * does, when source, user or password changed since the last listing;
   * again also when retry is set and the last listing failed. True when
   * it tried. */
  /* tell: a failed listing is told (coming to the table box asks for the
   * list; leaving the source, perhaps before its password, does not). */
  bool ListSourceTables(bool retry, bool tell);
  /* The source, user and password of the table box's list, and whether it
   * was made. */
  void KeepListed(const CString &source, const CString &user, const CString &password, bool listed);
  void TellListingFailed(const CString &source, const RWCString &reason);
  void LayoutDatabase();
  void SwitchKind(int kind);
  void ShowIds(const int *ids, int n, int show);
  void FillTableBox(const void *names);
  /* Steps of OK after the table was made; FALSE: failed (shown). */
  BOOL ConfigureSource(CString &message);
  BOOL Fail();
  CString m_strGuessedPath;  /* the file path the separator was guessed from */
  CString m_strListedSource; /* the source whose tables the table box lists */
  CString m_strListedUser, m_strListedPassword;
  bool m_bListed = false;         /* the last listing logged in */
  RWCString m_strUntold;          /* why the last listing failed, not told yet */
  bool m_bTriedThisVisit = false; /* listed since the table box got the focus */
  DECLARE_MESSAGE_MAP()
};

/* "Tables": the study's tables, their samples and seed. */
class CTablesDlg : public CGridDlg {
public:
  explicit CTablesDlg(CWnd *parent = nullptr);

  CButton m_btnApply;
  CString m_strTableName;
  CGridWnd m_gridTables{this};
  CGridWnd m_gridSamples{this};
  /* The table whose samples are shown; a caller may preset it. */
  HCLogicalDataSource *m_pTable = nullptr;
  int m_bModified = 0;
  long m_nSeed = 0;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  void OnOK() override;
  void OnGridClickedCell(CGridWnd *grid, GXROWCOL row, GXROWCOL col) override;
  afx_msg void OnAdd();
  afx_msg void OnApply();
  afx_msg void OnAddSample();
  afx_msg void OnDeleteSample();
  afx_msg void OnDelete();
  afx_msg void OnEditFocus();
  afx_msg void OnHelpButton();
  afx_msg BOOL OnHelpInfo(HELPINFO *info);

  void FillTables();
  void FillSamples();
  /* 1 when the percentages were applied (0: message 387 shown). */
  int Apply();

private:
  void Highlight(CGridWnd &grid, GXROWCOL row, GXROWCOL last_col);
  DECLARE_MESSAGE_MAP()
};

/* "Table View": a table's rows, "TableViewPageSize" at a time; modeless,
 * deletes itself once its window is gone. */
class CTableViewDlg : public CGridDlg {
public:
  CTableViewDlg(HCLogicalDataSource *table, void *doc, CWnd *parent = nullptr);

  CString m_strTableName;
  CGridWnd m_grid{this};
  HCLogicalDataSource *m_pTable;
  int m_nMinHeight = 0;
  int m_nMinWidth = 0;
  int m_nPage = 0;
  void *m_pDoc;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  void OnCancel() override;
  void PostNcDestroy() override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO *info);
  afx_msg void OnActivate(UINT state, CWnd *other, BOOL minimized);
  afx_msg void OnNextPage();
  afx_msg void OnPreviousPage();
  afx_msg void OnPrint();
  afx_msg void OnPrintPage();
  afx_msg void OnClose();
  afx_msg void OnHelpButton();
  afx_msg BOOL OnHelpInfo(HELPINFO *info);

  /* Fills the grid with the current page; 0 or the failure's message id. */
  unsigned FillPage();

private:
  void TurnPage();
  DECLARE_MESSAGE_MAP()
};

/* The picker of ODBC data sources (the class library's browse prompt):
 * the configured sources in a list, user name and password. The password
 * is kept in memory for the browse that asked for it. */
void HcInstallOdbcPicker();
/* The password typed into the picker's last accepted run (then cleared). */
RWCString HcTakePickedPassword();
/* The class library's password provider (call on the windows' thread):
 * a database source whose connection needs a password it does not hold
 * gets the one known for its data source and user in this run, else the
 * box "Database Password" (masked) asks once; its Cancel ends that
 * connection ("no password given"). Passwords live in memory only. */
void HcInstallPasswordProvider();
/* While one lives, the provider gives known passwords only (no box). */
struct HcNoPasswordBox {
  HcNoPasswordBox();
  ~HcNoPasswordBox();
  HcNoPasswordBox(const HcNoPasswordBox &) = delete;
  HcNoPasswordBox &operator=(const HcNoPasswordBox &) = delete;
};
/* A password of a data source and user known for the rest of this run. */
void HcRememberDbPassword(const RWCString &dsn, const RWCString &uid, const RWCString &pwd);

#endif
