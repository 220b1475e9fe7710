// The task commands of the workbench program, driven by a script: a study
// saved here by the class library (a table, a model and a discovery task)
// opened from its archive; "T&asks..." lists the task in the Tasks dialog
// (screenshot kept); Run takes it through the running-task dialog back to
// the Tasks dialog without an error; "Add Task..." opens the Edit Task
// dialog on the study's table and model. The assistants' stages clicked in
// the Assistant window (clustering parameters and record scoring; the
// classification views and the downgrade after a new discovery task); after
// the classification chain, a second study made, run and closed by the
// menus in the same session, and the first one closed.
// wtest-run: clustering 0 clustering
// wtest-run: classification 0 classification
#include "appframe.h"
#include "hcres.h"

#include "../../../gui/wtest_util.h"
#include "../../../scratch_dir.h"
#include "task_study.h"
#include "wtest_program.h"
#include "hcassistops.h"
#include "hcdiagram.h"
#include <sqlite3.h>
#include "hcmodelobj.h"
#include "hcsettings.h"
#include "../../../support/files.h"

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
#include <vector>

namespace {

using wtest::report_fd;

// The folder ts_checks works in: a scratch folder it makes and removes.
// The screenshot is kept in TS_ART, overwritten at each run.
std::string ts_dir;
#define TS_ART TEST_ARTEFACT_DIR "/halcyra_tasks"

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
  return wp_run(HALCYRA_EXE, dir, std::string(dir) + "/win.ini", script, argument, std::string(dir) + "/run.log", 100);
}

int ts_run(const std::string &script_text, const std::string &argument) {
  return ts_run_in(ts_dir.c_str(), script_text, argument);
}

// The program's profile and application settings in dir (which holds the
// folders "app" and "study"): no Welcome dialog.
void ts_prepare(const std::string &dir) {
  std::ofstream(dir + "/win.ini") << "[Halcyra]\nHC Directory=" << test_support::dos_path(dir + "/app") << "\n";
  std::ofstream(dir + "/app/halcyra.app") << "Name\tValue\r\nWelcomeAtStartup\t0\r\n";
}

// The study window is the active window again (or for the first time).
#define TS_MAIN "waitfor 20000 Halcyra - [\n"

int ts_checks() {
  ScratchDir scratch("halcyra_tasks.");
  CHECK(scratch.ok());
  CHECK(wtest_artefact_folder("halcyra_tasks"));
  if (!scratch.ok())
    return wtest::failures;
  ts_dir = scratch.path();
  CHECK(mkdir((ts_dir + "/app").c_str(), 0700) == 0);
  CHECK(mkdir((ts_dir + "/study").c_str(), 0700) == 0);
  ts_prepare(ts_dir);
  {
    TsStudy s;
    s.study.setPath((ts_dir + "/study/").c_str());
    HCLogicalDataSource *cars = s.table("Cars", 50);
    HCModel *model = nullptr;
    HCDiscoveryJob *learn = s.discovery(cars, &model);
    model->setName("M");
    learn->setName("Learn");
    CHECK(s.study.save() == 0);
  }
  std::ofstream(ts_dir + "/study/Tasks.hcs") << std::string(12, '\0');
  int code = ts_run(TS_MAIN
                    + wtest_command(ID_HC_TASKS) +
                    "waitfor 20000 =Tasks\n"
                    "dump " + ts_dir + "/tasks.txt\n"
                    "screenshot " TS_ART "/tasks.bmp Tasks\n"
                    "click 1063\n"
                    // The running-task dialog comes and goes; the memory
                    // table lost its rows with the program that filled it,
                    // so the learning is refused with its reason.
                    "waitfor 60000 =Error\n"
                    "dump " + ts_dir + "/norows.txt\n"
                    "click 1\n"
                    "waitfor 60000 =Tasks\n"
                    "dump " + ts_dir + "/after.txt\n"
                    "click 1\n" TS_MAIN
                    + wtest_command(ID_HC_ADD_TASK) +
                    "waitfor 20000 Edit Task\n"
                    "dump " + ts_dir + "/edit.txt\n"
                    "click 2\n" TS_MAIN
                    "answer * 7\n"
                    "close\n"
                    "wait 2000\n",
                    test_support::dos_path(ts_dir + "/study/Tasks.hcs"));
  CHECK(code == 0);
  std::string tasks = test_support::file_bytes(ts_dir + "/tasks.txt");
  std::string after = test_support::file_bytes(ts_dir + "/after.txt");
  std::string edit = test_support::file_bytes(ts_dir + "/edit.txt");
  CHECK(tasks.find("window \"Tasks\"") != std::string::npos);
  CHECK(tasks.find("1063 Button") != std::string::npos);
  CHECK(after.find("window \"Tasks\"") != std::string::npos);
  CHECK(test_support::file_bytes(ts_dir + "/norows.txt").find("Table 'Cars' holds no rows") != std::string::npos);
  CHECK(edit.find("window \"Edit Task\"") != std::string::npos);
  CHECK(edit.find("Cars:1") != std::string::npos);
  if (wtest::failures)
    dprintf(report_fd, "tasks:\n%s\nafter:\n%s\nedit:\n%s\nlog:\n%s\n", tasks.c_str(), after.c_str(), edit.c_str(),
            test_support::file_bytes(ts_dir + "/run.log").c_str());
  dprintf(report_fd, "screenshot: %s\n", TS_ART "/tasks.bmp");
  CHECK(scratch.Remove());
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

// The study document of dir's study with no icons, zoom 0, the assistant
// kind and its stored values (row count, states, clustering fields); its
// path as the program is given it.
std::string ts_write_document(const std::string &dir, std::initializer_list<int32_t> assistant) {
  std::string archive = std::string(4, '\0') + ts_le32({0}) + ts_le32(assistant);
  std::ofstream(dir + "/study/StudyDoc.hcs", std::ios::binary) << archive;
  return test_support::dos_path(dir + "/study/StudyDoc.hcs");
}

// The end of every script here: no to saving, the program closed.
#define TS_QUIT "answer * 7\nclose\nwait 2000\n"

// A model remembered under name (output: its output field, -1 for none)
// with the discovery task "Learn" over the table.
HCDiscoveryJob *ts_learning_model(TsStudy &s, HCLogicalDataSource *table, const char *name, long output) {
  HCModel *model = nullptr;
  HCDiscoveryJob *learn = s.discovery(table, &model);
  model->setName(name);
  s.study.remember(model, name);
  if (output >= 0)
    model->setOutputField(output);
  learn->setName("Learn");
  return learn;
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
  // Kind 2, the 16 states, then keep models, keep files, iterations and
  // clusters.
  const std::string study = ts_write_document(dir, {2, 16, 4, 0, 0, 0, 1, 4, 2, 2, 2, 2, 4, 2, 2, 4, 2, 2, 1, 1, 3, 5});
  int code = ts_run_in(dir.c_str(),
                       "assistant waitfor 4 1 20000\n"
                       "answer 188 1 1217=4 1220=7\n"
                       "assistant click 4\n"
                       "assistant waitfor 6 3 30000\n"
                       "assistant click 6\n"
                       "waitfor 20000 =Halcyra\n"
                       "dump " + dir + "/refusal.txt\n"
                       "click 1\n"
                       "assistant states " + dir + "/states.txt\n"
                       + wtest_command(ID_FILE_SAVE) +
                       TS_QUIT,
                       study);
  CHECK(code == 0);
  int reopened = ts_run_in(dir.c_str(),
                           "assistant waitfor 6 3 20000\n"
                           "assistant states " + dir + "/reopened.txt\n"
                           TS_QUIT,
                           study);
  CHECK(reopened == 0);
  std::string refusal = test_support::file_bytes(dir + "/refusal.txt");
  std::string states = test_support::file_bytes(dir + "/states.txt");
  std::string again = test_support::file_bytes(dir + "/reopened.txt");
  CHECK(refusal.find("Field Class has been designated an output field.") != std::string::npos);
  CHECK(states.rfind("Clustering Assistant\n", 0) == 0);
  CHECK(states.find("\n4 0 Clusters and Iterations\n") != std::string::npos);
  CHECK(states.find("\n6 3 Record Scoring\n") != std::string::npos);
  CHECK(states.find("\niterations 4\nclusters 7\n") != std::string::npos);
  CHECK(!states.empty() && again == states);
  // Nothing ran: no model was made for the record scoring.
  CHECK(test_support::file_bytes(dir + "/study/study.hc").find("Model_0") == std::string::npos);
  if (wtest::failures)
    dprintf(report_fd, "refusal:\n%s\nstates:\n%s\nreopened:\n%s\nlog:\n%s\n", refusal.c_str(), states.c_str(),
            again.c_str(), test_support::file_bytes(dir + "/run.log").c_str());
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
    CHECK(ts_learning_model(s, cars, "Discovery Model", s.ids[3])->run() == 0);
    CHECK(s.study.save() == 0);
  }
  // Kind 1 and the 14 states.
  const std::string study = ts_write_document(dir, {1, 14, 4, 0, 0, 0, 0, 4, 0, 4, 3, 1, 2, 4, 1, 1});
  int code = ts_run_in(dir.c_str(),
                       "assistant waitfor 8 3 20000\n"
                       "assistant click 8\n"
                       "waitfor 30000 Understanding View\n"
                       "dump " + dir + "/view.txt\n"
                       "click 152\n"
                       "waitfor 20000 Table Specification for\n"
                       "dump " + dir + "/spec.txt\n"
                       "click 2\n"
                       "waitfor 20000 =Halcyra\n"
                       "dump " + dir + "/refusal.txt\n"
                       "click 1\n"
                       "assistant waitfor 9 3 20000\n"
                       "assistant states " + dir + "/states.txt\n"
                       TS_QUIT,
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
                        // The document as stored (the first run did not
                        // save it): Understanding View best next.
                        "assistant waitfor 8 3 20000\n"
                        "assistant move 3\n"
                        "assistant move 5\n"
                        // The move makes the rows after Discovery go grey.
                        "assistant waitfor 6 3 20000\n"
                        "assistant states " + dir + "/downgraded.txt\n"
                        TS_QUIT,
                        study);
  CHECK(moved == 0);
  std::string view = test_support::file_bytes(dir + "/view.txt");
  std::string spec = test_support::file_bytes(dir + "/spec.txt");
  std::string refusal = test_support::file_bytes(dir + "/refusal.txt");
  std::string states = test_support::file_bytes(dir + "/states.txt");
  std::string downgraded = test_support::file_bytes(dir + "/downgraded.txt");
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
            spec.c_str(), refusal.c_str(), states.c_str(), downgraded.c_str(), test_support::file_bytes(dir + "/run.log").c_str());
  ts_clear_scratch(dir);
  return wtest::failures;
}

// The clustering assistant's whole run by single clicks on a study whose
// "Model_0" has a discovery task over "Cars" (a tab-separated file of 200
// rows and five fields): the tables dialog's OK (the clustering form adds
// the scoring prediction), statistics, the parameters (3 iterations, 3
// clusters, neither models nor files kept), record scoring, Grouping (the
// field editor closed at once), the clustering and "Another Iteration". The study then holds Model_0 to Model_4 and each
// iteration's tasks and tables, every result file one line per row under its
// header, the diagram at zoom -2, and the model selection of the views
// proposes Model_4.
// A table over the tab-separated file of the study directory with a header
// line and rows rows of the five fields Make, Size, Colour, Weight and
// Class, from row first of the generator on.
HCLogicalDataSource *ts_delimited(TsStudy &s, const std::string &name, const std::string &file, long first,
                                  long rows) {
  long weight = -1;
  s.study.getTopic()->generateStringField(weight, "Weight", 1, HC_VIEW_SOURCE);
  {
    std::ofstream out(std::string(s.study.getPath().data()) + file);
    out << "Make\tSize\tColour\tWeight\tClass\n";
    std::string cells[4];
    for (long i = first; i < first + rows; ++i) {
      TsStudy::row(i, cells);
      out << cells[0] << '\t' << cells[1] << '\t' << cells[2] << "\tw" << (i * 7 % 4) << '\t' << cells[3] << '\n';
    }
  }
  HCLogicalDataSource *cars = hc_NewResultTable(s.study, file);
  if (!cars)
    return nullptr;
  cars->setName(name.c_str());
  HCINT32Array map;
  for (long id : {s.ids[0], s.ids[1], s.ids[2], weight, s.ids[3]})
    map.insert(static_cast<INT32>(id));
  cars->setMapping(map);
  return cars;
}

int ts_clustering_run_checks() {
  const std::string dir = ts_scratch();
  CHECK(!dir.empty());
  if (dir.empty())
    return wtest::failures;
  {
    TsStudy s;
    s.study.setPath((dir + "/study/").c_str());
    s.study.getTopic()->setFieldUsage(s.ids[3], HCUsageInput);
    HCLogicalDataSource *cars = ts_delimited(s, "Cars", "cars.txt", 0, 200);
    CHECK(cars != nullptr);
    if (!cars)
      return wtest::failures;
    ts_learning_model(s, cars, "Model_0", -1);
    CHECK(s.study.save() == 0);
  }
  // Kind 2, the initial states and fields.
  const std::string study = ts_write_document(dir, {2, 16, 4, 3, 2, 2, 2, 4, 2, 2, 2, 2, 4, 2, 2, 4, 2, 2, 1, 1, 3, 5});
  int code = ts_run_in(dir.c_str(),
                       // Each stage waited for by the state it leaves: the
                       // row done or the next row best next.
                       "assistant waitfor 1 3 20000\n"
                       "assistant click 1\n"
                       "waitfor 20000 Tables Specification For Discovery\n"
                       "dump " + dir + "/tables.txt\n"
                       "click 1\n"
                       "assistant waitfor 2 3 30000\n"
                       "assistant click 2\n"
                       "assistant waitfor 3 3 120000\n"
                       "dump " + dir + "/after_statistics.txt\n"
                       "answer 188 1 1217=3 1220=3 1218=0 1219=0\n"
                       "assistant click 4\n"
                       "assistant waitfor 6 3 30000\n"
                       "assistant click 6\n"
                       "assistant waitfor 7 3 120000\n"
                       "dump " + dir + "/after_scoring.txt\n"
                       "assistant states " + dir + "/scored.txt\n"
                       "answer 135 1\n"
                       "assistant click 7\n"
                       "assistant waitfor 8 3 30000\n"
                       "assistant click 8\n"
                       "assistant waitfor 11 3 180000\n"
                       "dump " + dir + "/after_clustering.txt\n"
                       "assistant states " + dir + "/clustered.txt\n"
                       "assistant click 9\n"
                       "assistant waitfor 9 0 120000\n"
                       "assistant click 11\n"
                       "waitfor 20000 Model Selection\n"
                       "dump " + dir + "/select.txt\n"
                       "click 2\n"
                       "assistant states " + dir + "/states.txt\n"
                       + wtest_command(ID_FILE_SAVE) + TS_QUIT,
                       study);
  CHECK(code == 0);
  CHECK(test_support::file_bytes(dir + "/scored.txt").find("\n6 2 Record Scoring\n7 3 Grouping\n") != std::string::npos);
  std::string clustered = test_support::file_bytes(dir + "/clustered.txt");
  std::string states = test_support::file_bytes(dir + "/states.txt");
  std::string select = test_support::file_bytes(dir + "/select.txt");
  std::string index = test_support::file_bytes(dir + "/study/study.hc");
  CHECK(clustered.find("\n6 2 Record Scoring\n7 2 Grouping\n8 2 Clustering\n9 1 Another Iteration\n") !=
        std::string::npos);
  CHECK(clustered.find("\n11 3 Understanding View\n12 1 Evaluation View\n") != std::string::npos);
  CHECK(clustered.find("\nkeep models 0\nkeep files 0\niterations 3\nclusters 3\n") != std::string::npos);
  CHECK(clustered.find("\nzoom -2\n") != std::string::npos);
  CHECK(states.find("\n9 0 Another Iteration\n") != std::string::npos);
  CHECK(states.find("\niterations 4\n") != std::string::npos);
  CHECK(select.find("\"Model_4\"") != std::string::npos);
  for (int n = 0; n <= 4; ++n)
    CHECK(index.find("Model_" + std::to_string(n)) != std::string::npos);
  for (int n = 1; n <= 4; ++n) {
    const std::string k = std::to_string(n);
    for (const std::string &name : {"Disc_" + k, "Eval_" + k, "sum_" + k, "res_" + k + ".txt"})
      CHECK(index.find(name) != std::string::npos);
  }
  // Files not kept: each result file lost its rows once the next iteration
  // had used it; the last one holds a line per row under its header.
  for (int n = 0; n <= 4; ++n) {
    std::ifstream in(dir + "/study/res_" + std::to_string(n) + ".txt");
    long lines = 0;
    for (std::string line; std::getline(in, line);)
      ++lines;
    if (n < 4)
      CHECK(lines <= 1);
    else
      CHECK(lines == 201);
  }
  if (wtest::failures)
    dprintf(report_fd, "tables:\n%s\nafter statistics:\n%s\nafter scoring:\n%s\nafter clustering:\n%s\n"
                       "clustered:\n%s\nselect:\n%s\nstates:\n%s\nlog:\n%s\n",
            test_support::file_bytes(dir + "/tables.txt").c_str(), test_support::file_bytes(dir + "/after_statistics.txt").c_str(),
            test_support::file_bytes(dir + "/after_scoring.txt").c_str(), test_support::file_bytes(dir + "/after_clustering.txt").c_str(),
            clustered.c_str(), select.c_str(), states.c_str(), test_support::file_bytes(dir + "/run.log").c_str());
  ts_clear_scratch(dir);
  return wtest::failures;
}

// A second study in the same session, by the menus, once the first one
// (open in dir/study, its tasks run) has been saved: File > New makes
// dir/second (its assistant on its own study) while the first study's
// diagram, whose model icons forgot their objects at the save, is on the
// screen; a table over dir/loans.csv, a model with the goal "Risk" and a
// discovery task run from the Tasks dialog; File > Close on the second
// study (not saved) makes the first active again: its Tasks dialog lists
// its tasks, and again after a File > New cancelled; File > Close on the
// first leaves no study. A message box on the way stops the script (the
// steps wait for other windows) or is dumped at the end.
std::string ts_second_study_steps(const std::string &dir) {
  const std::string second = "waitfor 20000 Halcyra - [" + test_support::dos_path(dir + "/second") + "\n";
  HcDiagram geometry;
  const HcIconRect cell = geometry.Scaled(geometry.ModelCell(0, 1));
  const std::string at_model =
      std::to_string((cell.left + cell.right) / 2) + " " + std::to_string((cell.top + cell.bottom) / 2);
  auto tasks = [&](const char *name) {
    return wtest_command(ID_HC_TASKS) + "waitfor 20000 =Tasks\ngridtext 1041 " + dir + "/" + name + "\nclick 1\n";
  };
  return "answer 162 1 \"1120=Classification Assistant\" 1055=" + test_support::dos_path(dir + "/second") + "\n" +
         wtest_command(ID_FILE_NEW) + second +
         "assistant waitfor 1 3 20000\n"
         "assistant states " + dir + "/second_states.txt\n"
         "answer 158 1 1129=" + test_support::dos_path(dir + "/loans.csv") + " 1098=, 1174=1\n" +
         wtest_command(ID_HC_ADD_TABLE) + second + wtest_command(ID_HC_ADD_MODEL) + second +
         "mouse ldown " + at_model + "\nmouse lup " + at_model + "\n"
         "answer 169 1 1143=Risk\n" +
         wtest_command(ID_HC_SPECIFY_GOAL) + second + wtest_command(ID_HC_ADD_TASK) +
         "waitfor 20000 Edit Task\n"
         "set 1216 Learn\n"
         "click 1\n" + second + wtest_command(ID_HC_TASKS) +
         "waitfor 20000 =Tasks\n"
         "cell 1041 1 1\n"
         "click 1063\n"
         "waitfor 120000 =Tasks\n"
         "gridtext 1041 " + dir + "/second_tasks.txt\n"
         "click 1\n" + second +
         "answer * 7\n" + wtest_command(ID_FILE_CLOSE) + "answered 20000\n" + tasks("first_again.txt") +
         "answer 162 2\n" + wtest_command(ID_FILE_NEW) + "answered 20000\n" + tasks("cancelled.txt") +
         wtest_command(ID_FILE_CLOSE) + "wait 2000\ndump " + dir + "/closed.txt\n";
}

// The classification assistant's whole chain: one click on "Data Source
// Selection" and "&Next>" in every dialog and view (the tables dialog with
// the "Cars" discovery task ticked, the goal "Class", the field editor, the
// Understanding, Evaluation and Case Prediction views) and OK in the two
// table dialogs (the evaluation and the batch prediction on "Cars", a
// tab-separated file of 200 rows and five fields) walk to Batch
// Prediction. The study then has every remembered object of the chain, and
// "predres.txt" one row per row of "Cars" (counted by SQLite).
int ts_classification_run_checks() {
  const std::string dir = ts_scratch();
  CHECK(!dir.empty());
  if (dir.empty())
    return wtest::failures;
  {
    TsStudy s;
    s.study.setPath((dir + "/study/").c_str());
    HCLogicalDataSource *cars = ts_delimited(s, "Cars", "cars.txt", 0, 200);
    CHECK(cars != nullptr);
    if (!cars)
      return wtest::failures;
    ts_learning_model(s, cars, "Discovery Model", s.ids[3]);
    CHECK(s.study.save() == 0);
  }
  // The second study's table.
  std::ofstream(dir + "/loans.csv", std::ios::binary) << test_support::file_bytes(TEST_DATA_DIR "/workbench/app/halcyra/loans.csv");
  // Kind 1 and the 14 initial states.
  const std::string study = ts_write_document(dir, {1, 14, 4, 3, 2, 2, 2, 4, 2, 4, 2, 2, 2, 4, 2, 2});
  int code = ts_run_in(dir.c_str(),
                       // Each dialog and view waited for by its caption,
                       // the end by Batch Prediction done.
                       "assistant waitfor 1 3 20000\n"
                       "assistant click 1\n"
                       "waitfor 20000 Tables Specification For Discovery\n"
                       "dump " + dir + "/tables.txt\n"
                       "click 152\n"
                       "waitfor 20000 Define Goal for\n"
                       "dump " + dir + "/goal.txt\n"
                       "click 152\n"
                       "waitfor 120000 Fields Properties\n"
                       "dump " + dir + "/fields.txt\n"
                       "click 152\n"
                       "waitfor 120000 Understanding View\n"
                       "dump " + dir + "/under.txt\n"
                       "click 152\n"
                       "waitfor 20000 Table Specification for\n"
                       "dump " + dir + "/evalspec.txt\n"
                       "click 1\n"
                       "waitfor 120000 Evaluation Results\n"
                       "dump " + dir + "/evalview.txt\n"
                       "click 152\n"
                       "waitfor 20000 Case Prediction\n"
                       "dump " + dir + "/casepred.txt\n"
                       "click 152\n"
                       "waitfor 20000 Table Specification for\n"
                       "dump " + dir + "/batchspec.txt\n"
                       "click 1\n"
                       "assistant waitfor 13 0 120000\n"
                       "assistant states " + dir + "/states.txt\n"
                       + wtest_command(ID_FILE_SAVE) + TS_MAIN + ts_second_study_steps(dir) + TS_QUIT,
                       study);
  CHECK(code == 0);
  const std::string log = test_support::file_bytes(dir + "/run.log");
  CHECK(log.find("script:") == std::string::npos);
  // The first study's three tasks, listed in its Tasks dialog once the
  // second study is closed, and again after a New Study cancelled.
  const std::string first_again = test_support::file_bytes(dir + "/first_again.txt");
  const std::vector<std::string> first_tasks = wp_lines(first_again);
  CHECK(first_tasks.size() == 4);
  for (size_t i = 1; i < first_tasks.size(); ++i)
    CHECK(first_tasks[i].find("\tDone\t200\t") != std::string::npos);
  CHECK(test_support::file_bytes(dir + "/cancelled.txt") == first_again);
  // Both closed: the main window itself is active, no message over it.
  const std::string closed = test_support::file_bytes(dir + "/closed.txt");
  CHECK(closed.rfind("window \"Halcyra\"\n", 0) == 0 && closed.find(" MDIClient ") != std::string::npos);
  CHECK(test_support::file_bytes(dir + "/second_states.txt").rfind("Classification Assistant\n0 4 Define\n1 3 Data Source Selection\n",
                                                  0) == 0);
  const std::vector<std::string> second_tasks = wp_lines(test_support::file_bytes(dir + "/second_tasks.txt"));
  CHECK(second_tasks.size() == 2);
  CHECK(second_tasks.size() == 2 && second_tasks[1].rfind("Discover\tloans.csv:1\t", 0) == 0 &&
        second_tasks[1].find("\tDone\t150\t") != std::string::npos);
  std::string states = test_support::file_bytes(dir + "/states.txt");
  std::string index = test_support::file_bytes(dir + "/study/study.hc");
  CHECK(states == "Classification Assistant\n0 4 Define\n1 0 Data Source Selection\n2 0 Goal Identification\n"
                  "3 0 Statistics Collection\n4 0 Data Preparation\n5 4 Mine\n6 0 Discovery\n7 4 Understand\n"
                  "8 0 Understanding View\n9 0 Evaluation\n10 0 Evaluation View\n11 4 Predict\n"
                  "12 0 Case Prediction\n13 0 Batch Prediction\nzoom 0\n");
  for (const char *name : {"Discovery Model", "Error Profile", "Default", "Evaluation Job", "Prediction Job"})
    CHECK(index.find(name) != std::string::npos);
  // The batch prediction's rows, one a line under the header, counted by
  // SQLite.
  long counted = -1;
  sqlite3 *db = nullptr;
  if (sqlite3_open(":memory:", &db) == SQLITE_OK &&
      sqlite3_exec(db, "CREATE TABLE predres(line TEXT)", nullptr, nullptr, nullptr) == SQLITE_OK) {
    std::ifstream in(dir + "/study/predres.txt");
    std::string line;
    std::getline(in, line); // the column names
    sqlite3_stmt *add = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO predres VALUES (?)", -1, &add, nullptr);
    while (add && std::getline(in, line)) {
      sqlite3_bind_text(add, 1, line.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(add);
      sqlite3_reset(add);
    }
    sqlite3_finalize(add);
    sqlite3_stmt *count = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM predres", -1, &count, nullptr) == SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW)
      counted = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
  }
  sqlite3_close(db);
  CHECK(counted == 200);
  if (wtest::failures) {
    for (const char *f : {"tables", "goal", "fields", "under", "evalspec", "evalview", "casepred", "batchspec",
                          "second_states", "second_tasks", "first_again", "cancelled", "closed"})
      dprintf(report_fd, "%s:\n%s\n", f, test_support::file_bytes(dir + "/" + f + ".txt").c_str());
    dprintf(report_fd, "states:\n%s\nlog:\n%s\n", states.c_str(), log.c_str());
  }
  ts_clear_folder(dir + "/second");
  ts_clear_scratch(dir);
  return wtest::failures;
}

class TaskScriptApp : public CWinApp {
public:
  int failures = 0;
  TaskScriptApp() : CWinApp("Task script checks") {}
  BOOL InitInstance() override {
    // The assistants' whole runs are runs of their own (their time limits
    // too).
    if (std::string(m_lpCmdLine ? m_lpCmdLine : "") == "clustering") {
      failures = ts_clustering_run_checks();
      return FALSE;
    }
    if (std::string(m_lpCmdLine ? m_lpCmdLine : "") == "classification") {
      failures = ts_classification_run_checks();
      return FALSE;
    }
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
