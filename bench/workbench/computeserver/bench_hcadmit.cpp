// What a connection of a new source costs the admission under the server's
// lock (admitted, then ended without a login, which charges its source),
// with the table of penalties a sixth full and with it full of penalties
// that run for ten minutes.
#include "hcadmit.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_NewSourceConnects(benchmark::State &state)
{
    HCAdmitLimits limits;
    limits.maxLogins = 64;
    // Full: each record runs ten minutes; else a second, so about ten
    // thousand are followed at a time.
    limits.noLoginPenalty = state.range(0) ? 600 : 1;
    limits.penaltyStart = 100000; // followed, never enforced
    limits.penaltyMost = 100000;
    HCAdmission admission(limits);
    const auto t0 = HCAdmitClock::now();
    long id = 0, next = 0;
    auto connect = [&](HCAdmitClock::time_point now) {
        const std::string source = "10." + std::to_string(next / 65536 % 256) + "." + std::to_string(next / 256 % 256) +
                                   "." + std::to_string(next % 256);
        ++next;
        admission.admit(++id, source, now, 3);
        admission.end(id, false, now);
    };
    if (state.range(0))
        for (long i = 0; i < HCADMIT_SOURCES_MOST; ++i)
            connect(t0);
    auto now = t0;
    for (auto _ : state) {
        now += std::chrono::microseconds(100);
        connect(now);
    }
}

} // namespace

BENCHMARK(BM_NewSourceConnects)->Arg(0)->ArgName("full");
BENCHMARK(BM_NewSourceConnects)->Arg(1)->ArgName("full");
