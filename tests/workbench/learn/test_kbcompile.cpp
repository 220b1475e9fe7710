// The definition compiler: a hand-written knowledge base compiled into a
// model comes back, part by part and as the whole export, as the core
// module writes it; the forms the writer normalises; and the names and part
// steps' behaviour on the cases that matter.
#include "kb_driver.h"
#include "learn_test.h"
#include "../../support/files.h"

#include <fstream>
#include <sstream>

namespace {

} // namespace

class KbCompileTest : public LearnTest {};

// The fixture is written in the form the export writes, so every part
// written back must equal its source, and the export the whole file.
TEST_F(KbCompileTest, FixtureRoundTrip)
{
    std::string source = kbdriver::crlf(test_support::file_bytes(std::string(TEST_SOURCE_DIR) + "/kb_fixture.txt"));
    ASSERT_FALSE(source.empty());
    std::vector<kbdriver::Block> blocks;
    ASSERT_EQ(kbdriver::compile(m, source, &blocks), 0) << msg();
    ASSERT_EQ(blocks.size(), 10u);
    for (size_t i = 0; i < blocks.size(); i++) {
        const kbdriver::Block &b = blocks[i];
        SCOPED_TRACE(b.names);
        EXPECT_EQ(b.id, (int32_t)i + 1);
        using kbdriver::partText;
        using kbdriver::trimEnd;
        EXPECT_EQ(trimEnd(partText(m, b.id, HC_PART_NAMES)), b.names.substr(b.names.find('"')));
        if (b.hasPres) {
            EXPECT_EQ("\"" + partText(m, b.id, HC_PART_PRES) + "\";", b.pres);
        }
        if (b.hasNez) {
            EXPECT_EQ(trimEnd(partText(m, b.id, HC_PART_NEZ)), b.nez);
        }
        if (b.hasCez) {
            EXPECT_EQ(trimEnd(partText(m, b.id, HC_PART_CEZ)), b.cez);
        }
        if (b.hasChild) {
            EXPECT_EQ(trimEnd(partText(m, b.id, HC_PART_CHILDREN)), b.child);
        }
        EXPECT_EQ(partText(m, b.id, HC_PART_IP), b.ip);
    }
    std::string exported = dir + "/kb.txt";
    ASSERT_EQ(hm_ExportKb(m, exported.c_str()), 0);
    EXPECT_EQ(test_support::file_bytes(exported), source);

    // Back-references: every agent a list names has the namer as a child;
    // the "=>" shares of Fever's conclusions are 75 and 25 percent.
    EXPECT_EQ(record(idOf("Flu")).children(), (std::vector<int32_t>{10, 1}));
    EXPECT_EQ(record(idOf("Cough")).children(), (std::vector<int32_t>{10}));
    RecordCopy fever = record(1);
    EXPECT_FLOAT_EQ(fever.entry(fever.head.cezOffset + 24).weight, 75.0f);
    EXPECT_EQ(labelOf("Rest").labelKind, HC_LABEL_DEFINED);
    EXPECT_EQ(labelOf("Sepsis").mainLabel, labelNoOf("Infection"));
    EXPECT_EQ(m->childLinks, 12); // 6 + 2 (Rest once) + 1 + 3

    // The model keeps all of it across a close and an open.
    reopen(HM_OPEN_UPDATE);
    std::string again = dir + "/kb2.txt";
    ASSERT_EQ(hm_ExportKb(m, again.c_str()), 0);
    EXPECT_EQ(test_support::file_bytes(again), source);
}

// What the writer gives back for a source that is not in its own form.
// Normalisations: values after ":=" are kept in the record, not in the
// names; words and line breaks between items go, " ET " is written between
// items; white space after an opening quote in a list is dropped; a Nez
// entry of kind 7 is written without its weight; a Cez entry without an
// operator becomes "->" with weight 0; a weight is written as its integer
// part; an operator before the first item is ignored; an unclosed last
// entry is closed; the presentation loses its quotes; the source its outer
// blanks.
TEST_F(KbCompileTest, WrittenBackNormalised)
{
    struct Row {
        short kind;
        const char *source;
        const char *written;
    } rows[] = {
        {HC_PART_NAMES, "#G2 \"colour\" and \"color\"", "\"colour\";\r\n\"color\";\r\n"},
        {HC_PART_NAMES, "\"age := 30\";", "\"age \";\r\n"},
        {HC_PART_PRES, "  \"Hello\" rest", "Hello"},
        {HC_PART_NEZ, "\"A\"\n ET\n!\"B\";", "\"A\"\r\n ET !\"B\" ;\r\n"},
        {HC_PART_NEZ, "\"A\" AND \"B\" ->5;", "\"A\"\r\n ET \"B\" ->;\r\n"},
        {HC_PART_NEZ, "\"  A\" :>4;", "\"A\" :>4;\r\n"},
        {HC_PART_CEZ, "\"Z\" 12;", "\"Z\" ->0;\r\n"},
        {HC_PART_CEZ, "\"Z\" ->74.9;", "\"Z\" ->74;\r\n"},
        {HC_PART_CEZ, "\"X\" =>30;\"Y\" =>10", "\"X\" =>30;\r\n\"Y\" =>10;\r\n"},
        {HC_PART_CEZ, "->5 \"Z\";", "\"Z\" ->0;\r\n"},
        {HC_PART_IP, "   ignore x  ", "ignore x"},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.source);
        int32_t id = 0;
        if (row.kind == HC_PART_NAMES) {
            id = define(row.source);
            ASSERT_GT(id, 0);
        } else {
            ASSERT_EQ(hc_hmCreatePx(m, ("row " + std::to_string(++n)).c_str(), &id), 0);
            ASSERT_EQ(hc_ioUpdatePx(m, id, row.kind, row.source), 0) << msg();
        }
        EXPECT_EQ(kbdriver::partText(m, id, row.kind), row.written);
    }
}

TEST_F(KbCompileTest, NamesOptionsAndSynonym)
{
    int32_t id = define("#G2 \"colour\" \"color\"");
    ASSERT_GT(id, 0);
    RecordCopy r = record(id);
    EXPECT_EQ(r.head.type, 1);
    EXPECT_EQ(r.head.gcNumber, 2);
    EXPECT_EQ(r.head.flag2, 1);
    EXPECT_EQ(r.head.gcId, id);
    EXPECT_EQ(r.head.label, labelNoOf("colour"));
    LabelRecord color = labelOf("color");
    EXPECT_EQ(color.mainLabel, labelNoOf("colour"));
    EXPECT_EQ(color.labelKind, HC_LABEL_DEFINED);
    EXPECT_EQ(color.pxId, id);
    EXPECT_EQ(labelOf("colour").nextLabel, labelNoOf("color"));
    EXPECT_EQ(m->newPxMade, 0);
    EXPECT_EQ(r.head.exThreshold, 100.0);
    EXPECT_EQ(r.head.flag6, 1);

    // "<" wins over ">", "I" over "G"; a value after ":=".
    int32_t other = define("I7 G3 > < - / = | \"age := 30\"");
    ASSERT_GT(other, 0);
    RecordCopy o = record(other);
    EXPECT_EQ(o.head.type, 2);
    EXPECT_EQ(o.head.gcNumber, 7);
    EXPECT_EQ(o.head.flag6, 0);
    EXPECT_EQ(o.head.flag4, 0);
    EXPECT_EQ(o.head.flag1, 0);
    EXPECT_EQ(o.head.flag5, 1);
    EXPECT_EQ(o.head.flag7, 0);
    EXPECT_EQ(o.head.value, 30.0);
    EXPECT_EQ(o.head.examples, 1);
    EXPECT_EQ(idOf("age "), other);
    EXPECT_EQ(m->newPxMade, 1);
    EXPECT_EQ(std::string(m->workLabel.name), "age ");
}

TEST_F(KbCompileTest, LongNameIsCut)
{
    std::string longName(300, 'n');
    int32_t id = define("\"" + longName + "\"");
    ASSERT_GT(id, 0);
    EXPECT_EQ(idOf(std::string(255, 'n')), id);
}

// An agent named by a list before its definition is defined in place; a
// second definition of a defined name is refused or, with kindByte 0,
// skipped without a change.
TEST_F(KbCompileTest, DefinitionOfListedAndDefinedNames)
{
    int32_t a = define("\"A\"");
    ASSERT_EQ(hc_ioUpdatePx(m, a, HC_PART_NEZ, "\"Later\";"), 0);
    int32_t later = idOf("Later");
    EXPECT_EQ(labelOf("Later").labelKind, HC_LABEL_LISTED);
    EXPECT_EQ(define("\"Later\";\"Soon\""), later);
    EXPECT_EQ(labelOf("Later").labelKind, HC_LABEL_DEFINED);
    EXPECT_EQ(labelOf("Soon").pxId, later);
    EXPECT_EQ(record(later).children(), (std::vector<int32_t>{a}));

    int32_t agents = m->pxCount;
    int32_t maxLabel = m->maxLabel;
    m->kindByte = 0;
    EXPECT_EQ(define("\"Fresh\";\"A\""), 0);
    EXPECT_EQ(m->editEnabled, 0);
    EXPECT_EQ(m->pxCount, agents);
    EXPECT_EQ(idOf("Fresh"), 0);
    EXPECT_EQ(hc_ioUpdatePx(m, a, HC_PART_PRES, "\"x\""), 3);
    EXPECT_EQ(m->maxLabel, maxLabel + 1); // the number taken for "Fresh" is not given back

    // A name repeated inside one new definition is not a second definition
    // that kindByte 0 skips: it is refused as a synonym, and nothing stays.
    hc_ResetError();
    EXPECT_EQ(define("\"Twice\";\"Twice\""), -1);
    EXPECT_EQ(error().code, HC_ERR_SYNONYM);
    EXPECT_EQ(m->pxCount, agents);
    EXPECT_EQ(idOf("Twice"), 0);
}

TEST_F(KbCompileTest, AddSynonymsAfterMainName)
{
    int32_t id = define("\"Main\";\"First syn\"");
    ASSERT_EQ(kb_AddSynonyms(m, labelNoOf("Main"), "\"First syn\" \" New syn\""), 0);
    EXPECT_EQ(labelOf("Main").nextLabel, labelNoOf("New syn"));
    EXPECT_EQ(labelOf("New syn").nextLabel, labelNoOf("First syn"));
    EXPECT_EQ(labelOf("New syn").pxId, id);
    EXPECT_EQ(kbdriver::partText(m, id, HC_PART_NAMES), "\"Main\";\r\n\"New syn\";\r\n\"First syn\";\r\n");
}

TEST_F(KbCompileTest, CheckNames)
{
    int32_t id = define("\"Known\";\"Alias\"");
    int state = 0;
    int32_t px = 0;
    EXPECT_EQ(kb_CheckNames(m, "\"Known\";\"Alias\";\"Extra\"", &state, &px), 0);
    EXPECT_EQ(state, KB_STATE_REPLACE);
    EXPECT_EQ(px, id);
    state = 0;
    px = 0;
    EXPECT_EQ(kb_CheckNames(m, "\"Brand new\";\"Unknown too\"", &state, &px), 0);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(kb_CheckNames(m, "\"Brand new\";\"Alias\"", &state, &px), -1);
    EXPECT_EQ(error().code, HC_ERR_SYNONYM);
    EXPECT_EQ(error().detail, 1);
    EXPECT_EQ(msg(), "Error:\n The Pyxalon  \"Alias\" is already declared, it cannot be used as a synonym. ");
    hc_ResetError();
    EXPECT_EQ(kb_CheckNames(m, "\"Alias\"", &state, &px), -1);
    EXPECT_EQ(error().detail, 0);
    EXPECT_EQ(msg(), "Error:\n The Pyxalon  \" Alias \" is already declared, it cannot be used as a synonym. ");
}

TEST_F(KbCompileTest, NezEntryWithNegatedItem)
{
    int32_t id = 0;
    ASSERT_EQ(hc_hmCreatePx(m, "T", &id), 0);
    ASSERT_EQ(hc_ioUpdatePx(m, id, HC_PART_NEZ, "\"A\"\r\nET !\"B\";"), 0);
    RecordCopy r = record(id);
    ASSERT_EQ(r.head.nezCount, 1);
    EXPECT_EQ(r.head.nezItemCount, 2);
    EXPECT_EQ(r.head.nezOffset, 128);
    PxListEntry e = r.entry(128);
    EXPECT_EQ(e.headLength, 16);
    EXPECT_EQ(e.listKind, 0);
    EXPECT_EQ(e.itemCount, 2);
    EXPECT_EQ(e.entryKind, 0);
    PxItem a = r.item(144), b = r.item(152);
    EXPECT_EQ(a.itemKind, 0);
    EXPECT_EQ(a.itemCode, 0);
    EXPECT_EQ(a.agentId, idOf("A"));
    EXPECT_EQ(b.itemKind, 6);
    EXPECT_EQ(b.itemCode, 2);
    EXPECT_EQ(b.agentId, idOf("B"));
    EXPECT_EQ(r.head.varOffset, 160);
    EXPECT_EQ(r.head.usedSize, 160);
    EXPECT_EQ(labelOf("B").labelKind, HC_LABEL_LISTED);
    EXPECT_EQ(record(idOf("B")).children(), (std::vector<int32_t>{id}));
    EXPECT_EQ(record(idOf("B")).head.exThreshold, 1.0); // made by a part update: defaults of kind 8
}

TEST_F(KbCompileTest, CezSharesAndSelfReference)
{
    int32_t id = 0;
    ASSERT_EQ(hc_hmCreatePx(m, "T", &id), 0);
    ASSERT_EQ(hc_ioUpdatePx(m, id, HC_PART_CEZ, "\"X\" =>30; \"T\" =>10; \"Z\" 12;"), 0);
    RecordCopy r = record(id);
    ASSERT_EQ(r.head.cezCount, 3);
    PxListEntry x = r.entry(128), t = r.entry(152), z = r.entry(176);
    EXPECT_EQ(x.entryKind, 9);
    EXPECT_EQ(x.coCount, 30);
    EXPECT_FLOAT_EQ(x.weight, 75.0f);
    EXPECT_FLOAT_EQ(t.weight, 25.0f);
    EXPECT_EQ(z.entryKind, 7);
    EXPECT_EQ(z.weight, 0.0f);
    EXPECT_EQ(r.children(), (std::vector<int32_t>{id}));
    EXPECT_EQ(r.head.childOffset, 128 + 3 * 24);
    EXPECT_EQ(r.head.varOffset, r.head.childOffset + 8);
}

// A Nez list compiled into a record that has a presentation, a Cez list
// and children: the Cez list and the children move behind it.
TEST_F(KbCompileTest, NezMovesCezAndChildren)
{
    int32_t id = 0, other = 0;
    ASSERT_EQ(hc_hmCreatePx(m, "T", &id), 0);
    ASSERT_EQ(hc_hmCreatePx(m, "U", &other), 0);
    ASSERT_EQ(hc_ioUpdatePx(m, id, HC_PART_PRES, "\"abcde\""), 0);
    ASSERT_EQ(hc_ioUpdatePx(m, id, HC_PART_CEZ, "\"C\" :>2;"), 0);
    ASSERT_EQ(hc_ioUpdatePx(m, other, HC_PART_NEZ, "\"T\";"), 0);
    RecordCopy before = record(id);
    ASSERT_EQ(before.head.cezOffset, 136);
    ASSERT_EQ(before.head.childOffset, 160);
    ASSERT_EQ(hc_ioUpdatePx(m, id, HC_PART_NEZ, "\"N1\" \"N2\" :>5;"), 0);
    RecordCopy r = record(id);
    EXPECT_EQ(r.head.nezOffset, 136);
    EXPECT_EQ(r.head.cezOffset, 136 + 32);
    EXPECT_EQ(r.head.childOffset, 136 + 32 + 24);
    EXPECT_EQ(r.head.varOffset, 136 + 32 + 24 + 8);
    EXPECT_EQ(r.head.usedSize, r.head.varOffset);
    EXPECT_EQ(r.children(), (std::vector<int32_t>{other}));
    EXPECT_EQ(r.item(r.head.cezOffset + 16).agentId, idOf("C"));
    EXPECT_EQ(kbdriver::partText(m, id, HC_PART_PRES), "abcde");
    EXPECT_EQ(kbdriver::partText(m, id, HC_PART_CEZ), "\"C\" :>2;\r\n");
}

// Replacing a presentation moves the lists to their place and counts only
// the difference of the two lengths.
TEST_F(KbCompileTest, PresentationReplaced)
{
    int32_t id = 0;
    ASSERT_EQ(hc_hmCreatePx(m, "T", &id), 0);
    ASSERT_EQ(hc_ioUpdatePx(m, id, HC_PART_PRES, "\"short\""), 0);
    ASSERT_EQ(hc_ioUpdatePx(m, id, HC_PART_NEZ, "\"A\";"), 0);
    struct Row {
        const char *text;
        int presLength;
    } rows[] = {{"\"a longer presentation text\"", 28}, {"\"tiny\"", 4}, {"\"\"", 0}, {"\"12345\"", 8}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        ASSERT_EQ(hc_ioUpdatePx(m, id, HC_PART_PRES, row.text), 0);
        RecordCopy r = record(id);
        EXPECT_EQ(r.head.presLength, row.presLength);
        EXPECT_EQ(r.head.nezOffset, 128 + row.presLength);
        EXPECT_EQ(r.head.varOffset, 128 + row.presLength + 24);
        EXPECT_EQ(r.head.usedSize, r.head.varOffset);
        EXPECT_EQ(kbdriver::partText(m, id, HC_PART_NEZ), "\"A\" ;\r\n");
    }
}

TEST_F(KbCompileTest, PresentationLengths)
{
    int32_t id = 0;
    ASSERT_EQ(hc_hmCreatePx(m, "T", &id), 0);
    EXPECT_EQ(hc_ioUpdatePx(m, id, HC_PART_PRES, ("\"" + std::string(253, 'p') + "\"").c_str()), -1);
    EXPECT_EQ(error().code, HC_ERR_TOO_LONG);
    EXPECT_EQ(error().detail, 1);
    EXPECT_EQ(record(id).head.presLength, 0);
    ASSERT_EQ(hc_ioUpdatePx(m, id, HC_PART_PRES, ("\"" + std::string(252, 'p') + "\"").c_str()), 0);
    EXPECT_EQ(record(id).head.presLength, 252);
    EXPECT_EQ(kbdriver::partText(m, id, HC_PART_PRES), std::string(252, 'p'));
}

// Children named first in text order, then the former ones; the list grows
// by the names that were not children, and so does usedSize.
TEST_F(KbCompileTest, ChildListReordered)
{
    int32_t t = 0, a = 0, b = 0;
    ASSERT_EQ(hc_hmCreatePx(m, "T", &t), 0);
    ASSERT_EQ(hc_hmCreatePx(m, "A", &a), 0);
    ASSERT_EQ(hc_hmCreatePx(m, "B", &b), 0);
    ASSERT_EQ(hc_ioUpdatePx(m, a, HC_PART_NEZ, "\"T\";"), 0);
    ASSERT_EQ(hc_ioUpdatePx(m, b, HC_PART_NEZ, "\"T\";"), 0);
    ASSERT_EQ(record(t).children(), (std::vector<int32_t>{a, b}));
    int32_t usedBefore = record(t).head.usedSize;
    ASSERT_EQ(hc_ioUpdatePx(m, t, HC_PART_CHILDREN, "\"New\";\"B\";\"New\""), 0);
    RecordCopy r = record(t);
    int32_t made = idOf("New");
    EXPECT_EQ(r.children(), (std::vector<int32_t>{made, b, a}));
    EXPECT_EQ(r.head.usedSize, usedBefore + 8);
    EXPECT_EQ(r.head.varOffset, r.head.childOffset + 24);
    EXPECT_EQ(r.head.childrenDone, HC_CHILDREN_DONE);
    EXPECT_EQ(labelOf("New").labelKind, HC_LABEL_LISTED);
    EXPECT_EQ(record(made).head.exThreshold, 100.0);
    EXPECT_EQ(hc_ioUpdatePx(m, t, HC_PART_CHILDREN, "\"A\""), 3);
}

TEST_F(KbCompileTest, IpSourceTrimmedAndIgnored)
{
    int32_t id = 0;
    ASSERT_EQ(hc_hmCreatePx(m, "T", &id), 0);
    ASSERT_EQ(hc_ioUpdatePx(m, id, HC_PART_IP, " \t ignore x \r\n"), 0);
    RecordCopy r = record(id);
    EXPECT_EQ(r.head.ipId, 1);
    EXPECT_EQ(r.head.flag3, 0);
    EXPECT_EQ(m->ipCount, 1);
    EXPECT_EQ(kbdriver::partText(m, id, HC_PART_IP), "ignore x");
    ASSERT_EQ(hc_ioUpdatePx(m, id, HC_PART_IP, ""), 0);
    EXPECT_EQ(record(id).head.ipId, 0);
}

// In the large layout the variable part follows the lists wherever they
// grow: the record keeps usedSize = varOffset + its variable part's length.
TEST_F(KbCompileTest, LargeLayoutKeepsVariablePart)
{
    reopen(HM_OPEN_UPDATE | HM_OPEN_LARGE);
    int32_t id = 0;
    ASSERT_EQ(hc_hmCreatePx(m, "T", &id), 0);
    ASSERT_EQ(hc_ioUpdatePx(m, id, HC_PART_PRES, "a presentation without quotes"), 0);
    ASSERT_EQ(hc_ioUpdatePx(m, id, HC_PART_CEZ, "\"C1\" \"C2\" ->4; \"T\";"), 0);
    ASSERT_EQ(hc_ioUpdatePx(m, id, HC_PART_NEZ, "\"N\";"), 0);
    RecordCopy r = record(id);
    EXPECT_EQ(r.head.presLength, 32);
    EXPECT_EQ(r.head.nezOffset, 160);
    EXPECT_EQ(r.head.cezOffset, 160 + 24);
    EXPECT_EQ(r.head.childOffset, 160 + 24 + 56);
    EXPECT_EQ(r.head.varOffset, r.head.childOffset + 8);
    EXPECT_EQ(r.head.usedSize, r.head.varOffset + pb_VarPartLength(&r.head));
    EXPECT_EQ(kbdriver::partText(m, id, HC_PART_PRES), "a presentation without quotes");
    EXPECT_EQ(kbdriver::partText(m, id, HC_PART_CEZ), "\"C1\"\r\n ET \"C2\" ->4;\r\n\"T\" ->0;\r\n");
    RecordCopy c1 = record(idOf("C1"));
    EXPECT_EQ(c1.at<double>(c1.head.varOffset + HC_VAR_MODULATION), 100.0);
    EXPECT_EQ(c1.bytes[c1.head.varOffset + HC_VAR_IP_IN_USE], 1);
}

// The large layout takes a defined name over instead of refusing it, and a
// definition compiled while an agent is being replaced goes into a
// temporary record that carries the replaced agent's id.
TEST_F(KbCompileTest, LargeLayoutNames)
{
    reopen(HM_OPEN_UPDATE | HM_OPEN_LARGE);
    int32_t id = define("\"Known\"");
    ASSERT_GT(id, 0);
    EXPECT_EQ(define("\"Known\";\"Synonym\""), id);
    EXPECT_EQ(labelOf("Synonym").pxId, id);
    EXPECT_EQ(define("\"Another\";\"Known\""), -1);
    EXPECT_EQ(error().code, HC_ERR_SYNONYM);
    EXPECT_EQ(idOf("Another"), 0);
    hc_ResetError();

    int32_t agents = m->pxCount;
    m->curPxId = id;
    ASSERT_EQ(kb_ParseHeader(m, "\"Replacement\""), 0);
    PxRecord *tmp = static_cast<PxRecord *>(m->curPx);
    ASSERT_NE(tmp, nullptr);
    EXPECT_EQ(tmp->id, id);
    EXPECT_EQ(m->pxCount, agents);
    EXPECT_EQ(labelOf("Replacement").pxId, id);
    EXPECT_EQ(m->newPxMade, 0);
    m->curPx = nullptr;
    EXPECT_EQ(pb_RemoveTmpPyxo(tmp), 0);
}

// The names step hands back the record an earlier definition left in
// curPx, and can be run on its own.
TEST_F(KbCompileTest, NamesStepOnItsOwn)
{
    m->curPxId = 0;
    ASSERT_EQ(kb_ParseHeader(m, "\"First\""), 0);
    PxRecord *left = static_cast<PxRecord *>(m->curPx);
    ASSERT_NE(left, nullptr);
    left->value = 5.0;
    m->curPxId = 0;
    ASSERT_EQ(kb_ParseHeader(m, "\"Second\""), 0);
    EXPECT_EQ(record(idOf("First")).head.value, 5.0);
    PxRecord *second = static_cast<PxRecord *>(m->curPx);
    m->curPx = nullptr;
    ASSERT_EQ(pb_StorePyxo(m, second->id, second, 1), 0);

    m->curPxId = 0;
    PxRecord *rec = nullptr;
    int32_t mainLabel = 0, label = 0;
    ASSERT_EQ(kb_ParseNames(m, &rec, "Third\" x \"Fourth\"", &mainLabel, &label), 0);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(mainLabel, labelNoOf("Third"));
    EXPECT_EQ(label, mainLabel);
    EXPECT_EQ(labelOf("Fourth").mainLabel, mainLabel);
    EXPECT_EQ(labelOf("Third").nextLabel, labelNoOf("Fourth"));
    EXPECT_EQ(pb_StorePyxo(m, rec->id, rec, 1), 0);
}

// A list that takes the record past 46,000 bytes marks the model summary's
// size warning and is compiled all the same.
TEST_F(KbCompileTest, SizeWarning)
{
    int32_t id = 0;
    ASSERT_EQ(hc_hmCreatePx(m, "T", &id), 0);
    std::string text;
    for (int i = 0; i < 5800; i++)
        text += "\"A\" ";
    ModelSummary sum;
    hc_SummaryFromLabel(&m->labels[0], &sum);
    ASSERT_EQ(sum.sizeWarning, 0);
    ASSERT_EQ(hc_ioUpdatePx(m, id, HC_PART_CEZ, (text + ";").c_str()), 0);
    hc_SummaryFromLabel(&m->labels[0], &sum);
    EXPECT_EQ(sum.sizeWarning, HC_SIZE_WARNING);
    RecordCopy r = record(id);
    EXPECT_EQ(r.head.cezItemCount, 5800);
    EXPECT_EQ(r.head.usedSize, 128 + 16 + 5800 * 8);
    EXPECT_EQ(record(idOf("A")).children(), (std::vector<int32_t>{id}));
}
