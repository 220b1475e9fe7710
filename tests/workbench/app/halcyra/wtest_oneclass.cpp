// A discovery task started from the Tasks list on a goal of one value, as a
// user meets it: a study saved here by the class library over a delimited
// table whose Class holds "k1" in every row, opened by the program. Run in
// the Tasks dialog: the running-task window asks before the model learns
// (question box kept as a screenshot); No leaves the task Not Started and no
// file of the model in the study folder. Started again, Run and Yes: the
// task is Done and the saved study holds the learnt model.
//
// Scratch files are made and removed with POSIX calls on paths inside the
// folder this test made; nothing is removed recursively.
#include "appframe.h"
#include "hcres.h"

#include "../../../gui/wtest_util.h"
#include "task_study.h"
#include "wtest_program.h"
#include "wtest_scratch.h"

#include "../../../support/files.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;

WtScratch oc_scratch;

std::string oc_path(const std::string &name) { return oc_scratch.dir + "/" + name; }
std::string oc_shot(const std::string &name) { return TEST_ARTEFACT_DIR "/oneclass_" + name; }

int oc_run(const std::string &name, const std::string &script_text, const std::string &argument) {
  const std::string script = oc_path(name + ".txt");
  if (!oc_scratch.Write(script, script_text))
    return -1;
  return wp_run(HALCYRA_EXE, oc_scratch.dir, oc_path("win.ini"), script, argument, oc_path(name + ".log"), 300);
}

// The study: cars.csv of 60 rows whose Class is k1, the model "M" and its
// discovery task "Learn"; false when a step failed.
bool oc_study(const std::string &folder) {
  std::string text = "Make,Size,Colour,Class\r\n";
  std::string cells[4];
  for (long i = 0; i < 60; ++i) {
    TsStudy::row(i, cells);
    text += cells[0] + "," + cells[1] + "," + cells[2] + ",k1\r\n";
  }
  if (!oc_scratch.Write(folder + "cars.csv", text))
    return false;
  TsStudy s;
  s.study.setPath(folder.c_str());
  HCLogicalDataSource *cars = s.delimited("", "cars.csv", {s.ids[0], s.ids[1], s.ids[2], s.ids[3]});
  if (!cars)
    return false;
  HCModel *model = nullptr;
  s.discovery(cars, &model)->setName("Learn");
  model->setName("M");
  return s.study.save() == 0 && oc_scratch.Write(folder + "StudyDoc.hcs", std::string(12, '\0'));
}

int oc_checks() {
  mkdir(TEST_ARTEFACT_DIR, 0755); // the build's artefact folder, when it is not there yet
  CHECK(oc_scratch.Make("wtest_oneclass"));
  if (!oc_scratch.Made())
    return wtest::failures;
  const std::string app = oc_path("app"), study = oc_path("study");
  CHECK(oc_scratch.MakeDir(app) && oc_scratch.MakeDir(study));
  CHECK(oc_study(study + "/"));
  CHECK(oc_scratch.Write(oc_path("win.ini"), "[Halcyra]\nHC Directory=" + test_support::dos_path(app) + "\n"));
  CHECK(oc_scratch.Write(app + "/halcyra.app", "Name\tValue\r\nWelcomeAtStartup\t0\r\n"));
  const std::string archive = test_support::dos_path(study + "/StudyDoc.hcs");
  const std::string main_window = "waitfor 30000 Halcyra - [\n";
  const std::string quit = "answer * 7\nclose\nended 30000\n";
  // The Tasks dialog, "Learn" chosen and run; the question box comes.
  const std::string run = wtest_command(ID_HC_TASKS) + "waitfor 20000 =Tasks\n"
                                                       "cell 1041 1 1\n"
                                                       "click 1063\n"
                                                       "waitfor 60000 =Halcyra\n";

  // 1. No: nothing learnt.
  const std::string first = main_window + run + "dump " + oc_path("question.txt") + "\n" +
                            "screenshot " + oc_shot("question.bmp") + " Halcyra\n"
                            "click 7\n"
                            "waitfor 120000 =Tasks\n"
                            "gridtext 1041 " + oc_path("after_no.txt") + "\n"
                            "click 1\n" + main_window + quit;
  int code = oc_run("first", first, archive);
  CHECK(code == 0);
  const std::string first_log = test_support::file_bytes(oc_path("first.log"));
  CHECK(first_log.find("script:") == std::string::npos);
  const std::string question = test_support::file_bytes(oc_path("question.txt"));
  CHECK(question.find("The goal 'Class' holds one value only ('k1') in the 60 rows task 'Learn' read") !=
        std::string::npos);
  CHECK(question.find("model 'M' would predict that value for every case") != std::string::npos);
  CHECK(question.find("Run the discovery anyway?") != std::string::npos);
  CHECK(question.find("\"&Yes\"") != std::string::npos && question.find("\"&No\"") != std::string::npos);
  const std::string after_no = test_support::file_bytes(oc_path("after_no.txt"));
  CHECK(after_no.find("To Do") != std::string::npos); // Not Started
  CHECK(after_no.find("Done") == std::string::npos);
  CHECK(wp_model_files(study).empty());

  // 2. Started again, Run and Yes: learnt, and saved with the study.
  const std::string second = main_window + run + "click 6\n"
                                                 "waitfor 120000 =Tasks\n"
                                                 "gridtext 1041 " + oc_path("after_yes.txt") + "\n"
                                                 "click 1\n" + main_window +
                             wtest_command(ID_FILE_SAVE) + main_window + quit;
  code = oc_run("second", second, archive);
  CHECK(code == 0);
  const std::string second_log = test_support::file_bytes(oc_path("second.log"));
  CHECK(second_log.find("script:") == std::string::npos);
  const std::string after_yes = test_support::file_bytes(oc_path("after_yes.txt"));
  CHECK(after_yes.find("Done") != std::string::npos);
  CHECK(wp_model_files(study).size() >= 4);

  if (wtest::failures)
    dprintf(report_fd, "exit %d\nquestion:\n%s\nafter No:\n%s\nafter Yes:\n%s\nlogs:\n%s\n%s\n", code,
            question.c_str(), after_no.c_str(), after_yes.c_str(), first_log.c_str(), second_log.c_str());
  dprintf(report_fd, "screenshot: %s\n", oc_shot("question.bmp").c_str());
  if (!wtest::failures) {
    // Kept for a look when something failed.
    for (const std::string &folder : {study + "/html", study, app, oc_scratch.dir})
      oc_scratch.RemoveDir(folder);
  }
  return wtest::failures;
}

class OneClassApp : public CWinApp {
public:
  int failures = 0;
  OneClassApp() : CWinApp("One-class goal checks") {}
  BOOL InitInstance() override {
    failures = oc_checks();
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_halcyra_oneclass", failures);
    return failures ? 1 : 0;
  }
};

OneClassApp one_class_app;

} // namespace
