// filecmds: the File menu's Open (the example analyses) and Export (the
// current node's records through an export-capable driver). Windowed code.
#pragma once

#include "mswqz.h"

void file_open_cb(Widget, XtPointer closure, XtPointer);
void file_export_cb(Widget, XtPointer closure, XtPointer);
// The export routine of the file box (type = driver id): nonzero closes
// the box.
int file_export_to(int type, const char *path, void *window);

struct import_ops;
// Writes the current node's records through the operations (grouped
// values) in the busy bracket: 1 written, 0 failed or cancelled (shown),
// -1 nothing done (no tree, or the window is busy).
int file_export_node(wad *w, const import_ops *ops, const char *file);
