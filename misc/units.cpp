// units: page-layout length units (see units.h).
#include "units.h"

#include <cerrno>

#include "massert.h"

double units_convert(int from, double value, int to)
{
    // Cleared so that a caller can tell the 0 of an unknown unit from a converted 0.
    errno = 0;
    if (!MASSERT(from >= UNIT_INCH && from <= UNIT_MM) || !MASSERT(to >= UNIT_INCH && to <= UNIT_MM)) {
        errno = EINVAL;
        return 0;
    }
    double common; // 1/7200 inch
    switch (from) {
    case UNIT_INCH: common = value * 7200; break;
    case UNIT_CM: common = value * 7200 / 2.54; break;
    case UNIT_POINT: common = value * 100; break;
    // Only millimetres reach this after the range check; 720 / 2.54 equals 7200 / 25.4.
    default: common = value * 720 / 2.54; break;
    }
    // For example, 72 points give 7200 above and 25.4 mm here.
    switch (to) {
    case UNIT_INCH: return common / 7200;
    case UNIT_CM: return common * 2.54 / 7200;
    case UNIT_POINT: return common / 100;
    default: return common * 25.4 / 7200;
    }
}
