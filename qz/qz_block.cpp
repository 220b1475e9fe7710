// qz_block: the (kind, tag) table of the engine's tagged blocks and their
// framing: one 2-byte big-endian tag in front of a run of blocks of one
// kind. Owns no state beyond the constant table.
#include "qz_block.h"

#include "qz_bytes.h"
#include "qz_data.h"
#include "qz_rec.h"
#include "qz_tree.h"

#include <cerrno>

namespace {

template <typename T, T *(*Read)(FILE *)>
void *read_as(FILE *fp)
{
    return Read(fp);
}

template <typename T, int (*Write)(FILE *, const T *)>
int write_as(FILE *fp, const void *record)
{
    return Write(fp, static_cast<const T *>(record));
}

// Writing a field or data set pages its category arrays out to the file,
// so these writers take the record as changeable.
int write_field(FILE *fp, const void *record)
{
    return qz_field_write_block(fp, const_cast<qz_field *>(static_cast<const qz_field *>(record)));
}

int write_data(FILE *fp, const void *record)
{
    return qz_data_write_block(fp, const_cast<qzd *>(static_cast<const qzd *>(record)));
}

int write_array(FILE *fp, const void *record)
{
    return qz_array_write_block(fp, const_cast<qz_array *>(static_cast<const qz_array *>(record)));
}

// Rows in this order; tags 0x4B04, 0x4B08 and 0x4B0B are not used. The
// node block's second version (0x4B11) keeps all 24 format bits, the
// statistics block's third (0x4B12) the weights in double precision.
const qz_block_row table[] = {
    {QZ_BLK_MAP, 0x4B01, read_as<qz_map, qz_map_read_block>, write_as<qz_map, qz_map_write_block>},
    {QZ_BLK_FIELD, 0x4B05, read_as<qz_field, qz_field_read_block>, write_field},
    {QZ_BLK_NODE, 0x4B02, read_as<qzt, qz_node_read_block_old>, write_as<qzt, qz_node_write_block_old>},
    {QZ_BLK_SPLIT, 0x4B03, read_as<qz_split, qz_split_read_block>,
     write_as<qz_split, qz_split_write_block>},
    {QZ_BLK_VALUE, 0x4B07, read_as<qz_value, qz_value_read_block>,
     write_as<qz_value, qz_value_write_block>},
    {QZ_BLK_DATA, 0x4B06, read_as<qzd, qz_data_read_block>, write_data},
    {QZ_BLK_ATTR, 0x4B09, read_as<qz_attr, qz_attr_read_block_old>,
     write_as<qz_attr, qz_attr_write_block>},
    {QZ_BLK_ATTR, 0x4B0F, read_as<qz_attr, qz_attr_read_block>,
     write_as<qz_attr, qz_attr_write_block>},
    {QZ_BLK_STATS, 0x4B0A, read_as<qzc, qz_stats_read_block_old>,
     write_as<qzc, qz_stats_write_block_first>},
    {QZ_BLK_STATS, 0x4B0D, read_as<qzc, qz_stats_read_block_second>,
     write_as<qzc, qz_stats_write_block_second>},
    {QZ_BLK_INFO, 0x4B0C, read_as<qzi, qz_info_read_block_old>,
     write_as<qzi, qz_info_write_block>},
    {QZ_BLK_INFO, 0x4B10, read_as<qzi, qz_info_read_block>, write_as<qzi, qz_info_write_block>},
    {QZ_BLK_ARRAY, 0x4B0E, read_as<qz_array, qz_array_read_block>, write_array},
    {QZ_BLK_NODE, 0x4B11, read_as<qzt, qz_node_read_block>, write_as<qzt, qz_node_write_block>},
    {QZ_BLK_STATS, 0x4B12, read_as<qzc, qz_stats_read_block>, write_as<qzc, qz_stats_write_block>},
};

const int table_rows = static_cast<int>(sizeof table / sizeof table[0]);

} // namespace

const qz_block_row *qz_block_table(int *rows)
{
    if (rows)
        *rows = table_rows;
    return table;
}

qz_block_write_fn qz_block_writer(FILE *fp, int kind)
{
    const qz_block_row *last = nullptr;
    for (const qz_block_row &row : table)
        if (row.kind == kind)
            last = &row;
    if (!fp || !last || !last->writer) {
        errno = EINVAL;
        return nullptr;
    }
    if (qz_put_u16(fp, last->tag) < 0)
        return nullptr;
    return last->writer;
}

qz_block_read_fn qz_block_reader(FILE *fp, int kind)
{
    uint32_t tag;
    if (!fp || qz_get_u16(fp, &tag) < 0)
        return nullptr;
    for (const qz_block_row &row : table)
        if (row.kind == kind && row.tag == tag) {
            if (!row.reader)
                break;
            return row.reader;
        }
    errno = EINVAL;
    return nullptr;
}
