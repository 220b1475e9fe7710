// The self-test driver run in a scratch folder: its command line, its tests
// and its "test.log" report.
#include "core_test_env.h"
#include "hctest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Runs the self-test driver with the scratch folder as the working directory, because the driver
// writes "test.log" and its other files under relative names. Each test calls run() and then looks
// at the return value, the captured console text and the files in the folder.
class SelfTest : public CoreTestEnv {
protected:
    std::string home;

    void SetUp() override
    {
        CoreTestEnv::SetUp();
        char cwd[4096];
        // Taken before the chdir below, so that TearDown has a folder to return to.
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        home = cwd;
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override
    {
        ASSERT_EQ(chdir(home.c_str()), 0);
        CoreTestEnv::TearDown();
    }
    static int run(std::vector<std::string> args)
    {
        // The name must go in before any pointer is taken: an insert can move the strings, and
        // pointers collected earlier would then dangle. run({"3"}) ends with argc 2 and "3" in
        // argv[1].
        args.insert(args.begin(), "hctest");
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        return Tst_Test_Main((int)argv.size(), argv.data());
    }
};

TEST_F(SelfTest, AllTestsPassAndAreReported)
{
    testing::internal::CaptureStdout();
    int r = run({"-r"});
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(r, 0) << out;
    std::string log = slurp("test.log");
    for (const char *head : {"\nTest 1: Check Out Basic File I/O Wrappers.......\n",
                             "\nTest 2: Check Out File Search Functions.......\n",
                             "\nTest 3: exercise Btree API.......\n",
                             "\nTest 4: test model conversion routines.......\n",
                             "\nTest 5: test model open and close behavior.......\n"})
        EXPECT_NE(log.find(head), std::string::npos) << head;
    std::string step = "Low-level file open/seek/write/seek/read/compare/close";
    // The log fills a step's name with dots to 70 columns: this one has 54 characters, so 16 dots
    // come before " SUCCESS".
    step.append(70 - step.size(), '.');
    EXPECT_NE(log.find(step + " SUCCESS\n"), std::string::npos);
    EXPECT_EQ(log.find("FAILED"), std::string::npos);
    EXPECT_NE(out.find("\n\n**** All tests completed!\n"), std::string::npos);
    EXPECT_NE(out.find("Convert the model to native"), std::string::npos);
    // The tests leave none of their files behind.
    for (const char *f : {"dummy.xxx", "try.ind", "test.pyx", "test.ind", "test.lab", "test.ip"})
        EXPECT_NE(access(path(f).c_str(), F_OK), 0) << f;
}

TEST_F(SelfTest, IndexTestAloneByNumber)
{
    testing::internal::CaptureStdout();
    int r = run({"3"});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, 0);
    std::string log = slurp("test.log");
    EXPECT_NE(log.find("loop 72000 times on ajout_cle"), std::string::npos);
    EXPECT_EQ(log.find("Test 1:"), std::string::npos);
    EXPECT_NE(out.find("*****  exercise Btree API.......\n\n"), std::string::npos);
}

TEST_F(SelfTest, RefusedCommandLines)
{
    // The two messages differ only in "command line" and "command-line", and the output is
    // compared whole. "-1" gets the same text as the unknown option "-q", not the one for a bad
    // test number such as 6.
    struct {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"-q"}, "\nERROR!!!  -  Invalid command line parameter specified!\n\n"},
        {{"/x", "6"}, "\nERROR!!!  -  Invalid command-line parameter!\n\n"},
        {{"two"}, "\nERROR!!!  -  Invalid command-line parameter!\n\n"},
        {{"-1"}, "\nERROR!!!  -  Invalid command line parameter specified!\n\n"},
    };
    for (auto &c : cases) {
        testing::internal::CaptureStdout();
        int r = run(c.args);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r, -1);
        EXPECT_EQ(out, c.message);
    }
    // Checked after all four refusals: none of them got as far as creating the log.
    EXPECT_NE(access(path("test.log").c_str(), F_OK), 0);
}

TEST_F(SelfTest, MenuRefusesAnUnknownTestAndRunsAChosenOne)
{
    // One line per prompt: two choices that name no test, then test 4, Enter to go on, -1 to leave
    // the menu and Enter to quit.
    spit("answers", "x\n7\n4\n\n-1\n\n");
    // freopen redirects the stdin stream itself, so the driver's menu reads these answers without
    // knowing of the test.
    FILE *in = freopen(path("answers").c_str(), "r", stdin);
    ASSERT_NE(in, nullptr);
    testing::internal::CaptureStdout();
    int r = run({"/x"});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, 0);
    EXPECT_NE(out.find("Available Tests:\n 0: Perform all tests in sequence\n"), std::string::npos);
    EXPECT_NE(out.find("Invalid test.\n"), std::string::npos);
    EXPECT_NE(out.find("\nPress <Enter> to select another test...\n"), std::string::npos);
    EXPECT_NE(out.find("\nPress <Enter> to Quit\n"), std::string::npos);
    // With "x" the report lines reach the console too.
    EXPECT_NE(out.find("Convert the model to native"), std::string::npos);
    EXPECT_NE(slurp("test.log").find("\nTest 4: test model conversion routines.......\n"), std::string::npos);
    clearerr(stdin);
}

TEST_F(SelfTest, LogThatCannotBeCreated)
{
    // A folder of that name cannot be opened for writing whatever the user's rights are, so this
    // failure also happens for root.
    ASSERT_EQ(mkdir(path("test.log").c_str(), 0700), 0);
    testing::internal::CaptureStdout();
    int r = run({"4"});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, -1);
    EXPECT_EQ(out, "\nERROR!!!  -  Failed to create log file!\n\n");
}

} // namespace
