// A windowed test's scratch folder: made with mkdtemp under /tmp with the
// test's own prefix; files written only inside it; removal takes the plain
// files directly inside one of its folders, then that folder, with POSIX
// calls and never recursively (a sub-folder left keeps its parent).
#ifndef WTEST_SCRATCH_H
#define WTEST_SCRATCH_H

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct WtScratch {
  std::string prefix; // "/tmp/<test>."
  std::string dir;    // prefix + "XXXXXX" once made

  // Makes the folder; false when it could not be made.
  bool Make(const std::string &test) {
    prefix = "/tmp/" + test + ".";
    std::string tmpl = prefix + "XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
      return false;
    dir = buf.data();
    return true;
  }
  bool Made() const { return prefix.size() > 6 && dir.size() == prefix.size() + 6 && dir.rfind(prefix, 0) == 0; }
  // A path strictly inside the folder, without "..".
  bool Inside(const std::string &path) const {
    return Made() && path.size() > dir.size() + 1 && path.compare(0, dir.size() + 1, dir + "/") == 0 &&
           path.find("/..") == std::string::npos;
  }
  bool Write(const std::string &path, const std::string &text) const {
    if (!Inside(path))
      return false;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
      return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
  }
  bool MakeDir(const std::string &path) const { return Inside(path) && mkdir(path.c_str(), 0700) == 0; }
  // The plain files directly inside folder (the scratch folder or one
  // inside it), then the folder.
  void RemoveDir(const std::string &folder) const {
    if (folder != dir && !Inside(folder))
      return;
    if (!Made())
      return;
    if (DIR *d = opendir(folder.c_str())) {
      std::vector<std::string> files;
      while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
          continue;
        std::string path = folder + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && Inside(path))
          files.push_back(path);
      }
      closedir(d);
      for (const std::string &f : files)
        unlink(f.c_str());
    }
    rmdir(folder.c_str());
  }
};

#endif
