// Models, accountants, reports and jobs as the study sees them, and the
// study iterator.
#include "hcjob.h"

#include "hclds.h"
#include "hcstudy.h"

// Every factory marks its object safe for deletion.
#define HC_DEFINE_CREATE(Class)                                                                    \
    Class *Class::create()                                                                         \
    {                                                                                              \
        Class *made = new Class();                                                                 \
        made->makeSafeForDelete();                                                                 \
        return made;                                                                               \
    }

HC_DEFINE_CREATE(HCAccountant)
HC_DEFINE_CREATE(HCJobPredict)
HC_DEFINE_CREATE(HCJobEvaluate)
HC_DEFINE_CREATE(HCJobUnderstand)
HC_DEFINE_CREATE(HCDiscoveryJob)
HC_DEFINE_CREATE(HCJobGetColumns)
HC_DEFINE_CREATE(HCJobAccountant)

long HCAccountant::writeTo(RWpostream &out)
{
    long rc = HCObject::writeTo(out);
    if (rc != 0)
        return rc;
    out << outputFieldId_;
    return out.good() ? 0 : -1;
}

long HCAccountant::readFrom(RWpistream &in)
{
    long rc = HCObject::readFrom(in);
    if (rc != 0)
        return rc;
    in >> outputFieldId_;
    return in.good() ? 0 : -1;
}

HCFieldAccountant *HCAccountant::findFieldAccountant(long) { return nullptr; }

long HCJob::writeTo(RWpostream &out)
{
    long rc = HCObject::writeTo(out);
    if (rc != 0)
        return rc;
    out << modelId_ << inputLdsId_ << inputMask_ << remote_;
    return out.good() ? 0 : -1;
}

long HCJob::readFrom(RWpistream &in)
{
    long rc = HCObject::readFrom(in);
    if (rc != 0)
        return rc;
    in >> modelId_ >> inputLdsId_ >> inputMask_ >> remote_;
    return in.good() ? 0 : -1;
}

long HCJob::notAvailable(unsigned long place, const char *what)
{
    setErrorCode(place, HC_ERR_INTERNAL, HC_DETAIL_NOT_AVAILABLE, what);
    return -1;
}

long HCJob::run() { return notAvailable(7, "run"); }

long HCJob::getProgress(unsigned long *done, unsigned long *)
{
    if (done)
        *done = 0;
    return 0;
}

int HCJob::isUses(long id) { return id == modelId_ || id == inputLdsId_ ? 1 : 0; }

HCLogicalDataSource *HCJob::getInputLDS()
{
    HCLogicalDataSource *lds = nullptr;
    if (getStudy())
        getStudy()->getLDS(lds, inputLdsId_);
    return lds;
}

long HCJob::setInputLDS(HCLogicalDataSource *lds)
{
    if (!lds) {
        setErrorCode(1, HC_ERR_JOB_LDS, 1);
        return -1;
    }
    HCOutputMask mask;
    if (lds->getMaskAll(mask) != 0) {
        setErrorCode(1, HC_ERR_JOB_LDS, 2, lds->getName().data(), lds->getError());
        return -1;
    }
    inputLdsId_ = lds->getId();
    inputMask_ = mask.mask;
    return 0;
}

void HCJobGetColumns::destroy(HCJobGetColumns *job)
{
    if (job && job->isSafeForDelete())
        delete job;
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

HCObject *HCStudyIterator::next(bool advance)
{
    long table = type_ & 0xF;
    unsigned n = study_.tableLength(table);
    for (long s = slot_; s < static_cast<long>(n); ++s) {
        HCObject *o = study_.getObject(s, table);
        if (!o || ((type_ & 0xFF00) && o->getObjectType() != type_))
            continue;
        if (advance)
            slot_ = s + 1;
        return o;
    }
    if (advance)
        slot_ = static_cast<long>(n);
    return nullptr;
}

int HCStudyIterator::atEnd() { return next(false) ? 0 : 1; }

long HCStudyIterator::getNextJob(HCJob *&out)
{
    out = nullptr;
    if ((type_ & 0xF) != 1)
        return -1;
    out = static_cast<HCJob *>(next(true));
    return out ? 0 : 2;
}

long HCStudyIterator::getNextModel(HCModel *&out)
{
    out = nullptr;
    if (type_ != HC_TYPE_MODEL)
        return -1;
    out = static_cast<HCModel *>(next(true));
    return out ? 0 : 2;
}

long HCStudyIterator::getNextAccountant(HCAccountant *&out)
{
    out = nullptr;
    if (type_ != HC_TYPE_ACCOUNTANT)
        return -1;
    out = static_cast<HCAccountant *>(next(true));
    return out ? 0 : 2;
}

short HCbxCanConnect(const RWCString &, const RWCString &) { return -1; }
