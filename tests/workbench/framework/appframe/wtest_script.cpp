// Windowed checks of the script runner: a script named by the environment
// drives a program through its message loop: a command whose dialog is
// answered with a control's value, a command whose dialog is filled and
// closed by steps while it runs modally, a screenshot (kept as an artefact)
// and a dump of the open dialog, then closing the program. A second run
// ("bad") checks that an unknown operation stops the script with its line
// and that a dialog answered with a code alone never opens. Mouse steps reach
// the frame (it has no view) with their buttons and points; a third run
// ("unused") stops at "answered" while an answer is left over, a fourth
// ("nowindow") at a screenshot of a window that is not shown. The "menu"
// step writes the frame's menu as opening it shows it. The steps wait for
// states (answers used, a window's caption), not for time; the screenshot
// names its window and shows it drawn.
// wtest-run: bad 0 bad
// wtest-run: unused 0 unused
// wtest-run: nowindow 0 nowindow
#include "afscript.h"
#include "appframe.h"

#include "../../../gui/wtest_util.h"
#include "wtest_afres.h"
#include "../../../support/files.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <set>
#include <string>

namespace {

using wtest::report_fd;

struct ScriptOutcome {
  CString first, second;
  INT_PTR first_result = -2, second_result = -2;
  int dialogs_opened = 0;
  std::string mouse;
} script_outcome;

class NameDlg : public CDialog {
public:
  CString m_name;
  NameDlg() : CDialog(IDD_AF_NAME) {}
  BOOL OnInitDialog() override {
    script_outcome.dialogs_opened++;
    return CDialog::OnInitDialog();
  }
  void DoDataExchange(CDataExchange *dx) override {
    DDX_Text(dx, IDC_AF_TEXT, m_name);
    DDV_MaxChars(dx, m_name, 40);
  }
};

class ScriptFrame : public CFrameWnd {
public:
  afx_msg void OnName() {
    NameDlg dlg;
    script_outcome.first_result = dlg.DoModal();
    script_outcome.first = dlg.m_name;
  }
  afx_msg void OnNameUnanswered() {
    NameDlg dlg;
    script_outcome.second_result = dlg.DoModal();
    script_outcome.second = dlg.m_name;
  }
  void script_mouse(const char *kind, UINT flags, CPoint p) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%s %ld,%ld;", kind, (flags & (MK_LBUTTON | MK_RBUTTON)) ? "+" : "",
                  static_cast<long>(p.x), static_cast<long>(p.y));
    script_outcome.mouse += text;
  }
  afx_msg void OnLButtonDown(UINT flags, CPoint p) { script_mouse("ldown", flags, p); }
  afx_msg void OnLButtonUp(UINT flags, CPoint p) { script_mouse("lup", flags, p); }
  afx_msg void OnLButtonDblClk(UINT flags, CPoint p) { script_mouse("ldbl", flags, p); }
  afx_msg void OnRButtonDown(UINT flags, CPoint p) { script_mouse("rdown", flags, p); }
  afx_msg void OnMouseMove(UINT flags, CPoint p) {
    // Only the script's own moves (the pointer of the display is elsewhere).
    if (p.x >= 100 && p.x < 110)
      script_mouse("move", flags, p);
  }
  // A script that stopped early leaves the program running: close it.
  afx_msg void OnTimer(UINT_PTR) {
    if (!AfScriptRunning())
      PostMessage(WM_CLOSE);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ScriptFrame, CFrameWnd)
  ON_COMMAND(ID_AF_CMD_NAME, OnName)
  ON_COMMAND(ID_AF_CMD_NAME_UNANSWERED, OnNameUnanswered)
  ON_WM_TIMER()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_RBUTTONDOWN()
  ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

#define SCRIPT_SHOT TEST_ARTEFACT_DIR "/appframe_script.bmp"
#define SCRIPT_DUMP TEST_ARTEFACT_DIR "/appframe_script_dump.txt"
#define SCRIPT_FILE TEST_ARTEFACT_DIR "/appframe_script.txt"
#define SCRIPT_BAD_FILE TEST_ARTEFACT_DIR "/appframe_script_bad.txt"
#define SCRIPT_UNUSED_FILE TEST_ARTEFACT_DIR "/appframe_script_unused.txt"
#define SCRIPT_MENU TEST_ARTEFACT_DIR "/appframe_script_menu.txt"

class ScriptTestApp : public CWinApp {
public:
  bool bad = false, unused = false, nowindow = false;
  int steps = 0;
  ScriptTestApp() : CWinApp("Script checks") {}

  BOOL InitInstance() override {
    bad = std::string(m_lpCmdLine ? m_lpCmdLine : "") == "bad";
    unused = std::string(m_lpCmdLine ? m_lpCmdLine : "") == "unused";
    nowindow = std::string(m_lpCmdLine ? m_lpCmdLine : "") == "nowindow";
    CreateDirectoryA(TEST_ARTEFACT_DIR, nullptr);
    std::string script;
    if (nowindow) {
      // A screenshot of a window that is not there fails.
      std::remove(SCRIPT_SHOT ".none.bmp");
      script = "waitfor 5000 =Script\n"
               "screenshot " SCRIPT_SHOT ".none.bmp No such window\n"
               "close\n";
      steps = 1;
    } else if (unused) {
      script = "answer 999 1\n"
               "answered\n"
               "close\n";
      steps = 1;
    } else if (!bad) {
      std::remove(SCRIPT_SHOT);
      std::remove(SCRIPT_DUMP);
      std::remove(SCRIPT_MENU);
      script = "# a command answered, then a dialog driven while it runs\n"
               "answer 305 1 1001=Ada\n"
               + wtest_command(ID_AF_CMD_NAME) +
               "answered 5000\n"
               + wtest_command(ID_AF_CMD_NAME_UNANSWERED) +
               "waitfor 5000 =Name\n"
               "set 1001 \"Grace Hopper\"\n"
               "screenshot " SCRIPT_SHOT " Name\n"
               "dump " SCRIPT_DUMP "\n"
               "click 1\n"
               "waitfor 5000 =Script\n"
               "mouse ldown 100 20\n"
               "mouse drag 101 21\n"
               "mouse lup 102 22\n"
               "mouse ldbl 103 23\n"
               "mouse move 104 24\n"
               "mouse rdown 105 25\n"
               "answered\n"
               "menu " SCRIPT_MENU "\n"
               "close\n";
      steps = 19;
    } else {
      script = "answer 305 2\n"
               + wtest_command(ID_AF_CMD_NAME) +
               "wait 100\n"
               "frobnicate 1\n"
               "close\n";
      steps = 3;
    }
    const char *file = nowindow ? SCRIPT_UNUSED_FILE : unused ? SCRIPT_UNUSED_FILE : bad ? SCRIPT_BAD_FILE : SCRIPT_FILE;
    std::ofstream(file) << script;
    SetEnvironmentVariableA(AF_SCRIPT_ENV, file);

    ScriptFrame *frame = new ScriptFrame;
    if (!frame->Create(nullptr, "Script", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(30, 30, 430, 330), nullptr,
                       MAKEINTRESOURCEA(IDM_AF_SCRIPT))) {
      delete frame;
      return FALSE;
    }
    m_pMainWnd = frame;
    frame->SetTimer(1, 200);
    return TRUE;
  }

  int ExitInstance() override {
    CHECK(!AfScriptRunning());
    CHECK(AfScriptStepsDone() == steps);
    if (nowindow) {
      CHECK(std::string(AfScriptError()) == "line 2: screenshot: no shown window \"No such window\"");
      CHECK(test_support::file_bytes(SCRIPT_SHOT ".none.bmp").empty());
    } else if (unused) {
      CHECK(std::string(AfScriptError()) == "line 2: answered: 1 answer(s) not used");
    } else if (!bad) {
      CHECK(std::string(AfScriptError()).empty());
      CHECK(script_outcome.mouse == "ldown+ 100,20;move+ 101,21;lup 102,22;ldbl+ 103,23;move 104,24;rdown+ 105,25;");
      // The menu as opened: a command without a handler is disabled.
      CHECK(test_support::file_bytes(SCRIPT_MENU) == "&Script\t32805\t&Name\n&Script\t0\t\n&Script\t32802\tN&obody (disabled)\n");
      CHECK(script_outcome.first_result == IDOK);
      CHECK(script_outcome.first == "Ada");
      CHECK(script_outcome.second_result == IDOK);
      CHECK(script_outcome.second == "Grace Hopper");
      CHECK(script_outcome.dialogs_opened == 2);
      std::string dump = test_support::file_bytes(SCRIPT_DUMP);
      CHECK(dump.find("window \"Name\"") != std::string::npos);
      CHECK(dump.find("1001 Edit 0 \"Grace Hopper\"") != std::string::npos);
      CHECK(dump.find("1 Button 0 \"OK\"") != std::string::npos);
      CHECK(test_support::file_bytes(SCRIPT_SHOT).size() > 1000);
      // The dialog as drawn: not black, more than a couple of colours.
      const std::string shot = test_support::file_bytes(SCRIPT_SHOT);
      std::set<std::string> colours;
      for (size_t at = 54; at + 3 <= shot.size() && colours.size() < 8; at += 3)
        colours.insert(shot.substr(at, 3));
      CHECK(colours.size() >= 3);
      dprintf(report_fd, "screenshot: %s\n", SCRIPT_SHOT);
    } else {
      CHECK(std::string(AfScriptError()) == "line 4: frobnicate: unknown operation \"frobnicate\"");
      CHECK(script_outcome.first_result == IDCANCEL);
      CHECK(script_outcome.dialogs_opened == 0);
    }
    if (wtest::failures)
      dprintf(report_fd, "script error: \"%s\", steps %d, mouse \"%s\"\n", AfScriptError(), AfScriptStepsDone(),
              script_outcome.mouse.c_str());
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_framework_appframe_script", wtest::failures);
    return wtest::failures ? 1 : 0;
  }
};

ScriptTestApp script_app;

} // namespace
