// What the tests that start the workbench program on a script share: a
// text's non-empty lines, one run of the program and the engine files of a
// study's model (the program's paths and the files it writes:
// tests/support/files.h).
#ifndef WTEST_PROGRAM_H
#define WTEST_PROGRAM_H

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../../support/files.h"

// The lines of text without their ends, empty ones left out.
inline std::vector<std::string> wp_lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (!line.empty())
      lines.push_back(line);
  }
  return lines;
}

// Runs program in dir with the profile and the script (argument, when
// given, on its command line), its output in log; its exit code (124: it
// had to be stopped after seconds, -1: not started).
inline int wp_run(const std::string &program, const std::string &dir, const std::string &profile,
                  const std::string &script, const std::string &argument, const std::string &log, int seconds) {
  std::string command = "cd " + dir + " && HALCYRA_PROFILE=" + profile + " APPFRAME_SCRIPT=" + script + " timeout " +
                        std::to_string(seconds) + " " + program +
                        (argument.empty() ? std::string() : " '" + argument + "'") + " >" + log + " 2>&1; echo $?";
  FILE *p = popen(command.c_str(), "r");
  if (!p)
    return -1;
  char out[64] = "";
  if (!std::fgets(out, sizeof out, p))
    out[0] = '\0';
  pclose(p);
  return std::atoi(out);
}

// The engine files of the study's model in a study folder (.pyx, .ind, .lab
// and .mdt, named after its object file 0003...), by name.
inline std::vector<std::string> wp_model_files(const std::string &folder) {
  std::vector<std::string> out;
  if (DIR *d = opendir(folder.c_str())) {
    while (dirent *e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.rfind("0003", 0) != 0 || name.find('.') == std::string::npos)
        continue;
      const std::string kind = name.substr(name.rfind('.'));
      if (kind == ".pyx" || kind == ".ind" || kind == ".lab" || kind == ".mdt")
        out.push_back(name);
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

#endif
