// Delimited text source and cursor: separator guessing, type guessing and
// column names, line ends and long lines, trimming and quoting, files
// written by other programs, writing and appending, and the source's
// errors.
#include "hcascii.h"
#include "sys_deps.h"

#include "classlib_test_env.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

using AscRows = std::vector<std::vector<std::string>>;

// Outside the anonymous namespace: the test classes derive from it.
class HcAscii : public ClassLibTestEnv {
protected:
    // A source over dir/<name> holding bytes.
    HCAsciiDsr asc_source(const std::string &name, const std::string &bytes, const char *sep = ",",
                          int header = 1)
    {
        spit(name, bytes);
        return HCAsciiDsr((dir + "/").c_str(), name.c_str(), sep, header);
    }
    // Every row the cursor gives, and the cursor's last result.
    AscRows asc_readAll(HCAsciiDsr &dsr, long *last = nullptr)
    {
        AscRows rows;
        HCAsciiAccessor cursor(&dsr);
        EXPECT_EQ(cursor.open(HCAccessor::Read), 0);
        HCStringArray row;
        long rc = 0;
        while ((rc = cursor.getNextRow(row)) == 0) {
            std::vector<std::string> cells;
            for (unsigned i = 0; i < row.length(); ++i)
                cells.push_back(row(i).str());
            rows.push_back(cells);
        }
        EXPECT_NE(cursor.atEnd(), 0);
        if (last)
            *last = rc;
        return rows;
    }
    // Writes rows through a fresh source with the given header columns.
    void asc_writeAll(HCAsciiDsr &dsr, const std::vector<std::string> &names, const AscRows &rows)
    {
        HCColumnList cols;
        for (const std::string &n : names)
            cols.insert(new HCColumn(n.c_str()));
        ASSERT_EQ(dsr.createWithColumns(cols), 0);
        HCAsciiAccessor cursor(&dsr);
        ASSERT_EQ(cursor.open(HCAccessor::Insert), 0);
        for (const auto &r : rows) {
            HCStringArray row(static_cast<unsigned>(r.size()));
            for (unsigned i = 0; i < r.size(); ++i)
                row(i) = RWCString(r[i]);
            ASSERT_EQ(cursor.executeInsert(row), 0);
        }
        ASSERT_EQ(cursor.close(), 0);
    }
    std::string asc_fixture(const char *name)
    {
        std::ifstream in(std::string(TEST_DATA_DIR) + "/workbench/classlib/" + name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

namespace {

std::string asc_repeat(const std::string &line, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += line;
    return s;
}

} // namespace

TEST_F(HcAscii, GuessesTheSeparator)
{
    struct Case {
        const char *what;
        std::string bytes;
        const char *sep; // "" when none is chosen
        long result;
    } cases[] = {
        {"constant comma beats the letters", asc_repeat("a,b,c\r\n", 6), ",", 2},
        {"one line: the separator of the names", "name,age,city", ",", 2},
        {"one line of names in quotes: what stands between them", "\"a;b\";\"c\"\r\n", ";", 2},
        {"one line, a tab before a comma", "a,b\tc", "\t", 2},
        {"one line of one name: a comma, which it does not hold", "\"Class\"", ",", 2},
        {"semicolon first, comma the last other constant: comma",
         asc_repeat("a;b;c;d,,,\r\n", 2), ",", 2},
        {"varying, equal differences: the larger most count", "xxxyyyyy\r\nxxxxxyyyyyyy\r\n", "y", 2},
        {"varying, equal most counts: the earlier", "xxxyyy\r\nxxxxxyyyyy\r\n", "x", 2},
        {"candidates missing from a line drop out; one left stops the scan", "a,b\r\nc,d\r\ne\r\n",
         ",", 0},
        {"tab separated with header", "n\tv\r\n1\t2\r\n3\t4\r\n", "\t", 0},
        {"empty file", "", "", -1},
        {"one candidate from the start: no line read", "zzzz\r\nq\r\n", "z", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HCAsciiDsr dsr = asc_source("guess.txt", c.bytes, "");
        RWCString out("junk");
        EXPECT_EQ(dsr.guessSeparator(out), c.result);
        EXPECT_EQ(out.str(), c.sep);
    }
}

TEST_F(HcAscii, GuessesSeparatorAndColumnsOfAFileWithoutOne)
{
    HCAsciiDsr dsr = asc_source("g.csv", "a;b\r\n1;x\r\n2;y\r\n", "");
    EXPECT_EQ(dsr.getSeparator().str(), ";");
    HCColumnList cols;
    ASSERT_EQ(dsr.getColumns(cols, 0), 0);
    ASSERT_EQ(cols.entries(), 2u);
    EXPECT_EQ(cols(0)->getFieldName().str(), "a");
    EXPECT_EQ(cols(0)->getType(), HC_SQL_FLOAT);
    EXPECT_EQ(cols(1)->getType(), HC_SQL_TEXT);
}

// What R writes for a data frame without rows (write.csv): the quoted
// names and nothing else. The names are separated by the comma between
// the quotes, and with no value to tell, every column is text.
TEST_F(HcAscii, AFileOfNamesAloneIsSplitAtItsSeparatorIntoTextColumns)
{
    for (const char *end : {"\n", "\r\n", ""}) {
        SCOPED_TRACE(std::string("line end [") + end + "]");
        HCAsciiDsr dsr = asc_source("empty_frame.csv", std::string("\"Class\",\"Sex\",\"Age\",\"Survived\"") + end, "");
        EXPECT_EQ(dsr.getSeparator().str(), ",");
        HCColumnList cols;
        ASSERT_EQ(dsr.getColumns(cols, 0), 0);
        std::vector<std::string> names;
        for (unsigned i = 0; i < cols.entries(); ++i) {
            names.push_back(cols(i)->getFieldName().str());
            EXPECT_EQ(cols(i)->getType(), HC_SQL_TEXT) << names.back();
        }
        EXPECT_EQ(names, (std::vector<std::string>{"Class", "Sex", "Age", "Survived"}));
        EXPECT_TRUE(asc_readAll(dsr).empty());
    }
}

TEST_F(HcAscii, GuessesTypesFromEveryLine)
{
    // Column n is numeric in lines 1..26 and 28..30 and text in line 27;
    // column t turns text in line 3; column e is empty (counts as a
    // number); column m holds numbers on every line.
    std::string bytes = "n,t,e,m\r\n";
    for (int i = 1; i <= 30; ++i)
        bytes += (i == 27 ? std::string("word") : std::to_string(i) + ".5") + "," +
                 (i == 3 ? "abc" : "1") + ",," + std::to_string(i * 7) + "\r\n";
    HCAsciiDsr dsr = asc_source("types.csv", bytes);
    HCColumnList cols;
    ASSERT_EQ(dsr.getColumns(cols, 0), 0);
    ASSERT_EQ(cols.entries(), 4u);
    struct Want {
        const char *name;
        long type, size;
        unsigned short precision;
    } want[] = {{"n", 17, 254, 254}, {"t", 17, 254, 254}, {"e", 12, 8, 15}, {"m", 12, 8, 15}};
    for (unsigned i = 0; i < 4; ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(cols(i)->getFieldName().str(), want[i].name);
        EXPECT_EQ(cols(i)->getType(), want[i].type);
        EXPECT_EQ(cols(i)->getSize(), want[i].size);
        EXPECT_EQ(cols(i)->getPrecision(), want[i].precision);
        EXPECT_EQ(cols(i)->getScale(), 0);
        EXPECT_EQ(cols(i)->getNullableFlag(), 1);
        EXPECT_EQ(dsr.getMissingMarker(i).str(), "");
    }

    // Remembered: a changed file is not read again until refreshed.
    spit("types.csv", "x\r\nabc\r\n");
    ASSERT_EQ(dsr.getColumns(cols, 0), 0);
    EXPECT_EQ(cols.entries(), 4u);
    ASSERT_EQ(dsr.getColumns(cols, 1), 0);
    ASSERT_EQ(cols.entries(), 1u);
    EXPECT_EQ(cols(0)->getType(), HC_SQL_TEXT);
}

// Columns of numbers with the missing markers other programs write, the
// first marker early or far down the file.
TEST_F(HcAscii, NumberColumnsKeepTheirMissingMarkers)
{
    struct Column {
        const char *name;
        std::function<std::string(int)> value; // of data line i (1..60)
        long type;
        const char *marker;
    } columns[] = {
        {"na5", [](int i) { return i == 5 || i == 40 ? std::string("NA") : std::to_string(i); }, 12, "NA"},
        {"na29", [](int i) { return i == 29 ? std::string("NA") : std::to_string(i); }, 12, "NA"},
        {"na59", [](int i) { return i % 59 == 0 ? std::string("NA") : std::to_string(i) + ".25"; }, 12, "NA"},
        {"nan", [](int i) { return i % 7 == 0 ? std::string("NaN") : std::to_string(i); }, 12, "NaN"},
        {"lower", [](int i) { return i % 9 == 0 ? std::string("nan") : std::to_string(-i); }, 12, "nan"},
        {"empty", [](int i) { return i % 3 == 0 ? std::string() : std::to_string(i); }, 12, ""},
        {"both", [](int i) { return i % 3 == 0 ? std::string() : i % 4 == 0 ? "NA" : std::to_string(i); }, 12, "NA"},
        {"mixed", [](int i) { return i == 2 ? std::string("NA") : i == 30 ? "NaN" : std::to_string(i); }, 17, ""},
        {"onlyNA", [](int) { return std::string("NA"); }, 17, ""},
        {"text30", [](int i) { return i == 30 ? std::string("x") : i == 3 ? "NA" : std::to_string(i); }, 17, ""},
        {"dot", [](int i) { return i == 4 ? std::string(".") : std::to_string(i); }, 17, ""},
        {"quoted", [](int i) { return i == 6 ? std::string("\"NA\"") : std::to_string(i); }, 12, "NA"},
    };
    std::string bytes;
    for (const Column &c : columns)
        bytes += std::string(bytes.empty() ? "" : ",") + "\"" + c.name + "\"";
    bytes += "\n";
    for (int i = 1; i <= 60; ++i) {
        std::string line;
        for (size_t k = 0; k < std::size(columns); ++k)
            line += (k ? "," : "") + columns[k].value(i);
        bytes += line + "\n";
    }
    HCAsciiDsr dsr = asc_source("markers.csv", bytes);
    HCColumnList cols;
    ASSERT_EQ(dsr.getColumns(cols, 0), 0);
    ASSERT_EQ(cols.entries(), std::size(columns));
    for (unsigned i = 0; i < cols.entries(); ++i) {
        SCOPED_TRACE(columns[i].name);
        EXPECT_EQ(cols(i)->getFieldName().str(), columns[i].name);
        EXPECT_EQ(cols(i)->getType(), columns[i].type);
        EXPECT_EQ(dsr.getMissingMarker(i).str(), columns[i].marker);
    }
    EXPECT_EQ(dsr.getMissingMarker(99).str(), "");
    // Remembered with the columns, forgotten with them.
    HCAsciiDsr copy(dsr);
    EXPECT_EQ(copy.getMissingMarker(0).str(), "NA");
    dsr.setColumns(cols);
    EXPECT_EQ(dsr.getMissingMarker(0).str(), "");
}

// Only the first 25 lines are held against the column count: a longer
// line further down keeps its values and fails nothing.
TEST_F(HcAscii, ALongerLineFarDownIsNoFailure)
{
    std::string bytes = "a,b\r\n";
    for (int i = 1; i <= 40; ++i)
        bytes += std::to_string(i) + "," + std::to_string(i) + (i == 30 ? ",extra" : "") + "\r\n";
    HCAsciiDsr dsr = asc_source("later.csv", bytes);
    HCColumnList cols;
    ASSERT_EQ(dsr.getColumns(cols, 0), 0);
    ASSERT_EQ(cols.entries(), 2u);
    EXPECT_EQ(cols(0)->getType(), HC_SQL_FLOAT);
    EXPECT_EQ(cols(1)->getType(), HC_SQL_FLOAT);
    AscRows rows = asc_readAll(dsr);
    ASSERT_EQ(rows.size(), 40u);
    EXPECT_EQ(rows[29], (std::vector<std::string>{"30", "30", "extra"}));
}

// Text kept as the file's bytes, whatever its encoding; the file's
// encoding told from all of it.
TEST_F(HcAscii, KeepsTheFilesBytesAndTellsItsEncoding)
{
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char *what;
        std::string bytes;
        AscRows rows;
        int encoding;
    } cases[] = {
        {"UTF-8 with a byte order mark",
         bom + "city,n\r\nS\xC3\xA3o Paulo,1\r\nZ\xC3\xBCrich,2\r\n\"\xE2\x82\xAC 5\",3\r\n",
         {{"S\xC3\xA3o Paulo", "1"}, {"Z\xC3\xBCrich", "2"}, {"\xE2\x82\xAC 5", "3"}}, TEXTENC_UTF8},
        {"UTF-8 of several scripts",
         "city,n\r\n\xC5\x81\xC3\xB3" "d\xC5\xBA,\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1\r\n",
         {{"\xC5\x81\xC3\xB3" "d\xC5\xBA", "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1"}}, TEXTENC_UTF8},
        {"Windows-1252", "city,n\r\nS\xE3o Paulo,1\r\nZ\xFCrich,2\r\n\x80 5,3\r\n",
         {{"S\xE3o Paulo", "1"}, {"Z\xFCrich", "2"}, {"\x80 5", "3"}}, TEXTENC_CP1252},
        {"UTF-8 with one broken value: no UTF-8", "c\r\nZ\xC3\xBCrich\r\nA\xC3\xA4\xC3\r\n",
         {{"Z\xC3\xBCrich"}, {"A\xC3\xA4\xC3"}}, TEXTENC_CP1252},
        {"ASCII", "c\r\nplain\r\n", {{"plain"}}, TEXTENC_ASCII},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HCAsciiDsr dsr = asc_source("enc.csv", c.bytes);
        EXPECT_EQ(asc_readAll(dsr), c.rows);
        EXPECT_EQ(dsr.fileTextEncoding(), c.encoding);
    }
    // A UTF-8 sequence cut by the reader's block and one far down the file.
    const std::string far = asc_repeat("plain,1\r\n", 2000);
    for (size_t shift = 0; shift < 4; ++shift) {
        HCAsciiDsr dsr = asc_source("far.csv", "c,n\r\n" + std::string(HC_ASCII_BLOCK - 6 - shift, 'x') +
                                                   "\xE2\x82\xAC,1\r\n" + far);
        EXPECT_EQ(dsr.fileTextEncoding(), TEXTENC_UTF8) << shift;
    }
    HCAsciiDsr late = asc_source("late.csv", "c,n\r\n" + far + "Z\xFCrich,2\r\n");
    EXPECT_EQ(late.fileTextEncoding(), TEXTENC_CP1252);
    HCAsciiDsr missing((dir + "/").c_str(), "none.csv", ",", 1);
    EXPECT_EQ(missing.fileTextEncoding(), -1);

    HCAsciiDsr named = asc_source("named.csv", bom + "Stadt\xC3\xA4,n\nK\xC3\xB6ln,1\n");
    HCColumnList cols;
    ASSERT_EQ(named.getColumns(cols, 0), 0);
    ASSERT_EQ(cols.entries(), 2u);
    EXPECT_EQ(cols(0)->getFieldName().str(), "Stadt\xC3\xA4");
    EXPECT_EQ(cols(0)->getType(), HC_SQL_TEXT);
    // Without a header the marked first line is a row without its mark.
    HCAsciiDsr bare = asc_source("bare.csv", bom + "Z\xC3\xBCrich,1\r\n", ",", 0);
    EXPECT_EQ(asc_readAll(bare), (AscRows{{"Z\xC3\xBCrich", "1"}}));
}

// A source given a write encoding writes every value and name in it, each
// read by its own encoding: texts of both kinds make a file of one.
TEST_F(HcAscii, WritesTextsOfBothKindsInOneEncoding)
{
    const std::vector<std::string> names = {"Stadt\xE4", "n"}; // a 1252 name
    const AscRows rows = {{"Z\xC3\xBCrich", "1"}, {"Z\xFCrich", "2"}, {"\xC5\x81\xC3\xB3" "d\xC5\xBA", "\x80"}};
    struct Case {
        int encoding;
        std::string file;
    } cases[] = {
        {TEXTENC_UTF8, "Stadt\xC3\xA4,n\r\nZ\xC3\xBCrich,1\r\nZ\xC3\xBCrich,2\r\n\xC5\x81\xC3\xB3" "d\xC5\xBA,\xE2\x82\xAC\r\n"},
        {TEXTENC_CP1252, "Stadt\xE4,n\r\nZ\xFCrich,1\r\nZ\xFCrich,2\r\n?\xF3" "d?,\x80\r\n"},
        {-1, "Stadt\xE4,n\r\nZ\xC3\xBCrich,1\r\nZ\xFCrich,2\r\n\xC5\x81\xC3\xB3" "d\xC5\xBA,\x80\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.encoding);
        HCAsciiDsr dsr((dir + "/").c_str(), "out.csv", ",", 1);
        dsr.setWriteEncoding(c.encoding);
        asc_writeAll(dsr, names, rows);
        EXPECT_EQ(slurp("out.csv"), c.file);
        HCAsciiDsr copy(dsr);
        EXPECT_EQ(copy.getWriteEncoding(), c.encoding);
    }
}

TEST_F(HcAscii, StagedWritesReachTheFileOnlyWhenCommitted)
{
    const std::string before = "a,b\r\n1,2\r\n";
    const std::string staged = std::string("t.csv") + HC_ASCII_STAGED_SUFFIX;
    struct Case {
        const char *name;
        bool empty;  // the table emptied first (else rows appended)
        bool commit;
        std::string after;
    } cases[] = {
        {"emptied and written, committed", true, true, "a,b\r\n3,4\r\n"},
        {"emptied and written, discarded", true, false, before},
        {"appended, committed", false, true, before + "3,4\r\n"},
        {"appended, discarded", false, false, before},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HCAsciiDsr dsr = asc_source("t.csv", before);
        ASSERT_EQ(dsr.beginStaging(), 0);
        if (c.empty)
            ASSERT_EQ(dsr.deleteAllRows(), 0);
        HCAsciiAccessor cursor(&dsr);
        ASSERT_EQ(cursor.open(HCAccessor::Insert), 0);
        HCStringArray row(2);
        row(0) = "3";
        row(1) = "4";
        ASSERT_EQ(cursor.executeInsert(row), 0);
        ASSERT_EQ(cursor.close(), 0);
        // The file is untouched while the source reads what it wrote.
        EXPECT_EQ(slurp("t.csv"), before);
        EXPECT_EQ(asc_readAll(dsr).back(), (std::vector<std::string>{"3", "4"}));
        if (c.commit)
            EXPECT_EQ(dsr.commitStaging(), 0);
        else
            dsr.discardStaging();
        EXPECT_EQ(slurp("t.csv"), c.after);
        EXPECT_NE(sys_deps_fio_Exist(path(staged).c_str()), 0);
        EXPECT_EQ(dsr.isStaging(), 0);
    }
    // A table removed while staged goes at the commit only.
    HCAsciiDsr dsr = asc_source("t.csv", before);
    ASSERT_EQ(dsr.beginStaging(), 0);
    dsr.deleteDsr();
    int exists = 1;
    EXPECT_EQ(dsr.isExist(exists), 0);
    EXPECT_EQ(exists, 0);
    EXPECT_EQ(slurp("t.csv"), before);
    EXPECT_EQ(dsr.commitStaging(), 0);
    EXPECT_NE(sys_deps_fio_Exist(path("t.csv").c_str()), 0);
}

TEST_F(HcAscii, NamesColumnsWithoutHeaderAndSamplesNotTheFirstLine)
{
    HCAsciiDsr dsr = asc_source("nohead.csv", "1,2\r\nx,3\r\n", ",", 0);
    HCColumnList cols;
    ASSERT_EQ(dsr.getColumns(cols, 0), 0);
    ASSERT_EQ(cols.entries(), 2u);
    EXPECT_EQ(cols(0)->getFieldName().str(), "Field0001");
    EXPECT_EQ(cols(0)->getType(), HC_SQL_TEXT);
    EXPECT_EQ(cols(1)->getFieldName().str(), "Field0002");
    EXPECT_EQ(cols(1)->getType(), HC_SQL_FLOAT);
    // Without header the first line is a row.
    EXPECT_EQ(asc_readAll(dsr), (AscRows{{"1", "2"}, {"x", "3"}}));
}

TEST_F(HcAscii, RefusesASampledLineLongerThanTheFirst)
{
    HCAsciiDsr dsr = asc_source("wide.csv", "a,b\r\n1,2\r\n1,2,3\r\n");
    HCColumnList cols;
    EXPECT_EQ(dsr.getColumns(cols, 0), -1);
    ASSERT_NE(dsr.getError(), nullptr);
    EXPECT_EQ(dsr.getError()->getErrorId(), 578u);
    EXPECT_EQ(dsr.getError()->getPlace(), 0xC118u);
    EXPECT_EQ(dsr.getError()->getDetail(), 3);
}

TEST_F(HcAscii, ReadsEveryLineEndAndSkipsBlankLines)
{
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"CR LF", "h\r\na\r\nb\r\n"},
        {"LF", "h\na\nb\n"},
        {"CR alone", "h\ra\rb\r"},
        {"mixed, LF before a later CR", "h\na\r\nb\n"},
        {"blank lines and runs of CR LF", "\r\n\r\nh\r\n\r\n\r\na\n\n\r\rb\r\n\r\n"},
        {"no line end at the end", "h\r\na\r\nb"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HCAsciiDsr dsr = asc_source("ends.txt", c.bytes);
        long last = 0;
        EXPECT_EQ(asc_readAll(dsr, &last), (AscRows{{"a"}, {"b"}}));
        EXPECT_EQ(last, 2);
    }
}

TEST_F(HcAscii, ReadsLinesLongerThanABufferWhole)
{
    // Lines of 40,000 and 16,383 bytes, one ending exactly at a block edge
    // with its CR, the LF in the next block.
    std::string big(40000, 'q');
    std::string edge(HC_ASCII_BLOCK - 2 - 3, 'e'); // "h\r\n" + edge + "\r" fills the first block
    std::string bytes = "h\r\n" + edge + "\r\n" + big + ",z\r\nlast";
    HCAsciiDsr dsr = asc_source("long.txt", bytes);
    // Compared whole, without printing megabytes on a failure.
    AscRows got = asc_readAll(dsr);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(got[0] == std::vector<std::string>{edge});
    EXPECT_TRUE(got[1] == (std::vector<std::string>{big, "z"}));
    EXPECT_TRUE(got[2] == std::vector<std::string>{"last"});
}

TEST_F(HcAscii, KeepsByteFFAsData)
{
    std::string bytes = std::string("h,v\r\n\xff", 6) + std::string("a,b\xff") + "c\r\n" +
                        std::string("zy,\xff\xff", 5) + "\r\n";
    HCAsciiDsr dsr = asc_source("ff.txt", bytes);
    EXPECT_EQ(asc_readAll(dsr), (AscRows{{"\xff" "a", "b\xff" "c"}, {"zy", "\xff\xff"}}));
}

// A file that is no text (a picture, an archive, a workbook, a program
// renamed as a table, or anything with a NUL byte in its first block) is
// refused with its name and what it is, both when its columns are looked
// for and when its rows are read; text that merely begins with the same
// letters is read.
TEST_F(HcAscii, RefusesFilesThatAreNoText)
{
    const std::string rows = "\r\n1,2\r\n3,4\r\n";
    struct Case {
        const char *what;
        std::string bytes;
        const char *words; // null: read as text
    } cases[] = {
        {"a PNG picture", std::string("\x89PNG\r\n\x1a\n", 8) + "IHDR" + rows, "PNG picture"},
        {"a GIF picture", "GIF89a,x" + rows, "GIF picture"},
        {"a JPEG picture", "\xFF\xD8\xFF\xE0,x" + rows, "JPEG picture"},
        {"an xlsx workbook", "PK\x03\x04,x" + rows, "ZIP archive"},
        {"an xls workbook", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1,x" + rows, "compound document"},
        {"a PDF", "%PDF-1.7,x" + rows, "PDF document"},
        {"a gzip archive", "\x1F\x8B\x08,x" + rows, "gzip archive"},
        {"a program", "\x7F" "ELF,x" + rows, "program (ELF)"},
        {"an SQLite database", "SQLite format 3,x" + rows, "SQLite database"},
        {"a NUL in the third line", "a,b" + rows + std::string("5,\0", 3) + rows, "NUL bytes"},
        {"UTF-16 text", std::string("\xFF\xFE" "a\0,\0b\0", 8), "NUL bytes"},
        {"a name beginning PK", "PKG,size" + rows, nullptr},
        {"a name beginning GIF", "GIF,ELF" + rows, nullptr},
        {"a NUL past the first block", "a,b" + asc_repeat("\r\n12345,67890", 2000) + std::string("\r\n5,\0", 5),
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HCAsciiDsr dsr = asc_source("t.csv", c.bytes, ",");
        HCColumnList cols;
        long rc = dsr.getColumns(cols, 1);
        HCAsciiAccessor cursor(&dsr);
        long opened = cursor.open(HCAccessor::Read);
        if (!c.words) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(opened, 0);
            continue;
        }
        EXPECT_EQ(rc, -1);
        ASSERT_NE(dsr.getError(), nullptr);
        EXPECT_EQ(dsr.getError()->getErrorId(), 642u);
        EXPECT_EQ(dsr.getError()->getText().str(), dsr.getFullName().str());
        EXPECT_NE(dsr.getError()->getSecondText().str().find(c.words), std::string::npos)
            << dsr.getError()->getSecondText().str();
        EXPECT_EQ(cols.entries(), 0u);
        // Columns once found: the file replaced by one that is no text is
        // refused when its rows are read.
        HCAsciiDsr known = asc_source("k.csv", "a,b" + rows, ",");
        ASSERT_EQ(known.getColumns(cols, 1), 0);
        spit("k.csv", c.bytes);
        HCAsciiAccessor rowsCursor(&known);
        EXPECT_NE(rowsCursor.open(HCAccessor::Read), 0);
        ASSERT_NE(known.getError(), nullptr);
        EXPECT_EQ(known.getError()->getErrorId(), 642u);
        EXPECT_NE(opened, 0);
    }
}

// A table of a European spreadsheet: ';' between values, decimal commas,
// thousands separated by points, Windows-1252 names, CRLF line ends. Its
// columns of such numbers are number columns whose values read as plain
// numbers; a column mixing the two conventions, and any comma-separated
// file, keeps its values as they are.
TEST_F(HcAscii, ReadsNumbersWithDecimalCommas)
{
    const std::string eu = "Gr\xF6\xDF" "e;Preis;Menge;Ort;Gemischt;Code\r\n"
                           "1.234,5;3,75;12;K\xF6ln;1,5;7\r\n"
                           "987,25;-0,5;1.200;Z\xFCrich;2.5;8\r\n"
                           "12.345.678,125;10;;Wien;3;9\r\n"
                           "0,001;NA;7;Bern;4;10\r\n";
    HCAsciiDsr dsr = asc_source("eu.csv", eu, ";");
    HCColumnList cols;
    ASSERT_EQ(dsr.getColumns(cols, 1), 0);
    ASSERT_EQ(cols.entries(), 6u);
    const short types[] = {12, 12, 12, 17, 17, 12};
    const int commas[] = {1, 1, 0, 0, 0, 0};
    for (unsigned i = 0; i < 6; ++i) {
        EXPECT_EQ(cols(i)->getType(), types[i]) << i;
        EXPECT_EQ(dsr.isDecimalCommaColumn(i), commas[i]) << i;
    }
    EXPECT_EQ(dsr.getMissingMarker(1).str(), "NA");
    EXPECT_EQ(dsr.hasDecimalCommaColumns(), 1);
    const AscRows want = {{"1234.5", "3.75", "12", "K\xF6ln", "1,5", "7"},
                          {"987.25", "-0.5", "1.200", "Z\xFCrich", "2.5", "8"},
                          {"12345678.125", "10", "", "Wien", "3", "9"},
                          {"0.001", "NA", "7", "Bern", "4", "10"}};
    EXPECT_EQ(asc_readAll(dsr), want);
    // A fresh source (a study opened again) finds them when it reads.
    HCAsciiDsr again((dir + "/").c_str(), "eu.csv", ";", 1);
    EXPECT_EQ(asc_readAll(again), want);
    // Where a comma separates values nothing is a decimal comma.
    HCAsciiDsr tab = asc_source("tab.csv", "a\tb\r\n1,5\t2\r\n", "\t");
    ASSERT_EQ(tab.getColumns(cols, 1), 0);
    EXPECT_EQ(tab.isDecimalCommaColumn(0), 1);
    HCAsciiDsr comma = asc_source("c.csv", "a;b\r\n\"1,5\";2\r\n", ",;");
    ASSERT_EQ(comma.getColumns(cols, 1), 0);
    EXPECT_EQ(comma.isDecimalCommaColumn(0), 0);
    EXPECT_EQ(comma.hasDecimalCommaColumns(), 0);
}

// Results written for such a table keep its decimal commas: every plain
// decimal number, and nothing else, where no comma separates values.
TEST_F(HcAscii, WritesDecimalCommasWhereAsked)
{
    const AscRows rows = {{"1234.5", "0.25", "1e5", "12", "(0.5,1.5]", "-0.75", "a.b"}};
    const std::vector<std::string> names = {"a", "b", "c", "d", "e", "f", "g"};
    struct Case {
        const char *separator;
        int on;
        const char *line;
    } cases[] = {
        {";", 1, "1234,5;0,25;1e5;12;(0.5,1.5];-0,75;a.b"},
        {";", 0, "1234.5;0.25;1e5;12;(0.5,1.5];-0.75;a.b"},
        {",", 1, "1234.5,0.25,1e5,12,\"(0.5,1.5]\",-0.75,a.b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.separator);
        HCAsciiDsr dsr((dir + "/").c_str(), "out.csv", c.separator, 1);
        dsr.setWriteDecimalComma(c.on);
        asc_writeAll(dsr, names, rows);
        std::string text = slurp("out.csv");
        EXPECT_EQ(text.substr(text.find("\r\n") + 2), std::string(c.line) + "\r\n");
    }
}

TEST_F(HcAscii, SplitsAndTrimsValues)
{
    struct Case {
        const char *what;
        const char *sep;
        std::string line;
        std::vector<std::string> fields;
    } cases[] = {
        {"blanks dropped, tabs kept, blanks alone keep one", ",", "  a  , b\t,   ", {"a", "b\t", " "}},
        {"adjacent separators", ",", "a,,b", {"a", "", "b"}},
        {"a separator at the end gives no field", ",", "a,b,", {"a", "b"}},
        {"no separator: one field", ",", "abc", {"abc"}},
        {"a set of separators", ",;", "a;b,c", {"a", "b", "c"}},
        {"empty separator: the whole line", "", " a,b ", {"a,b"}},
        {"quoted value with separator, quote and blanks", ",", "x, \" a,\"\"b\" ,y",
         {"x", " a,\"b", "y"}},
        {"quote inside a plain value has no meaning", ",", "5\" wide,a\"b", {"5\" wide", "a\"b"}},
        {"unclosed quote is a plain character", ",", "\"ab,c", {"\"ab", "c"}},
        {"empty line: no field", ",", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HCAsciiDsr dsr("", "x", c.sep, 1);
        HCStringArray fields;
        dsr.parseFields(RWCString(c.line), fields);
        std::vector<std::string> got;
        for (unsigned i = 0; i < fields.length(); ++i)
            got.push_back(fields(i).str());
        EXPECT_EQ(got, c.fields);
    }
}

TEST_F(HcAscii, ValuesWithSeparatorsAndLineEndsRoundTrip)
{
    AscRows rows = {
        {"plain", "1.5", "x"},
        {"comma, inside", "semi;colon", "tab\tinside"},
        {"line\r\nbreak", "lf\nonly", "cr\ronly"},
        {"\"quoted\"", "in\"side", "\"\""},
        {"  lead", "trail  ", " "},
        {"", "", ""},
        {std::string(30000, 'L') + ",", "end", std::string("\xff\xfe", 2)},
    };
    for (const char *sep : {",", "\t", ",;"}) {
        SCOPED_TRACE(sep);
        HCAsciiDsr dsr((dir + "/").c_str(), "rt.txt", sep, 1);
        asc_writeAll(dsr, {"a", "b,c", "d"}, rows);
        HCColumnList cols;
        ASSERT_EQ(dsr.getColumns(cols, 1), 0);
        ASSERT_EQ(cols.entries(), 3u);
        EXPECT_EQ(cols(1)->getFieldName().str(), "b,c");
        EXPECT_EQ(asc_readAll(dsr), rows);
    }
}

TEST_F(HcAscii, EmptyValuesAreNotLost)
{
    HCAsciiDsr dsr((dir + "/").c_str(), "one.txt", ",", 1);
    asc_writeAll(dsr, {"only"}, {{"a"}, {""}, {"b"}});
    EXPECT_EQ(slurp("one.txt"), "only\r\na\r\n\"\"\r\nb\r\n");
    EXPECT_EQ(asc_readAll(dsr), (AscRows{{"a"}, {""}, {"b"}}));

    // A row longer than the columns ending in an empty value; rows within
    // the columns stay plain.
    HCAsciiDsr two((dir + "/").c_str(), "two.txt", ",", 1);
    asc_writeAll(two, {"a", "b"}, {{"x", "y", ""}, {"x", ""}});
    EXPECT_EQ(slurp("two.txt"), "a,b\r\nx,y,\"\"\r\nx,\r\n");
    EXPECT_EQ(asc_readAll(two), (AscRows{{"x", "y", ""}, {"x", ""}}));
}

TEST_F(HcAscii, WritesWhatAnIndependentWriterWrites)
{
    // The fixture was written by python3's csv module (default dialect);
    // rows without outer blanks come out byte for byte the same.
    AscRows rows = {{"1", "plain", "x"},
                    {"2", "comma, inside", "a\"quote"},
                    {"3", "multi\r\nline", "\"lead"},
                    {"4", "", "tab\there"},
                    {"5", "cr\ronly", "lf\nonly"},
                    {"6", "caf\xe9 \xff end", "7.5e3"}};
    HCAsciiDsr dsr((dir + "/").c_str(), "mine.csv", ",", 1);
    asc_writeAll(dsr, {"id", "name", "note"}, rows);
    std::string python = asc_fixture("python_written.csv");
    ASSERT_FALSE(python.empty());
    EXPECT_EQ(slurp("mine.csv"), python);

    HCAsciiDsr theirs = asc_source("python.csv", python);
    EXPECT_EQ(asc_readAll(theirs), rows);
}

TEST_F(HcAscii, ReadsATableWrittenBySqlite)
{
    // Written by the sqlite3 shell in ".mode csv" with headers: it quotes
    // empty texts and texts with outer blanks as well.
    HCAsciiDsr dsr = asc_source("sqlite.csv", asc_fixture("sqlite_written.csv"));
    HCColumnList cols;
    ASSERT_EQ(dsr.getColumns(cols, 0), 0);
    ASSERT_EQ(cols.entries(), 3u);
    EXPECT_EQ(cols(2)->getFieldName().str(), "note");
    EXPECT_EQ(asc_readAll(dsr), (AscRows{{"1", "plain", "x"},
                                         {"2", "comma, inside", "a\"quote"},
                                         {"3", "two\nlines", ""},
                                         {"4", " spaced ", "x"}}));
}

TEST_F(HcAscii, InsertsPadsAndEndsAnUnfinishedLastLine)
{
    HCAsciiDsr dsr = asc_source("four.csv", "a,b,c,d\r\n1,2,3,4");
    HCAsciiAccessor cursor(&dsr);
    ASSERT_EQ(cursor.open(HCAccessor::Insert), 0);
    EXPECT_EQ(cursor.numberOfColumns(), 4);
    HCStringArray row(2);
    row(0) = "x";
    row(1) = "y";
    ASSERT_EQ(cursor.executeInsert(row), 0);
    ASSERT_EQ(cursor.executeInsert(row), 0);
    EXPECT_EQ(cursor.executeInsert(HCStringArray()), -1);
    ASSERT_EQ(cursor.close(), 0);
    EXPECT_EQ(slurp("four.csv"), "a,b,c,d\r\n1,2,3,4\r\nx,y,,\r\nx,y,,\r\n");
    // Short rows read back padded to the column count.
    EXPECT_EQ(asc_readAll(dsr).back(), (std::vector<std::string>{"x", "y", "", ""}));
}

TEST_F(HcAscii, ResetReturnsTheFirstRowAgain)
{
    for (int header : {0, 1}) {
        SCOPED_TRACE(header);
        HCAsciiDsr dsr = asc_source("reset.csv", "h1,h2\r\nr1,x\r\nr2,y\r\n", ",", header);
        HCAsciiAccessor cursor(&dsr);
        ASSERT_EQ(cursor.open(HCAccessor::Read), 0);
        EXPECT_EQ(cursor.isOpen(), 1);
        HCStringArray row;
        ASSERT_EQ(cursor.getNextRow(row), 0);
        ASSERT_EQ(cursor.getNextRow(row), 0);
        ASSERT_EQ(cursor.reset(), 0);
        ASSERT_EQ(cursor.getNextRow(row), 0);
        EXPECT_EQ(row(0).str(), header ? "r1" : "h1");
        EXPECT_EQ(cursor.close(), 0);
        EXPECT_EQ(cursor.isOpen(), 0);
        EXPECT_EQ(cursor.close(), 0);
        EXPECT_EQ(cursor.getNextRow(row), -1);
    }
}

TEST_F(HcAscii, AnEmptyFileHasNoRowsAndNoColumns)
{
    HCAsciiDsr dsr = asc_source("empty.csv", "");
    long last = 0;
    EXPECT_TRUE(asc_readAll(dsr, &last).empty());
    EXPECT_EQ(last, 2);
    HCColumnList cols;
    // The error says the file is empty, and which file.
    EXPECT_EQ(dsr.getColumns(cols, 0), -1);
    ASSERT_NE(dsr.getError(), nullptr);
    EXPECT_EQ(dsr.getError()->getErrorId(), 626u);
    EXPECT_EQ(dsr.getError()->getText(), dsr.getFullName());
    // So it does when the separator is to be guessed from it.
    HCAsciiDsr guessed = asc_source("empty_guess.csv", "", "", 1);
    EXPECT_EQ(guessed.getColumns(cols, 0), -1);
    ASSERT_NE(guessed.getError(), nullptr);
    EXPECT_EQ(guessed.getError()->getErrorId(), 626u);
    EXPECT_EQ(guessed.getError()->getText(), guessed.getFullName());

    // Created without header: empty, and inserting fails (no column count).
    HCAsciiDsr bare((dir + "/").c_str(), "bare.csv", ",", 0);
    ASSERT_EQ(bare.createWithColumns(HCColumnList()), 0);
    EXPECT_EQ(slurp("bare.csv"), "");
    HCAsciiAccessor cursor(&bare);
    ASSERT_EQ(cursor.open(HCAccessor::Insert), 0);
    HCStringArray row(1, "v");
    EXPECT_EQ(cursor.executeInsert(row), -1);
}

TEST_F(HcAscii, ReportsItsFailures)
{
    struct Case {
        const char *what;
        HCAsciiDsr dsr;
        long result;
        unsigned long code, place;
        long detail;
    } cases[] = {
        {"no file name", HCAsciiDsr("", "", ",", 1), -1, 577, 0xC110, 158},
        {"missing file", HCAsciiDsr((dir + "/").c_str(), "nothere.csv", ",", 1), 2, 588, 0xC110, 0},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        HCColumnList cols;
        EXPECT_EQ(c.dsr.getColumns(cols, 0), c.result);
        ASSERT_NE(c.dsr.getError(), nullptr);
        EXPECT_EQ(c.dsr.getError()->getErrorId(), c.code);
        EXPECT_EQ(c.dsr.getError()->getPlace(), c.place);
        EXPECT_EQ(c.dsr.getError()->getDetail(), c.detail);
    }

    HCAsciiDsr noSep((dir + "/").c_str(), "c.csv", "", 1);
    HCColumnList one;
    one.insert(new HCColumn("a"));
    EXPECT_EQ(noSep.createWithColumns(one), -1);
    EXPECT_EQ(noSep.getError()->getErrorId(), 561u);
    HCAsciiDsr headerNoCols((dir + "/").c_str(), "c.csv", ",", 1);
    EXPECT_EQ(headerNoCols.createWithColumns(HCColumnList()), -1);
    HCAsciiDsr badDir((dir + "/no/such/").c_str(), "c.csv", ",", 1);
    EXPECT_NE(badDir.createWithColumns(one), 0);
    EXPECT_EQ(badDir.getError()->getErrorId(), 5u);

    HCAsciiAccessor noSource;
    EXPECT_EQ(noSource.open(HCAccessor::Read), -1);
    EXPECT_EQ(noSource.reset(), -1);
    HCAsciiAccessor missing(&cases[1].dsr);
    EXPECT_NE(missing.open(HCAccessor::Insert), 0);
    EXPECT_EQ(missing.isOpen(), 0);
}

TEST_F(HcAscii, ExistenceDeletionAndSettings)
{
    HCAsciiDsr dsr = asc_source("e.csv", "a,b\r\n1,2\r\n");
    int exists = 7;
    ASSERT_EQ(dsr.isExist(exists), 0);
    EXPECT_EQ(exists, 1);
    ASSERT_EQ(dsr.deleteAllRows(), 0);
    EXPECT_EQ(slurp("e.csv"), "a,b\r\n");
    ASSERT_EQ(dsr.deleteDsr(), 0);
    ASSERT_EQ(dsr.isExist(exists), 0);
    EXPECT_EQ(exists, 0);

    HCAsciiDsr s;
    EXPECT_EQ(s.getSeparator().str(), "\t");
    EXPECT_EQ(s.skipFirstLine(), 1);
    EXPECT_EQ(s.getType(), HCDsr::Ascii);
    EXPECT_EQ(s.getAtomType(), 0x710u);
    RWCString out;
    EXPECT_EQ(s.getName(out), -1);
    EXPECT_EQ(s.setPath(RWCString('p', 261)), -1);
    EXPECT_EQ(s.getPath().str(), "");
    EXPECT_EQ(s.setPath(RWCString('p', 260)), 0);
    EXPECT_EQ(s.getPath().length(), 260u);
    EXPECT_EQ(s.setFileName(RWCString('f', 257)), -1);
    EXPECT_EQ(s.setFileName("t.csv"), 0);
    EXPECT_EQ(s.getFileName().str(), "t.csv");

    // A short path and no owner: the bare name.
    HCAsciiDsr d("x", "f.txt", ",", 1);
    EXPECT_EQ(d.getFullName().str(), "f.txt");
    // A folder without its final separator still gets one before the name.
    HCAsciiDsr bare("/p/5-5-5", "6/b.csv", ",", 1);
    EXPECT_EQ(bare.getFullName().str(), "/p/5-5-5/6/b.csv");

    // Stored settings, not the remembered columns.
    HCAsciiDsr src("/p/", "f.txt", ";", 0);
    std::ostringstream os(std::ios::binary);
    RWpostream ps(os);
    EXPECT_EQ(src.writeTo(ps), 0);
    std::istringstream is(os.str(), std::ios::binary);
    RWpistream pi(is);
    HCAsciiDsr back;
    EXPECT_EQ(back.readFrom(pi), 0);
    EXPECT_EQ(back.getFullName().str(), "/p/f.txt");
    EXPECT_EQ(back.getSeparator().str(), ";");
    EXPECT_EQ(back.skipFirstLine(), 0);
}
