// The study's current accountant and its statistics jobs (see
// hcstataccount.h).
#include "hcstataccount.h"

#include "hcaccountant.h"
#include "hcassistant.h"
#include "hcjob.h"
#include "hclds.h"
#include "hcstudy.h"

namespace {

// The remembered object is taken only when it is an accountant: an entry
// whose id names another table's slot gives nothing.
HCAccountant *sa_remembered(HCStudyManager *study) {
  HCObject *obj = study->getRemembered(HC_LRU_ACCOUNTANT, HC_TYPE_ACCOUNTANT);
  // The type is tested before the cast because static_cast itself checks nothing.
  if (!obj || obj->getObjectType() != HC_TYPE_ACCOUNTANT)
    return nullptr;
  return static_cast<HCAccountant *>(obj);
}

}  // namespace

HCAccountant *hc_CurrentAccountant(HCStudyManager *study) {
  if (!study)
    return nullptr;
  if (HCAccountant *remembered = sa_remembered(study))
    return remembered;
  HCStudyIterator it(*study, HC_TYPE_ACCOUNTANT);
  HCAccountant *first = nullptr;
  it.getNextAccountant(first);
  return first;
}

HCAccountant *hc_GroupAccountant(HCStudyManager *study, long field_id) {
  if (!study)
    return nullptr;
  HCAccountant *found = nullptr;
  HCStudyIterator it(*study, HC_TYPE_ACCOUNTANT);
  HCAccountant *acc = nullptr;
  // There is no break, so a later match replaces an earlier one: with output field ids 3, 7, 3 and
  // field_id 3, the third accountant is chosen.
  while (it.getNextAccountant(acc) == 0 && acc)
    if (acc->getOutputFieldId() == field_id)
      found = acc;
  if (!found) {
    found = HCAccountant::create();
    found->setName(HC_NEW_ACCOUNTANT_NAME);
    long id = -1;
    // A refused accountant belongs to nobody, so it is destroyed here. Returning now also leaves
    // the remembered entry as it was.
    if (study->addAccountant(found, id) != 0) {
      HCAccountant::destroy(found);
      return nullptr;
    }
    // Set once the accountant is in the study, so that the output field
    // is looked up in the study's topic.
    found->setOutputFieldId(field_id);
  }
  // Forgetting comes first so that hc_CurrentAccountant finds this accountant and not an older
  // entry under the same name.
  study->forget(HC_LRU_ACCOUNTANT, HC_TYPE_ACCOUNTANT);
  study->remember(found, HC_LRU_ACCOUNTANT);
  return found;
}

std::vector<HCJobAccountant *> hc_AccountantJobs(HCStudyManager *study, HCAccountant *accountant) {
  std::vector<HCJobAccountant *> jobs;
  if (!study || !accountant)
    return jobs;
  HCStudyIterator it(*study, HC_TYPE_JOB_ACCOUNTANT);
  HCJob *job = nullptr;
  while (it.getNextJob(job) == 0 && job)
    if (job->getObjectType() == HC_TYPE_JOB_ACCOUNTANT) {
      auto *stats = static_cast<HCJobAccountant *>(job);
      // Jobs are matched by the accountant's address, so two accountants with the same name keep
      // separate job lists.
      if (stats->getAccountant() == accountant)
        jobs.push_back(stats);
    }
  return jobs;
}

std::string hc_AccountantTables(HCStudyManager *study, HCAccountant *accountant) {
  std::string text;
  for (HCJobAccountant *job : hc_AccountantJobs(study, accountant)) {
    // A job without an input table still adds its separator: tables A, none and B give "A; ; B; ".
    if (HCLogicalDataSource *lds = job->getInputLDS())
      text += lds->getName().data();
    text += "; ";
  }
  return text;
}

void hc_ForgetAccountant(HCStudyManager *study, HCAccountant *accountant, void (*gone)(HCJobAccountant *, void *),
                         void *context) {
  if (!study || !accountant)
    return;
  // The jobs are gathered into a vector before the loop starts, so removing them from the study
  // does not disturb a running iterator.
  for (HCJobAccountant *job : hc_AccountantJobs(study, accountant)) {
    if (gone)
      gone(job, context);
    // The job leaves the study before it is destroyed, so the study does not hold a freed pointer
    // in between.
    study->remove(job);
    HCJob::destroy(job);
  }
  // The accountant goes last because its jobs are found through their pointers to it.
  study->remove(accountant);
  HCAccountant::destroy(accountant);
}
