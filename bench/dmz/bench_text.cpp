// Benchmark of the delimited text import: a generated categorical file of
// 1M rows by 20 columns of short codes (about 64 MB) imported into a data
// file through driver 15, against the engine's import of the same records
// from an in-memory source plus one scan of the mapped file. The target:
// text import < 1.5 x engine import + scan. Fixed seed; the file is made
// once outside the timed loops; checksums of the data sets are reported.
// The ratio is taken on the least processor time of three runs of each.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crc32.h"
#include "dmz_text.h"
#include "filedmz.h"
#include "iff.h"
#include "import_driver.h"
#include "qz_ctx.h"
#include "qz_data.h"
#include "qz_hdl.h"
#include "qz_import.h"
#include "qz_rec.h"

namespace {

enum { NFIELDS = 20, NRECORDS = 1000000 };

// The codes of column k: "<letter><number>", with 3 + 7k distinct values.
struct code_table {
    std::vector<std::string> codes[NFIELDS];
    code_table()
    {
        for (int k = 0; k < NFIELDS; k++)
            for (int c = 0; c < 3 + 7 * k; c++)
                codes[k].push_back(std::string(1, (char)('A' + k)) + std::to_string(c));
    }
};

const code_table &codes()
{
    static code_table t;
    return t;
}

// The record stream both sources give: a fixed-seed generator.
struct record_gen {
    uint32_t state = 12345;
    uint32_t draw()
    {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    }
    int pick(int k) { return (int)(draw() % (uint32_t)codes().codes[k].size()); }
};

std::string data_path()
{
    static std::string path = [] {
        std::string p = "/tmp/bench_dmz_text_" + std::to_string(getpid()) + ".csv";
        FILE *fp = std::fopen(p.c_str(), "wb");
        std::string line;
        for (int k = 0; k < NFIELDS; k++)
            line += (k ? "," : "") + std::string("col") + std::to_string(k);
        std::fprintf(fp, "%s\n", line.c_str());
        record_gen g;
        for (int r = 0; r < NRECORDS; r++) {
            line.clear();
            for (int k = 0; k < NFIELDS; k++) {
                if (k)
                    line += ',';
                line += codes().codes[k][(size_t)g.pick(k)];
            }
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), fp);
        }
        std::fclose(fp);
        std::atexit([] { std::remove(data_path().c_str()); });
        return p;
    }();
    return path;
}

// An in-memory source of the same records.
struct memory_source {
    record_gen gen;
    long pos = 0;
    char names[NFIELDS][16];
    qz_row *fields = qz_row_create(NFIELDS);
    qz_row *row = qz_row_create(NFIELDS);
    memory_source()
    {
        for (int k = 0; k < NFIELDS; k++) {
            std::snprintf(names[k], sizeof names[k], "col%d", k);
            fields->slots[k].name = row->slots[k].name = names[k];
            fields->slots[k].kind = row->slots[k].kind = V_STRING;
        }
    }
    ~memory_source()
    {
        qz_row_free(fields);
        qz_row_free(row);
    }
    static memory_source *of(void *h) { return static_cast<memory_source *>(h); }
    static qz_row *op_fields(void *h) { return of(h)->fields; }
    static qz_row *op_next(void *h)
    {
        memory_source *s = of(h);
        errno = 0;
        if (s->pos >= NRECORDS)
            return nullptr;
        s->pos++;
        for (int k = 0; k < NFIELDS; k++) {
            qz_value &v = s->row->slots[k].value;
            v.type = V_STRING;
            v.payload.s = const_cast<char *>(codes().codes[k][(size_t)s->gen.pick(k)].c_str());
        }
        return s->row;
    }
    static int op_rewind(void *h)
    {
        of(h)->pos = 0;
        of(h)->gen = record_gen{};
        return 1;
    }
    static void op_close(void *) {}
};

struct engine {
    int handle = -1;
    qz_ctx *ctx = nullptr;
    engine()
    {
        ctx = qz_ctx_create();
        hdl_alloc(&qz_handles, HDL_INST, ctx, &handle);
        ctx->handle = handle;
    }
    ~engine()
    {
        hdl_release(&qz_handles, HDL_INST, handle);
        qz_ctx_free(ctx);
    }
};

// Imports a source into a temporary data file; the CRC of the records
// written, 0 on failure.
uint32_t import_into_file(const import_ops *ops, void *source)
{
    engine e;
    FILE *fp = std::tmpfile();
    qzd *d = qz_data_import(e.handle, ops, source, fp, nullptr);
    if (d == nullptr) {
        std::fclose(fp);
        return 0;
    }
    d->fp = nullptr;
    qz_data_free(d);
    std::rewind(fp);
    uint32_t crc = 0xFFFFFFFFu;
    std::vector<unsigned char> buf(1 << 16);
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), fp)) > 0)
        crc = crc32_buffer(crc, buf.data(), n);
    std::fclose(fp);
    return ~crc;
}

double t_engine = 0, t_scan = 0, t_text = 0;
uint32_t crc_engine = 0, crc_text = 0;

// Processor time of the process (one thread): steadier than the wall clock
// on a shared machine.
double cpu_seconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// The least time of the iterations so far.
void keep_least(double *best, double start)
{
    double t = cpu_seconds() - start;
    if (*best == 0 || t < *best)
        *best = t;
}

void BM_EngineImportFromMemory(benchmark::State &state)
{
    data_path();
    import_ops ops{};
    ops.fields = memory_source::op_fields;
    ops.next = memory_source::op_next;
    ops.rewind = memory_source::op_rewind;
    ops.close = memory_source::op_close;
    for (auto _ : state) {
        double start = cpu_seconds();
        memory_source src;
        crc_engine = import_into_file(&ops, &src);
        keep_least(&t_engine, start);
    }
    state.SetItemsProcessed(state.iterations() * NRECORDS);
    state.counters["checksum"] = crc_engine;
}
BENCHMARK(BM_EngineImportFromMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScanMappedFile(benchmark::State &state)
{
    std::string path = data_path();
    uint64_t lines = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        double start = cpu_seconds();
        int fd = open(path.c_str(), O_RDONLY);
        struct stat st;
        fstat(fd, &st);
        void *p = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
        madvise(p, (size_t)st.st_size, MADV_SEQUENTIAL);
        const unsigned char *b = static_cast<const unsigned char *>(p);
        lines = 0;
        for (off_t i = 0; i < st.st_size; i++)
            lines += b[i] == '\n';
        munmap(p, (size_t)st.st_size);
        close(fd);
        keep_least(&t_scan, start);
        bytes = (int64_t)st.st_size;
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["lines"] = (double)lines;
}
BENCHMARK(BM_ScanMappedFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TextImport(benchmark::State &state)
{
    std::string path = data_path();
    init_drivers();
    import_driver *drv = get_driver(15);
    struct rusage before;
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state) {
        double start = cpu_seconds();
        char message[IMPORT_MESSAGE_SIZE] = "";
        iff_desc *d = nullptr;
        void *src = nullptr;
        if (!open_source(path.c_str(), 15, message, &d, nullptr, &src, nullptr)) {
            state.SkipWithError(message);
            return;
        }
        crc_text = import_into_file(&drv->ops, src);
        iff_free(d);
        keep_least(&t_text, start);
    }
    state.SetItemsProcessed(state.iterations() * NRECORDS);
    state.counters["checksum"] = crc_text;
    state.counters["same_data"] = crc_text == crc_engine;
    if (t_engine > 0 && t_scan > 0)
        state.counters["ratio_to_target"] = t_text / (1.5 * t_engine + t_scan);
    state.counters["text_over_engine"] = t_engine > 0 ? t_text / t_engine : 0;
}
BENCHMARK(BM_TextImport)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reader alone: the records of the file read once, without the engine.
void BM_TextReadOnly(benchmark::State &state)
{
    std::string path = data_path();
    init_drivers();
    import_driver *drv = get_driver(15);
    uint64_t sum = 0;
    double best = 0;
    for (auto _ : state) {
        double start = cpu_seconds();
        char message[IMPORT_MESSAGE_SIZE] = "";
        iff_desc *d = nullptr;
        void *src = nullptr;
        if (!open_source(path.c_str(), 15, message, &d, nullptr, &src, nullptr)) {
            state.SkipWithError(message);
            return;
        }
        drv->ops.fields(src);
        sum = 0;
        while (import_record *row = drv->ops.next(src))
            sum += (uint64_t)(unsigned char)row->slots[sum % NFIELDS].value.payload.s[1];
        drv->ops.close(src);
        iff_free(d);
        keep_least(&best, start);
    }
    state.SetItemsProcessed(state.iterations() * NRECORDS);
    state.counters["checksum"] = (double)sum;
    state.counters["least_cpu_ms"] = best * 1000;
}
BENCHMARK(BM_TextReadOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
