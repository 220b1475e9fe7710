/* hctablespec.h - the sample arithmetic of the table specification
 * dialog, without its window: the percentage of a table left for an
 * evaluation once the samples a discovery task trained on are taken, and
 * the sample an evaluation of p percent uses (found, appended, or the
 * table's sample list replaced).
 *
 * Percentages are whole numbers; a sample's share is its ratio x 100. The
 * used share sums the trained samples' shares, truncated toward zero after
 * each addition (a share a rounding error below a whole number counts as
 * that number). A sample matches p when its share is within 1e-6 of p
 * (0.3 x 100 is not exactly 30). A table holds at most 16 samples (the
 * width of a task's sample mask).
 */
#ifndef HCTABLESPEC_H
#define HCTABLESPEC_H

#include <vector>

#define HC_SAMPLES_MOST 16

/* The share of the samples whose bits are in mask (bit i: sample i). */
int hc_SpecUsedPercent(const std::vector<double> &ratios, unsigned mask);
/* What the dialog shows: 100 when the used share is 100 or more, else the
 * rest of the table. */
int hc_SpecShownPercent(const std::vector<double> &ratios, unsigned mask);

enum HcSampleAction {
  HC_SAMPLE_USE = 0,     /* sample index exists with the share p */
  HC_SAMPLE_APPEND = 1,  /* append ratio as sample index */
  HC_SAMPLE_REPLACE = 2, /* the list becomes the single sample ratio (index 0) */
  HC_SAMPLE_REFUSED = 3  /* p outside 1..100, or no room for another sample */
};

struct HcSampleChoice {
  HcSampleAction action = HC_SAMPLE_REFUSED;
  int index = -1;
  double ratio = 0.0;
  /* The task's sample mask: the one sample used (0 when refused). */
  unsigned mask() const { return index >= 0 && index < HC_SAMPLES_MOST ? 1u << index : 0u; }
};

/* The sample an evaluation of p percent of a table with these sample
 * ratios uses. */
HcSampleChoice hc_SpecChooseSample(const std::vector<double> &ratios, int p);

/* The list after a choice (unchanged for USE and REFUSED). */
std::vector<double> hc_SpecApplyChoice(const std::vector<double> &ratios, const HcSampleChoice &choice);

#endif
