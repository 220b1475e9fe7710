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
// table chosen; an evaluation without a table refused; no study; the
// evaluation's and the batch prediction's titles whole in their captions,
// with room for a desktop's larger title font (wtest_caption.h).
// Edit Task: the Input entries of every sample; a new discovery task on a
// chosen sample; the default-server box hiding the server row; duplicate
// tables refused; the threshold's range; an existing task's choices shown,
// its kind fixed and its samples kept; a new model named after the ones
// taken; a new table selected by its exact entry; a new task the study
// refuses reported with the study's chain, the dialog left open.
// Tasks: the grid of a discovery on sample 1, an evaluation on sample 2
// and a prediction on both ("To Do", "Cars:1:2"); no row selected when the
// first task is not listed; Run without a selection refused; a selected
// discovery run through the running dialog ("Done" and its rows); a task
// preselected; two selected rows deleted from the last.
// The assistants' study operations with these windows
// (wtest_assistops_checks.h).
#include "appframe.h"
#include "hcdialogs.h"
#include "hcascii.h"
#include "hcgetcolumns.h"
#include "hcres.h"
#include "hcpredict.h"
#include "hcrunning.h"
#include "hctablespecdlg.h"
#include "hcedittask.h"
#include "hctasksdlg.h"
#include "hcevaluate.h"
#include "hctaskres.h"
#include "hcunderstand.h"

#include "../../../gui/wtest_util.h"
#include "task_study.h"
#include "wtest_caption.h"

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
// The template of the dialog tk_drive is called for.
UINT tk_open_id = 0;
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
  tk_open_id = run->id;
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

// Edit Task checks: the services count the icons made.
struct TkIcons {
  int tasks = 0;
  std::vector<std::string> models;
  std::string new_table;
  TsStudy *study = nullptr;
} tk_icons;

void tk_task_icon(HCJob *) { tk_icons.tasks++; }
void tk_model_icon(HCModel *m, int band, int column) {
  tk_icons.models.push_back(std::string(m->getName().data()) + "@" + std::to_string(band) + "," +
                            std::to_string(column));
}
int tk_define_table(CWnd *, HCLogicalDataSource **created) {
  *created = tk_icons.study->table(tk_icons.new_table.c_str(), 2);
  return IDOK;
}

void tk_pick(HWND dlg, int box, const char *text) {
  HWND combo = GetDlgItem(dlg, box);
  int at = static_cast<int>(
      SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text)));
  SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

std::string tk_picked(HWND dlg, int box) {
  HWND combo = GetDlgItem(dlg, box);
  int sel = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
  char buf[200] = "";
  if (sel >= 0)
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(buf));
  return buf;
}

std::vector<std::string> tk_entries(HWND dlg, int box) {
  HWND combo = GetDlgItem(dlg, box);
  std::vector<std::string> out;
  int n = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char buf[200] = "";
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    out.push_back(buf);
  }
  return out;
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
  int width = 0, title_needs = 0; // the window's width; the width its title needs
  CaptionRoom title;               // the title's room in the caption and its extent
};

// Opens the dialog, notes what it shows, selects the entry (when given),
// presses OK, and Cancel when OK left it open.
TkSpecSeen tk_spec_run(CTableSpecDlg &dlg, const char *select = nullptr) {
  TkSpecSeen seen;
  tk_drive = [&](HWND h) {
    char buf[200] = "";
    GetWindowTextA(h, buf, sizeof buf);
    seen.caption = buf;
    RECT frame;
    GetWindowRect(h, &frame);
    seen.width = frame.right - frame.left;
    seen.title_needs = AfCaptionWidth(h);
    seen.title = caption_room(h);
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

// The title shown whole in its caption, also in a desktop's larger font.
void tk_title_whole(const CaptionRoom &title) {
  CHECK(title.whole() && title.whole_in_larger_font());
  if (!title.whole_in_larger_font())
    dprintf(report_fd, "title \"%s\": %d pixels of room for %d of text\n", title.title.c_str(), title.room,
            title.text);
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
    tk_title_whole(seen.title);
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

  // Batch prediction over all rows of the chosen table. It opens on the
  // first table that no task writes: not on "Answers", which a task's
  // results fill and which the sorted list shows first.
  HCJobPredict *answering = HCJobPredict::create();
  s.study.addJob(answering, id);
  answering->setInputLDS(cars);
  answering->setResultLDS(s.table("Answers", 0));
  {
    CTableSpecDlg dlg(nullptr);
    CHECK(dlg.SetCaptionId(IDS_HC_SPEC_PREDICTION) == 0);
    TkSpecSeen seen = tk_spec_run(dlg);
    CHECK(seen.selected == "Cars");
    CHECK(seen.caption == "Table Specification for Batch Prediction");
    // Room for the whole title, also where a desktop draws it larger.
    CHECK(seen.title_needs > 0 && seen.width >= seen.title_needs);
    if (seen.width < seen.title_needs)
      dprintf(report_fd, "batch prediction title: %d wide, needs %d\n", seen.width, seen.title_needs);
    tk_title_whole(seen.title);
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
  // Add Table: the new table chosen, all of it for the evaluation; Help
  // without a help file ends in the framework's prompt.
  HcTaskServices with_define = tk_services(&s);
  with_define.define_table = tk_define_table;
  HcSetTaskServices(with_define);
  tk_icons = TkIcons{};
  tk_icons.study = &s;
  tk_icons.new_table = "Fresh";
  std::string chosen, percent;
  tk_prompts.clear();
  CTableSpecDlg add(nullptr);
  tk_drive = [&](HWND h) {
    tk_press(h, IDC_HC_SPEC_ADD_TABLE);
    chosen = tk_picked(h, IDC_HC_SPEC_TABLES);
    percent = tk_text(h, IDC_HC_SPEC_PERCENT);
    tk_press(h, IDC_HC_HELP_BUTTON);
    tk_press(h, IDCANCEL);
  };
  CHECK(add.DoModal() == IDCANCEL);
  CHECK(chosen == "Fresh" && percent == "100");
  CHECK(add.m_pInputLDS && std::string(add.m_pInputLDS->getName().data()) == "Fresh");
  CHECK((tk_prompts == std::vector<UINT>{AF_IDP_FAILED_TO_LAUNCH_HELP}));
  tk_drive = nullptr;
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

bool tk_shown(HWND dlg, int id) { return IsWindowVisible(GetDlgItem(dlg, id)) != 0; }

void tk_edit_checks(TsStudy &s) {
  HCLogicalDataSource *cars = s.table("Cars", 10);
  tk_set_samples(cars, {0.6, 0.3, 0.1});
  HCLogicalDataSource *trucks = s.table("Trucks", 10);
  tk_set_samples(trucks, {0.5, 0.5});
  HCModel *m1 = s.study.createModel();
  m1->setName("M1");
  HcTaskServices services = tk_services(&s);
  services.task_icon = tk_task_icon;
  services.model_icon = tk_model_icon;
  services.define_table = tk_define_table;
  HcSetTaskServices(services);
  tk_icons = TkIcons{};
  tk_icons.study = &s;
  s.settings.setSetting("FrequencyThreshold", "12.5");

  // A new discovery task on the second sample of Cars.
  std::vector<std::string> inputs;
  bool outputs_hidden = false, server_hidden = false, server_shown = false, no_output = false;
  std::string threshold;
  tk_drive = [&](HWND h) {
    inputs = tk_entries(h, IDC_HC_ET_INPUT);
    outputs_hidden = !tk_shown(h, IDC_HC_ET_OUTPUT) && !tk_shown(h, IDC_HC_ET_SUMMARY) &&
                     !tk_shown(h, IDC_HC_ET_ERROR_PROFILE) && !tk_shown(h, IDC_HC_ET_THRESHOLD) &&
                     tk_shown(h, IDC_HC_ET_INPUT) && tk_shown(h, IDC_HC_ET_MODEL);
    no_output = tk_picked(h, IDC_HC_ET_OUTPUT).empty();
    server_hidden = IsDlgButtonChecked(h, IDC_HC_ET_DEFAULT_SERVER) && !tk_shown(h, IDC_HC_ET_SERVER) &&
                    !tk_shown(h, IDC_HC_ET_PORT);
    CheckDlgButton(h, IDC_HC_ET_DEFAULT_SERVER, BST_UNCHECKED);
    tk_press(h, IDC_HC_ET_DEFAULT_SERVER);
    server_shown = tk_shown(h, IDC_HC_ET_SERVER) && tk_text(h, IDC_HC_ET_SERVER).empty();
    threshold = tk_text(h, IDC_HC_ET_THRESHOLD);
    tk_pick(h, IDC_HC_ET_INPUT, "Cars:2");
    tk_pick(h, IDC_HC_ET_MODEL, "M1");
    SetDlgItemTextA(h, IDC_HC_ET_NAME, "Learn");
    SetDlgItemTextA(h, IDC_HC_ET_SERVER, "farm");
    tk_press(h, IDOK);
  };
  CEditTaskDlg add(nullptr);
  CHECK(add.DoModal() == IDOK);
  CHECK((inputs == std::vector<std::string>{"Cars:1", "Cars:2", "Cars:3", "Trucks:1", "Trucks:2"}));
  CHECK(outputs_hidden && no_output && server_hidden && server_shown);
  CHECK(threshold == "12.5");
  auto *learn = dynamic_cast<HCDiscoveryJob *>(add.m_pJob);
  CHECK(learn != nullptr);
  if (learn) {
    CHECK(learn->getInputLdsId() == cars->getId() && learn->getInputMask() == 2);
    CHECK(learn->getModelId() == m1->getId());
    CHECK(std::string(learn->getName().data()) == "Learn");
    RWCString host;
    learn->getHostName(host);
    CHECK(!learn->isAutoDetectRemote() && std::string(host.data()) == "farm");
    HCJob *found = nullptr;
    CHECK(s.study.getJob(found, learn->getId()) == 0 && found == learn);
  }
  CHECK(tk_icons.tasks == 1);

  // An evaluation whose output and summary are one table is refused, so is
  // a threshold above 100; 100 itself is taken.
  HCLogicalDataSource *results = s.table("Results", 0);
  s.table("Summary", 0);
  tk_prompts.clear();
  std::vector<bool> open_after;
  tk_drive = [&](HWND h) {
    CheckRadioButton(h, IDC_HC_ET_DISCOVERY, IDC_HC_ET_PREDICTION, IDC_HC_ET_EVALUATION);
    tk_press(h, IDC_HC_ET_EVALUATION);
    tk_pick(h, IDC_HC_ET_INPUT, "Cars:1");
    tk_pick(h, IDC_HC_ET_MODEL, "M1");
    tk_pick(h, IDC_HC_ET_OUTPUT, "Results");
    tk_pick(h, IDC_HC_ET_SUMMARY, "Results");
    tk_press(h, IDOK);
    open_after.push_back(IsWindowVisible(h) && tk_shown(h, IDC_HC_ET_SUMMARY));
    tk_pick(h, IDC_HC_ET_SUMMARY, "Summary");
    SetDlgItemTextA(h, IDC_HC_ET_THRESHOLD, "100.5");
    tk_press(h, IDOK);
    open_after.push_back(IsWindowVisible(h) != 0);
    SetDlgItemTextA(h, IDC_HC_ET_THRESHOLD, "100");
    tk_press(h, IDOK);
  };
  CEditTaskDlg eval(nullptr);
  CHECK(eval.DoModal() == IDOK);
  CHECK((open_after == std::vector<bool>{true, true}));
  CHECK(tk_prompts.size() == 2 && tk_prompts[0] == IDS_HC_ET_DUPLICATE_TABLES);
  auto *evaluate = dynamic_cast<HCJobEvaluate *>(eval.m_pJob);
  CHECK(evaluate && evaluate->getOccurrenceThreshold() == 100.0 && evaluate->getInputMask() == 1);
  CHECK(evaluate && evaluate->getResultLdsId() == results->getId());

  // A prediction writing into its own input table is refused.
  tk_prompts.clear();
  tk_drive = [&](HWND h) {
    CheckRadioButton(h, IDC_HC_ET_DISCOVERY, IDC_HC_ET_PREDICTION, IDC_HC_ET_PREDICTION);
    tk_press(h, IDC_HC_ET_PREDICTION);
    tk_pick(h, IDC_HC_ET_INPUT, "Trucks:2");
    tk_pick(h, IDC_HC_ET_OUTPUT, "Trucks");
    tk_press(h, IDOK);
    tk_press(h, IDCANCEL);
  };
  CEditTaskDlg predict(nullptr);
  CHECK(predict.DoModal() == IDCANCEL && predict.m_pJob == nullptr);
  CHECK((tk_prompts == std::vector<UINT>{IDS_HC_ET_DUPLICATE_TABLES}));

  // The evaluation changed: it reads samples 1 and 2; the dialog shows the
  // first, its own threshold, its kind fixed, and OK keeps both samples.
  if (evaluate) {
    HCOutputMask two;
    two.mask = 3;
    evaluate->setInputLDS(cars, two);
    std::string input, shown_threshold, summary;
    bool radios_off = false;
    tk_drive = [&](HWND h) {
      input = tk_picked(h, IDC_HC_ET_INPUT);
      summary = tk_picked(h, IDC_HC_ET_SUMMARY);
      shown_threshold = tk_text(h, IDC_HC_ET_THRESHOLD);
      radios_off = !IsWindowEnabled(GetDlgItem(h, IDC_HC_ET_DISCOVERY)) &&
                   !IsWindowEnabled(GetDlgItem(h, IDC_HC_ET_PREDICTION)) &&
                   IsDlgButtonChecked(h, IDC_HC_ET_EVALUATION);
      tk_press(h, IDOK);
    };
    CEditTaskDlg modify(nullptr);
    modify.m_pJob = evaluate;
    CHECK(modify.DoModal() == IDOK);
    CHECK(input == "Cars:1" && summary == "Summary" && shown_threshold == "100" && radios_off);
    CHECK(evaluate->getInputMask() == 3 && evaluate->getInputLdsId() == cars->getId());
  }

  // New models take the first free name; a new table is selected by its
  // own entry, not by the one of a table whose name begins like it.
  s.study.createModel()->setName("Discovery");
  s.study.createModel()->setName("Discovery 1");
  s.table("Bus2", 3);
  tk_icons.new_table = "Bus";
  std::string model, input;
  tk_drive = [&](HWND h) {
    tk_press(h, IDC_HC_ET_NEW_MODEL);
    model = tk_picked(h, IDC_HC_ET_MODEL);
    tk_press(h, IDC_HC_ET_NEW_INPUT);
    input = tk_picked(h, IDC_HC_ET_INPUT);
    tk_press(h, IDCANCEL);
  };
  CEditTaskDlg fresh(nullptr);
  fresh.DoModal();
  CHECK(model == "Discovery 2" && input == "Bus:1");
  CHECK((tk_icons.models == std::vector<std::string>{"Discovery 2@0,1"}));
  CHECK(s.study.getModel("Discovery 2", 0) != nullptr);
  if (wtest::failures)
    dprintf(report_fd, "edit: model \"%s\", input \"%s\", threshold \"%s\"\n", model.c_str(), input.c_str(),
            threshold.c_str());
  s.settings.setSetting("FrequencyThreshold", "0.0");
  HcSetTaskServices(HcTaskServices{});
}

std::vector<HCJob *> tk_deleted;
void tk_task_deleted(HCJob *job) { tk_deleted.push_back(job); }

std::vector<std::string> tk_grid_row(CTasksDlg &dlg, GXROWCOL row) {
  std::vector<std::string> out;
  for (GXROWCOL c = 1; c <= 7; ++c)
    out.push_back(dlg.m_grid.GetValueRowCol(row, c));
  return out;
}

void tk_tasks_checks(TsStudy &s) {
  HCLogicalDataSource *cars = s.table("Cars", 200);
  tk_set_samples(cars, {0.5, 0.5});
  HCLogicalDataSource *results = s.table("Results", 0);
  HCLogicalDataSource *summary = s.table("Summary", 0);
  HCLogicalDataSource *pred = s.table("Pred", 0);
  HCModel *model = s.study.createModel();
  model->setName("M");
  long id = -1;
  // A statistics task first: it is not listed.
  HCJobAccountant *stats = HCJobAccountant::create();
  s.study.addJob(stats, id);
  HCDiscoveryJob *learn = HCDiscoveryJob::create();
  s.study.addJob(learn, id);
  HCOutputMask one, two, both;
  one.mask = 1;
  two.mask = 2;
  both.mask = 3;
  learn->setModel(model);
  learn->setInputLDS(cars, one);
  HCJobEvaluate *eval = HCJobEvaluate::create();
  s.study.addJob(eval, id);
  eval->setModel(model);
  eval->setInputLDS(cars, two);
  eval->setResultLDS(results);
  eval->setSummaryLDS(summary);
  HCJobPredict *predict = HCJobPredict::create();
  s.study.addJob(predict, id);
  predict->setModel(model);
  predict->setInputLDS(cars, both);
  predict->setResultLDS(pred);
  HcTaskServices services = tk_services(&s);
  services.task_deleted = tk_task_deleted;
  HcSetTaskServices(services);
  tk_deleted.clear();

  std::vector<std::vector<std::string>> before, after;
  GXROWCOL rows_before = 0;
  HCJob *selected_at_open = nullptr;
  std::vector<UINT> run_prompts;
  bool labels_on_eval = false, labels_off_learn = false;
  // Resizing and scrolling (relations of the windows' rectangles only).
  bool sizable = false, no_blank_scroll = false, wider = false, buttons_follow = false, smallest = false;
  CTasksDlg dlg(nullptr);
  tk_drive = [&](HWND h) {
    if (tk_open_id != IDD_HC_TASKS)
      return; // the running dialog runs by itself
    sizable = (GetWindowLongA(h, GWL_STYLE) & WS_THICKFRAME) != 0;
    // Scrolled right as far as it goes, the Server column ends the grid
    // with less blank beside it than the column scrolled out would take.
    for (int i = 0; i < 10; ++i)
      SendMessageA(dlg.m_grid.m_hWnd, WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), 0);
    RECT cell, server, inside;
    GetClientRect(dlg.m_grid.m_hWnd, &inside);
    GXROWCOL first = 1;
    while (first < 7 && !dlg.m_grid.GetCellRect(0, first, &cell))
      ++first;
    no_blank_scroll = dlg.m_grid.GetCellRect(0, 7, &server) &&
                      (first == 1 || inside.right - server.right < dlg.m_grid.GetColWidth(first - 1));
    RECT w0, g0, b0, c0;
    GetWindowRect(h, &w0);
    GetWindowRect(dlg.m_grid.m_hWnd, &g0);
    GetWindowRect(GetDlgItem(h, IDC_HC_TASKS_RUN), &b0);
    GetClientRect(h, &c0);
    MoveWindow(h, w0.left, w0.top, w0.right - w0.left + 120, w0.bottom - w0.top + 60, TRUE);
    RECT g1, b1, c1;
    GetWindowRect(dlg.m_grid.m_hWnd, &g1);
    GetWindowRect(GetDlgItem(h, IDC_HC_TASKS_RUN), &b1);
    GetClientRect(h, &c1);
    wider = (g1.right - g1.left) - (g0.right - g0.left) == 120 && (g1.bottom - g1.top) - (g0.bottom - g0.top) == 60;
    buttons_follow = b1.left - b0.left == 120 && b1.top == b0.top && b1.left > g1.right;
    // The Server column takes the width the grid gained, and every column
    // shows from the first again.
    wider = wider && dlg.m_grid.GetColWidth(7) >= 120 && dlg.m_grid.GetCellRect(0, 1, &cell);
    MoveWindow(h, w0.left, w0.top, 50, 50, TRUE);
    RECT w2;
    GetWindowRect(h, &w2);
    smallest = w2.right - w2.left == w0.right - w0.left && w2.bottom - w2.top == w0.bottom - w0.top;
    rows_before = dlg.m_grid.GetRowCount();
    for (GXROWCOL r = 1; r <= rows_before; ++r)
      before.push_back(tk_grid_row(dlg, r));
    selected_at_open = dlg.m_pSelectedJob;
    tk_prompts.clear();
    tk_press(h, IDC_HC_TASKS_RUN);
    run_prompts = tk_prompts;
    dlg.OnGridClickedCell(&dlg.m_grid, 2, 1);
    labels_on_eval = dlg.m_pSelectedJob == eval && IsWindowEnabled(GetDlgItem(h, IDC_HC_TASKS_SUMMARY)) &&
                     IsWindowEnabled(GetDlgItem(h, IDC_HC_TASKS_ERROR_PROFILE));
    dlg.OnGridClickedCell(&dlg.m_grid, 1, 3);
    labels_off_learn = dlg.m_pSelectedJob == learn && !IsWindowEnabled(GetDlgItem(h, IDC_HC_TASKS_SUMMARY));
    tk_press(h, IDC_HC_TASKS_RUN);
    for (GXROWCOL r = 1; r <= dlg.m_grid.GetRowCount(); ++r)
      after.push_back(tk_grid_row(dlg, r));
    PostMessageA(h, WM_COMMAND, IDOK, 0);
  };
  CHECK(dlg.DoModal() == IDOK);
  const std::vector<std::vector<std::string>> listed = {
      {"Discover", "Cars:1", "M", "", "To Do", "", ""},
      {"Evaluate", "Cars:2", "M", "Results", "To Do", "", ""},
      {"Predict", "Cars:1:2", "M", "Pred", "To Do", "", ""},
  };
  CHECK(rows_before == 3 && before == listed);
  CHECK(selected_at_open == nullptr);
  CHECK((run_prompts == std::vector<UINT>{IDS_HC_TASKS_SELECT_FIRST}));
  CHECK(labels_on_eval && labels_off_learn);
  CHECK(sizable);
  CHECK(no_blank_scroll);
  CHECK(wider);
  CHECK(buttons_follow);
  CHECK(smallest);
  unsigned long done_rows = 0;
  learn->getProgress(&done_rows, nullptr);
  CHECK(learn->getStatus() == JobDone && done_rows > 0 && done_rows < 200);
  CHECK(after.size() == 3 && after[0][4] == "Done" && after[0][5] == std::to_string(done_rows));
  if (wtest::failures && !before.empty())
    dprintf(report_fd, "tasks: row 1 \"%s\" \"%s\" \"%s\"\n", before[0][0].c_str(), before[0][1].c_str(),
            before[0][4].c_str());

  // Opened for the prediction: its row selected; the evaluation and the
  // prediction selected and deleted, from the last.
  bool row3_selected = false;
  std::vector<std::vector<std::string>> left;
  CTasksDlg again(nullptr);
  again.m_pSelectedJob = predict;
  long eval_id = eval->getId(), predict_id = predict->getId();
  tk_drive = [&](HWND h) {
    if (tk_open_id != IDD_HC_TASKS)
      return;
    row3_selected = again.m_pSelectedJob == predict && again.m_grid.IsCellSelected(3, 1) &&
                    !again.m_grid.IsCellSelected(1, 1);
    again.m_grid.ClearSelection();
    again.m_grid.SelectRange(GxRange::Rows(2, 3));
    tk_press(h, IDC_HC_TASKS_DELETE);
    for (GXROWCOL r = 1; r <= again.m_grid.GetRowCount(); ++r)
      left.push_back(tk_grid_row(again, r));
    PostMessageA(h, WM_COMMAND, IDOK, 0);
  };
  again.DoModal();
  CHECK(row3_selected);
  CHECK((tk_deleted == std::vector<HCJob *>{predict, eval}));
  CHECK(left.size() == 1 && left[0][0] == "Discover");
  HCJob *gone = nullptr;
  CHECK(s.study.getJob(gone, eval_id) != 0 || gone == nullptr);
  CHECK(s.study.getJob(gone, predict_id) != 0 || gone == nullptr);
  tk_drive = nullptr;
  HcSetTaskServices(HcTaskServices{});
}

// A study that takes no task.
class TkFullStudy : public HCStudyManager {
public:
  long addJob(HCJob *, long &id) override {
    id = -1;
    setErrorCode(1, 577, 160, "slots");
    return -1;
  }
};
TkFullStudy *tk_full_now = nullptr;
HCStudyManager *tk_full_study() { return tk_full_now; }

void tk_refused_task_checks() {
  TkFullStudy full;
  tk_full_now = &full;
  HcTaskServices services;
  services.study = tk_full_study;
  services.task_icon = tk_task_icon;
  HcSetTaskServices(services);
  tk_icons = TkIcons{};
  tk_dialogs.clear();
  tk_error_message.clear();
  bool open_after = false;
  tk_drive = [&](HWND h) {
    if (tk_open_id != IDD_HC_EDIT_TASK)
      return;
    tk_press(h, IDOK);
    open_after = IsWindowVisible(h) != 0;
    tk_press(h, IDCANCEL);
  };
  CEditTaskDlg dlg(nullptr);
  CHECK(dlg.DoModal() == IDCANCEL);
  CHECK(open_after && dlg.m_pJob == nullptr && tk_icons.tasks == 0);
  CHECK((tk_dialogs == std::vector<UINT>{IDD_HC_EDIT_TASK, IDD_HC_ERROR}));
  CHECK(tk_error_message.rfind("The task cannot be added to the study.\n", 0) == 0);
  if (wtest::failures)
    dprintf(report_fd, "refused: \"%s\"\n", tk_error_message.c_str());
  tk_drive = nullptr;
  HcSetTaskServices(HcTaskServices{});
}

} // namespace

#include "wtest_assistops_checks.h"

namespace {

class HcTasksTestApp : public CWinApp {
public:
  HcTasksTestApp() : CWinApp("Task dialog checks") {}
  BOOL InitInstance() override {
    AfSetModalHook(tk_hook, nullptr);
    CHECK(GxInitLibrary(0x0420));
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
    {
      TsStudy s;
      tk_edit_checks(s);
    }
    {
      TsStudy s;
      tk_tasks_checks(s);
    }
    tk_refused_task_checks();
    {
      TsStudy s;
      tk_assistant_checks(s);
    }
    GxTerminateLibrary();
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
