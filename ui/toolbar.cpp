// toolbar: the toolbar of a tree window (drawn buttons that are second
// faces of menu items, bound by the items' widget names and showing the
// items' images) and the status line (message field and the sample and
// level indicators).
#include "mswqz.h"

#include "dir.h"
#include "filedmz.h"
#include "massert.h"
#include "uilogic.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A parsed specification entry with its images.
struct tool_entry {
    // Widget name of the menu item that the button stands for; toolbar_create looks it up in the
    // menus of each window.
    std::string item;
    // The second image is for the insensitive state. Either may be null, but not both in a listed
    // entry. Copies of an entry share the handles, and only toolbar_free_lists frees them.
    Pixmap pixmap = nullptr, pixmap_off = nullptr;
    int width = 0, height = 0, width_off = 0, height_off = 0;
    bool left = true;
};
typedef std::vector<tool_entry> tool_list;

struct toolbar_rec {
    // Largest image width and height among the buttons placed so far. They only grow, and every
    // button is sized for them, so all buttons are equally large.
    int image_width = 0, image_height = 0;
    int margin_x = 2, margin_y = 2;
    // Buttons in the order they were placed, from the form's edge inwards. The last one is what
    // the next button on that side attaches to.
    std::vector<Widget> left, right;
};

// Both bits are set on arm and cleared on disarm together; either one shifts the image, while
// PRESSED alone selects the sunken frame.
enum { PRESSED = 1, ARMED = 2 };

bool file_exists(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// The image file: "pixmaps/<name>" on the search list, else the bare name.
std::string image_path(const std::string &name)
{
    std::string rel = "pixmaps/" + name;
    // The result must also be a regular file, so a directory found under that name falls through
    // to the bare name.
    const char *found = path_find_file(rel.c_str());
    if (found && file_exists(found))
        return found;
    if (file_exists(name.c_str()))
        return name;
    return "";
}

// False when no file is found or it cannot be read. The size is written only on success, so a
// missing image keeps the zeros of tool_entry.
bool read_image(Display *display, Pixel background, const std::string &name, Pixmap *pixmap, int *width,
                int *height)
{
    std::string path = image_path(name);
    if (path.empty())
        return false;
    XtXpmAttributes attrs = {background, 0, 0};
    Pixmap shape = nullptr;
    if (XpmReadFileToPixmap(display, XDefaultRootWindow(display), path.c_str(), pixmap, &shape, &attrs) !=
            XpmSuccess ||
        *pixmap == nullptr)
        return false;
    *width = static_cast<int>(attrs.width);
    *height = static_cast<int>(attrs.height);
    return true;
}

// Turns the specification text into entries with loaded images. Null means only that the list
// could not be allocated; a specification without usable images gives an empty list.
tool_list *toolbar_parse(toplevel_data *top, Pixel background, const char *spec)
{
    tool_list *list = new (std::nothrow) tool_list;
    if (list == nullptr)
        return nullptr;
    for (const ui_tool_line &line : ui_toolbar_lines(spec)) {
        tool_entry e;
        e.item = line.item;
        e.left = line.left;
        bool on = read_image(top->display, background, line.pixmap, &e.pixmap, &e.width, &e.height);
        bool off = read_image(top->display, background, line.pixmap_off, &e.pixmap_off, &e.width_off, &e.height_off);
        // One readable image is enough, since draw_button uses it for both states. An entry with
        // neither is dropped and gets no button.
        if (on || off)
            list->push_back(e);
    }
    return list;
}

// Width of the border around a button's inside, the shadow plus the highlight, or 2 when the
// widget has no primitive part. Drawing and sizing both use it, so they agree on where the image
// goes.
int shadow_of(Widget b)
{
    XmPrimitivePart *p = XmPrimitivePartOf(b);
    return p ? p->shadow_thickness + p->highlight_thickness : 2;
}

// Null until toolbar_create has stored the record as user data, which callers check for.
toolbar_rec *record_of(Widget toolbar)
{
    XtPointer data = nullptr;
    XtVaGetValues(toolbar, XmNuserData, &data, 0);
    return static_cast<toolbar_rec *>(data);
}

menu_item *item_of_button(Widget b)
{
    XtPointer data = nullptr;
    XtVaGetValues(b, XmNuserData, &data, 0);
    return static_cast<menu_item *>(data);
}

// Per-button flags, kept by button.
struct button_state {
    Widget button;
    int flags;
};
// Shared by the buttons of all toolbars. Entries are added on first use and removed by
// toolbar_destroy_cb.
std::vector<button_state> g_states;

// A button not seen before gets an entry with flags 0. The reference points into the vector, so it
// is good only until an entry is added or erased.
int &flags_of(Widget b)
{
    for (button_state &s : g_states)
        if (s.button == b)
            return s.flags;
    g_states.push_back({b, 0});
    return g_states.back().flags;
}

// Draws the whole button in its present state. Arm and disarm change the stored flags first, while
// an expose leaves them, so a button uncovered while held down is still drawn pressed.
void draw_button(Widget b, int reason, Display *display)
{
    // Without a window there is nothing to draw on; the flags are not touched either.
    if (!b->realized || b->window == nullptr)
        return;
    toolbar_rec *rec = record_of(b->parent);
    menu_item *item = item_of_button(b);
    if (rec == nullptr || item == nullptr)
        return;
    int &flags = flags_of(b);
    if (reason == XmCR_ARM)
        flags |= PRESSED | ARMED;
    else if (reason == XmCR_DISARM)
        flags &= ~(PRESSED | ARMED);
    const bool sensitive = b->sensitive;
    Pixmap image = sensitive ? item->tool_pixmap : item->tool_pixmap_off;
    int iw = sensitive ? item->tool_width : item->tool_width_off;
    int ih = sensitive ? item->tool_height : item->tool_height_off;
    // The image for the present state is missing, so the other one is shown with its own size.
    if (image == nullptr) {
        image = item->tool_pixmap ? item->tool_pixmap : item->tool_pixmap_off;
        iw = item->tool_pixmap ? item->tool_width : item->tool_width_off;
        ih = item->tool_pixmap ? item->tool_height : item->tool_height_off;
    }
    const int inset = shadow_of(b);
    // Clears only the inside of the border. The last argument 0 asks for no expose event, which
    // would otherwise call this function again.
    XClearArea(display, b->window, inset, inset, b->width - 2 * inset, b->height - 2 * inset, 0);
    HDC dc = XGetDrawableDC(b->window);
    if (dc) {
        XmDrawnButtonDrawFrame(b, dc, (flags & PRESSED) != 0);
        XReleaseDrawableDC(b->window, dc);
    }
    if (image == nullptr)
        return;
    const int shift = (flags & (PRESSED | ARMED)) ? 1 : 0;
    // Centres a smaller image in the common image area. With inset 2, margin 2, area width 24 and
    // image width 16, x is 2 + 2 + 0 + 4 = 8, and 9 while pressed.
    int x = inset + rec->margin_x + shift + (rec->image_width - iw) / 2;
    int y = inset + rec->margin_y + shift + (rec->image_height - ih) / 2;
    GC gc = XCreateGC(display, b->window, 0, nullptr);
    XCopyArea(display, image, b->window, gc, 0, 0, iw, ih, x, y);
    XFreeGC(display, gc);
}

// The closure of the three button callbacks must be the wad, as toolbar_create registers it.
Display *display_of(XtPointer closure)
{
    return static_cast<wad *>(closure)->display;
}
void button_expose_cb(Widget b, XtPointer closure, XtPointer) { draw_button(b, XmCR_EXPOSE, display_of(closure)); }
void button_arm_cb(Widget b, XtPointer closure, XtPointer) { draw_button(b, XmCR_ARM, display_of(closure)); }
void button_disarm_cb(Widget b, XtPointer closure, XtPointer) { draw_button(b, XmCR_DISARM, display_of(closure)); }

// The size is the image area plus margin and border on both sides. With inset 2, margin 2 and a 24
// pixel wide area, the button is 2 * (2 + 2) + 24 = 32 wide.
void size_button(Widget b, toolbar_rec *rec)
{
    const int inset = shadow_of(b);
    XtVaSetValues(b, XtNwidth, (XtArgVal)(2 * (inset + rec->margin_x) + rec->image_width), XtNheight,
                  (XtArgVal)(2 * (inset + rec->margin_y) + rec->image_height), 0);
}

// Attaches the button to its side and adapts the common size. The item's tool sizes must be filled
// in before the call. On the right side the first button placed is the outermost.
int place_button(Widget toolbar, toolbar_rec *rec, Widget b, menu_item *item, bool left)
{
    std::vector<Widget> &side = left ? rec->left : rec->right;
    if (left) {
        if (side.empty())
            XtVaSetValues(b, XmNleftAttachment, XmATTACH_FORM, 0);
        else
            XtVaSetValues(b, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, (XtArgVal)side.back(), 0);
    } else {
        if (side.empty())
            XtVaSetValues(b, XmNrightAttachment, XmATTACH_FORM, 0);
        else
            XtVaSetValues(b, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, (XtArgVal)side.back(), 0);
    }
    XtVaSetValues(b, XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, 0);
    // Added after the attachments, which need the previous last button, and before the resizing,
    // whose loops must include the new one.
    side.push_back(b);
    int w = std::max(item->tool_width, item->tool_width_off);
    int h = std::max(item->tool_height, item->tool_height_off);
    // A larger image in either direction enlarges the buttons on both sides. From 16 by 16, an
    // image of 10 by 20 gives 16 by 20, because each direction keeps its maximum.
    if (w > rec->image_width || h > rec->image_height) {
        rec->image_width = std::max(rec->image_width, w);
        rec->image_height = std::max(rec->image_height, h);
        for (Widget other : rec->left)
            size_button(other, rec);
        for (Widget other : rec->right)
            size_button(other, rec);
    } else {
        size_button(b, rec);
    }
    (void)toolbar;
    return 1;
}

// Drops the flags of this toolbar's buttons, so a later widget at the same address does not
// inherit them, and frees the record. The button pointers are only compared, not followed.
void toolbar_destroy_cb(Widget toolbar, XtPointer, XtPointer)
{
    toolbar_rec *rec = record_of(toolbar);
    if (rec) {
        for (Widget b : rec->left)
            for (size_t i = 0; i < g_states.size(); i++)
                if (g_states[i].button == b)
                    g_states.erase(g_states.begin() + static_cast<long>(i--));
        for (Widget b : rec->right)
            for (size_t i = 0; i < g_states.size(); i++)
                if (g_states[i].button == b)
                    g_states.erase(g_states.begin() + static_cast<long>(i--));
    }
    delete rec;
}

} // namespace

// Builds the toolbar unmanaged; toolbar_show puts it on screen. Entries whose item this window's
// menus lack are skipped, so one specification can serve windows with different menus.
Widget toolbar_create(wad *w, Widget form)
{
    toplevel_data *top = w->top;
    Widget toolbar = XtVaCreateWidget("toolbar", xmFormWidgetClass, form, 0);
    if (toolbar == nullptr) {
        qz_errno = 12;
        return nullptr;
    }
    toolbar_rec *rec = new (std::nothrow) toolbar_rec;
    if (rec == nullptr) {
        XtDestroyWidget(toolbar);
        qz_errno = 12;
        return nullptr;
    }
    XtVaSetValues(toolbar, XmNuserData, (XtArgVal)rec, 0);
    // From here on the record is freed with the widget.
    XtAddCallback(toolbar, XtNdestroyCallback, toolbar_destroy_cb, nullptr);
    // The parsed list is kept in the toplevel data, one for colour and one for mono, so the images
    // are read once and shared by later toolbars. They are read with the background of the toolbar
    // that came first.
    void **slot = top->colour_pixmaps ? &top->toolbar_colour : &top->toolbar_mono;
    if (*slot == nullptr)
        *slot = toolbar_parse(top, toolbar->background,
                              top->colour_pixmaps ? top->toolbar_spec_colour : top->toolbar_spec_mono);
    tool_list *list = static_cast<tool_list *>(*slot);
    // The window still works with a toolbar that has no buttons.
    if (list == nullptr)
        return toolbar;
    for (const tool_entry &e : *list) {
        // The menu bar is searched first, so an item found there wins over one of the same name in
        // the popup menu.
        Widget item_widget = menu_find(w->menubar, e.item.c_str());
        if (item_widget == nullptr && w->popup)
            item_widget = menu_find(w->popup, e.item.c_str());
        if (item_widget == nullptr)
            continue;
        XtPointer data = nullptr;
        XtVaGetValues(item_widget, XmNuserData, &data, 0);
        menu_item *item = static_cast<menu_item *>(data);
        if (item == nullptr)
            continue;
        // The button carries the item's name and has the same menu_item as user data, which is
        // where draw_button finds the images.
        Widget b = XtVaCreateWidget(item_widget->name, xmDrawnButtonWidgetClass, toolbar, XmNuserData, (XtArgVal)item,
                                    XmNpushButtonEnabled, (XtArgVal)1, XmNshadowType, (XtArgVal)1, XmNrecomputeSize,
                                    (XtArgVal)1, 0);
        if (b == nullptr)
            continue;
        // The item gets handles that the list still owns. They must be set before place_button,
        // which reads the sizes.
        item->tool_pixmap = e.pixmap;
        item->tool_pixmap_off = e.pixmap_off;
        item->tool_width = e.width;
        item->tool_height = e.height;
        item->tool_width_off = e.width_off;
        item->tool_height_off = e.height_off;
        // Activating the button runs the item's own callback with the wad as closure.
        if (item->callback)
            XtAddCallback(b, XmNactivateCallback, item->callback, w);
        XtAddCallback(b, XmNexposeCallback, button_expose_cb, w);
        XtAddCallback(b, XmNarmCallback, button_arm_cb, w);
        XtAddCallback(b, XmNdisarmCallback, button_disarm_cb, w);
        XtAddCallback(b, XmNhelpCallback, ui_help_cb, w);
        place_button(toolbar, rec, b, item, e.left);
        // Pressing the button then also shows the item's help, in addition to the arm callback
        // that draws it.
        if (item->help)
            XtAddCallback(b, XmNarmCallback, menu_status_help, w);
        XtManageChild(b);
    }
    return toolbar;
}

// Menu items still hold the handles freed here, so no toolbar may be drawn afterwards. The slots
// are set to null, so a second call does nothing and a later toolbar_create reads the images anew.
void toolbar_free_lists(toplevel_data *top)
{
    for (void **slot : {&top->toolbar_colour, &top->toolbar_mono}) {
        tool_list *list = static_cast<tool_list *>(*slot);
        if (list) {
            for (tool_entry &e : *list) {
                if (e.pixmap)
                    XFreePixmap(top->display, e.pixmap);
                if (e.pixmap_off)
                    XFreePixmap(top->display, e.pixmap_off);
            }
            delete list;
        }
        *slot = nullptr;
    }
}

void toolbar_show(wad *w)
{
    // The caller sets the flag before calling; this function only brings the widgets into line
    // with it.
    MASSERT(w->show_toolbar);
    XtVaSetValues(w->main_area, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, (XtArgVal)w->toolbar, 0);
    XtManageChild(w->toolbar);
    // Taking the main area out and managing it again after the attachment changed makes the form
    // lay it out below its new neighbour.
    XtUnmanageChild(w->main_area);
    XtManageChild(w->main_area);
    XtManageChild(w->draw_area);
}

void toolbar_hide(wad *w)
{
    MASSERT(!w->show_toolbar);
    // Moved to the menu bar before the toolbar is unmanaged, so the main area does not hang on a
    // widget that is no longer shown.
    XtVaSetValues(w->main_area, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, (XtArgVal)w->menubar, 0);
    XtUnmanageChild(w->toolbar);
    XtUnmanageChild(w->main_area);
    XtManageChild(w->main_area);
    XtManageChild(w->draw_area);
}

// ---------------------------------------------------------------------------
// Status line

namespace {

// Returns the frame unmanaged with its label managed inside, so managing the frame alone shows or
// hides the field. If the label fails, the frame is left to the caller, who destroys the whole
// line.
Widget frame_field(Widget form, const char *frame_name, const char *label_name)
{
    Widget frame = XtVaCreateWidget(frame_name, xmFrameWidgetClass, form, XmNshadowType, (XtArgVal)2,
                                    XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, 0);
    if (frame == nullptr)
        return nullptr;
    XmString blank = qz_xmstring(" ");
    Widget label = XtVaCreateManagedWidget(label_name, xmLabelWidgetClass, frame, XmNlabelString, (XtArgVal)blank,
                                           XmNalignment, (XtArgVal)XmALIGNMENT_BEGINNING, 0);
    XmStringFree(blank);
    return label ? frame : nullptr;
}

// Looks at direct children only and takes the first exact match. A null parent gives null, so
// lookups can be nested without a check in between.
Widget child_named(Widget parent, const char *name)
{
    if (parent == nullptr)
        return nullptr;
    for (Widget c = parent->first_child; c; c = c->next_sibling)
        if (std::strcmp(c->name, name) == 0)
            return c;
    return nullptr;
}

void set_label(Widget label, const char *text)
{
    XmString s = qz_xmstring(text);
    XtVaSetValues(label, XmNlabelString, (XtArgVal)s, 0);
    XmStringFree(s);
}

// Attaches "fr1" between the shown side fields.
void attach_message(Widget line)
{
    // Depends on which side fields are managed at the moment, so it must run after each change of
    // that. A hidden field is passed over and the message reaches to the form's edge.
    Widget fr1 = child_named(line, "fr1"), fr2 = child_named(line, "fr2"), fr3 = child_named(line, "fr3");
    if (fr2 && fr2->managed)
        XtVaSetValues(fr1, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, (XtArgVal)fr2, 0);
    else
        XtVaSetValues(fr1, XmNleftAttachment, XmATTACH_FORM, 0);
    if (fr3 && fr3->managed)
        XtVaSetValues(fr1, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, (XtArgVal)fr3, 0);
    else
        XtVaSetValues(fr1, XmNrightAttachment, XmATTACH_FORM, 0);
}

} // namespace

Widget status_line_create(Widget form)
{
    Widget line = XtVaCreateWidget("status_line", xmFormWidgetClass, form, 0);
    if (line == nullptr) {
        qz_errno = 12;
        return nullptr;
    }
    // The side fields stay unmanaged until status_sample and status_levels show them, so the
    // message takes the full width at first.
    Widget fr2 = frame_field(line, "fr2", "depth");
    Widget fr3 = frame_field(line, "fr3", "partition");
    Widget fr1 = frame_field(line, "fr1", "message");
    if (!fr1 || !fr2 || !fr3) {
        XtDestroyWidget(line);
        qz_errno = 12;
        return nullptr;
    }
    XtVaSetValues(fr2, XmNleftAttachment, XmATTACH_FORM, 0);
    XtVaSetValues(fr3, XmNrightAttachment, XmATTACH_FORM, 0);
    XtManageChild(fr1);
    attach_message(line);
    return line;
}

void wad_tell_left_out(wad *w)
{
    char text[2 * IMPORT_MESSAGE_SIZE];
    // Nothing is shown without a tree or when the call reports no text, so the present status
    // message stays.
    if (w != nullptr && w->root != nullptr && dmz_left_out_text(w->root, text, sizeof text)) {
        for (char *c = text; *c; ++c)
            if (*c == '\n')
                *c = ' '; // one line in the status line
        // Passed as an argument and not as the format, since the text may contain percent signs.
        status_printf(w, "%s", text);
    }
}

// Sets the message field and returns 1, or 0 when the field or its string is missing. A null or
// empty format, or one that yields no text, blanks the field with a single space. Text beyond 1023
// bytes is cut.
int status_printf(wad *w, const char *format, ...)
{
    char text[1024];
    if (format == nullptr || *format == '\0') {
        std::strcpy(text, " ");
    } else {
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(text, sizeof text, format, ap);
        va_end(ap);
        if (text[0] == '\0')
            std::strcpy(text, " ");
    }
    // A newer text than the engine's progress waiting to be shown.
    wad_status_forget_waiting(w);
    Widget fr1 = child_named(w->status_line, "fr1");
    Widget label = child_named(fr1, "message");
    if (label == nullptr)
        return 0;
    XmString s = qz_xmstring(text);
    if (s == nullptr) {
        char box[1100];
        std::snprintf(box, sizeof box, "String: %s", std::strerror(errno));
        qz_message_box(w->owner, box);
        return 0;
    }
    XtVaSetValues(label, XmNlabelString, (XtArgVal)s, 0);
    XmStringFree(s);
    return 1;
}

// Shows the text as it stands, percent signs included; null blanks the field.
int status_text(wad *w, const char *text)
{
    return status_printf(w, "%s", text ? text : "");
}

// -1 hides the field, 0 and other values choose between two messages. The message field is
// attached anew in either case, because it borders on this one.
void status_sample(wad *w, int value)
{
    Widget fr2 = child_named(w->status_line, "fr2");
    if (fr2 == nullptr)
        return;
    if (value == -1) {
        XtUnmanageChild(fr2);
    } else {
        char text[256];
        std::snprintf(text, sizeof text, "%s: %s", qz_msg(0x29000059), qz_msg(value ? 0x29000041 : 0x2900008e));
        set_label(child_named(fr2, "depth"), text);
        XtManageChild(fr2);
    }
    attach_message(w->status_line);
}

void status_levels(wad *w, int value)
{
    Widget fr3 = child_named(w->status_line, "fr3");
    if (fr3 == nullptr)
        return;
    if (value == -1) {
        XtUnmanageChild(fr3);
    } else {
        char text[256];
        // The number takes at least two places: 7 is shown as " 7" and 12 as "12".
        std::snprintf(text, sizeof text, "%s: %2d", qz_msg(0x2900000e), value);
        set_label(child_named(fr3, "partition"), text);
        XtManageChild(fr3);
    }
    attach_message(w->status_line);
}

void status_line_show(wad *w)
{
    MASSERT(w->show_statusbar);
    // The attachment is set before the line is managed, so the main area already ends above it
    // when it appears.
    XtVaSetValues(w->main_area, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, (XtArgVal)w->status_line, 0);
    XtManageChild(w->status_line);
}

void status_line_hide(wad *w)
{
    MASSERT(!w->show_statusbar);
    // The main area gets the form's bottom edge back before the line disappears.
    XtVaSetValues(w->main_area, XmNbottomAttachment, XmATTACH_FORM, 0);
    XtUnmanageChild(w->status_line);
}
