/* hcpredict.h - the prediction job: applies its model to every selected
 * example of its input source and writes each example, followed by the
 * prediction columns, into its result source; an accountant, when the job
 * has one, is given every result row.
 *
 * Result columns (report mask bits): after the input fields that are not
 * ignored, "Differentiation" (8, only when the output has more than one
 * value), then per output value i "Prediction_i", "State_i" (2) and
 * "Score_i" (1). A result source that already has a mapping keeps it while
 * the keep flag is set (the default). Alternate scoring (percentages
 * instead of counts) comes from the setting "AlternateScoring" when the
 * result source is set, unless it was set by hand before.
 *
 * Stored form after the job's (hcjob.h): discrimination threshold,
 * occurrence threshold (double each), report mask (unsigned char), output
 * criteria count (unsigned short), result source id, accountant id (long
 * each), alternate scoring, alternate-scoring-from-settings flag, keep flag
 * (int each). The cached accountant is not stored.
 *
 * Errors (place, code, detail, text):
 *   1 577 160 "pTopic" | "pPredictionResult"   prepareForExecution
 *   1 568 0 "Score_%ld" (topic's error)        no score field for the
 *                                               accountant
 *   2 shared            the model's error (open, result fields, a row the
 *                       model cannot predict, the close), an iterator's
 *   2 582 1 name        the result table cannot be made or emptied
 *   2 584 rows name     a result row not added (iterator's error)
 *   2 585 rows name     the accountant refused a row (its error)
 *   2 564 0             the input ended, or the run was aborted, before a
 *                       row was written
 *   3 561 160 "pLDS"    setResultLDS(null)
 *   4 561 160 "pAcc"    setAccountant(null)
 * and the job's look-up errors (hcjob.h).
 */
#ifndef HCPREDICT_H
#define HCPREDICT_H

#include "hcscorejob.h"

#define HC_PREDICT_DEFAULT_MASK 11
#define HC_ERR_ACCOUNTANT_SETUP 568
#define HC_ERR_ACCOUNTANT_ROW 585

class HCJobPredict : public HCScoringJob {
public:
    static HCJobPredict *create();
    /* Waits for a worker, then deletes the job when it is safe to. */
    static void destroy(HCJobPredict *job);
    HCJobPredict(const HCJobPredict &other) = default;
    HCJobPredict &operator=(const HCJobPredict &other) = default;
    ~HCJobPredict() override;

    long writeTo(RWpostream &out) override;
    long readFrom(RWpistream &in) override;
    long updateAll() override { return HCJob::updateAll(); }
    long getObjectType() const override { return HC_TYPE_JOB_PREDICT; }
    unsigned short getObjectVersion() const override { return 2; }
    /* Maps the result source to the result columns; 0 or -1. */
    long prepareForExecution() override;
    /* 0 done, 1 aborted after rows were written, -1 failed. */
    long run() override;
    /* Not In Progress, source and model found, the model's access mode
     * readable. */
    int canYouRun() override;
    /* The cached accountant read again from its file; 0 without one. */
    long reloadAfterRemote() override;
    /* The job's objects, the result source and the accountant. */
    int isUses(long objectId) override;

    long setAccountant(HCAccountant *accountant);
    HCAccountant *getAccountant();
    long getAccountantId() const { return accountantId_; }
    void setKeepResultMapping(int keep) { keepResultMapping_ = keep; }
    int getKeepResultMapping() const { return keepResultMapping_; }

protected:
    HCJobPredict() : HCScoringJob(HC_PREDICT_DEFAULT_MASK) {}

private:
    struct Work;

    HCAccountant *accountant_ = nullptr;
    long accountantId_ = -1;
    int keepResultMapping_ = 1;
};

#endif
