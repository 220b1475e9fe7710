// Benchmarks of the data-set file: importing 1M records of 20 fields from a
// generated source (records per second, peak memory), and sequential and
// random record reads of the resulting file. Fixed seeds; the data is made
// outside the timed loops; a checksum of the output is reported so that a
// faster run is shown to give the same answer.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "crc32.h"
#include "import_driver.h"
#include "qz_bench_host.h"
#include "qz_ctx.h"
#include "qz_data.h"
#include "qz_hdl.h"
#include "qz_import.h"
#include "qz_random.h"
#include "qz_rec.h"

namespace {

enum { NFIELDS = 20, NRECORDS = 1000000 };

// A source that makes its records on the fly: 10 integer fields of small
// cardinality, 5 reals of up to 1000 values, 5 texts out of 50.
struct gen_source {
    long pos = 0;
    uint32_t state = 1;
    char names[NFIELDS][16];
    char texts[50][12];
    qz_row *fields = nullptr;
    qz_row *row = nullptr;

    gen_source()
    {
        fields = qz_row_create(NFIELDS);
        row = qz_row_create(NFIELDS);
        for (int k = 0; k < NFIELDS; k++) {
            snprintf(names[k], sizeof names[k], "f%02d", k);
            int kind = k < 10 ? V_INT32 : (k < 15 ? V_DOUBLE : V_STRING);
            fields->slots[k].name = row->slots[k].name = names[k];
            fields->slots[k].kind = row->slots[k].kind = kind;
        }
        for (int t = 0; t < 50; t++)
            snprintf(texts[t], sizeof texts[t], "text%03d", t * 7);
    }
    ~gen_source()
    {
        qz_row_free(fields);
        qz_row_free(row);
    }
    uint32_t draw()
    {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    }
    static gen_source *of(void *h) { return static_cast<gen_source *>(h); }
    static qz_row *op_fields(void *h) { return of(h)->fields; }
    static qz_row *op_next(void *h)
    {
        gen_source *g = of(h);
        errno = 0;
        if (g->pos >= NRECORDS)
            return nullptr;
        g->pos++;
        for (int k = 0; k < NFIELDS; k++) {
            qz_value &v = g->row->slots[k].value;
            uint32_t r = g->draw();
            if (k < 10) {
                v.type = V_INT32;
                v.payload.i = (int32_t)(r % (uint32_t)(3 + k * 11));
            } else if (k < 15) {
                v.type = V_DOUBLE;
                v.payload.d = (double)(r % 1000) * 0.25;
            } else {
                v.type = V_STRING;
                v.payload.s = g->texts[r % 50];
            }
        }
        return g->row;
    }
    static int op_rewind(void *h)
    {
        of(h)->pos = 0;
        of(h)->state = 1;
        return 1;
    }
    static void op_close(void *) {}
};

std::string bench_path(const char *stem)
{
    return "/tmp/bench_qzd_" + std::to_string(getpid()) + "_" + stem;
}

// Imports the generated source into path and appends the block; the CRC of
// the file, or 0 on failure.
uint32_t import_to(const std::string &path)
{
    bench_host host;
    gen_source src;
    import_ops ops{};
    ops.fields = gen_source::op_fields;
    ops.next = gen_source::op_next;
    ops.rewind = gen_source::op_rewind;
    ops.close = gen_source::op_close;
    FILE *fp = fopen(path.c_str(), "wb+");
    if (fp == nullptr)
        return 0;
    qzd *d = qz_data_import(host.handle, &ops, &src, fp, nullptr);
    if (d == nullptr) {
        fclose(fp);
        return 0;
    }
    long block = 0;
    rewind(fp);
    qz_data_read_header(fp, &block);
    fseek(fp, block, SEEK_SET);
    qz_data_write_block(fp, d);
    d->fp = nullptr;
    qz_data_free(d);
    rewind(fp);
    uint32_t crc = 0xFFFFFFFFu;
    std::vector<unsigned char> buf(1 << 16);
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), fp)) > 0)
        crc = crc32_buffer(crc, buf.data(), n);
    fclose(fp);
    return ~crc;
}

void BM_Import1Mx20(benchmark::State &state)
{
    std::string path = bench_path("import.qzd");
    uint32_t crc = 0;
    for (auto _ : state)
        crc = import_to(path);
    remove(path.c_str());
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    state.SetItemsProcessed(state.iterations() * NRECORDS);
    state.counters["peak_rss_MB"] = (double)ru.ru_maxrss / 1024.0;
    state.counters["checksum"] = crc;
    if (crc == 0)
        state.SkipWithError("import failed");
}
BENCHMARK(BM_Import1Mx20)->Unit(benchmark::kMillisecond)->Iterations(1);

// The file the read benchmarks share, made once.
qzd *shared_data()
{
    static qzd *d = [] {
        std::string path = bench_path("read.qzd");
        import_to(path);
        int code;
        qzd *data = qz_data_open(path.c_str(), &code);
        remove(path.c_str()); // the open file and its view stay usable
        return data;
    }();
    return d;
}

void BM_ReadSequential(benchmark::State &state)
{
    qzd *d = shared_data();
    if (d == nullptr) {
        state.SkipWithError("no data file");
        return;
    }
    uint64_t sum = 0;
    for (auto _ : state) {
        for (long r = 0; r < d->nrec; r++) {
            qz_row *row = qz_data_read(d, r);
            sum += (uint64_t)row->slots[r % NFIELDS].value.payload.i;
        }
    }
    state.SetItemsProcessed(state.iterations() * d->nrec);
    state.counters["checksum"] = (double)sum;
}
BENCHMARK(BM_ReadSequential)->Unit(benchmark::kMillisecond);

void BM_ReadRandom(benchmark::State &state)
{
    qzd *d = shared_data();
    if (d == nullptr) {
        state.SkipWithError("no data file");
        return;
    }
    std::vector<long> order(1000000);
    qz_random_seed(42);
    for (long &r : order)
        r = (long)qz_random_below((uint32_t)d->nrec);
    uint64_t sum = 0;
    for (auto _ : state) {
        for (long r : order) {
            qz_row *row = qz_data_read(d, r);
            sum += (uint64_t)row->slots[r % NFIELDS].value.payload.i;
        }
    }
    state.SetItemsProcessed(state.iterations() * (long)order.size());
    state.counters["checksum"] = (double)sum;
}
BENCHMARK(BM_ReadRandom)->Unit(benchmark::kMillisecond);

} // namespace
