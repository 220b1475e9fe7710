// filedmz: the registry of the 28 import drivers. The registry is one process-wide
// array of import_driver records (qz_pub/import_driver.h), filled once by
// init_drivers in the fixed row order below and never changed afterwards.
// It also owns the table of tree-window operations through which the
// imports reach the window (filled by the tree window; tests install a
// recording fake), and the current-node mark of tree nodes. Bringing a
// source into a window is the program's (ui/logic/openfile.h).
//
// It does not own any format: each driver lives in its own source file and
// plugs into its row (see "Plugging a driver into its row").
//
// How errors travel in the import layer, the one way: a driver's open()
// returns NULL and writes its text into the message buffer; every other
// operation returns NULL or a negative number with errno telling the cause
// (import_driver.h), and whether a failed fields() closed its source is
// written there too. The registry's own functions answer with their return
// values. No driver shows a message box for a failure or exits: the caller
// (the window or the engine's import) reports it. A note that does not stop
// the reading (a field of a type not read) goes to the window's warning
// slot (dmz_window_ops) and is no failure.
//
// Rows, in registry order (this is also the order of list_drivers results
// and of automatic detection):
//
//   row id  format                                ext     caps kind flags
//    1   1  automatic detection                   ""      0x0c  3   names
//    2  15  delimited text, names in line 1       .txt    0x2c  0   names delim
//    3  16  delimited text without names          .txt    0x2c  0   delim
//    4  17  fixed-width text, names in line 1     .txt    0x0c  0   names widths
//    5  18  fixed-width text without names        .txt    0x0c  0   widths
//    6   3  dBase                                 .dbf    0x2c  0   names auto
//    7  29  legacy 3.10 data file                 .fmt    0x0c  0   names auto
//    8   6  native data file                      .qzd    0x08  0   names auto
//    9   9  Paradox                               .db     0x0c  0   names auto
//   10   7  Sawtooth                              .alp    0x0c  0   names widths auto
//   11   2  SmartWare                             .db     0x0c  0   names auto
//   12   0  import description                    .iff    0x02  2   names auto
//   13  27  ODBC                                  ""      0x10  1   names
//   14  13  clipboard, names in line 1            ""      0     4   names delim
//   15  14  clipboard without names               ""      0     4   delim
//   16  28  Oracle                                ""      0x10  1   names
//   17   4  SAS 6 data set or transport file      .ssd    0x0c  0   names auto
//   18  25  SAS (conversion kit)                  .sd2    0x2c  0   names
//   19  24  SAS transport (conversion kit)        .tpt    0x0c  0   names
//   20   5  SPSS portable                         .por    0x0c  0   names auto
//   21  26  SPSS system file (conversion kit)     .sav    0x0c  0   names
//   22  19  GAUSS (conversion kit)                .dat    0x0c  0   names
//   23  10  Excel (conversion kit)                .xls    0x2c  0   names
//   24   8  Lotus (conversion kit)                .wk3    0x0c  0   names
//   25  21  Quattro (conversion kit)              .wq1    0x0c  0   names
//   26  23  S-PLUS (conversion kit)               ""      0x0c  0   names
//   27  20  Stata (conversion kit)                .dta    0x0c  0   names
//   28  22  SYSTAT (conversion kit)               .sys    0x0c  0   names
//
// Ids 11 and 12 (ACCESS and FOXPRO in the description language) and 30
// (DSSAGENT) have no row: opening them fails with DMZ_MSG_NO_DRIVER.
//
// Plugging a driver into its row
// ------------------------------
// The registry fills every identity field of a row (name, id, extension,
// filter, caps, kind and the four flags) from its own table; a driver only
// supplies its operations. Each row names a plug function of the form
//
//     void dmz_plug_<row>(import_driver *d);  // sets d->open and d->ops
//
// declared below. A driver's source file defines its row's plug function,
// and the row's line in dmz_rows.cpp names it. A row whose plug function is
// nullptr (as tests make one with dmz_set_row_plug) stays listed, but its
// open fails with DMZ_MSG_NO_DRIVER and automatic detection skips it.
//
// A plug function must set `open` and the slots `fields`, `next` and
// `close`; it sets the other slots exactly when the format has them.
// Every driver keeps the contract of import_driver.h, and in addition:
// - a value has its field's kind, or V_NONE;
// - text values lie in writable buffers owned by the driver (the
//   description driver cuts them in place);
// - a failed fields() closes its own source (the rule of import_driver.h);
// - rewind() returns 0 when it fails (never 2);
// - next() returns NULL with errno 0 at the end, with errno set (5, EIO,
//   unless a more precise number applies) on a failure.
#pragma once

#include <cstdint>
#include <cstdio>
#include <new>

#include "dmz_msg.h"
#include "import_driver.h"

struct qzt;
struct iff_desc;
struct wad;

// Driver ids (format codes of the import-description language).
enum {
    DMZ_ID_IFF = 0,
    DMZ_ID_AUTO = 1,
    DMZ_ID_SMARTWARE = 2,
    DMZ_ID_DBASE = 3,
    DMZ_ID_SAS = 4,
    DMZ_ID_SPSS_POR = 5,
    DMZ_ID_QZD = 6,
    DMZ_ID_SAWTOOTH = 7,
    DMZ_ID_KIT_LOTUS = 8,
    DMZ_ID_PARADOX = 9,
    DMZ_ID_KIT_EXCEL = 10,
    DMZ_ID_ACCESS = 11,   // no driver
    DMZ_ID_FOXPRO = 12,   // no driver
    DMZ_ID_CLIP_TD = 13,
    DMZ_ID_CLIP_ND = 14,
    DMZ_ID_TEXT_TD = 15,
    DMZ_ID_TEXT_ND = 16,
    DMZ_ID_TEXT_TF = 17,
    DMZ_ID_TEXT_NF = 18,
    DMZ_ID_KIT_GAUSS = 19,
    DMZ_ID_KIT_STATA = 20,
    DMZ_ID_KIT_QUATTRO = 21,
    DMZ_ID_KIT_SYSTAT = 22,
    DMZ_ID_KIT_SPLUS = 23,
    DMZ_ID_KIT_SASTPT = 24,
    DMZ_ID_KIT_SAS = 25,
    DMZ_ID_KIT_SPSS = 26,
    DMZ_ID_ODBC = 27,
    DMZ_ID_ORACLE = 28,
    DMZ_ID_QZ310 = 29,
    DMZ_ID_DSSAGENT = 30, // no driver
};

// Plug functions, one per row (see above), each defined by the driver that
// serves the row.
void dmz_plug_auto(import_driver *d);        // row 1, id 1
void dmz_plug_text_td(import_driver *d);     // row 2, id 15
void dmz_plug_text_nd(import_driver *d);     // row 3, id 16
void dmz_plug_text_tf(import_driver *d);     // row 4, id 17
void dmz_plug_text_nf(import_driver *d);     // row 5, id 18
void dmz_plug_dbase(import_driver *d);       // row 6, id 3
void dmz_plug_qz310(import_driver *d);       // row 7, id 29
void dmz_plug_qzd(import_driver *d);         // row 8, id 6
void dmz_plug_paradox(import_driver *d);     // row 9, id 9
void dmz_plug_sawtooth(import_driver *d);    // row 10, id 7
void dmz_plug_smartware(import_driver *d);   // row 11, id 2
void dmz_plug_iff(import_driver *d);         // row 12, id 0
void dmz_plug_odbc(import_driver *d);        // row 13, id 27
void dmz_plug_clip_td(import_driver *d);     // row 14, id 13
void dmz_plug_clip_nd(import_driver *d);     // row 15, id 14
void dmz_plug_oracle(import_driver *d);      // row 16, id 28
void dmz_plug_sas(import_driver *d);         // row 17, id 4
void dmz_plug_kit_sas(import_driver *d);     // row 18, id 25
void dmz_plug_kit_sastpt(import_driver *d);  // row 19, id 24
void dmz_plug_spss_por(import_driver *d);    // row 20, id 5
void dmz_plug_kit_spss(import_driver *d);    // row 21, id 26
void dmz_plug_kit_gauss(import_driver *d);   // row 22, id 19
void dmz_plug_kit_excel(import_driver *d);   // row 23, id 10
void dmz_plug_kit_lotus(import_driver *d);   // row 24, id 8
void dmz_plug_kit_quattro(import_driver *d); // row 25, id 21
void dmz_plug_kit_splus(import_driver *d);   // row 26, id 23
void dmz_plug_kit_stata(import_driver *d);   // row 27, id 20
void dmz_plug_kit_systat(import_driver *d);  // row 28, id 22

// One row of the registry's table (dmz_rows.cpp).
struct dmz_row {
    int id;
    uint32_t name_msg;     // message id of the display name
    const char *extension; // with its dot, "" for none
    const char *filter;
    unsigned caps;         // IMPORT_CAP_*
    int kind;              // IMPORT_KIND_*
    unsigned flags;        // DMZ_ROW_* bits
    void (*plug)(import_driver *d); // sets the driver's operations
};
enum {
    DMZ_ROW_NAMES = 1,  // names_in_source
    DMZ_ROW_DELIM = 2,  // delimited
    DMZ_ROW_WIDTHS = 4, // user_widths
    DMZ_ROW_AUTO = 8    // autodetect
};
// The NUM_IMPORTS rows in registry order.
extern const dmz_row dmz_rows[NUM_IMPORTS];

// Test hook: replaces a row's plug function before init_drivers (or after
// dmz_reset_drivers) so tests can stand a fake driver in a row. Returns the
// previous function.
void (*dmz_set_row_plug(int id, void (*plug)(import_driver *d)))(import_driver *d);
// Test hook: drops the registry so the next init_drivers builds it again.
void dmz_reset_drivers(void);

// ---------------------------------------------------------------------------
// Registry

// 1 when the registry stands (also when it already stood), 0 when it cannot
// be allocated.
int init_drivers(void);

struct dmz_driver_list_entry {
    const char *name;   // the driver's display name (owned by the registry)
    const char *filter;
    int id;
};
struct driver_list {
    int count;
    dmz_driver_list_entry *entries; // count entries, in registry order
};
// The drivers whose caps share a bit with mask, in registry order; NULL
// when none matches or memory is short. Freed by free_driver_list.
driver_list *list_drivers(unsigned mask);
void free_driver_list(driver_list *list);

// The driver record with this id, or NULL (also before init_drivers).
import_driver *get_driver(int id);
// 1 when a driver with this id exists and its kind is `kind`, else 0.
int driver_is_kind(int id, int kind);

// Opens `source` with driver `id`. Writes DMZ_MSG_OPEN_FAILED into message
// first (the text that stands when a driver fails without a message of its
// own); stores the driver record in *driver (NULL and DMZ_MSG_NO_DRIVER
// when there is none, result 0); calls its open and stores the handle in
// *handle. 1 when the handle is not NULL, else 0. driver and handle may be
// NULL when the caller does not want them (the source is then closed again).
// message may be NULL when the caller wants no text; later failures of the
// source then go to a buffer nobody reads.
int open_source(const char *source, int id, char *message, iff_desc **description,
                import_driver **driver, void **handle, wad *window);

// 1 when path is longer than the driver's extension and ends with it (dot
// included, case ignored), else 0.
int driver_has_extension(const char *path, int id);
// A new copy of path with the driver's extension appended unless the driver
// has none or path already ends with it; NULL when memory is short (or
// path is NULL). The caller frees it.
char *add_driver_extension(const char *path, int id);
// The name an export writes to: path as typed when its last part already
// has an extension of its own (exp_node.csv stays exp_node.csv), else with
// the driver's extension appended (add_driver_extension). The caller frees
// it; NULL when memory is short or path is NULL.
char *export_file_name(const char *path, int id);

// A new sampling request from a description (free with free()), or NULL
// when there is no description, no sampling or no memory.
sample_spec *make_sample_spec(const iff_desc *description);

// ---------------------------------------------------------------------------
// Tree windows

// What the imports need of a tree window. The tree window fills this table
// once (dmz_set_window_ops); an unset slot means the window cannot do that
// (a missing question slot answers No, a missing box shows nothing).
struct dmz_window_ops {
    // Closes the window's tree after asking with the confirmation text;
    // 1 closed (or there was none), 0 the user refused.
    int (*close_tree)(wad *w, const char *confirmation);
    // 8: busy (menus and toolbar insensitive); 0: recompute from the tree.
    void (*set_state)(wad *w, int flags);
    // Title from the file name, or the program title for NULL.
    void (*set_title)(wad *w, const char *name);
    // Toggles, status line, toolbar and view in line with the tree.
    void (*sync_view)(wad *w);
    // The tree changed: invalidate the renderer (4) and redraw it.
    void (*redraw)(wad *w);
    // Modal message box.
    void (*message)(wad *w, const char *text);
    // Non-modal warning (with its help button).
    void (*warning)(wad *w, const char *text);
    // An engine failure: the error's text with the argument.
    void (*engine_error)(wad *w, int code, const char *argument);
    // A yes/no question whose default is No; 1 yes, 0 no.
    int (*question)(wad *w, const char *text);
    // The window's engine instance handle.
    int (*instance)(wad *w);
    // The window takes the tree (NULL: none) and its current node.
    void (*set_tree)(wad *w, qzt *tree, qzt *current);
    // The window takes the file name (an owned copy; NULL: none).
    void (*set_file_name)(wad *w, char *name);
};
// Installs the table (copied; NULL removes it). Returns nothing.
void dmz_set_window_ops(const dmz_window_ops *ops);
// The installed table, or NULL.
const dmz_window_ops *dmz_window(void);

// The tree window's opening and imports (import_into_window, ui_open_file)
// are the program's: ui/logic/openfile.h.

// ---------------------------------------------------------------------------
// Current-node mark

// The mark is bit 0 of a node's second display word (qzt.format2), which
// the node block already keeps in the tree file; older files read with the
// mark clear. Copies of nodes do not carry it.
enum { DMZ_NODE_CURRENT = 1 };
int dmz_node_is_current(const qzt *node);
void dmz_node_set_current(qzt *node, int on);
// The first node in pre-order over each node's current split, starting
// with node itself, whose mark is set; NULL when there is none.
qzt *find_current_node(qzt *node);
// Loads the target's category tables, and with them every field's; when
// the target's cannot be loaded, its table in the other form.
void dmz_load_target_categories(qzt *tree);
// The text that tells how many records of the tree's data set its nodes
// leave out and why (no target value; no weight), in `text` (size bytes);
// 1 when some are, 0 when none are (text empty).
int dmz_left_out_text(qzt *tree, char *text, size_t size);
// The text that tells which fields a new tree sets aside (Ignored in the
// Variables editor) and why: a text field of more categories than a
// category field takes, a field of one value, a field without values; in
// `text` (size bytes). 1 when some are, 0 when none are (text empty). The
// target and the weight are never named.
int dmz_set_aside_text(qzt *tree, char *text, size_t size);

// ---------------------------------------------------------------------------
// Deleting files that a description names

// Deletes a data or description file after an import, as a description
// asks. A regular file (not a link) inside the temporary directory is
// deleted unasked; any other file only after the window's question naming
// it is answered Yes, and never when no window can ask. 1 deleted, 0 kept
// or failed.
int dmz_delete_described_file(wad *window, const char *path);

// ---------------------------------------------------------------------------
// Opening source files

// 1 when the name ends in the extension (".db", with its dot; letters in
// either case) after at least one character of its own; 0 otherwise and for
// a null name or extension.
int dmz_has_extension(const char *name, const char *extension);

// Opens a regular file for binary reading without ever waiting on it (a
// name that turns out to be a pipe or a device is refused with EINVAL, not
// waited for); NULL with errno on failure.
FILE *dmz_open_regular(const char *path);

// The file drivers' shared first step of open(): a new handle of type T with
// its message buffer (member `message`) set and its source file (the FILE *
// that file_of gives of the handle) opened with dmz_open_regular, with a
// stdio buffer of `buffer` bytes when buffer > 0. On failure NULL, the handle
// deleted and the message set: "no memory", or open_msg with the source's
// name. The caller then reads its layout and on a failure frees the handle
// with its own routine.
template <class T, class FileOf>
T *dmz_open_file_handle(const char *source, char *message, uint32_t open_msg, FileOf file_of, size_t buffer)
{
    T *h = new (std::nothrow) T;
    if (h == nullptr) {
        dmz_msg_set(message, DMZ_MSG_NO_MEMORY);
        return nullptr;
    }
    h->message = message;
    FILE *&fp = file_of(h);
    fp = dmz_open_regular(source);
    if (fp == nullptr) {
        dmz_msg_printf(message, open_msg, source);
        delete h;
        return nullptr;
    }
    if (buffer > 0)
        static_cast<void>(setvbuf(fp, nullptr, _IOFBF, buffer));
    return h;
}
