// The assistants' step tables, state rules and archive form: both tables as
// the program builds them, the rules for rows inside and outside the table,
// the host calls they make, and stored states read back (round trips, a
// hand-written byte image, more rows than the table, bad input).
#include "hcassist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afarchive.h"
#include "hcstudy.h"

// What the test host saw, handed to each callback as its untyped context. The study pointer stays
// null until a test sets it, and clearing has_document makes the host act as if no document were
// open.
struct AsHostLog {
  std::vector<unsigned> messages;
  int modified = 0;
  int pictures = 0;
  int has_document = 1;
  HCStudyManager *study = nullptr;
};

namespace {

void as_message(unsigned id, void *ctx) { static_cast<AsHostLog *>(ctx)->messages.push_back(id); }
HCStudyManager *as_study(void *ctx) { return static_cast<AsHostLog *>(ctx)->study; }
// Returns 0 and counts nothing when no document is open. Otherwise each call adds one, so the
// count shows how many separate changes an assistant reported, not merely that it reported some.
int as_modified(void *ctx) {
  auto *log = static_cast<AsHostLog *>(ctx);
  if (!log->has_document)
    return 0;
  ++log->modified;
  return 1;
}
void as_pictures(void *ctx) { ++static_cast<AsHostLog *>(ctx)->pictures; }

}  // namespace

class AssistantTest : public ::testing::Test {
protected:
  AsHostLog log;
  // The context points into this fixture, and gtest builds a new fixture for each test, so every
  // test starts with an empty log.
  void SetUp() override {
    HcAssistantHost host;
    host.message = as_message;
    host.active_study = as_study;
    host.set_modified = as_modified;
    host.refresh_pictures = as_pictures;
    host.context = &log;
    hc_SetAssistantHost(&host);
  }
  // The log dies with the fixture, so the host must be taken away here; a later assistant call
  // would otherwise write through a dangling context.
  void TearDown() override { hc_SetAssistantHost(nullptr); }
};

namespace {

std::vector<int> as_states(CAssistant &a) {
  std::vector<int> s;
  for (short r = 0; r < a.GetStepCount(); ++r)
    s.push_back(a.GetStepState(r));
  return s;
}

// Builds stored bytes by hand, four per value with the lowest first, independently of the archive
// class under test. For example 1000000 (0x000F4240) gives 40 42 0F 00 and -1 gives FF FF FF FF.
// The cast to unsigned comes before the shift so that negative values keep their bit pattern.
std::string as_le32(std::initializer_list<int32_t> values) {
  std::string out;
  for (int32_t v : values)
    for (int i = 0; i < 4; ++i)
      out += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
  return out;
}

// States by row: 0 done, 1 can be done, 2 cannot be done yet, 3 best next, 4 heading. Both tables
// start with row 1 as the best next step and no other row open. Later tests copy these lists and
// alter single rows, so a change of the built tables has to be made here too.
const std::vector<int> kClassInitial = {4, 3, 2, 2, 2, 4, 2, 4, 2, 2, 2, 4, 2, 2};
const std::vector<int> kClusterInitial = {4, 3, 2, 2, 2, 4, 2, 2, 2, 2, 4, 2, 2, 4, 2, 2};

}  // namespace

TEST_F(AssistantTest, TablesAsBuilt) {
  CClassificationAssistant c;
  CClusteringAssistant k;
  struct Row {
    CAssistant *a;
    short row;
    const char *name;
    const char *description;
    short kind;
  };
  const Row rows[] = {
      {&c, 0, "Define", "Specify all the Study components", 0},
      {&c, 2, "Goal Identification", "Specify the output Field which is the goal of this discovery", 1},
      {&c, 13, "Batch Prediction", "Perform batch prediction", 1},
      {&k, 4, "Clusters and Iterations", "Set parameters to the automatic clustering", 1},
      {&k, 10, "Understand", "Learn from the discovery for any one of the models", 0},
      {&k, 15, "Batch Prediction", "Perform batch prediction on any of the models", 1},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(r.a->GetStepName(r.row), r.name);
    EXPECT_EQ(r.a->GetStepDescription(r.row), r.description);
    EXPECT_EQ(r.a->GetStepKind(r.row), r.kind) << r.name;
  }
  EXPECT_EQ(c.GetStepCount(), 14);
  EXPECT_EQ(k.GetStepCount(), 16);
  EXPECT_EQ(as_states(c), kClassInitial);
  EXPECT_EQ(as_states(k), kClusterInitial);
  EXPECT_STREQ(c.GetName(), "Classification Assistant");
  EXPECT_STREQ(k.GetName(), "Clustering Assistant");
  // These defaults matter beyond this test: a clustering archive that breaks off early is expected
  // to leave them in place.
  EXPECT_EQ(k.m_nClusters, 5);
  EXPECT_EQ(k.m_nIterations, 3);
  EXPECT_EQ(k.m_bKeepModels, 1);
  EXPECT_EQ(k.m_bKeepFiles, 1);
  EXPECT_EQ(c.m_bContinue, 0);
  EXPECT_EQ(c.m_nRow[13], 13);
  EXPECT_EQ(k.m_nRow[15], 15);
  // Heading rows are state 4 and kind 0, every other row kind 1.
  for (CAssistant *a : {static_cast<CAssistant *>(&c), static_cast<CAssistant *>(&k)})
    for (short r = 0; r < a->GetStepCount(); ++r)
      EXPECT_EQ(a->GetStepKind(r) == 0, a->GetStepState(r) == StepHeading) << r;
  EXPECT_TRUE(c.GetStepRefusal(2).empty());
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(AssistantTest, RowsOutsideTheTable) {
  CClassificationAssistant c;
  // Row 14 is the first past the 14-row table, -1 lies below it and 32767 is the largest short.
  for (short row : {short(14), short(40), short(-1), short(32767)}) {
    EXPECT_EQ(c.GetStepName(row), "") << row;
    EXPECT_EQ(c.GetStepDescription(row), "") << row;
    EXPECT_EQ(c.GetStepState(row), 0) << row;
    EXPECT_EQ(c.GetStepKind(row), 0) << row;
    EXPECT_EQ(c.IsStepRunnable(row), 0) << row;
    EXPECT_EQ(c.SetBestNext(row), -1) << row;
    EXPECT_EQ(c.EnableStep(row), -1) << row;
  }
  // Eight reports are four rows times the two state-changing calls, SetBestNext and EnableStep,
  // which leaves none over for the getters and IsStepRunnable.
  EXPECT_EQ(log.messages, std::vector<unsigned>(8, HC_IDS_STEP_NOT_INITIALIZED));
  EXPECT_EQ(as_states(c), kClassInitial);
  EXPECT_EQ(log.modified, 0);
  EXPECT_THROW(c.m_steps.at(14), std::out_of_range);
}

TEST_F(AssistantTest, StateRules) {
  struct Case {
    const char *what;
    std::vector<int> before;  // rows 0..4 of a classification table
    int op;                   // 0 SetBestNext, 1 EnableStep
    short row;
    std::vector<int> after;
    int modified;
  };
  // In the first case the old mark on row 1 drops from 3 to 1 and row 2 rises from 2 to 3, which
  // makes two reported changes. Marking the row that already has the mark also counts two, since
  // it is cleared and set again. A done row is never marked, so only the clearing counts.
  // EnableStep reports a change only when it lifts a row from 2 to 1.
  const Case cases[] = {
      {"mark moves", {4, 3, 2, 2, 2}, 0, 2, {4, 1, 3, 2, 2}, 2},
      {"done row only clears the mark", {4, 3, 0, 2, 2}, 0, 2, {4, 1, 0, 2, 2}, 1},
      {"mark on itself", {4, 3, 2, 2, 2}, 0, 1, {4, 3, 2, 2, 2}, 2},
      {"cannot row becomes best next", {4, 0, 0, 2, 2}, 0, 4, {4, 0, 0, 2, 3}, 1},
      {"enable cannot", {4, 3, 2, 2, 2}, 1, 3, {4, 3, 2, 1, 2}, 1},
      {"enable done stays done", {4, 3, 0, 2, 2}, 1, 2, {4, 3, 0, 2, 2}, 0},
      {"enable best next stays", {4, 3, 2, 2, 2}, 1, 1, {4, 3, 2, 2, 2}, 0},
  };
  for (const Case &k : cases) {
    CClassificationAssistant c;
    for (short r = 0; r < 5; ++r)
      c.m_steps.at(r).state = k.before[r];
    // All cases share one log, so the count restarts just before the call being measured.
    log.modified = 0;
    EXPECT_EQ(k.op == 0 ? c.SetBestNext(k.row) : c.EnableStep(k.row), 0) << k.what;
    std::vector<int> got = as_states(c);
    // Only the five rows set above are compared; the rows behind them keep their built states.
    got.resize(5);
    EXPECT_EQ(got, k.after) << k.what;
    EXPECT_EQ(log.modified, k.modified) << k.what;
    // At most one row of the whole table may be best next, so the count runs over all 14 rows and
    // not just the five compared.
    int marks = 0;
    for (int s : as_states(c))
      marks += s == StepBestNext;
    EXPECT_LE(marks, 1) << k.what;
  }
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(AssistantTest, RunnableRows) {
  CClusteringAssistant k;
  k.m_steps.at(2).state = StepDone;
  k.m_steps.at(3).state = StepCanBeDone;
  const struct {
    short row;
    int runnable;
  } rows[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 0}, {5, 0}, {15, 0}, {16, 0}};
  // Done, can be done and best next rows may run, so a finished step can be repeated. Headings,
  // rows that cannot be done yet and row 16, one past the end, may not.
  for (auto r : rows)
    EXPECT_EQ(k.IsStepRunnable(r.row), r.runnable) << r.row;
}

TEST_F(AssistantTest, HostCalls) {
  CClassificationAssistant c;
  EXPECT_EQ(c.AttachStudy(), 0);
  EXPECT_EQ(c.m_pStudy, nullptr);
  // Just a non-null address to compare with. It does not point to a study and must not be
  // dereferenced.
  log.study = reinterpret_cast<HCStudyManager *>(&log);
  EXPECT_EQ(c.AttachStudy(), 1);
  EXPECT_EQ(c.m_pStudy, log.study);

  // Without an active document the change stays and 338 is shown once per
  // change.
  log.has_document = 0;
  EXPECT_EQ(c.EnableStep(2), 0);
  EXPECT_EQ(c.GetStepState(2), StepCanBeDone);
  EXPECT_EQ(log.messages, std::vector<unsigned>{HC_IDS_NO_ACTIVE_DOCUMENT});

  // Pictures are refreshed only while a chain goes on.
  c.AfterStage();
  EXPECT_EQ(log.pictures, 0);
  c.m_bContinue = 1;
  c.AfterStage();
  EXPECT_EQ(log.pictures, 1);

  // Without a host nothing is shown and nothing fails.
  hc_SetAssistantHost(nullptr);
  log.messages.clear();
  // The log still holds a study, so the 0 here comes from the missing host.
  EXPECT_EQ(c.AttachStudy(), 0);
  EXPECT_EQ(c.SetBestNext(99), -1);
  c.AfterStage();
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(AssistantTest, AfterStageRevalidates) {
  // Counts calls through the virtual Revalidate. Both stages must reach it although m_bContinue is
  // still 0, so revalidation does not depend on a running chain as the picture refresh does.
  struct Counting : CClassificationAssistant {
    int calls = 0;
    int Revalidate() override { return ++calls, 0; }
  } c;
  c.AfterStage();
  c.AfterStage();
  EXPECT_EQ(c.calls, 2);
}

TEST_F(AssistantTest, ArchiveRoundTrips) {
  CClassificationAssistant c;
  c.m_steps.at(1).state = StepDone;
  c.m_steps.at(2).state = StepBestNext;
  c.m_steps.at(13).state = StepCanBeDone;
  // Names are not stored: the bytes below hold only the row count and the states, and the copy
  // read back shows the built name "Mine".
  c.m_steps.at(5).name = "changed in memory only";
  CArchive out;
  c.Serialize(out);
  std::vector<int> want = kClassInitial;
  want[1] = 0, want[2] = 3, want[13] = 1;
  std::string bytes = as_le32({14});
  for (int s : want)
    bytes += as_le32({s});
  EXPECT_EQ(out.GetBytes(), bytes);

  CClassificationAssistant back;
  CArchive in(out.GetBytes().data(), out.GetBytes().size());
  back.Serialize(in);
  EXPECT_EQ(in.GetError(), AFA_OK);
  EXPECT_EQ(in.BytesLeft(), 0u);
  EXPECT_EQ(as_states(back), want);
  EXPECT_EQ(back.GetStepName(5), "Mine");

  CClusteringAssistant k;
  k.m_steps.at(9).state = StepDone;
  // The four fields get differing neighbours, so that two of them stored or read in the wrong
  // order would show.
  k.m_bKeepModels = 0;
  k.m_bKeepFiles = 1;
  k.m_nIterations = 7;
  k.m_nClusters = 12;
  CArchive kout;
  k.Serialize(kout);
  ASSERT_EQ(kout.GetBytes().size(), 4u + 16 * 4 + 16);
  // The count takes 4 bytes and the 16 states 64, so the clustering fields begin at byte 68: keep
  // models, keep files, iterations, clusters.
  EXPECT_EQ(kout.GetBytes().substr(68), as_le32({0, 1, 7, 12}));
  CClusteringAssistant kback;
  CArchive kin(kout.GetBytes().data(), kout.GetBytes().size());
  kback.Serialize(kin);
  EXPECT_EQ(kin.GetError(), AFA_OK);
  EXPECT_EQ(as_states(kback), as_states(k));
  EXPECT_EQ(kback.m_bKeepModels, 0);
  EXPECT_EQ(kback.m_bKeepFiles, 1);
  EXPECT_EQ(kback.m_nIterations, 7);
  EXPECT_EQ(kback.m_nClusters, 12);
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(AssistantTest, StoredTablesOfOtherSizes) {
  // 18 stored rows into the 16-row clustering table: 16 kept, the rest read
  // past, the own fields still found, one report.
  std::vector<int32_t> states(18, StepCanBeDone);
  states[0] = states[5] = states[10] = states[13] = StepHeading;
  std::string bytes = as_le32({18});
  for (int32_t s : states)
    bytes += as_le32({s});
  // If the reader stopped after 16 rows, it would take the states of rows 16 and 17 as the two
  // flags and then read 0 and 0 as iterations and clusters. The values 9 and 40 prove that it
  // skipped the surplus.
  bytes += as_le32({0, 0, 9, 40});
  CClusteringAssistant k;
  CArchive in(bytes.data(), bytes.size());
  k.Serialize(in);
  EXPECT_EQ(in.GetError(), AFA_OK);
  EXPECT_EQ(k.GetStepCount(), 16);
  EXPECT_EQ(k.GetStepState(15), StepCanBeDone);
  EXPECT_EQ(k.m_nIterations, 9);
  EXPECT_EQ(k.m_nClusters, 40);
  EXPECT_EQ(log.messages, std::vector<unsigned>{HC_IDS_ASSISTANT_EXTRA_STEPS});

  // Fewer stored rows: the rest keep their initial states.
  log.messages.clear();
  std::string few = as_le32({3, 4, 0, 3});
  CClassificationAssistant c;
  // Set before loading and not covered by the three stored rows. It must come back as 2, so
  // loading resets the table first rather than leaving old states behind.
  c.m_steps.at(10).state = StepDone;
  CArchive fin(few.data(), few.size());
  c.Serialize(fin);
  std::vector<int> want = kClassInitial;
  want[1] = 0, want[2] = 3;
  EXPECT_EQ(as_states(c), want);
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(AssistantTest, BadStoredInput) {
  struct Case {
    const char *what;
    std::string bytes;
    int error;
    std::vector<int> states;
  };
  // Of the four stored rows 1, 0, 4, 77 only row 1 changes, to done. Row 0 stays a heading, and
  // rows 2 and 3 keep state 2.
  std::vector<int> odd = kClassInitial;
  odd[1] = 0;
  // A count is refused when negative or when the remaining bytes cannot hold it: 1000000 rows
  // would need 4000000 bytes and 8 follow. A bad state is no archive error; only that row's value
  // is dropped.
  const Case cases[] = {
      {"empty", "", AFA_END_OF_FILE, kClassInitial},
      {"negative count", as_le32({-1}), AFA_BAD_COUNT, kClassInitial},
      {"count beyond the bytes", as_le32({1000000, 0, 0}), AFA_BAD_COUNT, kClassInitial},
      // A heading stored as a step, a step stored as a heading and states
      // no row has keep the program's states.
      {"states no row has", as_le32({4, 1, 0, 4, 77}), AFA_OK, odd},
      {"negative state", as_le32({2, 4, -3}), AFA_OK, kClassInitial},
  };
  for (const Case &k : cases) {
    CClassificationAssistant c;
    CArchive in(k.bytes.data(), k.bytes.size());
    c.Serialize(in);
    EXPECT_EQ(in.GetError(), k.error) << k.what;
    EXPECT_EQ(as_states(c), k.states) << k.what;
  }
  // A clustering archive cut inside its own fields keeps the defaults.
  std::string cut = as_le32({0, 1, 1});
  CClusteringAssistant k;
  CArchive kin(cut.data(), cut.size());
  k.Serialize(kin);
  EXPECT_EQ(kin.GetError(), AFA_END_OF_FILE);
  EXPECT_EQ(k.m_nIterations, 3);
  EXPECT_EQ(k.m_bKeepModels, 1);
}

TEST_F(AssistantTest, KindsMakeAssistants) {
  // Two kinds share each assistant, and a null name marks a kind for which the maker must return
  // no object.
  const struct {
    long kind;
    const char *name;
  } kinds[] = {{0, "Classification Assistant"},
               {1, "Classification Assistant"},
               {2, "Clustering Assistant"},
               {3, "Clustering Assistant"},
               {4, nullptr},
               {-1, nullptr}};
  for (auto k : kinds) {
    std::unique_ptr<CAssistant> a = hc_MakeAssistant(k.kind);
    if (!k.name) {
      EXPECT_EQ(a, nullptr) << k.kind;
    } else {
      // Ends the test on null, because the next line dereferences the pointer.
      ASSERT_NE(a, nullptr) << k.kind;
      EXPECT_STREQ(a->GetName(), k.name) << k.kind;
    }
  }
}
