/* hcassist.h - the assistants of a study: the step table that the
 * Assistant window shows, the rules that move the step states, and the
 * states kept in the study document's archive.
 *
 * Owns: CAssistant (step table, state rules, archive form),
 * CClassificationAssistant and CClusteringAssistant (their tables and saved
 * fields), the choice of an assistant by its stored kind. Does not own: the
 * windows. What an assistant needs from the running program (message boxes,
 * the active study, the active document's modified flag, the Assistant
 * window's pictures) comes in through the table HcAssistantHost.
 *
 * Archive form (each value a little-endian 32-bit integer):
 *   OFFSET  SIZE  MEANING
 *   0       4     row count n
 *   4       4*n   state of rows 0 .. n-1
 *   clustering assistant only, after the states:
 *   4+4n    4     keep models (0/1)
 *   8+4n    4     keep files (0/1)
 *   12+4n   4     iterations
 *   16+4n   4     clusters
 * Loading starts from the program's table (names, descriptions, kinds and
 * initial states) and then takes the stored states. Rows stored beyond the
 * table are read past and reported once (HC_IDS_ASSISTANT_EXTRA_STEPS); a
 * stored state that a row cannot have keeps the row's initial state.
 *
 * Step states: 0 done, 1 can be done, 2 cannot be done, 3 best next,
 * 4 heading (heading rows only, which never run).
 */
#ifndef HCASSIST_H
#define HCASSIST_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CArchive;
class HCStudyManager;
// The study objects of the study operations (hcassistops.cpp).
class HCAccountant; class HCDiscoveryJob; class HCJob; class HCJobAccountant; class HCJobEvaluate; class HCLogicalDataSource; class HCModel;

/* String-table ids of the assistants' messages. */
#define HC_IDS_NO_ACTIVE_STUDY 169
#define HC_IDS_STEP_NOT_INITIALIZED 325
#define HC_IDS_NO_ACTIVE_DOCUMENT 338
#define HC_IDS_ASSISTANT_EXTRA_STEPS 429

enum StepState : int32_t {
  StepDone = 0,
  StepCanBeDone = 1,
  StepCannotBeDone = 2,
  StepBestNext = 3,
  StepHeading = 4
};

/* Kinds of the assistants as the study document stores them. */
enum : long { HC_ASSISTANT_CLASSIFICATION = 1, HC_ASSISTANT_CLUSTERING = 2 };

struct AssistantStep {
  std::string name;
  std::string description;
  int32_t state = StepCannotBeDone;
  int16_t kind = 1; /* 0 heading row, 1 step */
};

/* What the running program does for the assistants. Any member may be
 * null: no message is shown, no study is open, no document is active, no
 * Assistant window exists. */
struct HcAssistantHost {
  /* An OK-only message box with the string-table text of id. */
  void (*message)(unsigned id, void *context) = nullptr;
  /* The active study's manager, or null. */
  HCStudyManager *(*active_study)(void *context) = nullptr;
  /* Marks the active study document modified; 0 when there is none. */
  int (*set_modified)(void *context) = nullptr;
  /* Redraws the state pictures of the main window's Assistant window. */
  void (*refresh_pictures)(void *context) = nullptr;
  void *context = nullptr;
};

/* The host of every assistant of the process (null: none); the table is
 * copied. */
void hc_SetAssistantHost(const HcAssistantHost *host);

class CAssistant {
public:
  CAssistant();
  CAssistant(const CAssistant &) = delete;
  CAssistant &operator=(const CAssistant &) = delete;

  virtual ~CAssistant();
  virtual short GetStepCount();
  /* Row texts; the empty string for a row outside the table. */
  virtual const std::string &GetStepName(short row);
  /* Row state; 0 for a row outside the table. */
  virtual int GetStepState(short row);
  virtual const std::string &GetStepDescription(short row);
  /* Text for a click on a row that cannot run: always empty. */
  virtual std::string GetStepRefusal(short row);
  /* Row kind; 0 for a row outside the table. */
  virtual short GetStepKind(short row);
  /* Runs the row's action and the rows chained after it; base: nothing. */
  virtual void DoStep(short row);
  /* 1 when states were downgraded because a result no longer holds;
   * base: 0. */
  virtual int Revalidate();
  /* Takes the active study; 1 when one is open. */
  virtual int AttachStudy();
  /* Moves the best-next mark to the row (a done row stays done); 0, or -1
   * with message 325 for a row outside the table. */
  virtual int SetBestNext(short row);
  /* A row that cannot be done becomes one that can; 0, or -1 with 325. */
  virtual int EnableStep(short row);
  virtual void Serialize(CArchive &ar);
  /* Bins the study's fields by the default binning settings (hcassistbin.cpp). */
  virtual void ApplyDefaultBinning(const std::string &field, const std::string &strategy, short bins, long force);
  virtual const char *GetName() = 0;
  /* The study operations (hcassistops.cpp, hcassistops.h): */
  virtual int ShowUnderstandingView(std::string model);
  virtual int ShowEvaluationView(std::string task);
  virtual int ShowCasePredictionView(std::string model);
  virtual int RunDiscovery(std::string model, long rerun);
  virtual int RunPrediction(std::string model, long rerun);
  virtual int RunRememberedJob(std::string task, long messageId);
  virtual int RunModelJobs(std::string model, long jobType, long messageId, long rerun);
  virtual int AreModelJobsDone(std::string model, long jobType);
  virtual HCJobAccountant *GetOrCreateStatisticsJob(HCJob *task);
  virtual void CollectStatistics(std::string model);
  virtual HCLogicalDataSource *GetOrCreateResultTable(std::string fileName, long row);
  virtual int EvaluateModel(std::string input, std::string model, std::string errorProfile, long row);
  virtual HCDiscoveryJob *CreateDiscoveryJob(std::string task, std::string input, std::string model);
  virtual HCJobEvaluate *CreateEvaluationJob(std::string task, std::string input, std::string model, std::string result, std::string summary, std::string errorProfile);
  virtual int NameBins(std::string field, std::string prefix);
  /* Fills the table with the rows and initial states; base: nothing. */
  virtual void InitSteps();
  virtual HCModel *GetOrCreateModel(std::string name);
  virtual HCAccountant *GetOrCreateAccountant(std::string name);
  /* Marks the active study document modified (message 338 without one). */
  virtual void SetModified();

  /* 1 when the row is in the table and neither cannot be done nor a
   * heading; done rows run again. */
  int IsStepRunnable(short row);
  /* After each stage: Revalidate, then while a chain goes on the
   * Assistant window's pictures. */
  void AfterStage();

  HCStudyManager *m_pStudy = nullptr;
  /* The table; at() throws std::out_of_range for an index outside it. */
  std::vector<AssistantStep> m_steps;
  std::string m_strEmpty;
  int m_bContinue = 0;

protected:
  /* Sets one row's state (the row must be in the table). */
  void SetStepState(short row, int32_t state);
  /* Makes the table hold rows[0..n-1]; the subclasses' InitSteps. */
  void FillSteps(const AssistantStep *rows, size_t n);
  /* Shows a message through the host. */
  static void Message(unsigned id);
  int BeginChain();           /* AttachStudy, else message 169; hcassiststeps.cpp */
  void MarkDone(short row);   /* the row done, the document modified */

private:
  bool InTable(short row) const { return row >= 0 && static_cast<size_t>(row) < m_steps.size(); }
};

class CClassificationAssistant : public CAssistant {
public:
  enum { kRows = 14 };
  CClassificationAssistant();
  ~CClassificationAssistant() override;
  short GetStepCount() override;
  const char *GetName() override;
  void InitSteps() override;
  void DoStep(short row) override; /* stages 1-10, hcassistclass.cpp */
  int Revalidate() override;       /* Discovery no longer done: downgrade */

  /* Number of each row, set by InitSteps. */
  int16_t m_nRow[kRows] = {};
};

class CClusteringAssistant : public CAssistant {
public:
  enum { kRows = 16 };
  CClusteringAssistant();
  ~CClusteringAssistant() override;
  short GetStepCount() override;
  void Serialize(CArchive &ar) override;
  const char *GetName() override;
  void InitSteps() override;
  void DoStep(short row) override; /* stages 1-12, hcassistclust.cpp */
  long Iterate(long n);            /* one clustering iteration; 0 or -1 */
  void ShrinkDiagram();            /* diagram zoom down to -2 */
  int CheckNoOutputField();        /* 1 when no field is an output */

  int m_bKeepModels = 1;
  int m_bKeepFiles = 1;
  int m_nIterations = 3;
  int m_nClusters = 5;
  /* Number of each row, set by InitSteps. */
  int16_t m_nRow[kRows] = {};
};

/* The assistant of a stored kind: 1 (and 0, as old studies store it)
 * classification, 2 or 3 clustering; null for any other kind. */
std::unique_ptr<CAssistant> hc_MakeAssistant(long kind);

#endif
