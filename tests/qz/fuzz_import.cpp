// Fuzz target over the import: a driver replays records made from the
// input (field kinds, values of every kind including NaN, infinities, the
// text "???" and values of another kind than their field, weights, record
// counts it claims, read failures and its answers to seek) and the host
// answers the field reports from the input. The import either fails with an
// error on the instance's stack or gives a data file whose records all read
// back; without sampling or dropped fields every value reads back as the
// driver gave it (a NaN and "???" as missing, a single-precision real as
// the float nearest to it).
// fuzz-runs: 2000
#include "qz_data.h"
#include "qz_import.h"
#include "qz_random.h"
#include "qz_test_drivers.h"

#include "../support/files.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace qzt_fix;

namespace {

// Reads the input front to back; zeros once it is used up.
struct input {
    const uint8_t *p;
    size_t left;
    bool empty() const { return left == 0; }
    uint8_t byte()
    {
        if (left == 0)
            return 0;
        --left;
        return *p++;
    }
    uint32_t u32()
    {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v = v << 8 | byte();
        return v;
    }
    double real()
    {
        uint64_t bits = 0;
        for (int k = 0; k < 8; ++k)
            bits = bits << 8 | byte();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
};

const int32_t KINDS[] = {V_UINT8, V_UINT16, V_UINT32, V_INT8, V_INT16, V_INT32, V_FLOAT,
                         V_DOUBLE, V_STRING, V_DATE, V_TIME, V_KIND3, V_INDEX, 14};
const double SPECIAL[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, -0.0, 0.0, 1e308, 5e-324, 0.5};
const double WEIGHTS[] = {0.0, 1.0, 2.5, -3.0, std::nan(""), HUGE_VAL, 1e9, 0.25};

bool is_real(int32_t kind)
{
    return kind == V_FLOAT || kind == V_DOUBLE || kind == V_DATE || kind == V_TIME;
}

// One value of a field of the kind, as the input picks it.
qz_value make_value(input &in, mem_source &src, int32_t kind)
{
    uint8_t tag = in.byte() % 8;
    switch (tag) {
    case 0:
        return v_none();
    case 1:
    case 2: {
        uint32_t x = tag == 1 ? in.byte() : in.u32();
        if (is_real(kind))
            return v_real(kind, static_cast<double>(x) / 4.0);
        if (kind == V_STRING)
            return src.text(std::to_string(x));
        return v_uint(kind, x);
    }
    case 3:
        if (kind == V_STRING)
            return src.text(std::string(1, static_cast<char>(in.byte())));
        return is_real(kind) ? v_real(kind, in.real()) : v_uint(kind, in.u32());
    case 4:
        if (kind == V_STRING)
            return src.text("");
        return is_real(kind) ? v_real(kind, SPECIAL[in.byte() % 8]) : v_uint(kind, 0);
    case 5: {
        std::string s;
        for (int n = in.byte() % 40; n > 0; --n)
            s.push_back(static_cast<char>(in.byte()));
        return kind == V_STRING ? src.text(s) : v_none();
    }
    case 6:
        return src.text("???");
    default: // a value of another kind than the field's
        return in.byte() % 2 ? v_int(V_INDEX, in.byte()) : src.text("x");
    }
}

// The value as a data file gives it back (NaN and "???" are missing).
bool same(const qz_value *got, const qz_value &want)
{
    if (qz_value_is_missing(&want))
        return got && got->type == V_NONE;
    if (!got || got->type != want.type)
        return false;
    if (want.type == V_STRING)
        return std::strcmp(got->payload.s, want.payload.s) == 0;
    if (want.type == V_FLOAT) // kept as a single-precision real
        return got->payload.d == static_cast<double>(static_cast<float>(want.payload.d));
    if (is_real(want.type))
        return got->payload.d == want.payload.d;
    return got->payload.u == want.payload.u;
}

struct answers {
    uint32_t bits;
    int k = 0;
    int next() { return static_cast<int>(bits >> (2 * (k++ % 16)) & 3); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    input in{data, size};
    mem_source src;
    int nf = 1 + in.byte() % 4;
    for (int f = 0; f < nf; ++f)
        src.field("f" + std::to_string(f), KINDS[in.byte() % 14]);
    uint8_t flags = in.byte();
    src.know_count = flags & 1;
    src.can_rewind = flags & 2;
    src.rewind_works = flags & 4;
    src.can_seek = flags & 8;
    src.seek_first = in.byte() % 3;
    src.seek_again = in.byte() % 3;
    sample_spec spec{(flags >> 4) % 3, static_cast<int32_t>(in.u32()), in.byte() / 128.0};
    if (spec.mode == SAMPLE_COUNT && !(flags & 0x40))
        spec.count %= 4096; // huge counts only now and then
    bool sampled = spec.mode != SAMPLE_NONE;
    if (flags & 0x80) {
        src.fail_at = in.byte();
        src.fail_errno = EIO;
    }
    answers host_answers{in.u32()};
    while (!in.empty() && src.rows.size() < 400) {
        std::vector<qz_value> row;
        for (int f = 0; f < nf; ++f)
            row.push_back(make_value(in, src, src.kinds[static_cast<size_t>(f)]));
        src.add(row, WEIGHTS[in.byte() % 8]);
    }

    qz_random_seed(7);
    test_host host;
    bool dropped = false;
    host.answer = [&](const test_host::request &r) {
        int a = host_answers.next();
        if ((r.code == QZ_REQ_FIELD_FIRST || r.code == QZ_REQ_FIELD) && a == QZ_ANSWER_DROP)
            dropped = true;
        return a;
    };
    static const std::string path = std::string(test_support::scratch_root()) + "/fuzz_qz_import_" + std::to_string(getpid()) + ".qzd";
    FILE *fp = std::fopen(path.c_str(), "wb+");
    if (!fp)
        return 0;
    import_ops ops = src.ops();
    int code = 0;
    qzd *d = qz_data_import(host.handle, &ops, &src, fp, sampled ? &spec : nullptr, &code);
    if (src.closed != (src.fail_fields ? 0 : 1))
        __builtin_trap(); // the driver is closed exactly once
    if (!d) {
        if (code == 0 || qz_ctx_last_error(host.ctx) == 0)
            __builtin_trap(); // a failure leaves its error
        std::fclose(fp);
        std::remove(path.c_str());
        return 0;
    }
    long block = -1;
    std::rewind(fp);
    bool written = qz_data_read_header(fp, &block) == 0 && std::fseek(fp, block, SEEK_SET) == 0 &&
                   qz_data_write_block(fp, d) == 0;
    d->fp = nullptr;
    long nrec = d->nrec;
    qz_data_free(d);
    std::fclose(fp);
    if (!written)
        __builtin_trap();
    int open_code = 0;
    qzd *back = qz_data_open(path.c_str(), &open_code);
    if (!back || back->nrec != nrec || nrec > static_cast<long>(src.rows.size()))
        __builtin_trap();
    bool whole = !sampled && !dropped;
    if (whole && (nrec != static_cast<long>(src.rows.size()) || back->nf != nf))
        __builtin_trap();
    for (long r = 0; r < nrec; ++r) {
        qz_row *row = qz_data_read(back, r);
        if (!row)
            __builtin_trap();
        for (int32_t f = 0; whole && f < back->nf; ++f) {
            const qz_value *got = qz_data_value(back, f, &row->slots[f].value);
            if (!same(got, src.rows[static_cast<size_t>(r)][static_cast<size_t>(f)]))
                __builtin_trap();
        }
    }
    std::fclose(qz_data_free(back));
    std::remove(path.c_str());
    return 0;
}
