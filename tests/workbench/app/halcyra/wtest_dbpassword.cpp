// The password of a database table, asked by the program as a user meets
// it: a study saved by the class library over a PostgreSQL table of the
// tests' own server (user "hcuser", its password not stored) is opened by
// the program on its archive and its discovery task run. The box
// "Database Password" asks once (answered by the script), the run ends
// Done; the study is saved, closed, reopened from the recent list and run
// again (the second task) without a second box in that run. A second start of the program
// asks again (nothing was kept), and Cancel ends the run with an error box
// that says "no password given". The password is in no file the program
// wrote: the study, the settings, the recent list, the profile, the error
// log. A table added by hand in Table Definition lists the source's tables
// once user and password are typed, though the source was left before them;
// a wrong password typed there gets a box with the server's reason.
#include "appframe.h"
#include "hcres.h"
#include "hctablesres.h"
#include "hctaskres.h"

#include "../../../gui/wtest_util.h"
#include "../../../scratch_dir.h"
#include "task_study.h"
#include "wtest_program.h"
#include "hcdb.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;

const char kPwSecret[] = "hcsecret";

int pw_run(const std::string &dir, const std::string &script_text, const std::string &argument,
           const std::string &log) {
  std::string script = dir + "/script.txt";
  std::ofstream(script, std::ios::trunc) << script_text;
  return wp_run(HALCYRA_EXE, dir, dir + "/win.ini", script, argument, dir + "/" + log, 200);
}

// The study's table in PostgreSQL: the rows of TsStudy::row, written with
// the password (the test knows it; the study keeps only the user).
HCLogicalDataSource *pw_table(TsStudy &s, const std::string &table, long rows) {
  HCLogicalDataSource *lds = s.study.getLDS(table.c_str(), 1);
  if (lds->createOfType(HCDsr::ODBC) != 0)
    return nullptr;
  auto *db = static_cast<HCDbDsr *>(lds->getPhysicalSource());
  db->setDSN("HcPg");
  db->setUID("hcuser");
  db->setPWD(kPwSecret);
  db->setTableName(table.c_str());
  HCINT32Array map;
  for (long id : s.ids)
    map.insert(static_cast<INT32>(id));
  lds->setMapping(map);
  if (lds->createTable() != 0) {
    dprintf(report_fd, "table not made: %s\n", db->lastMessage().data());
    return nullptr;
  }
  HCLogicalDataSourceIterator it(*lds, 0);
  if (it.open(HCLogicalDataSourceIterator::Insert) != 0)
    return nullptr;
  std::string cells[4];
  for (long i = 0; i < rows; ++i) {
    TsStudy::row(i, cells);
    HCExample ex;
    for (int k = 0; k < 4; ++k)
      ex.add(HCValue(s.ids[k], cells[k].c_str(), ""));
    it.add(ex);
  }
  it.close();
  return lds;
}

void pw_drop(const std::string &table) {
  HCODBCDsr drop("HcPg", "hcuser", kPwSecret, table.c_str());
  drop.deleteDsr();
}

#define PW_MAIN "waitfor 30000 Halcyra - [\n"
// The end of each run: the study closed unsaved, the program left.
#define PW_END "answer * 7\nclose\nended 30000\n"

// The run ended by its script, without a failed step.
bool pw_clean(const std::string &dir, const std::string &log) {
  return test_support::file_bytes(dir + "/" + log).find("script:") == std::string::npos;
}

// The task of the row run from the Tasks dialog, its list dumped.
std::string pw_run_task(int row, const std::string &dump) {
  return wtest_command(ID_HC_TASKS) +
         "waitfor 20000 =Tasks\n"
         "cell 1041 " + std::to_string(row) + " 1\n"
         "click 1063\n"
         "waitfor 120000 =Tasks\n"
         "gridtext 1041 " + dump + "\n";
}

int pw_checks() {
  const char *state = std::getenv("DBKIT_STATE");
  if (!state || !*state) {
    dprintf(report_fd, "DBKIT_STATE is not set: run the test through ctest (the database fixture)\n");
    return 1;
  }
  const std::string st = state;
  if (!test_support::file_bytes(st + "/skip").empty()) {
    dprintf(report_fd, "skipped: %s", test_support::file_bytes(st + "/skip").c_str());
    return 77;
  }
  if (test_support::file_bytes(st + "/port").empty()) {
    dprintf(report_fd, "the PostgreSQL server of the test run is not running (dbkit_server_start)\n");
    return 1;
  }
  setenv("ODBCSYSINI", st.c_str(), 1);
  setenv("ODBCINI", (st + "/odbc.ini").c_str(), 1);
  unsetenv("HALCYRA_DB_PASSWORD");
  unsetenv("HALCYRA_DB_PASSWORD_HCPG");

  ScratchDir scratch("halcyra_dbpassword.");
  CHECK(scratch.ok());
  if (!scratch.ok())
    return wtest::failures;
  const std::string dir = scratch.path();
  CHECK(mkdir((dir + "/app").c_str(), 0700) == 0);
  CHECK(mkdir((dir + "/study").c_str(), 0700) == 0);
  std::ofstream(dir + "/win.ini") << "[Halcyra]\nHC Directory=" << test_support::dos_path(dir + "/app")
                                  << "\nLog File=" << dir << "/error.log\n";
  std::ofstream(dir + "/app/halcyra.app") << "Name\tValue\r\nWelcomeAtStartup\t0\r\n";
  const std::string table = "hcpw_cars_" + std::to_string(getpid());
  {
    TsStudy s;
    s.study.setPath((dir + "/study/").c_str());
    HCLogicalDataSource *cars = pw_table(s, table, 60);
    CHECK(cars != nullptr);
    if (!cars)
      return wtest::failures;
    // Two tasks, each teaching a model of its own: a model that learnt
    // is taught no more.
    for (const char *name : {"M", "N"}) {
      HCModel *model = nullptr;
      HCDiscoveryJob *learn = s.discovery(cars, &model);
      model->setName(name);
      learn->setName((std::string("Learn") + name).c_str());
    }
    CHECK(s.study.save() == 0);
  }
  std::ofstream(dir + "/study/StudyDoc.hcs") << std::string(12, '\0');
  const std::string archive = test_support::dos_path(dir + "/study/StudyDoc.hcs");

  // First start: asked once, answered; saved, closed, reopened from the
  // recent list and run again, not asked again.
  int code = pw_run(dir,
                    PW_MAIN "answer " + std::to_string(IDD_HC_DB_PASSWORD) + " 1 " +
                        std::to_string(IDC_HC_PW_PASSWORD) + "=" + kPwSecret + "\n" +
                        pw_run_task(1, dir + "/first.txt") +
                        "answered\n"
                        "click 1\n" PW_MAIN +
                        wtest_command(ID_FILE_SAVE) + PW_MAIN + wtest_command(ID_FILE_CLOSE) +
                        "waitfor 20000 =Halcyra\n" + wtest_command(ID_FILE_MRU_FILE1) + PW_MAIN +
                        pw_run_task(2, dir + "/again.txt") +
                        "click 1\n" PW_MAIN
                        "answer * 7\n"
                        "close\n"
                        "ended 30000\n",
                    archive, "first.log");
  CHECK(code == 0);
  const std::string first_log = test_support::file_bytes(dir + "/first.log");
  CHECK(first_log.find("script:") == std::string::npos);
  const std::vector<std::string> first = wp_lines(test_support::file_bytes(dir + "/first.txt"));
  const std::vector<std::string> again = wp_lines(test_support::file_bytes(dir + "/again.txt"));
  CHECK(first.size() == 3 && first[1].find("\tDone\t60\t") != std::string::npos);
  CHECK(again.size() == 3 && again[2].find("\tDone\t60\t") != std::string::npos);

  // Second start: asked again; Cancel ends the run, the error says why.
  code = pw_run(dir,
                PW_MAIN "answer " + std::to_string(IDD_HC_DB_PASSWORD) + " 2\n" + wtest_command(ID_HC_TASKS) +
                    "waitfor 20000 =Tasks\n"
                    "cell 1041 2 1\n"
                    "click 1063\n"
                    "waitfor 120000 =Error\n"
                    "answered\n"
                    "dump " + dir + "/error.txt\n"
                    "click 1\n"
                    "waitfor 20000 =Tasks\n"
                    "click 1\n" PW_MAIN
                    PW_END,
                archive, "second.log");
  CHECK(code == 0);
  CHECK(pw_clean(dir, "second.log"));
  const std::string error = test_support::file_bytes(dir + "/error.txt");
  CHECK(error.find("no password given") != std::string::npos);
  CHECK(error.find("'HcPg'") != std::string::npos);

  // Third start: a table added by hand. In Table Definition, ODBC, the
  // source typed and left before the user and password (its listing cannot
  // log in yet), then user and password typed; coming to Table Name lists
  // the source's tables with them (its first shown in the box).
  CHECK(wtest_artefact_folder("dbpassword"));
  auto typed = [](const std::string &text) {
    std::string keys;
    for (char c : text)
      keys += std::string("key ") + (std::isupper(static_cast<unsigned char>(c)) ? "shift+" : "") +
              static_cast<char>(std::tolower(static_cast<unsigned char>(c))) + "\n";
    return keys;
  };
  // Table Definition, ODBC: the source typed and left, then user and
  // password typed, then Table Name.
  auto to_table_name = [&](const std::string &password) {
    return PW_MAIN + wtest_command(ID_HC_ADD_TABLE) +
           "waitfor 20000 =Table Definition\n"
           "click " + std::to_string(IDC_HC_TD_ODBC) + "\n"
           "key alt+s\n" + typed("HcPg") + "key alt+u\n" + typed("hcuser") + "key alt+p\n" + typed(password) +
           "key alt+t\n";
  };
  code = pw_run(dir,
                to_table_name(kPwSecret) +
                    "glyphs " + std::to_string(IDC_HC_TD_TABLE) + " " + dir + "/listed.txt\n"
                    "screenshot " TEST_ARTEFACT_DIR "/dbpassword/table_names.bmp Table Definition\n"
                    "click 2\n" PW_MAIN
                    PW_END,
                archive, "third.log");
  CHECK(code == 0);
  CHECK(pw_clean(dir, "third.log"));
  // The box's own text, then its items: the test's table among them.
  const std::vector<std::string> listed = wp_lines(test_support::file_bytes(dir + "/listed.txt"));
  CHECK(std::find(listed.begin() + (listed.empty() ? 0 : 1), listed.end(), "0\t" + table) != listed.end());
  CHECK(!listed.empty() && listed[0].size() > 2);

  // Fourth start: a wrong password typed in Table Definition. Coming to
  // Table Name the log-in is refused by the server, and the box says so
  // with the driver's reason (the server's own words), naming the source.
  code = pw_run(dir,
                to_table_name("wrong") +
                    "waittext 20000 65535 password authentication failed\n"
                    "glyphs 65535 " + dir + "/refused.txt\n"
                    "screenshot " TEST_ARTEFACT_DIR "/dbpassword/login_refused.bmp\n"
                    "click 1\n"
                    "waitfor 20000 =Table Definition\n"
                    "glyphs " + std::to_string(IDC_HC_TD_TABLE) + " " + dir + "/refused_list.txt\n"
                    "click 2\n" PW_MAIN
                    PW_END,
                archive, "fourth.log");
  CHECK(code == 0);
  CHECK(pw_clean(dir, "fourth.log"));
  const std::string refused = test_support::file_bytes(dir + "/refused.txt");
  CHECK(refused.rfind("0\tThe list of database tables cannot be accessed.", 0) == 0);
  CHECK(refused.find("Source 'HcPg': ") != std::string::npos);
  CHECK(refused.find("password authentication failed") != std::string::npos);
  // Nothing listed: only the box's own (empty) text.
  CHECK(wp_lines(test_support::file_bytes(dir + "/refused_list.txt")).size() <= 1);

  // Never stored: not in plain form, nor scrambled, in any file written.
  std::vector<std::string> files;
  test_support::files_beneath(dir, files);
  CHECK(files.size() > 5);
  const std::string scrambled = hcdb_scramble(kPwSecret).str();
  int holding = 0;
  for (const std::string &name : files) {
    if (name == "script.txt")
      continue; // the test's own answer
    const std::string f = dir + "/" + name;
    const std::string bytes = test_support::file_bytes(f);
    if (bytes.find(kPwSecret) != std::string::npos || bytes.find(scrambled) != std::string::npos) {
      dprintf(report_fd, "the password is in %s\n", f.c_str());
      ++holding;
    }
  }
  CHECK(holding == 0);
  CHECK(!test_support::file_bytes(dir + "/error.log").empty());

  if (wtest::failures)
    dprintf(report_fd, "refused:\n%s\nfourth log:\n%s\n", test_support::file_bytes(dir + "/refused.txt").c_str(),
            test_support::file_bytes(dir + "/fourth.log").c_str());
  if (wtest::failures)
    dprintf(report_fd, "first:\n%s\nagain:\n%s\nerror:\n%s\nfirst log:\n%s\nsecond log:\n%s\nlisted:\n%s\nthird log:\n%s\n",
            test_support::file_bytes(dir + "/first.txt").c_str(), test_support::file_bytes(dir + "/again.txt").c_str(),
            error.c_str(), first_log.c_str(), test_support::file_bytes(dir + "/second.log").c_str(),
            test_support::file_bytes(dir + "/listed.txt").c_str(), test_support::file_bytes(dir + "/third.log").c_str());
  pw_drop(table);
  CHECK(scratch.Remove());
  return wtest::failures;
}

class DbPasswordApp : public CWinApp {
public:
  int result = 0;
  DbPasswordApp() : CWinApp("Database password checks") {}
  BOOL InitInstance() override {
    result = pw_checks();
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %s\n", "wtest_workbench_app_halcyra_dbpassword",
            result == 77 ? "skipped" : (std::to_string(result) + " failure(s)").c_str());
    return result == 77 ? 77 : (result ? 1 : 0);
  }
};

DbPasswordApp db_password_app;

} // namespace
