// The workbench program started by a script as the user would meet it:
// the splash picture centred and gone within 3 seconds; with a fresh
// application directory the Welcome dialog comes up; its box cleared and
// "Create &New Study" pressed, a study window opens and "WelcomeAtStartup"
// 0 is in halcyra.app after the exit; "&Data Flow" twice collapses the
// frame and restores its height; About shows the version; Help Contents
// without a help file ends in the framework's prompt; a screenshot of the
// main frame is kept. A second start with that settings file shows no
// Welcome dialog, its splash picture goes at once when pressed, two new
// studies each open maximised, and "&Assistant" is refused without a study
// and reports the missing Assistant window with one. A third start opens
// the study archive named on its command line and lists it in the
// framework's "Halcyra.ini" of the application directory.
#include "appframe.h"

#include "../../../gui/wtest_util.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using wtest::report_fd;

#define START_DIR TEST_ARTEFACT_DIR "/halcyra_start"

// A path of the test's directory in DOS form, as the program shows it.
std::string start_dos(const std::string &path) {
  std::string dos = "Z:" + path;
  for (char &c : dos)
    if (c == '/')
      c = '\\';
  return dos;
}

std::string start_read(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Height of a screenshot (from its bitmap header), -1 when unreadable.
int start_bmp_height(const std::string &path) {
  std::string b = start_read(path);
  if (b.size() < 26 || b[0] != 'B' || b[1] != 'M')
    return -1;
  int32_t h;
  std::memcpy(&h, b.data() + 22, sizeof h);
  return h;
}

// The splash picture as another process sees it: a visible top-most popup
// of the picture's size (520 x 317).
struct StartSplash {
  bool seen = false;
  RECT rect = {};
  DWORD first = 0, last = 0;
  HWND window = nullptr;
  // Pressed with the left button once it is seen.
  bool click = false, clicked = false;
};

BOOL CALLBACK start_find_splash(HWND h, LPARAM lp) {
  auto *splash = reinterpret_cast<StartSplash *>(lp);
  RECT r;
  if (!IsWindowVisible(h) || !(GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_TOPMOST) ||
      !(GetWindowLongA(h, GWL_STYLE) & WS_POPUP) || !GetWindowRect(h, &r) || r.right - r.left != 520 ||
      r.bottom - r.top != 317)
    return TRUE;
  if (!splash->seen)
    splash->first = GetTickCount();
  splash->seen = true;
  splash->rect = r;
  splash->last = GetTickCount();
  splash->window = h;
  return FALSE;
}

// Runs the program with the script, watching for the splash picture until
// the program ends; its exit code.
int start_run(const std::string &script_text, const std::string &name, StartSplash *splash = nullptr,
              const std::string &argument = "") {
  std::string script = START_DIR "/" + name + ".txt";
  std::ofstream(script) << script_text;
  std::string command = "cd " START_DIR " && HALCYRA_PROFILE=" START_DIR "/win.ini APPFRAME_SCRIPT=" + script +
                        " " HALCYRA_EXE " " + (argument.empty() ? "" : "'" + argument + "'") + " >" START_DIR "/" +
                        name + ".log 2>&1; echo $?";
  FILE *p = popen(command.c_str(), "r");
  if (!p)
    return -1;
  DWORD start = GetTickCount();
  while (splash && GetTickCount() - start < 6000) {
    EnumWindows(start_find_splash, reinterpret_cast<LPARAM>(splash));
    if (splash->click && splash->seen && !splash->clicked) {
      PostMessageA(splash->window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
      splash->clicked = true;
    }
    Sleep(5);
  }
  char out[64] = "";
  if (!std::fgets(out, sizeof out, p))
    out[0] = '\0';
  pclose(p);
  return std::atoi(out);
}

int start_checks() {
  wtest_command_output("rm -rf " START_DIR " && mkdir -p " START_DIR "/app");
  // The application directory in DOS form, as the program shows it.
  std::ofstream(START_DIR "/win.ini") << "[Halcyra]\nHC Directory=" << start_dos(START_DIR "/app") << "\n";

  StartSplash splash;
  // The Welcome dialog is already open when the first step runs: it is
  // driven, not answered.
  int code = start_run("wait 300\n"
                       "dump " START_DIR "/welcome.txt\n"
                       "set 1225 0\n"
                       "answer 162 1 1120=0\n"
                       "click 1176\n"
                       "wait 3500\n"
                       "screenshot " START_DIR "/main.bmp\n"
                       "dump " START_DIR "/main.txt\n"
                       "command 32771\n"
                       "wait 300\n"
                       "screenshot " START_DIR "/collapsed.bmp\n"
                       "command 32771\n"
                       "wait 300\n"
                       "screenshot " START_DIR "/restored.bmp\n"
                       "command 57670\n"
                       "wait 500\n"
                       "dump " START_DIR "/help.txt\n"
                       "click 1\n"
                       "wait 200\n"
                       "command 57664\n"
                       "wait 300\n"
                       "dump " START_DIR "/about.txt\n"
                       "click 1\n"
                       "wait 200\n"
                       "close\n",
                       "first", &splash);
  CHECK(code == 0);
  // Centred on the 1024 x 768 screen, gone within its 3 seconds.
  CHECK(splash.seen);
  CHECK(splash.rect.left == (GetSystemMetrics(SM_CXSCREEN) - 520) / 2);
  CHECK(splash.rect.top == (GetSystemMetrics(SM_CYSCREEN) - 317) / 2);
  CHECK(splash.last - splash.first <= 3100);
  std::string welcome = start_read(START_DIR "/welcome.txt");
  CHECK(welcome.find("window \"Welcome To Halcyra\"") != std::string::npos);
  CHECK(welcome.find("1225 Button 1 \"Show this at startup\"") != std::string::npos);
  CHECK(welcome.find("1178 Button disabled") != std::string::npos);
  std::string main_dump = start_read(START_DIR "/main.txt");
  CHECK(main_dump.find("Halcyra") != std::string::npos);
  // "Create New Study" opened the study proposed in the current directory,
  // titled with its directory.
  CHECK(main_dump.find("Stdy_001") != std::string::npos);
  struct stat made;
  CHECK(stat(START_DIR "/Stdy_001/s.hct", &made) == 0 && made.st_size == 100);
  std::string about = start_read(START_DIR "/about.txt");
  CHECK(about.find("window \"About Halcyra\"") != std::string::npos);
  CHECK(about.find("1197 Static 0 \"Halcyra Version 2.1.1-08\"") != std::string::npos);
  // No help file ships: Help Contents ends in the framework's prompt.
  std::string help = start_read(START_DIR "/help.txt");
  CHECK(help.find("window \"Halcyra\"") != std::string::npos);
  CHECK(help.find("Help could not be started.") != std::string::npos);
  int full = start_bmp_height(START_DIR "/main.bmp");
  int collapsed = start_bmp_height(START_DIR "/collapsed.bmp");
  int restored = start_bmp_height(START_DIR "/restored.bmp");
  CHECK(full > 200);
  CHECK(collapsed > 0 && collapsed < full - 100);
  CHECK(restored == full);
  std::string settings = start_read(START_DIR "/app/halcyra.app");
  CHECK(settings.find("WelcomeAtStartup\t0\r\n") != std::string::npos);
  if (wtest::failures)
    dprintf(report_fd, "heights %d %d %d\nmain dump:\n%s\nabout dump:\n%s\nsettings:\n%s\nlog:\n%s\n", full, collapsed,
            restored, main_dump.c_str(), about.c_str(), settings.c_str(),
            start_read(START_DIR "/first.log").c_str());

  // Second start: no Welcome dialog, so the answer for it stays unused and
  // the About dialog is the first modal run.
  // The splash picture is pressed as soon as it shows: it goes at once.
  // Two new studies open maximised, each its own window.
  StartSplash pressed;
  pressed.click = true;
  code = start_run("command 57664\n"
                   "wait 300\n"
                   "dump " START_DIR "/second.txt\n"
                   "click 1\n"
                   "wait 200\n"
                   "command 32772\n"
                   "wait 300\n"
                   "dump " START_DIR "/no_study.txt\n"
                   "answer 162 1 1120=0\n"
                   "command 57600\n"
                   "wait 300\n"
                   "answer 162 1 1120=0\n"
                   "command 57600\n"
                   "wait 300\n"
                   "dump " START_DIR "/second_main.txt\n"
                   "command 32772\n"
                   "wait 300\n"
                   "dump " START_DIR "/assistant.txt\n"
                   "click 1\n"
                   "wait 200\n"
                   "close\n",
                   "second", &pressed);
  CHECK(code == 0);
  CHECK(start_read(START_DIR "/second.txt").find("window \"About Halcyra\"") != std::string::npos);
  CHECK(pressed.seen && pressed.clicked);
  CHECK(pressed.last - pressed.first < 1000);
  std::string second_main = start_read(START_DIR "/second_main.txt");
  CHECK(second_main.find("Stdy_003") != std::string::npos);
  CHECK(stat(START_DIR "/Stdy_002/s.hct", &made) == 0);
  // "&Assistant" is refused without a study and reports that no Assistant
  // window is there with one.
  std::string no_study = start_read(START_DIR "/no_study.txt");
  CHECK(no_study.find("window \"Halcyra\"") != std::string::npos);
  CHECK(no_study.find("An assistant needs to be created.") == std::string::npos);
  std::string assistant = start_read(START_DIR "/assistant.txt");
  CHECK(assistant.find("An assistant needs to be created.") != std::string::npos);
  if (wtest::failures)
    dprintf(report_fd, "pressed splash seen for %lu ms\nsecond main dump:\n%s\n",
            static_cast<unsigned long>(pressed.last - pressed.first), second_main.c_str());

  // A study archive named on the command line opens at the start, and the
  // framework's recent-file list goes to "Halcyra.ini" of the application
  // directory at the exit.
  // With "StudiesDirectory" set the process starts in that directory: a
  // bare file name given to Open is found there.
  // Empty study archives: two empty icon lists, zoom 0, no assistant.
  const std::string empty_archive(12, '\0');
  std::ofstream(START_DIR "/Churn.hcs") << empty_archive;
  mkdir(START_DIR "/studies", 0755);
  std::ofstream(START_DIR "/studies/Opened.hcs") << empty_archive;
  std::ofstream(START_DIR "/app/halcyra.app", std::ios::app)
      << "StudiesDirectory\t" << start_dos(START_DIR "/studies") << "\r\n";
  code = start_run("wait 300\n"
                   "dump " START_DIR "/third.txt\n"
                   "answer * 1 file=Opened.hcs\n"
                   "command 57601\n"
                   "wait 300\n"
                   "dump " START_DIR "/opened.txt\n"
                   "close\n",
                   "third", nullptr, start_dos(START_DIR "/Churn.hcs"));
  CHECK(code == 0);
  std::string third = start_read(START_DIR "/third.txt");
  CHECK(third.find("window \"Halcyra - [Churn.hcs]\"") != std::string::npos);
  std::string opened = start_read(START_DIR "/opened.txt");
  CHECK(opened.find("window \"Halcyra - [Opened.hcs]\"") != std::string::npos);
  std::string ini = start_read(START_DIR "/app/Halcyra.ini");
  CHECK(ini.find("[Recent File List]") != std::string::npos);
  // (The framework keeps the name as the dialog gave it.)
  CHECK(ini.find("File1=Opened.hcs\n") != std::string::npos);
  CHECK(ini.find("File2=" + start_dos(START_DIR "/Churn.hcs")) != std::string::npos);
  if (wtest::failures)
    dprintf(report_fd, "third dump:\n%s\nopened dump:\n%s\nHalcyra.ini:\n%s\nlog:\n%s\n", third.c_str(),
            opened.c_str(), ini.c_str(), start_read(START_DIR "/third.log").c_str());
  // A fresh settings file: the Welcome dialog again, "&Open An Existing
  // Study" with the box left set opens the study chosen in the Open
  // dialog, and nothing stores a 0 for the dialog.
  std::remove(START_DIR "/app/halcyra.app");
  code = start_run("wait 300\n"
                   "answer * 1 file=" + start_dos(START_DIR "/Churn.hcs") + "\n"
                   "click 1177\n"
                   "wait 500\n"
                   "dump " START_DIR "/fourth.txt\n"
                   "close\n",
                   "fourth");
  CHECK(code == 0);
  std::string fourth = start_read(START_DIR "/fourth.txt");
  CHECK(fourth.find("window \"Halcyra - [Churn.hcs]\"") != std::string::npos);
  CHECK(start_read(START_DIR "/app/halcyra.app").find("WelcomeAtStartup\t0") == std::string::npos);
  if (wtest::failures)
    dprintf(report_fd, "fourth dump:\n%s\nlog:\n%s\n", fourth.c_str(), start_read(START_DIR "/fourth.log").c_str());
  dprintf(report_fd, "screenshot: %s\n", START_DIR "/main.bmp");
  return wtest::failures;
}

// The checks run in place of the start-up; the exit code says how they went.
class StartTestApp : public CWinApp {
public:
  int failures = 0;
  StartTestApp() : CWinApp("Start checks") {}
  BOOL InitInstance() override {
    failures = start_checks();
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_halcyra_start", failures);
    return failures ? 1 : 0;
  }
};

StartTestApp start_app;

} // namespace
