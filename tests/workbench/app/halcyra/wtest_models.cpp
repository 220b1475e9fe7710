// The model, goal, mapping and field-name dialogs on screen over a study in
// a scratch folder (a table over a comma file of Age, Income and Region, a
// model taught from it). Models: opened without a model the first is
// current, with one that model; a typed name applied when another model is
// clicked (list and icon text); two usage changes both requested; Output
// for a second field refused with the cell's text restored; Add makes "New
// Model" with its icon; rows 2 and 4 deleted last first with their icons
// and tasks; the last model's deletion shows 379 and empties the fields;
// Apply renames, the "Name" header sorts and keeps the current model; an
// Add the study refuses shows the error dialog and keeps nothing.
// Goal: the output field preselected, OK unchanged keeps what the model
// learnt, another field makes it forget; "&Next>" in assistant mode;
// without a model 361 after the field became an output field.
// Model selection: Zeta then Alpha list as Alpha, Zeta with Alpha chosen;
// a name the caller gives picks its entry; without a study 169.
// Mapping resizing: never smaller than it opened, the grid stretching;
// Print to "FILE:" with the title.
// Mapping: three rows, a short mapping with "Unknown" refused by Close
// with 154, Add Field "Score" offered in every row, Close storing the
// mapping. Add Field and Rename Field with their refusals.
//
// Scratch files are made and removed with POSIX calls on paths inside the
// folder this test made; nothing is removed recursively.
#include "appframe.h"
#include "gridwnd.h"
#include "gxwnd.h"
#include "hcascii.h"
#include "hcassistant.h"
#include "hcdiagram.h"
#include "hcdiscovery.h"
#include "hcfield.h"
#include "hcfielddlgs.h"
#include "hcguiobj.h"
#include "hcjob.h"
#include "hclds.h"
#include "hcmappingdlg.h"
#include "hcmodeldlgs.h"
#include "hcmodelobj.h"
#include "hcmodelres.h"
#include "hcres.h"
#include "hcsettings.h"
#include "hcstudy.h"
#include "profile.h"

#include "../../../gui/wtest_util.h"
#include "wtest_scratch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;

// ---- the scratch folder -------------------------------------------------------------------------

WtScratch mw_scratch;

// Region follows the age band; income is noise.
std::string mw_rows() {
  std::string text = "Age,Income,Region\r\n";
  for (int i = 0; i < 90; ++i) {
    int band = (i * 7) % 3;
    text += "a" + std::to_string(band) + ",i" + std::to_string(i % 2) + ",r" + std::to_string(band) + "\r\n";
  }
  return text;
}

// ---- answers of the modal seam ------------------------------------------------------------------

struct MwSeam {
  std::vector<UINT> boxes;  // message boxes by prompt id (0: a text)
  std::vector<std::string> texts;
  std::vector<UINT> errors; // error dialogs
  // Drivers of the dialogs by template; each presses its own button.
  std::function<void(CWnd *, HWND)> drive, drive_add;
  std::string print_path; // the file a print to "FILE:" goes to ("Z:..."; empty: cancelled)
} mw_seam;

int mw_hook(AfModalRun *run, int phase, void *) {
  switch (run->kind) {
  case AF_RUN_MESSAGE_BOX:
    mw_seam.boxes.push_back(run->id);
    mw_seam.texts.push_back(run->text ? run->text : "");
    run->result = IDOK;
    return AF_HOOK_ANSWER;
  case AF_RUN_HELP:
  case AF_RUN_PRINT_DIALOG:
    run->result = IDOK;
    return AF_HOOK_ANSWER;
  case AF_RUN_FILE_DIALOG:
    run->answer_text = mw_seam.print_path;
    run->result = mw_seam.print_path.empty() ? IDCANCEL : IDOK;
    return AF_HOOK_ANSWER;
  case AF_RUN_DIALOG: {
    std::function<void(CWnd *, HWND)> *drive = nullptr;
    if (run->id == IDD_HC_ADD_FIELD)
      drive = &mw_seam.drive_add;
    else if (run->id == IDD_HC_MODELS || run->id == IDD_HC_GOAL_SELECTION || run->id == IDD_HC_MODEL_SELECTION ||
             run->id == IDD_HC_MAPPING || run->id == IDD_HC_RENAME_FIELD)
      drive = &mw_seam.drive;
    if (drive && *drive) {
      if (phase == AF_PHASE_BEFORE)
        return AF_HOOK_DRIVE;
      (*drive)(run->wnd, run->hwnd);
      return AF_HOOK_RUN;
    }
    mw_seam.errors.push_back(run->id);
    run->result = IDOK;
    return AF_HOOK_ANSWER;
  }
  default:
    return AF_HOOK_RUN;
  }
}

void mw_click(HWND dlg, int id) {
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

std::string mw_text(HWND dlg, int id) {
  char buf[256] = "";
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return buf;
}

std::string mw_name(HCObject *object) {
  RWCString name;
  if (object)
    object->getName(name);
  return name.data();
}

// Picks a choice of a drop-down cell as the user does; FALSE when refused.
BOOL mw_pick(CGridWnd &grid, GXROWCOL row, GXROWCOL col, const char *choice) {
  if (!grid.StartEditing(row, col))
    return FALSE;
  HWND editor = grid.GetEditorWindow();
  if (SendMessageA(editor, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(choice)) == CB_ERR) {
    grid.CancelEditing();
    return FALSE;
  }
  return grid.EndEditing();
}

// ---- the diagram and the views ------------------------------------------------------------------

// Records the windows closed for each study object, in order.
class MwDiagram : public HcDiagram {
public:
  std::vector<long> closed;
  void CloseWindowsUsing(long id, long sample) override {
    closed.push_back(id);
    HcDiagram::CloseWindowsUsing(id, sample);
  }
};

class MwTextPainter : public HcIconPainter {
public:
  int Begin(int, HcColor, int) override { return 1; }
  void End() override {}
  void Rectangle(const HcIconRect &) override {}
  void RoundRect(const HcIconRect &, int, int) override {}
  void Polygon(const HcPoint *, int) override {}
  void Text(const std::string &text, const HcIconRect &) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

struct MwViews {
  std::vector<long> hints;
  std::vector<std::string> icon_texts; // the icon's text at each hint 1
} mw_views;

void mw_update_views(long hint, CGUIObject *icon) {
  mw_views.hints.push_back(hint);
  if (hint != 1)
    return;
  MwTextPainter painter;
  if (icon)
    icon->Draw(painter, 0);
  mw_views.icon_texts.push_back(painter.texts.empty() ? "(no icon)" : painter.texts.front());
}

// ---- the study ----------------------------------------------------------------------------------

struct MwStudy {
  MwDiagram diagram;
  HCStudyManager *study = nullptr;
  HCTopic *topic = nullptr;
  HCLogicalDataSource *table = nullptr;
  long age = -1, income = -1, region = -1;
};

HCJob *mw_task(HCStudyManager &study, HCModel *model, HCLogicalDataSource *lds, const char *name) {
  HCDiscoveryJob *job = HCDiscoveryJob::create();
  long id = -1;
  study.addJob(job, id);
  job->setName(name);
  job->setModel(model);
  HCOutputMask mask;
  mask.mask = 1;
  job->setInputLDS(lds, mask);
  return job;
}

// The study of the scratch folder's "study" folder: the fields, the table
// People over people.csv, the models named (icons for each) and a task for
// each model. The first model is taught when teach is set.
bool mw_make_study(MwStudy &s, HCAppSettings &settings, const std::vector<const char *> &models, bool teach) {
  s.study = new HCStudyManager;
  s.diagram.m_pStudyManager = s.study;
  hc_SetActiveDiagram(&s.diagram);
  if (s.study->setPath((mw_scratch.dir + "/study/").c_str()) != 0)
    return false;
  s.study->setDefaultSettings(&settings);
  s.topic = s.study->getTopic();
  s.topic->generateStringField(s.age, "Age", 1, HC_VIEW_SOURCE);
  s.topic->generateStringField(s.income, "Income", 1, HC_VIEW_SOURCE);
  s.topic->generateStringField(s.region, "Region", 1, HC_VIEW_SOURCE);
  s.topic->setFieldUsage(s.region, HCUsageOutput);
  s.table = s.study->getLDS("People", 1);
  if (s.table->createOfType(HCDsr::Ascii) != 0)
    return false;
  auto *ascii = static_cast<HCAsciiDsr *>(s.table->getPhysicalSource());
  ascii->setPath((mw_scratch.dir + "/study/").c_str());
  ascii->setFileName("people.csv");
  ascii->setSeparator(",");
  ascii->setSkipFirstLine(1);
  HCINT32Array map;
  for (long id : {s.age, s.income, s.region})
    map.insert(static_cast<INT32>(id));
  s.table->setMapping(map);
  new CGUITable(0, 0, s.table);
  for (size_t i = 0; i < models.size(); ++i) {
    HCModel *model = s.study->getModel(models[i], 1);
    new CGUIModel(0, 1, model);
    HCJob *job = mw_task(*s.study, model, s.table, (std::string("Learn ") + models[i]).c_str());
    if (i == 0 && teach && job->run() != 0) {
      dprintf(report_fd, "the discovery of %s failed\n", models[i]);
      return false;
    }
  }
  return true;
}

void mw_drop_study(MwStudy &s) {
  s.diagram.DeleteIcons();
  hc_SetActiveDiagram(nullptr);
  if (s.study) {
    s.study->deleteObjects();
    delete s.study;
  }
  s.study = nullptr;
  s.diagram.m_pStudyManager = nullptr;
}

std::vector<HCModel *> mw_models(HCStudyManager &study) {
  std::vector<HCModel *> all;
  HCStudyIterator it(study, HC_TYPE_MODEL);
  HCModel *m = nullptr;
  while (it.getNextModel(m) == 0 && m)
    all.push_back(m);
  return all;
}

std::vector<std::string> mw_task_names(HCStudyManager &study) {
  std::vector<std::string> names;
  HCStudyIterator it(study, HC_TYPE_JOB_DISCOVERY);
  HCJob *job = nullptr;
  while (it.getNextJob(job) == 0 && job)
    names.push_back(mw_name(job));
  return names;
}

std::vector<std::string> mw_column(CGridWnd &grid, GXROWCOL col) {
  std::vector<std::string> out;
  for (GXROWCOL r = 1; r <= grid.GetRowCount(); ++r)
    out.push_back(grid.GetValueRowCol(r, col));
  return out;
}

// ---- models -------------------------------------------------------------------------------------

void mw_models_checks(HCAppSettings &settings) {
  MwStudy s;
  if (!mw_make_study(s, settings, {"Churn", "M2", "M3"}, true)) {
    CHECK(!"the study could be made");
    mw_drop_study(s);
    return;
  }
  std::vector<HCModel *> models = mw_models(*s.study);
  CHECK(models.size() == 3);
  if (models.size() != 3) {
    mw_drop_study(s);
    return;
  }
  HCModel *churn = models[0], *m2 = models[1], *m3 = models[2];

  // Opened from the menu: the first model is current, its fields listed.
  mw_seam.boxes.clear();
  HCModel *current = nullptr;
  std::vector<std::string> names, uses, fids, rows_selected;
  std::string name_box, output_label;
  mw_seam.drive = [&](CWnd *wnd, HWND h) {
    auto *d = static_cast<CModelsDlg *>(wnd);
    current = d->m_pModel;
    names = mw_column(d->m_gridFields, 1);
    uses = mw_column(d->m_gridFields, 2);
    fids = mw_column(d->m_gridFields, 3);
    name_box = mw_text(h, IDC_HC_MD_NAME);
    output_label = mw_text(h, IDC_HC_MD_OUTPUT);
    CHECK(d->m_gridModels.IsColHidden(2) && d->m_gridFields.IsColHidden(3));
    CHECK(d->m_gridModels.IsCellSelected(1, 1));
    mw_click(h, IDOK);
  };
  {
    CModelsDlg dlg(nullptr);
    CHECK(dlg.DoModal() == IDOK);
  }
  CHECK(current == churn);
  CHECK(name_box == "Churn");
  CHECK((names == std::vector<std::string>{"Age", "Income", "Region"}));
  CHECK((uses == std::vector<std::string>{"Input", "Input", "Output"}));
  CHECK((fids == std::vector<std::string>{std::to_string(s.age), std::to_string(s.income), std::to_string(s.region)}));
  CHECK(output_label == "Output Field: Region");
  CHECK(mw_seam.boxes.empty());
  if (wtest::failures)
    dprintf(report_fd, "menu: %zu field row(s), label \"%s\", box \"%s\"\n", names.size(), output_label.c_str(),
            name_box.c_str());

  // Opened from the icon of M3: that model is current and selected. Apply
  // renames it Alpha; the "Name" header sorts and keeps it current.
  bool third_selected = false;
  std::vector<std::string> applied, descending, sorted;
  HCModel *after_sort = nullptr;
  mw_seam.drive = [&](CWnd *wnd, HWND h) {
    auto *d = static_cast<CModelsDlg *>(wnd);
    current = d->m_pModel;
    third_selected = d->m_gridModels.IsCellSelected(3, 1) && !d->m_gridModels.IsCellSelected(1, 1);
    name_box = mw_text(h, IDC_HC_MD_NAME);
    SetDlgItemTextA(h, IDC_HC_MD_NAME, "Alpha");
    mw_click(h, IDC_HC_MD_APPLY);
    applied = mw_column(d->m_gridModels, 1);
    d->m_gridModels.SortByColumn(1); // rows in ascending order go descending first
    descending = mw_column(d->m_gridModels, 1);
    d->m_gridModels.SortByColumn(1);
    sorted = mw_column(d->m_gridModels, 1);
    after_sort = d->m_pModel;
    mw_click(h, IDOK);
  };
  {
    CModelsDlg dlg(nullptr);
    dlg.m_pModel = m3;
    dlg.DoModal();
  }
  CHECK(current == m3 && third_selected && name_box == "M3");
  CHECK((applied == std::vector<std::string>{"Churn", "M2", "Alpha"}));
  CHECK((descending == std::vector<std::string>{"M2", "Churn", "Alpha"}));
  CHECK((sorted == std::vector<std::string>{"Alpha", "Churn", "M2"}));
  CHECK(after_sort == m3 && mw_name(m3) == "Alpha");

  // A typed name, another model clicked; usage changes; a second output;
  // Add.
  mw_views = MwViews{};
  std::vector<std::string> listed;
  bool second_output_taken = true, age_pick = false, income_pick = false;
  std::string restored, label_after;
  HCFidAndUsageRWGOrderedVector requested;
  mw_seam.drive = [&](CWnd *wnd, HWND h) {
    auto *d = static_cast<CModelsDlg *>(wnd);
    SetDlgItemTextA(h, IDC_HC_MD_NAME, "Churn Renamed");
    d->OnGridClickedCell(&d->m_gridModels, 2, 1);
    current = d->m_pModel;
    listed = mw_column(d->m_gridModels, 1);
    // Back to the first model: two usage changes.
    d->OnGridClickedCell(&d->m_gridModels, 1, 1);
    age_pick = mw_pick(d->m_gridFields, 1, 2, "Ignored");
    income_pick = mw_pick(d->m_gridFields, 2, 2, "Identifier");
    churn->getFieldsUsage(requested, 0);
    // Output for Income while Region is the output: not taken.
    mw_pick(d->m_gridFields, 2, 2, "Output");
    restored = d->m_gridFields.GetValueRowCol(2, 2);
    second_output_taken = churn->getOutputField() != s.region;
    label_after = mw_text(h, IDC_HC_MD_OUTPUT);
    mw_click(h, IDC_HC_MD_ADD);
    names = mw_column(d->m_gridModels, 1);
    mw_click(h, IDOK);
  };
  {
    CModelsDlg dlg(nullptr);
    dlg.DoModal();
  }
  CHECK(mw_name(churn) == "Churn Renamed");
  CHECK(current == m2);
  CHECK((listed == std::vector<std::string>{"Churn Renamed", "M2", "Alpha"}));
  CHECK(!mw_views.icon_texts.empty() && mw_views.icon_texts.front() == "Churn Renamed");
  CHECK(age_pick && income_pick);
  CHECK(requested.entries() >= 2);
  bool age_ignored = false, income_identifier = false;
  for (unsigned i = 0; i < requested.entries(); ++i) {
    age_ignored |= requested(i) == HCFidAndUsage{s.age, HCUsageIgnored};
    income_identifier |= requested(i) == HCFidAndUsage{s.income, HCUsageIdentifier};
  }
  CHECK(age_ignored && income_identifier);
  CHECK(!second_output_taken);
  CHECK(restored == "Identifier");
  CHECK(label_after == "Output Field: Region");
  CHECK((names == std::vector<std::string>{"Churn Renamed", "M2", "Alpha", "New Model"}));
  std::vector<HCModel *> after_add = mw_models(*s.study);
  CHECK(after_add.size() == 4);
  HCModel *added = after_add.size() == 4 ? after_add[3] : nullptr;
  CHECK(added && mw_name(added) == "New Model" && s.diagram.FindModelIcon(added) != nullptr);
  if (wtest::failures)
    dprintf(report_fd, "edits: current %s, %u request(s), cell \"%s\", label \"%s\", %zu icon text(s)\n",
            mw_name(current).c_str(), requested.entries(), restored.c_str(), label_after.c_str(),
            mw_views.icon_texts.size());

  // Rows 2 and 4 deleted: 4 first, each with its icon and task.
  s.diagram.closed.clear();
  std::vector<std::string> left;
  mw_seam.drive = [&](CWnd *wnd, HWND h) {
    auto *d = static_cast<CModelsDlg *>(wnd);
    d->m_gridModels.ClearSelection();
    d->m_gridModels.SelectRange(GxRange::Rows(2, 2));
    d->m_gridModels.SelectRange(GxRange::Rows(4, 4));
    mw_click(h, IDC_HC_MD_DELETE);
    left = mw_column(d->m_gridModels, 1);
    current = d->m_pModel;
    mw_click(h, IDOK);
  };
  const long m2_id = m2->getId(), added_id = added ? added->getId() : -2;
  {
    CModelsDlg dlg(nullptr);
    dlg.DoModal();
  }
  // (The tasks' windows close too; the models' own come in this order.)
  std::vector<long> closed_models;
  for (long id : s.diagram.closed)
    if ((id == added_id || id == m2_id) && std::find(closed_models.begin(), closed_models.end(), id) == closed_models.end())
      closed_models.push_back(id);
  CHECK((closed_models == std::vector<long>{added_id, m2_id}));
  CHECK((left == std::vector<std::string>{"Churn Renamed", "Alpha"}));
  CHECK(current == churn);
  CHECK(mw_models(*s.study).size() == 2);
  int model_icons = 0;
  for (int i = 0; i < s.diagram.ModuleCount(); ++i)
    model_icons += dynamic_cast<CGUIModel *>(s.diagram.ModuleAt(i)) != nullptr;
  CHECK(model_icons == 2);
  CHECK((mw_task_names(*s.study) == std::vector<std::string>{"Learn Churn", "Learn M3"}));

  // The last models deleted: 379 and an empty fields grid.
  mw_seam.boxes.clear();
  GXROWCOL field_rows = 99;
  mw_seam.drive = [&](CWnd *wnd, HWND h) {
    auto *d = static_cast<CModelsDlg *>(wnd);
    d->m_gridModels.ClearSelection();
    d->m_gridModels.SelectRange(GxRange::Rows(1, 2));
    mw_click(h, IDC_HC_MD_DELETE);
    current = d->m_pModel;
    field_rows = d->m_gridFields.GetRowCount();
    mw_click(h, IDOK);
  };
  {
    CModelsDlg dlg(nullptr);
    dlg.DoModal();
  }
  CHECK(current == nullptr && field_rows == 0);
  CHECK((mw_seam.boxes == std::vector<UINT>{IDS_HC_SELECT_MODEL}));
  for (size_t i = 0; wtest::failures && i < mw_seam.boxes.size(); ++i)
    dprintf(report_fd, "box %u \"%s\"\n", mw_seam.boxes[i], mw_seam.texts[i].c_str());
  CHECK(mw_models(*s.study).empty() && mw_task_names(*s.study).empty());
  mw_seam.drive = nullptr;
  mw_drop_study(s);
}

// ---- goal and model selection -------------------------------------------------------------------

// A study that takes no new model.
class MwRefusingStudy : public HCStudyManager {
public:
  long addModel(HCModel *, long &id) override {
    id = -1;
    return -1;
  }
};

// Add refused by the study: the error dialog, no model and no icon.
void mw_refused_add_checks() {
  MwRefusingStudy study;
  MwDiagram diagram;
  diagram.m_pStudyManager = &study;
  hc_SetActiveDiagram(&diagram);
  mw_seam.boxes.clear();
  mw_seam.errors.clear();
  size_t models = 99;
  mw_seam.drive = [&](CWnd *, HWND h) {
    mw_click(h, IDC_HC_MD_ADD);
    models = mw_models(study).size();
    mw_click(h, IDOK);
  };
  {
    CModelsDlg dlg(nullptr);
    dlg.DoModal();
  }
  mw_seam.drive = nullptr;
  CHECK(models == 0 && diagram.ModuleCount() == 0);
  CHECK((mw_seam.errors == std::vector<UINT>{IDD_HC_ERROR}));
  CHECK((mw_seam.boxes == std::vector<UINT>{IDS_HC_SELECT_MODEL})); // opening without models
  hc_SetActiveDiagram(nullptr);
  diagram.m_pStudyManager = nullptr;
  study.deleteObjects();
}

void mw_goal_checks(HCAppSettings &settings) {
  MwStudy s;
  if (!mw_make_study(s, settings, {"Churn"}, true)) {
    CHECK(!"the study could be made");
    mw_drop_study(s);
    return;
  }
  HCModel *churn = mw_models(*s.study).front();
  churn->setOutputField(s.region);
  // setOutputField made the model forget: teach it again.
  CHECK(mw_task(*s.study, churn, s.table, "Again")->run() == 0);
  CHECK(churn->isInInitialState() == 0);
  std::string caption, shown;
  bool next_visible = true;
  mw_seam.drive = [&](CWnd *, HWND h) {
    char buf[128] = "";
    GetWindowTextA(h, buf, sizeof buf);
    caption = buf;
    shown = mw_text(h, IDC_HC_GS_FIELDS);
    next_visible = IsWindowVisible(GetDlgItem(h, IDC_HC_GS_NEXT)) != 0;
    mw_click(h, IDOK);
  };
  {
    CGoalSelectionDlg dlg(nullptr);
    dlg.m_pModel = churn;
    CHECK(dlg.DoModal() == IDOK);
    CHECK(dlg.m_bNextPressed == FALSE);
  }
  CHECK(caption == "Define Goal for Churn");
  CHECK(shown == "Region");
  CHECK(!next_visible);
  CHECK(churn->getOutputField() == s.region && churn->isInInitialState() == 0);

  // Another field, through "&Next>" in assistant mode.
  mw_seam.drive = [&](CWnd *, HWND h) {
    next_visible = IsWindowVisible(GetDlgItem(h, IDC_HC_GS_NEXT)) != 0;
    SendDlgItemMessageA(h, IDC_HC_GS_FIELDS, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>("Age"));
    mw_click(h, IDC_HC_GS_NEXT);
  };
  {
    CGoalSelectionDlg dlg(nullptr);
    dlg.m_pModel = churn;
    dlg.m_bAssistantMode = TRUE;
    CHECK(dlg.DoModal() == IDOK);
    CHECK(dlg.m_bNextPressed == TRUE);
    CHECK(dlg.m_lOutputFieldId == s.age);
  }
  CHECK(next_visible);
  CHECK(churn->getOutputField() == s.age);
  CHECK(churn->isInInitialState() == 1);
  CHECK(s.topic->getFieldUsage(s.age) == HCUsageOutput);

  // A model without output: the study's output field is preselected.
  HCModel *fresh = s.study->getModel("Fresh", 1);
  mw_seam.drive = [&](CWnd *, HWND h) {
    shown = mw_text(h, IDC_HC_GS_FIELDS);
    mw_click(h, IDCANCEL);
  };
  {
    CGoalSelectionDlg dlg(nullptr);
    dlg.m_pModel = fresh;
    CHECK(dlg.DoModal() == IDCANCEL);
  }
  CHECK(shown == "Region" || shown == "Age"); // both fields are output fields of the study now
  CHECK(fresh->getOutputField() == -1);

  // No model: the field becomes an output field of the study, then 361 and
  // the dialog stays open.
  mw_seam.boxes.clear();
  bool stayed = false;
  long income_usage = -1;
  mw_seam.drive = [&](CWnd *, HWND h) {
    SendDlgItemMessageA(h, IDC_HC_GS_FIELDS, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>("Income"));
    mw_click(h, IDOK);
    stayed = IsWindowVisible(h) != 0;
    income_usage = s.topic->getFieldUsage(s.income);
    mw_click(h, IDCANCEL);
  };
  {
    CGoalSelectionDlg dlg(nullptr);
    CHECK(dlg.DoModal() == IDCANCEL);
  }
  CHECK(stayed && income_usage == HCUsageOutput);
  CHECK((mw_seam.boxes == std::vector<UINT>{IDS_HC_SELECT_GOAL_MODEL}));
  mw_seam.drive = nullptr;
  mw_drop_study(s);

  // Zeta, then Alpha.
  HCStudyManager names;
  HcDiagram diagram;
  diagram.m_pStudyManager = &names;
  hc_SetActiveDiagram(&diagram);
  names.getModel("Zeta", 1);
  names.getModel("Alpha", 1);
  std::vector<std::string> items;
  std::string selected;
  mw_seam.drive = [&](CWnd *, HWND h) {
    HWND combo = GetDlgItem(h, IDC_HC_MS_MODELS);
    for (LRESULT i = 0, n = SendMessageA(combo, CB_GETCOUNT, 0, 0); i < n; ++i) {
      char buf[64] = "";
      SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
      items.push_back(buf);
    }
    selected = mw_text(h, IDC_HC_MS_MODELS);
    mw_click(h, IDOK);
  };
  CString chosen;
  {
    CModelSelectionDlg dlg(nullptr);
    CHECK(dlg.DoModal() == IDOK);
    chosen = dlg.m_strModelName;
  }
  CHECK((items == std::vector<std::string>{"Alpha", "Zeta"}));
  CHECK(selected == "Alpha" && chosen == "Alpha");

  // A name given by the caller picks its entry.
  items.clear();
  {
    CModelSelectionDlg dlg(nullptr);
    dlg.m_strModelName = "Zeta";
    CHECK(dlg.DoModal() == IDOK);
    CHECK(dlg.m_strModelName == "Zeta");
  }
  CHECK(selected == "Zeta");

  // Without a study: 169, an empty list, nothing chosen.
  hc_SetActiveDiagram(nullptr);
  mw_seam.boxes.clear();
  items.clear();
  {
    CModelSelectionDlg dlg(nullptr);
    dlg.DoModal();
  }
  CHECK(items.empty() && selected.empty());
  CHECK((mw_seam.boxes == std::vector<UINT>{IDS_HC_NO_ACTIVE_STUDY}));
  mw_seam.drive = nullptr;
  hc_SetActiveDiagram(nullptr);
  diagram.m_pStudyManager = nullptr;
  names.deleteObjects();
}

// ---- mapping, Add Field, Rename Field -----------------------------------------------------------

void mw_mapping_checks(HCAppSettings &settings) {
  MwStudy s;
  if (!mw_make_study(s, settings, {}, false)) {
    CHECK(!"the study could be made");
    mw_drop_study(s);
    return;
  }
  std::vector<std::string> columns, values, first_list, last_list;
  // Resizing: never smaller than it opened; larger stretches the grid.
  int shrunk_w = 0, opened_w = 0, grid_grew = 0;
  mw_seam.drive = [&](CWnd *wnd, HWND h) {
    auto *d = static_cast<CMappingDlg *>(wnd);
    columns = mw_column(d->m_grid, 1);
    values = mw_column(d->m_grid, 2);
    RECT r, g0, g1;
    GetWindowRect(h, &r);
    opened_w = r.right - r.left;
    const int opened_h = r.bottom - r.top;
    GetWindowRect(d->m_grid.m_hWnd, &g0);
    SetWindowPos(h, nullptr, 0, 0, opened_w - 80, opened_h - 80, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(h, &r);
    shrunk_w = r.right - r.left;
    SetWindowPos(h, nullptr, 0, 0, opened_w + 120, opened_h + 60, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(d->m_grid.m_hWnd, &g1);
    grid_grew = (g1.right - g1.left) - (g0.right - g0.left);
    mw_click(h, IDC_HC_MP_PRINT);
    mw_click(h, IDCANCEL);
  };
  const std::string printed = TEST_ARTEFACT_DIR "/halcyra_mapping.ps";
  mkdir(TEST_ARTEFACT_DIR, 0755);
  std::remove(printed.c_str());
  mw_seam.print_path = "Z:" + printed;
  {
    CMappingDlg dlg(nullptr);
    dlg.m_pTable = s.table;
    dlg.DoModal();
  }
  CHECK((columns == std::vector<std::string>{"Age", "Income", "Region"}));
  mw_seam.print_path.clear();
  // Printed with its title; the rows' columns and fields.
  const std::string print_text = wtest_printed_text(printed);
  CHECK(print_text.find("Columns Mapping View for the table 'People'") != std::string::npos);
  CHECK(print_text.find("Income") != std::string::npos);
  if (print_text.find("Columns Mapping View") == std::string::npos)
    dprintf(report_fd, "mapping print:\n%s\n", print_text.c_str());
  CHECK(shrunk_w == opened_w);
  CHECK(grid_grew >= 110);
  if (shrunk_w != opened_w || grid_grew < 110)
    dprintf(report_fd, "resize: opened %d, shrunk to %d, grid grew %d\n", opened_w, shrunk_w, grid_grew);
  CHECK((values == std::vector<std::string>{"Age", "Income", "Region"}));

  // A short mapping: "Unknown" from the second row on; Close refused.
  HCINT32Array short_map;
  short_map.insert(static_cast<INT32>(s.age));
  s.table->setMapping(short_map);
  mw_seam.boxes.clear();
  mw_seam.texts.clear();
  std::string list1, list2, list3, after1, after3;
  std::vector<std::string> kept;
  bool still_open = false;
  long score = -1;
  mw_seam.drive_add = [&](CWnd *, HWND h) {
    SetDlgItemTextA(h, IDC_HC_AF_NAME, "Score");
    CheckRadioButton(h, IDC_HC_AF_STRING, IDC_HC_AF_NUMERIC, IDC_HC_AF_NUMERIC);
    mw_click(h, IDC_HC_AF_NUMERIC);
    mw_click(h, IDOK);
  };
  mw_seam.drive = [&](CWnd *wnd, HWND h) {
    auto *d = static_cast<CMappingDlg *>(wnd);
    values = mw_column(d->m_grid, 2);
    list1 = d->m_grid.GetCellStyle(1, 2).GetChoiceList();
    list2 = d->m_grid.GetCellStyle(2, 2).GetChoiceList();
    list3 = d->m_grid.GetCellStyle(3, 2).GetChoiceList();
    mw_click(h, IDC_HC_MP_CLOSE);
    still_open = IsWindow(h) && IsWindowVisible(h);
    mw_click(h, IDC_HC_MP_ADD_FIELD);
    kept = mw_column(d->m_grid, 2);
    after1 = d->m_grid.GetCellStyle(1, 2).GetChoiceList();
    after3 = d->m_grid.GetCellStyle(3, 2).GetChoiceList();
    mw_pick(d->m_grid, 2, 2, "Income");
    mw_pick(d->m_grid, 3, 2, "Score");
    mw_click(h, IDC_HC_MP_CLOSE);
  };
  {
    CMappingDlg dlg(nullptr);
    dlg.m_pTable = s.table;
    dlg.DoModal();
  }
  mw_seam.drive = nullptr;
  mw_seam.drive_add = nullptr;
  CHECK((values == std::vector<std::string>{"Age", "Unknown", "Unknown"}));
  CHECK(list1 == "Age\nIncome\nRegion\n");
  CHECK(list2 == "Age\nIncome\nRegion\nUnknown\n" && list3 == list2);
  CHECK(still_open);
  CHECK(!mw_seam.boxes.empty() && mw_seam.texts.front() == "Field 'Unknown' cannot be located.");
  CHECK((kept == std::vector<std::string>{"Age", "Unknown", "Unknown"}));
  // Every row now has the whole list, "Unknown" included.
  CHECK(after1 == "Age\nIncome\nRegion\nUnknown\nScore\n");
  CHECK(after3 == "Age\nIncome\nRegion\nUnknown\nScore\n");
  score = s.topic->getFieldId("Score");
  HCField *score_field = nullptr;
  CHECK(score != -1 && s.topic->getField(score, score_field) == 0 && score_field &&
        score_field->getFieldType() == HCFieldNumber && score_field->getView() == HC_VIEW_SOURCE);
  HCINT32Array stored;
  s.table->getMapping(stored);
  std::vector<long> ids;
  for (unsigned i = 0; i < stored.entries(); ++i)
    ids.push_back(stored(i));
  CHECK((ids == std::vector<long>{s.age, s.income, score}));
  if (wtest::failures)
    dprintf(report_fd, "mapping: %zu value(s), lists \"%s\" / \"%s\" / \"%s\", %zu box(es)\n", values.size(),
            list1.c_str(), list2.c_str(), after1.c_str(), mw_seam.boxes.size());

  // Add Field on its own: refusals, an existing name, a string field.
  const struct {
    const char *name;
    int numeric;
    INT_PTR result;
    std::vector<UINT> boxes;
  } adds[] = {
      {"", 0, IDCANCEL, {IDS_HC_ENTER_FIELD_NAME}},
      {"Income", 1, IDOK, {}}, // exists: nothing made, its type kept
      {"   ", 0, IDOK, {}},    // blanks are a name
      {"Segment", 0, IDOK, {}},
  };
  for (const auto &a : adds) {
    mw_seam.boxes.clear();
    const unsigned slots = s.topic->slotCount();
    mw_seam.drive_add = [&](CWnd *, HWND h) {
      SetDlgItemTextA(h, IDC_HC_AF_NAME, a.name);
      const int kind = a.numeric ? IDC_HC_AF_NUMERIC : IDC_HC_AF_STRING;
      CheckRadioButton(h, IDC_HC_AF_STRING, IDC_HC_AF_NUMERIC, kind);
      mw_click(h, kind);
      mw_click(h, IDOK);
      if (!mw_seam.boxes.empty()) // refused: the dialog is still open
        mw_click(h, IDCANCEL);
    };
    CAddFieldDlg dlg(nullptr);
    INT_PTR r = dlg.DoModal();
    CHECK(r == a.result);
    CHECK(mw_seam.boxes == a.boxes);
    if (r != a.result || mw_seam.boxes != a.boxes)
      dprintf(report_fd, "add \"%s\": %d, %zu box(es) %u %s\n", a.name, static_cast<int>(r), mw_seam.boxes.size(),
              mw_seam.boxes.empty() ? 0u : mw_seam.boxes.back(), mw_seam.texts.empty() ? "" : mw_seam.texts.back().c_str());
    bool made = s.topic->slotCount() == slots + 1;
    CHECK(made == (std::string(a.name) == "Segment" || std::string(a.name) == "   "));
    if (r == IDOK)
      CHECK(std::string(dlg.m_strName.GetString()) == a.name);
  }
  HCField *income = nullptr;
  CHECK(s.topic->getField(s.income, income) == 0 && income && income->getFieldType() == HCFieldString);
  HCField *segment = nullptr;
  CHECK(s.topic->getField(s.topic->getFieldId("Segment"), segment) == 0 && segment &&
        segment->getFieldType() == HCFieldString);
  mw_seam.drive_add = nullptr;

  // Rename Field: caption and the old name; OK gives the text typed.
  std::string group, edit;
  mw_seam.drive = [&](CWnd *, HWND h) {
    group = mw_text(h, IDC_HC_RF_GROUP);
    edit = mw_text(h, IDC_HC_RF_NAME);
    mw_click(h, IDOK);
  };
  {
    CRenameFieldDlg dlg(nullptr);
    dlg.m_strOldName = "Income";
    CHECK(dlg.DoModal() == IDOK);
    CHECK(dlg.m_strNewName == "Income");
  }
  CHECK(group == "New name for 'Income'" && edit == "Income");
  mw_seam.drive = [&](CWnd *, HWND h) {
    SetDlgItemTextA(h, IDC_HC_RF_NAME, "Salary");
    mw_click(h, IDCANCEL);
  };
  {
    CRenameFieldDlg dlg(nullptr);
    dlg.m_strOldName = "Income";
    CHECK(dlg.DoModal() == IDCANCEL);
    CHECK(dlg.m_strNewName.IsEmpty() || dlg.m_strNewName == "Income");
  }
  mw_seam.drive = nullptr;
  mw_drop_study(s);
}

void mw_run() {
  CHECK(mw_scratch.Make("wtest_models"));
  if (!mw_scratch.Made())
    return;
  std::string study_dir = mw_scratch.dir + "/study";
  CHECK(mw_scratch.MakeDir(study_dir));
  std::string profile = mw_scratch.dir + "/win.ini";
  setenv(PROFILE_ENV_VAR, profile.c_str(), 1);
  CHECK(mw_scratch.Write(study_dir + "/people.csv", mw_rows()));
  HcModelServices services;
  services.study = hc_ActiveStudy;
  services.update_views = mw_update_views;
  HcSetModelServices(services);
  {
    HCAppSettings settings;
    mw_models_checks(settings);
    mw_refused_add_checks();
    mw_goal_checks(settings);
    mw_mapping_checks(settings);
  }
  HcSetModelServices(HcModelServices{});
  unsetenv(PROFILE_ENV_VAR);
  mw_scratch.RemoveDir(study_dir);
  mw_scratch.RemoveDir(mw_scratch.dir);
}

class HcModelsTestApp : public CWinApp {
public:
  HcModelsTestApp() : CWinApp("Model dialog checks") {}
  BOOL InitInstance() override {
    AfSetModalHook(mw_hook, nullptr);
    CHECK(GxInitLibrary(0x0420));
    mw_run();
    GxTerminateLibrary();
    AfSetModalHook(nullptr, nullptr);
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_halcyra_models", wtest::failures);
    return wtest::failures ? 1 : 0;
  }
};

HcModelsTestApp models_test_app;

} // namespace
