// The connection with a DSS Agent server: the automation objects, the
// login, the report pipeline and the fetched result. What the server
// returns is checked before use: arrays of another shape or element type
// and numbers outside the result end the step with 1.
#include "dssdata.h"

#include "dssres.h"

#include <cstring>
#include <new>
#include <string>

namespace {

// GetDSSClassId pairs these by index with its list of class id members, so the order engine,
// cross-tab, server must stay the same in both places.
const char *const dss_progids[3] = {"DSSAPI.ENGINE", "DSSAPI.XTAB", "DSSAPI.SERVER"};

// Overwrites a text's characters before it is let go.
void dss_wipe_text(CString &s) {
  int n = s.GetLength();
  if (n > 0) {
    // The buffer is overwritten in place while it still belongs to the string. ReleaseBuffer(0)
    // then sets the length to zero, so the string agrees with its zeroed contents before Empty
    // lets the storage go.
    char *p = s.GetBuffer(n);
    ::SecureZeroMemory(p, static_cast<SIZE_T>(n));
    s.ReleaseBuffer(0);
  }
  s.Empty();
}

// A secret string is overwritten over its full stored byte length, so characters after an embedded
// zero are covered too. A null string is accepted, and the pointer is nulled so that a second call
// does nothing.
void dss_free_bstr(BSTR &s, bool secret) {
  if (s && secret)
    ::SecureZeroMemory(s, ::SysStringByteLen(s));
  ::SysFreeString(s);
  s = nullptr;
}

// The two-dimensional array a VARIANT holds (by value), or null.
SAFEARRAY *dss_array_of(const VARIANT &v) {
  // VT_ARRAY is tested as a bit because the type also carries the element type. A by-reference
  // VARIANT is refused because its field holds a pointer to the array pointer, which V_ARRAY would
  // misread.
  if (!(V_VT(&v) & VT_ARRAY) || (V_VT(&v) & VT_BYREF))
    return nullptr;
  SAFEARRAY *a = V_ARRAY(&v);
  // The pointer is borrowed: the VARIANT still owns the array, and clearing the VARIANT makes the
  // pointer invalid.
  return a && ::SafeArrayGetDim(a) == 2 ? a : nullptr;
}

} // namespace

// ---- the drivers ------------------------------------------------------------------------------------

BOOL CDssEngineDriver::GetShort(DISPID id, SHORT *value) {
  VARIANT v;
  ::VariantInit(&v);
  HRESULT hr = GetProperty(id, &v);
  // Other numeric types, VT_I4 for example, count as failure, and *value is then left untouched. A
  // true VT_BOOL comes out as -1, so flags read this way have to be tested for non-zero, not for
  // 1.
  BOOL ok = SUCCEEDED(hr) && (V_VT(&v) == VT_I2 || V_VT(&v) == VT_BOOL);
  if (ok)
    *value = V_VT(&v) == VT_BOOL ? V_BOOL(&v) : V_I2(&v);
  ::VariantClear(&v);
  return ok;
}

// All strings go by reference, so the server may replace them; the caller reads them back and
// frees whatever they hold afterwards. The arrays need three entries each, and the call
// interleaves them as user id, password, user id, password.
SHORT CDssEngineDriver::Initialize(BSTR *project, BSTR *user_ids, BSTR *passwords, SHORT mode) {
  // Starting from 1 means that a call which returns without setting a status still counts as
  // failed. The other driver calls do the same.
  SHORT status = 1;
  HRESULT hr = InvokeHelper(DSS_ENGINE_INITIALIZE, DISPATCH_METHOD, VT_I2, &status,
                            VTS_PBSTR VTS_PBSTR VTS_PBSTR VTS_PBSTR VTS_PBSTR VTS_PBSTR VTS_PBSTR VTS_I2, project,
                            &user_ids[0], &passwords[0], &user_ids[1], &passwords[1], &user_ids[2], &passwords[2],
                            static_cast<int>(mode));
  return FAILED(hr) ? 1 : status;
}

SHORT CDssEngineDriver::GetFolders(VARIANT *list) {
  SHORT status = 1;
  HRESULT hr = InvokeHelper(DSS_ENGINE_FOLDERS, DISPATCH_METHOD, VT_I2, &status, VTS_I2 VTS_PVARIANT, 2, list);
  return FAILED(hr) ? 1 : status;
}

SHORT CDssEngineDriver::GetReports(const char *folder, VARIANT *list) {
  SHORT status = 1;
  HRESULT hr = InvokeHelper(DSS_ENGINE_REPORTS, DISPATCH_METHOD, VT_I2, &status, VTS_I2 VTS_BSTR VTS_PVARIANT, 2,
                            folder, list);
  return FAILED(hr) ? 1 : status;
}

// Both texts go by reference and may be replaced during the call. The caller keeps ownership of
// whatever they hold on return, also after a failure.
SHORT CDssEngineDriver::GetReportDefinition(const char *report, BSTR *templ, BSTR *filter) {
  SHORT status = 1;
  HRESULT hr = InvokeHelper(DSS_ENGINE_REPORT_DEF, DISPATCH_METHOD, VT_I2, &status, VTS_BSTR VTS_PBSTR VTS_PBSTR,
                            report, templ, filter);
  return FAILED(hr) ? 1 : status;
}

// outputs must point to at least four initialised VARIANTs, since each one is passed by reference.
SHORT CDssEngineDriver::GenerateSql(const char *filter, const char *templ, VARIANT *outputs, SHORT option) {
  SHORT status = 1;
  HRESULT hr = InvokeHelper(DSS_ENGINE_GENERATE_SQL, DISPATCH_METHOD, VT_I2, &status,
                            VTS_BSTR VTS_BSTR VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_I2, filter,
                            templ, &outputs[0], &outputs[1], &outputs[2], &outputs[3], static_cast<int>(option));
  return FAILED(hr) ? 1 : status;
}

SHORT CDssXTabDriver::ExecuteQuery(VARIANT *sql1, VARIANT *sql2, VARIANT *result, LONG *count) {
  SHORT status = 1;
  HRESULT hr = InvokeHelper(DSS_XTAB_EXECUTE, DISPATCH_METHOD, VT_I2, &status,
                            VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PI4, sql1, sql2, result, count);
  return FAILED(hr) ? 1 : status;
}

// ---- life -----------------------------------------------------------------------------------------

CDssData::CDssData() {
  m_clsidEngine = GUID_NULL;
  m_clsidXTab = GUID_NULL;
  m_clsidServer = GUID_NULL;
  std::memset(&m_names, 0, sizeof m_names);
  // The VARIANTs must be initialised before anything clears or copies into them, because
  // VariantClear and VariantCopy first free whatever the target's type field claims to hold.
  for (VARIANT &v : m_varSql)
    ::VariantInit(&v);
  ::VariantInit(&m_varResult);
  ::VariantInit(&m_varSpare);
}

// Delegating to the default constructor gives CopyFrom initialised VARIANTs and null class ids to
// write over.
CDssData::CDssData(const CDssData &other) : CDssData() { CopyFrom(other); }

CDssData &CDssData::operator=(const CDssData &other) {
  // Without this test a self-assignment would wipe and release the very members that are about to
  // be copied.
  if (this != &other) {
    Release();
    CopyFrom(other);
  }
  return *this;
}

CDssData::~CDssData() { Release(); }

void CDssData::WipePasswords() {
  for (CString &p : m_strPassword)
    dss_wipe_text(p);
  m_bCredentials = FALSE;
}

void CDssData::Release() {
  WipePasswords();
  ClearResults();
  ForgetColumnNames();
  m_engine.ReleaseDispatch();
  m_xtab.ReleaseDispatch();
  m_server.ReleaseDispatch();
}

// Everything is copied: the copy's objects are its own references, its
// VARIANTs and column names its own copies, so that either side can be
// destroyed first.
void CDssData::CopyFrom(const CDssData &other) {
  m_clsidEngine = other.m_clsidEngine;
  m_clsidXTab = other.m_clsidXTab;
  m_clsidServer = other.m_clsidServer;
  m_engine = other.m_engine;
  m_xtab = other.m_xtab;
  m_server = other.m_server;
  m_hOwner = other.m_hOwner;
  m_nTierMode = other.m_nTierMode;
  m_nColumns = other.m_nColumns;
  m_nRows = other.m_nRows;
  m_nExecCount = other.m_nExecCount;
  m_strProject = other.m_strProject;
  for (int i = 0; i < 3; i++) {
    m_strUserId[i] = other.m_strUserId[i];
    m_strPassword[i] = other.m_strPassword[i];
  }
  m_strReport = other.m_strReport;
  m_strTemplate = other.m_strTemplate;
  m_strFilter = other.m_strFilter;
  // In the lines below the copy stands before "&& copied", so each VARIANT is still attempted
  // after an earlier one has failed, and one failure is enough to leave the flag false.
  bool copied = true;
  for (int i = 0; i < 4; i++)
    copied = SUCCEEDED(::VariantCopy(&m_varSql[i], &other.m_varSql[i])) && copied;
  copied = SUCCEEDED(::VariantCopy(&m_varResult, &other.m_varResult)) && copied;
  copied = SUCCEEDED(::VariantCopy(&m_varSpare, &other.m_varSpare)) && copied;
  // The array pointers are looked up again in the copy's own VARIANTs. Taking over the source's
  // pointers would leave them dangling once the source clears its result.
  m_pResult = other.m_pResult ? dss_array_of(m_varResult) : nullptr;
  m_pDescriptors = other.m_pDescriptors ? dss_array_of(m_varSql[2]) : nullptr;
  // The names: a block of the copy's own with copies of the texts.
  std::memset(&m_names, 0, sizeof m_names);
  // The block's size is in bytes and it holds one pointer per name: with 4-byte pointers, a size
  // of 20 means 5 names.
  long n = static_cast<long>(other.m_names.size / sizeof(char *));
  bool names_ok = true;
  if (other.m_names.address && n > 0) {
    m_names.size = other.m_names.size;
    names_ok = GlblAlloc(&m_names) == 0;
    for (long i = 0; names_ok && i < n; i++) {
      const char *s = DssColumnName(&other.m_names, i);
      size_t len = s ? std::strlen(s) : 0;
      // The extra character is for the terminator, so a missing name becomes an empty string of
      // its own. The non-throwing new reports lack of memory through names_ok.
      char *copy = new (std::nothrow) char[len + 1];
      if (!copy) {
        names_ok = false;
        break;
      }
      if (len)
        std::memcpy(copy, s, len);
      copy[len] = '\0';
      static_cast<char **>(m_names.address)[i] = copy;
    }
    if (!names_ok)
      FreeColumnNames(&m_names);
  }
  m_bCredentials = other.m_bCredentials;
  m_bReportSelected = other.m_bReportSelected;
  m_bQueryExecuted = other.m_bQueryExecuted;
  m_bOkPressed = other.m_bOkPressed;
  // A copy that could not take the result holds none.
  m_bDataReady = other.m_bDataReady && copied && names_ok;
  m_bNamesPrepared = other.m_bNamesPrepared && names_ok;
  if (!copied || !names_ok) {
    m_pResult = nullptr;
    m_pDescriptors = nullptr;
  }
  m_statusSink = other.m_statusSink;
  m_statusContext = other.m_statusContext;
}

void CDssData::ClearResults() {
  // These two borrow from the VARIANTs cleared below, so they are dropped first.
  m_pResult = nullptr;
  m_pDescriptors = nullptr;
  for (VARIANT &v : m_varSql)
    ::VariantClear(&v);
  ::VariantClear(&m_varResult);
  ::VariantClear(&m_varSpare);
}

// The block and the flag go together, because GetColumnHdrs relies on the flag before it reads the
// names. The column count is left as it was.
void CDssData::ForgetColumnNames() {
  FreeColumnNames(&m_names);
  m_bNamesPrepared = FALSE;
}

SAFEARRAY *CDssData::UseQueryResult() {
  // Nothing is fetched here. After ClearResults the VARIANT is empty, so this gives null.
  m_pResult = dss_array_of(m_varResult);
  return m_pResult;
}

long CDssData::RebuildColumnNames() {
  if (m_bNamesPrepared)
    ForgetColumnNames();
  m_pDescriptors = dss_array_of(m_varSql[2]);
  // The count goes through a local, so a failed build leaves m_nColumns alone. The flag is already
  // FALSE at that point, which makes GetColumnHdrs refuse.
  long n = 0;
  if (BuildColumnNames(m_pDescriptors, &m_names, &n))
    return 1;
  m_nColumns = n;
  m_bNamesPrepared = TRUE;
  return 0;
}

void CDssData::CleanUp(int keep) {
  // With keep set, nothing at all is changed. With 0, the result, the column names and the
  // automation objects still stay; ClearResults and ForgetColumnNames deal with the first two.
  if (keep)
    return;
  // Zero means "not read", which makes DssInitialize ask the engine for the tier again even when
  // the engine is already initialised.
  m_nTierMode = 0;
  m_nColumns = 0;
  m_nRows = 0;
  WipePasswords();
}

// ---- class ids and objects ---------------------------------------------------------------------------

long CDssData::GetDSSClassId() {
  CLSID *targets[3] = {&m_clsidEngine, &m_clsidXTab, &m_clsidServer};
  for (int i = 0; i < 3; i++) {
    CLSID found;
    // The id is fetched into a local, so a failed lookup leaves its member unchanged. The loop
    // stops at the first failure, and ids found before it stay set.
    if (FAILED(AfClsidFromProgId(dss_progids[i], &found))) {
      CString text;
      text.Format("Error: %s ClassId Not Found", dss_progids[i]);
      AfxMessageBox(text, MB_OK);
      return 1;
    }
    *targets[i] = found;
  }
  return 0;
}

// Objects that already exist are kept. The null class id is tested first, so GetDSSClassId must
// have succeeded before a missing object can be made.
long CDssData::CreateMissingObjects() {
  if (!m_xtab.m_lpDispatch &&
      (IsEqualCLSID(m_clsidXTab, GUID_NULL) || !m_xtab.CreateDispatch(m_clsidXTab))) {
    AfxMessageBox("Error Creating Dispatch For XTAB", MB_OK);
    return 1;
  }
  if (!m_server.m_lpDispatch &&
      (IsEqualCLSID(m_clsidServer, GUID_NULL) || !m_server.CreateDispatch(m_clsidServer))) {
    AfxMessageBox("Error Creating Dispatch For SERVER", MB_OK);
    return 1;
  }
  return 0;
}

// The engine's 0 becomes mode 2 and its 1 becomes mode 3. Another value, or a failed read, returns
// 1 and leaves the stored mode as it was.
long CDssData::CheckTier() {
  SHORT tier = 0;
  if (!m_engine.GetShort(DSS_ENGINE_TIER, &tier))
    return 1;
  if (tier == 0)
    m_nTierMode = 2;
  else if (tier == 1)
    m_nTierMode = 3;
  else
    return 1;
  return 0;
}

// GetDSSClassId must have run first, since a null engine class id ends the call at once. The order
// then matters: the tier is read before the login dialog, which uses it to decide how many logins
// to handle, and the cross-tab and server objects are made only after the engine has accepted the
// login.
long CDssData::DssInitialize(HWND owner, int mode, long options) {
  if (IsEqualCLSID(m_clsidEngine, GUID_NULL) || !m_engine.CreateDispatch(m_clsidEngine)) {
    AfxMessageBox("Error Creating Dispatch For ENGINE", MB_OK);
    return 1;
  }
  SHORT first = 0, second = 0;
  if (!m_engine.GetShort(DSS_ENGINE_INITIALISED_A, &first) || !m_engine.GetShort(DSS_ENGINE_INITIALISED_B, &second))
    return 1;
  // An engine that is already initialised is no failure in itself: after the message the call can
  // still return 0, without a login and without calling Initialize again.
  if (first || second) {
    AfxMessageBox("DSS Objects Already Initialized", MB_OK);
    // Initialised by an earlier connection: the tier and the objects the
    // queries need are found all the same.
    if (!m_nTierMode && CheckTier())
      return 1;
    if (!HasXTab() || !HasServer())
      return CreateMissingObjects();
    return 0;
  }
  if (CheckTier())
    return 1;
  // Only bit 0 of options counts here: 3 shows the dialog, 2 does not. Leaving the dialog by
  // anything but OK ends the connection attempt with 1.
  if (mode == 0 && (options & 1)) {
    CDssLoginDlg login(this, owner ? CWnd::FromHandle(owner) : nullptr);
    if (login.DoModal() != IDOK)
      return 1;
    m_bCredentials = TRUE;
  }
  // Noted after the dialog and before the engine call, to tell a login supplied from this side
  // from one that the engine may hand back through the by-reference strings.
  BOOL had_credentials = m_bCredentials;
  BSTR project = AfAnsiToBstr(m_strProject);
  BSTR users[3] = {}, passwords[3] = {};
  // If one of the seven strings cannot be made, the engine is not called and status becomes 1. The
  // clean-up below copes with the null ones.
  bool made = project != nullptr;
  for (int i = 0; i < 3; i++) {
    users[i] = AfAnsiToBstr(m_strUserId[i]);
    passwords[i] = AfAnsiToBstr(m_strPassword[i]);
    made = made && users[i] && passwords[i];
  }
  SHORT status = made ? m_engine.Initialize(&project, users, passwords, static_cast<SHORT>(mode)) : 1;
  // No login was held beforehand, so the user ids and passwords now in the strings are taken over
  // as the connection's credentials.
  if (!had_credentials && status == 0) {
    for (int i = 0; i < 3; i++) {
      m_strUserId[i] = AfBstrToAnsi(users[i]).c_str();
      dss_wipe_text(m_strPassword[i]);
      // The intermediate text holds a password in the clear, so it is overwritten once the member
      // has its value.
      std::string secret = AfBstrToAnsi(passwords[i]);
      m_strPassword[i] = secret.c_str();
      if (!secret.empty())
        ::SecureZeroMemory(&secret[0], secret.size());
    }
    m_bCredentials = TRUE;
  }
  // Freed before the status is looked at, so that success and failure both release the strings and
  // wipe the passwords.
  for (int i = 0; i < 3; i++) {
    dss_free_bstr(users[i], false);
    dss_free_bstr(passwords[i], true);
  }
  if (status != 0) {
    dss_free_bstr(project, false);
    AfxMessageBox("Error Trying To Initialize OLAP Engine", MB_OK);
    return 1;
  }
  // The project went by reference as well, so the engine's version of it is kept, whoever supplied
  // the login.
  m_strProject = AfBstrToAnsi(project).c_str();
  dss_free_bstr(project, false);
  // Without these releases CreateMissingObjects would keep objects made before this login.
  m_xtab.ReleaseDispatch();
  m_server.ReleaseDispatch();
  return CreateMissingObjects();
}

// ---- the result -----------------------------------------------------------------------------------------

long CDssData::GetColumnTypes(GLBLMEM *record) {
  if (!record || !m_pResult || m_nColumns <= 0)
    return 1;
  // One DWORD per column: 5 columns take 20 bytes.
  record->size = static_cast<DWORD>(sizeof(DWORD) * static_cast<size_t>(m_nColumns));
  if (GlblAlloc(record))
    return 1;
  DWORD *types = static_cast<DWORD *>(record->address);
  VARIANT v;
  ::VariantInit(&v);
  for (long i = 0; i < m_nColumns; i++) {
    // Row -1 of the result holds the column types; the data rows start at 0.
    if (DssArrayElement(m_pResult, i, -1, &v))
      return 1;
    types[i] = static_cast<DWORD>(LookupTypeCode(&v));
    ::VariantClear(&v);
  }
  // Set only once every column has its type, so a block without this flag is not complete.
  record->flags |= GLBL_FILLED;
  return 0;
}

long CDssData::GetColumnHdrs(GLBLMEM *record) {
  if (!record || !m_bNamesPrepared || !m_names.address)
    return 1;
  // Starts with one byte per column, on top of the length and terminator added for each name. The
  // names "Ab" and "C" give 2 + 3 + 2 = 7 bytes, of which the packed names take 5.
  size_t size = static_cast<size_t>(m_nColumns);
  for (long i = 0; i < m_nColumns; i++) {
    const char *s = DssColumnName(&m_names, i);
    size += (s ? std::strlen(s) : 0) + 1;
  }
  // The block's size field is a DWORD, so a total that would not fit is refused before the cast.
  if (size >= 0xFFFFFFFFu)
    return 1;
  record->size = static_cast<DWORD>(size);
  if (GlblAlloc(record))
    return 1;
  char *out = static_cast<char *>(record->address);
  for (long i = 0; i < m_nColumns; i++) {
    const char *s = DssColumnName(&m_names, i);
    size_t len = s ? std::strlen(s) : 0;
    if (len)
      std::memcpy(out, s, len);
    out += len + 1;
  }
  record->flags |= GLBL_FILLED;
  m_bNamesPrepared = TRUE;
  return 0;
}

long CDssData::GetCellData(long row, long column, int type, DSSFIELD *field) {
  if (!field)
    return 1;
  // Cleared first, so that a failed lookup does not leave an old text pointer in the caller's
  // field.
  field->text = nullptr;
  const VARIANT *cell = nullptr;
  // The array's first index is the column and its second the row, the reverse of this method's
  // parameters.
  if (DssArrayPeek(m_pResult, column, row, &cell))
    return 1;
  return CellToField(cell, type, field);
}

// ---- the report pipeline ----------------------------------------------------------------------------------

void CDssData::SetStatusSink(DssStatusFn sink, void *context) {
  // The context is handed back unchanged with each text and must stay valid as long as the sink is
  // set. Copies of the connection report to the same sink and context.
  m_statusSink = sink;
  m_statusContext = context;
}

void CDssData::ShowStatus(const char *text) {
  // Without a sink the texts are dropped, so the pipeline also runs with no dialog attached.
  if (m_statusSink)
    m_statusSink(text, m_statusContext);
}

long CDssData::MakeStringArrayArg(VARIANT *arg) {
  if (!arg)
    return 1;
  ::VariantClear(arg);
  // Two elements, lower bound 0.
  SAFEARRAYBOUND bound = {2, 0};
  SAFEARRAY *array = ::SafeArrayCreate(VT_BSTR, 1, &bound);
  if (!array)
    return 1;
  LONG index = 0;
  // An allocated string of length zero, as opposed to the null pointer that element 1 keeps.
  // SafeArrayPutElement stores its own copy, so this one is freed whether or not the call
  // succeeds.
  BSTR empty = ::SysAllocStringLen(nullptr, 0);
  HRESULT hr = empty ? ::SafeArrayPutElement(array, &index, empty) : E_OUTOFMEMORY;
  ::SysFreeString(empty);
  if (FAILED(hr)) {
    ::SafeArrayDestroy(array);
    return 1;
  }
  // The type is set only when the array is complete, so a failure leaves arg empty. From here the
  // VARIANT owns the array, and VariantClear destroys it.
  V_VT(arg) = VT_ARRAY | VT_BSTR;
  V_ARRAY(arg) = array;
  return 0;
}

// Runs the whole pipeline for m_strReport and stops at the first step that fails. PrepData is not
// called from here but at the end of ExecuteQuery.
long CDssData::ProcessReport() {
  ShowStatus("Processing Report ...");
  BSTR templ = AfAnsiToBstr(m_strTemplate);
  BSTR filter = AfAnsiToBstr(m_strFilter);
  SHORT status = templ && filter ? m_engine.GetReportDefinition(m_strReport, &templ, &filter) : 1;
  // The members change only when the server reports success; otherwise the previous template and
  // filter stay.
  if (status == 0) {
    m_strTemplate = AfBstrToAnsi(templ).c_str();
    m_strFilter = AfBstrToAnsi(filter).c_str();
  }
  dss_free_bstr(templ, false);
  dss_free_bstr(filter, false);
  if (status != 0)
    return 1;
  // A successful call can still return empty texts, and SQL generation needs both.
  if (m_strFilter.IsEmpty() || m_strTemplate.IsEmpty()) {
    ShowStatus("Filter or Template Length == 0");
    return 1;
  }
  if (GenerateSql()) {
    ShowStatus("Error Generating SQL");
    return 1;
  }
  if (ExecuteQuery()) {
    ShowStatus("Error Executing SQL");
    return 1;
  }
  ShowStatus("Report Processed.");
  return 0;
}

long CDssData::GenerateSql() {
  ShowStatus("Generating SQL ...");
  // Dropped first because it borrows from m_varSql[2], which the loop clears.
  m_pDescriptors = nullptr;
  for (VARIANT &v : m_varSql) {
    ::VariantClear(&v);
    // Each output goes to the engine already holding a string array. Afterwards outputs 0 and 1
    // feed ExecuteQuery, and output 2 supplies the column descriptors.
    if (MakeStringArrayArg(&v))
      return 1;
  }
  return m_engine.GenerateSql(m_strFilter, m_strTemplate, m_varSql, 0) != 0 ? 1 : 0;
}

long CDssData::ExecuteQuery() {
  ShowStatus("Executing Query ...");
  // The old result is let go before the new query, pointer first and then the VARIANT that owns
  // the array, so a failed query leaves no earlier result behind.
  m_pResult = nullptr;
  ::VariantClear(&m_varResult);
  m_nExecCount = 0;
  // Only two-tier mode goes on. Mode 0, a tier not read yet or forgotten by CleanUp(0), stops here
  // as three-tier mode does.
  if (m_nTierMode != 2) {
    AfxMessageBox("3-Tier Not Presently Supported", MB_OK);
    return 1;
  }
  if (!HasXTab())
    return 1;
  LONG count = 0;
  if (m_xtab.ExecuteQuery(&m_varSql[0], &m_varSql[1], &m_varResult, &count) != 0)
    return 1;
  m_nExecCount = count;
  // Set before PrepData, so it stays TRUE when the result turns out to be unusable; m_bDataReady
  // tells whether there is data to read.
  m_bQueryExecuted = TRUE;
  return PrepData() ? 1 : 0;
}

long CDssData::PrepData() {
  ShowStatus("Preparing Data ...");
  // Both flags go down first and come back only at the end, so a failure on the way leaves the
  // result marked as not ready.
  m_bDataReady = FALSE;
  m_bNamesPrepared = FALSE;
  m_pResult = dss_array_of(m_varResult);
  m_pDescriptors = dss_array_of(m_varSql[2]);
  // The starting bounds describe an array with no columns and no rows.
  LONG col_lo = 0, col_hi = -1, row_lo = 0, row_hi = -2;
  long n = 0;
  // Dimension 1 is the columns and must start at 0; dimension 2 is the rows and must start at -1,
  // the types row. The tests run left to right, so the bounds are read only when both arrays
  // exist.
  bool ok = m_pResult && m_pDescriptors && SUCCEEDED(::SafeArrayGetLBound(m_pResult, 1, &col_lo)) &&
            SUCCEEDED(::SafeArrayGetUBound(m_pResult, 1, &col_hi)) &&
            SUCCEEDED(::SafeArrayGetLBound(m_pResult, 2, &row_lo)) &&
            SUCCEEDED(::SafeArrayGetUBound(m_pResult, 2, &row_hi)) && row_lo == -1 && col_lo == 0;
  // The types row (-1) and the columns that the names cover must be there.
  ok = ok && BuildColumnNames(m_pDescriptors, &m_names, &n) == 0 && n - 1 <= col_hi;
  if (!ok) {
    m_pResult = nullptr;
    AfxMessageBox("Error In PrepData", MB_OK);
    return 1;
  }
  // The upper bound counts from 0 and the types row is left out: rows -1 to 9 give 10 data rows,
  // and an array with only the types row gives 0.
  m_nRows = row_hi + 1;
  // The count comes from the names, not from the array's width. With 5 names the last column must
  // be at least 4; if it is 6, columns 5 and 6 are not reported.
  m_nColumns = n;
  m_bNamesPrepared = TRUE;
  m_bDataReady = TRUE;
  ShowStatus("Data Ready ...");
  return 0;
}

// ---- the login dialog -----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDssLoginDlg, CDialog)
  ON_BN_CLICKED(IDC_DSS_LOGIN, OnOK)
  ON_BN_CLICKED(IDC_DSS_CANCEL, OnCancel)
END_MESSAGE_MAP()

CDssLoginDlg::CDssLoginDlg(CDssData *connection, CWnd *parent) : CDialog(IDD_DSS_LOGIN, parent), m_pData(connection) {}

// Only user ids are filled in from the connection; a stored password is not put back on the
// screen. The second and third ids are shown only in three-tier mode, which CheckTier has set
// before the dialog opens.
BOOL CDssLoginDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  ::SetDlgItemTextA(m_hWnd, IDC_DSS_USER1, m_pData->m_strUserId[0]);
  if (m_pData->m_nTierMode == 3) {
    ::SetDlgItemTextA(m_hWnd, IDC_DSS_USER2, m_pData->m_strUserId[1]);
    ::SetDlgItemTextA(m_hWnd, IDC_DSS_USER3, m_pData->m_strUserId[2]);
  }
  return TRUE;
}

// Writes straight into the connection, so cancelling leaves its login unchanged. In two-tier mode
// only entry 0 is replaced, and the other two keep what they held.
void CDssLoginDlg::OnOK() {
  const int users[3] = {IDC_DSS_USER1, IDC_DSS_USER2, IDC_DSS_USER3};
  const int passwords[3] = {IDC_DSS_PASSWORD1, IDC_DSS_PASSWORD2, IDC_DSS_PASSWORD3};
  int logins = m_pData->m_nTierMode == 3 ? 3 : 1;
  // Shared by ids and passwords, and wiped after each password. Longer input is cut to 255
  // characters plus the terminator.
  char buf[256];
  for (int i = 0; i < logins; i++) {
    ::GetDlgItemTextA(m_hWnd, users[i], buf, sizeof buf);
    m_pData->m_strUserId[i] = buf;
    ::GetDlgItemTextA(m_hWnd, passwords[i], buf, sizeof buf);
    dss_wipe_text(m_pData->m_strPassword[i]);
    m_pData->m_strPassword[i] = buf;
    ::SecureZeroMemory(buf, sizeof buf);
  }
  // DssInitialize goes on only when DoModal returns this value.
  EndDialog(IDOK);
}
