// The new study's numbered directory and the chooser's path rules (see
// hcnewstudy.h).
#include "hcnewstudy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "hcpaths.h"
#include "hcsettings.h"

namespace {

// The path arrives in DOS form and has to be converted before stat can see it. Any failure of stat
// counts as "does not exist".
int ns_exists_on_disk(const std::string &dos_path, void *) {
  struct stat st;
  return stat(hc_DosToUnix(dos_path).c_str(), &st) == 0 ? 1 : 0;
}

int ns_process_dir(std::string &out, void *) {
  char buffer[4096];
  if (!getcwd(buffer, sizeof buffer))
    return 0;
  out = hc_UnixToDos(buffer);
  return out.empty() ? 0 : 1;
}

}  // namespace

int hc_NextStudyNumber(long stored) {
  // The range is tested on the long, before the cast narrows it to int. 0 gives 1, 997 gives 998,
  // and 998 or a negative value gives 1.
  return stored >= HC_STUDY_NUMBER_LAST || stored < 0 ? 1 : static_cast<int>(stored) + 1;
}

HcStudyProposal hc_ProposeStudyDirectory(const HcStudyNumbering &numbering) {
  HcStudyProposal result;
  HCAppSettings *settings = numbering.settings;
  if (!settings)
    return result;
  auto exists = numbering.exists ? numbering.exists : ns_exists_on_disk;
  auto current_dir = numbering.current_dir ? numbering.current_dir : ns_process_dir;

  std::string dir = settings->getSetting("StudiesDirectory", "").data();
  if (dir.empty()) {
    std::string cwd;
    // A directory longer than 260 characters is neither used nor stored; dir then stays empty and
    // the proposal begins with "\Stdy_".
    if (current_dir(cwd, numbering.context) && cwd.size() <= 260) {
      settings->setSetting("StudiesDirectory", cwd.c_str());
      dir = cwd;
    }
  }
  dir += "\\Stdy_";
  result.directory = dir;
  // The loop advances only through the setting: each pass reads the number that the pass before
  // stored. From a stored 500 it tries 501 to 998, then 1 to 500, so 998 passes meet each number
  // once.
  for (int tries = 0; tries < HC_STUDY_NUMBER_LAST; ++tries) {
    int next = hc_NextStudyNumber(settings->getIntSetting("StudyNumber", 0L));
    settings->setIntSetting("StudyNumber", static_cast<long>(next));
    char digits[16];
    std::snprintf(digits, sizeof digits, "%3.3d", next);
    std::string candidate = dir + digits;
    if (!exists(candidate, numbering.context)) {
      result.found = 1;
      result.directory = candidate;
      return result;
    }
  }
  return result;
}

std::string hc_ChooserPath(const std::vector<std::string> &entries, int selection) {
  std::string path;
  if (selection < 0 || static_cast<size_t>(selection) >= entries.size())
    return path;
  for (int i = 0; i <= selection; ++i) {
    if (i >= 2)
      path += '\\';
    path += entries[i];
  }
  return path;
}

std::string hc_ChooserStartPath(const std::string &start) {
  std::string path = start;
  const auto is_root = [](const std::string &p) {
    // Stripping stops at a root: "c:\work\\" becomes "c:\work", but "c:\" keeps its backslash,
    // without which it would name the drive's current directory.
    return p.size() == 1 || (p.size() == 3 && p[1] == ':');
  };
  while (!path.empty() && (path.back() == '\\' || path.back() == '/') && !is_root(path))
    path.pop_back();
  return path;
}

// Colon and backslash pass, since a full path such as "c:\work" needs both.
int hc_IsValidPathName(const std::string &path) { return path.find_first_of("*?|/<>\"") == std::string::npos; }

std::string hc_InvalidPathMessage(const std::string &path) { return path + " is not a valid pathname."; }

std::string hc_BrowseStartDirectory(const std::string &text) {
  size_t cut = text.find_last_of("\\/");
  if (cut == std::string::npos)
    return std::string();
  return text.substr(0, cut + 1);
}
