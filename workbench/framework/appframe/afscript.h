/* afscript.h - the test script runner of framework programs.
 *
 * Owns: running a list of already-read steps (operation name and
 * arguments), one step a timer tick inside the program's message loop (modal
 * loops included), and answering the modal runs the steps announce through
 * the modal seam. Does not own: reading script files (AfScriptStartFromFile
 * reads them with the shared script reader, script.h).
 *
 * A script that stops on a failed step writes "script: <error>" to the
 * standard error stream.
 *
 * Steps:
 *   command <id>                 post WM_COMMAND <id> to the main window
 *   answer <id|*> <code> [<control>=<value> ...] [file=<path>]
 *                                answer the next modal run of template or
 *                                prompt <id>: dialogs get the controls set
 *                                and then button <code> pressed; message
 *                                boxes, help, shell and print runs return
 *                                <code>; file dialogs return <code> with
 *                                the path given by file=
 *   set <control> <value>        set a control of the active window (edit
 *                                text, check state 0/1/2, list or combo item
 *                                found by its characters and chosen as a
 *                                click chooses it, the tab of that text
 *                                chosen)
 *   click <control>              press a button of the active window (or of
 *                                a page of it: a shown control deeper in)
 *   wait <ms>                    let the program run before the next step
 *   waitfor <ms> <text>          hold until the active window's caption
 *                                holds the text, or is the text after "="
 *                                when it starts with one (fails after ms)
 *   waitfile <ms> <path>         hold until the file exists (fails after ms)
 *   screenshot <path> [caption]  the active window (or the shown window whose
 *                                caption holds the text) as a BMP file, painted
 *                                in full first
 *   dump <path>                  the active window's controls, one a line
 *                                ("<id> <class> <state> <text>"); those of
 *                                a shown dialog inside it (a sheet's page)
 *                                behind its line, indented two blanks
 *   close                        post WM_CLOSE to the main window
 *   mouse <kind> <x> <y>         post a mouse message at a client point to
 *                                the active view of an MDI main window's
 *                                active child (else the main window):
 *                                ldown, lup, ldbl, move, drag (a move with
 *                                the left button held), rdown, rup
 *   answered [<ms>]              fails while answers are left unused; with
 *                                ms, holds until they are used (fails after
 *                                ms)
 *   ended <ms>                   hold until the program has ended (after
 *                                close; fails after ms)
 *   focus <caption>              the shown window whose caption holds the
 *                                text made active, the focus in it
 *   key <keys>                   a key pressed in the window with the focus
 *                                ("ctrl+s", "alt+f4", "f1", "shift+tab";
 *                                letters, digits, f1..f12, tab, enter,
 *                                escape, space, insert, delete, back, home,
 *                                end, arrows), the modifiers held down
 *                                until the program has handled it
 *   glyphs <control> <path>      each text of a control of the active window
 *                                (its own, then a list's or combo box's
 *                                items), one a line: "<n>\t<text>", n the
 *                                characters its font has no glyph for
 *   waittext <ms> <control> [<text>]
 *                                hold until a control of the active window
 *                                shows the text within its own (any text
 *                                without one; fails after ms)
 *   drawn [<path>]               from now on every text drawn through the
 *                                framework, grids and charts is added to
 *                                the file: "<device>\t<n>\t<text>" (device
 *                                display, printer or metafile; n as for
 *                                glyphs); without a path the record ends
 *   menu <path>                  the main window's menu bar as opening it
 *                                shows it (WM_INITMENU, WM_INITMENUPOPUP),
 *                                one line an item: "<popup>\t<id>\t<text>"
 *                                (" (disabled)" after a disabled item's text)
 * Further operations (a grid's "cell <control> <row> <column>" and
 * "gridtext <control> <path>") are added
 * by the libraries that own those windows (AfScriptAddOp).
 */
#ifndef AFSCRIPT_H
#define AFSCRIPT_H

#include <windows.h>

#include <string>
#include <vector>

#include "aflogic.h"

/* A step's handler: 0 done, -1 failed (*error says why). */
typedef int (*AfScriptOpFn)(const afl_step &step, std::string *error);

/* Adds (or replaces) an operation. */
void AfScriptAddOp(const char *name, AfScriptOpFn fn);

/* For an operation that waits for a state: 0 when reached is true; else the
 * step runs again at the next tick, and after ms of that (counted from its
 * first run) it fails with "<what> within <ms> ms". */
int AfScriptHold(DWORD ms, bool reached, const std::string &what, std::string *error);

/* Starts running steps, one every interval_ms. Returns 0, or -1 when a
 * script is already running. */
int AfScriptStart(const std::vector<afl_step> &steps, UINT interval_ms = 50);
/* Reads a script file and starts it. Returns 0, or -1 (unreadable file,
 * bad line: AfScriptError says which). */
int AfScriptStartFromFile(const char *path, UINT interval_ms = 50);
/* Starts the script named by the environment variable APPFRAME_SCRIPT, if
 * any (the framework's entry calls this after InitInstance). 1 started, 0
 * no script, -1 failed. */
int AfScriptStartFromEnvironment();

/* State: running, steps done, the first failure ("" when none). A failed
 * step stops the script. */
int AfScriptRunning();
int AfScriptStepsDone();
const char *AfScriptError();
/* Stops the script and removes its modal hook. */
void AfScriptStop();

#define AF_SCRIPT_ENV "APPFRAME_SCRIPT"

#endif
