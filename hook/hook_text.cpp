// hook_text: what the program showed as text, read back in UTF-16 from the
// toolkit. The drawing layer tells every text it draws (XtSetDrawnTextProc):
// the window, the UTF-16 drawn, its extent and the width the layout measured
// for it; the controls' texts are read back from the controls themselves.
//
//   expect-drawn WHERE TEXT       TEXT (UTF-8 in the script) was drawn in a
//                                 window of WHERE ("tree": the tree window,
//                                 "preview" its print preview, "chart" its
//                                 newest node chart, "picture" a
//                                 picture, "any", or a dialog's name), as these
//                                 characters, in a font that has a glyph for
//                                 each, and the layout measured it as wide
//                                 as it was drawn
//   expect-drawn-part WHERE TEXT  the same for a drawn text that holds TEXT
//   expect-undrawn WHERE TEXT     no text drawn there since the last
//                                 drawn-clear holds TEXT
//   expect-control-text DIALOG WIDGET TEXT   the control shows TEXT
//   expect-list-item DIALOG WIDGET TEXT      a list or combo box holds TEXT
//                                 (WIDGET "*": any of the dialog's)
//   expect-glyphs DIALOG          every control of the dialog has a glyph
//                                 in its font for each character it shows
//   type-chars DIALOG WIDGET TEXT a user's typing of TEXT at the end of a
//                                 text field (WM_CHAR, a character at a time)
//   drawn-clear                   forgets the texts drawn so far
#include "mswqz.h"
#include "grxwin.h"
#include "hook.h"
#include "script.h"
#include "textenc.h"

#include <string>
#include <vector>

Widget qz_hook_dialog_named(const char *name);

namespace {

struct drawn_text {
    HWND window; // the top-level window drawn in, none for a picture
    std::u16string text;
    int drawn_width, layout_width;
    int missing_glyphs; // characters the font drawn with has no glyph for
};
std::vector<drawn_text> drawn;
const size_t drawn_most = 50000; // the oldest half goes beyond

void on_drawn(HWND hwnd, const std::u16string &text, int drawn_width, int layout_width, int missing_glyphs)
{
    if (drawn.size() >= drawn_most)
        drawn.erase(drawn.begin(), drawn.begin() + static_cast<long>(drawn_most / 2));
    drawn.push_back({hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr, text, drawn_width, layout_width, missing_glyphs});
}

std::string utf8_of(const std::u16string &w)
{
    return textenc_from_utf16(reinterpret_cast<const uint16_t *>(w.data()), w.size(), 1);
}

// The rest of the line after the words before index (texts may hold blanks).
std::string words_from(const std::vector<std::string> &a, size_t index)
{
    std::string out;
    for (size_t i = index; i < a.size(); i++)
        out += (i > index ? " " : "") + a[i];
    return out;
}

HWND top_of(Widget w)
{
    HWND hwnd = w ? XtWidgetHwnd(w) : nullptr;
    return hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
}

Widget named_in(Widget root, const std::string &name)
{
    return root ? XtNameToWidget(root, ("*" + name).c_str()) : nullptr;
}

int fail_with(std::string *why, const std::string &text)
{
    *why = text;
    return 0;
}

// The window a drawing step names: the tree window, its preview, its
// newest chart or a dialog; nullptr for "any" and "picture" (*named false
// when such a window does not exist).
HWND drawn_window(wad *w, const std::string &name, bool *named)
{
    HWND where = nullptr;
    if (name == "tree")
        where = w ? top_of(w->shell) : nullptr;
    else if (name == "preview")
        where = w ? top_of(w->preview) : nullptr;
    else if (name == "chart") {
        const ga_chart *chart = w ? static_cast<const ga_chart *>(w->chart) : nullptr;
        const grx_win *win = chart ? grx_win_of(chart->ctl) : nullptr;
        where = win ? top_of(win->shell) : nullptr;
    } else if (name != "any" && name != "picture")
        where = top_of(qz_hook_dialog_named(name.c_str()));
    *named = name == "any" || name == "picture" || where != nullptr;
    return where;
}

// expect-undrawn WHERE TEXT: no text drawn there (since the last
// drawn-clear) holds TEXT.
int expect_undrawn(wad *w, const std::vector<std::string> &a, std::string *why)
{
    if (a.size() < 3)
        return fail_with(why, "bad arguments");
    bool named = false;
    HWND where = drawn_window(w, a[1], &named);
    if (!named)
        return fail_with(why, "no such window");
    const std::u16string wide = textenc_to_utf16(words_from(a, 2));
    for (const drawn_text &d : drawn)
        if ((a[1] == "any" || d.window == where) && d.text.find(wide) != std::u16string::npos)
            return fail_with(why, "drawn: '" + utf8_of(d.text) + "'");
    return 1;
}

int expect_drawn(wad *w, const std::vector<std::string> &a, std::string *why, bool part)
{
    if (a.size() < 3)
        return fail_with(why, "bad arguments");
    const bool any = a[1] == "any";
    bool named = false;
    HWND where = drawn_window(w, a[1], &named);
    if (!named)
        return fail_with(why, "no such window");
    const std::string want = words_from(a, 2);
    const std::u16string wide = textenc_to_utf16(want);
    std::string seen;
    int shown = 0;
    for (const drawn_text &d : drawn) {
        if (!any && d.window != where)
            continue;
        if (part ? d.text.find(wide) != std::u16string::npos : d.text == wide) {
            if (d.layout_width >= 0 && d.layout_width != d.drawn_width)
                return fail_with(why, "drawn " + std::to_string(d.drawn_width) + " wide, measured " +
                                          std::to_string(d.layout_width));
            if (d.missing_glyphs > 0)
                return fail_with(why, "drawn with " + std::to_string(d.missing_glyphs) +
                                          " characters its font has no glyph for");
            return 1;
        }
        // The other texts (each once), to show what came instead.
        const std::string other = " '" + utf8_of(d.text) + "'";
        if (shown < 40 && seen.find(other) == std::string::npos) {
            seen += other;
            shown++;
        }
    }
    return fail_with(why, "not drawn; drawn there:" + seen);
}

// A list's items, or a combo box's, read through the control's own
// procedure in UTF-16 (none for another control).
std::vector<std::u16string> items_of(HWND hwnd)
{
    std::vector<std::u16string> items;
    char name[16] = "";
    GetClassNameA(hwnd, name, sizeof name);
    const bool combo = std::string(name) == "ComboBox";
    if (!combo && std::string(name) != "ListBox")
        return items;
    auto call = [&](UINT message, WPARAM wp, LPARAM lp) { return XtCallControlWide(hwnd, message, wp, lp); };
    const LRESULT count = call(combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; i++) {
        const LRESULT n = call(combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        if (n < 0)
            continue;
        std::u16string item(static_cast<size_t>(n) + 1, u'\0');
        const LRESULT got = call(combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i),
                                 reinterpret_cast<LPARAM>(item.data()));
        item.resize(got >= 0 && got <= n ? static_cast<size_t>(got) : 0);
        items.push_back(item);
    }
    return items;
}

// True when one of a list's items is want (*seen gathers the others).
bool list_holds(HWND hwnd, const std::u16string &want, std::string *seen)
{
    const std::vector<std::u16string> items = items_of(hwnd);
    for (size_t i = 0; i < items.size(); i++) {
        if (items[i] == want)
            return true;
        if (i < 12)
            *seen += " '" + utf8_of(items[i]) + "'";
    }
    return false;
}

// The widgets under root that have a window, depth first.
void windows_under(Widget root, std::vector<HWND> *out)
{
    if (root == nullptr)
        return;
    if (HWND hwnd = XtWidgetHwnd(root))
        out->push_back(hwnd);
    for (Widget c = root->first_child; c; c = c->next_sibling)
        windows_under(c, out);
}

int expect_control_text(const std::vector<std::string> &a, std::string *why, bool list)
{
    if (a.size() < 4)
        return fail_with(why, "bad arguments");
    Widget dialog = qz_hook_dialog_named(a[1].c_str());
    const std::u16string want = textenc_to_utf16(words_from(a, 3));
    if (list && a[2] == "*") { // any list of the dialog
        std::vector<HWND> windows;
        windows_under(dialog, &windows);
        std::string seen;
        for (HWND hwnd : windows)
            if (list_holds(hwnd, want, &seen))
                return 1;
        return fail_with(why, dialog ? "not listed; items:" + seen : "no such dialog");
    }
    Widget control = named_in(dialog, a[2]);
    HWND hwnd = control ? XtWidgetHwnd(control) : nullptr;
    if (hwnd == nullptr)
        return fail_with(why, "no such dialog or control");
    if (!list) {
        const std::u16string got = XtControlWideText(hwnd);
        return got == want ? 1 : fail_with(why, "shows '" + utf8_of(got) + "'");
    }
    std::string seen;
    return list_holds(hwnd, want, &seen) ? 1 : fail_with(why, "not listed; items:" + seen);
}

int expect_glyphs(const std::vector<std::string> &a, std::string *why)
{
    Widget dialog = qz_hook_dialog_named(a[1].c_str());
    if (dialog == nullptr)
        return fail_with(why, "no such dialog");
    std::vector<HWND> windows;
    windows_under(dialog, &windows);
    std::string lacking;
    for (HWND hwnd : windows) {
        std::vector<std::u16string> texts = items_of(hwnd);
        texts.push_back(XtControlWideText(hwnd));
        for (const std::u16string &text : texts)
            if (int missing = XtControlMissingGlyphs(hwnd, text); missing > 0)
                lacking += " '" + utf8_of(text) + "' (" + std::to_string(missing) + ")";
    }
    return lacking.empty() ? 1 : fail_with(why, "shown without glyphs:" + lacking);
}

int type_chars(const std::vector<std::string> &a, std::string *why)
{
    if (a.size() < 4)
        return fail_with(why, "bad arguments");
    Widget control = named_in(qz_hook_dialog_named(a[1].c_str()), a[2]);
    HWND hwnd = control ? XtWidgetHwnd(control) : nullptr;
    if (hwnd == nullptr)
        return fail_with(why, "no such dialog or control");
    SendMessageA(hwnd, EM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
    // As the keyboard sends them: the event loop's messages reach the
    // control through the toolkit's ANSI procedures.
    for (char16_t unit : textenc_to_utf16(words_from(a, 3)))
        SendMessageW(hwnd, WM_CHAR, static_cast<WPARAM>(unit), 1);
    return 1;
}

} // namespace

void hook_text_start(void)
{
    XtSetDrawnTextProc(on_drawn);
}

// -1 when the step is not one of these; 1 done; 0 failed (*why says why).
int text_hook_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *)
{
    if (a.empty())
        return -1;
    if (a[0] == "expect-drawn" || a[0] == "expect-drawn-part")
        return expect_drawn(w, a, why, a[0] == "expect-drawn-part");
    if (a[0] == "expect-undrawn")
        return expect_undrawn(w, a, why);
    if (a[0] == "expect-control-text")
        return expect_control_text(a, why, false);
    if (a[0] == "expect-list-item")
        return expect_control_text(a, why, true);
    if (a[0] == "expect-glyphs")
        return a.size() < 2 ? fail_with(why, "bad arguments") : expect_glyphs(a, why);
    if (a[0] == "type-chars")
        return type_chars(a, why);
    if (a[0] == "drawn-clear") {
        drawn.clear();
        return 1;
    }
    return -1;
}
