/* dssdata.h - one import connection with a DSS Agent server.
 *
 * Owns: the class ids and dispatch drivers of the server's three
 * automation objects (engine, cross-tab, server), the login and the
 * credentials, the report pipeline (ProcessReport -> GenerateSql ->
 * ExecuteQuery -> PrepData) with its status texts, and the fetched result:
 * column count, row count, column names, column types and cells.
 * Does not own: the host's blocks once filled (the host releases them), the
 * import dialogs that drive the pipeline, the entry function.
 *
 * Members return 0 for success and 1 for failure; calls into the server
 * give a 16-bit status (0 success). A call that the server answers with an
 * error instead of a status ends its step with 1, as a bad status does.
 * Failures are shown in message boxes (through the framework's modal seam).
 * Nothing here throws. The module exports the class to hosts that drive a
 * connection themselves (dssexports.cpp names the exports).
 */
#ifndef DSSDATA_H
#define DSSDATA_H

#include "appframe.h"
#include "dssglbl.h"

/* Dispatch ids of the server's members. */
enum : DISPID {
  DSS_ENGINE_TIER = static_cast<DISPID>(0x6803006C),         /* get: 0 two-tier, 1 three-tier */
  DSS_ENGINE_INITIALISED_A = static_cast<DISPID>(0x68030138), /* get: non-zero: initialised */
  DSS_ENGINE_INITIALISED_B = static_cast<DISPID>(0x6803015C), /* get: as above */
  DSS_ENGINE_INITIALIZE = 0x60030108,  /* project, 3 x (user id, password) by ref; I2 mode */
  DSS_ENGINE_FOLDERS = 0x600300B4,     /* I2 2; list out by ref */
  DSS_ENGINE_REPORTS = 0x600300B0,     /* I2 2; folder name; list out by ref */
  DSS_ENGINE_REPORT_DEF = 0x600300E0,  /* report; template, filter by ref */
  DSS_ENGINE_GENERATE_SQL = 0x60030078, /* filter; template; 4 outputs by ref; I2 option */
  DSS_XTAB_EXECUTE = 0x60030040        /* outputs 1, 2, result by ref; I4 count by ref */
};

/* The engine object ("DSSAPI.ENGINE"). Each call gives the server's status,
 * or 1 when the call itself failed. */
class CDssEngineDriver : public COleDispatchDriver {
public:
  /* A property's 16-bit number; FALSE when the call failed or the value is
   * no number. */
  BOOL GetShort(DISPID id, SHORT *value);
  SHORT Initialize(BSTR *project, BSTR *user_ids, BSTR *passwords, SHORT mode);
  SHORT GetFolders(VARIANT *list);
  SHORT GetReports(const char *folder, VARIANT *list);
  SHORT GetReportDefinition(const char *report, BSTR *templ, BSTR *filter);
  SHORT GenerateSql(const char *filter, const char *templ, VARIANT *outputs, SHORT option);
};

/* The cross-tab object ("DSSAPI.XTAB"). */
class CDssXTabDriver : public COleDispatchDriver {
public:
  SHORT ExecuteQuery(VARIANT *sql1, VARIANT *sql2, VARIANT *result, LONG *count);
};

/* The server object ("DSSAPI.SERVER"): created, never called. */
class CDssServerDriver : public COleDispatchDriver {};

/* Where the pipeline's status texts go (the import dialog's status line). */
typedef void (*DssStatusFn)(const char *text, void *context);

class CDssData {
public:
  CDssData();
  /* Copies hold their own references, VARIANTs and names. */
  CDssData(const CDssData &other);
  CDssData &operator=(const CDssData &other);
  virtual ~CDssData();

  long GetDSSClassId();
  /* mode: 0 the module's login (options bit 0 shows the dialog), others the
   * engine's own; the value is passed to the engine. */
  long DssInitialize(HWND owner, int mode, long options);
  long CheckTier();
  long GetColumnTypes(GLBLMEM *record);
  long GetColumnHdrs(GLBLMEM *record);
  long GetCellData(long row, long column, int type, DSSFIELD *field);
  /* keep 0: forgets the tier, the counts and the passwords (and that
   * credentials are held). */
  void CleanUp(int keep);
  /* Clears the six VARIANTs (the clean-up request). */
  void ClearResults();
  /* Releases the prepared column names and clears the flag. */
  void ForgetColumnNames();
  /* The query result's array becomes the current result array (null when
   * the result holds none). */
  SAFEARRAY *UseQueryResult();
  /* The column names built anew from SQL output 3 (released first when
   * prepared); sets the column count and the flag. 1 when the build fails. */
  long RebuildColumnNames();

  /* The report pipeline. */
  void SetStatusSink(DssStatusFn sink, void *context);
  long ProcessReport();
  long GenerateSql();
  long ExecuteQuery();
  long PrepData();

  /* A one-dimensional array of two automation strings, lower bound 0,
   * element 0 empty, element 1 unset, into arg (cleared first). */
  long MakeStringArrayArg(VARIANT *arg);

  /* ---- what the dialogs and the entry read and set ---- */
  const CLSID &EngineClassId() const { return m_clsidEngine; }
  const CLSID &XTabClassId() const { return m_clsidXTab; }
  const CLSID &ServerClassId() const { return m_clsidServer; }
  CDssEngineDriver &Engine() { return m_engine; }
  BOOL HasXTab() const { return m_xtab.m_lpDispatch != nullptr; }
  BOOL HasServer() const { return m_server.m_lpDispatch != nullptr; }
  long TierMode() const { return m_nTierMode; }
  long ColumnCount() const { return m_nColumns; }
  long RowCount() const { return m_nRows; }
  long ExecutionCount() const { return m_nExecCount; }
  const GLBLMEM &ColumnNames() const { return m_names; }
  SAFEARRAY *ResultArray() const { return m_pResult; }

  CString m_strProject;
  CString m_strUserId[3];   /* metadata, warehouse, datamart */
  CString m_strPassword[3]; /* same order; never logged, wiped by CleanUp(0) and the destructor */
  CString m_strReport;
  CString m_strTemplate;
  CString m_strFilter;

  BOOL m_bCredentials = FALSE;
  BOOL m_bReportSelected = FALSE;
  BOOL m_bQueryExecuted = FALSE;
  BOOL m_bOkPressed = FALSE;
  BOOL m_bDataReady = FALSE;
  BOOL m_bNamesPrepared = FALSE;

  HWND m_hOwner = nullptr;

private:
  void ShowStatus(const char *text);
  void CopyFrom(const CDssData &other);
  void Release();
  void WipePasswords();
  /* Makes the cross-tab and server objects when missing; 1 (with its
   * message) when one cannot be made. */
  long CreateMissingObjects();

  CLSID m_clsidEngine;
  CLSID m_clsidXTab;
  CLSID m_clsidServer;
  CDssEngineDriver m_engine;
  CDssXTabDriver m_xtab;
  CDssServerDriver m_server;

  long m_nTierMode = 0; /* 0 not read, 2 two-tier, 3 three-tier */
  long m_nColumns = 0;
  long m_nRows = 0;
  long m_nExecCount = 0;
  GLBLMEM m_names;

  VARIANT m_varSql[4];
  VARIANT m_varResult;
  VARIANT m_varSpare;
  SAFEARRAY *m_pResult = nullptr;      /* borrowed from m_varResult */
  SAFEARRAY *m_pDescriptors = nullptr; /* borrowed from m_varSql[2] */

  DssStatusFn m_statusSink = nullptr;
  void *m_statusContext = nullptr;

  friend class CDssLoginDlg;
};

/* The login dialog (template 133): user ids and masked passwords of the
 * metadata, warehouse and datamart logins; the last two only in three-tier
 * mode. */
class CDssLoginDlg : public CDialog {
public:
  CDssLoginDlg(CDssData *connection, CWnd *parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;

private:
  CDssData *m_pData;
  DECLARE_MESSAGE_MAP()
};

#endif
