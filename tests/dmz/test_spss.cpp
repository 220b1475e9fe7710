// The SPSS portable driver: the base-30 number reader, the committed files
// of two other writers (pspp's EXPORT and readstat's conversion) against
// the data of the fixture script, and portable files built here for the
// dictionary's corners and the failures.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

#include "dmz_spss.h"
#include "autodmz.h"
#include "dmz_driver_test.h"
#include "dmz_test_util.h"
#include "spss_missing_fixture.h"
#include "../support/files.h"

namespace {

using dmz_fix::write_file;

// Checks the portable-file driver at two levels: the base-30 number function by itself, and whole
// files opened through the driver's operations. The small builders stack up: b30 makes digits, num
// and str make encoded values, variable makes a dictionary entry, and portable wraps a body in
// header, end mark and line ends. The fixture saves such a text and opens it, and the handle then
// passes through fields and next to close. The dictionary is judged at open and the data as next
// reads them, so failures appear at different calls. The last test reaches the same driver through
// automatic detection.
const std::string SPSS_CORPUS = std::string(TEST_SOURCE_DIR) + "/corpus/spss/";

TEST(PorNumber, Base30Forms)
{
    // Worked forms: 1A is 30 + 10 = 40, and -2.F is -(2 + 15/30) = -2.5. A sign after the digits
    // starts an exponent of 30, so 1+1 is 1 times 30 and 1-1 is 1/30.
    struct row {
        const char *text;
        int result;
        double value;
        // The bytes taken up, with leading blanks, line ends and the closing slash counted: the
        // last row takes 5.
        size_t used;
    } rows[] = {
        {"1A/", DMZ_POR_NUMBER, 40, 3},
        {"-2.F/", DMZ_POR_NUMBER, -2.5, 5},
        {"1+1/", DMZ_POR_NUMBER, 30, 4},
        {"1-1/", DMZ_POR_NUMBER, 1.0 / 30, 4},
        {"  t/", DMZ_POR_NUMBER, 29, 4}, // letters in either case
        {".F/", DMZ_POR_NUMBER, 0.5, 3},
        {"1X/", DMZ_POR_NUMBER, 0, 3},  // not a base-30 digit: 0
        {"-/", DMZ_POR_NUMBER, 0, 2},
        {"*.", DMZ_POR_MISSING, 0, 2},
        {"Z", DMZ_POR_END, 0, 1},
        {"1A", DMZ_POR_CUT, 0, 2},
        {"*", DMZ_POR_CUT, 0, 1},
        {"", DMZ_POR_CUT, 0, 0},
        {"1\r\nA/", DMZ_POR_NUMBER, 40, 5}, // line ends skipped
    };
    for (const row &r : rows) {
        // No row expects -99, so a number that is never stored shows up.
        double v = -99;
        size_t used = 0;
        EXPECT_EQ(dmz_por_number(r.text, strlen(r.text), &v, &used), r.result) << r.text;
        // For the other results the 0 in the table is a filler and is not compared.
        if (r.result == DMZ_POR_NUMBER) {
            EXPECT_EQ(v, r.value) << r.text;
        }
        EXPECT_EQ(used, r.used) << r.text;
    }
    // Many digits: 33.4I times 30 to the -2, computed by hand.
    double v = 0;
    // The byte count may be null. The result is near 0.0368, where neighbouring doubles lie about
    // 7e-18 apart, so the tolerance allows one step of rounding.
    ASSERT_EQ(dmz_por_number("  13.4I-2/", 10, &v, nullptr), DMZ_POR_NUMBER);
    EXPECT_NEAR(v, (33 + 4 / 30.0 + 18 / 900.0) / 900.0, 1e-17);
}

// Base 30 of a non-negative integer.
std::string b30(unsigned long long n)
{
    const char *digits = "0123456789ABCDEFGHIJKLMNOPQRST";
    std::string s;
    // The loop runs at least once, so 0 gives the digit 0 and not an empty string. The lowest
    // digit comes first and later ones go in front: 40 gives A, then 1, which makes 1A.
    do {
        s.insert(s.begin(), digits[n % 30]);
        n /= 30;
    } while (n > 0);
    return s;
}
// The slash ends the number. The sign is put on here because b30 takes no negative values: -3
// becomes -3/ and 200 becomes 6K/.
std::string num(long long n) { return (n < 0 ? "-" + b30((unsigned long long)-n) : b30((unsigned long long)n)) + "/"; }
// A text is its length as a number, then its bytes: SEX becomes 3/SEX and an empty text 0/.
std::string str(const std::string &s) { return num((long long)s.size()) + s; }

// A portable file: vanity, character table, signature, date and time, then
// the dictionary and data given, ended by Z's, in lines of 80.
std::string portable(const std::string &body, const std::string &vanity = "ASCII SPSS PORT FILE")
{
    std::string v = vanity;
    // Each of the five blocks below is 40 bytes long, so the vanity is padded to that. It goes
    // into the third block, bytes 80 to 119; the other four are zeros.
    v.resize(40, ' ');
    std::string all;
    for (int i = 0; i < 5; i++)
        all += i == 2 ? v : std::string(40, '0');
    // The 200 bytes before and the 256 of the character table put the signature at byte 456,
    // counted before the line ends go in.
    all += std::string(256, '0') + "SPSSPORTA" + str("20260101") + str("120000") + body;
    // Adds between 1 and 80 Z's. A length that is already a multiple of 80 gets a full line of
    // them, so the end mark is there for every body.
    all += std::string(80 - all.size() % 80, 'Z');
    std::string lines;
    // Line ends go in at fixed places and may split a name or a number. A test that searches the
    // finished text needs a string that does not fall across one.
    for (size_t at = 0; at < all.size(); at += 80)
        lines += all.substr(at, 80) + "\r\n";
    return lines;
}

std::string variable(const std::string &name, int width)
{
    // A variable X of width 0 becomes 70/1/X5/8/0/5/8/0/, which is the tag 7, the width, the name
    // and the same three-number format twice. Width 0 marks a number and takes format 5 with width
    // 8; a text takes format 1 with its own width.
    int fmt = width == 0 ? 5 : 1;
    int w = width == 0 ? 8 : width;
    return "7" + num(width) + str(name) + num(fmt) + num(w) + num(0) + num(fmt) + num(w) + num(0);
}

class Spss : public dmz_fix::driver_test<DMZ_ID_SPSS_POR> {
  protected:
    // The name is t.por each time, so this serves one open file at a time.
    void *open_text(const std::string &text)
    {
        write_file(tmp.path("t.por"), text);
        return open(tmp.path("t.por"));
    }
};

// The fixture script's data; nullptr or NAN for no value.
struct spss_person {
    double id;
    const char *sex;
    double age;
    const char *name;
};
// SEX is expected as the code in three digits and its label. Code 3 has no label, so the number is
// repeated in its place. The fourth person has an id and no other value.
const spss_person PEOPLE[] = {
    {1, "001 - Male", 34.5, "Anna"},   {2, "002 - Female", 41, "Bob"}, {3, "003 - 3", -2.5, "Cy Dee"},
    {4, nullptr, NAN, nullptr},        {5, "001 - Male", 1000000, "Eve"},
};

// A failed ASSERT leaves this helper and not the calling test. It keeps payload.s from being read
// as a text when the value has another type.
void expect_spss_text(const qz_value &v, const char *want, const char *what)
{
    if (want == nullptr) {
        EXPECT_EQ(v.type, V_NONE) << what;
        return;
    }
    ASSERT_EQ(v.type, V_STRING) << what;
    EXPECT_STREQ(v.payload.s, want) << what;
}

TEST_F(Spss, FilesOfOtherWritersHoldTheScriptsData)
{
    for (const char *file : {"pspp.por", "readstat.por"}) {
        SCOPED_TRACE(file);
        void *h = open(SPSS_CORPUS + file);
        ASSERT_NE(h, nullptr) << message;
        import_record *f = drv->ops.fields(h);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->nf, 4);
        EXPECT_STREQ(f->slots[0].name, "ID");
        EXPECT_STREQ(f->slots[1].name, "SEX");
        // A variable's label is joined to its name with a dash; ID and SEX come through bare.
        EXPECT_STREQ(f->slots[2].name, "AGE - Age in years");
        EXPECT_STREQ(f->slots[3].name, "NAME - First name");
        EXPECT_EQ(f->slots[0].kind, V_DOUBLE);
        EXPECT_EQ(f->slots[1].kind, V_STRING); // labelled numbers arrive as texts
        EXPECT_GE(f->slots[1].spare, 32);
        EXPECT_EQ(f->slots[2].kind, V_DOUBLE);
        EXPECT_EQ(f->slots[3].kind, V_STRING);
        EXPECT_EQ(f->slots[3].spare, 8);
        for (int pass = 0; pass < 2; pass++) {
            for (const spss_person &p : PEOPLE) {
                import_record *r = drv->ops.next(h);
                ASSERT_NE(r, nullptr);
                ASSERT_EQ(r->slots[0].value.type, V_DOUBLE);
                EXPECT_EQ(r->slots[0].value.payload.d, p.id);
                expect_spss_text(r->slots[1].value, p.sex, "SEX");
                if (std::isnan(p.age)) {
                    EXPECT_EQ(r->slots[2].value.type, V_NONE);
                } else {
                    ASSERT_EQ(r->slots[2].value.type, V_DOUBLE);
                    EXPECT_EQ(r->slots[2].value.payload.d, p.age);
                }
                expect_spss_text(r->slots[3].value, p.name, "NAME");
            }
            // Set to 5 so that the 0 below shows next itself clearing errno at the end of the
            // data.
            errno = 5;
            EXPECT_EQ(drv->ops.next(h), nullptr);
            EXPECT_EQ(errno, 0);
            EXPECT_EQ(drv->ops.rewind(h), 1);
        }
        drv->ops.close(h);
    }
}

// Every declared missing value and range applies, as in pspp: discrete
// values beyond the first, a LO THRU range beside a value, missing texts.
TEST_F(Spss, EveryMissingValueOfPsppApplies)
{
    void *h = open(SPSS_CORPUS + "missing.por");
    ASSERT_NE(h, nullptr) << message;
    import_record *f = drv->ops.fields(h);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->nf, 4);
    std::vector<std::string> shapes;
    while (import_record *r = drv->ops.next(h))
        shapes.push_back(spss_missing::shape_of(r));
    // The loop also stops at a failure, so this check proves that the file was read to its end.
    EXPECT_EQ(errno, 0) << message;
    EXPECT_EQ(shapes, spss_missing::shape());
    drv->ops.close(h);
}

// A text keeps the width of its write format: A30 stored in 32 bytes is 30
// wide and its values are cut there; only labels widen a field.
TEST_F(Spss, TextWidthIsTheFormatWidth)
{
    const std::string long_text(32, 'x');
    // The stored width is 32 but both formats say 30, so the last two of the 32 letters are
    // dropped.
    const std::string var = "7" + num(32) + str("T") + num(1) + num(30) + num(0) + num(1) + num(30) + num(0);
    void *h = open_text(portable("4" + num(1) + var + "F" + str(long_text)));
    ASSERT_NE(h, nullptr) << message;
    import_record *f = drv->ops.fields(h);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->slots[0].spare, 30);
    import_record *r = drv->ops.next(h);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->slots[0].value.type, V_STRING);
    EXPECT_EQ(std::string(r->slots[0].value.payload.s), std::string(30, 'x'));
    drv->ops.close(h);
}

// Data that end without the end mark (a file cut at a case boundary) are
// refused as corrupt with the position, never read as complete.
TEST_F(Spss, DataWithoutTheEndMarkAreCorrupt)
{
    const std::string whole = test_support::file_bytes(SPSS_CORPUS + "missing.por");
    const size_t end = whole.find("6/Sion  ") + 8; // after the last case
    // The first text stops just after the last name: the 8 added above is the length of the
    // searched string, its two blanks included. The second stops before 4/4/, where the fourth
    // case begins, so three cases remain.
    const struct {
        const char *what;
        std::string text;
        int complete; // records read before the refusal
    } cases[] = {
        {"no end mark", whole.substr(0, end), 6},
        {"cut at a case boundary", whole.substr(0, whole.find("4/4/")), 3},
    };
    for (const auto &c : cases) {
        write_file(tmp.path("cut.por"), c.text);
        void *h = open(tmp.path("cut.por"));
        // The dictionary is whole in both texts, so open succeeds. The refusal comes from next,
        // after the complete records.
        ASSERT_NE(h, nullptr) << c.what << ": " << message;
        ASSERT_NE(drv->ops.fields(h), nullptr);
        int n = 0;
        while (drv->ops.next(h) != nullptr)
            n++;
        EXPECT_EQ(n, c.complete) << c.what;
        EXPECT_EQ(errno, EIO) << c.what;
        EXPECT_NE(std::string(message).find(tmp.path("cut.por")), std::string::npos) << c.what << ": " << message;
        EXPECT_EQ(std::string(message).find("message 0x"), std::string::npos) << message;
        drv->ops.close(h);
    }
}

TEST_F(Spss, DictionaryCorners)
{
    // Missing values and labels belong to the variable before them. B takes two numbers, 200 and
    // 300; if one were left unread, it would stand where the next tag is expected and the C label
    // would be lost. The first D gives one table of labels to both SEX and GRADE.
    std::string dict = "1" + str("writer") + "4" + num(5) + "5" + num(11) + "6" + str("a file label") +
                       variable("SEX", 0) + "8" + num(9) +  // missing 9
                       variable("GRADE", 0) + "B" + num(200) + num(300) + // range read whole
                       "C" + str("Grade at school") +                 // ... so this label lands
                       variable("SCORE", 0) + "9" + num(0) +          // LO THRU 0
                       variable("CITY", 6) + "8" + str("none") + "C" + str("Home town") +
                       variable("CODE", 2) +
                       "D" + num(2) + str("SEX") + str("GRADE") + num(3) + num(1) + str("Male") + num(2) +
                       str("Female") + num(150) + str("Many") +
                       "D" + num(1) + str("CODE") + num(1) + str("ab") + str("text label, dropped") +
                       "E" + num(2) + str("doc line 1") + str("doc line 2") + "F";
    // Each line holds one case, five values in the order of the dictionary. GRADE is 12, then 150,
    // then 2.F, which is 2.5.
    std::string data = num(1) + num(12) + num(-3) + str("Basel") + str("ab") + // labelled, unlabelled > 9
                       num(9) + num(150) + "*." + str("none") + str(" ") +    // missing, label > 99
                       num(3) + "2.F/" + num(0) + str("") + str("cd");
    void *h = open_text(portable(dict + data));
    ASSERT_NE(h, nullptr) << message;
    import_record *f = drv->ops.fields(h);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->nf, 5);
    const char *names[] = {"SEX", "GRADE - Grade at school", "SCORE", "CITY - Home town", "CODE"};
    const int kinds[] = {V_STRING, V_STRING, V_DOUBLE, V_STRING, V_STRING};
    for (int k = 0; k < 5; k++) {
        EXPECT_STREQ(f->slots[k].name, names[k]);
        EXPECT_EQ(f->slots[k].kind, kinds[k]) << k;
    }
    import_record *r = drv->ops.next(h);
    ASSERT_NE(r, nullptr);
    expect_spss_text(r->slots[0].value, "001 - Male", "SEX");
    expect_spss_text(r->slots[1].value, "012 - 12", "GRADE"); // the shared table has no 12
    EXPECT_EQ(r->slots[2].value.type, V_NONE); // -3 lies in LO THRU 0
    expect_spss_text(r->slots[3].value, "Basel", "CITY");
    expect_spss_text(r->slots[4].value, "ab", "CODE");
    r = drv->ops.next(h);
    ASSERT_NE(r, nullptr);
    // The 9 is declared missing for SEX, so no text is made of it although SEX has labels.
    expect_spss_text(r->slots[0].value, nullptr, "SEX");
    expect_spss_text(r->slots[1].value, "150 - Many", "GRADE");
    EXPECT_EQ(r->slots[2].value.type, V_NONE);
    expect_spss_text(r->slots[3].value, nullptr, "CITY"); // its missing value
    expect_spss_text(r->slots[4].value, nullptr, "CODE"); // a single blank
    r = drv->ops.next(h);
    ASSERT_NE(r, nullptr);
    expect_spss_text(r->slots[0].value, "003 - 3", "SEX");
    expect_spss_text(r->slots[1].value, "002.5 - Female", "GRADE"); // the label of the whole part
    expect_spss_text(r->slots[3].value, nullptr, "CITY");          // empty
    EXPECT_EQ(drv->ops.next(h), nullptr);
    EXPECT_EQ(errno, 0);
    drv->ops.close(h);
}

TEST_F(Spss, FailuresGiveTheirMessages)
{
    std::string ok_dict = "4" + num(1) + variable("X", 0) + "F";
    // Where a text is edited or cut, a lambda builds it first, because the place is found by
    // searching the finished text. The count 2147483648 is one more than a signed 32-bit integer
    // can hold.
    struct row {
        const char *what;
        std::string text;
        uint32_t msg;
    } rows[] = {
        {"wrong vanity", portable(ok_dict + num(1), "EBCDIC SPSS PORT FILE"), 0x1e000006u},
        {"no signature", [&] {
             std::string t = portable(ok_dict + num(1));
             // The replacement has the same length, so nothing behind the signature moves.
             t.replace(t.find("SPSSPORT"), 8, "SPSSPORX");
             return t;
         }(), 0x1e000006u},
        {"cut in the header", portable(ok_dict).substr(0, 300), 0x1e000007u},
        {"cut in a name", [&] {
             std::string t = portable("4" + num(1) + variable("LONGNAME", 0) + "F");
             // Keeps LONG, four of the eight letters that the length before the name promises.
             return t.substr(0, t.find("LONGNAME") + 4);
         }(), 0x1e000007u},
        {"cut in a number", [&] {
             std::string t = portable("4" + num(1) + variable("X", 0) + "F");
             // The 1 before /X is the length of the name. Cutting in front of it and adding the 1
             // again leaves a number without its slash at the end of the file, which has a
             // different message from a cut name.
             return t.substr(0, t.find("/X") - 1) + "1";
         }(), 0x1e000002u},
        {"2^31 variables", portable("4" + num(2147483648LL) + variable("X", 0) + "F"), 0x1e000004u},
        {"unknown tag", portable(ok_dict.substr(0, ok_dict.size() - 1) + "Q"), 0x1e000001u},
        {"too many variables", portable("4" + num(1) + variable("X", 0) + variable("Y", 0) + "F"), 0x1e000003u},
        {"no variables", portable("4" + num(0) + "F"), 0x1e000006u},
    };
    for (const row &r : rows) {
        EXPECT_EQ(open_text(r.text), nullptr) << r.what;
        EXPECT_STREQ(message, dmz_text(r.msg)) << r.what;
    }
    EXPECT_EQ(open(tmp.path("none.por")), nullptr);
    // This message contains the file name, so the expected text is formatted with the same name
    // before the comparison.
    char want[IMPORT_MESSAGE_SIZE];
    dmz_msg_printf(want, 0x1e000005u, tmp.path("none.por").c_str());
    EXPECT_STREQ(message, want);

    // Data cut inside a record: a failure, not the end.
    std::string text = portable("4" + num(2) + variable("X", 0) + variable("Y", 0) + "F" + num(1) + num(2) + num(3));
    // A case has two values: 1 and 2 make the first, and 3 starts a second whose Y is cut off
    // together with the Z's.
    text = text.substr(0, text.find("3/") + 2);
    void *h = open_text(text);
    ASSERT_NE(h, nullptr) << message;
    ASSERT_NE(drv->ops.fields(h), nullptr);
    ASSERT_NE(drv->ops.next(h), nullptr);
    EXPECT_EQ(drv->ops.next(h), nullptr);
    EXPECT_NE(errno, 0);
    drv->ops.close(h);
}

TEST_F(Spss, AutomaticDetectionChoosesThisReader)
{
    for (const char *file : {"pspp.por", "readstat.por"}) {
        std::string name = SPSS_CORPUS + file;
        import_driver *driver = nullptr;
        void *handle = nullptr;
        ASSERT_EQ(open_source(name.c_str(), DMZ_ID_AUTO, message, nullptr, &driver, &handle, nullptr), 1)
            << file << ": " << message;
        import_driver *real = nullptr;
        void *source = nullptr;
        // Detection returns a handle that wraps the chosen reader. Unwrapping it gives that
        // reader's driver and the source it opened.
        autodetect_unwrap(handle, &real, &source);
        EXPECT_EQ(real, drv) << file;
        // The source belongs to the real driver, so it is closed through that one.
        real->ops.close(source);
    }
}

} // namespace
