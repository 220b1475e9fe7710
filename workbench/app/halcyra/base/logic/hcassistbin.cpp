// The assistants' default binning: every number field of the study's topic
// binned by the default strategy (or left unbinned when it has too few
// distinct values), and string fields with too many values ignored; asked
// first when that would make a learnt model forget.
#include "hcassist.h"

#include "hcassistant.h"
#include "hcassistops.h"
#include "hcaccountant.h"
#include "hcbinner.h"
#include "hcerror.h"
#include "hcfield.h"
#include "hcsetlogic.h"
#include "hcsettings.h"
#include "hcstataccount.h"
#include "hcstatiter.h"
#include "hcstudy.h"
#include "hcmodelobj.h"

#include <set>
#include <vector>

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

// One pass over the topic's fields as the default binning treats them:
// with apply, each field is binned (or ignored); without, only the names
// of the fields it would change are gathered.
void ab_walk(HCStudyManager &study, HCAccountant *accountant, const AbDefaults &d, const std::string &field,
             bool explicit_call, long force, bool apply, std::vector<HCField *> *changed) {
  HCTopic *topic = study.getTopic();
  if (!topic)
    return;
  // A walk over every field leaves out the columns only tasks' result
  // tables carry; a field named is binned whatever it is.
  const std::set<long> results = field.empty() ? hc_resultOnlyFields(study) : std::set<long>();
  HCTopicIterator walk(*topic, HC_VIEW_SOURCE | HC_VIEW_GENERATED);
  while (!walk.atEnd()) {
    HCField *f = nullptr;
    walk.getNext(f);
    if (!f || results.count(f->getId()))
      continue;
    if (!field.empty() && !f->isNamed(field.c_str()))
      continue;
    if (f->isUserDefined() && !explicit_call)
      continue;
    HCStatIterator it;
    it.initialize();
    it.setField(f);
    it.setAccountant(accountant);
    it.setStudy(&study);
    it.setBeforeBinning(1, 1);
    bool changes = false;
    if (f->getFieldType() == HCFieldNumber) {
      if (f->isBinning() && force != 1)
        continue;
      if (!it.getReadyToStart(0))
        continue;
      if (!explicit_call && it.totalNumberOfPoints() < d.min_distinct) {
        changes = f->isBinning();
        if (apply && changes)
          f->setBinning(0, nullptr);
      } else {
        changes = true;
        if (apply)
          if (f->initBinStrategy(d.strategy, d.parameter, static_cast<unsigned long>(d.bins), &it) != 0 &&
              ab_no_numbers(*f))
            f->setBinning(0, nullptr); // bins over no number would all be empty
      }
    } else if (f->getFieldType() == HCFieldString) {
      if (it.getReadyToStart(0) && it.totalNumberOfPoints() > d.ignore_above) {
        changes = f->getUsage() != HCUsageIgnored;
        if (apply)
          f->setUsage(HCUsageIgnored, 1);
      }
    }
    if (changes && changed)
      changed->push_back(f);
  }
}

// The question to ask before binning the fields changed makes a learnt
// model forget; empty when no learnt model of the study learnt any of them.
std::string ab_forgetting_question(HCStudyManager &study, const std::vector<HCField *> &changed) {
  std::string models, fields;
  int count = 0;
  HCStudyIterator it(study, HC_TYPE_MODEL);
  for (HCModel *model = nullptr; it.getNextModel(model) == 0 && model; model = nullptr) {
    bool hit = false;
    for (HCField *f : changed)
      if (model->isLearntFrom(f->getId())) {
        hit = true;
        std::string name = std::string("'") + f->getName().data() + "'";
        if (fields.find(name) == std::string::npos)
          fields += (fields.empty() ? "" : ", ") + name;
      }
    if (hit) {
      models += (models.empty() ? "'" : ", '") + std::string(model->getName().data()) + "'";
      ++count;
    }
  }
  if (models.empty())
    return std::string();
  const bool one = count == 1;
  return "Binning the fields again changes " + fields + ", which " + (one ? "model " : "models ") + models +
         " learnt: " + (one ? "the model forgets what it learnt, and its files are"
                            : "the models forget what they learnt, and their files are") +
         " removed when the study is saved. Bin the fields again?";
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
  // A learnt model is never made to forget without the user's word: when
  // the binning would change a field it learnt, the user is asked first,
  // and without a Yes nothing is binned.
  std::vector<HCField *> changed;
  ab_walk(*m_pStudy, accountant, d, field, explicit_call, force, false, &changed);
  std::string question = ab_forgetting_question(*m_pStudy, changed);
  if (!question.empty()) {
    const HcAssistantOpsHost &ops = hc_AssistantOpsHost();
    if (!ops.ask_text || !ops.ask_text(HC_IDS_BINNING_FORGETS_MODEL, question, ops.context))
      return;
  }
  ab_walk(*m_pStudy, accountant, d, field, explicit_call, force, true, nullptr);
}
