// The table specification dialog's sample arithmetic: the percentage shown
// for a table after a discovery task trained on some of its samples, and
// the sample an evaluation of p percent uses, worked out by hand.
#include "hctablespec.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(HcTableSpec, ShownPercentIsWhatTheTrainingLeft) {
  const struct {
    std::vector<double> ratios;
    unsigned mask;
    int used, shown;
  } cases[] = {
      {{0.7, 0.3}, 0x1, 70, 30},
      {{0.7, 0.3}, 0x3, 100, 100},
      {{0.29, 0.71}, 0x1, 29, 71},        // 28.999... counts as 29
      {{0.5, 0.25, 0.25}, 0x6, 50, 50},
      {{0.333, 0.333, 0.334}, 0x7, 99, 1}, // each share truncated
      {{1.0}, 0x0, 0, 100},                // no discovery task
      {{0.6, 0.6}, 0x3, 120, 100},         // over the whole table
      {{}, 0x1, 0, 100},                   // no samples
      {{0.5}, 0x2, 0, 100},                // a bit past the list
  };
  for (const auto &c : cases) {
    EXPECT_EQ(hc_SpecUsedPercent(c.ratios, c.mask), c.used) << c.mask;
    EXPECT_EQ(hc_SpecShownPercent(c.ratios, c.mask), c.shown) << c.mask;
  }
}

TEST(HcTableSpec, TheSampleOfAnEvaluationIsFoundAppendedOrReplaces) {
  std::vector<double> sixteen(16, 0.05);
  const struct {
    std::vector<double> ratios;
    int p;
    HcSampleAction action;
    int index;
    double ratio;
    std::vector<double> after;
  } cases[] = {
      // Trained on 0.7: 30 is not there; 70 + 30 is not above 100.
      {{0.7}, 30, HC_SAMPLE_APPEND, 1, 0.3, {0.7, 0.3}},
      // The next OK finds the 0.3 appended before (0.3 x 100 != 30).
      {{0.7, 0.3}, 30, HC_SAMPLE_USE, 1, 0.3, {0.7, 0.3}},
      {{0.7, 0.3}, 70, HC_SAMPLE_USE, 0, 0.7, {0.7, 0.3}},
      // A full table and no discovery task: the list is replaced.
      {{1.0}, 100, HC_SAMPLE_USE, 0, 1.0, {1.0}},
      {{0.5, 0.5}, 100, HC_SAMPLE_REPLACE, 0, 1.0, {1.0}},
      {{0.6, 0.3}, 20, HC_SAMPLE_REPLACE, 0, 0.2, {0.2}},
      {{0.6, 0.3}, 10, HC_SAMPLE_APPEND, 2, 0.1, {0.6, 0.3, 0.1}},
      {{}, 40, HC_SAMPLE_APPEND, 0, 0.4, {0.4}},
      // Never a seventeenth sample.
      {sixteen, 15, HC_SAMPLE_REFUSED, -1, 0.0, sixteen},
      {sixteen, 5, HC_SAMPLE_USE, 0, 0.05, sixteen},
      // Bad percentages.
      {{0.7}, 0, HC_SAMPLE_REFUSED, -1, 0.0, {0.7}},
      {{0.7}, 101, HC_SAMPLE_REFUSED, -1, 0.0, {0.7}},
      {{0.7}, -5, HC_SAMPLE_REFUSED, -1, 0.0, {0.7}},
  };
  for (const auto &c : cases) {
    HcSampleChoice got = hc_SpecChooseSample(c.ratios, c.p);
    EXPECT_EQ(got.action, c.action) << c.p;
    EXPECT_EQ(got.index, c.index) << c.p;
    EXPECT_NEAR(got.ratio, c.ratio, 1e-12) << c.p;
    EXPECT_EQ(got.mask(), c.index >= 0 ? 1u << c.index : 0u) << c.p;
    std::vector<double> after = hc_SpecApplyChoice(c.ratios, got);
    ASSERT_EQ(after.size(), c.after.size()) << c.p;
    for (size_t i = 0; i < after.size(); ++i)
      EXPECT_NEAR(after[i], c.after[i], 1e-12) << c.p;
  }
}

TEST(HcTableSpec, RepeatedOksAppendOneSampleOnly) {
  std::vector<double> ratios = {0.7};
  for (int ok = 0; ok < 5; ++ok)
    ratios = hc_SpecApplyChoice(ratios, hc_SpecChooseSample(ratios, 30));
  EXPECT_EQ(ratios.size(), 2u);
}

} // namespace
