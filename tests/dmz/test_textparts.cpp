// Delimited text read in parts: the data file an import writes from parts
// (on one thread and on several, with parts of a few bytes and of the
// default size) is byte for byte the one the record-by-record import
// writes, on a table of awkward files; a failure is the same failure.
#include "dmz_test_util.h"
#include "dmz_text_util.h"

#include "qz_ctx.h"
#include "qz_data.h"
#include "qz_import.h"
#include "qz_inst.h"

using namespace dmz_test;

namespace {

// How an import reads the source.
struct tp_mode {
    const char *what;
    bool parts;      // false: record by record
    int threads;     // 0: one per core
    long part_bytes; // 0: the driver's own
};

// Entry 0 has to stay the record-by-record one, because the comparison takes it as the reference.
// The part sizes of 1, 13 and 64 bytes put the splits at different places of the same file.
const tp_mode tp_modes[] = {
    {"record by record", false, 1, 0},
    {"parts of a byte on one thread", true, 1, 1},
    {"parts of a byte on three threads", true, 3, 1},
    {"parts of 13 bytes on four threads", true, 4, 13},
    {"parts of 64 bytes on two threads", true, 2, 64},
    {"default parts on every core", true, 0, 0},
};

// Counts the closes made by an import. It is no local of the test because the close operation is a
// plain function pointer, and a lambda that captures a counter would not convert to one.
int tp_closed = 0;

// What an import gave: the whole data file (header, records and the
// data-set block, as the window's import leaves it), or its failure.
struct tp_result {
    // Stays empty when the import fails, so comparing both members covers either outcome.
    std::string bytes;
    // Begins with the stage, "open: " or "import: ", so the same message from another stage counts
    // as a difference.
    std::string failure;
};

// The import source over a text file read by the delimited driver, with or
// without its reading in parts.
import_ops tp_ops(bool parts)
{
    // Zeroed first: where the three part functions stay null, the import has nothing but text_next
    // and reads record by record.
    import_ops ops{};
    ops.fields = text_fields;
    ops.next = text_next;
    ops.rewind = text_rewind;
    ops.close = text_close;
    if (parts) {
        ops.parts = text_parts;
        ops.read_part = text_read_part;
        ops.free_part = text_free_part;
    }
    return ops;
}

// Runs one import and returns the finished file or the failure. The source passes to
// qz_data_import, which closes it, so there is no text_close here; the description and the
// temporary file are released by this function.
tp_result tp_import(const std::string &path, int id, const desc_spec *spec, const tp_mode &mode)
{
    tp_result out;
    char message[IMPORT_MESSAGE_SIZE] = "";
    iff_desc *d = spec != nullptr ? make_desc(*spec, id) : nullptr;
    void *src = text_open(id, path.c_str(), message, &d, nullptr);
    if (src == nullptr) {
        out.failure = std::string("open: ") + message;
        iff_free(d);
        return out;
    }
    import_ops ops = tp_ops(mode.parts);
    // These settings belong to no source or host and outlast the import. They are put back to 0,
    // 0, one thread per core and the driver's own size, straight after it and before the result is
    // looked at.
    qz_import_set_parts(mode.threads, mode.part_bytes);
    qzt_fix::test_host host;
    FILE *fp = std::tmpfile();
    qzd *data = qz_data_import(host.handle, &ops, src, fp, nullptr);
    qz_import_set_parts(0, 0);
    if (data == nullptr) {
        // The buffer given to text_open is still in use: a reason the reader puts there during the
        // import becomes part of the failure that is compared.
        out.failure = "import: " + std::to_string(qz_ctx_last_error(host.ctx)) + " " + message;
    } else {
        // The header tells where the data-set block belongs, and the block is written at that
        // offset to complete the file.
        long block = 0;
        std::rewind(fp);
        EXPECT_EQ(qz_data_read_header(fp, &block), 0);
        std::fseek(fp, block, SEEK_SET);
        EXPECT_GE(qz_data_write_block(fp, data), 0);
        // Detached first, so that freeing the data set leaves the file open; it is read below and
        // closed at the end.
        data->fp = nullptr;
        qz_data_free(data);
        // Takes the position left by the block write as the file's size. Should ftell fail with
        // -1, bytes stays empty, and the check for an empty reference reports it.
        long size = std::ftell(fp);
        std::rewind(fp);
        out.bytes.resize(size > 0 ? (size_t)size : 0);
        EXPECT_EQ(std::fread(out.bytes.data(), 1, out.bytes.size(), fp), out.bytes.size());
    }
    std::fclose(fp);
    iff_free(d);
    return out;
}

// Has no expected rows: the record-by-record import supplies the expectation, so a case needs just
// content, settings and whether it is refused.
struct tp_case {
    const char *what;
    int id;
    std::string content;
    desc_spec desc;
    bool use_desc;
    bool fails; // the import is refused
};

// Rows of a generated file: `rows` lines made by line(i).
template <class Line>
std::string tp_lines(int rows, Line line)
{
    std::string s;
    for (int i = 0; i < rows; i++)
        s += line(i);
    return s;
}

// Small moduli such as i % 3 make values repeat, while the case of 70000 lines gives more than
// 65536 different ones, so fields with few and with many distinct values are both covered. In the
// case of 8-byte lines, 64 bytes hold exactly eight of them.
std::vector<tp_case> tp_cases()
{
    desc_spec quoted;
    quoted.quoted = 1;
    quoted.delimiter = ",";
    desc_spec tab;
    tab.delimiter = "\t";
    desc_spec two_delims;
    two_delims.delimiter = ",;";
    desc_spec skip_first;
    skip_first.titled = 2;
    desc_spec typed;
    typed.delimiter = ",";
    typed.fields = {{"u8", V_UINT8, 0, nullptr, 0},
                    {"s16", V_INT16, 0, nullptr, 0},
                    {"f", V_FLOAT, 0, nullptr, 0},
                    {"d", V_DATE, 0, "DD.MM.YY", 1900},
                    {"t", V_TIME, 0, "hh:mm:ss", 0},
                    {"s", V_STRING, 0, nullptr, 0}};
    desc_spec narrow; // a text field read 5 characters wide
    narrow.delimiter = ",";
    narrow.fields = {{"a", V_STRING, 0, nullptr, 0}, {"b", V_STRING, 0, nullptr, 0}};
    // Longer than the 255 characters a guessed text field delivers, so the cut falls inside it.
    const std::string long_text(300, 'x');
    return {
        {"quoted values holding delimiters, doubled quotes and line ends", 15,
         "a,b,c\n" + tp_lines(40,
                              [](int i) {
                                  // One record takes two lines of the file. For i = 4 its values
                                  // are x,1 then "line" and "break 4" on two lines, then say "hi".
                                  // A part that starts behind the first of the two line ends
                                  // starts inside a value.
                                  return "\"x," + std::to_string(i % 3) + "\",\"line\nbreak " +
                                         std::to_string(i % 5) + "\",\"say \"\"hi\"\"\"\n";
                              }),
         {}, false, false},
        {"quoted values with CRLF line ends inside and out", 15,
         "a,b\r\n" + tp_lines(30, [](int i) {
             // The line end inside the quotes is the same CR LF pair that ends a record, so just
             // the quotes tell them apart.
             return i % 4 == 0 ? "\"two\r\nlines\"," + std::to_string(i % 7) + "\r\n"
                               : "plain," + std::to_string(i % 7) + "\r\n";
         }),
         quoted, true, false},
        {"CRLF line ends", 15,
         "a,b,c\r\n" + tp_lines(50, [](int i) {
             return std::to_string(i % 4) + ",v" + std::to_string(i % 9) + ",w\r\n";
         }),
         {}, false, false},
        {"ragged rows: short ones, long ones, an extra quoted value", 15,
         "a,b,c\n1,2,3\n" + tp_lines(30, [](int i) {
             // Lines with one, two, four and five values against three fields. The surplus quoted
             // value holds a line end, so dropping values and finding the end of the record meet
             // in one place.
             switch (i % 4) {
             case 0: return std::string("4\n");
             case 1: return std::string("5,6,7,8,9\n");
             case 2: return std::string("1,2,3,\"x\ny\"\n");
             default: return std::string("7,8\n");
             }
         }),
         {}, false, false},
        {"empty fields, missing numbers and ???", 15,
         "n,t,m\n1,x,2\n" + tp_lines(40, [](int i) {
             // The first record has numbers in n and m, so abc and ? then turn up in number
             // fields. The other rows bring empty places and blanks or a tab around values.
             const char *rows[] = {",,\n", "abc,,3\n", ",???,\n", " 4 , y ,\t5\n", "6,x,?\n"};
             return std::string(rows[i % 5]);
         }),
         {}, false, false},
        {"R's write.csv: a bare NA is missing, a quoted one the text NA", 15,
         "\"\",\"n\",\"cls\",\"country\"\n" + tp_lines(60, [](int i) {
             // The bare and the quoted NA stand in the same field, so each part has to tell them
             // apart by itself, wherever it starts.
             const char *cls[] = {"NA", "\"low\"", "\"a rather long class name\"", "NA", "\"NA\""};
             return "\"" + std::to_string(i + 1) + "\"," + (i % 3 == 0 ? std::string("NA") : std::to_string(i)) + "," +
                    cls[i % 5] + "," + (i % 2 ? "\"NA\"" : "NA") + "\n";
         }),
         {}, false, false},
        {"blank lines and runs of line ends make records without values", 15,
         "a,b\n1,2\n\n\n3,4\n\r\n\r\n5,6\n\n\n\n\n7,8\n\r\r\r9,1\n", {}, false, false},
        {"a file smaller than one part, without a final line end", 16, "1,2,3\n4,5,6\n7,8", {}, false,
         false},
        {"lines of 8 bytes: parts end exactly at line ends", 16,
         tp_lines(64, [](int i) { return "a" + std::to_string(i % 10) + ",b" + std::to_string(i % 7) + ",c\n"; }),
         {}, false, false},
        {"a quote left open at the end of the file", 15,
         "a,b\n1,2\n3,\"open\n4,5\n6,7\n", quoted, true, false},
        {"a byte-order mark and a names line", 15,
         "\xEF\xBB\xBF" "a,b\n" + tp_lines(20, [](int i) { return std::to_string(i % 3) + ",z\n"; }), {},
         false, false},
        {"the first row skipped", 16,
         "skip me,please\n" + tp_lines(20, [](int i) { return "q" + std::to_string(i % 4) + ",1\n"; }),
         skip_first, true, false},
        {"tab delimiter with blanks around values", 15,
         "a\tb\n" + tp_lines(30, [](int i) { return " v" + std::to_string(i % 6) + " \t w \n"; }), tab, true,
         false},
        {"two delimiters", 15,
         "a,b;c\n" + tp_lines(30, [](int i) { return std::to_string(i % 5) + ";x," + std::to_string(i % 2) + "\n"; }),
         two_delims, true, false},
        {"long values, cut at the field's width", 15,
         "a,b\n" + tp_lines(20, [&](int i) {
             // The digit that tells the long values apart stands behind 300 x's and is cut off, so
             // all twenty become the same value.
             return long_text + std::to_string(i % 3) + ",longer than eight " + std::to_string(i % 4) + "\n";
         }),
         {}, false, false},
        {"long quoted values with doubled quotes, cut at the field's width", 15,
         "a,b\n" + tp_lines(20, [&](int i) {
             // The run before the first doubled quote grows from 250 to 269 characters and moves
             // the quote across the cut at 255. At i = 4 it is the last character kept, at i = 5
             // the first one dropped; a doubled quote counts as one character.
             std::string q = "\"\"";
             return "\"" + long_text.substr(0, 250 + i) + q + std::to_string(i % 3) + q + long_text + "\",\"x" + q +
                    "y " + std::to_string(i % 4) + "\"\n";
         }),
         {}, false, false},
        {"described kinds: narrow integers, float, date, time, text", 16,
         tp_lines(40, [](int i) {
             // For i = 8 the line is 296,-12000,1.25,09.03.98,12:08:00,t8. 296 does not fit
             // V_UINT8 and keeps its low bits, 296 - 256 = 40, which the parts must do alike.
             return std::to_string(i * 37 % 300) + "," + std::to_string(i * 1000 - 20000) + "," +
                    std::to_string(i % 7) + ".25,0" + std::to_string(1 + i % 9) + ".03.9" +
                    std::to_string(i % 10) + ",12:0" + std::to_string(i % 10) + ":00,t" +
                    std::to_string(i % 11) + "\n";
         }),
         typed, true, false},
        {"one field's texts short and long, some behind a blank", 15,
         "a,b\n" + tp_lines(300, [](int i) {
             std::string v = i % 5 == 0 ? "a value of some length " + std::to_string(i % 3) : "v" + std::to_string(i % 40);
             return (i % 3 == 0 ? " " : "") + v + "," + std::to_string(i % 2) + "\n";
         }),
         {}, false, false},
        {"over 65536 distinct values in one field", 16,
         tp_lines(70000, [](int i) { return std::to_string(i) + "," + std::to_string(i % 300) + "\n"; }), {},
         false, false},
        {"text behind a closing quote is refused", 15,
         "a,b\n" + tp_lines(20, [](int i) { return std::to_string(i) + ",x\n"; }) + "\"abc\" ,1\n1,2\n",
         quoted, true, true},
    };
}

TEST(TextParts, DataFileFromPartsIsTheRecordByRecordOne)
{
    for (const tp_case &c : tp_cases()) {
        SCOPED_TRACE(c.what);
        temp_text file(c.content, ".csv");
        const desc_spec *spec = c.use_desc ? &c.desc : nullptr;
        tp_result want = tp_import(file.path, c.id, spec, tp_modes[0]);
        if (c.fails) {
            EXPECT_FALSE(want.failure.empty());
        } else {
            // Together with the next check this keeps two failed or empty imports from passing as
            // equal.
            ASSERT_EQ(want.failure, "");
            ASSERT_FALSE(want.bytes.empty());
        }
        // The reference mode runs once more here, which shows that two imports of the same file
        // give the same bytes at all.
        for (const tp_mode &m : tp_modes) {
            SCOPED_TRACE(m.what);
            tp_result got = tp_import(file.path, c.id, spec, m);
            EXPECT_EQ(got.failure, want.failure);
            // Compared as a bool, because EXPECT_EQ would print both binary files on a difference.
            EXPECT_TRUE(got.bytes == want.bytes) << got.bytes.size() << " bytes against " << want.bytes.size();
        }
    }
}

// The split: parts start behind line ends, never inside the names line;
// a part that would start inside a quoted value is found out when read.
TEST(TextParts, SplitStartsBehindLineEndsAndFindsQuotesAcrossIt)
{
    // In the last case the splits behind line ends give 1,"x then y" then 3,4. That makes three
    // parts, but a quoted value runs across the first split, so not all of them can be read.
    struct split_case {
        const char *what;
        std::string content;
        long part_bytes;
        long parts;   // expected number of parts
        bool readable; // every part can be read
    } cases[] = {
        {"one part when the file is smaller than a part", "a,b\n1,2\n3,4\n", 0, 1, true},
        {"a part per line with one-byte parts", "a,b\n1,2\n3,4\n5,6\n", 1, 3, true},
        {"a run of three line ends starts no part", "a,b\n1,2\n\n\n3,4\n", 1, 1, true},
        {"a quoted line end across a split", "a,b\n1,\"x\ny\"\n3,4\n", 1, 3, false},
    };
    for (const split_case &c : cases) {
        SCOPED_TRACE(c.what);
        temp_text file(c.content, ".csv");
        char message[IMPORT_MESSAGE_SIZE] = "";
        iff_desc *d = nullptr;
        void *src = text_open(15, file.path.c_str(), message, &d, nullptr);
        ASSERT_NE(src, nullptr) << message;
        ASSERT_NE(text_fields(src), nullptr);
        long n = text_parts(src, c.part_bytes);
        EXPECT_EQ(n, c.parts);
        bool readable = true;
        long records = 0;
        for (long i = 0; i < n; i++) {
            import_part *p = text_read_part(src, i);
            // Null means that the part cannot be read on its own. The others are freed while the
            // source is still open.
            readable = readable && p != nullptr;
            if (p != nullptr) {
                EXPECT_EQ(p->nf, 2);
                records += p->nrec;
                text_free_part(src, p);
            }
        }
        EXPECT_EQ(readable, c.readable);
        if (readable) {
            // The line ends less the one of the names line give the records. A run of three line
            // ends counts one less: the third case has 5 - 1 - 1 = 3 records, the middle one
            // without values.
            EXPECT_EQ(records, (long)std::count(c.content.begin(), c.content.end(), '\n') - 1 -
                                   (c.content.find("\n\n\n") != std::string::npos ? 1 : 0));
        }
        EXPECT_EQ(text_parts(src, 1L << 40), 1); // asked for one part, one part
        text_close(src);
        iff_free(d);
    }
}

// Read in parts, a file that is not split (blocked records, escapes,
// another code set, the buffered path) gives no parts.
TEST(TextParts, SourcesThatCannotBeSplitGiveNoParts)
{
    // The same content gives one part in the split test, so the 0 expected below comes from the
    // escapes or the buffered path and not from the file's size.
    temp_text file("a,b\n1,2\n3,4\n", ".csv");
    desc_spec escapes;
    escapes.escapes = 1;
    escapes.delimiter = ",";
    desc_spec plain;
    plain.delimiter = ",";
    struct no_split {
        const char *what;
        desc_spec desc;
        bool mapped;
    } cases[] = {{"escapes", escapes, true}, {"the buffered path", plain, false}};
    for (const no_split &c : cases) {
        SCOPED_TRACE(c.what);
        char message[IMPORT_MESSAGE_SIZE] = "";
        iff_desc *d = make_desc(c.desc, 15);
        void *src = c.mapped ? text_open(15, file.path.c_str(), message, &d, nullptr)
                             : text_open_unmapped(15, file.path.c_str(), message, &d);
        ASSERT_NE(src, nullptr) << message;
        ASSERT_NE(text_fields(src), nullptr);
        EXPECT_EQ(text_parts(src, 0), 0);
        text_close(src);
        iff_free(d);
    }
}

// The host runs while parts are read and is told of the fields and records
// as the record-by-record import tells it; a cancel there ends the import
// with the source closed.
TEST(TextParts, HostHearsOfThePartsAndCanCancel)
{
    // 1000 lines of 4 bytes are 4000 bytes, over 60 times the part size of 64 set below, so the
    // import has enough to do to yield several times.
    temp_text file("a,b\n" + tp_lines(1000, [](int i) { return std::to_string(i % 7) + ",x\n"; }), ".csv");
    // 0 stands for no cancel and lets the import run to its end; 1 and 5 cancel at the first and
    // at the fifth yield.
    for (int cancel_at_yield : {0, 1, 5}) {
        SCOPED_TRACE(cancel_at_yield);
        char message[IMPORT_MESSAGE_SIZE] = "";
        iff_desc *d = nullptr;
        void *src = text_open(15, file.path.c_str(), message, &d, nullptr);
        ASSERT_NE(src, nullptr) << message;
        import_ops ops = tp_ops(true);
        ops.close = [](void *s) {
            text_close(s);
            tp_closed++;
        };
        tp_closed = 0;
        qz_import_set_parts(2, 64);
        qzt_fix::test_host host;
        host.on_yield = [&](qzt_fix::test_host &h) {
            if (h.yields == cancel_at_yield)
                qz_inst_cancel(h.handle);
        };
        FILE *fp = std::tmpfile();
        qzd *data = qz_data_import(host.handle, &ops, src, fp, nullptr);
        qz_import_set_parts(0, 0);
        // Exactly one close, finished or cancelled: the import owns the source from the call on,
        // and the caller must not close it again.
        EXPECT_EQ(tp_closed, 1);
        // The done request comes last after a cancel too, so a host can rely on it to end its
        // display.
        EXPECT_EQ(host.requests.back().code, QZ_REQ_IMPORT_DONE);
        if (cancel_at_yield == 0) {
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(data->nrec, 1000);
            EXPECT_GT(host.yields, 1);
            // the first field report of the first round, then the others
            ASSERT_FALSE(host.requests.empty());
            EXPECT_EQ(host.requests.front().code, QZ_REQ_FIELD_FIRST);
            data->fp = nullptr;
            qz_data_free(data);
        } else {
            // A cancelled import returns no data set, and the temporary file is still the test's
            // to close.
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(qz_inst_cancelled(host.handle), 1);
        }
        std::fclose(fp);
        iff_free(d);
    }
}

// A data file that cannot take the records is a failure, from parts as
// record by record (a data file that is no regular file is written record
// by record).
TEST(TextParts, AFullDataFileIsAFailure)
{
    temp_text file("a,b\n" + tp_lines(500, [](int i) { return std::to_string(i % 9) + ",y\n"; }), ".csv");
    for (bool parts : {false, true}) {
        SCOPED_TRACE(parts);
        // On Linux this device opens normally and fails each write with ENOSPC.
        FILE *full = std::fopen("/dev/full", "wb+");
        if (full == nullptr)
            GTEST_SKIP() << "no /dev/full";
        // Without a buffer a write reaches the device at once; with one the error could wait for a
        // later flush. setvbuf has to come before other operations on the stream.
        setvbuf(full, nullptr, _IONBF, 0);
        char message[IMPORT_MESSAGE_SIZE] = "";
        iff_desc *d = nullptr;
        void *src = text_open(15, file.path.c_str(), message, &d, nullptr);
        ASSERT_NE(src, nullptr) << message;
        import_ops ops = tp_ops(parts);
        qz_import_set_parts(2, 64);
        qzt_fix::test_host host;
        EXPECT_EQ(qz_data_import(host.handle, &ops, src, full, nullptr), nullptr);
        qz_import_set_parts(0, 0);
        // The system's error of the failed write must arrive as the context's last error,
        // whichever way the source was read.
        EXPECT_EQ(qz_ctx_last_error(host.ctx), ENOSPC);
        std::fclose(full);
        iff_free(d);
    }
}

} // namespace
