// The SQL rules and the cross-tabulation report of a tree of about 1,070
// nodes grown by the engine from 200,000 generated records of 10 fields,
// each against writing the same text line by line with plain formatted
// output in the same run: both should stay within a small multiple of it
// (ratio), whatever the number of nodes.
#include "report_tables.h"
#include "rules_export.h"
#include "ui_bench_report_tree.h"

#include <benchmark/benchmark.h>

namespace {

const char *rp_plain_text(uint32_t)
{
    return "%d ";
}

template <class Write>
void rp_bound(benchmark::State &state, Write write)
{
    rp_tree &t = rp_tree_of(state.range(0), static_cast<int>(state.range(1)));
    if (!t.tree) {
        state.SkipWithError("no tree");
        return;
    }
    std::string text;
    side report_side, plain_side;
    for (auto _ : state) {
        report_side.time([&] {
            string_sink out;
            out.text.reserve(1 << 20);
            write(t.tree, out);
            text.swap(out.text);
        });
        auto lines = rp_lines(text);
        plain_side.time([&] { rp_plain_write(lines); });
    }
    report(state, "report", report_side, "plain", plain_side);
    state.counters["nodes"] = static_cast<double>(t.nodes);
    state.counters["bytes"] = static_cast<double>(text.size());
    // A check sum of the text, to compare the output of two builds.
    state.counters["fnv"] = static_cast<double>(rp_fnv(text));
}

void BM_SqlRules(benchmark::State &state)
{
    rp_bound(state, [](qzt *tree, text_sink &out) {
        rules_request rq;
        rq.form = RULES_SQL;
        rq.selection = RULES_TERMINAL;
        rq.msg = rp_plain_text;
        rules_export(tree, rq, out);
    });
}

void BM_CrosstabReport(benchmark::State &state)
{
    rp_bound(state, [](qzt *tree, text_sink &out) {
        xtab_options o;
        xtab_report(tree, o, rp_plain_text, out);
    });
}

// The tree of the measurement, and a quarter and a half of it to show
// how the time grows with the nodes; predictors of few or of many
// categories.
BENCHMARK(BM_SqlRules)->ArgsProduct({{267, 534, 1068}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrosstabReport)->ArgsProduct({{267, 534, 1068}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace
