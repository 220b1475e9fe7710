// Remote runs of the statistics and discovery jobs equal local ones: the
// same study is built in two folders from the same files; one runs here,
// the other on the compute server stand-in over loopback, and what the
// jobs made (the accountant's counts, the taught model's files) is
// compared after the remote study came back. Failed remote runs: the
// error names the server's reason below the failed step, and a failed
// re-run keeps what the earlier run made.
#include "../classlib/study/job_tables.h"

#include "../../loopback_port.h"

#include "hcaccountant.h"
#include "hcbx.h"
#include "hcdiscovery.h"
#include "hcevaluate.h"
#include "hcfieldacc.h"
#include "hchtmlreport.h"
#include "hcpredict.h"
#include "hcserver.h"
#include "sys_deps_root.h"
#include "../../support/files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

namespace rfs = std::filesystem;

// One study in its own folder, with the settings it runs by.
struct RjStudy {
    HCAppSettings settings;
    HCStudyManager study;
    long field[4] = {-1, -1, -1, -1};
};


class HcRemoteJobs : public ClassLibTestEnv {
protected:
    void SetUp() override
    {
        ClassLibTestEnv::SetUp();
        rfs::create_directory(path("root"));
        port = test_free_loopback_port();
        HCServerOptions options;
        options.service = std::to_string(port);
        options.root = path("root");
        std::string error;
        server = HCComputeServer::start(options, error);
        ASSERT_TRUE(server) << error;
    }
    void TearDown() override
    {
        for (auto &s : studies)
            s->study.deleteObjects();
        studies.clear();
        server->stop();
        ClassLibTestEnv::TearDown();
    }
    // A study in dir/<name> holding the file; remote when asked.
    RjStudy &rj_study(const char *name, bool remote, const std::string &fileName, const std::string &bytes)
    {
        studies.push_back(std::make_unique<RjStudy>());
        RjStudy &s = *studies.back();
        rfs::create_directory(path(name));
        spit(std::string(name) + "/" + fileName, bytes);
        EXPECT_EQ(s.study.setPath(path(name).c_str()), 0);
        s.study.setDefaultSettings(&s.settings);
        if (remote) {
            s.settings.setSetting("BrevanHost", "127.0.0.1");
            s.settings.setSetting("BrevanService", std::to_string(port).c_str());
        }
        return s;
    }
    // A delimited source of the study over its file, mapped to the fields.
    HCLogicalDataSource *rj_source(RjStudy &s, const std::string &file, unsigned columns)
    {
        const size_t slash = file.rfind('/');
        const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
        HCLogicalDataSource *lds = s.study.getLDS(base.c_str(), 1);
        EXPECT_EQ(lds->createOfType(HCDsr::Ascii), 0);
        auto *ascii = static_cast<HCAsciiDsr *>(lds->getPhysicalSource());
        if (slash != std::string::npos)
            ascii->setPath(file.substr(0, slash + 1).c_str());
        ascii->setFileName(base.c_str());
        ascii->setSeparator(",");
        ascii->setSkipFirstLine(1);
        HCINT32Array map;
        for (unsigned i = 0; i < columns; ++i)
            map.insert(static_cast<INT32>(s.field[i]));
        EXPECT_EQ(lds->setMapping(map), 0);
        return lds;
    }

    // A study over the rules table a.csv (fields Rule, Noise1, Noise2 and
    // the output Class) and its source; the source through *lds.
    RjStudy &rj_rulesStudy(const char *name, bool remote, const std::string &table, HCLogicalDataSource **lds)
    {
        RjStudy &s = rj_study(name, remote, "a.csv", table);
        HCTopic *t = s.study.getTopic();
        const char *names[] = {"Rule", "Noise1", "Noise2", "Class"};
        for (int f = 0; f < 4; ++f)
            t->generateStringField(s.field[f], names[f], 1, HC_VIEW_SOURCE);
        EXPECT_EQ(t->setFieldUsage(s.field[3], HCUsageOutput), 0);
        *lds = rj_source(s, "a.csv", 4);
        return s;
    }

    // The statistics of the shop table in s (file: a name beside the study
    // or a whole path): the fields, the table, the accountant grouped by
    // the outcome; the statistics job (null when missing).
    HCJob *rj_shopStatistics(RjStudy &s, const std::string &file = "shop.csv", HCAccountant **accOut = nullptr)
    {
        HCTopic *t = s.study.getTopic();
        t->generateStringField(s.field[0], "region", 1, HC_VIEW_SOURCE);
        t->generateNumericField(s.field[1], "amount", 1, HC_VIEW_SOURCE);
        t->generateStringField(s.field[2], "outcome", 1, HC_VIEW_SOURCE);
        HCLogicalDataSource *lds = rj_source(s, file, 3);
        HCAccountant *acc = s.study.getAccountantForLds(lds->getId(), 1);
        if (!acc)
            return nullptr;
        acc->setOutputFieldId(s.field[2]);
        if (accOut)
            *accOut = acc;
        for (unsigned slot = 0; slot < s.study.tableLength(1); ++slot) {
            HCObject *o = s.study.getObject(static_cast<long>(slot), 1);
            if (o && o->getObjectType() == HC_TYPE_JOB_ACCOUNTANT)
                return static_cast<HCJob *>(o);
        }
        return nullptr;
    }

    // A second server of the test's own, on a new loopback port and over a
    // new folder, with the options given (their service and root set here).
    std::unique_ptr<HCComputeServer> rj_server(const char *folder, HCServerOptions &options)
    {
        options.service = std::to_string(test_free_loopback_port());
        rfs::create_directory(path(folder));
        options.root = path(folder);
        std::string error;
        std::unique_ptr<HCComputeServer> started = HCComputeServer::start(options, error);
        EXPECT_TRUE(started) << error;
        return started;
    }

    std::vector<std::unique_ptr<RjStudy>> studies;
    std::unique_ptr<HCComputeServer> server;
    int port = 0;
};


// The rules table a.csv: 300 rows of table A with the names in its first
// line.
std::string rj_rulesTable()
{
    std::string table = "Rule,Noise1,Noise2,Class\r\n";
    for (long i = 0; i < 300; ++i) {
        JtRow r = jt_row(i, false);
        table += r.rule + "," + r.noise1 + "," + r.noise2 + "," + r.cls + "\r\n";
    }
    return table;
}

// Everything an accountant counted, as text.
std::string rj_counts(HCAccountant &acc, const long *fields, int n)
{
    std::ostringstream os;
    os << "outputs " << acc.distinctOutputValues() << '\n';
    for (int i = 0; i < n; ++i) {
        HCFieldAccountant *fa = acc.findFieldAccountant(fields[i]);
        if (!fa) {
            os << "field " << fields[i] << " none\n";
            continue;
        }
        os << "field " << fields[i] << " points " << fa->getNumberOfPoints() << '\n';
        for (unsigned long p = 0; p < fa->getNumberOfPoints(); ++p) {
            os << ' ' << fa->getValue(p).data() << ':';
            for (unsigned long o = 0; o < fa->getOutputBinCount(); ++o)
                os << ' ' << fa->getCount(p, o);
            os << '\n';
        }
        for (unsigned long o = 0; o < fa->getOutputBinCount(); ++o)
            os << " null " << fa->getNullCount(o);
        os << '\n';
    }
    return os.str();
}

} // namespace

namespace {

// The error a failed remote run recorded: the step (622 and its detail)
// and the cause below it.
struct RjFailure {
    unsigned long code = 0, causeCode = 0;
    long detail = 0;
    std::string cause;
};

RjFailure rj_failure(const HCJob &job)
{
    RjFailure f;
    if (const HCError *e = job.getError()) {
        f.code = e->getErrorId();
        f.detail = e->getDetail();
        if (const HCError *r = e->getRelatedError()) {
            f.causeCode = r->getErrorId();
            f.cause = r->getText().data();
        }
    }
    return f;
}


TEST_F(HcRemoteJobs, ARemoteStatisticsRunEqualsALocalOne)
{
    const std::string shop = test_support::file_bytes(std::string(TEST_DATA_DIR) + "/workbench/classlib/stats/shop.csv");
    ASSERT_FALSE(shop.empty());
    std::string counts[2];
    unsigned long rows[2] = {0, 0};
    for (int remote = 0; remote < 2; ++remote) {
        SCOPED_TRACE(remote);
        RjStudy &s = rj_study(remote ? "remote" : "local", remote, "shop.csv", shop);
        HCTopic *t = s.study.getTopic();
        t->generateStringField(s.field[0], "region", 1, HC_VIEW_SOURCE);
        t->generateNumericField(s.field[1], "amount", 1, HC_VIEW_SOURCE);
        t->generateStringField(s.field[2], "outcome", 1, HC_VIEW_SOURCE);
        HCLogicalDataSource *lds = rj_source(s, "shop.csv", 3);
        HCAccountant *acc = s.study.getAccountantForLds(lds->getId(), 1);
        ASSERT_NE(acc, nullptr);
        acc->setOutputFieldId(s.field[2]);
        HCJob *job = nullptr;
        for (unsigned slot = 0; slot < s.study.tableLength(1) && !job; ++slot) {
            HCObject *o = s.study.getObject(static_cast<long>(slot), 1);
            if (o && o->getObjectType() == HC_TYPE_JOB_ACCOUNTANT)
                job = static_cast<HCJob *>(o);
        }
        ASSERT_NE(job, nullptr);
        ASSERT_EQ(job->run(), 0) << jt_error(*job);
        EXPECT_EQ(job->getStatus(), JobDone);
        EXPECT_EQ(job->getRemoteMode(), remote);
        job->getProgress(&rows[remote], nullptr);
        counts[remote] = rj_counts(*acc, s.field, 2);
    }
    EXPECT_EQ(counts[1], counts[0]);
    EXPECT_NE(counts[0].find("points"), std::string::npos);
    EXPECT_EQ(rows[0], 240u);
}

// Every file beneath folder with its bytes, by path.
std::string rj_tree(const std::string &folder)
{
    std::vector<std::string> files;
    for (const auto &e : rfs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files.push_back(e.path().string() + ":" + test_support::file_bytes(e.path().string()));
    std::sort(files.begin(), files.end());
    std::string all;
    for (const std::string &f : files)
        all += f + "\n";
    return all;
}

// A study with a report (its pages written, the program's help folder
// outside the study) runs on the server, and its report stays: a study
// saved now names its report folder inside itself, an older one holds the
// folder's absolute path; both run, and their report folder resolves to
// the same place with the same files afterwards, and the study on disk
// keeps its task taking the server from the settings.
TEST_F(HcRemoteJobs, AStudyWithAReportRunsRemotelyAndKeepsItsReport)
{
    const std::string shop = test_support::file_bytes(std::string(TEST_DATA_DIR) + "/workbench/classlib/stats/shop.csv");
    rfs::create_directory(path("help"));
    spit("help/glossary.htm", "<HTML>glossary</HTML>");
    for (bool older : {false, true}) {
        SCOPED_TRACE(older);
        const std::string name = older ? "older" : "now";
        // The older study is made elsewhere and moved to its place, so the
        // stored folder is the absolute path it has now.
        const std::string made = older ? "older_made" : name;
        RjStudy &s = rj_study(made.c_str(), true, "shop.csv", shop);
        ASSERT_NE(rj_shopStatistics(s), nullptr);
        HCHtmlReport *report = HCHtmlReport::create();
        report->setHelpFilesDir(path("help").c_str());
        ASSERT_EQ(report->insertReportInStudy(&s.study, "HtmlReport"), 0);
        ASSERT_EQ(report->start(0, "Index", ""), 0);
        ASSERT_EQ(report->text("the study"), 0);
        ASSERT_EQ(report->done(), 0);
        if (older)
            report->setReportPath((path(name) + "/html/").c_str());
        ASSERT_EQ(s.study.save(), 0);
        s.study.deleteObjects();
        if (older)
            rfs::rename(path(made), path(name));
        const std::string html = path(name) + "/html";
        const std::string before = rj_tree(html);
        ASSERT_NE(before.find("main0.htm:"), std::string::npos);

        studies.push_back(std::make_unique<RjStudy>());
        RjStudy &back = *studies.back();
        back.study.setDefaultSettings(&back.settings);
        back.settings.setSetting("BrevanHost", "127.0.0.1");
        back.settings.setSetting("BrevanService", std::to_string(port).c_str());
        ASSERT_EQ(back.study.setPath(path(name).c_str()), 0);
        ASSERT_EQ(back.study.load(), 0);
        HCReport *loaded = back.study.getReport("HtmlReport");
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->getStoredReportPath(), older ? (html + "/").c_str() : "html/");
        EXPECT_EQ(loaded->getReportPath(), (html + "/").c_str());
        HCJob *job = nullptr;
        for (unsigned slot = 0; slot < back.study.tableLength(1) && !job; ++slot)
            if (HCObject *o = back.study.getObject(static_cast<long>(slot), 1); o && o->getObjectType() == HC_TYPE_JOB_ACCOUNTANT)
                job = static_cast<HCJob *>(o);
        ASSERT_NE(job, nullptr);
        ASSERT_EQ(job->run(), 0) << jt_error(*job);
        EXPECT_EQ(job->getRemoteMode(), 1);
        EXPECT_EQ(rj_tree(html), before);
        EXPECT_EQ(loaded->getReportPath(), (html + "/").c_str());
        EXPECT_EQ(loaded->getHelpFilesDir(), path("help").c_str());

        // Read again from the disk: the same folder, the help folder kept.
        HCAppSettings settings;
        HCStudyManager again;
        again.setDefaultSettings(&settings);
        ASSERT_EQ(again.setPath(path(name).c_str()), 0);
        ASSERT_EQ(again.load(), 0);
        HCReport *reread = again.getReport("HtmlReport");
        ASSERT_NE(reread, nullptr);
        EXPECT_EQ(reread->getReportPath(), (html + "/").c_str());
        EXPECT_EQ(reread->getStoredReportPath(), "html/");
        EXPECT_EQ(reread->getHelpFilesDir(), path("help").c_str());
        // The task on the disk still takes its server from the settings:
        // only the copy the server ran was set to run where it is.
        HCJob *stored = nullptr;
        ASSERT_EQ(again.getJob(stored, job->getId()), 0);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->isAutoDetectRemote(), 1);
        EXPECT_EQ(stored->getRemoteMode(), 1);
        EXPECT_EQ(stored->getStatus(), JobDone);
        again.deleteObjects();
    }
}

TEST_F(HcRemoteJobs, ARemoteDiscoveryRunEqualsALocalOne)
{
    const std::string table = rj_rulesTable();
    std::string files[2];
    long outputs[2] = {0, 0};
    for (int remote = 0; remote < 2; ++remote) {
        SCOPED_TRACE(remote);
        HCLogicalDataSource *lds = nullptr;
        RjStudy &s = rj_rulesStudy(remote ? "remote" : "local", remote, table, &lds);
        HCModel *model = s.study.createModel();
        model->setName("model");
        HCDiscoveryJob *job = HCDiscoveryJob::create();
        long id = -1;
        ASSERT_EQ(s.study.addJob(job, id), 0);
        ASSERT_EQ(job->setModel(model), 0);
        ASSERT_EQ(job->setInputLDS(lds), 0);
        ASSERT_EQ(job->run(), 0) << jt_error(*job);
        EXPECT_EQ(job->getStatus(), JobDone);
        EXPECT_EQ(job->getRemoteMode(), remote);
        outputs[remote] = model->getOutputCriteriaCount();
        for (const char *ext : {".pyx", ".ind", ".lab", ".ip", ".mdt"})
            files[remote] += std::string(ext) + ":" + test_support::file_bytes(std::string(model->getPlxName().data()) + ext);
        EXPECT_EQ(model->closePLX(), 0);
    }
    EXPECT_EQ(outputs[0], 3);
    EXPECT_EQ(outputs[1], outputs[0]);
    EXPECT_GT(files[0].size(), 100u);
    EXPECT_EQ(files[1], files[0]);
}

// A server that wants a token: a run without one fails at the login, and
// what the server said is the cause below the step; Test Server's login
// gets the same answer, and passes with the token file.
TEST_F(HcRemoteJobs, WithoutTheServersTokenTheRefusalIsTheCause)
{
    HCServerOptions options;
    options.token = "pASW9H4GJBRBj/RInmjC8ukG+m0oD+QPWQNaExTbp7Q=";
    std::unique_ptr<HCComputeServer> guarded = rj_server("guarded", options);
    ASSERT_TRUE(guarded);

    const std::string shop = test_support::file_bytes(std::string(TEST_DATA_DIR) + "/workbench/classlib/stats/shop.csv");
    RjStudy &s = rj_study("notoken", true, "shop.csv", shop);
    s.settings.setSetting("BrevanService", options.service.c_str());
    HCJob *job = rj_shopStatistics(s);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->run(), -1);
    EXPECT_EQ(job->getStatus(), JobError); // it never ran before
    RjFailure f = rj_failure(*job);
    EXPECT_EQ(f.code, static_cast<unsigned long>(HC_ERR_REMOTE_STEP));
    EXPECT_EQ(f.detail, HCBX_DETAIL_AUTH);
    EXPECT_EQ(f.causeCode, static_cast<unsigned long>(HC_ERR_REMOTE_REASON));
    EXPECT_EQ(f.cause, "the compute server answered \"530 authenticate first\"");

    std::string reason;
    EXPECT_EQ(HCbxTestServer(options.service.c_str(), "127.0.0.1", "", reason), -1);
    EXPECT_EQ(reason, "530 authenticate first");
    spit("token", "pASW9H4GJBRBj/RInmjC8ukG+m0oD+QPWQNaExTbp7Q=\n");
    ASSERT_EQ(chmod(path("token").c_str(), 0600), 0);
    EXPECT_EQ(HCbxTestServer(options.service.c_str(), "127.0.0.1", path("token").c_str(), reason), 0);
    EXPECT_EQ(reason, "");
    spit("wrong", "not-the-token\n");
    ASSERT_EQ(chmod(path("wrong").c_str(), 0600), 0);
    EXPECT_EQ(HCbxTestServer(options.service.c_str(), "127.0.0.1", path("wrong").c_str(), reason), -1);
    EXPECT_FALSE(reason.empty());

    // With the token file the same run goes through.
    s.settings.setSetting("BrevanTokenFile", path("token").c_str());
    EXPECT_EQ(job->run(), 0) << jt_error(*job);
    EXPECT_EQ(job->getStatus(), JobDone);
    guarded->stop();
}

// A remote re-run that fails keeps the earlier run's state, rows and
// counts; the server's own words are the cause: once the server cannot
// read the table, once there is no server at all.
TEST_F(HcRemoteJobs, AFailedRemoteReRunKeepsTheEarlierResult)
{
    const std::string shop = test_support::file_bytes(std::string(TEST_DATA_DIR) + "/workbench/classlib/stats/shop.csv");
    // The first run here, the re-runs on the server.
    RjStudy &s = rj_study("rerun", false, "shop.csv", shop);
    HCAccountant *acc = nullptr;
    HCJob *job = rj_shopStatistics(s, "shop.csv", &acc);
    ASSERT_NE(job, nullptr);
    ASSERT_EQ(job->run(), 0) << jt_error(*job);
    ASSERT_EQ(job->getStatus(), JobDone);
    unsigned long rows = 0;
    job->getProgress(&rows, nullptr);
    ASSERT_EQ(rows, 240u);
    const std::string counts = rj_counts(*acc, s.field, 2);
    s.settings.setSetting("BrevanHost", "127.0.0.1");
    s.settings.setSetting("BrevanService", std::to_string(port).c_str());

    // The table is gone: the server's run fails and says why.
    ASSERT_EQ(std::remove(path("rerun/shop.csv").c_str()), 0);
    EXPECT_EQ(job->run(), -1);
    EXPECT_EQ(job->getStatus(), JobDone);
    job->getProgress(&rows, nullptr);
    EXPECT_EQ(rows, 240u);
    EXPECT_EQ(rj_counts(*acc, s.field, 2), counts);
    RjFailure f = rj_failure(*job);
    EXPECT_EQ(f.detail, HCBX_DETAIL_STATUS);
    EXPECT_EQ(f.causeCode, static_cast<unsigned long>(HC_ERR_REMOTE_REASON));
    EXPECT_EQ(f.cause.rfind("the compute server answered \"", 0), 0u) << f.cause;
    EXPECT_GT(f.cause.size(), std::string("the compute server answered \"\"").size()) << f.cause;

    // No server: the connection is the step, the address the cause.
    server->stop();
    EXPECT_EQ(job->run(), -1);
    EXPECT_EQ(job->getStatus(), JobDone);
    job->getProgress(&rows, nullptr);
    EXPECT_EQ(rows, 240u);
    f = rj_failure(*job);
    EXPECT_EQ(f.detail, HCBX_DETAIL_CONNECT);
    EXPECT_EQ(f.cause, "no connection to 127.0.0.1 port " + std::to_string(port)) << f.cause;
}


// A server that keeps two tags at most: each run, whether it failed on
// the server or came back Done, gives its tag back, so failed runs and
// then more runs than the server has tags all go through.
TEST_F(HcRemoteJobs, RunsBeyondTheServersTagCountGiveTheirTagsBack)
{
    HCServerOptions options;
    options.maxTags = 2;
    std::unique_ptr<HCComputeServer> small = rj_server("small", options);
    ASSERT_TRUE(small);

    const std::string shop = test_support::file_bytes(std::string(TEST_DATA_DIR) + "/workbench/classlib/stats/shop.csv");
    RjStudy &s = rj_study("many", true, "shop.csv", shop);
    s.settings.setSetting("BrevanService", options.service.c_str());
    HCAccountant *acc = nullptr;
    HCJob *job = rj_shopStatistics(s, "shop.csv", &acc);
    ASSERT_NE(job, nullptr);
    // Without its table the server's run fails, twice.
    ASSERT_EQ(std::remove(path("many/shop.csv").c_str()), 0);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(job->run(), -1);
        EXPECT_EQ(rj_failure(*job).detail, HCBX_DETAIL_STATUS) << jt_error(*job);
    }
    spit("many/shop.csv", shop);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(job->run(), 0) << jt_error(*job);
        EXPECT_EQ(job->getStatus(), JobDone);
        EXPECT_NE(rj_counts(*acc, s.field, 2).find("points"), std::string::npos);
    }
    small->stop();
}


// A server that goes away: it takes the connection and closes it on the
// first command. The cause says the connection was lost, not that the
// server answered anything.
TEST_F(HcRemoteJobs, AServerThatWentAwayReadsAsALostConnection)
{
    int lostPort = 0;
    const int listener = test_bind_loopback(&lostPort, 1);
    ASSERT_GE(listener, 0);
    std::thread closer([listener] {
        int c = accept(listener, nullptr, nullptr);
        if (c >= 0) {
            char byte = 0;
            while (recv(c, &byte, 1, 0) == 1 && byte != '\n') {
            }
            close(c);
        }
    });
    const std::string shop = test_support::file_bytes(std::string(TEST_DATA_DIR) + "/workbench/classlib/stats/shop.csv");
    RjStudy &s = rj_study("lost", true, "shop.csv", shop);
    s.settings.setSetting("BrevanService", std::to_string(lostPort).c_str());
    HCJob *job = rj_shopStatistics(s);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->run(), -1);
    closer.join();
    close(listener);
    RjFailure f = rj_failure(*job);
    EXPECT_EQ(f.causeCode, static_cast<unsigned long>(HC_ERR_REMOTE_REASON));
    EXPECT_EQ(f.cause, "the connection to the compute server was lost");
}


// A remote run made on a thread that holds a job root (as the server's
// runs do) copies the study for its transfer beneath that root, never in
// the folder for temporary files.
TEST_F(HcRemoteJobs, ARemoteRunOnAThreadWithAJobRootCopiesTheStudyBeneathIt)
{
    const std::string shop = test_support::file_bytes(std::string(TEST_DATA_DIR) + "/workbench/classlib/stats/shop.csv");
    ASSERT_FALSE(shop.empty());
    // The study and the table it carries (it lives beside the study) both
    // lie beneath the held folder; the folder for temporary files does not
    // exist, so a copy made anywhere but beneath the root fails.
    rfs::create_directory(path("held"));
    rfs::create_directory(path("held/data"));
    spit("held/data/shop.csv", shop);
    RjStudy &s = rj_study("held/study", true, "readme.txt", "the table lives beside\n");
    HCAccountant *acc = nullptr;
    HCJob *job = rj_shopStatistics(s, path("held/data/shop.csv"), &acc);
    ASSERT_NE(job, nullptr);
    const char *before = getenv("TMPDIR");
    const std::string tmp = before ? before : "";
    setenv("TMPDIR", path("no-such-folder").c_str(), 1);
    ASSERT_EQ(sys_deps_root_Enter(path("held").c_str()), 0);
    long rc = job->run();
    sys_deps_root_Leave();
    if (before)
        setenv("TMPDIR", tmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_EQ(rc, 0) << jt_error(*job);
    EXPECT_EQ(job->getRemoteMode(), 1);
    EXPECT_NE(rj_counts(*acc, s.field, 2).find("points"), std::string::npos);
    // The copy went with the run: the held folder holds what the test made.
    std::vector<std::string> left;
    for (const auto &e : rfs::directory_iterator(path("held")))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"data", "study"}));
    EXPECT_FALSE(rfs::exists(path("no-such-folder")));
    EXPECT_EQ(test_support::file_bytes(path("held/data/shop.csv")), shop);
}

// A study built the ordinary way: its table where the user keeps data,
// outside the study folder, and the evaluation's summary written there
// too. Remotely, the discovery and the evaluation end Done with the local
// results (model files, result and summary tables), an evaluation runs
// again as it does here, and the study on disk still names the user's
// files. A discovery that is Done is refused, and the refusal says why and
// what to do.
TEST_F(HcRemoteJobs, TablesOutsideTheStudyTravelWithIt)
{
    const std::string table = rj_rulesTable();
    rfs::create_directory(path("data"));
    spit("data/a.csv", table);
    auto asciiTable = [](RjStudy &s, const std::string &folder, const char *file) {
        HCLogicalDataSource *lds = s.study.getLDS(file, 1);
        EXPECT_EQ(lds->createOfType(HCDsr::Ascii), 0);
        auto *ascii = static_cast<HCAsciiDsr *>(lds->getPhysicalSource());
        if (!folder.empty())
            ascii->setPath(folder.c_str());
        ascii->setFileName(file);
        ascii->setSeparator(",");
        ascii->setSkipFirstLine(1);
        return lds;
    };
    std::string made[2];
    for (int remote = 0; remote < 2; ++remote) {
        SCOPED_TRACE(remote);
        const std::string name = remote ? "remote" : "local";
        RjStudy &s = rj_study(name.c_str(), remote, "readme.txt", "the data lives elsewhere\n");
        const std::string summaryFolder = path("data/" + name) + "/";
        rfs::create_directory(summaryFolder);
        HCTopic *t = s.study.getTopic();
        const char *names[] = {"Rule", "Noise1", "Noise2", "Class"};
        for (int f = 0; f < 4; ++f)
            t->generateStringField(s.field[f], names[f], 1, HC_VIEW_SOURCE);
        ASSERT_EQ(t->setFieldUsage(s.field[3], HCUsageOutput), 0);
        HCLogicalDataSource *lds = rj_source(s, path("data/a.csv"), 4);
        HCModel *model = s.study.createModel();
        model->setName("model");
        HCDiscoveryJob *learn = HCDiscoveryJob::create();
        long id = -1;
        ASSERT_EQ(s.study.addJob(learn, id), 0);
        learn->setName("Learn");
        ASSERT_EQ(learn->setModel(model), 0);
        ASSERT_EQ(learn->setInputLDS(lds), 0);
        ASSERT_EQ(learn->run(), 0) << jt_error(*learn);
        EXPECT_EQ(learn->getStatus(), JobDone);
        EXPECT_EQ(learn->getRemoteMode(), remote);

        HCJobEvaluate *check = HCJobEvaluate::create();
        ASSERT_EQ(s.study.addJob(check, id), 0);
        check->setName("Check");
        ASSERT_EQ(check->setModel(model), 0);
        ASSERT_EQ(check->setInputLDS(lds), 0);
        ASSERT_EQ(check->setResultLDS(asciiTable(s, "", "evalres.txt")), 0);
        ASSERT_EQ(check->setSummaryLDS(asciiTable(s, summaryFolder, "evalsum.txt")), 0);
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            ASSERT_EQ(check->run(), 0) << jt_error(*check);
            EXPECT_EQ(check->getStatus(), JobDone);
        }
        for (const char *ext : {".pyx", ".ind", ".lab", ".ip", ".mdt"})
            made[remote] += std::string(ext) + ":" + test_support::file_bytes(std::string(model->getPlxName().data()) + ext);
        made[remote] += "evalres:" + test_support::file_bytes(path(name + "/evalres.txt"));
        made[remote] += "evalsum:" + test_support::file_bytes(summaryFolder + "evalsum.txt");
        EXPECT_NE(test_support::file_bytes(path(name + "/evalres.txt")).find("Class"), std::string::npos);
        EXPECT_GT(test_support::file_bytes(summaryFolder + "evalsum.txt").size(), 20u);
        EXPECT_EQ(test_support::file_bytes(path("data/a.csv")), table);

        // Done: the discovery is refused, with why and what to do.
        EXPECT_EQ(learn->run(), -1);
        EXPECT_EQ(learn->getStatus(), JobDone);
        ASSERT_NE(learn->getError(), nullptr);
        EXPECT_EQ(learn->getError()->getErrorId(), static_cast<unsigned long>(HC_ERR_JOB_CANNOT_RUN));
        const HCError *why = learn->getError()->getRelatedError();
        ASSERT_NE(why, nullptr);
        EXPECT_EQ(why->getErrorId(), static_cast<unsigned long>(HC_ERR_JOB_MODEL_LEARNT));
        EXPECT_EQ(std::string(why->getText().data()), "model");
        EXPECT_EQ(model->closePLX(), 0);

        // The study on disk names the user's own files (a remote run saved
        // it before sending, and what came back went into it).
        if (!remote) {
            ASSERT_EQ(s.study.save(), 0);
        }
        HCStudyManager back;
        HCAppSettings settings;
        back.setDefaultSettings(&settings);
        ASSERT_EQ(back.setPath(path(name).c_str()), 0);
        ASSERT_EQ(back.load(), 0);
        std::vector<RWCString> named;
        back.namedPaths(named);
        std::vector<std::string> files;
        for (const RWCString &n : named)
            files.push_back(n.data());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{path("data/a.csv"), summaryFolder + "evalsum.txt", "evalres.txt"}));
        back.deleteObjects();
    }
    EXPECT_GT(made[0].size(), 300u);
    EXPECT_EQ(made[1], made[0]);
}

// Each kind of job ends a run, here and on the server, with the count of
// the rows it read, however short the run: the count the server's run
// ended with, not the last one a poll saw (none, for a run shorter than
// the first poll).
TEST_F(HcRemoteJobs, ARunEndsWithTheRowsItReadHereAndOnTheServer)
{
    const std::string table = rj_rulesTable();
    for (int remote = 0; remote < 2; ++remote) {
        SCOPED_TRACE(remote);
        HCLogicalDataSource *lds = nullptr;
        RjStudy &s = rj_rulesStudy(remote ? "remote" : "local", remote, table, &lds);
        HCModel *model = s.study.createModel();
        model->setName("model");
        auto table_of = [&](const char *file) {
            HCLogicalDataSource *out = s.study.getLDS(file, 1);
            EXPECT_EQ(out->createOfType(HCDsr::Ascii), 0);
            auto *ascii = static_cast<HCAsciiDsr *>(out->getPhysicalSource());
            ascii->setFileName(file);
            ascii->setSeparator(",");
            ascii->setSkipFirstLine(1);
            return out;
        };
        HCDiscoveryJob *learn = HCDiscoveryJob::create();
        HCJobEvaluate *check = HCJobEvaluate::create();
        HCJobPredict *predict = HCJobPredict::create();
        long id = -1;
        ASSERT_EQ(s.study.addJob(learn, id), 0);
        ASSERT_EQ(s.study.addJob(check, id), 0);
        ASSERT_EQ(s.study.addJob(predict, id), 0);
        for (HCJob *job : {static_cast<HCJob *>(learn), static_cast<HCJob *>(check), static_cast<HCJob *>(predict)}) {
            ASSERT_EQ(job->setModel(model), 0);
            ASSERT_EQ(job->setInputLDS(lds), 0);
        }
        ASSERT_EQ(check->setResultLDS(table_of("evalres.txt")), 0);
        ASSERT_EQ(check->setSummaryLDS(table_of("evalsum.txt")), 0);
        ASSERT_EQ(predict->setResultLDS(table_of("predres.txt")), 0);
        for (HCJob *job : {static_cast<HCJob *>(learn), static_cast<HCJob *>(check), static_cast<HCJob *>(predict)}) {
            SCOPED_TRACE(job->getObjectType());
            ASSERT_EQ(job->run(), 0) << jt_error(*job);
            EXPECT_EQ(job->getStatus(), JobDone);
            EXPECT_EQ(job->getRemoteMode(), remote);
            unsigned long rows = 0;
            job->getProgress(&rows, nullptr);
            EXPECT_EQ(rows, 300u);
        }
        EXPECT_EQ(model->closePLX(), 0);
    }
}

} // namespace
