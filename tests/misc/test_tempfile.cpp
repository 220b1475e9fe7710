// Tests of the temporary directory, names and register.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <sys/stat.h>

#include "massert.h"
#include "misc_test_util.h"
#include "tempfile.h"

namespace {

// Checks the choice of the temporary directory, the making of unique file names and the register
// of files to delete later. The tests point the environment variables at folders of their own
// scratch directory, so that the resulting paths can be compared. The nines of a name pattern
// become digits, and the file is created along with the name, which keeps a later call from
// handing out the same one. This counter is raised by a massert hook.
int assertions = 0;
void count_assertion(const char *, const char *, int)
{
    ++assertions;
}

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

} // namespace

TEST(Tempfile, DirectoryFallbacks)
{
    MiscScratchDir s;
    std::string a = s.dir("a"), b = s.dir("b"), c = s.dir("c"), missing = s.sub("missing");
    std::string file = s.file("plain");
    using O = std::optional<std::string>;
    // The variables are tried in the order TEMP, TMPDIR, TMP, and the first that names an existing
    // directory wins; an empty value is passed over like a missing folder.
    struct Case {
        O temp, tmpdir, tmp;
        std::string want;
    } cases[] = {
        {a, b, c, a},
        {missing, b, c, b},
        {missing, std::nullopt, c, c},     // TEMP names a missing directory: TMP
        {std::nullopt, missing, c, c},
        {file, file, c, c},                // a plain file is no directory
        {std::string(""), std::nullopt, c, c},
        // None usable: the system's temporary folder (the working folder
        // only when that is not usable either).
        {missing, missing, missing, "/tmp"},
        {std::nullopt, std::nullopt, std::nullopt, "/tmp"},
    };
    for (const auto &k : cases) {
        ScopedEnv e1("TEMP", k.temp), e2("TMPDIR", k.tmpdir), e3("TMP", k.tmp);
        EXPECT_EQ(std::string(tmp_dir()), k.want);
    }
}

TEST(Tempfile, NamesKeepShapeAndAreCreatedExclusively)
{
    MiscScratchDir s;
    // TEMP names a missing folder, so the names must land in the folder of TMP, as the pattern
    // below expects.
    ScopedEnv e1("TEMP", s.sub("missing")), e2("TMPDIR", std::nullopt), e3("TMP", s.path.string());
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        char *name = tmp_name_alloc("99999999.qzd");
        ASSERT_NE(name, nullptr);
        std::string n = name;
        EXPECT_TRUE(std::regex_match(n, std::regex(s.path.string() + "/[0-9]{8}\\.qzd"))) << n;
        struct stat st;
        ASSERT_EQ(stat(name, &st), 0) << "the name's file is made";
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
        EXPECT_TRUE(seen.insert(n).second) << "names differ";
        std::free(name);
    }
    char dest[TMP_NAME_SIZE];
    // A null pattern gives eight digits and no extension.
    const char *made = tmp_name_make(dest, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(dest, made);
    EXPECT_TRUE(std::regex_match(std::string(made), std::regex(".*/[0-9]{8}")));
    // Only the nines change.
    const char *slp = tmp_name_make(nullptr, "x9y9.slp");
    ASSERT_NE(slp, nullptr);
    EXPECT_TRUE(std::regex_match(std::string(slp), std::regex(".*/x[0-9]y[0-9]\\.slp")));
}

TEST(Tempfile, TakenNamesAreNeverHandedOut)
{
    MiscScratchDir s;
    ScopedEnv e1("TEMP", s.path.string());
    // Takes nine of the ten names "a9.x" can become and leaves a6.x as the one possible answer.
    for (int d = 0; d < 10; ++d)
        if (d != 6)
            s.file("a" + std::to_string(d) + ".x", "keep");
    const char *name = tmp_name_make(nullptr, "a9.x");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name), s.sub("a6.x"));
    // Now every name of the shape is taken.
    errno = 0;
    // The first call created a6.x itself, so no digit is left to try.
    EXPECT_EQ(tmp_name_make(nullptr, "a9.x"), nullptr);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(tmp_name_alloc("a9.x"), nullptr);
}

TEST(Tempfile, Errors)
{
    MiscScratchDir s;
    assertions = 0;
    // The counting hook replaces the current one just for this call; the old one is put back
    // before the count is checked.
    massert_hook_fn old = massert_set_hook(count_assertion);
    errno = 0;
    EXPECT_EQ(tmp_name_make(nullptr, "no-nines.qzd"), nullptr);
    EXPECT_EQ(errno, EINVAL);
    massert_set_hook(old);
    EXPECT_EQ(assertions, 1);

    // A temporary directory whose path leaves no room for the name.
    std::string deep = s.path.string();
    // Adds 61 characters a step until the path has at least 520. Each folder name stays at 60,
    // below the usual limit for a single name, so the folders can still be made.
    while (deep.size() < 520)
        deep += "/" + std::string(60, 'd');
    std::filesystem::create_directories(deep);
    ScopedEnv e1("TEMP", deep);
    errno = 0;
    EXPECT_EQ(tmp_name_make(nullptr, "99999999.qzd"), nullptr);
    EXPECT_EQ(errno, ENAMETOOLONG);
}

TEST(Tempfile, RegisteredFilesAreDeleted)
{
    MiscScratchDir s;
    ScopedEnv e1("TEMP", s.path.string());
    char *a = tmp_name_register("99999999.qzd");
    char *b = tmp_name_register("99999999.slp");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Copied before the deletion, since a and b point to freed memory after it.
    std::string sa = a, sb = b;
    EXPECT_TRUE(exists(sa));
    EXPECT_TRUE(exists(sb));
    tmp_delete_all(); // frees the names too
    EXPECT_FALSE(exists(sa));
    EXPECT_FALSE(exists(sb));
    tmp_delete_all(); // an empty register: nothing
}
