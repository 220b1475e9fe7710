// Copying, emptying and naming a study directory (see hcstudyfiles.h).
#include "hcstudyfiles.h"

#include <filesystem>
#include <system_error>

#include "hcpaths.h"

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
    // A link to a directory does not count as one, so the recursion never follows links and cannot
    // run in a circle.
    bool is_dir = entry.is_directory(kind_ec) && !entry.is_symlink(kind_ec);
    if (is_dir) {
      std::error_code mk;
      if (!fs::is_directory(to, mk)) {
        // Something other than a directory may hold the name. The result of the removal is not
        // looked at, because the creation below fails if the name is still taken.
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
    // symlink_status looks at the link itself, so a link whose target is gone is also found and
    // removed; a plain exists would report it as missing and the name would stay taken.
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

// Counts the named parts between slashes; empty parts and "." do not count. "/a//b/." has two
// levels and passes, "/a/" has one and is refused.
int hc_StudyFilesDeletable(const std::string &unix_dir) {
  // At least two named levels: "/a/b", never "/", "" or "/a".
  int levels = 0;
  std::string name;
  for (size_t i = 0; i <= unix_dir.size(); ++i) {
    // The step past the end acts as a closing slash, so the last name is counted too.
    char c = i < unix_dir.size() ? unix_dir[i] : '/';
    if (c != '/') {
      name += c;
      continue;
    }
    // Refused wherever it stands, since it would take back a level already counted: "/a/b/../.."
    // has two names but means the root.
    if (name == "..")
      return 0;
    if (!name.empty() && name != ".")
      ++levels;
    name.clear();
  }
  return !unix_dir.empty() && unix_dir[0] == '/' && levels >= 2 ? 1 : 0;
}

int hc_DeleteStudyFiles(const std::string &directory) {
  int failures = 0;
  std::error_code ec;
  std::string unix_dir = hc_DosToUnix(directory);
  if (!hc_StudyFilesDeletable(unix_dir))
    return -1;
  fs::directory_iterator it(unix_dir, ec);
  if (ec)
    return 0;
  for (const fs::directory_entry &entry : it) {
    std::error_code kind;
    // A link to a directory is treated like a file: the link is removed and the directory it
    // points to keeps its contents.
    if (entry.is_directory(kind) && !entry.is_symlink(kind))
      continue;
    std::error_code rm;
    if (!fs::remove(entry.path(), rm))
      ++failures;
  }
  return failures;
}

std::string hc_SaveQuestionSubject(const std::string &title, const std::string &directory) {
  std::string dir = directory;
  // Up to three characters the backslash stays, because "C:\" without it would no longer name the
  // root directory.
  if (dir.size() > 3 && dir.back() == '\\')
    dir.pop_back();
  if (title.empty())
    return dir.empty() ? std::string("the study") : "the study " + dir;
  return dir.empty() ? "Study: " + title : "Study: " + title + " (" + dir + ")";
}
