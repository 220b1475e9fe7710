// Text of every script from input to output, as a user meets it: a UTF-8
// table of Polish, German and Greek cities and a class column of the same
// scripts; New Study, Add Table, Add Model, Specify Goal, a discovery, an
// evaluation (result and summary tables) and a prediction (result table),
// each run from the Tasks dialog; then the statistics in Fields
// Properties, whose value grid is read as the grid draws it (the UTF-16 it
// hands to the system) and pictured. The result tables are read back by
// Python's csv module in UTF-8 (the standard library only) and compared
// with the input value for value.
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
#include <string>
#include <vector>

namespace {

using wtest::report_fd;

WtScratch te_scratch;

std::string te_path(const std::string &name) { return te_scratch.dir + "/" + name; }

std::string te_shot(const std::string &name) { return TEST_ARTEFACT_DIR "/textenc_" + name; }

int te_run(const std::string &name, const std::string &script_text, int seconds) {
  const std::string script = te_path(name + ".txt");
  if (!te_scratch.Write(script, script_text))
    return -1;
  return wp_run(HALCYRA_EXE, te_scratch.dir, te_path("win.ini"), script, "", te_path(name + ".log"), seconds);
}

// The cities and the class each belongs to, in UTF-8.
const char *const kTeCities[] = {"\xC5\x81\xC3\xB3" "d\xC5\xBA", "Krak\xC3\xB3w", "Z\xC3\xBCrich",
                                 "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1"};
const char *const kTeKinds[] = {"wsch\xC3\xB3" "d", "wsch\xC3\xB3" "d", "S\xC3\xBC" "d",
                                "\xCE\x94\xCF\x8D\xCF\x83\xCE\xB7"};

std::string te_csv() {
  std::string csv = "city,kind\n";
  for (int i = 0; i < 80; ++i)
    csv += std::string(kTeCities[i % 4]) + "," + kTeKinds[i % 4] + "\n";
  return csv;
}

// Reads every result table in UTF-8 with the csv module (a table that is
// not UTF-8 throughout raises UnicodeDecodeError) and compares the city
// and the class of each row with the input's, the predictions with the
// classes; the summary's labels (the program's text beside the data) name
// the classes. Prints "ok" or the cause.
const char *const kTeCheck = R"PY(
import csv, sys
study, source = sys.argv[1], sys.argv[2]
def rows(path):
    with open(path, encoding="utf-8", newline="") as f:
        return list(csv.reader(f))
try:
    given = rows(source)[1:]
    kinds = set(r[1] for r in given)
    for name in ("predres.txt", "evalres.txt"):
        got = rows(study + "/" + name)
        head, body = got[0], got[1:]
        if len(body) != len(given):
            sys.exit(name + ": %d rows, not %d" % (len(body), len(given)))
        # The prediction keeps the class; the evaluation gives it with
        # its outcome ("<class> Success").
        city = head.index("city")
        kind = head.index("kind") if "kind" in head else head.index("_kind")
        for i, (g, r) in enumerate(zip(given, body)):
            same = r[kind] == g[1] if head[kind] == "kind" else r[kind].startswith(g[1] + " ")
            if r[city].encode("utf-8") != g[0].encode("utf-8") or not same:
                sys.exit(name + ": row %d is %r, not %r" % (i + 1, r, g))
        predicted = [c for c in head if c.startswith("Prediction") or c == "Predicted_Value"]
        for r in body:
            for c in predicted:
                if r[head.index(c)] not in kinds | {""}:
                    sys.exit(name + ": prediction %r is no class" % r[head.index(c)])
    labels = [r[0] for r in rows(study + "/evalsum.txt")[1:]]
    if not any(k in l for l in labels for k in kinds):
        sys.exit("evalsum.txt: no class in %r" % labels)
except (UnicodeDecodeError, ValueError, IndexError, OSError) as e:
    sys.exit(type(e).__name__ + ": " + str(e))
print("ok")
)PY";

// The output of the check run by python3.
std::string te_python(const std::string &script, const std::string &study, const std::string &source) {
  const std::string command = "python3 " + script + " " + study + " " + source + " 2>&1";
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p))
      out += buf;
    pclose(p);
  }
  return out;
}

int te_checks() {
  mkdir(TEST_ARTEFACT_DIR, 0755); // the build's artefact folder, when it is not there yet
  CHECK(te_scratch.Make("wtest_textenc"));
  if (!te_scratch.Made())
    return wtest::failures;
  const std::string app = te_path("app"), studies = te_path("studies");
  const std::string study = studies + "/Stdy_001";
  CHECK(te_scratch.MakeDir(app) && te_scratch.MakeDir(studies));
  CHECK(te_scratch.Write(te_path("cities.csv"), te_csv()));
  CHECK(te_scratch.Write(te_path("check.py"), kTeCheck));
  CHECK(te_scratch.Write(te_path("win.ini"), "[Halcyra]\nHC Directory=" + test_support::dos_path(app) + "\n"));
  CHECK(te_scratch.Write(app + "/halcyra.app", "Name\tValue\r\nWelcomeAtStartup\t0\r\nStudiesDirectory\t" +
                                                   test_support::dos_path(studies) + "\r\n"));
  HcDiagram geometry;
  const HcIconRect model_cell = geometry.Scaled(geometry.ModelCell(0, 1));
  const std::string at_model =
      std::to_string((model_cell.left + model_cell.right) / 2) + " " + std::to_string((model_cell.top + model_cell.bottom) / 2);
  const std::string main_window = "waitfor 20000 Halcyra - [\n";
  auto new_table = [&](const char *button, const char *file) {
    return "answer 158 1 1129=" + test_support::dos_path(study + "/" + file) + " 1098=, 1174=1\nanswer 398 6\nclick " +
           button + "\nwaitfor 20000 Edit Task\n";
  };
  auto run_task = [&](int row) { return "cell 1041 " + std::to_string(row) + " 1\nclick 1063\nwaitfor 120000 Tasks\n"; };
  const std::string script =
      "answer 162 1 1055=" + test_support::dos_path(study) + "\n" + wtest_command(ID_FILE_NEW) + main_window +
      "answer 158 1 1129=" + test_support::dos_path(te_path("cities.csv")) + " 1098=, 1174=1\n" +
      wtest_command(ID_HC_ADD_TABLE) + main_window + wtest_command(ID_HC_ADD_MODEL) + main_window +
      "mouse ldown " + at_model + "\nmouse lup " + at_model + "\n"
      "answer 169 1 1143=kind\n" + wtest_command(ID_HC_SPECIFY_GOAL) + main_window +
      wtest_command(ID_HC_ADD_TASK) + "waitfor 20000 Edit Task\nset 1216 Learn\nclick 1\n" + main_window +
      wtest_command(ID_HC_ADD_TASK) + "waitfor 20000 Edit Task\n"
      "set 1079 0\nset 1086 1\nclick 1086\nset 1216 Check\nset 1080 cities.csv:1\n" +
      new_table("1202", "evalres.txt") + new_table("1203", "evalsum.txt") + "click 1\n" + main_window +
      wtest_command(ID_HC_ADD_TASK) + "waitfor 20000 Edit Task\n"
      "set 1079 0\nset 1087 1\nclick 1087\nset 1216 Forecast\nset 1080 cities.csv:1\n" +
      new_table("1202", "predres.txt") + "click 1\n" + main_window +
      wtest_command(ID_HC_TASKS) + "waitfor 20000 Tasks\n" + run_task(1) + run_task(2) + run_task(3) +
      "gridtext 1041 " + te_path("tasks.txt") + "\n"
      "click 1\n" + main_window +
      // The statistics of the table, and the first field's values as drawn.
      wtest_command(ID_HC_FIELDS) + "waitfor 20000 Fields Properties\n"
      "click 1141\nwaitfor 20000 =Statistics\n"
      "answer * 1 1140=cities.csv\nclick 1192\nanswered 120000\nwaitfor 120000 =Statistics\n"
      "click 1\nwaitfor 20000 Fields Properties\n"
      "gridtextw 1040 " + te_path("fields_drawn.txt") + "\n"
      "gridtextw 1045 " + te_path("values_drawn.txt") + "\n"
      "gridtext 1045 " + te_path("values_bytes.txt") + "\n"
      "screenshot " + te_shot("fields.bmp") + " Fields Properties\n"
      "click 1\n" + main_window +
      "answered\nanswer * 7\nclose\nwait 3000\n";
  const int code = te_run("run", script, 240);
  CHECK(code == 0);
  const std::string log = test_support::file_bytes(te_path("run.log"));
  CHECK(log.find("script:") == std::string::npos);
  const std::vector<std::string> tasks = wp_lines(test_support::file_bytes(te_path("tasks.txt")));
  CHECK(tasks.size() == 4);
  for (size_t i = 1; i < tasks.size(); ++i)
    CHECK(tasks[i].find("\tDone\t80\t") != std::string::npos);

  // The result tables as Python reads them.
  const std::string python = te_python(te_path("check.py"), study, te_path("cities.csv"));
  CHECK(python == "ok\n");

  // The grids draw each value whole: the field names and every city as
  // its UTF-16 reads (the Greek one too).
  const std::string fields = test_support::file_bytes(te_path("fields_drawn.txt"));
  CHECK(fields.find("\ncity\t") != std::string::npos && fields.find("\nkind\t") != std::string::npos);
  const std::string drawn = test_support::file_bytes(te_path("values_drawn.txt"));
  for (const char *city : kTeCities)
    CHECK(drawn.find(std::string("\n") + city + "\t") != std::string::npos);
  // The grid holds the file's bytes: what it draws is what it holds.
  CHECK(test_support::file_bytes(te_path("values_bytes.txt")) == drawn);
  dprintf(report_fd, "screenshot: %s\n", te_shot("fields.bmp").c_str());
  if (wtest::failures)
    dprintf(report_fd, "exit %d\npython: %s\ntasks:\n%s\nvalues drawn:\n%s\nlog (end):\n%s\n", code, python.c_str(),
            test_support::file_bytes(te_path("tasks.txt")).c_str(), drawn.c_str(),
            log.substr(log.size() > 2000 ? log.size() - 2000 : 0).c_str());
  if (!wtest::failures) {
    // Kept for a look when something failed.
    for (const std::string &folder : {study + "/html", study, studies, app, te_scratch.dir})
      te_scratch.RemoveDir(folder);
  }
  return wtest::failures;
}

class TextEncApp : public CWinApp {
public:
  int failures = 0;
  TextEncApp() : CWinApp("Text encoding checks") {}
  BOOL InitInstance() override {
    failures = te_checks();
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_halcyra_textenc", failures);
    return failures ? 1 : 0;
  }
};

TextEncApp text_enc_app;

} // namespace
