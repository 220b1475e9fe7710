// qz_split: the split record of a node (predictor, group map, test results,
// one child per group): creation, copy, release and the split block.
//
// Split block (tag 0x4B03), big-endian:
//   OFFSET SIZE MEANING
//   0      ...  map tag (0x4B01) and the split's map block
//   then   2    predictor
//          24   u32 df, df_b, df1a, df1b, df2a, df2b
//          56   f64 p1, p2, pvalue, multiplier, stat1, stat2, stat
//          2    stat_kind
//          2    method (read sign-extended: -1 = the tree's test method)
//          4*n  per group of the map: the id of the child node (0: none)
#include "qz_block.h"
#include "qz_bytes.h"
#include "qz_rec.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

static qz_split *split_alloc(int32_t nchild)
{
    qz_split *s = static_cast<qz_split *>(
        std::calloc(1, sizeof(qz_split) + static_cast<size_t>(nchild) * sizeof(qzt *)));
    if (!s)
        errno = ENOMEM;
    return s;
}

qz_split *qz_split_create(int32_t predictor, qz_map *map)
{
    qz_split *s = split_alloc(map ? map->n_out : 0);
    if (!s)
        return nullptr;
    s->method = -1;
    s->predictor = predictor;
    s->map = map;
    return s;
}

qz_split *qz_split_copy(const qz_split *split)
{
    if (!split)
        return nullptr;
    int32_t n = split->map ? split->map->n_out : 0;
    qz_split *s = split_alloc(n);
    if (!s)
        return nullptr;
    std::memcpy(s, split, sizeof(qz_split) + static_cast<size_t>(n) * sizeof(qzt *));
    s->map = nullptr;
    s->child_ids = nullptr;
    if ((split->map && !(s->map = qz_map_copy(split->map)))) {
        qz_split_free(s);
        return nullptr;
    }
    if (split->child_ids) {
        s->child_ids = static_cast<uint32_t *>(std::malloc(static_cast<size_t>(n) * sizeof(uint32_t)));
        if (!s->child_ids) {
            qz_split_free(s);
            errno = ENOMEM;
            return nullptr;
        }
        std::memcpy(s->child_ids, split->child_ids, static_cast<size_t>(n) * sizeof(uint32_t));
    }
    return s;
}

void qz_split_free(qz_split *split)
{
    if (!split)
        return;
    qz_map_free(split->map);
    std::free(split->child_ids);
    std::free(split);
}

int qz_split_write_block(FILE *fp, const qz_split *s)
{
    if (!fp || !s || !s->map) {
        errno = EINVAL;
        return -1;
    }
    qz_block_write_fn write_map = qz_block_writer(fp, QZ_BLK_MAP);
    if (!write_map || write_map(fp, s->map) < 0)
        return -1;
    unsigned char b[86];
    unsigned char *p = b;
    p = write_u16_be(p, static_cast<uint32_t>(s->predictor));
    for (int32_t v : {s->df, s->df_b, s->df1a, s->df1b, s->df2a, s->df2b})
        p = write_u32_be(p, static_cast<uint32_t>(v));
    for (double d : {s->p1, s->p2, s->pvalue, s->multiplier, s->stat1, s->stat2, s->stat})
        p = write_f64_be(p, d);
    p = write_u16_be(p, static_cast<uint32_t>(s->stat_kind));
    p = write_u16_be(p, static_cast<uint32_t>(s->method));
    if (qz_put_bytes(fp, b, sizeof b) < 0)
        return -1;
    for (int32_t g = 0; g < s->map->n_out; ++g) {
        uint32_t id = s->children[g] ? s->children[g]->id : s->child_ids ? s->child_ids[g] : 0;
        if (qz_put_u32(fp, id) < 0)
            return -1;
    }
    return 0;
}

qz_split *qz_split_read_block(FILE *fp)
{
    qz_block_read_fn read_map = qz_block_reader(fp, QZ_BLK_MAP);
    if (!read_map)
        return nullptr;
    qz_map *map = static_cast<qz_map *>(read_map(fp));
    if (!map)
        return nullptr;
    unsigned char b[86];
    long left;
    qz_split *s = nullptr;
    if (qz_get_bytes(fp, b, sizeof b) < 0)
        goto fail;
    left = qz_file_remaining(fp);
    if (left < 0 || static_cast<uint64_t>(map->n_out) * 4 > static_cast<uint64_t>(left)) {
        errno = EINVAL;
        goto fail;
    }
    if (!(s = qz_split_create(0, map)))
        goto fail;
    s->predictor = static_cast<int32_t>(read_u32_be(b) >> 16);
    {
        int32_t *ints[] = {&s->df, &s->df_b, &s->df1a, &s->df1b, &s->df2a, &s->df2b};
        for (int k = 0; k < 6; ++k)
            *ints[k] = static_cast<int32_t>(read_u32_be(b + 2 + 4 * k));
        double *reals[] = {&s->p1, &s->p2, &s->pvalue, &s->multiplier, &s->stat1, &s->stat2, &s->stat};
        for (int k = 0; k < 7; ++k)
            *reals[k] = read_f64_be(b + 26 + 8 * k);
    }
    s->stat_kind = read_i16_be(b + 82);
    s->method = read_i16_be(b + 84);
    if (map->n_out > 0) {
        s->child_ids = static_cast<uint32_t *>(std::calloc(static_cast<size_t>(map->n_out), sizeof(uint32_t)));
        if (!s->child_ids) {
            errno = ENOMEM;
            qz_split_free(s);
            return nullptr;
        }
        for (int32_t g = 0; g < map->n_out; ++g)
            if (qz_get_u32(fp, &s->child_ids[g]) < 0) {
                qz_split_free(s);
                return nullptr;
            }
    }
    return s;
fail:
    qz_map_free(map);
    return nullptr;
}
