// The job base, its run protocol and
// its worker thread; the kinds not built yet.
#include "hcjob.h"

#include "hcdb.h"

#include "hclds.h"
#include "hcmodelobj.h"
#include "hcstudy.h"

#include "hclog.h"
#include "sys_deps.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

// Every factory marks its object safe for deletion.
#define HC_DEFINE_CREATE(Class)                                                                    \
    Class *Class::create()                                                                         \
    {                                                                                              \
        Class *made = new Class();                                                                 \
        made->makeSafeForDelete();                                                                 \
        return made;                                                                               \
    }

// HCJob::destroy() leaves an unmarked job alone, so the mark set here is what lets a job made by
// create() be deleted through it.
HC_DEFINE_CREATE(HCJobAccountant)

// ---- the job base ----------------------------------------------------------

#define HC_JOB_ABORT_WAIT_MS 10000
#define HC_JOB_ABORT_SLICE_MS 10

// The worker thread of start() and what abort() waits on; the exit code is
// the run's result.
struct HCJobWorker {
    std::thread thread;
    std::mutex lock;
    std::condition_variable ended;
    // True from construction, before the thread exists, so a start() or abort() that comes before
    // the thread is first scheduled already sees a run. Once the thread exists it is read and
    // written under lock.
    bool running = true;
    long exitCode = 0;
};

HCJob::HCJob() = default;

// A job under construction has no object type yet, which sharing an error
// record needs: a copy starts without the original's error record.
HCJob::HCJob(const HCJob &other) : HCObject()
{
    setStudy(other.getStudy());
    setId(other.getId());
    HCObject::setName(const_cast<HCJob &>(other).HCObject::getName());
    for (unsigned long i = 0; i < other.getInUseByCount(); ++i) {
        long id = -1;
        other.getInUseBy(i, id);
        setInUseBy(id, 1);
    }
    if (other.isSafeForDelete())
        makeSafeForDelete();
    copyJobPart(other);
}

HCJob &HCJob::operator=(const HCJob &other)
{
    if (this != &other) {
        // The worker reads and writes the very fields copied below, so it has to end first.
        stopWorker();
        copyObjectPart(other);
        copyJobPart(other);
    }
    return *this;
}

// Atomics have no copy of their own, so each is loaded and stored by hand. A field added to the
// class must be added here too, since both the copy constructor and the assignment rely on it.
void HCJob::copyJobPart(const HCJob &other)
{
    autoDetect_ = other.autoDetect_;
    abort_.store(other.abort_.load());
    startTime_ = other.startTime_;
    progress_.store(other.progress_.load());
    elapsed_.store(other.elapsed_.load());
    inputMask_ = other.inputMask_;
    modelId_ = other.modelId_;
    inputLdsId_ = other.inputLdsId_;
    remote_ = other.remote_;
    host_ = other.host_;
    service_ = other.service_;
    status_.store(other.status_.load());
    callback_.store(other.callback_.load());
}

// By now the derived part is gone. A kind's destructor has already called stopWorker(), and this
// second call then returns at once because worker_ is empty.
HCJob::~HCJob() { stopWorker(); }

// An unmarked job is neither stopped nor deleted. For a marked one the worker ends while the whole
// object, derived part included, still exists.
void HCJob::destroy(HCJob *job)
{
    if (!job || !job->isSafeForDelete())
        return;
    job->stopWorker();
    delete job;
}

const char *HCJob::statusText(JobStatus status)
{
    // Indexed by the JobStatus value, so the order must follow the enum. A longer text must still
    // fit the 16-byte buffer of updateStatusCallback(); "In Progress" takes 12 with its end mark.
    static const char *const texts[] = {"Not Started", "Done", "In Progress", "Aborting",
                                        "Error"};
    return status >= JobNotStarted && status <= JobError ? texts[status] : "";
}

long HCJob::writeTo(RWpostream &out)
{
    long rc = HCObject::writeTo(out);
    if (rc != 0)
        return rc;
    // The order and the types are the stored form: readFrom() has to take them back in exactly
    // this order.
    out << static_cast<short>(status_.load()) << remote_ << autoDetect_ << host_ << service_
        << modelId_ << inputLdsId_ << progress_.load() << elapsed_.load() << inputMask_;
    return out.good() ? 0 : -1;
}

long HCJob::readFrom(RWpistream &in)
{
    long rc = HCObject::readFrom(in);
    if (rc != 0)
        return rc;
    // Everything is read into locals first, so a short or corrupt stream leaves the job's own
    // fields as they were; only the HCObject part has been read by then.
    short status = 0;
    int remote = 0, autoDetect = 0;
    RWCString host, service;
    long modelId = -1, ldsId = -1;
    unsigned long progress = 0, elapsed = 0;
    unsigned short mask = 0;
    in >> status >> remote >> autoDetect >> host >> service >> modelId >> ldsId >> progress >>
        elapsed >> mask;
    if (!in.good() || status < JobNotStarted || status > JobError) {
        setErrorCode(1, HC_ERR_FILE_CORRUPT, getObjectType(), getObjectName());
        return -1;
    }
    status_.store(status);
    remote_ = remote;
    autoDetect_ = autoDetect;
    host_ = host;
    service_ = service;
    modelId_ = modelId;
    inputLdsId_ = ldsId;
    progress_.store(progress);
    elapsed_.store(elapsed);
    inputMask_ = mask;
    return 0;
}

long HCJob::updateAll()
{
    HCStudyManager *study = getStudy();
    if (modelId_ == -1 || !study)
        return 0;
    HCModel *model = nullptr;
    if (study->getModel(model, modelId_) != 0 || !model)
        return 0;
    return model->updateAll();
}

// ---- ids and their look-up --------------------------------------------------

// The study's look-ups record nothing of their own (an error the study holds
// is an older one): every failure is named here.
HCObject *HCJob::lookUp(long id, long table, unsigned long place, const char *idText,
                        unsigned long missPlace, const char *missText)
{
    // The checks run from the outside in, and the first that fails is the one recorded: with
    // neither study nor id, the missing study is named.
    HCStudyManager *study = getStudy();
    if (!study) {
        setErrorCode(place, HC_ERR_INTERNAL, HC_DETAIL_NULL, "m_pStudy");
        return nullptr;
    }
    if (id == -1) {
        setErrorCode(place, HC_DSR_ERR_BAD_ARGUMENT, -1, idText);
        return nullptr;
    }
    HCObject *found = study->getObject(id, table);
    if (!found)
        setErrorCode(missPlace, HC_ERR_INTERNAL, HC_DETAIL_NULL, missText);
    return found;
}

HCModel *HCJob::restoreModelPtr(long id)
{
    // The cast is unchecked, so the table number and the type must agree: 3 goes with HCModel, as
    // in setModelId() and modelToRunWith(), and 4 with HCLogicalDataSource.
    return static_cast<HCModel *>(lookUp(id, 3, 1, "idModel", 1, "pModel"));
}

HCLogicalDataSource *HCJob::restoreLdsPtr(long id)
{
    return static_cast<HCLogicalDataSource *>(lookUp(id, 4, 2, "object id", 0, "pLds"));
}

long HCJob::setModel(HCModel *model)
{
    if (!model || model->getId() == -1) {
        setErrorCode(3, HC_DSR_ERR_BAD_ARGUMENT, -1, "pModel");
        return -1;
    }
    modelId_ = model->getId();
    return 0;
}

long HCJob::setModelId(long id)
{
    HCStudyManager *study = getStudy();
    // A missing study and an unknown id end in the same record, and the model id held before
    // stays.
    if (!study || !study->getObject(id, 3)) {
        setErrorCode(4, HC_ERR_INTERNAL, HC_DETAIL_NULL, "idModel");
        return -1;
    }
    modelId_ = id;
    return 0;
}

HCModel *HCJob::getModel() { return restoreModelPtr(modelId_); }

HCLogicalDataSource *HCJob::getInputLDS() { return restoreLdsPtr(inputLdsId_); }

long HCJob::setInputLDS(HCLogicalDataSource *lds)
{
    if (!lds) {
        setErrorCode(1, HC_ERR_JOB_LDS, 1);
        return -1;
    }
    // The mask is fetched into a local, so a source that cannot give one leaves the earlier input
    // id and mask in place as a pair.
    HCOutputMask mask;
    if (lds->getMaskAll(mask) != 0) {
        setErrorCode(1, HC_ERR_JOB_LDS, 2, lds->getName().data(), lds->getError());
        return -1;
    }
    inputLdsId_ = lds->getId();
    inputMask_ = mask.mask;
    return 0;
}

long HCJob::setInputLDS(HCLogicalDataSource *lds, HCOutputMask &mask)
{
    if (!lds || lds->isValidMask(mask) != 1) {
        setErrorCode(1, HC_ERR_JOB_LDS, 3);
        return -1;
    }
    inputLdsId_ = lds->getId();
    inputMask_ = mask.mask;
    return 0;
}

void HCJob::setHostName(RWCString host)
{
    host_ = std::move(host);
    // This counts only while auto-detection is off. With it on, isRemoteJob() replaces both the
    // host and the mode at each run that is not held to this process.
    remote_ = host_.isNull() ? 0 : 1;
}

// ---- status and progress -----------------------------------------------------

void HCJob::setStatus(const JobStatus &value)
{
    // Each change of status drops a pending abort request. Whoever wants the flag to last must
    // raise it after this call, as abort() does.
    abort_.store(0);
    status_.store(value);
}

void HCJob::updateStatus(long result)
{
    switch (result) {
    case -1:
        setStatus(JobError);
        break;
    case 0:
    // 5 counts as success here and in runShared(), where it also lets the result tables be
    // committed.
    case 5:
        setStatus(JobDone);
        break;
    case 1:
        setStatus(JobAborting);
        break;
    default:
        break;
    }
    // A job that has not run in this process has no start time: 0 seconds.
    time_t now = time(nullptr);
    // The comparison also keeps the unsigned result from wrapping when the clock was set back:
    // start 1000 and now 1007 give 7, start 1000 and now 990 give 0.
    elapsed_.store(startTime_ != 0 && now > startTime_ ? static_cast<unsigned long>(now - startTime_)
                                                       : 0ul);
}

long HCJob::getProgress(unsigned long *rows, unsigned long *seconds)
{
    if (rows)
        *rows = progress_.load(std::memory_order_relaxed);
    if (seconds)
        *seconds = elapsed_.load(std::memory_order_relaxed);
    return 0;
}

int HCJob::canYouRun() { return getStatus() != JobInProgress ? 1 : 0; }

HCModel *HCJob::modelToRunWith(unsigned long &mode)
{
    HCStudyManager *study = getStudy();
    // The qualified call skips the virtual one: a kind's canYouRun() may itself be built on
    // modelToRunWith(), and the two would then call each other without end.
    if (!HCJob::canYouRun() || !study || !study->getObject(inputLdsId_, 4))
        return nullptr;
    auto *model = static_cast<HCModel *>(study->getObject(modelId_, 3));
    return model && model->getAccessMode(mode) == 0 ? model : nullptr;
}

long HCJob::reloadAfterRemote() { return 0; }

int HCJob::isUses(long id) { return id == modelId_ || id == inputLdsId_ ? 1 : 0; }

void HCJob::updateStatusCallback()
{
    // Loaded once, because another thread may remove the callback between the test and the call.
    HCJobStatusCallback cb = callback_.load(std::memory_order_relaxed);
    if (!cb)
        return;
    // The callback's texts are writable copies: it may not write into ours.
    char kind[] = "Job";
    char text[16];
    const char *status = statusText(getStatus());
    memcpy(text, status, strlen(status) + 1); // at most "In Progress"
    cb(getId(), 0, static_cast<long>(progress_.load(std::memory_order_relaxed)), kind, text);
}

// ---- where a run takes place -------------------------------------------------

namespace {
// The mark belongs to a thread, not to a job, so it has to be set on the very thread that calls
// run().
thread_local bool t_jobRunsHere = false;
} // namespace

void HCJob::setThreadRunsHere(bool on) { t_jobRunsHere = on; }

bool HCJob::threadRunsHere() { return t_jobRunsHere; }

int HCJob::isRemoteJob()
{
    // Tested before anything else, so that the settings are not read and host, service and mode
    // stay untouched.
    if (t_jobRunsHere)
        return 0;
    if (!autoDetect_)
        return remote_ == 1 && !host_.isNull() ? 1 : 0;
    HCStudyManager *study = getStudy();
    if (study) {
        // Absent settings read as empty, whatever the job held before.
        RWCString host, service;
        study->getStrSetting("BrevanHost", host);
        study->getStrSetting("BrevanService", service);
        // Both are replaced even when the run then stays here, so a filled host_ alone does not
        // mean a remote run; remote_ decides.
        host_ = host;
        service_ = service;
        // A study with a database table that no compute server can read
        // (a user's data source of this computer, a connection string)
        // runs here, where its data source is.
        if (!host_.isNull() && hcdb_sourceOnlyHere(*study).empty()) {
            remote_ = 1;
            return 1;
        }
        remote_ = 0;
        return 0;
    }
    host_ = RWCString();
    remote_ = 0;
    return 0;
}

// ---- the run protocol --------------------------------------------------------

long HCJob::runShared(HCJobWork &work, unsigned flags)
{
    if (flags & HC_RUN_PREPARE)
        prepareForExecution(); // its result does not stop the run
    // Taken before the next lines overwrite them, so that runRemotely() can put them back when
    // nothing came from the server.
    const JobStatus earlier = getStatus();
    const unsigned long earlierRows = progress_.load();
    setStatus(JobInProgress);
    progress_.store(0);
    // Set before the first updateStatus() below, which measures the elapsed seconds from it.
    startTime_ = time(nullptr);
    if (isRemoteJob())
        return runRemotely(earlier, earlierRows);

    HCLogicalDataSource *lds = (flags & HC_RUN_NO_INPUT) ? nullptr : restoreLdsPtr(inputLdsId_);
    // With an input source missing, work.lookUp() is not called at all. A failure here returns
    // without finish(), so a lookUp() must not leave anything open that only finish() would close.
    if ((!lds && !(flags & HC_RUN_NO_INPUT)) || work.lookUp() != 0) {
        updateStatus(-1);
        return -1;
    }
    // A table whose columns changed is read by their names, or refused
    // before the run touches anything.
    if (lds && lds->followColumnNames() < 0) {
        shareError(*lds, 8);
        updateStatus(-1);
        return -1;
    }
    std::string label = std::string(getObjectName()) + " " + getStudy()->getPath().data();
    RWCString name = getName();
    hc_StartTiming(label.c_str(), name.data());
    std::vector<HCLogicalDataSource *> written;
    // Asked only after work.lookUp(), and staged before begin(), so whatever the work opens and
    // writes from there on goes to the staged tables.
    getResultTables(written);
    for (HCLogicalDataSource *table : written)
        table->beginStaging();
    long rc = work.begin();
    // HC_RUN_NO_INPUT wins over HC_RUN_ROWS, since there is no source to read. When begin()
    // failed, its result passes straight on to finish().
    if (rc == 0)
        rc = !lds ? work.noInput() : (flags & HC_RUN_ROWS) ? readRows(*lds, work) : work.noRows(*lds);
    // Runs before the commits because it closes the result iterators; it may also turn a success
    // into a failure, which then keeps the tables from being committed.
    rc = work.finish(rc);
    // The results go in place together, or none of them.
    for (HCLogicalDataSource *table : written) {
        if ((rc == 0 || rc == 5) && table->commitStaging() != 0) {
            shareError(*table, 9);
            rc = -1;
        }
        table->discardStaging();
    }
    // Comes after the commits, so a user interface that polls the status does not see Done before
    // the results are in place.
    updateStatus(rc);
    hc_EndTiming(label.c_str(), name.data());
    return rc;
}

void HCJob::getResultTables(std::vector<HCLogicalDataSource *> &) {}

long HCJob::readRows(HCLogicalDataSource &lds, HCJobWork &work)
{
    HCOutputMask mask{inputMask_};
    HCLogicalDataSourceIterator it(lds, mask);
    if (it.open(HCLogicalDataSourceIterator::Read) != 0) {
        shareError(it, 8);
        return -1;
    }
    HCExample example;
    HCOutputMask bucket;
    long rc = 0;
    for (;;) {
        long got = it.getNext(example, bucket);
        if (got == HC_END)
            break;
        if (got != 0) {
            // The iterator may fail without a record of its own; one is made then, so that the -1
            // still has a cause.
            if (it.getError())
                shareError(it, 8);
            else
                setErrorCode(8, HC_ERR_ACCESSOR_OPEN, 2, "getNext");
            rc = -1;
            break;
        }
        // The row is counted before it is handled. An abort seen at the fifth row leaves progress
        // at 5 with four rows given to the work.
        if (stepProgress()) {
            rc = 1;
            break;
        }
        // Any result other than 0 stops the reading and becomes the result of the rows, so a kind
        // that returns 5 ends early and still counts as successful.
        long done = work.row(example, bucket);
        if (done != 0) {
            rc = done;
            break;
        }
    }
    it.close();
    return rc;
}

int HCJob::stepProgress()
{
    // A separate load and store is enough because only the thread that runs the job counts; other
    // threads just read.
    progress_.store(progress_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    sys_deps_yield();
    updateStatusCallback();
    // Read after the callback, so an abort() made from inside it ends the run at this same row.
    return abort_.load(std::memory_order_relaxed) == 1 ? 1 : 0;
}

// ---- the worker thread -------------------------------------------------------

long HCJob::start()
{
    if (worker_) {
        bool running;
        {
            std::lock_guard<std::mutex> hold(worker_->lock);
            running = worker_->running;
        }
        if (running) {
            setErrorCode(5, HC_ERR_BAD_STATE, HC_DETAIL_BAD_STATE, "thread");
            return -1;
        }
        // The worker has finished but its thread is still joinable, and destroying a joinable
        // std::thread would terminate the process.
        worker_->thread.join();
        worker_.reset();
    }
    // Set before the thread exists, so canYouRun() answers no from the moment start() goes ahead.
    setStatus(JobInProgress);
    auto worker = std::make_unique<HCJobWorker>();
    // The thread may run before worker_ is assigned, so it gets the plain pointer. Moving the
    // unique_ptr leaves the struct where it is, and it is freed only after the join.
    HCJobWorker *w = worker.get();
    try {
        worker->thread = std::thread([this, w] {
            long rc = -1;
            // No exception leaves the worker: it ends the run as failed.
            try {
                rc = run();
            } catch (const std::exception &e) {
                setErrorCode(6, HC_ERR_INTERNAL, 0, e.what());
                updateStatus(-1);
            } catch (...) {
                setErrorCode(6, HC_ERR_INTERNAL, 0, "exception");
                updateStatus(-1);
            }
            // Changed under the lock, so a waiter cannot test running, miss the notification and
            // then sleep through it.
            std::lock_guard<std::mutex> hold(w->lock);
            w->exitCode = rc;
            w->running = false;
            w->ended.notify_all();
        });
    } catch (const std::system_error &) {
        // The new struct is dropped and worker_ stays empty, so a later start() can try again.
        setErrorCode(5, HC_ERR_INTERNAL, 0, "thread");
        updateStatus(-1);
        return -1;
    }
    worker_ = std::move(worker);
    return 0;
}

long HCJob::abort()
{
    // From the worker's own run (its callback) there is nothing to wait for.
    if (worker_ && worker_->thread.joinable() &&
        worker_->thread.get_id() != std::this_thread::get_id()) {
        // The run clears the flag when it begins, so it is raised again at
        // every slice until the worker ends or the wait is over.
        std::unique_lock<std::mutex> hold(worker_->lock);
        // At most 1,000 slices of 10 ms. wait_for() releases the lock while it sleeps, which lets
        // the worker clear running. If the time runs out, the worker is kept for a later start(),
        // abort() or stopWorker() to deal with.
        for (long waited = 0; worker_->running && waited < HC_JOB_ABORT_WAIT_MS;
             waited += HC_JOB_ABORT_SLICE_MS) {
            abort_.store(1);
            worker_->ended.wait_for(hold, std::chrono::milliseconds(HC_JOB_ABORT_SLICE_MS));
        }
        bool ended = !worker_->running;
        // The lock lives in the struct that reset() frees, so it has to be released first.
        hold.unlock();
        if (ended) {
            worker_->thread.join();
            worker_.reset();
        }
    }
    // The order matters: setStatus() clears the flag, so raising it first would lose the request.
    setStatus(JobAborting);
    abort_.store(1);
    return 0;
}

void HCJob::stopWorker()
{
    if (!worker_)
        return;
    {
        // Unlike abort() this waits without limit, because the job is about to be freed or
        // overwritten. It must not be called from the worker's own run, which would wait for
        // itself. The block releases the lock before the struct is freed.
        std::unique_lock<std::mutex> hold(worker_->lock);
        while (worker_->running) {
            abort_.store(1);
            worker_->ended.wait_for(hold, std::chrono::milliseconds(HC_JOB_ABORT_SLICE_MS));
        }
    }
    if (worker_->thread.joinable())
        worker_->thread.join();
    worker_.reset();
}

long HCJobAccountant::writeTo(RWpostream &out)
{
    long rc = HCJob::writeTo(out);
    if (rc != 0)
        return rc;
    out << accountantId_;
    return out.good() ? 0 : -1;
}

long HCJobAccountant::readFrom(RWpistream &in)
{
    long rc = HCJob::readFrom(in);
    if (rc != 0)
        return rc;
    in >> accountantId_;
    return in.good() ? 0 : -1;
}

long HCJobAccountant::setAccountant(HCAccountant *accountant)
{
    if (!accountant) {
        setErrorCode(5, HC_DSR_ERR_BAD_ARGUMENT, 160, "pAccountant");
        return -1;
    }
    // Only the id is kept; getAccountant() finds the object again in the study at each call.
    accountantId_ = accountant->getId();
    updateAll();
    return 0;
}

HCAccountant *HCJobAccountant::getAccountant()
{
    HCStudyManager *study = getStudy();
    if (!study) {
        setErrorCode(6, HC_ERR_INTERNAL, 160, "m_pStudy");
        return nullptr;
    }
    if (accountantId_ == -1) {
        setErrorCode(6, HC_ERR_INTERNAL, -1, "m_accid");
        return nullptr;
    }
    HCAccountant *acc = nullptr;
    if (study->getAccountant(acc, accountantId_) != 0 && study->getError())
        shareError(*study, 6);
    return acc;
}

int HCJobAccountant::isUses(long id)
{
    return HCJob::isUses(id) || (id != -1 && id == accountantId_) ? 1 : 0;
}

RWCString HCJob::getTaskTitle()
{
    RWCString name = getName();
    if (!name.isNull())
        return name;
    std::string title = getObjectName();
    std::string parts;
    if (HCModel *model = getModel())
        parts = "model '" + std::string(model->getName().data()) + "'";
    // The separator is added only after a model part. An unnamed job with both gives "model 'M',
    // table 'T'" in the brackets, with the table alone "table 'T'", and with neither the bare kind
    // without brackets.
    if (HCLogicalDataSource *input = getInputLDS())
        parts += (parts.empty() ? "" : ", ") + std::string("table '") + input->getName().data() + "'";
    if (!parts.empty())
        title += " (" + parts + ")";
    return RWCString(title.c_str());
}
