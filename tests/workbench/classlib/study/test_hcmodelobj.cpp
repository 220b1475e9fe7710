// HCModel over the model engine: a generated table learnt, closed and read
// back (field map, criterion names, occurrences, value lists, output
// labels and access modes, all against counts taken from the table), the
// output field and its notifications, thresholds, merge and inclusion,
// a byte-swapped model, unknown and overlong values, the stored form, the
// copy, and the edge cases of a new model.
#include "classlib_test_env.h"

#include "hcexample.h"
#include "hcfield.h"
#include "hcheader.h"
#include "hcjob.h"
#include "hcmodelobj.h"
#include "model_watcher.h"

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

namespace {

using MdlWatcher = JtModelWatcher;

// Row i of the generated table: A has 3 values, B 2, C 4, the output Y 3;
// Y depends on A and B so that the model has something to learn.
struct MdlRow {
    std::string a, b, c, y;
};
MdlRow mdl_row(int i)
{
    static const char *ys[] = {"y0", "y1", "y2"};
    int a = (i * 7) % 3, b = (i / 2) % 2, c = (i * 5) % 4;
    return {"a" + std::to_string(a), "b" + std::to_string(b), "c" + std::to_string(c), ys[(a + b) % 3]};
}
constexpr int kMdlRows = 40;

} // namespace

class HcModelObj : public ClassLibTestEnv {
protected:
    void SetUp() override
    {
        ClassLibTestEnv::SetUp();
        ASSERT_EQ(study.setPath(dir.c_str()), 0);
        topic = study.getTopic();
        ASSERT_NE(topic, nullptr);
        for (auto [name, id] : {std::pair<const char *, long *>{"A", &fa}, {"B", &fb}, {"C", &fc}, {"Y", &fy}})
            topic->generateStringField(*id, name, 1, HC_VIEW_SOURCE);
        ASSERT_EQ(topic->setFieldUsage(fy, HCUsageOutput), 0);
    }
    // A model of the study over A, B, C and the output Y.
    HCModel *mdl_model()
    {
        HCModel *m = study.createModel();
        HCINT32Array ids;
        for (long id : {fa, fb, fc, fy})
            ids.insert(static_cast<INT32>(id));
        EXPECT_EQ(m->addCandidateForDefaultUsage(ids), 0);
        return m;
    }
    HCExample mdl_example(const MdlRow &r)
    {
        HCExample ex;
        for (auto [id, text] : {std::pair<long, std::string>{fa, r.a}, {fb, r.b}, {fc, r.c}, {fy, r.y}}) {
            HCValue v;
            v.setFieldId(id);
            v.setValue(text.c_str());
            ex.add(v);
        }
        return ex;
    }
    // Learns rows [from, to) as the discovery job does, and closes.
    void mdl_learn(HCModel *m, int from, int to)
    {
        ASSERT_GE(m->initFor(HC_TYPE_JOB_DISCOVERY), 0);
        ASSERT_EQ(m->initPlxFieldDef(1), 0);
        for (int i = from; i < to; ++i) {
            HCExample ex = mdl_example(mdl_row(i));
            ASSERT_EQ(m->addExample(ex), 0) << i;
        }
        ASSERT_EQ(m->closePLX(), 0);
    }
    bool mdl_exists(HCModel *m, const char *ext)
    {
        struct stat st;
        return stat((m->getPlxName() + ext).data(), &st) == 0;
    }
    // The bytes of the engine model's agent, field table and label files.
    std::string mdl_files(HCModel *m)
    {
        std::string all;
        for (const char *ext : {".pyx", ".mdt", ".lab"}) {
            std::ifstream in((m->getPlxName() + ext).data(), std::ios::binary);
            all += std::string(std::istreambuf_iterator<char>(in), {});
        }
        return all;
    }
    unsigned long mdl_occurrence(HCModel *m, long field, const std::string &value)
    {
        unsigned long n = 9999;
        EXPECT_EQ(m->getCriterionOccurrence(field, value.c_str(), &n), 0) << value;
        return n;
    }
    std::vector<std::string> mdl_values(HCModel *m, long field, int full)
    {
        HCStringArray list;
        EXPECT_EQ(m->getFieldValueList(field, list, full), 0);
        std::vector<std::string> out;
        for (unsigned i = 0; i < list.length(); ++i)
            out.push_back(list(i).data());
        return out;
    }

    HCStudyManager study;
    HCTopic *topic = nullptr;
    long fa = -1, fb = -1, fc = -1, fy = -1;
};

TEST_F(HcModelObj, GeneratedTableLearntClosedAndReadBack)
{
    HCModel *m = mdl_model();
    EXPECT_EQ(m->getOutputField(), fy);
    mdl_learn(m, 0, kMdlRows);
    EXPECT_EQ(m->isInInitialState(), 0);
    EXPECT_EQ(m->getHandle(), nullptr);

    // Counts and first-appearance orders taken from the table itself.
    std::map<std::string, unsigned long> count;
    std::vector<std::string> order[4];
    for (int i = 0; i < kMdlRows; ++i) {
        MdlRow r = mdl_row(i);
        std::string cells[4] = {r.a, r.b, r.c, r.y};
        const char *names[4] = {"A", "B", "C", "Y"};
        for (int k = 0; k < 4; ++k) {
            if (count[std::string(names[k]) + " " + cells[k]]++ == 0)
                order[k].push_back(cells[k]);
        }
    }

    unsigned long mode = 9;
    EXPECT_EQ(m->getAccessMode(mode), 0);
    EXPECT_EQ(mode, 0u);

    // Field map: the study fields with their engine fields and usages.
    HCPlxFieldMapRWGVector map;
    m->getFieldsMap(map);
    ASSERT_EQ(map.length(), 4u);
    long ids[] = {fa, fb, fc, fy};
    const char *names[] = {"A", "B", "C", "Y"};
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(map(i).studyFieldId, ids[i]);
        EXPECT_EQ(map(i).engineFieldId, i + 1);
        EXPECT_EQ(map(i).usage, i == 3 ? 1u : 0u);
        EXPECT_EQ(map(i).engineFieldName, names[i]);
    }

    // Queries open the engine model for reading.
    long fields[] = {fa, fb, fc, fy};
    for (int k = 0; k < 4; ++k) {
        std::vector<std::string> full, value = mdl_values(m, fields[k], 0);
        for (const std::string &v : order[k])
            full.push_back(std::string(names[k]) + " " + v);
        EXPECT_EQ(value, order[k]) << names[k];
        EXPECT_EQ(mdl_values(m, fields[k], 1), full) << names[k];
        for (const std::string &v : order[k])
            EXPECT_EQ(mdl_occurrence(m, fields[k], v), count[std::string(names[k]) + " " + v]) << v;
    }
    EXPECT_EQ(m->getAccessMode(mode), 0);
    EXPECT_EQ(mode, 1u);
    EXPECT_EQ(m->getFieldCount(), 4);
    EXPECT_EQ(m->getCriteriaCount(), 3 + 2 + 4 + 3);

    // The output criteria: labels in the engine's order, counts as the
    // table has them (by name, with and without the output prefix).
    ASSERT_EQ(m->getOutputCriteriaCount(), 3u);
    for (unsigned short i = 0; i < 3; ++i) {
        RWCString label;
        ASSERT_EQ(m->getOutputCriteriaLabel(i, label), 0);
        EXPECT_EQ(label, order[3][i].c_str());
        unsigned long n = 0;
        ASSERT_EQ(m->getCriterionOccurrence(RWCString("Y ") + label, &n), 0);
        EXPECT_EQ(n, count["Y " + order[3][i]]);
        ASSERT_EQ(m->getCriterionOccurrence(RWCString("o:Y ") + label, &n), 0);
        EXPECT_EQ(n, count["Y " + order[3][i]]);
    }
    RWCString label;
    EXPECT_EQ(m->getOutputCriteriaLabel(3, label), -1);
    EXPECT_EQ(m->getError()->getDetail(), 159);
    EXPECT_EQ(m->getError()->getText(), "uIndex");

    // Ids by name: a criterion, else a field.
    unsigned long id = 0;
    RWCString name("A a1");
    ASSERT_EQ(m->getPlxID(name, &id), 0);
    EXPECT_GT(id, 0u);
    name = "C";
    ASSERT_EQ(m->getPlxID(name, &id), 0);
    EXPECT_EQ(id, 3u);
    name = "D";
    EXPECT_EQ(m->getPlxID(name, &id), 2);

    // Open for learning: mode 2.
    ASSERT_EQ(m->openPLX(nullptr, HCRB_MODE_LEARN), 0);
    EXPECT_EQ(m->getAccessMode(mode), 0);
    EXPECT_EQ(mode, 2u);
    EXPECT_EQ(m->closePLX(), 0);

    // Ranking: every input field, best first.
    HCFieldRankRWGOrderedVector ranks;
    ASSERT_EQ(m->getRankedFields(ranks, 0), 0);
    EXPECT_EQ(ranks.entries(), 3u);
    for (unsigned i = 0; i < ranks.entries(); ++i)
        EXPECT_EQ(ranks(i), (HCFieldRank{ids[i], 0.0}));
    ASSERT_EQ(m->getRankedFields(ranks, 1), 0);
    ASSERT_EQ(ranks.entries(), 3u);
    // The engine's values, by hand from the 40 rows: Y has 14, 14 and 12
    // examples; a0 splits 7/7 over y0 and y1, a1 7/6 over y1 and y2, a2
    // 7/6 over y0 and y2, so I(A; Y) = H(Y) - (14/40 ln 2 + 26/40 H(7/13,
    // 6/13)), less the chance share (3 - 1)(3 - 1) / 80. B alone tells
    // nothing of Y (each of its values meets y0, y1, y2 as 7, 7, 6) and C
    // as little as chance gives four values: both 0, kept in the order of
    // the field map (B before C).
    auto ent = [](std::initializer_list<double> counts) {
        double n = 0, h = 0;
        for (double c : counts)
            n += c;
        for (double c : counts)
            h -= c / n * std::log(c / n);
        return h;
    };
    double hy = ent({14, 14, 12});
    double info = hy - (14.0 / 40 * std::log(2.0) + 26.0 / 40 * ent({7, 6}));
    EXPECT_EQ(ranks(0).fieldId, fa);
    EXPECT_NEAR(ranks(0).rank, 100.0 * (info - 4.0 / 80) / hy, 1e-9);
    EXPECT_EQ(ranks(1), (HCFieldRank{fb, 0.0}));
    EXPECT_EQ(ranks(2), (HCFieldRank{fc, 0.0}));
    EXPECT_EQ(m->getHandle(), nullptr); // closed again
}

TEST_F(HcModelObj, OutputFieldKeepsOrForgetsWhatWasLearnt)
{
    MdlWatcher *w = MdlWatcher::make();
    long wid = -1;
    ASSERT_EQ(study.addModel(w, wid), 0);
    HCModel *m = mdl_model();
    mdl_learn(m, 0, 10);
    ASSERT_TRUE(mdl_exists(m, ".pyx"));
    ASSERT_TRUE(mdl_exists(m, ".mdt"));

    // The same id: nothing changes.
    EXPECT_EQ(m->setOutputField(fy), 0);
    EXPECT_TRUE(mdl_exists(m, ".pyx"));
    EXPECT_EQ(m->isInInitialState(), 0);
    EXPECT_TRUE(w->seen.empty());

    // Another id: the model forgets, the study hears 4 from the model; the
    // engine files stay until the study is saved.
    EXPECT_EQ(m->setOutputField(fc), 0);
    EXPECT_EQ(m->getOutputField(), fc);
    EXPECT_EQ(m->isInInitialState(), 1);
    for (const char *ext : {".pyx", ".ind", ".lab", ".ip", ".mdt"})
        EXPECT_TRUE(mdl_exists(m, ext)) << ext;
    ASSERT_EQ(study.save(), 0);
    for (const char *ext : {".pyx", ".ind", ".lab", ".ip", ".mdt"})
        EXPECT_FALSE(mdl_exists(m, ext)) << ext;
    EXPECT_EQ(w->seen, (std::vector<std::pair<long, short>>{{m->getId(), HC_NOTIFY_MODEL_FORGOT}}));
    HCPlxFieldMapRWGVector map;
    m->getFieldsMap(map);
    EXPECT_EQ(map.length(), 0u);
    HCFidAndUsageRWGOrderedVector usages;
    m->getFieldsUsage(usages, 0);
    ASSERT_EQ(usages.entries(), 1u);
    EXPECT_EQ(usages(0), (HCFidAndUsage{fc, 1}));
    RWCString out;
    EXPECT_EQ(m->getOutputFieldName(out), 0);
    EXPECT_EQ(out, "C");

    // The earlier output, asked for again, replaces C in the usages and C
    // goes back to its field's usage.
    EXPECT_EQ(m->setOutputField(fy), 0);
    m->getFieldsUsage(usages, 0);
    ASSERT_EQ(usages.entries(), 1u);
    EXPECT_EQ(usages(0), (HCFidAndUsage{fy, 1}));
}

TEST_F(HcModelObj, NotificationsAboutMappedFields)
{
    HCModel *m = mdl_model();
    mdl_learn(m, 0, 8);
    // Not in the map, not a field id, or another code: nothing changes.
    struct {
        long id;
        short what;
    } ignored[] = {{99, HC_NOTIFY_FIELD_REMOVED}, {0x30001, HC_NOTIFY_FIELD_REMOVED}, {fa, HC_NOTIFY_FIELD_ADDED}};
    for (const auto &n : ignored) {
        m->handleNotification(n.id, n.what);
        EXPECT_EQ(m->isInInitialState(), 0) << n.id;
    }
    m->handleNotification(fb, HC_NOTIFY_FIELD_CHANGED);
    EXPECT_EQ(m->isInInitialState(), 1);
    EXPECT_TRUE(mdl_exists(m, ".pyx")); // until the model is saved
    ASSERT_EQ(m->save(), 0);
    EXPECT_FALSE(mdl_exists(m, ".pyx"));
}

TEST_F(HcModelObj, ThresholdsHoldAcrossAClose)
{
    HCModel *m = mdl_model();
    ASSERT_GE(m->initFor(HC_TYPE_JOB_DISCOVERY), 0);
    ASSERT_EQ(m->initPlxFieldDef(1), 0);
    // No output criterion yet: the engine refuses an occurrence threshold.
    EXPECT_NE(m->setOccurrenceThreshold(20.0), 0);
    EXPECT_EQ(m->getOccurrenceThreshold(), 0.0);
    for (int i = 0; i < 12; ++i) {
        HCExample ex = mdl_example(mdl_row(i));
        ASSERT_EQ(m->addExample(ex), 0);
    }
    EXPECT_EQ(m->setOccurrenceThreshold(20.0), 0);
    EXPECT_EQ(m->setDiscriminationThreshold(35.0), 0);
    ASSERT_EQ(m->closePLX(), 0);
    // Closed: the engine refuses, the stored values stay.
    EXPECT_NE(m->setOccurrenceThreshold(50.0), 0);
    EXPECT_EQ(m->getOccurrenceThreshold(), 20.0);
    ASSERT_EQ(m->initFor(HC_TYPE_JOB_PREDICT), 0);
    HCModelInfo info{};
    info.size = sizeof info;
    ASSERT_EQ(HCModelGetInfo(m->getHandle(), &info), 0);
    EXPECT_EQ(info.occurrence, 20.0);
    EXPECT_EQ(info.discrimination, 35.0);
    EXPECT_EQ(m->closePLX(), 0);
    EXPECT_EQ(m->initFor(0x999), -1);

    // Learnt: discovery opens for further learning; a create over an open
    // model closes it first and says so with 5, and starts afresh.
    ASSERT_EQ(m->initFor(HC_TYPE_JOB_DISCOVERY), 0);
    unsigned long mode = 0;
    EXPECT_EQ(m->getAccessMode(mode), 0);
    EXPECT_EQ(mode, 2u);
    EXPECT_EQ(m->createPLX(nullptr), 5);
    EXPECT_EQ(m->getFieldCount(), 0);
    EXPECT_EQ(m->isInInitialState(), 0);
    EXPECT_EQ(m->closePLX(), 0);
}

TEST_F(HcModelObj, MergeAddsCountsAsTheLearningModuleDoes)
{
    HCModel *mine = mdl_model();
    HCModel *other = mdl_model();
    HCModel *untrained = mdl_model();
    mdl_learn(mine, 0, 20);
    mdl_learn(other, 20, kMdlRows);
    std::map<std::string, unsigned long> before;
    for (const char *v : {"a0", "a1", "a2"})
        before[v] = mdl_occurrence(mine, fa, v) + mdl_occurrence(other, fa, v);
    ASSERT_EQ(mine->closePLX(), 0);
    ASSERT_EQ(other->closePLX(), 0);

    // With a model that learnt nothing: 0 and no engine call.
    std::string files = mdl_files(mine);
    EXPECT_EQ(mine->merge(untrained, ""), 0);
    EXPECT_EQ(untrained->merge(mine, ""), 0);
    EXPECT_EQ(mdl_files(mine), files);
    EXPECT_FALSE(mdl_exists(untrained, ".pyx"));

    ASSERT_EQ(mine->merge(other, "ignored"), 0);
    for (const char *v : {"a0", "a1", "a2"})
        EXPECT_EQ(mdl_occurrence(mine, fa, v), before[v]) << v;
    EXPECT_EQ(mine->merge(nullptr, ""), -1);
}

TEST_F(HcModelObj, InclusionTable)
{
    HCModel *mine = mdl_model();
    struct Case {
        const char *what;
        std::vector<std::pair<long, int>> otherMap; // field, usage
        long result;
        int included;
    } cases[] = {
        {"same fields", {{-1, 0}, {-2, 0}, {-3, 0}, {-4, 1}}, 0, 1},
        {"fewer inputs", {{-1, 0}, {-4, 1}}, 0, 1},
        {"another usage", {{-1, 1}}, 0, 0},
        {"an output this model lacks", {{-5, 1}}, 0, 0},
        {"an input this model lacks", {{-5, 0}}, 0, 1},
        {"a field the topic lacks", {{777, 0}}, -1, 0},
    };
    long extra = -1;
    topic->generateStringField(extra, "E", 1, HC_VIEW_SOURCE);
    auto real = [&](long code) { return code == -1 ? fa : code == -2 ? fb : code == -3 ? fc : code == -4 ? fy : code == -5 ? extra : code; };
    for (const Case &c : cases) {
        HCModel *other = study.createModel();
        HCFidAndUsageRWGOrderedVector usages;
        for (auto [f, u] : c.otherMap)
            usages.insert(HCFidAndUsage{real(f), static_cast<uint32_t>(u)});
        other->setFieldsUsage(usages);
        HCINT32Array none;
        // The requested usages become the field map.
        if (c.result == 0)
            ASSERT_EQ(other->addCandidateForDefaultUsage(none), 0) << c.what;
        else
            other->addCandidateForDefaultUsage(none);
        int included = 7;
        EXPECT_EQ(mine->isIncluded(other, included), c.result) << c.what;
        EXPECT_EQ(included, c.included) << c.what;
    }
    int included = 7;
    EXPECT_EQ(mine->isIncluded(nullptr, included), -1);
    EXPECT_EQ(included, 0);
    HCModel *loose = HCModel::create();
    EXPECT_EQ(loose->isIncluded(mine, included), -1); // outside a study
    EXPECT_EQ(mine->isIncluded(loose, included), -1); // the other has no topic
    HCModel::destroy(loose);
}

TEST_F(HcModelObj, AByteSwappedModelOpensWithTheSameCounts)
{
    HCModel *m = mdl_model();
    mdl_learn(m, 0, kMdlRows);
    std::vector<unsigned long> counts;
    for (const char *v : {"a0", "a1", "a2", "c3"})
        counts.push_back(mdl_occurrence(m, v[0] == 'a' ? fa : fc, v));
    ASSERT_EQ(m->closePLX(), 0);
    // A copy in the other byte order, moved over the model's own files.
    std::string swapped = dir + "/swapped";
    ASSERT_EQ(hc_convHcFiles(swapped.c_str(), m->getPlxName().data(), 2), 0);
    ASSERT_EQ(hc_moveModel(m->getPlxName().data(), swapped.c_str()), 0);
    ASSERT_EQ(hc_convHcFiles((dir + "/probe").c_str(), m->getPlxName().data(), 1), 0); // now foreign
    hc_DeleteSession((dir + "/probe").c_str(), 1);

    std::vector<unsigned long> again;
    for (const char *v : {"a0", "a1", "a2", "c3"})
        again.push_back(mdl_occurrence(m, v[0] == 'a' ? fa : fc, v));
    EXPECT_EQ(again, counts);
    ASSERT_EQ(m->closePLX(), 0);
    // Converted in place: a second open has nothing to convert.
    EXPECT_EQ(hc_convHcFiles((dir + "/probe").c_str(), m->getPlxName().data(), 1), 1);
}

TEST_F(HcModelObj, AnUnknownValuePredictsAsTheExampleWithoutIt)
{
    HCModel *m = mdl_model();
    mdl_learn(m, 0, kMdlRows);
    ASSERT_EQ(m->initFor(HC_TYPE_JOB_PREDICT), 0);
    auto predict = [&](HCExample ex) {
        topic->translate(ex);
        EXPECT_EQ(m->mapExToCriteria(ex, 0, HCCriteriaOnlyValues), 0);
        std::vector<uint32_t> in;
        for (const uint32_t *p = m->getInputCriteria(); *p != 0; ++p)
            in.push_back(*p);
        EXPECT_EQ(HCPredictRun(m->getHandle(), m->getInputCriteria(), 0), 0);
        std::vector<long> scores;
        HCPredictionTable *t = m->getHandle()->prediction;
        for (uint32_t i = 0; i < t->entryCount; ++i)
            scores.push_back(t->entries[i].count);
        return std::make_pair(in, scores);
    };
    MdlRow known = mdl_row(4);
    MdlRow unknown = known;
    unknown.b = "b9"; // never seen: between A and C
    HCExample withUnknown = mdl_example(unknown);
    HCExample without = mdl_example(known);
    // The example without B at all.
    HCExample noB;
    for (unsigned i = 0; i < without.length(); ++i)
        if (without[i].getFieldId() != fb && without[i].getFieldId() != fy)
            noB.add(without[i]);
    auto a = predict(withUnknown), b = predict(noB);
    EXPECT_EQ(a.first.size(), 2u); // A and C both reach the engine
    EXPECT_EQ(a, b);
    EXPECT_NE(a.second, predict(without).second);
    EXPECT_EQ(m->closePLX(), 0);
}

TEST_F(HcModelObj, AnOverlongValueIsACleanError)
{
    HCModel *m = mdl_model();
    mdl_learn(m, 0, 5);
    ASSERT_EQ(m->initFor(HC_TYPE_JOB_DISCOVERY), 0);
    ASSERT_EQ(m->initPlxFieldDef(1), 0);
    MdlRow r = mdl_row(1);
    r.c = std::string(300, 'x');
    HCExample ex = mdl_example(r);
    EXPECT_EQ(m->addExample(ex), -1);
    ASSERT_NE(m->getError(), nullptr);
    EXPECT_EQ(m->getError()->getErrorId(), static_cast<unsigned long>(HC_ERR_KERNEL));
    EXPECT_EQ(m->getError()->getDetail(), HCRB_ERR_NAME_LENGTH);
    EXPECT_NE(m->getError()->getText().str().find("criterion name of 302 characters"), std::string::npos);
    // Looked up by name it is simply not there.
    unsigned long n = 5;
    EXPECT_EQ(m->getCriterionOccurrence(RWCString("C ") + r.c.c_str(), &n), -1);
    EXPECT_EQ(n, 0u);
    // Mapped for a prediction it is left out.
    EXPECT_EQ(m->mapExToCriteria(ex, 0, HCCriteriaOnlyValues), 0);
    unsigned k = 0;
    while (m->getInputCriteria()[k] != 0)
        ++k;
    EXPECT_EQ(k, 2u);
    EXPECT_EQ(m->closePLX(), 0);
}

TEST_F(HcModelObj, NoOutputFieldLearnsTheConstantOutput)
{
    ASSERT_EQ(topic->setFieldUsage(fy, HCUsageInput), 0);
    HCModel *m = mdl_model();
    EXPECT_EQ(m->getOutputField(), -1);
    RWCString name("x");
    EXPECT_EQ(m->getOutputFieldName(name), 2);
    EXPECT_EQ(name, "");
    mdl_learn(m, 0, 6);
    EXPECT_EQ(m->isSyntheticOutput(), 1);
    HCPlxFieldMapRWGVector map;
    m->getFieldsMap(map);
    ASSERT_EQ(map.length(), 5u);
    EXPECT_EQ(map(4).engineFieldName, "Output");
    EXPECT_EQ(map(4).usage, 1u);
    EXPECT_EQ(map(4).studyFieldId, topic->getFieldId("Output"));
    unsigned long n = 0;
    ASSERT_EQ(m->getCriterionOccurrence("Output Norm", &n), 0);
    EXPECT_EQ(n, 6u);
    ASSERT_EQ(m->getOutputCriteriaCount(), 1u);
    RWCString label;
    ASSERT_EQ(m->getOutputCriteriaLabel(0, label), 0);
    EXPECT_EQ(label, "Norm");
}

TEST_F(HcModelObj, EmptyAndIgnoredValuesAddNothing)
{
    HCModel *m = mdl_model();
    ASSERT_GE(m->initFor(HC_TYPE_JOB_DISCOVERY), 0);
    ASSERT_EQ(m->initPlxFieldDef(1), 0);
    HCExample empty = mdl_example({"", "", "", ""});
    EXPECT_EQ(m->addExample(empty), 0);
    EXPECT_EQ(m->getCriteriaCount(), 0);
    // An empty value in a usable example is skipped.
    HCExample partial = mdl_example({"a1", "", "c1", "y1"});
    EXPECT_EQ(m->addExample(partial), 0);
    EXPECT_EQ(m->getCriteriaCount(), 3);
    ASSERT_EQ(m->closePLX(), 0);
    // Without a field map the mapping fails (94, 141).
    HCModel *bare = study.createModel();
    HCExample ex = mdl_example(mdl_row(0));
    EXPECT_EQ(bare->mapExToCriteria(ex, 0, HCCriteriaOnlyValues), -1);
    EXPECT_EQ(bare->getError()->getErrorId(), 94u);
    EXPECT_EQ(bare->getError()->getDetail(), 141);
}

TEST_F(HcModelObj, NewModelEdgeCases)
{
    HCModel *m = HCModel::create();
    EXPECT_EQ(m->isInInitialState(), 1);
    EXPECT_EQ(m->getOutputField(), -1);
    RWCString name;
    EXPECT_EQ(m->getOutputFieldName(name), 2);
    EXPECT_EQ(m->getFieldCount(), 0);
    EXPECT_EQ(m->closePLX(), 0);
    EXPECT_EQ(m->forgetEverything(), 0);
    EXPECT_EQ(m->getObjectType(), HC_TYPE_MODEL);
    EXPECT_EQ(m->getObjectVersion(), 2);
    EXPECT_EQ(m->setTopic(nullptr), -1);
    EXPECT_EQ(m->getCriterionOccurrence("x", nullptr), -1); // nothing to open
    HCModel::destroy(m);
}

TEST_F(HcModelObj, StoredFormAndCopy)
{
    HCModel *m = mdl_model();
    mdl_learn(m, 0, 10);
    HCFidAndUsageRWGOrderedVector usages;
    usages.insert(HCFidAndUsage{fc, 2});
    m->setFieldsUsage(usages);
    ASSERT_EQ(m->initFor(HC_TYPE_JOB_PREDICT), 0);

    // A copy is closed and shares nothing the original owns.
    HCModel copy(*m);
    EXPECT_EQ(copy.getHandle(), nullptr);
    EXPECT_EQ(copy.getInputCriteria(), nullptr);
    EXPECT_EQ(copy.getPlxName(), m->getPlxName());
    EXPECT_NE(m->getHandle(), nullptr);

    std::ostringstream os;
    {
        RWpostream out(os);
        ASSERT_EQ(m->writeTo(out), 0);
    }
    HCModel *back = HCModel::create();
    std::istringstream is(os.str());
    RWpistream in(is);
    ASSERT_EQ(back->readFrom(in), 0);
    HCPlxFieldMapRWGVector a, b;
    m->getFieldsMap(a);
    back->getFieldsMap(b);
    ASSERT_EQ(a.length(), b.length());
    for (unsigned i = 0; i < a.length(); ++i) {
        EXPECT_EQ(b(i).studyFieldId, a(i).studyFieldId);
        EXPECT_EQ(b(i).engineFieldId, a(i).engineFieldId);
        EXPECT_EQ(b(i).usage, a(i).usage);
        EXPECT_EQ(b(i).engineFieldName, a(i).engineFieldName);
        EXPECT_TRUE(b(i).memo.isNull());
    }
    HCFidAndUsageRWGOrderedVector u;
    back->getFieldsUsage(u, 0);
    ASSERT_EQ(u.entries(), 1u);
    EXPECT_EQ(u(0), (HCFidAndUsage{fc, 2}));
    EXPECT_EQ(back->isInInitialState(), 0);
    EXPECT_EQ(back->getOutputField(), fy);
    EXPECT_EQ(back->getHandle(), nullptr);
    HCModel::destroy(back);

    // A stream that ends early, or claims an absurd count, fails.
    std::string bytes = os.str();
    std::istringstream cut(bytes.substr(0, bytes.size() - 3));
    RWpistream cutIn(cut);
    HCModel *broken = HCModel::create();
    EXPECT_NE(broken->readFrom(cutIn), 0);
    HCModel::destroy(broken);
    EXPECT_EQ(m->closePLX(), 0);
}

TEST_F(HcModelObj, TheStudyLoadsItsModels)
{
    HCModel *m = mdl_model();
    m->setName("Income");
    mdl_learn(m, 0, 10);
    ASSERT_EQ(study.save(), 0);
    HCStudyManager back;
    ASSERT_EQ(back.setPath(dir.c_str()), 0);
    ASSERT_EQ(back.load(), 0);
    HCModel *again = back.getModel("Income", 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getPlxName(), m->getPlxName());
    EXPECT_EQ(mdl_occurrence(again, fa, mdl_row(0).a), mdl_occurrence(m, fa, mdl_row(0).a));
    EXPECT_EQ(again->closePLX(), 0);
    EXPECT_EQ(m->closePLX(), 0);
}

TEST_F(HcModelObj, QueryRefusalsAndTheirPlaces)
{
    long ignored = -1;
    topic->generateStringField(ignored, "I", 1, HC_VIEW_SOURCE);
    HCModel *m = mdl_model();
    HCFidAndUsageRWGOrderedVector usages;
    usages.insert(HCFidAndUsage{ignored, HCUsageIgnored});
    m->setFieldsUsage(usages);
    HCINT32Array none;
    ASSERT_EQ(m->addCandidateForDefaultUsage(none), 0);
    mdl_learn(m, 0, 6);
    unsigned long n = 0;
    struct {
        const char *what;
        long field;
        unsigned long *count;
        long detail;
        const char *text;
    } rows[] = {
        {"field not in the map", 555, &n, 159, "idField"},
        {"ignored field", ignored, &n, 159, "idField"},
        {"null count", fa, nullptr, 160, "pOccur"},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(m->getCriterionOccurrence(r.field, "a1", r.count), -1) << r.what;
        ASSERT_NE(m->getError(), nullptr);
        EXPECT_EQ(m->getError()->getPlace(), 9u) << r.what;
        EXPECT_EQ(m->getError()->getErrorId(), 561u) << r.what;
        EXPECT_EQ(m->getError()->getDetail(), r.detail) << r.what;
        EXPECT_EQ(m->getError()->getText(), r.text) << r.what;
    }
    // An unknown value is an engine failure.
    EXPECT_EQ(m->getCriterionOccurrence(fa, "a7", &n), -1);
    EXPECT_EQ(n, 0u);
    HCStringArray list;
    EXPECT_EQ(m->getFieldValueList(555, list, 1), 2);
    EXPECT_EQ(m->getFieldValueList(ignored, list, 1), -1);
    EXPECT_EQ(list.length(), 0u);
    // The refusal is worded, not left to an earlier record.
    ASSERT_NE(m->getError(), nullptr);
    EXPECT_EQ(m->getError()->getPlace(), 10u);
    EXPECT_EQ(m->getError()->getErrorId(), 561u);
    EXPECT_EQ(m->closePLX(), 0);
    // By name, only while open.
    unsigned long id = 0;
    RWCString name("A a1");
    EXPECT_EQ(m->getPlxID(name, &id), -1); // closed: nothing is opened
    EXPECT_EQ(m->getPlxID(name, nullptr), -1);
}
