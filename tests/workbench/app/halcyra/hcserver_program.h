// The native tree's hcserver program for the tests that run the workbench
// program against a real compute server over loopback: started on a free
// loopback port with its root, profile, logs and token file in a folder of
// the test, logged in with that token (a 0600 file). The port is found
// with the system's socket calls, not the Windows ones.
#ifndef HCSERVER_PROGRAM_H
#define HCSERVER_PROGRAM_H

#include "../../../loopback_port.h"
#include "../../../support/files.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char **environ;

struct HcServerProgram {
  std::string dir; // its folder: root/, server.ini, server.log, server.out, hc.token
  pid_t pid = -1;
  int port = 0;

  std::string Path(const std::string &name) const { return dir + "/" + name; }
  static bool Write(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
  }

  // Started and taking connections; false (why in *error) otherwise.
  bool Start(const std::string &folder, std::string *error) {
    dir = folder;
    mkdir(Path("root").c_str(), 0700);
    if (!Write(Path("hc.token"), "08frSlbJK0UN3FqINaO5K+7C97CJShGvEdWA/nBj6iU=\n") || chmod(Path("hc.token").c_str(), 0600) != 0) {
      *error = "no token file";
      return false;
    }
    port = test_free_loopback_port();
    const std::string profile = Path("server.ini");
    Write(profile, "[Halcyra]\nBrevanTokenFile=" + Path("hc.token") + "\nSocketTimeout=15\nBXLog=" + Path("server.log") +
                       "\n");
    std::vector<std::string> env;
    for (char **e = environ; e && *e; ++e)
      if (std::strncmp(*e, "HALCYRA_PROFILE=", 16) != 0)
        env.push_back(*e);
    env.push_back("HALCYRA_PROFILE=" + profile);
    std::vector<char *> envp;
    for (std::string &e : env)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = HCSERVER_EXE, root = Path("root"), service = std::to_string(port);
    char *argv[] = {program.data(), root.data(), service.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, Path("server.out").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      pid = -1;
      *error = "hcserver not started: " + std::string(std::strerror(rc));
      return false;
    }
    // Taking connections within a minute, or ended.
    for (int tries = 0; tries < 3000; ++tries) {
      int fd = test_dial_loopback(port);
      if (fd >= 0) {
        close(fd);
        return true;
      }
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        *error = "hcserver ended: " + test_support::file_bytes(Path("server.out"));
        return false;
      }
      timespec t{0, 20 * 1000000L};
      nanosleep(&t, nullptr);
    }
    *error = "hcserver never listened";
    return false;
  }
  // Stopped; true when it ended cleanly (sanitizers included).
  bool Stop() {
    if (pid <= 0)
      return false;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  ~HcServerProgram() {
    if (pid > 0)
      Stop();
  }
  // The halcyra.app lines that send the workbench's task runs to it.
  std::string ClientSettings() const {
    return "BrevanHost\t127.0.0.1\r\nBrevanService\t" + std::to_string(port) + "\r\nBrevanTokenFile\t" +
           Path("hc.token") + "\r\n";
  }
};

#endif
