// Consultation engine and user actions: scripted consultations on small
// networks (states and msgText after every step, as tables), confirmation
// texts, categories of a numeric value, refused arguments, and a long chain
// of agents that propagation walks without recursion.
#include <gtest/gtest.h>

#include "learn_test.h"

#include "hcpxindex.h"

#include <map>
#include <utility>

namespace {

const std::string kAskT = "\nI would like to validate\r\nT";
const std::string kAskT2 = "\nI would like to validate\r\nT2";
const std::string kInhValA = "\r\nA\n-> INACTIVATION OF A VALIDATED PYXALON\n"
                             "Do you want to confirm this inactivation (Yes/No)";
const std::string kActValT2 = "\r\nT2\n-> ACTIVATION OF A VALIDATED PYXALON\n"
                              "Do you want to confirm this activation (Yes/No)";
const std::string kActInhT2 = "\r\nT2\n-> ACTIVATION OF A INHIBITED PYXALON\n"
                              "Do you want to confirm this activation (Yes/No)";

// One step of a consultation: an action on an agent, then the states of
// the listed agents and the whole msgText.
struct IoStep {
    const char *agent;
    short action;
    std::vector<std::pair<const char *, int>> states;
    std::string msg;
};

} // namespace

class IoEngineTest : public LearnTest {
  protected:
    void SetUp() override
    {
        LearnTest::SetUp();
        reopen(HM_OPEN_UPDATE | HM_OPEN_LARGE);
    }
    int32_t io_make(const std::string &name)
    {
        int32_t id = 0;
        EXPECT_EQ(hc_hmCreatePx(m, name.c_str(), &id), 0) << name;
        return id;
    }
    void io_threshold(const std::string &name, double d, uint8_t flag6 = 1)
    {
        onRecord(idOf(name), [&](PxRecord **r) {
            (*r)->exThreshold = d;
            (*r)->flag6 = flag6;
            return (short)0;
        });
    }
    int io_state(const std::string &name)
    {
        int16_t s = 99;
        EXPECT_EQ(hc_ioGetPxState(m, idOf(name), &s), 0) << name;
        return s;
    }
    void io_run(const std::vector<IoStep> &script)
    {
        for (size_t i = 0; i < script.size(); i++) {
            const IoStep &s = script[i];
            ASSERT_EQ(hc_ioSetPxAction(m, idOf(s.agent), s.action), 0) << "step " << i;
            for (const auto &[name, state] : s.states)
                EXPECT_EQ(io_state(name), state) << "step " << i << " agent " << name;
            EXPECT_EQ(msg(), s.msg) << "step " << i;
        }
    }
};

// Incremental evaluation: T = "A" 85 + "Q" 20 against 100; N holds when T
// does (threshold 0). A brings T within the margin (20), so T asks to be
// validated; Q completes it and N follows; inhibiting A with confirmation
// leaves the text and takes T back to unknown; resetting A clears it.
TEST_F(IoEngineTest, ScriptedIncrementalConsultation)
{
    io_make("A");
    io_make("Q");
    io_make("T");
    io_make("N");
    ASSERT_EQ(hc_ioUpdatePx(m, idOf("T"), HC_PART_CEZ, "\"A\" ->85; \"Q\" ->20;"), 0);
    ASSERT_EQ(hc_ioUpdatePx(m, idOf("N"), HC_PART_NEZ, "\"T\";"), 0);
    io_threshold("T", 100);
    io_threshold("N", 0);
    io_run({
        {"A", 4, {{"A", 4}, {"Q", 0}, {"T", 0}, {"N", 0}}, kAskT},
        {"Q", 4, {{"A", 4}, {"Q", 4}, {"T", 4}, {"N", 4}}, kAskT},
        {"A", -2, {{"A", -1}, {"Q", 4}, {"T", 0}, {"N", 4}}, kInhValA},
        {"A", 1, {{"A", 0}, {"Q", 4}, {"T", 0}, {"N", 4}}, kInhValA},
        {"A", -1, {{"A", -1}, {"T", 0}}, kInhValA},
        {"A", 4, {{"A", -1}, {"T", 0}}, kInhValA},
    });
    RecordCopy t = record(idOf("T"));
    EXPECT_DOUBLE_EQ(t.at<double>(t.head.varOffset + HC_VAR_EXCITATION), 20.0);
    EXPECT_EQ(t.bytes[t.head.varOffset + HC_VAR_ASKED], 1);
}

// Full evaluation (model parameter 49 set): close to validation, T2's
// premises are evaluated in question mode and S, marked '*', is validated
// automatically; forced inhibition of A takes T2 down; actions 5 and -1
// on T2 show the confirmation texts and the actions that change nothing.
TEST_F(IoEngineTest, ScriptedFullConsultation)
{
    io_make("A");
    io_make("S");
    io_make("T2");
    ASSERT_EQ(hc_ioUpdatePx(m, idOf("T2"), HC_PART_CEZ, "\"A\" ->85; \"S\" ->20;"), 0);
    io_threshold("T2", 100);
    io_threshold("S", 1, '*');
    m->optParam49 = 1;
    io_run({
        {"A", 4, {{"A", 4}, {"S", 4}, {"T2", 4}}, kAskT2},
        {"A", -3, {{"A", -1}, {"S", 4}, {"T2", 0}}, kAskT2},
        {"T2", 5, {{"T2", 4}}, kAskT2},
        {"T2", 5, {{"T2", 4}}, kActValT2},
        {"T2", -1, {{"T2", 4}}, kActValT2},
        {"T2", -3, {{"T2", -1}}, kActValT2},
        {"T2", 4, {{"T2", -1}}, kActValT2},
        {"T2", 5, {{"T2", 4}}, kActInhT2},
    });
}

// The variable part of T = "A" "B" ->50; "C" ->30 in the large layout:
// 72 bytes, entry 0's 8 bytes and its two items' 2 bytes each (offsets 72
// to 83), then entry 1's 8 bytes and its item's 2 (84 to 93). Each step
// leaves the entry's contribution and state and the item states there.
TEST_F(IoEngineTest, VariablePartKeepsEntryAndItemStates)
{
    for (const char *n : {"A", "B", "C", "T"})
        io_make(n);
    ASSERT_EQ(hc_ioUpdatePx(m, idOf("T"), HC_PART_CEZ, "\"A\" \"B\" ->50; \"C\" ->30;"), 0);
    io_threshold("T", 100);
    m->optParam49 = 1; // full evaluation: every entry each time
    struct {
        const char *agent;
        short action;
        float contribution0;
        int entry0, itemA, itemB;
        float contribution1;
        int entry1, itemC;
    } steps[] = {
        {"A", 4, 0.0f, 0, 4, 0, 0.0f, 0, 0},  // B unknown: entry 0 stops there
        {"B", 4, 50.0f, 4, 4, 4, 0.0f, 0, 0}, // C still unknown
        {"C", -3, 50.0f, 4, 4, 4, 0.0f, -1, -1},
        {"C", 1, 50.0f, 4, 4, 4, 0.0f, 0, 0},
        {"C", 4, 50.0f, 4, 4, 4, 30.0f, 4, 4},
        {"A", -3, 50.0f, -1, -1, 4, 30.0f, 4, 4}, // the full procedure only adds
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; i++) {
        const auto &st = steps[i];
        ASSERT_EQ(hc_ioSetPxAction(m, idOf(st.agent), st.action), 0) << i;
        RecordCopy t = record(idOf("T"));
        long v = t.head.varOffset;
        ASSERT_EQ(t.head.usedSize - v, 94) << i;
        EXPECT_EQ(t.at<float>(v + 72), st.contribution0) << i;
        EXPECT_EQ((int8_t)t.bytes[v + 76], st.entry0) << i;
        EXPECT_EQ((int8_t)t.bytes[v + 81], st.itemA) << i;
        EXPECT_EQ((int8_t)t.bytes[v + 83], st.itemB) << i;
        EXPECT_EQ(t.at<float>(v + 84), st.contribution1) << i;
        EXPECT_EQ((int8_t)t.bytes[v + 88], st.entry1) << i;
        EXPECT_EQ((int8_t)t.bytes[v + 93], st.itemC) << i;
    }
    // The accessors read entry 1's weight from its own slot: its state byte
    // (4) makes the contribution replace the entry's weight.
    PxEzCx cx{};
    ASSERT_EQ(hc_ioGetPxEzCx(m, idOf("T"), 0, 1, &cx), 0);
    EXPECT_EQ(cx.largeWeight, 30.0);
    EXPECT_EQ(cx.weight, 30.0);
}

// Validating V, whose one Nez entry is P, not Q, R, not S, W, not X, brings
// the agents of the entry in line with it, each by its own action: P
// unknown is validated, Q unknown inhibited, R inhibited forced to
// validated, S validated forced to inhibited; W validated and X inhibited
// stay as they are.
TEST_F(IoEngineTest, NezConsequencesChangeTheNamedAgents)
{
    for (const char *n : {"P", "Q", "R", "S", "W", "X", "V"})
        io_make(n);
    ASSERT_EQ(hc_ioUpdatePx(m, idOf("V"), HC_PART_NEZ, "\"P\" !\"Q\" \"R\" !\"S\" \"W\" !\"X\";"), 0);
    for (const char *n : {"P", "Q", "R", "S", "W", "X"})
        io_threshold(n, 1);
    io_threshold("V", 1000);
    const std::pair<const char *, short> before[] = {{"R", -3}, {"S", 4}, {"W", 4}, {"X", -3}};
    for (const auto &[name, action] : before)
        ASSERT_EQ(hc_ioSetPxAction(m, idOf(name), action), 0) << name;
    ASSERT_EQ(io_state("V"), 0);
    ASSERT_EQ(hc_ioSetPxAction(m, idOf("V"), 4), 0);
    const std::pair<const char *, int> after[] = {{"V", 4}, {"P", 4}, {"Q", -1}, {"R", 4},
                                                  {"S", -1}, {"W", 4}, {"X", -1}};
    for (const auto &[name, state] : after)
        EXPECT_EQ(io_state(name), state) << name;
    // Each changed agent carries the mark of a user action; W and X were
    // not touched again, so they keep the mark of their own setting.
    for (const char *n : {"P", "Q", "R", "S"})
        EXPECT_EQ(record(idOf(n)).bytes[record(idOf(n)).head.varOffset + HC_VAR_ACTION_MARK], 16) << n;
    RecordCopy v = record(idOf("V"));
    EXPECT_EQ(v.bytes[v.head.varOffset + HC_VAR_NOTIFYING], 0);
}

// The Nez threshold decides whether a learnt agent's Nez list counts: L,
// learnt from 3 examples of P2, validated while the threshold is 50 leaves
// P2 alone; with the threshold at 2 the same validation validates P2.
TEST_F(IoEngineTest, NezThresholdDecidesTheConsequencesOnAnotherAgent)
{
    int32_t l = io_make("L"), p2 = io_make("P2");
    const int32_t targets[] = {l, 0}, observed[] = {p2, 0};
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(hc_hmAddEx(m, targets, observed), 0);
    RecordCopy r = record(l);
    ASSERT_EQ(r.head.nezCount, 1);
    ASSERT_EQ(r.head.examples, 3);
    ASSERT_EQ(m->nezThreshold, 50);
    ASSERT_EQ(hc_ioSetPxAction(m, l, 4), 0);
    EXPECT_EQ(io_state("L"), 4);
    EXPECT_EQ(io_state("P2"), 0);
    r = record(l);
    EXPECT_EQ((int8_t)r.bytes[r.head.varOffset + HC_VAR_NEZ_STATE], 4); // taken as satisfied
    ASSERT_EQ(hc_ioSetPxAction(m, l, 1), 0);
    ASSERT_EQ(hc_hmSetNezThr(m, 2), 0);
    ASSERT_EQ(hc_ioSetPxAction(m, l, 4), 0);
    EXPECT_EQ(io_state("L"), 4);
    EXPECT_EQ(io_state("P2"), 4);
}

// The excitation threshold in the large layout decides every agent's state
// from its excitation at once: A (50, condition holds), B (-50) and C (10,
// condition holds) against 40, 60 and 5; a free id on the way is skipped.
// In the normal layout only the value is stored.
TEST_F(IoEngineTest, ExcitationThresholdDecidesEveryAgent)
{
    const std::pair<const char *, double> agents[] = {{"A", 50}, {"gone", 0}, {"B", -50}, {"C", 10}};
    for (const auto &[name, exc] : agents) {
        io_make(name);
        onRecord(idOf(name), [&](PxRecord **rec) {
            uint8_t *var = reinterpret_cast<uint8_t *>(*rec) + (*rec)->varOffset;
            memcpy(var + HC_VAR_EXCITATION, &exc, sizeof exc);
            var[HC_VAR_NEZ_STATE] = exc > 0 ? 4 : 0;
            return (short)0;
        });
    }
    ASSERT_EQ(io_DestroyPx(m, idOf("gone")), 0);
    struct {
        double threshold;
        int a, b, c;
    } rows[] = {{40, 4, -1, 0}, {60, 0, 0, 0}, {5, 4, -1, 4}};
    for (const auto &row : rows) {
        ASSERT_EQ(hc_hmSetExcThr(m, row.threshold), 0);
        EXPECT_EQ(m->excThreshold, row.threshold);
        EXPECT_EQ(io_state("A"), row.a) << row.threshold;
        EXPECT_EQ(io_state("B"), row.b) << row.threshold;
        EXPECT_EQ(io_state("C"), row.c) << row.threshold;
    }
    EXPECT_EQ(hc_hmSetExcThr(nullptr, 1), -1);
    EXPECT_EQ(error().code, HC_ERR_NULL_ARG);
    hc_ResetError();

    reopen(HM_OPEN_UPDATE);
    onRecord(idOf("A"), [&](PxRecord **rec) {
        uint8_t *var = reinterpret_cast<uint8_t *>(*rec) + (*rec)->varOffset;
        const double exc = 50;
        memcpy(var + HC_VAR_EXCITATION, &exc, sizeof exc);
        var[HC_VAR_NEZ_STATE] = 4;
        var[HC_VAR_PX_STATE] = 0;
        return (short)0;
    });
    ASSERT_EQ(hc_hmSetExcThr(m, 40), 0);
    EXPECT_EQ(m->excThreshold, 40.0);
    EXPECT_EQ(io_state("A"), 0);
}

// The state decision against the agent's threshold (its own, else the
// model's, else the record's): a threshold of 0 never inhibits through the
// excitation, and validates as soon as the condition holds with an
// excitation of at least 0; a "->" condition (9) validates at any level.
TEST_F(IoEngineTest, StateDecisionTable)
{
    int32_t a = io_make("A");
    struct {
        double own, model, record, excitation;
        int nez, state;
    } rows[] = {
        {0, 0, 0, -1e9, 0, 0},  {0, 0, 0, 0, 4, 4},     {0, 0, 0, -0.5, 4, 0},  {0, 0, 0, -5, -1, 0},
        {0, 0, 10, 10, 4, 4},   {0, 0, 10, 9.9, 4, 0},  {0, 0, 10, -10, 0, -1}, {0, 0, 10, 0, -1, -1},
        {0, 20, 10, 15, 4, 0},  {0, 20, 10, -20, 4, -1}, {5, 20, 10, 6, 4, 4},  {5, 20, 10, -3, 9, 4},
        {0, 0, 10, 50, 0, 0},   {0, 0, 10, 50, 127, 0},
    };
    for (const auto &row : rows) {
        m->excThreshold = row.model;
        short got = 99;
        onRecord(a, [&](PxRecord **rec) {
            (*rec)->exThreshold = row.record;
            uint8_t *var = reinterpret_cast<uint8_t *>(*rec) + (*rec)->varOffset;
            memcpy(var + HC_VAR_PX_EXC_THRESHOLD, &row.own, 8);
            memcpy(var + HC_VAR_EXCITATION, &row.excitation, 8);
            var[HC_VAR_NEZ_STATE] = (uint8_t)(int8_t)row.nez;
            got = io_DecideState(m, *rec);
            return (short)0;
        });
        EXPECT_EQ(got, row.state) << row.own << " " << row.model << " " << row.record << " " << row.excitation
                                  << " " << row.nez;
        EXPECT_EQ(io_state("A"), row.state);
    }
    m->excThreshold = 0;
}

// A question left for a premise that the user must answer: its name is the
// whole msgText, and it is asked once only.
TEST_F(IoEngineTest, QuestionModeAsksPremise)
{
    io_make("A");
    io_make("Q");
    io_make("T");
    ASSERT_EQ(hc_ioUpdatePx(m, idOf("T"), HC_PART_CEZ, "\"A\" ->85; \"Q\" ->20;"), 0);
    io_threshold("T", 100);
    m->optParam49 = 1;
    io_run({{"A", 4, {{"A", 4}, {"Q", 0}, {"T", 0}}, "Q"}});
    RecordCopy q = record(idOf("Q"));
    EXPECT_EQ(q.bytes[q.head.varOffset + HC_VAR_ASKED], 1);
    // Action 2 on an agent asked before does nothing.
    ASSERT_EQ(hc_ioSetPxAction(m, idOf("Q"), 2), 0);
    EXPECT_EQ(io_state("Q"), 0);
}

TEST_F(IoEngineTest, RefusedArguments)
{
    int32_t a = io_make("A");
    struct {
        int32_t id;
        short action;
        long detail;
    } cases[] = {{a, 0, 1}, {a, 7, 1}, {a, -4, 1}, {0, 4, 0}, {a + 1, 4, 0}};
    for (const auto &c : cases) {
        hc_ResetError();
        EXPECT_EQ(hc_ioSetPxAction(m, c.id, c.action), -1);
        EXPECT_EQ(error().code, HC_ERR_RANGE);
        EXPECT_EQ(error().detail, c.detail);
    }
    hc_ResetError();
    EXPECT_EQ(hc_ioSetPxAction(nullptr, 1, 4), -1);
    hc_ResetError();
    // flag6 0: never asked.
    io_threshold("A", 1, 0);
    EXPECT_EQ(hc_ioSetPxAction(m, a, 3), 0);
    RecordCopy r = record(a);
    EXPECT_EQ(r.bytes[r.head.varOffset + HC_VAR_ASKED], 0);
    uint32_t v = 0;
    EXPECT_EQ(hc_GetVerCGTH(&v), 0);
    EXPECT_EQ(v, 0x02010801u);
    EXPECT_EQ(hc_GetVerCGTH(nullptr), -1);
    hc_ResetError();
}

// Categories between MIN_AGE 0 and MAX_AGE 100 in CAT_AGE 4 steps of 25:
// 30 falls in 2, 120 in the last one, 0 in the first.
TEST_F(IoEngineTest, CategoryOfValue)
{
    const std::pair<const char *, double> values[] = {{"MIN_AGE", 0}, {"MAX_AGE", 100}, {"CAT_AGE", 4}};
    for (const auto &[name, value] : values) {
        int32_t id = io_make(name);
        onRecord(id, [&](PxRecord **r) {
            (*r)->value = value;
            return (short)0;
        });
    }
    for (int i = 1; i <= 4; i++)
        io_make(std::to_string(i) + ":AGE");
    struct {
        double value;
        const char *validated;
    } cases[] = {{30, "2:AGE"}, {120, "4:AGE"}, {0, "1:AGE"}, {75, "3:AGE"}};
    for (const auto &c : cases) {
        for (int i = 1; i <= 4; i++)
            ASSERT_EQ(hc_ioSetPxAction(m, idOf(std::to_string(i) + ":AGE"), 1), 0);
        ASSERT_EQ(io_execute_category(m, "AGE", c.value), 0) << c.value;
        EXPECT_EQ(m->catCount, 4);
        for (int i = 1; i <= 4; i++) {
            std::string n = std::to_string(i) + ":AGE";
            EXPECT_EQ(io_state(n), n == c.validated ? 4 : 0) << c.value << " " << n;
        }
    }
    // No category agent of that name.
    EXPECT_EQ(io_execute_category(m, "WEIGHT", 3), 2);
    hc_ResetError();
}

// A chain of agents each holding on the previous one (and a cycle back to
// the first): validating the first reaches the last through propagation
// on the explicit stack, and inhibiting it takes the whole chain back to unknown.
TEST_F(IoEngineTest, LongChainAndCycle)
{
    const int n = 2000;
    std::vector<int32_t> ids;
    for (int i = 0; i < n; i++)
        ids.push_back(io_make("P" + std::to_string(i)));
    for (int i = 1; i < n; i++)
        ASSERT_EQ(hc_ioUpdatePx(m, ids[i], HC_PART_CEZ, ("\"P" + std::to_string(i - 1) + "\" ->100;").c_str()), 0);
    ASSERT_EQ(hc_ioUpdatePx(m, ids[0], HC_PART_CEZ, ("\"P" + std::to_string(n - 1) + "\" ->100;").c_str()), 0);
    for (int i = 0; i < n; i++)
        io_threshold("P" + std::to_string(i), 100);
    ASSERT_EQ(hc_ioSetPxAction(m, ids[0], 4), 0);
    EXPECT_EQ(io_state("P" + std::to_string(n - 1)), 4);
    EXPECT_EQ(io_state("P1000"), 4);
    ASSERT_EQ(hc_ioSetPxAction(m, ids[0], -3), 0);
    EXPECT_EQ(io_state("P" + std::to_string(n - 1)), 0);
    EXPECT_EQ(io_state("P1"), 0);
    EXPECT_EQ(io_state("P0"), -1);
}

// Question mode evaluates a premise that has lists of its own in place, so
// a chain Z1 <- Z2 <- ... asked about from its top nests one evaluation per
// agent: 60 levels run (nothing is known, every state stays 0), 100 levels
// stop at the nesting limit with code 67 instead of running the machine
// stack out, and no agent is left marked as being evaluated.
TEST_F(IoEngineTest, QuestionModeNestingIsLimited)
{
    m->optParam49 = 1;
    const struct {
        int length;
        short result;
    } cases[] = {{60, 0}, {100, -1}};
    for (const auto &c : cases) {
        std::string prefix = "Z" + std::to_string(c.length) + "_";
        std::vector<int32_t> ids;
        for (int i = 0; i < c.length; i++) {
            ids.push_back(io_make(prefix + std::to_string(i)));
            onRecord(ids.back(), [](PxRecord **r) {
                (*r)->flag1 = 0; // evaluated in place, not asked
                return (short)0;
            });
            if (i > 0) {
                ASSERT_EQ(hc_ioUpdatePx(m, ids[i], HC_PART_CEZ, ("\"" + prefix + std::to_string(i - 1) + "\";").c_str()),
                          0);
            }
        }
        hc_ResetError();
        EXPECT_EQ(hc_ioSetPxAction(m, ids.back(), 2), c.result) << c.length;
        EXPECT_EQ(error().code, c.result == 0 ? 0 : HC_ERR_RANGE) << c.length;
        hc_ResetError();
        for (int32_t id : ids) {
            RecordCopy r = record(id);
            EXPECT_EQ(r.bytes[r.head.varOffset + HC_VAR_EVALUATING], 0) << id;
            EXPECT_EQ(io_state(prefix + std::to_string(id - ids[0])), 0) << id;
        }
    }
}

// Once a change has been passed to a child, the model is marked as in
// propagation and question mode evaluates close agents once more in
// question mode: down a chain of premises that doubles the work at every
// level. A chain of 40 (about 2^40 evaluations) ends with code 67 when the
// call's evaluations run out, and leaves no agent marked as being
// evaluated; the mark is the model's, so a fresh model runs the same chain
// without it. Every agent keeps the threshold 1 of a new agent, within the
// margin of 20 of its excitation 0.
TEST_F(IoEngineTest, QuestionModeWorkIsBounded)
{
    m->optParam49 = 1;
    auto build = [&](ModelHandle *model) {
        std::vector<int32_t> ids;
        for (int i = 0; i < 40; i++) {
            int32_t id = 0;
            EXPECT_EQ(hc_hmCreatePx(model, ("Y" + std::to_string(i)).c_str(), &id), 0);
            ids.push_back(id);
            PxRecord *r = nullptr;
            EXPECT_EQ(pb_GetPyxo(model, id, &r, 1), 0);
            r->flag1 = 0;
            pb_StorePyxo(model, id, r, 1);
            if (i > 0) {
                EXPECT_EQ(hc_ioUpdatePx(model, id, HC_PART_CEZ, ("\"Y" + std::to_string(i - 1) + "\";").c_str()), 0);
            }
        }
        return ids;
    };
    std::vector<int32_t> ids = build(m);
    ASSERT_EQ(m->inPropagation, 0);
    // A propagation elsewhere in the model: S validated passes it to S2.
    io_make("S");
    io_make("S2");
    ASSERT_EQ(hc_ioUpdatePx(m, idOf("S2"), HC_PART_CEZ, "\"S\" ->10;"), 0);
    ASSERT_EQ(hc_ioSetPxAction(m, idOf("S"), 4), 0);
    EXPECT_EQ(m->inPropagation, 1);

    // A second model opened beside it is not affected by the mark.
    std::string other = dir + "/other";
    ModelHandle *fresh = nullptr;
    ASSERT_EQ(hc_hmModelCreate(&fresh, other.c_str(), nullptr), 0);
    ASSERT_EQ(hc_hmModelClose(fresh), 0);
    ASSERT_EQ(hc_hmModelOpen(&fresh, other.c_str(), nullptr, HM_OPEN_UPDATE | HM_OPEN_LARGE, HM_SESSION_SLOTS,
                             HM_SESSION_RESIDENT),
              0);
    fresh->optParam49 = 1;
    std::vector<int32_t> freshIds = build(fresh);
    EXPECT_EQ(hc_ioSetPxAction(fresh, freshIds.back(), 2), 0);
    EXPECT_EQ(hc_hmModelClose(fresh), 0);

    hc_ResetError();
    EXPECT_EQ(hc_ioSetPxAction(m, ids.back(), 2), -1);
    EXPECT_EQ(error().code, HC_ERR_RANGE);
    hc_ResetError();
    for (int32_t id : ids) {
        RecordCopy r = record(id);
        EXPECT_EQ(r.bytes[r.head.varOffset + HC_VAR_EVALUATING], 0) << id;
    }
    // The next call has a fresh count: a plain action still works.
    EXPECT_EQ(hc_ioSetPxAction(m, ids[0], 4), 0);
}

// Winners of an entry: the most excited agent, the last entry for 0 and
// for a number beyond the count, 12 when none is excited, the name cut to
// the buffer; thresholds and certainties set by name.
TEST_F(IoEngineTest, WinnersAndSettingsByName)
{
    io_make("A");
    io_make("Bee");
    io_make("T");
    ASSERT_EQ(hc_ioUpdatePx(m, idOf("T"), HC_PART_CEZ, "\"A\"; \"A\" \"Bee\";"), 0);
    char out[16] = "x";
    EXPECT_EQ(io_get_cez_winner(m, "T", 0, out, sizeof out), 12);
    ASSERT_EQ(hc_ioSetPxAction(m, idOf("Bee"), 4), 0);
    EXPECT_EQ(io_get_cez_winner(m, "T", 0, out, sizeof out), 0);
    EXPECT_STREQ(out, "Bee");
    EXPECT_EQ(io_get_cez_winner(m, "T", 9, out, 3), 0);
    EXPECT_STREQ(out, "B");
    EXPECT_EQ(io_get_cez_winner(m, "T", 1, out, sizeof out), 12);
    EXPECT_EQ(io_get_nez_winner(m, "T", 1, out, sizeof out), -1);
    EXPECT_EQ(error().code, HC_ERR_RANGE);
    EXPECT_EQ(error().detail, 0);
    hc_ResetError();
    // Nez entries: 0 is the last one; nobody excited there gives 12.
    io_make("N");
    ASSERT_EQ(hc_ioUpdatePx(m, idOf("N"), HC_PART_NEZ, "\"Bee\" \"A\"; \"A\";"), 0);
    // Naming Bee in a list cleared its run-time part: validated again.
    ASSERT_EQ(hc_ioSetPxAction(m, idOf("Bee"), 4), 0);
    EXPECT_EQ(io_get_nez_winner(m, "N", 0, out, sizeof out), 12);
    EXPECT_EQ(io_get_nez_winner(m, "N", 1, out, sizeof out), 0);
    EXPECT_STREQ(out, "Bee");
    EXPECT_EQ(io_get_cez_winner(m, "T", 1, nullptr, 4), -1);
    hc_ResetError();
    EXPECT_EQ(io_get_cez_winner(m, "nobody", 1, out, sizeof out), -1);
    EXPECT_EQ(error().code, HC_ERR_UNKNOWN_NAME);
    hc_ResetError();

    // A's own threshold of 0.5 and certainty: set by name, with propagation.
    EXPECT_EQ(io_set_et(m, "A", 0.5), 0);
    RecordCopy a = record(idOf("A"));
    EXPECT_EQ(a.at<double>(a.head.varOffset + HC_VAR_PX_EXC_THRESHOLD), 0.5);
    EXPECT_EQ(io_set_modulation_et(m, "A", 40), 0);
    a = record(idOf("A"));
    EXPECT_EQ(a.at<double>(a.head.varOffset + HC_VAR_MODULATION), 40.0);
    EXPECT_EQ(a.at<double>(a.head.varOffset + HC_VAR_PX_EXC_THRESHOLD), 40.0);
    EXPECT_EQ(io_set_modulation(m, "nobody", 1), 12);
    hc_ResetError();
}

// Every agent's variable part (from varOffset to usedSize) and msgText.
struct IoSnapshot {
    std::vector<std::vector<uint8_t>> parts;
    std::string msg;
    bool operator==(const IoSnapshot &o) const { return parts == o.parts && msg == o.msg; }
};

class IoIndexTest : public IoEngineTest {
  protected:
    static constexpr int kInputs = 40;
    std::string io_x(int i) { return "X" + std::to_string(i); }
    // T: one entry per input, a conjunction, negated items; U: a few
    // inputs and T. Both evaluated by the full procedure.
    void io_network()
    {
        for (int i = 0; i < kInputs; i++)
            io_make(io_x(i));
        io_make("T");
        io_make("U");
        std::string t;
        for (int i = 0; i < kInputs; i++)
            t += "\"" + io_x(i) + "\" ->" + std::to_string(3 + (i * 7) % 23) + "." + std::to_string(i % 4) + "; ";
        t += "\"X3\" \"X5\" ->15; !\"X8\" ->11; \"X9\" !\"X10\" ->7;";
        ASSERT_EQ(hc_ioUpdatePx(m, idOf("T"), HC_PART_CEZ, t.c_str()), 0);
        ASSERT_EQ(hc_ioUpdatePx(m, idOf("U"), HC_PART_CEZ, "\"X30\" ->25; \"T\" ->40; \"X2\" \"X31\" ->20;"), 0);
        io_threshold("T", 60);
        io_threshold("U", 60);
        m->optParam49 = 1;
    }
    IoSnapshot io_snapshot()
    {
        IoSnapshot s;
        for (int32_t id = 1; id <= m->maxPxId; id++) {
            RecordCopy r = record(id);
            if (r.bytes.empty() || r.head.usedSize <= r.head.varOffset)
                s.parts.emplace_back();
            else
                s.parts.emplace_back(r.bytes.begin() + r.head.varOffset, r.bytes.begin() + r.head.usedSize);
        }
        s.msg = msg();
        return s;
    }
    // Rows of a fixed stream of actions (validate or force inhibition of an
    // input), the model's variable parts made fresh before each row; the
    // snapshot after every action.
    std::vector<IoSnapshot> io_rows(int rows)
    {
        std::vector<IoSnapshot> out;
        uint32_t x = 12345;
        for (int r = 0; r < rows; r++) {
            EXPECT_EQ(hc_hmReinitAllPx(m), 0);
            m->msgText[0] = '\0';
            for (int k = 0; k < 5; k++) {
                x = x * 1103515245u + 12345u;
                int input = (int)((x >> 8) % kInputs);
                short action = (x >> 20) % 5 == 0 ? -3 : 4;
                EXPECT_EQ(hc_ioSetPxAction(m, idOf(io_x(input)), action), 0) << r << " " << k;
                out.push_back(io_snapshot());
            }
        }
        return out;
    }
    // The rows with the index, then by the walk of every entry: the same
    // snapshots, and the index was made and used.
    void io_sameAsWalk(int rows)
    {
        long builtBefore = hc_PxIndexGetCounts(m).built;
        std::vector<IoSnapshot> indexed = io_rows(rows);
        EXPECT_GT(hc_PxIndexGetCounts(m).built, builtBefore);
        hc_PxIndexEnable(0);
        std::vector<IoSnapshot> walked = io_rows(rows);
        hc_PxIndexEnable(1);
        ASSERT_EQ(indexed.size(), walked.size());
        for (size_t i = 0; i < indexed.size(); i++) {
            EXPECT_EQ(indexed[i].msg, walked[i].msg) << "step " << i;
            for (size_t a = 0; a < indexed[i].parts.size(); a++)
                EXPECT_EQ(indexed[i].parts[a], walked[i].parts[a]) << "step " << i << " agent " << a + 1;
        }
    }
};

// The full procedure visiting only the entries that the agents with a
// state can excite gives every agent's variable part (states, excitation,
// entry contributions and item states) and msgText as the walk of every
// entry does, row after row.
TEST_F(IoIndexTest, IndexedFullEvaluationEqualsTheWalkOfEveryEntry)
{
    io_network();
    io_sameAsWalk(30);
    // Some rows end with T or U validated: the check is not a trivial one.
    bool validated = false;
    for (const IoSnapshot &s : io_rows(30))
        for (const char *name : {"T", "U"}) {
            const std::vector<uint8_t> &p = s.parts[(size_t)idOf(name) - 1];
            validated = validated || (int8_t)p[HC_VAR_PX_STATE] == 4;
        }
    EXPECT_TRUE(validated);
}

// After the model's lists change (a Nez list given to T), the index is
// made again from the new lists; after a failed save whose rollback puts
// variable parts back, every agent counts as touched (the walk of every
// entry) until the next reinitialisation; both agree with the walk.
TEST_F(IoIndexTest, IndexFollowsAnUpdateAndARollback)
{
    io_network();
    io_sameAsWalk(5);
    long built = hc_PxIndexGetCounts(m).built;
    ASSERT_EQ(hc_ioUpdatePx(m, idOf("T"), HC_PART_NEZ, "\"X1\"; \"X2\";"), 0);
    io_sameAsWalk(10);
    EXPECT_GT(hc_PxIndexGetCounts(m).built, built);

    // A name whose label names no agent makes the replacement of T fail
    // after part of it was done: the save puts T back.
    int32_t Z = 0;
    ASSERT_EQ(hc_hmCreatePx(m, "Z", &Z), 0);
    LabelRecord z = labelOf("Z");
    z.pxId = 1000000;
    ASSERT_EQ(ecrire_label(m, &z, labelNoOf("Z")), 0);
    int32_t T = idOf("T");
    ASSERT_EQ(hc_ioSetPxAction(m, idOf("X0"), 4), 0);
    RecordCopy before = record(T);
    EXPECT_EQ(io_SavePx(m, "\"T\";", "", "", "", "\"X0\" ->5; \"Z\" ->5;", "", nullptr, 0, KB_STATE_REPLACE, T), -1);
    EXPECT_EQ(record(T).bytes, before.bytes);
    EXPECT_EQ(hc_PxIndexGetCounts(m).touched, -1);
    ASSERT_EQ(hc_hmReinitAllPx(m), 0);
    EXPECT_EQ(hc_PxIndexGetCounts(m).touched, 0);
    io_sameAsWalk(5);
}
