// The jobs of a study of one type (a table number such as 1 for all jobs,
// or a job type such as 0x401), in table order; shared by the assistants'
// and the discovery tables dialog's tests.
#ifndef STUDY_JOBS_H
#define STUDY_JOBS_H

#include "hcassistant.h"
#include "hcjob.h"

#include <vector>

inline std::vector<HCJob *> sj_jobs(HCStudyManager &study, long type) {
  std::vector<HCJob *> out;
  HCStudyIterator it(study, type);
  for (HCJob *j = nullptr; it.getNextJob(j) == 0 && j; j = nullptr)
    out.push_back(j);
  return out;
}

#endif
