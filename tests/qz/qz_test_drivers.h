// Test fixtures for the engine's import and outside-source code: small
// import drivers written against the import_driver contract (rows held in
// memory; a delimited text file with and without rewind) and a test host
// (an engine instance with recording callbacks). They are fixtures of the
// tests, not product drivers.
#pragma once

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "import_driver.h"
#include "qz_ctx.h"
#include "qz_hdl.h"
#include "qz_import.h"
#include "qz_rec.h"

namespace qzt_fix {

// ---------------------------------------------------------------------------
// Values

inline qz_value v_none()
{
    qz_value v{};
    v.type = V_NONE;
    return v;
}
inline qz_value v_uint(int type, uint32_t x)
{
    qz_value v{};
    v.type = type;
    v.payload.u = x;
    return v;
}
inline qz_value v_int(int type, int32_t x)
{
    qz_value v{};
    v.type = type;
    v.payload.i = x;
    return v;
}
inline qz_value v_real(int type, double x)
{
    qz_value v{};
    v.type = type;
    v.payload.d = x;
    return v;
}

// ---------------------------------------------------------------------------
// Rows held in memory

struct mem_source {
    // Slots point into these strings through c_str(), and the rows are sized from this list once,
    // so every field must be added before the first op_fields or op_next call.
    std::vector<std::string> names;
    std::vector<int32_t> kinds;
    std::vector<std::vector<qz_value>> rows;
    std::vector<double> weights;
    std::deque<std::string> texts; // stable storage of string values

    bool know_count = false; // count() present
    bool can_rewind = true;  // rewind() present
    bool rewind_works = true;
    bool can_seek = false;   // seek() passes over records until asked again
    int seek_first = IMPORT_SEEK_PASSED; // answer when first asked for a record
    int seek_again = IMPORT_SEEK_PASSED; // answer when asked again (2: cannot)
    bool fail_fields = false;
    long fail_at = -1;       // next() fails at this record with fail_errno
    int fail_errno = EIO;
    std::function<void(long)> on_next; // called before record n is returned

    // what happened
    int closed = 0;
    int rewinds = 0;
    long reads = 0;
    long seeks = 0;
    std::vector<std::string> locales; // LC_NUMERIC seen by each operation

    // state
    qz_row *field_list = nullptr;
    qz_row *row = nullptr;
    long pos = 0;
    long passed = -1;

    mem_source() = default;
    // The object owns field_list and row, and release() frees them on destruction, so a copy would
    // free the same rows twice.
    mem_source(const mem_source &) = delete;
    mem_source &operator=(const mem_source &) = delete;
    ~mem_source() { release(); }

    void field(const std::string &name, int32_t kind)
    {
        names.push_back(name);
        kinds.push_back(kind);
    }
    qz_value text(const std::string &s)
    {
        // push_back on a deque leaves existing elements where they are, so the pointer taken below
        // stays good; a growing vector would move short strings together with their characters.
        texts.push_back(s);
        qz_value v{};
        v.type = V_STRING;
        v.payload.s = texts.back().data();
        return v;
    }
    void add(std::vector<qz_value> values, double weight = 0.0)
    {
        rows.push_back(std::move(values));
        weights.push_back(weight);
    }
    void release()
    {
        // Runs from both op_close and the destructor, hence the cleared pointers. names, rows and
        // weights stay, so a test can still compare them after the import has closed the driver.
        qz_row_free(field_list);
        qz_row_free(row);
        field_list = nullptr;
        row = nullptr;
    }
    // A null second argument only queries the locale. The answer is copied into a string because a
    // later setlocale call may overwrite the returned buffer.
    void seen() { locales.push_back(setlocale(LC_NUMERIC, nullptr)); }

    static mem_source *of(void *h) { return static_cast<mem_source *>(h); }

    static qz_row *op_fields(void *h)
    {
        mem_source *m = of(h);
        m->seen();
        if (m->fail_fields) {
            errno = EIO;
            return nullptr;
        }
        if (m->field_list == nullptr) {
            m->field_list = qz_row_create((int32_t)m->names.size());
            if (m->field_list == nullptr)
                return nullptr;
            for (size_t k = 0; k < m->names.size(); k++) {
                m->field_list->slots[k].name = m->names[k].c_str();
                m->field_list->slots[k].kind = m->kinds[k];
            }
        }
        return m->field_list;
    }
    static qz_row *op_next(void *h)
    {
        mem_source *m = of(h);
        m->seen();
        // The end of the rows and a set failure both return null, and errno tells them apart.
        // Clearing it first keeps a stale value from making a normal end look like a failure.
        errno = 0;
        // Tested before the end of the rows: with 3 rows, fail_at 2 delivers records 0 and 1 and
        // then fails, while fail_at 3 fails where the end would be. pos does not move, so a
        // repeated call fails again.
        if (m->fail_at >= 0 && m->pos == m->fail_at) {
            errno = m->fail_errno;
            return nullptr;
        }
        if (m->pos >= (long)m->rows.size())
            return nullptr;
        if (m->row == nullptr) {
            m->row = qz_row_create((int32_t)m->names.size());
            if (m->row == nullptr)
                return nullptr;
        }
        const auto &values = m->rows[(size_t)m->pos];
        m->row->weight = m->weights[(size_t)m->pos];
        for (size_t k = 0; k < m->names.size(); k++) {
            m->row->slots[k].name = m->names[k].c_str();
            m->row->slots[k].kind = m->kinds[k];
            // A record may be shorter than the field list: with 3 fields and 2 values the third
            // slot is missing. Values beyond the field list are ignored.
            m->row->slots[k].value = k < values.size() ? values[k] : v_none();
        }
        // pos and reads are advanced before the callback, so on_next receives the number of the
        // record in hand while the source already stands after it; a position the callback sets is
        // kept.
        long n = m->pos++;
        m->reads++;
        if (m->on_next)
            m->on_next(n);
        return m->row;
    }
    static int op_seek(void *h, long n)
    {
        mem_source *m = of(h);
        m->seen();
        m->seeks++;
        if (n >= (long)m->rows.size())
            return IMPORT_SEEK_READ; // the end: let next() say so
        // With n = 5, the first request sets pos to 6 and passed to 5 and returns seek_first.
        // Asking for 5 again puts pos back to 5, so that op_next can deliver it, and returns
        // seek_again. A third request then counts as a first one.
        if (n == m->passed) {
            m->pos = n; // asked again: stand before it
            m->passed = -1;
            return m->seek_again;
        }
        // pos is left alone here, so op_next delivers record n only when the source already stands
        // before it.
        if (m->seek_first == IMPORT_SEEK_READ)
            return IMPORT_SEEK_READ; // next() reads it
        m->pos = n + 1;
        m->passed = n;
        return m->seek_first;
    }
    static void op_close(void *h)
    {
        mem_source *m = of(h);
        m->seen();
        m->closed++;
        m->release();
    }
    static int op_rewind(void *h)
    {
        mem_source *m = of(h);
        m->seen();
        m->rewinds++;
        if (!m->rewind_works)
            return 0;
        m->pos = 0;
        // Forget the passed record, so that a request for it in the new pass counts as the first.
        m->passed = -1;
        return 1;
    }
    static long op_count(void *h)
    {
        mem_source *m = of(h);
        m->seen();
        return (long)m->rows.size();
    }

    import_ops ops() const
    {
        // Operations that are not offered stay null. The three flags are read now, so changing
        // them later does not alter a struct already handed out, while rewind_works is consulted
        // at each rewind.
        import_ops o{};
        o.fields = op_fields;
        o.next = op_next;
        o.close = op_close;
        if (can_rewind)
            o.rewind = op_rewind;
        if (know_count)
            o.count = op_count;
        if (can_seek)
            o.seek = op_seek;
        return o;
    }
};

// ---------------------------------------------------------------------------
// Delimited text: field names in the first line, fields separated by ",",
// every value a text, an empty cell missing.

struct csv_source {
    std::string path;
    bool can_rewind = true;
    FILE *fp = nullptr;
    long data_start = 0;
    int closed = 0;
    std::vector<std::string> names;
    std::vector<std::string> cells;
    qz_row *field_list = nullptr;
    qz_row *row = nullptr;

    explicit csv_source(std::string p, bool rewindable) : path(std::move(p)), can_rewind(rewindable) {}
    csv_source(const csv_source &) = delete;
    csv_source &operator=(const csv_source &) = delete;
    ~csv_source() { release(); }

    void release()
    {
        if (fp != nullptr)
            fclose(fp);
        fp = nullptr;
        qz_row_free(field_list);
        qz_row_free(row);
        field_list = nullptr;
        row = nullptr;
    }

    // Splits at commas without any quoting and drops carriage returns. The line "a,,b" gives three
    // cells, "a," gives two, and a blank line gives one empty cell. A last line without a newline
    // still counts; false means nothing was left to read.
    static bool read_line(FILE *fp, std::vector<std::string> &out)
    {
        out.clear();
        std::string cell;
        int c;
        bool any = false;
        while ((c = fgetc(fp)) != EOF) {
            any = true;
            if (c == '\n')
                break;
            if (c == '\r')
                continue;
            if (c == ',') {
                out.push_back(cell);
                cell.clear();
            } else {
                cell.push_back((char)c);
            }
        }
        if (any)
            out.push_back(cell);
        return any;
    }

    static csv_source *of(void *h) { return static_cast<csv_source *>(h); }

    static qz_row *op_fields(void *h)
    {
        csv_source *s = of(h);
        // Later calls return before touching the file, so asking for the fields again does not
        // lose the read position.
        if (s->field_list != nullptr)
            return s->field_list;
        s->fp = fopen(s->path.c_str(), "rb");
        if (s->fp == nullptr || !read_line(s->fp, s->names))
            return nullptr;
        s->data_start = ftell(s->fp);
        s->field_list = qz_row_create((int32_t)s->names.size());
        s->row = qz_row_create((int32_t)s->names.size());
        if (s->field_list == nullptr || s->row == nullptr)
            return nullptr;
        for (size_t k = 0; k < s->names.size(); k++) {
            s->field_list->slots[k].name = s->names[k].c_str();
            s->field_list->slots[k].kind = V_STRING;
        }
        return s->field_list;
    }
    static qz_row *op_next(void *h)
    {
        csv_source *s = of(h);
        errno = 0;
        if (!read_line(s->fp, s->cells))
            return nullptr;
        s->row->weight = 0.0;
        for (size_t k = 0; k < s->names.size(); k++) {
            qz_row_slot &slot = s->row->slots[k];
            slot.name = s->names[k].c_str();
            slot.kind = V_STRING;
            slot.value = v_none();
            // The line "7," under three names fills only the first slot: the second cell is empty
            // and the third does not exist, so both stay missing. Extra cells are ignored.
            if (k < s->cells.size() && !s->cells[k].empty()) {
                slot.value.type = V_STRING;
                // Points into cells, which the next read_line clears, so the text is valid only
                // until the following op_next.
                slot.value.payload.s = s->cells[k].data();
            }
        }
        return s->row;
    }
    static void op_close(void *h)
    {
        csv_source *s = of(h);
        s->closed++;
        s->release();
    }
    static int op_rewind(void *h)
    {
        csv_source *s = of(h);
        // A successful fseek also clears the end-of-file state, so reading can start over after
        // op_next has reached the end.
        return s->fp != nullptr && fseek(s->fp, s->data_start, SEEK_SET) == 0;
    }

    import_ops ops() const
    {
        import_ops o{};
        o.fields = op_fields;
        o.next = op_next;
        o.close = op_close;
        if (can_rewind)
            o.rewind = op_rewind;
        return o;
    }
};

// ---------------------------------------------------------------------------
// Test host: an engine instance whose callbacks record what they see.

struct test_host {
    int handle = -1;
    qz_ctx *ctx = nullptr;

    struct request {
        int code;
        std::string field; // field reports only
        long records;
        long ncat;
        std::string locale;
    };
    std::vector<request> requests;
    std::vector<std::string> statuses;
    std::vector<std::string> messages;
    std::vector<std::string> yield_locales;
    long yields = 0;
    std::function<int(const request &)> answer;  // answer to a request
    std::function<void(test_host &)> on_yield;   // e.g. cancel
    std::function<void(test_host &)> on_status;  // after the status is kept

    test_host()
    {
        ctx = qz_ctx_create();
        if (ctx == nullptr || hdl_alloc(&qz_handles, HDL_INST, ctx, &handle) != 0)
            return;
        ctx->handle = handle;
        // The callbacks get only the handle number, so user_data must lead from the context back
        // to this object before any of them runs.
        ctx->user_data = this;
        ctx->request = cb_request;
        ctx->yield = cb_yield;
        ctx->status = cb_status;
        ctx->message = cb_message;
    }
    // user_data holds this object's address and the destructor gives up handle and context, so a
    // copy would lead callbacks to the wrong host and release both twice.
    test_host(const test_host &) = delete;
    test_host &operator=(const test_host &) = delete;
    ~test_host()
    {
        // The handle goes first, so the table does not keep pointing at a freed context.
        if (handle >= 0)
            hdl_release(&qz_handles, HDL_INST, handle);
        qz_ctx_free(ctx);
    }

    static test_host *of(int inst)
    {
        qz_ctx *c = (qz_ctx *)hdl_object(qz_handles, HDL_INST, inst);
        return c != nullptr ? static_cast<test_host *>(c->user_data) : nullptr;
    }
    static int cb_request(int inst, int code, void *data)
    {
        test_host *h = of(inst);
        request r{code, "", 0, 0, setlocale(LC_NUMERIC, nullptr)};
        // data is read as a field report for these two codes only; other requests keep an empty
        // field name and zero counts.
        if (data != nullptr && (code == QZ_REQ_FIELD_FIRST || code == QZ_REQ_FIELD)) {
            const auto *rep = static_cast<const qz_field_report *>(data);
            r.field = rep->name != nullptr ? rep->name : "";
            r.records = rep->records;
            r.ncat = rep->ncat;
        }
        // Recorded before the answer is asked for, so answer finds its own request last in the
        // list. It is handed the local copy, which stays valid even if it changes the list.
        h->requests.push_back(r);
        return h->answer ? h->answer(r) : 0;
    }
    static void cb_yield(int inst)
    {
        test_host *h = of(inst);
        // Counted before the hook runs, so on_yield sees 1 at the first yield and can act at a
        // chosen one.
        h->yields++;
        h->yield_locales.push_back(setlocale(LC_NUMERIC, nullptr));
        if (h->on_yield)
            h->on_yield(*h);
    }
    static void cb_status(int inst, const char *text)
    {
        test_host *h = of(inst);
        h->statuses.push_back(text != nullptr ? text : "");
        if (h->on_status)
            h->on_status(*h);
    }
    static void cb_message(int inst, const char *text)
    {
        of(inst)->messages.push_back(text != nullptr ? text : "");
    }
};

} // namespace qzt_fix
