// Tests of the example analyses: the committed files give the CRCs of the
// tables and are what the generator writes; the tables by language; the
// file check (missing passes, short or replaced fails); the generated pairs
// open as trees with their target.
#include "examples.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "qz_data.h"
#include "qz_node.h"
#include "qz_tree.h"
#include "../scratch_dir.h"
#include "../support/files.h"

namespace {

// Checks the example analyses from four sides: table CRCs against the committed files, generator
// output against the same files byte for byte, the file check on good and bad input, and the tree
// engine opening each pair. Committed files are only read, through the path built here; tests that
// write do so in a scratch directory of their own.
std::string committed(const std::string &file)
{
    return std::string(UI_EXAMPLES_DIR) + "/" + file;
}

// path is initialised from made, so made has to be declared first.
struct examples_dir {
    ScratchDir made{"ui_examples_"};
    std::string path{made.path()};
};

TEST(Examples, CommittedFilesMatchTheTable)
{
    for (const char *language : {"en", "es", "it"}) {
        const example_entry *t = example_table(language);
        int n = 0;
        // A null name ends the table; n counts the entries for the check after the loop.
        for (const example_entry *e = t; e->name; e++, n++) {
            uint32_t tree = 0, data = 0;
            ASSERT_TRUE(example_file_crc(committed(std::string(e->name) + ".qzt").c_str(), &tree)) << e->name;
            ASSERT_TRUE(example_file_crc(committed(std::string(e->name) + ".qzd").c_str(), &data)) << e->name;
            EXPECT_EQ(tree, e->tree_crc) << e->name;
            EXPECT_EQ(data, e->data_crc) << e->name;
        }
        EXPECT_EQ(n, 4);
        EXPECT_STREQ(t[1].name, "bpress");
    }
}

TEST(Examples, GeneratorWritesTheCommittedFiles)
{
    examples_dir dir;
    ASSERT_FALSE(dir.path.empty());
    for (const std::string &name : example_generated_names()) {
        ASSERT_EQ(example_generate(dir.path.c_str(), name.c_str()), 0) << name;
        for (const char *ext : {".qzt", ".qzd"}) {
            std::string made = test_support::file_bytes(dir.path + "/" + name + ext);
            // Two empty reads would compare equal below, so an empty result is ruled out first.
            EXPECT_FALSE(made.empty());
            // A plain == inside EXPECT_TRUE keeps the binary contents out of the failure message.
            EXPECT_TRUE(made == test_support::file_bytes(committed(name + ext))) << name << ext;
        }
    }
    EXPECT_EQ(example_generate(dir.path.c_str(), "nosuch"), EINVAL);
}

TEST(Examples, TablesByLanguage)
{
    EXPECT_STREQ(example_table("de")[1].name, "bltdruck");
    EXPECT_STREQ(example_table("fr")[3].name, "comptel");
    EXPECT_STREQ(example_table("ja")[4].name, "telco");
    EXPECT_STREQ(example_table("ch")[1].name, "bpressc");
    EXPECT_STREQ(example_table("zh")[1].name, "bpresst");
    // Compares pointers: without a language the caller gets the very same table as for "es", not a
    // copy.
    EXPECT_EQ(example_table(nullptr), example_table("es"));
    EXPECT_NE(example_find(example_table("es"), "telco"), nullptr);
    EXPECT_EQ(example_find(example_table("es"), "telde"), nullptr);
}

TEST(Examples, FileCheck)
{
    examples_dir dir;
    const example_entry *bank = example_find(example_table(nullptr), "bank");
    ASSERT_NE(bank, nullptr);
    // A missing file passes the check, so a true result does not show that the file exists.
    EXPECT_TRUE(example_file_ok((dir.path + "/missing.qzd").c_str(), bank->data_crc));
    EXPECT_TRUE(example_file_ok(committed("bank.qzd").c_str(), bank->data_crc));
    // Another data file under the name fails, and so does a short file.
    EXPECT_FALSE(example_file_ok(committed("telco.qzd").c_str(), bank->data_crc));
    std::string shorter = dir.path + "/short.qzd";
    // The temporary stream is closed at the end of this statement, so the 1000 bytes are on disk
    // before the check reads them.
    std::ofstream(shorter) << test_support::file_bytes(committed("bank.qzd")).substr(0, 1000);
    EXPECT_FALSE(example_file_ok(shorter.c_str(), bank->data_crc));
}

TEST(Examples, PairsOpenWithTheirTarget)
{
    struct row {
        const char *name;
        const char *target;
        long records;
    } rows[] = {{"bank", "default", 2000}, {"bpress", "pressure", 1500}, {"c_claims", "claim", 3000}, {"telco", "churn", 3000}};
    for (const row &r : rows) {
        qzt *tree = nullptr;
        ASSERT_EQ(qz_tree_open(-1, committed(std::string(r.name) + ".qzt").c_str(), &tree), 0) << r.name;
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(qz_dataset_nrec(qz_tree_data(tree)), r.records);
        // Has to stop the test on failure, because the target is used as a field index in the next
        // line.
        ASSERT_GE(qz_tree_target(tree), 0);
        EXPECT_STREQ(qz_dataset_field_name(qz_tree_data(tree), qz_tree_target(tree)), r.target);
        qz_tree_close(tree);
    }
}

} // namespace
