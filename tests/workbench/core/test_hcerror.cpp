// Error record (first failure wins, caller ids) and the exact lines of the
// error, timing and communication logs.
#include "hcerror.h"
#include "hclog.h"

#include "core_test_env.h"

#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <vector>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// 1,000,000,000 seconds after the epoch, read in UTC.
time_t fixed_time(void) { return 1000000000; }
// The timing log prints this with three decimals in a field of twelve characters: six blanks, then
// 12.500.
double fixed_clock(void) { return 12.5; }

// Pins the clocks and the time zone so that log lines can be compared character for character. The
// base class is set up first and torn down last.
class ErrorTest : public CoreTestEnv {
protected:
    void SetUp() override
    {
        CoreTestEnv::SetUp();
        // The stamps are in local time, and in UTC the fixed time reads Sun Sep  9 01:46:40. tzset
        // makes the changed TZ take effect.
        setenv("TZ", "UTC", 1);
        tzset();
        hc_LogSetClock(fixed_time, fixed_clock);
        hc_ResetError();
    }
    void TearDown() override
    {
        hc_LogSetClock(nullptr, nullptr);
        hc_ResetError();
        CoreTestEnv::TearDown();
    }
    // The 0x5A fill makes a field that the call leaves unwritten show up as a wrong value. size
    // has to be set after the fill, since the call refuses a record of another size.
    ErrorInfo record()
    {
        ErrorInfo info;
        memset(&info, 0x5A, sizeof info);
        info.size = HC_ERRORINFO_SIZE;
        EXPECT_EQ(hc_hmGetErrorInfo(&info), 0);
        return info;
    }
};

std::string pid() { return std::to_string(getpid()); }

TEST_F(ErrorTest, FirstFailureWinsAndFirstCallerIsKept)
{
    // The steps share one record and build on each other, so their order matters. The first holds
    // code 9 from 0x2608 and the second adds the caller 0x2401; the next two bring code 12 and
    // caller 0x2201 and must change nothing.
    struct Step {
        std::function<void()> act;
        int16_t code, callId, callerId;
        int32_t detail;
        const char *text;
    } steps[] = {
        {[] { hc_SetErrorCode(0, nullptr, 9, 0x2608, 2, nullptr); }, 9, 0x2608, 0, 2, ""},
        {[] { hc_SetErrorCall(0, nullptr, 0x2401); }, 9, 0x2608, 0x2401, 2, ""},
        {[] { hc_SetErrorCode(0, nullptr, 12, 0x2302, 5, nullptr); }, 9, 0x2608, 0x2401, 2, ""},
        {[] { hc_SetErrorCall(0, nullptr, 0x2201); }, 9, 0x2608, 0x2401, 2, ""},
        // Code 0 clears the record.
        {[] { hc_SetErrorCode(0, nullptr, 0, 0x2201, 1, "info"); }, 0, 0, 0, 0, ""},
        {[] { hc_SetErrorCode(0, nullptr, 56, 0x2105, 4, "bad agent"); }, 56, 0x2105, 0, 4, "bad agent"},
        // A later failure empties the text of a held code 56 ...
        {[] { hc_SetErrorCode(0, nullptr, 12, 0x2302, 1, nullptr); }, 56, 0x2105, 0, 4, ""},
        // ... or puts its own text in its place.
        {[] { hc_SetErrorCode(0, nullptr, 12, 0x2302, 1, "second"); }, 56, 0x2105, 0, 4, "second"},
        // hc_SetError overwrites whatever is held and keeps its text.
        {[] { hc_SetErrorCall(0, nullptr, 0x2203); }, 56, 0x2105, 0x2203, 4, "second"},
        {[] { hc_SetError(3, 0x2601, 7, "forced"); }, 3, 0x2601, 0, 7, "forced"},
        {[] { hc_ResetError(); }, 0, 0, 0, 0, ""},
    };
    int i = 0;
    for (const Step &s : steps) {
        s.act();
        ErrorInfo info = record();
        // HC_ERRORINFO_SIZE goes in and 0 comes back: size is an input, not part of the answer.
        EXPECT_EQ(info.size, 0) << "step " << i;
        EXPECT_EQ(info.code, s.code) << "step " << i;
        EXPECT_EQ(info.callId, s.callId) << "step " << i;
        EXPECT_EQ(info.callerId, s.callerId) << "step " << i;
        EXPECT_EQ(info.detail, s.detail) << "step " << i;
        EXPECT_STREQ(info.text, s.text) << "step " << i;
        // Both start at -1, which no step expects, so an output left unwritten is noticed.
        int16_t id = -1, code = -1;
        EXPECT_EQ(hc_GetErrCode(&id, &code), 0);
        EXPECT_EQ(id, s.callId);
        EXPECT_EQ(code, s.code);
        i++;
    }
}

TEST_F(ErrorTest, TextIsCutTo254Characters)
{
    std::string longText(400, 'x');
    hc_SetErrorCode(0, nullptr, 56, 0x2101, 1, longText.c_str());
    EXPECT_EQ(std::string(record().text), std::string(254, 'x'));
    // No reset is needed before this call, as hc_SetError overwrites the held record.
    hc_SetError(56, 0x2101, 1, longText.c_str());
    EXPECT_EQ(std::string(record().text), std::string(254, 'x'));
}

TEST_F(ErrorTest, GetErrorInfoChecksItsArgument)
{
    struct Case {
        bool null;
        int16_t size;
        int16_t code;
    } cases[] = {{true, 0, HC_ERR_NULL_ARG}, {false, 267, HC_ERR_RECORD_SIZE}, {false, 0, HC_ERR_RECORD_SIZE}};
    for (const Case &c : cases) {
        // A refused call is itself recorded, under HC_ID_GET_ERROR_INFO. Without the reset, the
        // first case's code would stay and hide those of the later cases.
        hc_ResetError();
        ErrorInfo info;
        memset(&info, 0, sizeof info);
        info.size = c.size;
        EXPECT_EQ(hc_hmGetErrorInfo(c.null ? nullptr : &info), -1);
        int16_t id = 0, code = 0;
        hc_GetErrCode(&id, &code);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(id, HC_ID_GET_ERROR_INFO);
    }
    int16_t id;
    EXPECT_EQ(hc_GetErrCode(&id, nullptr), -1);
    EXPECT_EQ(hc_GetErrCode(nullptr, &id), -1);
}

TEST_F(ErrorTest, ErrorLogLines)
{
    log_to("Log File", "error.log");
    // Call ids appear as four hex digits (0x2A gives 002A), the detail in decimal, a null text as
    // nothing. Code 0 gives a stamped information line, in which hc_SetError has the colon before
    // the tab and hc_SetErrorCode after it.
    struct Case {
        std::function<void()> act;
        std::string line;
    } cases[] = {
        {[] { hc_SetErrorCode(0, nullptr, 12, 0x2401, 3, "abc"); },
         "PID:" + pid() + "\terror : 12\t(2401:3) \tabc\n"},
        {[] { hc_LogErrorCode(0, nullptr, 6, 0x2A, -1, nullptr); },
         "PID:" + pid() + "\terror : 6\t(002A:-1) \t\n"},
        {[] { hc_SetError(43, 0x2901, 1, nullptr); }, "PID:" + pid() + "\terror : 43\t(2901:1) \t\n"},
        {[] { hc_SetErrorCode(0, nullptr, 0, 0x2401, 3, "info"); },
         " PID:" + pid() + "\t(Sep  9 01:46:40)\t:2401\t3\tinfo\n"},
        {[] { hc_LogErrorCode(0, nullptr, 0, 0x5101, 0, nullptr); },
         " PID:" + pid() + "\t(Sep  9 01:46:40)\t:5101\t0\t\n"},
        {[] { hc_SetError(0, 0x2401, 3, "info"); }, " PID:" + pid() + "\t(Sep  9 01:46:40):\t2401\t3\tinfo\n"},
        {[] { hc_SetErrorCall(0, nullptr, 0x2201); }, " PID:" + pid() + " ->call 2201\n"},
    };
    std::string expect;
    for (const Case &c : cases) {
        c.act();
        expect += c.line;
        // The whole file is compared after each call, so a call must append exactly its own line
        // and have it in the file when it returns.
        EXPECT_EQ(slurp("error.log"), expect);
    }
}

TEST_F(ErrorTest, TimingAndCommunicationLogLines)
{
    log_to("TimeLog", "time.log");
    log_to("BXLog", "bx.log");
    hc_StartTiming("Training", "model 1");
    hc_EndTiming("Training", "model 1");
    hc_BxLog("VERS");
    hc_BxLog(nullptr);
    EXPECT_EQ(slurp("time.log"),
              "Sun Sep  9 01:46:40\tSTART\tTraining for\tmodel 1\t      12.500\n"
              "Sun Sep  9 01:46:40\tEND\tTraining for\tmodel 1\t      12.500\n");
    // A null text still gives a line, with the stamp and the process id and nothing after them.
    EXPECT_EQ(slurp("bx.log"), "Sun Sep  9 01:46:40\t" + pid() + "\tVERS\n" + "Sun Sep  9 01:46:40\t" +
                                   pid() + "\t\n");
    EXPECT_EQ(slurp("error.log"), "");
}

namespace {
// A gate that keeps the lines holding "hold" and lets the others through.
int err_holdingGate(void *user, const char *key, const char *line)
{
    if (!strstr(line, "hold"))
        return 1;
    static_cast<std::vector<std::pair<std::string, std::string>> *>(user)->emplace_back(key, line);
    return 0;
}
} // namespace

// A thread's gate sees every line it writes, of any log, before the line is
// written; a line it keeps is written when it hands it on, and the gate
// binds its own thread only.
TEST_F(ErrorTest, AThreadsGateKeepsTheLinesItHoldsBack)
{
    log_to("BXLog", "bx.log");
    log_to("Log File", "error.log");
    std::vector<std::pair<std::string, std::string>> held;
    // held is passed by address, so it must live until the gate is taken off below.
    hc_LogSetGate(&err_holdingGate, &held);
    hc_BxLog("pass one");
    hc_BxLog("hold two");
    hc_LogErrorCode(0, nullptr, 3, 0x2601, 1, "hold three");
    // This line contains "hold" too, yet must go straight to the file, as the gate was set by
    // another thread. The join ensures it is written before the file is read.
    std::thread other([] { hc_BxLog("hold from another thread"); });
    other.join();
    hc_LogSetGate(nullptr, nullptr);
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0].first, "BXLog");
    EXPECT_EQ(held[1].first, "Log File");
    const std::string stamp = "Sun Sep  9 01:46:40\t" + pid() + "\t";
    EXPECT_EQ(slurp("bx.log"), stamp + "pass one\n" + stamp + "hold from another thread\n");
    EXPECT_EQ(slurp("error.log"), "");
    // A kept line goes to the log its key names. "hold two" lands behind the other thread's line,
    // as the order in the file follows the writing.
    for (const auto &line : held)
        hc_LogAppend(line.first.c_str(), line.second.c_str());
    EXPECT_EQ(slurp("bx.log"), stamp + "pass one\n" + stamp + "hold from another thread\n" + stamp + "hold two\n");
    EXPECT_NE(slurp("error.log").find("hold three"), std::string::npos);
}

TEST_F(ErrorTest, LogsAreOffWithoutPathAndRecordStillFills)
{
    // No "Log File" key, then an empty one: no file appears anywhere.
    hc_SetErrorCode(0, nullptr, 12, 0x2401, 3, "abc");
    EXPECT_EQ(record().code, 12);
    ASSERT_EQ(profile_WriteString("Halcyra", "Log File", ""), 0);
    hc_SetErrorCall(0, nullptr, 0x2201);
    hc_StartTiming("a", "b");
    hc_BxLog("x");
    EXPECT_EQ(record().callerId, 0x2201);
    // A log in a folder that does not exist is skipped silently.
    log_to("Log File", "missing/error.log");
    hc_LogErrorCode(0, nullptr, 3, 0x2601, 1, nullptr);
    // Counts the entries of the test folder through the shell. A log created by one of the calls
    // above would raise the count, as would the folder "missing" if it were made.
    EXPECT_EQ(system(("test $(ls -A '" + dir + "' | wc -l) -eq 1").c_str()), 0);
}

TEST_F(ErrorTest, ALogIsItsOwnersOnlyAndStartsAfreshAtItsSizeLimit)
{
    // With this mask a file created with the usual 0666 would end up as 0644, so the 0600 expected
    // below must come from the log's own doing.
    const mode_t before = umask(022);
    log_to("BXLog", "bx.log");
    // Below the least a limit can be: the least.
    ASSERT_EQ(profile_WriteString("Halcyra", "LogSizeLimit", "100"), 0);
    std::string all;
    for (int i = 0; i < 120; ++i) {
        std::string text = "line " + std::to_string(i) + " " + std::string(60, 'x');
        hc_BxLog(text.c_str());
        all += "Sun Sep  9 01:46:40\t" + pid() + "\t" + text + "\n";
    }
    umask(before);
    const std::string now = slurp("bx.log"), older = slurp("bx.log.1");
    EXPECT_LE(now.size(), static_cast<size_t>(HC_LOG_SIZE_LIMIT_LEAST));
    EXPECT_LE(older.size(), static_cast<size_t>(HC_LOG_SIZE_LIMIT_LEAST));
    // A line here has at most 98 bytes: 20 for the stamp and its tab, up to 8 for the process id
    // and its tab, up to 69 of text and the line end. A file left when the next line no longer
    // fits is thus less than 100 short of the limit.
    EXPECT_GT(older.size(), static_cast<size_t>(HC_LOG_SIZE_LIMIT_LEAST) - 100);
    // The two hold the last lines whole, in their order.
    ASSERT_GE(all.size(), older.size() + now.size());
    // Lines may have been dropped at the front, but none in between or at the end. The size check
    // before this keeps the unsigned subtraction from wrapping.
    EXPECT_EQ(older + now, all.substr(all.size() - older.size() - now.size()));
    EXPECT_EQ(older.substr(0, 4), "Sun ");
    for (const char *name : {"bx.log", "bx.log.1"}) {
        struct stat st;
        ASSERT_EQ(stat(path(name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    // A log that is a link is not written through.
    spit("target.txt", "mine");
    ASSERT_EQ(symlink(path("target.txt").c_str(), path("linked.log").c_str()), 0);
    log_to("BXLog", "linked.log");
    hc_BxLog("through the link");
    EXPECT_EQ(slurp("target.txt"), "mine");
    // Nor is a link whose target does not exist: nothing is made there.
    ASSERT_EQ(symlink(path("nowhere.txt").c_str(), path("dangling.log").c_str()), 0);
    log_to("BXLog", "dangling.log");
    hc_BxLog("through a dangling link");
    struct stat st;
    EXPECT_NE(lstat(path("nowhere.txt").c_str(), &st), 0) << "the link's target was made";
    // lstat looks at the link itself; stat would follow it and fail, as the target does not exist.
    ASSERT_EQ(lstat(path("dangling.log").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(ErrorTest, ProcessesSharingALogLoseNoLineWhenItStartsAfresh)
{
    ASSERT_EQ(profile_WriteString("Halcyra", "LogSizeLimit", "4096"), 0);
    // Four writers at once, a log and a half of lines between them: the log
    // starts afresh once, and the two files hold every line exactly once.
    // Many rounds, as the writers cross the limit together only now and then.
    const int writers = 4, lines = 24, rounds = 60;
    // With this padding a line has 63 to 70 bytes, so the 96 lines come to between 6,048 and
    // 6,720: more than one file of 4096 takes, less than two. Much longer or more lines could
    // cause a second fresh start, which drops the oldest.
    const std::string padding(30, 'x');
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const std::string name = "shared" + std::to_string(round) + ".log";
        log_to("BXLog", name);
        // The pipe is a starting gate: no byte is written to it, and read returns 0 once the last
        // write end is closed.
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        std::vector<pid_t> children;
        for (int w = 0; w < writers; ++w) {
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // The child must close its own copy of the write end; while one stays open, its
                // read would wait forever.
                close(gate[1]);
                char byte;
                // All start when the gate closes.
                while (read(gate[0], &byte, 1) > 0) {
                }
                for (int i = 0; i < lines; ++i)
                    hc_BxLog(("w" + std::to_string(w) + " line " + std::to_string(i) + " " + padding).c_str());
                // _exit skips the exit handlers and the output buffers copied from the parent, and
                // keeps the child out of the rest of the test.
                _exit(0);
            }
            children.push_back(child);
        }
        close(gate[0]);
        close(gate[1]);
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        const std::string older = slurp(name + ".1"), now = slurp(name);
        EXPECT_LE(older.size(), static_cast<size_t>(4096));
        EXPECT_LE(now.size(), static_cast<size_t>(4096));
        std::map<std::string, int> seen;
        std::istringstream both(older + now);
        for (std::string line; std::getline(both, line);) {
            size_t at = line.find("\tw");
            ASSERT_NE(at, std::string::npos) << line;
            ++seen[line.substr(at + 1)];
        }
        // Looking up an absent line enters it with 0, so a lost line fails as 0 and a doubled one
        // as 2. The size check after the loop then finds mixed or cut lines, which would be
        // entries beyond the 96.
        for (int w = 0; w < writers; ++w)
            for (int i = 0; i < lines; ++i)
                EXPECT_EQ(seen["w" + std::to_string(w) + " line " + std::to_string(i) + " " + padding], 1)
                    << w << " " << i;
        EXPECT_EQ(seen.size(), static_cast<size_t>(writers * lines));
        unlink(path(name).c_str());
        unlink(path(name + ".1").c_str());
        if (HasFailure()) break;
    }
}

TEST_F(ErrorTest, EachLineIsReadAgainFromTheProfile)
{
    log_to("BXLog", "one.log");
    hc_BxLog("first");
    // The path changes between two lines of one process, so a path remembered from the first call
    // would send "second" to one.log.
    log_to("BXLog", "two.log");
    hc_BxLog("second");
    EXPECT_NE(slurp("one.log").find("first"), std::string::npos);
    EXPECT_EQ(slurp("one.log").find("second"), std::string::npos);
    EXPECT_NE(slurp("two.log").find("second"), std::string::npos);
}

} // namespace
