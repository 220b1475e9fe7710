// Making records without their layouts: a data file written by hand
// through the builder and read back by the engine's reader, the field and
// file setters, the keyed attribute settings and map replacement, and the
// statistics and split readers on a small grown tree.
#include "qz_data.h"
#include "qz_make.h"
#include "qz_node.h"
#include "qz_rec.h"
#include "qz_tree_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string make_temp_path(const char *stem)
{
    static int serial = 0;
    const char *dir = getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/qz_make_test_" + std::to_string(getpid()) + "_" +
           std::to_string(serial++) + "_" + stem;
}

qz_value make_text(const char *s)
{
    qz_value v{};
    v.type = V_STRING;
    v.payload.s = const_cast<char *>(s);
    return v;
}

} // namespace

// Two fields of text categories and one of integers, three records: the
// file the builder writes reads back with the same fields, categories and
// records; the longest text and the flags are those given.
TEST(MakeData, BuilderFileReadsBack)
{
    const std::string path = make_temp_path("b.qzd");
    const qz_value colours[] = {make_text("red"), make_text("green"), make_text("blue")};
    const qz_value sizes[] = {make_text("S"), make_text("XL")};
    qz_value numbers[2]{};
    numbers[0].type = numbers[1].type = V_INT32;
    numbers[0].payload.i = 7;
    numbers[1].payload.i = 11;

    qzd *d = qz_data_alloc(3);
    ASSERT_NE(d, nullptr);
    qz_data_set_field(d, 0, qz_field_create_categorical("colour", V_STRING, 1, colours, 3));
    qz_data_set_field(d, 1, qz_field_create_categorical("size", V_STRING, 1, sizes, 2));
    qz_data_set_field(d, 2, qz_field_create_categorical("n", V_INT32, 2, numbers, 2));
    qz_data_set_field(d, 3, nullptr); // out of range: nothing
    EXPECT_EQ(qz_dataset_field_max_len(d, 0), 5);
    EXPECT_EQ(qz_dataset_field_max_len(d, 2), 0);
    EXPECT_EQ(qz_dataset_field_ncat(d, 0), 4); // with the missing category
    EXPECT_EQ(qz_dataset_field_flags(d, 2), 2);

    FILE *fp = std::fopen(path.c_str(), "wb+");
    ASSERT_NE(fp, nullptr);
    ASSERT_GT(qz_data_create_file(d, fp, 0), 0);
    EXPECT_EQ(qz_dataset_file(d), fp);
    const int32_t rows[3][3] = {{1, 2, 1}, {3, 1, 2}, {0, 2, 2}};
    qz_row *row = qz_data_row(d);
    ASSERT_NE(row, nullptr);
    for (long r = 0; r < 3; ++r) {
        for (int f = 0; f < 3; ++f) {
            row->slots[f].value.type = V_INDEX;
            row->slots[f].value.payload.i = rows[r][f];
        }
        ASSERT_EQ(qz_data_write(d, r, row), 1);
    }
    ASSERT_EQ(qz_data_finish_file(d, 3), 0);
    EXPECT_EQ(qz_dataset_nrec(d), 3);
    std::fclose(qz_data_free(d));

    int code = 0;
    qzd *back = qz_data_open(path.c_str(), &code);
    ASSERT_NE(back, nullptr) << code;
    ASSERT_EQ(qz_dataset_nf(back), 3);
    EXPECT_EQ(qz_dataset_nrec(back), 3);
    EXPECT_STREQ(qz_dataset_field_name(back, 0), "colour");
    EXPECT_STREQ(qz_dataset_field_name(back, 2), "n");
    EXPECT_EQ(qz_dataset_field_ncat(back, 1), 3);
    EXPECT_EQ(qz_dataset_field_max_len(back, 0), 5);
    for (long r = 0; r < 3; ++r) {
        const qz_row *got = qz_data_read(back, r);
        ASSERT_NE(got, nullptr);
        for (int f = 0; f < 3; ++f)
            EXPECT_EQ(got->slots[f].value.payload.i, rows[r][f]) << r << " " << f;
    }
    qz_value index{};
    index.type = V_INDEX;
    index.payload.i = 2;
    const qz_value *green = qz_data_value(back, 0, &index);
    ASSERT_NE(green, nullptr);
    EXPECT_STREQ(green->payload.s, "green");
    index.payload.i = 2;
    const qz_value *eleven = qz_data_value(back, 2, &index);
    ASSERT_NE(eleven, nullptr);
    EXPECT_EQ(eleven->payload.i, 11);
    std::fclose(qz_data_free(back));
    std::remove(path.c_str());
}

// The builder refuses what it cannot use; the file setter hands the file
// over and takes it back without closing it.
TEST(MakeData, BadInputAndFileHandOver)
{
    qzd *d = qz_data_alloc(1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(qz_data_create_file(d, nullptr, 0), -1);
    EXPECT_EQ(qz_data_create_file(nullptr, nullptr, 0), -1);
    EXPECT_EQ(qz_data_finish_file(d, 0), -1); // no file attached
    EXPECT_EQ(qz_data_finish_file(nullptr, 0), -1);
    qz_field *empty = qz_field_create_categorical("none", V_STRING, 1, nullptr, 0);
    ASSERT_NE(empty, nullptr);
    qz_data_set_field(d, 0, empty);
    EXPECT_EQ(qz_dataset_field_ncat(d, 0), 1);
    EXPECT_EQ(qz_dataset_field_categories(d, 0), nullptr);
    // Replacing a field frees the one before (the sanitizer sees a leak
    // otherwise); setting the same field again keeps it.
    qz_data_set_field(d, 0, qz_field_create("other", V_INT32));
    qz_field *kept = qz_field_create("kept", V_INT32);
    qz_data_set_field(d, 0, kept);
    qz_data_set_field(d, 0, kept);
    EXPECT_STREQ(qz_dataset_field_name(d, 0), "kept");

    FILE *fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    qz_data_set_file(d, fp);
    EXPECT_EQ(qz_dataset_file(d), fp);
    qz_data_set_file(d, nullptr);
    EXPECT_EQ(qz_data_free(d), nullptr);
    EXPECT_EQ(std::fputc('x', fp), 'x'); // still open
    std::fclose(fp);
    qz_data_set_file(nullptr, nullptr);
}

// Attribute settings by key read and write their own members; maps are
// read by selector and replaced (the old one freed).
TEST(MakeData, AttributeSettingsAndMaps)
{
    TreeSpec spec;
    spec.ncat = {3, 4};
    spec.pred_type = {0, 2};
    spec.rec = {{1, 1}, {2, 3}};
    qzt *tree = spec_tree(spec);
    ASSERT_NE(tree, nullptr);
    qz_attr *a = qz_tree_attr(tree, 1);
    ASSERT_NE(a, nullptr);
    struct Row {
        int key;
        double value;
        int32_t qz_attr::*integer;
        double qz_attr::*real;
    };
    const Row rows[] = {
        {QZ_ATTR_PRED_TYPE, 1, &qz_attr::pred_type, nullptr},
        {QZ_ATTR_FLAGS, 0x24, &qz_attr::attr_flags, nullptr},
        {QZ_ATTR_INITIAL_MAP, 2, &qz_attr::initial_map, nullptr},
        {QZ_ATTR_CURRENT_MAP, 1, &qz_attr::current_map, nullptr},
        {QZ_ATTR_MERGE_ALPHA, 0.025, nullptr, &qz_attr::merge_alpha},
        {QZ_ATTR_FIRST_GROUP, 1, &qz_attr::first_group, nullptr},
        {QZ_ATTR_NGROUPS, 3, &qz_attr::ngroups, nullptr},
    };
    for (const Row &r : rows) {
        qz_attr_set(a, r.key, r.value);
        EXPECT_EQ(r.real ? a->*r.real : a->*r.integer, r.value) << r.key;
        EXPECT_EQ(qz_attr_get(a, r.key), r.value) << r.key;
    }
    EXPECT_EQ(qz_attr_int(a, QZ_ATTR_FLAGS), 0x24);
    EXPECT_EQ(qz_attr_get(a, QZ_ATTR_KEYS), 0.0);
    EXPECT_EQ(qz_attr_get(nullptr, QZ_ATTR_FLAGS), 0.0);
    qz_attr_set(nullptr, QZ_ATTR_FLAGS, 1);
    qz_attr_set(a, -1, 1);

    EXPECT_EQ(qz_attr_map(a, 0), a->map);
    EXPECT_EQ(qz_attr_map(a, 3), nullptr);
    int32_t groups[] = {-1, 0, 0, 1, 1};
    qz_map *m = qz_map_from_groups(groups, 5);
    ASSERT_NE(m, nullptr);
    qz_attr_replace_map(a, 2, m);
    EXPECT_EQ(a->value_cut_map, m);
    EXPECT_EQ(qz_attr_map(a, 2), m);
    qz_attr_replace_map(a, 2, m); // the same map stays
    EXPECT_EQ(qz_attr_map(a, 2), m);
    qz_attr_replace_map(a, 2, nullptr); // frees it
    EXPECT_EQ(a->value_cut_map, nullptr);
    qz_attr_replace_map(a, 5, nullptr);
    qz_attr_replace_map(nullptr, 0, nullptr);

    // Tree and data files a tree information names.
    qzi *info = qz_node_info(tree);
    qz_info_set_tree_file(info, strdup("t.qzt"));
    EXPECT_STREQ(info->tree_file, "t.qzt");
    qz_info_set_tree_file(info, nullptr);
    EXPECT_EQ(info->tree_file, nullptr);
    qz_info_set_tree_file(nullptr, nullptr);
    EXPECT_FALSE(qz_info_has_sample(info));
    EXPECT_FALSE(qz_info_has_sample(nullptr));
    EXPECT_EQ(qz_tree_data(tree), tree->data);
    EXPECT_EQ(qz_tree_data(nullptr), nullptr);
    spec_free(tree);
}
