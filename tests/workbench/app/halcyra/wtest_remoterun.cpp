// Remote runs from the workbench program against a real hcserver program
// over loopback, logged in with a token (a 0600 file of the test's scratch
// folder, named by the server's profile and by the program's halcyra.app).
// The same study is built twice by the class library: its table "cars.csv"
// lives outside the study folder, its evaluation's summary table too. One
// copy runs on this computer, the other on the server; in each, the Tasks
// dialog runs the discovery and the evaluation to Done, runs the Done
// evaluation again to Done, and runs the Done discovery again, which is
// refused: the error dialog's Details name the reason and "Forget Learning".
// The remote results (result and summary tables, the model's files) equal
// the local ones, the user's table is untouched and the study on disk still
// names it. Screenshots of the Tasks dialog and the refusal are kept.
#define _WINSOCKAPI_
#include "hcserver_program.h"

#include "appframe.h"
#include "hcres.h"

#include "../../../gui/wtest_util.h"
#include "../../../scratch_dir.h"
#include "task_study.h"
#include "wtest_program.h"
#include "hcascii.h"
#include "hcevaluate.h"
#include "../../../support/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;

#define RR_ART TEST_ARTEFACT_DIR "/halcyra_remoterun"

std::string rr_dir;

std::string rr_path(const std::string &name) { return rr_dir + "/" + name; }

bool rr_write(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

// The study of side ("local" or "remote") in its folder: the discovery
// "Learn" of model "M" and the evaluation "Check" over the outside table,
// the evaluation's result beside the study and its summary outside; its
// document's path as the program is given it. Empty when it was not saved.
std::string rr_study(const std::string &side) {
  const std::string study = rr_path(side) + "/";
  const std::string outside = rr_path("data/" + side) + "/";
  if (mkdir(study.c_str(), 0700) != 0 || mkdir(outside.c_str(), 0700) != 0)
    return std::string();
  TsStudy s;
  s.study.setPath(study.c_str());
  HCLogicalDataSource *cars = s.delimited(rr_path("data") + "/", "cars.csv", {s.ids[0], s.ids[1], s.ids[2], s.ids[3]});
  if (!cars)
    return std::string();
  HCModel *model = nullptr;
  HCDiscoveryJob *learn = s.discovery(cars, &model);
  model->setName("M");
  learn->setName("Learn");
  HCJobEvaluate *check = HCJobEvaluate::create();
  long id = -1;
  if (s.study.addJob(check, id) != 0)
    return std::string();
  check->setName("Check");
  check->setModel(model);
  check->setInputLDS(cars);
  check->setResultLDS(s.delimited("", "evalres.txt", {}));
  check->setSummaryLDS(s.delimited(outside, "evalsum.txt", {}));
  if (s.study.save() != 0)
    return std::string();
  rr_write(study + "Remote.hcs", std::string(12, '\0'));
  return test_support::dos_path(study + "Remote.hcs");
}

// The program's profile and application settings for side: no Welcome
// dialog; remote runs go to the server with its token when one is given.
void rr_settings(const std::string &side, const HcServerProgram *server) {
  const std::string app = rr_path("app_" + side);
  mkdir(app.c_str(), 0700);
  rr_write(rr_path(side + ".ini"), "[Halcyra]\nHC Directory=" + test_support::dos_path(app) + "\n");
  std::string lines = "Name\tValue\r\nWelcomeAtStartup\t0\r\n";
  if (server)
    lines += server->ClientSettings();
  rr_write(app + "/halcyra.app", lines);
}

// Runs the program of side on the script; its exit code.
int rr_run(const std::string &side, const std::string &script_text, const std::string &document) {
  const std::string script = rr_path(side + "_script.txt");
  rr_write(script, script_text);
  return wp_run(HALCYRA_EXE, rr_dir, rr_path(side + ".ini"), script, document, rr_path(side + ".log"), 140);
}

// The script of side: in the Tasks dialog, row 1 is the discovery and row 2
// the evaluation; each run waits for the Tasks dialog to be active again.
std::string rr_script(const std::string &side) {
  auto run = [](int row, const char *until) {
    return "cell 1041 " + std::to_string(row) + " 1\nclick 1063\nwaitfor 150000 " + until + "\n";
  };
  return "waitfor 20000 Halcyra - [\n" + wtest_command(ID_HC_TASKS) + "waitfor 20000 =Tasks\n" + run(1, "=Tasks") +
         run(2, "=Tasks") + "gridtext 1041 " + rr_path(side + "_first.txt") + "\n" + run(2, "=Tasks") +
         "gridtext 1041 " + rr_path(side + "_again.txt") + "\n"
         "screenshot " RR_ART "/" + side + "_tasks.bmp Tasks\n" + run(1, "=Error") +
         "click 1236\n"
         "dump " + rr_path(side + "_refusal.txt") + "\n"
         "screenshot " RR_ART "/" + side + "_refusal.bmp Error\n"
         "click 1\n"
         "waitfor 20000 =Tasks\n"
         "gridtext 1041 " + rr_path(side + "_after.txt") + "\n"
         "click 1\n"
         "waitfor 20000 Halcyra - [\n"
         "answer * 7\n"
         "close\n"
         "wait 2000\n";
}

// The model's files of a study folder (name and bytes, by name).
std::string rr_model_files(const std::string &folder) {
  std::vector<std::string> names;
  if (DIR *d = opendir(folder.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      for (const char *ext : {".pyx", ".ind", ".lab", ".ip", ".mdt"})
        if (name.size() > std::strlen(ext) && name.compare(name.size() - std::strlen(ext), std::string::npos, ext) == 0)
          names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::string all;
  for (const std::string &n : names)
    all += n + ":" + test_support::file_bytes(folder + "/" + n) + "\n";
  return all;
}

// The files the saved study of side names, sorted.
std::vector<std::string> rr_named_files(const std::string &side) {
  HCAppSettings settings;
  HCStudyManager study;
  study.setDefaultSettings(&settings);
  std::vector<std::string> files;
  if (study.setPath((rr_path(side) + "/").c_str()) == 0 && study.load() == 0) {
    std::vector<RWCString> named;
    study.namedPaths(named);
    for (const RWCString &n : named)
      files.push_back(n.data());
  }
  study.deleteObjects();
  std::sort(files.begin(), files.end());
  return files;
}

int rr_checks() {
  ScratchDir scratch("halcyra_remoterun.");
  CHECK(scratch.ok());
  CHECK(wtest_artefact_folder("halcyra_remoterun"));
  if (!scratch.ok())
    return wtest::failures;
  rr_dir = scratch.path();
  CHECK(mkdir(rr_path("data").c_str(), 0700) == 0);
  const std::string table = TsStudy::delimited_text(80);
  CHECK(rr_write(rr_path("data/cars.csv"), table));
  HcServerProgram server;
  std::string why;
  const bool started = server.Start(rr_dir, &why);
  CHECK(started);
  if (!started) {
    dprintf(report_fd, "%s\n", why.c_str());
    scratch.Remove();
    return wtest::failures;
  }
  for (const char *side : {"local", "remote"}) {
    const std::string document = rr_study(side);
    CHECK(!document.empty());
    rr_settings(side, std::string(side) == "remote" ? &server : nullptr);
    const int code = document.empty() ? -1 : rr_run(side, rr_script(side), document);
    CHECK(code == 0);
    if (code != 0)
      dprintf(report_fd, "%s: exit %d\nlog:\n%s\n", side, code, test_support::file_bytes(rr_path(std::string(side) + ".log")).c_str());
  }
  CHECK(server.Stop());

  for (const char *side : {"local", "remote"}) {
    const std::string s = side;
    // The discovery and the evaluation Done with the 80 rows they read
    // after the first runs and after the evaluation's second run, here and
    // on the server alike (a remote run shorter than the first poll too);
    // the refused run changed nothing.
    const std::string done = "\tDone\t80\t";
    for (const char *grid : {"_first.txt", "_again.txt", "_after.txt"}) {
      std::vector<std::string> rows = wp_lines(test_support::file_bytes(rr_path(s + grid)));
      CHECK(rows.size() == 3);
      for (size_t r = 1; r < rows.size(); ++r)
        CHECK(rows[r].find(done) != std::string::npos);
    }
    const std::string refusal = test_support::file_bytes(rr_path(s + "_refusal.txt"));
    CHECK(refusal.find("window \"Error\"") != std::string::npos);
    CHECK(refusal.find("The task cannot be run.") != std::string::npos);
    CHECK(refusal.find("Model 'M' has learnt already") != std::string::npos);
    CHECK(refusal.find("Forget Learning") != std::string::npos);
    // The study on disk still names the user's own files.
    CHECK(rr_named_files(s) == (std::vector<std::string>{rr_path("data/cars.csv"), rr_path("data/" + s + "/evalsum.txt"),
                                                          "evalres.txt"}));
  }
  CHECK(test_support::file_bytes(rr_path("data/cars.csv")) == table);
  const std::string result[2] = {test_support::file_bytes(rr_path("local/evalres.txt")), test_support::file_bytes(rr_path("remote/evalres.txt"))};
  const std::string summary[2] = {test_support::file_bytes(rr_path("data/local/evalsum.txt")),
                                  test_support::file_bytes(rr_path("data/remote/evalsum.txt"))};
  const std::string model[2] = {rr_model_files(rr_path("local")), rr_model_files(rr_path("remote"))};
  CHECK(result[0].find("Class") != std::string::npos);
  CHECK(result[1] == result[0]);
  CHECK(summary[0].size() > 20);
  CHECK(summary[1] == summary[0]);
  CHECK(model[0].find(".pyx:") != std::string::npos);
  CHECK(model[1] == model[0]);
  // The server ran the discovery and the evaluation twice; the refused run
  // never reached it.
  const std::string served = test_support::file_bytes(rr_path("server.log"));
  size_t operations = 0;
  for (size_t at = served.find("Received command: OPER "); at != std::string::npos;
       at = served.find("Received command: OPER ", at + 1))
    ++operations;
  CHECK(operations == 3);
  // The remote side's grid names the server on each task.
  for (const std::string &row : wp_lines(test_support::file_bytes(rr_path("remote_after.txt"))))
    CHECK(row.rfind("Type\t", 0) == 0 || row.find("\t127.0.0.1\t") != std::string::npos);
  if (wtest::failures) {
    for (const char *f : {"local_first.txt", "local_again.txt", "local_after.txt", "local_refusal.txt",
                          "remote_first.txt", "remote_again.txt", "remote_after.txt", "remote_refusal.txt",
                          "remote.log", "server.out", "server.log"})
      dprintf(report_fd, "%s:\n%s\n", f, test_support::file_bytes(rr_path(f)).c_str());
    dprintf(report_fd, "results equal %d summaries equal %d models equal %d\n", result[1] == result[0],
            summary[1] == summary[0], model[1] == model[0]);
  }
  dprintf(report_fd, "screenshots: %s\n", RR_ART);
  CHECK(scratch.Remove());
  return wtest::failures;
}

class RemoteRunApp : public CWinApp {
public:
  int failures = 0;
  RemoteRunApp() : CWinApp("Remote run checks") {}
  BOOL InitInstance() override {
    failures = rr_checks();
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_halcyra_remoterun", failures);
    return failures ? 1 : 0;
  }
};

RemoteRunApp remote_run_app;

} // namespace
