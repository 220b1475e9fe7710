/* hcreportpages.h - the "Report Settings" sheet: write the study
 * description and open the report (Generate), reorder, add and delete
 * sections (Sections) and pages (Pages), and choose the template every
 * page is embedded in (Settings).
 *
 * Owns: the pages' controls, their working copies of the report's outline
 * with the files left to delete, the confirmation on leaving a changed
 * page, and applying a page.
 * Does not own: the rules (logic/hcreportsheet.h), the report object (the
 * study's), the active document (HcReportServices, hcreportdlg.h).
 *
 * Only the active page is applied by OK and Apply Now; the others keep
 * nothing unapplied, as leaving a changed page asks first.
 */
#ifndef HCREPORTPAGES_H
#define HCREPORTPAGES_H

#include <string>
#include <vector>

#include "appframe.h"

class HCReport;
class HCReportSectionArray;

/* What every page of the sheet shares: the report, taken when the page is
 * first initialised, and whether the sheet's OK or Apply Now reaches it. */
class CReportPage : public CPropertyPage {
public:
  explicit CReportPage(UINT template_id);
  HCReport *m_pReport = nullptr;

  BOOL OnInitDialog() override;
  /* Applies the page only when it is the sheet's active page. */
  BOOL OnApply() override;

protected:
  /* Enables or disables a control of the page. */
  void Enable(int id, bool on);
  /* Marks the active study document modified; FALSE (and message 338 when
   * asked) without one. */
  BOOL MarkDocument(bool say_when_missing);
  /* Leaving the page with changes: the confirmation, then the apply; FALSE
   * keeps the page. */
  BOOL ConfirmLeave(int modified);
};

class CReportPgGenerate : public CReportPage {
public:
  CReportPgGenerate();
  BOOL OnSetActive() override;
  /* The description page written, then the index; the OR of all
   * statuses (-1 when it stopped early). */
  short GenerateDescription();
  afx_msg void OnGenerate();
  afx_msg void OnViewReport();

private:
  DECLARE_MESSAGE_MAP()
};

/* The Sections and Pages pages edit a working copy of the outline. */
class CReportOutlinePage : public CReportPage {
public:
  explicit CReportOutlinePage(UINT template_id);
  ~CReportOutlinePage() override;
  CReportOutlinePage(const CReportOutlinePage &) = delete;
  CReportOutlinePage &operator=(const CReportOutlinePage &) = delete;

  HCReportSectionArray *m_pSections = nullptr;
  std::vector<std::string> m_deleted;
  int m_nModified = 0;

  BOOL OnKillActive() override;

protected:
  /* A fresh working copy, an empty deletion list, no changes. */
  void TakeWorkingCopy();
  void Changed();
  /* Hands the copy to the report, deletes the listed files, rewrites the
   * index (message 300 on failure), clears the changes. */
  void ApplyOutline();

private:
  bool owns_ = false;
};

class CReportPgSection : public CReportOutlinePage {
public:
  CReportPgSection();
  CListBox m_lstSections;

  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnSetActive() override;
  void OnOK() override;
  void ShowSections(int position);
  void UpdateButtons();
  afx_msg void OnSelChange();
  afx_msg void OnUp();
  afx_msg void OnDown();
  afx_msg void OnDelete();
  afx_msg void OnAdd();

private:
  DECLARE_MESSAGE_MAP()
};

class CReportPgPage : public CReportOutlinePage {
public:
  CReportPgPage();
  CComboBox m_cbSection;
  CListBox m_lstPages;

  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnSetActive() override;
  void OnOK() override;
  /* Section s of the outline (the combo position + 1). */
  short CurrentSection() const;
  void ShowPages(short s, int position);
  void UpdateButtons();
  afx_msg void OnSectionChange();
  afx_msg void OnSelChange();
  afx_msg void OnUp();
  afx_msg void OnDown();
  afx_msg void OnDelete();
  afx_msg void OnViewPage();

private:
  DECLARE_MESSAGE_MAP()
};

class CReportPgSetting : public CReportPage {
public:
  CReportPgSetting();
  CString m_strTemplate;
  int m_nModified = 0;

  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  void OnOK() override;
  afx_msg void OnUseTemplate();
  afx_msg void OnBrowse();

private:
  DECLARE_MESSAGE_MAP()
};

class CReportSheet : public CPropertySheet {
public:
  explicit CReportSheet(CWnd *parent = nullptr);
  CReportPgGenerate m_pgGenerate;
  CReportPgSection m_pgSection;
  CReportPgPage m_pgPage;
  CReportPgSetting m_pgSetting;

  afx_msg void OnHelp();

private:
  DECLARE_MESSAGE_MAP()
};

/* The sheet run modally over parent (the "&Reports..." command). */
void HcRunReportSheet(CWnd *parent);

#endif
