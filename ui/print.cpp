// print: printing from a tree window: the window's print job, the print
// start-up check, the print dialog and Print setup, File/Print (the
// "*.prt" file box when the printer's port is "FILE:", the overwrite
// question, the printed tree with its legend and map pages), and the
// accessor through which the printer, preview and clipboard drivers reach
// the window. Page setup and the preview window are in prsetup.cpp and
// preview.cpp.
#include "printcmds.h"

#include "fsb.h"

#include "printlogic.h"
#include "prt_msw.h"
#include "tr_msw.h"
#include "trend.h"

#include "gutil.h"
#include "strerr.h"

#include <commdlg.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Takes a Unix path and returns the DOS form allocated on the process heap, so the result is
// released with HeapFree, not free; output_name below does so.
extern "C" WCHAR *CDECL wine_get_dos_file_name(LPCSTR unix_name);

// print_dialog passes the dialog's extended error on to print_dialog_report without converting it,
// so the PRINT_ names must equal the Windows values; a difference stops the build here.
static_assert(PRINT_CDERR_STRUCTSIZE == CDERR_STRUCTSIZE && PRINT_CDERR_INITIALIZATION == CDERR_INITIALIZATION &&
              PRINT_CDERR_NOTEMPLATE == CDERR_NOTEMPLATE && PRINT_CDERR_NOHINSTANCE == CDERR_NOHINSTANCE &&
              PRINT_CDERR_LOADSTRFAILURE == CDERR_LOADSTRFAILURE && PRINT_CDERR_LOADRESFAILURE == CDERR_LOADRESFAILURE &&
              PRINT_CDERR_LOCKRESFAILURE == CDERR_LOCKRESFAILURE && PRINT_CDERR_MEMALLOCFAILURE == CDERR_MEMALLOCFAILURE &&
              PRINT_CDERR_MEMLOCKFAILURE == CDERR_MEMLOCKFAILURE && PRINT_CDERR_NOHOOK == CDERR_NOHOOK &&
              PRINT_CDERR_DIALOGFAILURE == CDERR_DIALOGFAILURE && PRINT_PDERR_PARSEFAILURE == PDERR_PARSEFAILURE &&
              PRINT_PDERR_RETDEFFAILURE == PDERR_RETDEFFAILURE && PRINT_PDERR_LOADDRVFAILURE == PDERR_LOADDRVFAILURE &&
              PRINT_PDERR_GETDEVMODEFAIL == PDERR_GETDEVMODEFAIL && PRINT_PDERR_INITFAILURE == PDERR_INITFAILURE &&
              PRINT_PDERR_NODEVICES == PDERR_NODEVICES && PRINT_PDERR_NODEFAULTPRN == PDERR_NODEFAULTPRN &&
              PRINT_PDERR_CREATEICFAILURE == PDERR_CREATEICFAILURE &&
              PRINT_PDERR_PRINTERNOTFOUND == PDERR_PRINTERNOTFOUND &&
              PRINT_PDERR_DEFAULTDIFFERENT == PDERR_DEFAULTDIFFERENT,
              "the common dialogs' extended errors");

namespace {

// A window without a display counts as platform 2. Both calls of prt_device_changed take their
// platform from here.
int platform_flag(wad *w)
{
    return w->display ? w->display->platform.platform : 2;
}

// Gives none until print_job_of has made the job; it never makes one itself, so callers that need
// a job check the result.
prt_job *job_of(wad *w)
{
    return static_cast<prt_job *>(w->print_job);
}

// What the drivers of types 2 to 7 take from a tree window.
int window_access(wad *w, tr_msw_window *out)
{
    // Without a window the answer is 0 and out is left as it was.
    if (w == nullptr)
        return 0;
    out->display = w->display;
    out->fonts = w->tree_font_list;
    out->pens[0] = w->gc_normal;
    out->pens[1] = w->gc_inverse;
    out->pens[2] = w->gc_top;
    out->pens[3] = w->gc_bottom;
    out->file_name = w->file_name;
    // A widget has a window only once it is realized, so the work area is passed on as none before
    // that.
    out->area = w->work_area && w->work_area->realized ? XtWindow(w->work_area) : nullptr;
    out->renderer = w->renderer;
    // May be none: the window gets its job at the first print command, not when it opens.
    out->job = job_of(w);
    out->preview_area = preview_area(w);
    return 1;
}

void show(wad *w, const char *text)
{
    qz_message_box(w->owner, text);
}

} // namespace

void print_init(void)
{
    tr_msw_register();
    tr_msw_set_window(window_access);
}

prt_job *print_job_of(wad *w)
{
    // The job lives as long as the window, so settings made in one command are still there for the
    // next.
    if (w->print_job)
        return job_of(w);
    prt_job *job = prt_create();
    if (job == nullptr) {
        char text[1024];
        std::snprintf(text, sizeof text, "%s %s", qz_msg(0x29000069), prt_error());
        show(w, text);
        return nullptr;
    }
    // The device is set up before the job is stored. When prt_create failed above, print_job
    // stayed empty, so the next command tries again.
    prt_device_changed(job, 1, platform_flag(w));
    w->print_job = job;
    return job;
}

int print_startup_check(wad *w, int setup)
{
    // A window without a top still runs the check, with no font path.
    const int kind = print_startup_kind(prt_startup(w->top ? w->top->print_font_path : nullptr));
    const char *reason = nullptr;
    switch (kind) {
    case PRINT_START_OK: return 1;
    case PRINT_START_FONTS: reason = qz_msg(0x2900006b); break;
    case PRINT_START_PRINTER: reason = qz_msg(0x2900006c); break;
    // Out of memory borrows the system's error text, the other known causes have catalogue
    // messages.
    case PRINT_START_MEMORY: reason = strerr_text(ENOMEM); break;
    default: reason = "unknown error"; break;
    }
    char text[1024];
    std::snprintf(text, sizeof text, setup ? "%s:\n%s" : "%s %s", qz_msg(0x29000069), reason);
    show(w, text);
    return 0;
}

int print_dialog(wad *w, int setup)
{
    // Only looks the job up: print_job_of must have succeeded before this is called, otherwise the
    // dialog is silently not run.
    prt_job *job = job_of(w);
    if (job == nullptr || job->device == nullptr)
        return 0;
    prt_device *device = job->device;
    WORD copies = 1;
    // The job's settings go into the DEVMODE first, so that the dialog opens with them and not
    // with those of its last use.
    if (DEVMODEA *dm = static_cast<DEVMODEA *>(GlobalLock(device->devmode))) {
        prt_to_devmode(job, dm);
        // dmCopies is signed; zero or a negative count keeps the one copy set above, as a cast of
        // -1 would ask for 65535.
        if (dm->dmCopies > 0)
            copies = static_cast<WORD>(dm->dmCopies);
        // Unlocked before the dialog runs, since the dialog may reallocate or free the handle.
        GlobalUnlock(device->devmode);
    }
    PRINTDLGA pd;
    std::memset(&pd, 0, sizeof pd);
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = w->shell ? XtWidgetHwnd(w->shell) : nullptr;
    pd.hDevMode = device->devmode;
    pd.hDevNames = device->devnames;
    // Setup only needs to ask the printer about itself, so it takes an information context;
    // printing needs a real device context. The page range is disabled in both.
    pd.Flags = PD_NOPAGENUMS | PD_USEDEVMODECOPIESANDCOLLATE | (setup ? PD_PRINTSETUP | PD_RETURNIC : PD_RETURNDC);
    pd.nCopies = copies;
    // A negative first page becomes 0, because as a WORD it would wrap to a large page number.
    pd.nFromPage = static_cast<WORD>(job->first_page > 0 ? job->first_page : 0);
    pd.nToPage = pd.nFromPage;
    pd.nMinPage = 0;
    pd.nMaxPage = 0xFFFF;
    DWORD extended = 0;
    const BOOL chosen = XtRunCommonDialog(XtPrintDialog, &pd, &extended);
    // The dialog may have replaced the handles it was given (freeing the
    // old ones): the job takes what came back.
    if (pd.hDevMode)
        device->devmode = pd.hDevMode;
    if (pd.hDevNames)
        device->devnames = pd.hDevNames;
    int have_context = 0;
    // A chosen printer without a context changes no context here and ends as a failure below.
    if (chosen && pd.hDC) {
        // The old context goes only now that a new one has come: a
        // cancelled or failed dialog leaves the job's context usable.
        prt_device_set_dc(device, pd.hDC);
        prt_device_changed(job, setup, platform_flag(w));
        have_context = device->dc != nullptr;
    }
    // The report weighs all three results: an OK that brought no usable context is not a success,
    // although the dialog returned TRUE.
    const int number = print_dialog_report(chosen, have_context, extended);
    if (number) {
        qz_errno = number;
        char text[1024];
        std::snprintf(text, sizeof text, "%s: %s", qz_msg(0x13000021), strerr_text(number));
        show(w, text);
    }
    if (!chosen || !have_context)
        return 0;
    // Reached only with a new context, so an open preview is laid out again for the printer just
    // chosen.
    preview_refresh(w);
    return 1;
}

void print_setup_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    // The start-up check comes first, so that a failing one neither makes a job nor opens the
    // dialog.
    if (w == nullptr || !print_startup_check(w, 1) || print_job_of(w) == nullptr)
        return;
    // The result is not needed: failures were shown, and the window state is set after a cancel
    // too.
    print_dialog(w, 1);
    wad_set_state(w, 0);
}

// ---------------------------------------------------------------------------
// Print

namespace {

// The overwrite question: Yes and No (closing it says No).
bool may_replace(wad *w, const char *path)
{
    char text[1200];
    qz_msg_printf(text, sizeof text, 0x29000001, path);
    qz_hook_note("question", text);
    // 0 means that no script answered, and only then is the real box shown. A script's 1 is Yes,
    // any other answer keeps the file.
    int answer = qz_hook_modal("question", text);
    if (answer == 0)
        answer = gu_ask(w->owner, GU_ASK_OK | GU_ASK_FOURTH, qz_msg(0x29000026), "%s", text) == GU_ASK_OK ? 1 : 2;
    return answer == 1;
}

// The printer's name of an output file: its path on the Wine drives.
char *output_name(const char *path)
{
    // The result comes from strdup on each path, because print_tree releases job->output with
    // free.
    WCHAR *dos = wine_get_dos_file_name(path);
    if (dos == nullptr)
        return strdup(path);
    char name[MAX_PATH * 2];
    // The length -1 includes the ending zero. A path too long for the buffer gives 0, and then the
    // Unix path is used as it is.
    const int n = WideCharToMultiByte(CP_ACP, 0, dos, -1, name, sizeof name, nullptr, nullptr);
    HeapFree(GetProcessHeap(), 0, dos);
    return n > 0 ? strdup(name) : strdup(path);
}

} // namespace

int print_tree(wad *w, const char *path)
{
    prt_job *job = job_of(w);
    if (job == nullptr)
        return 1;
    if (path) {
        struct stat st;
        // Only an existing file raises the question. A No returns before the job is touched.
        if (stat(path, &st) == 0 && !may_replace(w, path))
            return 0;
        std::free(job->output);
        job->output = output_name(path);
        // The job's name keeps the Unix path, while job->output holds the printer's form of it.
        std::snprintf(job->name, sizeof job->name, "%s", path);
    } else {
        // Printing straight to the printer names the job after the tree's file and leaves
        // job->output alone, which the end of the previous print emptied.
        std::snprintf(job->name, sizeof job->name, "%s", w->file_name ? w->file_name : "");
    }
    int printed = 0;
    // Type 2 is the printing renderer, and the map page below is type 3. The renderer is made for
    // one print and destroyed after it.
    trendi *t = trend_create(nullptr, w, 2);
    if (t == nullptr) {
        show(w, qz_msg(0x2400004d));
    } else {
        bool ready = true;
        if (job->flags & PRT_LEGEND_PAGE) {
            // A legend that can't be set gives up the whole print; the result of setting the
            // colours is not looked at.
            if (trend_set_config(t, TREND_LEGEND) != 1) {
                show(w, qz_msg(0x2400004b));
                ready = false;
            }
        } else {
            trend_clear_config(t, TREND_LEGEND);
        }
        if (job->flags & PRT_COLOR)
            trend_set_config(t, TREND_COLORS);
        else
            trend_clear_config(t, TREND_COLORS);
        if (ready && (job->flags & PRT_MAP_PAGE)) {
            // The map hangs on t as its parent and is neither drawn nor destroyed separately here:
            // from now on the code works through t alone.
            trendi *map = trend_create(t, w, 3);
            if (map == nullptr) {
                show(w, qz_msg(0x2400004c));
                ready = false;
            } else if (job->flags & PRT_COLOR) {
                trend_set_config(map, TREND_COLORS);
            } else {
                trend_clear_config(map, TREND_COLORS);
            }
        }
        if (ready) {
            printed = trend_draw(t, nullptr, nullptr) == 1;
            if (!printed) {
                // Say so: the output may have been cut short (a full disk
                // shows only when the document ends).
                const char *why = tr_msw_error();
                char text[700];
                std::snprintf(text, sizeof text, "%s: %s", qz_msg(0x2400004d), why && *why ? why : "?");
                show(w, text);
            }
        }
        // Reached whether or not the drawing was done, and before job->output is freed.
        trend_destroy(t);
    }
    // The output file holds for one print only; left in place, it would still be set when the next
    // print goes to a printer.
    std::free(job->output);
    job->output = nullptr;
    // Shown after a failed print too, then emptied so that the next print doesn't show the same
    // text again.
    if (job->info[0]) {
        qz_hook_note("printJobInfo", job->info);
        gu_question(nullptr, nullptr, w->owner, "printJobInfo", qz_msg(0x2900006a), "%s", job->info);
        job->info[0] = '\0';
    }
    return printed;
}

void print_window_gone(wad *w)
{
    // The preview is let go while the job still exists. Clearing print_job afterwards makes job_of
    // answer none instead of a destroyed job.
    preview_forget(w);
    if (prt_job *job = job_of(w)) {
        prt_destroy(job);
        w->print_job = nullptr;
    }
}

namespace {

// A print to a file: the box's request, made per Print command; the box's
// cancel and a successful print free it.
struct print_request {
    // The file box is given this member; its data pointer leads the callbacks back to the whole
    // request.
    fsb_request base;
    wad *w;
};

int print_file_chosen(int, const char *path, void *data)
{
    print_request *req = static_cast<print_request *>(data);
    // Taken out before the request may be freed, since the window state is still set afterwards.
    wad *w = req->w;
    const int printed = print_tree(w, path);
    // After a failure or a refused overwrite the request stays allocated, as the 0 returned leaves
    // it to a further choice or the cancel.
    if (printed)
        std::free(req);
    wad_set_state(w, 0);
    return printed;
}

void print_file_cancelled(void *data)
{
    std::free(data);
}

} // namespace

void file_print_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    if (w == nullptr || w->root == nullptr)
        return;
    prt_job *job = print_job_of(w);
    // The job must exist before the dialog can run on it. A cancelled dialog ends the command
    // without printing.
    if (job == nullptr || !print_dialog(w, 0))
        return;
    // Asked only after the dialog, because the printer chosen there decides whether a file is
    // needed.
    if (!prt_to_file(job)) {
        print_tree(w, nullptr);
        wad_set_state(w, 0);
        return;
    }
    // Zeroed memory, so a field of base that is not set below is 0.
    print_request *req = static_cast<print_request *>(std::calloc(1, sizeof(print_request)));
    if (req == nullptr) {
        char text[256];
        std::snprintf(text, sizeof text, "File selector: %s", strerr_text(ENOMEM));
        show(w, text);
        return;
    }
    req->base.complete = print_file_chosen;
    req->base.cancel = print_file_cancelled;
    req->base.data = req;
    req->w = w;
    Widget box = fsb_create(w, w->owner, 0x2900006d, "*.prt", qz_msg(0x2900006e), &req->base, 1);
    if (box == nullptr) {
        // Without a box neither callback will run, so the request is freed here.
        std::free(req);
        char text[256];
        std::snprintf(text, sizeof text, "File selector: %s", strerr_text(qz_errno ? qz_errno : ENOMEM));
        show(w, text);
        return;
    }
    fsb_popup(box);
}
