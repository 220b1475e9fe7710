// A benchmark's scratch folder under /tmp: removal takes the plain files
// directly inside it, then the folder, and only when the folder carries the
// benchmark's own prefix (never recursively, nothing outside it).
#ifndef BENCH_SCRATCH_H
#define BENCH_SCRATCH_H

#include <dirent.h>
#include <unistd.h>

#include <string>

inline void bench_remove_scratch(const std::string &dir, const std::string &prefix) {
  if (dir.rfind(prefix, 0) != 0)
    return;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_type == DT_REG)
        unlink((dir + "/" + e->d_name).c_str());
    closedir(d);
  }
  rmdir(dir.c_str());
}

#endif
