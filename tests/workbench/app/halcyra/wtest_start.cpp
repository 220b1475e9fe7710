// The workbench program started by a script as the user would meet it:
// the splash picture centred and gone within 3 seconds; with a fresh
// application directory the Welcome dialog comes up over the middle of the
// main window, its menu and tool bar left in view (the screen kept as it
// is then); its box cleared and
// "Create &New Study" pressed, a study window opens and "WelcomeAtStartup"
// 0 is in halcyra.app after the exit; "&Data Flow" twice collapses the
// frame and restores its height; About shows the version; Help Contents
// without a help file ends in the framework's prompt naming the file looked
// for; a screenshot of the
// main frame is kept. A study named on the command line whose statistics
// object cannot be read opens after an error box naming the object's file,
// with no Welcome dialog, and is in the recent list while the program runs;
// one whose index cannot be read leaves the program running after its
// error box and stays in the recent list, while an entry whose archive is
// gone leaves the list with a message. A second start with that settings file shows no
// Welcome dialog, its splash picture goes at once when pressed, two new
// studies each open maximised, the Assistant window beside the main window
// lists the 14 steps of the classification assistant (screenshot) under
// its title, whole in the caption (wtest_caption.h), and
// "&Assistant" is refused without a study and hides the Assistant window
// with one. A third start opens
// the study archive named on its command line and lists it in the
// framework's "Halcyra.ini" of the application directory. Further starts
// save a study ("StudyDoc.hcs" with its zoom, "study.hc"), reopen it from
// the recent files with its zoom and step states, merge another study's
// models into it; refuse a new study inside it; a second study saved: both
// in the Study menu, newest first, "&Reports..." opening the Report Settings
// sheet, a study already open activated by its entry and not opened twice, a
// saved study closed without a question; report a save that cannot write its
// archive, ask at Close naming the study, copy it with Save As (retitled;
// an unreadable file gives 419 and the study stays), and delete its files.
// In a new study "Add Table..." adds a tab file's table that "&Tables..."
// then lists.
#include "appframe.h"
#include "hcres.h"

#include "../../../gui/wtest_util.h"
#include "../../../scratch_dir.h"
#include "wtest_caption.h"
#include "../../../support/files.h"

#include "hcaccountant.h"
#include "hcexample.h"
#include "hcfield.h"
#include "hcsettings.h"
#include "hcstudy.h"

#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

namespace {

using wtest::report_fd;

// The folder the program runs in: a scratch folder start_checks makes and
// removes. The screenshots are kept in START_ART, overwritten at each run.
std::string start_dir;
#define START_ART TEST_ARTEFACT_DIR "/halcyra_start"

// Height of a screenshot (from its bitmap header), -1 when unreadable.
int start_bmp_height(const std::string &path) {
  std::string b = test_support::file_bytes(path);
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

// The save question at the exit is answered while the script still runs:
// a step after "close" keeps it running until the program has ended.
// The Assistant window as another process sees it: its title and the
// texts of its row labels (controls 0 to 19); a screenshot is kept once.
struct StartAssistant {
  bool seen = false;
  int rows = 0;
  std::string first_row;
  std::string shot;
  bool shot_taken = false;
  DWORD full_at = 0;
  std::string description;
  CaptionRoom title; // its title's room in the caption, once every row is filled
  // Once every row is filled: whether the main window of the same program
  // (not maximised) was seen beside it, and whether their rectangles met.
  bool beside_seen = false;
  bool covers_main = false;
  RECT mine = {}, main = {};
};

// The main window of the Assistant window's program: "Halcyra" and what
// its document adds to the caption.
struct StartMainOf {
  DWORD process = 0;
  HWND main = nullptr;
};

BOOL CALLBACK start_find_main(HWND h, LPARAM lp) {
  auto *m = reinterpret_cast<StartMainOf *>(lp);
  char title[128] = "";
  GetWindowTextA(h, title, sizeof title);
  DWORD process = 0;
  GetWindowThreadProcessId(h, &process);
  if (process == m->process && IsWindowVisible(h) && std::strncmp(title, "Halcyra", 7) == 0) {
    m->main = h;
    return FALSE;
  }
  return TRUE;
}

// A shown window of exactly that title.
bool start_shown_titled(HWND h, const char *wanted) {
  char title[64] = "";
  GetWindowTextA(h, title, sizeof title);
  return IsWindowVisible(h) && std::strcmp(title, wanted) == 0;
}

BOOL CALLBACK start_find_assistant(HWND h, LPARAM lp) {
  auto *a = reinterpret_cast<StartAssistant *>(lp);
  if (!start_shown_titled(h, "Classification Assistant"))
    return TRUE;
  int rows = 0;
  std::string first;
  for (int id = 0; id < 20; ++id) {
    char text[128] = "";
    // Labels come before the pictures of the same id.
    HWND label = GetDlgItem(h, id);
    if (label && GetWindowTextA(label, text, sizeof text) > 0) {
      ++rows;
      if (id == 0)
        first = text;
    }
  }
  if (rows >= a->rows) {
    a->rows = rows;
    a->first_row = first;
  }
  if (rows == 14) {
    a->title = caption_room(h);
    StartMainOf of;
    GetWindowThreadProcessId(h, &of.process);
    EnumWindows(start_find_main, reinterpret_cast<LPARAM>(&of));
    if (of.main && !IsZoomed(of.main) && !IsIconic(of.main)) {
      RECT mine, main, both;
      GetWindowRect(h, &mine);
      GetWindowRect(of.main, &main);
      a->beside_seen = true;
      a->covers_main = a->covers_main || IntersectRect(&both, &mine, &main);
      a->mine = mine;
      a->main = main;
    }
  }
  // Pictured once every row is filled, a moment after the last one; then
  // the mouse over row 1 shows that step's description.
  if (rows == 14 && !a->shot.empty() && !a->shot_taken) {
    if (!a->full_at)
      a->full_at = GetTickCount();
    else if (GetTickCount() - a->full_at > 300)
      a->shot_taken = wtest_save_window_bmp(h, a->shot.c_str());
  } else if (a->shot_taken && a->description.empty()) {
    PostMessageA(h, WM_MOUSEMOVE, 0, MAKELPARAM(50, 12 + 24 + 5));
    char text[512] = "";
    if (HWND line = GetDlgItem(h, 0xFFFF))
      GetWindowTextA(line, text, sizeof text);
    a->description = text;
  }
  a->seen = a->seen || rows > 0;
  return FALSE;
}

// Runs the program with the script, watching for the splash picture (and
// the Assistant window) until the program ends; its exit code.
// The Welcome dialog as another process sees it while it is up: its
// rectangle beside the main window's menu and tool bar (all that lies above
// the MDI client), and the screen at that moment, kept once.
struct StartWelcome {
  bool seen = false;
  bool covers_bars = false;
  RECT dialog = {}, client = {};
  std::string shot;
  bool shot_taken = false;
};
StartWelcome *start_welcome_watch = nullptr;

BOOL CALLBACK start_find_welcome(HWND h, LPARAM lp) {
  auto *w = reinterpret_cast<StartWelcome *>(lp);
  if (!start_shown_titled(h, "Welcome To Halcyra"))
    return TRUE;
  StartMainOf of;
  GetWindowThreadProcessId(h, &of.process);
  EnumWindows(start_find_main, reinterpret_cast<LPARAM>(&of));
  HWND client = of.main ? FindWindowExA(of.main, nullptr, "MDIClient", nullptr) : nullptr;
  RECT main_rect;
  if (!client || !GetWindowRect(h, &w->dialog) || !GetWindowRect(client, &w->client) ||
      !GetWindowRect(of.main, &main_rect))
    return FALSE;
  w->seen = true;
  // The band of the menu and tool bar: the main window's width, from its
  // top down to the client.
  RECT bars = {main_rect.left, main_rect.top, main_rect.right, w->client.top}, met;
  w->covers_bars = w->covers_bars || IntersectRect(&met, &bars, &w->dialog);
  if (!w->shot_taken && !w->shot.empty())
    w->shot_taken = wtest_command_output("import -window root '" + w->shot + "' 2>&1; echo $?") == "0\n";
  return FALSE;
}

int start_run(const std::string &script_text, const std::string &name, StartSplash *splash = nullptr,
              const std::string &argument = "", StartAssistant *assistant = nullptr) {
  std::string script = start_dir + "/" + name + ".txt";
  std::ofstream(script) << script_text;
  std::string command = "cd " + start_dir + " && HALCYRA_PROFILE=" + start_dir + "/win.ini APPFRAME_SCRIPT=" + script +
                        " " HALCYRA_EXE " " + (argument.empty() ? "" : "'" + argument + "'") + " >" + start_dir + "/" +
                        name + ".log 2>&1; echo $?";
  FILE *p = popen(command.c_str(), "r");
  if (!p)
    return -1;
  DWORD start = GetTickCount();
  while ((splash || assistant || start_welcome_watch) && GetTickCount() - start < 6000) {
    if (assistant)
      EnumWindows(start_find_assistant, reinterpret_cast<LPARAM>(assistant));
    if (start_welcome_watch)
      EnumWindows(start_find_welcome, reinterpret_cast<LPARAM>(start_welcome_watch));
    if (!splash) {
      Sleep(5);
      continue;
    }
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

bool start_exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A study whose statistics object cannot be read (two equal texts in its
// record), made in dir by the class library, with an empty study archive.
bool start_damaged_study(const std::string &dir) {
  if (mkdir(dir.c_str(), 0755) != 0)
    return false;
  std::string file;
  {
    HCAppSettings settings;
    HCStudyManager study;
    study.setPath((dir + "/").c_str());
    study.setDefaultSettings(&settings);
    long colour = -1, id = -1;
    study.getTopic()->generateStringField(colour, "colour", 1, HC_VIEW_SOURCE);
    HCAccountant *a = HCAccountant::create();
    if (study.addAccountant(a, id) != 0)
      return false;
    a->setName("Default");
    HCINT32Array ids;
    ids.insert(static_cast<INT32>(colour));
    a->setFields(ids, 0);
    for (const char *c : {"zzq1", "zzq2"}) {
      HCExample ex;
      ex.add(HCValue(colour, c, ""));
      a->addExample(ex, 1);
    }
    if (study.save() != 0)
      return false;
    file = dir + "/" + HCObject::baseFileNameOf(id).data() + HC_OBJECT_FILE_EXT;
    study.deleteObjects();
  }
  std::string bytes = test_support::file_bytes(file);
  size_t at = bytes.find("zzq2");
  if (at == std::string::npos || std::remove(file.c_str()) != 0)
    return false;
  bytes.replace(at, 4, "zzq1");
  std::ofstream(file, std::ios::binary) << bytes;
  std::ofstream(dir + "/StudyDoc.hcs", std::ios::binary) << std::string(12, '\0');
  return true;
}

// The shown main window of the program with a study open.
BOOL CALLBACK start_find_study_main(HWND h, LPARAM lp) {
  char title[64] = "";
  GetWindowTextA(h, title, sizeof title);
  if (!IsWindowVisible(h) || std::strncmp(title, "Halcyra - [", 11) != 0)
    return TRUE;
  *reinterpret_cast<HWND *>(lp) = h;
  return FALSE;
}

// A study named on the command line whose statistics cannot be read: the
// error box names the object's file in its message; after OK the program
// runs on with the study open and no Welcome dialog (the settings would
// show it); the recent list is in "Halcyra.ini" while the program still
// runs (the test closes it once it has seen the entry).
void start_damaged_checks() {
  const std::string study = start_dir + "/damaged";
  CHECK(start_damaged_study(study));
  std::remove((start_dir + "/app/halcyra.app").c_str());
  std::remove((start_dir + "/app/Halcyra.ini").c_str());
  const std::string archive = test_support::dos_path(study + "/StudyDoc.hcs");
  const std::string script = start_dir + "/damaged.txt";
  std::ofstream(script) << "waitfor 30000 =Error\n"
                           "dump " + start_dir + "/damaged_error.txt\n"
                           "click 1\n"
                           "waitfor 30000 Halcyra - [\n"
                           "dump " + start_dir + "/damaged_main.txt\n"
                           "answer * 7\n"
                           "answer * 7\n"
                           "ended 30000\n";
  const std::string command = "cd " + start_dir + " && HALCYRA_PROFILE=" + start_dir + "/win.ini APPFRAME_SCRIPT=" +
                              script + " timeout 60 " HALCYRA_EXE " '" + archive + "' >" + start_dir +
                              "/damaged.log 2>&1; echo $?";
  FILE *p = popen(command.c_str(), "r");
  CHECK(p != nullptr);
  if (!p)
    return;
  // Until the program ends (its exit code comes down the pipe), look for
  // the study in the recent list.
  bool listed_while_running = false, closed = false;
  const std::string entry = "File1=" + archive;
  for (;;) {
    pollfd fd{fileno(p), POLLIN, 0};
    if (poll(&fd, 1, 50) != 0)
      break;
    if (!listed_while_running &&
        test_support::file_bytes(start_dir + "/app/Halcyra.ini").find(entry) != std::string::npos)
      listed_while_running = true;
    // Seen while it runs, the program is closed once its main window is
    // written down.
    if (listed_while_running && !closed && !test_support::file_bytes(start_dir + "/damaged_main.txt").empty()) {
      HWND main_window = nullptr;
      EnumWindows(start_find_study_main, reinterpret_cast<LPARAM>(&main_window));
      if (main_window)
        closed = PostMessageA(main_window, WM_CLOSE, 0, 0) != 0;
    }
  }
  char out[64] = "";
  if (!std::fgets(out, sizeof out, p))
    out[0] = '\0';
  pclose(p);
  const int code = std::atoi(out);
  CHECK(code == 0);
  const std::string error = test_support::file_bytes(start_dir + "/damaged_error.txt");
  const std::string main = test_support::file_bytes(start_dir + "/damaged_main.txt");
  const std::string log = test_support::file_bytes(start_dir + "/damaged.log");
  CHECK(error.find("window \"Error\"") != std::string::npos);
  CHECK(error.find("00050000.hcx") != std::string::npos);
  CHECK(error.find("File for  is") == std::string::npos);
  CHECK(main.find("window \"Halcyra - [" + test_support::dos_path(study)) != std::string::npos);
  CHECK(log.find("script:") == std::string::npos);
  CHECK(listed_while_running);
  // The damaged file is left as it was.
  CHECK(test_support::file_bytes(study + "/00050000.hcx").find("zzq1") != std::string::npos);
  if (wtest::failures)
    dprintf(report_fd, "damaged: exit %d, listed while running %d\nerror:\n%s\nmain:\n%s\nlog:\n%s\n", code,
            listed_while_running ? 1 : 0, error.c_str(), main.c_str(), log.c_str());
  for (const std::string &name : {"study.hc", "00020000.hcx", "00050000.hcx", "StudyDoc.hcs"})
    std::remove((study + "/" + name).c_str());
  rmdir(study.c_str());
}

// A study whose index cannot be read: named on the command line, its error
// box is answered and the program runs on without a study; opened from the
// recent list it fails the same way and stays listed. A recent entry whose
// archive is gone is taken off the list with a message, the first and only
// box, before any window is made for it.
void start_unreadable_checks() {
  const std::string study = start_dir + "/unreadable";
  CHECK(mkdir(study.c_str(), 0755) == 0);
  std::ofstream(study + "/study.hc", std::ios::binary) << std::string("\x01\x01\x05", 3);
  std::ofstream(study + "/StudyDoc.hcs", std::ios::binary) << std::string(12, '\0');
  const std::string archive = test_support::dos_path(study + "/StudyDoc.hcs");
  const std::string gone = test_support::dos_path(start_dir + "/gone/StudyDoc.hcs");
  std::ofstream(start_dir + "/app/halcyra.app", std::ios::trunc) << "Name\tValue\r\nWelcomeAtStartup\t0\r\n";
  std::ofstream(start_dir + "/app/Halcyra.ini", std::ios::trunc)
      << "[Recent File List]\nFile1=" << gone << "\nFile2=" << archive << "\n";
  int code = start_run("waitfor 30000 =Error\n"
                       "click 1\n"
                       "waitfor 30000 =Halcyra\n"
                       "dump " + start_dir + "/unreadable_main.txt\n"
                       + wtest_command(ID_FILE_MRU_FILE2) +
                       "waitfor 30000 =Error\n"
                       "click 1\n"
                       "waitfor 30000 =Halcyra\n"
                       // The program's own message (a text, id 0) is the
                       // first box: no failed open, no window before it.
                       "answer 0 1\n"
                       + wtest_command(ID_FILE_MRU_FILE1) +
                       "answered 30000\n"
                       "waitfor 30000 =Halcyra\n"
                       "dump " + start_dir + "/gone_main.txt\n"
                       "menu " + start_dir + "/unreadable_menu.txt\n"
                       "close\n"
                       "ended 30000\n",
                       "unreadable", nullptr, archive);
  CHECK(code == 0);
  const std::string log = test_support::file_bytes(start_dir + "/unreadable.log");
  const std::string main = test_support::file_bytes(start_dir + "/unreadable_main.txt");
  const std::string menu = test_support::file_bytes(start_dir + "/unreadable_menu.txt");
  const std::string ini = test_support::file_bytes(start_dir + "/app/Halcyra.ini");
  CHECK(log.find("script:") == std::string::npos);
  CHECK(main.rfind("window \"Halcyra\"\n", 0) == 0);
  // After the study that is gone: the main window alone, no study window.
  const std::string gone_main = test_support::file_bytes(start_dir + "/gone_main.txt");
  CHECK(gone_main.rfind("window \"Halcyra\"\n", 0) == 0);
  // The unreadable study stays listed, the one that is gone does not.
  CHECK(menu.find("unreadable\\StudyDoc.hcs") != std::string::npos);
  CHECK(menu.find("gone\\StudyDoc.hcs") == std::string::npos);
  CHECK(ini.find(archive) != std::string::npos && ini.find(gone) == std::string::npos);
  if (wtest::failures)
    dprintf(report_fd, "unreadable: exit %d\nmain:\n%s\nmenu:\n%s\nHalcyra.ini:\n%s\nlog:\n%s\n", code, main.c_str(),
            menu.c_str(), ini.c_str(), log.c_str());
  for (const std::string &name : {"study.hc", "StudyDoc.hcs"})
    std::remove((study + "/" + name).c_str());
  rmdir(study.c_str());
}

// Save, reopen from the recent files, a failed save, Close, Save As with a
// good and an unreadable study, and Delete, each a start of the program.
int start_study_checks() {
  const std::string dir = start_dir + "/sdoc";
  const std::string study = dir + "/Stdy_001";
  CHECK(mkdir(dir.c_str(), 0700) == 0);
  std::ofstream(start_dir + "/app/halcyra.app", std::ios::trunc)
      << "Name\tValue\r\nWelcomeAtStartup\t0\r\nStudiesDirectory\t" << test_support::dos_path(dir) << "\r\n";
  std::remove((start_dir + "/app/Halcyra.ini").c_str());

  // New, Add Model, Shrink All, Save; then Save As into "Copy": the copy
  // holds every file and the window is titled with it.
  int code = start_run("answer 162 1 1120=0\n"
                       + wtest_command(ID_FILE_NEW) +
                       "wait 1500\n"
                       + wtest_command(ID_HC_ADD_MODEL) +
                       "wait 200\n"
                       + wtest_command(ID_HC_SHRINK_ALL) +
                       "wait 200\n"
                       + wtest_command(ID_FILE_SAVE) +
                       "wait 500\n"
                       "answer * 1 file=" + test_support::dos_path(dir + "/Copy") + "\n"
                       + wtest_command(ID_FILE_SAVE_AS) +
                       "wait 1000\n"
                       "dump " + start_dir + "/saved_as.txt\n"
                       "answer * 7\n"
                       "close\n"
                       "ended 30000\n",
                       "save");
  CHECK(code == 0);
  std::string archive = test_support::file_bytes(study + "/StudyDoc.hcs");
  // One model icon (the first of the process: number 100) placed in band
  // 0, column 1 and shrunk once: (195, 60, 295, 180) times 0.75; its model
  // id; no task icon; zoom -1; kind 1.
  auto le32 = [](int32_t v) {
    std::string b;
    for (int i = 0; i < 4; ++i)
      b += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return b;
  };
  const std::string icon = std::string("\x01\0\xff\xff\0\0\x09\0", 8) + "CGUIModel" + le32(146) + le32(45) +
                           le32(221) + le32(135) + le32(100);
  const std::string tail = std::string("\0\0", 2) + le32(-1) + le32(1);
  CHECK(archive.size() > icon.size() + 4 + tail.size());
  CHECK(archive.compare(0, icon.size(), icon) == 0);
  CHECK(archive.compare(icon.size() + 4, tail.size(), tail) == 0);
  CHECK(start_exists(study + "/study.hc"));
  CHECK(start_exists(study + "/s.hct"));
  CHECK(test_support::file_bytes(dir + "/Copy/StudyDoc.hcs") == archive);
  CHECK(start_exists(dir + "/Copy/study.hc"));
  std::string saved_as = test_support::file_bytes(start_dir + "/saved_as.txt");
  CHECK(saved_as.find("window \"Halcyra - [" + test_support::dos_path(dir + "/Copy") + "\\]\"") != std::string::npos);
  std::string ini = test_support::file_bytes(start_dir + "/app/Halcyra.ini");
  CHECK(ini.find("File1=" + test_support::dos_path(study + "/StudyDoc.hcs")) != std::string::npos);
  if (wtest::failures)
    dprintf(report_fd, "saved as:\n%s\nHalcyra.ini:\n%s\nlog:\n%s\n", saved_as.c_str(), ini.c_str(),
            test_support::file_bytes(start_dir + "/save.log").c_str());

  // With the study open, a new study inside its folder is refused (the
  // program hands the check its open studies): the refusal comes, the New
  // Study dialog stays for another choice and is cancelled, and nothing is
  // made inside the open study.
  code = start_run("wait 500\n"
                   "answer 162 1 1055=" + test_support::dos_path(study + "/Inner") + "\n"
                   "answer 424 1\n"
                   + wtest_command(ID_FILE_NEW) +
                   "wait 1000\n"
                   "dump " + start_dir + "/nested.txt\n"
                   "click 2\n"
                   "wait 300\n"
                   "answered\n"
                   "answer * 7\n"
                   "close\n"
                   "ended 30000\n",
                   "nested", nullptr, test_support::dos_path(study + "/StudyDoc.hcs"));
  CHECK(code == 0);
  CHECK(!start_exists(study + "/Inner"));
  std::string nested_log = test_support::file_bytes(start_dir + "/nested.log");
  CHECK(nested_log.find("script:") == std::string::npos);
  std::string nested = test_support::file_bytes(start_dir + "/nested.txt");
  CHECK(nested.find("1055 Edit") != std::string::npos);
  if (wtest::failures)
    dprintf(report_fd, "nested study:\n%s\nlog:\n%s\n", nested.c_str(), nested_log.c_str());

  // Reopened from the recent files and saved again: the same archive, so
  // the zoom and the step states came back.
  std::remove((study + "/StudyDoc.hcs").c_str());
  std::ofstream(study + "/StudyDoc.hcs", std::ios::binary) << archive;
  code = start_run(wtest_command(ID_FILE_MRU_FILE1) +
                   "wait 1000\n"
                   "dump " + start_dir + "/reopened.txt\n"
                   + wtest_command(ID_FILE_SAVE) +
                   "wait 500\n"
                   "answer * 1 file=" + test_support::dos_path(dir + "/Copy/StudyDoc.hcs") + "\n"
                   + wtest_command(ID_HC_STUDY_MERGE) +
                   "wait 800\n"
                   "dump " + start_dir + "/merged.txt\n"
                   "click 1\n"
                   "wait 300\n"
                   "answer * 7\n"
                   "close\n"
                   "ended 30000\n",
                   "reopen");
  CHECK(code == 0);
  CHECK(test_support::file_bytes(start_dir + "/reopened.txt").find("window \"Halcyra - [" + test_support::dos_path(study) + "\\]\"") !=
        std::string::npos);
  CHECK(test_support::file_bytes(study + "/StudyDoc.hcs") == archive);
  // Merging the copy, whose "New Model" has a namesake here.
  std::string merged = test_support::file_bytes(start_dir + "/merged.txt");
  CHECK(merged.find("The models have been successfully merged.") != std::string::npos);
  if (wtest::failures)
    dprintf(report_fd, "merge:\n%s\n", merged.c_str());

  // A second study saved: the Study menu lists both archives, the newest
  // first, and "&Reports..." is enabled and opens the Report Settings
  // sheet. The second entry opens the first study; each entry of a study
  // already open activates its window, none opens a second copy. The
  // active study saved and closed: nothing is asked.
  code = start_run("answer 162 1 1120=0\n"
                   + wtest_command(ID_FILE_NEW) +
                   "wait 1500\n"
                   + wtest_command(ID_FILE_SAVE) +
                   "wait 500\n"
                   "menu " + start_dir + "/recent_menu.txt\n"
                   + wtest_command(ID_HC_REPORTS) +
                   "wait 800\n"
                   "dump " + start_dir + "/reports.txt\n"
                   "click 2\n"
                   "wait 300\n"
                   + wtest_command(ID_FILE_MRU_FILE2) +
                   "wait 1000\n"
                   + wtest_command(ID_FILE_MRU_FILE1) +
                   "wait 500\n"
                   + wtest_command(ID_FILE_MRU_FILE2) +
                   "wait 500\n"
                   "dump " + start_dir + "/recent_active.txt\n"
                   "menu " + start_dir + "/recent_windows.txt\n"
                   + wtest_command(ID_FILE_SAVE) +
                   "wait 500\n"
                   + wtest_command(ID_FILE_CLOSE) +
                   "wait 800\n"
                   "dump " + start_dir + "/closed_unasked.txt\n"
                   // The first study saved last: first in the list again.
                   + wtest_command(ID_FILE_SAVE) +
                   "wait 500\n"
                   "answer * 7\n"
                   "close\n"
                   "ended 30000\n",
                   "recent");
  CHECK(code == 0);
  // The new study takes the next free number (the refused one above may
  // have used one): it is the one study folder besides the first.
  std::string second;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (std::strncmp(e->d_name, "Stdy_", 5) == 0 && std::strcmp(e->d_name, "Stdy_001") != 0)
        second = second.empty() ? dir + "/" + e->d_name : std::string("several");
    closedir(d);
  }
  CHECK(!second.empty() && second != "several");
  const std::string second_name = second.substr(second.rfind('/') + 1);
  CHECK(start_exists(second + "/StudyDoc.hcs"));
  std::string recent_menu = test_support::file_bytes(start_dir + "/recent_menu.txt");
  auto menu_item = [](const std::string &menu, unsigned id) {
    size_t at = menu.find("\t" + std::to_string(id) + "\t");
    return at == std::string::npos ? std::string() : menu.substr(at, menu.find('\n', at) - at);
  };
  std::string first_item = menu_item(recent_menu, ID_FILE_MRU_FILE1), second_item = menu_item(recent_menu, ID_FILE_MRU_FILE2);
  CHECK(first_item.find("&1 ") != std::string::npos &&
        first_item.find("\\" + second_name + "\\StudyDoc.hcs") != std::string::npos);
  CHECK(second_item.find("&2 ") != std::string::npos &&
        second_item.find("\\Stdy_001\\StudyDoc.hcs") != std::string::npos);
  CHECK(first_item.find("(disabled)") == std::string::npos && second_item.find("(disabled)") == std::string::npos);
  std::string reports_item = menu_item(recent_menu, ID_HC_REPORTS);
  CHECK(!reports_item.empty() && reports_item.find("(disabled)") == std::string::npos);
  CHECK(test_support::file_bytes(start_dir + "/reports.txt").find("window \"Report Settings\"") != std::string::npos);
  // The last entry used activated the second study, already open.
  CHECK(test_support::file_bytes(start_dir + "/recent_active.txt").find("window \"Halcyra - [" + test_support::dos_path(second) + "\\]\"") !=
        std::string::npos);
  // Each study is open once: one window of each in the Window menu.
  std::string windows = test_support::file_bytes(start_dir + "/recent_windows.txt");
  auto count = [&windows](const std::string &text) {
    int n = 0;
    std::istringstream lines(windows);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("&Window\t", 0) == 0 && line.find(text) != std::string::npos)
        ++n;
    return n;
  };
  CHECK(count(test_support::dos_path(study) + "\\") == 1);
  CHECK(count(test_support::dos_path(second) + "\\") == 1);
  std::string closed = test_support::file_bytes(start_dir + "/closed_unasked.txt");
  CHECK(closed.find("Save changes") == std::string::npos);
  CHECK(closed.find("window \"Halcyra - [" + test_support::dos_path(second)) == std::string::npos);
  if (wtest::failures)
    dprintf(report_fd, "recent menu:\n%s\nwindows:\n%s\nclosed:\n%s\nlog:\n%s\n", recent_menu.c_str(),
            windows.c_str(), closed.c_str(), test_support::file_bytes(start_dir + "/recent.log").c_str());

  // A save whose archive cannot be written reports it; Close asks.
  mkdir((study + "/StudyDoc.hcs.~sav").c_str(), 0755);
  code = start_run(wtest_command(ID_FILE_MRU_FILE1) +
                   "wait 1000\n"
                   + wtest_command(ID_FILE_SAVE) +
                   "wait 500\n"
                   "dump " + start_dir + "/save_failed.txt\n"
                   "click 1\n"
                   "wait 300\n"
                   + wtest_command(ID_FILE_CLOSE) +
                   "wait 500\n"
                   "dump " + start_dir + "/close_asks.txt\n"
                   "click 7\n"
                   "wait 300\n"
                   "close\n"
                   "ended 30000\n",
                   "save_failed");
  CHECK(code == 0);
  std::string save_failed = test_support::file_bytes(start_dir + "/save_failed.txt");
  CHECK(save_failed.find("could not be written") != std::string::npos);
  CHECK(test_support::file_bytes(study + "/StudyDoc.hcs") == archive);
  std::string close_asks = test_support::file_bytes(start_dir + "/close_asks.txt");
  // The question names the study.
  CHECK(close_asks.find("Save changes to the study " + test_support::dos_path(study) + "?") != std::string::npos);
  if (wtest::failures)
    dprintf(report_fd, "save failed:\n%s\nclose asks:\n%s\n", save_failed.c_str(), close_asks.c_str());
  rmdir((study + "/StudyDoc.hcs.~sav").c_str());

  // Save As from a study holding a file that cannot be read: 419, and the
  // study stays where it was.
  symlink((dir + "/no-such-file").c_str(), (dir + "/Copy/broken").c_str());
  code = start_run("answer * 1 file=" + test_support::dos_path(dir + "/Copy2") + "\n"
                   + wtest_command(ID_FILE_SAVE_AS) +
                   "wait 1000\n"
                   "dump " + start_dir + "/save_as_failed.txt\n"
                   "click 1\n"
                   "wait 300\n"
                   "dump " + start_dir + "/stayed.txt\n"
                   "answer * 7\n"
                   "close\n"
                   "ended 30000\n",
                   "save_as_failed", nullptr, test_support::dos_path(dir + "/Copy/StudyDoc.hcs"));
  CHECK(code == 0);
  std::string save_as_failed = test_support::file_bytes(start_dir + "/save_as_failed.txt");
  CHECK(save_as_failed.find("An error occurred while processing the Save As command.") != std::string::npos);
  CHECK(test_support::file_bytes(start_dir + "/stayed.txt").find("window \"Halcyra - [" + test_support::dos_path(dir + "/Copy") + "\\]\"") !=
        std::string::npos);
  if (wtest::failures)
    dprintf(report_fd, "save as failed:\n%s\n", save_as_failed.c_str());

  // Delete: the files of the study directory go, the directory stays; the
  // message afterwards names what stayed (a file the user put there).
  std::ofstream(study + "/notes.txt") << "the user's\n";
  code = start_run("wait 500\n"
                   "answer 420 6\n"
                   + wtest_command(ID_HC_STUDY_DELETE) +
                   "wait 1000\n"
                   "dump " + start_dir + "/deleted.txt\n"
                   "click 1\n"
                   "wait 300\n"
                   "close\n"
                   "ended 30000\n",
                   "delete", nullptr, test_support::dos_path(study + "/StudyDoc.hcs"));
  CHECK(code == 0);
  const std::string deleted = test_support::file_bytes(start_dir + "/deleted.txt");
  CHECK(deleted.find("The study was deleted.") != std::string::npos);
  CHECK(deleted.find("notes.txt") != std::string::npos);
  if (wtest::failures)
    dprintf(report_fd, "after delete:\n%s\n", deleted.c_str());
  CHECK(test_support::file_bytes(study + "/notes.txt") == "the user's\n");
  std::remove((study + "/notes.txt").c_str());
  CHECK(start_exists(study));
  CHECK(!start_exists(study + "/StudyDoc.hcs"));
  CHECK(!start_exists(study + "/study.hc"));
  CHECK(!start_exists(study + "/s.hct"));
  CHECK(start_exists(dir + "/Copy/study.hc"));
  return wtest::failures;
}

int start_checks() {
  ScratchDir scratch("halcyra_start.");
  CHECK(scratch.ok());
  CHECK(wtest_artefact_folder("halcyra_start"));
  if (!scratch.ok())
    return wtest::failures;
  start_dir = scratch.path();
  CHECK(mkdir((start_dir + "/app").c_str(), 0700) == 0);
  // A screenshot left by an earlier run must not stand in for this run's.
  for (const char *shot : {"main", "collapsed", "restored", "assistant"})
    std::remove((std::string(START_ART "/") + shot + ".bmp").c_str());
  // The application directory in DOS form, as the program shows it.
  std::ofstream(start_dir + "/win.ini") << "[Halcyra]\nHC Directory=" << test_support::dos_path(start_dir + "/app") << "\n";

  StartSplash splash;
  StartWelcome welcome_seen;
  welcome_seen.shot = START_ART "/welcome.png";
  std::remove(welcome_seen.shot.c_str());
  start_welcome_watch = &welcome_seen;
  // The Welcome dialog is already open when the first step runs: it is
  // driven, not answered.
  int code = start_run("wait 300\n"
                       "dump " + start_dir + "/welcome.txt\n"
                       "set 1225 0\n"
                       "answer 162 1 1120=0\n"
                       "click 1176\n"
                       "wait 3500\n"
                       "screenshot " START_ART "/main.bmp\n"
                       "dump " + start_dir + "/main.txt\n"
                       + wtest_command(ID_HC_DATA_FLOW) +
                       "wait 300\n"
                       "screenshot " START_ART "/collapsed.bmp\n"
                       + wtest_command(ID_HC_DATA_FLOW) +
                       "wait 300\n"
                       "screenshot " START_ART "/restored.bmp\n"
                       + wtest_command(ID_HELP) +
                       "wait 500\n"
                       "dump " + start_dir + "/help.txt\n"
                       "click 1\n"
                       "wait 200\n"
                       + wtest_command(ID_APP_ABOUT) +
                       "wait 300\n"
                       "dump " + start_dir + "/about.txt\n"
                       "click 1\n"
                       "wait 200\n"
                       "answer * 7\n"
                       "close\n"
                       "ended 30000\n",
                       "first", &splash);
  start_welcome_watch = nullptr;
  CHECK(code == 0);
  // The Welcome dialog leaves the main window's menu and tool bar in view.
  CHECK(welcome_seen.seen);
  CHECK(!welcome_seen.covers_bars);
  CHECK(welcome_seen.shot_taken);
  if (wtest::failures)
    dprintf(report_fd, "welcome at %ld,%ld-%ld,%ld, client top %ld\n", welcome_seen.dialog.left,
            welcome_seen.dialog.top, welcome_seen.dialog.right, welcome_seen.dialog.bottom, welcome_seen.client.top);
  // Centred on the 1024 x 768 screen, gone within its 3 seconds.
  CHECK(splash.seen);
  CHECK(splash.rect.left == (GetSystemMetrics(SM_CXSCREEN) - 520) / 2);
  CHECK(splash.rect.top == (GetSystemMetrics(SM_CYSCREEN) - 317) / 2);
  CHECK(splash.last - splash.first <= 3100);
  std::string welcome = test_support::file_bytes(start_dir + "/welcome.txt");
  CHECK(welcome.find("window \"Welcome To Halcyra\"") != std::string::npos);
  CHECK(welcome.find("1225 Button 1 \"Show this at startup\"") != std::string::npos);
  CHECK(welcome.find("1178 Button disabled") != std::string::npos);
  std::string main_dump = test_support::file_bytes(start_dir + "/main.txt");
  CHECK(main_dump.find("Halcyra") != std::string::npos);
  // "Create New Study" opened the study proposed in the current directory,
  // titled with its directory.
  CHECK(main_dump.find("Stdy_001") != std::string::npos);
  struct stat made;
  CHECK(stat((start_dir + "/Stdy_001/s.hct").c_str(), &made) == 0 && made.st_size == 100);
  std::string about = test_support::file_bytes(start_dir + "/about.txt");
  CHECK(about.find("window \"About Halcyra\"") != std::string::npos);
  CHECK(about.find("1197 Static 0 \"Halcyra Version 2.1.1-08\"") != std::string::npos);
  // No help file ships: Help Contents ends in the framework's prompt.
  std::string help = test_support::file_bytes(start_dir + "/help.txt");
  CHECK(help.find("window \"Halcyra\"") != std::string::npos);
  CHECK(help.find("Help could not be started.") != std::string::npos);
  // ... and names the help file it looked for.
  CHECK(help.find("The help file " + test_support::dos_path(start_dir + "/app") + "\\hc.hlp is not there.") != std::string::npos);
  int full = start_bmp_height(START_ART "/main.bmp");
  int collapsed = start_bmp_height(START_ART "/collapsed.bmp");
  int restored = start_bmp_height(START_ART "/restored.bmp");
  CHECK(full > 200);
  CHECK(collapsed > 0 && collapsed < full - 100);
  CHECK(restored == full);
  std::string settings = test_support::file_bytes(start_dir + "/app/halcyra.app");
  CHECK(settings.find("WelcomeAtStartup\t0\r\n") != std::string::npos);
  if (wtest::failures)
    dprintf(report_fd, "heights %d %d %d\nmain dump:\n%s\nabout dump:\n%s\nsettings:\n%s\nlog:\n%s\n", full, collapsed,
            restored, main_dump.c_str(), about.c_str(), settings.c_str(),
            test_support::file_bytes(start_dir + "/first.log").c_str());

  // Second start: no Welcome dialog, so the answer for it stays unused and
  // the About dialog is the first modal run.
  // The splash picture is pressed as soon as it shows: it goes at once.
  // Two new studies open maximised, each its own window (the second New
  // asks about the first, No).
  StartSplash pressed;
  pressed.click = true;
  StartAssistant steps;
  steps.shot = START_ART "/assistant.bmp";
  code = start_run(wtest_command(ID_APP_ABOUT) +
                   "wait 300\n"
                   "dump " + start_dir + "/second.txt\n"
                   "click 1\n"
                   "wait 200\n"
                   + wtest_command(ID_HC_ASSISTANT) +
                   "wait 300\n"
                   "dump " + start_dir + "/no_study.txt\n"
                   "answer 162 1 1120=0\n"
                   + wtest_command(ID_FILE_NEW) +
                   "wait 300\n"
                   // The first new study, never saved, is asked about
                   // first; No keeps it open as it is.
                   "answer 61699 7\n"
                   "answer 162 1 1120=0\n"
                   + wtest_command(ID_FILE_NEW) +
                   "wait 1500\n"
                   "dump " + start_dir + "/second_main.txt\n"
                   + wtest_command(ID_HC_ASSISTANT) +
                   "wait 300\n"
                   "dump " + start_dir + "/assistant.txt\n"
                   "answer * 7\n"
                   "answer * 7\n"
                   "close\n"
                   "ended 30000\n",
                   "second", &pressed, "", &steps);
  CHECK(code == 0);
  CHECK(test_support::file_bytes(start_dir + "/second.txt").find("window \"About Halcyra\"") != std::string::npos);
  CHECK(pressed.seen && pressed.clicked);
  CHECK(pressed.last - pressed.first < 1000);
  std::string second_main = test_support::file_bytes(start_dir + "/second_main.txt");
  CHECK(second_main.find("Stdy_003") != std::string::npos);
  CHECK(stat((start_dir + "/Stdy_002/s.hct").c_str(), &made) == 0);
  // "&Assistant" is refused without a study; with one it hides the
  // Assistant window, which listed the 14 steps of the classification
  // assistant.
  std::string no_study = test_support::file_bytes(start_dir + "/no_study.txt");
  CHECK(no_study.find("window \"Halcyra\"") != std::string::npos);
  CHECK(no_study.find("An assistant needs to be created.") == std::string::npos);
  std::string assistant = test_support::file_bytes(start_dir + "/assistant.txt");
  CHECK(assistant.find("An assistant needs to be created.") == std::string::npos);
  CHECK(steps.seen);
  CHECK(steps.rows == 14);
  CHECK(steps.shot_taken && start_bmp_height(START_ART "/assistant.bmp") > 300);
  CHECK(!steps.description.empty());
  // Its title whole in the caption, with room for a desktop's larger title
  // font.
  CHECK(steps.title.title == "Classification Assistant");
  // Beside the main window, its frame included: nothing of the main
  // window's menu bar (Study, Edit) lies under it.
  CHECK(steps.beside_seen && !steps.covers_main);
  if (!steps.beside_seen || steps.covers_main)
    dprintf(report_fd, "assistant %ld,%ld-%ld,%ld main %ld,%ld-%ld,%ld (seen %d)\n", steps.mine.left, steps.mine.top,
            steps.mine.right, steps.mine.bottom, steps.main.left, steps.main.top, steps.main.right, steps.main.bottom,
            steps.beside_seen);
  CHECK(steps.title.whole() && steps.title.whole_in_larger_font());
  if (!steps.title.whole_in_larger_font())
    dprintf(report_fd, "assistant title: %d pixels of room for %d of text\n", steps.title.room, steps.title.text);
  if (wtest::failures)
    dprintf(report_fd, "assistant rows %d, first \"%s\", description \"%s\"\n", steps.rows,
            steps.first_row.c_str(), steps.description.c_str());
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
  std::ofstream(start_dir + "/Churn.hcs") << empty_archive;
  mkdir((start_dir + "/studies").c_str(), 0755);
  std::ofstream(start_dir + "/studies/Opened.hcs") << empty_archive;
  std::ofstream(start_dir + "/app/halcyra.app", std::ios::app)
      << "StudiesDirectory\t" << test_support::dos_path(start_dir + "/studies") << "\r\n";
  code = start_run("wait 300\n"
                   "dump " + start_dir + "/third.txt\n"
                   "answer * 1 file=Opened.hcs\n"
                   + wtest_command(ID_FILE_OPEN) +
                   "wait 300\n"
                   "dump " + start_dir + "/opened.txt\n"
                   "answer * 7\n"
                   "answer * 7\n"
                   "close\n"
                   "ended 30000\n",
                   "third", nullptr, test_support::dos_path(start_dir + "/Churn.hcs"));
  CHECK(code == 0);
  std::string third = test_support::file_bytes(start_dir + "/third.txt");
  // The diagram's first display titles the study window with the study
  // directory.
  const std::string churn_title = "window \"Halcyra - [" + test_support::dos_path(start_dir) + "\\]\"";
  CHECK(third.find(churn_title) != std::string::npos);
  std::string opened = test_support::file_bytes(start_dir + "/opened.txt");
  CHECK(opened.find("window \"Halcyra - [" + test_support::dos_path(start_dir + "/studies") + "\\]\"") != std::string::npos);
  std::string ini = test_support::file_bytes(start_dir + "/app/Halcyra.ini");
  CHECK(ini.find("[Recent File List]") != std::string::npos);
  // (The framework keeps the name as the dialog gave it.)
  CHECK(ini.find("File1=Opened.hcs\n") != std::string::npos);
  CHECK(ini.find("File2=" + test_support::dos_path(start_dir + "/Churn.hcs")) != std::string::npos);
  if (wtest::failures)
    dprintf(report_fd, "third dump:\n%s\nopened dump:\n%s\nHalcyra.ini:\n%s\nlog:\n%s\n", third.c_str(),
            opened.c_str(), ini.c_str(), test_support::file_bytes(start_dir + "/third.log").c_str());
  // A fresh settings file: the Welcome dialog again, "&Open An Existing
  // Study" with the box left set opens the study chosen in the Open
  // dialog, and nothing stores a 0 for the dialog.
  std::remove((start_dir + "/app/halcyra.app").c_str());
  code = start_run("wait 300\n"
                   "answer * 1 file=" + test_support::dos_path(start_dir + "/Churn.hcs") + "\n"
                   "click 1177\n"
                   "wait 500\n"
                   "dump " + start_dir + "/fourth.txt\n"
                   "answer * 7\n"
                   "close\n"
                   "ended 30000\n",
                   "fourth");
  CHECK(code == 0);
  std::string fourth = test_support::file_bytes(start_dir + "/fourth.txt");
  CHECK(fourth.find(churn_title) != std::string::npos);
  CHECK(test_support::file_bytes(start_dir + "/app/halcyra.app").find("WelcomeAtStartup\t0") == std::string::npos);
  if (wtest::failures)
    dprintf(report_fd, "fourth dump:\n%s\nlog:\n%s\n", fourth.c_str(), test_support::file_bytes(start_dir + "/fourth.log").c_str());
  start_damaged_checks();
  start_unreadable_checks();
  start_study_checks();

  // A new study: "Add Table..." adds a tab file's table, which the
  // "&Tables..." dialog then lists; the study is not saved at the exit
  // (the script still runs while the save question comes).
  std::ofstream(start_dir + "/people.txt") << "name\tage\nAda\t36\nAlan\t41\n";
  std::ofstream(start_dir + "/app/halcyra.app") << "Name\tValue\r\nWelcomeAtStartup\t0\r\n";
  code = start_run("answer 162 1 1120=0\n"
                   + wtest_command(ID_FILE_NEW) +
                   "wait 300\n"
                   "answer 158 1 1129=" + test_support::dos_path(start_dir + "/people.txt") + " 1098=Tab\n"
                   + wtest_command(ID_HC_ADD_TABLE) +
                   "wait 300\n"
                   + wtest_command(ID_HC_TABLES) +
                   "wait 300\n"
                   "dump " + start_dir + "/tables_dialog.txt\n"
                   "click 1\n"
                   "wait 300\n"
                   "answer * 7\n"
                   "close\n"
                   "ended 30000\n",
                   "tables");
  CHECK(code == 0);
  std::string tables = test_support::file_bytes(start_dir + "/tables_dialog.txt");
  CHECK(tables.find("window \"Tables\"") != std::string::npos);
  CHECK(tables.find("1220 Edit 0 \"people.txt\"") != std::string::npos);
  if (wtest::failures)
    dprintf(report_fd, "tables dump:\n%s\nlog:\n%s\n", tables.c_str(), test_support::file_bytes(start_dir + "/tables.log").c_str());
  dprintf(report_fd, "screenshot: %s\n", START_ART "/main.bmp");
  dprintf(report_fd, "screenshot: %s\n", START_ART "/assistant.bmp");
  CHECK(scratch.Remove());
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
