// The assistants' default binning: every number field of the study's topic
// binned by the default strategy (or left unbinned when it has too few
// distinct values), and string fields with too many values ignored.
#include "hcassist.h"

#include "hcaccountant.h"
#include "hcbinner.h"
#include "hcerror.h"
#include "hcfield.h"
#include "hcsetlogic.h"
#include "hcsettings.h"
#include "hcstataccount.h"
#include "hcstatiter.h"
#include "hcstudy.h"

#define HC_IDS_NO_STATISTICS_FOR_BINNING 327

namespace {

struct AbDefaults {
  RWCString strategy = HC_DEFAULT_BINNING_STRATEGY;
  RWCString parameter;
  long min_distinct = HC_DEFAULT_MIN_DISTINCT;
  long bins = HC_DEFAULT_BINS_NUMBER;
  long ignore_above = HC_DEFAULT_IGNORE_IF_MORE;
};

AbDefaults ab_read(HCAppSettings *settings) {
  AbDefaults d;
  if (!settings)
    return d;
  d.strategy = settings->getSetting(HC_KEY_BINNING_STRATEGY, HC_DEFAULT_BINNING_STRATEGY);
  d.parameter = settings->getSetting(HC_KEY_BINNING_PARAMETER, "");
  d.min_distinct = settings->getIntSetting(RWCString(HC_KEY_MIN_DISTINCT), static_cast<long>(HC_DEFAULT_MIN_DISTINCT));
  d.bins = settings->getIntSetting(RWCString(HC_KEY_BINS_NUMBER), static_cast<long>(HC_DEFAULT_BINS_NUMBER));
  d.ignore_above = settings->getIntSetting(RWCString(HC_KEY_IGNORE_IF_MORE), static_cast<long>(HC_DEFAULT_IGNORE_IF_MORE));
  return d;
}

// The strategy failed because the field's statistics hold no number (none
// to be viewed as numbers, or none in any bin's range).
bool ab_no_numbers(HCField &f) {
  const HCError *e = f.getError() ? f.getError()->getRelatedError() : nullptr;
  return e && (e->getErrorId() == HC_ERR_BIN_NOT_NUMERIC || e->getErrorId() == HC_ERR_BIN_NO_VALUES);
}

}  // namespace

void CAssistant::ApplyDefaultBinning(const std::string &field, const std::string &strategy, short bins, long force) {
  if (!AttachStudy()) {
    Message(HC_IDS_NO_ACTIVE_STUDY);
    return;
  }
  HCAccountant *accountant = hc_CurrentAccountant(m_pStudy);
  if (!accountant) {
    Message(HC_IDS_NO_STATISTICS_FOR_BINNING);
    return;
  }
  AbDefaults d = ab_read(m_pStudy->getDefaultSettings());
  const bool explicit_call = bins != 0;
  if (explicit_call)
    d.bins = bins;
  if (!strategy.empty())
    d.strategy = strategy.c_str();
  // A bin count below 1 (a stored setting out of range) would ask the
  // strategy for nothing: the class library's default count serves.
  if (d.bins < 1)
    d.bins = HC_DEFAULT_BINS;
  HCTopic *topic = m_pStudy->getTopic();
  if (!topic)
    return;
  HCTopicIterator walk(*topic, HC_VIEW_SOURCE | HC_VIEW_GENERATED);
  while (!walk.atEnd()) {
    HCField *f = nullptr;
    walk.getNext(f);
    if (!f)
      continue;
    if (!field.empty() && !f->isNamed(field.c_str()))
      continue;
    if (f->isUserDefined() && !explicit_call)
      continue;
    HCStatIterator it;
    it.initialize();
    it.setField(f);
    it.setAccountant(accountant);
    it.setStudy(m_pStudy);
    it.setBeforeBinning(1, 1);
    if (f->getFieldType() == HCFieldNumber) {
      if (f->isBinning() && force != 1)
        continue;
      if (!it.getReadyToStart(0))
        continue;
      if (!explicit_call && it.totalNumberOfPoints() < d.min_distinct) {
        if (f->isBinning())
          f->setBinning(0, nullptr);
        continue;
      }
      if (f->initBinStrategy(d.strategy, d.parameter, static_cast<unsigned long>(d.bins), &it) != 0 &&
          ab_no_numbers(*f))
        f->setBinning(0, nullptr); // bins over no number would all be empty
    } else if (f->getFieldType() == HCFieldString) {
      if (it.getReadyToStart(0) && it.totalNumberOfPoints() > d.ignore_above)
        f->setUsage(HCUsageIgnored, 1);
    }
  }
}
