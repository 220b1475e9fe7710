// wdg: the declarative dialog kit and the selection dialogs.
#include "mswqz.h"

void wad_target_dialog(wad *w)
{
    (void)w;
}

int qz_hook_select(Widget dialog, const char *item)
{
    (void)dialog;
    (void)item;
    return 0;
}
