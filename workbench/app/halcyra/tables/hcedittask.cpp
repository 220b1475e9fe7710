// The Edit Task dialog.
#include "hcedittask.h"

#include "hcassistant.h"
#include "hcdialogs.h"
#include "hcdiscovery.h"
#include "hcevaluate.h"
#include "hcjob.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcpredict.h"
#include "hcres.h"
#include "hcsettings.h"
#include "hcstudy.h"
#include "hctaskedit.h"
#include "hctaskres.h"
#include "hctaskservices.h"
#include "hcunderstand.h"

#include <cstdio>

namespace {

// A null object gives an empty name, so callers need no test of their own.
CString et_name(HCObject *object) { return object ? CString(object->getName().data()) : CString(); }

// Callback for hc_NextFreeName; context is the study that NewModel passes. The 0 asks getModel for
// an existing model only, where NewModel passes 1 to create one.
bool et_model_taken(const std::string &name, void *context) {
  return static_cast<HCStudyManager *>(context)->getModel(name.c_str(), 0) != nullptr;
}

} // namespace

// The class of the job decides which result accessor is used. A null return has two meanings that
// has_result tells apart: true means the kind has a result table but none is set, false means the
// kind has none or job is null. has_result itself may be null.
HCLogicalDataSource *HcTaskResult(HCJob *job, bool *has_result) {
  if (has_result)
    *has_result = true;
  if (auto *u = dynamic_cast<HCJobUnderstand *>(job))
    return u->getResultLDS();
  if (auto *e = dynamic_cast<HCJobEvaluate *>(job))
    return e->getResultLDS();
  if (auto *p = dynamic_cast<HCJobPredict *>(job))
    return p->getResultLDS();
  if (has_result)
    *has_result = false;
  return nullptr;
}

BEGIN_MESSAGE_MAP(CEditTaskDlg, CDialog)
  ON_BN_CLICKED(IDC_HC_ET_DISCOVERY, OnTaskType)
  ON_BN_CLICKED(IDC_HC_ET_UNDERSTANDING, OnTaskType)
  ON_BN_CLICKED(IDC_HC_ET_EVALUATION, OnTaskType)
  ON_BN_CLICKED(IDC_HC_ET_PREDICTION, OnTaskType)
  ON_BN_CLICKED(IDC_HC_ET_DEFAULT_SERVER, OnDefaultServer)
  ON_BN_CLICKED(IDC_HC_ET_NEW_INPUT, OnNewInput)
  ON_BN_CLICKED(IDC_HC_ET_NEW_OUTPUT, OnNewOutput)
  ON_BN_CLICKED(IDC_HC_ET_NEW_SUMMARY, OnNewSummary)
  ON_BN_CLICKED(IDC_HC_ET_NEW_MODEL, OnNewModel)
  ON_BN_CLICKED(IDC_HC_ET_NEW_ERROR_PROFILE, OnNewErrorProfile)
  ON_BN_CLICKED(IDC_HC_HELP_BUTTON, OnHelp)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CEditTaskDlg::CEditTaskDlg(CWnd *parent) : CDialog(IDD_HC_EDIT_TASK, parent) {}

// Runs first from CDialog::OnInitDialog, where the DDX_Control lines attach the members to their
// windows; FillCombos, ShowRows and ShowServer depend on that.
void CEditTaskDlg::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_HC_ET_THRESHOLD, m_edtThreshold);
  DDX_Control(dx, IDC_HC_ET_THRESHOLD_LABEL, m_stcThreshold);
  DDX_Control(dx, IDC_HC_ET_DEFAULT_SERVER, m_chkDefaultServer);
  DDX_Control(dx, IDC_HC_ET_SERVER, m_edtServer);
  DDX_Control(dx, IDC_HC_ET_SERVER_LABEL, m_stcServer);
  DDX_Control(dx, IDC_HC_ET_PORT_LABEL, m_stcPort);
  DDX_Control(dx, IDC_HC_ET_PORT, m_edtPort);
  DDX_Control(dx, IDC_HC_ET_SUMMARY_LABEL, m_stcSummary);
  DDX_Control(dx, IDC_HC_ET_OUTPUT_LABEL, m_stcOutput);
  DDX_Control(dx, IDC_HC_ET_MODEL_LABEL, m_stcModel);
  DDX_Control(dx, IDC_HC_ET_INPUT_LABEL, m_stcInput);
  DDX_Control(dx, IDC_HC_ET_ERROR_PROFILE_LABEL, m_stcErrorProfile);
  DDX_Control(dx, IDC_HC_ET_NEW_SUMMARY, m_btnNewSummary);
  DDX_Control(dx, IDC_HC_ET_NEW_OUTPUT, m_btnNewOutput);
  DDX_Control(dx, IDC_HC_ET_NEW_MODEL, m_btnNewModel);
  DDX_Control(dx, IDC_HC_ET_NEW_INPUT, m_btnNewInput);
  DDX_Control(dx, IDC_HC_ET_NEW_ERROR_PROFILE, m_btnNewErrorProfile);
  DDX_Control(dx, IDC_HC_ET_ERROR_PROFILE, m_cbErrorProfile);
  DDX_Control(dx, IDC_HC_ET_SUMMARY, m_cbSummary);
  DDX_Control(dx, IDC_HC_ET_OUTPUT, m_cbOutput);
  DDX_Control(dx, IDC_HC_ET_MODEL, m_cbModel);
  DDX_Control(dx, IDC_HC_ET_INPUT, m_cbInput);
  // The radio buttons are exchanged as a zero-based index within their group, so their order in
  // the dialog resource must match the HC_TASK_ values that m_nTaskType is compared with.
  DDX_Radio(dx, IDC_HC_ET_DISCOVERY, m_nTaskType);
  DDX_Text(dx, IDC_HC_ET_PORT, m_strPort);
  DDX_Text(dx, IDC_HC_ET_SERVER, m_strServer);
  DDX_Check(dx, IDC_HC_ET_DEFAULT_SERVER, m_bDefaultServer);
  DDX_Text(dx, IDC_HC_ET_NAME, m_strTaskName);
  DDX_Text(dx, IDC_HC_ET_THRESHOLD, m_dThreshold);
  // The range check must directly follow the exchange of the same field, because a failed check
  // puts the focus back on the control exchanged last. It makes UpdateData return FALSE, which
  // stops OnOK.
  DDV_MinMaxDouble(dx, m_dThreshold, 0.0, 100.0);
}

HCStudyManager *CEditTaskDlg::Study() {
  const HcTaskServices &services = HcGetTaskServices();
  return services.study ? services.study() : nullptr;
}

// A box without a selection gives an empty string, which the lookups in OnOK treat like any other
// name.
CString CEditTaskDlg::TextOf(CComboBox &box) {
  int sel = box.GetCurSel();
  CString text;
  if (sel >= 0)
    box.GetLBText(sel, text);
  return text;
}

// The entries are copied in box order, so the index that hc_SelectEntry returns can go straight to
// SetCurSel.
void CEditTaskDlg::SelectIn(CComboBox &box, const CString &text, bool input_box, bool empty_selects_first) {
  std::vector<std::string> entries;
  for (int i = 0; i < box.GetCount(); ++i) {
    CString entry;
    box.GetLBText(i, entry);
    entries.push_back(entry.str());
  }
  box.SetCurSel(hc_SelectEntry(entries, text.str(), input_box, empty_selects_first));
}

// Reloads all five boxes from the study while keeping what the user had chosen. The choices are
// remembered as text and not as indexes, since a new table or model can move the entries.
void CEditTaskDlg::FillCombos() {
  CString input = TextOf(m_cbInput), model = TextOf(m_cbModel), output = TextOf(m_cbOutput);
  CString summary = TextOf(m_cbSummary), profile = TextOf(m_cbErrorProfile);
  for (CComboBox *box : {&m_cbInput, &m_cbModel, &m_cbOutput, &m_cbSummary, &m_cbErrorProfile})
    box->ResetContent();
  HCStudyManager *study = Study();
  if (!study) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return;
  }
  HCStudyIterator tables(*study, HC_TYPE_LDS);
  // lds is set back to null before each step, so the loop also ends if a call reports success
  // without giving a table.
  for (HCLogicalDataSource *lds = nullptr; tables.getNextLDS(lds) == 0 && lds; lds = nullptr) {
    std::string name = lds->getName().data();
    // The Input box has one entry per sample, numbered from 1, while Output and Summary have one
    // per table: a table with three samples adds three entries to the first and one to each of the
    // others. A table without samples cannot be chosen as input.
    for (unsigned i = 1; i <= lds->getOutputs().length(); ++i)
      m_cbInput.AddString(hc_InputEntry(name, static_cast<int>(i)).c_str());
    m_cbOutput.AddString(name.c_str());
    m_cbSummary.AddString(name.c_str());
  }
  HCStudyIterator models(*study, HC_TYPE_MODEL);
  for (HCModel *m = nullptr; models.getNextModel(m) == 0 && m; m = nullptr) {
    m_cbModel.AddString(m->getName().data());
    m_cbErrorProfile.AddString(m->getName().data());
  }
  // The last argument differs by box: Input and Model ask for the first entry when nothing was
  // chosen before, while the other three do not.
  SelectIn(m_cbInput, input, true, true);
  SelectIn(m_cbModel, model, false, true);
  SelectIn(m_cbOutput, output, false, false);
  SelectIn(m_cbSummary, summary, false, false);
  SelectIn(m_cbErrorProfile, profile, false, false);
}

// hc_TaskRows gives one bit for each row that the task kind uses; label, box and button of a row
// are shown or hidden together. The threshold row has no button, hence the null test.
void CEditTaskDlg::ShowRows(int kind) {
  unsigned rows = hc_TaskRows(kind);
  const struct {
    unsigned row;
    CWnd *label, *box, *button;
  } parts[] = {
      {HC_ROW_INPUT, &m_stcInput, &m_cbInput, &m_btnNewInput},
      {HC_ROW_MODEL, &m_stcModel, &m_cbModel, &m_btnNewModel},
      {HC_ROW_OUTPUT, &m_stcOutput, &m_cbOutput, &m_btnNewOutput},
      {HC_ROW_SUMMARY, &m_stcSummary, &m_cbSummary, &m_btnNewSummary},
      {HC_ROW_ERROR_PROFILE, &m_stcErrorProfile, &m_cbErrorProfile, &m_btnNewErrorProfile},
      {HC_ROW_THRESHOLD, &m_stcThreshold, &m_edtThreshold, nullptr},
  };
  for (const auto &p : parts)
    for (CWnd *w : {p.label, p.box, p.button})
      if (w)
        w->ShowWindow(rows & p.row ? SW_SHOW : SW_HIDE);
  // For a new task each change of kind clears these three choices, so a table or model picked for
  // one kind is not carried unseen into another. This also undoes the first-entry selection that
  // OnInitDialog makes.
  if (!m_pJob) {
    m_cbOutput.SetCurSel(-1);
    m_cbSummary.SetCurSel(-1);
    m_cbErrorProfile.SetCurSel(-1);
  }
}

// Reads the check box itself and not m_bDefaultServer, which is only brought up to date by
// UpdateData.
void CEditTaskDlg::ShowServer() {
  int show = m_chkDefaultServer.GetCheck() ? SW_HIDE : SW_SHOW;
  for (CWnd *w : std::initializer_list<CWnd *>{&m_stcServer, &m_edtServer, &m_stcPort, &m_edtPort})
    w->ShowWindow(show);
}

// Loads the boxes, then takes the values from m_pJob when a task is edited or from defaults when
// one is created, and only then moves the members to the controls and adjusts the visible rows.
BOOL CEditTaskDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  FillCombos();
  m_nTaskType = 0;
  HCStudyManager *study = Study();
  // FillCombos has already told the user that there is no study.
  if (!study)
    return TRUE;
  m_dThreshold = 0.0;
  const HcTaskServices &services = HcGetTaskServices();
  // A missing settings service or a text that is not a number leaves the threshold at 0.0.
  if (HCAppSettings *settings = services.settings ? services.settings() : nullptr)
    if (std::sscanf(settings->getSetting("FrequencyThreshold", "0.0").data(), "%lf", &m_dThreshold) != 1)
      m_dThreshold = 0.0;
  for (CComboBox *box : {&m_cbInput, &m_cbModel, &m_cbOutput, &m_cbSummary, &m_cbErrorProfile})
    box->SetCurSel(0);
  if (m_pJob) {
    if (HCModel *model = m_pJob->getModel())
      SelectIn(m_cbModel, et_name(model), false, true);
    long type = m_pJob->getObjectType();
    if (type != HC_TYPE_JOB_UNDERSTAND) {
      HCLogicalDataSource *input = m_pJob->getInputLDS();
      // The sample found here counts from 0, as the mask bits do, and the box entries from 1,
      // hence sample + 1 below. A task can read several samples, but the box shows only one of
      // them.
      int sample = hc_LowestSample(m_pJob->getInputMask());
      if (!input)
        m_cbInput.SetCurSel(-1);
      else if (sample >= 0)
        SelectIn(m_cbInput, hc_InputEntry(input->getName().data(), sample + 1).c_str(), true, true);
    }
    // Clearing the box matters when the object is null: the loop above selected the first entry,
    // which would otherwise look like the task's own setting and be saved by OK.
    auto select_or_none = [](CComboBox &box, HCObject *object) {
      if (object)
        SelectIn(box, et_name(object), false, false);
      else
        box.SetCurSel(-1);
    };
    if (type != HC_TYPE_JOB_DISCOVERY)
      select_or_none(m_cbOutput, HcTaskResult(m_pJob));
    if (auto *e = dynamic_cast<HCJobEvaluate *>(m_pJob)) {
      select_or_none(m_cbSummary, e->getSummaryLDS());
      select_or_none(m_cbErrorProfile, e->getErrorProfileModel());
      m_dThreshold = e->getOccurrenceThreshold();
    }
    if (auto *p = dynamic_cast<HCJobPredict *>(m_pJob))
      m_dThreshold = p->getOccurrenceThreshold();
    m_nTaskType = type == HC_TYPE_JOB_UNDERSTAND  ? HC_TASK_UNDERSTANDING
                  : type == HC_TYPE_JOB_EVALUATE ? HC_TASK_EVALUATION
                  : type == HC_TYPE_JOB_PREDICT  ? HC_TASK_PREDICTION
                                                 : HC_TASK_DISCOVERY;
    // Taken after the Input selection is final; OnOK compares against it to see whether the user
    // changed the input.
    m_strInitialInput = TextOf(m_cbInput);
    m_bDefaultServer = m_pJob->isAutoDetectRemote();
    RWCString host, port;
    m_pJob->getHostName(host);
    m_pJob->getServicePort(port);
    m_strServer = host.data();
    m_strPort = port.data();
    m_strTaskName = m_pJob->getName().data();
    // The kind of an existing task is fixed, because OnOK writes into the same job object and each
    // kind has its own class.
    for (int id : {IDC_HC_ET_DISCOVERY, IDC_HC_ET_UNDERSTANDING, IDC_HC_ET_EVALUATION, IDC_HC_ET_PREDICTION})
      if (CWnd *radio = GetDlgItem(id))
        radio->EnableWindow(FALSE);
  } else {
    m_bDefaultServer = 1;
    m_strServer.Empty();
    m_strPort.Empty();
  }
  // Must come before ShowServer, which reads the check box that this call sets.
  UpdateData(FALSE);
  ShowRows(m_nTaskType);
  ShowServer();
  return TRUE;
}

// Asks the buttons directly instead of calling UpdateData, so a half-typed threshold brings up no
// validation message while the user is only switching the kind.
void CEditTaskDlg::OnTaskType() {
  for (int id : {IDC_HC_ET_DISCOVERY, IDC_HC_ET_UNDERSTANDING, IDC_HC_ET_EVALUATION, IDC_HC_ET_PREDICTION})
    if (IsDlgButtonChecked(id) == BST_CHECKED)
      m_nTaskType = id == IDC_HC_ET_DISCOVERY       ? HC_TASK_DISCOVERY
                    : id == IDC_HC_ET_UNDERSTANDING ? HC_TASK_UNDERSTANDING
                    : id == IDC_HC_ET_EVALUATION    ? HC_TASK_EVALUATION
                                                    : HC_TASK_PREDICTION;
  ShowRows(m_nTaskType);
}

void CEditTaskDlg::OnDefaultServer() { ShowServer(); }

void CEditTaskDlg::NewTable(CComboBox &box, bool input_box) {
  const HcTaskServices &services = HcGetTaskServices();
  HCLogicalDataSource *created = nullptr;
  // Without an installed table dialog the result is IDCANCEL, and nothing changes.
  int result = services.define_table ? services.define_table(this, &created) : IDCANCEL;
  if (result != IDOK || !created)
    return;
  CString name = created->getName().data();
  // The new table has to be in the boxes before it can be selected. The name was copied first, and
  // the reload keeps the choices in the other boxes.
  FillCombos();
  SelectIn(box, name, input_box, false);
}

// Creates a model under the first free name built from base, reloads the boxes so that it is
// listed, and selects it in the given box. band and column are only passed on to the icon service.
void CEditTaskDlg::NewModel(CComboBox &box, const char *base, int band, int column) {
  HCStudyManager *study = Study();
  if (!study) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return;
  }
  std::string name = hc_NextFreeName(base, et_model_taken, study);
  HCModel *model = study->getModel(name.c_str(), 1);
  FillCombos();
  if (model && HcGetTaskServices().model_icon)
    HcGetTaskServices().model_icon(model, band, column);
  SelectIn(box, name.c_str(), false, false);
}

void CEditTaskDlg::OnNewInput() { NewTable(m_cbInput, true); }
void CEditTaskDlg::OnNewOutput() { NewTable(m_cbOutput, false); }
void CEditTaskDlg::OnNewSummary() { NewTable(m_cbSummary, false); }
void CEditTaskDlg::OnNewModel() { NewModel(m_cbModel, "Discovery", 0, 1); }
void CEditTaskDlg::OnNewErrorProfile() { NewModel(m_cbErrorProfile, "Evaluation", 0, 2); }

void CEditTaskDlg::OnHelp() { HcShowHelp(IDD_HC_EDIT_TASK, this); }

BOOL CEditTaskDlg::OnHelpInfo(HELPINFO *) {
  OnHelp();
  return TRUE;
}

// The inverse of the Input entries: it builds each entry's text again and compares, so no text has
// to be parsed. Sample 3 gives the mask 1 << 2 = 4. When nothing matches, the result is null and
// mask is 0.
HCLogicalDataSource *CEditTaskDlg::InputNamed(HCStudyManager *study, const CString &text, unsigned &mask) {
  mask = 0;
  HCStudyIterator tables(*study, HC_TYPE_LDS);
  for (HCLogicalDataSource *lds = nullptr; tables.getNextLDS(lds) == 0 && lds; lds = nullptr) {
    unsigned samples = lds->getOutputs().length();
    // The limit of 16 fits the 16-bit mask that OnOK fills.
    for (unsigned i = 1; i <= samples && i <= 16; ++i)
      if (hc_InputEntry(lds->getName().data(), static_cast<int>(i)) == text.str()) {
        mask = 1u << (i - 1);
        return lds;
      }
  }
  return nullptr;
}

// Returns the first model whose name is exactly the text, or null.
HCModel *CEditTaskDlg::ModelNamed(HCStudyManager *study, const CString &text) {
  HCStudyIterator models(*study, HC_TYPE_MODEL);
  for (HCModel *m = nullptr; models.getNextModel(m) == 0 && m; m = nullptr)
    if (text == m->getName().data())
      return m;
  return nullptr;
}

HCLogicalDataSource *CEditTaskDlg::TableNamed(HCStudyManager *study, const CString &text) {
  HCStudyIterator tables(*study, HC_TYPE_LDS);
  for (HCLogicalDataSource *lds = nullptr; tables.getNextLDS(lds) == 0 && lds; lds = nullptr)
    if (text == lds->getName().data())
      return lds;
  return nullptr;
}

// Checks everything first, then writes the values into the existing job or a new one, and adds a
// new job to the study last. Each early return leaves the dialog open.
void CEditTaskDlg::OnOK() {
  // A failed exchange or range check has already shown its message.
  if (!UpdateData(TRUE))
    return;
  HCStudyManager *study = Study();
  if (!study) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return;
  }
  unsigned bits = 0;
  CString input_text = TextOf(m_cbInput);
  HCLogicalDataSource *input = InputNamed(study, input_text, bits);
  // An existing task keeps its samples while its Input entry stays.
  if (m_pJob && m_pJob->getObjectType() != HC_TYPE_JOB_UNDERSTAND && input_text == m_strInitialInput &&
      m_pJob->getInputLDS()) {
    input = m_pJob->getInputLDS();
    // Rebuilding the mask from the entry would lose samples: a task with mask 6 reads the second
    // and third, its entry names only the second, and InputNamed would give 2.
    bits = m_pJob->getInputMask();
  }
  HCOutputMask mask;
  mask.mask = static_cast<unsigned short>(bits);
  HCModel *model = ModelNamed(study, TextOf(m_cbModel));
  HCLogicalDataSource *output = TableNamed(study, TextOf(m_cbOutput));
  HCLogicalDataSource *summary = TableNamed(study, TextOf(m_cbSummary));
  HCModel *profile = ModelNamed(study, TextOf(m_cbErrorProfile));
  // A missing object gets the id -1, the same value that stands for the absent summary in the
  // prediction check below.
  auto id_of = [](HCObject *o) { return o ? o->getId() : -1L; };
  // Only evaluation and prediction are checked, as the other kinds do not set both an input and an
  // output. The test comes before any job is created or changed, so returning here needs no
  // clean-up.
  if ((m_nTaskType == HC_TASK_EVALUATION &&
       hc_DuplicateTables(id_of(input), id_of(output), id_of(summary))) ||
      (m_nTaskType == HC_TASK_PREDICTION && hc_DuplicateTables(id_of(input), id_of(output), -1))) {
    AfxMessageBox(IDS_HC_ET_DUPLICATE_TABLES, MB_OK);
    return;
  }
  HCJob *job = m_pJob;
  switch (m_nTaskType) {
  case HC_TASK_DISCOVERY:
    // No cast is needed for discovery, since its two setters are called through the HCJob pointer.
    if (!job)
      job = HCDiscoveryJob::create();
    job->setInputLDS(input, mask);
    job->setModel(model);
    break;
  case HC_TASK_UNDERSTANDING: {
    // For an existing job of another class the cast gives null; job then becomes null as well and
    // the method returns below without changing anything.
    auto *u = job ? dynamic_cast<HCJobUnderstand *>(job) : HCJobUnderstand::create();
    job = u;
    if (u) {
      u->setModel(model);
      u->setResultLDS(output);
    }
    break;
  }
  case HC_TASK_EVALUATION: {
    auto *e = job ? dynamic_cast<HCJobEvaluate *>(job) : HCJobEvaluate::create();
    job = e;
    if (e) {
      e->setErrorProfileModel(profile);
      e->setModel(model);
      e->setInputLDS(input, mask);
      e->setResultLDS(output);
      e->setSummaryLDS(summary);
      e->setOccurrenceThreshold(m_dThreshold);
    }
    break;
  }
  default: {
    auto *p = job ? dynamic_cast<HCJobPredict *>(job) : HCJobPredict::create();
    job = p;
    if (p) {
      p->setModel(model);
      p->setInputLDS(input, mask);
      p->setResultLDS(output);
      p->setOccurrenceThreshold(m_dThreshold);
    }
    break;
  }
  }
  if (!job)
    return;
  // Server, name and port are common to all kinds, so they are set once after the switch.
  job->setAutoDetectRemote(m_bDefaultServer);
  job->setHostName(m_strServer.GetString());
  job->setName(m_strTaskName.GetString());
  job->setServicePort(m_strPort.GetString());
  if (!m_pJob) {
    long id = -1;
    // A result other than 0 means the study did not take the job, so the dialog still owns it and
    // destroys it. m_pJob stays null, and the next OK starts with a new job.
    if (study->addJob(job, id) != 0) {
      CErrorDlg(this).ShowErrorId(IDS_HC_ET_NOT_ADDED, study);
      HCJob::destroy(job);
      return;
    }
    // Set only after the study has accepted the job, so a caller finds the new task here after
    // IDOK.
    m_pJob = job;
    if (HcGetTaskServices().task_icon)
      HcGetTaskServices().task_icon(job);
  }
  // EndDialog only marks the dialog for closing; the window lives until the handler returns, so
  // the views can still be updated afterwards.
  EndDialog(IDOK);
  HcUpdateTaskViews(job);
}
