/* hcassistant.h - walking the objects of a study, and the study of the
 * assistants.
 *
 * HCStudyIterator walks one table of a study slot by slot (the low four
 * bits of its type: 1 jobs, 2 topics, 3 models, 4 logical data sources, 5
 * accountants, 6 reports), skipping free slots; a type with bits in 8..15
 * returns only the objects whose object type is exactly that type (0x201:
 * the evaluation jobs). A getter of another table answers -1: getNextJob
 * needs a type whose low four bits are 1, the other getters exactly their
 * table's number.
 *
 * HCNormalAssistant is a study that remembers which model, source and job
 * play the parts of discovery, evaluation and prediction (ids, -1 until
 * set). The discovery and evaluation models are made on first use ("Discovery
 * Model", "Evaluation Model"), and a job added without a model gets the
 * discovery model. Stored form: the study's, then the discovery and
 * evaluation model ids, the discovery and evaluation source ids, the
 * discovery and evaluation job ids (long each); the prediction source and
 * job are not stored and read back as -1.
 *
 * hc_resultOnlyFields names the fields that only tasks' result tables
 * carry (a result's "_<goal>", "Predicted_Value", "Score_1", an evaluation
 * summary's columns ...): mapped by a result or summary table of some task
 * and by no other table. Such a field is no input of any task, so it is
 * not offered as a study field, a goal or for binning; a result table read
 * again as a task's input (the clustering iterations) makes its fields
 * study fields like any other.
 */
#ifndef HCASSISTANT_H
#define HCASSISTANT_H

#include "hcstudy.h"

#include <set>

class HCStudyIterator {
public:
    HCStudyIterator(HCStudyManager &study, long type);

    /* True when no further matching object exists; the position moves past
     * the free and non-matching slots it skips. */
    int atEnd();
    /* Back to slot 0 of the table. */
    void reset();
    /* The next object and 0, or null and 2 at the end; -1 (and null) for
     * an iterator of another table. */
    long getNextJob(HCJob *&out);
    long getNextTopic(HCTopic *&out);
    long getNextModel(HCModel *&out);
    long getNextLDS(HCLogicalDataSource *&out);
    long getNextAccountant(HCAccountant *&out);

private:
    HCObject *next();
    /* The next object and 0; -1 when the getter is not for this table. */
    long give(bool tableOk, HCObject *&out);
    template <class T>
    long giveAs(bool tableOk, T *&out)
    {
        HCObject *o = nullptr;
        long rc = give(tableOk, o);
        out = static_cast<T *>(o);
        return rc;
    }

    long type_;
    long table_;
    /* Slots go up to HC_STUDY_MAX_SLOTS, beyond a 16-bit position. */
    unsigned long position_ = 0;
    HCStudyManager *study_;
};

/* The ids of the fields that only tasks' result tables map (above). */
std::set<long> hc_resultOnlyFields(HCStudyManager &study);

class HCNormalAssistant : public HCStudyManager {
public:
    HCNormalAssistant() = default;
    HCNormalAssistant(const HCNormalAssistant &) = delete;
    HCNormalAssistant &operator=(const HCNormalAssistant &) = delete;
    ~HCNormalAssistant() override = default;

    long writeTo(RWpostream &out) override;
    long readFrom(RWpistream &in) override;
    /* A job whose model is not found gets the discovery model (made when
     * needed); then the study's addJob. */
    long addJob(HCJob *job, long &id) override;

    /* Made in the study on first use; null when it cannot be made. */
    virtual HCModel *getDiscoveryModel();
    virtual HCModel *getEvaluationModel();
    virtual HCLogicalDataSource *getDiscoveryLDS();
    virtual HCLogicalDataSource *getEvaluationLDS();
    virtual HCLogicalDataSource *getPredictionLDS();
    virtual HCJob *getDiscoveryJob();
    virtual HCJob *getEvaluationJob();
    virtual HCJob *getPredictionJob();
    virtual void setDiscoveryLDSID(long id) { discoveryLds_ = id; }
    virtual void setEvaluationLDSID(long id) { evaluationLds_ = id; }
    virtual void setPredictionLDSID(long id) { predictionLds_ = id; }
    virtual void setDiscoveryJobID(long id) { discoveryJob_ = id; }
    virtual void setEvaluationJobID(long id) { evaluationJob_ = id; }
    virtual void setPredictionJobID(long id) { predictionJob_ = id; }

    long getDiscoveryModelID() const { return discoveryModel_; }
    long getEvaluationModelID() const { return evaluationModel_; }
    long getDiscoveryLDSID() const { return discoveryLds_; }
    long getEvaluationLDSID() const { return evaluationLds_; }
    long getPredictionLDSID() const { return predictionLds_; }
    long getDiscoveryJobID() const { return discoveryJob_; }
    long getEvaluationJobID() const { return evaluationJob_; }
    long getPredictionJobID() const { return predictionJob_; }

private:
    HCModel *modelMadeOnce(long &id, const char *name);

    long discoveryModel_ = -1;
    long evaluationModel_ = -1;
    long discoveryLds_ = -1;
    long evaluationLds_ = -1;
    long predictionLds_ = -1;
    long discoveryJob_ = -1;
    long evaluationJob_ = -1;
    long predictionJob_ = -1;
};

#endif
