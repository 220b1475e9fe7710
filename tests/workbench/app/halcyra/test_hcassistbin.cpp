// The assistants' default binning over a topic and an accountant filled
// here: too few distinct values unbin a binned number field and leave an
// unbinned one; enough values bin with the defaults; a string field of more
// than "IgnoreIfMoreThan" values becomes ignored; user-defined fields only
// on an explicit call; force 1 re-bins; a field name limits the walk; small
// decimals are binned like other numbers; no accountant or no study gives
// its message; a binning that would make a learnt model forget asks first.
#include "hcassist.h"

#include <gtest/gtest.h>

#include "hcaccountant.h"
#include "hcassistops.h"
#include "hcbinner.h"
#include "hcdiscovery.h"
#include "hcevaluate.h"
#include "hcmodelobj.h"
#include "hcstataccount.h"
#include "hcstatiter.h"
#include "task_study.h"

#include "../../classlib/study/small_decimals.h"

#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct AbLog {
  std::vector<unsigned> messages;
  HCStudyManager *study = nullptr;
};

void ab_message(unsigned id, void *ctx) { static_cast<AbLog *>(ctx)->messages.push_back(id); }
HCStudyManager *ab_study(void *ctx) { return static_cast<AbLog *>(ctx)->study; }

// Fields of the fixture, added to TsStudy's string fields.
struct AbFields {
  long few_binned = -1, few_plain = -1, many = -1, many_binned = -1, user = -1, wide = -1, narrow = -1;
  long small = -1; // decimals of the scale of 0.001, 150 rows, almost all distinct
};

class DefaultBinningTest : public ::testing::Test {
protected:
  TsStudy s;
  AbLog log;
  AbFields f;
  HCAccountant *acc = nullptr;
  CClassificationAssistant assistant;

  void SetUp() override {
    log.study = &s.study;
    HcAssistantHost host;
    host.message = ab_message;
    host.active_study = ab_study;
    host.context = &log;
    hc_SetAssistantHost(&host);
    HCTopic *t = s.study.getTopic();
    t->generateNumericField(f.few_binned, "few_binned", 1, HC_VIEW_SOURCE);
    t->generateNumericField(f.few_plain, "few_plain", 1, HC_VIEW_SOURCE);
    t->generateNumericField(f.many, "many", 1, HC_VIEW_SOURCE);
    t->generateNumericField(f.many_binned, "many_binned", 1, HC_VIEW_SOURCE);
    t->generateNumericField(f.user, "user", 1, HC_VIEW_GENERATED);
    t->generateStringField(f.wide, "wide", 1, HC_VIEW_SOURCE);
    t->generateStringField(f.narrow, "narrow", 1, HC_VIEW_SOURCE);
    t->generateNumericField(f.small, "small", 1, HC_VIEW_SOURCE);
    field(f.user)->setAsUserDefined();
    acc = HCAccountant::create();
    long id = -1;
    ASSERT_EQ(s.study.addAccountant(acc, id), 0);
    acc->setOutputFieldId(-1);
    HCINT32Array ids;
    for (long fid : {f.few_binned, f.few_plain, f.many, f.many_binned, f.user, f.wide, f.narrow, f.small})
      ids.insert(static_cast<INT32>(fid));
    ASSERT_EQ(acc->setFields(ids, 0), 0);
    for (long i = 0; i < 150; ++i) {
      HCExample ex;
      ex.add(HCValue(f.few_binned, std::to_string(i % 12).c_str(), ""));
      ex.add(HCValue(f.few_plain, std::to_string(i % 12).c_str(), ""));
      ex.add(HCValue(f.many, std::to_string(i % 30).c_str(), ""));
      ex.add(HCValue(f.many_binned, std::to_string(i % 40).c_str(), ""));
      ex.add(HCValue(f.user, std::to_string(i % 40).c_str(), ""));
      ex.add(HCValue(f.wide, ("v" + std::to_string(i)).c_str(), ""));
      ex.add(HCValue(f.narrow, ("w" + std::to_string(i % 50)).c_str(), ""));
      ex.add(HCValue(f.small, kSmallDecimals[i], ""));
      ASSERT_EQ(acc->addExample(ex, 1), 0);
    }
    bin(f.few_binned, 3);
    bin(f.many_binned, 3);
  }
  void TearDown() override { hc_SetAssistantHost(nullptr); }

  HCField *field(long id) {
    HCField *out = nullptr;
    s.study.getTopic()->getField(id, out);
    return out;
  }
  void bin(long id, unsigned long bins) {
    HCStatIterator it;
    it.initialize();
    it.setField(field(id));
    it.setAccountant(acc);
    it.setStudy(&s.study);
    it.setBeforeBinning(1, 1);
    ASSERT_EQ(field(id)->initBinStrategy("Equidistant", "", bins, &it), 0);
  }
  // Bin count of a field; 0 when it is not binned.
  int bins(long id) {
    HCField *fld = field(id);
    return fld && fld->getBinner() ? fld->getBinner()->getBinsNumber() : 0;
  }
  std::string strategy(long id) {
    RWCString out;
    field(id)->getBinStrategy(out);
    return out.data();
  }
};


TEST_F(DefaultBinningTest, DefaultsBinUnbinAndIgnore) {
  assistant.ApplyDefaultBinning("", "", 0, 0);
  EXPECT_TRUE(log.messages.empty());
  EXPECT_EQ(bins(f.few_binned), 3);  // binned already, force 0: not looked at
  EXPECT_EQ(bins(f.few_plain), 0);   // left unbinned
  EXPECT_EQ(bins(f.many), 5);        // "BinsNumber" default
  EXPECT_EQ(strategy(f.many), "Equidistributed");
  EXPECT_EQ(bins(f.many_binned), 3); // binned already, force 0
  EXPECT_EQ(bins(f.user), 0);        // user-defined, not explicit
  EXPECT_EQ(field(f.wide)->getUsage(), HCUsageIgnored);
  EXPECT_EQ(field(f.narrow)->getUsage(), HCUsageInput);
  // Small decimals are binned like any numbers, their limits apart.
  ASSERT_EQ(bins(f.small), 5);
  EXPECT_EQ(strategy(f.small), "Equidistributed");
  HCBinner &b = *field(f.small)->getBinner();
  for (short i = 1; i <= 5; ++i) {
    double lo = 0, hi = 0;
    HCLimitIncluded side = 0;
    b.getLimit(static_cast<short>(i - 1), lo, side);
    b.getLimit(i, hi, side);
    EXPECT_LT(lo, hi) << i;
    RWCString a, z;
    b.getLimitAsString(static_cast<short>(i - 1), a);
    b.getLimitAsString(i, z);
    EXPECT_NE(a.str(), z.str()) << i;
  }
}

TEST_F(DefaultBinningTest, SettingsForceExplicitAndName) {
  const struct {
    const char *field;
    const char *strategy;
    short bins;
    long force;
    const char *min_distinct; // setting; null: absent
    int few_binned, many, many_binned, user;
  } cases[] = {
      // force 1: the binned field of 12 points (< 20) is unbinned, the
      // other binned one re-binned with the defaults
      {"", "", 0, 1, nullptr, 0, 5, 5, 0},
      // a lower "MinDistinctForBinning" keeps 12 points binned (re-binned)
      {"", "", 0, 1, "10", 5, 5, 5, 0},
      // explicit: every number field, user-defined ones too, whatever the
      // minimum
      {"", "Equidistant", 4, 1, nullptr, 4, 4, 4, 4},
      // a field name limits the walk
      {"user", "", 6, 0, nullptr, 3, 0, 3, 6},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.field) + "/" + c.strategy + "/" + std::to_string(c.bins));
    s.settings.setSetting("MinDistinctForBinning", c.min_distinct ? c.min_distinct : "20");
    bin(f.few_binned, 3);
    bin(f.many_binned, 3);
    if (field(f.many)->getBinner())
      field(f.many)->setBinning(0, nullptr);
    if (field(f.user)->getBinner())
      field(f.user)->setBinning(0, nullptr);
    assistant.ApplyDefaultBinning(c.field, c.strategy, c.bins, c.force);
    EXPECT_EQ(bins(f.few_binned), c.few_binned);
    EXPECT_EQ(bins(f.many), c.many);
    EXPECT_EQ(bins(f.many_binned), c.many_binned);
    EXPECT_EQ(bins(f.user), c.user);
  }
  EXPECT_EQ(strategy(f.user), "Equidistributed");
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(DefaultBinningTest, NoAccountantNoStudy) {
  hc_ForgetAccountant(&s.study, acc);
  assistant.ApplyDefaultBinning("", "", 0, 1);
  log.study = nullptr;
  assistant.ApplyDefaultBinning("", "", 0, 1);
  EXPECT_EQ(log.messages, (std::vector<unsigned>{327, HC_IDS_NO_ACTIVE_STUDY}));
  EXPECT_EQ(bins(f.few_binned), 3);
}

} // namespace

namespace {

struct AbAsked {
  std::vector<std::string> questions;
  int answer = 0;
};

int ab_ask(unsigned id, const std::string &text, void *ctx) {
  auto *asked = static_cast<AbAsked *>(ctx);
  EXPECT_EQ(id, static_cast<unsigned>(HC_IDS_BINNING_FORGETS_MODEL));
  asked->questions.push_back(text);
  return asked->answer;
}

bool ab_file_exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

} // namespace

// A model learnt from "many" (an unbinned number field the default binning
// would bin) and "wide" (a string field it would ignore): the binning asks
// before it makes the model forget. No (or no one to ask) keeps the model,
// its files and the fields as they were, also through a save; Yes bins,
// and the save then removes the model's files. A binning that changes no
// field a model learnt asks nothing.
TEST_F(DefaultBinningTest, ABinningThatWouldMakeALearntModelForgetAsksFirst) {
  HCLogicalDataSource *lds = s.study.getLDS("learnt_from", 1);
  ASSERT_EQ(lds->createOfType(HCDsr::Memory), 0);
  HCINT32Array map;
  for (long id : {f.many, f.wide, s.ids[3]})
    map.insert(static_cast<INT32>(id));
  ASSERT_EQ(lds->setMapping(map), 0);
  ASSERT_EQ(lds->createTable(), 0);
  {
    HCLogicalDataSourceIterator it(*lds, 0);
    ASSERT_EQ(it.open(HCLogicalDataSourceIterator::Insert), 0);
    for (long i = 0; i < 60; ++i) {
      HCExample ex;
      ex.add(HCValue(f.many, std::to_string(i % 30).c_str(), ""));
      ex.add(HCValue(f.wide, ("v" + std::to_string(i)).c_str(), ""));
      ex.add(HCValue(s.ids[3], i % 2 ? "yes" : "no", ""));
      ASSERT_EQ(it.add(ex), 0);
    }
    it.close();
  }
  HCModel *model = nullptr;
  HCDiscoveryJob *learn = s.discovery(lds, &model);
  model->setName("Discovery Model");
  ASSERT_EQ(learn->run(), 0);
  ASSERT_EQ(model->isInInitialState(), 0);
  ASSERT_EQ(s.study.save(), 0);
  const std::string pyx = std::string(model->getPlxName().data()) + ".pyx";
  ASSERT_TRUE(ab_file_exists(pyx));

  AbAsked asked;
  struct Case {
    const char *what;
    bool host;
    int answer;
  };
  for (const Case &c : {Case{"no one to ask", false, 1}, Case{"the user says No", true, 0}}) {
    SCOPED_TRACE(c.what);
    asked.questions.clear();
    HcAssistantOpsHost ops;
    if (c.host)
      ops.ask_text = ab_ask;
    ops.context = &asked;
    asked.answer = c.answer;
    hc_SetAssistantOpsHost(&ops);
    assistant.ApplyDefaultBinning("", "", 0, 0);
    ASSERT_EQ(asked.questions.size(), c.host ? 1u : 0u);
    if (c.host) {
      const std::string &q = asked.questions[0];
      EXPECT_NE(q.find("'many', 'wide'"), std::string::npos) << q;
      EXPECT_NE(q.find("'Discovery Model'"), std::string::npos) << q;
      EXPECT_EQ(q.find("few_plain"), std::string::npos) << q;
    }
    EXPECT_EQ(model->isInInitialState(), 0);
    EXPECT_EQ(learn->getStatus(), JobDone);
    EXPECT_EQ(bins(f.many), 0);
    EXPECT_EQ(field(f.wide)->getUsage(), HCUsageInput);
    ASSERT_EQ(s.study.save(), 0);
    EXPECT_TRUE(ab_file_exists(pyx));
  }

  HcAssistantOpsHost ops;
  ops.ask_text = ab_ask;
  ops.context = &asked;
  hc_SetAssistantOpsHost(&ops);
  // A field the model did not learn changes: nothing to ask.
  asked.questions.clear();
  asked.answer = 0;
  assistant.ApplyDefaultBinning("few_binned", "", 0, 1);
  EXPECT_TRUE(asked.questions.empty());
  EXPECT_EQ(bins(f.few_binned), 0); // too few values: unbinned
  EXPECT_EQ(model->isInInitialState(), 0);

  // Yes: binned, the model forgets; its files go with the save.
  asked.questions.clear();
  asked.answer = 1;
  assistant.ApplyDefaultBinning("", "", 0, 0);
  EXPECT_EQ(asked.questions.size(), 1u);
  EXPECT_EQ(bins(f.many), 5);
  EXPECT_EQ(field(f.wide)->getUsage(), HCUsageIgnored);
  EXPECT_EQ(model->isInInitialState(), 1);
  EXPECT_NE(learn->getStatus(), JobDone);
  EXPECT_TRUE(ab_file_exists(pyx)); // until the study is saved
  ASSERT_EQ(s.study.save(), 0);
  EXPECT_FALSE(ab_file_exists(pyx));
  hc_SetAssistantOpsHost(nullptr);
}

// A field only a task's result table carries is left out of the walk over
// every field, and binned when it is named.
TEST_F(DefaultBinningTest, ColumnsOnlyResultTablesCarryAreNotBinnedByTheWalk) {
  HCLogicalDataSource *result = s.study.getLDS("results", 1);
  ASSERT_EQ(result->createOfType(HCDsr::Memory), 0);
  HCINT32Array map;
  map.insert(static_cast<INT32>(f.many));
  ASSERT_EQ(result->setMapping(map), 0);
  HCJobEvaluate *evaluate = HCJobEvaluate::create();
  long id = -1;
  ASSERT_EQ(s.study.addJob(evaluate, id), 0);
  ASSERT_EQ(evaluate->setResultLDS(result), 0);
  assistant.ApplyDefaultBinning("", "", 0, 0);
  EXPECT_EQ(bins(f.many), 0);
  EXPECT_EQ(field(f.wide)->getUsage(), HCUsageIgnored); // the others as before
  assistant.ApplyDefaultBinning("many", "", 0, 0);
  EXPECT_EQ(bins(f.many), 5);
}

// A number field whose statistics hold no number (texts such as "3,5 kg",
// taken as Number by hand) is left unbinned: no bins that hold nothing.
TEST_F(DefaultBinningTest, AFieldWithoutNumbersIsNotBinnedIntoEmptyBins) {
  long texts = -1;
  ASSERT_EQ(s.study.getTopic()->generateNumericField(texts, "texts", 1, HC_VIEW_SOURCE), 0);
  HCAccountant *own = HCAccountant::create();
  long id = -1;
  ASSERT_EQ(s.study.addAccountant(own, id), 0);
  own->setOutputFieldId(-1);
  HCINT32Array ids;
  ids.insert(static_cast<INT32>(texts));
  ASSERT_EQ(own->setFields(ids, 0), 0);
  for (long i = 0; i < 150; ++i) {
    HCExample ex;
    ex.add(HCValue(texts, (std::to_string(i % 40) + ",5 kg").c_str(), ""));
    ASSERT_EQ(own->addExample(ex, 1), 0);
  }
  ASSERT_EQ(hc_GroupAccountant(&s.study, -1), own); // the current one from now on
  assistant.ApplyDefaultBinning("texts", "", 0, 1);
  EXPECT_EQ(bins(texts), 0);
  EXPECT_FALSE(field(texts)->isBinning());
}
