// Copying, emptying and naming a study directory (see hcstudyfiles.h).
#include "hcstudyfiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "hcpaths.h"
#include "hcstudy.h"

namespace fs = std::filesystem;

namespace {

// Copies dir into target (both Unix paths); 0 or -1 with the failing path.
int sf_copy_tree(const fs::path &dir, const fs::path &target, std::string &failed) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    failed = dir.string();
    return -1;
  }
  for (const fs::directory_entry &entry : it) {
    fs::path to = target / entry.path().filename();
    std::error_code kind_ec;
    bool is_dir = entry.is_directory(kind_ec) && !entry.is_symlink(kind_ec);
    if (is_dir) {
      std::error_code mk;
      if (!fs::is_directory(to, mk)) {
        fs::remove(to, mk);
        if (!fs::create_directory(to, mk)) {
          failed = to.string();
          return -1;
        }
      }
      if (sf_copy_tree(entry.path(), to, failed) != 0)
        return -1;
      continue;
    }
    std::error_code cp;
    if (!fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing, cp) || cp) {
      failed = entry.path().string();
      return -1;
    }
  }
  return 0;
}

}  // namespace

HcCopyResult hc_CopyStudyDirectory(const std::string &source, const std::string &target) {
  HcCopyResult result;
  fs::path from = hc_DosToUnix(source);
  fs::path to = hc_DosToUnix(target);
  std::error_code ec;
  if (!fs::is_directory(to, ec)) {
    if (fs::exists(fs::symlink_status(to, ec)))
      fs::remove(to, ec);
    if (!fs::create_directory(to, ec) || !fs::is_directory(to, ec)) {
      result.rc = -1;
      result.message = HC_IDS_NEW_DIR_FAILED;
      result.failed = target;
      return result;
    }
  }
  std::string failed;
  if (sf_copy_tree(from, to, failed) != 0) {
    result.rc = -1;
    result.failed = hc_UnixToDos(failed);
  }
  return result;
}

int hc_StudyPathAcceptable(const std::string &unix_dir) {
  // At least two named levels: "/a/b", never "/", "" or "/a".
  int levels = 0;
  std::string name;
  for (size_t i = 0; i <= unix_dir.size(); ++i) {
    char c = i < unix_dir.size() ? unix_dir[i] : '/';
    if (c != '/') {
      name += c;
      continue;
    }
    if (name == "..")
      return 0;
    if (!name.empty() && name != ".")
      ++levels;
    name.clear();
  }
  return !unix_dir.empty() && unix_dir[0] == '/' && levels >= 2 ? 1 : 0;
}

namespace {

// The study folder opened without following a link in its last step, or
// -1 when the path is refused, is a link, is no folder or holds no index
// file of its own (a plain file, not a link).
int sf_open_study(const std::string &unix_dir) {
  if (!hc_StudyPathAcceptable(unix_dir))
    return -1;
  std::string dir = unix_dir;
  while (dir.size() > 1 && dir.back() == '/')
    dir.pop_back();
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return -1;
  struct stat st;
  if (::fstatat(fd, HC_STUDY_INDEX, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int hc_StudyFilesDeletable(const std::string &unix_dir) {
  int fd = sf_open_study(unix_dir);
  if (fd < 0)
    return 0;
  ::close(fd);
  return 1;
}

std::vector<std::string> hc_StudySideFiles() {
  return {HC_STUDY_ARCHIVE, std::string(HC_STUDY_ARCHIVE) + ".~sav", HC_NEW_STUDY_ARCHIVE};
}

namespace {

// Removes the file rel (a path below the folder fd, "/" between names)
// without following a link anywhere on the way; the folders on its way
// are removed when that leaves them empty. 0 gone or not there, -1 not
// removed.
int sf_remove_below(int fd, const std::string &rel) {
  std::vector<std::string> parts;
  for (size_t at = 0; at <= rel.size();) {
    size_t slash = rel.find('/', at);
    if (slash == std::string::npos)
      slash = rel.size();
    std::string part = rel.substr(at, slash - at);
    if (part == "..")
      return 0;
    if (!part.empty() && part != ".")
      parts.push_back(part);
    at = slash + 1;
  }
  if (parts.empty())
    return 0;
  std::vector<int> folders = {fd};
  int rc = 0;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    int next = ::openat(folders.back(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0)
      break;
    folders.push_back(next);
  }
  if (folders.size() == parts.size()) {
    struct stat st;
    if (::fstatat(folders.back(), parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode) &&
        ::unlinkat(folders.back(), parts.back().c_str(), 0) != 0)
      rc = -1;
  }
  // The folders on the way, deepest first: only an empty one goes.
  for (size_t i = folders.size() - 1; i > 0; --i) {
    ::close(folders[i]);
    ::unlinkat(folders[i - 1], parts[i - 1].c_str(), AT_REMOVEDIR);
  }
  return rc;
}

}  // namespace

int hc_DeleteStudyFiles(const std::string &directory) { return hc_DeleteStudyFiles(directory, {}); }

std::vector<std::string> hc_StudyFolderLeft(const std::string &directory) {
  std::vector<std::string> left;
  std::error_code ec;
  for (const fs::directory_entry &e : fs::directory_iterator(hc_DosToUnix(directory), ec)) {
    std::error_code kind;
    left.push_back(e.path().filename().string() + (e.is_directory(kind) && !e.is_symlink(kind) ? "\\" : ""));
  }
  std::sort(left.begin(), left.end());
  return left;
}

int hc_DeleteStudyFiles(const std::string &directory, const std::vector<std::string> &made) {
  std::string unix_dir = hc_DosToUnix(directory);
  int fd = sf_open_study(unix_dir);
  if (fd < 0)
    return -1;
  std::vector<std::string> own;
  std::string with_slash = unix_dir.back() == '/' ? unix_dir : unix_dir + "/";
  // The study's files, then the document's, the index last: a Delete that
  // stops early leaves a folder that still reads as the study.
  hc_studyOwnFiles(RWCString(with_slash.c_str()), own);
  std::vector<std::string> names;
  for (const std::string &name : own)
    if (name != HC_STUDY_INDEX)
      names.push_back(name);
  for (const std::string &name : hc_StudySideFiles())
    names.push_back(name);
  names.push_back(HC_STUDY_INDEX);
  int failures = 0;
  // What the study's work made, when it lies below the folder.
  for (const std::string &path : made)
    if (path.size() > with_slash.size() && path.compare(0, with_slash.size(), with_slash) == 0 &&
        sf_remove_below(fd, path.substr(with_slash.size())) != 0)
      ++failures;
  for (const std::string &name : names) {
    struct stat st;
    // Only entries of the folder itself; a link goes, never its target;
    // a folder of such a name stays.
    if (name.find('/') != std::string::npos || ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        S_ISDIR(st.st_mode))
      continue;
    if (::unlinkat(fd, name.c_str(), 0) != 0)
      ++failures;
  }
  ::close(fd);
  return failures;
}

std::string hc_SaveQuestionSubject(const std::string &title, const std::string &directory) {
  std::string dir = directory;
  if (dir.size() > 3 && dir.back() == '\\')
    dir.pop_back();
  if (title.empty())
    return dir.empty() ? std::string("the study") : "the study " + dir;
  return dir.empty() ? "Study: " + title : "Study: " + title + " (" + dir + ")";
}

namespace {

std::string sl_path(const std::string &unix_dir) {
  std::string path = unix_dir;
  if (path.empty() || path.back() != '/')
    path += '/';
  return path + HC_STUDY_LOCK;
}

std::string sl_host() {
  char host[256] = "";
  if (::gethostname(host, sizeof host - 1) != 0)
    host[0] = '\0';
  host[sizeof host - 1] = '\0';
  return host[0] ? host : "localhost";
}

// The lock's holder as its text names it; false when it names none.
bool sl_parse(const char *text, long *pid, std::string *host) {
  char *end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text || value <= 0)
    return false;
  *pid = value;
  std::string rest = end;
  const size_t from = rest.find_first_not_of(' ');
  const size_t to = rest.find_first_of("\r\n");
  *host = from == std::string::npos ? std::string() : rest.substr(from, to == std::string::npos ? to : to - from);
  return true;
}

// The lock file opened (made when missing) and held against the other
// workbenches' takes and releases (a kernel lock, let go when the
// descriptor closes, also when a workbench dies): the file that is at the
// lock's name now, a plain file of its own. -1 when it cannot be.
int sl_open_held(const std::string &path) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
      return -1;
    struct stat held, named;
    if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_nlink != 1) {
      ::close(fd);
      return -1;
    }
    // A release may have removed the file while this one waited: the lock
    // is the one at the name.
    if (::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
      return fd;
    ::close(fd);
  }
  return -1;
}

// The holder named by the held lock file fd; false when it names none.
bool sl_read_held(int fd, long *pid, std::string *host) {
  char text[512] = "";
  ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0)
    return false;
  text[n] = '\0';
  return sl_parse(text, pid, host);
}

} // namespace

HcStudyLock hc_TakeStudyLock(const std::string &unix_dir) {
  HcStudyLock lock;
  const std::string path = sl_path(unix_dir);
  const std::string host = sl_host();
  const std::string mine = std::to_string(static_cast<long>(::getpid())) + " " + host + "\n";
  // Made, read and taken over while held: another workbench opening the
  // study at the same instant waits for this one's decision, so it never
  // reads a lock still being written nor takes over one just taken.
  const int fd = sl_open_held(path);
  if (fd < 0) {
    lock.rc = -1;
    return lock;
  }
  long pid = 0;
  std::string holder_host;
  if (sl_read_held(fd, &pid, &holder_host)) {
    if (holder_host == host && pid == static_cast<long>(::getpid())) {
      ::close(fd);
      return lock; // ours (a copy of the folder made by Save As)
    }
    // Another host's process cannot be looked at: it holds the study.
    const bool gone = holder_host == host && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    if (!gone) {
      ::close(fd);
      lock.rc = 1;
      lock.holder = pid;
      lock.host = holder_host;
      return lock;
    }
  }
  // New, or stale (its workbench ended without removing it, or a file that
  // names no process): ours now.
  const bool written = ::ftruncate(fd, 0) == 0 &&
                       ::pwrite(fd, mine.data(), mine.size(), 0) == static_cast<ssize_t>(mine.size()) &&
                       ::fsync(fd) == 0;
  if (!written) {
    ::unlink(path.c_str());
    lock.rc = -1;
  }
  ::close(fd);
  return lock;
}

void hc_ReleaseStudyLock(const std::string &unix_dir) {
  const std::string path = sl_path(unix_dir);
  // Only an existing lock is looked at (a release makes none).
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return;
  const int fd = sl_open_held(path);
  if (fd < 0)
    return;
  long pid = 0;
  std::string host;
  if (sl_read_held(fd, &pid, &host) && pid == static_cast<long>(::getpid()) && host == sl_host())
    ::unlink(path.c_str());
  else if (::lseek(fd, 0, SEEK_END) == 0)
    ::unlink(path.c_str()); // made just now by this look, or left empty
  ::close(fd);
}
