// Agent save: io_SavePx's checks, new agents, generic concepts and their
// instances, replacements in the large layout, and the rollback of a failed
// save, which leaves the model's files byte for byte as they were. The
// reference invariant is checked after every save.
#include "learn_test.h"

#include <fstream>
#include <iterator>
#include <map>

namespace {

// The arguments of one io_SavePx call, in the order of its parameters. Tests fill it by position
// or by designated initialisers, which must follow the order of declaration, so fields cannot be
// reordered freely. Texts left out are passed as empty strings, while ip left out is passed as
// null. A gcMode of 1 saves a generic concept and 2 an instance of one.
struct PsText {
    std::string names{}, pres{}, gcName{}, nez{}, cez{}, child{};
    const char *ip = nullptr;
    short gcMode = 0, state = 0;
    int32_t pxId = 0;
};

} // namespace

class PxSaveTest : public LearnTest {
  protected:
    // The pointers handed over belong to t and are valid for the length of the call.
    short ps_save(const PsText &t)
    {
        return io_SavePx(m, t.names.c_str(), t.pres.c_str(), t.gcName.c_str(), t.nez.c_str(), t.cez.c_str(),
                         t.child.c_str(), t.ip, t.gcMode, t.state, t.pxId);
    }
    // Reads the model's four files whole. What it sees is what has reached the disk, so callers
    // reopen the model first. A file that cannot be opened counts as empty.
    std::map<std::string, std::vector<char>> ps_files()
    {
        std::map<std::string, std::vector<char>> files;
        for (const char *ext : {".pyx", ".ind", ".lab", ".ip"}) {
            std::ifstream in(base + ext, std::ios::binary);
            files[ext] = std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return files;
    }
    std::string ps_ip(int32_t n)
    {
        // One byte more than a source record, all zero, so a text that fills the record still
        // ends.
        char text[HC_IP_RECORD_SIZE + 1] = {0};
        return lire_ip_source(m, n, text, 0) == 0 ? std::string(text) : "?";
    }
    // The first file that differs from files, with its size and the place
    // of the first difference; "" when all are the same.
    std::string ps_differs(const std::map<std::string, std::vector<char>> &files)
    {
        for (const auto &[ext, bytes] : ps_files()) {
            const std::vector<char> &was = files.at(ext);
            if (bytes == was)
                continue;
            size_t at = 0;
            // Stops at the end of the shorter content, so a file that only grew from 100 to 120
            // bytes is reported as differing at 100.
            while (at < bytes.size() && at < was.size() && bytes[at] == was[at])
                at++;
            return ext + " size " + std::to_string(bytes.size()) + " was " + std::to_string(was.size()) +
                   ", first difference at " + std::to_string(at);
        }
        return "";
    }
    // Replacing an agent is refused outside the large layout, so tests that save over an existing
    // agent call this first.
    void ps_large() { reopen(HM_OPEN_UPDATE | HM_OPEN_LARGE); }
    void ps_failedSaves(int fillers);
};

TEST_F(PxSaveTest, ChecksBeforeAnything)
{
    int32_t E = 0;
    // E is the only agent, with id 1; the refused rows must leave it and the highest id untouched.
    ASSERT_EQ(hc_hmCreatePx(m, "E", &E), 0);
    // The detail tells apart cases with the same code. For HC_ERR_QUOTE it names the list with the
    // open quote: 0 for nez, 1 for cez.
    struct Row {
        PsText text;
        int code, detail;
    } rows[] = {
        {{"\"ab"}, HC_ERR_RANGE, 0},
        {{"\"N\";", std::string(255, 'p')}, HC_ERR_RANGE, 1},
        {{.names = "\"N\";", .pxId = 2}, HC_ERR_RANGE, 2},
        {{.names = "\"N\";", .nez = "\"a"}, HC_ERR_QUOTE, 0},
        {{.names = "\"N\";", .cez = "\"a\" \"b"}, HC_ERR_QUOTE, 1},
        {{.names = "\"N\";", .ip = nullptr}, 0, 0}, // placeholder for the source row below
        // A replacement outside the large layout is refused.
        {{.names = "\"E\";"}, HC_ERR_RANGE, KB_STATE_REPLACE},
        {{.names = "\"E\";", .state = KB_STATE_REPLACE, .pxId = 1}, HC_ERR_RANGE, KB_STATE_REPLACE},
    };
    // The row keeps just a pointer, so longIp has to outlive the loop. Index 5 is the placeholder
    // row; adding a row above it shifts that index.
    std::string longIp(2500, 's');
    rows[5].text.ip = longIp.c_str();
    rows[5].code = HC_ERR_TOO_LONG;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.names + " " + std::to_string(row.code) + "/" + std::to_string(row.detail));
        hc_ResetError();
        RecordCopy before = record(E);
        EXPECT_EQ(ps_save(row.text), -1);
        EXPECT_EQ(error().code, row.code);
        EXPECT_EQ(error().detail, row.detail);
        EXPECT_EQ(error().callId, HC_ID_SAVE_PX);
        // No id may be used up by a refused save.
        EXPECT_EQ(m->maxPxId, 1);
        EXPECT_EQ(idOf("N"), 0);
        EXPECT_EQ(record(E).bytes, before.bytes);
        EXPECT_EQ(refsProblem(), "");
    }
}

TEST_F(PxSaveTest, NewAgent)
{
    // Filled by position: names, presentation, no concept name, nez, cez, child and source.
    PsText t{"\"N\";\"Nsyn\";", "\"hello\"", "", "\"a\" \"b\";", "\"c\";", "\"x\";", "rule(1)."};
    ASSERT_EQ(ps_save(t), 0);
    int32_t N = idOf("N");
    ASSERT_GT(N, 0);
    EXPECT_EQ(labelOf("Nsyn").pxId, N);
    RecordCopy n = record(N);
    // The five letters of hello are stored in 8 bytes.
    EXPECT_EQ(n.head.presLength, 8);
    EXPECT_EQ(n.head.nezCount, 1);
    EXPECT_EQ(n.head.cezCount, 1);
    EXPECT_EQ(n.head.childCount, 0); // a child text makes no list for a new agent
    EXPECT_EQ(idOf("x"), 0);
    // The source was added last, so its number equals the count.
    EXPECT_EQ(n.head.ipId, m->ipCount);
    EXPECT_EQ(ps_ip(n.head.ipId), "rule(1).");
    EXPECT_EQ(record(idOf("a")).children(), (std::vector<int32_t>{N}));
    EXPECT_EQ(m->curPx, nullptr);
    EXPECT_EQ(refsProblem(), "");
}

TEST_F(PxSaveTest, GenericConceptSavedTwice)
{
    ps_large();
    PsText t{.names = "\"Con\";", .gcMode = 1};
    ASSERT_EQ(ps_save(t), 0);
    int32_t C = idOf("Con");
    EXPECT_EQ(record(C).head.type, 1);
    EXPECT_EQ(record(C).head.gcNumber, 1);
    EXPECT_EQ(refsProblem(), "");
    // The question is only left in the message text; the save completes without an answer.
    EXPECT_EQ(msg(), "This is a Generic Concept.\nBeware of the outcomes of this operation.\n\nDo you want to continue "
                     "Yes/No ?");
    ASSERT_EQ(ps_save(t), 0); // the name check makes it a replacement
    EXPECT_EQ(idOf("Con"), C);
    // Saving the concept again keeps its id and raises its number from 1 to 2.
    EXPECT_EQ(record(C).head.gcNumber, 2);
    EXPECT_EQ(msg(), "Do you want really replace the Pyxalon Con ?");
    EXPECT_EQ(refsProblem(), "");
}

TEST_F(PxSaveTest, ReplacementKeepsCountersSourceAndChildren)
{
    ps_large();
    ASSERT_EQ(ps_save({.names = "\"R\";", .nez = "\"a\" \"b\";", .ip = "src1"}), 0);
    int32_t R = idOf("R");
    EXPECT_EQ(refsProblem(), "");
    ASSERT_EQ(ps_save({.names = "\"X\";", .nez = "\"R\";"}), 0);
    EXPECT_EQ(refsProblem(), "");
    ASSERT_EQ(ps_save({.names = "\"Y\";", .cez = "\"R\";"}), 0);
    int32_t X = idOf("X"), Y = idOf("Y");
    // X names R in its nez list and Y in its cez list; either kind makes the naming agent a child.
    ASSERT_EQ(record(R).children(), (std::vector<int32_t>{X, Y}));
    // Counters a save never receives as arguments, set here so that the replacement has something
    // to preserve.
    ASSERT_EQ(onRecord(R, [](PxRecord **r) {
                  (*r)->occurrences = 5;
                  (*r)->examples = 3;
                  return (short)0;
              }),
              0);
    int32_t ip = record(R).head.ipId;
    EXPECT_EQ(refsProblem(), "");

    // The new texts drop b, add the synonym R2, name only Y as a child and bring another source.
    ASSERT_EQ(ps_save({.names = "\"R\";\"R2\";", .nez = "\"a\";", .child = "\"Y\";", .ip = "src2",
                       .state = KB_STATE_REPLACE, .pxId = R}),
              0);
    EXPECT_EQ(msg(), "Do you want really replace the Pyxalon R ?");
    RecordCopy r = record(R);
    EXPECT_EQ(r.head.occurrences, 5);
    EXPECT_EQ(r.head.examples, 3);
    // The source text is overwritten under its old number instead of being added as a new one.
    EXPECT_EQ(r.head.ipId, ip);
    EXPECT_EQ(ps_ip(ip), "src2");
    // X is missing from the child text but its own list still names R, so it is kept, after Y.
    EXPECT_EQ(r.children(), (std::vector<int32_t>{Y, X})); // named children first
    EXPECT_EQ(r.head.nezItemCount, 1);
    EXPECT_EQ(labelOf("R2").pxId, R);
    EXPECT_TRUE(record(idOf("b")).children().empty()); // no longer named
    EXPECT_EQ(refsProblem(), "");
    reopen(HM_OPEN_UPDATE | HM_OPEN_LARGE);
    EXPECT_EQ(record(R).children(), (std::vector<int32_t>{Y, X}));
    EXPECT_EQ(refsProblem(), "");

    // The main name of another agent.
    hc_ResetError();
    // The name belongs to X while pxId gives R; accepting it would let two agents claim one main
    // name.
    EXPECT_EQ(ps_save({.names = "\"X\";", .state = KB_STATE_REPLACE, .pxId = R}), -1);
    EXPECT_EQ(error().code, HC_ERR_OTHER_AGENT);
    EXPECT_EQ(refsProblem(), "");
}

TEST_F(PxSaveTest, InstanceAgainstItsGenericConcept)
{
    // Car's nez list names Wheel, so an instance of Car may name instances of Wheel. In names such
    // as Car..mine, the part before the two dots is the concept.
    ASSERT_EQ(ps_save({.names = "\"Wheel\";", .gcMode = 1}), 0);
    EXPECT_EQ(refsProblem(), "");
    ASSERT_EQ(ps_save({.names = "#\"Car\";", .pres = "\"a car\"", .nez = "\"Wheel\";", .gcMode = 1}), 0);
    EXPECT_EQ(refsProblem(), "");
    int32_t car = idOf("Car");
    // The rows fail in turn on a name without a concept part, a concept name that disagrees with
    // it, a concept that does not exist, and list entries the concept does not hold. An empty
    // message means the text is not compared.
    struct Row {
        PsText text;
        int code, detail;
        std::string message;
    } rows[] = {
        {{.names = "\"mine\";", .gcMode = 2}, HC_ERR_GC, 0, ""},
        {{.names = "\"Car..mine\";", .gcName = "Bus", .gcMode = 2}, HC_ERR_GC, 1, ""},
        {{.names = "\"Bus..mine\";", .gcMode = 2}, HC_ERR_UNKNOWN_NAME, HC_ERR_NOT_FOUND, ""},
        {{.names = "\"Car..mine\";", .nez = "\"Door..left\";", .gcMode = 2}, HC_ERR_GC, 0,
         "\"Door\" is not coherent with the Generic Concept !"},
        {{.names = "\"Car..mine\";", .nez = "\"Wheel..a\" \"Door..b\";", .gcMode = 2}, HC_ERR_GC, 2,
         "\"Wheel..a\" \"Door..b\" is not coherent with the Generic Concept !"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.names + row.text.nez);
        hc_ResetError();
        EXPECT_EQ(ps_save(row.text), -1);
        EXPECT_EQ(error().code, row.code);
        EXPECT_EQ(error().detail, row.detail);
        if (!row.message.empty()) {
            EXPECT_EQ(msg(), row.message);
        }
        EXPECT_EQ(idOf("Car..mine"), 0);
        EXPECT_EQ(refsProblem(), "");
    }
    ASSERT_EQ(ps_save({.names = "\"Car..mine\";", .gcName = "Car", .nez = "\"Wheel..front\";", .gcMode = 2}), 0);
    RecordCopy i = record(idOf("Car..mine"));
    EXPECT_EQ(i.head.type, 2);
    EXPECT_EQ(i.head.gcId, car);
    EXPECT_EQ(i.head.gcNumber, 1);
    // px_SetDefaultFlags alone would leave flag2 at 0.
    EXPECT_EQ(i.head.flag2, 1); // the concept's flags for a new agent
    // The save gave no presentation, so the text and its 8 stored bytes come from Car.
    EXPECT_EQ(i.head.presLength, 8); // the concept's presentation
    EXPECT_EQ(std::string((const char *)i.bytes.data() + 128), "a car");
    EXPECT_EQ(refsProblem(), "");
}

// Failing saves, a replacement and a new agent, each leave the files as
// they were; with fillers agents made first, the save's labels lie beyond
// the label table (label 141), in the label file alone.
void PxSaveTest::ps_failedSaves(int fillers)
{
    ps_large();
    for (int i = 0; i < fillers; i++) {
        int32_t id = 0;
        ASSERT_EQ(hc_hmCreatePx(m, ("filler " + std::to_string(i)).c_str(), &id), 0);
    }
    ASSERT_EQ(ps_save({.names = "\"G\";", .pres = "shown", .nez = "\"a\" \"b\";", .cez = "\"c\";", .ip = "src"}), 0);
    ASSERT_EQ(ps_save({.names = "\"H\";", .nez = "\"G\";"}), 0);
    EXPECT_EQ(refsProblem(), "");
    int32_t G = idOf("G"), Z = 0;
    // A name whose label names no agent makes a list text fail after
    // earlier names of the text were compiled.
    ASSERT_EQ(hc_hmCreatePx(m, "Z", &Z), 0);
    // The label is pointed at an id that no agent has, so compiling the name Z fails in the
    // lookup.
    LabelRecord z = labelOf("Z");
    z.pxId = 1000000;
    ASSERT_EQ(ecrire_label(m, &z, labelNoOf("Z")), 0);
    // Closing the model puts the altered label on disk, so the snapshot taken next already
    // contains it and later comparisons show just what a failed save left.
    reopen(HM_OPEN_UPDATE | HM_OPEN_LARGE);
    auto before = ps_files();
    reopen(HM_OPEN_UPDATE | HM_OPEN_LARGE);
    ASSERT_EQ(ps_differs(before), ""); // a close without change writes the same bytes

    // In both rows fresh comes before Z, so an agent has already been made for it when the save
    // fails. The rollback has to take back that agent along with the new names and the source.
    struct Row {
        const char *what;
        PsText text;
    } rows[] = {
        {"replacement", {.names = "\"G\";\"Gnew\";", .pres = "other", .nez = "\"a\" \"fresh\";", .cez = "\"Z\";",
                         .child = "\"H\";", .ip = "src2", .state = KB_STATE_REPLACE, .pxId = 1}},
        {"new agent", {.names = "\"New\";\"New2\";", .nez = "\"G\" \"fresh\";", .cez = "\"c\";\"Z\";", .ip = "x"}},
    };
    // G's id is known only at run time and depends on the number of fillers, so the 1 in the table
    // is replaced here.
    rows[0].text.pxId = G;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        RecordCopy g = record(G);
        // Ids, labels and sources handed out during the failed save must be given back, or the
        // next save would number differently.
        int32_t maxPx = m->maxPxId, maxLabel = m->maxLabel, ipCount = m->ipCount;
        hc_ResetError();
        EXPECT_EQ(ps_save(row.text), -1);
        EXPECT_EQ(error().code, HC_ERR_LOOKUP);
        EXPECT_EQ(idOf("G"), G);
        EXPECT_EQ(idOf("Gnew"), 0);
        EXPECT_EQ(idOf("fresh"), 0);
        EXPECT_EQ(idOf("New"), 0);
        EXPECT_EQ(record(G).bytes, g.bytes);
        EXPECT_EQ(m->maxPxId, maxPx);
        EXPECT_EQ(m->maxLabel, maxLabel);
        EXPECT_EQ(m->ipCount, ipCount);
        EXPECT_EQ(m->curPx, nullptr);
        EXPECT_EQ(refsProblem(), "");
        // The comparison needs the files as a close leaves them. It also gives the second row a
        // model read back from what the first rollback wrote.
        reopen(HM_OPEN_UPDATE | HM_OPEN_LARGE);
        EXPECT_EQ(ps_differs(before), "");
    }
}

TEST_F(PxSaveTest, FailedSaveLeavesTheFilesAsTheyWere) { ps_failedSaves(0); }

// 150 fillers take up more labels than the table holds, so the names G, H and Z, as well as those
// of the failing saves, get numbers above 141.
TEST_F(PxSaveTest, FailedSaveTakesBackLabelsBeyondTheTable) { ps_failedSaves(150); }

TEST_F(PxSaveTest, CoherenceRules)
{
    // gc_CheckList takes the part of each listed name before the two dots and looks for it in the
    // concept's text. Detail 0 reports a single name, shown by its concept part; detail 2 reports
    // an entry of several names, shown whole. Wheel and Door in separate concept entries therefore
    // do not cover an entry that names both.
    struct Row {
        const char *gcText, *listText;
        short result;
        int detail;
        const char *message;
    } rows[] = {
        {"\"Wheel\";\"Door\";", "\"Wheel..a\";\"Door..b\";", 0, 0, ""},
        {"\"Wheel\";", "\"plain\";", 0, 0, ""}, // a name without ".." gives no pattern
        {"\"Wheel\";", "\"Seat..x\";", -1, 0, "\"Seat\" is not coherent with the Generic Concept !"},
        // Several names in an entry: one concept entry must hold them all.
        {"\"Wheel\"\"Door\";", "\"Wheel..a\" \"Door..b\";", 0, 0, ""},
        {"\"Wheel\";\"Door\";", "\"Wheel..a\" \"Door..b\";", -1, 2,
         "\"Wheel..a\" \"Door..b\" is not coherent with the Generic Concept !"},
        // From the first entry of several names on, every entry is checked so.
        {"\"Wheel\"\"Door\";\"Seat\";", "\"Wheel..a\" \"Door..b\";\"Seat..c\";", 0, 0, ""},
        {"", "\"Wheel..a\";", -1, 0, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.gcText) + " | " + row.listText);
        hc_ResetError();
        // Cleared for each row, as rows that pass expect an empty message and would otherwise see
        // the one before.
        m->msgText[0] = '\0';
        EXPECT_EQ(gc_CheckList(m, row.gcText, row.listText), row.result);
        if (row.result != 0) {
            // An empty concept text is refused as an empty name, before any coherence is judged.
            EXPECT_EQ(error().code, row.gcText[0] == '\0' ? HC_ERR_EMPTY_NAME : HC_ERR_GC);
            EXPECT_EQ(error().detail, row.detail);
        }
        EXPECT_EQ(msg(), row.message);
    }
}

TEST_F(PxSaveTest, NamesText)
{
    ASSERT_EQ(ps_save({.names = "\"Main\";\"Syn one\";\"Syn two\";"}), 0);
    char out[64];
    // Passed by address, so it is set again before the second call.
    int size = sizeof out;
    ASSERT_EQ(px_NamesText(m, labelNoOf("Main"), out, &size), 0);
    EXPECT_STREQ(out, "\"Main\";\"Syn one\";\"Syn two\";");
    // The text has 7 + 10 + 10 = 27 characters, too many for 20; the call fails instead of
    // returning a shortened list.
    size = 20;
    hc_ResetError();
    EXPECT_EQ(px_NamesText(m, labelNoOf("Main"), out, &size), -1);
    EXPECT_EQ(error().code, HC_ERR_TOO_LONG);
    EXPECT_EQ(error().callId, HC_ID_NAMES_TEXT);
}
