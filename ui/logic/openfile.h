// openfile: bringing data into a tree window: the one open routine that the
// command line, File/Open and the test scripts share (a native data/tree
// file pair, else automatic detection, else the importing file driver its
// extension names), and the whole import of an opened source into the
// window (a temporary data file and a one-node tree). The window is reached
// through the import layer's table of tree-window operations
// (dmz_set_window_ops); this file holds no window code of its own.
#pragma once

#include "filedmz.h"

// What the description editor and ui_open_file hand to import_into_window.
struct import_request {
    const import_ops *ops;  // the driver's slots
    void *handle;           // its source handle (the engine closes it)
    wad *window;
    iff_desc *description;  // may be NULL; owned, freed by import_into_window
    const char *name;       // the source's file name, or NULL (borrowed)
    char message[IMPORT_MESSAGE_SIZE];
};
// A new zeroed request, or NULL.
import_request *import_request_create(void);

// Imports the request's source into a new temporary data file and a
// one-node tree shown in its window; 1 or 0. Always frees the request's
// description (the request itself stays with the caller). When the engine
// refuses the import (not a cancel), the request's message says why,
// naming the source ("... has no records" for a source without records),
// and the instance's errors are cleared.
int import_into_window(import_request *request);
// Loads a native data/tree file pair into the window; 1 or 0. With report
// set an engine failure is shown.
int load_tree_file(wad *window, const char *name, int report);

// The ways ui_open_file tries, in this order.
enum {
    UI_OPEN_TREE = 1,      // a native data/tree file pair
    UI_OPEN_REPORT = 2,    // with UI_OPEN_TREE: show the engine's failure
    UI_OPEN_DETECT = 4,    // automatic detection
    UI_OPEN_EXTENSION = 8, // a ".csv" file as delimited text with the field
                           // names in its first row, a file with the extension
                           // of another importing file driver that File/Import
                           // lists (".sav", ".xls", ...) through that driver
    // A file named on the command line or by a script's import step.
    UI_OPEN_ARGUMENT = UI_OPEN_TREE | UI_OPEN_DETECT | UI_OPEN_EXTENSION,
};
// Opens path (one leading and one trailing double quote dropped) in the
// window the ways `how` names. Positive opened, 0 not opened, -1 not opened
// and why shown: the driver's own words, or when the command line's ways
// (detection and extension) all fail the reason detection found ("Cannot
// open <path>: <reason>"), as File/Import says it for the same file.
int ui_open_file(wad *window, const char *path, int how);

// Makes a failure's text name the file: a message that does not hold name
// becomes "Cannot open <name>: <message>" (within IMPORT_MESSAGE_SIZE);
// nothing for an empty message or no name.
void ui_name_the_file(char *message, const char *name);
