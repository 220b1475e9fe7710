/* kbint.h - helpers that the definition compiler's steps and the part
 * update share inside this library: recording a fault with its place in the
 * text, reading quoted names, looking names up, making agents on the fly,
 * and checking and reshaping a record's parts. Not exported.
 */
#ifndef KBINT_H
#define KBINT_H

#include <stdint.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hcerror.h"
#include "hcmodel.h"
#include "hcstore.h"

namespace kb {

/* Records code with callId and detail (logText reaches the error log line);
 * when src is given, msgText receives the line of at within src and the
 * text near it. -1. */
short fault(ModelHandle *model, long code, long callId, long detail, const char *logText = nullptr,
            const char *src = nullptr, const char *at = nullptr);
/* Adds callId's call line to a failure the core module recorded; -1. */
short passOn(ModelHandle *model, long callId);

/* A quoted name: from p (just after the opening quote) to the next double
 * quote or the end of the text. name receives at most 255 characters;
 * *next points at the closing quote, or at the end of the text (*closed
 * false). skipBlank skips white space right after the opening quote. */
void readName(const char *p, bool skipBlank, std::string &name, const char **next, bool *closed);

/* Calls fn(name, openingQuote) for every non-empty quoted name of text;
 * stops at the first result that is not 0 and returns it. */
template <typename Fn> short forEachName(const char *text, Fn fn)
{
    const char *q = strchr(text, '"');
    while (q != nullptr) {
        std::string name;
        const char *next;
        bool closed;
        kb::readName(q + 1, true, name, &next, &closed);
        if (!name.empty()) {
            short r = fn(name, q);
            if (r != 0)
                return r;
        }
        if (!closed)
            break;
        q = strchr(next + 1, '"');
    }
    return 0;
}

/* Looks name up with the index writer: 0 with *found and the label (read
 * into *label when found) or a new label number; -1 recorded (code 76). */
short lookup(ModelHandle *model, const std::string &name, int32_t *found, LabelRecord *label, int32_t *labelNo,
             long callId, const char *src, const char *at);

/* Makes an agent for a name met in a list (label labelNo, labelKind 28):
 * new record, index key, defaults of defaultsKind, label. The record stays
 * fetched in *out (hand it back with write-back). -1 recorded (73, 77 or
 * 79); nothing of it stays after a failure. */
short createListed(ModelHandle *model, const std::string &name, int32_t labelNo, short defaultsKind,
                   PxRecord **out, long callId, const char *src, const char *at);

/* Hands a record back written; a positive status of the store is error 73
 * with placeText, -1 is passed on. */
short storeBack(ModelHandle *model, PxRecord *rec, long callId, const char *placeText);

/* A store status that is not 0: -1 passed on with callId's call line, a
 * positive one error 73 with placeText. -1. */
short storeFailed(ModelHandle *model, short status, long callId, const char *placeText = nullptr);
/* Fetches agent id for writing, runs fn(&rec) and hands the record back
 * written: fn's result when it is not 0, else that of the hand-back. */
template <typename Fn> short withAgent(ModelHandle *model, int32_t id, long callId, Fn fn,
                                       const char *fetchPlace = nullptr)
{
    if (model == nullptr)
        return fault(model, HC_ERR_NULL_ARG, callId, 0);
    PxRecord *rec = nullptr;
    short got = pb_GetPyxo(model, id, &rec, 1);
    if (got != 0 || rec == nullptr)
        return storeFailed(model, got, callId, fetchPlace);
    short r = fn(&rec);
    short stored = pb_StorePyxo(model, id, rec, 1);
    if (r != 0)
        return r;
    return stored == 0 ? 0 : storeFailed(model, stored, callId);
}

/* True when the record's sizes and the offsets of its parts lie where the
 * compiler expects them: head, parts in order, variable part, all within
 * allocSize. */
bool recordSound(const ModelHandle *model, const PxRecord *rec);
/* Byte length of entries entries from offset (-1 when they overrun). */
long listBytes(const PxRecord *rec, long offset, long entries);
/* End of the lists: 128 + presLength + the Nez, Cez and child lists. */
long listsEnd(const PxRecord *rec);

/* Makes room for n more bytes behind usedSize (grows the record to its
 * allocSize + extra + n when it has less). -1 recorded. */
short ensureRoom(ModelHandle *model, PxRecord **rec, long n, long extra, long callId);
/* Moves the bytes from at to usedSize by shift (either way) and moves
 * every part offset at or after at with them; usedSize and varOffset follow.
 * The caller has made the room. */
void shiftTail(PxRecord *rec, long at, long shift);

/* The items of an entry taken out of a record. Learning takes every entry
 * of a target out and puts it back at each example, and nearly every entry
 * names a few agents: those are held in place, a longer list on the heap. */
class ItemList {
public:
    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    PxItem *data() { return n_ <= kInline ? in_ : more_.data(); }
    const PxItem *data() const { return n_ <= kInline ? in_ : more_.data(); }
    PxItem *begin() { return data(); }
    PxItem *end() { return data() + n_; }
    const PxItem *begin() const { return data(); }
    const PxItem *end() const { return data() + n_; }
    PxItem &operator[](size_t i) { return data()[i]; }
    const PxItem &operator[](size_t i) const { return data()[i]; }
    void push_back(const PxItem &item)
    {
        if (n_ < kInline) {
            in_[n_] = item;
        } else {
            if (n_ == kInline)
                more_.assign(in_, in_ + kInline);
            more_.push_back(item);
        }
        n_++;
    }
    /* n items, their bytes left as they are (the caller fills them). */
    void resize(size_t n)
    {
        if (n <= kInline) {
            if (n_ > kInline)
                std::copy(more_.begin(), more_.begin() + (long)n, in_);
            more_.clear();
        } else {
            if (n_ <= kInline)
                more_.assign(in_, in_ + n_);
            more_.resize(n);
        }
        n_ = n;
    }

private:
    static constexpr size_t kInline = 8;
    PxItem in_[kInline] = {};
    size_t n_ = 0;
    std::vector<PxItem> more_; /* every item when there are more than kInline */
};

/* One Nez or Cez entry taken out of a record. */
struct Entry {
    PxListEntry head{};
    ItemList items;
};
/* The count entries from offset (a sound record's run); false when they
 * overrun the record. */
bool readEntries(const PxRecord *rec, long offset, long count, std::vector<Entry> &out);
/* The Nez and Cez run of a sound record (Nez first). */
bool readRun(const PxRecord *rec, std::vector<Entry> &nez, std::vector<Entry> &cez);
/* Replaces the Nez and Cez lists of a sound record by nez and cez (each
 * head's itemCount is set from its items); the child list and the variable
 * part move behind them. In the large layout the variable part is sized for
 * the new lists and reset. *rec follows the record when it grows. -1
 * recorded. */
short writeLists(ModelHandle *model, PxRecord **rec, const std::vector<Entry> &nez, const std::vector<Entry> &cez,
                 long callId);
/* True when childId stands in the record's child list. */
bool hasChild(const PxRecord *rec, int32_t childId);

bool isBlank(char c);
long sizeLimit(const ModelHandle *model);

} // namespace kb

#endif
