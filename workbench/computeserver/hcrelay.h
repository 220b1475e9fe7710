/* hcrelay.h - the server's log relay: a thread of its own that writes the
 * log lines of the runs' threads, which the kernel's fence keeps from
 * creating or starting afresh a log. A run's thread hands each line over
 * and waits until it is written, so its lines arrive whole and in order,
 * also into a log that does not exist yet or that another thread has just
 * renamed away. The relay's thread must be started by an unfenced thread.
 */
#ifndef HCRELAY_H
#define HCRELAY_H

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

class HCLogRelay {
public:
    HCLogRelay() = default;
    HCLogRelay(const HCLogRelay &) = delete;
    HCLogRelay &operator=(const HCLogRelay &) = delete;
    /* Writes the lines handed over until stop(); the body of its thread. */
    void serve();
    /* Ends serve() once every line handed over is written. */
    void stop();
    /* Hands the calling thread's log lines to the relay from now on (and
     * back to the thread itself when the scope ends). */
    struct ThreadScope {
        explicit ThreadScope(HCLogRelay &relay);
        ~ThreadScope();
        ThreadScope(const ThreadScope &) = delete;
        ThreadScope &operator=(const ThreadScope &) = delete;
    };

private:
    static void sink(void *user, const char *key, const char *line);
    struct Line {
        std::string key, text;
        unsigned long long number;
    };
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Line> lines_;
    unsigned long long handed_ = 0, written_ = 0;
    bool serving_ = false, stopping_ = false;
};

#endif
