// Benchmarks of the import drivers, each against a baseline measured in the
// same run:
// - reading a legacy 3.10 set of 1M records of 20 fields through its
//   driver, against the engine's import of the same records from a source
//   that makes them in memory;
// - reading a native data file of those records through an import
//   description, against reading it through the native driver directly.
// Fixed seeds; the files are made once, outside the timed loops; records per
// second and a checksum of what was read are reported.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../../tests/dmz/legacy_gen.h"
#include "../qz/qz_bench_host.h"
#include "filedmz.h"
#include "qz_data.h"
#include "qz_import.h"

namespace {

// Shared by the generated file and the in-memory source, so both hold the same number of records
// and fields.
enum { NFIELDS = 20, NRECORDS = 1000000, NTEXTS = 50 };

// The records: fields 0-4 coded numbers, 5-9 coded labels, 10-14 reals,
// 15-19 texts; each value drawn by one step of a fixed generator.
struct draws {
    // The fixed start makes each new draws repeat the same sequence. The legacy set and mem_gen
    // both take one draw per field, field by field within a record, and so get equal values. A
    // draw added or left out in one of them would shift all values after it.
    uint32_t state = 7;
    uint32_t next()
    {
        // The unsigned arithmetic wraps at 32 bits by design. The low 8 bits are dropped because
        // in a generator of this form they repeat after short periods.
        state = state * 1103515245u + 12345u;
        return state >> 8;
    }
};
// Fields 0 to 4 get 3, 14, 25, 36 and 47 entries, fields 5 to 9 get 20 to 60. The codes of the
// first group therefore fit in the one byte they are given below.
int table_size(int k) { return k < 5 ? 3 + k * 11 : 20 + (k - 5) * 10; }
// For example, entry 4 of field 2 is 4 * 1.5 + 2 = 8.
double number_of(int k, uint32_t i) { return (double)i * 1.5 + k; }
// Entry 12 of field 7 is "L7_12". The longest label has 5 characters, within the label width of 8
// set below.
std::string label_of(int k, uint32_t i)
{
    std::string s = "L";
    s += std::to_string(k);
    s += '_';
    s += std::to_string(i);
    return s;
}
// The last text, for i = 49, is "text343": 7 characters, which fit the 8-byte text columns uncut.
std::string text_of(uint32_t i) { return "text" + std::to_string(i * 7); }

// /dev/shm is held in memory on Linux, which keeps disk speed out of the timings where it is
// writable. The process id separates runs going on at the same time. Within one process a stem
// gives the same path each time, and the benchmarks and the cleanup rely on that to find files by
// stem alone.
std::string base_path(const char *stem)
{
    std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return dir + "/bench_dmz_" + std::to_string(getpid()) + "_" + stem;
}

// The legacy set, written once.
const std::string &legacy_set()
{
    // The initialiser of the static runs once, on the first call; later calls only return the
    // path. Callers make that first call before their timed loop.
    static std::string name = [] {
        legacy_gen::set s;
        for (int k = 0; k < NFIELDS; k++) {
            legacy_gen::field f;
            f.name = "f";
            f.name += std::to_string(k);
            if (k < 5) {
                f.kind = legacy_gen::CODED;
                f.numbers = true;
                f.width = 1;
                for (int i = 0; i < table_size(k); i++)
                    f.table.push_back(number_of(k, (uint32_t)i));
            } else if (k < 10) {
                f.kind = legacy_gen::CODED;
                f.width = 2;
                f.label_width = 8;
                for (int i = 0; i < table_size(k); i++)
                    f.labels.push_back(label_of(k, (uint32_t)i));
            } else if (k < 15) {
                f.kind = legacy_gen::REAL;
                f.width = 8;
            } else {
                f.kind = legacy_gen::TEXT;
                f.width = 8;
            }
            s.fields.push_back(f);
        }
        // Building with no records yields the headers and tables alone. The record count is then
        // patched into the data part and the columns are appended, so the million records never
        // pass through the generator's own structures.
        s.records = 0;
        legacy_gen::build(s); // the layout; the columns follow
        std::vector<int> widths;
        for (const legacy_gen::field &f : s.fields)
            widths.push_back(f.width);
        legacy_gen::put32(s.dat, 8, NRECORDS);
        std::vector<std::vector<unsigned char>> cols(NFIELDS);
        // Columns start filled with spaces, so a text shorter than its 8 bytes is padded with
        // blanks: "text343" is followed by one.
        for (int k = 0; k < NFIELDS; k++)
            cols[k].assign((size_t)widths[k] * NRECORDS, ' ');
        draws g;
        for (long r = 0; r < NRECORDS; r++) {
            for (int k = 0; k < NFIELDS; k++) {
                uint32_t x = g.next();
                // Offset of record r inside its own column, not inside the file.
                size_t at = (size_t)r * widths[k];
                if (k < 5) {
                    cols[k][at] = (unsigned char)(x % table_size(k));
                } else if (k < 10) {
                    legacy_gen::put16(cols[k], at, x % table_size(k));
                } else if (k < 15) {
                    legacy_gen::put_real(cols[k], at, (double)(x % 1000) * 0.25, 8);
                } else {
                    std::string t = text_of(x % NTEXTS);
                    memcpy(&cols[k][at], t.data(), t.size() < 8 ? t.size() : 8);
                }
            }
        }
        // The data is stored by column: all values of field 0, then all of field 1, and so on. The
        // widths add up to 5 + 10 + 40 + 40 = 95 bytes a record, about 95 MB in all.
        for (const auto &c : cols)
            s.dat.insert(s.dat.end(), c.begin(), c.end());
        std::string base = base_path("legacy");
        legacy_gen::write(s, base);
        return base + ".fmt";
    }();
    return name;
}

// The same records made in memory.
struct mem_gen {
    long pos = 0;
    draws g;
    qz_row *fields = nullptr;
    qz_row *row = nullptr;
    // The slots of both rows point into this array, so a mem_gen must not be copied or moved after
    // construction.
    char names[NFIELDS][16];
    // These tables are filled in the constructor and not changed afterwards, because op_next hands
    // out pointers into their strings. Making the texts beforehand also keeps string building out
    // of each record.
    std::vector<std::vector<std::string>> labels;
    std::vector<std::vector<double>> numbers;
    std::vector<std::string> texts;
    mem_gen()
    {
        fields = qz_row_create(NFIELDS);
        row = qz_row_create(NFIELDS);
        labels.resize(NFIELDS);
        numbers.resize(NFIELDS);
        for (int k = 0; k < NFIELDS; k++) {
            snprintf(names[k], sizeof names[k], "f%d", k);
            int kind = (k >= 5 && k < 10) || k >= 15 ? V_STRING : V_DOUBLE;
            fields->slots[k].name = row->slots[k].name = names[k];
            fields->slots[k].kind = row->slots[k].kind = kind;
            // Only the coded fields 0 to 9 get tables. Both kinds are filled, but op_next reads
            // numbers for fields 0 to 4 and labels for 5 to 9.
            for (int i = 0; k < 10 && i < table_size(k); i++) {
                numbers[k].push_back(number_of(k, (uint32_t)i));
                labels[k].push_back(label_of(k, (uint32_t)i));
            }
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
    // Returns the same row each time, so the values of one record are overwritten by the next
    // call.
    static qz_row *op_next(void *h)
    {
        mem_gen *m = of(h);
        // Cleared so that the null returned at the end does not come with an error left over from
        // an earlier call.
        errno = 0;
        if (m->pos >= NRECORDS)
            return nullptr;
        m->pos++;
        for (int k = 0; k < NFIELDS; k++) {
            uint32_t x = m->g.next();
            qz_value &v = m->row->slots[k].value;
            // The four cases and their moduli must match those in legacy_set, or the two sources
            // would no longer hold the same records.
            if (k < 5) {
                v.type = V_DOUBLE;
                v.payload.d = m->numbers[k][x % table_size(k)];
            } else if (k < 10) {
                v.type = V_STRING;
                v.payload.s = m->labels[k][x % table_size(k)].data();
            } else if (k < 15) {
                v.type = V_DOUBLE;
                v.payload.d = (double)(x % 1000) * 0.25;
            } else {
                v.type = V_STRING;
                v.payload.s = m->texts[x % NTEXTS].data();
            }
        }
        return m->row;
    }
    // Position and generator go back together. With the position alone reset, a second pass would
    // yield different values from the first.
    static int op_rewind(void *h)
    {
        of(h)->pos = 0;
        of(h)->g = draws{};
        return 1;
    }
    // Nothing to release: the source is a local of the benchmark, and its destructor frees the
    // rows.
    static void op_close(void *) {}
};

// Reads every record of an open source; a checksum of the values.
double drain(const import_ops &ops, void *h, long *records)
{
    double sum = 0;
    *records = 0;
    import_record *f = ops.fields(h);
    // The -1 comes with a record count of 0, which report turns into an error.
    if (f == nullptr)
        return -1;
    while (import_record *r = ops.next(h)) {
        (*records)++;
        // Each value is touched so that the reading cannot be skipped. A text adds its length, so
        // "text343" adds 7; values of types not listed add nothing. Two drivers reading the same
        // records should therefore arrive at the same sum.
        for (int32_t k = 0; k < r->nf; k++) {
            const qz_value &v = r->slots[k].value;
            if (v.type == V_DOUBLE)
                sum += v.payload.d;
            else if (v.type == V_STRING)
                sum += (double)strlen(v.payload.s);
            else if (v.type == V_INT32)
                sum += v.payload.i;
        }
    }
    // The source is closed here, so callers must not use or close the handle afterwards. Closing
    // is also part of the measured time.
    ops.close(h);
    return sum;
}

void report(benchmark::State &state, long records, double checksum)
{
    state.SetItemsProcessed(state.iterations() * NRECORDS);
    state.counters["checksum"] = checksum;
    // The count comes from the last iteration only, as each drain starts again from zero.
    if (records != NRECORDS)
        state.SkipWithError("wrong record count");
}

// Baseline: the engine imports the records from memory into a data file.
void BM_EngineImportFromMemory(benchmark::State &state)
{
    bench_host host;
    std::string path = base_path("mem.qzd");
    long records = 0;
    for (auto _ : state) {
        // A new source in each iteration starts at the first record with the fixed seed. Making
        // its tables is inside the timed loop, but they are tiny beside a million records.
        mem_gen src;
        import_ops ops{};
        ops.fields = mem_gen::op_fields;
        ops.next = mem_gen::op_next;
        ops.rewind = mem_gen::op_rewind;
        ops.close = mem_gen::op_close;
        // Opening with "wb+" truncates the file, so each iteration imports into an empty one.
        FILE *fp = fopen(path.c_str(), "wb+");
        qzd *d = qz_data_import(host.handle, &ops, &src, fp, nullptr);
        records = qz_dataset_nrec(d);
        if (d != nullptr) {
            qz_data_free(d); // the data file stays open: fp is closed below
        }
        fclose(fp);
    }
    remove(path.c_str());
    // The checksum here is just the number of records, not a sum of values, and cannot be compared
    // with that of the reading benchmarks.
    report(state, records, (double)records);
}
// The iteration count is fixed because one pass handles a million records; the library would
// otherwise choose the count itself.
BENCHMARK(BM_EngineImportFromMemory)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_LegacyDriverRead(benchmark::State &state)
{
    init_drivers();
    // Fetched before the loop so that generating the files is not timed.
    const std::string &name = legacy_set();
    import_driver *d = get_driver(DMZ_ID_QZ310);
    char message[IMPORT_MESSAGE_SIZE];
    long records = 0;
    double sum = 0;
    for (auto _ : state) {
        // Opening the set is timed along with reading it.
        void *h = d->open(name.c_str(), message, nullptr, nullptr);
        if (h == nullptr) {
            // After SkipWithError the loop has to be left at once, and the return also passes over
            // report.
            state.SkipWithError("cannot open the legacy set");
            return;
        }
        sum = drain(d->ops, h, &records);
    }
    report(state, records, sum);
}
BENCHMARK(BM_LegacyDriverRead)->Unit(benchmark::kMillisecond)->Iterations(2);

// The native data file of the legacy set, made once through the engine.
const std::string &native_file()
{
    // Runs once and makes two files: the data file, whose path is returned, and the description
    // native.iff, which others find through base_path.
    static std::string path = [] {
        init_drivers();
        bench_host host;
        std::string p = base_path("native.qzd");
        import_driver *d = get_driver(DMZ_ID_QZ310);
        char message[IMPORT_MESSAGE_SIZE];
        void *h = d->open(legacy_set().c_str(), message, nullptr, nullptr);
        FILE *fp = fopen(p.c_str(), "wb+");
        qzd *data = h != nullptr ? qz_data_import(host.handle, &d->ops, h, fp, nullptr) : nullptr;
        if (data != nullptr) {
            // Reads the header back to learn where the block lies, then writes the block there
            // from the imported data. The seek is needed for the position and also because C
            // requires one between reading and writing on the same stream.
            long block = 0;
            rewind(fp);
            qz_data_read_header(fp, &block);
            fseek(fp, block, SEEK_SET);
            qz_data_write_block(fp, data);
            qz_data_free(data); // returns fp, which stays open
        }
        fclose(fp);
        std::string iff = base_path("native.iff");
        // The description names the data file and then lists the fields f0 to f19, the names the
        // legacy set gave them.
        std::string text = "BEGIN FORMAT TYPE QZD NAME \"" + p + "\" END\n";
        for (int k = 0; k < NFIELDS; k++)
            text.append("BEGIN FIELD NAME \"f").append(std::to_string(k)).append("\" END\n");
        FILE *out = fopen(iff.c_str(), "w");
        fputs(text.c_str(), out);
        fclose(out);
        return p;
    }();
    return path;
}

void read_native(benchmark::State &state, int id, const std::string &name)
{
    import_driver *d = get_driver(id);
    char message[IMPORT_MESSAGE_SIZE];
    long records = 0;
    double sum = 0;
    for (auto _ : state) {
        void *h = nullptr;
        // d is passed by address, so the drain below uses the driver that open_source leaves
        // there.
        if (!open_source(name.c_str(), id, message, nullptr, &d, &h, nullptr)) {
            state.SkipWithError(message);
            return;
        }
        sum = drain(d->ops, h, &records);
    }
    report(state, records, sum);
}

// Baseline: the native driver on its own.
void BM_NativeDriverRead(benchmark::State &state)
{
    read_native(state, DMZ_ID_QZD, native_file());
}
BENCHMARK(BM_NativeDriverRead)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DescriptionDriverRead(benchmark::State &state)
{
    // Called for its side effect: it also writes the description file that the next line opens.
    native_file();
    read_native(state, DMZ_ID_IFF, base_path("native.iff"));
}
BENCHMARK(BM_DescriptionDriverRead)->Unit(benchmark::kMillisecond)->Iterations(3);

// Both read in turns within one run, so that load on the machine falls on
// both alike: the description driver's time over the native driver's.
void BM_DescriptionOverNativePaired(benchmark::State &state)
{
    const std::string &qzd_name = native_file();
    std::string iff_name = base_path("native.iff");
    char message[IMPORT_MESSAGE_SIZE];
    double native_s = 0, iff_s = 0, sum = 0;
    long records = 0;
    for (auto _ : state) {
        for (int id : {DMZ_ID_QZD, DMZ_ID_IFF}) {
            import_driver *d = nullptr;
            void *h = nullptr;
            // The clock covers opening, reading and closing, since drain closes the source before
            // the time is taken.
            auto t0 = std::chrono::steady_clock::now();
            if (!open_source(id == DMZ_ID_QZD ? qzd_name.c_str() : iff_name.c_str(), id, message,
                             nullptr, &d, &h, nullptr)) {
                state.SkipWithError(message);
                return;
            }
            sum = drain(d->ops, h, &records);
            double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            (id == DMZ_ID_QZD ? native_s : iff_s) += s;
        }
    }
    report(state, records, sum);
    // The ratio of the times summed over all iterations, which evens out single slow passes: 2.5 s
    // against 2.0 s gives 1.25. Above 1 the description driver is the slower one.
    state.counters["description_over_native"] = native_s > 0 ? iff_s / native_s : 0;
}
BENCHMARK(BM_DescriptionOverNativePaired)->Unit(benchmark::kMillisecond)->Iterations(5);

// The destructor of the global object runs at normal exit, after the benchmarks that share these
// files. Removing a file that was never made just fails, so a filtered run needs no special case.
// The file mem.qzd is removed by its own benchmark.
struct cleanup {
    ~cleanup()
    {
        for (const char *s : {"legacy.fmt", "legacy.dat", "native.qzd", "native.iff"})
            remove(base_path(s).c_str());
    }
} g_cleanup;

} // namespace
