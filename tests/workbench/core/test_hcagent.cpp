// Agent accessors over records built through the agent store of a new model.
#include "agent_fixture.h"
#include "core_test_env.h"
#include "hcagent.h"
#include "hcerror.h"
#include "hchandle.h"
#include "hcstore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace agent_fixture;

namespace {

// Exercises the agent accessors against one small model that SetUp builds on disk for each test.
// Six agents are created first and then three get fuller records, so the lists of fever can refer
// to the other ids. Tests read those records through the hc_io, io_ and hc_hm calls and compare
// the results with values traced from SetUp, so a change to the fixture shifts many expected
// numbers. Failures are checked through code() and info(), which read the last recorded error;
// hc_ResetError therefore comes before a call whose error matters. Later tests edit record heads
// directly to check bounds.
class AgentTest : public CoreTestEnv {
protected:
    // Null means there is no open model to close. A test that closes the model itself sets this
    // back to null before reopening, so that TearDown does not close a dead handle if the open
    // fails.
    ModelHandle *m = nullptr;
    int32_t fever = 0, cough = 0, flu = 0, cold = 0, sneeze = 0, rest = 0;

    void SetUp() override
    {
        CoreTestEnv::SetUp();
        ASSERT_EQ(hc_hmModelCreate(&m, path("m").c_str(), nullptr), 0);
        fever = addAgent(m, {"Fever", "Pyrexia", "Hot"});
        cough = addAgent(m, {"Cough"});
        flu = addAgent(m, {"Flu", "Influenza"});
        cold = addAgent(m, {"Cold"});
        sneeze = addAgent(m, {"Sneeze"});
        rest = addAgent(m, {"Rest"});
        // Ids run from 1 in order of creation, so rest being 6 proves that 1 to 6 are taken.
        // CommonChecks relies on this when it uses 7 as the first id out of range.
        ASSERT_EQ(rest, 6);

        Agent f;
        f.flag[1] = 1;
        f.flag[3] = 2;
        f.flag[6] = '*';
        f.exThreshold = 12.75;
        f.value = -3.5;
        f.occurrences = 4;
        f.examples = 9;
        // An Entry here is kind, state, count, weight and items. The four entries cover kinds 8, 7
        // and 0 and states 0, 2 and 4. Item codes 3 and 6 both mark a negated item; an item
        // without a code is a plain one.
        f.nez = {Entry{8, 0, 5, 74.9f, {{cough}, {sneeze, 6}}}, Entry{7, 2, 0, 1.0f, {{cold}}},
                 Entry{0, 4, 0, 0.0f, {{cough, 3}}}, Entry{7, 0, 0, 3.0f, {{sneeze, 6}, {cold, 3}, {cough}}}};
        // The Cez entries have one item each and state 0, so entry index and counted index agree
        // in this list, unlike in the Nez list.
        f.cez = {Entry{7, 0, 0, 12.5f, {{rest}}}, Entry{9, 0, 33, -2.5f, {{cold}}}, Entry{3, 0, 0, 40.0f, {{rest}}}};
        f.children = {cough, cold, sneeze};
        ASSERT_EQ(setAgent(m, fever, f), 0);

        // flu is a generic concept (type 1) with number 3, and cold below is an instance (type 2)
        // that points to it by id. The parameter and generic concept tests need both roles.
        Agent g;
        g.type = 1;
        g.gcNumber = 3;
        ASSERT_EQ(setAgent(m, flu, g), 0);
        Agent i;
        i.type = 2;
        i.gcId = flu;
        ASSERT_EQ(setAgent(m, cold, i), 0);
        // Tests such as IdOfAName expect code() to be 0 without resetting first, so nothing
        // recorded while building the model may remain.
        hc_ResetError();
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, when the model may never
        // have been created. The model is closed before the base class tears down its environment.
        if (m != nullptr) {
            EXPECT_EQ(hc_hmModelClose(m), 0);
        }
        CoreTestEnv::TearDown();
    }
    // Gives the code of the last recorded error, 0 when there is none. Reading does not clear it:
    // CommonChecks calls code() and then info() for the same failure.
    static int16_t code()
    {
        int16_t callId = 0, c = 0;
        hc_GetErrCode(&callId, &c);
        return c;
    }
    // Gives the fuller record of the last error, with the id of the call that failed and a detail
    // number. The size member is filled in before the call.
    static ErrorInfo info()
    {
        ErrorInfo e{};
        e.size = HC_ERRORINFO_SIZE;
        hc_hmGetErrorInfo(&e);
        return e;
    }
};

// Compares as many triples as want holds and ignores what follows in got, so buffers may be larger
// than the result. got must have at least as many elements as want, since it is indexed without a
// check.
void expectTriples(const std::vector<ValueTriple> &got, const std::vector<ValueTriple> &want)
{
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].kind, want[i].kind);
        EXPECT_EQ(got[i].model, want[i].model);
        EXPECT_EQ(got[i].value, want[i].value);
    }
}

// Makes the pointer that a closing triple carries when its model member holds an entry's count
// instead of a model handle.
void *num(intptr_t v)
{
    return reinterpret_cast<void *>(v);
}

// The rule is to round to six decimals first and then cut at the point. So 74.9 gives 74, but
// 74.9999999 becomes 75.000000 and gives 75. Values beyond the int32_t range stop at INT32_MAX or
// INT32_MIN.
TEST(IntFromReal6, SixDecimalTextTruncated)
{
    struct {
        double in;
        int32_t out;
    } cases[] = {{74.9, 74},      {-2.5, -2},         {74.9999999, 75},     {0.0, 0},
                 {-0.0000004, 0}, {12.000001, 12},    {3e10, INT32_MAX},    {-3e10, INT32_MIN},
                 {2147483647.4, INT32_MAX}, {-1.9999999, -2}};
    for (auto &c : cases)
        EXPECT_EQ(hc_IntFromReal6(c.in), c.out) << c.in;
    // Against the six-decimal text itself, over fractions of every size and
    // those next to a whole number on both sides.
    const double fractions[] = {0, 1e-9, 4e-7, 5e-7, 6e-7, 0.25, 0.5, 0.998, 0.999, 0.9994999, 0.9995,
                                0.99949999, 0.9999994, 0.9999995, 0.9999996, 0.99999999, 1 - 1e-12};
    // The largest magnitude is 3000 * 99991, about 300 million, so the text always fits an int32_t
    // and the cast of the strtol result loses nothing. Saturation is covered by the table above
    // instead.
    for (long whole = -3000; whole <= 3000; whole += 7)
        for (double f : fractions)
            for (double v : {whole + f, whole - f, whole * 1000.0 + f, -(whole * 99991.0) - f}) {
                char text[64];
                snprintf(text, sizeof text, "%.6f", v);
                EXPECT_EQ(hc_IntFromReal6(v), static_cast<int32_t>(strtol(text, nullptr, 10))) << text;
            }
}

TEST_F(AgentTest, CountsAndOccurrences)
{
    int32_t n = -1;
    ASSERT_EQ(hc_ioGetPxNezNb(m, fever, &n), 0);
    EXPECT_EQ(n, 4);
    ASSERT_EQ(hc_ioGetPxCezNb(m, fever, &n), 0);
    EXPECT_EQ(n, 3);
    ASSERT_EQ(hc_ioGetPxChildNb(m, fever, &n), 0);
    EXPECT_EQ(n, 3);
    ASSERT_EQ(hc_ioGetPxOccur(m, fever, &n), 0);
    EXPECT_EQ(n, 4);
    ASSERT_EQ(io_GetPxOccur(m, fever, &n), 0);
    EXPECT_EQ(n, 4);
    // Entries in state 2 or 4 are not counted.
    ASSERT_EQ(hc_ioGetPxEzNb(m, fever, 1, &n), 0);
    // Of the Nez states 0, 2, 4 and 0, two are counted. The list argument is 1 for Nez and 0 for
    // Cez, whose three entries all have state 0.
    EXPECT_EQ(n, 2);
    ASSERT_EQ(hc_ioGetPxEzNb(m, fever, 0, &n), 0);
    EXPECT_EQ(n, 3);
    int16_t s = -1;
    ASSERT_EQ(io_GetPxNezNb(m, fever, &s), 0);
    EXPECT_EQ(s, 4);
    ASSERT_EQ(io_GetPxCezNb(m, fever, &s), 0);
    EXPECT_EQ(s, 3);
    ASSERT_EQ(io_GetPxChildsNb(m, fever, &s), 0);
    EXPECT_EQ(s, 3);
    ASSERT_EQ(io_GetPxNezLgth(m, fever, 3, &s), 0);
    // A length is the number of triples the entry needs: its items, one closing triple and the end
    // mark. Nez entry 3 has 3 items, giving 5; Cez entry 1 has one, giving 3.
    EXPECT_EQ(s, 5);
    ASSERT_EQ(io_GetPxCezLgth(m, fever, 1, &s), 0);
    EXPECT_EQ(s, 3);
}

TEST_F(AgentTest, EntryLengthBeyondTheListNamesTheList)
{
    int32_t n = 0;
    ASSERT_EQ(hc_ioGetPxNezLgth(m, fever, 0, &n), 0);
    EXPECT_EQ(n, 4);
    struct {
        bool nez;
        long index;
        int32_t detail;
    } cases[] = {{true, 4, 1}, {false, 3, 2}, {true, -1, 1}};
    for (auto &c : cases) {
        hc_ResetError();
        short r = c.nez ? hc_ioGetPxNezLgth(m, fever, c.index, &n) : hc_ioGetPxCezLgth(m, fever, c.index, &n);
        EXPECT_EQ(r, -1);
        ErrorInfo e = info();
        EXPECT_EQ(e.code, HC_ERR_RANGE);
        EXPECT_EQ(e.callId, HC_ID_GET_PX_EZ_LGTH);
        EXPECT_EQ(e.detail, c.detail);
    }
}

TEST_F(AgentTest, NezEntriesAsTriples)
{
    std::vector<ValueTriple> t(8);
    // Kind 8: its count, and the weight 74.9 as 74.
    ASSERT_EQ(hc_ioGetPxNez(m, fever, 0, t.data()), 0);
    // The position of an item decides its kind in the output: a plain first item is 22 and a later
    // one 2, a negated first item is 6 and a later one 3. sneeze is stored with code 6 but comes
    // out as 3 because it is second.
    expectTriples(t, {{22, m, cough}, {3, m, sneeze}, {8, num(5), 74}, {1, nullptr, 0}});
    // Kind 7 ends with {10, null, 0}; a negated first item is 6.
    ASSERT_EQ(hc_ioGetPxNez(m, fever, 3, t.data()), 0);
    expectTriples(t, {{6, m, sneeze}, {3, m, cold}, {2, m, cough}, {10, nullptr, 0}, {1, nullptr, 0}});
    // Any other kind: {7, null, 0}.
    ASSERT_EQ(io_GetPxNez(m, fever, 2, t.data()), 0);
    expectTriples(t, {{6, m, cough}, {7, nullptr, 0}, {1, nullptr, 0}});
}

TEST_F(AgentTest, CezEntriesAsTriples)
{
    std::vector<ValueTriple> t(8);
    ASSERT_EQ(hc_ioGetPxCez(m, fever, 0, t.data()), 0);
    // A plain first item is 23 in this list. The closing triple of kind 7 carries the weight
    // twice, 12.5 cut to 12, once as the pointer and once as the value.
    expectTriples(t, {{23, m, rest}, {7, num(12), 12}, {1, nullptr, 0}});
    ASSERT_EQ(io_GetPxCez(m, fever, 1, t.data()), 0);
    // Kind 9 puts the count 33 in the pointer and the weight in the value. The weight -2.5 is cut
    // toward zero, giving -2 and not -3.
    expectTriples(t, {{23, m, cold}, {9, num(33), -2}, {1, nullptr, 0}});
    // Kind 3: only the value of the triple after the items is set.
    ASSERT_EQ(hc_ioGetPxCez(m, fever, 2, t.data()), 0);
    EXPECT_EQ(t[0].kind, 23);
    EXPECT_EQ(t[1].value, 40);
    EXPECT_EQ(t[2].kind, 1);
}

TEST_F(AgentTest, ListOutputsEndEvenAfterAFailedFetch)
{
    // Filling the buffer with 99 shows that the end mark is really written by the failing call.
    // Callers that loop until kind 1 thus stop at once, even if they ignore the return value.
    std::vector<ValueTriple> t(3, ValueTriple{99, m, 99});
    EXPECT_EQ(hc_ioGetPxChild(m, 77, t.data()), -1);
    expectTriples(t, {{1, nullptr, 0}});
    EXPECT_EQ(hc_ioGetPxNez(m, 77, 0, t.data()), -1);
    expectTriples(t, {{1, nullptr, 0}});
}

TEST_F(AgentTest, ChildrenAsTriples)
{
    std::vector<ValueTriple> t(5);
    ASSERT_EQ(hc_ioGetPxChild(m, fever, t.data()), 0);
    // Children keep the order in which they were stored. The end mark here carries the model
    // handle, whereas entry lists and a failed child fetch end with a null pointer.
    expectTriples(t, {{24, m, cough}, {24, m, cold}, {24, m, sneeze}, {1, m, 0}});
    ASSERT_EQ(io_GetPxChilds(m, cough, t.data()), 0);
    // An agent without children is no error: the call returns 0 and the output is just the end
    // mark.
    expectTriples(t, {{1, m, 0}});
}

TEST_F(AgentTest, CountedEntriesAndTheirItems)
{
    PxEzCx cx{};
    // Counted Nez entries are 0 and 3 (1 and 2 have states 2 and 4).
    ASSERT_EQ(hc_ioGetPxEzCx(m, fever, 1, 1, &cx), 0);
    EXPECT_FLOAT_EQ((float)cx.weight, 3.0f);
    // The model is not open in the large layout, so there is no separate large weight and the
    // member reads 0.
    EXPECT_EQ(cx.largeWeight, 0.0);
    EXPECT_EQ(cx.listKind, HC_PX_NEZ);
    EXPECT_EQ(cx.entryKind, 7);
    EXPECT_EQ(cx.firstItemKind, 6);
    EXPECT_EQ(cx.itemCount, 3);
    EXPECT_EQ(cx.firstAgentId, sneeze);
    ASSERT_EQ(hc_ioGetPxEzCx(m, fever, 0, 1, &cx), 0);
    EXPECT_EQ(cx.listKind, HC_PX_CEZ);
    EXPECT_EQ(cx.coCount, 33);
    EXPECT_EQ(cx.firstItemKind, HC_PX_CEZ);

    hc_ResetError();
    // Counted indexes start at 0, so with two counted Nez entries index 2 is already out, although
    // the list itself has four entries.
    EXPECT_EQ(hc_ioGetPxEzCx(m, fever, 1, 2, &cx), -1);
    EXPECT_EQ(code(), HC_ERR_NO_LIST_ENTRY);

    std::vector<PxEzItem> items(4);
    ASSERT_EQ(hc_ioGetPxEz(m, fever, 1, 1, items.data()), 0);
    EXPECT_EQ(items[0].agentId, sneeze);
    EXPECT_EQ(items[0].kind, 6);
    // cold is stored with code 3 and reported as 6. Here both negation codes give 6 whatever the
    // position, unlike in the triples, where a later negated item is 3.
    EXPECT_EQ(items[1].kind, 6);
    EXPECT_EQ(items[2].agentId, cough);
    EXPECT_EQ(items[2].kind, HC_PX_NEZ);
    // By entry index, states not counted: entry 2 is the one in state 4.
    ASSERT_EQ(hc_ioGetTotPxEz(m, fever, 1, 2, items.data()), 0);
    EXPECT_EQ(items[0].agentId, cough);
    EXPECT_EQ(items[0].kind, 6);
    hc_ResetError();
    EXPECT_EQ(hc_ioGetPxEz(m, fever, 0, 3, items.data()), -1);
    EXPECT_EQ(code(), HC_ERR_NO_LIST_ENTRY);
}

TEST_F(AgentTest, ShownNameFollowsTheSynonymOption)
{
    struct {
        int16_t option;
        int32_t *agent;
        const char *name;
    } cases[] = {
        {0, &fever, "Fever"}, {1, &fever, "Pyrexia"}, {2, &fever, "Hot"},   {9, &fever, "Hot"},
        {0, &flu, "Flu"},     {1, &flu, "Influenza"}, {0, &cough, "Cough"}, {1, &cough, "Cough"},
    };
    // The option is an index into the agent's names, and an index past the end gives the last one.
    // Fever has three names, so 2 and 9 both show Hot; cough has one, so option 1 still shows
    // Cough.
    for (auto &c : cases) {
        m->optSynonymAsName = c.option;
        char name[HC_NAME_LEN];
        ASSERT_EQ(hc_ioGetPxName(m, *c.agent, name, sizeof name), 0);
        EXPECT_STREQ(name, c.name) << c.option;
    }
    m->optSynonymAsName = 0;
    char buf[HC_NAME_LEN];
    ASSERT_EQ(io_GetPxName(m, fever, buf), 0);
    EXPECT_STREQ(buf, "Fever");
    ASSERT_EQ(io_GetPxSynonym(m, fever, 1, buf), 0);
    EXPECT_STREQ(buf, "Pyrexia");
    // An index past the end falls back to the last name here too, and the call reports success.
    ASSERT_EQ(io_GetPxSynonym(m, fever, 7, buf), 0);
    EXPECT_STREQ(buf, "Hot");
}

TEST_F(AgentTest, NameBufferLengthRules)
{
    char buf[8];
    // "Fever" and its NUL take 6 bytes.
    EXPECT_EQ(hc_ioGetPxName(m, fever, buf, 6), 0);
    EXPECT_STREQ(buf, "Fever");
    EXPECT_EQ(hc_ioGetPxName(m, fever, buf, 5), -1);
    EXPECT_EQ(code(), HC_ERR_BUFFER_SMALL);
    // An id out of range: 2, nothing recorded.
    hc_ResetError();
    EXPECT_EQ(hc_ioGetPxName(m, 0, buf, 8), 2);
    EXPECT_EQ(hc_ioGetPxName(m, 99, buf, 8), 2);
    EXPECT_EQ(code(), 0);
}

TEST_F(AgentTest, IdOfAName)
{
    int32_t id = -1;
    ASSERT_EQ(hc_hmGetIdPyx(m, "Flu", &id), 0);
    EXPECT_EQ(id, flu);
    // A synonym leads to the same id as the first name. An unknown name returns 2 and records no
    // error, so callers must look at the return value and not at the error code.
    ASSERT_EQ(hc_hmGetIdPyx(m, "Influenza", &id), 0);
    EXPECT_EQ(id, flu);
    EXPECT_EQ(hc_hmGetIdPyx(m, "Measles", &id), 2);
    EXPECT_EQ(code(), 0);
}

TEST_F(AgentTest, ParametersReadAndWrittenByMask)
{
    PxParam p{};
    ASSERT_EQ(hc_ioGetPxParam(m, fever, &p), 0);
    EXPECT_EQ(p.type, 0);
    EXPECT_EQ(p.flag1, 1);
    EXPECT_EQ(p.flag3, 2);
    EXPECT_EQ(p.flag6, '*');
    EXPECT_EQ(p.d1, 12.75);
    EXPECT_EQ(p.d2, -3.5);
    ASSERT_EQ(hc_ioGetPxParam(m, flu, &p), 0);
    // For a generic concept the gc member gives its number; flu was stored with 3.
    EXPECT_EQ(p.gc, 3);

    PxParam in{};
    in.flag2 = 7;
    in.flag5 = 8;
    in.d2 = 99.0;
    in.type = 5;
    // The mask decides what is written. flag5 and type are filled in but not named in the mask, so
    // the record keeps 0 for both, while flag2 becomes 7 and the value 99.
    ASSERT_EQ(hc_ioSetPxParam(m, fever, &in, HC_PXP_FLAG2 | HC_PXP_VALUE), 0);
    ASSERT_EQ(hc_ioGetPxParam(m, fever, &p), 0);
    EXPECT_EQ(p.flag2, 7);
    EXPECT_EQ(p.flag5, 0);
    EXPECT_EQ(p.d2, 99.0);
    EXPECT_EQ(p.d1, 12.75);
    EXPECT_EQ(p.type, 0);

    ASSERT_EQ(hc_ioSetPxParam(m, flu, &in, HC_PXP_CLEAR_GC_NUMBER), 0);
    ASSERT_EQ(hc_ioGetPxParam(m, flu, &p), 0);
    EXPECT_EQ(p.gc, 0);
}

TEST_F(AgentTest, GenericConceptOfAnInstance)
{
    int32_t gc = 0;
    ASSERT_EQ(io_GetPxGC(m, cold, &gc), 0);
    EXPECT_EQ(gc, flu);
    // sneeze becomes an instance of flu.
    PxParam in{};
    in.type = 2;
    in.gc = flu;
    ASSERT_EQ(hc_ioSetPxParam(m, sneeze, &in, HC_PXP_TYPE | HC_PXP_GC), 0);
    ASSERT_EQ(io_GetPxGC(m, sneeze, &gc), 0);
    EXPECT_EQ(gc, flu);
    // An agent that is not a generic concept is not taken.
    in.gc = cough;
    // The call returns 0 even though cough is refused as a generic concept, so the kept value can
    // be seen only by reading it back.
    ASSERT_EQ(hc_ioSetPxParam(m, sneeze, &in, HC_PXP_GC), 0);
    ASSERT_EQ(io_GetPxGC(m, sneeze, &gc), 0);
    EXPECT_EQ(gc, flu);
    // A plain agent has none to give.
    hc_ResetError();
    EXPECT_EQ(io_GetPxGC(m, cough, &gc), -1);
    ErrorInfo e = info();
    EXPECT_EQ(e.code, HC_ERR_RANGE);
    EXPECT_EQ(e.detail, 1);
}

TEST_F(AgentTest, FieldsByNumber)
{
    struct {
        long number;
        int16_t value;
    } gets[] = {{27, 0}, {28, 2}, {32, 1}, {34, 0}, {37, '*'}, {41, 0}, {43, 0}, {22, 0}, {45, 0}};
    for (auto &g : gets) {
        int16_t v = -1;
        EXPECT_EQ(io_GetPxParam(m, fever, g.number, &v), 0) << g.number;
        EXPECT_EQ(v, g.value) << g.number;
    }
    hc_ResetError();
    int16_t v = 0;
    for (long unknown : {1L, 30L, 31L, 40L, 42L, 99L}) {
        // An unknown number makes the call return the error code itself instead of -1. The output
        // is set to HC_PARAM_UNKNOWN and nothing is recorded, as the code() check below shows.
        EXPECT_EQ(io_GetPxParam(m, fever, unknown, &v), HC_ERR_RANGE) << unknown;
        EXPECT_EQ(v, (int16_t)HC_PARAM_UNKNOWN);
    }
    EXPECT_EQ(io_SetPxParam(m, fever, 30, 1), HC_ERR_RANGE);
    EXPECT_EQ(code(), 0);

    // Numbers 1, 31, 40 and 42 can be written although io_GetPxParam refuses them. Three of these
    // are read back by other calls: 31 as the threshold 44, 40 as the value -7 and 42 as the
    // generic concept.
    EXPECT_EQ(io_SetPxParam(m, fever, 1, 5), 0);
    EXPECT_EQ(io_SetPxParam(m, fever, 35, 6), 0);
    EXPECT_EQ(io_SetPxParam(m, fever, 31, 44), 0);
    EXPECT_EQ(io_SetPxParam(m, fever, 40, -7), 0);
    EXPECT_EQ(io_SetPxParam(m, fever, 41, 2), 0);
    EXPECT_EQ(io_SetPxParam(m, fever, 42, flu), 0);
    ASSERT_EQ(io_GetPxParam(m, fever, 35, &v), 0);
    EXPECT_EQ(v, 6);
    ASSERT_EQ(io_GetPxParam(m, fever, 41, &v), 0);
    EXPECT_EQ(v, 2);
    int32_t i = 0;
    ASSERT_EQ(io_GetPxExThresh(m, fever, &i), 0);
    EXPECT_EQ(i, 44);
    ASSERT_EQ(io_GetPxGC(m, fever, &i), 0);
    EXPECT_EQ(i, flu);
    EXPECT_EQ(io_get_value(m, "Fever"), -7.0);
}

TEST_F(AgentTest, VariablePartFields)
{
    ASSERT_EQ(setVar(m, fever, HC_VAR_EXCITATION, 74.9999999), 0);
    ASSERT_EQ(setVar(m, fever, HC_VAR_MODULATION, 61.5), 0);
    ASSERT_EQ(setVar<int8_t>(m, fever, HC_VAR_PX_STATE, -3), 0);
    double level = 0;
    ASSERT_EQ(hc_ioGetPxExLevel(m, fever, &level), 0);
    EXPECT_EQ(level, 74.9999999);
    int32_t i = 0;
    // The double accessor returns the stored level unchanged, while the integer one applies the
    // six-decimal rule, so 74.9999999 reads as 75. The modulation 61.5 is cut to 61 in the same
    // way.
    ASSERT_EQ(io_GetPxExLevel(m, fever, &i), 0);
    EXPECT_EQ(i, 75);
    ASSERT_EQ(io_GetPxCezRelia(m, fever, &i), 0);
    EXPECT_EQ(i, 61);
    int16_t s = 0;
    ASSERT_EQ(hc_ioGetPxState(m, fever, &s), 0);
    // The state is stored in one signed byte and widened to 16 bits, so negative states must keep
    // their sign.
    EXPECT_EQ(s, -3);
    EXPECT_EQ(io_get_el(m, "Pyrexia"), 75);
    // The Nez state exists only in the large layout.
    hc_ResetError();
    EXPECT_EQ(io_GetPxNezState(m, fever, &s), -1);
    EXPECT_EQ(info().detail, 1);
}

TEST_F(AgentTest, InternalProcessIdNeedsFlag3AndTheSourceMark)
{
    Agent a;
    a.ipId = 4;
    a.flag[3] = 1;
    ASSERT_EQ(setAgent(m, rest, a), 0);
    int32_t ip = -1;
    ASSERT_EQ(io_GetPxIpId(m, rest, &ip), 0);
    EXPECT_EQ(ip, 4);
    // With the mark cleared the call still succeeds but gives 0, although the record holds ipId 4.
    ASSERT_EQ(setVar<uint8_t>(m, rest, HC_VAR_IP_IN_USE, 0), 0);
    ASSERT_EQ(io_GetPxIpId(m, rest, &ip), 0);
    EXPECT_EQ(ip, 0);
    // Now flag 3 is cleared and the mark set again, so that the flag alone accounts for the 0.
    ASSERT_EQ(io_SetPxParam(m, rest, 28, 0), 0);
    ASSERT_EQ(setVar<uint8_t>(m, rest, HC_VAR_IP_IN_USE, 1), 0);
    ASSERT_EQ(io_GetPxIpId(m, rest, &ip), 0);
    EXPECT_EQ(ip, 0);
}

TEST_F(AgentTest, CommonChecks)
{
    int32_t n = 0;
    struct {
        ModelHandle *model;
        long id;
        int32_t *out;
        int16_t code;
    } cases[] = {{nullptr, 1, &n, HC_ERR_NULL_ARG}, {m, 1, nullptr, HC_ERR_NULL_ARG},
                 {m, 0, &n, HC_ERR_RANGE},         {m, 7, &n, HC_ERR_RANGE}};
    for (auto &c : cases) {
        hc_ResetError();
        EXPECT_EQ(hc_ioGetPxOccur(c.model, c.id, c.out), -1);
        EXPECT_EQ(code(), c.code);
        // The call id is recorded even when the model pointer is null.
        EXPECT_EQ(info().callId, HC_ID_GET_PX_OCCUR);
    }
    // A free id between agents in use.
    ASSERT_EQ(pb_RemovePyxo(m, cough), 0);
    hc_ResetError();
    EXPECT_EQ(hc_ioGetPxChildNb(m, cough, &n), -1);
    EXPECT_EQ(code(), HC_ERR_AGENT_FREE);
}

TEST_F(AgentTest, LookupsByName)
{
    EXPECT_EQ(io_get_value(m, "Hot"), -3.5);
    // An unknown name gives 0.0, the same as a stored value of zero. A name that is found but
    // whose agent cannot be fetched gives HC_NO_VALUE instead, as checked at the end.
    EXPECT_EQ(io_get_value(m, "Measles"), 0.0);
    EXPECT_EQ(io_get_in_nb(m, "Fever"), 4);
    EXPECT_EQ(io_get_out_nb(m, "Fever"), 9);
    struct {
        const char *name;
        int16_t code;
        long callId;
    } bad[] = {{"", HC_ERR_EMPTY_NAME, HC_ID_GET_IN_NB}, {"Measles", HC_ERR_UNKNOWN_NAME, HC_ID_GET_IN_NB}};
    for (auto &b : bad) {
        hc_ResetError();
        EXPECT_EQ(io_get_in_nb(m, b.name), -1);
        EXPECT_EQ(code(), b.code);
        EXPECT_EQ(info().callId, b.callId);
    }
    hc_ResetError();
    EXPECT_EQ(io_get_out_nb(m, "Measles"), -1);
    EXPECT_EQ(info().callId, HC_ID_GET_OUT_NB);
    hc_ResetError();
    EXPECT_EQ(io_get_el(m, "Measles"), HC_NO_LEVEL);
    EXPECT_EQ(code(), HC_ERR_UNKNOWN_NAME);
    // A name whose agent was removed cannot be fetched.
    ASSERT_EQ(pb_RemovePyxo(m, cough), 0);
    hc_ResetError();
    EXPECT_EQ(io_get_value(m, "Cough"), HC_NO_VALUE);
    EXPECT_EQ(io_get_in_nb(m, "Cough"), -1);
}

TEST_F(AgentTest, CategoryBounds)
{
    // The text after the colon is joined to MIN_, MAX_ and CAT_ to find three agents whose values
    // are the lower bound, the upper bound and the number of categories.
    int32_t lo = addAgent(m, {"MIN_age"});
    int32_t hi = addAgent(m, {"MAX_age"});
    int32_t cat = addAgent(m, {"CAT_age"});
    Agent a;
    a.value = 10.0;
    ASSERT_EQ(setAgent(m, lo, a), 0);
    a.value = 60.0;
    ASSERT_EQ(setAgent(m, hi, a), 0);
    // The number of categories is cut to a whole number, so 5.9 means 5.
    a.value = 5.9;
    ASSERT_EQ(setAgent(m, cat, a), 0);
    // width (60 - 10) / 5 = 10
    EXPECT_EQ(io_min_category(m, "1:age"), 10.0);
    // Category 2 starts at 10 + 10 plus 0.00001, which keeps it from sharing the upper bound 20 of
    // category 1. The first category starts at the minimum itself, without the addition.
    EXPECT_DOUBLE_EQ(io_min_category(m, "2:age"), 20.00001);
    EXPECT_DOUBLE_EQ(io_max_category(m, "2:age"), 30.0);
    EXPECT_EQ(io_max_category(m, "5:age"), 60.0);
    EXPECT_EQ(m->catCount, 5);
    a.value = 0.0;
    ASSERT_EQ(setAgent(m, cat, a), 0);
    // Clearing the count held in the handle shows that the next call sets it again. A stored value
    // of 0 gives 5 categories.
    m->catCount = 0;
    EXPECT_EQ(io_min_category(m, "1:age"), 10.0);
    EXPECT_EQ(m->catCount, 5);
    // Neither an empty name after the colon nor a text without a colon can name the three agents,
    // so both give HC_NO_VALUE.
    EXPECT_EQ(io_min_category(m, "1:"), HC_NO_VALUE);
    EXPECT_EQ(io_max_category(m, "3"), HC_NO_VALUE);
}

TEST_F(AgentTest, LargeLayoutWeightsReplaceTheEntryWeight)
{
    // The layout is chosen when a model is opened, so the model has to be closed and opened again
    // with HM_OPEN_LARGE.
    ASSERT_EQ(hc_hmModelClose(m), 0);
    m = nullptr;
    ASSERT_EQ(hc_hmModelOpen(&m, path("m").c_str(), nullptr, HM_OPEN_UPDATE | HM_OPEN_LARGE, 10, 61), 0);
    // Cez entry 1 is entry 5 of the record (Nez entries first); before its
    // slot lie 5 entry slots of 8 bytes and the 2-byte slots of their 8
    // items (2 + 1 + 1 + 3 Nez, 1 Cez): 72 + 40 + 16.
    long cez1 = 128;
    ASSERT_EQ(setVar(m, fever, cez1, 55.0f), 0);
    std::vector<ValueTriple> t(4);
    ASSERT_EQ(hc_ioGetPxCez(m, fever, 1, t.data()), 0);
    expectTriples(t, {{23, m, cold}, {9, num(33), -2}, {1, nullptr, 0}});
    // The slot begins with the float weight, and the byte 4 further on says whether it counts.
    // While that byte is 0 the entry's own -2.5 is used, as just checked; once it is 1 the output
    // shows 55.
    ASSERT_EQ(setVar<uint8_t>(m, fever, cez1 + 4, 1), 0);
    ASSERT_EQ(hc_ioGetPxCez(m, fever, 1, t.data()), 0);
    expectTriples(t, {{23, m, cold}, {9, num(33), 55}, {1, nullptr, 0}});
    PxEzCx cx{};
    ASSERT_EQ(hc_ioGetPxEzCx(m, fever, 0, 1, &cx), 0);
    EXPECT_EQ(cx.largeWeight, 55.0);
    EXPECT_EQ(cx.largeFlag, 1);
    EXPECT_EQ(cx.weight, -2.5);
    ASSERT_EQ(setVar<int8_t>(m, fever, HC_VAR_NEZ_STATE, 3), 0);
    int16_t s = 0;
    ASSERT_EQ(io_GetPxNezState(m, fever, &s), 0);
    EXPECT_EQ(s, 3);
}

// Slots of the per-entry area: 8 bytes an entry followed by 2 bytes an item
// of it, Nez entries first (items 2, 1, 1, 3 then 1, 1, 1).
TEST_F(AgentTest, VariablePartSlotOfEveryEntry)
{
    PxRecord *r = nullptr;
    ASSERT_EQ(pb_GetPyxo(m, fever, &r, 0), 0);
    // Each slot follows from the one before: 72 + 8 + 2 * 2 items = 84, then 84 + 8 + 2 = 94.
    // Index 7 is past the last of the 4 + 3 entries and gives -1.
    const long want[] = {72, 84, 94, 104, 118, 128, 138, -1};
    for (long g = 0; g < 8; g++)
        EXPECT_EQ(hc_PxVarEntryOffset(r, g), want[g]) << g;
    EXPECT_EQ(hc_PxVarEntryOffset(r, -1), -1);
    // The area ends where the variable part's length says it does, before
    // the children's slots.
    EXPECT_EQ(pb_VarPartLength(r), 138 + 8 + 2 + 2 * 3);
    // An entry that runs past the record: no slot for it or after it.
    std::vector<uint8_t> bytes((const uint8_t *)r, (const uint8_t *)r + r->allocSize);
    PxRecord *copy = reinterpret_cast<PxRecord *>(bytes.data());
    // The slot of entry 4 depends on the items of entries 0 to 3, so it stays 118. That of entry 5
    // needs the item count of entry 4, which now runs past the record.
    copy->cezOffset = copy->allocSize - 8;
    EXPECT_EQ(hc_PxVarEntryOffset(copy, 4), 118);
    EXPECT_EQ(hc_PxVarEntryOffset(copy, 5), -1);
    EXPECT_EQ(hc_PxVarEntryOffset(nullptr, 0), -1);
    // The record got from the store is handed back here; the damage above was done to the byte
    // copy, so it is returned unchanged.
    pb_StorePyxo(m, fever, r, 0);
}

// The one-walk map of a record's entries gives, for every entry, what the
// one-entry accessors give: on the sound record (its slots as above) and on
// copies whose lists run past the record.
TEST_F(AgentTest, EntrySpotsMatchTheOneEntryAccessors)
{
    PxRecord *r = nullptr;
    ASSERT_EQ(pb_GetPyxo(m, fever, &r, 0), 0);
    std::vector<uint8_t> bytes((const uint8_t *)r, (const uint8_t *)r + r->allocSize);
    pb_StorePyxo(m, fever, r, 0);
    struct Case {
        const char *what;
        void (*damage)(PxRecord *);
        // Damage to one list leaves the other usable: a bad Cez offset leaves the 4 Nez entries, a
        // bad Nez offset the 3 Cez entries.
        long entries; // entries the map finds whole
    };
    const Case cases[] = {
        {"sound", [](PxRecord *) {}, 7},
        {"Cez list past the end", [](PxRecord *c) { c->cezOffset = c->allocSize - 8; }, 4},
        {"Nez list past the end", [](PxRecord *c) { c->nezOffset = c->allocSize - 8; }, 3},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> b = bytes;
        PxRecord *copy = reinterpret_cast<PxRecord *>(b.data());
        c.damage(copy);
        const long n = (long)copy->nezCount + copy->cezCount;
        ASSERT_EQ(n, 7) << c.what;
        std::vector<PxEntrySpot> spots((size_t)n);
        // The map returns 0 for the damaged copies too. A caller has to test each entry pointer
        // for null instead of relying on the return value.
        ASSERT_EQ(hc_PxEntrySpots(copy, spots.data()), 0) << c.what;
        long whole = 0;
        for (long g = 0; g < n; g++) {
            int list = g < copy->nezCount ? HC_PX_NEZ : HC_PX_CEZ;
            // The map numbers both lists in one run, Nez first, so g = 5 is Cez entry 5 - 4 = 1.
            long index = g < copy->nezCount ? g : g - copy->nezCount;
            const PxItem *items = nullptr;
            const PxListEntry *e = hc_PxEntry(copy, list, index, &items);
            EXPECT_EQ(spots[(size_t)g].entry, e) << c.what << " entry " << g;
            if (e != nullptr) {
                EXPECT_EQ(spots[(size_t)g].items, items) << c.what << " entry " << g;
                whole++;
            }
            EXPECT_EQ(spots[(size_t)g].varOffset, hc_PxVarEntryOffset(copy, g)) << c.what << " entry " << g;
        }
        EXPECT_EQ(whole, c.entries) << c.what;
    }
    const long want[] = {72, 84, 94, 104, 118, 128, 138};
    std::vector<PxEntrySpot> spots(7);
    ASSERT_EQ(hc_PxEntrySpots(reinterpret_cast<PxRecord *>(bytes.data()), spots.data()), 0);
    for (long g = 0; g < 7; g++)
        EXPECT_EQ(spots[(size_t)g].varOffset, want[g]) << g;
    // A count below 0: nothing is written.
    reinterpret_cast<PxRecord *>(bytes.data())->cezCount = -1;
    PxEntrySpot untouched{nullptr, nullptr, 99};
    EXPECT_EQ(hc_PxEntrySpots(reinterpret_cast<PxRecord *>(bytes.data()), &untouched), -1);
    EXPECT_EQ(untouched.varOffset, 99);
}

TEST(CheckNoSize, LargeLayoutSize)
{
    PxRecord r{};
    r.presLength = 10;
    r.nezCount = 2;
    r.cezCount = 1;
    r.nezItemCount = 5;
    r.cezItemCount = 1;
    r.childCount = 3;
    int32_t size = 0;
    ASSERT_EQ(hc_CheckNoSize(&r, &size), 0);
    // 24 for each of the 2 + 1 entries, 10 for each of the 5 + 1 items and 10 for each of the 3
    // children come on top of 212, giving 374.
    EXPECT_EQ(size, 200 + 12 + 24 * 3 + 10 * 6 + 10 * 3);
    EXPECT_EQ(hc_CheckNoSize(nullptr, &size), -1);
    // Counts that no record can hold: refused, not wrapped round.
    for (int field = 0; field < 3; field++) {
        for (int32_t value : {-1, 0x7FFFFFFF}) {
            PxRecord bad = r;
            (field == 0 ? bad.nezCount : field == 1 ? bad.cezItemCount : bad.childCount) = value;
            // The 7 is a marker: a refused record must leave the caller's size as it was.
            size = 7;
            hc_ResetError();
            EXPECT_EQ(hc_CheckNoSize(&bad, &size), -1) << value;
            EXPECT_EQ(size, 7);
            int16_t callId = 0, code = 0;
            hc_GetErrCode(&callId, &code);
            EXPECT_EQ(code, HC_ERR_RECORD_SIZE);
        }
    }
}

// Lists whose offset is off a word, and a Nez count that puts the Cez
// entries' large-layout states before the variable part: the list accessor
// refuses the first and reads the entry's own weight for the second, never
// a byte outside the record.
TEST_F(AgentTest, ListShapesThatDoNotFitTheRecord)
{
    ASSERT_EQ(hc_hmModelClose(m), 0);
    m = nullptr;
    ASSERT_EQ(hc_hmModelOpen(&m, path("m").c_str(), nullptr, HM_OPEN_LARGE, 10, 61), 0);
    PxRecord *rec = nullptr;
    ASSERT_EQ(pb_GetPyxo(m, fever, &rec, 0), 0);
    // Copies the head of the record, which is enough to undo the edits below since they change
    // nothing else. rec is the store's own record, so the accessors see each edit at once.
    const PxRecord saved = *rec;
    std::vector<ValueTriple> t(6);

    rec->nezOffset += 2;
    // The fetch fails but still writes the end mark, as the check of t[0] shows.
    EXPECT_EQ(hc_ioGetPxNez(m, fever, 0, t.data()), -1);
    EXPECT_EQ(code(), HC_ERR_RANGE);
    EXPECT_EQ(t[0].kind, 1);
    *rec = saved;

    hc_ResetError();
    rec->nezCount = -2000000000;
    ASSERT_EQ(hc_ioGetPxCez(m, fever, 1, t.data()), 0) << code();
    expectTriples(t, {{23, m, cold}, {9, num(33), -2}, {1, nullptr, 0}});
    *rec = saved;
    // The head must be restored before this call, so that the store does not get a damaged record
    // back.
    ASSERT_EQ(pb_StorePyxo(m, fever, rec, 0), 0);
}

// A count of the record head that its bytes cannot hold (a fuzzed record
// said 2147483647 children) is refused as a damaged record, never handed
// out for a caller to size its buffers by.
TEST_F(AgentTest, CountsBeyondTheRecordAreRefused)
{
    PxRecord *rec = nullptr;
    ASSERT_EQ(pb_GetPyxo(m, fever, &rec, 0), 0);
    const PxRecord saved = *rec;
    using getter = short (*)(ModelHandle *, long, int32_t *);
    // Each row breaks one member of the head through a member pointer and names the getter that
    // must notice it. The row with childOffset keeps a valid count but moves the list to byte 4,
    // inside the head; the one with 1000 more children is a modest count that still does not fit.
    const struct {
        int32_t PxRecord::*field;
        int32_t value;
        getter get;
        long callId;
    } cases[] = {
        {&PxRecord::childCount, INT32_MAX, hc_ioGetPxChildNb, HC_ID_GET_PX_CHILD_NB},
        {&PxRecord::childCount, -1, hc_ioGetPxChildNb, HC_ID_GET_PX_CHILD_NB},
        {&PxRecord::childCount, saved.childCount + 1000, hc_ioGetPxChildNb, HC_ID_GET_PX_CHILD_NB},
        {&PxRecord::childOffset, 4, hc_ioGetPxChildNb, HC_ID_GET_PX_CHILD_NB},
        {&PxRecord::nezCount, INT32_MAX, hc_ioGetPxNezNb, HC_ID_GET_PX_EZ_NB},
        {&PxRecord::cezCount, 1 << 20, hc_ioGetPxCezNb, HC_ID_GET_PX_EZ_NB},
    };
    for (const auto &c : cases) {
        hc_ResetError();
        rec->*c.field = c.value;
        // The marker -7 must survive, so a caller that ignores the return value does not receive
        // the damaged count.
        int32_t n = -7;
        EXPECT_EQ(c.get(m, fever, &n), -1) << c.value;
        EXPECT_EQ(code(), HC_ERR_RECORD_SIZE) << c.value;
        EXPECT_EQ(info().callId, c.callId);
        EXPECT_EQ(n, -7);
        *rec = saved;
    }
    int32_t n = 0;
    // With the head restored the same getter works again, so a refusal leaves no lasting mark on
    // the agent.
    ASSERT_EQ(hc_ioGetPxChildNb(m, fever, &n), 0);
    EXPECT_EQ(n, 3);
    ASSERT_EQ(pb_StorePyxo(m, fever, rec, 0), 0);
}

} // namespace
