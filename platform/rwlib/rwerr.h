/* rwerr.h - exceptions of the container layer.
 *
 * The container layer reports misuse that its callers cannot check in
 * advance by throwing: a checked index at or beyond the length raises
 * RWBoundsErr. Everything else in the layer reports through return values
 * or stream states.
 */
#ifndef RWERR_H
#define RWERR_H

#include <exception>
#include <string>

/* Base of the layer's exceptions: a message that says why. */
class RWxmsg : public std::exception {
public:
    explicit RWxmsg(std::string why) : why_(std::move(why)) {}
    const char *why() const noexcept { return why_.c_str(); }
    const char *what() const noexcept override { return why_.c_str(); }

private:
    std::string why_;
};

/* A checked index outside the valid range. */
class RWBoundsErr : public RWxmsg {
public:
    using RWxmsg::RWxmsg;
};

/* The all-ones index: "no position". */
inline constexpr size_t RW_NPOS = static_cast<size_t>(-1);
inline constexpr unsigned RW_NPOS32 = 0xFFFFFFFFu;

/* Throws RWBoundsErr for index i against length n: the index message
 * "RW: index <i> is out of range [0, <n>)", or "RW: index is the
 * no-position value" when i is the all-ones value. */
[[noreturn]] void rw_throwBounds(unsigned long i, unsigned long n);

#endif
