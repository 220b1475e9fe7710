// A table whose columns change between two openings of a study, as a user
// meets it: a new study with the Classification Assistant over an
// iris-like table written the way R's write.csv writes it (made in the
// test's own folder), the goal Species, the chain up to the Evaluation
// Results, Save. Then the table rewritten with its columns in another
// order, the study reopened and Evaluation run again from the Assistant
// window: the results are those of the first run (byte for byte, and read
// back with Python's csv module the values stand under their own names).
// Then the table rewritten without one column: Evaluation refused with a
// box naming the table and the column, and both result files left as they
// were.
//
// Scratch files are made and removed with POSIX calls on paths inside the
// folder this test made; nothing is removed recursively.
#include "appframe.h"
#include "hcres.h"

#include "../../../gui/wtest_util.h"
#include "wtest_program.h"
#include "wtest_scratch.h"

#include "../../../support/files.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using wtest::report_fd;

WtScratch cb_scratch;

std::string cb_path(const std::string &name) { return cb_scratch.dir + "/" + name; }
std::string cb_shot(const std::string &name) { return TEST_ARTEFACT_DIR "/columnsbyname_" + name; }

int cb_run(const std::string &name, const std::string &script_text, const std::string &argument, int seconds) {
  const std::string script = cb_path(name + ".txt");
  if (!cb_scratch.Write(script, script_text))
    return -1;
  return wp_run(HALCYRA_EXE, cb_scratch.dir, cb_path("win.ini"), script, argument, cb_path(name + ".log"), seconds);
}

const char *const kCbColumns[] = {"Sepal.Length", "Sepal.Width", "Petal.Length", "Petal.Width", "Species"};

// 150 made-up flowers in R's write.csv form, the columns in the order of
// `order` (indexes into kCbColumns); the species follows the petals.
std::string cb_csv(const std::vector<int> &order) {
  static const char *const species[] = {"setosa", "versicolor", "virginica"};
  std::string csv;
  for (size_t c = 0; c < order.size(); ++c)
    csv += std::string(c ? "," : "") + "\"" + kCbColumns[order[c]] + "\"";
  csv += "\n";
  for (int i = 0; i < 150; ++i) {
    const int s = i % 3;
    char cells[4][16];
    std::snprintf(cells[0], sizeof cells[0], "%d.%d", 4 + s + (i * 7) % 2, (i * 3) % 10);
    std::snprintf(cells[1], sizeof cells[1], "%d.%d", 2 + (i * 5) % 2, (i * 7) % 10);
    std::snprintf(cells[2], sizeof cells[2], "%d.%d", 1 + 2 * s, (i * 11) % 10);
    std::snprintf(cells[3], sizeof cells[3], "%d.%d", s, (i * 13) % 10);
    for (size_t c = 0; c < order.size(); ++c) {
      const int k = order[c];
      csv += std::string(c ? "," : "") + (k == 4 ? "\"" + std::string(species[s]) + "\"" : std::string(cells[k]));
    }
    csv += "\n";
  }
  return csv;
}

// What Python's csv module reads from a tab-separated result file: one line
// a row, "name=value" cells joined by "|" (a header name with its row's
// value under it).
std::string cb_python_rows(const std::string &file) {
  const std::string command = "python3 -c \"import csv,sys\n"
                              "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                              "    for r in csv.DictReader(f, delimiter='\\t'):\n"
                              "        print('|'.join(k + '=' + v for k, v in r.items()))\" '" +
                              file + "' 2>&1";
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p))
      out += buf;
    pclose(p);
  }
  return out;
}

int cb_checks() {
  mkdir(TEST_ARTEFACT_DIR, 0755); // the build's artefact folder, when it is not there yet
  CHECK(cb_scratch.Make("wtest_columnsbyname"));
  if (!cb_scratch.Made())
    return wtest::failures;
  const std::string app = cb_path("app"), studies = cb_path("studies");
  const std::string study = studies + "/Stdy_001";
  CHECK(cb_scratch.MakeDir(app) && cb_scratch.MakeDir(studies));
  CHECK(cb_scratch.Write(cb_path("flowers.csv"), cb_csv({0, 1, 2, 3, 4})));
  CHECK(cb_scratch.Write(cb_path("win.ini"), "[Halcyra]\nHC Directory=" + test_support::dos_path(app) + "\n"));
  CHECK(cb_scratch.Write(app + "/halcyra.app", "Name\tValue\r\nWelcomeAtStartup\t0\r\nStudiesDirectory\t" +
                                                   test_support::dos_path(studies) + "\r\n"));
  const std::string main_window = "waitfor 30000 Halcyra - [\n";
  const std::string quit = "answer * 7\nclose\nended 30000\n";
  const std::string archive = test_support::dos_path(study + "/StudyDoc.hcs");
  const std::string results = study + "/evalres.txt", summary = study + "/evalsum.txt";

  // 1. The new study, its chain up to the Evaluation Results, saved.
  const std::string first =
      "answer 162 1 \"1120=Classification Assistant\" 1055=" + test_support::dos_path(study) + "\n" +
      wtest_command(ID_FILE_NEW) + main_window +
      "assistant waitfor 1 3 20000\n"
      "answer 158 1 1129=" + test_support::dos_path(cb_path("flowers.csv")) + " 1098=, 1174=1\n"
      "assistant click 1\n"
      "answered 20000\n"
      "waitfor 20000 For Discovery\n"
      "click 152\n"
      "waitfor 20000 Define Goal for\n"
      "set 1143 Species\n"
      "click 152\n"
      "waitfor 120000 Fields Properties\n"
      "click 152\n"
      "waitfor 120000 Understanding View\n"
      "click 152\n"
      "waitfor 20000 for Evaluation\n"
      "click 1\n"
      "waitfor 120000 Evaluation Results\n"
      "click 1075\n" + main_window +
      "assistant states " + cb_path("states1.txt") + "\n" +
      wtest_command(ID_FILE_SAVE) + main_window + quit;
  int code = cb_run("first", first, "", 300);
  CHECK(code == 0);
  const std::string first_log = test_support::file_bytes(cb_path("first.log"));
  CHECK(first_log.find("script:") == std::string::npos);
  CHECK(test_support::file_bytes(cb_path("states1.txt")).find("\n12 3 ") != std::string::npos);
  const std::string results1 = test_support::file_bytes(results), summary1 = test_support::file_bytes(summary);
  CHECK(!results1.empty() && !summary1.empty());

  // 2. The columns in another order: the study reopened, Evaluation run
  // again from its row; the results are the first run's.
  CHECK(cb_scratch.Write(cb_path("flowers.csv"), cb_csv({4, 3, 0, 2, 1})));
  const std::string evaluate = main_window + "assistant click 9\n"
                                             "waitfor 20000 for Evaluation\n"
                                             "click 1\n";
  // The run done moves the best-next mark from Case Prediction (row 12,
  // marked when the first start closed the view) to the view's row, which
  // is done already; then the view shows the new results.
  const std::string second = evaluate + "assistant waitfor 12 1 120000\n" + main_window +
                             "assistant click 10\n"
                             "waitfor 60000 Evaluation Results\n"
                             "screenshot " + cb_shot("results.bmp") + " Evaluation Results\n"
                             "click 1075\n" + main_window +
                             wtest_command(ID_FILE_SAVE) + main_window + quit;
  code = cb_run("second", second, archive, 300);
  CHECK(code == 0);
  const std::string second_log = test_support::file_bytes(cb_path("second.log"));
  CHECK(second_log.find("script:") == std::string::npos);
  const std::string results2 = test_support::file_bytes(results), summary2 = test_support::file_bytes(summary);
  CHECK(results2 == results1);
  CHECK(summary2 == summary1);
  // Read by another program: every row has the input values under their
  // own names and the true class judged under "_Species".
  const std::vector<std::string> rows = wp_lines(cb_python_rows(results));
  CHECK(rows.size() >= 10);
  int judged = 0;
  for (const std::string &row : rows) {
    CHECK(row.find("Petal.Length=") != std::string::npos);
    CHECK(row.find("Species=setosa ") != std::string::npos || row.find("Species=versicolor ") != std::string::npos ||
          row.find("Species=virginica ") != std::string::npos);
    CHECK(row.find("Petal.Length=setosa") == std::string::npos && row.find("Sepal.Length=versicolor") == std::string::npos);
    if (row.find(" Success|") != std::string::npos || row.find(" Failure|") != std::string::npos)
      ++judged;
  }
  CHECK(judged == static_cast<int>(rows.size()));

  // 3. A column gone: Evaluation refused with the table and the column
  // named; neither result file changes, and no written-aside file stays.
  CHECK(cb_scratch.Write(cb_path("flowers.csv"), cb_csv({4, 0, 1, 2})));
  const std::string third = evaluate + "waitfor 120000 =Error\n"
                                       "dump " + cb_path("error.txt") + "\n"
                                       "screenshot " + cb_shot("error.bmp") + " Error\n"
                                       "click 1\n" + main_window + quit;
  code = cb_run("third", third, archive, 300);
  CHECK(code == 0);
  const std::string third_log = test_support::file_bytes(cb_path("third.log"));
  CHECK(third_log.find("script:") == std::string::npos);
  const std::string error = test_support::file_bytes(cb_path("error.txt"));
  CHECK(error.find("The columns of table 'flowers.csv' changed") != std::string::npos);
  CHECK(error.find("'Petal.Width'") != std::string::npos);
  CHECK(error.find("Undefined error.") == std::string::npos);
  CHECK(test_support::file_bytes(results) == results1);
  CHECK(test_support::file_bytes(summary) == summary1);
  CHECK(access((results + ".~new").c_str(), F_OK) != 0 && access((summary + ".~new").c_str(), F_OK) != 0);

  if (wtest::failures)
    dprintf(report_fd, "exit %d\nerror box:\n%s\nrows read:\n%s\nfirst summary:\n%s\nsecond summary:\n%s\nlogs:\n%s\n%s\n%s\n",
            code, error.c_str(), cb_python_rows(results).substr(0, 2000).c_str(), summary1.c_str(), summary2.c_str(),
            first_log.c_str(), second_log.c_str(), third_log.c_str());
  dprintf(report_fd, "screenshots: %s %s\n", cb_shot("results.bmp").c_str(), cb_shot("error.bmp").c_str());
  if (!wtest::failures) {
    // Kept for a look when something failed.
    for (const std::string &folder : {study + "/html", study, studies, app, cb_scratch.dir})
      cb_scratch.RemoveDir(folder);
  }
  return wtest::failures;
}

class ColumnsByNameApp : public CWinApp {
public:
  int failures = 0;
  ColumnsByNameApp() : CWinApp("Columns by name checks") {}
  BOOL InitInstance() override {
    failures = cb_checks();
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_halcyra_columnsbyname", failures);
    return failures ? 1 : 0;
  }
};

ColumnsByNameApp columns_by_name_app;

} // namespace
