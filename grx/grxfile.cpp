// grxfile: reading and writing the chart file (layout in grxfile.h).
#include "grxfile.h"

#include "bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Turns charts into the bytes of a chart file and back. Writing builds the whole image in memory
// and then replaces the target file in one rename. Reading loads the whole file, checks its
// headers and cuts it into raw payloads, which stay undecoded in grx_kept records. Only
// grxKeptApply decodes the payload items and hands them to a control. New files carry the first
// signature of this table, while reading accepts each one up to the null.
const char *const grx_file_versions[] = {"_qz4.20_", nullptr};

namespace {

constexpr uint32_t kMaxItem = 99999; // what a 5-character length field holds

void put16(std::vector<unsigned char> &b, size_t at, uint16_t v)
{
    b[at] = (unsigned char)v;
    b[at + 1] = (unsigned char)(v >> 8);
}
void put32(std::vector<unsigned char> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = (unsigned char)(v >> (8 * i));
}

// grxFileImage passes a count of 0 and patches offset 12 once it knows how many charts were
// written.
void file_header(std::vector<unsigned char> &b, time_t when, int32_t count)
{
    b.assign(GRX_FILE_HEADER, 0);
    struct tm tm {};
    localtime_r(&when, &tm);
    b[0] = 1;
    b[1] = (unsigned char)(tm.tm_year & 0xFF);
    b[2] = (unsigned char)(tm.tm_mon + 1);
    b[3] = (unsigned char)tm.tm_mday;
    // Eight characters without a terminating zero, so the signature ends right where the count
    // begins.
    std::memcpy(&b[4], grx_file_versions[0], 8);
    put32(b, 12, (uint32_t)count);
    put16(b, 16, GRX_FILE_HEADER);
    put16(b, 18, GRX_CHART_HEADER);
}

// One item: the length field and the bytes, cut to what the field holds.
void item(std::string &out, const std::string &bytes)
{
    // The cut keeps the field five characters wide: %*u only sets a minimum, and a sixth digit
    // would shift the bytes that follow.
    size_t n = std::min<size_t>(bytes.size(), kMaxItem);
    char field[16];
    std::snprintf(field, sizeof field, "%*u", GRX_LEN_WIDTH, (unsigned)n);
    out += field;
    out.append(bytes, 0, n);
}

void chart_bytes(std::vector<unsigned char> &b, const grxctl *ctl)
{
    // The PostScript block counts only when it holds all nine slots of 256 bytes.
    bool ps = ctl->geom.ps.size() >= (size_t)GRX_NTEXT * GRX_PSNAME;
    // The payloads are built before the headers, because the chart header in front of them carries
    // their total length.
    std::string payload[GRX_NTEXT];
    uint32_t total = (uint32_t)GRX_NTEXT * (uint32_t)GRX_CHUNK_HEADER;
    for (int i = 0; i < GRX_NTEXT; ++i) {
        const grx_textobj &t = ctl->text[i];
        std::string text;
        // An object without lines gives an item of length 0, which grxKeptApply skips. One empty
        // line gives a single zero byte, length 1, and so sets an empty text.
        if (!t.lines.empty()) {
            for (size_t k = 0; k < t.lines.size(); ++k) {
                if (k)
                    text += '\n';
                text += t.lines[k];
            }
            // Leaves room for the zero byte: 99998 + 1 is 99999, so item() never cuts the
            // terminator off.
            if (text.size() > kMaxItem - 1)
                text.resize(kMaxItem - 1);
            text += '\0';
        }
        item(payload[i], text);
        // An object without a font of its own is stored with the default font's name, so on
        // reading the name is loaded for the object itself.
        item(payload[i], !t.font.name.empty() ? t.font.name : ctl->default_font.name);
        std::string psname;
        if (ps) {
            const char *slot = &ctl->geom.ps[(size_t)i * GRX_PSNAME];
            // strnlen stops at the end of the slot even when all 256 bytes are in use.
            psname.assign(slot, strnlen(slot, GRX_PSNAME));
        }
        item(payload[i], psname);
        total += (uint32_t)payload[i].size();
    }
    const ga_viewset *v = ctl->view ? ctl->view : &ctl->view2d;
    size_t at = b.size();
    b.resize(at + GRX_CHART_HEADER, 0);
    put32(b, at, (uint32_t)ctl->geom.kind);
    put32(b, at + 4, (uint32_t)v->angle2);
    put32(b, at + 8, (uint32_t)v->angle1);
    put32(b, at + 12, total);
    put16(b, at + 16, GRX_LEN_WIDTH);
    uint32_t font_word = 0; // a handle of ours means nothing in a file
    for (int i = 0; i < GRX_NTEXT; ++i) {
        at = b.size();
        b.resize(at + GRX_CHUNK_HEADER, 0);
        std::memcpy(&b[at], "GFRV", 4);
        put32(b, at + 4, (uint32_t)i);
        // Bit 0x4, present in 7 and not in 3, tells grxKeptApply to read the third item. That item
        // is written either way, as a bare zero length when there is no PostScript block.
        put32(b, at + 8, ps ? 7 : 3);
        put32(b, at + 12, (uint32_t)payload[i].size());
        put32(b, at + 16, font_word);
        std::memcpy(&b[at + 28], "VRFG", 4);
        b.insert(b.end(), payload[i].begin(), payload[i].end());
    }
}

// Writes bytes to a temporary file beside path and renames it over path.
int write_replace(const char *path, const std::vector<unsigned char> &bytes)
{
    // The temporary file is in the target's directory, since rename cannot move a file across file
    // systems.
    std::string tmp = std::string(path) + ".XXXXXX";
    // mkstemp replaces the X characters in tmp itself, so tmp is the real name from here on.
    int fd = mkstemp(tmp.data());
    if (fd < 0)
        return 0;
    FILE *fp = fdopen(fd, "wb");
    // Without a stream the descriptor still has to be closed here; later on fclose closes it.
    if (!fp) {
        close(fd);
        unlink(tmp.c_str());
        return 0;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    // The call comes before "&& ok" so that flush and close run even after an earlier failure;
    // otherwise the stream would stay open.
    ok = std::fflush(fp) == 0 && ok;
    ok = std::fclose(fp) == 0 && ok;
    if (ok) {
        // mkstemp creates the file readable by its owner only. The mode is widened before the
        // rename, so the file appears under path with its final mode.
        chmod(tmp.c_str(), 0644);
        ok = std::rename(tmp.c_str(), path) == 0;
    }
    // Also reached when the rename fails, so no temporary file is left behind.
    if (!ok)
        unlink(tmp.c_str());
    return ok ? 1 : 0;
}

time_t now(grx_clock_fn clock) { return clock ? clock() : std::time(nullptr); }

// The whole file in memory; false when it cannot be read.
bool slurp(const char *path, std::vector<unsigned char> *out)
{
    FILE *fp = path ? std::fopen(path, "rb") : nullptr;
    if (!fp)
        return false;
    struct stat st {};
    // Directories, pipes and devices are refused, as are files of 2 GiB or more. An empty file
    // passes here and is turned down by header_count.
    bool ok = fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 && st.st_size < (1L << 31);
    if (ok) {
        out->resize((size_t)st.st_size);
        ok = std::fread(out->data(), 1, out->size(), fp) == out->size();
    }
    std::fclose(fp);
    return ok;
}

// Checks the file header; the chart count (-1 when the file is not ours,
// -2 when its count is negative: a damaged file).
long header_count(const std::vector<unsigned char> &b)
{
    if (b.size() < GRX_FILE_HEADER)
        return -1;
    bool known = false;
    for (const char *const *v = grx_file_versions; *v; ++v)
        known = known || std::memcmp(&b[4], *v, 8) == 0;
    if (!known)
        return -1;
    int32_t n = (int32_t)le32(&b[12]);
    return n < 0 ? -2 : n;
}

} // namespace

std::vector<unsigned char> grxFileImage(const grxctl *const *charts, int count, time_t when)
{
    std::vector<unsigned char> b;
    int32_t written = 0;
    file_header(b, when, 0);
    for (int i = 0; i < count; ++i) {
        if (!charts[i])
            continue; // a chart without a window has nothing to keep
        chart_bytes(b, charts[i]);
        ++written;
    }
    // Null charts were skipped, so three entries with one null give a count of 2.
    put32(b, 12, (uint32_t)written);
    return b;
}

int grxFileWrite(const char *path, const grxctl *const *charts, int count, grx_clock_fn clock)
{
    if (!path || !*path)
        return 0;
    return write_replace(path, grxFileImage(charts, count, now(clock)));
}

int grxFileCheck(const char *path, int request, grx_clock_fn clock)
{
    // Any other request leaves the file alone and reports success.
    if (request != -1)
        return 1;
    if (!path || !*path)
        return 0;
    std::vector<unsigned char> b;
    file_header(b, now(clock), 0);
    return write_replace(path, b);
}

int grxFileCount(const char *path)
{
    std::vector<unsigned char> b;
    if (!slurp(path, &b))
        return 0;
    long n = header_count(b);
    // Translates header_count's results: -2, a negative count, becomes -1, and -1, a foreign or
    // short file, becomes 0.
    return n == -2 ? -1 : n < 0 ? 0 : (int)n;
}

namespace {

// The charts of the file; `where` is left -1 for a file that is not ours,
// else set to the byte where a file of ours breaks.
bool read_charts(const char *path, std::vector<grx_kept *> *charts, long &where)
{
    std::vector<unsigned char> b;
    if (!slurp(path, &b))
        return false;
    long n = header_count(b);
    if (n == -2)
        where = 12; // a negative chart count
    if (n < 0)
        return false;
    size_t hsize = le16(&b[16]), csize = le16(&b[18]);
    // Header sizes larger than ours are accepted and the extra bytes skipped. The test against the
    // file size also keeps b.size() - hsize from wrapping below zero.
    if (hsize < GRX_FILE_HEADER || csize < GRX_CHART_HEADER || hsize > b.size()) {
        where = 16;
        return false;
    }
    // Every chart takes at least its header and nine chunk headers.
    size_t least = csize + (size_t)GRX_NTEXT * (size_t)GRX_CHUNK_HEADER;
    // Dividing avoids the overflow that n * least could have. With the usual sizes least is 18 +
    // 288 = 306, so a file of 338 bytes has room for (338 - 32) / 306 = 1 chart.
    if ((size_t)n > (b.size() - hsize) / least) {
        where = 12;
        return false;
    }
    size_t at = hsize;
    for (long c = 0; c < n; ++c) {
        // at never passes b.size(), because each step forward is checked first, so this unsigned
        // difference cannot wrap.
        if (b.size() - at < csize) {
            grxKeptFreeAll(charts);
            where = (long)b.size();
            return false;
        }
        grx_kept *k = new grx_kept;
        // Listed before it is filled, so that grxKeptFreeAll also frees the half-read chart when a
        // later check fails.
        charts->push_back(k);
        const unsigned char *h = &b[at];
        k->kind = (int32_t)le32(h);
        k->angle2 = (int32_t)le32(h + 4);
        k->angle1 = (int32_t)le32(h + 8);
        k->total = (int32_t)le32(h + 12);
        k->width = (int16_t)le16(h + 16);
        at += csize;
        for (int i = 0; i < GRX_NTEXT; ++i) {
            // The size test must come first: the two comparisons read up to 32 bytes from at.
            if (b.size() - at < GRX_CHUNK_HEADER || std::memcmp(&b[at], "GFRV", 4) != 0 ||
                std::memcmp(&b[at + 28], "VRFG", 4) != 0) {
                grxKeptFreeAll(charts);
                where = (long)at;
                return false;
            }
            // Overwritten by each chunk, so after the loop it holds the header of the ninth.
            std::memcpy(k->last_chunk, &b[at], GRX_CHUNK_HEADER);
            k->words[i] = (int32_t)le32(&b[at + 8]);
            uint32_t len = le32(&b[at + 12]);
            at += GRX_CHUNK_HEADER;
            // at is already past the chunk header, so the reported position goes back to the
            // length field at offset 12 of that header.
            if (len > b.size() - at) {
                grxKeptFreeAll(charts);
                where = (long)at - GRX_CHUNK_HEADER + 12;
                return false;
            }
            k->payload[i].assign(b.begin() + (ptrdiff_t)at, b.begin() + (ptrdiff_t)(at + len));
            at += len;
            k->nchunks = i + 1;
        }
    }
    return true;
}

} // namespace

bool grxFileReadAll(const char *path, std::vector<grx_kept *> *charts, long *corrupt_at)
{
    charts->clear();
    long where = -1;
    const bool ok = read_charts(path, charts, where);
    if (corrupt_at)
        *corrupt_at = ok ? -1 : where;
    return ok;
}

namespace {

// Reads one item of a payload: false when the field or its bytes run past
// the payload's end.
bool next_item(const std::vector<unsigned char> &p, size_t *at, int width, std::string *out)
{
    // At most nine digits, so the length stays below one billion and cannot overflow. The width
    // comes from the file and may be zero or negative.
    if (width <= 0 || width > 9 || p.size() - *at < (size_t)width)
        return false;
    unsigned long len = 0;
    bool digits = false;
    for (int i = 0; i < width; ++i) {
        unsigned char ch = p[*at + i];
        // Blanks count only in front of the number: "  123" is 123 and five blanks are 0, but a
        // blank after a digit fails the item.
        if (ch == ' ' && !digits)
            continue;
        if (ch < '0' || ch > '9')
            return false;
        digits = true;
        len = len * 10 + (ch - '0');
    }
    *at += (size_t)width;
    if (len > p.size() - *at)
        return false;
    out->assign(reinterpret_cast<const char *>(p.data() + *at), len);
    *at += len;
    return true;
}

} // namespace

// Works object by object: an item that cannot be read ends that object only, and what was applied
// before it stays. The kept kind and view angles are not used here.
void grxKeptApply(grxctl *ctl, const grx_kept *kept)
{
    if (!ctl || !kept)
        return;
    for (int j = 0; j < kept->nchunks && j < GRX_NTEXT; ++j) {
        const std::vector<unsigned char> &p = kept->payload[j];
        size_t at = 0;
        std::string text, font, ps;
        if (!next_item(p, &at, kept->width, &text))
            continue;
        if (!text.empty())
            grxTextXmTitleSet(ctl, j, std::string(text.c_str()).c_str()); // up to the zero byte
        if (!next_item(p, &at, kept->width, &font))
            continue;
        if (!font.empty())
            grxFontLoad(ctl, j, font.c_str());
        if (!(kept->words[j] & 0x4) || !next_item(p, &at, kept->width, &ps))
            continue;
        // The block is created, all zero, by the first object that brings a PostScript name.
        if (ctl->geom.ps.size() < (size_t)GRX_NTEXT * GRX_PSNAME)
            ctl->geom.ps.assign((size_t)GRX_NTEXT * GRX_PSNAME, 0);
        char *slot = &ctl->geom.ps[(size_t)j * GRX_PSNAME];
        std::memset(slot, 0, GRX_PSNAME);
        // Copies at most 255 bytes, so the slot just cleared keeps a terminating zero.
        std::memcpy(slot, ps.data(), std::min<size_t>(ps.size(), GRX_PSNAME - 1));
        // Marks the block as one that survives refreshes.
        ctl->geom.flags |= 0x2;
    }
}

void grxKeptFree(grx_kept *kept)
{
    delete kept;
}

void grxKeptFreeAll(std::vector<grx_kept *> *charts)
{
    for (grx_kept *k : *charts)
        delete k;
    charts->clear();
}
