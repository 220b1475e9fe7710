// Keys as a user presses them in the program's dialogs, through the
// program started on scripts:
// - Escape with the focus on the Tasks dialog's grid closes the dialog as
//   Cancel does (the study's window is the active one again);
// - Ctrl+A in an edit field selects its whole text: a letter typed next
//   replaces it (the Settings sheet's server entry, the caret at its end
//   and at its start before Ctrl+A).
// Screenshots of the Tasks dialog and of the Settings sheet are kept.
#include "appframe.h"
#include "hcres.h"
#include "hcstatres.h"
#include "hctaskres.h"

#include "../../../gui/wtest_util.h"
#include "../../../scratch_dir.h"
#include "task_study.h"
#include "wtest_program.h"
#include "../../../support/files.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using wtest::report_fd;

#define KY_ART TEST_ARTEFACT_DIR "/halcyra_keys"

std::string ky_dir;

std::string ky_path(const std::string &name) { return ky_dir + "/" + name; }

bool ky_write(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

int ky_run(const std::string &name, const std::string &script, const std::string &document) {
  ky_write(ky_path(name + "_script.txt"), script);
  return wp_run(HALCYRA_EXE, ky_dir, ky_path("user.ini"), ky_path(name + "_script.txt"), document,
                ky_path(name + ".log"), 60);
}

// A saved study with one discovery task over a table beside it; the path
// of its archive as the program is given it.
std::string ky_study() {
  const std::string folder = ky_path("study") + "/";
  return TsStudy::saved_discovery(folder, 20) ? test_support::dos_path(folder + "StudyDoc.hcs") : std::string();
}

// The text a dump shows of the control of that id ("(none)": no such
// control).
std::string ky_shown(const std::string &dump, int id) {
  const std::string start = std::to_string(id) + " ";
  for (const std::string &line : wp_lines(dump)) {
    const size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos || line.compare(at, start.size(), start) != 0)
      continue;
    const size_t open = line.find('"'), close = line.rfind('"');
    return open == std::string::npos || close <= open ? std::string() : line.substr(open + 1, close - open - 1);
  }
  return "(none)";
}

void ky_escape_checks(const std::string &document) {
  const std::string script = "waitfor 30000 Halcyra - [\n" + wtest_command(ID_HC_TASKS) +
                             "waitfor 20000 =Tasks\n"
                             "cell " + std::to_string(IDC_HC_TASKS_GRID) + " 1 1\n"
                             "into " + std::to_string(IDC_HC_TASKS_GRID) + "\n"
                             "screenshot " KY_ART "/tasks.bmp Tasks\n"
                             "key escape\n"
                             "waitfor 10000 Halcyra - [\n"
                             "dump " + ky_path("after_escape.txt") + "\n"
                             "answer * 7\n"
                             "close\n"
                             "ended 20000\n";
  const int code = ky_run("escape", script, document);
  CHECK(code == 0);
  CHECK(test_support::file_bytes(ky_path("after_escape.txt")).find("window \"Halcyra - [") == 0);
  if (wtest::failures)
    dprintf(report_fd, "escape: exit %d\n%s\n", code, test_support::file_bytes(ky_path("escape.log")).c_str());
}

void ky_select_all_checks() {
  const std::string host = std::to_string(IDC_HC_SET_HOST);
  // Each case: where the caret is before Ctrl+A.
  const char *carets[] = {"end", "home"};
  std::string script = "waitfor 30000 =Halcyra\n" + wtest_command(ID_HC_SETTINGS) + "waitfor 20000 =Settings\n";
  for (const char *caret : carets)
    script += "set " + host + " server.example\n"
              "into " + host + "\n"
              "key " + caret + "\n"
              "key ctrl+a\n"
              "key q\n"
              "wait 300\n"
              "dump " + ky_path(std::string("select_") + caret + ".txt") + "\n";
  script += "screenshot " KY_ART "/settings.bmp Settings\n"
            "click 2\n"
            "waitfor 20000 =Halcyra\n"
            "close\n"
            "ended 20000\n";
  const int code = ky_run("select", script, "");
  CHECK(code == 0);
  for (const char *caret : carets) {
    const std::string dump = test_support::file_bytes(ky_path(std::string("select_") + caret + ".txt"));
    CHECK(ky_shown(dump, IDC_HC_SET_HOST) == "q");
    if (wtest::failures)
      dprintf(report_fd, "caret %s: \"%s\"\n", caret, ky_shown(dump, IDC_HC_SET_HOST).c_str());
  }
  if (wtest::failures)
    dprintf(report_fd, "select: exit %d\n%s\n", code, test_support::file_bytes(ky_path("select.log")).c_str());
}

int ky_checks() {
  ScratchDir scratch("halcyra_keys.");
  CHECK(scratch.ok());
  CHECK(wtest_artefact_folder("halcyra_keys"));
  if (!scratch.ok())
    return wtest::failures;
  ky_dir = scratch.path();
  mkdir(ky_path("app").c_str(), 0700);
  ky_write(ky_path("user.ini"), "[Halcyra]\nHC Directory=" + test_support::dos_path(ky_path("app")) + "\n");
  ky_write(ky_path("app/halcyra.app"), "Name\tValue\r\nWelcomeAtStartup\t0\r\n");
  const std::string document = ky_study();
  CHECK(!document.empty());
  if (!document.empty())
    ky_escape_checks(document);
  ky_select_all_checks();
  dprintf(report_fd, "screenshots: %s\n", KY_ART);
  CHECK(scratch.Remove());
  return wtest::failures;
}

class KeysApp : public CWinApp {
public:
  int failures = 0;
  KeysApp() : CWinApp("Keys in the dialogs") {}
  BOOL InitInstance() override {
    failures = ky_checks();
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_halcyra_keys", failures);
    return failures ? 1 : 0;
  }
};

KeysApp keys_app;

} // namespace
