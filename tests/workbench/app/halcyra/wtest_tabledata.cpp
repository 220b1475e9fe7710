// What a table file holds, as a user meets it. A PNG picture renamed
// "picture.csv" added with Add Table: an error box names the file and
// what it is, and the study gets no table. Then a table as a European
// spreadsheet exports it (';' between values, decimal commas, thousands
// separated by points, Windows-1252 names, CRLF line ends) added, a
// model learnt from it and evaluated into a ';' result table, from the
// Tasks dialog: Fields Properties gives its decimal-comma columns as
// Number, their statistics as numbers (intervals, no decimal-comma text),
// and the result table, read back with the test's own reader, gives every
// input row's values as the input wrote them, decimal commas included.
//
// Scratch files are made and removed with POSIX calls on paths inside the
// folder this test made; nothing is removed recursively.
#include "appframe.h"
#include "hcres.h"

#include "../../../gui/wtest_util.h"
#include "wtest_program.h"
#include "wtest_scratch.h"

#include "hcdiagram.h"
#include "../../../support/files.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;

WtScratch td_scratch;

std::string td_path(const std::string &name) { return td_scratch.dir + "/" + name; }

std::string td_shot(const std::string &name) { return TEST_ARTEFACT_DIR "/tabledata_" + name; }

int td_run(const std::string &name, const std::string &script_text, int seconds) {
  const std::string script = td_path(name + ".txt");
  if (!td_scratch.Write(script, script_text))
    return -1;
  return wp_run(HALCYRA_EXE, td_scratch.dir, td_path("win.ini"), script, "", td_path(name + ".log"), seconds);
}

// A PNG picture's first bytes: the signature, the header chunk of a 1x1
// picture, then its data (NULs only come after the first line end).
std::string td_png() {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  png += std::string("\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\x90wS\xde", 25);
  png += std::string("\0\0\0\x0cIDATx\x9c" "c\xf8\xcf\xc0\0\0\x03\x01\x01\0\x18\xdd\x8d\xb0", 24);
  png += std::string("\0\0\0\0IEND\xae" "B`\x82", 12);
  return png;
}

// 120 rows in the European form: price with thousands and a decimal
// comma, weight with a decimal comma, a Windows-1252 place name, and the
// class that follows the price. The rows' cells as written.
struct TdRow {
  std::string price, weight, place, kind;
};

std::vector<TdRow> td_rows() {
  static const char *const places[] = {"K\xF6ln", "Z\xFCrich", "M\xE1laga", "Li\xE8ge"};
  std::vector<TdRow> rows;
  for (int i = 0; i < 120; ++i) {
    TdRow r;
    const int euros = 200 + (i * 37) % 2400;
    char buf[32];
    if (euros >= 1000)
      std::snprintf(buf, sizeof buf, "%d.%03d,%d", euros / 1000, euros % 1000, i % 10);
    else
      std::snprintf(buf, sizeof buf, "%d,%d", euros, i % 10);
    r.price = buf;
    std::snprintf(buf, sizeof buf, "%d,%02d", 1 + i % 9, (i * 13) % 100);
    r.weight = buf;
    r.place = places[i % 4];
    r.kind = euros >= 1400 ? "teuer" : "billig";
    rows.push_back(r);
  }
  return rows;
}

std::string td_csv(const std::vector<TdRow> &rows) {
  std::string csv = "Preis;Gewicht;Ort;Klasse\r\n";
  for (const TdRow &r : rows)
    csv += r.price + ";" + r.weight + ";" + r.place + ";" + r.kind + "\r\n";
  return csv;
}

// The test's own reader of a delimited table (no quotes are written for
// these values): the header's names and each row's cells.
struct TdTable {
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> rows;
  int column(const std::string &name) const {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name)
        return static_cast<int>(i);
    return -1;
  }
};

std::vector<std::string> td_split(const std::string &line, char sep) {
  std::vector<std::string> cells(1);
  for (char c : line) {
    if (c == sep)
      cells.emplace_back();
    else
      cells.back() += c;
  }
  return cells;
}

TdTable td_read(const std::string &text, char sep) {
  TdTable t;
  const std::vector<std::string> lines = wp_lines(text);
  if (lines.empty())
    return t;
  t.names = td_split(lines[0], sep);
  for (size_t i = 1; i < lines.size(); ++i)
    t.rows.push_back(td_split(lines[i], sep));
  return t;
}

int td_checks() {
  mkdir(TEST_ARTEFACT_DIR, 0755); // the build's artefact folder, when it is not there yet
  CHECK(td_scratch.Make("wtest_tabledata"));
  if (!td_scratch.Made())
    return wtest::failures;
  const std::string app = td_path("app"), studies = td_path("studies");
  const std::string study = studies + "/Stdy_001";
  CHECK(td_scratch.MakeDir(app) && td_scratch.MakeDir(studies));
  const std::vector<TdRow> rows = td_rows();
  CHECK(td_scratch.Write(td_path("picture.csv"), td_png()));
  CHECK(td_scratch.Write(td_path("preise.csv"), td_csv(rows)));
  CHECK(td_scratch.Write(td_path("win.ini"), "[Halcyra]\nHC Directory=" + test_support::dos_path(app) + "\n"));
  CHECK(td_scratch.Write(app + "/halcyra.app", "Name\tValue\r\nWelcomeAtStartup\t0\r\nStudiesDirectory\t" +
                                                   test_support::dos_path(studies) + "\r\n"));
  HcDiagram geometry;
  const HcIconRect model_cell = geometry.Scaled(geometry.ModelCell(0, 1));
  const std::string at_model = std::to_string((model_cell.left + model_cell.right) / 2) + " " +
                               std::to_string((model_cell.top + model_cell.bottom) / 2);
  const std::string main_window = "waitfor 20000 Halcyra - [\n";
  auto new_table = [&](const char *button, const char *file) {
    return "answer 158 1 1129=" + test_support::dos_path(study + "/" + file) + " 1098=; 1174=1\nanswer 398 6\nclick " +
           button + "\nwaitfor 20000 Edit Task\n";
  };
  auto run_task = [&](int row) { return "cell 1041 " + std::to_string(row) + " 1\nclick 1063\nwaitfor 120000 Tasks\n"; };
  const std::string script =
      "answer 162 1 1055=" + test_support::dos_path(study) + "\n" + wtest_command(ID_FILE_NEW) + main_window +
      // The picture: refused with its name and what it is.
      "answer 158 1 1129=" + test_support::dos_path(td_path("picture.csv")) + " 1098=, 1174=1\n" +
      wtest_command(ID_HC_ADD_TABLE) + "waitfor 20000 =Error\n"
      "dump " + td_path("error.txt") + "\n"
      "screenshot " + td_shot("error.bmp") + " Error\n"
      "click 1\nwaitfor 20000 Table Definition\nclick 2\n" + main_window +
      // The European table, a model, its learning and its evaluation.
      "answer 158 1 1129=" + test_support::dos_path(td_path("preise.csv")) + " 1098=; 1174=1\n" +
      wtest_command(ID_HC_ADD_TABLE) + main_window + wtest_command(ID_HC_ADD_MODEL) + main_window +
      "mouse ldown " + at_model + "\nmouse lup " + at_model + "\n"
      "answer 169 1 1143=Klasse\n" + wtest_command(ID_HC_SPECIFY_GOAL) + main_window +
      wtest_command(ID_HC_ADD_TASK) + "waitfor 20000 Edit Task\nset 1216 Learn\nclick 1\n" + main_window +
      wtest_command(ID_HC_ADD_TASK) + "waitfor 20000 Edit Task\n"
      "set 1079 0\nset 1086 1\nclick 1086\nset 1216 Check\nset 1080 preise.csv:1\n" +
      new_table("1202", "evalres.txt") + new_table("1203", "evalsum.txt") + "click 1\n" + main_window +
      wtest_command(ID_HC_TASKS) + "waitfor 20000 Tasks\n" + run_task(1) + run_task(2) +
      "gridtext 1041 " + td_path("tasks.txt") + "\n"
      "click 1\n" + main_window +
      // The fields and the statistics of the first one, Preis.
      wtest_command(ID_HC_FIELDS) + "waitfor 20000 Fields Properties\n"
      "click 1141\nwaitfor 20000 =Statistics\n"
      "answer * 1 1140=preise.csv\nclick 1192\nanswered 120000\nwaitfor 120000 =Statistics\n"
      "click 1\nwaitfor 20000 Fields Properties\n"
      "gridtext 1040 " + td_path("fields.txt") + "\n"
      "gridtext 1045 " + td_path("values.txt") + "\n"
      // Binned by the equidistributed strategy, the bins as drawn.
      "click 1024\nset 1143 Equidistributed\nset 1023 0\nclick 1023\n"
      "gridtext 1040 " + td_path("binned_fields.txt") + "\n"
      "gridtext 1045 " + td_path("bins.txt") + "\n"
      "screenshot " + td_shot("fields.bmp") + " Fields Properties\n"
      "click 1\n" + main_window +
      "answered\nanswer * 7\nclose\nwait 3000\n";
  const int code = td_run("run", script, 240);
  CHECK(code == 0);
  const std::string log = test_support::file_bytes(td_path("run.log"));
  CHECK(log.find("script:") == std::string::npos);

  // The picture's box: its file, what it is, and no table of it.
  const std::string error = test_support::file_bytes(td_path("error.txt"));
  CHECK(error.find("picture.csv") != std::string::npos);
  CHECK(error.find("is not a text file: it begins as a PNG picture does") != std::string::npos);
  CHECK(error.find("Undefined error.") == std::string::npos);
  CHECK(access((study + "/picture.csv").c_str(), F_OK) != 0);

  const std::vector<std::string> tasks = wp_lines(test_support::file_bytes(td_path("tasks.txt")));
  CHECK(tasks.size() == 3);
  for (size_t i = 1; i < tasks.size(); ++i)
    CHECK(tasks[i].find("\tDone\t120\t") != std::string::npos);

  // The decimal-comma columns are numbers; the place and the class texts.
  const std::string fields = test_support::file_bytes(td_path("fields.txt"));
  CHECK(fields.find("\nPreis\tNumber\t") != std::string::npos);
  CHECK(fields.find("\nGewicht\tNumber\t") != std::string::npos);
  CHECK(fields.find("\nOrt\tString\t") != std::string::npos);
  CHECK(fields.find("Klasse\tString\t") != std::string::npos);
  // Preis's statistics: numbers in intervals, every record in them.
  const std::vector<std::string> values = wp_lines(test_support::file_bytes(td_path("values.txt")));
  long counted = 0;
  int intervals = 0;
  for (size_t i = 1; i < values.size(); ++i) {
    const std::vector<std::string> cells = td_split(values[i], '\t');
    CHECK(cells[0].find(".") == std::string::npos || cells[0][0] == '[' || cells[0][0] == '(');
    if (!cells[0].empty() && (cells[0][0] == '[' || cells[0][0] == '('))
      ++intervals;
    if (cells.size() > 4)
      counted += std::atol(cells[4].c_str());
  }
  CHECK(intervals >= 2);
  CHECK(counted == 120);
  // Binned: five bins in order, each holding a fifth of the records, none
  // empty and none of the empty "(0,0]".
  CHECK(test_support::file_bytes(td_path("binned_fields.txt")).find("\nPreis\tNumber\tY\t") != std::string::npos);
  const std::vector<std::string> bins = wp_lines(test_support::file_bytes(td_path("bins.txt")));
  CHECK(bins.size() == 6);
  double last_high = -1;
  for (size_t i = 1; i < bins.size(); ++i) {
    const std::vector<std::string> cells = td_split(bins[i], '\t');
    CHECK(cells.size() > 4);
    if (cells.size() <= 4)
      continue;
    CHECK(cells[0] != "(0,0]");
    const double low = std::atof(cells[1].c_str()), high = std::atof(cells[2].c_str());
    CHECK(low < high && low >= last_high);
    last_high = high;
    CHECK(std::atol(cells[4].c_str()) == 24);
  }

  // The result table, read back: each row's input values as written.
  const TdTable results = td_read(test_support::file_bytes(study + "/evalres.txt"), ';');
  const int price = results.column("Preis"), weight = results.column("Gewicht"), place = results.column("Ort");
  CHECK(price >= 0 && weight >= 0 && place >= 0);
  CHECK(results.rows.size() == rows.size());
  size_t same = 0;
  for (size_t i = 0; i < results.rows.size() && i < rows.size() && price >= 0 && weight >= 0 && place >= 0; ++i) {
    const std::vector<std::string> &r = results.rows[i];
    const std::string want_price = [&] {
      std::string p = rows[i].price; // thousands points are not kept, the decimal comma is
      const size_t dot = p.find('.');
      return dot == std::string::npos ? p : p.erase(dot, 1);
    }();
    if (static_cast<int>(r.size()) > place && r[price] == want_price && r[weight] == rows[i].weight &&
        r[place] == rows[i].place)
      ++same;
  }
  CHECK(same == rows.size());

  dprintf(report_fd, "screenshots: %s %s\n", td_shot("error.bmp").c_str(), td_shot("fields.bmp").c_str());
  if (wtest::failures)
    dprintf(report_fd, "exit %d\nerror box:\n%s\ntasks:\n%s\nfields:\n%s\nvalues:\n%s\nresults (start):\n%s\nlog (end):\n%s\n",
            code, error.c_str(), test_support::file_bytes(td_path("tasks.txt")).c_str(), fields.c_str(),
            (test_support::file_bytes(td_path("values.txt")).substr(0, 600) + "\nbins:\n" +
             test_support::file_bytes(td_path("bins.txt"))).c_str(),
            test_support::file_bytes(study + "/evalres.txt").substr(0, 1500).c_str(),
            log.substr(log.size() > 2000 ? log.size() - 2000 : 0).c_str());
  if (!wtest::failures) {
    // Kept for a look when something failed.
    for (const std::string &folder : {study + "/html", study, studies, app, td_scratch.dir})
      td_scratch.RemoveDir(folder);
  }
  return wtest::failures;
}

class TableDataApp : public CWinApp {
public:
  int failures = 0;
  TableDataApp() : CWinApp("Table data checks") {}
  BOOL InitInstance() override {
    failures = td_checks();
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_halcyra_tabledata", failures);
    return failures ? 1 : 0;
  }
};

TableDataApp table_data_app;

} // namespace
