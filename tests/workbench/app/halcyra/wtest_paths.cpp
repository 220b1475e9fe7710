// Folders and files named beyond ASCII, as a user with such names meets
// them: a table in a folder named in Cyrillic whose file is named with an
// accented Latin letter, a new study made in a folder named in Greek with
// the Classification Assistant over that table (goal Sky) up to the
// Understanding View of its discovery (the goal chosen with the keys in
// its dropped list, Return taking the item), whose chart is added to the
// study's report, saved, closed, reopened from the recent list and saved
// again. The report's page holds the chart's picture (a GIF in the
// study's html/images), no failure was shown, and the study's files lie in
// the folder of that very name (not one named after its bytes read in
// another code page), the recent list names it, and the class library
// loads the study whole with the table's rows.
//
// Scratch files are made and removed with POSIX calls on paths inside the
// folder this test made; nothing is removed recursively.
#include "appframe.h"
#include "hcres.h"

#include "../../../gui/wtest_util.h"
#include "wtest_program.h"
#include "wtest_scratch.h"

#include "hcfield.h"
#include "hclds.h"
#include "hcsettings.h"
#include "hcstudy.h"
#include "../../../support/files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;

WtScratch pa_scratch;

std::string pa_path(const std::string &name) { return pa_scratch.dir + "/" + name; }
// A screenshot kept in the build's artefact folder.
std::string pa_shot(const std::string &name) { return std::string(TEST_ARTEFACT_DIR) + "/paths_" + name; }

int pa_run(const std::string &name, const std::string &script_text, const std::string &argument) {
  const std::string script = pa_path(name + ".txt");
  if (!pa_scratch.Write(script, script_text))
    return -1;
  return wp_run(HALCYRA_EXE, pa_scratch.dir, pa_path("win.ini"), script, argument, pa_path(name + ".log"), 90);
}

bool pa_exists(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The names in a folder, one a line (what a listing of it shows).
std::string pa_listing(const std::string &folder) {
  std::string names;
  if (DIR *d = opendir(folder.c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.')
        names += std::string(e->d_name) + "\n";
    closedir(d);
  }
  return names;
}

const char kPaData[] = "\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5";   // данные
const char kPaFile[] = "donn\xC3\xA9" "es.csv";                               // données.csv
const char kPaStudies[] = "\xCE\xBC\xCE\xB5\xCE\xBB\xCE\xAD\xCF\x84\xCE\xB5\xCF\x82"; // μελέτες

int pa_checks() {
  mkdir(TEST_ARTEFACT_DIR, 0755); // the build's artefact folder, when it is not there yet
  CHECK(pa_scratch.Make("wtest_paths"));
  if (!pa_scratch.Made())
    return wtest::failures;
  const std::string app = pa_path("app"), data = pa_path(kPaData), studies = pa_path(kPaStudies);
  const std::string study = studies + "/Stdy_001";
  CHECK(pa_scratch.MakeDir(app) && pa_scratch.MakeDir(data) && pa_scratch.MakeDir(studies));
  std::string csv = "Temp,Wind,Sky\n";
  for (int i = 0; i < 60; ++i)
    csv += std::to_string(10 + i % 17) + "," + std::to_string(i % 9) + "," +
           (i % 3 == 0 ? "clear" : i % 3 == 1 ? "cloudy" : "rain") + "\n";
  const std::string table = data + "/" + kPaFile;
  CHECK(pa_scratch.Write(table, csv));
  CHECK(pa_scratch.Write(pa_path("win.ini"), "[Halcyra]\nHC Directory=" + test_support::dos_path(app) + "\n"));
  CHECK(pa_scratch.Write(app + "/halcyra.app", "Name\tValue\r\nWelcomeAtStartup\t0\r\nStudiesDirectory\t" +
                                                   test_support::dos_path(studies) + "\r\n"));
  const std::string main_window = "waitfor 30000 Halcyra - [\n";
  const std::string script =
      "answer 162 1 \"1120=Classification Assistant\" 1055=" + test_support::dos_path(study) + "\n" +
      wtest_command(ID_FILE_NEW) + main_window +
      "assistant waitfor 1 3 20000\n"
      "answer 158 1 1129=" + test_support::dos_path(table) + " 1098=, 1174=1\n"
      "assistant click 1\n"
      "answered 20000\n"
      "waitfor 20000 For Discovery\n"
      "click 152\n"
      "waitfor 20000 Define Goal for\n"
      // The goal chosen with the keys in the dropped list: Return there
      // closes the list and takes the item, the dialog stays.
      "into 1143\n"
      "key f4\n"
      "key home\n"
      "key enter\n"
      "glyphs 1143 " + pa_path("goal_after_return.txt") + "\n"
      "screenshot " + pa_shot("goal_after_return.bmp") + "\n"
      "waitfor 20000 Define Goal for\n"
      "click 152\n"
      "waitfor 120000 Fields Properties\n"
      "click 152\n"
      "waitfor 120000 Understanding View\n"
      "click 1059\nwait 1000\n"
      "screenshot " + pa_shot("understanding.bmp") + "\n"
      "answer * 1 \"1131=Greek folder\"\n"
      "click 1061\n"
      "answered 60000\n"
      "waitfor 20000 Understanding View\n"
      "dump " + pa_path("after_report.txt") + "\n"
      "click 1075\n" + main_window + wtest_command(ID_FILE_SAVE) + main_window +
      wtest_command(ID_FILE_CLOSE) + "waitfor 20000 =Halcyra\n" + wtest_command(ID_FILE_MRU_FILE1) + main_window +
      "dump " + pa_path("reopened.txt") + "\n" + wtest_command(ID_FILE_SAVE) + main_window +
      "answer * 7\nclose\nended 30000\n";
  const int code = pa_run("first", script, "");
  CHECK(code == 0);
  const std::string log = test_support::file_bytes(pa_path("first.log"));
  CHECK(log.find("script:") == std::string::npos);
  // Return in the goal's dropped list took its first item, Sky.
  CHECK(test_support::file_bytes(pa_path("goal_after_return.txt")).rfind("0\tSky\n", 0) == 0);
  // The report's page and its picture, written without a word of failure.
  const std::string after_report = test_support::file_bytes(pa_path("after_report.txt"));
  CHECK(after_report.find("cannot be drawn") == std::string::npos);
  CHECK(after_report.find("error occurred") == std::string::npos);
  CHECK(pa_listing(study + "/html/images") == "img0.gif\n");
  CHECK(pa_listing(study + "/html").find("tmp.bmp") == std::string::npos);
  // The study in the folder of its name, reopened from the recent list.
  CHECK(pa_exists(study + "/StudyDoc.hcs"));
  // (The frame's caption is made by the system's MDI code, which reads the
  // study window's title in code page 1252: only its last part is looked at.)
  CHECK(test_support::file_bytes(pa_path("reopened.txt")).find("Stdy_001\\]") != std::string::npos);
  CHECK(test_support::file_bytes(app + "/Halcyra.ini").find(test_support::dos_path(study)) != std::string::npos);
  // Only the folders the test made and the study's files.
  CHECK(pa_listing(pa_scratch.dir).find("\xC3") == std::string::npos);
  {
    HCAppSettings settings;
    HCStudyManager saved;
    saved.setDefaultSettings(&settings);
    saved.setPath((study + "/").c_str());
    CHECK(saved.load() == 0);
    CHECK(saved.getDamaged().empty());
    HCTopic *topic = saved.getTopic();
    HCLogicalDataSource *lds = topic ? saved.getLDSForField(topic->getFieldId("Temp")) : nullptr;
    long rows = -1;
    if (lds) {
      HCOutputMask mask, bucket;
      lds->getMaskAll(mask);
      HCLogicalDataSourceIterator it(*lds, mask);
      if (it.open(HCLogicalDataSourceIterator::Read) == 0) {
        rows = 0;
        HCExample ex;
        while (it.getNext(ex, bucket) == 0)
          ++rows;
        it.close();
      }
    }
    CHECK(rows == 60);
    saved.deleteObjects();
  }
  if (wtest::failures)
    dprintf(report_fd, "exit %d\nscratch:\n%sstudies:\n%sstudy:\n%slog:\n%s\n", code,
            pa_listing(pa_scratch.dir).c_str(), pa_listing(studies).c_str(), pa_listing(study).c_str(),
            log.c_str());
  if (!wtest::failures)
    for (const std::string &folder : {study + "/html/images", study + "/html", study, studies, data, app,
                                      pa_scratch.dir})
      pa_scratch.RemoveDir(folder);
  return wtest::failures;
}

class PathsApp : public CWinApp {
public:
  int failures = 0;
  PathsApp() : CWinApp("Path name checks") {}
  BOOL InitInstance() override {
    failures = pa_checks();
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_halcyra_paths", failures);
    return failures ? 1 : 0;
  }
};

PathsApp paths_app;

} // namespace
