// Group labels, field names and the listing of a node's values, in the C
// locale and with a decimal-comma locale active.
#include "qz_label.h"
#include "qz_test_locale.h"
#include "qz_test_util.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The kind is set after creation, since the create call receives only the number of cuts. The
// caller owns the result and normally hands it to Tree::use.
qz_map *cut_map(int kind, const std::vector<double> &cuts)
{
    qz_map *m = qz_map_create_cuts(static_cast<int32_t>(cuts.size()));
    m->kind = kind;
    for (size_t k = 0; k < cuts.size(); ++k)
        m->cuts[k] = cuts[k];
    return m;
}

// The array starts as null and is replaced by what each add returns, so an empty list yields null.
// The cast is there because the payload holds a non-const pointer.
qz_array *label_text_array(const std::vector<const char *> &texts)
{
    qz_array *a = nullptr;
    for (const char *t : texts) {
        qz_value v{};
        v.type = V_STRING;
        v.payload.s = const_cast<char *>(t);
        a = qz_array_add(a, &v, nullptr);
    }
    return a;
}

// A tree over three fields: 0 reals 1.5 2 2.5 10, 1 texts a b c d, 2 dates.
struct Tree {
    qzd *data;
    qzt *root;
    Tree()
    {
        data = make_data({{"real", V_DOUBLE, {1.5, 2, 2.5, 10}, {1, 1, 1, 1}, 0},
                          {"text", V_STRING, {}, {}, 0, 1},
                          {"when", V_DATE, {2451545, 2451576}, {1, 1}, 0}},
                         4);
        // The array made by make_data is released before the texts replace it. The count is 5 for
        // four texts because category 0 stands for a missing value, so category 1 is "a" and
        // category 4 is "d".
        qz_array_free(data->fields[1]->categories);
        data->fields[1]->categories = label_text_array({"a", "b", "c", "d"});
        data->fields[1]->ncat = 5;
        root = qz_tree_create(data);
    }
    ~Tree()
    {
        qz_node_free(root);
        qz_data_free(data);
    }
    // Makes m the tree map of field f (its map in use as a predictor).
    void use(int32_t f, qz_map *m)
    {
        // The tree takes over m: the old map is freed first, so m must be a fresh map, and callers
        // do not free it afterwards.
        qz_attr *a = root->info->attrs[f];
        qz_map_free(a->map);
        a->map = m;
        a->initial_map = 0;
    }
};

// The maker is a plain function pointer, so the lambdas in the table capture nothing. It is called
// once per check because the tree that receives the map keeps it.
struct LabelCase {
    int32_t field;
    qz_map *(*make)();
    std::vector<std::string> c_labels;     // C locale, per group
    std::vector<std::string> comma_labels; // decimal-comma locale
};

std::vector<LabelCase> &label_cases()
{
    static std::vector<LabelCase> cases = {
        {0, [] { return cut_map(M_CUT_DOUBLE, {1.5, 3}); }, {"???", "[1.500000,3]"}, {"???", "[1,500000 - 3]"}},
        {0, [] { return cut_map(M_CUT_DOUBLE, {1, 5, 9}); }, {"???", "[1,5)", "[5,9]"}, {"???", "[1 - 5)", "[5 - 9]"}},
        {2, [] { return cut_map(M_CUT_DATE, {2451545, 2451576}); },
         {"???", "[ 2000/01/01, 2000/02/01]"}, {"???", "[ 2000/01/01 -  2000/02/01]"}},
        {0, [] { return cut_map(M_CUT_TIME, {0.25, 0.5}); }, {"???", "[06:00:00,12:00:00]"},
         {"???", "[06:00:00 - 12:00:00]"}},
        {1, [] { return cut_map(M_INDEX_CUT, {1, 3, 4}); }, {"???", "[a,c)", "[c,d]"}, {"???", "[a - c)", "[c - d]"}},
        {0, [] { return cut_map(M_INDEX_CUT_DOUBLE, {1, 2, 4}); }, {"???", "[1.500000,2)", "[2,10]"},
         {"???", "[1,500000 - 2)", "[2 - 10]"}},
        {1, [] { return qz_map_create_prop(5, 3); }, {"???", "[a, c)", "[c, d]"}, {"???", "[a -  c)", "[c -  d]"}},
        {1, [] {
             // Categories a and d fall in group 1, b and c in group 2. Only group 1 is given a
             // label, so the other groups show their number.
             const int32_t g[] = {0, 1, 2, 2, 1};
             qz_map *m = qz_map_from_groups(g, 5);
             qz_map_set_label(m, 1, "mine");
             return m;
         },
         {"0", "mine", "2"}, {"0", "mine", "2"}},
        {1, [] { return qz_map_create_identity(5); }, {"???", "a", "b", "c", "d"}, {"???", "a", "b", "c", "d"}},
        {0, [] { return qz_map_create_identity(5); }, {"???", "1.500000", "2", "2.500000", "10"},
         {"???", "1,500000", "2", "2,500000", "10"}},
    };
    return cases;
}

// Each case gets its own tree, so no map or label carries over to the next. The group numbers just
// outside the range, n_out and -1, must give null.
void check_labels(bool comma)
{
    for (const LabelCase &c : label_cases()) {
        Tree t;
        qz_map *m = c.make();
        t.use(c.field, m);
        const auto &want = comma ? c.comma_labels : c.c_labels;
        ASSERT_EQ(static_cast<size_t>(m->n_out), want.size());
        for (int32_t g = 0; g < m->n_out; ++g) {
            const char *got = qz_group_label(t.root, c.field, g);
            // Stops on null before the next line builds a std::string from the pointer, which
            // would be undefined behaviour.
            ASSERT_TRUE(got) << "kind " << m->kind << " group " << g;
            EXPECT_EQ(std::string(got), want[static_cast<size_t>(g)]) << "kind " << m->kind << " group " << g;
        }
        EXPECT_EQ(qz_group_label(t.root, c.field, m->n_out), nullptr);
        EXPECT_EQ(qz_group_label(t.root, c.field, -1), nullptr);
    }
}

TEST(GroupLabel, TableInTheCLocale)
{
    // The locale belongs to the whole process, so the test sets it instead of relying on what ran
    // before.
    std::setlocale(LC_NUMERIC, "C");
    check_labels(false);
}

// With a comma as decimal point the bounds are parted by a dash, as in "[1,500000 - 3]", where a
// comma separator would be ambiguous.
TEST_F(CommaLocale, LabelsTakeTheSeparatorAndDecimalComma)
{
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    check_labels(true);
    // Texts that are not reals do not change; blocks are binary.
    qz_value t{};
    t.type = V_TIME;
    t.payload.d = 0.5;
    char buf[QZ_VALUE_TEXT_MAX];
    EXPECT_STREQ(qz_value_format(buf, &t), "12:00:00");
    t.type = V_DOUBLE;
    t.payload.d = 12;
    EXPECT_STREQ(qz_value_format(buf, &t), "12");
    // Number recognition follows the active locale too: the comma form is accepted as a real and
    // the point form is not a number.
    EXPECT_EQ(qz_number_kind("1,5"), 2);
    EXPECT_EQ(qz_number_kind("1.5"), 0);
}

// More proportional groups than categories: a group whose next group
// starts at the same category closes with "]".
TEST(GroupLabel, ProportionalGroupSharingItsCategory)
{
    std::setlocale(LC_NUMERIC, "C");
    Tree t;
    // Two dates are spread over groups 1 to 4. Group 2 starts at the second date and so does group
    // 3, which makes both bounds of group 2 the same.
    t.use(2, qz_map_create_prop(3, 5));
    EXPECT_STREQ(qz_group_label(t.root, 2, 1), "[ 2000/01/01,  2000/02/01)");
    EXPECT_STREQ(qz_group_label(t.root, 2, 2), "[ 2000/02/01,  2000/02/01]");
}

TEST(LabelNext, RunsOfGroups)
{
    std::setlocale(LC_NUMERIC, "C");
    Tree t;
    t.use(0, cut_map(M_CUT_DOUBLE, {1, 5, 9, 12}));
    // The list ends at -1, and each call moves the cursor past the groups it used. Group 0 is
    // shown by itself, then 1, 2 and 3 are neighbours and merge into "[1,12]".
    const int32_t list[] = {0, 1, 2, 3, -1};
    const int32_t *cursor = list;
    qz_value out{};
    EXPECT_STREQ(qz_label_next(t.root, 0, &cursor, &out), "???");
    EXPECT_STREQ(qz_label_next(t.root, 0, &cursor, &out), "[1,12]");
    double low;
    // For an interval the out value carries two doubles: the low bound in its first bytes and the
    // high bound in the payload. Copying the bytes reads the low one without breaking aliasing
    // rules.
    std::memcpy(&low, &out, sizeof low);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(out.payload.d, 12);
    EXPECT_EQ(qz_label_next(t.root, 0, &cursor, &out), nullptr);

    // Group 2 is absent, so 1 and 3 do not join and come out as two labels.
    const int32_t gaps[] = {1, 3, -1};
    cursor = gaps;
    EXPECT_STREQ(qz_label_next(t.root, 0, &cursor, nullptr), "[1,5)");
    EXPECT_STREQ(qz_label_next(t.root, 0, &cursor, nullptr), "[9,12]");

    // Index cuts at the tree's precision.
    t.use(0, cut_map(M_INDEX_CUT_DOUBLE, {1, 2, 4}));
    const int32_t one[] = {1, -1};
    cursor = one;
    EXPECT_STREQ(qz_label_next_info(t.root, t.root->info, 0, &cursor, nullptr), "[1.50,2)");
    // The previous call used up the list, so the cursor goes back to its start.
    cursor = one;
    EXPECT_STREQ(qz_label_next(t.root, 0, &cursor, nullptr), "[1.500000,2)");

    // Group maps show one group at a time.
    const int32_t g[] = {1, 2, 2};
    t.use(1, qz_map_from_groups(g, 3));
    const int32_t both[] = {1, 2, -1};
    cursor = both;
    EXPECT_STREQ(qz_label_next(t.root, 1, &cursor, nullptr), "1");
    EXPECT_STREQ(qz_label_next(t.root, 1, &cursor, nullptr), "2");
    EXPECT_EQ(qz_label_next(t.root, 1, &cursor, nullptr), nullptr);
}

TEST(FieldNames, RenameAndGroupCounts)
{
    Tree t;
    EXPECT_STREQ(qz_field_name(t.root, 0), "real");
    EXPECT_EQ(qz_field_name(t.root, 3), nullptr);
    // A name used by another field is refused, while a field's own name succeeds without storing a
    // label. A real rename sets only the label, so the data field name stays "real".
    EXPECT_EQ(qz_field_rename(t.root, 0, "text"), -1); // another field has it
    EXPECT_EQ(qz_field_rename(t.root, 0, "real"), 0);  // its own name
    EXPECT_EQ(t.root->info->attrs[0]->label, nullptr);
    EXPECT_EQ(qz_field_rename(t.root, 0, "price"), 0);
    EXPECT_STREQ(qz_field_name(t.root, 0), "price");
    EXPECT_STREQ(qz_data_field_name(t.root, 0), "real");
    EXPECT_EQ(qz_field_rename(t.root, 0, nullptr), -1);
    EXPECT_EQ(qz_field_rename(t.root, 7, "x"), -1);
    EXPECT_STREQ(qz_field_value_label(t.root, 1, 2), "b");
    EXPECT_STREQ(qz_field_value_label(t.root, 0, 0), "???");

    qz_attr *a = t.root->info->attrs[1];
    // The shown count leaves out the groups before first_group: 5 - 1 = 4. A negative first_group
    // leaves out none, giving 5.
    a->ngroups = 5;
    a->first_group = 1;
    EXPECT_EQ(qz_field_first_group(t.root, 1), 1);
    EXPECT_EQ(qz_field_group_count(t.root, 1), 5);
    EXPECT_EQ(qz_field_shown_groups(t.root, 1), 4);
    a->first_group = -1;
    EXPECT_EQ(qz_field_shown_groups(t.root, 1), 5);
}

// A root split on field f into two children; the child of group 1 holds
// the given groups of the field's tree map.
qzt *split_root(Tree &t, int32_t f, const std::vector<int32_t> &to_child)
{
    // Entry i of to_child is the child that receives tree-map group i, so {1, 1, 1, 0} makes two
    // children. A 1 must occur in it, because child 1 is returned.
    qz_map *sm = qz_map_from_groups(to_child.data(), static_cast<int32_t>(to_child.size()));
    qz_split *sp = qz_split_create(f, sm);
    qzt *grown = qz_node_new(t.root, 1);
    grown->info = t.root->info;
    // The info moves to the new root. Clearing it here keeps the free of the old root below from
    // destroying it.
    t.root->info = nullptr;
    grown->splits[0] = sp;
    for (int32_t g = 0; g < sm->n_out; ++g) {
        qzt *c = qz_node_new(grown, 0);
        // The listing is handed only the node, so these links tell it which split and group lead
        // there.
        c->parent = grown;
        c->parent_split = 0;
        c->parent_group = g;
        sp->children[g] = c;
    }
    qz_node_free(t.root);
    // The Tree destructor now frees the grown tree, so the returned child is borrowed and must not
    // be freed by the caller.
    t.root = grown;
    return sp->children[1];
}

// The text is copied into the returned string before the local buffer goes away.
std::string text_of(const qz_value *v)
{
    char buf[QZ_VALUE_TEXT_MAX];
    return qz_value_format(buf, v);
}

TEST(ListNext, ValuesLeadingToANode)
{
    std::setlocale(LC_NUMERIC, "C");
    {
        Tree t;
        t.use(0, cut_map(M_CUT_DOUBLE, {1, 5, 9, 12}));
        // Tree-map groups 0, 1, 2 go to child 1 and group 3 to child 0.
        qzt *node = split_root(t, 0, {1, 1, 1, 0});
        // Null outputs start the listing and tell whether there is anything to list. Later calls
        // return 1 for a single value in low, 2 for a range open at high, 3 for a closed range and
        // 0 at the end. The caller frees the values it receives.
        EXPECT_EQ(qz_list_next(node, nullptr, nullptr), 1);
        qz_value *low, *high;
        EXPECT_EQ(qz_list_next(node, &low, &high), 1); // the missing category
        EXPECT_EQ(low->type, V_NONE);
        EXPECT_EQ(high, nullptr);
        qz_value_free(low);
        // Groups 1 and 2 are [1,5) and [5,9), which join. The value 9 starts group 3, which
        // belongs to the other child, so the high end is open.
        EXPECT_EQ(qz_list_next(node, &low, &high), 2); // [1, 9)
        EXPECT_EQ(text_of(low), "1");
        EXPECT_EQ(text_of(high), "9");
        qz_value_free(low);
        qz_value_free(high);
        EXPECT_EQ(qz_list_next(node, &low, &high), 0);
        EXPECT_EQ(qz_list_next(t.root, nullptr, nullptr), 0); // the root has no values
    }
    {
        Tree t;
        // Values are listed group by group, not in category order: group 1 holds a and c, group 2
        // holds b and d. The missing category is in group 0, which goes to child 0 and is not
        // listed.
        const int32_t g[] = {0, 1, 2, 1, 2};
        t.use(1, qz_map_from_groups(g, 5));
        qzt *node = split_root(t, 1, {0, 1, 1});
        ASSERT_EQ(qz_list_next(node, nullptr, nullptr), 1);
        std::vector<std::string> seen;
        qz_value *low, *high;
        while (qz_list_next(node, &low, &high) == 1) {
            seen.push_back(text_of(low));
            qz_value_free(low);
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"a", "c", "b", "d"}));
    }
    {
        Tree t;
        t.use(1, qz_map_create_prop(5, 3));
        qzt *node = split_root(t, 1, {0, 1, 1});
        ASSERT_EQ(qz_list_next(node, nullptr, nullptr), 1);
        qz_value *low, *high;
        EXPECT_EQ(qz_list_next(node, &low, &high), 3); // groups 1..2: [a, d]
        EXPECT_EQ(text_of(low), "a");
        EXPECT_EQ(text_of(high), "d");
        qz_value_free(low);
        qz_value_free(high);
    }
}

TEST(ListRange, ProportionalGroups)
{
    qz_array *cats = label_text_array({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
    // Eleven counts the ten texts plus the missing category, and six counts five groups plus group
    // 0. Groups 2 to 3 cover c to f, so the range is open at g, the start of group 4. A range
    // reaching group 5 has no next group and closes at j.
    qz_map *m = qz_map_create_prop(11, 6); // two categories per group
    struct Case {
        int32_t a, b;
        int result;
        const char *low, *high;
    } cases[] = {{1, 1, 2, "a", "c"}, {2, 3, 2, "c", "g"}, {5, 5, 3, "i", "j"}, {1, 5, 3, "a", "j"}};
    for (const Case &c : cases) {
        qz_value *low, *high;
        EXPECT_EQ(qz_list_range(m, cats, c.a, c.b, &low, &high), c.result);
        EXPECT_EQ(text_of(low), c.low);
        EXPECT_EQ(text_of(high), c.high);
        qz_value_free(low);
        qz_value_free(high);
    }
    // No Tree took over this map and array, so the test frees them itself.
    qz_map_free(m);
    qz_array_free(cats);
}

} // namespace
