// fsb: the tree window's file selection box, one reusable box per owner
// widget (kept in a process-wide most-recently-used list of at most 10),
// set up per request with a completion and a cancel routine; and its
// modal use, file_request, which waits for the chosen path. Windowed code.
#pragma once

#include "mswqz.h"

#include <cstdint>

// Completion: the chosen file type (driver id, 0 without a type list) and
// the path; returns nonzero to close the box, 0 to show it again.
typedef int (*fsb_complete_fn)(int type, const char *path, void *data);
typedef void (*fsb_cancel_fn)(void *data);

struct fsb_request {
    fsb_complete_fn complete;
    fsb_cancel_fn cancel;
    void *data;
    unsigned mask;   // driver capability mask; 0: no type list
    int in_progress; // set while the completion routine runs
};

// Finds or makes the owner's box "fsb_" + owner name, sets it up for the
// request (title message id, pattern, a single type named type_name when
// given and no mask, save or open) and returns it managed; the caller pops
// it up (fsb_popup). NULL with qz_errno set.
Widget fsb_create(wad *closure, Widget owner, uint32_t title, const char *pattern, const char *type_name,
                  fsb_request *request, int save);
// Pops the box up (the dialog runs; its routines are called from here or
// from a later pop-up when a completion asked for the box again).
void fsb_popup(Widget box);
// Asks for a tree file (title, pattern "*.qzt") in the window's box:
// the request takes complete with the window as its data, and the box pops
// up; when it cannot be made the failure box names the title.
void fsb_ask_tree(wad *w, fsb_request *request, fsb_complete_fn complete, uint32_t title);
// Modal use: a copy of the chosen path (free()) and its type, or NULL when
// cancelled or when the owner went away; shows message 0x24000042 when the
// box cannot be made.
char *file_request(wad *closure, Widget owner, uint32_t title, const char *pattern, const char *type_name,
                   unsigned mask, int save, int *type);
// Destroys the owner's box (the owner's window goes away); a file_request
// waiting on it ends as cancelled.
void fsb_destroy_for(Widget owner);
// Boxes that exist now.
int fsb_count(void);
