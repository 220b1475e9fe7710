// The assistants' study operations with the program's own windows, part of
// the task dialogs' test (wtest_tasks.cpp includes it after its helpers): a
// model made once with one icon; the statistics of a model's two discovery
// tasks run through the running-task dialog, one statistics task each; the
// model's discovery tasks run the same way while another model's task
// stays untouched; no task of the type for the model, or none at all,
// giving 0; the Understanding and Case Prediction views shown modally, their
// Next setting the continue flag and Close clearing it; bins named
// "Group_1" to "Group_5"; a study that refuses tasks
// reported in the error dialog, with nothing named, remembered or drawn.
#ifndef WTEST_ASSISTOPS_CHECKS_H
#define WTEST_ASSISTOPS_CHECKS_H

#include "hcaccountant.h"
#include "hcassist.h"
#include "hcassistant.h"
#include "hcassisthost.h"
#include "hcassistops.h"
#include "hcdiagram.h"
#include "hcfield.h"
#include "hcjob.h"
#include "study_jobs.h"

namespace {

std::vector<unsigned> ao_boxes;
HCStudyManager *ao_active_study = nullptr;

class AoRefusingStudy : public HCStudyManager {
public:
  long addJob(HCJob *, long &id) override {
    id = -1;
    return -1;
  }
};

void tk_assistant_checks(TsStudy &s) {
  HcDiagram diagram; // the active document's icons (the study stays the test's)
  hc_SetActiveDiagram(&diagram);
  HcAssistantHost host;
  host.message = [](unsigned id, void *) { ao_boxes.push_back(id); };
  host.active_study = [](void *) { return ao_active_study; };
  host.set_modified = [](void *) { return 1; };
  hc_SetAssistantHost(&host);
  hc_InstallAssistantOpsHost();
  ao_active_study = &s.study;
  tk_drive = nullptr;
  CClusteringAssistant assistant;

  // One model, one icon, however often it is asked for.
  HCModel *model = assistant.GetOrCreateModel("Model_0");
  CHECK(model != nullptr && assistant.GetOrCreateModel("Model_0") == model);
  CHECK(diagram.ModuleCount() == 1 && diagram.FindModelIcon(model) != nullptr);
  if (!model) {
    hc_SetAssistantHost(nullptr);
    hc_SetAssistantOpsHost(nullptr);
    hc_SetActiveDiagram(nullptr);
    return;
  }
  model->setOutputField(s.ids[3]);

  // No task of the type at all: 0, and nothing run.
  tk_dialogs.clear();
  CHECK(assistant.RunDiscovery("Model_0", 0) == 0);
  // Only another model's task: still 0.
  HCLogicalDataSource *cars = s.table("Cars", 40);
  HCLogicalDataSource *vans = s.table("Vans", 25);
  s.study.remember(cars->getId(), "Cars");
  s.study.remember(vans->getId(), "Vans");
  HCModel *other = nullptr;
  HCDiscoveryJob *foreign = s.discovery(cars, &other);
  CHECK(assistant.RunDiscovery("Model_0", 0) == 0);
  CHECK(tk_dialogs.empty());

  HCJob *first = assistant.CreateDiscoveryJob("Disc_1", "Cars", "Model_0");
  HCJob *second = assistant.CreateDiscoveryJob("Disc_2", "Vans", "Model_0");
  CHECK(first && second);
  CHECK(first && diagram.FindTaskIcon(first) && second && diagram.FindTaskIcon(second));

  // Statistics: one statistics task per discovery task of the model, each
  // run through the running-task dialog.
  assistant.CollectStatistics("Model_0");
  std::vector<HCJob *> statistics = sj_jobs(s.study, HC_TYPE_JOB_ACCOUNTANT);
  CHECK(statistics.size() == 2);
  CHECK((tk_dialogs == std::vector<UINT>{IDD_HC_RUNNING_TASK, IDD_HC_RUNNING_TASK}));
  for (HCJob *j : statistics)
    CHECK(j->getStatus() == JobDone);
  HCAccountant *counted = assistant.GetOrCreateAccountant("Default");
  CHECK(counted && counted->distinctOutputValues() == 3);

  // The model's discovery tasks run; the other model's stays as it was.
  tk_dialogs.clear();
  CHECK(assistant.RunDiscovery("Model_0", 0) == 1);
  CHECK((tk_dialogs == std::vector<UINT>{IDD_HC_RUNNING_TASK, IDD_HC_RUNNING_TASK}));
  CHECK(first && first->getStatus() == JobDone && second && second->getStatus() == JobDone);
  CHECK(foreign->getStatus() == JobNotStarted);
  CHECK(assistant.AreModelJobsDone("Model_0", HC_TYPE_JOB_DISCOVERY) == 1);
  // Done tasks are not run again without rerun.
  tk_dialogs.clear();
  CHECK(assistant.RunDiscovery("Model_0", 0) == 1);
  CHECK(tk_dialogs.empty());
  CHECK(assistant.RunPrediction("Model_0", 0) == 0);

  // The views in their modal form: Next pressed in the view sets the
  // continue flag; Close leaves it clear.
  struct ViewCase {
    const char *what;
    int (CAssistant::*show)(std::string);
    UINT button;
    int next;
    UINT dialog;
  };
  const ViewCase views[] = {
      {"understanding next", &CAssistant::ShowUnderstandingView, 152, 1, 2003},
      {"understanding cancel", &CAssistant::ShowUnderstandingView, IDCANCEL, 0, 2003},
      {"case prediction next", &CAssistant::ShowCasePredictionView, 152, 1, 2005},
  };
  for (const ViewCase &v : views) {
    tk_dialogs.clear();
    assistant.m_bContinue = 1 - v.next;
    const UINT button = v.button;
    tk_drive = [button](HWND h) { PostMessageA(h, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0); };
    CHECK((assistant.*v.show)("Model_0") == 1);
    tk_drive = nullptr;
    CHECK(assistant.m_bContinue == v.next);
    CHECK(!tk_dialogs.empty() && tk_dialogs[0] == v.dialog);
    if (wtest::failures)
      dprintf(report_fd, "%s: continue %d, %zu dialog(s), first %u\n", v.what, assistant.m_bContinue,
              tk_dialogs.size(), tk_dialogs.empty() ? 0u : tk_dialogs[0]);
  }

  // Bins named with the prefix.
  long score = -1;
  s.study.getTopic()->generateNumericField(score, "Score_1", 1, HC_VIEW_SOURCE);
  HCField *field = s.study.getTopic()->getFieldNamed("Score_1");
  CHECK(field != nullptr);
  if (field) {
    field->setBinning(1, nullptr);
    field->setBinsNumber(5, nullptr);
    CHECK(assistant.NameBins("Score_1", "Group_") == 1);
    std::vector<std::string> names;
    for (short k = 0; k < 5; ++k) {
      RWCString name;
      field->getBinner()->getBinName(k, name);
      names.push_back(name.data());
    }
    CHECK((names == std::vector<std::string>{"Group_1", "Group_2", "Group_3", "Group_4", "Group_5"}));
  }

  // A study that refuses the task: the error dialog, and nothing named,
  // remembered or drawn.
  {
    AoRefusingStudy refusing;
    refusing.setDefaultSettings(&s.settings);
    HCLogicalDataSource *t = refusing.getLDS("Cars", 1);
    refusing.remember(t->getId(), "Cars");
    ao_active_study = &refusing;
    const int icons = diagram.ModuleCount(), tasks = diagram.TaskCount();
    CHECK(assistant.GetOrCreateModel("Model_0") != nullptr);
    tk_dialogs.clear();
    tk_error_message.clear();
    CHECK(assistant.CreateDiscoveryJob("Disc_1", "Cars", "Model_0") == nullptr);
    CHECK((tk_dialogs == std::vector<UINT>{IDD_HC_ERROR}));
    CHECK(tk_error_message.rfind("The Discovery task cannot be added.", 0) == 0);
    CHECK(refusing.getRemembered("Disc_1", 1) == nullptr);
    CHECK(diagram.TaskCount() == tasks && diagram.ModuleCount() == icons + 1);
    CHECK(sj_jobs(refusing, 1).empty());
    if (wtest::failures)
      dprintf(report_fd, "refused discovery: \"%s\"\n", tk_error_message.c_str());
    ao_active_study = &s.study;
    refusing.deleteObjects();
  }
  CHECK(ao_boxes.empty());

  hc_SetAssistantHost(nullptr);
  hc_SetAssistantOpsHost(nullptr);
  diagram.DeleteIcons();
  hc_SetActiveDiagram(nullptr);
}

} // namespace

#endif
