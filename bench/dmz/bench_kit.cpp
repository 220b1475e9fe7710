// Benchmark of the conversion kit's SPSS reader: a .sav file of 500k
// records of 6 variables (4 numbers, 2 texts), written once by ReadStat's
// writer outside the timed loops, read through the kit driver (parse
// thread, handoff, the engine's records) against the baseline of ReadStat
// parsing the same file with empty handlers, in the same run. Records per
// second (wall time: the parse runs on a thread of its own) and a checksum
// of what the driver read are reported. Then the kit rows' unique field
// names at two sizes.
#include <benchmark/benchmark.h>

#include <readstat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "dmz_names.h"
#include "filedmz.h"
#include "qz_row.h"

namespace {

enum { NFIELDS = 6, NREALS = 4, NRECORDS = 500000, NTEXTS = 50 };

std::string sav_path()
{
    std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return dir + "/bench_kit_" + std::to_string(getpid()) + ".sav";
}

ssize_t write_bytes(const void *bytes, size_t len, void *ctx)
{
    return (ssize_t)fwrite(bytes, 1, len, static_cast<FILE *>(ctx));
}

// The file, written once.
const std::string &sav_file()
{
    static std::string path = [] {
        std::string p = sav_path();
        FILE *fp = fopen(p.c_str(), "wb");
        readstat_writer_t *w = readstat_writer_init();
        readstat_set_data_writer(w, write_bytes);
        readstat_variable_t *vars[NFIELDS];
        for (int k = 0; k < NFIELDS; k++) {
            char name[16];
            snprintf(name, sizeof name, "F%d", k);
            vars[k] = readstat_add_variable(w, name, k < NREALS ? READSTAT_TYPE_DOUBLE : READSTAT_TYPE_STRING,
                                            8);
        }
        readstat_begin_writing_sav(w, fp, NRECORDS);
        uint32_t state = 11;
        for (long r = 0; r < NRECORDS; r++) {
            readstat_begin_row(w);
            for (int k = 0; k < NFIELDS; k++) {
                state = state * 1103515245u + 12345u;
                uint32_t x = state >> 8;
                if (k < NREALS) {
                    readstat_insert_double_value(w, vars[k], (double)(x % 1000) * 0.25);
                } else {
                    char t[16];
                    snprintf(t, sizeof t, "text%u", x % NTEXTS);
                    readstat_insert_string_value(w, vars[k], t);
                }
            }
            readstat_end_row(w);
        }
        readstat_end_writing(w);
        readstat_writer_free(w);
        fclose(fp);
        atexit([] { unlink(sav_path().c_str()); });
        return p;
    }();
    return path;
}

int empty_metadata(readstat_metadata_t *, void *) { return READSTAT_HANDLER_OK; }
int empty_variable(int, readstat_variable_t *, const char *, void *) { return READSTAT_HANDLER_OK; }
int empty_value(int, readstat_variable_t *, readstat_value_t, void *) { return READSTAT_HANDLER_OK; }

void BM_ReadStatEmptyHandlers(benchmark::State &state)
{
    const std::string &path = sav_file();
    for (auto _ : state) {
        readstat_parser_t *p = readstat_parser_init();
        readstat_set_metadata_handler(p, empty_metadata);
        readstat_set_variable_handler(p, empty_variable);
        readstat_set_value_handler(p, empty_value);
        if (readstat_parse_sav(p, path.c_str(), nullptr) != READSTAT_OK)
            state.SkipWithError("parse failed");
        readstat_parser_free(p);
    }
    state.SetItemsProcessed(state.iterations() * NRECORDS);
}
BENCHMARK(BM_ReadStatEmptyHandlers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KitDriverSav(benchmark::State &state)
{
    const std::string &path = sav_file();
    init_drivers();
    import_driver *d = get_driver(DMZ_ID_KIT_SPSS);
    double checksum = 0;
    long records = 0;
    for (auto _ : state) {
        char message[IMPORT_MESSAGE_SIZE] = "";
        void *h = d->open(path.c_str(), message, nullptr, nullptr);
        if (h == nullptr || d->ops.fields(h) == nullptr) {
            state.SkipWithError(message);
            break;
        }
        checksum = 0;
        records = 0;
        while (import_record *r = d->ops.next(h)) {
            records++;
            for (int32_t k = 0; k < r->nf; k++) {
                const qz_value &v = r->slots[k].value;
                if (v.type == V_DOUBLE)
                    checksum += v.payload.d;
                else if (v.type == V_STRING)
                    checksum += (double)strlen(v.payload.s);
            }
        }
        d->ops.close(h);
    }
    state.SetItemsProcessed(state.iterations() * NRECORDS);
    state.counters["checksum"] = checksum;
    if (records != NRECORDS)
        state.SkipWithError("wrong record count");
}
BENCHMARK(BM_KitDriverSav)->Unit(benchmark::kMillisecond)->UseRealTime();

// Field names made unique as the kit rows take them, n fields all of one
// name (a sheet whose columns share a header): names per second at 1,000
// and at 8,000 fields, which stay alike when the work is linear in the
// fields. The checksum is the length of every name given.
void BM_KitUniqueNames(benchmark::State &state)
{
    const int n = (int)state.range(0);
    size_t checksum = 0;
    for (auto _ : state) {
        dmz_name_set names;
        checksum = 0;
        for (int k = 0; k < n; k++)
            checksum += names.take("AGE").size();
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["checksum"] = (double)checksum;
}
BENCHMARK(BM_KitUniqueNames)->Arg(1000)->Arg(8000)->Unit(benchmark::kMicrosecond);

} // namespace

