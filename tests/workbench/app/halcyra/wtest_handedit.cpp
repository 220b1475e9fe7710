// The settings file "halcyra.app" edited by hand while the workbench runs,
// as the README's remote steps let a user do. Two program starts, each told
// by the test when its hand edit is in the file (script step waitfile):
// - the Settings sheet opened after lines were appended (the compute
//   server's host, port and token file, a frequency threshold of 7): its
//   Client / Server page shows the host and port, the Thresholds page 7
//   (as the controls hold them); the number of bins alone changed on the
//   Binning page, OK: the file holds every hand-written line as written,
//   the new number of bins, and no other setting of the sheet;
// - a study whose discovery runs on a real hcserver that asks for a token,
//   the token file's line appended by hand once the program has read the
//   file: the run logs in with it and ends Done on the server; the study,
//   saved before the run, is closed without a save question.
// Screenshots of the sheet's pages and of the Tasks dialog are kept.
#define _WINSOCKAPI_
#include "hcserver_program.h"

#include "appframe.h"
#include "hcres.h"
#include "hcstatres.h"

#include "../../../gui/wtest_util.h"
#include "../../../scratch_dir.h"
#include "task_study.h"
#include "wtest_program.h"
#include "../../../support/files.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using wtest::report_fd;

#define HE_ART TEST_ARTEFACT_DIR "/halcyra_handedit"

std::string he_dir;

std::string he_path(const std::string &name) { return he_dir + "/" + name; }

bool he_write(const std::string &path, const std::string &text, bool append = false) {
  std::ofstream out(path, append ? std::ios::binary | std::ios::app : std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

bool he_exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Runs the program of name on the script while the test waits for the
// script's file "<name>_ready", appends the hand-written lines to the
// settings file and makes "<name>_edited", which the script waits for. The
// program's exit code (-2: it never said it was ready).
int he_run(const std::string &name, const std::string &script, const std::string &document,
           const std::string &hand_lines) {
  he_write(he_path(name + "_script.txt"), script);
  int code = -1;
  std::thread program([&] {
    code = wp_run(HALCYRA_EXE, he_dir, he_path(name + ".ini"), he_path(name + "_script.txt"), document,
                  he_path(name + ".log"), 150);
  });
  bool ready = false;
  for (int tries = 0; tries < 1200 && !ready; ++tries) {
    ready = he_exists(he_path(name + "_ready"));
    if (!ready) {
      timespec t{0, 50 * 1000000L};
      nanosleep(&t, nullptr);
    }
  }
  if (ready) {
    he_write(he_path("app_" + name + "/halcyra.app"), hand_lines, true);
    he_write(he_path(name + "_edited"), "");
  }
  program.join();
  return ready ? code : -2;
}

// The profile and first settings file of the program start name.
void he_settings(const std::string &name, const std::string &lines) {
  const std::string app = he_path("app_" + name);
  mkdir(app.c_str(), 0700);
  he_write(he_path(name + ".ini"), "[Halcyra]\nHC Directory=" + test_support::dos_path(app) + "\n");
  he_write(app + "/halcyra.app", lines);
}

// The script's first steps: the program up (its settings read), then held
// until the hand edit is in the file.
std::string he_wait_for_edit(const std::string &name, const char *caption) {
  return std::string("waitfor 30000 ") + caption + "\n"
         "dump " + he_path(name + "_ready") + "\n"
         "waitfile 60000 " + he_path(name + "_edited") + "\n";
}

// The line of a control of that id in a dump, "" when there is none.
std::string he_control(const std::string &dump, int id) {
  const std::string start = std::to_string(id) + " ";
  for (const std::string &line : wp_lines(dump)) {
    size_t at = line.find_first_not_of(' ');
    if (at != std::string::npos && line.compare(at, start.size(), start) == 0)
      return line.substr(at);
  }
  return std::string();
}

// The text a dump line shows of its control (between its quotes).
std::string he_shown(const std::string &line) {
  const size_t open = line.find('"');
  const size_t close = line.rfind('"');
  return open == std::string::npos || close <= open ? std::string("(none)") : line.substr(open + 1, close - open - 1);
}

void he_sheet_checks() {
  const std::string first = "Name\tValue\r\nWelcomeAtStartup\t0\r\n";
  he_settings("sheet", first);
  const std::string token = he_path("hc.token");
  const std::string hand = "BrevanHost\t127.0.0.1\r\nBrevanService\t9866\r\nBrevanTokenFile\t" + token +
                           "\r\nFrequencyThreshold\t7\r\n";
  const std::string script =
      he_wait_for_edit("sheet", "=Halcyra") + wtest_command(ID_HC_SETTINGS) +
      "waitfor 20000 =Settings\n"
      "dump " + he_path("sheet_client.txt") + "\n"
      "screenshot " HE_ART "/sheet_client.bmp\n"
      "set 12320 Binning\n"
      "wait 300\n"
      "dump " + he_path("sheet_binning.txt") + "\n"
      "set " + std::to_string(IDC_HC_SET_BINS) + " 7\n"
      "set 12320 Thresholds\n"
      "wait 300\n"
      "dump " + he_path("sheet_thresholds.txt") + "\n"
      "screenshot " HE_ART "/sheet_thresholds.bmp\n"
      "click 1\n"
      "waitfor 20000 =Halcyra\n"
      "close\n"
      "wait 1000\n";
  const int code = he_run("sheet", script, "", hand);
  CHECK(code == 0);
  const std::string client = test_support::file_bytes(he_path("sheet_client.txt"));
  const std::string binning = test_support::file_bytes(he_path("sheet_binning.txt"));
  const std::string thresholds = test_support::file_bytes(he_path("sheet_thresholds.txt"));
  // What the pages' entries hold as the user sees them.
  CHECK(he_shown(he_control(client, IDC_HC_SET_HOST)) == "127.0.0.1");
  CHECK(he_shown(he_control(client, IDC_HC_SET_SERVICE)) == "9866");
  CHECK(he_shown(he_control(binning, IDC_HC_SET_BINS)) == "5");
  const std::string threshold = he_shown(he_control(thresholds, IDC_HC_SET_THRESHOLD));
  CHECK(!threshold.empty() && std::atof(threshold.c_str()) == 7.0);
  // The hand-written lines as they were written, and only the one change.
  const std::string written = test_support::file_bytes(he_path("app_sheet/halcyra.app"));
  CHECK(written == first + hand + "BinsNumber\t7\r\n");
  if (wtest::failures)
    dprintf(report_fd, "sheet: exit %d\nclient:\n%s\nbinning:\n%s\nthresholds:\n%s\nfile:\n%s\nlog:\n%s\n", code,
            client.c_str(), binning.c_str(), thresholds.c_str(), written.c_str(),
            test_support::file_bytes(he_path("sheet.log")).c_str());
}

// A study of the discovery "Learn" over the table beside it; the path of
// its document as the program is given it ("" when it was not saved).
std::string he_study() {
  const std::string folder = he_path("study") + "/";
  return TsStudy::saved_discovery(folder, 60) ? test_support::dos_path(folder + "StudyDoc.hcs") : std::string();
}

void he_remote_checks() {
  HcServerProgram server;
  std::string why;
  CHECK(mkdir(he_path("server").c_str(), 0700) == 0);
  const bool started = server.Start(he_path("server"), &why);
  CHECK(started);
  if (!started) {
    dprintf(report_fd, "%s\n", why.c_str());
    return;
  }
  const std::string document = he_study();
  CHECK(!document.empty());
  // The server's host and port are there from the start; the token file's
  // line is written once the program has read the file.
  he_settings("remote", "Name\tValue\r\nWelcomeAtStartup\t0\r\nBrevanHost\t127.0.0.1\r\nBrevanService\t" +
                            std::to_string(server.port) + "\r\n");
  // The study saved first (its archive as the program writes it): after
  // the run, closing it asks nothing, since the run saved what it changed.
  const std::string script = he_wait_for_edit("remote", "Halcyra - [") + wtest_command(57603) +
                             "wait 500\n" + wtest_command(ID_HC_TASKS) +
                             "waitfor 20000 =Tasks\n"
                             "cell 1041 1 1\n"
                             "click 1063\n"
                             "waitfor 60000 =Tasks\n"
                             "gridtext 1041 " + he_path("remote_tasks.txt") + "\n"
                             "screenshot " HE_ART "/remote_tasks.bmp Tasks\n"
                             "click 1\n"
                             "waitfor 20000 Halcyra - [\n"
                             "close\n"
                             "ended 20000\n";
  const int code = document.empty() ? -1
                                    : he_run("remote", script, document,
                                             "BrevanTokenFile\t" + server.Path("hc.token") + "\r\n");
  CHECK(code == 0);
  CHECK(server.Stop());
  const std::vector<std::string> rows = wp_lines(test_support::file_bytes(he_path("remote_tasks.txt")));
  CHECK(rows.size() == 2);
  CHECK(rows.size() == 2 && rows[1].find("\tDone\t60\t") != std::string::npos &&
        rows[1].find("\t127.0.0.1\t") != std::string::npos);
  const std::string served = test_support::file_bytes(server.Path("server.log"));
  CHECK(served.find("Received command: OPER ") != std::string::npos);
  if (wtest::failures)
    dprintf(report_fd, "remote: exit %d\ntasks:\n%s\nlog:\n%s\nserver:\n%s\n", code,
            test_support::file_bytes(he_path("remote_tasks.txt")).c_str(),
            test_support::file_bytes(he_path("remote.log")).c_str(), served.c_str());
}

int he_checks() {
  ScratchDir scratch("halcyra_handedit.");
  CHECK(scratch.ok());
  CHECK(wtest_artefact_folder("halcyra_handedit"));
  if (!scratch.ok())
    return wtest::failures;
  he_dir = scratch.path();
  he_sheet_checks();
  he_remote_checks();
  dprintf(report_fd, "screenshots: %s\n", HE_ART);
  CHECK(scratch.Remove());
  return wtest::failures;
}

class HandEditApp : public CWinApp {
public:
  int failures = 0;
  HandEditApp() : CWinApp("Settings edited by hand") {}
  BOOL InitInstance() override {
    failures = he_checks();
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_halcyra_handedit", failures);
    return failures ? 1 : 0;
  }
};

HandEditApp hand_edit_app;

} // namespace
