// help: context help (help_cb, help_open) and the About box. The help
// state is process-wide: whether the topics exist (looked up once), the
// form that help is bound to (the first window that asked) and the one
// viewer of topics shown as text.
#include "mswqz.h"
#include "help.h"
#include "textwin.h"

#include "helpkeys.h"
#include "internat.h"
#include "qz_ctx.h"

#include <shellapi.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// help_open fills this record and show_as_text reuses it. The looked and have_topics pair is set
// once and kept for the life of the process, while the widget pointers are cleared by destroy
// callbacks, so a non-null pointer here means the widget has not yet been reported destroyed.
// last_key and last_topic describe the latest request, even one that showed nothing.
struct help_state {
    int looked = 0;       // the topics were looked for
    int have_topics = 0;  // the contents topic exists
    Widget bound = nullptr; // the form of the first window that asked
    HWND bound_hwnd = nullptr;
    Widget viewer = nullptr; // the text window of topics
    std::string last_key;
    int last_topic = 0;
};
help_state help;

// Runs when the bound form is destroyed. The viewer was created for that form, so its pointer is
// dropped at the same time, and the next help_open binds to whichever window asks then.
void bound_gone_cb(Widget, XtPointer, XtPointer)
{
    help.bound = nullptr;
    help.bound_hwnd = nullptr;
    help.viewer = nullptr;
}

// The user can close the viewer while the bound form lives on; clearing only this pointer makes
// show_as_text create a new viewer next time and keeps the binding.
void viewer_gone_cb(Widget, XtPointer, XtPointer)
{
    help.viewer = nullptr;
}

// A browser runs on this desktop: $BROWSER names one, or the Debian
// alternative x-www-browser exists.
bool browser_available(void)
{
    // A non-empty value is enough here; whether the named program exists is not checked.
    const char *env = getenv("BROWSER");
    if (env && *env)
        return true;
    const char *path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // Walks PATH by its colons: for "/usr/bin:/bin" the first pass takes "/usr/bin" (end 8, next
    // start 9), the second takes "/bin" and finds no further colon. The test is <= because a
    // trailing colon leaves start equal to the size, where substr still gives an empty string;
    // empty entries are skipped.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/x-www-browser").c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

bool open_in_browser(const char *path)
{
    // The desktop's browser through the shell (a path of the Unix side:
    // drive Z: of the prefix).
    std::string dos = "Z:";
    // Turns the Unix path into one on drive Z: by flipping the slashes, so "/a/b.html" becomes
    // "Z:\a\b.html".
    for (const char *p = path; *p; ++p)
        dos += *p == '/' ? '\\' : *p;
    HINSTANCE rc = ShellExecuteA(help.bound_hwnd, "open", dos.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecute reports success with a value above 32; smaller values are error codes, and
    // help_open then falls back to the text viewer.
    return reinterpret_cast<intptr_t>(rc) > 32;
}

// Reads the whole file in binary mode, so line ends arrive unchanged. When the file can't be
// opened, *html is left as it was; an empty file still counts as read.
bool read_topic(const char *path, std::string *html)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    *html = s.str();
    return true;
}

void show_as_text(wad *w, const std::string &html)
{
    std::string text = help_html_text(html);
    // The first line of the converted text serves as the window title. Without a newline, find
    // gives npos and the whole text becomes the title.
    std::string title = text.substr(0, text.find('\n'));
    // The asking window is only the fallback: the loop replaces it with the window whose owner is
    // the bound form, since the viewer may outlive the window that asked this time.
    wad *owner_window = w;
    // The viewer belongs to the bound window.
    for (wad *p = qz_top ? qz_top->windows : nullptr; p; p = p->next)
        if (p->owner == help.bound)
            owner_window = p;
    if (help.viewer == nullptr) {
        help.viewer = text_window_create(owner_window, help.bound, title.c_str());
        if (help.viewer == nullptr)
            return;
        // Without this callback help.viewer would keep pointing at a destroyed widget, and the
        // next topic would be written into it.
        XtAddCallback(help.viewer, XtNdestroyCallback, viewer_gone_cb, nullptr);
        if (Widget t = text_window_text(help.viewer))
            XtVaSetValues(t, XmNeditable, (XtArgVal)0, 0);
    } else {
        // An open viewer is reused: the old topic is removed and the title, which sits on the
        // parent shell, is changed to match the new one.
        text_window_clear(help.viewer);
        if (help.viewer->parent)
            XtVaSetValues(help.viewer->parent, XtNtitle, (XtArgVal)title.c_str(), 0);
    }
    // The topic goes through "%s" so that percent signs in it are not taken as conversions.
    text_printf(help.viewer, "%s", text.c_str());
    text_flush(help.viewer);
    text_window_show(help.viewer);
}

} // namespace

// The closure must be the wad of the window, as about_box passes it. A null closure or widget is
// ignored.
void ui_help_cb(Widget widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    if (w == nullptr || widget == nullptr)
        return;
    // The names of the widgets with help callbacks, innermost first.
    const char *names[64];
    size_t n = 0;
    // Climbs from the widget to the top and collects the names of those that have at least one
    // help callback (2 is XtCallbackHasSome), so plain containers add nothing to the key. The
    // names are borrowed from the widgets, and at most 64 are taken.
    for (Widget p = widget; p && n < 64; p = p->parent)
        if (XtHasCallbacks(p, XmNhelpCallback) == 2)
            names[n++] = p->name;
    char key[HELP_KEY_SIZE];
    help_key_build(names, n, key, sizeof key);
    help_open(w, key);
}

// Binds help if needed, checks that topics exist, maps the key to a topic id, reads its file, then
// tries the browser before the text viewer. Binding comes first because both ways of showing a
// topic use the bound form or its window handle.
void help_open(wad *w, const char *key)
{
    if (help.bound == nullptr && w->owner) {
        help.bound = w->owner;
        help.bound_hwnd = XtWidgetHwnd(w->owner);
        XtAddCallback(w->owner, XtNdestroyCallback, bound_gone_cb, nullptr);
    }
    // The answer is remembered even when the contents topic is missing, so installing the topics
    // later has no effect until the program restarts.
    if (!help.looked) {
        char *contents = internat_find_file(help_topic_file(HELP_TOPIC_CONTENTS).c_str());
        help.have_topics = contents != nullptr;
        help.looked = 1;
        free(contents);
    }
    // Recorded before any early return, so help_last_key also reports a key that led nowhere;
    // last_topic stays 0 until the key is matched.
    help.last_key = key ? key : "";
    help.last_topic = 0;
    if (!help.have_topics) {
        qz_message_box(w->owner, "Error opening help file qz.hlp");
        return;
    }
    int id = help_topic_of(key);
    if (id == 0)
        return;
    help.last_topic = id;
    qz_hook_note("help", (std::string(key) + " -> " + std::to_string(id)).c_str());
    char *path = internat_find_file(help_topic_file(id).c_str());
    std::string html;
    bool ok = path && read_topic(path, &html);
    // The file is read before this test, so an unreadable topic never reaches the browser. With a
    // hook installed the browser is skipped and the topic goes to the text viewer; the same
    // happens when the launch fails.
    if (ok && !qz_hook_active() && browser_available() && open_in_browser(path)) {
        free(path);
        return;
    }
    // The path is no longer needed, as the text is already in html; free accepts the null of a
    // topic that was not found.
    free(path);
    if (!ok) {
        qz_message_box(w->owner, "Error opening help file qz.hlp");
        return;
    }
    show_as_text(w, html);
}

const char *help_last_key(void)
{
    // The pointer refers to the stored string and is good only until the next help_open replaces
    // it.
    return help.last_key.c_str();
}

int help_last_topic(void)
{
    return help.last_topic;
}

Widget help_viewer(void)
{
    return help.viewer;
}

Widget help_bound_form(void)
{
    // Null before the first request and again after the bound form is destroyed.
    return help.bound;
}

// ---------------------------------------------------------------------------
// About box

namespace {

// The About picture: a small decision tree.
const char *about_xpm[] = {
    "48 32 4 1",
    "  c None",
    ". c #1F3A68",
    "+ c #3C8D40",
    "o c #C8442F",
    "                                                ",
    "                 ..............                 ",
    "                 .++++++++++++.                 ",
    "                 .++++++++++++.                 ",
    "                 .++++++++++++.                 ",
    "                 ..............                 ",
    "                       ..                       ",
    "                       ..                       ",
    "          ............................          ",
    "          ..                        ..          ",
    "          ..                        ..          ",
    "    ............                ............    ",
    "    .++++++++++.                .oooooooooo.    ",
    "    .++++++++++.                .oooooooooo.    ",
    "    ............                ............    ",
    "          ..                                    ",
    "          ..                                    ",
    "     ............                               ",
    "     ..        ..                               ",
    "     ..        ..                               ",
    " .........  .........                           ",
    " .+++++++.  .ooooooo.                           ",
    " .+++++++.  .ooooooo.                           ",
    " .........  .........                           ",
    "                                                ",
    "                                                ",
    "                                                ",
    "                                                ",
    "                                                ",
    "                                                ",
    "                                                ",
    "                                                ",
};

// Climbs from the button to the widget whose parent is the dialog shell and destroys that shell,
// taking the box with it. This sets off about_gone_cb and pixmap_gone_cb.
void about_ok_cb(Widget widget, XtPointer, XtPointer)
{
    for (Widget p = widget; p; p = p->parent)
        if (p->parent && XtIsSubclass(p->parent, xmDialogShellWidgetClass)) {
            XtDestroyWidget(p->parent);
            return;
        }
}

// Clears the window's pointer so that the next about_box builds a new box instead of managing a
// destroyed one.
void about_gone_cb(Widget, XtPointer closure, XtPointer)
{
    static_cast<wad *>(closure)->about = nullptr;
}

// The picture belongs to its label and is released with it. The display is taken from qz_top, so
// nothing is freed once that is gone.
void pixmap_gone_cb(Widget, XtPointer closure, XtPointer)
{
    if (qz_top)
        XFreePixmap(qz_top->display, static_cast<Pixmap>(closure));
}

// Adds a centred label across the full width of the form. A null above attaches it to the top edge
// of the form, so callers chaining labels must test for a failed widget themselves.
Widget label_below(Widget form, const char *name, const char *text, Widget above)
{
    XmString s = qz_xmstring(text);
    Widget l = XtVaCreateManagedWidget(name, xmLabelWidgetClass, form, XmNlabelString, (XtArgVal)s, XmNalignment,
                                       (XtArgVal)XmALIGNMENT_CENTER, XmNleftAttachment, XmATTACH_FORM,
                                       XmNrightAttachment, XmATTACH_FORM, XmNtopAttachment,
                                       above ? XmATTACH_WIDGET : XmATTACH_FORM, XmNtopWidget, (XtArgVal)above, 0);
    // The label widget keeps its own copy of the string, so this one can go at once.
    XmStringFree(s);
    return l;
}

Widget separator_below(Widget form, const char *name, Widget above)
{
    return XtVaCreateManagedWidget(name, xmSeparatorWidgetClass, form, XmNleftAttachment, XmATTACH_FORM,
                                   XmNrightAttachment, XmATTACH_FORM, XmNtopAttachment, XmATTACH_WIDGET,
                                   XmNtopWidget, (XtArgVal)above, 0);
}

} // namespace

// Builds the box from top to bottom, each row attached to the one before, and stores it in
// w->about only when complete. Returns null with qz_errno set to 12 when the dialog or its OK
// button can't be made.
Widget about_box(wad *w, Widget parent)
{
    if (w->about) {
        XtManageChild(w->about);
        return w->about;
    }
    XmString title = qz_xmstring(qz_msg(0x03000001));
    Arg args[] = {{XmNdialogTitle, reinterpret_cast<XtArgVal>(title)},
                  {XmNdialogStyle, 1},
                  {XmNautoUnmanage, 1},
                  {XmNresizePolicy, 0},
                  {XmNfractionBase, 5},
                  {XmNhorizontalSpacing, 10},
                  {XmNverticalSpacing, 10},
                  {XmNdeleteResponse, XmDESTROY}};
    Widget box = XmCreateFormDialog(parent, "help/about", args, XtNumber(args));
    XmStringFree(title);
    if (box == nullptr) {
        qz_errno = 12;
        return nullptr;
    }
    XtAddCallback(box, XmNhelpCallback, ui_help_cb, w);
    Widget above = nullptr;
    Pixmap picture = nullptr, shape = nullptr;
    XtXpmAttributes attrs = {box->background, 0, 0};
    if (XpmCreatePixmapFromData(w->display, XDefaultRootWindow(w->display), const_cast<char **>(about_xpm), &picture,
                                &shape, &attrs) == XpmSuccess) {
        // Only the picture is shown; the mask is not used and is released here.
        if (shape)
            XFreePixmap(w->display, shape);
        Widget frame = XtVaCreateManagedWidget("frame", xmFrameWidgetClass, box, XmNtopAttachment, XmATTACH_FORM,
                                               XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                               XmNmarginWidth, (XtArgVal)0, XmNmarginHeight, (XtArgVal)0,
                                               XmNshadowType, (XtArgVal)0, 0);
        Widget pix = frame ? XtVaCreateManagedWidget("pix", xmLabelWidgetClass, frame, XmNlabelType,
                                                     (XtArgVal)XmPIXMAP, XmNlabelPixmap, (XtArgVal)picture, 0)
                           : nullptr;
        // Ownership of the picture passes to the label through its destroy callback; with no label
        // it is freed on the spot.
        if (pix)
            XtAddCallback(pix, XtNdestroyCallback, pixmap_gone_cb, picture);
        else
            XFreePixmap(w->display, picture);
        above = frame;
    }
    char text[512];
    std::snprintf(text, sizeof text, "%s %s%s", qz_msg(0x03000004), qz_msg(0x0300000d), "4.4");
    // Here above may still be null, when the picture could not be made; the label then starts at
    // the top of the form.
    above = label_below(box, "about-qz", text, above);
    // From here on a null above means that a row failed, and every later row is skipped. The
    // failure carries through to the OK button, so the single check there covers the whole chain.
    for (uint32_t id : {0x03000002u, 0x03000007u, 0x03000006u})
        above = above ? label_below(box, qz_msg(id), qz_msg(id), above) : nullptr;
    above = above ? separator_below(box, "topsep", above) : nullptr;
    std::snprintf(text, sizeof text, "%s%s", qz_msg(0x0300000a), "MS-Windows 32s/NT/95 (i386)");
    above = above ? label_below(box, "system", text, above) : nullptr;
    const int threads = w->top ? w->top->thread_count : 0;
    // Zero threads gives one plain label; otherwise a heading and a second row follow, where -1 is
    // shown as a catalogue text and other values as a number.
    if (threads != 0) {
        above = above ? label_below(box, "thread", qz_msg(0x03000005), above) : nullptr;
        char count[64];
        if (threads == -1)
            std::snprintf(count, sizeof count, "%s", qz_msg(0x0300000c));
        else
            std::snprintf(count, sizeof count, "%d", threads);
        // The catalogue text is itself the format, so its conversions must match a string followed
        // by qz_default_partitions.
        std::snprintf(text, sizeof text, qz_msg(0x0300000b), count, qz_default_partitions);
        above = above ? label_below(box, "thrdinfo", text, above) : nullptr;
    } else {
        above = above ? label_below(box, "thread", qz_msg(0x03000009), above) : nullptr;
    }
    std::snprintf(text, sizeof text, qz_msg(0x03000003), "1998/09/25 00:54", 57);
    above = above ? label_below(box, "date", text, above) : nullptr;
    Widget sep = above ? separator_below(box, "sep", above) : nullptr;
    XmString ok_label = qz_xmstring(qz_msg(0x29000055));
    // With a fraction base of 5, positions 2 and 3 place the button in the middle fifth of the
    // box, from 40% to 60% of its width.
    Widget ok = sep ? XtVaCreateManagedWidget("OK", xmPushButtonWidgetClass, box, XmNlabelString, (XtArgVal)ok_label,
                                              XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, (XtArgVal)sep,
                                              XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, (XtArgVal)2,
                                              XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition, (XtArgVal)3,
                                              XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, (XtArgVal)10, 0)
                    : nullptr;
    XmStringFree(ok_label);
    if (ok == nullptr) {
        // Destroys the shell as well, so no empty dialog stays behind. about_gone_cb is not
        // registered yet, and w->about was never set.
        XtDestroyWidget(box->parent ? box->parent : box);
        qz_errno = 12;
        return nullptr;
    }
    XtAddCallback(ok, XmNactivateCallback, about_ok_cb, nullptr);
    XtVaSetValues(box, XmNdefaultButton, (XtArgVal)ok, 0);
    XtAddCallback(box, XtNdestroyCallback, about_gone_cb, w);
    w->about = box;
    XtManageChild(box);
    // The shell takes the size the box's layout found.
    Widget shell = box->parent;
    // One dimension that is too small is enough to set both: a shell of 100 x 300 around a box of
    // 200 x 250 becomes 200 x 250.
    if (shell && (shell->width < box->width || shell->height < box->height))
        XtResizeWidget(shell, static_cast<Dimension>(box->width), static_cast<Dimension>(box->height),
                       shell->border_width);
    qz_hook_dialog(box, "help/about");
    return box;
}

// Opens the box over the window's own form; on failure it shows the box's title with 12, the same
// code about_box leaves in qz_errno.
void help_about_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    if (about_box(w, w->owner) == nullptr) {
        char text[256];
        std::snprintf(text, sizeof text, "%s: %d", qz_msg(0x03000001), 12);
        qz_message_box(w->owner, text);
    }
}
