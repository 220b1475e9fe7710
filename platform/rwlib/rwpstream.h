/* rwpstream.h - portable streams: typed values in a byte form that is the
 * same on every platform.
 *
 * RWpostream writes values to a std::ostream, RWpistream reads them back
 * from a std::istream. Every value is one tag byte naming its type,
 * followed by its payload; numbers are little-endian whatever the host's
 * byte order:
 *
 *   TAG  TYPE                          PAYLOAD
 *   'c'  char                          1 byte
 *   'C'  unsigned char                 1 byte
 *   'b'  bool                          1 byte, 0 or 1
 *   'h'  short                         2 bytes, two's complement
 *   'H'  unsigned short                2 bytes
 *   'i'  int                           4 bytes, two's complement
 *   'I'  unsigned int                  4 bytes
 *   'l'  long, long long               8 bytes, two's complement
 *   'L'  unsigned long, unsigned ll    8 bytes
 *   'f'  float                         4 bytes, IEEE 754 single bits
 *   'd'  double                        8 bytes, IEEE 754 double bits (NaN
 *                                      payloads and -0 kept)
 *   's'  text (RWCString, const char*) 4-byte byte count n, then n bytes
 *                                      as they are: no terminator, no
 *                                      code-set conversion, zero bytes kept
 *
 * Reading checks the tag: a value of another type, a short read, a bool
 * other than 0 or 1, or a read from a stream that has failed already puts
 * the stream in its failed state and stores 0 (an empty text) in the
 * target. A failed stream reads nothing more until clear(). A text's byte
 * count is trusted only as far as bytes arrive: it is read in pieces, so a
 * huge count in a short input fails at the end of the input without a large
 * allocation.
 */
#ifndef RWPSTREAM_H
#define RWPSTREAM_H

#include "rwcstring.h"

#include <cstdint>
#include <iosfwd>

class RWpostream {
public:
    explicit RWpostream(std::ostream &out) : out_(out) {}
    RWpostream(const RWpostream &) = delete;
    RWpostream &operator=(const RWpostream &) = delete;

    RWpostream &operator<<(char v);
    RWpostream &operator<<(unsigned char v);
    RWpostream &operator<<(bool v);
    RWpostream &operator<<(short v);
    RWpostream &operator<<(unsigned short v);
    RWpostream &operator<<(int v);
    RWpostream &operator<<(unsigned int v);
    RWpostream &operator<<(long v);
    RWpostream &operator<<(unsigned long v);
    RWpostream &operator<<(long long v);
    RWpostream &operator<<(unsigned long long v);
    RWpostream &operator<<(float v);
    RWpostream &operator<<(double v);
    RWpostream &operator<<(const RWCString &v);
    RWpostream &operator<<(const char *v);

    /* The underlying stream has not failed. */
    bool good() const;
    bool fail() const { return !good(); }
    /* Marks the stream failed: a writer that cannot store a value whole
     * says so instead of writing a wrong one. */
    void setFailed();
    void flush();

private:
    void rw_put(char tag, uint64_t bits, int bytes);

    std::ostream &out_;
};

class RWpistream {
public:
    explicit RWpistream(std::istream &in) : in_(in) {}
    RWpistream(const RWpistream &) = delete;
    RWpistream &operator=(const RWpistream &) = delete;

    RWpistream &operator>>(char &v);
    RWpistream &operator>>(unsigned char &v);
    RWpistream &operator>>(bool &v);
    RWpistream &operator>>(short &v);
    RWpistream &operator>>(unsigned short &v);
    RWpistream &operator>>(int &v);
    RWpistream &operator>>(unsigned int &v);
    RWpistream &operator>>(long &v);
    RWpistream &operator>>(unsigned long &v);
    RWpistream &operator>>(long long &v);
    RWpistream &operator>>(unsigned long long &v);
    RWpistream &operator>>(float &v);
    RWpistream &operator>>(double &v);
    RWpistream &operator>>(RWCString &v);

    /* Every value so far was read whole and of the expected type. */
    bool good() const { return !failed_; }
    bool fail() const { return failed_; }
    /* The input is at its end (a further read would fail). */
    bool eof() const;
    /* Forgets a failure (the underlying stream's state too). */
    void clear();
    /* Marks the stream failed: a reader that finds a value it cannot take
     * (out of range, inconsistent) stops the stream like a short read. */
    void setFailed() { failed_ = true; }

private:
    bool rw_get(char tag, uint64_t &bits, int bytes);

    std::istream &in_;
    bool failed_ = false;
};

#endif
