// testcmds: the Test menu's own dialogs: the score box "testInfo" of
// Test/Resubstitution, the learning-sample dialog "partitionData" of
// Test/Partition data, and the reports on an imported data set (the
// import-description editor in its test mode calls back with the opened
// source). The reports themselves are test_report's (reports.cpp).
#include "mswqz.h"
#include "iffeditor.h"
#include "reports.h"
#include "treemap.h"
#include "wdg.h"

#include "filedmz.h"
#include "openfile.h"
#include "gutil.h"
#include "iff.h"
#include "qz_inst.h"
#include "qz_random.h"
#include "qz_treetest.h"
#include "report_tables.h"
#include "strerr.h"
#include "trend.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// While this is set, test_partition_cb shows the existing dialog again instead of building a
// second one.
Widget open_partition = nullptr;

Widget dialog_of(Widget widget)
{
    for (Widget p = widget; p; p = p->parent)
        if (p->parent && XtIsSubclass(p->parent, xmDialogShellWidgetClass))
            return p;
    return nullptr;
}

// Without this reset, the next menu call would manage a destroyed widget.
void forget_partition_cb(Widget, XtPointer, XtPointer)
{
    open_partition = nullptr;
}

// The newest dialog named so among the form's popups.
Widget newest_popup_child(Widget form, const char *name)
{
    // The search does not stop at the first match: a later one replaces it, so the last in popup
    // order wins. Widgets already being destroyed are passed over, and a null form gives null.
    Widget found = nullptr;
    for (Widget shell = form ? form->popup_list : nullptr; shell; shell = shell->next_popup)
        for (Widget c = shell->first_child; c; c = c->next_sibling)
            if (std::strcmp(c->name, name) == 0 && !c->being_destroyed)
                found = c;
    return found;
}

// Having candidate splits is not enough: one of them must also be the current split. A root with
// candidates but a negative current index counts as not split.
bool tree_has_splits(const wad *w)
{
    return qz_node_nsplits(w->root) > 0 && qz_node_current_split(w->root) >= 0;
}

// Divides the data anew at the chosen percentage. The busy check is made again here because the
// window's state may have changed since the dialog was opened.
void partition_ok_cb(Widget widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    Widget d = dialog_of(widget);
    if (d == nullptr || w->root == nullptr || wad_refuse_busy(w))
        return;
    int percent = 60;
    dlg_get(d, 0x3c, &percent, 0);
    // The question comes only when the root is split. Answer 1 goes on, and answer 2 closes the
    // dialog without partitioning.
    if (tree_has_splits(w)) {
        int answer = qz_ask(w->owner, qz_msg(0x29000058), qz_msg(0x2900008d));
        if (answer == 2) {
            dlg_destroy(d);
            return;
        }
        if (answer != 1)
            return; // Cancel: the dialog stays
    }
    // The map and the dialog go before the tree is changed, and drawing is off during the
    // partition, so nothing draws nodes that are being replaced.
    treemap_close(w);
    dlg_destroy(d);
    if (w->renderer)
        trend_enable_drawing(w->renderer, 0);
    // Old errors are cleared so that the text shown after a failure belongs to this call.
    qz_inst_clear_errors(w->inst);
    int rc = qz_data_partition(w->root, percent);
    // Switched on again before the result is looked at, so the failure path gets its drawing back
    // too.
    if (w->renderer)
        trend_enable_drawing(w->renderer, 1);
    if (rc != 0) {
        // A failure that recorded no error of its own is reported as lack of memory.
        const char *why = qz_inst_last_error(w->inst) ? qz_inst_error_text(w->inst) : strerr_text(ENOMEM);
        char text[1024];
        std::snprintf(text, sizeof text, "qz_data_partition(): %s", why);
        qz_message_box(w->owner, text);
        wad_redraw(w);
        return;
    }
    wad_rebuild_root(w);
    const int32_t part = qz_info_partitioned(qz_node_info(w->root));
    // Translates the partition state for the status line: 0 becomes -1, 1 stays 1, and any other
    // value becomes 0.
    status_sample(w, part == 0 ? -1 : part == 1 ? 1 : 0);
}

void partition_cancel_cb(Widget widget, XtPointer, XtPointer)
{
    if (Widget d = dialog_of(widget))
        dlg_destroy(d);
}

const wdg_attr scale_more[] = {{11, 1}, {10, 100}, {13, 60}, {28, 10}, {29, 10}, {0, 0}};
// The rows form a chain by id: the scale hangs on the label, the separator on the scale and the
// buttons on the separator. The scale's id 0x3c is also the one partition_ok_cb reads the
// percentage from.
const wdg_desc partition_children[] = {
    {WDG_LABEL, 0x14000001, {{22, 0}, {24, 0}, {25, 0}, {26, 10}, {28, 10}}, nullptr, nullptr, nullptr, 0, nullptr},
    {WDG_SCALE, 0x3c, {{15, 0x14000001}, {24, 0}, {25, 0}, {7, 5}, {8, 1}}, nullptr,
     scale_more, nullptr, 0, nullptr},
    {WDG_SEPARATOR, 0x63, {{15, 0x3c}, {24, 0}, {25, 0}, {26, 10}}, nullptr, nullptr, nullptr, 0, nullptr},
    {WDG_PUSH, 0x29000055, {{15, 0x63}, {20, 1}, {18, 2}, {26, 10}, {27, 10}}, partition_ok_cb, nullptr, nullptr,
     WDG_DEFAULT, nullptr},
    {WDG_PUSH, 0x29000006, {{15, 0x63}, {20, 3}, {18, 4}, {26, 10}}, partition_cancel_cb, nullptr, nullptr, 0,
     nullptr},
    {WDG_PUSH, 0x2900002f, {{15, 0x63}, {20, 5}, {18, 6}, {26, 10}}, ui_help_cb, nullptr, nullptr, 0, nullptr},
    {WDG_END, 0, {{0, 0}}, nullptr, nullptr, nullptr, 0, nullptr}};
const wdg_attr partition_more[] = {{34, 10}, {35, 10}, {0, 0}};
const wdg_desc partition_dialog = {WDG_DIALOG, 0x14000002, {{2, 7}}, nullptr, partition_more, partition_children, 0,
                                   "partitionData"};

// The completions of the editor in test mode: the opened source, sampled
// as its description asks, is run down the tree.
int test_source(import_request *request, int by_node)
{
    wad *w = request->window;
    sample_spec *sample = make_sample_spec(request->description);
    // The source reads through its description: it goes after the test.
    test_report(w, 4, nullptr, request->ops, request->handle, sample, by_node);
    iff_free(request->description);
    // Cleared so that whoever holds the request afterwards does not use or free the description
    // again.
    request->description = nullptr;
    std::free(sample);
    // The report window tells of a failure itself.
    return 1;
}
// The editor's callback takes nothing but the request, so the choice between summary and
// comparison is fixed by two small functions.
int test_source_summary(import_request *request) { return test_source(request, 0); }
int test_source_by_node(import_request *request) { return test_source(request, 1); }

// Only opens the editor and returns; the test runs later, when the editor calls done with the
// opened source.
void open_test_editor(XtPointer closure, uint32_t title, import_editor_done done)
{
    wad *w = static_cast<wad *>(closure);
    if (w->root == nullptr || wad_refuse_busy(w))
        return;
    import_editor_open(w, 8, title, done);
}

} // namespace

void test_resubstitution_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    if (w->root == nullptr || wad_refuse_busy(w))
        return;
    // An empty text means there is no score to show, and the command then ends without a box.
    std::string text = test_score_text(qz_tree_type(w->root), qz_node_test_score(w->root), qz_msg);
    if (text.empty())
        return;
    char title[512];
    std::snprintf(title, sizeof title, "%s: %s", qz_msg(0x290000a8), qz_msg(0x2900009b));
    // The text goes in as an argument of "%s", since a percent sign in it would otherwise be read
    // as a format.
    gu_question(ui_help_cb, w, w->owner, "testInfo", title, "%s", text.c_str());
    qz_hook_note("testInfo", text.c_str());
    // The box is looked up by its name among the window's popups, so this name must match the one
    // given to gu_question.
    if (Widget d = newest_popup_child(w->owner, "testInfo"))
        qz_hook_dialog(d, "testInfo");
}

void test_partition_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    if (w->root == nullptr || wad_refuse_busy(w))
        return;
    if (open_partition) {
        XtManageChild(open_partition);
        return;
    }
    Widget d = wdg_build(w, w->owner, &partition_dialog);
    if (d == nullptr) {
        qz_failure_box(w->owner, 0x14000002);
        return;
    }
    open_partition = d;
    // Registered as soon as the pointer is stored, so every way of closing the dialog, OK and
    // Cancel included, resets it.
    XtAddCallback(d, XtNdestroyCallback, forget_partition_cb, nullptr);
    XtManageChild(d);
    qz_hook_dialog(d, "partitionData");
}

void test_file_cb(Widget, XtPointer closure, XtPointer)
{
    open_test_editor(closure, 0x2900009e, test_source_summary);
}

void compare_file_cb(Widget, XtPointer closure, XtPointer)
{
    open_test_editor(closure, 0x29000093, test_source_by_node);
}
