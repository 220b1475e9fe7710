// A learnt model is never lost without the user's word, as a user meets it:
// a new study with the Classification Assistant over a table written the way
// R's write.csv writes it (made in the test's own folder), the goal Species,
// the chain up to the Evaluation Results, Save. Then the table moved away:
// Evaluation run again from the Assistant window fails with a box naming
// the file, Discovery stays done, and Ctrl+N with Yes saves the study with
// every file of the model. Then the table back and fewer values allowed
// before a text field is ignored: a click on the finished "Statistics
// Collection" row would make the model forget, and asks first; No keeps the
// model, the states and its files. Then Yes: the model forgets, and its
// files go with the save that follows. Last, started again, Discovery and
// then Evaluation run again from the Assistant window.
//
// Scratch files are made and removed with POSIX calls on paths inside the
// folder this test made; nothing is removed recursively.
#include "appframe.h"
#include "hcres.h"

#include "../../../gui/wtest_util.h"
#include "wtest_program.h"
#include "wtest_scratch.h"

#include "../../../support/files.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;

WtScratch km_scratch;

std::string km_path(const std::string &name) { return km_scratch.dir + "/" + name; }
std::string km_shot(const std::string &name) { return TEST_ARTEFACT_DIR "/keepmodel_" + name; }

int km_run(const std::string &name, const std::string &script_text, const std::string &argument, int seconds) {
  const std::string script = km_path(name + ".txt");
  if (!km_scratch.Write(script, script_text))
    return -1;
  return wp_run(HALCYRA_EXE, km_scratch.dir, km_path("win.ini"), script, argument, km_path(name + ".log"), seconds);
}

// 150 made-up flowers in R's write.csv form; the species follows the
// petals, and "Colour" is a text of 12 values.
std::string km_csv() {
  static const char *const species[] = {"setosa", "versicolor", "virginica"};
  std::string csv = "\"Sepal.Length\",\"Petal.Length\",\"Colour\",\"Species\"\n";
  for (int i = 0; i < 150; ++i) {
    const int s = i % 3;
    char line[128];
    std::snprintf(line, sizeof line, "%d.%d,%d.%d,\"c%d\",\"%s\"\n", 4 + s + (i * 7) % 2, (i * 3) % 10, 1 + 2 * s,
                  (i * 11) % 10, (i * 5) % 12, species[s]);
    csv += line;
  }
  return csv;
}

// The state of a row in a states file ("<row> <state> <name>" lines); -1
// when it is not there.
int km_state(const std::string &states, int row) {
  const std::string key = "\n" + std::to_string(row) + " ";
  const std::string::size_type at = states.find(key);
  return at == std::string::npos ? -1 : std::atoi(states.c_str() + at + key.size());
}

int km_checks() {
  mkdir(TEST_ARTEFACT_DIR, 0755); // the build's artefact folder, when it is not there yet
  CHECK(km_scratch.Make("wtest_keepmodel"));
  if (!km_scratch.Made())
    return wtest::failures;
  const std::string app = km_path("app"), studies = km_path("studies");
  const std::string study = studies + "/Stdy_001";
  const std::string table = km_path("flowers.csv"), away = km_path("flowers.away");
  CHECK(km_scratch.MakeDir(app) && km_scratch.MakeDir(studies));
  CHECK(km_scratch.Write(table, km_csv()));
  CHECK(km_scratch.Write(km_path("win.ini"), "[Halcyra]\nHC Directory=" + test_support::dos_path(app) + "\n"));
  const std::string settings = "Name\tValue\r\nWelcomeAtStartup\t0\r\nStudiesDirectory\t" +
                               test_support::dos_path(studies) + "\r\n";
  CHECK(km_scratch.Write(app + "/halcyra.app", settings));
  const std::string main_window = "waitfor 30000 Halcyra - [\n";
  const std::string quit = "answer * 7\nclose\nended 30000\n";
  const std::string archive = test_support::dos_path(study + "/StudyDoc.hcs");

  // 1. The new study, its chain up to the Evaluation Results, saved.
  const std::string first =
      "answer 162 1 \"1120=Classification Assistant\" 1055=" + test_support::dos_path(study) + "\n" +
      wtest_command(ID_FILE_NEW) + main_window +
      "assistant waitfor 1 3 20000\n"
      "answer 158 1 1129=" + test_support::dos_path(table) + " 1098=, 1174=1\n"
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
      wtest_command(ID_FILE_SAVE) + main_window + quit;
  int code = km_run("first", first, "", 300);
  CHECK(code == 0);
  const std::string first_log = test_support::file_bytes(km_path("first.log"));
  CHECK(first_log.find("script:") == std::string::npos);
  const std::vector<std::string> learnt = wp_model_files(study);
  CHECK(learnt.size() >= 4);

  // 2. The table moved away: Evaluation fails with a box, Discovery stays
  // done; Ctrl+N, Yes saves the study, and the model's files stay.
  CHECK(rename(table.c_str(), away.c_str()) == 0);
  const std::string index = study + "/study.hc";
  utimbuf old = {946684800, 946684800};
  CHECK(utime(index.c_str(), &old) == 0);
  const std::string second = main_window +
                             "assistant click 9\n"
                             "waitfor 20000 for Evaluation\n"
                             "click 1\n"
                             "waitfor 120000 =Error\n"
                             "dump " + km_path("error.txt") + "\n"
                             "screenshot " + km_shot("failed.bmp") + " Error\n"
                             "click 1\n" + main_window +
                             "assistant states " + km_path("states2.txt") + "\n"
                             "answer * 6\n"
                             "answer 162 2\n"
                             "focus Halcyra - [\n"
                             "key ctrl+n\n"
                             "answered 30000\n"
                             // The study closed, no new one: the frame alone.
                             "waitfor 30000 =Halcyra\n" + quit;
  code = km_run("second", second, archive, 300);
  CHECK(code == 0);
  const std::string second_log = test_support::file_bytes(km_path("second.log"));
  CHECK(second_log.find("script:") == std::string::npos);
  const std::string error = test_support::file_bytes(km_path("error.txt"));
  CHECK(error.find("flowers.csv") != std::string::npos);
  const std::string states2 = test_support::file_bytes(km_path("states2.txt"));
  CHECK(km_state(states2, 6) == 0); // Discovery done
  CHECK(wp_model_files(study) == learnt);
  struct stat saved;
  CHECK(stat(index.c_str(), &saved) == 0 && saved.st_mtime > 946684800); // Yes saved the study

  // 3. The table back, and a text field of 12 values now one to ignore:
  // Statistics Collection run again asks before the model forgets; No
  // keeps it.
  CHECK(rename(away.c_str(), table.c_str()) == 0);
  CHECK(km_scratch.Write(app + "/halcyra.app", settings + "IgnoreIfMoreThan\t5\r\n"));
  const std::string ask = main_window + "assistant click 3\n"
                                        "waitfor 120000 =Halcyra\n"
                                        "dump " + km_path("question.txt") + "\n";
  const std::string third = ask + "screenshot " + km_shot("question.bmp") + " Halcyra\n"
                                  "click 7\n" + main_window +
                            "assistant states " + km_path("states3.txt") + "\n" +
                            wtest_command(ID_FILE_SAVE) + main_window + quit;
  code = km_run("third", third, archive, 300);
  CHECK(code == 0);
  const std::string third_log = test_support::file_bytes(km_path("third.log"));
  CHECK(third_log.find("script:") == std::string::npos);
  const std::string question = test_support::file_bytes(km_path("question.txt"));
  CHECK(question.find("'Colour'") != std::string::npos);
  CHECK(question.find("'Discovery Model'") != std::string::npos);
  CHECK(question.find("Bin the fields again?") != std::string::npos);
  const std::string states3 = test_support::file_bytes(km_path("states3.txt"));
  CHECK(km_state(states3, 6) == 0);
  CHECK(wp_model_files(study) == learnt);

  // 4. Yes: the model forgets (Discovery to run again), and the save
  // removes its files.
  const std::string fourth = ask + "click 6\n" + main_window + "assistant states " + km_path("states4.txt") + "\n" +
                             wtest_command(ID_FILE_SAVE) + main_window + quit;
  code = km_run("fourth", fourth, archive, 300);
  CHECK(code == 0);
  const std::string fourth_log = test_support::file_bytes(km_path("fourth.log"));
  CHECK(fourth_log.find("script:") == std::string::npos);
  const std::string states4 = test_support::file_bytes(km_path("states4.txt"));
  CHECK(km_state(states4, 6) != 0);
  CHECK(wp_model_files(study).empty());

  // 5. Started again, Discovery run again, then Evaluation: the result
  // table the study made is made again without the column now ignored.
  const std::string fifth = main_window + "assistant click 6\n"
                                          "assistant waitfor 6 0 120000\n" + main_window +
                            "assistant click 9\n"
                            "waitfor 20000 for Evaluation\n"
                            "click 1\n"
                            "assistant waitfor 9 0 120000\n" + main_window +
                            "assistant states " + km_path("states5.txt") + "\n" +
                            wtest_command(ID_FILE_SAVE) + main_window + quit;
  code = km_run("fifth", fifth, archive, 300);
  CHECK(code == 0);
  const std::string fifth_log = test_support::file_bytes(km_path("fifth.log"));
  CHECK(fifth_log.find("script:") == std::string::npos);
  CHECK(wp_model_files(study).size() >= 4);
  const std::string results = test_support::file_bytes(study + "/evalres.txt");
  CHECK(results.rfind("Sepal.Length\tPetal.Length\t_Species\t", 0) == 0);

  if (wtest::failures)
    dprintf(report_fd, "exit %d\nerror box:\n%s\nquestion:\n%s\nstates:\n%s\n%s\n%s\nlogs:\n%s\n%s\n%s\n%s\n", code,
            error.c_str(), question.c_str(), states2.c_str(), states3.c_str(), states4.c_str(), first_log.c_str(),
            second_log.c_str(), third_log.c_str(), (fourth_log + "\n" + fifth_log).c_str());
  dprintf(report_fd, "screenshots: %s %s\n", km_shot("failed.bmp").c_str(), km_shot("question.bmp").c_str());
  if (!wtest::failures) {
    // Kept for a look when something failed.
    for (const std::string &folder : {study + "/html", study, studies, app, km_scratch.dir})
      km_scratch.RemoveDir(folder);
  }
  return wtest::failures;
}

class KeepModelApp : public CWinApp {
public:
  int failures = 0;
  KeepModelApp() : CWinApp("Keep model checks") {}
  BOOL InitInstance() override {
    failures = km_checks();
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_halcyra_keepmodel", failures);
    return failures ? 1 : 0;
  }
};

KeepModelApp keep_model_app;

} // namespace
