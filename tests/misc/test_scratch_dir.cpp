// The shared scratch folder of the tests: it removes what it made, never
// what a link inside it points to, and refuses any path it did not make.
#include "../scratch_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

bool present(const std::string &p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

void write_text(const std::string &p, const std::string &text) {
  FILE *f = std::fopen(p.c_str(), "wb");
  ASSERT_NE(f, nullptr) << p;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

TEST(ScratchDir, RemovesEverythingItMadeDepthFirst) {
  std::string made;
  {
    ScratchDir dir("scratch_test.");
    ASSERT_TRUE(dir.ok());
    made = dir.path();
    ASSERT_EQ(made.rfind("/", 0), 0u);
    ASSERT_TRUE(present(made));
    ASSERT_EQ(mkdir((dir / "a").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir / "a/b").c_str(), 0700), 0);
    write_text(dir / "top.txt", "1");
    write_text(dir / "a/b/deep.txt", "2");
    // A read-only folder of the test's own is emptied as well.
    ASSERT_EQ(mkdir((dir / "ro").c_str(), 0700), 0);
    write_text(dir / "ro/f", "3");
    ASSERT_EQ(chmod((dir / "ro").c_str(), 0500), 0);

    EXPECT_TRUE(dir.Remove(dir / "a/b"));
    EXPECT_FALSE(present(dir / "a/b"));
    EXPECT_TRUE(present(dir / "a"));
    EXPECT_TRUE(dir.Clear());
    EXPECT_TRUE(present(made));
    EXPECT_FALSE(present(dir / "top.txt"));
    EXPECT_FALSE(present(dir / "ro"));
    write_text(dir / "again.txt", "4");
  }
  EXPECT_FALSE(present(made));
}

TEST(ScratchDir, UnlinksSymlinksWithoutEnteringThem) {
  ScratchDir outside("scratch_outside.");
  ASSERT_TRUE(outside.ok());
  write_text(outside / "keep.txt", "keep");
  ASSERT_EQ(mkdir((outside / "sub").c_str(), 0700), 0);
  write_text(outside / "sub/keep2.txt", "keep");
  {
    ScratchDir dir("scratch_test.");
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(symlink(outside.path().c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(symlink((outside / "keep.txt").c_str(), (dir / "filelink").c_str()), 0);
    // A path reaching through the link is not inside the folder.
    EXPECT_FALSE(dir.Remove(dir / "link/sub"));
    EXPECT_TRUE(present(outside / "sub/keep2.txt"));
    EXPECT_TRUE(dir.Remove());
    EXPECT_FALSE(present(dir.path()));
  }
  EXPECT_TRUE(present(outside / "keep.txt"));
  EXPECT_TRUE(present(outside / "sub/keep2.txt"));
}

TEST(ScratchDir, RefusesPathsItDidNotMake) {
  ScratchDir other("scratch_other.");
  ASSERT_TRUE(other.ok());
  write_text(other / "keep.txt", "keep");
  ScratchDir dir("scratch_test.");
  ASSERT_TRUE(dir.ok());
  write_text(dir / "f", "x");

  struct Case {
    std::string target;
  };
  const Case cases[] = {
      {""}, {"/"}, {"relative/path"}, {other.path()}, {other / "keep.txt"},
      {dir.path() + "x"}, {dir / "../" + other.path().substr(other.path().rfind('/') + 1)},
      {dir / "./f"}, {dir.path() + "//f"},
  };
  for (const Case &c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(dir.Remove(c.target)) << c.target;
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("not removing"), std::string::npos) << c.target;
  }
  EXPECT_TRUE(present(other / "keep.txt"));
  EXPECT_TRUE(present(dir / "f"));

  // A scratch folder that could not be made has an empty path: nothing to
  // remove, and it says so.
  ScratchDir none("x.", "/nonexistent-scratch-base");
  EXPECT_FALSE(none.ok());
  EXPECT_TRUE(none.path().empty());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(none.Remove());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("not removing"), std::string::npos);
}

TEST(ScratchDir, RefusesAFolderPutInPlaceOfTheOneMade) {
  ScratchDir dir("scratch_test.");
  ASSERT_TRUE(dir.ok());
  std::string moved = dir.path() + ".moved";
  ASSERT_EQ(rename(dir.path().c_str(), moved.c_str()), 0);
  ASSERT_EQ(mkdir(dir.path().c_str(), 0700), 0);
  write_text(dir / "stranger.txt", "keep");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(dir.Clear());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no longer the one made"), std::string::npos);
  EXPECT_TRUE(present(dir / "stranger.txt"));
  // Tidy by hand what this test itself put there.
  unlink((dir / "stranger.txt").c_str());
  rmdir(dir.path().c_str());
  ASSERT_EQ(rename(moved.c_str(), dir.path().c_str()), 0);
}

} // namespace
