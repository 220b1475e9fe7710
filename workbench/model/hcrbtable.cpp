/* hcrbtable.cpp - the engine's field table: its file ".mdt" (layout in
 * hcrb32.h), read with every count and length checked against the bytes
 * there, the hc_dt calls over it, and the shared failure helpers.
 */
#include "hcrbint.h"

#include "hcerror.h"
#include "hcheader.h"
#include "sys_deps.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>

namespace hcrb {

// Formats into a fixed buffer, so a longer text is cut to HCRB_ERROR_TEXT_MAX characters instead
// of overrunning it. It returns -1 in every case, which lets a caller record the error and leave
// in one statement: return fail(...).
int fail(unsigned short number, const char *format, ...)
{
    char text[HCRB_ERROR_TEXT_MAX + 1];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    hcrb_SetLastError(number, text);
    return -1;
}

int failNetwork(const char *what)
{
    int16_t callId = 0, code = 0;
    hc_GetErrCode(&callId, &code);
    // The call number goes through uint16_t before it widens, so a negative one prints as four hex
    // digits: -1 shows as FFFF, not FFFFFFFF.
    return fail(HCRB_ERR_NETWORK, "%s: agent network error %d (call %04X)", what, code, (unsigned)(uint16_t)callId);
}

// The size field is the only test of the handle, so the pointer must be null or readable. The cast
// keeps the address, which requires the HCModelRecord to lie at the very start of the HcrbModel.
HcrbModel *modelOf(HCModelHandle handle)
{
    if (handle == nullptr || handle->size != sizeof(HCModelRecord)) {
        fail(HCRB_ERR_ARGUMENT, "no open model");
        return nullptr;
    }
    return reinterpret_cast<HcrbModel *>(handle);
}

// Ids count from 1 and match positions in the vector: id 3 is fields[2]. Returns null for 0 or an
// id past the end, without setting an error. The pointer holds only until the fields vector grows
// or is replaced.
HcrbField *fieldOf(HCFieldTable &table, uint32_t id)
{
    if (id == 0 || id > table.fields.size())
        return nullptr;
    return &table.fields[id - 1];
}

// Joins the name and the value with one space and marks output fields in front: an output field
// "x" with value "5" gives "o:x 5", any other field "x 5".
std::string criterionName(const HcrbField &f, const char *value)
{
    std::string name;
    if (f.output)
        name = "o:";
    name += f.name;
    name += ' ';
    name += value;
    return name;
}

namespace {

int corrupt(size_t offset, const char *what)
{
    return fail(HCRB_ERR_CORRUPT, "field table corrupt at offset %zu: %s", offset, what);
}

} // namespace

// Walks the bytes with one offset, at, which never passes size, so each size - at below cannot
// wrap around. Only a return of 0 means that out is complete: a corrupt record can leave the
// fields before it in place.
int parseTable(const uint8_t *bytes, size_t size, int32_t maxAgent, HCFieldTable &out)
{
    // Drops the old conjunctions along with the old fields.
    out = HCFieldTable{};
    if (bytes == nullptr || size < HCRB_MDT_HEAD)
        return corrupt(0, "too short");
    if (memcmp(bytes, HCRB_MDT_MAGIC, 4) != 0)
        return corrupt(0, "magic");
    if (le16(bytes + 4) != HCRB_MDT_VERSION || le16(bytes + 6) != 0)
        return corrupt(4, "version");
    uint32_t n = le32(bytes + 8);
    if (le32(bytes + 12) != size)
        return corrupt(12, "size");
    /* Every record takes at least 13 bytes: a count beyond that cannot be. */
    if (n > (size - HCRB_MDT_HEAD) / 13)
        return corrupt(8, "field count");
    size_t at = HCRB_MDT_HEAD;
    // Shared by all fields, so a criterion id may occur once in the whole table, not just once per
    // field.
    std::set<uint32_t> seen;
    try {
        out.fields.reserve(n);
        for (uint32_t i = 0; i < n; i++) {
            if (size - at < 8)
                return corrupt(at, "field record");
            HcrbField f;
            f.id = le32(bytes + at);
            // Ids must run 1, 2, 3 without gaps, because fieldOf finds a field by its position.
            if (f.id != i + 1)
                return corrupt(at, "field id");
            uint16_t flags = le16(bytes + at + 4);
            // Unknown flag bits are refused; tableBytes writes back only the output flag and would
            // lose them.
            if ((flags & ~HCRB_FIELD_FLAG_OUTPUT) != 0)
                return corrupt(at + 4, "field flags");
            f.output = (flags & HCRB_FIELD_FLAG_OUTPUT) != 0;
            uint16_t len = le16(bytes + at + 6);
            if (len == 0 || len > HCRB_FIELD_NAME_MAX)
                return corrupt(at + 6, "name length");
            at += 8;
            // Covers the name and the criteria count after it, so the read of k below needs no
            // check of its own.
            if (size - at < (size_t)len + 4)
                return corrupt(at, "name");
            f.name.assign(reinterpret_cast<const char *>(bytes + at), len);
            // A zero byte inside the name would cut it short wherever it is used as a C string.
            if (f.name.find('\0') != std::string::npos)
                return corrupt(at, "name");
            at += len;
            uint32_t k = le32(bytes + at);
            at += 4;
            // Dividing the bytes left avoids the overflow that 4 * k could cause in 32 bits. It
            // also bounds the resize: with 20 bytes left, k may be 5 at most.
            if (k > (size - at) / 4)
                return corrupt(at - 4, "criteria count");
            f.criteria.resize(k);
            for (uint32_t j = 0; j < k; j++, at += 4) {
                uint32_t c = le32(bytes + at);
                // A negative maxAgent counts as 0, so it admits no criterion; cast directly to
                // unsigned it would become a huge limit.
                if (c == 0 || c > (uint32_t)std::max<int32_t>(maxAgent, 0) || !seen.insert(c).second)
                    return corrupt(at, "criterion id");
                f.criteria[j] = c;
            }
            out.fields.push_back(std::move(f));
        }
    } catch (const std::bad_alloc &) {
        // Releases what was read so far, so running out of memory leaves an empty table.
        out = HCFieldTable{};
        return fail(HCRB_ERR_MEMORY, "no memory for the field table");
    }
    if (at != size)
        return corrupt(at, "bytes after the last field");
    return 0;
}

// The inverse of parseTable. It checks no limits itself: names and ids must already satisfy what
// parseTable demands, or the result cannot be read back. May throw std::bad_alloc, which
// writeTable catches.
std::vector<uint8_t> tableBytes(const HCFieldTable &table)
{
    // The vector starts zeroed, which supplies the two bytes at offset 6 that parseTable requires
    // to be 0.
    std::vector<uint8_t> b(HCRB_MDT_HEAD);
    memcpy(b.data(), HCRB_MDT_MAGIC, 4);
    put_le16(b.data() + 4, HCRB_MDT_VERSION);
    put_le32(b.data() + 8, (uint32_t)table.fields.size());
    for (const HcrbField &f : table.fields) {
        size_t at = b.size();
        // Room for the whole record at once: a name of 2 bytes with 3 criteria takes 8 + 2 + 4 +
        // 12 = 26 bytes. The resize may move the buffer, so positions are kept as offsets, not
        // pointers.
        b.resize(at + 8 + f.name.size() + 4 + 4 * f.criteria.size());
        put_le32(&b[at], f.id);
        put_le16(&b[at + 4], f.output ? HCRB_FIELD_FLAG_OUTPUT : 0);
        put_le16(&b[at + 6], (uint16_t)f.name.size());
        memcpy(&b[at + 8], f.name.data(), f.name.size());
        at += 8 + f.name.size();
        put_le32(&b[at], (uint32_t)f.criteria.size());
        at += 4;
        for (uint32_t c : f.criteria) {
            put_le32(&b[at], c);
            at += 4;
        }
    }
    // The total length is known only now, after the last record; parseTable compares it with the
    // real size.
    put_le32(b.data() + 12, (uint32_t)b.size());
    return b;
}

int readTable(const std::string &base, int32_t maxAgent, HCFieldTable &out)
{
    std::string path = base + ".mdt";
    RawFile *f = nullptr;
    if (sys_deps_fio_Open(&f, path.c_str(), SYS_DEPS_FIO_READ) != 0)
        return fail(HCRB_ERR_FILE, "cannot open %.200s", path.c_str());
    std::vector<uint8_t> bytes;
    short rc = 0;
    try {
        /* Read to the end rather than trust a size: the file is outside
         * input. 64 MB is far beyond any field table. */
        uint8_t chunk[4096];
        long got = 0;
        while ((rc = sys_deps_fio_Read(f, chunk, sizeof chunk, &got)) == 0 && got > 0) {
            bytes.insert(bytes.end(), chunk, chunk + got);
            // Tested after each chunk, so the buffer exceeds the limit by at most one chunk before
            // reading stops.
            if (bytes.size() > (64u << 20)) {
                rc = -2;
                break;
            }
        }
    } catch (const std::bad_alloc &) {
        // Only noted here, so that the file is closed below on this path too.
        rc = -3;
    }
    sys_deps_fio_Close(f);
    if (rc == -2)
        return corrupt(bytes.size(), "too long");
    if (rc != 0)
        return fail(HCRB_ERR_FILE, "cannot read %.200s", path.c_str());
    // An empty file arrives here with size 0 and is refused as too short.
    return parseTable(bytes.data(), bytes.size(), maxAgent, out);
}

int writeTable(const std::string &base, const HCFieldTable &table)
{
    std::string path = base + ".mdt";
    std::vector<uint8_t> bytes;
    try {
        bytes = tableBytes(table);
    } catch (const std::bad_alloc &) {
        return fail(HCRB_ERR_MEMORY, "no memory for the field table");
    }
    /* Written beside its place and renamed over the old file, so a failed
     * write leaves the table as it was. */
    std::string temp = path + ".new";
    RawFile *f = nullptr;
    /* Whatever stands at the temporary name (a link included) goes first;
     * the file is then made new, so nothing is written through a link. */
    sys_deps_fio_Delete(temp.c_str());
    if (sys_deps_fio_Open(&f, temp.c_str(),
                          SYS_DEPS_FIO_CREATE | SYS_DEPS_FIO_WRITE | SYS_DEPS_FIO_MUST_NOT_EXIST) != 0)
        return fail(HCRB_ERR_FILE, "cannot create %.200s", temp.c_str());
    short w = sys_deps_fio_Write(f, bytes.data(), (long)bytes.size(), nullptr);
    short c = sys_deps_fio_Close(f);
    // Rename reports success as 1, unlike the other calls, which use 0. The close result counts as
    // well: the old table is replaced only after both write and close succeeded.
    if (w != 0 || c != 0 || sys_deps_fio_Rename(temp.c_str(), path.c_str()) != 1) {
        sys_deps_fio_Delete(temp.c_str());
        return fail(HCRB_ERR_FILE, "cannot write %.200s", path.c_str());
    }
    return 0;
}

} // namespace hcrb

using hcrb::fail;

// Steps through the ids: start with *id = 0 and call until it returns 2. With two fields it yields
// 1, then 2, then the return value 2 with *id unchanged. The end is not an error and sets no error
// text.
int hc_dtFieldGetNextId(HCFieldTable *table, uint32_t *id)
{
    if (table == nullptr || id == nullptr)
        return fail(HCRB_ERR_ARGUMENT, "hc_dtFieldGetNextId: null argument");
    if (*id >= table->fields.size())
        return 2;
    *id += 1;
    return 0;
}

int hc_dtFieldGetDef(HCFieldTable *table, uint32_t id, HCFieldDescription *d)
{
    if (table == nullptr || d == nullptr || d->size != sizeof(HCFieldDescription))
        return fail(HCRB_ERR_ARGUMENT, "hc_dtFieldGetDef: bad argument");
    const HcrbField *f = hcrb::fieldOf(*table, id);
    if (f == nullptr)
        return fail(HCRB_ERR_NOT_FOUND, "no field %u", id);
    // The caller must fill in size before the call; it is saved here because the memset clears it
    // too.
    uint16_t size = d->size;
    memset(d, 0, sizeof *d);
    d->size = size;
    // Counts the name and the space that follows it in criterionName: "abc" gives 4.
    d->prefixLength = (uint16_t)(f->name.size() + 1);
    d->output = f->output ? 1 : 0;
    d->criteriaCount = (uint32_t)f->criteria.size();
    return 0;
}

int hc_dtFieldGetCriteriaList(HCFieldTable *table, uint32_t id, uint32_t *ids, uint32_t capacity, uint32_t *count)
{
    if (table == nullptr || count == nullptr || (ids == nullptr && capacity > 0))
        return fail(HCRB_ERR_ARGUMENT, "hc_dtFieldGetCriteriaList: null argument");
    const HcrbField *f = hcrb::fieldOf(*table, id);
    if (f == nullptr)
        return fail(HCRB_ERR_NOT_FOUND, "no field %u", id);
    *count = (uint32_t)f->criteria.size();
    // The count is already stored, so a caller whose array is too small learns the size needed.
    // Nothing is copied in part.
    if (f->criteria.size() > capacity)
        return fail(HCRB_ERR_ARGUMENT, "field %u has %zu criteria, room for %u", id, f->criteria.size(), capacity);
    std::copy(f->criteria.begin(), f->criteria.end(), ids);
    return 0;
}

int hc_dtConjunctionGetItems(HCFieldTable *table, uint32_t id, uint32_t *ids, uint32_t capacity, uint32_t *count)
{
    if (table == nullptr || count == nullptr || (ids == nullptr && capacity > 0))
        return fail(HCRB_ERR_ARGUMENT, "hc_dtConjunctionGetItems: null argument");
    *count = 0;
    // Conjunction ids also count from 1, as hc_dtConjunctionGetId hands them out.
    if (id == 0 || id > table->conjunctionItems.size())
        return fail(HCRB_ERR_NOT_FOUND, "no conjunction %u", id);
    const std::vector<uint32_t> &items = table->conjunctionItems[id - 1];
    *count = (uint32_t)items.size();
    if (items.size() > capacity)
        return fail(HCRB_ERR_ARGUMENT, "conjunction %u has %zu criteria, room for %u", id, items.size(), capacity);
    std::copy(items.begin(), items.end(), ids);
    return 0;
}

// Gives each distinct set of criteria one id, making a new one on first sight. The list ends at
// count or at the first 0, whichever comes first. The ids are not checked against the fields.
int hc_dtConjunctionGetId(HCFieldTable *table, const uint32_t *ids, uint32_t count, uint32_t *id)
{
    if (table == nullptr || ids == nullptr || id == nullptr)
        return fail(HCRB_ERR_ARGUMENT, "hc_dtConjunctionGetId: null argument");
    *id = 0;
    try {
        /* The thread's key list, kept from one call to the next: a set
         * asked for again costs no allocation. */
        thread_local std::vector<uint32_t> key;
        key.clear();
        for (uint32_t i = 0; i < count && ids[i] != 0; i++)
            key.push_back(ids[i]);
        if (key.empty())
            return fail(HCRB_ERR_ARGUMENT, "hc_dtConjunctionGetId: no criteria");
        // Order and repeats must not matter for the lookup: 7, 3, 7 and 3, 7 both become the key
        // 3, 7 and get the same id.
        std::sort(key.begin(), key.end());
        key.erase(std::unique(key.begin(), key.end()), key.end());
        auto it = table->conjunctions.find(key);
        if (it != table->conjunctions.end()) {
            *id = it->second;
            return 0;
        }
        // The new id is the position after the push below, plus nothing: with 4 sets stored, the
        // fifth gets id 5 and sits at index 4. Sets must therefore never be removed or reordered.
        uint32_t made = (uint32_t)table->conjunctionItems.size() + 1;
        table->conjunctionItems.push_back(key);
        table->conjunctions.emplace(key, made);
        *id = made;
        return 0;
    } catch (const std::bad_alloc &) {
        return fail(HCRB_ERR_MEMORY, "no memory for a conjunction");
    }
}
