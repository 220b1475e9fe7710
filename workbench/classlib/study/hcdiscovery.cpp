// The discovery job: a model taught from the rows of a source.
#include "hcdiscovery.h"

#include "hcfield.h"
#include "hclds.h"
#include "hcstudy.h"

#include "hcheader.h"
#include "sys_deps.h"

#include <memory>

namespace {

// The record of why a run was refused, handed to the job's own record
// as its related error.
class DscReason : public HCAtom {
public:
    DscReason(unsigned long type, const char *model) : type_(type)
    {
        setErrorCode(2, HC_ERR_JOB_MODEL_LEARNT, 0, model);
    }
    unsigned long getAtomType() const override { return type_; }

private:
    unsigned long type_;
};

// What a model had learnt before a run: its description and a copy of its
// engine files under a prefix of their own. The copy is removed when the
// keeper goes.
class DscKeeper {
public:
    DscKeeper(HCModel &model) : model_(model), description_(model), copyPrefix_(model.getPlxName() + "_kept") {}
    DscKeeper(const DscKeeper &) = delete;
    DscKeeper &operator=(const DscKeeper &) = delete;
    ~DscKeeper() { hc_DeleteSession(copyPrefix_.data(), HC_SESSION_ALL); }

    // Copies the files; the failing file's path, or empty.
    RWCString keep()
    {
        const RWCString &name = model_.getPlxName();
        for (const char *kind : hc_modelFileKinds) {
            RWCString from = name + kind;
            if (sys_deps_fio_Exist(from.data()) != 0)
                continue;
            if (sys_deps_fio_CopyFile(from.data(), (copyPrefix_ + kind).data()) != 0)
                return from;
        }
        return RWCString();
    }
    // The model's files and description as they were kept; the model must
    // be closed.
    void putBack()
    {
        const RWCString &name = model_.getPlxName();
        for (const char *kind : hc_modelFileKinds) {
            RWCString kept = copyPrefix_ + kind;
            if (sys_deps_fio_Exist(kept.data()) == 0)
                sys_deps_fio_CopyFile(kept.data(), (name + kind).data());
            else
                sys_deps_fio_Delete((name + kind).data());
        }
        model_ = description_;
    }

private:
    HCModel &model_;
    HCModel description_;
    RWCString copyPrefix_;
};

} // namespace

struct HCDiscoveryJob::Work : HCJobWork {
    explicit Work(HCDiscoveryJob &job) : job(job) {}

    long lookUp() override
    {
        model = job.getModel();
        if (!model)
            return -1;
        if (model->initFor(HC_TYPE_JOB_DISCOVERY) < 0 || model->initPlxFieldDef(1) != 0) {
            job.shareError(*model, 2);
            finish(-1);
            return -1;
        }
        return 0;
    }
    long row(HCExample &example, const HCOutputMask &) override
    {
        ++rows;
        if (model->addExample(example) != 0) {
            job.shareError(*model, 2);
            return -1;
        }
        return 0;
    }
    // A learnt model is closed (an open one writes its files) and kept,
    // before the run offers it the source's fields; 0, or -1 when the copy
    // cannot be made (recorded).
    long keepLearnt()
    {
        HCStudyManager *study = job.getStudy();
        auto *learnt = study ? static_cast<HCModel *>(study->getObject(job.getModelId(), 3)) : nullptr;
        if (!learnt || learnt->isInInitialState())
            return 0;
        learnt->closePLX();
        keeper = std::make_unique<DscKeeper>(*learnt);
        RWCString failed = keeper->keep();
        if (failed.isNull())
            return 0;
        job.setErrorCode(3, HC_ERR_FILE_OPEN, 0, failed.data());
        keeper.reset();
        return -1;
    }
    long finish(long result) override
    {
        if (result == 0 && rows == 0) {
            // A table of names alone (or a sample that drew no row) teaches
            // nothing: said, rather than a model that knows nothing.
            HCLogicalDataSource *input = job.getInputLDS();
            job.setErrorCode(2, HC_ERR_NO_ROWS_TO_LEARN, 0, input ? input->getName().data() : "");
            result = -1;
        }
        if (model->closePLX() != 0 && result != -1) {
            job.shareError(*model, 2);
            result = -1;
        }
        if (result == 0) {
            job.getStudy()->notify(model->getId(), HC_NOTIFY_FIELD_CHANGED);
        } else if (keeper) {
            keeper->putBack();
        } else {
            // The model had learnt nothing before the run: nothing of the
            // run is kept, on the disk either.
            model->forgetEverything();
            model->removeForgottenFiles();
        }
        keeper.reset();
        return result;
    }

    HCDiscoveryJob &job;
    HCModel *model = nullptr;
    std::unique_ptr<DscKeeper> keeper;
    unsigned long rows = 0;
};

HCDiscoveryJob *HCDiscoveryJob::create()
{
    auto *job = new HCDiscoveryJob();
    job->makeSafeForDelete();
    return job;
}

void HCDiscoveryJob::destroy(HCDiscoveryJob *job) { HCJob::destroy(job); }

HCDiscoveryJob::~HCDiscoveryJob() { stopWorker(); }

void HCDiscoveryJob::handleNotification(long id, short what)
{
    if (id == getModelId() && id != -1 && what == HC_NOTIFY_MODEL_FORGOT)
        setStatus(JobNotStarted);
}

long HCDiscoveryJob::prepareForExecution()
{
    HCStudyManager *study = getStudy();
    if (!study)
        return -1;
    auto *lds = static_cast<HCLogicalDataSource *>(study->getObject(getInputLdsId(), 4));
    auto *model = static_cast<HCModel *>(study->getObject(getModelId(), 3));
    if (!lds || !model)
        return -1;
    HCINT32Array mapping;
    lds->getMapping(mapping);
    model->addCandidateForDefaultUsage(mapping);
    return 0;
}

long HCDiscoveryJob::run()
{
    Work work(*this);
    JobStatus status = getStatus();
    bool refused = status == JobInProgress || status == JobDone;
    if (!refused && work.keepLearnt() != 0) {
        updateStatus(-1);
        return -1;
    }
    prepareForExecution();
    if (refused) {
        // Done: the model has learnt; why, and what to do, go below.
        HCModel *model = status == JobDone ? getModel() : nullptr;
        DscReason why(getObjectType(), model ? model->getName().data() : "");
        setErrorCode(2, HC_ERR_JOB_CANNOT_RUN, status, getTaskTitle().data(), model ? why.getError() : nullptr);
        return -1;
    }
    return runShared(work, HC_RUN_ROWS);
}

int HCDiscoveryJob::canYouRun()
{
    unsigned long mode = 1;
    return modelToRunWith(mode) && mode == 0 ? 1 : 0;
}

long HCDiscoveryJob::reloadAfterRemote()
{
    HCStudyManager *study = getStudy();
    HCObject *model = study ? study->getObject(getModelId(), 3) : nullptr;
    return model ? model->load() : -1;
}
