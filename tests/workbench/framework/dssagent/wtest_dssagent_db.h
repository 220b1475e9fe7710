// The stand-in server's test database and settings, shared by the tests
// that drive the registered server: the database made from the committed
// script at a path of the artefacts, the server's registry settings, and a
// committed file read whole, and a cell as the sqlite3 command prints it.
#ifndef TESTS_PLATFORM_DSSAGENT_WTEST_DSSAGENT_DB_H
#define TESTS_PLATFORM_DSSAGENT_WTEST_DSSAGENT_DB_H

#include <windows.h>

#include "dssglbl.h"
#include "../../../support/files.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

// The database under name in the artefacts; "" when it could not be made.
inline std::string wtest_dssagent_make_database(const char *name) {
  mkdir(TEST_ARTEFACT_DIR, 0755);
  std::string path = std::string(TEST_ARTEFACT_DIR) + "/" + name;
  std::remove(path.c_str());
  sqlite3 *db = nullptr;
  bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK;
  std::string script = test_support::file_bytes(std::string(TEST_DATA_DIR) + "/dssagent/retail.sql");
  ok = ok && !script.empty() && sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok ? path : std::string();
}

// One setting of the server: a text, or (text null) a number.
inline bool wtest_dssagent_setting(const char *name, const char *text, DWORD number) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\DSS Agent Stand-in", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  LONG rc = text ? RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text),
                                  static_cast<DWORD>(strlen(text) + 1))
                 : RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number), sizeof number);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

// A fresh database under name, and the server set to it: two-tier, not
// initialised. The database's path, "" when something failed.
inline std::string wtest_dssagent_prepare(const char *name) {
  std::string db = wtest_dssagent_make_database(name);
  bool ok = !db.empty() && wtest_dssagent_setting("Database", db.c_str(), 0) &&
            wtest_dssagent_setting("ThreeTier", nullptr, 0) && wtest_dssagent_setting("Initialized", nullptr, 0);
  return ok ? db : std::string();
}

// A cell as the sqlite3 command prints it.
inline std::string wtest_dssagent_cell_text(const DSSFIELD &f, DWORD type) {
  char buf[64] = "";
  switch (type) {
  case 2:
  case 3:
  case 11:
    std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(DssFieldLong(&f)));
    return buf;
  case 4:
  case 5:
  case 6:
  case 7:
    std::snprintf(buf, sizeof buf, "%.15g", DssFieldDouble(&f));
    return buf;
  case 8:
    return DssFieldText(&f) ? DssFieldText(&f) : "";
  default:
    return "";
  }
}

#endif
