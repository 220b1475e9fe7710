// st_readstat: SPSS .sav, Stata .dta, SAS sas7bdat and SAS transport (XPORT)
// files read through ReadStat.
//
// ReadStat parses a whole file in one call and pushes variables and values
// to handlers. The parse runs on a thread of the input; its value handler
// fills blocks of observation slots, and the reader takes them one block at
// a time. At most READY filled blocks wait for the reader, so memory holds
// a fixed number of observations whatever the size of the file (a block
// rather than a single slot keeps the thread handshake off the per-row
// path). Closing early tells the parse to stop and waits for the thread.
//
// open() waits until the variables are known: the first value arrives, or
// the parse ends (a file without observations, or a failure).
//
// SPSS files: ReadStat refuses some code pages it could read (819, the
// number PSPP gives Latin-1). The dictionary is walked here first to find
// the file's encoding (record 7.20, else the code page of record 7.3), and
// its iconv name is handed to ReadStat.
//
// SPSS and Stata files: a numeric variable with value labels is a text
// variable of the kit. Its values come as their labels, a value without a
// label as the text of its number; missing values stay missing. SPSS
// keeps its labels before the variables and the data, so the reading parse
// collects them on its way; Stata keeps them after the data, so there they
// are collected by a parse of their own before the reading one starts.
//
// No C++ exception may cross ReadStat's C frames: a handler that runs out
// of memory stops the parse with a message of its own.
#include <readstat.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "st_impl.h"
#include "statkit.h"

#include "bytes.h"

namespace st {
namespace {

enum { READY = 2, BLOCK_CELLS = 16384 };

// How a numeric variable's values become kit dates.
enum { EPOCH_NONE = 0, EPOCH_1960_DAYS = 1, EPOCH_1582_SECONDS = 2 };

// Days from 30 Dec 1899 to 1 Jan 1960, and from 14 Oct 1582 to 30 Dec 1899.
const double DAYS_1960 = 21916.0;
const double DAYS_1582 = 115859.0;

// The format name without its width, decimals and trailing dot, upper case.
std::string format_stem(const char *format)
{
    std::string s;
    if (format == nullptr)
        return s;
    for (const char *p = format; *p != '\0'; p++) {
        char ch = *p;
        if ((ch >= '0' && ch <= '9') || ch == '.')
            break;
        s += (char)(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    }
    return s;
}

int date_epoch(int format, const char *fmt)
{
    if (fmt == nullptr || fmt[0] == '\0')
        return EPOCH_NONE;
    if (format == ST_FORMAT_STATA) {
        // %td... (and the older %d...) are daily dates.
        const char *p = fmt[0] == '%' ? fmt + 1 : fmt;
        if (*p == '-')
            p++;
        if (strncmp(p, "td", 2) == 0 || (p[0] == 'd' && (p[1] == '\0' || !(p[1] >= '0' && p[1] <= '9'))))
            return EPOCH_1960_DAYS;
        return EPOCH_NONE;
    }
    std::string stem = format_stem(fmt);
    if (format == ST_FORMAT_SPSS) {
        static const char *const spss[] = {"DATE", "ADATE", "EDATE", "JDATE", "SDATE", "QYR", "MOYR", "WKYR"};
        for (const char *name : spss)
            if (stem == name)
                return EPOCH_1582_SECONDS;
        return EPOCH_NONE;
    }
    static const char *const sas[] = {"DATE", "DDMMYY", "DDMMYYB", "DDMMYYC", "DDMMYYD", "DDMMYYN",
                                      "DDMMYYP", "DDMMYYS", "MMDDYY", "MMDDYYB", "MMDDYYC", "MMDDYYD",
                                      "MMDDYYN", "MMDDYYP", "MMDDYYS", "YYMMDD", "YYMMDDB", "YYMMDDC",
                                      "YYMMDDD", "YYMMDDN", "YYMMDDP", "YYMMDDS", "WEEKDATE", "WEEKDATX",
                                      "WORDDATE", "WORDDATX", "MONYY", "YYMON", "MMYY", "YYMM", "YYQ",
                                      "JULIAN", "E8601DA", "B8601DA", "EURDFDD", "EURDFDE", "NLDATE"};
    for (const char *name : sas)
        if (stem == name)
            return EPOCH_1960_DAYS;
    return EPOCH_NONE;
}

// --- SPSS dictionary walk for the encoding -------------------------------

struct sav_walk {
    FILE *fp = nullptr;
    bool swap = false;
    bool ok = true;
    int32_t i32()
    {
        unsigned char b[4];
        if (fread(b, 1, 4, fp) != 4) {
            ok = false;
            return 0;
        }
        return (int32_t)(swap ? be32(b) : le32(b));
    }
    void skip(long n)
    {
        if (n < 0 || fseek(fp, n, SEEK_CUR) != 0)
            ok = false;
    }
};

std::string code_page_name(int32_t cp)
{
    char buf[32];
    if (cp == 819 || cp == 28591)
        return "ISO-8859-1";
    if (cp >= 28592 && cp <= 28599) {
        snprintf(buf, sizeof buf, "ISO-8859-%d", (int)(cp - 28590));
        return buf;
    }
    if (cp == 28605)
        return "ISO-8859-15";
    if (cp == 65001)
        return "UTF-8";
    if (cp == 20127 || cp == 367)
        return "ASCII";
    if (cp >= 1250 && cp <= 1258) {
        snprintf(buf, sizeof buf, "WINDOWS-%d", (int)cp);
        return buf;
    }
    if (cp == 932)
        return "SHIFT_JIS";
    if (cp == 936)
        return "GBK";
    if (cp == 950)
        return "BIG5";
    if ((cp >= 437 && cp <= 874) || cp == 949) {
        snprintf(buf, sizeof buf, "CP%d", (int)cp);
        return buf;
    }
    return "";
}

// The iconv name of a .sav file's encoding, "" when it gives none.
std::string sav_encoding(const std::string &path)
{
    sav_walk w;
    w.fp = fopen(path.c_str(), "rb");
    if (w.fp == nullptr)
        return "";
    std::string named, from_code;
    unsigned char head[176];
    if (fread(head, 1, sizeof head, w.fp) == sizeof head && memcmp(head, "$FL", 3) == 0) {
        int32_t layout = (int32_t)(head[64] | head[65] << 8 | head[66] << 16 | (uint32_t)head[67] << 24);
        w.swap = !(layout == 2 || layout == 3);
        for (int guard = 0; guard < 1000000 && w.ok; guard++) {
            int32_t type = w.i32();
            if (!w.ok || type == 999)
                break;
            if (type == 2) {
                w.i32(); // width
                int32_t has_label = w.i32();
                int32_t missing = w.i32();
                w.skip(16); // print, write, name
                if (has_label == 1) {
                    int32_t len = w.i32();
                    w.skip((len + 3) / 4 * 4);
                }
                w.skip(8L * (missing < 0 ? -(long)missing : missing));
            } else if (type == 3) {
                int32_t n = w.i32();
                for (int32_t k = 0; k < n && w.ok; k++) {
                    w.skip(8);
                    int len = fgetc(w.fp);
                    if (len < 0)
                        w.ok = false;
                    w.skip((len + 1 + 7) / 8 * 8 - 1);
                }
            } else if (type == 4) {
                int32_t n = w.i32();
                w.skip(4L * n);
            } else if (type == 6) {
                int32_t n = w.i32();
                w.skip(80L * n);
            } else if (type == 7) {
                int32_t sub = w.i32();
                int32_t size = w.i32();
                int32_t count = w.i32();
                long bytes = (long)size * count;
                if (!w.ok || size < 0 || count < 0 || bytes > (1L << 30))
                    break;
                if (sub == 3 && size == 4 && count == 8) {
                    for (int k = 0; k < 7; k++)
                        w.i32();
                    int32_t cp = w.i32();
                    if (w.ok)
                        from_code = code_page_name(cp);
                } else if (sub == 20 && bytes > 0 && bytes < 64) {
                    char name[64] = {};
                    if (fread(name, 1, (size_t)bytes, w.fp) != (size_t)bytes)
                        w.ok = false;
                    named = name;
                } else {
                    w.skip(bytes);
                }
            } else {
                break;
            }
        }
    }
    fclose(w.fp);
    return !named.empty() ? named : from_code;
}

// --- The parse thread and its blocks --------------------------------------

struct slot {
    uint8_t has;
    double num;
    uint32_t off, len; // text in the block's arena
};

struct block {
    std::vector<slot> slots;
    std::string arena;
    size_t rows = 0;
};

class readstat_input : public input {
public:
    explicit readstat_input(int format) : format_(format) {}
    ~readstat_input() override { stop(); }

    int open(const std::string &path) override;
    int read() override;

private:
    using label_set = std::map<double, std::string>;
    struct var_info {
        int epoch = EPOCH_NONE;
        bool text = false;
        std::vector<std::string> missing_texts; // declared missing texts, without padding blanks
        const label_set *labels = nullptr;       // a labelled number: its labels
    };

    void run();
    void stop();
    // The labels of numbers of a Stata file, by label set; -1 with error
    // set when the file cannot be parsed.
    int read_labels();
    readstat_error_t parse(readstat_parser_t *parser);
    // Parse side.
    int on_metadata(readstat_metadata_t *m);
    int on_variable(int index, readstat_variable_t *v, const char *labels);
    int on_value(int obs, readstat_variable_t *v, readstat_value_t value);
    bool publish(); // false when told to stop
    void keep_text(slot &s, const char *text); // the value of s, in the block being filled
    void header_done();

    // Runs a handler; one that runs out of memory fails the parse. The
    // library does not stop on every handler's word (an SPSS value label
    // is one), so each later handler stops it as well.
    template <class F> static int guarded(void *ctx, F &&handler)
    {
        auto *self = static_cast<readstat_input *>(ctx);
        if (self->out_of_memory_)
            return READSTAT_HANDLER_ABORT;
        try {
            return handler();
        } catch (...) {
            self->out_of_memory_ = true;
            try {
                self->keep_error("Not enough memory to read the file");
            } catch (...) {
                // The library's own text of the failure tells it then.
            }
            return READSTAT_HANDLER_ABORT;
        }
    }
    static int metadata_cb(readstat_metadata_t *m, void *ctx)
    {
        return guarded(ctx, [&] { return static_cast<readstat_input *>(ctx)->on_metadata(m); });
    }
    static int variable_cb(int index, readstat_variable_t *v, const char *labels, void *ctx)
    {
        return guarded(ctx, [&] { return static_cast<readstat_input *>(ctx)->on_variable(index, v, labels); });
    }
    static int value_label_cb(const char *set, readstat_value_t value, const char *label, void *ctx)
    {
        return guarded(ctx, [&] {
            auto *self = static_cast<readstat_input *>(ctx);
            readstat_type_t type = readstat_value_type(value);
            if (set != nullptr && label != nullptr && type != READSTAT_TYPE_STRING &&
                type != READSTAT_TYPE_STRING_REF && !readstat_value_is_tagged_missing(value))
                self->labels_[self->label_name(set)].emplace(readstat_double_value(value), label);
            return (int)READSTAT_HANDLER_OK;
        });
    }
    static int fweight_cb(readstat_variable_t *v, void *ctx)
    {
        return guarded(ctx, [&] {
            static_cast<readstat_input *>(ctx)->weight = readstat_variable_get_index(v);
            return (int)READSTAT_HANDLER_OK;
        });
    }
    static int value_cb(int obs, readstat_variable_t *v, readstat_value_t value, void *ctx)
    {
        return guarded(ctx, [&] { return static_cast<readstat_input *>(ctx)->on_value(obs, v, value); });
    }
    static void error_cb(const char *text, void *ctx)
    {
        try {
            static_cast<readstat_input *>(ctx)->keep_error(text != nullptr ? text : "");
        } catch (...) {
            // The library's own text of the failure tells it then.
        }
    }
    // The first error of the parse, without its closing line end or blanks.
    void keep_error(const char *text)
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (parse_error_.empty()) {
            parse_error_ = text;
            while (!parse_error_.empty() && (parse_error_.back() == '\n' || parse_error_.back() == ' '))
                parse_error_.pop_back();
        }
    }

    int format_;
    std::string path_;
    std::string encoding_;
    std::thread thread_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool header_ready_ = false;
    bool done_ = false;
    bool cancel_ = false;
    readstat_error_t result_ = READSTAT_OK;
    std::string parse_error_;
    bool out_of_memory_ = false; // parse side: a handler ran out of memory
    std::vector<var_info> info_;
    std::map<std::string, label_set> labels_; // by label set name
    // The bytes the library keeps a label set's name in: a Stata file
    // fills a name of the full width without a terminating NUL, so a name
    // is read by its length within them (set once the file's version is
    // known; until then the narrowest, that of the oldest layout).
    size_t name_room_ = 9;
    std::string label_name(const char *name) const { return std::string(name, strnlen(name, name_room_)); }
    std::deque<std::unique_ptr<block>> ready_;
    std::vector<std::unique_ptr<block>> spare_;
    // Parse side only.
    std::unique_ptr<block> filling_;
    long current_obs_ = -1;
    size_t rows_per_block_ = 1;
    // Reader side only.
    std::unique_ptr<block> reading_;
    size_t next_row_ = 0;
    std::vector<cell> cells_;
};

int readstat_input::open(const std::string &path)
{
    path_ = path;
    FILE *probe = fopen(path.c_str(), "rb");
    if (probe == nullptr) {
        error = "The file cannot be opened: " + std::string(strerror(errno));
        return -1;
    }
    fclose(probe);
    if (format_ == ST_FORMAT_SPSS)
        encoding_ = sav_encoding(path);
    if (format_ == ST_FORMAT_STATA && read_labels() != 0)
        return -1;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (...) {
        error = "The reader cannot be started";
        return -1;
    }
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return header_ready_ || done_; });
    if (done_ && result_ != READSTAT_OK) {
        error = !parse_error_.empty() ? parse_error_ : readstat_error_message(result_);
        lock.unlock();
        stop();
        return -1;
    }
    cells_.assign(vars.size(), cell{});
    return 0;
}

// Parses the file with the handlers set on the parser, in the file's
// encoding, and frees the parser.
readstat_error_t readstat_input::parse(readstat_parser_t *parser)
{
    readstat_error_t rc;
    readstat_set_error_handler(parser, error_cb);
    if (!encoding_.empty())
        readstat_set_file_character_encoding(parser, encoding_.c_str());
    switch (format_) {
    case ST_FORMAT_SPSS:
        rc = readstat_parse_sav(parser, path_.c_str(), this);
        break;
    case ST_FORMAT_STATA:
        rc = readstat_parse_dta(parser, path_.c_str(), this);
        break;
    case ST_FORMAT_SAS:
        rc = readstat_parse_sas7bdat(parser, path_.c_str(), this);
        break;
    default:
        rc = readstat_parse_xport(parser, path_.c_str(), this);
        break;
    }
    readstat_parser_free(parser);
    return out_of_memory_ ? READSTAT_ERROR_MALLOC : rc;
}

int readstat_input::read_labels()
{
    readstat_parser_t *parser = readstat_parser_init();
    if (parser == nullptr) {
        error = readstat_error_message(READSTAT_ERROR_MALLOC);
        return -1;
    }
    readstat_set_metadata_handler(parser, metadata_cb);
    readstat_set_value_label_handler(parser, value_label_cb);
    readstat_error_t rc = parse(parser);
    if (rc != READSTAT_OK) {
        error = !parse_error_.empty() ? parse_error_ : readstat_error_message(rc);
        return -1;
    }
    return 0;
}

void readstat_input::run()
{
    readstat_parser_t *parser = readstat_parser_init();
    readstat_error_t rc = READSTAT_ERROR_MALLOC;
    if (parser != nullptr) {
        readstat_set_metadata_handler(parser, metadata_cb);
        readstat_set_variable_handler(parser, variable_cb);
        readstat_set_value_handler(parser, value_cb);
        readstat_set_fweight_handler(parser, fweight_cb);
        if (format_ == ST_FORMAT_SPSS)
            readstat_set_value_label_handler(parser, value_label_cb);
        rc = parse(parser);
    }
    bool ok = rc == READSTAT_OK;
    if (ok && filling_ && filling_->rows > 0)
        ok = publish();
    std::lock_guard<std::mutex> lock(mu_);
    if (!ok && rc == READSTAT_OK && cancel_)
        rc = READSTAT_ERROR_USER_ABORT;
    result_ = rc;
    done_ = true;
    cv_.notify_all();
}

void readstat_input::stop()
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        cancel_ = true;
        cv_.notify_all();
    }
    if (thread_.joinable())
        thread_.join();
}

int readstat_input::on_metadata(readstat_metadata_t *m)
{
    // Stata's label names: 8 characters (9 bytes) before format 108, 32
    // (33) before 118, then 128 (129). SPSS names are the library's own.
    if (format_ == ST_FORMAT_STATA) {
        const long version = readstat_get_file_format_version(m);
        name_room_ = version < 108 ? 9 : version < 118 ? 33 : 129;
    } else {
        name_room_ = SIZE_MAX;
    }
    int n = readstat_get_row_count(m);
    records = n >= 0 ? n : -1;
    return READSTAT_HANDLER_OK;
}

namespace {

// A text without the blanks that pad it to its width.
std::string trimmed(const char *t)
{
    std::string s = t;
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

} // namespace

int readstat_input::on_variable(int index, readstat_variable_t *v, const char *labels)
{
    if (index < 0 || (size_t)index != vars.size())
        return READSTAT_HANDLER_ABORT;
    var out;
    const char *name = readstat_variable_get_name(v);
    out.name = name != nullptr ? name : "";
    switch (readstat_variable_get_measure(v)) {
    case READSTAT_MEASURE_NOMINAL:
        out.measure = ST_MEASURE_NOMINAL;
        break;
    case READSTAT_MEASURE_ORDINAL:
        out.measure = ST_MEASURE_ORDINAL;
        break;
    case READSTAT_MEASURE_SCALE:
        out.measure = ST_MEASURE_SCALE;
        break;
    default:
        break;
    }
    var_info vi;
    if (readstat_variable_get_type_class(v) == READSTAT_TYPE_CLASS_STRING) {
        out.kind = ST_ITYPE_STRING;
        vi.text = true;
        // The library applies the declared missing values of numbers only.
        for (int i = 0; i < readstat_variable_get_missing_ranges_count(v); i++) {
            readstat_value_t m = readstat_variable_get_missing_range_lo(v, i);
            const char *t = readstat_value_type(m) == READSTAT_TYPE_STRING ? readstat_string_value(m) : nullptr;
            if (t != nullptr)
                vi.missing_texts.push_back(trimmed(t));
        }
    } else {
        vi.epoch = date_epoch(format_, readstat_variable_get_format(v));
        out.kind = vi.epoch != EPOCH_NONE ? ST_ITYPE_DATE : ST_ITYPE_NUMBER;
        auto set = labels != nullptr && vi.epoch == EPOCH_NONE ? labels_.find(label_name(labels)) : labels_.end();
        if (set != labels_.end() && !set->second.empty()) {
            out.kind = ST_ITYPE_STRING;
            out.labelled = true;
            vi.text = true;
            vi.labels = &set->second;
            for (const auto &[code, label] : set->second)
                out.codes.emplace(label, code); // in ascending codes: the first stays
        }
    }
    vars.push_back(std::move(out));
    info_.push_back(vi);
    return READSTAT_HANDLER_OK;
}

void readstat_input::header_done()
{
    std::lock_guard<std::mutex> lock(mu_);
    header_ready_ = true;
    cv_.notify_all();
}

bool readstat_input::publish()
{
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return cancel_ || ready_.size() < READY; });
    if (cancel_)
        return false;
    ready_.push_back(std::move(filling_));
    cv_.notify_all();
    return true;
}

void readstat_input::keep_text(slot &s, const char *text)
{
    size_t len = strlen(text);
    s.off = (uint32_t)filling_->arena.size();
    s.len = (uint32_t)len;
    filling_->arena.append(text, len + 1);
    s.has = 1;
}

int readstat_input::on_value(int obs, readstat_variable_t *v, readstat_value_t value)
{
    int index = readstat_variable_get_index(v);
    size_t nv = vars.size();
    if (index < 0 || (size_t)index >= nv)
        return READSTAT_HANDLER_ABORT;
    if (obs != current_obs_) {
        if (current_obs_ < 0) {
            rows_per_block_ = BLOCK_CELLS / nv > 0 ? BLOCK_CELLS / nv : 1;
            header_done();
        }
        if (filling_ && filling_->rows == rows_per_block_ && !publish())
            return READSTAT_HANDLER_ABORT;
        if (!filling_) {
            {
                std::lock_guard<std::mutex> lock(mu_);
                if (cancel_)
                    return READSTAT_HANDLER_ABORT;
                if (!spare_.empty()) {
                    filling_ = std::move(spare_.back());
                    spare_.pop_back();
                }
            }
            if (!filling_) {
                filling_ = std::make_unique<block>();
                filling_->slots.resize(rows_per_block_ * nv);
            }
            filling_->rows = 0;
            filling_->arena.clear();
        }
        slot *row = filling_->slots.data() + filling_->rows * nv;
        for (size_t k = 0; k < nv; k++)
            row[k].has = 0;
        filling_->rows++;
        current_obs_ = obs;
    }
    slot &s = filling_->slots[(filling_->rows - 1) * nv + (size_t)index];
    if (readstat_value_is_missing(value, v))
        return READSTAT_HANDLER_OK;
    const var_info &vi = info_[(size_t)index];
    if (vi.labels != nullptr) {
        double x = readstat_double_value(value);
        if (!std::isfinite(x))
            return READSTAT_HANDLER_OK;
        auto label = vi.labels->find(x);
        char number[32];
        const char *text = number;
        if (label != vi.labels->end() && !label->second.empty())
            text = label->second.c_str();
        else
            snprintf(number, sizeof number, "%.15g", x);
        keep_text(s, text);
        return READSTAT_HANDLER_OK;
    }
    if (vi.text) {
        const char *text = readstat_string_value(value);
        if (text == nullptr)
            return READSTAT_HANDLER_OK;
        if (!vi.missing_texts.empty()) {
            const std::string t = trimmed(text);
            for (const std::string &m : vi.missing_texts)
                if (t == m)
                    return READSTAT_HANDLER_OK;
        }
        keep_text(s, text);
        return READSTAT_HANDLER_OK;
    }
    double x = readstat_double_value(value);
    if (!std::isfinite(x))
        return READSTAT_HANDLER_OK;
    if (vi.epoch == EPOCH_1960_DAYS)
        x += DAYS_1960;
    else if (vi.epoch == EPOCH_1582_SECONDS)
        x = std::floor(x / 86400.0) - DAYS_1582;
    s.num = x;
    s.has = 1;
    return READSTAT_HANDLER_OK;
}

int readstat_input::read()
{
    size_t nv = vars.size();
    if (!reading_ || next_row_ >= reading_->rows) {
        std::unique_lock<std::mutex> lock(mu_);
        if (reading_) {
            spare_.push_back(std::move(reading_));
            reading_.reset();
        }
        cv_.wait(lock, [this] { return !ready_.empty() || done_; });
        if (ready_.empty()) {
            if (result_ != READSTAT_OK) {
                error = !parse_error_.empty() ? parse_error_ : readstat_error_message(result_);
                return -1;
            }
            row = nullptr;
            return 1;
        }
        reading_ = std::move(ready_.front());
        ready_.pop_front();
        cv_.notify_all();
        next_row_ = 0;
    }
    const slot *s = reading_->slots.data() + next_row_ * nv;
    const char *arena = reading_->arena.data();
    for (size_t k = 0; k < nv; k++) {
        cell &c = cells_[k];
        c.has = s[k].has != 0;
        c.num = s[k].num;
        c.text = info_[k].text && c.has ? arena + s[k].off : nullptr;
    }
    next_row_++;
    row = cells_.data();
    return 0;
}

} // namespace

std::unique_ptr<input> make_readstat_input(int format)
{
    return std::make_unique<readstat_input>(format);
}

} // namespace st
