/* hcmodeldlgs.h - the study's models on screen: the models dialog (the
 * list of models, the current model's name and the usage of each of its
 * fields), the model selection dialog (one model by name) and the goal
 * dialog (a model's output field), with what they need of the program.
 *
 * Owns: these dialogs. Does not own: the rules they follow without a
 * window (logic/hcmodeledit.h), the study and its models (class library),
 * the diagram's icons (the active diagram, hc_ActiveDiagram) and the
 * views, reached through HcModelServices.
 *
 * Both selection dialogs also run inside the assistants: the caller sets
 * m_bAssistantMode and reads m_bNextPressed afterwards. No exception
 * leaves a handler: every failure is shown (message box or error dialog)
 * and the dialog stays usable.
 */
#ifndef HCMODELDLGS_H
#define HCMODELDLGS_H

#include "appframe.h"
#include "gridwnd.h"

#include <string>
#include <vector>

class CGUIObject;
class HCModel;
class HCStudyManager;

/* What the model and field dialogs need of the program; a missing entry
 * does nothing (study: none). */
struct HcModelServices {
  HCStudyManager *(*study)() = nullptr;
  /* UpdateAllViews of the active document: hint 1 with an icon to redraw. */
  void (*update_views)(long hint, CGUIObject *icon) = nullptr;
  /* The dialog moved beside the Assistant window, keeping its size. */
  void (*place_beside)(CWnd *dlg) = nullptr;
};
void HcSetModelServices(const HcModelServices &services);
const HcModelServices &HcGetModelServices();

/* "Models": the study's models, the current model's name and its fields'
 * usages. */
class CModelsDlg : public CGridDlg {
public:
  explicit CModelsDlg(CWnd *parent = nullptr);

  CButton m_btnAdd;
  CButton m_btnDelete;
  CString m_strOutput;    /* "Output Field: " and the output field's name */
  CString m_strModelName; /* the name box */
  CGridWnd m_gridModels{this};
  CGridWnd m_gridFields{this};
  /* The current model; a caller may preset it before DoModal. */
  HCModel *m_pModel = nullptr;
  long m_lOutputFieldId = -1;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  void OnOK() override;
  BOOL OnGridValidateCell(CGridWnd *grid, GXROWCOL row, GXROWCOL col) override;
  void OnGridClickedCell(CGridWnd *grid, GXROWCOL row, GXROWCOL col) override;
  void OnGridModifiedCell(CGridWnd *grid, GXROWCOL row, GXROWCOL col) override;
  afx_msg void OnAdd();
  afx_msg void OnDelete();
  afx_msg void OnApply();
  afx_msg void OnHelpButton();
  afx_msg BOOL OnHelpInfo(HELPINFO *info);

  void FillModels();
  void FillFields();
  /* Gives the current model the name in the box; TRUE when a name changed. */
  BOOL ApplyRename();

private:
  void SelectModelRow(GXROWCOL row);
  void RedrawModelIcon();
  /* A "Use" cell whose pick was not taken gets its old text back once the
   * grid has stored the pick. */
  GXROWCOL m_nRestoreRow = 0;
  std::string m_strRestoreText;
  std::vector<std::string> m_useTexts; /* each row's "Use" text as shown */
  DECLARE_MESSAGE_MAP()
};

/* "Model Selection": one of the study's models by name. */
class CModelSelectionDlg : public CDialog {
public:
  explicit CModelSelectionDlg(CWnd *parent = nullptr);

  CComboBox m_cmbModels;
  /* The chosen model's name after IDOK. */
  CString m_strModelName;
  int m_bAssistantMode = FALSE;
  int m_bNextPressed = FALSE;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  afx_msg void OnNext();
  afx_msg void OnHelpButton();
  afx_msg BOOL OnHelpInfo(HELPINFO *info);

private:
  DECLARE_MESSAGE_MAP()
};

/* "Model Goal Selection": the output field of a model. */
class CGoalSelectionDlg : public CDialog {
public:
  explicit CGoalSelectionDlg(CWnd *parent = nullptr);

  CComboBox m_cmbFields;
  /* The model whose goal is chosen (not owned); set before DoModal. */
  HCModel *m_pModel = nullptr;
  int m_bAssistantMode = FALSE;
  int m_bNextPressed = FALSE;
  long m_lOutputFieldId = -1;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  void OnOK() override;
  afx_msg void OnNext();
  afx_msg void OnHelpButton();
  afx_msg BOOL OnHelpInfo(HELPINFO *info);

private:
  DECLARE_MESSAGE_MAP()
};

#endif
