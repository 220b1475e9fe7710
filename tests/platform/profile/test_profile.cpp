// Profile strings over INI files: reads, writes, defaults, lists and
// malformed lines.
#include "profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>
#include "../../scratch_dir.h"

namespace {

// Checks the profile functions against a win.ini in a scratch folder of its own. SetUp points the
// PROFILE_ENV_VAR environment variable at that file, so calls without a file argument reach it,
// and TearDown removes the folder and the variable. A test puts raw text in place with write_file,
// calls the profile functions, then looks at single values through get or at the file's exact
// bytes through read_file. The variable belongs to the whole process, so tests sharing a process
// must run one after another.
class ProfileTest : public ::testing::Test {
protected:
    ScratchDir scratch{"profile_test_"};
    std::string dir;
    std::string file;

    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
        // folder; TearDown still runs.
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path();
        file = dir + "/win.ini";
        setenv(PROFILE_ENV_VAR, file.c_str(), 1);
    }
    void TearDown() override
    {
        EXPECT_TRUE(scratch.Remove());
        unsetenv(PROFILE_ENV_VAR);
    }
    void write_file(const std::string &text)
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before a profile call reads it. Opening it truncates, so earlier text is
        // replaced.
        std::ofstream(file) << text;
    }
    std::string read_file()
    {
        // A file that cannot be opened gives an empty string, not a failure.
        std::ifstream in(file);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string get(const char *section, const char *key, const char *deflt)
    {
        char buf[256];
        long n = profile_GetString(section, key, deflt, buf, sizeof buf);
        // The returned length must match the text in the buffer. This holds for single values
        // only: lists contain NUL bytes, so the list tests call profile_GetString directly.
        EXPECT_EQ(n, static_cast<long>(strlen(buf)));
        return buf;
    }
};

// Several tests share this text. Changing a section or key name also changes the exact lists and
// byte counts expected in ListsSectionsAndKeys and the full file text in
// WritesAndRewritesKeepingOtherLines.
const char *kSample =
    "; settings of the workbench\n"
    "[Halcyra]\n"
    "Log File = /tmp/hc.log\n"
    "TimeLog=\n"
    "SocketTimeout=120\n"
    "this line is malformed\n"
    "Quoted=\"  padded  \"\n"
    "[Other]\n"
    "key=other value\n";

TEST_F(ProfileTest, ReadsValuesAndDefaults)
{
    write_file(kSample);
    struct Case {
        const char *section, *key, *deflt, *expect;
    } cases[] = {
        {"Halcyra", "Log File", "", "/tmp/hc.log"},  // blanks around = dropped
        {"halcyra", "log file", "", "/tmp/hc.log"},  // names ignore case
        {"Halcyra", "TimeLog", "x", ""},             // present but empty: not the default
        {"Halcyra", "BXLog", "dflt", "dflt"},        // missing key: default
        {"Halcyra", "BXLog", nullptr, ""},           // null default: empty
        {"Nowhere", "key", "d", "d"},                // missing section
        {"Halcyra", "Quoted", "", "  padded  "},     // one pair of quotes removed
        {"Other", "key", "", "other value"},
        {"Halcyra", "key", "none", "none"},          // keys belong to their section
        {"Halcyra", "this line is malformed", "d", "d"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(get(c.section, c.key, c.deflt), c.expect) << c.section << "/" << c.key;
}

TEST_F(ProfileTest, ReadsIntegers)
{
    // The default is for a missing key only: "abc" and the empty value both give 0 despite
    // defaults of 5 and 9, and "42xyz" gives its leading digits, 42.
    write_file("[S]\na=120\nb=-7\nc=abc\nd=42xyz\ne=\n");
    struct Case {
        const char *key;
        long deflt, expect;
    } cases[] = {{"a", 300, 120}, {"b", 0, -7}, {"c", 5, 0}, {"d", 0, 42}, {"e", 9, 0}, {"missing", 300, 300}};
    for (const Case &c : cases) EXPECT_EQ(profile_GetInt("S", c.key, c.deflt), c.expect) << c.key;
}

TEST_F(ProfileTest, MissingFileGivesDefaults)
{
    // Nothing has written win.ini at this point; SetUp only names it, so both reads run against a
    // path that does not exist.
    EXPECT_EQ(get("Halcyra", "Log File", "none"), "none");
    EXPECT_EQ(profile_GetInt("Halcyra", "SocketTimeout", 300), 300);
}

TEST_F(ProfileTest, WritesAndRewritesKeepingOtherLines)
{
    write_file(kSample);
    // The replaced line stays where it was but takes the caller's spelling of the key, as the file
    // text below shows.
    ASSERT_EQ(profile_WriteString("Halcyra", "socketTIMEOUT", "60"), 0);  // replaces
    ASSERT_EQ(profile_WriteString("Halcyra", "BXLog", "/tmp/bx.log"), 0); // appends in section
    ASSERT_EQ(profile_WriteString("New", "k", "v"), 0);                   // new section
    // A null value deletes the line but leaves the [Other] header, which the null key further down
    // then removes.
    ASSERT_EQ(profile_WriteString("Other", "key", nullptr), 0);           // removes key
    // Comparing the whole file shows that untouched lines survive byte for byte, including the
    // comment, the malformed line and the blanks around the first "=".
    EXPECT_EQ(read_file(),
              "; settings of the workbench\n"
              "[Halcyra]\n"
              "Log File = /tmp/hc.log\n"
              "TimeLog=\n"
              "socketTIMEOUT=60\n"
              "this line is malformed\n"
              "Quoted=\"  padded  \"\n"
              "BXLog=/tmp/bx.log\n"
              "[Other]\n"
              "[New]\n"
              "k=v\n");
    EXPECT_EQ(profile_GetInt("Halcyra", "SocketTimeout", 300), 60);
    ASSERT_EQ(profile_WriteString("Other", nullptr, nullptr), 0); // removes section
    EXPECT_EQ(get("Other", "key", "gone"), "gone");
    EXPECT_EQ(read_file().find("[Other]"), std::string::npos);
}

TEST_F(ProfileTest, WriteCreatesFileAndFolders)
{
    std::string nested = dir + "/a/b/win.ini";
    // The variable is read again by later calls, so changing it in mid-test redirects them.
    // Neither a nor b exists yet, and the write has to create both.
    setenv(PROFILE_ENV_VAR, nested.c_str(), 1);
    ASSERT_EQ(profile_WriteString("Halcyra", "Log File", "/x"), 0);
    EXPECT_EQ(get("Halcyra", "Log File", ""), "/x");
    EXPECT_EQ(access(nested.c_str(), R_OK), 0);
}

TEST_F(ProfileTest, RefusesBadWrites)
{
    EXPECT_EQ(profile_WriteString(nullptr, "k", "v"), -1);
    // A line break in the value would split one entry into two lines, and in the next case a "]"
    // would end the section header early.
    EXPECT_EQ(profile_WriteString("S", "k", "two\nlines"), -1);
    EXPECT_EQ(profile_WriteString("S]", "k", "v"), -1);
    EXPECT_EQ(profile_WritePrivateString("S", "k", "v", nullptr), -1);
}

TEST_F(ProfileTest, ListsSectionsAndKeys)
{
    write_file(kSample);
    char buf[128];
    long n = profile_GetString(nullptr, nullptr, nullptr, buf, sizeof buf);
    // The count covers each name with its NUL but not the closing one: 7+1 for Halcyra and 5+1 for
    // Other give 14, so n + 1 takes in the final NUL, 15 bytes in all.
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n) + 1), std::string("Halcyra\0Other\0\0", 15));
    n = profile_GetString("Halcyra", nullptr, nullptr, buf, sizeof buf);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n) + 1),
              std::string("Log File\0TimeLog\0SocketTimeout\0Quoted\0\0", 39));
    // A small buffer cuts the list and still ends it with two NULs.
    char small[8];
    // Of 8 bytes two go to the closing NULs, leaving 6 for text, and the count is 6. Here it
    // leaves out both NULs, unlike the count of a complete list.
    n = profile_GetString("Halcyra", nullptr, nullptr, small, sizeof small);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(std::string(small, 8), std::string("Log Fi\0\0", 8));
}

// A line is read up to its first NUL byte: a name never holds one, so no
// line can pose as a shorter name, and lookups, lists and writes agree.
TEST_F(ProfileTest, ALineEndsAtItsFirstNulByte)
{
    // The explicit length of 55 is needed because construction from a plain C string would stop at
    // the first NUL. It must be updated whenever the text changes.
    const std::string text("[S]\nAlpha=1\nAl\0pha=2\nBeta\0Gamma=3\nKey=va\0lue\n[T\0x]\nk=4\n", 55);
    write_file(text);
    EXPECT_EQ(get("S", "Alpha", "-"), "1");
    EXPECT_EQ(get("S", "Al", "-"), "-");
    EXPECT_EQ(get("S", "Beta", "-"), "-");
    EXPECT_EQ(get("S", "Key", "-"), "va");
    // Cut at its NUL, "[T" has no closing bracket and opens no section, so k=4 still belongs to S
    // and shows up in that section's key list below.
    EXPECT_EQ(get("T", "k", "-"), "-");
    char buf[128];
    long n = profile_GetString(nullptr, nullptr, nullptr, buf, sizeof buf);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n) + 1), std::string("S\0\0", 3));
    n = profile_GetString("S", nullptr, nullptr, buf, sizeof buf);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n) + 1), std::string("Alpha\0Key\0k\0\0", 13));
    // Writing the short name adds its own entry; the line with the NUL stays.
    ASSERT_EQ(profile_WriteString("S", "Al", "5"), 0);
    EXPECT_EQ(get("S", "Al", "-"), "5");
    EXPECT_EQ(get("S", "Alpha", "-"), "1");
    EXPECT_NE(read_file().find(std::string("Al\0pha=2\n", 9)), std::string::npos);
}

TEST_F(ProfileTest, PrivateFilesAreSeparate)
{
    std::string priv = dir + "/Halcyra.ini";
    ASSERT_EQ(profile_WritePrivateString("Recent File List", "File1", "/s/a.hcs", priv.c_str()), 0);
    char buf[64];
    profile_GetPrivateString("Recent File List", "File1", "", buf, sizeof buf, priv.c_str());
    EXPECT_STREQ(buf, "/s/a.hcs");
    // The same lookup through the environment's file finds nothing, so the private write did not
    // leak into win.ini.
    EXPECT_EQ(get("Recent File List", "File1", "no"), "no");
    EXPECT_EQ(profile_GetPrivateInt("Recent File List", "File2", 4, priv.c_str()), 4);
}

TEST_F(ProfileTest, TruncatesLongValues)
{
    write_file("[S]\nk=abcdefghij\n");
    char buf[5];
    // Five bytes hold four characters and the NUL; the result is the length stored, not the full
    // length of 10.
    EXPECT_EQ(profile_GetString("S", "k", "", buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "abcd");
}

TEST_F(ProfileTest, DefaultPathIsPerUser)
{
    // With the override gone the path is built from HOME; setting it again below takes precedence.
    unsetenv(PROFILE_ENV_VAR);
    setenv("HOME", "/home/someone", 1);
    char buf[256];
    ASSERT_GT(profile_Path(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "/home/someone/.config/halcyra/win.ini");
    setenv(PROFILE_ENV_VAR, "/etc/x.ini", 1);
    profile_Path(buf, sizeof buf);
    EXPECT_STREQ(buf, "/etc/x.ini");
    // A path that does not fit is an error, unlike a value, which is cut short.
    EXPECT_EQ(profile_Path(buf, 3), -1);
}

} // namespace
