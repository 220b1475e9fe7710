// The get-columns job: no model, a local run that maps a delimited file's
// columns without reading rows, the source's failure passed on, a remote
// source mapped through the job, the reload after a remote run, and the
// job made again from a saved study.
#include "classlib_test_env.h"
#include "mapping_names.h"

#include "../../../loopback_port.h"

#include "hcfield.h"
#include "hcgetcolumns.h"
#include "hclds.h"
#include "hcsettings.h"

#include <sstream>
#include <string>

namespace {

std::string gc_error(const HCAtom &atom)
{
    HCError *e = atom.getError();
    if (!e)
        return "none";
    std::ostringstream os;
    os << e->getPlace() << ' ' << e->getErrorId() << ' ' << e->getDetail();
    return os.str();
}

class HcGetColumns : public ClassLibTestEnv {
protected:
    void SetUp() override
    {
        ClassLibTestEnv::SetUp();
        ASSERT_EQ(study.setPath(dir.c_str()), 0);
        study.setDefaultSettings(&settings);
    }
    // A source of the study over a three-column delimited file, unmapped.
    HCLogicalDataSource *gc_fileSource(const char *file)
    {
        spit("cols.txt", "region\tincome\tage\r\nnorth\t10\t31\r\nsouth\t20\t42\r\n");
        HCLogicalDataSource *lds = study.getLDS("cols", 1);
        EXPECT_EQ(lds->createOfType(HCDsr::Ascii), 0);
        auto *ascii = static_cast<HCAsciiDsr *>(lds->getPhysicalSource());
        ascii->setFileName(file);
        ascii->setSeparator("\t");
        ascii->setSkipFirstLine(1);
        return lds;
    }
    HCJobGetColumns *gc_jobOver(HCLogicalDataSource *lds)
    {
        HCJobGetColumns *job = HCJobGetColumns::create();
        long id = -1;
        EXPECT_EQ(study.addJob(job, id), 0);
        if (lds) {
            EXPECT_EQ(job->setInputLDS(lds), 0);
        }
        return job;
    }
    HCAppSettings settings;
    HCStudyManager study;
};


TEST_F(HcGetColumns, HasNoModel)
{
    HCModel *model = study.createModel();
    HCJobGetColumns *job = gc_jobOver(nullptr);
    EXPECT_EQ(job->getObjectType(), 0x601);
    EXPECT_EQ(job->getObjectVersion(), 2);
    EXPECT_EQ(job->setModel(model), -1);
    EXPECT_EQ(gc_error(*job), "3 94 95");
    EXPECT_EQ(job->setModelId(model->getId()), -1);
    EXPECT_EQ(gc_error(*job), "4 94 95");
    EXPECT_EQ(job->getModelId(), -1);
    EXPECT_EQ(job->prepareForExecution(), 0);
    EXPECT_EQ(job->updateAll(), 0);
}

TEST_F(HcGetColumns, ALocalRunMapsTheColumnsWithoutReadingRows)
{
    HCLogicalDataSource *lds = gc_fileSource("cols.txt");
    HCJobGetColumns *job = gc_jobOver(lds);
    EXPECT_EQ(job->run(), 0);
    EXPECT_EQ(job->getStatus(), JobDone);
    unsigned long rows = 99;
    job->getProgress(&rows, nullptr);
    EXPECT_EQ(rows, 0u);
    EXPECT_EQ(cls_mappedNames(study, *lds), "region income age ");
    EXPECT_TRUE(job->isUses(lds->getId()));

    // A source without a physical source cannot be mapped: the source's
    // error, status Error.
    HCJobGetColumns *bare = gc_jobOver(study.getLDS("bare", 1));
    EXPECT_EQ(bare->run(), -1);
    EXPECT_EQ(bare->getStatus(), JobError);
    EXPECT_EQ(gc_error(*bare), "1 577 160");

    // No input source: Error.
    HCJobGetColumns *none = gc_jobOver(nullptr);
    EXPECT_EQ(none->run(), -1);
    EXPECT_EQ(none->getStatus(), JobError);
    EXPECT_EQ(gc_error(*none), "2 561 -1");
}

TEST_F(HcGetColumns, ARemoteSourceIsMappedThroughTheJob)
{
    // No compute server configured: the job made by the source maps it
    // here.
    HCLogicalDataSource *lds = gc_fileSource("cols.txt");
    lds->setRemoteMode(1);
    ASSERT_EQ(lds->initDefaultMapping(), 0);
    EXPECT_EQ(lds->getRemoteMode(), 1);
    EXPECT_EQ(cls_mappedNames(study, *lds), "region income age ");
    HCJob *job = nullptr;
    ASSERT_EQ(study.getJob(job, 0x6010000), 0);
    EXPECT_EQ(job->getStatus(), JobDone);
    EXPECT_EQ(job->getInputLdsId(), lds->getId());

    // With a server configured the run is remote: here no server answers,
    // and the job keeps what its earlier run made.
    settings.setSetting("BrevanHost", "127.0.0.1");
    settings.setSetting("BrevanService", std::to_string(test_free_loopback_port()).c_str());
    EXPECT_EQ(job->run(), -1);
    EXPECT_EQ(job->getStatus(), JobDone);
    EXPECT_EQ(gc_error(*job), "9 622 170");
    settings.setSetting("BrevanHost", "");
    settings.setSetting("BrevanService", "");
}

TEST_F(HcGetColumns, AfterARemoteRunTheTopicAndTheSourceAreReadAgain)
{
    HCLogicalDataSource *lds = gc_fileSource("cols.txt");
    HCJobGetColumns *job = gc_jobOver(lds);
    ASSERT_EQ(job->run(), 0);
    ASSERT_EQ(study.save(), 0);
    // What the server wrote is what the files hold: the mapping comes back.
    lds->setMapping(HCINT32Array());
    EXPECT_EQ(job->reloadAfterRemote(), 0);
    EXPECT_EQ(cls_mappedNames(study, *lds), "region income age ");

    // The job is made again by its type from the saved study.
    HCStudyManager back;
    back.setDefaultSettings(&settings);
    ASSERT_EQ(back.setPath(dir.c_str()), 0);
    ASSERT_EQ(back.load(), 0);
    HCJob *again = nullptr;
    ASSERT_EQ(back.getJob(again, job->getId()), 0);
    EXPECT_EQ(again->getObjectType(), 0x601);
    EXPECT_EQ(again->getStatus(), JobDone);
    EXPECT_EQ(again->getInputLdsId(), lds->getId());

    // Without its source the reload fails.
    HCJobGetColumns *lost = gc_jobOver(nullptr);
    EXPECT_EQ(lost->reloadAfterRemote(), -1);
}

} // namespace
