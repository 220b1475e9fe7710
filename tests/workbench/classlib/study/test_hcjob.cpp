// The job base and its run protocol: a test kind over a memory table
// (progress per row, the callback's arguments, abort, the study's runJob,
// the timing log), the edge cases of a job's settings and status as one
// table, the look-up errors, the stored form read by an independent reader,
// and the worker thread: start, abort and destroy in a loop, a second start
// refused, destroy while the worker runs.
#include "classlib_test_env.h"

#include "../../../loopback_port.h"

#include "hcfield.h"
#include "hcascii.h"
#include "hcdb.h"
#include "hcjob.h"
#include "hclds.h"
#include "hcsettings.h"

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A job kind whose row work is steered by the test.
class JbRowJob : public HCJob {
public:
    static JbRowJob *create()
    {
        auto *j = new JbRowJob();
        j->makeSafeForDelete();
        return j;
    }
    JbRowJob() = default;
    JbRowJob(const JbRowJob &other) : HCJob(other) {}
    ~JbRowJob() override { stopWorker(); }

    void handleNotification(long, short) override {}
    long getObjectType() const override { return HC_TYPE_JOB_PREDICT; }
    unsigned short getObjectVersion() const override { return 2; }
    long prepareForExecution() override
    {
        ++prepared;
        return -1; // ignored by the run
    }
    long run() override
    {
        Work work(*this);
        return runShared(work);
    }

    using HCJob::isRemoteJob;
    using HCJob::restoreLdsPtr;
    using HCJob::restoreModelPtr;
    using HCJob::setStatus;
    using HCJob::updateStatus;

    int prepared = 0;
    bool needModel = false;
    long abortAtRow = -1;
    long failAtRow = -1;
    std::atomic<bool> hold{false};
    std::atomic<long> rows{0};
    std::vector<unsigned long> progressSeen;
    std::string finished;

private:
    struct Work : HCJobWork {
        explicit Work(JbRowJob &job) : job(job) {}
        long lookUp() override { return job.needModel && !job.getModel() ? -1 : 0; }
        long row(HCExample &ex, const HCOutputMask &) override
        {
            long n = ++job.rows;
            unsigned long done = 0;
            job.getProgress(&done, nullptr);
            if (job.progressSeen.size() < 64)
                job.progressSeen.push_back(done);
            while (job.hold.load() && !job.isAbortRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (n == job.abortAtRow)
                job.abort();
            if (n == job.failAtRow || ex.length() == 0)
                return -1;
            return 0;
        }
        long finish(long result) override
        {
            job.finished = "finish " + std::to_string(result);
            return result;
        }
        JbRowJob &job;
    };
};

struct JbDeleter {
    void operator()(JbRowJob *j) const { HCJob::destroy(j); }
};
using JbPtr = std::unique_ptr<JbRowJob, JbDeleter>;

std::vector<std::string> g_jbCalls;

void jb_record(long id, short percent, long rows, char *title, char *state)
{
    std::ostringstream os;
    os << std::hex << id << std::dec << ' ' << percent << ' ' << rows << ' ' << title << ' '
       << state;
    g_jbCalls.push_back(os.str());
}

// What a job shows of its settings and status.
std::string jb_state(HCJob &job)
{
    RWCString host, service;
    int remote = -1;
    JobStatus status;
    job.getHostName(host);
    job.getServicePort(service);
    job.getRemoteMode(remote);
    job.getStatus(status);
    unsigned long rows = 0, seconds = 0;
    job.getProgress(&rows, &seconds);
    std::ostringstream os;
    os << HCJob::statusText(status) << " model " << job.getModelId() << " lds "
       << job.getInputLdsId() << " auto " << job.isAutoDetectRemote() << " remote " << remote
       << " host '" << host.data() << "' service '" << service.data() << "' run "
       << job.canYouRun() << " rows " << rows << " s " << seconds;
    return os.str();
}

// A stored job written field by field: a new job's object part, then the
// job's fields with the given status and seconds.
std::string jb_stored(short status, unsigned long seconds)
{
    std::ostringstream os(std::ios::binary);
    RWpostream w(os);
    JbPtr shape(JbRowJob::create());
    shape->HCObject::writeTo(w);
    w << status << 0 << 1 << RWCString() << RWCString() << -1L << -1L << 0ul << seconds
      << static_cast<unsigned short>(0);
    return os.str();
}

std::string jb_error(const HCAtom &atom)
{
    HCError *e = atom.getError();
    if (!e)
        return "none";
    std::ostringstream os;
    os << e->getPlace() << ' ' << e->getErrorId() << ' ' << e->getDetail() << ' '
       << e->getText().data();
    return os.str();
}

class HcJob : public ClassLibTestEnv {
protected:
    void SetUp() override
    {
        ClassLibTestEnv::SetUp();
        ASSERT_EQ(study.setPath(dir.c_str()), 0);
        study.setDefaultSettings(&settings);
        g_jbCalls.clear();
    }
    void TearDown() override
    {
        study.deleteObjects();
        ClassLibTestEnv::TearDown();
    }
    // A memory table of the study with two mapped fields and n rows.
    HCLogicalDataSource *jb_memoryTable(const char *name, long n)
    {
        HCTopic *topic = study.getTopic();
        long a = -1, b = -1;
        topic->generateStringField(a, "a", 1, HC_VIEW_SOURCE);
        topic->generateStringField(b, "b", 1, HC_VIEW_SOURCE);
        HCLogicalDataSource *lds = study.getLDS(name, 1);
        EXPECT_EQ(lds->createOfType(HCDsr::Memory), 0);
        HCINT32Array map;
        map.insert(a);
        map.insert(b);
        lds->setMapping(map);
        EXPECT_EQ(lds->createTable(), 0);
        HCLogicalDataSourceIterator it(*lds, 0);
        EXPECT_EQ(it.open(1), 0);
        for (long i = 0; i < n; ++i) {
            HCExample ex;
            ex.add(HCValue(a, std::to_string(i).c_str(), ""));
            ex.add(HCValue(b, "x", ""));
            EXPECT_EQ(it.add(ex), 0);
        }
        return lds;
    }
    // A test job of the study over the table.
    JbRowJob *jb_jobOver(HCLogicalDataSource *lds)
    {
        JbRowJob *job = JbRowJob::create();
        long id = -1;
        EXPECT_EQ(study.addJob(job, id), 0);
        EXPECT_EQ(job->setInputLDS(lds), 0);
        job->setName("rows");
        return job;
    }

public:
    HCAppSettings settings;
    HCStudyManager study;
};


TEST_F(HcJob, ARunCountsEveryRowAndTellsTheCallback)
{
    logErrorsTo("errors.log");
    log_to("TimeLog", "time.log");
    JbRowJob *job = jb_jobOver(jb_memoryTable("mem", 5));
    job->setStatusCallback(jb_record);
    EXPECT_EQ(job->run(), 0);
    EXPECT_EQ(job->prepared, 1);
    EXPECT_EQ(job->getStatus(), JobDone);
    // The counter is raised before the row's work.
    EXPECT_EQ(job->progressSeen, (std::vector<unsigned long>{1, 2, 3, 4, 5}));
    const std::string id = "1010000 0 ";
    EXPECT_EQ(g_jbCalls, (std::vector<std::string>{id + "1 Job In Progress", id + "2 Job In Progress",
                                                   id + "3 Job In Progress", id + "4 Job In Progress",
                                                   id + "5 Job In Progress"}));
    EXPECT_EQ(job->finished, "finish 0");

    // The timing log: a start and an end line labelled with the display
    // name and the study directory, and the job's name.
    std::string log = slurp("time.log");
    std::string label = "Prediction Job " + std::string(study.getPath().data()) + " for\trows\t";
    EXPECT_NE(log.find("\tSTART\t" + label), std::string::npos) << log;
    EXPECT_NE(log.find("\tEND\t" + label), std::string::npos) << log;

    // Through the study: announced, then Done with the rows.
    g_jbCalls.clear();
    EXPECT_EQ(study.runJob(job->getId(), jb_record), 0);
    ASSERT_EQ(g_jbCalls.size(), 7u);
    EXPECT_EQ(g_jbCalls.front(), "1010000 0 0 Job Running...");
    EXPECT_EQ(g_jbCalls[1], "1010000 0 1 Job In Progress");
    EXPECT_EQ(g_jbCalls.back(), "1010000 100 5 Job Done");
    EXPECT_EQ(job->getStatusCallback(), nullptr);
}

// A delimited table whose file went away after it was added (between two
// runs of the program): the run fails, and at the end of the job's chain
// of errors is the file it looked for, by its full name.
TEST_F(HcJob, ARunOverATableWhoseFileIsGoneNamesTheFile)
{
    spit("gone.csv", "a,b\r\n1,x\r\n2,y\r\n");
    HCLogicalDataSource *lds = study.getLDS("gone", 1);
    ASSERT_EQ(lds->createOfType(HCDsr::Ascii), 0);
    auto *file = static_cast<HCAsciiDsr *>(lds->getPhysicalSource());
    file->setPath((dir + "/").c_str());
    file->setFileName("gone.csv");
    file->setSeparator(",");
    ASSERT_EQ(lds->initDefaultMapping(), 0);
    JbRowJob *job = jb_jobOver(lds);
    EXPECT_EQ(job->run(), 0);
    ASSERT_EQ(std::remove((dir + "/gone.csv").c_str()), 0);
    EXPECT_EQ(job->run(), -1);
    const HCError *last = job->getError();
    ASSERT_NE(last, nullptr);
    while (last->getRelatedError())
        last = last->getRelatedError();
    EXPECT_EQ(last->getErrorId(), 588u);
    EXPECT_EQ(last->getText(), (dir + "/gone.csv").c_str());
}

TEST_F(HcJob, AbortEndsTheRunAtTheNextRow)
{
    JbRowJob *job = jb_jobOver(jb_memoryTable("mem", 10));
    job->abortAtRow = 3;
    EXPECT_EQ(job->run(), 1);
    EXPECT_EQ(job->getStatus(), JobAborting);
    EXPECT_EQ(job->rows.load(), 3);
    unsigned long rows = 0;
    job->getProgress(&rows, nullptr);
    EXPECT_EQ(rows, 4u); // counted, then the abort was seen
    EXPECT_EQ(job->finished, "finish 1");

    // A failing row ends the run as failed; a new run starts from 0.
    job->abortAtRow = -1;
    job->failAtRow = 2;
    job->rows = 0;
    EXPECT_EQ(job->run(), -1);
    EXPECT_EQ(job->getStatus(), JobError);
    job->getProgress(&rows, nullptr);
    EXPECT_EQ(rows, 2u);

    // abort() without a worker: Aborting, flag raised, 0.
    JbPtr idle(JbRowJob::create());
    EXPECT_EQ(idle->abort(), 0);
    EXPECT_EQ(idle->getStatus(), JobAborting);
    EXPECT_EQ(idle->isAbortRequested(), 1);
}

TEST_F(HcJob, EdgeCasesOfSettingsAndStatus)
{
    struct Case {
        const char *what;
        void (*act)(JbRowJob &job, HcJob &test);
        const char *want;
    };
    const Case cases[] = {
        {"a new job", [](JbRowJob &, HcJob &) {},
         "Not Started model -1 lds -1 auto 1 remote 0 host '' service '' run 1 rows 0 s 0"},
        {"a host turns remote mode on",
         [](JbRowJob &j, HcJob &) {
             j.setHostName("server");
             j.setServicePort("9861");
         },
         "Not Started model -1 lds -1 auto 1 remote 1 host 'server' service '9861' run 1 rows 0 s 0"},
        {"an empty host turns it off",
         [](JbRowJob &j, HcJob &) {
             j.setHostName("server");
             j.setHostName("");
         },
         "Not Started model -1 lds -1 auto 1 remote 0 host '' service '' run 1 rows 0 s 0"},
        {"auto-detect with an empty BrevanHost clears a set host",
         [](JbRowJob &j, HcJob &t) {
             t.settings.setSetting("BrevanHost", "");
             j.setHostName("server");
             long id = -1;
             t.study.addJob(&j, id);
             EXPECT_EQ(j.isRemoteJob(), 0);
             t.study.remove(&j);
         },
         "Not Started model -1 lds -1 auto 1 remote 0 host '' service '' run 1 rows 0 s 0"},
        {"auto-detect with BrevanHost set",
         [](JbRowJob &j, HcJob &t) {
             t.settings.setSetting("BrevanHost", "10.0.0.7");
             t.settings.setSetting("BrevanService", "9999");
             long id = -1;
             t.study.addJob(&j, id);
             EXPECT_EQ(j.isRemoteJob(), 1);
             t.study.remove(&j);
             t.settings.setSetting("BrevanHost", "");
             t.settings.setSetting("BrevanService", "");
         },
         "Not Started model -1 lds -1 auto 1 remote 1 host '10.0.0.7' service '9999' run 1 rows 0 s 0"},
        {"without auto-detect: the job's own host",
         [](JbRowJob &j, HcJob &) {
             j.setAutoDetectRemote(0);
             j.setHostName("server");
             EXPECT_EQ(j.isRemoteJob(), 1);
         },
         "Not Started model -1 lds -1 auto 0 remote 1 host 'server' service '' run 1 rows 0 s 0"},
        {"without auto-detect, remote mode but no host",
         [](JbRowJob &j, HcJob &) {
             j.setAutoDetectRemote(0);
             j.setRemoteMode(1);
             EXPECT_EQ(j.isRemoteJob(), 0);
         },
         "Not Started model -1 lds -1 auto 0 remote 1 host '' service '' run 1 rows 0 s 0"},
        {"updateStatus(2) leaves In Progress but stamps the seconds",
         [](JbRowJob &j, HcJob &) {
             // Read back with 77 seconds; not run here, so the stamp is 0.
             std::istringstream is(jb_stored(JobInProgress, 77), std::ios::binary);
             RWpistream in(is);
             ASSERT_EQ(j.readFrom(in), 0);
             unsigned long seconds = 0;
             j.getProgress(nullptr, &seconds);
             EXPECT_EQ(seconds, 77u);
             j.updateStatus(2);
         },
         "In Progress model -1 lds -1 auto 1 remote 0 host '' service '' run 0 rows 0 s 0"},
        {"updateStatus(5) is Done",
         [](JbRowJob &j, HcJob &) {
             j.setStatus(JobInProgress);
             j.updateStatus(5);
         },
         "Done model -1 lds -1 auto 1 remote 0 host '' service '' run 1 rows 0 s 0"},
        {"updateStatus(-1) is Error",
         [](JbRowJob &j, HcJob &) { j.updateStatus(-1); },
         "Error model -1 lds -1 auto 1 remote 0 host '' service '' run 1 rows 0 s 0"},
        {"In Progress read back from a stream",
         [](JbRowJob &j, HcJob &) {
             JbPtr other(JbRowJob::create());
             other->setStatus(JobInProgress);
             std::ostringstream os(std::ios::binary);
             RWpostream out(os);
             ASSERT_EQ(other->writeTo(out), 0);
             std::istringstream is(os.str(), std::ios::binary);
             RWpistream in(is);
             ASSERT_EQ(j.readFrom(in), 0);
         },
         "In Progress model -1 lds -1 auto 1 remote 0 host '' service '' run 0 rows 0 s 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        JbPtr job(JbRowJob::create());
        c.act(*job, *this);
        EXPECT_EQ(jb_state(*job), c.want);
    }

    // updateStatus stamps the seconds since the start even when the status
    // stays: a run's seconds are kept in the job.
    JbPtr job(JbRowJob::create());
    unsigned long seconds = 99;
    EXPECT_EQ(job->getProgress(nullptr, &seconds), 0);
    EXPECT_EQ(seconds, 0u);
    EXPECT_EQ(job->getProgress(nullptr, nullptr), 0);
}

TEST_F(HcJob, LookUpsNameWhatIsMissing)
{
    HCLogicalDataSource *lds = jb_memoryTable("mem", 1);
    HCModel *model = study.createModel();
    struct Case {
        const char *what;
        bool inStudy;
        bool model;
        long id;
        const char *error;
    };
    const Case cases[] = {
        {"model, no study", false, true, 0x30000, "1 577 160 m_pStudy"},
        {"model id -1", true, true, -1, "1 561 -1 idModel"},
        {"no such model", true, true, 0x30009, "1 577 160 pModel"},
        {"source, no study", false, false, 0x40000, "2 577 160 m_pStudy"},
        {"source id -1", true, false, -1, "2 561 -1 object id"},
        {"no such source", true, false, 0x40009, "0 577 160 pLds"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        JbRowJob *job = JbRowJob::create();
        long id = -1;
        if (c.inStudy) {
            ASSERT_EQ(study.addJob(job, id), 0);
        }
        void *got = c.model ? static_cast<void *>(job->restoreModelPtr(c.id))
                            : static_cast<void *>(job->restoreLdsPtr(c.id));
        EXPECT_EQ(got, nullptr);
        EXPECT_EQ(jb_error(*job), c.error);
        if (c.inStudy)
            study.remove(job);
        HCJob::destroy(job);
    }

    // Found objects; setModel and setModelId; a run whose look-up fails
    // ends Error.
    JbRowJob *job = jb_jobOver(lds);
    EXPECT_EQ(job->restoreLdsPtr(lds->getId()), lds);
    EXPECT_EQ(job->setModel(nullptr), -1);
    EXPECT_EQ(job->setModelId(0x30009), -1);
    EXPECT_EQ(job->getModelId(), -1);
    EXPECT_EQ(job->setModelId(model->getId()), 0);
    EXPECT_EQ(job->getModel(), model);
    EXPECT_TRUE(job->isUses(model->getId()) && job->isUses(lds->getId()));
    EXPECT_FALSE(job->isUses(0x50000));
    EXPECT_EQ(job->updateAll(), 0);
    job->needModel = true;
    study.remove(model);
    HCObject::destroy(model);
    EXPECT_EQ(job->run(), -1);
    EXPECT_EQ(job->getStatus(), JobError);
    EXPECT_EQ(jb_error(*job), "1 577 160 pModel");

    // An input mask the source refuses is not kept.
    HCOutputMask bad{4}, good{1};
    EXPECT_EQ(job->setInputLDS(lds, bad), -1);
    EXPECT_EQ(job->setInputLDS(nullptr, good), -1);
    EXPECT_EQ(job->setInputLDS(lds, good), 0);
    HCOutputMask out{0};
    EXPECT_EQ(job->getInputMask(out), 0);
    EXPECT_EQ(out.mask, 1);
}

TEST_F(HcJob, ARemoteRunEndsWithErrorWhenNoServerAnswers)
{
    JbRowJob *job = jb_jobOver(jb_memoryTable("mem", 3));
    ASSERT_EQ(study.setPath(dir.c_str()), 0);
    settings.setSetting("BrevanHost", "127.0.0.1");
    settings.setSetting("BrevanService", std::to_string(test_free_loopback_port()).c_str());
    EXPECT_EQ(job->run(), -1);
    EXPECT_EQ(job->getStatus(), JobError);
    EXPECT_EQ(jb_error(*job), "9 622 170 Connecting to the compute server failed (127.0.0.1)");
    EXPECT_EQ(job->rows.load(), 0);
    EXPECT_EQ(job->prepared, 1); // the results exist before a remote run
    EXPECT_EQ(job->getRemoteMode(), 1);
    settings.setSetting("BrevanHost", "");
    settings.setSetting("BrevanService", "");
}

TEST_F(HcJob, TheStoredFormFollowsTheObjectPart)
{
    JbPtr job(JbRowJob::create());
    job->setAutoDetectRemote(0);
    job->setHostName("host");
    job->setServicePort("svc");
    job->setStatus(JobAborting);
    std::ostringstream os(std::ios::binary);
    RWpostream out(os);
    ASSERT_EQ(job->writeTo(out), 0);

    // An independent reader: the object part, then the job's fields.
    {
        std::istringstream is(os.str(), std::ios::binary);
        RWpistream in(is);
        ClsObject *probe = ClsObject::create(HC_TYPE_JOB_PREDICT, 2);
        ASSERT_EQ(probe->HCObject::readFrom(in), 0);
        HCObject::destroy(probe);
        short status = 0;
        int remote = 0, autoDetect = 0;
        RWCString host, service;
        long model = 0, lds = 0;
        unsigned long rows = 9, seconds = 9;
        unsigned short mask = 9;
        in >> status >> remote >> autoDetect >> host >> service >> model >> lds >> rows >>
            seconds >> mask;
        ASSERT_TRUE(in.good());
        EXPECT_EQ(status, 3);
        EXPECT_EQ(remote, 1);
        EXPECT_EQ(autoDetect, 0);
        EXPECT_EQ(host, "host");
        EXPECT_EQ(service, "svc");
        EXPECT_EQ(model, -1);
        EXPECT_EQ(lds, -1);
        EXPECT_EQ(rows, 0u);
        EXPECT_EQ(seconds, 0u);
        EXPECT_EQ(mask, 0);
        int more = 0;
        in >> more;
        EXPECT_TRUE(in.fail()); // nothing behind
    }
    JbPtr back(JbRowJob::create());
    std::istringstream is(os.str(), std::ios::binary);
    RWpistream in(is);
    ASSERT_EQ(back->readFrom(in), 0);
    EXPECT_EQ(jb_state(*back), jb_state(*job));

    // A status no job has is a corrupt file.
    std::istringstream bis(jb_stored(7, 0), std::ios::binary);
    RWpistream bin(bis);
    JbPtr corrupt(JbRowJob::create());
    EXPECT_EQ(corrupt->readFrom(bin), -1);
    EXPECT_EQ(jb_error(*corrupt), "1 607 257 Prediction Job");
}

TEST_F(HcJob, AWorkerCanBeStartedAbortedAndDestroyedAgainAndAgain)
{
    HCLogicalDataSource *lds = jb_memoryTable("mem", 2000);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        JbRowJob *job = jb_jobOver(lds);
        job->hold = round % 2 == 0; // odd rounds may end on their own
        ASSERT_EQ(job->start(), 0);
        if (job->hold) {
            EXPECT_EQ(job->canYouRun(), 0); // a free run may be Done already
        }
        if (round % 4 < 2) {
            EXPECT_EQ(job->abort(), 0);
            EXPECT_EQ(job->getStatus(), JobAborting);
            // The abort reached the run however early it came: the worker
            // is gone and a new one may start.
            job->hold = false;
            EXPECT_EQ(job->start(), 0);
        }
        // Destroyed with a worker running: it is stopped and waited for.
        study.remove(job);
        HCJob::destroy(job);
    }
}

TEST_F(HcJob, ASecondStartWhileTheWorkerRunsIsRefused)
{
    JbRowJob *job = jb_jobOver(jb_memoryTable("mem", 50));
    job->hold = true;
    ASSERT_EQ(job->start(), 0);
    while (job->rows.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(job->start(), -1);
    EXPECT_EQ(jb_error(*job), "5 94 159 thread");

    // A copy has the fields but no worker: it may start its own.
    JbPtr copy(new JbRowJob(*job));
    EXPECT_EQ(copy->getId(), job->getId());
    EXPECT_EQ(copy->getInputLdsId(), job->getInputLdsId());
    EXPECT_EQ(copy->getStatus(), JobInProgress);
    copy->hold = false;
    EXPECT_EQ(copy->start(), 0);

    // The held worker ends by the abort flag when its job is destroyed.
    study.remove(job);
    HCJob::destroy(job);
    copy.reset();

    // A worker that ended on its own is replaced by the next start.
    JbRowJob *quick = jb_jobOver(study.getLDS("mem", 0));
    ASSERT_EQ(quick->start(), 0);
    while (quick->canYouRun() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(quick->getStatus(), JobDone);
    // The worker may still be leaving its thread for a moment.
    int tries = 0;
    while (quick->start() != 0 && ++tries < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_LT(tries, 5000);
    EXPECT_EQ(quick->abort(), 0);
}

} // namespace

// With a compute server set, a study runs there unless it has a database
// table a server cannot read: one over a data source that this computer
// configures only for its user (~/.odbc.ini), or given as a connection
// string. Such a study runs here; one over a system data source, or with
// no database table, is sent.
TEST_F(HcJob, AStudyWithATableNoServerCanReadRunsHere)
{
    spit("odbc.ini", "[HcSystem]\nDriver=NoSuchDriver\n");
    spit("odbcinst.ini", "");
    spit("user.ini", "[HcUserOnly]\nDriver=NoSuchDriver\n");
    const char *savedSys = getenv("ODBCSYSINI"), *savedIni = getenv("ODBCINI");
    const std::string keepSys = savedSys ? savedSys : "", keepIni = savedIni ? savedIni : "";
    setenv("ODBCSYSINI", dir.c_str(), 1);
    setenv("ODBCINI", path("user.ini").c_str(), 1);
    settings.setSetting("BrevanHost", "127.0.0.1");
    JbRowJob *job = jb_jobOver(jb_memoryTable("mem", 3));
    EXPECT_EQ(job->isRemoteJob(), 1); // a memory table travels with the study
    struct Case {
        const char *dsn;
        int remote;
        const char *why;
    };
    const Case cases[] = {
        {"HcSystem", 1, ""},
        {"HcUserOnly", 0, "table 'db': the data source \"HcUserOnly\" is a user data source of this computer"},
        {"DRIVER=SQLite3;Database=/tmp/x.db", 0, "table 'db': "},
        {"NotConfigured", 0, "table 'db': the data source \"NotConfigured\" is not configured"},
    };
    HCLogicalDataSource *db = study.getLDS("db", 1);
    ASSERT_EQ(db->createOfType(HCDsr::ODBC), 0);
    auto *source = dynamic_cast<HCDbDsr *>(db->getPhysicalSource());
    ASSERT_NE(source, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dsn);
        source->setDSN(c.dsn);
        EXPECT_EQ(job->isRemoteJob(), c.remote);
        EXPECT_EQ(job->getRemoteMode(), c.remote);
        EXPECT_EQ(hcdb_sourceOnlyHere(study).rfind(c.why, 0), 0u) << hcdb_sourceOnlyHere(study);
    }
    settings.setSetting("BrevanHost", "");
    EXPECT_EQ(job->isRemoteJob(), 0);
    if (savedSys)
        setenv("ODBCSYSINI", keepSys.c_str(), 1);
    else
        unsetenv("ODBCSYSINI");
    if (savedIni)
        setenv("ODBCINI", keepIni.c_str(), 1);
    else
        unsetenv("ODBCINI");
}
