// The prediction job: a model's predictions of every row of a source,
// written into a result source.
#include "hcpredict.h"

#include "hcfield.h"
#include "hclds.h"
#include "hcstudy.h"

#include <cstdio>
#include <memory>

// Runs a model over the rows of an input source and writes each row, extended by its predictions,
// into a result source. prepareForExecution lays out the result's columns and tells the accountant
// which fields to count; run then hands a Work to runShared. In Work, lookUp opens the model and
// the result, row predicts, writes and counts one example, and finish closes both and settles the
// return code. The criteria count and report mask held by the job link the two stages, so columns
// and predictions must be set up from the same values.
struct HCJobPredict::Work : HCJobWork {
    explicit Work(HCJobPredict &job) : job(job) {}

    void takeModelError(const char *step) { job.takeModelError(*model, step); }
    long lookUp() override
    {
        model = job.getModel();
        if (!model)
            return -1;
        result = job.getResultLDS();
        if (!result)
            return -1;
        if (model->initFor(HC_TYPE_JOB_PREDICT) != 0) {
            takeModelError("initFor");
            return -1;
        }
        resultName = result->getName();
        // Once initFor has succeeded, each failure in this method must close the model again,
        // either directly as here or through finish.
        if (job.emptyTable(*result, 2) != 0) {
            model->closePLX();
            return -1;
        }
        HCOutputMask mask{job.getInputMask()};
        rows = std::make_unique<HCLogicalDataSourceIterator>(*result, mask);
        if (rows->open(HCLogicalDataSourceIterator::Insert) != 0) {
            job.shareError(*rows, 2);
            // Passing -1 makes finish clean up without adding the empty-result error, so the cause
            // recorded just before stands.
            return finish(-1);
        }
        model->setOccurrenceThreshold(job.occurrence_);
        model->setDiscriminationThreshold(job.discrimination_);
        if (model->initPredictionResultId(job.reportMask_, job.criteriaCount_) != 0 ||
            model->initPlxFieldDef(0) != 0) {
            takeModelError("initPredictionResultId");
            return finish(-1);
        }
        // May be null, in which case rows are written without being counted.
        accountant = job.getAccountant();
        return 0;
    }
    long row(HCExample &example, const HCOutputMask &) override
    {
        // The reader fills the same example again for the next row: the
        // prediction values go when the row is written.
        unsigned inputs = example.length();
        long rc = predictAndWrite(example);
        // Runs after a failed row as well. An example of 5 values that grew to 8 goes back to 5,
        // so the next row does not start with old predictions.
        example.truncate(inputs);
        return rc;
    }
    long predictAndWrite(HCExample &example)
    {
        if (model->exPrediction(example, job.reportMask_, job.criteriaCount_, job.alternateScoring_) != 0) {
            takeModelError("exPrediction");
            return -1;
        }
        if (rows->add(example) != 0) {
            job.rowNotAdded(resultName, *rows);
            return -1;
        }
        // Comes after the row is added and before the example is cut back, so the accountant sees
        // the predicted values along with the inputs.
        if (accountant && accountant->addExample(example, 1) == -1) {
            unsigned long read = 0;
            job.getProgress(&read, nullptr);
            job.setErrorCode(2, HC_ERR_ACCOUNTANT_ROW, static_cast<long>(read), accountant->getName().data(),
                             accountant->getError());
            return -1;
        }
        // Reached when prediction, writing and any counting have all succeeded; finish relies on
        // it to recognise an empty result.
        ++written;
        return 0;
    }
    long finish(long rc) override
    {
        if (rows)
            rows->close();
        rows.reset();
        // An input that ended, or a run aborted, before any row was
        // written leaves an empty result; a failure keeps its own cause.
        if ((rc == 0 || rc == 1) && written == 0) {
            job.setErrorCode(2, HC_ERR_EMPTY_RESULT, 0);
            rc = -1;
        }
        // closePLX stands first in the test so that it runs whatever rc is. Its error is reported
        // only if nothing failed earlier, which includes the empty result found above.
        if (model->closePLX() != 0 && rc != -1) {
            takeModelError("closePLX");
            rc = -1;
        }
        return rc;
    }

    HCJobPredict &job;
    // These three pointers are borrowed through the job and are not deleted here; the row iterator
    // is the one object that Work owns.
    HCModel *model = nullptr;
    HCLogicalDataSource *result = nullptr;
    HCAccountant *accountant = nullptr;
    RWCString resultName;
    std::unique_ptr<HCLogicalDataSourceIterator> rows;
    unsigned long written = 0;
};

HCJobPredict *HCJobPredict::create()
{
    auto *job = new HCJobPredict();
    // The job comes from new, so it carries the flag that lets the study delete it.
    job->makeSafeForDelete();
    return job;
}

void HCJobPredict::destroy(HCJobPredict *job) { HCJob::destroy(job); }

// The worker is stopped here and not left to a base class: after this body the members of this
// class are gone and virtual calls no longer reach its overrides.
HCJobPredict::~HCJobPredict() { stopWorker(); }

long HCJobPredict::writeTo(RWpostream &out)
{
    long rc = HCJob::writeTo(out);
    if (rc != 0)
        return rc;
    // The base part comes first, then the scoring head, then this class's four fields. readFrom
    // must take them in the same order.
    writeScoringHead(out);
    out << accountantId_ << alternateScoring_ << scoringFromSettings_ << keepResultMapping_;
    return out.good() ? 0 : -1;
}

long HCJobPredict::readFrom(RWpistream &in)
{
    // Drops the pointer that belonged to the old id, so that getAccountant looks up the id about
    // to be read.
    accountant_ = nullptr;
    long rc = HCJob::readFrom(in);
    if (rc != 0)
        return rc;
    readScoringHead(in);
    in >> accountantId_ >> alternateScoring_ >> scoringFromSettings_ >> keepResultMapping_;
    return in.good() ? 0 : -1;
}

long HCJobPredict::setAccountant(HCAccountant *accountant)
{
    if (!accountant) {
        setErrorCode(4, HC_ERR_BAD_ARGUMENT, HC_DETAIL_NULL, "pAcc");
        return -1;
    }
    accountant_ = accountant;
    // The id is kept beside the pointer because it is what writeTo stores; after a load the
    // pointer is found again from it.
    accountantId_ = accountant->getId();
    return 0;
}

HCAccountant *HCJobPredict::getAccountant()
{
    // An id of -1 means that no accountant is set. A found accountant is remembered, while a
    // failed lookup is tried again on the next call.
    if (!accountant_ && accountantId_ != -1 && getStudy()) {
        HCAccountant *found = nullptr;
        if (getStudy()->getAccountant(found, accountantId_) == 0)
            accountant_ = found;
    }
    return accountant_;
}

int HCJobPredict::isUses(long id)
{
    // Without the test for -1, a job that has no accountant would claim to use the id -1.
    return HCScoringJob::isUses(id) || (id != -1 && id == accountantId_) ? 1 : 0;
}

int HCJobPredict::canYouRun()
{
    unsigned long mode = 0;
    return modelToRunWith(mode) ? 1 : 0;
}

// Reloads just the accountant this job already points to; if none has been set or looked up, there
// is nothing to refresh and the result is 0.
long HCJobPredict::reloadAfterRemote() { return accountant_ ? accountant_->load() : 0; }

long HCJobPredict::prepareForExecution()
{
    HCModel *model = getModel();
    HCLogicalDataSource *input = model ? getInputLDS() : nullptr;
    if (!model || !input)
        return -1;
    // The model's own topic takes precedence over the study's, since field ids are looked up and
    // created in it below.
    HCTopic *topic = model->getTopic() ? model->getTopic() : getStudy()->getTopic();
    if (!topic) {
        setErrorCode(1, HC_ERR_INTERNAL, HC_DETAIL_NULL, "pTopic");
        return -1;
    }
    // 4 is HC_TYPE_LDS, the type the cast relies on.
    auto *result = static_cast<HCLogicalDataSource *>(getStudy()->getObject(resultLdsId_, 4));
    if (!result) {
        setErrorCode(1, HC_ERR_INTERNAL, HC_DETAIL_NULL, "pPredictionResult");
        return -1;
    }
    HCINT32Array inputMapping;
    input->getMapping(inputMapping);
    HCINT32Array kept;
    // A kept mapping is used only if it can be read and is not empty; otherwise the columns are
    // built anew. Keeping it also leaves criteriaCount_ as it was.
    if (!(keepResultMapping_ == 1 && result->getMapping(kept) == 0 && kept.entries() > 0)) {
        HCINT32Array mapping;
        for (unsigned i = 0; i < inputMapping.entries(); ++i)
            if (topic->getFieldUsage(inputMapping(i)) != HCUsageIgnored)
                mapping.insert(inputMapping(i));
        criteriaCount_ = outputCriteriaOf(*model);
        if (criteriaCount_ > 1 && (reportMask_ & HC_PRED_DIFFERENTIATION))
            mapping.insert(topic->createField("Differentiation", HC_VIEW_GENERATED, HCFieldNumber, HCUsageInput));
        // With two criteria and both states and scores asked for, this adds Prediction_1, State_1,
        // Score_1, Prediction_2, State_2, Score_2, after Differentiation if that is reported. The
        // order matters, as the mapping is set with its order kept.
        for (long i = 1; i <= criteriaCount_; ++i) {
            mapping.insert(topic->createField(hcFormatLong("Prediction_%ld", i), HC_VIEW_GENERATED, HCFieldString,
                                              HCUsageIgnored));
            if (reportMask_ & HC_PRED_STATES)
                mapping.insert(topic->createField(hcFormatLong("State_%ld", i), HC_VIEW_GENERATED, HCFieldString,
                                                  HCUsageIgnored));
            if (reportMask_ & HC_PRED_SCORES)
                mapping.insert(topic->createField(hcFormatLong("Score_%ld", i), HC_VIEW_GENERATED, HCFieldNumber,
                                                  HCUsageIgnored));
        }
        result->setMappingKeepingOrder(mapping);
    }
    // The accountant counts the input fields and the best score.
    HCAccountant *accountant = getAccountant();
    if (!accountant)
        return 0;
    // The loop above creates Score_1 only when HC_PRED_SCORES is in the report mask. If the topic
    // has no such field, the accountant cannot be set up and the job stops here.
    long score = topic->getFieldId(hcFormatLong("Score_%ld", 1));
    if (score == -1) {
        setErrorCode(1, HC_ERR_ACCOUNTANT_SETUP, 0, "Score_%ld", topic->getError());
        return -1;
    }
    // Starts from the full input mapping, including the ignored fields that were left out of the
    // result's columns.
    HCINT32Array fields(inputMapping);
    fields.insert(static_cast<INT32>(score));
    return accountant->setFields(fields, 1) == 0 ? 0 : -1;
}

long HCJobPredict::run()
{
    // A fresh Work for each run starts the written count at 0 and holds no iterator from an
    // earlier run.
    Work work(*this);
    return runShared(work);
}
