// The evaluation job: a model's outcome on every row of a test source,
// counted per output value and summed up in a summary source.
#include "hcevaluate.h"

#include "hcfield.h"
#include "hclds.h"
#include "hcstudy.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// The summary columns in order; even positions past the first are counts
// (strings), odd ones percentages (numbers).
const char *const kEvSummaryColumns[10] = {"Output",          "Success_Count",  "Success_Percent",
                                           "Failure_Count",   "Failure_Percent", "Undetermined_Count",
                                           "Undetermined_Percent", "No_Pred_Count", "No_Pred_Percent",
                                           "Total_Count"};

// A total of 0 gives 0.00 instead of dividing by zero. The 100.0 keeps the arithmetic in floating
// point: 1 of 3 becomes "33.33".
RWCString ev_percent(long count, long total)
{
    return hcFormatDouble("%.2lf", total > 0 ? static_cast<double>(count) * 100.0 / total : 0.0);
}

// A value written as a plain decimal number (an optional sign, digits, one
// point, an exponent), read into *out; texts such as "inf" or "0x10" are not.
bool ev_decimal(const RWCString &text, double *out)
{
    // The scan must use up the whole text before strtod is called, so "5." and ".5" pass, while
    // "1e", " 5" and "." are refused. When false is returned, *out is left as it was.
    const char *s = text.data();
    size_t i = 0, n = text.length(), digits = 0;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i)
        ++digits;
    if (i < n && s[i] == '.')
        for (++i; i < n && s[i] >= '0' && s[i] <= '9'; ++i)
            ++digits;
    if (digits == 0)
        return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        size_t e = i + 1, exp = 0;
        if (e < n && (s[e] == '+' || s[e] == '-'))
            ++e;
        for (; e < n && s[e] >= '0' && s[e] <= '9'; ++e)
            ++exp;
        if (exp == 0)
            return false;
        // The exponent is scanned with its own index; i moves past it only once at least one
        // exponent digit was seen.
        i = e;
    }
    if (i != n)
        return false;
    *out = std::strtod(s, nullptr);
    return true;
}

// The order of the summary's rows: numbers by their size, before texts;
// texts by their bytes; equal numbers ("1", "1.0") by their bytes.
bool ev_valueBefore(const RWCString &a, const RWCString &b)
{
    // As an example, "2" comes before "10", and "10" before "abc". ev_decimal accepts no "nan", so
    // x and y stay comparable and the order is a consistent one, as std::stable_sort requires.
    double x = 0, y = 0;
    const bool na = ev_decimal(a, &x), nb = ev_decimal(b, &y);
    if (na != nb)
        return na;
    if (na && x != y)
        return x < y;
    // Reached by two texts and by two numbers of the same size: "1" sorts before "1.0" because it
    // is a prefix of it.
    return std::strcmp(a.data(), b.data()) < 0;
}

} // namespace

// State of one evaluation run, given to runShared. lookUp finds the model and the summary source,
// begin opens the model and sets up the optional result table and error profile, row evaluates and
// counts one example, and finish writes the summary and closes what was opened. The counters and
// the output field's name are kept in the job, not here, because generateResultSummary and
// getCriterionResults read them there.
struct HCJobEvaluate::Work : HCJobWork {
    explicit Work(HCJobEvaluate &job) : job(job) {}

    void takeError(HCModel &from, const char *step) { job.takeModelError(from, step); }
    long lookUp() override
    {
        model = job.getModel();
        if (!model)
            return -1;
        summary = job.getSummaryLDS();
        return summary ? 0 : -1;
    }
    // The result table is set up before the profile: setUpProfile adds to the flags that
    // setUpResult assigns, and the test of rows below relies on the iterator being there already.
    long begin() override
    {
        if (model->initFor(HC_TYPE_JOB_EVALUATE) != 0) {
            takeError(*model, "initFor");
            return -1;
        }
        // Set only after initFor succeeded, since finish closes the model on the strength of this
        // flag.
        opened = true;
        model->setOccurrenceThreshold(job.occurrence_);
        model->setDiscriminationThreshold(job.discrimination_);
        if (job.resultLdsId_ != -1) {
            result = job.getResultLDS();
            if (!result || setUpResult() != 0)
                return -1;
        }
        if (job.profileId_ != -1) {
            profile = job.getErrorProfileModel();
            if (!profile || setUpProfile() != 0)
                return -1;
            // The profile learns the expected-outcome column: the model
            // writes it with or without a result table.
            if (!rows && model->initEvaluationResultId(job.reportMask_) != 0) {
                takeError(*model, "initEvaluationResultId");
                return -1;
            }
        }
        if (model->initPlxFieldDef(0) != 0) {
            takeError(*model, "initPlxFieldDef");
            return -1;
        }
        // Criteria are the output values to count by. Without any, no row could be counted, so the
        // run stops here.
        unsigned short n = model->getOutputCriteriaCount();
        if (n == 0) {
            job.setErrorCode(2, HC_ERR_NO_CRITERIA, 0, model->getName().data(), model->getError());
            return -1;
        }
        job.results_.reshape(n);
        for (unsigned short i = 0; i < n; ++i) {
            HCEvtCriterionResult &r = job.results_(i);
            // Each entry is overwritten with a fresh one so that counts of an earlier run of the
            // same job cannot add to this one.
            r = HCEvtCriterionResult{};
            if (model->getOutputCriteriaLabel(i, r.text) != 0) {
                takeError(*model, "getOutputCriteriaLabel");
                return -1;
            }
        }
        // Needed later as the prefix of each summary label and as the label of the total row.
        if (model->getOutputFieldName(job.outputFieldName_) != 0) {
            takeError(*model, "getOutputFieldName");
            return -1;
        }
        return 0;
    }
    long setUpResult()
    {
        // These flags go to exEvaluation with each row: 3 when there is a result table, 1 when
        // only the profile needs the evaluated example. A profile added to a result table leaves 3
        // unchanged.
        flags = 3;
        if (job.emptyTable(*result, 2) != 0)
            return -1;
        RWCString name = result->getName();
        HCOutputMask mask{job.getInputMask()};
        // The nothrow form returns null when memory runs out, which is what the test below depends
        // on.
        rows.reset(new (std::nothrow) HCLogicalDataSourceIterator(*result, mask));
        if (!rows) {
            job.setErrorCode(2, HC_ERR_NEW_OBJECT, 0, name.data());
            return -1;
        }
        if (rows->open(HCLogicalDataSourceIterator::Insert) != 0) {
            job.setErrorCode(2, HC_ERR_JOB_LDS, 2, name.data(), rows->getError());
            // Dropped so that finish, which closes any iterator it finds in rows, does not close
            // one that failed to open.
            rows.reset();
            return -1;
        }
        if (model->initEvaluationResultId(job.reportMask_) != 0) {
            takeError(*model, "initEvaluationResultId");
            return -1;
        }
        return 0;
    }
    // Prepares the error profile to learn from the evaluated examples. It takes over the model's
    // topic and field usages, except that the output field is replaced by its "_" companion. That
    // field has to exist in the topic already; prepareForExecution creates it.
    long setUpProfile()
    {
        flags |= 1;
        profile->forgetEverything();
        HCFidAndUsageRWGOrderedVector usages(RW_DEFAULT_CAPACITY);
        model->getFieldsUsage(usages, 1);
        if (profile->setTopic(model->getTopic()) != 0) {
            takeError(*profile, "setTopic");
            return -1;
        }
        HCTopic *topic = model->getTopic();
        long companion = -1;
        // Searches the output usages for the first whose "_" field exists and swaps the id in
        // place. For an output field "Risk", the usage entry then points to "_Risk", so the
        // profile learns the evaluation outcome instead of the original value.
        for (unsigned i = 0; topic && i < usages.entries() && companion == -1; ++i) {
            if (usages(i).usage != HCUsageOutput)
                continue;
            HCField *field = nullptr;
            if (topic->getField(usages(i).fieldId, field) != 0 || !field)
                continue;
            companion = topic->getFieldId("_" + field->getName());
            if (companion != -1)
                usages(i).fieldId = companion;
        }
        if (companion == -1) {
            job.setErrorCode(2, HC_ERR_INTERNAL, HC_DETAIL_NULL, "_output");
            return -1;
        }
        HCINT32Array none;
        if (profile->setFieldsUsage(usages) != 0 || profile->setOutputField(companion) != 0 ||
            profile->addCandidateForDefaultUsage(none) != 0) {
            takeError(*profile, "setFieldsUsage");
            return -1;
        }
        // Initialised for discovery, as the profile is taught here while the model is only
        // applied. Only a negative result counts as failure.
        if (profile->initFor(HC_TYPE_JOB_DISCOVERY) < 0) {
            takeError(*profile, "initFor");
            return -1;
        }
        // Set before the next step, so that finish closes the profile even when initPlxFieldDef
        // fails.
        profileOpen = true;
        if (profile->initPlxFieldDef(1) != 0) {
            takeError(*profile, "initPlxFieldDef");
            return -1;
        }
        profile->setOccurrenceThreshold(job.occurrence_);
        profile->setDiscriminationThreshold(job.discrimination_);
        return 0;
    }
    long row(HCExample &example, const HCOutputMask &) override
    {
        // Starting values for a row the model leaves undecided: criterion -1 keeps it out of the
        // counts, and outcome 1 falls under the default case, no prediction.
        short outcome = 1, criterion = -1;
        if (model->exEvaluation(example, out, &outcome, &criterion, flags, job.alternateScoring_) != 0) {
            takeError(*model, "exEvaluation");
            return -1;
        }
        // A row without a criterion is neither counted nor taught to the profile, but it is still
        // written to the result table below.
        if (criterion != -1 && criterion < static_cast<short>(job.results_.length())) {
            HCEvtCriterionResult &r = job.results_(static_cast<unsigned>(criterion));
            switch (outcome) {
            case 3:
                ++r.numbers[HCEvtSuccess];
                break;
            case 0:
                ++r.numbers[HCEvtFailure];
                break;
            case 2:
                ++r.numbers[HCEvtUndetermined];
                break;
            default:
                ++r.numbers[HCEvtNoPrediction];
                break;
            }
            // Counts the rows that reached a criterion, whatever their outcome; finish uses it to
            // tell an empty evaluation from a real one.
            ++evaluated;
            if (profile && profile->addExample(out) != 0) {
                takeError(*profile, "addExample");
                return -1;
            }
        }
        if (rows && rows->add(out) != 0) {
            job.rowNotAdded(result->getName(), *rows);
            return -1;
        }
        return 0;
    }
    // Ends the run with the code reached so far. The summary is written only for 0, so an aborted
    // (1) or failed (-1) run leaves the summary source as it was. The closing steps do not depend
    // on that code, and a failure in closing the profile or the model turns the result into -1.
    long finish(long rc) override
    {
        if (rc == 0) {
            // A run that counted nothing is reported as an error and does not empty the summary
            // table.
            if (evaluated > 0) {
                rc = job.generateResultSummary(summary);
            } else {
                job.setErrorCode(2, HC_ERR_EMPTY_RESULT, 0);
                rc = -1;
            }
        }
        if (profileOpen) {
            if (profile->closePLX() != 0) {
                takeError(*profile, "closePLX");
                rc = -1;
            } else if (rc == 0 && job.getStudy()) {
                // Sent only after the profile was closed without error and the run succeeded.
                job.getStudy()->notify(profile->getId(), HC_NOTIFY_FIELD_CHANGED);
            }
        }
        if (rows)
            rows->close();
        rows.reset();
        // The order of the tests matters: an opened model is closed in any case, but its error is
        // taken only when no failure was recorded before, so the first cause is kept.
        if (opened && model->closePLX() != 0 && rc != -1) {
            takeError(*model, "closePLX");
            rc = -1;
        }
        return rc;
    }

    HCJobEvaluate &job;
    HCModel *model = nullptr;
    HCModel *profile = nullptr;
    HCLogicalDataSource *summary = nullptr;
    HCLogicalDataSource *result = nullptr;
    // Null when the job has no result table; begin, row and finish test it for that.
    std::unique_ptr<HCLogicalDataSourceIterator> rows;
    // Filled by exEvaluation for each row, then shared by the profile and the result table.
    HCExample out;
    unsigned char flags = 0;
    bool opened = false;
    bool profileOpen = false;
    unsigned long evaluated = 0;
};

HCJobEvaluate *HCJobEvaluate::create()
{
    auto *job = new HCJobEvaluate();
    job->makeSafeForDelete();
    return job;
}

void HCJobEvaluate::destroy(HCJobEvaluate *job) { HCJob::destroy(job); }

// The worker is stopped here and not left to a base destructor, because by then results_ and
// outputFieldName_ would be destroyed and virtual calls would no longer reach this class.
HCJobEvaluate::~HCJobEvaluate() { stopWorker(); }

// The order of the fields is the stored format: base job, scoring head, then the four values of
// this class. readFrom has to mirror every change made here.
long HCJobEvaluate::writeTo(RWpostream &out)
{
    long rc = HCJob::writeTo(out);
    if (rc != 0)
        return rc;
    writeScoringHead(out);
    out << summaryLdsId_ << profileId_ << alternateScoring_ << scoringFromSettings_;
    // One test at the end is enough, as a stream that failed stays failed.
    return out.good() ? 0 : -1;
}

long HCJobEvaluate::readFrom(RWpistream &in)
{
    long rc = HCJob::readFrom(in);
    if (rc != 0)
        return rc;
    readScoringHead(in);
    in >> summaryLdsId_ >> profileId_ >> alternateScoring_ >> scoringFromSettings_;
    return in.good() ? 0 : -1;
}

long HCJobEvaluate::setSummaryLDS(HCLogicalDataSource *lds)
{
    if (!lds) {
        setErrorCode(4, HC_ERR_BAD_ARGUMENT, HC_DETAIL_NULL, "pLDS");
        return -1;
    }
    summaryLdsId_ = lds->getId();
    return 0;
}

// A refused model leaves the earlier profile id in place, and no error code is set here.
long HCJobEvaluate::setErrorProfileModel(HCModel *model)
{
    if (!model) {
        profileId_ = -1;
        return 0;
    }
    // A model that no study holds has no id of its own yet.
    if (model->getId() == -1 || !model->getStudy())
        return -1;
    profileId_ = model->getId();
    return 0;
}

HCModel *HCJobEvaluate::getErrorProfileModel() { return profileId_ == -1 ? nullptr : restoreModelPtr(profileId_); }

int HCJobEvaluate::isUses(long id)
{
    // The test for -1 is needed because an unset profile or summary id is also -1; without it,
    // asking for -1 would report a use.
    return HCScoringJob::isUses(id) || (id != -1 && (id == profileId_ || id == summaryLdsId_)) ? 1 : 0;
}

void HCJobEvaluate::getResultTables(std::vector<HCLogicalDataSource *> &out)
{
    HCScoringJob::getResultTables(out);
    HCLogicalDataSource *summary = summaryLdsId_ == -1 || !getStudy() ? nullptr : getSummaryLDS();
    // Avoids listing the same source twice when the summary is also the first table the base class
    // reported.
    if (summary && (out.empty() || out.front() != summary))
        out.push_back(summary);
}

int HCJobEvaluate::canYouRun()
{
    unsigned long mode = 0;
    return modelToRunWith(mode) && getResultLDS() ? 1 : 0;
}

long HCJobEvaluate::reloadAfterRemote()
{
    HCModel *profile = getErrorProfileModel();
    if (!profile)
        return 0;
    if (profile->load() != 0) {
        shareError(*profile, 5);
        return -1;
    }
    return 0;
}

// Creates the fields that a run relies on and maps them to the tables. generateResultSummary later
// finds the summary fields by name, and setUpProfile the "_" field.
long HCJobEvaluate::prepareForExecution()
{
    // Each lookup is made only if the one before succeeded, so a single test of model covers all
    // three.
    HCLogicalDataSource *summary = getSummaryLDS();
    HCLogicalDataSource *input = summary ? getInputLDS() : nullptr;
    HCModel *model = input ? getModel() : nullptr;
    if (!model)
        return -1;
    HCTopic *topic = model->getTopic();
    if (!topic) {
        setErrorCode(1, HC_ERR_INTERNAL, HC_DETAIL_NULL, "pTopic");
        return -1;
    }
    HCINT32Array summaryMapping;
    // Counting from 0, the percentages at 2, 4, 6 and 8 and the total at 9 become number fields;
    // the label at 0 and the counts at 1, 3, 5 and 7 become strings.
    for (int i = 0; i < 10; ++i)
        summaryMapping.insert(static_cast<INT32>(topic->createField(
            kEvSummaryColumns[i], HC_VIEW_INTERNAL, (i % 2 == 0 && i != 0) || i == 9 ? HCFieldNumber : HCFieldString,
            HCUsageIgnored)));
    summary->setMapping(summaryMapping);

    HCLogicalDataSource *result = resultLdsId_ == -1 ? nullptr : getResultLDS();
    // The generated fields serve the result table and the profile. With a profile alone they are
    // still created, although no table takes the mapping.
    if (!result && profileId_ == -1)
        return 0;

    HCINT32Array inputMapping;
    input->getMapping(inputMapping);
    HCINT32Array mapping;
    long companion = -1;
    // Input and identifier fields keep the order of the input mapping. The output field is left
    // out and stands in through its "_" field, which is added after the loop; fields of other
    // usages are dropped.
    for (unsigned i = 0; i < inputMapping.entries(); ++i) {
        long id = inputMapping(i);
        HCFieldUsage usage = topic->getFieldUsage(id);
        if (usage == HCUsageInput || usage == HCUsageIdentifier) {
            mapping.insert(static_cast<INT32>(id));
        } else if (usage == HCUsageOutput) {
            HCField *field = nullptr;
            if (topic->getField(id, field) == 0 && field)
                companion = topic->createField("_" + field->getName(), HC_VIEW_GENERATED, HCFieldString,
                                               HCUsageIgnored);
        }
    }
    if (companion != -1)
        mapping.insert(static_cast<INT32>(companion));
    // The order of these blocks is the column order. With mask 13, inputs A and B, output Y and
    // two criteria, the mapping is A, B, _Y, Predicted_Value, Differentiation, Score_1, Score_2.
    if (reportMask_ & HC_EVAL_PREDICTED_VALUE)
        mapping.insert(static_cast<INT32>(
            topic->createField("Predicted_Value", HC_VIEW_GENERATED, HCFieldString, HCUsageIgnored)));
    if (reportMask_ & HC_PRED_DIFFERENTIATION)
        mapping.insert(static_cast<INT32>(
            topic->createField("Differentiation", HC_VIEW_GENERATED, HCFieldNumber, HCUsageIgnored)));
    if (reportMask_ & HC_EVAL_SCORES) {
        unsigned short n = outputCriteriaOf(*model);
        if (n == 0) {
            setErrorCode(1, HC_ERR_NO_CRITERIA, 0, model->getName().data(), model->getError());
            return -1;
        }
        // The counter is wider than n, so it can pass even the largest unsigned short and end the
        // loop.
        for (long i = 1; i <= n; ++i)
            mapping.insert(static_cast<INT32>(topic->createField(hcFormatLong("Score_%ld", i), HC_VIEW_GENERATED,
                                                                 HCFieldNumber, HCUsageIgnored)));
    }
    if (result)
        result->setMappingKeepingOrder(mapping);
    return 0;
}

long HCJobEvaluate::run()
{
    // A new Work for each run, so flags, iterator and row count start afresh.
    Work work(*this);
    return runShared(work);
}

// Rewrites the summary table from the counters and the output field name that the last run left in
// the job. It needs the summary fields in the model's topic, and returns -1 as soon as a row
// cannot be added, leaving the rows written before it.
long HCJobEvaluate::generateResultSummary(HCLogicalDataSource *lds)
{
    HCModel *model = getModel();
    if (!model || !lds)
        return -1;
    HCTopic *topic = model->getTopic();
    if (!topic) {
        setErrorCode(3, HC_ERR_INTERNAL, HC_DETAIL_NULL, "pTopic");
        return -1;
    }
    // One example serves as the template for every row. The values are added in column order, so
    // that position i in put is column i of kEvSummaryColumns.
    HCExample row;
    for (const char *name : kEvSummaryColumns)
        row.add(HCValue(topic->getFieldId(name), "", ""));
    if (emptyTable(*lds, 3) != 0)
        return -1;
    RWCString name = lds->getName();
    HCOutputMask mask{getInputMask()};
    HCLogicalDataSourceIterator it(*lds, mask);
    if (it.open(HCLogicalDataSourceIterator::Insert) != 0) {
        shareError(it, 3);
        return -1;
    }
    auto put = [&row](unsigned i, const RWCString &text) {
        row[i].setValue(text);
        row[i].setBinnedValue(text);
    };
    // Count k goes to position 1 + 2k and its percentage to 2 + 2k. Counts 6, 2, 1, 1 give a total
    // of 10 and fill positions 1 to 9 with 6, 60.00, 2, 20.00, 1, 10.00, 1, 10.00, 10. All ten
    // positions are set each time, so nothing remains from the previous row.
    auto write = [&](const RWCString &label, const long counts[4]) {
        long total = counts[0] + counts[1] + counts[2] + counts[3];
        put(0, label);
        for (unsigned k = 0; k < 4; ++k) {
            put(1 + 2 * k, hcFormatLong("%ld", counts[k]));
            put(2 + 2 * k, ev_percent(counts[k], total));
        }
        put(9, hcFormatLong("%ld", total));
        if (it.add(row) != 0) {
            setErrorCode(3, HC_ERR_ROW_NOT_ADDED, 0, name.data(), it.getError());
            return false;
        }
        return true;
    };
    long sums[4] = {0, 0, 0, 0};
    // The rows in the order of their values, whatever order the model
    // keeps its criteria in (the order it met them in its data).
    std::vector<unsigned> order(results_.length());
    for (unsigned c = 0; c < results_.length(); ++c)
        order[c] = c;
    // The stable sort keeps criteria with identical texts in the model's order.
    std::stable_sort(order.begin(), order.end(), [this](unsigned a, unsigned b) {
        return ev_valueBefore(results_(a).text, results_(b).text);
    });
    for (unsigned c : order) {
        long counts[4];
        for (unsigned k = 0; k < 4; ++k) {
            counts[k] = results_(c).numbers[k];
            sums[k] += counts[k];
        }
        // A value's row reads as its output label (the field's name, a
        // blank, the value), so no value can read as the total row, which
        // is the field's name alone.
        if (!write(outputFieldName_ + " " + results_(c).text, counts)) {
            it.close();
            return -1;
        }
    }
    // The total comes last, and only if something was counted; with all counters at 0 the
    // criterion rows stand alone.
    if (sums[0] + sums[1] + sums[2] + sums[3] > 0 && !write(outputFieldName_, sums)) {
        it.close();
        return -1;
    }
    it.close();
    return 0;
}
