// tr_node: what the renderer puts on the device for one node: the node's
// text (header lines, the statistics table, footer lines) built into the
// text cache and the node's table, the node box with its background,
// highlight, frame and connector, the scaled box of a tree map with its
// colour bars, the legend text, and the category colours.
#include "internat.h"
#include "massert.h"
#include "numfmt.h"
#include "qz_ctx.h"
#include "qz_dataset.h"
#include "qz_label.h"
#include "qz_node.h"
#include "qz_split.h"
#include "qz_stats.h"
#include "tab.h"
#include "trend_int.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Drawing one node starts in tr_draw_node_box, which binds the node's table to the driver, has
// tr_build_node_text fill the renderer's text cache and that table, and then places header, box
// and footer from the measured sizes. The finished box's rectangle is kept in the node's slot,
// where tr_draw_map_box reads it and scales it by the ratio of the map's totals to its parent
// renderer's. The text cache is shared with tr_legend, which resets it, so the legend comes after
// the node's own text is on the device. Category colours live in the renderer and are rebuilt on
// demand when stale. The drawing functions return 0 on failure and 1 otherwise, and having nothing
// to draw counts as 1.
#define REPORT_FALSE() massert_report("FALSE", __FILE__, __LINE__)

// ---------------------------------------------------------------------------
// Text cache

trend_text *tr_text_create(void)
{
    // Zeroed memory lets tr_text_free clean up a half-built cache when one of the allocations
    // below fails, since pointers not yet set are null.
    trend_text *c = static_cast<trend_text *>(std::calloc(1, sizeof(trend_text)));
    if (!c)
        return nullptr;
    c->buf = static_cast<char *>(std::malloc(TREND_TEXT_BYTES));
    c->lines = static_cast<size_t *>(std::malloc(sizeof(size_t) * TREND_TEXT_LINES));
    c->measure = tab_create(1, 1, TAB_END);
    if (!c->buf || !c->lines || !c->measure) {
        tr_text_free(c);
        return nullptr;
    }
    c->cap = TREND_TEXT_BYTES;
    c->line_cap = TREND_TEXT_LINES;
    // The key remembers what the last legend described. With -1 in its three fields it matches no
    // format, so the first tr_legend call does not take the legend for already drawn.
    c->key_target = c->key_format = c->key_type = -1;
    return c;
}

void tr_text_free(trend_text *c)
{
    if (!c)
        return;
    std::free(c->buf);
    std::free(c->lines);
    tab_destroy(c->measure);
    std::free(c);
}

// Forgets the lines but keeps both buffers for reuse. Pointers from tr_text_line taken earlier
// will see their text overwritten by the next additions. The legend key is left alone, so a reset
// does not cause the legend to be drawn again.
void tr_text_reset(trend_text *c)
{
    c->pos = 0;
    c->nlines = 0;
}

// Appends a copy of the text with a terminator and returns the line's index, or -1 when memory
// runs out, in which case the stored lines stay as they were. Adding "ab" to an empty cache stores
// three bytes, so the next line starts at offset 3. The text must not point into the cache itself,
// because growing the buffer may move it.
int tr_text_add(trend_text *c, const char *text, size_t length)
{
    if (c->pos + length + 1 > c->cap) {
        size_t cap = c->cap;
        while (c->pos + length + 1 > cap)
            cap *= 2;
        char *b = static_cast<char *>(std::realloc(c->buf, cap));
        if (!b)
            return -1;
        c->buf = b;
        c->cap = cap;
    }
    if (c->nlines == c->line_cap) {
        size_t *l = static_cast<size_t *>(std::realloc(c->lines, sizeof(size_t) * static_cast<size_t>(c->line_cap) * 2));
        if (!l)
            return -1;
        c->lines = l;
        c->line_cap *= 2;
    }
    std::memcpy(c->buf + c->pos, text, length);
    c->buf[c->pos + length] = '\0';
    // Lines are recorded as offsets, not pointers, so they stay valid when realloc moves the
    // buffer.
    c->lines[c->nlines] = c->pos;
    c->pos += length + 1;
    return c->nlines++;
}

// Formats into a stack buffer first, and the length vsnprintf reports decides whether that was
// enough: 511 characters still fit with their terminator, while 512 take the heap path. Returns
// the line's index or -1, as tr_text_add does.
int tr_text_printf(trend_text *c, const char *format, ...)
{
    char small[512];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(small, sizeof small, format, ap);
    va_end(ap);
    if (n < 0)
        return -1;
    if (static_cast<size_t>(n) < sizeof small)
        return tr_text_add(c, small, static_cast<size_t>(n));
    char *big = static_cast<char *>(std::malloc(static_cast<size_t>(n) + 1));
    if (!big)
        return -1;
    // The first vsnprintf consumed the argument list, so it has to be started again for the second
    // pass.
    va_start(ap, format);
    std::vsnprintf(big, static_cast<size_t>(n) + 1, format, ap);
    va_end(ap);
    int rc = tr_text_add(c, big, static_cast<size_t>(n));
    std::free(big);
    return rc;
}

const char *tr_text_line(const trend_text *c, int i)
{
    return c->buf + c->lines[i];
}

// Returns the text of a message, or its number in angle brackets when the message cannot be found,
// so callers get a printable string and need no null check.
const char *tr_message(uint32_t id)
{
    static bool tried = false;
    msgfile *mf = internat_lookup("qz");
    if (!mf && !tried) {
        // Set before the attempt, so a file that cannot be opened is tried once and not again for
        // each message of each node. Later calls still look for a file that was opened elsewhere.
        tried = true;
        mf = internat_open_shared("qz");
    }
    const char *text = mf ? internat_get(mf, id) : nullptr;
    if (text)
        return text;
    // One static buffer serves all missing messages, so the text returned for one is overwritten
    // by the next missing one.
    static char placeholder[32];
    std::snprintf(placeholder, sizeof placeholder, "<%08X>", static_cast<unsigned>(id));
    return placeholder;
}

namespace {

enum : uint32_t {
    MSG_RECORDS = 0x29000044,
    MSG_TARGET = 0x29000045,
    MSG_MEAN_LEGEND = 0x29000047,
    MSG_MEAN_SD = 0x29000048,
    MSG_TOTAL = 0x29000049,
    MSG_MEAN = 0x29000053,
    MSG_SD = 0x29000054,
    MSG_NO_STATS = 0x29000080,
    MSG_NO_TARGET = 0x29000085
};

// The symbol is taken from the locale at the first call and kept, so a later change of locale does
// not show here. A locale without a symbol, such as the "C" locale, gives "$".
const char *currency(void)
{
    static char symbol[16];
    static bool taken = false;
    if (!taken) {
        taken = true;
        const lconv *lc = std::localeconv();
        const char *s = lc && lc->currency_symbol && lc->currency_symbol[0] ? lc->currency_symbol : "$";
        std::snprintf(symbol, sizeof symbol, "%s", s);
    }
    return symbol;
}

void number_text(trend_text *c, char *out, size_t size, const char *literal, int precision, double v)
{
    // The format is built in the cache's numfmt and used at once, because the next number
    // overwrites it. The typed null pointer ends the variable list of literals and precisions; a
    // bare 0 might not be passed as a pointer.
    make_number_format(c->numfmt, literal, precision, static_cast<const char *>(nullptr));
    std::snprintf(out, size, c->numfmt, v);
}

// A count: no decimals when whole, else the tree's count decimals.
void count_text(trend_text *c, char *out, size_t size, double v)
{
    int precision = v == std::floor(v) ? -10 : qz_info_int(c->info, QZ_INFO_DEC_MEAN);
    number_text(c, out, size, "", precision, v);
}

bool cell(tab *t, int row, int col, const char *text)
{
    return tab_set_cell(t, row, col, text, static_cast<int>(std::strlen(text))) != 0;
}

// Adds one line per label of the categories that lead from the parent to this node. A root, or a
// node without a split field or group, gets no header and still returns 1; 0 means that a line
// could not be stored.
int header_lines(trend_text *c, qzt *node)
{
    qzt *parent = qz_node_parent(node);
    int32_t f = qz_node_split_field(node);
    const int32_t *cursor = qz_node_group(node);
    if (!parent || f < 0 || !cursor)
        return 1;
    uint32_t hfmt = c->format & 0xFF0000;
    const bool counted = qz_node_crosstab_rows(parent, f) >= 0;
    // Without a crosstab of the parent there are no counts to print, so the format falls back to
    // plain labels.
    if (!counted)
        hfmt = 0x10000;
    // Only the categories that hold records in the parent are listed: an
    // ordinal predictor keeps its empty ones in a group so that its ranges
    // stay whole, but the node holds none of them.
    std::vector<int32_t> held;
    if (counted) {
        try {
            for (const int32_t *g = cursor; *g >= 0; ++g)
                if (qz_node_crosstab_count(parent, f, *g) > 0)
                    held.push_back(*g);
            // The label loop stops at a negative entry, so the filtered list needs its own
            // terminator. Group 2, 3, 4 with parent counts 5, 0, 7 becomes 2, 4, -1.
            held.push_back(-1);
            // A size of 1 means that just the terminator is there. The unfiltered group is then
            // kept, so the node does not lose its header.
            if (held.size() > 1)
                cursor = held.data();
        } catch (...) { // no room: the whole group is listed
        }
    }
    while (*cursor >= 0) {
        const int32_t *before = cursor;
        const char *label = qz_label_next_info(c->root, c->info, f, &cursor, nullptr);
        // A call that returns a label without moving the cursor would make this loop endless.
        if (!label || cursor == before)
            break;
        int rc;
        if (hfmt == 0x20000) {
            long n = 0;
            // One label can stand for several categories, those between the old and the new
            // cursor, so their parent counts are added up. Categories with counts 5 and 7 under
            // one label print as "label(12)".
            for (const int32_t *g = before; g < cursor; ++g)
                n += qz_node_crosstab_count(parent, f, *g);
            rc = tr_text_printf(c, "%s(%ld)", label, n);
        } else {
            if (!*label)
                continue;
            rc = tr_text_add(c, label, std::strlen(label));
        }
        if (rc < 0)
            return 0;
        // Header lines are added one after another with nothing between them, so the first index
        // and the count are enough to find them again.
        if (c->head_count++ == 0)
            c->head_first = rc;
    }
    return 1;
}

// Fills a one-column table with five messages whose numbers follow each other from the first.
// MSG_NO_STATS covers 0x29000080 to 0x29000084 and MSG_NO_TARGET the next five, so a message added
// inside either range would show up in these tables.
bool table_messages(tab *t, uint32_t first)
{
    if (!tab_set_size(t, 5, 1))
        return false;
    for (int i = 0; i < 5; ++i)
        if (!cell(t, i, 0, tr_message(first + static_cast<uint32_t>(i))))
            return false;
    return true;
}

// Builds the table of a continuous target. Format 256 shows the count, 512 the mean above the
// count, and 768 three "name = value" rows for mean, standard deviation and n.
bool table_continuous(trend_text *c, qzt *node, tab *t, uint32_t sfmt)
{
    double mean = 0, sd = 0;
    const long n = qz_node_mean_sd(node, &mean, &sd);
    char count[128], mtext[QZ_VALUE_TEXT_MAX], sdtext[128];
    count_text(c, count, sizeof count, n);
    const int32_t target = qz_info_int(c->info, QZ_INFO_TARGET);
    // The mean of a date target is itself a date, so it goes through the value formatter instead
    // of being printed as a bare number.
    if (qz_dataset_field_kind(qz_tree_data(c->root), target) == V_DATE) {
        qz_value v{};
        v.type = V_DATE;
        v.payload.d = mean;
        qz_value_format(mtext, &v);
    } else {
        number_text(c, mtext, sizeof mtext, "", qz_info_int(c->info, QZ_INFO_DEC_MEAN), mean);
    }
    number_text(c, sdtext, sizeof sdtext, "", qz_info_int(c->info, QZ_INFO_DEC_SD), sd);
    switch (sfmt) {
    case 256:
        return tab_set_size(t, 1, 1) && cell(t, 0, 0, count);
    case 512:
        return tab_set_size(t, 2, 1) && tab_align(t, 0, TAB_CENTRE) && cell(t, 0, 0, mtext) && cell(t, 1, 0, count);
    case 768: {
        long rn = qz_node_mean_sd(c->root, nullptr, nullptr);
        // A root that reports no records gives no base for a share, so the node's own count stands
        // in and the percentage below is left out.
        if (rn == 0)
            rn = n;
        if (rn != n) {
            size_t len = std::strlen(count);
            // The share of the tree's records is appended to the count text: 50 of 200 records
            // gives "50(25.0%)". A node with as many records as the root, including the root
            // itself, shows the bare count.
            std::snprintf(count + len, sizeof count - len, "(%.1f%%)", rn > 0 ? 100.0 * n / rn : 0.0);
        }
        if (!tab_set_size(t, 3, 3) || !tab_align(t, 0, TAB_RIGHT) || !tab_align(t, 1, TAB_CENTRE) ||
            !tab_align(t, 2, TAB_RIGHT))
            return false;
        return cell(t, 0, 0, tr_message(MSG_MEAN)) && cell(t, 0, 1, "=") && cell(t, 0, 2, mtext) &&
               cell(t, 1, 0, tr_message(MSG_SD)) && cell(t, 1, 1, "=") && cell(t, 1, 2, sdtext) &&
               cell(t, 2, 0, "n") && cell(t, 2, 1, "=") && cell(t, 2, 2, count);
    }
    default:
        // An unknown format is reported, but a one-cell table is still returned so that the node
        // can be measured and drawn.
        REPORT_FALSE();
        return tab_set_size(t, 1, 1);
    }
}

// Total of the shown groups of a categorical statistics record.
double shown_total(const qzt *node, int32_t first)
{
    // The index one past the last class asks for the weight of the whole node. Class 0 is taken
    // off when the shown groups start at 1: weights 3, 10 and 7 give 20 - 3 = 17.
    double total = qz_node_class_weight(node, qz_node_nclass(node));
    if (first == 1)
        total -= qz_node_class_weight(node, 0);
    return total;
}

// The target's classes a node's table shows: from the first shown group
// up, less those that hold no record of the tree and have no label of
// their own (group 0 of a target without missing values).
std::vector<int32_t> shown_classes(const qzt *root, int32_t target, int32_t first, int32_t limit)
{
    const int32_t root_classes = qz_node_nclass(root);
    std::vector<int32_t> out;
    for (int32_t g = first; g < limit; ++g) {
        // Emptiness is judged on the root, not on the node being drawn, so the nodes of one tree
        // list the same classes and their rows can be compared. A class index the root does not
        // have counts as not empty and is kept.
        const bool empty = g < root_classes && qz_node_class_count(root, g) == 0 && !(qz_node_class_weight(root, g) != 0);
        const char *label = empty ? qz_group_label(root, target, g) : nullptr;
        if (empty && (!label || !*label || std::strcmp(label, "???") == 0))
            continue;
        out.push_back(g);
    }
    return out;
}

// Builds the table of a categorical target, with one row per shown class and a total row last;
// format 256 has just the total. When the tree's flags ask for revenue, that becomes column 0 and
// the other columns move right by one.
bool table_categorical(trend_text *c, qzt *node, tab *t, uint32_t sfmt)
{
    const int32_t target = qz_info_int(c->info, QZ_INFO_TARGET);
    const int32_t limit = qz_field_group_count(c->root, target);
    // The field's group count must agree with the node's class count, because the loops below use
    // one index for both. On a mismatch the node gets a one-cell table.
    if (!MASSERT(limit == qz_node_nclass(node)))
        return tab_set_size(t, 1, 1);
    const int32_t first = qz_field_first_group(c->root, target);
    const std::vector<int32_t> shown = shown_classes(c->root, target, first, limit);
    const int32_t groups = static_cast<int32_t>(shown.size());
    const double total = shown_total(node, first);
    const bool rev = qz_info_flags(c->info) & 4;
    const qz_map *map = qz_field_tree_map(c->root, target);
    double total_rev = 0;
    // Revenue is the sum of each class's unit revenue times its weight in the node: units of 5 and
    // -2 with weights 10 and 4 give 50 - 8 = 42. A target without a map counts as zero revenue.
    for (int32_t g = first; rev && g < limit; ++g)
        total_rev += (map ? qz_map_revenue(map, g) : 0.0) * qz_node_class_weight(node, g);
    char buf[256], count[128];
    count_text(c, count, sizeof count, total);
    const int rc = rev ? 1 : 0; // first column past the revenue
    // Returns true without touching the table when there is no revenue column, so calls can be
    // chained with the other cells in either case. It writes into the shared buf, so text prepared
    // there has to reach its cell before this is called.
    auto revenue = [&](int row, double v) {
        if (!rev)
            return true;
        std::snprintf(buf, sizeof buf, "%s%.2f", currency(), v);
        return cell(t, row, 0, buf);
    };
    switch (sfmt) {
    case 256:
        return tab_set_size(t, 1, 1 + rc) && revenue(0, total_rev) && cell(t, 0, rc, count);
    case 512: {
        if (!tab_set_size(t, groups + 1, 1 + rc))
            return false;
        for (int k = 0; k <= rc; ++k)
            if (!tab_align(t, k, TAB_RIGHT))
                return false;
        for (int32_t i = 0; i < groups; ++i) {
            const int32_t g = shown[static_cast<size_t>(i)];
            double w = qz_node_class_weight(node, g);
            std::snprintf(buf, sizeof buf, "%.1f%%", total != 0 ? 100.0 * w / total : 0.0);
            if (!cell(t, i, rc, buf))
                return false;
            if (!revenue(i, (map ? qz_map_revenue(map, g) : 0.0) * w))
                return false;
        }
        return revenue(groups, total_rev) && cell(t, groups, rc, count);
    }
    case 768: {
        if (!tab_set_size(t, groups + 1, 3 + rc))
            return false;
        if ((rev && !tab_align(t, 0, TAB_RIGHT)) || !tab_align(t, rc, TAB_LEFT) || !tab_align(t, rc + 1, TAB_CENTRE) ||
            !tab_align(t, rc + 2, TAB_RIGHT))
            return false;
        for (int32_t i = 0; i < groups; ++i) {
            const int32_t g = shown[static_cast<size_t>(i)];
            double w = qz_node_class_weight(node, g);
            char n[128];
            count_text(c, n, sizeof n, w);
            const char *label = qz_group_label(c->root, target, g);
            if (!revenue(i, (map ? qz_map_revenue(map, g) : 0.0) * w) || !cell(t, i, rc, label ? label : ""))
                return false;
            std::snprintf(buf, sizeof buf, "(%s)", n);
            if (!cell(t, i, rc + 1, buf))
                return false;
            std::snprintf(buf, sizeof buf, "%.1f%%", total != 0 ? 100.0 * w / total : 0.0);
            if (!cell(t, i, rc + 2, buf))
                return false;
        }
        if (!revenue(groups, total_rev) || !cell(t, groups, rc, tr_message(MSG_TOTAL)) ||
            !cell(t, groups, rc + 1, count))
            return false;
        const qzt *root = c->root;
        // The last column of the total row gives the node's share of the tree, for example 40 of
        // 160 as "25.0%". If the class counts of root and node differ, the root's total is not
        // comparable and the node's own is used, which leaves the cell unset, as it is for the
        // root.
        double rtotal = qz_node_nclass(root) == qz_node_nclass(node) ? shown_total(root, first) : total;
        if (rtotal != total) {
            std::snprintf(buf, sizeof buf, "%.1f%%", rtotal != 0 ? 100.0 * total / rtotal : 0.0);
            if (!cell(t, groups, rc + 2, buf))
                return false;
        }
        return true;
    }
    default:
        REPORT_FALSE();
        return tab_set_size(t, 1, 1);
    }
}

// Chooses the table by target type. A tree without a target and a node without statistics get a
// block of messages in place of numbers, so the box is still drawn with something in it.
bool stats_table(trend_text *c, qzt *node, tab *t)
{
    const int32_t type = qz_tree_type(c->root);
    const uint32_t sfmt = c->format & 0xFF00;
    if (type == T_NONE)
        return table_messages(t, MSG_NO_TARGET);
    if (!qz_node_has_stats(node))
        return table_messages(t, MSG_NO_STATS);
    if (type == T_CONT)
        return table_continuous(c, node, t, sfmt);
    if (type == T_DISC)
        return table_categorical(c, node, t, sfmt);
    REPORT_FALSE();
    return tab_set_size(t, 1, 1);
}

// Takes the result of a tr_text_add or tr_text_printf call, so that storing the line and counting
// it happen in one expression. A negative index passes on as failure.
int footer_line(trend_text *c, int rc)
{
    if (rc < 0)
        return 0;
    if (c->foot_count++ == 0)
        c->foot_first = rc;
    return 1;
}

// Describes the node's current split: the predictor's name, then the test, then an extra line. The
// low byte of the format sets how far this goes, with 1 stopping after the name and 2 after the
// test. A node without a split has no footer and returns 1.
int footer_lines(trend_text *c, qzt *node)
{
    qz_split_test test;
    if (!qz_node_split_test(node, qz_node_current_split(node), &test))
        return 1;
    const qz_split_test *sp = &test;
    const char *name = qz_field_name(c->root, sp->predictor);
    if (!footer_line(c, tr_text_add(c, name ? name : "", name ? std::strlen(name) : 0)))
        return 0;
    const uint32_t detail = c->format & 0xFF;
    if (detail == 1)
        return 1;
    const int dec_pvalue = qz_info_int(c->info, QZ_INFO_DEC_PVALUE);
    const int dec_stat = qz_info_int(c->info, QZ_INFO_DEC_STAT);
    const bool percent = qz_info_flags(c->info) & 0x80;
    const int kind = sp->stat_kind;
    // Test lines.
    char ptext[64];
    if (kind == 0 || kind == 1) {
        if (percent) {
            // The result is itself used as a printf format, so the percent sign has to be doubled
            // here. The value shown is the confidence: a p-value of 0.03 appears as 97 percent.
            make_number_format(c->numfmt, "", dec_pvalue, "%%", -1, static_cast<const char *>(nullptr));
            if (!footer_line(c, tr_text_printf(c, c->numfmt, (1.0 - sp->pvalue) * 100.0)))
                return 0;
        } else if (!footer_line(c, tr_text_printf(c, "P=%s", format_probability(ptext, sizeof ptext, sp->pvalue,
                                                                                   dec_pvalue)))) {
            return 0;
        }
        if (kind == 0) {
            // The "%d" in the literal is kept as a conversion, so the degrees of freedom must
            // follow the statistic in the argument list.
            make_number_format(c->numfmt, "CHI=", dec_stat, "; DF=%d", -1, static_cast<const char *>(nullptr));
            if (!footer_line(c, tr_text_printf(c, c->numfmt, sp->stat, static_cast<int>(sp->df))))
                return 0;
        } else {
            const lconv *lc = std::localeconv();
            // The two degrees of freedom are separated by a character that is not the locale's
            // decimal point, so the pair does not read as one number. 3 and 120 print as "3,120"
            // where the decimal point is ".", and as "3.120" where it is a comma.
            const char *sep = lc && lc->decimal_point && std::strcmp(lc->decimal_point, ".") != 0 ? "." : ",";
            make_number_format(c->numfmt, "F=", dec_stat, "; DF=%d%s%d", -1, static_cast<const char *>(nullptr));
            if (!footer_line(c, tr_text_printf(c, c->numfmt, sp->stat, static_cast<int>(sp->df), sep,
                                               static_cast<int>(sp->df_b))))
                return 0;
        }
    } else if (kind == 2 || kind == 3) {
        // For these two kinds the pvalue field carries the quantity printed as dH or dS, not a
        // probability, so it skips the probability formatter but uses the same number of decimals.
        make_number_format(c->numfmt, kind == 2 ? "dH=" : "dS=", dec_pvalue, static_cast<const char *>(nullptr));
        if (!footer_line(c, tr_text_printf(c, c->numfmt, sp->pvalue)))
            return 0;
    } else {
        REPORT_FALSE();
        return 1;
    }
    if (detail == 2)
        return 1;
    // The extra line.
    if (kind == 0 || kind == 1) {
        // The second p-value is taken when it is the smaller one and the degrees of freedom belong
        // to it; otherwise the first is shown. ptext can be reused here because the earlier line
        // was already copied into the cache.
        double unadjusted = sp->p2 < sp->p1 && sp->df == sp->df2a ? sp->p2 : sp->p1;
        return footer_line(c, tr_text_printf(c, "uP=%s; B=%g",
                                             format_probability(ptext, sizeof ptext, unadjusted, dec_pvalue),
                                             sp->multiplier));
    }
    if (kind == 2)
        return footer_line(c, tr_text_printf(c, "Hp=%g; Hc=%g", sp->stat1, sp->stat2));
    return footer_line(c, tr_text_printf(c, "Sp=%g; Sc=%g", sp->stat2, sp->stat1));
}

void measure_block(trendi *t, int first, int count, int *width, int *height)
{
    int w = 0, h = 0;
    for (int i = 0; i < count; ++i) {
        const char *line = tr_text_line(t->text, first + i);
        int lw = 0, lh = 0;
        t->drv->text_extent(t->data, line, static_cast<int>(std::strlen(line)), &lw, &lh);
        if (lw > w)
            w = lw;
        h += lh + t->line_gap;
    }
    if (w != 0)
        w += 2 * t->frame;
    *width = w;
    *height = h;
}

void draw_block(trendi *t, int first, int count, int block_width, int x, int y)
{
    for (int i = 0; i < count; ++i) {
        const char *line = tr_text_line(t->text, first + i);
        int len = static_cast<int>(std::strlen(line));
        int lw = 0, lh = 0;
        t->drv->text_extent(t->data, line, len, &lw, &lh);
        t->drv->draw_text(t->data, x + (block_width - lw) / 2, y, lw, line, len);
        y += lh + t->line_gap;
    }
}

} // namespace

// Gives the table the driver's drawing functions and data. tr_draw_node_box does this before
// tr_build_node_text, because the table is measured there with the text sizes of this device.
int tr_bind_table(trendi *t, tab *table)
{
    const trn_drv *d = t->drv;
    return tab_bind(table, d->text_extent, d->draw_text, d->draw_line, d->set_fg, d->set_bg, d->fill_rect, t->data);
}

// Fills the cache and the table for one node and measures both. The root, info and format are
// stored in the cache first, since the helpers read them from there. The header, then the footer,
// each occupy a run of lines in the cache, which stay valid until the next node or legend resets
// it.
int tr_build_node_text(trendi *t, qzt *node, tab *table)
{
    trend_text *c = t->text;
    tr_text_reset(c);
    c->root = tr_tree_of(t, node);
    c->info = qz_tree_info(c->root);
    if (!c->info)
        return 0;
    c->format = qz_node_format_in(node, c->info);
    c->head_first = c->head_count = c->head_width = c->head_height = 0;
    c->foot_first = c->foot_count = c->foot_width = c->foot_height = 0;
    if (!header_lines(c, node) || !stats_table(c, node, table) || !footer_lines(c, node))
        return 0;
    measure_block(t, c->head_first, c->head_count, &c->head_width, &c->head_height);
    if (!tab_measure(table, nullptr, nullptr))
        return 0;
    measure_block(t, c->foot_first, c->foot_count, &c->foot_width, &c->foot_height);
    return 1;
}

// ---------------------------------------------------------------------------
// Colours

void tr_rebuild_colors(trendi *t, unsigned long default_pixel)
{
    qzt *root = tr_root(t);
    const qzi *info = root ? qz_tree_info(root) : nullptr;
    const qz_map *map = info ? qz_field_tree_map(root, qz_info_int(info, QZ_INFO_TARGET)) : nullptr;
    if (t->ncolors > 0 && t->drv->free_colors)
        t->drv->free_colors(t->data, t->colors, t->ncolors);
    // The old array is released before the new map is looked at, so a target without a map, or a
    // failed allocation, leaves a null array with a count of zero.
    std::free(t->colors);
    t->colors = nullptr;
    t->ncolors = 0;
    if (map && map->n_out > 0) {
        t->colors = static_cast<unsigned long *>(std::malloc(sizeof(unsigned long) * static_cast<size_t>(map->n_out)));
        if (t->colors) {
            t->ncolors = map->n_out;
            for (int32_t g = 0; g < map->n_out; ++g) {
                // The fallback is stored first, so a category without a colour name, or one the
                // device cannot allocate, still has a defined pixel.
                t->colors[g] = default_pixel;
                const char *name = qz_map_text(map, g);
                unsigned long px = 0;
                if (name && *name && t->drv->alloc_color && t->drv->alloc_color(t->data, name, nullptr, &px))
                    t->colors[g] = px;
            }
        }
    }
    t->state &= ~static_cast<unsigned>(TREND_ST_STALE);
}

namespace {

// The colour array holds the fallback pixel for categories without a colour, which cannot be told
// from a real one by its value. This asks the map instead, so the node's table can use the
// background for them.
bool has_own_colour(const qzt *root, const qzi *info, int32_t g)
{
    const qz_map *map = info ? qz_field_tree_map(root, qz_info_int(info, QZ_INFO_TARGET)) : nullptr;
    const char *name = map && g < map->n_out ? qz_map_text(map, g) : nullptr;
    return name && *name;
}

// Whether the node's box shows the category colours.
bool colours_shown(const trendi *t, qzt *node, bool current, const qzt *root, const qzi *info)
{
    uint32_t sfmt = qz_node_format_in(node, info) & 0xFF00;
    return ((current && !(t->config & TREND_NO_HIGHLIGHT)) || (t->config & TREND_COLOR_ALL)) &&
           (t->config & TREND_COLORS) && t->drv->set_fg && t->drv->alloc_color && info && (qz_info_flags(info) & 0x100) &&
           qz_tree_type(root) == T_DISC && (sfmt == 512 || sfmt == 768) && qz_node_has_stats(node);
}

// Rebuilds the colours when they are marked stale or absent. The fallback pixel is the foreground
// the driver reports at this moment, or 0 if it cannot report one.
void ensure_colours(trendi *t)
{
    if ((t->state & TREND_ST_STALE) || !t->colors) {
        unsigned long fg = 0;
        if (t->drv->get_fg)
            t->drv->get_fg(t->data, &fg);
        tr_rebuild_colors(t, fg);
    }
}

// Tests a rectangle against a region given as x, y, width, height. Touching the region's left or
// top edge counts as meeting it, so a vertical line of width 0 at x = 5 meets a region that starts
// at 5.
bool meets(long x, long y, long w, long h, const long *r)
{
    return x < r[0] + r[2] && y < r[1] + r[3] && x + w >= r[0] && y + h >= r[1];
}

struct cell_rect {
    long x, y, w, h;
};

// Slots are laid out as if the tree grew to the right, so for a tree growing downwards the axes
// are swapped: x 10, y 200, width 80, height 30 becomes x 200, y 10, width 30, height 80.
cell_rect display_cell(const trend_slot *s, bool horiz)
{
    return horiz ? cell_rect{s->x, s->y, s->width, s->height} : cell_rect{s->y, s->x, s->height, s->width};
}

// Connector end points: the node cell's left (top) middle to the parent
// cell's right (bottom) middle.
void connector(const cell_rect &n, const cell_rect &p, bool horiz, long *pts)
{
    if (horiz) {
        pts[0] = n.x;
        pts[1] = n.y + n.h / 2;
        pts[2] = p.x + p.w;
        pts[3] = p.y + p.h / 2;
    } else {
        pts[0] = n.x + n.w / 2;
        pts[1] = n.y;
        pts[2] = p.x + p.w / 2;
        pts[3] = p.y + p.h;
    }
}

// Tests the bounding box of the line, not the line itself. A slanted connector may be drawn
// although it passes beside the region, but one that crosses it is not missed.
bool connector_meets(const long *pts, const long *region)
{
    long x = pts[0] < pts[2] ? pts[0] : pts[2], y = pts[1] < pts[3] ? pts[1] : pts[3];
    long w = std::labs(pts[2] - pts[0]), h = std::labs(pts[3] - pts[1]);
    return meets(x, y, w, h, region);
}

// Limits a layout coordinate to what the driver's int parameters can hold, so that a huge value
// does not wrap round to the other side.
int clampi(long v)
{
    return v > 0x7FFFFFFFL ? 0x7FFFFFFF : v < -0x7FFFFFFFL ? -0x7FFFFFFF : static_cast<int>(v);
}

// Draws the frame outside the given rectangle as rings one pixel wide, the outermost first. With x
// = 10, w = 20 and a frame of 2, the rings span 8 to 31 and 9 to 30. Light upper and left edges
// make a box look raised, and the current node swaps the pens to look pressed in. The text pen is
// left selected.
void frame(trendi *t, int x, int y, int w, int h, bool current)
{
    const trn_drv *d = t->drv;
    const int fw = t->frame;
    if (fw <= 0) {
        d->pen(t->data, TREND_PEN_TEXT);
        d->draw_rect(t->data, x, y, w, h);
        return;
    }
    for (int i = 0; i < fw; ++i) {
        int o = fw - i;
        int l = x - o, top = y - o, r = x + w - 1 + o, b = y + h - 1 + o;
        d->pen(t->data, current ? TREND_PEN_DARK : TREND_PEN_LIGHT);
        d->draw_line(t->data, l, top, r, top);
        d->draw_line(t->data, l, top, l, b);
        d->pen(t->data, current ? TREND_PEN_LIGHT : TREND_PEN_DARK);
        d->draw_line(t->data, l, b, r, b);
        d->draw_line(t->data, r, top, r, b);
    }
    d->pen(t->data, TREND_PEN_TEXT);
}

// Runs once the current node is on the device. The event handler comes first and can stop the
// drawing by returning 0. The legend follows here unless it is configured to be drawn once, and it
// resets the text cache, so the node's text must no longer be needed.
int current_drawn(trendi *t, qzt *node)
{
    if (!tr_raise(t, TREND_EV_CURRENT, node))
        return 0;
    if (!(t->config & TREND_LEGEND_ONCE))
        return tr_legend(t, node);
    return 1;
}

} // namespace

// ---------------------------------------------------------------------------
// Node boxes

int tr_draw_node_box(trendi *t, qzt *node, const long *region, tab *table)
{
    const qzt *root = tr_tree_of(t, node);
    const qzi *info = qz_tree_info(root);
    if (!info)
        return 0;
    const int depth = tr_display_depth(info);
    // A display depth of zero or less means no limit.
    if (depth > 0 && qz_node_depth(node) > depth)
        return 1;
    const trend_slot *s = tr_slot(t, node);
    if (!s || !table)
        return 1;
    const bool horiz = tr_horizontal(info);
    // Cells that reach 32767 are left out together with their connector, which keeps drawn cells
    // inside signed 16-bit device coordinates. A cell at 32700 is drawn with width 66 and skipped
    // with width 67.
    const cell_rect cr = display_cell(s, horiz);
    if (cr.x + cr.w >= 0x7FFF || cr.y + cr.h >= 0x7FFF)
        return 1;
    const trn_drv *d = t->drv;
    if (qz_node_parent(node)) {
        const trend_slot *ps = tr_slot(t, qz_node_parent(node));
        if (ps) {
            long pts[4];
            connector(cr, display_cell(ps, horiz), horiz, pts);
            // The connector lies outside the node's cell, so it is tested against the region on
            // its own, before the cell test below can end the function.
            if (!region || connector_meets(pts, region)) {
                d->pen(t->data, TREND_PEN_TEXT);
                d->draw_line(t->data, clampi(pts[0]), clampi(pts[1]), clampi(pts[2]), clampi(pts[3]));
            }
        }
    }
    if (region && !meets(cr.x, cr.y, cr.w, cr.h, region))
        return 1;
    if (!tr_bind_table(t, table) || !tr_build_node_text(t, node, table))
        return 0;
    const trend_text *c = t->text;
    const int fw = t->frame, stub = t->stub;
    const int tw = table->width, th = table->height;
    const int cx = clampi(cr.x), cy = clampi(cr.y), cw = clampi(cr.w), ch = clampi(cr.h);
    int bx, by;
    d->pen(t->data, TREND_PEN_TEXT);
    // Header, stub, box, stub and footer follow each other along the direction of growth. With cx
    // 0, header width 66, stub 10, frame 2 and table width 50, the stub runs from 66 to 76, the
    // box starts at 80, the second stub at 132 and the footer at 142. The frame is drawn later,
    // over the start of the second stub.
    if (horiz) {
        const int mid = cy + ch / 2;
        int x = cx;
        if (c->head_count > 0) {
            draw_block(t, c->head_first, c->head_count, c->head_width, cx, cy + (ch - c->head_height) / 2);
            d->draw_line(t->data, cx + c->head_width, mid, cx + c->head_width + stub, mid);
            x = cx + c->head_width + stub;
        }
        bx = x + 2 * fw;
        by = cy + (ch - th) / 2;
        if (c->foot_count > 0) {
            int sx = bx + tw + fw;
            d->draw_line(t->data, sx, mid, sx + stub, mid);
            draw_block(t, c->foot_first, c->foot_count, c->foot_width, sx + stub, cy + (ch - c->foot_height) / 2);
        }
    } else {
        const int mid = cx + cw / 2;
        int y = cy;
        if (c->head_count > 0) {
            draw_block(t, c->head_first, c->head_count, c->head_width, cx + (cw - c->head_width) / 2, cy);
            d->draw_line(t->data, mid, cy + c->head_height, mid, cy + c->head_height + stub);
            y = cy + c->head_height + stub;
        }
        by = y + 2 * fw;
        bx = cx + (cw - tw) / 2;
        if (c->foot_count > 0) {
            int sy = by + th + fw;
            d->draw_line(t->data, mid, sy, mid, sy + stub);
            draw_block(t, c->foot_first, c->foot_count, c->foot_width, cx + (cw - c->foot_width) / 2, sy + stub);
        }
    }
    const bool current = tr_current(t) == node;
    // A highlighted box is inverted: filled with the text pen and written with the box pen.
    // Category colours replace the inversion, because the rows then bring their own backgrounds.
    const bool highlight = current && !(t->config & TREND_NO_HIGHLIGHT);
    const bool colours = colours_shown(t, node, current, root, info);
    d->pen(t->data, highlight && !colours ? TREND_PEN_TEXT : TREND_PEN_BOX);
    d->fill_rect(t->data, bx, by, tw + fw, th + fw);
    // The box is one frame width larger than its table, which leaves room to shift the table right
    // and down for a highlighted node and so strengthens the pressed-in look.
    const int tx = highlight ? bx + fw : bx, ty = highlight ? by + fw : by;
    if (colours) {
        ensure_colours(t);
        unsigned long fg = 0, bg = 0;
        d->get_fg(t->data, &fg);
        d->get_bg(t->data, &bg);
        const int32_t first = qz_field_first_group(root, qz_info_int(info, QZ_INFO_TARGET));
        for (int i = 0; i < table->nrows; ++i) {
            int32_t g = first + i;
            unsigned long px = g < t->ncolors && has_own_colour(root, info, g) ? t->colors[g] : bg;
            tab_set_row_colors(table, i, fg, px);
        }
        tab_draw(table, 1, tx, ty);
    } else {
        d->pen(t->data, highlight ? TREND_PEN_BOX : TREND_PEN_TEXT);
        tab_draw(table, 0, tx, ty);
    }
    // The box without its frame is recorded for the tree map. Unlike the slot's x, y, width and
    // height, these four values are already in display orientation and must not be swapped again.
    trend_slot *ws = tr_slot(t, node);
    ws->x1 = bx;
    ws->x2 = bx + tw + fw;
    ws->y1 = by;
    ws->y2 = by + th + fw;
    frame(t, bx, by, tw + fw, th + fw, current);
    return current ? current_drawn(t, node) : 1;
}

// Gives the rectangle that holds both the node's cell and its connector, as x, y, width, height. A
// cell at 100,40 of 60 by 20 whose connector ends at 80,10 gives 80, 10, 80, 50. Without tree
// information or a slot it returns 0 and leaves box untouched.
int tr_node_box_reach(const trendi *t, qzt *node, long *box)
{
    const qzi *info = qz_tree_info(tr_tree_of(t, node));
    const trend_slot *s = info ? tr_slot(t, node) : nullptr;
    if (!s)
        return 0;
    const bool horiz = tr_horizontal(info);
    const cell_rect cr = display_cell(s, horiz);
    long x0 = cr.x, y0 = cr.y, x1 = cr.x + cr.w, y1 = cr.y + cr.h;
    const trend_slot *ps = qz_node_parent(node) ? tr_slot(t, qz_node_parent(node)) : nullptr;
    if (ps) {
        long pts[4];
        connector(cr, display_cell(ps, horiz), horiz, pts);
        x0 = std::min({x0, pts[0], pts[2]});
        y0 = std::min({y0, pts[1], pts[3]});
        x1 = std::max({x1, pts[0], pts[2]});
        y1 = std::max({y1, pts[1], pts[3]});
    }
    box[0] = x0;
    box[1] = y0;
    box[2] = x1 - x0;
    box[3] = y1 - y0;
    return 1;
}

// Draws a node of the map from the parent renderer's layout: the connector, short leads to the
// box, and the box itself, without text. It needs the box rectangle that tr_draw_node_box stored,
// so the parent has to draw the node first.
int tr_draw_map_box(trendi *t, qzt *node, const long *region)
{
    const qzt *root = tr_tree_of(t, node);
    const qzi *info = qz_tree_info(root);
    if (!info)
        return 0;
    const int depth = tr_display_depth(info);
    if (depth > 0 && qz_node_depth(node) > depth)
        return 1;
    const trendi *p = t->parent;
    const trend_slot *s = tr_slot(t, node);
    if (!p || !s)
        return 1;
    const bool horiz = tr_horizontal(info);
    cell_rect cr = display_cell(s, horiz);
    // The limit is applied to the unscaled cell, so the map leaves out the same oversized
    // positions as the full drawing.
    if (cr.x + cr.w >= 0x7FFF || cr.y + cr.h >= 0x7FFF)
        return 1;
    const long own_w = horiz ? t->total_width : t->total_height, own_h = horiz ? t->total_height : t->total_width;
    const long par_w = horiz ? p->total_width : p->total_height, par_h = horiz ? p->total_height : p->total_width;
    // Both parent totals are divisors below.
    if (par_w <= 0 || par_h <= 0)
        return 1;
    // Multiplying before dividing keeps the integer result precise: in a map 200 wide for a tree
    // 1000 wide, position 250 becomes 250 * 200 / 1000 = 50.
    auto sx = [&](long v) { return v * own_w / par_w; };
    auto sy = [&](long v) { return v * own_h / par_h; };
    auto scale = [&](cell_rect r) { return cell_rect{sx(r.x), sy(r.y), sx(r.w), sy(r.h)}; };
    const trn_drv *d = t->drv;
    bool linked = false;
    if (qz_node_parent(node)) {
        const trend_slot *ps = tr_slot(t, qz_node_parent(node));
        if (ps) {
            long pts[4];
            connector(scale(cr), scale(display_cell(ps, horiz)), horiz, pts);
            if (!region || connector_meets(pts, region)) {
                d->pen(t->data, TREND_PEN_TEXT);
                d->draw_line(t->data, clampi(pts[0]), clampi(pts[1]), clampi(pts[2]), clampi(pts[3]));
                linked = true;
            }
        }
    }
    cr = scale(cr);
    if (region && !meets(cr.x, cr.y, cr.w, cr.h, region))
        return 1;
    if (s->x2 < s->x1 || s->y2 < s->y1)
        return 1; // the box was never drawn by the parent
    // The ends are scaled and then subtracted, so the right and bottom edges land where the stored
    // ends scale to. At one fifth, 14 to 21 becomes 2 to 4, which is 2 wide; scaling the width of
    // 7 would give 1.
    long bx = sx(s->x1), by = sy(s->y1), bw = sx(s->x2) - bx, bh = sy(s->y2) - by;
    const bool split = qz_node_current_split(node) >= 0;
    d->pen(t->data, TREND_PEN_TEXT);
    if (horiz) {
        long mid = cr.y + cr.h / 2;
        if (linked)
            d->draw_line(t->data, clampi(cr.x), clampi(mid), clampi(bx), clampi(mid));
        // The lead on the far side points to the children, so it appears just for a node that has
        // a split.
        if (split)
            d->draw_line(t->data, clampi(bx + bw), clampi(mid), clampi(cr.x + cr.w), clampi(mid));
    } else {
        long mid = cr.x + cr.w / 2;
        if (linked)
            d->draw_line(t->data, clampi(mid), clampi(cr.y), clampi(mid), clampi(by));
        if (split)
            d->draw_line(t->data, clampi(mid), clampi(by + bh), clampi(mid), clampi(cr.y + cr.h));
    }
    const long m = t->margin;
    // The margin is taken off on both sides unless the box is too small for it, and then one pixel
    // is used. With a margin of 3, a box 8 wide shrinks to 2, while one 5 wide shrinks to 3. The
    // limits below keep at least one pixel, so tiny nodes remain visible.
    const long inset = (2 * m - 1 >= bw || 2 * m - 1 >= bh) ? 1 : m;
    bx += inset;
    by += inset;
    bw -= 2 * inset;
    bh -= 2 * inset;
    if (bw < 1)
        bw = 1;
    if (bh < 1)
        bh = 1;
    const bool current = tr_current(t) == node;
    d->pen(t->data, current && !(t->config & TREND_NO_HIGHLIGHT) ? TREND_PEN_TEXT : TREND_PEN_BOX);
    if (colours_shown(t, node, current, root, info)) {
        ensure_colours(t);
        unsigned long saved = 0;
        d->get_fg(t->data, &saved);
        const int32_t first = qz_field_first_group(root, qz_info_int(info, QZ_INFO_TARGET));
        double total = shown_total(node, first);
        // A node whose shown classes weigh nothing would divide by zero. With 1 instead, the bars
        // come out with no width and are skipped.
        if (!(total > 0))
            total = 1;
        double cum = 0;
        long x0 = bx;
        for (int32_t g = first; g < qz_node_nclass(node); ++g) {
            cum += qz_node_class_weight(node, g);
            // Each bar ends where the running sum falls, so rounding losses do not add up. Three
            // equal weights in a width of 10 end at 3, 6 and 10, giving bars 3, 3 and 4 wide.
            long x1 = bx + static_cast<long>(cum * static_cast<double>(bw) / total);
            d->set_fg(t->data, g < t->ncolors ? t->colors[g] : saved);
            if (x1 > x0)
                d->fill_rect(t->data, clampi(x0), clampi(by), clampi(x1 - x0), clampi(bh));
            x0 = x1;
        }
        // The bars changed the foreground of the selected pen, so it is put back before that pen
        // is used for the next box.
        d->set_fg(t->data, saved);
    } else {
        d->fill_rect(t->data, clampi(bx), clampi(by), clampi(bw), clampi(bh));
    }
    frame(t, clampi(bx), clampi(by), clampi(bw), clampi(bh), current);
    return current ? current_drawn(t, node) : 1;
}

// ---------------------------------------------------------------------------
// Legend

int tr_legend(trendi *t, qzt *node)
{
    if (!(t->config & TREND_LEGEND) || !t->drv->text)
        return 1;
    const qzt *root = tr_tree_of(t, node);
    const qzi *info = qz_tree_info(root);
    if (!info)
        return 0;
    trend_text *c = t->text;
    const int type = qz_tree_type(root);
    const int sfmt = static_cast<int>(qz_node_format_in(node, info) & 0xFF00);
    if (c->key_target == qz_info_int(info, QZ_INFO_TARGET) && c->key_format == sfmt && c->key_type == type)
        return 1;
    if (type == T_NONE)
        return 1;
    tr_text_reset(c);
    const char *name = qz_field_name(root, qz_info_int(info, QZ_INFO_TARGET));
    const char *title_fmt = tr_message(MSG_TARGET);
    // The message is used as a printf format only if it takes exactly one string. Otherwise, for
    // instance when it is missing and appears as "<29000045>", it is stored as plain text.
    int title = qz_format_matches(title_fmt, "s") ? tr_text_printf(c, title_fmt, name ? name : "")
                                                  : tr_text_add(c, title_fmt, std::strlen(title_fmt));
    if (title < 0)
        return 0;
    int body = -1, lines = 0;
    // Body lines follow each other in the cache, so the index of the first one and the count
    // describe them. The joining step below depends on nothing else being added in between.
    auto add = [&](const char *text) {
        int i = tr_text_add(c, text, std::strlen(text));
        if (i < 0)
            return false;
        if (lines++ == 0)
            body = i;
        return true;
    };
    bool ok = true;
    if (type == T_CONT) {
        if (sfmt == 256)
            ok = add(tr_message(MSG_MEAN_LEGEND));
        else if (sfmt == 512)
            ok = add(tr_message(MSG_RECORDS)) && add(tr_message(MSG_MEAN_LEGEND));
        else if (sfmt == 768)
            ok = add(tr_message(MSG_RECORDS)) && add(tr_message(MSG_MEAN_SD)) && add(tr_message(MSG_TOTAL));
        else
            ok = false;
    } else if (type == T_DISC) {
        if (sfmt == 512 || sfmt == 768) {
            const int32_t limit = qz_field_group_count(root, qz_info_int(info, QZ_INFO_TARGET));
            for (int32_t g : shown_classes(root, qz_info_int(info, QZ_INFO_TARGET), qz_field_first_group(root, qz_info_int(info, QZ_INFO_TARGET)), limit)) {
                const char *label = qz_group_label(root, qz_info_int(info, QZ_INFO_TARGET), g);
                if (!(ok = add(label ? label : "")))
                    break;
            }
        } else if (sfmt != 256) {
            ok = false;
        }
        // The total line ends the legend of each categorical format, and for format 256 it is the
        // whole body. The body therefore has at least one line whenever ok is still true.
        ok = ok && add(tr_message(MSG_TOTAL));
    } else {
        ok = false;
    }
    if (!ok) {
        REPORT_FALSE();
        return 0;
    }
    // The body lines lie back to back: joined by newlines they are one text.
    for (int i = body; i < body + lines - 1; ++i)
        c->buf[c->lines[i + 1] - 1] = '\n';
    if (!t->drv->text(t->data, tr_text_line(c, title), tr_text_line(c, body))) {
        // Clearing the key after a failure makes the next call try again. The new key is stored
        // only once the driver has accepted the text.
        c->key_target = c->key_format = c->key_type = -1;
        return 0;
    }
    c->key_target = qz_info_int(info, QZ_INFO_TARGET);
    c->key_format = sfmt;
    c->key_type = type;
    return 1;
}
