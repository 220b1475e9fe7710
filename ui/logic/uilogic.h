// uilogic: the plain decisions of the tree-analysis program's user
// interface, free of Win32 so that they are tested natively: the command
// line options and debug names, the language of a Win32 language id, the
// name of the fixed-pitch font, the usage and version texts, the window
// state applied to menu items, the toolbar specification lines, and the
// aligned lines of the split list. The windowed modules (ui/, zbin/) call
// these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Options

// What the options set. Texts point into argv.
struct ui_options {
    const char *sysdir = nullptr;     // -s, -library
    const char *debug_file = nullptr; // -debugfile
    const char *debug_text = nullptr; // -debug
    int debug_level = 0;              // -debuglevel (decimal)
    const char *language = nullptr;   // -l
    const char *font = nullptr;       // -font
    const char *tree_font = nullptr;  // -treefont
    bool want_usage = false;          // -help, -h, -x
    bool want_version = false;        // -version, -v
    bool timer = false;               // -timer
    bool no_subclassing = false;      // -kb
    bool no_progress_dialogs = false; // -i
    int first_file = 0;               // index in argv of the first file argument (argc: none)
};

// Parses argv[1..argc-1] by the option table; the first argument that is
// no option ends the options. An option whose value is missing is ignored.
void ui_parse_options(int argc, char *const *argv, ui_options *out);

// Bits of a -debug value: every debug name equal to the whole value adds
// its bits; an unknown name gives 0. NULL gives 0.
unsigned ui_debug_mask(const char *value);

// The two-letter language code of a Win32 language id (primary language in
// the low 10 bits, sub-language above), or NULL.
const char *ui_language_of_langid(unsigned langid);

// The name of the fixed-pitch font made from the main font's metrics:
// weight (700 bold, 400 normal), italic flag, character height in pixels,
// vertical pixels per inch, average character width, character set.
std::string ui_fixed_font_name(int weight, int italic, int height, int pixels_per_inch, int average_width,
                               int charset);

// The texts of the usage and version boxes.
std::string ui_usage_text(void);
std::string ui_version_text(void);

// ---------------------------------------------------------------------------
// Window state on menu items

// Window-state bits of a tree window.
enum : unsigned {
    WAD_NO_TREE = 0x1,
    WAD_LEAF = 0x2,
    WAD_SPLIT = 0x4,
    WAD_BUSY = 0x8,
    WAD_PRINT_JOB = 0x10,
    WAD_CATEGORICAL = 0x20,
    WAD_PARTITIONED = 0x40,
    WAD_MAY_LOAD = 0x80,
    WAD_MANY_NODES = 0x100
};

// An item with this mask is sensitive under this state: (state & mask)
// without 0x80 is non-zero, and a mask holding 0x80 also needs 0x80 in
// the state.
bool ui_item_sensitive(uint32_t mask, unsigned state);
// It is hidden when the state meets the mask's high half.
bool ui_item_hidden(uint32_t mask, unsigned state);

// ---------------------------------------------------------------------------
// Toolbar specification

struct ui_tool_line {
    std::string item;      // menu-item name
    std::string pixmap;    // sensitive image file
    std::string pixmap_off; // insensitive image file
    bool left;             // side: "right" puts it at the right end
};
// The lines of a specification ("\n"-separated, four blank- or
// tab-separated tokens each); parsing stops at the first line with fewer
// than four tokens.
std::vector<ui_tool_line> ui_toolbar_lines(const char *spec);

// The two built-in specifications.
extern const char *const ui_toolbar_spec_colour;
extern const char *const ui_toolbar_spec_mono;

// ---------------------------------------------------------------------------
// Split list

// One line per split: name, blanks and statistic text, padded so that
// every line has the same length and the texts end in one column.
std::vector<std::string> ui_split_lines(const std::vector<std::pair<std::string, std::string>> &splits);
// The statistic text of a split: the p-value in the number format, or,
// with percent set, (1 - p) * 100 followed by "%".
std::string ui_split_statistic(double p, int precision, bool percent);

// ---------------------------------------------------------------------------
// Engine progress in a window

// The shortest time between two progress reports that reach a window (the
// status line, the dispatch of the yield callback), in milliseconds.
enum { WAD_PROGRESS_MS = 50 };
// Whether a report at millisecond tick now may reach the window when the
// last one did at tick last (0: none yet). Ticks wrap around.
bool wad_progress_due(unsigned long last, unsigned long now);
