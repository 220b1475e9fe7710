// The task dialogs on screen, on a study built here with the class library.
// Running task: the title line for each kind of job and place of
// execution; a discovery run started by the first tick (not before 750 ms),
// the row count following the job while it works and ending at the table's
// rows, the frames cycling, "... Done"; the program's other windows
// disabled during the run and a second run refused; Cancel before the first
// tick (result 1, no run) and during the run (the dialog gone, the job
// stopped); a failing job reported with "The task cannot be run." and its
// chain; no job; the animation's background in the scroll-bar colour and a
// screenshot of the running dialog.
// Table specification: the share left by a discovery task's training shown
// (0.7 trained: 30), the evaluation built on a 0.3 sample appended once
// over two OKs with its remembered tables and job; a full table's samples
// replaced after asking when another task uses them (No changes nothing,
// Yes deletes that task); the batch prediction's job over all rows; a
// table chosen; an evaluation without a table refused; no study.
#include "appframe.h"
#include "hcdialogs.h"
#include "hcascii.h"
#include "hcgetcolumns.h"
#include "hcres.h"
#include "hcpredict.h"
#include "hcrunning.h"
#include "hctablespecdlg.h"
#include "hcevaluate.h"
#include "hctaskres.h"
#include "hcunderstand.h"

#include "../../../gui/wtest_util.h"
#include "task_study.h"

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;

// What to do with the next dialog once it is open; the prompts of message
// boxes (answered OK) and the templates of the dialogs opened.
std::function<void(HWND)> tk_drive;
std::vector<UINT> tk_prompts;
std::vector<UINT> tk_dialogs;
std::string tk_error_message;
// The answer of the next message boxes (0: OK).
INT_PTR tk_box_answer = 0;

int tk_hook(AfModalRun *run, int phase, void *) {
  if (run->kind == AF_RUN_MESSAGE_BOX) {
    tk_prompts.push_back(run->id);
    run->result = tk_box_answer ? tk_box_answer : IDOK;
    return AF_HOOK_ANSWER;
  }
  if (run->kind != AF_RUN_DIALOG)
    return AF_HOOK_RUN;
  if (phase == AF_PHASE_BEFORE) {
    tk_dialogs.push_back(run->id);
    return AF_HOOK_DRIVE;
  }
  if (run->id == IDD_HC_ERROR) {
    char buf[1024] = "";
    GetDlgItemTextA(run->hwnd, IDC_HC_ERR_MESSAGE, buf, sizeof buf);
    tk_error_message = buf;
    PostMessageA(run->hwnd, WM_COMMAND, IDOK, 0);
    return AF_HOOK_RUN;
  }
  if (tk_drive)
    tk_drive(run->hwnd);
  return AF_HOOK_RUN;
}

std::string tk_text(HWND dlg, int id) {
  char buf[512] = "";
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return buf;
}

void tk_press(HWND dlg, int id) {
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

HCAppSettings *tk_settings_now = nullptr;
HCAppSettings *tk_settings() { return tk_settings_now; }

void tk_title_checks(TsStudy &s) {
  HCLogicalDataSource *cars = s.table("Cars", 3);
  HCJobUnderstand *understand = HCJobUnderstand::create();
  HCJobPredict *predict = HCJobPredict::create();
  HCJobGetColumns *columns = HCJobGetColumns::create();
  HCDiscoveryJob *remote = HCDiscoveryJob::create();
  HCDiscoveryJob *bare = HCDiscoveryJob::create();
  long id = -1;
  for (HCJob *job : std::initializer_list<HCJob *>{understand, predict, columns, remote, bare})
    s.study.addJob(job, id);
  for (HCJob *job : std::initializer_list<HCJob *>{understand, predict, columns, remote})
    job->setInputLDS(cars);
  understand->setAutoDetectRemote(0);
  remote->setAutoDetectRemote(0);
  remote->setHostName("h2");
  bare->setAutoDetectRemote(0);
  const struct {
    HCJob *job;
    const char *host;
    const char *title;
  } cases[] = {
      {understand, "ignored", "Running Understanding Task on Cars locally"},
      {predict, "srv", "Running Prediction Task on Cars on srv"},
      {predict, "", "Running Prediction Task on Cars locally"},
      {columns, "", " on Cars locally"},
      {remote, "srv", "Running Discovery Task on Cars on h2"},
      {bare, "", "Running Discovery Task locally"},
  };
  for (const auto &c : cases) {
    std::string title = CRunningTaskDlg::ComposeTitle(c.job, c.host).GetString();
    CHECK(title == c.title);
    if (title != c.title)
      dprintf(report_fd, "title \"%s\", expected \"%s\"\n", title.c_str(), c.title);
  }
  // The dialog reads the host from the application's settings.
  s.settings.setSetting("BrevanHost", "farm");
  tk_settings_now = &s.settings;
  HcTaskServices services;
  services.settings = tk_settings;
  HcSetTaskServices(services);
  std::string shown;
  tk_drive = [&](HWND h) {
    shown = tk_text(h, IDC_HC_RUN_TITLE);
    tk_press(h, IDCANCEL);
  };
  CRunningTaskDlg dlg(nullptr);
  dlg.m_pJob = predict;
  dlg.DoModal();
  CHECK(shown == "Running Prediction Task on Cars on farm");
  HcSetTaskServices(HcTaskServices{});
  s.settings.setSetting("BrevanHost", "");
}

// The dialog of the checks below; its texts as OnOK found them.
class TkRunDlg : public CRunningTaskDlg {
public:
  std::string done_status, done_rows;
  int oks = 0;
  void OnOK() override {
    oks++;
    done_status = tk_text(m_hWnd, IDC_HC_RUN_STATUS);
    done_rows = tk_text(m_hWnd, IDC_HC_RUN_ROWS);
    CRunningTaskDlg::OnOK();
  }
};

// What the job does at a row while the dialog runs it.
struct TkAtRow {
  std::map<long, std::function<void()>> actions;
};
TkAtRow tk_at;

void tk_callback(long, short, long rows, char *, char *) {
  auto it = tk_at.actions.find(rows);
  if (it != tk_at.actions.end())
    it->second();
}

void tk_run_checks(TsStudy &s) {
  const long kRows = 3000;
  HCLogicalDataSource *cars = s.table("Cars", kRows);
  HCModel *model = nullptr;
  HCDiscoveryJob *job = s.discovery(cars, &model);
  HCDiscoveryJob *other = s.discovery(cars);
  // A modeless window of the program, enabled before and after the run.
  HWND modeless = CreateWindowExA(0, "STATIC", "results", WS_POPUP | WS_VISIBLE | WS_CAPTION, 10, 10, 200, 100,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  HWND dlg_hwnd = nullptr;
  DWORD opened = 0, first_row = 0;
  std::string title, status, before_rows;
  tk_drive = [&](HWND h) {
    dlg_hwnd = h;
    opened = GetTickCount();
    title = tk_text(h, IDC_HC_RUN_TITLE);
    status = tk_text(h, IDC_HC_RUN_STATUS);
    before_rows = tk_text(h, IDC_HC_RUN_ROWS);
  };
  TkRunDlg dlg;
  std::vector<std::string> rows_seen;
  std::vector<int> frames;
  bool others_disabled = false, dialog_enabled = false;
  long second_result = 0;
  INT_PTR second_answer = 0;
  size_t prompts_before = tk_prompts.size();
  auto tick = [&] {
    SendMessageA(dlg_hwnd, WM_TIMER, 1, 0);
    rows_seen.push_back(tk_text(dlg_hwnd, IDC_HC_RUN_ROWS));
    frames.push_back(dlg.GetFrameIndex());
  };
  COLORREF corner = 0;
  std::string shot = std::string(TEST_ARTEFACT_DIR) + "/running_task.bmp";
  tk_at.actions = {
      {1, [&] { first_row = GetTickCount(); }},
      {500, tick},
      {1000,
       [&] {
         tick();
         others_disabled = !IsWindowEnabled(modeless);
         dialog_enabled = IsWindowEnabled(dlg_hwnd);
         // A second task asked to run meanwhile (as a modeless window of
         // the program would) is refused.
         CRunningTaskDlg second(nullptr);
         second.m_pJob = other;
         second_answer = second.DoModal();
         second_result = second.m_lResult;
       }},
      {1500,
       [&] {
         tick();
         RedrawWindow(dlg_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
         // The system shows what was drawn when it looks at the queue.
         MSG peek;
         PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE);
         Sleep(50);
         PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE);
         RECT wr;
         GetWindowRect(dlg_hwnd, &wr);
         POINT at = {0, 0};
         // The animation's top-left pixel is background.
         HWND place = GetDlgItem(dlg_hwnd, IDC_HC_RUN_ANIMATION);
         RECT pr;
         GetWindowRect(place, &pr);
         at.x = pr.left - wr.left;
         at.y = pr.top - wr.top;
         wtest_save_window_bmp(dlg_hwnd, shot.c_str(), at.x, at.y, &corner);
       }},
      {2000, tick},
      {2500, tick},
  };
  job->setStatusCallback(tk_callback);
  dlg.m_pJob = job;
  INT_PTR answer = dlg.DoModal();
  job->setStatusCallback(nullptr);
  tk_at.actions.clear();

  CHECK(answer == IDOK);
  CHECK(dlg.m_lResult == 0);
  CHECK(dlg.oks == 1);
  CHECK(job->getStatus() == JobDone);
  CHECK(title == "Running Discovery Task on Cars locally");
  CHECK(status == "Running...");
  CHECK(before_rows == "0");
  CHECK(first_row != 0 && first_row - opened >= 700);
  CHECK((rows_seen == std::vector<std::string>{"500", "1000", "1500", "2000", "2500"}));
  CHECK((frames == std::vector<int>{1, 2, 3, 0, 1}));
  CHECK(dlg.done_status == "... Done");
  CHECK(dlg.done_rows == std::to_string(kRows));
  CHECK(others_disabled && dialog_enabled);
  CHECK(IsWindowEnabled(modeless));
  CHECK(second_answer == IDCANCEL && second_result == 1);
  CHECK(other->getStatus() == JobNotStarted);
  CHECK(tk_prompts.size() == prompts_before + 1 && tk_prompts.back() == IDS_HC_RUN_ANOTHER);
  CHECK(CRunningTaskDlg::Running() == nullptr);
  CHECK(corner == (GetSysColor(COLOR_SCROLLBAR) & 0xFFFFFF));
  if (wtest::failures)
    dprintf(report_fd, "run: result %ld, rows \"%s\", waited %lu ms, corner %06lx\n", dlg.m_lResult,
            dlg.done_rows.c_str(), static_cast<unsigned long>(first_row - opened),
            static_cast<unsigned long>(corner));
  DestroyWindow(modeless);
}

void tk_cancel_checks(TsStudy &s) {
  HCLogicalDataSource *cars = s.table("Cars", 3000);
  // Cancel before the first tick: the job never runs.
  HCDiscoveryJob *early = s.discovery(cars);
  tk_drive = [&](HWND h) { tk_press(h, IDCANCEL); };
  TkRunDlg before;
  before.m_pJob = early;
  INT_PTR answer = before.DoModal();
  unsigned long rows = 99;
  early->getProgress(&rows, nullptr);
  CHECK(answer == IDCANCEL);
  CHECK(before.m_lResult == 1);
  CHECK(before.oks == 0);
  CHECK(rows == 0);

  // Cancel during the run: the dialog goes at once, the job stops at its
  // next look at the abort flag, and the dialog's result is the run's.
  HCDiscoveryJob *late = s.discovery(cars);
  HWND dlg_hwnd = nullptr;
  bool hidden = false;
  tk_drive = [&](HWND h) { dlg_hwnd = h; };
  tk_at.actions = {{300, [&] {
                      tk_press(dlg_hwnd, IDCANCEL);
                      hidden = !IsWindowVisible(dlg_hwnd);
                    }}};
  late->setStatusCallback(tk_callback);
  TkRunDlg during;
  during.m_pJob = late;
  during.DoModal();
  late->setStatusCallback(nullptr);
  tk_at.actions.clear();
  late->getProgress(&rows, nullptr);
  CHECK(hidden);
  CHECK(during.m_lResult == 1);
  CHECK(rows < 3000);
  CHECK(late->getStatus() != JobDone);
  if (wtest::failures)
    dprintf(report_fd, "cancel: result %ld, rows %lu\n", during.m_lResult, rows);
}

void tk_failure_checks(TsStudy &s) {
  // A discovery job without a model fails; the dialog still ends with
  // "... Done" and the caller reports the failure with the job's chain.
  HCLogicalDataSource *cars = s.table("Cars", 10);
  HCDiscoveryJob *job = HCDiscoveryJob::create();
  long id = -1;
  s.study.addJob(job, id);
  job->setInputLDS(cars);
  tk_drive = nullptr;
  tk_dialogs.clear();
  tk_error_message.clear();
  CHECK(HcRunTask(job, nullptr) == -1);
  CHECK((tk_dialogs == std::vector<UINT>{IDD_HC_RUNNING_TASK, IDD_HC_ERROR}));
  CHECK(tk_error_message.rfind("The task cannot be run.\n", 0) == 0);
  CHECK(job->getStatus() == JobError);
  if (wtest::failures)
    dprintf(report_fd, "failure: \"%s\"\n", tk_error_message.c_str());

  // No job: message 177, no timer; Cancel closes.
  size_t before = tk_prompts.size();
  bool started = true;
  CRunningTaskDlg none(nullptr);
  tk_drive = [&](HWND h) {
    started = none.IsStarted();
    PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
  };
  CHECK(none.DoModal() == IDCANCEL);
  CHECK(tk_prompts.size() == before + 1 && tk_prompts.back() == IDS_HC_TASK_NOT_RUN);
  CHECK(!started);
}

// The task services of the table specification checks.
HCStudyManager *tk_study_now = nullptr;
HCStudyManager *tk_study() { return tk_study_now; }

HcTaskServices tk_services(TsStudy *s) {
  tk_study_now = s ? &s->study : nullptr;
  tk_settings_now = s ? &s->settings : nullptr;
  HcTaskServices services;
  services.settings = tk_settings;
  services.study = tk_study;
  services.update_views = [](HCJob *) {};
  return services;
}

std::vector<double> tk_samples(HCLogicalDataSource *lds) {
  std::vector<double> out;
  const HCSampleArray &a = lds->getOutputs();
  for (unsigned i = 0; i < a.length(); ++i)
    out.push_back(a.getRatio(static_cast<long>(i)));
  return out;
}

bool tk_near(const std::vector<double> &a, const std::vector<double> &b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] - b[i] > 1e-9 || b[i] - a[i] > 1e-9)
      return false;
  return true;
}

void tk_set_samples(HCLogicalDataSource *lds, std::initializer_list<double> ratios) {
  HCSampleArray a;
  a.clear();
  for (double r : ratios)
    a.add(r);
  lds->setOutputs(a);
}

// What the dialog showed and whether OK closed it.
struct TkSpecSeen {
  std::string caption, percent, selected;
  int entries = -1;
  bool percent_visible = false;
  bool closed_by_ok = false;
};

// Opens the dialog, notes what it shows, selects the entry (when given),
// presses OK, and Cancel when OK left it open.
TkSpecSeen tk_spec_run(CTableSpecDlg &dlg, const char *select = nullptr) {
  TkSpecSeen seen;
  tk_drive = [&](HWND h) {
    char buf[200] = "";
    GetWindowTextA(h, buf, sizeof buf);
    seen.caption = buf;
    HWND combo = GetDlgItem(h, IDC_HC_SPEC_TABLES);
    if (select) {
      int at = static_cast<int>(SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                             reinterpret_cast<LPARAM>(select)));
      SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
      SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDC_HC_SPEC_TABLES, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    }
    seen.entries = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    int sel = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
    if (sel >= 0) {
      SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(buf));
      seen.selected = buf;
    }
    seen.percent = tk_text(h, IDC_HC_SPEC_PERCENT);
    seen.percent_visible = IsWindowVisible(GetDlgItem(h, IDC_HC_SPEC_PERCENT));
    tk_press(h, IDOK);
    seen.closed_by_ok = dlg.m_bEndModal;
    if (!seen.closed_by_ok)
      tk_press(h, IDCANCEL);
  };
  dlg.DoModal();
  tk_drive = nullptr;
  return seen;
}

void tk_spec_checks(TsStudy &s) {
  HCLogicalDataSource *cars = s.table("Cars", 40);
  tk_set_samples(cars, {0.7});
  HCModel *model = nullptr;
  HCDiscoveryJob *trained = s.discovery(cars, &model);
  HCOutputMask first;
  first.mask = 1;
  trained->setInputLDS(cars, first);
  s.study.remember(model, "Discovery Model");
  s.settings.setSetting("FrequencyThreshold", "0.25");
  HcSetTaskServices(tk_services(&s));

  // Trained on 0.7: 30 shown; OK appends a sample of 0.3 and evaluates on
  // it; a second OK finds it again.
  for (int round = 0; round < 2; ++round) {
    CTableSpecDlg dlg(nullptr);
    TkSpecSeen seen = tk_spec_run(dlg);
    CHECK(seen.caption == "Table Specification for Evaluation");
    CHECK(seen.selected == "Cars" && seen.percent == "30" && seen.percent_visible);
    CHECK(seen.closed_by_ok);
    CHECK(tk_near(tk_samples(cars), {0.7, 0.3}));
  }
  auto *eval = dynamic_cast<HCJobEvaluate *>(s.study.getRemembered("Evaluation Job", 1));
  CHECK(eval != nullptr);
  if (eval) {
    CHECK(eval->getInputMask() == 2);
    CHECK(eval->getInputLdsId() == cars->getId());
    CHECK(eval->getModelId() == model->getId());
    CHECK(eval->getOccurrenceThreshold() == 0.25);
    auto *res = dynamic_cast<HCLogicalDataSource *>(s.study.getRemembered("Evaluation Results", HC_TYPE_LDS));
    auto *sum = dynamic_cast<HCLogicalDataSource *>(s.study.getRemembered("Evaluation Summary", HC_TYPE_LDS));
    CHECK(res && eval->getResultLdsId() == res->getId());
    CHECK(sum && eval->getSummaryLdsId() == sum->getId());
    auto *text = res ? dynamic_cast<HCAsciiDsr *>(res->getPhysicalSource()) : nullptr;
    CHECK(text && std::string(text->getFileName().data()) == "evalres.txt" && text->skipFirstLine() == 1);
  }

  // A full table of two halves, no discovery task on it but a prediction
  // task that reads it: 100 shown; replacing the samples asks first.
  HCLogicalDataSource *full = s.table("Full", 10);
  tk_set_samples(full, {0.5, 0.5});
  HCJobPredict *reader = HCJobPredict::create();
  long id = -1;
  s.study.addJob(reader, id);
  reader->setInputLDS(full);
  long reader_id = reader->getId();
  tk_prompts.clear();
  tk_box_answer = IDNO;
  {
    CTableSpecDlg dlg(nullptr);
    TkSpecSeen seen = tk_spec_run(dlg, "Full");
    CHECK(seen.percent == "100" && !seen.closed_by_ok);
  }
  CHECK((tk_prompts == std::vector<UINT>{IDS_HC_SPEC_REPLACE_ASK}));
  CHECK(tk_near(tk_samples(full), {0.5, 0.5}));
  HCJob *still = nullptr;
  CHECK(s.study.getJob(still, reader_id) == 0 && still == reader);
  tk_box_answer = IDYES;
  {
    CTableSpecDlg dlg(nullptr);
    TkSpecSeen seen = tk_spec_run(dlg, "Full");
    CHECK(seen.closed_by_ok);
  }
  tk_box_answer = 0;
  CHECK(tk_near(tk_samples(full), {1.0}));
  HCJob *gone = nullptr;
  CHECK(s.study.getJob(gone, reader_id) != 0 || gone == nullptr);
  CHECK(eval && eval->getInputLdsId() == full->getId() && eval->getInputMask() == 1);

  // Batch prediction over all rows of the chosen table.
  {
    CTableSpecDlg dlg(nullptr);
    CHECK(dlg.SetCaptionId(IDS_HC_SPEC_PREDICTION) == 0);
    TkSpecSeen seen = tk_spec_run(dlg, "Cars");
    CHECK(seen.caption == "Table Specification for Batch Prediction");
    CHECK(!seen.percent_visible && seen.closed_by_ok);
  }
  auto *predict = dynamic_cast<HCJobPredict *>(s.study.getRemembered("Prediction Job", 1));
  auto *predres = dynamic_cast<HCLogicalDataSource *>(s.study.getRemembered("Prediction Results", HC_TYPE_LDS));
  CHECK(predict && predres);
  if (predict && predres) {
    CHECK(predict->getInputLdsId() == cars->getId() && predict->getInputMask() == 3);
    CHECK(predict->getResultLdsId() == predres->getId());
    CHECK(predict->getOccurrenceThreshold() == 0.25);
  }

  // A table chosen, nothing built; an unknown purpose changes nothing.
  {
    CTableSpecDlg dlg(nullptr);
    CHECK(dlg.SetCaptionId(IDS_HC_SPEC_SELECT) == 0);
    CHECK(dlg.SetCaptionId(200) == 0xFFFF);
    CHECK(dlg.m_nPurposeId == IDS_HC_SPEC_SELECT);
    TkSpecSeen seen = tk_spec_run(dlg, "Full");
    CHECK(seen.caption == "Select a Table" && seen.closed_by_ok);
    CHECK(dlg.m_pInputLDS == full);
  }
  s.settings.setSetting("FrequencyThreshold", "0.0");
  HcSetTaskServices(HcTaskServices{});
}

void tk_spec_empty_checks(TsStudy &s) {
  // No table: nothing listed or selected, the percentage empty, and OK for
  // an evaluation refused.
  s.study.remember(s.study.createModel(), "Discovery Model");
  HcSetTaskServices(tk_services(&s));
  tk_prompts.clear();
  {
    CTableSpecDlg dlg(nullptr);
    TkSpecSeen seen = tk_spec_run(dlg);
    CHECK(seen.entries == 0 && seen.selected.empty() && seen.percent.empty());
    CHECK(!seen.closed_by_ok);
  }
  CHECK((tk_prompts == std::vector<UINT>{IDS_HC_SPEC_NO_TABLE}));
  CHECK(s.study.getRemembered("Evaluation Job", 1) == nullptr);
  // No study: message 169.
  HcSetTaskServices(tk_services(nullptr));
  tk_prompts.clear();
  {
    CTableSpecDlg dlg(nullptr);
    dlg.SetCaptionId(IDS_HC_SPEC_SELECT);
    tk_spec_run(dlg);
  }
  CHECK(!tk_prompts.empty() && tk_prompts.front() == IDS_HC_NO_ACTIVE_STUDY);
  HcSetTaskServices(HcTaskServices{});
}

class HcTasksTestApp : public CWinApp {
public:
  HcTasksTestApp() : CWinApp("Task dialog checks") {}
  BOOL InitInstance() override {
    AfSetModalHook(tk_hook, nullptr);
    {
      TsStudy s;
      tk_title_checks(s);
    }
    {
      TsStudy s;
      tk_run_checks(s);
    }
    {
      TsStudy s;
      tk_cancel_checks(s);
    }
    {
      TsStudy s;
      tk_failure_checks(s);
    }
    {
      TsStudy s;
      tk_spec_checks(s);
    }
    {
      TsStudy s;
      tk_spec_empty_checks(s);
    }
    AfSetModalHook(nullptr, nullptr);
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_halcyra_tasks", wtest::failures);
    return wtest::failures ? 1 : 0;
  }
};

HcTasksTestApp tasks_app;

} // namespace
