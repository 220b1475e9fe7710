/* hcfield.h - the study's data dictionary: the topic and its fields.
 *
 * The one HCTopic of a study holds every HCField the study's tables,
 * models and jobs refer to, indexed by field id (its slot; ids of removed
 * fields are reused). A field has a name and synonyms, a kind (text,
 * number, date), an SQL type, a usage in models, a view (where it comes
 * from), a null treatment and, for numbers, an optional binner. The topic
 * translates examples (null treatment, then binning) before models see
 * them, and writes and reads the field definitions table
 * (createFieldsDefDrs, saveFieldsDef, loadFieldsDef; see hcfielddefs.cpp).
 *
 * Setters that change a field tell the study (notify(field id, 2)); adding
 * a field notifies (id, 1), removing it (id, 16).
 *
 * Stored form of a field (no HCObject part): view (unsigned short), id
 * (long), name (text), type (short), usage (short), user-defined flag
 * (int), binner flag (int) and the binner when 1, synonym count (unsigned
 * short) and the synonyms, the nuller, the SQL type. A type outside 0 to
 * 2 or a usage outside 0 to 3 makes the field unreadable.
 * Stored form of the topic: the HCObject part, the slot count (unsigned
 * int), then per slot an int flag, 1 followed by the field or 0 for a free
 * slot. A stream that fails before a slot's flag, a flag other than 0 or 1,
 * or a field that cannot be read is error 607 (place 0, detail 2, the
 * type's display name) and -1; slots are taken only as they arrive.
 *
 * Field definitions table errors (place 1): 608 a field's rows held no
 * "column_id" row (the next field's name); 609 an indexed row of an unknown
 * attribute (reading goes on); 607 a "column_id" outside 0 to
 * HC_FIELDDEF_MAX_COLUMN (detail: the id; the table's full name).
 */
#ifndef HCFIELD_H
#define HCFIELD_H

#include "hcbinner.h"
#include "hcdsr.h"
#include "hcexample.h"
#include "hcobject.h"

enum HCFieldType { HCFieldString = 0, HCFieldNumber = 1, HCFieldDate = 2 };
enum HCFieldUsage { HCUsageInput = 0, HCUsageOutput = 1, HCUsageIgnored = 2, HCUsageIdentifier = 3 };

#define HC_VIEW_SOURCE 1
#define HC_VIEW_GENERATED 2
#define HC_VIEW_INTERNAL 4
#define HC_VIEW_ALL 7

#define HC_TOPIC_VERSION 5
#define HC_FIELD_VERSION 0xFFFF
#define HC_ERR_BIN_STRATEGY 601
#define HC_ERR_FIELDDEF_NO_COLUMN 608
#define HC_ERR_FIELDDEF_ATTRIBUTE 609
#define HC_FIELDDEF_MAX_COLUMN 65535
#define HC_DEFAULT_BINS 5

class HCTopic;

class HCField : public HCObject {
public:
    HCField() = default;
    explicit HCField(RWCString name);
    ~HCField() override;

    long writeTo(RWpostream &out) override;
    long readFrom(RWpistream &in) override;
    void handleNotification(long, short) override {}
    long updateAll() override { return 0; }
    long getObjectType() const override { return HC_TYPE_FIELD; }
    unsigned short getObjectVersion() const override { return HC_FIELD_VERSION; }
    virtual long translate(HCValue &value);

    /* Name or a synonym, byte for byte. */
    int isNamed(RWCString name);
    void addSynonym(RWCString name);
    HCStringArray &getSynonyms() { return synonyms_; }

    HCFieldType getFieldType() const { return type_; }
    void setFieldType(HCFieldType t);
    /* While the objects of the study are told of a change of this field's
     * type: 1 and the type it had before; otherwise 0. */
    int isChangingTypeFrom(HCFieldType &before) const;
    const HCSQLType &getSQLType() const { return sql_; }
    long setSQLType(const HCSQLType &sql);
    long setDefaultSQLType(HCFieldType t);
    long getSize() const { return sql_.getSize(); }
    unsigned short getPrecision() const { return sql_.getPrecision(); }
    void setPrecision(unsigned short p) { sql_.setPrecision(p); }
    short getScale() const { return sql_.getScale(); }
    void setScale(unsigned short s) { sql_.setScale(static_cast<short>(s)); }
    int isDirty() const { return sql_.isDirty(); }
    void resetDirtyFlag() { sql_.resetDirtyFlag(); }
    int isUserDefined() const { return userDefined_; }
    void setAsUserDefined() { userDefined_ = 1; }
    unsigned short getView() const { return view_; }
    void setView(unsigned short v) { view_ = v; }
    HCFieldUsage getUsage() const { return usage_; }
    void setUsage(HCFieldUsage u, int notify);
    HCNuller &getNuller() { return nuller_; }
    /* 1 when text marks a missing value of this number field: with null
     * treatment HC_NULL_MARKER its null value names the marker the data
     * holds for a missing number ("NA"). */
    int isMissingMarker(const RWCString &text) const;

    HCBinner *getBinner() const { return binner_; }
    int isBinning() const { return binner_ ? 1 : 0; }
    /* Takes b without owning it. */
    long setBinner(HCBinner *b);
    long setBinning(int on, HCStatIterator *stats);
    long setBinsNumber(short n, HCStatIterator *stats);
    long setBinLimits(short bin, double low, double high);
    long setBinName(short bin, RWCString name);
    long setBinZero(int on);
    long setBinZeroName(RWCString name);
    long setBinStrategy(RWCString s);
    long setStrategyParameters(RWCString p);
    long getBinStrategy(RWCString &out);
    long getStrategyParameters(RWCString &out);
    long getAllBinStrategies(HCStringArray &out);
    long runBinStrategy(HCStatIterator *stats);
    long initBinStrategy(RWCString algorithm, RWCString parameters, unsigned long bins,
                         HCStatIterator *stats);
    int isCompatible(HCField *other);

private:
    void notifyChanged();
    void dropBinner();

    HCStringArray synonyms_;
    HCFieldType type_ = HCFieldString;
    HCFieldType typeBefore_ = HCFieldString;
    int changingType_ = 0;
    HCSQLType sql_;
    HCNuller nuller_;
    HCBinner *binner_ = nullptr;
    HCFieldUsage usage_ = HCUsageInput;
    unsigned short view_ = HC_VIEW_SOURCE;
    int binnerOwned_ = 0;
    int userDefined_ = 0;
};

class HCTopic : public HCObject {
public:
    static HCTopic *create();
    ~HCTopic() override;

    long writeTo(RWpostream &out) override;
    long readFrom(RWpistream &in) override;
    void handleNotification(long, short) override {}
    long updateAll() override { return 0; }
    long getObjectType() const override { return HC_TYPE_TOPIC; }
    unsigned short getObjectVersion() const override { return HC_TOPIC_VERSION; }

    long addField(long &id, HCField *field);
    long getField(long id, HCField *&out);
    long removeField(long id);
    long removeAllFields();
    long createField(const RWCString &name, unsigned short view, HCFieldType type,
                     HCFieldUsage usage);
    long generateStringField(long &id, const RWCString &name, int create, unsigned short view);
    long generateStringField(long &id, const RWCString &name, const HCSQLType &sql, int create,
                             unsigned short view);
    long generateNumericField(long &id, const RWCString &name, int create, unsigned short view);
    long generateNumericField(long &id, const RWCString &name, const HCSQLType &sql, int create,
                              unsigned short view);
    long setFieldUsage(long &id, HCFieldUsage usage);
    HCFieldUsage getFieldUsage(long id);
    HCField *getFieldNamed(const RWCString &name);
    long getFieldId(const RWCString &name);
    int findFieldNamedTyped(long &id, const RWCString &name, const HCSQLType &sql);
    /* Translates each value through its field, last to first; an id
     * outside the table raises RWBoundsErr. 0. */
    long translate(HCExample &example);
    unsigned slotCount() const { return fields_.length(); }

    long createFieldsDefDrs(HCDsr *&out, RWCString path, int create);
    long saveFieldsDef(HCDsr *source, HCINT32Array &ids);
    long loadFieldsDef(HCDsr *source, HCINT32Array &map);

protected:
    HCTopic() = default;
    long createField(long &id, const RWCString &name, unsigned short view);

private:
    friend class HCTopicIterator;
    void freeAll();

    PHCFieldRWGVector fields_;
};

class HCTopicIterator {
public:
    HCTopicIterator(HCTopic &topic, unsigned short mask) : mask_(mask), topic_(&topic) {}
    /* True when only free slots remain. */
    int atEnd();
    /* The next field whose view matches the mask; null when a slot of
     * another view or the end came first. */
    void getNext(HCField *&out);
    void rewind() { pos_ = 0; }

private:
    unsigned short mask_;
    unsigned pos_ = 0;
    HCTopic *topic_;
};

#endif
