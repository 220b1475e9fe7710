// dmz_dbwin: the database drivers' dialogs over the widget toolkit, behind
// the seam of dmz_db.h: "sqlConnect" (user name, hidden password and
// connection text), "tableselect" (the list of tables or data sources) and
// "editSQL" (the query editor, which checks a query before taking it).
// Each runs modally in a nested event loop and is destroyed when it ends.
// Windowed code (Winelib).
#pragma once

#include "Xt.h"

struct wad;

// Installs the dialogs as the drivers' seam. tree_widget gives the widget
// of a tree window: the dialogs are parented on its description editor
// ("*iffEditor") when there is one, else on it; dialog_fonts (may be NULL,
// or answer none) the font list the connect dialog's fields take.
void db_win_install(Widget (*tree_widget)(struct wad *window), XmFontList (*dialog_fonts)(struct wad *window));
