// Benchmarks of the dBase and SAS transport readers: 500k records of 6
// fields (4 reals, 2 texts) read through each driver alone, against the
// baseline of the engine importing the same records from a source that
// makes them in memory, measured in the same run. The files are written
// once, outside the timed loops (the dBase file through the driver's own
// export, the transport file from its layout); records per second and a
// checksum of what was read are reported.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../qz/qz_bench_host.h"
#include "filedmz.h"
#include "qz_data.h"
#include "qz_import.h"

namespace {

// The first NREALS fields are numbers and the rest texts. Both writers and the memory source test
// k < NREALS, so the layout changes in all of them together.
enum { NFIELDS = 6, NREALS = 4, NRECORDS = 500000, NTEXTS = 50 };

// A linear congruential generator whose state wraps modulo 2^32. The low 8 bits are dropped
// because they repeat with short periods. Every new object starts from the same seed, so sources
// that draw once per field, in field order, give the same records. The first draw is 13862286,
// which makes the first real 286 * 0.25 = 71.5.
struct draws {
    uint32_t state = 11;
    uint32_t next()
    {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    }
};
// Multiples of 0.25 from 0 to 249.75 are exact in binary, so a sum of them does not suffer from
// rounding.
double real_of(uint32_t x) { return (double)(x % 1000) * 0.25; }
// Gives "text0" to "text49", at most 6 characters, which fits the 8-byte text fields of the
// transport file.
std::string text_of(uint32_t x) { return "text" + std::to_string(x % NTEXTS); }

// The process id keeps parallel runs apart. The same stem gives the same path within a process,
// which the final removal relies on.
std::string base_path(const char *stem)
{
    std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return dir + "/bench_stat_" + std::to_string(getpid()) + "_" + stem;
}

// The records made in memory: fields f0-f3 reals, f4-f5 texts.
struct mem_gen {
    long pos = 0;
    draws g;
    qz_row *fields = nullptr;
    qz_row *row = nullptr;
    // The slots point into this array, so a mem_gen must not be copied or moved while its rows are
    // in use.
    char names[NFIELDS][16];
    // All the texts are built in the constructor, so that op_next hands out pointers and allocates
    // nothing in the timed loop. The vector must not grow afterwards, or pointers to short strings
    // would dangle.
    std::vector<std::string> texts;
    mem_gen()
    {
        fields = qz_row_create(NFIELDS);
        row = qz_row_create(NFIELDS);
        for (int k = 0; k < NFIELDS; k++) {
            snprintf(names[k], sizeof names[k], "f%d", k);
            int kind = k < NREALS ? V_DOUBLE : V_STRING;
            fields->slots[k].name = row->slots[k].name = names[k];
            fields->slots[k].kind = row->slots[k].kind = kind;
            fields->slots[k].spare = row->slots[k].spare = k < NREALS ? 0 : 8;
        }
        for (int t = 0; t < NTEXTS; t++)
            texts.push_back(text_of((uint32_t)t));
    }
    ~mem_gen()
    {
        qz_row_free(fields);
        qz_row_free(row);
    }
    static mem_gen *of(void *h) { return static_cast<mem_gen *>(h); }
    static qz_row *op_fields(void *h) { return of(h)->fields; }
    static qz_row *op_next(void *h)
    {
        mem_gen *m = of(h);
        // Cleared so that the null at the end of the records does not come with an error number
        // left by an earlier call.
        errno = 0;
        if (m->pos >= NRECORDS)
            return nullptr;
        m->pos++;
        for (int k = 0; k < NFIELDS; k++) {
            // One draw per field, whatever its kind; xport_file draws in the same order to write
            // the same values.
            uint32_t x = m->g.next();
            qz_value &v = m->row->slots[k].value;
            if (k < NREALS) {
                v.type = V_DOUBLE;
                v.payload.d = real_of(x);
            } else {
                v.type = V_STRING;
                v.payload.s = m->texts[x % NTEXTS].data();
            }
        }
        return m->row;
    }
    // The generator restarts along with the position; resetting the position alone would give
    // different values on the second pass.
    static int op_rewind(void *h)
    {
        of(h)->pos = 0;
        of(h)->g = draws{};
        return 1;
    }
    // Nothing to release: the caller owns the mem_gen and its destructor frees the rows.
    static void op_close(void *) {}
};

// The dBase file, written once through the driver's export.
const std::string &dbase_file()
{
    // The static initializer runs once, at the first call, and registers the drivers before asking
    // for one. The source m outlives the finish call, so the fields row given to create stays
    // valid throughout.
    static std::string path = [] {
        init_drivers();
        std::string p = base_path("people.dbf");
        import_driver *d = get_driver(DMZ_ID_DBASE);
        mem_gen m;
        void *w = d->ops.create(p.c_str(), m.fields);
        while (qz_row *r = mem_gen::op_next(&m))
            d->ops.write(w, r);
        d->ops.finish(w);
        return p;
    }();
    return path;
}

// IBM hexadecimal floating point of a double, 8 bytes.
void put_ibm(unsigned char *b, double v)
{
    memset(b, 0, 8);
    // Zero has no leading digit to normalize and is stored as eight zero bytes.
    if (v == 0)
        return;
    int e2 = 0;
    double f = std::frexp(std::fabs(v), &e2);
    // q is the power of 16, e2 / 4 rounded up, which puts the fraction in [1/16, 1). For 71.5, e2
    // is 7 and q is 2, the fraction is 71.5 / 256, and the bytes are 42 47 80 followed by zeros.
    // For 0.25, e2 is -1 and q is 0.
    int q = e2 > 0 ? (e2 + 3) / 4 : -((-e2) / 4);
    double frac = std::ldexp(f, e2 - 4 * q);
    // At most three leading zero bits plus the 53 bits of a double fit in 56, so nothing is lost.
    uint64_t bits = (uint64_t)std::ldexp(frac, 56);
    // The sign bit and the exponent in excess 64. The range is not checked, so q must stay within
    // -64 to 63; the values written here need at most 2.
    b[0] = (unsigned char)((v < 0 ? 0x80 : 0) | (q + 64));
    for (int i = 7; i >= 1; i--, bits >>= 8)
        b[i] = (unsigned char)bits;
}

// The transport file of the same records, written once from the layout.
const std::string &xport_file()
{
    static std::string path = [] {
        auto header = [](const char *name, const std::string &numbers) {
            char rec[81];
            // 20 + 8 + 20 + 32 characters make exactly one 80-byte record; the buffer has one more
            // for the null.
            snprintf(rec, sizeof rec, "HEADER RECORD*******%-8sHEADER RECORD!!!!!!!%-32s", name, numbers.c_str());
            return std::string(rec, 80);
        };
        // Pads a short text with blanks to 80 characters and cuts a longer one.
        auto line = [](const std::string &s) { return (s + std::string(80, ' ')).substr(0, 80); };
        std::string f = header("LIBRARY", std::string(30, '0'));
        f += line("SAS     SAS     SASLIB  6.06    bsd4.2");
        f += line("01JAN00:00:00:00");
        // The 140 is the size of each variable description written below and must agree with it.
        f += header("MEMBER", std::string(17, '0') + "16" + std::string(8, '0') + "140");
        f += header("DSCRPTR", std::string(30, '0'));
        f += line("SAS     BENCH   SASDATA 6.06    bsd4.2");
        f += line("01JAN00:00:00:00");
        // The 0006 is the number of variables, written by hand: it must change together with
        // NFIELDS.
        f += header("NAMESTR", "000000" + std::string("0006") + std::string(20, '0'));
        std::string names;
        uint32_t pos = 0;
        for (int k = 0; k < NFIELDS; k++) {
            // One variable description, with big-endian numbers: type 1 for numeric or 2 for
            // character, length, blank-padded name, blank label, and the field's offset in the
            // record. The offsets run 0, 8, up to 40.
            unsigned char d[140] = {};
            int len = 8;
            d[1] = k < NREALS ? 1 : 2;
            d[5] = (unsigned char)len;
            char name[16];
            snprintf(name, sizeof name, "f%-7d", k);
            memcpy(d + 8, name, 8);
            memset(d + 16, ' ', 40);
            d[84] = (unsigned char)(pos >> 24);
            d[85] = (unsigned char)(pos >> 16);
            d[86] = (unsigned char)(pos >> 8);
            d[87] = (unsigned char)pos;
            pos += (uint32_t)len;
            names.append(reinterpret_cast<char *>(d), 140);
        }
        // Six descriptions take 840 bytes, so 40 blanks fill the eleventh 80-byte record. The
        // outer modulo adds nothing when the size is already a multiple of 80.
        names.append((80 - names.size() % 80) % 80, ' ');
        f += names + header("OBS", std::string(30, '0'));
        std::string p = base_path("people.xpt");
        FILE *out = fopen(p.c_str(), "wb");
        fwrite(f.data(), 1, f.size(), out);
        draws g;
        std::vector<unsigned char> rec(8 * NFIELDS);
        size_t written = 0;
        for (long r = 0; r < NRECORDS; r++) {
            for (int k = 0; k < NFIELDS; k++) {
                uint32_t x = g.next();
                unsigned char *b = rec.data() + 8 * k;
                if (k < NREALS) {
                    put_ibm(b, real_of(x));
                } else {
                    std::string t = text_of(x);
                    // Blanks first, because the text covers only 5 or 6 of the 8 bytes.
                    memset(b, ' ', 8);
                    memcpy(b, t.data(), t.size());
                }
            }
            written += fwrite(rec.data(), 1, rec.size(), out);
        }
        // Observations run on across 80-byte records and only the end is padded. 500000 records of
        // 48 bytes fill 300000 of them exactly, so the pad is empty here; a single record would
        // need 32 blanks.
        std::string pad((80 - written % 80) % 80, ' ');
        fwrite(pad.data(), 1, pad.size(), out);
        fclose(out);
        return p;
    }();
    return path;
}

// Asks for the fields before the first record, then reads to the end and closes the handle. Reals
// add their value and texts their length, so every value is looked at. Without fields it returns
// -1 with the record count at 0, which report turns into an error.
double drain(const import_ops &ops, void *h, long *records)
{
    double sum = 0;
    *records = 0;
    if (ops.fields(h) == nullptr)
        return -1;
    while (import_record *r = ops.next(h)) {
        (*records)++;
        for (int32_t k = 0; k < r->nf; k++) {
            const qz_value &v = r->slots[k].value;
            if (v.type == V_DOUBLE)
                sum += v.payload.d;
            else if (v.type == V_STRING)
                sum += (double)strlen(v.payload.s);
        }
    }
    ops.close(h);
    return sum;
}

// The rate assumes NRECORDS per iteration, so a run that read another number is marked as failed.
void report(benchmark::State &state, long records, double checksum)
{
    state.SetItemsProcessed(state.iterations() * NRECORDS);
    state.counters["checksum"] = checksum;
    if (records != NRECORDS)
        state.SkipWithError("wrong record count");
}

// One engine import of the records from memory; seconds.
double engine_import_once(long *records)
{
    bench_host host;
    std::string path = base_path("mem.qzd");
    // The clock starts after the host is set up and stops before the file is removed; building the
    // source, freeing the data and closing the file are counted.
    auto t0 = std::chrono::steady_clock::now();
    mem_gen src;
    import_ops ops{};
    ops.fields = mem_gen::op_fields;
    ops.next = mem_gen::op_next;
    ops.rewind = mem_gen::op_rewind;
    ops.close = mem_gen::op_close;
    FILE *fp = fopen(path.c_str(), "wb+");
    qzd *d = qz_data_import(host.handle, &ops, &src, fp, nullptr);
    *records = qz_dataset_nrec(d);
    qz_data_free(d); // gives fp back: closed below
    fclose(fp);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    remove(path.c_str());
    return s;
}

// One read of a file through a driver alone; seconds.
double driver_read_once(int id, const std::string &name, long *records, double *sum)
{
    // The drivers must have been registered by now. The time covers open, reading and close; a
    // failed open gives -1 and leaves records and sum as they were.
    import_driver *d = get_driver(id);
    char message[IMPORT_MESSAGE_SIZE];
    auto t0 = std::chrono::steady_clock::now();
    void *h = d->open(name.c_str(), message, nullptr, nullptr);
    if (h == nullptr)
        return -1;
    *sum = drain(d->ops, h, records);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Baseline: the engine imports the records from memory into a data file.
void BM_StatEngineImportFromMemory(benchmark::State &state)
{
    long records = 0;
    for (auto _ : state)
        engine_import_once(&records);
    // The import yields no sum of values, so the record count stands in as the checksum.
    report(state, records, (double)records);
}
BENCHMARK(BM_StatEngineImportFromMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

void read_file(benchmark::State &state, int id, const std::string &name)
{
    long records = 0;
    double sum = 0;
    for (auto _ : state) {
        if (driver_read_once(id, name, &records, &sum) < 0) {
            state.SkipWithError("cannot open");
            return;
        }
    }
    report(state, records, sum);
}

void BM_DbaseDriverRead(benchmark::State &state)
{
    // The file is written while the argument is evaluated, before the timed loop begins.
    read_file(state, DMZ_ID_DBASE, dbase_file());
}
BENCHMARK(BM_DbaseDriverRead)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_XportDriverRead(benchmark::State &state)
{
    // xport_file does not register the drivers, so this is needed when the benchmark runs on its
    // own.
    init_drivers();
    read_file(state, DMZ_ID_SAS, xport_file());
}
BENCHMARK(BM_XportDriverRead)->Unit(benchmark::kMillisecond)->Iterations(3);

// The three in turns within one run, so that load on the machine falls on
// all alike: each driver's time over the engine's import time.
void BM_StatDriversOverEnginePaired(benchmark::State &state)
{
    // This call also registers the drivers that both reads below need.
    const std::string &dbf = dbase_file();
    const std::string &xpt = xport_file();
    double engine_s = 0, dbf_s = 0, xpt_s = 0, sum = 0;
    long records = 0;
    for (auto _ : state) {
        engine_s += engine_import_once(&records);
        dbf_s += driver_read_once(DMZ_ID_DBASE, dbf, &records, &sum);
        xpt_s += driver_read_once(DMZ_ID_SAS, xpt, &records, &sum);
    }
    report(state, records, sum);
    // Both totals cover the same iterations, so this is the ratio of the mean times; below 1 the
    // driver is faster than the engine's import.
    state.counters["dbase_over_engine"] = engine_s > 0 ? dbf_s / engine_s : 0;
    state.counters["xport_over_engine"] = engine_s > 0 ? xpt_s / engine_s : 0;
}
BENCHMARK(BM_StatDriversOverEnginePaired)->Unit(benchmark::kMillisecond)->Iterations(3);

struct cleanup {
    ~cleanup()
    {
        // The destructor runs at program exit and rebuilds the paths from their stems. Calling
        // dbase_file or xport_file here would write a file that a filtered run never made;
        // removing an absent one merely fails.
        for (const char *s : {"people.dbf", "people.xpt"})
            remove(base_path(s).c_str());
    }
} g_cleanup;

} // namespace
