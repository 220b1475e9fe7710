// hook: the program's test hook. When the environment variable
// MSWQZ_TEST_SCRIPT names a script, the event loop runs it one step per
// timer tick, against the real windows: menu items by widget name, answers
// to the next box or question, dialogs answered by name, keys and clicks on
// the canvas, long evaluations with a plan for what happens while they
// yield, tree dumps, screenshots and checks. Results go to the file named
// by MSWQZ_TEST_LOG (else the script's name with ".out"); every failed
// check is a line there, and the program then ends with exit code 3
// instead of the one asked for.
//
// Script lines (blank lines and lines starting with '#' are skipped):
//   wait MS                      pause before the next step
//   wait-until SECONDS CHECK..   tries the check (an expect- step) every
//                                100 ms until it holds, for at most SECONDS
//   window N                     steps act on window N (0: the first made)
//   menu NAME                    run an item (fails when missing/insensitive)
//   answer yes|no|cancel|ok      answer the next box or question so
//                                ("show": it shows, and the steps after
//                                run while it waits, until one answers it;
//                                MSWQZ_TEST_ANSWERS, words as answer's,
//                                queues answers before the first step, for
//                                the boxes of the start, such as the
//                                version box)
//   answer-file PATH|-           name given to the next save question
//   meanwhile STEP               runs STEP; the steps after run while it
//                                waits in a dialog of its own (such as a
//                                database driver's)
//   select DIALOG ITEM           pick ITEM in the list of dialog DIALOG, OK
//                                (DIALOG "-" here and in the dialog-
//                                steps: the topmost shown dialog)
//   key NAME                     Escape, Home, Left, Right, Up, Down to the canvas
//   xkey KEYS                    a real key press (xdotool syntax, such as
//                                ctrl+f) to the tree window through XTest
//   click X Y [BUTTON]           a click on the canvas
//   eval [PLAN]                  a long evaluation of the current node in
//                                the busy bracket; PLAN, done at its first
//                                yield: escape, cancel-working, close,
//                                accel:ITEM, menu:ITEM
//   import PATH [PLAN]           opens PATH in the window (same plans)
//   grow                         installs the best split of the current node
//   close                        closes the window as its frame's close box does
//   xclose                       a real click (xdotool) on the close box of
//                                the window's frame
//   xkeys KEYS                   a real key press (xdotool syntax) to
//                                whichever window has the focus
//   expect-frame-enabled 0|1     the window's frame takes input (a modal
//                                box or dialog of its own disables it)
//   legend-close                 closes the legend dialog as the frame would
//   dump FILE                    writes the tree (nodes, counts, splits)
//   screenshot FILE [DIALOG]     the window, a dialog, or "preview" its
//                                print preview, as a BMP
//   dialog-set DIALOG WIDGET TEXT      types TEXT into a text field
//   dialog-toggle DIALOG 0|1 WIDGET    sets a toggle (its callbacks run)
//   dialog-press DIALOG WIDGET         presses a button
//   (widget names may hold blanks; the printing steps are in prhook.cpp)
//   expect-windows N | expect-tree 0|1 | expect-modified 0|1
//   expect-screen WIDTH HEIGHT   the screen's size in pixels
//   expect-state MASK VALUE      window-state bits (hex)
//   expect-shown NAME 0|1        a menu title (cascade) shown or hidden
//   expect-sensitive NAME 0|1    an item's sensitivity
//   expect-toggle NAME 0|1       a toggle item's state
//   expect-message TEXT | expect-no-message TEXT | expect-messages TEXT N
//   expect-eval done|cancelled   outcome of the last eval or import
//   expect-target NAME           the tree's target field
//   expect-root CASES [COUNTS..] cases and class counts of the root
//   expect-root-box              the root's box drawn where the layout put it
//   expect-config BITS 0|1       the renderer's configuration bits
//   expect-file PATH 0|1         a file exists
//   expect-same FILE1 FILE2      two files are equal
//   expect-title TEXT            the window title contains TEXT
//   answer-file @look:PATH       the next save name is asked in the system's
//                                own dialog: it is found, its toolbar checked
//                                (a note "save dialog toolbar: whole" or
//                                "cut"), its picture written to PATH, and it is
//                                cancelled
//   expect-data-file PREFIX      the window's tree file (an import's data
//                                file) begins with PREFIX
//   expect-no-assertions         no assertion has been reported
//   expect-centred DIALOG        a shown dialog on the screen and centred
//                                over the tree window (where the screen
//                                lets it)
//   expect-fits DIALOG [WIDGET..] a shown dialog on the screen, its client
//                                area holding it, children of its forms and
//                                frames inside their parents, the WIDGETs
//                                ("_" for a blank in a name) inside the
//                                client area and apart
//   expect-placed text|preview|help|window:N|DIALOG [COLS ROWS]  the text
//                                window (the print preview, the help
//                                viewer, tree window N, or a
//                                dialog's shell) on the screen, not over the tree
//                                window; for the text window its text
//                                control holds COLS x ROWS of its font
//   plan PLAN                    what the next yield does (as eval's; also
//                                cancel-status: the "Status" dialog's Cancel;
//                                key:KEYS: real key presses (xdotool);
//                                after:N:PLAN at the N-th yield;
//                                whole:DIALOG:FILE: expect-whole on DIALOG
//                                once it shows, for dialogs shown only
//                                while the operation runs)
//   expect-plan-done             the last plan was carried out (a whole:
//                                plan whose dialog never showed fails)
//   (more steps in hook_grow.cpp)
//   text-report BYTES            a text window with one line of BYTES
//                                characters (one text_printf call), shown
//   text-type TEXT               types TEXT at the end of the text window
//   text-menu ITEM               runs an item of the text window's menus
//   expect-text-length N         characters in the text window's text
//   expect-text-sensitive ITEM 0|1  an Edit item of the text window (cut,
//                                copy, paste) after the menu cascaded
//   expect-text-window 0|1       a text window of the last text-report exists
//   file-request-closed          a file_request whose owner dialog is closed
//                                from a timer while the box is up: it must
//                                return (as cancelled)
//   viewer-check ROW COL TEXT    a cell of the window's data viewer
//   expect-viewer-rows N         rows of the data viewer (0: none)
//   viewer-labels 0|1            values or labels in the data viewer
//   diag-check ROW COL TEXT      a cell of the last diagnostics list
//   expect-progress-rows N       rows of the window's progress list
//   splits FILE [PLAN]           evaluates the current node (as eval) and
//                                writes the splits found; plan "viewer"
//                                draws every cell of the viewer meanwhile
//   expect-lines FILE N          a text file's line count
//   expect-file-text FILE 0|1 T  whether a file holds the text T
//   iff-press BUTTON             a button of the import-description editor
//   iff-cell ROW COL [TEXT]      types TEXT into a cell, or clicks it
//   iff-popup ROW COL N CUR K    a cell's right-button menu has N entries,
//                                entry CUR set; entry K is chosen
//   iff-field NAME TEXT          enters and leaves a field of the editor
//   iff-choose MENU POSITION     picks an option menu's entry
//   expect-iff-choice MENU N     the entry an option menu of the editor shows
//   expect-iff-text NAME [TEXT]  the text of a field of the editor
//   expect-iff-sensitive NAME 0|1  a widget of the editor's form shown
//   expect-iff-form simple|advanced|none
//   expect-iff-rows N            field rows of the editor
//   expect-iff-cell ROW COL TEXT the text of a matrix cell ("-" empty)
//   expect-preview ROW COL TEXT  a cell of the preview ("-" empty)
//   (report steps in hook_reports.cpp, window command steps in
//   hook_window.cpp, the whole-dialog check in hook_dialogs.cpp)
//   answer-file takes "@hold" too (the file dialog waits until released),
//   "@escape" (the real file dialog, left by a real Esc key), and "PATH|N"
//   to choose file type N
//   exit [CODE]                  ends the program
#include "mswqz.h"
#include "hook.h"
#include "script.h"
#include "printcmds.h"

#include "filedmz.h"
#include "openfile.h"
#include "diag.h"
#include "fsb.h"
#include "help.h"
#include "grxapi.h"
#include "gutil.h"
#include "iffedit.h"
#include "iffeditor.h"
#include "textwin.h"
#include "viewer.h"
#include "iff.h"
#include "massert.h"
#include "qz_inst.h"
#include "qz_label.h"
#include "qz_node.h"
#include "qz_search.h"
#include "qz_split.h"
#include "trend.h"
#include "uilogic.h"
#include "wlshot.h"
#include <commctrl.h>
#include <dlgs.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Steps of growing, reshaping and the editors (hook_grow.cpp).
int grow_hook_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *log);
// Steps of the report commands (hook_reports.cpp).
int report_hook_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *log);
// Steps of the Edit copies, the Options dialogs and the Window commands
// (hook_window.cpp).
int window_hook_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *log);
// The whole-dialog check (hook_dialogs.cpp).
int dialog_hook_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *log);
// The texts drawn and shown by controls, in UTF-16 (hook_text.cpp).
int text_hook_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *log);
void hook_text_start(void);
Widget hook_topmost_dialog(void);

namespace {

struct hook_state {
    bool active = false;
    std::vector<std::string> lines;
    size_t next = 0;
    FILE *log = nullptr;
    int failures = 0;
    int window = 0;
    std::deque<int> answers;
    std::deque<std::string> file_names;
    std::vector<std::string> notes; // texts shown in boxes
    std::string plan;               // what the next yield does
    wad *plan_window = nullptr;
    std::string last_outcome;
    toplevel_data *top = nullptr;
    Widget text_form = nullptr; // the text window of the last text-report
    int held = 0;               // a file dialog holds until this is 0
};

hook_state hook;
int assertions = 0;

void report(const char *format, ...) __attribute__((format(printf, 1, 2)));
void report(const char *format, ...)
{
    if (!hook.log)
        return;
    va_list ap;
    va_start(ap, format);
    vfprintf(hook.log, format, ap);
    va_end(ap);
    fputc('\n', hook.log);
    fflush(hook.log);
}

// While a "wait-until" tries its check, failures are kept here instead of
// counted (the last try's are counted when it gives up).
bool quiet = false;
std::vector<std::string> quiet_failures;

void fail(const std::string &line, const std::string &why)
{
    if (quiet) {
        quiet_failures.push_back(line + ": " + why);
        return;
    }
    hook.failures++;
    report("FAIL: %s: %s", line.c_str(), why.c_str());
}

wad *current(void)
{
    return wad_nth(hook.window);
}

void schedule(unsigned long ms);

void tick(XtPointer, XtIntervalId *);

int flag_arg(const std::vector<std::string> &a, size_t i)
{
    return i < a.size() ? std::atoi(a[i].c_str()) : 1;
}

Widget menu_title(wad *w, const char *name)
{
    for (Widget c = w->menubar ? w->menubar->first_child : nullptr; c; c = c->next_sibling)
        if (std::strcmp(c->name, name) == 0)
            return c;
    return nullptr;
}

Widget find_item(wad *w, const char *name)
{
    Widget item = menu_find(w->menubar, name);
    return item ? item : menu_find(w->popup, name);
}

// --- Dialogs answered by name ------------------------------------------------

struct pending_dialog {
    Widget dialog;
    std::string name;
};
std::vector<pending_dialog> dialogs;

void dialog_gone(Widget dialog, XtPointer, XtPointer)
{
    for (size_t i = 0; i < dialogs.size(); i++)
        if (dialogs[i].dialog == dialog) {
            dialogs.erase(dialogs.begin() + static_cast<long>(i));
            return;
        }
}

// The dialog of that name that is up (two forms may share a name, one of
// them popped down), else the first made; "-" the topmost shown dialog,
// such as a driver's that has no name of the hook's.
Widget dialog_named(const std::string &name)
{
    if (name == "-")
        return hook_topmost_dialog();
    Widget first = nullptr;
    for (const pending_dialog &d : dialogs)
        if (d.name == name) {
            if (d.dialog->managed)
                return d.dialog;
            if (first == nullptr)
                first = d.dialog;
        }
    return first;
}

Widget widget_named(Widget root, const std::string &name);

RECT screen_rect(Widget w)
{
    RECT r = {0, 0, 0, 0};
    if (HWND hwnd = XtWidgetHwnd(w))
        GetWindowRect(hwnd, &r);
    return r;
}

bool holds(const RECT &outer, const RECT &inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

std::string geometry_text(Widget w)
{
    return std::string(w->name) + " " + std::to_string(w->x) + "," + std::to_string(w->y) + " " +
           std::to_string(w->width) + "x" + std::to_string(w->height);
}

// The first managed child of a laid-out container (form, frame, board)
// below root that is empty or not inside its parent; "" when none.
std::string child_outside(Widget parent)
{
    if (!XmBulletinBoardPartOf(parent) && !XmFramePartOf(parent))
        return "";
    for (Widget c = parent->first_child; c; c = c->next_sibling) {
        if (!c->managed)
            continue;
        if (c->width <= 0 || c->height <= 0 || c->x < 0 || c->y < 0 || c->x + c->width > parent->width ||
            c->y + c->height > parent->height)
            return geometry_text(c) + " in " + geometry_text(parent);
        std::string below = child_outside(c);
        if (!below.empty())
            return below;
    }
    return "";
}

// What is wrong with the layout of a shown dialog, "" when nothing: the
// window lies on the screen and its client area holds the dialog; every
// child of its forms and frames lies inside its parent; each named widget
// is shown inside the client area and overlaps no other named one.
std::string layout_fault(Widget dialog, const std::vector<std::string> &names)
{
    Widget shell = dialog ? dialog->parent : nullptr;
    HWND hwnd = shell ? XtWidgetHwnd(shell) : nullptr;
    if (hwnd == nullptr || !IsWindowVisible(hwnd))
        return "not shown";
    RECT window, client;
    GetWindowRect(hwnd, &window);
    GetClientRect(hwnd, &client);
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (!holds(screen, window))
        return "the window " + std::to_string(window.left) + "," + std::to_string(window.top) + " " +
               std::to_string(window.right - window.left) + "x" + std::to_string(window.bottom - window.top) +
               " leaves the screen " + std::to_string(screen.right) + "x" + std::to_string(screen.bottom);
    if (dialog->x != 0 || dialog->y != 0 || client.right < dialog->width || client.bottom < dialog->height ||
        dialog->width <= 0 || dialog->height <= 0)
        return "client " + std::to_string(client.right) + "x" + std::to_string(client.bottom) +
               " does not hold " + geometry_text(dialog);
    std::string outside = child_outside(dialog);
    if (!outside.empty())
        return "outside its parent: " + outside;
    POINT origin = {0, 0};
    ClientToScreen(hwnd, &origin);
    OffsetRect(&client, origin.x, origin.y);
    std::vector<std::pair<std::string, RECT>> placed;
    for (const std::string &word : names) {
        // "_" stands for a blank in a name of the script's words.
        std::string name = word;
        std::replace(name.begin(), name.end(), '_', ' ');
        Widget w = widget_named(dialog, word);
        if (w == nullptr)
            w = widget_named(dialog, name);
        if (w == nullptr || !w->managed || !IsWindowVisible(XtWidgetHwnd(w)))
            return name + " not shown";
        const RECT r = screen_rect(w);
        if (!holds(client, r) || r.right <= r.left || r.bottom <= r.top)
            return name + " outside the client area";
        for (const auto &p : placed) {
            RECT common;
            if (IntersectRect(&common, &p.second, &r))
                return name + " overlaps " + p.first;
        }
        placed.push_back({name, r});
    }
    return "";
}

// Where a window opened from the tree window stands: "" when it is shown
// inside the screen and apart from the tree window, and its control (when
// given) holds cols x rows characters of its own font.
std::string placement_fault(HWND hwnd, HWND main, HWND control, int cols, int rows)
{
    if (hwnd == nullptr || !IsWindowVisible(hwnd))
        return "not shown";
    RECT window, other, common;
    GetWindowRect(hwnd, &window);
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (!holds(screen, window))
        return "the window " + std::to_string(window.left) + "," + std::to_string(window.top) + " " +
               std::to_string(window.right - window.left) + "x" + std::to_string(window.bottom - window.top) +
               " leaves the screen " + std::to_string(screen.right) + "x" + std::to_string(screen.bottom);
    // Beside the tree window where the screen has room; else at least its
    // title and menu bar left free.
    if (main && GetWindowRect(main, &other) && IntersectRect(&common, &window, &other)) {
        const int w = static_cast<int>(window.right - window.left), h = static_cast<int>(window.bottom - window.top);
        const bool room = other.left >= w || screen.right - other.right >= w || other.top >= h ||
                          screen.bottom - other.bottom >= h;
        POINT client_top = {0, 0};
        ClientToScreen(main, &client_top);
        RECT head = other;
        head.bottom = client_top.y + GetSystemMetrics(SM_CYMENU) + 8;
        if (room || IntersectRect(&common, &window, &head))
            return "over the tree window";
    }
    if (control == nullptr || cols <= 0)
        return "";
    RECT client;
    GetClientRect(control, &client);
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)));
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    if (client.right < cols * tm.tmAveCharWidth || client.bottom < rows * tm.tmHeight)
        return "text area " + std::to_string(client.right) + "x" + std::to_string(client.bottom) + " below " +
               std::to_string(cols) + "x" + std::to_string(rows) + " characters of " +
               std::to_string(tm.tmAveCharWidth) + "x" + std::to_string(tm.tmHeight);
    return "";
}

// --- Tree dump -----------------------------------------------------------------

std::string dump_tree(wad *w)
{
    std::ostringstream out;
    if (w->root == nullptr)
        return "no tree\n";
    const int32_t target = qz_tree_target(w->root);
    out << "target " << (target >= 0 ? qz_field_name(w->root, target) : "-") << "\n";
    std::vector<qzt *> nodes;
    qz_tree_nodes(w->root, nodes);
    for (qzt *n : nodes) {
        out << std::string(static_cast<size_t>(2 * (qz_node_depth(n) - 1)), ' ') << "node cases=" << qz_node_count(n);
        for (int32_t c = 0; c < qz_node_nclass(n); c++)
            out << " " << qz_node_class_count(n, c);
        const int32_t predictor = qz_node_split_predictor(n, qz_node_current_split(n));
        if (predictor >= 0)
            out << " split=" << qz_field_name(w->root, predictor);
        out << (n == w->node ? " current" : "") << "\n";
    }
    return out.str();
}

bool write_file(const std::string &path, const std::string &text)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    return fclose(f) == 0 && ok;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool save_bmp(HWND hwnd, const std::string &path)
{
    return wl_save_window_bmp(hwnd, path.c_str(), WL_SHOT_SCREEN);
}

// --- Text windows and file boxes ---------------------------------------------

void text_gone(Widget, XtPointer, XtPointer)
{
    hook.text_form = nullptr;
}

void close_probe(XtPointer closure, XtIntervalId *)
{
    report("closing the owner");
    XtDestroyWidget(static_cast<Widget>(closure));
    hook.held = 0;
}

// The file dialogs answer from the "answer-file" queue (none left:
// cancel). "@hold" keeps the dialog up, serving events, until released.
BOOL file_dialog_hook(int kind, void *record, DWORD *error, void *)
{
    *error = 0;
    if (kind != XtOpenFileDialog && kind != XtSaveFileDialog)
        return FALSE;
    OPENFILENAMEA *ofn = static_cast<OPENFILENAMEA *>(record);
    std::string name;
    if (!hook.file_names.empty()) {
        name = hook.file_names.front();
        hook.file_names.pop_front();
    }
    report("file dialog \"%s\": %s", ofn->lpstrTitle ? ofn->lpstrTitle : "", name.c_str());
    if (name == "@hold") {
        hook.held = 1;
        while (hook.held)
            XtAppProcessEvent(hook.top->app, 0);
        return FALSE;
    }
    if (name == "@escape") {
        // The real dialog, left by a real Esc key (XTest) once its window is
        // up; the script cannot run while the dialog's own loop does.
        setenv("QZ_HOOK_DIALOG_TITLE", ofn->lpstrTitle ? ofn->lpstrTitle : "", 1);
        std::system("(timeout 30 xdotool search --sync --onlyvisible --name \"$QZ_HOOK_DIALOG_TITLE\" "
                    ">/dev/null 2>&1; sleep 0.5; xdotool key Escape) >/dev/null 2>&1 &");
        BOOL chosen = kind == XtOpenFileDialog ? GetOpenFileNameA(ofn) : GetSaveFileNameA(ofn);
        *error = CommDlgExtendedError();
        report("file dialog left: %s", chosen ? "chosen" : "cancelled");
        return chosen;
    }
    // "PATH|N" chooses the file type N (from 1) too.
    size_t bar = name.rfind('|');
    if (bar != std::string::npos) {
        ofn->nFilterIndex = static_cast<DWORD>(std::strtoul(name.c_str() + bar + 1, nullptr, 10));
        name.resize(bar);
    }
    // The dialog answers with whole paths.
    char cwd[4096];
    if (!name.empty() && name[0] != '/' && getcwd(cwd, sizeof cwd))
        name = std::string(cwd) + "/" + name;
    if (name.empty() || name.size() + 1 > ofn->nMaxFile)
        return FALSE;
    std::memcpy(ofn->lpstrFile, name.c_str(), name.size() + 1);
    size_t slash = name.find_last_of("/\\");
    ofn->nFileOffset = static_cast<WORD>(slash == std::string::npos ? 0 : slash + 1);
    return TRUE;
}

// --- Long operations -----------------------------------------------------------

// A plan that checks a dialog fails when its dialog never showed; any
// plan left is dropped.
void plan_left(const std::string &line)
{
    if (hook.plan.rfind("whole:", 0) == 0)
        fail(line, "the plan's dialog never showed");
    hook.plan.clear();
}

void run_plan(wad *w)
{
    // The working dialog's Cancel waits for the dialog.
    if (hook.plan == "cancel-working" && w->working_dialog == nullptr)
        return;
    // The whole-dialog check waits for its dialog to show.
    if (hook.plan.rfind("whole:", 0) == 0) {
        const size_t colon = hook.plan.find(':', 6);
        const std::string name = hook.plan.substr(6, colon == std::string::npos ? std::string::npos : colon - 6);
        Widget d = dialog_named(name);
        if (d == nullptr || !d->managed || !XtWidgetHwnd(d->parent) || !IsWindowVisible(XtWidgetHwnd(d->parent)))
            return;
    }
    std::string plan = hook.plan;
    hook.plan.clear();
    if (plan.empty())
        return;
    report("plan %s", plan.c_str());
    if (plan == "escape") {
        SendMessageA(XtWidgetHwnd(w->work_area), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    } else if (plan == "cancel-working") {
        Widget dialog = w->working_dialog;
        Widget cancel = nullptr;
        for (Widget c = dialog ? dialog->first_child : nullptr; c; c = c->next_sibling)
            if (std::strcmp(c->name, "Cancel") == 0)
                cancel = c;
        if (cancel == nullptr)
            report("plan: no working dialog");
        else
            SendMessageA(XtWidgetHwnd(cancel), BM_CLICK, 0, 0);
    } else if (plan.rfind("key:", 0) == 0) {
        // A real key press through the X server (xdotool), to whichever
        // window has the focus.
        std::string command = "xdotool key --clearmodifiers " + plan.substr(4) + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            report("plan: xdotool failed");
    } else if (plan == "close") {
        SendMessageA(XtWidgetHwnd(w->shell), WM_CLOSE, 0, 0);
    } else if (plan.rfind("accel:", 0) == 0) {
        Widget item = find_item(w, plan.c_str() + 6);
        if (item)
            SendMessageA(XtWidgetHwnd(w->shell), WM_COMMAND, MAKEWPARAM(item->command_id, 1), 0);
    } else if (plan == "viewer") {
        // Every cell drawn while the engine works: the viewer must not read.
        viewer *v = viewer_of(w);
        long n = viewer_rows(v);
        for (long r = 0; r < n; r++)
            for (int c = 0; c < 4; c++)
                viewer_cell(v, static_cast<int>(r), c);
        report("viewer drawn: %ld rows", n);
    } else if (plan.rfind("menu:", 0) == 0) {
        menu_invoke(w, plan.c_str() + 5);
    } else if (plan.rfind("whole:", 0) == 0) {
        // whole:DIALOG:FILE: expect-whole on a dialog that shows only
        // while the operation runs.
        const size_t colon = plan.find(':', 6);
        std::string why, log;
        if (colon == std::string::npos)
            fail("plan " + plan, "missing file");
        else if (dialog_hook_step(w, {"expect-whole", plan.substr(6, colon - 6), plan.substr(colon + 1)}, &why,
                                  &log) != 1)
            fail("plan " + plan, why);
        if (!log.empty())
            report("%s", log.c_str());
    } else if (plan == "cancel-status") {
        // The progress dialog "Status" of a long row list: its Cancel.
        Widget dialog = dialog_named("Status");
        Widget cancel = nullptr;
        for (Widget c = dialog ? dialog->first_child : nullptr; c; c = c->next_sibling)
            if (std::strcmp(c->name, "Cancel") == 0)
                cancel = c;
        if (cancel)
            XtCallCallbacks(cancel, XmNactivateCallback, nullptr);
        else
            report("plan: no Status dialog");
    }
}

bool long_eval(wad *w, const std::string &plan)
{
    if (w->root == nullptr || w->node == nullptr)
        return false;
    hook.plan = plan;
    hook.plan_window = w;
    wad_busy_begin(w);
    int32_t count = 0;
    qz_split **list = qz_tree_eval(w->node, &count);
    qz_split_list_free(list, count);
    const bool cancelled = qz_inst_cancelled(w->inst) != 0;
    hook.last_outcome = cancelled ? "cancelled" : "done";
    hook.plan.clear();
    wad_busy_end(w);
    return true;
}

std::string eval_splits(wad *w, const std::string &plan)
{
    std::ostringstream out;
    if (w->root == nullptr || w->node == nullptr)
        return out.str();
    hook.plan = plan;
    hook.plan_window = w;
    wad_busy_begin(w);
    int32_t count = 0;
    qz_split **list = qz_tree_eval(w->node, &count);
    for (int32_t i = 0; list && i < count; i++) {
        qz_split_test t{};
        qz_split_test_of(list[i], &t);
        out << qz_field_name(w->root, t.predictor) << " " << t.pvalue << " " << t.stat << "\n";
    }
    qz_split_list_free(list, count);
    hook.plan.clear();
    wad_busy_end(w);
    return out.str();
}

bool grow_current(wad *w)
{
    if (w->root == nullptr || w->node == nullptr)
        return false;
    wad_busy_begin(w);
    int32_t count = 0;
    qz_split **list = qz_tree_eval(w->node, &count);
    bool ok = false;
    if (list && count > 0) {
        qzt *old = w->node;
        bool was_root = old == w->root;
        qzt *grown = qz_tree_grow(old, list, 1);
        if (grown) {
            if (was_root)
                w->root = grown;
            w->node = grown;
            dmz_node_set_current(grown, 1);
            qz_tree_set_modified(w->root);
            ok = true;
        }
    }
    qz_split_list_free(list, count);
    wad_busy_end(w);
    wad_redraw(w);
    return ok;
}

// The node's box is drawn where the layout put it: a pixel of its left
// edge differs from the canvas background, which shows a few pixels
// further left.
bool check_box(wad *w, qzt *node)
{
    long x = 0, y = 0, width = 0, height = 0;
    if (w->renderer == nullptr || node == nullptr || !trend_node_extent(w->renderer, node, &x, &y, &width, &height))
        return false;
    XmUpdateDisplay(w->owner);
    HDC dc = GetDC(XtWidgetHwnd(w->work_area));
    const int mid = static_cast<int>(y + height / 2);
    COLORREF background = GetPixel(dc, static_cast<int>(x) - 5, mid);
    bool edge = false;
    for (int dx = 0; dx < 3; dx++)
        edge = edge || GetPixel(dc, static_cast<int>(x) + dx, mid) != background;
    COLORREF outside = GetPixel(dc, static_cast<int>(x) - 3, mid);
    ReleaseDC(XtWidgetHwnd(w->work_area), dc);
    report("box %ld %ld %ld %ld edge %d", x, y, width, height, edge ? 1 : 0);
    return x >= 5 && edge && outside == background;
}

Widget widget_named(Widget root, const std::string &name)
{
    if (root == nullptr || name == root->name)
        return root;
    for (Widget c = root->first_child; c; c = c->next_sibling)
        if (Widget f = widget_named(c, name))
            return f;
    return nullptr;
}

// The words of a step from index on, joined by blanks.
std::string words_from(const std::vector<std::string> &a, size_t from)
{
    std::string out;
    for (size_t i = from; i < a.size(); i++)
        out += (i > from ? " " : "") + a[i];
    return out;
}

// The widget of a dialog step: the words from index on, joined by blanks.
Widget dialog_widget(const std::vector<std::string> &a, size_t from)
{
    return widget_named(dialog_named(a[1]), words_from(a, from));
}

bool select_in_dialog(const std::string &name, const std::string &item)
{
    Widget dialog = dialog_named(name);
    if (dialog == nullptr)
        return false;
    return qz_hook_select(dialog, item.c_str()) != 0;
}

// The answer a word of "answer" gives a box (0: it shows).
int answer_code(const std::string &word)
{
    return word == "yes" ? 1 : word == "no" ? 2 : word == "cancel" ? 4 : word == "show" ? 0 : 8;
}

// Runs one line of the script; the pause before the next step in ms.
unsigned long run_step(const std::string &line);

// --- Steps ---------------------------------------------------------------------
// One handler a step of the table below; each gets the step's line (for
// failures), its words and the current window (never NULL when its row needs
// one); the result is the pause before the next step in ms (~0 when the
// script ends).

namespace {

unsigned long step_wait(const std::string &, const std::vector<std::string> &a, wad *)
{
    return a.size() > 1 ? std::strtoul(a[1].c_str(), nullptr, 10) : 100;
}

// "wait-until SECONDS CHECK..": the check (an expect- step) is tried every
// 100 ms until it holds, at most SECONDS long; then its failures count.
size_t until_line = ~size_t{0}; // the step being retried, its deadline
DWORD until_deadline = 0;
bool until_retrying = false; // its line is logged once, not at each try

unsigned long step_wait_until(const std::string &line, const std::vector<std::string> &a, wad *)
{
    if (a[2].rfind("expect-", 0) != 0) {
        fail(line, "not a check");
        return 0;
    }
    const size_t here = hook.next - 1;
    if (until_line != here) {
        until_line = here;
        until_deadline = GetTickCount() + static_cast<DWORD>(std::strtoul(a[1].c_str(), nullptr, 10) * 1000);
    }
    std::string check = words_from(a, 2);
    quiet = true;
    quiet_failures.clear();
    run_step(check);
    quiet = false;
    if (quiet_failures.empty()) {
        until_line = ~size_t{0};
        until_retrying = false;
        return 0;
    }
    until_retrying = static_cast<LONG>(GetTickCount() - until_deadline) < 0;
    if (until_retrying) {
        hook.next = here; // tried again at the next tick
        return 100;
    }
    until_line = ~size_t{0};
    for (const std::string &why : quiet_failures) {
        hook.failures++;
        report("FAIL: %s: %s (after %s s)", line.c_str(), why.c_str(), a[1].c_str());
    }
    quiet_failures.clear();
    return 0;
}

unsigned long step_window(const std::string &, const std::vector<std::string> &a, wad *)
{
    hook.window = flag_arg(a, 1);
    return 0;
}

unsigned long step_menu(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    if (!menu_invoke(w, a[1].c_str()))
        fail(line, "no such item or insensitive");
    return 0;
}

unsigned long step_answer(const std::string &, const std::vector<std::string> &a, wad *)
{
    hook.answers.push_back(answer_code(a[1]));
    return 0;
}

// The steps after go on while the step waits in a dialog of its own (its
// tick comes from that dialog's loop).
unsigned long step_meanwhile(const std::string &line, const std::vector<std::string> &a, wad *)
{
    schedule(100);
    return run_step(line.substr(line.find(a[1], line.find(a[0]) + a[0].size())));
}

unsigned long step_answer_file(const std::string &, const std::vector<std::string> &a, wad *)
{
    hook.file_names.push_back(a[1] == "-" ? "" : a[1]);
    return 0;
}

unsigned long step_select(const std::string &line, const std::vector<std::string> &a, wad *)
{
    if (!select_in_dialog(a[1], a[2]))
        fail(line, "no such dialog or item");
    return 0;
}

unsigned long step_key(const std::string &, const std::vector<std::string> &a, wad *w)
{
    struct key_row {
        const char *name;
        WPARAM vk;
    } keys[] = {{"Escape", VK_ESCAPE}, {"Home", VK_HOME}, {"Left", VK_LEFT},
                {"Right", VK_RIGHT},   {"Up", VK_UP},     {"Down", VK_DOWN}};
    for (const key_row &k : keys)
        if (a[1] == k.name)
            SendMessageA(XtWidgetHwnd(w->work_area), WM_KEYDOWN, k.vk, 0x00010001);
    return 0;
}

unsigned long step_xkey(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    // A real key press through the X server (XTest, by xdotool) to the
    // tree window made the foreground window; the script waits after it.
    HWND top = XtWidgetHwnd(w->shell);
    SetForegroundWindow(top);
    SetFocus(XtWidgetHwnd(w->work_area));
    std::string command = "xdotool key --clearmodifiers " + a[1] + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        fail(line, "xdotool failed");
    return 0;
}

unsigned long step_click(const std::string &, const std::vector<std::string> &a, wad *w)
{
    int x = std::atoi(a[1].c_str()), y = std::atoi(a[2].c_str());
    int b = a.size() > 3 ? std::atoi(a[3].c_str()) : 1;
    UINT down = b == 3 ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, up = b == 3 ? WM_RBUTTONUP : WM_LBUTTONUP;
    HWND h = XtWidgetHwnd(w->work_area);
    SendMessageA(h, down, b == 3 ? MK_RBUTTON : MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(h, up, 0, MAKELPARAM(x, y));
    return 0;
}

unsigned long step_eval(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    if (!long_eval(w, a.size() > 1 ? a[1] : ""))
        fail(line, "no tree");
    return 0;
}

unsigned long step_import(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    hook.plan = a.size() > 2 ? a[2] : "";
    hook.plan_window = w;
    int ok = ui_open_file(w, a[1].c_str(), UI_OPEN_ARGUMENT);
    hook.last_outcome = ok > 0 ? "done" : "cancelled";
    plan_left(line);
    wad_set_state(w, 0);
    return 0;
}

unsigned long step_probe(const std::string &, const std::vector<std::string> &a, wad *w)
{
    char message[IMPORT_MESSAGE_SIZE] = "";
    iff_desc *desc = nullptr;
    import_driver *driver = nullptr;
    void *handle = nullptr;
    int ok = open_source(a[1].c_str(), DMZ_ID_AUTO, message, &desc, &driver, &handle, w);
    report("probe %d driver %s: %s", ok, driver && driver->name ? driver->name : "-", message);
    if (ok && driver && handle)
        driver->ops.close(handle);
    iff_free(desc);
    return 0;
}

unsigned long step_info(const std::string &, const std::vector<std::string> &, wad *w)
{
    report("cancel %d busy %d view %dx%d canvas %dx%d scroll %d,%d work %d,%d %dx%d", w->cancel, w->busy, w->view_width, w->view_height,
           w->canvas_width, w->canvas_height, w->scroll_x, w->scroll_y, w->work_area->x, w->work_area->y,
           w->work_area->width, w->work_area->height);
    return 0;
}

unsigned long step_redraw(const std::string &, const std::vector<std::string> &, wad *w)
{
    wad_redraw(w);
    report("draw %d", w->renderer ? trend_draw(w->renderer, nullptr, nullptr) : -1);
    return 0;
}

unsigned long step_grow(const std::string &line, const std::vector<std::string> &, wad *w)
{
    if (!grow_current(w))
        fail(line, "no split");
    return 0;
}

unsigned long step_close(const std::string &, const std::vector<std::string> &, wad *w)
{
    // As the window frame's close box does it.
    SendMessageA(XtWidgetHwnd(w->shell), WM_CLOSE, 0, 0);
    return 0;
}

// A real click (XTest, by xdotool) on the close box of the window's frame,
// as the user closes it: the frame's own hit test finds the box, and the
// window gets the click only when it takes input. The test display's
// virtual desktop lies at the screen's origin.
unsigned long step_xclose(const std::string &line, const std::vector<std::string> &, wad *w)
{
    HWND frame = XtWidgetHwnd(w->shell);
    RECT r;
    if (frame == nullptr || !GetWindowRect(frame, &r)) {
        fail(line, "no frame");
        return 0;
    }
    for (int y = r.top; y < r.top + GetSystemMetrics(SM_CYCAPTION) + 8; y++)
        for (int x = r.right - 1; x > r.right - 8 * GetSystemMetrics(SM_CXSIZE) && x > r.left; x--)
            if (SendMessageA(frame, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE) {
                const int cx = x - GetSystemMetrics(SM_CXSIZE) / 3, cy = y + GetSystemMetrics(SM_CYSIZE) / 3;
                const std::string command = "xdotool mousemove --sync " + std::to_string(cx) + " " +
                                            std::to_string(cy) + " click 1 >/dev/null 2>&1";
                if (std::system(command.c_str()) != 0)
                    fail(line, "xdotool failed");
                return 0;
            }
    fail(line, "the frame has no close box");
    return 0;
}

// A real key press (xdotool syntax) to whichever window has the focus.
unsigned long step_xkeys(const std::string &line, const std::vector<std::string> &a, wad *)
{
    const std::string command = "xdotool key --clearmodifiers " + a[1] + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        fail(line, "xdotool failed");
    return 0;
}

unsigned long step_expect_frame_enabled(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    const bool enabled = IsWindowEnabled(XtWidgetHwnd(w->shell)) != 0;
    if (enabled != (flag_arg(a, 1) != 0))
        fail(line, enabled ? "enabled" : "disabled");
    return 0;
}

unsigned long step_legend_close(const std::string &line, const std::vector<std::string> &, wad *)
{
    Widget legend = dialog_named("legend");
    if (legend == nullptr)
        fail(line, "no legend dialog");
    else
        SendMessageA(XtWidgetHwnd(legend->parent), WM_CLOSE, 0, 0);
    return 0;
}

unsigned long step_dump(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    if (!write_file(a[1], dump_tree(w)))
        fail(line, "cannot write");
    return 0;
}

unsigned long step_screenshot(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    XmUpdateDisplay(w->owner);
    // A third word names a dialog to take instead of the window, or
    // "preview" the print preview.
    Widget shell = w->shell;
    if (a.size() > 2 && a[2] == "preview") {
        shell = w->preview;
    } else if (a.size() > 2) {
        Widget dialog = dialog_named(a[2]);
        if (dialog && dialog->parent)
            shell = dialog->parent;
    }
    if (shell == nullptr || !save_bmp(XtWidgetHwnd(shell), a[1]))
        fail(line, "cannot write");
    return 0;
}

unsigned long step_dialog_set(const std::string &line, const std::vector<std::string> &a, wad *)
{
    Widget text = widget_named(dialog_named(a[1]), a[2]);
    if (text == nullptr)
        fail(line, "no such dialog or field");
    else
        XmTextSetString(text, line.substr(line.find(a[3], line.find(a[2]) + a[2].size())).c_str());
    return 0;
}

unsigned long step_dialog_toggle(const std::string &line, const std::vector<std::string> &a, wad *)
{
    Widget toggle = dialog_widget(a, 3);
    if (toggle == nullptr)
        fail(line, "no such dialog or toggle");
    else
        XmToggleButtonSetState(toggle, flag_arg(a, 2) != 0, 1);
    return 0;
}

unsigned long step_dialog_press(const std::string &line, const std::vector<std::string> &a, wad *)
{
    Widget button = dialog_widget(a, 2);
    XmPushButtonCallbackStruct cb = {XmCR_ACTIVATE, nullptr, 1};
    if (button == nullptr)
        fail(line, "no such dialog or button");
    else
        XtCallCallbacks(button, XmNactivateCallback, &cb);
    return 0;
}

unsigned long step_expect_screen(const std::string &line, const std::vector<std::string> &a, wad *)
{
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    if (std::to_string(width) != a[1] || std::to_string(height) != a[2])
        fail(line, "screen " + std::to_string(width) + "x" + std::to_string(height));
    return 0;
}

unsigned long step_expect_windows(const std::string &line, const std::vector<std::string> &a, wad *)
{
    if (wad_count() != flag_arg(a, 1))
        fail(line, "windows: " + std::to_string(wad_count()));
    return 0;
}

unsigned long step_expect_tree(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    if ((w->root != nullptr) != (flag_arg(a, 1) != 0))
        fail(line, "tree differs");
    return 0;
}

unsigned long step_expect_modified(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    if (!w->root || (qz_tree_modified(w->root) != 0) != (flag_arg(a, 1) != 0))
        fail(line, "modified flag differs");
    return 0;
}

unsigned long step_expect_state(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    unsigned mask = std::strtoul(a[1].c_str(), nullptr, 16), value = std::strtoul(a[2].c_str(), nullptr, 16);
    unsigned state = 0;
    // The state as the menus show it is recomputed here.
    if (w->root == nullptr)
        state |= WAD_NO_TREE;
    else
        state |= qz_node_nsplits(w->node) > 0 ? WAD_SPLIT : WAD_LEAF;
    if (w->may_load)
        state |= WAD_MAY_LOAD;
    if (w->busy)
        state = WAD_BUSY;
    if ((state & mask) != value)
        fail(line, "state " + std::to_string(state));
    return 0;
}

unsigned long step_expect_shown(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    Widget title = menu_title(w, a[1].c_str());
    if (title == nullptr || (title->managed != 0) != (flag_arg(a, 2) != 0))
        fail(line, title ? "shown differs" : "no such menu");
    return 0;
}

unsigned long step_expect_sensitive(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    Widget item = find_item(w, a[1].c_str());
    if (item == nullptr || (item->sensitive != 0) != (flag_arg(a, 2) != 0))
        fail(line, item ? "sensitivity differs" : "no such item");
    return 0;
}

// Checks that the toggle found for `expect-...toggle NAME 0|1` is in the
// state its step names; `none` tells a toggle that is not there.
unsigned long expect_toggle_state(const std::string &line, const std::vector<std::string> &a, Widget toggle,
                                  const char *none)
{
    if (toggle == nullptr || (XmToggleButtonGetState(toggle) != 0) != (flag_arg(a, 2) != 0))
        fail(line, toggle ? "state differs" : none);
    return 0;
}

unsigned long step_expect_toggle(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    return expect_toggle_state(line, a, find_item(w, a[1].c_str()), "no such item");
}

unsigned long step_expect_message(const std::string &line, const std::vector<std::string> &a, wad *)
{
    const std::string &op = a[0];
    std::string text = line.substr(line.find(a[1]));
    int want = -1;
    if (op == "expect-messages") {
        size_t blank = text.rfind(' ');
        want = std::atoi(text.c_str() + blank + 1);
        text = text.substr(0, blank);
    }
    int seen = 0;
    for (const std::string &n : hook.notes)
        if (n.find(text) != std::string::npos)
            seen++;
    if (op == "expect-message" && seen == 0)
        fail(line, "not shown");
    if (op == "expect-no-message" && seen != 0)
        fail(line, "shown");
    if (op == "expect-messages" && seen != want)
        fail(line, "shown " + std::to_string(seen) + " times");
    return 0;
}

unsigned long step_expect_eval(const std::string &line, const std::vector<std::string> &a, wad *)
{
    if (hook.last_outcome != a[1])
        fail(line, "outcome " + hook.last_outcome);
    return 0;
}

unsigned long step_expect_target(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    const int32_t target = qz_tree_target(w->root);
    const char *name = target >= 0 ? qz_field_name(w->root, target) : "-";
    if (a[1] != name)
        fail(line, std::string("target ") + name);
    return 0;
}

unsigned long step_expect_root(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    std::ostringstream got;
    if (w->root) {
        got << qz_node_count(w->root);
        for (int32_t c = 0; c < qz_node_nclass(w->root); c++)
            got << " " << qz_node_class_count(w->root, c);
    }
    std::string want = line.substr(line.find(a[1]));
    if (got.str() != want)
        fail(line, "root " + got.str());
    return 0;
}

unsigned long step_expect_root_box(const std::string &line, const std::vector<std::string> &, wad *w)
{
    if (!check_box(w, w->root))
        fail(line, "box not drawn");
    return 0;
}

unsigned long step_expect_config(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    unsigned bits = std::strtoul(a[1].c_str(), nullptr, 16);
    int config = w->renderer ? trend_query(w->renderer, TREND_Q_CONFIG) : 0;
    if (((config & bits) != 0) != (flag_arg(a, 2) != 0))
        fail(line, "config " + std::to_string(config));
    return 0;
}

unsigned long step_expect_file(const std::string &line, const std::vector<std::string> &a, wad *)
{
    struct stat st;
    if ((stat(a[1].c_str(), &st) == 0) != (flag_arg(a, 2) != 0))
        fail(line, "existence differs");
    return 0;
}

unsigned long step_expect_same(const std::string &line, const std::vector<std::string> &a, wad *)
{
    std::string x = read_file(a[1]), y = read_file(a[2]);
    if (x.empty() || x != y)
        fail(line, "files differ");
    return 0;
}

unsigned long step_expect_data_file(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    const std::string name = w->file_name ? w->file_name : "";
    if (name.rfind(a[1], 0) != 0)
        fail(line, "file " + name);
    return 0;
}

unsigned long step_expect_title(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    char *title = nullptr;
    XtVaGetValues(w->shell, XtNtitle, &title, 0);
    if (!title || !std::strstr(title, line.substr(line.find(a[1])).c_str()))
        fail(line, std::string("title ") + (title ? title : "(none)"));
    return 0;
}

unsigned long step_expect_no_assertions(const std::string &line, const std::vector<std::string> &, wad *)
{
    if (assertions != 0)
        fail(line, std::to_string(assertions) + " assertions");
    return 0;
}

unsigned long step_expect_plan_done(const std::string &line, const std::vector<std::string> &, wad *)
{
    plan_left(line);
    return 0;
}

unsigned long step_plan(const std::string &, const std::vector<std::string> &a, wad *w)
{
    hook.plan = a[1];
    hook.plan_window = w;
    return 0;
}

unsigned long step_text_report(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    Widget form = text_window_create(w, w->owner, "report");
    if (form == nullptr) {
        fail(line, "no text window");
    } else {
        hook.text_form = form;
        XtAddCallback(form, XtNdestroyCallback, text_gone, nullptr);
        std::string piece(std::strtoul(a[1].c_str(), nullptr, 10), 'x');
        int n = text_printf(form, "%s\n", piece.c_str());
        report("text_printf %d, flush %d", n, text_flush(form));
        text_window_show(form);
    }
    return 0;
}

unsigned long step_text_type(const std::string &line, const std::vector<std::string> &a, wad *)
{
    Widget text = text_window_text(hook.text_form);
    if (text == nullptr)
        fail(line, "no text window");
    else
        XmTextInsert(text, XmTextGetLastPosition(text), line.substr(line.find(a[1])).c_str());
    return 0;
}

unsigned long step_text_menu(const std::string &line, const std::vector<std::string> &a, wad *)
{
    if (!text_window_command(hook.text_form, a[1].c_str()))
        fail(line, "no text window or item");
    return 0;
}

unsigned long step_expect_text_length(const std::string &line, const std::vector<std::string> &a, wad *)
{
    Widget text = text_window_text(hook.text_form);
    char *value = text ? XmTextGetString(text) : nullptr;
    long n = value ? static_cast<long>(std::strlen(value)) : -1;
    XtFree(value);
    if (n != std::atol(a[1].c_str()))
        fail(line, "length " + std::to_string(n));
    return 0;
}

unsigned long step_expect_text_sensitive(const std::string &line, const std::vector<std::string> &a, wad *)
{
    Widget item = text_window_edit_item(hook.text_form, a[1].c_str());
    if (item == nullptr || (item->sensitive != 0) != (flag_arg(a, 2) != 0))
        fail(line, item ? "sensitivity differs" : "no such item");
    return 0;
}

unsigned long step_expect_text_window(const std::string &line, const std::vector<std::string> &a, wad *)
{
    if ((text_window_text(hook.text_form) != nullptr) != (flag_arg(a, 1) != 0))
        fail(line, "text window differs");
    return 0;
}

unsigned long step_file_request_closed(const std::string &line, const std::vector<std::string> &, wad *w)
{
    Arg args[] = {{XmNdeleteResponse, XmDESTROY}, {XmNautoUnmanage, 0}};
    Widget owner = XmCreateFormDialog(w->owner, "probe", args, XtNumber(args));
    if (owner == nullptr) {
        fail(line, "no owner");
    } else {
        hook.file_names.push_front("@hold");
        XtAppAddTimeOut(hook.top->app, 300, close_probe, owner->parent);
        int type = -1;
        char *path = file_request(w, owner, 0x29000031, "*.iff", nullptr, 0, 0, &type);
        report("file_request returned %s", path ? path : "(none)");
        if (path != nullptr)
            fail(line, "a path came back");
        free(path);
    }
    return 0;
}

unsigned long step_viewer_check(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    viewer *v = viewer_of(w);
    size_t at = line.find(' ', line.find(a[2], line.find(a[1]) + a[1].size()) );
    std::string want = line.substr(at + 1);
    const char *got = viewer_cell(v, std::atoi(a[1].c_str()), std::atoi(a[2].c_str()));
    if (v == nullptr || want != got)
        fail(line, std::string("cell '") + got + "'");
    return 0;
}

unsigned long step_expect_viewer_rows(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    if (viewer_rows(viewer_of(w)) != std::atol(a.size() > 1 ? a[1].c_str() : "0"))
        fail(line, "rows " + std::to_string(viewer_rows(viewer_of(w))));
    return 0;
}

unsigned long step_viewer_labels(const std::string &, const std::vector<std::string> &a, wad *w)
{
    viewer_set_labels(viewer_of(w), flag_arg(a, 1));
    return 0;
}

unsigned long step_diag_check(const std::string &line, const std::vector<std::string> &a, wad *)
{
    diag_list *list = diag_of(dialog_named("diag"));
    size_t at = line.find(' ', line.find(a[2], line.find(a[1]) + a[1].size()));
    std::string want = line.substr(at + 1);
    const char *got = diag_cell(list, std::atoi(a[1].c_str()), std::atoi(a[2].c_str()));
    if (list == nullptr || want != got)
        fail(line, std::string("cell '") + got + "'");
    return 0;
}

unsigned long step_expect_progress_rows(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    int n = diag_rows_count(diag_of(w->progress_list));
    if (n != std::atoi(a[1].c_str()))
        fail(line, "rows " + std::to_string(n));
    return 0;
}

unsigned long step_splits(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    if (!write_file(a[1], eval_splits(w, a.size() > 2 ? a[2] : "")))
        fail(line, "cannot write");
    return 0;
}

unsigned long step_expect_lines(const std::string &line, const std::vector<std::string> &a, wad *)
{
    std::string text = read_file(a[1]);
    long n = static_cast<long>(std::count(text.begin(), text.end(), '\n'));
    if (n != std::atol(a[2].c_str()))
        fail(line, "lines " + std::to_string(n));
    return 0;
}

unsigned long step_expect_file_text(const std::string &line, const std::vector<std::string> &a, wad *)
{
    const std::string text = read_file(a[1]);
    const std::string wanted = words_from(a, 3);
    if ((text.find(wanted) != std::string::npos) != (flag_arg(a, 2) != 0))
        fail(line, text.empty() ? "no such file, or empty" : "it holds: " + text.substr(0, 400));
    return 0;
}

unsigned long step_iff_press(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    if (!import_editor_press(w, a[1].c_str()))
        fail(line, "no editor or button");
    return 0;
}

unsigned long step_iff_cell(const std::string &, const std::vector<std::string> &a, wad *w)
{
    std::string text = a.size() > 3 ? a[3] : "";
    if (!import_editor_cell(w, std::atoi(a[1].c_str()), std::atoi(a[2].c_str()), text.c_str()))
        report("cell refused");
    return 0;
}

unsigned long step_iff_popup(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    int current = -1;
    const int n = import_editor_popup(w, std::atoi(a[1].c_str()), std::atoi(a[2].c_str()), &current,
                                      std::atoi(a[5].c_str()));
    if (n != std::atoi(a[3].c_str()) || (n > 0 && current != std::atoi(a[4].c_str())))
        fail(line, "menu of " + std::to_string(n) + " set at " + std::to_string(current));
    return 0;
}

unsigned long step_iff_field(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    if (!import_editor_field(w, a[1].c_str(), a.size() > 2 ? a[2].c_str() : ""))
        fail(line, "no such field shown, or insensitive");
    return 0;
}

unsigned long step_expect_iff_choice(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    const int shown = import_editor_choice(w, a[1].c_str());
    if (shown != std::atoi(a[2].c_str()))
        fail(line, "shows " + std::to_string(shown));
    return 0;
}

unsigned long step_expect_iff_text(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    Widget field = import_editor_widget(w, a[1].c_str());
    char *text = field ? gu_text_get(field, nullptr) : nullptr;
    const std::string got = text ? text : "(no field)";
    XtFree(text);
    std::string want;
    for (size_t k = 2; k < a.size(); k++)
        want += (k > 2 ? " " : "") + a[k];
    if (got != want)
        fail(line, "text '" + got + "'");
    return 0;
}

unsigned long step_expect_iff_sensitive(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    Widget widget = import_editor_widget(w, a[1].c_str());
    if (widget == nullptr || (widget->sensitive ? 1 : 0) != flag_arg(a, 2))
        fail(line, widget ? "sensitivity differs" : "no such widget shown");
    return 0;
}

// iff-toggle NAME 0|1 sets an editor toggle as a click does; expect-iff-toggle
// NAME 0|1 checks its state.
unsigned long step_iff_toggle(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    Widget toggle = import_editor_widget(w, a[1].c_str());
    if (toggle == nullptr || !toggle->sensitive || !XtIsSubclass(toggle, xmToggleButtonWidgetClass))
        fail(line, "no such toggle shown, or insensitive");
    else
        XmToggleButtonSetState(toggle, flag_arg(a, 2) != 0, 1);
    return 0;
}

unsigned long step_expect_iff_toggle(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    return expect_toggle_state(line, a, import_editor_widget(w, a[1].c_str()), "no such toggle shown");
}

unsigned long step_iff_choose(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    if (!import_editor_choose(w, a[1].c_str(), std::atoi(a[2].c_str())))
        fail(line, "no editor or menu");
    return 0;
}

unsigned long step_expect_placed(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    Widget control = a[1] == "text" ? text_window_text(hook.text_form) : nullptr;
    Widget inner = a[1] == "text"      ? control
                   : a[1] == "preview" ? w->preview
                   : a[1] == "help"    ? help_viewer()
                                       : dialog_named(a[1]);
    // "window:N": tree window N, opened from this one.
    if (a[1].rfind("window:", 0) == 0) {
        wad *other = wad_nth(std::atoi(a[1].c_str() + 7));
        inner = other && other != w ? other->shell : nullptr;
    }
    HWND top = inner && XtWidgetHwnd(inner) ? GetAncestor(XtWidgetHwnd(inner), GA_ROOT) : nullptr;
    std::string fault = placement_fault(top, XtWidgetHwnd(w->shell), control ? XtWidgetHwnd(control) : nullptr,
                                        a.size() > 3 ? std::atoi(a[2].c_str()) : 0,
                                        a.size() > 3 ? std::atoi(a[3].c_str()) : 0);
    if (!fault.empty())
        fail(line, fault);
    return 0;
}

// expect-centred DIALOG: the dialog's frame wholly on the screen and
// centred over the tree window's frame, on each axis where the centred
// place stays on the screen (else moved in to that screen edge).
unsigned long step_expect_centred(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    Widget inner = dialog_named(a[1]);
    HWND top = inner && XtWidgetHwnd(inner) ? GetAncestor(XtWidgetHwnd(inner), GA_ROOT) : nullptr;
    RECT d, p;
    if (top == nullptr || !IsWindowVisible(top) || !GetWindowRect(top, &d) ||
        !GetWindowRect(XtWidgetHwnd(w->shell), &p)) {
        fail(line, "not shown");
        return 0;
    }
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const std::string at = std::to_string(d.left) + "," + std::to_string(d.top) + " " +
                           std::to_string(d.right - d.left) + "x" + std::to_string(d.bottom - d.top) + " over " +
                           std::to_string(p.left) + "," + std::to_string(p.top) + " " +
                           std::to_string(p.right - p.left) + "x" + std::to_string(p.bottom - p.top);
    if (!holds(screen, d)) {
        fail(line, "the dialog " + at + " leaves the screen");
        return 0;
    }
    // Twice the centres, so that odd sizes compare whole.
    auto centred = [](long lo, long hi, long plo, long phi, long edge) {
        const long off = (lo + hi) - (plo + phi);
        return std::labs(off) <= 4 || (off > 0 && lo <= 16) || (off < 0 && edge - hi <= 16);
    };
    if (!centred(d.left, d.right, p.left, p.right, screen.right) ||
        !centred(d.top, d.bottom, p.top, p.bottom, screen.bottom))
        fail(line, "the dialog " + at + " is not centred over the tree window");
    return 0;
}

unsigned long step_expect_fits(const std::string &line, const std::vector<std::string> &a, wad *)
{
    std::string fault = layout_fault(dialog_named(a[1]), std::vector<std::string>(a.begin() + 2, a.end()));
    if (!fault.empty())
        fail(line, fault);
    return 0;
}

unsigned long step_expect_iff_form(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    Widget form = import_editor_form(w);
    ife_state *st = import_editor_state(w);
    std::string got = form == nullptr ? "none" : (st && XtNameToWidget(form, "*matrix")) ? "advanced" : "simple";
    if (got != a[1])
        fail(line, "form " + got);
    return 0;
}

unsigned long step_expect_iff_rows(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    ife_state *st = import_editor_state(w);
    long n = st ? static_cast<long>(st->rows.size()) : -1;
    if (n != std::atol(a[1].c_str()))
        fail(line, "rows " + std::to_string(n));
    return 0;
}

unsigned long step_expect_iff_cell(const std::string &line, const std::vector<std::string> &a, wad *w)
{
    ife_state *st = import_editor_state(w);
    const char *labels[IFE_TYPES];
    for (int i = 0; i < IFE_TYPES; i++)
        labels[i] = qz_msg(ife_type_label(i));
    std::string got = st ? ife_cell_text(*st, std::strtoul(a[1].c_str(), nullptr, 10), std::atoi(a[2].c_str()),
                                         qz_msg(0x290000ce), qz_msg(0x29000051), labels)
                         : "(no editor)";
    if (got != (a[3] == "-" ? "" : a[3]))
        fail(line, "cell '" + got + "'");
    return 0;
}

unsigned long step_expect_preview(const std::string &line, const std::vector<std::string> &a, wad *)
{
    std::string got = import_preview_cell(std::atoi(a[1].c_str()), std::atoi(a[2].c_str()));
    if (got != (a[3] == "-" ? "" : a[3]))
        fail(line, "cell '" + got + "'");
    return 0;
}

unsigned long step_exit(const std::string &, const std::vector<std::string> &a, wad *)
{
    int code = a.size() > 1 ? std::atoi(a[1].c_str()) : 0;
    report("end: %d failures", hook.failures);
    app_quit(code);
    return ~0ul;
}

struct step_handler {
    bool needs_window;
    unsigned long (*run)(const std::string &line, const std::vector<std::string> &a, wad *w);
};

// The steps by name and fewest words; a step that finds no row goes to the
// printing steps and then to the other interpreters.
const script_op<step_handler> steps[] = {
    {"wait", 1, {false, step_wait}},
    {"wait-until", 3, {false, step_wait_until}},
    {"window", 1, {false, step_window}},
    {"menu", 2, {true, step_menu}},
    {"answer", 2, {false, step_answer}},
    {"answer-file", 2, {false, step_answer_file}},
    {"meanwhile", 2, {false, step_meanwhile}},
    {"select", 3, {false, step_select}},
    {"key", 2, {true, step_key}},
    {"xkey", 2, {true, step_xkey}},
    {"click", 3, {true, step_click}},
    {"eval", 1, {true, step_eval}},
    {"import", 2, {true, step_import}},
    {"probe", 2, {true, step_probe}},
    {"info", 1, {true, step_info}},
    {"redraw", 1, {true, step_redraw}},
    {"grow", 1, {true, step_grow}},
    {"close", 1, {true, step_close}},
    {"xclose", 1, {true, step_xclose}},
    {"xkeys", 2, {false, step_xkeys}},
    {"expect-frame-enabled", 2, {true, step_expect_frame_enabled}},
    {"legend-close", 1, {true, step_legend_close}},
    {"dump", 2, {true, step_dump}},
    {"screenshot", 2, {true, step_screenshot}},
    {"dialog-set", 4, {false, step_dialog_set}},
    {"dialog-toggle", 4, {false, step_dialog_toggle}},
    {"dialog-press", 3, {false, step_dialog_press}},
    {"expect-windows", 1, {false, step_expect_windows}},
    {"expect-screen", 3, {false, step_expect_screen}},
    {"expect-tree", 1, {true, step_expect_tree}},
    {"expect-modified", 1, {true, step_expect_modified}},
    {"expect-state", 3, {true, step_expect_state}},
    {"expect-shown", 2, {true, step_expect_shown}},
    {"expect-sensitive", 2, {true, step_expect_sensitive}},
    {"expect-toggle", 2, {true, step_expect_toggle}},
    {"expect-message", 2, {false, step_expect_message}},
    {"expect-no-message", 2, {false, step_expect_message}},
    {"expect-messages", 2, {false, step_expect_message}},
    {"expect-eval", 2, {false, step_expect_eval}},
    {"expect-target", 2, {true, step_expect_target}},
    {"expect-root", 2, {true, step_expect_root}},
    {"expect-root-box", 1, {true, step_expect_root_box}},
    {"expect-config", 3, {true, step_expect_config}},
    {"expect-file", 3, {false, step_expect_file}},
    {"expect-same", 3, {false, step_expect_same}},
    {"expect-title", 2, {true, step_expect_title}},
    {"expect-data-file", 2, {true, step_expect_data_file}},
    {"expect-no-assertions", 1, {false, step_expect_no_assertions}},
    {"expect-plan-done", 1, {false, step_expect_plan_done}},
    {"plan", 2, {true, step_plan}},
    {"text-report", 2, {true, step_text_report}},
    {"text-type", 2, {false, step_text_type}},
    {"text-menu", 2, {false, step_text_menu}},
    {"expect-text-length", 2, {false, step_expect_text_length}},
    {"expect-text-sensitive", 2, {false, step_expect_text_sensitive}},
    {"expect-text-window", 1, {false, step_expect_text_window}},
    {"file-request-closed", 1, {true, step_file_request_closed}},
    {"viewer-check", 4, {true, step_viewer_check}},
    {"expect-viewer-rows", 1, {true, step_expect_viewer_rows}},
    {"viewer-labels", 1, {true, step_viewer_labels}},
    {"diag-check", 4, {false, step_diag_check}},
    {"expect-progress-rows", 2, {true, step_expect_progress_rows}},
    {"splits", 2, {true, step_splits}},
    {"expect-lines", 3, {false, step_expect_lines}},
    {"expect-file-text", 4, {false, step_expect_file_text}},
    {"iff-press", 2, {true, step_iff_press}},
    {"iff-cell", 3, {true, step_iff_cell}},
    {"iff-popup", 6, {true, step_iff_popup}},
    {"iff-field", 2, {true, step_iff_field}},
    {"expect-iff-choice", 3, {true, step_expect_iff_choice}},
    {"expect-iff-text", 2, {true, step_expect_iff_text}},
    {"expect-iff-sensitive", 3, {true, step_expect_iff_sensitive}},
    {"iff-choose", 3, {true, step_iff_choose}},
    {"iff-toggle", 3, {true, step_iff_toggle}},
    {"expect-iff-toggle", 3, {true, step_expect_iff_toggle}},
    {"expect-placed", 2, {true, step_expect_placed}},
    {"expect-centred", 2, {true, step_expect_centred}},
    {"expect-fits", 2, {false, step_expect_fits}},
    {"expect-iff-form", 2, {true, step_expect_iff_form}},
    {"expect-iff-rows", 2, {true, step_expect_iff_rows}},
    {"expect-iff-cell", 4, {true, step_expect_iff_cell}},
    {"expect-preview", 4, {false, step_expect_preview}},
    {"exit", 1, {false, step_exit}},
};

} // namespace

unsigned long run_step(const std::string &line)
{
    std::vector<std::string> a = script_words(line);
    if (a.empty() || a[0][0] == '#')
        return 0;
    if (!quiet && !until_retrying)
        report("> %s", line.c_str());
    wad *w = current();
    if (const script_op<step_handler> *row = script_find(steps, a)) {
        if (row->handler.needs_window && w == nullptr) {
            fail(line, "no such window");
            return 0;
        }
        return row->handler.run(line, a, w);
    }
    if (std::string print_why; qz_hook_print_step(w, a, &print_why) >= 0) {
        if (!print_why.empty())
            fail(line, print_why);
    } else {
        // The other interpreters in turn: -1 not theirs, 0 failed, 1 done.
        using interpreter = int (*)(wad *, const std::vector<std::string> &, std::string *, std::string *);
        static const interpreter others[] = {grow_hook_step, report_hook_step, window_hook_step, dialog_hook_step,
                                             text_hook_step};
        std::string why, log;
        int done = -1;
        for (interpreter step : others)
            if ((done = step(w, a, &why, &log)) >= 0)
                break;
        if (!log.empty())
            report("%s", log.c_str());
        if (done == 0) {
            fail(line, why);
        } else if (done < 0) {
            // The chart windows' steps (grxhook.cpp).
            std::vector<const char *> argv;
            for (const std::string &s : a)
                argv.push_back(s.c_str());
            char chart_why[512] = "";
            const int r = grx_hook_step(w, (int)argv.size(), argv.data(), chart_why, sizeof chart_why);
            if (r < 0)
                fail(line, "unknown step");
            else if (r > 0)
                fail(line, chart_why);
        }
    }
    return 0;
}

// A tick is due; a box shown from a step schedules one of its own, and
// the step's own schedule then finds it pending.
bool tick_pending = false;
XtIntervalId tick_timer = nullptr;

void tick(XtPointer, XtIntervalId *)
{
    tick_pending = false;
    tick_timer = nullptr;
    // Never inside a long operation's yield: the step waits until it has
    // returned (plans act inside it instead).
    if (qz_yield_depth > 0) {
        schedule(50);
        return;
    }
    while (hook.next < hook.lines.size()) {
        std::string line = hook.lines[hook.next++];
        unsigned long wait = run_step(line);
        if (wait == ~0ul)
            return;
        // Every step lets the event loop run before the next one.
        schedule(wait > 0 ? wait : 50);
        return;
    }
    report("end of script: %d failures", hook.failures);
}

void schedule(unsigned long ms)
{
    if (tick_pending)
        return;
    tick_pending = true;
    tick_timer = XtAppAddTimeOut(hook.top->app, ms, tick, nullptr);
}

// A system box (a message box without an owner) runs a loop of its own,
// which drops the toolkit's timers: the tick is taken from it here.
LRESULT CALLBACK box_filter(int code, WPARAM wp, LPARAM lp)
{
    const MSG *m = reinterpret_cast<const MSG *>(lp);
    if (code == MSGF_DIALOGBOX && m && m->message == WM_TIMER && m->hwnd == nullptr && tick_timer &&
        m->wParam == tick_timer->timer_id) {
        XtRemoveTimeOut(tick_timer);
        try {
            tick(nullptr, nullptr);
        } catch (...) { // nothing leaves a Win32 callback
            hook.failures++;
            report("FAIL: a step ended by an exception");
        }
        return 1;
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

void on_assert(const char *condition, const char *file, int line)
{
    assertions++;
    report("assertion: %s (%s:%d)", condition, file, line);
}

} // namespace

namespace {
void install_hook_table();
} // namespace

void qz_hook_start(toplevel_data *top)
{
    const char *script = getenv("MSWQZ_TEST_SCRIPT");
    if (script == nullptr || *script == '\0' || hook.active)
        return;
    std::vector<script_step> steps;
    if (script_read(script, &steps) != 0)
        return;
    hook.active = true;
    hook.top = top;
    for (const script_step &step : steps)
        hook.lines.push_back(step.text);
    install_hook_table();
    hook_text_start();
    const char *log = getenv("MSWQZ_TEST_LOG");
    std::string log_name = log && *log ? log : std::string(script) + ".out";
    hook.log = fopen(log_name.c_str(), "w");
    massert_set_hook(on_assert);
    XtSetCommonDialogHook(file_dialog_hook, nullptr);
    SetWindowsHookExA(WH_MSGFILTER, box_filter, nullptr, GetCurrentThreadId());
    // Answers for the boxes shown before the first step can run.
    if (const char *answers = getenv("MSWQZ_TEST_ANSWERS"))
        for (const std::string &word : script_words(answers))
            hook.answers.push_back(answer_code(word));
    schedule(200);
}

int qz_hook_save_bmp(HWND hwnd, const char *path)
{
    return save_bmp(hwnd, path) ? 1 : 0;
}

static int hook_failures(void)
{
    return hook.failures;
}

static int hook_modal(const char *kind, const char *text)
{
    if (!hook.active)
        return 0;
    int answer = 8; // unasked boxes are dismissed, never left waiting
    if (!hook.answers.empty()) {
        answer = hook.answers.front();
        hook.answers.pop_front();
    } else if (std::strcmp(kind, "question") == 0) {
        answer = 4;
    }
    if (answer == 0) {
        // Shown: the script goes on inside the box's wait.
        report("%s shown: %s", kind, text ? text : "");
        schedule(100);
        return 0;
    }
    report("%s answered %d: %s", kind, answer, text ? text : "");
    return answer;
}

static void hook_note(const char *kind, const char *text)
{
    if (!hook.active)
        return;
    hook.notes.push_back(text ? text : "");
    report("%s: %s", kind, text ? text : "");
}

static void hook_dialog(Widget dialog, const char *name)
{
    if (!hook.active || dialog == nullptr)
        return;
    dialogs.push_back({dialog, name});
    XtAddCallback(dialog, XtNdestroyCallback, dialog_gone, nullptr);
    report("dialog %s", name);
}

std::string hook_placement_fault(HWND hwnd, HWND tree_window)
{
    return placement_fault(hwnd, tree_window, nullptr, 0, 0);
}

std::string hook_layout_fault(Widget dialog)
{
    return layout_fault(dialog, {});
}

Widget qz_hook_dialog_named(const char *name)
{
    return dialog_named(name);
}

static void hook_yield(wad *w)
{
    if (!hook.active || hook.plan.empty() || hook.plan_window != w)
        return;
    // "after:N:PLAN" waits N yields before PLAN.
    if (hook.plan.rfind("after:", 0) == 0) {
        size_t colon = hook.plan.find(':', 6);
        long n = std::atol(hook.plan.c_str() + 6);
        if (colon == std::string::npos || n <= 1)
            hook.plan = colon == std::string::npos ? "" : hook.plan.substr(colon + 1);
        else
            hook.plan = "after:" + std::to_string(n - 1) + hook.plan.substr(colon);
        if (n > 1)
            return;
    }
    run_plan(w);
}

// "@look:PATH" shows the system's save dialog itself: a timer of the
// dialog's own loop finds it, checks that its toolbar shows whole inside
// it (a note says how it found it), writes its picture to PATH and
// cancels it.
namespace {

std::string look_path;
HWND look_owner = nullptr; // the tree window that asks for the name
int look_ticks = 0;
// Ticks of 200 ms the dialog may take to show before the look gives up.
constexpr int look_ticks_max = 50;

// The save dialog: a shown dialog of the tree window that asked, holding a
// file name box (a message box of the same owner holds none).
BOOL CALLBACK look_find_dialog(HWND hwnd, LPARAM found)
{
    char cls[32] = "";
    GetClassNameA(hwnd, cls, sizeof cls);
    if (!IsWindowVisible(hwnd) || std::strcmp(cls, "#32770") != 0)
        return TRUE;
    HWND owner = GetWindow(hwnd, GW_OWNER);
    if (look_owner != nullptr && (owner == nullptr || GetAncestor(owner, GA_ROOT) != GetAncestor(look_owner, GA_ROOT)))
        return TRUE;
    if (GetDlgItem(hwnd, cmb13) == nullptr && GetDlgItem(hwnd, edt1) == nullptr)
        return TRUE;
    *reinterpret_cast<HWND *>(found) = hwnd;
    return FALSE;
}

BOOL CALLBACK look_find_toolbars(HWND hwnd, LPARAM found)
{
    char cls[32] = "";
    GetClassNameA(hwnd, cls, sizeof cls);
    if (IsWindowVisible(hwnd) && std::strcmp(cls, "ToolbarWindow32") == 0)
        reinterpret_cast<std::vector<HWND> *>(found)->push_back(hwnd);
    return TRUE;
}

void CALLBACK look_timer(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), look_find_dialog, reinterpret_cast<LPARAM>(&dialog));
    if (dialog == nullptr) {
        if (++look_ticks >= look_ticks_max) {
            KillTimer(nullptr, id);
            fail("answer-file @look:" + look_path, "no save dialog showed");
        }
        return;
    }
    KillTimer(nullptr, id);
    // Every toolbar of the dialog (its places bar too).
    std::vector<HWND> bars;
    EnumChildWindows(dialog, look_find_toolbars, reinterpret_cast<LPARAM>(&bars));
    RECT client;
    GetClientRect(dialog, &client);
    MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT *>(&client), 2);
    bool whole = !bars.empty();
    std::string seen;
    for (HWND bar : bars) {
        RECT strip, last = {0, 0, 0, 0};
        GetWindowRect(bar, &strip);
        const LRESULT buttons = SendMessageA(bar, TB_BUTTONCOUNT, 0, 0);
        if (buttons > 0 && SendMessageA(bar, TB_GETITEMRECT, static_cast<WPARAM>(buttons - 1),
                                        reinterpret_cast<LPARAM>(&last)))
            MapWindowPoints(bar, nullptr, reinterpret_cast<POINT *>(&last), 2);
        whole = whole && buttons > 0 && strip.right <= client.right && last.right <= strip.right;
        seen += " " + std::to_string(buttons) + " buttons, last ends at " + std::to_string(last.right) +
                ", toolbar at " + std::to_string(strip.right) + ";";
    }
    const std::string text = std::string("save dialog toolbar: ") + (whole ? "whole" : "cut") + " (dialog at " +
                             std::to_string(client.right) + ":" + seen + ")";
    hook.notes.push_back(text);
    report("%s", text.c_str());
    if (!look_path.empty() && !save_bmp(dialog, look_path))
        report("save dialog: cannot write %s", look_path.c_str());
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

} // namespace

static char *hook_file_name(const char *pattern)
{
    if (!hook.active)
        return nullptr;
    std::string name;
    if (!hook.file_names.empty()) {
        name = hook.file_names.front();
        hook.file_names.pop_front();
    }
    report("file name for %s: %s", pattern, name.c_str());
    if (name.rfind("@look:", 0) == 0) {
        look_path = name.substr(6);
        wad *w = current();
        look_owner = w != nullptr ? XtWidgetHwnd(w->shell) : nullptr;
        look_ticks = 0;
        SetTimer(nullptr, 0, 200, look_timer);
        return nullptr;
    }
    return strdup(name.c_str());
}

namespace {

void install_hook_table()
{
    static const qz_hook_ops ops = {hook_modal, hook_note, hook_dialog, hook_yield, hook_file_name, hook_failures};
    qz_hook_install(&ops);
}

} // namespace
