// The report side on screen, included by the dialogs' windowed test: the
// report-information dialog (preselection, refusals, the chosen section),
// a view page with a grid window and two chart windows written through it,
// and the "Report Settings" sheet driven page by page (Generate
// Description, View Report through the shell, a cancelled Add Section that
// still asks on leaving, a deleted page's files going at Apply Now, the
// template check box).
#ifndef WTEST_REPORT_CHECKS_H
#define WTEST_REPORT_CHECKS_H

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "chartwnd.h"
#include "gridwnd.h"
#include "hcassist.h"
#include "hchtmlreport.h"
#include "hcreportdlg.h"
#include "hcreportout.h"
#include "hcreportpages.h"
#include "hcreportres.h"
#include "hcstudy.h"

#include "../../../gui/wtest_util.h"
#include "../../../scratch_dir.h"

namespace rc {

// What the checks answer and record.
struct RcState {
  std::function<void(AfModalRun *)> on_dialog; // dialogs and sheets once open
  std::vector<std::string> prompts;            // message boxes (texts)
  std::vector<std::string> shell;              // files given to the shell
  std::vector<UINT> dialogs;                   // templates of dialogs opened
  INT_PTR shell_result = 42;
  bool real_shell = false;                     // shell runs really run
  HCStudyManager *study = nullptr;
  int modified = 0;
  int has_document = 1;
  CClusteringAssistant assistant;
} *state = nullptr;

int rc_hook(AfModalRun *run, int phase, void *) {
  switch (run->kind) {
  case AF_RUN_MESSAGE_BOX:
    state->prompts.emplace_back(run->text ? run->text : "");
    run->result = IDOK;
    return AF_HOOK_ANSWER;
  case AF_RUN_SHELL:
    state->shell.emplace_back(run->text ? run->text : "");
    if (state->real_shell)
      return AF_HOOK_RUN;
    run->result = state->shell_result;
    return AF_HOOK_ANSWER;
  case AF_RUN_HELP:
    run->result = 1;
    return AF_HOOK_ANSWER;
  case AF_RUN_DIALOG:
  case AF_RUN_SHEET:
    if (phase == AF_PHASE_BEFORE) {
      state->dialogs.push_back(run->id);
      return AF_HOOK_DRIVE;
    }
    if (state->on_dialog)
      state->on_dialog(run);
    // A dialog nobody answered (an error dialog, say) is cancelled.
    if (run->kind == AF_RUN_DIALOG && IsWindow(run->hwnd))
      PostMessageA(run->hwnd, WM_COMMAND, IDCANCEL, 0);
    return AF_HOOK_RUN;
  default:
    return AF_HOOK_RUN;
  }
}

HCStudyManager *rc_study(void *) { return state->study; }
int rc_modified(void *) {
  if (!state->has_document)
    return 0;
  ++state->modified;
  return 1;
}
int rc_kind(void *) { return 2; }
CAssistant *rc_assistant(void *) { return &state->assistant; }

bool rc_exists(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

std::string rc_text(HWND h, int id) {
  char buf[512] = "";
  GetDlgItemTextA(h, id, buf, sizeof buf);
  return buf;
}

void rc_click(HWND dlg, int id) {
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

// Selects entry i of a list or combo box of dlg and tells the dialog.
void rc_select(HWND dlg, int id, int i, bool combo) {
  HWND box = GetDlgItem(dlg, id);
  SendMessageA(box, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(i), 0);
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, combo ? CBN_SELCHANGE : LBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
}

bool rc_enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }

// The view page's body: the grid and both charts.
struct RcView {
  CGridWnd *grid;
  CChart2D *chart2d;
  CChart3D *chart3d;
  int bodies = 0;
};
short rc_body(HCReport *report, const RWCString &, void *ctx) {
  auto *v = static_cast<RcView *>(ctx);
  ++v->bodies;
  unsigned short status = 0;
  status |= static_cast<unsigned short>(CReportInfoDlg::WriteGridToReport(report, v->grid));
  status |= static_cast<unsigned short>(CReportInfoDlg::WriteChart2DToReport(report, v->chart2d));
  status |= static_cast<unsigned short>(CReportInfoDlg::WriteChart3DToReport(report, v->chart3d));
  return static_cast<short>(status);
}

// A new report (no index yet) opens the sheet with "&View Report" off.
void rc_fresh_sheet_checks() {
  bool view_on = true;
  state->on_dialog = [&](AfModalRun *run) {
    if (run->kind != AF_RUN_SHEET)
      return;
    auto *sheet = static_cast<CReportSheet *>(run->wnd);
    view_on = rc_enabled(sheet->m_pgGenerate.m_hWnd, IDC_HC_RPG_VIEW_REPORT);
    PostMessageA(sheet->m_hWnd, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
  };
  CReportSheet sheet(nullptr);
  CHECK(sheet.DoModal() == IDCANCEL);
  CHECK(!view_on);
  CHECK(state->study->getReport("HtmlReport") != nullptr);
}

void rc_info_dialog_checks(const std::string &) {
  // A fresh study: the report is made with its standard sections; kind 0
  // preselects "Study Definition".
  int count = -1, selected = -2;
  std::string name;
  state->on_dialog = [&](AfModalRun *run) {
    HWND h = run->hwnd;
    count = static_cast<int>(SendDlgItemMessageA(h, IDC_HC_RI_SECTION, CB_GETCOUNT, 0, 0));
    selected = static_cast<int>(SendDlgItemMessageA(h, IDC_HC_RI_SECTION, CB_GETCURSEL, 0, 0));
    name = rc_text(h, IDC_HC_RI_NAME);
    // An empty name is refused with 370 and the dialog stays.
    SetDlgItemTextA(h, IDC_HC_RI_NAME, "");
    SendMessageA(h, WM_COMMAND, IDOK, 0);
    CHECK(IsWindow(h));
    SetDlgItemTextA(h, IDC_HC_RI_NAME, "My page");
    rc_select(h, IDC_HC_RI_SECTION, 2, true);
    SendMessageA(h, WM_COMMAND, IDOK, 0);
  };
  CReportInfoDlg info(nullptr);
  info.SetSectionKind(0);
  info.SetPageName("Proposed");
  CHECK(info.DoModal() == IDOK);
  CHECK(count == 4);
  CHECK(selected == 0);
  CHECK(name == "Proposed");
  CHECK(state->prompts == std::vector<std::string>{"Please enter a name for your report."});
  CHECK(info.m_nSection == 3);
  CHECK(std::string(info.GetPageName().data()) == "My page");
  CHECK(info.m_pReport && info.m_pReport == state->study->getReport("HtmlReport"));

  // A section of the kind that is gone: nothing preselected; OK gives 0.
  HCReport *report = info.m_pReport;
  report->getSectionArray()->delSection(4);
  state->on_dialog = [&](AfModalRun *run) {
    selected = static_cast<int>(SendDlgItemMessageA(run->hwnd, IDC_HC_RI_SECTION, CB_GETCURSEL, 0, 0));
    SendMessageA(run->hwnd, WM_COMMAND, IDOK, 0);
  };
  CReportInfoDlg gone(nullptr);
  gone.SetSectionKind(4);
  gone.SetPageName("Distribution");
  CHECK(gone.DoModal() == IDOK);
  CHECK(selected == -1);
  CHECK(gone.m_nSection == 0);
  report->getSectionArray()->addSection("Data Distribution Summary");

  // No study: 169 at the start, OK refused with 299, Cancel leaves.
  HCStudyManager *keep = state->study;
  state->study = nullptr;
  state->prompts.clear();
  bool still_open = false;
  state->on_dialog = [&](AfModalRun *run) {
    SendMessageA(run->hwnd, WM_COMMAND, IDOK, 0);
    still_open = IsWindow(run->hwnd) != FALSE;
    SendMessageA(run->hwnd, WM_COMMAND, IDCANCEL, 0);
  };
  CReportInfoDlg none(nullptr);
  none.SetPageName("Nowhere");
  CHECK(none.DoModal() == IDCANCEL);
  CHECK(still_open);
  CHECK(state->prompts == (std::vector<std::string>{"The active study cannot be accessed.",
                                                     "An error occurred while creating the report."}));
  state->study = keep;
  state->prompts.clear();
}

void rc_view_page_checks(const std::string &html) {
  GxInitLibrary(0x0420);
  CWnd host;
  CHECK(host.CreateEx(0, AfxRegisterWndClass(0), "view", WS_POPUP, 0, 0, 500, 400, nullptr, nullptr));
  CGridWnd grid;
  CHECK(grid.CreateGrid(CRect(0, 0, 300, 200), &host, 7));
  grid.SetRowCount(2);
  grid.SetColCount(2);
  grid.SetValueRange(GxRange::Cell(0, 1), "Field");
  grid.SetValueRange(GxRange::Cell(0, 2), "Value");
  grid.SetStyleRange(GxRange::Cell(1, 2), GxStyle().SetValue("9").SetWeight(700).SetTextColor(gx_rgb(255, 0, 0)));
  CChart2D chart2d;
  CHECK(chart2d.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 200, 160, 320), &host, 8));
  CChart3D chart3d;
  CHECK(chart3d.Create("", WS_CHILD | WS_VISIBLE, CRect(160, 200, 320, 320), &host, 9));
  RcView view{&grid, &chart2d, &chart3d};

  state->on_dialog = [&](AfModalRun *run) {
    SetDlgItemTextA(run->hwnd, IDC_HC_RI_NAME, "Grid and charts");
    SendMessageA(run->hwnd, WM_COMMAND, IDOK, 0);
  };
  CHECK(HcAddViewPage(nullptr, 2, "Proposed", rc_body, &view) == 1);
  CHECK(view.bodies == 1);
  CHECK(state->prompts.empty());
  HCReport *report = state->study->getReport("HtmlReport");
  const std::string page = hc_FirstFileOfPage(*report->getSectionArray(), 2, 0);
  CHECK(!page.empty());
  CHECK(rc_exists(html + page));
  CHECK(rc_exists(html + "index.htm"));
  CHECK(rc_exists(html + "images/img0.gif"));
  CHECK(rc_exists(html + "images/img1.gif"));
  CHECK(!rc_exists(html + "tmp.bmp"));
  CHECK(report->getSectionArray()->getNumberOfFiles(2, 0) == 3);
  std::ifstream in(html + page);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CHECK(text.find("Grid and charts") != std::string::npos);
  CHECK(text.find("FF0000") != std::string::npos);

  // A cancelled dialog writes nothing.
  state->on_dialog = [&](AfModalRun *run) { SendMessageA(run->hwnd, WM_COMMAND, IDCANCEL, 0); };
  CHECK(HcAddViewPage(nullptr, 2, "Not wanted", rc_body, &view) == 0);
  CHECK(view.bodies == 1);
  host.DestroyWindow();
}

void rc_sheet_checks(const std::string &html) {
  HCReport *report = state->study->getReport("HtmlReport");
  const std::string view_page = hc_FirstFileOfPage(*report->getSectionArray(), 2, 0);
  bool view_at_start = false, view_on = false, asked_on_leave = false, stayed = false, left = false;
  bool files_gone = false, desc_down_off = false, template_asks = false;
  int sections_after_add = 0;
  state->modified = 0;
  state->on_dialog = [&](AfModalRun *run) {
    if (run->kind == AF_RUN_DIALOG && run->id == IDD_HC_ADD_SECTION) {
      SetDlgItemTextA(run->hwnd, IDC_HC_AS_NAME, "Ignored");
      SendMessageA(run->hwnd, WM_COMMAND, IDCANCEL, 0);
      return;
    }
    if (run->kind == AF_RUN_DIALOG && run->id == IDD_HC_CONFIRM) {
      asked_on_leave = true;
      // First time: stay; afterwards: apply and leave.
      SendMessageA(run->hwnd, WM_COMMAND, left ? IDOK : IDCANCEL, 0);
      return;
    }
    if (run->kind != AF_RUN_SHEET)
      return;
    auto *sheet = static_cast<CReportSheet *>(run->wnd);
    HWND sh = sheet->m_hWnd;
    // Generate: the index is there already from the view page; then the
    // description page.
    HWND gen = sheet->m_pgGenerate.m_hWnd;
    view_at_start = rc_enabled(gen, IDC_HC_RPG_VIEW_REPORT);
    rc_click(gen, IDC_HC_RPG_GENERATE);
    view_on = rc_enabled(gen, IDC_HC_RPG_VIEW_REPORT);
    rc_click(gen, IDC_HC_RPG_VIEW_REPORT);

    // Sections: a cancelled Add Section still asks on leaving.
    SendMessageA(sh, PSM_SETCURSEL, 1, 0);
    HWND sec = sheet->m_pgSection.m_hWnd;
    rc_click(sec, IDC_HC_RPG_ADD_SECTION);
    sections_after_add = static_cast<int>(SendDlgItemMessageA(sec, IDC_HC_RPG_SECTION_LIST, LB_GETCOUNT, 0, 0));
    SendMessageA(sh, PSM_SETCURSEL, 2, 0);
    stayed = sheet->GetActiveIndex() == 1;
    left = true;
    SendMessageA(sh, PSM_SETCURSEL, 2, 0);

    // Pages: the description page stays first; the view page goes at
    // Apply Now with its pictures.
    HWND pg = sheet->m_pgPage.m_hWnd;
    rc_select(pg, IDC_HC_RPG_SECTION_COMBO, 0, true);
    rc_select(pg, IDC_HC_RPG_PAGE_LIST, 0, false);
    desc_down_off = !rc_enabled(pg, IDC_HC_RPG_DOWN) && !rc_enabled(pg, IDC_HC_RPG_UP);
    rc_select(pg, IDC_HC_RPG_SECTION_COMBO, 1, true);
    rc_select(pg, IDC_HC_RPG_PAGE_LIST, 0, false);
    rc_click(pg, IDC_HC_RPG_DELETE_PAGE);
    CHECK(rc_exists(html + view_page)); // not before Apply
    rc_click(sh, 0x3021);
    files_gone = !rc_exists(html + view_page) && !rc_exists(html + "images/img0.gif") &&
                 !rc_exists(html + "images/img1.gif");

    // Settings: the check box marks the page; leaving asks (and applies).
    SendMessageA(sh, PSM_SETCURSEL, 3, 0);
    HWND set = sheet->m_pgSetting.m_hWnd;
    asked_on_leave = false;
    SendMessageA(GetDlgItem(set, IDC_HC_RPG_USE_TEMPLATE), BM_CLICK, 0, 0);
    SendMessageA(sh, PSM_SETCURSEL, 0, 0);
    template_asks = asked_on_leave;
    PostMessageA(sh, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
  };
  CReportSheet sheet(nullptr);
  sheet.DoModal();
  CHECK(view_at_start);
  CHECK(view_on);
  CHECK(rc_exists(html + "studdesc.htm"));
  CHECK(state->shell.size() == 1 && state->shell[0].find("index.htm") != std::string::npos);
  CHECK(sections_after_add == 4);
  CHECK(asked_on_leave || template_asks);
  CHECK(stayed);
  CHECK(desc_down_off);
  CHECK(files_gone);
  CHECK(template_asks);
  CHECK(report->getHasTemplate() == 1);
  CHECK(state->modified >= 3);
  if (wtest::failures)
    dprintf(wtest::report_fd, "report sheet: start %d on %d stayed %d files %d template %d prompts %zu\n", view_at_start,
            view_on, stayed, files_gone, template_asks, state->prompts.size());
}

// Wine's browser bridge names the browsers it tries in this value.
const char kRcBrowserKey[] = "Software\\Wine\\WineBrowser";

// The report's index page opened for real: the browser bridge starts a
// recording stand-in for the desktop's browser (named as the bridge's
// browser for the time of the check) with the page's file URL.
void rc_browser_checks(HCReport *report, const std::string &dir) {
  const std::string standin = dir + "/browser.sh", record = dir + "/opened.txt";
  {
    std::ofstream script(standin);
    script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record << ".part' && mv '" << record << ".part' '"
           << record << "'\n";
  }
  chmod(standin.c_str(), 0755);
  HKEY key = nullptr;
  CHECK(RegCreateKeyExA(HKEY_CURRENT_USER, kRcBrowserKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                        nullptr) == ERROR_SUCCESS);
  if (!key)
    return;
  char old[1024] = "";
  DWORD old_size = sizeof old, old_type = 0;
  const bool had = RegQueryValueExA(key, "Browsers", nullptr, &old_type, reinterpret_cast<BYTE *>(old), &old_size) ==
                   ERROR_SUCCESS;
  RegSetValueExA(key, "Browsers", 0, REG_SZ, reinterpret_cast<const BYTE *>(standin.c_str()),
                 static_cast<DWORD>(standin.size() + 1));
  state->real_shell = true;
  state->shell.clear();
  const std::string index = hc_FirstFileOfPage(*report->getSectionArray(), 0, 0);
  CHECK(index == "index.htm");
  CHECK(HcOpenReportFile(report, index) == 1);
  std::string opened;
  for (int i = 0; i < 600 && !rc_exists(record); ++i)
    wtest_pump_idle(50);
  std::ifstream(record) >> opened;
  CHECK(opened == "file://" + dir + "/html/index.htm");
  if (opened != "file://" + dir + "/html/index.htm")
    dprintf(wtest::report_fd, "the browser was given '%s'\n", opened.c_str());
  CHECK(state->shell.size() == 1);
  state->real_shell = false;
  if (had)
    RegSetValueExA(key, "Browsers", 0, old_type, reinterpret_cast<const BYTE *>(old), old_size);
  else
    RegDeleteValueA(key, "Browsers");
  RegCloseKey(key);
  std::remove(record.c_str());
  std::remove(standin.c_str());
}

void rc_report_checks() {
  ScratchDir scratch("rcreport");
  if (!scratch.ok()) {
    CHECK(!"scratch folder");
    return;
  }
  const std::string dir = scratch.path();
  mkdir((dir + "/help").c_str(), 0755);
  std::ofstream(dir + "/help/glossary.htm") << "<HTML><BODY><A NAME=\"Study\">study</A></BODY></HTML>\n";
  RcState st;
  state = &st;
  HCStudyManager study;
  study.setPath((dir + "/").c_str());
  st.study = &study;
  AfModalHook old_hook = nullptr;
  void *old_context = nullptr;
  AfSetModalHook(rc_hook, nullptr, &old_hook, &old_context);
  HcReportServices services;
  services.study = rc_study;
  services.set_modified = rc_modified;
  services.assistant_kind = rc_kind;
  services.assistant = rc_assistant;
  HcSetReportServices(services);
  // The application folder is the help folder here.
  const std::string html = dir + "/html/";
  rc_fresh_sheet_checks();
  rc_info_dialog_checks(html);
  if (HCReport *report = study.getReport("HtmlReport"))
    report->setHelpFilesDir((dir + "/help").c_str());
  rc_view_page_checks(html);
  rc_sheet_checks(html);
  if (HCReport *report = study.getReport("HtmlReport"))
    rc_browser_checks(report, dir);

  HcSetReportServices(HcReportServices{});
  AfSetModalHook(old_hook, old_context);
  state = nullptr;
  CHECK(scratch.Remove());
}

}  // namespace rc

#endif
