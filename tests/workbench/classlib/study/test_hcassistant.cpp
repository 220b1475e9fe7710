// The study iterator (whole tables, one object type, getters of another
// table, the end and reset) and the assistants' study (models made on
// first use and given to model-less jobs, the ids it keeps across a save).
#include "classlib_test_env.h"

#include "hcassistant.h"
#include "hcdiscovery.h"
#include "hcevaluate.h"
#include "hcjob.h"
#include "hclds.h"
#include "hcpredict.h"

#include <string>
#include <vector>

namespace {

// Ids returned by getNextJob until it stops, then its last result.
std::string as_walkJobs(HCStudyIterator &it)
{
    // The low 16 bits of an id are printed as the slot, so "1 3 rc 2 null" means slots 1 and 3,
    // then the result that ended the walk and what the getter left in the pointer.
    std::string out;
    HCJob *job = nullptr;
    long rc;
    // Any non-zero result stops the loop, so the end of the table (2) and a getter of the wrong
    // table (-1) both finish it; the printed result tells them apart.
    while ((rc = it.getNextJob(job)) == 0)
        out += std::to_string(job->getId() & 0xFFFF) + ' ';
    out += "rc " + std::to_string(rc) + (job ? " object" : " null");
    return out;
}

class HcAssistant : public ClassLibTestEnv {
protected:
    void SetUp() override
    {
        // The base set-up goes first because setPath needs dir. A failed ASSERT here makes
        // GoogleTest skip the test body.
        ClassLibTestEnv::SetUp();
        ASSERT_EQ(assistant.setPath(dir.c_str()), 0);
    }
    long as_add(HCJob *job)
    {
        // ASSERT macros return without a value and cannot stand in a function returning long,
        // hence EXPECT; a failed add hands back -1 unless addJob wrote another id.
        long id = -1;
        EXPECT_EQ(assistant.addJob(job, id), 0);
        return id;
    }
    HCNormalAssistant assistant;
};


TEST_F(HcAssistant, TheIteratorWalksOneTableOrOneType)
{
    // Jobs in slots 0..4, slot 2 freed again.
    as_add(HCJobPredict::create());
    as_add(HCDiscoveryJob::create());
    HCJob *gone = HCJobEvaluate::create();
    as_add(gone);
    as_add(HCDiscoveryJob::create());
    as_add(HCJobEvaluate::create());
    // remove leaves the object to the caller, which destroys it next. Slot 2 stays empty, and the
    // walks below must step over it.
    ASSERT_EQ(assistant.remove(gone), 0);
    HCObject::destroy(gone);

    // The slots now hold predict, discovery, nothing, discovery, evaluate. A job type filters them
    // without renumbering, so discovery gives 1 and 3, and a type that no job has ends at once
    // with 2.
    struct Case {
        long type;
        const char *jobs;
    } cases[] = {
        {1, "0 1 3 4 rc 2 null"},
        {HC_TYPE_JOB_DISCOVERY, "1 3 rc 2 null"},
        {HC_TYPE_JOB_EVALUATE, "4 rc 2 null"},
        {HC_TYPE_JOB_GETCOLUMNS, "rc 2 null"},
        {3, "rc -1 null"}, // the models: the jobs were given the discovery model
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        HCStudyIterator it(assistant, c.type);
        EXPECT_EQ(as_walkJobs(it), c.jobs);
        // A refused getter does not move the iterator, so over the model table it is not at its
        // end: the discovery model is still ahead of it.
        EXPECT_EQ(it.atEnd(), c.type == 3 ? 0 : 1);
        it.reset();
        EXPECT_EQ(as_walkJobs(it), c.jobs); // again from slot 0
    }

    // Getters of another table answer -1 and null.
    HCStudyIterator jobs(assistant, 1);
    // The pointers start as 1, which is never dereferenced, so that the null check below proves
    // each getter wrote its argument.
    HCModel *model = reinterpret_cast<HCModel *>(1);
    HCTopic *topic = reinterpret_cast<HCTopic *>(1);
    HCLogicalDataSource *lds = reinterpret_cast<HCLogicalDataSource *>(1);
    HCAccountant *acc = reinterpret_cast<HCAccountant *>(1);
    EXPECT_EQ(jobs.getNextModel(model), -1);
    EXPECT_EQ(jobs.getNextTopic(topic), -1);
    EXPECT_EQ(jobs.getNextLDS(lds), -1);
    EXPECT_EQ(jobs.getNextAccountant(acc), -1);
    EXPECT_TRUE(!model && !topic && !lds && !acc);
    EXPECT_EQ(jobs.atEnd(), 0);

    // The other tables, each by its own getter.
    HCModel *m = assistant.createModel();
    HCLogicalDataSource *l = assistant.createLDS();
    // The model table already holds the discovery model, made when a job without a model was
    // added, so m comes second and the third call meets the end.
    HCStudyIterator models(assistant, 3), sources(assistant, 4), topics(assistant, 2);
    EXPECT_EQ(models.getNextModel(model), 0);
    EXPECT_EQ(model, assistant.getDiscoveryModel());
    EXPECT_EQ(models.getNextModel(model), 0);
    EXPECT_EQ(model, m);
    EXPECT_EQ(models.getNextModel(model), 2);
    EXPECT_EQ(sources.getNextLDS(lds), 0);
    EXPECT_EQ(lds, l);
    EXPECT_EQ(topics.getNextTopic(topic), 0);
    EXPECT_EQ(topic, assistant.getTopic());
    HCStudyIterator accountants(assistant, 5);
    EXPECT_EQ(accountants.atEnd(), 1);
    EXPECT_EQ(accountants.getNextAccountant(acc), 2);
    // No table 7 or beyond.
    HCStudyIterator beyond(assistant, 0x207);
    EXPECT_EQ(beyond.atEnd(), 1);
}

TEST_F(HcAssistant, ModelLessJobsShareTheDiscoveryModel)
{
    // Asking for an id makes nothing: the answers are -1 and the model table is still empty
    // afterwards.
    for (long id : {assistant.getDiscoveryModelID(), assistant.getEvaluationModelID(),
                    assistant.getDiscoveryLDSID(), assistant.getEvaluationLDSID(),
                    assistant.getPredictionLDSID(), assistant.getDiscoveryJobID(),
                    assistant.getEvaluationJobID(), assistant.getPredictionJobID()})
        EXPECT_EQ(id, -1);
    EXPECT_EQ(assistant.tableLength(3), 0u);

    HCJob *first = HCDiscoveryJob::create();
    HCJob *second = HCJobPredict::create();
    as_add(first);
    as_add(second);
    // The first add makes the model and the second finds it, so two jobs leave one model.
    ASSERT_EQ(assistant.tableLength(3), 1u);
    HCModel *discovery = assistant.getDiscoveryModel();
    ASSERT_NE(discovery, nullptr);
    EXPECT_EQ(discovery->getName(), "Discovery Model");
    EXPECT_EQ(first->getModelId(), discovery->getId());
    EXPECT_EQ(second->getModelId(), discovery->getId());

    // A job with a model of the study keeps it.
    HCModel *evaluation = assistant.getEvaluationModel();
    ASSERT_NE(evaluation, nullptr);
    EXPECT_EQ(evaluation->getName(), "Evaluation Model");
    EXPECT_EQ(assistant.getEvaluationModel(), evaluation);
    HCJob *third = HCJobEvaluate::create();
    // setModel must come before the add, because the add gives the discovery model to a job that
    // has none.
    ASSERT_EQ(third->setModel(evaluation), 0);
    as_add(third);
    EXPECT_EQ(third->getModelId(), evaluation->getId());
    EXPECT_EQ(assistant.tableLength(3), 2u);
}

TEST_F(HcAssistant, AReloadedAssistantKeepsSixIds)
{
    HCLogicalDataSource *a = assistant.createLDS();
    HCLogicalDataSource *b = assistant.createLDS();
    HCLogicalDataSource *c = assistant.createLDS();
    long j1 = as_add(HCDiscoveryJob::create());
    long j2 = as_add(HCJobEvaluate::create());
    long j3 = as_add(HCJobPredict::create());
    assistant.setDiscoveryLDSID(a->getId());
    assistant.setEvaluationLDSID(b->getId());
    assistant.setPredictionLDSID(c->getId());
    assistant.setDiscoveryJobID(j1);
    assistant.setEvaluationJobID(j2);
    assistant.setPredictionJobID(j3);
    // The getter makes the model on this first call, so it has to run before the save for its id
    // to be among those written.
    HCModel *em = assistant.getEvaluationModel();
    EXPECT_EQ(assistant.getDiscoveryLDS(), a);
    EXPECT_EQ(assistant.getPredictionLDS(), c);
    EXPECT_EQ(assistant.getPredictionJob()->getId(), j3);
    ASSERT_EQ(assistant.save(), 0);

    HCNormalAssistant back;
    ASSERT_EQ(back.setPath(dir.c_str()), 0);
    ASSERT_EQ(back.load(), 0);
    EXPECT_EQ(back.getDiscoveryModelID(), assistant.getDiscoveryModelID());
    EXPECT_EQ(back.getEvaluationModelID(), em->getId());
    EXPECT_EQ(back.getDiscoveryLDS()->getId(), a->getId());
    EXPECT_EQ(back.getEvaluationLDS()->getId(), b->getId());
    EXPECT_EQ(back.getDiscoveryJob()->getId(), j1);
    EXPECT_EQ(back.getEvaluationJob()->getId(), j2);
    // The ids that survive are the model, data source and job of discovery and of evaluation. The
    // prediction ids were set before the save too, yet come back as -1.
    EXPECT_EQ(back.getPredictionLDSID(), -1);
    EXPECT_EQ(back.getPredictionJobID(), -1);
    EXPECT_EQ(back.getPredictionLDS(), nullptr);
    EXPECT_EQ(back.getPredictionJob(), nullptr);
    // The models are not made again.
    EXPECT_EQ(back.getEvaluationModel()->getId(), em->getId());
    EXPECT_EQ(back.tableLength(3), 2u);

    // The six ids follow the study's part: a plain study reads the index.
    HCStudyManager plain;
    ASSERT_EQ(plain.setPath(dir.c_str()), 0);
    EXPECT_EQ(plain.load(), 0);
}

} // namespace
