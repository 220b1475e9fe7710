// dmz_db: what the two database drivers (ODBC and the Oracle 7 client)
// share: the seam to their dialogs, the table-and-query flow that runs them,
// the default query of a table with its identifier quoting, and the
// connection-text rules.
//
// The dialogs ("sqlConnect", "tableselect", "editSQL") are windowed code;
// the drivers reach them only through the dmz_db_ui table, which the
// windowed program installs and native tests script. Without a table (or
// without a slot) a dialog counts as cancelled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct iff_desc;
struct wad;

// Results of the dialogs.
enum { DMZ_DLG_CANCEL = 0, DMZ_DLG_OK = 1, DMZ_DLG_APPLY = 2, DMZ_DLG_SELECT = 3 };

// Longest password the connect dialog takes.
enum { DMZ_DB_PASSWORD_MAX = 255 };

// Catalogue texts of one driver's dialogs (message ids).
struct dmz_db_texts {
    uint32_t list_label, selection_label, apply_label, table_title;
    uint32_t sql_title, select_label;
    uint32_t login_title, user_label, password_label, connect_label;
};

struct dmz_db_ui {
    // "sqlConnect": user, password (at most DMZ_DB_PASSWORD_MAX characters)
    // and connection text, each starting with its current value.
    // DMZ_DLG_OK or DMZ_DLG_CANCEL.
    int (*login)(wad *w, const dmz_db_texts *t, std::string *user, std::string *password,
                 std::string *connect);
    // "tableselect": a selection among names (title, labels of t),
    // starting with *selected (when not empty). Sets *selected to the
    // selection text (also for APPLY). DMZ_DLG_OK, DMZ_DLG_CANCEL or
    // DMZ_DLG_APPLY.
    int (*choose)(wad *w, const dmz_db_texts *t, const std::vector<std::string> &names,
                  std::string *selected);
    // "editSQL": edits *text. OK first runs check (when given) on the
    // text: a refusal shows its message in a modal box and the editor
    // stays. DMZ_DLG_OK, DMZ_DLG_SELECT or DMZ_DLG_CANCEL.
    int (*edit_sql)(wad *w, const dmz_db_texts *t, std::string *text,
                    bool (*check)(void *context, const std::string &sql, std::string *message), void *context);
};
// Installs the table (copied; NULL removes it).
void dmz_db_set_ui(const dmz_db_ui *ui);
const dmz_db_ui *dmz_db_get_ui(void);

// Checks a query in the editor: true when it is sound; else false with the
// text to show in *message.
typedef bool (*dmz_db_check_fn)(void *context, const std::string &sql, std::string *message);

// The table dialog and the SQL editor over names: OK takes the selection as
// the description's table; APPLY opens the editor (its text the
// description's query, else the default query of the selection); the
// editor's OK (once check, when given, accepts the text) takes the text as
// the query; SELECT goes back to the table dialog, on the same selection;
// CANCEL ends both. 1 when the description then has a table
// or a query, else 0.
int dmz_db_choose_table(wad *w, const dmz_db_texts *t, const std::vector<std::string> &names,
                        iff_desc *desc, char quote, dmz_db_check_fn check, void *context);

// The default query of a table: "SELECT * from " and the name, which stays
// as it is when it is a plain identifier (letters, digits, "_", "$", "#",
// not starting with a digit), also qualified by an owner or catalogue
// ("a.b", "a.b.c"); any other name is quoted with quote, its quotes doubled.
std::string dmz_db_table_query(const char *table, char quote);

// One attribute "key=value;" of a connection text: a value holding ";", "{"
// or "}" (or starting with a space) goes in braces with "}" doubled.
std::string dmz_db_attribute(const char *key, const char *value);

// A text that is there and not empty.
bool dmz_db_has_text(const char *text);

// Replaces a text in a description (NULL or "" clears it; the old text is
// overwritten with zeros before it is freed): false when memory is short.
bool dmz_db_set_text(char **slot, const std::string &value);

// Makes the description's field list hold exactly n entries (new ones
// zeroed); false when memory is short.
bool dmz_db_resize_fields(iff_desc *desc, int n);

// Overwrites a secret with zeros before it is released.
void dmz_db_wipe(std::string *secret);

// The connect dialog's hidden password: the field shows one "*" per
// character and the characters themselves live only here.
struct dmz_db_secret {
    char text[DMZ_DB_PASSWORD_MAX + 1];
    size_t length;
};
// Applies a change the password field offers (characters start..end of the
// field replaced by block): one typed character (over a selection or not)
// and deletions are taken; more than one character at once (a paste) and
// anything past DMZ_DB_PASSWORD_MAX characters are refused (false, the
// secret unchanged).
bool dmz_db_secret_change(dmz_db_secret *s, long start, long end, const char *block, long length);
// The password field shows a text that no offered change explained (a
// character typed over a selection of stars): when it is the secret's
// stars with one character typed in place of a run of them, that change is
// applied (true, *caret after it); anything else is refused (false). The
// field is then to show s->length stars either way.
bool dmz_db_secret_reconcile(dmz_db_secret *s, const char *shown, long *caret);
// Overwrites the secret with zeros.
void dmz_db_secret_clear(dmz_db_secret *s);
// Moves the secret into *out (its earlier value wiped first, so that no
// copy of either is left behind) and clears the secret.
void dmz_db_secret_take(dmz_db_secret *s, std::string *out);

// The ODBC connection text of a data-source name with user and password
// ("DSN=Sales;UID=u;"; absent or empty user and password are left out).
std::string dmz_odbc_connection_text(const char *dsn, const char *user, const char *password);

// The engine's date (day number and fraction of the day) of the Oracle
// client's 7 bytes (century + 100, year + 100, month, day, hour + 1,
// minute + 1, second + 1); a time out of range counts as midnight.
double dmz_oracle_date(const unsigned char *bytes);
// Test hook: forgets the Oracle client binding (unloading the library), so
// that the next open binds it again.
void dmz_oracle_reset_client(void);

// The description a database driver's open works on: the caller's, else a
// new one for format (sampling value 1.0) handed back through description,
// or kept in *own when the caller passed no place for it. NULL when memory
// is short.
iff_desc *dmz_db_description(iff_desc **description, int format, iff_desc **own);

// A text of the description's encoding in the program's: a converted copy
// kept in *copy.
char *dmz_db_native_text(const char *text, int encoding, std::string *copy);

// Lists the tables of a source; false on a failure (its text already in
// the message).
typedef bool (*dmz_db_list_fn)(void *context, std::vector<std::string> *names);

// Makes sure the description has a query: without query and table, the
// table dialog over list's names (check as in dmz_db_choose_table); a table
// alone gives its default query, which stays in the description. false when
// there is still no query (message written only when listing failed or
// memory is short).
bool dmz_db_query(wad *w, const dmz_db_texts *t, iff_desc *desc, char quote, dmz_db_list_fn list,
                  dmz_db_check_fn check, void *context, char *message);

struct qz_value;
// The value of one bound ODBC column: its value buffer of length bytes
// (the buffer's size for the kind: 1, 2, 4, 8, 6 for dates and times; a
// text's last byte is set to its terminator), its length slot (-1 NULL).
void dmz_odbc_value(int32_t kind, unsigned char *value, size_t length, int64_t indicator, qz_value *out);

// The value type, bound C type and buffer bytes of an ODBC column of an SQL
// type (with its unsigned attribute and length) for an ODBC 1 driver (odbc1
// set) or a later one.
void dmz_odbc_column_type(int sqltype, int is_unsigned, int64_t length, int odbc1, int32_t *kind, int *ctype,
                          int64_t *bytes);
