// The import-description language: keyword table, lexer, parser with its
// error texts, and the writer (round trips, passwords, safe replacement).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "dmz_test_util.h"
#include "iff.h"
#include "import_driver.h"
#include "qz_value.h"
#include "../support/files.h"

namespace {

using dmz_fix::temp_dir;

// Parses a text and owns the result, so a test can leave at any ASSERT without leaking it. Copying
// is forbidden because two owners would free the same description.
struct parsed {
    iff_desc *desc = nullptr;
    std::string message;
    explicit parsed(const std::string &text)
    {
        char buf[IMPORT_MESSAGE_SIZE] = "";
        // The length is passed along, so the text may hold control bytes.
        desc = iff_read_text(text.data(), text.size(), buf);
        message = buf;
    }
    // Also runs after a failed parse, so iff_free has to accept null.
    ~parsed() { iff_free(desc); }
    parsed(const parsed &) = delete;
    parsed &operator=(const parsed &) = delete;
};

// The catalogue's "Line %d: %s" with the parser's text.
std::string parse_message(int line, const std::string &text)
{
    // Expected messages pass through the same catalogue entry as the reader's, so the tests fix
    // the line number and the parser's own text but not the wording around them.
    char buf[IMPORT_MESSAGE_SIZE];
    dmz_msg_printf(buf, DMZ_MSG_IFF_PARSE, line, text.c_str());
    return buf;
}

TEST(IffKeywords, TableHasEveryKeywordOnceWithItsToken)
{
    int count = 0;
    for (const iff_keyword_entry &k : iff_keywords) {
        ASSERT_NE(k.word, nullptr);
        // Looks the word up again instead of trusting the entry: a word listed twice with
        // different tokens would fail here for one of them.
        EXPECT_EQ(iff_keyword_token(k.word), k.token) << k.word;
        count++;
    }
    // Must be changed together with the table, so an entry cannot be added or lost unnoticed.
    EXPECT_EQ(count, 107);
    // Aliases write in their first form; renamed tokens keep their words.
    EXPECT_STREQ(iff_keyword(TOK_TEXT_TD), "TEXT_TD");
    // Two words may share one token. The lookup by token gives just one of them, so a description
    // read with ASCII_NF is written with the TEXT form.
    EXPECT_EQ(iff_keyword_token("ASCII_NF"), TOK_TEXT_NF);
    EXPECT_STREQ(iff_keyword(TOK_SAMPLE_REC), "SAMPLE_RECORDS");
    EXPECT_STREQ(iff_keyword(TOK_SYSTAT), "SYSSTAT");
    EXPECT_STREQ(iff_keyword(TOK_QZ), "QZD");
    EXPECT_STREQ(iff_keyword(TOK_DEL_IFF), "DELETE_IFF");
    // A string is a class of input and not a fixed word, so it has no keyword to write.
    EXPECT_EQ(iff_keyword(LEX_STRING), nullptr);
    EXPECT_EQ(iff_keyword_token("begin"), -1); // exact on the upper-cased word
    // Token names serve the error texts and can differ from the words in a file: this token is
    // written SAMPLE_PERCENT. The end of input is named "$".
    EXPECT_STREQ(iff_token_name(TOK_SAMPLE_PERC), "SAMPLE_PERC");
    EXPECT_STREQ(iff_token_name(LEX_EOF), "$");
}

// Syntax errors: the text and line of each grammar state that can fail.
TEST(IffRead, SyntaxErrorsNameTheExpectedTokensInTokenOrder)
{
    // The expected tokens are listed only while they are few. The rows show lists of up to four,
    // while five or more possible tokens give this bare text.
    const char *const pe = "parse error";
    struct row {
        const char *text;
        int line;
        std::string error;
    } rows[] = {
        {"", 1, "parse error, expecting `BEGIN' or `DESCRIPTION' or `VERSION'"},
        {"\n\n", 3, "parse error, expecting `BEGIN' or `DESCRIPTION' or `VERSION'"},
        {"BEGIN FORMAT END", 1, pe},                          // eleven statements
        {"BEGIN FORMAT TYPE DBASE END BEGIN FIELD END", 1, pe}, // five statements
        {"BEGIN FORMAT TYPE DBASE\n unknownword END", 2, pe}, // END or eleven
        {"DESCRIPTION 12", 1, "parse error, expecting `LEX_STRING'"},
        {"VERSION \"x\"", 1, "parse error, expecting `LEX_NUMBER'"},
        {"BEGIN END", 1, "parse error, expecting `FORMAT'"},
        {"BEGIN FORMAT TYPE", 1, pe},
        {"BEGIN FORMAT TYPE TEXT DELIMITED", 1, "parse error, expecting `TITLED' or `NONTITLED'"},
        {"BEGIN FORMAT TYPE TEXT TITLED QUOTED", 1,
         "parse error, expecting `DELIMITED' or `NONDELIMITED'"},
        {"BEGIN FORMAT NAME END", 1,
         "parse error, expecting `LEX_STRING' or `FROMIFF' or `DEFERED' or `PROMPT'"},
        {"BEGIN FORMAT PROMPT \"p\" END", 1, "parse error, expecting `USERID' or `PASSWORD'"},
        {"BEGIN FORMAT TYPE ODBC TABLE", 1, "parse error, expecting `DATASOURCE'"},
        {"BEGIN FORMAT TYPE ODBC DATASOURCE END", 1, "parse error, expecting `LEX_STRING' or `PROMPT'"},
        {"BEGIN FORMAT TYPE ODBC DATASOURCE PROMPT END", 1, "parse error, expecting `TABLE' or `SQL'"},
        {"BEGIN FORMAT ENCODING UTF8", 1, pe},
        {"BEGIN FORMAT TYPE DBASE END {", 1, "parse error, expecting `$'"},
        {"BEGIN FORMAT TYPE DBASE END BEGIN END", 1, "parse error, expecting `FIELD'"},
        {"BEGIN FORMAT TYPE DBASE END\nBEGIN FIELD TYPE END", 2,
         "parse error, expecting `NUMBER' or `DATE' or `TIME' or `STRING'"},
        {"BEGIN FORMAT TYPE DBASE END BEGIN FIELD TYPE NUMBER INT END", 1, pe},
        {"BEGIN FORMAT TYPE DBASE END BEGIN FIELD NAME \"a\" MASK", 1, pe},
        {"BEGIN FORMAT SAMPLE_RECORDS -5 END", 1, "parse error, expecting `LEX_NUMBER'"},
    };
    // Each row needs both results: no description at all, not a partly filled one, and the exact
    // message.
    for (const row &r : rows) {
        parsed p(r.text);
        EXPECT_EQ(p.desc, nullptr) << r.text;
        EXPECT_EQ(p.message, parse_message(r.line, r.error)) << r.text;
    }
}

TEST(IffRead, SmallestDescriptionAndAnyCaseKeywords)
{
    parsed a("BEGIN FORMAT TYPE DBASE END");
    ASSERT_NE(a.desc, nullptr) << a.message;
    // The format is kept as a number that other code can rely on, so the values checked in these
    // tests must not be renumbered.
    EXPECT_EQ(a.desc->format, 3);
    EXPECT_EQ(a.desc->nfields, 0);

    // Keywords are matched in any mix of cases, while quoted texts keep theirs.
    parsed b("begin format type Dbase end\nBegin Field name \"x\" End");
    ASSERT_NE(b.desc, nullptr) << b.message;
    EXPECT_EQ(b.desc->format, 3);
    ASSERT_EQ(b.desc->nfields, 1);
    EXPECT_STREQ(b.desc->fields[0].name, "x");
}

TEST(IffRead, AnUnknownWordEndsTheInput)
{
    // After the last END the rest is ignored, whatever it holds.
    parsed a("BEGIN FORMAT TYPE QZD END trailer BEGIN \x01 garbage \"");
    // The rest holds an unclosed quote and a control byte, and either could fail if the lexer went
    // on reading. It stops at the word "trailer", so neither is reached.
    ASSERT_NE(a.desc, nullptr) << a.message;
    EXPECT_EQ(a.desc->format, 6);
    // An escape giving a code of 128 or more, or 0, ends it the same way.
    parsed b("BEGIN FORMAT TYPE QZD END \\x80 junk");
    EXPECT_NE(b.desc, nullptr) << b.message;
    parsed c("BEGIN FORMAT TYPE QZD END \\0 junk");
    EXPECT_NE(c.desc, nullptr) << c.message;
    // A raw carriage return that no line feed follows is a token of its own.
    parsed d("BEGIN FORMAT TYPE QZD END \r junk");
    // The carriage return reaches the grammar as a token where only the end of input may follow,
    // so this text fails although the junk after it would have been ignored.
    EXPECT_EQ(d.desc, nullptr);
}

TEST(IffRead, StatementsSetTheirFields)
{
    // One text with many of the statements, mixing line ends, a comment line and a lower-case
    // encoding name. Backslashes are doubled twice, once for C++ and once for the language: the
    // file name is stored with a single one.
    const char *text =
        "# a comment line\n"
        "DESCRIPTION \"survey\" VERSION 2.5\r\n"
        "BEGIN FORMAT\n"
        "  TYPE ASCII_TD DELIMITER \";,\" QUOTED ESCAPES SINGLELINE BLOCKED IGNORE_FIRSTROW\n"
        "  NAME FROMIFF \"dat\"\n"
        "  PROMPT \"who\" PASSWORD USERID\n"
        "  SAMPLE_PERCENT .25 DV \"AGE\" FILENAME \"d:\\\\x.dbf\" INHERIT_FROM \"m.qzt\"\n"
        "  DELETE_DATA DELETE_IFF ENCODING euc\n"
        "END\n"
        "BEGIN FIELD NAME \"AGE\" LENGTH 3.9 TYPE NUMBER SQUAD ROUND 5 END\n"
        "BEGIN FIELD NAME \"NAME\" TYPE STRING TARGETLENGTH 3 IGNORE END\n"
        "BEGIN FIELD NAME \"BORN\" TYPE DATE MASK \"YYMMDD\" CENTURY 19 END\n"
        "BEGIN FIELD NAME \"AT\" TYPE TIME MASK \"HHMM\" END\n";
    parsed p(text);
    ASSERT_NE(p.desc, nullptr) << p.message;
    const iff_desc *d = p.desc;
    EXPECT_STREQ(d->description, "survey");
    EXPECT_DOUBLE_EQ(d->version, 2.5);
    // ASCII_TD is an older spelling with the same number as TEXT_TD.
    EXPECT_EQ(d->format, 15);
    EXPECT_STREQ(d->text.delimiter, ";,");
    EXPECT_EQ(d->text.quoted, 1);
    EXPECT_EQ(d->text.escapes, 1);
    EXPECT_EQ(d->text.single_line, 1);
    EXPECT_EQ(d->text.blocked, 1);
    // The type itself says that the text has titles, but IGNORE_FIRSTROW comes later and replaces
    // that setting.
    EXPECT_EQ(d->text.titled, IFF_SKIP_FIRST);
    EXPECT_EQ(d->source_kind, IFF_SOURCE_FROMIFF);
    EXPECT_STREQ(d->source_text, "dat");
    EXPECT_STREQ(d->prompt_text, "who");
    // The two words set separate bits, so their order in the file does not matter.
    EXPECT_EQ(d->prompt_flags, IFF_PROMPT_USERID | IFF_PROMPT_PASSWORD);
    EXPECT_EQ(d->sample_kind, IFF_SAMPLE_FRACTION);
    // The number is taken as a share and not divided by 100: .25 means a quarter of the records.
    EXPECT_DOUBLE_EQ(d->sample_value, 0.25);
    EXPECT_STREQ(d->target, "AGE");
    EXPECT_STREQ(d->file_name, "d:\\x.dbf");
    EXPECT_STREQ(d->inherit_from, "m.qzt");
    EXPECT_EQ(d->delete_data, 1);
    EXPECT_EQ(d->delete_iff, 1);
    EXPECT_EQ(d->encoding, IFF_ENC_EUC);
    ASSERT_EQ(d->nfields, 4);
    // A number type with no unsigned or real qualifier; SQUAD is a signed integer of four bytes.
    EXPECT_EQ(d->fields[0].type, V_INT32);
    // A length is a whole number, so 3.9 is cut to 3 and not rounded to 4.
    EXPECT_EQ(d->fields[0].length, 3);
    EXPECT_DOUBLE_EQ(d->fields[0].round, 5.0);
    EXPECT_EQ(d->fields[1].type, V_STRING);
    EXPECT_EQ(d->fields[1].target_length, 3);
    EXPECT_EQ(d->fields[1].ignore, 1);
    EXPECT_EQ(d->fields[2].type, V_DATE);
    EXPECT_STREQ(d->fields[2].mask, "YYMMDD");
    EXPECT_EQ(d->fields[2].century, 19);
    EXPECT_EQ(d->fields[3].type, V_TIME);
    EXPECT_STREQ(d->fields[3].mask, "HHMM");
}

TEST(IffRead, FormatsAndTheirOptions)
{
    // Several spellings lead to one number: TEXT_ND and TEXT NONTITLED DELIMITED are both 16,
    // ASCII_TF and TEXT TITLED NONDELIMITED both 17.
    struct row {
        const char *type;
        int format;
    } rows[] = {
        {"DBASE", 3},   {"LOTUS", 8},     {"PARADOX", 9},  {"SAS", 4},        {"SASTPT", 24},
        {"SAWTOOTH", 7}, {"SMARTWARE", 2}, {"SPSS", 5},     {"EXCEL", 10},     {"ACCESS", 11},
        {"FOXPRO", 12}, {"CLIPBOARD_TD", 13}, {"CLIPBOARD_ND", 14}, {"GAUSS", 19}, {"STATA", 20},
        {"QUATTRO", 21}, {"SYSSTAT", 22}, {"SPLUS", 23},    {"SASSD2", 25},    {"SPSSNAV", 26},
        {"QZ310", 29},  {"QZD", 6},       {"TEXT_ND", 16}, {"ASCII_TF", 17},  {"TEXT_NF", 18},
        {"TEXT NONTITLED DELIMITED", 16}, {"TEXT TITLED NONDELIMITED", 17}, {"DSSAGENT", 30},
    };
    for (const row &r : rows) {
        parsed p(std::string("BEGIN FORMAT TYPE ") + r.type + " END");
        ASSERT_NE(p.desc, nullptr) << r.type << ": " << p.message;
        EXPECT_EQ(p.desc->format, r.format) << r.type;
    }

    parsed odbc("BEGIN FORMAT TYPE ODBC DATASOURCE \"DSN=x\" TABLE PROMPT SQL \"select 1\" END");
    ASSERT_NE(odbc.desc, nullptr) << odbc.message;
    EXPECT_EQ(odbc.desc->format, 27);
    EXPECT_STREQ(odbc.desc->db.connect, "DSN=x");
    // PROMPT in place of a text leaves the member null, which is how a table to be asked for is
    // told from a named one.
    EXPECT_EQ(odbc.desc->db.table, nullptr);
    EXPECT_STREQ(odbc.desc->db.sql, "select 1");

    parsed net("BEGIN FORMAT TYPE SQLNET CONNECT PROMPT TABLE \"t\" USERID \"u\" PASSWORD \"p\" END");
    ASSERT_NE(net.desc, nullptr) << net.message;
    EXPECT_EQ(net.desc->format, 28);
    EXPECT_EQ(net.desc->db.connect, nullptr);
    EXPECT_STREQ(net.desc->db.table, "t");
    // The reader accepts a user id and a password in the file, although the writer does not put
    // them there.
    EXPECT_STREQ(net.desc->db.userid, "u");
    EXPECT_STREQ(net.desc->db.password, "p");

    parsed dss("BEGIN FORMAT TYPE DSSAGENT DSS_UID2 \"b\" DSS_PWD1 \"s\" DSS_REPORT \"r\" "
               "DSS_PROJECT \"p\" END");
    ASSERT_NE(dss.desc, nullptr) << dss.message;
    // The keywords count from 1 and the arrays from 0, so DSS_UID2 fills uid[1] and DSS_PWD1 fills
    // pwd[0].
    EXPECT_STREQ(dss.desc->dss.uid[1], "b");
    EXPECT_STREQ(dss.desc->dss.pwd[0], "s");
    EXPECT_STREQ(dss.desc->dss.report, "r");
    EXPECT_STREQ(dss.desc->dss.project, "p");

    // A later statement of the same kind overwrites the earlier one; the
    // delimiter keeps its first 30 characters.
    parsed later("BEGIN FORMAT SAMPLE_RECORDS 100 SAMPLE_PERCENT 0.1 TYPE TEXT_TD "
                 "DELIMITER \"0123456789012345678901234567890123\" END");
    ASSERT_NE(later.desc, nullptr) << later.message;
    // The later statement replaces the kind together with the value, so 100 records cannot be left
    // behind as a share of 100.
    EXPECT_EQ(later.desc->sample_kind, IFF_SAMPLE_FRACTION);
    EXPECT_DOUBLE_EQ(later.desc->sample_value, 0.1);
    EXPECT_STREQ(later.desc->text.delimiter, "012345678901234567890123456789");
}

TEST(IffRead, StringEscapesAndNumbers)
{
    // Each literal is unescaped twice, first by C++ and then by the lexer. \0101 is octal 65 and
    // \x41 is hexadecimal 65, so both give "A"; \x4a gives "J", and \X is no escape and gives
    // plain "X".
    struct row {
        const char *literal;
        std::string value;
    } rows[] = {
        {"\"\\a\\b\\f\\n\\r\\t\\v\"", "\a\b\f\n\r\t\v"},
        {"\"\\0101\\x41\\x4a\\X\"", "AAJX"},
        {"\"\\x7\"", "\x07"},
        {"\"a\\\n   \t\r\n  b\"", "ab"},          // backslash-newline drops the blanks after it
        {"\"a\nb\rc\"", "ab\rc"},                 // a bare line feed is dropped, CR kept
        {"\"d:\\\\data\\\\x.dbf\"", "d:\\data\\x.dbf"},
        {"\"d:\\data\\x.dbf\"", "d:data"}, // \d is d, \x. is a zero that ends the text
        {"\"say \\\"hi\\\"\"", "say \"hi\""},
    };
    for (const row &r : rows) {
        parsed p(std::string("BEGIN FORMAT DV ") + r.literal + " END");
        ASSERT_NE(p.desc, nullptr) << r.literal << ": " << p.message;
        // The stored text ends at an escaped zero.
        EXPECT_EQ(std::string(p.desc->target), std::string(r.value.c_str())) << r.literal;
    }
    // Line feeds inside strings are not counted.
    parsed lines("BEGIN FORMAT DV \"a\n\nb\" END\n{");
    EXPECT_EQ(lines.message, parse_message(2, "parse error, expecting `$'"));

    // A number may begin or end with its point, and leading zeros do not change it.
    struct num {
        const char *text;
        double value;
    } nums[] = {{"12", 12}, {"12.", 12}, {"12.5", 12.5}, {".5", 0.5}, {"007", 7}};
    for (const num &n : nums) {
        parsed p(std::string("BEGIN FORMAT SAMPLE_RECORDS ") + n.text + " END");
        ASSERT_NE(p.desc, nullptr) << n.text;
        EXPECT_DOUBLE_EQ(p.desc->sample_value, n.value) << n.text;
    }
}

TEST(IffRead, ReadsAFileFromItsPosition)
{
    temp_dir tmp;
    std::string path = tmp.path("a.iff");
    // Four bytes stand before the description. They would be an unknown word, so the parse would
    // fail if the reader went back to the start of the file.
    dmz_fix::write_file(path, "XXXXBEGIN FORMAT TYPE SPSS END");
    FILE *fp = fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    fseek(fp, 4, SEEK_SET);
    // The message buffer may be null when the caller does not want the text. The file stays open
    // and remains the caller's to close.
    iff_desc *d = iff_read(fp, nullptr);
    fclose(fp);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->format, 5);
    iff_free(d);
}

// Builds a description whose texts hold the characters that need escaping. The strings are heap
// copies because the description owns them; the caller releases everything with iff_free.
iff_desc *full_description()
{
    iff_desc *d = iff_alloc();
    d->description = strdup("all \"of\" it\\ \nhere");
    // Two decimals, although the writer keeps one: this value shows whether the version is cut or
    // rounded.
    d->version = 3.47;
    d->format = 16;
    // Four characters: a backslash, the letter t, a bar and a quote. Written without escaping, the
    // first two would read back as a tab.
    strcpy(d->text.delimiter, "\\t|\"");
    d->text.single_line = 1;
    d->text.blocked = 0;
    d->text.titled = IFF_SKIP_FIRST;
    d->text.quoted = 1;
    d->file_name = strdup("c:\\data\\survey.txt");
    d->inherit_from = strdup("model.qzt");
    d->target = strdup("Y");
    d->sample_kind = IFF_SAMPLE_RECORDS;
    d->sample_value = 100;
    d->encoding = IFF_ENC_SJIS;
    // Each field is filled in before the next one is added, because the array may move when it
    // grows and an older pointer would then be stale.
    iff_field *a = iff_add_field(d);
    a->name = strdup("Y");
    a->type = V_UINT16;
    a->length = 4;
    a->round = 2.5;
    iff_field *b = iff_add_field(d);
    b->name = strdup("N\\ame");
    b->type = V_STRING;
    b->target_length = 7;
    b->ignore = 1;
    iff_field *c = iff_add_field(d);
    c->name = strdup("D");
    c->type = V_DATE;
    c->mask = strdup("DDMMYY");
    c->century = 20;
    iff_field *t = iff_add_field(d);
    // Has no mask on purpose, to show what the writer makes of a missing one.
    t->name = strdup("T");
    t->type = V_TIME;
    return d;
}

// Saves to a fixed name in the test's directory, so a later call replaces the earlier file. The
// caller owns the description returned and must check it for null.
iff_desc *write_and_read(const temp_dir &tmp, const iff_desc *d, std::string *text = nullptr)
{
    std::string path = tmp.path("rt.iff");
    // EXPECT is used because ASSERT cannot leave a function that returns a value.
    EXPECT_EQ(iff_write(path.c_str(), d), 0);
    if (text != nullptr)
        *text = test_support::file_bytes(path);
    FILE *fp = fopen(path.c_str(), "r");
    char msg[IMPORT_MESSAGE_SIZE] = "";
    iff_desc *back = fp != nullptr ? iff_read(fp, msg) : nullptr;
    if (fp != nullptr)
        fclose(fp);
    EXPECT_NE(back, nullptr) << msg;
    return back;
}

TEST(IffWrite, RoundTripKeepsWhatIsWritten)
{
    temp_dir tmp;
    iff_desc *d = full_description();
    std::string text;
    iff_desc *r = write_and_read(tmp, d, &text);
    ASSERT_NE(r, nullptr);
    // A search limited to position 0 tests that the text begins so. The lower-case keyword reads
    // back because case does not matter.
    EXPECT_EQ(text.rfind("description \"", 0), 0u) << text;
    // 3.47 is cut to 3.4; rounding would give 3.5.
    EXPECT_NE(text.find("version 3.4\n\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tSAMPLE_RECORDS 100.000000\n"), std::string::npos) << text;
    // Format 16 is written in the long spelling and not as TEXT_ND; both read back as 16.
    EXPECT_NE(text.find("\tTYPE \tTEXT NONTITLED DELIMITED\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tENCODING SJIS\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tFILENAME \"c:\\\\data\\\\survey.txt\"\n"), std::string::npos) << text;

    EXPECT_STREQ(r->description, d->description);
    EXPECT_DOUBLE_EQ(r->version, 3.4);
    EXPECT_EQ(r->format, 16);
    EXPECT_STREQ(r->text.delimiter, d->text.delimiter);
    EXPECT_EQ(r->text.single_line, 1);
    EXPECT_EQ(r->text.titled, IFF_SKIP_FIRST);
    EXPECT_EQ(r->text.quoted, 1);
    EXPECT_EQ(r->text.escapes, 0);
    EXPECT_STREQ(r->file_name, d->file_name);
    EXPECT_STREQ(r->inherit_from, "model.qzt");
    EXPECT_STREQ(r->target, "Y");
    EXPECT_EQ(r->sample_kind, IFF_SAMPLE_RECORDS);
    EXPECT_DOUBLE_EQ(r->sample_value, 100);
    EXPECT_EQ(r->encoding, IFF_ENC_SJIS);
    ASSERT_EQ(r->nfields, 4);
    // Compares with the source and not with constants, so members that were never set must also
    // come back unset.
    for (int i = 0; i < 4; i++) {
        EXPECT_STREQ(r->fields[i].name, d->fields[i].name);
        EXPECT_EQ(r->fields[i].type, d->fields[i].type);
        EXPECT_EQ(r->fields[i].length, d->fields[i].length);
        EXPECT_EQ(r->fields[i].ignore, d->fields[i].ignore);
        EXPECT_DOUBLE_EQ(r->fields[i].round, d->fields[i].round);
        EXPECT_EQ(r->fields[i].target_length, d->fields[i].target_length);
        EXPECT_EQ(r->fields[i].century, d->fields[i].century);
    }
    EXPECT_STREQ(r->fields[2].mask, "DDMMYY");
    EXPECT_STREQ(r->fields[3].mask, ""); // an empty mask is written for none

    // Reading back and writing again gives the same text.
    std::string again;
    iff_desc *r2 = write_and_read(tmp, r, &again);
    // What the writer drops is lost in the first save only: version 3.4 must stay 3.4 and not lose
    // another tenth.
    EXPECT_EQ(again, text);
    iff_free(r2);
    iff_free(r);
    iff_free(d);
}

TEST(IffWrite, SamplingAndRoundingKeepEveryDigit)
{
    // A sampling share or a round step of any size reads back as it was
    // written; values that six decimals hold keep that form.
    struct row {
        // The same value is stored below as the sampling value and as the rounding step of the
        // first field, so both statements are tested by each row. With six decimals 1e-7 and
        // 2.5e-12 would be written as zero, and one third would come back changed.
        int kind;
        double value;
        const char *text; // the line written, or NULL to check only the value
    } rows[] = {
        {IFF_SAMPLE_FRACTION, 1e-7, "\tSAMPLE_PERCENT 0.0000001\n"},
        {IFF_SAMPLE_FRACTION, 0.25, "\tSAMPLE_PERCENT 0.250000\n"},
        {IFF_SAMPLE_FRACTION, 1.0 / 3.0, nullptr},
        {IFF_SAMPLE_FRACTION, 2.5e-12, nullptr},
        {IFF_SAMPLE_RECORDS, 123456789, "\tSAMPLE_RECORDS 123456789.000000\n"},
    };
    temp_dir tmp;
    for (const row &c : rows) {
        iff_desc *d = full_description();
        d->sample_kind = c.kind;
        d->sample_value = c.value;
        d->fields[0].round = c.value;
        std::string text;
        iff_desc *r = write_and_read(tmp, d, &text);
        ASSERT_NE(r, nullptr);
        if (c.text != nullptr) {
            EXPECT_NE(text.find(c.text), std::string::npos) << text;
        }
        EXPECT_EQ(r->sample_kind, c.kind);
        // Compares exactly and not within a few units of the last place: the digits written must
        // lead back to the same double.
        EXPECT_EQ(r->sample_value, c.value) << text;
        EXPECT_EQ(r->fields[0].round, c.value) << text;
        iff_free(r);
        iff_free(d);
    }
}

TEST(IffWrite, DatabaseAndFormatVariants)
{
    temp_dir tmp;
    struct row {
        int format;
        const char *connect, *table, *sql;
    } rows[] = {
        {27, nullptr, nullptr, nullptr},            // both unset read back unset
        {27, "DSN=sales", "orders", "select * from \"o\""},
        {28, "%u%/%p%@db", "t", "select 1"},
        {28, nullptr, nullptr, nullptr},
    };
    for (const row &r : rows) {
        iff_desc *d = iff_alloc();
        d->format = r.format;
        d->db.connect = r.connect ? strdup(r.connect) : nullptr;
        d->db.table = r.table ? strdup(r.table) : nullptr;
        d->db.sql = r.sql ? strdup(r.sql) : nullptr;
        // Set in each case, also where the connection asks for neither, so the searches below show
        // that the separate login never reaches the file.
        d->db.userid = strdup("scott");
        d->db.password = strdup("tiger");
        std::string text;
        iff_desc *b = write_and_read(tmp, d, &text);
        ASSERT_NE(b, nullptr) << text;
        EXPECT_EQ(b->format, r.format);
        // Compares whether both are null, so an unset connection must not come back as an empty
        // string.
        EXPECT_EQ(b->db.connect == nullptr, r.connect == nullptr) << text;
        if (r.connect) {
            EXPECT_STREQ(b->db.connect, r.connect);
        }
        if (r.table)
            EXPECT_STREQ(b->db.table, r.table);
        else
            EXPECT_EQ(b->db.table, nullptr);
        if (r.sql) {
            EXPECT_STREQ(b->db.sql, r.sql);
        }
        EXPECT_EQ(b->db.userid, nullptr);
        EXPECT_EQ(b->db.password, nullptr);
        EXPECT_EQ(text.find("tiger"), std::string::npos);
        EXPECT_EQ(text.find("scott"), std::string::npos);
        // The connection of this row holds %u% and %p%, so the writer adds a PROMPT statement with
        // the catalogue's text, and the reader turns it into both flags.
        if (r.format == 28 && r.connect != nullptr) {
            EXPECT_EQ(b->prompt_flags, IFF_PROMPT_USERID | IFF_PROMPT_PASSWORD);
            EXPECT_STREQ(b->prompt_text, dmz_text(DMZ_MSG_IFF_PROMPT_TEXT));
        }
        iff_free(b);
        iff_free(d);
    }

    // DSS: texts written, passwords never.
    iff_desc *d = iff_alloc();
    d->format = 30;
    d->dss.uid[0] = strdup("u1");
    // Unlike the user id beside it, this must not come back.
    d->dss.pwd[0] = strdup("secret1");
    d->dss.templ = strdup("tpl");
    std::string text;
    iff_desc *b = write_and_read(tmp, d, &text);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->dss.uid[0], "u1");
    EXPECT_STREQ(b->dss.templ, "tpl");
    EXPECT_EQ(b->dss.pwd[0], nullptr);
    EXPECT_EQ(text.find("secret1"), std::string::npos);
    iff_free(b);
    iff_free(d);

    // A format without a keyword writes no TYPE statement, so the file
    // still reads; a number field writes no TARGETLENGTH.
    for (int format : {0, 1}) {
        // Neither 0 nor 1 has a keyword to write, so both read back as 0, the value of a
        // description without a type.
        iff_desc *x = iff_alloc();
        x->format = format;
        iff_field *f = iff_add_field(x);
        f->name = strdup("a");
        f->type = V_DOUBLE;
        // A target length belongs to strings, so the one given to this number must come back as 0.
        f->target_length = 3;
        iff_field *g = iff_add_field(x);
        g->name = strdup("b"); // no type
        iff_desc *y = write_and_read(tmp, x);
        ASSERT_NE(y, nullptr);
        EXPECT_EQ(y->format, 0);
        EXPECT_EQ(y->fields[0].type, V_DOUBLE);
        EXPECT_EQ(y->fields[0].target_length, 0);
        EXPECT_EQ(y->fields[1].type, 0);
        iff_free(y);
        iff_free(x);
    }
}

TEST(IffWrite, EveryPasswordAttributeOfAConnectionIsDropped)
{
    // An attribute goes together with the semicolon after it, so one dropped at the end leaves the
    // semicolon before it: "DSN=a; PassWord =x" becomes "DSN=a;". Names match in any case and with
    // blanks around them, but only whole, so APWD stays. In braces a semicolon is part of the
    // value and }} stands for one brace. A placeholder stays only if it is the whole value, apart
    // from blanks and braces.
    struct row {
        const char *in, *out;
    } rows[] = {
        {"DSN=a;PWD=x;UID=u", "DSN=a;UID=u"},
        {"DSN=a;pwd=x;", "DSN=a;"},
        {"Password=x;DSN=a", "DSN=a"},
        {"DSN=a; PassWord =x", "DSN=a;"},
        {"DSN=a;PWD={p;w}}d};UID=u", "DSN=a;UID=u"},
        {"PWD=1;PWD=2;DSN=b", "DSN=b"},
        {"DSN=a;APWD=keep", "DSN=a;APWD=keep"},
        // The placeholder of the password asked for is no password.
        {"UID=%u%;PWD=%p%", "UID=%u%;PWD=%p%"},
        {"PWD= %p% ;DSN=a", "PWD= %p% ;DSN=a"},
        {"DSN=a;Password={%p%}", "DSN=a;Password={%p%}"},
        {"PWD={ %p% };DSN=a", "PWD={ %p% };DSN=a"},
        {"PWD=x%p%;DSN=a", "DSN=a"},
        {"PWD=%p%x;DSN=a", "DSN=a"},
        {"DSN=a", "DSN=a"},
        {"", ""},
    };
    for (const row &r : rows)
        EXPECT_EQ(iff_strip_passwords(r.in), r.out) << r.in;
}

// A database connection that asks for its user id or password keeps
// asking through any number of saves: the placeholders stay in the
// connection, and the generated PROMPT follows what is written.
TEST(IffWrite, TheConnectionsPromptSurvivesEverySave)
{
    temp_dir tmp;
    struct row {
        // The connection as given, and as it must stand in the file after one save or two.
        const char *connect, *written;
        bool prompt;
    } rows[] = {
        {"PWD=%p%", "PWD=%p%", true},
        {"UID=%u%;PWD=%p%", "UID=%u%;PWD=%p%", true},
        {"scott/%p%@db", "scott/%p%@db", true},
        {"DSN=a;PWD=tiger", "DSN=a;", false},
        // a password that merely holds the placeholder is dropped with it
        {"DSN=a;PWD=x%p%", "DSN=a;", false},
    };
    for (const row &r : rows) {
        iff_desc *d = iff_alloc();
        d->format = 28;
        d->db.connect = strdup(r.connect);
        std::string first, second;
        iff_desc *once = write_and_read(tmp, d, &first);
        ASSERT_NE(once, nullptr) << r.connect;
        // Saves what the first save gave back. That description already carries prompt flags from
        // the file, and they must not lead to a second PROMPT statement or a different one.
        iff_desc *twice = write_and_read(tmp, once, &second);
        ASSERT_NE(twice, nullptr) << r.connect;
        EXPECT_EQ(second, first) << r.connect;
        for (const iff_desc *b : {once, twice}) {
            EXPECT_STREQ(b->db.connect, r.written) << r.connect;
            // Both flags are set even where only %p% occurs, as in "PWD=%p%". A connection left
            // without a placeholder must set none.
            EXPECT_EQ(b->prompt_flags, r.prompt ? IFF_PROMPT_USERID | IFF_PROMPT_PASSWORD : 0) << r.connect;
        }
        EXPECT_EQ(first.find("tiger"), std::string::npos);
        iff_free(twice);
        iff_free(once);
        iff_free(d);
    }
}

TEST(IffWrite, AFailedWriteLeavesTheOldFileAndNoOther)
{
    temp_dir tmp;
    std::string path = tmp.path("keep.iff");
    dmz_fix::write_file(path, "old");
    iff_desc *d = iff_alloc();
    d->format = 3;
    // A directory that cannot be written: the temporary file cannot be made.
    std::string ro = tmp.path("ro");
    // Readable but not writable, so no file can be created in it.
    mkdir(ro.c_str(), 0555);
    std::string inside = ro + "/x.iff";
    // The superuser is not held back by the permission bits, so the write would succeed and the
    // check is left out for it.
    if (geteuid() != 0) {
        EXPECT_EQ(iff_write(inside.c_str(), d), -1);
    }
    // The target is a directory: the rename fails, the temporary goes.
    std::string dir = tmp.path("isdir.iff");
    mkdir(dir.c_str(), 0755);
    // Here the new text can be written beside the target, and the failure comes only when it is
    // moved over the directory.
    EXPECT_EQ(iff_write(dir.c_str(), d), -1);
    EXPECT_EQ(iff_write(path.c_str(), d), 0);
    EXPECT_NE(test_support::file_bytes(path), "old");
    // An exact count of the entries: a temporary file left by a failed or a successful write would
    // make it larger.
    EXPECT_EQ(tmp.files().size(), 3u); // keep.iff, ro, isdir.iff
    chmod(ro.c_str(), 0755);
    iff_free(d);
}

TEST(IffRead, FreeFieldsEmptiesTheList)
{
    parsed p("BEGIN FORMAT TYPE DBASE END BEGIN FIELD NAME \"a\" TYPE DATE MASK \"m\" END");
    ASSERT_NE(p.desc, nullptr);
    // Only the fields go; the description stays valid and is freed later by the destructor of p.
    // The count and the pointer must therefore be reset, or that second pass would free the fields
    // again.
    iff_free_fields(p.desc);
    EXPECT_EQ(p.desc->nfields, 0);
    EXPECT_EQ(p.desc->fields, nullptr);
}

} // namespace
