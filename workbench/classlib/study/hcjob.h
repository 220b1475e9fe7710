/* hcjob.h - the study objects that the mining jobs, statistics and
 * reports layer fills in: accountants and jobs, and the study iterator
 * that walks one table of a study. The model is in hcmodelobj.h, the
 * report in hchtmlreport.h.
 *
 * The classes here carry what the study and the logical data sources rely
 * on: the factories the study loads through, the ids a job keeps (its
 * model and its input source), the status callback and the run of a job.
 * Their statistics and their reports are the jobs layer's; until it
 * overrides them, running a job records "not available" (577, detail 163,
 * the operation) and gives -1.
 *
 * Stored forms after the HCObject part (hcobject.h):
 *   accountant  output field id (long)
 *   job         model id (long), input source id (long), input mask
 *               (unsigned short), remote mode (int)
 *   accountant job: the job's part, then the accountant id (long)
 */
#ifndef HCJOB_H
#define HCJOB_H

#include "hcmodelobj.h"
#include "hchtmlreport.h"
#include "hcobject.h"

class HCLogicalDataSource;
class HCFieldAccountant;

#define HC_DETAIL_NOT_AVAILABLE 163
#define HC_ERR_JOB_LDS 582

/* Status callback of a running job: job id, percent, rows done, title,
 * state. */
typedef void (*HCJobStatusCallback)(long jobId, short percent, long rowsDone, char *title,
                                    char *state);

class HCAccountant : public HCObject {
public:
    static HCAccountant *create();
    long writeTo(RWpostream &out) override;
    long readFrom(RWpistream &in) override;
    void handleNotification(long, short) override {}
    long updateAll() override { return 0; }
    long getObjectType() const override { return HC_TYPE_ACCOUNTANT; }
    unsigned short getObjectVersion() const override { return 1; }
    /* The statistics collector of the field; null when none. */
    virtual HCFieldAccountant *findFieldAccountant(long fieldId);
    long getOutputFieldId() const { return outputFieldId_; }
    void setOutputFieldId(long id) { outputFieldId_ = id; }

protected:
    HCAccountant() = default;

private:
    long outputFieldId_ = -1;
};

class HCJob : public HCObject {
public:
    long writeTo(RWpostream &out) override;
    long readFrom(RWpistream &in) override;
    void handleNotification(long, short) override {}
    long updateAll() override { return 0; }
    unsigned short getObjectVersion() const override { return 1; }

    /* Runs the job to its end on the calling thread; 0 on success. */
    virtual long run();
    /* done becomes the number of rows processed so far. */
    virtual long getProgress(unsigned long *done, unsigned long *other);
    /* True when id is the job's model or its input source. */
    virtual int isUses(long id);

    long getModelId() const { return modelId_; }
    void setModelId(long id) { modelId_ = id; }
    long getInputLdsId() const { return inputLdsId_; }
    unsigned short getInputMask() const { return inputMask_; }
    /* The input source looked up in the job's study; null when none. */
    HCLogicalDataSource *getInputLDS();
    /* Keeps the source's id and the mask of all its outputs; null source
     * (582, place 1, detail 1) or no mask (582, detail 2, the source's
     * name, its error): -1. */
    long setInputLDS(HCLogicalDataSource *lds);
    void setRemoteMode(int on) { remote_ = on; }
    int getRemoteMode() const { return remote_; }
    void setStatusCallback(HCJobStatusCallback cb) { status_ = cb; }
    HCJobStatusCallback getStatusCallback() const { return status_; }

protected:
    HCJob() = default;
    /* Records "not available" for the operation; -1. */
    long notAvailable(unsigned long place, const char *what);

private:
    long modelId_ = -1;
    long inputLdsId_ = -1;
    unsigned short inputMask_ = 0;
    int remote_ = 0;
    HCJobStatusCallback status_ = nullptr;
};

/* One job class per job type; T is the object type. */
template <long T>
class HCJobOfType : public HCJob {
public:
    long getObjectType() const override { return T; }

protected:
    HCJobOfType() = default;
};

class HCJobPredict : public HCJobOfType<HC_TYPE_JOB_PREDICT> {
public:
    static HCJobPredict *create();
};
class HCJobEvaluate : public HCJobOfType<HC_TYPE_JOB_EVALUATE> {
public:
    static HCJobEvaluate *create();
};
class HCJobUnderstand : public HCJobOfType<HC_TYPE_JOB_UNDERSTAND> {
public:
    static HCJobUnderstand *create();
};
class HCDiscoveryJob : public HCJobOfType<HC_TYPE_JOB_DISCOVERY> {
public:
    static HCDiscoveryJob *create();
};
class HCJobGetColumns : public HCJobOfType<HC_TYPE_JOB_GETCOLUMNS> {
public:
    static HCJobGetColumns *create();
    /* Deletes the job when it is safe to. */
    static void destroy(HCJobGetColumns *job);
};

class HCJobAccountant : public HCJobOfType<HC_TYPE_JOB_ACCOUNTANT> {
public:
    static HCJobAccountant *create();
    long writeTo(RWpostream &out) override;
    long readFrom(RWpistream &in) override;
    /* Keeps the accountant's id; null: (5, 561, 160, "pAccountant"), -1. */
    long setAccountant(HCAccountant *accountant);
    /* The kept accountant from the job's study, or null with the reason
     * recorded (place 6). */
    HCAccountant *getAccountant();
    int isUses(long id) override;

private:
    long accountantId_ = -1;
};

/* Walks the study table given by the low 4 bits of type, slot by slot,
 * skipping free slots and, when type has bits in 0xFF00, every object whose
 * object type is not exactly type. */
class HCStudyManager;
class HCStudyIterator {
public:
    HCStudyIterator(HCStudyManager &study, long type) : study_(study), type_(type) {}
    /* True when no further such object exists. */
    int atEnd();
    /* The next object and 0, or null and 2 at the end; -1 for an iterator
     * of another table. */
    long getNextJob(HCJob *&out);
    long getNextModel(HCModel *&out);
    long getNextAccountant(HCAccountant *&out);

private:
    HCObject *next(bool advance);

    HCStudyManager &study_;
    long type_;
    long slot_ = 0;
};

/* Connects to the compute server and closes the connection again; 0 when
 * the server answered. The remote layer is not in this library: -1. */
short HCbxCanConnect(const RWCString &service, const RWCString &host);

#endif
