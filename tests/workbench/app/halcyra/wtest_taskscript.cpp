// The task commands of the workbench program, driven by a script: a study
// saved here by the class library (a table, a model and a discovery task)
// opened from its archive; "T&asks..." lists the task in the Tasks dialog
// (screenshot kept); Run takes it through the running-task dialog back to
// the Tasks dialog without an error; "Add Task..." opens the Edit Task
// dialog on the study's table and model. The assistants' stages clicked in
// the Assistant window (clustering parameters and record scoring; the
// classification views and the downgrade after a new discovery task).
#include "appframe.h"

#include "../../../gui/wtest_util.h"
#include "task_study.h"
#include "hcmodelobj.h"
#include "hcsettings.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

namespace {

using wtest::report_fd;

#define TS_DIR TEST_ARTEFACT_DIR "/halcyra_tasks"

std::string ts_dos(const std::string &path) {
  std::string dos = "Z:" + path;
  for (char &c : dos)
    if (c == '/')
      c = '\\';
  return dos;
}

std::string ts_read(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string ts_le32(std::initializer_list<int32_t> values) {
  std::string out;
  for (int32_t v : values)
    for (int i = 0; i < 4; ++i)
      out += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
  return out;
}

int ts_run_in(const char *dir, const std::string &script_text, const std::string &argument) {
  std::string script = std::string(dir) + "/script.txt";
  std::ofstream(script) << script_text;
  std::string command = std::string("cd ") + dir + " && HALCYRA_PROFILE=" + dir + "/win.ini APPFRAME_SCRIPT=" +
                        script + " " HALCYRA_EXE " '" + argument + "' >" + dir + "/run.log 2>&1; echo $?";
  FILE *p = popen(command.c_str(), "r");
  if (!p)
    return -1;
  char out[64] = "";
  if (!std::fgets(out, sizeof out, p))
    out[0] = '\0';
  pclose(p);
  return std::atoi(out);
}

int ts_run(const std::string &script_text, const std::string &argument) {
  return ts_run_in(TS_DIR, script_text, argument);
}

// The program's profile and application settings in dir (which holds the
// folders "app" and "study"): no Welcome dialog.
void ts_prepare(const std::string &dir) {
  std::ofstream(dir + "/win.ini") << "[Halcyra]\nHC Directory=" << ts_dos(dir + "/app") << "\n";
  std::ofstream(dir + "/app/halcyra.app") << "Name\tValue\r\nWelcomeAtStartup\t0\r\n";
}

int ts_checks() {
  wtest_command_output("rm -rf " TS_DIR " && mkdir -p " TS_DIR "/app " TS_DIR "/study");
  ts_prepare(TS_DIR);
  {
    TsStudy s;
    s.study.setPath(TS_DIR "/study/");
    HCLogicalDataSource *cars = s.table("Cars", 50);
    HCModel *model = nullptr;
    HCDiscoveryJob *learn = s.discovery(cars, &model);
    model->setName("M");
    learn->setName("Learn");
    CHECK(s.study.save() == 0);
  }
  std::ofstream(TS_DIR "/study/Tasks.hcs") << std::string(12, '\0');
  int code = ts_run("wait 500\n"
                    "command 32792\n"
                    "wait 500\n"
                    "dump " TS_DIR "/tasks.txt\n"
                    "screenshot " TS_DIR "/tasks.bmp\n"
                    "click 1063\n"
                    "wait 2000\n"
                    "dump " TS_DIR "/after.txt\n"
                    "click 1\n"
                    "wait 300\n"
                    "command 32799\n"
                    "wait 500\n"
                    "dump " TS_DIR "/edit.txt\n"
                    "click 2\n"
                    "wait 300\n"
                    "answer * 7\n"
                    "close\n"
                    "wait 2000\n",
                    ts_dos(TS_DIR "/study/Tasks.hcs"));
  CHECK(code == 0);
  std::string tasks = ts_read(TS_DIR "/tasks.txt");
  std::string after = ts_read(TS_DIR "/after.txt");
  std::string edit = ts_read(TS_DIR "/edit.txt");
  CHECK(tasks.find("window \"Tasks\"") != std::string::npos);
  CHECK(tasks.find("1063 Button") != std::string::npos);
  CHECK(after.find("window \"Tasks\"") != std::string::npos);
  CHECK(edit.find("window \"Edit Task\"") != std::string::npos);
  CHECK(edit.find("Cars:1") != std::string::npos);
  if (wtest::failures)
    dprintf(report_fd, "tasks:\n%s\nafter:\n%s\nedit:\n%s\nlog:\n%s\n", tasks.c_str(), after.c_str(), edit.c_str(),
            ts_read(TS_DIR "/run.log").c_str());
  dprintf(report_fd, "screenshot: %s\n", TS_DIR "/tasks.bmp");
  return wtest::failures;
}

// The clustering assistant on a study whose stored states have "Clusters
// and Iterations" runnable: a click on it takes the parameters dialog's
// values (4 iterations, 7 clusters) and makes "Record Scoring" best next; a
// click on "Record Scoring" while "Class" is an output field shows 363 and
// runs nothing; the study saved and opened again has the same states and
// clustering fields.
// The assistants' scenarios each work in a scratch folder of their own.
#define TS_SCRATCH "/tmp/hcassist."

// The files of one folder of a scratch folder made below (regular files
// only, one level), then the folder; nothing outside TS_SCRATCH.
void ts_clear_folder(const std::string &dir) {
  if (dir.rfind(TS_SCRATCH, 0) != 0 || dir.find("..") != std::string::npos)
    return;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string path = dir + "/" + e->d_name;
      struct stat st;
      if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        unlink(path.c_str());
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

// A scratch folder with "app" and "study" and the program's profile;
// empty when it cannot be made.
std::string ts_scratch() {
  char tmpl[] = TS_SCRATCH "XXXXXX";
  if (!mkdtemp(tmpl))
    return std::string();
  const std::string dir = tmpl;
  mkdir((dir + "/app").c_str(), 0700);
  mkdir((dir + "/study").c_str(), 0700);
  ts_prepare(dir);
  return dir;
}

void ts_clear_scratch(const std::string &dir) {
  ts_clear_folder(dir + "/study");
  ts_clear_folder(dir + "/app");
  ts_clear_folder(dir);
}

int ts_clustering_checks() {
  const std::string dir = ts_scratch();
  CHECK(!dir.empty());
  if (dir.empty())
    return wtest::failures;
  {
    TsStudy s;
    s.study.setPath((dir + "/study/").c_str());
    s.table("Cars", 50);
    CHECK(s.study.save() == 0);
  }
  // Two empty icon lists, zoom 0, kind 2, the 16 states, then keep models,
  // keep files, iterations and clusters.
  std::string archive = std::string(4, '\0') + ts_le32({0, 2, 16, 4, 0, 0, 0, 1, 4, 2, 2, 2, 2, 4, 2, 2, 4, 2, 2, 1, 1,
                                                         3, 5});
  std::ofstream(dir + "/study/StudyDoc.hcs", std::ios::binary) << archive;
  const std::string study = ts_dos(dir + "/study/StudyDoc.hcs");
  int code = ts_run_in(dir.c_str(),
                       "wait 800\n"
                       "answer 188 1 1217=4 1220=7\n"
                       "assistant click 4\n"
                       "wait 3500\n"
                       "assistant click 6\n"
                       "wait 1000\n"
                       "dump " + dir + "/refusal.txt\n"
                       "click 1\n"
                       "wait 300\n"
                       "assistant states " + dir + "/states.txt\n"
                       "command 57603\n"
                       "wait 800\n"
                       "answer * 7\n"
                       "close\n"
                       "wait 2000\n",
                       study);
  CHECK(code == 0);
  int reopened = ts_run_in(dir.c_str(),
                           "wait 800\n"
                           "assistant states " + dir + "/reopened.txt\n"
                           "answer * 7\n"
                           "close\n"
                           "wait 2000\n",
                           study);
  CHECK(reopened == 0);
  std::string refusal = ts_read(dir + "/refusal.txt");
  std::string states = ts_read(dir + "/states.txt");
  std::string again = ts_read(dir + "/reopened.txt");
  CHECK(refusal.find("Field Class has been designated an output field.") != std::string::npos);
  CHECK(states.rfind("Clustering Assistant\n", 0) == 0);
  CHECK(states.find("\n4 0 Clusters and Iterations\n") != std::string::npos);
  CHECK(states.find("\n6 3 Record Scoring\n") != std::string::npos);
  CHECK(states.find("\niterations 4\nclusters 7\n") != std::string::npos);
  CHECK(!states.empty() && again == states);
  // Nothing ran: no model was made for the record scoring.
  CHECK(ts_read(dir + "/study/study.hc").find("Model_0") == std::string::npos);
  if (wtest::failures)
    dprintf(report_fd, "refusal:\n%s\nstates:\n%s\nreopened:\n%s\nlog:\n%s\n", refusal.c_str(), states.c_str(),
            again.c_str(), ts_read(dir + "/run.log").c_str());
  ts_clear_scratch(dir);
  return wtest::failures;
}

// The classification assistant on a study whose "Discovery Model" learnt
// from "Cars" (200 rows) and whose stored states have the Understanding View
// best next: its click shows the view; Next there opens the evaluation's
// table dialog, whose Cancel goes on to the evaluation view, refused with
// 328 (no evaluation task yet); the view's row is done and Evaluation best
// next. A discovery task added to the study afterwards makes the next mouse
// move in the Assistant window mark every row after Discovery "Cannot be
// done" and Discovery best next.
int ts_classification_checks() {
  const std::string dir = ts_scratch();
  CHECK(!dir.empty());
  if (dir.empty())
    return wtest::failures;
  {
    TsStudy s;
    s.study.setPath((dir + "/study/").c_str());
    HCLogicalDataSource *cars = s.table("Cars", 200);
    HCModel *model = nullptr;
    HCDiscoveryJob *learn = s.discovery(cars, &model);
    model->setName("Discovery Model");
    s.study.remember(model, "Discovery Model");
    model->setOutputField(s.ids[3]);
    learn->setName("Learn");
    CHECK(learn->run() == 0);
    CHECK(s.study.save() == 0);
  }
  // Two empty icon lists, zoom 0, kind 1 and the 14 states.
  std::string archive =
      std::string(4, '\0') + ts_le32({0, 1, 14, 4, 0, 0, 0, 0, 4, 0, 4, 3, 1, 2, 4, 1, 1});
  std::ofstream(dir + "/study/StudyDoc.hcs", std::ios::binary) << archive;
  const std::string study = ts_dos(dir + "/study/StudyDoc.hcs");
  int code = ts_run_in(dir.c_str(),
                       "wait 800\n"
                       "assistant click 8\n"
                       "wait 2500\n"
                       "dump " + dir + "/view.txt\n"
                       "click 152\n"
                       "wait 1000\n"
                       "dump " + dir + "/spec.txt\n"
                       "click 2\n"
                       "wait 1000\n"
                       "dump " + dir + "/refusal.txt\n"
                       "click 1\n"
                       "wait 300\n"
                       "assistant states " + dir + "/states.txt\n"
                       "answer * 7\n"
                       "close\n"
                       "wait 2000\n",
                       study);
  CHECK(code == 0);
  {
    // A further discovery task of the model, not run yet.
    HCAppSettings settings;
    HCStudyManager later;
    later.setDefaultSettings(&settings);
    later.setPath((dir + "/study/").c_str());
    CHECK(later.load() == 0);
    auto *model = dynamic_cast<HCModel *>(later.getRemembered("Discovery Model", 3));
    HCLogicalDataSource *cars = later.getLDS("Cars", 0);
    CHECK(model && cars);
    if (model && cars) {
      HCDiscoveryJob *more = HCDiscoveryJob::create();
      long id = -1;
      CHECK(later.addJob(more, id) == 0);
      more->setModel(model);
      more->setInputLDS(cars);
      more->setName("Learn more");
      CHECK(later.save() == 0);
    }
    later.deleteObjects();
  }
  int moved = ts_run_in(dir.c_str(),
                        "wait 800\n"
                        "assistant move 3\n"
                        "wait 300\n"
                        "assistant move 5\n"
                        "wait 300\n"
                        "assistant states " + dir + "/downgraded.txt\n"
                        "answer * 7\n"
                        "close\n"
                        "wait 2000\n",
                        study);
  CHECK(moved == 0);
  std::string view = ts_read(dir + "/view.txt");
  std::string spec = ts_read(dir + "/spec.txt");
  std::string refusal = ts_read(dir + "/refusal.txt");
  std::string states = ts_read(dir + "/states.txt");
  std::string downgraded = ts_read(dir + "/downgraded.txt");
  CHECK(view.find("window \"Understanding View") != std::string::npos);
  CHECK(spec.find("1140 ComboBox") != std::string::npos);
  CHECK(refusal.find("The Evaluation task cannot be run because it is not completely defined.") !=
        std::string::npos);
  CHECK(states.rfind("Classification Assistant\n", 0) == 0);
  CHECK(states.find("\n8 0 Understanding View\n9 3 Evaluation\n10 2 Evaluation View\n") != std::string::npos);
  CHECK(downgraded.find("\n6 3 Discovery\n7 4 Understand\n8 2 Understanding View\n9 2 Evaluation\n") !=
        std::string::npos);
  CHECK(downgraded.find("\n12 2 Case Prediction\n13 2 Batch Prediction\n") != std::string::npos);
  if (wtest::failures)
    dprintf(report_fd, "view:\n%s\nspec:\n%s\nrefusal:\n%s\nstates:\n%s\ndowngraded:\n%s\nlog:\n%s\n", view.c_str(),
            spec.c_str(), refusal.c_str(), states.c_str(), downgraded.c_str(), ts_read(dir + "/run.log").c_str());
  ts_clear_scratch(dir);
  return wtest::failures;
}

class TaskScriptApp : public CWinApp {
public:
  int failures = 0;
  TaskScriptApp() : CWinApp("Task script checks") {}
  BOOL InitInstance() override {
    ts_checks();
    ts_clustering_checks();
    failures = ts_classification_checks(); // wtest::failures counts them all
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_halcyra_taskscript", failures);
    return failures ? 1 : 0;
  }
};

TaskScriptApp task_script_app;

} // namespace
