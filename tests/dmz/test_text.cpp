// Text drivers 15 to 18: analysis and type guess, reading of delimited and
// fixed-width records, code sets and line ends, conversion by type and
// mask, repositioning, and the text export. Every reading case runs twice,
// over the mapped file and through the read buffer, and both must agree.
#include "dmz_text_util.h"

#include <fcntl.h>

#include <algorithm>

#include "dmz_textwrite.h"
#include "../support/files.h"

using namespace dmz_test;

namespace {

// One reading case: a file's content, the driver that reads it, an optional description and what
// read_all must report. With use_desc false the driver gets no description and has to find
// delimiter, names and kinds by itself, so desc is then ignored.
struct text_case {
    const char *what;
    // Driver number. As the table shows, 15 and 17 take the field names from the first line, while
    // 16 and 18 make up Field1, Field2 and so on where no description names them; 15 and 16 split
    // at delimiters, 17 and 18 by column positions.
    int id;
    std::string content;
    desc_spec desc;
    bool use_desc;
    std::string names; // field names joined by '|'; empty: not checked
    std::string kinds; // value kinds joined by '|'; empty: not checked
    // Each string is one record as read_all prints it: values joined by '|', '-' for a field
    // without value, D and a day number for a date, T and a fraction of a day for a time. In a
    // failing case these are the records delivered before the failure.
    std::vector<std::string> rows;
    uint32_t failure; // message id of a failed open or record, 0 none
};

// Short names for the tables. The kinds strings hold the same constants as decimal numbers, 9 for
// V_DOUBLE, 11 for V_STRING, 12 for V_DATE and 13 for V_TIME, so renumbering the constants breaks
// those strings.
const int R = V_DOUBLE, T = V_STRING;

std::vector<text_case> cases()
{
    desc_spec semicolon;
    semicolon.delimiter = ";";
    // Each character of the string is a delimiter of its own: "1,2;3" splits into 1, 2 and 3.
    desc_spec comma_semicolon;
    comma_semicolon.delimiter = ",;";
    desc_spec quoted;
    quoted.quoted = 1;
    quoted.delimiter = ",";
    desc_spec stated; // flags stated: no quoting
    stated.delimiter = ",";
    stated.fields = {{"a", T, 0, nullptr, 0}, {"b", T, 0, nullptr, 0}};
    // The century is added to a two-digit year, so 31.12.97 lies in 1997 and reads as day 2450814;
    // 13:30:00 is 13.5 / 24 = 0.5625 of a day. The case's second line has an impossible day and
    // hour: both values come out missing, but the record stays.
    desc_spec date;
    date.delimiter = ",";
    date.fields = {{"d", V_DATE, 0, "DD.MM.YY", 1900}, {"t", V_TIME, 0, "hh:mm:ss", 0}};
    // Values too large for a narrow kind keep their low bits instead of becoming missing: 300 -
    // 256 = 44 for V_UINT8 and 70000 - 65536 = 4464 for V_UINT16. -5 and -70000 fit their kinds
    // and come back unchanged.
    desc_spec ints;
    ints.delimiter = ",";
    ints.fields = {{"u8", V_UINT8, 0, nullptr, 0}, {"s8", V_INT8, 0, nullptr, 0},
                   {"u16", V_UINT16, 0, nullptr, 0}, {"s32", V_INT32, 0, nullptr, 0}};
    // With titled at 2 the first line is passed over: it neither names the fields nor decides the
    // delimiter, so a title without commas does not keep the comma from being found.
    desc_spec skip_first;
    skip_first.titled = 2;
    desc_spec escapes;
    escapes.escapes = 1;
    escapes.quoted = 1;
    escapes.delimiter = ",";
    // Blocked records have no line ends, so the widths alone say where one stops: 3 + 2 = 5 bytes,
    // which makes abc12xyz34 two records.
    desc_spec blocked;
    blocked.blocked = 1;
    blocked.fields = {{"a", T, 3, nullptr, 0}, {"b", R, 2, nullptr, 0}};
    // Copied once the fields are set, since the title takes one record's length, here the 5 bytes
    // "A  B ". The described names a and b stay in force. A file of 3 bytes is shorter than its
    // title and is refused.
    desc_spec blocked_titled = blocked;
    blocked_titled.titled = 1;
    // Length 0 leaves the width to the names line: ten characters stand before AGE, and they are
    // the width of CITY.
    desc_spec nowidth;
    nowidth.fields = {{"CITY", T, 0, nullptr, 0}, {"AGE", R, 0, nullptr, 0}};
    // Without fields there is no record length to cut a blocked file by, so reading it must fail.
    desc_spec blocked_bare;
    blocked_bare.blocked = 1;
    // The widths cut ab123 into ab and 123. The second line, cd4, ends inside the last field,
    // which then holds just the 4.
    desc_spec widths;
    widths.fields = {{"x", T, 2, nullptr, 0}, {"y", R, 3, nullptr, 0}};
    // Some results depend on the first line: in "ab   12" the second column is two characters
    // wide, so 345 on the next line is read as 34. Between semicolons a single comma is the
    // decimal mark, 1,234 being 1.234, but the two commas of 1,234,567 group thousands. A
    // 300-character value comes back with 255 characters.
    return {
        {"semicolons that split every line alike are the delimiter", 15, "a;b;c\n1;2;3\n", {}, false, "a|b|c",
         "9|9|9", {"1|2|3"}, 0},
        {"without a tab or comma, blanks delimit", 15, "a b c\n1 2 3\n", {}, false, "a|b|c", "9|9|9",
         {"1|2|3"}, 0},
        {"a semicolon delimiter splits at semicolons", 15, "a;b;c\n1;2;3\n", semicolon, true, "a|b|c",
         "", {"1|2|3"}, 0},
        {"the guess: real, real, text with QUOTED, real, text", 16, "1,$2.50,\"x\",-3,abc\n", {}, false,
         "Field1|Field2|Field3|Field4|Field5", "9|9|11|9|11", {"1|2.5|x|-3|abc"}, 0},
        {"1,2,3 is three fields", 16, "1,2,3\n", {}, false, "", "", {"1|2|3"}, 0},
        {"quoted 1,2,3 is one field", 16, "\"1,2,3\"\n", quoted, true, "Field1", "11", {"1,2,3"}, 0},
        {"a short line leaves fields without value", 15, "a,b,c\n1,2,3\n4\n5,6,7\n", {}, false, "a|b|c",
         "", {"1|2|3", "4|-|-", "5|6|7"}, 0},
        {"a blank after a closing quote fails", 15, "a,b\n\"abc\" ,1\n", quoted, true, "", "", {},
         TEXT_MSG_TRAILING},
        {"a blank after a closing quote in a later record fails with its number", 15,
         "a,b\n\"ok\",1\n\"abc\" ,1\n", quoted, true, "a|b", "", {"ok|1"}, TEXT_MSG_TRAILING},
        {"a comma right after a closing quote reads the value", 15, "a,b\n\"abc\",1\n", quoted, true, "a|b",
         "", {"abc|1"}, 0},
        {"comma and semicolon both delimit", 16, "1,2;3\n", comma_semicolon, true, "", "",
         {"1|2|3"}, 0},
        {"two delimiters: an empty value", 16, "1,,3\n", {}, false, "", "", {"1|-|3"}, 0},
        {"fixed-width titles give the column widths", 17, "CITY      AGE\nBerlin    42\nRome      7\n", {},
         false, "CITY|AGE", "", {"Berlin|42", "Rome|7"}, 0},
        {"described fields without widths take them from the names", 17,
         "CITY      AGE\nBerlin    42\n", nowidth, true, "CITY|AGE", "11|9", {"Berlin|42"}, 0},
        {"fixed-width values give the column widths", 18, "ab   12\ncd   345\n", {}, false, "Field1|Field2",
         "", {"ab|12", "cd|34"}, 0},
        {"fixed-width described widths", 18, "ab123\ncd4\n", widths, true, "x|y", "", {"ab|123", "cd|4"}, 0},
        {"date and time masks", 16, "31.12.97,13:30:00\n31.02.97,25:00:00\n", date, true, "d|t",
         "12|13", {"D2450814|T0.56250", "-|-"}, 0},
        {"integer kinds keep their bits", 16, "300,-5,70000,-70000\n", ints, true, "", "1|5|2|7",
         {"44|-5|4464|-70000"}, 0},
        {"CR line ends", 15, "a,b\r1,2\r3,4\r", {}, false, "a|b", "", {"1|2", "3|4"}, 0},
        {"CR LF line ends", 15, "a,b\r\n1,2\r\n3,4\r\n", {}, false, "a|b", "", {"1|2", "3|4"}, 0},
        {"LF line ends and no end on the last line", 15, "a,b\n1,2\n3,4", {}, false, "a|b", "",
         {"1|2", "3|4"}, 0},
        {"a last line cut short still counts", 15, "a,b,c\n1,2", {}, false, "a|b|c", "", {"1|2|-"}, 0},
        {"a UTF-8 byte-order mark is skipped", 15, "\xEF\xBB\xBFid,v\n1,2\n", {}, false, "id|v", "",
         {"1|2"}, 0},
        {"IGNORE_FIRSTROW skips a line", 16, "junk,line\n1,2\n3,4\n", skip_first, true, "", "",
         {"1|2", "3|4"}, 0},
        {"IGNORE_FIRSTROW: the delimiter is found on the first line read", 16,
         "a title without commas\n1,2\n3,4\n", skip_first, true, "", "", {"1|2", "3|4"}, 0},
        {"escapes: an escaped delimiter and quote belong to the value", 16, "\"a\\\"b\",c\\,d\n", escapes, true,
         "", "", {"a\"b|c,d"}, 0},
        {"a doubled double quote is one double quote", 16, "\"say \"\"hi\"\"\",1\n", quoted, true, "",
         "", {"say \"hi\"|1"}, 0},
        {"a later quoted value keeps its comma when the fields were guessed", 15,
         "name,n\nSmith,1\n\"Smith, Ltd\",2\n", {}, false, "name|n", "", {"Smith|1", "Smith, Ltd|2"}, 0},
        {"stated flags are kept: no quoting; the first line's extra value makes a field", 16, "x,\"p,q\"\n", stated, true, "a|b|Field3", "", {"x|\"p|q\""}, 0},
        {"between semicolons a comma is the decimal mark", 15, "a;b;c\n12,5;1,234;1,234,567\n", semicolon,
         true, "a|b|c", "9|9|9", {"12.5|1.234|1234567"}, 0},
        {"data lines that end with the delimiter name no rows", 15, "a,b\n1,2,\n3,4,\n", {}, false, "a|b", "",
         {"1|2", "3|4"}, 0},
        {"between commas a comma separates thousands", 15, "a,b\n\"12,5\",\"1,234\"\n", {}, false, "a|b",
         "11|11", {"12,5|1,234"}, 0},
        {"a number without a digit has no value", 15, "a,b\n$,1\n", {}, false, "a|b", "", {"-|1"}, 0},
        {"extra values on a line are dropped", 15, "a,b\n1,2\n3,4,5,6\n", {}, false, "a|b", "",
         {"1|2", "3|4"}, 0},
        {"blocked records", 18, "abc12xyz34", blocked, true, "a|b", "", {"abc|12", "xyz|34"}, 0},
        {"a blocked title is one record's length", 18, "A  B abc12xyz34", blocked_titled, true, "a|b", "",
         {"abc|12", "xyz|34"}, 0},
        {"a blocked title longer than the file fails", 18, "abc", blocked_titled, true, "a|b", "", {},
         TEXT_MSG_BLOCK_TITLE},
        {"names are cut to 64 characters, values to their reading width", 15,
         std::string(70, 'n') + ",b\n" + std::string(300, 'v') + ",1\n", {}, false,
         (std::string(64, 'n') + "|b").c_str(), "11|9", {std::string(255, 'v') + "|1"}, 0},
        {"a blocked file needs its fields", 18, "abc12", blocked_bare, true, "", "", {},
         TEXT_MSG_BLOCK_FIELDS},
    };
}

} // namespace

// Compares the results of both paths with each other first and then one of them with the table. A
// difference between the paths thus shows even in what a case leaves unchecked, such as empty
// names or kinds.
TEST(TextRead, CasesReadAlikeMappedAndBuffered)
{
    for (const text_case &c : cases()) {
        SCOPED_TRACE(c.what);
        temp_text file(c.content);
        reading both[2];
        for (int map = 0; map < 2; map++) {
            // Each pass gets a description of its own, so that nothing the first reading may have
            // filled in reaches the second. Where the driver is to guess, null goes in.
            iff_desc *d = c.use_desc ? make_desc(c.desc, c.id) : nullptr;
            both[map] = read_all(c.id, file.path, d, map);
            iff_free(d);
        }
        const reading &got = both[1];
        EXPECT_EQ(both[0].names, got.names);
        EXPECT_EQ(both[0].kinds, got.kinds);
        EXPECT_EQ(both[0].rows, got.rows);
        EXPECT_EQ(both[0].message, got.message);
        // The message is built with the number of the record at fault, one more than the records
        // delivered: after the single row ok|1 it is record 2, and with no rows it is 1.
        if (c.failure != 0) {
            EXPECT_EQ(got.message, msg(c.failure, (long)c.rows.size() + 1));
            EXPECT_EQ(got.rows, c.rows);
            // The failure may come from the open or from a later record. The error code is looked
            // at just in the second case, where a source existed to report it.
            if (got.opened) {
                EXPECT_EQ(got.error, EIO);
            }
            // What a failing case states about names or kinds is not held against the table; it
            // was compared between the two passes above.
            continue;
        }
        // Ends the whole test and not just this case, so the cases behind it do not run.
        ASSERT_TRUE(got.opened) << got.message;
        EXPECT_EQ(got.error, 0) << got.message;
        if (!c.names.empty()) {
            EXPECT_EQ(got.names, c.names);
        }
        if (!c.kinds.empty()) {
            EXPECT_EQ(got.kinds, c.kinds);
        }
        EXPECT_EQ(got.rows, c.rows);
    }
}

// Files as R writes them (tests/data/dmz/rtext, README there): the
// delimiter is the one that splits every line alike, quoted values are
// read in each, a comma between semicolons is the decimal mark, and a
// names line without the row names' name (write.table) names the fields
// behind them. A description made by the first read reads the same again.
// A file that no delimiter splits alike is refused, naming it.
TEST(TextRead, FilesAsRWritesThem)
{
    const std::string dir = std::string(TEST_DATA_DIR) + "/dmz/rtext/";
    // Shared by the three files with quoted texts. The last row shows a difference the reader has
    // to keep: NA is a text in field g, while the missing number in n prints as '-'. The row names
    // count as text (kind 11) in these files, but as numbers (kind 9) in semicolon_rownames.txt.
    const std::vector<std::string> quoted_rows = {"1|1.5|a b|10", "2|-|c|20", "3|3|NA|-"};
    struct r_case {
        const char *file;
        const char *delimiter;
        std::string names, kinds;
        std::vector<std::string> rows;
    } cases[] = {
        {"csv.csv", ",", "Field1|x|g|n", "11|9|11|9", quoted_rows},
        {"csv2.csv", ";", "Field1|x|g|n", "11|9|11|9", quoted_rows},
        {"quoted_tab.txt", "\t", "Field1|x|g|n", "11|9|11|9", quoted_rows},
        {"semicolon_dec.txt", ";", "x|g|n", "9|11|9", {"1.5|a b|10", "-|c|20", "3|NA|-"}},
        {"semicolon_rownames.txt", ";", "Field1|x|g|n", "9|9|11|9", {"1|1.5|a b|10", "2|-|c|20", "3|3|NA|-"}},
    };
    for (const r_case &c : cases) {
        SCOPED_TRACE(c.file);
        for (int map = 0; map < 2; map++) {
            // An empty description rather than null, so the first pass can fill it in and the
            // second reads with what was found. Delimiter, names, kinds and rows must agree in
            // both, or a stored description would read a file differently from a fresh guess.
            iff_desc *d = iff_alloc();
            for (int pass = 0; pass < 2; pass++) { // found, then from the description
                reading got = read_all(15, dir + c.file, d, map);
                ASSERT_TRUE(got.opened) << got.message;
                EXPECT_EQ(got.delimiter, c.delimiter);
                EXPECT_EQ(got.names, c.names);
                EXPECT_EQ(got.kinds, c.kinds);
                EXPECT_EQ(got.rows, c.rows);
            }
            iff_free(d);
        }
    }
    const std::string mixed = dir + "mixed.csv";
    for (int map = 0; map < 2; map++) {
        reading got = read_all(15, mixed, nullptr, map);
        EXPECT_FALSE(got.opened);
        char want[IMPORT_MESSAGE_SIZE];
        dmz_msg_printf(want, DMZ_MSG_NO_LAYOUT, mixed.c_str());
        EXPECT_EQ(got.message, want);
    }
}

// Looks at the guessed description itself, where the table above sees just its effect on the rows.
TEST(TextRead, GuessSetsTypesAndQuoted)
{
    temp_text file("1,$2.50,\"x\",-3,abc\n");
    iff_desc *d = nullptr;
    char message[IMPORT_MESSAGE_SIZE] = "";
    // With d null on entry the open makes a description from its guess and stores it in d. It
    // belongs to the caller, who frees it after closing the source.
    void *src = text_open(16, file.path.c_str(), message, &d, nullptr);
    ASSERT_NE(src, nullptr) << message;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->format, 16);
    EXPECT_EQ(d->text.quoted, 1);
    EXPECT_STREQ(d->text.delimiter, ",");
    ASSERT_EQ(d->nfields, 5);
    const int types[] = {R, R, T, R, T};
    // Numbers are guessed 20 characters wide and texts 256. A guessed text delivers at most 255
    // characters, as the 300-character case in the table shows.
    const int lengths[] = {20, 20, 256, 20, 256};
    for (int k = 0; k < 5; k++) {
        EXPECT_EQ(d->fields[k].type, types[k]) << k;
        EXPECT_EQ(d->fields[k].length, lengths[k]) << k;
    }
    // Made-up field names come from a message text, with the field's number, counted from 1, as
    // its argument.
    EXPECT_STREQ(d->fields[0].name, msg(0x21000019u, 1).c_str());
    text_close(src);
    iff_free(d);
}

TEST(TextRead, NumbersAndMasks)
{
    // Looking numeric and giving a value are separate questions. "1.2.3" and "1e-7" do not look
    // numeric yet parse to 1.2 and 1e-7, while an empty text and a lone "-" look numeric but have
    // no value. "12,5" is neither, because here a comma has to be followed by a group of three
    // digits.
    struct { const char *text; int numeric; double value; int parsed; } numbers[] = {
        {"1", 1, 1, 1}, {"$2.50", 1, 2.5, 1}, {"-3", 1, -3, 1}, {" 12 -4", 1, 12, 1},
        {"1,234", 1, 1234, 1}, {"1,234,567.5", 1, 1234567.5, 1}, {"12,5", 0, 0, 0},
        {"1,23", 0, 0, 0}, {"1.2.3", 0, 1.2, 1}, {"abc", 0, 0, 0}, {"", 1, 0, 0},
        {"$$1", 0, 1, 1}, {"1-", 0, 1, 1}, {"1e-7", 0, 1e-7, 1}, {"-", 1, 0, 0},
    };
    for (const auto &n : numbers) {
        SCOPED_TRACE(n.text);
        EXPECT_EQ(text_looks_numeric(n.text, strlen(n.text)), n.numeric);
        double d = 0;
        EXPECT_EQ(text_parse_real(n.text, strlen(n.text), &d), n.parsed);
        // The value column counts just where parsed is 1; the other rows hold a 0 that is not
        // compared.
        if (n.parsed) {
            EXPECT_DOUBLE_EQ(d, n.value);
        }
    }
    // Days are Julian day numbers, with the time of day as a fraction counted from midnight:
    // 2000-02-29 is 2451604, and 12:00 adds 0.5.
    double day = 0;
    EXPECT_TRUE(text_parse_date("31.12.97", 8, "DD.MM.YY", 1900, &day));
    EXPECT_EQ(day, 2450814.0);
    // The leading blank counts in the length of 11 and is skipped. The export writes its dates
    // with such a blank, so reading them back depends on this.
    EXPECT_TRUE(text_parse_date(" 1997/12/31", 11, "YYYY/MM/DD", 1900, &day)); // four digits: no century
    EXPECT_EQ(day, 2450814.0);
    EXPECT_TRUE(text_parse_date("2000-02-29 12:00", 16, "YYYY-MM-DD hh:mm", 0, &day));
    EXPECT_EQ(day, 2451604.5);
    EXPECT_FALSE(text_parse_date("1999-02-29", 10, "YYYY-MM-DD", 0, &day)); // no such day
    EXPECT_FALSE(text_parse_date("31.12", 5, "DD.MM.YY", 1900, &day));     // mask not used up
    double t = 0;
    EXPECT_TRUE(text_parse_time("06:00:00", 8, "hh:mm:ss", &t));
    EXPECT_EQ(t, 0.25);
    // Hour 24 is out of range, so midnight at the end of a day has no value and 1.0 is not given.
    EXPECT_FALSE(text_parse_time("24:00:00", 8, "hh:mm:ss", &t));
    text_column c;
    c.type = V_TIME;
    c.mask = "hh:mm:ss";
    EXPECT_EQ(text_column_kind(c), V_TIME);
    c.type = V_DATE;
    c.mask = "YY/MM/DD";
    EXPECT_EQ(text_column_kind(c), V_DATE);
}

TEST(TextRead, CodeSets)
{
    // "ka" (SJIS 82A9, EUC A4AB) in a name and a value; a half-width
    // katakana in EUC (8E B1) becomes its single byte.
    struct { int encoding; std::string content; } sets[] = {
        {IFF_ENC_SJIS, "n\x82\xA9,b\nv\x82\xA9,1\n"},
        {IFF_ENC_EUC, "n\xA4\xAB,b\nv\xA4\xAB,1\n"},
        {IFF_ENC_JIS, "n\x1B$B\x24\x2B\x1B(B,b\nv\x1B$B\x24\x2B\x1B(B,1\n"},
        {IFF_ENC_AUTOJIS, "n\x82\xA9,b\nv\x1B$B\x24\x2B\x1B(B,1\n"},
    };
    // Whatever the file's code set, names and values come out in SJIS, so all four files must give
    // the bytes 82 A9. The JIS bytes 24 2B are the EUC ones without their top bits, between escape
    // sequences that switch two-byte text on and off. The last file has SJIS in the names line and
    // JIS in the record, so its code set cannot be settled from the first line alone.
    for (const auto &s : sets) {
        SCOPED_TRACE(s.encoding);
        temp_text file(s.content);
        desc_spec spec;
        spec.encoding = s.encoding;
        for (int map = 0; map < 2; map++) {
            iff_desc *d = make_desc(spec, 15);
            reading got = read_all(15, file.path, d, map);
            iff_free(d);
            ASSERT_TRUE(got.opened) << got.message;
            EXPECT_EQ(got.names, "n\x82\xA9|b");
            ASSERT_EQ(got.rows.size(), 1u);
            EXPECT_EQ(got.rows[0], "v\x82\xA9|1");
        }
    }
    // EBCDIC: "id,v" and "1,2" with EBCDIC line feeds
    temp_text ebcdic(std::string("\x89\x84\x6B\xA5\x25\xF1\x6B\xF2\x25"));
    // In EBCDIC 6B is the comma and 25 the line feed. Taken as ASCII they would be 'k' and '%',
    // and the file would show neither a delimiter nor a line end.
    desc_spec e;
    e.encoding = IFF_ENC_EBCDIC;
    iff_desc *ed = make_desc(e, 15);
    reading got = read_all(15, ebcdic.path, ed, 1);
    iff_free(ed);
    EXPECT_EQ(got.names, "id|v");
    EXPECT_EQ(got.rows, std::vector<std::string>{"1|2"});

    // an invalid byte sequence fails the record with the read message
    temp_text bad("a,b\n1,2\n3,\x82");
    // 82 opens a two-byte character, and the file ends before its second byte. The record before
    // it is still delivered; the broken one fails with EIO and a message that takes no record
    // number.
    desc_spec sjis;
    sjis.encoding = IFF_ENC_SJIS;
    iff_desc *d = make_desc(sjis, 15);
    for (int map = 0; map < 2; map++) {
        reading got = read_all(15, bad.path, d, map);
        EXPECT_EQ(got.rows, std::vector<std::string>{"1|2"});
        EXPECT_EQ(got.error, EIO);
        EXPECT_EQ(got.message, msg(TEXT_MSG_READ));
    }
    iff_free(d);
}

TEST(TextRead, OpenFailuresAndWideFields)
{
    char message[IMPORT_MESSAGE_SIZE] = "";
    iff_desc *d = nullptr;
    // A failed open returns null, puts the reason into the caller's buffer and leaves d null, so
    // there is nothing to close or free.
    EXPECT_EQ(text_open(15, "/nonexistent/x.txt", message, &d, nullptr), nullptr);
    char expect[IMPORT_MESSAGE_SIZE];
    dmz_msg_printf(expect, TEXT_MSG_OPEN, "/nonexistent/x.txt");
    EXPECT_STREQ(message, expect);
    EXPECT_EQ(d, nullptr);

    temp_text file("a\n1\n");
    desc_spec wide;
    // A field of 40000 characters is more than the reader takes. The refused open leaves the
    // caller's description with the caller, and the test frees it below.
    wide.fields = {{"a", T, 40000, nullptr, 0}};
    d = make_desc(wide, 18);
    EXPECT_EQ(text_open(18, file.path.c_str(), message, &d, nullptr), nullptr);
    EXPECT_EQ(std::string(message), msg(TEXT_MSG_TOO_WIDE));
    iff_free(d);
}

// Sources that are no delimited data: each is refused at the open with a
// message of its own naming the file (binary bytes behind a ".csv" name, an
// empty file, a names line without records, blank lines only).
TEST(TextRead, SourcesWithoutTextFieldsOrRecordsSaySo)
{
    // 7919 is odd, so i * 7919 runs through all 256 byte values in 256 steps. The 3000 bytes
    // therefore include NULs and control characters, and they are the same in each run.
    std::string binary;
    for (int i = 0; i < 3000; i++)
        binary += (char)((i * 7919 + 13) % 256);
    // In the second case the NUL stands at offset 3004, behind a plain names line and 3000 digits,
    // so a look at the first few bytes does not find it. Files with names only have fields but no
    // records, and get another message than the empty ones.
    const struct {
        const char *what;
        int id;
        std::string content;
        uint32_t failure;
    } cases[] = {
        {"random bytes", 15, binary, DMZ_MSG_NOT_TEXT},
        {"a NUL late in the first block", 16, "a,b\n" + std::string(3000, '1') + std::string(1, '\0'),
         DMZ_MSG_NOT_TEXT},
        {"an empty file", 15, "", DMZ_MSG_NO_FIELDS},
        {"an empty file without names", 16, "", DMZ_MSG_NO_FIELDS},
        {"a byte-order mark alone", 15, "\xEF\xBB\xBF", DMZ_MSG_NO_FIELDS},
        {"names only", 15, "a,b,c\n", DMZ_MSG_NO_RECORDS},
        {"names only, fixed width", 17, "CITY  AGE\n", DMZ_MSG_NO_RECORDS},
    };
    for (const auto &c : cases) {
        temp_text file(c.content, ".csv");
        for (int map = 0; map < 2; map++) {
            char message[IMPORT_MESSAGE_SIZE] = "";
            // Must still be null after the refusal on both paths, so that a caller is not left
            // with a description of a source that was not opened.
            iff_desc *d = nullptr;
            void *h = map ? text_open(c.id, file.path.c_str(), message, &d, nullptr)
                          : text_open_unmapped(c.id, file.path.c_str(), message, &d);
            EXPECT_EQ(h, nullptr) << c.what;
            if (h != nullptr)
                text_close(h);
            char want[IMPORT_MESSAGE_SIZE];
            dmz_msg_printf(want, c.failure, file.path.c_str());
            EXPECT_STREQ(message, want) << c.what << (map ? ", mapped" : ", buffered");
            // The expected text comes from the same formatter, so an id that is printed as a bare
            // number would be equal on both sides. This check finds it.
            EXPECT_EQ(std::string(message).find("message 0x"), std::string::npos) << message;
            EXPECT_EQ(d, nullptr) << c.what;
        }
    }
}

TEST(TextRead, RewindAndPipes)
{
    temp_text file("a,b\n1,2\n3,4\n");
    char message[IMPORT_MESSAGE_SIZE] = "";
    iff_desc *d = nullptr;
    void *src = text_open(15, file.path.c_str(), message, &d, nullptr);
    ASSERT_NE(src, nullptr);
    // The fields are asked for before the first text_next, here and in the other tests that drive
    // a source directly.
    ASSERT_NE(text_fields(src), nullptr);
    int n = 0;
    while (text_next(src) != nullptr)
        n++;
    EXPECT_EQ(n, 2);
    // Past the end text_next keeps returning null; it neither fails nor starts over.
    EXPECT_EQ(text_next(src), nullptr);
    // Goes back to the first record and not to the names line, so the next value read is 1.
    EXPECT_EQ(text_rewind(src), 1);
    import_record *row = text_next(src);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->slots[0].value.payload.d, 1.0);
    text_close(src);
    iff_free(d);

    // a pipe is read through the buffer; it cannot be rewound
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const char text[] = "a,b\n1,2\n";
    // The 8 bytes fit into the pipe's buffer, so the write returns although nobody reads yet. The
    // array's closing NUL is left out, since a NUL marks a source as no text.
    ASSERT_EQ(write(fds[1], text, sizeof text - 1), (ssize_t)(sizeof text - 1));
    // Has to be closed before the reading starts, or the reader would wait for more instead of
    // seeing the end of the file.
    close(fds[1]);
    std::string path = "/dev/fd/" + std::to_string(fds[0]);
    d = nullptr;
    src = text_open(15, path.c_str(), message, &d, nullptr);
    // Opening the path gave the source a descriptor of its own, so this one is no longer needed.
    close(fds[0]);
    ASSERT_NE(src, nullptr) << message;
    ASSERT_NE(text_fields(src), nullptr) << message;
    row = text_next(src);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->slots[1].value.payload.d, 2.0);
    // The refusal lands in the buffer that was passed to text_open. The source goes on using that
    // buffer, so it has to live until text_close.
    EXPECT_EQ(text_rewind(src), 0);
    EXPECT_EQ(std::string(message), msg(TEXT_MSG_SEEK_REWIND));
    text_close(src);
    iff_free(d);
}

// Compares the address of the text value, not its characters: one area serves all 20000 records. A
// caller that wants to keep a text must copy it before the next text_next.
TEST(TextRead, ReaderMemoryDoesNotGrowWithRecords)
{
    std::string content = "code,n\n";
    for (int i = 0; i < 20000; i++)
        content += "c" + std::to_string(i % 97) + "," + std::to_string(i) + "\n";
    temp_text file(content);
    iff_desc *d = nullptr;
    char message[IMPORT_MESSAGE_SIZE] = "";
    void *src = text_open(15, file.path.c_str(), message, &d, nullptr);
    ASSERT_NE(src, nullptr);
    ASSERT_NE(text_fields(src), nullptr);
    const char *first_text = nullptr;
    long count = 0;
    while (import_record *row = text_next(src)) {
        if (first_text == nullptr)
            first_text = row->slots[0].value.payload.s;
        EXPECT_EQ(row->slots[0].value.payload.s, first_text); // one text area, reused
        count++;
    }
    EXPECT_EQ(count, 20000);
    text_close(src);
    iff_free(d);
}

// --- export --------------------------------------------------------------------

namespace {

} // namespace

// Goes through the driver's operations in their order: create with a template row, write for each
// record, finish at the end. On success write returns 1 and finish 0.
TEST(TextExport, QuotesAndEscapesAsGolden)
{
    init_drivers();
    import_driver *drv = get_driver(15);
    ASSERT_NE(drv, nullptr);
    ASSERT_NE(drv->ops.create, nullptr);
    // The template gives create the names and kinds and carries no values; the records come in a
    // row of their own.
    qz_row *templ = qz_row_create(3);
    const char *names[] = {"text", "n", "when"};
    const int kinds[] = {V_STRING, V_DOUBLE, V_DATE};
    for (int k = 0; k < 3; k++) {
        templ->slots[k].name = names[k];
        templ->slots[k].kind = kinds[k];
    }
    temp_text out("");
    void *w = drv->ops.create(out.path.c_str(), templ);
    ASSERT_NE(w, nullptr);
    qz_row *row = qz_row_create(3);
    char said[] = "he said \"no\"\tit's";
    row->slots[0].value.type = V_STRING;
    row->slots[0].value.payload.s = said;
    row->slots[1].value.type = V_DOUBLE;
    // Must be written out as 0.0000001. The form 1e-7 does not look numeric to text_looks_numeric,
    // so a column of such values could be guessed as text when the file is read again.
    row->slots[1].value.payload.d = 1e-7;
    row->slots[2].value.type = V_DATE;
    row->slots[2].value.payload.d = 2450814;
    EXPECT_EQ(drv->ops.write(w, row), 1);
    // A slot of type V_NONE leaves its place between the delimiters empty and unquoted, which
    // makes the second record ",-2.5,".
    row->slots[0].value.type = V_NONE;
    row->slots[1].value.payload.d = -2.5;
    row->slots[2].value.type = V_NONE;
    EXPECT_EQ(drv->ops.write(w, row), 1);
    EXPECT_EQ(drv->ops.finish(w), 0);
    // Finishing null is allowed and counts as success.
    EXPECT_EQ(drv->ops.finish(nullptr), 0);
    EXPECT_EQ(test_support::file_bytes(out.path), "\"text\",\"n\",\"when\"\n"
                               "\"he said \"\"no\"\"\tit's\",0.0000001,\" 1997/12/31\"\n"
                               ",-2.5,\n");
    qz_row_free(row);
    qz_row_free(templ);
}

// Texts come back from the text driver exactly as they were exported:
// both quotes, backslashes, delimiters, tabs and line ends inside a value.
TEST(TextExport, AwkwardTextsComeBackFromTheImporter)
{
    init_drivers();
    import_driver *drv = get_driver(15);
    const std::vector<std::string> texts = {
        "he said \"no\"", "it's", "back\\slash \\n", "comma, and; semicolon", "two\nlines", "cr\r\nlf",
        "tab\there", "\"", "\"\"", "'", "\\", "\"quoted, at both ends\"", "plain"};
    qz_row *templ = qz_row_create(2);
    qz_row *row = qz_row_create(2);
    // The quotes in the first name send the names line through the same doubling as the values.
    const char *names[] = {"a \"name\"", "n"};
    for (int k = 0; k < 2; k++) {
        templ->slots[k].name = row->slots[k].name = names[k];
        templ->slots[k].kind = row->slots[k].kind = k == 0 ? V_STRING : V_DOUBLE;
    }
    temp_text out("", ".csv");
    void *w = drv->ops.create(out.path.c_str(), templ);
    ASSERT_NE(w, nullptr);
    // Holds a NUL-ended copy of each text for payload.s to point to; the copies stay alive until
    // the export has finished.
    std::vector<std::vector<char>> held;
    for (size_t i = 0; i < texts.size(); i++) {
        held.emplace_back(texts[i].begin(), texts[i].end());
        held.back().push_back('\0');
        row->slots[0].value.type = V_STRING;
        row->slots[0].value.payload.s = held.back().data();
        row->slots[1].value.type = V_DOUBLE;
        // The index goes along as a number, so a lost or split record shows in the second field at
        // once.
        row->slots[1].value.payload.d = (double)i;
        ASSERT_EQ(drv->ops.write(w, row), 1);
    }
    ASSERT_EQ(drv->ops.finish(w), 0);
    for (int map = 0; map < 2; map++) {
        char message[IMPORT_MESSAGE_SIZE] = "";
        // No description is given: delimiter and quoting have to be found from the file, although
        // its values hold semicolons, tabs and line ends.
        iff_desc *d = nullptr;
        void *src = map ? text_open(15, out.path.c_str(), message, &d, nullptr)
                        : text_open_unmapped(15, out.path.c_str(), message, &d);
        ASSERT_NE(src, nullptr) << message;
        import_record *f = text_fields(src);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->nf, 2) << test_support::file_bytes(out.path);
        EXPECT_STREQ(f->slots[0].name, names[0]);
        for (size_t i = 0; i < texts.size(); i++) {
            import_record *r = text_next(src);
            ASSERT_NE(r, nullptr) << i << ": " << message;
            ASSERT_EQ(r->slots[0].value.type, V_STRING) << i;
            EXPECT_EQ(std::string(r->slots[0].value.payload.s), texts[i]) << i;
            ASSERT_EQ(r->slots[1].value.type, V_DOUBLE) << i;
            EXPECT_EQ(r->slots[1].value.payload.d, (double)i);
        }
        // There must be exactly as many records as texts; a line end inside quotes must not have
        // started another one.
        EXPECT_EQ(text_next(src), nullptr);
        text_close(src);
        iff_free(d);
    }
    qz_row_free(row);
    qz_row_free(templ);
}

// Exports one value of each of eleven kinds and reads them with a description that states the
// kinds, because a guess gives plain numbers the kind V_DOUBLE.
TEST(TextExport, RoundTripKeepsEveryKind)
{
    init_drivers();
    import_driver *drv = get_driver(15);
    const char *names[] = {"s", "d", "f", "u8", "u16", "u32", "i8", "i16", "i32", "date", "time"};
    const int kinds[] = {V_STRING, V_DOUBLE, V_FLOAT, V_UINT8, V_UINT16, V_UINT32,
                         V_INT8, V_INT16, V_INT32, V_DATE, V_TIME};
    const int nf = 11;
    qz_row *templ = qz_row_create(nf);
    qz_row *row = qz_row_create(nf);
    char text[] = "Smith, Ltd";
    for (int k = 0; k < nf; k++) {
        templ->slots[k].name = row->slots[k].name = names[k];
        templ->slots[k].kind = row->slots[k].kind = kinds[k];
        row->slots[k].value.type = kinds[k];
    }
    row->slots[0].value.payload.s = text;
    // This sum is not the same double as 0.3. It needs 17 significant digits to come back
    // unchanged, which the exact comparison at the end checks.
    row->slots[1].value.payload.d = 0.1 + 0.2;
    // A V_FLOAT travels as a double in payload.d. Casting from 1.1f gives a value that a float can
    // hold, so nothing is rounded on the way back.
    row->slots[2].value.payload.d = (double)1.1f;
    row->slots[3].value.payload.u = 200;
    row->slots[4].value.payload.u = 65000;
    // Lies above 2147483647, so a signed 32-bit step on the way would spoil it.
    row->slots[5].value.payload.u = 4000000000u;
    row->slots[6].value.payload.i = -100;
    row->slots[7].value.payload.i = -30000;
    row->slots[8].value.payload.i = -2000000000;
    row->slots[9].value.payload.d = 2450814;
    // This is 13:30:00, a whole number of seconds, so the mask hh:mm:ss loses nothing.
    row->slots[10].value.payload.d = 0.5625;
    temp_text out("");
    void *w = drv->ops.create(out.path.c_str(), templ);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(drv->ops.write(w, row), 1);
    EXPECT_EQ(drv->ops.finish(w), 0);

    desc_spec spec;
    spec.delimiter = ",";
    spec.quoted = 1;
    for (int k = 0; k < nf; k++)
        spec.fields.push_back({names[k], kinds[k], 0,
                               kinds[k] == V_DATE ? "YYYY/MM/DD" : kinds[k] == V_TIME ? "hh:mm:ss" : nullptr, 0});
    iff_desc *d = make_desc(spec, 15);
    char message[IMPORT_MESSAGE_SIZE] = "";
    void *src = text_open(15, out.path.c_str(), message, &d, nullptr);
    ASSERT_NE(src, nullptr) << message;
    import_record *fields = text_fields(src);
    ASSERT_NE(fields, nullptr);
    import_record *back = text_next(src);
    ASSERT_NE(back, nullptr) << message;
    for (int k = 0; k < nf; k++) {
        SCOPED_TRACE(names[k]);
        EXPECT_EQ(fields->slots[k].kind, kinds[k]);
        EXPECT_EQ(back->slots[k].value.type, kinds[k]);
        EXPECT_EQ(value_text(back->slots[k].value), value_text(row->slots[k].value));
    }
    EXPECT_EQ(back->slots[1].value.payload.d, 0.1 + 0.2); // the same double
    text_close(src);
    iff_free(d);
    qz_row_free(row);
    qz_row_free(templ);
}

// Ties the words of the description language to what the reader does: SQUAD makes the number kind
// 7, V_INT32, the mask and century give day 2450814, and IGNORE leaves kind 0 and no value.
TEST(TextRead, DescriptionLanguageSteersTheReader)
{
    const char text[] = "BEGIN FORMAT TYPE TEXT_TD DELIMITER \";\" QUOTED ENCODING SJIS END\n"
                        "BEGIN FIELD NAME \"when\" TYPE DATE MASK \"DD.MM.YY\" CENTURY 1900 END\n"
                        "BEGIN FIELD NAME \"n\" TYPE NUMBER SQUAD END\n"
                        "BEGIN FIELD NAME \"s\" TYPE STRING IGNORE END\n";
    char message[IMPORT_MESSAGE_SIZE] = "";
    iff_desc *d = iff_read_text(text, sizeof text - 1, message);
    ASSERT_NE(d, nullptr) << message;
    // The third value holds the delimiter inside quotes. Its field is ignored, but the line still
    // has to be split with the quotes respected.
    temp_text file("when;n;s\n31.12.97;-7;\"a;\x82\xa9\"\n");
    reading got = read_all(15, file.path, d, 1);
    ASSERT_TRUE(got.opened) << got.message;
    EXPECT_EQ(got.names, "when|n|s");
    EXPECT_EQ(got.kinds, "12|7|0"); // an ignored field is left out
    EXPECT_EQ(got.rows, std::vector<std::string>{"D2450814|-7|-"});
    iff_free(d);
}

// The 70000 values must stay more than TEXT_MAX_FIELDS, or the cap would not be reached.
TEST(TextRead, FieldsAreCappedAtTheEnginesLimit)
{
    std::string line;
    for (int k = 0; k < 70000; k++)
        line += "1,";
    temp_text file(line + "\n");
    reading got = read_all(16, file.path, nullptr, 1);
    ASSERT_TRUE(got.opened) << got.message;
    ASSERT_EQ(got.rows.size(), 1u);
    // n values are joined by n - 1 bars, hence the - 1.
    EXPECT_EQ(std::count(got.rows[0].begin(), got.rows[0].end(), '|'), TEXT_MAX_FIELDS - 1);
}

// The first record has no quotes; the quoted comma comes one line later. The guessed description
// must have quoting on all the same, or the second reading would split "Smith, Ltd" at its comma.
TEST(TextRead, AGuessedDescriptionReadsQuotedValuesWhenItComesBack)
{
    temp_text file("name,n\nSmith,1\n\"Smith, Ltd\",2\n");
    iff_desc *d = nullptr;
    char message[IMPORT_MESSAGE_SIZE] = "";
    void *src = text_open(15, file.path.c_str(), message, &d, nullptr);
    ASSERT_NE(src, nullptr) << message;
    text_close(src);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->text.quoted, 1);
    reading again = read_all(15, file.path, d, 1); // the description as the editor hands it back
    EXPECT_EQ(again.rows, (std::vector<std::string>{"Smith|1", "Smith, Ltd|2"}));
    iff_free(d);
}
