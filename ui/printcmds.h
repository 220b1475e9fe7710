// printcmds: printing from a tree window: the window's print job (made on
// first use), the print start-up check, the Win32 print dialog and Print
// setup (also used by the chart windows), File/Print with the "*.prt" file
// box when the printer prints to a file, Page setup and the print preview
// window. Windowed code; its plain decisions are in logic/printlogic.h.
#pragma once

#include "mswqz.h"

struct prt_job;

// Registers the printer, preview and clipboard drivers and the window
// accessor they use; before trend_init.
void print_init(void);

// The window's print job, made when it has none (its failure is shown);
// none then.
prt_job *print_job_of(wad *w);

// The print start-up check: 1 to go on; else its text was shown ("%s:\n%s"
// with setup 1, "%s %s" otherwise) and nothing is to be done.
int print_startup_check(wad *w, int setup);

// Runs the Win32 print dialog (setup 1: the Print setup variant) on the
// window's job: 1 when a printer was chosen and the job took it; 0 on
// cancel or failure (failures are shown), the job then keeps its printer
// and context.
int print_dialog(wad *w, int setup);

// Print setup of a window (closure: the wad): the start-up check, the job,
// the print-setup dialog, the window state.
void print_setup_cb(Widget widget, XtPointer closure, XtPointer call);

// The print routine: prints the window's tree on the job's printer, to
// the file path when one is given (an existing one only after the user
// agreed to replace it). 1 when printed; 0 when not (the failure was
// shown, or the user kept the file).
int print_tree(wad *w, const char *path);

// The File menu's commands (closure: the wad).
void file_print_cb(Widget widget, XtPointer closure, XtPointer call);
void file_page_setup_cb(Widget widget, XtPointer closure, XtPointer call);
void file_print_preview_cb(Widget widget, XtPointer closure, XtPointer call);

// The preview window of a window (made once, reused): its shell, popped
// down; none on failure (qz_errno set).
Widget preview_create(wad *w, Widget parent);
// The preview's page-counting renderer and drawing area, or none.
struct trendi *preview_renderer(wad *w);
Widget preview_area(wad *w);
// Invalidates the open preview's geometry and draws it again.
void preview_refresh(wad *w);

// The window is going: its preview is closed without touching it again.
void preview_forget(wad *w);

// The window goes away: its preview and its print job with it.
void print_window_gone(wad *w);

// Test hook: runs a printing step of a script (prhook.cpp): -1 when the
// step is not one of them, 0 done, 1 failed (*why says why).
#include <string>
#include <vector>
int qz_hook_print_step(wad *w, const std::vector<std::string> &words, std::string *why);
