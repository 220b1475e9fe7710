// qz_import: owns the import of an outside source into a new data set and
// data file (both passes, sampling, field reports to the host, cancel; or,
// for a source read in parts, one read of the parts on several threads and
// the records encoded from their numbers) and the spill file of records
// that cannot be read from the source twice. It
// does not own the driver (only its operations are called), the data file
// (the caller opens and closes it) or the data-set block (the caller
// appends it after the import).
//
// The numeric locale is "C" while the import runs, so that drivers and the
// engine read and write numbers the same way whatever the user's locale;
// around every host callback the locale the import found is put back.
#include "qz_import.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cfloat>
#include <clocale>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "tempfile.h"
#include "qz_count.h"
#include "qz_ctx.h"
#include "qz_data.h"
#include "qz_dataset.h"
#include "qz_err.h"
#include "qz_hdl.h"
#include "qz_inst.h"
#include "qz_random.h"
#include "qz_rec.h"

namespace {

int errno_or(int fallback)
{
    return errno != 0 ? errno : fallback;
}

std::atomic<int> g_part_threads{0};
std::atomic<long> g_part_bytes{0};

} // namespace

void qz_import_set_parts(int threads, long part_bytes)
{
    g_part_threads = threads > 0 ? threads : 0;
    g_part_bytes = part_bytes > 0 ? part_bytes : 0;
}

int qz_import_threads(void)
{
    int n = g_part_threads;
    if (n > 0)
        return n;
    unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? (int)cores : 1;
}

// ---------------------------------------------------------------------------
// Spill file

qz_spill *qz_spill_create(const qz_row *layout)
{
    qz_spill *s = (qz_spill *)calloc(1, sizeof(qz_spill));
    if (s == nullptr)
        return nullptr;
    s->nf = layout->nf;
    s->name = tmp_name_alloc("99999999.slp");
    s->row = qz_row_create(layout->nf);
    s->values = (qz_value **)calloc(layout->nf > 0 ? (size_t)layout->nf : 1, sizeof(qz_value *));
    if (s->name == nullptr || s->row == nullptr || s->values == nullptr) {
        int err = errno_or(ENOMEM);
        qz_spill_close(s);
        errno = err;
        return nullptr;
    }
    s->fp = fopen(s->name, "wb+");
    if (s->fp == nullptr) {
        int err = errno_or(EIO);
        qz_spill_close(s);
        errno = err;
        return nullptr;
    }
    s->row->weight = 1.0;
    for (int k = 0; k < s->nf; k++) {
        s->row->slots[k].name = layout->slots[k].name;
        s->row->slots[k].kind = layout->slots[k].kind;
        s->row->slots[k].spare = layout->slots[k].spare;
        s->row->slots[k].value.type = V_NONE;
    }
    return s;
}

int qz_spill_write(qz_spill *s, const qz_row *row)
{
    if (s == nullptr || row == nullptr || row->nf != s->nf) {
        errno = EINVAL;
        return -1;
    }
    for (int k = 0; k < s->nf; k++)
        if (qz_value_write_block(s->fp, &row->slots[k].value) != 0)
            return -1;
    return 0;
}

qz_row *qz_spill_read(qz_spill *s)
{
    for (int k = 0; k < s->nf; k++) {
        qz_value_free(s->values[k]);
        s->values[k] = nullptr;
        s->row->slots[k].value.type = V_NONE;
    }
    for (int k = 0; k < s->nf; k++) {
        s->values[k] = qz_value_read_block(s->fp);
        if (s->values[k] == nullptr)
            return nullptr;
        // a text value points to the text held behind the read value
        s->row->slots[k].value = *s->values[k];
    }
    return s->row;
}

int qz_spill_rewind(qz_spill *s)
{
    if (fflush(s->fp) != 0)
        return -1;
    rewind(s->fp);
    return 0;
}

long qz_spill_tell(qz_spill *s)
{
    return ftell(s->fp);
}

int qz_spill_seek(qz_spill *s, long pos)
{
    return fseek(s->fp, pos, SEEK_SET);
}

void qz_spill_close(qz_spill *s)
{
    if (s == nullptr)
        return;
    if (s->values != nullptr)
        for (int k = 0; k < s->nf; k++)
            qz_value_free(s->values[k]);
    free(s->values);
    qz_row_free(s->row);
    if (s->fp != nullptr)
        fclose(s->fp);
    if (s->name != nullptr)
        remove(s->name);
    free(s->name);
    free(s);
}

// ---------------------------------------------------------------------------
// Import

namespace {

// The first pass's category numbers of one field, by record, in blocks of
// COL_BLOCK records: one byte each while the field has fewer than 255
// categories, then two; the largest number of either width stands for
// none (a missing value, or a category too large: looked up again).
constexpr int32_t NO_CATEGORY8 = 0xFF, NO_CATEGORY16 = 0xFFFF;
struct cat_column {
    std::vector<unsigned char *> blocks;
    bool wide = false;
};

// What a first-pass category became after sorting: its number (0: none)
// and its value, to check that a record read again still holds it.
struct reuse_entry {
    int32_t to = 0;
    uint32_t len = 0; // of a text
    union {
        const char *text; // in the field's category array
        uint32_t u;
        double d;
    } v{};
};

// One source field while the import runs.
struct work_field {
    const char *name;
    int type; // value kind; 0 = dropped
    qz_hash *table;
    qz_field_report report;
    int reported;     // reported with the current figures
    long last_ncat;
    long last_array;
    long last_table;
};

struct import_state {
    qz_ctx *ctx;
    const import_ops *ops;
    void *driver;
    FILE *fp;
    std::string user_locale; // LC_NUMERIC as the import found it
    int driver_open;         // the field-list stage was passed: close at the end
    const qz_row *fields;
    int nsrc;
    work_field *work;
    qz_row *out; // the source layout with the kinds of the fields in use
    qzd *data;
    qz_spill *spill;
    qz_sampler sampler;
    long taken;   // records taken in the first pass
    long written; // records written in the second pass
    int token;
    // The first pass's category of every value taken, so that the second
    // pass, which writes the same records in the same order, need not look
    // the values up again: on while the numbers fit in memory and the
    // records are not reservoir-sampled.
    bool reuse = false;
    std::vector<cat_column> cats;      // per source field
    size_t cat_bytes = 0;              // held by all columns
    std::vector<std::vector<reuse_entry>> reuse_map; // per source field, by first-pass category
    // per source field in use: the sorted category of each first-pass one
    std::vector<std::vector<int32_t>> sorted_to;
    // One record's values of the fields in use, their tables and categories
    // (first pass).
    std::vector<qz_value> put_values;
    std::vector<qz_hash *> put_tables;
    std::vector<int32_t> put_indexes;
    std::vector<int> put_fields;
    // Records encoded by the second pass and not yet written.
    std::vector<unsigned char> chunk;
    long chunk_first = 0;
    long chunk_count = 0;
};

// Records per block of a column.
const size_t COL_BLOCK = size_t{1} << 16;
// Bytes of first-pass category numbers kept at most (then the second pass
// looks every value up).
const size_t REUSE_BYTES = size_t{256} << 20;
// Bytes of encoded records written at once.
const size_t CHUNK_BYTES = size_t{256} << 10;

void free_cats(import_state *st)
{
    for (cat_column &c : st->cats) {
        for (unsigned char *b : c.blocks)
            free(b);
        c.blocks.clear();
        c.wide = false;
    }
    st->cat_bytes = 0;
}

void stop_reuse(import_state *st)
{
    st->reuse = false;
    free_cats(st);
}

// A block for the next COL_BLOCK records of every field in use; false when
// memory runs short.
bool cats_block(import_state *st)
{
    for (int k = 0; k < st->nsrc; k++) {
        if (st->work[k].type == 0)
            continue;
        cat_column &c = st->cats[(size_t)k];
        size_t bytes = c.wide ? COL_BLOCK * sizeof(uint16_t) : COL_BLOCK;
        if (st->cat_bytes + bytes > REUSE_BYTES)
            return false;
        unsigned char *b = (unsigned char *)malloc(bytes);
        if (b == nullptr)
            return false;
        c.blocks.push_back(b);
        st->cat_bytes += bytes;
    }
    return true;
}

// Two bytes for every category number of the column from now on; false
// when memory runs short.
bool widen(import_state *st, cat_column &c)
{
    if (st->cat_bytes + c.blocks.size() * COL_BLOCK > REUSE_BYTES)
        return false;
    for (size_t i = 0; i < c.blocks.size(); i++) {
        uint16_t *w = (uint16_t *)malloc(COL_BLOCK * sizeof(uint16_t));
        if (w == nullptr)
            return false;
        const unsigned char *b = c.blocks[i];
        // the numbers of the records taken so far
        size_t n = std::min(COL_BLOCK, (size_t)st->taken - i * COL_BLOCK);
        for (size_t j = 0; j < n; j++)
            w[j] = (uint16_t)(b[j] == NO_CATEGORY8 ? NO_CATEGORY16 : b[j]);
        free(c.blocks[i]);
        c.blocks[i] = (unsigned char *)w;
        st->cat_bytes += COL_BLOCK;
    }
    c.wide = true;
    return true;
}

// Keeps the first-pass category of field k of the record being taken.
void note_category(import_state *st, int k, int32_t index)
{
    cat_column &c = st->cats[(size_t)k];
    size_t r = (size_t)st->taken % COL_BLOCK;
    if (!c.wide) {
        if (index < NO_CATEGORY8) {
            c.blocks.back()[r] = (unsigned char)(index > 0 ? index : NO_CATEGORY8);
            return;
        }
        if (!widen(st, c)) {
            stop_reuse(st);
            return;
        }
    }
    ((uint16_t *)c.blocks.back())[r] = (uint16_t)(index > 0 && index < NO_CATEGORY16 ? index : NO_CATEGORY16);
}

// Host callbacks run in the user's locale; the import itself in "C".
void host_locale(import_state *st)
{
    setlocale(LC_NUMERIC, st->user_locale.c_str());
}

void engine_locale(import_state *)
{
    setlocale(LC_NUMERIC, "C");
}

int host_request(import_state *st, int code, void *data)
{
    host_locale(st);
    int answer = qz_ctx_request(st->ctx, code, data);
    engine_locale(st);
    return answer;
}

void host_yield(import_state *st)
{
    host_locale(st);
    qz_ctx_yield(st->ctx);
    engine_locale(st);
}

void host_status(import_state *st, int number, long arg)
{
    host_locale(st);
    qz_ctx_status(st->ctx, number, arg);
    engine_locale(st);
}

void host_status_text(import_state *st, int number, const char *arg)
{
    host_locale(st);
    qz_ctx_status(st->ctx, number, arg);
    engine_locale(st);
}

int fail(import_state *st, int err)
{
    qz_ctx_push_error(st->ctx, err > 0 ? err : EIO);
    return -1;
}

// The engine code of the error on top of the stack, for callers that ask.
void report_code(import_state *st, int *code)
{
    if (code == nullptr)
        return;
    int c = qz_errno_code(qz_ctx_last_error(st->ctx));
    *code = c != -1 ? c : QZ_ERR_FAIL;
}

// Any error on the stack (a cancel among them) ends the import.
int stack_failed(import_state *st)
{
    return qz_ctx_last_error(st->ctx) != 0;
}

void drop_field(work_field *w)
{
    qz_array_free(qz_hash_release(w->table));
    w->table = nullptr;
    w->type = 0;
}

// One round of field reports: every field in use whose figures changed
// since its last report, or that was never reported, is shown to the host.
void report_fields(import_state *st, int first_round)
{
    int first = first_round;
    for (int k = 0; k < st->nsrc; k++) {
        work_field *w = &st->work[k];
        if (w->type == 0)
            continue;
        long ncat = qz_hash_ncat(w->table);
        const qz_array *array = qz_hash_array(w->table);
        long array_bytes = array != nullptr ? (long)array->size : 0;
        long table_bytes = qz_hash_bytes(w->table);
        if (w->reported && ncat == w->last_ncat && array_bytes == w->last_array &&
            table_bytes == w->last_table)
            continue;
        w->report.reserved = 0;
        w->report.name = w->name;
        w->report.records = st->taken;
        w->report.ncat = ncat;
        w->report.array_bytes = array_bytes;
        w->report.table_bytes = table_bytes;
        w->reported = 1;
        w->last_ncat = ncat;
        w->last_array = array_bytes;
        w->last_table = table_bytes;
        int answer = host_request(st, first ? QZ_REQ_FIELD_FIRST : QZ_REQ_FIELD, &w->report);
        first = 0;
        if (answer == QZ_ANSWER_DROP) {
            drop_field(w);
        } else if (answer == QZ_ANSWER_REPORT_ALL) {
            for (int j = 0; j < st->nsrc; j++)
                st->work[j].reported = 0;
        }
    }
    host_request(st, QZ_REQ_ROUND_END, nullptr);
}

// The value as the data file keeps it: false when its kind cannot hold it
// (a narrow integer kind keeps only its own bytes, a single-precision real
// has its range); a single-precision real is rounded to one, so that the
// categories are those the data file gives back.
bool kept_value(const qz_value *v, qz_value *out)
{
    *out = *v;
    switch (v->type) {
    case V_UINT8:
        return v->payload.u <= 0xFFu;
    case V_UINT16:
        return v->payload.u <= 0xFFFFu;
    case V_INT8:
        return v->payload.i >= -128 && v->payload.i <= 127;
    case V_INT16:
        return v->payload.i >= -32768 && v->payload.i <= 32767;
    case V_FLOAT:
        if (std::isfinite(v->payload.d) && std::fabs(v->payload.d) > FLT_MAX)
            return false;
        out->payload.d = static_cast<double>(static_cast<float>(v->payload.d));
        return true;
    default:
        return true;
    }
}

// Takes one record into the first pass's figures (and the spill file).
int take_record(import_state *st, const qz_row *row, int64_t slot)
{
    if (row->nf != st->nsrc)
        return fail(st, EINVAL);
    if (st->reuse && (size_t)st->taken % COL_BLOCK == 0 && !cats_block(st))
        stop_reuse(st);
    // the values of the fields in use, entered into their tables together
    int32_t n = 0;
    for (int k = 0; k < st->nsrc; k++) {
        work_field *w = &st->work[k];
        if (w->type == 0)
            continue;
        const qz_value *v = &row->slots[k].value;
        qz_value &kept = st->put_values[(size_t)n];
        kept = *v;
        if (!qz_value_is_missing(v) && (v->type != w->type || !kept_value(v, &kept)))
            return fail(st, EINVAL); // the driver broke its own field list
        st->put_tables[(size_t)n] = w->table;
        st->put_fields[(size_t)n++] = k;
    }
    errno = 0;
    int failed = qz_hash_put_all(st->put_tables.data(), st->put_values.data(), n, st->put_indexes.data());
    for (int32_t i = 0; i < n; i++) {
        int k = st->put_fields[(size_t)i];
        st->work[k].table = st->put_tables[(size_t)i];
        if (!failed && st->reuse)
            note_category(st, k, st->put_indexes[(size_t)i]);
    }
    if (failed)
        return fail(st, errno_or(ENOMEM));
    st->taken++;
    if (st->taken % 100 == 0) {
        host_yield(st);
        host_status(st, 5, st->taken);
        report_fields(st, st->taken == 100);
        if (stack_failed(st))
            return -1;
    }
    if (st->spill != nullptr) {
        if (slot >= 0) {
            long pos = qz_spill_tell(st->spill);
            if (pos < 0)
                return fail(st, errno_or(EIO));
            st->sampler.slots[slot] = pos;
        }
        errno = 0;
        if (qz_spill_write(st->spill, row) != 0)
            return fail(st, errno_or(EIO));
    }
    return 0;
}

// Reads the driver's next record: 1 with *row, 0 at the end of the data,
// -1 on failure (its errno pushed).
int read_next(import_state *st, const qz_row **row)
{
    errno = 0;
    *row = st->ops->next(st->driver);
    if (*row != nullptr)
        return 1;
    return errno != 0 ? fail(st, errno) : 0;
}

// A labelled field's categories are its labels, kept sorted as texts for
// lookups; fd->rank gives each its place in the order of the codes the
// labels stand for (values of no known code after them, as sorted), left
// NULL when that is the sorted order itself. 0, or -1 when memory is short.
int code_ranks(import_state *st, int k, qz_field *fd)
{
    if (st->ops->code == nullptr || fd->type != V_STRING || fd->ncat < 3)
        return 0;
    struct coded {
        int32_t cat;
        bool known;
        double code;
    };
    std::vector<coded> order;
    order.reserve((size_t)fd->ncat);
    for (int32_t i = 1; i < fd->ncat; i++) {
        const char *text = qz_array_text(fd->categories, i);
        coded c{i, false, 0.0};
        c.known = text != nullptr && st->ops->code(st->driver, k, text, &c.code) != 0;
        order.push_back(c);
    }
    std::stable_sort(order.begin(), order.end(), [](const coded &a, const coded &b) {
        if (a.known != b.known)
            return a.known;
        return a.known && a.code < b.code;
    });
    bool sorted = true;
    for (size_t i = 0; i < order.size(); i++)
        sorted = sorted && order[i].cat == (int32_t)i + 1;
    if (sorted)
        return 0;
    fd->rank = (int32_t *)calloc((size_t)fd->ncat, sizeof(int32_t));
    if (fd->rank == nullptr)
        return -1;
    for (size_t i = 0; i < order.size(); i++)
        fd->rank[order[i].cat] = (int32_t)i + 1;
    return 0;
}

int first_pass(import_state *st)
{
    const import_ops *ops = st->ops;
    for (long n = 0;; n++) {
        if (st->sampler.mode == QZ_SAMPLE_SELECT &&
            (st->sampler.remaining == 0 || st->sampler.wanted == 0))
            break;
        // On the first ask any answer but "read" means the driver passed
        // the record over; only when asked again does 2 mean a failure.
        int passed = 0;
        if (ops->seek != nullptr)
            passed = ops->seek(st->driver, n) != IMPORT_SEEK_READ;
        const qz_row *row = nullptr;
        if (!passed) {
            int got = read_next(st, &row);
            if (got < 0)
                return -1;
            if (got == 0)
                break;
        }
        int64_t slot = -1;
        int decision = qz_sampler_next(&st->sampler, &slot);
        if (decision == QZ_SAMPLE_NOMEM)
            return fail(st, ENOMEM);
        if (decision == QZ_SAMPLE_END)
            break;
        if (decision == QZ_SAMPLE_SKIP)
            continue;
        if (passed) {
            if (ops->seek(st->driver, n) == IMPORT_SEEK_FAILED)
                return fail(st, EIO);
            int got = read_next(st, &row);
            if (got < 0)
                return -1;
            if (got == 0)
                break;
        }
        if (take_record(st, row, slot) != 0)
            return -1;
    }
    report_fields(st, 0);
    host_request(st, QZ_REQ_IMPORT_DONE, nullptr);
    return 0;
}

// Field flags of a category value: integers 2, reals 4, texts by what
// they hold (1 not a number, 2 integer, 4 real).
int value_flags(const qz_value *v, uint32_t *max_len)
{
    if (qz_value_is_int(v->type))
        return 2;
    if (qz_value_is_real(v->type))
        return 4;
    if (v->type == V_STRING && v->payload.s != nullptr) {
        size_t len = strlen(v->payload.s);
        if (len > *max_len)
            *max_len = (uint32_t)len;
        switch (qz_number_kind(v->payload.s)) {
        case 1:
            return 2;
        case 2:
            return 4;
        default:
            return 1;
        }
    }
    return 0;
}

// Builds the field descriptors of the fields in use, in source order, and
// writes the header.
int build_fields(import_state *st, long header_pos)
{
    int nf = 0;
    for (int k = 0; k < st->nsrc; k++)
        if (st->work[k].type != 0)
            nf++;
    qzd *d = qz_data_alloc(nf);
    if (d == nullptr)
        return fail(st, errno_or(ENOMEM));
    st->data = d;
    d->fp = st->fp;
    d->header_pos = header_pos;
    int f = 0;
    for (int k = 0; k < st->nsrc; k++) {
        work_field *w = &st->work[k];
        if (w->type == 0)
            continue;
        host_status_text(st, 6, w->name);
        qz_field *fd = (qz_field *)calloc(1, sizeof(qz_field));
        if (fd == nullptr)
            return fail(st, ENOMEM);
        d->fields[f++] = fd;
        fd->name = strdup(w->name != nullptr ? w->name : "");
        if (fd->name == nullptr)
            return fail(st, ENOMEM);
        fd->type = w->type;
        if (w->table == nullptr) {
            // only missing values: an empty table still gives category 0
            w->table = qz_hash_add(nullptr, nullptr);
            if (w->table == nullptr)
                return fail(st, errno_or(ENOMEM));
        }
        // where each first-pass category goes, to renumber after sorting
        std::vector<int32_t> &to = st->sorted_to[(size_t)k];
        try {
            to.assign((size_t)qz_hash_ncat(w->table), 0);
        } catch (const std::bad_alloc &) {
            return fail(st, ENOMEM);
        }
        w->table = qz_hash_sort(w->table, to.data());
        fd->hash = w->table;
        w->table = nullptr; // the descriptor owns it now
        fd->categories = qz_hash_array(fd->hash);
        if (st->reuse) {
            std::vector<reuse_entry> &map = st->reuse_map[(size_t)k];
            map.assign(to.size(), reuse_entry{});
            for (size_t i = 1; i < map.size(); i++) {
                const qz_value *c = to[i] > 0 ? qz_array_get(fd->categories, to[i]) : nullptr;
                if (c == nullptr)
                    continue;
                reuse_entry &e = map[i];
                e.to = to[i];
                if (fd->type == V_STRING) {
                    e.v.text = qz_array_text(fd->categories, to[i]);
                    if (e.v.text == nullptr)
                        e.to = 0;
                    else
                        e.len = (uint32_t)strlen(e.v.text);
                } else if (qz_value_is_real(fd->type)) {
                    e.v.d = c->payload.d;
                } else {
                    e.v.u = c->payload.u;
                }
            }
        }
        fd->ncat = qz_hash_ncat(fd->hash);
        uint32_t max_len = 0;
        int flags = 0;
        for (long i = 1; i < fd->ncat; i++)
            flags |= value_flags(qz_array_get(fd->categories, i), &max_len);
        int labelled = st->ops->labelled != nullptr ? st->ops->labelled(st->driver, k) : 0;
        if (labelled != 0)
            flags |= QZ_FIELD_LABELLED;
        if (labelled == 2)
            flags |= QZ_FIELD_CODED;
        if (labelled == 1 && code_ranks(st, k, fd) != 0)
            return fail(st, ENOMEM);
        fd->flags = flags;
        fd->max_len = max_len;
    }
    d->nrec = st->taken;
    d->reclen = 0;
    qz_data_reclen(d);
    int err = qz_data_check_limits(d);
    if (err != 0)
        return fail(st, err);
    errno = 0;
    if (qz_data_write_header(d) < 0)
        return fail(st, errno_or(EIO));
    return 0;
}

// The category the first pass found for field k of the record being
// written, when the record still holds that value: *out becomes its
// (sorted) category number and the write need not look the value up.
bool reuse_category(import_state *st, int k, const qz_value *v, qz_value *out)
{
    if (!st->reuse || st->work[k].type == 0 || st->sampler.mode == QZ_SAMPLE_RESERVOIR ||
        st->written >= st->taken)
        return false;
    const cat_column &c = st->cats[(size_t)k];
    size_t r = (size_t)st->written;
    if (r / COL_BLOCK >= c.blocks.size())
        return false;
    const unsigned char *b = c.blocks[r / COL_BLOCK];
    int32_t cat = c.wide ? ((const uint16_t *)b)[r % COL_BLOCK] : b[r % COL_BLOCK];
    const std::vector<reuse_entry> &map = st->reuse_map[(size_t)k];
    if (cat == (c.wide ? NO_CATEGORY16 : NO_CATEGORY8) || (size_t)cat >= map.size() ||
        map[(size_t)cat].to <= 0 || v->type != st->work[k].type)
        return false;
    const reuse_entry &e = map[(size_t)cat];
    bool same;
    if (v->type == V_STRING) {
        // the length first, then the bytes a word at a time
        const char *s = v->payload.s != nullptr ? v->payload.s : "";
        same = strlen(s) == e.len && qz_same_bytes(s, e.v.text, e.len);
    } else if (qz_value_is_real(v->type)) {
        same = v->payload.d == e.v.d; // never a not-a-number (missing)
    } else {
        same = v->payload.u == e.v.u;
    }
    if (!same)
        return false;
    qz_value index{};
    index.type = V_INDEX;
    index.payload.i = e.to;
    *out = index;
    return true;
}

// Writes the records encoded so far.
int flush_chunk(import_state *st)
{
    if (st->chunk_count == 0)
        return 0;
    errno = 0;
    if (qz_data_write_records(st->data, st->chunk_first, st->chunk.data(), st->chunk_count) < 0)
        return fail(st, errno_or(EIO));
    st->chunk_count = 0;
    return 0;
}

int second_pass(import_state *st)
{
    uint32_t nslots = qz_sampler_sort_slots(&st->sampler);
    int reservoir = st->sampler.mode == QZ_SAMPLE_RESERVOIR;
    size_t reclen = std::max((size_t)qz_data_reclen(st->data), size_t{1});
    st->chunk.assign(std::max(CHUNK_BYTES / reclen, size_t{1}) * reclen, 0);
    if (st->spill != nullptr) {
        if (qz_spill_rewind(st->spill) != 0)
            return fail(st, errno_or(EIO));
    } else if (st->ops->rewind == nullptr || !st->ops->rewind(st->driver)) {
        return fail(st, EIO);
    }
    for (;;) {
        const qz_row *row;
        if (reservoir) {
            if (st->written >= (long)nslots)
                break;
            if (qz_spill_seek(st->spill, (long)st->sampler.slots[st->written]) != 0)
                return fail(st, errno_or(EIO));
            row = qz_spill_read(st->spill);
            if (row == nullptr)
                return fail(st, errno_or(EIO));
        } else if (st->spill != nullptr) {
            if (st->written >= st->taken)
                break;
            errno = 0;
            row = qz_spill_read(st->spill);
            if (row == nullptr)
                return fail(st, errno_or(EIO));
        } else {
            int got = read_next(st, &row);
            if (got < 0)
                return -1;
            if (got == 0)
                break;
        }
        if (row->nf != st->nsrc)
            return fail(st, EINVAL);
        // our own copy of the row: the kinds of dropped fields become 0 and
        // the driver's buffer stays as it gave it
        st->out->weight = row->weight == 0.0 ? 1.0 : row->weight;
        for (int k = 0; k < st->nsrc; k++) {
            const qz_value *v = &row->slots[k].value;
            // read again, a value must still be of its field's kind (an
            // index would be taken for a category number)
            qz_value kept = *v;
            if (st->work[k].type != 0 && !qz_value_is_missing(v) &&
                (v->type != st->work[k].type || !kept_value(v, &kept)))
                return fail(st, EINVAL);
            st->out->slots[k].value = kept;
            st->out->slots[k].kind = st->work[k].type;
            reuse_category(st, k, &kept, &st->out->slots[k].value);
        }
        if (st->chunk_count == 0)
            st->chunk_first = st->written;
        errno = 0;
        if (qz_data_encode(st->data, st->out, st->chunk.data() + (size_t)st->chunk_count * reclen) != 0)
            return fail(st, errno_or(EINVAL));
        st->written++;
        if ((size_t)++st->chunk_count * reclen + reclen > st->chunk.size() && flush_chunk(st) != 0)
            return -1;
        if (st->written % 100 == 0) {
            host_yield(st);
            host_status(st, 8, st->written);
            if (stack_failed(st))
                return -1;
        }
    }
    if (flush_chunk(st) != 0)
        return -1;
    host_status(st, 7, st->written);
    // The header tells the records that are really there, so that the
    // data-set block follows the last one.
    if (st->written != st->taken) {
        st->data->nrec = st->written;
        errno = 0;
        if (qz_data_write_header(st->data) < 0)
            return fail(st, errno_or(EIO));
    }
    if (fseek(st->fp, st->data->data_pos + st->written * st->data->reclen, SEEK_SET) != 0)
        return fail(st, errno_or(EIO));
    return 0;
}

// ---------------------------------------------------------------------------
// Import of a source read in parts
//
// The driver splits its records into parts that are read at once on several
// threads, each giving per field its distinct values and the number of each
// record's value among them. The parts' values then enter the fields'
// tables in record order on the calling thread (so the tables are those the
// record-by-record pass builds, and the host hears of them there), and the
// records are encoded in parallel from the numbers: the source is read once
// and every record written once.

// Runs task(i) for i below n on up to `threads` threads, the calling thread
// among them; between its own tasks the calling thread lets the host run
// (step, which returns false to stop). false when stopped.
template <class Task, class Step>
bool run_tasks(long n, int threads, Task task, Step step)
{
    std::atomic<long> next{0};
    std::atomic<bool> stop{false};
    auto work = [&] {
        for (long i; !stop && (i = next++) < n;)
            if (!task(i))
                stop = true;
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads && t < n; t++) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error &) {
            break; // fewer threads
        } catch (const std::bad_alloc &) {
            break;
        }
    }
    for (long i; !stop && (i = next++) < n;) {
        if (!task(i) || !step())
            stop = true;
    }
    for (std::thread &h : helpers)
        h.join();
    return !stop;
}

struct part_set {
    const import_ops *ops;
    void *driver;
    std::vector<import_part *> parts;
    // per part and source field: the final category of each part value
    std::vector<std::vector<std::vector<int32_t>>> cats;
    // per part and source field: records per part value
    std::vector<std::vector<std::vector<int32_t>>> counts;
    part_set(const part_set &) = delete;
    part_set &operator=(const part_set &) = delete;
    part_set(const import_ops *o, void *d) : ops(o), driver(d) {}
    ~part_set()
    {
        for (import_part *p : parts)
            if (p != nullptr)
                ops->free_part(driver, p);
    }
};

// A part's columns as the field list promised: a code for every record of
// every field in use, each naming one of the part's values.
bool part_sound(const import_state *st, const import_part *p)
{
    if (p->nrec < 0 || p->nf != st->nsrc || p->cols == nullptr)
        return false;
    for (int k = 0; k < st->nsrc; k++) {
        const import_column &c = p->cols[k];
        if (st->work[k].type == 0 || p->nrec == 0)
            continue;
        if (c.codes == nullptr || c.values == nullptr || c.nvalues <= 0 ||
            (c.width != 1 && c.width != 2 && c.width != 4))
            return false;
    }
    return true;
}

// The values of part i enter the tables of the fields in use, in the
// order the part met them; ps.cats[i][k][e] gets the table's category.
int take_part(import_state *st, part_set &ps, long i)
{
    const import_part *p = ps.parts[(size_t)i];
    std::vector<std::vector<int32_t>> &cats = ps.cats[(size_t)i];
    std::vector<qz_value> kept;
    try {
        cats.assign((size_t)st->nsrc, std::vector<int32_t>{});
        for (int k = 0; k < st->nsrc; k++) {
            work_field *w = &st->work[k];
            if (w->type == 0 || p->nrec == 0)
                continue;
            const import_column &c = p->cols[k];
            kept.resize((size_t)c.nvalues);
            for (int32_t e = 0; e < c.nvalues; e++) {
                kept[(size_t)e] = c.values[e];
                if (!qz_value_is_missing(&c.values[e]) &&
                    (c.values[e].type != w->type || !kept_value(&c.values[e], &kept[(size_t)e])))
                    return fail(st, EINVAL); // the driver broke its own field list
            }
            cats[(size_t)k].assign((size_t)c.nvalues, 0);
            errno = 0;
            qz_hash *t = qz_hash_put_values(w->table, kept.data(), c.nvalues, cats[(size_t)k].data());
            if (t == nullptr)
                return fail(st, errno_or(ENOMEM));
            w->table = t;
        }
    } catch (const std::bad_alloc &) {
        return fail(st, ENOMEM);
    }
    long before = st->taken;
    st->taken += p->nrec;
    if (st->taken / 100 > before / 100) {
        // as after every hundred records: a yield, the count and a round
        // of field reports; then a yield for the hundreds the part spans
        host_yield(st);
        host_status(st, 5, st->taken);
        report_fields(st, before < 100);
        host_yield(st);
        if (stack_failed(st))
            return -1;
    }
    return 0;
}

// The final categories of part i's values (after the tables were sorted).
int part_categories(import_state *st, part_set &ps, long i)
{
    const import_part *p = ps.parts[(size_t)i];
    std::vector<std::vector<int32_t>> &cats = ps.cats[(size_t)i];
    std::vector<std::vector<int32_t>> &counts = ps.counts[(size_t)i];
    counts.resize((size_t)st->nsrc);
    int f = 0;
    for (int k = 0; k < st->nsrc; k++) {
        if (st->work[k].type == 0)
            continue;
        qz_field *fd = st->data->fields[f++];
        if (p->nrec == 0)
            continue;
        const import_column &c = p->cols[k];
        const std::vector<int32_t> &to = st->sorted_to[(size_t)k];
        std::vector<int32_t> &cat = cats[(size_t)k];
        if (cat.size() != (size_t)c.nvalues)
            return fail(st, EINVAL);
        counts[(size_t)k].assign((size_t)c.nvalues, 0);
        for (int32_t e = 0; e < c.nvalues; e++) {
            int32_t was = cat[(size_t)e];
            if (was < 0 || (size_t)was >= to.size() || to[(size_t)was] >= fd->ncat)
                return fail(st, EINVAL);
            cat[(size_t)e] = to[(size_t)was];
        }
    }
    return 0;
}

// Puts the categories of records [first, last) of one field, whose part
// codes are `codes`, at o (then every reclen bytes), `width` bytes each,
// most significant first; counts the codes. False at a code the part does
// not have.
template <int Width, typename Code>
bool encode_width(const Code *codes, uint32_t nvalues, const int32_t *cats, int32_t *counts, long first,
                  long last, unsigned char *o, size_t reclen)
{
    for (long r = first; r < last; r++, o += reclen) {
        uint32_t code = codes[r];
        if (code >= nvalues)
            return false;
        counts[code]++;
        uint32_t cat = (uint32_t)cats[code];
        if constexpr (Width == 1) {
            o[0] = (unsigned char)cat;
        } else if constexpr (Width == 2) {
            o[0] = (unsigned char)(cat >> 8);
            o[1] = (unsigned char)cat;
        } else {
            o[0] = (unsigned char)(cat >> 24);
            o[1] = (unsigned char)(cat >> 16);
            o[2] = (unsigned char)(cat >> 8);
            o[3] = (unsigned char)cat;
        }
    }
    return true;
}

template <typename Code>
bool encode_run(const Code *codes, uint32_t nvalues, const int32_t *cats, int32_t *counts, int width, long first,
                long last, unsigned char *o, size_t reclen)
{
    if (width == 1)
        return encode_width<1>(codes, nvalues, cats, counts, first, last, o, reclen);
    if (width == 2)
        return encode_width<2>(codes, nvalues, cats, counts, first, last, o, reclen);
    return encode_width<4>(codes, nvalues, cats, counts, first, last, o, reclen);
}

// Encodes records [from, to) of part i at out (the record of the first);
// counts their values. False when a record names no value of its part. The
// records go a block at a time, field by field within the block, so that
// the block's bytes stay in the cache while every field is put in.
bool encode_part(const import_state *st, part_set &ps, long i, long from, long to, unsigned char *out)
{
    const import_part *p = ps.parts[(size_t)i];
    const size_t reclen = (size_t)st->data->reclen;
    struct field_out {
        const import_column *col;
        const int32_t *cats;
        int32_t *counts;
        size_t at;
        int width;
    };
    std::vector<field_out> fields;
    size_t at = 0;
    int f = 0;
    for (int k = 0; k < st->nsrc; k++) {
        if (st->work[k].type == 0)
            continue;
        int width = qz_data_field_width(st->data->fields[f++]);
        fields.push_back(field_out{&p->cols[k], ps.cats[(size_t)i][(size_t)k].data(),
                                   ps.counts[(size_t)i][(size_t)k].data(), at, width});
        at += (size_t)width;
    }
    const long BLOCK = 512;
    for (long first = from; first < to; first += BLOCK) {
        const long last = std::min(to, first + BLOCK);
        for (const field_out &fo : fields) {
            const import_column &c = *fo.col;
            unsigned char *o = out + (size_t)(first - from) * reclen + fo.at;
            bool ok;
            switch (c.width) {
            case 1:
                ok = encode_run(static_cast<const uint8_t *>(c.codes), (uint32_t)c.nvalues, fo.cats, fo.counts,
                                fo.width, first, last, o, reclen);
                break;
            case 2:
                ok = encode_run(static_cast<const uint16_t *>(c.codes), (uint32_t)c.nvalues, fo.cats, fo.counts,
                                fo.width, first, last, o, reclen);
                break;
            default:
                ok = encode_run(static_cast<const uint32_t *>(c.codes), (uint32_t)c.nvalues, fo.cats, fo.counts,
                                fo.width, first, last, o, reclen);
                break;
            }
            if (!ok)
                return false;
        }
    }
    return true;
}

int write_parts(import_state *st, part_set &ps, long n, int threads);

// Bytes of records a thread encodes before it writes them.
const size_t WRITE_RUN_BYTES = size_t{64} << 10;

// The tables as before the first record.
void restart_tables(import_state *st)
{
    for (int k = 0; k < st->nsrc; k++) {
        work_field *w = &st->work[k];
        qz_array_free(qz_hash_release(w->table));
        w->table = nullptr;
        w->reported = 0;
    }
    st->taken = 0;
}

// The import from parts: 1 done, 0 when the source gives no parts or a part
// cannot be read (nothing was changed: the caller reads the source record
// by record), -1 on failure.
int part_import(import_state *st, long header_pos)
{
    const import_ops *ops = st->ops;
    if (ops->parts == nullptr || ops->read_part == nullptr || ops->free_part == nullptr ||
        ops->seek != nullptr || ops->select != nullptr || st->spill != nullptr ||
        st->sampler.mode != QZ_SAMPLE_ALL)
        return 0;
    const int threads = qz_import_threads();
    part_set ps(ops, st->driver);
    // The records are written at their places: into a regular file only.
    struct stat sb;
    if (fileno(st->fp) < 0 || fstat(fileno(st->fp), &sb) != 0 || !S_ISREG(sb.st_mode))
        return 0;
    long n = 0;
    stop_reuse(st); // the parts' numbers serve instead
    // 1. every part read on the threads; the calling thread enters the parts
    // read so far into the tables, in record order, between its own parts,
    // where the host hears of them as the record-by-record pass tells it.
    // When a part cannot be read (its start may lie inside a quoted value, or
    // the source is faulty) the source is read again as one part.
    for (long part_bytes = g_part_bytes;; part_bytes = LONG_MAX) {
        for (import_part *&p : ps.parts) {
            if (p != nullptr)
                ops->free_part(st->driver, p);
            p = nullptr;
        }
        restart_tables(st);
        n = ops->parts(st->driver, part_bytes);
        if (n <= 0)
            break;
        std::unique_ptr<std::atomic<bool>[]> ready(new (std::nothrow) std::atomic<bool>[(size_t)n]);
        try {
            ps.parts.assign((size_t)n, nullptr);
            ps.cats.assign((size_t)n, {});
        } catch (const std::bad_alloc &) {
            ready.reset();
        }
        if (ready == nullptr)
            return fail(st, ENOMEM);
        for (long i = 0; i < n; i++)
            ready[i] = false;
        long merged = 0;
        bool unreadable = false, failed = false;
        // the parts read so far, in order; false on a failure
        auto merge = [&] {
            for (; merged < n && ready[merged].load(std::memory_order_acquire); merged++) {
                const import_part *p = ps.parts[(size_t)merged];
                if (p == nullptr) {
                    unreadable = true;
                    return true;
                }
                if (!part_sound(st, p)) {
                    failed = true;
                    fail(st, EINVAL);
                    return false;
                }
                if (take_part(st, ps, merged) != 0) {
                    failed = true;
                    return false;
                }
            }
            return true;
        };
        run_tasks(
            n, threads,
            [&](long i) {
                import_part *p = ops->read_part(st->driver, i);
                ps.parts[(size_t)i] = p;
                ready[i].store(true, std::memory_order_release);
                return p != nullptr;
            },
            [&] {
                host_yield(st);
                return !stack_failed(st) && merge() && !unreadable;
            });
        if (stack_failed(st) || failed)
            return -1;
        if (!unreadable && merge() && !unreadable && merged == n)
            break;
        if (failed)
            return -1;
        if (n == 1)
            break; // read record by record, where the failure is reported
    }
    if (n <= 0 || ps.parts.empty() || ps.parts[0] == nullptr || ps.parts[(size_t)n - 1] == nullptr) {
        restart_tables(st);
        st->reuse = true;
        return 0;
    }
    try {
        ps.cats.resize((size_t)n);
        ps.counts.resize((size_t)n);
    } catch (const std::bad_alloc &) {
        return fail(st, ENOMEM);
    }
    report_fields(st, 0);
    host_request(st, QZ_REQ_IMPORT_DONE, nullptr);
    if (st->taken == 0)
        return fail(st, ENODATA); // no record taken: the host says so
    if (build_fields(st, header_pos) != 0)
        return -1;
    for (long i = 0; i < n; i++)
        if (part_categories(st, ps, i) != 0)
            return -1;
    // 3. the records encoded in parallel and written where they go
    if (write_parts(st, ps, n, threads) != 0)
        return -1;
    // the record counts of the categories
    int f = 0;
    for (int k = 0; k < st->nsrc; k++) {
        if (st->work[k].type == 0)
            continue;
        qz_field *fd = st->data->fields[f++];
        for (long i = 0; i < n; i++) {
            const std::vector<int32_t> &cats = ps.cats[(size_t)i][(size_t)k];
            const std::vector<int32_t> &counts = ps.counts[(size_t)i][(size_t)k];
            for (size_t e = 0; e < cats.size(); e++)
                if (counts[e] != 0 && qz_array_count_add(fd->categories, cats[e], counts[e]) != 0)
                    return fail(st, EINVAL);
        }
    }
    host_status(st, 7, st->written);
    if (fseek(st->fp, st->data->data_pos + st->written * st->data->reclen, SEEK_SET) != 0)
        return fail(st, errno_or(EIO));
    return 1;
}

// Every thread writes the records it encodes at their place in the data
// file (a regular file), a small run at a time: 0, or -1 on failure.
int write_parts(import_state *st, part_set &ps, long n, int threads)
{
    errno = 0;
    if (fflush(st->fp) != 0) // the header
        return fail(st, errno_or(EIO));
    const int fd = fileno(st->fp);
    const size_t reclen = std::max((size_t)st->data->reclen, size_t{1});
    std::vector<long> first_record((size_t)n + 1, 0);
    for (long i = 0; i < n; i++)
        first_record[(size_t)i + 1] = first_record[(size_t)i] + ps.parts[(size_t)i]->nrec;
    const long run = std::max(long(WRITE_RUN_BYTES / reclen), 1L);
    std::atomic<int> bad{0};
    std::atomic<long> done{0};
    qz_columns_drop(st->data); // the counting cache no longer tells the records
    run_tasks(
        n, threads,
        [&](long i) {
            try {
                std::vector<unsigned char> chunk((size_t)std::min(run, ps.parts[(size_t)i]->nrec) * reclen);
                for (long from = 0; from < ps.parts[(size_t)i]->nrec && bad == 0; from += run) {
                    long to = std::min(ps.parts[(size_t)i]->nrec, from + run);
                    if (!encode_part(st, ps, i, from, to, chunk.data())) {
                        bad = EINVAL;
                        break;
                    }
                    off_t at = (off_t)st->data->data_pos + (off_t)(first_record[(size_t)i] + from) * (off_t)reclen;
                    size_t len = (size_t)(to - from) * reclen;
                    for (size_t put = 0; put < len;) {
                        ssize_t w = pwrite(fd, chunk.data() + put, len - put, at + (off_t)put);
                        if (w < 0 && errno == EINTR)
                            continue;
                        if (w <= 0) {
                            bad = w < 0 && errno != 0 ? errno : EIO;
                            break;
                        }
                        put += (size_t)w;
                    }
                    done += to - from;
                }
            } catch (const std::bad_alloc &) {
                bad = ENOMEM;
            }
            return bad == 0;
        },
        [&] {
            host_yield(st);
            host_status(st, 8, done);
            return !stack_failed(st);
        });
    st->data->pos_state = -1; // written behind the stream's back: seek first
    if (bad != 0)
        return fail(st, bad);
    if (stack_failed(st))
        return -1;
    st->written = first_record[(size_t)n];
    return 0;
}

void finish(import_state *st, int ok)
{
    host_request(st, QZ_REQ_IMPORT_DONE, nullptr);
    free_cats(st);
    if (st->work != nullptr) {
        for (int k = 0; k < st->nsrc; k++)
            qz_array_free(qz_hash_release(st->work[k].table));
        free(st->work);
    }
    if (st->driver_open)
        st->ops->close(st->driver);
    qz_spill_close(st->spill);
    qz_sampler_free(&st->sampler);
    qz_row_free(st->out);
    if (!ok && st->data != nullptr) {
        st->data->fp = nullptr; // the caller keeps and closes the data file
        qz_data_free(st->data);
        st->data = nullptr;
    }
    qz_progress_end(st->ctx != nullptr ? st->ctx->handle : -1, st->token);
}

int run_import(import_state *st, const sample_spec *spec, long header_pos)
{
    const import_ops *ops = st->ops;
    if (qz_progress_begin(st->ctx->handle, "import", &st->token) != 0)
        st->token = -1;
    long known = ops->count != nullptr ? ops->count(st->driver) : 0;
    if (known < 0 || known > 0xFFFFFFFFL)
        known = 0;
    int err = qz_sampler_init(&st->sampler, spec != nullptr ? spec->mode : 0,
                              spec != nullptr ? spec->count : 0,
                              spec != nullptr ? spec->fraction : 0.0, (uint32_t)known);
    if (err != 0)
        return fail(st, err);
    if (spec != nullptr && spec->mode != SAMPLE_NONE) {
        st->spill = qz_spill_create(st->fields);
        if (st->spill == nullptr)
            return fail(st, errno_or(EIO));
    }
    st->work = (work_field *)calloc((size_t)st->nsrc, sizeof(work_field));
    st->out = qz_row_create(st->nsrc);
    if (st->work == nullptr || st->out == nullptr)
        return fail(st, ENOMEM);
    st->reuse = st->sampler.mode != QZ_SAMPLE_RESERVOIR;
    st->cats.resize((size_t)st->nsrc);
    st->put_values.resize((size_t)st->nsrc);
    st->put_tables.resize((size_t)st->nsrc);
    st->put_indexes.resize((size_t)st->nsrc);
    st->put_fields.resize((size_t)st->nsrc);
    st->reuse_map.resize((size_t)st->nsrc);
    st->sorted_to.resize((size_t)st->nsrc);
    for (int k = 0; k < st->nsrc; k++) {
        int32_t kind = st->fields->slots[k].kind;
        // No data file could name kind 3; a category index means nothing
        // outside the data set it indexes.
        if (kind < 0 || kind == V_KIND3 || kind == V_INDEX || kind > V_KIND_MAX)
            return fail(st, EINVAL);
        st->work[k].name = st->fields->slots[k].name;
        st->work[k].type = st->fields->slots[k].kind;
        st->out->slots[k].name = st->fields->slots[k].name;
        st->out->slots[k].spare = st->fields->slots[k].spare;
    }
    if ((ops->rewind == nullptr || !ops->rewind(st->driver)) && st->spill == nullptr) {
        st->spill = qz_spill_create(st->fields);
        if (st->spill == nullptr)
            return fail(st, EIO);
    }
    int parted = part_import(st, header_pos);
    if (parted != 0)
        return parted > 0 ? 0 : -1;
    if (first_pass(st) != 0)
        return -1;
    if (st->taken == 0)
        return fail(st, ENODATA); // no record taken: the host says so
    if (build_fields(st, header_pos) != 0)
        return -1;
    return second_pass(st);
}

} // namespace

qzd *qz_data_import(int inst, const import_ops *ops, void *driver, FILE *fp,
                    const sample_spec *spec, int *code)
{
    if (code != nullptr)
        *code = QZ_OK;
    // A bad handle has no error stack to report on: refused before anything
    // (the driver included) is touched.
    if (!hdl_valid(qz_handles, HDL_INST, inst) || qz_inst_ctx(inst) == nullptr) {
        if (code != nullptr)
            *code = QZ_ERR_BAD_HANDLE;
        return nullptr;
    }
    import_state st{};
    st.ctx = qz_inst_ctx(inst);
    st.ops = ops;
    st.driver = driver;
    st.fp = fp;
    st.token = -1;
    const char *found = setlocale(LC_NUMERIC, nullptr);
    st.user_locale = found != nullptr ? found : "C";
    engine_locale(&st);

    long header_pos = -1;
    if (fp != nullptr)
        header_pos = ftell(fp);
    if (fp == nullptr || header_pos < 0 || ops == nullptr || ops->fields == nullptr ||
        ops->next == nullptr || ops->close == nullptr) {
        fail(&st, fp == nullptr ? EBADF : errno_or(EINVAL));
        host_locale(&st);
        report_code(&st, code);
        return nullptr;
    }
    errno = 0;
    st.fields = ops->fields(driver);
    const bool listed = st.fields != nullptr; // else the driver closed its source itself
    if (st.fields != nullptr && ops->select != nullptr)
        st.fields = ops->select(driver, (qz_row *)st.fields);
    if (st.fields == nullptr || st.fields->nf <= 0) {
        const int err = st.fields == nullptr ? errno_or(EIO) : EINVAL;
        if (listed)
            ops->close(driver);
        fail(&st, err);
        host_locale(&st);
        report_code(&st, code);
        return nullptr;
    }
    st.nsrc = st.fields->nf;
    st.driver_open = 1;

    int ok = run_import(&st, spec, header_pos) == 0;
    finish(&st, ok);
    host_locale(&st);
    if (!ok)
        report_code(&st, code);
    return ok ? st.data : nullptr;
}
