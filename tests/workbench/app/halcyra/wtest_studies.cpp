// Studies as a user keeps several of them, through the program started on
// scripts:
// - Ctrl+N over a study with a change asks the save question as Close does:
//   Cancel makes no new study (the Create New Study dialog never shows),
//   Yes saves the study and then offers the new one; Study > New asks
//   the same;
// - the Window menu names both studies by their folders, its entries can
//   be chosen, and the first brings the first study to the front;
// - Exit asks for every study with a change, the one hidden behind the
//   active one too, and Yes saves each (both archives written);
// - a study open in one workbench holds its lock file (its process id);
//   a second workbench opening it warns, and No leaves it unopened there;
//   the lock goes when the first closes it; a lock left by a process that
//   has ended is taken over without a word;
// - the menu bar without a study: its Tools menu has its mnemonic;
// - Study > Open of a study that cannot be opened (a path pasted into the
//   Open box: a folder named in Greek that does not exist; an archive that
//   is a folder) says which file and why, and opens nothing.
// Screenshots of the two studies' window and of the study opened in a
// second workbench are kept.
#include "appframe.h"
#include "hcres.h"

#include "../../../gui/wtest_util.h"
#include "../../../scratch_dir.h"
#include "task_study.h"
#include "wtest_program.h"
#include "../../../support/files.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

using wtest::report_fd;

#define ST_ART TEST_ARTEFACT_DIR "/halcyra_studies"
#define ST_ASK "61699"

std::string st_dir;

std::string st_path(const std::string &name) { return st_dir + "/" + name; }

bool st_write(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

bool st_exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

long st_size(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

bool st_wait_for(const std::string &path, int seconds) {
  for (int tries = 0; tries < seconds * 20; ++tries) {
    if (st_exists(path))
      return true;
    timespec t{0, 50 * 1000000L};
    nanosleep(&t, nullptr);
  }
  return false;
}

// A saved study over a table beside it, with an empty archive; the path
// of its archive as the program is given it.
std::string st_study(const std::string &name) {
  const std::string folder = st_path(name) + "/";
  if (mkdir(folder.c_str(), 0700) != 0)
    return std::string();
  TsStudy s;
  s.study.setPath(folder.c_str());
  if (!st_write(folder + "cars.csv", TsStudy::delimited_text(20)))
    return std::string();
  if (!s.delimited("", "cars.csv", {s.ids[0], s.ids[1], s.ids[2], s.ids[3]}) || s.study.save() != 0)
    return std::string();
  st_write(folder + "StudyDoc.hcs", std::string(12, '\0'));
  return test_support::dos_path(folder + "StudyDoc.hcs");
}

int st_run(const std::string &name, const std::string &script, const std::string &document) {
  st_write(st_path(name + "_script.txt"), script);
  return wp_run(HALCYRA_EXE, st_dir, st_path("user.ini"), st_path(name + "_script.txt"), document,
                st_path(name + ".log"), 120);
}

void st_log(const char *name, int code) {
  dprintf(report_fd, "%s: exit %d\n%s\n", name, code,
          test_support::file_bytes(st_path(std::string(name) + ".log")).c_str());
}

void st_new_and_exit_checks() {
  const std::string one = st_study("one"), two = st_study("two");
  CHECK(!one.empty() && !two.empty());
  const std::string add_model = wtest_command(ID_HC_ADD_MODEL);
  const std::string script =
      "waitfor 30000 Halcyra - [\n" + add_model +
      "wait 300\n"
      // Ctrl+N: the question, Cancel: no new study.
      "answer " ST_ASK " 2\n"
      "key ctrl+n\n"
      "answered 10000\n"
      "wait 500\n"
      "dump " + st_path("after_cancel.txt") + "\n"
      // Ctrl+N again, Yes: saved, then the Create New Study dialog (closed).
      "answer " ST_ASK " 6\n"
      "answer " + std::to_string(IDD_HC_NEW_STUDY) + " 2\n"
      "key ctrl+n\n"
      "answered 20000\n"
      "wait 500\n"
      // Study > New on the saved study: nothing to ask.
      "answer " + std::to_string(IDD_HC_NEW_STUDY) + " 2\n" + wtest_command(57600) +
      "answered 20000\n"
      // The second study opened, changed; the first changed again, behind it.
      + add_model +
      "answer * 1 file=" + two + "\n" + wtest_command(57601) +
      "waitfor 30000 two\n" + add_model +
      "wait 300\n"
      "screenshot " ST_ART "/two_studies.bmp\n"
      // The Window menu lists both by their folders; the first one's entry
      // brings it to the front.
      "menu " + st_path("two_menu.txt") + "\n"
      "command 65280\n"
      "waitfor 30000 one\n"
      "menu " + st_path("one_menu.txt") + "\n"
      "answer " ST_ASK " 6\n"
      "answer " ST_ASK " 6\n"
      "close\n"
      "ended 30000\n";
  const long before_one = st_size(st_path("one/StudyDoc.hcs"));
  const int code = st_run("new", script, one);
  CHECK(code == 0);
  // The first Cancel left the study where it was.
  CHECK(test_support::file_bytes(st_path("after_cancel.txt")).find("window \"Halcyra - [") != std::string::npos);
  // The Window menu's entries: each study by its folder, in order.
  const std::string dir_one = test_support::dos_path(st_path("one")) + "\\";
  const std::string dir_two = test_support::dos_path(st_path("two")) + "\\";
  for (const char *file : {"two_menu.txt", "one_menu.txt"}) {
    const std::string menu = test_support::file_bytes(st_path(file));
    CHECK(menu.find("&Window\t65280\t&1 " + dir_one + "\n") != std::string::npos);
    CHECK(menu.find("&Window\t65281\t&2 " + dir_two + "\n") != std::string::npos);
    if (wtest::failures)
      dprintf(report_fd, "%s:\n%s\n", file, menu.c_str());
  }
  // Both studies saved at Exit (each archive now holds its model icon).
  CHECK(before_one == 12);
  CHECK(st_size(st_path("one/StudyDoc.hcs")) > 12);
  CHECK(st_size(st_path("two/StudyDoc.hcs")) > 12);
  if (wtest::failures)
    st_log("new", code);
}

void st_lock_checks() {
  const std::string doc = st_study("shared");
  CHECK(!doc.empty());
  const std::string lock = st_path("shared/StudyDoc.lck");
  // The first workbench holds the study until the test lets it go.
  int first_code = -1;
  st_write(st_path("first_script.txt"), "waitfor 30000 Halcyra - [\n"
                                        "dump " + st_path("first_ready") + "\n"
                                        "waitfile 100000 " + st_path("first_go") + "\n"
                                        "close\n"
                                        "ended 20000\n");
  std::thread first([&] {
    first_code = wp_run(HALCYRA_EXE, st_dir, st_path("user.ini"), st_path("first_script.txt"), doc,
                        st_path("first.log"), 150);
  });
  const bool ready = st_wait_for(st_path("first_ready"), 60);
  CHECK(ready);
  const std::string held = test_support::file_bytes(lock);
  CHECK(std::atol(held.c_str()) > 0);
  // A second workbench: the warning, No: the study is not opened there.
  // (The study opens before the main window shows: the warning is the
  // program's first window, "Halcyra".)
  const std::string refused_script = "waitfor 30000 =Halcyra\n"
                                     "dump " + st_path("second_box.txt") + "\n"
                                     "screenshot " ST_ART "/in_use.bmp\n"
                                     "click 7\n"
                                     "wait 1000\n"
                                     "waitfor 30000 =Halcyra\n"
                                     "menu " + st_path("second_menu.txt") + "\n"
                                     "close\n"
                                     "ended 20000\n";
  const int second_code = ready ? st_run("second", refused_script, doc) : -1;
  CHECK(second_code == 0);
  const std::string box = test_support::file_bytes(st_path("second_box.txt"));
  CHECK(box.find("is open in another Halcyra workbench (process " + std::to_string(std::atol(held.c_str()))) !=
        std::string::npos);
  CHECK(box.find("shared") != std::string::npos);
  // No study there: the menu bar without one, its Tools menu with its
  // mnemonic.
  const std::string menu = test_support::file_bytes(st_path("second_menu.txt"));
  CHECK(menu.find("&Tools\t") != std::string::npos);
  CHECK(menu.find("&Window\t") == std::string::npos && menu.find("&Study\t") != std::string::npos);
  // A third: Yes opens it all the same; the first one's lock stays.
  const std::string anyway_script = "waitfor 30000 =Halcyra\n"
                                    "click 6\n"
                                    "waitfor 30000 Halcyra - [\n"
                                    "screenshot " ST_ART "/opened_anyway.bmp\n"
                                    "close\n"
                                    "ended 20000\n";
  const int third_code = ready ? st_run("third", anyway_script, doc) : -1;
  CHECK(third_code == 0);
  CHECK(test_support::file_bytes(lock) == held);
  st_write(st_path("first_go"), "");
  first.join();
  CHECK(first_code == 0);
  CHECK(!st_exists(lock));
  // A lock left by a process that has ended: taken over, nothing asked.
  pid_t child = fork();
  if (child == 0)
    _exit(0);
  waitpid(child, nullptr, 0);
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  st_write(lock, std::to_string(static_cast<long>(child)) + " " + host + "\n");
  const std::string stale_script = "waitfor 30000 Halcyra - [\n"
                                   "dump " + st_path("stale_ready") + "\n"
                                   "waitfile 60000 " + st_path("stale_go") + "\n"
                                   "close\n"
                                   "ended 20000\n";
  int stale_code = -1;
  std::thread stale([&] { stale_code = st_run("stale", stale_script, doc); });
  const bool stale_ready = st_wait_for(st_path("stale_ready"), 60);
  CHECK(stale_ready);
  const std::string taken = test_support::file_bytes(lock);
  CHECK(std::atol(taken.c_str()) > 0 && std::atol(taken.c_str()) != static_cast<long>(child));
  st_write(st_path("stale_go"), "");
  stale.join();
  CHECK(stale_code == 0);
  CHECK(!st_exists(lock));
  if (wtest::failures) {
    st_log("first", first_code);
    st_log("second", second_code);
    dprintf(report_fd, "box:\n%s\nmenu:\n%s\n", box.c_str(), menu.c_str());
    st_log("third", third_code);
    st_log("stale", stale_code);
    dprintf(report_fd, "held \"%s\" taken \"%s\"\n", held.c_str(), taken.c_str());
  }
}

// Study > Open of an archive that cannot be read: the box names the file
// and the reason; no study window is made.
struct StOpenFailure {
  const char *name;
  std::string archive; // as the Open box gives it
  const char *reason;
};

void st_open_failure_checks() {
  const std::string greek = "\xCE\xB1\xCE\xBD\xCE\xAC\xCE\xBB\xCF\x85\xCF\x83\xCE\xB7"; // ανάλυση
  CHECK(mkdir(st_path("folder_archive").c_str(), 0700) == 0 &&
        mkdir(st_path("folder_archive/StudyDoc.hcs").c_str(), 0700) == 0);
  const StOpenFailure cases[] = {
      {"missing", test_support::dos_path(st_path(greek)) + "\\StudyDoc.hcs", "there is no folder of that name"},
      {"folder", test_support::dos_path(st_path("folder_archive")) + "\\StudyDoc.hcs", "access to it is denied"},
  };
  std::string script = "waitfor 30000 =Halcyra\n";
  for (const StOpenFailure &c : cases)
    script += "answer * 1 file=" + c.archive + "\n" + wtest_command(ID_FILE_OPEN) +
              "waittext 20000 65535 Failed to open\n"
              "glyphs 65535 " + st_path(std::string("open_") + c.name + ".txt") + "\n"
              "screenshot " ST_ART "/open_" + c.name + ".bmp\n"
              "click 1\n"
              "waitfor 20000 =Halcyra\n"
              "menu " + st_path(std::string("open_") + c.name + "_menu.txt") + "\n";
  script += "close\nended 20000\n";
  const int code = st_run("open", script, "");
  CHECK(code == 0);
  for (const StOpenFailure &c : cases) {
    const std::string box = test_support::file_bytes(st_path(std::string("open_") + c.name + ".txt"));
    // The box's text as it holds it (UTF-16 read back as UTF-8): the path's
    // letters themselves, each with its glyph.
    const std::string wanted = "0\tFailed to open the document " + c.archive + ": " + c.reason;
    CHECK(box.rfind(wanted, 0) == 0);
    // No study came of it: the menu bar is the one without a study.
    const std::string menu = test_support::file_bytes(st_path(std::string("open_") + c.name + "_menu.txt"));
    CHECK(!menu.empty() && menu.find("&Window\t") == std::string::npos);
    if (wtest::failures)
      dprintf(report_fd, "%s: box:\n%s\nwanted: %s\nmenu:\n%s\n", c.name, box.c_str(), wanted.c_str(), menu.c_str());
  }
  rmdir(st_path("folder_archive/StudyDoc.hcs").c_str());
  rmdir(st_path("folder_archive").c_str());
  if (wtest::failures)
    st_log("open", code);
}

int st_checks() {
  ScratchDir scratch("halcyra_studies.");
  CHECK(scratch.ok());
  CHECK(wtest_artefact_folder("halcyra_studies"));
  if (!scratch.ok())
    return wtest::failures;
  st_dir = scratch.path();
  mkdir(st_path("app").c_str(), 0700);
  st_write(st_path("user.ini"), "[Halcyra]\nHC Directory=" + test_support::dos_path(st_path("app")) + "\n");
  st_write(st_path("app/halcyra.app"), "Name\tValue\r\nWelcomeAtStartup\t0\r\n");
  st_new_and_exit_checks();
  st_lock_checks();
  st_open_failure_checks();
  dprintf(report_fd, "screenshots: %s\n", ST_ART);
  CHECK(scratch.Remove());
  return wtest::failures;
}

class StudiesApp : public CWinApp {
public:
  int failures = 0;
  StudiesApp() : CWinApp("Studies kept side by side") {}
  BOOL InitInstance() override {
    failures = st_checks();
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_halcyra_studies", failures);
    return failures ? 1 : 0;
  }
};

StudiesApp studies_app;

} // namespace
