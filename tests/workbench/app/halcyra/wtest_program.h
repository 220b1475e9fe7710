// What the tests that start the workbench program on a script share: a
// text's non-empty lines and one run of the program (the program's paths and
// the files it writes: tests/support/files.h).
#ifndef WTEST_PROGRAM_H
#define WTEST_PROGRAM_H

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

#endif
