// filecmds: File/Open lists the example analyses of the process's language
// whose tree and data files are both found and readable, checks the first
// 1024 bytes of each against the table's CRC-32 and loads the pair, and
// its Other Folder button opens the file box on saved trees; File/
// Export asks for a file in the window's file box (types: the
// export-capable drivers) and writes the current node's records there.
#include "filecmds.h"

#include "dir.h"
#include "examples.h"
#include "filedmz.h"
#include "openfile.h"
#include "fsb.h"
#include "qz_export.h"
#include "qz_inst.h"
#include "wdg.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

const example_entry *table_of(wad *w)
{
    return example_table(w->top ? w->top->language : nullptr);
}

std::string example_path(const char *name, const char *ext)
{
    const std::string rel = std::string("examples/") + name + ext;
    const char *found = path_find_file(rel.c_str());
    return found ? found : rel;
}

bool readable(const std::string &path)
{
    return access(path.c_str(), R_OK) == 0;
}

int open_fill(wad *w, Widget list, intptr_t)
{
    int n = 0;
    for (const example_entry *e = table_of(w); e->name; e++) {
        if (!*e->name || !readable(example_path(e->name, ".qzt")) || !readable(example_path(e->name, ".qzd")))
            continue;
        XmString s = qz_xmstring(e->name);
        XmListAddItem(list, s, 0);
        XmStringFree(s);
        n++;
    }
    return 1;
}

void open_ok_cb(Widget button, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    Widget dialog = button->parent;
    Widget list = select_child(dialog, SELECT_LIST);
    int *positions = nullptr, count = 0;
    std::string name;
    if (list && XmListGetSelectedPos(list, &positions, &count) && count > 0) {
        XmString *items = nullptr;
        XtVaGetValues(list, XmNitems, &items, 0);
        char *text = items ? XmStringGetText(items[positions[0] - 1]) : nullptr;
        name = text ? text : "";
        free(text);
    }
    XtFree(positions);
    if (wad_refuse_busy(w))
        return;
    const example_entry *e = example_find(table_of(w), name.c_str());
    const std::string tree = e ? example_path(e->name, ".qzt") : "", data = e ? example_path(e->name, ".qzd") : "";
    if (e == nullptr || !example_file_ok(tree.c_str(), e->tree_crc) || !example_file_ok(data.c_str(), e->data_crc)) {
        char text[512];
        qz_message_box(w->owner, qz_msg_printf(text, sizeof text, 0x24000006, name.c_str()));
        return;
    }
    if (ui_open_file(w, tree.c_str(), UI_OPEN_TREE | UI_OPEN_REPORT) <= 0)
        return;
    // The examples belong to the installation: they are read only, and
    // saving a changed one asks for a name as for a new tree.
    if (qzi *info = qz_node_info(w->root))
        qz_info_set_open_flags(info, qz_info_open_flags(info) | QZ_OPEN_NOT_WRITABLE);
    XtDestroyWidget(dialog);
}

// A saved tree of any folder: the window's file box over tree files; a
// tree that does not load keeps the box for another choice.
std::map<wad *, fsb_request> open_requests;

int open_tree_chosen(int, const char *path, void *data)
{
    wad *w = static_cast<wad *>(data);
    if (path == nullptr || wad_refuse_busy(w))
        return 1;
    return ui_open_file(w, path, UI_OPEN_TREE | UI_OPEN_REPORT) > 0 ? 1 : 0;
}

void open_other_cb(Widget button, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    if (wad_refuse_busy(w))
        return;
    XtDestroyWidget(button->parent);
    fsb_ask_tree(w, &open_requests[w], open_tree_chosen, 0x290000d0);
}

const select_desc open_desc = {0x29000056, "openFile", 0x29000055, open_ok_cb, 0x29000006, nullptr, open_fill, 0, 0,
                               0x290000cf, open_other_cb};

// The export request of each window (its box keeps a pointer to it).
std::map<wad *, fsb_request> export_requests;

} // namespace

void file_open_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    Widget dialog = select_dialog(&open_desc, w, w->owner);
    if (dialog == nullptr) {
        qz_failure_box(w->owner, 0x29000056);
        return;
    }
    XtPopup(dialog->parent, 0);
}

int file_export_to(int type, const char *path, void *data)
{
    wad *w = static_cast<wad *>(data);
    import_driver *driver = get_driver(type);
    if (driver == nullptr) {
        qz_message_box(w->owner, "get_driver(): eh?");
        return 0;
    }
    char *name = export_file_name(path, type);
    if (name == nullptr) {
        qz_message_box(w->owner, qz_msg(0x24000042));
        return 0;
    }
    struct stat st;
    if (stat(name, &st) == 0) {
        char text[4200];
        int answer = qz_ask(w->owner, qz_msg(0x29000057), qz_msg_printf(text, sizeof text, 0x29000020, name));
        if (answer != 1) {
            free(name);
            return answer == 2 ? 0 : 1; // No: back to the box; Cancel: closed, nothing written
        }
    }
    const int rc = file_export_node(w, &driver->ops, name);
    free(name);
    return rc != 0 ? 1 : 0;
}

int file_export_node(wad *w, const import_ops *ops, const char *file)
{
    if (w->node == nullptr || wad_refuse_busy(w))
        return -1;
    wad_busy_begin(w);
    int rc = qz_tree_export(ops, file, w->node, 1);
    const bool cancelled = w->cancel != 0 || qz_inst_cancelled(w->inst);
    wad_busy_end(w);
    if (rc == 0)
        return 1;
    if (cancelled)
        status_text(w, qz_msg(0x2400001d));
    else
        qz_message_box(w->owner, qz_msg(0x2400001e));
    return 0;
}

void file_export_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    if (w->node == nullptr)
        return;
    fsb_request *req = &export_requests[w];
    *req = fsb_request{file_export_to, nullptr, w, 32, 0};
    Widget box = fsb_create(w, w->owner, 0x29000021, nullptr, nullptr, req, 1);
    if (box == nullptr) {
        char text[512];
        std::snprintf(text, sizeof text, "File selector: %s", std::strerror(qz_errno ? qz_errno : ENOMEM));
        qz_message_box(w->owner, text);
        return;
    }
    fsb_popup(box);
}
