// The Edit Task and Tasks dialogs' plain logic: rows per kind, Input
// entries, which entry a text selects (the exact one before a prefix), the
// next free model name, the duplicate-table check, and the grid's texts.
#include "hctaskedit.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

TEST(HcTaskEdit, EachKindShowsItsRows) {
  const struct {
    int kind;
    unsigned rows;
  } cases[] = {
      {HC_TASK_DISCOVERY, HC_ROW_INPUT | HC_ROW_MODEL},
      {HC_TASK_UNDERSTANDING, HC_ROW_MODEL | HC_ROW_OUTPUT},
      {HC_TASK_EVALUATION, HC_ROW_INPUT | HC_ROW_MODEL | HC_ROW_OUTPUT | HC_ROW_SUMMARY | HC_ROW_ERROR_PROFILE |
                               HC_ROW_THRESHOLD},
      {HC_TASK_PREDICTION, HC_ROW_INPUT | HC_ROW_MODEL | HC_ROW_OUTPUT | HC_ROW_THRESHOLD},
      {-1, 0},
      {4, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(hc_TaskRows(c.kind), c.rows) << c.kind;
}

TEST(HcTaskEdit, AnEntryIsFoundExactlyBeforeByItsBeginning) {
  // The Input box as sorted: '2' comes before ':'.
  const std::vector<std::string> input = {"Cars2:1", "Cars:1", "Cars:2", "Trucks:1"};
  const std::vector<std::string> tables = {"Cars", "Cars2", "Results"};
  const struct {
    const std::vector<std::string> *entries;
    const char *text;
    bool input_box, empty_first;
    int at;
  } cases[] = {
      {&input, "Cars", true, true, 1},      // a new table's first sample, not Cars2:1
      {&input, "Cars:2", true, true, 2},    // a remembered entry
      {&input, "cars:2", true, true, 2},    // letter case ignored
      {&input, "Cars2", true, true, 0},
      {&input, "Tr", true, true, 3},        // a beginning when nothing else
      {&input, "Boats", true, true, -1},
      {&input, "", true, true, 0},          // Input and Model: the first entry
      {&tables, "", false, false, -1},      // output boxes: none
      {&tables, "Cars", false, false, 0},   // exact before Cars2
      {&tables, "Cars2", false, false, 1},
      {&tables, "Res", false, false, 2},
  };
  for (const auto &c : cases)
    EXPECT_EQ(hc_SelectEntry(*c.entries, c.text, c.input_box, c.empty_first), c.at) << c.text;
  EXPECT_EQ(hc_InputEntry("Cars", 3), "Cars:3");
}

bool te_taken(const std::string &name, void *context) {
  return static_cast<std::set<std::string> *>(context)->count(name) != 0;
}

TEST(HcTaskEdit, ANewModelTakesTheFirstFreeName) {
  const struct {
    std::set<std::string> taken;
    const char *base, *name;
  } cases[] = {
      {{}, "Discovery", "Discovery"},
      {{"Discovery"}, "Discovery", "Discovery 1"},
      {{"Discovery", "Discovery 1"}, "Discovery", "Discovery 2"},
      {{"Discovery", "Discovery 2"}, "Discovery", "Discovery 1"},
      {{"Discovery"}, "Evaluation", "Evaluation"},
  };
  for (auto c : cases)
    EXPECT_EQ(hc_NextFreeName(c.base, te_taken, &c.taken), c.name);
}

TEST(HcTaskEdit, DuplicateTablesAreFound) {
  const struct {
    long input, output, summary;
    bool duplicate;
  } cases[] = {
      {1, 2, 3, false}, {1, 1, 3, true},   {1, 2, 1, true},    {1, 2, 2, true},
      {-1, 2, 2, true}, {-1, -1, -1, false}, {1, 2, -1, false}, {-1, 2, -1, false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(hc_DuplicateTables(c.input, c.output, c.summary), c.duplicate)
        << c.input << " " << c.output << " " << c.summary;
}

TEST(HcTaskEdit, GridTexts) {
  EXPECT_EQ(hc_TaskInputText("Customers", 0x5), "Customers:1:3");
  EXPECT_EQ(hc_TaskInputText("T", 0x3), "T:1:2");
  EXPECT_EQ(hc_TaskInputText("T", 0x8000), "T:16");
  EXPECT_EQ(hc_TaskInputText("T", 0), "T");
  EXPECT_EQ(hc_LowestSample(0x6), 1);
  EXPECT_EQ(hc_LowestSample(0), -1);
  EXPECT_EQ(hc_LowestSample(0x8000), 15);
  EXPECT_STREQ(hc_TaskTypeText(0x101), "Predict");
  EXPECT_STREQ(hc_TaskTypeText(0x201), "Evaluate");
  EXPECT_STREQ(hc_TaskTypeText(0x301), "Understand");
  EXPECT_STREQ(hc_TaskTypeText(0x401), "Discover");
  EXPECT_STREQ(hc_TaskTypeText(0x501), "");
  EXPECT_STREQ(hc_TaskStatusText(0), "To Do");
  EXPECT_STREQ(hc_TaskStatusText(3), "Aborted");
  EXPECT_STREQ(hc_TaskStatusText(4), "Error");
  EXPECT_EQ(hc_TaskStatusText(5), nullptr);
  EXPECT_EQ(hc_TaskStatusText(-1), nullptr);
}

} // namespace
