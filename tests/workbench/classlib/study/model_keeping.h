// The road by which a learnt model was once lost, over a table of any kind:
// a study learns from its table, evaluates it and is saved; then the table
// cannot be reached (a file moved away, a database stopped), and the
// evaluation and the statistics fail. The model stays learnt, its task
// Done, its files on the disk through a save and a restart, and once the
// table is back the restarted study evaluates again.
#ifndef MODEL_KEEPING_H
#define MODEL_KEEPING_H

#include <gtest/gtest.h>

#include "hcaccountant.h"
#include "hcascii.h"
#include "hcdiscovery.h"
#include "hcevaluate.h"
#include "hcjob.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcsettings.h"
#include "hcstudy.h"

#include <unistd.h>

#include <functional>
#include <string>

// A delimited table of the study over a file in its folder (names in the
// first line), named after the file.
inline HCLogicalDataSource *mk_delimited(HCStudyManager &study, const char *file, const char *separator)
{
    HCLogicalDataSource *lds = study.getLDS(file, 1);
    EXPECT_EQ(lds->createOfType(HCDsr::Ascii), 0);
    auto *ascii = static_cast<HCAsciiDsr *>(lds->getPhysicalSource());
    ascii->setFileName(file);
    ascii->setSeparator(separator);
    ascii->setSkipFirstLine(1);
    return lds;
}

// The statistics task of the table (made with its accountant).
inline HCJobAccountant *mk_statistics(HCStudyManager &study, HCLogicalDataSource &input)
{
    if (!study.getAccountantForLds(input.getId(), 1))
        return nullptr;
    for (unsigned slot = 0; slot < study.tableLength(1); ++slot) {
        HCObject *o = study.getObject(static_cast<long>(slot), 1);
        if (o && o->getObjectType() == HC_TYPE_JOB_ACCOUNTANT &&
            static_cast<HCJob *>(o)->getInputLdsId() == input.getId())
            return static_cast<HCJobAccountant *>(o);
    }
    return nullptr;
}

// The road over input (mapped, in a study with a folder and settings),
// goal the output field; cut makes the table named table unreachable in
// the study given, mend brings it back.
inline void mk_failedRunKeepsTheModel(HCStudyManager &study, HCAppSettings &settings, HCLogicalDataSource *input,
                                      long goal, const std::function<void(HCLogicalDataSource &)> &cut,
                                      const std::function<void(HCLogicalDataSource &)> &mend)
{
    HCModel *model = study.createModel();
    model->setName("Discovery Model");
    ASSERT_EQ(model->setOutputField(goal), 0);
    HCDiscoveryJob *learn = HCDiscoveryJob::create();
    long id = -1;
    ASSERT_EQ(study.addJob(learn, id), 0);
    learn->setModel(model);
    learn->setInputLDS(input);
    ASSERT_EQ(learn->run(), 0);
    HCJobEvaluate *evaluate = HCJobEvaluate::create();
    ASSERT_EQ(study.addJob(evaluate, id), 0);
    evaluate->setName("Evaluation Job");
    evaluate->setModel(model);
    evaluate->setInputLDS(input);
    evaluate->setResultLDS(mk_delimited(study, "evalres.txt", "\t"));
    evaluate->setSummaryLDS(mk_delimited(study, "evalsum.txt", "\t"));
    ASSERT_EQ(evaluate->run(), 0);
    HCJobAccountant *statistics = mk_statistics(study, *input);
    ASSERT_NE(statistics, nullptr);
    ASSERT_EQ(statistics->run(), 0);
    ASSERT_EQ(study.save(), 0);
    const std::string files = model->getPlxName().data();
    auto kept = [&files] {
        for (const char *kind : {".pyx", ".ind", ".lab", ".mdt"})
            if (access((files + kind).c_str(), F_OK) != 0)
                return false;
        return true;
    };
    ASSERT_TRUE(kept());

    cut(*input);
    EXPECT_EQ(evaluate->run(), -1);
    EXPECT_EQ(statistics->run(), -1);
    EXPECT_EQ(model->isInInitialState(), 0);
    EXPECT_EQ(learn->getStatus(), JobDone);
    ASSERT_EQ(study.save(), 0);
    EXPECT_TRUE(kept());

    // The program started again: the model has learnt, its task is Done,
    // and with the table back the evaluation runs.
    HCStudyManager back;
    ASSERT_EQ(back.setPath(study.getPath().data()), 0);
    back.setDefaultSettings(&settings);
    ASSERT_EQ(back.load(), 0);
    auto *model2 = static_cast<HCModel *>(back.getObject(model->getId(), 3));
    auto *learn2 = static_cast<HCJob *>(back.getObject(learn->getId(), 1));
    auto *evaluate2 = static_cast<HCJob *>(back.getObject(evaluate->getId(), 1));
    auto *input2 = static_cast<HCLogicalDataSource *>(back.getObject(input->getId(), 4));
    ASSERT_TRUE(model2 && learn2 && evaluate2 && input2);
    EXPECT_EQ(model2->isInInitialState(), 0);
    EXPECT_EQ(learn2->getStatus(), JobDone);
    mend(*input2);
    EXPECT_EQ(evaluate2->run(), 0);
    EXPECT_TRUE(kept());
    back.deleteObjects();
}

#endif
