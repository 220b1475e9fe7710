// dmz_db: the database drivers' shared dialog flow and connection texts.
#include "dmz_db.h"

#include "dmz_msg.h"

#include <cstdlib>
#include <cstring>

#include "iff.h"
#include "nlsconv.h"

namespace {
// A copy of the caller's table of dialog calls, so the caller's struct need not outlive
// dmz_db_set_ui; g_ui_set tells an installed table from none.
dmz_db_ui g_ui;
bool g_ui_set = false;

bool plain_part(const std::string &s, size_t from, size_t to)
{
    // An empty part, as in "a..b" or after a trailing dot, is not plain, which sends the whole
    // name to quoting.
    if (from >= to)
        return false;
    char c = s[from];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'))
        return false;
    for (size_t i = from + 1; i < to; i++) {
        c = s[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '$' || c == '#'))
            return false;
    }
    return true;
}

bool plain_identifier(const std::string &s)
{
    size_t from = 0;
    int parts = 0;
    for (;;) {
        size_t dot = s.find('.', from);
        size_t to = dot == std::string::npos ? s.size() : dot;
        // One to three dotted parts pass: "a.b.c" is plain, "a.b.c.d" is not.
        if (!plain_part(s, from, to) || ++parts > 3)
            return false;
        if (dot == std::string::npos)
            return true;
        from = dot + 1;
    }
}
} // namespace

void dmz_db_set_ui(const dmz_db_ui *ui)
{
    g_ui_set = ui != nullptr;
    g_ui = ui != nullptr ? *ui : dmz_db_ui{};
}

const dmz_db_ui *dmz_db_get_ui(void)
{
    return g_ui_set ? &g_ui : nullptr;
}

// A plain name goes in bare, dots included. Any other is quoted as one identifier, dots inside the
// quotes, with each quote character in it doubled: a"b gives SELECT * from "a""b".
std::string dmz_db_table_query(const char *table, char quote)
{
    std::string name = table != nullptr ? table : "";
    std::string q = "SELECT * from ";
    if (plain_identifier(name))
        return q + name;
    // Zero or a blank means the caller has no quote character to offer; the double quote serves
    // then.
    if (quote == 0 || quote == ' ')
        quote = '"';
    q += quote;
    for (char c : name) {
        q += c;
        if (c == quote)
            q += c;
    }
    q += quote;
    return q;
}

std::string dmz_db_attribute(const char *key, const char *value)
{
    std::string v = value != nullptr ? value : "";
    std::string out = key;
    out += '=';
    // A semicolon would end the attribute early, so such values go in braces with each closing
    // brace doubled: key K and value a;b} give K={a;b}}};
    if (v.find_first_of(";{}") != std::string::npos || (!v.empty() && v[0] == ' ')) {
        out += '{';
        for (char c : v) {
            out += c;
            if (c == '}')
                out += '}';
        }
        out += '}';
    } else {
        out += v;
    }
    return out + ";";
}

bool dmz_db_set_text(char **slot, const std::string &value)
{
    char *copy = nullptr;
    if (!value.empty()) {
        // The copy is made before the old text is touched, so on failure the slot keeps its value.
        // An empty value stores NULL.
        copy = strdup(value.c_str());
        if (copy == nullptr)
            return false;
    }
    // The old text may be a password or a connection text holding one.
    if (*slot != nullptr) {
        // Volatile keeps the compiler from dropping these writes as dead stores before the free.
        volatile char *p = *slot;
        while (*p != 0)
            *p++ = 0;
    }
    free(*slot);
    *slot = copy;
    return true;
}

bool dmz_db_resize_fields(iff_desc *desc, int n)
{
    while (desc->nfields > n) {
        iff_field &f = desc->fields[desc->nfields - 1];
        free(f.name);
        free(f.mask);
        // Clearing the slot leaves no freed pointers behind for a later iff_add_field to find.
        f = iff_field{};
        desc->nfields--;
    }
    while (desc->nfields < n)
        if (iff_add_field(desc) == nullptr)
            return false;
    return true;
}

void dmz_db_wipe(std::string *secret)
{
    volatile char *p = secret->data();
    for (size_t i = 0; i < secret->size(); i++)
        p[i] = 0;
    secret->clear();
}

// Replaces the characters from start up to end with at most one new one, clamping both positions
// to the secret. A refused change leaves the secret as it was.
bool dmz_db_secret_change(dmz_db_secret *s, long start, long end, const char *block, long length)
{
    long size = (long)s->length;
    if (length < 0 || length > 1 || (length > 0 && block == nullptr))
        return false;
    start = start < 0 ? 0 : (start > size ? size : start);
    end = end < start ? start : (end > size ? size : end);
    long after = size - (end - start) + length;
    if (after > DMZ_DB_PASSWORD_MAX)
        return false;
    // The tail, which may overlap its new place, moves before the new character is written, or an
    // insertion would overwrite its first character.
    memmove(s->text + start + length, s->text + end, (size_t)(size - end));
    if (length > 0)
        s->text[start] = block[0];
    // When the secret shrinks, the old characters past the new end are zeroed, not just cut off.
    for (long i = after; i < size; i++)
        ((volatile char *)s->text)[i] = 0;
    s->length = (size_t)after;
    s->text[after] = 0;
    return true;
}

// Works out the edit from a field that shows stars and exactly one typed character. With a
// six-character secret and "**x*" shown, typed is 2 and end is 6 - 1 = 5, so characters 2 to 4
// give way to x and the caret goes to 3.
bool dmz_db_secret_reconcile(dmz_db_secret *s, const char *shown, long *caret)
{
    long n = (long)s->length, m = 0, typed = -1, others = 0;
    for (; shown != nullptr && shown[m] != 0; m++)
        if (shown[m] != '*') {
            typed = m;
            others++;
        }
    // More stars than the secret has characters cannot be matched to it; this also keeps end from
    // falling before typed.
    if (others != 1 || m - 1 > n)
        return false;
    // Stars before the typed character are the secret's first ones, stars
    // after it its last ones.
    long end = n - (m - 1 - typed);
    if (!dmz_db_secret_change(s, typed, end, shown + typed, 1))
        return false;
    *caret = typed + 1;
    return true;
}

void dmz_db_secret_clear(dmz_db_secret *s)
{
    volatile char *p = s->text;
    for (size_t i = 0; i < sizeof s->text; i++)
        p[i] = 0;
    s->length = 0;
}

void dmz_db_secret_take(dmz_db_secret *s, std::string *out)
{
    // Wiped before reserve, which may free the old buffer with its content.
    dmz_db_wipe(out);
    // Room first (the empty value moves, nothing secret), then the text
    // goes in place.
    out->reserve(sizeof s->text);
    out->assign(s->text, s->length);
    dmz_db_secret_clear(s);
}

// Runs the table dialog and, on APPLY, the SQL editor, which returns here on SELECT. The result is
// 1 when the description holds a table or SQL text at the end, even one it held before the
// dialogs.
int dmz_db_choose_table(wad *w, const dmz_db_texts *t, const std::vector<std::string> &names,
                        iff_desc *desc, char quote, dmz_db_check_fn check, void *context)
{
    const dmz_db_ui *ui = dmz_db_get_ui();
    bool table_dialog = true;
    std::string selected; // kept when SELECT goes back to the table dialog
    while (table_dialog && ui != nullptr && ui->choose != nullptr) {
        int r = ui->choose(w, t, names, &selected);
        if (r == DMZ_DLG_OK) {
            if (!selected.empty())
                dmz_db_set_text(&desc->db.table, selected);
            break;
        }
        if (r != DMZ_DLG_APPLY || ui->edit_sql == nullptr)
            break;
        std::string text;
        // SQL already in the description is edited further; a query built from the selected table
        // is offered only when there is none.
        if (dmz_db_has_text(desc->db.sql))
            text = desc->db.sql;
        else if (!selected.empty())
            text = dmz_db_table_query(selected.c_str(), quote);
        int e = ui->edit_sql(w, t, &text, check, context);
        table_dialog = e == DMZ_DLG_SELECT;
        if (e == DMZ_DLG_OK)
            dmz_db_set_text(&desc->db.sql, text);
    }
    return dmz_db_has_text(desc->db.table) || dmz_db_has_text(desc->db.sql) ? 1 : 0;
}

bool dmz_db_has_text(const char *text)
{
    return text != nullptr && text[0] != 0;
}

// A description made here goes to *description or, when the caller passed no such pointer, to
// *own, which must then be valid. An existing one is returned as it is and *own stays untouched.
iff_desc *dmz_db_description(iff_desc **description, int format, iff_desc **own)
{
    iff_desc *desc = description != nullptr ? *description : nullptr;
    if (desc != nullptr)
        return desc;
    desc = iff_alloc();
    if (desc == nullptr)
        return nullptr;
    desc->format = format;
    desc->sample_value = 1.0;
    if (description != nullptr)
        *description = desc;
    else
        *own = desc;
    return desc;
}

// The result points into *copy and holds only until that string is changed or destroyed. The text
// must not be NULL.
char *dmz_db_native_text(const char *text, int encoding, std::string *copy)
{
    size_t n = strlen(text);
    copy->assign(text, n);
    copy->push_back(0);
    if (n > 0)
        nls_to_native(encoding, reinterpret_cast<unsigned char *>(copy->data()), (long)n);
    return copy->data();
}

// Leaves the query to run in db.sql: existing SQL wins, then a query built from the table, and
// with neither the user is asked.
bool dmz_db_query(wad *w, const dmz_db_texts *t, iff_desc *desc, char quote, dmz_db_list_fn list,
                  dmz_db_check_fn check, void *context, char *message)
{
    const auto has = dmz_db_has_text;
    if (has(desc->db.sql))
        return true;
    if (!has(desc->db.table)) {
        std::vector<std::string> names;
        // No message is set here when the listing fails or the user chooses nothing; only the
        // memory failure below writes one.
        if (!list(context, &names))
            return false;
        dmz_db_choose_table(w, t, names, desc, quote, check, context);
        if (has(desc->db.sql))
            return true;
        if (!has(desc->db.table))
            return false;
    }
    if (!dmz_db_set_text(&desc->db.sql, dmz_db_table_query(desc->db.table, quote))) {
        dmz_msg_set(message, DMZ_MSG_NO_MEMORY);
        return false;
    }
    return true;
}
