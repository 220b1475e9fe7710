// winlogic: see winlogic.h.
#include "winlogic.h"

#include "filedmz.h"

#include "qz_classify.h"
#include "qz_data.h"
#include "qz_dataset.h"
#include "qz_split.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

// ---------------------------------------------------------------------------
// Precisions

namespace {

// A whole number from 0 to UI_PRECISION_MAX with blanks around it.
bool precision_of(const std::string &text, int *out)
{
    // a and b close in from both ends, so " 12 " leaves "12". The casts are needed because isspace
    // and isdigit are undefined for negative char values.
    size_t a = 0, b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a])))
        a++;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1])))
        b--;
    // Refuses blank text and more than three characters, which keeps the value at 999 or less, so
    // the sum below cannot overflow. Leading zeros count toward the length.
    if (a == b || b - a > 3)
        return false;
    int value = 0;
    for (size_t i = a; i < b; i++) {
        // Signs, points and blanks between digits are refused here, so "+5" and "1 2" fail.
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        value = value * 10 + (text[i] - '0');
    }
    if (value > UI_PRECISION_MAX)
        return false;
    *out = value;
    return true;
}

} // namespace

// Gives the index of the first field that cannot be read, or -1 when all are good. The numbers go
// to a local array first, so values stays unchanged when a field fails.
int ui_precision_parse(const std::string texts[UI_PRECISION_FIELDS], int values[UI_PRECISION_FIELDS])
{
    int read[UI_PRECISION_FIELDS];
    for (int i = 0; i < UI_PRECISION_FIELDS; i++)
        if (!precision_of(texts[i], &read[i]))
            return i;
    for (int i = 0; i < UI_PRECISION_FIELDS; i++)
        values[i] = read[i];
    return -1;
}

// The tree settings behind the precision fields, in their order.
const int precision_keys[UI_PRECISION_FIELDS] = {QZ_INFO_DEC_PVALUE, QZ_INFO_DEC_STAT, QZ_INFO_PRECISION,
                                                 QZ_INFO_DEC_MEAN, QZ_INFO_DEC_SD};

// The order of precision_keys fixes which setting values[k] means, here and in ui_precision_set;
// changing it in one place would swap fields.
void ui_precision_get(const qzi *info, int values[UI_PRECISION_FIELDS])
{
    for (int k = 0; k < UI_PRECISION_FIELDS; k++)
        values[k] = qz_info_int(info, precision_keys[k]);
}

// Stores the numbers as given; the range test is in ui_precision_parse.
void ui_precision_set(qzi *info, const int values[UI_PRECISION_FIELDS])
{
    for (int k = 0; k < UI_PRECISION_FIELDS; k++)
        qz_info_set(info, precision_keys[k], values[k]);
}

// ---------------------------------------------------------------------------
// Device-independent bitmap

int ui_dib_layout_of(int bits, long width, long height, ui_dib_layout *out)
{
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return -1;
    // The limits also bound the arithmetic below: a stride of at most 2^22 bytes times 2^20 rows
    // is 2^42, well within 64 bits.
    if (width <= 0 || height <= 0 || width > 0x100000 || height > 0x100000)
        return -1;
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, 16 bytes.
    const long long stride = ((static_cast<long long>(bits) * width + 31) / 32) * 4;
    // Up to 8 bits a pixel is an index into a colour table of 2^bits entries, 4 bytes each; deeper
    // bitmaps have no table here. With 8 bits the pixels start at 40 + 4 * 256 = 1064.
    const long long colours = bits <= 8 ? 1LL << bits : 0;
    const long long offset = 40 + 4 * colours;
    const long long total = offset + stride * height;
    // The total must fit a signed 32-bit number. This last test comes before the first store, so a
    // refused size leaves out untouched.
    if (total > 0x7FFFFFFFLL)
        return -1;
    out->stride = static_cast<long>(stride);
    out->colours = static_cast<long>(colours);
    out->bits_offset = static_cast<long>(offset);
    out->total = static_cast<long>(total);
    return 0;
}

// ---------------------------------------------------------------------------
// Records of a node

bool ui_sample_keeps(const qzi *info, long i)
{
    const int32_t part = qz_info_partitioned(info);
    if (part == 0)
        return true;
    const bool set = qz_info_sample_bit(info, i) == 1;
    // Mode 2 keeps the set bits; any other non-zero mode keeps the clear ones.
    return part == 2 ? set : !set;
}

namespace {

enum { SERVE_EVERY = 100, BATCH = 512 };

} // namespace

// Walks the source in record order, encodes each record that is in the sample and in the node into
// a memory batch, and writes the batch when it is full and once more at the end. hooks, and each
// function in it, may be null.
int ui_copy_node_records(qzt *node, qzd *dst, const ui_copy_hooks *hooks, long *copied)
{
    *copied = 0;
    qzd *src = qz_tree_data(node);
    if (src == nullptr || dst == nullptr)
        return UI_COPY_WRITE_FAILED;
    const qzi *info = qz_node_info(node);
    // The length is that of dst, because the rows are encoded in its layout and not in the
    // source's.
    const long reclen = qz_data_reclen(dst);
    std::vector<unsigned char> batch;
    // A failed allocation becomes a result code, so it does not leave this function as an
    // exception.
    try {
        batch.resize(static_cast<size_t>(reclen) * BATCH);
    } catch (...) {
        return UI_COPY_NO_MEMORY;
    }
    long pending = 0, written = 0;
    // Writes the records gathered so far; false when the file refuses.
    auto flush = [&]() {
        // Each batch is written from record number written on, so batches follow each other
        // without gaps. An empty batch succeeds without a write, which lets the final call go
        // untested.
        if (pending > 0 && qz_data_write_records(dst, written, batch.data(), pending) < 0)
            return false;
        written += pending;
        pending = 0;
        return true;
    };
    int result = UI_COPY_DONE;
    long count = 0;
    const long nrec = qz_dataset_nrec(src);
    for (long i = 0; i < nrec; i++) {
        // Counts source records and not copies, so yield is also called through long stretches
        // without a match. It runs before the first read too, while read progress starts at record
        // 100.
        if (i % SERVE_EVERY == 0) {
            if (hooks && hooks->yield && hooks->yield(hooks->user)) {
                result = UI_COPY_STOPPED;
                break;
            }
            if (i > 0 && hooks && hooks->read_progress)
                hooks->read_progress(hooks->user, i);
        }
        qz_row *row = qz_data_read(src, i);
        if (row == nullptr)
            break;
        if (!ui_sample_keeps(info, i) || !qz_node_holds_record(node, src, row))
            continue;
        // pending is below BATCH here, since a full batch is flushed before the next record is
        // read; the slot is therefore inside the buffer.
        if (qz_data_encode(dst, row, batch.data() + static_cast<size_t>(pending) * static_cast<size_t>(reclen)) != 0) {
            result = UI_COPY_WRITE_FAILED;
            break;
        }
        pending++;
        count++;
        if (pending == BATCH && !flush()) {
            result = UI_COPY_WRITE_FAILED;
            break;
        }
        if (count % SERVE_EVERY == 0 && hooks && hooks->copied_progress)
            hooks->copied_progress(hooks->user, count);
    }
    // After a stop or a failure the records still in the batch are not written.
    if (result == UI_COPY_DONE && !flush())
        result = UI_COPY_WRITE_FAILED;
    *copied = result == UI_COPY_DONE ? written : count;
    return result;
}

// --- Placing a new window ---------------------------------------------------------

namespace {

constexpr int kScreenMargin = 4; // kept free at the screen's edges
constexpr int kGap = 8;          // between a window and its opener
constexpr int kOpenerHead = 64;  // an opener's title and menu bar

// The shared area in pixels. The max with 0 gives 0 for rectangles that are apart, and keeps two
// negative sides from multiplying to a positive area.
long overlap(const ui_rect &a, const ui_rect &b)
{
    const long w = std::max(0, std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x));
    const long h = std::max(0, std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y));
    return w * h;
}

} // namespace

ui_rect ui_place_window(int width, int height, const ui_rect &opener, int sw, int sh)
{
    ui_rect r;
    // A window too large is cut to the screen less both margins: 1000 wide on a screen of 800
    // becomes 792.
    r.width = std::max(1, std::min(width, sw - 2 * kScreenMargin));
    r.height = std::max(1, std::min(height, sh - 2 * kScreenMargin));
    // The outer max keeps hi from falling below lo on a tiny screen, so the clamps have a valid
    // range.
    const int lo_x = kScreenMargin, hi_x = std::max(kScreenMargin, sw - kScreenMargin - r.width);
    const int lo_y = kScreenMargin, hi_y = std::max(kScreenMargin, sh - kScreenMargin - r.height);
    auto clamp_x = [&](int x) { return std::max(lo_x, std::min(x, hi_x)); };
    auto clamp_y = [&](int y) { return std::max(lo_y, std::min(y, hi_y)); };
    const int right = opener.x + opener.width + kGap, left = opener.x - kGap - r.width;
    const int below = opener.y + opener.height + kGap, above = opener.y - kGap - r.height;
    // Beside the opener, aligned with it and moved inside along that side.
    const ui_rect tries[] = {{right, clamp_y(opener.y), r.width, r.height},
                             {left, clamp_y(opener.y), r.width, r.height},
                             {clamp_x(opener.x), below, r.width, r.height},
                             {clamp_x(opener.x), above, r.width, r.height}};
    // The first side with room wins, in the order right, left, below, above. On a screen 800 wide,
    // an opener at x = 100 and 300 wide puts a 200 wide window at 408, within the limit of 596.
    for (const ui_rect &t : tries)
        if (t.x >= lo_x && t.x <= hi_x && t.y >= lo_y && t.y <= hi_y) {
            r.x = t.x;
            r.y = t.y;
            return r;
        }
    // No side has room: the corner or edge place that covers the least of
    // it, and above all not its head (title and menu bar).
    const ui_rect head{opener.x, opener.y, opener.width, std::min(opener.height, kOpenerHead)};
    long best = -1;
    // Four x by four y positions, all inside the margins. The strict comparison keeps the earlier
    // of equal places, starting from the top left corner.
    for (int x : {lo_x, clamp_x(right), clamp_x(left), hi_x})
        for (int y : {lo_y, clamp_y(below), clamp_y(above), hi_y}) {
            const ui_rect t{x, y, r.width, r.height};
            const long o = overlap(t, opener) + (overlap(t, head) > 0 ? 1L << 40 : 0);
            if (best < 0 || o < best) {
                best = o;
                r.x = x;
                r.y = y;
            }
        }
    return r;
}

ui_rect ui_center_window(int width, int height, const ui_rect &over, int sw, int sh)
{
    ui_rect r;
    r.width = std::max(1, std::min(width, sw - 2 * kScreenMargin));
    r.height = std::max(1, std::min(height, sh - 2 * kScreenMargin));
    // A rectangle without area counts as no parent, and the window is centred on the screen
    // instead.
    const bool parent = over.width > 0 && over.height > 0;
    const int cx = parent ? over.x + over.width / 2 : sw / 2, cy = parent ? over.y + over.height / 2 : sh / 2;
    const int hi_x = std::max(kScreenMargin, sw - kScreenMargin - r.width);
    const int hi_y = std::max(kScreenMargin, sh - kScreenMargin - r.height);
    // The margin is applied after centring, so a window over a parent near an edge moves inward
    // and is no longer centred on it.
    r.x = std::max(kScreenMargin, std::min(cx - r.width / 2, hi_x));
    r.y = std::max(kScreenMargin, std::min(cy - r.height / 2, hi_y));
    return r;
}

std::string ui_legend_body(qzt *tree, const char *body)
{
    std::string out = body ? body : "";
    char left[2 * IMPORT_MESSAGE_SIZE];
    // The blank line goes in only between two texts, so the result does not begin with empty lines
    // when there is no body. A null tree leaves the body as it is.
    if (tree != nullptr && dmz_left_out_text(tree, left, sizeof left))
        out.append(out.empty() ? "" : "\n\n").append(left);
    return out;
}
