// The server's log relay (see hcrelay.h).
#include "hcrelay.h"

#include "hclog.h"

// Threads under a ThreadScope hand their log lines to the one thread running serve, which writes
// them in order, and each waits until its own line is written. One lock and one condition variable
// cover the queue, the counters and both flags; stop ends the loop.
void HCLogRelay::serve()
{
    std::unique_lock<std::mutex> hold(lock_);
    serving_ = true;
    wake_.notify_all();
    for (;;) {
        wake_.wait(hold, [this] { return stopping_ || !lines_.empty(); });
        // Checked instead of stopping_, so lines queued before stop are still written.
        if (lines_.empty())
            break;
        Line line = std::move(lines_.front());
        lines_.pop_front();
        // Unlocked while writing, so other threads can queue lines meanwhile.
        hold.unlock();
        hc_LogAppend(line.key.c_str(), line.text.c_str());
        hold.lock();
        written_ = line.number;
        wake_.notify_all();
    }
    serving_ = false;
    wake_.notify_all();
}

void HCLogRelay::stop()
{
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    wake_.notify_all();
}

void HCLogRelay::sink(void *user, const char *key, const char *line)
{
    auto *self = static_cast<HCLogRelay *>(user);
    std::unique_lock<std::mutex> hold(self->lock_);
    // A relay just started may not serve yet.
    self->wake_.wait(hold, [&] { return self->serving_ || self->stopping_; });
    if (!self->serving_ || self->stopping_) {
        // No relay (any longer): the thread tries the file itself.
        hold.unlock();
        // With the sink still set, hc_LogAppend would come back here.
        hc_LogSetThreadSink(nullptr, nullptr);
        hc_LogAppend(key, line);
        hc_LogSetThreadSink(&HCLogRelay::sink, self);
        return;
    }
    const unsigned long long number = ++self->handed_;
    self->lines_.push_back(Line{key, line, number});
    self->wake_.notify_all();
    self->wake_.wait(hold, [&] { return self->written_ >= number || !self->serving_; });
}

HCLogRelay::ThreadScope::ThreadScope(HCLogRelay &relay) { hc_LogSetThreadSink(&HCLogRelay::sink, &relay); }

HCLogRelay::ThreadScope::~ThreadScope() { hc_LogSetThreadSink(nullptr, nullptr); }
