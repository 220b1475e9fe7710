// The fields ranking window: the input fields of a model ranked by
// differentiation, as the model engine ranks them, with their values.
#include "hcresultviews.h"

#include "hcassistant.h"
#include "hcdialogs.h"
#include "hcfield.h"
#include "hcmodelobj.h"
#include "hcres.h"
#include "hcresultfill.h"
#include "hcresultviewsint.h"
#include "hcstudy.h"

// Shows a model's input fields and their rank values in a read-only two-column grid. Creating the
// dialog runs OnInitDialog, which sets up the grid and calls FillRanking; that picks a model if
// none was given, reads the ranks and resolves field ids to names through the study's topic.
// OnPrint later builds its title from the m_pModel that FillRanking may have set. Activation,
// help, closing and the minimum size come from CResultDlg.
BEGIN_MESSAGE_MAP(CRankingDlg, CResultDlg)
ON_WM_SIZE()
ON_BN_CLICKED(IDC_HC_VIEW_PRINT, OnPrint)
END_MESSAGE_MAP()

CRankingDlg::CRankingDlg(HCModel *model, CResultWindowHost *doc, CWnd *parent)
    : CResultDlg(IDD_HC_RANKING, FALSE, doc, parent), m_grid(this), m_pModel(model) {
  // Create sends WM_INITDIALOG before it returns, so FillRanking has already run by the end of
  // this line; m_grid and m_pModel must therefore be set in the initializer list.
  Create(IDD_HC_RANKING, parent);
}

BOOL CRankingDlg::OnInitDialog() {
  CGridDlg::OnInitDialog();
  CenterWindow();
  CWaitCursor wait;
  m_grid.SubclassGrid(IDC_HC_RESULTS_GRID, this);
  m_grid.Initialize();
  m_grid.SetColCount(2);
  m_grid.SetValueRange(GxRange::Cell(0, 1), hc_rv_string(IDS_HC_RV_FIELD, "Field").GetString());
  m_grid.SetValueRange(GxRange::Cell(0, 2), hc_rv_string(IDS_HC_RV_RANKING, "Ranking").GetString());
  // The result is not checked: after a failure, or a No to the question about slow ranking, the
  // window still opens, without ranking rows.
  FillRanking();
  m_grid.SetReadOnly(true);
  m_grid.Redraw();
  CRect w;
  GetWindowRect(&w);
  // Taken from the window as the template laid it out, so the user can enlarge it but not drag it
  // smaller than that.
  m_sizeMin = CSize(w.Width(), w.Height());
  UpdateData(FALSE);
  return TRUE;
}

unsigned CRankingDlg::FillRanking() {
  HCStudyManager *study = hc_rv_study();
  if (!study) {
    hc_rv_message(IDS_HC_NO_ACTIVE_STUDY, "The active study cannot be accessed.", MB_OK);
    return 0xFFFF;
  }
  CErrorDlg error(nullptr);
  if (!m_pModel) {
    HCStudyIterator it(*study, HC_TYPE_MODEL);
    HCModel *first = nullptr;
    if (it.getNextModel(first) != 0 || !first) {
      error.ShowErrorId(IDS_HC_RV_DISCOVERY_MODEL, nullptr);
      return 0xFFFF;
    }
    // Kept in the member, not in a local, so that OnPrint names the model that was really ranked.
    m_pModel = first;
  }
  // The question appears from 6 criteria on; with 5 the ranking starts at once.
  if (m_pModel->getOutputCriteriaCount() > 5 &&
      hc_rv_message(IDS_HC_RV_RANKING_SLOW,
                    "Because there are more than 5 output criteria, the Fields Ranking View will require a few "
                    "minutes to prepare. Do you want to continue?",
                    MB_YESNO | MB_ICONQUESTION) != IDYES)
    return 0xFFFF;
  HCFieldRankRWGOrderedVector ranks(64);
  if (m_pModel->getRankedFields(ranks, 1) != 0) {
    error.ShowErrorId(IDS_HC_RV_RANKING_INFO, m_pModel);
    return 0xFFFF;
  }
  HCTopic *topic = study->getTopic();
  if (!topic) {
    hc_rv_message(IDS_HC_RV_TOPIC_FIELDS, "The fields for the tables associated with this study cannot be accessed.",
                  MB_OK);
    return 0xFFFF;
  }
  std::vector<HcRankedField> ranked;
  for (unsigned i = 0; i < ranks.entries(); ++i)
    ranked.push_back({ranks[i].fieldId, ranks[i].rank});
  hc_FillRanking(
      ranked,
      [topic](long id, std::string &name) {
        HCField *field = nullptr;
        if (topic->getField(id, field) != 0 || !field)
          return false;
        name = hc_rv_name(field);
        return true;
      },
      [topic](long id) {
        std::string text = std::to_string(id);
        CErrorDlg missing(nullptr);
        missing.ShowError(
            hc_rv_format(IDS_HC_RV_FIELD_ID, "The field (id: '%1') cannot be accessed.", text.c_str(), nullptr),
            topic);
      },
      m_grid);
  m_grid.FitToContents(GxRange::Table());
  return 0;
}

void CRankingDlg::OnPrint() {
  if (!m_grid.GetSafeHwnd()) {
    hc_rv_message(IDS_HC_RV_NO_GRID_PRINT, "The grid cannot be printed.", MB_OK);
    return;
  }
  std::string model, output;
  if (m_pModel) {
    model = hc_rv_name(m_pModel);
    RWCString name;
    m_pModel->getOutputFieldName(name);
    output.assign(name.data(), name.length());
  }
  CString title = hc_rv_format(IDS_HC_RV_RANKING_TITLE, "Fields Ranking View for the model '%1' using '%2' as output",
                               model.c_str(), output.c_str());
  m_grid.PrintGrid(RWCString(title.GetString()), RWCString(""));
}

void CRankingDlg::OnSize(UINT type, int cx, int cy) {
  CGridDlg::OnSize(type, cx, cy);
  CRect client;
  GetClientRect(&client);
  for (int id : {IDC_HC_VIEW_CLOSE, IDC_HC_VIEW_HELP, IDC_HC_VIEW_PRINT}) {
    CWnd *w = GetDlgItem(id);
    if (!w)
      continue;
    CRect r;
    w->GetWindowRect(&r);
    ScreenToClient(&r);
    w->SetWindowPos(nullptr, r.left, client.bottom - 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // WM_SIZE can arrive while the dialog is still being created, before SubclassGrid has attached
  // the grid.
  if (m_grid.GetSafeHwnd()) {
    CRect r;
    m_grid.GetWindowRect(&r);
    ScreenToClient(&r);
    // In a client area 400 high the buttons' tops go to 370 and the grid runs from 30 to 355, a
    // height of 400 - 45 - 30 = 325, which leaves 15 pixels between them.
    const int top = client.top + 30;
    m_grid.MoveWindow(r.left, top, client.right - r.left - 10, client.bottom - 45 - top);
  }
  InvalidateRect(nullptr, FALSE);
}
