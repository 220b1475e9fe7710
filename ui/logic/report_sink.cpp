/*
 * Formats report text into a text_sink and builds the number, quoted and name texts the report
 * writers need. sink_printf holds a c_numbers guard while it runs, so the decimal point does not
 * follow the user's locale; the guard switches only the calling thread and puts the earlier locale
 * back when destroyed. Short text is formatted once on the stack, longer text a second time into a
 * buffer of the measured size.
 */
#include "report_sink.h"

#include <cctype>
#include <charconv>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>
#include <vector>

namespace {

locale_t c_locale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
    return loc;
}

} // namespace

c_numbers::c_numbers() : old_(nullptr)
{
    locale_t c = c_locale();
    if (c)
        old_ = uselocale(c);
}

c_numbers::~c_numbers()
{
    if (old_)
        uselocale(static_cast<locale_t>(old_));
}

int sink_printf(text_sink &out, const char *format, ...)
{
    c_numbers guard;
    char small[512];
    va_list ap;
    va_start(ap, format);
    va_list again;
    // The first vsnprintf uses up ap, so the second pass needs its own copy, ended on both return
    // paths.
    va_copy(again, ap);
    int n = vsnprintf(small, sizeof small, format, ap);
    va_end(ap);
    if (n < 0) {
        va_end(again);
        return n;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        out.write(small, static_cast<size_t>(n));
    } else {
        std::vector<char> big(static_cast<size_t>(n) + 1);
        vsnprintf(big.data(), big.size(), format, again);
        out.write(big.data(), static_cast<size_t>(n));
    }
    va_end(again);
    return n;
}

void sink_puts(text_sink &out, const std::string &text)
{
    out.write(text.data(), text.size());
}

std::string real_text(double x)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, x);
    if (r.ec != std::errc())
        return "0";
    return std::string(buf, r.ptr);
}

std::string quote_doubled(const std::string &text, char q)
{
    std::string out(1, q);
    for (char c : text) {
        out += c;
        if (c == q)
            out += q;
    }
    out += q;
    return out;
}

std::string plain_name(const std::string &text, bool lead_letter)
{
    std::string out;
    // Works byte by byte: a two-byte UTF-8 letter becomes two underscores.
    for (unsigned char c : text)
        out += (std::isalnum(c) && c < 0x80) || c == '_' ? static_cast<char>(c) : '_';
    if (out.empty() || (lead_letter && out[0] >= '0' && out[0] <= '9'))
        out.insert(out.begin(), '_');
    return out;
}
