// st_sasout: SAS data sets (sas7bdat) written through ReadStat's writer.
//
// ReadStat needs the number of observations before the first one, so the
// observations go to a spool file (an unnamed temporary file) until close,
// which writes the data set from it one observation at a time. The target
// file is created at open so that a name that cannot be written fails
// there; a failure at close removes it.
//
// Spool record per variable: a tag byte (0 missing, 1 number, 2 text),
// then 8 bytes of the real, or a 16-bit length and the text.
//
// Names are made valid SAS names: letters, digits and "_" (anything else
// becomes "_"), not starting with a digit, at most 32 characters, unique
// regardless of case (a clash takes a number at its end). Texts are cut to
// their variable's width (at a character boundary). Dates are written as
// SAS dates (days since 1 Jan 1960) with the format DATE9.
#include <readstat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "st_impl.h"
#include "statkit.h"

namespace st {
namespace {

const double DAYS_1960 = 21916.0;

std::string upper(const std::string &s)
{
    std::string u = s;
    for (char &ch : u)
        if (ch >= 'a' && ch <= 'z')
            ch = (char)(ch - 32);
    return u;
}

std::string valid_name(const std::string &raw, size_t index, std::set<std::string> &taken)
{
    std::string s;
    for (char ch : raw) {
        bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
        s += ok ? ch : '_';
    }
    if (s.empty())
        s = "VAR" + std::to_string(index + 1);
    if (s[0] >= '0' && s[0] <= '9')
        s = "_" + s;
    if (s.size() > 32)
        s.resize(32);
    std::string name = s;
    for (unsigned k = 2; taken.count(upper(name)) != 0; k++) {
        std::string digits = std::to_string(k);
        name = s.substr(0, s.size() < 32 - digits.size() ? s.size() : 32 - digits.size()) + digits;
    }
    taken.insert(upper(name));
    return name;
}

// The first at most width bytes of text, not cutting a UTF-8 character.
std::string cut_text(const std::string &text, size_t width)
{
    if (text.size() <= width)
        return text;
    size_t n = width;
    while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80)
        n--;
    return text.substr(0, n);
}

class sas_output : public output {
public:
    ~sas_output() override
    {
        if (fp_ != nullptr)
            abandon();
    }

    int open(const std::string &path, const std::vector<out_var> &vars) override
    {
        std::set<std::string> taken;
        for (size_t k = 0; k < vars.size(); k++) {
            out_var v = vars[k];
            v.name = valid_name(v.name, k, taken);
            if (v.width < 1)
                v.width = 1;
            vars_.push_back(v);
        }
        spool_ = tmpfile();
        if (spool_ == nullptr) {
            error = "No temporary file for the observations: " + std::string(strerror(errno));
            return -1;
        }
        fp_ = fopen(path.c_str(), "wb");
        if (fp_ == nullptr) {
            error = "Cannot create " + path + ": " + strerror(errno);
            fclose(spool_);
            spool_ = nullptr;
            return -1;
        }
        path_ = path;
        return 0;
    }

    int write(const std::vector<out_cell> &row) override
    {
        bool ok = true;
        for (size_t k = 0; k < vars_.size() && ok; k++) {
            const out_cell &c = row[k];
            unsigned char tag = !c.has ? 0 : vars_[k].kind == ST_ITYPE_STRING ? 2 : 1;
            ok = fputc(tag, spool_) != EOF;
            if (tag == 1) {
                ok = ok && fwrite(&c.num, 8, 1, spool_) == 1;
            } else if (tag == 2) {
                std::string t = cut_text(c.text, (size_t)vars_[k].width);
                uint16_t n = (uint16_t)t.size();
                ok = ok && fwrite(&n, 2, 1, spool_) == 1 && (n == 0 || fwrite(t.data(), 1, n, spool_) == n);
            }
        }
        if (!ok) {
            error = "The observations cannot be kept: " + std::string(strerror(errno));
            return -1;
        }
        count_++;
        return 0;
    }

    int close() override
    {
        int rc = write_data_set();
        if (fclose(fp_) != 0 && rc == 0) {
            error = "Cannot complete " + path_ + ": " + strerror(errno);
            rc = -1;
        }
        fp_ = nullptr;
        fclose(spool_);
        spool_ = nullptr;
        if (rc != 0)
            remove(path_.c_str());
        return rc;
    }

    void abandon() override
    {
        if (fp_ != nullptr) {
            fclose(fp_);
            fp_ = nullptr;
            remove(path_.c_str());
        }
        if (spool_ != nullptr) {
            fclose(spool_);
            spool_ = nullptr;
        }
    }

private:
    static ssize_t write_bytes(const void *bytes, size_t len, void *ctx)
    {
        FILE *fp = static_cast<sas_output *>(ctx)->fp_;
        return fwrite(bytes, 1, len, fp) == len ? (ssize_t)len : -1;
    }

    static void writer_error(const char *text, void *ctx)
    {
        auto *self = static_cast<sas_output *>(ctx);
        if (self->error.empty() && text != nullptr)
            self->error = text;
    }

    int fail(readstat_error_t rc)
    {
        if (error.empty())
            error = std::string("The SAS data set cannot be written: ") + readstat_error_message(rc);
        return -1;
    }

    int write_data_set()
    {
        readstat_writer_t *w = readstat_writer_init();
        if (w == nullptr) {
            error = "Out of memory";
            return -1;
        }
        readstat_set_data_writer(w, write_bytes);
        readstat_writer_set_error_handler(w, writer_error);
        std::vector<readstat_variable_t *> rv;
        for (const out_var &v : vars_) {
            bool text = v.kind == ST_ITYPE_STRING;
            readstat_variable_t *x = readstat_add_variable(w, v.name.c_str(), text ? READSTAT_TYPE_STRING : READSTAT_TYPE_DOUBLE,
                                                           text ? (size_t)v.width : 8);
            if (v.kind == ST_ITYPE_DATE)
                readstat_variable_set_format(x, "DATE9");
            rv.push_back(x);
        }
        readstat_error_t rc = readstat_begin_writing_sas7bdat(w, this, count_);
        if (rc == READSTAT_OK && fseek(spool_, 0, SEEK_SET) != 0)
            rc = READSTAT_ERROR_SEEK;
        std::string text;
        for (long r = 0; r < count_ && rc == READSTAT_OK; r++) {
            rc = readstat_begin_row(w);
            for (size_t k = 0; k < vars_.size() && rc == READSTAT_OK; k++) {
                int tag = fgetc(spool_);
                bool is_text = vars_[k].kind == ST_ITYPE_STRING;
                if (tag == 1) {
                    double x = 0;
                    if (fread(&x, 8, 1, spool_) != 1) {
                        rc = READSTAT_ERROR_READ;
                        break;
                    }
                    if (vars_[k].kind == ST_ITYPE_DATE)
                        x = std::floor(x) - DAYS_1960;
                    rc = readstat_insert_double_value(w, rv[k], x);
                } else if (tag == 2) {
                    uint16_t n = 0;
                    if (fread(&n, 2, 1, spool_) != 1) {
                        rc = READSTAT_ERROR_READ;
                        break;
                    }
                    text.assign(n, '\0');
                    if (n > 0 && fread(&text[0], 1, n, spool_) != n) {
                        rc = READSTAT_ERROR_READ;
                        break;
                    }
                    rc = readstat_insert_string_value(w, rv[k], text.c_str());
                } else if (tag == 0) {
                    rc = is_text ? readstat_insert_string_value(w, rv[k], "") : readstat_insert_missing_value(w, rv[k]);
                } else {
                    rc = READSTAT_ERROR_READ;
                }
            }
            if (rc == READSTAT_OK)
                rc = readstat_end_row(w);
        }
        if (rc == READSTAT_OK)
            rc = readstat_end_writing(w);
        readstat_writer_free(w);
        return rc == READSTAT_OK ? 0 : fail(rc);
    }

    std::vector<out_var> vars_;
    std::string path_;
    FILE *fp_ = nullptr;
    FILE *spool_ = nullptr;
    long count_ = 0;
};

} // namespace

std::unique_ptr<output> make_sas_output()
{
    return std::make_unique<sas_output>();
}

} // namespace st
