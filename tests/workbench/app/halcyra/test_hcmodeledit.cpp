// The model, goal and mapping editors' rules: usage texts and codes, the
// model selection list as a sorted drop-down shows it, the fields grid's
// rows and output label, what a changed "Use" cell does, usage requests
// that keep the earlier ones, the goal list with its preselection, and the
// mapping dialog's drop-down lists and the mapping read back from them.
#include "hcmodeledit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hcfield.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcstudy.h"

namespace {

// A study with the fields Age (number), Income (number), Region (string)
// and an internal field Hidden (view 4).
struct MeStudy {
  HCStudyManager study;
  HCTopic *topic = nullptr;
  long age = -1, income = -1, region = -1, hidden = -1;
  MeStudy() {
    topic = study.getTopic();
    topic->generateNumericField(age, "Age", 1, HC_VIEW_SOURCE);
    topic->generateNumericField(income, "Income", 1, HC_VIEW_SOURCE);
    topic->generateStringField(region, "Region", 1, HC_VIEW_GENERATED);
    topic->generateStringField(hidden, "Hidden", 1, HC_VIEW_INTERNAL);
  }
  ~MeStudy() { study.deleteObjects(); }
  HCModel *model(const char *name) {
    HCModel *m = HCModel::create();
    m->setName(name);
    long id = -1;
    EXPECT_EQ(study.addModel(m, id), 0);
    return m;
  }
};

TEST(HcModelEdit, UsageTextsAndCodes) {
  const struct {
    unsigned long usage;
    const char *text;
  } texts[] = {{0, "Input"},         {1, "Output"},        {2, "Ignored"},         {3, "Identifier"},
               {4, "Uninitialized"}, {5, "Uninitialized"}, {255, "Uninitialized"}, {0xFFFFFFFFul, "Uninitialized"}};
  for (const auto &c : texts)
    EXPECT_STREQ(hc_UsageText(c.usage), c.text) << c.usage;
  const struct {
    const char *text;
    int code;
  } codes[] = {{"Input", 0},          {"Output", 1}, {"Ignored", 2}, {"Identifier", 3},
               {"Uninitialized", -1}, {"input", -1}, {"Output ", -1}, {"", -1}};
  for (const auto &c : codes)
    EXPECT_EQ(hc_UsageCode(c.text), c.code) << c.text;
  EXPECT_STREQ(hc_UsageChoices, "Input\nOutput\nIgnored\nIdentifier\n");
}

TEST(HcModelEdit, ModelSelectionList) {
  const struct {
    std::vector<std::string> added;
    std::vector<std::string> shown;
    int selected;
  } cases[] = {
      {{"Zeta", "Alpha"}, {"Alpha", "Zeta"}, 0},
      {{"Alpha", "Zeta"}, {"Alpha", "Zeta"}, 1},
      {{"b", "A", "c"}, {"A", "b", "c"}, 2},
      {{"m2", "M1", "m1"}, {"M1", "m1", "m2"}, 1}, // equal names keep their order
      {{"Only"}, {"Only"}, 0},
      {{}, {}, -1},
  };
  for (const auto &c : cases) {
    int selected = 99;
    EXPECT_EQ(hc_SortedModelNames(c.added, &selected), c.shown);
    EXPECT_EQ(selected, c.selected);
  }
}

TEST(HcModelEdit, ModelRowsInTableOrder) {
  MeStudy s;
  HCModel *zeta = s.model("Zeta");
  HCModel *alpha = s.model("Alpha");
  std::vector<HcModelRow> rows = hc_ModelRows(s.study);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "Zeta");
  EXPECT_EQ(rows[0].id, zeta->getId());
  EXPECT_EQ(rows[1].name, "Alpha");
  EXPECT_EQ(rows[1].id, alpha->getId());
}

TEST(HcModelEdit, FieldRowsAndOutputLabel) {
  MeStudy s;
  HCModel *m = s.model("M");
  // Region asks for a usage code the grid does not know.
  HCFidAndUsageRWGOrderedVector requested;
  requested.insert(HCFidAndUsage{s.region, 5});
  m->setFieldsUsage(requested);
  m->setOutputField(s.income);
  HCINT32Array ids;
  ids.insert(s.age);
  ids.insert(s.income);
  ids.insert(s.region);
  ASSERT_EQ(m->addCandidateForDefaultUsage(ids), 0);
  HcFieldUsageRows rows = hc_FieldUsageRows(*m, s.topic);
  ASSERT_EQ(rows.rows.size(), 3u);
  const struct {
    const char *name, *usage;
    long id;
  } expected[] = {{"Age", "Input", s.age}, {"Income", "Output", s.income}, {"Region", "Uninitialized", s.region}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rows.rows[i].name, expected[i].name);
    EXPECT_EQ(rows.rows[i].usage_text, expected[i].usage);
    EXPECT_EQ(rows.rows[i].id_text, std::to_string(expected[i].id));
  }
  EXPECT_EQ(rows.output_label, "Output Field: Income");
  EXPECT_EQ(rows.output_id, s.income);
  // Without the topic: the rows stay unnamed and uninitialised.
  HcFieldUsageRows bare = hc_FieldUsageRows(*m, nullptr);
  ASSERT_EQ(bare.rows.size(), 3u);
  EXPECT_TRUE(bare.rows[1].name.empty() && bare.rows[1].id_text.empty());
  EXPECT_EQ(bare.rows[1].usage_text, "Uninitialized");
  EXPECT_EQ(bare.output_label, "Output Field: ");
  EXPECT_EQ(bare.output_id, -1);
}

TEST(HcModelEdit, UsageEditKinds) {
  const struct {
    int code;
    unsigned long old_usage;
    long field, output;
    bool known;
    HcUsageEdit edit;
  } cases[] = {
      {0, 0, 7, -1, true, HC_USAGE_UNCHANGED},    // the same usage
      {-1, 0, 7, -1, true, HC_USAGE_UNCHANGED},   // a text that is no usage
      {2, 0, 7, -1, false, HC_USAGE_UNCHANGED},   // a field the topic lost
      {1, 0, 7, -1, true, HC_USAGE_SET_OUTPUT},   // no output yet
      {1, 0, 7, 8, true, HC_USAGE_OUTPUT_TAKEN},  // another field is the output
      {2, 1, 7, 7, true, HC_USAGE_SET},           // the output field given up
      {3, 4, 7, -1, true, HC_USAGE_SET},          // from an unknown code
  };
  for (const auto &c : cases)
    EXPECT_EQ(hc_ClassifyUsageEdit(c.code, c.old_usage, c.field, c.output, c.known), c.edit)
        << c.code << " " << c.old_usage << " " << c.output;
}

TEST(HcModelEdit, RequestsKeepEarlierChanges) {
  MeStudy s;
  HCModel *m = s.model("M");
  ASSERT_EQ(hc_RequestFieldUsage(*m, s.age, HCUsageIgnored), 0);
  ASSERT_EQ(hc_RequestFieldUsage(*m, s.region, HCUsageIdentifier), 0);
  ASSERT_EQ(hc_RequestFieldUsage(*m, s.age, HCUsageInput), 0); // replaces, does not add
  HCFidAndUsageRWGOrderedVector requested;
  m->getFieldsUsage(requested, 0);
  ASSERT_EQ(requested.entries(), 2u);
  EXPECT_EQ(requested(0), (HCFidAndUsage{s.age, HCUsageInput}));
  EXPECT_EQ(requested(1), (HCFidAndUsage{s.region, HCUsageIdentifier}));
}

TEST(HcModelEdit, GoalChoicesAndPreselection) {
  MeStudy s;
  // Every view (mask 7) is listed, in slot order.
  long chosen = 0;
  std::vector<HcGoalChoice> all = hc_GoalChoices(*s.topic, s.income, &chosen);
  std::vector<std::string> names;
  for (const HcGoalChoice &c : all)
    names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Age", "Income", "Region", "Hidden"}));
  EXPECT_EQ(chosen, s.income);
  // Without a model output: the field whose own usage is output.
  long region = s.region;
  s.topic->setFieldUsage(region, HCUsageOutput);
  hc_GoalChoices(*s.topic, -1, &chosen);
  EXPECT_EQ(chosen, s.region);
  // The model's output wins over the field's usage.
  hc_GoalChoices(*s.topic, s.age, &chosen);
  EXPECT_EQ(chosen, s.age);
  s.topic->setFieldUsage(region, HCUsageInput);
  hc_GoalChoices(*s.topic, -1, &chosen);
  EXPECT_EQ(chosen, -1);
  // Fields left out (those only result tables carry) are not offered,
  // unless one is the model's goal already.
  struct Case {
    long output;
    std::vector<std::string> names;
  };
  for (const Case &c : {Case{-1, {"Age", "Region"}}, Case{s.income, {"Age", "Income", "Region"}}}) {
    names.clear();
    for (const HcGoalChoice &g : hc_GoalChoices(*s.topic, c.output, &chosen, {s.income, s.hidden}))
      names.push_back(g.name);
    EXPECT_EQ(names, c.names) << c.output;
  }
}

TEST(HcModelEdit, MappingChoiceLists) {
  MeStudy s;
  const std::string base = "Age\nIncome\nRegion\n"; // Hidden (view 4) is not offered
  const std::string with_unknown = base + "Unknown\n";
  struct Case {
    std::vector<long> mapping;
    size_t rows;
    std::vector<std::string> values;
    std::vector<std::string> lists;
  } cases[] = {
      {{s.age, s.income, s.region}, 3, {"Age", "Income", "Region"}, {base, base, base}},
      {{s.age}, 3, {"Age", "Unknown", "Unknown"}, {base, with_unknown, with_unknown}},
      {{s.age, 99, s.region}, 3, {"Age", "Unknown", "Region"}, {base, with_unknown, with_unknown}},
      {{}, 1, {"Unknown"}, {with_unknown}},
      {{s.age, s.income}, 0, {}, {}},
  };
  for (const Case &c : cases) {
    HCINT32Array mapping;
    for (long id : c.mapping)
      mapping.insert(static_cast<INT32>(id));
    HcMappingCells cells = hc_MappingCells(*s.topic, mapping, c.rows, "Unknown");
    std::vector<std::string> values, lists;
    for (const HcMappingCell &cell : cells.cells) {
      values.push_back(cell.value);
      lists.push_back(cell.choices);
    }
    EXPECT_EQ(values, c.values) << c.rows << " rows, " << c.mapping.size() << " entries";
    EXPECT_EQ(lists, c.lists) << c.rows << " rows, " << c.mapping.size() << " entries";
    EXPECT_EQ(cells.choices, c.lists.empty() || c.lists.back() == base ? base : with_unknown);
  }
}

TEST(HcModelEdit, MappingFromChosenNames) {
  MeStudy s;
  HCField *income = nullptr;
  ASSERT_EQ(s.topic->getField(s.income, income), 0);
  income->addSynonym("Salary");
  const struct {
    std::vector<std::string> values;
    long missing;
    std::vector<long> ids;
  } cases[] = {
      {{"Age", "Income", "Region"}, -1, {s.age, s.income, s.region}},
      {{"Region", "Salary"}, -1, {s.region, s.income}}, // a synonym names its field
      {{"Age", "Unknown", "Region"}, 1, {}},
      {{"age"}, 0, {}}, // names are compared byte for byte
      {{}, -1, {}},
  };
  for (const auto &c : cases) {
    HCINT32Array out;
    EXPECT_EQ(hc_MappingFromValues(*s.topic, c.values, out), c.missing);
    if (c.missing != -1)
      continue;
    std::vector<long> ids;
    for (unsigned i = 0; i < out.entries(); ++i)
      ids.push_back(out(i));
    EXPECT_EQ(ids, c.ids);
  }
}

} // namespace
