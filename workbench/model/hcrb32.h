/* hcrb32.h - the model engine's public interface.
 *
 * A model is the core module's agent-network file set (".pyx", ".ind",
 * ".lab", ".ip", named by a path prefix) plus a field table in ".mdt". The
 * engine keeps the fields of the data a model learns from, each with its
 * criteria (one agent per value), learns examples given as criteria ids
 * through the learning module, predicts output criteria from input
 * criteria through the learning module's consultation engine, lists the
 * relations the model learnt and ranks fields by them. Every id the engine
 * hands out (field, criterion, conjunction) is a 32-bit number.
 *
 * Criteria and their names. A criterion is an agent named by its field's
 * name, a blank and the value ("Age 30-40"); a criterion of an output field
 * has "o:" in front ("o:Income high"). The agent's parameter value (the
 * third 8-byte word of the core's hc_ioGetPxParam record) holds the id of
 * its engine field, so a criterion leads back to its field. The field
 * description gives the length of the field prefix of the names: the field
 * name's length + 1. The core holds names of at most 255 characters: a
 * criterion whose name would be longer is never found, and adding it is
 * refused (error HCRB_ERR_NAME_LENGTH); a field name longer than
 * HCRB_FIELD_NAME_MAX is refused the same way.
 *
 * Field table file ".mdt" (little-endian, written when a model opened for
 * learning is closed, read by every open):
 *
 *   OFFSET SIZE MEANING
 *   0      4    magic "HMDT"
 *   4      2    version, 1
 *   6      2    0
 *   8      4    field count n
 *   12     4    byte size of the whole file (must equal the file's size)
 *   16     -    n field records, each:
 *                 +0      4   field id (the fields are numbered 1..n in order)
 *                 +4      2   flags: bit 0 output field, no other bit set
 *                 +6      2   name length L, 1..HCRB_FIELD_NAME_MAX
 *                 +8      L   name (no NUL byte)
 *                 +8+L    4   criteria count k
 *                 +12+L   4k  criterion agent ids, each 1..the network's
 *                             highest agent id, each once
 *   The file ends right after the last record.
 * Anything else (short file, wrong magic or version, a count or a length
 * that runs past the end, bytes left over, a bad id) makes the open fail
 * with HCRB_ERR_CORRUPT and the offset of the fault in the error text.
 * Conjunction ids (sets of criteria) live as long as the open: they are
 * the numbers 1, 2, 3 ... in the order the sets were first asked for, the
 * number a user reads in a relation's "Conjunction" column.
 *
 * Learning. HCModelAddEx hands the output and the input criteria to the
 * learning module (hc_hmAddEx): each output criterion agent refines its
 * premise (Nez) and contribution (Cez) entries by co-occurrence. The
 * entries' weights are worked out again (hc_hmUpdateWeight) before the
 * next prediction, relation list or close. The occurrence threshold is the
 * learning module's (hc_hmSetOccThr: percent of an output's examples below
 * which an entry is not trusted); the discrimination threshold is the
 * model's (hc_hmSetDscThr). A model opened for reading (mode 5) never
 * writes its files: thresholds set then hold until it is closed.
 *
 * Prediction (HCPredictRun). A fresh consultation: every agent's run-time
 * state is cleared, the full evaluation is chosen, and each input
 * criterion is validated (the learning module's action 4). The prediction
 * table then holds one entry per output criterion (in field order, then
 * criterion order): count = the output's score rounded to the nearest
 * integer, 0 when negative; state = the agent's state (4 validated). The
 * score is the agent's excitation, to which an output that some input
 * excited (excitation above 0) adds its prior term
 *     HCRB_PRIOR_SCALE x ln(k x n / N)
 * where n is the output's examples, N the examples of all k outputs of its
 * field that have any. The excitation adds, for every input seen with the
 * output, a weight that stands for how much likelier the input is with
 * this output than with the others, with no regard to how common the
 * output is; the prior term puts that back. With two outputs an input's
 * weight is 100 x r / (1 + r), r the likelihood ratio, so the difference
 * of two outputs' weights is about 50 ln r for r near 1: on the same scale
 * the outputs' prior odds n1 / n2 are worth 50 ln(n1 / n2), which the two
 * prior terms give. Outputs that are equally common get 0. Worked: 4 and 2
 * examples give 50 ln(8/6) = 14.38 and 50 ln(4/6) = -20.27. The
 * order slots are sorted best first: higher count, then higher excitation,
 * then the lower entry index. Differentiation of rank r = (count(r) -
 * count(r + 1)) / count(r) x 100 (0 when count(r) is 0; the last rank
 * against 0). Outcome: HCRB_OUTCOME_NONE when no entry scored (every count
 * 0); HCRB_OUTCOME_UNDET when the two best counts tie or the first
 * differentiation is below the discrimination threshold; otherwise, with an
 * expected criterion, HCRB_OUTCOME_SUCCESS when it is the best and
 * HCRB_OUTCOME_FAILURE when another is; without one NONE. Worked example:
 * counts 60, 30, 0 give differentiations 50, 100, 0; with a discrimination
 * threshold of 60 the outcome is UNDET.
 *
 * Relations (HCContextOpen, HCRelationGetNext). One relation per counted
 * entry (Nez and Cez) of every chosen output criterion, in entry order: the
 * input is the entry's first item; an entry of several items also gets a
 * conjunction id. occurrence = the entry's co-occurrence count; frequency
 * = occurrence / the output's examples x 100; impact = the entry's weight
 * (with normalising on: as a percentage of the output's largest weight);
 * differentiation = impact - the largest impact the same item set has for
 * another chosen output (0 when asked for none; a weight that is not a
 * number is never that largest). Flags: 0x2 required (a
 * premise entry), 0x4 irrelevant (frequency below the occurrence
 * threshold), 0x8 specific (no other output of the model has an entry with
 * the same items). A relation is given when its flags meet the kinds asked
 * for, or it has none of them and kind 1 is asked for.
 *
 * Field ranking (HCFieldRanking): how much knowing an input field's value
 * tells of the output, as a share of what there is to tell, less what
 * chance alone gives a field of as many values. For one output field the
 * model's counts make a table n(x, o): the examples of output criterion o
 * in which input criterion x was seen (the count of the entry of o's lists
 * that names x), with one more row x0 for o's examples in which the field
 * had none of its criteria. With N the sum of the table, H = -sum_o p(o)
 * ln p(o) the output's entropy and I = sum p(x, o) ln(p(x, o) / (p(x)
 * p(o))) the field's mutual information with it (natural logarithms, p the
 * counts over N, empty cells left out), the rank is
 *     100 x max(0, I - (k - 1)(c - 1) / (2N)) / H
 * where k and c are the numbers of non-empty rows and columns; 0 when H is
 * 0. (k - 1)(c - 1) / (2N) is the mutual information a field of k values
 * shows with c outputs by chance when the two are independent, so a field
 * of pure noise ranks about 0 however many values it has, while a field
 * whose value decides the output ranks near 100 however many it has: a
 * ranking by a sum over the values would grow with their number. With
 * several output fields the rank is the mean of the ranks against each.
 * Equal ranks keep the order in which the fields were asked for. Worked
 * example (six examples: outputs low, low, low, high, high, low against
 * Age young, young, young, old, old, old and Town paris, rome, paris,
 * paris, rome, rome): H = 0.6365; Age I = 0.3183, less 1/12, gives 36.91;
 * Town I = 0 gives 0.
 *
 * Results: 0 success, -1 failure with the last error set (HCErrorGetLast),
 * other values as given. The last error is kept per thread.
 */
#ifndef HCRB32_H
#define HCRB32_H

#include <stdint.h>

#include <vector>

#define HCRB_ERROR_TEXT_MAX 254

/* Engine error numbers. */
#define HCRB_ERR_ARGUMENT 1    /* null or bad argument, record size word wrong */
#define HCRB_ERR_NETWORK 2     /* the core or learning module failed */
#define HCRB_ERR_CORRUPT 3     /* the field table file is damaged */
#define HCRB_ERR_NAME_LENGTH 4 /* a name the core cannot hold */
#define HCRB_ERR_NOT_FOUND 5   /* unknown field, criterion or model */
#define HCRB_ERR_READ_ONLY 6   /* learning into a model opened for reading */
#define HCRB_ERR_MEMORY 7
#define HCRB_ERR_FILE 8        /* the field table file cannot be read or written */

/* What a look-up answers when the name or id is not there (no error set). */
#define HCRB_ABSENT 2

/* Open modes. */
#define HCRB_MODE_LEARN 2
#define HCRB_MODE_READ 5

/* Longest field name (room for "o:", the blank and one value character). */
#define HCRB_FIELD_NAME_MAX 251
/* Scale of an output's prior term in a prediction (see Prediction). */
#define HCRB_PRIOR_SCALE 50.0
/* Longest criterion name the core holds. */
#define HCRB_NAME_MAX 255

/* Outcomes of a prediction. */
#define HCRB_OUTCOME_FAILURE 0
#define HCRB_OUTCOME_NONE 1
#define HCRB_OUTCOME_UNDET 2
#define HCRB_OUTCOME_SUCCESS 3
#define HCRB_NO_INDEX 0xFFFF

/* Relation flags and kinds. */
#define HCRB_REL_OTHER 0x1
#define HCRB_REL_REQUIRED 0x2
#define HCRB_REL_IRRELEVANT 0x4
#define HCRB_REL_SPECIFIC 0x8

/* Info bit: the model is open for update. */
#define HCRB_INFO_UPDATE 0x2

struct HCFieldTable; /* the engine's, opaque */
struct HCContext;    /* a relation listing, opaque */

/* One entry of the prediction table. */
struct HCPredictionEntry {
    uint16_t reserved;
    uint16_t state;     /* the output criterion's agent state after the run */
    long count;         /* its score: excitation rounded, 0 when negative */
    const char *value;  /* points at label */
    char label[HCRB_NAME_MAX + 1]; /* the criterion's value label */
    uint32_t criterion; /* the criterion id */
};

/* Prediction table: one entry per output criterion of the model, kept up
 * to date while criteria are added. The caller may set the order slots
 * before a run; the run sorts them. */
struct HCPredictionTable {
    uint16_t outcome;
    uint16_t expectedIndex; /* entry of the expected criterion, HCRB_NO_INDEX */
    uint32_t outputCriteria;
    uint32_t entryCount;    /* = outputCriteria */
    HCPredictionEntry *entries;
    uint16_t *order;        /* entryCount slots, entry indexes best first */
};

/* Model record: what an open model shows its caller. */
struct HCModelRecord {
    uint32_t size;
    HCFieldTable *fields;       /* for the hc_dt calls */
    HCPredictionTable *prediction;
};
typedef HCModelRecord *HCModelHandle;

/* Records handed in and out; the caller sets size to sizeof the record. */
struct HCModelInfo {
    uint16_t size;
    uint16_t reserved;
    uint8_t flags; /* HCRB_INFO_UPDATE */
    uint8_t spare[3];
    double occurrence;     /* occurrence threshold */
    double discrimination; /* discrimination threshold */
    uint8_t tail[8];
};
struct HCFieldDefinition {
    uint16_t size;
    uint16_t output; /* 1 for an output field */
    uint16_t zero[2];
    uint32_t id;     /* out: the new field's id */
    const char *name;
    uint8_t tail[8];
};
struct HCFieldDescription {
    uint16_t size;
    uint16_t reserved;
    uint16_t prefixLength; /* field name length + 1 */
    uint16_t reserved2;
    uint32_t reserved3;
    uint32_t output;        /* 1 for an output field */
    uint32_t criteriaCount;
};
struct HCPredictionRecord {
    uint16_t size;
    uint16_t reserved;
    uint8_t flag; /* 1 when the criterion was validated (state 4) */
    uint8_t spare[3];
    uint32_t criterion;
    uint32_t reserved2;
    double score;
    double differentiation;
};
struct HCRelationRecord {
    uint16_t size;
    uint16_t flags;       /* HCRB_REL_ */
    uint32_t input;       /* first item's criterion id */
    uint32_t conjunction; /* 0 for a single item */
    uint32_t output;
    double impact;
    double frequency;
    double differentiation;
    int32_t occurrence;
    uint32_t reserved;
};

/* ---- models ---- */
/* Creates an empty model (its network and field table); an existing one
 * is replaced. */
int HCModelCreate(const char *name);
/* Opens a model: mode HCRB_MODE_LEARN or HCRB_MODE_READ; text and reserved
 * are not used. */
int HCModelOpen(HCModelHandle *out, const char *name, const char *text, int reserved, unsigned short mode);
/* Closes a model; a model opened for learning writes its files. The handle
 * is freed even when writing fails (-1). */
int HCModelClose(HCModelHandle model);
int HCModelGetInfo(HCModelHandle model, HCModelInfo *info);
/* Thresholds; the occurrence threshold needs a model with outputs. */
int HCModelSetOccurr(HCModelHandle model, double value);
int HCModelSetDiscrim(HCModelHandle model, double value);
/* Folds the model source into target (both closed): agents matched by
 * name, counts added, fields and criteria taken over. A source whose field
 * table puts a criterion under another field than the target's fails with
 * HCRB_ERR_CORRUPT and writes nothing. */
int HCModelMerge(const char *target, const char *source, int reserved);

/* ---- fields and criteria ---- */
/* 0 with the id when the field exists; 2 when not (id 0); -1. */
int HCFieldGetId(HCModelHandle model, const char *name, uint32_t *id);
/* Adds a field (an existing one of that name keeps its id); 0 or -1. */
int HCFieldAdd(HCModelHandle model, HCFieldDefinition *definition);
/* 0 with the id when the criterion exists; 2 when not (id 0); -1. */
int HCCriteriaGetId(HCModelHandle model, uint32_t fieldId, const char *value, uint32_t *id);
/* 0 with the criterion's id (made when missing); -1. */
int HCCriteriaAdd(HCModelHandle model, uint32_t fieldId, const char *value, uint32_t *id);

/* ---- criteria in the network ----
 * What the network holds of a criterion's agent, by its id (any agent id
 * of the model is taken: the items of an entry are agents too). An id the
 * network does not hold fails with HCRB_ERR_NETWORK. */
/* 0 with the id of the agent of exactly that name (nothing put in front);
 * 2 when there is none or the name is longer than HCRB_NAME_MAX (id 0, no
 * error kept); -1. */
int HCCriterionFind(HCModelHandle model, const char *name, uint32_t *id);
/* The agent's whole name ("o:Income high") with its terminating zero;
 * -1 (HCRB_ERR_ARGUMENT) when it needs more than size bytes. */
int HCCriterionGetName(HCModelHandle model, uint32_t id, char *buffer, uint32_t size);
/* The engine field the agent belongs to (its parameter value); 2 when it
 * belongs to none (field 0); -1. */
int HCCriterionGetField(HCModelHandle model, uint32_t id, uint32_t *field);
/* The number of examples the agent was seen in (learnt occurrences). */
int HCCriterionGetOccurrence(HCModelHandle model, uint32_t id, int32_t *count);
/* The agent's run-time state after the last prediction (4 validated). */
int HCCriterionGetState(HCModelHandle model, uint32_t id, int16_t *state);
/* 0 when the engine knows that the agent has had no state since the last
 * run began (its state is then 0: a caller asking many agents need not
 * load their records), 1 when it may have one. */
int HCCriterionMayHaveState(HCModelHandle model, uint32_t id);

/* Lists of an output criterion: its premise entries (Nez) and its
 * contribution entries (Cez). */
#define HCRB_LIST_PREMISE 1
#define HCRB_LIST_CONTRIBUTION 2
/* One element of a list entry as the network keeps it: one per item
 * (value the item's agent id), then an operator element and a closing one.
 * Kinds of the elements: */
#define HCRB_ITEM_END 1                 /* the closing element */
#define HCRB_ITEM_NEXT 2                /* an item after the first */
#define HCRB_ITEM_NEXT_NOT 3            /* the same, negated */
#define HCRB_ITEM_FIRST_NOT 6           /* the first item, negated */
#define HCRB_ITEM_FIRST_PREMISE 22      /* the first item of a premise entry */
#define HCRB_ITEM_FIRST_CONTRIBUTION 23 /* the first item of a contribution entry */
struct HCEntryItem {
    int32_t kind;
    uint32_t value;
};
/* The number of entries of a list of the agent. */
int HCCriterionGetEntryCount(HCModelHandle model, uint32_t id, int list, uint32_t *count);
/* Entry index (from 0) of a list: *length = its items + 2 elements, copied
 * into items when capacity holds them all; -1 (HCRB_ERR_ARGUMENT) when it
 * does not, with *length set. Null items asks for the length alone. */
int HCCriterionGetEntry(HCModelHandle model, uint32_t id, int list, uint32_t index, HCEntryItem *items,
                        uint32_t capacity, uint32_t *length);
/* The k-th counted entry (from 0) of a list: its weight and co-occurrence
 * count; -1 when the list has no such entry. */
int HCCriterionGetEntryCounts(HCModelHandle model, uint32_t id, int list, uint32_t k, double *weight,
                              int32_t *coCount);
/* Every entry of a list in one read, for a caller that goes through the
 * whole list: entry index j's elements (what HCCriterionGetEntry gives) are
 * items[entries[j].first ..], entries[j].length of them; entries[j].counted
 * says whether the list has a j-th counted entry, and weight and coCount
 * are then what HCCriterionGetEntryCounts gives for k = j. 0; 1 when the
 * agent's record does not hold its lists whole (nothing given: the
 * one-entry calls serve); -1 on failure. */
struct HCEntryRead {
    uint32_t first;
    uint32_t length;
    int counted;
    double weight;
    int32_t coCount;
};
int HCCriterionReadEntries(HCModelHandle model, uint32_t id, int list, std::vector<HCEntryRead> &entries,
                           std::vector<HCEntryItem> &items);

/* ---- learning and prediction ---- */
/* Learns one example; both lists end with 0. */
int HCModelAddEx(HCModelHandle model, const uint32_t *outputs, const uint32_t *inputs);
/* Runs a prediction from the inputs (0-terminated); expected is the
 * expected output criterion or 0. The table's order is cleared first (each
 * entry in its own place, no expected entry): a run that fails leaves it
 * so. */
int HCPredictRun(HCModelHandle model, const uint32_t *inputs, uint32_t expected);
/* The next prediction of the last run, best first: 0, 2 at the end, -1. */
int HCPredictGetNext(HCModelHandle model, HCPredictionRecord *prediction);
/* Ranks the fields ids[0..count-1]: ranks filled and both arrays sorted,
 * best first. */
int HCFieldRanking(HCModelHandle model, uint32_t *ids, uint32_t count, double *ranks);

/* ---- relations ---- */
/* outputs: 0-terminated output criteria (null: every output criterion);
 * inputs: 0-terminated criteria a relation must name (null: any); kinds:
 * HCRB_REL_ bits; noDifferentiation 1 leaves the differentiation 0. */
int HCContextOpen(HCContext **out, HCModelHandle model, const uint32_t *outputs, const uint32_t *inputs,
                  unsigned kinds, int noDifferentiation);
int HCContextSetNormalizeMode(HCContext *context, int normalize);
int HCRelationGetNext(HCContext *context, HCRelationRecord *relation);
int HCContextClose(HCContext *context);

/* ---- field table ---- */
/* id 0 asks for the first field; 0 with the next id while one follows, 2
 * after the last, -1. */
int hc_dtFieldGetNextId(HCFieldTable *table, uint32_t *id);
int hc_dtFieldGetDef(HCFieldTable *table, uint32_t id, HCFieldDescription *description);
/* Copies at most capacity criterion ids; count is the field's number of
 * criteria (-1 when they do not all fit). */
int hc_dtFieldGetCriteriaList(HCFieldTable *table, uint32_t id, uint32_t *ids, uint32_t capacity,
                              uint32_t *count);
/* The id of the set of count criteria (ids ends with 0 or after count);
 * the same set in any order gives the same id. */
int hc_dtConjunctionGetId(HCFieldTable *table, const uint32_t *ids, uint32_t count, uint32_t *id);
/* The criteria of conjunction id (as hc_dtConjunctionGetId made it during
 * this open), in ascending id order: count is their number; at most
 * capacity ids are copied, and when they do not all fit the answer is -1
 * (HCRB_ERR_ARGUMENT) with count set. An id not made during this open
 * fails with HCRB_ERR_NOT_FOUND (count 0). */
int hc_dtConjunctionGetItems(HCFieldTable *table, uint32_t id, uint32_t *ids, uint32_t capacity, uint32_t *count);

/* ---- last error ---- */
/* Copies the calling thread's last error's text into buffer (at most size
 * - 1 characters and a terminating zero, never more than
 * HCRB_ERROR_TEXT_MAX) and its number into *number. Returns 0 when an error
 * was delivered; 1 when the engine holds none (buffer becomes "" and
 * *number 0); -1 when buffer or number is null or size is not positive
 * (nothing written). */
int HCErrorGetLast(char *buffer, int size, unsigned short *number);

/* Records a failure of an engine operation on the calling thread: the
 * number and the text (null for none; cut to HCRB_ERROR_TEXT_MAX
 * characters). */
void hcrb_SetLastError(unsigned short number, const char *text);
/* Forgets the calling thread's last error. */
void hcrb_ResetLastError(void);

#endif
