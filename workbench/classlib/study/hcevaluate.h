/* hcevaluate.h - the evaluation job: measures how well a learnt model
 * predicts its output field on a test source. Every selected example is
 * evaluated by the model and counted per output value (criterion) by its
 * outcome: success (3), failure (0), undetermined (2) or no prediction
 * (any other). Optionally each evaluated example is written, with the
 * evaluation columns, into a result source, and an error-profile model is
 * taught from those examples; finally one summary row per criterion and a
 * total row named after the output field go into the summary source.
 *
 * Result columns: the input and identifier fields of the input mapping,
 * "_" + the output field's name (the expected value and its outcome, e.g.
 * "c1 Success"), then by report mask bit: "Predicted_Value" (4),
 * "Differentiation" (8), "Score_1".."Score_n" (1). The error-profile model
 * learns that "_" field as its output.
 *
 * Summary columns: "Output", "Success_Count", "Success_Percent",
 * "Failure_Count", "Failure_Percent", "Undetermined_Count",
 * "Undetermined_Percent", "No_Pred_Count", "No_Pred_Percent",
 * "Total_Count".
 *
 * Stored form after the job's (hcjob.h): discrimination threshold,
 * occurrence threshold (double each), report mask (unsigned char), criteria
 * count (unsigned short), result source id, summary source id,
 * error-profile model id (long each), alternate scoring,
 * alternate-scoring-from-settings flag (int each). The counters of the last
 * run and the output field name are not stored.
 *
 * Errors (place, code, detail, text):
 *   1 577 160 "pTopic"        prepareForExecution: the model has no topic
 *   1 596 0 model name        no output criteria (model's error related)
 *   2 582 1 | 2 name          result table not made / its iterator not open
 *   2 562 0 name              no memory for the result iterator
 *   2 596 0 model name        run: no output criteria
 *   2 564 0                   no example was counted
 *   2 577 160 "_output"       the error-profile model finds no "_" field
 *   2 shared                  the model's, the profile model's, an
 *                             iterator's error
 *   3 561 160 "pLDS"          setResultLDS(null)
 *   3 577 160 "pTopic"        generateResultSummary without a topic
 *   3 582 1 name / 3 584 0    summary table not made / a row not added
 *   4 561 160 "pLDS"          setSummaryLDS(null)
 * setErrorProfileModel refuses a model that no study holds (-1).
 *   5 shared                  reloadAfterRemote: the profile model's error
 */
#ifndef HCEVALUATE_H
#define HCEVALUATE_H

#include "hcscorejob.h"
#include "hcvectors.h"

#define HC_EVALUATE_DEFAULT_MASK 13
#define HC_ERR_NEW_OBJECT 562
#define HC_ERR_NO_CRITERIA 596

/* Counters of one criterion: numbers[0] successes, [1] failures, [2]
 * undetermined, [3] no prediction; text the criterion's label. */
enum HCEvtCounter { HCEvtSuccess = 0, HCEvtFailure = 1, HCEvtUndetermined = 2, HCEvtNoPrediction = 3 };

class HCJobEvaluate : public HCScoringJob {
public:
    static HCJobEvaluate *create();
    static void destroy(HCJobEvaluate *job);
    HCJobEvaluate(const HCJobEvaluate &other) = default;
    HCJobEvaluate &operator=(const HCJobEvaluate &other) = default;
    ~HCJobEvaluate() override;

    long writeTo(RWpostream &out) override;
    long readFrom(RWpistream &in) override;
    long updateAll() override { return HCJob::updateAll() == -1 ? -1 : 0; }
    long getObjectType() const override { return HC_TYPE_JOB_EVALUATE; }
    unsigned short getObjectVersion() const override { return 2; }
    long prepareForExecution() override;
    /* 0 done, 1 aborted, -1 failed. */
    long run() override;
    int canYouRun() override;
    /* The error-profile model read again from its file; 0 without one. */
    long reloadAfterRemote() override;
    int isUses(long objectId) override;
    /* The result and the summary sources. */
    void getResultTables(std::vector<HCLogicalDataSource *> &out) override;

    long setSummaryLDS(HCLogicalDataSource *lds);
    HCLogicalDataSource *getSummaryLDS() { return restoreLdsPtr(summaryLdsId_); }
    long getSummaryLdsId() const { return summaryLdsId_; }
    /* Null clears it; a model of no id: -1. */
    long setErrorProfileModel(HCModel *model);
    HCModel *getErrorProfileModel();
    long getErrorProfileModelId() const { return profileId_; }
    /* The counters of the last run. */
    const HCEvtCriterionResultRWGVector &getCriterionResults() const { return results_; }
    /* One row per criterion and the total row into lds; 0 or -1. */
    long generateResultSummary(HCLogicalDataSource *lds);

protected:
    HCJobEvaluate() : HCScoringJob(HC_EVALUATE_DEFAULT_MASK) {}

private:
    struct Work;

    long summaryLdsId_ = -1;
    long profileId_ = -1;
    HCEvtCriterionResultRWGVector results_;
    RWCString outputFieldName_;
};

#endif
