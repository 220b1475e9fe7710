// reports: the report commands of the tree window: File/Rules with its
// dialog "rules", File/Crosstab with "crossTab", File/Leverage with
// "pickDVCategory", and the test reports of the Test menu. The texts come
// from the plain writers (ui/logic) and go into a text window.
#include "mswqz.h"
#include "reports.h"
#include "textwin.h"
#include "wdg.h"

#include "dir.h"
#include "qz_inst.h"
#include "qz_label.h"
#include "qz_split.h"
#include "qz_treetest.h"
#include "report_tables.h"
#include "rules_export.h"
#include "strerr.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// The writers' sink over a text window: pieces well inside the window's
// format buffer.
struct window_sink : text_sink {
    // The window written to; the sink only borrows it, so a caller that gives up on a report must
    // destroy the window itself.
    Widget form;
    explicit window_sink(Widget f) : form(f) {}
    // Accepts text that needs no terminating null, because the precision in "%.*s" bounds each
    // read. A text of 1200 bytes goes out as 512, 512 and 176, and n = 0 writes nothing.
    void write(const char *s, size_t n) override
    {
        while (n > 0) {
            int piece = static_cast<int>(n < 512 ? n : 512);
            text_printf(form, "%.*s", piece, s);
            s += piece;
            n -= static_cast<size_t>(piece);
        }
    }
};

// Climbs from the button or toggle that fired to the widget directly under a dialog shell. The
// result is the dialog's form, not the shell, which is what the dlg_ calls here work on. It is
// null when the widget sits in no dialog, and the callbacks then return without doing anything.
Widget dialog_of(Widget widget)
{
    for (Widget p = widget; p; p = p->parent)
        if (p->parent && XtIsSubclass(p->parent, xmDialogShellWidgetClass))
            return p;
    return nullptr;
}

// The gate in front of the three File report commands. Without a root, or with a negative target
// index, it puts a message in the status line and returns false. The code behind it reads w->root
// and the target without testing them again, so a new report command needs this call first.
bool has_target(wad *w)
{
    qzi *info = w->root ? qz_tree_info(w->root) : nullptr;
    if (!info || qz_info_int(info, QZ_INFO_TARGET) < 0) {
        status_printf(w, "%s", qz_msg(0x2900007f));
        return false;
    }
    return true;
}

Widget last_report = nullptr; // the newest report window (for checks)
// The slots behind reports_dialog. A slot is null while its dialog has not been opened, and its
// destroy callback sets it back to null.
Widget open_rules = nullptr, open_xtab = nullptr;

// The closure is the address of the slot to clear, so one callback serves all three slots.
void forget_cb(Widget, XtPointer closure, XtPointer)
{
    Widget *slot = static_cast<Widget *>(closure);
    *slot = nullptr;
}

// Stores the widget and ties the slot to its destruction. The slot's address is kept in the
// callback, so it must outlive the widget; the slots used here are namespace variables for that
// reason.
void remember(Widget *slot, Widget widget)
{
    *slot = widget;
    XtAddCallback(widget, XtNdestroyCallback, forget_cb, slot);
}

// The common last step of a report. The flush comes first so that text still held back by
// text_printf is in the window when it appears. A report dropped on an error before this call
// never becomes last_report.
void show_text(Widget form)
{
    text_flush(form);
    remember(&last_report, form);
    text_window_show(form);
}

void cancel_cb(Widget widget, XtPointer, XtPointer)
{
    if (Widget d = dialog_of(widget))
        dlg_destroy(d);
}

// Attachments shared by the dialogs' button rows: positions of a fraction
// base of 7, at the bottom of the form.
#define BUTTON(id, cb, from, to, flags, below)                                                                         \
    {WDG_PUSH, id, {{20, from}, {18, to}, {23, 0}, {27, 8}, {0, 0}}, cb, below, nullptr, flags, nullptr}

// --- Rules -------------------------------------------------------------------

enum : uint32_t {
    // These ids name the toggles in the tables below as well as in dlg_get and dlg_set. Those
    // argument lists end at an id of 0, so no toggle may have that value.
    R_ALL = 0x2b000001, R_TERMINAL = 0x2b000005, R_CURRENT = 0x2b000003,
    R_PLAIN = 0x2b000004, R_PROLOG = 0x2b000006, R_SQL = 0x2b00000a, R_SAS = 0x2b000008,
    R_SPSS = 0x2b000009, R_VB = 0x2b00000c, R_KEYWORD = 0x2b000002
};

// Runs for the form toggles and reads the state back from the dialog, so it does not matter which
// of them fired. Going from SAS to SQL makes the two narrower node choices available again but
// does not restore the earlier selection: "all" stays on until the user changes it.
void rules_form_cb(Widget widget, XtPointer, XtPointer)
{
    Widget d = dialog_of(widget);
    if (!d)
        return;
    int sas = 0, vb = 0;
    dlg_get(d, R_SAS, &sas, R_VB, &vb, 0);
    if (sas || vb) {
        // The nested forms always cover the whole subtree.
        dlg_set(d, R_ALL, 1, R_TERMINAL, 0, R_CURRENT, 0, 0);
        dlg_disable(d, R_TERMINAL);
        dlg_disable(d, R_CURRENT);
    } else {
        dlg_enable(d, R_TERMINAL);
        dlg_enable(d, R_CURRENT);
    }
}

// Reads the whole Prolog rule base into a string. Success is reported through found and not
// through the text, so an empty file still counts as found. When the file can't be opened, the
// user has already been told on return, and the caller only has to stop.
std::string read_rule_base(wad *w, bool *found)
{
    std::string text;
    FILE *fp = path_fopen("lib/qz_rules.pl", "r");
    *found = fp != nullptr;
    if (!fp) {
        char msg[1024];
        std::snprintf(msg, sizeof msg, qz_msg(0x2b000013), path_find_file("lib/qz_rules.pl"));
        qz_message_box(w->owner, msg);
        return text;
    }
    char piece[128];
    // A line longer than 127 characters arrives in several pieces and is joined again by the
    // appending, so the buffer size sets no limit on line length.
    while (std::fgets(piece, sizeof piece, fp))
        text += piece;
    std::fclose(fp);
    return text;
}

// Turns the dialog's state into one rules_request and runs it. A missing rule base stops it before
// a window is made, while an export error removes the window that was already created, so no
// half-written report is shown.
void rules_ok_cb(Widget widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    Widget d = dialog_of(widget);
    if (!d)
        return;
    int all = 0, current = 0, plain = 0, prolog = 0, sql = 0, sas = 0, spss = 0, vb = 0, keyword = 0, terminal = 0;
    // All toggles are read here, because the dialog is destroyed before the report starts and
    // can't be asked later.
    dlg_get(d, R_ALL, &all, R_TERMINAL, &terminal, R_CURRENT, &current, R_PLAIN, &plain, R_PROLOG, &prolog,
            R_SQL, &sql, R_SAS, &sas, R_SPSS, &spss, R_VB, &vb, R_KEYWORD, &keyword, 0);
    rules_request rq;
    // The chain decides by order: the first form that is set wins, and plain rules are the result
    // when none is. The node choice works the same way, with "current" before "all" and terminal
    // nodes as the fallback.
    rq.form = prolog ? RULES_PROLOG : sql ? RULES_SQL : sas ? RULES_SAS : spss ? RULES_SPSS : vb ? RULES_VB
              : keyword ? RULES_KEYWORD : RULES_PLAIN;
    rq.selection = current ? RULES_CURRENT : all ? RULES_ALL : RULES_TERMINAL;
    rq.msg = qz_msg;
    dlg_destroy(d);
    std::string base;
    if (rq.form == RULES_PROLOG) {
        bool found = false;
        base = read_rule_base(w, &found);
        if (!found)
            return;
        // The request only points into base, so base is declared outside this block and has to
        // live until rules_export returns.
        rq.rule_base = base.c_str();
    }
    Widget form = text_window_create(w, w->owner, qz_msg(0x2b000007));
    if (!form) {
        qz_failure_box(w->owner, 0x2b000007);
        return;
    }
    window_sink out(form);
    // The walk starts at the current node and falls back to the root when no node is current.
    int err = rules_export(w->node ? w->node : w->root, rq, out);
    if (err) {
        qz_message_box(w->owner, strerr_text(err));
        // The parent is destroyed where there is one, which takes the form along with it;
        // destroying the form alone would leave its parent behind.
        XtDestroyWidget(form->parent ? form->parent : form);
        return;
    }
    show_text(form);
}

// The walk starts at the current node: the node choices say from where,
// naming the node by the condition that leads into it.
void name_rule_nodes(Widget d, const qzt *start) noexcept
try {
    // This may throw for lack of memory, and it runs before any label is touched. The handler
    // takes only bad_alloc; another exception would end the program, as the function is noexcept.
    std::string condition = rules_node_condition(start, qz_msg);
    // A group of many values is named by its first ones (cut on a
    // character), so the dialog keeps its size.
    const size_t most = 60;
    if (condition.size() > most) {
        // In UTF-8 the bytes 0x80 to 0xBF continue a character, so the cut moves back until it
        // stands on a first byte. If a two-byte character fills bytes 59 and 60, the cut goes from
        // 60 to 59 and the whole character is dropped. At most 60 bytes stay, plus the three dots.
        size_t cut = most;
        while (cut > 0 && (static_cast<unsigned char>(condition[cut]) & 0xC0) == 0x80)
            cut--;
        condition = condition.substr(0, cut) + "...";
    }
    // Each toggle has two messages: one with a place for the condition, and one for a start node
    // whose condition is empty. The "current" toggle is not in the list and keeps its label.
    const struct {
        uint32_t toggle, below, whole;
    } labels[] = {{R_TERMINAL, 0x2b000014, 0x2b000015}, {R_ALL, 0x2b000016, 0x2b000017}};
    for (const auto &l : labels) {
        Widget toggle = dlg_find(d, l.toggle);
        if (toggle == nullptr)
            continue;
        char text[1024];
        if (condition.empty())
            std::snprintf(text, sizeof text, "%s", qz_msg(l.whole));
        else
            qz_msg_printf(text, sizeof text, l.below, condition.c_str());
        XmString s = qz_xmstring(text);
        // The label widget makes its own copy of the string, so ours is freed straight after.
        XtVaSetValues(toggle, XmNlabelString, (XtArgVal)s, 0);
        XmStringFree(s);
    }
} catch (const std::bad_alloc &) {
    // out of memory: the choices keep their plain labels
}

// Only the form toggles carry a callback, since the choice of form limits the choice of nodes and
// not the other way round. Each table ends with a WDG_END entry, and a new toggle must go before
// it.
const wdg_desc rules_nodes[] = {
    {WDG_TOGGLE, R_ALL, {{0, 0}}, nullptr, nullptr, nullptr, 0, nullptr},
    {WDG_TOGGLE, R_TERMINAL, {{0, 0}}, nullptr, nullptr, nullptr, 0, nullptr},
    {WDG_TOGGLE, R_CURRENT, {{0, 0}}, nullptr, nullptr, nullptr, 0, nullptr},
    {WDG_END, 0, {{0, 0}}, nullptr, nullptr, nullptr, 0, nullptr}};
const wdg_desc rules_forms[] = {
    {WDG_TOGGLE, R_PLAIN, {{0, 0}}, rules_form_cb, nullptr, nullptr, 0, nullptr},
    {WDG_TOGGLE, R_PROLOG, {{0, 0}}, rules_form_cb, nullptr, nullptr, 0, nullptr},
    {WDG_TOGGLE, R_SQL, {{0, 0}}, rules_form_cb, nullptr, nullptr, 0, nullptr},
    {WDG_TOGGLE, R_SAS, {{0, 0}}, rules_form_cb, nullptr, nullptr, 0, nullptr},
    {WDG_TOGGLE, R_SPSS, {{0, 0}}, rules_form_cb, nullptr, nullptr, 0, nullptr},
    {WDG_TOGGLE, R_VB, {{0, 0}}, rules_form_cb, nullptr, nullptr, 0, nullptr},
    {WDG_TOGGLE, R_KEYWORD, {{0, 0}}, rules_form_cb, nullptr, nullptr, 0, nullptr},
    {WDG_END, 0, {{0, 0}}, nullptr, nullptr, nullptr, 0, nullptr}};
// The frame and the radio box inside it share one id. The attachment lists that follow refer to
// that id, so a change has to be made in all of these places.
const wdg_desc rules_nodes_frame[] = {
    {WDG_RADIO, 0x2b00000d, {{0, 0}}, nullptr, nullptr, rules_nodes, 0, nullptr},
    {WDG_END, 0, {{0, 0}}, nullptr, nullptr, nullptr, 0, nullptr}};
const wdg_desc rules_forms_frame[] = {
    {WDG_RADIO, 0x2b00000b, {{0, 0}}, nullptr, nullptr, rules_forms, 0, nullptr},
    {WDG_END, 0, {{0, 0}}, nullptr, nullptr, nullptr, 0, nullptr}};
const wdg_attr right_of_nodes[] = {{21, 0x2b00000d}, {28, 8}, {0, 0}};
// The buttons sit below the taller frame (the forms), so the dialog grows
// to hold both.
const wdg_attr below_forms[] = {{15, 0x2b00000b}, {26, 12}, {0, 0}};

// The second frame is placed by the first one's id, and the three buttons by the second one's.
const wdg_desc rules_children[] = {
    {WDG_FRAME, 0x2b00000d, {{22, 0}, {24, 0}, {26, 8}, {28, 8}, {0, 0}}, nullptr, nullptr, rules_nodes_frame, 0,
     nullptr},
    {WDG_FRAME, 0x2b00000b, {{22, 0}, {25, 0}, {26, 8}, {29, 8}, {0, 0}}, nullptr, right_of_nodes, rules_forms_frame, 0,
     nullptr},
    BUTTON(0x29000055, rules_ok_cb, 1, 2, WDG_DEFAULT, below_forms),
    BUTTON(0x29000006, cancel_cb, 3, 4, 0, below_forms),
    BUTTON(0x2900002f, ui_help_cb, 5, 6, 0, below_forms),
    {WDG_END, 0, {{0, 0}}, nullptr, nullptr, nullptr, 0, nullptr}};
const wdg_desc rules_dialog = {WDG_DIALOG, 0x2b000007, {{2, 7}, {0, 0}}, nullptr, nullptr, rules_children, 0,
                               "rules"};

// --- Crosstab ------------------------------------------------------------------

// The two text fields are named by widget names of their own ("levels",
// "width"), apart from their labels.
enum : uint32_t { XTAB_LEVELS_FIELD = 0x0500000d, XTAB_WIDTH_FIELD = 0x0500000e };

// Starts with the defaults of xtab_options and is shared by all tree windows; file_crosstab_cb
// fills the dialog from it.
xtab_options xtab_saved;    // the options, kept until the program ends
// Reloaded from xtab_saved.bits whenever the dialog is opened, so toggles changed before a Cancel
// are forgotten and the initial 1 never reaches a report.
unsigned xtab_working = 1;  // the toggles' working copy while the dialog is open

// One callback serves every toggle, since each widget brings its own mask in XmNuserData. A mask
// may hold several bits: with 0x21 set, switching on the toggle for 0x6 gives 0x27, and switching
// it off gives 0x21 again.
void xtab_toggle_cb(Widget widget, XtPointer, XtPointer)
{
    XtPointer bits = nullptr;
    XtVaGetValues(widget, XmNuserData, &bits, 0);
    unsigned b = static_cast<unsigned>(reinterpret_cast<uintptr_t>(bits));
    if (XmToggleButtonGetState(widget))
        xtab_working |= b;
    else
        xtab_working &= ~b;
}

// Checks the two fields before anything is closed. On bad input the dialog stays open with the
// focus in the field at fault, so the user can correct it and press OK again.
void xtab_ok_cb(Widget widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    Widget d = dialog_of(widget);
    if (!d)
        return;
    char *levels = nullptr, *width = nullptr;
    dlg_get(d, XTAB_LEVELS_FIELD, &levels, XTAB_WIDTH_FIELD, &width, 0);
    int lv = 0, wd = 0;
    bool levels_ok = xtab_parse_levels(levels, &lv);
    // The width is parsed only after good levels, so with two bad fields the levels are reported
    // first.
    bool width_ok = levels_ok && xtab_parse_width(width, &wd);
    // Both strings belong to this function. They are freed here, ahead of the error branches, so
    // that no return can leak them; XtFree accepts null.
    XtFree(levels);
    XtFree(width);
    if (!levels_ok) {
        qz_message_box(w->owner, qz_msg(0x24000011));
        dlg_focus(dlg_find(d, XTAB_LEVELS_FIELD));
        return;
    }
    xtab_saved.levels = lv;
    if (!width_ok) {
        qz_message_box(w->owner, qz_msg(0x24000004));
        dlg_focus(dlg_find(d, XTAB_WIDTH_FIELD));
        return;
    }
    xtab_saved.width = wd;
    dlg_destroy(d);
    // The toggles are committed only now, after both fields have passed.
    xtab_saved.bits = xtab_working;
    Widget form = text_window_create(w, w->owner, qz_msg(0x05000002));
    if (!form) {
        qz_failure_box(w->owner, 0x05000003);
        return;
    }
    window_sink out(form);
    xtab_report(w->node ? w->node : w->root, xtab_saved, qz_msg, out);
    show_text(form);
}

// Each row of the dialog sits below the one named.
const wdg_attr below_title[] = {{15, 0x05000004}, {0, 0}};
const wdg_attr below_attributes[] = {{15, 0x05000006}, {0, 0}};
const wdg_attr below_counts[] = {{15, 0x05000008}, {0, 0}};
const wdg_attr below_groups[] = {{15, 0x05000001}, {0, 0}};
const wdg_attr below_percent[] = {{15, 0x05000009}, {0, 0}};
const wdg_attr below_tests[] = {{15, 0x0500000a}, {0, 0}};
const wdg_attr below_totals[] = {{15, 0x05000007}, {0, 0}};
const wdg_attr below_levels[] = {{15, XTAB_LEVELS_FIELD}, {0, 0}};
// The buttons below the last row, so the dialog grows to hold them.
const wdg_attr below_width[] = {{15, XTAB_WIDTH_FIELD}, {26, 12}, {0, 0}};

// Makes one toggle row. The bits given here must agree with the tests in file_crosstab_cb, which
// sets the toggles from the saved options.
#define XTOGGLE(id, bits, below)                                                                                       \
    {WDG_TOGGLE, id, {{1, bits}, {24, 0}, {28, 16}, {0, 0}}, xtab_toggle_cb, below, nullptr, 0, nullptr}

// The label and the field of a number share the same "below" list, which puts them side by side in
// one row. The next row hangs on the field and not on the label.
const wdg_desc xtab_children[] = {
    {WDG_LABEL, 0x05000004, {{22, 0}, {24, 0}, {26, 8}, {28, 8}, {0, 0}}, nullptr, nullptr, nullptr, 0, nullptr},
    XTOGGLE(0x05000006, 0x10, below_title),
    XTOGGLE(0x05000008, 0x1, below_attributes),
    XTOGGLE(0x05000001, 0x20, below_counts),
    XTOGGLE(0x05000009, 0x6, below_groups),
    XTOGGLE(0x0500000a, 0x8, below_percent),
    XTOGGLE(0x05000007, 0x40, below_tests),
    {WDG_LABEL, 0x05000005, {{24, 0}, {28, 8}, {26, 8}, {0, 0}}, nullptr, below_totals, nullptr, 0, nullptr},
    {WDG_TEXT_FIELD, XTAB_LEVELS_FIELD, {{5, 4}, {25, 0}, {29, 8}, {26, 8}, {0, 0}}, nullptr,
     below_totals, nullptr, WDG_INTEGER | WDG_NO_NEGATIVE, nullptr},
    {WDG_LABEL, 0x0500000b, {{24, 0}, {28, 8}, {26, 8}, {0, 0}}, nullptr, below_levels, nullptr, 0, nullptr},
    {WDG_TEXT_FIELD, XTAB_WIDTH_FIELD, {{5, 4}, {25, 0}, {29, 8}, {26, 8}, {0, 0}}, nullptr,
     below_levels, nullptr, WDG_INTEGER | WDG_NO_NEGATIVE, nullptr},
    BUTTON(0x29000055, xtab_ok_cb, 1, 2, WDG_DEFAULT, below_width),
    BUTTON(0x29000006, cancel_cb, 3, 4, 0, below_width),
    BUTTON(0x2900002f, ui_help_cb, 5, 6, 0, below_width),
    {WDG_END, 0, {{0, 0}}, nullptr, nullptr, nullptr, 0, nullptr}};
const wdg_desc xtab_dialog = {WDG_DIALOG, 0x05000003, {{2, 7}, {0, 0}}, nullptr, nullptr, xtab_children, 0,
                              "crossTab"};

// --- Leverage -------------------------------------------------------------------

int leverage_fill(wad *w, Widget list, intptr_t)
{
    int32_t target = qz_info_int(qz_tree_info(w->root), QZ_INFO_TARGET);
    for (int32_t g = qz_field_first_group(w->root, target); g < qz_field_group_count(w->root, target); ++g) {
        const char *l = qz_group_label(w->root, target, g);
        dlg_set_named(list, list->name, reinterpret_cast<intptr_t>(l ? l : ""), nullptr);
    }
    return 1;
}

// The list is a selection box and not one of the wdg dialogs, so it is found by widget class
// instead of with dialog_of. With nothing chosen the function returns before it makes a window or
// destroys the box.
void leverage_ok_cb(Widget widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    Widget d = nullptr;
    for (Widget p = widget; p; p = p->parent)
        if (XmSelectionBoxPartOf(p)) {
            d = p;
            break;
        }
    if (!d)
        return;
    int chosen = select_chosen(d);
    if (chosen < 0)
        return;
    // The list starts at the first group, which need not be 0. With first group 1 and four groups,
    // the list shows groups 1, 2 and 3, and choosing position 2 gives 1 + 2 = 3.
    int c = qz_field_first_group(w->root, qz_info_int(qz_tree_info(w->root), QZ_INFO_TARGET)) + chosen;
    Widget form = text_window_create(w, w->owner, qz_msg(0x27000006));
    XtDestroyWidget(d);
    if (!form) {
        qz_failure_box(w->owner, 0x27000001);
        return;
    }
    window_sink out(form);
    leverage_report(w->root, c, qz_msg, out);
    show_text(form);
}

const select_desc leverage_desc = {0x27000001, "pickDVCategory", 0x29000055, leverage_ok_cb, 0x29000006, nullptr,
                                   leverage_fill, 0, 0, 0, nullptr};

} // namespace

// Builds the dialog anew on each call, with terminal nodes and plain rules preselected. The
// presets and the labels naming the start node are put in before the dialog is managed, so it is
// laid out with its final texts.
void file_rules_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    if (!has_target(w))
        return;
    Widget d = wdg_build(w, w->owner, &rules_dialog);
    if (!d) {
        qz_failure_box(w->owner, 0x2b000007);
        return;
    }
    dlg_set(d, R_ALL, 0, R_TERMINAL, 1, R_CURRENT, 0, R_PLAIN, 1, R_PROLOG, 0, R_SQL, 0, R_SAS, 0, R_SPSS, 0, R_VB, 0,
            R_KEYWORD, 0, 0);
    name_rule_nodes(d, w->node ? w->node : w->root);
    remember(&open_rules, d);
    XtManageChild(d);
    qz_hook_dialog(d, "rules");
}

void file_crosstab_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    if (!has_target(w))
        return;
    Widget d = wdg_build(w, w->owner, &xtab_dialog);
    if (!d) {
        qz_failure_box(w->owner, 0x05000003);
        return;
    }
    xtab_working = xtab_saved.bits;
    char levels[16], width[16];
    // Sixteen bytes hold any 32-bit int: at most 11 characters with the sign, plus the terminating
    // null.
    std::snprintf(levels, sizeof levels, "%d", xtab_saved.levels);
    std::snprintf(width, sizeof width, "%d", xtab_saved.width);
    unsigned b = xtab_saved.bits;
    // The reverse of xtab_toggle_cb: each toggle shows whether its mask is present in the saved
    // bits. The toggle for 0x6 stands for two bits and appears on when either of them is set.
    dlg_set(d, XTAB_LEVELS_FIELD, reinterpret_cast<intptr_t>(levels), XTAB_WIDTH_FIELD, reinterpret_cast<intptr_t>(width),
            0x05000006, (intptr_t)((b & 0x10) != 0), 0x05000008, (intptr_t)((b & 1) != 0), 0x05000001,
            (intptr_t)((b & 0x20) != 0), 0x05000009, (intptr_t)((b & 6) != 0), 0x0500000a, (intptr_t)((b & 8) != 0),
            0x05000007, (intptr_t)((b & 0x40) != 0), 0);
    remember(&open_xtab, d);
    XtManageChild(d);
    qz_hook_dialog(d, "crossTab");
}

void file_leverage_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    if (!has_target(w))
        return;
    Widget d = select_dialog(&leverage_desc, w, w->owner);
    if (!d) {
        qz_failure_box(w->owner, 0x27000001);
        return;
    }
    // What is popped up is the parent shell, without a grab (0 is XtGrabNone). This dialog is not
    // kept in a slot, so reports_dialog does not know it.
    XtPopup(d->parent, 0);
}

// The window is made first, so if that fails the tree and its earlier test results stay untouched.
// A failed or cancelled test still shows its window, left without a report, after the message. The
// caller keeps ownership of data, driver and sample; nothing here frees them.
void test_report(wad *w, int type, qzd *data, const import_ops *ops, void *driver, sample_spec *sample, int by_node)
{
    Widget form = text_window_create(w, w->owner, qz_msg(0x29000095));
    if (!form)
        return;
    // Drops the results that an earlier test left in the nodes, before the new counts are
    // gathered. After a successful test they stay in the tree until the next call.
    qz_tree_test_free(w->root);
    wad_busy_begin(w);
    qz_test *result = qz_tree_test(w->root, type, data, sample, ops, driver);
    // The yield hands a cancel on to the instance and clears the counter.
    bool cancelled = w->cancel != 0 || qz_inst_cancelled(w->inst);
    wad_busy_end(w);
    if (!result) {
        // A test that stopped leaves no counts in the nodes it reached.
        qz_tree_test_free(w->root);
        qz_message_box(w->owner, qz_msg(cancelled ? 0x24000059 : 0x2400005a));
        show_text(form);
        return;
    }
    window_sink out(form);
    test_report_write(w->root, result, type, by_node != 0, qz_msg, out);
    show_text(form);
    // Freed last, because the writer takes its figures from this result.
    qz_test_free(result);
}

namespace {
// The root is tested first, so a window without a tree is passed over before the busy check is
// made.
void run_test(XtPointer closure, int type, int by_node)
{
    wad *w = static_cast<wad *>(closure);
    if (w->root && !wad_refuse_busy(w))
        test_report(w, type, nullptr, nullptr, nullptr, nullptr, by_node);
}
} // namespace

// The four menu commands differ only in two numbers: the type, 1 for the test sample and 2 for the
// learning sample, and by_node, 1 for the comparison by node.
void test_test_partition_cb(Widget, XtPointer closure, XtPointer) { run_test(closure, 1, 0); }
void test_learn_partition_cb(Widget, XtPointer closure, XtPointer) { run_test(closure, 2, 0); }
void compare_test_partition_cb(Widget, XtPointer closure, XtPointer) { run_test(closure, 1, 1); }
void compare_learn_partition_cb(Widget, XtPointer closure, XtPointer) { run_test(closure, 2, 1); }

// Returns null for a known dialog that is not open and also for any other name.
Widget reports_dialog(const char *name)
{
    return std::strcmp(name, "rules") == 0 ? open_rules : std::strcmp(name, "crossTab") == 0 ? open_xtab : nullptr;
}

// Covers every window that went through show_text, including that of a failed test. It is null
// before the first one.
Widget reports_last_window(void)
{
    return last_report;
}
