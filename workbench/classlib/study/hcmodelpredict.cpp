// HCModel applied to examples (hcmodelobj.h): batch prediction into result
// columns, the prediction of one case with its explanation rows, and the
// evaluation of an example against its known output. Every operation reads
// the engine's prediction table after a run (hcrb32.h).
#include "hcmodelobj.h"

#include "hcexample.h"
#include "hcfield.h"
#include "hclds.h"
#include "hcstudy.h"

#include "hcmem.h"
#include "rwerr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// A criterion in this state is shown as "V" in the result columns and explanation rows, and it is
// what lets a conclusion into an explanation. In any other state it counts as not verified.
constexpr int16_t kVerifiedState = 4;
// The comparison is strict: a premise with a co-count of 51 is marked as required, one with
// exactly 50 only as maybe.
constexpr long kRequiredReliability = 50;
constexpr unsigned kValueLabelMax = 99;

// The explanation columns, in row order.
struct PrdWhyColumn {
    const char *name;
    HCFieldType type;
};
// The order is a contract: explainPrediction fills the row by index 0 to 6, and createWhyLds maps
// the table in the same order. Moving a column here means changing those indexes too.
constexpr PrdWhyColumn kWhyColumns[] = {
    {"ID_Example", HCFieldNumber},   {"why_Output", HCFieldString}, {"why_Input", HCFieldString},
    {"why_Conjunction", HCFieldNumber}, {"why_Impact", HCFieldNumber}, {"why_Required", HCFieldString},
    {"why_State", HCFieldString},
};
constexpr unsigned kWhyColumnCount = sizeof kWhyColumns / sizeof kWhyColumns[0];

// The explanation fields of the topic, made where missing.
void prd_whyFields(HCTopic &topic, long ids[kWhyColumnCount])
{
    // ids[i] belongs to kWhyColumns[i], so callers can use the position in place of the column
    // name.
    for (unsigned i = 0; i < kWhyColumnCount; ++i)
        ids[i] = topic.createField(kWhyColumns[i].name, HC_VIEW_INTERNAL, kWhyColumns[i].type, HCUsageIgnored);
}

// ---- explanation entries ----

enum PrdWhyKind : short { WhyEnd = 0, WhyRequired = 1, WhyMaybe = 2, WhyConclusion = 3 };

// One criterion taking part in one engine entry. An engine entry with several criteria yields
// several of these, all with the same impact and conjunction.
struct PrdWhyEntry {
    short kind;
    // Nonzero when the criterion was in the verified state in the engine's current run, so the
    // list must be built before the engine runs again.
    int verified;
    // The entry's weight cut toward zero, so 37.9 becomes 37 and -2.7 becomes -2; it is also the
    // sort key of the finished list.
    long impact;
    // The id that ties together the criteria of one engine entry; 0 when the entry has a single
    // criterion or no id was found.
    long conjunction;
    long input;
};

// The entries of one predicted criterion, in an hcAlloc block that ends
// with an entry of kind 0. A failed allocation frees what was taken.
class PrdWhyList {
public:
    PrdWhyList() = default;
    // The list owns two raw blocks which its destructor frees; a copy would free them a second
    // time.
    PrdWhyList(const PrdWhyList &) = delete;
    PrdWhyList &operator=(const PrdWhyList &) = delete;
    ~PrdWhyList()
    {
        if (entries_)
            hcFree(entries_);
        if (items_)
            hcFree(items_);
    }
    // Builds the list of the agent; false when memory ran out.
    bool build(HCModelHandle model, uint32_t agent);
    const PrdWhyEntry *entries() const { return entries_; }
    // Leaves out the closing entry.
    unsigned count() const { return count_; }

private:
    bool push(const PrdWhyEntry &e);
    bool roomForItems(long n);
    long conjunctionOf(HCFieldTable *fields, const HCEntryItem *elements, long items);
    void readList(HCModelHandle model, uint32_t agent, bool premise, uint32_t j);
    bool readWholeList(HCModelHandle model, uint32_t agent, bool premise);
    void explainEntry(HCModelHandle model, bool premise, const HCEntryItem *elements, uint32_t length, bool counts,
                      double weight, int32_t coCount);

    // Null until the first push; from then on entries_[count_] is the zeroed closing entry.
    PrdWhyEntry *entries_ = nullptr;
    unsigned count_ = 0;
    unsigned capacity_ = 0;
    // Scratch buffer for readList, kept from one entry to the next and only ever grown;
    // readWholeList does not use it.
    HCEntryItem *items_ = nullptr;
    long itemRoom_ = 0;
    // Set once an allocation in push or roomForItems fails and never reset: the loops stop on it
    // and build then returns false.
    bool failed_ = false;
};

// Appends an entry and closes the list again behind it, so the list is terminated after every
// successful call.
bool PrdWhyList::push(const PrdWhyEntry &e)
{
    // One slot stays free for the closing entry.
    if (count_ + 1 >= capacity_) {
        unsigned grown = capacity_ + 10;
        void *p = entries_ ? hcRealloc(entries_, static_cast<long>(grown * sizeof(PrdWhyEntry)))
                           : hcAlloc(static_cast<long>(grown * sizeof(PrdWhyEntry)));
        if (!p) {
            failed_ = true;
            return false;
        }
        // Assigned only after the check, so a failed reallocation leaves the old block in entries_
        // for the destructor to free.
        entries_ = static_cast<PrdWhyEntry *>(p);
        memset(entries_ + capacity_, 0, (grown - capacity_) * sizeof(PrdWhyEntry));
        capacity_ = grown;
    }
    entries_[count_++] = e;
    entries_[count_] = PrdWhyEntry{};
    return true;
}

bool PrdWhyList::roomForItems(long n)
{
    if (n <= itemRoom_)
        return true;
    void *p = items_ ? hcRealloc(items_, n * static_cast<long>(sizeof(HCEntryItem)))
                     : hcAlloc(n * static_cast<long>(sizeof(HCEntryItem)));
    if (!p) {
        failed_ = true;
        return false;
    }
    items_ = static_cast<HCEntryItem *>(p);
    itemRoom_ = n;
    return true;
}

// Asks the engine's field table for the conjunction made of the entry's criteria. Having none is
// no error: the result is 0 and the row's conjunction column stays empty.
long PrdWhyList::conjunctionOf(HCFieldTable *fields, const HCEntryItem *elements, long items)
{
    if (items <= 1)
        return 0;
    // One id more than there are criteria, for the closing 0: three criteria take 16 bytes.
    auto *ids = static_cast<uint32_t *>(hcAlloc((items + 1) * 4));
    if (!ids)
        return 0;
    for (long i = 0; i < items; ++i)
        ids[i] = static_cast<uint32_t>(elements[i].value);
    ids[items] = 0;
    uint32_t conjunction = 0;
    if (hc_dtConjunctionGetId(fields, ids, static_cast<uint32_t>(items), &conjunction) != 0)
        conjunction = 0;
    hcFree(ids);
    return static_cast<long>(conjunction);
}

// Reads a single entry in two calls: the first, without a buffer, only gets the length, the second
// fetches the elements. An entry that cannot be read is passed over without failing the list.
void PrdWhyList::readList(HCModelHandle model, uint32_t agent, bool premise, uint32_t j)
{
    const int list = premise ? HCRB_LIST_PREMISE : HCRB_LIST_CONTRIBUTION;
    uint32_t length = 0;
    // explainEntry takes two elements off the length to get the number of criteria, so a shorter
    // entry has nothing to explain.
    if (HCCriterionGetEntry(model, agent, list, j, nullptr, 0, &length) != 0 || length < 2)
        return;
    if (!roomForItems(static_cast<long>(length) + 2))
        return;
    // Clears the whole buffer, since it may still hold the elements of a longer entry read before.
    memset(items_, 0, static_cast<size_t>(itemRoom_) * sizeof(HCEntryItem));
    if (HCCriterionGetEntry(model, agent, list, j, items_, static_cast<uint32_t>(itemRoom_), &length) != 0)
        return;
    double weight = 0.0;
    int32_t coCount = 0;
    const bool counts = HCCriterionGetEntryCounts(model, agent, list, j, &weight, &coCount) == 0;
    explainEntry(model, premise, items_, length, counts, weight, coCount);
}

// Turns one engine entry into list entries, one for each criterion that counts. Both ways of
// reading end here, so an entry is explained alike whether it came from readWholeList or readList.
void PrdWhyList::explainEntry(HCModelHandle model, bool premise, const HCEntryItem *elements, uint32_t length,
                              bool counts, double weight, int32_t coCount)
{
    // The length includes two elements besides the criteria: a length of 5 means 3 criteria.
    long items = static_cast<long>(length) - 2;
    long impact = 0, reliability = 0;
    // Without counts the impact and the reliability stay 0, so a premise entry is still listed,
    // but as maybe and with impact 0.
    if (counts) {
        impact = static_cast<long>(std::trunc(weight));
        reliability = coCount;
    }
    long conjunction = conjunctionOf(model->fields, elements, items);
    // Remembers where this entry's criteria begin, so that they can be taken back together below.
    unsigned first = count_;
    bool anyVerified = false;
    for (long i = 0; i < items + 2; ++i) {
        int32_t kind = elements[i].kind;
        // The two lists end differently: a contribution is read up to its end mark, at the latest
        // through the whole length, while a premise stops before its last two elements.
        if (!premise && kind == HCRB_ITEM_END)
            break;
        if (premise && i >= items)
            break;
        // The mark of a plain first criterion differs between the lists; negated and following
        // criteria are marked alike in both. Elements of other kinds give no row.
        bool counted = kind == HCRB_ITEM_NEXT || kind == HCRB_ITEM_NEXT_NOT || kind == HCRB_ITEM_FIRST_NOT ||
                       kind == (premise ? HCRB_ITEM_FIRST_PREMISE : HCRB_ITEM_FIRST_CONTRIBUTION);
        if (!counted)
            continue;
        // An agent the engine knows to be without a state is not loaded.
        int16_t state = 0;
        // A state that cannot be read counts as not verified and does not stop the explanation.
        bool verified = HCCriterionMayHaveState(model, elements[i].value) != 0 &&
                        HCCriterionGetState(model, elements[i].value, &state) == 0 && state == kVerifiedState;
        anyVerified = anyVerified || verified;
        short k = premise ? (reliability > kRequiredReliability ? WhyRequired : WhyMaybe) : WhyConclusion;
        if (!push(PrdWhyEntry{k, verified ? 1 : 0, impact, conjunction, static_cast<long>(elements[i].value)}))
            return;
    }
    // A conclusion explains only where one of its criteria holds.
    if (!premise && !anyVerified) {
        // Takes the criteria of this entry back by resetting the count: with 4 entries before it
        // and 3 pushed, the count returns to 4 and slot 4 becomes the closing entry again.
        count_ = first;
        if (entries_)
            entries_[count_] = PrdWhyEntry{};
    }
}

// Returns false only when the engine could not deliver the list, and then before anything was
// pushed, so that build can read the same list entry by entry without duplicates. Running out of
// memory in push shows in failed_ instead.
bool PrdWhyList::readWholeList(HCModelHandle model, uint32_t agent, bool premise)
{
    const int list = premise ? HCRB_LIST_PREMISE : HCRB_LIST_CONTRIBUTION;
    std::vector<HCEntryRead> entries;
    std::vector<HCEntryItem> elements;
    if (HCCriterionReadEntries(model, agent, list, entries, elements) != 0)
        return false;
    for (size_t j = 0; j < entries.size() && !failed_; ++j) {
        const HCEntryRead &e = entries[j];
        // The elements of all entries lie in one shared vector; e.first is where this entry's part
        // begins.
        explainEntry(model, premise, elements.data() + e.first, e.length, e.counted != 0, e.weight, e.coCount);
    }
    return true;
}

// Collects premises first, then conclusions, and sorts them by impact. Meant to be called once on
// a new list.
bool PrdWhyList::build(HCModelHandle model, uint32_t agent)
{
    // Pushing an empty entry forces the first allocation, so entries() is not null even for a
    // criterion with nothing to explain.
    if (!push(PrdWhyEntry{}))
        return false;
    count_ = 0; // the block exists and holds its closing entry
    uint32_t premises = 0, conclusions = 0;
    // When the engine cannot give the counts the list stays empty, which is a valid result: the
    // prediction then has no explanation rows.
    if (HCCriterionGetEntryCount(model, agent, HCRB_LIST_PREMISE, &premises) != 0 ||
        HCCriterionGetEntryCount(model, agent, HCRB_LIST_CONTRIBUTION, &conclusions) != 0)
        return true;
    // Each list is read whole in one walk; a damaged record is read entry
    // by entry, as far as it goes.
    if (!readWholeList(model, agent, true))
        for (uint32_t j = 0; j < premises && !failed_; ++j)
            readList(model, agent, true, j);
    if (!failed_ && !readWholeList(model, agent, false))
        for (uint32_t j = 0; j < conclusions && !failed_; ++j)
            readList(model, agent, false, j);
    if (failed_)
        return false;
    // Highest impact first. The sort is stable, so among equal impacts premises stay ahead of
    // conclusions and the criteria of one entry keep their order.
    std::stable_sort(entries_, entries_ + count_,
                     [](const PrdWhyEntry &a, const PrdWhyEntry &b) { return a.impact > b.impact; });
    return true;
}

} // namespace

// ---- running the engine ----

int HCModel::runEngine(uint32_t expected)
{
    // The callers report a failed run with setKernelError, which should then show this run's error
    // and not one left from an earlier call.
    hcrb_ResetLastError();
    // input_ must already hold the example, so mapExToCriteria comes first. expected is the
    // criterion known to be right, or 0 when the engine is only to predict.
    return HCPredictRun(handle_, input_, expected);
}

// ---- batch prediction ----

long HCModel::initPredictionResultId(unsigned char flags, unsigned short)
{
    // Must run on the open model before exPrediction, which takes its column ids from
    // predictionSet_. One set of columns is made for each rank, counted from 1: three entries give
    // Prediction_1 to Prediction_3.
    HCTopic *topic = topicOrStudyTopic();
    if (!topic || !handle_)
        return -1;
    uint32_t n = handle_->prediction->entryCount;
    predictionSet_.reshape(n);
    for (uint32_t i = 0; i < n; ++i) {
        HCPredSetField &set = predictionSet_(i);
        long rank = static_cast<long>(i) + 1;
        set.ids[0] = static_cast<int32_t>(
            topic->createField(hcFormatLong("Prediction_%ld", rank), HC_VIEW_GENERATED, HCFieldString, HCUsageIgnored));
        // A column that was not asked for gets the id -1. exPrediction goes by its own flags and
        // does not test these ids, so both calls need the same flags.
        set.ids[1] = (flags & HC_PRED_STATES) ? static_cast<int32_t>(topic->createField(
                                                    hcFormatLong("State_%ld", rank), HC_VIEW_GENERATED,
                                                    HCFieldString, HCUsageIgnored))
                                              : -1;
        set.ids[2] = (flags & HC_PRED_SCORES) ? static_cast<int32_t>(topic->createField(
                                                    hcFormatLong("Score_%ld", rank), HC_VIEW_GENERATED,
                                                    HCFieldNumber, HCUsageIgnored))
                                              : -1;
    }
    differentiationField_ =
        (flags & HC_PRED_DIFFERENTIATION)
            ? topic->createField("Differentiation", HC_VIEW_GENERATED, HCFieldNumber, HCUsageIgnored)
            : -1;
    return 0;
}

// Works in a fixed order: translate the row, map it to criteria, run the engine, then read the
// prediction table. Result values are appended only after the run, so they cannot influence the
// prediction.
long HCModel::exPrediction(HCExample &row, unsigned char flags, unsigned short, int alternateScoring)
{
    HCTopic *topic = topicOrStudyTopic();
    if (!topic || !handle_)
        return -1;
    try {
        if (topic->translate(row) != 0)
            return -1;
    } catch (const RWxmsg &) {
        return -1;
    }
    if (mapExToCriteria(row, 0, HCCriteriaOnlyValues) != 0)
        return -1;
    if (runEngine(0) != 0) {
        setKernelError(14);
        return -1;
    }
    HCPredictionRecord first{};
    first.size = sizeof first;
    // Only the best prediction is fetched as a record, for its differentiation; the columns below
    // are filled straight from the table.
    if (HCPredictGetNext(handle_, &first) != 0) {
        setKernelError(14);
        return -1;
    }
    const HCPredictionTable &table = *handle_->prediction;
    auto n = static_cast<unsigned short>(table.entryCount);
    double total = 0.0;
    // Alternate scoring turns counts into percentages of their sum: counts 6 and 2 give 75.00 and
    // 25.00. With fewer than two entries or a sum of 0, total stays 0 and the plain count is
    // written.
    if (alternateScoring == 1 && n >= 2)
        for (unsigned short k = 0; k < n; ++k)
            total += static_cast<double>(table.entries[k].count);
    for (unsigned short i = 0; i < n; ++i) {
        // order holds the ranking: element i is the index in entries of the prediction with rank i
        // + 1.
        uint16_t k = table.order[i];
        if (k >= table.entryCount)
            continue;
        // The columns were laid out for the number of entries at initialisation; a table that has
        // more has no column for them.
        if (i >= predictionSet_.length())
            return -1;
        const HCPredictionEntry &e = table.entries[k];
        const HCPredSetField &set = predictionSet_(i);
        row.add(HCValue(set.ids[0], e.value ? e.value : e.label, RWCString()));
        if (flags & HC_PRED_STATES)
            row.add(HCValue(set.ids[1], e.state == kVerifiedState ? "V" : "U", RWCString()));
        if (flags & HC_PRED_SCORES)
            row.add(HCValue(set.ids[2],
                            total != 0.0 ? hcFormatDouble("%.2lf", static_cast<double>(e.count) / total * 100.0)
                                         : hcFormatLong("%ld", e.count),
                            RWCString()));
    }
    if (n >= 2 && differentiationField_ != -1)
        row.add(HCValue(differentiationField_, hcFormatDouble("%.2lf", first.differentiation), RWCString()));
    return 0;
}

// ---- one case and its explanation ----

long HCModel::explainPrediction(uint32_t predicted, const RWCString &label, HCExample &row,
                                HCLogicalDataSourceIterator &rows, unsigned long exampleNumber)
{
    PrdWhyList list;
    // The 1 keeps running out of memory apart from the -1 that predictCase reports as a refused
    // row.
    if (!list.build(handle_, predicted))
        return 1;
    for (unsigned i = 0; i < list.count(); ++i) {
        const PrdWhyEntry &e = list.entries()[i];
        RWCString input;
        if (labelOf(static_cast<uint32_t>(e.input), 1, input) != 0)
            break;
        // The row already has its seven values, set up by predictCase; only their contents change,
        // so the same row serves every explanation.
        row[0].setValue(hcFormatLong("%ld", static_cast<long>(exampleNumber)));
        row[1].setValue(label);
        row[2].setValue(input);
        row[3].setValue(e.conjunction != 0 ? hcFormatLong("%ld", e.conjunction) : RWCString());
        row[4].setValue(hcFormatLong("%ld", e.impact));
        // Conclusions leave this column empty, as required and maybe apply to premises alone.
        row[5].setValue(e.kind == WhyRequired ? "Yes" : e.kind == WhyMaybe ? "Maybe" : "");
        row[6].setValue(e.verified ? "V" : "I");
        if (rows.add(row) != 0)
            return -1;
    }
    return 0;
}

// predictCase's loop ends so when the explanation table refused a row: the
// error is already set.
constexpr long kCaseRefused = -2;

// Opens the model itself if need be, unlike exPrediction, which expects it open. The explanation
// rows are written while the predictions are being fetched, one prediction at a time.
long HCModel::predictCase(HCExample &example, HCPredictionRWGOrderedVector &predictions, long whyLdsId,
                          unsigned long exampleNumber)
{
    predictions.clear();
    HCTopic *topic = topicOrStudyTopic();
    if (!topic)
        return -1;
    if (openForQuery() != 0)
        return -1;
    try {
        if (topic->translate(example) != 0)
            return -1;
    } catch (const RWxmsg &) {
        return -1;
    }
    if (mapExToCriteria(example, 0, HCCriteriaOnlyValues) != 0)
        return -1;
    if (runEngine(0) != 0) {
        setKernelError(15);
        return -1;
    }

    // Stays null when no explanation is wanted; the loop below then only collects the predictions.
    std::unique_ptr<HCLogicalDataSourceIterator> rows;
    HCLogicalDataSource *why = nullptr;
    HCExample row;
    if (whyLdsId != -1) {
        long ids[kWhyColumnCount];
        prd_whyFields(*topic, ids);
        topic->setFieldUsage(ids[1], HCUsageIgnored);
        for (long id : ids)
            row.add(HCValue(id, RWCString(), RWCString()));
        why = getStudy() ? static_cast<HCLogicalDataSource *>(getStudy()->getObject(whyLdsId, 4)) : nullptr;
        if (!why) {
            setErrorCode(15, HC_ERR_INTERNAL, 566, getName().data());
            return -1;
        }
        HCOutputMask mask;
        // The table is made ready before the first prediction is fetched, so an unusable one fails
        // the case with predictions still empty.
        if (why->getMaskAll(mask) != 0) {
            setErrorCode(15, HC_ERR_TABLE_NOT_READY, 2, why->getName().data(), why->getError());
            return -1;
        }
        rows = std::make_unique<HCLogicalDataSourceIterator>(*why, mask);
        if (rows->open(HCLogicalDataSourceIterator::Insert) != 0) {
            setErrorCode(15, HC_ERR_TABLE_NOT_READY, 3, why->getName().data(), rows->getError());
            return -1;
        }
    }

    long rc = 0;
    for (;;) {
        HCPredictionRecord record{};
        record.size = sizeof record;
        int got = HCPredictGetNext(handle_, &record);
        if (got != 0) {
            // Only -1 is an engine failure; another nonzero result means there are no more
            // predictions.
            rc = got == -1 ? -1 : 0;
            break;
        }
        RWCString label;
        if (labelOf(record.criterion, 1, label) != 0) {
            rc = -1;
            break;
        }
        predictions.insert(HCPrediction{label, record.score, record.differentiation, record.flag});
        if (!rows)
            continue;
        long explained = explainPrediction(record.criterion, label, row, *rows, exampleNumber);
        if (explained == 1)
            break;
        if (explained == -1) {
            // The explanation table refused a row: the case fails.
            setErrorCode(15, HC_ERR_TABLE_NOT_READY, 4, why->getName().data(), rows->getError());
            rc = kCaseRefused;
            break;
        }
    }
    // Reached however the loop ended, so the iterator is closed after a failure as well; a refused
    // row's error has been read from it by then.
    if (rows)
        rows->close();
    // Only engine failures are recorded here. For a refused row the error with the table's name is
    // already set, and setKernelError would replace it.
    if (rc == -1) {
        setKernelError(15);
        return -1;
    }
    if (rc == kCaseRefused)
        return -1;
    // 5 is no failure: with one prediction or none, the vector and the explanation rows are still
    // valid.
    return predictions.entries() >= 2 ? 0 : 5;
}

// Run this before a series of predictCase calls: they only insert rows, so the rows of several
// cases gather in the table and are told apart by ID_Example.
long HCModel::createWhyLds(long ldsId)
{
    HCStudyManager *study = getStudy();
    HCTopic *topic = nullptr;
    if (!study || study->getTopic(topic, 0) != 0 || !topic)
        return -1;
    auto *lds = static_cast<HCLogicalDataSource *>(study->getObject(ldsId, 4));
    if (!lds)
        return -1;
    long ids[kWhyColumnCount];
    prd_whyFields(*topic, ids);
    HCINT32Array mapping;
    for (long id : ids)
        mapping.insert(static_cast<INT32>(id));
    // The mapping has to be in place before the table is made from it, and the table must exist
    // before it can be emptied; the first step that fails skips the rest.
    if (lds->setMapping(mapping) != 0 || lds->makeSureTableExists() != 0 || lds->deleteAllRows() != 0) {
        setErrorCode(16, HC_ERR_TABLE_NOT_READY, 1, lds->getName().data(), lds->getError());
        return -1;
    }
    return 0;
}

// ---- evaluation ----

long HCModel::initEvaluationResultId(unsigned char flags)
{
    HCTopic *topic = topicOrStudyTopic();
    if (!topic || !handle_)
        return -1;
    uint32_t n = handle_->prediction->entryCount;
    // Columns are only looked up here, not created as for a batch prediction, so they must exist
    // already. Differentiation compares predictions and is left out when there is just one entry.
    differentiationField_ = n > 1 && (flags & HC_PRED_DIFFERENTIATION) ? topic->getFieldId("Differentiation") : -1;
    evaluationSet_.reshape(n);
    // A field id of -1 or a criterion of 0 marks an unpaired slot, which exEvaluation skips.
    for (uint32_t i = 0; i < n; ++i)
        evaluationSet_(i) = HCEvalSetField{-1, 0};

    // The model's output field; without one, the synthetic output (the
    // last output of the map).
    const HCPlxFieldMap *output = nullptr;
    // Each output replaces the one before until the model's output field is found. With outputs 5,
    // 7 and 9 and output field 7 the search settles on 7; when none matches it ends on 9.
    for (unsigned i = 0; i < fieldMap_.length(); ++i)
        if (fieldMap_(i).usage == HCUsageOutput && (!output || output->studyFieldId != outputField_))
            output = &fieldMap_(i);
    HCField *field = nullptr;
    if (!output || topic->getField(output->studyFieldId, field) != 0 || !field)
        return -1;
    uint32_t engineField = 0;
    const RWCString &engineName = output->engineFieldName.isNull() ? field->getName() : output->engineFieldName;
    if (HCFieldGetId(handle_, engineName.data(), &engineField) != 0)
        return -1;
    HCFieldDescription d{};
    d.size = sizeof d;
    if (hc_dtFieldGetDef(handle_->fields, engineField, &d) != 0)
        return -1;
    uint32_t *criteria = nullptr;
    uint32_t count = 0;
    // A field without criteria needs no list: count stays 0 and every score column is left without
    // a criterion.
    if (d.criteriaCount > 0) {
        criteria = static_cast<uint32_t *>(hcAlloc(static_cast<long>(d.criteriaCount) * 4));
        if (!criteria) {
            setErrorCode(19, HC_ERR_NO_MEMORY_CLS, 5);
            return -1;
        }
        hcrb_ResetLastError();
        if (hc_dtFieldGetCriteriaList(handle_->fields, engineField, criteria, d.criteriaCount, &count) != 0) {
            hcFree(criteria);
            setKernelError(19);
            return -1;
        }
        // Keeps the reads below within the block, should the engine report more criteria than were
        // asked for.
        count = std::min(count, d.criteriaCount);
    }
    // The evaluation job names the expected-outcome column "_" + output;
    // a table made before that carries the output's name followed by "_".
    expectedOutcomeField_ = topic->getFieldId("_" + field->getName());
    if (expectedOutcomeField_ == -1)
        expectedOutcomeField_ = topic->getFieldId(field->getName() + "_");
    if (flags & HC_EVAL_SCORES)
        for (uint32_t i = 0; i < n; ++i) {
            // Here a score column belongs to a criterion, not to a rank: if the field's criteria
            // are 41 and 57, Score_1 is for 41 and Score_2 for 57, whichever is predicted best.
            evaluationSet_(i).fieldId = static_cast<int32_t>(topic->getFieldId(hcFormatLong("Score_%ld", i + 1)));
            // Entries past the field's criteria pair with none.
            evaluationSet_(i).value = i < count ? static_cast<int32_t>(criteria[i]) : 0;
        }
    predictedValueField_ = (flags & HC_EVAL_PREDICTED_VALUE) ? topic->getFieldId("Predicted_Value") : -1;
    if (criteria)
        hcFree(criteria);
    return 0;
}

// Needs the columns found by initEvaluationResultId. The example is mapped together with its known
// output, and the engine compares its predictions with that output during the run.
long HCModel::exEvaluation(HCExample &in, HCExample &out, short *outcome, short *expectedIndex, unsigned char flags,
                           int alternateScoring)
{
    HCTopic *topic = topicOrStudyTopic();
    if (!topic) {
        setErrorCode(17, HC_ERR_INTERNAL, 160, "m_pTopic");
        return -1;
    }
    if (!handle_) {
        setErrorCode(17, HC_ERR_INTERNAL, 160, "m_hBxModel");
        return -1;
    }
    // Each out parameter gets its default as soon as it is checked, -1 for the index and 1 for the
    // outcome; a later failure leaves these defaults in place.
    if (!expectedIndex) {
        setErrorCode(17, HC_ERR_BAD_ARGUMENT, 160, "pnExpectedIndex");
        return -1;
    }
    *expectedIndex = -1;
    if (!outcome) {
        setErrorCode(17, HC_ERR_BAD_ARGUMENT, 160, "pnPredResult");
        return -1;
    }
    *outcome = 1;
    try {
        if (topic->translate(in) != 0) {
            shareError(*topic, 17);
            return -1;
        }
    } catch (const RWxmsg &) {
        setErrorCode(17, HC_ERR_BAD_ARGUMENT, 159, "idField");
        return -1;
    }
    if (mapExToCriteria(in, 0, HCCriteriaWithOutput) != 0)
        return -1;

    auto isResultField = [this](long id) {
        // Columns that are not in use have the id -1 as well, so without this test a value with
        // that id would be taken for a result.
        if (id == -1)
            return false;
        if (id == expectedOutcomeField_ || id == differentiationField_ || id == predictedValueField_)
            return true;
        for (unsigned i = 0; i < evaluationSet_.length(); ++i)
            if (evaluationSet_(i).fieldId == id)
                return true;
        return false;
    };
    // Copies the example without values it may already hold in result columns; the new results are
    // appended below and would otherwise appear twice.
    out.clear();
    for (unsigned v = 0; v < in.length(); ++v)
        if (!isResultField(in.getFieldId(v)))
            out.add(in[v]);

    // The array ends with 0, so an example without a known output value gives 0 here, that is, no
    // expected criterion.
    uint32_t expected = output_ ? output_[0] : 0;
    if (runEngine(expected) != 0) {
        setKernelError(17);
        return -1;
    }
    HCPredictionRecord first{};
    first.size = sizeof first;
    if (HCPredictGetNext(handle_, &first) != 0) {
        setKernelError(17);
        return -1;
    }
    const HCPredictionTable &table = *handle_->prediction;
    auto put = [&out](long id, const RWCString &text) { out.add(HCValue(id, text, text)); };
    // This flag governs all the result columns, the expected outcome, differentiation and
    // predicted value included. The index and the outcome are returned without it too.
    if (flags & HC_EVAL_SCORES) {
        if (expectedOutcomeField_ != -1) {
            RWCString text;
            // Without an expected criterion the column is still written, but empty. Otherwise it
            // holds the label and the outcome, for example "yes Success" for an output labelled
            // "yes".
            if (expected != 0) {
                if (labelOf(expected, 0, text) != 0)
                    text = RWCString();
                switch (table.outcome) {
                case HCRB_OUTCOME_FAILURE:
                    text += " Failure";
                    break;
                case HCRB_OUTCOME_UNDET:
                    text += " Undet";
                    break;
                case HCRB_OUTCOME_SUCCESS:
                    text += " Success";
                    break;
                default:
                    text += " None";
                    break;
                }
            }
            put(expectedOutcomeField_, text);
        }
        if (differentiationField_ != -1)
            put(differentiationField_, hcFormatDouble("%.2lf", first.differentiation));
        double total = 0.0;
        if (alternateScoring == 1 && table.entryCount >= 2)
            for (uint32_t k = 0; k < table.entryCount; ++k)
                total += static_cast<double>(table.entries[k].count);
        // The first record has already been taken from the engine, so the loop writes it before it
        // fetches the next.
        HCPredictionRecord record = first;
        int got = 0;
        do {
            for (unsigned i = 0; i < evaluationSet_.length(); ++i) {
                const HCEvalSetField &e = evaluationSet_(i);
                // Finds the column of the record's criterion; a record whose criterion has no
                // column is not written.
                if (e.value == 0 || e.fieldId == -1 || static_cast<uint32_t>(e.value) != record.criterion)
                    continue;
                // With a total of 8, a score of 6 is written as 75.00; without a total the score
                // itself is written, rounded to a whole number.
                put(e.fieldId, total != 0.0 ? hcFormatDouble("%.2lf", record.score / total * 100.0)
                                            : hcFormatDouble("%.0lf", record.score));
                break;
            }
            record = HCPredictionRecord{};
            record.size = sizeof record;
            got = HCPredictGetNext(handle_, &record);
        } while (got == 0);
        // 2 is the regular end of the predictions; any other result that ends the loop is an
        // engine failure.
        if (got != 2) {
            setKernelError(17);
            return -1;
        }
        if (predictedValueField_ != -1) {
            // The best prediction is still in first, since the loop worked on a copy.
            RWCString label;
            if (labelOf(first.criterion, 0, label) != 0)
                label = RWCString();
            // Longer labels are cut to their first 99 characters.
            if (label.length() > kValueLabelMax)
                label = label(0, kValueLabelMax);
            put(predictedValueField_, label);
        }
    }
    *expectedIndex = static_cast<short>(table.expectedIndex);
    *outcome = static_cast<short>(table.outcome);
    return 0;
}
