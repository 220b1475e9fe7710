// The Statistics dialog on a study built here over a delimited text table
// (stat_cars.csv, Make, Class, Weight): no accountant at first; group-by
// "Class" makes "Accountant", remembered as "LRU_Accountant", and choosing
// it again changes nothing; Compute New Statistics for the table shows
// "T; ", and the counts of Make for each Class that the statistics
// iterator gives equal the reference counts computed once with sqlite3
// over the same file; a second table listed after the first; Recompute;
// Help;
// Forget on the only accountant leaves no entry selected.
#include "appframe.h"
#include "hcaccountant.h"
#include "hcascii.h"
#include "hcdialogs.h"
#include "hcfield.h"
#include "hcjob.h"
#include "hclds.h"
#include "hcres.h"
#include "hcsettings.h"
#include "hcstatdlg.h"
#include "hcstatiter.h"
#include "hcstatres.h"
#include "hcstudy.h"
#include "hctaskres.h"
#include "hctaskservices.h"
#include "hcassistant.h"
#include "profile.h"

#include "../../../gui/wtest_util.h"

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

std::string sg_dos(const std::string &path) {
  std::string dos = "Z:" + path;
  for (char &c : dos)
    if (c == '/')
      c = '\\';
  return dos;
}

std::string sg_read(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// ---- the modal seam -----------------------------------------------------
std::vector<UINT> sg_prompts;
std::vector<UINT> sg_dialogs;
std::vector<UINT> sg_help;
std::string sg_error_message;
std::map<UINT, std::function<void(HWND)>> sg_drive;
std::function<void(AfModalRun *)> sg_sheet_drive;

int sg_hook(AfModalRun *run, int phase, void *) {
  switch (run->kind) {
  case AF_RUN_MESSAGE_BOX:
    sg_prompts.push_back(run->id);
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
    std::ofstream(sg_file(std::string("study/") + file), std::ios::binary) << sg_read(TEST_SOURCE_DIR "/stat_cars.csv");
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
    std::ofstream(sg_file("win.ini")) << "[Halcyra]\nHC Directory=" << sg_dos(sg_root + "/app") << "\n";
    std::ofstream(sg_file("app/hc.hlp")) << "?";
    setenv(PROFILE_ENV_VAR, (sg_root + "/win.ini").c_str(), 1);
    sg_file("app/halcyra.app");
    sg_file("app/halcyra.app.~new");
    AfSetModalHook(sg_hook, nullptr);
    sg_statistics_checks();
    sg_no_study_checks();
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
