// The report-information and Add a Section dialogs, the study's report
// found or made, the view writers over windows, and report files opened in
// the browser.
#include "hcreportdlg.h"

#include <sys/stat.h>

#include "chartwnd.h"
#include "gridwnd.h"
#include "hcdialogs.h"
#include "hchtmlreport.h"
#include "hcpaths.h"
#include "hcreportres.h"
#include "hcres.h"
#include "hcstudy.h"

namespace {

// Connects the workbench's windows to the report logic: it supplies the logic's writers with
// message boxes, program strings and chart drawing, and runs the dialogs that choose where a page
// goes. HcAddViewPage is the main path: CReportInfoDlg finds or makes the study's report and
// settles section and title, then hc_WriteViewPage writes the page through the shared host. The
// active study is reached through g_report_services, which HcSetReportServices has to fill first;
// until then there is no study and so no report.
HcReportServices g_report_services;

// Texts: the program's string table, else the logic's fallback.
std::string rd_text(unsigned id) {
  std::string text;
  // An id missing from the string table still gives a text, so the message boxes below need no
  // check of their own.
  if (HcLoadString(id, text))
    return text;
  return hc_ReportDefaultText(id);
}

void rd_message(unsigned id, void *) { AfxMessageBox(rd_text(id).c_str(), MB_OK); }

void rd_error(unsigned id, HCAtom *object, void *) {
  CErrorDlg dlg(nullptr);
  dlg.ShowError(CString(rd_text(id)), object);
}

// Unlike rd_text this passes a missing string on as false, which leaves the choice of a fallback
// to the caller.
bool rd_string(unsigned id, std::string &out, void *) { return HcLoadString(id, out); }

void rd_unsafe(const std::string &path, void *) {
  CString text;
  std::string format = rd_text(HC_IDS_REPORT_UNSAFE_FILE);
  // Only the first "%1" gives way to the path: "Cannot open %1." with "a.htm" would read "Cannot
  // open a.htm." A text without the marker is shown as it stands.
  const size_t at = format.find("%1");
  if (at != std::string::npos)
    format.replace(at, 2, path);
  AfxMessageBox(format.c_str(), MB_OK);
}

HcReportHost rd_make_host() {
  HcReportHost host;
  host.message = rd_message;
  host.error = rd_error;
  host.text = rd_string;
  host.unsafe = rd_unsafe;
  return host;
}

HCStudyManager *rd_study() {
  return g_report_services.study ? g_report_services.study(g_report_services.context) : nullptr;
}

// The chart kit's bitmap format.
constexpr int kRdBitmapFormat = 1;

// The context comes back from void by a plain cast, so this function may only be paired with a
// CChart2D, as WriteChart2DToReport does. A null window or one without a chart handle returns 0
// and nothing is drawn.
int rd_draw_2d(const char *path, void *ctx) {
  auto *chart = static_cast<CChart2D *>(ctx);
  return chart && chart->m_hChart ? XrtDrawToFile(chart->m_hChart, path, kRdBitmapFormat) : 0;
}

int rd_draw_3d(const char *path, void *ctx) {
  auto *chart = static_cast<CChart3D *>(ctx);
  return chart && chart->m_hChart ? Xrt3dDrawToFile(chart->m_hChart, path, kRdBitmapFormat) : 0;
}

// The application directory without one trailing backslash, as the class
// library reads it (a Unix path).
bool rd_has_glossary(const std::string &unix_dir) {
  struct stat st;
  // An empty directory is refused first, because it would otherwise probe "/glossary.htm" at the
  // root. A directory that happens to have that name does not count, only a regular file.
  return !unix_dir.empty() && ::stat((unix_dir + "/glossary.htm").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder the report copies its glossary from: the application
// directory when it holds one, else the program's own folder, where the
// build and the installation put it.
std::string rd_help_dir() {
  std::string dir = hc_AppDirectory("C:\\Halcyra");
  // "C:\Halcyra\" becomes "C:\Halcyra", so that appending "/glossary.htm" after the conversion
  // does not double the separator.
  if (!dir.empty() && dir.back() == '\\')
    dir.pop_back();
  std::string app = hc_DosToUnix(dir);
  if (rd_has_glossary(app))
    return app;
  char program[MAX_PATH + 1] = "";
  DWORD n = ::GetModuleFileNameA(nullptr, program, MAX_PATH);
  // A path that is too long makes GetModuleFileNameA return MAX_PATH; the buffer has one byte more
  // than that, so the terminator always fits.
  program[n < MAX_PATH ? n : MAX_PATH] = '\0';
  std::string own = program;
  size_t slash = own.find_last_of('\\');
  // A module path without a backslash has no folder; the empty string then fails rd_has_glossary.
  own = slash == std::string::npos ? std::string() : hc_DosToUnix(own.substr(0, slash));
  // When neither folder has the glossary, the application directory is still returned, so the
  // report is given the configured place.
  return rd_has_glossary(own) ? own : app;
}

}  // namespace

// The structure is copied, but what its context points to is not, so that must stay valid as long
// as the report windows are used.
void HcSetReportServices(const HcReportServices &services) { g_report_services = services; }
const HcReportServices &HcGetReportServices() { return g_report_services; }

const HcReportHost &HcReportWindowHost() {
  // Built on the first call and shared afterwards, so callers may keep the reference.
  static const HcReportHost host = rd_make_host();
  return host;
}

HCReport *FindOrCreateStudyReport() {
  unsigned message = 0;
  // The logic reports a failure through the message id, which is read only when no report comes
  // back.
  HCReport *report = hc_FindOrCreateReport(rd_study(), rd_help_dir(), &message);
  if (!report)
    rd_message(message, nullptr);
  return report;
}

int HcOpenReportFile(HCReport *report, const std::string &path) {
  if (!report)
    return -1;
  // The path is checked as the outline stores it, before it is joined to the report's folder; a
  // refused path never reaches the shell.
  if (!hc_IsSafeReportFile(path)) {
    HcReportWindowHost().unsafe(path, nullptr);
    return -1;
  }
  std::string full = hc_ReportFileOnDisk(*report, path);
  // A leading '/' marks a native path, which the shell cannot take, so it is turned into its DOS
  // form. Other forms pass unchanged.
  if (!full.empty() && full[0] == '/')
    full = hc_UnixToDos(full);
  HINSTANCE result = AfOpenInBrowser(full.c_str());
  // The handle follows the ShellExecute convention: values up to 32 are error codes, larger ones
  // mean success.
  return reinterpret_cast<INT_PTR>(result) > 32 ? 1 : 0;
}

// ---- report information ----

BEGIN_MESSAGE_MAP(CReportInfoDlg, CDialog)
  ON_BN_CLICKED(IDC_HC_HELP_BUTTON, OnHelpButton)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CReportInfoDlg::CReportInfoDlg(CWnd *parent) : CDialog(IDD_HC_REPORT_INFO, parent) {}

void CReportInfoDlg::SetSectionKind(int kind) { m_nSectionKind = kind == 0 ? 1 : kind; }
void CReportInfoDlg::SetPageName(RWCString name) { m_strPageName = name.data(); }
RWCString CReportInfoDlg::GetPageName() const { return RWCString(m_strPageName.GetString()); }

void CReportInfoDlg::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_HC_RI_SECTION, m_cbSection);
  DDX_Text(dx, IDC_HC_RI_NAME, m_strPageName);
}

BOOL CReportInfoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CenterWindow();
  m_pReport = FindOrCreateStudyReport();
  // Without a report the dialog stays open with an empty section list, and OnOK refuses to close
  // it.
  if (!m_pReport)
    return TRUE;
  const HCReportSectionArray &sections = *m_pReport->getSectionArray();
  RWCString wanted;
  int found = -1;
  // The section kind is matched by name, not by position, since sections can be moved or deleted
  // in the outline. A result of 0 means that the kind has a name.
  if (HCReport::getReportSectionStringFromEnum(static_cast<HCReport::reportSection>(m_nSectionKind), wanted) == 0) {
    for (short i = 1; i < sections.getNumberOfSections() && found < 0; ++i) {
      RWCString name;
      sections.getNameOfSection(i, name);
      if (name == wanted)
        found = i;
    }
  }
  m_nSection = found < 0 ? 0 : found;
  m_cbSection.ResetContent();
  // Section 0 is left out, so combo row r stands for section r + 1: a match at section 3 selects
  // row 2. OnOK makes the reverse step.
  for (short i = 1; i < sections.getNumberOfSections(); ++i) {
    RWCString name;
    sections.getNameOfSection(i, name);
    m_cbSection.AddString(name.data());
  }
  m_cbSection.SetCurSel(found - 1);
  UpdateData(FALSE);
  return TRUE;
}

void CReportInfoDlg::OnOK() {
  // A failed transfer or an empty title keeps the dialog open for correction.
  if (!UpdateData(TRUE))
    return;
  if (m_strPageName.IsEmpty()) {
    rd_message(HC_IDS_REPORT_NO_PAGE_NAME, nullptr);
    return;
  }
  // Without a report the callers would have nowhere to write.
  if (!m_pReport) {
    rd_message(HC_IDS_REPORT_ERROR, nullptr);
    return;
  }
  m_nSection = m_cbSection.GetCurSel() + 1;
  EndDialog(IDOK);
}

void CReportInfoDlg::OnHelpButton() { HcShowHelp(IDD_HC_REPORT_INFO, this); }

BOOL CReportInfoDlg::OnHelpInfo(HELPINFO *) {
  HcShowHelp(IDD_HC_REPORT_INFO, this);
  return TRUE;
}

short CReportInfoDlg::WriteGridToReport(HCReport *report, CGridWnd *grid) {
  // The grid is dereferenced for its reader below, so null has to be caught here. The chart
  // writers can pass null on, as their draw functions test for it.
  if (!grid) {
    rd_message(HC_IDS_REPORT_GRID_FAILED, nullptr);
    return -1;
  }
  return hc_WriteGridTable(report, hc_GridReaderOf(*grid), HcReportWindowHost());
}

short CReportInfoDlg::WriteChart2DToReport(HCReport *report, CChart2D *chart) {
  return hc_WriteChartPicture(report, rd_draw_2d, chart, HcReportWindowHost());
}

short CReportInfoDlg::WriteChart3DToReport(HCReport *report, CChart3D *chart) {
  return hc_WriteChartPicture(report, rd_draw_3d, chart, HcReportWindowHost());
}

short CReportInfoDlg::UpdateReportIndex(HCReport *report) { return hc_UpdateReportIndex(report, HcReportWindowHost()); }

int HcAddViewPage(CWnd *parent, int section_kind, const RWCString &proposed_title, HcReportBody body,
                  void *context) {
  CReportInfoDlg dlg(parent);
  dlg.SetSectionKind(section_kind);
  dlg.SetPageName(proposed_title);
  // OnOK already insists on a report; the test here keeps the rest of the function independent of
  // that.
  if (dlg.DoModal() != IDOK || !dlg.m_pReport)
    return 0;
  const RWCString title = dlg.GetPageName();
  HCReport *report = dlg.m_pReport;
  const short section = static_cast<short>(dlg.m_nSection);
  // Created after the dialog has closed, so the wait cursor covers only the writing and is
  // restored on return.
  CWaitCursor wait;
  // The writer's outcome is not returned: 1 says that the user confirmed, not that the page was
  // written.
  hc_WriteViewPage(report, section, title, body, context, HcReportWindowHost());
  return 1;
}

// ---- Add a Section ----

BEGIN_MESSAGE_MAP(CAddSectionDlg, CDialog)
  ON_BN_CLICKED(IDC_HC_HELP_BUTTON, OnHelpButton)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CAddSectionDlg::CAddSectionDlg(CWnd *parent) : CDialog(IDD_HC_ADD_SECTION, parent) {}

RWCString CAddSectionDlg::GetSectionName() const { return RWCString(m_strSection.GetString()); }

void CAddSectionDlg::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_HC_AS_NAME, m_strSection);
}

void CAddSectionDlg::OnOK() {
  if (UpdateData(TRUE))
    EndDialog(IDOK);
}

// The typed name is transferred on Cancel too, so m_strSection may hold text after either button.
// Callers must test for IDOK before using it.
void CAddSectionDlg::OnCancel() {
  if (UpdateData(TRUE))
    EndDialog(IDCANCEL);
}

void CAddSectionDlg::OnHelpButton() { HcShowHelp(IDD_HC_ADD_SECTION, this); }

BOOL CAddSectionDlg::OnHelpInfo(HELPINFO *) {
  HcShowHelp(IDD_HC_ADD_SECTION, this);
  return TRUE;
}
