// Definition text of agent parts and the knowledge-base export, over records
// built through the agent store; the export of a hand-written fixture model
// is compared with the committed text tests/data/workbench/core/kb_fixture.kb.
#include "agent_fixture.h"
#include "core_test_env.h"
#include "hcagent.h"
#include "hcerror.h"
#include "hchandle.h"
#include "hclabel.h"
#include "hcpxtext.h"
#include "../../support/files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

using namespace agent_fixture;

namespace {

class TextTest : public CoreTestEnv {
protected:
    ModelHandle *m = nullptr;
    int32_t x = 0, y = 0, z = 0, p0 = 0, p1 = 0;

    void SetUp() override
    {
        CoreTestEnv::SetUp();
        ASSERT_EQ(hc_hmModelCreate(&m, path("m").c_str(), nullptr), 0);
        x = addAgent(m, {"X", "Ex", "Ecks"});
        y = addAgent(m, {"Y"});
        z = addAgent(m, {"Z"});
        p0 = addAgent(m, {"Plain"});
        p1 = addAgent(m, {"Generic"});
        Agent a;
        a.nez = {Entry{0, 0, 0, 0.0f, {{x}, {y, 6}}}};
        a.cez = {Entry{0, 0, 12, 0.0f, {{z}}}};
        ASSERT_EQ(setAgent(m, p0, a), 0);
        Agent g = a;
        g.type = 1;
        ASSERT_EQ(setAgent(m, p1, g), 0);
        hc_ResetError();
    }
    void TearDown() override
    {
        if (m != nullptr) {
            EXPECT_EQ(hc_hmModelClose(m), 0);
        }
        CoreTestEnv::TearDown();
    }
    std::string part(long id, short kind, short length = 4000, short expect = 0)
    {
        std::vector<char> buf((size_t)length + 1, 'q');
        buf.back() = '\0';
        EXPECT_EQ(hc_ioGetPxBuff(m, id, kind, buf.data(), length), expect);
        return std::string(buf.data());
    }
    static int16_t code()
    {
        int16_t callId = 0, c = 0;
        hc_GetErrCode(&callId, &c);
        return c;
    }
};

TEST_F(TextTest, TheTwoWrittenExamples)
{
    EXPECT_EQ(part(p0, HC_PART_NEZ), "\"X\"\r\n ET !\"Y\" ;\r\n");
    EXPECT_EQ(part(p0, HC_PART_CEZ), "\"Z\" 12;\r\n");
    // A generic concept writes no value in its Cez list.
    EXPECT_EQ(part(p1, HC_PART_CEZ), "\"Z\" ;\r\n");
    char buf[200];
    ASSERT_EQ(io_GetPxBuff(m, p0, HC_PART_NEZ, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "\"X\"\r\n AND !\"Y\" ;\r\n");
}

TEST_F(TextTest, OperatorsAndValues)
{
    Agent a;
    a.nez = {Entry{7, 0, 3, 74.9f, {{x}}}, Entry{8, 0, 3, 74.9f, {{x}}}, Entry{9, 0, 3, 1.0f, {{y}}}};
    a.cez = {Entry{7, 0, 3, 74.9f, {{x}}}, Entry{7, 0, 3, -2.5f, {{x}}}, Entry{8, 0, 44, 1.0f, {{y, 3}}},
             Entry{9, 0, -5, 1.0f, {{z}}}};
    ASSERT_EQ(setAgent(m, p0, a), 0);
    EXPECT_EQ(part(p0, HC_PART_NEZ), "\"X\" ->;\r\n\"X\" :>3;\r\n\"Y\" =>;\r\n");
    EXPECT_EQ(part(p0, HC_PART_CEZ), "\"X\" ->74;\r\n\"X\" ->-2;\r\n!\"Y\" :>44;\r\n\"Z\" =>-5;\r\n");
}

TEST_F(TextTest, NamesChildrenPresentationAndSource)
{
    EXPECT_EQ(part(x, HC_PART_NAMES), "\"X\";\r\n\"Ex\";\r\n\"Ecks\";\r\n");
    Agent a;
    a.children = {y, x};
    a.pres = "Shown text";
    ASSERT_EQ(ajout_ip_source(m, "first source"), 0);
    ASSERT_EQ(ajout_ip_source(m, "second source"), 0);
    a.ipId = 2;
    ASSERT_EQ(setAgent(m, p0, a), 0);
    EXPECT_EQ(part(p0, HC_PART_CHILDREN), "\"Y\";\r\n\"X\";\r\n");
    EXPECT_EQ(part(p0, HC_PART_PRES), "Shown text");
    EXPECT_EQ(part(p0, HC_PART_IP, 2500), "second source");
    EXPECT_EQ(part(y, HC_PART_IP, 10), "");
}

TEST_F(TextTest, BufferLengths)
{
    Agent a;
    a.pres = std::string(252, 'p');
    a.nez = {Entry{0, 0, 0, 0.0f, {{x}, {y}}}};
    a.cez = {Entry{0, 0, 0, 0.0f, {{z}}}};
    a.children = {x, y, z};
    a.ipId = 1;
    ASSERT_EQ(ajout_ip_source(m, "s"), 0);
    ASSERT_EQ(setAgent(m, p0, a), 0);
    struct {
        long id;
        short kind;
        short length;
    } cases[] = {{x, HC_PART_NAMES, 768},      {p0, HC_PART_NAMES, 256}, {p0, HC_PART_PRES, 253},
                 {p0, HC_PART_NEZ, 2 * 262},   {p0, HC_PART_CEZ, 265},   {p0, HC_PART_CHILDREN, 768},
                 {p0, HC_PART_IP, 2500},       {y, HC_PART_IP, 0}};
    for (auto &c : cases) {
        short n = -1;
        ASSERT_EQ(hc_ioGetPxBuffLgth(m, c.id, c.kind, &n), 0) << c.kind;
        EXPECT_EQ(n, c.length) << c.kind;
    }
    short n = 0;
    EXPECT_EQ(hc_ioGetPxBuffLgth(m, p0, HC_PART_NONE, &n), HC_ERR_RANGE);
    EXPECT_EQ(hc_ioGetPxBuffLgth(m, p0, 26, &n), HC_ERR_RANGE);
    EXPECT_EQ(code(), 0);
}

TEST_F(TextTest, PresentationOf252CharactersIsReadWhole)
{
    Agent a;
    a.pres = std::string(250, 'a') + "yz";
    ASSERT_EQ(setAgent(m, p0, a), 0);
    EXPECT_EQ(part(p0, HC_PART_PRES, 253), a.pres);
    // One byte short: the buffer stays empty, result 0.
    EXPECT_EQ(part(p0, HC_PART_PRES, 252), "");
    ASSERT_EQ(hm_ExportKb(m, path("kb.txt").c_str()), 0);
    EXPECT_NE(slurp("kb.txt").find("@PRES: \"" + a.pres + "\";\r\n"), std::string::npos);
}

TEST_F(TextTest, CutAndRefusedTexts)
{
    // Names: "X", "Ex" lines take 6 + 7 bytes; a third line does not fit in
    // 16 bytes and is left out with result 0.
    EXPECT_EQ(part(x, HC_PART_NAMES, 16), "\"X\";\r\n\"Ex\";\r\n");
    EXPECT_EQ(part(x, HC_PART_NAMES, 5), "");
    EXPECT_EQ(code(), 0);
    // Cez "\"Z\" 12;\r\n" is 9 bytes: 10 with its NUL fit, 9 do not.
    EXPECT_EQ(part(p0, HC_PART_CEZ, 10), "\"Z\" 12;\r\n");
    EXPECT_EQ(part(p0, HC_PART_CEZ, 9, -1), "");
    EXPECT_EQ(code(), HC_ERR_BUFFER_SMALL);
    hc_ResetError();
    // Nez: the first item and its separator fit, the second does not.
    EXPECT_EQ(part(p0, HC_PART_NEZ, 12, -1), "\"X\"\r\n ET ");
    hc_ResetError();
    EXPECT_EQ(part(p0, HC_PART_IP, 100, 0), "");
    // Kind 20 and unknown kinds: 67 with nothing recorded.
    hc_ResetError();
    EXPECT_EQ(part(p0, HC_PART_NONE, 100, HC_ERR_RANGE), std::string(100, 'q'));
    char buf[4];
    EXPECT_EQ(hc_ioGetPxBuff(m, p0, 18, buf, 4), HC_ERR_RANGE);
    EXPECT_EQ(code(), 0);
}

TEST_F(TextTest, LengthFreeFormTakesTheCallersSizeAndFailsWhole)
{
    char buf[64];
    memset(buf, 'q', sizeof buf);
    // Names of x need 6 + 7 + 9 = 22 bytes and a NUL.
    ASSERT_EQ(io_GetPxBuff(m, x, HC_PART_NAMES, buf, 23), 0);
    EXPECT_STREQ(buf, "\"X\";\r\n\"Ex\";\r\n\"Ecks\";\r\n");
    EXPECT_EQ(io_GetPxBuff(m, x, HC_PART_NAMES, buf, 22), -1);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(code(), HC_ERR_BUFFER_SMALL);
    struct {
        ModelHandle *model;
        long id;
        char *buffer;
        int16_t code;
        int32_t detail;
    } bad[] = {{m, x, nullptr, HC_ERR_NULL_ARG, 0}, {nullptr, x, buf, HC_ERR_NULL_ARG, 1}, {m, 0, buf, HC_ERR_RANGE, 2}};
    for (auto &b : bad) {
        hc_ResetError();
        EXPECT_EQ(io_GetPxBuff(b.model, b.id, HC_PART_NAMES, b.buffer, 64), -1);
        ErrorInfo e{};
        e.size = HC_ERRORINFO_SIZE;
        hc_hmGetErrorInfo(&e);
        EXPECT_EQ(e.code, b.code);
        EXPECT_EQ(e.detail, b.detail);
        EXPECT_EQ(e.callId, HC_ID_GET_PX_BUFF);
    }
}

TEST_F(TextTest, OffsetsOutsideTheRecordAreRefused)
{
    struct {
        int32_t PxRecord::*field;
        int32_t value;
        short kind;
    } cases[] = {{&PxRecord::nezOffset, 1 << 20, HC_PART_NEZ},
                 {&PxRecord::cezOffset, 3, HC_PART_CEZ},
                 {&PxRecord::childOffset, 1 << 20, HC_PART_CHILDREN},
                 {&PxRecord::presOffset, -8, HC_PART_PRES}};
    for (auto &c : cases) {
        Agent a = {};
        a.nez = {Entry{0, 0, 0, 0.0f, {{x}}}};
        a.cez = {Entry{0, 0, 0, 0.0f, {{x}}}};
        a.children = {x};
        a.pres = "p";
        ASSERT_EQ(setAgent(m, p0, a), 0);
        PxRecord *rec = nullptr;
        ASSERT_EQ(pb_GetPyxo(m, p0, &rec, 1), 0);
        rec->*c.field = c.value;
        ASSERT_EQ(pb_StorePyxo(m, p0, rec, 1), 0);
        hc_ResetError();
        part(p0, c.kind, 1000, -1);
        EXPECT_EQ(code(), HC_ERR_RECORD_SIZE) << c.kind;
    }
    // The list accessors find no such entry.
    hc_ResetError();
    std::vector<ValueTriple> t(4);
    EXPECT_EQ(hc_ioGetPxNez(m, p0, 0, t.data()), 0);
    Agent a = {};
    a.nez = {Entry{0, 0, 0, 0.0f, {{x}}}};
    ASSERT_EQ(setAgent(m, p0, a), 0);
    PxRecord *rec = nullptr;
    ASSERT_EQ(pb_GetPyxo(m, p0, &rec, 1), 0);
    rec->nezOffset = 1 << 20;
    ASSERT_EQ(pb_StorePyxo(m, p0, rec, 1), 0);
    EXPECT_EQ(hc_ioGetPxNez(m, p0, 0, t.data()), -1);
    EXPECT_EQ(t[0].kind, 1);
}

TEST_F(TextTest, ItemOfARemovedAgentFailsTheList)
{
    ASSERT_EQ(pb_RemovePyxo(m, y), 0);
    hc_ResetError();
    part(p0, HC_PART_NEZ, 100, -1);
    EXPECT_EQ(code(), HC_ERR_AGENT_FREE);
}

// The fixture model of the golden export, written agent by agent:
//  1 "Fever"/"Pyrexia"  flags all default: "-|</" ; Nez, Cez, 2 children, IP
//  2 "Cough"            occurrences 3: names and presentation only
//  3 (free)
//  4 "Flu"              type 1, gcNumber 3, flag1 0 -> "G3"
//  5 "Cold"             type 2 of "Flu" with gcNumber 7 -> "I" and "@GC: 7"
//  6 "Rest"             flags set: "#=>" ; one child (no section); IP that
//                       is ignored; Cez with kinds 7, 8, 9
void buildFixture(ModelHandle *m)
{
    int32_t fever = addAgent(m, {"Fever", "Pyrexia"});
    int32_t cough = addAgent(m, {"Cough"});
    int32_t gone = addAgent(m, {"Gone"});
    int32_t flu = addAgent(m, {"Flu", "Influenza"});
    int32_t cold = addAgent(m, {"Cold"});
    int32_t rest = addAgent(m, {"Rest"});
    ASSERT_EQ(ajout_ip_source(m, "iS_declaration temperature;"), 0);
    ASSERT_EQ(ajout_ip_source(m, "call nurse;"), 0);

    Agent a;
    a.pres = "High temperature";
    a.nez = {Entry{8, 0, 2, 0.0f, {{cough}, {cold, 6}}}, Entry{7, 0, 0, 80.0f, {{flu}}}};
    a.cez = {Entry{0, 0, 12, 0.0f, {{rest}}}};
    a.children = {cough, cold};
    a.ipId = 1;
    ASSERT_EQ(setAgent(m, fever, a), 0);

    Agent c;
    c.occurrences = 3;
    c.pres = "Dry";
    c.nez = {Entry{7, 0, 0, 1.0f, {{fever}}}};
    c.children = {fever, rest};
    ASSERT_EQ(setAgent(m, cough, c), 0);

    ASSERT_EQ(pb_RemovePyxo(m, gone), 0);

    Agent f;
    f.type = 1;
    f.gcNumber = 3;
    f.flag[4] = 1;
    f.flag[7] = 1;
    f.flag[6] = 'x';
    f.cez = {Entry{7, 0, 0, 50.0f, {{rest}}}};
    ASSERT_EQ(setAgent(m, flu, f), 0);

    Agent d;
    d.type = 2;
    d.gcId = flu;
    d.gcNumber = 7;
    d.flag[1] = 1;
    d.nez = {Entry{0, 0, 0, 0.0f, {{fever}, {cough}, {flu, 3}}}};
    ASSERT_EQ(setAgent(m, cold, d), 0);

    Agent r;
    r.flag[1] = 1;
    r.flag[2] = 1;
    r.flag[4] = 1;
    r.flag[5] = 1;
    r.flag[6] = '*';
    r.flag[7] = 1;
    r.cez = {Entry{7, 0, 0, 74.9f, {{fever}}}, Entry{8, 0, 4, 0.0f, {{cough, 6}, {cold}}}, Entry{9, 0, 9, 0.0f, {{flu}}}};
    r.children = {fever};
    r.ipId = 2;
    ASSERT_EQ(setAgent(m, rest, r), 0);
}

class GoldenExport : public CoreTestEnv {};

TEST_F(GoldenExport, FixtureModelEqualsTheGoldenText)
{
    ModelHandle *m = nullptr;
    ASSERT_EQ(hc_hmModelCreate(&m, path("fix").c_str(), nullptr), 0);
    buildFixture(m);
    ASSERT_EQ(hm_ExportKb(m, path("kb.txt").c_str()), 0);
    std::string golden = test_support::file_bytes(std::string(TEST_DATA_DIR) + "/workbench/core/kb_fixture.kb");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(slurp("kb.txt"), golden);
    ASSERT_EQ(hc_hmModelClose(m), 0);

    // The same text from the model read back from its files.
    m = nullptr;
    ASSERT_EQ(hc_hmModelOpen(&m, path("fix").c_str(), nullptr, 0, 10, 10), 0);
    ASSERT_EQ(hm_ExportKb(m, path("kb2.txt").c_str()), 0);
    EXPECT_EQ(slurp("kb2.txt"), golden);
    ASSERT_EQ(hc_hmModelClose(m), 0);
}

TEST_F(TextTest, ExportRefusals)
{
    hc_ResetError();
    EXPECT_EQ(hm_ExportKb(m, ""), -1);
    EXPECT_EQ(code(), HC_ERR_RANGE);
    hc_ResetError();
    EXPECT_EQ(hm_ExportKb(nullptr, path("a").c_str()), -1);
    EXPECT_EQ(code(), HC_ERR_RANGE);
    hc_ResetError();
    EXPECT_EQ(hm_ExportKb(m, path("no/such/dir/kb.txt").c_str()), -1);
    EXPECT_EQ(code(), HC_ERR_OPEN);
}

// Each write of a block reports its own detail when it fails: the head 0,
// the Nez, Cez and child sections 1, 2 and 3. Each part is longer than the
// file layer's buffer, so that its write reaches the file, which a
// file-size limit stops at the first byte of that write.
TEST_F(TextTest, EachWriteOfABlockHasItsFailureDetail)
{
    const std::string longName(250, 'n');
    int32_t big = addAgent(m, {longName});
    std::vector<std::string> synonyms;
    for (int i = 0; i < 20; i++)
        synonyms.push_back(std::string(250, (char)('a' + i)));
    ASSERT_GE(addAgent(m, synonyms), 0);
    Entry e;
    for (int i = 0; i < 20; i++)
        e.items.push_back({big});
    Agent a;
    a.nez = {e};
    a.cez = {e};
    a.children = std::vector<int32_t>(20, big);
    ASSERT_EQ(setAgent(m, p0, a), 0);
    ASSERT_EQ(hm_ExportKb(m, path("kb.txt").c_str()), 0);
    const std::string whole = slurp("kb.txt");
    const size_t ofP0 = whole.find("\"Plain\";"), ofNamed = whole.find(synonyms[0]);
    ASSERT_NE(ofP0, std::string::npos);
    ASSERT_NE(ofNamed, std::string::npos);
    struct Case {
        const char *tag;
        size_t at;
        int32_t detail;
    } cases[] = {{"@NZ: ", whole.rfind("@NZ: ", ofNamed), 0},
                 {"@NEZ: ", whole.find("@NEZ: ", ofP0), 1},
                 {"@CEZ: ", whole.find("@CEZ: ", ofP0), 2},
                 {"@CHILD: ", whole.find("@CHILD: ", ofP0), 3}};
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old), 0);
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        ASSERT_NE(c.at, std::string::npos);
        struct rlimit limit = saved;
        limit.rlim_cur = c.at;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        hc_ResetError();
        short r = hm_ExportKb(m, path("cut.txt").c_str());
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_EQ(r, -1);
        ErrorInfo info{};
        info.size = HC_ERRORINFO_SIZE;
        ASSERT_EQ(hc_hmGetErrorInfo(&info), 0);
        EXPECT_EQ(info.code, HC_ERR_WRITE);
        EXPECT_EQ(info.callId, HC_ID_EXPORT_BLOCK);
        EXPECT_EQ(info.detail, c.detail);
    }
    sigaction(SIGXFSZ, &old, nullptr);
}

// Each section of a block has its own buffer: a Nez text and a Cez text of
// about 40,000 bytes each export together; one section over the buffer
// fails the export with code 103 after the blocks before it were written.
TEST_F(TextTest, EachSectionHasItsOwnLimit)
{
    // 160 items of a 255-character name: about 41,600 bytes of text.
    int32_t big = addAgent(m, {std::string(255, 'n')});
    Entry e;
    for (int i = 0; i < 160; i++)
        e.items.push_back({big});
    Agent a;
    a.nez = {e};
    a.cez = {e};
    ASSERT_EQ(setAgent(m, p0, a), 0);
    hc_ResetError();
    ASSERT_EQ(hm_ExportKb(m, path("kb.txt").c_str()), 0) << code();
    std::string kb = slurp("kb.txt");
    size_t nez = kb.find("@NEZ: "), cez = kb.find("@CEZ: ");
    ASSERT_NE(nez, std::string::npos);
    ASSERT_NE(cez, std::string::npos);
    const std::string quoted = "\"" + std::string(255, 'n') + "\"";
    std::string items;
    for (int i = 0; i < 159; i++)
        items += quoted + "\r\n ET ";
    items += quoted + " ";
    EXPECT_EQ(kb.substr(nez, cez - nez), "@NEZ: " + items + ";\r\n");
    EXPECT_EQ(kb.substr(cez, 6 + items.size() + 4), "@CEZ: " + items + "0;\r\n");
    EXPECT_GT(items.size(), 40000u);

    // 250 items: about 65,000 bytes in one section.
    for (int i = 0; i < 90; i++)
        e.items.push_back({big});
    a.nez = {e};
    a.cez = {};
    ASSERT_EQ(setAgent(m, p0, a), 0);
    hc_ResetError();
    EXPECT_EQ(hm_ExportKb(m, path("kb.txt").c_str()), -1);
    EXPECT_EQ(code(), HC_ERR_BUFFER_SMALL);
    // The agents before it were written.
    EXPECT_NE(slurp("kb.txt").find("\"Ecks\";\r\n"), std::string::npos);
}

} // namespace
