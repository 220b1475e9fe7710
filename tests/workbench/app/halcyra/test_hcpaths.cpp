// The DOS/Unix path pair both ways (drive Z:, the prefix's drive links,
// relative paths) and the file names built from "HC Directory": the
// profile file, settings and help in C:\Halcyra without the entry; the
// recent studies' menu texts.
#include "hcerrtext.h"
#include "hcpaths.h"
#include "profile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

class HcPathsTest : public ::testing::Test {
protected:
    std::string profile, saved_profile, saved_prefix;
    void SetUp() override
    {
        char tmpl[] = "/tmp/hcpaths.XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        profile = tmpl;
        if (const char *p = std::getenv(PROFILE_ENV_VAR))
            saved_profile = p;
        if (const char *p = std::getenv("WINEPREFIX"))
            saved_prefix = p;
        setenv(PROFILE_ENV_VAR, profile.c_str(), 1);
        setenv("WINEPREFIX", "/w/pfx", 1);
    }
    void TearDown() override
    {
        unlink(profile.c_str());
        if (saved_profile.empty())
            unsetenv(PROFILE_ENV_VAR);
        else
            setenv(PROFILE_ENV_VAR, saved_profile.c_str(), 1);
        if (saved_prefix.empty())
            unsetenv("WINEPREFIX");
        else
            setenv("WINEPREFIX", saved_prefix.c_str(), 1);
    }
};

TEST_F(HcPathsTest, DosAndUnixFormsConvertBothWays)
{
    const struct {
        const char *dos, *unix_path;
    } cases[] = {
        {"Z:\\tmp\\study\\", "/tmp/study/"},
        {"z:\\", "/"},
        {"C:\\Halcyra\\halcyra.app", "/w/pfx/dosdevices/c:/Halcyra/halcyra.app"},
        {"d:\\data", "/w/pfx/dosdevices/d:/data"},
        {"sub\\file.hcs", "sub/file.hcs"},
        {"", ""},
        // Names beyond ASCII are UTF-8 on the Unix side, also when an ANSI
        // call gave them in code page 1252.
        {"Z:\\tmp\\donn\xC3\xA9" "es.csv", "/tmp/donn\xC3\xA9" "es.csv"},
        {"Z:\\tmp\\donn\xE9" "es.csv", "/tmp/donn\xC3\xA9" "es.csv"},
        {"Z:\\tmp\\\xCE\xBC\xCE\xB5\\a", "/tmp/\xCE\xBC\xCE\xB5/a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hc_DosToUnix(c.dos), c.unix_path) << c.dos;
    const struct {
        const char *unix_path, *dos;
    } back[] = {
        {"/tmp/study", "Z:\\tmp\\study"},
        {"/", "Z:\\"},
        {"/w/pfx/drive_c/Halcyra/x.app", "C:\\Halcyra\\x.app"},
        {"/w/pfx/drive_c", "C:\\"},
        {"/w/pfx/dosdevices/d:/data", "D:\\data"},
        {"/w/pfx/drive_cc/data", "Z:\\w\\pfx\\drive_cc\\data"}, // not the drive link
        {"sub/file.hcs", "sub\\file.hcs"},
    };
    for (const auto &c : back)
        EXPECT_EQ(hc_UnixToDos(c.unix_path), c.dos) << c.unix_path;
    EXPECT_EQ(hc_DosToUnix(hc_UnixToDos("/tmp/a b/c.hcs")), "/tmp/a b/c.hcs");
}

TEST_F(HcPathsTest, FilesFollowTheApplicationDirectory)
{
    // Without the entry: everything in C:\Halcyra, the recent-file list
    // too (not in whatever directory the program started in).
    EXPECT_EQ(hc_ProfileFile(), "C:\\Halcyra\\Halcyra.ini");
    EXPECT_EQ(hc_AppFile("halcyra.app"), "C:\\Halcyra\\halcyra.app");
    EXPECT_EQ(hc_AppFile("hc.hlp"), "C:\\Halcyra\\hc.hlp");

    const struct {
        const char *dir, *profile, *settings;
    } cases[] = {
        {"D:\\Apps\\Hc", "D:\\Apps\\Hc\\Halcyra.ini", "D:\\Apps\\Hc\\halcyra.app"},
        {"D:\\Apps\\Hc\\", "D:\\Apps\\Hc\\Halcyra.ini", "D:\\Apps\\Hc\\halcyra.app"},
        {"", "Halcyra.ini", "halcyra.app"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(profile_WriteString("Halcyra", "HC Directory", c.dir), 0);
        EXPECT_EQ(hc_ProfileFile(), c.profile) << c.dir;
        EXPECT_EQ(hc_AppFile("halcyra.app"), c.settings) << c.dir;
    }
}

TEST_F(HcPathsTest, PrintedArchivePathIsInDosForm)
{
    const struct {
        const char *dir, *path;
    } cases[] = {
        {"C:\\Studies\\Churn\\", "C:\\Studies\\Churn\\StudyDoc.hcs"},
        {"C:\\Studies\\Churn", "C:\\Studies\\Churn\\StudyDoc.hcs"},
        {"/tmp/churn/", "Z:\\tmp\\churn\\StudyDoc.hcs"},
        {"/w/pfx/dosdevices/d:/s/", "D:\\s\\StudyDoc.hcs"},
        {"", "StudyDoc.hcs"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hc_StudyArchivePath(c.dir, "StudyDoc.hcs"), c.path) << c.dir;
}

TEST(HcRecentFileTest, MenuTextKeepsTheStudyDirectory)
{
    const struct {
        const char *path;
        size_t max;
        const char *text;
    } cases[] = {
        {"C:\\Halcyra\\Stdy_001\\StudyDoc.hcs", 40, "C:\\Halcyra\\Stdy_001\\StudyDoc.hcs"},
        // 46 characters: the first part, then the last parts that fit.
        {"Z:\\home\\ada\\work\\Halcyra\\Stdy_002\\StudyDoc.hcs", 40,
         "Z:\\...\\Halcyra\\Stdy_002\\StudyDoc.hcs"},
        // The study directory and the archive stay even when they alone are
        // longer than the limit.
        {"Z:\\a\\b\\A_rather_long_study_directory_name\\StudyDoc.hcs", 30,
         "Z:\\...\\A_rather_long_study_directory_name\\StudyDoc.hcs"},
        {"StudyDoc.hcs", 5, "StudyDoc.hcs"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hc_RecentFileText(c.path, c.max), c.text) << c.path;
}

TEST(HcRecentFileTest, ArchivesOfOneStudyDirectoryAreTheSameStudy)
{
    EXPECT_TRUE(hc_SameStudyDirectory("C:\\S\\Stdy_001\\StudyDoc.hcs", "c:\\s\\STDY_001\\s.hct"));
    EXPECT_FALSE(hc_SameStudyDirectory("C:\\S\\Stdy_001\\StudyDoc.hcs", "C:\\S\\Stdy_002\\StudyDoc.hcs"));
    EXPECT_FALSE(hc_SameStudyDirectory("C:\\S\\Stdy_001\\StudyDoc.hcs", "C:\\S\\Stdy_0011\\StudyDoc.hcs"));
    EXPECT_FALSE(hc_SameStudyDirectory("StudyDoc.hcs", "StudyDoc.hcs"));
}

TEST(HcHelpTest, DialogContextIsOffsetFromTheTemplate)
{
    EXPECT_EQ(hc_HelpContext(148), 131220);
    EXPECT_EQ(hc_HelpContext(196), 0x20000 + 196);
}

} // namespace
