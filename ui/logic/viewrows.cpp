// viewrows: rows of the data viewer and of the diagnostics list (see the
// header). The viewer reads records only through qz_data_read; the caller
// decides when reading is allowed.
#include "viewrows.h"

#include "qz_classify.h"
#include "qz_data.h"
#include "qz_label.h"
#include "qz_random.h"
#include "qz_tree.h"

#include <cstdio>

namespace {

const qzi *info_of(const qzt *node)
{
    const qzt *root = node;
    while (root && root->parent)
        root = root->parent;
    return root ? root->info : nullptr;
}

} // namespace

long view_row_count(const qzt *node)
{
    if (node == nullptr || node->stats == nullptr)
        return 0;
    const qzc *s = node->stats;
    if (s->nclass <= 0)
        return node->cases;
    long n = s->cls[s->nclass].count;
    const qzi *info = info_of(node);
    const qzt *root = node;
    while (root->parent)
        root = root->parent;
    if (info && info->target >= 0 && qz_field_first_group(root, info->target) > 0)
        n -= s->cls[0].count;
    return n;
}

bool view_record_skipped(const qzi *info, long record)
{
    if (info == nullptr || info->sample == nullptr || (info->partitioned != 1 && info->partitioned != 2))
        return false;
    const int held = qz_sample_bit(info->sample, info->sample_bytes, static_cast<uint32_t>(record));
    return info->partitioned == 1 ? held != 0 : held == 0;
}

void view_rows_reset(view_rows *rows, qzt *node, long count)
{
    rows->node = node;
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
    qzd *data = node->data;
    const qzi *info = info_of(node);
    if (data == nullptr)
        return -1;
    while (rows->known <= r && rows->next_record < data->nrec) {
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
    if (node == nullptr || row == nullptr || f >= row->nf || node->data == nullptr)
        return "?uhoh?";
    const qzt *root = node;
    while (root->parent)
        root = root->parent;
    const qz_value *v = &row->slots[f].value;
    const char *text = nullptr;
    if (labels) {
        int32_t g = qz_field_group(node->data, f, qz_field_tree_map(root, f), v);
        text = qz_group_label(root, f, g < 0 ? 0 : g);
    } else {
        const qz_value *shown = v;
        if (v->type == V_INDEX && v->payload.i != 0)
            shown = qz_data_value(node->data, f, v);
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
            entry.user = rows[i].user;
            list->total -= rows[i].size;
            rows.erase(rows.begin() + static_cast<long>(i));
            break;
        }
    size_t at = 0;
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
        std::snprintf(buf, sizeof buf, "%5.1f", d.base != 0 ? 100.0 * static_cast<double>(d.count) / static_cast<double>(d.base) : 0.0);
        return buf;
    case 3:
        return diag_size_text(d.size);
    default:
        return d.flag ? (yes ? yes : "") : (no ? no : "");
    }
}
