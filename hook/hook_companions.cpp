// hook_companions: the test hook's steps for the test commands, the
// treemap and help (called for steps the other step tables do not know):
//   dialog-scale DIALOG WIDGET N  sets a scale of a dialog
//   expect-partitioned 0|1        the tree has a learning sample
//   expect-partition-report CSV COLUMN
//                                 the newest summary report's rows of the
//                                 target (column COLUMN of the CSV file the
//                                 data came from, record i on line i + 2)
//                                 against counts made here from the
//                                 partition bitmap: the root column holds
//                                 the records of the learning sample, the
//                                 test column those held out
//   expect-tree-flag HEX 0|1      a tree-information flag
//   expect-treemap 0|1            the treemap window is open
//   expect-treemap-size           its drawing area has the tree's extent / 8
//                                 (within the screen; a narrower map may
//                                 be widened to the window manager's least
//                                 width of a window)
//   treemap-node PATH [BUTTON]    a click in the treemap on the map place of
//                                 the node PATH (child positions from the
//                                 root joined by '.', "-" the root)
//   expect-treemap-drawn PATH     the map shows the node PATH: a pixel at its
//                                 place differs from the map's corner
//   treemap-close                 closes the treemap as the window manager
//   expect-current PATH           the window's current node
//   busy 0|1                      sets the window's busy flag (clicks are
//                                 ignored while it is set)
//   help-toolbar                  the help callback of the first toolbar
//                                 button
//   expect-help KEY ID            the last help key ("*" any) and its topic
//                                 (0 none)
//   expect-help-viewer 0|1 [TEXT] the topics' viewer is open (and shows TEXT)
//   expect-help-bound N           help is bound to window N, and the viewer
//                                 belongs to it
//   expect-legend TEXT            the legend dialog's body holds TEXT
//   xkey-dialog DIALOG KEYS       a real key press (xdotool syntax) to the
//                                 open dialog DIALOG through XTest, the
//                                 dialog made the foreground window with the
//                                 focus on its first focusable child
#include "mswqz.h"
#include "script.h"
#include "help.h"
#include "reports.h"
#include "textwin.h"
#include "treemap.h"

#include "qz_node.h"
#include "treemapgeom.h"
#include "trend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

Widget qz_hook_dialog_named(const char *name);
std::string hook_report_text();

namespace {

qzt *node_at_path(wad *w, const std::string &path)
{
    qzt *n = w->root;
    if (path == "-")
        return n;
    std::stringstream in(path);
    std::string part;
    while (n && std::getline(in, part, '.')) {
        int k = std::atoi(part.c_str());
        n = qz_node_child(n, qz_node_current_split(n), k);
    }
    return n;
}

std::vector<std::string> csv_cells(const std::string &line)
{
    std::vector<std::string> out(1);
    for (char c : line)
        if (c == ',')
            out.emplace_back();
        else if (c != '\r' && c != '"')
            out.back() += c;
    return out;
}

// The report's rows of the target: label -> root count, test count.
std::map<std::string, std::pair<double, double>> report_rows(const std::string &text)
{
    std::map<std::string, std::pair<double, double>> rows;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 12 || line.find('|') == std::string::npos)
            continue;
        std::string label = line.substr(0, 12);
        label.erase(0, label.find_first_not_of(' '));
        double root = 0, root_pct = 0, test = 0;
        if (std::sscanf(line.c_str() + 12, "%lf %lf %lf", &root, &root_pct, &test) == 3)
            rows[label] = {root, test};
    }
    return rows;
}

bool check_partition_report(wad *w, const std::string &csv, int column, std::string *why)
{
    qzi *info = w->root ? qz_node_info(w->root) : nullptr;
    if (qz_info_partitioned(info) == 0 || qz_info_sample_bit(info, 0) < 0) {
        *why = "no partition";
        return false;
    }
    std::ifstream in(csv);
    std::string line;
    std::getline(in, line); // the names
    std::map<std::string, std::pair<long, long>> want; // learning, held out
    long i = 0;
    for (; std::getline(in, line); ++i) {
        std::vector<std::string> cells = csv_cells(line);
        const int bit = qz_info_sample_bit(info, i);
        if (static_cast<size_t>(column) >= cells.size() || bit < 0)
            break;
        const bool held = qz_info_partitioned(info) == 2 ? !bit : bit;
        (held ? want[cells[column]].second : want[cells[column]].first)++;
    }
    std::map<std::string, std::pair<double, double>> got = report_rows(hook_report_text());
    std::ostringstream log;
    bool ok = i > 0 && !want.empty() && got.size() == want.size();
    for (const auto &[label, counts] : want) {
        auto g = got.find(label);
        log << label << " " << counts.first << "/" << counts.second;
        if (g == got.end()) {
            ok = false;
            log << " missing; ";
            continue;
        }
        log << " report " << g->second.first << "/" << g->second.second << "; ";
        ok = ok && g->second.first == counts.first && g->second.second == counts.second;
    }
    *why = log.str();
    return ok;
}

// The middle of the node's box, scaled down to the treemap.
bool map_point(wad *w, const std::string &path, int *mx, int *my)
{
    qzt *n = node_at_path(w, path);
    long x = 0, y = 0, nw = 0, nh = 0, tw = 0, th = 0;
    if (n == nullptr || w->treemap == nullptr || w->renderer == nullptr ||
        !trend_node_extent(w->renderer, n, &x, &y, &nw, &nh) ||
        !trend_node_extent(w->renderer, nullptr, nullptr, nullptr, &tw, &th) || tw <= 0 || th <= 0)
        return false;
    *mx = static_cast<int>((x + nw / 2) * w->treemap->width / tw);
    *my = static_cast<int>((y + nh / 2) * w->treemap->height / th);
    return true;
}

void send_click(HWND h, int x, int y, int button)
{
    UINT down = button == 3 ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, up = button == 3 ? WM_RBUTTONUP : WM_LBUTTONUP;
    SendMessageA(h, down, button == 3 ? MK_RBUTTON : MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(h, up, 0, MAKELPARAM(x, y));
}

} // namespace

namespace {

// A flag argument: the number at i, 1 when the step does not give it.
int companion_flag(const std::vector<std::string> &a, size_t i)
{
    return i < a.size() ? std::atoi(a[i].c_str()) : 1;
}

// Steps of this file: 1 done, 0 failed (*why says why).
struct companion_handler {
    bool needs_window;
    int (*run)(wad *w, const std::vector<std::string> &a, std::string *why, std::string *log);
};

int companion_dialog_scale_step(wad *, const std::vector<std::string> &a, std::string *why, std::string *)
{
    Widget dialog = qz_hook_dialog_named(a[1].c_str());
    Widget scale = dialog ? XtNameToWidget(dialog, ("*" + a[2]).c_str()) : nullptr;
    if (scale == nullptr) {
        *why = "no such dialog or scale";
        return 0;
    }
    XmScaleSetValue(scale, std::atoi(a[3].c_str()));
    return 1;
}

int companion_expect_partitioned_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *)
{
    qzi *info = w->root ? qz_node_info(w->root) : nullptr;
    int p = info ? qz_info_partitioned(info) : -1;
    if ((p != 0) != (companion_flag(a, 1) != 0)) {
        *why = "partitioned " + std::to_string(p);
        return 0;
    }
    return 1;
}

int companion_expect_partition_report_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *log)
{
    bool ok = check_partition_report(w, a[1], std::atoi(a[2].c_str()), why);
    *log = "partition counts: " + *why;
    return ok ? 1 : 0;
}

int companion_expect_tree_flag_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *)
{
    qzi *info = w->root ? qz_node_info(w->root) : nullptr;
    int bits = static_cast<int>(std::strtol(a[1].c_str(), nullptr, 16));
    if (info == nullptr || ((qz_info_flags(info) & bits) != 0) != (companion_flag(a, 2) != 0)) {
        *why = "flags " + std::to_string(info ? qz_info_flags(info) : -1);
        return 0;
    }
    return 1;
}

int companion_expect_treemap_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *)
{
    if ((w->treemap != nullptr) != (companion_flag(a, 1) != 0)) {
        *why = w->treemap ? "open" : "not open";
        return 0;
    }
    return 1;
}

int companion_expect_treemap_size_step(wad *w, const std::vector<std::string> &, std::string *why, std::string *log)
{
    long tw = 0, th = 0;
    if (w->renderer)
        trend_node_extent(w->renderer, nullptr, nullptr, nullptr, &tw, &th);
    int want_w = 0, want_h = 0;
    treemap_size(tw, th, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), &want_w, &want_h);
    *log = "treemap over a tree of " + std::to_string(tw) + " x " + std::to_string(th);
    // The window manager may keep a window with a title bar wider.
    const int min_w = GetSystemMetrics(SM_CXMIN);
    const bool width_ok = w->treemap && (w->treemap->width == want_w ||
                                         (want_w < min_w && w->treemap->width > want_w && w->treemap->width <= min_w));
    if (w->treemap == nullptr || tw < 8 || th < 8 || !width_ok || w->treemap->height != want_h) {
        *why = w->treemap ? "size " + std::to_string(w->treemap->width) + " x " + std::to_string(w->treemap->height)
                          : "no treemap";
        return 0;
    }
    return 1;
}

int companion_treemap_node_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *log)
{
    int mx = 0, my = 0;
    if (!map_point(w, a[1], &mx, &my)) {
        *why = "no such node or no treemap";
        return 0;
    }
    *log = "treemap click " + std::to_string(mx) + "," + std::to_string(my);
    send_click(XtWidgetHwnd(w->treemap), mx, my, a.size() > 2 ? std::atoi(a[2].c_str()) : 1);
    return 1;
}

int companion_expect_treemap_drawn_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *)
{
    int mx = 0, my = 0;
    if (!map_point(w, a[1], &mx, &my)) {
        *why = "no such node or no treemap";
        return 0;
    }
    XmUpdateDisplay(w->treemap);
    HWND h = XtWidgetHwnd(w->treemap);
    HDC dc = GetDC(h);
    COLORREF corner = GetPixel(dc, 0, w->treemap->height - 1);
    bool drawn = false;
    for (int dy = -1; dy <= 1; ++dy)
        drawn = drawn || GetPixel(dc, mx, my + dy) != corner;
    ReleaseDC(h, dc);
    if (!drawn) {
        *why = "nothing drawn at " + std::to_string(mx) + "," + std::to_string(my);
        return 0;
    }
    return 1;
}

int companion_treemap_close_step(wad *w, const std::vector<std::string> &, std::string *why, std::string *)
{
    if (w->treemap == nullptr) {
        *why = "no treemap";
        return 0;
    }
    SendMessageA(XtWidgetHwnd(w->treemap->parent), WM_CLOSE, 0, 0);
    return 1;
}

int companion_expect_current_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *)
{
    qzt *n = node_at_path(w, a[1]);
    if (n == nullptr || n != w->node) {
        *why = n ? "another node is current" : "no such node";
        return 0;
    }
    return 1;
}

int companion_busy_step(wad *w, const std::vector<std::string> &a, std::string *, std::string *)
{
    w->busy = companion_flag(a, 1);
    return 1;
}

int companion_help_toolbar_step(wad *w, const std::vector<std::string> &, std::string *why, std::string *log)
{
    Widget b = nullptr;
    for (Widget c = w->toolbar ? w->toolbar->first_child : nullptr; c && !b; c = c->next_sibling)
        if (XtHasCallbacks(c, XmNhelpCallback) == 2)
            b = c;
    if (b == nullptr) {
        *why = "no toolbar button";
        return 0;
    }
    *log = std::string("help on ") + b->name;
    XtCallCallbacks(b, XmNhelpCallback, nullptr);
    return 1;
}

int companion_expect_help_step(wad *, const std::vector<std::string> &a, std::string *why, std::string *)
{
    if ((a[1] != "*" && help_last_key() != a[1]) || help_last_topic() != std::atoi(a[2].c_str())) {
        *why = std::string("key ") + help_last_key() + " topic " + std::to_string(help_last_topic());
        return 0;
    }
    return 1;
}

int companion_expect_help_viewer_step(wad *, const std::vector<std::string> &a, std::string *why, std::string *)
{
    Widget v = help_viewer();
    if ((v != nullptr) != (companion_flag(a, 1) != 0)) {
        *why = v ? "open" : "not open";
        return 0;
    }
    if (v && a.size() > 2) {
        std::string want;
        for (size_t i = 2; i < a.size(); ++i)
            want += (i > 2 ? " " : "") + a[i];
        Widget text = text_window_text(v);
        char *value = text ? XmTextGetString(text) : nullptr;
        bool has = value && std::strstr(value, want.c_str());
        XtFree(value);
        if (!has) {
            *why = "text differs";
            return 0;
        }
    }
    return 1;
}

int companion_expect_legend_step(wad *, const std::vector<std::string> &a, std::string *why, std::string *)
{
    Widget legend = qz_hook_dialog_named("legend");
    Widget label = legend ? XtNameToWidget(legend, "label") : nullptr;
    XmString value = nullptr;
    if (label)
        XtVaGetValues(label, XmNlabelString, &value, 0);
    char *text = value ? XmStringGetText(value) : nullptr;
    XmStringFree(value);
    std::string want;
    for (size_t i = 1; i < a.size(); ++i)
        want += (i > 1 ? " " : "") + a[i];
    const bool has = text && std::strstr(text, want.c_str());
    std::free(text);
    if (!has) {
        *why = label ? "legend differs" : "no legend dialog";
        return 0;
    }
    return 1;
}

int companion_xkey_dialog_step(wad *, const std::vector<std::string> &a, std::string *why, std::string *)
{
    Widget dialog = qz_hook_dialog_named(a[1].c_str());
    HWND shell = dialog && dialog->managed ? XtWidgetHwnd(dialog->parent) : nullptr;
    if (shell == nullptr) {
        *why = "no such dialog open";
        return 0;
    }
    SetForegroundWindow(shell);
    SetFocus(shell); // the shell hands the focus to its first child
    const std::string command = "xdotool key --clearmodifiers " + a[2] + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        *why = "xdotool failed";
        return 0;
    }
    return 1;
}

int companion_expect_help_bound_step(wad *, const std::vector<std::string> &a, std::string *why, std::string *)
{
    wad *b = wad_nth(std::atoi(a[1].c_str()));
    Widget v = help_viewer();
    bool owned = false;
    for (Widget p = v; p; p = p->parent)
        owned = owned || p == (b ? b->owner : nullptr);
    if (b == nullptr || help_bound_form() != b->owner || (v && !owned)) {
        *why = "bound elsewhere";
        return 0;
    }
    return 1;
}

const script_op<companion_handler> companion_steps[] = {
    {"dialog-scale", 4, {false, companion_dialog_scale_step}},
    {"expect-partitioned", 1, {true, companion_expect_partitioned_step}},
    {"expect-partition-report", 3, {true, companion_expect_partition_report_step}},
    {"expect-tree-flag", 2, {true, companion_expect_tree_flag_step}},
    {"expect-treemap", 1, {true, companion_expect_treemap_step}},
    {"expect-treemap-size", 1, {true, companion_expect_treemap_size_step}},
    {"treemap-node", 2, {true, companion_treemap_node_step}},
    {"expect-treemap-drawn", 2, {true, companion_expect_treemap_drawn_step}},
    {"treemap-close", 1, {true, companion_treemap_close_step}},
    {"expect-current", 2, {true, companion_expect_current_step}},
    {"busy", 1, {true, companion_busy_step}},
    {"help-toolbar", 1, {true, companion_help_toolbar_step}},
    {"expect-help", 3, {false, companion_expect_help_step}},
    {"expect-help-viewer", 2, {false, companion_expect_help_viewer_step}},
    {"expect-legend", 2, {false, companion_expect_legend_step}},
    {"xkey-dialog", 3, {false, companion_xkey_dialog_step}},
    {"expect-help-bound", 2, {false, companion_expect_help_bound_step}},
};

} // namespace

int companion_hook_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *log)
{
    const script_op<companion_handler> *row = script_find(companion_steps, a);
    if (row == nullptr)
        return -1;
    if (row->handler.needs_window && w == nullptr) {
        *why = "no such window";
        return 0;
    }
    return row->handler.run(w, a, why, log);
}
