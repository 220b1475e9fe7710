// The study's current accountant and its statistics jobs: the remembered
// accountant before the first one, the group-by accountant found (the last
// match) or made and remembered, the tables text in job order, and
// forgetting an accountant with its jobs.
#include "hcstataccount.h"

#include <gtest/gtest.h>

#include "hcaccountant.h"
#include "hcassistant.h"
#include "hcjob.h"
#include "task_study.h"

namespace {

HCAccountant *sa_add(TsStudy &s, const char *name, long output) {
  HCAccountant *a = HCAccountant::create();
  long id = -1;
  EXPECT_EQ(s.study.addAccountant(a, id), 0);
  a->setName(name);
  a->setOutputFieldId(output);
  return a;
}

HCJobAccountant *sa_job(TsStudy &s, HCLogicalDataSource *lds, HCAccountant *a) {
  HCJobAccountant *job = HCJobAccountant::create();
  long id = -1;
  EXPECT_EQ(s.study.addJob(job, id), 0);
  job->setInputLDS(lds);
  job->setAccountant(a);
  return job;
}

int sa_count(TsStudy &s) {
  int n = 0;
  HCStudyIterator it(s.study, HC_TYPE_ACCOUNTANT);
  HCAccountant *a = nullptr;
  while (it.getNextAccountant(a) == 0 && a)
    ++n;
  return n;
}

} // namespace

TEST(StatAccount, CurrentIsRememberedElseFirstElseNone) {
  TsStudy s;
  EXPECT_EQ(hc_CurrentAccountant(nullptr), nullptr);
  EXPECT_EQ(hc_CurrentAccountant(&s.study), nullptr);
  HCAccountant *first = sa_add(s, "A", -1);
  HCAccountant *second = sa_add(s, "B", s.ids[3]);
  EXPECT_EQ(hc_CurrentAccountant(&s.study), first);
  s.study.remember(second, HC_LRU_ACCOUNTANT);
  EXPECT_EQ(hc_CurrentAccountant(&s.study), second);
  // An entry naming an object of another table is no accountant.
  s.study.forget(HC_LRU_ACCOUNTANT, HC_TYPE_ACCOUNTANT);
  HCLogicalDataSource *cars = s.table("Cars", 2);
  s.study.remember(cars, HC_LRU_ACCOUNTANT);
  EXPECT_EQ(hc_CurrentAccountant(&s.study), first);
}

TEST(StatAccount, GroupByFindsTheLastMatchOrMakesOne) {
  TsStudy s;
  EXPECT_EQ(hc_GroupAccountant(nullptr, 3), nullptr);
  // None for the field: a new "Accountant", remembered.
  HCAccountant *made = hc_GroupAccountant(&s.study, s.ids[3]);
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->getName().data(), "Accountant");
  EXPECT_EQ(made->getOutputFieldId(), s.ids[3]);
  EXPECT_EQ(s.study.getRemembered(HC_LRU_ACCOUNTANT, HC_TYPE_ACCOUNTANT), made);
  EXPECT_EQ(sa_count(s), 1);
  // The same field again: the same accountant, nothing new.
  EXPECT_EQ(hc_GroupAccountant(&s.study, s.ids[3]), made);
  EXPECT_EQ(sa_count(s), 1);
  // Two for one field: the later one in the study's table wins.
  HCAccountant *a = sa_add(s, "a", s.ids[0]);
  HCAccountant *b = sa_add(s, "b", s.ids[0]);
  EXPECT_NE(a, b);
  EXPECT_EQ(hc_GroupAccountant(&s.study, s.ids[0]), b);
  EXPECT_EQ(hc_CurrentAccountant(&s.study), b);
  // "<none>" (-1) is a group-by like any other.
  HCAccountant *none = hc_GroupAccountant(&s.study, -1);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->getOutputFieldId(), -1);
  EXPECT_EQ(sa_count(s), 4);
  // Only one "LRU_Accountant" entry is left standing.
  int entries = 0;
  for (unsigned i = 0; i < s.study.getRememberedNames().length(); ++i)
    if (s.study.getRememberedNames()(i) == HC_LRU_ACCOUNTANT)
      ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(StatAccount, TablesInJobOrderAndForget) {
  TsStudy s;
  HCLogicalDataSource *t = s.table("T", 3);
  HCLogicalDataSource *u = s.table("U", 3);
  HCAccountant *mine = sa_add(s, "mine", s.ids[3]);
  HCAccountant *other = sa_add(s, "other", -1);
  sa_job(s, u, mine);
  sa_job(s, t, other);
  sa_job(s, t, mine);
  EXPECT_EQ(hc_AccountantTables(&s.study, mine), "U; T; ");
  EXPECT_EQ(hc_AccountantTables(&s.study, other), "T; ");
  EXPECT_EQ(hc_AccountantTables(&s.study, nullptr), "");
  EXPECT_EQ(hc_AccountantJobs(&s.study, mine).size(), 2u);
  s.study.remember(mine, HC_LRU_ACCOUNTANT);
  std::vector<HCJobAccountant *> gone;
  hc_ForgetAccountant(
      &s.study, mine, [](HCJobAccountant *job, void *ctx) { static_cast<std::vector<HCJobAccountant *> *>(ctx)->push_back(job); },
      &gone);
  EXPECT_EQ(gone.size(), 2u);
  EXPECT_EQ(sa_count(s), 1);
  // The remembered entry went with it; the remaining accountant is current.
  EXPECT_EQ(s.study.getRemembered(HC_LRU_ACCOUNTANT, HC_TYPE_ACCOUNTANT), nullptr);
  EXPECT_EQ(hc_CurrentAccountant(&s.study), other);
  EXPECT_EQ(hc_AccountantJobs(&s.study, other).size(), 1u);
  hc_ForgetAccountant(&s.study, other);
  EXPECT_EQ(hc_CurrentAccountant(&s.study), nullptr);
  int jobs = 0;
  HCStudyIterator it(s.study, HC_TYPE_JOB_ACCOUNTANT);
  HCJob *job = nullptr;
  while (it.getNextJob(job) == 0 && job)
    ++jobs;
  EXPECT_EQ(jobs, 0);
}
