// Benchmark of the Paradox reader: a table of 200k records of five fields
// (alphanumeric, short, long, number, date) read through the driver alone,
// against the engine's import of the same records (the same texts) from a
// source that makes them in memory. Fixed seed; the table is written once,
// outside the timed loops; records per second and a checksum are reported.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../qz/qz_bench_host.h"
#include "filedmz.h"
#include "qz_data.h"
#include "qz_import.h"

namespace {

enum { NRECORDS = 200000, NFIELDS = 5, RECORD = 10 + 2 + 4 + 8 + 4, BLOCK = 4096 };

struct draws {
    uint32_t state = 11;
    uint32_t next()
    {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    }
};

// The texts of record values drawn from one step each; the same for the
// table and the in-memory source.
struct record_texts {
    char text[NFIELDS][32];
    int32_t shorts, longs, day;
    double number;
    char alpha[11];
    void draw(draws &g)
    {
        snprintf(alpha, sizeof alpha, "k%u", g.next() % 5000);
        shorts = (int32_t)(g.next() % 2000) - 1000;
        longs = (int32_t)(g.next() % 2000000) - 1000000;
        number = (double)(g.next() % 100000) * 0.25;
        day = 700000 + (int32_t)(g.next() % 30000);
        snprintf(text[0], sizeof text[0], "%s", alpha);
        snprintf(text[1], sizeof text[1], "%d", shorts);
        snprintf(text[2], sizeof text[2], "%d", longs);
        snprintf(text[3], sizeof text[3], "%f", number);
        // The date's text: the reader's own conversion is what is measured,
        // so the in-memory source gives a text of the same length.
        snprintf(text[4], sizeof text[4], "%08d", day % 100000000);
    }
};

std::string table_path()
{
    std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return dir + "/bench_paradox_" + std::to_string(getpid()) + ".db";
}

void put_be(unsigned char *p, uint64_t v, int n)
{
    for (int i = n - 1; i >= 0; i--, v >>= 8)
        p[i] = (unsigned char)(v & 0xFF);
}

const std::string &table()
{
    static std::string name = [] {
        std::string path = table_path();
        const int per_block = (BLOCK - 6) / RECORD;
        const int blocks = (NRECORDS + per_block - 1) / per_block;
        std::vector<unsigned char> out(2048 + (size_t)blocks * BLOCK, 0);
        unsigned char *h = out.data();
        h[0] = RECORD;
        h[2] = 0x00;
        h[3] = 0x08; // header size 2048
        h[4] = 2;
        h[5] = BLOCK / 1024;
        for (int i = 0; i < 4; i++)
            h[6 + i] = (unsigned char)(NRECORDS >> (8 * i));
        h[10] = (unsigned char)(blocks & 0xFF);
        h[11] = (unsigned char)(blocks >> 8);
        h[33] = NFIELDS;
        const unsigned char desc[] = {1, 10, 3, 2, 4, 4, 6, 8, 2, 4};
        memcpy(h + 88, desc, sizeof desc);
        size_t at = 88 + 2 * NFIELDS + 4 * NFIELDS + 4;
        memcpy(h + at, "bench", 5);
        at += 79;
        for (const char *n : {"key", "small", "big", "amount", "day"}) {
            memcpy(h + at, n, strlen(n));
            at += strlen(n) + 1;
        }
        draws g;
        record_texts t;
        for (int b = 0; b < blocks; b++) {
            unsigned char *blk = out.data() + 2048 + (size_t)b * BLOCK;
            int first = b * per_block;
            int n = NRECORDS - first < per_block ? NRECORDS - first : per_block;
            blk[4] = (unsigned char)(((n - 1) * RECORD) & 0xFF);
            blk[5] = (unsigned char)(((n - 1) * RECORD) >> 8);
            for (int i = 0; i < n; i++) {
                unsigned char *r = blk + 6 + (size_t)i * RECORD;
                t.draw(g);
                memcpy(r, t.alpha, strlen(t.alpha));
                put_be(r + 10, (uint16_t)t.shorts ^ 0x8000u, 2);
                put_be(r + 12, (uint32_t)t.longs ^ 0x80000000u, 4);
                uint64_t u;
                memcpy(&u, &t.number, 8);
                put_be(r + 16, u | 0x8000000000000000ull, 8); // non-negative numbers
                put_be(r + 24, (uint32_t)t.day ^ 0x80000000u, 4);
            }
        }
        FILE *fp = fopen(path.c_str(), "wb");
        fwrite(out.data(), 1, out.size(), fp);
        fclose(fp);
        atexit([] { remove(table().c_str()); });
        return path;
    }();
    return name;
}

// The same records made in memory, every value a text.
struct mem_gen {
    long pos = 0;
    draws g;
    record_texts t;
    qz_row *row = nullptr;
    mem_gen()
    {
        row = qz_row_create(NFIELDS);
        const char *names[] = {"key", "small", "big", "amount", "day"};
        for (int k = 0; k < NFIELDS; k++) {
            row->slots[k].name = names[k];
            row->slots[k].kind = V_STRING;
        }
    }
    ~mem_gen() { qz_row_free(row); }
    static mem_gen *of(void *h) { return static_cast<mem_gen *>(h); }
    static qz_row *op_fields(void *h) { return of(h)->row; }
    static qz_row *op_next(void *h)
    {
        mem_gen *m = of(h);
        errno = 0;
        if (m->pos >= NRECORDS)
            return nullptr;
        m->pos++;
        m->t.draw(m->g);
        for (int k = 0; k < NFIELDS; k++) {
            m->row->slots[k].value.type = V_STRING;
            m->row->slots[k].value.payload.s = m->t.text[k];
        }
        return m->row;
    }
    static int op_rewind(void *h)
    {
        of(h)->pos = 0;
        of(h)->g = draws{};
        return 1;
    }
    static void op_close(void *) {}
};

// Baseline: the engine imports the records from memory into a data file.
void BM_EngineImportOfTheTableFromMemory(benchmark::State &state)
{
    bench_host host;
    std::string path = table_path() + ".qzd";
    long records = 0;
    for (auto _ : state) {
        mem_gen src;
        import_ops ops{};
        ops.fields = mem_gen::op_fields;
        ops.next = mem_gen::op_next;
        ops.rewind = mem_gen::op_rewind;
        ops.close = mem_gen::op_close;
        FILE *fp = fopen(path.c_str(), "wb+");
        qzd *d = qz_data_import(host.handle, &ops, &src, fp, nullptr);
        records = qz_dataset_nrec(d);
        qz_data_free(d); // gives fp back: closed below
        fclose(fp);
    }
    remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * NRECORDS);
    if (records != NRECORDS)
        state.SkipWithError("wrong record count");
}
BENCHMARK(BM_EngineImportOfTheTableFromMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ParadoxDriverRead(benchmark::State &state)
{
    init_drivers();
    const std::string &name = table();
    import_driver *d = get_driver(DMZ_ID_PARADOX);
    char message[IMPORT_MESSAGE_SIZE];
    long records = 0;
    double sum = 0;
    for (auto _ : state) {
        void *h = d->open(name.c_str(), message, nullptr, nullptr);
        if (h == nullptr || d->ops.fields(h) == nullptr) {
            state.SkipWithError("cannot open the table");
            return;
        }
        records = 0;
        sum = 0;
        while (import_record *r = d->ops.next(h)) {
            records++;
            for (int k = 0; k < r->nf; k++)
                if (r->slots[k].value.type == V_STRING)
                    sum += (double)strlen(r->slots[k].value.payload.s);
        }
        d->ops.close(h);
    }
    state.SetItemsProcessed(state.iterations() * NRECORDS);
    state.counters["checksum"] = sum;
    if (records != NRECORDS)
        state.SkipWithError("wrong record count");
}
BENCHMARK(BM_ParadoxDriverRead)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
