/* hcprint.cpp - date and scaling of a printed chart page. */
#include "hcprint.h"

#include <cstdio>

// Arithmetic and text splitting for a printed page, with no drawing of its own. The functions
// share no state and can be called in any order: the page size, the chart size and the way text is
// measured all come in as arguments. Results go back by value or, for the mapping, in the caller's
// struct.
std::string hc_PrintDate(int month, int day, int year)
{
    char text[40];
    std::snprintf(text, sizeof text, "%d/%d/%d", month, day, year);
    return text;
}

bool hc_ChartMapping(int w, int h, int H, int V, HcChartMapping &out)
{
    // Cleared first, so a refused size leaves zeros and the origin that is not set below stays 0.
    out = HcChartMapping{};
    if (w <= 0 || h <= 0 || H <= 0 || V <= 0)
        return false;
    // Compares w/h with H/V by cross-multiplying, in 64 bits because the products can exceed int.
    // A 100 x 200 chart on 1000 x 1000 gives 100000 < 200000: dev_w is 500 and origin_x 250.
    if (static_cast<long long>(w) * V < static_cast<long long>(H) * h) {
        /* Relatively taller than the page: full height, centred across. */
        out.window_ext = h;
        out.viewport_ext = V;
        out.dev_w = static_cast<int>(static_cast<long long>(w) * V / h);
        out.dev_h = V;
        out.origin_x = (H - out.dev_w) / 2;
    } else {
        out.window_ext = w;
        out.viewport_ext = H;
        out.dev_w = H;
        out.dev_h = static_cast<int>(static_cast<long long>(h) * H / w);
        out.origin_y = (V - out.dev_h) / 2;
    }
    return true;
}

std::vector<std::string> hc_BreakToWidth(std::string_view text, int width, std::string_view breaks,
                                         const std::function<int(std::string_view)> &width_of)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        /* The longest start that fits, one character at the least. */
        size_t fits = 1;
        while (fits < text.size() && width_of(text.substr(0, fits + 1)) <= width)
            ++fits;
        size_t end = fits;
        if (fits < text.size()) {
            for (size_t i = fits; i > 0; --i)
                if (breaks.find(text[i - 1]) != std::string_view::npos) {
                    // With breaks " " and room for four characters, "ab cd" fits up to "ab c"; the
                    // search back stops after the blank, giving "ab" and then "cd".
                    end = i;
                    break;
                }
        }
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end);
        /* The blanks where a line breaks go. */
        while (line.size() > 1 && line.back() == ' ')
            line.remove_suffix(1);
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        lines.emplace_back(line);
    }
    return lines;
}
