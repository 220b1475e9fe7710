// Copying a study directory for Save As (into a new directory, over a file
// of the same name, into an existing directory whose other entries stay,
// an entry that cannot be read), emptying it for Delete, and the subject of
// the save question.
#include "hcpaths.h"
#include "hcstudyfiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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
  fs::path root;
  fs::path study;
  void SetUp() override {
    char tmpl[] = "/tmp/hcsf.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    study = root / "Stdy_001";
    sf_write(study / "StudyDoc.hcs", "doc");
    sf_write(study / "study.hc", "index");
    sf_write(study / "obj" / "m1.hco", "model");
    sf_write(study / "obj" / "deep" / "t.txt", "table");
  }
  void TearDown() override { fs::remove_all(root); }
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
  EXPECT_EQ(hc_DeleteStudyFiles(dos(root / "missing")), 0);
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

// Emptying a study directory never reaches the root or a top-level folder,
// whatever path a damaged study hands over.
TEST(StudyFilesDelete, OnlyDeepDirectoriesAreEmptied) {
  const struct {
    const char *dir;
    int ok;
  } cases[] = {{"/tmp/studies/Stdy_001", 1}, {"/tmp/x/", 1},      {"/", 0},          {"", 0},
               {"/tmp", 0},                  {"/tmp/", 0},        {"//tmp//", 0},    {"/tmp/./", 0},
               {"/tmp/x/..", 0},             {"/tmp/../etc", 0},  {"tmp/x", 0},      {"/a/b/c", 1}};
  for (const auto &c : cases)
    EXPECT_EQ(hc_StudyFilesDeletable(c.dir), c.ok) << c.dir;
}
