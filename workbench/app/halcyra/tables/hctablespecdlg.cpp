// The table specification dialog.
#include "hctablespecdlg.h"

#include "hcascii.h"
#include "hcassistant.h"
#include "hcdialogs.h"
#include "hcedittask.h"
#include "hcevaluate.h"
#include "hcjob.h"
#include "hclds.h"
#include "hcpredict.h"
#include "hcres.h"
#include "hcsettings.h"
#include "hcstudy.h"
#include "hctablespec.h"
#include "hctaskres.h"
#include "hctaskservices.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs the dialog that picks a table and, for an evaluation or a prediction, turns the choice into
// a job of the study. The purpose id, set before the dialog opens, decides what initialization
// hides and which OK path runs; the third purpose just leaves the chosen table in m_pInputLDS.
// Selecting or adding a table sets that pointer, and an evaluation also reads the percentage shown
// beside it. Jobs, models and result tables are first looked up by remembered name, and jobs and
// result tables are created when that finds nothing, so a repeated OK works on the same objects.
HCJob *ts_make_evaluation() { return HCJobEvaluate::create(); }
HCJob *ts_make_prediction() { return HCJobPredict::create(); }

// The "FrequencyThreshold" setting when it reads as one number.
bool ts_threshold(double &out) {
  // Services and settings may both be absent; false then tells the caller to leave the job's
  // threshold as it is.
  const HcTaskServices &services = HcGetTaskServices();
  HCAppSettings *settings = services.settings ? services.settings() : nullptr;
  if (!settings)
    return false;
  RWCString text = settings->getSetting("FrequencyThreshold", "0.0");
  // sscanf needs a number only at the start: "0.5 x" still gives 0.5, while text without a leading
  // number returns false and leaves out untouched.
  return std::sscanf(text.data(), "%lf", &out) == 1;
}

// Keeps the list order, so index i of the vector is sample i of the table.
std::vector<double> ts_ratios(const HCSampleArray &samples) {
  std::vector<double> out;
  for (unsigned i = 0; i < samples.length(); ++i)
    out.push_back(samples.getRatio(static_cast<long>(i)));
  return out;
}

} // namespace

BEGIN_MESSAGE_MAP(CTableSpecDlg, CDialog)
  ON_BN_CLICKED(IDC_HC_SPEC_ADD_TABLE, OnAddTable)
  ON_CBN_SELCHANGE(IDC_HC_SPEC_TABLES, OnSelchangeTable)
  ON_BN_CLICKED(IDC_HC_HELP_BUTTON, OnHelp)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CTableSpecDlg::CTableSpecDlg(CWnd *parent) : CDialog(IDD_HC_TABLE_SPEC, parent), m_nPurposeId(IDD_HC_TABLE_SPEC) {}

// The id serves as caption string, help topic and switch between the OK paths, so an unknown one
// is turned away before it is stored. Call this before the dialog opens, because OnInitDialog
// reads the id once to set up the controls.
UINT CTableSpecDlg::SetCaptionId(UINT id) {
  if (id != IDD_HC_TABLE_SPEC && id != IDS_HC_SPEC_PREDICTION && id != IDS_HC_SPEC_SELECT)
    return 0xFFFF;
  m_nPurposeId = id;
  return 0;
}

void CTableSpecDlg::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_HC_SPEC_TABLES, m_cbTables);
  DDX_Text(dx, IDC_HC_SPEC_PERCENT, m_strPercent);
}

HCStudyManager *CTableSpecDlg::Study() {
  const HcTaskServices &services = HcGetTaskServices();
  HCStudyManager *study = services.study ? services.study() : nullptr;
  if (!study)
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
  return study;
}

BOOL CTableSpecDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // An evaluation keeps the template's own caption and the percentage field. The other purposes
  // take no sample, so the field and its sign are hidden, and the purpose id is loaded as the
  // caption string.
  if (m_nPurposeId != IDD_HC_TABLE_SPEC) {
    if (CWnd *w = GetDlgItem(IDC_HC_SPEC_PERCENT))
      w->ShowWindow(SW_HIDE);
    if (CWnd *w = GetDlgItem(IDC_HC_SPEC_PERCENT_SIGN))
      w->ShowWindow(SW_HIDE);
    CString caption;
    caption.LoadString(m_nPurposeId);
    SetWindowText(caption);
  }
  // Wide enough for its title (the prediction's is the longer one).
  AfFitCaption(m_hWnd);
  CenterWindow();
  FillTableList();
  if (m_cbTables.GetCount() > 0) {
    // SetCurSel sends no selection message, so the handler is called by hand. Without it
    // m_pInputLDS would stay unset when the user accepts the preselected table.
    m_cbTables.SetCurSel(FirstInputEntry());
    OnSelchangeTable();
  }
  if (HcGetTaskServices().place_beside)
    HcGetTaskServices().place_beside(this);
  UpdateData(FALSE);
  return TRUE;
}

int CTableSpecDlg::FirstInputEntry() {
  // The tables the study's tasks write (results and summaries): a table
  // to predict or evaluate on is read, not written.
  std::vector<long> written;
  if (HCStudyManager *study = Study()) {
    HCStudyIterator jobs(*study, 1);
    // job is reset to null before each fetch, so a call that succeeds without delivering a job
    // also ends the loop.
    for (HCJob *job = nullptr; jobs.getNextJob(job) == 0 && job; job = nullptr) {
      if (HCLogicalDataSource *result = HcTaskResult(job))
        written.push_back(result->getId());
      // HcTaskResult yields a single table; an evaluation writes a second one, its summary, which
      // has to be added separately.
      if (job->getObjectType() == HC_TYPE_JOB_EVALUATE)
        if (HCLogicalDataSource *summary = static_cast<HCJobEvaluate *>(job)->getSummaryLDS())
          written.push_back(summary->getId());
    }
  }
  // Ids are compared, not names. With entries for tables 7, 9 and 4 and written holding 7 and 9,
  // the result is index 2.
  for (int i = 0; i < m_cbTables.GetCount(); ++i) {
    const long id = static_cast<long>(m_cbTables.GetItemData(i));
    if (std::find(written.begin(), written.end(), id) == written.end())
      return i;
  }
  return 0;
}

// Expects an empty box: entries are appended, so a second call would list the tables twice.
UINT CTableSpecDlg::FillTableList() {
  HCStudyManager *study = Study();
  if (!study)
    return 0xFFFF;
  HCStudyIterator it(*study, HC_TYPE_LDS);
  for (;;) {
    HCLogicalDataSource *lds = nullptr;
    if (it.getNextLDS(lds) != 0 || !lds)
      break;
    // The id goes to the position AddString returns, which in a sorted box need not be the end. A
    // negative value means that the entry was not added.
    int at = m_cbTables.AddString(lds->getName().data());
    if (at >= 0)
      m_cbTables.SetItemData(at, static_cast<DWORD_PTR>(lds->getId()));
  }
  return 0;
}

BOOL CTableSpecDlg::FindModels() {
  HCStudyManager *study = Study();
  if (!study)
    return FALSE;
  // A model set by the caller or found earlier is kept; the study is asked only to fill a gap. The
  // cast gives null for a remembered object of another kind.
  if (!m_pModel) {
    m_pModel = dynamic_cast<HCModel *>(study->getRemembered("Discovery Model", HC_TYPE_MODEL));
    if (!m_pModel)
      AfxMessageBox(IDS_HC_SPEC_NO_MODEL, MB_OK);
  }
  // A missing error profile is neither reported nor a failure; OkEvaluation then hands the job a
  // null pointer.
  if (!m_pErrorProfileModel)
    m_pErrorProfileModel = dynamic_cast<HCModel *>(study->getRemembered("Error Profile", HC_TYPE_MODEL));
  return m_pModel != nullptr;
}

void CTableSpecDlg::OnSelchangeTable() {
  if (!UpdateData(TRUE))
    return;
  int sel = m_cbTables.GetCurSel();
  long id = sel >= 0 ? static_cast<long>(m_cbTables.GetItemData(sel)) : -1;
  HCStudyManager *study = Study();
  if (!study)
    return;
  HCLogicalDataSource *lds = nullptr;
  if (study->getLDS(lds, id) != 0 || !lds) {
    CString prompt;
    AfxFormatString1(prompt, IDS_HC_TABLE_INFO_FAILED, std::to_string(id).c_str());
    CErrorDlg(this).ShowError(prompt, study);
    return;
  }
  // Set before the return below, so that the choice counts for every purpose; only an evaluation
  // goes on to propose a percentage.
  m_pInputLDS = lds;
  if (m_nPurposeId != IDD_HC_TABLE_SPEC || !FindModels())
    return;
  long job_id = -1;
  // A discovery job that used this table with this very model is preferred. Failing that, the
  // lookup is repeated with -1 in place of the model id. If job_id is still -1 afterwards, the
  // mask stays 0.
  if (study->findJobId(job_id, lds->getId(), m_pModel->getId(), HC_TYPE_JOB_DISCOVERY) != 0 || job_id == -1)
    study->findJobId(job_id, lds->getId(), -1, HC_TYPE_JOB_DISCOVERY);
  unsigned mask = 0;
  if (job_id != -1) {
    HCJob *job = nullptr;
    if (study->getJob(job, job_id) != 0 || !job) {
      CString prompt;
      AfxFormatString1(prompt, IDS_HC_SPEC_DISCOVERY_INFO, std::to_string(job_id).c_str());
      CErrorDlg(this).ShowError(prompt, study);
      return;
    }
    mask = job->getInputMask();
  }
  // The mask says which samples the discovery read, and together with the table's ratios it
  // decides the percentage proposed to the user.
  m_strPercent.Format("%d", hc_SpecShownPercent(ts_ratios(lds->getOutputs()), mask));
  UpdateData(FALSE);
}

void CTableSpecDlg::OnAddTable() {
  const HcTaskServices &services = HcGetTaskServices();
  HCLogicalDataSource *created = nullptr;
  // Without the service the button behaves as if the table definition had been cancelled.
  int result = services.define_table ? services.define_table(this, &created) : IDCANCEL;
  if (result == IDOK && !created)
    return;
  if (result == IDOK) {
    m_pInputLDS = created;
    int at = m_cbTables.AddString(created->getName().data());
    if (at >= 0) {
      m_cbTables.SetItemData(at, static_cast<DWORD_PTR>(created->getId()));
      m_cbTables.SetCurSel(at);
    }
    // SetCurSel does not trigger OnSelchangeTable, so the input table is set by hand above and the
    // percentage here, with no search for a discovery job.
    m_strPercent = "100";
  }
  UpdateData(FALSE);
}

void CTableSpecDlg::OnHelp() { HcShowHelp(static_cast<int>(m_nPurposeId), this); }

BOOL CTableSpecDlg::OnHelpInfo(HELPINFO *) {
  OnHelp();
  return TRUE;
}

HCLogicalDataSource *CTableSpecDlg::ResultTable(HCStudyManager *study, const char *remembered, UINT file_id) {
  if (auto *lds = dynamic_cast<HCLogicalDataSource *>(study->getRemembered(remembered, HC_TYPE_LDS)))
    return lds;
  HCLogicalDataSource *lds = HCLogicalDataSource::create();
  // Until addLDS succeeds the new table belongs to this method, so each failure up to then
  // destroys it and returns null without a message. Afterwards it is the study's and must not be
  // destroyed here.
  if (lds->createOfType(HCDsr::Ascii) != 0) {
    HCObject::destroy(lds);
    return nullptr;
  }
  if (auto *text = dynamic_cast<HCAsciiDsr *>(lds->getPhysicalSource())) {
    CString file;
    file.LoadString(file_id);
    text->setFileName(file.GetString());
    text->setSeparator("\t");
    text->setSkipFirstLine(1);
  }
  lds->setName(remembered);
  long id = -1;
  if (study->addLDS(lds, id) != 0) {
    HCObject::destroy(lds);
    return nullptr;
  }
  // Needs the id that addLDS filled in. From here on the lookup at the top finds this table
  // instead of creating another.
  study->remember(id, remembered);
  if (HcGetTaskServices().table_icon)
    HcGetTaskServices().table_icon(lds, 0, 2);
  return lds;
}

// Ownership works as in ResultTable. The caller casts the job to its own kind, so a remembered job
// of another kind ends up as null there and is reported as a failure.
HCJob *CTableSpecDlg::RememberedJob(HCStudyManager *study, const char *remembered, HCJob *(*make)()) {
  if (auto *job = dynamic_cast<HCJob *>(study->getRemembered(remembered, 1)))
    return job;
  HCJob *job = make();
  long id = -1;
  if (study->addJob(job, id) != 0) {
    HCObject::destroy(job);
    return nullptr;
  }
  job->setName(remembered);
  study->remember(id, remembered);
  if (HcGetTaskServices().task_icon)
    HcGetTaskServices().task_icon(job);
  return job;
}

BOOL CTableSpecDlg::ChooseSample(HCStudyManager *study, HCJob *evaluation, unsigned &mask) {
  HCSampleArray samples = m_pInputLDS->getOutputs();
  std::vector<double> ratios = ts_ratios(samples);
  // atoi reads "30%" as 30 and empty or non-numeric text as 0; judging the number is left to
  // hc_SpecChooseSample.
  HcSampleChoice choice = hc_SpecChooseSample(ratios, std::atoi(m_strPercent.GetString()));
  if (choice.action == HC_SAMPLE_REFUSED) {
    AfxMessageBox(IDS_HC_SPEC_NO_ROOM, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  if (choice.action == HC_SAMPLE_REPLACE) {
    // Other tasks' masks name samples of the old list: ask before they go.
    std::vector<HCJob *> users;
    HCStudyIterator it(*study, 1);
    for (;;) {
      HCJob *job = nullptr;
      if (it.getNextJob(job) != 0 || !job)
        break;
      // The evaluation's own job is left out because OkEvaluation gives it a new mask right after
      // this. On a first run evaluation is null and excludes nothing.
      if (job != evaluation && job->getInputLdsId() == m_pInputLDS->getId())
        users.push_back(job);
    }
    if (!users.empty()) {
      if (AfxMessageBox(IDS_HC_SPEC_REPLACE_ASK, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return FALSE;
      // The jobs were collected first so that the study's list does not change under the iterator.
      // A job is destroyed only once the study has let go of it.
      for (HCJob *job : users)
        if (study->remove(job) == 0)
          HCJob::destroy(job);
    }
    samples.clear();
  }
  // HC_SAMPLE_USE takes a sample that already exists and leaves the table alone. Otherwise a list
  // {a} with chosen ratio b becomes {a, b} when extended, or {b} when replaced, since it was
  // cleared above.
  if (choice.action != HC_SAMPLE_USE) {
    samples.add(choice.ratio);
    m_pInputLDS->setOutputs(samples);
  }
  mask = choice.mask();
  return TRUE;
}

BOOL CTableSpecDlg::OkEvaluation() {
  if (!FindModels())
    return FALSE;
  HCStudyManager *study = Study();
  if (!study)
    return FALSE;
  if (!m_pInputLDS) {
    AfxMessageBox(IDS_HC_SPEC_NO_TABLE, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  auto *job = dynamic_cast<HCJobEvaluate *>(study->getRemembered("Evaluation Job", 1));
  unsigned bits = 0;
  // Comes after the checks that can refuse and before anything is created: it may delete other
  // tasks, and a No from the user must leave no new tables or job behind.
  if (!ChooseSample(study, job, bits))
    return FALSE;
  // Kept in members, so another OK after a failure uses the same tables without a new lookup.
  if (!m_pResultLDS)
    m_pResultLDS = ResultTable(study, "Evaluation Results", IDS_HC_SPEC_EVALRES_FILE);
  if (!m_pSummaryLDS)
    m_pSummaryLDS = ResultTable(study, "Evaluation Summary", IDS_HC_SPEC_EVALSUM_FILE);
  if (!job)
    job = dynamic_cast<HCJobEvaluate *>(RememberedJob(study, "Evaluation Job", ts_make_evaluation));
  if (!job) {
    AfxMessageBox(IDS_HC_SPEC_EVALUATION_FAILED, MB_OK);
    return FALSE;
  }
  double threshold = 0;
  if (ts_threshold(threshold))
    job->setOccurrenceThreshold(threshold);
  HCOutputMask mask;
  // The mask is 16 bits wide, which matches the limit of 16 samples per table.
  mask.mask = static_cast<unsigned short>(bits);
  // The chain stops at the first setter that fails, and the error dialog then takes the details
  // from the job.
  if (job->setModel(m_pModel) != 0 || job->setInputLDS(m_pInputLDS, mask) != 0 ||
      job->setResultLDS(m_pResultLDS) != 0 || job->setSummaryLDS(m_pSummaryLDS) != 0) {
    CErrorDlg(this).ShowErrorId(IDS_HC_SPEC_EVALUATION_FAILED, job);
    return FALSE;
  }
  job->setErrorProfileModel(m_pErrorProfileModel);
  job->updateAll();
  HcUpdateTaskViews(job);
  return TRUE;
}

BOOL CTableSpecDlg::OkPrediction() {
  if (!FindModels())
    return FALSE;
  HCStudyManager *study = Study();
  if (!study)
    return FALSE;
  auto *result = dynamic_cast<HCLogicalDataSource *>(study->getRemembered("Prediction Results", HC_TYPE_LDS));
  // A reused table is emptied so that rows of an earlier prediction do not mix with the new ones.
  if (result)
    result->deleteAllRows();
  else
    result = ResultTable(study, "Prediction Results", IDS_HC_SPEC_PREDRES_FILE);
  auto *job = dynamic_cast<HCJobPredict *>(RememberedJob(study, "Prediction Job", ts_make_prediction));
  if (!job) {
    AfxMessageBox(IDS_HC_SPEC_PREDICTION_FAILED, MB_OK);
    return FALSE;
  }
  if (job->setModel(m_pModel) != 0 || job->setInputLDS(m_pInputLDS) != 0 || job->setResultLDS(result) != 0) {
    CErrorDlg(this).ShowErrorId(IDS_HC_SPEC_PREDICTION_FAILED, job);
    return FALSE;
  }
  double threshold = 0;
  if (ts_threshold(threshold))
    job->setOccurrenceThreshold(threshold);
  job->updateAll();
  HcUpdateTaskViews(job);
  return TRUE;
}

void CTableSpecDlg::OnOK() {
  CWaitCursor wait;
  if (!UpdateData(TRUE))
    return;
  // Starts as TRUE so that the purpose which builds nothing closes at once. A failed build leaves
  // the dialog open for another try.
  BOOL done = TRUE;
  if (m_nPurposeId == IDD_HC_TABLE_SPEC)
    done = OkEvaluation();
  else if (m_nPurposeId == IDS_HC_SPEC_PREDICTION)
    done = OkPrediction();
  if (done)
    EndDialog(IDOK);
}
