// The task commands of the workbench program, driven by a script: a study
// saved here by the class library (a table, a model and a discovery task)
// opened from its archive; "T&asks..." lists the task in the Tasks dialog
// (screenshot kept); Run takes it through the running-task dialog back to
// the Tasks dialog without an error; "Add Task..." opens the Edit Task
// dialog on the study's table and model.
#include "appframe.h"

#include "../../../gui/wtest_util.h"
#include "task_study.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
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

int ts_run(const std::string &script_text, const std::string &argument) {
  std::string script = TS_DIR "/script.txt";
  std::ofstream(script) << script_text;
  std::string command = "cd " TS_DIR " && HALCYRA_PROFILE=" TS_DIR "/win.ini APPFRAME_SCRIPT=" + script +
                        " " HALCYRA_EXE " '" + argument + "' >" TS_DIR "/run.log 2>&1; echo $?";
  FILE *p = popen(command.c_str(), "r");
  if (!p)
    return -1;
  char out[64] = "";
  if (!std::fgets(out, sizeof out, p))
    out[0] = '\0';
  pclose(p);
  return std::atoi(out);
}

int ts_checks() {
  wtest_command_output("rm -rf " TS_DIR " && mkdir -p " TS_DIR "/app " TS_DIR "/study");
  std::ofstream(TS_DIR "/win.ini") << "[Halcyra]\nHC Directory=" << ts_dos(TS_DIR "/app") << "\n";
  std::ofstream(TS_DIR "/app/halcyra.app") << "Name\tValue\r\nWelcomeAtStartup\t0\r\n";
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

class TaskScriptApp : public CWinApp {
public:
  int failures = 0;
  TaskScriptApp() : CWinApp("Task script checks") {}
  BOOL InitInstance() override {
    failures = ts_checks();
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_halcyra_taskscript", failures);
    return failures ? 1 : 0;
  }
};

TaskScriptApp task_script_app;

} // namespace
