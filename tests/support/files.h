// Files as the tests see them: a file's bytes, the files beneath a
// folder, and a Unix path as the Wine prefix's drive Z: shows it. Plain C++ only, so windowed tests use it
// as well.
#ifndef TESTS_SUPPORT_FILES_H
#define TESTS_SUPPORT_FILES_H

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

// The bytes of the file at path; empty when it cannot be read.
inline std::string file_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The regular files beneath folder, at any depth, as paths relative to it
// (links are not followed), appended to out in the order found.
inline void files_beneath(const std::string &folder, std::vector<std::string> &out,
                          const std::string &shown = std::string()) {
  DIR *d = opendir(folder.c_str());
  if (!d)
    return;
  while (dirent *e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..")
      continue;
    const std::string path = folder + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
      continue;
    if (S_ISDIR(st.st_mode))
      files_beneath(path, out, shown + name + "/");
    else if (S_ISREG(st.st_mode))
      out.push_back(shown + name);
  }
  closedir(d);
}

// Where a fuzz target keeps the files it rewrites for every input: a
// memory file system where the machine has one (a disk's flush of a
// truncated file on close costs more than the code under test), else /tmp.
inline const char *scratch_root() {
  static const char *const root = access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
  return root;
}

// path on drive Z: with backslashes ("/tmp/a" is "Z:\tmp\a").
inline std::string dos_path(const std::string &path) {
  std::string dos = "Z:" + path;
  for (char &c : dos)
    if (c == '/')
      c = '\\';
  return dos;
}

} // namespace test_support

#endif
