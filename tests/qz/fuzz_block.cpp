// Fuzz target over the tagged-block readers: the first byte picks the
// record kind, the rest is read as a run of tagged blocks of that kind.
// Every record that reads is exercised (arrays paged in, maps applied),
// written again, read back and written a third time: the two writes must
// give the same bytes.
#include "qz_block.h"
#include "qz_label.h"
#include "qz_rec.h"

#include "massert.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

const int kinds[] = {QZ_BLK_MAP, QZ_BLK_VALUE, QZ_BLK_ARRAY, QZ_BLK_ATTR,
                     QZ_BLK_INFO, QZ_BLK_STATS, QZ_BLK_SPLIT};

// A one-field tree (categories 1.5, 2.5, 3.5) whose tree map is replaced
// by each map read, so that its labels and listings are made too.
qzt *label_tree()
{
    static qzt *tree = nullptr;
    if (tree)
        return tree;
    qzd *data = qz_data_alloc(1);
    data->nrec = 3;
    data->fields[0] = qz_field_create("f", V_DOUBLE);
    for (double d : {1.5, 2.5, 3.5}) {
        qz_value v{};
        v.type = V_DOUBLE;
        v.payload.d = d;
        int32_t idx;
        data->fields[0]->categories = qz_array_add(data->fields[0]->categories, &v, &idx);
        data->fields[0]->categories->entries[idx - 1].count = 1;
    }
    data->fields[0]->ncat = 4;
    data->fields[0]->flags = 4;
    tree = qz_tree_create(data);
    return tree;
}

void exercise_labels(qz_map *m)
{
    qzt *t = label_tree();
    qz_attr *a = t->info->attrs[0];
    qz_map *own = a->map;
    a->map = m;
    a->initial_map = 0;
    for (int32_t g = 0; g < m->n_out && g < 16; ++g)
        qz_group_label(t, 0, g);
    const int32_t list[] = {0, 1, 2, 3, 5, -1};
    const int32_t *cursor = list;
    qz_value out{};
    while (qz_label_next_info(t, t->info, 0, &cursor, &out))
        ;
    a->map = own;
}

void exercise(int kind, void *rec)
{
    if (kind == QZ_BLK_MAP)
        exercise_labels(static_cast<qz_map *>(rec));
    if (kind == QZ_BLK_ARRAY) {
        qz_array *a = static_cast<qz_array *>(rec);
        for (int32_t i = 0; i < a->count && i < 64; ++i)
            qz_array_get(a, i);
    } else if (kind == QZ_BLK_MAP) {
        const qz_map *m = static_cast<const qz_map *>(rec);
        for (int32_t i = -1; i < 8; ++i) {
            qz_value v{};
            v.type = V_INDEX;
            v.payload.i = i;
            qz_map_apply(m, &v);
            qz_value r{};
            r.type = V_DOUBLE;
            r.payload.d = i * 1.5;
            qz_map_apply(m, &r);
            qz_map_entry(m, i);
        }
    }
}

void release(int kind, void *rec)
{
    switch (kind) {
    case QZ_BLK_MAP:
        qz_map_free(static_cast<qz_map *>(rec));
        break;
    case QZ_BLK_VALUE:
        qz_value_free(static_cast<qz_value *>(rec));
        break;
    case QZ_BLK_ARRAY:
        qz_array_free(static_cast<qz_array *>(rec));
        break;
    case QZ_BLK_ATTR:
        qz_attr_free(static_cast<qz_attr *>(rec));
        break;
    case QZ_BLK_INFO:
        qz_info_free(static_cast<qzi *>(rec));
        break;
    case QZ_BLK_STATS:
        qz_stats_free(static_cast<qzc *>(rec));
        break;
    default:
        qz_split_free(static_cast<qz_split *>(rec));
        break;
    }
}

// The bytes of one record written as a tagged block (empty when it fails).
bool write_block(int kind, const void *rec, char **buf, size_t *len)
{
    FILE *out = open_memstream(buf, len);
    if (!out)
        return false;
    qz_block_write_fn w = qz_block_writer(out, kind);
    bool ok = w && w(out, rec) == 0;
    std::fclose(out);
    return ok;
}

void round_trip(int kind, const void *rec)
{
    char *first = nullptr, *second = nullptr;
    size_t n1 = 0, n2 = 0;
    if (write_block(kind, rec, &first, &n1) && n1 > 0) {
        FILE *in = fmemopen(first, n1, "rb");
        qz_block_read_fn r = in ? qz_block_reader(in, kind) : nullptr;
        void *back = r ? r(in) : nullptr;
        if (!back)
            std::abort(); // what the writer wrote must read
        if (!write_block(kind, back, &second, &n2) || n1 != n2 || std::memcmp(first, second, n1) != 0)
            std::abort();
        release(kind, back);
        std::fclose(in);
    }
    std::free(first);
    std::free(second);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Damaged maps raise the engine's non-fatal assertions: keep them quiet.
    static const bool quiet = (massert_set_hook([](const char *, const char *, int) {}), true);
    (void)quiet;
    if (size < 2)
        return 0;
    int kind = kinds[data[0] % (sizeof kinds / sizeof kinds[0])];
    FILE *fp = fmemopen(const_cast<uint8_t *>(data + 1), size - 1, "rb");
    if (!fp)
        return 0;
    qz_block_read_fn read = qz_block_reader(fp, kind);
    for (int n = 0; read && n < 4; ++n) {
        void *rec = read(fp);
        if (!rec)
            break;
        exercise(kind, rec);
        round_trip(kind, rec);
        release(kind, rec);
    }
    std::fclose(fp);
    return 0;
}
