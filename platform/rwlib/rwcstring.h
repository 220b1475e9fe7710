/* rwcstring.h - the text string of the container layer.
 *
 * RWCString holds bytes, not characters: it may contain zero bytes, and
 * case operations touch only the ASCII letters. Positions and lengths are
 * size_t; RW_NPOS (rwerr.h) means "no position". Checked accesses raise
 * RWBoundsErr; search functions return RW_NPOS when nothing is found.
 */
#ifndef RWCSTRING_H
#define RWCSTRING_H

#include "rwerr.h"

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

class RWCString {
public:
    enum caseCompare { exact, ignoreCase };
    enum stripType { leading = 1, trailing = 2, both = 3 };

    RWCString() = default;
    RWCString(const char *s) : s_(s ? s : "") {}
    RWCString(const char *s, size_t n) : s_(s ? std::string(s, n) : std::string()) {}
    explicit RWCString(char c) : s_(1, c) {}
    RWCString(char c, size_t n) : s_(n, c) {}
    RWCString(std::string s) : s_(std::move(s)) {}

    /* Zero-terminated contents (the string may hold zero bytes before its
     * end). */
    const char *data() const { return s_.c_str(); }
    size_t length() const { return s_.size(); }
    bool isNull() const { return s_.empty(); }
    const std::string &str() const { return s_; }
    std::string_view view() const { return s_; }

    char &operator()(size_t i) { return s_[i]; }
    char operator()(size_t i) const { return s_[i]; }
    char &operator[](size_t i);
    char operator[](size_t i) const;
    /* The part of length n from start; start and n must lie inside. */
    RWCString operator()(size_t start, size_t n) const;

    RWCString &operator=(const char *s)
    {
        s_ = s ? s : "";
        return *this;
    }
    RWCString &operator+=(const RWCString &s) { return append(s); }
    RWCString &operator+=(const char *s) { return append(s); }
    RWCString &operator+=(char c)
    {
        s_ += c;
        return *this;
    }
    RWCString &append(const RWCString &s)
    {
        s_ += s.s_;
        return *this;
    }
    RWCString &append(const char *s, size_t n)
    {
        s_.append(s, n);
        return *this;
    }
    RWCString &append(char c, size_t n = 1)
    {
        s_.append(n, c);
        return *this;
    }
    RWCString &prepend(const RWCString &s)
    {
        s_.insert(0, s.s_);
        return *this;
    }
    /* Inserts s before position pos (pos up to the length). */
    RWCString &insert(size_t pos, const RWCString &s);
    /* Removes from pos to the end, or n bytes from pos. */
    RWCString &remove(size_t pos);
    RWCString &remove(size_t pos, size_t n);
    /* Replaces n bytes from pos by s. */
    RWCString &replace(size_t pos, size_t n, const RWCString &s);

    /* < 0, 0 or > 0 as this string sorts before, with or after s
     * (bytes as unsigned; ignoreCase folds ASCII letters). */
    int compareTo(const RWCString &s, caseCompare cmp = exact) const;
    int compareTo(const char *s, caseCompare cmp = exact) const
    {
        return compareTo(RWCString(s), cmp);
    }
    /* Position of the first occurrence of pat at or after start. */
    size_t index(const RWCString &pat, size_t start = 0, caseCompare cmp = exact) const;
    bool contains(const RWCString &pat, caseCompare cmp = exact) const
    {
        return index(pat, 0, cmp) != RW_NPOS;
    }
    size_t first(char c) const { return s_.find(c); }
    size_t last(char c) const { return s_.rfind(c); }
    /* Copy without the leading and/or trailing runs of c. */
    RWCString strip(stripType where = trailing, char c = ' ') const;
    void toLower();
    void toUpper();
    unsigned hash() const;

    /* Reads up to the delimiter (dropped) or the end of the input; false
     * when nothing at all could be read. */
    bool readToDelim(std::istream &in, char delim = '\n');
    bool readLine(std::istream &in) { return readToDelim(in, '\n'); }

    friend bool operator==(const RWCString &a, const RWCString &b) { return a.s_ == b.s_; }
    friend bool operator==(const RWCString &a, const char *b) { return a.s_ == (b ? b : ""); }
    friend auto operator<=>(const RWCString &a, const RWCString &b) { return a.s_ <=> b.s_; }
    friend RWCString operator+(const RWCString &a, const RWCString &b) { return a.s_ + b.s_; }
    friend RWCString operator+(const RWCString &a, const char *b) { return a.s_ + (b ? b : ""); }
    friend RWCString operator+(const char *a, const RWCString &b) { return (a ? a : "") + b.s_; }

private:
    std::string s_;
};

RWCString toLower(const RWCString &s);
RWCString toUpper(const RWCString &s);
std::ostream &operator<<(std::ostream &out, const RWCString &s);

#endif
