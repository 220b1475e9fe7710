// The Assistant window's arithmetic: rows under points (with the edges and
// the rows past the twentieth), state pictures, hover frames, the
// three-second click guard and the placement beside the window.
#include "hcassist.h"
#include "hcassistwin.h"

#include <gtest/gtest.h>

TEST(AssistantWindow, HitTest) {
  const struct {
    long x, y;
    int row;
  } cases[] = {
      {10, 12, -1},  {10, 13, 0},   {10, 36, 1},   {0, 40, -1},  {1, 40, 1},    {223, 40, 1},
      {224, 40, -1}, {10, 491, 19}, {10, 492, -1}, {10, 10000, -1}, {-5, 40, -1}, {10, -100, -1},
  };
  for (auto c : cases)
    EXPECT_EQ(hc_AssistantHitTest(c.x, c.y), c.row) << c.x << "," << c.y;
}

TEST(AssistantWindow, PicturesAndFrames) {
  const struct {
    int state;
    unsigned picture;
  } pictures[] = {{StepDone, 151}, {StepCanBeDone, 153}, {StepCannotBeDone, 154},
                  {StepBestNext, 152}, {StepHeading, 0}, {9, 0}, {-1, 0}};
  for (auto p : pictures)
    EXPECT_EQ(hc_StatePicture(p.state), p.picture) << p.state;

  const struct {
    HcRect picture;
    int drawn;
    HcRect frame;
  } frames[] = {
      {{4, 36, 12, 60}, 1, {4, 32, 182, 64}},
      {{4, 36, 12, 38}, 1, {4, 36, 182, 38}},
      {{4, 36, 12, 37}, 0, {4, 36, 182, 37}},
  };
  for (const auto &f : frames) {
    HcRect got;
    EXPECT_EQ(hc_HoverFrame(f.picture, got), f.drawn);
    EXPECT_EQ(got.left, f.frame.left);
    EXPECT_EQ(got.top, f.frame.top);
    EXPECT_EQ(got.right, f.frame.right);
    EXPECT_EQ(got.bottom, f.frame.bottom);
  }
}

TEST(AssistantWindow, ClickGuard) {
  HcClickGuard guard(1000);
  EXPECT_EQ(guard.Accept(1000), 1);  // the construction counts 10 s back
  EXPECT_EQ(guard.Accept(1001), 0);  // a double click runs once
  EXPECT_EQ(guard.Accept(1002), 0);
  EXPECT_EQ(guard.Accept(1003), 1);
  EXPECT_EQ(guard.last, 1003);
}

TEST(AssistantWindow, PlaceBeside) {
  const HcRect size{0, 0, 300, 200};
  const struct {
    HcRect assistant;
    long left, top, right, bottom;
  } cases[] = {
      {{0, 50, 200, 600}, 200, 50, 500, 250},      // left half: to the right
      {{800, 20, 1000, 600}, 500, 20, 800, 220},   // right half: to the left
      {{412, 0, 612, 500}, 112, 0, 412, 200},      // equal room: to the left
  };
  for (const auto &c : cases) {
    HcRect p = hc_PlaceBeside(c.assistant, 1024, size);
    EXPECT_EQ(p.left, c.left);
    EXPECT_EQ(p.top, c.top);
    EXPECT_EQ(p.right, c.right);
    EXPECT_EQ(p.bottom, c.bottom);
  }
}
