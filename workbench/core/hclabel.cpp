/* hclabel.cpp - label records of a model: the table of the model handle (the
 * summary and labels 1 to 141), the one-record cache of the labels above,
 * reading and writing the ".lab" file, new label numbers, and the records of
 * the internal-process source file ".ip". Layouts in hcmodel.h and
 * hclabel.h. Opening and closing the files belongs to the model handle.
 */
#include "hclabel.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "hcerror.h"
#include "hcguard.h"
#include "hcheader.h"
#include "sys_deps.h"

namespace {

// Keeps the byte offset n x HC_LABEL_SIZE within 31 bits, so the long arithmetic of the file
// accesses cannot overflow even where long has 32 bits.
constexpr int32_t kMaxLabelNo = 0x7FFFFFFF / HC_LABEL_SIZE;
constexpr int32_t kMaxIpNo = 0x7FFFFFFF / HC_IP_RECORD_SIZE;

short nullArg(ModelHandle *model, long callId)
{
    hc_SetErrorCode(0, model, HC_ERR_NULL_ARG, callId, 0, nullptr);
    return -1;
}

/* Seeks to offset and writes len bytes; 0 or -1 (nothing recorded). */
short writeAt(RawFile *file, long offset, const void *bytes, long len)
{
    long put = 0;
    if (file == nullptr || sys_deps_fio_Seek(file, offset, SYS_DEPS_SEEK_SET) != 0 ||
        sys_deps_fio_Write(file, bytes, len, &put) != 0 || put != len)
        return -1;
    return 0;
}

short readAt(RawFile *file, long offset, void *bytes, long len)
{
    long got = 0;
    if (file == nullptr || sys_deps_fio_Seek(file, offset, SYS_DEPS_SEEK_SET) != 0 ||
        sys_deps_fio_Read(file, bytes, len, &got) != 0 || got != len)
        return -1;
    return 0;
}

// Callers see to it that n is at least 1. Text shorter than a record is padded with zeros; text
// that fills it is stored without a terminator, which lire_ip_source makes up for.
short writeIp(ModelHandle *model, int32_t n, const char *text, long callId)
{
    uint8_t record[HC_IP_RECORD_SIZE];
    memset(record, 0, sizeof record);
    memcpy(record, text, strnlen(text, HC_IP_RECORD_SIZE));
    if (n > kMaxIpNo || writeAt(model->ipFile, (long)n * HC_IP_RECORD_SIZE, record, HC_IP_RECORD_SIZE) != 0) {
        hc_SetErrorCode(0, model, HC_ERR_WRITE, callId, 1, nullptr);
        return -1;
    }
    return 0;
}

/* A label as the file keeps it: the name followed by zeros to its 256
 * bytes and the unused bytes zero, whatever memory held there. */
void cleanLabel(LabelRecord *r)
{
    // The terminator goes in first so that strlen stops inside the array; a name filling all its
    // bytes loses the last one.
    r->name[HC_NAME_LEN - 1] = '\0';
    size_t len = strlen(r->name);
    memset(r->name + len, 0, HC_NAME_LEN - len);
    memset(r->unused, 0, sizeof r->unused);
}

} // namespace

// Every field goes to a fixed offset, so the file layout does not depend on how the compiler lays
// out LabelRecord. hc_LabelFromBytes reads the same offsets and has to change together with this.
void hc_LabelToBytes(const LabelRecord *r, uint8_t *bytes)
{
    memcpy(bytes, r->name, HC_NAME_LEN);
    put_le32(bytes + 256, (uint32_t)r->pxId);
    put_le32(bytes + 260, (uint32_t)r->mainLabel);
    put_le32(bytes + 264, (uint32_t)r->nextLabel);
    put_le32(bytes + 268, (uint32_t)r->labelKind);
    memcpy(bytes + 272, r->unused, sizeof r->unused);
}

void hc_LabelFromBytes(const uint8_t *bytes, LabelRecord *r)
{
    memcpy(r->name, bytes, HC_NAME_LEN);
    r->pxId = (int32_t)le32(bytes + 256);
    r->mainLabel = (int32_t)le32(bytes + 260);
    r->nextLabel = (int32_t)le32(bytes + 264);
    r->labelKind = (int32_t)le32(bytes + 268);
    memcpy(r->unused, bytes + 272, sizeof r->unused);
}

// The summary lives in the name bytes of label 0 and takes the first 80: seven integers from 0 to
// 27, four single bytes, two integers, three reals from 40 to 63 and four integers up to 79.
// hc_SummaryToLabel must keep the same map.
void hc_SummaryFromLabel(const LabelRecord *record0, ModelSummary *s)
{
    const uint8_t *b = (const uint8_t *)record0->name;
    int32_t *ints[] = {&s->maxPxId, &s->pxCount, &s->outputCount, &s->exampleCount,
                       &s->maxLabel, &s->childLinks, &s->ipCount};
    for (int i = 0; i < 7; i++)
        *ints[i] = (int32_t)le32(b + 4 * i);
    s->statusByte = b[28];
    s->sizeWarning = b[29];
    s->pad30[0] = b[30];
    s->pad30[1] = b[31];
    s->nezThreshold = (int32_t)le32(b + 32);
    s->sysOutId = (int32_t)le32(b + 36);
    double *reals[] = {&s->occThreshold, &s->excThreshold, &s->dscThreshold};
    for (int i = 0; i < 3; i++) {
        // A real is stored as two 32-bit words, the low one first: dscThreshold, with i = 2, has
        // them at 56 and 60. memcpy moves the bits without converting the value.
        uint64_t bits = (uint64_t)le32(b + 40 + 8 * i) | ((uint64_t)le32(b + 44 + 8 * i) << 32);
        memcpy(reals[i], &bits, sizeof bits);
    }
    s->unused64 = (int32_t)le32(b + 64);
    s->maxPxSize = (int32_t)le32(b + 68);
    s->memoryBudget1 = (int32_t)le32(b + 72);
    s->memoryBudget2 = (int32_t)le32(b + 76);
}

// Reaches the one field in place without unpacking the summary; 68 must match the offset used in
// hc_SummaryFromLabel.
int32_t hc_SummaryMaxPxSize(const LabelRecord *record0)
{
    return (int32_t)le32((const uint8_t *)record0->name + 68);
}

void hc_SummarySetMaxPxSize(LabelRecord *record0, int32_t size)
{
    put_le32((uint8_t *)record0->name + 68, (uint32_t)size);
}

void hc_SummaryToLabel(const ModelSummary *s, LabelRecord *record0)
{
    uint8_t *b = (uint8_t *)record0->name;
    const int32_t ints[] = {s->maxPxId, s->pxCount, s->outputCount, s->exampleCount,
                            s->maxLabel, s->childLinks, s->ipCount};
    for (int i = 0; i < 7; i++)
        put_le32(b + 4 * i, (uint32_t)ints[i]);
    b[28] = s->statusByte;
    b[29] = s->sizeWarning;
    b[30] = s->pad30[0];
    b[31] = s->pad30[1];
    put_le32(b + 32, (uint32_t)s->nezThreshold);
    put_le32(b + 36, (uint32_t)s->sysOutId);
    const double reals[] = {s->occThreshold, s->excThreshold, s->dscThreshold};
    for (int i = 0; i < 3; i++) {
        uint64_t bits;
        memcpy(&bits, &reals[i], sizeof bits);
        put_le32(b + 40 + 8 * i, (uint32_t)bits);
        put_le32(b + 44 + 8 * i, (uint32_t)(bits >> 32));
    }
    put_le32(b + 64, (uint32_t)s->unused64);
    put_le32(b + 68, (uint32_t)s->maxPxSize);
    put_le32(b + 72, (uint32_t)s->memoryBudget1);
    put_le32(b + 76, (uint32_t)s->memoryBudget2);
}

void init_label(LabelRecord *record)
{
    if (record == nullptr)
        return;
    memset(record, 0, sizeof *record);
}

// Labels in the table are copied from memory; a higher one comes through the single cache slot,
// read from the file only when the slot holds another label. Numbers below 1, thus also the
// summary, give -1 with nothing recorded, and so does a failed read.
short lire_label(ModelHandle *model, LabelRecord *out, int32_t n)
{
    if (model == nullptr || out == nullptr || model->labels == nullptr)
        return nullArg(model, HC_ID_LIRE_LABEL);
    if (n < 1)
        return -1;
    if (n <= HC_LABEL_TABLE_MAX) {
        *out = model->labels[n];
        return 0;
    }
    if (n != model->cachedLabel) {
        // Reading into a local buffer first means that a failed read leaves the cache slot and
        // cachedLabel still matching each other.
        uint8_t bytes[HC_LABEL_SIZE];
        if (n > kMaxLabelNo || readAt(model->labFile, (long)n * HC_LABEL_SIZE, bytes, HC_LABEL_SIZE) != 0)
            return -1;
        hc_LabelFromBytes(bytes, &model->labels[HC_LABEL_CACHE_SLOT]);
        model->labels[HC_LABEL_CACHE_SLOT].name[HC_NAME_LEN - 1] = '\0';
        model->cachedLabel = n;
    }
    *out = model->labels[HC_LABEL_CACHE_SLOT];
    return 0;
}

// Up to HC_LABEL_TABLE_MAX only the table in memory changes and the file is not written here; a
// higher label goes into the cache slot and to the file at once. The caller's record stays as it
// is, since cleaning is done on a copy.
short ecrire_label(ModelHandle *model, const LabelRecord *in, int32_t n)
{
    if (model == nullptr || in == nullptr || model->labels == nullptr)
        return nullArg(model, HC_ID_ECRIRE_LABEL);
    if (n < 1)
        return -1;
    LabelRecord copy = *in;
    cleanLabel(&copy);
    if (n <= HC_LABEL_TABLE_MAX) {
        model->labels[n] = copy;
        return 0;
    }
    model->labels[HC_LABEL_CACHE_SLOT] = copy;
    model->cachedLabel = n;
    uint8_t bytes[HC_LABEL_SIZE];
    hc_LabelToBytes(&copy, bytes);
    if (n > kMaxLabelNo || writeAt(model->labFile, (long)n * HC_LABEL_SIZE, bytes, HC_LABEL_SIZE) != 0) {
        hc_SetErrorCode(0, model, HC_ERR_WRITE, HC_ID_ECRIRE_LABEL, 1, nullptr);
        return -1;
    }
    return 0;
}

/* Runs of records move in chunks of at most this many. */
constexpr int32_t kChunk = 256;

short ecrire_dk_label(ModelHandle *model, const LabelRecord *first, int32_t a, int32_t count)
try {
    if (model == nullptr || first == nullptr)
        return nullArg(model, HC_ID_ECRIRE_DK_LABEL);
    // Written as a subtraction because a + count could overflow; count is known to be positive by
    // then.
    if (count < 1 || a < 0 || a > kMaxLabelNo - count)
        return -1;
    // A run of 600 records goes out in chunks of 256, 256 and 88, so the buffer holds at most 256
    // records however long the run is.
    std::vector<uint8_t> bytes((size_t)std::min(count, kChunk) * HC_LABEL_SIZE);
    for (int32_t done = 0; done < count;) {
        int32_t n = std::min(count - done, kChunk);
        for (int32_t i = 0; i < n; i++) {
            /* Record 0 is the summary, binary: written as it is. */
            LabelRecord copy = first[done + i];
            if (a + done + i != 0)
                cleanLabel(&copy);
            hc_LabelToBytes(&copy, &bytes[(size_t)i * HC_LABEL_SIZE]);
        }
        if (writeAt(model->labFile, (long)(a + done) * HC_LABEL_SIZE, bytes.data(), (long)n * HC_LABEL_SIZE) != 0) {
            hc_SetErrorCode(0, model, HC_ERR_WRITE, HC_ID_ECRIRE_DK_LABEL, 1, nullptr);
            return -1;
        }
        done += n;
    }
    return 0;
}
HC_BOUNDARY(HC_ID_ECRIRE_DK_LABEL, 0)

short lire_dk_label(ModelHandle *model, LabelRecord *first, int32_t a, int32_t count)
try {
    if (model == nullptr || first == nullptr)
        return nullArg(model, HC_ID_LIRE_DK_LABEL);
    if (count < 1 || a < 0 || a > kMaxLabelNo - count)
        return -1;
    std::vector<uint8_t> bytes((size_t)std::min(count, kChunk) * HC_LABEL_SIZE);
    for (int32_t done = 0; done < count;) {
        int32_t n = std::min(count - done, kChunk);
        if (readAt(model->labFile, (long)(a + done) * HC_LABEL_SIZE, bytes.data(), (long)n * HC_LABEL_SIZE) != 0)
            return -1;
        for (int32_t i = 0; i < n; i++) {
            hc_LabelFromBytes(&bytes[(size_t)i * HC_LABEL_SIZE], &first[done + i]);
            // The summary is binary, and a terminator forced into it would alter its bytes.
            if (a + done + i != 0)
                first[done + i].name[HC_NAME_LEN - 1] = '\0';
        }
        done += n;
    }
    return 0;
}
HC_BOUNDARY(HC_ID_LIRE_DK_LABEL, 0)

short hc_NewLabel(ModelHandle *model, int32_t *labelNo)
{
    if (model == nullptr || labelNo == nullptr || model->labels == nullptr)
        return nullArg(model, HC_ID_NEW_LABEL);
    // nextLabel of label 0 heads a list of free labels linked through their own nextLabel. With
    // head 200 whose record names 17, the call gives out 200 and leaves 17 as the head; a head of
    // 0 means the list is empty.
    int32_t head = model->labels[0].nextLabel;
    if (head != 0) {
        LabelRecord freeLabel;
        if (head < 1 || lire_label(model, &freeLabel, head) != 0) {
            hc_SetErrorCode(0, model, HC_ERR_READ, HC_ID_NEW_LABEL, head, nullptr);
            return -1;
        }
        // A free label that names itself ends the list; otherwise the same number would be given
        // out at each call.
        model->labels[0].nextLabel = freeLabel.nextLabel == head ? 0 : freeLabel.nextLabel;
        *labelNo = head;
        return 0;
    }
    // Tested before the increment, so a number whose record could not be addressed in the file is
    // not given out here, and maxLabel stays unchanged on failure.
    if (model->maxLabel < 0 || model->maxLabel >= kMaxLabelNo) {
        hc_SetErrorCode(0, model, HC_ERR_RANGE, HC_ID_NEW_LABEL, model->maxLabel, nullptr);
        return -1;
    }
    *labelNo = ++model->maxLabel;
    return 0;
}

short ajout_ip_source(ModelHandle *model, const char *text2500)
{
    if (model == nullptr || text2500 == nullptr)
        return nullArg(model, HC_ID_AJOUT_IP);
    int32_t n = model->ipCount + 1;
    if (writeIp(model, n, text2500, HC_ID_AJOUT_IP) != 0)
        return -1;
    // Raised only after the record was written, so a failed append is not counted and the next one
    // uses the same number.
    model->ipCount = n;
    return 0;
}

short ecrire_ip_source(ModelHandle *model, int32_t n, const char *text2500)
{
    if (model == nullptr)
        return nullArg(model, HC_ID_ECRIRE_IP);
    if (n < 1 || text2500 == nullptr)
        return 0;
    return writeIp(model, n, text2500, HC_ID_ECRIRE_IP);
}

short lire_ip_source(ModelHandle *model, int32_t n, char *text2500, long callId)
{
    if (model == nullptr || text2500 == nullptr)
        return nullArg(model, callId);
    if (n < 1 || n > kMaxIpNo || readAt(model->ipFile, (long)n * HC_IP_RECORD_SIZE, text2500, HC_IP_RECORD_SIZE) != 0) {
        // The buffer may be partly filled after a failed read, so it is made an empty string
        // before -1 goes back.
        text2500[0] = '\0';
        hc_SetErrorCode(0, model, HC_ERR_READ, callId, n, nullptr);
        return -1;
    }
    text2500[HC_IP_RECORD_SIZE - 1] = '\0';
    return 0;
}
