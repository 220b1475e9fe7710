// The assistants' step tables, state rules and archive form (see hcassist.h).
#include "hcassist.h"

#include "afarchive.h"

namespace {

// Keeps the assistants' rows of steps, changes their states and saves or loads them. A subclass
// constructor copies a constant table into m_steps through InitSteps and FillSteps; SetBestNext,
// EnableStep and Serialize then alter only the states. Messages, the active study and the modified
// flag are reached through the one host table below, shared by all assistants, and each of its
// hooks is tested for null before a call.
HcAssistantHost g_host;

}  // namespace

// The struct is copied, so the caller's own may go away, but whatever its context points to must
// live as long as the hooks can be called. Null puts back a table without hooks.
void hc_SetAssistantHost(const HcAssistantHost *host) { g_host = host ? *host : HcAssistantHost{}; }

void CAssistant::Message(unsigned id) {
  if (g_host.message)
    g_host.message(id, g_host.context);
}

// The base part's InitSteps does nothing; each subclass fills its table in
// its own constructor.
CAssistant::CAssistant() { CAssistant::InitSteps(); }

CAssistant::~CAssistant() = default;

short CAssistant::GetStepCount() { return static_cast<short>(m_steps.size()); }

// Returns a reference into the table, or to the member m_strEmpty, so no temporary is involved.
// Refilling the table changes the text behind it.
const std::string &CAssistant::GetStepName(short row) { return InTable(row) ? m_steps.at(row).name : m_strEmpty; }

// The 0 for a row outside the table equals StepDone, so a caller that must tell the two apart has
// to check the row against GetStepCount first.
int CAssistant::GetStepState(short row) { return InTable(row) ? m_steps.at(row).state : 0; }

const std::string &CAssistant::GetStepDescription(short row) {
  return InTable(row) ? m_steps.at(row).description : m_strEmpty;
}

std::string CAssistant::GetStepRefusal(short) { return std::string(); }

short CAssistant::GetStepKind(short row) { return InTable(row) ? m_steps.at(row).kind : 0; }

void CAssistant::DoStep(short) {}

int CAssistant::Revalidate() { return 0; }

int CAssistant::AttachStudy() {
  // Without an open study the pointer becomes null, so one from an earlier call does not linger.
  m_pStudy = g_host.active_study ? g_host.active_study(g_host.context) : nullptr;
  return m_pStudy ? 1 : 0;
}

int CAssistant::SetBestNext(short row) {
  if (row < 0 || row >= GetStepCount()) {
    Message(HC_IDS_STEP_NOT_INITIALIZED);
    return -1;
  }
  // The old mark is cleared before the new one is set, which keeps a single best-next row. With
  // row 1 marked and row 2 requested, row 1 goes from 3 to 1 and row 2 becomes 3. If the requested
  // row is already done, no row is left marked.
  for (short r = 0; r < GetStepCount(); ++r)
    if (m_steps.at(r).state == StepBestNext) {
      SetStepState(r, StepCanBeDone);
      SetModified();
    }
  if (m_steps.at(row).state != StepDone) {
    SetStepState(row, StepBestNext);
    SetModified();
  }
  return 0;
}

int CAssistant::EnableStep(short row) {
  if (row < 0 || row >= GetStepCount()) {
    Message(HC_IDS_STEP_NOT_INITIALIZED);
    return -1;
  }
  // Only this state is raised; a done, best-next or heading row stays as it is and the document is
  // not marked modified.
  if (m_steps.at(row).state == StepCannotBeDone) {
    SetStepState(row, StepCanBeDone);
    SetModified();
  }
  return 0;
}

void CAssistant::Serialize(CArchive &ar) {
  if (ar.IsStoring()) {
    ar << static_cast<int32_t>(m_steps.size());
    for (const AssistantStep &s : m_steps)
      ar << s.state;
    return;
  }
  // Rows that the archive does not cover keep the initial states set here.
  InitSteps();
  int32_t count = 0;
  ar >> count;
  if (ar.GetError())
    return;
  // Checked before the loop, so a damaged count cannot start a long run of reads. A count of 10
  // needs 40 bytes left; the 64-bit product cannot overflow, and negative counts are refused
  // before the cast.
  if (count < 0 || static_cast<uint64_t>(count) * 4 > ar.BytesLeft()) {
    ar.SetError(AFA_BAD_COUNT);
    return;
  }
  for (int32_t r = 0; r < count; ++r) {
    int32_t state = 0;
    ar >> state;
    // The value has been read already, so skipping a surplus row still leaves the archive at the
    // data that follows the states.
    if (static_cast<size_t>(r) >= m_steps.size())
      continue;
    AssistantStep &s = m_steps.at(r);
    // A heading accepts only 4 and a step only 0 to 3. A stored 4 on a step row is dropped, and
    // the row keeps its state from the table.
    bool fits = s.kind == 0 ? state == StepHeading : (state >= StepDone && state <= StepBestNext);
    if (fits)
      s.state = state;
  }
  if (static_cast<size_t>(count) > m_steps.size())
    Message(HC_IDS_ASSISTANT_EXTRA_STEPS);
}

void CAssistant::InitSteps() {}

void CAssistant::SetModified() {
  // A missing hook counts as no active document. The state change made by the caller stands either
  // way.
  if (!g_host.set_modified || !g_host.set_modified(g_host.context))
    Message(HC_IDS_NO_ACTIVE_DOCUMENT);
}

int CAssistant::IsStepRunnable(short row) {
  if (!InTable(row))
    return 0;
  int32_t state = m_steps.at(row).state;
  return state != StepCannotBeDone && state != StepHeading ? 1 : 0;
}

void CAssistant::AfterStage() {
  // Revalidate comes first so that the redrawn pictures show any states it has downgraded.
  Revalidate();
  if (m_bContinue && g_host.refresh_pictures)
    g_host.refresh_pictures(g_host.context);
}

void CAssistant::SetStepState(short row, int32_t state) { m_steps.at(row).state = state; }

void CAssistant::FillSteps(const AssistantStep *rows, size_t n) {
  // Overwrites every row, states included, so calling InitSteps again discards all progress.
  m_steps.resize(n);
  for (size_t i = 0; i < n; ++i)
    m_steps[i] = rows[i];
}

/* ---- classification ------------------------------------------------------ */

namespace {

// States are archived by row position alone, so inserting or moving a row would give old studies'
// states to the wrong steps. Each step starts as cannot be done except the data source selection,
// which is best next.
const AssistantStep kClassificationRows[CClassificationAssistant::kRows] = {
    {"Define", "Specify all the Study components", StepHeading, 0},
    {"Data Source Selection", "Specify the Table where the data to be mined is found", StepBestNext, 1},
    {"Goal Identification", "Specify the output Field which is the goal of this discovery", StepCannotBeDone, 1},
    {"Statistics Collection", "Run Statistics on the discovery tables based on the selected goal", StepCannotBeDone, 1},
    {"Data Preparation", "Use the fields editor to adjust binning and settings", StepCannotBeDone, 1},
    {"Mine", "Perform the discovery", StepHeading, 0},
    {"Discovery", "Perform the discovery", StepCannotBeDone, 1},
    {"Understand", "Learn from the discovery", StepHeading, 0},
    {"Understanding View", "Display the Understanding View to understand the discovery", StepCannotBeDone, 1},
    {"Evaluation", "Perform an Evaluation of the Model", StepCannotBeDone, 1},
    {"Evaluation View", "View the evaluation results", StepCannotBeDone, 1},
    {"Predict", "Use the model to predict the output on new cases", StepHeading, 0},
    {"Case Prediction", "Explore the predictive power of the model", StepCannotBeDone, 1},
    {"Batch Prediction", "Perform batch prediction", StepCannotBeDone, 1},
};

// As in the table above, the row order is part of the archive form. The array size is kRows, which
// must change together with the rows.
const AssistantStep kClusteringRows[CClusteringAssistant::kRows] = {
    {"Define", "Specify all the Study components", StepHeading, 0},
    {"Data Source Selection", "Specify the Table where the data to be mined is found", StepBestNext, 1},
    {"Statistics Collection", "Collect Basic Statistics On The Tables", StepCannotBeDone, 1},
    {"Data Preparation", "Specify binning and other parameters", StepCannotBeDone, 1},
    {"Clusters and Iterations", "Set parameters to the automatic clustering", StepCannotBeDone, 1},
    {"Mine", "Perform the discovery", StepHeading, 0},
    {"Record Scoring",
     "Assign a score to each example. This score is then used to form the initial groups for the clustering",
     StepCannotBeDone, 1},
    {"Grouping", "Specify binning and Cluster names for 'Score_1', the score assigned to the examples.",
     StepCannotBeDone, 1},
    {"Clustering", "Perform the iterations for Clustering", StepCannotBeDone, 1},
    {"Another Iteration", "Add a clustering iteration", StepCannotBeDone, 1},
    {"Understand", "Learn from the discovery for any one of the models", StepHeading, 0},
    {"Understanding View", "Understand the important factors that determined the clusters in each iteration step",
     StepCannotBeDone, 1},
    {"Evaluation View", "See the accuracy evolving for each step in the iteration", StepCannotBeDone, 1},
    {"Predict", "Use any of the models to predict the group on new cases", StepHeading, 0},
    {"Case Prediction", "Explore the predictive power of the models", StepCannotBeDone, 1},
    {"Batch Prediction", "Perform batch prediction on any of the models", StepCannotBeDone, 1},
};

// N is deduced from the array, so the numbering always covers the whole of m_nRow.
template <size_t N>
void number_rows(int16_t (&rows)[N]) {
  for (size_t i = 0; i < N; ++i)
    rows[i] = static_cast<int16_t>(i);
}

}  // namespace

CClassificationAssistant::CClassificationAssistant() { InitSteps(); }

CClassificationAssistant::~CClassificationAssistant() = default;

short CClassificationAssistant::GetStepCount() { return CAssistant::GetStepCount(); }

const char *CClassificationAssistant::GetName() { return "Classification Assistant"; }

void CClassificationAssistant::InitSteps() {
  FillSteps(kClassificationRows, kRows);
  number_rows(m_nRow);
}

/* ---- clustering ---------------------------------------------------------- */

CClusteringAssistant::CClusteringAssistant() { InitSteps(); }

CClusteringAssistant::~CClusteringAssistant() = default;

short CClusteringAssistant::GetStepCount() { return CAssistant::GetStepCount(); }

const char *CClusteringAssistant::GetName() { return "Clustering Assistant"; }

void CClusteringAssistant::InitSteps() {
  FillSteps(kClusteringRows, kRows);
  number_rows(m_nRow);
}

void CClusteringAssistant::Serialize(CArchive &ar) {
  // The base part must come first in both directions, as the four settings follow the states. With
  // 16 rows it takes 4 + 64 = 68 bytes, and the settings add 16 more.
  CAssistant::Serialize(ar);
  if (ar.IsStoring()) {
    ar << static_cast<int32_t>(m_bKeepModels) << static_cast<int32_t>(m_bKeepFiles)
       << static_cast<int32_t>(m_nIterations) << static_cast<int32_t>(m_nClusters);
    return;
  }
  // Read into locals and copied only after the error check, so a short archive or a failed base
  // part leaves the four settings as they were, never half replaced.
  int32_t keep_models = 0, keep_files = 0, iterations = 0, clusters = 0;
  ar >> keep_models >> keep_files >> iterations >> clusters;
  if (ar.GetError())
    return;
  m_bKeepModels = keep_models;
  m_bKeepFiles = keep_files;
  m_nIterations = iterations;
  m_nClusters = clusters;
}

// The result has its initial states only; saved ones arrive through Serialize. Callers must be
// ready for null when the stored kind is unknown.
std::unique_ptr<CAssistant> hc_MakeAssistant(long kind) {
  if (kind == 0 || kind == HC_ASSISTANT_CLASSIFICATION)
    return std::make_unique<CClassificationAssistant>();
  if (kind == HC_ASSISTANT_CLUSTERING || kind == 3)
    return std::make_unique<CClusteringAssistant>();
  return nullptr;
}
