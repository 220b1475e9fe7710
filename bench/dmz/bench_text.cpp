// Benchmark of the delimited text import: a generated categorical file of
// 1M rows by 20 columns of short codes (about 64 MB) imported into a data
// file through driver 15, against the engine's import of the same records
// from an in-memory source plus one scan of the mapped file. The target:
// text import < 1.5 x engine import + scan. Fixed seed; the file is made
// once outside the timed loops; checksums of the data sets are reported.
// The ratio is taken on the least processor time of three runs of each.
// Then the import beside a plain tokenizing scan of the same file in the
// same run, on one thread and on every core (targets: at most 3x the scan
// on one thread, at most 1x on every core). Then files as R's write.csv and
// write.csv2 write them, each imported beside the same scan of its bytes.
// The files are kept in a temporary directory for later runs.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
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
#include "qz_dataset.h"

namespace {

enum { NFIELDS = 20, NRECORDS = 1000000 };

// The codes of column k: "<letter><number>", with 3 + 7k distinct values.
struct code_table {
    std::vector<std::string> codes[NFIELDS];
    code_table()
    {
        for (int k = 0; k < NFIELDS; k++)
            for (int c = 0; c < 3 + 7 * k; c++) {
                std::string code(1, (char)('A' + k));
                code += std::to_string(c);
                codes[k].push_back(std::move(code));
            }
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

// The file is made once and kept in a temporary directory for later runs
// (written under a passing name, then renamed into place).
std::string data_path()
{
    static std::string path = [] {
        const char *tmp = std::getenv("TMPDIR");
        std::string dir = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/bench_dmz_cache";
        mkdir(dir.c_str(), 0700);
        std::string p = dir + "/text_1Mx20_categorical_v1.csv";
        struct stat st;
        if (stat(p.c_str(), &st) == 0 && st.st_size > 0)
            return p;
        std::string part = p + "." + std::to_string(getpid());
        FILE *fp = std::fopen(part.c_str(), "wb");
        std::string line;
        for (int k = 0; k < NFIELDS; k++)
            line.append(k ? ",col" : "col").append(std::to_string(k));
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
        std::rename(part.c_str(), p.c_str());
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

// The CRC of a file's bytes from its start.
uint32_t file_crc(FILE *fp)
{
    std::rewind(fp);
    uint32_t crc = 0xFFFFFFFFu;
    std::vector<unsigned char> buf(1 << 16);
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), fp)) > 0)
        crc = crc32_buffer(crc, buf.data(), n);
    return ~crc;
}

// Imports a source into fp; false on failure.
bool import_into(const import_ops *ops, void *source, FILE *fp)
{
    engine e;
    qzd *d = qz_data_import(e.handle, ops, source, fp, nullptr);
    if (d == nullptr)
        return false;
    qz_data_free(d); // returns fp, which the caller closes
    return true;
}

// Imports a source into a temporary data file; the CRC of the records
// written, 0 on failure.
uint32_t import_into_file(const import_ops *ops, void *source)
{
    FILE *fp = std::tmpfile();
    uint32_t crc = import_into(ops, source, fp) ? file_crc(fp) : 0;
    std::fclose(fp);
    return crc;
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

// A plain tokenizing scan of the mapped file on one thread: split at the
// delimiter and at line ends, nothing converted; the fields counted and
// their bytes summed.
struct scan_result {
    uint64_t fields = 0;
    uint64_t bytes = 0;
};

scan_result tokenize_scan(const std::string &path, char delimiter = ',')
{
    scan_result out;
    int fd = open(path.c_str(), O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0)
            close(fd);
        return out;
    }
    size_t size = (size_t)st.st_size;
    void *m = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (m == MAP_FAILED) {
        close(fd);
        return out;
    }
    madvise(m, size, MADV_SEQUENTIAL);
    unsigned char stop[256] = {};
    stop[(unsigned char)delimiter] = stop[(unsigned char)'\n'] = stop[(unsigned char)'\r'] = 1;
    const unsigned char *p = static_cast<const unsigned char *>(m);
    const unsigned char *end = p + size;
    while (p < end) {
        const unsigned char *q = p;
        while (q < end && !stop[*q])
            q++;
        out.fields++;
        out.bytes += (uint64_t)(q - p);
        p = q + 1;
    }
    munmap(m, size);
    close(fd);
    return out;
}

double wall_seconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The file imported through the delimited driver with `threads` threads (0:
// one per core) into fp: wall seconds, negative on failure.
double timed_text_import(const std::string &path, int threads, FILE *fp, std::string *error)
{
    qz_import_set_parts(threads, 0);
    import_driver *drv = get_driver(15);
    double start = wall_seconds();
    char message[IMPORT_MESSAGE_SIZE] = "";
    iff_desc *d = nullptr;
    void *src = nullptr;
    if (!open_source(path.c_str(), 15, message, &d, nullptr, &src, nullptr)) {
        *error = message;
        return -1;
    }
    bool ok = import_into(&drv->ops, src, fp);
    iff_free(d);
    double t = wall_seconds() - start;
    qz_import_set_parts(0, 0);
    if (!ok)
        *error = "import failed";
    return ok ? t : -1;
}

// The import beside the tokenizing scan, in turns within each iteration so
// that load on the machine falls on all alike: wall-clock medians, and the
// import's time over the scan's on one thread and on every core.
void BM_TextImportBesideScan(benchmark::State &state)
{
    std::string path = data_path();
    init_drivers();
    std::vector<double> scan, one, all;
    uint32_t crc_one = 0, crc_all = 0;
    scan_result sr;
    for (auto _ : state) {
        double start = wall_seconds();
        sr = tokenize_scan(path);
        scan.push_back(wall_seconds() - start);
        for (int threads : {1, 0}) {
            FILE *fp = std::tmpfile();
            std::string error;
            double t = timed_text_import(path, threads, fp, &error);
            if (t < 0) {
                std::fclose(fp);
                state.SkipWithError(error.c_str());
                return;
            }
            (threads == 1 ? one : all).push_back(t);
            (threads == 1 ? crc_one : crc_all) = file_crc(fp);
            std::fclose(fp);
        }
    }
    double s = median(scan);
    state.counters["scan_ms"] = s * 1000;
    state.counters["import_1thread_ms"] = median(one) * 1000;
    state.counters["import_cores_ms"] = median(all) * 1000;
    state.counters["threads"] = qz_import_threads();
    state.counters["one_thread_over_scan"] = s > 0 ? median(one) / s : 0;
    state.counters["cores_over_scan"] = s > 0 ? median(all) / s : 0;
    state.counters["checksum"] = crc_one;
    state.counters["same_data"] = crc_one == crc_all && (crc_engine == 0 || crc_one == crc_engine);
    state.counters["scan_fields"] = (double)sr.fields;
    state.SetItemsProcessed(state.iterations() * NRECORDS);
}
BENCHMARK(BM_TextImportBesideScan)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();

// Files as R writes them, 1M rows by 20 fields: the quoted row names, 9
// numbers with decimals (every 50th NA) and 10 quoted texts (every 40th a
// bare NA), as write.csv writes them (",", decimal points) and as
// write.csv2 does (";", decimal commas). Made once, kept beside the other.
std::string r_data_path(int csv2)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/bench_dmz_cache";
    mkdir(dir.c_str(), 0700);
    std::string p = dir + (csv2 ? "/text_1Mx20_r_csv2_v1.csv" : "/text_1Mx20_r_csv_v1.csv");
    struct stat st;
    if (stat(p.c_str(), &st) == 0 && st.st_size > 0)
        return p;
    const char sep = csv2 ? ';' : ',';
    std::string part = p + "." + std::to_string(getpid());
    FILE *fp = std::fopen(part.c_str(), "wb");
    std::string line = "\"\"";
    for (int k = 1; k < NFIELDS; k++)
        line.append(1, sep).append("\"v").append(std::to_string(k)).append("\"");
    std::fprintf(fp, "%s\n", line.c_str());
    record_gen g;
    char num[64];
    for (int r = 0; r < NRECORDS; r++) {
        line.assign("\"").append(std::to_string(r + 1)).append("\"");
        for (int k = 1; k < NFIELDS; k++) {
            line += sep;
            const uint32_t x = g.draw();
            if (k < 10) {
                if (x % 50 == 0) {
                    line += "NA";
                    continue;
                }
                std::snprintf(num, sizeof num, "%u.%02u", x % 1000, (x / 1000) % 100);
                if (csv2)
                    *std::strchr(num, '.') = ',';
                line += num;
            } else if (x % 40 == 0) {
                line += "NA";
            } else {
                line.append("\"").append(codes().codes[k][(size_t)(x % codes().codes[k].size())]).append("\"");
            }
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), fp);
    }
    std::fclose(fp);
    std::rename(part.c_str(), p.c_str());
    return p;
}

// The import of an R file (its delimiter found from its lines, its quotes
// and NA read, decimal commas between semicolons) beside the tokenizing
// scan of the same bytes at its delimiter, in turns, on one thread:
// wall-clock medians and the import's time over the scan's.
void BM_RTextImportBesideScan(benchmark::State &state)
{
    const int csv2 = (int)state.range(0);
    std::string path = r_data_path(csv2);
    init_drivers();
    std::vector<double> scan, import;
    uint32_t crc = 0;
    scan_result sr;
    for (auto _ : state) {
        double start = wall_seconds();
        sr = tokenize_scan(path, csv2 ? ';' : ',');
        scan.push_back(wall_seconds() - start);
        FILE *fp = std::tmpfile();
        std::string error;
        double t = timed_text_import(path, 1, fp, &error);
        if (t < 0) {
            std::fclose(fp);
            state.SkipWithError(error.c_str());
            return;
        }
        import.push_back(t);
        crc = file_crc(fp);
        std::fclose(fp);
    }
    double s = median(scan);
    state.counters["scan_ms"] = s * 1000;
    state.counters["import_ms"] = median(import) * 1000;
    state.counters["import_over_scan"] = s > 0 ? median(import) / s : 0;
    state.counters["checksum"] = crc;
    state.counters["scan_fields"] = (double)sr.fields;
    state.SetItemsProcessed(state.iterations() * NRECORDS);
}
BENCHMARK(BM_RTextImportBesideScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();

} // namespace
