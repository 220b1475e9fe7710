// The new study's numbered directory over a settings table and a set of
// existing paths, the chooser's path from its list, its name check, and
// where Browse opens it.
#include "hcnewstudy.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "hcsettings.h"

namespace {

// State behind both callbacks: the paths that count as taken, the current directory and whether
// reading it succeeds. asked counts existence checks, so a test can tell how far a search went.
struct NsWorld {
  std::set<std::string> existing;
  std::string cwd;
  int cwd_ok = 1;
  int asked = 0;
};

// Compares whole strings, so an entry in existing must be spelled just as the numbering builds it,
// with the same case, backslashes and three digits.
int ns_exists(const std::string &path, void *ctx) {
  auto *w = static_cast<NsWorld *>(ctx);
  ++w->asked;
  return w->existing.count(path) ? 1 : 0;
}

// out is set even when cwd_ok is 0; failure shows in the return value alone.
int ns_cwd(std::string &out, void *ctx) {
  auto *w = static_cast<NsWorld *>(ctx);
  out = w->cwd;
  return w->cwd_ok;
}

// The numbering writes back into settings, so repeated calls with one settings object carry on
// counting. n borrows both arguments by address for the length of the call.
HcStudyProposal ns_propose(HCAppSettings &settings, NsWorld &world) {
  HcStudyNumbering n;
  n.settings = &settings;
  n.exists = ns_exists;
  n.current_dir = ns_cwd;
  n.context = &world;
  return hc_ProposeStudyDirectory(n);
}

}  // namespace

TEST(NewStudyNumbering, Proposals) {
  struct Case {
    const char *what;
    const char *studies;  // "StudiesDirectory"; null: unset
    long stored;          // "StudyNumber"; -1: unset
    std::vector<std::string> existing;
    const char *want;
    long stored_after;
  };
  // The search begins one above the stored number: 5 tries 006 and 007, finds both taken, and
  // settles on 008, which is then stored. The number after 998 is 1, so a stored 997 with 998
  // taken ends at 001.
  const Case cases[] = {
      {"skips taken numbers", "c:\\studies", 5, {"c:\\studies\\Stdy_006", "c:\\studies\\Stdy_007"},
       "c:\\studies\\Stdy_008", 8},
      {"unset number starts at 001", "c:\\s", -1, {}, "c:\\s\\Stdy_001", 1},
      {"998 wraps to 001", "c:\\s", 998, {}, "c:\\s\\Stdy_001", 1},
      {"above 998 wraps too", "c:\\s", 5000, {}, "c:\\s\\Stdy_001", 1},
      {"997 gives 998", "c:\\s", 997, {}, "c:\\s\\Stdy_998", 998},
      {"wraps past taken 998", "c:\\s", 997, {"c:\\s\\Stdy_998"}, "c:\\s\\Stdy_001", 1},
      {"trailing backslash kept", "c:\\s\\", 0, {}, "c:\\s\\\\Stdy_001", 1},
      {"empty takes the current directory", nullptr, 41, {}, "c:\\work\\Stdy_042", 42},
  };
  for (const Case &k : cases) {
    HCAppSettings settings;
    if (k.studies)
      settings.setSetting("StudiesDirectory", k.studies);
    if (k.stored >= 0)
      settings.setIntSetting("StudyNumber", k.stored);
    NsWorld world;
    world.cwd = "c:\\work";
    world.existing.insert(k.existing.begin(), k.existing.end());
    HcStudyProposal p = ns_propose(settings, world);
    EXPECT_EQ(p.found, 1) << k.what;
    EXPECT_EQ(p.directory, k.want) << k.what;
    EXPECT_EQ(settings.getIntSetting("StudyNumber", 0L), k.stored_after) << k.what;
    // The directory obtained from the callback is also stored, so the entry is no longer unset
    // afterwards.
    if (!k.studies) {
      EXPECT_EQ(std::string(settings.getSetting("StudiesDirectory", "").data()), "c:\\work");
    }
  }
}

TEST(NewStudyNumbering, EachOpeningConsumesANumber) {
  HCAppSettings settings;
  settings.setSetting("StudiesDirectory", "c:\\s");
  settings.setIntSetting("StudyNumber", 10L);
  NsWorld world;
  // existing stays empty, so nothing but the stored number moves the proposal on: 11, 12, then 13.
  for (int i = 0; i < 3; ++i)
    ns_propose(settings, world);
  EXPECT_EQ(settings.getIntSetting("StudyNumber", 0L), 13);
}

TEST(NewStudyNumbering, NoCurrentDirectory) {
  HCAppSettings settings;
  NsWorld world;
  // A failed lookup does not stop the proposal. The parent stays empty, which leaves a bare
  // backslash before the name, and no directory is stored.
  world.cwd_ok = 0;
  HcStudyProposal p = ns_propose(settings, world);
  EXPECT_EQ(p.directory, "\\Stdy_001");
  EXPECT_EQ(std::string(settings.getSetting("StudiesDirectory", "").data()), "");
}

TEST(NewStudyNumbering, AllNumbersTaken) {
  HCAppSettings settings;
  settings.setSetting("StudiesDirectory", "c:\\full");
  settings.setIntSetting("StudyNumber", 500L);
  NsWorld world;
  char name[32];
  // The names need the same zero padding as the proposals, 1 becoming 001, or the exact comparison
  // in ns_exists would find none of them.
  for (int n = 1; n <= 998; ++n) {
    std::snprintf(name, sizeof name, "c:\\full\\Stdy_%3.3d", n);
    world.existing.insert(name);
  }
  HcStudyProposal p = ns_propose(settings, world);
  EXPECT_EQ(p.found, 0);
  // One check per number: from 501 up to 998, then 1 up to 500, and the search gives up. The
  // stored 500 must survive a failed round.
  EXPECT_EQ(world.asked, 998);
  EXPECT_EQ(settings.getIntSetting("StudyNumber", 0L), 500);
  HcStudyNumbering none;
  EXPECT_EQ(hc_ProposeStudyDirectory(none).found, 0);
}

TEST(NewStudyChooser, PathFromTheList) {
  const struct {
    std::vector<std::string> entries;
    int selection;
    const char *want;
  } cases[] = {
      {{"c:\\", "data", "studies"}, 2, "c:\\data\\studies"},
      {{"c:\\", "data", "studies"}, 1, "c:\\data"},
      {{"c:\\", "data", "studies"}, 0, "c:\\"},
      {{"c:\\", "data", "studies"}, 3, ""},
      {{"c:\\", "data", "studies"}, -1, ""},
      {{}, 0, ""},
  };
  // The drive entry brings its own backslash, so selection 2 joins to c:\data\studies without
  // doubling it. A selection outside the list gives an empty path.
  for (const auto &k : cases)
    EXPECT_EQ(hc_ChooserPath(k.entries, k.selection), k.want) << k.selection;
}

TEST(NewStudyChooser, NameBoxFromTheStartFolder) {
  const struct {
    const char *start, *want;
  } cases[] = {
      {"c:\\windows\\", "c:\\windows"}, {"C:\\Halcyra\\\\", "C:\\Halcyra"}, {"d:\\data", "d:\\data"},
      {"c:\\", "c:\\"},                 {"\\", "\\"},                 {"/", "/"},
      {"/home/x/", "/home/x"},          {"", ""},
  };
  for (const auto &k : cases)
    EXPECT_EQ(hc_ChooserStartPath(k.start), k.want) << k.start;
}

TEST(NewStudyChooser, NameCheckAndStart) {
  for (const char *bad : {"c:\\a*b", "c:\\a?", "c:\\a|b", "c:/a", "c:\\<a", "c:\\a>", "c:\\\"a\""})
    EXPECT_EQ(hc_IsValidPathName(bad), 0) << bad;
  for (const char *good : {"c:\\data\\studies", "", "d:\\My Studies\\x.y"})
    EXPECT_EQ(hc_IsValidPathName(good), 1) << good;
  EXPECT_EQ(hc_InvalidPathMessage("c:\\a*"), "c:\\a* is not a valid pathname.");

  const struct {
    const char *text, *want;
  } starts[] = {{"D:\\Work\\Stdy_004", "D:\\Work\\"}, {"c:/x/y", "c:/x/"}, {"Stdy_004", ""}, {"\\Stdy_1", "\\"}, {"/Stdy_2", "/"}, {"", ""}};
  // The text is cut after its last separator of either kind, and that separator stays. Without one
  // there is no directory to start from, so the result is empty.
  for (auto s : starts)
    EXPECT_EQ(hc_BrowseStartDirectory(s.text), s.want) << s.text;
}
