// growlogic: the plain decisions behind growing and reshaping trees and
// behind the editors of the tree window, free of Win32 so that they are
// tested natively: the checks of the tree configuration, the validators
// and the dependency rule of the variable-properties grid with its cell
// setting, the parsing of user interval bounds, the numbering of split and
// map groups, the group order, the display-format cycles, the moves
// between alternative splits, the depth limit of expand and collapse, and
// the weighting factor.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// Tree configuration

// The texts of the dialog's fields.
struct ui_tree_config_text {
    std::string category_limit; // field 0x68
    std::string min_group;      // 0x0a
    std::string min_split;      // 0x0b
    std::string level;          // 0x9, percent
    std::string predictors;     // 0x8
};
struct ui_tree_config_values {
    int32_t category_limit = 0, min_group = 0, min_split = 0;
    double alpha = 0;      // fraction
    double predictors = 0;
};
// A refused check: the message id and the id of the field that gets the
// focus; message 0 when everything passed.
struct ui_check {
    uint32_t message = 0;
    uint32_t field = 0;
};
// Checks in the dialog's order; on success fills out.
ui_check ui_tree_config_check(const ui_tree_config_text &text, long records, int32_t fields,
                              ui_tree_config_values *out);
// The preset item of a significance level (0x04000007 1 %, 0x0400000f 5 %,
// 0x0400000b 20 %, else 0x04000010 other).
uint32_t ui_alpha_preset(double alpha);
// The text a preset puts in the level field ("" for other).
const char *ui_alpha_preset_text(uint32_t preset);

// ---------------------------------------------------------------------------
// Variable-properties grid

enum { UI_EDIT_COLUMNS = 11 };

// Validators: 0 accepted, else the message id of the reason.
uint32_t ui_check_field_name(const std::vector<std::string> &names, size_t row, const std::string &text);
// distinct: the field's number of distinct values; limited only for a
// continuous row with automatic intervals.
uint32_t ui_check_intervals(const std::string &text, bool limited, long distinct);
uint32_t ui_check_level(const std::string &text);

// A row's cells as choice numbers (0-based; free-text columns 0, 5, 7 are
// not used).
using ui_edit_row = std::array<int, UI_EDIT_COLUMNS>;
// The dependency rule: which cells of the row are enabled.
std::array<bool, UI_EDIT_COLUMNS> ui_edit_enabled(const ui_edit_row &row, int split_option_b);

// The grid as the editor keeps it: per row the cell texts and choice
// numbers, the row's selection.
struct ui_edit_grid {
    std::vector<ui_edit_row> choice;
    std::vector<std::array<std::string, UI_EDIT_COLUMNS>> text;
    std::vector<bool> selected;
};
// Sets a choice cell: the exclusive column 2 gives a row that already holds
// the new value this row's old value; other columns give the value to every
// selected row too. Returns the rows changed (in row order).
std::vector<size_t> ui_edit_set_choice(ui_edit_grid &grid, size_t row, int column, int value);
// The number shown for the automatic intervals of a field: groups of its
// current map minus 1, or its distinct values minus 2 when it has fewer
// than groups + 1; never below 0.
int32_t ui_edit_intervals(int32_t groups, long distinct);
// The Missing column of a field (0 No, 1 Yes): Yes when the field has
// missing values (declared or empty; category 0 holds records) and they
// are left out, that is engine bit 2 (missing values form a category of
// their own) is clear.
int ui_edit_missing_choice(int32_t flags, long missing_records);
// The engine flags after the Missing cell: for a field with missing values
// bit 2 is set exactly when the cell says No; a field without any keeps
// its bit (there is nothing for it to act on).
int32_t ui_edit_missing_flags(int32_t flags, int choice, long missing_records);
// The Count shown for a categorical field: the categories the tree shows,
// that is the groups of its map but the missing group 0, which counts only
// when its missing values form a category of their own.
int32_t ui_edit_categories(int32_t groups, int32_t flags, long missing_records);

// User interval bounds, one value a line. message 0 when accepted (cuts
// filled); else 0x24000036 (not a number), 0x24000038 (decreasing) with the
// line's text and its number (1-based), or 0x24000035 (fewer than 2).
struct ui_bounds {
    uint32_t message = 0;
    std::string line;
    int line_number = 0;
    std::vector<double> cuts;
};
ui_bounds ui_parse_bounds(const std::string &text);

// ---------------------------------------------------------------------------
// Category-map editor

constexpr uint32_t UI_EXCLUDED = 0xFFFF;

// forceSplit: Group gives the selected rows one new number, Exclude gives
// them UI_EXCLUDED; both renumber 0, 1, 2... by first appearance down the
// rows (excluded rows keep UI_EXCLUDED). Reset gives every row its index.
void ui_split_group(std::vector<uint32_t> &numbers, const std::vector<bool> &selected);
void ui_split_exclude(std::vector<uint32_t> &numbers, const std::vector<bool> &selected);
void ui_split_renumber(std::vector<uint32_t> &numbers);
void ui_split_reset(std::vector<uint32_t> &numbers);
// "%s %d" of the word and number + 1; "???" for UI_EXCLUDED.
std::string ui_split_group_name(const char *word, uint32_t number);

// The distinct non-empty names in row order.
std::vector<std::string> ui_distinct_names(const std::vector<std::string> &names);
// forceSplit OK: per row its split group (-1 for "???", the others 0, 1,
// 2... by first appearance); returns the number of split groups.
int32_t ui_split_numbers(const std::vector<std::string> &names, std::vector<int32_t> &out);
// mapEdit OK: per row its map group ("???" and empty names 0, the others
// 1, 2... by first appearance); labels[g] is group g's name (labels[0]
// "???" or empty).
void ui_map_numbers(const std::vector<std::string> &names, std::vector<int32_t> &out,
                    std::vector<std::string> &labels);
// "Order": the new row order, the rows of order[0] first (in their old
// order), then those of order[1]...; rows whose name is not in the order
// come last.
std::vector<size_t> ui_order_rows(const std::vector<std::string> &names, const std::vector<std::string> &order);
// "#%02X%02X%02X" of 8-bit components.
std::string ui_colour_text(unsigned red, unsigned green, unsigned blue);
// setCosts: a typed character is a digit, the decimal point or "-".
bool ui_cost_char(char c, char decimal_point);

// ---------------------------------------------------------------------------
// Reshape

// The next tree display format after fmt and its message id.
uint32_t ui_next_tree_format(uint32_t fmt, uint32_t *message);
// The next node display format (0 first: as the tree).
uint32_t ui_next_node_format(uint32_t fmt, uint32_t *message);
// The split index after a move by step (+1 or -1), wrapping.
int32_t ui_step_split(int32_t current, int32_t count, int step);
// Depth limits (0 none) after expand and collapse with the tree's height.
int32_t ui_expand_limit(int32_t limit, int32_t height);
int32_t ui_collapse_limit(int32_t limit, int32_t height);

// ---------------------------------------------------------------------------
// Weighting

// The categories of the weight field from category 1 (category 0 holds the
// missing values and is no weight): value and record count. message
// 0x24000060 for a negative or non-finite value; else factor N / S (1 when
// S is 0).
struct ui_weight {
    uint32_t message = 0;
    double sum = 0;
    double factor = 1;
};
ui_weight ui_weight_factor(const std::vector<std::pair<double, long>> &categories, long records);
