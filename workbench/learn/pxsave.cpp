/* pxsave.cpp - io_SavePx, with which a knowledge-base editor stores one
 * whole agent definition (names, presentation, Nez and Cez lists, children,
 * internal-process source) as a new agent or in place of an existing one,
 * as a generic concept, an instance of one, or neither.
 *
 * A save checks everything it can read before it changes anything: lengths,
 * quotes, the names against the index, an instance against its generic
 * concept. Only then does it compile the parts with the definition
 * compiler's steps, for a replacement into a temporary record that takes
 * the replaced agent's place at the end. A replacement is made only in the
 * large layout, where the names step makes such a temporary record; in the
 * other layouts it is refused before anything changes.
 *
 * Rollback. Before the first change the save keeps a journal: the label
 * table and the model's counters, which agent ids are in use, the record
 * bytes of every agent that a list text names, the name index file's bytes
 * (the index is closed to write its cached pages, and opened again) and
 * the label file's records beyond the table's 141 (written straight to the
 * file) with the file's length. When a step fails, the agents made on the
 * fly go again, the named agents get their former bytes, the index file
 * and the label file theirs, and the label table its former records; once
 * the model is closed its files are what they were before the save. When
 * the index file could not be kept, the index gets its former keys back one
 * by one instead (the same keys, not always in the same pages).
 */
#include "hclearn.h"

#include "hcagent.h"
#include "hcbtree.h"
#include "hcerror.h"
#include "hcguard.h"
#include "hckb.h"
#include "hclabel.h"
#include "hcpxindex.h"
#include "hcstore.h"
#include "kbint.h"
#include "sys_deps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr long kNamesMax = 2999;
constexpr long kPresMax = 254;
constexpr const char *kIncoherent = " is not coherent with the Generic Concept !";

/* Pattern of a name holding "..": the part before it, quoted; empty for
 * other names. */
std::string gcPattern(const std::string &name)
{
    size_t dots = name.find("..");
    if (dots == std::string::npos)
        return "";
    std::string pattern = "\"";
    return pattern.append(name, 0, std::min<size_t>(dots, HC_NAME_LEN - 1)).append("\"");
}

std::vector<std::string> quotedNames(const std::string &text)
{
    std::vector<std::string> out;
    kb::forEachName(text.c_str(), [&](const std::string &name, const char *) -> short {
        out.push_back(name);
        return 0;
    });
    return out;
}

std::vector<std::string> cutAt(const std::string &text, char sep)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        size_t at = text.find(sep, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return parts;
        from = at + 1;
    }
}

/* What a save changes, kept for putting it back. */
class SaveJournal {
  public:
    void begin(ModelHandle *model, const std::vector<const char *> &texts, int32_t oldMainLabel)
    {
        model_ = model;
        counters_ = *model;
        labels_.assign(model->labels, model->labels + HC_LABEL_TABLE_SLOTS);
        noteLabelFile();
        noteIndexFile();
        inUse_.assign((size_t)model->maxPxId + 1, false);
        for (int32_t id = 1; id <= model->maxPxId; id++)
            inUse_[(size_t)id] = pb_FirstBlock(model->store, id) != 0;
        for (size_t t = 0; t < texts.size(); t++) {
            const char *text = texts[t];
            if (text == nullptr)
                continue;
            kb::forEachName(text, [&](const std::string &name, const char *q) -> short {
                noteKey(name);
                /* The names step reads names without skipping blanks and
                 * cuts a value given with ":=". */
                std::string raw;
                const char *end = strchr(q + 1, '"');
                raw.assign(q + 1, end != nullptr ? (size_t)(end - q - 1) : strlen(q + 1));
                size_t assign = raw.rfind(":=");
                if (assign != std::string::npos && assign > 0)
                    raw.resize(assign);
                if (raw.size() > HC_NAME_LEN - 1)
                    raw.resize(HC_NAME_LEN - 1);
                noteKey(raw);
                if (t != 0 && t != 3)
                    noteImage(name);
                return 0;
            });
        }
        std::vector<int32_t> seen;
        for (int32_t no = oldMainLabel; no > 0 && std::find(seen.begin(), seen.end(), no) == seen.end();) {
            seen.push_back(no);
            LabelRecord l;
            if (lire_label(model, &l, no) != 0)
                break;
            noteKey(l.name);
            no = l.nextLabel;
        }
    }

    void rollBack()
    {
        /* The failure that caused the rollback was recorded first and
         * stays the recorded one. */
        ModelHandle *model = model_;
        for (int32_t id = model->maxPxId; id >= 1; id--) {
            bool before = (size_t)id < inUse_.size() && inUse_[(size_t)id];
            if (!before && pb_FirstBlock(model->store, id) != 0)
                pb_RemovePyxo(model, id);
        }
        for (const Image &image : images_) {
            PxRecord *r = nullptr;
            if (pb_GetPyxo(model, image.id, &r, 1) != 0 || r == nullptr)
                continue;
            /* The record gets its former size too: the head keeps it. */
            PxRecord head;
            memcpy(&head, image.bytes.data(), sizeof head);
            int32_t alloc = std::max<int32_t>(head.allocSize, (int32_t)image.bytes.size());
            if (r->allocSize != alloc && pb_ResizePyxo(model, &r, alloc) != 0) {
                pb_StorePyxo(model, image.id, r, 1);
                continue;
            }
            memset(r, 0, (size_t)alloc);
            memcpy(r, image.bytes.data(), image.bytes.size());
            r->allocSize = alloc;
            pb_StorePyxo(model, image.id, r, 1);
        }
        /* The records came back with the variable parts they had: which
         * agents had a state is not known any more. */
        if (!images_.empty())
            hc_PxIndexForget(model);
        bool indexBack = restoreIndexFile();
        for (const Key &key : keys_) {
            if (indexBack)
                break;
            int32_t no = 0;
            short r = btree_lecture(model, key.name.c_str(), &no);
            bool now = r == 0;
            if (now && (!key.present || no != key.label))
                sup_cle(model->nameIndex, key.name.c_str());
            if (key.present && (!now || no != key.label))
                ajout_cle(model->nameIndex, key.label, key.name.c_str());
        }
        std::copy(labels_.begin(), labels_.end(), model->labels);
        restoreLabelFile();
        model->maxPxId = counters_.maxPxId;
        model->pxCount = counters_.pxCount;
        model->maxLabel = counters_.maxLabel;
        model->ipCount = counters_.ipCount;
        model->childLinks = counters_.childLinks;
        model->exampleCount = counters_.exampleCount;
        model->outputCount = counters_.outputCount;
        model->sysOutId = counters_.sysOutId;
        model->cachedLabel = counters_.cachedLabel;
        model->newPxMade = counters_.newPxMade;
        model->curPxId = 0;
        model->curPx = nullptr;
    }

  private:
    struct Key {
        std::string name;
        bool present;
        int32_t label;
    };
    struct Image {
        int32_t id;
        std::vector<uint8_t> bytes;
    };

    /* The label file's records beyond the table (they do not pass through
     * it) as bytes, and the file's length. */
    void noteLabelFile()
    {
        RawFile *f = model_->labFile;
        labFileKnown_ = false;
        long end = 0;
        if (f == nullptr || sys_deps_fio_Seek(f, 0, SYS_DEPS_SEEK_END) != 0 || sys_deps_fio_Tell(f, &end) != 0)
            return;
        labFileEnd_ = end;
        labTail_.clear();
        if (end > kLabelTailStart) {
            labTail_.resize((size_t)(end - kLabelTailStart));
            long got = 0;
            if (sys_deps_fio_Seek(f, kLabelTailStart, SYS_DEPS_SEEK_SET) != 0 ||
                sys_deps_fio_Read(f, labTail_.data(), (long)labTail_.size(), &got) != 0 || got != (long)labTail_.size())
                return;
        }
        labFileKnown_ = true;
    }
    void restoreLabelFile()
    {
        RawFile *f = model_->labFile;
        if (!labFileKnown_ || f == nullptr)
            return;
        long put = 0;
        if (!labTail_.empty() &&
            (sys_deps_fio_Seek(f, kLabelTailStart, SYS_DEPS_SEEK_SET) != 0 ||
             sys_deps_fio_Write(f, labTail_.data(), (long)labTail_.size(), &put) != 0))
            return;
        if (sys_deps_fio_Flush(f) == 0)
            sys_deps_fio_Truncate(f, labFileEnd_);
    }

    /* The name index's file as bytes: the index is closed (which writes
     * its cached pages) and opened again. Taking its keys back one by one
     * would leave the same keys in other pages once a page was split or
     * merged. */
    void noteIndexFile()
    {
        index_.clear();
        indexKnown_ = false;
        indexPath_ = std::string(model_->basePath) + ".ind";
        if (model_->nameIndex == nullptr)
            return;
        short closed = btree_close(model_->nameIndex);
        model_->nameIndex = nullptr;
        bool read = closed == 0 && readWhole(indexPath_, index_);
        if (btree_open(&model_->nameIndex, indexPath_.c_str(), SYS_DEPS_FIO_WRITE) != 0)
            model_->nameIndex = nullptr;
        indexKnown_ = read && model_->nameIndex != nullptr;
    }
    /* Puts the index file back and opens it again: true when done. */
    bool restoreIndexFile()
    {
        if (!indexKnown_ || model_->nameIndex == nullptr)
            return false;
        btree_close(model_->nameIndex);
        model_->nameIndex = nullptr;
        bool written = writeWhole(indexPath_, index_);
        if (btree_open(&model_->nameIndex, indexPath_.c_str(), SYS_DEPS_FIO_WRITE) != 0)
            model_->nameIndex = nullptr;
        return written && model_->nameIndex != nullptr;
    }
    static bool readWhole(const std::string &path, std::vector<uint8_t> &out)
    {
        RawFile *f = nullptr;
        if (sys_deps_fio_Open(&f, path.c_str(), SYS_DEPS_FIO_READ) != 0)
            return false;
        long end = 0, got = 0;
        bool ok = sys_deps_fio_Seek(f, 0, SYS_DEPS_SEEK_END) == 0 && sys_deps_fio_Tell(f, &end) == 0 &&
                  sys_deps_fio_Seek(f, 0, SYS_DEPS_SEEK_SET) == 0;
        if (ok) {
            out.resize((size_t)end);
            ok = end == 0 || (sys_deps_fio_Read(f, out.data(), end, &got) == 0 && got == end);
        }
        return sys_deps_fio_Close(f) == 0 && ok;
    }
    static bool writeWhole(const std::string &path, const std::vector<uint8_t> &bytes)
    {
        RawFile *f = nullptr;
        if (sys_deps_fio_Open(&f, path.c_str(), SYS_DEPS_FIO_WRITE) != 0)
            return false;
        long put = 0;
        bool ok = sys_deps_fio_Seek(f, 0, SYS_DEPS_SEEK_SET) == 0 &&
                  (bytes.empty() || sys_deps_fio_Write(f, bytes.data(), (long)bytes.size(), &put) == 0) &&
                  sys_deps_fio_Flush(f) == 0 && sys_deps_fio_Truncate(f, (long)bytes.size()) == 0;
        return sys_deps_fio_Close(f) == 0 && ok;
    }

    void noteKey(const std::string &name)
    {
        if (name.empty())
            return;
        for (const Key &k : keys_)
            if (k.name == name)
                return;
        int32_t no = 0;
        bool present = btree_lecture(model_, name.c_str(), &no) == 0;
        keys_.push_back(Key{name, present, no});
    }
    void noteImage(const std::string &name)
    {
        int32_t no = 0;
        LabelRecord l;
        if (btree_lecture(model_, name.c_str(), &no) != 0 || lire_label(model_, &l, no) != 0)
            return;
        for (const Image &i : images_)
            if (i.id == l.pxId)
                return;
        PxRecord *r = nullptr;
        if (hc_PxTryFetch(model_, l.pxId, &r) != 0 || r == nullptr)
            return;
        const uint8_t *b = reinterpret_cast<const uint8_t *>(r);
        images_.push_back(Image{l.pxId, std::vector<uint8_t>(b, b + std::max(r->usedSize, r->varOffset))});
        hc_PxRelease(model_, l.pxId, r, 0);
    }

    static constexpr long kLabelTailStart = (long)(HC_LABEL_TABLE_MAX + 1) * HC_LABEL_SIZE;
    ModelHandle *model_ = nullptr;
    ModelHandle counters_{};
    bool labFileKnown_ = false;
    bool indexKnown_ = false;
    std::string indexPath_;
    std::vector<uint8_t> index_;
    long labFileEnd_ = 0;
    std::vector<uint8_t> labTail_;
    std::vector<LabelRecord> labels_;
    std::vector<bool> inUse_;
    std::vector<Key> keys_;
    std::vector<Image> images_;
};

/* Remembered from the generic concept of an instance. */
struct ConceptCopy {
    int32_t id = 0;
    uint8_t flags[6] = {0}; /* flag4 to flag7, flag1, flag2 */
    uint8_t gcNumber = 0;
    std::string presentation;
};

/* Step 3: the instance against its generic concept. */
short checkInstance(ModelHandle *model, const char *names, const char *gcName, const char *nezText,
                    const char *cezText, const char *presentation, ConceptCopy &gc)
{
    const char *q = strchr(names, '"');
    std::string rest = q != nullptr ? std::string(q + 1) : std::string();
    size_t dots = rest.find("..");
    if (dots == std::string::npos || dots == 0 || rest.substr(0, dots).find('"') != std::string::npos)
        return kb::fault(model, HC_ERR_GC, HC_ID_SAVE_PX, 0);
    std::string prefix = rest.substr(0, dots);
    if (gcName[0] != '\0' && prefix != gcName)
        return kb::fault(model, HC_ERR_GC, HC_ID_SAVE_PX, 1);
    int32_t labelNo = 0;
    short r = btree_lecture(model, prefix.c_str(), &labelNo);
    if (r < 0)
        return kb::passOn(model, HC_ID_SAVE_PX);
    if (r > 0)
        return kb::fault(model, HC_ERR_UNKNOWN_NAME, HC_ID_SAVE_PX, r, prefix.c_str());
    if (lire_label(model, &model->workLabel, labelNo) != 0)
        return kb::passOn(model, HC_ID_SAVE_PX);
    PxRecord *c = nullptr;
    short got = pb_GetPyxo(model, model->workLabel.pxId, &c, 0);
    if (got != 0 || c == nullptr)
        return kb::storeFailed(model, got, HC_ID_SAVE_PX);
    short result = 0;
    const char *texts[2] = {nezText, cezText};
    for (int k = 0; k < 2 && result == 0; k++) {
        if (texts[k][0] == '\0')
            continue;
        int size = HC_MSG_TEXT_LEN;
        if (gc_ListText(model, c, 1, (short)(k == 0 ? HC_PX_NEZ : HC_PX_CEZ), model->msgText, &size) != 0) {
            result = -1;
            break;
        }
        std::string gcText = model->msgText;
        if (!gcText.empty() && gc_CheckList(model, gcText.c_str(), texts[k]) != 0)
            result = -1;
    }
    if (result == 0) {
        gc.id = c->id;
        memcpy(gc.flags, &c->flag4, sizeof gc.flags);
        gc.gcNumber = c->gcNumber;
        if (presentation[0] == '\0' && c->presLength != 0 && kb::recordSound(model, c)) {
            const char *p = reinterpret_cast<const char *>(c) + sizeof(PxRecord);
            gc.presentation.assign(p, strnlen(p, c->presLength));
        }
    }
    pb_StorePyxo(model, c->id, c, 0);
    return result;
}

/* Step 9: the replaced agent's children go to the new record, then the
 * child text. */
short carryChildren(ModelHandle *model, PxRecord **rec, const std::vector<PxChild> &children, const char *childText)
{
    if (children.empty())
        return 0;
    long n = (long)children.size();
    long itemSize = std::max<long>(model->childItemSize, HC_PX_CHILD_SIZE);
    if (kb::ensureRoom(model, rec, itemSize * n, 256, HC_ID_SAVE_PX) != 0)
        return -1;
    PxRecord *r = *rec;
    long at = kb::listsEnd(r);
    kb::shiftTail(r, at, HC_PX_CHILD_SIZE * n);
    memcpy(reinterpret_cast<uint8_t *>(r) + at, children.data(), (size_t)(HC_PX_CHILD_SIZE * n));
    r->childOffset = (int32_t)at;
    r->childCount = (int32_t)n;
    r->usedSize += (int32_t)((itemSize - HC_PX_CHILD_SIZE) * n);
    if (childText[0] != '\0' && kb_ParseChildren(model, rec, childText) != 0)
        return -1;
    return 0;
}

/* Step 10: the internal-process source. */
short saveIpSource(ModelHandle *model, PxRecord *rec, int32_t formerIpId, const char *ipText)
{
    char record[HC_IP_RECORD_SIZE] = {0};
    memcpy(record, ipText, strlen(ipText));
    if (formerIpId == 0) {
        if (ipText[0] != '\0') {
            if (ajout_ip_source(model, record) != 0)
                return kb::fault(model, HC_ERR_WRITE, HC_ID_SAVE_PX, 1);
            rec->ipId = model->ipCount;
        }
    } else {
        if (ecrire_ip_source(model, formerIpId, record) != 0)
            return kb::fault(model, HC_ERR_WRITE, HC_ID_SAVE_PX, 2);
        rec->ipId = ipText[0] != '\0' ? formerIpId : 0;
    }
    return 0;
}

} // namespace

short px_NamesText(ModelHandle *model, int32_t mainLabel, char *out, int *size)
try {
    if (model == nullptr || out == nullptr || size == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, HC_ID_NAMES_TEXT, 0);
    std::string text;
    std::vector<int32_t> seen;
    for (int32_t no = mainLabel; no > 0 && std::find(seen.begin(), seen.end(), no) == seen.end();) {
        seen.push_back(no);
        LabelRecord l;
        if (lire_label(model, &l, no) != 0)
            return kb::passOn(model, HC_ID_NAMES_TEXT);
        text.append("\"").append(l.name).append("\";");
        no = l.nextLabel;
    }
    if ((long)text.size() >= *size)
        return kb::fault(model, HC_ERR_TOO_LONG, HC_ID_NAMES_TEXT, (long)text.size());
    memcpy(out, text.c_str(), text.size() + 1);
    return 0;
}
HC_BOUNDARY(HC_ID_NAMES_TEXT, 2)

short gc_ListText(ModelHandle *model, PxRecord *gc, char typeFilter, short kind, char *out, int *size)
try {
    if (model == nullptr || gc == nullptr || out == nullptr || size == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, HC_ID_GC_LIST_TEXT, 0);
    out[0] = '\0';
    std::vector<kb::Entry> nez, cez;
    if (!kb::recordSound(model, gc) || !kb::readRun(gc, nez, cez))
        return kb::fault(model, HC_ERR_RECORD_SIZE, HC_ID_GC_LIST_TEXT, gc->id);
    std::string text;
    for (const kb::Entry &e : kind == HC_PX_NEZ ? nez : cez) {
        bool any = false;
        for (const PxItem &it : e.items) {
            PxRecord *a = nullptr;
            uint8_t type = 0;
            if (it.agentId == gc->id) {
                type = gc->type;
            } else {
                if (hc_PxTryFetch(model, it.agentId, &a) != 0 || a == nullptr)
                    return kb::fault(model, HC_ERR_STORE_REFUSED, HC_ID_GC_LIST_TEXT, it.agentId);
                type = a->type;
                hc_PxRelease(model, it.agentId, a, 0);
            }
            if (typeFilter != HC_LABEL_DEFINED && type != (uint8_t)typeFilter)
                continue;
            char name[HC_NAME_LEN];
            if (hc_PxMainName(model, it.agentId, name, HC_ID_GC_LIST_TEXT) != 0)
                return -1;
            text.append("\"").append(name).append("\"");
            any = true;
        }
        if (any)
            text += ";";
    }
    if ((long)text.size() > *size - 1)
        return kb::fault(model, HC_ERR_TOO_LONG, HC_ID_GC_LIST_TEXT, (long)text.size());
    memcpy(out, text.c_str(), text.size() + 1);
    return 0;
}
HC_BOUNDARY(HC_ID_GC_LIST_TEXT, 0)

short gc_MatchEntry(ModelHandle *model, const char *gcEntry, const char *entry)
{
    (void)model;
    if (gcEntry == nullptr || entry == nullptr)
        return HC_ERR_NOT_FOUND;
    for (const std::string &name : quotedNames(entry)) {
        std::string pattern = gcPattern(name);
        if (!pattern.empty() && txt_Find(gcEntry, pattern.c_str()) < 0)
            return HC_ERR_NOT_FOUND;
    }
    return 0;
}

short gc_CheckList(ModelHandle *model, const char *gcText, const char *listText)
try {
    if (model == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, HC_ID_GC_CHECK_LIST, 0);
    if (gcText == nullptr || listText == nullptr || gcText[0] == '\0' || listText[0] == '\0')
        return kb::fault(model, HC_ERR_EMPTY_NAME, HC_ID_GC_CHECK_LIST, 0);
    std::vector<std::string> gcEntries = cutAt(gcText, ';');
    bool byEntry = false;
    for (const std::string &entry : cutAt(listText, ';')) {
        std::vector<std::string> names = quotedNames(entry);
        if (names.empty())
            continue;
        if (names.size() > 1)
            byEntry = true;
        if (!byEntry) {
            std::string pattern = gcPattern(names[0]);
            if (!pattern.empty() && txt_Find(gcText, pattern.c_str()) < 0) {
                snprintf(model->msgText, sizeof model->msgText, "%s%s", pattern.c_str(), kIncoherent);
                return kb::fault(model, HC_ERR_GC, HC_ID_GC_CHECK_LIST, 0);
            }
            continue;
        }
        bool matched = false;
        for (const std::string &g : gcEntries)
            if (gc_MatchEntry(model, g.c_str(), entry.c_str()) == 0) {
                matched = true;
                break;
            }
        if (!matched) {
            snprintf(model->msgText, sizeof model->msgText, "%s%s", entry.c_str(), kIncoherent);
            return kb::fault(model, HC_ERR_GC, HC_ID_GC_CHECK_LIST, 2);
        }
    }
    return 0;
}
HC_BOUNDARY(HC_ID_GC_CHECK_LIST, 0)

short ez_HasItem(ModelHandle *model, int32_t pxId, const char *listBase, int entryCount, char *found)
{
    int32_t n = ez_CountItem(model, pxId, listBase, entryCount, nullptr);
    if (found != nullptr)
        *found = n > 0 ? 1 : 0;
    return n > 0 ? 1 : 0;
}

short px_DetachDropped(ModelHandle *model, PxRecord *newRec, PxRecord *oldRec)
try {
    if (model == nullptr || newRec == nullptr || oldRec == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, HC_ID_DETACH_DROPPED, 0);
    std::vector<kb::Entry> oldNez, oldCez, newNez, newCez;
    if (!kb::readRun(oldRec, oldNez, oldCez) || !kb::readRun(newRec, newNez, newCez))
        return kb::fault(model, HC_ERR_RECORD_SIZE, HC_ID_DETACH_DROPPED, oldRec->id);
    oldNez.insert(oldNez.end(), oldCez.begin(), oldCez.end());
    newNez.insert(newNez.end(), newCez.begin(), newCez.end());
    auto named = [](const std::vector<kb::Entry> &run, int32_t id) {
        for (const kb::Entry &e : run)
            for (const PxItem &it : e.items)
                if (it.agentId == id)
                    return true;
        return false;
    };
    std::vector<int32_t> done;
    for (const kb::Entry &e : oldNez)
        for (const PxItem &it : e.items) {
            int32_t id = it.agentId;
            if (std::find(done.begin(), done.end(), id) != done.end() || named(newNez, id))
                continue;
            done.push_back(id);
            if (id == oldRec->id) {
                /* The agent named itself: its child list is the new one's. */
                px_RemoveChildItem(model, newRec, id);
                continue;
            }
            /* A missing back-reference does not stop the others. */
            short r = px_DetachChild(model, id, oldRec->id);
            if (r != 0 && r != HC_ERR_NOT_FOUND)
                return r;
        }
    return 0;
}
HC_BOUNDARY(HC_ID_DETACH_DROPPED, 0)

short io_SavePx(ModelHandle *model, const char *names, const char *presentation, const char *gcName,
                const char *nezText, const char *cezText, const char *childText, const char *ipText, short gcMode,
                short state, int32_t pxId)
try {
    if (model == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, HC_ID_SAVE_PX, 0);
    if (names == nullptr)
        return kb::fault(model, HC_ERR_RANGE, HC_ID_SAVE_PX, 0);
    presentation = presentation != nullptr ? presentation : "";
    gcName = gcName != nullptr ? gcName : "";
    nezText = nezText != nullptr ? nezText : "";
    cezText = cezText != nullptr ? cezText : "";
    childText = childText != nullptr ? childText : "";

    /* 1. Checks. */
    long namesLen = (long)strlen(names);
    if (namesLen < 4 || namesLen > kNamesMax)
        return kb::fault(model, HC_ERR_RANGE, HC_ID_SAVE_PX, 0);
    if ((long)strlen(presentation) > kPresMax)
        return kb::fault(model, HC_ERR_RANGE, HC_ID_SAVE_PX, 1);
    if (pxId > model->maxPxId || pxId < 0)
        return kb::fault(model, HC_ERR_RANGE, HC_ID_SAVE_PX, 2);
    int st = state;
    int32_t id = pxId;
    if (kb_CheckNames(model, names, &st, &id) != 0)
        return kb::passOn(model, HC_ID_SAVE_PX);
    if (nezText[0] != '\0' && txt_CountChar(nezText, '"') % 2 != 0)
        return kb::fault(model, HC_ERR_QUOTE, HC_ID_SAVE_PX, 0);
    if (cezText[0] != '\0' && txt_CountChar(cezText, '"') % 2 != 0)
        return kb::fault(model, HC_ERR_QUOTE, HC_ID_SAVE_PX, 1);
    if (ipText != nullptr && (long)strlen(ipText) > KB_IP_MAX)
        return kb::fault(model, HC_ERR_TOO_LONG, HC_ID_SAVE_PX, 0);
    bool replace = st == KB_STATE_REPLACE;
    /* Only the large layout gives a replacement its temporary record. */
    if (replace && model->layout != HC_LAYOUT_LARGE)
        return kb::fault(model, HC_ERR_RANGE, HC_ID_SAVE_PX, KB_STATE_REPLACE);
    if (replace && id < 1)
        return kb::fault(model, HC_ERR_RANGE, HC_ID_SAVE_PX, 2);

    /* 2, 3. Generic concept and instance. */
    if (gcMode == 1)
        snprintf(model->msgText, sizeof model->msgText, "%s\n%s",
                 "This is a Generic Concept.\nBeware of the outcomes of this operation.",
                 "\nDo you want to continue Yes/No ?");
    ConceptCopy gc;
    if (gcMode == 2 && checkInstance(model, names, gcName, nezText, cezText, presentation, gc) != 0)
        return -1;

    /* 4. The agent replaced. */
    int32_t formerIp = 0, formerOcc = 0, formerEx = 0, formerLabel = 0;
    uint8_t formerGcNumber = 0;
    std::vector<uint8_t> former;
    std::vector<PxChild> formerChildren;
    if (replace) {
        PxRecord *old = nullptr;
        short got = pb_GetPyxo(model, id, &old, 0);
        if (got != 0 || old == nullptr)
            return got;
        bool sound = kb::recordSound(model, old);
        if (sound) {
            const uint8_t *b = reinterpret_cast<const uint8_t *>(old);
            former.assign(b, b + old->usedSize);
            formerIp = old->ipId;
            formerOcc = old->occurrences;
            formerEx = old->examples;
            formerLabel = old->label;
            formerGcNumber = old->type == 1 ? old->gcNumber : 0;
            formerChildren.resize((size_t)old->childCount);
            if (!formerChildren.empty())
                memcpy(formerChildren.data(), b + old->childOffset, formerChildren.size() * sizeof(PxChild));
        }
        pb_StorePyxo(model, id, old, 0);
        if (!sound)
            return kb::fault(model, HC_ERR_RECORD_SIZE, HC_ID_SAVE_PX, id);
        char mainName[HC_NAME_LEN];
        if (hc_PxMainName(model, id, mainName, HC_ID_SAVE_PX) != 0)
            return -1;
        if (lire_label(model, &model->workLabel, formerLabel) != 0)
            return kb::passOn(model, HC_ID_SAVE_PX);
        snprintf(model->msgText, sizeof model->msgText, "Do you want really replace the Pyxalon %s ?", mainName);
    }

    SaveJournal journal;
    journal.begin(model, {names, nezText, cezText, childText}, formerLabel);
    model->curPxId = replace ? id : 0;
    model->curPx = nullptr;
    PxRecord *rec = nullptr;
    auto fail = [&]() -> short {
        PxRecord *left = static_cast<PxRecord *>(model->curPx);
        if (replace && left != nullptr)
            pb_RemoveTmpPyxo(left);
        model->curPx = nullptr;
        journal.rollBack();
        return -1;
    };
    if (replace && px_RemoveNameKeys(model, formerLabel) != 0)
        return fail();

    /* 5 to 8. Names, counters, concept, presentation and lists. */
    if (kb_ParseHeader(model, names) != 0 || model->curPx == nullptr)
        return fail();
    rec = static_cast<PxRecord *>(model->curPx);
    rec->occurrences = formerOcc;
    rec->examples = formerEx;
    if (gcMode == 1) {
        rec->type = 1;
        rec->gcNumber = (uint8_t)(formerGcNumber == 255 ? 0 : formerGcNumber + 1);
    } else if (gcMode == 2) {
        rec->type = 2;
        rec->gcId = gc.id;
        rec->gcNumber = gc.gcNumber;
        /* flag4 to flag7, flag1 and flag2 lie side by side. */
        if (model->newPxMade == 1)
            memcpy(&rec->flag4, gc.flags, sizeof gc.flags);
    }
    auto step = [&](short r) {
        model->curPx = rec;
        return r == 0;
    };
    std::string gcPres = model->layout == HC_LAYOUT_LARGE ? gc.presentation : "\"" + gc.presentation + "\"";
    if (presentation[0] == '\0' && !gc.presentation.empty() && !step(kb_ParsePresentation(model, &rec, gcPres.c_str())))
        return fail();
    if (presentation[0] != '\0' && !step(kb_ParsePresentation(model, &rec, presentation)))
        return fail();
    if (nezText[0] != '\0' && !step(kb_ParseEzList(model, &rec, nezText, HC_PX_NEZ, HC_DEFAULTS_DEFINITION)))
        return fail();
    if (cezText[0] != '\0' && !step(kb_ParseEzList(model, &rec, cezText, HC_PX_CEZ, HC_DEFAULTS_DEFINITION)))
        return fail();

    /* 9, 10. Children of a replaced agent; internal-process source. */
    if (replace && !step(carryChildren(model, &rec, formerChildren, childText)))
        return fail();
    if (ipText != nullptr && saveIpSource(model, rec, formerIp, ipText) != 0)
        return fail();

    /* 12. Success. */
    if (px_ResetVarPart(model, rec) != 0)
        return fail();
    /* After a source was written the variable part says so. */
    if (model->layout == HC_LAYOUT_LARGE && ipText != nullptr && (formerIp != 0 || ipText[0] != '\0'))
        reinterpret_cast<uint8_t *>(rec)[rec->varOffset + HC_VAR_IP_IN_USE] = 50;
    if (!replace) {
        model->curPx = nullptr;
        return pb_StorePyxo(model, rec->id, rec, 1);
    }
    short r = pb_ReplacePyxo(model, id, rec);
    if (r != 0)
        return fail();
    model->curPx = nullptr;
    /* The record the replacement left fetched goes back written; then the
     * agents that only the former lists named lose it as a child. */
    PxRecord *placed = nullptr;
    r = pb_GetPyxo(model, id, &placed, 1);
    if (r != 0 || placed == nullptr)
        return kb::storeFailed(model, r, HC_ID_SAVE_PX);
    r = px_DetachDropped(model, placed, reinterpret_cast<PxRecord *>(former.data()));
    pb_StorePyxo(model, id, placed, 1);
    pb_StorePyxo(model, id, placed, 1);
    return r;
}
HC_BOUNDARY(HC_ID_SAVE_PX, 0)
