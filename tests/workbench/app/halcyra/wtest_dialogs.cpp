// The error dialog on screen: the prompt and the failing record's text in
// the message, the causes in the hidden Details box, the window 110 pixels
// shorter until "&Details" shows the box and full height again after a
// second press; a prompt by string id; the prompt alone without an object.
// The Welcome dialog's choice and check box, About's version line. A chart
// page printed to the printer on "FILE:": one page whose text has the
// archive path, today's date and the title, the main window disabled while
// it prints.
#include "appframe.h"
#include "hcatom.h"
#include "hcchartpage.h"
#include "hcdialogs.h"
#include "hcres.h"

#include "../../../gui/wtest_util.h"

#include <ctime>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;

class EdAtom : public HCAtom {
public:
  unsigned long getAtomType() const override { return 1; }
  void fail(unsigned long code, long detail, const char *text, HCError *related = nullptr) {
    setErrorCode(1, code, detail, text, related);
  }
};

// What to do with the next dialog once it is open.
std::function<void(HWND)> ed_drive;

// Answers of the print and file dialogs of a chart page.
struct EdPrint {
  int print_dialogs = 0;
  std::vector<std::string> file_dialogs;
  std::string save_path;
} ed_print;

int ed_hook(AfModalRun *run, int phase, void *) {
  if (run->kind == AF_RUN_PRINT_DIALOG) {
    ed_print.print_dialogs++;
    run->result = IDOK;
    return AF_HOOK_ANSWER;
  }
  if (run->kind == AF_RUN_FILE_DIALOG) {
    ed_print.file_dialogs.push_back(run->text ? run->text : "");
    run->answer_text = ed_print.save_path;
    run->result = ed_print.save_path.empty() ? IDCANCEL : IDOK;
    return AF_HOOK_ANSWER;
  }
  if (run->kind != AF_RUN_DIALOG)
    return AF_HOOK_RUN;
  if (phase == AF_PHASE_BEFORE)
    return AF_HOOK_DRIVE;
  if (ed_drive)
    ed_drive(run->hwnd);
  return AF_HOOK_RUN;
}

std::string ed_text(HWND dlg, int id) {
  char buf[1024] = "";
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return buf;
}

int ed_height(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  return r.bottom - r.top;
}

void ed_error_checks() {
  EdAtom first, second, third;
  third.fail(588, 0, "a.hcs");
  second.fail(589, 2, "b.hcs", third.getError());
  first.fail(586, 0, "html", second.getError());

  int reduced = 0, full = 0, again = 0;
  bool hidden_first = false, shown = false, hidden_again = false;
  std::string message, details;
  ed_drive = [&](HWND dlg) {
    HWND box = GetDlgItem(dlg, IDC_HC_ERR_DETAILS);
    message = ed_text(dlg, IDC_HC_ERR_MESSAGE);
    details = ed_text(dlg, IDC_HC_ERR_DETAILS);
    reduced = ed_height(dlg);
    hidden_first = !IsWindowVisible(box);
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_HC_ERR_DETAILS_BUTTON, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDC_HC_ERR_DETAILS_BUTTON)));
    full = ed_height(dlg);
    shown = IsWindowVisible(box);
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_HC_ERR_DETAILS_BUTTON, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDC_HC_ERR_DETAILS_BUTTON)));
    again = ed_height(dlg);
    hidden_again = !IsWindowVisible(box);
    PostMessageA(dlg, WM_COMMAND, IDOK, 0);
  };
  CErrorDlg dlg(nullptr);
  CHECK(dlg.ShowError("The report cannot be generated.", &first) == IDOK);
  CHECK(message == "The report cannot be generated.\nDirectory 'html' cannot be created.");
  CHECK(details == "File 'b.hcs' cannot be opened (mode = 2).\r\nFile 'a.hcs' cannot be found.\r\n");
  CHECK(hidden_first && shown && hidden_again);
  CHECK(full - reduced == 110);
  CHECK(again == reduced);
  if (wtest::failures)
    dprintf(report_fd, "heights %d %d %d\nmessage \"%s\"\n", reduced, full, again, message.c_str());

  // A prompt by id and an object without a record: the prompt alone.
  EdAtom clean;
  ed_drive = [&](HWND h) {
    message = ed_text(h, IDC_HC_ERR_MESSAGE);
    PostMessageA(h, WM_COMMAND, IDOK, 0);
  };
  CErrorDlg by_id(nullptr);
  by_id.ShowErrorId(700, &clean);
  CHECK(message == "The report cannot be generated.");
  // A code without a text of its own.
  EdAtom odd;
  odd.fail(999, 0, "x");
  CErrorDlg undefined(nullptr);
  undefined.ShowError("", &odd);
  CHECK(message == "\nUndefined error.");
}

void ed_welcome_about_checks() {
  const struct {
    int button, check, choice, show;
  } cases[] = {
      {IDC_HC_NEW_STUDY, BST_UNCHECKED, 2, 0},
      {IDC_HC_OPEN_STUDY, BST_CHECKED, 3, 1},
      {IDCANCEL, BST_UNCHECKED, 0, 0},
  };
  for (const auto &c : cases) {
    ed_drive = [&](HWND h) {
      CheckDlgButton(h, IDC_HC_SHOW_AT_STARTUP, static_cast<UINT>(c.check));
      SendMessageA(h, WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(h, c.button)));
    };
    CWelcomeDlg welcome(nullptr);
    welcome.m_bShowAtStartup = TRUE;
    CHECK(welcome.DoModal() == IDCANCEL);
    CHECK(welcome.m_nChoice == c.choice);
    CHECK(welcome.m_bShowAtStartup == c.show);
  }
  std::string version, caption;
  ed_drive = [&](HWND h) {
    version = ed_text(h, IDC_HC_VERSION);
    char buf[100];
    GetWindowTextA(h, buf, sizeof buf);
    caption = buf;
    PostMessageA(h, WM_COMMAND, IDOK, 0);
  };
  CAboutDlg about;
  about.DoModal();
  CHECK(caption == "About Halcyra");
  CHECK(version == "Halcyra Version 2.1.1-08");
}

// The chart: a frame around its rectangle; the main window's state seen
// while it draws.
bool ed_main_disabled = false;
int ed_draws = 0;
void ed_draw_chart(HDC dc, const RECT &r, void *) {
  ed_draws++;
  ed_main_disabled = AfxGetMainWnd() && !AfxGetMainWnd()->IsWindowEnabled();
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
}

void ed_print_checks() {
  auto *frame = new CFrameWnd;
  if (!frame->Create(nullptr, "Print owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(20, 20, 420, 320))) {
    delete frame;
    CHECK(!"frame");
    return;
  }
  AfxGetApp()->m_pMainWnd = frame;
  std::string dir = TEST_ARTEFACT_DIR;
  CreateDirectoryA(("Z:" + dir).c_str(), nullptr);
  std::string ps = dir + "/halcyra_chart_page.ps";
  std::remove(ps.c_str());
  ed_print.save_path = "Z:" + ps;
  HcChartPrintSource chart;
  chart.client = CRect(0, 0, 400, 300);
  chart.draw = ed_draw_chart;
  HcPrintChartPage(chart, "Fields Ranking", "Z:\\studies\\Churn\\StudyDoc.hcs");
  CHECK(ed_print.print_dialogs == 1);
  CHECK(ed_print.file_dialogs.size() == 1);
  CHECK(ed_draws == 1);
  CHECK(ed_main_disabled);
  CHECK(frame->IsWindowEnabled());
  std::string boxes = wtest_command_output("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox '" + ps + "' 2>&1");
  size_t pages = 0;
  for (size_t at = boxes.find("%%HiResBoundingBox:"); at != std::string::npos;
       at = boxes.find("%%HiResBoundingBox:", at + 1))
    pages++;
  CHECK(pages == 1);
  std::string text = wtest_command_output("ps2ascii '" + ps + "' 2>&1");
  std::time_t now = std::time(nullptr);
  std::tm today = {};
  localtime_r(&now, &today);
  char date[40];
  std::snprintf(date, sizeof date, "%d/%d/%d", today.tm_mon + 1, today.tm_mday, today.tm_year + 1900);
  for (const char *want : {"Z:\\studies\\Churn\\StudyDoc.hcs", static_cast<const char *>(date), "Fields Ranking"}) {
    CHECK(text.find(want) != std::string::npos);
    if (text.find(want) == std::string::npos)
      dprintf(report_fd, "not in the printed text: %s\n%s\n", want, text.c_str());
  }
  dprintf(report_fd, "printed: %s\n", ps.c_str());
  AfxGetApp()->m_pMainWnd = nullptr;
  frame->DestroyWindow();
}

class HcDialogsTestApp : public CWinApp {
public:
  HcDialogsTestApp() : CWinApp("Error dialog checks") {}
  BOOL InitInstance() override {
    AfSetModalHook(ed_hook, nullptr);
    ed_error_checks();
    ed_welcome_about_checks();
    ed_print_checks();
    AfSetModalHook(nullptr, nullptr);
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_halcyra_dialogs", wtest::failures);
    return wtest::failures ? 1 : 0;
  }
};

HcDialogsTestApp dialogs_app;

} // namespace
