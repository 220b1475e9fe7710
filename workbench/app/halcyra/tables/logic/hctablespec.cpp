// Sample arithmetic of the table specification dialog.
#include "hctablespec.h"

#include <cmath>

namespace {

constexpr double kTsTolerance = 1e-6;

// A share truncated toward zero; a share a rounding error below a whole
// number (0.29 x 100 is 28.999...) counts as that number.
double ts_trunc(double share) { return std::trunc(share + kTsTolerance); }

} // namespace

// Truncating after each addition drops the fractions as they come: two samples of 0.125 give 12,
// then 24, not 25. Stopping at HC_SAMPLES_MOST keeps the shift within a 16-bit mask; ratios past
// it are ignored.
int hc_SpecUsedPercent(const std::vector<double> &ratios, unsigned mask) {
  double used = 0;
  for (size_t i = 0; i < ratios.size() && i < HC_SAMPLES_MOST; ++i)
    if (mask & (1u << i))
      used = ts_trunc(used + ratios[i] * 100.0);
  return static_cast<int>(used);
}

int hc_SpecShownPercent(const std::vector<double> &ratios, unsigned mask) {
  int used = hc_SpecUsedPercent(ratios, mask);
  return used >= 100 ? 100 : 100 - used;
}

HcSampleChoice hc_SpecChooseSample(const std::vector<double> &ratios, int p) {
  HcSampleChoice choice;
  if (p < 1 || p > 100)
    return choice;
  double used = 0;
  for (size_t i = 0; i < ratios.size(); ++i) {
    if (std::fabs(ratios[i] * 100.0 - p) < kTsTolerance) {
      choice.action = HC_SAMPLE_USE;
      choice.index = static_cast<int>(i);
      choice.ratio = ratios[i];
      return choice;
    }
    used = ts_trunc(used + ratios[i] * 100.0);
  }
  choice.ratio = p * 0.01;
  // used covers the whole list here, not a mask. With one sample of 0.6, p = 40 comes to exactly
  // 100 and is appended as index 1, while p = 41 replaces the list. Testing this before the room
  // check lets a full list of 16 still be replaced.
  if (p + used > 100) {
    choice.action = HC_SAMPLE_REPLACE;
    choice.index = 0;
  } else if (ratios.size() < HC_SAMPLES_MOST) {
    choice.action = HC_SAMPLE_APPEND;
    choice.index = static_cast<int>(ratios.size());
  } else {
    // Action and index still hold their refused defaults; just the ratio set above has to be taken
    // back.
    choice.ratio = 0.0;
  }
  return choice;
}

std::vector<double> hc_SpecApplyChoice(const std::vector<double> &ratios, const HcSampleChoice &choice) {
  std::vector<double> out = ratios;
  if (choice.action == HC_SAMPLE_APPEND)
    out.push_back(choice.ratio);
  else if (choice.action == HC_SAMPLE_REPLACE)
    out.assign(1, choice.ratio);
  return out;
}
