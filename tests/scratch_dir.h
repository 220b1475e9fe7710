// A test's scratch folder. It is made with mkdtemp, and the only folder it
// will ever clear is the exact path mkdtemp returned (kept here together with
// its device and inode). Clearing walks the folder through directory
// descriptors and removes what it finds one entry at a time, deepest first:
// a symbolic link is unlinked, never entered; a folder on another device is
// left alone; nothing outside the folder can be reached. A request for any
// other path (empty, "/", relative, or not the folder made here or a path
// inside it) does nothing and says so on stderr.
//
// Plain POSIX calls only, so windowed tests can use it as well.
#ifndef TESTS_SCRATCH_DIR_H
#define TESTS_SCRATCH_DIR_H

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

class ScratchDir {
public:
  // Makes <base>/<prefix>XXXXXX; base defaults to $TMPDIR, else /tmp. When
  // the folder cannot be made, ok() is false and path() is empty.
  explicit ScratchDir(const std::string &prefix = "scratch.", const std::string &base = std::string()) {
    std::string root = base;
    if (root.empty()) {
      const char *t = std::getenv("TMPDIR");
      root = t && *t == '/' ? t : "/tmp";
    }
    std::string tmpl = root + "/" + prefix + "XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    struct stat st;
    if (mkdtemp(buf.data()) && lstat(buf.data(), &st) == 0 && S_ISDIR(st.st_mode)) {
      made_ = buf.data();
      dev_ = st.st_dev;
      ino_ = st.st_ino;
    }
  }
  ~ScratchDir() {
    if (!made_.empty() && !gone_)
      Remove();
  }
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;

  bool ok() const { return !made_.empty() && !gone_; }
  const std::string &path() const { return made_; }
  // A path inside the folder.
  std::string operator/(const std::string &name) const { return made_ + "/" + name; }

  // Empties the folder and keeps it.
  bool Clear() { return Remove(made_, true); }
  // Empties the folder and removes it.
  bool Remove() {
    bool done = Remove(made_, false);
    if (done)
      gone_ = true;
    return done;
  }
  // Removes target: the folder itself or a file or folder inside it (with
  // everything under it). keepTop keeps target itself when it is a folder.
  // Returns true when target is gone (or emptied); false when refused or
  // when something could not be removed.
  bool Remove(const std::string &target, bool keepTop = false) {
    std::vector<std::string> parts;
    if (!Allowed(target, parts))
      return false;
    int fd = open(made_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_dev != dev_ || st.st_ino != ino_) {
      if (fd >= 0) {
        close(fd);
        Refuse(target, "the folder at that path is no longer the one made");
      }
      return false; // already gone
    }
    // Walk down to the parent of the last part without following links.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      int next = openat(fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      close(fd);
      if (next < 0)
        return errno == ENOENT;
      fd = next;
    }
    bool done;
    if (parts.empty()) {
      done = ClearAt(fd);
      close(fd);
      if (done && !keepTop)
        done = rmdir(made_.c_str()) == 0;
    } else {
      done = RemoveEntry(fd, parts.back(), keepTop);
      close(fd);
    }
    return done;
  }

private:
  std::string made_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  bool gone_ = false;

  static void Refuse(const std::string &target, const char *why) {
    std::fprintf(stderr, "scratch folder: not removing '%s': %s\n", target.c_str(), why);
  }

  // target is the folder made here or lies inside it, written plainly
  // (no ".", "..", or empty parts); parts gets the names below the folder.
  bool Allowed(const std::string &target, std::vector<std::string> &parts) const {
    if (target.empty())
      return Refuse(target, "empty path"), false;
    if (target == "/")
      return Refuse(target, "the root folder"), false;
    if (target[0] != '/')
      return Refuse(target, "not an absolute path"), false;
    if (made_.empty() || made_ == "/" || made_[0] != '/')
      return Refuse(target, "no scratch folder was made"), false;
    if (gone_)
      return Refuse(target, "the scratch folder was already removed"), false;
    if (target == made_)
      return true;
    if (target.compare(0, made_.size() + 1, made_ + "/") != 0)
      return Refuse(target, ("not the scratch folder " + made_ + " nor inside it").c_str()), false;
    std::string rest = target.substr(made_.size() + 1);
    size_t start = 0;
    while (start <= rest.size()) {
      size_t end = rest.find('/', start);
      if (end == std::string::npos)
        end = rest.size();
      std::string part = rest.substr(start, end - start);
      if (part.empty() || part == "." || part == "..") {
        if (part.empty() && end == rest.size() && !parts.empty())
          break; // one trailing slash
        return Refuse(target, "not a plain path inside the scratch folder"), false;
      }
      parts.push_back(part);
      start = end + 1;
    }
    return true;
  }

  // Removes name in the folder dirfd: a folder (on the same device) after
  // emptying it, anything else with one unlink.
  bool RemoveEntry(int dirfd, const std::string &name, bool keepTop) const {
    struct stat st;
    if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
      return unlinkat(dirfd, name.c_str(), 0) == 0 || errno == ENOENT;
    if (st.st_dev != dev_) {
      std::fprintf(stderr, "scratch folder: leaving '%s': on another device\n", name.c_str());
      return false;
    }
    if ((st.st_mode & S_IRWXU) != S_IRWXU && st.st_uid == geteuid())
      fchmodat(dirfd, name.c_str(), (st.st_mode & 07777) | S_IRWXU, 0);
    int fd = openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
      return false;
    struct stat opened;
    bool same = fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino;
    bool done = same && ClearAt(fd);
    close(fd);
    if (done && !keepTop)
      done = unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) == 0;
    return done;
  }

  // Removes every entry of the open folder fd, deepest first.
  bool ClearAt(int fd) const {
    int listFd = dup(fd);
    if (listFd < 0)
      return false;
    DIR *d = fdopendir(listFd);
    if (!d) {
      close(listFd);
      return false;
    }
    std::vector<std::string> names;
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..")
        names.push_back(n);
    }
    closedir(d);
    bool done = true;
    for (const std::string &n : names)
      done = RemoveEntry(fd, n, false) && done;
    return done;
  }
};

#endif
