// prsetup: File/Page setup of a tree window: the dialog "pageSetup" (first
// page number, margin unit, the four margins, the print options) over the
// window's print job. Its record (the form's user data) holds what the
// toggles changed until OK stores everything at once, or nothing when a
// value is refused.
#include "printcmds.h"
#include "wdg.h"

#include "gutil.h"
#include "printlogic.h"
#include "prt_msw.h"
#include "strerr.h"
#include "units.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The job flags the dialog sets: those of its option toggles.
enum : unsigned {
    // Flags outside this mask, such as PRT_COLOR, are not the dialog's to change; ok_cb carries
    // them over.
    OPTION_MASK = PRT_HEADER | PRT_PAGE_NUMBERS | PRT_MAP_PAGE | PRT_LEGEND_PAGE | PRT_FRAME | PRT_BITMAP_TEXT
};

// The dialog's widgets without a text of their own.
enum : uint32_t {
    // These ids tie the descriptions below to dlg_get and dlg_set, so each must be unique within
    // the dialog.
    SETUP_FIRST_PAGE_FORM = 0x25,
    SETUP_UNIT_FRAME = 0x26,
    SETUP_BOTTOM_FIELD = 0x27,
    SETUP_LEFT_FIELD = 0x28,
    SETUP_FIRST_PAGE_FIELD = 0x29,
    SETUP_RIGHT_FIELD = 0x2a,
    SETUP_TOP_FIELD = 0x2b,
    SETUP_UNIT_RADIO = 0x5f,
    SETUP_SEPARATOR = 0x60
};

// Catalogue messages: the dialog's title and labels (a toggle's message is
// also its widget's id and name) and the texts of a refused value.
enum : uint32_t {
    SETUP_MSG_BITMAP_FONTS = 0x12000001,
    SETUP_MSG_FRAME = 0x12000002,
    SETUP_MSG_BOTTOM = 0x12000003,
    SETUP_MSG_CM = 0x12000004,
    SETUP_MSG_HEADER = 0x12000005,
    SETUP_MSG_INCH = 0x12000006,
    SETUP_MSG_LEFT = 0x12000007,
    SETUP_MSG_LEGEND_PAGE = 0x12000008,
    SETUP_MSG_MAP_PAGE = 0x12000009,
    SETUP_MSG_BITMAP_FONT_INFO = 0x1200000a,
    SETUP_MSG_FIRST_PAGE = 0x1200000b,
    SETUP_MSG_PAGE_NUMBERS = 0x1200000c,
    SETUP_MSG_TITLE = 0x1200000d,
    SETUP_MSG_POINT = 0x1200000e,
    SETUP_MSG_RIGHT = 0x1200000f,
    SETUP_MSG_BITMAP_FONT_TITLE = 0x12000010,
    SETUP_MSG_TOP = 0x12000011,
    SETUP_MSG_UNIT = 0x12000012,
    SETUP_MSG_BOTTOM_TOO_LARGE = 0x24000003,
    SETUP_MSG_LEFT_TOO_LARGE = 0x24000007,
    SETUP_MSG_BAD_FIRST_PAGE = 0x2400000a,
    SETUP_MSG_RIGHT_TOO_LARGE = 0x2400000c,
    SETUP_MSG_TOP_TOO_LARGE = 0x24000010,
    SETUP_MSG_QUARTER_HEIGHT = 0x24000039,
    SETUP_MSG_QUARTER_WIDTH = 0x2400003a,
    SETUP_MSG_NEGATIVE_PAGE = 0x2400003b
};

// Made by file_page_setup_cb, one for each dialog, and freed by destroy_cb when the dialog goes,
// whichever way it is closed.
struct setup_rec {
    wad *w;
    // The job's unit when the dialog opened; ok_cb falls back on it when no unit toggle is set.
    int unit;
    // The options as the toggles now stand, kept current by option_cb; the job's flags don't
    // change before OK.
    unsigned bits;
};

// The option toggles and their bits.
struct option_row {
    uint32_t id;
    unsigned bit;
};
// An option needs its row here as well as its toggle in setup_children: without the row, fill
// won't set the toggle and option_cb ignores it.
const option_row options[] = {{SETUP_MSG_HEADER, PRT_HEADER},    {SETUP_MSG_PAGE_NUMBERS, PRT_PAGE_NUMBERS}, {SETUP_MSG_MAP_PAGE, PRT_MAP_PAGE},
                              {SETUP_MSG_LEGEND_PAGE, PRT_LEGEND_PAGE}, {SETUP_MSG_FRAME, PRT_FRAME},      {SETUP_MSG_BITMAP_FONTS, PRT_BITMAP_TEXT}};

// The unit toggles.
struct unit_row {
    uint32_t id;
    int unit;
};
const unit_row units[] = {{SETUP_MSG_CM, UNIT_CM}, {SETUP_MSG_INCH, UNIT_INCH}, {SETUP_MSG_POINT, UNIT_POINT}};

// The margin fields, in the order they are checked, with their messages.
struct margin_row {
    uint32_t id;
    // The index of this margin in the value arrays, and what a failed check reports back in
    // failed_field.
    int field;
    uint32_t what, limit_text;
};
// Top and bottom are refused with the quarter-height text, left and right with the quarter-width
// text.
const margin_row margins[] = {{SETUP_TOP_FIELD, PRINT_TOP, SETUP_MSG_TOP_TOO_LARGE, SETUP_MSG_QUARTER_HEIGHT},
                              {SETUP_BOTTOM_FIELD, PRINT_BOTTOM, SETUP_MSG_BOTTOM_TOO_LARGE, SETUP_MSG_QUARTER_HEIGHT},
                              {SETUP_LEFT_FIELD, PRINT_LEFT, SETUP_MSG_LEFT_TOO_LARGE, SETUP_MSG_QUARTER_WIDTH},
                              {SETUP_RIGHT_FIELD, PRINT_RIGHT, SETUP_MSG_RIGHT_TOO_LARGE, SETUP_MSG_QUARTER_WIDTH}};

// Climbs from any widget inside the dialog to the one directly under the dialog shell, which is
// where the record is kept. None when no dialog shell is above.
Widget dialog_of(Widget widget)
{
    for (Widget p = widget; p; p = p->parent)
        if (p->parent && XtIsSubclass(p->parent, xmDialogShellWidgetClass))
            return p;
    return nullptr;
}

// None when the widget is in no dialog or the record isn't attached yet, so callers must check.
setup_rec *rec_of(Widget widget)
{
    Widget dialog = dialog_of(widget);
    XtPointer data = nullptr;
    if (dialog)
        XtVaGetValues(dialog, XmNuserData, &data, 0);
    return static_cast<setup_rec *>(data);
}

void option_cb(Widget toggle, XtPointer, XtPointer call)
{
    setup_rec *rec = rec_of(toggle);
    const XmToggleButtonCallbackStruct *cb = static_cast<const XmToggleButtonCallbackStruct *>(call);
    if (rec == nullptr)
        return;
    // Without call data the toggle itself is asked for its state.
    const int on = cb ? cb->set : XmToggleButtonGetState(toggle);
    // The toggle is recognised by its name, which is its message text. Two options with the same
    // text in the catalogue would therefore switch together.
    for (const option_row &o : options)
        if (std::strcmp(toggle->name, qz_msg(o.id)) == 0) {
            if (on)
                rec->bits |= o.bit;
            else
                rec->bits &= ~o.bit;
            // The note on bitmap fonts appears only when the option is switched on, after the bit
            // is already stored; it doesn't undo the choice.
            if (on && o.bit == PRT_BITMAP_TEXT) {
                const char *text = qz_msg(SETUP_MSG_BITMAP_FONT_INFO);
                qz_hook_note("bmpfont_info", text);
                gu_question(nullptr, nullptr, rec->w->owner, "bmpfont_info", qz_msg(SETUP_MSG_BITMAP_FONT_TITLE), "%s", text);
            }
        }
}

// Destroys the shell above the dialog, which takes the dialog with it and so leads to destroy_cb
// freeing the record. The record must not be used after this call.
void close_dialog(Widget widget)
{
    if (Widget dialog = dialog_of(widget))
        XtDestroyWidget(dialog->parent);
}

// Nothing has to be undone, because the job is written only by ok_cb.
void cancel_cb(Widget button, XtPointer, XtPointer)
{
    close_dialog(button);
}

// The closure is the record that file_page_setup_cb allocated with calloc.
void destroy_cb(Widget, XtPointer closure, XtPointer)
{
    std::free(closure);
}

// An empty field or one without a leading number reads as 0. Reading stops at the first character
// that doesn't fit, so "1.5x" gives 1.5.
double read_real(Widget dialog, uint32_t id)
{
    char *text = nullptr;
    dlg_get(dialog, id, &text, 0);
    const double value = text ? std::strtod(text, nullptr) : 0.0;
    XtFree(text);
    return value;
}

void ok_cb(Widget button, XtPointer, XtPointer)
{
    Widget dialog = dialog_of(button);
    setup_rec *rec = rec_of(button);
    if (dialog == nullptr || rec == nullptr)
        return;
    // Kept in a local, since the window is still needed after close_dialog has given up the
    // record.
    wad *w = rec->w;
    // The job is looked up at the time of OK and not remembered in the record; if the window has
    // none any more, nothing is done.
    prt_job *job = static_cast<prt_job *>(w->print_job);
    if (job == nullptr)
        return;
    print_setup_values in;
    char *text = nullptr;
    dlg_get(dialog, SETUP_FIRST_PAGE_FIELD, &text, 0);
    in.first_page = text ? static_cast<int>(std::strtol(text, nullptr, 10)) : 0;
    XtFree(text);
    // The unit toggles have no callback, so the record's unit can be out of date; the toggle that
    // is set decides.
    in.unit = rec->unit;
    for (const unit_row &u : units) {
        int set = 0;
        if (dlg_get(dialog, u.id, &set, 0) && set)
            in.unit = u.unit;
    }
    // The margins are read as typed, in the chosen unit. Switching the unit doesn't convert the
    // numbers already in the fields.
    for (const margin_row &m : margins)
        in.margins[m.field] = read_real(dialog, m.id);
    int pw = 0, ph = 0;
    // The printer's printable size is what the margins are checked against.
    prt_printable_size(job, 0, &pw, &ph);
    print_setup_result out;
    // Everything is checked before anything is stored, so a refused value leaves the job as it
    // was.
    if (!print_setup_check(&in, pw, ph, &out)) {
        char message[1024];
        // -2 stands for the first page number; otherwise the failed field is one of the margins
        // and its row supplies both texts.
        if (out.failed_field == -2) {
            std::snprintf(message, sizeof message, "%s: %d, %s", qz_msg(SETUP_MSG_BAD_FIRST_PAGE), in.first_page,
                          qz_msg(SETUP_MSG_NEGATIVE_PAGE));
        } else {
            for (const margin_row &m : margins)
                if (m.field == out.failed_field)
                    std::snprintf(message, sizeof message, "%s: %g,\n%s (%g)", qz_msg(m.what), out.value,
                                  qz_msg(m.limit_text), out.limit);
        }
        // The dialog stays open with what was typed, so the value can be corrected.
        qz_message_box(w->owner, message);
        return;
    }
    job->first_page = in.first_page;
    // The margins stored are the checked result, not the typed numbers; fill turns them back into
    // the unit with print_margin_in_unit.
    job->top = out.margins[PRINT_TOP];
    job->bottom = out.margins[PRINT_BOTTOM];
    job->left = out.margins[PRINT_LEFT];
    job->right = out.margins[PRINT_RIGHT];
    job->margin_units = in.unit;
    // Replaces just the dialog's bits. Were the mask 0x0F, flags 0x35 with bits 0x02 would give
    // 0x30 | 0x02 = 0x32.
    job->flags = (job->flags & ~OPTION_MASK) | (rec->bits & OPTION_MASK);
    close_dialog(button);
    wad_set_state(w, 0);
    // Comes after the job is written, so that an open preview is drawn with the new values.
    preview_refresh(w);
}

// --- The dialog's description ------------------------------------------------------------

#define A(...) {__VA_ARGS__}
// The field's attachment names the label's id, so the two belong together and the label's id can't
// change alone.
const wdg_desc first_page_row[] = {
    {WDG_LABEL, SETUP_MSG_FIRST_PAGE, A({22, 0}, {23, 0}, {24, 0}), nullptr, nullptr, nullptr, 0, nullptr},
    {WDG_TEXT_FIELD, SETUP_FIRST_PAGE_FIELD, A({22, 0}, {21, SETUP_MSG_FIRST_PAGE}, {25, 0}, {5, 8}), nullptr, nullptr, nullptr,
     WDG_INTEGER | WDG_NO_NEGATIVE, nullptr},
    {WDG_END, 0, {}, nullptr, nullptr, nullptr, 0, nullptr}};

// No callbacks here: ok_cb reads these toggles when the dialog is accepted.
const wdg_desc unit_toggles[] = {
    {WDG_TOGGLE, SETUP_MSG_CM, {}, nullptr, nullptr, nullptr, 0, nullptr},
    {WDG_TOGGLE, SETUP_MSG_INCH, {}, nullptr, nullptr, nullptr, 0, nullptr},
    {WDG_TOGGLE, SETUP_MSG_POINT, {}, nullptr, nullptr, nullptr, 0, nullptr},
    {WDG_END, 0, {}, nullptr, nullptr, nullptr, 0, nullptr}};

const wdg_desc unit_frame[] = {
    {WDG_LABEL, SETUP_MSG_UNIT, {}, nullptr, nullptr, nullptr, WDG_FRAME_TITLE, nullptr},
    {WDG_RADIO, SETUP_UNIT_RADIO, A({7, 5}), nullptr, nullptr, unit_toggles, 0, nullptr},
    {WDG_END, 0, {}, nullptr, nullptr, nullptr, 0, nullptr}};

// The second argument is the id of the widget the row hangs below. A label and its field get the
// same one, so that they stand side by side.
#define LABEL_ROW(label, above) {WDG_LABEL, label, A({15, above}, {24, 0}, {18, 5}), nullptr, nullptr, nullptr, 0, nullptr}
#define REAL_ROW(id, above)                                                                                     \
    {WDG_TEXT_FIELD, id, A({15, above}, {20, 5}, {25, 0}, {5, 8}), nullptr, nullptr, nullptr,                     \
     WDG_REAL | WDG_NO_NEGATIVE, nullptr}
// Both toggle macros use option_cb, so an id given to them must have a row in options.
#define TOGGLE_LEFT(id, above) {WDG_TOGGLE, id, A({15, above}, {24, 0}, {18, 5}), option_cb, nullptr, nullptr, 0, nullptr}
#define TOGGLE_RIGHT(id, above) {WDG_TOGGLE, id, A({15, above}, {20, 5}, {25, 0}), option_cb, nullptr, nullptr, 0, nullptr}

// Each row hangs on a widget listed before it, the margin rows on the field of the row above.
// Moving or removing a row means changing the one that names it.
const wdg_desc setup_children[] = {
    {WDG_FORM, SETUP_FIRST_PAGE_FORM, A({22, 0}, {24, 0}, {25, 0}), nullptr, nullptr, first_page_row, 0, nullptr},
    {WDG_FRAME, SETUP_UNIT_FRAME, A({15, SETUP_FIRST_PAGE_FORM}, {24, 0}, {25, 0}), nullptr, nullptr, unit_frame, 0, nullptr},
    LABEL_ROW(SETUP_MSG_TOP, SETUP_UNIT_FRAME),
    REAL_ROW(SETUP_TOP_FIELD, SETUP_UNIT_FRAME),
    LABEL_ROW(SETUP_MSG_BOTTOM, SETUP_TOP_FIELD),
    REAL_ROW(SETUP_BOTTOM_FIELD, SETUP_TOP_FIELD),
    LABEL_ROW(SETUP_MSG_LEFT, SETUP_BOTTOM_FIELD),
    REAL_ROW(SETUP_LEFT_FIELD, SETUP_BOTTOM_FIELD),
    LABEL_ROW(SETUP_MSG_RIGHT, SETUP_LEFT_FIELD),
    REAL_ROW(SETUP_RIGHT_FIELD, SETUP_LEFT_FIELD),
    TOGGLE_LEFT(SETUP_MSG_HEADER, SETUP_RIGHT_FIELD),
    TOGGLE_RIGHT(SETUP_MSG_LEGEND_PAGE, SETUP_RIGHT_FIELD),
    TOGGLE_LEFT(SETUP_MSG_PAGE_NUMBERS, SETUP_MSG_HEADER),
    TOGGLE_RIGHT(SETUP_MSG_FRAME, SETUP_MSG_HEADER),
    TOGGLE_LEFT(SETUP_MSG_MAP_PAGE, SETUP_MSG_PAGE_NUMBERS),
    TOGGLE_RIGHT(SETUP_MSG_BITMAP_FONTS, SETUP_MSG_PAGE_NUMBERS),
    {WDG_SEPARATOR, SETUP_SEPARATOR, A({15, SETUP_MSG_MAP_PAGE}, {24, 0}, {25, 0}), nullptr, nullptr, nullptr, 0, nullptr},
    {WDG_PUSH, GU_MSG_OK, A({15, SETUP_SEPARATOR}, {20, 1}, {18, 4}, {23, 0}), ok_cb, nullptr, nullptr, WDG_DEFAULT, nullptr},
    {WDG_PUSH, WDG_CANCEL_LABEL, A({15, SETUP_SEPARATOR}, {20, 6}, {18, 9}, {23, 0}), cancel_cb, nullptr, nullptr, 0, nullptr},
    {WDG_END, 0, {}, nullptr, nullptr, nullptr, 0, nullptr}};

// The name at the end is also the one under which the test hook is told of the dialog.
const wdg_desc setup_dialog = {WDG_DIALOG, SETUP_MSG_TITLE, A({2, 10}, {34, 10}, {35, 10}), nullptr, nullptr,
                               setup_children, 0, "pageSetup"};
#undef A

void fill(Widget dialog, const prt_job *job)
{
    char page[32];
    std::snprintf(page, sizeof page, "%d", job->first_page);
    // dlg_set takes a plain integer: a text goes in as its address, a toggle as 0 or 1.
    dlg_set(dialog, SETUP_FIRST_PAGE_FIELD, reinterpret_cast<intptr_t>(page), 0);
    // A job with an unknown unit is shown in inches. The job itself is changed only when OK stores
    // the toggle set here.
    int unit = job->margin_units;
    if (unit != UNIT_CM && unit != UNIT_INCH && unit != UNIT_POINT)
        unit = UNIT_INCH;
    // Indexed by the margin's field number, so this order relies on PRINT_TOP, PRINT_BOTTOM,
    // PRINT_LEFT and PRINT_RIGHT being 0, 1, 2 and 3.
    const int stored[4] = {job->top, job->bottom, job->left, job->right};
    for (const margin_row &m : margins) {
        char text[64];
        // Two decimals are shown, and OK reads this text back: a margin of 1.234 appears as 1.23
        // and is taken as 1.23 even when nobody edited it.
        std::snprintf(text, sizeof text, "%.2f", print_margin_in_unit(stored[m.field], unit));
        dlg_set(dialog, m.id, reinterpret_cast<intptr_t>(text), 0);
    }
    for (const unit_row &u : units)
        dlg_set(dialog, u.id, static_cast<intptr_t>(u.unit == unit), 0);
    // The comparison turns the flag into 0 or 1, whatever its bit position.
    for (const option_row &o : options)
        dlg_set(dialog, o.id, static_cast<intptr_t>((job->flags & o.bit) != 0), 0);
}

} // namespace

void file_page_setup_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    if (w == nullptr || !print_startup_check(w, 0))
        return;
    prt_job *job = print_job_of(w);
    if (job == nullptr)
        return;
    // A new record and a new dialog for each call; nothing is reused from an earlier one.
    setup_rec *rec = static_cast<setup_rec *>(std::calloc(1, sizeof(setup_rec)));
    if (rec == nullptr)
        return;
    rec->w = w;
    rec->unit = job->margin_units;
    rec->bits = job->flags & OPTION_MASK;
    Widget dialog = wdg_build(w, w->owner, &setup_dialog);
    if (dialog == nullptr) {
        // The destroy callback isn't set yet, so the record has to be freed here.
        std::free(rec);
        qz_failure_box(w->owner, SETUP_MSG_TITLE);
        return;
    }
    // The record is attached before the fields are filled and the dialog is shown, so the
    // callbacks find it; the destroy callback owns it from here on.
    XtVaSetValues(dialog, XmNuserData, (XtArgVal)rec, 0);
    XtAddCallback(dialog, XtNdestroyCallback, destroy_cb, rec);
    fill(dialog, job);
    XtManageChild(dialog);
    XtPopup(dialog->parent, 0);
    qz_hook_dialog(dialog, "pageSetup");
}
