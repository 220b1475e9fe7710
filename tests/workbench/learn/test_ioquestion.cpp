// Question mode under the entry index: each network below is built twice
// (two models, same calls), then one script of actions runs on both, the
// first with the entry index in use and the second with every entry walked.
// After every action both models must agree byte for byte on every agent's
// variable part as the store hands it out (read forwards and backwards),
// on every agent's state and on msgText; the script's table also gives the
// msgText, the agents with a state and the agents carrying the asked mark
// that the step must leave. A last test runs a long stream of any action
// on each network and checks the agreement alone. Every network runs
// twice: with all agents resident, and through a cache of a few slots,
// where the records (asked marks included) leave memory and come back
// through the scratch store.
#include <gtest/gtest.h>

#include "learn_test.h"

#include "hchandle.h"
#include "hcpxindex.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// One agent of a network: its threshold, flags and lists ("": none).
struct QmAgent {
    std::string name;
    double threshold;
    uint8_t flag6;
    uint8_t flag1;
    std::string cez;
    std::string nez;
    QmAgent(std::string n, double t = 1, uint8_t f6 = 1, uint8_t f1 = 1, std::string c = "", std::string z = "")
        : name(std::move(n)), threshold(t), flag6(f6), flag1(f1), cez(std::move(c)), nez(std::move(z))
    {
    }
};

// A network: its agents, then the examples it learns from (the names of
// the targets, then of the agents observed with them).
struct QmExample {
    std::vector<std::string> targets, observed;
};
struct QmNet {
    std::vector<QmAgent> agents;
    std::vector<QmExample> examples;
    QmNet(std::vector<QmAgent> a, std::vector<QmExample> e = {}) : agents(std::move(a)), examples(std::move(e)) {}
};

// One action, or (agent null) a reinitialisation of every variable part;
// then msgText, the agents with a state other than 0 ("name:state", model
// order) and the agents carrying the asked mark (model order).
struct QmStep {
    const char *agent;
    short action;
    std::string msg;
    std::string states;
    std::string asked;
};

// How the models' stores are opened: cache slots and resident records.
struct QmStore {
    const char *what;
    int slots;
    int resident;
};
const QmStore kQmStores[] = {{"all resident", HM_SESSION_SLOTS, HM_SESSION_RESIDENT}, {"small cache", 6, 1}};

std::string qmWould(const std::string &name) { return "\nI would like to validate\r\n" + name; }

// What the store hands out for every agent, read in one order.
struct QmView {
    std::vector<std::vector<uint8_t>> parts;
    std::vector<int> states;
    std::string msg;
};

} // namespace

class IoQuestionTest : public ModelDirTest {
  protected:
    ModelHandle *on = nullptr;  // evaluated with the entry index
    ModelHandle *off = nullptr; // evaluated by the walk of every entry
    std::vector<std::string> names; // by agent id - 1
    int opened = 0;                 // pairs of models made, for their folders

    void TearDown() override
    {
        hc_PxIndexEnable(1);
        for (ModelHandle *h : {on, off})
            if (h != nullptr) {
                EXPECT_EQ(hc_hmModelClose(h), 0);
            }
        on = off = nullptr;
        ModelDirTest::TearDown();
    }

    static int32_t qm_id(ModelHandle *h, const std::string &name)
    {
        int32_t id = 0;
        return hc_hmGetIdPyx(h, name.c_str(), &id) == 0 ? id : 0;
    }

    // Makes the network in a new model at path, closes it and opens it
    // again through the store given, for the full evaluation.
    ModelHandle *qm_model(const std::string &path, const QmNet &net, const QmStore &store)
    {
        ModelHandle *h = nullptr;
        EXPECT_EQ(hc_hmModelCreate(&h, path.c_str(), nullptr), 0);
        EXPECT_EQ(hc_hmModelClose(h), 0);
        h = nullptr;
        EXPECT_EQ(hc_hmModelOpen(&h, path.c_str(), nullptr, HM_OPEN_UPDATE | HM_OPEN_LARGE, HM_SESSION_SLOTS,
                                 HM_SESSION_RESIDENT),
                  0);
        if (h == nullptr)
            return nullptr;
        for (const QmAgent &a : net.agents) {
            int32_t id = 0;
            EXPECT_EQ(hc_hmCreatePx(h, a.name.c_str(), &id), 0) << a.name;
        }
        for (const QmAgent &a : net.agents) {
            if (!a.nez.empty()) {
                EXPECT_EQ(hc_ioUpdatePx(h, qm_id(h, a.name), HC_PART_NEZ, a.nez.c_str()), 0) << a.name;
            }
            if (!a.cez.empty()) {
                EXPECT_EQ(hc_ioUpdatePx(h, qm_id(h, a.name), HC_PART_CEZ, a.cez.c_str()), 0) << a.name;
            }
        }
        for (const QmExample &e : net.examples) {
            std::vector<int32_t> targets, observed;
            for (const std::string &n : e.targets)
                targets.push_back(qm_id(h, n));
            for (const std::string &n : e.observed)
                observed.push_back(qm_id(h, n));
            targets.push_back(0);
            observed.push_back(0);
            EXPECT_EQ(hc_hmAddEx(h, targets.data(), observed.data()), 0);
        }
        for (const QmAgent &a : net.agents) {
            PxRecord *r = nullptr;
            int32_t id = qm_id(h, a.name);
            EXPECT_EQ(pb_GetPyxo(h, id, &r, 1), 0) << a.name;
            if (r == nullptr)
                continue;
            r->exThreshold = a.threshold;
            r->flag6 = a.flag6;
            r->flag1 = a.flag1;
            EXPECT_EQ(pb_StorePyxo(h, id, r, 1), 0) << a.name;
        }
        EXPECT_EQ(hc_hmModelClose(h), 0);
        h = nullptr;
        EXPECT_EQ(hc_hmModelOpen(&h, path.c_str(), nullptr, HM_OPEN_UPDATE | HM_OPEN_LARGE, store.slots,
                                 store.resident),
                  0);
        if (h != nullptr)
            h->optParam49 = 1;
        return h;
    }

    // Both models of the network, opened through the store given.
    void qm_open(const QmNet &net, const QmStore &store)
    {
        for (ModelHandle *h : {on, off})
            if (h != nullptr) {
                EXPECT_EQ(hc_hmModelClose(h), 0);
            }
        std::string tag = std::to_string(++opened);
        on = qm_model(dir + "/on" + tag, net, store);
        off = qm_model(dir + "/off" + tag, net, store);
        ASSERT_NE(on, nullptr);
        ASSERT_NE(off, nullptr);
        ASSERT_EQ(on->maxPxId, off->maxPxId);
        names.clear();
        for (int32_t id = 1; id <= on->maxPxId; id++)
            names.push_back("#" + std::to_string(id));
        for (const QmAgent &a : net.agents) {
            int32_t id = qm_id(on, a.name);
            ASSERT_GT(id, 0) << a.name;
            ASSERT_EQ(qm_id(off, a.name), id) << a.name;
            names[(size_t)id - 1] = a.name;
        }
    }

    // Every agent's variable part as a caller fetches it, its state, and
    // msgText; ids ascending, or descending with backwards.
    static QmView qm_view(ModelHandle *h, bool backwards)
    {
        QmView v;
        v.parts.resize((size_t)h->maxPxId);
        v.states.assign((size_t)h->maxPxId, 99);
        for (int32_t k = 0; k < h->maxPxId; k++) {
            int32_t id = backwards ? h->maxPxId - k : k + 1;
            PxRecord *r = nullptr;
            if (pb_GetPyxo(h, id, &r, 0) != 0 || r == nullptr)
                continue;
            const uint8_t *b = reinterpret_cast<const uint8_t *>(r);
            if (r->usedSize > r->varOffset)
                v.parts[(size_t)id - 1].assign(b + r->varOffset, b + r->usedSize);
            pb_StorePyxo(h, id, r, 0);
            int16_t s = 99;
            EXPECT_EQ(hc_ioGetPxState(h, id, &s), 0) << id;
            v.states[(size_t)id - 1] = s;
        }
        v.msg = h->msgText;
        return v;
    }

    // The two views agree; a difference names its agent.
    void qm_same(const QmView &a, const QmView &b, const std::string &what)
    {
        EXPECT_EQ(a.msg, b.msg) << what;
        ASSERT_EQ(a.parts.size(), b.parts.size()) << what;
        for (size_t i = 0; i < a.parts.size(); i++) {
            EXPECT_EQ(a.parts[i], b.parts[i]) << what << ", variable part of " << names[i];
            EXPECT_EQ(a.states[i], b.states[i]) << what << ", state of " << names[i];
        }
    }

    // The agents with a state ("name:state") and those marked asked.
    std::string qm_states(const QmView &v)
    {
        std::string out;
        for (size_t i = 0; i < v.states.size(); i++)
            if (v.states[i] != 0)
                out += (out.empty() ? "" : " ") + names[i] + ":" + std::to_string(v.states[i]);
        return out;
    }
    std::string qm_asked(const QmView &v)
    {
        std::string out;
        for (size_t i = 0; i < v.parts.size(); i++)
            if (v.parts[i].size() > HC_VAR_ASKED && v.parts[i][HC_VAR_ASKED] != 0)
                out += (out.empty() ? "" : " ") + names[i];
        return out;
    }

    // One step on both models, each with its own way of walking the
    // entries: the same result, and the same views after it. With checked,
    // the step succeeds and leaves what its row says.
    void qm_step(const QmStep &s, const std::string &at, bool checked = true)
    {
        short results[2] = {0, 0};
        for (int k = 0; k < 2; k++) {
            ModelHandle *h = k == 0 ? on : off;
            hc_PxIndexEnable(k == 0 ? 1 : 0);
            if (s.agent == nullptr) {
                results[k] = hc_hmReinitAllPx(h);
            } else {
                int32_t id = qm_id(h, s.agent);
                ASSERT_GT(id, 0) << at;
                hc_ResetError();
                results[k] = hc_ioSetPxAction(h, id, s.action);
            }
        }
        hc_PxIndexEnable(1);
        hc_ResetError();
        EXPECT_EQ(results[0], results[1]) << at;
        if (checked) {
            EXPECT_EQ(results[0], 0) << at;
        }
        // Read forwards then backwards: reading changes nothing, and both
        // orders see what the other model shows.
        QmView onAhead = qm_view(on, false), offAhead = qm_view(off, false);
        QmView onBack = qm_view(on, true), offBack = qm_view(off, true);
        qm_same(onAhead, offAhead, at + ", index on against off");
        qm_same(onBack, offBack, at + ", index on against off, read backwards");
        qm_same(onAhead, onBack, at + ", index on, read twice");
        if (!checked)
            return;
        EXPECT_EQ(onAhead.msg, s.msg) << at;
        EXPECT_EQ(qm_states(onAhead), s.states) << at;
        EXPECT_EQ(qm_asked(onAhead), s.asked) << at;
    }

    // The script on the network, once per store; the index was made and
    // used on the first model and never on the second.
    void qm_run(const QmNet &net, const std::vector<QmStep> &script)
    {
        for (const QmStore &store : kQmStores) {
            qm_open(net, store);
            if (on == nullptr || off == nullptr)
                return;
            for (size_t i = 0; i < script.size(); i++) {
                std::string at = std::string(store.what) + ", step " + std::to_string(i) + " (" +
                                 (script[i].agent != nullptr ? script[i].agent : "reinit") + " " +
                                 std::to_string(script[i].action) + ")";
                qm_step(script[i], at);
                if (HasFatalFailure())
                    return;
            }
            EXPECT_GT(hc_PxIndexGetCounts(on).built, 0) << store.what;
            EXPECT_EQ(hc_PxIndexGetCounts(off).built, 0) << store.what;
        }
    }

    // A fixed stream of steps on the network, once per store: any action
    // on any agent, now and then a reinitialisation; both models agree
    // after each step. In *changes the steps after which msgText changed,
    // in *texts the different texts it held, over the stores.
    void qm_stream(const QmNet &net, uint32_t seed, int steps, int *changes, int *texts)
    {
        static const short kActions[] = {4, 4, 4, -3, -1, 1, 1, 2, 3, 5, 6, -2};
        std::vector<std::string> seen;
        for (const QmStore &store : kQmStores) {
            qm_open(net, store);
            if (on == nullptr || off == nullptr)
                return;
            uint32_t x = seed;
            for (int i = 0; i < steps; i++) {
                x = x * 1103515245u + 12345u;
                QmStep s{nullptr, 0, "", "", ""};
                if ((x >> 16) % 12 != 0) {
                    s.agent = net.agents[(x >> 4) % net.agents.size()].name.c_str();
                    s.action = kActions[(x >> 20) % (sizeof kActions / sizeof kActions[0])];
                }
                std::string before = on->msgText;
                std::string at = std::string(store.what) + ", seed " + std::to_string(seed) + ", step " +
                                 std::to_string(i) + " (" + (s.agent != nullptr ? s.agent : "reinit") + " " +
                                 std::to_string(s.action) + ")";
                qm_step(s, at, false);
                if (HasFatalFailure())
                    return;
                if (on->msgText != before)
                    ++*changes;
                if (std::find(seen.begin(), seen.end(), std::string(on->msgText)) == seen.end())
                    seen.push_back(on->msgText);
            }
        }
        *texts = (int)seen.size();
    }
};

// T1, T2 and T3 share the premises A, S and Q1. A validated takes T1 and
// T2 (85 of 100) within the margin of 20: each asks to be validated and
// leaves a question for its unknown premises in list order (Q1, S; then
// Q2, S being asked already), so msgText names Q2, the last one asked. B
// brings T3 close: Q3 is asked, Q1 not again. A reset (action 1) takes its
// entries out and back without new questions; a reset of an asked premise
// clears its mark, so it is asked again; actions 2 and 3 on an output ask
// its premises from its own evaluation in question mode; action 3 on an
// agent asked before does nothing. Reinitialisation clears every mark and
// the next consultation asks as the first did.
static std::vector<QmAgent> qmSharedNet()
{
    return {
        {"A"}, {"B"}, {"Q1"}, {"Q2"}, {"Q3"}, {"S"},
        {"T1", 100, 1, 1, "\"A\" ->85; \"Q1\" ->20; \"S\" ->20;"},
        {"T2", 100, 1, 1, "\"A\" ->85; \"S\" ->20; \"Q2\" ->20;"},
        {"T3", 100, 1, 1, "\"B\" ->50; \"A\" ->40; \"Q3\" ->5; \"Q1\" ->5;"},
    };
}

TEST_F(IoQuestionTest, SharedPremisesAskedFromSeveralOutputs)
{
    qm_run(qmSharedNet(), {
        {"A", 4, "Q2", "A:4", "Q1 Q2 S T1 T2"},
        {"B", 4, "Q3", "A:4 B:4", "Q1 Q2 Q3 S T1 T2 T3"},
        {"S", 4, "Q3", "A:4 B:4 S:4 T1:4 T2:4", "Q1 Q2 Q3 S T1 T2 T3"},
        {"Q2", 3, "Q3", "A:4 B:4 S:4 T1:4 T2:4", "Q1 Q2 Q3 S T1 T2 T3"},
        {"A", 1, "Q3", "B:4 S:4", "Q1 Q2 Q3 S T1 T2 T3"},
        {"A", 4, "Q3", "A:4 B:4 S:4 T1:4 T2:4", "Q1 Q2 Q3 S T1 T2 T3"},
        {nullptr, 0, "Q3", "", ""},
        {"A", 4, "Q2", "A:4", "Q1 Q2 S T1 T2"},
        {"Q1", 1, "Q1", "A:4", "Q1 Q2 S T1 T2"},
        {"T3", 2, "Q3", "A:4", "B Q1 Q2 Q3 S T1 T2 T3"},
        {"B", 4, "Q3", "A:4 B:4", "B Q1 Q2 Q3 S T1 T2 T3"},
        {nullptr, 0, "Q3", "", ""},
        {"T2", 3, "Q2", "", "A Q2 S T2"},
        {"A", 4, "Q1", "A:4", "A Q1 Q2 S T1 T2"},
        {"T3", 3, "Q3", "A:4", "A B Q1 Q2 Q3 S T1 T2 T3"},
    });
}

// Conjunctions whose later items are premises that other entries of the
// same output start with, before and after them in the list: X validated
// brings T within the margin; its question pass asks P1 (entry 0; entry 1
// finds it asked), P2 (entry 2; entry 3 finds it asked), P3 (a negated
// item) and P4 (first item of a conjunction with X), so msgText names P4.
// U asks R1 from its conjunction, then R2, then finds R1 asked: R2. P3
// inhibited satisfies its negated item; P2 validated completes T; resets
// of P1 and X take T down and up again without questions. After a
// reinitialisation R2 asked beforehand (action 2, no lists) leaves R1 as
// U's last question.
static std::vector<QmAgent> qmConjunctionNet()
{
    return {
        {"X"}, {"Y"}, {"P1"}, {"P2"}, {"P3"}, {"P4"}, {"R1"}, {"R2"},
        {"T", 100, 1, 1,
         "\"P1\" ->10; \"X\" \"P1\" ->30; \"X\" \"P2\" ->30; \"P2\" ->10; \"X\" !\"P3\" ->5; \"P4\" \"X\" ->5; "
         "\"X\" ->85;"},
        {"U", 100, 1, 1, "\"Y\" \"R1\" ->10; \"R2\" ->10; \"R1\" ->10; \"Y\" ->85;"},
    };
}

TEST_F(IoQuestionTest, ConjunctionsWithAskablePremisesOfOtherEntries)
{
    qm_run(qmConjunctionNet(), {
        {"X", 4, "P4", "X:4", "P1 P2 P3 P4 T"},
        {"Y", 4, "R2", "X:4 Y:4", "P1 P2 P3 P4 R1 R2 T U"},
        {"P3", -1, "R2", "X:4 Y:4 P3:-1", "P1 P2 P3 P4 R1 R2 T U"},
        {"P2", 4, "R2", "X:4 Y:4 P2:4 P3:-1 T:4", "P1 P2 P3 P4 R1 R2 T U"},
        {"P1", 1, "R2", "X:4 Y:4 P2:4 P3:-1 T:4", "P2 P3 P4 R1 R2 T U"},
        {"X", 1, "R2", "Y:4 P2:4 P3:-1", "P2 P3 P4 R1 R2 T U"},
        {"X", 4, "R2", "X:4 Y:4 P2:4 P3:-1 T:4", "P2 P3 P4 R1 R2 T U"},
        {nullptr, 0, "R2", "", ""},
        {"R2", 2, "R2", "", "R2"},
        {"Y", 4, "R1", "Y:4", "R1 R2 U"},
        {"X", 4, "P4", "X:4 Y:4", "P1 P2 P3 P4 R1 R2 T U"},
    });
}

// One action evaluates T twice: X's children are T, U and M, and M,
// validated by X, passes its change to T again. T's first pass asks M, Q,
// R and Y (M is still unknown then), U's asks V (R is asked), and T's
// second pass finds M validated and every other premise asked: msgText
// stays V. Y evaluates T once more, within the margin, with
// no new question; a reset of R clears its mark and both outputs are
// evaluated again: T asks R, U finds it asked. Q validates T. After a
// reinitialisation the same action asks the same questions.
static std::vector<QmAgent> qmTwiceNet()
{
    return {
        {"X"}, {"Y"}, {"Q"}, {"R"}, {"V"},
        {"T", 100, 1, 1, "\"X\" ->85; \"M\" ->5; \"Q\" ->20; \"R\" ->20; \"Y\" ->3;"},
        {"U", 100, 1, 1, "\"X\" ->85; \"R\" ->20; \"V\" ->20;"},
        {"M", 1, 1, 1, "\"X\" ->10;"},
    };
}

TEST_F(IoQuestionTest, OutputEvaluatedTwiceInOneAction)
{
    qm_run(qmTwiceNet(), {
        {"X", 4, "V", "X:4 M:4", "Y Q R V T U M"},
        {"Y", 4, "V", "X:4 Y:4 M:4", "Y Q R V T U M"},
        {"R", 1, "R", "X:4 Y:4 M:4", "Y Q R V T U M"},
        {"Q", 4, "R", "X:4 Y:4 Q:4 T:4 M:4", "Y Q R V T U M"},
        {nullptr, 0, "R", "", ""},
        {"X", 4, "V", "X:4 M:4", "Y Q R V T U M"},
    });
}

// Premises validated automatically ('*': S1, S2), never asked (flag6 0:
// F0), not asked because they have no lists to evaluate (flag1 0: N0), and
// evaluated in question mode themselves (flag1 0 with a list: L, which
// asks K). A's validation brings T within the margin: S1 and S2 are
// validated on the way, Q, K and Q2 asked, Q2 last. K validates L, which
// brings T nearer without a new question; Q2 completes T. A reset of S1
// leaves T validated: T's question pass validates S1 again. After a
// reinitialisation, action 2 on L asks K from L's own evaluation, and T's
// next pass evaluates L again without asking K twice; action 3 on F0 and 2
// on N0 change nothing but N0's mark.
static std::vector<QmAgent> qmAutomaticNet()
{
    return {
        {"A"},
        {"S1", 1, '*'},
        {"Q"},
        {"F0", 1, 0},
        {"N0", 1, 1, 0},
        {"K"},
        {"L", 1, 1, 0, "\"K\" ->1;"},
        {"S2", 1, '*'},
        {"Q2"},
        {"T", 100, 1, 1,
         "\"A\" ->85; \"S1\" ->5; \"Q\" ->5; \"F0\" ->5; \"N0\" ->5; \"L\" ->5; \"S2\" \"Q2\" ->5; "
         "\"F0\" \"Q\" ->1;"},
    };
}

TEST_F(IoQuestionTest, AutomaticAndEvaluatedPremises)
{
    qm_run(qmAutomaticNet(), {
        {"A", 4, "Q2", "A:4 S1:4 S2:4", "Q K Q2 T"},
        {"K", 4, "Q2", "A:4 S1:4 K:4 L:4 S2:4", "Q K Q2 T"},
        {"Q2", 4, "Q2", "A:4 S1:4 K:4 L:4 S2:4 Q2:4 T:4", "Q K Q2 T"},
        {"S1", 1, "Q2", "A:4 S1:4 K:4 L:4 S2:4 Q2:4 T:4", "Q K Q2 T"},
        {nullptr, 0, "Q2", "", ""},
        {"L", 2, "K", "", "K L"},
        {"A", 4, "Q2", "A:4 S1:4 S2:4", "Q K L Q2 T"},
        {"F0", 3, "Q2", "A:4 S1:4 S2:4", "Q K L Q2 T"},
        {"N0", 2, "Q2", "A:4 S1:4 S2:4", "Q N0 K L Q2 T"},
    });
}

// The text of an output close to validation: TA (flag1 1) leaves "I would
// like to validate" and, having no premise it may ask (F, flag6 0), keeps
// it; TB (flag1 0) leaves no text but asks its premise P; TC (flag6 0)
// asks nothing. TB comes first among A's children, so TA's text is the
// last. Once TA is asked it leaves no text again: a reset of P takes TB
// down and TB's question pass asks P again; a reset of TA clears its mark,
// and when its premise F passes a change to it, it asks again.
static std::vector<QmAgent> qmTextNet()
{
    return {
        {"A"}, {"F", 1, 0}, {"G", 1, 0}, {"P"},
        {"TB", 100, 1, 0, "\"A\" ->85; \"P\" ->20;"},
        {"TA", 100, 1, 1, "\"A\" ->85; \"F\" ->20;"},
        {"TC", 100, 0, 1, "\"A\" ->85; \"G\" ->20;"},
    };
}

TEST_F(IoQuestionTest, TextOfAnOutputCloseToValidation)
{
    qm_run(qmTextNet(), {
        {"A", 4, qmWould("TA"), "A:4", "P TA"},
        {"G", 4, qmWould("TA"), "A:4 G:4 TC:4", "P TA"},
        {"P", 4, qmWould("TA"), "A:4 G:4 P:4 TB:4 TC:4", "P TA"},
        {"A", 1, qmWould("TA"), "G:4 P:4", "P TA"},
        {"A", 4, qmWould("TA"), "A:4 G:4 P:4 TB:4 TC:4", "P TA"},
        {"P", 1, "P", "A:4 G:4 TC:4", "P TA"},
        {"TA", 1, "P", "A:4 G:4 TC:4", "P"},
        {"F", 1, qmWould("TA"), "A:4 G:4 TC:4", "P TA"},
        {nullptr, 0, qmWould("TA"), "", ""},
        {"A", 4, qmWould("TA"), "A:4", "P TA"},
    });
}

// Nez conditions in question mode: N's excitation reaches its threshold
// while its condition (G1 and G2) is unknown, so the condition is
// evaluated again in question mode and asks its first unknown agent (G1,
// then G2 once G1 holds); M (condition H) comes within the margin only
// once H holds. A reset of G1 takes N down and asks G1 again. After a
// reinitialisation, action 2 on N asks G1 from the condition and A from
// N's own list; A validated then asks nothing new.
static std::vector<QmAgent> qmNezNet()
{
    return {
        {"A"}, {"G1"}, {"G2"}, {"H"},
        {"N", 100, 1, 1, "\"A\" ->100;", "\"G1\" \"G2\";"},
        {"M", 100, 1, 1, "\"A\" ->90; \"G2\" ->20;", "\"H\";"},
    };
}

TEST_F(IoQuestionTest, NezConditionsAskedInQuestionMode)
{
    qm_run(qmNezNet(), {
        {"A", 4, "G1", "A:4", "G1"},
        {"G1", 4, "G2", "A:4 G1:4", "G1 G2"},
        {"H", 4, qmWould("M"), "A:4 G1:4 H:4", "G1 G2 M"},
        {"G2", 4, qmWould("M"), "A:4 G1:4 G2:4 H:4 N:4 M:4", "G1 G2 M"},
        {"G1", 1, "G1", "A:4 G2:4 H:4 M:4", "G1 G2 M"},
        {nullptr, 0, "G1", "", ""},
        {"N", 2, "A", "", "A G1 N"},
        {"A", 4, "A", "A:4", "A G1 N"},
    });
}

// A network larger than the small cache: inputs X0 to X3 (flag1 0, no
// lists: never asked), premises P0 to P29 and outputs T0 to T9, where Tk
// holds X(k mod 4) for 85, four premises from P(3k) for 5 each, and the
// conjunction of X(k+1 mod 4) and P(3k+7) for 5. One action brings several
// outputs within the margin, each asking its premises in list order
// (those asked by an earlier output are not asked again), so one call
// goes through more records than the cache holds; the reads after every
// step send every record out through the scratch store and back.
static std::vector<QmAgent> qmLargeNet()
{
    std::vector<QmAgent> net;
    auto x = [](int k) { return "\"X" + std::to_string(k % 4) + "\""; };
    auto p = [](int k) { return "\"P" + std::to_string(k % 30) + "\""; };
    for (int k = 0; k < 4; k++)
        net.push_back({"X" + std::to_string(k), 1, 1, 0});
    for (int k = 0; k < 30; k++)
        net.push_back({"P" + std::to_string(k)});
    for (int k = 0; k < 10; k++) {
        std::string cez = x(k) + " ->85; ";
        for (int j = 0; j < 4; j++)
            cez += p(3 * k + j) + " ->5; ";
        cez += x(k + 1) + " " + p(3 * k + 7) + " ->5;";
        net.push_back({"T" + std::to_string(k), 100, 1, 1, cez});
    }
    return net;
}

TEST_F(IoQuestionTest, AskedRecordsLeaveTheCacheAndComeBack)
{
    qm_run(qmLargeNet(), {
        {"X0", 4, "P27", "X0:4", "P0 P1 P2 P3 P12 P13 P14 P15 P24 P25 P26 P27 T0 T4 T8"},
        {"X1", 4, "P29", "X0:4 X1:4",
         "P0 P1 P2 P3 P4 P5 P6 P7 P12 P13 P14 P15 P16 P17 P18 P19 P24 P25 P26 P27 P28 P29 T0 T1 T4 T5 T8 T9"},
        {"P3", 1, "P3", "X0:4 X1:4",
         "P0 P1 P2 P3 P4 P5 P6 P7 P12 P13 P14 P15 P16 P17 P18 P19 P24 P25 P26 P27 P28 P29 T0 T1 T4 T5 T8 T9"},
        {"T6", 2, "P21", "X0:4 X1:4",
         "P0 P1 P2 P3 P4 P5 P6 P7 P12 P13 P14 P15 P16 P17 P18 P19 P20 P21 P24 P25 P26 P27 P28 P29 "
         "T0 T1 T4 T5 T6 T8 T9"},
        {"X2", 4, "P22", "X0:4 X1:4 X2:4",
         "P0 P1 P2 P3 P4 P5 P6 P7 P8 P9 P10 P12 P13 P14 P15 P16 P17 P18 P19 P20 P21 P22 P24 P25 P26 P27 P28 P29 "
         "T0 T1 T2 T4 T5 T6 T8 T9"},
        {nullptr, 0, "P22", "", ""},
        {"X3", 4, "P24", "X3:4", "P9 P10 P11 P12 P21 P22 P23 P24 T3 T7"},
        {"X0", 4, "P27", "X0:4 X3:4",
         "P0 P1 P2 P3 P9 P10 P11 P12 P13 P14 P15 P16 P21 P22 P23 P24 P25 P26 P27 P28 T0 T3 T4 T7 T8"},
    });
    // The last run was through the small cache: parts the consultation
    // wrote went out to the scratch store (a premise that only got its
    // asked mark may never have been read, its mark written when the
    // record is next handed out).
    ASSERT_NE(on, nullptr);
    ASSERT_LT(on->store->residentCount, 2);
    for (const char *name : {"P16", "P28", "T8"})
        EXPECT_GT(pb_FirstBlock(on->store->scratch, qm_id(on, name)), 0) << name;
}

// Two outputs learnt from examples over the premises E0 to E7 (E6 with
// flag1 0, E7 validated automatically), their lists made by learning:
// entries weighted from the examples, Nez and Cez entries evaluated as one
// run. Used by the streams below.
static QmNet qmLearntNet()
{
    std::vector<QmAgent> agents;
    for (int k = 0; k < 8; k++)
        agents.push_back({"E" + std::to_string(k), 1, (uint8_t)(k == 7 ? '*' : 1), (uint8_t)(k == 6 ? 0 : 1)});
    agents.push_back({"O1"});
    agents.push_back({"O2", 30});
    std::vector<QmExample> examples;
    for (int i = 0; i < 16; i++) {
        QmExample e;
        for (int k : {i % 8, (3 * i + 1) % 8, (5 * i + 2) % 8})
            if (std::find(e.observed.begin(), e.observed.end(), "E" + std::to_string(k)) == e.observed.end())
                e.observed.push_back("E" + std::to_string(k));
        if (i % 2 == 0)
            e.targets.push_back("O1");
        if (i % 3 != 1)
            e.targets.push_back("O2");
        if (e.targets.empty())
            e.targets.push_back("O1");
        examples.push_back(e);
    }
    return QmNet(agents, examples);
}

// Streams of any action on any agent of each network above, with
// reinitialisations now and then: the index and the walk of every entry
// leave the same variable parts, states and msgText after every step, and
// the streams do go through question mode (msgText changes, with several
// texts).
TEST_F(IoQuestionTest, ActionStreamsAgree)
{
    const QmNet nets[] = {qmSharedNet(), qmConjunctionNet(), qmTwiceNet(), qmAutomaticNet(),
                          qmTextNet(),   qmNezNet(),         qmLargeNet(),  qmLearntNet()};
    for (size_t n = 0; n < sizeof nets / sizeof nets[0]; n++) {
        int changes = 0, texts = 0;
        qm_stream(nets[n], 7919u * (uint32_t)(n + 1), 200, &changes, &texts);
        if (HasFatalFailure())
            return;
        EXPECT_GT(changes, 0) << "network " << n;
        EXPECT_GT(texts, 2) << "network " << n;
    }
    // The last network's outputs were learnt, from 11 examples each: O1
    // from the 8 even ones and 1, 7 and 13 (no other target), O2 from all
    // but 1, 4, 7, 10 and 13.
    for (const char *name : {"O1", "O2"}) {
        PxRecord *r = nullptr;
        ASSERT_EQ(pb_GetPyxo(on, qm_id(on, name), &r, 0), 0) << name;
        EXPECT_EQ(r->examples, 11) << name;
        EXPECT_GT(r->cezCount, 0) << name;
        pb_StorePyxo(on, qm_id(on, name), r, 0);
    }
}
