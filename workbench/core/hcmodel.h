/* hcmodel.h - the records of an open agent-network model shared by the core
 * module's files: the label record, the model summary kept as label 0 and the
 * model handle that owns the open file set.
 *
 * The handle is filled in by the modules that own its parts (name index,
 * label file, agent store, model operations); each of them reads and writes
 * only its own fields. Modules built later add their fields here, in the
 * order the handle keeps them.
 */
#ifndef HCMODEL_H
#define HCMODEL_H

#include <stddef.h>
#include <stdint.h>

struct RawFile;
struct BlockStore;
struct BTreeIndex;

/* Label record: 280 bytes, little-endian; record n at byte n x 280 of ".lab".
 *
 *   OFFSET SIZE MEANING
 *   0      256  name, NUL-terminated, at most 255 characters
 *   256    4    pxId: the agent that this name names
 *   260    4    mainLabel: label of the agent's main name
 *   264    4    nextLabel: next synonym (0 ends); in a free label the next free
 *                label; in record 0 the head of the free-label chain
 *   268    4    labelKind: 19 definition, 28 named by a list, 30 agent creation
 *   272    8    not used
 */
#define HC_LABEL_SIZE 280
#define HC_NAME_LEN 256
#define HC_LABEL_TABLE_SLOTS 143 /* slot 0 summary, 1..141 labels, 142 cache */
#define HC_LABEL_TABLE_MAX 141   /* highest label kept in the table */
#define HC_LABEL_CACHE_SLOT 142
struct LabelRecord {
    char name[HC_NAME_LEN];
    int32_t pxId;
    int32_t mainLabel;
    int32_t nextLabel;
    int32_t labelKind;
    uint8_t unused[8];
};
static_assert(sizeof(LabelRecord) == HC_LABEL_SIZE, "LabelRecord layout");
static_assert(offsetof(LabelRecord, nextLabel) == 264, "LabelRecord layout");

/* Model summary, bytes 0 to 79 of label record 0 (little-endian).
 *
 *   OFFSET SIZE MEANING
 *   0      4    maxPxId
 *   4      4    pxCount
 *   8      4    outputCount
 *   12     4    exampleCount
 *   16     4    maxLabel
 *   20     4    childLinks
 *   24     4    ipCount
 *   28     1    statusByte
 *   29     1    sizeWarning
 *   30     2    not used
 *   32     4    nezThreshold
 *   36     4    sysOutId
 *   40     8    occThreshold (f64)
 *   48     8    excThreshold (f64)
 *   56     8    discrimination threshold (f64)
 *   64     4    not used here
 *   68     4    maxPxSize
 *   72     4    memory budget 1
 *   76     4    memory budget 2
 */
#define HC_SUMMARY_SIZE 80
struct ModelSummary {
    int32_t maxPxId;
    int32_t pxCount;
    int32_t outputCount;
    int32_t exampleCount;
    int32_t maxLabel;
    int32_t childLinks;
    int32_t ipCount;
    uint8_t statusByte;
    uint8_t sizeWarning;
    uint8_t pad30[2];
    int32_t nezThreshold;
    int32_t sysOutId;
    double occThreshold;
    double excThreshold;
    double dscThreshold;
    int32_t unused64;
    int32_t maxPxSize;
    int32_t memoryBudget1;
    int32_t memoryBudget2;
};
static_assert(sizeof(ModelSummary) == HC_SUMMARY_SIZE, "ModelSummary layout");

/* Summary <-> label record 0 (bytes 0 to 79; the rest of the record, with the
 * free-label head at 264, is left as it is). */
void hc_SummaryFromLabel(const LabelRecord *record0, ModelSummary *out);
void hc_SummaryToLabel(const ModelSummary *summary, LabelRecord *record0);

/* Element of the arrays that searches and list accessors fill; kind 1 ends. */
struct ValueTriple {
    int32_t kind;
    void *model;
    int32_t value;
};

#define HC_PATH_LEN 260
#define HC_MSG_TEXT_LEN 3000

/* The open model. Allocated zeroed with its label table; fields in order. */
struct ModelHandle {
    char basePath[HC_PATH_LEN];
    char scratchPath[HC_PATH_LEN];
    BTreeIndex *nameIndex; /* ".ind" */
    RawFile *labFile;      /* ".lab" */
    BlockStore *store;     /* ".pyx" */
    RawFile *ipFile;       /* ".ip" */
    RawFile *workFiles[3]; /* compilation work files of the learning module */
    int32_t maxPxId;
    int32_t pxCount;
    int32_t maxLabel;
    int32_t ipCount;
    int32_t childLinks;
    int32_t exampleCount;
    int32_t outputCount;
    int32_t nezThreshold;
    int32_t cachedLabel; /* label held in table slot 142 */
    int32_t curPxId;
    double minModulation;
    void *curPx;
    double excThreshold;
    LabelRecord *labels; /* HC_LABEL_TABLE_SLOTS records */
    LabelRecord workLabel;
    char msgText[HC_MSG_TEXT_LEN];
    int16_t storeResident;
    int16_t pxHeadSize;
    int16_t entryHeadSize;
    int16_t itemSize;
    int16_t childItemSize;
    int16_t optSynonymAsName;
    int16_t catCount;
    int16_t marginBase;
    int16_t spare16;
    uint8_t statusByte;
    uint8_t optParam17;
    uint8_t optParam18;
    uint8_t optParam16;
    uint8_t optParam15;
    uint8_t optByte1;
    uint8_t optByte2;
    uint8_t newPxMade;
    uint8_t editEnabled;
    uint8_t kindByte;
    uint8_t layout; /* 11 normal, 10 large, 12 being created */
    uint8_t optParam49;
    void *hMainWnd;
    void *hostValue;
    void *hFuncArray;
    int32_t hFuncCount;
    double occThreshold;
    int32_t sysOutId;
};

#endif
