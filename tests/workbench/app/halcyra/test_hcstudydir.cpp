// The new-study directory check over a temporary tree: refusals before any
// question (empty, malformed, nested with an open study, the program's and
// the install directory in any letter case, a directory that is neither
// empty nor a study's), the questions for a study directory and for a file
// with both answers, creation with the empty archive, and "windir".
#include "hcpaths.h"
#include "hcstudydir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "../../../scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// The record that both callbacks write and the tests read: sd_ask appends each question's id and
// returns reply, sd_cd appends each directory it is told to enter. With reply left at 0 a question
// is declined, so a case that expects an existing target to be replaced must set it to 1.
struct SdAnswers {
    std::vector<unsigned> asked;
    int reply = 0;
    std::vector<std::string> dirs;
};

// The text passed with the question is dropped, so these tests pin only which question is asked
// and how often.
int sd_ask(unsigned id, const std::string &, void *ctx)
{
    auto *a = static_cast<SdAnswers *>(ctx);
    a->asked.push_back(id);
    return a->reply;
}

// Returns 0 without moving the process, so the order of directory changes can be tested while the
// test program stays where it was started.
int sd_cd(const std::string &dir, void *ctx)
{
    static_cast<SdAnswers *>(ctx)->dirs.push_back(dir);
    return 0;
}

// Each test gets its own tree and points WINEPREFIX at it, so DOS paths on drive C: lead into the
// scratch directory and not into a real prefix. The setting is process-wide, which is why TearDown
// has to put it back.
class StudyDirTest : public ::testing::Test {
protected:
    ScratchDir scratch{"hcsd."};
    fs::path root;
    std::string saved_prefix;
    SdAnswers answers;

    void SetUp() override
    {
        ASSERT_TRUE(scratch.ok());
        root = scratch.path();
        // The value is copied because the pointer from getenv may no longer be valid once setenv
        // replaces the variable.
        if (const char *p = std::getenv("WINEPREFIX"))
            saved_prefix = p;
        // Drive C: of this test is root/dosdevices/c:.
        setenv("WINEPREFIX", root.c_str(), 1);
        fs::create_directories(root / "dosdevices" / "c:");
    }
    void TearDown() override
    {
        if (saved_prefix.empty())
            unsetenv("WINEPREFIX");
        else
            setenv("WINEPREFIX", saved_prefix.c_str(), 1);
        scratch.Remove();
    }
    std::string dos(const fs::path &p) { return hc_UnixToDos(p.string()); }
    // Builds a request whose context is the fixture's own answers member, so a test may alter the
    // returned copy (open_studies, windir, program_dir) and still read the callbacks' record from
    // answers. Without the second argument nothing is to be created.
    HcStudyDirCheck check(const std::string &dir, int create = 0)
    {
        HcStudyDirCheck c;
        c.directory = dir;
        c.create = create;
        c.windir = "C:\\Windows";
        c.program_dir = "C:\\Program Files\\Halcyra";
        c.ask = sd_ask;
        c.set_current_dir = sd_cd;
        c.context = &answers;
        return c;
    }
};

TEST_F(StudyDirTest, MalformedAndNestedDirectoriesAreRefusedByTheirMessages)
{
    const struct {
        const char *dir;
        std::vector<std::string> open;
        int accepted;
        unsigned message;
    } cases[] = {
        {"", {}, 0, HC_IDS_DIR_SELECT},
        {"C:\\", {}, 0, HC_IDS_DIR_CANNOT_CREATE},        // three characters
        {"C:ABC", {}, 0, HC_IDS_DIR_CANNOT_CREATE},       // no backslash
        {"CC\\ABC", {}, 0, HC_IDS_DIR_CANNOT_CREATE},     // no colon
        {"C:\\ABC", {"C:\\ABC\\Sub\\"}, 0, HC_IDS_DIR_CANNOT_CREATE},
        {"C:\\ABC", {"C:\\"}, 0, HC_IDS_DIR_CANNOT_CREATE},
        {"c:\\abc\\", {"C:\\ABC\\"}, 0, HC_IDS_DIR_CANNOT_CREATE},
        {"C:\\ABC", {"C:\\AB\\"}, 1, 0},
        {"C:\\ABC", {"", "D:\\Other\\"}, 1, 0},
    };
    for (const auto &c : cases) {
        HcStudyDirCheck k = check(c.dir);
        k.open_studies = c.open;
        HcStudyDirResult r = hc_CheckStudyDirectory(k);
        EXPECT_EQ(r.accepted, c.accepted) << c.dir;
        EXPECT_EQ(r.message, c.message) << c.dir;
    }
    // The record is not reset between the cases, so this one check covers the whole table.
    EXPECT_TRUE(answers.asked.empty());
    // The last two cases are accepted, but with create at 0, so even they must leave no directory
    // behind.
    EXPECT_FALSE(fs::exists(root / "dosdevices" / "c:" / "ABC"));
}

TEST_F(StudyDirTest, ProgramAndInstallDirectoriesAreRefusedBeforeAnyQuestion)
{
    fs::path c = root / "dosdevices" / "c:";
    // On a file system that tells letter case apart these are three directories, so each spelling
    // asked for below exists. They are empty, and an empty directory would otherwise bring up the
    // deletion question.
    for (const char *name : {"Halcyra", "HALCYRA", "halcyra"})
        fs::create_directories(c / name);
    fs::path prog = root / "Prog";
    fs::create_directories(prog);
    std::ofstream(prog / "HALCYRA.exe") << "x";
    // A yes is prepared on purpose: if a question did get through, the check would go on to
    // delete, and the existence checks at the end would notice.
    answers.reply = 1;
    for (const std::string &dir : {std::string("C:\\Halcyra"), std::string("C:\\HALCYRA\\"), std::string("c:\\halcyra")}) {
        HcStudyDirResult r = hc_CheckStudyDirectory(check(dir));
        EXPECT_EQ(r.accepted, 0) << dir;
        EXPECT_EQ(r.message, unsigned(HC_IDS_DIR_CANNOT_CREATE)) << dir;
    }
    HcStudyDirCheck k = check(dos(prog));
    k.program_dir = dos(prog);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 127 become where char is signed.
    for (char &ch : k.program_dir)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Drive Z: letters stay as they are on disk; only the comparison ignores case.
    HcStudyDirResult r = hc_CheckStudyDirectory(k);
    EXPECT_EQ(r.message, unsigned(HC_IDS_DIR_CANNOT_CREATE));
    EXPECT_TRUE(answers.asked.empty());
    EXPECT_TRUE(fs::exists(prog / "HALCYRA.exe"));
    EXPECT_TRUE(fs::exists(c / "Halcyra"));
}

TEST_F(StudyDirTest, MissingDirectoryWithBackslashIsCreatedWithTheEmptyArchive)
{
    fs::path made = root / "New";
    // The closing backslash must not survive into the directory that is entered: the recorded one
    // is compared with dos(made), which has none.
    HcStudyDirResult r = hc_CheckStudyDirectory(check(dos(made) + "\\", 1));
    EXPECT_EQ(r.accepted, 1);
    EXPECT_EQ(r.message, 0u);
    ASSERT_TRUE(fs::is_directory(made));
    // The size is asserted first, so the byte comparison below runs only on a file of the right
    // length. The study document's archive test opens the same 100 zero bytes as a new study.
    ASSERT_EQ(fs::file_size(made / "s.hct"), 100u);
    std::ifstream in(made / "s.hct", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, std::string(100, '\0'));
    // One change only, into the new directory. The step out to windir belongs to deleting
    // something that exists, where two changes are expected.
    ASSERT_EQ(answers.dirs.size(), 1u);
    EXPECT_EQ(answers.dirs[0], dos(made));
    EXPECT_TRUE(answers.asked.empty());

    // Without the create flag a missing directory is accepted and not made.
    r = hc_CheckStudyDirectory(check(dos(root / "Later")));
    EXPECT_EQ(r.accepted, 1);
    EXPECT_FALSE(fs::exists(root / "Later"));
}

TEST_F(StudyDirTest, DirectoryWithOtherFilesIsRefusedAndLeftIntact)
{
    fs::path docs = root / "Docs";
    fs::create_directories(docs / "sub");
    std::ofstream(docs / "letter.txt") << "keep me";
    // Only files directly in the directory make it a study's. A search that went into subfolders
    // would take Docs for a study and offer to delete letter.txt.
    std::ofstream(docs / "sub" / "s.hct") << "nested study file does not count";
    // Reply and create are both set to the permissive value, so the refusal can come only from the
    // check itself.
    answers.reply = 1;
    HcStudyDirResult r = hc_CheckStudyDirectory(check(dos(docs), 1));
    EXPECT_EQ(r.accepted, 0);
    EXPECT_EQ(r.message, unsigned(HC_IDS_DIR_CANNOT_CREATE));
    EXPECT_TRUE(answers.asked.empty());
    std::ifstream in(docs / "letter.txt");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");
}

TEST_F(StudyDirTest, StudyDirectoryAndFileAreOfferedForDeletion)
{
    const struct {
        const char *file; // study file inside the directory, or "" for a plain file as candidate
        int reply;
        unsigned asked;
        int accepted;
    } cases[] = {
        {"StudyDoc.hcs", 0, HC_IDS_DIR_EXISTS, 0},
        {"STUDY.HC", 1, HC_IDS_DIR_EXISTS, 1},
        {"s.hct", 1, HC_IDS_DIR_EXISTS, 1},
        {"", 0, HC_IDS_FILE_EXISTS, 0},
        {"", 1, HC_IDS_FILE_EXISTS, 1},
    };
    int n = 0;
    for (const auto &c : cases) {
        // Each case has a fresh target, T0 to T4, so what one case deletes or leaves cannot
        // influence the next.
        fs::path target = root / ("T" + std::to_string(n++));
        if (*c.file) {
            // The nested file makes an accepted deletion prove that it removes whole subtrees, and
            // a declined one that it touches nothing.
            fs::create_directories(target / "deep");
            std::ofstream(target / c.file) << "old";
            std::ofstream(target / "deep" / "x") << "old";
        } else {
            std::ofstream(target) << "a file";
        }
        // Assigning a new value clears the earlier questions but keeps the object's address, which
        // check() hands out as context.
        answers = SdAnswers{};
        answers.reply = c.reply;
        HcStudyDirResult r = hc_CheckStudyDirectory(check(dos(target), 1));
        ASSERT_EQ(answers.asked.size(), 1u) << target;
        EXPECT_EQ(answers.asked[0], c.asked) << target;
        EXPECT_EQ(r.accepted, c.accepted) << target;
        // Declining is not an error: the result is then accepted 0 with message 0, unlike a
        // refusal, which carries a message id.
        EXPECT_EQ(r.message, 0u) << target;
        if (c.accepted) {
            EXPECT_TRUE(fs::is_directory(target));
            EXPECT_EQ(fs::file_size(target / "s.hct"), 100u);
            EXPECT_FALSE(fs::exists(target / "deep"));
            // First out of the directory to "windir", then into the new one.
            ASSERT_EQ(answers.dirs.size(), 2u);
            EXPECT_EQ(answers.dirs[0], "C:\\Windows");
        } else {
            EXPECT_TRUE(*c.file ? fs::exists(target / "deep" / "x") : fs::is_regular_file(target));
        }
    }
    // An empty directory is offered too.
    fs::create_directories(root / "Empty");
    answers = SdAnswers{};
    HcStudyDirResult r = hc_CheckStudyDirectory(check(dos(root / "Empty")));
    // The default reply declines, so the question is recorded and the directory is not accepted.
    EXPECT_EQ(answers.asked, std::vector<unsigned>{HC_IDS_DIR_EXISTS});
    EXPECT_EQ(r.accepted, 0);
}

TEST_F(StudyDirTest, WindowsDirectoryRuleNeedsWindir)
{
    fs::path win = root / "Win";
    fs::create_directories(win / "Inside");
    // Inside is empty, so without the windir rule it would be offered for deletion and accepted
    // with the prepared yes. The second half of the test shows just that.
    HcStudyDirCheck k = check(dos(win / "Inside"));
    k.windir = dos(win);
    answers.reply = 1;
    HcStudyDirResult r = hc_CheckStudyDirectory(k);
    EXPECT_EQ(r.message, unsigned(HC_IDS_DIR_CANNOT_CREATE));
    EXPECT_TRUE(answers.asked.empty());

    // Without "windir" an existing empty directory is not refused for it,
    // and nothing changes the current directory before the deletion.
    k.windir.clear();
    r = hc_CheckStudyDirectory(k);
    EXPECT_EQ(r.accepted, 1);
    EXPECT_EQ(answers.asked, std::vector<unsigned>{HC_IDS_DIR_EXISTS});
    // With create at 0 no change into a new directory is recorded either, so the list stays empty.
    EXPECT_TRUE(answers.dirs.empty());
}

} // namespace
