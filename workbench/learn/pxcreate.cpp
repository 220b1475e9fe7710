/* pxcreate.cpp - agent creation (hc_hmCreatePx) and the part update
 * (hc_ioUpdatePx), the initial values of a new record, and the child links
 * and list lookups that the module's operations share (hclearn.h). The
 * steps that read a part's text are the definition compiler's (hckb.h).
 */
#include "hclearn.h"

#include "hcbtree.h"
#include "hcerror.h"
#include "hcguard.h"
#include "hckb.h"
#include "hclabel.h"
#include "hcpxindex.h"
#include "hcpxtext.h"
#include "hcstore.h"
#include "kbint.h"

#include <cstring>

namespace {

// Copied byte by byte, as a double inside a record's variable part need not lie on an aligned
// address.
void putDouble(uint8_t *at, double v)
{
    memcpy(at, &v, sizeof v);
}

} // namespace

// Reads the summary out of label 0, sets the one field and puts it back, so the rest of the
// summary keeps its values. Only the label in memory changes here; nothing is written to file.
void hc_SetSizeWarning(ModelHandle *model)
{
    if (model == nullptr || model->labels == nullptr)
        return;
    ModelSummary sum;
    hc_SummaryFromLabel(&model->labels[0], &sum);
    sum.sizeWarning = HC_SIZE_WARNING;
    hc_SummaryToLabel(&sum, &model->labels[0]);
}

// Leaves id, label, allocSize and usedSize as they are, so a caller that needs other values there
// sets them itself. It does clear value, which is why hc_hmResetKnowledge saves that field around
// the call.
void px_SetDefaults(ModelHandle *model, PxRecord *rec, short kind)
{
    (void)model;
    if (rec == nullptr)
        return;
    rec->headMark = 128;
    rec->recordCode = 100;
    rec->type = 0;
    rec->gcNumber = 0;
    rec->gcId = 0;
    rec->occurrences = 0;
    rec->examples = 0;
    rec->exThreshold = kind == HC_DEFAULTS_DEFINITION ? 100.0 : 1.0;
    // px_SetDefaultFlags sets flag6 to 1 whatever the kind, so the 0 given here lasts only if that
    // call does not follow.
    rec->flag6 = kind == HC_DEFAULTS_DEFINITION ? 1 : 0;
    rec->value = 0.0;
    memset(rec->learnArea, 0, sizeof rec->learnArea);
    rec->nezCount = rec->cezCount = rec->childCount = 0;
    rec->nezItemCount = rec->cezItemCount = 0;
    rec->presLength = 0;
    rec->spare104 = 1; /* initMark */
    rec->presOffset = rec->ipId = rec->nezOffset = rec->cezOffset = rec->childOffset = 0;
    rec->varOffset = (int32_t)sizeof(PxRecord);
}

void px_SetDefaultFlags(ModelHandle *model, PxRecord *rec)
{
    (void)model;
    if (rec == nullptr)
        return;
    rec->flag4 = 1;
    rec->flag5 = 0;
    rec->flag6 = 1;
    rec->flag7 = 1;
    rec->flag1 = 1;
    rec->flag2 = 0;
    rec->flag3 = 1;
}

// Works on the large layout alone; with another layout the record stays untouched and the result
// is 0. varOffset and allocSize must be set beforehand, since they bound what is written.
short px_ResetVarPart(ModelHandle *model, PxRecord *rec)
{
    if (model == nullptr || rec == nullptr || model->layout != HC_LAYOUT_LARGE)
        return 0;
    long at = rec->varOffset;
    if (at < (long)sizeof(PxRecord) || at + HC_VAR_HEAD > rec->allocSize)
        return kb::fault(model, HC_ERR_RECORD_SIZE, HC_ID_UPDATE_PX, at);
    uint8_t *var = reinterpret_cast<uint8_t *>(rec) + at;
    memset(var + 8, 0, 16);
    putDouble(var + HC_VAR_INITIAL_100, 100.0);
    putDouble(var + HC_VAR_MODULATION, 100.0);
    memset(var + 40, 0, 16);
    memset(var + 56, 0, 11);
    var[HC_VAR_IP_IN_USE] = 1;
    // Wipes the list area up to allocSize. The list counts must already be zero, as px_SetDefaults
    // leaves them, or they would describe entries that are gone.
    memset(var + HC_VAR_HEAD, 0, (size_t)(rec->allocSize - at - HC_VAR_HEAD));
    hc_PxIndexAskClear(model, rec->id);
    return 0;
}

// Puts the new link at varOffset, directly in front of the variable part, which moves up to make
// room. The child array therefore has to be the last thing before the variable part.
short io_AddChildItem(ModelHandle *model, PxRecord **rec, int32_t childId)
{
    if (model == nullptr || rec == nullptr || *rec == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, HC_ID_ADD_CHILD_ITEM, 0);
    if (childId == 0)
        return HC_ERR_RANGE;
    PxRecord *r = *rec;
    if (!kb::recordSound(model, r))
        return kb::fault(model, HC_ERR_RECORD_SIZE, HC_ID_ADD_CHILD_ITEM, r->id);
    // A child is listed once. Adding it again succeeds without change, and childLinks is not
    // raised a second time.
    if (kb::hasChild(r, childId))
        return 0;
    long end = r->varOffset;
    long stored = end;
    if (model->layout == HC_LAYOUT_LARGE)
        stored += HC_VAR_HEAD + HC_VAR_ENTRY_SIZE * ((long)r->nezCount + r->cezCount) +
                  HC_VAR_ITEM_SIZE * ((long)r->childCount + r->nezItemCount + r->cezItemCount);
    long itemSize = model->childItemSize > HC_PX_CHILD_SIZE ? model->childItemSize : HC_PX_CHILD_SIZE;
    // Warns when fewer than two further items would fit, but still adds this one. With a limit of
    // 1000 and items of 8 bytes, 984 stored bytes give exactly 1000 and no warning, while 985 give
    // one.
    if (stored + 2 * itemSize > kb::sizeLimit(model))
        hc_SetSizeWarning(model);
    if (kb::ensureRoom(model, rec, itemSize, 512, HC_ID_ADD_CHILD_ITEM) != 0)
        return -1;
    // ensureRoom gets the address of the record pointer and can replace the record, so the pointer
    // is read again. The offset in end stays good because it is relative to the record.
    r = *rec;
    kb::shiftTail(r, end, HC_PX_CHILD_SIZE);
    PxChild child{childId, 0};
    memcpy(reinterpret_cast<uint8_t *>(r) + end, &child, sizeof child);
    if (r->childCount == 0)
        r->childOffset = (int32_t)end;
    r->childCount++;
    // A child is charged at itemSize though only HC_PX_CHILD_SIZE bytes are moved; this adds the
    // difference. px_RemoveChildItem subtracts the same amount, so the two must change together.
    r->usedSize += (int32_t)(itemSize - HC_PX_CHILD_SIZE);
    model->childLinks++;
    return 0;
}

// Walks the packed entries and stops at the first item naming pxId. Both offsets count from
// listBase, and they keep their old values when nothing is found.
short io_FindEzItem(ModelHandle *model, const char *listBase, long listBytes, int entryCount, int32_t pxId,
                    int32_t *entryOffset, int32_t *itemOffset)
{
    (void)model;
    if (listBase == nullptr || entryOffset == nullptr || itemOffset == nullptr)
        return HC_ERR_NOT_FOUND;
    long pos = 0;
    for (int e = 0; e < entryCount; e++) {
        if (pos + HC_PX_ENTRY_HEAD > listBytes)
            break;
        PxListEntry head;
        memcpy(&head, listBase + pos, sizeof head);
        long items = pos + HC_PX_ENTRY_HEAD;
        for (long k = 0; k < head.itemCount && items + (k + 1) * HC_PX_ITEM_SIZE <= listBytes; k++) {
            PxItem item;
            memcpy(&item, listBase + items + k * HC_PX_ITEM_SIZE, sizeof item);
            if (item.agentId == pxId) {
                *entryOffset = (int32_t)pos;
                *itemOffset = (int32_t)(items + k * HC_PX_ITEM_SIZE);
                return 0;
            }
        }
        // Steps by the full item count even if listBytes cut the entry short. The position then
        // lies beyond listBytes, and the check at the top of the loop ends the walk.
        pos = items + (long)head.itemCount * HC_PX_ITEM_SIZE;
    }
    return HC_ERR_NOT_FOUND;
}

// Takes a record, enters the name in the index, writes the label and then fills and stores the
// record. Returns 0 for a new agent, or 3 with the existing agent's id when the name is already
// known.
short hc_hmCreatePx(ModelHandle *model, const char *name, int32_t *pxId)
try {
    if (pxId != nullptr)
        *pxId = 0;
    if (model == nullptr || name == nullptr || pxId == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, HC_ID_CREATE_PX, 0);
    size_t len = strlen(name);
    // Leaves room for the closing zero, which the later copy of len + 1 bytes into label.name
    // includes.
    if (len > HC_NAME_LEN - 1)
        return kb::fault(model, HC_ERR_TOO_LONG, HC_ID_CREATE_PX, (long)len);
    if (len == 0)
        return kb::fault(model, HC_ERR_EMPTY_NAME, HC_ID_CREATE_PX, 0);
    std::string key(name);
    int32_t found = 0, labelNo = 0;
    LabelRecord label;
    if (kb::lookup(model, key, &found, &label, &labelNo, HC_ID_CREATE_PX, nullptr, nullptr) != 0)
        return -1;
    if (found) {
        *pxId = label.pxId;
        return 3;
    }
    PxRecord *rec = nullptr;
    short r = pb_GetNewPyxo(model, &rec, 1);
    if (r != 0 || rec == nullptr)
        return r < 0 ? kb::passOn(model, HC_ID_CREATE_PX) : kb::fault(model, HC_ERR_STORE_REFUSED, HC_ID_CREATE_PX, r, "first");
    int32_t id = rec->id;
    // labelNo comes from the lookup even when the name was not found, and serves both as the key's
    // value and as the number of the label to write.
    if (ajout_cle(model->nameIndex, labelNo, name) != 0) {
        pb_RemovePyxo(model, id);
        return kb::fault(model, HC_ERR_INDEX_INSERT, HC_ID_CREATE_PX, labelNo, name);
    }
    rec->label = labelNo;
    init_label(&label);
    memcpy(label.name, name, len + 1);
    label.pxId = id;
    label.mainLabel = labelNo;
    label.nextLabel = 0;
    label.labelKind = HC_LABEL_CREATED;
    // The key already exists at this point, so a failed write takes back first the key and then
    // the record; otherwise the name would lead to a label that was not written.
    if (ecrire_label(model, &label, labelNo) != 0) {
        sup_cle(model->nameIndex, name);
        pb_RemovePyxo(model, id);
        return kb::fault(model, HC_ERR_LABEL_WRITE, HC_ID_CREATE_PX, labelNo, name);
    }
    // The order matters: the defaults set the varOffset that px_ResetVarPart relies on, and the
    // flags must follow the defaults to leave flag6 at 1. The label number set above survives both
    // calls.
    px_SetDefaults(model, rec, HC_DEFAULTS_OTHER);
    px_SetDefaultFlags(model, rec);
    if (px_ResetVarPart(model, rec) != 0)
        return -1;
    if (kb::storeBack(model, rec, HC_ID_CREATE_PX, "second") != 0)
        return -1;
    *pxId = id;
    return 0;
}
HC_BOUNDARY(HC_ID_CREATE_PX, 0)

namespace {

/* Result of updateStep: refused before any change (failure recorded). */
constexpr short kRefused = -2;

/* Runs the compiler step of part kind on a fetched record; 3 when the part
 * may not be compiled now. */
short updateStep(ModelHandle *model, PxRecord **rec, short kind, const char *text)
{
    PxRecord *r = *rec;
    switch (kind) {
    case HC_PART_NAMES:
        if (r->namesDone == HC_NAMES_DONE)
            return 3;
        if (kb_AddSynonyms(model, r->label, text) != 0)
            return -1;
        (*rec)->namesDone = HC_NAMES_DONE;
        return 0;
    case HC_PART_PRES:
        return kb_ParsePresentation(model, rec, text);
    case HC_PART_NEZ:
    case HC_PART_CEZ:
        // A list is compiled only while it is empty; new text is not merged into an existing one.
        // Nez and Cez are judged separately, so a filled Nez list does not block Cez.
        if ((kind == HC_PART_NEZ ? r->nezCount : r->cezCount) != 0)
            return 3;
        return kb_ParseEzList(model, rec, text, (char)kind, HC_DEFAULTS_OTHER);
    case HC_PART_CHILDREN:
        if (r->childrenDone == HC_CHILDREN_DONE)
            return 3;
        // This part needs child links that are already there, so an agent without children is
        // refused before the compiler step touches the record.
        if (r->childCount == 0) {
            kb::fault(model, HC_ERR_NO_CHILDREN, HC_ID_UPDATE_PX, 0, nullptr, text, text);
            return kRefused;
        }
        return kb_ParseChildren(model, rec, text);
    case HC_PART_IP:
        return kb_ParseIpSource(model, *rec, text);
    default:
        return 0;
    }
}

} // namespace

// Returns 0 when the part was compiled, 3 when it may not be compiled now, and otherwise a
// failure. Each return after a successful fetch first gives the record back, marked 0 if unchanged
// and 1 once a step has run.
short hc_ioUpdatePx(ModelHandle *model, int32_t pxId, short kind, const char *text)
try {
    if (model == nullptr || text == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, HC_ID_UPDATE_PX, 0);
    PxRecord *rec = nullptr;
    short got = pb_GetPyxo(model, pxId, &rec, 0);
    if (got < 0)
        return kb::passOn(model, HC_ID_UPDATE_PX);
    if (got > 0 || rec == nullptr)
        return kb::fault(model, HC_ERR_STORE_REFUSED, HC_ID_UPDATE_PX, got);
    // An odd number of quotes means one was left open: a text with three gives 3 % 2 = 1 and is
    // refused, with the last quote reported as the place. Kinds outside this range are not
    // checked.
    if (kind >= HC_PART_NAMES && kind <= HC_PART_CHILDREN && txt_CountChar(text, '"') % 2 != 0) {
        pb_StorePyxo(model, pxId, rec, 0);
        return kb::fault(model, HC_ERR_QUOTE, HC_ID_UPDATE_PX, kind, nullptr, text, strrchr(text, '"'));
    }
    if (!model->editEnabled) {
        pb_StorePyxo(model, pxId, rec, 0);
        return 3;
    }
    short step = updateStep(model, &rec, kind, text);
    if (step == 3 || step == kRefused) {
        pb_StorePyxo(model, pxId, rec, 0);
        return step == 3 ? 3 : -1;
    }
    // A step that failed with -1 is stored as changed too, since it may have altered the record
    // before it stopped; the failure is still returned below.
    short stored = pb_StorePyxo(model, pxId, rec, 1);
    if (stored < 0)
        return kb::passOn(model, HC_ID_UPDATE_PX);
    if (stored > 0)
        return kb::fault(model, HC_ERR_STORE_REFUSED, HC_ID_UPDATE_PX, stored);
    return step == 0 ? 0 : -1;
}
HC_BOUNDARY(HC_ID_UPDATE_PX, 0)
