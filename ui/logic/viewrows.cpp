// viewrows: rows of the data viewer and of the diagnostics list (see the
// header). The viewer reads records only through qz_data_read; the caller
// decides when reading is allowed.
#include "viewrows.h"

#include "qz_classify.h"
#include "qz_data.h"
#include "qz_dataset.h"
#include "qz_node.h"
#include "qz_label.h"
#include "qz_random.h"
#include "qz_tree.h"

#include <cstdio>

// Maps the rows shown for a node to data-set records, turns their fields into cell text, and
// separately keeps a list of diagnostics rows ordered by size. A view_rows must be set up by
// view_rows_reset with a row count before view_row_record walks the data, passing over records
// outside the sample or the node and remembering the others. The record read for a row then goes
// to view_cell_text. The diagnostics functions share a diag_rows whose total must equal the sum of
// its rows' sizes, so change it only through diag_rows_put and diag_rows_clear.
long view_row_count(const qzt *node)
{
    if (!qz_node_has_stats(node))
        return 0;
    const int32_t nclass = qz_node_nclass(node);
    if (nclass <= 0)
        return qz_node_count(node);
    // The index one past the last class asks for the total over the classes.
    long n = qz_node_class_count(node, nclass);
    // A first group above 0 means that group 0 is hidden, so its records are taken off the total.
    const int32_t target = qz_tree_target(node);
    if (target >= 0 && qz_field_first_group(qz_node_root(const_cast<qzt *>(node)), target) > 0)
        n -= qz_node_class_count(node, 0);
    return n;
}

bool view_record_skipped(const qzi *info, long record)
{
    const int32_t part = qz_info_partitioned(info);
    if (!qz_info_has_sample(info) || (part != 1 && part != 2))
        return false;
    const bool held = qz_info_sample_bit(info, record) == 1;
    // The two modes are complements: a record skipped in mode 1 is shown in mode 2.
    return part == 1 ? held : !held;
}

void view_rows_reset(view_rows *rows, qzt *node, long count)
{
    rows->node = node;
    // A negative count gives no rows; cast to size_t it would ask for a huge vector.
    rows->records.assign(static_cast<size_t>(count > 0 ? count : 0), -1);
    rows->next_record = 0;
    rows->known = 0;
}

long view_row_record(view_rows *rows, long r)
{
    if (r < 0 || static_cast<size_t>(r) >= rows->records.size() || rows->node == nullptr)
        return -1;
    if (r < rows->known)
        return rows->records[static_cast<size_t>(r)];
    qzt *node = rows->node;
    qzd *data = qz_tree_data(node);
    const qzi *info = qz_node_info(node);
    if (data == nullptr)
        return -1;
    const long nrec = qz_dataset_nrec(data);
    // The walk resumes where the last one stopped, so a record is visited at most once between
    // resets. Asking for row 5 with three rows known also fills rows 3 and 4. known is at most r
    // when a row is stored, which keeps the index inside records.
    while (rows->known <= r && rows->next_record < nrec) {
        const long i = rows->next_record++;
        if (view_record_skipped(info, i))
            continue;
        const qz_row *row = qz_data_read(data, i);
        if (row == nullptr)
            return -1;
        if (qz_node_holds_record(node, data, row))
            rows->records[static_cast<size_t>(rows->known++)] = i;
    }
    return r < rows->known ? rows->records[static_cast<size_t>(r)] : -1;
}

std::string view_cell_text(qzt *node, const qz_row *row, long r, int c, int labels)
{
    char buf[QZ_VALUE_TEXT_MAX];
    if (c == 0) {
        std::snprintf(buf, sizeof buf, "%6ld", r + 1);
        return buf;
    }
    const int32_t f = c - 1;
    qzd *data = qz_tree_data(node);
    if (node == nullptr || row == nullptr || f >= row->nf || data == nullptr)
        return "?uhoh?";
    const qzt *root = qz_node_root(node);
    const qz_value *v = &row->slots[f].value;
    const char *text = nullptr;
    if (labels) {
        // A negative group number falls back to the label of group 0.
        int32_t g = qz_field_group(data, f, qz_field_tree_map(root, f), v);
        text = qz_group_label(root, f, g < 0 ? 0 : g);
    } else {
        const qz_value *shown = v;
        if (v->type == V_INDEX && v->payload.i != 0)
            shown = qz_data_value(data, f, v);
        text = shown ? qz_value_format(buf, shown) : nullptr;
    }
    return text ? std::string(text) : std::string("?uhoh?");
}

size_t diag_rows_put(diag_rows *list, diag_row *row)
{
    std::vector<diag_row> &rows = list->rows;
    diag_row entry = *row;
    for (size_t i = 0; i < rows.size(); i++)
        if (rows[i].name == row->name) {
            // A known row keeps its stored user value, whatever the caller passed. Its old size
            // leaves the total here and the new one is added after the insertion. Removing the old
            // row on each put also keeps names unique.
            entry.user = rows[i].user;
            list->total -= rows[i].size;
            rows.erase(rows.begin() + static_cast<long>(i));
            break;
        }
    size_t at = 0;
    // Equal rows stay ahead of the new one. With sizes 90, 50, 50 and counts 1, 7, 3, a row of
    // size 50 and count 5 goes to index 2.
    while (at < rows.size() &&
           (rows[at].size > entry.size || (rows[at].size == entry.size && rows[at].count >= entry.count)))
        at++;
    rows.insert(rows.begin() + static_cast<long>(at), entry);
    list->total += entry.size;
    row->user = entry.user;
    return at;
}

void diag_rows_clear(diag_rows *list)
{
    list->rows.clear();
    list->total = 0;
}

std::string diag_size_text(long size)
{
    char buf[64];
    // The trailing blank fills the place of the "k". Larger sizes round up: 10241 gives "11k".
    if (size <= 9999)
        std::snprintf(buf, sizeof buf, "%ld ", size);
    else
        std::snprintf(buf, sizeof buf, "%ldk", (size + 1023) / 1024);
    return buf;
}

std::string diag_cell_text(const diag_rows *list, size_t row, int column, const char *total_label, const char *yes,
                           const char *no)
{
    char buf[64];
    // The total line has only a label in column 0 and the sum in column 3; its other columns are
    // empty.
    if (row == list->rows.size()) {
        if (column == 0)
            return total_label ? total_label : "";
        return column == 3 ? diag_size_text(list->total) : "";
    }
    if (row > list->rows.size() || column < 0 || column > 4)
        return "?uhoh?";
    const diag_row &d = list->rows[row];
    switch (column) {
    case 0:
        return d.name;
    case 1:
        std::snprintf(buf, sizeof buf, "%ld", d.count);
        return buf;
    case 2:
        // A base of 0 shows 0.0 instead of dividing by zero; a count of 3 on a base of 8 shows
        // 37.5.
        std::snprintf(buf, sizeof buf, "%5.1f", d.base != 0 ? 100.0 * static_cast<double>(d.count) / static_cast<double>(d.base) : 0.0);
        return buf;
    case 3:
        return diag_size_text(d.size);
    default:
        return d.flag ? (yes ? yes : "") : (no ? no : "");
    }
}
