// dmz_clipwin: the Win32 clipboard seam (see dmz_clipwin.h). Every call
// opens and closes the clipboard; nothing is held between calls.
#include "dmz_clipwin.h"

#include "dmz_clip.h"

#include <cstdlib>
#include <cstring>

namespace {

// Set by clip_win_install and kept for the life of the program; while it is null the clipboard is
// opened with no owner window.
HWND (*owner_hook)(struct wad *) = nullptr;

HWND owner(struct wad *window)
{
    return owner_hook != nullptr ? owner_hook(window) : nullptr;
}

int win_get_text(struct wad *window, char **text)
{
    *text = nullptr;
    if (!IsClipboardFormatAvailable(CF_TEXT))
        return CLIP_NO_TEXT;
    if (!OpenClipboard(owner(window)))
        return CLIP_CANNOT_OPEN;
    // Stands for every way of not getting the data below: no handle, a failed lock or a failed
    // malloc.
    int result = CLIP_NO_MEMORY;
    HANDLE data = GetClipboardData(CF_TEXT);
    if (data != nullptr) {
        const char *locked = static_cast<const char *>(GlobalLock(data));
        if (locked != nullptr) {
            SIZE_T room = GlobalSize(data);
            size_t len = 0;
            // The block's size bounds the search for the zero, so text without a terminator is not
            // read past its end; the copy gets its own.
            while (len < room && locked[len] != '\0')
                len++;
            char *copy = static_cast<char *>(std::malloc(len + 1));
            if (copy != nullptr) {
                std::memcpy(copy, locked, len);
                copy[len] = '\0';
                *text = copy;
                result = CLIP_OK;
            }
            GlobalUnlock(data);
        }
    } else if (!IsClipboardFormatAvailable(CF_TEXT)) {
        // The text can vanish between the first check and the opening; that counts as no text, not
        // as a memory failure.
        result = CLIP_NO_TEXT;
    }
    CloseClipboard();
    return result;
}

int win_put_text(struct wad *window, const char *text)
{
    size_t len = std::strlen(text);
    // The block is filled before the clipboard is opened, so running out of memory leaves the old
    // content in place.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, len + 1);
    if (block == nullptr)
        return -1;
    char *locked = static_cast<char *>(GlobalLock(block));
    if (locked == nullptr) {
        GlobalFree(block);
        return -1;
    }
    std::memcpy(locked, text, len + 1);
    GlobalUnlock(block);
    if (!OpenClipboard(owner(window))) {
        GlobalFree(block);
        return -1;
    }
    EmptyClipboard();
    int result = 0;
    if (SetClipboardData(CF_TEXT, block) == nullptr) { // the clipboard owns it on success
        // Ownership passes only on success, so a refused block is still ours to free.
        GlobalFree(block);
        result = -1;
    }
    CloseClipboard();
    return result;
}

const clip_seam win_seam = {win_get_text, win_put_text};

} // namespace

void clip_win_install(HWND (*owner_of)(struct wad *window))
{
    owner_hook = owner_of;
    clip_set_seam(&win_seam);
}
