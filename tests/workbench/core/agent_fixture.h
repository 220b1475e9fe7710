// Builds agent records of a model through the agent store: names (labels
// and name index), then the record's head, presentation, Nez and Cez lists,
// child list and variable part laid out in the agent-record order.
#ifndef AGENT_FIXTURE_H
#define AGENT_FIXTURE_H

#include "hcbtree.h"
#include "hclabel.h"
#include "hcmodel.h"
#include "hcstore.h"

#include <cstring>
#include <string>
#include <vector>

namespace agent_fixture {

// Refers to another agent by its id; putEntries copies both fields unchanged into a PxItem.
struct Item {
    int32_t id;
    uint8_t kind = 0; // 3 or 6: negated
};

// One Nez or Cez entry. The list it belongs to is not stored here: putEntries receives it as
// listKind, so the same Entry can serve in both lists. The stored item count is 16 bits wide,
// which limits items to 65535.
struct Entry {
    uint8_t kind = 0;
    uint8_t state = 0;
    int32_t coCount = 0;
    float weight = 0.0f;
    std::vector<Item> items;
};

struct Agent {
    uint8_t type = 0;
    uint8_t gcNumber = 0;
    int32_t gcId = 0;
    int32_t occurrences = 0;
    int32_t examples = 0;
    double exThreshold = 0.0;
    double value = 0.0;
    // flag[0] is never copied to the record; the indexes match the record's flag1 to flag7.
    uint8_t flag[8] = {0, 0, 0, 0, 0, 0, 0, 0}; // flag[1] .. flag[7]
    std::string pres;
    std::vector<Entry> nez;
    std::vector<Entry> cez;
    std::vector<int32_t> children;
    int32_t ipId = 0;
};

// A new agent named by names (main name first, then synonyms); its id.
inline int32_t addAgent(ModelHandle *m, const std::vector<std::string> &names)
{
    PxRecord *rec = nullptr;
    if (pb_GetNewPyxo(m, &rec, 1) != 0 || rec == nullptr)
        return -1;
    int32_t id = rec->id;
    // All label ids are reserved before any label is written, because each label stores the id of
    // the next one as well as that of the first.
    std::vector<int32_t> labels(names.size());
    for (auto &l : labels)
        if (hc_NewLabel(m, &l) != 0)
            return -1;
    for (size_t i = 0; i < names.size(); i++) {
        LabelRecord lab{};
        // A longer name is cut to HC_NAME_LEN - 1 bytes, and the zeroed record supplies the
        // terminator. The index key is taken from lab.name, so label and key are cut alike.
        strncpy(lab.name, names[i].c_str(), HC_NAME_LEN - 1);
        lab.pxId = id;
        lab.mainLabel = labels[0];
        // Chains the synonyms, with 0 ending the chain: labels 5, 6, 7 get nextLabel 6, 7, 0, and
        // all three have mainLabel 5.
        lab.nextLabel = i + 1 < names.size() ? labels[i + 1] : 0;
        lab.labelKind = 19;
        if (ecrire_label(m, &lab, labels[i]) != 0 || ajout_cle(m->nameIndex, labels[i], lab.name) != 0)
            return -1;
    }
    rec->label = labels.empty() ? 0 : labels[0];
    rec->headMark = 128;
    rec->recordCode = 100;
    if (pb_StorePyxo(m, id, rec, 1) != 0)
        return -1;
    return id;
}

inline void putEntries(std::vector<uint8_t> &b, const std::vector<Entry> &list, uint8_t listKind)
{
    // Each head is followed directly by its own items, so a reader needs itemCount to find the
    // next head.
    for (const Entry &e : list) {
        PxListEntry h{};
        h.headLength = HC_PX_ENTRY_HEAD;
        h.listKind = listKind;
        h.itemCount = (uint16_t)e.items.size();
        h.entryKind = e.kind;
        h.entryState = e.state;
        h.coCount = e.coCount;
        h.weight = e.weight;
        const uint8_t *p = reinterpret_cast<const uint8_t *>(&h);
        b.insert(b.end(), p, p + sizeof h);
        for (const Item &it : e.items) {
            PxItem item{};
            item.itemLength = HC_PX_ITEM_SIZE;
            item.itemKind = it.kind;
            item.agentId = it.id;
            const uint8_t *q = reinterpret_cast<const uint8_t *>(&item);
            b.insert(b.end(), q, q + sizeof item);
        }
    }
}

// Total of items over all entries, as opposed to the number of entries: two entries with 2 and 3
// items give 5.
inline int32_t items(const std::vector<Entry> &list)
{
    int32_t n = 0;
    for (const Entry &e : list)
        n += (int32_t)e.items.size();
    return n;
}

// Lays out the body of agent id from a; the variable part (512 bytes behind
// varOffset) starts zeroed. 0 or -1.
inline int setAgent(ModelHandle *m, int32_t id, const Agent &a)
{
    PxRecord *rec = nullptr;
    if (pb_GetPyxo(m, id, &rec, 1) != 0 || rec == nullptr)
        return -1;
    std::vector<uint8_t> body;
    // Rounds the text up to a multiple of 4 with zero bytes: 5 becomes 8, 8 stays 8, 0 stays 0.
    size_t presPadded = (a.pres.size() + 3) / 4 * 4;
    body.insert(body.end(), a.pres.begin(), a.pres.end());
    body.resize(presPadded, 0);
    // Offsets count from the start of the record, while body starts behind the head, so the head
    // size is added each time. With 8 padded bytes of text, the Nez list starts at HC_PX_HEAD_SIZE
    // + 8. An empty list shares its offset with whatever follows it.
    int32_t presOffset = HC_PX_HEAD_SIZE;
    int32_t nezOffset = presOffset + (int32_t)body.size();
    putEntries(body, a.nez, HC_PX_NEZ);
    int32_t cezOffset = presOffset + (int32_t)body.size();
    putEntries(body, a.cez, HC_PX_CEZ);
    int32_t childOffset = presOffset + (int32_t)body.size();
    for (int32_t c : a.children) {
        PxChild child{c, 0};
        const uint8_t *p = reinterpret_cast<const uint8_t *>(&child);
        body.insert(body.end(), p, p + sizeof child);
    }
    int32_t varOffset = presOffset + (int32_t)body.size();
    int32_t need = varOffset + 512;
    if (rec->allocSize < need && pb_ResizePyxo(m, &rec, need) != 0)
        return -1;
    // Taken only after the resize, which receives the address of rec and may change the pointer.
    uint8_t *bytes = reinterpret_cast<uint8_t *>(rec);
    // Clears old contents behind the head up to the end of the new variable part. The head is left
    // alone, so the label, headMark and recordCode set by addAgent survive.
    memset(bytes + HC_PX_HEAD_SIZE, 0, (size_t)(need - HC_PX_HEAD_SIZE));
    if (!body.empty())
        memcpy(bytes + HC_PX_HEAD_SIZE, body.data(), body.size());
    rec->type = a.type;
    rec->gcNumber = a.gcNumber;
    rec->gcId = a.gcId;
    rec->occurrences = a.occurrences;
    rec->examples = a.examples;
    rec->exThreshold = a.exThreshold;
    rec->value = a.value;
    rec->flag1 = a.flag[1];
    rec->flag2 = a.flag[2];
    rec->flag3 = a.flag[3];
    rec->flag4 = a.flag[4];
    rec->flag5 = a.flag[5];
    rec->flag6 = a.flag[6];
    rec->flag7 = a.flag[7];
    rec->presOffset = presOffset;
    // The length field is one byte, so the padded text may take at most 252 bytes.
    rec->presLength = (uint8_t)presPadded;
    rec->nezOffset = nezOffset;
    rec->cezOffset = cezOffset;
    rec->childOffset = childOffset;
    rec->nezCount = (int32_t)a.nez.size();
    rec->cezCount = (int32_t)a.cez.size();
    rec->childCount = (int32_t)a.children.size();
    rec->nezItemCount = items(a.nez);
    rec->cezItemCount = items(a.cez);
    rec->ipId = a.ipId;
    rec->varOffset = varOffset;
    rec->usedSize = varOffset;
    bytes[varOffset + HC_VAR_IP_IN_USE] = 1;
    double hundred = 100.0;
    // Copied bytewise because varOffset depends on the list lengths and need not be aligned for a
    // double.
    memcpy(bytes + varOffset + HC_VAR_INITIAL_100, &hundred, 8);
    memcpy(bytes + varOffset + HC_VAR_MODULATION, &hundred, 8);
    return pb_StorePyxo(m, id, rec, 1) == 0 ? 0 : -1;
}

// Writes one byte or real of agent id's variable part (the record stays in
// memory while the model is open: low ids are resident).
template <typename T> int setVar(ModelHandle *m, int32_t id, long offset, T value)
{
    PxRecord *rec = nullptr;
    if (pb_GetPyxo(m, id, &rec, 1) != 0 || rec == nullptr)
        return -1;
    // The type of value decides how many bytes are written: 100.0 stores an eight-byte double,
    // while a plain 100 stores an int. varOffset comes from the record, so setAgent has to run
    // first, and a later setAgent zeroes what was written here.
    memcpy(reinterpret_cast<uint8_t *>(rec) + rec->varOffset + offset, &value, sizeof value);
    return pb_StorePyxo(m, id, rec, 1) == 0 ? 0 : -1;
}

} // namespace agent_fixture

#endif
