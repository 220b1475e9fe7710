// Application settings: loading (duplicates, missing values, a missing
// file), the setters, number conversion, writing, rebinding, values with
// tabs and line ends, and writes that fail part-way.
#include "hcsettings.h"

#include "classlib_test_env.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class HcSettings : public ClassLibTestEnv {
protected:
    std::string set_path(const char *name = "halcyra.app") { return path(name); }
};

TEST_F(HcSettings, DuplicateNamesAndMissingValues)
{
    // A repeated name without a value changes nothing.
    spit("halcyra.app", "Name\tValue\r\nA\t1\r\nB\tx\r\nA\t1\r\nC\r\nA\r\n");
    HCAppSettings same(set_path().c_str());
    EXPECT_EQ(same.getError(), nullptr);
    EXPECT_EQ(same.getSetting("A", "d").str(), "1");
    EXPECT_EQ(same.getSetting("C", "d").str(), "");
    EXPECT_EQ(same.getSetting("c", "d").str(), "d"); // names are exact

    spit("dup.app", "Name\tValue\r\nA\t1\r\nB\tx\r\nA\t2\r\n");
    HCAppSettings dup(set_path("dup.app").c_str());
    ASSERT_NE(dup.getError(), nullptr);
    EXPECT_EQ(dup.getError()->getErrorId(), 510u);
    EXPECT_EQ(dup.getError()->getPlace(), 2u);
    EXPECT_EQ(dup.getError()->getText().str(), "A");
    EXPECT_EQ(dup.getSetting("A", "d").str(), "2"); // the later line wins
}

// The program's own table keeps its values as written: a Unix path in
// UTF-8 is still the path (data tables read such text in code page 1252).
TEST_F(HcSettings, ValuesBeyondAsciiAreReadAsWritten)
{
    spit("halcyra.app", "Name\tValue\r\nBrevanTokenFile\t/home/j\xC3\xBCrgen/hc.token\r\nOld\tZ\xFCrich\r\n");
    HCAppSettings s(set_path().c_str());
    EXPECT_EQ(s.getSetting("BrevanTokenFile", "").str(), "/home/j\xC3\xBCrgen/hc.token");
    EXPECT_EQ(s.getSetting("Old", "").str(), "Z\xFCrich");
}

TEST_F(HcSettings, AnOddTableIsReadNotReplaced)
{
    // A line with a third value makes the columns unclear; the table is
    // read all the same and kept.
    const std::string odd = "Name\tValue\r\nA\t1\textra\r\nB\t2\r\n";
    spit("halcyra.app", odd);
    HCAppSettings s(set_path().c_str());
    EXPECT_EQ(s.getSetting("A", "").str(), "1");
    EXPECT_EQ(s.getSetting("B", "").str(), "2");
    EXPECT_EQ(slurp("halcyra.app"), odd);
}

TEST_F(HcSettings, ReadsNumbersAsDecimalPrefixes)
{
    HCAppSettings s(set_path().c_str());
    struct Case {
        const char *value;
        long want;
    } cases[] = {{"12abc", 12}, {"abc", 0}, {"  -7", -7}, {"+15", 15}, {"", 0},
                 {"99999999999999999999999", LONG_MAX}, {"-99999999999999999999999", LONG_MIN}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        s.setSetting("N", c.value);
        EXPECT_EQ(s.getIntSetting("N", 5L), c.want);
    }
    EXPECT_EQ(s.getIntSetting("missing", 5L), 5);
    EXPECT_EQ(s.getIntSetting("missing", 3), 3);
    s.setIntSetting("I", -42);
    EXPECT_EQ(s.getSetting("I", "").str(), "-42");
    EXPECT_EQ(s.getIntSetting("I", 0), -42);
}

TEST_F(HcSettings, CreatesAMissingFileAndAppendsNewNamesLast)
{
    HCAppSettings s(set_path().c_str());
    EXPECT_EQ(slurp("halcyra.app"), "Name\tValue\r\n");
    s.setSetting("StudiesDirectory", "/data/studies");
    s.setSetting("BinsNumber", "7");
    s.setSetting("StudiesDirectory", "/other");
    ASSERT_EQ(s.writeAllChanges(), 0);
    EXPECT_EQ(slurp("halcyra.app"), "Name\tValue\r\nStudiesDirectory\t/other\r\nBinsNumber\t7\r\n");
    EXPECT_FALSE(std::ifstream(path("halcyra.app.~new")).good());
}

TEST_F(HcSettings, RebindingLosesUnsavedChangesAndDestroyingWrites)
{
    spit("one.app", "Name\tValue\r\nK\tv1\r\n");
    spit("two.app", "Name\tValue\r\nL\tw\r\n");
    HCAppSettings *s = HCAppSettings::create(set_path("one.app").c_str());
    s->setSetting("K", "changed");
    ASSERT_EQ(s->setPath(set_path("two.app").c_str()), 0);
    EXPECT_EQ(slurp("one.app"), "Name\tValue\r\nK\tv1\r\n");
    // Settings of the old file stay in memory.
    EXPECT_EQ(s->getSetting("K", "").str(), "changed");
    s->setSetting("L", "new");
    HCAppSettings::destroy(s);
    EXPECT_EQ(slurp("two.app"), "Name\tValue\r\nK\tchanged\r\nL\tnew\r\n");
    HCAppSettings::destroy(nullptr);
}

// Lines written into the file by hand while the program runs survive its
// writes: only what the program changed goes over the file as it is then
// (a value edited by hand, a line added, a line taken out stay so), and a
// program that changed nothing leaves the file as it is.
TEST_F(HcSettings, HandEditsWhileRunningAreKept)
{
    spit("halcyra.app", "Name\tValue\r\nA\t1\r\nB\t2\r\nGone\tx\r\n");
    {
        HCAppSettings s(set_path().c_str());
        s.setSetting("B", "changed");
        s.setSetting("A", "1"); // the value it has: no change
        s.setSetting("New", "n");
        spit("halcyra.app", "Name\tValue\r\nA\t9\r\nB\t2\r\nBrevanHost\t127.0.0.1\r\n");
        ASSERT_EQ(s.writeAllChanges(), 0);
        EXPECT_EQ(slurp("halcyra.app"),
                  "Name\tValue\r\nA\t9\r\nB\tchanged\r\nNew\tn\r\nBrevanHost\t127.0.0.1\r\n");
        EXPECT_EQ(s.getSetting("BrevanHost", "").str(), "127.0.0.1");
        EXPECT_EQ(s.getSetting("A", "").str(), "9");
        EXPECT_EQ(s.hasChanges(), 0);
        // Once more by hand, then the program ends.
        spit("halcyra.app", "Name\tValue\r\nA\t9\r\nB\tchanged\r\nNew\tn\r\nBrevanHost\t127.0.0.1\r\n"
                            "BrevanService\t9860\r\n");
        s.setSetting("A", "10");
    }
    EXPECT_EQ(slurp("halcyra.app"), "Name\tValue\r\nA\t10\r\nB\tchanged\r\nNew\tn\r\nBrevanHost\t127.0.0.1\r\n"
                                    "BrevanService\t9860\r\n");
    // Nothing changed: the file stays byte for byte, hand-written line ends
    // and all.
    const std::string by_hand = "Name\tValue\nA\t1\nTokenFile\t/home/me/hc.token\n";
    spit("halcyra.app", by_hand);
    {
        HCAppSettings s(set_path().c_str());
        EXPECT_EQ(s.getSetting("TokenFile", "").str(), "/home/me/hc.token");
    }
    EXPECT_EQ(slurp("halcyra.app"), by_hand);
    EXPECT_FALSE(std::ifstream(path("halcyra.app.~new")).good());
}

// Writing the named settings alone: with none of them changed the file is
// not touched (same bytes, same file, same time); with one changed only it
// goes over the file, and the other changes are kept for the next write.
// A missing file gets the named changes alone.
struct HcSettingsOnly {
    const char *name;
    const char *file;      // nullptr: no file
    const char *named;     // the names asked to be written, ',' between them
    const char *after;     // the file after the write, nullptr: not touched
    const char *at_exit;   // the file once the object is gone
};
const HcSettingsOnly kHcSettingsOnly[] = {
    {"nothing of the named changed", "Name\tValue\r\nA\t1\r\n", "BrevanHost", nullptr,
     "Name\tValue\r\nA\t1\r\nStudiesDirectory\tZ:\\s\r\nStudyNumber\t3\r\n"},
    {"one named changed", "Name\tValue\r\nA\t1\r\n", "BrevanHost,BinsNumber",
     "Name\tValue\r\nA\t1\r\nBrevanHost\th\r\n",
     "Name\tValue\r\nA\t1\r\nBrevanHost\th\r\nStudiesDirectory\tZ:\\s\r\nStudyNumber\t3\r\n"},
    {"no file", nullptr, "BrevanHost", "Name\tValue\r\nBrevanHost\th\r\n",
     "Name\tValue\r\nBrevanHost\th\r\nStudiesDirectory\tZ:\\s\r\nStudyNumber\t3\r\n"},
};

TEST_F(HcSettings, WritingNamedSettingsAloneLeavesTheRest)
{
    for (const HcSettingsOnly &c : kHcSettingsOnly) {
        SCOPED_TRACE(c.name);
        std::remove(set_path().c_str());
        if (c.file)
            spit("halcyra.app", c.file);
        struct stat before = {};
        const bool had = ::stat(set_path().c_str(), &before) == 0;
        {
            HCAppSettings s(set_path().c_str());
            s.setSetting("StudiesDirectory", "Z:\\s");
            s.setIntSetting(RWCString("StudyNumber"), 3L);
            if (std::string(c.name) != "nothing of the named changed")
                s.setSetting("BrevanHost", "h");
            HCStringSet named;
            std::string list = c.named;
            for (size_t at = 0; at <= list.size();) {
                size_t end = list.find(',', at);
                if (end == std::string::npos)
                    end = list.size();
                named.insert(RWCString(list.substr(at, end - at).c_str()));
                at = end + 1;
            }
            ::usleep(20000); // a write now would show in the file's time
            ASSERT_EQ(s.writeChangesOf(named), 0);
            struct stat after = {};
            const bool has = ::stat(set_path().c_str(), &after) == 0;
            if (!c.after) {
                ASSERT_TRUE(had && has);
                EXPECT_EQ(slurp("halcyra.app"), c.file);
                EXPECT_EQ(after.st_ino, before.st_ino);
                EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
                EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
            } else {
                EXPECT_EQ(slurp("halcyra.app"), c.after);
            }
            EXPECT_EQ(s.hasChanges(), 1); // the study folder and number wait
            EXPECT_EQ(s.getSetting("StudiesDirectory", "").str(), "Z:\\s");
        }
        EXPECT_EQ(slurp("halcyra.app"), c.at_exit);
    }
}

// Reading the file again shows what was written in it by hand since (a
// name added, one changed, one taken out); a change not written yet
// stands over the file's value, and the next write still writes it.
TEST_F(HcSettings, ReloadShowsHandEditsAndKeepsUnwrittenChanges)
{
    spit("halcyra.app", "Name\tValue\r\nA\t1\r\nB\t2\r\nGone\tx\r\n");
    HCAppSettings s(set_path().c_str());
    s.setSetting("B", "mine");
    spit("halcyra.app", "Name\tValue\r\nA\t7\r\nB\t3\r\nBrevanTokenFile\t/home/me/hc.token\r\n");
    EXPECT_EQ(s.getSetting("BrevanTokenFile", "none").str(), "none");
    ASSERT_EQ(s.reload(), 0);
    EXPECT_EQ(s.getSetting("BrevanTokenFile", "none").str(), "/home/me/hc.token");
    EXPECT_EQ(s.getSetting("A", "").str(), "7");
    EXPECT_EQ(s.getSetting("Gone", "none").str(), "none");
    EXPECT_EQ(s.getSetting("B", "").str(), "mine");
    EXPECT_EQ(s.hasChanges(), 1);
    ASSERT_EQ(s.writeAllChanges(), 0);
    EXPECT_EQ(slurp("halcyra.app"), "Name\tValue\r\nA\t7\r\nB\tmine\r\nBrevanTokenFile\t/home/me/hc.token\r\n");
    // A file that cannot be read leaves the settings held as they were.
    ASSERT_EQ(::unlink(path("halcyra.app").c_str()), 0);
    ASSERT_EQ(::mkdir(path("halcyra.app").c_str(), 0700), 0);
    EXPECT_NE(s.reload(), 0);
    EXPECT_EQ(s.getSetting("A", "").str(), "7");
    ASSERT_EQ(::rmdir(path("halcyra.app").c_str()), 0);
    HCAppSettings unbound;
    EXPECT_EQ(unbound.reload(), -1);
}

TEST_F(HcSettings, WithoutAFileNothingIsWritten)
{
    HCAppSettings s;
    EXPECT_EQ(s.getSetting("A", "dflt").str(), "dflt");
    EXPECT_EQ(s.setSetting("A", "1"), 0);
    EXPECT_EQ(s.getSetting("A", "dflt").str(), "1");
    EXPECT_EQ(s.writeAllChanges(), -1);
    EXPECT_EQ(s.getAtomType(), 0x510u);
}

TEST_F(HcSettings, ValuesWithTabsAndLineEndsRoundTrip)
{
    const char *values[] = {"a\tb", "line\r\nbreak", "lf\n", "\"quoted\"", " padded ", ""};
    {
        HCAppSettings s(set_path().c_str());
        for (int i = 0; i < 6; ++i)
            s.setSetting(("K" + std::to_string(i)).c_str(), values[i]);
        s.setSetting("name\twith tab", "v");
        ASSERT_EQ(s.writeAllChanges(), 0);
    }
    HCAppSettings back(set_path().c_str());
    EXPECT_EQ(back.getError(), nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(back.getSetting(("K" + std::to_string(i)).c_str(), "missing").str(), values[i]) << i;
    EXPECT_EQ(back.getSetting("name\twith tab", "").str(), "v");
}

TEST_F(HcSettings, AFailedWriteLeavesTheOldTable)
{
    const std::string old = "Name\tValue\r\nKeep\tme\r\n";
    spit("halcyra.app", old);
    HCAppSettings s(set_path().c_str());
    s.setSetting("New", "value");

    // The new table cannot be made: a directory stands in its place.
    ASSERT_EQ(mkdir(path("halcyra.app.~new").c_str(), 0700), 0);
    EXPECT_NE(s.writeAllChanges(), 0);
    ASSERT_NE(s.getError(), nullptr);
    EXPECT_EQ(s.getError()->getErrorId(), 45u);
    EXPECT_EQ(s.getError()->getPlace(), 3u);
    EXPECT_EQ(slurp("halcyra.app"), old);
    ASSERT_EQ(rmdir(path("halcyra.app.~new").c_str()), 0);

    // The disk fills part-way: a child process writes under a file size
    // limit far below the table's size.
    s.setSetting("Big", std::string(200000, 'x').c_str());
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lim);
        long rc = s.writeAllChanges();
        bool recorded = s.getError() && s.getError()->getErrorId() == 10 &&
                        s.getError()->getText() == "inserter";
        _exit(rc != 0 && recorded ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(slurp("halcyra.app"), old);
    EXPECT_FALSE(std::ifstream(path("halcyra.app.~new")).good());

    // Without the limit the same write goes through.
    ASSERT_EQ(s.writeAllChanges(), 0);
    HCAppSettings back(set_path().c_str());
    EXPECT_EQ(back.getSetting("Big", "").length(), 200000u);
    EXPECT_EQ(back.getSetting("Keep", "").str(), "me");
}

TEST_F(HcSettings, ReportsAPathThatCannotBeSplit)
{
    HCAppSettings s(std::string(300, 'p').c_str());
    ASSERT_NE(s.getError(), nullptr);
    EXPECT_EQ(s.getError()->getErrorId(), 45u);
    EXPECT_EQ(s.getError()->getPlace(), 4u);
    EXPECT_EQ(s.writeAllChanges(), -1);
}
