// A whole run of the workbench program by script, from an empty profile:
// New Study; Add Table over the fixture loans.csv (150 rows, names in the
// first row); Add Model; Specify Goal (Risk); Add Task for a discovery, an
// evaluation (with new result and summary tables) and a prediction (with a
// new result table); each run from the Tasks dialog until it is "Done";
// the Evaluation View (its chart and grid printed to "FILE:"), the Case Prediction
// view, the diagram printed to "FILE:"; Save; quit. A second start reopens
// the study from the recent list: the table and model icons answer a right
// press with their popups, the Tasks dialog lists the three tasks "Done",
// "&Models..." and "Model Properties..." show the model with its goal and
// fields, "Table Mapping..." the table's columns and fields,
// and the prediction table holds as many rows as the fixture's data rows,
// counted through SQLite (and read back through the class library).
// Screenshots along the way; the script waits on windows, not on time,
// wherever a window marks the end of a step.
//
// Its run "road" takes the new user's road (see wr_road_checks).
//
// Scratch files are made and removed with POSIX calls on paths inside the
// folder this test made; nothing is removed recursively.
// wtest-run: road 0 road
#include "appframe.h"
#include "hcres.h"

#include "../../../gui/wtest_util.h"
#include "wtest_program.h"
#include "wtest_scratch.h"

#include "hcassistant.h"
#include "hcdiagram.h"
#include "hcexample.h"
#include "hclds.h"
#include "hcsettings.h"
#include "hcstudy.h"
#include "../../../support/files.h"

#include <dirent.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;

WtScratch wr_scratch;

std::string wr_path(const std::string &name) { return wr_scratch.dir + "/" + name; }

// Screenshots stay with the build's test artefacts.
std::string wr_shot(const std::string &name) { return TEST_ARTEFACT_DIR "/wholerun_" + name; }

// Runs the program on the script (with argument, when given, on its command
// line); its exit code (124: it had to be stopped after seconds).
int wr_run(const std::string &name, const std::string &script_text, const std::string &argument = "",
           int seconds = 240) {
  const std::string script = wr_path(name + ".txt");
  if (!wr_scratch.Write(script, script_text))
    return -1;
  return wp_run(HALCYRA_EXE, wr_scratch.dir, wr_path("win.ini"), script, argument, wr_path(name + ".log"), seconds);
}

// The fixture's data rows as SQLite counts them once they are loaded.
long wr_sqlite_rows(const std::string &csv) {
  sqlite3 *db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK)
    return -1;
  long count = -1;
  sqlite3_stmt *insert = nullptr;
  std::vector<std::string> lines = wp_lines(csv);
  if (sqlite3_exec(db, "CREATE TABLE loans(age TEXT, income TEXT, region TEXT, risk TEXT)", nullptr, nullptr,
                   nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "INSERT INTO loans VALUES(?, ?, ?, ?)", -1, &insert, nullptr) == SQLITE_OK) {
    for (size_t i = 1; i < lines.size(); ++i) { // the names' line is not a row
      std::vector<std::string> cells;
      std::stringstream row(lines[i]);
      for (std::string cell; std::getline(row, cell, ',');)
        cells.push_back(cell);
      for (int k = 0; k < 4; ++k)
        sqlite3_bind_text(insert, k + 1, k < static_cast<int>(cells.size()) ? cells[k].c_str() : "", -1,
                          SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_stmt *q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM loans", -1, &q, nullptr) == SQLITE_OK &&
        sqlite3_step(q) == SQLITE_ROW)
      count = sqlite3_column_int64(q, 0);
    sqlite3_finalize(q);
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return count;
}

// The rows of a table of the saved study read through the class library
// (-1: no such table).
long wr_table_rows(const std::string &study_dir, const char *table_name) {
  HCAppSettings settings;
  HCStudyManager study;
  study.setPath((study_dir + "/").c_str());
  study.setDefaultSettings(&settings);
  long loaded = study.load();
  long rows = -1;
  HCStudyIterator it(study, HC_TYPE_LDS);
  HCLogicalDataSource *lds = nullptr;
  while ((loaded == 0 || loaded == 2) && it.getNextLDS(lds) == 0 && lds) {
    RWCString name;
    lds->getName(name);
    if (std::string(name.data()) != table_name)
      continue;
    HCLogicalDataSourceIterator rows_it(*lds, 0);
    if (rows_it.open(HCLogicalDataSourceIterator::Read) != 0)
      break;
    rows = 0;
    HCExample example;
    HCOutputMask bucket;
    while (rows_it.getNext(example, bucket) == 0)
      ++rows;
    rows_it.close();
    break;
  }
  study.deleteObjects();
  return rows;
}

// Centres of the first table cell and the first model cell of a diagram at
// its first zoom, in the view's client coordinates.
struct WrPoint {
  long x, y;
};
WrPoint wr_centre(const HcIconRect &r) { return WrPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// A screenshot as a picture of something: a readable 24-bit BMP of at least
// 100 x 60 pixels, not one colour, not mostly black, with some variety.
// Its size through *width and *height.
bool wr_picture(const std::string &path, int *width, int *height) {
  const std::string b = test_support::file_bytes(path);
  *width = *height = 0;
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
    return false;
  auto le32 = [&](size_t at) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
                                static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
                                static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
                                static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
  };
  const int32_t offset = le32(10), w = le32(18), h = le32(22);
  const int bits = static_cast<unsigned char>(b[28]) | static_cast<unsigned char>(b[29]) << 8;
  if (bits != 24 || w < 100 || h < 60)
    return false;
  const size_t stride = static_cast<size_t>((w * 3 + 3) & ~3);
  if (offset < 54 || b.size() < static_cast<size_t>(offset) + stride * static_cast<size_t>(h))
    return false;
  *width = w;
  *height = h;
  std::vector<uint32_t> colours;
  long black = 0, all = 0;
  for (int y = 0; y < h; y += 2)
    for (int x = 0; x < w; x += 2) {
      size_t at = static_cast<size_t>(offset) + stride * static_cast<size_t>(y) + static_cast<size_t>(x) * 3;
      uint32_t c = static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
                   static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16;
      ++all;
      black += c == 0;
      if (colours.size() < 16 && std::find(colours.begin(), colours.end(), c) == colours.end())
        colours.push_back(c);
    }
  return colours.size() >= 4 && black * 10 < all * 9;
}

int wr_checks() {
  mkdir(TEST_ARTEFACT_DIR, 0755); // the build's artefact folder, when it is not there yet
  CHECK(wr_scratch.Make("wtest_wholerun"));
  if (!wr_scratch.Made())
    return wtest::failures;
  const std::string app = wr_path("app"), studies = wr_path("studies");
  const std::string study = studies + "/Stdy_001";
  CHECK(wr_scratch.MakeDir(app) && wr_scratch.MakeDir(studies));
  const std::string csv = test_support::file_bytes(TEST_DATA_DIR "/workbench/app/halcyra/loans.csv");
  CHECK(wr_scratch.Write(wr_path("loans.csv"), csv));
  CHECK(wr_scratch.Write(wr_path("win.ini"), "[Halcyra]\nHC Directory=" + test_support::dos_path(app) + "\n"));
  CHECK(wr_scratch.Write(app + "/halcyra.app", "Name\tValue\r\nWelcomeAtStartup\t0\r\nStudiesDirectory\t" +
                                                   test_support::dos_path(studies) + "\r\n"));
  HcDiagram geometry;
  const WrPoint table = wr_centre(geometry.Scaled(geometry.TableCell(0, 0)));
  const WrPoint model = wr_centre(geometry.Scaled(geometry.ModelCell(0, 1)));
  // A corner of the model that no task link crosses.
  const HcIconRect model_cell = geometry.Scaled(geometry.ModelCell(0, 1));
  const WrPoint model_corner{model_cell.right - 8, model_cell.top + 8};
  const std::string at_table = std::to_string(table.x) + " " + std::to_string(table.y);
  const std::string at_model = std::to_string(model.x) + " " + std::to_string(model.y);
  const std::string at_model_corner = std::to_string(model_corner.x) + " " + std::to_string(model_corner.y);
  const std::string main_window = "waitfor 20000 Halcyra - [\n";
  // A new output table of a task over a file of the study's folder: the
  // definition answered, the question for a new file answered Yes.
  auto new_table = [&](const char *button, const char *file) {
    return "answer 158 1 1129=" + test_support::dos_path(study + "/" + file) + " 1098=, 1174=1\nanswer 398 6\nclick " + button +
           "\nwaitfor 20000 Edit Task\n";
  };
  auto run_task = [&](int row) {
    return "cell 1041 " + std::to_string(row) + " 1\nclick 1063\nwaitfor 120000 Tasks\n";
  };
  const std::string first =
      "answer 162 1 1055=" + test_support::dos_path(study) + "\n"
      + wtest_command(ID_FILE_NEW) + main_window +
      "answer 158 1 1129=" + test_support::dos_path(wr_path("loans.csv")) + " 1098=, 1174=1\n"
      + wtest_command(ID_HC_ADD_TABLE) + main_window +
      wtest_command(ID_HC_ADD_MODEL) + main_window +
      "mouse ldown " + at_model + "\nmouse lup " + at_model + "\n"
      "answer 169 1 1143=Risk\n"
      + wtest_command(ID_HC_SPECIFY_GOAL) + main_window +
      // Discovery.
      wtest_command(ID_HC_ADD_TASK) + "waitfor 20000 Edit Task\n"
      "set 1216 Learn\n"
      "click 1\n" + main_window +
      // Evaluation with its result and summary tables.
      wtest_command(ID_HC_ADD_TASK) + "waitfor 20000 Edit Task\n"
      "set 1079 0\nset 1086 1\nclick 1086\n"
      "set 1216 Check\nset 1080 loans.csv:1\n" +
      new_table("1202", "evalres.txt") + new_table("1203", "evalsum.txt") +
      "dump " + wr_path("edit_eval.txt") + "\n"
      "click 1\n" + main_window +
      // Prediction with its result table.
      wtest_command(ID_HC_ADD_TASK) + "waitfor 20000 Edit Task\n"
      "set 1079 0\nset 1087 1\nclick 1087\n"
      "set 1216 Forecast\nset 1080 loans.csv:1\n" +
      new_table("1202", "predres.txt") +
      "click 1\n" + main_window +
      "screenshot " + wr_shot("diagram.bmp") + " Halcyra - [\n"
      // Each task run from the Tasks dialog.
      + wtest_command(ID_HC_TASKS) + "waitfor 20000 Tasks\n" +
      run_task(1) + run_task(2) + run_task(3) +
      "gridtext 1041 " + wr_path("tasks_run.txt") + "\n"
      "screenshot " + wr_shot("tasks.bmp") + " Tasks\n"
      "click 1\n" + main_window +
      // The Evaluation View: its chart (print dialog, file) and grid (page
      // set-up, print dialog, file) printed, then closed.
      "mouse ldown " + at_model + "\nmouse lup " + at_model + "\n"
      + wtest_command(ID_HC_EVALUATION_VIEW) + "waitfor 20000 Evaluation Results\n"
      "screenshot " + wr_shot("evaluation.bmp") + " Evaluation Results\n"
      "dump " + wr_path("evaluation.txt") + "\n"
      "answer * 1\nanswer * 1\nanswer * 1 file=" + test_support::dos_path(wr_path("evaluation_chart.ps")) + "\n"
      "answer * 1\nanswer * 1\nanswer * 1 file=" + test_support::dos_path(wr_path("evaluation.ps")) + "\n"
      "click 1060\nwaitfor 20000 Evaluation Results\n"
      "click 1075\n" + main_window +
      // The Case Prediction view.
      "mouse ldown " + at_model + "\nmouse lup " + at_model + "\n"
      + wtest_command(ID_HC_CASE_PREDICTION) + "waitfor 20000 Case Prediction\n"
      "screenshot " + wr_shot("prediction.bmp") + " Case Prediction\n"
      "dump " + wr_path("prediction.txt") + "\n"
      "click 1075\n" + main_window +
      // The diagram printed, the study saved.
      "answer * 1\nanswer * 1 file=" + test_support::dos_path(wr_path("diagram.ps")) + "\n"
      + wtest_command(ID_FILE_PRINT) + main_window +
      "wait 500\n" + main_window +
      wtest_command(ID_FILE_SAVE) + main_window +
      "answered\n"
      "answer * 7\n"
      "close\n"
      "wait 3000\n";
  int code = wr_run("first", first);
  CHECK(code == 0);
  std::string log = test_support::file_bytes(wr_path("first.log"));
  CHECK(log.find("script:") == std::string::npos);
  std::vector<std::string> tasks = wp_lines(test_support::file_bytes(wr_path("tasks_run.txt")));
  CHECK(tasks.size() == 4);
  for (size_t i = 1; i < tasks.size(); ++i)
    CHECK(tasks[i].find("\tDone\t150\t") != std::string::npos);
  CHECK(test_support::file_bytes(wr_path("edit_eval.txt")).find("1083 ComboBox 0 \"evalsum.txt\"") != std::string::npos);
  CHECK(test_support::file_bytes(wr_path("evaluation.txt")).find("window \"Evaluation Results\"") != std::string::npos);
  CHECK(test_support::file_bytes(wr_path("prediction.txt")).find("window \"Case Prediction\"") != std::string::npos);
  CHECK(test_support::file_bytes(wr_path("evaluation_chart.ps")).size() > 100);
  CHECK(test_support::file_bytes(wr_path("evaluation.ps")).size() > 100);
  CHECK(test_support::file_bytes(wr_path("diagram.ps")).size() > 100);
  if (wtest::failures)
    dprintf(report_fd, "first run: exit %d\ntasks:\n%s\nlog (end):\n%s\n", code,
            test_support::file_bytes(wr_path("tasks_run.txt")).c_str(), log.substr(log.size() > 2000 ? log.size() - 2000 : 0).c_str());

  // Started again: the study from the recent list.
  const std::string second = wtest_command(ID_FILE_MRU_FILE1) + main_window +
                             "dump " + wr_path("reopened.txt") + "\n"
                             "screenshot " + wr_shot("reopened.bmp") + " Halcyra - [\n"
                             "answer * 0\nmouse rdown " + at_model_corner + "\nanswered\nmenu " + wr_path("model_menu.txt") +
                             "\n"
                             "answer * 0\nmouse rdown " + at_table + "\nanswered\nmenu " + wr_path("table_menu.txt") +
                             "\n"
                             + wtest_command(ID_HC_TASKS) + "waitfor 20000 Tasks\n"
                             "gridtext 1041 " + wr_path("tasks_reopened.txt") + "\n"
                             "click 1\n" + main_window +
                             // The models dialog from the Edit menu and from
                             // the model icon; the mapping from the table icon.
                             wtest_command(ID_HC_MODELS) + "waitfor 20000 Models\n"
                             "dump " + wr_path("models_menu.txt") + "\n"
                             "gridtext 1040 " + wr_path("model_fields.txt") + "\n"
                             "click 1\n" + main_window +
                             "mouse ldown " + at_model_corner + "\nmouse lup " + at_model_corner + "\n"
                             + wtest_command(ID_HC_MODEL_PROPERTIES) + "waitfor 20000 Models\n"
                             "dump " + wr_path("models_icon.txt") + "\n"
                             "click 1\n" + main_window +
                             "mouse ldown " + at_table + "\nmouse lup " + at_table + "\n"
                             + wtest_command(ID_HC_TABLE_MAPPING) + "waitfor 20000 Mapping columns to fields\n"
                             "gridtext 1039 " + wr_path("mapping.txt") + "\n"
                             "click 2\n" + main_window +
                             "answered\n"
                             "answer * 7\n"
                             "close\n"
                             "wait 3000\n";
  code = wr_run("second", second);
  CHECK(code == 0);
  log = test_support::file_bytes(wr_path("second.log"));
  CHECK(log.find("script:") == std::string::npos);
  CHECK(test_support::file_bytes(wr_path("reopened.txt")).find("window \"Halcyra - [" + test_support::dos_path(study)) != std::string::npos);
  CHECK(test_support::file_bytes(wr_path("model_menu.txt")).find("\tSpecify Goal...\n") != std::string::npos);
  CHECK(test_support::file_bytes(wr_path("table_menu.txt")).find("\tTable Mapping...\n") != std::string::npos);
  std::vector<std::string> reopened = wp_lines(test_support::file_bytes(wr_path("tasks_reopened.txt")));
  CHECK(reopened.size() == 4);
  for (size_t i = 1; i < reopened.size(); ++i)
    CHECK(reopened[i].find("\tDone\t") != std::string::npos);
  for (const char *dump : {"models_menu.txt", "models_icon.txt"}) {
    std::string text = test_support::file_bytes(wr_path(dump));
    CHECK(text.find("1184 Edit 0 \"New Model\"") != std::string::npos);
    CHECK(text.find("1078 Static 0 \"Output Field: Risk\"") != std::string::npos);
  }
  std::vector<std::string> fields = wp_lines(test_support::file_bytes(wr_path("model_fields.txt")));
  CHECK(fields.size() == 5);
  if (fields.size() == 5)
    CHECK(fields[0].find("Field Name\tUse\tFID") != std::string::npos && fields[4].find("Risk\tOutput\t") == 0);
  std::vector<std::string> mapping = wp_lines(test_support::file_bytes(wr_path("mapping.txt")));
  CHECK((mapping == std::vector<std::string>{"Column\tField", "Age\tAge", "Income\tIncome", "Region\tRegion",
                                             "Risk\tRisk"}));
  const long expected = wr_sqlite_rows(csv);
  CHECK(expected == 150);
  std::vector<std::string> predicted = wp_lines(test_support::file_bytes(study + "/predres.txt"));
  CHECK(predicted.size() == static_cast<size_t>(expected) + 1);
  CHECK(wr_table_rows(study, "predres.txt") == expected);
  if (wtest::failures)
    dprintf(report_fd, "second run: exit %d\ntasks:\n%s\nmodel menu:\n%s\nlog (end):\n%s\n", code,
            test_support::file_bytes(wr_path("tasks_reopened.txt")).c_str(), test_support::file_bytes(wr_path("model_menu.txt")).c_str(),
            log.substr(log.size() > 2000 ? log.size() - 2000 : 0).c_str());
  // Each screenshot shows its window drawn: not black, not one colour.
  for (const char *shot : {"diagram.bmp", "tasks.bmp", "evaluation.bmp", "prediction.bmp", "reopened.bmp"}) {
    int w = 0, h = 0;
    CHECK(wr_picture(wr_shot(shot), &w, &h));
    dprintf(report_fd, "screenshot: %s (%dx%d)\n", wr_shot(shot).c_str(), w, h);
  }
  if (!wtest::failures) {
    // The scratch folder goes once everything passed (kept for a look
    // otherwise).
    for (const std::string &folder : {study, studies, app, wr_scratch.dir})
      wr_scratch.RemoveDir(folder);
  }
  return wtest::failures;
}

// ---- the new user's road -------------------------------------------------------------------

// The road's data: the Titanic passengers of the example folder (2,201 rows
// of class, age, sex and survived), every fourth row held out for the
// evaluation, the others for learning.
struct WrRoadData {
  std::string learn, held_out;
  long learn_rows = 0, held_rows = 0;
};

WrRoadData wr_road_data() {
  WrRoadData d;
  std::vector<std::string> lines = wp_lines(test_support::file_bytes(TEST_DATA_DIR "/../../ui/examples/titanic.csv"));
  if (lines.empty())
    return d;
  d.learn = d.held_out = lines[0] + "\n";
  for (size_t i = 1; i < lines.size(); ++i) {
    if (i % 4 == 0) {
      d.held_out += lines[i] + "\n";
      ++d.held_rows;
    } else {
      d.learn += lines[i] + "\n";
      ++d.learn_rows;
    }
  }
  return d;
}

// The result views the model's popup opens: command, caption, file stem,
// the button that closes the view.
struct WrView {
  int command;
  const char *caption;
  const char *stem;
  int close;
};
const WrView wr_views[] = {
    {ID_HC_EVALUATION_VIEW, "Evaluation Results", "evaluation", 1075},
    {ID_HC_FIELDS_RANKING, "Fields Differentiation Ranking", "ranking", 1075},
    {ID_HC_DATA_SUMMARY, "Data Distribution Summary", "summary", 1},
    {ID_HC_UNDERSTANDING, "Understanding View", "understanding", 1075},
    {ID_HC_CASE_PREDICTION, "Case Prediction", "prediction", 1075},
};

// The new user's road, each stage a start of the program (a stage that
// fails stops its own script only): a new study over a CSV file, the
// fields' statistics, a model with its goal learnt by a discovery task,
// evaluated on a held-out table; each result view opened from the model's
// popup (mapped, active, pictured); the report with its glossary; save;
// close without a question; reopened from the recent list.
int wr_road_checks() {
  mkdir(TEST_ARTEFACT_DIR, 0755);
  CHECK(wr_scratch.Make("wtest_road"));
  if (!wr_scratch.Made())
    return wtest::failures;
  const std::string app = wr_path("app"), studies = wr_path("studies");
  const std::string study = studies + "/Stdy_001";
  CHECK(wr_scratch.MakeDir(app) && wr_scratch.MakeDir(studies));
  const WrRoadData data = wr_road_data();
  CHECK(data.learn_rows == 1651 && data.held_rows == 550);
  CHECK(wr_scratch.Write(wr_path("titanic.csv"), data.learn));
  CHECK(wr_scratch.Write(wr_path("held_out.csv"), data.held_out));
  CHECK(wr_scratch.Write(wr_path("win.ini"), "[Halcyra]\nHC Directory=" + test_support::dos_path(app) + "\n"));
  CHECK(wr_scratch.Write(app + "/halcyra.app", "Name\tValue\r\nWelcomeAtStartup\t0\r\nStudiesDirectory\t" +
                                                   test_support::dos_path(studies) + "\r\n"));
  HcDiagram geometry;
  const HcIconRect model_cell = geometry.Scaled(geometry.ModelCell(0, 1));
  const WrPoint model = wr_centre(model_cell);
  const WrPoint model_corner{model_cell.right - 8, model_cell.top + 8};
  const std::string at_model = std::to_string(model.x) + " " + std::to_string(model.y);
  const std::string at_model_corner = std::to_string(model_corner.x) + " " + std::to_string(model_corner.y);
  const std::string main_window = "waitfor 30000 Halcyra - [\n";
  const std::string quit = "answered\nanswer * 7\nclose\nwait 3000\n";
  auto new_table = [&](const char *button, const char *file) {
    return "answer 158 1 1129=" + test_support::dos_path(study + "/" + file) + " 1098=, 1174=1\nanswer 398 6\nclick " + button +
           "\nwaitfor 20000 Edit Task\n";
  };
  auto run_task = [&](int row) {
    return "cell 1041 " + std::to_string(row) + " 1\nclick 1063\nwaitfor 300000 =Tasks\n";
  };
  const std::string archive = test_support::dos_path(study + "/StudyDoc.hcs");

  // 1. New study, statistics, discovery, evaluation on the held-out rows,
  // saved.
  const std::string first =
      "answer 162 1 1055=" + test_support::dos_path(study) + "\n"
      + wtest_command(ID_FILE_NEW) + main_window +
      "answer 158 1 1129=" + test_support::dos_path(wr_path("titanic.csv")) + " 1098=, 1174=1\n"
      + wtest_command(ID_HC_ADD_TABLE) + main_window +
      // The fields' statistics over the learning table.
      wtest_command(ID_HC_FIELDS) + "waitfor 20000 Fields Properties\n"
      "click 1141\nwaitfor 20000 =Statistics\n"
      "answer * 1 1140=titanic.csv\nclick 1192\nanswered 300000\nwaitfor 300000 =Statistics\n"
      "dump " + wr_path("statistics.txt") + "\n"
      "click 1\nwaitfor 20000 Fields Properties\n"
      "gridtext 1045 " + wr_path("class_values.txt") + "\n"
      "screenshot " + wr_shot("road_fields.bmp") + " Fields Properties\n"
      "click 1\n" + main_window +
      // The model and its goal.
      wtest_command(ID_HC_ADD_MODEL) + main_window +
      "mouse ldown " + at_model + "\nmouse lup " + at_model + "\n"
      "answer 169 1 1143=survived\n"
      + wtest_command(ID_HC_SPECIFY_GOAL) + main_window +
      // Discovery over the learning table (the only table yet).
      wtest_command(ID_HC_ADD_TASK) + "waitfor 20000 Edit Task\n"
      "set 1216 Learn\n"
      "click 1\n" + main_window +
      // The held-out table and the evaluation on it.
      "answer 158 1 1129=" + test_support::dos_path(wr_path("held_out.csv")) + " 1098=, 1174=1\n"
      + wtest_command(ID_HC_ADD_TABLE) + main_window +
      "mouse ldown " + at_model + "\nmouse lup " + at_model + "\n"
      + wtest_command(ID_HC_ADD_TASK) + "waitfor 20000 Edit Task\n"
      "set 1079 0\nset 1086 1\nclick 1086\n"
      "set 1216 Check\nset 1080 held_out.csv:1\n" +
      new_table("1202", "evalres.txt") + new_table("1203", "evalsum.txt") +
      "click 1\n" + main_window +
      wtest_command(ID_HC_TASKS) + "waitfor 20000 =Tasks\n" +
      run_task(1) + run_task(2) +
      "gridtext 1041 " + wr_path("road_tasks.txt") + "\n"
      "screenshot " + wr_shot("road_tasks.bmp") + " Tasks\n"
      "click 1\n" + main_window +
      "screenshot " + wr_shot("road_diagram.bmp") + " Halcyra - [\n"
      + wtest_command(ID_FILE_SAVE) + main_window + quit;
  int code = wr_run("road_first", first, "", 600);
  CHECK(code == 0);
  std::string log = test_support::file_bytes(wr_path("road_first.log"));
  CHECK(log.find("script:") == std::string::npos);
  CHECK(test_support::file_bytes(wr_path("statistics.txt")).find("window \"Statistics\"") != std::string::npos);
  // The first field's values counted by the statistics, against the
  // learning rows counted here.
  {
    std::map<std::string, long> counted;
    std::vector<std::string> rows = wp_lines(data.learn);
    for (size_t i = 1; i < rows.size(); ++i)
      ++counted[rows[i].substr(0, rows[i].find(','))];
    // The values grid: "Value", ..., "# Records", ... in its first line.
    std::map<std::string, long> shown;
    size_t records = 0;
    for (const std::string &line : wp_lines(test_support::file_bytes(wr_path("class_values.txt")))) {
      std::vector<std::string> cells;
      std::stringstream row(line);
      for (std::string cell; std::getline(row, cell, '\t');)
        cells.push_back(cell);
      if (records == 0) {
        records = static_cast<size_t>(std::find(cells.begin(), cells.end(), "# Records") - cells.begin());
        continue;
      }
      if (records < cells.size() && counted.count(cells[0]))
        shown[cells[0]] = std::atol(cells[records].c_str());
    }
    CHECK(!counted.empty() && shown == counted);
    if (shown != counted)
      dprintf(report_fd, "road: class values shown:\n%s\n", test_support::file_bytes(wr_path("class_values.txt")).c_str());
  }
  std::vector<std::string> tasks = wp_lines(test_support::file_bytes(wr_path("road_tasks.txt")));
  CHECK(tasks.size() == 3);
  if (tasks.size() == 3) {
    // The discovery read the learning rows, the evaluation the held-out ones.
    CHECK(tasks[1].find("\tDone\t" + std::to_string(data.learn_rows) + "\t") != std::string::npos);
    CHECK(tasks[2].find("\tDone\t" + std::to_string(data.held_rows) + "\t") != std::string::npos);
  }
  // The evaluation's result table: one line a held-out row under its header.
  CHECK(wp_lines(test_support::file_bytes(study + "/evalres.txt")).size() == static_cast<size_t>(data.held_rows) + 1);
  if (wtest::failures)
    dprintf(report_fd, "road, first: exit %d\ntasks:\n%s\nlog (end):\n%s\n", code,
            test_support::file_bytes(wr_path("road_tasks.txt")).c_str(), log.substr(log.size() > 2000 ? log.size() - 2000 : 0).c_str());

  // 2. Each result view from the model's popup: shown, active, pictured.
  for (const WrView &v : wr_views) {
    const int before = wtest::failures;
    const std::string stem = std::string("road_") + v.stem;
    const std::string script = "waitfor 30000 Halcyra - [\n"
                               "answer * " + std::to_string(v.command) + "\n"
                               "mouse rdown " + at_model_corner + "\n"
                               "waitfor 30000 " + v.caption + "\n"
                               "screenshot " + wr_shot(stem + ".bmp") + " " + v.caption + "\n"
                               "dump " + wr_path(stem + ".txt") + "\n"
                               "click " + std::to_string(v.close) + "\n" + main_window + quit;
    code = wr_run(stem, script, archive, 120);
    CHECK(code == 0);
    log = test_support::file_bytes(wr_path(stem + ".log"));
    CHECK(log.find("script:") == std::string::npos);
    CHECK(test_support::file_bytes(wr_path(stem + ".txt")).find(std::string("window \"") + v.caption) != std::string::npos);
    int w = 0, h = 0;
    CHECK(wr_picture(wr_shot(stem + ".bmp"), &w, &h));
    if (wtest::failures != before)
      dprintf(report_fd, "road, %s: exit %d, picture %dx%d\nlog (end):\n%s\n", v.caption, code, w, h,
              log.substr(log.size() > 1500 ? log.size() - 1500 : 0).c_str());
  }

  // 3. The report: Tools/Reports... enabled and opening the Report
  // Settings sheet; the evaluation view's page written with the report's
  // index and the glossary its links point at; the study saved with its
  // report. The report information dialog is run (its page name set in
  // it), not only answered: the report it works on is found when it opens.
  {
    const int before = wtest::failures;
    const std::string script = "waitfor 30000 Halcyra - [\n"
                               "menu " + wr_path("road_menu.txt") + "\n"
                               "answer * " + std::to_string(ID_HC_EVALUATION_VIEW) + "\n"
                               "mouse rdown " + at_model_corner + "\n"
                               "waitfor 30000 Evaluation Results\n"
                               "answer * 1 \"1131=Evaluation of the held-out rows\"\n"
                               "click 1061\n"
                               "answered 60000\n"
                               "waitfor 60000 Evaluation Results\n"
                               "click 1075\n" + main_window
                               + wtest_command(ID_HC_REPORTS) +
                               "waitfor 20000 =Report Settings\n"
                               "dump " + wr_path("road_reports.txt") + "\n"
                               "screenshot " + wr_shot("road_reports.bmp") + " Report Settings\n"
                               "click 2\n" + main_window
                               + wtest_command(ID_FILE_SAVE) + main_window + quit;
    code = wr_run("road_report", script, archive, 120);
    CHECK(code == 0);
    log = test_support::file_bytes(wr_path("road_report.log"));
    CHECK(log.find("script:") == std::string::npos);
    const std::string menu = test_support::file_bytes(wr_path("road_menu.txt"));
    CHECK(menu.find("\t" + std::to_string(ID_HC_REPORTS) + "\t&Reports...\n") != std::string::npos);
    CHECK(test_support::file_bytes(wr_path("road_reports.txt")).find("window \"Report Settings\"") != std::string::npos);
    int w = 0, h = 0;
    CHECK(wr_picture(wr_shot("road_reports.bmp"), &w, &h));
    const std::string index = test_support::file_bytes(study + "/html/index.htm");
    CHECK(!index.empty());
    // The index names the page by the name given in the dialog.
    CHECK(index.find("Evaluation of the held-out rows") != std::string::npos);
    const std::string glossary = test_support::file_bytes(study + "/html/help/glossary.htm");
    CHECK(!glossary.empty());
    // The glossary's anchors: NAME= or ID= attributes, in either case.
    std::vector<std::string> anchors;
    {
      std::string lower = glossary;
      for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (const char *attribute : {"name=\"", "id=\""})
        for (size_t at = lower.find(attribute); at != std::string::npos; at = lower.find(attribute, at + 1)) {
          const size_t start = at + std::string(attribute).size(), end = glossary.find('"', start);
          if (end != std::string::npos)
            anchors.push_back(glossary.substr(start, end - start));
        }
    }
    // Every glossary anchor a page links to is in the glossary.
    DIR *d = opendir((study + "/html").c_str());
    long links = 0, broken = 0;
    for (dirent *e = d ? readdir(d) : nullptr; e; e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() < 5 || name.compare(name.size() - 4, 4, ".htm") != 0)
        continue;
      const std::string page = test_support::file_bytes(study + "/html/" + name);
      for (size_t at = page.find("help/glossary.htm#"); at != std::string::npos;
           at = page.find("help/glossary.htm#", at + 1)) {
        size_t start = at + 18, end = page.find_first_of("\"'>", start);
        const std::string anchor = page.substr(start, end == std::string::npos ? std::string::npos : end - start);
        ++links;
        if (std::find(anchors.begin(), anchors.end(), anchor) == anchors.end())
          ++broken;
      }
    }
    if (d)
      closedir(d);
    CHECK(links > 0 && broken == 0);
    if (wtest::failures != before)
      dprintf(report_fd, "road, report: exit %d, %ld glossary links, %ld broken\nmenu:\n%s\nlog (end):\n%s\n", code,
              links, broken, menu.c_str(), log.substr(log.size() > 1500 ? log.size() - 1500 : 0).c_str());
  }

  // 4. Saved and unchanged: Save, then Close asks nothing (no answer is
  // given; the window that is active after Close is the main window with
  // no study, not a question); the study comes back from the recent list
  // of the study menu, again without a question.
  {
    const int before = wtest::failures;
    const std::string script = "waitfor 30000 Halcyra - [\n"
                               + wtest_command(ID_FILE_SAVE) + main_window
                               + wtest_command(ID_FILE_CLOSE) +
                               "waitfor 20000 =Halcyra\n"
                               "dump " + wr_path("road_closed.txt") + "\n"
                               "menu " + wr_path("road_recent.txt") + "\n"
                               + wtest_command(ID_FILE_MRU_FILE1) + main_window +
                               "dump " + wr_path("road_reopened.txt") + "\n"
                               "screenshot " + wr_shot("road_reopened.bmp") + " Halcyra - [\n" + quit;
    code = wr_run("road_reopen", script, archive, 120);
    CHECK(code == 0);
    log = test_support::file_bytes(wr_path("road_reopen.log"));
    CHECK(log.find("script:") == std::string::npos);
    // The main window after Close: no study window and no question.
    const std::string closed = test_support::file_bytes(wr_path("road_closed.txt"));
    CHECK(closed.find("window \"Halcyra\"") != std::string::npos);
    CHECK(closed.find("MDIClient") != std::string::npos && closed.find("Save changes") == std::string::npos);
    const std::string recent = test_support::file_bytes(wr_path("road_recent.txt"));
    CHECK(recent.find("\t57616\t") != std::string::npos && recent.find("StudyDoc.hcs") != std::string::npos);
    CHECK(test_support::file_bytes(wr_path("road_reopened.txt")).find("window \"Halcyra - [" + test_support::dos_path(study)) != std::string::npos);
    int w = 0, h = 0;
    CHECK(wr_picture(wr_shot("road_reopened.bmp"), &w, &h));
    if (wtest::failures != before)
      dprintf(report_fd, "road, reopen: exit %d\nclosed:\n%s\nrecent:\n%s\nlog (end):\n%s\n", code, closed.c_str(),
              recent.c_str(), log.substr(log.size() > 1500 ? log.size() - 1500 : 0).c_str());
  }
  for (const char *shot : {"road_fields.bmp", "road_tasks.bmp", "road_diagram.bmp", "road_evaluation.bmp",
                           "road_ranking.bmp", "road_summary.bmp", "road_understanding.bmp", "road_prediction.bmp",
                           "road_reports.bmp", "road_reopened.bmp"})
    dprintf(report_fd, "screenshot: %s\n", wr_shot(shot).c_str());
  if (!wtest::failures) {
    // Kept for a look when something failed.
    for (const std::string &folder : {study + "/html/help", study + "/html/images", study + "/html", study, studies,
                                      app, wr_scratch.dir})
      wr_scratch.RemoveDir(folder);
  }
  return wtest::failures;
}

class WholeRunApp : public CWinApp {
public:
  int failures = 0;
  WholeRunApp() : CWinApp("Whole run checks") {}
  BOOL InitInstance() override {
    // The new user's road is a run of its own (its time limit too).
    if (std::string(m_lpCmdLine ? m_lpCmdLine : "") == "road") {
      failures = wr_road_checks();
      return FALSE;
    }
    failures = wr_checks();
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_halcyra_wholerun", failures);
    return failures ? 1 : 0;
  }
};

WholeRunApp whole_run_app;

} // namespace
