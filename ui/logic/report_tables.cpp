/*
 * Writes the text reports of a tree into a text_sink: a cross-tabulation for a node and its
 * descendants, the test report by node or as a summary, and the leverage table of the leaves.
 * xtab_report bounds the column width and hands over to xtab_writer, whose walk calls section for
 * a node; section sets the root that the other methods read, so it has to run first. The test and
 * leverage reports are plain functions that walk the tree with their own stacks. Headings come
 * from the message catalogue through text_of, and a node's path is printed by climbing from it to
 * the root with step_field naming the field of a step.
 */
#include "report_tables.h"

#include "qz_label.h"
#include "qz_node.h"
#include "qz_number.h"
#include "qz_split.h"
#include "qz_stats.h"
#include "qz_treetest.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Filler for rules and gaps, cut to the column by the precision of the format. A width beyond the
// string's own length is made up with blanks on the left.
const char stars[] = "**************************************************";
const char equals[] = "==================================================";
const char dashes[] = "--------------------------------------------------";
const char blanks[] = "                                                  ";

const char *text_of(report_msg_fn msg, uint32_t id)
{
    // Both a missing callback and a missing message become "", so the %s formats below never
    // receive a null pointer.
    const char *t = msg ? msg(id) : nullptr;
    return t ? t : "";
}

// Whether the node has a split installed (a current split with its map).
bool installed(const qzt *node)
{
    return qz_node_split_groups_map(node, qz_node_current_split(node)) != nullptr;
}

// The predictor of the installed split.
int32_t installed_predictor(const qzt *node)
{
    return qz_node_split_predictor(node, qz_node_current_split(node));
}

// Empty child slots are dropped, so a position in the result need not be the child's group number.
std::vector<qzt *> kids(const qzt *node)
{
    std::vector<qzt *> out;
    int n = 0;
    qzt *const *children = qz_node_children(node, &n);
    for (int g = 0; g < n; ++g)
        if (children[g])
            out.push_back(children[g]);
    return out;
}

// The labels of a list of group numbers of field f.
std::vector<std::string> labels_of(const qzt *tree, int32_t f, const int32_t *cursor)
{
    std::vector<std::string> out;
    const char *l;
    // The call gets the cursor by address and moves it along the list; a null label ends the loop,
    // and a null list gives no labels.
    while (cursor && (l = qz_label_next(tree, f, &cursor, nullptr)) != nullptr)
        out.push_back(l);
    return out;
}

// The first label of a list of group numbers of field f ("" for none),
// and whether more follow (a long group is shown by its first label).
std::string first_label(const qzt *tree, int32_t f, const int32_t *cursor, bool *more)
{
    *more = false;
    const char *l = cursor ? qz_label_next(tree, f, &cursor, nullptr) : nullptr;
    if (!l)
        return "";
    // Copied before the next call, so the result does not depend on what that call does with the
    // label's storage.
    std::string first = l;
    *more = cursor && qz_label_next(tree, f, &cursor, nullptr) != nullptr;
    return first;
}

// printf's "%*.*s" (or "%-*.*s" when left) appended to line.
void put_text(std::string &line, const char *s, int width, int precision, bool left)
{
    // Stops at the precision before looking at the next byte, so s needs no terminator within that
    // length. Width counts bytes: "ab" in a width of 6 gets four blanks, in front unless left is
    // set.
    size_t n = 0;
    while (n < static_cast<size_t>(precision) && s[n])
        ++n;
    size_t pad = static_cast<size_t>(width) > n ? static_cast<size_t>(width) - n : 0;
    if (!left)
        line.append(pad, ' ');
    line.append(s, n);
    if (left)
        line.append(pad, ' ');
}

// printf's "%*.*f" in the "C" locale appended to line.
void put_fixed(std::string &line, double x, int width, int precision)
{
    // The buffer holds the largest double in fixed form (309 digits before the point) at the 0 or
    // 1 decimals used here. A number wider than the column is not cut but pushes the rest of the
    // line right; a failed conversion leaves only blanks.
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, precision);
    size_t n = r.ec == std::errc() ? static_cast<size_t>(r.ptr - buf) : 0;
    if (static_cast<size_t>(width) > n)
        line.append(static_cast<size_t>(width) - n, ' ');
    line.append(buf, n);
}

// The field of the step that leads from the parent to node. It asks for the split the node hangs
// from, which is looked up separately from the parent's current split. The node must have a
// parent, so callers test for the root first.
int32_t step_field(const qzt *node)
{
    return qz_node_split_predictor(qz_node_parent(node), qz_node_parent_split(node));
}

double pct(double a, double b)
{
    // An empty base gives 0 rather than a division by zero, so empty columns and groups still
    // print.
    return b != 0 ? 100.0 * a / b : 0.0;
}

class xtab_writer {
public:
    // Keeps references to the options and the sink, so both must outlive the writer. The label
    // column is three times as wide as a data column.
    xtab_writer(const xtab_options &o, report_msg_fn msg, text_sink &out) : o_(o), msg_(msg), out_(out)
    {
        W_ = o.width;
        R_ = 3 * W_;
    }

    // levels counts the starting node too: 1 reports that node alone, 2 adds its children. A node
    // without statistics is dropped together with everything below it.
    void walk(qzt *node, int levels)
    {
        // Pre-order without recursion: a tree may be a chain of any depth.
        std::vector<std::pair<qzt *, int>> stack{{node, levels}};
        while (!stack.empty()) {
            auto [n, left] = stack.back();
            stack.pop_back();
            if (!n || !qz_node_has_stats(n) || left <= 0)
                continue;
            section(n);
            auto ch = kids(n);
            // Pushed last to first, so the first child is popped next and its whole subtree comes
            // before the second child.
            for (auto it = ch.rbegin(); it != ch.rend(); ++it)
                stack.emplace_back(*it, left - 1);
        }
    }

private:
    const xtab_options &o_;
    report_msg_fn msg_;
    text_sink &out_;
    int W_, R_;
    // Set by section for the node in hand; the methods below read field names, labels and the
    // target through it.
    qzt *root_ = nullptr;

    const char *m(uint32_t id) const { return text_of(msg_, id); }

    void section(qzt *node)
    {
        root_ = qz_node_root(node);
        sink_printf(out_, "%20.20s %s %20.20s\n", stars, m(0x290000c7), stars);
        // Climbs from the node, so the split nearest to it is printed first and the one at the
        // root last. For the root itself the loop prints nothing.
        for (const qzt *p = node; qz_node_parent(p); p = qz_node_parent(p)) {
            int32_t f = step_field(p);
            bool more = false;
            std::string label = first_label(root_, f, qz_node_group(p), &more);
            sink_printf(out_, "%s:  %s - %s%s\n", m(installed(p) ? 0x290000c3 : 0x290000c0), qz_field_name(root_, f),
                        label.c_str(), more ? "..." : "");
        }
        sink_printf(out_, "%s\n\n", m(0x290000c6));
        if (o_.bits & XTAB_ATTRIBUTES)
            attributes(node);
        if ((o_.bits & XTAB_GROUPS) && installed(node))
            groups(node);
        if (qz_tree_type(root_) == T_DISC)
            categorical(node);
        else
            continuous(node);
        if (o_.bits & XTAB_TESTS)
            tests(node);
    }

    void attributes(const qzt *node)
    {
        // Describes the field that splits this node, else the field of the step that led here. A
        // root without a split has neither and prints nothing.
        int32_t f = installed(node) ? installed_predictor(node) : qz_node_parent(node) ? step_field(node) : -1;
        if (f < 0)
            return;
        const qz_attr *a = qz_tree_attr(root_, f);
        if (!a)
            return;
        // By the engine's predictor type: 1 floating, 5 a real one's intervals.
        static const uint32_t kinds[] = {0x290000bc, 0x290000c4, 0x290000c2, 0x290000b9,
                                         0x290000ba, 0x290000bb, 0x290000be};
        sink_printf(out_, "\n");
        sink_printf(out_, "%s:  %s\n", m(0x290000bf), qz_field_name(root_, f));
        const int32_t pred_type = qz_attr_int(a, QZ_ATTR_PRED_TYPE);
        sink_printf(out_, "%s:  %s\n", m(0x290000cd), m(qz_attr_int(a, QZ_ATTR_INITIAL_MAP) == 0 ? 0x290000b8 : 0x290000b6));
        sink_printf(out_, "%s:  %s\n", m(0x290000b5), pred_type >= 0 && pred_type <= 6 ? m(kinds[pred_type]) : "");
        const uint32_t heads[] = {0x290000c1, 0x290000c5, 0x290000b2};
        // One flag bit for each heading in heads, in the same order; the two arrays must stay in
        // step.
        const int bits[] = {2, 4, 8};
        for (int k = 0; k < 3; ++k)
            sink_printf(out_, "%s:  %s\n", m(heads[k]), m((qz_attr_int(a, QZ_ATTR_FLAGS) & bits[k]) ? 0x290000ce : 0x29000051));
        sink_printf(out_, "%s:  %g\n", m(0x290000b4), qz_attr_get(a, QZ_ATTR_MERGE_ALPHA));
    }

    void groups(const qzt *node)
    {
        // The map is used unchecked: section calls this only for a node with an installed split,
        // which is exactly when the map exists.
        const qz_map *map = qz_node_split_groups_map(node, qz_node_current_split(node));
        const int32_t predictor = installed_predictor(node);
        sink_printf(out_, "\n%s:\n", m(0x290000b3));
        for (int32_t g = 0; g < map->n_out; ++g) {
            auto labels = labels_of(root_, predictor, qz_map_entry(map, g));
            // Groups are numbered from 1 in the print but from 0 in the map. The first label is
            // written apart so that the others can carry the comma in front.
            sink_printf(out_, "%d) %s", g + 1, labels.empty() ? "" : labels[0].c_str());
            for (size_t i = 1; i < labels.size(); ++i)
                sink_printf(out_, ", %s", labels[i].c_str());
            sink_printf(out_, "\n");
        }
    }

    // Centres the table's title over the label column and, when the node is split, the splitting
    // field's name over the child columns.
    void title(const qzt *node, uint32_t id, bool two_lines)
    {
        const char *t = m(id);
        int w = std::max(0, R_ - static_cast<int>(std::strlen(t)));
        if (!installed(node)) {
            sink_printf(out_, "%*.*s%s\n", w / 2, w / 2, blanks, t);
        } else {
            const char *s = qz_field_name(root_, installed_predictor(node));
            int k = static_cast<int>(kids(node).size());
            int w2 = std::max(0, W_ * k - static_cast<int>(std::strlen(s)));
            // The gap between the two texts: what is left of the label column after the title,
            // plus half the spare room over the children. With W_ 10, R_ 30, a title of 10
            // characters and a name of 4 over 3 children, w is 20 and w2 is 26, so 10 blanks come
            // before the title and 10 + 13 = 23 after it. Texts longer than their space get no
            // padding.
            int x = (w + 1) / 2 + w2 / 2;
            sink_printf(out_, "%*.*s%s%*.*s%s\n", w / 2, w / 2, blanks, t, x, x, blanks, s);
        }
        if (two_lines)
            sink_printf(out_, "\n");
    }

    void heads(const qzt *node)
    {
        // Leaves the heading line open: continuous adds one more heading to it for the node
        // itself, while categorical ends it with the newline that starts its rule.
        sink_printf(out_, "\n%-*.*s", R_, R_, qz_field_name(root_, qz_info_int(qz_tree_info(root_), QZ_INFO_TARGET)));
        const int32_t predictor = installed_predictor(node);
        std::string line;
        for (qzt *c : kids(node)) {
            bool more = false;
            std::string l = first_label(root_, predictor, qz_node_group(c), &more);
            line += ' ';
            // Both forms fill W_ - 1 characters after the blank. A group with several labels shows
            // the first, cut to W_ - 3 and set right against the two dots; the smallest width of 4
            // still leaves it one character.
            if (!more) {
                put_text(line, l.c_str(), W_ - 1, W_ - 1, true);
            } else {
                put_text(line, l.c_str(), W_ - 3, W_ - 3, false);
                line += "..";
            }
        }
        sink_puts(out_, line);
    }

    void categorical(const qzt *node)
    {
        std::vector<const qzt *> cols;
        const std::vector<qzt *> children = kids(node);
        for (qzt *c : children)
            if (qz_node_has_stats(c))
                cols.push_back(c);
        int32_t n = qz_node_nclass(node);
        int32_t target = qz_info_int(qz_tree_info(root_), QZ_INFO_TARGET);
        // Row totals, with one extra entry at index n for the sum over all classes, the same place
        // where qz_node_class_weight keeps a node's total. A node without children supplies its
        // own weights; otherwise the totals are summed over the children that have a column.
        std::vector<double> T(static_cast<size_t>(n) + 1, 0.0);
        for (int32_t r = 0; r <= n; ++r) {
            if (children.empty())
                T[static_cast<size_t>(r)] = qz_node_class_weight(node, r);
            else
                for (const qzt *c : cols)
                    T[static_cast<size_t>(r)] += qz_node_class_weight(c, r);
        }
        double G = T[static_cast<size_t>(n)];
        title(node, 0x290000b7, true);
        heads(node);
        std::string line = "\n";
        put_text(line, dashes, R_, R_, false);
        for (size_t j = 0; j < children.size(); ++j) {
            line += ' ';
            put_text(line, dashes, W_ - 1, W_ - 1, false);
        }
        line += '\n';
        sink_puts(out_, line);
        // Each row is put together and written at once.
        for (int32_t r = 0; r <= n; ++r) {
            // The bits still to be printed for this row. The total row drops the column
            // percentages, which would be 100 throughout.
            unsigned e = o_.bits & (r == n ? ~static_cast<unsigned>(XTAB_COL_PCT) : ~0u);
            double Tr = T[static_cast<size_t>(r)];
            // Each pass writes one line for one kind of figure, then clears that kind's bit. With
            // counts and column percentages chosen, a class gets a count line, a percentage line
            // and a closing rule, while the total row gets a count line and a blank one. Only the
            // first line carries the label.
            for (bool first = true;; first = false) {
                line.clear();
                if (first) {
                    const char *l = r == n ? m(0x290000cb) : qz_group_label(root_, target, r);
                    put_text(line, l ? l : "", R_, R_, true);
                } else {
                    put_text(line, blanks, R_, R_, false);
                }
                unsigned printed = 0;
                for (const qzt *c : cols) {
                    double cnt = qz_node_class_weight(c, r), tot = qz_node_class_weight(c, qz_node_nclass(c));
                    line += ' ';
                    if (e & XTAB_COUNTS) {
                        put_fixed(line, cnt, W_ - 1, 0);
                        printed = XTAB_COUNTS;
                    } else if (e & XTAB_ROW_PCT) {
                        put_fixed(line, pct(cnt, Tr), W_ - 1, 1);
                        printed = XTAB_ROW_PCT;
                    } else if (e & XTAB_COL_PCT) {
                        put_fixed(line, pct(cnt, tot), W_ - 1, 1);
                        printed = XTAB_COL_PCT;
                    } else {
                        // Nothing left to print, so the line closes the row: a double rule above
                        // the total row, blanks below it, dashes between the classes.
                        put_text(line, r == n ? blanks : r == n - 1 ? equals : dashes, W_ - 1, W_ - 1, false);
                        printed = 0;
                    }
                }
                // The total column has no column percentage. Setting printed here as well matters
                // for a node without children: the loop over the columns then does nothing, and
                // without this the row would stop after its first line.
                if (e & XTAB_COUNTS) {
                    std::string total = std::to_string(static_cast<long>(Tr));
                    put_text(line, total.c_str(), W_, W_, false);
                    printed = XTAB_COUNTS;
                } else if (e & XTAB_ROW_PCT) {
                    line += "   ";
                    put_fixed(line, pct(Tr, G), W_ - 1, 1);
                    printed = XTAB_ROW_PCT;
                }
                line += '\n';
                sink_puts(out_, line);
                if (!printed)
                    break;
                // Without clearing the bit the same line would be printed again without end.
                e &= ~printed;
            }
        }
    }

    void continuous(const qzt *node)
    {
        const qzi *info = qz_tree_info(root_);
        std::vector<const qzt *> cols;
        for (qzt *c : kids(node))
            if (qz_node_has_stats(c))
                cols.push_back(c);
        // The node itself is the last column, after its children, so the children's figures can be
        // read against the whole. A leaf therefore has just this one column.
        cols.push_back(node);
        title(node, 0x290000ca, false);
        heads(node);
        sink_printf(out_, " %*.*s\n%*.*s", W_ - 1, W_ - 1, m(0x290000c3), R_, R_, dashes);
        // One rule for each child and one more for the node's own column, hence the inclusive end
        // of the loop.
        const size_t columns = kids(node).size();
        for (size_t j = 0; j <= columns; ++j)
            sink_printf(out_, " %*.*s", W_ - 1, W_ - 1, dashes);
        sink_printf(out_, "\n");
        const uint32_t rows[] = {0x290000b1, 0x290000c9, 0x290000bd};
        for (int row = 0; row < 3; ++row) {
            sink_printf(out_, "%-*.*s", R_, R_, m(rows[row]));
            for (const qzt *c : cols) {
                double mean = 0, sd = 0;
                qz_stats_moments(qz_node_stats(c), &mean, &sd);
                // The mean and the standard deviation have separate decimal settings. A setting of
                // 0 prints two decimals here; the count row ignores it.
                int prec = qz_info_int(info, row == 0 ? QZ_INFO_DEC_MEAN : QZ_INFO_DEC_SD);
                if (row == 2)
                    sink_printf(out_, " %*d", W_ - 1, static_cast<int>(qz_stats_count(qz_node_stats(c))));
                else if (prec)
                    sink_printf(out_, " %*.*f", W_ - 1, prec, row == 0 ? mean : sd);
                else
                    sink_printf(out_, " %*.2f", W_ - 1, row == 0 ? mean : sd);
            }
            sink_printf(out_, "\n");
        }
    }

    void tests(const qzt *node)
    {
        qz_split_test test;
        // A node without an installed split, or whose split has no test figures, prints nothing,
        // not even the closing blank line.
        if (!installed(node) || !qz_node_split_test(node, qz_node_current_split(node), &test))
            return;
        const qz_split_test *sp = &test;
        switch (sp->stat_kind) {
        case 0:
        case 1: {
            if (sp->stat_kind == 0)
                sink_printf(out_, "%s:  CHI=%g; DF=%d\n", m(0x290000c8), sp->stat, sp->df);
            else
                sink_printf(out_, "%s:  F=%g; DF=%d,%d\n", m(0x290000c8), sp->stat, sp->df, sp->df_b);
            // Two candidate results are stored; this finds which one became the final statistic so
            // that its own uncorrected p is shown. With stat and stat2 both 7, equal df and df2a,
            // and stat1 5, p2 is printed. When stat1 equals stat2 the first is taken.
            bool second = sp->stat == sp->stat2 && sp->df == sp->df2a && sp->stat1 != sp->stat2;
            sink_printf(out_, "%s:  uP=%g\n", m(0x290000cc), second ? sp->p2 : sp->p1);
            sink_printf(out_, "%s:  B=%g\n", m(0x290000b0), sp->multiplier);
            sink_printf(out_, "%s:  P=%g\n", m(0x290000af), sp->pvalue);
            break;
        }
        // For kinds 2 and 3 the pvalue field is printed as the dH or dS figure. The order of stat1
        // and stat2 is reversed between the two kinds.
        case 2:
            sink_printf(out_, "%s:  dH=%g; Hp=%g; Hc=%g\n", m(0x290000c8), sp->pvalue, sp->stat1, sp->stat2);
            break;
        case 3:
            sink_printf(out_, "%s:  dS=%g; Sp=%g; Sc=%g\n", m(0x290000c8), sp->pvalue, sp->stat2, sp->stat1);
            break;
        default:
            break;
        }
        sink_printf(out_, "\n");
    }
};

int parse_range(const char *text, int lo, int hi, int *value)
{
    // Text that qz_number_kind does not class as 1 is refused before strtol sees it. A number too
    // large for a long comes back as the type's limit and fails the range test. *value is written
    // only on success: "101" for the levels returns 0 and leaves it alone.
    if (!text || qz_number_kind(text) != 1)
        return 0;
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (v < lo || v > hi)
        return 0;
    *value = static_cast<int>(v);
    return 1;
}

// Path lines of the test report's node listing.
void listing_path(const qzt *root, const qzt *node, text_sink &out)
{
    // The root has no path, so it gets a fixed name instead of an empty listing.
    if (!qz_node_parent(node)) {
        sink_printf(out, "\tall_data\n");
        return;
    }
    for (const qzt *p = node; qz_node_parent(p); p = qz_node_parent(p)) {
        int32_t f = step_field(p);
        sink_printf(out, "\t%s = ", qz_field_name(root, f));
        auto labels = labels_of(root, f, qz_node_group(p));
        // Joins the labels as prose: "a", "a or b", "a, b or c".
        for (size_t i = 0; i < labels.size(); ++i)
            sink_printf(out, i == 0 ? "%s" : i + 1 < labels.size() ? ", %s" : " or %s", labels[i].c_str());
        sink_printf(out, "\n");
    }
}


} // namespace

void xtab_report(qzt *node, const xtab_options &options, report_msg_fn msg, text_sink &out)
{
    // A copy, so that the caller's options stay as they are while the width is bounded. It has to
    // live until walk returns, because the writer refers to it.
    xtab_options o = options;
    o.width = std::clamp(o.width, 4, 32);
    xtab_writer w(o, msg, out);
    w.walk(node, o.levels);
}

int xtab_parse_levels(const char *text, int *value)
{
    return parse_range(text, 1, 100, value);
}

int xtab_parse_width(const char *text, int *value)
{
    return parse_range(text, 4, 32, value);
}

// by_node lists the nodes' own figures next to their test figures and never looks at result, which
// may then be null. Otherwise result supplies one summary for the whole tree, and a null one ends
// the report after its heading.
void test_report_write(qzt *root, const qz_test *result, int type, bool by_node, report_msg_fn msg, text_sink &out)
{
    auto m = [&](uint32_t id) { return text_of(msg, id); };
    const qzi *info = qz_tree_info(root);
    if (!info)
        return;
    // Indexed by type, which starts at 1; slot 0 only fills the place, and a type outside 1 to 4
    // prints an empty name.
    static const uint32_t types[] = {0, 0x290000a3, 0x29000098, 0x2900009c, 0x29000097};
    sink_printf(out, "%s ::  ", m(by_node ? 0x29000094 : 0x29000096));
    sink_printf(out, "%s\n\n", type >= 1 && type <= 4 ? m(types[type]) : "");
    sink_printf(out, "\n");
    int32_t target = qz_info_int(info, QZ_INFO_TARGET);
    const int dec_mean = qz_info_int(info, QZ_INFO_DEC_MEAN), dec_sd = qz_info_int(info, QZ_INFO_DEC_SD);
    int32_t ttype = qz_tree_type(root);
    // The class loops below run from first up to but not including last, so a hidden group 0 stays
    // out of the rows and of the sums that the percentages are based on.
    int32_t first = qz_field_first_group(root, target);
    int32_t last = qz_field_group_count(root, target);
    if (by_node) {
        std::vector<qzt *> order;
        std::vector<qzt *> stack{root};
        while (!stack.empty()) {
            qzt *n = stack.back();
            stack.pop_back();
            // A node is recorded before its children are pushed, so a parent is listed ahead of
            // its descendants.
            order.push_back(n);
            qz_node_push_children(n, stack, true);
        }
        for (qzt *n : order) {
            // Unlike the cross-tabulation, only this node is left out; its children are in the
            // list already and are still printed.
            if (!qz_node_has_stats(n))
                continue;
            listing_path(root, n, out);
            if (ttype == T_DISC) {
                sink_printf(out, "%s\n", m(0x29000073));
                sink_printf(out, "%s\n", m(0x29000074));
                sink_printf(out, "%s\n", m(0x29000079));
                const qzc *l = qz_node_stats(n), *t = qz_node_test_stats(n);
                double lt = 0, tt = 0;
                // The bases of the percentages must be complete before the first row is written.
                // The test statistics may hold fewer classes than the node's own; a missing class
                // counts as 0.
                for (int32_t g = first; g < last && g < qz_stats_nclass(l); ++g) {
                    lt += qz_stats_class_weight(l, g);
                    tt += g < qz_stats_nclass(t) ? qz_stats_class_weight(t, g) : 0;
                }
                for (int32_t g = first; g < last && g < qz_stats_nclass(l); ++g) {
                    const char *label = qz_group_label(root, target, g);
                    // The last figure of the row is the test share minus the node's share: 30 of
                    // 120 is 25.0 and 12 of 40 is 30.0, so the row ends in 5.0.
                    double lc = qz_stats_class_weight(l, g), tc = g < qz_stats_nclass(t) ? qz_stats_class_weight(t, g) : 0;
                    sink_printf(out, "%*.*s    %5.0f %5.1f    %5.0f %5.1f   %6.1f\n", 12, 12, label ? label : "", lc,
                                pct(lc, lt), tc, pct(tc, tt), pct(tc, tt) - pct(lc, lt));
                }
                sink_printf(out, "%s\n", m(0x29000079));
                sink_printf(out, "%*.*s    %5.0f          %5.0f\n", 12, 12, "", lt, tt);
            } else {
                double lm, ls, tm, ts;
                qz_stats_moments(qz_node_stats(n), &lm, &ls);
                qz_stats_moments(qz_node_test_stats(n), &tm, &ts);
                sink_printf(out, "%s\n", m(0x29000075));
                sink_printf(out, "%s\n", m(0x2900007a));
                // Without a decimal setting the figure is printed with %g, where the
                // cross-tabulation uses two decimals.
                if (dec_mean)
                    sink_printf(out, "%s%10.*f  %10.*f\n", m(0x29000076), dec_mean, lm, dec_mean, tm);
                else
                    sink_printf(out, "%s%10g  %10g\n", m(0x29000076), lm, tm);
                if (dec_sd)
                    sink_printf(out, "%s%10.*f  %10.*f\n", m(0x29000077), dec_sd, ls, dec_sd, ts);
                else
                    sink_printf(out, "%s%10g  %10g\n", m(0x29000077), ls, ts);
                sink_printf(out, "%s%10.0f  %10.0f\n", m(0x29000078), static_cast<double>(qz_stats_count(qz_node_stats(n))),
                            static_cast<double>(qz_stats_count(qz_node_test_stats(n))));
            }
            sink_printf(out, "\n\n");
        }
        return;
    }
    if (!result)
        return;
    // Starts from the result's own count; for a categorical target the weight of a hidden group 0
    // in hit_stats and miss_stats is added. An unusable count of 3 with weights 2 and 1 there
    // gives 6.
    long unclassified = result->unusable;
    if (ttype == T_DISC) {
        const qzc *s[3] = {result->stats, result->hit_stats, result->miss_stats};
        double tot[3] = {0, 0, 0};
        // Sums just the visible classes. These are the bases of the three percentage columns, and
        // they are printed again below the table.
        for (int k = 0; k < 3; ++k)
            if (s[k])
                for (int32_t g = first; g < last && g < qz_stats_nclass(s[k]); ++g)
                    tot[k] += qz_stats_class_weight(s[k], g);
        // Records of a hidden group 0 were not classified.
        if (first > 0)
            for (int k = 1; k < 3; ++k)
                if (qz_stats_nclass(s[k]) > 0)
                    unclassified += static_cast<long>(qz_stats_class_weight(s[k], 0));
        sink_printf(out, "%s\n", m(0x2900005a));
        sink_printf(out, "%s\n", m(0x2900005b));
        sink_printf(out, "%s\n", m(0x29000060));
        for (int32_t g = first; g < last; ++g) {
            double c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = g < qz_stats_nclass(s[k]) ? qz_stats_class_weight(s[k], g) : 0;
            const char *label = qz_group_label(root, target, g);
            sink_printf(out, "%*.*s    %5.0f %5.1f    %5.0f %5.1f   %6.1f  |  %5.0f %5.1f\n", 12, 12, label ? label : "",
                        c[0], pct(c[0], tot[0]), c[1], pct(c[1], tot[1]), pct(c[1], tot[1]) - pct(c[0], tot[0]), c[2],
                        pct(c[2], tot[2]));
        }
        sink_printf(out, "%s\n", m(0x29000060));
        sink_printf(out, "%*.*s    %5.0f          %5.0f                    %5.0f\n", 12, 12, "", tot[0], tot[1], tot[2]);
        // Both branches take up two lines, so the score that follows stands in the same place
        // whether or not there is a count to show.
        if (unclassified)
            sink_printf(out, "\n%s:  %ld\n", m(0x29000063), unclassified);
        else
            sink_printf(out, "\n\n");
        // For a categorical target the score counts upwards: 0.85 prints as 0.15 here and as 85 on
        // the next line.
        sink_printf(out, "%s:  %g\n", m(0x29000099), 1 - result->score);
        sink_printf(out, "%s:  %g\n", m(0x29000092), result->score * 100);
    } else {
        double mean[3], sd[3], n[3];
        const qzc *s[3] = {result->stats, result->hit_stats, result->miss_stats};
        // The same three sets of statistics as in the categorical branch, reduced to mean,
        // deviation and count.
        for (int k = 0; k < 3; ++k) {
            qz_stats_moments(s[k], &mean[k], &sd[k]);
            n[k] = static_cast<double>(qz_stats_count(s[k]));
        }
        sink_printf(out, "%s\n", m(0x2900005c));
        sink_printf(out, "%s\n", m(0x29000061));
        if (dec_mean)
            sink_printf(out, "%s%10.*f  %10.*f  %10.*f\n", m(0x2900005d), dec_mean, mean[0], dec_mean,
                        mean[1], dec_mean, mean[2]);
        else
            sink_printf(out, "%s%10g  %10g  %10g\n", m(0x2900005d), mean[0], mean[1], mean[2]);
        if (dec_sd)
            sink_printf(out, "%s%10.*f  %10.*f  %10.*f\n", m(0x2900005e), dec_sd, sd[0], dec_sd, sd[1],
                        dec_sd, sd[2]);
        else
            sink_printf(out, "%s%10g  %10g  %10g\n", m(0x2900005e), sd[0], sd[1], sd[2]);
        sink_printf(out, "%s%10.0f  %10.0f  %10.0f\n", m(0x2900005f), n[0], n[1], n[2]);
        if (unclassified)
            sink_printf(out, "\n%s:  %ld\n", m(0x29000063), unclassified);
        else
            sink_printf(out, "\n\n");
        // For a continuous target the score is printed as it stands and its complement as the
        // percentage, the reverse of the categorical branch: 0.2 gives 0.2 and 80.
        sink_printf(out, "%s%g\n", m(0x29000062), result->score);
        sink_printf(out, "%s%g\n", m(0x29000064), (1 - result->score) * 100);
    }
}

// The one-line form of the same score. Here type is the tree's type, T_CONT or T_DISC, not the 1
// to 4 that picks a heading in test_report_write; another value gives an empty text.
std::string test_score_text(int type, double s, report_msg_fn msg)
{
    auto m = [&](uint32_t id) { return text_of(msg, id); };
    string_sink out;
    if (type == T_CONT)
        sink_printf(out, "%s: %g,  %s: %g%%", m(0x2900009a), s, m(0x290000a9), (1 - s) * 100);
    else if (type == T_DISC)
        sink_printf(out, "%s: %g,  %s: %g%%", m(0x29000099), 1 - s, m(0x2900008f), s * 100);
    return out.text;
}

namespace {

// A figure of the leverage table in its column: a whole number as such
// (every figure of an unweighted tree), a weighted one with the tree's
// decimals, as the node boxes show it.
std::string leverage_figure(double v, int width, int decimals)
{
    char buf[64];
    // With a width of 10 and 2 decimals, 12 prints as "12" and 12.5 as "12.50", both set to the
    // right.
    if (v == std::floor(v))
        std::snprintf(buf, sizeof buf, "%*.0f", width, v);
    else
        std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, v);
    return buf;
}

} // namespace

// Ranks the leaves by their share of target class c and shows how that share develops as leaves
// are added from the best down. A class outside the tree's range selects no leaf, which leaves the
// headings and a total line of zeros.
void leverage_report(qzt *root, int c, report_msg_fn msg, text_sink &out)
{
    auto m = [&](uint32_t id) { return text_of(msg, id); };
    // The leaves' figures are what the tree counts: the class weights of
    // its statistics (the record counts where the tree has no weight).
    struct leaf {
        qzt *node;
        double total, count;
    };
    std::vector<leaf> leaves;
    std::vector<qzt *> stack{root};
    while (!stack.empty()) {
        qzt *n = stack.back();
        stack.pop_back();
        // A node counts as a leaf when it has no installed split, and nothing below it is visited
        // then.
        if (!installed(n)) {
            const int32_t nclass = qz_node_nclass(n);
            // The weight must be above zero because the sort and the rows divide by it. The index
            // nclass holds the total of all classes, so c has to stay below it.
            if (qz_node_has_stats(n) && c >= 0 && c < nclass && qz_node_class_weight(n, nclass) > 0)
                leaves.push_back({n, qz_node_class_weight(n, nclass), qz_node_class_weight(n, c)});
        } else {
            qz_node_push_children(n, stack, true);
        }
    }
    double N = 0, K = 0;
    for (const leaf &l : leaves) {
        N += l.total;
        K += l.count;
    }
    const int32_t dec = qz_info_int(qz_node_info(root), QZ_INFO_DEC_MEAN);
    // Weighted figures use the tree's decimals when these are 1 to 9, else two.
    const int decimals = dec > 0 && dec <= 9 ? dec : 2;
    // Highest share first; the stable sort keeps leaves with equal shares in the order the walk
    // found them.
    std::stable_sort(leaves.begin(), leaves.end(),
                     [](const leaf &a, const leaf &b) { return a.count / a.total > b.count / b.total; });
    sink_printf(out, "%s\n", m(0x27000002));
    sink_printf(out, "%s\n", m(0x27000003));
    sink_printf(out, "%s\n", m(0x27000004));
    // The inverse of the overall share, so that share * B * 100 reads 100 when the leaves so far
    // do no better than the whole tree. Without a single case of the class it is 0, and so is that
    // column.
    double B = K != 0 ? N / K : 0.0;
    double cum = 0, cum_total = 0;
    for (const leaf &l : leaves) {
        for (const qzt *p = l.node; qz_node_parent(p); p = qz_node_parent(p)) {
            int32_t f = step_field(p);
            sink_printf(out, "%s,", qz_field_name(root, f));
            for (const auto &label : labels_of(root, f, qz_node_group(p)))
                sink_printf(out, " %s", label.c_str());
            sink_printf(out, "\n");
        }
        // Running sums over the rows so far. With N 200 and K 50, B is 4: a first leaf with 20 of
        // 40 shows 50.0%, 50.0% and 200; a second with 15 of 60 shows 25.0%, then 35 of 100 as
        // 35.0%, and 140. The last leaf always ends at 100, since the sums have then reached K and
        // N.
        cum += l.count;
        cum_total += l.total;
        double share = cum / cum_total;
        sink_printf(out, "%*.*s%s%s%s%8.1f%%%9.1f%%%10.0f\n\n", 17, 17, "", leverage_figure(l.total, 10, decimals).c_str(),
                    leverage_figure(l.count, 10, decimals).c_str(), leverage_figure(cum, 11, decimals).c_str(),
                    100.0 * l.count / l.total, share * 100, share * B * 100);
    }
    sink_printf(out, "%s\n", m(0x27000005));
    // The total line leaves the running count blank and gives the overall share, or 0 when no leaf
    // was selected.
    sink_printf(out, "%*.*s%s%s%10s%9.1f%%\n", 17, 17, "", leverage_figure(N, 10, decimals).c_str(),
                leverage_figure(K, 10, decimals).c_str(), "", N != 0 ? 100.0 * K / N : 0.0);
}
