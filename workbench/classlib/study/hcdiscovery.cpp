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

// The question of each thread that runs jobs (hcdiscovery.h).
thread_local HCOneValueGoalQuestion t_oneValueAsk = nullptr;
thread_local void *t_oneValueContext = nullptr;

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
        goal = model->getOutputField();
        return 0;
    }
    long row(HCExample &example, const HCOutputMask &) override
    {
        ++rows;
        if (model->addExample(example) != 0) {
            job.shareError(*model, 2);
            return -1;
        }
        if (goal != -1 && !manyValues)
            countGoal(example);
        return 0;
    }
    // The goal's value of a row the model took (one with an input and an
    // output criterion), told apart by its criterion.
    void countGoal(const HCExample &example)
    {
        const uint32_t *in = model->getInputCriteria();
        const uint32_t *out = model->getOutputCriteria();
        if (!in || in[0] == 0 || !out || out[0] == 0)
            return;
        if (learnt++ == 0) {
            firstValue = out[0];
            for (unsigned i = 0; i < example.length(); ++i)
                if (example.getFieldId(i) == goal)
                    valueText = example[i].getBinnedValue();
        } else if (out[0] != firstValue) {
            manyValues = true;
        }
    }
    // Rows that all held one value of the goal: the warning recorded, and
    // the question asked where there is one to ask; 0 learns, 1 takes the
    // run back.
    long oneValue()
    {
        RWCString name;
        if (model->getOutputFieldName(name) != 0 || name.isNull())
            name = std::to_string(goal).c_str();
        job.setErrorCodeExt(2, HC_ERR_GOAL_OF_ONE_VALUE, static_cast<long>(learnt), 0, name.data(),
                            valueText.data());
        if (accepted || !t_oneValueAsk ||
            t_oneValueAsk(job, name.data(), valueText.data(), learnt, t_oneValueContext))
            return 0;
        declined = true;
        return 1;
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
        if (failed.isNull()) {
            // The values of the goal it knows already count with the run's.
            priorValues = learnt->getOutputCriteriaCount();
            if (priorValues == 1 && learnt->getOutputCriteriaLabel(0, priorValue) != 0)
                priorValues = 2; // not known: no question
            learnt->closePLX();
            return 0;
        }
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
        if (result == 0 && learnt > 0 && !manyValues && priorValues <= 1 &&
            (priorValues == 0 || priorValue == valueText))
            result = oneValue();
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
    long goal = -1;
    unsigned long learnt = 0; // rows the model took
    uint32_t firstValue = 0;  // the goal's criterion in the first of them
    RWCString valueText;
    unsigned priorValues = 0; // of a model that had learnt before the run
    RWCString priorValue;
    bool manyValues = false;
    bool accepted = false; // the user said Yes before the run
    bool declined = false;
};

HCOneValueGoalQuestion HCDiscoveryJob::setOneValueQuestion(HCOneValueGoalQuestion ask, void *context)
{
    HCOneValueGoalQuestion before = t_oneValueAsk;
    t_oneValueAsk = ask;
    t_oneValueContext = context;
    return before;
}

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
    work.accepted = oneValueAccepted_; // for this run alone
    oneValueAccepted_ = false;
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
    long result = runShared(work, HC_RUN_ROWS);
    // Not learnt at the user's word: the task was not run.
    if (work.declined)
        setStatus(JobNotStarted);
    return result;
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
