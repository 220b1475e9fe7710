// The running-task dialog's title line for each kind and place of
// execution, over the program's texts.
#include "hcruntitle.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

bool rt_texts(unsigned id, std::string &out, void *) {
  static const std::map<unsigned, std::string> texts = {
      {191, "Running Discovery Task"},  {192, "Running Evaluation Task"}, {193, "Running Understanding Task"},
      {194, "Running Prediction Task"}, {195, "Running Statistics Task"}, {196, " on "},
      {197, " on "},                    {198, " locally"},
  };
  auto it = texts.find(id);
  if (it == texts.end())
    return false;
  out = it->second;
  return true;
}

TEST(HcRunTitle, KindTableAndPlace) {
  const struct {
    HcRunTitleFacts facts;
    const char *title;
  } cases[] = {
      // Understanding on Cars, no remote mode, no automatic decision.
      {{0x301, "Cars", 0, "farm", 0, ""}, "Running Understanding Task on Cars locally"},
      // A prediction that decides by itself, with a host setting.
      {{0x101, "Cars", 1, "farm", 0, ""}, "Running Prediction Task on Cars on farm"},
      // ... and without one.
      {{0x101, "Cars", 1, "", 1, "h2"}, "Running Prediction Task on Cars locally"},
      // A get-columns job has no kind text.
      {{0x601, "Cars", 0, "", 0, ""}, " on Cars locally"},
      // Its own host in remote mode; none when the host is empty.
      {{0x401, "Cars", 0, "farm", 1, "h2"}, "Running Discovery Task on Cars on h2"},
      {{0x401, "Cars", 0, "", 1, ""}, "Running Discovery Task on Cars locally"},
      {{0x201, "", 0, "", 0, ""}, "Running Evaluation Task locally"},
      {{0x501, "T", 0, "", 0, ""}, "Running Statistics Task on T locally"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(hc_RunningTaskTitle(c.facts, rt_texts, nullptr), c.title);
  // Without texts the title is the names alone.
  EXPECT_EQ(hc_RunningTaskTitle(cases[0].facts, nullptr, nullptr), "Cars");
}

} // namespace
