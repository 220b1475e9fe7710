// The discovery tables dialog's rules (hcdisctables.h).
#include "hcdisctables.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "hcaccountant.h"
#include "hcassistant.h"
#include "hcassistops.h"
#include "hcdiscovery.h"
#include "hcjob.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcpredict.h"
#include "hcstudy.h"

namespace {

// The message is dropped when the program set no handler, so the OK rules run the same way without
// a window.
void dt_message(const HcDiscoveryServices &s, unsigned id) {
  if (s.message)
    s.message(id, s.context);
}

void dt_error(const HcDiscoveryServices &s, unsigned id, const std::string &arg, HCAtom *object) {
  if (s.error)
    s.error(id, arg, object, s.context);
}

// The model's discovery task reading the table, or null.
HCJob *dt_discovery_task(HCStudyManager &study, long table_id, HCModel &model) {
  // The task id found first feeds getJob, so the order of the two lookups matters. A failure of
  // either gives null, and callers treat that as "no task".
  long job_id = -1;
  const long model_id = model.getId();
  HCJob *job = nullptr;
  if (study.findJobId(job_id, table_id, model_id, HC_TYPE_JOB_DISCOVERY) != 0 || study.getJob(job, job_id) != 0)
    return nullptr;
  return job;
}

// The model's discovery tasks on the table leave the study with their
// icons (another model's tasks stay).
void dt_remove_tasks(HCStudyManager &study, long table_id, HCModel &model, const HcDiscoveryServices &s) {
  // Each pass looks the task up afresh, since the one found before has left the study; the loop
  // ends when no lookup succeeds.
  while (HCJob *job = dt_discovery_task(study, table_id, model)) {
    // A task that stays in the study would be found again on the next pass, so a failed removal
    // has to end the loop.
    if (study.remove(job) != 0)
      return;
    // The icon's callback comes between removal and destruction, while the job can still be read.
    if (s.task_deleted)
      s.task_deleted(job, s.context);
    HCJob::destroy(job);
  }
}

// The table remembered as "Cluster Results", made on "res_0.txt" when
// missing (remembered under both names, with its icon).
HCLogicalDataSource *dt_cluster_results(HCStudyManager &study, const HcDiscoveryServices &s) {
  // The cast gives null both when nothing is remembered and when the object is no table; either
  // way a new table is made.
  if (auto *found = dynamic_cast<HCLogicalDataSource *>(hc_Remembered(study, "Cluster Results", 4)))
    return found;
  HCLogicalDataSource *table = hc_NewResultTable(study, "res_0.txt");
  if (!table)
    return nullptr;
  study.remember(table->getId(), "res_0.txt");
  study.remember(table->getId(), "Cluster Results");
  if (s.table_icon)
    s.table_icon(table, s.context);
  return table;
}

// The model's prediction task that writes into results, or null.
HCJobPredict *dt_cluster_task(HCStudyManager &study, HCModel &model, HCLogicalDataSource &results) {
  HCStudyIterator it(study, HC_TYPE_JOB_PREDICT);
  // job goes back to null before each step, so the test never sees the pointer of the step before.
  for (HCJob *job = nullptr; it.getNextJob(job) == 0 && job; job = nullptr) {
    // The static cast rests on the iterator being opened for prediction tasks alone.
    auto *predict = static_cast<HCJobPredict *>(job);
    if (predict->getModelId() == model.getId() && predict->getResultLdsId() == results.getId())
      return predict;
  }
  return nullptr;
}

// The cluster-results prediction of one used row.
void dt_cluster_prediction(HCStudyManager &study, HCModel &model, HCLogicalDataSource &table, HCOutputMask mask,
                           const HcDiscoveryServices &s) {
  auto *accountant = dynamic_cast<HCAccountant *>(hc_Remembered(study, "Default 2", 5));
  HCLogicalDataSource *results = dt_cluster_results(study, s);
  if (!results) {
    dt_error(s, HC_IDS_DT_PREDICTION_NOT_SET, "", &study);
    return;
  }
  // One task writes the cluster results: an OK again gives it the new input.
  HCJobPredict *job = dt_cluster_task(study, model, *results);
  if (!job) {
    job = HCJobPredict::create();
    long id = -1;
    // A job the study did not take still belongs to this function, so it is destroyed here.
    if (study.addJob(job, id) != 0) {
      dt_error(s, HC_IDS_DT_PREDICTION_NOT_SET, "", &study);
      HCJobPredict::destroy(job);
      return;
    }
    if (s.task_icon)
      s.task_icon(job, s.context);
  }
  // The setters run in order and the first failure skips the rest; the job itself goes to the
  // error dialog, which lists its error chain.
  if (job->setModel(&model) != 0 || job->setInputLDS(&table, mask) != 0 || job->setResultLDS(results) != 0) {
    dt_error(s, HC_IDS_DT_PREDICTION_NOT_SET, "", job);
    return;
  }
  // Without a remembered accountant the job keeps the one it has.
  if (accountant)
    job->setAccountant(accountant);
  double threshold = 0;
  if (hc_OccurrenceThreshold(s.settings ? s.settings(s.context) : nullptr, threshold))
    job->setOccurrenceThreshold(threshold);
  job->updateAll();
}

} // namespace

HCModel *hc_DiscoveryModel(HCStudyManager &study, HCModel *preset) {
  return preset ? preset : dynamic_cast<HCModel *>(hc_Remembered(study, "Discovery Model", 3));
}

std::string hc_DiscoveryPercent(double ratio) {
  char text[64];
  // "%g" drops trailing zeros and keeps six significant digits: 0.5 gives "50", 0.125 gives
  // "12.5", one third gives "33.3333". hc_DiscoveryWhole reads the last two back as 12 and 33.
  std::snprintf(text, sizeof text, "%g", ratio * 100);
  return text;
}

long hc_DiscoveryWhole(const std::string &text) {
  size_t i = 0;
  // The cast to unsigned char is needed because isspace and isdigit are undefined for negative
  // char values.
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
    ++i;
  long value = 0;
  bool negative = i < text.size() && text[i] == '-';
  if (negative || (i < text.size() && text[i] == '+'))
    ++i;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // Stopping here keeps a long run of digits from overflowing: "1234567" ends as 123456, which
    // the caller's 1 to 100 check still refuses.
    if (value > 100000)
      break; // far outside any percentage
  }
  return negative ? -value : value;
}

std::vector<HcDiscoveryRow> hc_DiscoveryRows(HCStudyManager &study, HCModel *model) {
  std::vector<HcDiscoveryRow> rows;
  HCStudyIterator it(study, 4);
  for (HCLogicalDataSource *table = nullptr; it.getNextLDS(table) == 0 && table; table = nullptr) {
    // The mask stays 0 without a model or a task, which leaves the table's rows unticked.
    unsigned short mask = 0;
    if (model)
      if (HCJob *job = dt_discovery_task(study, table->getId(), *model))
        mask = job->getInputMask();
    const HCSampleArray &buckets = table->getOutputs();
    std::string name = table->getName().data();
    for (unsigned b = 0; b < buckets.length(); ++b) {
      HcDiscoveryRow row;
      row.table_id = table->getId();
      row.bucket = static_cast<long>(b);
      // The shift binds before the &, so a mask of 5 ticks buckets 0 and 2. The test b < 16 comes
      // first because later buckets have no bit.
      row.used = b < 16 && (mask >> b & 1) ? 1 : 0;
      row.name = name;
      row.percent = hc_DiscoveryPercent(buckets.getRatio(static_cast<long>(b)));
      rows.push_back(row);
    }
  }
  return rows;
}

// Rows take effect one at a time, so a row that stops the loop leaves the changes of the rows
// before it in the study.
int hc_ApplyDiscoveryRows(HCStudyManager &study, HCModel *model, const std::vector<HcDiscoveryRow> &rows,
                          int clustering, const HcDiscoveryServices &s) {
  if (!model) {
    // Neither a preset model nor one remembered: no task can be set up.
    dt_message(s, HC_IDS_DT_NO_MODEL);
    return 0;
  }
  // A table's tasks go only when none of its buckets is ticked.
  std::set<long> ticked;
  // This pass has to come first: an unticked row may stand before a ticked one of the same table,
  // and its task would otherwise be removed and made again.
  for (const HcDiscoveryRow &row : rows)
    if (row.used)
      ticked.insert(row.table_id);
  std::map<long, unsigned short> masks; // each table's own running mask
  std::set<long> cleared;
  int used = 0;
  for (const HcDiscoveryRow &row : rows) {
    if (!row.used) {
      // insert reports true only for a table's first row, so the removal runs once per table.
      if (!ticked.count(row.table_id) && cleared.insert(row.table_id).second)
        dt_remove_tasks(study, row.table_id, *model, s);
      continue;
    }
    HCLogicalDataSource *table = nullptr;
    if (study.getLDS(table, row.table_id) != 0 || !table) {
      dt_error(s, HC_IDS_DT_TABLE_ACCESS, std::to_string(row.table_id), &study);
      break;
    }
    const long percent = hc_DiscoveryWhole(row.percent);
    if (percent < 1 || percent > 100) {
      dt_message(s, HC_IDS_DT_BAD_PERCENT);
      return 0;
    }
    HCSampleArray buckets = table->getOutputs();
    // A bucket number from 16 up has no bit in the mask, so it is refused like one outside the
    // table.
    if (row.bucket < 0 || row.bucket >= static_cast<long>(buckets.length()) || row.bucket >= 16) {
      dt_error(s, HC_IDS_DT_TABLE_ACCESS, std::to_string(row.table_id), &study);
      break;
    }
    buckets.setAt(row.bucket, static_cast<double>(percent) / 100.0);
    table->setOutputs(buckets);
    HCOutputMask mask;
    // A table's entry starts at 0 and gains one bit per ticked row. A task that had mask 6, with
    // buckets 0 and 2 now ticked, gets 1 at the first row and 5 at the second; bucket 1 drops out.
    mask.mask = masks[row.table_id] |= static_cast<unsigned short>(1u << row.bucket);
    if (HCJob *job = dt_discovery_task(study, row.table_id, *model)) {
      if (job->getInputMask() != mask.mask)
        job->setInputLDS(table, mask);
    } else {
      HCDiscoveryJob *made = HCDiscoveryJob::create();
      long id = -1;
      // A row whose task cannot be added does not count as used, but its bit stays in masks, so a
      // later ticked row of the table tries again with both buckets.
      if (study.addJob(made, id) != 0) {
        // Shown; the task is not kept outside the study.
        dt_error(s, HC_IDS_DT_TASK_NOT_ADDED, "", &study);
        HCDiscoveryJob::destroy(made);
        continue;
      }
      if (s.task_icon)
        s.task_icon(made, s.context);
      made->setInputLDS(table, mask);
      made->setModel(model);
      made->updateAll();
    }
    ++used;
    // This runs for each ticked row with the mask gathered so far. The single prediction task is
    // handed new input each time, so with ticks on two tables the later one is handed over last.
    if (clustering)
      dt_cluster_prediction(study, *model, *table, mask, s);
  }
  // Rows ended by a table error also arrive here; the dialog still closes if an earlier row was
  // used.
  if (used == 0) {
    dt_message(s, HC_IDS_DT_NO_INPUT);
    return 0;
  }
  return 1;
}
