/* hcjob.h - the job base with its run protocol and the job kinds. The
 * accountant is in hcaccountant.h, the model in hcmodelobj.h, the report in
 * hchtmlreport.h, the prediction, evaluation and discovery jobs in
 * hcpredict.h, hcevaluate.h and hcdiscovery.h, the understanding job in
 * hcunderstand.h. The run of a job kind whose work is not built yet records
 * "not available" (577, detail 163, the operation) and gives -1.
 *
 * Stored forms after the HCObject part (hcobject.h):
 *   job         see HCJob below
 *   accountant job: the job's part, then the accountant id (long)
 */
#ifndef HCJOB_H
#define HCJOB_H

#include "hcaccountant.h"
#include "hcexample.h"
#include "hchtmlreport.h"
#include "hcmodelobj.h"
#include "hcobject.h"

#include <atomic>
#include <ctime>
#include <memory>
#include <vector>

class HCLogicalDataSource;

#define HC_DETAIL_NOT_AVAILABLE 163
#define HC_ERR_JOB_LDS 582

/* Status callback of a running job: job id, percent, rows done, title,
 * state. */
typedef void (*HCJobStatusCallback)(long jobId, short percent, long rowsDone, char *title,
                                    char *state);

/* Status of a job; the texts of the callback stand in statusText. */
enum JobStatus : short {
    JobNotStarted = 0,
    JobDone = 1,
    JobInProgress = 2,
    JobAborting = 3,
    JobError = 4
};

/* What one kind does inside the run that every kind shares
 * (HCJob::runShared). The job owns the bookkeeping; the work only looks
 * things up, handles rows and closes what it opened. */
class HCJobWork {
public:
    virtual ~HCJobWork() = default;
    /* Finds the model and the result objects; 0, or -1 with the cause
     * recorded on the job. */
    virtual long lookUp() { return 0; }
    /* Opens what the kind needs after the timing-log start line; 0, or -1
     * (cause on the job): no row is read and finish() still runs. */
    virtual long begin() { return 0; }
    /* One selected input row, after progress, yield, callback and the
     * abort poll; 0 goes on, -1 ends the run as failed (cause on the
     * job). */
    virtual long row(HCExample &, const HCOutputMask &) { return 0; }
    /* The whole work of a kind that reads no rows. */
    virtual long noRows(HCLogicalDataSource &) { return 0; }
    /* The whole work of a kind that has no input source
     * (HC_RUN_NO_INPUT). */
    virtual long noInput() { return 0; }
    /* Closes result iterators and the model; the result so far in, the
     * run's result out. */
    virtual long finish(long result) { return result; }
};

#define HC_RUN_PREPARE 1u /* prepareForExecution first */
#define HC_RUN_ROWS 2u    /* read the input rows (else HCJobWork::noRows) */
#define HC_RUN_NO_INPUT 4u /* no input source: HCJobWork::noInput */

struct HCJobWorker;

/* The base of every task of a study.
 *
 * A job names its input by ids (model, input source, bucket mask) and finds
 * the objects again at each use; it keeps a status, a row counter and the
 * seconds of its last run, which a user interface polls (from another
 * thread too: status, counters and the abort flag are atomic). run()
 * executes on the calling thread; start() runs it on a worker thread.
 * abort() raises the abort flag and waits up to 10 s for a worker; the
 * destructor and destroy() raise it and wait for the worker to end, so a
 * job is never freed under its own run. start() while a worker runs is
 * refused. A copy has every field but no worker (and a copy constructed
 * from a job starts without its error record).
 *
 * Whether a run is remote is decided at every run from the settings
 * "BrevanHost" and "BrevanService" while auto-detection is on (a new
 * job's default). A remote run (runRemotely, hcremote.cpp) sends the
 * saved study to the compute server, runs the job there, polls it and takes
 * the study back; the setting "BrevanTokenFile" names the token file
 * proved to the server when it asks for one.
 *
 * Stored form after the HCObject part: status (short), remote mode (int),
 * auto-detect flag (int), host (text), service (text), model id (long),
 * input source id (long), progress (unsigned long), elapsed seconds
 * (unsigned long), input mask (unsigned short). A status outside 0..4 is a
 * corrupt file (607). The start time, the abort flag, the worker and the
 * callback are not stored.
 *
 * Errors (place, code, detail, text):
 *   1 577 160 "m_pStudy"   model look-up without a study
 *   1 561 -1 "idModel"     model look-up without a model id
 *   1 577 160 "pModel"     no model of that id in the study
 *   2 577 160 "m_pStudy"   source look-up without a study
 *   2 561 -1 "object id"   source look-up without a source id
 *   0 577 160 "pLds"       no source of that id in the study
 *   1 582 1 | 2            setInputLDS: no source / no mask (source's
 *                          error related)
 *   1 582 3                setInputLDS with a mask the source refuses
 *   3 561 -1 "pModel"      setModel: no model or a model of no study
 *   4 577 160 "idModel"    setModelId: no study or no such model
 *   5 94 159 "thread"      start while a worker runs
 *   5 577 0 "thread"       the worker thread cannot be made
 *   6 577 0 the cause      run ended by an exception on the worker
 *   8 583 2 "getNext"      an input row cannot be read (the iterator's
 *                          error when it has one)
 *   9 577 160 "m_pStudy"   remote run without a study
 *   9 561 -1 "path"|"host" remote run without a study path or host
 *   9 shared               the study cannot be saved (its error)
 *   9 577 170-176 text     remote run: connect (host), authenticate,
 *                          send, execute, status (the server's text),
 *                          receive, reload (see hcbx.h)
 */
class HCJob : public HCObject {
public:
    ~HCJob() override;
    /* Waits for the worker (see above), then deletes a job marked safe
     * for deletion. */
    static void destroy(HCJob *job);

    long writeTo(RWpostream &out) override;
    long readFrom(RWpistream &in) override;
    /* The model's updateAll when the job has a model that is found; 0. */
    long updateAll() override;

    /* Makes or checks the result fields and tables before rows are read. */
    virtual long prepareForExecution() = 0;
    /* Runs the job to its end on the calling thread: 0 success, 1 aborted,
     * -1 failure (the cause recorded on the job). */
    virtual long run() = 0;
    /* Runs run() on a worker thread; 0, or -1 (see above). */
    virtual long start();
    /* Raises the abort flag, waits up to 10 s for a worker; the status
     * becomes Aborting. 0. */
    virtual long abort();
    /* Each non-null pointer receives the rows handled / the seconds of the
     * last run. 0. */
    virtual long getProgress(unsigned long *rows, unsigned long *seconds);
    /* True unless the job is In Progress. */
    virtual int canYouRun();
    /* After a remote run: reloads what the server changed (nothing); 0. */
    virtual long reloadAfterRemote();
    /* True when id is the model id or the input source id. */
    virtual int isUses(long objectId);
    /* Calls the callback with (id, 0, rows, "Job", the status text). */
    virtual void updateStatusCallback();
    /* The tables a run writes (none). A local run writes them aside and
     * puts them in place together when it succeeded; a run that fails or
     * is aborted leaves them as they were. */
    virtual void getResultTables(std::vector<HCLogicalDataSource *> &out);

    /* 0 with the model's id kept; -1 for no model or a model of no id. */
    long setModel(HCModel *model);
    /* 0 with the id kept when the study holds such a model; else -1. */
    long setModelId(long id);
    HCModel *getModel();
    /* How messages name the task: its name, else its kind with its model
     * and input table ("Discovery Job (model 'M', table 'T')"). */
    RWCString getTaskTitle();
    long getModelId() const { return modelId_; }
    long setInputLDS(HCLogicalDataSource *lds);
    long setInputLDS(HCLogicalDataSource *lds, HCOutputMask &mask);
    HCLogicalDataSource *getInputLDS();
    long getInputMask(HCOutputMask &out) const
    {
        out.mask = inputMask_;
        return 0;
    }
    unsigned short getInputMask() const { return inputMask_; }
    long getInputLdsId() const { return inputLdsId_; }
    JobStatus getStatus() const { return static_cast<JobStatus>(status_.load()); }
    long getStatus(JobStatus &out) const
    {
        out = getStatus();
        return 0;
    }
    /* Null removes the callback. */
    void setStatusCallback(HCJobStatusCallback cb) { callback_.store(cb); }
    HCJobStatusCallback getStatusCallback() const { return callback_.load(); }
    void setRemoteMode(int on) { remote_ = on; }
    long getRemoteMode(int &out) const
    {
        out = remote_;
        return 0;
    }
    int getRemoteMode() const { return remote_; }
    /* Remote mode becomes 1 for a non-empty host, else 0. */
    void setHostName(RWCString host);
    long getHostName(RWCString &out) const
    {
        out = host_;
        return 0;
    }
    void setServicePort(RWCString service) { service_ = std::move(service); }
    long getServicePort(RWCString &out) const
    {
        out = service_;
        return 0;
    }
    int isAutoDetectRemote() const { return autoDetect_; }
    void setAutoDetectRemote(int on) { autoDetect_ = on; }
    /* While the calling thread runs jobs here only (the compute server's
     * run threads, which must never connect out for a study they were
     * sent), every job it runs runs in this process, whatever its settings
     * or its stored remote mode say; nothing of the job is changed. */
    static void setThreadRunsHere(bool on);
    static bool threadRunsHere();
    int isAbortRequested() const { return abort_.load(); }
    /* The text of a status ("Not Started" ... "Error"); "" for others. */
    static const char *statusText(JobStatus status);

protected:
    HCJob();
    HCJob(const HCJob &other);
    HCJob &operator=(const HCJob &other);

    HCModel *restoreModelPtr(long id);
    /* The model when the job may run with it: not In Progress, the input
     * source and the model found, the model's access mode read into mode.
     * Null otherwise; nothing is recorded. */
    HCModel *modelToRunWith(unsigned long &mode);
    HCLogicalDataSource *restoreLdsPtr(long id);
    /* abort flag := 0, status := value. */
    void setStatus(const JobStatus &value);
    /* -1 Error, 0 and 5 Done, 1 Aborting, others unchanged; then the
     * elapsed seconds since the start. */
    void updateStatus(long result);
    int isRemoteJob();
    /* A failure before anything came back from the server puts the job's
     * earlier status and row count back (its earlier results are still
     * in the study directory); the error stays recorded. */
    long runRemotely(JobStatus earlier = JobNotStarted, unsigned long earlierRows = 0);
    /* The run every kind follows: prepare (HC_RUN_PREPARE), In Progress,
     * the remote choice, the look-ups, the timing-log start line, the rows
     * (HC_RUN_ROWS) or the work's noRows, its finish, updateStatus and the
     * end line. */
    long runShared(HCJobWork &work, unsigned flags = HC_RUN_PREPARE | HC_RUN_ROWS);
    /* Raises the abort flag until a worker ends and joins it. A kind's
     * destructor calls it first, so the run never sees a half-destroyed
     * job. */
    void stopWorker();
    /* One item of a run: progress + 1, yield, the status callback; 1 when
     * the abort flag is raised, else 0. */
    int stepProgress();

private:
    /* The object of id in the study's table; null with the cause
     * recorded (see above). */
    HCObject *lookUp(long id, long table, unsigned long place, const char *idText,
                     unsigned long missPlace, const char *missText);
    long readRows(HCLogicalDataSource &lds, HCJobWork &work);
    void copyJobPart(const HCJob &other);

    int autoDetect_ = 1;
    std::atomic<int> abort_{0};
    time_t startTime_ = 0;
    std::atomic<unsigned long> progress_{0};
    std::atomic<unsigned long> elapsed_{0};
    unsigned short inputMask_ = 0;
    long modelId_ = -1;
    long inputLdsId_ = -1;
    int remote_ = 0;
    RWCString host_;
    RWCString service_;
    std::atomic<short> status_{JobNotStarted};
    std::unique_ptr<HCJobWorker> worker_;
    std::atomic<HCJobStatusCallback> callback_{nullptr};
};

/* The kinds whose work is not in this library yet: they prepare nothing,
 * and their run ends Error with "not available" (577, 163, "run"). T is the
 * object type. */
template <long T>
class HCJobOfType : public HCJob {
public:
    ~HCJobOfType() override { stopWorker(); }
    void handleNotification(long, short) override {}
    long getObjectType() const override { return T; }
    unsigned short getObjectVersion() const override { return 2; }
    long prepareForExecution() override { return 0; }
    long run() override
    {
        setStatus(JobInProgress);
        setErrorCode(7, HC_ERR_INTERNAL, HC_DETAIL_NOT_AVAILABLE, "run");
        updateStatus(-1);
        return -1;
    }

protected:
    HCJobOfType() = default;
};


/* The statistics job: it counts every selected row of its input source into
 * its accountant, which it names by id. The source's column-to-field
 * mapping is added to the accountant's first (fields mapped before keep
 * their counts), and every run adds to the counts held. A rejected row ends
 * the run as failed: (2, 585, the row number, the accountant's name, its
 * error related); the rows before it stay counted. */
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
    /* Counts every input row into the accountant (hcjobacc.cpp). */
    long run() override;
    int canYouRun() override;
    /* Reads the accountant again from its object file; -1 without one. */
    long reloadAfterRemote() override;
    /* A statistics job has no model: (3 | 4, 94, 95), -1. */
    long setModel(HCModel *model);
    long setModelId(long id);

private:
    long accountantId_ = -1;
};

#endif
