// Copying a study directory for Save As (into a new directory, over a file
// of the same name, into an existing directory whose other entries stay,
// an entry that cannot be read), deleting a study's own files for Delete
// (only in folders the tests make), and the subject of the save question.
#include "hcascii.h"
#include "hcevaluate.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcpaths.h"
#include "hcstudy.h"
#include "hcstudyfiles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>
#include "../../../scratch_dir.h"

namespace fs = std::filesystem;

namespace {

void sf_write(const fs::path &p, const std::string &text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string sf_read(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

class StudyFilesTest : public ::testing::Test {
protected:
  ScratchDir scratch{"hcsf."};
  fs::path root;
  fs::path study;
  void SetUp() override {
    ASSERT_TRUE(scratch.ok());
    root = scratch.path();
    study = root / "Stdy_001";
    sf_write(study / "StudyDoc.hcs", "doc");
    sf_write(study / "study.hc", "index");
    sf_write(study / "obj" / "m1.hco", "model");
    sf_write(study / "obj" / "deep" / "t.txt", "table");
  }
  void TearDown() override { scratch.Remove(); }
  std::string dos(const fs::path &p) { return hc_UnixToDos(p.string()); }
  void expect_copy(const fs::path &target) {
    EXPECT_EQ(sf_read(target / "StudyDoc.hcs"), "doc");
    EXPECT_EQ(sf_read(target / "study.hc"), "index");
    EXPECT_EQ(sf_read(target / "obj" / "m1.hco"), "model");
    EXPECT_EQ(sf_read(target / "obj" / "deep" / "t.txt"), "table");
  }
};

TEST_F(StudyFilesTest, CopyTargets) {
  // A new directory.
  HcCopyResult r = hc_CopyStudyDirectory(dos(study), dos(root / "copy1"));
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.message, 0u);
  expect_copy(root / "copy1");

  // A file of the target's name becomes the directory.
  sf_write(root / "copy2", "in the way");
  r = hc_CopyStudyDirectory(dos(study), dos(root / "copy2"));
  EXPECT_EQ(r.rc, 0);
  ASSERT_TRUE(fs::is_directory(root / "copy2"));
  expect_copy(root / "copy2");

  // An existing directory: its other entries stay, same names are replaced.
  sf_write(root / "copy3" / "other.txt", "stays");
  sf_write(root / "copy3" / "study.hc", "old");
  r = hc_CopyStudyDirectory(dos(study), dos(root / "copy3"));
  EXPECT_EQ(r.rc, 0);
  expect_copy(root / "copy3");
  EXPECT_EQ(sf_read(root / "copy3" / "other.txt"), "stays");
}

TEST_F(StudyFilesTest, CopyFailures) {
  // An entry that cannot be read (a link to nothing) ends the copy with -1.
  fs::create_symlink(root / "nowhere", study / "broken.hco");
  HcCopyResult r = hc_CopyStudyDirectory(dos(study), dos(root / "copy"));
  EXPECT_EQ(r.rc, -1);
  EXPECT_EQ(r.message, 0u);
  EXPECT_NE(r.failed.find("broken.hco"), std::string::npos) << r.failed;

  // A target that cannot be made: 322.
  sf_write(root / "file", "x");
  r = hc_CopyStudyDirectory(dos(study), dos(root / "file" / "below"));
  EXPECT_EQ(r.rc, -1);
  EXPECT_EQ(r.message, static_cast<unsigned>(HC_IDS_NEW_DIR_FAILED));

  // A source that is not there.
  r = hc_CopyStudyDirectory(dos(root / "missing"), dos(root / "copy4"));
  EXPECT_EQ(r.rc, -1);
}

TEST_F(StudyFilesTest, DeleteKeepsDirectories) {
  EXPECT_EQ(hc_DeleteStudyFiles(dos(study)), 0);
  EXPECT_FALSE(fs::exists(study / "StudyDoc.hcs"));
  EXPECT_FALSE(fs::exists(study / "study.hc"));
  EXPECT_TRUE(fs::is_directory(study));
  EXPECT_EQ(sf_read(study / "obj" / "m1.hco"), "model");
  EXPECT_EQ(hc_DeleteStudyFiles(dos(root / "missing")), -1);
}

namespace {

// Saves a study with a model and a table into dir; the names of the files
// the save made.
std::set<std::string> sf_save_study(const fs::path &dir) {
  fs::create_directories(dir);
  std::set<std::string> before, made;
  for (const auto &e : fs::directory_iterator(dir))
    before.insert(e.path().filename().string());
  HCStudyManager s;
  s.setPath((dir.string() + "/").c_str());
  EXPECT_NE(s.getModel("Income", 1), nullptr);
  HCLogicalDataSource *table = s.createLDS();
  EXPECT_NE(table, nullptr);
  table->setName("people");
  EXPECT_EQ(s.save(), 0);
  for (const auto &e : fs::directory_iterator(dir))
    if (!before.count(e.path().filename().string()))
      made.insert(e.path().filename().string());
  return made;
}

std::set<std::string> sf_names(const fs::path &dir) {
  std::set<std::string> names;
  for (const auto &e : fs::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

}  // namespace

// Delete takes the files the study names (its index, the object files the
// index names, the temporary files of a save) and the document's side
// files, and nothing else: other files, a file that only looks like an
// object file, folders and what a link points to all stay.
TEST_F(StudyFilesTest, DeleteTakesOnlyTheStudysOwnFiles) {
  fs::path own = root / "Own";
  std::set<std::string> saved = sf_save_study(own);
  // The index, the topic, the model and the table.
  ASSERT_EQ(saved, (std::set<std::string>{"study.hc", "00020000.hcx", "00030000.hcx", "00040000.hcx"}));
  for (const char *side : {"StudyDoc.hcs", "StudyDoc.hcs.~sav", "s.hct", "study.hc.new", "00030000.hcx.new"})
    sf_write(own / side, "side");
  const std::set<std::string> others = {"notes.txt", "data.csv", "00030001.hcx", "study.hc.bak", "sub"};
  for (const char *other : {"notes.txt", "data.csv", "00030001.hcx", "study.hc.bak", "sub/keep.txt"})
    sf_write(own / other, "stays");
  // A side file that is a link: the link goes, its target stays.
  sf_write(root / "outside.hcs", "outside");
  fs::remove(own / "StudyDoc.hcs");
  fs::create_symlink(root / "outside.hcs", own / "StudyDoc.hcs");

  EXPECT_EQ(hc_DeleteStudyFiles(dos(own)), 0);
  EXPECT_EQ(sf_names(own), others);
  EXPECT_EQ(sf_read(own / "sub" / "keep.txt"), "stays");
  EXPECT_EQ(sf_read(root / "outside.hcs"), "outside");
  // Without its index the folder is no study any more.
  EXPECT_EQ(hc_DeleteStudyFiles(dos(own)), -1);
  EXPECT_EQ(sf_names(own), others);
}

// Folders that hold no study of their own are refused untouched: a folder
// without the index, a link to a study folder, a study whose index is a
// link, a missing folder and paths the text rule refuses. Every folder is
// one this test made.
TEST_F(StudyFilesTest, DeleteRefusesWhatIsNoStudyFolder) {
  fs::path target = root / "Target";
  std::set<std::string> target_files = sf_save_study(target);
  sf_write(target / "StudyDoc.hcs", "doc");
  target_files.insert("StudyDoc.hcs");
  fs::create_directory_symlink(target, root / "Link");

  fs::path plain = root / "Plain";
  sf_write(plain / "notes.txt", "n");
  sf_write(plain / "StudyDoc.hcs", "doc");
  sf_write(plain / "00020000.hcx", "x");

  fs::path linked_index = root / "LinkedIndex";
  sf_write(linked_index / "StudyDoc.hcs", "doc");
  fs::create_symlink(target / "study.hc", linked_index / "study.hc");

  const struct {
    const char *what;
    fs::path dir;
  } cases[] = {
      {"no index", plain},
      {"a link to a study folder", root / "Link"},
      {"a link to a study folder, with a slash", root / "Link" / ""},
      {"an index that is a link", linked_index},
      {"a missing folder", root / "Missing"},
      {"a path through ..", root / "Plain" / ".." / "Target"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(hc_StudyFilesDeletable(c.dir.string()), 0) << c.what;
    EXPECT_EQ(hc_DeleteStudyFiles(dos(c.dir)), -1) << c.what;
  }
  EXPECT_EQ(sf_names(target), target_files);
  EXPECT_EQ(sf_names(plain), (std::set<std::string>{"notes.txt", "StudyDoc.hcs", "00020000.hcx"}));
  EXPECT_EQ(sf_names(linked_index), (std::set<std::string>{"StudyDoc.hcs", "study.hc"}));
  EXPECT_TRUE(fs::is_symlink(root / "Link"));
  // The study folder itself is accepted.
  EXPECT_EQ(hc_StudyFilesDeletable(target.string()), 1);
}

TEST(StudyFilesQuestion, Subject) {
  EXPECT_EQ(hc_SaveQuestionSubject("Churn"), "Study: Churn");
  EXPECT_EQ(hc_SaveQuestionSubject(""), "the study");
  // With its directory the question says which study it is about.
  EXPECT_EQ(hc_SaveQuestionSubject("", "C:\\Studies\\Stdy_001\\"), "the study C:\\Studies\\Stdy_001");
  EXPECT_EQ(hc_SaveQuestionSubject("Churn", "C:\\Studies\\Stdy_001\\"),
            "Study: Churn (C:\\Studies\\Stdy_001)");
  EXPECT_EQ(hc_SaveQuestionSubject("", "C:\\"), "the study C:\\");
}

// The text rule of a study folder to delete from: never the root or a
// top-level folder, whatever path a damaged study hands over (only the
// text is looked at, nothing on disk).
TEST(StudyFilesDelete, OnlyDeepPathsAreAcceptable) {
  const struct {
    const char *dir;
    int ok;
  } cases[] = {{"/tmp/studies/Stdy_001", 1}, {"/tmp/x/", 1},      {"/", 0},          {"", 0},
               {"/tmp", 0},                  {"/tmp/", 0},        {"//tmp//", 0},    {"/tmp/./", 0},
               {"/tmp/x/..", 0},             {"/tmp/../etc", 0},  {"tmp/x", 0},      {"/a/b/c", 1}};
  for (const auto &c : cases)
    EXPECT_EQ(hc_StudyPathAcceptable(c.dir), c.ok) << c.dir;
}

// Delete also takes what the study's work made: the model's learnt files
// and the result table its evaluation wrote beside it, a link among them
// removed and not what it points to. What the study only reads, a table it
// wrote outside its folder and the user's own file stay, and the folder's
// leftovers are what the message names.
TEST_F(StudyFilesTest, DeleteTakesWhatTheStudysWorkMade) {
  fs::path own = root / "Work";
  fs::create_directories(own);
  fs::create_directories(root / "elsewhere");
  std::vector<std::string> made;
  {
    HCStudyManager s;
    s.setPath((own.string() + "/").c_str());
    HCModel *model = s.getModel("M", 1);
    ASSERT_NE(model, nullptr);
    const std::string prefix = model->getPlxName().data();
    ASSERT_EQ(prefix.compare(0, own.string().size(), own.string()), 0) << prefix;
    for (const char *kind : {".pyx", ".ind", ".ip", ".mdt"})
      sf_write(prefix + kind, "learnt");
    sf_write(root / "outside.lab", "outside");
    fs::create_symlink(root / "outside.lab", prefix + ".lab");
    auto ascii = [&](const char *name, const fs::path &folder) {
      HCLogicalDataSource *lds = s.getLDS(name, 1);
      EXPECT_EQ(lds->createOfType(HCDsr::Ascii), 0);
      auto *file = static_cast<HCAsciiDsr *>(lds->getPhysicalSource());
      file->setPath((folder.string() + "/").c_str());
      file->setFileName(name);
      sf_write(folder / name, "rows");
      return lds;
    };
    HCJobEvaluate *check = HCJobEvaluate::create();
    long id = -1;
    ASSERT_EQ(s.addJob(check, id), 0);
    ASSERT_EQ(check->setModel(model), 0);
    ASSERT_EQ(check->setInputLDS(ascii("input.csv", own)), 0);
    ASSERT_EQ(check->setResultLDS(ascii("evalres.txt", own)), 0);
    ASSERT_EQ(check->setSummaryLDS(ascii("evalsum.txt", root / "elsewhere")), 0);
    ASSERT_EQ(s.save(), 0);
    std::vector<RWCString> paths;
    s.madePaths(paths);
    for (const RWCString &p : paths)
      made.push_back(p.data());
    s.deleteObjects();
  }
  sf_write(own / "mine.txt", "the user's");

  EXPECT_EQ(hc_DeleteStudyFiles(dos(own), made), 0);
  EXPECT_EQ(sf_names(own), (std::set<std::string>{"input.csv", "mine.txt"}));
  EXPECT_EQ(sf_read(root / "outside.lab"), "outside");
  EXPECT_EQ(sf_read(root / "elsewhere" / "evalsum.txt"), "rows");
  EXPECT_EQ(hc_StudyFolderLeft(dos(own)), (std::vector<std::string>{"input.csv", "mine.txt"}));
}

// Workbenches opening one study at the same instant: each process takes
// the lock at once (released together through a pipe) and stays alive
// until all have tried; exactly one of them holds the study, the others
// are told who does. A lock seen in the instant between its making and its
// writing must not look like one that names no holder; a stale lock (its
// workbench ended) found by all is taken over by one.
TEST_F(StudyFilesTest, OneOfManyWorkbenchesOpeningAStudyAtOnceTakesItsLock) {
  const std::string dir = study.string();
  const fs::path lock_file = study / HC_STUDY_LOCK;
  char host[256] = "";
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  const pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0)
    _exit(0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  constexpr int kTakers = 6, kRounds = 150;
  int rounds_with_one = 0;
  for (int round = 0; round < kRounds; ++round) {
    if (round % 2)
      sf_write(lock_file, std::to_string(ended) + " " + host + "\n");
    int go[2], told[2], done[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(told), 0);
    ASSERT_EQ(pipe(done), 0);
    std::vector<pid_t> takers;
    for (int i = 0; i < kTakers; ++i) {
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        char c;
        close(go[1]);
        close(done[1]);
        if (read(go[0], &c, 1) != 1)
          _exit(2);
        const HcStudyLock lock = hc_TakeStudyLock(dir);
        c = static_cast<char>('0' + lock.rc + 1);
        if (write(told[1], &c, 1) != 1)
          _exit(2);
        // Alive until every taker has told, so that its lock is not stale.
        (void)read(done[0], &c, 1);
        _exit(0);
      }
      takers.push_back(pid);
    }
    close(go[0]);
    close(told[1]);
    close(done[0]);
    const std::string start(kTakers, 'g');
    ASSERT_EQ(write(go[1], start.data(), start.size()), static_cast<ssize_t>(start.size()));
    std::string results;
    char c;
    while (results.size() < static_cast<size_t>(kTakers) && read(told[0], &c, 1) == 1)
      results += c;
    close(done[1]);
    for (pid_t pid : takers)
      waitpid(pid, nullptr, 0);
    close(go[1]);
    close(told[0]);
    ASSERT_EQ(results.size(), static_cast<size_t>(kTakers));
    // '1' taken, '2' held by another, '0' not made.
    EXPECT_EQ(std::count(results.begin(), results.end(), '0'), 0) << results;
    rounds_with_one += std::count(results.begin(), results.end(), '1') == 1;
    fs::remove(lock_file);
  }
  EXPECT_EQ(rounds_with_one, kRounds);
}
