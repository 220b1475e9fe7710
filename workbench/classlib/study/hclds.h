/* hclds.h - logical data sources and their iterators.
 *
 * A logical data source (study object type 4) binds one physical source
 * (hcdsr.h), the column-to-field mapping (entry i: the topic field fed by
 * source column i) and up to 16 sample outputs with their ratios and a
 * seed. An iterator reads the rows of a source as examples; every row it
 * reads is drawn into one output by the generator of hcexample.h, seeded
 * with the source's seed, and only rows of the outputs in the iterator's
 * mask are returned. Row k after an open or a reset always gets the k-th
 * draw, so iterators with complementary masks see complementary rows, the
 * same at every run.
 *
 * Ownership: a logical source owns its physical source only when it made
 * it (createOfType, readFrom); setPhysicalSource lends one (an owned one
 * it held is released first). A copy of a source that owns its physical
 * source gets a copy of that source of its own. An iterator owns its
 * accessor from open to close; a second open closes the first accessor.
 *
 * Stored form after the HCObject part: the sample ratios (hcexample.h),
 * seed (long), the mapping (count as unsigned long, each id as long), the
 * compute-server available and configured flags (int each), the physical
 * source's type (short, 0 for none) and, with a source, its own stored
 * form; then the names of the mapped columns as they were when mapped
 * (count as unsigned long, 0 or the mapping's, each as text; a stored
 * form that ends before them has none); then the name of the table the
 * source created (text, empty for none; none in a stored form that ends
 * before it). Remote mode and the user-visible flag are not stored.
 *
 * Errors of the logical source (place, code, detail, text):
 *   1 577 160 "m_pStudy" | "m_pTopic" | "m_pphysicalSource"  initDefaultMapping
 *   1 602 0 the name (the source's error related)  columns cannot be listed
 *   1 643 0 the name, 2nd text the column's name   a delimited table with
 *                 names that reads as one column named with a ',', ';',
 *                 tab or '|' its separator lacks (initDefaultMapping)
 *   2|3 577 160 "m_pphysicalSource"; 2|3 shared   deleteAllRows, deleteTable
 *   5 577 160 "m_pStudy" | "m_pphysicalSource" | "pTopic"; 5 shared  createTable
 *   6 577 160 "m_pphysicalSource"                 makeSureTableExists
 *   6 611 columns the name                        an existing table that does
 *                                                 not fit and that this source
 *                                                 did not create
 *   7 115 type the name                           createOfType: no such type
 *                                                 (or none in this build)
 *   8 577 160 ...; 8 shared                       checkTableFormat, readFrom
 *   8 115 type the name                           stored source of a type
 *                                                 this build cannot make
 *   9 shared                                      the source's writeTo
 *   1 640 missing the name, 2nd text the missing columns (each quoted,
 *                 joined by ", ")               followColumnNames
 *   n shared                                      staging (n 10: begin,
 *                                                 11: commit)
 * Errors of the iterator:
 *   1 583 0 / 1 583 1       sorted open: not a memory source / not opened
 *   2 94 95 "new Dsr type"  open: no accessor for the source's type
 *   2 561 159 "mode"        open: mode not 0 or 1
 *   2 583 1                 open: the accessor did not open (the
 *                           source's record of that open related)
 *   2 640 (shared)          open: the table's columns changed and some
 *                           mapped field has no column of its name
 *                           (HCLogicalDataSource::followColumnNames)
 *   4 94 159 "m_mode"       getNext while inserting
 *   5 94 159 "m_mode"       add while reading
 *   6 571 0; 6 577 160 "m_paccessor" | "pStudy" | "pTopic"; 6 94 159 "DSr
 *   type"; 6 575 field id (the topic's error related)    setSorting
 */
#ifndef HCLDS_H
#define HCLDS_H

#include "hcdsr.h"
#include "hcexample.h"
#include "hcobject.h"

class HCTopic;
class HCColumn;

#define HC_LDS_VERSION 2
#define HC_LDS_MAX_OUTPUTS 16
#define HC_ERR_BAD_STATE 94
#define HC_DETAIL_BAD_DSR_TYPE 95
#define HC_DETAIL_BAD_STATE 159
#define HC_DETAIL_NULL 160
#define HC_ERR_DSR_TYPE 115
#define HC_ERR_NO_MAPPING 571
#define HC_ERR_FIELD_LOOKUP 575
#define HC_ERR_ACCESSOR_OPEN 583
#define HC_ERR_NO_COLUMNS 602
#define HC_ERR_TABLE_MISMATCH 611
#define HC_ERR_COLUMNS_CHANGED 640
#define HC_ERR_ONE_COLUMN 643

class HCLogicalDataSource : public HCObject {
public:
    static HCLogicalDataSource *create();
    static HCLogicalDataSource *create(const HCSampleArray &outputs);
    static HCLogicalDataSource *create(HCDsr *source);
    static HCLogicalDataSource *create(const HCSampleArray &outputs, HCDsr *source);
    /* Deletes a non-null source marked safe for deletion. */
    static void destroy(HCLogicalDataSource *lds);

    HCLogicalDataSource(const HCLogicalDataSource &other);
    HCLogicalDataSource &operator=(const HCLogicalDataSource &other);
    ~HCLogicalDataSource() override;

    long writeTo(RWpostream &out) override;
    long readFrom(RWpistream &in) override;
    /* An unnamed source over a physical source takes that source's name. */
    long getName(RWCString &out) override;
    using HCObject::getName;
    void handleNotification(long, short) override {}
    long updateAll() override { return 0; }
    long getObjectType() const override { return HC_TYPE_LDS; }
    unsigned short getObjectVersion() const override { return HC_LDS_VERSION; }

    void setOutputs(const HCSampleArray &outputs) { outputs_ = outputs; }
    const HCSampleArray &getOutputs() const { return outputs_; }
    /* Lends a source (not owned); an owned source held before is released. */
    void setPhysicalSource(HCDsr *source);
    HCDsr *getPhysicalSource() const { return source_; }
    /* The delimited-text file of the source (its own folder and name). */
    void addNamedPaths(std::vector<RWCString> &out) const override;
    int ownsPhysicalSource() const { return ownsSource_; }
    void setSeed(long seed) { seed_ = seed; }
    long getSeed() const { return seed_; }
    long setMapping(const HCINT32Array &mapping);
    /* A mapping of the very fields the source maps already, in another
     * order, leaves the order held (so a result table keeps its columns
     * when its input's columns moved); any other is set. */
    long setMappingKeepingOrder(const HCINT32Array &mapping);
    long getMapping(HCINT32Array &out) const;
    const HCRow2Ex &getConverter() const { return converter_; }
    void setRemoteMode(int on) { remote_ = on; }
    int getRemoteMode() const { return remote_; }
    void setUserVisible(int on) { userVisible_ = on; }
    int isUserVisible() const { return userVisible_; }
    int bxAvailable() const { return bxAvailable_; }
    int bxConfigured() const { return bxConfigured_; }

    /* The mapping from the source's columns, fields found or made. */
    long initDefaultMapping();
    /* Holds a delimited-text table with names in its first line against
     * the mapping before its rows are read: a column whose name is not
     * that of the field mapped at its place means the table's columns
     * changed since it was mapped. Then every mapped field is looked for
     * by its name (or a synonym) among the columns; when each is there the
     * mapping follows the names (a column of no field gets one, as
     * initDefaultMapping makes it) and the result is 5; when some are not, the mapping stays, the
     * table's name and the missing columns are recorded (1 640) and the
     * result is -1. 0 when the columns are those of the mapping, or for
     * another kind of source (its own open reports a file it cannot
     * read). */
    long followColumnNames();
    /* Writing aside (HCAsciiDsr::beginStaging) for a delimited-text
     * source; other sources write in place (0, nothing done). */
    long beginStaging();
    long commitStaging();
    void discardStaging();
    long deleteAllRows();
    long deleteTable();
    /* How the rows of a delimited-text source read (TEXTENC_ASCII,
     * TEXTENC_UTF8, TEXTENC_CP1252 of textenc.h); -1 for other sources and
     * files that cannot be read. */
    int getTextEncoding() const;
    /* The encoding a delimited-text source writes rows and names in from
     * now on (HCAsciiDsr::setWriteEncoding); other sources take texts as
     * given. */
    void setWriteEncoding(int encoding);
    /* 1 when the source is a delimited-text table with columns of numbers
     * written with decimal commas (HCAsciiDsr::isDecimalCommaColumn; its
     * columns found first when they are not known), else 0. */
    int hasDecimalCommas();
    /* Whether a delimited-text source writes plain decimal numbers with a
     * decimal comma from now on (HCAsciiDsr::setWriteDecimalComma). */
    void setWriteDecimalComma(int on);
    /* Creates the source's table from the mapped fields. */
    long createTable();
    /* Keeps a fitting table; re-creates one that this source created;
     * reports any other mismatch (611) without touching the table. */
    long makeSureTableExists();
    long doesTableExist(int &exists);
    long createOfType(HCDsr::DataSourceType type);

    long getMaskAll(HCOutputMask &mask);
    int isValidMask(const HCOutputMask &mask);
    int isUsed(long fieldId);

protected:
    HCLogicalDataSource();
    /* The stored names of the mapped columns (none in older studies). */
    long readColumnNames(RWpistream &in);
    /* The field of a column: one of its name and SQL type, or a new one;
     * a new number field takes the column's missing-value marker. */
    long fieldForColumn(HCColumn *column, HCTopic *topic, const RWCString &marker);
    long checkTableFormat(int &fits);
    void zeroVars();

private:
    void releaseSource();
    long tableFailure(unsigned long place);

    HCSampleArray outputs_;
    HCDsr *source_ = nullptr;
    long seed_ = 0;
    HCRow2Ex converter_;
    /* The names the source's columns had when the mapping was made from
     * them, one a mapping entry; empty when unknown (the fields' names
     * stand for them). */
    HCStringArray columnNames_;
    int userVisible_ = 1;
    int ownsSource_ = 0;
    int remote_ = 0;
    int bxAvailable_ = 0;
    int bxConfigured_ = 0;
    /* The name of the table this source created (its file or database
     * table), which it may drop and make again; empty when none. */
    RWCString createdTable_;
};

class HCLogicalDataSourceIterator : public HCAtom {
public:
    enum OpenMode { Read = 0, Insert = 1 };

    HCLogicalDataSourceIterator(HCLogicalDataSource &lds, HCOutputMask &mask);
    HCLogicalDataSourceIterator(HCLogicalDataSource &lds, unsigned short output);
    /* Only a closed iterator can be copied (the copy has no accessor). */
    HCLogicalDataSourceIterator(const HCLogicalDataSourceIterator &other);
    HCLogicalDataSourceIterator &operator=(const HCLogicalDataSourceIterator &) = delete;
    ~HCLogicalDataSourceIterator() override;
    static HCLogicalDataSourceIterator *create(HCLogicalDataSource &lds, HCOutputMask &mask);
    static void destroy(HCLogicalDataSourceIterator *it);

    unsigned long getAtomType() const override { return HC_ATOM_LDS_ITERATOR; }

    long open(int mode);
    /* Reads a memory source in the order of the given fields. */
    long open(const HCINT32Array &sortKeys, int descending);
    /* 0 with the next selected row, 2 at the end, -1 on failure. */
    long getNext(HCExample &example, HCOutputMask &bucket);
    long add(HCExample &example);
    int atEnd();
    long reset();
    long close();
    int isOpen() const { return accessor_ != nullptr; }

    /* Rows returned by getNext since the open. */
    unsigned long getIterationCount() const { return count_; }
    unsigned long getTotal() const { return total_; }
    void setTotal(unsigned long total) { total_ = total; }
    unsigned char getProgressPercentage() const;
    const HCOutputMask &getMask() const { return mask_; }

protected:
    void getBucket(HCOutputMask &bucket);
    long setSorting(const HCINT32Array &sortKeys, int descending);

private:
    void dropAccessor();

    HCLogicalDataSource *lds_;
    HCOutputMask mask_;
    HCRandomGenerator generator_;
    HCAccessor *accessor_ = nullptr;
    OpenMode mode_ = Read;
    unsigned long count_ = 0;
    unsigned long total_ = 0;
    HCStringArray row_;
};

#endif
