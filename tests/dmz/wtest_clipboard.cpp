// Windowed checks of the clipboard drivers over Wine's clipboard: an export
// through driver 13 lands on the clipboard as CF_TEXT (tab-separated lines
// ended by CR LF) and is imported back through driver 13; a clipboard that
// holds only a bitmap gives the no-text message; no temporary file stays.
#include "dmz_clipwin.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "dmz_clip.h"
#include "dmz_msg.h"
#include "dmz_text.h"
#include "filedmz.h"
#include "iff.h"
#include "qz_row.h"
#include "tempfile.h"

namespace {

// The toolkit sends the standard streams to the null device at start-up:
// the report goes to a copy of standard error taken before that.
int report_fd = fcntl(2, F_DUPFD, 20);
int failures;

// A failed check only counts and reports, then the code goes on, so anything that would crash on a
// null needs its own test after the check. The condition is evaluated once, which lets calls with
// side effects, such as a row write, stand inside it.
#define CHECK(cond)                                                                              \
  do {                                                                                           \
    if (!(cond)) {                                                                               \
      failures++;                                                                                \
      dprintf(report_fd, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                \
    }                                                                                            \
  } while (0)

HWND owner_window;

// Ignores its argument and reads the window at call time, so one owner serves every caller.
HWND owner_of(struct wad *)
{
    return owner_window;
}

// Gives the names in the temporary directory made of eight digits and ".txt". Being a set, the
// result compares equal whatever order readdir returns. A directory that cannot be opened gives an
// empty set.
std::set<std::string> clip_files()
{
    std::set<std::string> found;
    DIR *dir = opendir(tmp_dir());
    if (dir == nullptr)
        return found;
    while (dirent *e = readdir(dir)) {
        std::string name = e->d_name;
        // For "00012345.txt" the first non-digit is the dot at index 8, so it is kept;
        // "0001234a.txt" stops at 7 and is left out.
        if (name.size() == 12 && name.compare(8, 4, ".txt") == 0 &&
            name.find_first_not_of("0123456789") == 8)
            found.insert(name);
    }
    closedir(dir);
    return found;
}

// The clipboard's CF_TEXT read straight through Win32.
std::string clipboard_text()
{
    std::string text;
    // The marker differs from the empty string returned when the clipboard opens but holds no
    // text.
    if (!OpenClipboard(owner_window))
        return "<cannot open>";
    // The handle stays the clipboard's: it is not freed here, and the text is copied out before
    // the clipboard is closed.
    HANDLE h = GetClipboardData(CF_TEXT);
    if (h != nullptr) {
        const char *p = static_cast<const char *>(GlobalLock(h));
        if (p != nullptr)
            text = p;
        GlobalUnlock(h);
    }
    CloseClipboard();
    return text;
}

// Leaves its text on the clipboard, which import_back then reads.
void export_node()
{
    import_driver *drv = get_driver(13);
    CHECK(drv != nullptr && drv->ops.create != nullptr);
    if (drv == nullptr)
        return;
    // The template carries the column names and kinds, and the names come out as the header line;
    // the row below carries only values.
    qz_row *templ = qz_row_create(2);
    templ->slots[0].name = "A";
    templ->slots[0].kind = V_STRING;
    templ->slots[1].name = "B";
    templ->slots[1].kind = V_DOUBLE;
    void *w = drv->ops.create("", templ);
    CHECK(w != nullptr);
    qz_row *row = qz_row_create(2);
    char texts[3][4] = {"x", "y", "z"};
    for (int r = 0; r < 3; r++) {
        row->slots[0].value.type = V_STRING;
        row->slots[0].value.payload.s = texts[r];
        row->slots[1].value.type = V_DOUBLE;
        // Gives 0.5, 1.5 and 2.5, all exact in binary, so import_back can compare their sum with
        // 4.5 exactly.
        row->slots[1].value.payload.d = r + 0.5;
        CHECK(drv->ops.write(w, row) == 1);
    }
    CHECK(drv->ops.finish(w) == 1);
    qz_row_free(row);
    qz_row_free(templ);
    std::string text = clipboard_text();
    CHECK(text == "A\tB\r\nx\t0.5\r\ny\t1.5\r\nz\t2.5\r\n");
    // The check prints only its condition, so the text actually found is printed here.
    if (text != "A\tB\r\nx\t0.5\r\ny\t1.5\r\nz\t2.5\r\n")
        dprintf(report_fd, "clipboard text: [%s]\n", text.c_str());
}

// Needs the clipboard as export_node left it. The header must come back as names, and the column
// kinds as string and double.
void import_back()
{
    char message[IMPORT_MESSAGE_SIZE] = "";
    iff_desc *d = nullptr;
    import_driver *drv = nullptr;
    void *src = nullptr;
    CHECK(open_source("", 13, message, &d, &drv, &src, nullptr) == 1);
    if (src == nullptr) {
        dprintf(report_fd, "open failed: %s\n", message);
        return;
    }
    import_record *fields = drv->ops.fields(src);
    CHECK(fields != nullptr && fields->nf == 2);
    if (fields != nullptr && fields->nf == 2) {
        CHECK(std::strcmp(fields->slots[0].name, "A") == 0);
        CHECK(std::strcmp(fields->slots[1].name, "B") == 0);
        CHECK(fields->slots[0].kind == V_STRING && fields->slots[1].kind == V_DOUBLE);
    }
    int records = 0;
    double sum = 0;
    while (import_record *row = drv->ops.next(src)) {
        records++;
        sum += row->slots[1].value.payload.d;
    }
    CHECK(records == 3);
    CHECK(sum == 4.5);
    drv->ops.close(src);
    iff_free(d);
}

// Empties the clipboard, so it must run after import_back.
void bitmap_only()
{
    CHECK(OpenClipboard(owner_window));
    // Also makes the opening window the clipboard's owner, which placing data requires.
    EmptyClipboard();
    HBITMAP bitmap = CreateBitmap(4, 4, 1, 1, nullptr);
    // Once this succeeds the system owns the bitmap, so it is not deleted here.
    CHECK(SetClipboardData(CF_BITMAP, bitmap) != nullptr);
    CloseClipboard();
    char message[IMPORT_MESSAGE_SIZE] = "";
    iff_desc *d = nullptr;
    void *src = nullptr;
    CHECK(open_source("", 14, message, &d, nullptr, &src, nullptr) == 0);
    char expect[IMPORT_MESSAGE_SIZE];
    // Building the expected text from the message id keeps the check independent of its wording.
    dmz_msg_set(expect, 0x21000003u);
    CHECK(std::strcmp(message, expect) == 0);
    iff_free(d);
}

} // namespace

int main(int, char **)
{
    owner_window = CreateWindowA("STATIC", "clipboard test", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    CHECK(owner_window != nullptr);
    clip_win_install(owner_of);
    CHECK(init_drivers() == 1);
    // Taken before any driver runs, so files already present do not count as left behind.
    std::set<std::string> before = clip_files();
    export_node();
    import_back();
    bitmap_only();
    CHECK(clip_files() == before);
    DestroyWindow(owner_window);
    dprintf(report_fd, "wtest_clipboard: %d failure(s)\n", failures);
    return failures == 0 ? 0 : 1;
}
