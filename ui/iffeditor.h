// iffeditor: the import-description editor "iffEditor" of a tree window
// (a simple and an advanced form over the model of ui/logic/iffedit.h),
// its preview "iffView", and File/Import. One editor per window; the
// completion routine gets the opened source. Windowed code.
#pragma once

#include "mswqz.h"

#include "filedmz.h"
#include "openfile.h"

struct ife_state;

// The completion: gets the import request of the opened source; nonzero
// on success.
typedef int (*import_editor_done)(import_request *request);

// Opens (or reuses) the window's editor for a caller: driver capability
// mask for the file box, title message of the file prompt, completion.
// 1 shown, 0 not (message 0x24000042 shown).
int import_editor_open(wad *w, unsigned mask, uint32_t title, import_editor_done done);
// Destroys both forms of the window's editor.
void import_editor_close(wad *w);
// The preview dialog "iffView" of an opened source (which it closes): 1
// shown, 0 not.
int import_preview(import_request *request);

// File/Import: the editor in import mode (mask 4, title 0x29000034).
void file_import_cb(Widget, XtPointer closure, XtPointer);

// For checks and scripts, acting through the widgets of the form shown:
// the window's editor model (NULL without an editor), the form shown, a
// widget of it by name, a sensitive button pressed ("src_spec", "adv_btn",
// "ok", "view", "cancel", "load", "save", "ins", "del", "inh_btn"), a cell
// typed or clicked as the matrix does (text for typed cells; any text flips
// a yes/no cell or steps a choice cell), a sensitive form field
// ("inh_desc", "delimit", "sample") given a text and left, the entry of an
// option menu ("source", "sampling", "encoding") chosen by position, and
// the position of the entry an option menu shows (-1: none). 0: no such
// widget or not sensitive.
ife_state *import_editor_state(wad *w);
Widget import_editor_form(wad *w);
Widget import_editor_widget(wad *w, const char *name);
int import_editor_press(wad *w, const char *button);
int import_editor_cell(wad *w, int row, int column, const char *text);
int import_editor_field(wad *w, const char *name, const char *text);
int import_editor_choose(wad *w, const char *menu, int position);
int import_editor_choice(wad *w, const char *menu);
// The menu "popup" of a matrix cell built as the right button does (not
// posted): its number of entries (0 for a cell without choices) and the
// entry set; entry pick (when in range) is then chosen.
int import_editor_popup(wad *w, int row, int column, int *current, int pick);
// The preview dialog shown last (NULL when none is up) and its cell text.
Widget import_preview_dialog(void);
const char *import_preview_cell(int row, int column);
