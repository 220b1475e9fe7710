/* hcprint.h - the arithmetic of a printed chart page: the header's date and
 * the mapping that scales a chart window uniformly to the full width or
 * height of the page and centres it in the other direction. */
#ifndef HCPRINT_H
#define HCPRINT_H

#include <functional>
#include <string>
#include <string_view>
#include <vector>

/* "month/day/year", no leading zeros, four-digit year ("3/5/1998"). */
std::string hc_PrintDate(int month, int day, int year);

/* Anisotropic mapping of a chart window of w x h pixels onto a page of
 * H x V device units: window and viewport extents and the viewport origin.
 * dev_w, dev_h: the chart's size in device units under that mapping. */
struct HcChartMapping {
    int window_ext = 0;   /* both axes */
    int viewport_ext = 0; /* both axes */
    int origin_x = 0, origin_y = 0;
    int dev_w = 0, dev_h = 0;
};

/* false (nothing to draw) when a size is not positive. */
bool hc_ChartMapping(int w, int h, int H, int V, HcChartMapping &out);

/* The text in lines no wider than width, as width_of measures them: each
 * line ends after the last character of breaks that still fits (a blank
 * there is dropped), else after the last character that fits; a line holds
 * at least one character. Nothing is lost but those blanks; an empty text
 * gives no line. */
std::vector<std::string> hc_BreakToWidth(std::string_view text, int width, std::string_view breaks,
                                         const std::function<int(std::string_view)> &width_of);

#endif
