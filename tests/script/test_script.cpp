// The test-script reader and the operation table: every line kept with its
// number and words, steps told from blank and comment lines, unreadable
// files refused, and rows found by name and word count.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "script.h"

namespace {

// Checks how script text becomes numbered steps and how a step's words select a row of an
// operation table. sc_write puts exact bytes into a temporary file for script_read; binary mode
// keeps line ends unchanged, and the stream closes before the path is returned, so the text is on
// disk by then. Other tests pass text or a single line directly, without a file. Output vectors
// often start with old content, to show that each call replaces it.
std::string sc_write(const std::string &name, const std::string &text)
{
    std::string path = testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

} // namespace

TEST(Script, ReadsEveryLineWithItsNumberAndWords)
{
    const std::string path = sc_write("sc_lines.qzs", "menu openFile\n\n# a comment\n  answer   yes  \nwait 200");
    std::vector<script_step> steps;
    ASSERT_EQ(script_read(path.c_str(), &steps), 0);
    struct row {
        int line;
        const char *text;
        std::vector<std::string> words;
        bool step;
    };
    // The text keeps its outer blanks while the words are split on runs of blanks. The comment
    // line has words yet is no step, so a word count alone can't tell steps apart. The last line
    // counts although no newline ends it.
    const row expected[] = {
        {1, "menu openFile", {"menu", "openFile"}, true},
        {2, "", {}, false},
        {3, "# a comment", {"#", "a", "comment"}, false},
        {4, "  answer   yes  ", {"answer", "yes"}, true},
        {5, "wait 200", {"wait", "200"}, true},
    };
    // The loop indexes expected by the size of steps, so a wrong size must stop the test here.
    ASSERT_EQ(steps.size(), std::size(expected));
    for (size_t i = 0; i < steps.size(); i++) {
        EXPECT_EQ(steps[i].line, expected[i].line);
        EXPECT_EQ(steps[i].text, expected[i].text);
        EXPECT_EQ(steps[i].words, expected[i].words);
        EXPECT_EQ(script_is_step(steps[i]), expected[i].step) << i;
    }
    std::remove(path.c_str());
}

TEST(Script, UnreadableFilesAreRefused)
{
    std::vector<script_step> steps{{1, "left over", {"left", "over"}}};
    EXPECT_EQ(script_read(nullptr, &steps), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(script_read("", &steps), -1);
    EXPECT_EQ(script_read((testing::TempDir() + "sc_no_such_file.qzs").c_str(), &steps), -1);
    EXPECT_EQ(errno, ENOENT);
    // On Linux a folder can be opened for reading and fails only at the read, so a successful open
    // is not enough.
    EXPECT_EQ(script_read(testing::TempDir().c_str(), &steps), -1); // a folder
    EXPECT_TRUE(steps.empty());
    const std::string empty = sc_write("sc_empty.qzs", "");
    // An empty file is a success with no steps, unlike the refusals above, which return -1.
    EXPECT_EQ(script_read(empty.c_str(), &steps), 0);
    EXPECT_TRUE(steps.empty());
    std::remove(empty.c_str());
}

TEST(Script, TheTableFindsARowByNameAndWordCount)
{
    using handler = int (*)(const std::vector<std::string> &);
    // The count includes the name and is a minimum: "wait 100" still matches the row with 1.
    // "menu" alone is too short for the row with 2 and falls to the row with 1, giving 3, while
    // script_named gives 2. Each handler returns its own number, which identifies the row found.
    static const script_op<handler> table[] = {
        {"wait", 1, [](const std::vector<std::string> &) { return 1; }},
        {"menu", 2, [](const std::vector<std::string> &) { return 2; }},
        {"menu", 1, [](const std::vector<std::string> &) { return 3; }},
    };
    struct row {
        std::vector<std::string> words;
        int result; // 0: no row
        int named;  // the first row of the name whatever the words, 0 none
    };
    const row cases[] = {
        {{"wait"}, 1, 1}, {{"wait", "100"}, 1, 1}, {{"menu", "open"}, 2, 2}, {{"menu"}, 3, 2},
        {{"click"}, 0, 0}, {{}, 0, 0},
    };
    for (const row &c : cases) {
        const script_op<handler> *op = script_find(table, c.words);
        EXPECT_EQ(op ? op->handler(c.words) : 0, c.result) << (c.words.empty() ? "" : c.words[0]);
        const script_op<handler> *named = script_named(table, c.words);
        EXPECT_EQ(named ? named->handler(c.words) : 0, c.named) << (c.words.empty() ? "" : c.words[0]);
    }
}

TEST(Script, QuotedWordsHoldBlanksAndEscapes)
{
    struct row {
        const char *line;
        int result;
        std::vector<std::string> words;
    };
    // A backslash escapes only inside quotes: the bare \x stays as written, while a quoted double
    // backslash becomes one. An empty pair of quotes gives an empty word, and a closing carriage
    // return is dropped. An unclosed quote returns -1 but keeps the words before it.
    const row cases[] = {
        {"answer 158 1 \"1001=a b\" 1002=\\x\r", 0, {"answer", "158", "1", "1001=a b", "1002=\\x"}},
        {"  screenshot \"C:\\\\shot.bmp\"", 0, {"screenshot", "C:\\shot.bmp"}},
        {"set 1 \"say \\\"hi\\\"\" \"\"", 0, {"set", "1", "say \"hi\"", ""}},
        {"\t \r", 0, {}},
        {"set 1001 \"open", -1, {"set", "1001"}},
    };
    for (const row &c : cases) {
        std::vector<std::string> words{"left over"};
        EXPECT_EQ(script_quoted_words(c.line, &words), c.result) << c.line;
        EXPECT_EQ(words, c.words) << c.line;
    }
}

TEST(Script, TextIsReadAsAFileIs)
{
    std::vector<script_step> steps;
    script_read_text("close\r\n\n# note\nwait 5", &steps);
    ASSERT_EQ(steps.size(), 4u);
    // The carriage return must not stick to the word, or "close" would match no row name.
    EXPECT_EQ(steps[0].words, std::vector<std::string>{"close"});
    EXPECT_FALSE(script_is_step(steps[1]));
    EXPECT_FALSE(script_is_step(steps[2]));
    EXPECT_EQ(steps[3].line, 4);
    script_read_text(nullptr, &steps);
    EXPECT_TRUE(steps.empty());
}
