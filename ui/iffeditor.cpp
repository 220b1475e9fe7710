// iffeditor: the import-description editor's two forms (both dialogs
// named "iffEditor"; only one is up at a time), its buttons and fields over
// the model ife_state, the field matrix (cells drawn from the model; typed
// cells edited in place, yes/no and choice cells stepped by a click), the
// loading of sources and description files, saving, the preview dialog
// "iffView" and File/Import. The editor record lives in a list keyed by
// its window and goes when its last form is destroyed.
#include "iffeditor.h"
#include "wdg.h"

#include "Xbae.h"
#include "autodmz.h"
#include "fsb.h"
#include "gutil.h"
#include "iffedit.h"
#include "qz_inst.h"
#include "stresc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Widget pointers stay null until their form is built, and form_destroy_cb sets them back to null,
// so code that touches one tests it first. In the paired arrays index 0 belongs to the simple form
// and index 1 to the advanced one.
struct editor {
    wad *window;
    // Handed to file_request when a file source is picked; import_editor_open sets it anew on each
    // call.
    unsigned mask;
    uint32_t title;
    // Called by press_ok with the opened request; a result of 0 counts as failure and brings up
    // the error texts. It may be null, which also counts as failure.
    import_editor_done done;
    ife_state state;
    int source_kind; // 0 file, 1 Oracle, 2 ODBC, 3 clipboard
    Widget simple, advanced;
    Widget shown;    // the form up now
    // Widgets of the advanced form.
    Widget desc_text[2];
    Widget inherit, delimiter, records, sample, matrix;
    Widget quoted; // QUOTED: values in double quotes hold delimiters
    Widget buttons[2][8]; // ok, view, cancel, help, load, save, ins, del
    Widget menus[2][3];   // option menus of each form: source kind, sampling, encoding
    // Row last entered or selected in the matrix; the "ins" and "del" buttons act on it, so the
    // callbacks set it even when the cell refuses editing.
    int current_row;
    Widget popup;                      // the choice menu of a matrix cell
    Pixel fg[2], bg[2];                // cell looks: disabled, enabled
    std::vector<std::string> column_heads;
    // Points into the strings of column_heads, so it has to be rebuilt whenever those strings
    // change.
    std::vector<String> head_ptrs;
    // Holds the text of the cell being drawn after draw_cb has returned; the next cell drawn
    // overwrites it.
    char cell_text[1024];
};

// Holds one record per window. import_editor_open adds it and form_destroy_cb takes it out and
// deletes it, so an editor pointer must not be kept across a call that can destroy the forms.
std::vector<editor *> editors;

// These values index button_names, button_labels and the second dimension of editor::buttons, so
// the four must keep the same order.
enum { B_OK, B_VIEW, B_CANCEL, B_HELP, B_LOAD, B_SAVE, B_INS, B_DEL };
// The order here is also that of the chosen array in refresh, which is indexed by the same
// numbers.
enum { M_SOURCE, M_SAMPLING, M_ENCODING };
const char *const button_names[8] = {"ok", "view", "cancel", "help", "load", "save", "ins", "del"};
const uint32_t button_labels[8] = {0x29000055, 0x26000001, 0x29000006, 0x2900002f,
                                   0x2500002c, 0x25000036, 0x2500002a, 0x25000026};
// One heading per matrix column, in the order of the column numbers; the widths in matrix_group
// follow the same order.
const uint32_t column_heads[IFE_COLUMNS] = {0x2500001a, 0x2500001c, 0x2500001d, 0x2500001e, 0x2500001f,
                                            0x25000020, 0x25000021, 0x25000022, 0x25000023, 0x2500001b};
// The position in this table is the value kept in source_kind, because choose stores the menu
// position unchanged. Reordering the entries means changing choose_source and the mapping at the
// end of press_load as well.
const uint32_t source_kinds[4] = {0x2500003e, 0x25000040, 0x2500003f, 0x2500003c};
// The menu position is stored as sample_kind, so the order has to match the values of the
// IFF_SAMPLE_ constants.
const uint32_t samplings[3] = {0x25000033, 0x25000035, 0x25000034};
// The menu position is stored directly as the model's encoding number; an inserted entry would
// shift the meaning of those after it.
const uint32_t encodings[7] = {0x2500000c, 0x25000007, 0x2500000d, 0x25000013, 0x25000017, 0x25000008, 0x2500000f};

// Linear search by window. It returns null once the last form is gone, which press_ok uses to find
// out whether the editor outlived the import.
editor *editor_of(wad *w)
{
    for (editor *e : editors)
        if (e->window == w)
            return e;
    return nullptr;
}

// The box belongs to the form that is up; with no form shown it hangs on the window's owner widget
// instead.
void message(editor *e, const char *text)
{
    qz_message_box(e->shown ? e->shown : e->window->owner, text);
}

// The message with this id serves as the printf format, so the arguments passed must fit its
// conversions in number and type. Text beyond 2047 bytes is cut.
void message_id(editor *e, uint32_t id, ...)
{
    char text[2048];
    va_list ap;
    va_start(ap, id);
    std::vsnprintf(text, sizeof text, qz_msg(id), ap);
    va_end(ap);
    message(e, text);
}

// The mask letters come from the message catalogue. When that text is missing or shorter than six
// characters, such as "DMY", the built-in "DMYhms" is used, so callers get at least six letters.
const char *mask_letters(void)
{
    const char *l = qz_msg(0x2500000b);
    return l && std::strlen(l) >= 6 ? l : "DMYhms";
}

// --- Showing the model --------------------------------------------------------

void set_text(Widget w, const std::string &text)
{
    if (w)
        gu_text_set(w, text.c_str());
}

// A count of zero or less is shown as a catalogue text in place of a number. The field exists only
// in the advanced form, hence the early return.
void show_records(editor *e)
{
    if (e->records == nullptr)
        return;
    char text[64];
    if (e->state.record_count > 0)
        std::snprintf(text, sizeof text, "%ld", e->state.record_count);
    set_text(e->records, e->state.record_count > 0 ? std::string(text) : std::string(qz_msg(0x2500002d)));
}

// With no sampling the field shows a catalogue text and is locked; with a size of 0 it is left
// blank; otherwise %g writes the size without trailing zeros, so 5.0 appears as "5" and 2.5 as
// "2.5".
void show_sample(editor *e)
{
    if (e->sample == nullptr)
        return;
    char text[64] = "";
    if (e->state.sample_kind == IFF_SAMPLE_NONE)
        std::snprintf(text, sizeof text, "%s", qz_msg(0x2500002d));
    else if (e->state.sample_size != 0)
        std::snprintf(text, sizeof text, "%g", e->state.sample_size);
    set_text(e->sample, text);
    XtSetSensitive(e->sample, e->state.loaded && e->state.sample_kind != IFF_SAMPLE_NONE);
}

// The entry at position of an option menu (the entries of its pull-down in
// order), or none; with position -1 the position of the entry it shows.
Widget choice_entry(Widget option, int position, int *shown_at = nullptr)
{
    // The entries are counted as siblings in creation order, which is how option_menu numbers the
    // positions it hands to choose.
    Widget pulldown = nullptr, shown = nullptr;
    XtVaGetValues(option, XmNsubMenuId, &pulldown, XmNmenuHistory, &shown, 0);
    int k = 0;
    for (Widget b = pulldown ? pulldown->first_child : nullptr; b; b = b->next_sibling, k++) {
        if (shown_at && b == shown)
            *shown_at = k;
        // This return can come before the shown entry is reached, and shown_at then keeps the
        // caller's value. Position -1 matches no entry, so the whole list is walked and the shown
        // one is found if it is there.
        if (k == position)
            return b;
    }
    return nullptr;
}

// An option menu shows its entry at position.
void show_choice(Widget option, int position)
{
    // Stays -1 when the shown entry stands after position: asked for 1 while 2 is shown, the walk
    // ends at 1, the values differ and the menu is set.
    int shown = -1;
    Widget entry = choice_entry(option, position, &shown);
    if (entry && shown != position)
        XtVaSetValues(option, XmNmenuHistory, (XtArgVal)entry, 0);
}

// Writes the model into both forms, the hidden one included, so either can be brought up at once.
// Text fields are overwritten, so typed text that has not reached the model yet is replaced by the
// model's value.
void refresh(editor *e)
{
    const ife_state &s = e->state;
    for (Widget t : e->desc_text)
        set_text(t, s.description);
    set_text(e->inherit, s.inherit_from);
    // The field shows the delimiter in escaped form and leave_field decodes it again, so
    // stresc_encode here and stresc_decode there have to stay a pair.
    char escaped[128] = "";
    stresc_encode(escaped, s.delimiter.c_str(), sizeof escaped);
    set_text(e->delimiter, escaped);
    // the delimiter can be named before a source is read: the next
    // delimited source chosen is read with it
    if (e->delimiter)
        XtSetSensitive(e->delimiter, ife_delimiter_editable(s));
    if (e->quoted) {
        XmToggleButtonSetState(e->quoted, s.text.quoted != 0, 0);
        XtSetSensitive(e->quoted, s.loaded && s.accepts_delimiter);
    }
    show_records(e);
    show_sample(e);
    if (e->records)
        XtSetSensitive(e->records, s.loaded);
    // Indexed by M_SOURCE, M_SAMPLING and M_ENCODING. The source kind is kept in the editor, the
    // other two in the model.
    const int chosen[3] = {e->source_kind, s.sample_kind, s.encoding};
    for (int f = 0; f < 2; f++) {
        for (int b : {B_OK, B_VIEW})
            if (e->buttons[f][b])
                XtSetSensitive(e->buttons[f][b], s.loaded);
        // Rows can be added or removed only for kinds with fixed_kind set; press tests the same
        // flag before it changes the model.
        for (int b : {B_INS, B_DEL})
            if (e->buttons[f][b])
                XtSetSensitive(e->buttons[f][b], s.loaded && s.fixed_kind);
        for (int m = 0; m < 3; m++)
            if (Widget menu = e->menus[f][m])
                show_choice(menu, chosen[m]);
    }
    if (Widget sampling = e->menus[1][M_SAMPLING])
        XtSetSensitive(sampling, s.loaded);
    if (e->matrix) {
        XtSetSensitive(e->matrix, s.loaded);
        // The row count is set before the redraw because draw_cb passes the matrix's row numbers
        // straight to the model, which may have fewer rows than before.
        XtVaSetValues(e->matrix, XmNrows, (XtArgVal)s.rows.size(), 0);
        XbaeMatrixRefresh(e->matrix);
    }
}

// --- Loading a source ---------------------------------------------------------

bool text_driver(int id)
{
    // Both ends are included: 13 and 18 pass, 12 and 19 do not. For these drivers load_source
    // copies what opening the source found out into the model.
    return id >= 13 && id <= 18;
}

// Declared early because the two depend on each other: load_source may switch forms, and the
// buttons of a form built by show_form lead back to load_source.
void show_form(editor *e, bool advanced);

// Opens the source with the driver (the description passed in when given)
// and takes its fields; true when the editor changed.
bool load_source(editor *e, int id, const char *name, iff_desc *in = nullptr)
{
    char text[IMPORT_MESSAGE_SIZE] = "";
    // A delimiter named before the read is the one it reads by.
    const import_driver *row = in ? nullptr : get_driver(id);
    // Built only when the caller gave no description; the driver's delimited flag is passed on, so
    // the model's settings can steer the read. It is null when there is no such driver.
    iff_desc *named = row ? ife_read_description(e->state, id, row->delimited != 0) : nullptr;
    // open_source receives the address of desc and may leave another description there. The caller
    // keeps ownership of in, which is why the clean-up compares the pointers: desc is freed unless
    // it is in, and named is freed separately only when desc no longer points to it.
    iff_desc *desc = in ? in : named;
    import_driver *driver = nullptr;
    void *handle = nullptr;
    if (!open_source(name, id, text, &desc, &driver, &handle, e->window)) {
        // Named as the command line names it.
        ui_name_the_file(text, name);
        if (text[0])
            message(e, text);
        if (desc != in)
            iff_free(desc);
        if (named && named != desc)
            iff_free(named);
        return false;
    }
    // The source is taken into a copy, so a refusal further down leaves the editor's model as it
    // was.
    ife_state next = e->state;
    // The test uses the id of the driver that open_source returned, not the id asked for. The
    // findings go into the copy before the fields are loaded into it.
    if (text_driver(driver->id))
        ife_take_findings(&next, desc);
    const int taken = ife_load_source(&next, driver, handle, name);
    if (desc != in)
        iff_free(desc);
    if (named && named != desc)
        iff_free(named);
    // This outcome is explained to the user here; other refusals return false with no further
    // message. The descriptions have been freed by now on each path.
    if (taken == IFE_LOAD_DESCRIPTION)
        message_id(e, 0x2500002e);
    if (taken != IFE_LOAD_TAKEN)
        return false;
    // From here on the change is visible. References to members of the old state, such as its
    // rows, are no longer good after this assignment.
    e->state = next;
    // Text sources need the settings of the advanced form, so the simple one gives way to it. This
    // comes after the assignment because show_form fills the form from e->state.
    if (e->state.text_kind && e->shown == e->simple)
        show_form(e, true);
    refresh(e);
    return true;
}

// A description of the model, validated; NULL after a message.
iff_desc *build_checked(editor *e)
{
    // Ends an edit still open in the matrix, so that leave_cb stores the typed text before the
    // model is checked and written out.
    if (e->matrix)
        XbaeMatrixCommitEdit(e->matrix, 0);
    ife_problem p;
    if (!ife_validate(e->state, mask_letters(), &p)) {
        // This message takes the mask letters as its argument, the others take a row number and a
        // field name; the arguments must match the format behind each id.
        if (p.message == 0x25000001)
            message_id(e, p.message, mask_letters());
        else
            message_id(e, p.message, p.row, p.name.c_str());
        return nullptr;
    }
    // The caller owns the result and has to release it with iff_free.
    iff_desc *d = ife_build(e->state);
    if (d == nullptr)
        message_id(e, 0x24000042);
    return d;
}

// Opens the source through the description driver: a new request, or NULL
// after a message.
import_request *open_request(editor *e)
{
    iff_desc *d = build_checked(e);
    if (d == nullptr)
        return nullptr;
    import_request *req = import_request_create();
    if (req == nullptr) {
        iff_free(d);
        message_id(e, 0x24000042);
        return nullptr;
    }
    import_driver *driver = nullptr;
    // No name is passed along with driver 0; the description d carries what is to be opened. On
    // failure the message is shown before the request that holds it is freed.
    if (!open_source(nullptr, 0, req->message, &d, &driver, &req->handle, e->window)) {
        ui_name_the_file(req->message, e->state.source_name.c_str());
        if (req->message[0])
            message(e, req->message);
        iff_free(d);
        free(req);
        return nullptr;
    }
    // Points into the driver record and is not a copy, so the request depends on that record
    // staying in place.
    req->ops = &driver->ops;
    req->window = e->window;
    req->description = d;
    // Borrows the model's string. The pointer holds only while source_name is unchanged and the
    // editor exists, so the request must be finished with before either ends. With an empty name
    // the request keeps the value it was created with.
    if (!e->state.source_name.empty())
        req->name = e->state.source_name.c_str();
    return req;
}

// --- Buttons ------------------------------------------------------------------

void destroy_editor(editor *e)
{
    // The braces copy both pointers before the loop starts. That matters because destroying the
    // last form deletes e, and the loop must not read it again. The form's parent, its dialog
    // shell, is destroyed so that no empty shell stays behind.
    for (Widget f : {e->simple, e->advanced})
        if (f)
            XtDestroyWidget(f->parent ? f->parent : f);
}

// Opens the source from the model, hands the request to the done function and closes the editor
// afterwards, whether the import succeeded or not. If the request cannot be opened, the editor
// stays up for corrections.
void press_ok(editor *e)
{
    import_request *req = open_request(e);
    if (req == nullptr)
        return;
    // The window and the done function are copied out first, since the editor may be gone by the
    // time done returns.
    wad *w = e->window;
    import_editor_done done = e->done;
    if (e->shown)
        XtUnmanageChild(e->shown);
    // Old errors and the cancel flag are cleared before the import, so that what is found
    // afterwards comes from this run.
    qz_inst_clear_errors(w->inst);
    w->cancel = 0;
    int ok = done ? done(req) : 0;
    if (!ok) {
        int code = qz_inst_last_error(w->inst);
        // Codes 0 and 4 bring up no error box. The request's own message is shown separately
        // below, so a failure can produce two boxes, one, or none.
        if (code != 0 && code != 4) {
            char text[1024];
            std::snprintf(text, sizeof text, "Import: %s", qz_inst_error_text(w->inst));
            qz_message_box(w->owner, text);
        }
        qz_inst_clear_errors(w->inst);
        if (req->message[0])
            qz_message_box(w->owner, req->message);
    }
    free(req);
    // The editor is looked up again because done may have closed it; using e here could touch a
    // deleted record.
    if (editor *still = editor_of(w))
        destroy_editor(still);
}

void press_view(editor *e)
{
    import_request *req = open_request(e);
    if (req == nullptr)
        return;
    // The preview dialog keeps its own copy of the rows and import_preview deals with the handle,
    // so the description and the request can be freed at once while the dialog stays up.
    import_preview(req);
    iff_free(req->description);
    free(req);
}

// Acts on the kind set in the source menu. Changing that menu only records the kind; the source is
// read here, on the button.
void choose_source(editor *e)
{
    switch (e->source_kind) {
    case 0: {
        // file_request fills in the driver id that goes with the chosen file, and load_source
        // opens the file with it. A cancelled request returns null and changes nothing.
        int type = 0;
        char *path = file_request(e->window, e->shown ? e->shown : e->window->owner, e->title, nullptr, nullptr,
                                  e->mask, 0, &type);
        if (path) {
            load_source(e, type, path);
            free(path);
        }
        break;
    }
    case 1:
        // Drivers 28 and 27 are opened with an empty name; press_load uses the same two numbers
        // when it sets source_kind back to 1 or 2.
        load_source(e, 28, "");
        break;
    case 2:
        load_source(e, 27, "");
        break;
    default: {
        // The answer picks the driver: 1 gives 13, 2 gives 14, and another answer leaves the
        // editor unchanged.
        int answer = qz_ask(e->shown, qz_msg(0x25000009), qz_msg(0x2500000a));
        if (answer == 1)
            load_source(e, 13, "");
        else if (answer == 2)
            load_source(e, 14, "");
        break;
    }
    }
}

void press_save(editor *e)
{
    iff_desc *d = build_checked(e);
    if (d == nullptr)
        return;
    char *path = file_request(e->window, e->shown, 0x29000032, "*.iff", nullptr, 0, 1, nullptr);
    // The extension is added before the test for an existing file, so the question concerns the
    // file that will really be written. path and name are separate allocations and are freed
    // separately.
    char *name = path ? add_driver_extension(path, 0) : nullptr;
    free(path);
    struct stat st;
    if (name && stat(name, &st) == 0) {
        char text[4200];
        // Only answer 1 goes on to overwrite; otherwise the description and the name are released
        // and the file is left alone.
        if (qz_ask(e->shown, qz_msg(0x29000057), qz_msg_printf(text, sizeof text, 0x29000020, name)) != 1) {
            free(name);
            iff_free(d);
            return;
        }
    }
    // After a cancelled file request name is null, the write is skipped and the clean-up below
    // still runs, since free accepts null. errno is used at once, before another call can change
    // it.
    if (name && iff_write(name, d) != 0)
        message_id(e, 0x24000019, name, std::strerror(errno));
    free(name);
    iff_free(d);
}

// An empty path counts as unreadable, which makes press_load ask for a file when the description
// led to none.
bool readable(const std::string &path)
{
    return !path.empty() && access(path.c_str(), R_OK) == 0;
}

// Reads a description file, works out which source it belongs to, asks for one if that cannot be
// read, and then loads the source on top of the description. Until that load succeeds the old
// model is kept aside, and each way out after that point puts it back.
void press_load(editor *e)
{
    char *path = file_request(e->window, e->shown, 0x29000031, "*.iff", nullptr, 0, 0, nullptr);
    if (path == nullptr)
        return;
    FILE *fp = std::fopen(path, "rb");
    if (fp == nullptr) {
        message_id(e, 0x16000001, path);
        free(path);
        return;
    }
    char text[IMPORT_MESSAGE_SIZE] = "";
    iff_desc *d = iff_read(fp, text);
    std::fclose(fp);
    if (d == nullptr) {
        message(e, text);
        free(path);
        return;
    }
    const ife_state saved = e->state;
    // The description has to be in the model before load_source runs: the source's fields are
    // merged with these rows, and the delimiter for the read is taken from here.
    ife_take_description(&e->state, d);
    std::string source = d->file_name ? d->file_name : "";
    const int id = d->format;
    // Only file drivers need a file name; for the others an empty name is passed on as it is.
    if (source.empty() && driver_is_kind(id, IMPORT_KIND_FILE)) {
        if (d->source_kind == IFF_SOURCE_FROMIFF && d->source_text) {
            source = path;
            // Removes the description file's extension only if it has three letters. With
            // "/data/sales.iff" and the source text "csv" this leaves "/data/sales", and the next
            // lines make it "/data/sales.csv".
            if (source.size() > 4 && source[source.size() - 4] == '.')
                source.resize(source.size() - 4);
            std::string ext = d->source_text;
            // A missing dot is added; a text that starts with a dot, or is empty, is appended
            // unchanged.
            source += (ext.empty() || ext[0] == '.') ? ext : "." + ext;
        } else if (d->source_kind == IFF_SOURCE_NAME && d->source_text) {
            source = d->source_text;
        } else {
            // The description names no file and gives no way to form one, so the load is given up
            // and the old model comes back.
            e->state = saved;
            message(e, text);
            iff_free(d);
            free(path);
            return;
        }
    }
    free(path);
    // Asks again until a readable file is chosen or the request is cancelled. Cancelling restores
    // the old model, and refresh is needed because a message or form switch does not redraw it.
    while (driver_is_kind(id, IMPORT_KIND_FILE) && !readable(source)) {
        char *other = file_request(e->window, e->shown, 0x25000014, nullptr, nullptr, 0, 0, nullptr);
        if (other == nullptr) {
            e->state = saved;
            iff_free(d);
            refresh(e);
            return;
        }
        source = other;
        free(other);
    }
    // Remembers the settings as the description gave them, because load_source replaces the whole
    // state when it succeeds.
    const ife_state taken = e->state;
    if (!load_source(e, id, source.c_str())) {
        // load_source leaves the state alone on failure, but that state already holds the new
        // description, so the old one has to be put back here.
        e->state = saved;
        refresh(e);
    } else {
        // The file's settings stay; the rows were merged into the source's.
        e->state.delimiter = taken.delimiter;
        e->state.text.quoted = taken.text.quoted;
        e->state.sample_kind = taken.sample_kind;
        e->state.sample_size = taken.sample_size;
        // Sets the source menu from the driver id: 27 gives 2, 28 gives 1, 13 and 14 give 3, and
        // the rest count as files with 0.
        e->source_kind = id == 27 ? 2 : id == 28 ? 1 : (id == 13 || id == 14) ? 3 : 0;
        refresh(e);
    }
    iff_free(d);
}

// Runs the action that goes with a button's widget name and returns 1, or 0 for a name it does not
// act on. After "cancel" or "ok" the editor may be deleted, so nothing below the chain may use e.
int press(editor *e, const std::string &name)
{
    if (name == "ok")
        press_ok(e);
    else if (name == "view")
        press_view(e);
    else if (name == "cancel")
        destroy_editor(e);
    else if (name == "src_spec")
        choose_source(e);
    else if (name == "adv_btn")
        show_form(e, e->shown != e->advanced);
    else if (name == "save")
        press_save(e);
    else if (name == "load")
        press_load(e);
    else if (name == "ins" && e->state.fixed_kind) {
        // For kinds without fixed_kind the condition fails and the name falls through to the final
        // 0, so the rows of other sources keep their number.
        ife_insert_row(&e->state, static_cast<size_t>(e->current_row));
        refresh(e);
    } else if (name == "del" && e->state.fixed_kind) {
        ife_delete_row(&e->state, static_cast<size_t>(e->current_row));
        refresh(e);
    } else if (name == "inh_btn") {
        char *p = file_request(e->window, e->shown, 0x29000040, "*.qzt", qz_msg(0x18000001), 0, 0, nullptr);
        if (p) {
            // The path is cut to 254 bytes before it goes into the model.
            e->state.inherit_from = std::string(p).substr(0, 254);
            free(p);
            refresh(e);
        }
    } else {
        return 0;
    }
    return 1;
}

// Allocated by push, one per button, and deleted by the button's destroy callback. The name is not
// copied, so it must outlive the button; push is given literals or entries of button_names.
struct button_closure {
    editor *e;
    const char *name;
};

void button_cb(Widget, XtPointer closure, XtPointer)
{
    button_closure *c = static_cast<button_closure *>(closure);
    // The action may destroy the form and the closure with it, so nothing may follow that reads c.
    press(c->e, c->name);
}

void free_closure_cb(Widget, XtPointer closure, XtPointer)
{
    delete static_cast<button_closure *>(closure);
}

// --- Fields and cells -----------------------------------------------------------

bool leave_field(editor *e, const std::string &name, const std::string &text)
{
    // Takes the text of a left field into the model, picked by widget name. A refused value
    // returns false after the field has been set back to the model's value.
    ife_state &s = e->state;
    if (name == "inh_desc") {
        // Empty text is accepted and clears the inheritance; other text has to name a readable
        // file.
        if (!text.empty() && !readable(text)) {
            message_id(e, 0x24000020, text.c_str());
            refresh(e);
            return false;
        }
        s.inherit_from = text;
    } else if (name == "delimit") {
        char decoded[IFF_DELIMITER_MAX + 1] = "";
        stresc_decode(decoded, text.c_str(), sizeof decoded);
        // The delimiter goes into the model even with no source loaded, so that the next delimited
        // source is read with it.
        ife_name_delimiter(&s, decoded);
        if (s.loaded && s.accepts_delimiter) {
            // Other delimiters can mean other fields, so a loaded source is opened again with a
            // description built from the changed model. That description is passed as in, so
            // load_source does not free it and it is released here.
            iff_desc *d = ife_build(s);
            if (d) {
                load_source(e, s.driver_id, s.source_name.c_str(), d);
                iff_free(d);
            }
        }
    } else if (name == "sample") {
        // Text that is not a number is read as 0; whether a value fits the sampling kind is
        // decided by the refusal test, where 0 means accepted.
        const double v = std::atof(text.c_str());
        if (uint32_t refusal = ife_sample_refusal(s, s.sample_kind, v)) {
            message_id(e, refusal, s.record_count);
            show_sample(e);
            return false;
        }
        s.sample_size = v;
    } else {
        return false;
    }
    refresh(e);
    return true;
}

// Called both when the field loses focus and on Enter, so the same text may arrive twice. The
// widget's name selects the branch in leave_field, so the names given in advanced_group must match
// those tested there.
void field_leave_cb(Widget w, XtPointer closure, XtPointer)
{
    editor *e = static_cast<editor *>(closure);
    char *text = gu_text_get(w, nullptr);
    leave_field(e, w->name, text ? text : "");
    XtFree(text);
}

bool typed_column(int c)
{
    // These columns open an edit field; for the remaining ones enter_cb refuses editing and a
    // click goes to step_cell. A new typed column also needs a case in store_cell.
    return c == IFE_NAME || c == IFE_LENGTH || c == IFE_TARGETLENGTH || c == IFE_ROUND || c == IFE_MASK ||
           c == IFE_CENTURY;
}

// Stores a typed cell; false when refused.
bool store_cell(editor *e, int row, int column, const std::string &text)
{
    ife_state &s = e->state;
    // A negative row is rejected before the conversion to size_t, which would turn it into a huge
    // index.
    if (row < 0 || static_cast<size_t>(row) >= s.rows.size() || ife_cell_read_only(s, static_cast<size_t>(row), column))
        return false;
    ife_row &r = s.rows[static_cast<size_t>(row)];
    switch (column) {
    case IFE_NAME:
        r.name = text;
        break;
    case IFE_MASK:
        // The mask is checked against the row's type before it is stored, so a refused one leaves
        // the old mask in place.
        if (!ife_mask_ok(r.type, text, mask_letters())) {
            message_id(e, 0x25000001, mask_letters());
            return false;
        }
        r.mask = text;
        break;
    case IFE_LENGTH:
        // atoi takes the leading digits: "12x" gives 12, and text without digits gives 0.
        r.length = std::atoi(text.c_str());
        // For some sources a new length changes how the data is split, so the source is opened
        // again with it. A successful load replaces the whole state, after which r refers to a row
        // that may no longer exist and must not be used.
        if (s.reread_on_length && s.loaded) {
            iff_desc *d = ife_build(s);
            if (d) {
                load_source(e, s.driver_id, s.source_name.c_str(), d);
                iff_free(d);
            }
        }
        break;
    case IFE_TARGETLENGTH:
        r.target_length = std::atoi(text.c_str());
        break;
    case IFE_CENTURY:
        r.century = std::atoi(text.c_str());
        break;
    case IFE_ROUND:
        r.round = std::atof(text.c_str());
        break;
    default:
        return false;
    }
    return true;
}

// A click on a yes/no or choice cell: the next choice (after the last
// comes the first).
bool step_cell(editor *e, int row, int column)
{
    if (row < 0)
        return false;
    int current = 0;
    // A count of 0 means the cell offers no choices, and the n > 0 test also keeps the remainder
    // from dividing by zero. With two choices and the second current, (1 + 1) % 2 leads back to
    // the first.
    const int n = ife_cell_choices(e->state, static_cast<size_t>(row), column, &current);
    return n > 0 && ife_pick_choice(&e->state, static_cast<size_t>(row), column, (current + 1) % n);
}

void draw_cb(Widget, XtPointer closure, XtPointer call)
{
    editor *e = static_cast<editor *>(closure);
    XbaeMatrixDrawCellCallbackStruct *cbs = static_cast<XbaeMatrixDrawCellCallbackStruct *>(call);
    static const char *labels[IFE_TYPES];
    // The type names are fetched on each draw and the array is shared by all editors; it is used
    // only for the call below.
    for (int i = 0; i < IFE_TYPES; i++)
        labels[i] = qz_msg(ife_type_label(i));
    std::string t = ife_cell_text(e->state, static_cast<size_t>(cbs->row), cbs->column, qz_msg(0x290000ce),
                                  qz_msg(0x29000051), labels);
    char *shown = gu_to_display(t.c_str());
    // If the conversion for display yields nothing, the unconverted text is shown. Either is cut
    // to fit cell_text, and the matrix gets that buffer because the local strings end with this
    // function.
    std::snprintf(e->cell_text, sizeof e->cell_text, "%s", shown ? shown : t.c_str());
    free(shown);
    cbs->type = XbaeString;
    cbs->string = e->cell_text;
    // Picks the colour pair: 1 for an enabled cell, 0 for a disabled one, as matrix_group filled
    // them.
    const int look = ife_cell_enabled(e->state, static_cast<size_t>(cbs->row), cbs->column) ? 1 : 0;
    cbs->foreground = e->fg[look];
    cbs->background = e->bg[look];
}

void enter_cb(Widget, XtPointer closure, XtPointer call)
{
    editor *e = static_cast<editor *>(closure);
    XbaeMatrixEnterCellCallbackStruct *cbs = static_cast<XbaeMatrixEnterCellCallbackStruct *>(call);
    // Set before the decision on editing, so that "ins" and "del" also follow a move to a cell
    // that cannot be edited.
    e->current_row = cbs->row;
    cbs->doit = typed_column(cbs->column) &&
                !ife_cell_read_only(e->state, static_cast<size_t>(cbs->row), cbs->column);
}

void leave_cb(Widget, XtPointer closure, XtPointer call)
{
    editor *e = static_cast<editor *>(closure);
    XbaeMatrixLeaveCellCallbackStruct *cbs = static_cast<XbaeMatrixLeaveCellCallbackStruct *>(call);
    // A refused value sets doit to 0, which keeps the edit in the cell so the user can correct it.
    // Other columns hold nothing to store and leave doit as it came.
    if (typed_column(cbs->column))
        cbs->doit = store_cell(e, cbs->row, cbs->column, cbs->value ? cbs->value : "") ? 1 : 0;
}

void popup_pick_cb(Widget item, XtPointer closure, XtPointer)
{
    editor *e = static_cast<editor *>(closure);
    XtPointer data = nullptr;
    XtVaGetValues(item, XmNuserData, &data, 0);
    // Undoes the packing done in cell_popup: row 3, column 2, choice 1 is 0x30201 and comes apart
    // as 3, 2 and 1. Column and choice have eight bits each and must stay below 256.
    const intptr_t code = reinterpret_cast<intptr_t>(data);
    if (ife_pick_choice(&e->state, static_cast<size_t>(code >> 16), static_cast<int>((code >> 8) & 0xFF),
                        static_cast<int>(code & 0xFF)))
        XbaeMatrixRefresh(e->matrix);
}

// The menu "popup" of a choice cell: one entry per choice, the current one
// set. Posted at the press when there is one. NULL for other cells.
Widget cell_popup(editor *e, int row, int column, XButtonEvent *press)
{
    int current = 0;
    // A row below zero or a missing matrix counts as a cell without choices, as does a typed
    // column if the model offers none for it.
    const int n = row >= 0 && e->matrix ? ife_cell_choices(e->state, static_cast<size_t>(row), column, &current) : 0;
    if (n == 0)
        return nullptr;
    // One menu is kept per editor. Its parent, the menu shell, is destroyed so that repeated right
    // clicks do not pile up shells under the matrix.
    if (e->popup)
        XtDestroyWidget(XtParent(e->popup)); // the menu shown last
    e->popup = XmCreatePopupMenu(e->matrix, "popup", nullptr, 0);
    if (e->popup == nullptr)
        return nullptr;
    for (int k = 0; k < n; k++) {
        // Type entries have their own labels; the other choice columns use one text for the first
        // entry and another for the rest, the same two that draw_cb passes for the cells.
        const uint32_t id = column == IFE_TYPE ? ife_type_label(k) : k == 0 ? 0x290000ce : 0x29000051;
        XmString s = qz_xmstring(qz_msg(id));
        Widget b = XtVaCreateManagedWidget("choice", xmToggleButtonWidgetClass, e->popup, XmNlabelString, (XtArgVal)s,
                                           XmNset, (XtArgVal)(k == current ? 1 : 0), XmNuserData,
                                           (XtArgVal)((row << 16) | (column << 8) | k), 0);
        XmStringFree(s);
        if (b)
            XtAddCallback(b, XmNvalueChangedCallback, popup_pick_cb, e);
    }
    // Without a press event the menu is built but not put on the screen; import_editor_popup uses
    // it that way.
    if (press) {
        XmMenuPosition(e->popup, press);
        XtManageChild(e->popup);
    }
    return e->popup;
}

void select_cb(Widget, XtPointer closure, XtPointer call)
{
    editor *e = static_cast<editor *>(closure);
    XbaeMatrixSelectCellCallbackStruct *cbs = static_cast<XbaeMatrixSelectCellCallbackStruct *>(call);
    e->current_row = cbs->row;
    // A selection that did not come from a mouse press is treated as button 1, so it steps the
    // cell.
    const unsigned button = cbs->event && cbs->event->type == ButtonPress ? cbs->event->xbutton.button : 1;
    if (button == 3 && cbs->count == 1) {
        // Button 3 can only have come from a real press event, so the event pointer is known to be
        // set here.
        cell_popup(e, cbs->row, cbs->column, &cbs->event->xbutton);
        return;
    }
    // Only the first click of a series steps the cell; the second click of a double click would
    // otherwise move a yes/no cell back again.
    if (cbs->count == 1 && step_cell(e, cbs->row, cbs->column))
        XbaeMatrixRefresh(e->matrix);
}

// --- Building the forms ---------------------------------------------------------

// A label at the left of a row (indent from the form's left side, below
// above or at the top) and its text field.
Widget labelled_text(Widget form, Widget above, int indent, const char *name, uint32_t label, int columns,
                     bool editable, editor *e)
{
    XmString s = qz_xmstring(qz_msg(label));
    // The label is named after the field: "recs" gets "recs_label". The field is attached to it
    // and so follows the label's width in each language.
    std::string lname = std::string(name) + "_label";
    Widget l = XtVaCreateManagedWidget(lname.c_str(), xmLabelWidgetClass, form, XmNlabelString, (XtArgVal)s,
                                       XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, (XtArgVal)indent,
                                       XmNtopAttachment, above ? XmATTACH_WIDGET : XmATTACH_FORM, XmNtopWidget,
                                       (XtArgVal)above, XmNtopOffset, (XtArgVal)10, 0);
    XmStringFree(s);
    Widget t = XtVaCreateManagedWidget(name, xmTextFieldWidgetClass, form, XmNcolumns, (XtArgVal)columns,
                                       XmNeditable, (XtArgVal)(editable ? 1 : 0), XmNleftAttachment,
                                       XmATTACH_WIDGET, XmNleftWidget, (XtArgVal)l, XmNleftOffset, (XtArgVal)8,
                                       XmNtopAttachment, above ? XmATTACH_WIDGET : XmATTACH_FORM, XmNtopWidget,
                                       (XtArgVal)above, XmNtopOffset, (XtArgVal)6, 0);
    // Read-only fields get no callbacks, so their text does not go through leave_field.
    if (t && editable) {
        XtAddCallback(t, XmNlosingFocusCallback, field_leave_cb, e);
        XtAddCallback(t, XmNactivateCallback, field_leave_cb, e);
    }
    return t;
}

// One per menu entry, deleted with the entry. The menu name is kept as a pointer, so option_menu
// has to be called with a name that lives on, as the literals used here do.
struct choice_closure {
    editor *e;
    const char *menu;
    int position;
};

int choose(editor *e, const std::string &menu, int position);

void choice_cb(Widget, XtPointer closure, XtPointer)
{
    choice_closure *c = static_cast<choice_closure *>(closure);
    choose(c->e, c->menu, c->position);
}

void free_choice_cb(Widget, XtPointer closure, XtPointer)
{
    delete static_cast<choice_closure *>(closure);
}

Widget option_menu(Widget form, Widget left, Widget above, const char *name, uint32_t label, const uint32_t *ids,
                   int n, editor *e)
{
    // The pull-down and its entries are made first because the option menu takes it as a creation
    // argument.
    Widget pulldown = XmCreatePulldownMenu(form, "pulldown", nullptr, 0);
    if (pulldown == nullptr)
        return nullptr;
    for (int i = 0; i < n; i++) {
        XmString s = qz_xmstring(qz_msg(ids[i]));
        Widget b = XtVaCreateManagedWidget(qz_msg(ids[i]), xmPushButtonWidgetClass, pulldown, XmNlabelString,
                                           (XtArgVal)s, 0);
        XmStringFree(s);
        if (b) {
            // The index i is what choose stores in the model, so the order of ids fixes the
            // meaning of each entry.
            choice_closure *c = new choice_closure{e, name, i};
            XtAddCallback(b, XmNactivateCallback, choice_cb, c);
            XtAddCallback(b, XtNdestroyCallback, free_choice_cb, c);
        }
    }
    // A label id of 0 gives an empty label and is not looked up.
    XmString s = qz_xmstring(label ? qz_msg(label) : "");
    Arg args[] = {{XmNsubMenuId, reinterpret_cast<XtArgVal>(pulldown)}, {XmNlabelString, reinterpret_cast<XtArgVal>(s)}};
    Widget option = XmCreateOptionMenu(form, name, args, XtNumber(args));
    XmStringFree(s);
    if (option == nullptr)
        return nullptr;
    XtVaSetValues(option, XmNleftAttachment, left ? XmATTACH_WIDGET : XmATTACH_FORM, XmNleftWidget, (XtArgVal)left,
                  XmNleftOffset, (XtArgVal)8, XmNtopAttachment, above ? XmATTACH_WIDGET : XmATTACH_FORM, XmNtopWidget,
                  (XtArgVal)above, XmNtopOffset, (XtArgVal)6, 0);
    XtManageChild(option);
    return option;
}

// The QUOTED toggle: the description's flag follows it.
void quoted_cb(Widget w, XtPointer closure, XtPointer)
{
    editor *e = static_cast<editor *>(closure);
    // Only the model changes here; the source is not read again.
    e->state.text.quoted = XmToggleButtonGetState(w) ? 1 : 0;
}

Widget push(Widget form, const char *name, uint32_t label, editor *e)
{
    XmString s = qz_xmstring(qz_msg(label));
    Widget b = XtVaCreateManagedWidget(name, xmPushButtonWidgetClass, form, XmNlabelString, (XtArgVal)s, 0);
    XmStringFree(s);
    if (b) {
        // The closure is freed by the destroy callback, and is made only if the button was
        // created, so that it has an owner.
        button_closure *c = new button_closure{e, name};
        XtAddCallback(b, XmNactivateCallback, button_cb, c);
        XtAddCallback(b, XtNdestroyCallback, free_closure_cb, c);
    }
    return b;
}

// Forgets the widgets of the form that is going, and deletes the editor when neither form is left.
// A form that was never built counts as gone, so closing the simple form before the advanced one
// was opened ends the editor.
void form_destroy_cb(Widget w, XtPointer closure, XtPointer)
{
    editor *e = static_cast<editor *>(closure);
    if (e->simple == w) {
        e->simple = nullptr;
        e->desc_text[0] = nullptr;
        for (Widget &b : e->buttons[0])
            b = nullptr;
        for (Widget &m : e->menus[0])
            m = nullptr;
    }
    if (e->advanced == w) {
        e->advanced = nullptr;
        // The choice menu is a descendant of the matrix and goes with it, so its pointer is
        // cleared here too; cell_popup would otherwise destroy it a second time.
        e->matrix = e->inherit = e->delimiter = e->records = e->sample = e->popup = e->quoted = nullptr;
        e->desc_text[1] = nullptr;
        for (Widget &b : e->buttons[1])
            b = nullptr;
        for (Widget &m : e->menus[1])
            m = nullptr;
    }
    // If the other form still exists, hidden, the record lives on with no form shown, and message
    // falls back to the window's owner.
    if (e->shown == w)
        e->shown = nullptr;
    if (e->simple == nullptr && e->advanced == nullptr) {
        // The driver's release slot goes with the editor.
        if (import_driver *d = e->state.driver_id >= 0 ? get_driver(e->state.driver_id) : nullptr)
            if (d->ops.release)
                d->ops.release(0);
        for (size_t i = 0; i < editors.size(); i++)
            if (editors[i] == e)
                editors.erase(editors.begin() + static_cast<long>(i));
        // The record leaves the list before it is deleted, so editor_of cannot find a dead one.
        // This has to stay the last use of e.
        delete e;
    }
}

// A horizontal separator across the form below a row.
Widget rule_below(Widget form, const char *name, Widget above)
{
    return XtVaCreateManagedWidget(name, xmSeparatorWidgetClass, form, XmNleftAttachment, XmATTACH_FORM,
                                   XmNrightAttachment, XmATTACH_FORM, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget,
                                   (XtArgVal)above, XmNtopOffset, (XtArgVal)6, 0);
}

// A vertical separator right of a widget of a row (the row below above).
Widget rule_after(Widget form, const char *name, Widget left, Widget above)
{
    return XtVaCreateManagedWidget(name, xmSeparatorWidgetClass, form, XmNorientation, (XtArgVal)XmVERTICAL,
                                   XtNheight, (XtArgVal)26, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget,
                                   (XtArgVal)left, XmNleftOffset, (XtArgVal)6, XmNtopAttachment,
                                   above ? XmATTACH_WIDGET : XmATTACH_FORM, XmNtopWidget, (XtArgVal)above,
                                   XmNtopOffset, (XtArgVal)6, 0);
}

// A widget placed right of left (or at indent from the form's side) in the
// row below above.
void place(Widget w, Widget left, int offset, Widget above, int top)
{
    // Skipping null lets the builders pass on the result of a failed creation without a test of
    // their own. A null left or above stands for the form's own edge.
    if (w == nullptr)
        return;
    XtVaSetValues(w, XmNleftAttachment, left ? XmATTACH_WIDGET : XmATTACH_FORM, XmNleftWidget, (XtArgVal)left,
                  XmNleftOffset, (XtArgVal)offset, XmNtopAttachment, above ? XmATTACH_WIDGET : XmATTACH_FORM,
                  XmNtopWidget, (XtArgVal)above, XmNtopOffset, (XtArgVal)top, 0);
}

// A plain label: the title of a row group.
Widget heading(Widget form, const char *name, uint32_t label, Widget above)
{
    XmString s = qz_xmstring(qz_msg(label));
    Widget l = XtVaCreateManagedWidget(name, xmLabelWidgetClass, form, XmNlabelString, (XtArgVal)s, 0);
    XmStringFree(s);
    place(l, nullptr, 8, above, 6);
    return l;
}

// The form's widget below which the next one sits: its bottom at the
// form's bottom, spaced.
void last_in_form(Widget w)
{
    if (w)
        XtVaSetValues(w, XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, (XtArgVal)8, 0);
}

// The matrix keeps room for 8 rows and all columns, with its vertical bar,
// whatever number of rows it shows.
void matrix_room(Widget matrix, int rows)
{
    const int room = 8;
    // The geometry is asked for with at least 8 rows: 3 rows are raised to 8 for the query, while
    // 20 stay 20 with 8 visible. The real count is set again at the end.
    XtVaSetValues(matrix, XmNrows, (XtArgVal)(rows > room ? rows : room), XmNvisibleRows, (XtArgVal)room, 0);
    XtWidgetGeometry g = {};
    XtQueryGeometry(matrix, nullptr, &g);
    int bar = 0;
    if (XbaeMatrixPart *p = XbaeMatrixPartOf(matrix))
        if (Widget vsb = p->vertical_scroll_bar) {
            XtWidgetGeometry b = {};
            XtQueryGeometry(vsb, nullptr, &b);
            // The width of the bar and the gap beside it are added to the preferred width, so the
            // bar does not cover the last column when it appears.
            bar = b.width + p->space;
        }
    // Fixes the size measured above together with the true row count, so a short list does not
    // shrink the matrix.
    XtVaSetValues(matrix, XtNwidth, (XtArgVal)(g.width + bar), XtNheight, (XtArgVal)g.height, XmNrows, (XtArgVal)rows,
                  0);
}

// The source group, framed: the DESCRIPTION, the source button and kind,
// the form switch.
Widget source_group(editor *e, Widget form, bool advanced)
{
    const int f = advanced ? 1 : 0;
    Widget frame1 = XtVaCreateManagedWidget("frame1", xmFrameWidgetClass, form, 0);
    place(frame1, nullptr, 6, nullptr, 6);
    XtVaSetValues(frame1, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, (XtArgVal)6, 0);
    // Created unmanaged and managed at the end, so the form lays out its children once, after they
    // have their attachments.
    Widget group = XtVaCreateWidget("src_form", xmFormWidgetClass, frame1, 0);
    e->desc_text[f] = labelled_text(group, nullptr, 8, "scr_desc", 0x25000039, 40, false, e);
    Widget src = push(group, "src_spec", 0x2500003b, e);
    place(src, nullptr, 8, e->desc_text[f], 8);
    e->menus[f][M_SOURCE] = option_menu(group, src, e->desc_text[f], "source", 0, source_kinds, 4, e);
    Widget vsep = rule_after(group, "vsep", e->menus[f][M_SOURCE], e->desc_text[f]);
    // The same button name in both forms leads to the same action, which switches to the other
    // form; only the label differs.
    Widget adv = push(group, "adv_btn", advanced ? 0x25000016 : 0x25000006, e);
    place(adv, vsep, 8, e->desc_text[f], 8);
    // The button closes the group at the bottom; without an attachment there the form would not
    // keep space below its last row.
    last_in_form(src);
    XtManageChild(group);
    return frame1;
}

// The advanced settings: inheritance; record count and sampling;
// delimiter, encoding and the row buttons.
Widget advanced_group(editor *e, Widget form, Widget above)
{
    Widget group = XtVaCreateWidget("adv_form", xmFormWidgetClass, form, 0);
    place(group, nullptr, 6, above, 6);
    XtVaSetValues(group, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, (XtArgVal)6, 0);
    // title is reused for the heading of each group in turn; the widgets of a row attach below it,
    // so it must be changed only when the next group starts.
    Widget title = heading(group, "inh_title", 0x25000012, nullptr);
    e->inherit = labelled_text(group, title, 20, "inh_desc", 0x25000010, 30, true, e);
    XtVaSetValues(e->inherit, XmNmaxLength, (XtArgVal)255, 0);
    Widget inh = push(group, "inh_btn", 0x2500003b, e);
    place(inh, e->inherit, 8, title, 6);
    Widget sepsub1 = rule_below(group, "sepsub1", e->inherit);
    // The sample field's label heads its group.
    title = heading(group, "sample_label", 0x25000032, sepsub1);
    e->records = labelled_text(group, title, 20, "recs", 0x25000019, 10, false, e);
    Widget vsep2 = rule_after(group, "vsep2", e->records, title);
    e->menus[1][M_SAMPLING] = option_menu(group, vsep2, title, "sampling", 0, samplings, 3, e);
    e->sample = XtVaCreateManagedWidget("sample", xmTextFieldWidgetClass, group, XmNcolumns, (XtArgVal)10, 0);
    place(e->sample, e->menus[1][M_SAMPLING], 8, title, 6);
    XtAddCallback(e->sample, XmNlosingFocusCallback, field_leave_cb, e);
    XtAddCallback(e->sample, XmNactivateCallback, field_leave_cb, e);
    // The rule hangs below the record count field, so this field's height decides where the next
    // group begins.
    Widget sepsub2 = rule_below(group, "sepsub2", e->records);
    title = heading(group, "del_title", 0x25000018, sepsub2);
    e->delimiter = labelled_text(group, title, 20, "delimit", 0x25000027, 5, true, e);
    XmString s = qz_xmstring(qz_msg(0x25000048));
    e->quoted = XtVaCreateManagedWidget("quoted", xmToggleButtonWidgetClass, group, XmNlabelString, (XtArgVal)s, 0);
    XmStringFree(s);
    place(e->quoted, e->delimiter, 12, title, 8);
    if (e->quoted)
        XtAddCallback(e->quoted, XmNvalueChangedCallback, quoted_cb, e);
    s = qz_xmstring(qz_msg(0x2500000e));
    Widget encode = XtVaCreateManagedWidget("encodeLabel", xmLabelWidgetClass, group, XmNlabelString, (XtArgVal)s, 0);
    XmStringFree(s);
    place(encode, e->quoted, 16, title, 10);
    e->menus[1][M_ENCODING] = option_menu(group, encode, title, "encoding", 0, encodings, 7, e);
    Widget vsep3 = rule_after(group, "vsep3", e->menus[1][M_ENCODING], title);
    e->buttons[1][B_INS] = push(group, "ins", 0x2500002a, e);
    e->buttons[1][B_DEL] = push(group, "del", 0x25000026, e);
    place(e->buttons[1][B_INS], vsep3, 8, title, 6);
    place(e->buttons[1][B_DEL], e->buttons[1][B_INS], 4, title, 6);
    last_in_form(e->delimiter);
    XtManageChild(group);
    return group;
}

// The field matrix, framed, between above and below.
void matrix_group(editor *e, Widget form, Widget above, Widget below)
{
    e->column_heads.clear();
    for (uint32_t id : column_heads)
        e->column_heads.push_back(qz_msg(id));
    e->head_ptrs.clear();
    // The pointers are taken only after all the heads are in place. A growing vector moves its
    // strings, and a short string keeps its characters inside the object, so pointers taken
    // earlier could go stale.
    for (std::string &h : e->column_heads)
        e->head_ptrs.push_back(h.data());
    // Widths in characters, in the column order of the headings. Static, so the array outlives
    // this call.
    static short widths[IFE_COLUMNS] = {3, 16, 5, 5, 6, 8, 6, 6, 8, 6};
    // The frame is held between the settings above and the button rule below, so the matrix takes
    // up the height when the dialog is resized.
    Widget frame2 = XtVaCreateManagedWidget("frame2", xmFrameWidgetClass, form, XmNrightAttachment, XmATTACH_FORM,
                                            XmNrightOffset, (XtArgVal)6, XmNbottomAttachment, XmATTACH_WIDGET,
                                            XmNbottomWidget, (XtArgVal)below, XmNbottomOffset, (XtArgVal)6, 0);
    place(frame2, nullptr, 6, above, 6);
    e->matrix = XtVaCreateWidget("matrix", xbaeMatrixWidgetClass, frame2, XmNcolumns, (XtArgVal)IFE_COLUMNS,
                                 XmNcolumnLabels, (XtArgVal)e->head_ptrs.data(), XmNcolumnWidths, (XtArgVal)widths,
                                 XmNvisibleColumns, (XtArgVal)IFE_COLUMNS, 0);
    if (e->matrix == nullptr)
        return;
    matrix_room(e->matrix, static_cast<int>(e->state.rows.size()));
    XtManageChild(e->matrix);
    // Enabled cells: the matrix's own look; disabled ones: grey text on a
    // grey ground.
    wad *w = e->window;
    XmManagerPart *mp = XmManagerPartOf(e->matrix);
    // Both looks start with the matrix's own colours, and the greys replace only slot 0. If a grey
    // cannot be allocated, disabled cells are drawn like enabled ones instead of with an undefined
    // pixel.
    e->fg[1] = e->fg[0] = mp ? mp->foreground : 0;
    e->bg[1] = e->bg[0] = e->matrix->background;
    const char *names[2] = {"gray45", "gray85"};
    Pixel *slots[2] = {&e->fg[0], &e->bg[0]};
    for (int k = 0; k < 2; k++) {
        XColor c = {};
        if (XParseColor(w->display, w->top->colormap, names[k], &c) && XAllocColor(w->display, w->top->colormap, &c))
            *slots[k] = c.pixel;
    }
    XtAddCallback(e->matrix, XmNdrawCellCallback, draw_cb, e);
    XtAddCallback(e->matrix, XmNenterCellCallback, enter_cb, e);
    XtAddCallback(e->matrix, XmNleaveCellCallback, leave_cb, e);
    XtAddCallback(e->matrix, XmNselectCellCallback, select_cb, e);
}

// The simple form: the source group and the buttons; the advanced one adds
// its settings and the field matrix.
Widget build_form(editor *e, bool advanced)
{
    wad *w = e->window;
    XmString title = qz_xmstring(qz_msg(0x25000044));
    // With autoUnmanage off, a button does not take the dialog down by itself; the actions decide
    // that. Closing from the window manager destroys the dialog and so reaches form_destroy_cb.
    Arg args[] = {{XmNdialogTitle, reinterpret_cast<XtArgVal>(title)},
                  {XmNautoUnmanage, 0},
                  {XmNdeleteResponse, XmDESTROY}};
    Widget form = XmCreateFormDialog(w->owner, "iffEditor", args, XtNumber(args));
    XmStringFree(title);
    if (form == nullptr)
        return nullptr;
    const int f = advanced ? 1 : 0;
    Widget frame1 = source_group(e, form, advanced);
    // The button row at the bottom.
    const int row[] = {B_OK, B_VIEW, B_LOAD, B_SAVE, B_CANCEL, B_HELP};
    Widget left = nullptr;
    for (int b : row) {
        // The simple form leaves these two out, and their entries in its button array stay null.
        if (!advanced && (b == B_LOAD || b == B_SAVE))
            continue;
        Widget bw = push(form, button_names[b], button_labels[b], e);
        // Buttons are chained from left to right, each attached to the one before, so a skipped
        // button leaves no gap.
        XtVaSetValues(bw, XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, (XtArgVal)8, XmNleftAttachment,
                      left ? XmATTACH_WIDGET : XmATTACH_FORM, XmNleftWidget, (XtArgVal)left, XmNleftOffset,
                      (XtArgVal)8, 0);
        e->buttons[f][b] = bw;
        left = bw;
    }
    // Esc closes the editor as its Cancel does.
    XtVaSetValues(form, XmNcancelButton, (XtArgVal)e->buttons[f][B_CANCEL], 0);
    Widget sepbot = XtVaCreateManagedWidget("sepbot", xmSeparatorWidgetClass, form, XmNleftAttachment,
                                            XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment,
                                            XmATTACH_WIDGET, XmNbottomWidget, (XtArgVal)e->buttons[f][B_OK],
                                            XmNbottomOffset, (XtArgVal)6, 0);
    // The argument is built first, so the settings group already exists when the matrix is
    // attached below it. In the simple form the source frame itself fills the space down to the
    // rule.
    if (advanced)
        matrix_group(e, form, advanced_group(e, form, frame1), sepbot);
    else
        XtVaSetValues(frame1, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, (XtArgVal)sepbot,
                      XmNbottomOffset, (XtArgVal)6, 0);
    XtAddCallback(form, XtNdestroyCallback, form_destroy_cb, e);
    XtAddCallback(form, XmNhelpCallback, ui_help_cb, w);
    if (advanced)
        e->advanced = form;
    else
        e->simple = form;
    return form;
}

void show_form(editor *e, bool advanced)
{
    // A reference to the pointer in the editor, so it sees the form that build_form stores there.
    // A form is built once and afterwards only hidden and shown again.
    Widget &slot = advanced ? e->advanced : e->simple;
    // On failure the function returns before anything is hidden, so the form that was up stays.
    if (slot == nullptr && build_form(e, advanced) == nullptr) {
        message_id(e, 0x24000042);
        return;
    }
    Widget other = advanced ? e->simple : e->advanced;
    if (other && other->managed)
        XtUnmanageChild(other);
    e->shown = slot;
    XtManageChild(slot);
    XtPopup(slot->parent, 0);
    // A dialog of the tree window: centred over it, inside the screen.
    if (e->window)
        wdg_center_realized(slot->parent, e->window->owner, slot->width, slot->height);
    refresh(e);
    qz_hook_dialog(slot, "iffEditor");
}

// Takes a menu position into the model and returns 1, or 0 for an unknown menu or a position out
// of range. The upper limits must follow the lengths of the label tables.
int choose(editor *e, const std::string &menu, int position)
{
    ife_state &s = e->state;
    if (menu == "source" && position >= 0 && position < 4) {
        e->source_kind = position;
    } else if (menu == "encoding" && position >= 0 && position < 7) {
        s.encoding = position;
    } else if (menu == "sampling" && position >= 0 && position < 3) {
        s.sample_kind = position;
        // A size is suggested only when none is set, so a typed one survives a change of kind. For
        // records it is 5 percent in whole numbers: 250 records give 1250 / 100 = 12. The fraction
        // kind starts at 5.
        if (position == IFF_SAMPLE_RECORDS && s.sample_size == 0)
            s.sample_size = static_cast<double>(s.record_count * 5 / 100);
        else if (position == IFF_SAMPLE_FRACTION && s.sample_size == 0)
            s.sample_size = 5;
    } else {
        return 0;
    }
    refresh(e);
    return 1;
}

// The done function for File/Import; its result tells press_ok whether the import succeeded.
int editor_done_import(import_request *request)
{
    return import_into_window(request);
}

// --- Preview ----------------------------------------------------------------------

struct preview_record {
    Widget dialog;
    ife_preview data;
    // Points into data.names, so those strings must not change while the dialog exists.
    std::vector<String> labels;
    std::vector<short> widths;
    // Holds the text last returned by import_preview_cell; the next call overwrites it.
    char text[1024];
};
// The preview opened last, which import_preview_cell reads. It is null before the first one and
// after that dialog is destroyed.
preview_record *last_preview;

void preview_draw_cb(Widget, XtPointer closure, XtPointer call)
{
    preview_record *p = static_cast<preview_record *>(closure);
    XbaeMatrixDrawCellCallbackStruct *cbs = static_cast<XbaeMatrixDrawCellCallbackStruct *>(call);
    cbs->type = XbaeString;
    cbs->string = const_cast<char *>(import_preview_cell(cbs->row, cbs->column));
    (void)p;
}

void preview_enter_cb(Widget, XtPointer, XtPointer call)
{
    // Refusing entry keeps the grid read-only.
    static_cast<XbaeMatrixEnterCellCallbackStruct *>(call)->doit = 0;
}

void preview_destroy_cb(Widget, XtPointer closure, XtPointer)
{
    preview_record *p = static_cast<preview_record *>(closure);
    // Closing an older preview must not clear the pointer to a newer one, hence the comparison.
    if (last_preview == p)
        last_preview = nullptr;
    delete p;
}

void preview_ok_cb(Widget, XtPointer closure, XtPointer)
{
    // Only the shell is destroyed here; the record is deleted by preview_destroy_cb, so closing by
    // the window manager ends the same way.
    XtDestroyWidget(static_cast<preview_record *>(closure)->dialog->parent);
}

} // namespace

int import_preview(import_request *request)
{
    wad *w = request->window;
    preview_record *p = new (std::nothrow) preview_record{};
    if (p == nullptr) {
        // The caller counts on the handle being dealt with here, so it is closed even though
        // nothing was read.
        request->ops->close(request->handle);
        qz_message_box(w->owner, qz_msg(0x24000042));
        return 0;
    }
    const bool ok = ife_preview_read(request->ops, request->handle, &p->data);
    request->handle = nullptr; // closed by the read, or by its driver's failed field list
    if (!ok) {
        delete p;
        if (request->message[0])
            qz_message_box(w->owner, request->message);
        return 0;
    }
    XmString title = qz_xmstring(qz_msg(0x26000002));
    Arg args[] = {{XmNdialogTitle, reinterpret_cast<XtArgVal>(title)}, {XmNautoUnmanage, 0}, {XmNdeleteResponse, XmDESTROY}};
    Widget dialog = XmCreateFormDialog(w->owner, "iffView", args, XtNumber(args));
    XmStringFree(title);
    if (dialog == nullptr) {
        delete p;
        qz_message_box(w->owner, qz_msg(0x24000042));
        return 0;
    }
    p->dialog = dialog;
    // The names are complete and the record stays where it is on the heap, so pointers to their
    // characters remain good.
    for (std::string &n : p->data.names)
        p->labels.push_back(n.data());
    // The matrix takes its column widths as an array of short.
    for (int width : p->data.widths)
        p->widths.push_back(static_cast<short>(width));
    XmString s = qz_xmstring(qz_msg(0x29000055));
    Widget ok_button = XtVaCreateManagedWidget("ok", xmPushButtonWidgetClass, dialog, XmNlabelString, (XtArgVal)s,
                                               XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, (XtArgVal)8,
                                               XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, (XtArgVal)8, 0);
    XmStringFree(s);
    Widget sep = XtVaCreateManagedWidget("sepbot", xmSeparatorWidgetClass, dialog, XmNleftAttachment, XmATTACH_FORM,
                                         XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_WIDGET,
                                         XmNbottomWidget, (XtArgVal)ok_button, 0);
    Widget frame = XtVaCreateManagedWidget("frame", xmFrameWidgetClass, dialog, XmNtopAttachment, XmATTACH_FORM,
                                           XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                           XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, (XtArgVal)sep, 0);
    const int columns = static_cast<int>(p->labels.size());
    // The grid has a fixed number of rows; those beyond the data read are drawn empty by
    // import_preview_cell. At most 10 columns are visible at once, and wider data is scrolled.
    Widget grid = XtVaCreateManagedWidget("matrix", xbaeMatrixWidgetClass, frame, XmNrows, (XtArgVal)IFE_PREVIEW_ROWS,
                                          XmNcolumns, (XtArgVal)columns, XmNcolumnLabels, (XtArgVal)p->labels.data(),
                                          XmNcolumnWidths, (XtArgVal)p->widths.data(), XmNvisibleRows,
                                          (XtArgVal)IFE_PREVIEW_ROWS, XmNvisibleColumns,
                                          (XtArgVal)(columns > 10 ? 10 : columns), 0);
    if (grid) {
        if (qz_top && qz_top->fixed_font_list)
            XtVaSetValues(grid, XmNfontList, (XtArgVal)qz_top->fixed_font_list, 0);
        XtAddCallback(grid, XmNdrawCellCallback, preview_draw_cb, p);
        XtAddCallback(grid, XmNenterCellCallback, preview_enter_cb, p);
    }
    XtAddCallback(ok_button, XmNactivateCallback, preview_ok_cb, p);
    // Its only button closes it: Esc does the same.
    XtVaSetValues(dialog, XmNcancelButton, (XtArgVal)ok_button, 0);
    // From here on the dialog owns the record; before this point a failure has to delete it by
    // hand.
    XtAddCallback(dialog, XtNdestroyCallback, preview_destroy_cb, p);
    // Set before the dialog is managed, because the cells are drawn through import_preview_cell,
    // which reads this pointer.
    last_preview = p;
    XtManageChild(dialog);
    XtPopup(dialog->parent, 0);
    qz_hook_dialog(dialog, "iffView");
    return 1;
}

Widget import_preview_dialog(void)
{
    return last_preview ? last_preview->dialog : nullptr;
}

// The returned text is valid until the next call or until the dialog is destroyed, and is cut to
// 1023 bytes. With no preview, a negative row or a column out of range a fixed marker comes back;
// a row past the data read gives an empty text.
const char *import_preview_cell(int row, int column)
{
    preview_record *p = last_preview;
    if (p == nullptr || row < 0 || column < 0 || column >= static_cast<int>(p->data.names.size()))
        return "?uhoh?";
    if (static_cast<size_t>(row) >= p->data.cells.size())
        return "";
    char *shown = gu_to_display(p->data.cells[static_cast<size_t>(row)][static_cast<size_t>(column)].c_str());
    std::snprintf(p->text, sizeof p->text, "%s", shown ? shown : "");
    free(shown);
    return p->text;
}

// Opens the window's editor, or starts it over if it is already up: the record is reused, the
// model reset and the simple form shown, so earlier edits are dropped. Returns 1 when a form is up
// and 0 otherwise.
int import_editor_open(wad *w, unsigned mask, uint32_t title, import_editor_done done)
{
    editor *e = editor_of(w);
    if (e == nullptr) {
        e = new (std::nothrow) editor{};
        if (e == nullptr) {
            qz_message_box(w->owner, qz_msg(0x24000042));
            return 0;
        }
        e->window = w;
        editors.push_back(e);
    }
    e->mask = mask;
    e->title = title;
    e->done = done;
    e->source_kind = 0;
    ife_reset(&e->state);
    e->state.description = qz_msg(0x25000041);
    show_form(e, false);
    return e->shown != nullptr;
}

void import_editor_close(wad *w)
{
    if (editor *e = editor_of(w))
        destroy_editor(e);
}

void file_import_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    if (wad_refuse_busy(w))
        return;
    import_editor_open(w, 4, 0x29000034, editor_done_import);
}

// Points into the editor record and goes bad when the editor is destroyed. Changes made through it
// appear in the form at the next refresh.
ife_state *import_editor_state(wad *w)
{
    editor *e = editor_of(w);
    return e ? &e->state : nullptr;
}

Widget import_editor_form(wad *w)
{
    editor *e = editor_of(w);
    return e ? e->shown : nullptr;
}

Widget import_editor_widget(wad *w, const char *name)
{
    editor *e = editor_of(w);
    if (e == nullptr || e->shown == nullptr || name == nullptr)
        return nullptr;
    // The leading star is a loose binding, so "*ok" finds the widget at whatever depth it sits
    // below the form shown.
    std::string pattern = "*";
    pattern += name;
    return XtNameToWidget(e->shown, pattern.c_str());
}

// Runs a button's callbacks as a click would. A result of 1 says that the button was there and
// enabled, not that its action succeeded. The button may be destroyed by its own callback, so b is
// not read afterwards.
int import_editor_press(wad *w, const char *button)
{
    Widget b = import_editor_widget(w, button);
    if (b == nullptr || !b->sensitive || !XtIsSubclass(b, xmPushButtonWidgetClass))
        return 0;
    XmPushButtonCallbackStruct cbs = {XmCR_ACTIVATE, nullptr, 1};
    XtCallCallbacks(b, XmNactivateCallback, &cbs);
    return 1;
}

int import_editor_cell(wad *w, int row, int column, const char *text)
{
    editor *e = editor_of(w);
    if (e == nullptr)
        return 0;
    // Set as entering the cell would set it, so a following "ins" or "del" works on this row.
    e->current_row = row;
    const bool ok = typed_column(column) ? store_cell(e, row, column, text ? text : "") : step_cell(e, row, column);
    // Redraws even after a refusal; the return value still tells whether the cell was changed.
    refresh(e);
    return ok ? 1 : 0;
}

int import_editor_field(wad *w, const char *name, const char *text)
{
    Widget field = import_editor_widget(w, name);
    if (field == nullptr || !field->sensitive || !XtIsSubclass(field, xmTextFieldWidgetClass))
        return 0;
    // Puts the text in and then runs the Enter callback, so the value takes the same path through
    // leave_field as a typed one. A value refused there still returns 1 here, with the field set
    // back to the model.
    gu_text_set(field, text ? text : "");
    XmAnyCallbackStruct cbs = {XmCR_ACTIVATE, nullptr};
    XtCallCallbacks(field, XmNactivateCallback, &cbs);
    return 1;
}

int import_editor_choose(wad *w, const char *menu, int position)
{
    Widget option = import_editor_widget(w, menu);
    // A locked menu is treated like one without such an entry, so a choice the user could not make
    // is refused here too.
    Widget entry = option && option->sensitive ? choice_entry(option, position) : nullptr;
    if (entry == nullptr)
        return 0;
    XmPushButtonCallbackStruct cbs = {XmCR_ACTIVATE, nullptr, 1};
    XtCallCallbacks(entry, XmNactivateCallback, &cbs);
    return 1;
}

// Position -1 matches no entry, so the walk serves only to find the one shown; -1 comes back when
// the menu does not exist or shows none.
int import_editor_choice(wad *w, const char *menu)
{
    Widget option = import_editor_widget(w, menu);
    int shown = -1;
    if (option)
        choice_entry(option, -1, &shown);
    return shown;
}

// Builds the cell's menu without posting it, reports which entry is set, runs the callback of
// entry pick and returns the number of entries. A pick outside the list, such as -1, only counts.
// The state is read before the callback runs, so current is the choice from before the pick.
int import_editor_popup(wad *w, int row, int column, int *current, int pick)
{
    editor *e = editor_of(w);
    Widget menu = e ? cell_popup(e, row, column, nullptr) : nullptr;
    if (menu == nullptr)
        return 0;
    int n = 0;
    for (Widget b = menu->first_child; b; b = b->next_sibling, n++) {
        if (XmToggleButtonGetState(b) && current)
            *current = n;
        if (n == pick)
            XtCallCallbacks(b, XmNvalueChangedCallback, nullptr);
    }
    return n;
}
