// The Statistics dialog (see hcstatdlg.h).
#include "hcstatdlg.h"

#include "hcaccountant.h"
#include "hcdialogs.h"
#include "hcfield.h"
#include "hcjob.h"
#include "hclds.h"
#include "hcres.h"
#include "hcrunning.h"
#include "hcstataccount.h"
#include "hcstatres.h"
#include "hcstudy.h"
#include "hctablespecdlg.h"
#include "hctaskres.h"
#include "hctaskservices.h"

namespace {

// A statistics job leaves the study: its icon goes with it.
void sd_job_gone(HCJobAccountant *job, void *) {
  // The hook is optional, so it is tested before the call; hc_ForgetAccountant gets this function
  // as its callback from OnForget.
  if (HcGetTaskServices().task_deleted)
    HcGetTaskServices().task_deleted(job);
}

} // namespace

BEGIN_MESSAGE_MAP(CStatisticsDlg, CDialog)
  ON_BN_CLICKED(IDC_HC_STAT_COMPUTE_NEW, OnComputeNew)
  ON_BN_CLICKED(IDC_HC_STAT_RECOMPUTE, OnRecompute)
  ON_CBN_SELCHANGE(IDC_HC_STAT_GROUP_BY, OnSelchangeGroupBy)
  ON_BN_CLICKED(IDC_HC_STAT_FORGET, OnForget)
  ON_BN_CLICKED(IDC_HC_HELP_BUTTON, OnHelp)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CStatisticsDlg::CStatisticsDlg(CWnd *parent) : CDialog(IDD_HC_STATISTICS, parent) {}

// Asks the task services afresh on every call and keeps no pointer. A null result has already been
// reported to the user here, so callers just return.
HCStudyManager *CStatisticsDlg::Study() {
  const HcTaskServices &services = HcGetTaskServices();
  HCStudyManager *study = services.study ? services.study() : nullptr;
  if (!study)
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
  return study;
}

// A found accountant is kept in m_pAccountant and answers later calls. A null is not remembered as
// a result: the next call asks the study again.
HCAccountant *CStatisticsDlg::GetAccountant() {
  if (m_pAccountant)
    return m_pAccountant;
  HCStudyManager *study = Study();
  if (!study) {
    m_pAccountant = nullptr;
    return nullptr;
  }
  m_pAccountant = hc_CurrentAccountant(study);
  return m_pAccountant;
}

void CStatisticsDlg::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_HC_STAT_GROUP_BY, m_cbGroupBy);
  DDX_Text(dx, IDC_HC_STAT_EXPLANATION, m_strExplanation);
  DDX_Text(dx, IDC_HC_STAT_TABLES, m_strTables);
}

BOOL CStatisticsDlg::OnInitDialog() {
  // The base call runs DoDataExchange, which attaches m_cbGroupBy to its control; FillGroupBy
  // needs that and has to come after it.
  CDialog::OnInitDialog();
  FillGroupBy();
  return TRUE;
}

void CStatisticsDlg::FillGroupBy() {
  m_nGroupField = -2;
  if (HCAccountant *acc = GetAccountant())
    m_nGroupField = acc->getOutputFieldId();
  m_cbGroupBy.ResetContent();
  int at = m_cbGroupBy.AddString("<none>");
  m_cbGroupBy.SetItemData(at, static_cast<DWORD_PTR>(-1));
  if (m_nGroupField == -1) {
    m_cbGroupBy.SetCurSel(at);
    UpdateTables();
  }
  HCStudyManager *study = Study();
  if (!study)
    return;
  HCTopic *topic = nullptr;
  if (study->getTopic(topic, 0) != 0 || !topic)
    return;
  HCTopicIterator it(*topic, HC_VIEW_SOURCE | HC_VIEW_GENERATED);
  while (!it.atEnd()) {
    HCField *field = nullptr;
    it.getNext(field);
    if (!field)
      continue;
    at = m_cbGroupBy.AddString(field->getName().data());
    if (at < 0)
      continue;
    m_cbGroupBy.SetItemData(at, static_cast<DWORD_PTR>(field->getId()));
    if (field->getId() == m_nGroupField) {
      m_cbGroupBy.SetCurSel(at);
      UpdateTables();
    }
  }
}

void CStatisticsDlg::OnSelchangeGroupBy() {
  HCStudyManager *study = Study();
  if (!study)
    return;
  int at = m_cbGroupBy.GetCurSel();
  if (at < 0)
    return;
  long field = static_cast<long>(m_cbGroupBy.GetItemData(at));
  // Picking the same field again stops here, so the accountant is not looked up a second time.
  if (field == m_nGroupField)
    return;
  m_nGroupField = field;
  m_pAccountant = hc_GroupAccountant(study, field);
  UpdateTables();
}

// Emptying the text first leaves a blank list when there is no accountant. UpdateData then copies
// the members to the controls.
void CStatisticsDlg::UpdateTables() {
  m_strTables.Empty();
  HCStudyManager *study = Study();
  if (!study)
    return;
  if (m_pAccountant)
    m_strTables = hc_AccountantTables(study, m_pAccountant).c_str();
  UpdateData(FALSE);
}

void CStatisticsDlg::OnComputeNew() {
  HCStudyManager *study = Study();
  if (!study)
    return;
  CTableSpecDlg spec(this);
  spec.SetCaptionId(IDS_HC_SPEC_SELECT);
  if (spec.DoModal() != IDOK)
    return;
  if (!spec.m_pInputLDS) {
    AfxMessageBox(IDS_HC_SPEC_UPDATE_WHICH, MB_OK);
    return;
  }
  // Without a current accountant the statistics have no place to go: the
  // group-by field chooses (or makes) one first.
  if (!m_pAccountant && !GetAccountant()) {
    m_nGroupField = -1;
    m_pAccountant = hc_GroupAccountant(study, -1);
    if (!m_pAccountant)
      return;
    for (int at = 0; at < m_cbGroupBy.GetCount(); ++at)
      if (static_cast<long>(m_cbGroupBy.GetItemData(at)) == -1)
        m_cbGroupBy.SetCurSel(at);
  }
  HCJobAccountant *job = HCJobAccountant::create();
  long id = -1;
  // Until addJob succeeds the job belongs to this method, which destroys it on failure. Afterwards
  // it is not destroyed here, even when its run fails.
  if (study->addJob(job, id) != 0) {
    CErrorDlg(this).ShowErrorId(IDS_HC_STAT_NEW_FAILED, study);
    HCJob::destroy(job);
    return;
  }
  job->setInputLDS(spec.m_pInputLDS);
  job->setAccountant(m_pAccountant);
  if (HcGetTaskServices().task_icon)
    HcGetTaskServices().task_icon(job);
  CRunningTaskDlg run(this);
  run.m_pJob = job;
  run.DoModal();
  // A result of -1 means the run failed; the table list is then left as it was.
  if (run.m_lResult == -1)
    CErrorDlg(this).ShowErrorId(IDS_HC_STAT_NEW_FAILED, job);
  else
    UpdateTables();
}

void CStatisticsDlg::OnRecompute() {
  HCStudyManager *study = Study();
  if (!study)
    return;
  // The jobs run one after the other, each in its own modal dialog. A failed one is reported and
  // the loop goes on with the next.
  for (HCJobAccountant *job : hc_AccountantJobs(study, m_pAccountant)) {
    CRunningTaskDlg run(this);
    run.m_pJob = job;
    run.DoModal();
    if (run.m_lResult == -1)
      CErrorDlg(this).ShowErrorId(IDS_HC_STAT_RECOMPUTE_FAILED, job);
  }
}

void CStatisticsDlg::OnForget() {
  HCStudyManager *study = Study();
  if (!study || !m_pAccountant)
    return;
  hc_ForgetAccountant(study, m_pAccountant, sd_job_gone, nullptr);
  // The pointer must be cleared before FillGroupBy: GetAccountant would otherwise hand back the
  // forgotten accountant from its cache instead of asking the study for its current one.
  m_pAccountant = nullptr;
  m_nGroupField = -2;
  m_strTables.Empty();
  FillGroupBy();
  // Needed for the case where FillGroupBy selects no entry and so never reaches UpdateTables; the
  // emptied table text still has to get to the control.
  UpdateData(FALSE);
}

void CStatisticsDlg::OnHelp() { HcShowHelp(IDD_HC_STATISTICS, this); }

BOOL CStatisticsDlg::OnHelpInfo(HELPINFO *) {
  OnHelp();
  return TRUE;
}
