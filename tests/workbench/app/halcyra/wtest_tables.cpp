// The table windows on screen over fixture files in a scratch folder: a tab
// file of 100 rows and a comma file with the names in its first row defined
// through the definition dialog, each with its diagram icon; the dialog's
// refusals (no file name, a name too long, an ODBC table without a source)
// and the question for a missing file (Yes keeps the table, No removes it).
// The tables dialog: "ASCII" types, 50/50 applied, 50/49.9 refused with 387
// while the seed and the new name are still applied and the icon shows the
// name, a 17th sample refused, Delete Sample giving its share to the last,
// Close applying a pending edit, Delete taking the icon and the tasks that
// read the table with their icons. The table view:
// pages of 40 rows, exactly 40 rows, a page of one row, Next and Previous,
// resize offsets, minimum size, activation, close, Print Page and Print to
// the printer on "FILE:" holding the page's and all rows, a screenshot. An
// ODBC table of a SQLite source picked through the source picker, and one
// typed. A file as R's write.csv writes it (NA in numbers, quoted names,
// UTF-8 texts): Browse in front of the dialog, the separator guessed, Tab
// refused, the fields and the rows. The discovery tables dialog
// (wtest_disctables_checks.h).
//
// Scratch files are made and removed with POSIX calls on paths inside the
// folder this test made; nothing is removed recursively.
#include "appframe.h"
#include "hcassistant.h"
#include "gridwnd.h"
#include "gxwnd.h"
#include "hcdb.h"
#include "hcdiagram.h"
#include "hcevaluate.h"
#include "hcjob.h"
#include "hcdialogs.h"
#include "hclds.h"
#include "hcpaths.h"
#include "hcsettings.h"
#include "hcstudy.h"
#include "hctabledlgs.h"
#include "hctables.h"
#include "hctablesres.h"
#include "hcfield.h"
#include "hcdisctablesres.h"
#include "profile.h"

#include "../../../gui/wtest_util.h"
#include "wtest_fit.h"
#include "wtest_scratch.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;

// ---- the scratch folder -------------------------------------------------------------------------

WtScratch tw_folder; // "/tmp/wtest_tables.XXXXXX" once made
const std::string &tw_scratch = tw_folder.dir;

bool tw_make_scratch() { return tw_folder.Make("wtest_tables"); }

// The plain files directly inside the scratch folder, then the folder; a
// sub-folder is left (and the folder with it).
void tw_remove_scratch() { tw_folder.RemoveDir(tw_folder.dir); }

bool tw_write(const std::string &name, const std::string &text) {
  return tw_folder.Write(tw_scratch + "/" + name, text);
}

// A file of the scratch folder as the dialogs show it ("Z:\tmp\...").
std::string tw_dos(const std::string &name) { return hc_UnixToDos(tw_scratch + "/" + name); }

// Row i of the tab file: its number and "r<i, 3 digits>x".
std::string tw_label(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "r%03dx", i);
  return buf;
}

std::string tw_tab_file(int rows) {
  std::string text = "id\tlabel\n";
  for (int i = 1; i <= rows; ++i)
    text += std::to_string(i) + "\t" + tw_label(i) + "\n";
  return text;
}

// ---- answers of the modal seam ------------------------------------------------------------------

struct TwBox {
  UINT id;
  std::string text;
};
struct TwSeam {
  std::vector<TwBox> boxes;
  std::deque<int> answers; // for the next message boxes; IDOK when none
  std::function<void(CWnd *, HWND)> drive;
  std::function<void(HWND)> drive_picker;
  std::function<void(HWND)> drive_file; // drives the system's file dialog when set
  std::vector<UINT> errors; // error dialogs by their template
  int print_dialogs = 0, file_dialogs = 0;
  std::string save_path;
} tw_seam;

std::string tw_string(UINT id) {
  CString s;
  s.LoadString(id);
  return s.GetString();
}

int tw_hook(AfModalRun *run, int phase, void *) {
  switch (run->kind) {
  case AF_RUN_MESSAGE_BOX: {
    std::string text = run->text ? run->text : "";
    if (run->id != 0 && text.empty())
      text = tw_string(run->id);
    tw_seam.boxes.push_back({run->id, text});
    run->result = IDOK;
    if (!tw_seam.answers.empty()) {
      run->result = tw_seam.answers.front();
      tw_seam.answers.pop_front();
    }
    return AF_HOOK_ANSWER;
  }
  case AF_RUN_PRINT_DIALOG:
    tw_seam.print_dialogs++;
    run->result = IDOK;
    return AF_HOOK_ANSWER;
  case AF_RUN_FILE_DIALOG:
    if (tw_seam.drive_file) {
      if (phase == AF_PHASE_BEFORE)
        return AF_HOOK_DRIVE;
      tw_seam.drive_file(run->hwnd);
      return AF_HOOK_RUN;
    }
    tw_seam.file_dialogs++;
    run->answer_text = tw_seam.save_path;
    run->result = tw_seam.save_path.empty() ? IDCANCEL : IDOK;
    return AF_HOOK_ANSWER;
  case AF_RUN_HELP:
    run->result = 1;
    return AF_HOOK_ANSWER;
  case AF_RUN_DIALOG:
    if (run->id == GX_IDD_PAGE_SETUP) {
      run->result = IDOK;
      return AF_HOOK_ANSWER;
    }
    if (run->id == IDD_HC_ODBC_PICKER) {
      if (phase == AF_PHASE_BEFORE)
        return AF_HOOK_DRIVE;
      if (tw_seam.drive_picker)
        tw_seam.drive_picker(run->hwnd);
      return AF_HOOK_RUN;
    }
    if (run->id == IDD_HC_TABLE_DEFINITION || run->id == IDD_HC_TABLES || run->id == IDD_HC_DISCOVERY_TABLES) {
      if (phase == AF_PHASE_BEFORE)
        return AF_HOOK_DRIVE;
      if (tw_seam.drive)
        tw_seam.drive(run->wnd, run->hwnd);
      return AF_HOOK_RUN;
    }
    // The error dialog and any other: answered without a window.
    tw_seam.errors.push_back(run->id);
    run->result = IDOK;
    return AF_HOOK_ANSWER;
  default:
    return AF_HOOK_RUN;
  }
}

// The ids of the message boxes shown since the list was cleared, a text
// without an id by the id whose text it is.
std::vector<UINT> tw_box_ids(std::initializer_list<UINT> known) {
  std::vector<UINT> ids;
  for (const TwBox &b : tw_seam.boxes) {
    UINT id = b.id;
    for (UINT k : known)
      if (id == 0 && b.text == tw_string(k))
        id = k;
    ids.push_back(id);
  }
  return ids;
}

void tw_click(HWND dlg, int id) {
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

// ---- the services: the test's study, diagram and settings ---------------------------------------

HCAppSettings *tw_settings_obj = nullptr;
struct TwViews {
  std::vector<long> hints;
  std::vector<std::string> renamed_icon_texts; // the icon's text at each hint 1
  void *active = nullptr;
  std::vector<void *> activated;
  std::vector<std::pair<void *, CWnd *>> removed_windows;
} tw_views;

// Records the texts an icon draws.
class TwTextPainter : public HcIconPainter {
public:
  int Begin(int, HcColor, int) override { return 1; }
  void End() override {}
  void Rectangle(const HcIconRect &) override {}
  void RoundRect(const HcIconRect &, int, int) override {}
  void Polygon(const HcPoint *, int) override {}
  void Text(const std::string &text, const HcIconRect &) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

std::string tw_icon_text(CGUITable *icon) {
  if (!icon)
    return "(no icon)";
  TwTextPainter painter;
  icon->Draw(painter, 0);
  return painter.texts.empty() ? std::string() : painter.texts.front();
}

void tw_update_views(long hint, long table_id) {
  tw_views.hints.push_back(hint);
  if (hint != 1)
    return;
  HCLogicalDataSource *table = nullptr;
  HcDiagram *diagram = hc_ActiveDiagram();
  if (diagram && diagram->m_pStudyManager && diagram->m_pStudyManager->getLDS(table, table_id) == 0)
    tw_views.renamed_icon_texts.push_back(tw_icon_text(diagram->FindTableIcon(table)));
}

void tw_install_services() {
  HcTableServices s;
  s.study = hc_ActiveStudy;
  s.settings = [] { return tw_settings_obj; };
  HcUseDiagramTableServices(s);
  s.update_views = tw_update_views;
  s.active_document = [] { return tw_views.active; };
  s.activate_document = [](void *doc) {
    tw_views.activated.push_back(doc);
    tw_views.active = doc;
  };
  s.remove_result_window = [](void *doc, CWnd *wnd) { tw_views.removed_windows.emplace_back(doc, wnd); };
  HcSetTableServices(s);
}

std::string tw_name(HCLogicalDataSource *table) {
  RWCString name;
  if (table)
    table->getName(name);
  return name.data();
}

std::vector<HCLogicalDataSource *> tw_tables(HCStudyManager &study) {
  std::vector<HCLogicalDataSource *> all;
  HCStudyIterator it(study, HC_TYPE_LDS);
  HCLogicalDataSource *lds = nullptr;
  while (it.getNextLDS(lds) == 0 && lds)
    all.push_back(lds);
  return all;
}

// ---- the definition dialog ----------------------------------------------------------------------

// Runs the definition dialog: fill(dialog window) sets its fields, then OK.
// The table the dialog made, or null.
HCLogicalDataSource *tw_define(const std::function<void(HWND)> &fill, INT_PTR *result = nullptr) {
  tw_seam.drive = [&](CWnd *wnd, HWND h) {
    fill(h);
    tw_click(h, IDOK);
    // A refused OK keeps the dialog open without a table: cancelled.
    auto *d = dynamic_cast<CTableDefinitionDlg *>(wnd);
    if (!d || !d->m_pTable)
      tw_click(h, IDCANCEL);
  };
  CTableDefinitionDlg dlg(nullptr);
  INT_PTR r = dlg.DoModal();
  if (result)
    *result = r;
  tw_seam.drive = nullptr;
  return r == IDOK ? dlg.m_pTable : nullptr;
}

void tw_ascii(HWND h, const std::string &path, const char *separator, int first_row) {
  tw_click(h, IDC_HC_TD_ASCII);
  SetDlgItemTextA(h, IDC_HC_TD_FILE_PATH, path.c_str());
  SendDlgItemMessageA(h, IDC_HC_TD_SEPARATOR, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                      reinterpret_cast<LPARAM>(separator));
  CheckDlgButton(h, IDC_HC_TD_FIRST_ROW, first_row ? BST_CHECKED : BST_UNCHECKED);
}

struct TwFixture {
  HcDiagram *diagram = nullptr;
  HCStudyManager *study = nullptr;
  HCLogicalDataSource *tab = nullptr, *comma = nullptr;
};

void tw_definition_checks(TwFixture &fx) {
  HCStudyManager &study = *fx.study;
  // Refusals: the dialog stays open, nothing is added.
  const struct {
    const char *what;
    std::function<void(HWND)> fill;
    UINT message;
  } refusals[] = {
      {"no file name", [](HWND h) { tw_ascii(h, "", "Tab", 1); }, HC_IDS_ENTER_FILE_NAME},
      {"256 characters", [](HWND h) { tw_ascii(h, "c:\\" + std::string(253, 'a'), "Tab", 1); },
       HC_IDS_FILE_NAME_TOO_LONG},
      {"ODBC without a source", [](HWND h) { tw_click(h, IDC_HC_TD_ODBC); }, HC_IDS_NO_SOURCE_NAME},
  };
  for (const auto &c : refusals) {
    tw_seam.boxes.clear();
    INT_PTR r = 0;
    CHECK(tw_define(c.fill, &r) == nullptr);
    CHECK(r == IDCANCEL);
    std::vector<UINT> ids = tw_box_ids({HC_IDS_ENTER_FILE_NAME, HC_IDS_FILE_NAME_TOO_LONG, HC_IDS_NO_SOURCE_NAME});
    CHECK(ids == std::vector<UINT>{c.message});
    if (ids != std::vector<UINT>{c.message})
      dprintf(report_fd, "%s: %zu box(es), first \"%s\"\n", c.what, tw_seam.boxes.size(),
              tw_seam.boxes.empty() ? "" : tw_seam.boxes[0].text.c_str());
  }
  CHECK(tw_tables(study).empty());
  CHECK(fx.diagram->ModuleCount() == 0);

  // The two fixture tables with their icons.
  tw_seam.boxes.clear();
  fx.tab = tw_define([](HWND h) { tw_ascii(h, tw_dos("hundred.txt"), "Tab", 1); });
  fx.comma = tw_define([](HWND h) { tw_ascii(h, tw_dos("names.csv"), ",", 1); });
  CHECK(fx.tab && fx.comma);
  CHECK(tw_seam.boxes.empty());
  CHECK(tw_tables(study).size() == 2);
  CHECK(fx.diagram->ModuleCount() == 2);
  CHECK(fx.diagram->FindTableIcon(fx.tab) && fx.diagram->FindTableIcon(fx.comma));
  if (fx.tab && fx.comma) {
    CHECK(fx.diagram->FindTableIcon(fx.tab) != fx.diagram->FindTableIcon(fx.comma));
    CHECK(tw_icon_text(fx.diagram->FindTableIcon(fx.tab)) == tw_name(fx.tab));
    auto *ascii = dynamic_cast<HCAsciiDsr *>(fx.tab->getPhysicalSource());
    CHECK(ascii != nullptr);
    if (ascii) {
      CHECK(std::string(ascii->getSeparator().data()) == "\t");
      CHECK(std::string(ascii->getFileName().data()) == "hundred.txt");
    }
    auto *csv = dynamic_cast<HCAsciiDsr *>(fx.comma->getPhysicalSource());
    CHECK(csv && std::string(csv->getSeparator().data()) == ",");
    dprintf(report_fd, "tables \"%s\" and \"%s\"\n", tw_name(fx.tab).c_str(), tw_name(fx.comma).c_str());
  }
  // The icons lie in the first free table cells from (0, 0): not on each other.
  if (fx.diagram->ModuleCount() == 2) {
    HcIconRect a = fx.diagram->ModuleAt(0)->m_rect, b = fx.diagram->ModuleAt(1)->m_rect;
    CHECK(a.left != b.left || a.top != b.top);
    CHECK(a.left == fx.diagram->TableCell(0, 0).left && a.top == fx.diagram->TableCell(0, 0).top);
  }

  // A file that is not there: question 398, No removes the table, Yes keeps it.
  const struct {
    int answer;
    size_t tables;
  } missing[] = {{IDNO, 2}, {IDYES, 3}};
  for (const auto &c : missing) {
    tw_seam.boxes.clear();
    tw_seam.answers = {c.answer};
    HCLogicalDataSource *t = tw_define([](HWND h) { tw_ascii(h, tw_dos("later.txt"), "Tab", 1); });
    tw_seam.answers.clear();
    CHECK(tw_box_ids({}) == std::vector<UINT>{HC_IDS_ASK_NEW_TABLE});
    CHECK(tw_tables(study).size() == c.tables);
    CHECK((t != nullptr) == (c.answer == IDYES));
    CHECK(fx.diagram->ModuleCount() == static_cast<int>(c.tables));
  }
}

// ---- the tables dialog --------------------------------------------------------------------------

std::vector<std::string> tw_percents(CTablesDlg *d) {
  std::vector<std::string> v;
  for (GXROWCOL r = 1; r <= d->m_gridSamples.GetRowCount(); ++r)
    v.push_back(d->m_gridSamples.GetValueRowCol(r, 2));
  return v;
}

void tw_set_percents(CTablesDlg *d, const std::vector<const char *> &values) {
  for (size_t i = 0; i < values.size(); ++i)
    d->m_gridSamples.SetValueRange(GxRange::Cell(static_cast<GXROWCOL>(i + 1), 2), values[i]);
}

// Samples of the shown table until it has n (by Add Sample or Delete Sample of the last).
void tw_sample_count(CTablesDlg *d, HWND h, unsigned n) {
  while (d->m_pTable && d->m_pTable->getOutputs().entries() < n)
    tw_click(h, IDC_HC_TB_ADD_SAMPLE);
  while (d->m_pTable && d->m_pTable->getOutputs().entries() > n) {
    GXROWCOL last = d->m_gridSamples.GetRowCount();
    d->m_gridSamples.ClearSelection();
    d->m_gridSamples.SelectRange(GxRange::Cells(last, 0, last, 2));
    tw_click(h, IDC_HC_TB_DELETE_SAMPLE);
  }
}

void tw_select_table(CTablesDlg *d, HCLogicalDataSource *t) {
  for (GXROWCOL r = 1; r <= d->m_gridTables.GetRowCount(); ++r)
    if (d->m_gridTables.GetValueRowCol(r, 3) == std::to_string(t->getId())) {
      d->OnGridClickedCell(&d->m_gridTables, r, 1);
      return;
    }
  CHECK(!"table row");
}

void tw_tables_checks(TwFixture &fx) {
  if (!fx.tab || !fx.comma)
    return;
  const std::string renamed = "Hundred rows";
  std::vector<std::string> types, first_percents, applied, refused, remainder, all_deleted;
  int applied_ok = -1, refused_ok = -1;
  unsigned samples_at_bound = 0;
  std::vector<UINT> apply_boxes, bound_boxes;
  long seed_after_refusal = 0;
  std::string name_after_refusal;
  tw_views = TwViews{};
  tw_seam.drive = [&](CWnd *wnd, HWND h) {
    auto *d = dynamic_cast<CTablesDlg *>(wnd);
    if (!d) {
      CHECK(!"tables dialog");
      tw_click(h, IDCANCEL);
      return;
    }
    for (GXROWCOL r = 1; r <= d->m_gridTables.GetRowCount(); ++r)
      types.push_back(d->m_gridTables.GetValueRowCol(r, 2));
    tw_select_table(d, fx.tab);
    first_percents = tw_percents(d);
    // 50 / 50 applied.
    tw_sample_count(d, h, 2);
    tw_set_percents(d, {"50", "50"});
    tw_seam.boxes.clear();
    applied_ok = d->Apply();
    applied = tw_percents(d);
    // 50 / 49.9 refused, the seed and the name still applied.
    tw_set_percents(d, {"50", "49.9"});
    SetDlgItemTextA(h, IDC_HC_TB_SEED, "4711");
    SetDlgItemTextA(h, IDC_HC_TB_NAME, renamed.c_str());
    refused_ok = d->Apply();
    apply_boxes = tw_box_ids({});
    refused = {std::to_string(fx.tab->getOutputs().getRatio(0)), std::to_string(fx.tab->getOutputs().getRatio(1))};
    seed_after_refusal = fx.tab->getSeed();
    name_after_refusal = tw_name(fx.tab);
    // Sixteen samples at most.
    tw_sample_count(d, h, 16);
    tw_seam.boxes.clear();
    tw_click(h, IDC_HC_TB_ADD_SAMPLE);
    bound_boxes = tw_box_ids({});
    samples_at_bound = fx.tab->getOutputs().entries();
    // 20 / 30 / 50 without the 50: 20 / 80.
    tw_sample_count(d, h, 3);
    tw_set_percents(d, {"20", "30", "50"});
    CHECK(d->Apply() == 1);
    d->m_gridSamples.ClearSelection();
    d->m_gridSamples.SelectRange(GxRange::Cells(3, 0, 3, 2));
    tw_click(h, IDC_HC_TB_DELETE_SAMPLE);
    remainder = tw_percents(d);
    // Every sample deleted: one of 100.
    d->m_gridSamples.ClearSelection();
    d->m_gridSamples.SelectRange(GxRange::Cells(1, 0, 2, 2));
    tw_click(h, IDC_HC_TB_DELETE_SAMPLE);
    all_deleted = tw_percents(d);
    // A pending edit applied by Close: 25 / 75 typed, the name's box touched.
    tw_sample_count(d, h, 2);
    tw_set_percents(d, {"25", "75"});
    d->OnEditFocus();
    tw_click(h, IDOK);
  };
  CTablesDlg dlg(nullptr);
  CHECK(dlg.DoModal() == IDOK);
  tw_seam.drive = nullptr;
  CHECK(types == std::vector<std::string>(3, "ASCII"));
  CHECK(first_percents == std::vector<std::string>{"100"});
  CHECK(applied_ok == 1);
  CHECK((applied == std::vector<std::string>{"50", "50"}));
  CHECK(refused_ok == 0);
  CHECK(apply_boxes == std::vector<UINT>{HC_IDS_PERCENT_TOTAL});
  CHECK((refused == std::vector<std::string>{std::to_string(0.5), std::to_string(0.5)}));
  CHECK(seed_after_refusal == 4711);
  CHECK(name_after_refusal == renamed);
  CHECK(tw_views.renamed_icon_texts == std::vector<std::string>{renamed});
  CHECK(samples_at_bound == 16);
  CHECK(bound_boxes == std::vector<UINT>{0});
  CHECK((remainder == std::vector<std::string>{"20", "80"}));
  CHECK(all_deleted == std::vector<std::string>{"100"});
  CHECK(fx.tab->getOutputs().entries() == 2);
  if (fx.tab->getOutputs().entries() == 2) {
    CHECK(fx.tab->getOutputs().getRatio(0) == 0.25);
    CHECK(fx.tab->getOutputs().getRatio(1) == 0.75);
  }
  if (wtest::failures)
    dprintf(report_fd, "tables: %zu type(s), applied %d/%d, %zu percent(s) left\n", types.size(), applied_ok,
            refused_ok, remainder.size());

  // Delete: the third table (kept for a missing file) and its icon go.
  std::vector<HCLogicalDataSource *> all = tw_tables(*fx.study);
  HCLogicalDataSource *third = nullptr;
  for (HCLogicalDataSource *t : all)
    if (t != fx.tab && t != fx.comma)
      third = t;
  CHECK(third != nullptr);
  if (!third)
    return;
  const long third_id = third->getId();
  // A task reading the third table and one reading the comma table, each
  // with its icon: the first goes with the table, the other stays.
  long task_ids[2] = {-1, -1};
  HCLogicalDataSource *task_tables[2] = {third, fx.comma};
  for (int i = 0; i < 2; ++i) {
    HCJobEvaluate *job = HCJobEvaluate::create();
    HCOutputMask mask;
    mask.mask = 1;
    CHECK(job->setInputLDS(task_tables[i], mask) == 0);
    CHECK(fx.study->addJob(job, task_ids[i]) == 0);
    new CGUITask(job); // joins the active diagram
  }
  CHECK(fx.diagram->TaskCount() == 2);
  tw_seam.drive = [&](CWnd *wnd, HWND h) {
    auto *d = dynamic_cast<CTablesDlg *>(wnd);
    if (d)
      tw_select_table(d, third);
    tw_click(h, IDC_HC_TB_DELETE);
    tw_click(h, IDCANCEL);
  };
  CTablesDlg del(nullptr);
  del.DoModal();
  tw_seam.drive = nullptr;
  HCLogicalDataSource *gone = nullptr;
  CHECK(fx.study->getLDS(gone, third_id) != 0 || gone == nullptr);
  CHECK(tw_tables(*fx.study).size() == 2);
  CHECK(fx.diagram->ModuleCount() == 2);
  HCJob *job = nullptr;
  CHECK(fx.study->getJob(job, task_ids[0]) != 0);
  CHECK(fx.study->getJob(job, task_ids[1]) == 0);
  CHECK(fx.diagram->TaskCount() == 1);
}

// ---- the table view -----------------------------------------------------------------------------

std::vector<std::string> tw_row_numbers(CTableViewDlg *v) {
  std::vector<std::string> n;
  for (GXROWCOL r = 1; r <= v->m_grid.GetRowCount(); ++r)
    n.push_back(v->m_grid.GetValueRowCol(r, 0));
  return n;
}

std::vector<std::string> tw_numbers(int from, int to) {
  std::vector<std::string> n;
  for (int i = from; i <= to; ++i)
    n.push_back(std::to_string(i));
  return n;
}

bool tw_enabled(CTableViewDlg *v, int id) { return IsWindowEnabled(GetDlgItem(v->GetSafeHwnd(), id)) != 0; }

// The printed file's text holds exactly rows from..to of the tab file.
void tw_expect_printed_rows(const std::string &ps, int from, int to) {
  std::string text = wtest_printed_text(ps);
  int missing = 0, extra = 0;
  for (int i = 1; i <= 100; ++i) {
    bool there = text.find(tw_label(i)) != std::string::npos;
    if (there != (i >= from && i <= to))
      ++(there ? extra : missing);
  }
  CHECK(missing == 0);
  CHECK(extra == 0);
  CHECK(text.find("Table View for the table") != std::string::npos);
  if (missing || extra)
    dprintf(report_fd, "%s: %d row(s) missing, %d extra\n%s\n", ps.c_str(), missing, extra, text.c_str());
}

std::string tw_artefact(const char *name) {
  std::string dir = TEST_ARTEFACT_DIR;
  mkdir(dir.c_str(), 0755);
  std::string path = dir + "/" + name;
  std::remove(path.c_str());
  return path;
}

void tw_view_checks(TwFixture &fx, HCAppSettings &settings) {
  if (!fx.tab)
    return;
  int doc_token = 0, other_doc = 0;
  tw_views = TwViews{};
  tw_views.active = &other_doc;
  tw_seam.boxes.clear();
  auto *view = new CTableViewDlg(fx.tab, &doc_token, nullptr);
  HWND h = view->GetSafeHwnd();
  CHECK(IsWindow(h));
  if (!IsWindow(h))
    return;
  view->ShowWindow(SW_SHOW);
  CHECK(view->m_grid.GetColCount() == 2);
  CHECK(view->m_grid.GetValueRowCol(0, 1) == "id" && view->m_grid.GetValueRowCol(0, 2) == "label");
  CHECK(tw_row_numbers(view) == tw_numbers(1, 40));
  CHECK(view->m_grid.GetValueRowCol(40, 2) == tw_label(40));
  CHECK(tw_enabled(view, IDC_HC_TV_NEXT) && !tw_enabled(view, IDC_HC_TV_PREVIOUS));
  // Print Page: the 40 rows shown.
  std::string page_ps = tw_artefact("halcyra_table_page.ps");
  tw_seam.save_path = "Z:" + page_ps;
  tw_click(h, IDC_HC_TV_PRINT_PAGE);
  tw_expect_printed_rows(page_ps, 1, 40);
  tw_click(h, IDC_HC_TV_NEXT);
  CHECK(tw_row_numbers(view) == tw_numbers(41, 80));
  CHECK(tw_enabled(view, IDC_HC_TV_NEXT) && tw_enabled(view, IDC_HC_TV_PREVIOUS));
  tw_click(h, IDC_HC_TV_NEXT);
  CHECK(tw_row_numbers(view) == tw_numbers(81, 100));
  CHECK(!tw_enabled(view, IDC_HC_TV_NEXT) && tw_enabled(view, IDC_HC_TV_PREVIOUS));
  tw_click(h, IDC_HC_TV_PREVIOUS);
  CHECK(tw_row_numbers(view) == tw_numbers(41, 80));
  // Print: every row, whatever page is shown; the shown page stays.
  std::string all_ps = tw_artefact("halcyra_table_all.ps");
  tw_seam.save_path = "Z:" + all_ps;
  tw_click(h, IDC_HC_TV_PRINT);
  tw_expect_printed_rows(all_ps, 1, 100);
  CHECK(tw_row_numbers(view) == tw_numbers(41, 80));
  tw_seam.save_path.clear();
  CHECK(tw_seam.boxes.empty());

  // Minimum size: the size it opened with.
  RECT opened;
  GetWindowRect(h, &opened);
  MINMAXINFO mm = {};
  SendMessageA(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
  CHECK(mm.ptMinTrackSize.x == opened.right - opened.left && mm.ptMinTrackSize.y == opened.bottom - opened.top);
  // Resize: the grid 30 from the top, 10 from the right, 69 above the
  // bottom; the buttons' tops 30 and 54 above it.
  SetWindowPos(h, nullptr, 0, 0, opened.right - opened.left + 120, opened.bottom - opened.top + 90,
               SWP_NOMOVE | SWP_NOZORDER);
  RECT client, grid, close_b, next_b;
  GetClientRect(h, &client);
  auto client_rect = [&](int id, RECT &r) {
    GetWindowRect(GetDlgItem(h, id), &r);
    MapWindowPoints(nullptr, h, reinterpret_cast<POINT *>(&r), 2);
  };
  client_rect(IDC_HC_TV_GRID, grid);
  client_rect(IDC_HC_TV_CLOSE, close_b);
  client_rect(IDC_HC_TV_NEXT, next_b);
  CHECK(grid.top == 30 && client.right - grid.right == 10 && grid.bottom - grid.top == client.bottom - 99);
  CHECK(close_b.top == client.bottom - 30 && next_b.top == client.bottom - 54);
  wtest_pump_idle(100);
  std::string shot = tw_artefact("halcyra_table_view.bmp");
  CHECK(wtest_save_window_bmp(h, shot.c_str()));
  fit::check_readable(h, tw_artefact("halcyra_table_view_fit"), "table view");
  dprintf(report_fd, "screenshot: %s\nprinted: %s, %s\n", shot.c_str(), page_ps.c_str(), all_ps.c_str());

  // Activation makes its own document the active one.
  SendMessageA(h, WM_ACTIVATE, WA_ACTIVE, 0);
  CHECK(tw_views.activated == std::vector<void *>{&doc_token});
  SendMessageA(h, WM_ACTIVATE, WA_ACTIVE, 0);
  CHECK(tw_views.activated.size() == 1);
  // Close: out of its own document's list, then gone (the object with it).
  tw_views.active = &other_doc;
  tw_click(h, IDC_HC_TV_CLOSE);
  CHECK(!IsWindow(h));
  CHECK(tw_views.removed_windows.size() == 1);
  if (tw_views.removed_windows.size() == 1)
    CHECK(tw_views.removed_windows[0].first == &doc_token);

  // Exactly 40 rows: Next shows an empty page and stays off after it.
  HCLogicalDataSource *forty = fx.study->getLDS("forty", 1);
  CHECK(forty != nullptr);
  if (forty && forty->createOfType(HCDsr::Ascii) == 0) {
    auto *ascii = static_cast<HCAsciiDsr *>(forty->getPhysicalSource());
    ascii->setPath((tw_scratch + "/").c_str());
    ascii->setFileName("forty.txt");
    ascii->setSeparator("\t");
    ascii->setSkipFirstLine(1);
    CHECK(forty->initDefaultMapping() == 0);
    auto *v = new CTableViewDlg(forty, &doc_token, nullptr);
    CHECK(tw_row_numbers(v) == tw_numbers(1, 40));
    CHECK(tw_enabled(v, IDC_HC_TV_NEXT));
    tw_click(v->GetSafeHwnd(), IDC_HC_TV_NEXT);
    CHECK(tw_row_numbers(v).empty());
    CHECK(!tw_enabled(v, IDC_HC_TV_NEXT));
    v->DestroyWindow();
  }
  // A page size of one.
  settings.setIntSetting("TableViewPageSize", 1L);
  auto *one = new CTableViewDlg(fx.tab, &doc_token, nullptr);
  CHECK(tw_row_numbers(one) == tw_numbers(1, 1));
  tw_click(one->GetSafeHwnd(), IDC_HC_TV_NEXT);
  tw_click(one->GetSafeHwnd(), IDC_HC_TV_NEXT);
  CHECK(tw_row_numbers(one) == tw_numbers(3, 3));
  one->DestroyWindow();
  settings.setIntSetting("TableViewPageSize", 40L);
  // No table: message 150.
  tw_seam.boxes.clear();
  auto *none = new CTableViewDlg(nullptr, &doc_token, nullptr);
  CHECK(tw_box_ids({}) == std::vector<UINT>{HC_IDS_NO_TABLE_TO_VIEW});
  none->DestroyWindow();
}

// ---- an ODBC table -------------------------------------------------------------------------------

// The driver manager's configuration in the scratch folder: the SQLite
// driver and the source "HcLite" over "lite.db", which the SQLite library
// fills with three people.
bool tw_lite_source() {
  const std::string driver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
  if (access(driver.c_str(), R_OK) != 0) {
    dprintf(report_fd, "the SQLite ODBC driver is not installed (%s)\n", driver.c_str());
    return false;
  }
  if (!tw_write("odbcinst.ini", "[SQLite3]\nDriver=" + driver + "\nDontDLClose=1\n") ||
      !tw_write("odbc.ini", "[HcLite]\nDriver=SQLite3\nDatabase=" + tw_scratch + "/lite.db\nTimeout=5000\n"))
    return false;
  setenv("ODBCSYSINI", tw_scratch.c_str(), 1);
  setenv("ODBCINI", (tw_scratch + "/odbc.ini").c_str(), 1);
  sqlite3 *db = nullptr;
  bool ok = sqlite3_open((tw_scratch + "/lite.db").c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db,
                         "CREATE TABLE people(name TEXT, age INTEGER);"
                         "INSERT INTO people VALUES('Ada', 36), ('Alan', 41), ('Grace', 85);",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// "&Browse..." of an ODBC table: the picker lists "HcLite" among the
// configured sources, takes a user and a password; the source's tables
// fill the table box, and OK adds the table, which the table view shows.
void tw_odbc_checks(TwFixture &fx) {
  if (!tw_lite_source()) {
    CHECK(!"SQLite ODBC source");
    return;
  }
  HcInstallOdbcPicker();
  int picker_items = 0;
  LRESULT lite = LB_ERR;
  std::string source, user, first_table;
  tw_seam.drive_picker = [&](HWND p) {
    picker_items = static_cast<int>(SendDlgItemMessageA(p, IDC_HC_OP_SOURCES, LB_GETCOUNT, 0, 0));
    lite = SendDlgItemMessageA(p, IDC_HC_OP_SOURCES, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                               reinterpret_cast<LPARAM>("HcLite"));
    SendDlgItemMessageA(p, IDC_HC_OP_SOURCES, LB_SETCURSEL, static_cast<WPARAM>(lite), 0);
    SetDlgItemTextA(p, IDC_HC_OP_USER, "reader");
    SetDlgItemTextA(p, IDC_HC_OP_PASSWORD, "secret");
    tw_click(p, IDOK);
  };
  tw_seam.boxes.clear();
  const size_t before = tw_tables(*fx.study).size();
  HCLogicalDataSource *t = tw_define([&](HWND h) {
    tw_click(h, IDC_HC_TD_ODBC);
    tw_click(h, IDC_HC_TD_BROWSE_SOURCE);
    char buf[256] = "";
    GetDlgItemTextA(h, IDC_HC_TD_SOURCE, buf, sizeof buf);
    source = buf;
    GetDlgItemTextA(h, IDC_HC_TD_USER, buf, sizeof buf);
    user = buf;
    GetDlgItemTextA(h, IDC_HC_TD_TABLE, buf, sizeof buf);
    first_table = buf;
  });
  tw_seam.drive_picker = nullptr;
  CHECK(picker_items >= 1 && lite != LB_ERR);
  CHECK(source == "HcLite" && user == "reader");
  CHECK(first_table == "people");
  CHECK(tw_seam.boxes.empty());
  CHECK(t != nullptr);
  CHECK(tw_tables(*fx.study).size() == before + 1);
  if (wtest::failures)
    dprintf(report_fd, "odbc: %d source(s), source \"%s\", table \"%s\", %zu box(es): %s\n", picker_items,
            source.c_str(), first_table.c_str(), tw_seam.boxes.size(),
            tw_seam.boxes.empty() ? "" : tw_seam.boxes[0].text.c_str());
  if (!t)
    return;
  CHECK(fx.diagram->FindTableIcon(t) != nullptr);
  auto *db = dynamic_cast<HCODBCDsr *>(t->getPhysicalSource());
  CHECK(db != nullptr);
  auto *view = new CTableViewDlg(t, nullptr, nullptr);
  std::vector<std::string> names;
  for (GXROWCOL r = 1; r <= view->m_grid.GetRowCount(); ++r)
    names.push_back(view->m_grid.GetValueRowCol(r, 1));
  CHECK((names == std::vector<std::string>{"Ada", "Alan", "Grace"}));
  CHECK(view->m_grid.GetValueRowCol(3, 2) == "85");
  view->DestroyWindow();
}

// ---- data as R, pandas and spreadsheets write it -----------------------------------------------

// R's write.csv of a few airquality rows: quoted names and texts, NA in
// the numbers (Ozone's first in row 5, Solar.R's in row 29), a city in
// UTF-8 ("S\xC3\xA3o Paulo", "Z\xC3\xBCrich").
std::string tw_r_csv() {
  std::string text = "\"\",\"Ozone\",\"Solar.R\",\"Wind\",\"City\"\n";
  for (int i = 1; i <= 40; ++i)
    text += "\"" + std::to_string(i) + "\"," + (i == 5 || i == 11 ? std::string("NA") : std::to_string(10 + i)) +
            "," + (i == 29 ? std::string("NA") : std::to_string(100 + 3 * i)) + "," + std::to_string(i % 13) +
            ".5,\"" + (i % 2 ? "S\xC3\xA3o Paulo" : "Z\xC3\xBCrich") + "\"\n";
  return text;
}

// Runs the definition dialog: look(dialog window) works on it, then Cancel.
INT_PTR tw_inspect(const std::function<void(HWND)> &look) {
  tw_seam.drive = [&](CWnd *, HWND h) {
    look(h);
    tw_click(h, IDCANCEL);
  };
  CTableDefinitionDlg dlg(nullptr);
  INT_PTR r = dlg.DoModal();
  tw_seam.drive = nullptr;
  return r;
}

std::string tw_text(HWND h, int id) {
  char buf[512] = "";
  GetDlgItemTextA(h, id, buf, sizeof buf);
  return buf;
}

// The definition dialog on such a file: Browse opens in front of the
// dialog (owned by it) and the separator box then shows the file's ",";
// a path typed shows it as soon as the path loses the focus; Tab on it is
// refused with its message; OK with "," makes number fields whose missing
// values are "NA", and the table view shows the UTF-8 cities whole.
void tw_import_checks(TwFixture &fx) {
  CHECK(tw_write("aq.csv", tw_r_csv()));
  HCStudyManager &study = *fx.study;
  const size_t before = tw_tables(study).size();

  // Browse: the system's file dialog, driven.
  HWND definition = nullptr, owner = nullptr;
  std::string after_browse, path_after_browse;
  tw_seam.drive_file = [&](HWND f) {
    owner = GetWindow(f, GW_OWNER);
    // The file name box of the system's dialog.
    SendMessageA(f, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(tw_dos("aq.csv").c_str()));
    PostMessageA(f, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(f, IDOK)));
  };
  tw_seam.boxes.clear();
  INT_PTR r = tw_inspect([&](HWND h) {
    definition = h;
    tw_click(h, IDC_HC_TD_ASCII);
    tw_click(h, IDC_HC_TD_BROWSE_SOURCE);
    after_browse = tw_text(h, IDC_HC_TD_SEPARATOR);
    path_after_browse = tw_text(h, IDC_HC_TD_FILE_PATH);
  });
  tw_seam.drive_file = nullptr;
  // Owned by the definition dialog: in front of it, whatever else is shown.
  CHECK(owner == definition && definition != nullptr);
  CHECK(path_after_browse == tw_dos("aq.csv"));
  CHECK(after_browse == ",");
  CHECK(r == IDCANCEL);
  dprintf(report_fd, "browse: owner %p (dialog %p), separator \"%s\", path \"%s\"\n",
          static_cast<void *>(owner), static_cast<void *>(definition), after_browse.c_str(),
          path_after_browse.c_str());

  // A typed path: guessed when the path loses the focus.
  std::string typed_guess, before_focus;
  tw_inspect([&](HWND h) {
    tw_click(h, IDC_HC_TD_ASCII);
    before_focus = tw_text(h, IDC_HC_TD_SEPARATOR);
    SetFocus(GetDlgItem(h, IDC_HC_TD_FILE_PATH));
    SetDlgItemTextA(h, IDC_HC_TD_FILE_PATH, tw_dos("aq.csv").c_str());
    SetFocus(GetDlgItem(h, IDC_HC_TD_FIRST_ROW));
    typed_guess = tw_text(h, IDC_HC_TD_SEPARATOR);
  });
  CHECK(before_focus == "Tab");
  CHECK(typed_guess == ",");

  // Tab on a comma file with quoted names: refused, nothing added.
  tw_seam.boxes.clear();
  CHECK(tw_define([](HWND h) { tw_ascii(h, tw_dos("aq.csv"), "Tab", 1); }) == nullptr);
  // The message with the file's separator in it.
  const std::string mismatch = tw_string(HC_IDS_SEPARATOR_MISMATCH);
  CHECK(!mismatch.empty());
  CHECK(tw_seam.boxes.size() == 1);
  if (tw_seam.boxes.size() == 1) {
    const std::string &said = tw_seam.boxes[0].text;
    CHECK(said.compare(0, mismatch.find('%'), mismatch, 0, mismatch.find('%')) == 0);
    CHECK(said.find("','") != std::string::npos);
    dprintf(report_fd, "refused: %s\n", said.c_str());
  }
  CHECK(tw_tables(study).size() == before);

  // ",": the table, its fields and its rows.
  tw_seam.boxes.clear();
  HCLogicalDataSource *t = tw_define([](HWND h) { tw_ascii(h, tw_dos("aq.csv"), ",", 1); });
  CHECK(t != nullptr);
  CHECK(tw_seam.boxes.empty());
  if (!t)
    return;
  HCINT32Array map;
  t->getMapping(map);
  CHECK(map.entries() == 5u);
  HCTopic *topic = study.getTopic();
  auto field = [&](unsigned i) {
    HCField *f = nullptr;
    if (topic && i < map.entries())
      topic->getField(map(i), f);
    return f;
  };
  for (unsigned i : {1u, 2u}) {
    HCField *f = field(i);
    CHECK(f && f->getFieldType() == HCFieldNumber);
    CHECK(f && f->getNuller().getTreatment() == HC_NULL_MARKER && f->getNuller().getNullValue() == "NA");
  }
  CHECK(field(4) && field(4)->getFieldType() == HCFieldString && field(4)->getName() == "City");
  auto *view = new CTableViewDlg(t, nullptr, nullptr);
  CHECK(view->m_grid.GetValueRowCol(0, 5) == "City");
  // The grid holds the file's bytes (it draws them in UTF-16).
  CHECK(view->m_grid.GetValueRowCol(1, 5) == "S\xC3\xA3o Paulo");
  CHECK(view->m_grid.GetValueRowCol(2, 5) == "Z\xC3\xBCrich");
  CHECK(view->m_grid.GetValueRowCol(5, 2) == "NA");
  dprintf(report_fd, "table view: \"%s\", \"%s\"\n", view->m_grid.GetValueRowCol(1, 5).c_str(),
          view->m_grid.GetValueRowCol(2, 5).c_str());
  view->DestroyWindow();
}

// An ODBC source name typed (not browsed): the table box lists its tables
// once the name loses the focus; tabbing on from the user to the password
// box logs in to nothing (no attempt with half-typed credentials), coming
// to the table box with other credentials lists the source with them.
void tw_typed_source_checks() {
  std::string table, count, again, kept;
  int listed = 0, after_user = -1, after_credentials = -1;
  auto type_source = [](HWND h) {
    SetFocus(GetDlgItem(h, IDC_HC_TD_SOURCE));
    SetDlgItemTextA(h, IDC_HC_TD_SOURCE, "HcLite");
    SetFocus(GetDlgItem(h, IDC_HC_TD_USER));
  };
  tw_inspect([&](HWND h) {
    tw_click(h, IDC_HC_TD_ODBC);
    type_source(h);
    table = tw_text(h, IDC_HC_TD_TABLE);
    count = std::to_string(SendDlgItemMessageA(h, IDC_HC_TD_TABLE, CB_GETCOUNT, 0, 0));
    // Another kind empties the box; the same source typed again fills it.
    tw_click(h, IDC_HC_TD_ORACLE);
    tw_click(h, IDC_HC_TD_ODBC);
    type_source(h);
    again = tw_text(h, IDC_HC_TD_TABLE);
    // A table name typed first stays when the source is listed.
    tw_click(h, IDC_HC_TD_ORACLE);
    tw_click(h, IDC_HC_TD_ODBC);
    SetDlgItemTextA(h, IDC_HC_TD_TABLE, "later");
    type_source(h);
    kept = tw_text(h, IDC_HC_TD_TABLE);
    listed = static_cast<int>(SendDlgItemMessageA(h, IDC_HC_TD_TABLE, CB_GETCOUNT, 0, 0));
    // The box emptied, then the user typed and left: still empty; the
    // password typed and the table box reached: listed again.
    SendDlgItemMessageA(h, IDC_HC_TD_TABLE, CB_RESETCONTENT, 0, 0);
    SetDlgItemTextA(h, IDC_HC_TD_USER, "someone");
    SetFocus(GetDlgItem(h, IDC_HC_TD_PASSWORD));
    after_user = static_cast<int>(SendDlgItemMessageA(h, IDC_HC_TD_TABLE, CB_GETCOUNT, 0, 0));
    SetDlgItemTextA(h, IDC_HC_TD_PASSWORD, "half");
    SetFocus(GetDlgItem(h, IDC_HC_TD_TABLE));
    after_credentials = static_cast<int>(SendDlgItemMessageA(h, IDC_HC_TD_TABLE, CB_GETCOUNT, 0, 0));
  });
  CHECK(table == "people");
  CHECK(count == "1");
  CHECK(again == "people");
  CHECK(kept == "later" && listed == 1);
  CHECK(after_user == 0);
  CHECK(after_credentials == 1);
  if (table != "people")
    dprintf(report_fd, "typed source: table \"%s\", %s listed\n", table.c_str(), count.c_str());
}

} // namespace

#include "wtest_disctables_checks.h"

namespace {

void tw_run() {
  CHECK(tw_make_scratch());
  if (tw_scratch.empty())
    return;
  std::string profile = tw_scratch + "/win.ini";
  setenv(PROFILE_ENV_VAR, profile.c_str(), 1);
  CHECK(tw_write("hundred.txt", tw_tab_file(100)));
  CHECK(tw_write("forty.txt", tw_tab_file(40)));
  CHECK(tw_write("names.csv", "name,age,city\nAda,36,London\nAlan,41,Wilmslow\nGrace,85,Arlington\n"));
  {
    HCAppSettings settings;
    settings.setIntSetting("TableViewPageSize", 40L);
    tw_settings_obj = &settings;
    HcDiagram diagram;
    diagram.m_pStudyManager = new HCStudyManager;
    CHECK(diagram.m_pStudyManager->setPath((tw_scratch + "/").c_str()) == 0);
    hc_SetActiveDiagram(&diagram);
    tw_install_services();
    TwFixture fx;
    fx.diagram = &diagram;
    fx.study = diagram.m_pStudyManager;
    tw_definition_checks(fx);
    tw_tables_checks(fx);
    tw_view_checks(fx, settings);
    tw_odbc_checks(fx);
    tw_typed_source_checks();
    tw_import_checks(fx);
    tw_discovery_checks();
    hc_SetActiveDiagram(&diagram);
    HcSetTableServices(HcTableServices{});
    hc_SetActiveDiagram(nullptr);
    tw_settings_obj = nullptr;
  }
  unsetenv(PROFILE_ENV_VAR);
  unsetenv("ODBCINI");
  unsetenv("ODBCSYSINI");
  tw_remove_scratch();
}

class HcTablesTestApp : public CWinApp {
public:
  HcTablesTestApp() : CWinApp("Table window checks") {}
  BOOL InitInstance() override {
    AfSetModalHook(tw_hook, nullptr);
    CHECK(GxInitLibrary(0x0420));
    tw_run();
    GxTerminateLibrary();
    AfSetModalHook(nullptr, nullptr);
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_halcyra_tables", wtest::failures);
    return wtest::failures ? 1 : 0;
  }
};

HcTablesTestApp tables_app;

} // namespace
