/* hcascii.h - the delimited text data source (kind 1) and its cursor.
 *
 * A table is a text file: one row per line, values separated by any one
 * character of the separator string, optionally a first line holding the
 * column names. Lines end at a carriage return or a line feed; runs of
 * them (blank lines) are skipped, the last line needs none, and every
 * other byte, 0xFF included, is data. A line of any length is read whole.
 * A file whose first block holds a NUL byte or begins as a known binary
 * format does (a picture, an archive, a spreadsheet workbook, a PDF, a
 * program) is no text and is not read (642).
 *
 * Values: leading and trailing blanks are dropped (a value of blanks only
 * keeps one); tabs stay. A value that begins (after blanks) with a double
 * quote is quoted: it runs to the next lone double quote, a doubled one
 * standing for one, and separators, carriage returns and line feeds inside
 * it are part of it; its blanks are kept. A quote that is never closed
 * before the end of the file is an ordinary character, and the line ends
 * at its first line end. The writer quotes exactly the values that would
 * not read back as they are (a separator, carriage return or line feed
 * inside, a double quote, a leading or trailing blank, or an empty value
 * alone on its line), so every other row is written in the plain form
 * "v1<sep>v2...\r\n"; the quoted form is the common one of comma-separated
 * files, so other programs read it too.
 *
 * The separator can be guessed from the file and the column types (number
 * 12 or text 17) from every line after the first. A file of names alone
 * (what R writes for a data frame without rows) takes its separator from
 * between the names, quoted ones read as wholes, and its columns are text:
 * no value says otherwise. A column of numbers may
 * hold a missing-value marker as R, pandas and spreadsheets write them: an
 * empty value, "NA", "NaN" or "nan"; it stays a number column (one kind of
 * marker besides empty values per column, and at least one number when
 * the marker is not empty), and the marker is remembered as the column's
 * missing marker. Only the first 25 lines are held against the number of
 * columns (578); a longer line further on keeps its values. Columns are
 * remembered by the source until refreshed, deleted or found missing.
 *
 * Text is kept as the file's bytes: every value is read byte for byte,
 * whatever its encoding (UTF-8, Windows-1252 or Latin-1); a UTF-8 byte
 * order mark at the start of the file is dropped. fileTextEncoding tells
 * how the whole file reads (textenc.h: valid UTF-8 as UTF-8, any other as
 * code page 1252), and a source given a write encoding recodes every value
 * it writes, names included, into it by the value's own reading, so a file
 * written of texts of both kinds holds one encoding.
 *
 * Errors (place, code, detail, text) are recorded on the source:
 *   0xC110 577 158 "fileName"   full name empty
 *   0xC110 588 0   full name    file missing (result 2)
 *   0xC110 6   72  full name    file does not open
 *   0xC110 9   0   full name    read fails
 *   0xC110 642 pos full name    the first block holds a NUL byte (at pos)
 *                               or begins as a binary format does: not a
 *                               text file; the second text says which
 *   0xC101 626 0   full name    the file is empty (no column to find)
 *   0xC101 565 5   -            first line has no field
 *   0xC101 642 pos full name    the first line holds a control byte
 *                               other than a tab or form feed (at pos):
 *                               not a text file (second text as above)
 *   0xC118 578 n   -            a sampled line has more fields (n) than
 *                               the first
 *   0xC102 561 1   -            name or separator empty, or a header
 *                               without columns
 *   0xC102 5   0   full name    file not created
 *   0xC102 10  len the line     header not written
 *   0xC105 565 0   full name    header set but columns not found
 *   0xC103 587 0   full name    the staged file cannot be made or put
 *                               in place
 * Cursor opens that fail are recorded in the core module's error record
 * with call id 0xC701 (6 open, 11 seek, 18 memory).
 */
#ifndef HCASCII_H
#define HCASCII_H

#include "hcdsr.h"
#include "textenc.h"

#include <memory>
#include <vector>

struct RawFile;

#define HC_ASCII_BUFFER 16384
#define HC_ASCII_BLOCK (HC_ASCII_BUFFER - 1)
#define HC_ASCII_TYPE_LINES 25
#define HC_ASCII_MAX_PATH 261
#define HC_ASCII_MAX_NAME 257
#define HC_ASCII_STAGED_SUFFIX ".~new"

#define HC_PLACE_ASCII_READ 0xC110
#define HC_PLACE_ASCII_COLUMNS 0xC101
#define HC_PLACE_ASCII_CREATE 0xC102
#define HC_PLACE_ASCII_EXIST 0xC105
#define HC_PLACE_ASCII_STAGE 0xC103
#define HC_PLACE_ASCII_TYPES 0xC118
#define HC_CALL_ASCII_OPEN 0xC701

/* One separator candidate of the guesser. */
class HCSepStruct {
public:
    HCSepStruct() = default;
    explicit HCSepStruct(char c) : most(1), fewest(1), character(c) {}
    virtual ~HCSepStruct() = default;
    /* word, character, most, fewest; 0 or -1 on a failed stream. */
    virtual long writeTo(RWpostream &out);
    virtual long readFrom(RWpistream &in);
    friend bool operator==(const HCSepStruct &a, const HCSepStruct &b)
    {
        return a.character == b.character;
    }
    friend bool operator<(const HCSepStruct &a, const HCSepStruct &b)
    {
        return a.character < b.character;
    }

    long most = 0;
    long fewest = 0;
    int32_t word = 1;
    char character = 0;
};

class HCAsciiLineReader;

class HCAsciiDsr : public HCDsr {
public:
    HCAsciiDsr();
    HCAsciiDsr(RWCString path, RWCString fileName, RWCString separator, int header);
    HCAsciiDsr(const HCAsciiDsr &other);
    HCAsciiDsr &operator=(const HCAsciiDsr &) = delete;
    ~HCAsciiDsr() override;

    long writeTo(RWpostream &out) override;
    long readFrom(RWpistream &in) override;
    long getColumns(HCColumnList &out, int refresh) override;
    long createWithColumns(const HCColumnList &cols) override;
    long deleteAllRows() override;
    long deleteDsr() override;
    long isExist(int &exists) override;
    DataSourceType getType() const override { return Ascii; }
    long getName(RWCString &out) override;
    long getID(RWCString &out) override;

    /* Below HC_ASCII_MAX_PATH (resp. HC_ASCII_MAX_NAME) characters: 0;
     * else -1 and unchanged. */
    long setPath(RWCString path);
    long setFileName(RWCString name);
    /* The source's own folder, or without one (a path of at most one
     * character) the folder of its owner's study; empty when neither. */
    RWCString getPath() const;
    /* 1 when the file lives in the owner's study folder: no folder of its
     * own, or that very folder. */
    int isBesideStudy() const;
    /* The folder as stored, without the study's. */
    const RWCString &getOwnPath() const { return path_; }
    RWCString getFileName() const { return fileName_; }
    int skipFirstLine() const { return header_; }
    void setSkipFirstLine(int header) { header_ = header; }
    void setSeparator(RWCString separator) { separator_ = std::move(separator); }
    /* Guesses the separator first when it is empty. */
    RWCString getSeparator();
    RWCString getFullName() const;
    void setColumns(const HCColumnList &cols);

    /* Writing aside: from beginStaging on, what the source writes (header,
     * rows, an emptied or removed table) goes to the file's name followed
     * by HC_ASCII_STAGED_SUFFIX beside it, and its reads see what was
     * written there (the file itself until the first write; an append
     * first copies it). commitStaging puts the new file in place, forced
     * to disk, with one rename (or removes the file when the source
     * removed its table); discardStaging drops the new file and leaves the
     * file as it was. 0, or -1 with the error recorded. */
    long beginStaging();
    long commitStaging();
    void discardStaging();
    int isStaging() const { return stage_ != 0; }
    /* The missing-value marker the type guess found in number column i of
     * the remembered columns ("NA", "NaN", "nan"); empty when none (or the
     * column holds only empty values). */
    RWCString getMissingMarker(unsigned column) const;
    /* 1 when number column i of the remembered columns holds numbers as
     * European spreadsheets write them ("1.234,5", "3,75"): found by the
     * type guess in a file whose separators hold no comma, where every
     * value of the column reads so and one at least shows its comma (or
     * blank groups). The cursor gives such values as plain numbers
     * ("1234.5"), so statistics, bins and models read them as numbers. */
    int isDecimalCommaColumn(unsigned column) const;
    /* 1 when any remembered column is one. */
    int hasDecimalCommaColumns() const;
    /* Non-zero: every plain decimal number written with a point ("0.25",
     * "-1234.5", not "1e5") is written with a decimal comma ("0,25"), as
     * the table it came from writes them; kept off by a separator that
     * holds a comma. */
    void setWriteDecimalComma(int on) { writeDecimalComma_ = on; }
    int getWriteDecimalComma() const { return writeDecimalComma_; }

    /* How the whole file reads: TEXTENC_ASCII, TEXTENC_UTF8 or
     * TEXTENC_CP1252 (textenc.h); -1 when it cannot be read. */
    int fileTextEncoding() const;
    /* TEXTENC_UTF8 or TEXTENC_CP1252: every value and name written is
     * recoded into it by its own reading; anything else (the default):
     * written as given. */
    void setWriteEncoding(int encoding) { writeEncoding_ = encoding; }
    int getWriteEncoding() const { return writeEncoding_; }

    /* out becomes the guessed separator (one character) or stays empty:
     * the status of the read that ended the scan, -1 when none was chosen.
     * The lines after the first are read until one candidate is left, or
     * at most maxLines of them when that is not negative; with none after
     * it the first line's names decide (see the file comment). */
    long guessSeparator(RWCString &out, long maxLines = -1);
    /* The fields of the first line at the separator, nothing more read:
     * 0, else the status of the open or the read. */
    long readFirstLine(HCStringArray &fields);

    /* Splits a line at the separator characters (see the file comment). */
    void parseFields(const RWCString &line, HCStringArray &fields) const;
    /* Appends row as one line ending in "\r\n" to out: the values joined by
     * the separator's first character, one separator more per column
     * beyond the row's values, values quoted where needed. */
    void formatRow(const HCStringArray &row, long columns, RWCString &out) const;

private:
    friend class HCAsciiAccessor;
    /* Opens the file and reads its first line (checks and errors above). */
    long openAndReadFirstLine(HCAsciiLineReader &reader, RWCString &line);
    /* The type guess over the lines after the first: all of them, or at
     * most maxReads when that is not negative. */
    long guessFieldTypes(HCAsciiLineReader &reader, RWGVector<int32_t> &types,
                         std::vector<RWCString> &markers, long maxReads);
    /* The first line's names and the guess of the types after it. */
    long scanColumns(HCStringArray &names, RWGVector<int32_t> &types, std::vector<RWCString> &markers,
                     long maxReads);
    /* The number of columns: the remembered ones', else the first line's
     * (its lines checked as by getColumns, nothing remembered). */
    long countColumns(unsigned &count);
    /* The file that reads and writes go to: the staged one once a staged
     * source wrote, else the file itself. */
    RWCString ioName() const;
    /* A staged write is about to change the table: from now on it is the
     * staged file's (copy: the file's rows come along, for an append). */
    long stageForWrite(bool copy);
    /* value in the write encoding: value itself, or storage holding it. */
    const RWCString &recode(const RWCString &value, RWCString &storage) const;

    RWCString path_;
    RWCString fileName_;
    RWCString separator_{"\t"};
    int header_ = 1;
    std::unique_ptr<HCColumnList> columns_;
    std::vector<RWCString> markers_; /* one per remembered column, or none */
    std::vector<char> commas_;       /* the same: 1 for a decimal-comma column */
    std::vector<char> scanCommas_;   /* what the last type guess found */
    int writeEncoding_ = -1;
    int writeDecimalComma_ = 0;
    int stage_ = 0; /* 0 not staging, 1 staging and nothing written, 2 written */
};

class HCAsciiAccessor : public HCAccessor {
public:
    HCAsciiAccessor();
    explicit HCAsciiAccessor(HCAsciiDsr *dsr);
    ~HCAsciiAccessor() override;

    HCAsciiDsr *getDsr() const { return dsr_; }
    void setDsr(HCAsciiDsr *dsr) { dsr_ = dsr; }

    long open(openMode mode) override;
    long close() override;
    long reset() override;
    int isOpen() const override;
    short numberOfColumns() override;
    int atEnd() override;
    long getNextRow(HCStringArray &row) override;
    long executeInsert(const HCStringArray &row) override;
    /* How many values the last row read held before it was padded to the
     * column count. */
    unsigned valuesRead() const { return valuesRead_; }

private:
    HCAsciiDsr *dsr_ = nullptr;
    unsigned valuesRead_ = 0;
    std::unique_ptr<HCAsciiLineReader> reader_;
    RawFile *out_ = nullptr;
    bool needLineEnd_ = false; /* the file's last line had no line end */
    RWCString line_;
};

#endif
