// Every error the compiler and the part update list, each from a one-line
// bad input into a model that holds a defined agent "Known" (synonym
// "Alias"), an agent "Listed" made on the fly and an agent "Plain" without
// children; the error record gets the code, call id and detail, and the
// model's msgText the line and the text near the fault.
#include "learn_test.h"

namespace {

enum Step { Header, Check, CheckReplace, Synonyms, Pres, Nez, Update19, Update24, Ip, Create };

struct Case {
    const char *what;
    Step step;
    std::string text;
    int code;
    int callId;
    int detail;
};

} // namespace

class KbErrorTest : public LearnTest {
  protected:
    int32_t known = 0, listed = 0, plain = 0;
    void SetUp() override
    {
        LearnTest::SetUp();
        known = define("\"Known\";\"Alias\"");
        ASSERT_GT(known, 0);
        ASSERT_EQ(hc_ioUpdatePx(m, known, HC_PART_CEZ, "\"Listed\";"), 0);
        listed = idOf("Listed");
        ASSERT_EQ(hc_hmCreatePx(m, "Plain", &plain), 0);
        hc_ResetError();
    }
    short run(const Case &c)
    {
        int state = 0;
        int32_t px = 0, id = 0;
        switch (c.step) {
        case Header: return (short)(define(c.text) > 0 ? 0 : define(c.text) < 0 ? -1 : 0);
        case Check: return kb_CheckNames(m, c.text.c_str(), &state, &px);
        case CheckReplace:
            state = KB_STATE_REPLACE;
            px = listed;
            return kb_CheckNames(m, c.text.c_str(), &state, &px);
        case Synonyms: return kb_AddSynonyms(m, labelNoOf("Known"), c.text.c_str());
        case Pres: return hc_ioUpdatePx(m, plain, HC_PART_PRES, c.text.c_str());
        case Nez: return hc_ioUpdatePx(m, plain, HC_PART_NEZ, c.text.c_str());
        case Update19: return hc_ioUpdatePx(m, plain, HC_PART_NAMES, c.text.c_str());
        case Update24: return hc_ioUpdatePx(m, plain, HC_PART_CHILDREN, c.text.c_str());
        case Ip: return hc_ioUpdatePx(m, plain, HC_PART_IP, c.text.c_str());
        case Create: return hc_hmCreatePx(m, c.text.c_str(), &id);
        }
        return 0;
    }
};

TEST_F(KbErrorTest, OneLineBadInputs)
{
    const Case cases[] = {
        {"empty names", Header, "", 72, 0x3003, 0},
        {"no double quote", Header, "#G2 colour", 70, 0x3003, 0},
        {"unclosed name", Header, "\"colour", 70, 0x3002, 0},
        {"only empty names", Header, "\"\";\"\"", 72, 0x3002, 0},
        {"second definition", Header, "\"Known\";", 85, 0x3002, 0},
        {"listed agent as synonym", Header, "\"Fresh\";\"Listed\"", 86, 0x3002, 0},
        {"new name given twice", Header, "\"Twice\";\"Twice\"", 86, 0x3002, 0},
        {"listed name given twice", Header, "\"Listed\";\"Listed\"", 86, 0x3002, 0},
        {"synonym of a known name", Check, "\"Brand new\";\"Alias\"", 86, 0x300A, 1},
        {"main name is a synonym", Check, "\"Alias\"", 86, 0x300A, 0},
        {"main name of another agent", CheckReplace, "\"Known\"", 87, 0x300A, 0},
        {"empty check", Check, "", 72, 0x300A, 0},
        {"synonym of another agent", Synonyms, "\"Listed\"", 86, 0x3402, 0},
        {"presentation without quote", Pres, "plain text", 70, 0x3001, 0},
        {"presentation unclosed", Pres, "x\"plain text", 70, 0x3403, 21},
        {"presentation too long", Pres, "\"" + std::string(253, 'p') + "\"", 71, 0x3001, 1},
        {"unpaired quotes in a list", Nez, "\"A\" \"B;", 70, 0x3403, 22},
        {"unpaired quotes in names", Update19, "\"S1\";\"S2", 70, 0x3403, 19},
        {"children of a childless agent", Update24, "\"Known\"", 88, 0x3403, 0},
        {"source too long", Ip, std::string(2500, 's'), 71, 0x3009, 0},
        {"name too long", Create, std::string(256, 'n'), 71, 0x3400, 256},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        hc_ResetError();
        int32_t agents = m->pxCount;
        EXPECT_EQ(run(c), -1);
        ErrorInfo e = error();
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.callId, c.callId);
        EXPECT_EQ(e.detail, c.detail);
        EXPECT_EQ(m->pxCount, agents); // a failed definition leaves no agent
    }
    // Nothing the failed definitions named stayed in the index.
    EXPECT_EQ(idOf("Fresh"), 0);
    EXPECT_EQ(idOf("Twice"), 0);
    EXPECT_EQ(labelOf("Listed").labelKind, HC_LABEL_LISTED);
    EXPECT_EQ(idOf("colour"), 0);
    EXPECT_EQ(labelOf("Known").labelKind, HC_LABEL_DEFINED);
}

// A presentation step without its closing quote (the part update counts
// quotes first, so the step itself is called here).
TEST_F(KbErrorTest, StepErrorsWithoutTheUpdate)
{
    short r = onRecord(plain, [&](PxRecord **rec) { return kb_ParsePresentation(m, rec, "x\"open"); });
    EXPECT_EQ(r, -1);
    EXPECT_EQ(error().code, HC_ERR_QUOTE);
    EXPECT_EQ(error().callId, KB_ID_PRESENTATION);
    EXPECT_EQ(error().detail, 1);
    hc_ResetError();
    PxRecord *none = nullptr;
    EXPECT_EQ(kb_ParseEzList(m, &none, "\"A\";", HC_PX_NEZ, 8), -1);
    EXPECT_EQ(error().code, HC_ERR_NULL_ARG);
    hc_ResetError();
    EXPECT_EQ(kb_ParseChildren(m, &none, "\"A\""), -1);
    EXPECT_EQ(error().callId, KB_ID_CHILDREN);
    hc_ResetError();
    EXPECT_EQ(kb_ParseIpSource(m, nullptr, "x"), -1);
    EXPECT_EQ(error().callId, KB_ID_IP_SOURCE);
}

TEST_F(KbErrorTest, MessageGivesLineAndNearText)
{
    EXPECT_EQ(define("# options\r\n\"Good\";\r\n\"Listed\" and more\r\n"), -1);
    EXPECT_EQ(msg(), "Error 86 line 3 near \"\"Listed\" and more\"");
    hc_ResetError();
    EXPECT_EQ(define("\n\n  \"unclosed name"), -1);
    EXPECT_EQ(msg(), "Error 70 line 3 near \"\"unclosed name\"");
    hc_ResetError();
    EXPECT_EQ(hc_ioUpdatePx(m, plain, HC_PART_PRES, std::string(300, 'q').insert(0, "\"").append("\"").c_str()), -1);
    EXPECT_EQ(msg(), "Error 71 line 1 near \"" + std::string(40, 'q') + "\"");
}

// A record that the agent file gives with parts out of place is refused,
// not reshaped.
TEST_F(KbErrorTest, UnsoundRecordRefused)
{
    ASSERT_EQ(onRecord(plain, [&](PxRecord **rec) {
                  (*rec)->nezCount = 3;
                  (*rec)->nezOffset = 2000;
                  return (short)0;
              }),
              0);
    EXPECT_EQ(hc_ioUpdatePx(m, plain, HC_PART_CEZ, "\"A\";"), -1);
    EXPECT_EQ(error().code, HC_ERR_RECORD_SIZE);
    EXPECT_EQ(error().callId, KB_ID_EZ_LIST);
    EXPECT_EQ(hc_ioUpdatePx(m, plain, HC_PART_PRES, "\"p\""), -1);
    EXPECT_EQ(idOf("A"), 0);
}
