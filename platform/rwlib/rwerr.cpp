// Bounds error messages of the container layer.
#include "rwerr.h"

void rw_throwBounds(unsigned long i, unsigned long n)
{
    if (i == RW_NPOS32 || i == static_cast<unsigned long>(RW_NPOS))
        throw RWBoundsErr("RW: index is the no-position value");
    throw RWBoundsErr("RW: index " + std::to_string(i) + " is out of range [0, " +
                      std::to_string(n) + ")");
}
