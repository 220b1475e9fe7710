// iffedit: the import-description editor's model (see the header).
#include "iffedit.h"

#include "autodmz.h"
#include "import_driver.h"
#include "qz_value.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps the editor's rows and settings in an ife_state and converts them to and from an import
// description. ife_load_source fills the state from an opened driver, ife_take_description from an
// existing description; the cell functions decide what may be edited and apply changes,
// ife_validate finds the first bad row, and ife_build makes the new description. A row's type is a
// position in the types table, which ife_type_kind and ife_type_position translate to and from
// value kinds. The setters keep two rules: setting a target clears the others, and a target row
// must be taken.
struct type_row {
    int kind;
    uint32_t label;
};
// The row order is the numbering of the type positions: r.type indexes this table and is also
// compared with IFE_STRING, IFE_DATE and IFE_TIME, so the order must agree with those constants.
const type_row types[IFE_TYPES] = {{V_STRING, 0x25000029}, {V_DOUBLE, 0x25000031}, {V_DATE, 0x25000025},
                                   {V_TIME, 0x25000043},   {V_FLOAT, 0x25000030},  {V_INT8, 0x25000037},
                                   {V_UINT8, 0x25000045},  {V_INT16, 0x25000038},  {V_UINT16, 0x25000046},
                                   {V_INT32, 0x2500003a},  {V_UINT32, 0x25000047}};

// Returns a heap copy that the receiver must free. An empty text becomes NULL, which text_of turns
// back into an empty one.
char *dup_or_null(const std::string &s)
{
    return s.empty() ? nullptr : strdup(s.c_str());
}

std::string text_of(const char *s)
{
    return s ? s : "";
}

} // namespace

int ife_type_kind(int position)
{
    return position >= 0 && position < IFE_TYPES ? types[position].kind : V_STRING;
}

uint32_t ife_type_label(int position)
{
    return position >= 0 && position < IFE_TYPES ? types[position].label : types[0].label;
}

int ife_type_position(int kind)
{
    for (int i = 0; i < IFE_TYPES; i++)
        if (types[i].kind == kind)
            return i;
    return IFE_STRING;
}

void ife_reset(ife_state *s)
{
    *s = ife_state{};
    s->text.single_line = 1;
    s->rows.assign(5, ife_row{});
}

void ife_set_kind_flags(ife_state *s, int id)
{
    s->text_kind = id >= 13 && id <= 18;
    s->fixed_kind = id == 17 || id == 18;
    s->reread_on_length = id == 17;
}

// An untaken row still has number, name, taken and length enabled through the default branch.
// Target length and round exclude each other: the string type has the first, the other types the
// second.
bool ife_cell_enabled(const ife_state &s, size_t row, int column)
{
    if (row >= s.rows.size())
        return false;
    const ife_row &r = s.rows[row];
    switch (column) {
    case IFE_TARGET:
    case IFE_TYPE:
        return r.taken;
    case IFE_TARGETLENGTH:
        return r.taken && r.type == IFE_STRING;
    case IFE_ROUND:
        return r.taken && r.type != IFE_STRING;
    case IFE_MASK:
        return r.taken && (r.type == IFE_DATE || r.type == IFE_TIME);
    case IFE_CENTURY:
        return r.taken && r.type == IFE_DATE;
    default:
        return true;
    }
}

bool ife_cell_read_only(const ife_state &s, size_t row, int column)
{
    if (row >= s.rows.size() || !ife_cell_enabled(s, row, column))
        return true;
    switch (column) {
    case IFE_NUMBER:
        return true;
    case IFE_NAME:
        return !s.loaded || s.names_in_source;
    case IFE_TYPE:
        return !s.text_kind;
    case IFE_LENGTH:
        return !s.accepts_lengths;
    default:
        return false;
    }
}

// Returns how many choices the cell offers, 0 if it is read-only or free text; for a read-only
// cell *current isn't written. In the yes/no columns choice 0 is yes and 1 is no.
int ife_cell_choices(const ife_state &s, size_t row, int column, int *current)
{
    if (ife_cell_read_only(s, row, column))
        return 0;
    const ife_row &r = s.rows[row];
    int n = 0, k = 0;
    if (column == IFE_TAKEN || column == IFE_TARGET) {
        n = 2;
        k = (column == IFE_TAKEN ? r.taken : r.target) ? 0 : 1;
    } else if (column == IFE_TYPE) {
        n = IFE_TYPES;
        k = r.type;
    }
    if (current)
        *current = k;
    return n;
}

bool ife_pick_choice(ife_state *s, size_t row, int column, int k)
{
    // The count is 0 for cells that are read-only or have no choices, so this one test refuses
    // them too, and the last branch below can only be the type column.
    if (k < 0 || k >= ife_cell_choices(*s, row, column, nullptr))
        return false;
    if (column == IFE_TAKEN)
        ife_set_taken(s, row, k == 0);
    else if (column == IFE_TARGET)
        return ife_set_target(s, row, k == 0);
    else
        s->rows[row].type = k;
    return true;
}

std::string ife_cell_text(const ife_state &s, size_t row, int column, const char *yes, const char *no,
                          const char *const *type_labels)
{
    if (row >= s.rows.size())
        return "";
    const ife_row &r = s.rows[row];
    char buf[64];
    auto integer = [&](int v) { return v == 0 ? std::string() : std::to_string(v); };
    switch (column) {
    case IFE_NUMBER:
        return std::to_string(row + 1);
    case IFE_NAME:
        return r.name;
    case IFE_TAKEN:
        return r.taken ? text_of(yes) : text_of(no);
    case IFE_TARGET:
        return r.target ? text_of(yes) : text_of(no);
    case IFE_LENGTH:
        return integer(r.length);
    case IFE_TYPE:
        return type_labels ? text_of(type_labels[r.type >= 0 && r.type < IFE_TYPES ? r.type : 0]) : "";
    case IFE_TARGETLENGTH:
        return integer(r.target_length);
    case IFE_ROUND:
        if (r.round == 0)
            return "";
        std::snprintf(buf, sizeof buf, "%g", r.round);
        return buf;
    case IFE_MASK:
        return r.mask;
    case IFE_CENTURY:
        return integer(r.century);
    default:
        return "";
    }
}

void ife_set_taken(ife_state *s, size_t row, bool taken)
{
    if (row >= s->rows.size())
        return;
    s->rows[row].taken = taken;
    // A row that isn't taken can't be the target, so the mark goes with it.
    if (!taken)
        s->rows[row].target = false;
}

bool ife_set_target(ife_state *s, size_t row, bool target)
{
    if (row >= s->rows.size())
        return false;
    if (!target) {
        s->rows[row].target = false;
        return true;
    }
    // Refused before the other rows are cleared, so a failed call leaves the old target in place.
    if (!s->rows[row].taken)
        return false;
    for (ife_row &r : s->rows)
        r.target = false;
    s->rows[row].target = true;
    return true;
}

void ife_insert_row(ife_state *s, size_t before)
{
    if (before > s->rows.size())
        before = s->rows.size();
    s->rows.insert(s->rows.begin() + static_cast<long>(before), ife_row{});
}

bool ife_delete_row(ife_state *s, size_t row)
{
    if (s->rows.size() < 2 || row >= s->rows.size())
        return false;
    s->rows.erase(s->rows.begin() + static_cast<long>(row));
    return true;
}

std::vector<ife_row> ife_rows_of_fields(const qz_row *fields)
{
    std::vector<ife_row> rows;
    for (int32_t i = 0; fields && i < fields->nf; i++) {
        ife_row r;
        r.name = text_of(fields->slots[i].name);
        r.length = fields->slots[i].spare;
        r.type = ife_type_position(fields->slots[i].kind);
        rows.push_back(r);
    }
    return rows;
}

// Carries settings over to the new field list by name. Order and count come from fresh, and old
// rows without a match are lost. An untaken old row passes on just that state, so the other values
// stay as in fresh. Among equal old names the first one wins.
void ife_merge_rows(ife_state *s, std::vector<ife_row> fresh)
{
    for (ife_row &n : fresh)
        for (const ife_row &o : s->rows) {
            if (o.name.empty() || o.name != n.name)
                continue;
            n.taken = o.taken;
            if (o.taken) {
                n.target = o.target;
                if (s->accepts_lengths)
                    n.length = o.length;
                n.type = o.type;
                n.target_length = o.target_length;
                n.round = o.round;
                n.mask = o.mask;
                n.century = o.century;
            }
            break;
        }
    s->rows = std::move(fresh);
}

bool ife_mask_ok(int type, const std::string &mask, const char *letters)
{
    if (type != IFE_DATE && type != IFE_TIME)
        return true;
    if (mask.empty())
        return true;
    const std::string l = text_of(letters);
    if (l.size() < 6)
        return true;
    // The first three letters are for dates, the next three for times, and only the mask's first
    // character is tested: with "DMYhms" the date mask "YMD" passes and "hm" doesn't.
    const std::string allowed = type == IFE_DATE ? l.substr(0, 3) : l.substr(3, 3);
    return allowed.find(mask[0]) != std::string::npos;
}

uint32_t ife_sample_refusal(const ife_state &s, int kind, double value)
{
    if (kind == IFF_SAMPLE_RECORDS) {
        // Without a known record count there is no upper limit to test against, so a value of 0 or
        // less gets a different message and larger values pass.
        if (value <= 0)
            return s.record_count > 0 ? 0x24000051 : 0x24000052;
        if (s.record_count > 0 && value > static_cast<double>(s.record_count))
            return 0x24000051;
    } else if (kind == IFF_SAMPLE_FRACTION) {
        if (value <= 0 || value > 100)
            return 0x24000050;
    }
    return 0;
}

bool ife_validate(const ife_state &s, const char *letters, ife_problem *problem)
{
    ife_problem p;
    for (size_t i = 0; i < s.rows.size(); i++) {
        const ife_row &r = s.rows[i];
        p.row = static_cast<int>(i) + 1;
        p.name = r.name;
        if (r.name.empty()) {
            p.message = 0x25000011;
            break;
        }
        if (!ife_mask_ok(r.type, r.mask, letters)) {
            p.message = 0x25000001;
            break;
        }
        // Only taken rows clash, and only with rows above, so the second of two equal names is the
        // one reported. Empty names and bad masks are refused in untaken rows too.
        bool same = false;
        for (size_t j = 0; j < i && r.taken; j++)
            same = same || (s.rows[j].taken && s.rows[j].name == r.name);
        if (same) {
            p.message = 0x25000004;
            break;
        }
    }
    if (p.message != 0 && problem)
        *problem = p;
    return p.message == 0;
}

iff_desc *ife_build(const ife_state &s)
{
    iff_desc *d = iff_alloc();
    if (d == nullptr)
        return nullptr;
    d->version = 1.0;
    d->description = dup_or_null(s.description);
    d->format = s.driver_id < 0 ? 0 : s.driver_id;
    d->file_name = dup_or_null(s.source_name);
    if (!s.source_name.empty())
        d->source_kind = IFF_SOURCE_NAME;
    if (s.text_kind) {
        // The whole text block is copied first; titled and the delimiter must be set after it, or
        // the copy would overwrite them.
        d->text = s.text;
        d->text.titled = s.names_in_source ? IFF_TITLED : IFF_UNTITLED;
        std::snprintf(d->text.delimiter, sizeof d->text.delimiter, "%s", s.delimiter.c_str());
    }
    if (s.driver_id == 27 || s.driver_id == 28) {
        d->db.connect = dup_or_null(s.db_connect);
        d->db.table = dup_or_null(s.db_table);
        d->db.sql = dup_or_null(s.db_sql);
        d->db.userid = dup_or_null(s.db_userid);
    }
    d->encoding = s.encoding;
    for (const ife_row &r : s.rows)
        if (r.target) {
            d->target = dup_or_null(r.name);
            break;
        }
    d->inherit_from = dup_or_null(s.inherit_from);
    d->sample_kind = s.sample_kind;
    // The editor holds a fraction as a percentage, the description as a part of 1: 25 becomes
    // 0.25, and ife_take_description reverses it.
    d->sample_value = s.sample_kind == IFF_SAMPLE_FRACTION ? s.sample_size * 0.01 : s.sample_size;
    for (const ife_row &r : s.rows) {
        iff_field *f = iff_add_field(d);
        if (f == nullptr) {
            iff_free(d);
            return nullptr;
        }
        f->type = ife_type_kind(r.type);
        f->name = strdup(r.name.c_str());
        f->length = r.length;
        f->ignore = r.taken ? 0 : 1;
        f->round = r.round;
        f->mask = dup_or_null(r.mask);
        f->century = r.century;
        f->target_length = r.target_length;
    }
    return d;
}

void ife_take_description(ife_state *s, const iff_desc *d)
{
    if (d == nullptr)
        return;
    s->delimiter = d->text.delimiter;
    s->delimiter_named = !s->delimiter.empty();
    s->encoding = d->encoding;
    s->sample_kind = d->sample_kind;
    s->sample_size = d->sample_kind == IFF_SAMPLE_FRACTION ? d->sample_value * 100.0 : d->sample_value;
    s->text = d->text;
    s->inherit_from = text_of(d->inherit_from);
    s->db_connect = text_of(d->db.connect);
    s->db_table = text_of(d->db.table);
    s->db_sql = text_of(d->db.sql);
    s->db_userid = text_of(d->db.userid);
    s->rows.clear();
    for (int32_t i = 0; i < d->nfields; i++) {
        const iff_field &f = d->fields[i];
        ife_row r;
        r.name = text_of(f.name);
        r.taken = !f.ignore;
        r.length = f.length;
        r.type = ife_type_position(f.type);
        r.round = f.round;
        r.mask = text_of(f.mask);
        r.century = f.century;
        r.target_length = f.target_length;
        r.target = d->target && r.taken && r.name == d->target;
        s->rows.push_back(r);
    }
}

// A given length counts unless the name is longer: "income" with length 4 gives 6. Without a
// length the width is at least 12.
int ife_preview_width(const std::string &name, int length)
{
    const int n = static_cast<int>(name.size());
    if (length > 0)
        return length >= n ? length : n;
    return n > 12 ? n : 12;
}

bool ife_preview_read(const import_ops *ops, void *handle, ife_preview *out)
{
    *out = ife_preview{};
    const qz_row *fields = ops && ops->fields ? ops->fields(handle) : nullptr;
    if (fields == nullptr)
        return false; // the driver closed its source
    // From here on this function closes the handle on each way out; when the fields call returned
    // NULL, the driver had already done so.
    if (fields->nf <= 0) {
        ops->close(handle);
        return false;
    }
    std::vector<int32_t> taken;
    // Columns of kind 0 are left out. taken keeps the source index of the others, so names, widths
    // and cells share one numbering.
    for (int32_t i = 0; i < fields->nf; i++)
        if (fields->slots[i].kind != 0) {
            taken.push_back(i);
            const std::string name = text_of(fields->slots[i].name);
            out->names.push_back(name);
            out->widths.push_back(ife_preview_width(name, fields->slots[i].spare));
        }
    for (int n = 0; n < IFE_PREVIEW_ROWS; n++) {
        const qz_row *r = ops->next(handle);
        if (r == nullptr)
            break;
        std::vector<std::string> row;
        for (size_t k = 0; k < taken.size(); k++) {
            char buf[QZ_VALUE_TEXT_MAX];
            const int32_t i = taken[k];
            // A record may have fewer slots than the field list. A missing or unformattable value
            // shows the placeholder, cut to the column's width like other text.
            const char *t = i < r->nf ? qz_value_format(buf, &r->slots[i].value) : nullptr;
            std::string text = t ? t : "?uhoh?";
            if (static_cast<int>(text.size()) > out->widths[k])
                text.resize(static_cast<size_t>(out->widths[k]));
            row.push_back(text);
        }
        out->cells.push_back(row);
    }
    ops->close(handle);
    return true;
}

// Leaves delimiter_named alone, so a delimiter taken over here doesn't count as named and
// ife_read_description won't pass it on by itself. Sampling settings stay as they are when found
// has none.
void ife_take_findings(ife_state *s, const iff_desc *found)
{
    if (found == nullptr)
        return;
    s->delimiter = found->text.delimiter;
    s->text.quoted = found->text.quoted;
    if (found->sample_kind != IFF_SAMPLE_NONE) {
        s->sample_kind = found->sample_kind;
        s->sample_size = found->sample_kind == IFF_SAMPLE_FRACTION ? found->sample_value * 100 : found->sample_value;
    }
}

bool ife_delimiter_editable(const ife_state &s)
{
    return !s.loaded || s.accepts_delimiter;
}

// Hands a delimiter to a read only if it was named. NULL means there is nothing to pass on or the
// allocation failed; otherwise the caller owns the result.
iff_desc *ife_read_description(const ife_state &s, int driver_id, bool delimited)
{
    if (!delimited || !s.delimiter_named || s.delimiter.empty())
        return nullptr;
    iff_desc *d = iff_alloc();
    if (d == nullptr)
        return nullptr;
    d->format = driver_id;
    std::snprintf(d->text.delimiter, sizeof d->text.delimiter, "%s", s.delimiter.c_str());
    return d;
}

void ife_name_delimiter(ife_state *s, const std::string &decoded)
{
    // Unchanged text keeps the flag: a found "," confirmed as "," stays unnamed, while changing it
    // to ";" makes it named. Empty text clears the flag.
    if (decoded != s->delimiter)
        s->delimiter_named = !decoded.empty();
    else if (decoded.empty())
        s->delimiter_named = false;
    s->delimiter = decoded;
}

int ife_load_source(ife_state *next, import_driver *driver, void *handle, const char *name)
{
    const qz_row *fields = driver->ops.fields(handle);
    if (fields == nullptr)
        return IFE_LOAD_NO_FIELDS; // the driver closed its source
    if (fields->nf <= 0 || driver->kind == IMPORT_KIND_DESCRIPTION) {
        // The result is settled before the close, so that fields isn't read after it. next is
        // still untouched at this point.
        const int result = fields->nf <= 0 ? IFE_LOAD_NO_FIELDS : IFE_LOAD_DESCRIPTION;
        driver->ops.close(handle);
        return result;
    }
    // Uses the id of the driver that was opened. The unwrap below replaces driver and handle, and
    // the id, capabilities, count and close that follow refer to the replacements.
    ife_set_kind_flags(next, driver->id);
    if (driver->kind == IMPORT_KIND_AUTODETECT)
        autodetect_unwrap(handle, &driver, &handle);
    next->driver_id = driver->id;
    next->names_in_source = driver->names_in_source;
    next->accepts_delimiter = driver->delimited;
    next->accepts_lengths = driver->user_widths;
    next->source_name = name ? name : "";
    next->description = driver->kind == IMPORT_KIND_FILE && name ? std::string(driver->name) + ": " + name
                                                                    : std::string(driver->name);
    next->record_count = driver->ops.count ? driver->ops.count(handle) : 0;
    // 0 stands for an unknown count, which ife_sample_refusal relies on.
    if (next->record_count < 0)
        next->record_count = 0;
    // Must follow the setting of accepts_lengths, which the merge reads, and come before the
    // close, since the rows are copied out of fields here.
    ife_merge_rows(next, ife_rows_of_fields(fields));
    next->loaded = true;
    driver->ops.close(handle);
    return IFE_LOAD_TAKEN;
}
