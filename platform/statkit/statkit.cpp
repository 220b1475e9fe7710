// statkit: the kit's contexts: a table of small integers, each owning at
// most one input or one output with its definition and its last error
// text. The formats themselves live in the st_*.cpp files.
//
// States of a context: new -> input open -> reading -> closed, or
// new -> output defined -> output open -> records written -> closed.
// st_close returns a context to new (its error text stays).
#include "statkit.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <mutex>
#include <new>

#include "st_impl.h"

namespace {

// Input side and output side exclude each other: st_open_input and st_define_output both run
// close_all before they fill in their own half. The object is reused after st_context_free, so
// each field here needs its reset in close_all, apart from used and error.
struct context {
    bool used = false;
    std::string error;
    std::unique_ptr<st::input> in;
    // One flag per input variable, all 0 after opening. Only st_get_value looks at them; the
    // reader itself is not told.
    std::vector<char> selected;
    bool reading = false;
    std::vector<st::out_var> out_vars;
    bool defined = false;
    std::unique_ptr<st::output> out;
    std::vector<st::out_cell> out_row;
    // Set by the first failed write. From then on st_write_record refuses, and st_close abandons
    // the output instead of closing it.
    bool out_failed = false;
};

std::mutex table_mutex;
std::vector<std::unique_ptr<context>> table; // index + 1 is the number

// Returns null for a number out of range or a freed context. The lock covers the lookup only. The
// pointer stays good afterwards because entries are never erased and a growing table moves the
// unique_ptrs, not the contexts. The context's own fields are not locked, so one context must not
// be used from two threads at once.
context *find(int ctx)
{
    std::lock_guard<std::mutex> lock(table_mutex);
    if (ctx < 1 || (size_t)ctx > table.size() || !table[(size_t)ctx - 1] || !table[(size_t)ctx - 1]->used)
        return nullptr;
    return table[(size_t)ctx - 1].get();
}

const char *format_name(int format)
{
    switch (format) {
    case ST_FORMAT_QUATTRO:
        return "Quattro work sheets";
    case ST_FORMAT_GAUSS:
        return "GAUSS data sets";
    case ST_FORMAT_SPLUS:
        return "S-PLUS files";
    case ST_FORMAT_SYSTAT:
        return "SYSTAT files";
    default:
        return nullptr;
    }
}

// Formats known to format_name are named in the text; the others appear by number. That includes
// formats the kit can read but not write: asking for SPSS output gives the "Format %d" wording.
void not_available(context *c, int format, bool writing)
{
    const char *name = format_name(format);
    char buf[160];
    if (name != nullptr)
        snprintf(buf, sizeof buf, "%s are not available: the kit has no %s for them", name,
                 writing ? "writer" : "reader");
    else
        snprintf(buf, sizeof buf, "Format %d is not available for %s", format, writing ? "writing" : "reading");
    c->error = buf;
}

// Leaves the error text alone, so that a caller can still read it after st_close. It destroys the
// output without calling close or abandon; st_close and st_context_free settle that beforehand.
void close_all(context *c)
{
    c->in.reset();
    c->selected.clear();
    c->reading = false;
    c->out.reset();
    c->out_vars.clear();
    c->out_row.clear();
    c->defined = false;
    c->out_failed = false;
}

bool input_var(context *c, int var)
{
    return c->in && var >= 0 && (size_t)var < c->in->vars.size();
}

// Tests defined rather than out, because fields are described before the output is opened.
bool output_var(context *c, int var)
{
    return c->defined && var >= 0 && (size_t)var < c->out_vars.size();
}

} // namespace

namespace st {

std::unique_ptr<input> make_input(int format)
{
    // The libraries' readers of outside files go in a process of their own.
    switch (format) {
    case ST_FORMAT_SPSS:
    case ST_FORMAT_STATA:
    case ST_FORMAT_SAS:
    case ST_FORMAT_SAS_TRANSPORT:
    case ST_FORMAT_EXCEL:
        // A null child is not an error: control leaves the switch and the same format is read in
        // this process by make_local_input.
        if (std::unique_ptr<input> child = make_child_input(format))
            return child;
        break;
    default:
        break;
    }
    return make_local_input(format);
}

std::unique_ptr<input> make_local_input(int format)
{
    switch (format) {
    case ST_FORMAT_SPSS:
    case ST_FORMAT_STATA:
    case ST_FORMAT_SAS:
    case ST_FORMAT_SAS_TRANSPORT:
        return make_readstat_input(format);
    case ST_FORMAT_EXCEL:
        return make_xls_input();
    case ST_FORMAT_LOTUS:
        return make_lotus_input();
    default:
        // A null result, not an error text, tells st_open_input that the format has no reader; it
        // then words the message through not_available.
        return nullptr;
    }
}

std::unique_ptr<output> make_output(int format)
{
    switch (format) {
    case ST_FORMAT_SAS:
        return make_sas_output();
    case ST_FORMAT_EXCEL:
        return make_biff_output();
    default:
        return nullptr;
    }
}

// Days from civil (proleptic Gregorian), shifted to 30 Dec 1899.
long days_from_ymd(long y, int m, int d)
{
    // Years are counted from March, so January and February belong to the year before and the leap
    // day comes last, where it shifts no other month.
    y -= m <= 2;
    // The 399 makes the division round down for negative years: -1 gives era -1, where plain
    // division would give 0 and a negative yoe.
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    // March is month 0 here, and (153 * month + 2) / 5 gives the days before it. For January,
    // month 10, this is 1532 / 5 = 306.
    long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 25569; // 1970-01-01 is day 25569
}

// The inverse of days_from_ymd. Day 0 gives z = 693899, era 4, doe 109511, yoe 299, doy 304 and mp
// 9, which is 30 December 1899. The pointers must not be null; st_date_parts passes its own
// variables for that reason.
void ymd_from_days(long days, long *y, int *m, int *d)
{
    long z = days - 25569 + 719468;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    // The corrections take out the leap days, so that the last day of a 4-, 100- or 400-year span
    // does not spill into the next year.
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    *d = (int)(doy - (153 * mp + 2) / 5 + 1);
    *m = (int)(mp < 10 ? mp + 3 : mp - 9);
    *y = yoe + era * 400 + (*m <= 2);
}

// Returns the bytes unchanged when they pass as UTF-8; otherwise the whole string is taken as
// Latin-1 and converted. One bad sequence therefore converts every byte from 0x80 up, including
// those in sequences that were well formed.
std::string utf8_of(const std::string &bytes)
{
    size_t i = 0, n = bytes.size();
    bool valid = true;
    while (i < n && valid) {
        unsigned char c = (unsigned char)bytes[i];
        // The value 9 marks a byte that cannot start a character: a stray continuation byte, 0xC0,
        // 0xC1, or anything from 0xF5 up.
        size_t more = c < 0x80 ? 0 : c >= 0xC2 && c < 0xE0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : c >= 0xF0 && c < 0xF5 ? 3 : 9;
        // A sequence must end inside the string. Adding 1 to the limit for plain ASCII keeps the
        // last byte acceptable: with n = 1, i = 0 passes, while a two-byte lead there fails.
        if (more == 9 || i + more >= n + (more == 0)) {
            valid = false;
            break;
        }
        for (size_t k = 1; k <= more && valid; k++)
            valid = ((unsigned char)bytes[i + k] & 0xC0) == 0x80;
        i += more + 1;
    }
    if (valid)
        return bytes;
    std::string out;
    out.reserve(n + n / 4);
    for (char ch : bytes) {
        unsigned char c = (unsigned char)ch;
        if (c < 0x80) {
            out += (char)c;
        } else {
            // Each Latin-1 byte becomes two: 0xE9 gives 0xC3 0xA9.
            out += (char)(0xC0 | c >> 6);
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Takes a column counted from 0 and builds the letters from the right.
std::string column_letters(unsigned col)
{
    std::string s;
    unsigned n = col + 1;
    while (n > 0) {
        // There is no zero digit, so 1 is taken off before each division. Column 25 gives Z;
        // column 26 starts with n = 27, gives A, leaves n = 1 and gives A again: AA.
        n--;
        s.insert(s.begin(), (char)('A' + n % 26));
        n /= 26;
    }
    return s;
}

} // namespace st

extern "C" {

// Takes the lowest freed slot before growing the table, so a freed number can come back for a new
// context. Returns -1 when memory runs out.
int st_context_new(void)
{
    std::lock_guard<std::mutex> lock(table_mutex);
    for (size_t i = 0; i < table.size(); i++) {
        if (!table[i]->used) {
            table[i]->used = true;
            table[i]->error.clear();
            return (int)i + 1;
        }
    }
    auto c = std::unique_ptr<context>(new (std::nothrow) context);
    if (!c)
        return -1;
    c->used = true;
    // push_back can throw when the table grows, and no exception may leave through the C
    // interface.
    try {
        table.push_back(std::move(c));
    } catch (...) {
        return -1;
    }
    return (int)table.size();
}

void st_context_free(int ctx)
{
    context *c = find(ctx);
    if (c == nullptr)
        return;
    if (c->out)
        c->out->abandon(); // never closed: not a complete file
    close_all(c);
    c->error.clear();
    // Locked only now because find takes the same mutex, which is not recursive. The slot is given
    // up last, so st_context_new cannot hand it out while it is still being emptied.
    std::lock_guard<std::mutex> lock(table_mutex);
    c->used = false;
}

int st_open_input(int ctx, int format, const char *path)
{
    context *c = find(ctx);
    if (c == nullptr)
        return -1;
    close_all(c);
    if (path == nullptr) {
        c->error = "No file name";
        return -1;
    }
    std::unique_ptr<st::input> in = st::make_input(format);
    if (!in) {
        not_available(c, format, false);
        return -1;
    }
    // The reader stays local until it has opened, so a failure leaves the context without an
    // input.
    if (in->open(path) != 0) {
        c->error = in->error.empty() ? "The file cannot be read" : in->error;
        return -1;
    }
    c->selected.assign(in->vars.size(), 0);
    c->in = std::move(in);
    // A file without variables still opens and returns 0, with this text as a notice; otherwise
    // any older error is cleared.
    c->error = c->in->vars.empty() ? "The file has no variables" : "";
    return 0;
}

int st_field_count(int ctx)
{
    context *c = find(ctx);
    if (c == nullptr || !c->in)
        return -1;
    return (int)c->in->vars.size();
}

long st_record_count(int ctx)
{
    context *c = find(ctx);
    // A negative count from the reader means the number is not known, and is reported as -1.
    if (c == nullptr || !c->in || c->in->records < 0)
        return -1;
    return c->in->records;
}

// The pointer leads into the context's own string, so copy the text before another call on the
// context changes it.
const char *st_error_text(int ctx)
{
    context *c = find(ctx);
    return c == nullptr ? "" : c->error.c_str();
}

const char *st_field_name(int ctx, int var)
{
    context *c = find(ctx);
    if (c == nullptr || !input_var(c, var))
        return nullptr;
    return c->in->vars[(size_t)var].name.c_str();
}

int st_field_type(int ctx, int var)
{
    context *c = find(ctx);
    if (c == nullptr || !input_var(c, var))
        return 0;
    return c->in->vars[(size_t)var].kind;
}

int st_field_labelled(int ctx, int var)
{
    context *c = find(ctx);
    if (c == nullptr || !input_var(c, var))
        return 0;
    return c->in->vars[(size_t)var].labelled ? 1 : 0;
}

int st_field_measure(int ctx, int var)
{
    context *c = find(ctx);
    if (c == nullptr || !input_var(c, var))
        return ST_MEASURE_UNKNOWN;
    return c->in->vars[(size_t)var].measure;
}

int st_weight_field(int ctx)
{
    context *c = find(ctx);
    if (c == nullptr || c->in == nullptr || !input_var(c, c->in->weight))
        return -1;
    return c->in->weight;
}

// Turns a value's text into its number for a labelled variable: first through the label table,
// then as a plain number. Returns 1 when code was set, otherwise 0.
int st_field_code(int ctx, int var, const char *value, double *code)
{
    context *c = find(ctx);
    if (c == nullptr || !input_var(c, var) || value == nullptr || code == nullptr)
        return 0;
    const st::var &v = c->in->vars[(size_t)var];
    if (!v.labelled)
        return 0;
    auto it = v.codes.find(value);
    if (it != v.codes.end()) {
        *code = it->second;
        return 1;
    }
    char *end = nullptr;
    double x = strtod(value, &end);
    // The whole text must be a number: "12" passes, "12x" and an empty text do not.
    if (end == value || *end != '\0' || std::isnan(x))
        return 0;
    *code = x;
    return 1;
}

int st_select_field(int ctx, int var, int on)
{
    context *c = find(ctx);
    if (c == nullptr || !input_var(c, var) || c->reading)
        return -1;
    c->selected[(size_t)var] = on ? 1 : 0;
    return 0;
}

int st_begin_read(int ctx)
{
    context *c = find(ctx);
    if (c == nullptr || !c->in)
        return -1;
    // A second call succeeds without starting over. Once reading is set, st_select_field refuses
    // changes.
    if (c->reading)
        return 0;
    if (c->in->begin() != 0) {
        c->error = c->in->error;
        return -1;
    }
    c->reading = true;
    return 0;
}

int st_read_record(int ctx)
{
    context *c = find(ctx);
    if (c == nullptr || !c->in || !c->reading)
        return -1;
    int rc = c->in->read();
    if (rc < 0)
        c->error = c->in->error.empty() ? "The file cannot be read" : c->in->error;
    return rc;
}

// Returns 0 with a value, 1 when the variable is not selected or its cell is empty, and -1 without
// a current row. The kind is stored for result 1 too, but value is left untouched. What value
// receives is a pointer to the reader's data, not a copy.
int st_get_value(int ctx, int var, const void **value, int *kind)
{
    context *c = find(ctx);
    if (c == nullptr || !input_var(c, var) || c->in->row == nullptr)
        return -1;
    int k = c->in->vars[(size_t)var].kind;
    if (kind != nullptr)
        *kind = k;
    const st::cell &cell = c->in->row[var];
    if (!c->selected[(size_t)var] || !cell.has)
        return 1;
    if (value != nullptr)
        *value = k == ST_ITYPE_STRING ? static_cast<const void *>(cell.text) : static_cast<const void *>(&cell.num);
    return 0;
}

void st_date_parts(double date, int *month, int *day, int *year)
{
    long y = 1899;
    int m = 12, d = 30;
    // The bound keeps the conversion to long and the sums after it in range. NaN, infinities and
    // larger values come out as 30 December 1899, the same as day 0.
    if (std::isfinite(date) && std::fabs(date) < 1e9)
        st::ymd_from_days((long)std::floor(date), &y, &m, &d);
    if (month != nullptr)
        *month = m;
    if (day != nullptr)
        *day = d;
    // The year is given relative to 1900, so 1899 is -1.
    if (year != nullptr)
        *year = (int)(y - 1900);
}

int st_define_output(int ctx, int nvars)
{
    context *c = find(ctx);
    if (c == nullptr || c->out || nvars <= 0)
        return -1;
    close_all(c);
    try {
        c->out_vars.assign((size_t)nvars, st::out_var{});
        c->out_row.assign((size_t)nvars, st::out_cell{});
    } catch (...) {
        c->error = "Out of memory";
        return -1;
    }
    c->defined = true;
    return 0;
}

int st_define_field(int ctx, int var, const char *name, int kind, int width, int decimals)
{
    context *c = find(ctx);
    if (c == nullptr || !output_var(c, var) || c->out)
        return -1;
    if (kind != ST_ITYPE_NUMBER && kind != ST_ITYPE_STRING && kind != ST_ITYPE_DATE) {
        c->error = "Unknown variable kind";
        return -1;
    }
    if (width < 0 || width > 255) {
        c->error = "A variable is wider than 255";
        return -1;
    }
    st::out_var &v = c->out_vars[(size_t)var];
    v.name = name != nullptr ? name : "";
    v.kind = kind;
    v.width = width;
    v.decimals = decimals;
    return 0;
}

int st_open_output(int ctx, int format, const char *path)
{
    context *c = find(ctx);
    if (c == nullptr || !c->defined || c->out)
        return -1;
    for (const st::out_var &v : c->out_vars) {
        // Kind 0 is never accepted by st_define_field, so it marks a field that was not described.
        if (v.kind == 0) {
            c->error = "A variable is not defined";
            return -1;
        }
    }
    std::unique_ptr<st::output> out = st::make_output(format);
    if (!out) {
        not_available(c, format, true);
        return -1;
    }
    // On failure the definition stays, so the caller can try again with another path.
    if (path == nullptr || out->open(path, c->out_vars) != 0) {
        c->error = path == nullptr ? "No file name" : out->error;
        return -1;
    }
    c->out = std::move(out);
    return 0;
}

void st_set_text(int ctx, int var, const char *text)
{
    context *c = find(ctx);
    if (c == nullptr || !output_var(c, var))
        return;
    st::out_cell &cell = c->out_row[(size_t)var];
    cell.has = true;
    // A null text is stored as an empty string that is present, not as a missing value.
    cell.text = text != nullptr ? text : "";
}

void st_set_missing(int ctx, int var)
{
    context *c = find(ctx);
    if (c == nullptr || !output_var(c, var))
        return;
    c->out_row[(size_t)var].has = false;
}

void st_set_number(int ctx, int var, const double *value)
{
    context *c = find(ctx);
    if (c == nullptr || !output_var(c, var) || value == nullptr)
        return;
    st::out_cell &cell = c->out_row[(size_t)var];
    // NaN and infinities are written as missing.
    cell.has = std::isfinite(*value);
    cell.num = *value;
}

int st_write_record(int ctx)
{
    context *c = find(ctx);
    if (c == nullptr || !c->out)
        return -1;
    if (c->out_failed)
        return -1;
    int rc = c->out->write(c->out_row);
    // Emptied after failed writes as well. A field not set again before the next record is missing
    // there, and does not repeat its old value; num may stay, since has guards it.
    for (st::out_cell &cell : c->out_row) {
        cell.has = false;
        cell.text.clear();
    }
    if (rc != 0) {
        c->error = c->out->error;
        c->out_failed = true;
        return -1;
    }
    return 0;
}

int st_close(int ctx)
{
    context *c = find(ctx);
    if (c == nullptr)
        return -1;
    int rc = 0;
    if (c->out) {
        if (c->out_failed) {
            // The output stops short: it must not stand as a complete file.
            c->out->abandon();
            // The error text was already stored by the write that failed.
            rc = -1;
        } else if (c->out->close() != 0) {
            c->error = c->out->error;
            rc = -1;
        }
    }
    close_all(c);
    return rc;
}

} // extern "C"
