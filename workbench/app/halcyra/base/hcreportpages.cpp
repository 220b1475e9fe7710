// The "Report Settings" sheet and its four pages.
#include "hcreportpages.h"

#include "hcassist.h"
#include "hcdialogs.h"
#include "hcpaths.h"
#include "hcreportdlg.h"
#include "hcreportres.h"
#include "hcreportsheet.h"
#include "hcres.h"

namespace {

// Lets the user generate the study's report, rearrange its sections and pages, and choose its
// template, on a sheet of four pages. The two outline pages edit a working copy of the section
// array, taken afresh when the page becomes active, and note the files of deleted entries.
// Applying hands the copy to the report, then deletes those files and rebuilds the index, so
// nothing on disk goes before that. Leaving a changed page asks for confirmation and applies
// through the page's own OnOK. The study's document is marked modified through the services set at
// program start.
int rp_modified() {
  const HcReportServices &s = HcGetReportServices();
  return s.set_modified ? s.set_modified(s.context) : 0;
}

}  // namespace

// ---- shared ----

CReportPage::CReportPage(UINT template_id) : CPropertyPage(template_id) {}

BOOL CReportPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // Fetched when the page's window is created, before its first OnSetActive. It stays null without
  // a study, so the handlers test it before use.
  m_pReport = FindOrCreateStudyReport();
  return TRUE;
}

BOOL CReportPage::OnApply() {
  // The framework passes OK and Apply to each page that has been created, but only the active one
  // may act. The others were settled when the user left them, and applying them again could put an
  // older working copy over newer changes.
  if (m_pSheet && m_pSheet->GetActivePage() != this)
    return TRUE;
  return CPropertyPage::OnApply();
}

void CReportPage::Enable(int id, bool on) {
  if (CWnd *w = GetDlgItem(id))
    w->EnableWindow(on ? TRUE : FALSE);
}

BOOL CReportPage::MarkDocument(bool say_when_missing) {
  // A result of 0 means that there was no document to mark. The report change itself has been made
  // by then and is not undone.
  if (rp_modified())
    return TRUE;
  if (say_when_missing)
    HcReportWindowHost().Message(HC_IDS_REPORT_NO_DOCUMENT);
  return FALSE;
}

BOOL CReportPage::ConfirmLeave(int modified) {
  // FALSE goes back through OnKillActive and keeps the page active, so a changed page is left only
  // by applying it. OnOK is virtual, so the derived page's version does the storing.
  if (modified != 1)
    return TRUE;
  CConfirmDlg ask(this);
  if (ask.DoModal() != IDOK)
    return FALSE;
  OnOK();
  return TRUE;
}

// ---- Generate ----

BEGIN_MESSAGE_MAP(CReportPgGenerate, CPropertyPage)
  ON_BN_CLICKED(IDC_HC_RPG_GENERATE, OnGenerate)
  ON_BN_CLICKED(IDC_HC_RPG_VIEW_REPORT, OnViewReport)
END_MESSAGE_MAP()

CReportPgGenerate::CReportPgGenerate() : CReportPage(IDD_HC_RPG_GENERATE) {}

BOOL CReportPgGenerate::OnSetActive() {
  CPropertyPage::OnSetActive();
  // The index is the first file of page 0 in section 0, the section that the outline pages leave
  // out of their lists. While it has no file there is nothing to view, and the button stays
  // disabled.
  bool index = m_pReport && !hc_FirstFileOfPage(*m_pReport->getSectionArray(), 0, 0).empty();
  Enable(IDC_HC_RPG_VIEW_REPORT, index);
  return TRUE;
}

short CReportPgGenerate::GenerateDescription() {
  const HcReportServices &s = HcGetReportServices();
  // Unset services count as kind 0 and no assistant, and the call goes on, so the logic must cope
  // with both.
  const int kind = s.assistant_kind ? s.assistant_kind(s.context) : 0;
  CAssistant *assistant = s.assistant ? s.assistant(s.context) : nullptr;
  return hc_GenerateDescription(m_pReport, kind, assistant, HcReportWindowHost());
}

void CReportPgGenerate::OnGenerate() {
  short status;
  {
    // The inner block ends the wait cursor before an error dialog can appear.
    CWaitCursor wait;
    status = GenerateDescription();
  }
  if (status != 0) {
    HcReportWindowHost().Error(HC_IDS_REPORT_NOT_GENERATED, m_pReport);
    return;
  }
  Enable(IDC_HC_RPG_VIEW_REPORT, true);
  // The result is ignored and no message is shown: the report has been generated even if no
  // document can be marked.
  MarkDocument(false);
}

void CReportPgGenerate::OnViewReport() {
  if (!m_pReport)
    return;
  const std::string index = hc_FirstFileOfPage(*m_pReport->getSectionArray(), 0, 0);
  // Only 0 needs words here. For -1, HcOpenReportFile has already shown its message about the
  // refused path.
  if (HcOpenReportFile(m_pReport, index) == 0)
    AfxMessageBox("Unable to launch your Web Browser", MB_OK);
}

// ---- outline pages ----

CReportOutlinePage::CReportOutlinePage(UINT template_id) : CReportPage(template_id) {}

CReportOutlinePage::~CReportOutlinePage() {
  // After ApplyOutline the array belongs to the report and must not be deleted here; only a copy
  // that was never applied is freed.
  if (owns_)
    delete m_pSections;
}

// Starts the page again from the report's present outline. Edits not applied are dropped together
// with their list of files, because those files are still in use by the outline in the report.
void CReportOutlinePage::TakeWorkingCopy() {
  if (owns_)
    delete m_pSections;
  m_pSections = m_pReport ? m_pReport->getCopyOfSectionArray() : nullptr;
  // A null copy leaves nothing to own, so the later deletes are skipped.
  owns_ = m_pSections != nullptr;
  m_deleted.clear();
  m_nModified = 0;
}

void CReportOutlinePage::Changed() {
  // The flag makes OnKillActive ask for confirmation; SetModified enables the sheet's Apply
  // button.
  m_nModified = 1;
  SetModified(TRUE);
}

BOOL CReportOutlinePage::OnKillActive() {
  // The base class transfers and checks the controls first; if that fails, the page stays active
  // without asking.
  if (!CPropertyPage::OnKillActive())
    return FALSE;
  return ConfirmLeave(m_nModified);
}

void CReportOutlinePage::ApplyOutline() {
  if (!m_pReport || !m_pSections)
    return;
  // After a first Apply with the page still open, the report already holds this very array, and
  // further edits go straight into it. Setting it again would hand the report its own array, so
  // only the files and the index are brought up to date.
  if (m_pReport->getSectionArray() != m_pSections) {
    m_pReport->setSectionArray(m_pSections);
    owns_ = false;
  }
  // Files go only after the report has the new outline, so the outline in use does not name files
  // that are already deleted.
  hc_DeleteReportFiles(*m_pReport, m_deleted, HcReportWindowHost());
  // A failed index update is reported, but the outline stays applied and the page counts as
  // unchanged.
  if (hc_UpdateReportIndex(m_pReport, HcReportWindowHost()) != 0)
    HcReportWindowHost().Message(HC_IDS_REPORT_INDEX_NOT_UPDATED);
  SetModified(FALSE);
  m_nModified = 0;
}

// ---- Sections ----

BEGIN_MESSAGE_MAP(CReportPgSection, CPropertyPage)
  ON_LBN_SELCHANGE(IDC_HC_RPG_SECTION_LIST, OnSelChange)
  ON_BN_CLICKED(IDC_HC_RPG_UP, OnUp)
  ON_BN_CLICKED(IDC_HC_RPG_DOWN, OnDown)
  ON_BN_CLICKED(IDC_HC_RPG_DELETE_SECTION, OnDelete)
  ON_BN_CLICKED(IDC_HC_RPG_ADD_SECTION, OnAdd)
END_MESSAGE_MAP()

CReportPgSection::CReportPgSection() : CReportOutlinePage(IDD_HC_RPG_SECTIONS) {}

void CReportPgSection::DoDataExchange(CDataExchange *dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Control(dx, IDC_HC_RPG_SECTION_LIST, m_lstSections);
}

BOOL CReportPgSection::OnSetActive() {
  CPropertyPage::OnSetActive();
  TakeWorkingCopy();
  ShowSections(-1);
  return TRUE;
}

void CReportPgSection::ShowSections(int position) {
  m_lstSections.ResetContent();
  const int n = m_pSections ? m_pSections->getNumberOfSections() : 0;
  // Rows start at 0 and sections at 1, because section 0 is not offered for editing: row p stands
  // for section p + 1.
  for (short i = 1; i < n; ++i) {
    RWCString name;
    m_pSections->getNameOfSection(i, name);
    m_lstSections.AddString(name.data());
  }
  // With 6 sections there are 5 rows, so positions 0 to 4 are selected; -1 or 5 clears the
  // selection.
  m_lstSections.SetCurSel(position >= 0 && position < n - 1 ? position : -1);
  UpdateButtons();
}

void CReportPgSection::UpdateButtons() {
  // The handlers ask the same function again before acting, so button states and permitted moves
  // follow one rule.
  const HcMoveButtons b = hc_SectionButtons(m_lstSections.GetCurSel(), m_lstSections.GetCount());
  Enable(IDC_HC_RPG_UP, b.up);
  Enable(IDC_HC_RPG_DOWN, b.down);
  Enable(IDC_HC_RPG_DELETE_SECTION, b.del);
}

void CReportPgSection::OnSelChange() { UpdateButtons(); }

void CReportPgSection::OnUp() {
  const int p = m_lstSections.GetCurSel();
  if (!m_pSections || !hc_SectionButtons(p, m_lstSections.GetCount()).up)
    return;
  // Row 2 is section 3: it changes places with section 2, and the selection follows it to row 1.
  m_pSections->swapSections(static_cast<short>(p + 1), static_cast<short>(p));
  ShowSections(p - 1);
  Changed();
}

void CReportPgSection::OnDown() {
  const int p = m_lstSections.GetCurSel();
  if (!m_pSections || !hc_SectionButtons(p, m_lstSections.GetCount()).down)
    return;
  // Row 2 is section 3: it changes places with section 4, and the selection follows it to row 3.
  m_pSections->swapSections(static_cast<short>(p + 1), static_cast<short>(p + 2));
  ShowSections(p + 1);
  Changed();
}

void CReportPgSection::OnDelete() {
  const int p = m_lstSections.GetCurSel();
  if (!m_pSections || !hc_SectionButtons(p, m_lstSections.GetCount()).del)
    return;
  // The file names are collected first, as they can no longer be read from the copy once the
  // section is gone.
  hc_CollectSectionFiles(*m_pSections, static_cast<short>(p + 1), m_deleted);
  m_pSections->delSection(static_cast<short>(p + 1));
  // The count passed on is that of the remaining rows: of 6 sections one is deleted, 5 remain, and
  // 4 of them are listed.
  ShowSections(hc_SelectionAfterDelete(p, m_pSections->getNumberOfSections() - 1));
  Changed();
}

void CReportPgSection::OnAdd() {
  CAddSectionDlg dlg(this);
  if (dlg.DoModal() == IDOK && m_pSections) {
    m_pSections->addSection(dlg.GetSectionName());
    // The row is added without rebuilding the list, so rows and sections stay in step only as long
    // as addSection appends at the end.
    m_lstSections.AddString(dlg.GetSectionName().data());
    UpdateButtons();
  }
  // Marked changed either way: leaving asks whether to apply.
  Changed();
}

void CReportPgSection::OnOK() {
  if (!m_pReport)
    return;
  ApplyOutline();
  // This page tells the user when there is no document to mark; the Pages page stays silent in
  // that case.
  MarkDocument(true);
}

// ---- Pages ----

BEGIN_MESSAGE_MAP(CReportPgPage, CPropertyPage)
  ON_CBN_SELCHANGE(IDC_HC_RPG_SECTION_COMBO, OnSectionChange)
  ON_LBN_SELCHANGE(IDC_HC_RPG_PAGE_LIST, OnSelChange)
  ON_BN_CLICKED(IDC_HC_RPG_UP, OnUp)
  ON_BN_CLICKED(IDC_HC_RPG_DOWN, OnDown)
  ON_BN_CLICKED(IDC_HC_RPG_DELETE_PAGE, OnDelete)
  ON_BN_CLICKED(IDC_HC_RPG_VIEW_PAGE, OnViewPage)
END_MESSAGE_MAP()

CReportPgPage::CReportPgPage() : CReportOutlinePage(IDD_HC_RPG_PAGES) {}

void CReportPgPage::DoDataExchange(CDataExchange *dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Control(dx, IDC_HC_RPG_SECTION_COMBO, m_cbSection);
  DDX_Control(dx, IDC_HC_RPG_PAGE_LIST, m_lstPages);
}

BOOL CReportPgPage::OnSetActive() {
  CPropertyPage::OnSetActive();
  // A fresh copy on each activation picks up what the Sections page has applied since the last
  // visit.
  TakeWorkingCopy();
  m_cbSection.ResetContent();
  const int n = m_pSections ? m_pSections->getNumberOfSections() : 0;
  for (short i = 1; i < n; ++i) {
    RWCString name;
    m_pSections->getNameOfSection(i, name);
    m_cbSection.AddString(name.data());
  }
  m_cbSection.SetCurSel(0);
  // Matches combo row 0, which is section 1. If only section 0 exists, the range check in
  // ShowPages leaves the list empty.
  ShowPages(1, -1);
  return TRUE;
}

short CReportPgPage::CurrentSection() const { return static_cast<short>(m_cbSection.GetCurSel() + 1); }

void CReportPgPage::ShowPages(short s, int position) {
  m_lstPages.ResetContent();
  // Pages count from 0, unlike the listed sections, so a list row is the page number itself. A
  // missing copy or a section beyond the end counts as no pages.
  const int pages = m_pSections && s < m_pSections->getNumberOfSections() ? m_pSections->getNumberOfPages(s) : 0;
  for (short j = 0; j < pages; ++j) {
    RWCString title;
    m_pSections->getNameOfPage(s, j, title);
    m_lstPages.AddString(title.data());
  }
  m_lstPages.SetCurSel(position >= 0 && position < pages ? position : -1);
  UpdateButtons();
}

void CReportPgPage::UpdateButtons() {
  HcMoveButtons b;
  if (m_pSections)
    b = hc_PageButtons(*m_pSections, CurrentSection(), m_lstPages.GetCurSel());
  Enable(IDC_HC_RPG_UP, b.up);
  Enable(IDC_HC_RPG_DOWN, b.down);
  Enable(IDC_HC_RPG_VIEW_PAGE, b.view);
  Enable(IDC_HC_RPG_DELETE_PAGE, b.del);
}

void CReportPgPage::OnSectionChange() { ShowPages(CurrentSection(), -1); }
void CReportPgPage::OnSelChange() { UpdateButtons(); }

void CReportPgPage::OnUp() {
  const short s = CurrentSection();
  const int q = m_lstPages.GetCurSel();
  if (!m_pSections || !hc_PageButtons(*m_pSections, s, q).up)
    return;
  // Row 3 is page 3: it changes places with page 2, and the selection follows it to row 2.
  m_pSections->swapPages(s, static_cast<short>(q), static_cast<short>(q - 1));
  ShowPages(s, q - 1);
  Changed();
}

void CReportPgPage::OnDown() {
  const short s = CurrentSection();
  const int q = m_lstPages.GetCurSel();
  if (!m_pSections || !hc_PageButtons(*m_pSections, s, q).down)
    return;
  m_pSections->swapPages(s, static_cast<short>(q), static_cast<short>(q + 1));
  ShowPages(s, q + 1);
  Changed();
}

void CReportPgPage::OnDelete() {
  const short s = CurrentSection();
  const int q = m_lstPages.GetCurSel();
  if (!m_pSections || !hc_PageButtons(*m_pSections, s, q).del)
    return;
  // As with sections, the files are noted before the page leaves the copy; they are deleted from
  // disk only on apply.
  hc_CollectPageFiles(*m_pSections, s, static_cast<short>(q), m_deleted);
  m_pSections->delPage(s, static_cast<short>(q));
  ShowPages(s, hc_SelectionAfterDelete(q, m_pSections->getNumberOfPages(s)));
  Changed();
}

void CReportPgPage::OnViewPage() {
  const int q = m_lstPages.GetCurSel();
  if (!m_pSections || q < 0)
    return;
  // The file is looked up in the working copy, so the row selected after moves or deletions still
  // names the right page, applied or not.
  const std::string file = hc_FirstFileOfPage(*m_pSections, CurrentSection(), static_cast<short>(q));
  if (file.empty())
    return;
  if (HcOpenReportFile(m_pReport, file) == 0)
    HcReportWindowHost().Message(HC_IDS_REPORT_NO_BROWSER);
}

void CReportPgPage::OnOK() {
  if (!m_pReport)
    return;
  ApplyOutline();
  MarkDocument(false);
}

// ---- Settings ----

BEGIN_MESSAGE_MAP(CReportPgSetting, CPropertyPage)
  ON_BN_CLICKED(IDC_HC_RPG_USE_TEMPLATE, OnUseTemplate)
  ON_BN_CLICKED(IDC_HC_RPG_BROWSE, OnBrowse)
END_MESSAGE_MAP()

CReportPgSetting::CReportPgSetting() : CReportPage(IDD_HC_RPG_SETTINGS) {}

void CReportPgSetting::DoDataExchange(CDataExchange *dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Text(dx, IDC_HC_RPG_TEMPLATE, m_strTemplate);
}

BOOL CReportPgSetting::OnSetActive() {
  CPropertyPage::OnSetActive();
  // Only the value 1 counts as having a template; without a report the box is cleared and the path
  // controls are disabled.
  const bool has = m_pReport && m_pReport->getHasTemplate() == 1;
  // Setting the check from code sends no click, so OnUseTemplate does not run and the page is not
  // marked changed.
  CheckDlgButton(IDC_HC_RPG_USE_TEMPLATE, has ? BST_CHECKED : BST_UNCHECKED);
  Enable(IDC_HC_RPG_TEMPLATE, has);
  Enable(IDC_HC_RPG_BROWSE, has);
  if (has) {
    RWCString file;
    m_pReport->getTemplateFile(file);
    std::string shown(file.data(), file.length());
    // The report may store a native path; it is shown in DOS form, and OnOK converts it back.
    if (!shown.empty() && shown[0] == '/')
      shown = hc_UnixToDos(shown);
    m_strTemplate = shown.c_str();
    UpdateData(FALSE);
  }
  m_nModified = 0;
  return TRUE;
}

BOOL CReportPgSetting::OnKillActive() {
  if (!CPropertyPage::OnKillActive())
    return FALSE;
  return ConfirmLeave(m_nModified);
}

void CReportPgSetting::OnUseTemplate() {
  const bool on = IsDlgButtonChecked(IDC_HC_RPG_USE_TEMPLATE) == BST_CHECKED;
  Enable(IDC_HC_RPG_TEMPLATE, on);
  Enable(IDC_HC_RPG_BROWSE, on);
  SetModified(TRUE);
  m_nModified = 1;
}

void CReportPgSetting::OnBrowse() {
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_NOREADONLYRETURN,
                  "HTML Files (*.html;*.htm)|*.html; *.htm|All Files (*.*)|*.*||", this);
  dlg.m_ofn.lpstrTitle = "Select a file";
  // The chosen path goes only into the edit control; m_strTemplate receives it when OnOK transfers
  // the controls.
  if (dlg.DoModal() == IDOK)
    SetDlgItemText(IDC_HC_RPG_TEMPLATE, dlg.GetPathName());
}

void CReportPgSetting::OnOK() {
  if (!UpdateData(TRUE) || !m_pReport)
    return;
  // The check box is not part of DoDataExchange, so its state is read directly from the control.
  m_pReport->setHasTemplate(IsDlgButtonChecked(IDC_HC_RPG_USE_TEMPLATE) == BST_CHECKED ? 1 : 0);
  // The report reads the file natively; the user sees and types DOS paths.
  std::string file = m_strTemplate.GetString();
  // A colon in second place marks a drive path: "C:\t\a.htm" is converted, while "/t/a.htm" or a
  // relative name is stored as typed. The size test protects the index for empty and one-character
  // input.
  if (file.size() > 1 && file[1] == ':')
    file = hc_DosToUnix(file);
  m_pReport->setTemplateFile(file.c_str());
  SetModified(FALSE);
  m_nModified = 0;
  MarkDocument(true);
}

// ---- the sheet ----

BEGIN_MESSAGE_MAP(CReportSheet, CPropertySheet)
  ON_COMMAND(IDHELP, OnHelp)
END_MESSAGE_MAP()

CReportSheet::CReportSheet(CWnd *parent) : CPropertySheet(IDS_HC_REPORT_SETTINGS, parent, 0) {
  // The order of these calls fixes the page indexes, and the table in OnHelp must list the
  // templates in the same order.
  AddPage(&m_pgGenerate);
  AddPage(&m_pgSection);
  AddPage(&m_pgPage);
  AddPage(&m_pgSetting);
}

void CReportSheet::OnHelp() {
  static const int templates[] = {IDD_HC_RPG_GENERATE, IDD_HC_RPG_SECTIONS, IDD_HC_RPG_PAGES, IDD_HC_RPG_SETTINGS};
  const int active = GetActiveIndex();
  // An index outside the table, such as -1 for no active page, opens the Generate page's topic.
  HcShowHelp(active >= 0 && active < 4 ? templates[active] : IDD_HC_RPG_GENERATE, this);
}

void HcRunReportSheet(CWnd *parent) {
  // The sheet and its member pages live on the stack for the modal run; on return the outline
  // pages free working copies that were not applied.
  CReportSheet sheet(parent);
  sheet.DoModal();
}
