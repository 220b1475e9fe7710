// Language selection, catalogue search with the English fallback, lookups
// through the cache, version checks and the error texts.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <unistd.h>

#include "dir.h"
#include "internat.h"
#include "massert.h"
#include "msgcat.h"
#include "strerr.h"
#include "../scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Runs body in a child process (the language is chosen once per process).
void in_child(const std::function<void()> &body)
{
    // The body runs in a separate process, so the language, environment and home directory it sets
    // are gone afterwards and the next case starts afresh. Failed expectations in the child do not
    // reach the parent by themselves, so they are turned into exit code 1, which the parent
    // reports as a failure. The explicit flush is needed because _exit does not write out buffered
    // output.
    EXPECT_EXIT(
        {
            body();
            std::fflush(stdout);
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

struct LanguageCase {
    const char *qmlang, *lang; // environment (nullptr: unset)
    const char *arg, *encoding;
    // A fallback with a warning still counts as success, 1. A refused argument gives 0 and leaves
    // language and encoding at -1, not chosen.
    int result, language, enc;
    const char *printed;
};

TEST(InternatLanguage, SelectionTable)
{
    // The rows show the order of precedence: the argument wins over QMLANG, and QMLANG over LANG.
    // An unknown name in the environment falls back to English with a warning, but an unknown
    // argument is refused. A name such as "JA_JP.SJIS" selects the encoding too, and "zh" without
    // one gets Big5.
    const LanguageCase cases[] = {
        {nullptr, "de_DE", nullptr, nullptr, 1, INTERNAT_DE, INTERNAT_ENC_ASCII, ""},
        {nullptr, "C", nullptr, nullptr, 1, INTERNAT_EN, INTERNAT_ENC_ASCII, ""},
        {nullptr, "POSIX", nullptr, nullptr, 1, INTERNAT_EN, INTERNAT_ENC_ASCII, ""},
        {nullptr, "xx", nullptr, nullptr, 1, INTERNAT_EN, INTERNAT_ENC_ASCII,
         "Warning!!! Did not recognise language xx.  Fell back to en\n"},
        {"fr", "de_DE", nullptr, nullptr, 1, INTERNAT_FR, INTERNAT_ENC_ASCII, ""},
        {nullptr, nullptr, nullptr, nullptr, 1, INTERNAT_EN, INTERNAT_ENC_ASCII, ""},
        {nullptr, "E", nullptr, nullptr, 1, INTERNAT_EN, INTERNAT_ENC_ASCII, ""},
        {"_ge", nullptr, nullptr, nullptr, 1, INTERNAT_DE, INTERNAT_ENC_ASCII, ""},
        {nullptr, "JA_JP.SJIS", nullptr, nullptr, 1, INTERNAT_JA, INTERNAT_ENC_SJIS, ""},
        {nullptr, "de_DE", "zh", nullptr, 1, INTERNAT_ZH, INTERNAT_ENC_BIG5, ""},
        {nullptr, nullptr, "ch", nullptr, 1, INTERNAT_CH, INTERNAT_ENC_GB2312, ""},
        {nullptr, nullptr, "ja", "euc", 1, INTERNAT_JA, INTERNAT_ENC_EUC, ""},
        {nullptr, nullptr, "it", "klingon", 1, INTERNAT_IT, INTERNAT_ENC_ASCII,
         "Warning!!! Did not recognise encoding klingon.  Fell back to ascii\n"},
        {nullptr, "de_DE", "fra", nullptr, 0, -1, -1, "Invalid language: fra\n"},
    };
    for (const LanguageCase &c : cases) {
        in_child([&] {
            // Unsetting matters as much as setting, since the child inherits the environment the
            // tests were started in.
            c.qmlang ? setenv("QMLANG", c.qmlang, 1) : unsetenv("QMLANG");
            c.lang ? setenv("LANG", c.lang, 1) : unsetenv("LANG");
            ::testing::internal::CaptureStdout();
            int result = internat_set_language(c.arg, c.encoding);
            // The capture ends before the expectations, because their failure messages go to
            // stdout too and would otherwise be swallowed.
            std::string printed = ::testing::internal::GetCapturedStdout();
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(internat_language(), c.language);
            EXPECT_EQ(internat_encoding(), c.enc);
            EXPECT_EQ(printed, c.printed);
        });
    }
}

TEST(InternatLanguage, TheFirstChoiceStays)
{
    in_child([] {
        EXPECT_EQ(internat_set_language("de", nullptr), 1);
        // The second call reports success, but neither "fr" nor "euc" takes effect.
        EXPECT_EQ(internat_set_language("fr", "euc"), 1);
        EXPECT_EQ(internat_language(), INTERNAT_DE);
        EXPECT_STREQ(internat_language_code(), "de");
        EXPECT_EQ(internat_encoding(), INTERNAT_ENC_ASCII);
        EXPECT_STREQ(internat_encoding_name(internat_encoding()), "ascii");
    });
}

TEST(InternatLanguage, OpeningBeforeChoosingIsASequenceError)
{
    in_child([] {
        // Static because the hook is a lambda without captures and can reach no ordinary local
        // variable.
        static int reported = 0;
        massert_set_hook([](const char *, const char *, int) { ++reported; });
        ::testing::internal::CaptureStdout();
        // The open call stops at its own error, #2. Had it gone on to search for the file, error
        // #1 would be printed twice and the count would be 3.
        EXPECT_EQ(internat_open("qze"), nullptr);
        EXPECT_EQ(internat_find_file("qze_en.cat"), nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "Initialization sequence error #2\nInitialization sequence error #1\n");
        EXPECT_EQ(reported, 2);
        EXPECT_EQ(internat_language(), -1);
        EXPECT_STREQ(internat_language_code(), "");
    });
}

// A temporary home directory with catalogue files under lib/.
struct TempHome {
    // Must stay before dir, because members are initialised in the order of their declaration and
    // dir takes its path from here.
    ScratchDir made{"internat_"};
    fs::path dir{made.path()};
    // Writes a catalogue with a single set, so its first text has the id 0x01000001, and returns
    // the full path. It checks with EXPECT because the ASSERT macros cannot be used in a function
    // that returns a value.
    std::string put(const std::string &relative, const char *const *texts, uint32_t count)
    {
        fs::path p = dir / relative;
        fs::create_directories(p.parent_path());
        msgcat_text_set sets[] = {{count, texts}};
        EXPECT_EQ(msgcat_write(p.c_str(), 1, sets), 0);
        return p.string();
    }
};

TEST(InternatFind, AnotherLanguageFallsBackToTheEnglishDirectory)
{
    TempHome home;
    const char *texts[] = {"v"};
    // The German catalogue lies only in the English directory and the French one only in its own.
    // With German chosen, the first is reached through the fallback, while the second is in
    // neither directory searched.
    std::string en = home.put("lib/en/qz_de.cat", texts, 1);
    std::string fr = home.put("lib/fr/qz_fr.cat", texts, 1);
    in_child([&] {
        home_dir_set(home.dir.c_str());
        internat_set_language("de", nullptr);
        char *path = internat_find_file("qz_de.cat");
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(std::string(path), en);
        // The path is allocated for the caller, who has to free it.
        std::free(path);
        EXPECT_EQ(internat_find_file("qz_fr.cat"), nullptr);
        // The file name is made from the catalogue name and the language code, here "qz_de.cat".
        msgfile *mf = internat_open("qz");
        ASSERT_NE(mf, nullptr);
        EXPECT_STREQ(internat_get(mf, 0x01000001), "v");
        internat_close_all();
    });
    in_child([&] {
        home_dir_set(home.dir.c_str());
        internat_set_language("en", nullptr);
        char *path = internat_find_file("qz_de.cat");
        // The directory decides, not the file name: "qz_de.cat" is found because it lies under
        // lib/en.
        EXPECT_EQ(path ? std::string(path) : "", en);
        std::free(path);
        EXPECT_EQ(internat_find_file("qz_fr.cat"), nullptr); // English has no fallback
        EXPECT_EQ(internat_open("qz"), nullptr); // no lib/en/qz_en.cat
    });
}

// In-process tests: English, the build's home directory (the directory
// above the test program's) and its compiled catalogues.
struct InternatTest : ::testing::Test {
    static void SetUpTestSuite()
    {
        // A home directory that is already set is kept. Otherwise null makes it come from the
        // environment or the program's path.
        if (!*home_dir())
            home_dir_set(nullptr);
        // The choice lasts for the whole process, so it is made once for the suite, and by
        // argument so that LANG and QMLANG cannot change it.
        internat_set_language("en", nullptr);
    }
    // Closes the message files after each test, so that no cached text or shared file carries over
    // and tests need not close their own.
    void TearDown() override { internat_close_all(); }
};

// One lookup and its expected text (nullptr: no text).
struct LookupCase {
    msgfile *mf;
    // The top byte is the set and the rest the number of the text, so 0x02000018 is text 24 of set
    // 2. Set 0 stands for the built-in texts.
    uint32_t id;
    const char *want;
};

void expect_lookups(std::initializer_list<LookupCase> cases)
{
    for (const LookupCase &c : cases) {
        const char *got = internat_get(c.mf, c.id);
        // The two outcomes are checked apart, so a missing text is not confused with one that
        // exists but holds no characters.
        if (c.want)
            EXPECT_STREQ(got, c.want) << std::hex << c.id;
        else
            EXPECT_EQ(got, nullptr) << std::hex << c.id;
    }
}

TEST_F(InternatTest, KnownIdsOfEveryCatalogue)
{
    msgfile *qze = internat_open("qze");
    msgfile *com = internat_open("com");
    msgfile *qz = internat_open("qz");
    msgfile *grx = internat_open("grx");
    // A failed open would otherwise show up only as a row of missing texts below.
    for (msgfile *mf : {qze, com, qz, grx})
        ASSERT_NE(mf, nullptr);
    // The boundary rows fix the ranges: 0x02000025 is text 37, the last of its set, and 0x02000026
    // gives null. Numbers start at 1, and the built-in texts end at 104. Those need an open
    // message file but not its content, and a null file gives no text.
    expect_lookups({
        {qze, 0x03000008, "The data file header is not valid."},
        {qze, 0x03000006, "Cannot open or create tree file %s."},
        {qze, 0x02000003, "%d%% done."},
        {qze, 0x0200001A, "[%d] %s started, processor time %ld s, %s"},
        {com, 0x0200000C, "Operation cancelled"},
        {com, 0x02000018, "Out of memory"},
        {com, 0x02000025, "Invalid cross-device link"},
        {com, 0x02000026, nullptr}, // past the set
        {com, 0x09000001, nullptr}, // no such set
        {com, 0x02000000, nullptr}, // number 0
        {com, 5, "optionMenu"},     // built-in texts need no file
        {com, 4, " "},
        {com, 50, "  "},
        {com, 1, "frm_algorithm"},
        {com, 104, "txt_max"},
        {com, 105, nullptr},
        {nullptr, 0x03000008, nullptr},
        {qz, 0x01000001, "qz 1.0"},
        {qz, 0x2a000106, "Open..."},        // File/Open label
        {qz, 0x2a00001e, "O"},              // its mnemonic
        {qz, 0x29000055, "OK"},
        {qz, 0x29000006, "Cancel"},
        {qz, 0x290000ce, "Yes"},
        {qz, 0x29000051, "No"},
        {qz, 0x2300000d, "No\nYes"},       // choices, one per line
        {qz, 0x2b00000e, "\tall records\n"}, // escapes of the source
        {qz, 0x24000042, "Out of memory"},
        {grx, 0x01000001, "grx 1.0"},
        {grx, 0x02000069, "Chart"},
        {grx, 0x0200006c, "File"},
        {grx, 0x02000027, "F"},
    });
}

TEST_F(InternatTest, ATextIsReadFromTheFileOnce)
{
    TempHome home;
    const char *texts[] = {"before"};
    std::string path = home.put("lib/en/once_en.cat", texts, 1);
    // Opening a catalogue needs the temporary home only for the search, so the real one is saved
    // here and put back right after the open. This comes before the assertion, which could leave
    // the test early and strand later tests in a directory without their catalogues.
    std::string saved = home_dir();
    home_dir_set(home.dir.c_str());
    msgfile *mf = internat_open("once");
    home_dir_set(saved.c_str());
    ASSERT_NE(mf, nullptr);
    // The first lookup reads the text from the file, so it must happen before the file is changed.
    const char *first = internat_get(mf, 0x01000001);
    EXPECT_STREQ(first, "before");

    // Rewrite the text in place: a second lookup must not see it.
    FILE *f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    // The only text ends the file and takes 7 bytes, six characters and a zero. "after!" also has
    // six characters, so it covers "before" exactly and leaves the zero in place.
    std::fseek(f, -7, SEEK_END);
    std::fputs("after!", f);
    std::fclose(f);
    // The same pointer shows that the second lookup returned the kept text and did not read it
    // again.
    EXPECT_EQ(internat_get(mf, 0x01000001), first);
    EXPECT_STREQ(internat_get(mf, 0x01000001), "before");
}

TEST_F(InternatTest, MissingWrongMagicAndTruncatedCatalogues)
{
    TempHome home;
    const char *texts[] = {"a text"};
    std::string bad_magic = home.put("lib/en/magic_en.cat", texts, 1);
    std::string truncated = home.put("lib/en/short_en.cat", texts, 1);
    {
        // This mode overwrites the first 8 bytes and keeps the rest, so only the magic is wrong.
        FILE *f = std::fopen(bad_magic.c_str(), "r+b");
        std::fputs("MSGCAT01", f);
        std::fclose(f);
    }
    // Cuts off the last character of the text and its terminating zero, leaving the start of the
    // file intact.
    fs::resize_file(truncated, fs::file_size(truncated) - 2);
    std::string saved = home_dir();
    home_dir_set(home.dir.c_str());
    struct Case {
        const char *name;
        // A file that is not found can be told from one that is found but malformed: ENOENT
        // against EBADF.
        int err;
    } cases[] = {{"missing", ENOENT}, {"magic", EBADF}, {"short", EBADF}};
    for (const Case &c : cases) {
        errno = 0;
        EXPECT_EQ(internat_open(c.name), nullptr) << c.name;
        EXPECT_EQ(errno, c.err) << c.name;
    }
    home_dir_set(saved.c_str());
}

TEST_F(InternatTest, VersionChecks)
{
    msgfile *qze = internat_open("qze");
    ASSERT_NE(qze, nullptr);
    char buf[512];
    // The lists pair a wanted text with its number and end with a null text. In the wrong list the
    // first pair matches, so the message has to name the second. In the absent list number 3 has
    // no text, which is reported as '<NULL>'.
    const internat_version good[] = {{"dendrava engine messages 1", 2}, {"qze 1.0", 1}, {nullptr, 0}};
    const internat_version wrong[] = {{"qze 1.0", 1}, {"qze 9", 2}, {nullptr, 0}};
    const internat_version absent[] = {{"x", 3}, {nullptr, 0}};
    const internat_version empty[] = {{nullptr, 0}};
    EXPECT_EQ(internat_check_version(qze, good, buf, sizeof buf), 1);
    // A list with no pairs asks for nothing and passes, and no buffer is needed.
    EXPECT_EQ(internat_check_version(qze, empty, nullptr, 0), 1);
    EXPECT_EQ(internat_check_version(qze, wrong, buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf), "bad message file version in file '" + std::string(qze->path) +
                                    "', wanted 'qze 9' but got 'dendrava engine messages 1'");
    EXPECT_EQ(internat_check_version(qze, absent, buf, sizeof buf), 0);
    EXPECT_NE(std::strstr(buf, "wanted 'x' but got '<NULL>'"), nullptr);
    // The result does not depend on the message, so a caller may leave out the buffer.
    EXPECT_EQ(internat_check_version(qze, wrong, nullptr, 0), 0);
    char small[12];
    EXPECT_EQ(internat_check_version(qze, wrong, small, sizeof small), 0);
    // 12 bytes hold the 11 characters of "bad message" and the zero, so a long message is cut and
    // still terminated.
    EXPECT_STREQ(small, "bad message");
    EXPECT_EQ(internat_check_version(nullptr, good, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "Message file not open");
}

TEST_F(InternatTest, OpenSharedAndCloseAll)
{
    msgfile *a = internat_open_shared("com");
    ASSERT_NE(a, nullptr);
    // The shared file is kept under its name, so a second request returns the same object and
    // internat_lookup finds it without opening anything.
    EXPECT_EQ(internat_open_shared("com"), a);
    EXPECT_EQ(internat_lookup("com"), a);
    msgfile *b = internat_open("com"); // a second, separate message file
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // Closing the separate file must not remove the shared one that has the same name.
    internat_close(b);
    EXPECT_EQ(internat_lookup("com"), a);
    internat_close_all();
    EXPECT_EQ(internat_lookup("com"), nullptr);
}

TEST_F(InternatTest, ErrorTextsComeFromTheCommonCatalogue)
{
    struct Case {
        int err;
        // The position in set 2 of the "com" catalogue: ENOMEM gives 24, which is id 0x02000018.
        // With 0 there is no such text, and the system's own is used.
        int number;
        // A string and not a pointer, because std::strerror may reuse its buffer and the second
        // call could overwrite the first text.
        std::string want;
    } cases[] = {
        {EINTR, 12, "Operation cancelled"},
        {ENOMEM, 24, "Out of memory"},
        {E2BIG, 1, "Argument list too long"},
        {EXDEV, 37, "Invalid cross-device link"},
        {ENOTBLK, 0, std::strerror(ENOTBLK)},
        {ETXTBSY, 0, std::strerror(ETXTBSY)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(strerr_number(c.err), c.number) << c.err;
        EXPECT_EQ(strerr_text(c.err), c.want) << c.err;
    }
}

} // namespace
