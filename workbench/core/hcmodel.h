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
/* The summary's maxPxSize alone, read from and written into record 0 (the
 * agent store checks it at every hand-back). */
int32_t hc_SummaryMaxPxSize(const LabelRecord *record0);
void hc_SummarySetMaxPxSize(LabelRecord *record0, int32_t size);

/* Element of the arrays that searches and list accessors fill; kind 1 ends. */
struct ValueTriple {
    int32_t kind;
    void *model;
    int32_t value;
};

/* Agent record, little-endian; written raw into the agent file up to
 * varOffset, so its layout is a file format. The head is the model's
 * pxHeadSize bytes (128 normal, 200 large); the parts follow it in this
 * order: presentation text (padded to a multiple of 4), Nez list, Cez list,
 * child list, variable part.
 *
 *   OFFSET SIZE MEANING
 *   0      1    headMark (128 in a new record)
 *   1      1    recordCode (100 in a new record)
 *   2      1    type: 1 generic concept, 2 instance of one
 *   3      1    gcNumber: number of a generic concept (0 none)
 *   4      4    id
 *   8      4    label: label number of the main name
 *   12     4    gcId: generic concept of a type-2 agent
 *   16     4    occurrences
 *   20     4    examples
 *   24     8    exThreshold (f64)
 *   32     8    value (f64)
 *   40     16   the learning module's
 *   56     4    nezCount        60  4  cezCount      64  4  childCount
 *   68     4    nezItemCount    72  4  cezItemCount
 *   76     4    presOffset      80  4  ipId (record of ".ip", 0 none)
 *   84     4    nezOffset       88  4  cezOffset     92  4  childOffset
 *   96     4    flag4, flag5, flag6, flag7
 *   100    3    flag1, flag2, flag3
 *   103    1    presLength
 *   104    1    not used
 *   105    1    namesDone (19 once names were updated)
 *   106    1    childrenDone (24 once a child list was compiled)
 *   107    1    not used
 *   108    4    allocSize: bytes allocated in memory
 *   112    4    usedSize: bytes in use
 *   116    4    varOffset: start of the variable part; the bytes before it
 *                are what the store writes
 *   120    4    mergeSourceId (transient, the merge's)
 *   124    4    not used
 */
#define HC_PX_HEAD_SIZE 128
#define HC_PX_HEAD_SIZE_LARGE 200
struct PxRecord {
    uint8_t headMark;
    uint8_t recordCode;
    uint8_t type;
    uint8_t gcNumber;
    int32_t id;
    int32_t label;
    int32_t gcId;
    int32_t occurrences;
    int32_t examples;
    double exThreshold;
    double value;
    uint8_t learnArea[16];
    int32_t nezCount;
    int32_t cezCount;
    int32_t childCount;
    int32_t nezItemCount;
    int32_t cezItemCount;
    int32_t presOffset;
    int32_t ipId;
    int32_t nezOffset;
    int32_t cezOffset;
    int32_t childOffset;
    uint8_t flag4;
    uint8_t flag5;
    uint8_t flag6;
    uint8_t flag7;
    uint8_t flag1;
    uint8_t flag2;
    uint8_t flag3;
    uint8_t presLength;
    uint8_t spare104;
    uint8_t namesDone;
    uint8_t childrenDone;
    uint8_t spare107;
    int32_t allocSize;
    int32_t usedSize;
    int32_t varOffset;
    int32_t mergeSourceId;
    int32_t spare124;
};
static_assert(sizeof(PxRecord) == HC_PX_HEAD_SIZE, "PxRecord layout");
static_assert(offsetof(PxRecord, nezCount) == 56, "PxRecord layout");
static_assert(offsetof(PxRecord, flag4) == 96, "PxRecord layout");
static_assert(offsetof(PxRecord, allocSize) == 108, "PxRecord layout");

/* Head of one Nez or Cez entry (16 bytes in both layouts), followed by
 * itemCount PxItem records.
 *
 *   OFFSET SIZE MEANING
 *   0      1    headLength (16)
 *   1      1    listKind: 22 Nez, 23 Cez
 *   2      2    itemCount
 *   4      1    not used
 *   5      1    entryKind: 7 "->", 8 ":>", 9 "=>" (other kinds no operator)
 *   6      1    not used
 *   7      1    entryState: 2 and 4 are left out of the counted entries
 *   8      4    coCount (value of an operator entry of kind 8 or 9)
 *   12     4    weight (f32)
 */
#define HC_PX_ENTRY_HEAD 16
#define HC_PX_ITEM_SIZE 8
#define HC_PX_CHILD_SIZE 8
#define HC_PX_NEZ 22
#define HC_PX_CEZ 23
struct PxListEntry {
    uint8_t headLength;
    uint8_t listKind;
    uint16_t itemCount;
    uint8_t spare4;
    uint8_t entryKind;
    uint8_t spare6;
    uint8_t entryState;
    int32_t coCount;
    float weight;
};
static_assert(sizeof(PxListEntry) == HC_PX_ENTRY_HEAD, "PxListEntry layout");

/* Item of an entry: itemLength (8), itemKind (3 and 6 negated), itemCode,
 * itemMark, agent id. A child item is the agent id and a word of the
 * learning module. */
struct PxItem {
    uint8_t itemLength;
    uint8_t itemKind;
    uint8_t itemCode;
    uint8_t itemMark;
    int32_t agentId;
};
static_assert(sizeof(PxItem) == HC_PX_ITEM_SIZE, "PxItem layout");
struct PxChild {
    int32_t agentId;
    int32_t learnWord;
};
static_assert(sizeof(PxChild) == HC_PX_CHILD_SIZE, "PxChild layout");

/* Run-time variable part at varOffset (the learning module's fields).
 *
 *   OFFSET SIZE MEANING
 *   8      8    pxExcThreshold (f64)
 *   16     8    validationMargin (f64)
 *   24     8    100.0 initially (f64)
 *   32     8    modulation, the reliability (f64, 100.0 initially)
 *   40     8    nezWeight (f64)
 *   48     8    excitation (f64)
 *   56     1    nezState (i8)
 *   58     1    asked        59  1  actionMark
 *   60     1    1 initially (internal-process source in use)
 *   61     1    evaluating   63  1  notifying
 *   64     1    ipPending    65  1  autoValidated
 *   66     1    pxState (i8)
 *   72     -    large layout: per Nez then Cez entry, in list order, 8
 *                bytes (f32 weight or contribution at +0, the entry state
 *                byte at +4, which also makes the weight replace the entry's
 *                weight in the list accessors when not 0), followed by 2
 *                bytes per item of that entry (the item state in the second
 *                byte); then 2 bytes per child
 */
#define HC_VAR_PX_EXC_THRESHOLD 8
#define HC_VAR_VALIDATION_MARGIN 16
#define HC_VAR_INITIAL_100 24
#define HC_VAR_MODULATION 32
#define HC_VAR_NEZ_WEIGHT 40
#define HC_VAR_EXCITATION 48
#define HC_VAR_NEZ_STATE 56
#define HC_VAR_ASKED 58
#define HC_VAR_ACTION_MARK 59
#define HC_VAR_IP_IN_USE 60
#define HC_VAR_EVALUATING 61
#define HC_VAR_NOTIFYING 63
#define HC_VAR_IP_PENDING 64
#define HC_VAR_AUTO_VALIDATED 65
#define HC_VAR_PX_STATE 66
#define HC_VAR_ENTRY_STATES 72
#define HC_VAR_HEAD 72
#define HC_VAR_ENTRY_SIZE 8
#define HC_VAR_ITEM_SIZE 2
#define HC_VAR_ITEM_STATE 1 /* byte of an item's slot holding its state */

/* Layout values of ModelHandle.layout. */
#define HC_LAYOUT_LARGE 10
#define HC_LAYOUT_NORMAL 11
#define HC_LAYOUT_CREATING 12

#define HC_PATH_LEN 260
#define HC_MSG_TEXT_LEN 3000

/* The open model. Allocated zeroed with its label table; fields in order. */
struct PxIndex;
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
    uint8_t inPropagation; /* the consultation engine's: 1 once a change was passed to a child */
    void *hMainWnd;
    void *hostValue;
    void *hFuncArray;
    int32_t hFuncCount;
    double occThreshold;
    int32_t sysOutId;
    struct PxIndex *pxIndex; /* the consultation's entry index (hcpxindex.h), made on first use */
};

#endif
