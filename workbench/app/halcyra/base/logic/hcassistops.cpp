// The assistants' study operations (hcassist.h, hcassistops.h): finding or
// making the objects of a guided study by their remembered names, making
// its discovery and evaluation tasks, running a model's tasks, collecting
// statistics, showing the result views modally and naming bins.
#include "hcassist.h"
#include "hcassistops.h"

#include <cstdio>
#include <string>

#include "hcaccountant.h"
#include "hcascii.h"
#include "hcassistant.h"
#include "hcdiagram.h"
#include "hcdiscovery.h"
#include "hcevaluate.h"
#include "hcfield.h"
#include "hcguiobj.h"
#include "hcjob.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcsettings.h"
#include "hcstudy.h"

namespace {

HcAssistantOpsHost g_ops;

// The job types the operations walk.
constexpr long kDiscoveryType = HC_TYPE_JOB_DISCOVERY;
constexpr long kPredictionType = HC_TYPE_JOB_PREDICT;
constexpr long kEvaluationType = HC_TYPE_JOB_EVALUATE;
constexpr long kStatisticsType = HC_TYPE_JOB_ACCOUNTANT;

void ao_error(unsigned id, HCAtom *object) {
  if (g_ops.error)
    g_ops.error(id, object, g_ops.context);
}

// The running-task dialog's result for the job.
long ao_run(HCJob *job) { return g_ops.run_job ? g_ops.run_job(job, g_ops.context) : job->run(); }

// The text of id with "%1" replaced by arg.
std::string ao_fill(unsigned id, const std::string &arg) {
  std::string text = hc_AssistantOpsText(id);
  std::string::size_type at = text.find("%1");
  if (at != std::string::npos)
    text.replace(at, 2, arg);
  return text;
}

// A mask that selects sample bucket 0 only.
HCOutputMask ao_first_bucket() {
  HCOutputMask mask;
  mask.mask = 1;
  return mask;
}

// The task icon, when a document is active to hold it.
void ao_task_icon(HCJob *job) {
  if (hc_ActiveDiagram())
    new CGUITask(job); // the active diagram keeps it
}

bool ao_is_models(HCJob *job, HCModel *model) { return job && model && job->getModelId() == model->getId(); }

} // namespace

void hc_SetAssistantOpsHost(const HcAssistantOpsHost *host) { g_ops = host ? *host : HcAssistantOpsHost{}; }

const HcAssistantOpsHost &hc_AssistantOpsHost() { return g_ops; }

const char *hc_AssistantOpsText(unsigned id) {
  switch (id) {
  case HC_IDS_FIELD_NOT_LOCATED:
    return "Field '%1' cannot be located.";
  case HC_IDS_BINNING_NOT_IDENTIFIED:
    return "The binning strategy for the field '%1' could not be identified.";
  default:
    return "";
  }
}

HCObject *hc_Remembered(HCStudyManager &study, const std::string &name, long table) {
  if (name.empty())
    return nullptr;
  // The study looks the remembered id's slot up in the table asked for,
  // also when the name was remembered for an object of another table: the
  // object found must carry that very id and be of the table's kind; the
  // first pair of the name that names such an object is taken.
  const HCStringArray &names = study.getRememberedNames();
  const HCINT32Array &ids = study.getRememberedIds();
  for (unsigned i = 0; i < names.length() && i < ids.entries(); ++i) {
    if (names(i) != RWCString(name.c_str()))
      continue;
    long id = ids(i);
    HCObject *object = study.getObject(id, table);
    if (!object || object->getId() != id)
      continue; // the name also stands for an object of another table
    long type = object->getObjectType();
    if ((table & ~0xFFL) ? type == table : (type & 0xFF) == (table & 0xFF))
      return object;
  }
  return nullptr;
}

HCLogicalDataSource *hc_NewResultTable(HCStudyManager &study, const std::string &fileName) {
  HCLogicalDataSource *table = HCLogicalDataSource::create();
  if (!table)
    return nullptr;
  auto *ascii = table->createOfType(HCDsr::Ascii) == 0 ? dynamic_cast<HCAsciiDsr *>(table->getPhysicalSource())
                                                       : nullptr;
  if (!ascii) {
    HCLogicalDataSource::destroy(table);
    return nullptr;
  }
  ascii->setFileName(RWCString(fileName.c_str()));
  ascii->setSeparator("\t");
  ascii->setSkipFirstLine(1);
  long id = -1;
  if (study.addLDS(table, id) != 0) {
    HCLogicalDataSource::destroy(table);
    return nullptr;
  }
  return table;
}

bool hc_OccurrenceThreshold(HCAppSettings *settings, double &out) {
  if (!settings)
    return false;
  RWCString text = settings->getSetting("FrequencyThreshold", "0.0");
  double value = 0;
  if (std::sscanf(text.data(), "%lf", &value) != 1)
    return false;
  out = value;
  return true;
}

/* ---- find or create by remembered name ----------------------------------- */

namespace {

// The object of kind T remembered under name in table, else a new one of
// that name added to the study and remembered (*made set); null when it
// cannot be added (nothing is left then).
template <class T>
T *ao_find_or_add(HCStudyManager &study, const std::string &name, long table, long (HCStudyManager::*add)(T *, long &),
                  bool *made) {
  *made = false;
  if (auto *found = dynamic_cast<T *>(hc_Remembered(study, name, table)))
    return found;
  T *object = T::create();
  if (!object)
    return nullptr;
  object->setName(RWCString(name.c_str()));
  long id = -1;
  if ((study.*add)(object, id) != 0) {
    T::destroy(object);
    return nullptr;
  }
  study.remember(id, RWCString(name.c_str()));
  *made = true;
  return object;
}

} // namespace

HCModel *CAssistant::GetOrCreateModel(std::string name) {
  if (!AttachStudy()) {
    Message(HC_IDS_NO_ACTIVE_STUDY);
    return nullptr;
  }
  bool made = false;
  HCModel *model = ao_find_or_add<HCModel>(*m_pStudy, name, 3, &HCStudyManager::addModel, &made);
  if (made && hc_ActiveDiagram())
    new CGUIModel(0, 1, model); // the active diagram keeps it
  return model;
}

HCAccountant *CAssistant::GetOrCreateAccountant(std::string name) {
  if (!AttachStudy()) {
    Message(HC_IDS_NO_ACTIVE_STUDY);
    return nullptr;
  }
  bool made = false;
  return ao_find_or_add<HCAccountant>(*m_pStudy, name, 5, &HCStudyManager::addAccountant, &made);
}

HCLogicalDataSource *CAssistant::GetOrCreateResultTable(std::string fileName, long row) {
  if (!AttachStudy()) {
    Message(HC_IDS_NO_ACTIVE_STUDY);
    return nullptr;
  }
  if (auto *found = dynamic_cast<HCLogicalDataSource *>(hc_Remembered(*m_pStudy, fileName, 4)))
    return found;
  HCLogicalDataSource *table = hc_NewResultTable(*m_pStudy, fileName);
  if (!table)
    return nullptr;
  m_pStudy->remember(table->getId(), RWCString(fileName.c_str()));
  if (hc_ActiveDiagram())
    new CGUITable(0, static_cast<int>(2 * row), table); // the active diagram keeps it
  return table;
}

/* ---- creating tasks -------------------------------------------------------- */

HCDiscoveryJob *CAssistant::CreateDiscoveryJob(std::string task, std::string input, std::string model) {
  if (!AttachStudy()) {
    Message(HC_IDS_NO_ACTIVE_STUDY);
    return nullptr;
  }
  auto *table = dynamic_cast<HCLogicalDataSource *>(hc_Remembered(*m_pStudy, input, 4));
  if (!table) {
    Message(HC_IDS_NO_DISCOVERY_INPUT);
    return nullptr;
  }
  auto *learner = dynamic_cast<HCModel *>(hc_Remembered(*m_pStudy, model, 3));
  if (!learner) {
    Message(HC_IDS_NO_DISCOVERY_MODEL);
    return nullptr;
  }
  HCDiscoveryJob *job = HCDiscoveryJob::create();
  long id = -1;
  if (m_pStudy->addJob(job, id) != 0) {
    // Shown, and nothing of the task is left behind.
    ao_error(HC_IDS_DISCOVERY_NOT_ADDED, m_pStudy);
    HCDiscoveryJob::destroy(job);
    return nullptr;
  }
  HCOutputMask mask = ao_first_bucket();
  job->setInputLDS(table, mask);
  job->setModel(learner);
  job->updateAll();
  job->setName(RWCString(task.c_str()));
  m_pStudy->remember(id, RWCString(task.c_str()));
  ao_task_icon(job);
  return job;
}

HCJobEvaluate *CAssistant::CreateEvaluationJob(std::string task, std::string input, std::string model,
                                               std::string result, std::string summary, std::string errorProfile) {
  if (!AttachStudy()) {
    Message(HC_IDS_NO_ACTIVE_STUDY);
    return nullptr;
  }
  auto *table = dynamic_cast<HCLogicalDataSource *>(hc_Remembered(*m_pStudy, input, 4));
  if (!table) {
    Message(HC_IDS_NO_EVALUATION_INPUT);
    return nullptr;
  }
  auto *evaluated = dynamic_cast<HCModel *>(hc_Remembered(*m_pStudy, model, 3));
  if (!evaluated) {
    Message(HC_IDS_NO_EVALUATION_MODEL);
    return nullptr;
  }
  auto *results = dynamic_cast<HCLogicalDataSource *>(hc_Remembered(*m_pStudy, result, 4));
  if (!results) {
    Message(HC_IDS_NO_EVALUATION_RESULT);
    return nullptr;
  }
  auto *sums = dynamic_cast<HCLogicalDataSource *>(hc_Remembered(*m_pStudy, summary, 4));
  if (!sums) {
    Message(HC_IDS_NO_EVALUATION_SUMMARY);
    return nullptr;
  }
  HCModel *profile =
      errorProfile.empty() ? nullptr : dynamic_cast<HCModel *>(hc_Remembered(*m_pStudy, errorProfile, 3));
  HCJobEvaluate *job = HCJobEvaluate::create();
  long id = -1;
  if (m_pStudy->addJob(job, id) != 0) {
    ao_error(HC_IDS_EVALUATION_NOT_ADDED, m_pStudy);
    HCJobEvaluate::destroy(job);
    return nullptr;
  }
  job->setName(RWCString(task.c_str()));
  m_pStudy->remember(id, RWCString(task.c_str()));
  job->setModel(evaluated);
  HCOutputMask mask = ao_first_bucket();
  job->setInputLDS(table, mask);
  job->setResultLDS(results);
  job->setSummaryLDS(sums);
  job->setErrorProfileModel(profile);
  double threshold = 0;
  if (hc_OccurrenceThreshold(g_ops.settings ? g_ops.settings(g_ops.context) : nullptr, threshold))
    job->setOccurrenceThreshold(threshold);
  job->updateAll();
  ao_task_icon(job);
  return job;
}

int CAssistant::EvaluateModel(std::string input, std::string model, std::string errorProfile, long row) {
  if (!AttachStudy()) {
    Message(HC_IDS_NO_ACTIVE_STUDY);
    return 0;
  }
  HCLogicalDataSource *results = GetOrCreateResultTable(std::string("t_1_") + "res.txt", row);
  HCLogicalDataSource *sums = GetOrCreateResultTable(std::string("t_1_") + "sum.txt", row);
  auto *table = dynamic_cast<HCLogicalDataSource *>(hc_Remembered(*m_pStudy, input, 4));
  static const char kTask[] = "Evaluation Job";
  auto *job = dynamic_cast<HCJobEvaluate *>(hc_Remembered(*m_pStudy, kTask, kEvaluationType));
  if (!job) {
    job = HCJobEvaluate::create();
    job->setName(kTask);
    long id = -1;
    if (m_pStudy->addJob(job, id) != 0) {
      ao_error(HC_IDS_EVALUATION_NOT_ADDED, m_pStudy);
      HCJobEvaluate::destroy(job);
      return 0;
    }
    m_pStudy->remember(id, kTask);
  }
  // The input's first sample, as a new evaluation task reads it (an empty
  // mask is refused by every task).
  HCOutputMask mask = ao_first_bucket();
  if (job->setModel(GetOrCreateModel(model)) != 0 || job->setInputLDS(table, mask) != 0 ||
      job->setResultLDS(results) != 0 || job->setSummaryLDS(sums) != 0) {
    ao_error(HC_IDS_EVALUATION_NOT_SET_UP, job);
    return 0;
  }
  double threshold = 0;
  if (hc_OccurrenceThreshold(g_ops.settings ? g_ops.settings(g_ops.context) : nullptr, threshold))
    job->setOccurrenceThreshold(threshold);
  // No error profile named: none (rather than a model made under "").
  job->setErrorProfileModel(errorProfile.empty() ? nullptr : GetOrCreateModel(errorProfile));
  job->updateAll();
  if (g_ops.update_views)
    g_ops.update_views(g_ops.context);
  return RunRememberedJob(kTask, HC_IDS_EVALUATION_NOT_RUN);
}

/* ---- running tasks --------------------------------------------------------- */

int CAssistant::RunRememberedJob(std::string task, long messageId) {
  if (!AttachStudy()) {
    Message(HC_IDS_NO_ACTIVE_STUDY);
    return 0;
  }
  auto *job = dynamic_cast<HCJob *>(hc_Remembered(*m_pStudy, task, 1));
  if (!job)
    return 0;
  long result = ao_run(job);
  if (result == -1 && messageId != -1)
    ao_error(static_cast<unsigned>(messageId), job);
  return result == 0 ? 1 : 0;
}

int CAssistant::RunModelJobs(std::string model, long jobType, long messageId, long rerun) {
  HCModel *owner = GetOrCreateModel(model);
  if (!owner)
    return 0;
  int met = 0;
  HCStudyIterator it(*m_pStudy, jobType);
  for (HCJob *job = nullptr; it.getNextJob(job) == 0 && job; job = nullptr) {
    // Only this model's tasks count: a step is done when its own tasks ran.
    if (!ao_is_models(job, owner))
      continue;
    ++met;
    if (job->getStatus() == JobDone && !rerun)
      continue;
    long result = ao_run(job);
    if (result == -1)
      ao_error(static_cast<unsigned>(messageId), job);
    if (result != 0)
      return 0;
  }
  return met > 0 ? 1 : 0;
}

namespace {

// The question to ask before a model learns a goal that the statistics of
// the accountant "Default" found with one value only; empty when the goal
// has more, or nothing is known of it.
std::string ao_one_value_question(HCStudyManager &study, HCModel &model) {
  const long goal = model.getOutputField();
  HCField *field = nullptr;
  HCTopic *topic = study.getTopic();
  auto *accountant = static_cast<HCAccountant *>(hc_Remembered(study, "Default", 5));
  if (goal == -1 || !topic || topic->getField(goal, field) != 0 || !field || !accountant ||
      accountant->getOutputFieldId() != goal || accountant->distinctOutputValues() != 1)
    return std::string();
  return hc_OneValueGoalQuestion(field->getName().data(), accountant->getOutputValues()(0).data(),
                                 "the rows the statistics counted", model.getName().data());
}

// Whether the next runs of the model's discovery tasks take a goal of one
// value as the user's Yes.
void ao_accept_one_value(HCStudyManager &study, HCModel *owner, bool accepted) {
  HCStudyIterator it(study, kDiscoveryType);
  for (HCJob *job = nullptr; it.getNextJob(job) == 0 && job; job = nullptr)
    if (auto *learn = dynamic_cast<HCDiscoveryJob *>(job); learn && ao_is_models(job, owner))
      learn->acceptOneValueGoal(accepted);
}

} // namespace

std::string hc_OneValueGoalQuestion(const std::string &goal, const std::string &value, const std::string &rows,
                                    const std::string &model) {
  return "The goal '" + goal + "' holds one value only ('" + value + "') in " + rows + ": model '" + model +
         "' would predict that value for every case, and an evaluation would find it right every time. "
         "Run the discovery anyway?";
}

int CAssistant::RunDiscovery(std::string model, long rerun) {
  // A goal of one value teaches nothing: asked before the model learns.
  HCModel *owner = m_pStudy ? GetOrCreateModel(model) : nullptr;
  if (owner && (rerun || !AreModelJobsDone(model, kDiscoveryType))) {
    std::string question = ao_one_value_question(*m_pStudy, *owner);
    if (!question.empty()) {
      if (!(g_ops.ask_text && g_ops.ask_text(HC_IDS_GOAL_OF_ONE_VALUE, question, g_ops.context)))
        return 0;
      // The user said Yes: the tasks do not ask again when they find it.
      ao_accept_one_value(*m_pStudy, owner, true);
    }
  }
  const int done = RunModelJobs(model, kDiscoveryType, HC_IDS_DISCOVERY_NOT_RUN, rerun);
  // A Yes holds for this run alone, also for the tasks it did not run.
  if (owner)
    ao_accept_one_value(*m_pStudy, owner, false);
  return done;
}

int CAssistant::RunPrediction(std::string model, long rerun) {
  return RunModelJobs(std::move(model), kPredictionType, HC_IDS_PREDICTION_NOT_RUN, rerun);
}

int CAssistant::AreModelJobsDone(std::string model, long jobType) {
  HCModel *owner = GetOrCreateModel(model);
  if (!owner)
    return 1;
  HCStudyIterator it(*m_pStudy, jobType);
  for (HCJob *job = nullptr; it.getNextJob(job) == 0 && job; job = nullptr)
    if (ao_is_models(job, owner) && job->getStatus() != JobDone)
      return 0;
  return 1;
}

HCJobAccountant *CAssistant::GetOrCreateStatisticsJob(HCJob *task) {
  if (!task)
    return nullptr;
  HCLogicalDataSource *table = task->getInputLDS();
  HCAccountant *accountant = GetOrCreateAccountant("Default");
  if (!table || !accountant)
    return nullptr;
  HCStudyIterator it(*m_pStudy, 1);
  for (HCJob *job = nullptr; it.getNextJob(job) == 0 && job; job = nullptr) {
    if (job->getObjectType() != kStatisticsType)
      continue;
    auto *statistics = static_cast<HCJobAccountant *>(job);
    if (statistics->getInputLdsId() == table->getId() && statistics->getAccountant() == accountant)
      return statistics;
  }
  HCJobAccountant *job = HCJobAccountant::create();
  long id = -1;
  if (m_pStudy->addJob(job, id) != 0) {
    HCJob::destroy(job);
    return nullptr;
  }
  job->setInputLDS(table);
  job->setAccountant(accountant);
  job->updateAll();
  return job;
}

void CAssistant::CollectStatistics(std::string model) {
  HCModel *owner = GetOrCreateModel(model);
  HCAccountant *accountant = owner ? GetOrCreateAccountant("Default") : nullptr;
  if (!accountant)
    return;
  accountant->forgetEverything();
  long output = owner->getOutputField();
  HCField *field = nullptr;
  HCTopic *topic = m_pStudy->getTopic();
  if (output != -1 && topic && topic->getField(output, field) == 0 && field &&
      field->getFieldType() == HCFieldString)
    accountant->setOutputFieldId(output);
  HCStudyIterator it(*m_pStudy, kDiscoveryType);
  for (HCJob *job = nullptr; it.getNextJob(job) == 0 && job; job = nullptr) {
    if (!ao_is_models(job, owner))
      continue;
    HCJobAccountant *statistics = GetOrCreateStatisticsJob(job);
    if (!statistics) {
      Message(HC_IDS_STATISTICS_NOT_DEFINED);
      return;
    }
    if (ao_run(statistics) == -1)
      ao_error(HC_IDS_STATISTICS_NOT_RUN, statistics);
  }
}

/* ---- the result views ------------------------------------------------------ */

namespace {

int ao_show(CAssistant &assistant, HcAssistantView view, HCObject *object) {
  if (!g_ops.show_view)
    return 0;
  int next = 0;
  if (!g_ops.show_view(view, object, &next, g_ops.context))
    return 0;
  assistant.m_bContinue = next;
  return 1;
}

} // namespace

int CAssistant::ShowUnderstandingView(std::string model) {
  HCModel *shown = GetOrCreateModel(std::move(model));
  if (!shown) {
    Message(HC_IDS_SELECT_UNDERSTANDING_MODEL);
    return 0;
  }
  return ao_show(*this, HcViewUnderstanding, shown);
}

int CAssistant::ShowCasePredictionView(std::string model) {
  HCModel *shown = GetOrCreateModel(std::move(model));
  if (!shown) {
    Message(HC_IDS_SELECT_PREDICTION_MODEL);
    return 0;
  }
  return ao_show(*this, HcViewCasePrediction, shown);
}

int CAssistant::ShowEvaluationView(std::string task) {
  HCObject *job = AttachStudy() ? hc_Remembered(*m_pStudy, task, kEvaluationType) : nullptr;
  if (!job) {
    Message(HC_IDS_EVALUATION_NOT_DEFINED);
    return 0;
  }
  return ao_show(*this, HcViewEvaluation, job);
}

/* ---- bins ------------------------------------------------------------------ */

int CAssistant::NameBins(std::string field, std::string prefix) {
  if (!AttachStudy()) {
    Message(HC_IDS_NO_ACTIVE_STUDY);
    return 0;
  }
  auto say = [](unsigned id, const std::string &name) {
    if (g_ops.message_text)
      g_ops.message_text(ao_fill(id, name), g_ops.context);
    else
      Message(id);
  };
  HCTopic *topic = m_pStudy->getTopic();
  HCField *named = topic ? topic->getFieldNamed(RWCString(field.c_str())) : nullptr;
  if (!named) {
    say(HC_IDS_FIELD_NOT_LOCATED, field);
    return 0;
  }
  HCBinner *binner = named->getBinner();
  if (!binner) {
    say(HC_IDS_BINNING_NOT_IDENTIFIED, field);
    return 0;
  }
  const short bins = binner->getBinsNumber();
  for (short k = 0; k < bins; ++k) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", k + 1);
    named->setBinName(k, RWCString((prefix + number).c_str()));
  }
  return 1;
}
