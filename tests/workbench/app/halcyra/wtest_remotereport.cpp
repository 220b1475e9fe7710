// A study with a report run on a real hcserver program over loopback, a
// remote run that fails, and the study shortcuts in the Assistant window,
// each through the workbench program as a user meets it. The study (its
// table "cars.csv" beside it, the discovery "Learn") is built by the class
// library, with a second discovery "Again"; four program starts then:
//  1. Tools > Reports > Generate Description, and the study saved: the
//     study on disk names its report folder inside itself ("html/").
//  2. The discovery run on the server: Done, with the rows it read; the
//     report folder's files are byte for byte what they were, and the
//     report still lies in the study's "html" folder.
//  3. "Again" run while the settings name a port where no server listens:
//     the error box says in words which step failed and why (never
//     "Internal error" and a number).
//  4. With the focus in the Assistant window, Ctrl+S saves the study and
//     Ctrl+N opens "Create New Study".
#define _WINSOCKAPI_
#include "hcserver_program.h"

#include "appframe.h"
#include "hcres.h"

#include "../../../gui/wtest_util.h"
#include "../../../scratch_dir.h"
#include "hcreport.h"
#include "task_study.h"
#include "wtest_program.h"

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;

std::string rp_dir;

std::string rp_path(const std::string &name) { return rp_dir + "/" + name; }

std::string rp_report_files() {
  std::vector<std::string> files;
  test_support::files_beneath(rp_path("study/html"), files);
  for (std::string &f : files)
    f += ":" + test_support::file_bytes(rp_path("study/html/" + f));
  std::sort(files.begin(), files.end());
  std::string all;
  for (const std::string &f : files)
    all += f + "\n";
  return all;
}

// The study's report as the saved study holds it: its stored folder and
// the folder it resolves to ("-" when the study or its report is missing).
std::string rp_stored_report(std::string *resolved) {
  HCAppSettings settings;
  HCStudyManager study;
  study.setDefaultSettings(&settings);
  std::string stored = "-";
  *resolved = "-";
  if (study.setPath(rp_path("study/").c_str()) == 0 && study.load() == 0)
    if (HCReport *report = study.getReport("HtmlReport")) {
      stored = report->getStoredReportPath().data();
      *resolved = report->getReportPath().data();
    }
  study.deleteObjects();
  return stored;
}

// The program's profile and settings: no Welcome dialog; task runs go to
// the loopback port given with the server's token.
void rp_settings(const HcServerProgram &server, int port) {
  const std::string app = rp_path("app");
  mkdir(app.c_str(), 0700);
  HcServerProgram::Write(rp_path("halcyra.ini"), "[Halcyra]\nHC Directory=" + test_support::dos_path(app) + "\n");
  std::string lines = "Name\tValue\r\nWelcomeAtStartup\t0\r\n" + server.ClientSettings();
  const std::string own = "BrevanService\t" + std::to_string(server.port) + "\r\n";
  lines.replace(lines.find(own), own.size(), "BrevanService\t" + std::to_string(port) + "\r\n");
  HcServerProgram::Write(app + "/halcyra.app", lines);
}

// One program start on the script, named run; its exit code, the log
// reported when it failed.
int rp_run(const std::string &run, const std::string &script) {
  const std::string file = rp_path(run + "_script.txt");
  HcServerProgram::Write(file, script);
  const int code = wp_run(HALCYRA_EXE, rp_dir, rp_path("halcyra.ini"), file,
                          test_support::dos_path(rp_path("study/Remote.hcs")), rp_path(run + ".log"), 140);
  if (code != 0)
    dprintf(report_fd, "%s: exit %d\nlog:\n%s\n", run.c_str(), code,
            test_support::file_bytes(rp_path(run + ".log")).c_str());
  return code;
}

const std::string rp_main = "waitfor 20000 Halcyra - [\n";
const std::string rp_quit = "answer * 7\nclose\nended 30000\n";

// The Tasks dialog's run of a row (1 "Learn", 2 "Again"), its grid written
// to before first.
std::string rp_run_task(int row, const std::string &before) {
  return wtest_command(ID_HC_TASKS) + "waitfor 20000 =Tasks\ngridtext 1041 " + before + "\ncell 1041 " +
         std::to_string(row) + " 1\nclick 1063\n";
}

int rp_checks() {
  ScratchDir scratch("halcyra_remotereport.");
  CHECK(scratch.ok());
  if (!scratch.ok())
    return wtest::failures;
  rp_dir = scratch.path();
  HcServerProgram server;
  std::string why;
  const bool started = server.Start(rp_dir, &why);
  CHECK(started);
  if (!started) {
    dprintf(report_fd, "%s\n", why.c_str());
    scratch.Remove();
    return wtest::failures;
  }
  {
    TsStudy s;
    const std::string study = rp_path("study/");
    CHECK(mkdir(study.c_str(), 0700) == 0);
    CHECK(HcServerProgram::Write(study + "cars.csv", TsStudy::delimited_text(60)));
    s.study.setPath(study.c_str());
    HCLogicalDataSource *cars = s.delimited("", "cars.csv", {s.ids[0], s.ids[1], s.ids[2], s.ids[3]});
    CHECK(cars != nullptr);
    HCModel *model = nullptr;
    s.discovery(cars, &model)->setName("Learn");
    model->setName("M");
    s.discovery(cars, &model)->setName("Again");
    model->setName("M2");
    CHECK(s.study.save() == 0);
    CHECK(HcServerProgram::Write(study + "Remote.hcs", std::string(12, '\0')));
  }
  const int no_server = test_free_loopback_port();
  rp_settings(server, server.port);

  // 1. The report generated and the study saved.
  CHECK(rp_run("generate", rp_main + wtest_command(ID_HC_REPORTS) +
                               "waitfor 20000 =Report Settings\n"
                               "click 1148\n"
                               "dump " + rp_path("generated.txt") + "\n"
                               "click 1\n" + rp_main + wtest_command(ID_FILE_SAVE) + "wait 1000\n" + rp_main +
                               rp_quit) == 0);
  const std::string report = rp_report_files();
  CHECK(report.find("index.htm:") != std::string::npos);
  CHECK(report.find("help/glossary.htm:") != std::string::npos);
  std::string resolved;
  CHECK(rp_stored_report(&resolved) == "html/");
  CHECK(resolved == rp_path("study/html/"));

  // 2. On the server: Done with the 60 rows; the report as it was.
  rp_settings(server, server.port);
  CHECK(rp_run("remote", rp_main + rp_run_task(1, rp_path("remote_before.txt")) +
                             "waitfor 150000 =Tasks\n"
                             "gridtext 1041 " + rp_path("remote_tasks.txt") + "\n"
                             "click 1\n" + rp_main + rp_quit) == 0);
  const std::vector<std::string> rows = wp_lines(test_support::file_bytes(rp_path("remote_tasks.txt")));
  CHECK(rows.size() == 3);
  CHECK(rows.size() == 3 && rows[1].find("\tDone\t60\t") != std::string::npos);
  CHECK(rp_report_files() == report);
  CHECK(rp_stored_report(&resolved) == "html/");
  CHECK(resolved == rp_path("study/html/"));

  // 3. No server at the port: the error box names the step and the cause.
  rp_settings(server, no_server);
  CHECK(rp_run("failed", rp_main + rp_run_task(2, rp_path("failed_before.txt")) +
                             "waitfor 60000 =Error\n"
                             "click 1236\n"
                             "dump " + rp_path("failed.txt") + "\n"
                             "click 1\n"
                             "waitfor 20000 =Tasks\n"
                             "click 1\n" + rp_main + rp_quit) == 0);
  const std::string failed = test_support::file_bytes(rp_path("failed.txt"));
  CHECK(failed.find("The task cannot be run.") != std::string::npos);
  CHECK(failed.find("Connecting to the compute server failed (127.0.0.1).") != std::string::npos);
  CHECK(failed.find("Remote run: ") != std::string::npos);
  CHECK(failed.find("Internal error") == std::string::npos);

  // 4. The shortcuts with the focus in the Assistant window: the study's
  // archive, dated back, is written again by Ctrl+S.
  const std::string archive = rp_path("study/StudyDoc.hcs");
  utimbuf old = {946684800, 946684800};
  CHECK(utime(archive.c_str(), &old) == 0);
  CHECK(rp_run("shortcuts", rp_main +
                                "focus Assistant\n"
                                "key ctrl+s\n"
                                "wait 1500\n"
                                "focus Assistant\n"
                                "key ctrl+n\n"
                                "waitfor 20000 =Create New Study\n"
                                "click 2\n"
                                "waitfor 20000 Halcyra\n" + rp_quit) == 0);
  struct stat st;
  CHECK(stat(archive.c_str(), &st) == 0 && st.st_mtime > 946684800);
  CHECK(server.Stop());
  // The task ran on the server.
  CHECK(test_support::file_bytes(server.Path("server.log")).find("Received command: OPER ") != std::string::npos);
  if (wtest::failures)
    for (const char *f : {"generated.txt", "failed.txt", "remote_tasks.txt", "remote.log", "app/halcyra.app",
                          "server.out", "server.log"})
      dprintf(report_fd, "%s:\n%s\n", f, test_support::file_bytes(rp_path(f)).c_str());
  CHECK(scratch.Remove());
  return wtest::failures;
}

class RemoteReportApp : public CWinApp {
public:
  int failures = 0;
  RemoteReportApp() : CWinApp("Remote report checks") {}
  BOOL InitInstance() override {
    failures = rp_checks();
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_halcyra_remotereport", failures);
    return failures ? 1 : 0;
  }
};

RemoteReportApp remote_report_app;

}  // namespace
