// Text strings of the container layer.
#include "rwcstring.h"

#include <algorithm>
#include <istream>
#include <ostream>

namespace {

// Independent of the locale; bytes from 0x80 up come back unchanged.
unsigned char rw_fold(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// pos may equal len, which allows an empty range at the end. n is compared with len - pos because
// pos + n could wrap around. For len 5 and pos 3, n = 2 passes and n = 3 throws.
void rw_checkRange(size_t pos, size_t n, size_t len)
{
    if (pos > len)
        rw_throwBounds(pos, len);
    if (n > len - pos)
        rw_throwBounds(pos + n, len);
}

} // namespace

// The length itself is already out of range here, unlike in rw_checkRange. The one-argument
// operator() does no such check.
char &RWCString::operator[](size_t i)
{
    if (i >= s_.size())
        rw_throwBounds(i, s_.size());
    return s_[i];
}

char RWCString::operator[](size_t i) const
{
    if (i >= s_.size())
        rw_throwBounds(i, s_.size());
    return s_[i];
}

// A range that runs past the end throws; it is not shortened as std::string::substr would do.
RWCString RWCString::operator()(size_t start, size_t n) const
{
    rw_checkRange(start, n, s_.size());
    return s_.substr(start, n);
}

RWCString &RWCString::insert(size_t pos, const RWCString &s)
{
    rw_checkRange(pos, 0, s_.size());
    s_.insert(pos, s.s_);
    return *this;
}

RWCString &RWCString::remove(size_t pos)
{
    rw_checkRange(pos, 0, s_.size());
    s_.erase(pos);
    return *this;
}

// n must fit: RW_NPOS does not mean "to the end" here, the one-argument form does that.
RWCString &RWCString::remove(size_t pos, size_t n)
{
    rw_checkRange(pos, n, s_.size());
    s_.erase(pos, n);
    return *this;
}

// With n = 0 this inserts s at pos; an empty s removes the range.
RWCString &RWCString::replace(size_t pos, size_t n, const RWCString &s)
{
    rw_checkRange(pos, n, s_.size());
    s_.replace(pos, n, s.s_);
    return *this;
}

int RWCString::compareTo(const RWCString &s, caseCompare cmp) const
{
    size_t n = std::min(s_.size(), s.s_.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char a = static_cast<unsigned char>(s_[i]);
        unsigned char b = static_cast<unsigned char>(s.s_[i]);
        // Folding goes to lower case, which affects order: '_' sorts after 'Z' when exact, but
        // before every letter with ignoreCase.
        if (cmp == ignoreCase) {
            a = rw_fold(a);
            b = rw_fold(b);
        }
        if (a != b)
            return a < b ? -1 : 1;
    }
    // With a common prefix the shorter string sorts first: "ab" before "abc".
    if (s_.size() == s.s_.size())
        return 0;
    return s_.size() < s.s_.size() ? -1 : 1;
}

size_t RWCString::index(const RWCString &pat, size_t start, caseCompare cmp) const
{
    // Testing the lengths first keeps the subtraction from wrapping. An empty pattern is found at
    // start, even when start equals the length.
    if (start > s_.size() || pat.s_.size() > s_.size() - start)
        return RW_NPOS;
    if (cmp == exact)
        return s_.find(pat.s_, start);
    for (size_t i = start; i + pat.s_.size() <= s_.size(); ++i) {
        size_t k = 0;
        while (k < pat.s_.size() &&
               rw_fold(static_cast<unsigned char>(s_[i + k])) ==
                   rw_fold(static_cast<unsigned char>(pat.s_[k])))
            ++k;
        if (k == pat.s_.size())
            return i;
    }
    return RW_NPOS;
}

RWCString RWCString::strip(stripType where, char c) const
{
    size_t b = 0;
    size_t e = s_.size();
    // where is a set of bits, so both (3) runs both loops. The second stops at b, so a string made
    // up only of c ends as an empty one.
    if (where & leading)
        while (b < e && s_[b] == c)
            ++b;
    if (where & trailing)
        while (e > b && s_[e - 1] == c)
            --e;
    return s_.substr(b, e - b);
}

void RWCString::toLower()
{
    for (char &c : s_)
        c = static_cast<char>(rw_fold(static_cast<unsigned char>(c)));
}

void RWCString::toUpper()
{
    for (char &c : s_)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

// Case counts, in line with operator==; strings equal only under ignoreCase need not hash alike.
unsigned RWCString::hash() const
{
    // FNV-1a over the bytes.
    unsigned h = 2166136261u;
    for (char c : s_) {
        // The cast keeps a negative char from being sign-extended into the upper bits.
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

bool RWCString::readToDelim(std::istream &in, char delim)
{
    // getline leaves the string alone when the stream has already failed, so old text would
    // otherwise look like a line read.
    s_.clear();
    std::getline(in, s_, delim);
    // An empty line counts as read, since its delimiter was consumed and the stream has not
    // failed.
    return !s_.empty() || !in.fail();
}

RWCString toLower(const RWCString &s)
{
    RWCString r(s);
    r.toLower();
    return r;
}

RWCString toUpper(const RWCString &s)
{
    RWCString r(s);
    r.toUpper();
    return r;
}

std::ostream &operator<<(std::ostream &out, const RWCString &s)
{
    // Unformatted output: zero bytes are written too, and a field width set on the stream has no
    // effect.
    return out.write(s.data(), static_cast<std::streamsize>(s.length()));
}
