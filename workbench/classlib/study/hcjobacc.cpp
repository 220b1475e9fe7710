// The statistics job: every input row counted into its accountant.
#include "hcjob.h"

#include "hclds.h"
#include "hcstudy.h"

#define HC_ERR_STATS_ROW 585

long HCJobAccountant::setModel(HCModel *)
{
    setErrorCode(3, HC_ERR_KERNEL_NO_ENGINE, 95);
    return -1;
}

long HCJobAccountant::setModelId(long)
{
    setErrorCode(4, HC_ERR_KERNEL_NO_ENGINE, 95);
    return -1;
}

int HCJobAccountant::canYouRun()
{
    return HCJob::canYouRun() && getInputLDS() && getAccountant() ? 1 : 0;
}

long HCJobAccountant::reloadAfterRemote()
{
    HCAccountant *acc = getAccountant();
    return acc ? acc->load() : -1;
}

long HCJobAccountant::run()
{
    // The rows of the input source go to the accountant one by one; fields
    // not mapped yet are added first, those mapped keep their counts.
    class Work : public HCJobWork {
    public:
        explicit Work(HCJobAccountant &job) : job_(job) {}
        long lookUp() override
        {
            acc_ = job_.getAccountant();
            if (!acc_) {
                job_.setErrorCode(2, HC_ERR_INTERNAL, 160, "pAccountant");
                return -1;
            }
            HCLogicalDataSource *lds = job_.getInputLDS();
            if (!lds)
                return -1;
            HCINT32Array mapping;
            lds->getMapping(mapping);
            acc_->setFields(mapping, 1);
            return 0;
        }
        long row(HCExample &example, const HCOutputMask &) override
        {
            if (acc_->addExample(example, 1) == 0)
                return 0;
            unsigned long rows = 0;
            job_.getProgress(&rows, nullptr);
            job_.setErrorCode(2, HC_ERR_STATS_ROW, static_cast<long>(rows), acc_->getName().data(),
                              acc_->getError());
            return -1;
        }

    private:
        HCJobAccountant &job_;
        HCAccountant *acc_ = nullptr;
    };
    Work work(*this);
    return runShared(work);
}
