// qz_workers: the counting workers (see qz_workers.h).
#include "qz_workers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// How long a thread that waits for another looks out before it sleeps: a
// sleeping thread takes far longer to wake than the small jobs of a growing
// tree take to run.
const long SPIN_MICROS = 250;

// Waits, without sleeping, until done() holds or about SPIN_MICROS have
// passed; done()'s last answer.
template <class Done>
bool spin_until(Done done)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(SPIN_MICROS);
    for (unsigned i = 1;; ++i) {
        if (done())
            return true;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        if (i % 64 == 0 && std::chrono::steady_clock::now() >= until)
            return done();
    }
}

// Counting workers kept by the process: started when a count first asks
// for them, then waiting for the next count, so that a node's count
// neither starts nor joins threads (they also serve the split search and
// the application of splits, see qz_share_out). A count publishes its job; the workers
// that wake in time join it (each with a slot of its own, 1 up to the
// helpers asked for) while the calling thread works on it as well, so
// that the count never waits for a worker the system has not run yet: the
// calling thread takes whatever no worker took. One job at a time: a count
// that finds another's job running goes without helpers.
class worker_pool {
public:
    static worker_pool &get()
    {
        static worker_pool *pool = new worker_pool; // workers never end
        return *pool;
    }

    // Publishes job for up to helpers workers; false when another job runs
    // (or no worker can be started).
    bool post(const std::function<void(int)> *job, int helpers)
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (job_.load())
            return false;
        try {
            for (; threads_ < helpers; ++threads_)
                std::thread([this] { work(); }).detach();
        } catch (const std::exception &) {
            // fewer workers
        }
        if (threads_ == 0)
            return false;
        max_join_ = helpers;
        joined_ = 0;
        job_ = job;
        ++gen_;
        wake_.notify_all();
        return true;
    }

    // Closes the job to workers yet to join and waits for those that did,
    // calling meanwhile() every 20 ms.
    template <class Meanwhile>
    void retire(Meanwhile meanwhile)
    {
        job_ = nullptr;
        // the last shares are near their end: a short wait first
        if (spin_until([this] { return inside_ == 0; }))
            return;
        std::unique_lock<std::mutex> hold(lock_);
        while (inside_ > 0)
            if (!idle_.wait_for(hold, std::chrono::milliseconds(20), [this] { return inside_ == 0; })) {
                hold.unlock();
                meanwhile();
                hold.lock();
            }
    }

private:
    // A worker joins a job without the lock: it counts itself inside
    // before it looks at the job, so that retire either waits for it or
    // the worker finds the job closed.
    void work()
    {
        uint64_t seen = 0;
        for (;;) {
            // While a tree grows, jobs follow one another closely: a
            // worker looks out for the next a while before it sleeps.
            if (!spin_until([&] { return gen_ != seen; })) {
                std::unique_lock<std::mutex> hold(lock_);
                wake_.wait(hold, [&] { return gen_ != seen; });
            }
            seen = gen_;
            ++inside_;
            const std::function<void(int)> *job = job_;
            int slot = 0;
            if (job && gen_ == seen) {
                slot = ++joined_;
                if (slot > max_join_)
                    slot = 0;
            }
            if (slot > 0)
                (*job)(slot);
            if (--inside_ == 0) {
                std::lock_guard<std::mutex> hold(lock_);
                idle_.notify_all();
            }
        }
    }

    std::mutex lock_; // starting workers, posting, sleeping
    std::condition_variable wake_, idle_;
    std::atomic<const std::function<void(int)> *> job_{nullptr};
    std::atomic<uint64_t> gen_{0};
    std::atomic<int> joined_{0};
    std::atomic<int> max_join_{0};
    std::atomic<int> inside_{0};
    int threads_ = 0;
};

} // namespace

int qz_share_parts(const qz_ctx *ctx)
{
    if (!ctx || ctx->partitions < 0)
        return 1;
    return ctx->partitions == 0 ? qz_worker_count() : ctx->partitions;
}

void qz_share_out(int parts, size_t n, const std::function<void(int, size_t)> &work,
                  const std::function<void()> &between)
{
    std::atomic<size_t> next{0};
    std::function<void(int)> job = [&](int slot) {
        for (size_t j; (j = next.fetch_add(1)) < n;)
            work(slot, j);
    };
    worker_pool &pool = worker_pool::get();
    bool posted = parts > 1 && n > 1 && pool.post(&job, std::min<int>(parts - 1, static_cast<int>(n - 1)));
    for (size_t j; (j = next.fetch_add(1)) < n;) {
        work(0, j);
        between();
    }
    if (posted)
        pool.retire(between);
}
