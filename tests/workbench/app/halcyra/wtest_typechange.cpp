// A study that survives a type change, as a user of R data meets it: a
// table written the way R's write.csv writes it (quoted names and texts,
// NA unquoted in numeric columns; made in the test's own folder), a new
// study with the Classification Assistant over it, the goal Month, and in
// Fields Properties the whole-number column Day made a String (a real
// change however the import guesses NA-holding columns) and Ozone made a
// Number (a change where NA makes it text); Next through the chain to Batch
// Prediction, Save, Close, the study reopened from the recent list with no
// error box; then each view of the chain opened from the Assistant window
// (Understanding View, Evaluation View, Case Prediction) and Fields
// Properties. The saved study is read back through the class library: it
// loads whole and Day's statistics are those of a string field. Then Wind,
// which the model learnt as a Number, is made a String and the study saved;
// the program started again on it refuses the evaluation naming Wind and
// both types.
//
// Scratch files are made and removed with POSIX calls on paths inside the
// folder this test made; nothing is removed recursively.
#include "appframe.h"
#include "hcres.h"

#include "../../../gui/wtest_util.h"
#include "wtest_program.h"
#include "wtest_scratch.h"

#include "hcaccountant.h"
#include "hcfield.h"
#include "hcsettings.h"
#include "hcstudy.h"
#include "../../../support/files.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;

WtScratch tc_scratch;

std::string tc_path(const std::string &name) { return tc_scratch.dir + "/" + name; }

int tc_run(const std::string &name, const std::string &script_text, const std::string &argument, int seconds) {
  const std::string script = tc_path(name + ".txt");
  if (!tc_scratch.Write(script, script_text))
    return -1;
  return wp_run(HALCYRA_EXE, tc_scratch.dir, tc_path("win.ini"), script, argument, tc_path(name + ".log"), seconds);
}

// 153 days of made-up air measurements in R's write.csv form: Ozone and
// Solar.R with NA here and there (Ozone's first in row 5), Wind with
// decimals, a quoted text column, Month (5 to 9) and Day.
std::string tc_air_csv() {
  static const int days[] = {31, 30, 31, 31, 30};
  static const char *const skies[] = {"clear", "cloudy", "rain"};
  std::string csv = "\"Ozone\",\"Solar.R\",\"Wind\",\"Sky\",\"Month\",\"Day\"\n";
  int row = 0;
  for (int m = 0; m < 5; ++m)
    for (int d = 1; d <= days[m]; ++d) {
      ++row;
      const int ozone = 5 + (row * 37 + m * 11) % 150;
      const int solar = 7 + (row * 53) % 330;
      char wind[16];
      std::snprintf(wind, sizeof wind, "%d.%d", 2 + (row * 7) % 18, (row * 3) % 10);
      csv += (row % 5 == 0 || row % 13 == 0 ? std::string("NA") : std::to_string(ozone)) + ",";
      csv += (row % 17 == 3 ? std::string("NA") : std::to_string(solar)) + ",";
      csv += std::string(wind) + ",\"" + skies[(row + m) % 3] + "\"," + std::to_string(m + 5) + "," +
             std::to_string(d) + "\n";
    }
  return csv;
}

int tc_checks() {
  CHECK(tc_scratch.Make("wtest_typechange"));
  if (!tc_scratch.Made())
    return wtest::failures;
  const std::string app = tc_path("app"), studies = tc_path("studies");
  const std::string study = studies + "/Stdy_004";
  CHECK(tc_scratch.MakeDir(app) && tc_scratch.MakeDir(studies));
  CHECK(tc_scratch.Write(tc_path("aq_train.csv"), tc_air_csv()));
  CHECK(tc_scratch.Write(tc_path("win.ini"), "[Halcyra]\nHC Directory=" + test_support::dos_path(app) + "\n"));
  CHECK(tc_scratch.Write(app + "/halcyra.app", "Name\tValue\r\nWelcomeAtStartup\t0\r\nStudiesDirectory\t" +
                                                   test_support::dos_path(studies) + "\r\n"));
  const std::string main_window = "waitfor 30000 Halcyra - [\n";
  const std::string quit = "answer * 7\nclose\nended 30000\n";
  const std::string archive = test_support::dos_path(study + "/StudyDoc.hcs");

  // 1. The new study and its chain, saved, closed and reopened.
  const std::string first =
      "answer 162 1 \"1120=Classification Assistant\" 1055=" + test_support::dos_path(study) + "\n" +
      wtest_command(ID_FILE_NEW) + main_window +
      "assistant waitfor 1 3 20000\n"
      // A study without tables opens the Table Definition dialog at once.
      "answer 158 1 1129=" + test_support::dos_path(tc_path("aq_train.csv")) + " 1098=, 1174=1\n"
      "assistant click 1\n"
      "answered 20000\n"
      "waitfor 20000 For Discovery\n"
      "click 152\n"
      "waitfor 20000 Define Goal for\n"
      "set 1143 Month\n"
      "click 152\n"
      "waitfor 120000 Fields Properties\n"
      "gridtext 1040 " + tc_path("fields_before.txt") + "\n"
      // Day (row 6) a String, Ozone (row 1) a Number.
      "cell 1040 6 1\n"
      "set 1119 String\n"
      "cell 1040 1 1\n"
      "set 1119 Number\n"
      "gridtext 1040 " + tc_path("fields_after.txt") + "\n"
      "click 152\n"
      "waitfor 120000 Understanding View\n"
      "click 152\n"
      "waitfor 20000 for Evaluation\n"
      "click 1\n"
      "waitfor 120000 Evaluation Results\n"
      "click 152\n"
      "waitfor 20000 Case Prediction\n"
      "click 152\n"
      "waitfor 20000 for Batch Prediction\n"
      "click 1\n"
      "assistant waitfor 13 0 120000\n"
      "assistant states " + tc_path("states.txt") + "\n" +
      wtest_command(ID_FILE_SAVE) + main_window +
      // Closed without a question, and back from the recent list with no
      // error box in front of it.
      wtest_command(ID_FILE_CLOSE) + "waitfor 20000 =Halcyra\n" +
      wtest_command(ID_FILE_MRU_FILE1) + main_window +
      "dump " + tc_path("reopened.txt") + "\n"
      // Each view of the chain from its row, closed by its own button.
      "assistant click 8\n"
      "waitfor 60000 Understanding View\n"
      "dump " + tc_path("view_understanding.txt") + "\n"
      "click 1075\n" + main_window +
      "assistant click 10\n"
      "waitfor 60000 Evaluation Results\n"
      "dump " + tc_path("view_evaluation.txt") + "\n"
      "click 1075\n" + main_window +
      "assistant click 12\n"
      "waitfor 60000 Case Prediction\n"
      "dump " + tc_path("view_prediction.txt") + "\n"
      "click 1075\n" + main_window +
      wtest_command(ID_HC_FIELDS) + "waitfor 60000 Fields Properties\n"
      "gridtext 1040 " + tc_path("fields_reopened.txt") + "\n"
      "click 1\n" + main_window + quit;
  int code = tc_run("first", first, "", 300);
  CHECK(code == 0);
  const std::string log = test_support::file_bytes(tc_path("first.log"));
  CHECK(log.find("script:") == std::string::npos);
  // The type changes took.
  const std::vector<std::string> after = wp_lines(test_support::file_bytes(tc_path("fields_after.txt")));
  CHECK(after.size() == 7);
  if (after.size() == 7) {
    CHECK(after[1].rfind("Ozone\tNumber\t", 0) == 0);
    CHECK(after[6].rfind("Day\tString\t", 0) == 0);
  }
  CHECK(test_support::file_bytes(tc_path("states.txt")).find("\n13 0 Batch Prediction\n") != std::string::npos);
  CHECK(test_support::file_bytes(tc_path("reopened.txt")).find("window \"Halcyra - [" + test_support::dos_path(study)) !=
        std::string::npos);
  for (const char *view : {"Understanding View", "Evaluation Results", "Case Prediction"}) {
    const std::string stem = std::string(view) == "Understanding View"   ? "view_understanding.txt"
                             : std::string(view) == "Evaluation Results" ? "view_evaluation.txt"
                                                                         : "view_prediction.txt";
    CHECK(test_support::file_bytes(tc_path(stem)).find(std::string("window \"") + view) != std::string::npos);
  }
  // Fields Properties after the reopen: the types as changed (the result
  // tables' fields follow the table's).
  const std::vector<std::string> reopened = wp_lines(test_support::file_bytes(tc_path("fields_reopened.txt")));
  CHECK(reopened.size() >= 7 && reopened[1].rfind("Ozone\tNumber\t", 0) == 0 &&
        reopened[6].rfind("Day\tString\t", 0) == 0);

  // 2. The saved study read by the class library: whole, and the
  // statistics of each changed field those of its new type.
  {
    HCAppSettings settings;
    HCStudyManager saved;
    saved.setDefaultSettings(&settings);
    saved.setPath((study + "/").c_str());
    CHECK(saved.load() == 0);
    CHECK(saved.getDamaged().empty());
    HCTopic *topic = saved.getTopic();
    const long day = topic ? topic->getFieldId("Day") : -1;
    const long ozone = topic ? topic->getFieldId("Ozone") : -1;
    HCAccountant *stats = saved.getAccountant("Default", 0);
    CHECK(stats != nullptr);
    HCFieldAccountant *day_stats = stats ? stats->findFieldAccountant(day) : nullptr;
    HCFieldAccountant *ozone_stats = stats ? stats->findFieldAccountant(ozone) : nullptr;
    CHECK(day_stats && !day_stats->isNumeric() && day_stats->isStringForNumeric() == 0);
    CHECK(ozone_stats && !ozone_stats->isNumeric() && ozone_stats->isStringForNumeric() == 1);
    saved.deleteObjects();
  }
  // 3. A field the model learnt changes its type: in Fields Properties Wind
  // (a Number when learnt) made a String, the study saved and the program
  // left; started again on the study, the evaluation task run from the
  // Tasks dialog is refused by a box that names the field and both types.
  std::string evaluate_row;
  {
    const std::string change =
        main_window + wtest_command(ID_HC_FIELDS) + "waitfor 60000 Fields Properties\n"
        "cell 1040 3 1\n"
        "set 1119 String\n"
        "gridtext 1040 " + tc_path("fields_wind.txt") + "\n"
        "click 1\n" + main_window + wtest_command(ID_FILE_SAVE) + main_window +
        wtest_command(ID_HC_TASKS) + "waitfor 20000 =Tasks\n"
        "gridtext 1041 " + tc_path("tasks.txt") + "\n"
        "click 1\n" + main_window + "close\nended 30000\n";
    CHECK(tc_run("change", change, archive, 200) == 0);
    const std::vector<std::string> wind = wp_lines(test_support::file_bytes(tc_path("fields_wind.txt")));
    CHECK(wind.size() >= 4 && wind[3].rfind("Wind\tString\t", 0) == 0);
    const std::vector<std::string> tasks = wp_lines(test_support::file_bytes(tc_path("tasks.txt")));
    for (size_t i = 1; i < tasks.size() && evaluate_row.empty(); ++i)
      if (tasks[i].find("\tEvaluat") != std::string::npos)
        evaluate_row = std::to_string(i);
    CHECK(!evaluate_row.empty());
  }
  std::string refused;
  CHECK(wtest_artefact_folder("typechange"));
  if (!evaluate_row.empty()) {
    const std::string evaluate =
        main_window + wtest_command(ID_HC_TASKS) + "waitfor 20000 =Tasks\n"
        "cell 1041 " + evaluate_row + " 1\n"
        "click 1063\n"
        "waitfor 120000 =Error\n"
        "click 1236\n"
        "dump " + tc_path("refused.txt") + "\n"
        "screenshot " TEST_ARTEFACT_DIR "/typechange/refused.bmp Error\n"
        "click 1\n"
        "waitfor 20000 =Tasks\n"
        "click 1\n" + main_window + quit;
    CHECK(tc_run("evaluate", evaluate, archive, 200) == 0);
    refused = test_support::file_bytes(tc_path("refused.txt"));
    CHECK(refused.find("The task cannot be run.") != std::string::npos);
    CHECK(refused.find("The model learnt field 'Wind' as Number; the study now gives it as String") !=
          std::string::npos);
    CHECK(refused.find("Undefined error.") == std::string::npos);
  }

  if (wtest::failures)
    dprintf(report_fd, "tasks:\n%s\nrefused:\n%s\nchange log:\n%s\nevaluate log:\n%s\n",
            test_support::file_bytes(tc_path("tasks.txt")).c_str(), refused.c_str(),
            test_support::file_bytes(tc_path("change.log")).c_str(),
            test_support::file_bytes(tc_path("evaluate.log")).c_str());
  if (wtest::failures)
    dprintf(report_fd, "first: exit %d\nfields before:\n%s\nafter:\n%s\nreopened:\n%s\nstates:\n%s\nlog:\n%s\n",
            code, test_support::file_bytes(tc_path("fields_before.txt")).c_str(),
            test_support::file_bytes(tc_path("fields_after.txt")).c_str(),
            test_support::file_bytes(tc_path("reopened.txt")).c_str(),
            test_support::file_bytes(tc_path("states.txt")).c_str(), log.c_str());
  if (!wtest::failures) {
    // Kept for a look when something failed.
    for (const std::string &folder : {study + "/html", study, studies, app, tc_scratch.dir})
      tc_scratch.RemoveDir(folder);
  }
  return wtest::failures;
}

class TypeChangeApp : public CWinApp {
public:
  int failures = 0;
  TypeChangeApp() : CWinApp("Type change checks") {}
  BOOL InitInstance() override {
    failures = tc_checks();
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_halcyra_typechange", failures);
    return failures ? 1 : 0;
  }
};

TypeChangeApp type_change_app;

} // namespace
