// growlogic: checks, rules and numbering of the grow and reshape commands
// and of the editors (see growlogic.h).
#include "growlogic.h"

#include "qz_number.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace {

// Turns text and choices from the tree-configuration, grid, bounds and category-map editors into
// checked values, and works out display formats, split moves, depth limits and the weighting
// factor. Nothing is kept between calls: input comes in as arguments, and results go out by return
// value or through a reference or pointer. The validators answer 0 or a message id. Number fields
// go through parse_int and parse_real, and grouping or excluding rows ends in ui_split_renumber,
// which closes gaps in the numbering.
bool blank(const std::string &s)
{
    return s.find_first_not_of(" \t\r") == std::string::npos;
}

// A whole number (blanks around it allowed).
bool parse_int(const std::string &s, long *out)
{
    // strtol skips leading blanks, stops at the first character it can't use and sets errno on
    // overflow. errno is cleared first, as a value left from an earlier call would refuse good
    // input.
    const char *p = s.c_str();
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(p, &end, 10);
    if (end == p || errno != 0)
        return false;
    while (*end == ' ' || *end == '\t')
        end++;
    if (*end != '\0')
        return false;
    *out = v;
    return true;
}

bool parse_real(const std::string &s, double *out)
{
    const char *p = s.c_str();
    char *end = nullptr;
    double v = std::strtod(p, &end);
    if (end == p || !std::isfinite(v))
        return false;
    while (*end == ' ' || *end == '\t')
        end++;
    if (*end != '\0')
        return false;
    *out = v;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Tree configuration

ui_check ui_tree_config_check(const ui_tree_config_text &t, long records, int32_t fields, ui_tree_config_values *out)
{
    long limit = 0, group = 0, split = 0;
    double level = 0, predictors = 0;
    // The first failing test decides message and field, and out is written only after the last one
    // passes. The upper bound keeps the later cast to int32_t from losing bits where long is
    // wider.
    if (!parse_int(t.category_limit, &limit) || limit <= 0 || limit > INT32_MAX)
        return {0x24000008, 0x68};
    if (!parse_int(t.min_group, &group) || group <= 0 || group > INT32_MAX)
        return {0x24000009, 0x0a};
    if (group > records)
        return {0x24000012, 0x0a};
    if (!parse_int(t.min_split, &split) || split <= 0 || split > INT32_MAX)
        return {0x2400000f, 0x0b};
    if (split > records)
        return {0x24000013, 0x0b};
    // The level is typed in percent: "5" gives 0.05, "100" gives 1 and still passes, "0" is
    // refused.
    if (!parse_real(t.level, &level) || !(level / 100 > 0 && level / 100 <= 1))
        return {0x2400000e, 0x9};
    if (!parse_real(t.predictors, &predictors) || predictors < 1)
        return {0x24000002, 0x8};
    if (predictors > fields)
        return {0x24000056, 0x8};
    if (out) {
        out->category_limit = static_cast<int32_t>(limit);
        out->min_group = static_cast<int32_t>(group);
        out->min_split = static_cast<int32_t>(split);
        out->alpha = level / 100;
        out->predictors = predictors;
    }
    return {};
}

// Compares exactly. That works for levels from ui_tree_config_check because 5 / 100 rounds to the
// same double as the literal 0.05; a level computed another way may differ in its last bit and get
// the "other" item.
uint32_t ui_alpha_preset(double alpha)
{
    if (alpha == 0.01)
        return 0x04000007;
    if (alpha == 0.05)
        return 0x0400000f;
    if (alpha == 0.2)
        return 0x0400000b;
    return 0x04000010;
}

const char *ui_alpha_preset_text(uint32_t preset)
{
    switch (preset) {
    case 0x04000007: return "1";
    case 0x0400000f: return "5";
    case 0x0400000b: return "20";
    default: return "";
    }
}

// ---------------------------------------------------------------------------
// Variable-properties grid

uint32_t ui_check_field_name(const std::vector<std::string> &names, size_t row, const std::string &text)
{
    for (size_t i = 0; i < names.size(); i++)
        if (i != row && names[i] == text)
            return 0x24000025;
    return 0;
}

uint32_t ui_check_intervals(const std::string &text, bool limited, long distinct)
{
    if (qz_number_kind(text.c_str()) != 1)
        return 0x24000022;
    long n = 0;
    if (!parse_int(text, &n))
        return 0x24000022;
    if (n <= 0)
        return 0x24000024;
    // With 10 distinct values the largest accepted number is 8; with 2 or fewer none passes, as n
    // is at least 1 here.
    if (limited && n > distinct - 2)
        return 0x24000023;
    return 0;
}

uint32_t ui_check_level(const std::string &text)
{
    double v = 0;
    if (qz_number_kind(text.c_str()) != 2 || !parse_real(text, &v))
        return 0x24000026;
    if (!(v > 0))
        return 0x24000028;
    if (!(v < 1))
        return 0x24000027;
    return 0;
}

std::array<bool, UI_EDIT_COLUMNS> ui_edit_enabled(const ui_edit_row &row, int split_option_b)
{
    std::array<bool, UI_EDIT_COLUMNS> on{};
    on.fill(true);
    // Tested before the target: a row marked as both counts as ignored and keeps just columns 0
    // and 1 enabled, so column 1 can still be set back.
    if (row[1] == 1) { // ignored
        for (int c = 2; c < UI_EDIT_COLUMNS; c++)
            on[c] = false;
        return on;
    }
    // A target row keeps columns 0, 2 and 3, plus 8 when column 3 holds choice 0. Column 1 is
    // closed, so the target can't be set to ignored while it is the target.
    if (row[2] == 1) { // target
        on[1] = false;
        for (int c = 3; c < UI_EDIT_COLUMNS; c++)
            on[c] = false;
        on[3] = true;
        on[8] = row[3] == 0;
        return on;
    }
    const bool continuous = row[3] == 1;
    on[4] = continuous;
    on[5] = continuous && row[4] == 0;
    if (row[6] == 3) {
        on[7] = on[9] = on[10] = false;
    } else {
        on[7] = true;
        on[9] = row[6] == 2;
        on[10] = split_option_b != 1;
    }
    return on;
}

std::vector<size_t> ui_edit_set_choice(ui_edit_grid &grid, size_t row, int column, int value)
{
    std::vector<size_t> changed;
    if (row >= grid.choice.size())
        return changed;
    const int old = grid.choice[row][column];
    std::vector<bool> touched(grid.choice.size(), false);
    // Column 2 swaps values: with 1, 0, 0 in the rows, setting row 2 to 1 gives 0, 0, 1 and
    // returns rows 0 and 2. Setting the value already held changes nothing.
    if (column == 2) {
        for (size_t r = 0; r < grid.choice.size(); r++)
            if (r != row && grid.choice[r][2] == value && grid.choice[r][2] != old) {
                grid.choice[r][2] = old;
                touched[r] = true;
            }
    } else if (column != 0) {
        for (size_t r = 0; r < grid.choice.size(); r++)
            if (r != row && r < grid.selected.size() && grid.selected[r] && grid.choice[r][column] != value) {
                grid.choice[r][column] = value;
                touched[r] = true;
            }
    }
    if (old != value) {
        grid.choice[row][column] = value;
        touched[row] = true;
    }
    for (size_t r = 0; r < touched.size(); r++)
        if (touched[r])
            changed.push_back(r);
    return changed;
}

// Gives the smaller of groups - 1 and distinct - 2: 6 groups with 5 distinct values give 3, with 7
// or more they give 5. The floor of 0 catches a field with a single distinct value.
int32_t ui_edit_intervals(int32_t groups, long distinct)
{
    long k = groups - 1;
    if (distinct < groups + 1)
        k = distinct - 2;
    return static_cast<int32_t>(std::max(k, 0L));
}

int ui_edit_missing_choice(int32_t flags, long missing_records)
{
    return missing_records > 0 && !(flags & 0x2) ? 1 : 0;
}

int32_t ui_edit_missing_flags(int32_t flags, int choice, long missing_records)
{
    if (missing_records <= 0)
        return flags;
    return choice == 1 ? flags & ~0x2 : flags | 0x2;
}

// With 4 groups the count is 3, or 4 when there are missing records and mask 0x2 is set. 0 groups
// would give -1, which becomes 0.
int32_t ui_edit_categories(int32_t groups, int32_t flags, long missing_records)
{
    const int32_t shown = groups - 1 + (missing_records > 0 && (flags & 0x2) ? 1 : 0);
    return std::max(shown, 0);
}

ui_bounds ui_parse_bounds(const std::string &text)
{
    ui_bounds b;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        number++;
        if (blank(line))
            continue;
        double v = 0;
        // The line isn't blank, so both searches find a character. The carriage return of a CRLF
        // text has to be cut here, because parse_real accepts only spaces and tabs behind the
        // number.
        std::string trimmed = line.substr(line.find_first_not_of(" \t"));
        trimmed = trimmed.substr(0, trimmed.find_last_not_of(" \t\r") + 1);
        if (trimmed.size() > 20 || !parse_real(trimmed, &v)) {
            b.message = 0x24000036;
            b.line = line;
            b.line_number = number;
            b.cuts.clear();
            return b;
        }
        if (!b.cuts.empty() && v < b.cuts.back()) {
            b.message = 0x24000038;
            b.line = line;
            b.line_number = number;
            b.cuts.clear();
            return b;
        }
        b.cuts.push_back(v);
    }
    if (b.cuts.size() < 2) {
        b.message = 0x24000035;
        b.cuts.clear();
    }
    return b;
}

// ---------------------------------------------------------------------------
// Category-map editor

void ui_split_renumber(std::vector<uint32_t> &numbers)
{
    // Maps an old number to its new one. The size is read before the entry goes in, so the first
    // number seen becomes 0: 5, 2, 5, 7 turns into 0, 1, 0, 2.
    std::map<uint32_t, uint32_t> next;
    for (uint32_t &n : numbers) {
        if (n == UI_EXCLUDED)
            continue;
        auto it = next.find(n);
        if (it == next.end())
            it = next.emplace(n, static_cast<uint32_t>(next.size())).first;
        n = it->second;
    }
}

void ui_split_group(std::vector<uint32_t> &numbers, const std::vector<bool> &selected)
{
    // One above the highest number in use, so the new group can't merge with unselected rows: 0,
    // 1, 2, 1 with rows 1 and 2 selected becomes 0, 3, 3, 1 and then 0, 1, 1, 2.
    uint32_t top = 0;
    for (uint32_t n : numbers)
        if (n != UI_EXCLUDED)
            top = std::max(top, n + 1);
    for (size_t i = 0; i < numbers.size() && i < selected.size(); i++)
        if (selected[i])
            numbers[i] = top;
    ui_split_renumber(numbers);
}

void ui_split_exclude(std::vector<uint32_t> &numbers, const std::vector<bool> &selected)
{
    for (size_t i = 0; i < numbers.size() && i < selected.size(); i++)
        if (selected[i])
            numbers[i] = UI_EXCLUDED;
    ui_split_renumber(numbers);
}

void ui_split_reset(std::vector<uint32_t> &numbers)
{
    for (size_t i = 0; i < numbers.size(); i++)
        numbers[i] = static_cast<uint32_t>(i);
}

std::string ui_split_group_name(const char *word, uint32_t number)
{
    if (number == UI_EXCLUDED)
        return "???";
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s %d", word ? word : "", static_cast<int>(number) + 1);
    return buf;
}

std::vector<std::string> ui_distinct_names(const std::vector<std::string> &names)
{
    std::vector<std::string> out;
    for (const std::string &n : names)
        if (!n.empty() && std::find(out.begin(), out.end(), n) == out.end())
            out.push_back(n);
    return out;
}

int32_t ui_split_numbers(const std::vector<std::string> &names, std::vector<int32_t> &out)
{
    std::vector<std::string> seen;
    out.assign(names.size(), -1);
    for (size_t i = 0; i < names.size(); i++) {
        if (names[i] == "???" || names[i].empty())
            continue;
        auto it = std::find(seen.begin(), seen.end(), names[i]);
        if (it == seen.end()) {
            seen.push_back(names[i]);
            it = seen.end() - 1;
        }
        out[i] = static_cast<int32_t>(it - seen.begin());
    }
    return static_cast<int32_t>(seen.size());
}

void ui_map_numbers(const std::vector<std::string> &names, std::vector<int32_t> &out, std::vector<std::string> &labels)
{
    labels.assign(1, "");
    out.assign(names.size(), 0);
    for (size_t i = 0; i < names.size(); i++) {
        if (names[i].empty())
            continue;
        if (names[i] == "???") {
            labels[0] = "???";
            continue;
        }
        auto it = std::find(labels.begin() + 1, labels.end(), names[i]);
        if (it == labels.end()) {
            labels.push_back(names[i]);
            it = labels.end() - 1;
        }
        out[i] = static_cast<int32_t>(it - labels.begin());
    }
}

std::vector<size_t> ui_order_rows(const std::vector<std::string> &names, const std::vector<std::string> &order)
{
    std::vector<size_t> rows;
    // Marks the rows already placed, so a name listed twice in order doesn't repeat them. Names b,
    // a, b, c with order a, b give rows 1, 0, 2, 3.
    std::vector<bool> taken(names.size(), false);
    for (const std::string &name : order)
        for (size_t i = 0; i < names.size(); i++)
            if (!taken[i] && names[i] == name) {
                rows.push_back(i);
                taken[i] = true;
            }
    for (size_t i = 0; i < names.size(); i++)
        if (!taken[i])
            rows.push_back(i);
    return rows;
}

std::string ui_colour_text(unsigned red, unsigned green, unsigned blue)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", red & 0xFF, green & 0xFF, blue & 0xFF);
    return buf;
}

bool ui_cost_char(char c, char decimal_point)
{
    return (c >= '0' && c <= '9') || c == decimal_point || c == '-';
}

// ---------------------------------------------------------------------------
// Reshape

namespace {

// Format and message id in cycle order; the tree and node cycles both walk this table, so moving a
// row changes both.
const std::pair<uint32_t, uint32_t> tree_formats[] = {
    {0x10101, 0x2900004e}, {0x10201, 0x2900004b}, {0x10301, 0x2900004d}, {0x20302, 0x29000030}, {0x20303, 0x29000022}};

} // namespace

uint32_t ui_next_tree_format(uint32_t fmt, uint32_t *message)
{
    const size_t n = std::size(tree_formats);
    size_t next = 0;
    for (size_t i = 0; i < n; i++)
        if (tree_formats[i].first == fmt)
            next = (i + 1) % n;
    if (message)
        *message = tree_formats[next].second;
    return tree_formats[next].first;
}

uint32_t ui_next_node_format(uint32_t fmt, uint32_t *message)
{
    // Six members: 0 (as the tree) in front of the tree's five.
    const size_t n = std::size(tree_formats);
    size_t pos = n + 1; // not found
    if (fmt == 0)
        pos = 0;
    for (size_t i = 0; i < n; i++)
        if (tree_formats[i].first == fmt)
            pos = i + 1;
    // The last format (pos n) and an unknown one (pos n + 1) both go back to 0. A position p from
    // 1 on stands for table entry p - 1, hence the shift below.
    const size_t next = pos >= n ? 0 : pos + 1;
    if (next == 0) {
        if (message)
            *message = 0x2900000c;
        return 0;
    }
    if (message)
        *message = tree_formats[next - 1].second;
    return tree_formats[next - 1].first;
}

int32_t ui_step_split(int32_t current, int32_t count, int step)
{
    if (count <= 0)
        return current;
    int32_t k = current + step;
    // Wraps by jumping to the opposite end, not by modulo: of 3 splits, 2 + 1 gives 0 and 0 - 1
    // gives 2.
    if (k >= count)
        k = 0;
    if (k < 0)
        k = count - 1;
    return k;
}

int32_t ui_expand_limit(int32_t limit, int32_t height)
{
    if (limit <= 0)
        return 0;
    return limit < height ? limit + 1 : 0;
}

// From no limit the first step goes to height - 1. The floor is 1, because one step further would
// reach 0, which means no limit.
int32_t ui_collapse_limit(int32_t limit, int32_t height)
{
    if (limit == 1)
        return 1;
    if (limit > 1)
        return limit - 1;
    return height > 1 ? height - 1 : 0;
}

// ---------------------------------------------------------------------------
// Weighting

ui_weight ui_weight_factor(const std::vector<std::pair<double, long>> &categories, long records)
{
    ui_weight w;
    for (const auto &[value, count] : categories) {
        if (!std::isfinite(value) || value < 0) {
            w.message = 0x24000060;
            return w;
        }
        w.sum += static_cast<double>(count) * value;
    }
    // Scales the weighted total to the record count: 10 records of value 0.5 and 5 of value 2 sum
    // to 15, so with 30 records the factor is 2. A zero sum can't be divided by and keeps 1.
    w.factor = w.sum > 0 ? static_cast<double>(records) / w.sum : 1.0;
    return w;
}
