// The Settings sheet and its pages (see hcsetdlg.h).
#include "hcsetdlg.h"

#include "hcassist.h"
#include "hcbinner.h"
#include "hcdialogs.h"
#include "hcres.h"
#include "hcsetlogic.h"
#include "hcsettings.h"
#include "hcstatres.h"
#include "hctaskservices.h"

namespace {

// Runs the settings sheet and its five pages over the program's shared settings object. Each page
// loads its values when its window is made and remembers them as shown; applying it puts only the
// values that differ from those into the settings and notes their keys. The sheet clears the noted
// keys before it opens and, after OK, has just those keys written to the file. So a new setting
// needs a shown copy, a put on apply and a noted key, or its change is not written by OK.
HcBinningAssistantFn g_binning_assistant = nullptr;

// Null when no settings service is set or when the service itself returns null; the helpers below
// then read defaults and put nothing.
HCAppSettings *sd_settings() {
  const HcTaskServices &services = HcGetTaskServices();
  return services.settings ? services.settings() : nullptr;
}

CString sd_string(HCAppSettings *settings, const char *key, const char *deflt) {
  if (!settings)
    return CString(deflt);
  return CString(settings->getSetting(key, deflt).data());
}

long sd_int(HCAppSettings *settings, const char *key, long deflt) {
  return settings ? settings->getIntSetting(RWCString(key), deflt) : deflt;
}

// Reads the controls when the page has its window (a page never shown
// keeps its members).
BOOL sd_take(CPropertyPage *page) { return page->GetSafeHwnd() ? page->UpdateData(TRUE) : TRUE; }

// A setting goes into the settings only when the user changed what the
// page showed of it: what the file holds and the page did not touch stays
// (also a value the page shows in its own form, "7" as 7.000000).
// The settings the pages put since the sheet opened: what its OK writes
// (the program's other changes, made elsewhere, wait for their own write).
HCStringSet &sd_put_keys() {
  // One set serves all pages and the sheet, which clears it before and after each run.
  static HCStringSet keys;
  return keys;
}

// Must follow each put into the settings: a key that is not noted here is left out of the write on
// OK.
void sd_note(const char *key) {
  int add = 1;
  sd_put_keys().find(RWCString(key), add);
}

// Compares with what the page showed, not with what is stored, so a stored value that the page
// displays in another form survives an untouched page.
void sd_put(HCAppSettings *settings, const char *key, const CString &shown, const CString &now) {
  if (settings && now != shown) {
    settings->setSetting(key, now.GetString());
    sd_note(key);
  }
}

// Gives the text as the control displays it, which can differ from the member behind it; empty
// when the page has no such control.
CString sd_control_text(CWnd *page, int id) {
  CString text;
  if (CWnd *control = page->GetDlgItem(id))
    control->GetWindowText(text);
  return text;
}

void sd_put_int(HCAppSettings *settings, const char *key, long shown, long now) {
  if (settings && now != shown) {
    settings->setIntSetting(RWCString(key), now);
    sd_note(key);
  }
}

} // namespace

// Until a function is set, the Binning page keeps its apply button disabled.
void HcSetBinningAssistant(HcBinningAssistantFn fn) { g_binning_assistant = fn; }

// ---- Client / Server ----------------------------------------------------

BEGIN_MESSAGE_MAP(CClientServerDlg, CPropertyPage)
  ON_EN_CHANGE(IDC_HC_SET_HOST, OnChange)
  ON_EN_CHANGE(IDC_HC_SET_SERVICE, OnChange)
  ON_BN_CLICKED(IDC_HC_SET_TEST_SERVER, OnTestServer)
END_MESSAGE_MAP()

CClientServerDlg::CClientServerDlg() : CPropertyPage(IDD_HC_SET_CLIENT_SERVER) {}

void CClientServerDlg::DoDataExchange(CDataExchange *dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Text(dx, IDC_HC_SET_HOST, m_strHost);
  DDX_Text(dx, IDC_HC_SET_SERVICE, m_strService);
}

BOOL CClientServerDlg::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  HCAppSettings *settings = sd_settings();
  m_strHost = sd_string(settings, HC_KEY_BREVAN_HOST, "");
  m_strService = sd_string(settings, HC_KEY_BREVAN_SERVICE, "");
  // These copies are the baseline for OnApply; without them it could not tell a typed value from a
  // loaded one.
  m_strHostShown = m_strHost;
  m_strServiceShown = m_strService;
  UpdateData(FALSE);
  return TRUE;
}

void CClientServerDlg::OnChange() { SetModified(TRUE); }

// Returning FALSE keeps the sheet open when the controls cannot be read. On success the applied
// texts become the new baseline: with "a" shown and "b" applied, typing "a" again counts as a
// change and is put back.
BOOL CClientServerDlg::OnApply() {
  if (!sd_take(this))
    return FALSE;
  SetModified(FALSE);
  HCAppSettings *settings = sd_settings();
  sd_put(settings, HC_KEY_BREVAN_HOST, m_strHostShown, m_strHost);
  sd_put(settings, HC_KEY_BREVAN_SERVICE, m_strServiceShown, m_strService);
  m_strHostShown = m_strHost;
  m_strServiceShown = m_strService;
  return TRUE;
}

// Tests the host and service as typed, before they are applied, and puts neither into the
// settings. The token file, certificate and fingerprint have no control on this page and come from
// the settings.
void CClientServerDlg::OnTestServer() {
  if (!UpdateData(TRUE))
    return;
  // The token file a task's run would use: only the settings file names
  // it, as it is now (it may have been edited since the sheet opened).
  if (HCAppSettings *settings = sd_settings())
    settings->reload();
  CString token_file = sd_string(sd_settings(), HC_KEY_BREVAN_TOKEN_FILE, "");
  // And the server's certificate it would check, named the same way.
  CString cert_file = sd_string(sd_settings(), HC_KEY_BREVAN_SERVER_CERT_FILE, "");
  CString fingerprint = sd_string(sd_settings(), HC_KEY_BREVAN_SERVER_FINGERPRINT, "");
  std::string reason;
  // The test runs on this thread, so the window does not respond until it returns; the wait cursor
  // shows that.
  CWaitCursor wait;
  bool answered = hc_TestServer(m_strService.GetString(), m_strHost.GetString(), token_file.GetString(), &reason,
                                cert_file.GetString(), fingerprint.GetString()) != 0;
  CString text;
  text.LoadString(answered ? IDS_HC_SET_CONNECTED : IDS_HC_SET_NOT_CONNECTED);
  text += " ";
  text += m_strHost;
  // The reason is added only to a failure, on a line of its own after the host name and a colon.
  if (!answered && !reason.empty()) {
    text += ":\n";
    text += reason.c_str();
  }
  AfxMessageBox(text, answered ? MB_OK | MB_ICONINFORMATION : MB_OK | MB_ICONEXCLAMATION);
}

// ---- Binning ------------------------------------------------------------

BEGIN_MESSAGE_MAP(CBinDefaultsPg, CPropertyPage)
  ON_EN_CHANGE(IDC_HC_SET_MIN_DISTINCT, OnChange)
  ON_EN_CHANGE(IDC_HC_SET_BINS, OnChange)
  ON_CBN_SELCHANGE(IDC_HC_SET_STRATEGY, OnChange)
  ON_BN_CLICKED(IDC_HC_SET_APPLY_ALL, OnApplyAndCompute)
END_MESSAGE_MAP()

CBinDefaultsPg::CBinDefaultsPg() : CPropertyPage(IDD_HC_SET_BINNING) {}

// Each range check directly follows the exchange of its own edit, because a failed check puts the
// focus on the control exchanged last. Keep the pairs together.
void CBinDefaultsPg::DoDataExchange(CDataExchange *dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Control(dx, IDC_HC_SET_APPLY_ALL, m_btnApplyAll);
  DDX_Control(dx, IDC_HC_SET_STRATEGY, m_cbStrategy);
  DDX_CBString(dx, IDC_HC_SET_STRATEGY, m_strStrategy);
  DDX_Text(dx, IDC_HC_SET_MIN_DISTINCT, m_nMinDistinct);
  DDV_MinMaxUInt(dx, m_nMinDistinct, HC_MIN_DISTINCT_MIN, HC_MIN_DISTINCT_MAX);
  DDX_Text(dx, IDC_HC_SET_BINS, m_nBinsNumber);
  DDV_MinMaxUInt(dx, m_nBinsNumber, HC_BINS_MIN, HC_BINS_MAX);
}

// The strategy list is filled before LoadDefaults, since the stored strategy can only be selected
// once it is in the list. When the catalogue cannot be read, the error is shown and the page still
// opens with its two numbers.
BOOL CBinDefaultsPg::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  HCBinStrategy catalogue;
  HCStringArray names;
  if (catalogue.getAlgorithms(names) != 0) {
    CErrorDlg(this).ShowErrorId(IDS_HC_SET_BIN_CATALOGUE, &catalogue);
  } else {
    m_cbStrategy.ResetContent();
    // The strategy HC_STRATEGY_NOT_DEFAULT is left out, so it cannot be picked here as a default.
    for (unsigned i = 0; i < names.length(); ++i)
      if (names(i) != HC_STRATEGY_NOT_DEFAULT)
        m_cbStrategy.AddString(names(i).data());
  }
  CAssistant *assistant = nullptr;
  int window = g_binning_assistant ? g_binning_assistant(&assistant) : 0;
  // The button needs both a nonzero result and an assistant, as the computing is done by the
  // assistant.
  m_btnApplyAll.EnableWindow(window && assistant ? TRUE : FALSE);
  LoadDefaults();
  return TRUE;
}

void CBinDefaultsPg::LoadDefaults() {
  HCAppSettings *settings = sd_settings();
  m_nMinDistinct = static_cast<UINT>(sd_int(settings, HC_KEY_MIN_DISTINCT, HC_DEFAULT_MIN_DISTINCT));
  m_nBinsNumber = static_cast<UINT>(sd_int(settings, HC_KEY_BINS_NUMBER, HC_DEFAULT_BINS_NUMBER));
  m_strStrategy = sd_string(settings, HC_KEY_BINNING_STRATEGY, HC_DEFAULT_BINNING_STRATEGY);
  UpdateData(FALSE);
  // The baselines are set after the controls are filled, because the strategy's is read back from
  // the list itself.
  m_nMinDistinctShown = m_nMinDistinct;
  m_nBinsNumberShown = m_nBinsNumber;
  // What the list shows (none for a strategy it lacks).
  m_strStrategyShown = sd_control_text(this, IDC_HC_SET_STRATEGY);
}

// Shared by OnApply and the apply-and-compute button. FALSE means that a control held a value that
// was refused, and nothing has been put.
BOOL CBinDefaultsPg::SaveDefaults() {
  if (!sd_take(this))
    return FALSE;
  SetModified(FALSE);
  HCAppSettings *settings = sd_settings();
  sd_put_int(settings, HC_KEY_MIN_DISTINCT, static_cast<long>(m_nMinDistinctShown), static_cast<long>(m_nMinDistinct));
  sd_put_int(settings, HC_KEY_BINS_NUMBER, static_cast<long>(m_nBinsNumberShown), static_cast<long>(m_nBinsNumber));
  // A stored strategy that the list lacks shows as empty text and reads back as empty, so the two
  // are equal and the stored name stays. Only a real pick replaces it.
  sd_put(settings, HC_KEY_BINNING_STRATEGY, m_strStrategyShown, m_strStrategy);
  m_nMinDistinctShown = m_nMinDistinct;
  m_nBinsNumberShown = m_nBinsNumber;
  m_strStrategyShown = m_strStrategy;
  return TRUE;
}

BOOL CBinDefaultsPg::OnApply() { return SaveDefaults(); }

void CBinDefaultsPg::OnChange() { SetModified(TRUE); }

// Asks for the assistant again, since it may have changed after the page set the button's state.
// No function or a zero result ends quietly; a nonzero result without an assistant gets a message.
void CBinDefaultsPg::OnApplyAndCompute() {
  CAssistant *assistant = nullptr;
  if (!g_binning_assistant || !g_binning_assistant(&assistant))
    return;
  if (!assistant) {
    AfxMessageBox(IDS_HC_SET_BIN_NOT_NOW, MB_OK);
    return;
  }
  // The defaults are saved before the binning is started, and a refused value stops both. This
  // puts them in the settings object only; the file is written when the sheet closes with OK.
  if (!SaveDefaults())
    return;
  CWaitCursor wait;
  assistant->ApplyDefaultBinning("", "", 0, 1);
}

// ---- Thresholds ---------------------------------------------------------

BEGIN_MESSAGE_MAP(CThresholdsDlg, CPropertyPage)
  ON_EN_CHANGE(IDC_HC_SET_THRESHOLD, OnChange)
END_MESSAGE_MAP()

CThresholdsDlg::CThresholdsDlg() : CPropertyPage(IDD_HC_SET_THRESHOLDS) {}

void CThresholdsDlg::DoDataExchange(CDataExchange *dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Text(dx, IDC_HC_SET_THRESHOLD, m_dFrequencyThreshold);
  DDV_MinMaxDouble(dx, m_dFrequencyThreshold, HC_THRESHOLD_MIN, HC_THRESHOLD_MAX);
}

// The threshold is stored as text, so it is parsed into the number that the exchange works with.
// The baseline is the edit's text after the exchange has formatted it, not the stored text.
BOOL CThresholdsDlg::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  CString text = sd_string(sd_settings(), HC_KEY_FREQUENCY_THRESHOLD, HC_DEFAULT_FREQUENCY_THRESHOLD);
  m_dFrequencyThreshold = hc_ParseThreshold(text.GetString());
  UpdateData(FALSE);
  m_strThresholdShown = sd_control_text(this, IDC_HC_SET_THRESHOLD);
  return TRUE;
}

void CThresholdsDlg::OnChange() { SetModified(TRUE); }

BOOL CThresholdsDlg::OnApply() {
  if (!sd_take(this))
    return FALSE;
  SetModified(FALSE);
  // The text as it was shown (the stored "7" shows as a number of its own
  // form) is no change.
  const CString now = GetSafeHwnd() ? sd_control_text(this, IDC_HC_SET_THRESHOLD) : m_strThresholdShown;
  if (now != m_strThresholdShown)
    if (HCAppSettings *settings = sd_settings()) {
      // The number is what gets stored, in the form hc_FormatThreshold gives it, not the
      // characters typed.
      settings->setSetting(HC_KEY_FREQUENCY_THRESHOLD, hc_FormatThreshold(m_dFrequencyThreshold).c_str());
      sd_note(HC_KEY_FREQUENCY_THRESHOLD);
    }
  m_strThresholdShown = now;
  return TRUE;
}

// ---- Understanding View -------------------------------------------------

BEGIN_MESSAGE_MAP(CDiscovViewPg, CPropertyPage)
  ON_BN_CLICKED(IDC_HC_SET_VIEW_NONE, OnChange)
  ON_BN_CLICKED(IDC_HC_SET_VIEW_INPUT, OnChange)
  ON_BN_CLICKED(IDC_HC_SET_VIEW_BEST, OnChange)
  ON_BN_CLICKED(IDC_HC_SET_VIEW_OTHER, OnChange)
  ON_BN_CLICKED(IDC_HC_SET_CLICK_APPLY, OnChange)
END_MESSAGE_MAP()

CDiscovViewPg::CDiscovViewPg() : CPropertyPage(IDD_HC_SET_DISCOVERY_VIEW) {}

// The view is kept as the zero-based position of the chosen button in the group starting at
// IDC_HC_SET_VIEW_NONE, so 0 is that first button. Reordering the buttons would change the meaning
// of stored numbers.
void CDiscovViewPg::DoDataExchange(CDataExchange *dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Radio(dx, IDC_HC_SET_VIEW_NONE, m_nDefaultView);
  DDX_Check(dx, IDC_HC_SET_CLICK_APPLY, m_bClickApply);
}

BOOL CDiscovViewPg::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  HCAppSettings *settings = sd_settings();
  m_nDefaultView = static_cast<int>(sd_int(settings, HC_KEY_DEFAULT_DISCOVERY_VIEW, HC_DEFAULT_DISCOVERY_VIEW));
  m_bClickApply = static_cast<int>(sd_int(settings, HC_KEY_DISCOVERY_APPLY, HC_DEFAULT_DISCOVERY_APPLY));
  UpdateData(FALSE);
  m_nDefaultViewShown = m_nDefaultView;
  m_bClickApplyShown = m_bClickApply;
  return TRUE;
}

// Reads the controls at each click, so the members follow the buttons even before the page is
// applied.
void CDiscovViewPg::OnChange() {
  UpdateData(TRUE);
  SetModified(TRUE);
}

BOOL CDiscovViewPg::OnApply() {
  if (!sd_take(this))
    return FALSE;
  SetModified(FALSE);
  HCAppSettings *settings = sd_settings();
  // The view and the click option are compared separately, so changing one leaves the other's
  // stored value and key alone.
  sd_put_int(settings, HC_KEY_DEFAULT_DISCOVERY_VIEW, m_nDefaultViewShown, m_nDefaultView);
  sd_put_int(settings, HC_KEY_DISCOVERY_APPLY, m_bClickApplyShown, m_bClickApply);
  m_nDefaultViewShown = m_nDefaultView;
  m_bClickApplyShown = m_bClickApply;
  return TRUE;
}

// ---- Scoring ------------------------------------------------------------

BEGIN_MESSAGE_MAP(CScoringPg, CPropertyPage)
  ON_BN_CLICKED(IDC_HC_SET_RELATIVE, OnChange)
END_MESSAGE_MAP()

CScoringPg::CScoringPg() : CPropertyPage(IDD_HC_SET_SCORING) {}

void CScoringPg::DoDataExchange(CDataExchange *dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Check(dx, IDC_HC_SET_RELATIVE, m_bRelativeScoring);
}

BOOL CScoringPg::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // Any nonzero setting becomes 1 for the check box. A stored 5 gives 1 both as value and as
  // baseline, so an untouched page leaves the 5 in place.
  m_bRelativeScoring = sd_int(sd_settings(), HC_KEY_ALTERNATE_SCORING, 0) != 0 ? 1 : 0;
  m_bRelativeShown = m_bRelativeScoring;
  UpdateData(FALSE);
  return TRUE;
}

void CScoringPg::OnChange() { SetModified(TRUE); }

BOOL CScoringPg::OnApply() {
  if (!sd_take(this))
    return FALSE;
  SetModified(FALSE);
  // The state is put as 0 or 1, the same form as the baseline, so the comparison sees only a real
  // change of the box.
  sd_put_int(sd_settings(), HC_KEY_ALTERNATE_SCORING, m_bRelativeShown, m_bRelativeScoring ? 1L : 0L);
  m_bRelativeShown = m_bRelativeScoring ? 1 : 0;
  return TRUE;
}

// ---- the sheet ----------------------------------------------------------

BEGIN_MESSAGE_MAP(CSetDlg, CPropertySheet)
  ON_COMMAND(IDHELP, OnHelp)
END_MESSAGE_MAP()

CSetDlg::CSetDlg(const char *caption, CWnd *parent, UINT select_page) : CPropertySheet(caption, parent, select_page) {
  // The order of these calls is the order of the tabs and what select_page counts from 0: 2 opens
  // on Thresholds. The sheet keeps pointers to the pages, which are its own members and live as
  // long as it does.
  AddPage(&m_pgClientServer);
  AddPage(&m_pgBinning);
  AddPage(&m_pgThresholds);
  AddPage(&m_pgDiscovView);
  AddPage(&m_pgScoring);
}

CSetDlg::~CSetDlg() = default;

INT_PTR CSetDlg::DoModal() {
  // The pages show what the file holds now, lines written in it by hand
  // while the program runs included.
  if (HCAppSettings *settings = sd_settings())
    settings->reload();
  // Starts with no keys, so that OK writes only what was put while this sheet was open.
  sd_put_keys().clear();
  INT_PTR result = CPropertySheet::DoModal();
  // OK writes what the pages changed, and nothing else: with nothing
  // changed the file stays as it was (the program's other changes, a new
  // study's number, the default style views, are written at exit).
  if (result == IDOK && !sd_put_keys().isEmpty())
    if (HCAppSettings *settings = sd_settings())
      settings->writeChangesOf(sd_put_keys());
  // Cleared whatever the result, so no key noted in this run is carried into a later write.
  sd_put_keys().clear();
  return result;
}

// Chooses the help topic by comparing the active page's address with each member page. A page
// added to the sheet needs a branch here too; otherwise id stays 0 and no help opens.
void CSetDlg::OnHelp() {
  CPropertyPage *page = GetActivePage();
  int id = 0;
  if (page == &m_pgClientServer)
    id = IDD_HC_SET_CLIENT_SERVER;
  else if (page == &m_pgBinning)
    id = IDD_HC_SET_BINNING;
  else if (page == &m_pgThresholds)
    id = IDD_HC_SET_THRESHOLDS;
  else if (page == &m_pgDiscovView)
    id = IDD_HC_SET_DISCOVERY_VIEW;
  else if (page == &m_pgScoring)
    id = IDD_HC_SET_SCORING;
  if (id)
    HcShowHelp(id, page);
}
