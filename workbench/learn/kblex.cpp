/* kblex.cpp - what the definition compiler's steps share (kbint.h): faults
 * with their place in the text, quoted names, lookups, agents made on the
 * fly, and the checks and moves of a record's parts; and the text routines
 * of hckb.h.
 *
 * A record the compiler works on holds its parts one after another: the
 * 128-byte head, the presentation (presLength bytes), the Nez list, the Cez
 * list, the child list, then the variable part at varOffset, which runs to
 * usedSize (in the large layout; usedSize is varOffset in the others). The
 * record comes from the agent file, so each step first checks that it is
 * shaped so (kb::recordSound) and refuses it with code 43 otherwise.
 */
#include "kbint.h"

#include "hcagent.h"
#include "hcbtree.h"
#include "hcerror.h"
#include "hckb.h"
#include "hclabel.h"
#include "hclearn.h"
#include "hcstore.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kb {

namespace {

// Longest stretch of source text quoted in a message; the buffer in fault holds one more character
// for the terminator.
constexpr long kNearLength = 40;

} // namespace

// Records the code first and then builds msgText only when both src and at are given. The fixed
// result -1 lets callers record and leave in one return statement. at must point into the string
// that begins at src, since the text is walked from one to the other.
short fault(ModelHandle *model, long code, long callId, long detail, const char *logText, const char *src,
            const char *at)
{
    hc_SetErrorCode(0, model, code, callId, detail, logText);
    if (model != nullptr && src != nullptr && at != nullptr && at >= src) {
        long line = 1;
        for (const char *p = src; p < at; p++)
            if (*p == '\n')
                line++;
        char near[kNearLength + 1];
        long n = 0;
        // The quoted text ends at the line end, the end of the text or 40 characters. Other
        // control characters such as a tab become blanks; the unsigned cast keeps bytes from 0x80
        // up from counting as negative and being blanked too.
        for (const char *p = at; *p != '\0' && *p != '\r' && *p != '\n' && n < kNearLength; p++)
            near[n++] = (unsigned char)*p < ' ' ? ' ' : *p;
        near[n] = '\0';
        snprintf(model->msgText, sizeof model->msgText, "Error %ld line %ld near \"%s\"", code, line, near);
    }
    return -1;
}

// For failures that already have a code recorded: only the call is added here, so the first code
// is kept. Use fault where nothing has been recorded yet.
short passOn(ModelHandle *model, long callId)
{
    hc_SetErrorCall(0, model, callId);
    return -1;
}

// Compares against six fixed characters, so the locale plays no part and negative char values are
// accepted.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Leading blanks are dropped when asked for, trailing ones stay part of the name. With skipBlank,
// the text after the quote in " ab " gives "ab " with its last blank.
void readName(const char *p, bool skipBlank, std::string &name, const char **next, bool *closed)
{
    if (skipBlank)
        while (isBlank(*p))
            p++;
    const char *end = strchr(p, '"');
    if (end == nullptr)
        end = p + strlen(p);
    size_t n = (size_t)(end - p);
    // Only the stored name is cut; *next still goes to the real closing quote, so a caller
    // scanning on from there does not land inside an overlong name.
    name.assign(p, n < HC_NAME_LEN - 1 ? n : HC_NAME_LEN - 1);
    *next = end;
    *closed = *end == '"';
}

// found and labelNo are cleared first, so they hold 0 if the index call fails before setting them.
// label has meaning only when *found is not 0.
short lookup(ModelHandle *model, const std::string &name, int32_t *found, LabelRecord *label, int32_t *labelNo,
             long callId, const char *src, const char *at)
{
    *found = 0;
    *labelNo = 0;
    short r = btree_ecriture(model, name.c_str(), found, label, labelNo);
    if (r != 0)
        return fault(model, HC_ERR_LOOKUP, callId, r, name.c_str(), src, at);
    if (*found) {
        // The label comes from storage, so its name is terminated here before anyone treats it as
        // a string.
        label->name[HC_NAME_LEN - 1] = '\0';
        // Agent numbers run from 1 to maxPxId. A label pointing outside that range is refused
        // here, before a caller fetches an agent by it.
        if (label->pxId < 1 || label->pxId > model->maxPxId)
            return fault(model, HC_ERR_LOOKUP, callId, label->pxId, name.c_str(), src, at);
    }
    return 0;
}

// Works in the order record, index key, label, and each failure undoes the steps already done.
// *out is set only at the very end, so it stays null on every failure. name may have at most
// HC_NAME_LEN - 1 characters, which names from readName satisfy.
short createListed(ModelHandle *model, const std::string &name, int32_t labelNo, short defaultsKind,
                   PxRecord **out, long callId, const char *src, const char *at)
{
    *out = nullptr;
    PxRecord *rec = nullptr;
    short r = pb_GetNewPyxo(model, &rec, 1);
    // A negative status has been recorded by the store and only gets the call line; a positive
    // one, or a missing record, is recorded here.
    if (r != 0 || rec == nullptr)
        return r < 0 ? passOn(model, callId) : fault(model, HC_ERR_STORE_REFUSED, callId, r, "First", src, at);
    // The number is kept apart because the removals below need it and the label must point to it.
    int32_t id = rec->id;
    if (ajout_cle(model->nameIndex, labelNo, name.c_str()) != 0) {
        pb_RemovePyxo(model, id);
        return fault(model, HC_ERR_INDEX_INSERT, callId, labelNo, name.c_str(), src, at);
    }
    // The defaults go in before rec->label is set further down, so they cannot overwrite the link
    // to the label.
    px_SetDefaults(model, rec, defaultsKind);
    px_SetDefaultFlags(model, rec);
    LabelRecord label;
    init_label(&label);
    // Copies the terminator as well, hence the + 1.
    memcpy(label.name, name.c_str(), name.size() + 1);
    label.pxId = id;
    label.mainLabel = labelNo;
    label.nextLabel = 0;
    label.labelKind = HC_LABEL_LISTED;
    rec->label = labelNo;
    if (ecrire_label(model, &label, labelNo) != 0) {
        // Both earlier steps are taken back: a key left behind would lead later lookups to a label
        // that was not written.
        sup_cle(model->nameIndex, name.c_str());
        pb_RemovePyxo(model, id);
        return fault(model, HC_ERR_LABEL_WRITE, callId, labelNo, name.c_str(), src, at);
    }
    *out = rec;
    return 0;
}

short storeBack(ModelHandle *model, PxRecord *rec, long callId, const char *placeText)
{
    short r = pb_StorePyxo(model, rec->id, rec, 1);
    if (r < 0)
        return passOn(model, callId);
    if (r > 0)
        return fault(model, HC_ERR_STORE_REFUSED, callId, r, placeText);
    return 0;
}

short storeFailed(ModelHandle *model, short status, long callId, const char *placeText)
{
    if (status < 0)
        return passOn(model, callId);
    return fault(model, HC_ERR_STORE_REFUSED, callId, status, placeText);
}

// Walks entry by entry, because each one's length depends on its own itemCount. The head is
// checked against allocSize before it is read and the items after, so a damaged count ends in -1
// instead of a read past the record.
long listBytes(const PxRecord *rec, long offset, long entries)
{
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(rec);
    long pos = offset;
    for (long i = 0; i < entries; i++) {
        if (pos < (long)sizeof(PxRecord) || pos + HC_PX_ENTRY_HEAD > rec->allocSize)
            return -1;
        PxListEntry e;
        memcpy(&e, bytes + pos, sizeof e);
        pos += HC_PX_ENTRY_HEAD + (long)e.itemCount * HC_PX_ITEM_SIZE;
        if (pos > rec->allocSize)
            return -1;
    }
    return pos - offset;
}

// Computed from the record's totals without reading any entry, so it is right only while those
// totals match the lists. For a record that passes recordSound it equals varOffset.
long listsEnd(const PxRecord *rec)
{
    return (long)sizeof(PxRecord) + rec->presLength + HC_PX_ENTRY_HEAD * ((long)rec->nezCount + rec->cezCount) +
           HC_PX_ITEM_SIZE * ((long)rec->nezItemCount + rec->cezItemCount) +
           HC_PX_CHILD_SIZE * (long)rec->childCount;
}

// at runs along the record as the place where the next part must begin. Each non-empty part has to
// start exactly there, so gaps and overlaps are both refused; the offset of an empty list is not
// looked at.
bool recordSound(const ModelHandle *model, const PxRecord *rec)
{
    const long head = (long)sizeof(PxRecord);
    // These bounds come first because the later steps rely on allocSize and the offsets.
    if (rec->allocSize < head || rec->varOffset < head || rec->usedSize < rec->varOffset ||
        rec->usedSize > rec->allocSize)
        return false;
    if (rec->nezCount < 0 || rec->cezCount < 0 || rec->childCount < 0 || rec->nezItemCount < 0 ||
        rec->cezItemCount < 0)
        return false;
    if (model->layout == HC_LAYOUT_LARGE && rec->usedSize - rec->varOffset < HC_VAR_HEAD)
        return false;
    long at = head + rec->presLength;
    if (rec->presLength != 0 && rec->presOffset != head)
        return false;
    long items[2] = {0, 0};
    for (int list = 0; list < 2; list++) {
        long count = list == 0 ? rec->nezCount : rec->cezCount;
        long offset = list == 0 ? rec->nezOffset : rec->cezOffset;
        if (count == 0)
            continue;
        if (offset != at)
            return false;
        long n = listBytes(rec, offset, count);
        if (n < 0)
            return false;
        // Takes the item total back out of the byte length: two entries with 3 and 1 items measure
        // two heads plus four items, which gives 4. It must agree with the total stored in the
        // record.
        items[list] = (n - HC_PX_ENTRY_HEAD * count) / HC_PX_ITEM_SIZE;
        at += n;
    }
    if (items[0] != rec->nezItemCount || items[1] != rec->cezItemCount)
        return false;
    if (rec->childCount != 0) {
        if (rec->childOffset != at)
            return false;
        at += HC_PX_CHILD_SIZE * (long)rec->childCount;
    }
    // The last part must end right where the variable part begins.
    return at == rec->varOffset;
}

// May replace *rec by a resized record, so callers must reread their pointer afterwards. With
// allocSize 1000, usedSize 900, n 300 and extra 512, the 100 free bytes are too few and 1812 is
// asked for.
short ensureRoom(ModelHandle *model, PxRecord **rec, long n, long extra, long callId)
{
    if ((long)(*rec)->allocSize - (*rec)->usedSize >= n)
        return 0;
    // Summed in long long so that the limit test sees the true size even where long has 32 bits.
    long long size = (long long)(*rec)->allocSize + extra + n;
    if (size > INT32_MAX / 2)
        return fault(model, HC_ERR_TOO_LONG, callId, 3);
    if (pb_ResizePyxo(model, rec, (int32_t)size) != 0)
        return passOn(model, callId);
    return 0;
}

// With usedSize 500, at 300 and shift -40, bytes 300 to 499 move to 260 to 459, overwriting what
// stood from 260 on, and 460 to 499 are cleared. A positive shift leaves old bytes in the gap,
// which the caller must fill.
void shiftTail(PxRecord *rec, long at, long shift)
{
    uint8_t *bytes = reinterpret_cast<uint8_t *>(rec);
    long used = rec->usedSize;
    // Source and target may overlap, which memmove allows and memcpy does not.
    if (at < used)
        memmove(bytes + at + shift, bytes + at, (size_t)(used - at));
    if (shift < 0)
        memset(bytes + used + shift, 0, (size_t)-shift);
    // An empty list's offset has no meaning and is left alone; writeLists stores 0 there.
    if (rec->nezCount != 0 && rec->nezOffset >= at)
        rec->nezOffset += (int32_t)shift;
    if (rec->cezCount != 0 && rec->cezOffset >= at)
        rec->cezOffset += (int32_t)shift;
    if (rec->childCount != 0 && rec->childOffset >= at)
        rec->childOffset += (int32_t)shift;
    if (rec->varOffset >= at)
        rec->varOffset += (int32_t)shift;
    rec->usedSize += (int32_t)shift;
}

// Copies the entries out, so they stay valid when the record is later moved or resized. On false,
// out holds the entries read up to the overrun.
bool readEntries(const PxRecord *rec, long offset, long count, std::vector<Entry> &out)
{
    out.clear();
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(rec);
    long pos = offset;
    // The reservation is capped by how many heads could fit in the record, so a wrong count cannot
    // ask for a huge block.
    if (count > 0)
        out.reserve(out.size() + (size_t)std::min(count, (long)rec->allocSize / HC_PX_ENTRY_HEAD));
    for (long i = 0; i < count; i++) {
        if (pos < (long)sizeof(PxRecord) || pos + HC_PX_ENTRY_HEAD > rec->allocSize)
            return false;
        PxListEntry head;
        memcpy(&head, bytes + pos, sizeof head);
        pos += HC_PX_ENTRY_HEAD;
        if (pos + (long)head.itemCount * HC_PX_ITEM_SIZE > rec->allocSize)
            return false;
        Entry &e = out.emplace_back();
        e.head = head;
        e.items.resize(head.itemCount);
        if (!e.items.empty())
            memcpy(e.items.data(), bytes + pos, e.items.size() * sizeof(PxItem));
        pos += (long)head.itemCount * HC_PX_ITEM_SIZE;
    }
    return true;
}

bool readRun(const PxRecord *rec, std::vector<Entry> &nez, std::vector<Entry> &cez)
{
    return readEntries(rec, rec->nezOffset, rec->nezCount, nez) && readEntries(rec, rec->cezOffset, rec->cezCount, cez);
}

namespace {

// Writes each entry as its head followed by its items. itemCount is taken from the items really
// held, so callers may add or remove items without touching the head.
void appendEntries(std::vector<uint8_t> &bytes, const std::vector<Entry> &list, long *items)
{
    for (const Entry &e : list) {
        PxListEntry head = e.head;
        head.itemCount = (uint16_t)e.items.size();
        const uint8_t *h = reinterpret_cast<const uint8_t *>(&head);
        bytes.insert(bytes.end(), h, h + sizeof head);
        const uint8_t *it = reinterpret_cast<const uint8_t *>(e.items.data());
        bytes.insert(bytes.end(), it, it + e.items.size() * sizeof(PxItem));
        *items += (long)e.items.size();
    }
}

} // namespace

// Builds the new bytes aside, moves the tail so that the gap fits them exactly, then copies them
// in and sets counts and offsets. The old totals must still be right on entry, because the old
// length is computed from them.
short writeLists(ModelHandle *model, PxRecord **rec, const std::vector<Entry> &nez, const std::vector<Entry> &cez,
                 long callId)
{
    // itemCount has 16 bits, so a longer entry could not be stored. This is tested before the
    // record is touched.
    for (const std::vector<Entry> *list : {&nez, &cez})
        for (const Entry &e : *list)
            if (e.items.size() > UINT16_MAX)
                return fault(model, HC_ERR_TOO_LONG, callId, 2);
    /* The new lists' bytes, in room kept on the thread from one call to
     * the next. */
    thread_local std::vector<uint8_t> bytes;
    bytes.clear();
    size_t listsSize = 0;
    for (const std::vector<Entry> *list : {&nez, &cez})
        for (const Entry &e : *list)
            listsSize += HC_PX_ENTRY_HEAD + e.items.size() * sizeof(PxItem);
    bytes.reserve(listsSize);
    long nezItems = 0, cezItems = 0;
    appendEntries(bytes, nez, &nezItems);
    long nezLen = (long)bytes.size();
    appendEntries(bytes, cez, &cezItems);
    PxRecord *r = *rec;
    long at = (long)sizeof(PxRecord) + r->presLength;
    long oldLen = HC_PX_ENTRY_HEAD * ((long)r->nezCount + r->cezCount) +
                  HC_PX_ITEM_SIZE * ((long)r->nezItemCount + r->cezItemCount);
    long shift = (long)bytes.size() - oldLen;
    // Only growth needs room; 512 spare bytes are asked for along with it so that not every small
    // growth resizes the record.
    if (shift > 0 && ensureRoom(model, rec, shift, 512, callId) != 0)
        return -1;
    r = *rec;
    // Starts at the end of the old lists, so the child list and variable part move while the old
    // lists stay, to be overwritten next. This must come before the counts change, since shiftTail
    // reads them.
    shiftTail(r, at + oldLen, shift);
    if (!bytes.empty())
        memcpy(reinterpret_cast<uint8_t *>(r) + at, bytes.data(), bytes.size());
    r->nezCount = (int32_t)nez.size();
    r->cezCount = (int32_t)cez.size();
    r->nezItemCount = (int32_t)nezItems;
    r->cezItemCount = (int32_t)cezItems;
    r->nezOffset = nez.empty() ? 0 : (int32_t)at;
    r->cezOffset = cez.empty() ? 0 : (int32_t)(at + nezLen);
    if (model->layout != HC_LAYOUT_LARGE)
        return 0;
    /* The variable part holds a slot per entry and per item: sized anew. */
    long need = r->varOffset + (long)pb_VarPartLength(r);
    if (need > r->allocSize && pb_ResizePyxo(model, rec, (int32_t)(need + 512)) != 0)
        return passOn(model, callId);
    r = *rec;
    // Clears the bytes newly taken into use before the reset. When need is smaller than usedSize,
    // the record simply gets shorter.
    if (need > r->usedSize)
        memset(reinterpret_cast<uint8_t *>(r) + r->usedSize, 0, (size_t)(need - r->usedSize));
    r->usedSize = (int32_t)need;
    return px_ResetVarPart(model, r) == 0 ? 0 : passOn(model, callId);
}

// Also false when the child list runs past the record, so false alone does not prove that the list
// was read to its end.
bool hasChild(const PxRecord *rec, int32_t childId)
{
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(rec);
    for (long i = 0; i < rec->childCount; i++) {
        PxChild c;
        long at = rec->childOffset + i * HC_PX_CHILD_SIZE;
        if (at < (long)sizeof(PxRecord) || at + HC_PX_CHILD_SIZE > rec->allocSize)
            return false;
        memcpy(&c, bytes + at, sizeof c);
        if (c.agentId == childId)
            return true;
    }
    return false;
}

long sizeLimit(const ModelHandle *model)
{
    return model->layout == HC_LAYOUT_LARGE ? HC_SIZE_WARNING_LIMIT_LARGE : HC_SIZE_WARNING_LIMIT;
}

} // namespace kb

/* ---- text routines ----------------------------------------------------- */

long txt_Find(const char *s, const char *pattern)
{
    if (s == nullptr || pattern == nullptr)
        return -1;
    const char *p = strstr(s, pattern);
    return p != nullptr ? (long)(p - s) : -1;
}

long txt_CountChar(const char *s, char c)
{
    long n = 0;
    if (s != nullptr)
        for (; *s != '\0'; s++)
            if (*s == c)
                n++;
    return n;
}

long txt_CopyN(const char *src, long n, char *dst)
{
    if (n < 0)
        return -1;
    if (n == 0 || src == nullptr || dst == nullptr)
        return 0;
    memcpy(dst, src, (size_t)n + 1);
    dst[n + 1] = '\0';
    return n;
}

// Returns the length of the part before delim: "ab=c" with "=" gives "ab" and 2. The result 0
// means that delim is missing or stands at the very start, and out then receives all of s, so it
// needs room for the whole string and its terminator.
long txt_Before(const char *s, const char *delim, char *out)
{
    if (out == nullptr)
        return -1;
    if (s == nullptr || delim == nullptr || *s == '\0' || *delim == '\0') {
        out[0] = '\0';
        return -1;
    }
    long i = txt_Find(s, delim);
    if (i > 0) {
        memcpy(out, s, (size_t)i);
        out[i] = '\0';
        return i;
    }
    strcpy(out, s);
    return 0;
}

int32_t dbl_ToInt(double d)
{
    /* The core module's conversion formats with six decimals, as "%lf" does. */
    return hc_IntFromReal6(d);
}
