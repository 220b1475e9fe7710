/* hcreportdlg.h - the report side of the workbench's windows: the study's
 * report object found or made, the report-information dialog with the
 * writers every view uses for its page (grids, charts, the index), the
 * "Add a Section" dialog, and report files opened in the web browser.
 *
 * Owns: the dialogs' controls and checks, the wait cursor and the messages
 * around a view page, the chart kit's draw-to-file call for a chart window.
 * Does not own: the choice of report operations (logic/hcreportout.h), the
 * report object (the study's), the active study and document (the
 * application, through HcReportServices).
 *
 * A view writes its page with HcAddViewPage: the dialog, then the page in
 * its fixed order, its own content written by a body function that calls
 * the writers below.
 */
#ifndef HCREPORTDLG_H
#define HCREPORTDLG_H

#include <string>

#include "appframe.h"
#include "hcreportout.h"
#include "rwcstring.h"

class CAssistant;
class CChart2D;
class CChart3D;
class CGridWnd;
class HCReport;
class HCStudyManager;

/* What the report windows need of the application: the active study (null
 * when none), the active study document marked modified (0 when there is
 * no document), the document's assistant kind (0 none, 1 classification,
 * 2 or 3 clustering) and assistant (null when none). The program sets them
 * at start; unset members mean no study, no document, no assistant. */
struct HcReportServices {
  HCStudyManager *(*study)(void *context) = nullptr;
  int (*set_modified)(void *context) = nullptr;
  int (*assistant_kind)(void *context) = nullptr;
  CAssistant *(*assistant)(void *context) = nullptr;
  void *context = nullptr;
};
void HcSetReportServices(const HcReportServices &services);
const HcReportServices &HcGetReportServices();

/* The host of the logic's writers for windows: message boxes and the
 * error dialog, the program's strings. */
const HcReportHost &HcReportWindowHost();

/* The study's report "HtmlReport", made (with the five standard sections)
 * when the study has none. A report without a help-files directory gets
 * the application directory ("HC Directory", trailing backslash dropped).
 * No study: message 169 and null; creation failed: message 299 and null. */
HCReport *FindOrCreateStudyReport();

/* Opens a file of the report (a path as the outline stores it) with the
 * shell's "open" verb: 1 the shell took it, 0 the shell failed (the caller
 * words that), -1 refused: no report, or a path that is not a plain file of
 * the report folder (its message shown). */
int HcOpenReportFile(HCReport *report, const std::string &path);

/* "Specify Report Information" (template 164): section and page title of
 * a new view page. */
class CReportInfoDlg : public CDialog {
public:
  explicit CReportInfoDlg(CWnd *parent = nullptr);

  CComboBox m_cbSection;
  CString m_strPageName;
  int m_nSectionKind = 1;
  int m_nSection = 0;
  HCReport *m_pReport = nullptr;

  /* 0 is stored as 1: a view page never goes into "Main". */
  void SetSectionKind(int kind);
  void SetPageName(RWCString name);
  RWCString GetPageName() const;

  /* The writers the views share (no state of the dialog is used). Each
   * returns the OR of its report operations' statuses and has shown its own
   * message. */
  static short WriteGridToReport(HCReport *report, CGridWnd *grid);
  static short WriteChart2DToReport(HCReport *report, CChart2D *chart);
  static short WriteChart3DToReport(HCReport *report, CChart3D *chart);
  static short UpdateReportIndex(HCReport *report);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  void OnOK() override;
  afx_msg void OnHelpButton();
  afx_msg BOOL OnHelpInfo(HELPINFO *info);

private:
  DECLARE_MESSAGE_MAP()
};

/* A view's page: the report-information dialog (kind and proposed title),
 * then the page written with the wait cursor: start, heading, body, done,
 * index, with messages 202, 300 and 299 as they apply. Returns 1 when the
 * dialog ended with OK (the page was tried), 0 when it was cancelled. */
int HcAddViewPage(CWnd *parent, int section_kind, const RWCString &proposed_title, HcReportBody body,
                  void *context);

/* "Add a Section" (template 172): the name of a new section. */
class CAddSectionDlg : public CDialog {
public:
  explicit CAddSectionDlg(CWnd *parent = nullptr);
  CString m_strSection;
  RWCString GetSectionName() const;

  void DoDataExchange(CDataExchange *dx) override;
  void OnOK() override;
  void OnCancel() override;
  afx_msg void OnHelpButton();
  afx_msg BOOL OnHelpInfo(HELPINFO *info);

private:
  DECLARE_MESSAGE_MAP()
};

#endif
