/* hcunderstand.h - the understanding job: lists the relations a learnt
 * model holds between input and output criteria, one result row per
 * relation that passes the job's filters, and the relation iterator it
 * walks the engine's relation listing with. The job reads no input source.
 *
 * Filters: input and output criterion names (empty: all; names the model
 * does not know are dropped), a type mask (0x1 "Specific", 0x2
 * "Irrelevant", 0x4 neither), a required mask (0x1 class 1 "Maybe", 0x2
 * class 2 "Yes", 0x4 not required), an input-kind mask (0x1 conjunctions,
 * 0x2 single inputs), minimum frequency, impact and absolute
 * differentiation, and whether differentiation is computed at all.
 *
 * Result columns: "Output", "Input", "Conjunction", "Frequency",
 * "Occurrence", "Impact", "Required", "Type", "Differentiation". An
 * "Irrelevant" relation has its four numbers empty. The input of a
 * conjunction names every premise, joined by HC_PREMISE_JOIN ("Rule a1 AND
 * Noise1 b1"): first those the input filter names, then the others, each
 * group in field order, so the input text begins with a premise of a
 * filtered field.
 *
 * Stored form after the job's (hcjob.h): result source id (long); input
 * and output filter (count as unsigned long, then the names); type,
 * required and input-kind masks (unsigned char each); minimum frequency,
 * impact and differentiation (double each); differentiation flag (int). The
 * engine ids of the filters are not stored: every run finds them again
 * from the names, so a reloaded job (and a remote run) keeps its filters.
 *
 * Errors (place, code, detail, text):
 *   1 577 160 "m_pTopic"      prepareForExecution: the model has no topic
 *   2 577 160 "m_pTopic"      run: likewise
 *   2 582 1 | 2 name          result table not made / no output mask
 *   2 583 3 name              its insert iterator not open
 *   2 94 155 | 156 | 157      relation listing not opened / a relation not
 *                             read / not closed (model name)
 *   2 584 relations name      a row not added
 *   3 | 4 2 4                 no memory for a filter's ids
 *   3 | 4 shared              the model's error (opening, closing)
 *   4 94 95, 5 94 95          setInputLDS: this job has no input
 *   6 561 160 "pLDS"          setResultLDS(null)
 *   7 shared                  updateAll: the result source's error
 *   33 577 160 "m_pModel", 33 | 35 (engine)   the relation iterator
 */
#ifndef HCUNDERSTAND_H
#define HCUNDERSTAND_H

#include "hcjob.h"
#include "hcvectors.h"

#include <vector>

#define HC_ATOM_RELATION_ITERATOR 0x110
#define HC_ERR_LDS_ITERATOR 583
#define HC_DETAIL_NO_INPUT 95
#define HC_DETAIL_CONTEXT_OPEN 155
#define HC_DETAIL_RELATION_READ 156
#define HC_DETAIL_CONTEXT_CLOSE 157

/* What joins the premises of a conjunction in its input text. */
#define HC_PREMISE_JOIN " AND "

/* One relation as the iterator hands it out. */
class HCRelation {
public:
    virtual ~HCRelation() = default;

    RWCString outputLabel;
    RWCString inputLabel; /* the leading premise: premises[0] */
    /* The full label of every premise, the leading one first: a
     * conjunction's criteria (those the listing was asked for first, then
     * the others, each group by field), else the one input. */
    std::vector<RWCString> premises;
    long conjunction = 0; /* 0 for a single input */
    long occurrence = 0;
    double frequency = 0.0;
    double impact = 0.0;
    double differentiation = 0.0;
    short required = 0; /* 0 no, 1 below 50 occurrences, 2 from 50 on */
    short type = 0;     /* 0 none, 1 specific, 2 irrelevant */
};

/* Walks the relations of an open model. */
class HCRelationIterator : public HCAtom {
public:
    explicit HCRelationIterator(HCModel *model, int normalize = 1) : model_(model), normalize_(normalize) {}
    ~HCRelationIterator() override { close(1); }
    HCRelationIterator(const HCRelationIterator &) = delete;
    HCRelationIterator &operator=(const HCRelationIterator &) = delete;
    unsigned long getAtomType() const override { return HC_ATOM_RELATION_ITERATOR; }

    /* kinds: HCRB_REL_ bits; the id arrays 0-terminated or null (all).
     * 0 or -1. */
    long open(unsigned long kinds, int noDifferentiation, const uint32_t *outputIds, const uint32_t *inputIds);
    /* 0 a relation, 2 the end, -1 an error. */
    long getNext(HCRelation &relation);
    /* quiet 1 records no error; 0 or -1. */
    long close(int quiet);

private:
    /* The label of a criterion, looked up once per listing: a criterion
     * stands in the relations of many outputs. Null when it has none. */
    const RWCString *labelOf(uint32_t criterion);
    /* The premises of conjunction (the leading one first) into premises_;
     * false when the engine does not name them. */
    bool premisesOf(uint32_t conjunction);
    /* The engine field of a criterion (0 none), looked up once per listing. */
    uint32_t fieldOf(uint32_t criterion);

    HCModel *model_;
    int normalize_;
    HCContext *context_ = nullptr;
    std::vector<uint32_t> asked_;    /* the input ids of the listing, sorted */
    std::vector<uint32_t> premises_; /* one conjunction's criteria */
    std::vector<int64_t> fields_;    /* by criterion id: its field, -1 not looked up */
    /* By criterion id: 0 not looked up yet, 1 labels_ holds its label, 2 it
     * has none. Kept from one listing to the next, cleared at each open. */
    std::vector<unsigned char> looked_;
    std::vector<RWCString> labels_;
};

class HCJobUnderstand : public HCJob {
public:
    static HCJobUnderstand *create();
    static void destroy(HCJobUnderstand *job);
    /* A copy has the filters but finds its own ids at its next run. */
    HCJobUnderstand(const HCJobUnderstand &other);
    HCJobUnderstand &operator=(const HCJobUnderstand &other);
    ~HCJobUnderstand() override;

    long writeTo(RWpostream &out) override;
    long readFrom(RWpistream &in) override;
    void handleNotification(long id, short what) override;
    long updateAll() override;
    long getObjectType() const override { return HC_TYPE_JOB_UNDERSTAND; }
    unsigned short getObjectVersion() const override { return 2; }
    long prepareForExecution() override;
    /* 0 done, 1 aborted, -1 failed. */
    long run() override;
    int canYouRun() override;
    int isUses(long objectId) override;

    /* An understanding job has no input source: -1. */
    long setInputLDS(HCLogicalDataSource *lds);
    long setInputLDS(HCLogicalDataSource *lds, HCOutputMask &mask);
    long setResultLDS(HCLogicalDataSource *lds);
    HCLogicalDataSource *getResultLDS() { return restoreLdsPtr(resultLdsId_); }
    long getResultLdsId() const { return resultLdsId_; }
    long setInputFilter(HCStringArray &names);
    long setOutputFilter(HCStringArray &names);
    const HCStringArray &getInputFilter() const { return inputFilter_; }
    const HCStringArray &getOutputFilter() const { return outputFilter_; }
    long setFilterOptions(unsigned char typeMask, unsigned char requiredMask, unsigned char inputKindMask,
                          double minFrequency, double minImpact, double minDifferentiation, int differentiation);
    long getFilterOptions(unsigned char *typeMask, unsigned char *requiredMask, unsigned char *inputKindMask,
                          double *minFrequency, double *minImpact, double *minDifferentiation,
                          int *differentiation) const;
    /* 1 when the relation passes the masks and the minimums. */
    int isMatchingRelation(const HCRelation &relation) const;
    /* The engine ids found for a filter, 0-terminated; null when none. */
    const uint32_t *getInputIds() const { return inputIds_; }
    const uint32_t *getOutputIds() const { return outputIds_; }

protected:
    HCJobUnderstand();

private:
    struct Work;
    /* Finds the engine ids of names (place 3 or 4); 0 or -1. */
    long findIds(const HCStringArray &names, uint32_t *&ids, int &capacity, unsigned long place);
    void freeIds();

    HCTopic *topic_ = nullptr;
    HCStringArray inputFilter_;
    HCStringArray outputFilter_;
    unsigned char typeMask_ = 0xFF;
    unsigned char requiredMask_ = 0xFF;
    unsigned char inputKindMask_ = 0xFF;
    double minFrequency_ = 0.0;
    double minImpact_ = 0.0;
    double minDifferentiation_ = 0.0;
    int differentiation_ = 1;
    long resultLdsId_ = -1;
    int inputCapacity_ = 0;
    int outputCapacity_ = 0;
    uint32_t *inputIds_ = nullptr;
    uint32_t *outputIds_ = nullptr;
};

#endif
