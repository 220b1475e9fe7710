/* hcaccountant.h - the field statistics of one logical data source.
 *
 * HCAccountant is the study object (table 5) that counts, for every mapped
 * field, the distribution of its values split by the values of an optional
 * output field. An output bin is one distinct label of the output field
 * (after that field's null treatment and binning; an empty label reads
 * "-Missing-"); without an output field there is one output bin labelled by
 * the empty text. Output bin i is histogram i of every field accountant.
 *
 * HCFieldAccountantCollection holds the field accountants (hcfieldacc.h)
 * keyed by field id: the ids in mapping order (a field's position), a map
 * from id to position, and the owned accountant of each position (none
 * when it could not be made). A string field gets a string accountant, a
 * number field a string accountant in string-for-numeric mode; a date
 * field gets none. When a field's type changes (the study's notice, or
 * found so after loading or when the counts are dropped) its field
 * accountant is recounted into the mode of the new type, so that the
 * statistics and their stored form always fit the field.
 *
 * Stored forms (portable stream):
 *   accountant  the HCObject part, fresh (long), output field id (long),
 *               output labels (string vector), the collection
 *   collection  the field ids (long list), then per position its kind
 *               (unsigned long: 0 string, 1 numeric, 2 none) and, for 0
 *               and 1, the field accountant's record
 * A reader takes field ids of 0 to HC_FA_MAX_FIELD_ID only, and every field
 * accountant must hold one histogram per output label; else 607.
 *
 * Errors (place, code, detail, text):
 *   1 571 0 name                 addExample before any field is mapped
 *   1 573 0 "undefined in this example"  no value of the output field
 *   1 102 0 "output field found twice"   (answer 5, counted per value)
 *   3 572 0 "mapping"            remapping (keep 0) after counting
 *   3|4 577 160 "m_pStudy"|"pTopic"  no study / no topic
 *   1 102 id "in the mapping"    (collection) an id that is no field; the
 *                                fields mapped before a failure stay mapped
 *   3 115 0|type "date field type not supported"|"unknown field type"
 *   0 607 0 "HCFieldAccountantCollection"  a corrupt record
 */
#ifndef HCACCOUNTANT_H
#define HCACCOUNTANT_H

#include "hcdsr.h"
#include "hcfieldacc.h"
#include "hcobject.h"

class HCExample;
class HCField;
class HCTopic;

#define HC_ACCOUNTANT_VERSION 2
#define HC_MISSING_LABEL "-Missing-"
#define HC_FA_MAX_FIELD_ID 65535l
#define HC_ERR_NO_MAPPING 571
#define HC_ERR_REMAPPING 572
#define HC_ERR_NO_OUTPUT 573
#define HC_ERR_DUPLICATE 102
#define HC_ERR_FIELD_TYPE 115
#define HC_FA_KIND_STRING 0ul
#define HC_FA_KIND_NUMERIC 1ul
#define HC_FA_KIND_NONE 2ul

class HCFieldAccountantCollection : public HCAtom {
public:
    HCFieldAccountantCollection() = default;
    ~HCFieldAccountantCollection() override;
    long writeTo(RWpostream &out) override;
    long readFrom(RWpistream &in) override;
    unsigned long getAtomType() const override { return HC_ATOM_FA_COLLECTION; }

    /* Maps the ids not mapped yet (keep 0 clears first); each new field
     * accountant gets outputBins output bins. Negative ids (columns of no
     * field) are skipped. 0, 5 (nothing mapped), or -1 / the topic's
     * result. */
    long setFields(const HCINT32Array &ids, HCTopic *topic, int keep, unsigned outputBins);
    long clear();
    long forgetEverything();
    HCFieldAccountant *findFieldAccountant(long fieldId) const;
    /* Puts fa in the field's place (the old one deleted); -1 for a field
     * that is not mapped (fa is then not taken). */
    long replaceWith(long fieldId, HCFieldAccountant *fa);
    /* The field accountant of the field made to fit the field's type
     * (hcfieldacc.h, convertTo; a date field's is dropped). A string or
     * number field without one, or whose one cannot be converted, gets a
     * fresh one with the output bins. 0, or -1 (no accountant for the type). */
    long fitFieldType(long fieldId, HCField *field);
    /* Every field accountant adds an output bin; the count before. */
    unsigned long addOutputBin();
    int isEmpty() const { return ids_.entries() == 0 ? 1 : 0; }
    unsigned height() const { return ids_.entries(); }
    unsigned long width() const;
    long getFields(HCINT32Array &out) const;
    /* By position; RWBoundsErr outside. */
    HCFieldAccountant *getFieldAccountant(unsigned position) const { return accountants_[position]; }
    long getFieldId(unsigned position) const { return ids_[position]; }
    unsigned long getOutputBins() const { return outputBins_; }

protected:
    HCFieldAccountant *createAccountantForField(HCField *field);
    long constructMap();

private:
    friend class HCAccountant;
    void deleteAccountants();

    HCINT32Array ids_{64};
    INT32RWGVector map_;
    PHCFARWGVector accountants_;
    unsigned long outputBins_ = 0;
};

class HCAccountant : public HCObject {
public:
    static HCAccountant *create();
    static void destroy(HCAccountant *accountant);
    explicit HCAccountant(long outputFieldId);
    ~HCAccountant() override;
    long writeTo(RWpostream &out) override;
    long readFrom(RWpistream &in) override;
    void handleNotification(long id, short what) override;
    /* Fits the field accountants to their fields' types (as stored by an
     * earlier version, or changed while the accountant was not told). */
    long updateAll() override;
    long getObjectType() const override { return HC_TYPE_ACCOUNTANT; }
    unsigned short getObjectVersion() const override { return HC_ACCOUNTANT_VERSION; }

    /* Maps the fields of ids (keep 1 adds the new ones only); 0 or -1. */
    long setFields(const HCINT32Array &ids, int keep);
    long getFields(HCINT32Array &out) const { return collection_.getFields(out); }
    HCFieldAccountant *findFieldAccountant(long fieldId) const
    {
        return collection_.findFieldAccountant(fieldId);
    }
    /* Counts one example weight times; 0, 5 (output field twice) or -1. */
    long addExample(HCExample &example, long weight);
    /* Sets the id and looks the field up at once. */
    void setOutputFieldId(long id);
    long getOutputFieldId() const { return outputFieldId_; }
    long indexOfOutputValue(const RWCString &label) const { return outputValues_.find(label); }
    unsigned long distinctOutputValues() const { return outputValues_.length(); }
    const HCStringSet &getOutputValues() const { return outputValues_; }
    int isFresh() const { return fresh_; }
    /* Drops counts and output bins; the mapping stays. 0. */
    long forgetEverything();
    long forgetAll() { return forgetEverything(); }
    const HCFieldAccountantCollection &getCollection() const { return collection_; }

protected:
    HCAccountant();

private:
    long refreshOutputField();
    /* fitFieldType for every mapped field of the study's topic. */
    long fitFieldTypes();
    long addExampleWithOutput(HCExample &example, unsigned long outputBin, long weight);

    int fresh_ = 1;
    long outputFieldId_ = -1;
    HCStringSet outputValues_;
    HCFieldAccountantCollection collection_;
    HCField *outputField_ = nullptr;
};

#endif
