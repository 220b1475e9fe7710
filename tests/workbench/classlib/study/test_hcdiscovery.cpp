// The discovery job: a model taught from table A, the study told of it and
// the prediction jobs on the model reset; a second run refused; an abort
// that empties a new model and one that gives a taught model back byte for
// byte; an input without rows refused; what canYouRun needs; the stored
// form; a goal of one value warned about, and asked about where the thread
// has a question.
#include "job_tables.h"
#include "model_watcher.h"

#include "hcdiscovery.h"
#include "hcpredict.h"

#include "sys_deps.h"

#include <fstream>
#include <iterator>
#include <sstream>

class HcDiscovery : public JtStudyTest {
protected:
    JtModelWatcher *ds_watchedModel()
    {
        JtModelWatcher *m = JtModelWatcher::make();
        long id = -1;
        EXPECT_EQ(study.addModel(m, id), 0);
        m->setName("watched");
        return m;
    }
    HCDiscoveryJob *ds_job(HCModel *model, HCLogicalDataSource *input, const char *name = "teach")
    {
        HCDiscoveryJob *job = HCDiscoveryJob::create();
        long id = -1;
        EXPECT_EQ(study.addJob(job, id), 0);
        job->setName(name);
        EXPECT_EQ(job->setModel(model), 0);
        EXPECT_EQ(job->setInputLDS(input), 0);
        return job;
    }
    // The bytes of every engine file of the model.
    std::string ds_files(HCModel *m)
    {
        std::string all;
        for (const char *ext : {".pyx", ".ind", ".lab", ".ip", ".mdt"}) {
            std::ifstream in((m->getPlxName() + ext).data(), std::ios::binary);
            all += std::string(ext) + ":" + std::string(std::istreambuf_iterator<char>(in), {});
        }
        return all;
    }
};

TEST_F(HcDiscovery, TeachesTheModelAndResetsTheJobsThatUseIt)
{
    JtModelWatcher *model = ds_watchedModel();
    HCDiscoveryJob *teach = ds_job(model, jt_table("A", 300, false));
    EXPECT_EQ(teach->canYouRun(), 1);
    EXPECT_EQ(teach->run(), 0);
    EXPECT_EQ(teach->getStatus(), JobDone);
    unsigned long rows = 0;
    teach->getProgress(&rows, nullptr);
    EXPECT_EQ(rows, 300u);
    EXPECT_EQ(model->isInInitialState(), 0);
    EXPECT_EQ(model->getOutputField(), fClass); // from the candidates
    EXPECT_EQ(model->getOutputCriteriaCount(), 3);
    EXPECT_EQ(model->closePLX(), 0);
    EXPECT_EQ(model->about(model->getId()), (std::vector<short>{HC_NOTIFY_FIELD_CHANGED}));

    // A prediction job on the model, run to Done, goes back to Not Started
    // when another discovery job teaches the model more.
    HCJobPredict *predict = HCJobPredict::create();
    long id = -1;
    ASSERT_EQ(study.addJob(predict, id), 0);
    predict->setModel(model);
    predict->setInputLDS(jt_table("B", 20, true));
    predict->setResultLDS(jt_resultTable("result"));
    ASSERT_EQ(predict->run(), 0) << jt_error(*predict);
    EXPECT_EQ(predict->getStatus(), JobDone);
    HCDiscoveryJob *more = ds_job(model, jt_table("A2", 30, false), "more");
    EXPECT_EQ(more->run(), 0);
    EXPECT_EQ(predict->getStatus(), JobNotStarted);
    EXPECT_EQ(teach->getStatus(), JobDone); // a change is not a reset

    // Running the first job again is refused while it is Done.
    EXPECT_EQ(teach->run(), -1);
    EXPECT_EQ(teach->getStatus(), JobDone);
    EXPECT_EQ(jt_error(*teach), "2 579 1 teach");

    // Once the model forgets, the job may teach it again.
    EXPECT_EQ(model->forgetEverything(), 0);
    EXPECT_EQ(teach->getStatus(), JobNotStarted);
    EXPECT_EQ(more->getStatus(), JobNotStarted);
    EXPECT_EQ(teach->run(), 0);
    EXPECT_EQ(teach->getStatus(), JobDone);
}

TEST_F(HcDiscovery, AnAbortEmptiesANewModel)
{
    JtModelWatcher *model = ds_watchedModel();
    HCDiscoveryJob *job = ds_job(model, jt_table("A", 100, false));
    jt_abortAt(job, 40);
    EXPECT_EQ(job->run(), 1);
    EXPECT_EQ(job->getStatus(), JobAborting);
    EXPECT_EQ(model->isInInitialState(), 1);
    EXPECT_NE(sys_deps_fio_Exist((model->getPlxName() + ".pyx").data()), 0);
    EXPECT_EQ(model->about(model->getId()), (std::vector<short>{HC_NOTIFY_MODEL_FORGOT}));
    HCFidAndUsageRWGOrderedVector usages;
    model->getFieldsUsage(usages, 1);
    EXPECT_EQ(usages.entries(), 0u);
}

TEST_F(HcDiscovery, AnAbortGivesATaughtModelBackByteForByte)
{
    JtModelWatcher *model = ds_watchedModel();
    HCDiscoveryJob *first = ds_job(model, jt_table("A", 200, false), "first");
    ASSERT_EQ(first->run(), 0);
    const std::string taught = ds_files(model);
    HCPlxFieldMapRWGVector mapBefore;
    model->getFieldsMap(mapBefore);
    model->seen.clear();

    for (long abortAt : {1L, 25L}) {
        SCOPED_TRACE(abortAt);
        HCDiscoveryJob *second = ds_job(model, jt_table(("B" + std::to_string(abortAt)).c_str(), 60, true));
        jt_abortAt(second, abortAt);
        EXPECT_EQ(second->run(), 1);
        EXPECT_EQ(second->getStatus(), JobAborting);
        EXPECT_EQ(model->isInInitialState(), 0);
        EXPECT_EQ(ds_files(model), taught);
        HCPlxFieldMapRWGVector mapAfter;
        model->getFieldsMap(mapAfter);
        ASSERT_EQ(mapAfter.length(), mapBefore.length());
        for (unsigned i = 0; i < mapAfter.length(); ++i) {
            EXPECT_EQ(mapAfter(i).studyFieldId, mapBefore(i).studyFieldId);
            EXPECT_EQ(mapAfter(i).engineFieldId, mapBefore(i).engineFieldId);
            EXPECT_EQ(mapAfter(i).usage, mapBefore(i).usage);
        }
        // The first job's work stands: nobody was told to forget it.
        EXPECT_EQ(first->getStatus(), JobDone);
        EXPECT_TRUE(model->about(model->getId()).empty());
    }
    // No copy is left behind.
    EXPECT_NE(sys_deps_fio_Exist((model->getPlxName() + "_kept.pyx").data()), 0);
    // The model still predicts.
    EXPECT_EQ(model->getOutputCriteriaCount(), 3);
    EXPECT_EQ(model->closePLX(), 0);
}

TEST_F(HcDiscovery, AnInputWithoutRowsIsRefusedNamingTheTable)
{
    // A table of names alone, as R writes an empty frame, and a memory
    // table without rows.
    spit("names.csv", "\"Class\",\"Rule\",\"Noise1\",\"Noise2\"\n");
    HCLogicalDataSource *names = study.getLDS("names.csv", 1);
    ASSERT_EQ(names->createOfType(HCDsr::Ascii), 0);
    auto *file = static_cast<HCAsciiDsr *>(names->getPhysicalSource());
    file->setFileName("names.csv");
    file->setSeparator(",");
    file->setSkipFirstLine(1);
    ASSERT_EQ(names->initDefaultMapping(), 0);
    for (HCLogicalDataSource *input : {jt_emptyTable("empty"), names}) {
        JtModelWatcher *model = ds_watchedModel();
        HCDiscoveryJob *job = ds_job(model, input);
        SCOPED_TRACE(input->getName().data());
        EXPECT_EQ(job->run(), -1);
        EXPECT_EQ(job->getStatus(), JobError);
        EXPECT_EQ(jt_error(*job), std::string("2 641 0 ") + input->getName().data());
        unsigned long rows = 7;
        job->getProgress(&rows, nullptr);
        EXPECT_EQ(rows, 0u);
        EXPECT_TRUE(model->isInInitialState());
        EXPECT_EQ(model->getOutputCriteriaCount(), 0);
        EXPECT_EQ(model->closePLX(), 0);
    }
}

TEST_F(HcDiscovery, WhatARunNeeds)
{
    HCModel *model = jt_model();
    HCLogicalDataSource *a = jt_table("A", 10, false);
    HCDiscoveryJob *job = HCDiscoveryJob::create();
    long id = -1;
    ASSERT_EQ(study.addJob(job, id), 0);
    EXPECT_EQ(job->prepareForExecution(), -1);
    EXPECT_EQ(job->canYouRun(), 0); // no source, no model
    job->setInputLDS(a);
    EXPECT_EQ(job->canYouRun(), 0); // no model
    EXPECT_EQ(job->run(), -1);
    EXPECT_EQ(job->getStatus(), JobError);
    job->setModel(model);
    EXPECT_EQ(job->canYouRun(), 1);
    EXPECT_EQ(job->isUses(model->getId()), 1);
    EXPECT_EQ(job->isUses(a->getId()), 1);
    EXPECT_EQ(job->run(), 0);
    // A model open for reading is not taught.
    ASSERT_EQ(model->openPLX(nullptr, HCRB_MODE_READ), 0);
    EXPECT_EQ(job->canYouRun(), 0);
    EXPECT_EQ(model->closePLX(), 0);
    // Notifications other than "forgot" leave the status.
    job->handleNotification(model->getId(), HC_NOTIFY_FIELD_CHANGED);
    EXPECT_EQ(job->getStatus(), JobDone);
    job->handleNotification(a->getId(), HC_NOTIFY_MODEL_FORGOT);
    EXPECT_EQ(job->getStatus(), JobDone);
    job->handleNotification(model->getId(), HC_NOTIFY_MODEL_FORGOT);
    EXPECT_EQ(job->getStatus(), JobNotStarted);
    // Back from a server the model is read again from its object file.
    EXPECT_EQ(study.save(), 0);
    EXPECT_EQ(job->reloadAfterRemote(), 0);

    // The stored form is the job's: read back into a new job.
    std::string stored;
    HCDiscoveryJob *back = jt_readBack(*job, stored);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getModelId(), model->getId());
    EXPECT_EQ(back->getInputLdsId(), a->getId());
    EXPECT_EQ(back->getObjectType(), HC_TYPE_JOB_DISCOVERY);
    HCDiscoveryJob::destroy(back);
}

namespace {

// What the one-value question was asked, and its answer.
struct DsAsked {
    int answer = 1;
    std::vector<std::string> questions;
};

int ds_ask(HCDiscoveryJob &job, const char *goal, const char *value, unsigned long rows, void *context)
{
    auto *asked = static_cast<DsAsked *>(context);
    asked->questions.push_back(std::string(job.getName().data()) + " " + goal + "=" + value + " " +
                               std::to_string(rows));
    return asked->answer;
}

} // namespace

// Every row of the goal Class holds c1: without a question the model learns
// and the job records the warning; the question's No takes the run back
// (nothing learnt, the job Not Started), its Yes learns; a Yes given before
// the run asks nothing. Three values, or a model that knows three values
// already, ask nothing, and what is learnt is the same bytes with the
// question in place or not.
TEST_F(HcDiscovery, AGoalOfOneValueIsWarnedAndAskedAboutBeforeTheModelIsWritten)
{
    HCLogicalDataSource *single = jt_emptyTable("Single");
    {
        HCLogicalDataSourceIterator it(*single, 0);
        ASSERT_EQ(it.open(HCLogicalDataSourceIterator::Insert), 0);
        for (long i = 0; i < 40; ++i) {
            JtRow r = jt_row(i, false);
            r.cls = "c1";
            HCExample ex = jt_example(r);
            ASSERT_EQ(it.add(ex), 0);
        }
        it.close();
    }
    struct Case {
        const char *what;
        bool question;
        int answer;
        bool acceptedBefore;
        long result;
        JobStatus status;
        bool learns;
    };
    const Case cases[] = {
        {"no one to ask", false, 0, false, 0, JobDone, true},
        {"No", true, 0, false, 1, JobNotStarted, false},
        {"Yes", true, 1, false, 0, JobDone, true},
        {"Yes before the run", true, 0, true, 0, JobDone, true},
    };
    DsAsked asked;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        JtModelWatcher *model = ds_watchedModel();
        HCDiscoveryJob *job = ds_job(model, single, c.what);
        asked = DsAsked{c.answer, {}};
        HCDiscoveryJob::setOneValueQuestion(c.question ? ds_ask : nullptr, &asked);
        job->acceptOneValueGoal(c.acceptedBefore);
        EXPECT_EQ(job->run(), c.result);
        HCDiscoveryJob::setOneValueQuestion(nullptr, nullptr);
        EXPECT_FALSE(job->isOneValueGoalAccepted());
        EXPECT_EQ(job->getStatus(), c.status);
        EXPECT_EQ(model->isInInitialState(), c.learns ? 0 : 1);
        const bool asks = c.question && !c.acceptedBefore;
        EXPECT_EQ(asked.questions, asks ? std::vector<std::string>{std::string(c.what) + " Class=c1 40"}
                                        : std::vector<std::string>{});
        ASSERT_NE(job->getError(), nullptr);
        EXPECT_EQ(jt_error(*job), "2 657 40 Class");
        EXPECT_EQ(std::string(job->getError()->getSecondText().data()), "c1");
        if (c.learns) {
            EXPECT_EQ(model->getOutputCriteriaCount(), 1);
        } else {
            EXPECT_NE(sys_deps_fio_Exist((model->getPlxName() + ".pyx").data()), 0);
            // Not run: the job may run again, and a Yes then learns.
            asked.answer = 1;
            HCDiscoveryJob::setOneValueQuestion(ds_ask, &asked);
            EXPECT_EQ(job->run(), 0);
            HCDiscoveryJob::setOneValueQuestion(nullptr, nullptr);
            EXPECT_EQ(job->getStatus(), JobDone);
            EXPECT_EQ(asked.questions.size(), 2u);
        }
        EXPECT_EQ(model->closePLX(), 0);
    }

    // Three values: no question, no record, and the same files as a run
    // without the question.
    HCLogicalDataSource *a = jt_table("A", 200, false);
    std::string files[2];
    for (int withQuestion = 0; withQuestion < 2; ++withQuestion) {
        SCOPED_TRACE(withQuestion);
        JtModelWatcher *model = ds_watchedModel();
        HCDiscoveryJob *job = ds_job(model, a, withQuestion ? "three asked" : "three");
        asked = DsAsked{0, {}};
        HCDiscoveryJob::setOneValueQuestion(withQuestion ? ds_ask : nullptr, &asked);
        EXPECT_EQ(job->run(), 0);
        EXPECT_EQ(job->getStatus(), JobDone);
        EXPECT_TRUE(asked.questions.empty());
        EXPECT_EQ(jt_error(*job), "none");
        EXPECT_EQ(model->closePLX(), 0);
        files[withQuestion] = ds_files(model);

        // A model that knows three values learns more rows of one value
        // without a question.
        if (withQuestion) {
            HCDiscoveryJob *more = ds_job(model, single, "more");
            EXPECT_EQ(more->run(), 0);
            EXPECT_TRUE(asked.questions.empty());
            EXPECT_EQ(model->getOutputCriteriaCount(), 3);
            EXPECT_EQ(model->closePLX(), 0);
        }
        HCDiscoveryJob::setOneValueQuestion(nullptr, nullptr);
    }
    EXPECT_FALSE(files[0].empty());
    EXPECT_EQ(files[0], files[1]);
}
