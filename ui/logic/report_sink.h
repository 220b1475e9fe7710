// report_sink: where the program's text reports go (the text window in the
// program, a string in tests) and the shared pieces of the report writers:
// "C"-locale number texts, the shortest text of a real that reads back as
// the same double, the catalogue texts the writers are given, and quoting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct text_sink {
    virtual ~text_sink() = default;
    virtual void write(const char *text, size_t length) = 0;
};

// Formats into the sink (any length), always with the "C" locale's numbers.
int sink_printf(text_sink &out, const char *format, ...) __attribute__((format(printf, 2, 3)));
void sink_puts(text_sink &out, const std::string &text);

struct string_sink : text_sink {
    std::string text;
    void write(const char *s, size_t n) override { text.append(s, n); }
};

// Texts of the program's message catalogue by id ("" when missing).
typedef const char *(*report_msg_fn)(uint32_t id);

// The shortest decimal text of x that reads back as x ("C" locale).
std::string real_text(double x);
// text between quote characters q, each q inside doubled.
std::string quote_doubled(const std::string &text, char q);
// A name made of letters, digits and '_' only (others become '_'), not
// starting with a digit when lead_letter is set ("_" in front).
std::string plain_name(const std::string &text, bool lead_letter);

// Makes the "C" locale's numbers current for this thread while it lives.
class c_numbers {
public:
    c_numbers();
    ~c_numbers();
    c_numbers(const c_numbers &) = delete;
    c_numbers &operator=(const c_numbers &) = delete;

private:
    void *old_;
};
