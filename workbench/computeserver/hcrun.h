/* hcrun.h - a received study's run in a process of its own.
 *
 * The runs are started by a starter: a small process made from the server
 * when it starts (or, in the server program, before it reads its token and
 * key), which does nothing but make a run's process on request and tell how
 * it ended. A run's process holds only its pipes to the server and the
 * standard three descriptors; it has its own working folder (the run's),
 * umask and locale, and fences itself in before it opens anything: Landlock
 * (files, and TCP by port), a seccomp allow-list of the calls jobs need
 * (hcfence.h) and resource limits; where the server's data sources reach
 * their servers over the network, a keeper process of its own, started
 * before the fence, makes its connections to those hosts and ports only
 * (hcgate.h). A crash or a signal ends that run as
 * failed; when the run ends nothing it started is left, as its threads end
 * with it, its keeper ends with it and it can start no other process.
 */
#ifndef HCRUN_H
#define HCRUN_H

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class HCJob;

/* What a run needs to know. */
struct HCRunRequest {
    std::string folder; /* the tag's folder, in full */
    long id = 0;        /* the job to run */
    /* The data sources the study may name (empty: every configured one). */
    std::vector<std::string> dataSources;
    bool checkPaths = true;       /* refuse a study naming a path outside */
    bool folderDescriptor = true; /* paths resolved beneath the folder's descriptor */
    bool kernelFence = true;      /* Landlock, seccomp */
    long cpuSeconds = 0;          /* the processor time it may take; 0: no limit */
    long long fileBytes = 0;      /* the largest file it may write; 0: no limit */
};

/* How a run ended. */
struct HCRunOutcome {
    long result = -1;       /* 0 done, 1 aborted, -1 failed */
    unsigned long rows = 0; /* the rows it read */
    std::string error;      /* the failed run's error line */
};

/* A run going in its process. */
class HCRun {
public:
    ~HCRun();
    HCRun(const HCRun &) = delete;
    HCRun &operator=(const HCRun &) = delete;
    /* Asks the job to stop (it saves what it has); any thread. */
    void abort();
    /* Ends the run's process at once; any thread. */
    void kill();
    /* Reads what the run tells until it has ended: progress gives the rows
     * read so far, every few tenths of a second; the run's log lines are
     * written to the server's logs here; tick is called at least every
     * 100 ms. The outcome, also for a run that crashed or was killed. */
    HCRunOutcome wait(const std::function<void(unsigned long)> &progress, const std::function<void()> &tick);

private:
    friend class HCRunStarter;
    HCRun() = default;
    int report_ = -1;  /* the run's reports (read end) */
    int control_ = -1; /* the server's word to the run (write end) */
    int pidfd_ = -1;   /* the run's process */
    std::mutex lock_;
};

class HCRunStarter {
public:
    /* Makes the starter process; beforeRun (may be empty) is called in each
     * run's process just before its job runs. Null with a reason. */
    static std::unique_ptr<HCRunStarter> make(const std::function<void(HCJob &)> &beforeRun, std::string &error);
    /* Ends the starter; runs still going are ended with it. */
    ~HCRunStarter();
    HCRunStarter(const HCRunStarter &) = delete;
    HCRunStarter &operator=(const HCRunStarter &) = delete;
    /* Starts a run; null with a reason. Any thread. */
    std::unique_ptr<HCRun> begin(const HCRunRequest &request, std::string &error);

private:
    HCRunStarter() = default;
    int socket_ = -1;
    int pidfd_ = -1;
    std::mutex lock_;
};

/* The server program makes its starter first, before it reads a secret;
 * HCComputeServer::start takes that one (once) when there is one. */
void hcrun_prepare_starter();
std::unique_ptr<HCRunStarter> hcrun_take_prepared_starter();

#endif
