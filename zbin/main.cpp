// main: the start-up of the tree-analysis program, after the toolkit's
// WinMain has split the command line: the process record, the application
// context and top-level shell, the options, the language and fonts, the
// catalogues, the engine locks, the renderer's drivers, a tree window per
// file argument, and the event loop, from which it never returns.
#include "mswqz.h"
#include "hook.h"
#include "printcmds.h"

#include "dir.h"
#include "filedmz.h"
#include "openfile.h"
#include "internat.h"
#include "qz_inst.h"
#include "qz_random.h"
#include "strerr.h"
#include "trend.h"
#include "uilogic.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

void fatal_box(const char *text)
{
    if (qz_hook_active())
        return;
    MessageBoxA(nullptr, text, "QZ", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

// Usage and version boxes, shown before any window: the program's box
// without an owner. With a test script the hook starts here, notes the
// text in its log and answers the box (MSWQZ_TEST_ANSWERS "show" lets it
// show, for the script's steps to check it).
void info_box(toplevel_data *top, const std::string &text)
{
    qz_hook_start(top);
    qz_message_box(nullptr, text.c_str());
}

char *dup_or_null(const char *text)
{
    return text ? strdup(text) : nullptr;
}

XmFontList font_list_of(XFontStruct *font)
{
    if (font == nullptr)
        return nullptr;
    XmFontListEntry entry = XmFontListEntryCreate(XmFONTLIST_DEFAULT_TAG, XmFONT_IS_FONT, font);
    XmFontList list = XmFontListAppendEntry(nullptr, entry);
    XmFontListEntryFree(&entry);
    return list;
}

void load_fonts(toplevel_data *top)
{
    top->font = XLoadQueryFont(top->display, top->font_name);
    top->font_list = font_list_of(top->font);
    top->tree_font = XLoadQueryFont(top->display, top->tree_font_name ? top->tree_font_name : top->font_name);
    top->tree_font_list = font_list_of(top->tree_font);
    // The fixed-pitch font from the main font's metrics.
    HDC dc = GetDC(nullptr);
    TEXTMETRICA tm = {};
    HFONT font = top->font ? reinterpret_cast<HFONT>(top->font->fid) : nullptr;
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    GetTextMetricsA(dc, &tm);
    if (old)
        SelectObject(dc, old);
    int ppi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    std::string fixed = ui_fixed_font_name(tm.tmWeight, tm.tmItalic, tm.tmHeight, ppi, tm.tmAveCharWidth,
                                           tm.tmCharSet);
    top->fixed_font = XLoadQueryFont(top->display, fixed.c_str());
    top->fixed_font_list = font_list_of(top->fixed_font);
}

void shell_destroy_cb(Widget, XtPointer closure, XtPointer)
{
    toplevel_data *top = static_cast<toplevel_data *>(closure);
    for (XmFontList list : {top->font_list, top->tree_font_list, top->fixed_font_list})
        if (list)
            XmFontListFree(list);
    for (XFontStruct *font : {top->font, top->tree_font, top->fixed_font})
        if (font)
            XFreeFont(top->display, font);
    toolbar_free_lists(top);
    free(top->sysdir);
    free(top->debug_file);
    free(top->debug_flags_text);
    free(top->language);
    free(top->font_name);
    free(top->tree_font_name);
    free(top);
    qz_top = nullptr;
    app_quit(0);
}

} // namespace

int main(int argc, char **argv)
{
    toplevel_data *top = static_cast<toplevel_data *>(calloc(1, sizeof(toplevel_data)));
    if (top == nullptr) {
        fatal_box("Fatal error: cannot allocate top-level data\n");
        return 1;
    }
    qz_top = top;
    top->shell = XtVaAppInitialize(&top->app, "Xqz", nullptr, 0, &argc, argv, nullptr, XmNmwmFunctions,
                                   (XtArgVal)33, 0);
    if (top->shell == nullptr) {
        fatal_box("Fatal error: cannot create top level window\n");
        return 1;
    }
    top->display = top->app->display;
    HDC dc = GetDC(nullptr);
    XtVaSetValues(top->shell, XtNwidth, (XtArgVal)(GetDeviceCaps(dc, HORZRES) * 3 / 4), XtNheight,
                  (XtArgVal)(GetDeviceCaps(dc, VERTRES) * 3 / 4), 0);
    top->depth = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    ReleaseDC(nullptr, dc);
    top->colormap = XDefaultColormap(top->display, XDefaultScreen(top->display));
    XtAddCallback(top->shell, XtNdestroyCallback, shell_destroy_cb, top);
    // Signal handlers: nothing to install here.

    // Defaults.
    top->name = "MswQZ";
    const char *env = getenv("DENDRAVA");
    top->sysdir = strdup(env && *env ? env : path_program_dir(argv[0], nullptr));
    top->show_toolbar = 1;
    top->show_statusbar = 1;
    top->progress_dialogs = 1;
    top->node_parent_distance = 20;
    top->toolbar_spec_mono = ui_toolbar_spec_mono;
    top->toolbar_spec_colour = ui_toolbar_spec_colour;
    top->colour_pixmaps = top->depth > 1;
    top->print_font_path = "/usr/qz/lib/afm";

    ui_options opts;
    ui_parse_options(argc, argv, &opts);
    if (opts.sysdir) {
        free(top->sysdir);
        top->sysdir = strdup(opts.sysdir);
    }
    top->debug_file = dup_or_null(opts.debug_file);
    top->debug_flags_text = dup_or_null(opts.debug_text);
    top->debug_level = opts.debug_level;
    top->want_usage = opts.want_usage;
    top->want_version = opts.want_version;
    top->timer = opts.timer;
    if (opts.no_subclassing)
        XtSetWindowSubclassing(0);
    if (opts.no_progress_dialogs)
        top->progress_dialogs = 0;
    top->font_name = dup_or_null(opts.font);
    top->tree_font_name = dup_or_null(opts.tree_font ? opts.tree_font : opts.font);
    // The file arguments follow the program name.
    int files = 0;
    for (int i = opts.first_file; i < argc; i++)
        argv[1 + files++] = argv[i];
    argc = 1 + files;

    const char *language = opts.language ? opts.language : ui_language_of_langid(GetUserDefaultLangID());
    top->language = dup_or_null(language);

    load_fonts(top);
    if (top->want_usage) {
        info_box(top, ui_usage_text());
        ExitProcess(qz_hook_failures() ? 3 : 0);
    }
    if (top->want_version) {
        info_box(top, ui_version_text());
        ExitProcess(qz_hook_failures() ? 3 : 0);
    }
    top->debug_mask = ui_debug_mask(top->debug_flags_text);

    home_dir_set(top->sysdir);
    if (!internat_set_language(top->language, top->encoding))
        ExitProcess(1);
    if (internat_open("qz") == nullptr || internat_open("grx") == nullptr) {
        fatal_box("Error:  cannot initialize message file");
        ExitProcess(1);
    }
    qz_random_seed(static_cast<uint32_t>(time(nullptr)));
    qz_engine_locks(0, top->thread_count, nullptr);
    trend_set_node_distance(top->node_parent_distance);
    tr_x_register();
    print_init();
    if (!trend_init()) {
        char text[512];
        qz_msg_printf(text, sizeof text, 0x36000001, qz_msg(0x29000090));
        fatal_box(text);
        ExitProcess(1);
    }

    // The script's answers hold from here; its steps wait for the event
    // loop (and never run inside a long operation).
    qz_hook_start(top);

    // The boxes of the start may let the user close the windows made so far;
    // the last one gone ends the program (and frees the process record), so
    // the loop takes nothing from a window or the record once a box is
    // answered without checking that they are still there.
    XtAppContext app = top->app;
    wad *previous = nullptr;
    for (int i = 0; i < (files > 0 ? files : 1) && qz_top == top; i++) {
        if (previous && !wad_alive(previous))
            previous = nullptr;
        if (previous) {
            XFlush(top->display);
            XmUpdateDisplay(previous->owner);
        }
        wad *w = wad_create(top, i == 0 ? top->shell : nullptr);
        if (w == nullptr) {
            fatal_box(qz_msg(0x2400001f));
            return 1;
        }
        w->may_load = 1;
        wad_set_icon(w, w->shell, 0);
        if (!top->shell->realized)
            XtRealizeWidget(top->shell);
        static bool drivers = false;
        if (!drivers) {
            if (!init_drivers()) {
                fatal_box(qz_msg(0x31000003));
                ExitProcess(1);
            }
            drivers = true;
        }
        wad_create_gcs(w, nullptr);
        wad_create_renderer(w);
        if (files > 0) {
            int rc = ui_open_file(w, argv[1 + i], UI_OPEN_ARGUMENT);
            if (qz_top != top || !wad_alive(w))
                continue; // closed while the open's box was up
            if (rc == 0 || rc == -1) {
                wad_view_reset(w);
                wad_set_state(w, 0);
            }
            if (rc == 0) {
                char text[1024];
                qz_msg_printf(text, sizeof text, 0x24000016, argv[1 + i]);
                qz_message_box(w->owner, text);
            }
        } else {
            wad_view_reset(w);
            wad_set_state(w, 0);
        }
        previous = qz_top == top && wad_alive(w) ? w : nullptr;
    }
    if (qz_top == top && previous && wad_alive(previous) && qz_errno != 0)
        qz_message_box(previous->owner, strerr_text(qz_errno));
    XtAppMainLoop(app);
    return 0;
}
