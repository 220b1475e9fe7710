/* hcmodelobj.h - HCModel, the study object that stands for one model of
 * the model engine (hcrb32.h).
 *
 * The model owns the link between the study's fields and the engine: the
 * field map (study field, engine field, usage, engine field name and the
 * current value while an example is handled), the usages the user asked
 * for, the engine model's name and open handle, and two criteria arrays
 * (0-terminated, from hcAlloc) into which each example is translated
 * before it is learnt or predicted. The engine model's files lie next to
 * the study's object files, named after the object's file base name; the
 * object file holds only the description below.
 *
 * States: initial (nothing learnt, no engine files), learnt (engine files
 * exist). The engine model is open between createPLX/openPLX and closePLX;
 * the criteria arrays live only while it is open. forgetEverything (also
 * through setOutputField and the notification that a mapped field was
 * removed or changed its usage) returns the model to its initial state and
 * tells the study (notify(model id, 4)); its engine files stay until the
 * model is next saved in that state (or learns anew), so a study closed
 * without saving keeps what it learnt.
 *
 * Stored form after the HCObject part: initial-state flag (int), naming
 * mode (int), occurrence and discrimination thresholds (double each),
 * output field (long); the field map: count (unsigned long), then per
 * entry usage (unsigned char), engine field name, study field id (long),
 * engine field id (unsigned long); the requested usages: count (unsigned
 * long), then per entry field id (long), usage (unsigned char); the
 * synthetic-output flag (int).
 *
 * Errors (place, code, detail, text); engine failures are code 576 with
 * the engine's number and text (setKernelError):
 *   1 561 160 "pidPyx" / 158 "hField.sValue"   getCriterionId arguments
 *   2 94 141 / 2 2 4 or the byte count           mapping: empty field map,
 *                                                 no memory for the arrays
 *   3  the engine's close failed                 closePLX
 *   4 97 0 name / 5 97 0 name                    an open model could not be
 *                                                 closed before create/open
 *   9 561 159 "idField" / 160 "pOccur"           getCriterionOccurrence
 *   10 2 5                                       getFieldValueList memory
 *   10 561 159 "idField"                         getFieldValueList: neither
 *                                                 input nor output
 *   10 575 id / 10 574 0 name                    getFieldValueList: no such
 *                                                 field / the engine learnt
 *                                                 nothing of it
 *   13 561 159 "uIndex"                          getOutputCriteriaLabel
 *   19 94 150 name                               getCriteriaCount
 *   6, 7, 21                                     initPlxFieldDef, addExample,
 *                                                 merge (engine failures)
 *   8 561 160 "other"                            isIncluded/merge: no model
 *   14 (engine)                                  exPrediction
 *   15 577 566 model name                        predictCase: no such
 *                                                 explanation LDS
 *   15 582 2 | 3 | 4 LDS name (its error)        its outputs, its iterator,
 *                                                 a row not added
 *   16 582 1 LDS name (its error)                createWhyLds
 *   17 577 160 "m_pTopic" | "m_hBxModel";        exEvaluation
 *   17 561 160 "pnExpectedIndex" | "pnPredResult"
 *   19 2 5 / 19 (engine)                         initEvaluationResultId
 *   22 574 0 name                                initFor a prediction,
 *                                                 evaluation or
 *                                                 understanding job, or a
 *                                                 query (the ranking of the
 *                                                 fields): the model has
 *                                                 learnt nothing
 *   22 644 | 645 | 646 0 field name,            likewise, the model having
 *      2nd text the type it was learnt as        forgotten when the field
 *                                                 became a String | Number
 *                                                 | Date
 */
#ifndef HCMODELOBJ_H
#define HCMODELOBJ_H

#include "hcobject.h"
#include "hcrb32.h"

class HCExample;
class HCTopic;
class HCField;
class HCLogicalDataSourceIterator;

/* Criteria mapping sets. */
enum HCCriteriaSet { HCCriteriaOnlyValues = 0, HCCriteriaWithOutput = 1 };

/* Notification that a model forgot what it learnt. */
#define HC_NOTIFY_MODEL_FORGOT 4

#define HC_MODEL_VERSION 2
#define HC_ERR_BAD_ARGUMENT 561
#define HC_ERR_MODEL_STEP 94
#define HC_ERR_NO_MEMORY_CLS 2
#define HC_ERR_MODEL_CLOSE 97
#define HC_ERR_TABLE_NOT_READY 582
/* 644 + the field's new type (HCFieldType). */
#define HC_ERR_FIELD_TYPE_CHANGED 644
#define HC_ERR_NOT_GENERATED 574
#define HC_ERR_NO_SUCH_FIELD 575

/* Result columns of a prediction and of an evaluation. */
#define HC_PRED_SCORES 0x1
#define HC_PRED_STATES 0x2
#define HC_PRED_DIFFERENTIATION 0x8
#define HC_EVAL_SCORES 0x1
#define HC_EVAL_PREDICTED_VALUE 0x4

/* Every file an engine model may have beside its name prefix. */
inline constexpr const char *hc_modelFileKinds[] = {".pyx", ".ind", ".lab", ".ip",  ".mdt", ".ini", ".dsk",
                                                    ".tra", ".mdh", ".cat", ".lea", ".es",  ".kb"};

class HCModel : public HCObject {
public:
    static HCModel *create();
    static void destroy(HCModel *model);
    ~HCModel() override;
    /* A copy has the description (fields, usages, thresholds, names) but
     * is closed: no handle, no criteria arrays. */
    HCModel(const HCModel &other);
    HCModel &operator=(const HCModel &other);

    long writeTo(RWpostream &out) override;
    long readFrom(RWpistream &in) override;
    long save() override;
    void handleNotification(long id, short what) override;
    long updateAll() override;
    long getObjectType() const override { return HC_TYPE_MODEL; }
    unsigned short getObjectVersion() const override { return HC_MODEL_VERSION; }

    /* ---- engine model ---- */
    long initFor(long jobType);
    long createPLX(const char *text);
    long openPLX(const char *text, unsigned short mode);
    long closePLX();
    long destroyPLX(unsigned short flags);
    long initPlxName(const char *name);
    const RWCString &getPlxName();
    int isInInitialState() const { return initialState_; }
    long forgetEverything();
    /* Removes the engine files of a model that forgot, once its stored
     * form says so (after the study's or its own save); else nothing. */
    void removeForgottenFiles();
    /* 1 when the model has learnt and a change of the field would make it
     * forget (the field is in its field map); else 0. */
    int isLearntFrom(long fieldId) const;
    long setTopic(HCTopic *topic);
    HCTopic *getTopic() const { return topic_; }
    HCModelHandle getHandle() const { return handle_; }

    /* ---- fields and usages ---- */
    long setFieldsUsage(const HCFidAndUsageRWGOrderedVector &usages);
    long getFieldsUsage(HCFidAndUsageRWGOrderedVector &out, int fromMap);
    long getFieldsMap(HCPlxFieldMapRWGVector &out);
    long setOutputField(const long &id);
    long getOutputField() const { return outputField_; }
    long getOutputFieldName(RWCString &name);
    long addCandidateForDefaultUsage(HCINT32Array &ids);
    long initPlxFieldDef(int createMissing);
    int isSyntheticOutput() const { return syntheticOutput_; }

    /* ---- learning and thresholds ---- */
    long addExample(HCExample &example);
    long setOccurrenceThreshold(double value);
    long setDiscriminationThreshold(double value);
    double getOccurrenceThreshold() const { return occurrence_; }
    double getDiscriminationThreshold() const { return discrimination_; }

    /* ---- queries ---- */
    long getFieldValueList(long fieldId, HCStringArray &out, int fullLabels);
    long getCriterionOccurrence(const RWCString &name, unsigned long *count);
    long getCriterionOccurrence(long fieldId, const RWCString &value, unsigned long *count);
    long getPlxID(RWCString &name, unsigned long *id);
    /* The full label of an engine criterion of the open model ("o:"
     * removed); 0, or -1 when closed or unknown. */
    long getFullLabel(uint32_t criterion, RWCString &label) { return handle_ ? labelOf(criterion, 1, label) : -1; }
    long getFieldCount();
    long getCriteriaCount();
    unsigned short getOutputCriteriaCount();
    long getOutputCriteriaLabel(unsigned short i, RWCString &label);
    long getAccessMode(unsigned long &mode);
    /* The input fields of the field map: fromEngine 0 in map order with
     * rank 0; otherwise ranked by the engine, best first. */
    long getRankedFields(HCFieldRankRWGOrderedVector &out, int fromEngine);

    /* ---- applying the model (hcmodelpredict.cpp) ----
     * Flags of the prediction result: HC_PRED_SCORES, HC_PRED_STATES,
     * HC_PRED_DIFFERENTIATION; of the evaluation result: HC_EVAL_SCORES,
     * HC_EVAL_PREDICTED_VALUE, HC_PRED_DIFFERENTIATION. The criteria count
     * arguments are not read: the counts come from the prediction table. */
    long initPredictionResultId(unsigned char flags, unsigned short criteriaCount);
    /* Appends the ranked predictions of row to it; 0 or -1. */
    long exPrediction(HCExample &row, unsigned char flags, unsigned short criteriaCount, int alternateScoring);
    /* The predictions of one case, each explained in the LDS whyLdsId (-1:
     * none): 0 with two or more predictions, 5 with fewer, -1. */
    long predictCase(HCExample &example, HCPredictionRWGOrderedVector &predictions, long whyLdsId,
                     unsigned long exampleNumber);
    /* Maps the LDS to the explanation columns and empties it; 0 or -1. */
    long createWhyLds(long ldsId);
    long initEvaluationResultId(unsigned char flags);
    long exEvaluation(HCExample &in, HCExample &out, short *outcome, short *expectedIndex, unsigned char flags,
                      int alternateScoring);

    /* ---- study level ---- */
    virtual long merge(HCModel *other, RWCString name);
    virtual long isIncluded(HCModel *other, int &included);

    /* Maps an example to criteria (addMissing bit 0: add unknown ones).
     * Unknown values are skipped: every known criterion reaches the
     * arrays. 0 or -1. */
    long mapExToCriteria(HCExample &example, int addMissing, HCCriteriaSet set);
    const uint32_t *getInputCriteria() const { return input_; }
    const uint32_t *getOutputCriteria() const { return output_; }

protected:
    HCModel();

private:
    void cleanUp();
    void freeArrays();
    void aquireModelName();
    int findInFieldsMap(long fieldId, unsigned long &index) const;
    /* A value of e.memo the engine does not know, looked up as its text
     * in the other encoding (UTF-8, code page 1252): its criterion into
     * *id and the look-up's result into r when known. 0, or -1 when the
     * look-up fails. */
    long lookUpInOtherEncoding(HCPlxFieldMap &e, uint32_t *id, long &r);
    int findInFieldsUsage(long fieldId, unsigned long &index) const;
    long getTopicId(unsigned long engineFieldId) const;
    long getCriterionId(HCPlxFieldMap &entry, uint32_t *id, int addMissing);
    /* Opens the engine model for reading when it is closed: 0 or -1. */
    long openForQuery();
    /* 0 when the model has learnt; otherwise -1 with the reason recorded
     * (place 22). */
    long refuseUnlearnt();
    /* Grows a criteria array by one entry: 0 or -1 (recorded). */
    long growArray(uint32_t *&array, unsigned short &capacity);
    /* Appends id to array (count entries held) and terminates it. */
    long appendCriterion(uint32_t *&array, unsigned short &capacity, unsigned &count, uint32_t id);
    long labelOf(uint32_t criterion, int full, RWCString &label);
    HCTopic *topicOrStudyTopic();
    /* The engine's prediction run, its last error cleared first. */
    int runEngine(uint32_t expected);
    /* Rows of the explanation of one prediction; 0, or -1 when a row
     * cannot be added (recorded). */
    long explainPrediction(uint32_t predicted, const RWCString &label, HCExample &row,
                           HCLogicalDataSourceIterator &rows, unsigned long exampleNumber);
    void copyDescription(const HCModel &other);

    HCTopic *topic_ = nullptr;
    HCFidAndUsageRWGOrderedVector requested_{RW_DEFAULT_CAPACITY};
    HCPlxFieldMapRWGVector fieldMap_;
    int initialState_ = 1;
    /* Why the model last forgot what it learnt, when a mapped field
     * changed its type: the field's name, the type it was learnt as and
     * its new type (stored with the model; cleared by the next
     * forgetting). */
    RWCString forgotField_;
    int forgotLearnt_ = 0;
    int forgotNow_ = 0;
    /* The engine files are to go at the next save (the model forgot). */
    int filesToGo_ = 0;
    int syntheticOutput_ = 0;
    int namingMode_ = 1;
    double occurrence_ = 0.0;
    double discrimination_ = 0.0;
    HCModelHandle handle_ = nullptr;
    RWCString plxName_;
    uint32_t *input_ = nullptr;
    uint32_t *output_ = nullptr;
    unsigned short inputCapacity_ = 0;
    unsigned short outputCapacity_ = 0;
    long differentiationField_ = -1;
    long predictedValueField_ = -1;
    long expectedOutcomeField_ = -1;
    HCPredSetFieldRWGVector predictionSet_;
    long outputField_ = -1;
    HCEvalSetFieldRWGVector evaluationSet_;
};

#endif
