// The Understanding View window under Xvfb, on a model taught Age, Sex and
// Code (120 values) against Risk: the seven style views listed at first
// opening, Apply running the task once and a second Apply only
// redisplaying, grid groups with borders and at most two rows per output
// at limit 2, the grid and the 2D chart printed to "FILE:", a report page
// that xmllint reads, all Show cells off giving five columns, one input
// giving 2D labels without the field name, over 100 input values giving
// message 209 and 100 columns, each default view's filter, "Required View"
// locking Freq at "100", a typed style view name becoming view 8, the
// default view shown at first opening, the point label, Transpose, the
// display switch without a task, Surface kept over a fill, the view as an
// assistant's step, and closing study A's window while study B is active
// leaving B untouched and A's table gone. Then, on penguin-like
// measurements with missing values ("NA", never-binned number fields), a
// field's chart whose legend names only that field's relations, a
// conjunction with every premise from the field's own value on, in the
// order of the Impact column. Screenshots of the grid, 2D and 3D displays
// are kept.
#include "hcunderdlg.h"
#include "hcunderview.h"
#include "hcreportdlg.h"
#include "hcreportres.h"
#include "gxwnd.h"

#include "hcdiscovery.h"
#include "hcexample.h"
#include "hcfield.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcsettings.h"
#include "hcstudy.h"

#include "../../../gui/wtest_util.h"
#include "wtest_fit.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;

struct UwAnswers {
  std::vector<std::string> boxes;
  std::vector<UINT> dialogs;
  int print_dialogs = 0;
  std::string save_path; // the file of a print to "FILE:"
  std::function<void(HWND)> modal_body;
} uw_answers;

int uw_hook(AfModalRun *run, int phase, void *) {
  switch (run->kind) {
  case AF_RUN_MESSAGE_BOX:
    uw_answers.boxes.push_back(run->text);
    run->result = IDOK;
    return AF_HOOK_ANSWER;
  case AF_RUN_DIALOG:
    if (run->id == IDD_HC_REPORT_INFO) {
      // The report-information dialog runs and is closed with OK.
      if (phase == AF_PHASE_BEFORE)
        return AF_HOOK_DRIVE;
      uw_answers.dialogs.push_back(run->id);
      PostMessageA(run->hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      return AF_HOOK_RUN;
    }
    if (run->id == IDD_HC_UNDERSTANDING && uw_answers.modal_body) {
      // The view as an assistant's step: the body works on the open window.
      if (phase == AF_PHASE_BEFORE)
        return AF_HOOK_DRIVE;
      uw_answers.modal_body(run->hwnd);
      return AF_HOOK_RUN;
    }
    uw_answers.dialogs.push_back(run->id);
    run->result = IDOK;
    return AF_HOOK_ANSWER;
  case AF_RUN_PRINT_DIALOG:
    uw_answers.print_dialogs++;
    run->result = IDOK;
    return AF_HOOK_ANSWER;
  case AF_RUN_FILE_DIALOG:
    run->answer_text = uw_answers.save_path;
    run->result = uw_answers.save_path.empty() ? IDCANCEL : IDOK;
    return AF_HOOK_ANSWER;
  default:
    run->result = IDCANCEL;
    return AF_HOOK_ANSWER;
  }
}

// The pages of a PostScript file and its text.
size_t uw_pages(const std::string &ps) {
  std::string boxes = wtest_command_output("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox '" + ps + "' 2>&1");
  size_t n = 0;
  for (size_t at = boxes.find("%%HiResBoundingBox:"); at != std::string::npos;
       at = boxes.find("%%HiResBoundingBox:", at + 1))
    ++n;
  return n;
}

// A study document as the view sees it.
class UwDoc : public CResultWindowHost {
public:
  std::vector<CWnd *> windows;
  int removed = 0;
  static UwDoc *active;
  void AddResultWindow(CWnd *w) override { windows.push_back(w); }
  void RemoveResultWindow(CWnd *w) override {
    for (size_t i = 0; i < windows.size(); ++i)
      if (windows[i] == w) {
        windows.erase(windows.begin() + static_cast<long>(i));
        ++removed;
        return;
      }
  }
  BOOL IsActiveDocument() const override { return active == this; }
  void MakeActiveDocument() override { active = this; }
};
UwDoc *UwDoc::active = nullptr;

HCAppSettings uw_settings;
HCStudyManager *uw_active_study = nullptr;

HCStudyManager *uw_study() { return uw_active_study; }
HCStudyManager *uw_report_study(void *) { return uw_active_study; }
HCAppSettings *uw_get_settings() { return &uw_settings; }
CResultWindowHost *uw_document() { return UwDoc::active; }

// An atom's error chain as "place code detail text" records.
std::string uw_error(const HCAtom &atom) {
  std::string out;
  for (HCError *e = atom.getError(); e; e = e->getRelatedError())
    out += std::to_string(e->getPlace()) + " " + std::to_string(e->getErrorId()) + " " +
           std::to_string(e->getDetail()) + " " + e->getText().data() + "; ";
  return out.empty() ? "none" : out;
}

// A memory table of the study over the fields, made and empty.
HCLogicalDataSource *uw_table(HCStudyManager &study, const char *name, std::initializer_list<long> fields) {
  HCLogicalDataSource *lds = study.getLDS(name, 1);
  lds->createOfType(HCDsr::Memory);
  HCINT32Array map;
  for (long id : fields)
    map.insert(static_cast<INT32>(id));
  lds->setMapping(map);
  lds->createTable();
  return lds;
}

// A model of the study taught the table's rows by a discovery job.
HCModel *uw_teach(HCStudyManager &study, HCLogicalDataSource *lds, const char *name) {
  HCModel *model = study.createModel();
  model->setName(name);
  HCDiscoveryJob *teach = HCDiscoveryJob::create();
  long id = -1;
  study.addJob(teach, id);
  teach->setModel(model);
  teach->setInputLDS(lds);
  long rc = teach->run();
  CHECK(rc == 0);
  if (rc != 0)
    dprintf(report_fd, "teach: %s (%s)\n", uw_error(*teach).c_str(), model->getPlxName().data());
  return model;
}

// A study in dir with Age, Sex, Code and the output Risk, and a model
// taught 240 examples: Risk follows Age, Sex only shifts it, Code is noise.
HCModel *uw_model(HCStudyManager &study, const std::string &dir) {
  mkdir(TEST_ARTEFACT_DIR, 0777);
  mkdir(dir.c_str(), 0777);
  CHECK(study.setPath(dir.c_str()) == 0);
  study.setDefaultSettings(&uw_settings);
  HCTopic *topic = study.getTopic();
  long age = -1, sex = -1, code = -1, risk = -1;
  topic->generateStringField(age, "Age", 1, HC_VIEW_SOURCE);
  topic->generateStringField(sex, "Sex", 1, HC_VIEW_SOURCE);
  topic->generateStringField(code, "Code", 1, HC_VIEW_SOURCE);
  topic->generateStringField(risk, "Risk", 1, HC_VIEW_SOURCE);
  topic->setFieldUsage(risk, HCUsageOutput);
  HCLogicalDataSource *lds = uw_table(study, "people", {age, sex, code, risk});
  HCLogicalDataSourceIterator it(*lds, 0);
  it.open(HCLogicalDataSourceIterator::Insert);
  static const char *const ages[3] = {"young", "middle", "old"};
  static const char *const risks[3] = {"low", "mid", "high"};
  for (int i = 0; i < 240; ++i) {
    int a = i % 3, s = (i / 3) % 2;
    int r = a;
    if (s == 1 && a == 1 && i % 5 == 0)
      r = 2;
    HCExample ex;
    ex.add(HCValue(age, ages[a], ""));
    ex.add(HCValue(sex, s ? "m" : "f", ""));
    ex.add(HCValue(code, ("c" + std::to_string(i % 120)).c_str(), ""));
    ex.add(HCValue(risk, risks[r], ""));
    it.add(ex);
  }
  it.close();
  return uw_teach(study, lds, "risk model");
}

// A study in dir with 344 penguin-like rows of our own making: island,
// bill length and depth, flipper length and body mass (number fields, never
// binned), sex, and the output species. Rows 3 and 339 miss every
// measurement and the sex ("NA"), nine more only the sex.
HCModel *uw_penguins(HCStudyManager &study, const std::string &dir) {
  mkdir(dir.c_str(), 0777);
  CHECK(study.setPath(dir.c_str()) == 0);
  study.setDefaultSettings(&uw_settings);
  HCTopic *topic = study.getTopic();
  long island = -1, bill = -1, depth = -1, flipper = -1, mass = -1, sex = -1, species = -1;
  topic->generateStringField(island, "island", 1, HC_VIEW_SOURCE);
  topic->generateNumericField(bill, "bill_length_mm", 1, HC_VIEW_SOURCE);
  topic->generateNumericField(depth, "bill_depth_mm", 1, HC_VIEW_SOURCE);
  topic->generateNumericField(flipper, "flipper_length_mm", 1, HC_VIEW_SOURCE);
  topic->generateNumericField(mass, "body_mass_g", 1, HC_VIEW_SOURCE);
  topic->generateStringField(sex, "sex", 1, HC_VIEW_SOURCE);
  topic->generateStringField(species, "species", 1, HC_VIEW_SOURCE);
  topic->setFieldUsage(species, HCUsageOutput);
  HCLogicalDataSource *lds = uw_table(study, "penguins", {island, bill, depth, flipper, mass, sex, species});
  HCLogicalDataSourceIterator it(*lds, 0);
  it.open(HCLogicalDataSourceIterator::Insert);
  uint32_t seed = 20261218u;
  auto uniform = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / 16777216.0;
  };
  // About normal: the sum of four uniforms, centred and scaled.
  auto normal = [&](double mean, double sd) {
    double sum = uniform() + uniform() + uniform() + uniform();
    return mean + (sum - 2.0) * 1.7320508 * sd;
  };
  struct Kind {
    const char *name;
    int rows;
    double bill, bill_sd, depth, depth_sd, flipper, flipper_sd, mass, mass_sd;
  };
  static const Kind kinds[3] = {{"Adelie", 152, 38.8, 2.7, 18.3, 1.2, 190, 6.5, 3700, 460},
                                {"Chinstrap", 68, 48.8, 3.3, 18.4, 1.1, 196, 7.1, 3733, 384},
                                {"Gentoo", 124, 47.5, 3.1, 15.0, 1.0, 217, 6.5, 5076, 504}};
  static const int no_sex[] = {3, 8, 9, 10, 11, 47, 246, 286, 324, 336, 339};
  int row = 0;
  for (const Kind &k : kinds) {
    for (int i = 0; i < k.rows; ++i, ++row) {
      bool gone = row == 3 || row == 339;
      bool sexless = std::find(std::begin(no_sex), std::end(no_sex), row) != std::end(no_sex);
      const char *where = k.name[0] == 'C' ? "Dream" : k.name[0] == 'G' ? "Biscoe"
                          : i % 3 == 0                ? "Torgersen"
                          : i % 3 == 1                ? "Biscoe"
                                                      : "Dream";
      char b[32], d[32], f[32], m[32];
      std::snprintf(b, sizeof b, "%.1f", normal(k.bill, k.bill_sd));
      std::snprintf(d, sizeof d, "%.1f", normal(k.depth, k.depth_sd));
      std::snprintf(f, sizeof f, "%.0f", normal(k.flipper, k.flipper_sd));
      std::snprintf(m, sizeof m, "%.0f", 25.0 * std::round(normal(k.mass, k.mass_sd) / 25.0));
      HCExample ex;
      ex.add(HCValue(island, where, ""));
      ex.add(HCValue(bill, gone ? "NA" : b, ""));
      ex.add(HCValue(depth, gone ? "NA" : d, ""));
      ex.add(HCValue(flipper, gone ? "NA" : f, ""));
      ex.add(HCValue(mass, gone ? "NA" : m, ""));
      ex.add(HCValue(sex, sexless ? "NA" : i % 2 ? "female" : "male", ""));
      ex.add(HCValue(species, k.name, ""));
      it.add(ex);
    }
  }
  it.close();
  return uw_teach(study, lds, "penguin model");
}

std::vector<std::string> uw_column(GxGridCore &g, GXROWCOL col) {
  std::vector<std::string> out;
  for (GXROWCOL r = 1; r <= g.GetRowCount(); ++r)
    out.push_back(g.GetValueRowCol(r, col));
  return out;
}

// A control's notification as the control sends it.
void uw_notify(CUnderstandingDlg *dlg, int id, int code) {
  dlg->SendMessage(WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(::GetDlgItem(dlg->m_hWnd, id)));
  wtest_pump_idle(30);
}
void uw_click(CUnderstandingDlg *dlg, int id) { uw_notify(dlg, id, BN_CLICKED); }
// The user's click on "Chart" or "Grid".
void uw_display(CUnderstandingDlg *dlg, bool chart) {
  dlg->CheckDlgButton(IDC_UV_CHART, chart ? 1 : 0);
  dlg->CheckDlgButton(IDC_UV_GRID, chart ? 0 : 1);
  uw_click(dlg, chart ? IDC_UV_CHART : IDC_UV_GRID);
}

void uw_set_cells(GxGridCore &g, GXROWCOL col, const char *value) {
  bool ro = g.IsReadOnly();
  g.SetReadOnly(false);
  for (GXROWCOL r = 1; r <= 3; ++r) {
    GxStyle s = g.GetCellStyle(r, col);
    s.SetValue(value);
    g.SetStyleRange(GxRange::Cell(r, col), s);
  }
  g.SetReadOnly(ro);
}

void uw_select(CListBox &list, std::vector<int> items) {
  list.SetSel(-1, FALSE);
  for (int i : items)
    list.SetSel(i, TRUE);
}

// The output value at item out alone, the chart display, Transpose on or
// off, and Apply.
void uw_chart_of(CUnderstandingDlg *dlg, int out, bool transpose) {
  uw_select(dlg->m_wndOutputList, {out});
  uw_notify(dlg, IDC_UV_OUTPUTS, LBN_SELCHANGE);
  dlg->CheckRadioButton(IDC_UV_CHART, IDC_UV_GRID, IDC_UV_CHART);
  uw_click(dlg, IDC_UV_CHART);
  dlg->m_bTranspose = transpose;
  dlg->CheckDlgButton(IDC_UV_TRANSPOSE, transpose ? 1 : 0);
  uw_click(dlg, IDC_UV_APPLY);
}

// Each default view's filter, applied in grid display: every row shown
// has the type and required state the view asks for. A function of its own:
// the checks before it print through the system's PostScript driver, which
// wants the stack that a larger caller's frame would take.
__attribute__((noinline)) void uw_view_checks(CUnderstandingDlg *dlg) {
  GxGridCore &grid = dlg->m_wndResultGrid;
  struct UwViewCase {
    int item;
    const char *type;     // the Type every row has ("*": any but Irrelevant)
    bool required;        // Required is "Yes" or "Maybe"
    bool conjunction;     // Conjunction is not empty
  };
  const UwViewCase view_cases[] = {{1, "*", true, false}, {2, "*", false, true}, {3, "Specific", false, false},
                                   {4, "Irrelevant", false, false}, {0, "*", false, false}};
  for (const UwViewCase &c : view_cases) {
    dlg->m_wndViewCombo.SetCurSel(c.item);
    uw_notify(dlg, IDC_UV_VIEW, CBN_SELCHANGE);
    uw_display(dlg, false);
    int runs = dlg->m_nRuns;
    uw_click(dlg, IDC_UV_APPLY);
    CHECK(dlg->m_nRuns == runs + 1);
    int shown = 0;
    for (GXROWCOL r = 1; r <= grid.GetRowCount(); ++r) {
      std::string first = grid.GetValueRowCol(r, 1);
      if (first == "No qualifying criteria")
        break;
      ++shown;
      std::string required = grid.GetValueRowCol(r, 3);
      if (c.required)
        CHECK(required == "Yes" || required == "Maybe");
      if (c.conjunction)
        CHECK(!first.empty());
    }
    // The type is not a grid column: read it from the result table.
    int wrong = 0, rows = 0;
    hc_UvReadTable(*dlg->m_pResultTable, dlg->m_sortKeys, 1, [&](const HcUvRow &r) {
      ++rows;
      bool ok = std::string(c.type) == "*" ? r.cell[HC_UV_TYPE] != "Irrelevant" : r.cell[HC_UV_TYPE] == c.type;
      wrong += ok ? 0 : 1;
      if (!ok)
        dprintf(report_fd, "unexpected: %s | %s | type '%s' req '%s' freq '%s' conj '%s'\n", r.cell[0].c_str(),
                r.cell[1].c_str(), r.cell[HC_UV_TYPE].c_str(), r.cell[HC_UV_REQ].c_str(), r.cell[HC_UV_FREQ].c_str(),
                r.cell[HC_UV_CONJ].c_str());
    }, nullptr);
    CHECK(wrong == 0);
    dprintf(report_fd, "view %d: %d relations, %d rows shown, explicit %d sel %d (%s)\n", c.item, rows, shown,
            dlg->m_bExplicit, dlg->m_nExplicitSel, dlg->m_strDescription.data());
  }

}

// The view opened with "nDefaultDiscoveryView" 1 and "bDiscoApply" 0: the
// first input and output selected and the 2D chart shown at once; a second
// click on the only selected input clears it; Chart to Grid redisplays
// without a task; Surface chosen before Apply comes back after the fill;
// the pointer on a bar shows its value and off it removes it; Transpose
// exchanges point and set labels. Then the view as an assistant's step:
// Next> and Close.
__attribute__((noinline)) void uw_opening_checks(HCModel *model, CResultWindowHost *doc) {
  uw_settings.setIntSetting(RWCString("nDefaultDiscoveryView"), 1);
  uw_settings.setIntSetting(RWCString("bDiscoApply"), 0);
  auto *dlg = new CUnderstandingDlg(0, model, doc, nullptr);
  CHECK(dlg->m_hWnd != nullptr);
  if (!dlg->m_hWnd)
    return;
  dlg->ShowWindow(SW_SHOW);
  wtest_pump_idle(100);
  CHECK(dlg->m_nRuns == 1);
  CHECK(!dlg->m_bApplyOnShow);
  CHECK(dlg->m_nDisplay == 0 && dlg->m_b2D);
  CHECK(dlg->m_wndInputList.GetSel(0) > 0 && dlg->m_wndOutputList.GetSel(0) > 0);
  CHECK(dlg->m_pChart2D->IsWindowVisible());
  // Opened with Transpose: sets are the inputs' values.
  char **sets = nullptr, **points = nullptr;
  XrtGetValues(dlg->m_pChart2D->m_hChart, static_cast<int>(XRTN_SET_LABELS), &sets,
               static_cast<int>(XRTN_POINT_LABELS), &points, 0);
  CHECK(sets && points && sets[0] && points[0] && std::string(points[0]) == "Impact");

  // The pointer on the first bar: its value with two decimals; far off: none.
  XrtPickResult where = {};
  if (XrtUnpick(dlg->m_pChart2D->m_hChart, 1, 0, 0, &where) == 0) {
    POINT on = {where.x, where.y};
    dlg->SendMessage(XRT_MSG_POINTER, 0, reinterpret_cast<LPARAM>(&on));
    CHECK(dlg->m_pPointLabel != nullptr && dlg->m_nLabelSet == 0 && dlg->m_nLabelPoint == 0);
    POINT off = {1, 1};
    dlg->SendMessage(XRT_MSG_POINTER, 0, reinterpret_cast<LPARAM>(&off));
    CHECK(dlg->m_pPointLabel == nullptr);
  } else {
    CHECK(!"the first point is not drawn");
  }

  // Transpose off: the measures become the sets again.
  dlg->CheckDlgButton(IDC_UV_TRANSPOSE, 0);
  dlg->m_bTranspose = FALSE;
  uw_click(dlg, IDC_UV_TRANSPOSE);
  XrtGetValues(dlg->m_pChart2D->m_hChart, static_cast<int>(XRTN_SET_LABELS), &sets, 0);
  CHECK(sets && sets[0] && std::string(sets[0]) == "Impact");

  // The only selected input clicked again: the selection is cleared.
  dlg->m_wndInputList.SetSel(0, TRUE);
  uw_notify(dlg, IDC_UV_INPUTS, LBN_SELCHANGE);
  CHECK(dlg->m_wndInputList.GetSelCount() == 0 && dlg->m_nInputAnchor == -1);

  // Grid with nothing changed since the last run: redisplayed at once.
  uw_click(dlg, IDC_UV_APPLY);
  int runs = dlg->m_nRuns;
  uw_display(dlg, false);
  CHECK(dlg->m_nRuns == runs);
  CHECK(dlg->m_wndResultGrid.IsWindowVisible());
  CHECK(!dlg->GetDlgItem(IDC_UV_BAR)->IsWindowEnabled());

  // Two outputs, Surface chosen: the fill in bar type, then surface again.
  uw_select(dlg->m_wndOutputList, {0, 1});
  uw_notify(dlg, IDC_UV_OUTPUTS, LBN_SELCHANGE);
  uw_display(dlg, true);
  dlg->m_b2D = FALSE;
  dlg->Enable3DChartOptions();
  dlg->CheckDlgButton(IDC_UV_BAR, 0);
  dlg->CheckDlgButton(IDC_UV_SURFACE, 1);
  uw_click(dlg, IDC_UV_SURFACE);
  uw_click(dlg, IDC_UV_APPLY);
  int type = -1;
  Xrt3dGetValues(dlg->m_pChart3D->m_hChart, static_cast<int>(XRT3DN_TYPE), &type, 0);
  CHECK(type == XRT3D_TYPE_SURFACE);
  CHECK(dlg->m_pChart3D->IsWindowVisible());
  CHECK(dlg->GetDlgItem(IDC_UV_SURFACE)->IsWindowEnabled() && !dlg->GetDlgItem(IDC_UV_PIE)->IsWindowEnabled());
  // The layouts: Advanced shows the criteria, Standard hides them again;
  // a larger window gives the displays the room (2 pixels inside the band).
  CHECK(dlg->m_bStandardMode && !dlg->m_wndCriteriaGrid.IsWindowVisible());
  uw_click(dlg, IDC_UV_STANDARD);
  char caption[32] = "";
  dlg->GetDlgItemText(IDC_UV_STANDARD, caption, sizeof caption);
  CHECK(!dlg->m_bStandardMode && dlg->m_wndCriteriaGrid.IsWindowVisible() && std::string(caption) == "<<Standard");
  CHECK(dlg->GetDlgItem(IDC_UV_EXPLICIT)->IsWindowVisible());
  uw_click(dlg, IDC_UV_STANDARD);
  dlg->GetDlgItemText(IDC_UV_STANDARD, caption, sizeof caption);
  CHECK(dlg->m_bStandardMode && !dlg->m_wndCriteriaGrid.IsWindowVisible() && std::string(caption) == "Advanced>>");
  RECT before, after, outer;
  dlg->m_pChart3D->GetWindowRect(&before);
  dlg->GetWindowRect(&outer);
  dlg->MoveWindow(outer.left, outer.top, outer.right - outer.left + 100, outer.bottom - outer.top + 60);
  wtest_pump_idle(30);
  dlg->m_pChart3D->GetWindowRect(&after);
  CHECK(after.right - after.left == before.right - before.left + 100);
  CHECK(after.bottom - after.top > before.bottom - before.top);
  // The display band ends 60 pixels above the client's bottom edge.
  RECT client;
  dlg->GetClientRect(&client);
  POINT corner = {after.right, after.bottom};
  dlg->ScreenToClient(&corner);
  CHECK(corner.y == client.bottom - 58);
  // Not smaller than it opened.
  dlg->MoveWindow(outer.left, outer.top, 100, 100);
  wtest_pump_idle(30);
  RECT shrunk;
  dlg->GetWindowRect(&shrunk);
  CHECK(shrunk.right - shrunk.left == dlg->m_sizeMin.cx && shrunk.bottom - shrunk.top == dlg->m_sizeMin.cy);

  uw_click(dlg, IDC_UV_CLOSE);
  wtest_pump_idle(30);
  uw_settings.setIntSetting(RWCString("nDefaultDiscoveryView"), 0);
  uw_settings.setIntSetting(RWCString("bDiscoApply"), 1);

  // An assistant's step: Next> ends it with the flag, Close without; the
  // style view cannot be saved.
  for (int next : {1, 0}) {
    CUnderstandingDlg step(1, model, nullptr, nullptr);
    bool set_hidden = false, next_shown = false;
    uw_answers.modal_body = [&](HWND h) {
      set_hidden = !IsWindowVisible(GetDlgItem(h, IDC_UV_SET));
      next_shown = IsWindowVisible(GetDlgItem(h, IDC_UV_NEXT)) != 0;
      int id = next ? IDC_UV_NEXT : IDC_UV_CLOSE;
      PostMessageA(h, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(h, id)));
    };
    step.DoModal();
    uw_answers.modal_body = nullptr;
    CHECK(set_hidden && next_shown);
    CHECK(step.m_bNextPressed == next);
  }
}

// "Impact of: flipper_length_mm" on one species, 2D chart with Transpose:
// the legend lists the relations of flipper_length_mm alone, each entry a
// flipper value or a conjunction leading with one and naming its other
// premises whole after " AND " (long ones cut to their first letters and
// "..."), in the order of the Impact column.
__attribute__((noinline)) void uw_penguin_checks(const std::string &dir, CResultWindowHost *doc) {
  auto owned = std::make_unique<HCStudyManager>();
  HCStudyManager &study = *owned;
  HCModel *model = uw_penguins(study, dir + "/uv_penguins");
  HCStudyManager *was = uw_active_study;
  uw_active_study = &study;
  auto *dlg = new CUnderstandingDlg(0, model, doc, nullptr);
  CHECK(dlg->m_hWnd != nullptr);
  if (dlg->m_hWnd) {
    dlg->ShowWindow(SW_SHOW);
    wtest_pump_idle(50);
    int flipper = dlg->m_wndInputList.FindStringExact(-1, "flipper_length_mm");
    CHECK(flipper >= 0);
    CHECK(dlg->m_wndOutputList.GetCount() == 3);
    int checked = 0;
    uw_select(dlg->m_wndInputList, {flipper});
    uw_notify(dlg, IDC_UV_INPUTS, LBN_SELCHANGE);
    for (int out = 0; out < dlg->m_wndOutputList.GetCount(); ++out) {
      uw_chart_of(dlg, out, true);
      CHECK(dlg->m_b2D && dlg->m_pChart2D->IsWindowVisible());
      CHECK(dlg->m_strPartA.rfind("Impact of: flipper_length_mm on ", 0) == 0);
      // The relations in the view's order; the legend (the set labels, as
      // the chart is transposed) follows them one to one.
      std::vector<HcUvRow> rows;
      hc_UvReadTable(*dlg->m_pResultTable, dlg->m_sortKeys, 1, [&](const HcUvRow &r) { rows.push_back(r); },
                     nullptr);
      char **sets = nullptr;
      XrtGetValues(dlg->m_pChart2D->m_hChart, static_cast<int>(XRTN_SET_LABELS), &sets, 0);
      std::vector<std::string> legend;
      for (char **p = sets; p && *p; ++p)
        legend.push_back(*p);
      CHECK(!rows.empty() && legend.size() == rows.size());
      const std::string field = "flipper_length_mm ";
      double previous = 1e300;
      int before = wtest::failures;
      for (size_t i = 0; i < rows.size() && i < legend.size(); ++i) {
        const std::string &input = rows[i].input(), &label = legend[i];
        bool conjunction = !rows[i].cell[HC_UV_CONJ].empty();
        // Every relation names the field, its own premise first.
        CHECK(input.rfind(field, 0) == 0);
        CHECK(conjunction == (input.find(" AND ") != std::string::npos));
        // The label: the text from the value on, whole or its first
        // letters and "...".
        std::string rest = input.substr(std::min(input.size(), field.size()));
        bool cut = label.size() >= 3 && label.compare(label.size() - 3, 3, "...") == 0 && label != rest;
        CHECK(label.size() <= HC_UV_LABEL_MOST);
        CHECK(cut ? rest.rfind(label.substr(0, label.size() - 3), 0) == 0 : label == rest);
        CHECK(label.rfind("bill_", 0) != 0 && label.rfind("body_", 0) != 0 && label.rfind("island", 0) != 0 &&
              label.rfind("sex ", 0) != 0);
        // The Part's order: Impact first, largest first.
        double impact = std::atof(rows[i].cell[HC_UV_IMPACT].c_str());
        CHECK(impact <= previous);
        previous = impact;
        if (conjunction)
          ++checked;
      }
      for (size_t i = 0; wtest::failures > before && i < rows.size(); ++i)
        dprintf(report_fd, "%s | %s | conj %s | impact %s occur %s\n", i < legend.size() ? legend[i].c_str() : "-",
                rows[i].input().c_str(), rows[i].cell[HC_UV_CONJ].c_str(), rows[i].cell[HC_UV_IMPACT].c_str(),
                rows[i].cell[HC_UV_OCCUR].c_str());
      if (out == 0)
        wtest_save_window_bmp(dlg->m_hWnd, (dir + "/understanding_penguins.bmp").c_str());
    }
    // The row seen once with every measurement missing gives a conjunction
    // naming all of them.
    CHECK(checked > 0);
    uw_click(dlg, IDC_UV_CLOSE);
    wtest_pump_idle(30);
  }
  uw_active_study = was;
  study.deleteObjects();
}

void uw_checks() {
  std::string dir = TEST_ARTEFACT_DIR;
  // The studies live on the heap: the printer driver wants the stack.
  auto owned_a = std::make_unique<HCStudyManager>(), owned_b = std::make_unique<HCStudyManager>();
  HCStudyManager &studyA = *owned_a, &studyB = *owned_b;
  HCModel *model = uw_model(studyA, dir + "/uv_study_a");
  uw_model(studyB, dir + "/uv_study_b");
  uw_settings.setIntSetting(RWCString("nDefaultDiscoveryView"), 0);
  HcUnderServices services;
  services.active_study = uw_study;
  services.settings = uw_get_settings;
  services.active_document = uw_document;
  HcSetUnderServices(services);
  HcReportServices report_services;
  report_services.study = uw_report_study;
  HcSetReportServices(report_services);

  UwDoc docA, docB;
  UwDoc::active = &docA;
  uw_active_study = &studyA;
  auto *dlg = new CUnderstandingDlg(0, model, &docA, nullptr);
  CHECK(dlg->m_hWnd != nullptr);
  if (!dlg->m_hWnd)
    return;
  docA.AddResultWindow(dlg);
  dlg->ShowWindow(SW_SHOW);
  wtest_pump_idle(100);

  // First opening: the seven defaults, the first one shown; the lists.
  CHECK(dlg->m_wndViewCombo.GetCount() == 7);
  CString first;
  dlg->m_wndViewCombo.GetLBText(0, first);
  CHECK(first == "All Relations View");
  CHECK(uw_settings.getIntSetting(RWCString("StyleViewsNumber"), 0) == 7);
  CHECK(dlg->m_wndInputList.GetCount() == 3);
  CHECK(dlg->m_wndOutputList.GetCount() == 3);
  CHECK(std::string(dlg->m_strOutputField.data()) == "Risk");
  CHECK(!dlg->GetDlgItem(IDC_UV_REPORT)->IsWindowEnabled());
  // Every label and every style view's name read whole, at the first and
  // at the least size.
  fit::check_readable(dlg->m_hWnd, dir + "/understanding_fit", "understanding view");

  // Apply twice: one task run, the second Apply redisplays.
  uw_click(dlg, IDC_UV_APPLY);
  uw_click(dlg, IDC_UV_APPLY);
  CHECK(dlg->m_nRuns == 1);
  CHECK(dlg->GetDlgItem(IDC_UV_REPORT)->IsWindowEnabled());
  GxGridCore &grid = dlg->m_wndResultGrid;
  CHECK(grid.GetRowCount() > 3);
  CHECK(grid.GetColCount() == 8);
  // A conjunction shows as its number, 1, 2 ..., not as an internal id.
  for (const std::string &c : uw_column(grid, 1))
    CHECK(c.empty() || (std::atol(c.c_str()) >= 1 && std::atol(c.c_str()) < 100000));

  // Limit 2: at most two rows per output, each new group with a border.
  dlg->SetDlgItemText(IDC_UV_MAX_RELATIONS, "2");
  uw_click(dlg, IDC_UV_APPLY);
  CHECK(dlg->m_nRuns == 1);
  CHECK(dlg->m_nMaxRelations == 2);
  std::vector<std::string> outputs = uw_column(grid, 4);
  CHECK(!outputs.empty() && outputs.size() <= 6);
  for (size_t i = 0; i < outputs.size(); ++i) {
    bool starts = i > 0 && outputs[i] != outputs[i - 1];
    int border = grid.ComposeStyleRowCol(static_cast<GXROWCOL>(i + 1), 2).GetBorder(GX_SIDE_TOP);
    CHECK(border == (starts ? 2 : 0));
    CHECK(i < 2 || outputs[i] != outputs[i - 2]);
  }
  wtest_save_window_bmp(dlg->m_hWnd, (dir + "/understanding_grid.bmp").c_str());

  // The grid printed to "FILE:": a page with the title.
  std::string grid_ps = dir + "/understanding_grid.ps";
  std::remove(grid_ps.c_str());
  uw_answers.save_path = "Z:" + grid_ps;
  uw_click(dlg, IDC_UV_PRINT);
  CHECK(uw_answers.print_dialogs == 1);
  CHECK(uw_pages(grid_ps) >= 1);
  CHECK(wtest_printed_text(grid_ps).find("risk model") != std::string::npos);

  // A report page of the grid: the page file passes xmllint.
  uw_answers.dialogs.clear();
  uw_click(dlg, IDC_UV_REPORT);
  CHECK(!uw_answers.dialogs.empty() && uw_answers.dialogs.front() == IDD_HC_REPORT_INFO);
  std::string pages = wtest_command_output("ls '" + dir + "/uv_study_a/html/' 2>&1");
  std::string page;
  for (size_t at = 0; at < pages.size();) {
    size_t end = pages.find('\n', at);
    std::string name = pages.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (name.rfind("unde", 0) == 0)
      page = dir + "/uv_study_a/html/" + name;
    at = end == std::string::npos ? pages.size() : end + 1;
  }
  CHECK(!page.empty());
  if (!page.empty()) {
    std::string lint = wtest_command_output("xmllint --html --noout '" + page + "' 2>&1; echo rc=$?");
    CHECK(lint == "rc=0\n");
    std::string html = wtest_command_output("cat '" + page + "'");
    CHECK(html.find("has been generated from an") != std::string::npos);
    CHECK(html.find("risk model") != std::string::npos);
    if (lint != "rc=0\n")
      dprintf(report_fd, "xmllint: %s\n", lint.c_str());
  } else {
    dprintf(report_fd, "report folder: %s\n", pages.c_str());
  }

  // All Show cells off: five columns, the fifth "Impact" and empty.
  uw_set_cells(dlg->m_wndCriteriaGrid, 1, "0");
  uw_click(dlg, IDC_UV_APPLY);
  CHECK(grid.GetColCount() == 5);
  CHECK(grid.GetValueRowCol(0, 5) == "Impact");
  for (const std::string &v : uw_column(grid, 5))
    CHECK(v.empty());
  uw_set_cells(dlg->m_wndCriteriaGrid, 1, "1");
  dlg->SetDlgItemText(IDC_UV_MAX_RELATIONS, "All");

  // One input and one output, chart display: 2D labels without "Age ".
  int age = dlg->m_wndInputList.FindStringExact(-1, "Age");
  CHECK(age >= 0);
  uw_select(dlg->m_wndInputList, {age});
  uw_notify(dlg, IDC_UV_INPUTS, LBN_SELCHANGE);
  uw_chart_of(dlg, 0, false);
  CHECK(dlg->m_nRuns == 2);
  CHECK(dlg->m_b2D);
  char **points = nullptr;
  XrtGetValues(dlg->m_pChart2D->m_hChart, static_cast<int>(XRTN_POINT_LABELS), &points, 0);
  int labels = 0;
  for (char **p = points; p && *p; ++p, ++labels)
    CHECK(std::string(*p).rfind("Age ", 0) == std::string::npos);
  CHECK(labels > 0);
  if (labels == 0) {
    dprintf(report_fd, "description: %s\n", dlg->m_strDescription.data());
    hc_UvReadTable(*dlg->m_pResultTable, dlg->m_sortKeys, 1, [](const HcUvRow &r) {
      dprintf(report_fd, "row: %s | %s | %s | %s | %s\n", r.cell[0].c_str(), r.cell[1].c_str(), r.cell[5].c_str(), r.cell[6].c_str(), r.cell[7].c_str());
    }, nullptr);
  }
  CHECK(dlg->m_pChart2D->IsWindowVisible());
  wtest_save_window_bmp(dlg->m_hWnd, (dir + "/understanding_2d.bmp").c_str());

  // The 2D chart printed to "FILE:": one page.
  std::string chart_ps = dir + "/understanding_2d.ps";
  std::remove(chart_ps.c_str());
  uw_answers.save_path = "Z:" + chart_ps;
  uw_click(dlg, IDC_UV_PRINT);
  CHECK(uw_answers.print_dialogs == 2);
  CHECK(uw_pages(chart_ps) == 1);
  std::string chart_text = wtest_printed_text(chart_ps);
  CHECK(chart_text.find("StudyDoc.hcs") != std::string::npos);
  CHECK(chart_text.find("Understanding View for the model 'risk model'") != std::string::npos);

  // No input, two outputs: the 3D chart over all 125 input values, 209.
  uw_select(dlg->m_wndInputList, {});
  dlg->m_nInputAnchor = -1;
  uw_select(dlg->m_wndOutputList, {0, 1});
  uw_notify(dlg, IDC_UV_OUTPUTS, LBN_SELCHANGE);
  uw_answers.boxes.clear();
  uw_click(dlg, IDC_UV_APPLY);
  CHECK(!dlg->m_b2D);
  bool warned = false;
  for (const std::string &b : uw_answers.boxes)
    warned = warned || b == "Only 100 criteria will be displayed in the chart.";
  CHECK(warned);
  CHECK(dlg->m_p3DImpactData && dlg->m_p3DImpactData->nx == 100 && dlg->m_p3DImpactData->ny == 2);
  CHECK(dlg->m_pChart3D->IsWindowVisible());
  wtest_save_window_bmp(dlg->m_hWnd, (dir + "/understanding_3d.bmp").c_str());

  uw_view_checks(dlg);
  uw_opening_checks(model, &docA);
  uw_penguin_checks(dir, &docA);

  // "Required View": Freq Value "100", red and read-only.
  dlg->m_wndViewCombo.SetCurSel(1);
  uw_notify(dlg, IDC_UV_VIEW, CBN_SELCHANGE);
  CHECK(dlg->m_wndCriteriaGrid.GetValueRowCol(2, 4) == "100");
  CHECK(hc_UvIsValueLocked(dlg->m_wndCriteriaGrid, 2));
  CHECK(dlg->m_bExplicit);

  // A typed name: style view 8.
  dlg->m_wndViewCombo.SetCurSel(-1);
  dlg->m_wndViewCombo.SetWindowText("My view");
  uw_click(dlg, IDC_UV_SET);
  CHECK(uw_settings.getIntSetting(RWCString("StyleViewsNumber"), 0) == 8);
  CHECK(std::string(uw_settings.getSetting(RWCString("StyleView_8"), RWCString("")).data()) == "My view");
  CHECK(std::string(uw_settings.getSetting(RWCString("szFreqValue_8"), RWCString("")).data()) == "100");

  // Study B active: closing A's window leaves B's document and study alone.
  long table_id = dlg->m_pResultTable ? dlg->m_pResultTable->getId() : -1;
  HCLogicalDataSource *found = nullptr;
  CHECK(studyA.getLDS(found, table_id) == 0 && found == dlg->m_pResultTable);
  docB.windows.push_back(nullptr); // a window of B's own
  UwDoc::active = &docB;
  uw_active_study = &studyB;
  size_t b_windows = docB.windows.size();
  uw_click(dlg, IDC_UV_CLOSE);
  wtest_pump_idle(50);
  CHECK(docA.windows.empty());
  CHECK(docA.removed == 1);
  CHECK(docB.windows.size() == b_windows);
  CHECK(docB.removed == 0);
  found = nullptr;
  CHECK(studyA.getLDS(found, table_id) != 0 || found == nullptr);
  CHECK(studyB.getTopic() != nullptr);

  if (wtest::failures) {
    for (const std::string &b : uw_answers.boxes)
      dprintf(report_fd, "box: %s\n", b.c_str());
    for (UINT d : uw_answers.dialogs)
      dprintf(report_fd, "dialog: %u\n", d);
  }
  studyA.deleteObjects();
  studyB.deleteObjects();
  HcSetUnderServices(HcUnderServices{});
  HcSetReportServices(HcReportServices{});
}

class UwTestApp : public CWinApp {
public:
  UwTestApp() : CWinApp("Understanding View checks") {}
  BOOL InitInstance() override {
    AfSetModalHook(uw_hook, nullptr);
    GxInitLibrary(0x0420);
    XrtRegisterWindowClasses();
    uw_checks();
    AfSetModalHook(nullptr, nullptr);
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_halcyra_understanding", wtest::failures);
    return wtest::failures ? 1 : 0;
  }
};

UwTestApp understanding_app;

} // namespace
