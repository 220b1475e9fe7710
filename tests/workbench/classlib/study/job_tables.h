// Tables of the model jobs' tests, made by a fixed generator: table A
// (training) and table B (test) over the fields Rule (r0..r2), Noise1
// (n0, n1), Noise2 (m0, m1) and the output Class (c0..c2). Class is "c"
// followed by the digit of Rule; the noise fields are drawn without regard
// to it, and have fewer values than Rule (the engine ranks a field by the
// sum over its values of how well each tells the output). In table B every row whose number ends in 3 has its Class moved
// on by one value (a tenth of the rows), so that a model that learnt the
// rule disagrees with exactly those rows.
#ifndef JOB_TABLES_H
#define JOB_TABLES_H

#include "stats_test_env.h"

#include "hcdiscovery.h"
#include "hcexample.h"
#include "hcfield.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcsettings.h"
#include "hcstudy.h"
#include "../../../support/files.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

// One generated row: Rule, Noise1, Noise2, Class.
struct JtRow {
    std::string rule, noise1, noise2, cls;
};

// Row i of table A (test false) or B (test true). Each table draws from its
// own fixed seed.
inline JtRow jt_row(long i, bool test)
{
    uint32_t x = static_cast<uint32_t>(i) * 2654435761u + (test ? 97u : 13u);
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    int rule = static_cast<int>(x % 3);
    int n1 = static_cast<int>((x >> 8) % 2);
    int n2 = static_cast<int>((x >> 16) % 2);
    int cls = rule;
    if (test && i % 10 == 3)
        cls = (rule + 1) % 3;
    return {"r" + std::to_string(rule), "n" + std::to_string(n1), "m" + std::to_string(n2),
            "c" + std::to_string(cls)};
}

// The text of an atom's error record: place, code, detail and text.
inline std::string jt_error(const HCAtom &atom) { return st_error(atom); }

// The stored form of a job, and a new job of the same kind read from it
// (null when the reading fails); the caller destroys the copy.
template <class Job>
Job *jt_readBack(Job &job, std::string &stored)
{
    std::ostringstream os(std::ios::binary);
    RWpostream w(os);
    if (job.writeTo(w) != 0)
        return nullptr;
    stored = os.str();
    Job *back = Job::create();
    std::istringstream is(stored, std::ios::binary);
    RWpistream r(is);
    if (back->readFrom(r) != 0) {
        Job::destroy(back);
        return nullptr;
    }
    return back;
}

// The job that a status callback aborts when its progress reaches the
// row; one at a time.
struct JtAbort {
    HCJob *job = nullptr;
    long atRow = -1;
};
inline JtAbort g_jtAbort;

inline void jt_abortCallback(long, short, long rows, char *, char *)
{
    if (g_jtAbort.job && rows == g_jtAbort.atRow)
        g_jtAbort.job->abort();
}

// The job aborts itself when it has counted the row (before its work).
inline void jt_abortAt(HCJob *job, long row)
{
    g_jtAbort = JtAbort{job, row};
    job->setStatusCallback(jt_abortCallback);
}

// A study in a scratch folder with the four fields (Class the output) and
// application settings of the test's own.
class JtStudyTest : public StStudyEnv {
public:
    void SetUp() override
    {
        StStudyEnv::SetUp();
        topic = study.getTopic();
        ASSERT_NE(topic, nullptr);
        for (auto [name, id] : {std::pair<const char *, long *>{"Rule", &fRule},
                                {"Noise1", &fNoise1},
                                {"Noise2", &fNoise2},
                                {"Class", &fClass}})
            topic->generateStringField(*id, name, 1, HC_VIEW_SOURCE);
        ASSERT_EQ(topic->setFieldUsage(fClass, HCUsageOutput), 0);
        g_jtAbort = JtAbort{};
    }
    void TearDown() override
    {
        g_jtAbort = JtAbort{};
        StStudyEnv::TearDown();
    }

    // An empty memory table of the study over the given fields.
    HCLogicalDataSource *jt_tableOver(const char *name, std::initializer_list<long> fields)
    {
        HCLogicalDataSource *lds = study.getLDS(name, 1);
        EXPECT_EQ(lds->createOfType(HCDsr::Memory), 0);
        HCINT32Array map;
        for (long id : fields)
            map.insert(static_cast<INT32>(id));
        lds->setMapping(map);
        EXPECT_EQ(lds->createTable(), 0);
        return lds;
    }
    // A memory table of the study over the four fields.
    HCLogicalDataSource *jt_emptyTable(const char *name)
    {
        return jt_tableOver(name, {fRule, fNoise1, fNoise2, fClass});
    }
    HCExample jt_example(const JtRow &r)
    {
        HCExample ex;
        ex.add(HCValue(fRule, r.rule.c_str(), ""));
        ex.add(HCValue(fNoise1, r.noise1.c_str(), ""));
        ex.add(HCValue(fNoise2, r.noise2.c_str(), ""));
        ex.add(HCValue(fClass, r.cls.c_str(), ""));
        return ex;
    }
    // Table A (test false) or B with rows 0..n-1.
    HCLogicalDataSource *jt_table(const char *name, long n, bool test)
    {
        HCLogicalDataSource *lds = jt_emptyTable(name);
        HCLogicalDataSourceIterator it(*lds, 0);
        EXPECT_EQ(it.open(HCLogicalDataSourceIterator::Insert), 0);
        for (long i = 0; i < n; ++i) {
            HCExample ex = jt_example(jt_row(i, test));
            EXPECT_EQ(it.add(ex), 0);
        }
        it.close();
        return lds;
    }
    // An unmapped memory table (a job or the model maps it).
    HCLogicalDataSource *jt_resultTable(const char *name)
    {
        HCLogicalDataSource *lds = study.getLDS(name, 1);
        EXPECT_EQ(lds->createOfType(HCDsr::Memory), 0);
        return lds;
    }
    // The column names of a source's mapping.
    std::vector<std::string> jt_columns(HCLogicalDataSource *lds)
    {
        HCINT32Array map;
        lds->getMapping(map);
        std::vector<std::string> names;
        for (unsigned i = 0; i < map.entries(); ++i) {
            HCField *f = nullptr;
            names.push_back(topic->getField(map(i), f) == 0 && f ? f->getName().data() : "?");
        }
        return names;
    }
    // Every row of a source as tab-separated texts in mapping order.
    std::vector<std::string> jt_rows(HCLogicalDataSource *lds)
    {
        std::vector<std::string> rows;
        HCOutputMask mask;
        lds->getMaskAll(mask);
        HCLogicalDataSourceIterator it(*lds, mask);
        if (it.open(HCLogicalDataSourceIterator::Read) != 0)
            return rows;
        HCExample ex;
        HCOutputMask bucket;
        while (it.getNext(ex, bucket) == 0) {
            std::string line;
            for (unsigned v = 0; v < ex.length(); ++v)
                line += (v ? "\t" : "") + std::string(ex[v].getValue().data());
            rows.push_back(line);
        }
        it.close();
        return rows;
    }
    // Teaches the model the rows of the source through a discovery job.
    void jt_teach(HCModel *model, HCLogicalDataSource *source)
    {
        HCDiscoveryJob *teach = HCDiscoveryJob::create();
        long id = -1;
        ASSERT_EQ(study.addJob(teach, id), 0);
        teach->setModel(model);
        teach->setInputLDS(source);
        ASSERT_EQ(teach->run(), 0) << jt_error(*teach);
    }
    // A model taught the examples (Rule, Noise1, Class) in order.
    HCModel *jt_fourExamples(const std::vector<std::array<const char *, 3>> &examples)
    {
        HCLogicalDataSource *source = jt_tableOver("four", {fRule, fNoise1, fClass});
        HCLogicalDataSourceIterator it(*source, 0);
        EXPECT_EQ(it.open(HCLogicalDataSourceIterator::Insert), 0);
        for (const auto &e : examples) {
            HCExample ex;
            ex.add(HCValue(fRule, e[0], ""));
            ex.add(HCValue(fNoise1, e[1], ""));
            ex.add(HCValue(fClass, e[2], ""));
            EXPECT_EQ(it.add(ex), 0);
        }
        it.close();
        HCModel *model = jt_model();
        jt_teach(model, source);
        return model;
    }
    // A model of the study with its topic.
    HCModel *jt_model()
    {
        HCModel *m = study.createModel();
        m->setName("model");
        return m;
    }

    HCTopic *topic = nullptr;
    long fRule = -1, fNoise1 = -1, fNoise2 = -1, fClass = -1;
};

// The tab-separated cells of a row as jt_rows gives it.
inline std::vector<std::string> jt_split(const std::string &line)
{
    std::vector<std::string> cells;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, '\t'))
        cells.push_back(cell);
    if (!line.empty() && line.back() == '\t')
        cells.push_back("");
    return cells;
}


#endif
