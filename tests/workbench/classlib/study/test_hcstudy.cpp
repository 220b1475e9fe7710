// The study: ids and slots, lookups, remembered names, removal, the index
// and the object files, all-or-nothing saves, loads that meet bad files,
// jobs and the merge checks.
#include "classlib_test_env.h"

#include "hcfield.h"
#include "hcevaluate.h"
#include "hcunderstand.h"
#include "hcjob.h"
#include "hclds.h"
#include "hcmemory.h"
#include "hcascii.h"
#include "hcsettings.h"
#include "sys_deps.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A job whose run reports progress through the study's callback.
class StdJob : public HCJobOfType<HC_TYPE_JOB_PREDICT> {
public:
    static StdJob *create()
    {
        auto *j = new StdJob();
        j->makeSafeForDelete();
        return j;
    }
    long run() override
    {
        ++runs;
        if (getStatusCallback()) {
            char title[] = "Job", state[] = "Half";
            getStatusCallback()(getId(), 50, 5, title, state);
        }
        return result;
    }
    long getProgress(unsigned long *done, unsigned long *) override
    {
        *done = 10;
        return 0;
    }
    int runs = 0;
    long result = 0;
};

// A model that the study may not delete.
class StdPinnedModel : public HCModel {
public:
    StdPinnedModel() = default;
};

std::vector<std::string> g_stdCalls;

void std_record(long id, short percent, long rows, char *title, char *state)
{
    std::ostringstream os;
    os << std::hex << id << std::dec << ' ' << percent << ' ' << rows << ' ' << title << ' '
       << state;
    g_stdCalls.push_back(os.str());
}

} // namespace

class HcStudy : public ClassLibTestEnv {
protected:
    void SetUp() override
    {
        ClassLibTestEnv::SetUp();
        ASSERT_EQ(study.setPath(dir.c_str()), 0);
    }
    // A study in dir with a topic of two fields, a model named "Income",
    // a logical source over a memory table mapping both fields, and a
    // remembered name.
    void std_fill(HCStudyManager &s)
    {
        HCTopic *topic = s.getTopic();
        ASSERT_NE(topic, nullptr);
        long a = -1, b = -1;
        topic->generateStringField(a, "name", 1, HC_VIEW_SOURCE);
        topic->generateNumericField(b, "age", 1, HC_VIEW_SOURCE);
        HCModel *m = s.getModel("Income", 1);
        ASSERT_NE(m, nullptr);
        HCLogicalDataSource *lds = s.createLDS();
        ASSERT_NE(lds, nullptr);
        lds->setName("people");
        ASSERT_EQ(lds->createOfType(HCDsr::Memory), 0);
        HCINT32Array map;
        map.insert(static_cast<INT32>(a));
        map.insert(static_cast<INT32>(b));
        lds->setMapping(map);
        lds->setSeed(77);
        s.remember(m, "discovery model");
        s.setTitle("Title");
        s.setDescription("About people");
    }
    // Loads s from the test's directory.
    long std_loadAt(HCStudyManager &s)
    {
        return s.setPath(dir.c_str()) == 0 ? s.load() : -99;
    }
    HCStudyManager study;
};

TEST_F(HcStudy, NewStudyHoldsItsTopicInSlotZeroOfTableTwo)
{
    HCTopic *topic = study.getTopic();
    ASSERT_NE(topic, nullptr);
    EXPECT_EQ(topic->getId(), 0x20000);
    EXPECT_EQ(topic->getStudy(), &study);
    for (long t = 0; t < HC_STUDY_TABLES; ++t)
        EXPECT_EQ(study.tableLength(t), t == 2 ? 1u : 0u) << t;
    EXPECT_LE(study.getSignature(), 32767u);
    EXPECT_EQ(study.IsModified(), 1);
    EXPECT_EQ(study.getAtomType(), 0x610u);
}

TEST_F(HcStudy, SlotsOfRemovedObjectsAreReusedAndIdsStay)
{
    HCModel *first = study.createModel();
    HCModel *second = study.createModel();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->getId(), 0x30000);
    EXPECT_EQ(second->getId(), 0x30001);
    ASSERT_EQ(study.remove(first), 0);
    HCObject::destroy(first);
    HCModel *third = study.createModel();
    EXPECT_EQ(third->getId(), 0x30000);
    EXPECT_EQ(second->getId(), 0x30001);
    HCModel *fourth = study.createModel();
    EXPECT_EQ(fourth->getId(), 0x30002);

    struct Case {
        long id, table;
        HCObject *want;
    };
    const Case cases[] = {{0x30001, 3, second}, {1, 3, second},     {0x40001, 0x103, second},
                          {5, 3, nullptr},       {-1, 3, nullptr},   {0, 9, nullptr},
                          {0, 2, study.getTopic()}, {0x10000, 1, nullptr}};
    for (const auto &c : cases)
        EXPECT_EQ(study.getObject(c.id, c.table), c.want) << std::hex << c.id << ' ' << c.table;

    HCModel *got = nullptr;
    EXPECT_EQ(study.getModel(got, 0x30002), 0);
    EXPECT_EQ(got, fourth);
    HCJob *job = reinterpret_cast<HCJob *>(1);
    EXPECT_EQ(study.getJob(job, 0), -1);
    EXPECT_EQ(job, nullptr);

    // Removing what is not there.
    EXPECT_EQ(study.remove(nullptr), 0);
    StdPinnedModel stranger;
    stranger.setId(0x30001);
    EXPECT_EQ(study.remove(&stranger), -1);
    stranger.setId(0x30009);
    EXPECT_EQ(study.remove(&stranger), -1);
    long id = 5;
    EXPECT_EQ(study.addModel(nullptr, id), -1);
    EXPECT_EQ(id, -1);
}

TEST_F(HcStudy, NamesAreFoundWithoutRegardToCase)
{
    HCModel *m = study.getModel("abc", 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getName(), "abc");
    EXPECT_EQ(study.getModel("ABC", 0), m);
    EXPECT_EQ(study.getModel("ABD", 0), nullptr);
    EXPECT_EQ(study.getModel("ABC", 1), m);
    EXPECT_EQ(study.tableLength(3), 1u);
    HCLogicalDataSource *l = study.getLDS("Data", 1);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->getId(), 0x40000);
    EXPECT_EQ(study.getLDS("DATA", 0), l);
    HCAccountant *a = study.getAccountant("stats", 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getId(), 0x50000);
    EXPECT_EQ(study.getObject(RWCString("STATS"), 5), a);
    EXPECT_EQ(study.getJob("none"), nullptr);
    EXPECT_EQ(study.getReport("none"), nullptr);
}

TEST_F(HcStudy, RememberedNamesAreExactAndForgettingEmptiesThePairs)
{
    HCModel *m = study.createModel();
    study.remember(m, "Model");
    study.remember(static_cast<HCObject *>(nullptr), "nothing");
    study.remember(0x20000, "topic");
    EXPECT_EQ(study.getRemembered("Model", 3), m);
    EXPECT_EQ(study.getRemembered("model", 3), nullptr);
    EXPECT_EQ(study.getRemembered("", 3), nullptr);
    EXPECT_EQ(study.getRemembered("topic", 2), study.getTopic());
    study.forget("Model", 0);
    EXPECT_EQ(study.getRemembered("Model", 3), nullptr);
    ASSERT_EQ(study.getRememberedNames().length(), 2u);
    EXPECT_EQ(study.getRememberedNames()(0), "");
    EXPECT_EQ(study.getRememberedIds()(0), 0);
    study.forget(0x20000);
    EXPECT_EQ(study.getRememberedNames()(1), "");

    // Removing an object forgets it.
    study.remember(m, "again");
    ASSERT_EQ(study.remove(m), 0);
    HCObject::destroy(m);
    EXPECT_EQ(study.getRemembered("again", 3), nullptr);
}

TEST_F(HcStudy, RemovingASourceDropsTheFieldsNoOtherSourceUses)
{
    HCTopic *topic = study.getTopic();
    long a = -1, b = -1, c = -1;
    topic->generateStringField(a, "a", 1, HC_VIEW_SOURCE);
    topic->generateStringField(b, "b", 1, HC_VIEW_SOURCE);
    topic->generateStringField(c, "c", 1, HC_VIEW_INTERNAL);
    HCLogicalDataSource *one = study.createLDS();
    HCLogicalDataSource *two = study.createLDS();
    HCINT32Array map1, map2;
    map1.insert(a);
    map1.insert(b);
    map2.insert(b);
    one->setMapping(map1);
    two->setMapping(map2);
    EXPECT_EQ(study.getLDSForField(a), one);
    EXPECT_EQ(study.getLDSForField(b), one);
    EXPECT_EQ(study.getLDSForField(-1), nullptr);

    ASSERT_EQ(study.remove(one), 0);
    HCLogicalDataSource::destroy(one);
    HCField *f = nullptr;
    EXPECT_EQ(topic->getField(a, f), -1);
    EXPECT_EQ(topic->getField(b, f), 0); // the second source uses it
    EXPECT_EQ(topic->getField(c, f), 0); // internal view
    ASSERT_EQ(study.remove(two), 0);
    HCLogicalDataSource::destroy(two);
    EXPECT_EQ(topic->getField(b, f), -1);
    EXPECT_EQ(topic->getField(c, f), 0);
}

TEST_F(HcStudy, NotificationsReachEveryObject)
{
    HCTopic *topic = study.getTopic();
    HCModel *m = study.createModel();
    (void)m;
    long id = -1;
    topic->generateStringField(id, "x", 1, HC_VIEW_SOURCE);
    // Reaches the topic and the model without failing; a field removal
    // goes through the same path.
    study.notify(id, HC_NOTIFY_FIELD_CHANGED);
    EXPECT_EQ(topic->removeField(id), 0);
}

TEST_F(HcStudy, SavesAndLoadsTheWholeStudy)
{
    std_fill(study);
    HCReport *report = HCHtmlReport::create();
    long id = -1;
    ASSERT_EQ(study.addReport(report, id), 0);
    EXPECT_EQ(id, 0x1060000);
    report->setName("summary");
    ASSERT_EQ(study.save(), 0);
    EXPECT_TRUE(std::ifstream(path("study.hc")).good());
    EXPECT_TRUE(std::ifstream(path("00020000.hcx")).good());
    EXPECT_TRUE(std::ifstream(path("00030000.hcx")).good());
    EXPECT_TRUE(std::ifstream(path("00040000.hcx")).good());
    EXPECT_TRUE(std::ifstream(path("01060000.hcx")).good());
    EXPECT_FALSE(std::ifstream(path("study.hc.new")).good());

    HCStudyManager back;
    ASSERT_EQ(std_loadAt(back), 0);
    EXPECT_EQ(back.getSignature(), study.getSignature());
    EXPECT_EQ(back.getTitle(), "Title");
    EXPECT_EQ(back.getDescription(), "About people");
    HCModel *m = back.getModel("income", 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getId(), 0x30000);
    EXPECT_EQ(back.getRemembered("discovery model", 3), m);
    HCLogicalDataSource *lds = back.getLDS("people", 0);
    ASSERT_NE(lds, nullptr);
    EXPECT_EQ(lds->getSeed(), 77);
    ASSERT_NE(lds->getPhysicalSource(), nullptr);
    EXPECT_EQ(lds->getPhysicalSource()->getType(), HCDsr::Memory);
    EXPECT_EQ(lds->ownsPhysicalSource(), 1);
    HCINT32Array map;
    lds->getMapping(map);
    ASSERT_EQ(map.entries(), 2u);
    HCField *f = nullptr;
    ASSERT_EQ(back.getTopic()->getField(map(1), f), 0);
    EXPECT_EQ(f->getName(), "age");
    HCReport *r = back.getReport("SUMMARY");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getObjectType(), HC_TYPE_HTML_REPORT);
    // Loading again replaces the objects by the stored ones.
    ASSERT_EQ(back.load(), 0);
    EXPECT_EQ(back.tableLength(3), 1u);
}

// Changed means: different from what the last save or load left, as the
// study would be written; a study never saved counts as changed.
TEST_F(HcStudy, IsModifiedOnlyWhenSomethingChangedSinceTheLastSaveOrLoad)
{
    EXPECT_EQ(study.IsModified(), 1); // never saved
    std_fill(study);
    ASSERT_EQ(study.save(), 0);
    EXPECT_EQ(study.IsModified(), 0);
    EXPECT_EQ(study.IsModified(), 0); // asking changes nothing

    struct Change {
        const char *what;
        void (*apply)(HCStudyManager &);
        void (*undo)(HCStudyManager &);
    };
    const Change changes[] = {
        {"title", [](HCStudyManager &s) { s.setTitle("Other"); }, [](HCStudyManager &s) { s.setTitle("Title"); }},
        {"an object's name", [](HCStudyManager &s) { s.getModel("Income", 0)->setName("Wealth"); },
         [](HCStudyManager &s) { s.getModel("Wealth", 0)->setName("Income"); }},
        {"a source's seed", [](HCStudyManager &s) { s.getLDS("people", 0)->setSeed(78); },
         [](HCStudyManager &s) { s.getLDS("people", 0)->setSeed(77); }},
    };
    for (const Change &c : changes) {
        c.apply(study);
        EXPECT_EQ(study.IsModified(), 1) << c.what;
        // Put back as it was: nothing to save any more.
        c.undo(study);
        EXPECT_EQ(study.IsModified(), 0) << c.what;
    }
    // A forgotten name, a new object, then saved: unchanged again.
    study.forget("discovery model", 3);
    EXPECT_EQ(study.IsModified(), 1);
    ASSERT_NE(study.getModel("Second", 1), nullptr);
    EXPECT_EQ(study.IsModified(), 1);
    ASSERT_EQ(study.save(), 0);
    EXPECT_EQ(study.IsModified(), 0);

    // Loaded: unchanged until something changes.
    HCStudyManager back;
    EXPECT_EQ(back.IsModified(), 1);
    ASSERT_EQ(std_loadAt(back), 0);
    EXPECT_EQ(back.IsModified(), 0);
    back.setDescription("Changed");
    EXPECT_EQ(back.IsModified(), 1);
}

TEST_F(HcStudy, IndexLayout)
{
    study.setTitle("T");
    study.setSignature(1234);
    study.createModel();
    study.remember(0x30000, "m");
    ASSERT_EQ(study.save(), 0);
    std::ostringstream os(std::ios::binary);
    {
        RWpostream out(os);
        out << static_cast<unsigned short>(257) << RWCString("T") << RWCString("")
            << 1234ul << 7ul;
        const unsigned long slots[] = {0, 1, 1, 0, 0, 0};
        for (unsigned long t = 0; t < 6; ++t) {
            out << slots[t];
            if (slots[t])
                out << static_cast<unsigned short>(t + 1);
        }
        out << 1ul << RWCString("m") << 1ul << 0x30000l;
    }
    EXPECT_EQ(slurp("study.hc"), os.str());
}

TEST_F(HcStudy, MissingIndexIsTwoAndChangesNothing)
{
    HCModel *m = study.createModel();
    EXPECT_EQ(study.load(), 2);
    EXPECT_EQ(study.getError(), nullptr);
    EXPECT_EQ(study.getObject(0x30000, 3), m);
}

TEST_F(HcStudy, BadIndexesAreRefused)
{
    struct Case {
        const char *what;
        std::string bytes;
        unsigned long code;
    };
    auto index = [](unsigned short version, unsigned long tables,
                    const std::vector<unsigned long> &slots, bool names) {
        std::ostringstream os(std::ios::binary);
        RWpostream out(os);
        out << version << RWCString("t") << RWCString("d") << 99ul << tables;
        for (unsigned long s : slots) {
            out << s;
            for (unsigned long i = 0; i < s && s < 10; ++i)
                out << static_cast<unsigned short>(0);
        }
        if (names)
            out << 1ul << RWCString("n") << 0ul;
        return os.str();
    };
    const Case cases[] = {
        {"version", index(256, 7, {0, 1, 0, 0, 0, 0}, false), 603},
        {"truncated", index(257, 7, {0, 1}, false), 607},
        {"huge table", index(257, 7, {0, 1, 1000000}, false), 607},
        {"names without ids", index(257, 7, {0, 1, 0, 0, 0, 0}, true), 607},
        {"empty", std::string(), 603},
    };
    for (const auto &c : cases) {
        spit("study.hc", c.bytes);
        HCStudyManager s;
        ASSERT_EQ(s.setPath(dir.c_str()), 0);
        EXPECT_EQ(s.load(), -1) << c.what;
        ASSERT_NE(s.getError(), nullptr) << c.what;
        EXPECT_EQ(s.getError()->getErrorId(), c.code) << c.what;
        EXPECT_EQ(s.getError()->getPlace(), 2u) << c.what;
    }
}

// A slot of a type this version does not know, or of a type of another
// table, is listed as damaged and kept: a save writes its entry again and
// a new object does not take its slot.
TEST_F(HcStudy, UnknownTypesAreKeptAsDamagedAndExtraTablesAreIgnored)
{
    study.setSignature(99);
    ASSERT_EQ(study.save(), 0); // the topic's file
    std::ostringstream os(std::ios::binary);
    {
        RWpostream out(os);
        out << static_cast<unsigned short>(257) << RWCString("t") << RWCString("") << 99ul << 9ul;
        out << 1ul << static_cast<unsigned short>(0x777); // table 1: an unknown type
        out << 1ul << static_cast<unsigned short>(2);     // table 2: the topic
        out << 1ul << static_cast<unsigned short>(2);     // table 3: a topic
        for (int t = 4; t <= 6; ++t)
            out << 0ul;
        out << 0ul << 0ul;
    }
    spit("study.hc", os.str());
    HCStudyManager s;
    ASSERT_EQ(std_loadAt(s), -1);
    ASSERT_NE(s.getError(), nullptr);
    EXPECT_EQ(s.getError()->getErrorId(), 605u);
    EXPECT_EQ(s.tableLength(1), 1u);
    EXPECT_EQ(s.getObject(0, 1), nullptr);
    EXPECT_NE(s.getTopic(), nullptr);
    EXPECT_EQ(s.getSignature(), 99u);
    ASSERT_EQ(s.getDamaged().size(), 2u);
    EXPECT_EQ(s.getDamaged()[0].type, 0x777u);
    EXPECT_EQ(s.getDamaged()[0].table, 1);
    EXPECT_EQ(s.getDamaged()[1].type, 2u);
    EXPECT_EQ(s.getDamaged()[1].table, 3);

    // A new model goes to the next slot of table 3; the save keeps both
    // entries.
    HCModel *m = s.createModel();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getId(), 0x30001);
    ASSERT_EQ(s.save(), 0);
    std::ostringstream want(std::ios::binary);
    {
        RWpostream out(want);
        out << static_cast<unsigned short>(257) << RWCString("t") << RWCString("") << 99ul << 7ul;
        out << 1ul << static_cast<unsigned short>(0x777);
        out << 1ul << static_cast<unsigned short>(2);
        out << 2ul << static_cast<unsigned short>(2) << static_cast<unsigned short>(3);
        for (int t = 4; t <= 6; ++t)
            out << 0ul;
        out << 0ul << 0ul;
    }
    EXPECT_EQ(slurp("study.hc"), want.str());
    s.deleteObjects();
}

TEST_F(HcStudy, MissingObjectFileIs605WithTheObjectsError)
{
    std_fill(study);
    ASSERT_EQ(study.save(), 0);
    ASSERT_EQ(std::remove(path("00030000.hcx").c_str()), 0);
    HCStudyManager back;
    EXPECT_EQ(std_loadAt(back), -1);
    HCError *e = back.getError();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getErrorId(), 605u);
    EXPECT_EQ(e->getPlace(), 2u);
    EXPECT_EQ(e->getDetail(), 0x30000);
    ASSERT_NE(e->getRelatedError(), nullptr);
    EXPECT_EQ(e->getRelatedError()->getErrorId(), 589u);
    // The other objects are there; the failed slot is free.
    EXPECT_EQ(back.getObject(0x30000, 3), nullptr);
    EXPECT_NE(back.getLDS("people", 0), nullptr);
    EXPECT_NE(back.getTopic(), nullptr);
}

TEST_F(HcStudy, AFailedSaveLeavesThePreviousStudyLoadable)
{
    std_fill(study);
    ASSERT_EQ(study.save(), 0);
    const std::string oldIndex = slurp("study.hc");
    const std::string oldModel = slurp("00030000.hcx");

    // The study changes, then a directory stands where the source's
    // temporary file goes.
    study.setTitle("Changed");
    study.getModel("Income", 0)->setName("Renamed");
    HCModel *extra = study.createModel();
    ASSERT_NE(extra, nullptr);
    ASSERT_EQ(mkdir(path("00040000.hcx.new").c_str(), 0700), 0);
    EXPECT_EQ(study.save(), -1);
    ASSERT_NE(study.getError(), nullptr);
    EXPECT_EQ(study.getError()->getErrorId(), 604u);
    EXPECT_EQ(study.getError()->getDetail(), 0x40000);
    EXPECT_EQ(slurp("study.hc"), oldIndex);
    EXPECT_EQ(slurp("00030000.hcx"), oldModel);
    EXPECT_FALSE(std::ifstream(path("00030001.hcx")).good());
    EXPECT_FALSE(std::ifstream(path("00030000.hcx.new")).good());
    EXPECT_FALSE(std::ifstream(path("study.hc.new")).good());

    HCStudyManager back;
    ASSERT_EQ(std_loadAt(back), 0);
    EXPECT_EQ(back.getTitle(), "Title");
    EXPECT_NE(back.getModel("Income", 0), nullptr);
    EXPECT_EQ(back.tableLength(3), 1u);

    // Once the way is clear the same study saves.
    ASSERT_EQ(rmdir(path("00040000.hcx.new").c_str()), 0);
    ASSERT_EQ(study.save(), 0);
    HCStudyManager again;
    ASSERT_EQ(std_loadAt(again), 0);
    EXPECT_EQ(again.getTitle(), "Changed");
    EXPECT_NE(again.getModel("Renamed", 0), nullptr);
}

TEST_F(HcStudy, ADiskThatFillsDuringTheSaveLeavesThePreviousStudy)
{
    std_fill(study);
    ASSERT_EQ(study.save(), 0);
    const std::string oldIndex = slurp("study.hc");
    // A big name makes the model's file larger than the limit.
    study.getModel("Income", 0)->setName(std::string(100000, 'n').c_str());
    study.setTitle("Changed");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {8192, 8192};
        setrlimit(RLIMIT_FSIZE, &lim);
        long rc = study.save();
        bool recorded = study.getError() && study.getError()->getErrorId() == 604;
        _exit(rc == -1 && recorded ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(slurp("study.hc"), oldIndex);
    HCStudyManager back;
    ASSERT_EQ(std_loadAt(back), 0);
    EXPECT_EQ(back.getTitle(), "Title");
    EXPECT_NE(back.getModel("Income", 0), nullptr);
}

TEST_F(HcStudy, AnIndexThatCannotBeWrittenIs562)
{
    ASSERT_EQ(mkdir(path("study.hc.new").c_str(), 0700), 0);
    EXPECT_EQ(study.save(), -1);
    ASSERT_NE(study.getError(), nullptr);
    EXPECT_EQ(study.getError()->getErrorId(), 562u);
    EXPECT_EQ(study.getError()->getPlace(), 3u);
    EXPECT_EQ(study.getError()->getText(), "ofstream");
    EXPECT_FALSE(std::ifstream(path("study.hc")).good());
    EXPECT_FALSE(std::ifstream(path("00020000.hcx")).good());
}

TEST_F(HcStudy, ObjectsNotSafeForDeletionStayAndAreReported)
{
    auto *pinned = new StdPinnedModel();
    long id = -1;
    ASSERT_EQ(study.addModel(pinned, id), 0);
    HCModel *loose = study.createModel();
    (void)loose;
    EXPECT_EQ(study.deleteObjects(), 5);
    EXPECT_EQ(study.getObject(0x30000, 3), pinned);
    EXPECT_EQ(study.getObject(0x30001, 3), nullptr);
    EXPECT_EQ(study.getTopic(), nullptr);
    ASSERT_NE(study.getError(), nullptr);
    EXPECT_EQ(study.getError()->getErrorId(), 563u);
    EXPECT_EQ(study.getError()->getDetail(), HC_TYPE_MODEL);
    ASSERT_EQ(study.remove(pinned), 0);
    delete pinned;
    EXPECT_EQ(study.deleteObjects(), 0);
}

TEST_F(HcStudy, RunsAJobAndReportsItsProgress)
{
    StdJob *job = StdJob::create();
    long id = -1;
    ASSERT_EQ(study.addJob(job, id), 0);
    EXPECT_EQ(id, 0x1010000);
    g_stdCalls.clear();
    job->result = 3;
    EXPECT_EQ(study.runJob(id, std_record), 3);
    const std::vector<std::string> want = {"1010000 0 0 Job Running...", "1010000 50 5 Job Half",
                                           "1010000 100 10 Job Done"};
    EXPECT_EQ(g_stdCalls, want);
    EXPECT_EQ(job->getStatusCallback(), nullptr);
    EXPECT_EQ(study.runJob(id, nullptr), 3);
    EXPECT_EQ(job->runs, 2);
    EXPECT_EQ(study.runJob(0x1010005, std_record), -1);
}

TEST_F(HcStudy, JobsAreFoundAndRemovedByWhatTheyUse)
{
    HCLogicalDataSource *lds = study.createLDS();
    HCModel *model = study.createModel();
    StdJob *a = StdJob::create();
    HCJobEvaluate *b = HCJobEvaluate::create();
    long id = -1;
    ASSERT_EQ(a->setInputLDS(lds), 0);
    ASSERT_EQ(a->setModel(model), 0);
    ASSERT_EQ(b->setInputLDS(lds), 0);
    ASSERT_EQ(study.addJob(a, id), 0);
    ASSERT_EQ(study.addJob(b, id), 0);
    EXPECT_EQ(a->getInputMask(), 1);
    EXPECT_EQ(a->getInputLDS(), lds);

    long jobId = 0;
    const long ldsId = lds->getId(), none = -1, modelId = model->getId(), other = 0x30009;
    EXPECT_EQ(study.findJobId(jobId, ldsId, none, 1), 0);
    EXPECT_EQ(jobId, a->getId());
    EXPECT_EQ(study.findJobId(jobId, ldsId, none, HC_TYPE_JOB_EVALUATE), 0);
    EXPECT_EQ(jobId, b->getId());
    EXPECT_EQ(study.findJobId(jobId, ldsId, other, 1), 2);
    EXPECT_EQ(jobId, -1);
    EXPECT_EQ(study.findJobId(jobId, ldsId, modelId, 1), 0);
    EXPECT_EQ(study.findJobId(jobId, ldsId, none, 3), -1);

    EXPECT_EQ(study.removeJobsUsing(modelId, 1), 1);
    EXPECT_EQ(study.getObject(0x1010000, 1), nullptr);
    EXPECT_EQ(study.removeJobsUsing(ldsId, HC_TYPE_JOB_PREDICT), 0);
    EXPECT_EQ(study.removeJobsUsing(ldsId, 1), 1);
    EXPECT_EQ(study.removeJobsUsing(ldsId, 3), -1);

    HCJob *c = HCJobUnderstand::create();
    EXPECT_EQ(c->setInputLDS(nullptr), -1);
    EXPECT_EQ(c->getError()->getErrorId(), 582u);
    HCObject::destroy(c);
}

TEST_F(HcStudy, AccountantOfASourceIsMadeOnceAndFoundAgain)
{
    HCLogicalDataSource *lds = study.createLDS();
    EXPECT_EQ(study.getAccountantForLds(lds->getId(), 0), nullptr);
    HCAccountant *acc = study.getAccountantForLds(lds->getId(), 1);
    ASSERT_NE(acc, nullptr);
    EXPECT_EQ(study.getAccountantForLds(lds->getId(), 1), acc);
    EXPECT_EQ(study.tableLength(1), 1u);
    EXPECT_EQ(study.tableLength(5), 1u);
    HCJob *job = nullptr;
    ASSERT_EQ(study.getJob(job, 0), 0);
    EXPECT_EQ(job->getObjectType(), HC_TYPE_JOB_ACCOUNTANT);
    EXPECT_TRUE(job->isUses(acc->getId()));
    EXPECT_EQ(study.getAccountantForField(0), nullptr);

    // The accountant job keeps its accountant across a save.
    ASSERT_EQ(study.save(), 0);
    HCStudyManager back;
    ASSERT_EQ(std_loadAt(back), 0);
    HCAccountant *again = back.getAccountantForLds(lds->getId(), 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getId(), acc->getId());
}

TEST_F(HcStudy, MergeChecksNeedAStudyToCompareWith)
{
    unsigned short result = 7;
    EXPECT_EQ(study.isModelsMerge("", result), -1);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(study.getError()->getErrorId(), 561u);
    EXPECT_EQ(study.getError()->getText(), "path");
    EXPECT_EQ(study.doModelsMerge(""), -1);

    // Another study without models: nothing to merge, not included.
    std::string otherDir = path("other");
    ASSERT_EQ(mkdir(otherDir.c_str(), 0700), 0);
    {
        HCStudyManager other;
        ASSERT_EQ(other.setPath(otherDir.c_str()), 0);
        other.getModel("unrelated", 1);
        ASSERT_EQ(other.save(), 0);
    }
    study.getModel("mine", 1);
    EXPECT_EQ(study.isModelsMerge(otherDir.c_str(), result), 0);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(study.doModelsMerge(otherDir.c_str()), 0);
    // A directory without a study cannot be compared.
    EXPECT_EQ(study.isModelsMerge(path("nowhere").c_str(), result), -1);
    EXPECT_EQ(study.doModelsMerge(path("nowhere").c_str()), -1);
    // Loading the other study did not move this one's delimited files.
    HCLogicalDataSource *lds = study.getLDS("beside", 1);
    ASSERT_EQ(lds->createOfType(HCDsr::Ascii), 0);
    auto *ascii = static_cast<HCAsciiDsr *>(lds->getPhysicalSource());
    ascii->setFileName("t.txt");
    EXPECT_EQ(ascii->getFullName(), study.getPath() + "t.txt");
}

TEST_F(HcStudy, SettingsComeFromTheApplicationDirectory)
{
    ASSERT_EQ(profile_WriteString("Halcyra", "HC Directory", dir.c_str()), 0);
    RWCString out("unchanged");
    EXPECT_EQ(study.getStrSetting("Host", out), 0);
    EXPECT_EQ(out, "unchanged"); // no settings object yet
    EXPECT_EQ(study.setStrSetting("Host", "x"), 0);
    HCAppSettings *s = study.getDefaultSettings();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(study.getDefaultSettings(), s);
    EXPECT_EQ(study.setStrSetting("Host", "server"), 0);
    EXPECT_EQ(study.getStrSetting("Host", out), 0);
    EXPECT_EQ(out, "server");
}

TEST_F(HcStudy, AStudyHoldingObjectsItMayNotDeleteIsNotLoadedOver)
{
    ASSERT_EQ(study.save(), 0);
    StdPinnedModel pinned;
    long id = -1;
    ASSERT_EQ(study.addModel(&pinned, id), 0);
    EXPECT_EQ(study.load(), -1);
    EXPECT_EQ(study.getError()->getErrorId(), 563u);
    EXPECT_EQ(study.getObject(id, 3), &pinned);
    ASSERT_EQ(study.remove(&pinned), 0);
    EXPECT_EQ(study.load(), 0);
    EXPECT_NE(study.getTopic(), nullptr);
}

TEST_F(HcStudy, ObjectsItMayNotDeleteOutliveTheStudy)
{
    auto *pinned = new StdPinnedModel();
    {
        HCStudyManager s;
        long id = -1;
        ASSERT_EQ(s.addModel(pinned, id), 0);
    }
    // Under the address sanitizer a delete by the study fails here.
    EXPECT_EQ(pinned->getId(), 0x30000);
    delete pinned;
}

TEST_F(HcStudy, EachStudysDelimitedFilesLiveInItsOwnFolder)
{
    // Two studies open at once, each with a table "t.txt" of its own.
    ASSERT_EQ(mkdir(path("second").c_str(), 0700), 0);
    HCStudyManager second;
    ASSERT_EQ(second.setPath(path("second").c_str()), 0);
    spit("t.txt", "first\tone\r\n1\t2\r\n");
    spit("second/t.txt", "second\ttwo\r\n1\t2\r\n");
    auto table = [](HCStudyManager &s) {
        HCLogicalDataSource *lds = s.getLDS("t", 1);
        EXPECT_EQ(lds->createOfType(HCDsr::Ascii), 0);
        auto *ascii = static_cast<HCAsciiDsr *>(lds->getPhysicalSource());
        ascii->setFileName("t.txt");
        return ascii;
    };
    HCAsciiDsr *mine = table(study);
    HCAsciiDsr *theirs = table(second);
    auto firstColumn = [](HCAsciiDsr *ascii) {
        HCColumnList cols;
        EXPECT_EQ(ascii->getColumns(cols, 1), 0) << ascii->getFullName().data();
        return cols.entries() ? std::string(cols(0)->getFieldName().data()) : std::string("none");
    };
    EXPECT_EQ(firstColumn(mine), "first");
    EXPECT_EQ(firstColumn(theirs), "second");
    EXPECT_EQ(firstColumn(mine), "first");

    // A table named by the study's own folder is stored as beside the
    // study: a copy of the study in another folder reads its own file.
    mine->setPath(study.getPath());
    ASSERT_EQ(study.save(), 0);
    ASSERT_EQ(mkdir(path("copy").c_str(), 0700), 0);
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (e.is_regular_file() && (name == HC_STUDY_INDEX || e.path().extension() == HC_OBJECT_FILE_EXT)) {
            ASSERT_EQ(sys_deps_fio_CopyFile(e.path().c_str(), path("copy/" + name).c_str()), 0) << name;
        }
    }
    spit("copy/t.txt", "copied\tthree\r\n1\t2\r\n");
    HCStudyManager copy;
    ASSERT_EQ(copy.setPath(path("copy").c_str()), 0);
    ASSERT_EQ(copy.load(), 0);
    auto *copied = static_cast<HCAsciiDsr *>(copy.getLDS("t", 0)->getPhysicalSource());
    EXPECT_EQ(copied->getOwnPath(), RWCString());
    EXPECT_EQ(firstColumn(copied), "copied");
}

namespace {

// The steps the save went through, and the one it is stopped at (-1: none).
std::vector<std::string> g_stdSteps;
int g_stdStopAt = -1;

int std_stopHook(int step, const char *what)
{
    g_stdSteps.push_back(what);
    return step == g_stdStopAt ? 1 : 0;
}

// What a loaded study holds: its title, every slot's type and name, and
// the names of the topic's fields.
std::string std_contents(HCStudyManager &s)
{
    std::ostringstream os;
    os << "title " << s.getTitle().data() << "\n";
    for (long t = 1; t < HC_STUDY_TABLES; ++t)
        for (unsigned i = 0; i < s.tableLength(t); ++i)
            if (HCObject *o = s.getObject(static_cast<long>(i), t))
                os << t << "/" << i << " " << o->getObjectType() << " " << o->getName().data() << "\n";
    HCTopic *topic = s.getTopic();
    for (unsigned i = 0; topic && i < topic->slotCount(); ++i) {
        HCField *f = nullptr;
        if (topic->getField(static_cast<long>(i), f) == 0 && f)
            os << "field " << f->getName().data() << "\n";
    }
    return os.str();
}

// The files of a folder with their bytes.
std::map<std::string, std::string> std_files(const std::string &folder)
{
    std::map<std::string, std::string> files;
    DIR *d = opendir(folder.c_str());
    while (struct dirent *e = d ? readdir(d) : nullptr) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || e->d_type == DT_DIR)
            continue;
        std::ifstream in(folder + "/" + name, std::ios::binary);
        files[name] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    if (d)
        closedir(d);
    return files;
}

// Puts the folder back to the files given: every other file goes.
void std_restore(const std::string &folder, const std::map<std::string, std::string> &files)
{
    for (const auto &[name, bytes] : std_files(folder)) {
        if (!files.count(name)) {
            ASSERT_EQ(unlink((folder + "/" + name).c_str()), 0) << name;
        }
    }
    for (const auto &[name, bytes] : files)
        std::ofstream(folder + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace

// A save killed at any moment: stopped through the seam before each of its
// steps in turn, the study reopens as exactly the last complete save or
// the new one, never a mix (a killed save once left the new field list
// under the old index, with the new tables missing). Reopening twice gives
// the same, and the study then saves again.
TEST_F(HcStudy, ASaveStoppedAtAnyStepReopensAsTheLastSaveOrTheNewOne)
{
    const std::string folder = path("tx");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    HCStudyManager s;
    ASSERT_EQ(s.setPath(folder.c_str()), 0);
    std_fill(s);
    ASSERT_EQ(s.save(), 0);
    const std::map<std::string, std::string> last = std_files(folder);
    std::string lastContents;
    {
        HCStudyManager back;
        ASSERT_EQ(back.setPath(folder.c_str()), 0);
        ASSERT_EQ(back.load(), 0);
        lastContents = std_contents(back);
    }

    // The new save: 20 more tables, each with a field of its own, a new
    // title and a renamed model.
    HCTopic *topic = s.getTopic();
    for (int i = 0; i < 20; ++i) {
        long id = -1;
        std::string name = "t" + std::to_string(i);
        ASSERT_EQ(topic->generateStringField(id, ("f" + name).c_str(), 1, HC_VIEW_SOURCE), 0);
        HCLogicalDataSource *lds = s.createLDS();
        ASSERT_NE(lds, nullptr);
        lds->setName(name.c_str());
        HCINT32Array map;
        map.insert(static_cast<INT32>(id));
        lds->setMapping(map);
    }
    s.setTitle("New");
    s.getModel("Income", 0)->setName("Outcome");

    hc_setSaveStopHook(std_stopHook);
    std::vector<std::string> seen;
    std::string newContents;
    for (int stop = 0;; ++stop) {
        std_restore(folder, last);
        g_stdSteps.clear();
        g_stdStopAt = stop;
        long rc = s.save();
        bool stopped = static_cast<int>(g_stdSteps.size()) > stop;
        EXPECT_EQ(rc, stopped ? -1 : 0) << stop;
        g_stdStopAt = -1;
        HCStudyManager back;
        ASSERT_EQ(back.setPath(folder.c_str()), 0);
        ASSERT_EQ(back.load(), 0) << "stopped before: " << (stopped ? g_stdSteps.back() : "nothing");
        std::string contents = std_contents(back);
        HCStudyManager again;
        ASSERT_EQ(again.setPath(folder.c_str()), 0);
        ASSERT_EQ(again.load(), 0);
        EXPECT_EQ(std_contents(again), contents) << stop;
        seen.push_back(contents);
        if (!stopped) {
            newContents = contents;
            // The steps: each file written, the folder forced out, the
            // commit list written and renamed, the moves, the end.
            EXPECT_GT(stop, 24 + 2 + 24);
            break;
        }
    }
    hc_setSaveStopHook(nullptr);
    ASSERT_NE(newContents, lastContents);
    EXPECT_NE(newContents.find("title New"), std::string::npos);
    EXPECT_NE(newContents.find("Outcome"), std::string::npos);
    EXPECT_NE(newContents.find("field ft19"), std::string::npos);
    int olds = 0, news = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_TRUE(seen[i] == lastContents || seen[i] == newContents) << "stopped at step " << i << ":\n"
                                                                         << seen[i];
        olds += seen[i] == lastContents;
        news += seen[i] == newContents;
    }
    // Stops before the switch give the last save, stops after it the new.
    EXPECT_GT(olds, 20);
    EXPECT_GT(news, 20);
    // Nothing of a finished save is left under a temporary name.
    for (const auto &[name, bytes] : std_files(folder))
        EXPECT_EQ(name.find(".new"), std::string::npos) << name;
}

// A commit list that names something the study cannot own (or is cut
// short) is a damaged study: the load refuses it and renames nothing.
TEST_F(HcStudy, ADamagedCommitListIsRefused)
{
    std_fill(study);
    ASSERT_EQ(study.save(), 0);
    spit("win.ini.new", "moved?");
    const char *lists[] = {"win.ini\n", "study.hc", "../study.hc\n", "00030000.hcx\n/etc/x\n"};
    for (const char *list : lists) {
        spit(HC_STUDY_COMMIT, list);
        HCStudyManager back;
        ASSERT_EQ(back.setPath(dir.c_str()), 0);
        EXPECT_EQ(back.load(), -1) << list;
        ASSERT_NE(back.getError(), nullptr);
        EXPECT_EQ(back.getError()->getErrorId(), 607u) << list;
        EXPECT_EQ(slurp("win.ini.new"), "moved?");
    }
    ASSERT_EQ(unlink(path(HC_STUDY_COMMIT).c_str()), 0);
    ASSERT_EQ(unlink(path("win.ini.new").c_str()), 0);
    HCStudyManager back;
    ASSERT_EQ(back.setPath(dir.c_str()), 0);
    EXPECT_EQ(back.load(), 0);
}

// A study folder that holds links at the names a save writes to (a study
// unpacked from someone's archive): symbolic links and hard links to files
// outside the study at every temporary name. The save replaces the links
// with files of its own: the outside files keep their bytes, and the
// study reopens whole with what was saved.
TEST_F(HcStudy, ASaveNeverWritesThroughALinkAtATemporaryName)
{
    std_fill(study);
    ASSERT_EQ(study.save(), 0);
    ASSERT_EQ(mkdir(path("outside").c_str(), 0700), 0);
    std::vector<std::string> temps = {std::string(HC_STUDY_INDEX) + ".new", std::string(HC_STUDY_COMMIT) + ".new"};
    for (const auto &[name, bytes] : std_files(dir))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, HC_OBJECT_FILE_EXT) == 0)
            temps.push_back(name + ".new");
    ASSERT_GE(temps.size(), 5u);
    const struct {
        const char *kind;
        int (*plant)(const char *, const char *);
    } links[] = {{"symbolic", symlink}, {"hard", link}};
    int round = 0;
    for (const auto &l : links) {
        SCOPED_TRACE(l.kind);
        std::vector<std::string> outside;
        for (const std::string &temp : temps) {
            const std::string target = path("outside/" + std::string(l.kind) + "." + temp);
            std::ofstream(target, std::ios::binary) << "not the study's " << temp;
            outside.push_back(target);
            ASSERT_EQ(l.plant(target.c_str(), path(temp).c_str()), 0) << temp;
        }
        const std::string title = "Saved " + std::to_string(++round);
        study.setTitle(title.c_str());
        ASSERT_EQ(study.save(), 0) << st_error(study);
        for (size_t i = 0; i < temps.size(); ++i)
            EXPECT_EQ(slurp("outside/" + std::string(l.kind) + "." + temps[i]), "not the study's " + temps[i]);
        for (const auto &[name, bytes] : std_files(dir))
            EXPECT_EQ(name.find(".new"), std::string::npos) << name;
        HCStudyManager back;
        ASSERT_EQ(std_loadAt(back), 0);
        EXPECT_EQ(std_contents(back), std_contents(study));
        EXPECT_EQ(std::string(back.getTitle().data()), title);
        for (const std::string &target : outside)
            ASSERT_EQ(unlink(target.c_str()), 0);
    }
    ASSERT_EQ(rmdir(path("outside").c_str()), 0);
}

namespace {

// Moves the study folder away once the commit list is in place and back
// at the next step: the folder cannot be forced out in between.
std::string g_stdAway[2];
int std_awayHook(int, const char *what)
{
    if (std::string(what) == "force out the commit")
        EXPECT_EQ(std::rename(g_stdAway[0].c_str(), g_stdAway[1].c_str()), 0);
    else if (access(g_stdAway[1].c_str(), F_OK) == 0)
        EXPECT_EQ(std::rename(g_stdAway[1].c_str(), g_stdAway[0].c_str()), 0);
    return 0;
}

} // namespace

// The folder that cannot be forced out right after the switch to the new
// save fails the save as any other forcing out does; the save is then
// finished by the next load.
TEST_F(HcStudy, AFolderNotForcedOutAfterTheSwitchFailsTheSave)
{
    const std::string folder = path("sw");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    HCStudyManager s;
    ASSERT_EQ(s.setPath(folder.c_str()), 0);
    std_fill(s);
    ASSERT_EQ(s.save(), 0);
    s.setTitle("After");
    g_stdAway[0] = folder;
    g_stdAway[1] = path("sw.away");
    hc_setSaveStopHook(std_awayHook);
    EXPECT_EQ(s.save(), -1);
    hc_setSaveStopHook(nullptr);
    if (access(g_stdAway[1].c_str(), F_OK) == 0)
        ASSERT_EQ(std::rename(g_stdAway[1].c_str(), folder.c_str()), 0);
    ASSERT_NE(s.getError(), nullptr);
    EXPECT_EQ(s.getError()->getErrorId(), static_cast<unsigned long>(HC_ERR_RENAME));
    EXPECT_EQ(std::string(s.getError()->getText().data()), std::string(s.getPath().data()));
    HCStudyManager back;
    ASSERT_EQ(back.setPath(folder.c_str()), 0);
    ASSERT_EQ(back.load(), 0);
    EXPECT_EQ(std::string(back.getTitle().data()), "After");
}
