/* hcassisthost.h - installs the program's host of the assistants' study
 * operations (logic/hcassistops.h): the running-task dialog, the error
 * dialog, the modal result views; the settings and the active document's
 * redraw through the task and table services (hctaskservices.h,
 * hctabledlgs.h). */
#ifndef HCASSISTHOST_H
#define HCASSISTHOST_H

void hc_InstallAssistantOpsHost();

#endif
