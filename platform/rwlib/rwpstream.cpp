// Portable streams: the tagged little-endian value form of rwpstream.h.
#include "rwpstream.h"

#include <bit>
#include <istream>
#include <ostream>
#include <vector>

namespace {

// Largest piece of a text read at once, so memory grows only as bytes arrive. A count of 150000 is
// read as pieces of 65536, 65536 and 18928.
constexpr size_t RW_TEXT_PIECE = 64 * 1024;

} // namespace

// Takes the payload from the low end of bits by shifting, so the host's byte order never matters.
// An int of -2 arrives as 0xFFFFFFFE and is written as 'i' FE FF FF FF.
void RWpostream::rw_put(char tag, uint64_t bits, int bytes)
{
    // Room for the tag and the widest payload, so bytes must not exceed 8.
    char buf[9];
    buf[0] = tag;
    for (int i = 0; i < bytes; ++i)
        buf[1 + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    out_.write(buf, 1 + bytes);
}

RWpostream &RWpostream::operator<<(char v)
{
    rw_put('c', static_cast<unsigned char>(v), 1);
    return *this;
}
RWpostream &RWpostream::operator<<(unsigned char v)
{
    rw_put('C', v, 1);
    return *this;
}
RWpostream &RWpostream::operator<<(bool v)
{
    rw_put('b', v ? 1 : 0, 1);
    return *this;
}
RWpostream &RWpostream::operator<<(short v)
{
    rw_put('h', static_cast<uint16_t>(v), 2);
    return *this;
}
RWpostream &RWpostream::operator<<(unsigned short v)
{
    rw_put('H', v, 2);
    return *this;
}
RWpostream &RWpostream::operator<<(int v)
{
    rw_put('i', static_cast<uint32_t>(v), 4);
    return *this;
}
RWpostream &RWpostream::operator<<(unsigned int v)
{
    rw_put('I', v, 4);
    return *this;
}
RWpostream &RWpostream::operator<<(long v)
{
    // Sign-extends where long has 4 bytes, so long and long long share one tag and width and
    // either can read the other's values.
    rw_put('l', static_cast<uint64_t>(v), 8);
    return *this;
}
RWpostream &RWpostream::operator<<(unsigned long v)
{
    rw_put('L', v, 8);
    return *this;
}
RWpostream &RWpostream::operator<<(long long v)
{
    rw_put('l', static_cast<uint64_t>(v), 8);
    return *this;
}
RWpostream &RWpostream::operator<<(unsigned long long v)
{
    rw_put('L', v, 8);
    return *this;
}
RWpostream &RWpostream::operator<<(float v)
{
    // Stores the bit pattern, not a converted number: 1.0f is 0x3F800000, written as 00 00 80 3F.
    rw_put('f', std::bit_cast<uint32_t>(v), 4);
    return *this;
}
RWpostream &RWpostream::operator<<(double v)
{
    rw_put('d', std::bit_cast<uint64_t>(v), 8);
    return *this;
}
RWpostream &RWpostream::operator<<(const RWCString &v)
{
    // A text longer than a 4-byte count can say cannot be stored whole:
    // the stream fails rather than writing a count that lies.
    if (v.length() > 0xFFFFFFFFu) {
        out_.setstate(std::ios::failbit);
        return *this;
    }
    // The count is laid out like any number, so "abc" becomes 's' 03 00 00 00 and its three bytes;
    // an empty text is the five bytes alone.
    rw_put('s', v.length(), 4);
    out_.write(v.data(), static_cast<std::streamsize>(v.length()));
    return *this;
}
RWpostream &RWpostream::operator<<(const char *v)
{
    return *this << RWCString(v);
}

bool RWpostream::good() const
{
    return out_.good();
}

void RWpostream::setFailed()
{
    // The writer has no failure flag of its own: the state lives in out_, where good() reads it
    // and later writes are refused.
    out_.setstate(std::ios::failbit);
}

void RWpostream::flush()
{
    out_.flush();
}

bool RWpistream::rw_get(char tag, uint64_t &bits, int bytes)
{
    // Zeroed before any check, so the operators can convert the result without testing for failure
    // and still store 0.
    bits = 0;
    if (failed_)
        return false;
    unsigned char buf[9];
    // Tag and payload are taken together, so a wrong tag has already consumed the payload's length
    // too; nothing is put back.
    in_.read(reinterpret_cast<char *>(buf), 1 + bytes);
    // The count is tested first because buf is unset when nothing arrived.
    if (in_.gcount() != 1 + bytes || static_cast<char>(buf[0]) != tag) {
        failed_ = true;
        return false;
    }
    for (int i = 0; i < bytes; ++i)
        bits |= static_cast<uint64_t>(buf[1 + i]) << (8 * i);
    return true;
}

RWpistream &RWpistream::operator>>(char &v)
{
    uint64_t b;
    rw_get('c', b, 1);
    v = static_cast<char>(b);
    return *this;
}
RWpistream &RWpistream::operator>>(unsigned char &v)
{
    uint64_t b;
    rw_get('C', b, 1);
    v = static_cast<unsigned char>(b);
    return *this;
}
RWpistream &RWpistream::operator>>(bool &v)
{
    uint64_t b;
    // A byte such as 2 must be reset here, or the conversion below would store true on a failed
    // read.
    if (rw_get('b', b, 1) && b > 1) {
        failed_ = true;
        b = 0;
    }
    v = b != 0;
    return *this;
}
RWpistream &RWpistream::operator>>(short &v)
{
    uint64_t b;
    rw_get('h', b, 2);
    v = static_cast<short>(static_cast<uint16_t>(b));
    return *this;
}
RWpistream &RWpistream::operator>>(unsigned short &v)
{
    uint64_t b;
    rw_get('H', b, 2);
    v = static_cast<unsigned short>(b);
    return *this;
}
RWpistream &RWpistream::operator>>(int &v)
{
    uint64_t b;
    rw_get('i', b, 4);
    v = static_cast<int>(static_cast<uint32_t>(b));
    return *this;
}
RWpistream &RWpistream::operator>>(unsigned int &v)
{
    uint64_t b;
    rw_get('I', b, 4);
    v = static_cast<unsigned int>(b);
    return *this;
}
RWpistream &RWpistream::operator>>(long &v)
{
    uint64_t b;
    rw_get('l', b, 8);
    v = static_cast<long>(b);
    return *this;
}
RWpistream &RWpistream::operator>>(unsigned long &v)
{
    uint64_t b;
    rw_get('L', b, 8);
    v = static_cast<unsigned long>(b);
    return *this;
}
RWpistream &RWpistream::operator>>(long long &v)
{
    uint64_t b;
    rw_get('l', b, 8);
    v = static_cast<long long>(b);
    return *this;
}
RWpistream &RWpistream::operator>>(unsigned long long &v)
{
    uint64_t b;
    rw_get('L', b, 8);
    v = b;
    return *this;
}
RWpistream &RWpistream::operator>>(float &v)
{
    uint64_t b;
    rw_get('f', b, 4);
    v = std::bit_cast<float>(static_cast<uint32_t>(b));
    return *this;
}
RWpistream &RWpistream::operator>>(double &v)
{
    uint64_t b;
    rw_get('d', b, 8);
    v = std::bit_cast<double>(b);
    return *this;
}
RWpistream &RWpistream::operator>>(RWCString &v)
{
    uint64_t n;
    // Emptied first, so each early return below leaves an empty text, not a partial one.
    v = "";
    if (!rw_get('s', n, 4))
        return *this;
    std::string text;
    std::vector<char> piece;
    while (n > 0) {
        size_t want = n < RW_TEXT_PIECE ? static_cast<size_t>(n) : RW_TEXT_PIECE;
        piece.resize(want);
        in_.read(piece.data(), static_cast<std::streamsize>(want));
        if (static_cast<size_t>(in_.gcount()) != want) {
            failed_ = true;
            return *this;
        }
        text.append(piece.data(), want);
        n -= want;
    }
    v = RWCString(std::move(text));
    return *this;
}

bool RWpistream::eof() const
{
    if (in_.eof())
        return true;
    // Reading the last value exactly does not set eofbit, so the buffer is peeked without
    // consuming a byte. The null test must come first.
    return in_.rdbuf() == nullptr ||
           in_.rdbuf()->sgetc() == std::char_traits<char>::eof();
}

void RWpistream::clear()
{
    // Both states must be reset: after a short read in_ would refuse further reads by itself. The
    // position is not moved back.
    failed_ = false;
    in_.clear();
}
