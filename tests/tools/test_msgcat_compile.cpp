// Catalogue compiler: sources compiled and read back, and sources it must
// refuse. The compiler is run as the build runs it, from <build>/tools.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "msgcat.h"
#include "../scratch_dir.h"

namespace fs = std::filesystem;

namespace {

fs::path compiler()
{
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "msgcat_compile";
}

struct Compile : ::testing::Test {
    ScratchDir scratch{"msgcat_compile_"};
    fs::path dir;
    void SetUp() override
    {
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path();
        ASSERT_TRUE(fs::exists(compiler())) << compiler();
    }

    // Compiles the source text, with the overlays laid over it in order;
    // returns the compiler's exit status.
    int run(const std::string &source, const std::vector<std::string> &overlays = {})
    {
        std::ofstream(dir / "src.msg") << source;
        std::string cmd = "'" + compiler().string() + "' '" + (dir / "src.msg").string() + "'";
        for (size_t i = 0; i < overlays.size(); ++i) {
            const fs::path overlay = dir / ("overlay" + std::to_string(i) + ".msg");
            std::ofstream(overlay) << overlays[i];
            cmd += " '" + overlay.string() + "'";
        }
        cmd += " '" + (dir / "out.cat").string() + "' 2>/dev/null";
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(Compile, SourceReadBackThroughTheReader)
{
    ASSERT_EQ(run("# a comment\n"
                  "\n"
                  "1 1 v1\n"
                  "2 3 third\n"
                  "2 1 first with  two blanks \n"
                  "   3 2 \\tescaped\\n\n"
                  "3\t1\ttab separated\r\n"
                  "2 4 \n"),
              0);
    int key = msgcat_open((dir / "out.cat").c_str());
    ASSERT_GE(key, 0);
    EXPECT_EQ(msgcat_set_count(key), 3);
    EXPECT_EQ(msgcat_message_count(key, 2), 4);
    struct Case {
        uint32_t set, number;
        const char *want;
    } cases[] = {
        {1, 1, "v1"},
        {2, 1, "first with  two blanks "},
        {2, 2, "NONE"}, // a gap has no text
        {2, 3, "third"},
        {2, 4, ""},     // an empty text is a text
        {3, 1, "tab separated"},
        {3, 2, "\tescaped\n"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(msgcat_get(key, c.set, c.number, "NONE"), c.want) << c.set << "/" << c.number;
    msgcat_close(key);
}

TEST_F(Compile, BadSourcesAreRefused)
{
    const char *sources[] = {
        "1 1 once\n1 1 twice\n", // an id given twice
        "0 1 set zero\n",
        "1 0 number zero\n",
        "256 1 set too large\n",
        "1 16777216 number too large\n",
        "1 x not a number\n",
        "one line without numbers\n",
        "12text\n",
    };
    for (const char *source : sources) {
        fs::remove(dir / "out.cat");
        EXPECT_EQ(run(source), 1) << source;
        EXPECT_FALSE(fs::exists(dir / "out.cat")) << source;
    }
}

// A language's own texts laid over the English source: its texts replace
// or add, every text it leaves out stays; within one overlay an id is still
// given once.
TEST_F(Compile, OverlaysReplaceTheirTextsAndKeepTheRest)
{
    ASSERT_EQ(run("1 1 qz 1.0\n4 1 Chi-square\n4 8 Bonferroni\n5 2 Cross\n",
                  {"4 1 Chi-Quadrat\n4 9 neu\n", "4 8 Prozent\n"}),
              0);
    int key = msgcat_open((dir / "out.cat").c_str());
    ASSERT_GE(key, 0);
    struct Case {
        uint32_t set, number;
        const char *want;
    } cases[] = {
        {1, 1, "qz 1.0"},     // left out by both overlays
        {4, 1, "Chi-Quadrat"}, // replaced
        {4, 8, "Prozent"},    // replaced by the second overlay
        {4, 9, "neu"},        // added
        {5, 2, "Cross"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(msgcat_get(key, c.set, c.number, "NONE"), c.want) << c.set << "/" << c.number;
    msgcat_close(key);

    fs::remove(dir / "out.cat");
    EXPECT_EQ(run("4 1 Chi-square\n", {"4 1 one\n4 1 twice\n"}), 1);
    EXPECT_FALSE(fs::exists(dir / "out.cat"));
    EXPECT_EQ(run("4 1 Chi-square\n", {"4 x bad\n"}), 1);
    EXPECT_FALSE(fs::exists(dir / "out.cat"));
}

TEST_F(Compile, AnEmptySourceGivesACatalogueWithoutSets)
{
    ASSERT_EQ(run("# nothing\n"), 0);
    int key = msgcat_open((dir / "out.cat").c_str());
    ASSERT_GE(key, 0);
    EXPECT_EQ(msgcat_set_count(key), 0);
    msgcat_close(key);
}

} // namespace
