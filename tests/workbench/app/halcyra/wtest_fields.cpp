// The field editor on screen over a fixture study whose statistics were
// collected (200 records of a number field Income from 0 to 100, a string
// field City with missing values and the output Class; a second number
// field Age): the "Type" header sorts ascending, then descending, and a new
// opening keeps the order; two number inputs show "Number" and "Input" and
// "Output" changes both; "Bins" gives 5 bins of the default strategy,
// each holding records, and a string field shows an empty group; "Equidistant" gives the limits 0, 20 ... 100; "Percentage Split"
// is answered in its dialog; a Low edit equal to the old limit changes
// nothing while another value makes the strategy "Manual"; 300 bins become
// 256 with message 418; the value counts equal the counts SQLite gave for
// the same rows (computed once, below) and "For Value" restricts them; the
// plot's last point is the total; Copy and New Window; the header row
// renames nothing; "&Next>" in assistant mode; "&Fields..." of the program,
// driven by a script, on the study saved with its statistics. Screenshots
// are kept.
//
// The study folders are scratch folders made under /tmp (wtest_scratch.h,
// and the fixture's own empty folder); their plain files are unlinked one
// by one and the folders removed with rmdir, each path checked to lie
// inside the scratch folder; nothing is removed recursively.
#include "appframe.h"
#include "hcres.h"
#include "chartwnd.h"
#include "gxwnd.h"
#include "hcbinner.h"
#include "hcfield.h"
#include "hcfieldsdlg.h"
#include "hcmodelres.h"
#include "hcstatres.h"
#include "hctaskservices.h"
#include "hcsettings.h"
#include "hcstatiter.h"
#include "hcstudy.h"
#include "profile.h"

#include "fields_study.h"
#include "wtest_scratch.h"

#include "../../../gui/wtest_util.h"
#include "wtest_fit.h"
#include "../../../support/files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;

#define FW_UNIX(name) TEST_ARTEFACT_DIR "/" name
#define FW_IDD_ERROR 196 /* the error dialog's template */

// The fixture's rows: record i has Income i % 101, City missing when i is
// a multiple of 17 and else one of five names, Class "yes" for every third.
const char *const fw_cities[5] = {"Bern", "Lima", "Oslo", "Rome", "Suva"};
const int fw_records = 200;

// The same rows loaded into SQLite and counted there, once:
//   select coalesce(city,'-Missing-'), count(*) from t group by city;
//   ... where class = 'yes' group by city;
const std::map<std::string, long> fw_sqlite_all = {{"-Missing-", 12}, {"Bern", 37}, {"Lima", 38},
                                                   {"Oslo", 38},      {"Rome", 38}, {"Suva", 37}};
const std::map<std::string, long> fw_sqlite_yes = {{"-Missing-", 4}, {"Bern", 13}, {"Lima", 13},
                                                   {"Oslo", 12},      {"Rome", 13}, {"Suva", 12}};

struct FwFixture {
  FsStudy fs;
  long age = -1;
  HCField *ageField = nullptr;
  FwFixture() {
    fs.study.getTopic()->generateNumericField(age, "Age", 1, HC_VIEW_SOURCE);
    fs.study.getTopic()->getField(age, ageField);
    for (int i = 0; i < fw_records; ++i)
      fs.add(std::to_string(i % 101), i % 17 == 0 ? "" : fw_cities[(i * 7) % 5], i % 3 == 0 ? "yes" : "no");
  }
};

FwFixture *fw_fx = nullptr;
int fw_kind = 1;
CFieldsDlg *fw_dlg = nullptr;

class FwDoc : public CResultWindowHost {
public:
  std::vector<CWnd *> windows;
  void AddResultWindow(CWnd *w) override { windows.push_back(w); }
  void RemoveResultWindow(CWnd *w) override {
    for (size_t i = 0; i < windows.size(); ++i)
      if (windows[i] == w) {
        windows.erase(windows.begin() + static_cast<long>(i));
        return;
      }
  }
  BOOL IsActiveDocument() const override { return TRUE; }
  void MakeActiveDocument() override {}
};
FwDoc fw_doc;

// ---- the modal seam ------------------------------------------------------------------------------

std::function<void(CFieldsDlg *)> fw_drive;            // the Fields Properties dialog
std::function<void(CPercentSplitDlg *)> fw_split_drive; // the Percentage Split dialog
std::vector<UINT> fw_prompts;
std::vector<std::string> fw_texts;
std::vector<std::string> fw_unexpected;
int fw_renames = 0;
int fw_print_dialogs = 0;
int fw_helps = 0;
int fw_errors = 0;
int fw_statistics = 0;
std::vector<UINT> fw_popups;
std::vector<std::string> fw_chart_prints;

int fw_hook(AfModalRun *run, int phase, void *) {
  switch (run->kind) {
  case AF_RUN_MESSAGE_BOX:
    dprintf(report_fd, "message %u: %s\n", run->id, run->text ? run->text : "");
    fw_prompts.push_back(run->id);
    fw_texts.push_back(run->text ? run->text : "");
    run->result = (run->type & MB_YESNO) ? IDYES : IDOK;
    return AF_HOOK_ANSWER;
  case AF_RUN_HELP:
    ++fw_helps;
    run->result = 1;
    return AF_HOOK_ANSWER;
  case AF_RUN_PRINT_DIALOG:
    ++fw_print_dialogs; // cancelled
    run->result = 0;
    return AF_HOOK_ANSWER;
  case AF_RUN_POPUP_MENU:
    fw_popups.push_back(run->id); // its first command; nothing chosen
    run->result = 0;
    return AF_HOOK_ANSWER;
  case AF_RUN_DIALOG:
    if (phase == AF_PHASE_BEFORE)
      return AF_HOOK_DRIVE;
    if (run->id == IDD_HC_FIELDS && fw_drive) {
      fw_dlg = static_cast<CFieldsDlg *>(run->wnd);
      fw_drive(fw_dlg);
    } else if (run->id == IDD_HC_PERCENT_SPLIT && fw_split_drive) {
      fw_split_drive(static_cast<CPercentSplitDlg *>(run->wnd));
    } else if (run->id == IDD_HC_RENAME_FIELD) {
      // The Rename Field dialog: " years" added to the name it shows.
      ++fw_renames;
      char name[256] = "";
      ::GetDlgItemTextA(run->hwnd, IDC_HC_RF_NAME, name, sizeof name);
      ::SetDlgItemTextA(run->hwnd, IDC_HC_RF_NAME, (std::string(name) + " years").c_str());
      ::PostMessageA(run->hwnd, WM_COMMAND, IDOK, 0);
    } else if (run->id == IDD_HC_STATISTICS) {
      ++fw_statistics;
      ::PostMessageA(run->hwnd, WM_COMMAND, IDCANCEL, 0);
    } else if (run->id == GX_IDD_PAGE_SETUP) {
      ::PostMessageA(run->hwnd, WM_COMMAND, IDOK, 0); // the grid's page set-up, as it is
    } else if (run->id == FW_IDD_ERROR) {
      ++fw_errors;
      ::PostMessageA(run->hwnd, WM_COMMAND, IDOK, 0);
    } else {
      char text[512] = "";
      ::GetWindowTextA(run->hwnd, text, sizeof text);
      fw_unexpected.push_back(text);
      dprintf(report_fd, "unexpected dialog: %s\n", text);
      ::PostMessageA(run->hwnd, WM_COMMAND, IDOK, 0);
    }
    return AF_HOOK_RUN;
  default:
    return AF_HOOK_RUN;
  }
}

// ---- helpers ------------------------------------------------------------------------------------

void fw_command(CWnd *dlg, int id, int code) {
  HWND control = ::GetDlgItem(dlg->m_hWnd, id);
  dlg->SendMessage(WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

void fw_choose(CWnd *dlg, int id, const char *text) {
  ::SendDlgItemMessageA(dlg->m_hWnd, id, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
  fw_command(dlg, id, CBN_SELCHANGE);
}

GXROWCOL fw_row(CFieldsDlg *dlg, const char *name) {
  for (GXROWCOL r = 1; r <= dlg->m_wndFieldsGrid.GetRowCount(); ++r)
    if (dlg->m_wndFieldsGrid.GetValueRowCol(r, 1) == name)
      return r;
  return 0;
}

void fw_select(CFieldsDlg *dlg, std::vector<const char *> names) {
  CGridWnd &g = dlg->m_wndFieldsGrid;
  g.ClearSelection();
  for (const char *name : names) {
    const GXROWCOL r = fw_row(dlg, name);
    g.SelectRange(GxRange::Cells(r, 0, r, HC_FE_COLUMNS));
    g.SetCurrentCell(r, 1);
  }
  dlg->OnGridSelectionChanged(&g, nullptr, FALSE, FALSE);
}

// A click posted to the grid window and the messages dispatched.
void fw_click_cell(CGridWnd &g, GXROWCOL row, GXROWCOL col) {
  g.ClickCell(row, col);
  wtest_pump_idle(100);
}

std::string fw_column(CGridWnd &g, GXROWCOL col) {
  std::string s;
  for (GXROWCOL r = 1; r <= g.GetRowCount(); ++r)
    s += (r > 1 ? "," : "") + g.GetValueRowCol(r, col);
  return s;
}

void fw_screenshot(CWnd *w, const char *path) {
  wtest_pump_idle(150);
  // Its labels read whole, at this size and at the least it allows.
  std::string stem = path;
  if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".bmp") == 0)
    stem.resize(stem.size() - 4);
  fit::check_readable(w->m_hWnd, stem + "_fit", stem.c_str());
  CHECK(AfSaveWindowBitmap(w->m_hWnd, path));
  dprintf(report_fd, "screenshot: %s\n", path);
}

// One opening of the editor with a driver; the dialog's result.
INT_PTR fw_run(std::function<void(CFieldsDlg *)> drive, BOOL assistant = FALSE, BOOL *next = nullptr) {
  fw_drive = [drive](CFieldsDlg *dlg) {
    drive(dlg);
    ::PostMessageA(dlg->m_hWnd, WM_COMMAND, IDOK, 0);
  };
  CFieldsDlg dlg(nullptr);
  dlg.m_bAssistantMode = assistant;
  INT_PTR result = dlg.DoModal();
  if (next)
    *next = dlg.m_bNextPressed;
  fw_drive = nullptr;
  fw_dlg = nullptr;
  return result;
}

// ---- the checks ---------------------------------------------------------------------------------

void fw_sort_checks() {
  std::string first, second;
  fw_run([&](CFieldsDlg *dlg) {
    CHECK(dlg->m_wndFieldsGrid.GetRowCount() == 4);
    CHECK(dlg->m_wndFieldsGrid.IsColHidden(HC_FE_COLUMNS));
    fw_click_cell(dlg->m_wndFieldsGrid, 0, 2);
    first = fw_column(dlg->m_wndFieldsGrid, 2);
    fw_click_cell(dlg->m_wndFieldsGrid, 0, 2);
    second = fw_column(dlg->m_wndFieldsGrid, 2);
  });
  CHECK(first == "Number,Number,String,String");
  CHECK(second == "String,String,Number,Number");
  std::string again;
  fw_run([&](CFieldsDlg *dlg) { again = fw_column(dlg->m_wndFieldsGrid, 2); });
  CHECK(again == second);
  CHECK(CFieldsDlg::s_nSortColumn == 2 && CFieldsDlg::s_bSortDescending);
  // By name, in the direction last used.
  fw_run([&](CFieldsDlg *dlg) {
    fw_click_cell(dlg->m_wndFieldsGrid, 0, 1);
    CHECK(fw_column(dlg->m_wndFieldsGrid, 1) == "Income,Class,City,Age");
    fw_click_cell(dlg->m_wndFieldsGrid, 0, 1);
    CHECK(fw_column(dlg->m_wndFieldsGrid, 1) == "Age,City,Class,Income");
  });
}

void fw_properties_checks() {
  fw_prompts.clear();
  fw_run([&](CFieldsDlg *dlg) {
    fw_select(dlg, {"City"});
    CHECK(dlg->ControlText(IDC_HC_FD_TYPE) == "String");
    CHECK(dlg->ControlText(IDC_HC_FD_USE) == "Input");
    CHECK(::IsWindowEnabled(::GetDlgItem(dlg->m_hWnd, IDC_HC_FD_MAPPING)));
    dlg->SetDlgItemText(IDC_HC_FD_MAPPING, "cust_id, CustomerId  x");
    fw_command(dlg, IDC_HC_FD_MAPPING, EN_KILLFOCUS);
    CHECK(dlg->ControlText(IDC_HC_FD_MAPPING) == "cust_id, CustomerId, x");
    CHECK(hc_JoinSynonyms(*fw_fx->fs.cityField) == "cust_id, CustomerId, x");
    dlg->SetDlgItemText(IDC_HC_FD_MISSING, "none");
    fw_command(dlg, IDC_HC_FD_MISSING, EN_KILLFOCUS);
    CHECK(fw_fx->fs.cityField->getNuller().getTreatment() == 1);
    CHECK(fw_fx->fs.cityField->getNuller().getNullValue() == "none");
    // Two number inputs.
    fw_select(dlg, {"Income", "Age"});
    CHECK(dlg->ControlText(IDC_HC_FD_TYPE) == "Number");
    CHECK(dlg->ControlText(IDC_HC_FD_USE) == "Input");
    CHECK(!::IsWindowEnabled(::GetDlgItem(dlg->m_hWnd, IDC_HC_FD_MAPPING)));
    CHECK(dlg->ControlText(IDC_HC_FD_MAPPING) == "cust_id, CustomerId, x"); // the field shown before
    fw_choose(dlg, IDC_HC_FD_USE, "Output");
    CHECK(fw_fx->fs.incomeField->getUsage() == HCUsageOutput);
    CHECK(fw_fx->ageField->getUsage() == HCUsageOutput);
    CHECK(dlg->m_wndFieldsGrid.GetValueRowCol(fw_row(dlg, "Income"), 4) == "Output");
    CHECK(dlg->m_wndFieldsGrid.GetValueRowCol(fw_row(dlg, "Age"), 4) == "Output");
    fw_choose(dlg, IDC_HC_FD_USE, "Input");
    CHECK(fw_fx->fs.incomeField->getUsage() == HCUsageInput);
    // Letter search in the Name column: below, then from the top.
    // Keys typed into the grid window: "c" moves to City below, again to
    // Class, again from the top to City; the down arrow moves one row.
    fw_select(dlg, {"Age"});
    auto selected_name = [dlg]() {
      std::vector<GXROWCOL> rows = dlg->m_wndFieldsGrid.GetSelectedRows();
      return rows.size() == 1 ? dlg->m_wndFieldsGrid.GetValueRowCol(rows[0], 1) : std::string("?");
    };
    HWND grid = dlg->m_wndFieldsGrid.GetSafeHwnd();
    ::SetFocus(grid);
    std::string typed;
    for (int k = 0; k < 3; ++k) {
      ::SendMessageA(grid, WM_CHAR, 'c', 1);
      typed += (k ? "," : "") + selected_name();
    }
    CHECK(typed == "City,Class,City");
    ::SendMessageA(grid, WM_KEYDOWN, VK_DOWN, 1);
    CHECK(selected_name() == "Class");
    ::SendMessageA(grid, WM_KEYDOWN, VK_UP, 1);
    CHECK(selected_name() == "City");
    ::SendMessageA(grid, WM_CHAR, 'q', 1); // no such name: the selection stays
    CHECK(selected_name() == "City");
    fw_select(dlg, {"Age"});
    // The header row renames nothing.
    dlg->OnGridDblClkCell(&dlg->m_wndFieldsGrid, 0, 1, 0, CPoint(0, 0));
    CHECK(fw_renames == 0);
    dlg->OnGridDblClkCell(&dlg->m_wndFieldsGrid, fw_row(dlg, "Age"), 1, 0, CPoint(0, 0));
    CHECK(fw_renames == 1);
    CHECK(fw_fx->ageField->getName() == "Age years");
    CHECK(fw_row(dlg, "Age years") != 0);
    fw_fx->ageField->setName("Age");
  });
  CHECK(fw_prompts.empty());
}

void fw_binning_checks() {
  fw_prompts.clear();
  HCField *income = fw_fx->fs.incomeField;
  fw_run([&](CFieldsDlg *dlg) {
    fw_select(dlg, {"Income"});
    CHECK(dlg->IsDlgButtonChecked(IDC_HC_FD_BINS) == BST_UNCHECKED);
    fw_command(dlg, IDC_HC_FD_BINS, BN_CLICKED);
    CHECK(income->getBinner() != nullptr);
    CHECK(dlg->m_wndFieldsGrid.GetValueRowCol(fw_row(dlg, "Income"), 3) == "Y");
    // The settings' default strategy (Equidistributed) gives five real
    // bins at once: none red, every record in one of them.
    CGridWnd &g = dlg->m_wndBinsGrid;
    CHECK(g.GetRowCount() == 5);
    CHECK(g.GetValueRowCol(0, 1) == "Label");
    CHECK(income->getBinner()->getStrategy() == HC_STRATEGY_EQUIDISTRIBUTED);
    CHECK(dlg->ControlText(IDC_HC_FD_STRATEGY) == HC_STRATEGY_EQUIDISTRIBUTED);
    CHECK(dlg->ControlText(IDC_HC_FD_BINS_NUMBER) == "5");
    bool none_red = g.GetRowCount() == 5;
    long in_bins = 0;
    for (GXROWCOL r = 1; r <= g.GetRowCount(); ++r) {
      none_red = none_red && g.ComposeStyleRowCol(r, 2).GetTextColor() != gx_palette_rgb(255, 0, 0);
      in_bins += std::atol(g.GetValueRowCol(r, 5).c_str());
    }
    CHECK(none_red);
    CHECK(in_bins == fw_records);
    fw_screenshot(dlg, FW_UNIX("fields_bins_default.bmp"));

    fw_choose(dlg, IDC_HC_FD_STRATEGY, HC_STRATEGY_EQUIDISTANT);
    CHECK(fw_column(g, 2) == "0,20,40,60,80");
    CHECK(fw_column(g, 3) == "20,40,60,80,100");
    CHECK(g.ComposeStyleRowCol(1, 2).GetTextColor() == gx_palette_rgb(0, 0, 0));
    long sum = 0;
    for (GXROWCOL r = 1; r <= g.GetRowCount(); ++r)
      sum += std::atol(g.GetValueRowCol(r, 5).c_str());
    CHECK(sum == fw_records);
    fw_screenshot(dlg, FW_UNIX("fields_equidistant.bmp"));

    // A Low equal to the current limit changes nothing, not even the strategy.
    g.SetValueRange(GxRange::Cell(2, 2), "20");
    CHECK(dlg->ApplyBinCellEdit(2, 2, TRUE));
    CHECK(income->getBinner()->getStrategy() == HC_STRATEGY_EQUIDISTANT);
    g.SetValueRange(GxRange::Cell(2, 2), "25");
    CHECK(dlg->ApplyBinCellEdit(2, 2, TRUE));
    CHECK(income->getBinner()->getStrategy() == HC_STRATEGY_MANUAL);
    CHECK(dlg->ControlText(IDC_HC_FD_STRATEGY) == HC_STRATEGY_MANUAL);
    CHECK(g.GetValueRowCol(1, 3) == "25"); // the neighbour's upper limit
    // The label edit renames the bin.
    g.SetValueRange(GxRange::Cell(1, 1), "low");
    dlg->ApplyBinCellEdit(1, 1, TRUE);
    RWCString name;
    income->getBinner()->getBinName(0, name);
    CHECK(name == "low");

    // Percentage Split, answered in its dialog: the first column 50 pixels wider.
    std::string split_shown;
    fw_split_drive = [&](CPercentSplitDlg *split) {
      CHECK(split->m_nBins == 5);
      split->OnGridColWidthChanged(&split->m_wndSlider, 1, 1, 100, 150, 1);
      split_shown = split->m_wndSlider.GetValueRowCol(0, 1) + "/" + split->m_wndSlider.GetValueRowCol(0, 5);
      fw_screenshot(split, FW_UNIX("fields_percent_split.bmp"));
      ::PostMessageA(split->m_hWnd, WM_COMMAND, IDOK, 0);
    };
    fw_choose(dlg, IDC_HC_FD_STRATEGY, HC_STRATEGY_PERCENTAGE);
    fw_split_drive = nullptr;
    CHECK(split_shown == "30/10");
    CHECK(income->getBinner()->getStrategyParameters() == "30; 20; 20; 20; 10");
    CHECK(income->getBinner()->getStrategy() == HC_STRATEGY_PERCENTAGE);
    CHECK(dlg->ControlText(IDC_HC_FD_BINS_NUMBER) == "5");

    // 300 bins: 256 and message 418.
    fw_prompts.clear();
    dlg->SetDlgItemText(IDC_HC_FD_BINS_NUMBER, "300");
    fw_command(dlg, IDC_HC_FD_BINS_NUMBER, EN_KILLFOCUS);
    CHECK(dlg->ControlText(IDC_HC_FD_BINS_NUMBER) == "256");
    CHECK((fw_prompts == std::vector<UINT>{IDS_HC_FD_BINS_RANGE}));
    CHECK(income->getBinner()->getBinsNumber() == 256);

    // The zero bin comes first in the grid.
    dlg->SetDlgItemText(IDC_HC_FD_BINS_NUMBER, "3");
    fw_command(dlg, IDC_HC_FD_BINS_NUMBER, EN_KILLFOCUS);
    fw_choose(dlg, IDC_HC_FD_STRATEGY, HC_STRATEGY_EQUIDISTANT);
    fw_command(dlg, IDC_HC_FD_ZERO_BIN, BN_CLICKED);
    CHECK(income->getBinner()->isBinZero());
    CHECK(g.GetRowCount() == 4);
    CHECK(g.GetValueRowCol(1, 1) == "zero");
    CHECK(g.GetValueRowCol(1, 5) == "2"); // 0 is Income of records 0 and 101

    // Unticking removes the binner.
    fw_command(dlg, IDC_HC_FD_BINS, BN_CLICKED);
    CHECK(income->getBinner() == nullptr);
    CHECK(dlg->m_wndFieldsGrid.GetValueRowCol(fw_row(dlg, "Income"), 3) == "N");
  });
  CHECK(fw_unexpected.empty());
}

std::map<std::string, long> fw_counts(CGridWnd &g) {
  std::map<std::string, long> counts;
  for (GXROWCOL r = 1; r <= g.GetRowCount(); ++r)
    counts[g.GetValueRowCol(r, 1)] = std::atol(g.GetValueRowCol(r, 5).c_str());
  return counts;
}

void fw_distribution_checks() {
  fw_prompts.clear();
  fw_run([&](CFieldsDlg *dlg) {
    fw_select(dlg, {"City"});
    CGridWnd &g = dlg->m_wndBinsGrid;
    CHECK(g.GetValueRowCol(0, 1) == "Value");
    CHECK(g.IsColHidden(2) && g.IsColHidden(3));
    CHECK(fw_counts(g) == fw_sqlite_all);
    CHECK(dlg->ControlText(IDC_HC_FD_FOR_VALUE_LABEL) == "Class:");
    CHECK(dlg->ControlText(IDC_HC_FD_FOR_VALUE) == "<- All Values ->");
    fw_screenshot(dlg, FW_UNIX("fields_values.bmp"));
    fw_choose(dlg, IDC_HC_FD_FOR_VALUE, "yes");
    CHECK(fw_counts(g) == fw_sqlite_yes);
    CHECK(dlg->ControlText(IDC_HC_FD_FOR_VALUE) == "yes");
    fw_choose(dlg, IDC_HC_FD_FOR_VALUE, "<- All Values ->");
    CHECK(fw_counts(g) == fw_sqlite_all);
    // "&Statistics..." runs the Statistics dialog, then shows the counts again.
    fw_statistics = 0;
    fw_command(dlg, IDC_HC_FD_STATISTICS, BN_CLICKED);
    CHECK(fw_statistics == 1);
    CHECK(fw_counts(g) == fw_sqlite_all);

    // The cumulative plot ends at the total of its points.
    fw_command(dlg, IDC_HC_FD_PLOT, BN_CLICKED);
    CHECK(dlg->m_pChart->IsWindowVisible() && !g.IsWindowVisible());
    XrtData *data = dlg->m_pChartData;
    CHECK(data != nullptr);
    if (data) {
      double last = 0;
      XrtDataGetYElementIndirect(data, 0, XrtDataGetLastPoint(data, 0), &last);
      CHECK(last == fw_records - fw_sqlite_all.at("-Missing-"));
    }
    fw_screenshot(dlg, FW_UNIX("fields_plot.bmp"));
    fw_command(dlg, IDC_HC_FD_BARS, BN_CLICKED);
    fw_screenshot(dlg, FW_UNIX("fields_bars.bmp"));
    // A right press on the chart shows the chart's popup; with another
    // button held, nothing.
    fw_popups.clear();
    CRect chart;
    dlg->m_pChart->GetClientRect(&chart);
    const LPARAM middle = MAKELPARAM(chart.Width() / 2, chart.Height() / 2);
    dlg->m_pChart->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, middle);
    dlg->m_pChart->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, middle);
    CHECK((fw_popups == std::vector<UINT>{ID_HC_FD_CHART_COPY}));
    fw_prompts.clear();
    fw_command(dlg, ID_HC_FD_CHART_COPY, 0);
    CHECK(fw_prompts.empty());
    fw_command(dlg, ID_HC_FD_CHART_WINDOW, 0);
    CHECK(fw_doc.windows.size() == 1);
    if (!fw_doc.windows.empty())
      fw_doc.windows.back()->SendMessage(WM_COMMAND, IDCANCEL);
    CHECK(fw_doc.windows.empty());
    fw_command(dlg, IDC_HC_FD_GRID, BN_CLICKED);
    CHECK(g.IsWindowVisible() && !dlg->m_pChart->IsWindowVisible());
  });
}


// What the distribution chart shows: its x-axis title, its points' labels
// (blank ones left out) and its number of points.
struct FwChartShown {
  std::string title;
  std::vector<std::string> labels;
  int points = 0;
};

FwChartShown fw_chart_shown(CFieldsDlg *dlg) {
  FwChartShown shown;
  XrtHandle h = dlg->m_pChart ? dlg->m_pChart->m_hChart : nullptr;
  if (!h)
    return shown;
  const char *title = nullptr;
  char **labels = nullptr;
  XrtGetValues(h, XRTN_XAXIS_TITLE, &title, 0);
  XrtGetValues(h, XRTN_POINT_LABELS, &labels, 0);
  shown.title = title ? title : "";
  for (size_t i = 0; labels && labels[i]; ++i)
    if (*labels[i])
      shown.labels.push_back(labels[i]);
  XrtData *data = nullptr;
  XrtGetValues(h, XRTN_DATA, &data, 0);
  shown.points = data ? XrtDataGetLastPoint(data, 0) + 1 : 0;
  return shown;
}

// The fields chosen one after the other in the same editor, as bars and as
// the cumulative plot, before and after binning: the chart's title names
// the field whose values or bins it draws, never an earlier one. The
// expected labels are the fixture's own (Income's least and greatest value,
// City's five names, the binner's bin names); a field without statistics
// (Age) shows its own name over no points, and its grid no earlier rows.
void fw_switch_checks() {
  fw_prompts.clear();
  HCField *income = fw_fx->fs.incomeField;
  const std::vector<std::string> cities = {"Bern", "Lima", "Oslo", "Rome", "Suva"};
  const std::vector<std::string> income_ends = {"0", "100"};
  const std::vector<std::string> city_ends = {"Bern", "Suva"}; // the plot labels its first and last point
  fw_run([&](CFieldsDlg *dlg) {
    struct Step {
      const char *field;
      int display; // the chart kind's button
      const std::vector<std::string> *labels;
    };
    const Step steps[] = {
        {"Income", IDC_HC_FD_BARS, &income_ends}, {"City", IDC_HC_FD_BARS, &cities},
        {"Income", IDC_HC_FD_BARS, &income_ends}, {"City", IDC_HC_FD_PLOT, &city_ends},
        {"Income", IDC_HC_FD_PLOT, &income_ends}, {"City", IDC_HC_FD_BARS, &cities},
    };
    for (const Step &s : steps) {
      fw_select(dlg, {s.field});
      fw_command(dlg, s.display, BN_CLICKED);
      FwChartShown shown = fw_chart_shown(dlg);
      CHECK(shown.title == s.field);
      std::vector<std::string> labels = shown.labels;
      if (s.labels != &income_ends)
        std::sort(labels.begin(), labels.end());
      CHECK(labels == *s.labels);
      CHECK(shown.points > 0);
      if (shown.title != s.field || labels != *s.labels) {
        std::string text;
        for (const std::string &l : shown.labels)
          text += l + "|";
        dprintf(report_fd, "switch to %s: title \"%s\", labels %s\n", s.field, shown.title.c_str(), text.c_str());
      }
    }
    // A field without statistics: its own name, no points, no rows.
    fw_select(dlg, {"Age"});
    FwChartShown none = fw_chart_shown(dlg);
    CHECK(none.title == "Age");
    CHECK(none.labels.empty() && none.points == 0);
    fw_command(dlg, IDC_HC_FD_GRID, BN_CLICKED);
    CHECK(dlg->m_wndBinsGrid.GetRowCount() == 0);
    fw_screenshot(dlg, FW_UNIX("fields_switch_nostats.bmp"));

    // Income binned (equidistant, five bins), shown after binning; then
    // City and Income again.
    fw_select(dlg, {"Income"});
    fw_command(dlg, IDC_HC_FD_BINS, BN_CLICKED);
    fw_choose(dlg, IDC_HC_FD_STRATEGY, HC_STRATEGY_EQUIDISTANT);
    std::vector<std::string> bins;
    if (HCBinner *binner = income->getBinner())
      for (short b = 0; b < binner->getBinsNumber(); ++b) {
        RWCString name;
        binner->getBinName(b, name);
        bins.push_back(name.str());
      }
    CHECK(bins.size() == 5);
    fw_command(dlg, IDC_HC_FD_BARS, BN_CLICKED);
    dlg->CheckDlgButton(IDC_HC_FD_AFTER_BINNING, BST_CHECKED);
    fw_command(dlg, IDC_HC_FD_AFTER_BINNING, BN_CLICKED);
    for (const char *field : {"Income", "City", "Income"}) {
      fw_select(dlg, {field});
      fw_command(dlg, IDC_HC_FD_BARS, BN_CLICKED);
      FwChartShown shown = fw_chart_shown(dlg);
      CHECK(shown.title == field);
      std::vector<std::string> labels = shown.labels;
      if (std::string(field) == "City") {
        std::sort(labels.begin(), labels.end());
        CHECK(labels == cities);
      } else {
        CHECK(labels == bins);
      }
    }
    fw_screenshot(dlg, FW_UNIX("fields_switch_binned.bmp"));
    // Income's binner goes again: the later checks start from no bins.
    fw_command(dlg, IDC_HC_FD_BINS, BN_CLICKED);
    CHECK(income->getBinner() == nullptr);
    fw_command(dlg, IDC_HC_FD_GRID, BN_CLICKED);
  });
  CHECK(fw_prompts.empty());
}

// The group's mixed states, the bounds of the bins count, the spin button,
// 41 bins and the precise mode of the split, the zero bin's label, the
// warning about invalid bins, the clustering study's Use list, resizing,
// printing and help.
void fw_more_checks() {
  fw_prompts.clear();
  fw_texts.clear();
  HCField *income = fw_fx->fs.incomeField;
  HCField *age = fw_fx->ageField;
  fw_run([&](CFieldsDlg *dlg) {
    CGridWnd &g = dlg->m_wndBinsGrid;
    // One binned and one unbinned number field: indeterminate; a click unbins both.
    fw_select(dlg, {"Income"});
    fw_command(dlg, IDC_HC_FD_BINS, BN_CLICKED);
    fw_select(dlg, {"Income", "Age"});
    CHECK(dlg->IsDlgButtonChecked(IDC_HC_FD_BINS) == BST_INDETERMINATE);
    CHECK(dlg->ControlText(IDC_HC_FD_BINS_NUMBER) == "");
    fw_command(dlg, IDC_HC_FD_BINS, BN_CLICKED);
    CHECK(!income->getBinner() && !age->getBinner());
    // An empty bins edit gives 1 and message 418.
    fw_select(dlg, {"Income"});
    fw_command(dlg, IDC_HC_FD_BINS, BN_CLICKED);
    fw_prompts.clear();
    dlg->SetDlgItemText(IDC_HC_FD_BINS_NUMBER, "");
    fw_command(dlg, IDC_HC_FD_BINS_NUMBER, EN_KILLFOCUS);
    CHECK(dlg->ControlText(IDC_HC_FD_BINS_NUMBER) == "1");
    CHECK((fw_prompts == std::vector<UINT>{IDS_HC_FD_BINS_RANGE}));
    CHECK(income->getBinner()->getBinsNumber() == 1);
    // The spin button: up adds one; past 256 message 317 and nothing changes.
    HWND spin = ::GetDlgItem(dlg->m_hWnd, IDC_HC_FD_BINS_SPIN);
    dlg->SendMessage(WM_VSCROLL, SB_LINEUP, reinterpret_cast<LPARAM>(spin));
    CHECK(dlg->ControlText(IDC_HC_FD_BINS_NUMBER) == "2");
    CHECK(income->getBinner()->getBinsNumber() == 2);
    dlg->SetDlgItemText(IDC_HC_FD_BINS_NUMBER, "256");
    fw_prompts.clear();
    dlg->SendMessage(WM_VSCROLL, SB_LINEUP, reinterpret_cast<LPARAM>(spin));
    CHECK((fw_prompts == std::vector<UINT>{IDS_HC_FD_TOO_MANY_BINS}));
    CHECK(dlg->ControlText(IDC_HC_FD_BINS_NUMBER) == "256");
    CHECK(income->getBinner()->getBinsNumber() == 2);
    // 41 bins: the plain message, and the split runs with empty parameters.
    dlg->SetDlgItemText(IDC_HC_FD_BINS_NUMBER, "41");
    fw_command(dlg, IDC_HC_FD_BINS_NUMBER, EN_KILLFOCUS);
    fw_texts.clear();
    fw_errors = 0;
    bool split_shown = false;
    fw_split_drive = [&](CPercentSplitDlg *split) {
      split_shown = true;
      ::PostMessageA(split->m_hWnd, WM_COMMAND, IDCANCEL, 0);
    };
    fw_choose(dlg, IDC_HC_FD_STRATEGY, HC_STRATEGY_PERCENTAGE);
    CHECK(!split_shown);
    CHECK((fw_texts == std::vector<std::string>{"Percentage Split requires < 40 bins"}));
    CHECK(income->getBinner()->getStrategyParameters() == "");
    // 41 bins of 101 values cannot be split evenly: the error dialog, and "Manual".
    CHECK(fw_errors == 1);
    CHECK(income->getBinner()->getStrategy() == HC_STRATEGY_MANUAL);
    CHECK(dlg->ControlText(IDC_HC_FD_STRATEGY) == HC_STRATEGY_MANUAL);
    // The precise mode: 50, 30 and 30 adjusted after Yes.
    dlg->SetDlgItemText(IDC_HC_FD_BINS_NUMBER, "3");
    fw_command(dlg, IDC_HC_FD_BINS_NUMBER, EN_KILLFOCUS);
    fw_prompts.clear();
    std::string slider_shown;
    fw_split_drive = [&](CPercentSplitDlg *split) {
      for (GXROWCOL j = 1; j <= 3; ++j)
        slider_shown += (j > 1 ? "/" : "") + split->m_wndSlider.GetValueRowCol(0, j);
      split->OnToggleMode();
      CHECK(split->m_pEdits.size() == 3);
      CString mode;
      split->m_btnMode.GetWindowText(mode);
      CHECK(mode == "&Slider...");
      const char *values[3] = {"50", "30", "30"};
      for (size_t k = 0; k < split->m_pEdits.size() && k < 3; ++k)
        split->m_pEdits[k]->SetWindowText(values[k]);
      fw_screenshot(split, FW_UNIX("fields_percent_precise.bmp"));
      ::PostMessageA(split->m_hWnd, WM_COMMAND, IDOK, 0);
    };
    fw_choose(dlg, IDC_HC_FD_STRATEGY, HC_STRATEGY_PERCENTAGE);
    fw_split_drive = nullptr;
    CHECK(slider_shown == "33/33/34"); // the default text of 3 bins
    CHECK((fw_prompts == std::vector<UINT>{IDS_HC_FD_SPLIT_TOTAL}));
    CHECK(income->getBinner()->getStrategyParameters() == "50.00; 30.00; 20.00");
    // The zero bin's row renames the zero bin; the next row bin 0.
    fw_command(dlg, IDC_HC_FD_ZERO_BIN, BN_CLICKED);
    g.SetValueRange(GxRange::Cell(1, 1), "nothing");
    dlg->ApplyBinCellEdit(1, 1, TRUE);
    g.SetValueRange(GxRange::Cell(2, 1), "first");
    dlg->ApplyBinCellEdit(2, 1, TRUE);
    RWCString zero, first;
    income->getBinner()->getBinZeroName(zero);
    income->getBinner()->getBinName(0, first);
    CHECK(zero == "nothing" && first == "first");
    CHECK(g.GetValueRowCol(1, 1) == "nothing");
    // Invalid manual bins: message 416 when another field is clicked.
    g.SetValueRange(GxRange::Cell(2, 3), "-5");
    dlg->ApplyBinCellEdit(2, 3, TRUE);
    CHECK(g.ComposeStyleRowCol(2, 2).GetTextColor() == gx_palette_rgb(255, 0, 0));
    fw_click_cell(dlg->m_wndFieldsGrid, fw_row(dlg, "Income"), 1);
    CHECK(dlg->m_nSelectedRow == static_cast<int>(fw_row(dlg, "Income")));
    CHECK(::IsWindowEnabled(::GetDlgItem(dlg->m_hWnd, IDC_HC_FD_BINS)));
    fw_prompts.clear();
    fw_click_cell(dlg->m_wndFieldsGrid, fw_row(dlg, "City"), 1);
    CHECK((fw_prompts == std::vector<UINT>{IDS_HC_FD_BAD_BINS}));
    CHECK(dlg->ControlText(IDC_HC_FD_TYPE) == "String");
    CHECK(!::IsWindowEnabled(::GetDlgItem(dlg->m_hWnd, IDC_HC_FD_BINS))); // a string field
    // Nothing of Income's binning stays in the group.
    CHECK(dlg->ControlText(IDC_HC_FD_BINS_NUMBER).IsEmpty());
    CHECK(dlg->ControlText(IDC_HC_FD_STRATEGY).IsEmpty());
    CHECK(dlg->IsDlgButtonChecked(IDC_HC_FD_BINS) == BST_UNCHECKED);
    fw_command(dlg, IDC_HC_FD_BINS, BN_CLICKED); // even so: a string field is not binned
    CHECK(!fw_fx->fs.cityField->getBinner());
    CHECK(dlg->m_wndFieldsGrid.GetValueRowCol(fw_row(dlg, "City"), 3) == " - ");
    fw_select(dlg, {"Income"});
    fw_command(dlg, IDC_HC_FD_BINS, BN_CLICKED);
    CHECK(!income->getBinner());

    // Resizing: the grids widen with the client and grow by the height; the
    // buttons move down.
    CRect client, grid_before, close_before;
    dlg->GetClientRect(&client);
    dlg->m_wndFieldsGrid.GetWindowRect(&grid_before);
    ::GetWindowRect(::GetDlgItem(dlg->m_hWnd, IDOK), &close_before);
    CRect w;
    dlg->GetWindowRect(&w);
    dlg->MoveWindow(0, 0, w.Width() + 100, w.Height() + 40); // still on the 1024 x 768 screen
    CRect grid_after, close_after;
    dlg->m_wndFieldsGrid.GetWindowRect(&grid_after);
    ::GetWindowRect(::GetDlgItem(dlg->m_hWnd, IDOK), &close_after);
    CHECK(grid_after.Height() == grid_before.Height() + 40);
    CRect client_after;
    dlg->GetClientRect(&client_after);
    const double r = static_cast<double>(client_after.Width()) / client.Width();
    CHECK(std::abs(grid_after.Width() - grid_before.Width() * r) <= 2.0);
    dprintf(report_fd, "resized: client %d -> %d, grid %d -> %d\n", client.Width(), client_after.Width(),
            grid_before.Width(), grid_after.Width());
    CHECK(close_after.top == close_before.top + 40);
    fw_screenshot(dlg, FW_UNIX("fields_resized.bmp"));
    MINMAXINFO mmi = {};
    dlg->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    CHECK(mmi.ptMinTrackSize.x == dlg->m_nMinWidth && mmi.ptMinTrackSize.y == dlg->m_nMinHeight);

    // Printing: message 414, then the fields list's and the grid's print dialogs.
    fw_prompts.clear();
    fw_print_dialogs = 0;
    fw_command(dlg, IDC_HC_FD_PRINT, BN_CLICKED);
    CHECK((fw_prompts == std::vector<UINT>{IDS_HC_FD_PRINT_TWO}));
    CHECK(fw_print_dialogs == 2);
    // With the chart shown: the fields list's print dialog, then the chart
    // printed with the list's title.
    fw_select(dlg, {"City"});
    fw_command(dlg, IDC_HC_FD_BARS, BN_CLICKED);
    fw_prompts.clear();
    fw_print_dialogs = 0;
    fw_chart_prints.clear();
    fw_command(dlg, IDC_HC_FD_PRINT, BN_CLICKED);
    CHECK((fw_prompts == std::vector<UINT>{IDS_HC_FD_PRINT_TWO}));
    CHECK(fw_print_dialogs == 1);
    CHECK((fw_chart_prints == std::vector<std::string>{"Fields list"}));
    fw_command(dlg, IDC_HC_FD_GRID, BN_CLICKED);
    fw_helps = 0;
    fw_command(dlg, IDC_HC_FD_HELP, BN_CLICKED);
    const long refused = std::count(fw_prompts.begin(), fw_prompts.end(), 61703u); // no help file here
    CHECK(fw_helps + refused == 1);
  });
  // A study of the clustering assistant: "Clustering" is item 3 of the Use list.
  fw_kind = 2;
  age->setView(2);
  age->setUsage(HCUsageIgnored, 0);
  fw_run([&](CFieldsDlg *dlg) {
    CHECK(::SendDlgItemMessageA(dlg->m_hWnd, IDC_HC_FD_USE, CB_GETCOUNT, 0, 0) == 4);
    char item[32] = "";
    ::SendDlgItemMessageA(dlg->m_hWnd, IDC_HC_FD_USE, CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(item));
    CHECK(std::string(item) == "Clustering");
    CHECK(dlg->m_wndFieldsGrid.GetValueRowCol(fw_row(dlg, "Age"), 4) == "Clustering");
    fw_select(dlg, {"Age"});
    CHECK(dlg->ControlText(IDC_HC_FD_USE) == "Clustering");
  });
  fw_kind = 1;
  age->setView(HC_VIEW_SOURCE);
  age->setUsage(HCUsageInput, 0);
}

void fw_next_checks() {
  BOOL next = FALSE;
  bool shown = false;
  CFieldsDlg::s_rcLastPosition = CRect(0, 0, 0, 0);
  fw_drive = [&](CFieldsDlg *dlg) {
    shown = ::IsWindowVisible(::GetDlgItem(dlg->m_hWnd, IDC_HC_FD_NEXT)) != 0;
    fw_screenshot(dlg, FW_UNIX("fields_assistant.bmp"));
    ::PostMessageA(dlg->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_HC_FD_NEXT, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dlg->m_hWnd, IDC_HC_FD_NEXT)));
  };
  CHECK(HcRunFieldsEditor(nullptr, TRUE, &next) == IDOK);
  fw_drive = nullptr;
  CHECK(shown);
  CHECK(next);
  CHECK(!CFieldsDlg::s_rcLastPosition.IsRectEmpty());
  // Esc: IDCANCEL, the flag stays clear.
  fw_drive = [](CFieldsDlg *d) { ::PostMessageA(d->m_hWnd, WM_COMMAND, IDCANCEL, 0); };
  CFieldsDlg esc(nullptr);
  CHECK(esc.DoModal() == IDCANCEL);
  CHECK(!esc.m_bNextPressed);
  fw_drive = nullptr;
}


// ---- the program, driven by a script ---------------------------------------------------------------

// "&Fields..." of the program on a study saved with its statistics: the
// dialog opens with the fields, a header click and a row click work, Close
// ends it.
void fw_program_checks() {
  WtScratch scratch;
  if (!scratch.Make("wtest_fields")) {
    CHECK(!"no scratch folder");
    return;
  }
  const std::string root = scratch.dir, app = root + "/app", study_dir = root + "/study";
  CHECK(scratch.MakeDir(app) && scratch.MakeDir(study_dir));
  scratch.Write(root + "/win.ini", "[Halcyra]\nHC Directory=" + test_support::dos_path(app) + "\n");
  scratch.Write(app + "/halcyra.app", "Name\tValue\r\nWelcomeAtStartup\t0\r\n");
  {
    FwFixture fx;
    fx.fs.study.setPath((study_dir + "/").c_str());
    CHECK(fx.fs.study.save() == 0);
  }
  scratch.Write(study_dir + "/Fields.hcs", std::string(12, '\0'));
  const std::string script = root + "/script.txt";
  scratch.Write(script, "wait 500\n"
                   + wtest_command(ID_HC_FIELDS) +
                   "wait 800\n"
                   "dump " + root + "/fields.txt\n"
                   "screenshot " FW_UNIX("fields_program_open.bmp") "\n"
                   "cell 1040 0 2\n"
                   "wait 300\n"
                   "cell 1040 1 1\n"
                   "wait 500\n"
                   "screenshot " FW_UNIX("fields_program.bmp") "\n"
                   "dump " + root + "/clicked.txt\n"
                   "click 1\n"
                   "wait 300\n"
                   "answer * 7\n"
                   "close\n"
                   "wait 2000\n");
  const std::string command = "cd " + root + " && HALCYRA_PROFILE=" + root + "/win.ini APPFRAME_SCRIPT=" +
                              script + " " HALCYRA_EXE " '" + test_support::dos_path(study_dir + "/Fields.hcs") + "' >" + root +
                              "/run.log 2>&1; echo $?";
  const std::string code = wtest_command_output(command);
  CHECK(std::atoi(code.c_str()) == 0);
  const std::string opened = test_support::file_bytes(root + "/fields.txt"), clicked = test_support::file_bytes(root + "/clicked.txt");
  CHECK(opened.find("window \"Fields Properties\"") != std::string::npos);
  CHECK(clicked.find("window \"Fields Properties\"") != std::string::npos);
  // The first row after sorting by type is a number field: Bins enabled,
  // and the accountant's output field names the For Value list.
  CHECK(clicked.find("1119 ComboBox 0 \"Number\"") != std::string::npos);
  CHECK(clicked.find("1024 Button 0 \"Bins\"") != std::string::npos);
  CHECK(clicked.find("1155 Static 0 \"Class:\"") != std::string::npos);
  if (wtest::failures || std::getenv("FW_SHOW_DUMPS"))
    dprintf(report_fd, "opened:\n%s\nclicked:\n%s\nlog:\n%s\n", opened.c_str(), clicked.c_str(),
            test_support::file_bytes(root + "/run.log").c_str());
  dprintf(report_fd, "screenshot: %s\n", FW_UNIX("fields_program.bmp"));
  scratch.RemoveDir(study_dir);
  scratch.RemoveDir(app);
  scratch.RemoveDir(root);
}

class FwTestApp : public CWinApp {
public:
  FwTestApp() : CWinApp("Field editor checks") {}
  BOOL InitInstance() override {
    GxInitLibrary(0x0420);
    if (std::system("mkdir -p '" TEST_ARTEFACT_DIR "'") != 0)
      dprintf(report_fd, "no artefact folder\n");
    AfSetModalHook(fw_hook, nullptr);
    {
      FwFixture fx;
      fw_fx = &fx;
      HcFieldsServices s;
      s.study = []() { return &fw_fx->fs.study; };
      s.assistant_kind = []() { return fw_kind; };
      s.settings = []() { return &fw_fx->fs.settings; };
      s.document = []() -> CResultWindowHost * { return &fw_doc; };
      s.print_chart = [](CChart2D *chart, const RWCString &title) {
        fw_chart_prints.push_back(chart && chart->m_hChart ? title.str() : "no chart");
      };
      HcSetFieldsServices(s);
      HcTaskServices tasks; // the embedded Statistics dialog's study
      tasks.study = []() { return &fw_fx->fs.study; };
      tasks.settings = []() { return &fw_fx->fs.settings; };
      HcSetTaskServices(tasks);
      fw_sort_checks();
      dprintf(report_fd, "sorting checked\n");
      fw_properties_checks();
      dprintf(report_fd, "properties checked\n");
      fw_binning_checks();
      dprintf(report_fd, "binning checked\n");
      fw_distribution_checks();
      dprintf(report_fd, "distribution checked\n");
      fw_switch_checks();
      dprintf(report_fd, "field switches checked\n");
      fw_more_checks();
      dprintf(report_fd, "more binning, layout and printing checked\n");
      fw_next_checks();
      dprintf(report_fd, "assistant mode checked\n");
      CHECK(fw_unexpected.empty());
      HcSetFieldsServices(HcFieldsServices{});
      HcSetTaskServices(HcTaskServices{});
      fw_fx = nullptr;
    }
    AfSetModalHook(nullptr, nullptr);
    fw_program_checks();
    dprintf(report_fd, "the program's command checked\n");
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_halcyra_fields", wtest::failures);
    return wtest::failures ? 1 : 0;
  }
};

FwTestApp fields_app;

} // namespace
