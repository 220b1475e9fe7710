// qz_export: the export of a node's records through an export-capable
// driver. This module owns the field table (output kind and text width of
// every field, decided from the field's categories), the conversion of
// record values to those kinds (raw, or the label of the value's group on
// the field's tree map) and the export loop with its progress, cancel and
// locale handling. It does not own the drivers (they format and write), the
// classification of records into nodes, or the labels of groups.
#include "qz_export.h"
#include "qz_rec.h"

#include "import_driver.h"
#include "massert.h"
#include "qz_classify.h"
#include "qz_ctx.h"
#include "qz_data.h"
#include "qz_label.h"
#include "qz_random.h"
#include "qz_stats.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Output kind of a set of value kinds (bit k set: kind k met), first row
// that matches: text, double, float, date, time, unsigned, signed, and
// double when none of these.
int32_t export_kind(uint32_t kinds)
{
    static const int32_t order[] = {V_STRING, V_DOUBLE, V_FLOAT, V_DATE, V_TIME};
    for (int32_t k : order)
        if (kinds & (1u << k))
            return k;
    if (kinds & ((1u << V_UINT8) | (1u << V_UINT16) | (1u << V_UINT32)))
        return V_UINT32;
    if (kinds & ((1u << V_INT8) | (1u << V_INT16) | (1u << V_INT32)))
        return V_INT32;
    return V_DOUBLE;
}

// The group of a field's value under grouped export, or -1 when the value
// stays raw: fields without bits 0 and 4 of their attribute flags whose tree
// map is not the identity map; reals are never grouped; a value-cut map
// gets the value as a real, every other map the category index.
int32_t export_group(const qzt *node, int32_t f, const qz_value *cat, int32_t index)
{
    const qzi *info = qz_node_info(node);
    if (!info || f < 0 || f >= info->nattrs || !info->attrs[f])
        return -1;
    if (info->attrs[f]->attr_flags & 0x11)
        return -1;
    const qz_map *map = qz_field_tree_map(node, f);
    if (!map || map->kind == M_IDENTITY)
        return -1;
    if (cat && (cat->type == V_FLOAT || cat->type == V_DOUBLE))
        return -1;
    qz_value v{};
    if (qz_map_is_value_cut(map->kind)) {
        if (cat && cat->type != V_NONE) {
            v.type = V_DOUBLE;
            v.payload.d = qz_value_real(cat);
        }
    } else {
        v.type = V_INDEX;
        v.payload.i = index;
    }
    if (!qz_map_apply(map, &v) || v.type != V_INDEX || v.payload.i < 0 || v.payload.i >= map->n_out)
        return -1;
    return v.payload.i;
}

bool kind_is_real(int32_t kind)
{
    return kind == V_FLOAT || kind == V_DOUBLE || kind == V_DATE || kind == V_TIME;
}

// A real truncated towards zero into [lo, hi] (NaN gives 0).
int64_t truncate_real(double d, double lo, double hi)
{
    if (std::isnan(d))
        return 0;
    d = std::trunc(d);
    if (d < lo)
        d = lo;
    if (d > hi)
        d = hi;
    return static_cast<int64_t>(d);
}

// Converts a value to the output kind of its table slot. Missing values and
// values already of that kind pass unchanged (texts keep pointing where
// they point); texts are formatted into the slot's buffer.
qz_value export_convert(const qz_value *v, const qz_row_slot &out)
{
    qz_value r{};
    if (!v)
        return r;
    r = *v;
    int32_t to = out.kind;
    if (v->type == to || v->type == V_NONE)
        return r;
    bool is_real = kind_is_real(v->type);
    bool is_unsigned = qz_value_is_unsigned(v->type) != 0;
    bool is_int = qz_value_is_int(v->type) != 0;
    switch (to) {
    case V_UINT32:
        if (is_real)
            r.payload.u = static_cast<uint32_t>(truncate_real(v->payload.d, 0.0, 4294967295.0));
        else if (is_int && !is_unsigned)
            r.payload.u = static_cast<uint32_t>(v->payload.i);
        break;
    case V_INT32:
        if (is_real)
            r.payload.i = static_cast<int32_t>(truncate_real(v->payload.d, -2147483648.0, 2147483647.0));
        else if (is_unsigned)
            r.payload.i = static_cast<int32_t>(v->payload.u);
        break;
    case V_FLOAT:
    case V_DOUBLE:
    case V_DATE:
    case V_TIME:
        if (is_unsigned)
            r.payload.d = static_cast<double>(v->payload.u);
        else if (is_int)
            r.payload.d = static_cast<double>(v->payload.i);
        break;
    case V_STRING:
        qz_value_format_n(out.value.payload.s, static_cast<size_t>(out.spare) + 1, v, -1);
        r.payload.s = out.value.payload.s;
        break;
    default:
        break;
    }
    r.type = to;
    return r;
}

// Records the node holds in its statistics, for progress only.
long export_expected(const qzt *node)
{
    const qzc *st = node->stats;
    if (!st)
        return 0;
    int32_t type = qz_tree_type(node);
    if (type == T_DISC) {
        if (st->nclass <= 0)
            return 0;
        long n = st->cls[st->nclass].count;
        const qzi *info = qz_node_info(node);
        if (info && qz_field_first_group(node, info->target) == 1)
            n -= st->cls[0].count;
        return n;
    }
    if (type == T_CONT)
        return st->acc.n;
    return 0;
}

void export_status(qz_ctx *ctx, long written, long expected)
{
    if (expected > 0)
        qz_ctx_status(ctx, 16, written, expected);
    else
        qz_ctx_status(ctx, 15, written);
}

// Whether the training sample keeps record r (1) or holds it out (0).
bool export_in_sample(const qzi *info, long r)
{
    if (!info || info->partitioned == 0)
        return true;
    int bit = qz_sample_bit(info->sample, info->sample_bytes, static_cast<uint32_t>(r));
    if (info->partitioned == 1)
        return !bit;
    if (info->partitioned == 2)
        return bit != 0;
    MASSERT(false);
    return true;
}

// The numeric locale "C" for the engine's own conversions and the driver's
// writing, the locale found at the start around everything else.
struct export_locale {
    std::string user;
    export_locale()
    {
        const char *found = setlocale(LC_NUMERIC, nullptr);
        user = found ? found : "C";
    }
    void engine() { setlocale(LC_NUMERIC, "C"); }
    void host() { setlocale(LC_NUMERIC, user.c_str()); }
};

} // namespace

qz_row *qz_export_fields(qzt *node, int grouped)
{
    qzd *data = node ? node->data : nullptr;
    if (!data) {
        errno = EINVAL;
        return nullptr;
    }
    qz_row *table = qz_row_create(data->nf);
    if (!table)
        return nullptr;
    for (int32_t f = 0; f < data->nf; ++f) {
        qz_row_slot &slot = table->slots[f];
        slot.name = qz_field_name(node, f);
        slot.kind = V_DOUBLE;
        slot.spare = 0;
        qz_field *field = data->fields[f];
        qz_array *cats = field ? field->categories : nullptr;
        if (field && field->ncat > 0 && cats) {
            uint32_t kinds = 0;
            size_t longest = 0;
            int32_t n = qz_array_size(cats);
            for (int32_t i = 0; i < n; ++i) {
                if (i == 0 && qz_array_count(cats, 0) <= 0)
                    continue;
                const qz_value *cat = qz_array_get(cats, i);
                if (!cat)
                    continue;
                int32_t kind = cat->type;
                size_t len = 0;
                int32_t g = grouped ? export_group(node, f, cat, i) : -1;
                if (g >= 0) {
                    const char *label = qz_group_label(node, f, g);
                    kind = V_STRING;
                    len = label ? std::strlen(label) : 0;
                } else if (kind == V_STRING) {
                    len = cat->payload.s ? std::strlen(cat->payload.s) : 0;
                }
                if (kind >= 0 && kind <= V_KIND_MAX)
                    kinds |= 1u << kind;
                if (len > longest)
                    longest = len;
            }
            slot.kind = export_kind(kinds);
            if (slot.kind == V_STRING) {
                if (longest < 3)
                    longest = 3;
                if ((kinds & ~((1u << V_STRING) | (1u << V_NONE))) && longest < 32)
                    longest = 32;
                if (longest > INT32_MAX - 1)
                    longest = INT32_MAX - 1;
                slot.spare = static_cast<int32_t>(longest);
            }
        }
        slot.value.type = slot.kind;
        if (slot.kind == V_STRING) {
            slot.value.payload.s = static_cast<char *>(std::calloc(static_cast<size_t>(slot.spare) + 1, 1));
            if (!slot.value.payload.s) {
                qz_export_fields_free(table);
                errno = ENOMEM;
                return nullptr;
            }
        }
    }
    return table;
}

void qz_export_fields_free(qz_row *table)
{
    if (!table)
        return;
    for (int32_t f = 0; f < table->nf; ++f)
        if (table->slots[f].kind == V_STRING)
            std::free(table->slots[f].value.payload.s);
    qz_row_free(table);
}

int qz_node_export(const import_ops *ops, const char *file, qzt *node, int grouped)
{
    qz_ctx *ctx = node ? node->ctx : nullptr;
    qzd *data = node ? node->data : nullptr;
    if (!ops || !ops->create || !ops->write || !ops->finish || !data) {
        qz_ctx_push_error(ctx, EINVAL);
        return -1;
    }
    const qzi *info = qz_node_info(node);
    long expected = export_expected(node);
    qz_row *table = qz_export_fields(node, grouped);
    qz_row *out = table ? qz_row_create(table->nf) : nullptr;
    if (!table || !out) {
        qz_ctx_push_error(ctx, ENOMEM);
        qz_export_fields_free(table);
        return -1;
    }
    for (int32_t f = 0; f < table->nf; ++f) {
        out->slots[f].name = table->slots[f].name;
        out->slots[f].kind = table->slots[f].kind;
        out->slots[f].spare = table->slots[f].spare;
    }

    export_locale locale;
    void *handle = nullptr;
    long written = 0;
    int result = 0;
    for (long r = 0; r < data->nrec; ++r) {
        if (written % 100 == 0) {
            qz_ctx_yield(ctx);
            if (ctx && ctx->nerrors > 0) {
                result = -1;
                break;
            }
            export_status(ctx, written, expected);
        }
        qz_row *row = qz_data_read(data, r);
        if (!row || !export_in_sample(info, r) || !qz_node_holds_record(node, data, row))
            continue;
        locale.engine();
        for (int32_t f = 0; f < table->nf && f < row->nf; ++f) {
            const qz_row_slot &in = row->slots[f];
            const qz_row_slot &slot = table->slots[f];
            const qz_value *cat = qz_data_value(data, f, &in.value);
            qz_value grouped_value{};
            if (cat == nullptr || qz_value_is_missing(cat)) {
                // no value is written as no value (the format's own
                // missing), never as the text of the missing category or
                // of a group's label
                cat = &grouped_value;
            } else if (grouped && slot.kind == V_STRING && in.value.type == V_INDEX) {
                int32_t g = export_group(node, f, cat, in.value.payload.i);
                // a value outside every range keeps its own text
                const char *label = g >= 0 && !qz_group_is_missing(node, f, g) ? qz_group_label(node, f, g) : nullptr;
                if (label) {
                    std::snprintf(slot.value.payload.s, static_cast<size_t>(slot.spare) + 1, "%s", label);
                    grouped_value.type = V_STRING;
                    grouped_value.payload.s = slot.value.payload.s;
                    cat = &grouped_value;
                }
            }
            out->slots[f].value = export_convert(cat, slot);
        }
        out->weight = row->weight;
        if (!handle) {
            handle = ops->create(file, table);
            if (!handle) {
                locale.host();
                qz_ctx_push_error(ctx, errno > 0 ? errno : EIO);
                result = -1;
                break;
            }
        }
        int status = ops->write(handle, out);
        locale.host();
        if (status < 0) {
            qz_ctx_push_error(ctx, errno > 0 ? errno : EIO);
            result = -1;
            break;
        }
        ++written;
    }
    qz_export_fields_free(table);
    qz_row_free(out);
    if (result < 0) {
        // The writer is released even when the export stops early.
        if (handle)
            ops->finish(handle);
        return -1;
    }
    export_status(ctx, written, expected);
    if (ops->finish(handle) < 0) {
        qz_ctx_push_error(ctx, errno > 0 ? errno : EIO);
        return -1;
    }
    return 0;
}

int qz_tree_export(const import_ops *ops, const char *file, qzt *node, int grouped)
{
    return qz_node_export(ops, file, node, grouped);
}
