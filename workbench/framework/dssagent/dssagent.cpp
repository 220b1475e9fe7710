// A stand-in for the DSS Agent automation server: an in-process server of
// the three objects "DSSAPI.ENGINE", "DSSAPI.XTAB" and "DSSAPI.SERVER",
// answering the members the import module calls, by dispatch id, over a
// small SQLite database.
//
// Settings (HKEY_CURRENT_USER\Software\DSS Agent Stand-in):
//   "Database"     path of the SQLite database (catalogue and data)
//   "ThreeTier"    DWORD, non-zero: the engine reports three-tier
//   "Initialized"  DWORD, non-zero: the engine reports itself initialised
//                  from the start (it does so anyway after a login)
//
// The database's catalogue:
//   dss_logins(slot, user, password)           slots 1 to 3
//   dss_project(name)                           the project a login opens
//   dss_reports(folder, report, template, filter, sql)
//   dss_columns(report, position, name, first, last, parts)
//                                               the column descriptors
// The data are whatever tables the reports' SQL reads. A result column's
// type comes from its declared type: SMALLINT 2, INTEGER 3, REAL 5,
// CURRENCY 6, DATE 7, TEXT 8, BOOLEAN 11, VARIANT 12 (each cell of the
// kind of its own value), IUNKNOWN 13 (each cell a value object holding
// nothing the import reads), TINYINT 17 (a byte), else from the first
// value.
//
// Statuses (16-bit, 0 success): 2 wrong login, 3 no database, 4 unknown
// report, 5 no report for the filter and template, 6 the query failed,
// 7 arguments of the wrong kind.
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// DllMain stores the module handle here when the process attaches. DllRegisterServer hands it to
// GetModuleFileNameA, because a null handle there would name the host program instead of this
// library.
HINSTANCE dsa_instance = nullptr;
// Counts the live DsaObject instances, the value objects in result cells included. DllCanUnloadNow
// answers S_FALSE while it is not zero, so a result array that still holds such objects keeps the
// library loaded.
LONG dsa_live = 0;
// Shared by the whole process and not tied to an engine object: a login through one object makes a
// second one report itself initialised too. dsa_initialize sets it.
bool dsa_logged_in = false;

// The position in this table is the object's kind. dsa_clsids and dsa_factories must keep the same
// order, since DllGetClassObject and the registration use one index for the three of them.
const char *const dsa_progids[3] = {"DSSAPI.ENGINE", "DSSAPI.XTAB", "DSSAPI.SERVER"};
const CLSID dsa_clsids[3] = {
    {0x6f0d3a01, 0x5c2e, 0x4b7a, {0x9d, 0x10, 0x44, 0x53, 0x53, 0x41, 0x50, 0x01}},
    {0x6f0d3a02, 0x5c2e, 0x4b7a, {0x9d, 0x10, 0x44, 0x53, 0x53, 0x41, 0x50, 0x02}},
    {0x6f0d3a03, 0x5c2e, 0x4b7a, {0x9d, 0x10, 0x44, 0x53, 0x53, 0x41, 0x50, 0x03}},
};
const char dsa_settings_key[] = "Software\\DSS Agent Stand-in";

// These are the values a caller can see. dsa_engine and dsa_xtab also return -1 and -2, which
// Invoke interprets itself, so a new status must not be negative.
enum : SHORT { DSA_OK = 0, DSA_LOGIN = 2, DSA_NO_DB = 3, DSA_NO_REPORT = 4, DSA_NO_SQL = 5, DSA_QUERY = 6, DSA_ARGS = 7 };

// ---- settings and strings ----------------------------------------------------------------------

std::string dsa_setting_text(const char *name) {
  // A missing key, a missing value and a value that is not REG_SZ give the same empty text, which
  // DsaDb takes as no database.
  char buf[MAX_PATH * 2] = "";
  // One byte is held back from the size offered to the registry, because a stored string may lack
  // its terminator and one is written behind the data below.
  DWORD size = sizeof buf - 1, type = 0;
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, dsa_settings_key, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return std::string();
  LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(buf), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_SZ)
    return std::string();
  buf[size < sizeof buf ? size : sizeof buf - 1] = '\0';
  return buf;
}

// Zero stands for a missing value as well as for a stored zero, and a value of another type than
// REG_DWORD counts as missing.
DWORD dsa_setting_number(const char *name) {
  DWORD value = 0, size = sizeof value, type = 0;
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, dsa_settings_key, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return 0;
  LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(&value), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS && type == REG_DWORD ? value : 0;
}

// Converts in two passes, the first one measuring. An empty text gives an allocated BSTR of length
// 0, not a null pointer. The caller owns the string and must free it or hand it on.
BSTR dsa_bstr(const std::string &text) {
  int wide = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(wide > 0 ? wide : 0));
  if (out && wide > 0)
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out, wide);
  return out;
}

// The length comes from the BSTR's own prefix, so a NUL inside the text does not cut it short. A
// null BSTR and an empty one both become an empty string.
std::string dsa_ansi(BSTR text) {
  int len = text ? static_cast<int>(SysStringLen(text)) : 0;
  if (len <= 0)
    return std::string();
  int n = WideCharToMultiByte(CP_ACP, 0, text, len, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_ACP, 0, text, len, &out[0], n, nullptr, nullptr);
  return out;
}

// Replaces a by-reference argument: the caller's old string is freed first, so the target must
// hold null or a valid BSTR, not an uninitialised pointer.
void dsa_put_text(BSTR *target, const std::string &text) {
  SysFreeString(*target);
  *target = dsa_bstr(text);
}

// ---- the database ------------------------------------------------------------------------------

class DsaDb {
public:
  // The members open the database anew for a call and close it on return, so a changed "Database"
  // setting takes effect at the next call. With an empty path db_ stays null and ok() answers
  // false.
  DsaDb() {
    std::string path = dsa_setting_text("Database");
    if (!path.empty() && sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      // SQLite can hand out a handle even when opening fails. It has to be closed, and the null
      // afterwards is what ok() and texts() test.
      sqlite3_close(db_);
      db_ = nullptr;
    }
  }
  // Closing a null handle does nothing, so an object that opened no database needs no test here.
  ~DsaDb() { sqlite3_close(db_); }
  // A copy would close the same handle a second time.
  DsaDb(const DsaDb &) = delete;
  DsaDb &operator=(const DsaDb &) = delete;
  bool ok() const { return db_ != nullptr; }
  sqlite3 *get() const { return db_; }

  // The rows of a query of texts with text parameters; false on error.
  bool texts(const char *sql, const std::vector<std::string> &params, std::vector<std::vector<std::string>> &rows) {
    // Old rows are dropped even when the query then fails. An unopened database fails like bad
    // SQL, which lets callers skip a separate ok() test.
    rows.clear();
    sqlite3_stmt *st = nullptr;
    if (!db_ || sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK)
      return false;
    // SQLite numbers its parameters from 1, so params[0] is ?1. SQLITE_TRANSIENT makes SQLite take
    // its own copy of the text.
    for (size_t i = 0; i < params.size(); i++)
      sqlite3_bind_text(st, static_cast<int>(i + 1), params[i].c_str(), -1, SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int c = 0; c < sqlite3_column_count(st); c++) {
        const unsigned char *t = sqlite3_column_text(st, c);
        // A database NULL becomes an empty text, because a std::string cannot be built from a null
        // pointer.
        row.push_back(t ? reinterpret_cast<const char *>(t) : "");
      }
      rows.push_back(row);
    }
    sqlite3_finalize(st);
    // The loop also ends on an error in the middle of the rows; SQLITE_DONE tells a complete
    // result from a broken one.
    return rc == SQLITE_DONE;
  }

private:
  sqlite3 *db_ = nullptr;
};

// A one-dimensional array of texts into a VARIANT.
void dsa_put_list(VARIANT *out, const std::vector<std::vector<std::string>> &rows) {
  // Frees what the caller's VARIANT held. If the array cannot be created, the VARIANT is left
  // empty.
  VariantClear(out);
  SAFEARRAYBOUND b = {static_cast<ULONG>(rows.size()), 0};
  SAFEARRAY *a = SafeArrayCreate(VT_BSTR, 1, &b);
  if (!a)
    return;
  for (LONG i = 0; i < static_cast<LONG>(rows.size()); i++) {
    BSTR s = dsa_bstr(rows[static_cast<size_t>(i)][0]);
    SafeArrayPutElement(a, &i, s);
    // SafeArrayPutElement stores its own copy of a BSTR, so the one made here must be freed.
    SysFreeString(s);
  }
  V_VT(out) = VT_ARRAY | VT_BSTR;
  V_ARRAY(out) = a;
}

// The automation type number of a result column.
VARTYPE dsa_column_type(sqlite3_stmt *st, int c) {
  // SQLite knows a declared type for a plain table column but not for an expression: count(*) has
  // none and falls through to the switch on the stored value.
  const char *decl = sqlite3_column_decltype(st, c);
  std::string d = decl ? decl : "";
  for (char &ch : d)
    ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  if (d == "SMALLINT")
    return VT_I2;
  if (d == "INTEGER" || d == "INT")
    return VT_I4;
  if (d == "REAL" || d == "DOUBLE" || d == "FLOAT")
    return VT_R8;
  if (d == "CURRENCY")
    return VT_CY;
  if (d == "DATE")
    return VT_DATE;
  // The prefix test takes a length along, so VARCHAR(20) counts as text just as TEXT does.
  if (d == "TEXT" || d.rfind("VARCHAR", 0) == 0)
    return VT_BSTR;
  if (d == "BOOLEAN")
    return VT_BOOL;
  if (d == "VARIANT")
    return VT_VARIANT;
  if (d == "IUNKNOWN")
    return VT_UNKNOWN;
  if (d == "TINYINT")
    return VT_UI1;
  switch (sqlite3_column_type(st, c)) {
  case SQLITE_INTEGER:
    return VT_I4;
  case SQLITE_FLOAT:
    return VT_R8;
  default:
    return VT_BSTR;
  }
}

IUnknown *dsa_value_object();

// The caller owns the VARIANT and must clear it. A database NULL gives an empty VARIANT, whatever
// type the column has.
VARIANT dsa_cell(sqlite3_stmt *st, int c, VARTYPE type) {
  VARIANT v;
  VariantInit(&v);
  int stored = sqlite3_column_type(st, c);
  if (stored == SQLITE_NULL)
    return v;
  // A VARIANT column decides cell by cell: an integer 5 becomes VT_I4, 2.5 becomes VT_R8, and
  // other values are passed as text.
  if (type == VT_VARIANT)
    type = stored == SQLITE_INTEGER ? VT_I4 : stored == SQLITE_FLOAT ? VT_R8 : VT_BSTR;
  V_VT(&v) = type;
  switch (type) {
  case VT_UI1:
    V_UI1(&v) = static_cast<BYTE>(sqlite3_column_int(st, c));
    break;
  case VT_UNKNOWN:
    // The new object's first reference goes into the cell, and clearing the VARIANT releases it.
    // When the allocation fails the cell is made empty.
    V_UNKNOWN(&v) = dsa_value_object();
    if (!V_UNKNOWN(&v))
      V_VT(&v) = VT_EMPTY;
    break;
  case VT_I2:
    V_I2(&v) = static_cast<SHORT>(sqlite3_column_int(st, c));
    break;
  case VT_I4:
    V_I4(&v) = sqlite3_column_int(st, c);
    break;
  case VT_R8:
    V_R8(&v) = sqlite3_column_double(st, c);
    break;
  case VT_DATE:
    V_DATE(&v) = sqlite3_column_double(st, c);
    break;
  case VT_CY:
    // Currency is a 64-bit integer in ten-thousandths, so 12.34 is stored as 123400. Rounding
    // keeps a product that lands just below a whole number from losing a unit.
    V_CY(&v).int64 = static_cast<LONGLONG>(std::llround(sqlite3_column_double(st, c) * 10000.0));
    break;
  case VT_BOOL:
    // Automation's true is -1 and not 1, hence the constants.
    V_BOOL(&v) = sqlite3_column_int(st, c) ? VARIANT_TRUE : VARIANT_FALSE;
    break;
  default: {
    const unsigned char *t = sqlite3_column_text(st, c);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = dsa_bstr(t ? reinterpret_cast<const char *>(t) : "");
    break;
  }
  }
  return v;
}

// Runs sql; the result as a (column, row) array with the types in row -1.
SHORT dsa_query(DsaDb &db, const std::string &sql, VARIANT *result, LONG *count) {
  // The rows are collected first, because the array's size must be known when it is created.
  sqlite3_stmt *st = nullptr;
  if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    return DSA_QUERY;
  int columns = sqlite3_column_count(st);
  std::vector<VARTYPE> types;
  std::vector<std::vector<VARIANT>> rows;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    // The column types are settled at the first row and hold for the rows after it, so a column
    // without a declared type follows its first value.
    if (types.empty())
      for (int c = 0; c < columns; c++)
        types.push_back(dsa_column_type(st, c));
    std::vector<VARIANT> row;
    for (int c = 0; c < columns; c++)
      row.push_back(dsa_cell(st, c, types[static_cast<size_t>(c)]));
    rows.push_back(row);
  }
  // A query without rows still reports its column types, which the declared types supply.
  if (types.empty())
    for (int c = 0; c < columns; c++)
      types.push_back(dsa_column_type(st, c));
  sqlite3_finalize(st);
  // A statement that yields no columns, such as an empty one, is reported as a failed query.
  SHORT status = rc == SQLITE_DONE && columns > 0 ? DSA_OK : DSA_QUERY;
  SAFEARRAY *a = nullptr;
  if (status == DSA_OK) {
    // The second dimension starts at -1 and is one longer than the row count: three rows give the
    // indexes -1 to 2, with the types in -1.
    SAFEARRAYBOUND b[2] = {{static_cast<ULONG>(columns), 0}, {static_cast<ULONG>(rows.size() + 1), -1}};
    a = SafeArrayCreate(VT_VARIANT, 2, b);
    if (!a)
      status = DSA_QUERY;
  }
  for (int c = 0; a && c < columns; c++) {
    LONG index[2] = {c, -1};
    VARIANT t;
    // The type number travels as a VT_I2 value, for example 6 for a currency column.
    VariantInit(&t);
    V_VT(&t) = VT_I2;
    V_I2(&t) = static_cast<SHORT>(types[static_cast<size_t>(c)]);
    SafeArrayPutElement(a, index, &t);
    for (size_t r = 0; r < rows.size(); r++) {
      index[1] = static_cast<LONG>(r);
      SafeArrayPutElement(a, index, &rows[r][static_cast<size_t>(c)]);
    }
  }
  // SafeArrayPutElement copied the cells, so the originals are cleared here, on the failing path
  // as well.
  for (auto &row : rows)
    for (VARIANT &v : row)
      VariantClear(&v);
  if (status != DSA_OK)
    return status;
  // From here on nothing can fail. Before this point neither result nor count has been written,
  // and now the caller's VARIANT takes over the array.
  VariantClear(result);
  V_VT(result) = VT_ARRAY | VT_VARIANT;
  V_ARRAY(result) = a;
  *count = static_cast<LONG>(rows.size());
  return DSA_OK;
}

// ---- the members --------------------------------------------------------------------------------

bool dsa_is(const VARIANTARG *a, VARTYPE vt) { return V_VT(a) == vt; }

// a[0] is the project, a[1] to a[6] are three pairs of user and password, passed by reference, and
// a[7] is a VT_I2.
SHORT dsa_initialize(std::vector<VARIANTARG *> &a) {
  if (a.size() != 8 || !dsa_is(a[7], VT_I2))
    return DSA_ARGS;
  for (int i = 0; i < 7; i++)
    if (!dsa_is(a[i], VT_BSTR | VT_BYREF))
      return DSA_ARGS;
  // Both tables are read before an argument is changed, so a missing database leaves the caller's
  // strings as they were.
  DsaDb db;
  std::vector<std::vector<std::string>> logins, project;
  if (!db.ok() || !db.texts("select slot, user, password from dss_logins order by slot", {}, logins) ||
      !db.texts("select name from dss_project", {}, project))
    return DSA_NO_DB;
  std::string user1 = dsa_ansi(*V_BSTRREF(a[1]));
  if (user1.empty()) {
    // The engine's own login: the stored credentials are handed back.
    for (const auto &row : logins) {
      int slot = std::atoi(row[0].c_str());
      // Slot n fills the arguments 2n-1 and 2n: slot 2 goes to a[3] and a[4]. A slot outside 1 to
      // 3 would index past the pairs and is skipped.
      if (slot >= 1 && slot <= 3) {
        dsa_put_text(V_BSTRREF(a[static_cast<size_t>(2 * slot - 1)]), row[1]);
        dsa_put_text(V_BSTRREF(a[static_cast<size_t>(2 * slot)]), row[2]);
      }
    }
  } else {
    bool known = false;
    std::string password1 = dsa_ansi(*V_BSTRREF(a[2]));
    // A login given by the caller is checked against slot 1 alone; the second and third pair are
    // not compared.
    for (const auto &row : logins)
      known = known || (row[0] == "1" && row[1] == user1 && row[2] == password1);
    if (!known)
      return DSA_LOGIN;
  }
  // A project the caller named is kept. An empty one is filled from the first project row, if
  // there is one.
  if (dsa_ansi(*V_BSTRREF(a[0])).empty() && !project.empty())
    dsa_put_text(V_BSTRREF(a[0]), project[0][0]);
  dsa_logged_in = true;
  return DSA_OK;
}

// Returns a status from 0 up for Invoke to put into the result, -1 when the result has been filled
// in here, or -2 for an id it does not know.
SHORT dsa_engine(DISPID id, std::vector<VARIANTARG *> &a, VARIANT *result) {
  auto number = [&](SHORT v) {
    if (result) {
      V_VT(result) = VT_I2;
      V_I2(result) = v;
    }
  };
  switch (id) {
  case static_cast<DISPID>(0x6803006C):
    number(dsa_setting_number("ThreeTier") ? 1 : 0);
    return -1;
  case static_cast<DISPID>(0x68030138):
  case static_cast<DISPID>(0x6803015C):
    number(dsa_logged_in || dsa_setting_number("Initialized") ? 1 : 0);
    return -1;
  case 0x60030108:
    return dsa_initialize(a);
  case 0x600300B4:
  case 0x600300B0: {
    // Two members share this code. The report list has a folder in a[1] and its output in a[2];
    // the folder list has no such argument, so its output is a[1].
    bool reports = id == 0x600300B0;
    size_t out = reports ? 2 : 1;
    if (a.size() != out + 1 || !dsa_is(a[0], VT_I2) || (reports && !dsa_is(a[1], VT_BSTR)) ||
        !dsa_is(a[out], VT_VARIANT | VT_BYREF))
      return DSA_ARGS;
    DsaDb db;
    std::vector<std::vector<std::string>> rows;
    bool ok = reports ? db.texts("select report from dss_reports where folder = ?1 order by report",
                                 {dsa_ansi(V_BSTR(a[1]))}, rows)
                      : db.texts("select distinct folder from dss_reports order by folder", {}, rows);
    if (!ok)
      return DSA_NO_DB;
    dsa_put_list(V_VARIANTREF(a[out]), rows);
    return DSA_OK;
  }
  case 0x600300E0: {
    if (a.size() != 3 || !dsa_is(a[0], VT_BSTR) || !dsa_is(a[1], VT_BSTR | VT_BYREF) ||
        !dsa_is(a[2], VT_BSTR | VT_BYREF))
      return DSA_ARGS;
    DsaDb db;
    std::vector<std::vector<std::string>> rows;
    // When a report occurs more than once, the first row returned supplies the template and the
    // filter.
    if (!db.texts("select template, filter from dss_reports where report = ?1", {dsa_ansi(V_BSTR(a[0]))}, rows))
      return DSA_NO_DB;
    if (rows.empty())
      return DSA_NO_REPORT;
    dsa_put_text(V_BSTRREF(a[1]), rows[0][0]);
    dsa_put_text(V_BSTRREF(a[2]), rows[0][1]);
    return DSA_OK;
  }
  // The arguments are the filter, the template, four VARIANTs by reference and a VT_I2. The first
  // VARIANT receives the SQL, the second the report's name and the third the column descriptors.
  case 0x60030078: {
    if (a.size() != 7 || !dsa_is(a[0], VT_BSTR) || !dsa_is(a[1], VT_BSTR) || !dsa_is(a[6], VT_I2))
      return DSA_ARGS;
    for (int i = 2; i < 6; i++)
      if (!dsa_is(a[i], VT_VARIANT | VT_BYREF))
        return DSA_ARGS;
    DsaDb db;
    std::vector<std::vector<std::string>> rows, cols;
    if (!db.texts("select report, sql from dss_reports where filter = ?1 and template = ?2",
                  {dsa_ansi(V_BSTR(a[0])), dsa_ansi(V_BSTR(a[1]))}, rows))
      return DSA_NO_DB;
    if (rows.empty())
      return DSA_NO_SQL;
    // A report without column descriptors is answered like a missing one, before an output has
    // been touched.
    if (!db.texts("select name, first, last, parts from dss_columns where report = ?1 order by position",
                  {rows[0][0]}, cols) ||
        cols.empty())
      return DSA_NO_SQL;
    VARIANT *sql1 = V_VARIANTREF(a[2]);
    VariantClear(sql1);
    V_VT(sql1) = VT_BSTR;
    V_BSTR(sql1) = dsa_bstr(rows[0][1]);
    VARIANT *sql2 = V_VARIANTREF(a[3]);
    VariantClear(sql2);
    V_VT(sql2) = VT_BSTR;
    V_BSTR(sql2) = dsa_bstr(rows[0][0]);
    // The descriptors: (attribute, descriptor) texts; 2 name, 4 first
    // column, 5 last column, 6 the sub-names.
    SAFEARRAYBOUND b[2] = {{7, 0}, {static_cast<ULONG>(cols.size()), 0}};
    SAFEARRAY *d = SafeArrayCreate(VT_BSTR, 2, b);
    if (!d)
      return DSA_NO_SQL;
    for (size_t k = 0; k < cols.size(); k++) {
      // Attribute 0 is the descriptor's number from 0, as text, and attributes 1 and 3 stay empty.
      // For k = 0 with the row (Sales, 2, 3, x) the seven texts are 0, empty, Sales, empty, 2, 3,
      // x.
      const std::string attrs[7] = {std::to_string(k), "", cols[k][0], "", cols[k][1], cols[k][2], cols[k][3]};
      for (LONG i = 0; i < 7; i++) {
        LONG index[2] = {i, static_cast<LONG>(k)};
        BSTR s = dsa_bstr(attrs[i]);
        SafeArrayPutElement(d, index, s);
        SysFreeString(s);
      }
    }
    VARIANT *sql3 = V_VARIANTREF(a[4]);
    VariantClear(sql3);
    V_VT(sql3) = VT_ARRAY | VT_BSTR;
    V_ARRAY(sql3) = d;
    return DSA_OK;
  }
  default:
    return -2;
  }
}

// Runs the SQL that the engine's member 0x60030078 placed in a VARIANT. The rows go to a[2] and
// their number to a[3].
SHORT dsa_xtab(DISPID id, std::vector<VARIANTARG *> &a) {
  if (id != 0x60030040)
    return -2;
  if (a.size() != 4 || !dsa_is(a[0], VT_VARIANT | VT_BYREF) || !dsa_is(a[2], VT_VARIANT | VT_BYREF) ||
      !dsa_is(a[3], VT_I4 | VT_BYREF))
    return DSA_ARGS;
  const VARIANT *sql = V_VARIANTREF(a[0]);
  // A VARIANT that holds no text has the right argument kind but no query in it, so the status is
  // DSA_QUERY and not DSA_ARGS.
  if (V_VT(sql) != VT_BSTR)
    return DSA_QUERY;
  DsaDb db;
  if (!db.ok())
    return DSA_NO_DB;
  *V_I4REF(a[3]) = 0;
  return dsa_query(db, dsa_ansi(V_BSTR(sql)), V_VARIANTREF(a[2]), V_I4REF(a[3]));
}

// ---- the objects ---------------------------------------------------------------------------------

class DsaObject final : public IDispatch {
public:
  // The reference count starts at 1 and belongs to the creator, who must release it or pass it on.
  explicit DsaObject(int kind) : kind_(kind) { InterlockedIncrement(&dsa_live); }
  ~DsaObject() { InterlockedDecrement(&dsa_live); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
    if (!out)
      return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
      *out = static_cast<IDispatch *>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG left = InterlockedDecrement(&refs_);
    if (!left)
      delete this;
    // The object may be gone by now, so the count is returned from the local copy.
    return static_cast<ULONG>(left);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *n) override {
    if (n)
      *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  // Names are not resolved and there is no type information, so a caller must already know the
  // dispatch ids.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
                                   UINT *) override {
    // A C++ exception must not cross a COM call, so whatever is thrown below becomes
    // E_OUTOFMEMORY.
    try {
      std::vector<VARIANTARG *> a;
      UINT n = params ? params->cArgs : 0;
      // Automation passes the arguments last one first. Walking down from the end puts them in
      // call order: of three, rgvarg[2] becomes a[0]. The test comes before the decrement, so zero
      // arguments are no problem for the unsigned index.
      for (UINT i = n; i-- > 0;)
        a.push_back(&params->rgvarg[i]);
      // Kind 0 is the engine and kind 1 the crosstab. Kind 2 and the value objects of kind -1 know
      // no member.
      SHORT status = kind_ == 0 ? dsa_engine(id, a, result) : kind_ == 1 ? dsa_xtab(id, a) : -2;
      if (status == -2)
        return DISP_E_MEMBERNOTFOUND;
      // Status -1 is left out, because dsa_engine has then put the member's own value into the
      // result.
      if (status >= 0 && result) {
        VariantClear(result);
        V_VT(result) = VT_I2;
        V_I2(result) = status;
      }
      return S_OK;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }

private:
  LONG refs_ = 1;
  int kind_;
};

// A cell's object: an automation object that answers no member.
IUnknown *dsa_value_object() { return new (std::nothrow) DsaObject(-1); }

// Hands out objects of one kind. The factories are static, so their reference counts are constants
// and do not enter dsa_live.
class DsaFactory final : public IClassFactory {
public:
  explicit DsaFactory(int kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
    if (!out)
      return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory *>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID iid, void **out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    if (outer)
      return CLASS_E_NOAGGREGATION;
    DsaObject *object = new (std::nothrow) DsaObject(kind_);
    if (!object)
      return E_OUTOFMEMORY;
    // QueryInterface takes a reference for the caller, and the release then drops the creator's.
    // If the interface is refused, that release deletes the object.
    HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
  int kind_;
};

DsaFactory dsa_factories[3] = {DsaFactory(0), DsaFactory(1), DsaFactory(2)};

// Writes the identifier in the registry's form with braces, 38 characters long.
std::string dsa_clsid_text(const CLSID &clsid) {
  char buf[64];
  snprintf(buf, sizeof buf, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
           static_cast<unsigned long>(clsid.Data1), clsid.Data2, clsid.Data3, clsid.Data4[0], clsid.Data4[1],
           clsid.Data4[2], clsid.Data4[3], clsid.Data4[4], clsid.Data4[5], clsid.Data4[6], clsid.Data4[7]);
  return buf;
}

// A null name sets the key's default value. The size written includes the terminator, as REG_SZ
// expects.
bool dsa_set(const std::string &path, const char *name, const std::string &value) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  LONG rc = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void *) {
  if (reason == DLL_PROCESS_ATTACH) {
    dsa_instance = instance;
    // Nothing is kept per thread, so the thread notifications are turned off.
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void **out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  for (int i = 0; i < 3; i++)
    if (IsEqualCLSID(clsid, dsa_clsids[i]))
      return dsa_factories[i].QueryInterface(iid, out);
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT WINAPI DllCanUnloadNow() { return dsa_live ? S_FALSE : S_OK; }

HRESULT WINAPI DllRegisterServer() {
  // The server is found by the file it was registered from.
  char module[MAX_PATH * 2] = "";
  DWORD n = GetModuleFileNameA(dsa_instance, module, sizeof module);
  // Room is needed for ".so" and the terminator: in the 520-byte buffer the longest name accepted
  // has 516 characters.
  if (!n || n + 3 >= sizeof module)
    return E_FAIL;
  // A Winelib build answers the name without its ".so": the file is the
  // one with it.
  if (GetFileAttributesA(module) == INVALID_FILE_ATTRIBUTES) {
    std::strcat(module, ".so");
    if (GetFileAttributesA(module) == INVALID_FILE_ATTRIBUTES)
      return E_FAIL;
  }
  for (int i = 0; i < 3; i++) {
    std::string id = dsa_clsid_text(dsa_clsids[i]);
    std::string clsid_key = "CLSID\\" + id;
    // Links are written both ways: the program name's CLSID key leads to the identifier, and the
    // identifier's ProgID key leads back. InprocServer32 names the library to load.
    if (!dsa_set(dsa_progids[i], nullptr, dsa_progids[i]) ||
        !dsa_set(std::string(dsa_progids[i]) + "\\CLSID", nullptr, id) ||
        !dsa_set(clsid_key, nullptr, dsa_progids[i]) || !dsa_set(clsid_key + "\\ProgID", nullptr, dsa_progids[i]) ||
        !dsa_set(clsid_key + "\\InprocServer32", nullptr, module) ||
        !dsa_set(clsid_key + "\\InprocServer32", "ThreadingModel", "Apartment"))
      return E_FAIL;
  }
  return S_OK;
}

HRESULT WINAPI DllUnregisterServer() {
  for (int i = 0; i < 3; i++) {
    std::string clsid_key = "CLSID\\" + dsa_clsid_text(dsa_clsids[i]);
    // The results are not looked at, so unregistering a server that was not registered succeeds as
    // well.
    RegDeleteTreeA(HKEY_CLASSES_ROOT, clsid_key.c_str());
    RegDeleteTreeA(HKEY_CLASSES_ROOT, dsa_progids[i]);
  }
  return S_OK;
}

} // extern "C"
