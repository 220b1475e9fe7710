// fsb: the file selection box of the tree-analysis program. One box per
// owner widget, named "fsb_" + the owner's name, reused for every request
// of that owner; at most 10 boxes exist (the least recently used one goes
// when an eleventh is needed). The box shows the import drivers of a
// capability mask as file types, or one pattern; its OK resolves the path
// (relative names against the box's folder, folders refused) and calls the
// request's completion routine, showing the box again when that refuses.
// file_request is the modal use: it waits until the box has answered, or
// until the box went away with its owner, which counts as a cancel.
#include "fsb.h"

#include "filedmz.h"
#include "gutil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The returned name is allocated from the process heap, so unix_path releases it with HeapFree and
// not with free.
extern "C" char *CDECL wine_get_unix_file_name(LPCWSTR dos);

namespace {

// What a waiting file_request learns.
struct fsb_wait {
    // Ends the loop in file_request. It is set by an answer, by a cancel and by end_wait.
    int done;
    // Set when the box went away. It outranks an answer already stored: file_request then frees
    // path and returns null.
    int gone;
    char *path;
    int type;
};

struct fsb_box {
    wad *closure;
    Widget owner;
    Widget box;
    // Borrowed from the caller of fsb_create and read again on OK and Cancel, so it must live as
    // long as the box can still answer. file_request clears it before its stack copy ends.
    fsb_request *request;
    std::vector<int> type_ids; // driver ids of the listed types (position + 1 = filter index)
    int chosen_type;
    fsb_wait *wait; // the file_request waiting on this box, if any
    // Nonzero while a repop_cb timer is queued, so that several refusals in a row queue only one.
    int repop_pending;
};

const size_t max_boxes = 10;
std::vector<fsb_box *> boxes; // most recently used first

fsb_box *box_of_owner(Widget owner)
{
    for (fsb_box *b : boxes)
        if (b->owner == owner)
            return b;
    return nullptr;
}

// Compares addresses without following rec, so it may be handed a pointer whose record was
// deleted. Callbacks and timers that hold a raw rec must call it before they read any field.
bool alive(fsb_box *rec)
{
    for (fsb_box *b : boxes)
        if (b == rec)
            return true;
    return false;
}

// Xt destroys widgets in two phases, so a record can still be listed while its box is going. Such
// a box must not be popped up or have resources set.
bool being_destroyed(Widget w)
{
    return gu_widget_going(w) != 0;
}

// Keeps boxes in order of use: make_box takes its victim from the back, so a box must move to the
// front whenever a request uses it.
void touch(fsb_box *rec)
{
    for (size_t i = 0; i < boxes.size(); i++)
        if (boxes[i] == rec) {
            boxes.erase(boxes.begin() + static_cast<long>(i));
            break;
        }
    boxes.insert(boxes.begin(), rec);
}

void free_types(fsb_box *rec)
{
    rec->type_ids.clear();
    if (rec->box && !being_destroyed(rec->box))
        XtVaSetValues(rec->box, XmNfilterItems, (XtArgVal)0, XmNfilterItemCount, (XtArgVal)0, 0);
}

// Null gives an empty string. The text copy is freed here, but s stays with the caller: ok_cb
// frees the XmNdirectory value itself and leaves the callback's value alone.
std::string xm_text(XmString s)
{
    char *t = s ? XmStringGetText(s) : nullptr;
    std::string r = t ? t : "";
    free(t);
    return r;
}

// A path the engine can open: Win32 names (drive letter) become Unix
// names; others stay as they are.
std::string unix_path(const std::string &path)
{
    if (path.size() < 2 || path[1] != ':')
        return path;
    WCHAR wide[MAX_PATH];
    // A result of 0 means the name did not convert, for instance because it does not fit in
    // MAX_PATH characters; the path is then returned unchanged.
    if (MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH) == 0)
        return path;
    char *name = wine_get_unix_file_name(wide);
    if (name == nullptr)
        return path;
    std::string r = name;
    HeapFree(GetProcessHeap(), 0, name);
    return r;
}

// Skips a drive prefix before looking for a separator: "C:\x.qzt" is tested at index 2 and is
// absolute, "x.qzt" is tested at index 0 and is relative. An empty name counts as relative.
bool is_relative(const std::string &path)
{
    size_t i = path.size() >= 2 && path[1] == ':' ? 2 : 0;
    return i >= path.size() || (path[i] != '/' && path[i] != '\\');
}

void repop_cb(XtPointer closure, XtIntervalId *)
{
    fsb_box *rec = static_cast<fsb_box *>(closure);
    // The timer is not removed when a box is destroyed, so the record may be gone by the time this
    // runs.
    if (!alive(rec))
        return;
    rec->repop_pending = 0;
    if (being_destroyed(rec->box))
        return;
    fsb_popup(rec->box);
}

// Shows the box again once the current answer has been handled.
void show_again(fsb_box *rec)
{
    if (rec->repop_pending || qz_top == nullptr)
        return;
    rec->repop_pending = 1;
    // A timeout of 0 runs from the event loop, after the callback that asked for it has returned,
    // so the popup does not happen inside the box's own OK handling.
    XtAppAddTimeOut(qz_top->app, 0, repop_cb, rec);
}

// Turns the OK into an absolute Unix path and a driver id and hands both to the request's
// completion routine. A zero return from that routine means refused and brings the box back;
// nonzero leaves it closed.
void ok_cb(Widget, XtPointer closure, XtPointer call)
{
    fsb_box *rec = static_cast<fsb_box *>(closure);
    if (!alive(rec) || being_destroyed(rec->box))
        return;
    fsb_request *req = rec->request;
    if (req == nullptr || req->complete == nullptr) {
        XtPopdown(rec->box->parent);
        return;
    }
    const XmFileSelectionBoxCallbackStruct *cbs = static_cast<const XmFileSelectionBoxCallbackStruct *>(call);
    std::string selection = cbs ? xm_text(cbs->value) : "";
    // The chosen type (the filter the user left chosen).
    int index = 0;
    // XmNfilterDefault counts from 1: with three types listed, a value of 2 picks type_ids[1]. An
    // index outside the list falls back to the first type, and with no types listed chosen_type
    // stays as it was.
    XtVaGetValues(rec->box, XmNfilterDefault, &index, 0);
    if (index >= 1 && static_cast<size_t>(index) <= rec->type_ids.size())
        rec->chosen_type = rec->type_ids[static_cast<size_t>(index) - 1];
    else if (!rec->type_ids.empty())
        rec->chosen_type = rec->type_ids[0];
    if (is_relative(selection)) {
        XmString dir = nullptr;
        XtVaGetValues(rec->box, XmNdirectory, &dir, 0);
        std::string folder = xm_text(dir);
        XmStringFree(dir);
        // Trailing separators go so that the join adds just one: "/data/" and "a.qzt" become
        // "/data/a.qzt".
        while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
            folder.pop_back();
        // A box that never chose a folder stands in the working folder.
        char cwd[4096];
        if (folder.empty() && getcwd(cwd, sizeof cwd))
            folder = cwd;
        char joined[4096];
        std::snprintf(joined, sizeof joined, "%s/%s", folder.c_str(), selection.c_str());
        selection = joined;
    }
    std::string path = unix_path(selection);
    struct stat st;
    // A name that does not exist passes, because a save needs new names; whether to overwrite is
    // left to the completion routine. An empty name joined to its folder gives "/data/", which is
    // refused here as a folder. The request stays unanswered, so a waiting file_request keeps
    // waiting.
    if (path.empty() || (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        char text[4200];
        qz_message_box(rec->owner, qz_msg_printf(text, sizeof text, 0x24000054, path.c_str()));
        show_again(rec);
        return;
    }
    XtPopdown(rec->box->parent);
    // While this is set cancel_cb does nothing, so a request whose completion is running is not
    // cancelled as well.
    req->in_progress = 1;
    int type = rec->chosen_type;
    int closed = req->complete(type, path.c_str(), req->data);
    // The completion routine may run dialogs or destroy the window, and the record with it, so rec
    // is checked again before it is used.
    if (!alive(rec))
        return;
    req->in_progress = 0;
    if (!closed && !being_destroyed(rec->box))
        show_again(rec);
}

void cancel_cb(Widget, XtPointer closure, XtPointer)
{
    fsb_box *rec = static_cast<fsb_box *>(closure);
    // A box on its way out answers nothing: its destruction ends any wait.
    if (!alive(rec) || being_destroyed(rec->box))
        return;
    fsb_request *req = rec->request;
    if (req && req->in_progress)
        return;
    if (req && req->cancel)
        req->cancel(req->data);
    // The cancel routine is the caller's code and may have removed the box.
    if (!alive(rec))
        return;
    free_types(rec);
    XtPopdown(rec->box->parent);
}

// Releases a waiting file_request without an answer. The pointer is cleared because the fsb_wait
// lives on that function's stack and ends soon after.
void end_wait(fsb_box *rec)
{
    if (rec->wait) {
        rec->wait->done = 1;
        rec->wait->gone = 1;
        rec->wait = nullptr;
    }
}

// The usual end of a record. It leaves the list first, so alive fails from then on, and the wait
// is ended before the memory goes.
void destroy_cb(Widget, XtPointer closure, XtPointer)
{
    fsb_box *rec = static_cast<fsb_box *>(closure);
    for (size_t i = 0; i < boxes.size(); i++)
        if (boxes[i] == rec) {
            boxes.erase(boxes.begin() + static_cast<long>(i));
            break;
        }
    end_wait(rec);
    delete rec;
}

fsb_box *make_box(wad *closure, Widget owner)
{
    // Makes room before the new box is added: at 10 the last one is dropped, leaving 9, and the
    // insert below brings it back to 10. The record is deleted here, so destroy_cb must be removed
    // first or it would delete it a second time. Other callbacks that still hold the pointer are
    // stopped by alive.
    if (boxes.size() >= max_boxes) {
        fsb_box *last = boxes.back();
        boxes.pop_back();
        end_wait(last);
        Widget old = last->box;
        last->box = nullptr;
        XtRemoveCallback(old, XtNdestroyCallback, destroy_cb, last);
        delete last;
        XtDestroyWidget(old->parent ? old->parent : old);
    }
    std::string name = std::string("fsb_") + (owner->name ? owner->name : "");
    XmString ok = qz_xmstring(qz_msg(0x29000055)), cancel = qz_xmstring(qz_msg(0x29000006));
    XmString apply = qz_xmstring(qz_msg(0x2900002a)), help = qz_xmstring(qz_msg(0x2900002f));
    XmString files = qz_xmstring(qz_msg(0x29000027)), sel = qz_xmstring(qz_msg(0x2900007e));
    XmString dirs = qz_xmstring(qz_msg(0x2900000f));
    Arg args[] = {{XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL},
                  {XmNokLabelString, reinterpret_cast<XtArgVal>(ok)},
                  {XmNcancelLabelString, reinterpret_cast<XtArgVal>(cancel)},
                  {XmNfilterLabelString, reinterpret_cast<XtArgVal>(apply)},
                  {XmNapplyLabelString, reinterpret_cast<XtArgVal>(apply)},
                  {XmNhelpLabelString, reinterpret_cast<XtArgVal>(help)},
                  {XmNfileListLabelString, reinterpret_cast<XtArgVal>(files)},
                  {XmNselectionLabelString, reinterpret_cast<XtArgVal>(sel)},
                  {XmNdirListLabelString, reinterpret_cast<XtArgVal>(dirs)},
                  {XmNdeleteResponse, XmDESTROY}};
    Widget box = XmCreateFileSelectionDialog(owner, name.c_str(), args, XtNumber(args));
    for (XmString s : {ok, cancel, apply, help, files, sel, dirs})
        XmStringFree(s);
    if (box == nullptr)
        return nullptr;
    // No callback is attached yet, so on failure the widget can be destroyed without a record.
    fsb_box *rec = new (std::nothrow) fsb_box{};
    if (rec == nullptr) {
        XtDestroyWidget(box->parent ? box->parent : box);
        return nullptr;
    }
    rec->closure = closure;
    rec->owner = owner;
    rec->box = box;
    XtAddCallback(box, XmNokCallback, ok_cb, rec);
    XtAddCallback(box, XmNcancelCallback, cancel_cb, rec);
    XtAddCallback(box, XmNhelpCallback, ui_help_cb, closure);
    XtAddCallback(box, XtNdestroyCallback, destroy_cb, rec);
    boxes.insert(boxes.begin(), rec);
    return rec;
}

// --- file_request -------------------------------------------------------------

int request_complete(int type, const char *path, void *data)
{
    fsb_wait *wait = static_cast<fsb_wait *>(data);
    free(wait->path);
    wait->path = strdup(path);
    wait->type = type;
    wait->done = 1;
    return 1;
}

// Leaves path null, which is how file_request reports a cancel.
void request_cancel(void *data)
{
    static_cast<fsb_wait *>(data)->done = 1;
}

} // namespace

// Finds or makes the owner's box and loads it with the new request; nothing from the previous
// request's type list is kept. It returns null with qz_errno set on failure. The widget still
// belongs to this code, and the caller shows it with fsb_popup.
Widget fsb_create(wad *closure, Widget owner, uint32_t title, const char *pattern, const char *type_name,
                  fsb_request *request, int save)
{
    if (owner == nullptr) {
        // file_export_cb passes qz_errno to strerror, so an errno number belongs here.
        qz_errno = 22;
        return nullptr;
    }
    fsb_box *rec = box_of_owner(owner);
    if (rec == nullptr && (rec = make_box(closure, owner)) == nullptr) {
        qz_errno = 12;
        return nullptr;
    }
    touch(rec);
    rec->closure = closure;
    rec->request = request;
    if (request)
        request->in_progress = 0;
    rec->type_ids.clear();
    rec->chosen_type = 0;
    std::vector<XmString> filters;
    // A nonzero mask lists drivers and ignores pattern and type_name; a zero mask uses those two
    // instead, and the completion routine then gets type 0.
    if (request && request->mask) {
        driver_list *list = list_drivers(request->mask);
        for (int i = 0; list && i < list->count; i++) {
            filters.push_back(qz_xmstring(list->entries[i].name));
            filters.push_back(qz_xmstring(list->entries[i].filter));
            rec->type_ids.push_back(list->entries[i].id);
        }
        XmString first = list && list->count > 0 ? qz_xmstring(list->entries[0].filter) : nullptr;
        XtVaSetValues(rec->box, XmNpattern, (XtArgVal)first, 0);
        XmStringFree(first);
        if (list)
            free_driver_list(list);
        if (!rec->type_ids.empty())
            rec->chosen_type = rec->type_ids[0];
    } else {
        XmString p = pattern ? qz_xmstring(pattern) : nullptr;
        XtVaSetValues(rec->box, XmNpattern, (XtArgVal)p, 0);
        XmStringFree(p);
        if (type_name) {
            filters.push_back(qz_xmstring(type_name));
            filters.push_back(qz_xmstring(pattern ? pattern : "*"));
            rec->type_ids.push_back(0);
        }
    }
    // The items are name and filter pairs, so three drivers give 6 strings and a count of 3.
    // Default 1 matches chosen_type, which starts at type_ids[0]. The strings are freed only after
    // this call has read them.
    XtVaSetValues(rec->box, XmNfilterItems, (XtArgVal)(filters.empty() ? nullptr : filters.data()),
                  XmNfilterItemCount, (XtArgVal)(filters.size() / 2), XmNfilterDefault, (XtArgVal)1, XmNdialogType,
                  (XtArgVal)(save ? 1 : 0), 0);
    for (XmString s : filters)
        XmStringFree(s);
    XtVaSetValues(rec->box->parent, XtNtitle, qz_msg(title), 0);
    XtManageChild(rec->box);
    return rec->box;
}

void fsb_popup(Widget box)
{
    if (box == nullptr || box->parent == nullptr)
        return;
    XtPopup(box->parent, 0);
}

void fsb_ask_tree(wad *w, fsb_request *request, fsb_complete_fn complete, uint32_t title)
{
    *request = fsb_request{complete, nullptr, w, 0, 0};
    Widget box = fsb_create(w, w->owner, title, "*.qzt", qz_msg(0x18000001), request, 0);
    if (box == nullptr) {
        qz_failure_box(w->owner, title);
        return;
    }
    fsb_popup(box);
}

// Blocks by running the event loop until the box answers. Returns a path from strdup that the
// caller must free, or null on cancel, failure or a lost box; type is written only when the box
// was not lost.
char *file_request(wad *closure, Widget owner, uint32_t title, const char *pattern, const char *type_name,
                   unsigned mask, int save, int *type)
{
    fsb_wait wait = {0, 0, nullptr, 0};
    fsb_request request = {request_complete, request_cancel, &wait, mask, 0};
    Widget box = fsb_create(closure, owner, title, pattern, type_name, &request, save);
    if (box == nullptr) {
        qz_message_box(owner, qz_msg(0x24000042));
        return nullptr;
    }
    fsb_box *rec = box_of_owner(owner);
    rec->wait = &wait;
    XtVaSetValues(box, XmNdialogStyle, (XtArgVal)XmDIALOG_FULL_APPLICATION_MODAL, 0);
    fsb_popup(box);
    // The dialog may answer later (shown again after a refused name): wait,
    // and end when the box or its owner is on its way out.
    while (!wait.done) {
        // alive comes first because rec may already be deleted, and only a listed record may be
        // asked for its box.
        if (!alive(rec) || being_destroyed(rec->box)) {
            wait.gone = 1;
            break;
        }
        XtAppProcessEvent(qz_top->app, 0);
    }
    // wait and request are on this stack frame, so the reusable box must let go of them before the
    // return. The request is cleared only if it is still this one, since another fsb_create for
    // the same owner may have replaced it.
    if (alive(rec)) {
        rec->wait = nullptr;
        if (rec->request == &request)
            rec->request = nullptr;
    }
    if (wait.gone) {
        free(wait.path);
        return nullptr;
    }
    if (type)
        *type = wait.type;
    return wait.path;
}

void fsb_destroy_for(Widget owner)
{
    fsb_box *rec = box_of_owner(owner);
    if (rec == nullptr)
        return;
    // Ends the wait at once, since Xt may put off the real destruction, and with it destroy_cb,
    // until the current event has been handled.
    end_wait(rec);
    Widget box = rec->box;
    XtDestroyWidget(box->parent ? box->parent : box);
}

// A box whose destruction is still pending counts until destroy_cb has run; one evicted by
// make_box no longer does.
int fsb_count(void)
{
    return static_cast<int>(boxes.size());
}
