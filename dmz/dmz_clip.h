// dmz_clip: the clipboard seam of the clipboard drivers: two calls, one
// that reads the clipboard's text (CF_TEXT) and one that makes a text the
// clipboard's text. The drivers' parsing and formatting are plain code; the
// seam is the only part that talks to the window system. Without an
// installed seam the calls go to an in-process clipboard (the fake that the
// native tests use); the windowed program installs the Win32 one
// (dmz_clipwin.h).
//
// Plain C types only: the header is included by plain and by Win32 code.
#pragma once

struct wad;

// Results of clip_seam.get_text.
enum {
    CLIP_OK = 0,
    CLIP_NO_TEXT = 1,     // the clipboard holds no text (CF_TEXT)
    CLIP_CANNOT_OPEN = 2, // the clipboard cannot be opened
    CLIP_NO_MEMORY = 3    // its data cannot be had
};

struct clip_seam {
    // A new copy (malloc) of the clipboard's text up to its terminating
    // zero, read on behalf of the window's top-level window; CLIP_*.
    int (*get_text)(struct wad *window, char **text);
    // Replaces the clipboard's content with the text; 0, or -1 when the
    // clipboard cannot be opened or the memory cannot be had.
    int (*put_text)(struct wad *window, const char *text);
};

// Installs a seam (NULL: back to the in-process clipboard). The seam must
// outlive its use.
void clip_set_seam(const struct clip_seam *seam);
const struct clip_seam *clip_current_seam(void);

// The in-process clipboard. clip_fake_put with NULL leaves no text on it
// (as a picture alone would); clip_fake_fail makes the next calls fail
// with the given CLIP_* result (CLIP_OK: work again).
void clip_fake_put(const char *text);
const char *clip_fake_text(void);
void clip_fake_fail(int result);
