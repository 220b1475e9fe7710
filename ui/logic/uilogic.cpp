// uilogic: options, debug names, languages, the fixed font's name, usage
// and version texts, item masks, toolbar lines and split lines.
#include "uilogic.h"

#include "numfmt.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// Options

namespace {

// Turns the interface's raw inputs, such as argv, language ids, font metrics, window-state bits
// and split values, into plain structures and text without calling the window system. Two constant
// tables drive the lookups: a command-line word is matched against the option rows, and the code
// of the row found picks the field of ui_options to set. The parser stores a debug text undecoded;
// turning such a name into bits is a separate call to ui_debug_mask. The functions keep no state
// of their own between calls, so they can be called in any order.
enum opt_code {
    OPT_SYSDIR, OPT_USAGE, OPT_VERSION, OPT_DEBUG, OPT_DEBUGFILE, OPT_DEBUGLEVEL, OPT_FONT, OPT_TREEFONT,
    OPT_LANGUAGE, OPT_TIMER, OPT_KB, OPT_NO_PROGRESS, OPT_IGNORED
};

// One spelling of an option. Several rows may share a code, which is how -help, -h and -x reach
// the same case.
struct opt_row {
    const char *name;
    opt_code code;
    bool value; // takes the next argument
};

// Matched in this order, whole argument, case-sensitive.
const opt_row options[] = {
    {"-s", OPT_SYSDIR, true},          {"-library", OPT_SYSDIR, true},
    {"-help", OPT_USAGE, false},       {"-h", OPT_USAGE, false},
    {"-x", OPT_USAGE, false},          {"-version", OPT_VERSION, false},
    {"-v", OPT_VERSION, false},        {"-debug", OPT_DEBUG, true},
    {"-debugfile", OPT_DEBUGFILE, true}, {"-debuglevel", OPT_DEBUGLEVEL, true},
    {"-font", OPT_FONT, true},         {"-treefont", OPT_TREEFONT, true},
    {"-l", OPT_LANGUAGE, true},        {"-timer", OPT_TIMER, false},
    {"-kb", OPT_KB, false},            {"-i", OPT_NO_PROGRESS, false},
    {"-c", OPT_IGNORED, false},        {"-nosplash", OPT_IGNORED, false},
};

// One debug name with its bits; synonyms are separate rows with equal bits.
struct debug_row {
    const char *name;
    unsigned bits;
};

// Names are compared whole and with case, so "ps" gives 0x4 while "PS" or "ps,font" match no row
// and give 0.
const debug_row debug_names[] = {
    {"all", ~0u},       {"none", 0},        {"printing", 0x2},   {"print", 0x2},     {"ps", 0x4},
    {"postscript", 0x4}, {"engine", 0x1},   {"qz", 0x1},         {"wdg", 0x8},       {"widget", 0x8},
    {"ui", 0x8},        {"font", 0x10},     {"iff", 0x20},       {"nls", 0x40},      {"messages", 0x40},
    {"msg", 0x40},      {"dmz", 0x80},      {"file", 0x80},      {"msw", 0x100},     {"windows", 0x100},
    {"dblade", 0x800},  {"datablade", 0x800},
};

} // namespace

// Resets every field first, so a structure used for an earlier parse carries nothing over. The
// texts are not copied, so argv must outlive the result. When an option is repeated, the later one
// wins.
void ui_parse_options(int argc, char *const *argv, ui_options *out)
{
    *out = ui_options{};
    // Starts after the program's own name. The index lives outside the loop because its final
    // value becomes first_file.
    int i = 1;
    for (; i < argc; i++) {
        const char *arg = argv[i];
        const opt_row *row = nullptr;
        for (const opt_row &r : options)
            if (std::strcmp(arg, r.name) == 0) {
                row = &r;
                break;
            }
        // Whatever follows the first unknown word is left alone: with "prog -s lib a.dat -v" the
        // loop stops at i = 3, so first_file is 3 and -v is not read as an option.
        if (row == nullptr)
            break;
        const char *value = nullptr;
        if (row->value) {
            // Only the last argument can lack its value, so this continue also ends the loop, with
            // i at argc: no file argument.
            if (i + 1 >= argc)
                continue; // the value is missing: the option is ignored
            // Advancing i here keeps the value from being matched as an option in the next round,
            // even when it looks like one: "-font -v" makes "-v" the font.
            value = argv[++i];
        }
        switch (row->code) {
        case OPT_SYSDIR: out->sysdir = value; break;
        case OPT_USAGE: out->want_usage = true; break;
        case OPT_VERSION: out->want_version = true; break;
        case OPT_DEBUG: out->debug_text = value; break;
        case OPT_DEBUGFILE: out->debug_file = value; break;
        // atoi gives 0 for a value that does not begin with a number, the same as the default
        // level.
        case OPT_DEBUGLEVEL: out->debug_level = std::atoi(value); break;
        case OPT_FONT: out->font = value; break;
        case OPT_TREEFONT: out->tree_font = value; break;
        case OPT_LANGUAGE: out->language = value; break;
        case OPT_TIMER: out->timer = true; break;
        case OPT_KB: out->no_subclassing = true; break;
        case OPT_NO_PROGRESS: out->no_progress_dialogs = true; break;
        // Accepted without effect. Without their rows these words would end the options as the
        // first file argument does.
        case OPT_IGNORED: break;
        }
    }
    out->first_file = i;
}

unsigned ui_debug_mask(const char *value)
{
    unsigned mask = 0;
    if (value == nullptr)
        return 0;
    // The scan goes on after a match, so the bits of rows that repeat a name would add up; at
    // present each name stands once.
    for (const debug_row &r : debug_names)
        if (std::strcmp(value, r.name) == 0)
            mask |= r.bits;
    return mask;
}

const char *ui_language_of_langid(unsigned langid)
{
    // Example: 0x0407 splits into primary 7 and sub-language 1, which gives "de".
    unsigned primary = langid & 0x3ff, sub = langid >> 10;
    switch (primary) {
    // The one primary language here whose sub-language matters: 0x0404 (sub 1) gives "zh", 0x0804
    // (sub 2) gives "ch", any other NULL.
    case 4:
        return sub == 1 ? "zh" : sub == 2 ? "ch" : nullptr;
    case 7: return "de";
    case 9: return "en";
    case 12: return "fr";
    case 16: return "it";
    case 17: return "ja";
    default: return nullptr;
    }
}

// Joins the parts with dashes in a fixed order; a ":" stands in for a weight, width or character
// set without a text, so that the later parts keep their places. Weight 700, upright, 16 pixels at
// 96 per inch, width 8 and character set 0 give "FixedSys-bold-r-12-m-8-ansi".
std::string ui_fixed_font_name(int weight, int italic, int height, int pixels_per_inch, int average_width,
                               int charset)
{
    std::string name = "FixedSys-";
    name += weight == 700 ? "bold" : weight == 400 ? "normal" : ":";
    name += "-";
    name += italic ? "i" : "r";
    name += "-";
    // Pixels to points at 72 to the inch, cut to a whole number: 13 pixels at 96 per inch are 9.75
    // and give 9. The test avoids a division by zero.
    int points = pixels_per_inch > 0 ? height * 72 / pixels_per_inch : 0;
    name += std::to_string(points);
    name += "-m-";
    name += average_width != 0 ? std::to_string(average_width) + "-" : ":-";
    switch (charset) {
    case 0: name += "ansi"; break;
    case 2: name += "symbol"; break;
    case 128: name += "shiftjis"; break;
    case 129: name += "hangeul"; break;
    case 134: name += "gb2312"; break;
    case 136: name += "chinesebig5"; break;
    case 255: name += "oem"; break;
    default: name += ":"; break;
    }
    return name;
}

std::string ui_usage_text(void)
{
    char head[256];
    std::snprintf(head, sizeof head, "%s %s\n\n", "Dendrava", "[-x] [-h[elp]] [-v] [-s dir] [-nocheck] [file]");
    static const char *const lines[] = {
        "Run Quillmore Dendrava",
        "",
        "-h[elp]\t\tdisplay this explanation",
        "-x\t\tdisplay this explanation",
        "-v\t\tprint version information and exit",
        "-s dir\t\ttop directory for Dendrava System files",
        "--\t\tend of switches, use this if your file starts with \"-\"",
        "-treefont\t\tfont to use in the tree display",
        "-nocheck\t\tdon't check message file versions",
        "-l lang\t\tset the spoken language",
        "[file]\t\tfile to analyze",
    };
    std::string text = head;
    // The newline is added here, so the entries carry none and the empty entry becomes a blank
    // line.
    for (const char *line : lines) {
        text += line;
        text += "\n";
    }
    return text;
}

std::string ui_version_text(void)
{
    char text[256];
    std::snprintf(text, sizeof text, "Dendrava version %s\nBuild Date: %s\nBuild Number: %ld\nProduct Code: %s",
                  "4.4", "1998/09/25 00:54", 57L, "DV");
    return text;
}

// ---------------------------------------------------------------------------
// Item masks

bool ui_item_sensitive(uint32_t mask, unsigned state)
{
    if ((mask & WAD_MAY_LOAD) && !(state & WAD_MAY_LOAD))
        return false;
    // Only the low 16 bits take part, since the high half is for ui_item_hidden. WAD_MAY_LOAD is a
    // condition and not a reason: mask 0x82 is sensitive in state 0x82 through bit 0x2, but not in
    // state 0x80.
    return (state & mask & 0xffffu & ~static_cast<uint32_t>(WAD_MAY_LOAD)) != 0;
}

bool ui_item_hidden(uint32_t mask, unsigned state)
{
    // The halves are tested independently: with mask 0x00080002, state 0x2 makes the item
    // sensitive, and state 0xA makes it both sensitive and hidden.
    return (state & (mask >> 16)) != 0;
}

// ---------------------------------------------------------------------------
// Toolbar specification

const char *const ui_toolbar_spec_colour =
    "file/open open.xpm open-i.xpm left\n"
    "file/save save.xpm save-i.xpm left\n"
    "grow/findSplit finds.xpm finds-i.xpm left\n"
    "grow/forceSplit force.xpm force-i.xpm left\n"
    "grow/cancel cancl.xpm cancl-i.xpm left\n"
    "reshape/nextSplit next.xpm next-i.xpm left\n"
    "reshape/previousSplit prev.xpm prev-i.xpm left\n"
    "reshape/gotoSplit goto.xpm goto-i.xpm left\n"
    "view/data viewd.xpm viewd-i.xpm left\n"
    "edit/editView edv.xpm edv-i.xpm left\n"
    "file/leverage lever.xpm lever-i.xpm left\n"
    "file/crosstab xtab.xpm xtab-i.xpm left\n"
    "reshape/nodeDetail det.xpm det-i.xpm left\n"
    "reshape/treeDetail trdet.xpm trdet-i.xpm left\n"
    "view/graph graph.xpm graph-i.xpm left\n"
    "file/exit exit.xpm exit-i.xpm right\n";

// The same items in the same order and on the same sides as the colour specification; only the
// image files differ, so a new item belongs in both.
const char *const ui_toolbar_spec_mono =
    "file/open open-b.xpm open-ib.xpm left\n"
    "file/save save-b.xpm save-ib.xpm left\n"
    "grow/findSplit finds-b.xpm finds-ib.xpm left\n"
    "grow/forceSplit force-b.xpm force-ib.xpm left\n"
    "grow/cancel cancl-b.xpm cancl-ib.xpm left\n"
    "reshape/nextSplit next-b.xpm next-ib.xpm left\n"
    "reshape/previousSplit prev-b.xpm prev-ib.xpm left\n"
    "reshape/gotoSplit goto-b.xpm goto-ib.xpm left\n"
    "view/data viewd-b.xpm viewd-ib.xpm left\n"
    "edit/editView edv-b.xpm edv-ib.xpm left\n"
    "file/leverage lever-b.xpm lever-ib.xpm left\n"
    "file/crosstab xtab-b.xpm xtab-ib.xpm left\n"
    "reshape/nodeDetail det-b.xpm det-ib.xpm left\n"
    "reshape/treeDetail trdet-b.xpm trdet-ib.xpm left\n"
    "view/graph graph-b.xpm graph-ib.xpm left\n"
    "file/exit exit-b.xpm exit-ib.xpm right\n";

std::vector<ui_tool_line> ui_toolbar_lines(const char *spec)
{
    std::vector<ui_tool_line> lines;
    if (spec == nullptr)
        return lines;
    const char *p = spec;
    while (*p) {
        const char *end = std::strchr(p, '\n');
        // The last line may come without a newline; the rest of the text is then the line.
        std::string line = end ? std::string(p, end) : std::string(p);
        std::vector<std::string> tokens;
        size_t i = 0;
        // Words after the fourth are ignored. The carriage return counts as a separator, so that a
        // CR LF line end does not turn "right" into a different word.
        while (tokens.size() < 4) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
                i++;
            if (i >= line.size())
                break;
            size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                i++;
            tokens.emplace_back(line, start, i - start);
        }
        // A blank line has no tokens and so ends the parse too; the lines read before it are kept.
        if (tokens.size() < 4)
            break;
        // Only the exact word "right" selects the right end; any other fourth word means left.
        lines.push_back({tokens[0], tokens[1], tokens[2], tokens[3] != "right"});
        if (end == nullptr)
            break;
        p = end + 1;
    }
    return lines;
}

// ---------------------------------------------------------------------------
// Split list

std::vector<std::string> ui_split_lines(const std::vector<std::pair<std::string, std::string>> &splits)
{
    // Both maxima must be known before the first line can be padded, hence two passes. Lengths are
    // counted in bytes.
    size_t longest_name = 0, longest_text = 0;
    for (const auto &s : splits) {
        longest_name = std::max(longest_name, s.first.size());
        longest_text = std::max(longest_text, s.second.size());
    }
    std::vector<std::string> lines;
    for (const auto &s : splits) {
        // Example: "age" with "0.05" and "income" with "0.1" have maxima 6 and 4, so they get 3
        // and 1 blanks and both lines are 11 long. The two maxima together are never less than one
        // line's own lengths, so the unsigned subtraction cannot wrap.
        size_t blanks = longest_name + longest_text - s.first.size() - s.second.size();
        // The name, " ", the blanks, the text.
        lines.push_back(s.first + " " + std::string(blanks, ' ') + s.second);
    }
    return lines;
}

std::string ui_split_statistic(double p, int precision, bool percent)
{
    char format[512], text[512];
    if (!percent)
        return format_probability(text, sizeof text, p, precision);
    // The suffix is passed as "%%" because the result serves as a printf format, where the doubled
    // sign prints one. A p of 0.25 is shown as 75 with the precision asked for.
    make_number_format(format, "", precision, "%%", -1, nullptr);
    std::snprintf(text, sizeof text, format, (1.0 - p) * 100.0);
    return text;
}

bool wad_progress_due(unsigned long last, unsigned long now)
{
    // Millisecond ticks are 32 bits wide on the window system.
    const uint32_t since = static_cast<uint32_t>(now) - static_cast<uint32_t>(last);
    // The unsigned difference holds across a wrap: from 0xFFFFFFF0 to 0x10 it is 32, not yet due.
    return last == 0 || since >= WAD_PROGRESS_MS;
}
