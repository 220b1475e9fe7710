// The model result windows on screen, over a fixture study whose model was
// taught from one table and evaluated on another: the evaluation view shows
// the summary the job wrote (grid cells, "%" cells, the chart and its
// header); a click on a bar shows a value label, the same bar keeps that one
// label and empty space removes it; Pie disables "Inverse"; Transpose twice
// gives the first data and labels back; the modal form reports "&Next>"
// through m_bNext and "Cl&ose" leaves it at 0; printing to "FILE:" writes
// the chart page, then the grid pages; closing leaves the own document's
// list. The ranking view lists the engine's ranking in its order; a model
// with 6 output criteria asks 188 and No leaves the headers alone. The
// data distribution summary lists the model's fields and values. Each view
// is kept as a screenshot.
#include "appframe.h"
#include "hcascii.h"
#include "gxwnd.h"
#include "chartwnd.h"
#include "hcchartpage.h"
#include "hcdiscovery.h"
#include "hcevaluate.h"
#include "hcexample.h"
#include "hcfield.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcpredictfill.h"
#include "hcresultfill.h"
#include "hcreportdlg.h"
#include "hcreportout.h"
#include "hcresultviews.h"
#include "hcsettings.h"
#include "hcstudy.h"
#include "profile.h"

#include "../../../gui/wtest_util.h"
#include "wtest_fit.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;

#define RV_UNIX(name) TEST_ARTEFACT_DIR "/" name

// ---- scratch folders ------------------------------------------------------------------------------

// Removes the plain files of folder dir, then dir itself when that left it
// empty; never a folder's contents below it. Only a folder inside one of
// this test's own scratch folders (made by mkdtemp under "/tmp/rv_") is
// touched; any other path is refused. True when dir is gone.
bool rv_remove_folder(const std::string &dir) {
  if (dir.rfind("/tmp/rv_", 0) != 0 || dir.find("/..") != std::string::npos || dir.size() <= 8) {
    dprintf(report_fd, "refused to remove %s\n", dir.c_str());
    return false;
  }
  if (DIR *d = opendir(dir.c_str())) {
    while (const dirent *e = readdir(d)) {
      const std::string path = dir + "/" + e->d_name;
      struct stat st;
      if (lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        unlink(path.c_str());
    }
    closedir(d);
  }
  return rmdir(dir.c_str()) == 0;
}

// A scratch folder made by mkdtemp and the folders inside it named by
// inside (relative paths, deepest first), each emptied of its files and
// removed, then the scratch folder itself.
void rv_remove_scratch(const std::string &top, const std::vector<std::string> &inside) {
  for (const std::string &sub : inside)
    rv_remove_folder(top + "/" + sub);
  if (!rv_remove_folder(top))
    dprintf(report_fd, "could not remove %s\n", top.c_str());
}

// ---- the fixture study --------------------------------------------------------------------------

// Row i of the teaching table (test false) or of the evaluated one: the
// class follows the rule, except every tenth row of the evaluated table;
// classes > 3 spread the class over that many values.
struct RvRow {
  std::string rule, noise, cls;
};
RvRow rv_row(long i, bool test, int classes, const std::string &class_prefix) {
  uint32_t x = static_cast<uint32_t>(i) * 2654435761u + (test ? 97u : 13u);
  x ^= x >> 15;
  x *= 2246822519u;
  x ^= x >> 13;
  int rule = static_cast<int>(x % static_cast<uint32_t>(classes));
  int cls = test && i % 10 == 3 ? (rule + 1) % classes : rule;
  return {"r" + std::to_string(rule), "n" + std::to_string((x >> 8) % 2), class_prefix + std::to_string(cls)};
}

struct RvStudy {
  std::string dir;
  HCAppSettings settings;
  HCStudyManager study;
  long fRule = -1, fNoise = -1, fClass = -1;
  HCModel *model = nullptr;
  HCJobEvaluate *job = nullptr;
  unsigned teach_mask = 0;
  bool numbers = false; // the second input is a number field "Size", every value distinct
  std::string class_prefix = "c"; // the classes' values: the prefix and a number

  HCLogicalDataSource *table(const char *name, bool fill, long rows, bool test, int classes) {
    HCLogicalDataSource *lds = study.getLDS(name, 1);
    lds->createOfType(HCDsr::Memory);
    if (!fill)
      return lds;
    HCINT32Array map;
    for (long id : {fRule, fNoise, fClass})
      map.insert(static_cast<INT32>(id));
    lds->setMapping(map);
    lds->createTable();
    HCLogicalDataSourceIterator it(*lds, 0);
    it.open(HCLogicalDataSourceIterator::Insert);
    for (long i = 0; i < rows; ++i) {
      RvRow r = rv_row(i, test, classes, class_prefix);
      HCExample ex;
      ex.add(HCValue(fRule, r.rule.c_str(), ""));
      if (numbers) {
        // Every 50th row's size is missing, written "NA" as R writes it.
        char size[32];
        snprintf(size, sizeof size, "%.5f", 1.0 + static_cast<double>((i * 37) % rows) * 0.00371);
        ex.add(HCValue(fNoise, i % 50 == 7 ? "NA" : size, ""));
      } else {
        ex.add(HCValue(fNoise, r.noise.c_str(), ""));
      }
      ex.add(HCValue(fClass, r.cls.c_str(), ""));
      it.add(ex);
    }
    it.close();
    return lds;
  }

  // A study in a folder of its own with a model taught from 300 rows, and
  // (evaluate) an evaluation job run over 100 other rows.
  bool make(const char *name, int classes, bool evaluate, long rows = 300) {
    char tmpl[] = "/tmp/rv_study_XXXXXX";
    if (!mkdtemp(tmpl))
      return false;
    dir = std::string(tmpl) + "/" + name;
    std::string mk = "mkdir -p '" + dir + "'";
    if (std::system(mk.c_str()) != 0 || study.setPath(dir.c_str()) != 0)
      return false;
    study.setTitle(name);
    study.setDefaultSettings(&settings);
    HCTopic *topic = study.getTopic();
    topic->generateStringField(fRule, "Rule", 1, HC_VIEW_SOURCE);
    if (numbers)
      topic->generateNumericField(fNoise, "Size", 1, HC_VIEW_SOURCE);
    else
      topic->generateStringField(fNoise, "Noise", 1, HC_VIEW_SOURCE);
    topic->generateStringField(fClass, "Class", 1, HC_VIEW_SOURCE);
    topic->setFieldUsage(fClass, HCUsageOutput);
    model = study.createModel();
    model->setName("Churn Model");
    HCDiscoveryJob *teach = HCDiscoveryJob::create();
    long id = -1;
    study.addJob(teach, id);
    teach->setModel(model);
    teach->setInputLDS(table("A", true, rows, false, classes));
    if (teach->run() != 0)
      return false;
    teach_mask = teach->getInputMask();
    if (!evaluate)
      return true;
    job = HCJobEvaluate::create();
    study.addJob(job, id);
    job->setName("evaluate");
    job->setModel(model);
    job->setInputLDS(table("B", true, 100, true, classes));
    job->setResultLDS(table("result", false, 0, false, classes));
    job->setSummaryLDS(table("summary", false, 0, false, classes));
    return job->run() == 0;
  }
  ~RvStudy() {
    study.deleteObjects();
    if (!dir.empty()) {
      // The study folder, its report folder with the report's pictures
      // and help pages.
      const size_t slash = dir.find_last_of('/');
      const std::string name = dir.substr(slash + 1);
      rv_remove_scratch(dir.substr(0, slash), {name + "/html/images", name + "/html/help", name + "/html", name});
    }
  }
};

HCStudyManager *rv_active_study = nullptr;
HCStudyManager *rv_study() { return rv_active_study; }

// The study document as the windows see it.
class RvDoc : public CResultWindowHost {
public:
  std::vector<CWnd *> windows;
  int activations = 0;
  BOOL active = FALSE;
  void AddResultWindow(CWnd *w) override { windows.push_back(w); }
  void RemoveResultWindow(CWnd *w) override {
    for (size_t i = 0; i < windows.size(); ++i)
      if (windows[i] == w) {
        windows.erase(windows.begin() + static_cast<long>(i));
        return;
      }
  }
  BOOL IsActiveDocument() const override { return active; }
  void MakeActiveDocument() override {
    active = TRUE;
    ++activations;
  }
};

// The active study's document as the views see it (null: none).
RvDoc *rv_active_doc = nullptr;
CResultWindowHost *rv_document() { return rv_active_doc; }

// ---- the modal seam: dialogs driven, messages, print and file dialogs answered -----------------

std::function<void(HWND)> rv_drive;
std::vector<UINT> rv_prompts;
int rv_message_answer = IDOK;
int rv_print_dialogs = 0;
std::vector<std::string> rv_unexpected;
std::deque<std::string> rv_save_paths;
std::vector<std::string> rv_saved;
std::vector<UINT> rv_popups;  // the first command of each popup menu shown
UINT rv_popup_answer = 0;     // the command chosen from it (0: none)

int rv_hook(AfModalRun *run, int phase, void *) {
  switch (run->kind) {
  case AF_RUN_PRINT_DIALOG:
    rv_print_dialogs++;
    run->result = IDOK;
    return AF_HOOK_ANSWER;
  case AF_RUN_FILE_DIALOG:
    if (rv_save_paths.empty()) {
      run->result = IDCANCEL;
    } else {
      run->answer_text = rv_save_paths.front();
      rv_saved.push_back(rv_save_paths.front());
      rv_save_paths.pop_front();
      run->result = IDOK;
    }
    return AF_HOOK_ANSWER;
  case AF_RUN_MESSAGE_BOX:
    dprintf(report_fd, "message %u: %s\n", run->id, run->text ? run->text : "");
    rv_prompts.push_back(run->id);
    run->result = rv_message_answer;
    return AF_HOOK_ANSWER;
  case AF_RUN_HELP:
    run->result = 1;
    return AF_HOOK_ANSWER;
  case AF_RUN_POPUP_MENU:
    rv_popups.push_back(run->id);
    run->result = static_cast<INT_PTR>(rv_popup_answer);
    return AF_HOOK_ANSWER;
  case AF_RUN_DIALOG:
    if (phase == AF_PHASE_BEFORE)
      return AF_HOOK_DRIVE;
    if (rv_drive) {
      rv_drive(run->hwnd);
    } else if (run->id == GX_IDD_PAGE_SETUP) {
      ::PostMessageA(run->hwnd, WM_COMMAND, IDOK, 0); // the grid's page set-up, as it is
    } else {
      // A dialog nobody expected (an error dialog): noted and closed.
      char text[512] = "";
      ::GetWindowTextA(run->hwnd, text, sizeof text);
      rv_unexpected.push_back(text);
      dprintf(report_fd, "unexpected dialog: %s\n", text);
      ::PostMessageA(run->hwnd, WM_COMMAND, IDOK, 0);
    }
    return AF_HOOK_RUN;
  default:
    return AF_HOOK_RUN;
  }
}

// A modeless view just made: on screen and in the document's list; false
// (a failed check) when its window could not be made.
bool rv_opened(CWnd *view, RvDoc &doc) {
  CHECK(view->GetSafeHwnd() != nullptr);
  if (!view->GetSafeHwnd())
    return false;
  doc.AddResultWindow(view);
  view->ShowWindow(SW_SHOW);
  CHECK(rv_prompts.empty());
  return true;
}

void rv_click(CWnd *dlg, int id) {
  HWND control = ::GetDlgItem(dlg->m_hWnd, id);
  dlg->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

void rv_screenshot(CWnd *w, const char *unix_path) {
  wtest_pump_idle(150);
  // Its labels read whole, at this size and at the least it allows.
  std::string stem = unix_path;
  if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".bmp") == 0)
    stem.resize(stem.size() - 4);
  fit::check_readable(w->m_hWnd, stem + "_fit", stem.c_str());
  CHECK(AfSaveWindowBitmap(w->m_hWnd, unix_path));
  dprintf(report_fd, "screenshot: %s\n", unix_path);
}

std::string rv_printed_text(const std::string &ps) { return wtest_printed_text(ps); }

// One printed line as the PostScript interpreter places it (points, y down
// from the page's top): its characters in order with their left and right
// edges.
struct RvPrintedLine {
  int y = 0;
  std::string text;
  std::vector<std::pair<int, int>> x;
};

// The lines of a printed page, top first (gs's text device, which gives
// every character's box).
std::vector<RvPrintedLine> rv_printed_lines(const std::string &ps) {
  const std::string xml = wtest_command_output("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -dTextFormat=0 "
                                               "-sOutputFile=- '" + ps + "' 2>/dev/null");
  std::vector<RvPrintedLine> lines;
  for (size_t at = xml.find("<char bbox=\""); at != std::string::npos; at = xml.find("<char bbox=\"", at + 1)) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (std::sscanf(xml.c_str() + at, "<char bbox=\"%d %d %d %d\"", &x0, &y0, &x1, &y1) != 4)
      continue;
    const size_t c = xml.find("c=\"", at), end = c == std::string::npos ? c : xml.find("\"/>", c);
    if (end == std::string::npos)
      continue;
    std::string ch = xml.substr(c + 3, end - c - 3);
    for (const auto &[entity, plain] : {std::pair<const char *, const char *>{"&apos;", "'"}, {"&quot;", "\""},
                                        {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
      if (ch == entity)
        ch = plain;
    auto line = std::find_if(lines.begin(), lines.end(), [&](const RvPrintedLine &l) { return l.y == y0; });
    if (line == lines.end()) {
      lines.push_back(RvPrintedLine{y0, "", {}});
      line = lines.end() - 1;
    }
    // A box for every byte of the text, so an index into the text is one
    // into the boxes too, also for a character of several bytes.
    line->text += ch;
    line->x.insert(line->x.end(), ch.size(), {x0, x1});
  }
  std::sort(lines.begin(), lines.end(), [](const RvPrintedLine &a, const RvPrintedLine &b) { return a.y < b.y; });
  return lines;
}

// A chart page with a path that reaches the date and a title wider than
// the page: the path's lines end before the date begins, the title's lines
// lie within the page's 612 points (Letter), and both read whole in order.
void rv_chart_page_header_checks(CChart2D *chart) {
  HcChartPrintSource source;
  CHECK(HcChartSource(chart, nullptr, &source));
  const std::string path = "Z:\\home\\analyst\\projects\\customer retention and churn\\second quarter\\"
                           "archive of the older studies kept for the yearly audit\\Halcyra\\Studies\\Stdy_012\\StudyDoc.hcs";
  const std::string title = "Evaluation View for the model 'Discovery Model of every customer of the second quarter, "
                            "retained or lost, by region and product line'";
  const std::string ps = RV_UNIX("resultview_chart_header.ps");
  std::remove(ps.c_str());
  rv_save_paths = {"Z:" + ps};
  CHECK(HcPrintChartPage(source, CString(title.c_str()), path) == 1);
  std::vector<RvPrintedLine> lines = rv_printed_lines(ps);
  CHECK(lines.size() >= 4);
  if (lines.size() < 4)
    return;
  // The first line ends with the date, right of everything before it.
  const RvPrintedLine &first = lines[0];
  const size_t slash = first.text.find('/');
  const size_t date_at = slash == std::string::npos || slash == 0 ? 0 : first.text.find_last_not_of("0123456789", slash - 1) + 1;
  CHECK(date_at > 0 && date_at < first.text.size());
  if (date_at == 0 || date_at >= first.text.size()) {
    dprintf(report_fd, "printed first line without a date: %s\n", first.text.c_str());
    return;
  }
  int path_right = 0;
  for (size_t i = 0; i < date_at; ++i)
    path_right = std::max(path_right, first.x[i].second);
  CHECK(path_right < first.x[date_at].first);
  // The path's lines, then the title's, read whole (blanks of the breaks
  // aside) and stay on the page.
  std::string printed_path = first.text.substr(0, date_at), printed_title;
  size_t l = 1;
  for (; l < lines.size() && printed_path.size() < path.size(); ++l)
    printed_path += lines[l].text;
  CHECK(printed_path == path);
  for (; l < lines.size() && printed_title.size() < title.size(); ++l)
    printed_title += (printed_title.empty() ? "" : " ") + lines[l].text;
  CHECK(printed_title == title);
  bool on_page = true;
  for (const RvPrintedLine &line : lines)
    for (const auto &[left, right] : line.x)
      on_page = on_page && left >= 0 && right <= 612;
  CHECK(on_page);
  if (printed_path != path || printed_title != title || !on_page)
    for (const RvPrintedLine &line : lines)
      dprintf(report_fd, "printed %d %d..%d: %s\n", line.y, line.x.empty() ? 0 : line.x.front().first,
              line.x.empty() ? 0 : line.x.back().second, line.text.c_str());
}

// ---- report pages -------------------------------------------------------------------------------

// The file on disk of the study report's page with that title ("" when
// there is none).
std::string rv_report_page(const std::string &title) {
  HCReport *report = FindOrCreateStudyReport();
  HCReportSectionArray *sections = report ? report->getSectionArray() : nullptr;
  if (!sections)
    return std::string();
  for (short i = 0; i < sections->getNumberOfSections(); ++i)
    for (short j = 0; j < sections->getNumberOfPages(i); ++j) {
      RWCString name;
      if (sections->getNameOfPage(i, j, name) == 0 && title == name.data()) {
        std::string file = hc_FirstFileOfPage(*sections, i, j);
        return file.empty() ? file : hc_ReportFileOnDisk(*report, file);
      }
    }
  return std::string();
}

// The view's "&Report" with the report-information dialog confirmed as it
// opens: the page's file, which xmllint reads as HTML without a complaint,
// holds every wanted text.
void rv_report_checks(CWnd *view, const std::string &title, const std::vector<std::string> &wanted) {
  rv_drive = [](HWND dlg) { ::PostMessageA(dlg, WM_COMMAND, IDOK, 0); };
  rv_click(view, IDC_HC_VIEW_REPORT);
  rv_drive = nullptr;
  std::string page = rv_report_page(title);
  CHECK(!page.empty());
  if (page.empty())
    return;
  // Known gap: the report writer frames a chart's picture (a centred
  // table) inside a paragraph, so the parser notes the paragraph's end tag
  // after it as unexpected; xmllint still reads the page (exit status 0).
  std::string lint = wtest_command_output("xmllint --html --noout '" + page + "' >/dev/null 2>&1; echo $?");
  CHECK(lint == "0\n");
  if (lint != "0\n")
    dprintf(report_fd, "xmllint %s: %s\n", page.c_str(),
            wtest_command_output("xmllint --html --noout '" + page + "' 2>&1").c_str());
  std::string html = wtest_command_output("cat '" + page + "'");
  for (const std::string &w : wanted) {
    CHECK(html.find(w) != std::string::npos);
    if (html.find(w) == std::string::npos)
      dprintf(report_fd, "not in %s: %s\n", page.c_str(), w.c_str());
  }
  // Every glossary link of the page leads to a term of the glossary that
  // the report copied beside its pages.
  const std::string glossary =
      wtest_command_output("cat '" + page.substr(0, page.rfind('/')) + "/help/glossary.htm' 2>/dev/null");
  CHECK(!glossary.empty());
  int links = 0;
  for (size_t at = html.find("help/glossary.htm#"); at != std::string::npos;
       at = html.find("help/glossary.htm#", at + 1)) {
    size_t from = at + std::strlen("help/glossary.htm#");
    std::string anchor = html.substr(from, html.find('"', from) - from);
    ++links;
    bool found = glossary.find("NAME=\"" + anchor + "\"") != std::string::npos;
    CHECK(found);
    if (!found)
      dprintf(report_fd, "glossary lacks the term of %s's link #%s\n", page.c_str(), anchor.c_str());
  }
  CHECK(links > 0);
  dprintf(report_fd, "report page: %s (%d glossary links)\n", page.c_str(), links);
}

std::string rv_why_table_name(CCasePredictionDlg *view) {
  return view->m_pWhyLDS ? std::string(view->m_pWhyLDS->getName().data()) : std::string();
}

// ---- the checks ----------------------------------------------------------------------------------

// What the job wrote, read back as the view reads it.
HcTextRows rv_summary_rows(HCJobEvaluate *job) {
  HCLogicalDataSource *summary = job->getSummaryLDS();
  HcTextRows rows;
  if (!summary)
    return rows;
  HCOutputMask mask;
  summary->getMaskAll(mask);
  HCLogicalDataSourceIterator it(*summary, mask);
  hc_ReadSummaryRows(it, rows);
  return rows;
}

// The chart's data as numbers and labels, to compare before and after.
struct RvChartState {
  int sets = 0;
  std::vector<std::vector<double>> ys;
  std::vector<std::string> points, set_labels;
  std::string header;
  bool operator==(const RvChartState &o) const {
    return sets == o.sets && ys == o.ys && points == o.points && set_labels == o.set_labels && header == o.header;
  }
};
RvChartState rv_chart_state(XrtHandle chart) {
  RvChartState s;
  XrtData *data = nullptr;
  if (chart)
    XrtGetValues(chart, XRTN_DATA, &data, 0);
  if (!data)
    return s;
  s.sets = XrtDataGetNSets(data);
  for (int set = 0; set < s.sets; ++set) {
    std::vector<double> ys;
    for (int p = 0; p < XrtDataGetNPoints(data, set); ++p) {
      double y = 0;
      XrtDataGetYElementIndirect(data, set, p, &y);
      ys.push_back(y);
    }
    s.ys.push_back(ys);
  }
  char **points = nullptr, **sets = nullptr;
  XrtGetValues(chart, XRTN_POINT_LABELS, &points, XRTN_SET_LABELS, &sets, 0);
  for (char **p = points; p && *p; ++p)
    s.points.push_back(*p);
  for (char **p = sets; p && *p; ++p)
    s.set_labels.push_back(*p);
  const char *header = XrtGetNthHeaderString(chart, 0);
  s.header = header ? header : "";
  return s;
}
RvChartState rv_chart_state(CEvaluationDlg *view) { return rv_chart_state(view->m_pChart->m_hChart); }

// A 3D chart's grid of values and its X and Y axis labels.
struct RvChart3DState {
  int nx = 0, ny = 0;
  std::vector<double> values;
  std::vector<std::string> x_labels, y_labels;
  bool operator==(const RvChart3DState &o) const {
    return nx == o.nx && ny == o.ny && values == o.values && x_labels == o.x_labels && y_labels == o.y_labels;
  }
};
RvChart3DState rv_chart3d_state(Xrt3dHandle chart) {
  RvChart3DState s;
  Xrt3dData *data = nullptr;
  Xrt3dValueLabel *x = nullptr, *y = nullptr;
  if (!chart)
    return s;
  Xrt3dGetValues(chart, XRTN_DATA, &data, XRT3DN_XVALUE_LABELS, &x, XRT3DN_YVALUE_LABELS, &y, 0);
  if (data) {
    s.nx = data->nx;
    s.ny = data->ny;
    for (int i = 0; i < data->nx; ++i)
      for (int j = 0; j < data->ny; ++j)
        s.values.push_back(data->values[i][j]);
  }
  for (Xrt3dValueLabel *l = x; l && l->label; ++l)
    s.x_labels.push_back(l->label);
  for (Xrt3dValueLabel *l = y; l && l->label; ++l)
    s.y_labels.push_back(l->label);
  return s;
}

// What the clipboard holds as a bitmap: its size, whether any pixel has
// the wanted colour, and how many colours it shows.
struct RvClipboard {
  bool bitmap = false, metafile = false;
  long width = 0, height = 0;
  bool has_colour = false;
  size_t colours = 0;
};
void rv_empty_clipboard() {
  if (::OpenClipboard(nullptr)) {
    ::EmptyClipboard();
    ::CloseClipboard();
  }
}
RvClipboard rv_clipboard(COLORREF wanted) {
  RvClipboard c;
  if (!::OpenClipboard(nullptr))
    return c;
  c.metafile = ::IsClipboardFormatAvailable(CF_ENHMETAFILE) != 0;
  HBITMAP bmp = static_cast<HBITMAP>(::GetClipboardData(CF_BITMAP));
  BITMAP info = {};
  if (bmp && ::GetObjectA(bmp, sizeof info, &info) && info.bmWidth > 0 && info.bmHeight > 0) {
    c.bitmap = true;
    c.width = info.bmWidth;
    c.height = info.bmHeight;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = info.bmWidth;
    bi.bmiHeader.biHeight = -info.bmHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels(static_cast<size_t>(info.bmWidth) * static_cast<size_t>(info.bmHeight));
    HDC dc = ::GetDC(nullptr);
    if (::GetDIBits(dc, bmp, 0, static_cast<UINT>(info.bmHeight), pixels.data(), &bi, DIB_RGB_COLORS) ==
        info.bmHeight) {
      const uint32_t want = (GetRValue(wanted) << 16) | (GetGValue(wanted) << 8) | GetBValue(wanted);
      std::vector<uint32_t> seen;
      for (uint32_t px : pixels) {
        px &= 0x00FFFFFFu;
        c.has_colour = c.has_colour || px == want;
        if (seen.size() < 64 && std::find(seen.begin(), seen.end(), px) == seen.end())
          seen.push_back(px);
      }
      c.colours = seen.size();
    }
    ::ReleaseDC(nullptr, dc);
  }
  ::CloseClipboard();
  return c;
}

// The view's client point at the middle of its chart area.
CPoint rv_chart_area_middle(CWnd *view) {
  CRect r;
  ::GetWindowRect(::GetDlgItem(view->m_hWnd, IDC_HC_CHART_AREA), &r);
  CPoint p(r.left + r.Width() / 2, r.top + r.Height() / 2);
  view->ScreenToClient(&p);
  return p;
}

// The right button pressed at p (the view's client coordinates) with the
// keys of flags; answer is chosen from a popup that opens. The popups that
// opened (their first commands); the chosen command has run on return.
std::vector<UINT> rv_right_press(CWnd *view, CPoint p, UINT flags, UINT answer) {
  rv_popups.clear();
  rv_popup_answer = answer;
  view->SendMessage(WM_RBUTTONDOWN, flags, MAKELPARAM(p.x, p.y));
  rv_popup_answer = 0;
  wtest_pump_idle(60); // the chosen command comes as a posted message
  return rv_popups;
}

// The chart popup of a result view whose chart (chart_wnd) shows: pressed
// outside the chart area, or with Shift or the left button held, nothing
// opens; inside, "&Copy" puts the chart on the clipboard as a bitmap of
// its size with its colour in it (and a metafile); "New Window" opens a
// chart window in the view's own document showing the same results
// (checked by same()). The chart window is closed again.
void rv_chart_popup_checks(CWnd *view, RvDoc &doc, CWnd *chart_wnd, COLORREF colour,
                           const std::function<bool(CChartDlg *)> &same) {
  const CPoint middle = rv_chart_area_middle(view);
  CHECK(rv_right_press(view, CPoint(4, 4), MK_RBUTTON, 0).empty());
  CHECK(rv_right_press(view, middle, MK_RBUTTON | MK_SHIFT, 0).empty());
  CHECK(rv_right_press(view, middle, MK_RBUTTON | MK_LBUTTON, 0).empty());

  rv_empty_clipboard();
  rv_prompts.clear();
  CHECK((rv_right_press(view, middle, MK_RBUTTON, ID_HC_CHART_COPY) == std::vector<UINT>{ID_HC_CHART_COPY}));
  CHECK(rv_prompts.empty());
  RvClipboard clip = rv_clipboard(colour);
  CRect client;
  chart_wnd->GetClientRect(&client);
  CHECK(clip.bitmap && clip.metafile);
  CHECK(clip.width == client.Width() && clip.height == client.Height());
  CHECK(clip.has_colour && clip.colours >= 3);
  if (!clip.bitmap || clip.width != client.Width() || clip.height != client.Height() || !clip.has_colour)
    dprintf(report_fd, "clipboard: bitmap %d %ldx%ld (chart %dx%d), colour %d, %zu colours\n", clip.bitmap,
            clip.width, clip.height, client.Width(), client.Height(), clip.has_colour, clip.colours);

  const size_t before = doc.windows.size();
  CHECK((rv_right_press(view, middle, MK_RBUTTON, ID_HC_CHART_WINDOW) == std::vector<UINT>{ID_HC_CHART_COPY}));
  CHECK(doc.windows.size() == before + 1);
  if (doc.windows.size() != before + 1)
    return;
  auto *window = dynamic_cast<CChartDlg *>(doc.windows.back());
  CHECK(window && window->GetSafeHwnd() && window->IsWindowVisible());
  if (!window || !window->GetSafeHwnd())
    return;
  CHECK(window->GetDocument() == &doc);
  CHECK(same(window));
  HWND hwnd = window->m_hWnd;
  window->SendMessage(WM_COMMAND, IDCANCEL, 0);
  CHECK(!::IsWindow(hwnd));
  CHECK(doc.windows.size() == before);
}

// The modeless Evaluation View of the study's evaluation job, shown; null
// when it did not open.
CEvaluationDlg *rv_open_evaluation(RvStudy &fx, RvDoc &doc) {
  rv_active_study = &fx.study;
  rv_prompts.clear();
  auto *view = new CEvaluationDlg(FALSE, fx.job, &doc, nullptr);
  if (!rv_opened(view, doc))
    return nullptr;
  wtest_pump_idle(200);
  return view;
}

void rv_evaluation_checks(RvStudy &fx) {
  RvDoc doc;
  CEvaluationDlg *view = rv_open_evaluation(fx, doc);
  if (!view)
    return;

  // The summary the job wrote, cell by cell.
  HcTextRows rows = rv_summary_rows(fx.job);
  CHECK(rows.size() == 4); // c0, c1, c2 and the totals
  CHECK(view->m_grid.GetRowCount() == rows.size());
  bool cells_equal = true;
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) {
      std::string want = rows[r][c] + (c == 2 || c == 4 || c == 6 || c == 8 ? "%" : "");
      if (view->m_grid.GetValueRowCol(static_cast<GXROWCOL>(r + 1), static_cast<GXROWCOL>(c)) != want)
        cells_equal = false;
    }
  CHECK(cells_equal);
  CHECK(view->m_grid.GetValueRowCol(4, 0) == "Class");
  CHECK(view->m_grid.ComposeStyleRowCol(4, 3).GetTextColor() == HC_EVAL_TOTALS_COLOUR);
  CHECK(view->m_grid.IsReadOnly());
  CHECK(view->m_pChart->IsWindowVisible());
  const char *header = XrtGetNthHeaderString(view->m_pChart->m_hChart, 0);
  CHECK(header && std::string(header) == "Evaluation Results (%) for Class");
  RvChartState first = rv_chart_state(view);
  CHECK(first.sets == 4);
  CHECK(first.ys.size() == 4 && first.ys[0].size() == 3); // the totals are not a point
  // The criteria in the model's order; the job names each row by its
  // output label ("Class c0"), which the chart shows after the field's name.
  std::vector<std::string> sorted = first.points;
  std::sort(sorted.begin(), sorted.end());
  CHECK((sorted == std::vector<std::string>{"c0", "c1", "c2"}));
  for (size_t i = 0; i < first.points.size(); ++i)
    CHECK(view->m_grid.GetValueRowCol(static_cast<GXROWCOL>(i + 1), 0) == "Class " + first.points[i]);
  view->m_pChart->UpdateWindow();
  wtest_pump_idle(100);
  rv_screenshot(view, RV_UNIX("resultview_evaluation.bmp"));

  // A click on a bar: its value with two decimals; again: still that label;
  // on empty space: gone.
  XrtPickResult at = {};
  CHECK(XrtUnpick(view->m_pChart->m_hChart, 1, 0, 1, &at) == 0);
  HWND chart = view->m_pChart->m_hWnd;
  ::SendMessageA(chart, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  ::SendMessageA(chart, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  XrtTextHandle label = view->m_pValueLabel;
  CHECK(label != nullptr);
  CHECK(view->m_nLabelSet == 0 && view->m_nLabelPoint == 1);
  rv_screenshot(view, RV_UNIX("resultview_evaluation_label.bmp"));
  ::SendMessageA(chart, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  CHECK(view->m_pValueLabel == label);
  ::SendMessageA(chart, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  CHECK(view->m_pValueLabel == nullptr);

  // Pie disables "Inverse"; Bar enables it again.
  ::CheckRadioButton(view->m_hWnd, IDC_HC_CHART_BAR, IDC_HC_CHART_PLOT, IDC_HC_CHART_PIE);
  rv_click(view, IDC_HC_CHART_PIE);
  int type = 0;
  XrtGetValues(view->m_pChart->m_hChart, XRTN_TYPE, &type, 0);
  CHECK(type == XRT_TYPE_PIE);
  CHECK(!::IsWindowEnabled(::GetDlgItem(view->m_hWnd, IDC_HC_CHART_INVERSE)));
  ::CheckRadioButton(view->m_hWnd, IDC_HC_CHART_BAR, IDC_HC_CHART_PLOT, IDC_HC_CHART_BAR);
  rv_click(view, IDC_HC_CHART_BAR);
  CHECK(::IsWindowEnabled(::GetDlgItem(view->m_hWnd, IDC_HC_CHART_INVERSE)));

  // Transpose: sets and points swap; twice: the first data and labels.
  view->CheckDlgButton(IDC_HC_CHART_TRANSPOSE, 1);
  rv_click(view, IDC_HC_CHART_TRANSPOSE);
  RvChartState turned = rv_chart_state(view);
  CHECK(turned.sets == 3);
  CHECK(turned.points == first.set_labels);
  CHECK(turned.set_labels == first.points);
  view->CheckDlgButton(IDC_HC_CHART_TRANSPOSE, 0);
  rv_click(view, IDC_HC_CHART_TRANSPOSE);
  CHECK(rv_chart_state(view) == first);

  // The chart popup: the chart on the clipboard, and a window with the
  // same data, labels and header.
  rv_chart_popup_checks(view, doc, view->m_pChart, kHcEvalSeriesColours[0], [&](CChartDlg *w) {
    return w->GetChart2D() && !w->GetChart3D() && rv_chart_state(w->GetChart2D()->m_hChart) == first;
  });

  // Printing to "FILE:": message 205, the chart page, then the grid pages.
  std::string chart_ps = RV_UNIX("resultview_evaluation_chart.ps"), grid_ps = RV_UNIX("resultview_evaluation_grid.ps");
  std::remove(chart_ps.c_str());
  std::remove(grid_ps.c_str());
  rv_prompts.clear();
  rv_saved.clear();
  rv_print_dialogs = 0;
  rv_save_paths = {"Z:" + chart_ps, "Z:" + grid_ps};
  rv_click(view, IDC_HC_VIEW_PRINT);
  CHECK((rv_prompts == std::vector<UINT>{IDS_HC_RV_PRINT_BOTH}));
  CHECK(rv_print_dialogs == 2);
  CHECK(rv_saved.size() == 2);
  std::string chart_text = rv_printed_text(chart_ps), grid_text = rv_printed_text(grid_ps);
  CHECK(chart_text.find("Evaluation View for the model 'Churn Model'") != std::string::npos);
  CHECK(grid_text.find("Evaluation View for the model 'Churn Model'") != std::string::npos);
  CHECK(grid_text.find("% Success") != std::string::npos);
  dprintf(report_fd, "printed: %s, %s\n", chart_ps.c_str(), grid_ps.c_str());
  rv_chart_page_header_checks(view->m_pChart);

  // The report page: characteristics, the results line, grid and chart.
  rv_report_checks(view, "Evaluation View of Churn Model",
                   {"has been generated from an ", "which has the following characteristics", "Churn in ",
                    "Churn Model", ">" + hc_InputTableItemText("B", fx.job->getInputMask()) + "<", ">summary<",
                    "results:", "% Success", ".gif"});

  // Activation makes the view's own document the active one.
  doc.active = FALSE;
  view->SendMessage(WM_ACTIVATE, WA_CLICKACTIVE, 0);
  CHECK(doc.active && doc.activations >= 1);

  // "Cl&ose": out of its own document's list, window gone.
  HWND hwnd = view->m_hWnd;
  rv_click(view, IDC_HC_VIEW_CLOSE);
  CHECK(doc.windows.empty());
  CHECK(!::IsWindow(hwnd));

  // Modal inside an assistant: "&Next>" shown and reported; "Cl&ose" not.
  for (int next = 1; next >= 0; --next) {
    CEvaluationDlg modal(TRUE, fx.job, nullptr, nullptr);
    bool shown = false;
    rv_drive = [&](HWND dlg) {
      HWND button = ::GetDlgItem(dlg, IDC_HC_VIEW_NEXT);
      shown = ::IsWindowVisible(button) && ::IsWindowEnabled(button);
      int id = next ? IDC_HC_VIEW_NEXT : IDC_HC_VIEW_CLOSE;
      ::PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dlg, id)));
    };
    CHECK(modal.DoModal() == IDCANCEL);
    rv_drive = nullptr;
    CHECK(shown);
    CHECK(modal.m_bNext == next);
  }
}

// Class values longer than the output's name ("Class"): the chart labels
// them whole, the grid by their output labels.
void rv_long_label_checks(RvStudy &fx) {
  RvDoc doc;
  CEvaluationDlg *view = rv_open_evaluation(fx, doc);
  if (!view)
    return;
  RvChartState chart = rv_chart_state(view);
  std::vector<std::string> sorted = chart.points;
  std::sort(sorted.begin(), sorted.end());
  CHECK((sorted == std::vector<std::string>{"Chinstrap0", "Chinstrap1", "Chinstrap2"}));
  for (size_t i = 0; i < chart.points.size(); ++i)
    CHECK(view->m_grid.GetValueRowCol(static_cast<GXROWCOL>(i + 1), 0) == "Class " + chart.points[i]);
  if (sorted.size() != 3 || sorted[0] != "Chinstrap0")
    for (const std::string &p : chart.points)
      dprintf(report_fd, "evaluation chart label: '%s'\n", p.c_str());
  view->m_pChart->UpdateWindow();
  rv_screenshot(view, RV_UNIX("resultview_evaluation_long_labels.bmp"));
  rv_click(view, IDC_HC_VIEW_CLOSE);
}

void rv_ranking_checks(RvStudy &fx, RvStudy &six) {
  RvDoc doc;
  rv_active_study = &fx.study;
  rv_prompts.clear();
  auto *view = new CRankingDlg(fx.model, &doc, nullptr);
  if (!rv_opened(view, doc))
    return;
  CHECK(view->m_grid.GetValueRowCol(0, 1) == "Field");
  CHECK(view->m_grid.GetValueRowCol(0, 2) == "Ranking");
  HCFieldRankRWGOrderedVector ranks(64);
  CHECK(fx.model->getRankedFields(ranks, 1) == 0);
  CHECK(view->m_grid.GetRowCount() == ranks.entries());
  CHECK(ranks.entries() == 2);
  for (unsigned i = 0; i < ranks.entries(); ++i) {
    HCField *field = nullptr;
    fx.study.getTopic()->getField(ranks[i].fieldId, field);
    CHECK(field && view->m_grid.GetValueRowCol(i + 1, 1) == field->getName().data());
    CHECK(view->m_grid.GetValueRowCol(i + 1, 2) == hc_RankText(ranks[i].rank));
  }
  CHECK(view->m_grid.GetValueRowCol(1, 1) == "Rule"); // the rule tells the class best
  rv_screenshot(view, RV_UNIX("resultview_ranking.bmp"));
  // Not smaller than it opened.
  MINMAXINFO mmi = {};
  view->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  CHECK(mmi.ptMinTrackSize.x == view->m_sizeMin.cx && mmi.ptMinTrackSize.y == view->m_sizeMin.cy);
  rv_click(view, IDC_HC_VIEW_CLOSE);
  CHECK(doc.windows.empty());

  // Six output criteria: question 188; No leaves the headers alone.
  rv_active_study = &six.study;
  rv_prompts.clear();
  rv_message_answer = IDNO;
  auto *asked = new CRankingDlg(six.model, &doc, nullptr);
  rv_message_answer = IDOK;
  CHECK((rv_prompts == std::vector<UINT>{IDS_HC_RV_RANKING_SLOW}));
  CHECK(asked->m_grid.GetRowCount() == 0);
  CHECK(asked->m_grid.GetValueRowCol(0, 1) == "Field");
  asked->DestroyWindow();
}

void rv_summary_checks(RvStudy &fx) {
  RvDoc doc;
  rv_active_study = &fx.study;
  rv_prompts.clear();
  auto *view = new CDataSummaryDlg(fx.model, &doc, nullptr);
  if (!rv_opened(view, doc))
    return;
  CGridWnd &grid = *view->m_pGrid;
  CHECK(grid.IsColHidden(0));
  CHECK(grid.GetValueRowCol(0, 1) == "Field Name");
  // Rule (3 values), Noise (2), Class (3): 3 + 3 + 2 + 3 field and value rows.
  CHECK(grid.GetRowCount() == 11);
  std::vector<std::string> names;
  for (GXROWCOL r = 1; r <= grid.GetRowCount(); ++r)
    if (!grid.GetValueRowCol(r, 1).empty())
      names.push_back(grid.GetValueRowCol(r, 1) + "/" + grid.GetValueRowCol(r, 2) + "/" +
                      grid.GetValueRowCol(r, 4) + "/" + grid.GetValueRowCol(r, 6));
  CHECK((names == std::vector<std::string>{"Rule/Input/3/300", "Noise/Input/2/300", "Class/Output/3/300"}));
  if (names.size() != 3)
    for (const std::string &n : names)
      dprintf(report_fd, "summary field row: %s\n", n.c_str());
  rv_screenshot(view, RV_UNIX("resultview_data_summary.bmp"));

  // 100 pixels taller: the buttons move down by 100, the grid grows by 100.
  CRect grid_before, button_before, w;
  grid.GetWindowRect(&grid_before);
  view->GetDlgItem(IDC_HC_SUMMARY_PRINT)->GetWindowRect(&button_before);
  view->GetWindowRect(&w);
  view->SetWindowPos(nullptr, 0, 0, w.Width(), w.Height() + 100, SWP_NOMOVE | SWP_NOZORDER);
  CRect grid_after, button_after;
  grid.GetWindowRect(&grid_after);
  view->GetDlgItem(IDC_HC_SUMMARY_PRINT)->GetWindowRect(&button_after);
  CHECK(button_after.top - button_before.top == 100);
  CHECK(grid_after.Height() - grid_before.Height() == 100);
  if (button_after.top - button_before.top != 100 || grid_after.Height() - grid_before.Height() != 100) {
    CRect now;
    view->GetWindowRect(&now);
    dprintf(report_fd, "resize: window %dx%d -> %dx%d, button %d -> %d, grid %d -> %d\n", int(w.Width()),
            int(w.Height()), int(now.Width()), int(now.Height()), int(button_before.top), int(button_after.top),
            int(grid_before.Height()), int(grid_after.Height()));
  }

  // Printing to "FILE:": the title with the model's name.
  std::string ps = RV_UNIX("resultview_data_summary.ps");
  std::remove(ps.c_str());
  rv_save_paths = {"Z:" + ps};
  rv_click(view, IDC_HC_SUMMARY_PRINT);
  CHECK(rv_printed_text(ps).find("Data Distribution Summary for the model 'Churn Model'") != std::string::npos);

  rv_report_checks(view, "Data Summary of Churn Model",
                   {"has been generated from a ", "Churn Model", ">" + hc_InputTableItemText("A", fx.teach_mask) + "<",
                    "The following grid shows for each field the", "Field Name", "Noise"});

  // Every page of the report folder by now (the evaluation page, this one
  // and the index the report keeps) reads as HTML without a complaint.
  const std::string page = rv_report_page("Data Summary of Churn Model");
  const std::string folder = page.substr(0, page.find_last_of('/'));
  std::vector<std::string> pages;
  if (DIR *d = page.empty() ? nullptr : opendir(folder.c_str())) {
    while (const dirent *e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".htm") == 0)
        pages.push_back(folder + "/" + name);
    }
    closedir(d);
  }
  CHECK(pages.size() >= 3);
  for (const std::string &p : pages) {
    std::string lint = wtest_command_output("xmllint --html --noout '" + p + "' >/dev/null 2>&1; echo $?");
    CHECK(lint == "0\n");
    dprintf(report_fd, "report folder page %s: xmllint %s", p.c_str(), lint.c_str());
  }

  // The close box: out of its own document's list.
  view->SendMessage(WM_CLOSE);
  CHECK(doc.windows.empty());
}

// The case prediction window: every value "Unknown" still predicts; one
// case gives one row of four columns per output, or in chart display the
// 2D chart "Prediction"; all cases over Rule (3 values) give three rows
// headed by the values, the field's name in the corner, explanation rows
// numbered 1 to 3 that the Why window lists in file order, and the 3D
// chart; two windows keep their own explanation tables and files, and
// closing a window removes its table and file.
void rv_prediction_checks(RvStudy &fx) {
  RvDoc doc;
  rv_active_study = &fx.study;
  rv_prompts.clear();
  auto *view = new CCasePredictionDlg(FALSE, fx.model, &doc, nullptr);
  if (!rv_opened(view, doc))
    return;
  auto *second = new CCasePredictionDlg(FALSE, fx.model, &doc, nullptr);
  if (!rv_opened(second, doc))
    return;
  second->ShowWindow(SW_HIDE); // it lies over the first one: out of the screenshots
  view->SetForegroundWindow();
  CHECK(view->m_pWhyLDS && second->m_pWhyLDS && view->m_pWhyLDS != second->m_pWhyLDS);
  auto why_file = [](CCasePredictionDlg *v) {
    auto *ascii = static_cast<HCAsciiDsr *>(v->m_pWhyLDS->getPhysicalSource());
    std::string dir = ascii->getPath().data();
    if (!dir.empty() && dir.back() != '/')
      dir += '/';
    return dir + ascii->getFileName().data();
  };
  std::string first_file = view->m_pWhyLDS ? why_file(view) : "", second_file = second->m_pWhyLDS ? why_file(second) : "";
  CHECK(!first_file.empty() && first_file != second_file);
  CHECK(first_file.rfind(fx.dir, 0) == 0); // in the study directory
  if (first_file.empty() || first_file == second_file || first_file.rfind(fx.dir, 0) != 0)
    dprintf(report_fd, "explanation files: %s, %s (study %s)\n", first_file.c_str(), second_file.c_str(),
            fx.dir.c_str());
  CHECK(view->m_gridCriteria.GetRowCount() == 2); // Rule and Noise
  CHECK(view->m_gridCriteria.IsColHidden(1));

  // One case, every value "Unknown", grid display.
  rv_click(view, IDC_HC_CP_APPLY);
  const GXROWCOL outputs = view->m_gridResults.GetColCount() / 4;
  CHECK(outputs >= 1 && view->m_gridResults.GetColCount() == 4 * outputs);
  CHECK(view->m_gridResults.GetRowCount() == 1);
  CHECK(view->m_gridResults.GetValueRowCol(0, 1) == "Best Output");
  CHECK(!view->m_strScore.IsEmpty());
  CHECK(view->m_gridResults.IsWindowVisible() && !view->m_pChart->IsWindowVisible());
  rv_screenshot(view, RV_UNIX("resultview_prediction_grid.bmp"));

  // One case in chart display: the 2D chart "Prediction".
  ::CheckRadioButton(view->m_hWnd, IDC_HC_CP_CHART, IDC_HC_CP_GRID, IDC_HC_CP_CHART);
  rv_click(view, IDC_HC_CP_CHART);
  rv_click(view, IDC_HC_CP_APPLY);
  CHECK(view->m_pChart->IsWindowVisible() && !view->m_gridResults.IsWindowVisible());
  const char *head = XrtGetNthHeaderString(view->m_pChart->m_hChart, 0);
  CHECK(head && std::string(head) == "Prediction");
  int type2d = 0;
  XrtGetValues(view->m_pChart->m_hChart, XRTN_TYPE, &type2d, 0);
  CHECK(type2d == XRT_TYPE_BAR);
  CHECK(view->m_pChartData && XrtDataGetNPoints(view->m_pChartData, 0) == static_cast<int>(outputs));
  CHECK(::IsWindowEnabled(::GetDlgItem(view->m_hWnd, IDC_HC_CHART_PIE)));
  rv_screenshot(view, RV_UNIX("resultview_prediction_2d.bmp"));

  // The chart popup on the 2D chart: the bar colour on the clipboard; a
  // window with the same scores, labels and header.
  const RvChartState scores = rv_chart_state(view->m_pChart->m_hChart);
  CHECK(scores.sets == 1 && scores.points.size() == outputs && scores.header == "Prediction");
  rv_chart_popup_checks(view, doc, view->m_pChart, RGB(135, 206, 235), [&](CChartDlg *w) {
    return w->GetChart2D() && !w->GetChart3D() && rv_chart_state(w->GetChart2D()->m_hChart) == scores;
  });

  // All cases over Rule, grid display.
  int rule = -1;
  for (int i = 0; i < view->m_cbFields.GetCount(); ++i) {
    CString text;
    view->m_cbFields.GetLBText(i, text);
    if (std::string(text.GetString()) == "Rule")
      rule = i;
  }
  CHECK(rule >= 0);
  view->m_cbFields.SetCurSel(rule);
  ::CheckRadioButton(view->m_hWnd, IDC_HC_CP_SINGLE, IDC_HC_CP_ALL, IDC_HC_CP_ALL);
  rv_click(view, IDC_HC_CP_ALL);
  ::CheckRadioButton(view->m_hWnd, IDC_HC_CP_CHART, IDC_HC_CP_GRID, IDC_HC_CP_GRID);
  rv_click(view, IDC_HC_CP_GRID);
  rv_click(view, IDC_HC_CP_APPLY);
  CHECK(view->m_gridResults.GetRowCount() == 3);
  CHECK(view->m_gridResults.GetValueRowCol(0, 0) == "Rule");
  std::vector<std::string> heads;
  for (GXROWCOL r = 1; r <= view->m_gridResults.GetRowCount(); ++r)
    heads.push_back(view->m_gridResults.GetValueRowCol(r, 0));
  std::vector<std::string> sorted = heads;
  std::sort(sorted.begin(), sorted.end());
  CHECK((sorted == std::vector<std::string>{"r0", "r1", "r2"}));

  // The explanation rows: case numbers 1 to 3, in file order in the Why window.
  HCOutputMask mask;
  view->m_pWhyLDS->getMaskAll(mask);
  HCLogicalDataSourceIterator it(*view->m_pWhyLDS, mask);
  HcTextRows why_rows;
  CHECK(hc_ReadSummaryRows(it, why_rows) == 0);
  CHECK(!why_rows.empty());
  std::vector<std::string> cases;
  for (const auto &row : why_rows)
    if (!row.empty() && (cases.empty() || cases.back() != row[0]))
      cases.push_back(row[0]);
  CHECK((cases == std::vector<std::string>{"1", "2", "3"}));
  CPredictionInfluenceDlg why(nullptr);
  why.m_pWhyLDS = view->m_pWhyLDS;
  rv_drive = [](HWND dlg) { ::PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0); };
  why.DoModal();
  rv_drive = nullptr;
  CHECK(why.m_grid.GetRowCount() == why_rows.size());
  bool same = true;
  for (GXROWCOL r = 1; r <= why.m_grid.GetRowCount() && r <= why_rows.size(); ++r)
    for (size_t c = 0; c < why_rows[r - 1].size() && c < 7; ++c)
      if (why.m_grid.GetValueRowCol(r, static_cast<GXROWCOL>(c + 1)) != why_rows[r - 1][c])
        same = false;
  CHECK(same);
  // The other window's table is untouched by this one's predictions.
  HCOutputMask other_mask;
  second->m_pWhyLDS->getMaskAll(other_mask);
  HCLogicalDataSourceIterator other(*second->m_pWhyLDS, other_mask);
  HcTextRows other_rows;
  hc_ReadSummaryRows(other, other_rows);
  CHECK(other_rows.empty());

  // All cases in chart display: the 3D chart.
  ::CheckRadioButton(view->m_hWnd, IDC_HC_CP_CHART, IDC_HC_CP_GRID, IDC_HC_CP_CHART);
  rv_click(view, IDC_HC_CP_CHART);
  rv_click(view, IDC_HC_CP_APPLY);
  CHECK(view->m_pChart3D->IsWindowVisible() && !view->m_pChart->IsWindowVisible());
  CHECK(view->m_strPredicted.IsEmpty() && view->m_strScore.IsEmpty()); // a single case's texts only
  CHECK(view->m_pChart3DData && view->m_pChart3DData->nx == 3);
  CHECK(::IsWindowEnabled(::GetDlgItem(view->m_hWnd, IDC_HC_CHART_SURFACE)));
  CHECK(!::IsWindowEnabled(::GetDlgItem(view->m_hWnd, IDC_HC_CHART_PIE)));
  rv_screenshot(view, RV_UNIX("resultview_prediction_3d.bmp"));

  // The chart popup on the 3D chart: "&Copy" and "New Window" take the 3D
  // chart now, not the 2D chart shown before.
  const RvChart3DState grid3d = rv_chart3d_state(view->m_pChart3D->m_hChart);
  CHECK(grid3d.nx == 3 && grid3d.x_labels.size() == 3 && grid3d.y_labels.size() == static_cast<size_t>(grid3d.ny));
  int background = 0xFFFFFF;
  XrtGetValues(view->m_pChart3D->m_hChart, XRTN_BACKGROUND_COLOR, &background, 0);
  rv_chart_popup_checks(view, doc, view->m_pChart3D, static_cast<COLORREF>(background) & 0xFFFFFFu, [&](CChartDlg *w) {
    return w->GetChart3D() && !w->GetChart2D() && rv_chart3d_state(w->GetChart3D()->m_hChart) == grid3d;
  });

  // Printing to "FILE:": message 405, the criteria, then the 3D chart.
  std::string criteria_ps = RV_UNIX("resultview_prediction_criteria.ps"),
              results_ps = RV_UNIX("resultview_prediction_results.ps");
  std::remove(criteria_ps.c_str());
  std::remove(results_ps.c_str());
  rv_prompts.clear();
  rv_save_paths = {"Z:" + criteria_ps, "Z:" + results_ps};
  rv_click(view, IDC_HC_VIEW_PRINT);
  CHECK((rv_prompts == std::vector<UINT>{IDS_HC_RV_PREDICT_PRINT}));
  rv_prompts.clear();
  std::string criteria_text = rv_printed_text(criteria_ps), results_text = rv_printed_text(results_ps);
  CHECK(criteria_text.find("Case Prediction View for the model 'Churn Model'") != std::string::npos);
  CHECK(criteria_text.find("Noise") != std::string::npos);
  CHECK(results_text.find("Case Prediction View for the model 'Churn Model'") != std::string::npos);

  // Closing removes the window's table from the study and its file.
  std::string name = rv_why_table_name(view);
  rv_click(view, IDC_HC_VIEW_CLOSE);
  CHECK(!fx.study.getObject(RWCString(name.c_str()), 4));
  CHECK(::GetFileAttributesA(("Z:" + first_file).c_str()) == INVALID_FILE_ATTRIBUTES);
  CHECK(::GetFileAttributesA(("Z:" + second_file).c_str()) != INVALID_FILE_ATTRIBUTES);
  rv_click(second, IDC_HC_VIEW_CLOSE);
  CHECK(doc.windows.empty());
  CHECK(rv_prompts.empty());
}

// A model of 6 output criteria: the input fields come in the model's
// usage order, and message 189 says so once; Apply still predicts.
// The evaluation, case prediction and ranking windows share their frame:
// the same checks, one row a kind. Modeless: activation makes the own
// document the active one, the smallest size is the laid-out one, "Cl&ose"
// leaves the document's list and destroys the window. Modal (the ranking
// window has no modal form): "&Next>" is reported through m_bNext,
// "Cl&ose" leaves it at 0, both end the dialog.
void rv_result_frame_checks(RvStudy &fx) {
  rv_active_study = &fx.study;
  struct Kind {
    const char *what;
    bool has_modal;
    std::function<CResultDlg *(BOOL modal, RvDoc *doc)> make;
  };
  const Kind kinds[] = {
      {"evaluation", true,
       [&](BOOL modal, RvDoc *doc) { return new CEvaluationDlg(modal, fx.job, doc, nullptr); }},
      {"case prediction", true,
       [&](BOOL modal, RvDoc *doc) { return new CCasePredictionDlg(modal, fx.model, doc, nullptr); }},
      {"ranking", false, [&](BOOL, RvDoc *doc) { return new CRankingDlg(fx.model, doc, nullptr); }},
  };
  for (const Kind &k : kinds) {
    RvDoc doc;
    rv_prompts.clear();
    CResultDlg *view = k.make(FALSE, &doc);
    if (!rv_opened(view, doc))
      continue;
    wtest_pump_idle(100);
    bool ok = view->m_sizeMin.cx > 100 && view->m_sizeMin.cy > 100;
    MINMAXINFO mmi{};
    view->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    ok = ok && mmi.ptMinTrackSize.x == view->m_sizeMin.cx && mmi.ptMinTrackSize.y == view->m_sizeMin.cy;
    doc.active = FALSE;
    view->SendMessage(WM_ACTIVATE, WA_CLICKACTIVE, 0);
    ok = ok && doc.active && doc.activations >= 1;
    HWND hwnd = view->m_hWnd;
    rv_click(view, IDC_HC_VIEW_CLOSE);
    ok = ok && doc.windows.empty() && !::IsWindow(hwnd);
    for (int next = 1; k.has_modal && next >= 0; --next) {
      CResultDlg *modal = k.make(TRUE, nullptr);
      rv_drive = [&](HWND dlg) {
        int id = next ? IDC_HC_VIEW_NEXT : IDC_HC_VIEW_CLOSE;
        ::PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dlg, id)));
      };
      bool ended = modal->DoModal() == IDCANCEL;
      ok = ok && ended && modal->m_bNext == next;
      rv_drive = nullptr;
      delete modal;
    }
    ok = ok && rv_prompts.empty();
    CHECK(ok);
    if (!ok)
      dprintf(report_fd, "result window frame failed: %s\n", k.what);
  }
}

void rv_prediction_usage_order_checks(RvStudy &six) {
  RvDoc doc;
  rv_active_study = &six.study;
  rv_prompts.clear();
  auto *view = new CCasePredictionDlg(FALSE, six.model, &doc, nullptr);
  CHECK(view->GetSafeHwnd() != nullptr);
  if (!view->GetSafeHwnd())
    return;
  doc.AddResultWindow(view);
  CHECK((rv_prompts == std::vector<UINT>{IDS_HC_RV_USAGE_ORDER}));
  rv_prompts.clear();
  std::vector<std::string> names;
  for (GXROWCOL r = 1; r <= view->m_gridCriteria.GetRowCount(); ++r)
    names.push_back(view->m_gridCriteria.GetValueRowCol(r, 2));
  // The input fields in the model's usage order (as they were made); the
  // output is not a criterion.
  CHECK((names == std::vector<std::string>{"Rule", "Noise"}));
  rv_click(view, IDC_HC_CP_APPLY);
  CHECK(rv_prompts.empty());
  CHECK(view->m_gridResults.GetRowCount() == 1 && view->m_gridResults.GetColCount() >= 4);
  rv_click(view, IDC_HC_VIEW_CLOSE);
  CHECK(doc.windows.empty());
}

// All cases over a number field that was never binned (every one of its
// 784 sizes a case, each explained): the grid holds a row per value with
// the predictions the model gives for that case; a click on "&Cancel"
// (posted before the run, so the window must answer during it) stops the
// run with the cases done so far; closing the window during a run stops it
// and closes the window; a field whose values cannot be read clears the
// rows of the last run and says why.
void rv_prediction_all_cases_checks(RvStudy &nb) {
  RvDoc doc;
  rv_active_study = &nb.study;
  rv_prompts.clear();
  auto *view = new CCasePredictionDlg(FALSE, nb.model, &doc, nullptr);
  if (!rv_opened(view, doc))
    return;
  int size = -1;
  for (int i = 0; i < view->m_cbFields.GetCount(); ++i) {
    CString text;
    view->m_cbFields.GetLBText(i, text);
    if (std::string(text.GetString()) == "Size")
      size = i;
  }
  CHECK(size >= 0);
  if (size < 0)
    return;
  view->m_cbFields.SetCurSel(size);
  ::CheckRadioButton(view->m_hWnd, IDC_HC_CP_SINGLE, IDC_HC_CP_ALL, IDC_HC_CP_ALL);
  rv_click(view, IDC_HC_CP_ALL);
  ::CheckRadioButton(view->m_hWnd, IDC_HC_CP_CHART, IDC_HC_CP_GRID, IDC_HC_CP_GRID);
  rv_click(view, IDC_HC_CP_GRID);
  // The model knows the sizes and "NA"; the window lists the sizes only,
  // from the least (sorted here by their numbers, not as texts).
  HCStringArray known;
  CHECK(nb.model->getFieldValueList(nb.fNoise, known, 0) == 0);
  std::vector<std::string> sizes;
  bool na_known = false;
  for (unsigned v = 0; v < known.length(); ++v) {
    const std::string text = known(v).data();
    if (text == "NA")
      na_known = true;
    else
      sizes.push_back(text);
  }
  CHECK(na_known);
  CHECK(sizes.size() == 800 - 16);
  std::sort(sizes.begin(), sizes.end(),
            [](const std::string &a, const std::string &b) { return std::atof(a.c_str()) < std::atof(b.c_str()); });
  HCStringArray values;
  values.reshape(static_cast<unsigned>(sizes.size()));
  for (size_t v = 0; v < sizes.size(); ++v)
    values(static_cast<unsigned>(v)) = RWCString(sizes[v].c_str());
  // The Value list of the Size criterion: the same sizes, then "Unknown".
  std::string choices;
  for (GXROWCOL r = 1; r <= view->m_gridCriteria.GetRowCount(); ++r)
    if (view->m_gridCriteria.GetValueRowCol(r, 2) == "Size")
      choices = view->m_gridCriteria.ComposeStyleRowCol(r, 3).GetChoiceList();
  std::string wanted;
  for (const std::string &v : sizes)
    wanted += v + "\n";
  CHECK(choices == wanted + "Unknown\n");

  // The whole run: a row per value, each the model's own predictions of
  // that case (the other field "Unknown").
  rv_click(view, IDC_HC_CP_APPLY);
  CHECK(rv_prompts.empty());
  CHECK(!view->m_bCancelled && view->m_nCasesDone == values.length());
  CHECK(view->m_gridResults.GetRowCount() == values.length());
  CHECK(view->m_gridResults.GetValueRowCol(0, 0) == "Size");
  bool same = view->m_gridResults.GetRowCount() == values.length();
  for (unsigned v = 0; same && v < values.length(); ++v) {
    HCExample ex;
    for (GXROWCOL r = 1; r <= view->m_gridCriteria.GetRowCount(); ++r) {
      long id = std::atol(view->m_gridCriteria.GetValueRowCol(r, 1).c_str());
      ex.add(HCValue(id, id == nb.fNoise ? values(v) : RWCString(), RWCString()));
    }
    HCPredictionRWGOrderedVector predictions;
    if (nb.model->predictCase(ex, predictions, -1, v + 1) < 0)
      same = false;
    const GXROWCOL row = v + 1;
    same = same && view->m_gridResults.GetValueRowCol(row, 0) == std::string(values(v).data());
    for (unsigned p = 0; same && p < predictions.entries(); ++p) {
      const HcPredictionText t = hc_PredictionText(predictions(p));
      char score[64];
      snprintf(score, sizeof score, "%g", t.score);
      same = view->m_gridResults.GetValueRowCol(row, 4 * p + 1) == t.label &&
             view->m_gridResults.GetValueRowCol(row, 4 * p + 3) == score;
    }
    if (!same)
      dprintf(report_fd, "all cases: row %u differs from the direct prediction\n", v + 1);
  }
  CHECK(same);
  CHECK(::IsWindowEnabled(::GetDlgItem(view->m_hWnd, IDC_HC_CP_FIELDS)));
  char apply[64] = {};
  ::GetDlgItemTextA(view->m_hWnd, IDC_HC_CP_APPLY, apply, sizeof apply);
  CHECK(std::string(apply) == "&Apply");

  // Cancel: the click waits in the queue until the run looks at it.
  view->PostMessage(WM_COMMAND, MAKEWPARAM(IDC_HC_CP_APPLY, BN_CLICKED),
                    reinterpret_cast<LPARAM>(::GetDlgItem(view->m_hWnd, IDC_HC_CP_APPLY)));
  rv_click(view, IDC_HC_CP_APPLY);
  CHECK(view->m_bCancelled);
  CHECK(view->m_nCasesDone >= 1 && view->m_nCasesDone < values.length());
  CHECK(view->m_gridResults.GetRowCount() == view->m_nCasesDone);
  CHECK(std::string(view->m_strScore.GetString()).rfind("Cancelled after ", 0) == 0);
  ::GetDlgItemTextA(view->m_hWnd, IDC_HC_CP_APPLY, apply, sizeof apply);
  CHECK(std::string(apply) == "&Apply");
  CHECK(::IsWindowEnabled(::GetDlgItem(view->m_hWnd, IDC_HC_VIEW_CLOSE)));
  dprintf(report_fd, "all cases cancelled after %zu of %u\n", view->m_nCasesDone, values.length());

  // A field whose values cannot be read: the rows of the last run go, and
  // the error says why.
  rv_click(view, IDC_HC_CP_APPLY);
  CHECK(view->m_gridResults.GetRowCount() == values.length());
  view->m_cbFields.SetItemData(size, static_cast<DWORD_PTR>(987654));
  int errors = 0;
  rv_drive = [&errors](HWND dlg) {
    ++errors;
    ::PostMessageA(dlg, WM_COMMAND, IDOK, 0);
  };
  rv_click(view, IDC_HC_CP_APPLY);
  rv_drive = nullptr;
  CHECK(errors == 1);
  CHECK(view->m_gridResults.GetRowCount() == 0);
  CHECK(view->m_gridResults.GetValueRowCol(0, 0).empty());
  view->m_cbFields.SetItemData(size, static_cast<DWORD_PTR>(nb.fNoise));

  // Closed during a run: the run stops, then the window closes.
  view->PostMessage(WM_CLOSE);
  rv_click(view, IDC_HC_CP_APPLY);
  wtest_pump_idle(100);
  CHECK(doc.windows.empty());
  CHECK(rv_prompts.empty());
}

// A view that an assistant shows has no document of its own: the chart
// window its "New Window" opens belongs to the active study's document, and
// goes when that study closes (as the document closes its windows).
void rv_assistant_chart_window_checks(RvStudy &fx) {
  rv_active_study = &fx.study;
  RvDoc study_doc;
  rv_active_doc = &study_doc;
  rv_prompts.clear();
  struct Kind {
    const char *what;
    std::function<CResultDlg *()> make;
    int chart_button; // the radio button of chart display, 0 none
  };
  const Kind kinds[] = {
      {"case prediction", [&]() { return new CCasePredictionDlg(TRUE, fx.model, nullptr, nullptr); }, IDC_HC_CP_CHART},
      {"evaluation", [&]() { return new CEvaluationDlg(TRUE, fx.job, nullptr, nullptr); }, 0},
  };
  for (const Kind &k : kinds) {
    CResultDlg *modal = k.make();
    rv_drive = [&](HWND dlg) {
      if (k.chart_button) {
        ::CheckRadioButton(dlg, IDC_HC_CP_CHART, IDC_HC_CP_GRID, k.chart_button);
        ::SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(k.chart_button, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(dlg, k.chart_button)));
        ::SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_HC_CP_APPLY, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(dlg, IDC_HC_CP_APPLY)));
      }
      ::SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(ID_HC_CHART_WINDOW, 0), 0);
      ::PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_HC_VIEW_CLOSE, BN_CLICKED),
                     reinterpret_cast<LPARAM>(::GetDlgItem(dlg, IDC_HC_VIEW_CLOSE)));
    };
    modal->DoModal();
    rv_drive = nullptr;
    delete modal;
    // The chart window outlived the view, in the study's document.
    bool ok = study_doc.windows.size() == 1 && study_doc.windows[0] && ::IsWindow(study_doc.windows[0]->m_hWnd) &&
              dynamic_cast<CChartDlg *>(study_doc.windows[0]) != nullptr;
    // The study closes: its document's windows go.
    HWND chart = ok ? study_doc.windows[0]->m_hWnd : nullptr;
    for (CWnd *w : std::vector<CWnd *>(study_doc.windows)) {
      study_doc.RemoveResultWindow(w);
      if (::IsWindow(w->m_hWnd))
        w->DestroyWindow();
    }
    wtest_pump_idle(50);
    ok = ok && !::IsWindow(chart) && study_doc.windows.empty();
    CHECK(ok);
    if (!ok)
      dprintf(report_fd, "chart window of an assistant's view failed: %s\n", k.what);
  }
  CHECK(rv_prompts.empty());
  rv_active_doc = nullptr;
}

// The diagram's commands: a model is required, the evaluation view needs
// an evaluation task of that model; what opens is in the document's list
// and shown.
void rv_command_checks(RvStudy &fx, RvStudy &six) {
  RvDoc doc;
  rv_active_study = &fx.study;
  struct Case {
    const char *what;
    CWnd *(*open)(HCObject *, CResultWindowHost *);
    HCObject *selected;
    UINT message; // 0: the window opens
    HCStudyManager *study = nullptr; // null: fx's
  };
  HCObject *table = fx.study.getLDS("A", 0);
  const Case cases[] = {
      {"evaluation, nothing selected", HcOpenEvaluationView, nullptr, IDS_HC_RV_EVAL_NO_MODEL},
      {"evaluation, a table", HcOpenEvaluationView, table, IDS_HC_RV_EVAL_NO_MODEL},
      {"evaluation, a model without an evaluation task", HcOpenEvaluationView, six.model, IDS_HC_RV_NO_EVAL_TASK,
       &six.study},
      {"evaluation", HcOpenEvaluationView, fx.model, 0},
      {"ranking, a table", HcOpenRankingView, table, IDS_HC_RV_RANKING_NO_MODEL},
      {"ranking", HcOpenRankingView, fx.model, 0},
      {"summary, nothing selected", HcOpenDataSummaryView, nullptr, IDS_HC_RV_SUMMARY_NO_MODEL},
      {"summary", HcOpenDataSummaryView, fx.model, 0},
      {"case prediction, a table", HcOpenCasePredictionView, table, IDS_HC_RV_PREDICTION_NO_MODEL},
      {"case prediction", HcOpenCasePredictionView, fx.model, 0},
  };
  for (const Case &c : cases) {
    rv_prompts.clear();
    rv_active_study = c.study ? c.study : &fx.study;
    CWnd *w = c.open(c.selected, &doc);
    bool ok = c.message ? w == nullptr && rv_prompts == std::vector<UINT>{c.message}
                        : w != nullptr && rv_prompts.empty() && !doc.windows.empty() && doc.windows.back() == w;
    // What opens is on screen: mapped, visible, with a size.
    if (ok && w) {
      wtest_pump_idle(50);
      RECT r{};
      ::GetWindowRect(w->m_hWnd, &r);
      ok = ::IsWindowVisible(w->m_hWnd) && r.right - r.left > 50 && r.bottom - r.top > 50;
    }
    CHECK(ok);
    if (!ok)
      dprintf(report_fd, "command case failed: %s\n", c.what);
    if (w)
      w->SendMessage(WM_CLOSE);
  }
  CHECK(doc.windows.empty());
}

class RvTestApp : public CWinApp {
public:
  RvTestApp() : CWinApp("Result view checks") {}
  BOOL InitInstance() override {
    char tmpl[] = "/tmp/rv_profile_XXXXXX";
    if (mkdtemp(tmpl))
      setenv(PROFILE_ENV_VAR, (std::string(tmpl) + "/win.ini").c_str(), 1);
    GxInitLibrary(0x0420);
    if (std::system("mkdir -p '" TEST_ARTEFACT_DIR "'") != 0)
      dprintf(report_fd, "no artefact folder\n");
    AfSetModalHook(rv_hook, nullptr);
    HcResultViewServices services;
    services.study = rv_study;
    services.document = rv_document;
    HcSetResultViewServices(services);
    HcReportServices report_services;
    report_services.study = [](void *) { return rv_active_study; };
    HcSetReportServices(report_services);
    {
      RvStudy fx, six, nb, penguins;
      bool made = fx.make("Churn", 3, true);
      nb.numbers = true;
      bool made_nb = nb.make("Sizes", 3, false, 800);
      CHECK(made_nb);
      CHECK(made);
      penguins.class_prefix = "Chinstrap";
      bool made_penguins = penguins.make("Penguins", 3, true);
      CHECK(made_penguins);
      bool made_six = six.make("Six", 6, false);
      CHECK(made_six);
      CHECK(six.model->getOutputCriteriaCount() == 6);
      dprintf(report_fd, "fixture studies made\n");
      if (made) {
        rv_evaluation_checks(fx);
        dprintf(report_fd, "evaluation view checked\n");
        if (made_penguins) {
          rv_long_label_checks(penguins);
          dprintf(report_fd, "evaluation view with long class values checked\n");
        }
        rv_ranking_checks(fx, six);
        dprintf(report_fd, "ranking view checked\n");
        rv_summary_checks(fx);
        dprintf(report_fd, "summary view checked\n");
        rv_command_checks(fx, six);
        dprintf(report_fd, "commands checked\n");
        rv_prediction_checks(fx);
        dprintf(report_fd, "case prediction checked\n");
        rv_result_frame_checks(fx);
        dprintf(report_fd, "result window frames checked\n");
        rv_assistant_chart_window_checks(fx);
        dprintf(report_fd, "chart windows of an assistant's views checked\n");
        if (made_six) {
          rv_prediction_usage_order_checks(six);
          dprintf(report_fd, "case prediction in usage order checked\n");
        }
        if (made_nb) {
          rv_prediction_all_cases_checks(nb);
          dprintf(report_fd, "case prediction of all cases over a never-binned field checked\n");
        }
      }
      CHECK(rv_unexpected.empty());
      rv_active_study = nullptr;
    }
    HcSetResultViewServices(HcResultViewServices{});
    HcSetReportServices(HcReportServices{});
    AfSetModalHook(nullptr, nullptr);
    rv_remove_scratch(tmpl, {});
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_halcyra_resultviews", wtest::failures);
    return wtest::failures ? 1 : 0;
  }
};

RvTestApp resultviews_app;

} // namespace
