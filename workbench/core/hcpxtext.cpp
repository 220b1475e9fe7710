/* hcpxtext.cpp - the definition text of agent parts (hc_ioGetPxBuff,
 * hc_ioGetPxBuffLgth, io_GetPxBuff) and the knowledge-base export
 * (hm_ExportKb); the text forms are listed in hcpxtext.h. Records are read
 * through the accessors' fetch and list walk (hcagent.h); what parses the
 * text back is the learning module's.
 *
 * Every writer appends to a bounded sink: the text and its NUL never go past
 * the sink's size, whatever the names, counts or offsets of the records say.
 */
#include "hcpxtext.h"

#include "hcagent.h"
#include "hcerror.h"
#include "hcguard.h"
#include "hclabel.h"
#include "sys_deps.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

/* Text under construction in a caller's buffer of size bytes, or, when
 * `grow` is set, in that string without a limit. */
struct Sink {
    // Null in grow mode, where put and fits do not touch it. A writer that stores into buf
    // directly, as writeIp does, therefore needs a bounded sink.
    char *buf;
    long size;
    // Characters written so far, without the NUL. It stays 0 in grow mode, because put returns
    // before it counts; the string's own size is the length there.
    long len;
    std::string *grow = nullptr;
};

// The extra 1 keeps room for the NUL. With size 10 and len 4, a text of 5 fits (4 + 5 + 1 = 10)
// and a text of 6 does not.
bool fits(const Sink &s, long n)
{
    return s.grow != nullptr || s.len + n + 1 <= s.size;
}

// All or nothing: when the text does not fit, the sink is left as it was, so a caller that stops
// on false has whole pieces only. A bounded sink ends in a NUL after each successful call.
bool put(Sink &s, const char *text, long n)
{
    if (!fits(s, n))
        return false;
    if (s.grow != nullptr) {
        s.grow->append(text, (size_t)n);
        return true;
    }
    memcpy(s.buf + s.len, text, (size_t)n);
    s.len += n;
    s.buf[s.len] = '\0';
    return true;
}

bool put(Sink &s, const std::string &text)
{
    return put(s, text.data(), (long)text.size());
}

// The name must end in a NUL. The line is 5 characters longer than the name (two quotes,
// semicolon, CR and LF), so a name of 3 gives 8.
std::string quotedLine(const char *name)
{
    std::string line = "\"";
    line += name;
    line += "\";\r\n";
    return line;
}

/* Result of a part writer besides 0 and -1: the part did not fit (nothing
 * recorded yet). */
constexpr short kNoFit = 2;

/* How a writer treats a part that does not fit. */
enum class Fit {
    Cut,  /* hc_ioGetPxBuff: names and children cut, presentation left empty */
    Whole /* the whole part or kNoFit */
};

short fail(ModelHandle *model, long code, long callId, long detail)
{
    return hc_PxFail(model, code, callId, detail);
}

short passOn(ModelHandle *model, long callId)
{
    return hc_PxPassOn(model, callId);
}

// Follows the label chain from the record's main label through nextLabel until it reads 0 or comes
// back to the first label. A chain that loops without passing the first label is ended by the step
// limit, after maxLabel + 2 rounds. A record whose label is 0 gives an empty text and result 0.
short writeNames(ModelHandle *model, const PxRecord *rec, Sink &s, Fit fit)
{
    LabelRecord label;
    int32_t labelNo = rec->label;
    long limit = (long)model->maxLabel + 1;
    for (long step = 0; labelNo != 0 && step <= limit; step++) {
        if (lire_label(model, &label, labelNo) != 0)
            return fail(model, HC_ERR_READ, HC_ID_GET_PX_BUFF, labelNo);
        // The bytes come from a stored record and may fill the whole field; without this NUL
        // quotedLine could read past the end of name.
        label.name[HC_NAME_LEN - 1] = '\0';
        // Since put writes a line whole or not at all, a cut list ends after its last complete
        // line.
        if (!put(s, quotedLine(label.name)))
            return fit == Fit::Cut ? 0 : kNoFit;
        labelNo = label.nextLabel;
        if (labelNo == rec->label)
            break;
    }
    return 0;
}

short writeChildren(ModelHandle *model, const PxRecord *rec, Sink &s, Fit fit)
{
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(rec);
    long room = rec->allocSize;
    char name[HC_NAME_LEN];
    for (long i = 0; i < rec->childCount; i++) {
        // Offset and count are the record's own values, so each entry is checked to lie behind the
        // fixed head and inside the allocated size before it is read. Without the check a damaged
        // count would read past the record.
        long pos = (long)rec->childOffset + i * HC_PX_CHILD_SIZE;
        if (pos < (long)sizeof(PxRecord) || pos + HC_PX_CHILD_SIZE > room)
            return fail(model, HC_ERR_RECORD_SIZE, HC_ID_GET_PX_BUFF, rec->id);
        PxChild child;
        // Copied out rather than read through a pointer, because childOffset need not be aligned
        // for a PxChild.
        memcpy(&child, bytes + pos, sizeof child);
        if (hc_PxMainName(model, child.agentId, name, HC_ID_GET_PX_ITEM_NAME) != 0)
            return passOn(model, HC_ID_GET_PX_BUFF);
        if (!put(s, quotedLine(name)))
            return fit == Fit::Cut ? 0 : kNoFit;
    }
    return 0;
}

short writePres(ModelHandle *model, const PxRecord *rec, Sink &s, Fit fit)
{
    long n = rec->presLength;
    // The range must lie inside the allocation before strnlen may look at it; a presLength larger
    // than the record is an error, not a shorter text.
    if (rec->presOffset < (int32_t)sizeof(PxRecord) || (long)rec->presOffset + n > rec->allocSize)
        return fail(model, HC_ERR_RECORD_SIZE, HC_ID_GET_PX_BUFF, rec->id);
    const char *text = reinterpret_cast<const char *>(rec) + rec->presOffset;
    // The room is tested for the full presLength although the text may end earlier at a NUL. A
    // 5-character text with presLength 100 still needs 101 free bytes, which matches the size
    // hc_ioGetPxBuffLgth reports.
    if (!fits(s, n))
        return fit == Fit::Cut ? 0 : kNoFit;
    put(s, text, (long)strnlen(text, (size_t)n));
    return 0;
}

short writeIp(ModelHandle *model, const PxRecord *rec, Sink &s)
{
    if (rec->ipId == 0)
        return 0;
    // lire_ip_source is handed a bare pointer and no size, so room for a full source record is
    // demanded first, however short the source is. There is no cut form: both ways of fitting give
    // kNoFit here.
    if (s.size - s.len < HC_IP_RECORD_SIZE)
        return kNoFit;
    if (lire_ip_source(model, rec->ipId, s.buf + s.len, HC_ID_GET_PX_BUFF) != 0)
        return -1;
    // The source is stored straight into the buffer, without put, so len has to be brought up to
    // date from the NUL that ends it.
    s.len += (long)strlen(s.buf + s.len);
    return 0;
}

/* Nez (22) or Cez (23) text; kNoFit when an item and the closing of its
 * entry do not fit (the text before it stays). */
short writeList(ModelHandle *model, const PxRecord *rec, int list, Sink &s, const char *conj)
{
    long count = list == HC_PX_NEZ ? rec->nezCount : rec->cezCount;
    char name[HC_NAME_LEN];
    // Goes between two items of one entry: with " ET " the next item starts on a new line that
    // begins with that word. The last item gets a single blank instead.
    std::string sep = std::string("\r\n") + conj;
    for (long i = 0; i < count; i++) {
        const PxItem *items;
        const PxListEntry *e = hc_PxEntry(rec, list, i, &items);
        if (e == nullptr)
            return fail(model, HC_ERR_RECORD_SIZE, HC_ID_GET_PX_BUFF, rec->id);
        // Worked out for every entry but written only when the test on list, type and kind below
        // asks for it.
        int32_t value = e->entryKind == 7 ? hc_IntFromReal6(e->weight) : e->coCount;
        std::string closing;
        if (e->entryKind == 7)
            closing = "->";
        else if (e->entryKind == 8)
            closing = ":>";
        else if (e->entryKind == 9)
            closing = "=>";
        // With a value of 80, a kind 7 entry closes with "->80;" in the Cez list of an agent whose
        // type is not 1, and with "->;" in a Nez list. A kind 8 entry in a Nez list closes with
        // ":>80;".
        if ((list == HC_PX_CEZ && rec->type != 1) || (list == HC_PX_NEZ && e->entryKind == 8))
            closing += std::to_string(value);
        closing += ";\r\n";
        for (long k = 0; k < e->itemCount; k++) {
            if (hc_PxMainName(model, items[k].agentId, name, HC_ID_GET_PX_ITEM_NAME) != 0)
                return passOn(model, HC_ID_GET_PX_BUFF);
            bool last = k + 1 == e->itemCount;
            std::string item;
            if (items[k].itemKind == 3 || items[k].itemKind == 6)
                item = "!";
            item += "\"";
            item += name;
            item += "\"";
            item += last ? std::string(" ") : sep;
            // The last item is accepted only together with its closing, so a buffer that runs full
            // never ends with a complete item list that lacks its operator and semicolon.
            if (!fits(s, (long)(item.size() + (last ? closing.size() : 0))))
                return kNoFit;
            put(s, item);
        }
        // After a last item this has its room already reserved; the test matters for an entry
        // without items, whose closing is its whole text.
        if (!put(s, closing))
            return kNoFit;
    }
    return 0;
}

/* Text of part kind of a fetched record appended to s. */
short writePart(ModelHandle *model, const PxRecord *rec, short kind, Sink &s, const char *conj, Fit fit)
{
    switch (kind) {
    case HC_PART_NAMES: return writeNames(model, rec, s, fit);
    case HC_PART_PRES: return writePres(model, rec, s, fit);
    case HC_PART_NEZ: return writeList(model, rec, HC_PX_NEZ, s, conj);
    case HC_PART_CEZ: return writeList(model, rec, HC_PX_CEZ, s, conj);
    case HC_PART_CHILDREN: return writeChildren(model, rec, s, fit);
    case HC_PART_IP: return writeIp(model, rec, s);
    default: return HC_ERR_RANGE;
    }
}

// The kinds run from 19 to 25 with a gap at 20, which is refused although it lies inside the
// range.
bool knownPart(short kind)
{
    return kind >= HC_PART_NAMES && kind <= HC_PART_IP && kind != HC_PART_NONE;
}

// Counts the labels after the main one, with the same stops as writeNames: 0, the first label
// again, or the step limit. A chain A, B, C and back to A gives 2. A label that cannot be read
// ends the count instead of failing the call.
long synonymCount(ModelHandle *model, const PxRecord *rec)
{
    LabelRecord label;
    long n = 0;
    if (lire_label(model, &label, rec->label) != 0)
        return 0;
    long limit = (long)model->maxLabel + 1;
    while (label.nextLabel != 0 && label.nextLabel != rec->label && n < limit) {
        if (lire_label(model, &label, label.nextLabel) != 0)
            break;
        n++;
    }
    return n;
}

} // namespace

short hc_ioGetPxBuffLgth(ModelHandle *model, long pxId, short kind, short *length)
{
    if (model == nullptr || length == nullptr)
        return fail(model, HC_ERR_NULL_ARG, HC_ID_GET_PX_BUFF_LGTH, 0);
    if (!knownPart(kind))
        return HC_ERR_RANGE;
    PxRecord *rec;
    if (hc_PxFetch(model, pxId, &rec, HC_ID_GET_PX_BUFF_LGTH, 0) != 0)
        return -1;
    long n = 0;
    switch (kind) {
    // The main name and each synonym are given 256 bytes: an agent with two synonyms asks for 3 x
    // 256 = 768.
    case HC_PART_NAMES: n = (1 + synonymCount(model, rec)) * 256; break;
    case HC_PART_PRES: n = (long)rec->presLength + 1; break;
    case HC_PART_NEZ: n = (long)rec->nezItemCount * 262; break;
    case HC_PART_CEZ: n = (long)rec->cezItemCount * 265; break;
    case HC_PART_CHILDREN: n = (long)rec->childCount * 256; break;
    case HC_PART_IP: n = rec->ipId != 0 ? HC_IP_RECORD_SIZE : 0; break;
    }
    // From here only n is needed. It is then cut to the range of a short: 200 Nez items give 200 x
    // 262 = 52,400, which is returned as 32,767.
    hc_PxRelease(model, pxId, rec, 0);
    *length = (short)(n < 0 ? 0 : (n > SHRT_MAX ? SHRT_MAX : n));
    return 0;
}

short hc_ioGetPxBuff(ModelHandle *model, long pxId, short kind, char *buffer, short length)
try {
    if (model == nullptr || buffer == nullptr)
        return fail(model, HC_ERR_NULL_ARG, HC_ID_GET_PX_BUFF, 0);
    if (!knownPart(kind))
        return HC_ERR_RANGE;
    // Even an empty text needs one byte for its NUL, and the next step writes that byte unasked.
    if (length < 1)
        return fail(model, HC_ERR_BUFFER_SMALL, HC_ID_GET_PX_BUFF, length);
    buffer[0] = '\0';
    PxRecord *rec;
    if (hc_PxFetch(model, pxId, &rec, HC_ID_GET_PX_BUFF, 0) != 0)
        return -1;
    Sink s{buffer, length, 0};
    short r = writePart(model, rec, kind, s, " ET ", Fit::Cut);
    hc_PxRelease(model, pxId, rec, 0);
    // In this mode names, children and presentation return 0 when cut, so kNoFit can only come
    // from the Nez, Cez or source writer. The record is released before the error is recorded.
    if (r == kNoFit)
        return fail(model, HC_ERR_BUFFER_SMALL, HC_ID_GET_PX_BUFF, kind);
    return r;
}
HC_BOUNDARY(HC_ID_GET_PX_BUFF, 0)

short io_GetPxBuff(ModelHandle *model, long pxId, short kind, char *buffer, long size)
try {
    // The buffer is tested before the model so that, when both are null, the detail is 0 and not
    // 1.
    if (buffer == nullptr)
        return fail(model, HC_ERR_NULL_ARG, HC_ID_GET_PX_BUFF, 0);
    if (model == nullptr)
        return fail(model, HC_ERR_NULL_ARG, HC_ID_GET_PX_BUFF, 1);
    if (!knownPart(kind))
        return HC_ERR_RANGE;
    if (size < 1)
        return fail(model, HC_ERR_BUFFER_SMALL, HC_ID_GET_PX_BUFF, size);
    buffer[0] = '\0';
    PxRecord *rec;
    if (hc_PxFetch(model, pxId, &rec, HC_ID_GET_PX_BUFF, 2) != 0)
        return -1;
    Sink s{buffer, size, 0};
    short r = writePart(model, rec, kind, s, " AND ", Fit::Whole);
    hc_PxRelease(model, pxId, rec, 0);
    // The writer may have left the first lines in the buffer. They are wiped, so that a caller
    // cannot take a part of the text for the whole; a failed read is treated the same way below.
    if (r == kNoFit) {
        buffer[0] = '\0';
        return fail(model, HC_ERR_BUFFER_SMALL, HC_ID_GET_PX_BUFF, kind);
    }
    if (r != 0)
        buffer[0] = '\0';
    return r;
}
HC_BOUNDARY(HC_ID_GET_PX_BUFF, 0)

/* ---- knowledge-base export --------------------------------------------- */

namespace {

// The order of the tests is the order of the characters. With flag2 1, flag4 0, flag5 0, flag7 1,
// flag6 '*' and flag1 1 the text is "#->". A flag6 that is neither '*' nor 0 adds nothing.
std::string flagText(const PxRecord *rec)
{
    std::string f;
    if (rec->flag2 == 1)
        f += '#';
    if (rec->flag4 == 0)
        f += '-';
    if (rec->flag5 == 1)
        f += '=';
    if (rec->flag7 == 0)
        f += '|';
    if (rec->flag6 == '*')
        f += '>';
    else if (rec->flag6 == 0)
        f += '<';
    if (rec->flag1 == 0)
        f += '/';
    return f;
}

// A write that succeeds but stores fewer bytes than asked counts as failed, because the block
// would have a hole in its text.
short writeFile(ModelHandle *model, RawFile *file, const char *bytes, long n, long callId, long detail)
{
    long put = 0;
    if (sys_deps_fio_Write(file, bytes, n, &put) != 0 || put != n)
        return fail(model, HC_ERR_WRITE, callId, detail);
    return 0;
}

/* The head of one agent's block: "@NZ: " with flags and concept mark, the
 * name lines, the presentation and the generic-concept line; no limit. */
short buildHead(ModelHandle *model, const PxRecord *rec, std::string &out)
{
    std::string head = "@NZ: " + flagText(rec);
    // Kept apart until the end: the concept mark belongs in the first line, but this line follows
    // the names and the presentation.
    std::string gcLine;
    if (rec->type == 1) {
        head += 'G';
        if (rec->gcNumber != 0)
            head += std::to_string(rec->gcNumber);
    } else if (rec->type == 2 && rec->gcId != 0) {
        PxRecord *gc;
        short f = hc_PxTryFetch(model, rec->gcId, &gc);
        if (f < 0)
            return passOn(model, HC_ID_EXPORT_BLOCK);
        // A positive result means the concept's id is free. The agent then gets neither the "I"
        // nor the "@GC: " line, and the export goes on.
        if (f == 0) {
            LabelRecord label;
            short lr = lire_label(model, &label, gc->label);
            // The label is already copied, so the concept's record is given back before the read
            // result is looked at; both outcomes release it.
            hc_PxRelease(model, rec->gcId, gc, 0);
            if (lr != 0)
                return fail(model, HC_ERR_READ, HC_ID_EXPORT_BLOCK, rec->gcId);
            label.name[HC_NAME_LEN - 1] = '\0';
            head += 'I';
            gcLine = "@GC: ";
            if (rec->gcNumber != 0)
                gcLine += std::to_string(rec->gcNumber);
            gcLine += quotedLine(label.name);
        }
    }
    out = head;
    // A growing sink without a buffer serves here because the names and presentation writers work
    // through put and fits only.
    Sink s{nullptr, 0, 0, &out};
    short r = writePart(model, rec, HC_PART_NAMES, s, " ET ", Fit::Whole);
    if (r != 0)
        return r;
    if (rec->presLength != 0) {
        out += "@PRES: \"";
        if ((r = writePart(model, rec, HC_PART_PRES, s, " ET ", Fit::Whole)) != 0)
            return r;
        out += "\";\r\n";
    }
    out += gcLine;
    return 0;
}

/* One section of a block: its tag and the whole text of the part, built in
 * the section buffer and written with one write (failure: code 10 with the
 * section's detail). 0, -1 recorded, or kNoFit when the part does not fit
 * the buffer. */
short writeSection(ModelHandle *model, RawFile *file, const PxRecord *rec, Sink &s, const char *tag, short kind,
                   long detail)
{
    // One buffer serves the sections of every agent, so each section starts by emptying it.
    s.len = 0;
    s.buf[0] = '\0';
    if (!put(s, tag, (long)strlen(tag)))
        return kNoFit;
    // Whole is essential: with Cut, a child list too long for the buffer would be written
    // shortened and reported as complete.
    short r = writePart(model, rec, kind, s, " ET ", Fit::Whole);
    if (r != 0)
        return r;
    return writeFile(model, file, s.buf, s.len, HC_ID_EXPORT_BLOCK, detail);
}

/* The block of one agent: the head, then (for an agent without occurrences)
 * the Nez, Cez, child and internal-process sections, each its own write. */
short exportBlock(ModelHandle *model, RawFile *file, const PxRecord *rec, Sink &section, Sink &ip)
{
    std::string head;
    short r = buildHead(model, rec, head);
    if (r != 0)
        return r;
    if (writeFile(model, file, head.data(), (long)head.size(), HC_ID_EXPORT_BLOCK, 0) != 0)
        return -1;
    // An agent with occurrences is exported by its head alone, without lists, children or source.
    if (rec->occurrences != 0)
        return 0;
    if (rec->nezCount > 0 && (r = writeSection(model, file, rec, section, "@NEZ: ", HC_PART_NEZ, 1)) != 0)
        return r;
    if (rec->cezCount > 0 && (r = writeSection(model, file, rec, section, "@CEZ: ", HC_PART_CEZ, 2)) != 0)
        return r;
    if (rec->childCount > 1 && (r = writeSection(model, file, rec, section, "@CHILD: ", HC_PART_CHILDREN, 3)) != 0)
        return r;
    ip.len = 0;
    ip.buf[0] = '\0';
    // The source is read before its tag is chosen, since the tag depends on the text. An agent
    // without a source leaves len at 0 and gets no "@IP:" line.
    if ((r = writePart(model, rec, HC_PART_IP, ip, " ET ", Fit::Whole)) != 0)
        return r;
    if (ip.len == 0)
        return 0;
    bool declared = rec->flag3 != 0 || strstr(ip.buf, "iS_declaration") != nullptr;
    std::string text = declared ? "@IP:\r\n" : "@IP:ignore;\r\n";
    text.append(ip.buf, (size_t)ip.len);
    return writeFile(model, file, text.data(), (long)text.size(), HC_ID_EXPORT_BLOCK, 0);
}

} // namespace

namespace {

/* Every agent's block and the closing tag into an open file. */
short exportAll(ModelHandle *model, RawFile *file)
{
    std::vector<char> sectionText(HC_EXPORT_BLOCK_SIZE);
    // The source writer asks for a full source record's room; the extra byte leaves space for a
    // NUL behind it.
    std::vector<char> ipText(HC_IP_RECORD_SIZE + 1);
    Sink section{sectionText.data(), (long)sectionText.size(), 0};
    Sink ip{ipText.data(), (long)ipText.size(), 0};
    for (long id = 1; id <= model->maxPxId; id++) {
        // Written before the id is looked up, so a free id leaves its blank lines too: ids 1 to 3
        // with 2 free give three separators and two blocks.
        if (writeFile(model, file, "\r\n\r\n", 4, HC_ID_EXPORT_BLOCK, 0) != 0)
            return passOn(model, HC_ID_EXPORT_KB);
        PxRecord *rec;
        short f = hc_PxTryFetch(model, id, &rec);
        if (f == 1)
            continue; /* a free id has no block */
        if (f != 0)
            return passOn(model, HC_ID_EXPORT_KB);
        // Starts as failed, and the inner try ends before the release, so the fetched record is
        // given back also when a text runs out of memory.
        short r = -1;
        try {
            r = exportBlock(model, file, rec, section, ip);
        }
        HC_NO_MEMORY_CATCH(HC_ID_EXPORT_BLOCK, 2, r = -1)
        hc_PxRelease(model, id, rec, 0);
        if (r == kNoFit)
            return fail(model, HC_ERR_BUFFER_SMALL, HC_ID_EXPORT_KB, id);
        if (r != 0)
            return passOn(model, HC_ID_EXPORT_KB);
    }
    // The 13 bytes are three line ends (6), "@END:" (5) and a last line end (2).
    return writeFile(model, file, "\r\n\r\n\r\n@END:\r\n", 13, HC_ID_EXPORT_KB, 0);
}

} // namespace

short hm_ExportKb(ModelHandle *model, const char *path)
{
    if (model == nullptr || path == nullptr || path[0] == '\0')
        return fail(model, HC_ERR_RANGE, HC_ID_EXPORT_KB, 0);
    RawFile *file = nullptr;
    if (sys_deps_fio_Open(&file, path, SYS_DEPS_FIO_CREATE | SYS_DEPS_FIO_READWRITE) != 0 || file == nullptr)
        return fail(model, HC_ERR_OPEN, HC_ID_EXPORT_KB, 0);
    // Stays -1 when the export is broken off by an exception. The file is closed on every path
    // from here, and a failed close is recorded only when nothing failed before, so that the first
    // error is the one reported.
    short result = -1;
    try {
        result = exportAll(model, file);
    }
    HC_NO_MEMORY_CATCH(HC_ID_EXPORT_KB, 2, result = -1)
    if (sys_deps_fio_Close(file) != 0 && result == 0)
        result = fail(model, HC_ERR_CLOSE, HC_ID_EXPORT_KB, 0);
    return result;
}
