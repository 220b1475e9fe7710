// The models dialog and the model and goal selection dialogs
// (hcmodeldlgs.h).
#include "hcmodeldlgs.h"

#include "hcassistant.h"
#include "hcdiagram.h"
#include "hcdialogs.h"
#include "hcfield.h"
#include "hcguiobj.h"
#include "hcmodeledit.h"
#include "hcmodelobj.h"
#include "hcmodelres.h"
#include "hcres.h"
#include "hcstudy.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Runs three dialogs over the active study's models: one that lists, adds, renames and deletes
// them and edits how each uses its fields, one that picks a model by name, and one that picks a
// model's output field. They reach the study, the view updates and the window placement through
// the service table held here, which must be set before they open. In the models dialog m_pModel
// is the current model: FillModels may choose it, FillFields shows it, and edits go straight to
// it. A changed name is written by ApplyRename, which therefore has to run before m_pModel moves
// to another model.
HcModelServices md_services;

// Null means no active study, whether the service is unset or returned nothing. Callers test it
// each time instead of keeping the pointer between messages.
HCStudyManager *md_study() { return md_services.study ? md_services.study() : nullptr; }

void md_update_views(long hint, CGUIObject *icon) {
  if (md_services.update_views)
    md_services.update_views(hint, icon);
}

CString md_format(UINT id, const char *arg) {
  CString s;
  AfxFormatString1(s, id, arg);
  return s;
}

int md_error_text(const CString &prompt, HCAtom *object) {
  CErrorDlg dlg(nullptr);
  return dlg.ShowError(prompt, object);
}

// A null object gives an empty name, so callers can build labels without a test of their own.
std::string md_name(HCObject *object) {
  RWCString name;
  if (object)
    object->getName(name);
  return name.data();
}

// The grid has no row removal: the rows below move up one.
void md_remove_row(CGridWnd &grid, GXROWCOL row) {
  // Copies cell values only, not styles. Removing row 3 of 5 moves row 4 to 3 and row 5 to 4, then
  // cuts the count to 4. A row outside 1 to n changes nothing.
  const GXROWCOL n = grid.GetRowCount(), cols = grid.GetColCount();
  if (row < 1 || row > n)
    return;
  for (GXROWCOL r = row; r < n; ++r)
    for (GXROWCOL c = 1; c <= cols; ++c)
      grid.SetValueRange(GxRange::Cell(r, c), grid.GetValueRowCol(r + 1, c));
  grid.ClearSelection();
  grid.SetRowCount(n - 1);
}

HCTopic *md_topic(HCStudyManager &study) {
  HCTopic *topic = nullptr;
  // A failed call counts as no topic, whatever it left in the pointer, so callers test only for
  // null.
  if (study.getTopic(topic, 0) != 0)
    topic = nullptr;
  return topic;
}

// The last steps of opening a selection dialog: "&Next>" shown in
// assistant mode, the dialog beside the Assistant window.
void md_finish_opening(CDialog *dlg, int assistant_mode) {
  if (assistant_mode) {
    if (CWnd *next = dlg->GetDlgItem(IDC_HC_GS_NEXT)) {
      next->EnableWindow(TRUE);
      next->ShowWindow(SW_SHOW);
    }
  }
  if (md_services.place_beside)
    md_services.place_beside(dlg);
}

} // namespace

void HcSetModelServices(const HcModelServices &services) { md_services = services; }
const HcModelServices &HcGetModelServices() { return md_services; }

// ==== models ========================================================================================

BEGIN_MESSAGE_MAP(CModelsDlg, CGridDlg)
  ON_BN_CLICKED(IDC_HC_MD_ADD, OnAdd)
  ON_BN_CLICKED(IDC_HC_MD_DELETE, OnDelete)
  ON_BN_CLICKED(IDC_HC_MD_APPLY, OnApply)
  ON_BN_CLICKED(1074, OnHelpButton)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CModelsDlg::CModelsDlg(CWnd *parent) : CGridDlg(IDD_HC_MODELS, parent) {}

// The name and the output label travel through UpdateData: code that changes m_strOutput or
// m_strModelName must call UpdateData(FALSE) to show it, and ApplyRename calls UpdateData(TRUE) to
// read what was typed.
void CModelsDlg::DoDataExchange(CDataExchange *dx) {
  CGridDlg::DoDataExchange(dx);
  DDX_Control(dx, IDC_HC_MD_ADD, m_btnAdd);
  DDX_Control(dx, IDC_HC_MD_DELETE, m_btnDelete);
  DDX_Text(dx, IDC_HC_MD_OUTPUT, m_strOutput);
  DDX_Text(dx, IDC_HC_MD_NAME, m_strModelName);
}

BOOL CModelsDlg::OnInitDialog() {
  CGridDlg::OnInitDialog();
  m_gridModels.SubclassGrid(IDC_HC_MD_MODELS, this);
  m_gridModels.Initialize();
  // Sorting can move the rows, so a row number does not identify a model. The click and delete
  // handlers read the id from the hidden second column instead.
  m_gridModels.m_bSortEnabled = TRUE;
  m_gridModels.SetColCount(2);
  m_gridModels.SetRowCount(0);
  {
    CRect client;
    m_gridModels.GetClientRect(&client);
    int w0 = m_gridModels.WidthFromChars(4);
    int w1 = client.Width() - ::GetSystemMetrics(SM_CXVSCROLL) - w0 - 2;
    m_gridModels.SetColWidths(0, {w0, w1 > 20 ? w1 : 20, 2});
  }
  m_gridModels.SetValueRange(GxRange::Cell(0, 1), "Name");
  m_gridModels.SetValueRange(GxRange::Cell(0, 2), "Id");
  m_gridModels.HideCols(2, 2);
  // Must come before FillFields below: with no model given, this call chooses the first one, and
  // FillFields shows whichever is current.
  FillModels();
  m_gridFields.SubclassGrid(IDC_HC_MD_FIELDS, this);
  m_gridFields.Initialize();
  m_gridFields.SetColCount(3);
  m_gridFields.SetRowCount(0);
  {
    CRect client;
    m_gridFields.GetClientRect(&client);
    int w0 = m_gridFields.WidthFromChars(4), w2 = m_gridFields.WidthFromChars(14);
    // The name column takes what the header, the 14-character "Use" column and the scroll bar
    // leave, with a floor of 20. For widths of 400, 30, 100 and 17 that is 400 - 17 - 30 - 100 - 2
    // = 251.
    int w1 = client.Width() - ::GetSystemMetrics(SM_CXVSCROLL) - w0 - w2 - 2;
    m_gridFields.SetColWidths(0, {w0, w1 > 20 ? w1 : 20, w2, 2});
  }
  m_gridFields.SetValueRange(GxRange::Cell(0, 1), "Field Name");
  m_gridFields.SetValueRange(GxRange::Cell(0, 2), "Use");
  m_gridFields.SetValueRange(GxRange::Cell(0, 3), "FID");
  m_gridFields.HideCols(3, 3);
  // Only the "Use" cells take input.
  GxStyle fixed;
  fixed.SetReadOnly(true);
  m_gridFields.SetStyleRange(GxRange::Cols(1, 1), fixed);
  FillFields();
  if (md_services.place_beside)
    md_services.place_beside(this);
  UpdateData(FALSE);
  return TRUE;
}

void CModelsDlg::SelectModelRow(GXROWCOL row) {
  // Clears the old selection first, so that just this row is marked. OnDelete works on the
  // selected rows, so a leftover one would be deleted too.
  m_gridModels.ClearSelection();
  m_gridModels.SetCurrentCell(row, 1);
  m_gridModels.SelectRange(GxRange::Cells(row, 0, row, 1));
  m_gridModels.Redraw();
}

void CModelsDlg::FillModels() {
  HCStudyManager *study = md_study();
  if (!study) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return;
  }
  // The list is read-only between fills; the state is lifted for the writes and set again at the
  // end.
  m_gridModels.SetReadOnly(false);
  m_gridModels.SetRowCount(0);
  std::vector<HcModelRow> rows = hc_ModelRows(*study);
  GXROWCOL current = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    GXROWCOL row = static_cast<GXROWCOL>(i + 1);
    m_gridModels.SetRowCount(row);
    m_gridModels.SetValueRange(GxRange::Cell(row, 2), std::to_string(rows[i].id));
    m_gridModels.SetValueRange(GxRange::Cell(row, 1), rows[i].name);
    // Matches by id, so the current model is found again wherever it now stands in the list.
    if (m_pModel && m_pModel->getId() == rows[i].id)
      current = row;
  }
  // With no current model the first listed one is adopted. If the study cannot deliver it,
  // m_pModel stays null and no row is selected.
  if (!m_pModel && !rows.empty()) {
    HCModel *first = nullptr;
    if (study->getModel(first, rows.front().id) == 0 && first) {
      m_pModel = first;
      current = 1;
    }
  }
  if (current > 0)
    SelectModelRow(current);
  m_gridModels.SetReadOnly(true);
}

void CModelsDlg::FillFields() {
  HCStudyManager *study = md_study();
  if (!study) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return;
  }
  // A cell restore still pending belongs to the rows about to be replaced, so it is dropped.
  m_nRestoreRow = 0;
  if (!m_pModel) {
    // Nothing is shown for no model: the rows of a deleted one go too.
    m_gridFields.SetRowCount(0);
    m_strModelName.Empty();
    m_strOutput = "Output Field: ";
    m_lOutputFieldId = -1;
    m_useTexts.clear();
    UpdateData(FALSE);
    AfxMessageBox(IDS_HC_SELECT_MODEL, MB_OK);
    return;
  }
  m_strModelName = md_name(m_pModel).c_str();
  HCTopic *topic = md_topic(*study);
  HcFieldUsageRows rows = hc_FieldUsageRows(*m_pModel, topic);
  const GXROWCOL n = static_cast<GXROWCOL>(rows.rows.size());
  m_gridFields.SetRowCount(0);
  m_gridFields.SetRowCount(n);
  m_strOutput = "Output Field: ";
  m_lOutputFieldId = -1;
  // Runs parallel to the grid: row r has its last accepted use text at index r - 1.
  // OnGridValidateCell and OnGridModifiedCell rely on this when an edit is turned down.
  m_useTexts.assign(rows.rows.size(), "Uninitialized");
  if (n > 0) {
    GxStyle use;
    use.SetControl(GX_CONTROL_DROPDOWN).SetChoiceList(hc_UsageChoices).SetValue("Uninitialized");
    m_gridFields.SetStyleRange(GxRange::Cells(1, 2, n, 2), use);
  }
  // Without a topic the rows stay on screen with no names and with the "Uninitialized" text given
  // above.
  if (!topic) {
    m_gridFields.Redraw();
    AfxMessageBox(IDS_HC_MD_NO_FIELDS, MB_OK);
    UpdateData(FALSE);
    return;
  }
  for (GXROWCOL r = 1; r <= n; ++r) {
    const HcFieldUsageRow &row = rows.rows[r - 1];
    // A row without an id keeps its blank name and its "Uninitialized" use, but still takes its
    // place, so that row numbers go on matching the model's usage entries.
    if (row.id_text.empty())
      continue;
    m_gridFields.SetValueRange(GxRange::Cell(r, 3), row.id_text);
    m_gridFields.SetValueRange(GxRange::Cell(r, 1), row.name);
    m_gridFields.SetValueRange(GxRange::Cell(r, 2), row.usage_text);
    m_useTexts[r - 1] = row.usage_text;
  }
  m_strOutput = rows.output_label.c_str();
  m_lOutputFieldId = rows.output_id;
  m_gridFields.Redraw();
  UpdateData(FALSE);
}

// TRUE only when the model received a new name. An unchanged name, or no model (after a message),
// gives FALSE, and callers then skip refilling and redrawing.
BOOL CModelsDlg::ApplyRename() {
  UpdateData(TRUE);
  if (!m_pModel) {
    AfxMessageBox(IDS_HC_MODEL_NOT_FOUND, MB_OK);
    return FALSE;
  }
  if (md_name(m_pModel) == m_strModelName.GetString())
    return FALSE;
  m_pModel->setName(RWCString(m_strModelName.GetString()));
  return TRUE;
}

// The views are asked to update even when no icon is found; they then get a null icon with the
// same hint.
void CModelsDlg::RedrawModelIcon() {
  HcDiagram *diagram = hc_ActiveDiagram();
  CGUIModel *icon = diagram && m_pModel ? diagram->FindModelIcon(m_pModel) : nullptr;
  md_update_views(1, icon);
}

void CModelsDlg::OnGridClickedCell(CGridWnd *grid, GXROWCOL row, GXROWCOL) {
  if (grid != &m_gridModels || row < 1)
    return;
  HCStudyManager *study = md_study();
  if (!study) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return;
  }
  long id = std::strtol(m_gridModels.GetValueRowCol(row, 2).c_str(), nullptr, 10);
  HCModel *model = nullptr;
  // A click on the model already shown ends here, so a name still being typed is not overwritten
  // by a refill.
  if (study->getModel(model, id) != 0 || !model || model == m_pModel)
    return;
  // The typed name belongs to the model being left, so it is stored and its icon redrawn while
  // m_pModel still points there. The list is refilled only after the switch, so that the selection
  // lands on the clicked model.
  BOOL renamed = m_pModel ? ApplyRename() : FALSE;
  if (renamed)
    RedrawModelIcon();
  m_pModel = model;
  if (renamed)
    FillModels();
  FillFields();
}

// Checks an edit of a "Use" cell and passes it to the model. FALSE refuses the edit when the study
// or topic is gone. An edit that would give the model a second output field returns TRUE, and
// OnGridModifiedCell then puts the old text back.
BOOL CModelsDlg::OnGridValidateCell(CGridWnd *grid, GXROWCOL row, GXROWCOL col) {
  if (grid != &m_gridFields || !m_pModel || row < 1 || col != 2)
    return TRUE;
  HCStudyManager *study = md_study();
  if (!study) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return FALSE;
  }
  HCTopic *topic = md_topic(*study);
  if (!topic) {
    AfxMessageBox(IDS_HC_MD_NO_FIELDS, MB_OK);
    return FALSE;
  }
  HCFidAndUsageRWGOrderedVector map(64);
  m_pModel->getFieldsUsage(map, 1);
  if (row > map.entries())
    return TRUE;
  // The entry is found by position, row 1 being entry 0, and not through the hidden id column. The
  // rows of this grid must therefore keep the order of the usage list.
  const HCFidAndUsage entry = map(static_cast<unsigned>(row - 1));
  HCField *field = nullptr;
  bool known = topic->getField(entry.fieldId, field) == 0 && field;
  int code = hc_UsageCode(m_gridFields.GetValueRowCol(row, 2));
  // The decision uses the new code, the entry's present use, and whether the field is the model's
  // output field and known to the topic.
  switch (hc_ClassifyUsageEdit(code, entry.usage, entry.fieldId, m_lOutputFieldId, known)) {
  case HC_USAGE_UNCHANGED:
    break;
  case HC_USAGE_SET_OUTPUT:
    m_strOutput = ("Output Field: " + md_name(field)).c_str();
    m_lOutputFieldId = entry.fieldId;
    hc_RequestFieldUsage(*m_pModel, entry.fieldId, HCUsageOutput);
    break;
  case HC_USAGE_OUTPUT_TAKEN:
    // The model keeps its output field; the cell gets its text back.
    m_nRestoreRow = row;
    m_strRestoreText = row <= m_useTexts.size() ? m_useTexts[row - 1] : hc_UsageText(entry.usage);
    break;
  case HC_USAGE_SET:
    // The output field is being given another use, so the model is left without one: the label is
    // emptied and the id goes back to -1, which lets another field take the role.
    if (entry.fieldId == m_lOutputFieldId) {
      m_strOutput = "Output Field: ";
      m_lOutputFieldId = -1;
    }
    hc_RequestFieldUsage(*m_pModel, entry.fieldId, static_cast<unsigned long>(code));
    break;
  }
  UpdateData(FALSE);
  return TRUE;
}

void CModelsDlg::OnGridModifiedCell(CGridWnd *grid, GXROWCOL row, GXROWCOL col) {
  if (grid != &m_gridFields || col != 2 || row < 1)
    return;
  // A row marked by OnGridValidateCell gets its old text back and the mark is cleared, so the next
  // edit counts as normal. For other rows the new text is remembered as the one to restore later:
  // row 4 is stored at index 3.
  if (m_nRestoreRow == row) {
    m_gridFields.SetValueRange(GxRange::Cell(row, 2), m_strRestoreText);
    m_nRestoreRow = 0;
    m_gridFields.Redraw();
  } else if (row <= m_useTexts.size()) {
    m_useTexts[row - 1] = m_gridFields.GetValueRowCol(row, 2);
  }
}

void CModelsDlg::OnAdd() {
  HCStudyManager *study = md_study();
  if (!study) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return;
  }
  HCModel *model = HCModel::create();
  if (!model)
    return;
  // The name is set before the model joins the study, so FillModels lists it with that text.
  model->setName("New Model");
  long id = -1;
  if (study->addModel(model, id) != 0) {
    CErrorDlg dlg(nullptr);
    dlg.ShowErrorId(IDS_HC_MODEL_NOT_ADDED, study);
    HCModel::destroy(model); // never the study's
    return;
  }
  CGUIModel *icon = hc_ActiveDiagram() ? new CGUIModel(0, 1, model) : nullptr; // the diagram keeps it
  FillModels();
  md_update_views(1, icon);
}

void CModelsDlg::OnDelete() {
  HCStudyManager *study = md_study();
  if (!study) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return;
  }
  std::vector<GXROWCOL> rows = m_gridModels.GetSelectedRows();
  m_gridModels.SetReadOnly(false);
  HcDiagram *diagram = hc_ActiveDiagram();
  // Works from the last selected row upwards, because md_remove_row shifts the rows below. With
  // rows 2 and 4 selected, deleting 4 first leaves 2 in place; the other way round, row 4 would
  // already have become row 3. The loop ends at the header row 0, and at the first failure, with
  // the models deleted so far staying deleted.
  for (auto it = rows.rbegin(); it != rows.rend() && *it != 0; ++it) {
    std::string id_text = m_gridModels.GetValueRowCol(*it, 2);
    long id = std::strtol(id_text.c_str(), nullptr, 10);
    HCModel *model = nullptr;
    if (study->getModel(model, id) != 0 || !model) {
      md_error_text(md_format(IDS_HC_MODEL_NOT_ACCESSED, id_text.c_str()), study);
      break;
    }
    // The windows that show the model close before it goes.
    if (diagram)
      diagram->CloseWindowsUsing(id, -1);
    // The study must give the model up before anything else is taken down. If it refuses, the row,
    // the icon and the model object all stay.
    if (study->remove(model) != 0) {
      md_error_text(md_format(IDS_HC_MODEL_NOT_DELETED, md_name(model).c_str()), study);
      break;
    }
    md_remove_row(m_gridModels, *it);
    if (diagram) {
      if (CGUIModel *icon = diagram->FindModelIcon(model)) {
        // The diagram drops its references to the icon before the icon is deleted.
        diagram->ForgetIcon(icon);
        diagram->RemoveObject(icon);
        delete icon;
      }
      diagram->DeleteDependentTasks(id, -1);
      diagram->SetDiagramModified();
    }
    if (m_pModel == model)
      m_pModel = nullptr;
    // Destroyed last, because the icon search and the comparison with m_pModel above still need
    // the pointer.
    HCModel::destroy(model);
  }
  m_gridModels.SetReadOnly(true);
  // The current model is chosen anew from the first remaining row, even if the former one was not
  // deleted. With no rows left it stays null, and FillFields empties the field grid.
  m_pModel = nullptr;
  if (m_gridModels.GetRowCount() > 0) {
    long id = std::strtol(m_gridModels.GetValueRowCol(1, 2).c_str(), nullptr, 10);
    HCModel *first = nullptr;
    if (study->getModel(first, id) != 0 || !first) {
      md_error_text(md_format(IDS_HC_MODEL_NOT_ACCESSED, std::to_string(id).c_str()), study);
      md_update_views(0, nullptr);
      return;
    }
    m_pModel = first;
    m_gridModels.ClearSelection();
    m_gridModels.SelectRange(GxRange::Cells(1, 0, 1, 2));
    m_gridModels.Redraw();
  }
  FillFields();
  md_update_views(0, nullptr);
}

void CModelsDlg::OnOK() {
  // With no model left there is nothing to rename: Close just closes.
  if (m_pModel && ApplyRename())
    RedrawModelIcon();
  EndDialog(IDOK);
}

void CModelsDlg::OnApply() {
  if (!ApplyRename())
    return;
  // Both grids are refilled, since the list still shows the old name. FillModels finds the renamed
  // model by its id and selects it again.
  FillFields();
  FillModels();
  RedrawModelIcon();
}

void CModelsDlg::OnHelpButton() { HcShowHelp(IDD_HC_MODELS, this); }

BOOL CModelsDlg::OnHelpInfo(HELPINFO *) {
  OnHelpButton();
  return TRUE;
}

// ==== model selection ===============================================================================

BEGIN_MESSAGE_MAP(CModelSelectionDlg, CDialog)
  ON_BN_CLICKED(IDC_HC_GS_NEXT, OnNext)
  ON_BN_CLICKED(1074, OnHelpButton)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CModelSelectionDlg::CModelSelectionDlg(CWnd *parent) : CDialog(IDD_HC_MODEL_SELECTION, parent) {}

void CModelSelectionDlg::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_HC_MS_MODELS, m_cmbModels);
  // The name is only read from the box, not written to it: the first exchange runs before the
  // entries are added, and OnInitDialog makes the selection itself.
  if (dx->m_bSaveAndValidate)
    DDX_CBString(dx, IDC_HC_MS_MODELS, m_strModelName);
}

BOOL CModelSelectionDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  HCStudyManager *study = md_study();
  if (!study) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return TRUE;
  }
  std::vector<std::string> names;
  for (const HcModelRow &row : hc_ModelRows(*study))
    names.push_back(row.name);
  // Stays -1 if no entry is chosen, which leaves the box without a selection.
  int selected = -1;
  std::vector<std::string> list = hc_SortedModelNames(names, &selected);
  for (const std::string &name : list)
    m_cmbModels.AddString(name.c_str());
  // A name the caller gave picks its entry; else the model listed last.
  int given = m_strModelName.IsEmpty() ? CB_ERR : m_cmbModels.FindStringExact(-1, m_strModelName);
  m_cmbModels.SetCurSel(given != CB_ERR ? given : selected);
  md_finish_opening(this, m_bAssistantMode);
  return TRUE;
}

void CModelSelectionDlg::OnNext() {
  // Set before closing, so that the caller can tell "&Next>" from OK, as both end through OnOK.
  m_bNextPressed = TRUE;
  OnOK();
}

void CModelSelectionDlg::OnHelpButton() { HcShowHelp(IDD_HC_MODEL_SELECTION, this); }

BOOL CModelSelectionDlg::OnHelpInfo(HELPINFO *) {
  OnHelpButton();
  return TRUE;
}

// ==== goal selection ================================================================================

BEGIN_MESSAGE_MAP(CGoalSelectionDlg, CDialog)
  ON_BN_CLICKED(IDC_HC_GS_NEXT, OnNext)
  ON_BN_CLICKED(1074, OnHelpButton)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CGoalSelectionDlg::CGoalSelectionDlg(CWnd *parent) : CDialog(IDD_HC_GOAL_SELECTION, parent) {}

void CGoalSelectionDlg::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_HC_GS_FIELDS, m_cmbFields);
}

BOOL CGoalSelectionDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Holds the model's output field as it was on opening, or -1 without a model. OnOK compares the
  // choice with it to see whether there is anything to change.
  m_lOutputFieldId = -1;
  if (m_pModel) {
    CString caption;
    caption.LoadString(IDS_HC_DEFINE_GOAL_FOR);
    caption += md_name(m_pModel).c_str();
    SetWindowText(caption);
    m_lOutputFieldId = m_pModel->getOutputField();
  }
  HCStudyManager *study = md_study();
  if (!study) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
  } else if (HCTopic *topic = md_topic(*study)) {
    long preselected = -1;
    for (const HcGoalChoice &c : hc_GoalChoices(*topic, m_lOutputFieldId, &preselected, hc_resultOnlyFields(*study))) {
      int at = m_cmbFields.AddString(c.name.c_str());
      if (at < 0)
        continue;
      // The id is attached at the index AddString returned, since a sorted box may put the entry
      // elsewhere than at its end. OnOK reads the id from here and never looks a field up by name.
      m_cmbFields.SetItemData(at, static_cast<DWORD_PTR>(c.id));
      if (c.id == preselected)
        m_cmbFields.SetCurSel(at);
    }
  }
  md_finish_opening(this, m_bAssistantMode);
  return TRUE;
}

void CGoalSelectionDlg::OnOK() {
  HCStudyManager *study = md_study();
  if (!study) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return;
  }
  int at = m_cmbFields.GetCurSel();
  long id = at < 0 ? -1 : static_cast<long>(m_cmbFields.GetItemData(at));
  // No selection, the id -1 or the present output field all mean no change, so the dialog just
  // closes. With output field 7, choosing 7 ends here, while choosing 9 goes on to the update
  // below.
  if (at < 0 || id == -1 || id == m_lOutputFieldId) {
    EndDialog(IDOK);
    return;
  }
  HCTopic *topic = md_topic(*study);
  HCField *field = nullptr;
  // On failure the dialog stays open with nothing changed, so another field can be chosen.
  if (!topic || topic->getField(id, field) != 0 || !field) {
    AfxMessageBox(md_format(IDS_HC_FIELD_NOT_ACCESSED, std::to_string(id).c_str()), MB_OK);
    return;
  }
  field->setUsage(HCUsageOutput, 1);
  if (!m_pModel) {
    AfxMessageBox(IDS_HC_SELECT_GOAL_MODEL, MB_OK);
    return;
  }
  // The model's own record of its output field is set as well as the field's use, and the
  // remembered id follows it.
  m_pModel->setOutputField(id);
  m_lOutputFieldId = id;
  EndDialog(IDOK);
}

void CGoalSelectionDlg::OnNext() {
  m_bNextPressed = TRUE;
  OnOK();
}

void CGoalSelectionDlg::OnHelpButton() { HcShowHelp(IDD_HC_GOAL_SELECTION, this); }

BOOL CGoalSelectionDlg::OnHelpInfo(HELPINFO *) {
  OnHelpButton();
  return TRUE;
}
