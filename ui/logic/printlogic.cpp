// printlogic: see printlogic.h.
#include "printlogic.h"

#include "units.h"

#include <cmath>
#include <initializer_list>

// Groups the extended errors by the number shown: 22, 12 or 19. FINDRESFAILURE, REGISTERMSGFAIL,
// SETUPFAILURE and DNDMMISMATCH are declared in the header but have no case here, so they give 0
// like an unknown code and the caller decides what 0 means.
int print_error_number(uint32_t extended)
{
    switch (extended) {
    case PRINT_CDERR_STRUCTSIZE:
    case PRINT_CDERR_NOTEMPLATE:
    case PRINT_CDERR_NOHINSTANCE:
    case PRINT_CDERR_NOHOOK:
    case PRINT_PDERR_RETDEFFAILURE:
    case PRINT_PDERR_DEFAULTDIFFERENT:
        return 22;
    case PRINT_CDERR_INITIALIZATION:
    case PRINT_CDERR_LOADSTRFAILURE:
    case PRINT_CDERR_LOADRESFAILURE:
    case PRINT_CDERR_LOCKRESFAILURE:
    case PRINT_CDERR_MEMALLOCFAILURE:
    case PRINT_CDERR_MEMLOCKFAILURE:
    case PRINT_PDERR_INITFAILURE:
    case PRINT_PDERR_CREATEICFAILURE:
    case PRINT_CDERR_DIALOGFAILURE:
        return 12;
    case PRINT_PDERR_PARSEFAILURE:
    case PRINT_PDERR_LOADDRVFAILURE:
    case PRINT_PDERR_GETDEVMODEFAIL:
    case PRINT_PDERR_NODEVICES:
    case PRINT_PDERR_NODEFAULTPRN:
    case PRINT_PDERR_PRINTERNOTFOUND:
        return 19;
    default:
        return 0;
    }
}

int print_dialog_report(int chosen, int have_context, uint32_t extended)
{
    if (chosen) {
        if (have_context)
            return 0;
        // An OK that brought no usable context must not pass silently, so an error the table maps
        // to 0 still reports 12.
        const int n = print_error_number(extended);
        return n ? n : 12;
    }
    // The initialisation error is filtered before the lookup because the table would turn it into
    // 12.
    if (extended == 0 || extended == PRINT_CDERR_INITIALIZATION)
        return 0;
    return print_error_number(extended);
}

int print_startup_kind(int result)
{
    switch (result) {
    case 0: return PRINT_START_OK;
    case 2: return PRINT_START_FONTS;
    case 3: return PRINT_START_PRINTER;
    case 12: return PRINT_START_MEMORY;
    default: return PRINT_START_UNKNOWN;
    }
}

int print_margin_fits(double value, int unit, double page_points, double *limit)
{
    // For a page 792 points high the quarter is 198, so with inches *limit becomes 2.75; it is set
    // whether or not the margin fits. The tolerance below is a millionth of the quarter, here
    // about 0.0002 point, and at least a millionth of a point.
    const double quarter = page_points / 4.0;
    if (limit)
        *limit = units_convert(UNIT_POINT, quarter, unit);
    const double points = units_convert(unit, value, UNIT_POINT);
    // A margin typed as exactly the quarter passes whatever the rounding of
    // the unit conversions.
    return points <= quarter + 1e-6 * (quarter > 1.0 ? quarter : 1.0);
}

int print_setup_check(const print_setup_values *in, int page_width, int page_height, print_setup_result *out)
{
    out->failed_field = -1;
    out->value = 0;
    out->limit = 0;
    if (in->first_page < 0) {
        out->failed_field = -2;
        out->value = in->first_page;
        return 0;
    }
    static const int order[4] = {PRINT_TOP, PRINT_BOTTOM, PRINT_LEFT, PRINT_RIGHT};
    // Collected here and copied only after all four margins fit, so a refusal leaves out->margins
    // as the caller passed it.
    int stored[4] = {0, 0, 0, 0};
    for (int field : order) {
        const bool across = field == PRINT_LEFT || field == PRINT_RIGHT;
        double limit = 0;
        if (!print_margin_fits(in->margins[field], in->unit, across ? page_width : page_height, &limit)) {
            out->failed_field = field;
            out->value = in->margins[field];
            out->limit = limit;
            return 0;
        }
        // The stored unit is a hundredth of a point: 0.5 inch is 36 points and becomes 3600.
        // print_margin_in_unit divides by the same 100.
        stored[field] = static_cast<int>(std::lround(units_convert(in->unit, in->margins[field], UNIT_POINT) * 100.0));
    }
    for (int i = 0; i < 4; i++)
        out->margins[i] = stored[i];
    return 1;
}

double print_margin_in_unit(int margin, int unit)
{
    return units_convert(UNIT_POINT, margin / 100.0, unit);
}

double print_ratio(double width, double height)
{
    if (height <= 0)
        return 0;
    return std::round(width / height * 100.0) / 100.0;
}

namespace {

long hundredths(double width, double height)
{
    return height > 0 ? std::lround(width / height * 100.0) : 0;
}

// The length along the reduced direction nearest to ideal whose ratio with
// fixed rounds to the wanted hundredths (want_across: length is a width).
int fitted_length(double ideal, int fixed, long want, bool length_is_width)
{
    // Tries the rounded ideal, then one more, one less, two more and so on up to seven away, and
    // takes the first with the wanted hundredths. If none has them, the rounded ideal is returned,
    // but at least 1.
    const int base = static_cast<int>(std::lround(ideal));
    for (int step = 0; step < 8; step++)
        for (int sign : {1, -1}) {
            const int length = base + sign * step;
            if (length < 1)
                continue;
            const long got = length_is_width ? hundredths(length, fixed) : hundredths(fixed, length);
            if (got == want)
                return length;
        }
    return base < 1 ? 1 : base;
}

} // namespace

void print_preview_size(int screen_width, int screen_height, int page_width, int page_height, int *width,
                        int *height)
{
    int w = screen_width / 3, h = screen_height / 3;
    if (w < 1)
        w = 1;
    if (h < 1)
        h = 1;
    if (page_width > 0 && page_height > 0) {
        const long want = hundredths(page_width, page_height);
        const double ratio = static_cast<double>(page_width) / page_height;
        // Too wide a box loses width, too flat a ratio loses height. A 1920 by 1080 screen starts
        // at 640 by 360; a 612 by 792 page wants 77 hundredths, 640/360 gives 178, so the width
        // becomes 278 (278/360 rounds to 0.77).
        if (hundredths(w, h) > want)
            w = fitted_length(h * ratio, h, want, true);
        else if (hundredths(w, h) < want)
            h = fitted_length(w / ratio, w, want, false);
    }
    *width = w;
    *height = h;
}

int print_preview_resize(int old_width, int old_height, int width, int height, int page_width, int page_height,
                         int *new_width, int *new_height)
{
    *new_width = width;
    *new_height = height;
    if (page_width <= 0 || page_height <= 0 || width < 1 || height < 1)
        return 0;
    const long want = hundredths(page_width, page_height);
    // Comparing whole hundredths lets a size that already matches stay put, so feeding back a
    // fitted result does not resize it again.
    if (hundredths(width, height) == want)
        return 0;
    // When both dimensions changed, the width wins and the height follows; the width follows only
    // when the height alone changed.
    const double ratio = static_cast<double>(page_width) / page_height;
    // The dimension the user changed stays; the other follows it.
    if (width != old_width || height == old_height)
        *new_height = fitted_length(width / ratio, width, want, false);
    else
        *new_width = fitted_length(height * ratio, height, want, true);
    return 1;
}
