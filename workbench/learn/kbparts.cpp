/* kbparts.cpp - the steps of the definition compiler that read the parts
 * after the names: presentation (kb_ParsePresentation), Nez and Cez lists
 * (kb_ParseEzList, kb_NormalizeCez), children (kb_ParseChildren) and the
 * internal-process source (kb_ParseIpSource).
 *
 * Each step builds its part aside and places it only when the whole text
 * was read, moving the parts behind it (and, in the large layout, the
 * variable part) so that the record keeps its order: head, presentation,
 * Nez, Cez, children, variable part. A step that fails leaves the record as
 * it was; agents made on the fly and the back-references added before the
 * failure stay.
 *
 * List text: a quoted name adds an item naming its agent (made on the fly
 * when the index does not know it) to the current entry, which begins at
 * the start and after each ";"; "!" negates the next item; after the first
 * item of an entry "->" real, ":>" integer and "=>" integer give the entry
 * its operator (kinds 7, 8 and 9); a Cez entry without one gets kind 7.
 * Every agent a list names gets the compiled agent in its child list.
 */
#include "hckb.h"

#include "hcbtree.h"
#include "hcerror.h"
#include "hcguard.h"
#include "hclabel.h"
#include "hclearn.h"
#include "hcstore.h"
#include "kbint.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

uint8_t *bytesOf(PxRecord *rec)
{
    return reinterpret_cast<uint8_t *>(rec);
}

bool large(const ModelHandle *model)
{
    return model->layout == HC_LAYOUT_LARGE;
}

long presEnd(const PxRecord *rec)
{
    return (long)sizeof(PxRecord) + rec->presLength;
}

long nezBytes(const PxRecord *rec)
{
    return HC_PX_ENTRY_HEAD * (long)rec->nezCount + HC_PX_ITEM_SIZE * (long)rec->nezItemCount;
}

float toWeight(double w)
{
    if (std::isnan(w))
        return 0.0f;
    return (float)std::clamp(w, -(double)FLT_MAX, (double)FLT_MAX);
}

int32_t toCount(long v)
{
    return (int32_t)std::clamp<long>(v, INT32_MIN, INT32_MAX);
}

short unsound(ModelHandle *model, const PxRecord *rec, long callId)
{
    return kb::fault(model, HC_ERR_RECORD_SIZE, callId, rec->id);
}

/* The agent a list names: found (the compiled agent itself gets itself as a
 * child), else made on the fly; every other agent so named gets the
 * compiled agent selfId as a child and is handed back written. */
short listAgent(ModelHandle *model, PxRecord **rec, const std::string &name, short defaultsKind, int32_t *id,
                const char *src, const char *at)
{
    int32_t selfId = (*rec)->id;
    int32_t found = 0, labelNo = 0;
    LabelRecord label;
    if (kb::lookup(model, name, &found, &label, &labelNo, KB_ID_EZ_LIST, src, at) != 0)
        return -1;
    if (found && label.pxId == selfId) {
        *id = selfId;
        return io_AddChildItem(model, rec, selfId) == 0 ? 0 : kb::passOn(model, KB_ID_EZ_LIST);
    }
    PxRecord *x = nullptr;
    if (!found) {
        if (kb::createListed(model, name, labelNo, defaultsKind, &x, KB_ID_EZ_LIST, src, at) != 0)
            return -1;
    } else {
        short r = pb_GetPyxo(model, label.pxId, &x, 1);
        if (r < 0)
            return kb::passOn(model, KB_ID_EZ_LIST);
        if (r > 0 || x == nullptr)
            return kb::fault(model, HC_ERR_STORE_REFUSED, KB_ID_EZ_LIST, r, "Second", src, at);
    }
    *id = x->id;
    if (io_AddChildItem(model, &x, selfId) != 0) {
        pb_StorePyxo(model, x->id, x, 1);
        return kb::passOn(model, KB_ID_EZ_LIST);
    }
    if (large(model) && px_ResetVarPart(model, x) != 0) {
        pb_StorePyxo(model, x->id, x, 1);
        return kb::passOn(model, KB_ID_EZ_LIST);
    }
    return kb::storeBack(model, x, KB_ID_EZ_LIST, "Third");
}

/* A list being read: its bytes, and the head of the entry being filled. */
struct ListBuild {
    std::vector<uint8_t> bytes;
    PxListEntry cur{};
    long curAt = -1; /* place of the open entry's head, -1 none */
    long entries = 0;
    long items = 0;
    bool share = false;

    void close(char kind)
    {
        if (curAt < 0)
            return;
        if (kind == HC_PX_CEZ && cur.entryKind == 0)
            cur.entryKind = 7;
        memcpy(&bytes[(size_t)curAt], &cur, sizeof cur);
        curAt = -1;
    }
};

} // namespace

short kb_ParsePresentation(ModelHandle *model, PxRecord **rec, const char *text)
try {
    if (model == nullptr || rec == nullptr || *rec == nullptr || text == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, KB_ID_PRESENTATION, 0);
    const char *from = text, *to = text + strlen(text);
    if (!large(model)) {
        const char *q1 = strchr(text, '"');
        if (q1 == nullptr)
            return kb::fault(model, HC_ERR_QUOTE, KB_ID_PRESENTATION, 0, nullptr, text, text);
        const char *q2 = strchr(q1 + 1, '"');
        if (q2 == nullptr)
            return kb::fault(model, HC_ERR_QUOTE, KB_ID_PRESENTATION, 1, nullptr, text, q1);
        from = q1 + 1;
        to = q2;
    }
    long len = (long)(to - from);
    if (len > KB_PRES_MAX)
        return kb::fault(model, HC_ERR_TOO_LONG, KB_ID_PRESENTATION, 1, nullptr, text, from);
    if (!kb::recordSound(model, *rec))
        return unsound(model, *rec, KB_ID_PRESENTATION);
    long newLen = (len + 3) / 4 * 4;
    long oldLen = (*rec)->presLength;
    /* A presentation replaced counts only the difference of the two sizes. */
    long shift = newLen - oldLen;
    if (shift > 0 && kb::ensureRoom(model, rec, shift, 512, KB_ID_PRESENTATION) != 0)
        return -1;
    PxRecord *r = *rec;
    kb::shiftTail(r, presEnd(r), shift);
    memset(bytesOf(r) + sizeof(PxRecord), 0, (size_t)newLen);
    memcpy(bytesOf(r) + sizeof(PxRecord), from, (size_t)len);
    r->presOffset = (int32_t)sizeof(PxRecord);
    r->presLength = (uint8_t)newLen;
    return 0;
}
HC_BOUNDARY(KB_ID_PRESENTATION, 0)

short kb_ParseEzList(ModelHandle *model, PxRecord **rec, const char *text, char kind, char defaultsKind)
try {
    if (model == nullptr || rec == nullptr || *rec == nullptr || text == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, KB_ID_EZ_LIST, 0);
    if (kind != HC_PX_NEZ && kind != HC_PX_CEZ)
        return kb::fault(model, HC_ERR_RANGE, KB_ID_EZ_LIST, kind);
    if (strlen(text) < 4)
        return 0;
    if (!kb::recordSound(model, *rec))
        return unsound(model, *rec, KB_ID_EZ_LIST);
    if ((kind == HC_PX_NEZ ? (*rec)->nezCount : (*rec)->cezCount) != 0)
        return kb::fault(model, HC_ERR_RANGE, KB_ID_EZ_LIST, kind);
    ListBuild list;
    bool negate = false;
    const char *p = text;
    while (*p != '\0') {
        char c = *p;
        if (c == '"') {
            std::string name;
            const char *next;
            bool closed;
            kb::readName(p + 1, true, name, &next, &closed);
            if (!name.empty()) {
                int32_t id = 0;
                if (listAgent(model, rec, name, defaultsKind, &id, text, p) != 0)
                    return -1;
                if (list.curAt < 0) {
                    list.curAt = (long)list.bytes.size();
                    list.bytes.resize(list.bytes.size() + HC_PX_ENTRY_HEAD, 0);
                    list.cur = PxListEntry{};
                    list.cur.headLength = HC_PX_ENTRY_HEAD;
                    list.entries++;
                }
                if (list.cur.itemCount == UINT16_MAX)
                    return kb::fault(model, HC_ERR_TOO_LONG, KB_ID_EZ_LIST, 2, nullptr, text, p);
                PxItem item{};
                item.itemKind = negate ? 6 : 0;
                item.itemCode = list.cur.itemCount != 0 ? 2 : 0;
                item.agentId = id;
                const uint8_t *b = reinterpret_cast<const uint8_t *>(&item);
                list.bytes.insert(list.bytes.end(), b, b + sizeof item);
                list.cur.itemCount++;
                list.items++;
                negate = false;
            }
            p = closed ? next + 1 : next;
            continue;
        }
        if (c == ';') {
            list.close(kind);
        } else if (c == '!') {
            negate = true;
        } else if ((c == '-' || c == ':' || c == '=') && p[1] == '>') {
            p += 2;
            if (list.curAt < 0 || list.cur.itemCount == 0)
                continue;
            char *end = nullptr;
            if (c == '-') {
                list.cur.entryKind = 7;
                list.cur.coCount = 0;
                list.cur.weight = toWeight(strtod(p, &end));
            } else {
                list.cur.entryKind = c == ':' ? 8 : 9;
                list.cur.coCount = toCount(strtol(p, &end, 10));
                list.share = list.share || c == '=';
            }
            if (end != nullptr && end > p)
                p = end;
            continue;
        }
        p++;
    }
    list.close(kind);
    if (list.entries == 0)
        return 0;

    long n = (long)list.bytes.size();
    long extra = large(model) ? HC_VAR_ENTRY_SIZE * list.entries + HC_VAR_ITEM_SIZE * list.items : 0;
    if ((*rec)->usedSize + n + extra > kb::sizeLimit(model))
        hc_SetSizeWarning(model);
    if (kb::ensureRoom(model, rec, n + extra, 0, KB_ID_EZ_LIST) != 0)
        return -1;
    PxRecord *r = *rec;
    long at = kind == HC_PX_NEZ ? presEnd(r) : presEnd(r) + nezBytes(r);
    kb::shiftTail(r, at, n);
    memcpy(bytesOf(r) + at, list.bytes.data(), (size_t)n);
    if (kind == HC_PX_NEZ) {
        r->nezOffset = (int32_t)at;
        r->nezCount = (int32_t)list.entries;
        r->nezItemCount = (int32_t)list.items;
    } else {
        r->cezOffset = (int32_t)at;
        r->cezCount = (int32_t)list.entries;
        r->cezItemCount = (int32_t)list.items;
    }
    memset(bytesOf(r) + r->usedSize, 0, (size_t)extra);
    r->usedSize += (int32_t)extra;
    if (kind == HC_PX_CEZ && list.share)
        kb_NormalizeCez(model, r);
    return 0;
}
HC_BOUNDARY(KB_ID_EZ_LIST, 0)

short kb_NormalizeCez(ModelHandle *model, PxRecord *rec)
{
    (void)model;
    if (rec == nullptr || rec->cezCount <= 0 || kb::listBytes(rec, rec->cezOffset, rec->cezCount) < 0)
        return 0;
    uint8_t *bytes = bytesOf(rec);
    long long sum = 0;
    for (int pass = 0; pass < 2; pass++) {
        long pos = rec->cezOffset;
        for (long i = 0; i < rec->cezCount; i++) {
            PxListEntry e;
            memcpy(&e, bytes + pos, sizeof e);
            if (e.entryKind == 9) {
                if (pass == 0) {
                    sum += e.coCount;
                } else {
                    /* Shares of counts that add up to nothing are 0. */
                    e.weight = sum != 0 ? (float)e.coCount * 100.0f / (float)sum : 0.0f;
                    memcpy(bytes + pos, &e, sizeof e);
                }
            }
            pos += HC_PX_ENTRY_HEAD + (long)e.itemCount * HC_PX_ITEM_SIZE;
        }
    }
    return 0;
}

short kb_ParseChildren(ModelHandle *model, PxRecord **rec, const char *text)
try {
    if (model == nullptr || rec == nullptr || *rec == nullptr || text == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, KB_ID_CHILDREN, 0);
    if (!kb::recordSound(model, *rec))
        return unsound(model, *rec, KB_ID_CHILDREN);
    std::vector<int32_t> list;
    short named = kb::forEachName(text, [&](const std::string &name, const char *q) -> short {
        int32_t found = 0, labelNo = 0, id = 0;
        LabelRecord label;
        if (kb::lookup(model, name, &found, &label, &labelNo, KB_ID_CHILDREN, text, q) != 0)
            return -1;
        if (found) {
            id = label.pxId;
        } else if (!large(model)) {
            PxRecord *x = nullptr;
            if (kb::createListed(model, name, labelNo, HC_DEFAULTS_DEFINITION, &x, KB_ID_CHILDREN, text, q) != 0)
                return -1;
            id = x->id;
            if (kb::storeBack(model, x, KB_ID_CHILDREN, "Second") != 0)
                return -1;
        }
        /* In the large layout a name the index does not know names no
         * agent and is passed over. A name given twice counts once. */
        if (id != 0 && std::find(list.begin(), list.end(), id) == list.end())
            list.push_back(id);
        return 0;
    });
    if (named != 0)
        return named;
    PxRecord *r = *rec;
    long oldCount = r->childCount;
    long at = r->childCount != 0 ? r->childOffset : r->varOffset;
    const uint8_t *former = bytesOf(r) + at;
    for (long i = 0; i < oldCount; i++) {
        PxChild c;
        memcpy(&c, former + i * HC_PX_CHILD_SIZE, sizeof c);
        if (std::find(list.begin(), list.end(), c.agentId) == list.end())
            list.push_back(c.agentId);
    }
    /* The list grows by the names that were not children before; usedSize
     * by as many child items. */
    long added = (long)list.size() - oldCount;
    long itemSize = model->childItemSize > HC_PX_CHILD_SIZE ? model->childItemSize : HC_PX_CHILD_SIZE;
    if (at + HC_PX_CHILD_SIZE * (long)list.size() > HC_SIZE_WARNING_LIMIT)
        hc_SetSizeWarning(model);
    if (kb::ensureRoom(model, rec, itemSize * added, 0, KB_ID_CHILDREN) != 0)
        return -1;
    r = *rec;
    kb::shiftTail(r, at + HC_PX_CHILD_SIZE * oldCount, HC_PX_CHILD_SIZE * added);
    for (size_t i = 0; i < list.size(); i++) {
        PxChild c{list[i], 0};
        memcpy(bytesOf(r) + at + (long)i * HC_PX_CHILD_SIZE, &c, sizeof c);
    }
    r->childCount = (int32_t)list.size();
    if (!list.empty())
        r->childOffset = (int32_t)at;
    r->usedSize += (int32_t)((itemSize - HC_PX_CHILD_SIZE) * added);
    if (large(model) && px_ResetVarPart(model, r) != 0)
        return kb::passOn(model, KB_ID_CHILDREN);
    r->childrenDone = HC_CHILDREN_DONE;
    return 0;
}
HC_BOUNDARY(KB_ID_CHILDREN, 0)

short kb_ParseIpSource(ModelHandle *model, PxRecord *rec, const char *text)
{
    if (model == nullptr || rec == nullptr || text == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, KB_ID_IP_SOURCE, 0);
    size_t len = strlen(text);
    if (len > KB_IP_MAX)
        return kb::fault(model, HC_ERR_TOO_LONG, KB_ID_IP_SOURCE, 0, nullptr, text, text + KB_IP_MAX);
    const char *from = text, *to = text + len;
    while (from < to && kb::isBlank(*from))
        from++;
    while (to > from && kb::isBlank(to[-1]))
        to--;
    if (from == to) {
        rec->ipId = 0;
        return 0;
    }
    char record[HC_IP_RECORD_SIZE] = {0};
    memcpy(record, from, (size_t)(to - from));
    if (ajout_ip_source(model, record) != 0)
        return kb::fault(model, HC_ERR_IP_WRITE, KB_ID_IP_SOURCE, 0, "ip file");
    rec->ipId = model->ipCount;
    if (strncmp(record, "ignore", 6) == 0) {
        rec->flag3 = 0;
        if (ecrire_ip_source(model, rec->ipId, record) != 0)
            return kb::fault(model, HC_ERR_IP_WRITE, KB_ID_IP_SOURCE, 1, "ip file");
    }
    return 0;
}
