// The study iterator and the assistants' study.
#include "hcassistant.h"

#include "hcfield.h"
#include "hcjob.h"
#include "hclds.h"

// Walks the object tables of a study, and keeps a study that remembers by id the models, data
// sources and jobs of its discovery, evaluation and prediction steps. An iterator's next() finds
// the current match and give() steps past it, so the typed getters share one position. The
// assistant study makes its two models on first request and looks the other objects up by stored
// id. The last function uses two iterators, first over jobs and then over data sources, to find
// fields that occur in result tables alone.
HCStudyIterator::HCStudyIterator(HCStudyManager &study, long type)
    : type_(type), table_(type & 0xF), study_(&study)
{
}

// Returns the match at the current position without stepping past it, so repeated calls give the
// same object. Empty slots and other types are skipped for good until reset().
HCObject *HCStudyIterator::next()
{
    if (table_ >= HC_STUDY_TABLES)
        return nullptr;
    unsigned long n = study_->tableLength(table_);
    for (; position_ < n; ++position_) {
        HCObject *o = study_->getObject(static_cast<long>(position_), table_);
        // A type without bits in 0xFF00 names a whole table: 1 takes every object of table 1.
        if (o && (!(type_ & 0xFF00) || o->getObjectType() == type_))
            return o;
    }
    return nullptr;
}

int HCStudyIterator::atEnd() { return next() ? 0 : 1; }

void HCStudyIterator::reset()
{
    position_ = 0;
    table_ = type_ & 0xF;
}

// Gives -1 when the iterator's type does not suit the getter, HC_END when no match is left. The
// position moves on success alone, which is why atEnd() can be asked between calls.
long HCStudyIterator::give(bool tableOk, HCObject *&out)
{
    out = tableOk ? next() : nullptr;
    if (!tableOk)
        return -1;
    if (!out)
        return HC_END;
    ++position_;
    return 0;
}

long HCStudyIterator::getNextJob(HCJob *&out) { return giveAs((type_ & 0xF) == 1, out); }
long HCStudyIterator::getNextTopic(HCTopic *&out) { return giveAs(type_ == HC_TYPE_TOPIC, out); }
long HCStudyIterator::getNextModel(HCModel *&out) { return giveAs(type_ == HC_TYPE_MODEL, out); }
long HCStudyIterator::getNextLDS(HCLogicalDataSource *&out)
{
    return giveAs(type_ == HC_TYPE_LDS, out);
}
long HCStudyIterator::getNextAccountant(HCAccountant *&out)
{
    return giveAs(type_ == HC_TYPE_ACCOUNTANT, out);
}

// ---- the assistants' study ---------------------------------------------------

long HCNormalAssistant::writeTo(RWpostream &out)
{
    long rc = HCStudyManager::writeTo(out);
    out << discoveryModel_ << evaluationModel_ << discoveryLds_ << evaluationLds_
        << discoveryJob_ << evaluationJob_;
    return rc != 0 ? rc : (out.good() ? 0 : -1);
}

// Reads the six ids in the order writeTo puts them. They go to locals first, so a failed stream
// leaves the remembered ids as they were.
long HCNormalAssistant::readFrom(RWpistream &in)
{
    long rc = HCStudyManager::readFrom(in);
    long ids[6] = {-1, -1, -1, -1, -1, -1};
    for (long &id : ids)
        in >> id;
    if (rc != 0 || !in.good())
        return rc != 0 ? rc : -1;
    discoveryModel_ = ids[0];
    evaluationModel_ = ids[1];
    discoveryLds_ = ids[2];
    evaluationLds_ = ids[3];
    discoveryJob_ = ids[4];
    evaluationJob_ = ids[5];
    // The prediction ids are not in the stream, so any held from before are dropped.
    predictionLds_ = -1;
    predictionJob_ = -1;
    return 0;
}

// id refers to the caller's member, where -1 means not made yet. A failed creation leaves it -1,
// so the next call tries again.
HCModel *HCNormalAssistant::modelMadeOnce(long &id, const char *name)
{
    if (id == -1) {
        long made = -1;
        if (createModel(made, name) != 0)
            return nullptr;
        id = made;
    }
    HCModel *model = nullptr;
    getModel(model, id);
    return model;
}

HCModel *HCNormalAssistant::getDiscoveryModel()
{
    return modelMadeOnce(discoveryModel_, "Discovery Model");
}

HCModel *HCNormalAssistant::getEvaluationModel()
{
    return modelMadeOnce(evaluationModel_, "Evaluation Model");
}

namespace {
template <class T>
T *na_lookUp(HCStudyManager &study, long (HCStudyManager::*get)(T *&, long), long id)
{
    T *out = nullptr;
    (study.*get)(out, id);
    return out;
}
} // namespace

HCLogicalDataSource *HCNormalAssistant::getDiscoveryLDS()
{
    return na_lookUp(*this, &HCStudyManager::getLDS, discoveryLds_);
}
HCLogicalDataSource *HCNormalAssistant::getEvaluationLDS()
{
    return na_lookUp(*this, &HCStudyManager::getLDS, evaluationLds_);
}
HCLogicalDataSource *HCNormalAssistant::getPredictionLDS()
{
    return na_lookUp(*this, &HCStudyManager::getLDS, predictionLds_);
}
HCJob *HCNormalAssistant::getDiscoveryJob()
{
    return na_lookUp(*this, &HCStudyManager::getJob, discoveryJob_);
}
HCJob *HCNormalAssistant::getEvaluationJob()
{
    return na_lookUp(*this, &HCStudyManager::getJob, evaluationJob_);
}
HCJob *HCNormalAssistant::getPredictionJob()
{
    return na_lookUp(*this, &HCStudyManager::getJob, predictionJob_);
}

// A job without a model, or whose model id finds nothing in table 3, gets the discovery model,
// which is made here if need be.
long HCNormalAssistant::addJob(HCJob *job, long &id)
{
    // The job is not in the study yet: its model is looked up here, where
    // the job would find it once added.
    if (job && (job->getModelId() == -1 || !getObject(job->getModelId(), 3))) {
        HCModel *discovery = getDiscoveryModel();
        if (discovery)
            job->setModel(discovery);
    }
    return HCStudyManager::addJob(job, id);
}

// With a written table mapping fields 1, 2 and 9 and an input table mapping 1 and 2, the result is
// {9}.
std::set<long> hc_resultOnlyFields(HCStudyManager &study)
{
    // The tables tasks write, and those they read.
    std::set<long> written, read;
    HCStudyIterator jobs(study, 1);
    for (HCJob *job = nullptr; jobs.getNextJob(job) == 0 && job; job = nullptr) {
        std::vector<HCLogicalDataSource *> tables;
        job->getResultTables(tables);
        for (HCLogicalDataSource *t : tables)
            written.insert(t->getId());
        if (job->getInputLdsId() != -1)
            read.insert(job->getInputLdsId());
    }
    std::set<long> inResults, elsewhere;
    HCStudyIterator sources(study, 4);
    for (HCLogicalDataSource *lds = nullptr; sources.getNextLDS(lds) == 0 && lds; lds = nullptr) {
        // A table that one job writes and another reads counts as an input, so its fields are kept
        // out of the result.
        const bool result = written.count(lds->getId()) && !read.count(lds->getId());
        HCINT32Array map;
        lds->getMapping(map);
        for (unsigned i = 0; i < map.entries(); ++i)
            (result ? inResults : elsewhere).insert(map(i));
    }
    std::set<long> out;
    for (long id : inResults)
        if (!elsewhere.count(id))
            out.insert(id);
    return out;
}
