// The Statistics dialog on a study built here over a delimited text table
// (stat_cars.csv, Make, Class, Weight): no accountant at first; group-by
// "Class" makes "Accountant", remembered as "LRU_Accountant", and choosing
// it again changes nothing; Compute New Statistics for the table shows
// "T; ", and the counts of Make for each Class that the statistics
// iterator gives equal the reference counts computed once with sqlite3
// over the same file; a second table listed after the first; Recompute;
// Help;
// Forget on the only accountant leaves no entry selected.
// The Settings sheet: the five pages in order, each page's help context;
// Test Server against a loopback stand-in made here that answers the
// version (294), a port nobody listens on and an empty host (295, with the
// reason); the Binning page's defaults on
// empty settings (20, "Equidistributed", 5) and its catalogue without
// "Percentage Split", its button disabled without an Assistant window,
// message 320 without an assistant, and with one binning the study's
// number field; the threshold's "abc" shown as 0, 101 refused, 100 and 0
// taken, 5 stored as "5.000000"; OK writes the changed settings into
// "halcyra.app", and none the user left as shown; Cancel after
// typing changes nothing; a screenshot of the sheet. And the program
// started with a script: "&Settings..." and OK write "halcyra.app".
// The listener needs the system's socket calls, not the Windows ones.
#define _WINSOCKAPI_
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "appframe.h"
#include "hcaccountant.h"
#include "hcascii.h"
#include "hcdialogs.h"
#include "hcfield.h"
#include "hcjob.h"
#include "hclds.h"
#include "hcres.h"
#include "hcsettings.h"
#include "hcsetdlg.h"
#include "hcsetlogic.h"
#include "hcassist.h"
#include "hcstataccount.h"
#include "hcstatdlg.h"
#include "hcstatiter.h"
#include "hcstatres.h"
#include "hcstudy.h"
#include "hctaskres.h"
#include "hctaskservices.h"
#include "hcassistant.h"
#include "profile.h"

#include "../../../gui/wtest_util.h"
#include "../../../support/files.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using wtest::report_fd;

// ---- scratch folder: made here, emptied file by file, never recursively --
#define SG_SCRATCH_PREFIX "/tmp/hc_settings_test."

std::string sg_root;

bool sg_inside_scratch(const std::string &path) {
  return !sg_root.empty() && sg_root.rfind(SG_SCRATCH_PREFIX, 0) == 0 && path.rfind(sg_root + "/", 0) == 0 &&
         path.find("/..") == std::string::npos;
}

bool sg_make_scratch() {
  char tmpl[] = SG_SCRATCH_PREFIX "XXXXXX";
  if (!mkdtemp(tmpl))
    return false;
  sg_root = tmpl;
  return mkdir((sg_root + "/app").c_str(), 0700) == 0 && mkdir((sg_root + "/study").c_str(), 0700) == 0;
}

// Every file the test (or the code under test) makes in the scratch is
// named here and removed by name; the folders go once empty.
std::vector<std::string> sg_files;

std::string sg_file(const std::string &relative) {
  std::string path = sg_root + "/" + relative;
  if (sg_inside_scratch(path))
    sg_files.push_back(path);
  return path;
}

void sg_remove_scratch() {
  if (sg_root.rfind(SG_SCRATCH_PREFIX, 0) != 0)
    return;
  for (const std::string &path : sg_files)
    if (sg_inside_scratch(path))
      unlink(path.c_str());
  sg_files.clear();
  rmdir((sg_root + "/app").c_str());
  rmdir((sg_root + "/study").c_str());
  rmdir(sg_root.c_str());
  sg_root.clear();
}

// ---- the modal seam -----------------------------------------------------
std::vector<UINT> sg_prompts;
std::vector<std::string> sg_texts;
std::vector<UINT> sg_types; // each message box's style, as sg_texts
std::vector<UINT> sg_dialogs;
std::vector<UINT> sg_help;
std::string sg_error_message;
std::map<UINT, std::function<void(HWND)>> sg_drive;
std::function<void(AfModalRun *)> sg_sheet_drive;

int sg_hook(AfModalRun *run, int phase, void *) {
  switch (run->kind) {
  case AF_RUN_MESSAGE_BOX:
    sg_prompts.push_back(run->id);
    sg_texts.push_back(run->text ? run->text : "");
    sg_types.push_back(run->type);
    run->result = IDOK;
    return AF_HOOK_ANSWER;
  case AF_RUN_HELP:
    sg_help.push_back(run->id);
    run->result = 1;
    return AF_HOOK_ANSWER;
  case AF_RUN_SHEET:
    if (phase == AF_PHASE_BEFORE)
      return AF_HOOK_DRIVE;
    if (sg_sheet_drive)
      sg_sheet_drive(run);
    return AF_HOOK_RUN;
  case AF_RUN_DIALOG:
    break;
  default:
    return AF_HOOK_RUN;
  }
  if (phase == AF_PHASE_BEFORE) {
    sg_dialogs.push_back(run->id);
    return AF_HOOK_DRIVE;
  }
  if (run->id == IDD_HC_ERROR) {
    char buf[1024] = "";
    GetDlgItemTextA(run->hwnd, IDC_HC_ERR_MESSAGE, buf, sizeof buf);
    sg_error_message = buf;
    PostMessageA(run->hwnd, WM_COMMAND, IDOK, 0);
    return AF_HOOK_RUN;
  }
  auto it = sg_drive.find(run->id);
  if (it != sg_drive.end() && it->second)
    it->second(run->hwnd);
  return AF_HOOK_RUN;
}

std::string sg_text(HWND dlg, int id) {
  char buf[512] = "";
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return buf;
}

void sg_press(HWND dlg, int id) {
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

// Selects the combo box entry of that text and tells the dialog.
bool sg_choose(HWND dlg, int id, const char *text) {
  HWND cb = GetDlgItem(dlg, id);
  LRESULT at = SendMessageA(cb, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
  if (at == CB_ERR)
    return false;
  SendMessageA(cb, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(cb));
  return true;
}

std::string sg_selected(HWND dlg, int id) {
  HWND cb = GetDlgItem(dlg, id);
  LRESULT at = SendMessageA(cb, CB_GETCURSEL, 0, 0);
  if (at == CB_ERR)
    return "(none)";
  char buf[256] = "";
  SendMessageA(cb, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(buf));
  return buf;
}

// ---- the study ----------------------------------------------------------
HCStudyManager *sg_study_now = nullptr;
HCAppSettings *sg_settings_now = nullptr;
HCStudyManager *sg_study() { return sg_study_now; }
HCAppSettings *sg_settings() { return sg_settings_now; }

struct SgStudy {
  HCAppSettings settings;
  HCStudyManager study;
  long make = -1, cls = -1, weight = -1;

  SgStudy() {
    study.setPath((sg_root + "/study/").c_str());
    study.setDefaultSettings(&settings);
    HCTopic *topic = study.getTopic();
    topic->generateStringField(make, "Make", 1, HC_VIEW_SOURCE);
    topic->generateStringField(cls, "Class", 1, HC_VIEW_SOURCE);
    topic->generateNumericField(weight, "Weight", 1, HC_VIEW_SOURCE);
    sg_study_now = &study;
    sg_settings_now = &settings;
    HcTaskServices services;
    services.study = sg_study;
    services.settings = sg_settings;
    HcSetTaskServices(services);
  }
  ~SgStudy() {
    HcSetTaskServices(HcTaskServices{});
    sg_study_now = nullptr;
    sg_settings_now = nullptr;
    study.deleteObjects();
  }
  SgStudy(const SgStudy &) = delete;
  SgStudy &operator=(const SgStudy &) = delete;

  // A comma-separated table of the study over a copy of stat_cars.csv.
  HCLogicalDataSource *table(const char *name, const char *file) {
    std::ofstream(sg_file(std::string("study/") + file), std::ios::binary) << test_support::file_bytes(TEST_SOURCE_DIR "/stat_cars.csv");
    HCLogicalDataSource *lds = study.getLDS(name, 1);
    lds->createOfType(HCDsr::Ascii);
    auto *ascii = static_cast<HCAsciiDsr *>(lds->getPhysicalSource());
    ascii->setFileName(file); // in the study's folder
    ascii->setSeparator(",");
    ascii->setSkipFirstLine(1);
    HCINT32Array map;
    map.insert(static_cast<INT32>(make));
    map.insert(static_cast<INT32>(cls));
    map.insert(static_cast<INT32>(weight));
    lds->setMapping(map);
    return lds;
  }
  int accountants() {
    int n = 0;
    HCStudyIterator it(study, HC_TYPE_ACCOUNTANT);
    HCAccountant *a = nullptr;
    while (it.getNextAccountant(a) == 0 && a)
      ++n;
    return n;
  }
};

// Make's counts for one class, as the statistics iterator walks them.
std::map<std::string, long> sg_counts(SgStudy &s, HCAccountant *acc, const char *cls) {
  std::map<std::string, long> out;
  HCTopic *topic = s.study.getTopic();
  HCField *make = nullptr;
  topic->getField(s.make, make);
  HCStatIterator it;
  it.initialize();
  it.setField(make);
  it.setAccountant(acc);
  it.setStudy(&s.study);
  it.setOutputValue(cls);
  if (!it.getReadyToStart(0))
    return out;
  RWCString label;
  long count = 0;
  int approximate = 0;
  while (it.getNext(label, count, approximate))
    if (count)
      out[label.data()] = count;
  return out;
}

void sg_statistics_checks() {
  SgStudy s;
  s.table("T", "t.csv");
  s.table("U", "u.csv");
  {
    CStatisticsDlg probe(nullptr);
    CHECK(probe.GetAccountant() == nullptr);
  }
  CStatisticsDlg dlg(nullptr);
  std::string first_selection, first_tables, explanation, after_class, after_again, after_t, after_u, after_forget;
  int accountants_after_class = 0, accountants_again = 0;
  HCAccountant *made = nullptr; // destroyed by Forget
  std::string made_name;
  long made_output = -3;
  bool remembered = false;
  std::map<std::string, long> large_counts, small_counts;
  sg_drive[IDD_HC_STATISTICS] = [&](HWND h) {
    first_selection = sg_selected(h, IDC_HC_STAT_GROUP_BY);
    first_tables = sg_text(h, IDC_HC_STAT_TABLES);
    explanation = sg_text(h, IDC_HC_STAT_EXPLANATION);
    CHECK(sg_choose(h, IDC_HC_STAT_GROUP_BY, "Class"));
    made = dlg.m_pAccountant;
    made_name = made ? made->getName().data() : "";
    made_output = made ? made->getOutputFieldId() : -3;
    remembered = s.study.getRemembered("LRU_Accountant", HC_TYPE_ACCOUNTANT) == made;
    accountants_after_class = s.accountants();
    after_class = sg_text(h, IDC_HC_STAT_TABLES);
    CHECK(sg_choose(h, IDC_HC_STAT_GROUP_BY, "Class"));
    accountants_again = s.accountants();
    after_again = sg_selected(h, IDC_HC_STAT_GROUP_BY);
    // Compute New Statistics over T (the first table the list offers).
    sg_drive[IDD_HC_TABLE_SPEC] = [](HWND spec) { sg_press(spec, IDOK); };
    sg_press(h, IDC_HC_STAT_COMPUTE_NEW);
    after_t = sg_text(h, IDC_HC_STAT_TABLES);
    large_counts = sg_counts(s, made, "large");
    small_counts = sg_counts(s, made, "small");
    sg_drive[IDD_HC_TABLE_SPEC] = [](HWND spec) {
      CHECK(sg_choose(spec, IDC_HC_SPEC_TABLES, "U"));
      sg_press(spec, IDOK);
    };
    sg_press(h, IDC_HC_STAT_COMPUTE_NEW);
    after_u = sg_text(h, IDC_HC_STAT_TABLES);
    sg_drive.erase(IDD_HC_TABLE_SPEC);
    sg_press(h, IDC_HC_STAT_RECOMPUTE);
    sg_press(h, IDC_HC_HELP_BUTTON);
    sg_press(h, IDC_HC_STAT_FORGET);
    after_forget = sg_selected(h, IDC_HC_STAT_GROUP_BY);
    PostMessageA(h, WM_COMMAND, IDOK, 0);
  };
  CHECK(dlg.DoModal() == IDOK);
  sg_drive.clear();
  CHECK(first_selection == "(none)");
  CHECK(first_tables.empty());
  CHECK(explanation.empty());
  CHECK(made != nullptr && made_name == "Accountant");
  CHECK(made_output == s.cls);
  CHECK(remembered);
  CHECK(accountants_after_class == 1 && accountants_again == 1);
  CHECK(after_class.empty());
  CHECK(after_again == "Class");
  CHECK(after_t == "T; ");
  CHECK(after_u == "T; U; ");
  // Reference counts: sqlite3 over stat_cars.csv,
  //   SELECT Class, Make, count(*) FROM cars GROUP BY Class, Make;
  const std::map<std::string, long> ref_large = {{"audi", 10}, {"bmw", 11}, {"fiat", 6}, {"opel", 3}};
  const std::map<std::string, long> ref_small = {{"bmw", 4}, {"fiat", 16}, {"opel", 10}};
  CHECK(large_counts == ref_large);
  CHECK(small_counts == ref_small);
  CHECK(after_forget == "(none)");
  CHECK(s.accountants() == 0);
  CHECK(s.study.getRemembered("LRU_Accountant", HC_TYPE_ACCOUNTANT) == nullptr);
  CHECK(dlg.m_pAccountant == nullptr && dlg.m_nGroupField == -2);
  CHECK((sg_help == std::vector<UINT>{0x20000 + IDD_HC_STATISTICS}));
  if (wtest::failures) {
    dprintf(report_fd, "selection \"%s\" tables \"%s\" \"%s\" \"%s\" forget \"%s\"\n", first_selection.c_str(),
            after_t.c_str(), after_u.c_str(), after_again.c_str(), after_forget.c_str());
    for (auto &c : large_counts)
      dprintf(report_fd, "large %s %ld\n", c.first.c_str(), c.second);
    for (auto &c : small_counts)
      dprintf(report_fd, "small %s %ld\n", c.first.c_str(), c.second);
    dprintf(report_fd, "error \"%s\"\n", sg_error_message.c_str());
  }
}

// ---- the Settings sheet --------------------------------------------------

// A compute server's stand-in on the loopback address (port chosen by the
// system): it answers the version of every connection, as a server
// without a token does, and refuses anything else. -1 when it cannot be
// made.
struct SgListener {
  int fd = -1;
  int port = 0;
  std::thread thread;
  SgListener() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
      return;
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n) != 0) {
      ::close(fd);
      fd = -1;
      return;
    }
    port = ntohs(a.sin_port);
    thread = std::thread([this] {
      for (int c; (c = ::accept(fd, nullptr, nullptr)) >= 0;) {
        std::string line;
        char ch;
        while (::recv(c, &ch, 1, 0) == 1) {
          if (ch != '\n') {
            if (ch != '\r')
              line += ch;
            continue;
          }
          const char *reply = line.rfind("VERS", 0) == 0 ? "200 1 1\r\n" : "500 what?\r\n";
          ::send(c, reply, std::strlen(reply), MSG_NOSIGNAL);
          line.clear();
        }
        ::close(c);
      }
    });
  }
  ~SgListener() {
    if (fd >= 0)
      ::shutdown(fd, SHUT_RDWR); // the accept ends
    if (thread.joinable())
      thread.join();
    if (fd >= 0)
      ::close(fd);
  }
  SgListener(const SgListener &) = delete;
  SgListener &operator=(const SgListener &) = delete;
};

#define SG_APPLY_NOW 0x3021

void sg_set(HWND page, int id, const char *text) { SetDlgItemTextA(page, id, text); }

HWND sg_page(CSetDlg &sheet) {
  CPropertyPage *page = sheet.GetActivePage();
  return page ? page->m_hWnd : nullptr;
}

bool sg_checked(HWND page, int id) { return SendMessageA(GetDlgItem(page, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

std::vector<std::string> sg_entries(HWND page, int id) {
  std::vector<std::string> out;
  HWND cb = GetDlgItem(page, id);
  LRESULT n = SendMessageA(cb, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char buf[128] = "";
    SendMessageA(cb, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    out.push_back(buf);
  }
  return out;
}

void sg_sheet_checks() {
  std::string path = sg_root + "/app/halcyra.app";
  HCAppSettings settings(path.c_str());
  settings.setSetting("FrequencyThreshold", "abc");
  sg_settings_now = &settings;
  HcTaskServices services;
  services.settings = sg_settings;
  HcSetTaskServices(services);
  HcSetBinningAssistant(nullptr);
  SgListener listener;
  CHECK(listener.fd >= 0);
  std::string port = std::to_string(listener.port);
  sg_prompts.clear();
  sg_texts.clear();
  sg_types.clear();
  sg_help.clear();
  CSetDlg sheet;
  CHECK(sheet.GetPageCount() == 5);
  CHECK(sheet.GetPage(0) == &sheet.m_pgClientServer && sheet.GetPage(1) == &sheet.m_pgBinning &&
        sheet.GetPage(2) == &sheet.m_pgThresholds && sheet.GetPage(3) == &sheet.m_pgDiscovView &&
        sheet.GetPage(4) == &sheet.m_pgScoring);
  struct {
    std::string host_shown = "?", empty_host, answered, refused_port;
    UINT answered_icon = 0, refused_icon = 0;
    bool apply_off = false, apply_on = false, apply_off_after = false;
    std::string min_distinct, strategy, bins;
    std::vector<std::string> strategies;
    bool button_disabled = false;
    std::string threshold;
    int page_after_101 = -1, page_after_100 = -1, page_after_0 = -1;
    bool view_best = false, click_apply = false, relative = true, other_hidden = false;
    bool shot = false;
    std::vector<std::string> titles;
  } seen;
  sg_sheet_drive = [&](AfModalRun *) {
    HWND sh = sheet.m_hWnd;
    char title[64] = "";
    GetWindowTextA(sh, title, sizeof title);
    seen.titles.push_back(title);
    HWND p = sg_page(sheet);
    seen.host_shown = sg_text(p, IDC_HC_SET_HOST);
    HWND apply = GetDlgItem(sh, SG_APPLY_NOW);
    seen.apply_off = apply && !IsWindowEnabled(apply);
    sg_press(p, IDC_HC_SET_TEST_SERVER);
    seen.empty_host = sg_texts.empty() ? "" : sg_texts.back();
    sg_set(p, IDC_HC_SET_HOST, "127.0.0.1");
    seen.apply_on = apply && IsWindowEnabled(apply);
    sg_set(p, IDC_HC_SET_SERVICE, port.c_str());
    sg_press(p, IDC_HC_SET_TEST_SERVER);
    seen.answered = sg_texts.back();
    seen.answered_icon = sg_types.back() & MB_ICONMASK;
    SendMessageA(sh, PSM_PRESSBUTTON, PSBTN_HELP, 0);
    SendMessageA(sh, PSM_SETCURSEL, 1, 0);
    p = sg_page(sheet);
    seen.min_distinct = sg_text(p, IDC_HC_SET_MIN_DISTINCT);
    seen.strategy = sg_selected(p, IDC_HC_SET_STRATEGY);
    seen.bins = sg_text(p, IDC_HC_SET_BINS);
    seen.strategies = sg_entries(p, IDC_HC_SET_STRATEGY);
    seen.button_disabled = !IsWindowEnabled(GetDlgItem(p, IDC_HC_SET_APPLY_ALL));
    SendMessageA(sh, PSM_PRESSBUTTON, PSBTN_HELP, 0);
    SendMessageA(sh, PSM_SETCURSEL, 2, 0);
    p = sg_page(sheet);
    seen.threshold = sg_text(p, IDC_HC_SET_THRESHOLD);
    SendMessageA(sh, PSM_PRESSBUTTON, PSBTN_HELP, 0);
    sg_set(p, IDC_HC_SET_THRESHOLD, "101");
    SendMessageA(sh, PSM_SETCURSEL, 3, 0);
    seen.page_after_101 = sheet.GetActiveIndex();
    sg_set(p, IDC_HC_SET_THRESHOLD, "100");
    SendMessageA(sh, PSM_SETCURSEL, 3, 0);
    seen.page_after_100 = sheet.GetActiveIndex();
    SendMessageA(sh, PSM_SETCURSEL, 2, 0);
    sg_set(sg_page(sheet), IDC_HC_SET_THRESHOLD, "0");
    SendMessageA(sh, PSM_SETCURSEL, 3, 0);
    seen.page_after_0 = sheet.GetActiveIndex();
    SendMessageA(sh, PSM_SETCURSEL, 2, 0);
    sg_set(sg_page(sheet), IDC_HC_SET_THRESHOLD, "5");
    SendMessageA(sh, PSM_SETCURSEL, 3, 0);
    p = sg_page(sheet);
    seen.view_best = sg_checked(p, IDC_HC_SET_VIEW_BEST);
    seen.click_apply = sg_checked(p, IDC_HC_SET_CLICK_APPLY);
    seen.other_hidden = !IsWindowVisible(GetDlgItem(p, IDC_HC_SET_VIEW_OTHER));
    SendMessageA(GetDlgItem(p, IDC_HC_SET_VIEW_INPUT), BM_CLICK, 0, 0);
    SendMessageA(sh, PSM_PRESSBUTTON, PSBTN_HELP, 0);
    SendMessageA(sh, PSM_SETCURSEL, 4, 0);
    p = sg_page(sheet);
    seen.relative = sg_checked(p, IDC_HC_SET_RELATIVE);
    SendMessageA(GetDlgItem(p, IDC_HC_SET_RELATIVE), BM_CLICK, 0, 0);
    SendMessageA(sh, PSM_PRESSBUTTON, PSBTN_HELP, 0);
    SendMessageA(sh, PSM_SETCURSEL, 1, 0);
    wtest_pump_idle(200);
    mkdir(TEST_ARTEFACT_DIR, 0755);
    seen.shot = wtest_save_window_bmp(sh, TEST_ARTEFACT_DIR "/settings_sheet.bmp");
    // Port 0 never answers.
    SendMessageA(sh, PSM_SETCURSEL, 0, 0);
    p = sg_page(sheet);
    sg_set(p, IDC_HC_SET_SERVICE, "0");
    sg_press(p, IDC_HC_SET_TEST_SERVER);
    seen.refused_port = sg_texts.back();
    seen.refused_icon = sg_types.back() & MB_ICONMASK;
    sg_set(p, IDC_HC_SET_SERVICE, port.c_str());
    PostMessageA(sh, PSM_PRESSBUTTON, PSBTN_OK, 0);
  };
  CHECK(sheet.DoModal() == IDOK);
  sg_sheet_drive = nullptr;
  CHECK(seen.titles == std::vector<std::string>{"Settings"});
  CHECK(seen.host_shown.empty());
  CHECK(seen.apply_off && seen.apply_on);
  CHECK(seen.empty_host == "Failed to connect to  :\nno server is named: tasks run on this computer");
  CHECK(seen.answered == "Succeeded in connecting to  127.0.0.1");
  CHECK(seen.refused_port == "Failed to connect to  127.0.0.1:\nno connection to 127.0.0.1 port 0");
  // Success informs; only a failure warns.
  CHECK(seen.answered_icon == MB_ICONINFORMATION);
  CHECK(seen.refused_icon == MB_ICONEXCLAMATION);
  CHECK(seen.min_distinct == "20" && seen.strategy == "Equidistributed" && seen.bins == "5");
  CHECK((seen.strategies == std::vector<std::string>{"Equidistant", "Equidistributed", "Manual"}));
  CHECK(seen.button_disabled);
  CHECK(hc_ParseThreshold(seen.threshold.c_str()) == 0.0 && !seen.threshold.empty());
  CHECK(seen.page_after_101 == 2 && seen.page_after_100 == 3 && seen.page_after_0 == 3);
  CHECK(seen.view_best && seen.click_apply && !seen.relative && seen.other_hidden);
  CHECK(seen.shot);
  CHECK((sg_help == std::vector<UINT>{0x20000 + 170, 0x20000 + 2014, 0x20000 + 2015, 0x20000 + 2016, 0x20000 + 195}));
  int range_prompts = 0;
  for (UINT id : sg_prompts)
    range_prompts += id == AF_IDP_PARSE_REAL_RANGE ? 1 : 0;
  CHECK(range_prompts == 1);
  // OK wrote the file: what the user changed on the pages, and nothing the
  // user left as the pages showed it (the Binning page's defaults, the
  // click-to-apply box).
  HCAppSettings reread(path.c_str());
  CHECK(std::string(reread.getSetting("FrequencyThreshold", "").data()) == "5.000000");
  CHECK(std::string(reread.getSetting("BrevanHost", "").data()) == "127.0.0.1");
  CHECK(std::string(reread.getSetting("BrevanService", "").data()) == port);
  CHECK(reread.getIntSetting(RWCString("AlternateScoring"), -1L) == 1);
  CHECK(reread.getIntSetting(RWCString("nDefaultDiscoveryView"), -1L) == 1);
  CHECK(reread.getIntSetting(RWCString("bDiscoApply"), -1L) == -1);
  CHECK(reread.getIntSetting(RWCString("MinDistinctForBinning"), -1L) == -1);
  CHECK(reread.getIntSetting(RWCString("BinsNumber"), -1L) == -1);
  CHECK(std::string(reread.getSetting("BinningStrategy", "none").data()) == "none");
  if (wtest::failures) {
    dprintf(report_fd, "empty \"%s\" answered \"%s\" refused \"%s\" threshold \"%s\" pages %d %d %d\n",
            seen.empty_host.c_str(), seen.answered.c_str(), seen.refused_port.c_str(), seen.threshold.c_str(),
            seen.page_after_101, seen.page_after_100, seen.page_after_0);
    dprintf(report_fd, "binning \"%s\" \"%s\" \"%s\"; file:\n%s\n", seen.min_distinct.c_str(), seen.strategy.c_str(),
            seen.bins.c_str(), test_support::file_bytes(path).c_str());
  }
  dprintf(report_fd, "screenshot: %s\n", TEST_ARTEFACT_DIR "/settings_sheet.bmp");

  // Cancel after typing leaves the settings as they were.
  CSetDlg again;
  sg_sheet_drive = [&](AfModalRun *) {
    HWND p = sg_page(again);
    sg_set(p, IDC_HC_SET_HOST, "elsewhere");
    PostMessageA(again.m_hWnd, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
  };
  CHECK(again.DoModal() == IDCANCEL);
  sg_sheet_drive = nullptr;
  CHECK(std::string(settings.getSetting("BrevanHost", "").data()) == "127.0.0.1");
  sg_settings_now = nullptr;
  HcSetTaskServices(HcTaskServices{});
}

// The Binning page's button: disabled without an Assistant window, and a
// click then does nothing; with a window but no assistant, message 320 and
// nothing stored; entries out of range refused by the range check; with an
// assistant, the defaults stored and the study's number field (50 distinct
// values, at the minimum) binned.
CAssistant *sg_assistant_now = nullptr;
int sg_window_now = 0;
int sg_binning_assistant(CAssistant **assistant) {
  *assistant = sg_assistant_now;
  return sg_window_now;
}
HCStudyManager *sg_assistant_study(void *) { return sg_study_now; }
void sg_assistant_message(unsigned id, void *) { sg_prompts.push_back(id); }

void sg_binning_checks() {
  SgStudy s;
  HCLogicalDataSource *t = s.table("T", "t.csv");
  HCAccountant *acc = hc_GroupAccountant(&s.study, s.cls);
  HCJobAccountant *job = HCJobAccountant::create();
  long id = -1;
  CHECK(s.study.addJob(job, id) == 0);
  job->setInputLDS(t);
  job->setAccountant(acc);
  CHECK(job->run() == 0);
  HCField *weight = nullptr;
  s.study.getTopic()->getField(s.weight, weight);
  CClassificationAssistant assistant;
  HcAssistantHost host;
  host.active_study = sg_assistant_study;
  host.message = sg_assistant_message;
  hc_SetAssistantHost(&host);
  HcSetBinningAssistant(sg_binning_assistant);
  const struct {
    int window;
    bool assistant;
    const char *min_distinct, *bins; // typed on the page
    bool enabled;
    std::vector<UINT> prompts;
    short binned; // bins of Weight after the click; 0 none
  } cases[] = {
      {0, true, "20", "7", false, {}, 0},
      {1, false, "20", "7", false, {IDS_HC_SET_BIN_NOT_NOW}, 0},
      {1, true, "20", "1", true, {AF_IDP_PARSE_INT_RANGE}, 0},
      {1, true, "20", "10001", true, {AF_IDP_PARSE_INT_RANGE}, 0},
      {1, true, "0", "7", true, {AF_IDP_PARSE_INT_RANGE}, 0},
      {1, true, "50001", "7", true, {AF_IDP_PARSE_INT_RANGE}, 0},
      {1, true, "50", "7", true, {}, 7},
  };
  for (const auto &c : cases) {
    sg_window_now = c.window;
    sg_assistant_now = c.assistant ? &assistant : nullptr;
    sg_prompts.clear();
    if (weight->getBinner())
      weight->setBinning(0, nullptr);
    s.settings.setSetting("BinsNumber", "5");
    s.settings.setSetting("MinDistinctForBinning", "20");
    CSetDlg sheet("Settings", nullptr, 1);
    bool enabled = false;
    sg_sheet_drive = [&](AfModalRun *) {
      HWND p = sg_page(sheet);
      enabled = IsWindowEnabled(GetDlgItem(p, IDC_HC_SET_APPLY_ALL)) != 0;
      sg_set(p, IDC_HC_SET_MIN_DISTINCT, c.min_distinct);
      sg_set(p, IDC_HC_SET_BINS, c.bins);
      // Pressed whether enabled or not: the handler checks again.
      sg_press(p, IDC_HC_SET_APPLY_ALL);
      PostMessageA(sheet.m_hWnd, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    };
    CHECK(sheet.DoModal() == IDCANCEL);
    sg_sheet_drive = nullptr;
    CHECK(enabled == c.enabled);
    CHECK(sg_prompts == c.prompts);
    short binned = weight->getBinner() ? weight->getBinner()->getBinsNumber() : 0;
    CHECK(binned == c.binned);
    CHECK(s.settings.getIntSetting(RWCString("BinsNumber"), 0L) == (c.binned ? c.binned : 5));
    CHECK(s.settings.getIntSetting(RWCString("MinDistinctForBinning"), 0L) == (c.binned ? 50 : 20));
    if (wtest::failures)
      dprintf(report_fd, "binning case %s: enabled %d binned %d prompts %zu\n", c.bins, enabled, binned,
              sg_prompts.size());
  }
  RWCString strategy;
  weight->getBinStrategy(strategy);
  CHECK(std::string(strategy.data()) == "Equidistributed");
  HcSetBinningAssistant(nullptr);
  hc_SetAssistantHost(nullptr);
}

// The program itself, driven by a script: "&Settings..." opens the sheet
// "Settings" on its first page; the host typed there and OK reach
// "halcyra.app" (a key the program writes nowhere else), and nothing the
// user did not change does.
void sg_program_checks() {
  std::ofstream(sg_file("app/halcyra.app"), std::ios::binary) << "Name\tValue\r\nWelcomeAtStartup\t0\r\n";
  std::string script = sg_file("script.txt");
  std::string dump = sg_file("sheet.txt");
  std::string log = sg_file("run.log");
  std::ofstream(script) << "wait 500\n"
                           + wtest_command(ID_HC_SETTINGS) +
                           "wait 700\n"
                           "dump " << dump << "\n"
                           "screenshot " TEST_ARTEFACT_DIR "/settings_program.bmp\n"
                           "set 1144 127.0.0.1\n"
                           "click 1\n"
                           "wait 300\n"
                           "close\n"
                           "wait 1000\n";
  std::string command = "cd " + sg_root + " && HALCYRA_PROFILE=" + sg_root + "/win.ini APPFRAME_SCRIPT=" + script +
                        " " HALCYRA_EXE " >" + log + " 2>&1; echo $?";
  std::string code = wtest_command_output(command);
  CHECK(code == "0\n");
  std::string shown = test_support::file_bytes(dump);
  std::string written = test_support::file_bytes(sg_root + "/app/halcyra.app");
  CHECK(shown.find("\"Settings\"") != std::string::npos);
  CHECK(written == "Name\tValue\r\nWelcomeAtStartup\t0\r\nBrevanHost\t127.0.0.1\r\n");
  if (wtest::failures)
    dprintf(report_fd, "program code %s\nsheet:\n%s\nfile:\n%s\nlog:\n%s\n", code.c_str(), shown.c_str(),
            written.c_str(), test_support::file_bytes(log).c_str());
}

// The program changes settings of its own before the sheet opens (the
// Create New Study dialog, opened and cancelled, numbers a study folder);
// "&Settings..." and OK with nothing changed leave "halcyra.app" as it
// was: the same bytes, the same file, the same time. The program's own
// changes reach it at exit.
void sg_program_unchanged_checks() {
  const std::string settings_file = sg_file("app/halcyra.app");
  const std::string before_bytes = "Name\tValue\r\nWelcomeAtStartup\t0\r\nFrequencyThreshold\t5.000000\r\n";
  std::ofstream(settings_file, std::ios::binary) << before_bytes;
  struct stat before = {};
  CHECK(::stat(settings_file.c_str(), &before) == 0);
  const std::string script = sg_file("unchanged_script.txt"), log = sg_file("unchanged.log");
  const std::string ready = sg_file("unchanged_ready.txt"), go = sg_file("unchanged_go");
  std::ofstream(script) << "waitfor 30000 =Halcyra\n" + wtest_command(ID_FILE_NEW) +
                           "waitfor 20000 =Create New Study\n"
                           "click 2\n"
                           "waitfor 20000 =Halcyra\n" + wtest_command(ID_HC_SETTINGS) +
                           "waitfor 20000 =Settings\n"
                           "screenshot " TEST_ARTEFACT_DIR "/settings_unchanged.bmp\n"
                           "click 1\n"
                           "waitfor 20000 =Halcyra\n"
                           "dump " << ready << "\n"
                           "waitfile 60000 " << go << "\n"
                           "close\n"
                           "ended 20000\n";
  std::string code;
  std::thread program([&] {
    code = wtest_command_output("cd " + sg_root + " && HALCYRA_PROFILE=" + sg_root + "/win.ini APPFRAME_SCRIPT=" +
                                script + " timeout 90 " HALCYRA_EXE " >" + log + " 2>&1; echo $?");
  });
  bool shown = false;
  for (int tries = 0; tries < 60 * 20 && !shown; ++tries) {
    struct stat st;
    shown = ::stat(ready.c_str(), &st) == 0;
    if (!shown)
      ::usleep(50000);
  }
  CHECK(shown);
  // The sheet is closed with OK, the program still running.
  struct stat after = {};
  CHECK(::stat(settings_file.c_str(), &after) == 0);
  const std::string after_bytes = test_support::file_bytes(settings_file);
  CHECK(after_bytes == before_bytes);
  CHECK(after.st_ino == before.st_ino);
  CHECK(after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec);
  std::ofstream(go) << "";
  program.join();
  CHECK(code == "0\n");
  // At exit the program's own change is written (the study number taken).
  const std::string at_exit = test_support::file_bytes(settings_file);
  CHECK(at_exit.find("StudyNumber\t1\r\n") != std::string::npos);
  if (wtest::failures)
    dprintf(report_fd, "unchanged: code %s\nafter OK:\n%s\nat exit:\n%s\nlog:\n%s\n", code.c_str(),
            after_bytes.c_str(), at_exit.c_str(), test_support::file_bytes(log).c_str());
}

// Without a study every operation says so and changes nothing.
void sg_no_study_checks() {
  sg_prompts.clear();
  CStatisticsDlg dlg(nullptr);
  CHECK(dlg.GetAccountant() == nullptr);
  CHECK((sg_prompts == std::vector<UINT>{IDS_HC_NO_ACTIVE_STUDY}));
}

class SettingsTestApp : public CWinApp {
public:
  SettingsTestApp() : CWinApp("Statistics and settings checks") {}
  BOOL InitInstance() override {
    if (!sg_make_scratch()) {
      CHECK(!"scratch folder");
      return FALSE;
    }
    std::ofstream(sg_file("win.ini")) << "[Halcyra]\nHC Directory=" << test_support::dos_path(sg_root + "/app") << "\n";
    std::ofstream(sg_file("app/hc.hlp")) << "?";
    setenv(PROFILE_ENV_VAR, (sg_root + "/win.ini").c_str(), 1);
    sg_file("app/halcyra.app");
    sg_file("app/halcyra.app.~new");
    AfSetModalHook(sg_hook, nullptr);
    sg_statistics_checks();
    sg_no_study_checks();
    sg_sheet_checks();
    sg_binning_checks();
    sg_program_checks();
    sg_program_unchanged_checks();
    AfSetModalHook(nullptr, nullptr);
    sg_remove_scratch();
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_halcyra_settings", wtest::failures);
    return wtest::failures ? 1 : 0;
  }
};

SettingsTestApp settings_app;

} // namespace
