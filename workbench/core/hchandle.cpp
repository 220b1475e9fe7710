/* hchandle.cpp - owns the model handle: its allocation with the label table
 * and initial values, the file set's create, open and close, sessions, the
 * compilation's file set, model parameters, thresholds and memory budgets of
 * the summary, the host's values, the reinitialisation of variable parts and
 * the search over main names. The agent store, the index and the label file
 * are their own modules (hcstore.h, hcbtree.h, hclabel.h); the summary's
 * layout is in hcmodel.h.
 */
#include "hchandle.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "hcbtree.h"
#include "hcerror.h"
#include "hclabel.h"
#include "hcmem.h"
#include "hcpxindex.h"
#include "hcstore.h"
#include "sys_deps.h"

namespace {

// Access flags for the set's files: open calls pick one of the first two by the update flag, and
// createSet uses the third, 1 | 32 = 33.
constexpr uint32_t kOpenRead = SYS_DEPS_FIO_READ;                         /* 8 */
constexpr uint32_t kOpenUpdate = SYS_DEPS_FIO_WRITE;                      /* 32 */
constexpr uint32_t kCreateFlags = SYS_DEPS_FIO_CREATE | SYS_DEPS_FIO_WRITE; /* 33 */

// Starts an error. Returning -1 lets a caller write "return fail(...)" or "rc = fail(...)" in one
// step. The record keeps a text for code 56 alone, so a path passed with code 6 does not stay in
// it.
short fail(const ModelHandle *model, long code, long callId, long detail, const char *text = nullptr)
{
    hc_SetErrorCode(0, model, code, callId, detail, text);
    return -1;
}

// Used when the callee has recorded the failure itself. This adds the caller's call id and leaves
// the first code in place, so do not use it for a failure nobody has recorded.
short passOn(const ModelHandle *model, long callId)
{
    hc_SetErrorCall(0, model, callId);
    return -1;
}

/* base + ext into out (SYS_DEPS_MAX_PATH bytes); false when too long. */
bool joinPath(char *out, const char *base, const char *ext)
{
    // snprintf returns the length the full path needs, so a result equal to SYS_DEPS_MAX_PATH or
    // more means it was cut. The buffer is NUL-terminated even then, which is why callers may
    // still hand it to fail as text.
    int n = snprintf(out, SYS_DEPS_MAX_PATH, "%s%s", base, ext);
    return n > 0 && n < SYS_DEPS_MAX_PATH;
}

// These sizes must agree with the layout the store is opened with, so set them together with
// m->layout.
void setLayoutSizes(ModelHandle *m, bool large)
{
    m->pxHeadSize = large ? 200 : 128;
    m->entryHeadSize = large ? 24 : 16;
    m->itemSize = large ? 10 : 8;
    m->childItemSize = large ? 10 : 8;
}

void setScratchPath(ModelHandle *m, const char *basePath, const char *scratchBase)
{
    // Without a scratch base the scratch file sits beside the set: base "dir/m" gives "dir/m.es".
    snprintf(m->scratchPath, sizeof m->scratchPath, "%s.es", scratchBase != nullptr ? scratchBase : basePath);
}

/* Closes whatever of the file set is open; failures are not recorded. */
void closeOpened(ModelHandle *m)
{
    // Each pointer is tested, so this works on a set that was opened only in part. It is the
    // clean-up for failed opens and creates; the error that led here is already recorded.
    for (RawFile *&f : m->workFiles)
        if (f != nullptr) {
            sys_deps_fio_Close(f);
            f = nullptr;
        }
    if (m->ipFile != nullptr)
        sys_deps_fio_Close(m->ipFile);
    if (m->nameIndex != nullptr)
        btree_close(m->nameIndex);
    // The store is closed without a model here, unlike in hc_hmModelClose, because the handle is
    // being given up or was never completed.
    if (m->store != nullptr)
        pb_CloseStore(m->store, nullptr);
    if (m->labFile != nullptr)
        sys_deps_fio_Close(m->labFile);
    // Cleared so that a later close of the same handle does not close these a second time; after
    // create_files fails, the caller still owns the handle.
    m->ipFile = m->labFile = nullptr;
    m->nameIndex = nullptr;
    m->store = nullptr;
}

/* Resident ids of the compilation: half the physical memory in 2,048-byte
 * blocks, from 61 to 1,500. */
int compilationResident()
{
    // sysconf gives -1 when it cannot tell; blocks is then 0 and the clamp raises it to the lower
    // limit. The product is taken in long long so that it does not overflow a 32-bit long. With
    // 4,096,000 bytes the result is 1,000; from 6,144,000 bytes on it stays at 1,500.
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    long long blocks = pages > 0 && pageSize > 0 ? (long long)pages * pageSize / 2 / PB_BLOCK_SIZE : 0;
    return (int)std::clamp<long long>(blocks, HM_SESSION_RESIDENT, HM_SESSION_SLOTS);
}

/* Creates ".ip", ".ind", ".lab" and the store of a new model. */
short createSet(ModelHandle *m, const char *basePath, long callId, int resident)
{
    // Stops at the first failure and leaves what is already open in the handle; the caller must
    // then run closeOpened. callId is the exported function's id, so the error names the call the
    // user made.
    char path[SYS_DEPS_MAX_PATH];
    if (!joinPath(path, basePath, ".ip") || sys_deps_fio_Create(&m->ipFile, path, kCreateFlags) != 0)
        return fail(m, HC_ERR_OPEN, callId, 2, path);
    if (!joinPath(path, basePath, ".ind") || btree_create(&m->nameIndex, path) != 0)
        return passOn(m, callId);
    if (!joinPath(path, basePath, ".lab") || sys_deps_fio_Create(&m->labFile, path, kCreateFlags) != 0)
        return fail(m, HC_ERR_OPEN, callId, 3, path);
    // A store being created gets no scratch path; the 0 before it stands where hc_hmModelOpen
    // passes !update.
    if (!joinPath(path, basePath, ".pyx") ||
        pb_OpenStore(&m->store, path, HM_CREATE_SLOTS, PB_BLOCK_SIZE, PB_LAYOUT_CREATE, resident, 0, nullptr) != 0)
        return passOn(m, callId);
    // The resident count fits 16 bits: callers pass either the fixed session value or one clamped
    // to 1,500.
    m->storeResident = (int16_t)resident;
    m->layout = PB_LAYOUT_CREATE;
    setLayoutSizes(m, false);
    snprintf(m->basePath, sizeof m->basePath, "%s", basePath);
    return 0;
}

/* The summary in label record 0 <-> the handle's counters. */
void summaryToHandle(ModelHandle *m)
{
    // The handle holds working copies of these fields. Once copied, the handle's values are the
    // current ones, and label record 0 is stale until handleToSummary writes them back.
    ModelSummary s;
    hc_SummaryFromLabel(&m->labels[0], &s);
    m->maxPxId = s.maxPxId;
    m->pxCount = s.pxCount;
    m->outputCount = s.outputCount;
    m->exampleCount = s.exampleCount;
    m->maxLabel = s.maxLabel;
    m->childLinks = s.childLinks;
    m->ipCount = s.ipCount;
    m->statusByte = s.statusByte;
    m->nezThreshold = s.nezThreshold;
    m->sysOutId = s.sysOutId;
    m->occThreshold = s.occThreshold;
    m->excThreshold = s.excThreshold;
}

void handleToSummary(ModelHandle *m)
{
    ModelSummary s;
    // The old summary is unpacked first because the handle mirrors only some of its fields. The
    // memory budgets, dscThreshold and maxPxSize live in the label record alone and would be lost
    // if s started empty.
    hc_SummaryFromLabel(&m->labels[0], &s);
    s.maxPxId = m->maxPxId;
    s.pxCount = m->pxCount;
    s.outputCount = m->outputCount;
    s.exampleCount = m->exampleCount;
    s.maxLabel = m->maxLabel;
    s.childLinks = m->childLinks;
    s.ipCount = m->ipCount;
    s.statusByte = m->statusByte;
    s.nezThreshold = m->nezThreshold;
    s.sysOutId = m->sysOutId;
    s.occThreshold = m->occThreshold;
    s.excThreshold = m->excThreshold;
    hc_SummaryToLabel(&s, &m->labels[0]);
}

/* True when the summary's counts cannot describe the store: a negative
 * count, more agents than ids, or a highest id that the store does not
 * hold. */
bool summaryOutOfStore(const ModelHandle *m)
{
    // Needs label record 0 read and the store open. For example, 12 agents with a highest id of 10
    // are refused, while 8 agents with a highest id of 10 pass, since ids may have gaps.
    ModelSummary s;
    hc_SummaryFromLabel(&m->labels[0], &s);
    return s.maxPxId < 0 || s.pxCount < 0 || s.maxLabel < 0 || s.ipCount < 0 || s.pxCount > s.maxPxId ||
           s.maxPxId > pb_HighestId(m->store);
}

// Shared answer to a null argument: code 16 with detail 0, whichever argument was null.
short nullModel(long callId) { return fail(nullptr, HC_ERR_NULL_ARG, callId, 0); }

/* The option byte of a parameter number; null for other numbers. */
uint8_t *optionByte(ModelHandle *m, int number)
{
    // setParam and getParam both go through this switch, so a new option byte added here can be
    // set and read at once.
    switch (number) {
    case 15:
        return &m->optParam15;
    case 16:
        return &m->optParam16;
    case 17:
        return &m->optParam17;
    case 18:
        return &m->optParam18;
    case 49:
        return &m->optParam49;
    default:
        return nullptr;
    }
}

/* 0 when set, 67 for a number that cannot be set. */
short setParam(ModelHandle *m, int number, short value)
{
    // The result is the positive code 67, not -1, and nothing is recorded; the hc_ wrappers turn
    // it into a recorded failure.
    if (number == HM_PARAM_SYNONYM_AS_NAME) {
        m->optSynonymAsName = value;
        return 0;
    }
    // The value is narrowed to one byte, so 300 would read back as 44.
    uint8_t *b = optionByte(m, number);
    if (b == nullptr)
        return HC_ERR_RANGE;
    *b = (uint8_t)value;
    return 0;
}

// On code 67 the caller's value is left untouched.
short getParam(ModelHandle *m, int number, short *value)
{
    if (number == HM_PARAM_SYNONYM_AS_NAME) {
        *value = m->optSynonymAsName;
        return 0;
    }
    // The status can be read here, but setParam has no matching branch for it.
    if (number == HM_PARAM_STATUS) {
        *value = m->statusByte;
        return 0;
    }
    uint8_t *b = optionByte(m, number);
    if (b == nullptr)
        return HC_ERR_RANGE;
    *value = *b;
    return 0;
}

} // namespace

void hm_SummaryFromHandle(ModelHandle *model)
{
    // Refreshes label record 0 in memory only; the label file is not written here. A null model or
    // a handle without labels is silently skipped.
    if (model != nullptr && model->labels != nullptr)
        handleToSummary(model);
}

// Makes a handle with default settings and an empty label table but no open files. On failure the
// output stays null and nothing remains allocated; detail 0 means the handle, 1 the label table.
short GetInitIdModel(int kind, ModelHandle **out)
{
    if (out == nullptr)
        return fail(nullptr, HC_ERR_NULL_ARG, HM_ID_INIT, 0);
    *out = nullptr;
    ModelHandle *m = (ModelHandle *)hcAlloc(sizeof(ModelHandle));
    if (m == nullptr)
        return fail(nullptr, HC_ERR_NO_MEMORY, HM_ID_INIT, 0);
    // The table is allocated once at full size, so the bulk reads and writes of labels on open and
    // close work on one block.
    m->labels = (LabelRecord *)hcAlloc((long)HC_LABEL_TABLE_SLOTS * (long)sizeof(LabelRecord));
    if (m->labels == nullptr) {
        hcFree(m);
        return fail(nullptr, HC_ERR_NO_MEMORY, HM_ID_INIT, 1);
    }
    m->nezThreshold = 50;
    m->excThreshold = 0.0;
    m->marginBase = 80;
    m->statusByte = 2;
    m->optParam17 = 0;
    m->optParam18 = 1;
    m->optParam16 = 1;
    m->optParam15 = 0;
    m->optByte1 = 1;
    m->optByte2 = 0;
    m->newPxMade = 0;
    m->editEnabled = 1;
    // Kinds 0 and 1 are kept as given; any other number is stored as HM_KIND_ANY.
    m->kindByte = (uint8_t)(kind == 1 || kind == 0 ? kind : HM_KIND_ANY);
    *out = m;
    return 0;
}

// Frees memory only. Files and the store must be closed first, because their pointers go with the
// handle. A null model gives -1 without an error record.
short is_FreeInitIdModel(ModelHandle *model)
{
    if (model == nullptr)
        return -1;
    if (model->labels != nullptr)
        hcFree(model->labels);
    // Must run before the handle is freed, since it reaches the index through the handle.
    hc_PxIndexFree(model);
    hcFree(model);
    return 0;
}

// Creates a new, empty file set and gives the caller the handle, to be ended with hc_hmModelClose.
// On failure the handle is closed and freed and the output is null, but files already created stay
// on disk.
short hc_hmModelCreate(ModelHandle **out, const char *basePath, const char *scratchBase)
{
    if (out == nullptr)
        return fail(nullptr, HC_ERR_NULL_ARG, HM_ID_CREATE, 0);
    *out = nullptr;
    if (basePath == nullptr)
        return fail(nullptr, HC_ERR_NULL_ARG, HM_ID_CREATE, 1);
    if (strlen(basePath) >= 256)
        return fail(nullptr, HC_ERR_PATH_TOO_LONG, HM_ID_CREATE, 0);
    ModelHandle *m = nullptr;
    if (GetInitIdModel(HM_KIND_ANY, &m) != 0)
        return passOn(nullptr, HM_ID_CREATE);
    setScratchPath(m, basePath, scratchBase);
    if (createSet(m, basePath, HM_ID_CREATE, HM_SESSION_RESIDENT) != 0) {
        closeOpened(m);
        is_FreeInitIdModel(m);
        return -1;
    }
    *out = m;
    return 0;
}

short hc_hmModelOpen(ModelHandle **out, const char *basePath, const char *scratchBase, int flags,
                     int cacheSlots, int residentCount)
{
    if (out == nullptr)
        return fail(nullptr, HC_ERR_NULL_ARG, HM_ID_OPEN, 0, "phModel NULL");
    *out = nullptr;
    if (basePath == nullptr)
        return fail(nullptr, HC_ERR_NULL_ARG, HM_ID_OPEN, 1, "szPath NULL");
    // The 4 leaves room for the longest extensions, such as ".pyx" or ".ind", and the >= leaves
    // room for the final NUL.
    if (strlen(basePath) + 4 >= HC_PATH_LEN)
        return fail(nullptr, HC_ERR_PATH_TOO_LONG, HM_ID_OPEN, 0, "long szPath ");
    // The upper limits are 65,535 slots and 32,767 residents; the latter is stored as int16_t
    // below. Detail 0 means too few slots, detail 1 any other bad value.
    if (cacheSlots <= 0 || residentCount <= 0 || cacheSlots > 0xFFFF || residentCount > 0x7FFF)
        return fail(nullptr, HC_ERR_RANGE, HM_ID_OPEN, cacheSlots <= 0 ? 0 : 1);
    char path[SYS_DEPS_MAX_PATH];
    /* Nothing is opened, let alone created, for a set without its agents. */
    joinPath(path, basePath, ".pyx");
    // sys_deps_fio_Exist answers 0 when the file is there.
    if (sys_deps_fio_Exist(path) != 0)
        return fail(nullptr, HC_ERR_CANNOT_CREATE, PB_ID_OPEN, 0, path);
    ModelHandle *m = nullptr;
    if (GetInitIdModel(HM_KIND_ANY, &m) != 0)
        return passOn(nullptr, HM_ID_OPEN);
    const bool update = (flags & HM_OPEN_UPDATE) != 0;
    const bool large = (flags & HM_OPEN_LARGE) != 0;
    const uint32_t access = update ? kOpenUpdate : kOpenRead;
    // From here on each step runs only while rc is 0, so the first failure skips the rest and
    // reaches the single clean-up below.
    short rc = 0;
    // closeOpened clears m->store, so this flag is what remembers that the store was opened and
    // that its scratch file may be deleted.
    bool storeOpened = false;
    if (!joinPath(path, basePath, ".ip") || sys_deps_fio_Open(&m->ipFile, path, access) != 0)
        rc = fail(m, HC_ERR_OPEN, HM_ID_OPEN, 1, path);
    if (rc == 0 && (!joinPath(path, basePath, ".ind") || btree_open(&m->nameIndex, path, access) != 0))
        rc = passOn(m, HM_ID_OPEN);
    if (rc == 0 && (!joinPath(path, basePath, ".lab") || sys_deps_fio_Open(&m->labFile, path, access) != 0))
        rc = fail(m, HC_ERR_OPEN, HM_ID_OPEN, 0, path);
    if (rc == 0) {
        // The scratch path and layout must be set before pb_OpenStore, which receives both.
        setScratchPath(m, basePath, scratchBase);
        setLayoutSizes(m, large);
        m->layout = large ? PB_LAYOUT_LARGE : PB_LAYOUT_NORMAL;
        m->storeResident = (int16_t)residentCount;
        joinPath(path, basePath, ".pyx");
        if (pb_OpenStore(&m->store, path, cacheSlots, PB_BLOCK_SIZE, m->layout, residentCount, !update,
                         m->scratchPath) != 0)
            rc = passOn(m, HM_ID_OPEN);
        else
            storeOpened = true;
    }
    if (rc == 0) {
        // Record 0 is read alone first, because its summary says how many labels follow.
        if (lire_dk_label(m, m->labels, 0, 1) != 0) {
            rc = fail(m, HC_ERR_READ, HM_ID_READ_SUMMARY, 0);
        } else if (summaryOutOfStore(m)) {
            // The counts are checked before they reach the handle, where later code uses them as
            // bounds.
            rc = fail(m, HC_ERR_TEXT, HM_ID_READ_SUMMARY, 2, "corrupt label file: summary counts");
        } else {
            summaryToHandle(m);
            // Keeps the read inside the label table. With maxLabel 3, records 1 to 3 go to
            // labels[1] to labels[3]; a model with more labels than HC_LABEL_TABLE_MAX has only
            // the first ones in memory, and cachedLabel tells how many.
            int32_t n = std::clamp<int32_t>(m->maxLabel, 0, HC_LABEL_TABLE_MAX);
            if (n > 0 && lire_dk_label(m, &m->labels[1], 1, n) != 0)
                rc = fail(m, HC_ERR_READ, HM_ID_READ_SUMMARY, 1);
            m->cachedLabel = n;
        }
    }
    if (rc != 0) {
        // Files are closed before the scratch file is deleted, and the handle is freed last
        // because scratchPath lies inside it.
        closeOpened(m);
        if (storeOpened && large)
            sys_deps_fio_Delete(m->scratchPath);
        is_FreeInitIdModel(m);
        return -1;
    }
    snprintf(m->basePath, sizeof m->basePath, "%s", basePath);
    *out = m;
    return 0;
}

// Goes through every step even after a failure and returns -1 if one failed. The handle is freed
// in either case, so the caller must not use or close it again.
short hc_hmModelClose(ModelHandle *model)
{
    if (model == nullptr)
        return nullModel(HM_ID_CLOSE);
    short rc = 0;
    // Brings the handle's counters into label record 0, which is written to the label file further
    // down.
    handleToSummary(model);
    if (model->workFiles[2] != nullptr)
        for (int i = 0; i < 3; i++)
            if (model->workFiles[i] != nullptr) {
                if (sys_deps_fio_Close(model->workFiles[i]) != 0)
                    rc = fail(model, HC_ERR_CLOSE, HM_ID_CLOSE, i);
                model->workFiles[i] = nullptr;
            }
    if (model->ipFile != nullptr && sys_deps_fio_Close(model->ipFile) != 0)
        rc = fail(model, HC_ERR_CLOSE, HM_ID_CLOSE, 3);
    model->ipFile = nullptr;
    if (model->nameIndex != nullptr && btree_close(model->nameIndex) != 0)
        rc = fail(model, HC_ERR_CLOSE, HM_ID_CLOSE, 4);
    model->nameIndex = nullptr;

    const bool created = model->layout == PB_LAYOUT_CREATE;
    if (model->store != nullptr && pb_CloseStore(model->store, model) != 0)
        rc = passOn(model, HM_ID_CLOSE);
    model->store = nullptr;
    // Stays 0 when there is no label file, so a set opened for reading only is closed without a
    // write.
    uint32_t labFlags = 0;
    if (model->labFile != nullptr)
        sys_deps_fio_AccessMode(model->labFile, &labFlags);
    const bool writeLabels = created || (labFlags & (SYS_DEPS_FIO_READWRITE | SYS_DEPS_FIO_WRITE)) != 0;
    ModelSummary sum;
    hc_SummaryFromLabel(&model->labels[0], &sum);
    // For a newly created model the agent count is taken from the highest id: with ids up to 120
    // the summary says 120. Otherwise the handle's own count is kept.
    sum.pxCount = created ? model->maxPxId : model->pxCount;
    hc_SummaryToLabel(&sum, &model->labels[0]);
    if (writeLabels && model->labFile != nullptr) {
        // The count includes the summary in record 0: maxLabel 3 writes four records, 0 to 3.
        // Beyond the table's limit only the records held in memory are written.
        int32_t count = model->maxLabel > HC_LABEL_TABLE_MAX - 1 ? HC_LABEL_TABLE_MAX + 1
                                                                   : std::max<int32_t>(model->maxLabel, 0) + 1;
        if (ecrire_dk_label(model, model->labels, 0, count) != 0)
            rc = fail(model, HC_ERR_LABEL_WRITE, HM_ID_CLOSE, created ? 0 : 1);
    }
    if (model->labFile != nullptr && sys_deps_fio_Close(model->labFile) != 0)
        rc = fail(model, HC_ERR_CLOSE, HM_ID_CLOSE, 5);
    model->labFile = nullptr;
    // Has to come after the store is closed and before the handle that holds the path is freed.
    if (model->scratchPath[0] != '\0')
        sys_deps_fio_Delete(model->scratchPath);
    is_FreeInitIdModel(model);
    return rc;
}

short hm_OpenSession(const char *basePath, ModelHandle **out)
{
    // Flags 15 here and 7 in hm_OpenSelSession differ only in the bit of value 8.
    return hc_hmModelOpen(out, basePath, nullptr, 15, HM_SESSION_SLOTS, HM_SESSION_RESIDENT);
}

short hm_OpenSelSession(const char *basePath, ModelHandle **out, int type)
{
    if (type == 1)
        return hm_OpenSession(basePath, out);
    if (type == 2)
        return hc_hmModelOpen(out, basePath, nullptr, 7, HM_SESSION_SLOTS, HM_SESSION_RESIDENT);
    // The other two types leave this to hc_hmModelOpen; here it is done directly so that the
    // caller gets null on every failure.
    if (out != nullptr)
        *out = nullptr;
    return fail(nullptr, HC_ERR_RANGE, HM_ID_OPEN, 3);
}

short hm_CloseSession(ModelHandle *model) { return hc_hmModelClose(model); }

// Gives an existing handle a new file set, with a resident count taken from physical memory. On
// failure the files are closed but the handle still belongs to the caller.
short create_files(ModelHandle *model, const char *basePath)
{
    if (model == nullptr || basePath == nullptr)
        return nullModel(HM_ID_CREATE_FILES);
    if (strlen(basePath) + 4 >= HC_PATH_LEN)
        return fail(model, HC_ERR_PATH_TOO_LONG, HM_ID_CREATE_FILES, 0);
    setScratchPath(model, basePath, nullptr);
    if (createSet(model, basePath, HM_ID_CREATE_FILES, compilationResident()) != 0) {
        closeOpened(model);
        return -1;
    }
    return 0;
}

// Counterpart of create_files: closes the set but keeps the handle and its labels in memory. It
// writes no labels itself, so they must be in the file before this call. Details 3, 4 and 5 mean
// the same files as in hc_hmModelClose.
short close_compilation_files(ModelHandle *model)
{
    if (model == nullptr)
        return nullModel(HM_ID_CLOSE);
    short rc = 0;
    if (model->ipFile != nullptr && sys_deps_fio_Close(model->ipFile) != 0)
        rc = fail(model, HC_ERR_CLOSE, HM_ID_CLOSE, 3);
    if (model->labFile != nullptr && sys_deps_fio_Close(model->labFile) != 0)
        rc = fail(model, HC_ERR_CLOSE, HM_ID_CLOSE, 5);
    if (model->nameIndex != nullptr && btree_close(model->nameIndex) != 0)
        rc = fail(model, HC_ERR_CLOSE, HM_ID_CLOSE, 4);
    if (model->store != nullptr && pb_CloseStore(model->store, model) != 0)
        rc = passOn(model, HM_ID_CLOSE);
    // Cleared even when a close failed, so that hc_hmModelClose on the same handle skips them.
    model->ipFile = model->labFile = nullptr;
    model->nameIndex = nullptr;
    model->store = nullptr;
    return rc;
}

short hc_hmSetModelParam(ModelHandle *model, int number, short value)
{
    if (model == nullptr)
        return nullModel(HM_ID_SET_PARAM);
    // Detail carries the refused parameter number. hm_SetModelParam below does the same work but
    // returns 67 unrecorded, so its callers must test for nonzero rather than for -1.
    if (setParam(model, number, value) != 0)
        return fail(model, HC_ERR_RANGE, HM_ID_SET_PARAM, number);
    return 0;
}

short hc_hmGetModelParam(ModelHandle *model, int number, short *value)
{
    if (model == nullptr || value == nullptr)
        return nullModel(HM_ID_GET_PARAM);
    if (getParam(model, number, value) != 0)
        return fail(model, HC_ERR_RANGE, HM_ID_GET_PARAM, number);
    return 0;
}

short hm_SetModelParam(ModelHandle *model, int number, short value)
{
    if (model == nullptr)
        return nullModel(HM_ID_SET_PARAM);
    return setParam(model, number, value);
}

short hm_GetModelParam(ModelHandle *model, int number, short *value)
{
    if (model == nullptr || value == nullptr)
        return nullModel(HM_ID_GET_PARAM);
    return getParam(model, number, value);
}

short hc_hmGetPxNb(ModelHandle *model, int32_t *out)
{
    if (model == nullptr || out == nullptr)
        return nullModel(HM_ID_GET_PARAM);
    *out = model->pxCount;
    return 0;
}

// The budgets are not mirrored in the handle, so they are unpacked from label record 0 at each
// call.
short hc_hmGetMemoryNeed(ModelHandle *model, int32_t *budget1, int32_t *budget2)
{
    if (model == nullptr || budget1 == nullptr || budget2 == nullptr)
        return nullModel(HM_ID_GET_PARAM);
    ModelSummary s;
    hc_SummaryFromLabel(&model->labels[0], &s);
    *budget1 = s.memoryBudget1;
    *budget2 = s.memoryBudget2;
    return 0;
}

short hc_hmSetMemoryNeed(ModelHandle *model, int32_t budget1, int32_t budget2)
{
    if (model == nullptr)
        return nullModel(HM_ID_SET_PARAM);
    ModelSummary s;
    // The whole summary is unpacked, changed and packed again so that its other fields survive.
    // The change reaches the disk when the label file is written on close.
    hc_SummaryFromLabel(&model->labels[0], &s);
    s.memoryBudget1 = budget1;
    s.memoryBudget2 = budget2;
    hc_SummaryToLabel(&s, &model->labels[0]);
    return 0;
}

short hc_hmInitMemoryNeed(ModelHandle *model)
{
    if (model == nullptr)
        return nullModel(HM_ID_SET_PARAM);
    char path[SYS_DEPS_MAX_PATH];
    FileStat st{};
    long size = 0;
    // An open store is measured by seeking to its end; otherwise the ".pyx" file is looked up by
    // path. If neither gives a size, it stays 0 and the second budget becomes 1.
    if (model->store != nullptr && model->store->file != nullptr)
        sys_deps_fio_XSeek(model->store->file, 0, SYS_DEPS_SEEK_END, &size);
    else if (joinPath(path, model->basePath, ".pyx") && sys_deps_fio_Stat(path, &st) == 0)
        size = st.size;
    ModelSummary s;
    hc_SummaryFromLabel(&model->labels[0], &s);
    // Both budgets are in units of 1,024 bytes, rounded down plus one, so they are at least 1 for
    // sizes of 0 or more. A maxPxSize of 3,000 gives 12,000 / 1,024 + 1 = 12; a file of 1,000,000
    // bytes gives 977. The 64-bit product avoids overflow.
    s.memoryBudget1 = (int32_t)(((int64_t)s.maxPxSize * 4) / 1024 + 1);
    s.memoryBudget2 = (int32_t)(size / 1024 + 1);
    hc_SummaryToLabel(&s, &model->labels[0]);
    return 0;
}

short hc_hmGetDscThr(ModelHandle *model, double *out)
{
    if (model == nullptr || out == nullptr)
        return nullModel(HM_ID_GET_PARAM);
    ModelSummary s;
    hc_SummaryFromLabel(&model->labels[0], &s);
    *out = s.dscThreshold;
    return 0;
}

short hc_hmSetDscThr(ModelHandle *model, double value)
{
    if (model == nullptr)
        return nullModel(HM_ID_SET_PARAM);
    ModelSummary s;
    hc_SummaryFromLabel(&model->labels[0], &s);
    // dscThreshold has no copy in the handle, so handleToSummary does not overwrite the value set
    // here.
    s.dscThreshold = value;
    hc_SummaryToLabel(&s, &model->labels[0]);
    return 0;
}

short hc_hmSetHMainWnd(ModelHandle *model, void *window)
{
    if (model == nullptr)
        return nullModel(HM_ID_SET_PARAM);
    // Only the pointer is kept; freeing the handle does not release the window.
    model->hMainWnd = window;
    return 0;
}

short hm_SetHMainWnd(ModelHandle *model, void *window) { return hc_hmSetHMainWnd(model, window); }

short hc_hmSetHFuncArray(ModelHandle *model, void *array, int32_t count)
{
    // The array is tested before the model, so detail 0 means a null array and 1 a null model;
    // with both null the detail is 0.
    if (array == nullptr)
        return fail(model, HC_ERR_NULL_ARG, HM_ID_SET_PARAM, 0);
    if (model == nullptr)
        return fail(nullptr, HC_ERR_NULL_ARG, HM_ID_SET_PARAM, 1);
    // The array is not copied, so it must outlive its use through the handle.
    model->hFuncArray = array;
    model->hFuncCount = count;
    return 0;
}

short hc_hmGetHFuncArray(ModelHandle *model, void **array, int32_t *count)
{
    if (model == nullptr || array == nullptr || count == nullptr)
        return nullModel(HM_ID_GET_PARAM);
    *array = model->hFuncArray;
    *count = model->hFuncCount;
    return 0;
}

short hm_GetHFuncArray(ModelHandle *model, void **array, int32_t *count)
{
    return hc_hmGetHFuncArray(model, array, count);
}

short hc_hmReinitAllPx(ModelHandle *model)
{
    if (model == nullptr || model->store == nullptr)
        return nullModel(HM_ID_REINIT);
    BlockStore *s = model->store;
    // Fresh variable parts need the large layout and its scratch file; a store opened otherwise is
    // refused with code 67.
    if (model->layout != PB_LAYOUT_LARGE || s->scratch == nullptr)
        return fail(model, HC_ERR_RANGE, HM_ID_REINIT, 0);
    /* Held lists go into their records first: their variable parts follow. */
    short rc = pb_SettleHeld(model) == 0 ? 0 : passOn(model, HM_ID_REINIT);
    // Resident ids start at 1. A failure is noted but the walk goes on, so as many records as
    // possible are made fresh.
    for (int32_t id = 1; id < s->residentCount; id++)
        if (s->resident[id] != nullptr && pb_FreshVarPart(&s->resident[id]) != 0)
            rc = passOn(model, HM_ID_REINIT);
    /* The walk of the slots ends with the last one that holds a record (a
     * small model lives among the resident records alone). */
    int32_t held = s->slotsHeld;
    for (int32_t i = 0; i < s->cacheSlots && held > 0; i++)
        if (s->slots[i].record != nullptr) {
            held--;
            if (pb_FreshVarPart(&s->slots[i].record) != 0)
                rc = passOn(model, HM_ID_REINIT);
        }
    // Comes after both walks and runs even when a record failed.
    pb_ClearScratch(s->scratch);
    /* A record whose part could not be made fresh keeps what it had. */
    if (rc == 0)
        hc_PxIndexReset(model);
    else
        hc_PxIndexForget(model);
    return rc;
}

// Tells the caller how many entries to provide for hm_DoSearch: one per agent plus the end marker,
// so 3 agents need 4.
short hm_GetSearchLgth(ModelHandle *model, void *, void *, int32_t *length)
{
    if (model == nullptr || length == nullptr)
        return nullModel(HM_ID_GET_PARAM);
    *length = model->pxCount + 1;
    return 0;
}

short hm_DoSearch(ModelHandle *model, void *, void *, ValueTriple *out)
{
    if (model == nullptr || out == nullptr)
        return nullModel(HM_ID_GET_PARAM);
    int32_t k = 0;
    short rc = 0;
    if (model->nameIndex != nullptr) {
        char key[BT_KEY_LEN];
        int32_t labelNo = 0;
        short r = prem_cle(model->nameIndex, key, &labelNo);
        // The walk goes on while the index yields a key (1). The test against pxCount keeps the
        // last entry free for the end marker, even if the index holds more main names than agents.
        while (r == 1 && k < model->pxCount) {
            LabelRecord label;
            // Only a label that is its own main label counts, so synonyms do not list an agent
            // twice. If label 7 has main label 4, it is skipped and label 4 gives the entry. A
            // label that cannot be read is skipped as well.
            if (lire_label(model, &label, labelNo) == 0 && label.mainLabel == labelNo)
                out[k++] = ValueTriple{45, model, label.pxId};
            r = cle_suiv(model->nameIndex, key, &labelNo);
        }
        // A negative result is an index error, while other values just end the walk. The entries
        // found so far are kept.
        if (r < 0)
            rc = passOn(model, HM_ID_GET_PARAM);
    }
    // Written on failure and without an index too, so the caller can read up to this marker
    // whatever the return value.
    out[k] = ValueTriple{1, nullptr, 0};
    return rc;
}
