// The get-columns job: a source's default mapping, made where the source is.
#include "hcgetcolumns.h"

#include "hcfield.h"
#include "hclds.h"
#include "hcstudy.h"

// Makes a job that maps a source's columns to fields: run hands a piece of work to the shared job
// machinery, and after a remote run the topic and the source are loaded again.
HCJobGetColumns *HCJobGetColumns::create()
{
    HCJobGetColumns *job = new HCJobGetColumns();
    job->makeSafeForDelete();
    return job;
}

void HCJobGetColumns::destroy(HCJobGetColumns *job) { HCJob::destroy(job); }

// The worker is stopped here, while this class's part of the job still exists.
HCJobGetColumns::~HCJobGetColumns() { stopWorker(); }

long HCJobGetColumns::setModel(HCModel *)
{
    setErrorCode(3, HC_ERR_BAD_STATE, HC_DETAIL_BAD_DSR_TYPE);
    return -1;
}

long HCJobGetColumns::setModelId(long)
{
    setErrorCode(4, HC_ERR_BAD_STATE, HC_DETAIL_BAD_DSR_TYPE);
    return -1;
}

long HCJobGetColumns::run()
{
    struct Mapping : HCJobWork {
        explicit Mapping(HCJobGetColumns &job) : job(job) {}
        long noRows(HCLogicalDataSource &lds) override
        {
            long rc = lds.initDefaultMapping();
            if (rc == -1) {
                // The source's own error is passed on when it has one; otherwise an internal error
                // stands in, so a -1 comes with an error recorded.
                if (lds.getError())
                    job.shareError(lds, 2);
                else
                    job.setErrorCode(2, HC_ERR_INTERNAL, HC_DETAIL_NULL, "initDefaultMapping");
                return -1;
            }
            return rc == 1 ? 1 : 0;
        }
        HCJobGetColumns &job;
    } mapping(*this);
    return runShared(mapping, 0);
}

long HCJobGetColumns::reloadAfterRemote()
{
    HCStudyManager *study = getStudy();
    HCTopic *topic = study ? study->getTopic() : nullptr;
    long topicRc = topic ? topic->load() : -1;
    HCLogicalDataSource *lds = getInputLDS();
    if (!lds)
        return -1;
    // The source is loaded even when the topic failed.
    long ldsRc = lds->load();
    return topicRc != 0 ? topicRc : ldsRc;
}
