// iffedit: the plain model of the import-description editor "iffEditor"
// and its preview "iffView": the field rows with their eleven types and
// the per-type columns, the enabled and read-only rules, taken and target
// flags, the merge of a freshly loaded source's fields with the old rows
// by name, mask and sample checks, validation, and the conversion between
// the editor state and an import description (percentages shown, fractions
// stored). The preview's column widths and cells. The windowed editor
// (ui/iffeditor.cpp) shows and edits this model.
#pragma once

#include "iff.h"
#include "qz_row.h"

#include <cstdint>
#include <string>
#include <vector>

struct import_ops;
struct import_driver;

enum { IFE_COLUMNS = 10, IFE_TYPES = 11 };
// Matrix columns.
enum { IFE_NUMBER = 0, IFE_NAME, IFE_TAKEN, IFE_TARGET, IFE_LENGTH, IFE_TYPE, IFE_TARGETLENGTH, IFE_ROUND,
       IFE_MASK, IFE_CENTURY };
// Type list positions.
enum { IFE_STRING = 0, IFE_REAL8, IFE_DATE, IFE_TIME, IFE_REAL4, IFE_SBYTE, IFE_BYTE, IFE_SDUAL, IFE_DUAL,
       IFE_SQUAD, IFE_QUAD };

struct ife_row {
    std::string name;
    bool taken = true;
    bool target = false;
    int length = 0;
    int type = IFE_REAL8;
    int target_length = 0;
    double round = 0;
    std::string mask; // empty: none
    int century = 0;
};

struct ife_state {
    int driver_id = -1;    // the loaded driver, -1 none
    bool loaded = false;
    bool names_in_source = false;
    bool accepts_delimiter = false;
    bool accepts_lengths = false;
    bool text_kind = false, fixed_kind = false, reread_on_length = false;
    std::string source_name;
    std::string description;
    iff_text_options text{};     // kept from load to save
    std::string db_connect, db_table, db_sql, db_userid;
    std::string delimiter;       // decoded bytes
    bool delimiter_named = false; // typed by the user (or described): reads use it
    int encoding = IFF_ENC_DEFAULT;
    int sample_kind = IFF_SAMPLE_NONE;
    double sample_size = 0;      // records, or a percentage
    long record_count = 0;       // 0: none reported
    std::string inherit_from;
    std::vector<ife_row> rows;
};

// Type table: value kind and label message of a position, and the position
// of a kind (an unknown kind gives STRING's position 0).
int ife_type_kind(int position);
uint32_t ife_type_label(int position);
int ife_type_position(int kind);

// A fresh state: 5 empty rows, the default text options.
void ife_reset(ife_state *s);
// Kind flags from the id of the driver that opened the source.
void ife_set_kind_flags(ife_state *s, int driver_id);

bool ife_cell_enabled(const ife_state &s, size_t row, int column);
bool ife_cell_read_only(const ife_state &s, size_t row, int column);
// The shown text of a cell; yes / no the texts of the flags, type_labels
// the eleven type texts.
std::string ife_cell_text(const ife_state &s, size_t row, int column, const char *yes, const char *no,
                          const char *const *type_labels);

// A choice cell (taken, target: yes then no; TYPE: the eleven types) that
// may be changed now: its number of choices and the current one (0-based);
// 0 for any other cell.
int ife_cell_choices(const ife_state &s, size_t row, int column, int *current);
// Sets choice k of such a cell as a click or the cell's menu does; false
// when the cell takes no choice or the choice is refused.
bool ife_pick_choice(ife_state *s, size_t row, int column, int k);

void ife_set_taken(ife_state *s, size_t row, bool taken);
// Refused (false) on a row that is not taken; else clears every other row.
bool ife_set_target(ife_state *s, size_t row, bool target);
void ife_insert_row(ife_state *s, size_t before);
// Only while there are at least 2 rows.
bool ife_delete_row(ife_state *s, size_t row);

// Rows of a source's field list (name, length, type, taken).
std::vector<ife_row> ife_rows_of_fields(const qz_row *fields);
// Replaces the rows by fresh ones, carrying over from old rows of the same
// name: taken, and when that row was taken the target flag, LENGTH (when
// lengths are accepted), TYPE, TARGETLENGTH, ROUND, MASK and CENTURY.
void ife_merge_rows(ife_state *s, std::vector<ife_row> fresh);

// A DATE mask begins with one of the first three letters, a TIME mask with
// one of the last three of letters (six characters); others pass.
bool ife_mask_ok(int type, const std::string &mask, const char *letters);
// 0 when the sample size is acceptable for the kind, else the message id
// (0x24000052 / 0x24000051 records, 0x24000050 percent).
uint32_t ife_sample_refusal(const ife_state &s, int kind, double value);

struct ife_problem {
    uint32_t message = 0; // 0x25000011 no name, 0x25000001 mask, 0x25000004 same name
    int row = 0;          // 1-based
    std::string name;
};
bool ife_validate(const ife_state &s, const char *letters, ife_problem *problem);

// The description of the state (a new record for iff_free); NULL when
// memory runs out.
iff_desc *ife_build(const ife_state &s);
// Takes a description's settings and rows (a stored fraction is shown as a
// percentage; DV marks its row); the source itself is loaded by the caller.
void ife_take_description(ife_state *s, const iff_desc *d);

// Preview: the taken fields of a source's list, 15 records at most.
struct ife_preview {
    std::vector<std::string> names;
    std::vector<int> widths;
    std::vector<std::vector<std::string>> cells; // up to 15 rows
};
enum { IFE_PREVIEW_ROWS = 15 };
// The column width of a field: its length when given and not shorter than
// the name, else the name's length; at least 12 without a length.
int ife_preview_width(const std::string &name, int length);
// Reads the preview from an opened source and closes it (when its field
// list fails, its driver already did); false when the source gives no
// field list.
bool ife_preview_read(const import_ops *ops, void *handle, ife_preview *out);

// Takes what a text driver found when it opened a source, from the
// description it handed back: the delimiter, whether values are quoted
// (QUOTED), and a sampling the description asks for.
void ife_take_findings(ife_state *s, const iff_desc *found);

// The DELIMITER field takes a delimiter before any source is read, and
// after a read while the driver accepts one.
bool ife_delimiter_editable(const ife_state &s);
// The description a read of a source by driver `driver_id` starts from: a
// new record holding only the delimiter the user named, when the driver
// reads delimited text (`delimited`); NULL when nothing was named or the
// driver takes no delimiter (the driver then finds it itself), or when
// memory runs out.
iff_desc *ife_read_description(const ife_state &s, int driver_id, bool delimited);
// Takes a typed DELIMITER (decoded): a changed text counts as named, an
// empty one leaves the delimiter to the driver again.
void ife_name_delimiter(ife_state *s, const std::string &decoded);

// Loading a source into the editor: takes the field list of an opened
// source (`name` its file name) into `next`, with the driver's flags and
// record count, and closes the source whatever the outcome. A source found
// by automatic detection counts as its detected driver's.
enum { IFE_LOAD_TAKEN, IFE_LOAD_NO_FIELDS, IFE_LOAD_DESCRIPTION };
int ife_load_source(ife_state *next, import_driver *driver, void *handle, const char *name);
