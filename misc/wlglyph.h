// wlglyph: text in a face that has its glyphs (Winelib only; see
// CMakeLists.txt). Where the font selected in a device context, or the font
// a system control draws with, has no glyph for some of a text's characters
// (a raster font holds one code page; Wine's Tahoma has no Greek; a
// printer's own fonts hold Latin alone), the text is drawn and measured in
// the first of a short list of common faces that has them all, at the same
// height, weight and slant. One list and one choice for the toolkit and the
// workbench's framework, so both show a text in the same stand-in face.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// How many characters of text are drawn as boxes with the font selected
// in dc: those it has no glyph for (a code point beyond the 16-bit plane, a
// surrogate pair, is one character, judged by the font's character map,
// and counts only when no stand-in face has it either: wl_text_out takes it
// from there).
int wl_missing_glyphs(HDC dc, const std::u16string &text);

// The code page GDI's A calls read text in on dc (its font's character set).
unsigned wl_code_page_of_dc(HDC dc);

// Where a stand-in face is taken: on the display and its memory contexts
// only, or on every device (printers and metafiles too).
enum WlGlyphDevices { WL_GLYPHS_DISPLAY, WL_GLYPHS_ANY_DEVICE };

// The font to draw text in on dc instead of the one selected there, which
// lacks some of its glyphs (wl_missing_glyphs: code points beyond the
// 16-bit plane that a stand-in face has do not count): the first stand-in
// face that has them all, else the one that lacks fewest; null when the
// selected font does best (or has them all, or dc is not a device devices
// names). The font is the program's for its whole life: never delete it.
HFONT wl_glyph_font(HDC dc, const std::u16string &text, WlGlyphDevices devices);

// The characters of text a control's font lacks (the system font when it was
// given none), as the control draws it: Wine's static texts, buttons, list
// and combo boxes draw a code point beyond the 16-bit plane as two boxes
// whatever their font (lacking it), unless wl_fit_control_font had it drawn
// again as one glyph (of the font or a stand-in face); its edit control
// draws it with its font; an owner-drawn control draws each text in its
// stand-in face.
int wl_control_missing_glyphs(HWND hwnd, const std::u16string &text);

// A control about to show text its font lacks glyphs of takes the first
// stand-in face that has them all (a control draws in its one font, an
// emoji's face for the whole text), so it shows what it holds (a list or
// combo box only when that face lacks fewer glyphs of all its strings).
// A static text, list or combo box given a code point beyond the 16-bit
// plane has, from then on, each of its texts holding one drawn again over
// Wine's two boxes after the control draws itself (wl_text_out, in its
// font, colours and place): its own text, the visible items, a drop-down
// list's selection field and its dropped list. The font it takes need then
// have only the other glyphs.
void wl_fit_control_font(HWND hwnd, const std::u16string &text);
// Such a control's texts drawn again at once, after a message handed to its
// class's procedure past the subclass (a static text draws its new text
// at once).
void wl_redraw_plane_texts(HWND hwnd);

// Where Wine's static text (aligned left), list box, combo box's dropped
// list or drop-down list's selection field lays out each text it shows
// that holds a code point beyond the 16-bit plane (the visible ones): the
// top left corner of its first line in client coordinates, drawn in the
// control's font.
struct WlShownText {
  std::u16string text;
  int x, y;
};
std::vector<WlShownText> wl_plane_texts_shown(HWND hwnd);

// The wide procedure of a system control's class (Static, Button, Edit,
// ListBox, ComboBox, ComboLBox), null for any other window. Called
// directly it takes UTF-16 past any ANSI subclass, whose message
// conversion would read wide text in the ANSI code page.
WNDPROC wl_control_wide_proc(HWND hwnd);

// For as long as it lives, the stand-in font of text selected in dc when
// the one selected there lacks some of its glyphs (wl_glyph_font).
class WlGlyphFont {
public:
  WlGlyphFont(HDC dc, const std::u16string &text, WlGlyphDevices devices = WL_GLYPHS_DISPLAY);
  ~WlGlyphFont();
  WlGlyphFont(const WlGlyphFont &) = delete;
  WlGlyphFont &operator=(const WlGlyphFont &) = delete;

private:
  HDC dc_;
  HGDIOBJ old_ = nullptr;
};

// A record of the texts a program draws, for its test scripts: once a proc
// is set, each drawing call that tells it (wl_tell_drawn_text) gives the
// device context, the text and how many of its characters the font
// selected there lacks. Null stops the record.
typedef void (*WlDrawnTextProc)(HDC dc, const std::u16string &text, int missing);
void wl_set_drawn_text_proc(WlDrawnTextProc proc);
// Tells the record of text about to be drawn on dc in the font selected
// there (nothing when no record is kept).
void wl_tell_drawn_text(HDC dc, const std::u16string &text);

// Text drawn and measured with the font selected in dc as GDI's W calls
// (ExtTextOutW, GetTextExtentPoint32W, GetTextExtentExPointW, DrawTextW)
// do, except that a code point beyond the 16-bit plane (an emoji) is drawn
// as one glyph, of the font's character map or, where it has none, of the
// first stand-in face that has it, at the same height and on the same
// baseline (on a printer, filled as its outline): Wine's W calls take each
// half of a surrogate pair for a character of its own and draw two boxes.
// Measuring and drawing go by the same advances.
BOOL wl_text_out(HDC dc, int x, int y, UINT options, const RECT *rect, const std::u16string &text);
SIZE wl_text_extent(HDC dc, const std::u16string &text);
// extents[k] is the width of the text's first k + 1 units (both units of a
// surrogate pair: the width up to the end of the pair).
BOOL wl_text_extents(HDC dc, const std::u16string &text, int *extents, SIZE *size);
// DrawTextW's formats that the framework and the toolkit use: lines,
// DT_WORDBREAK, DT_SINGLELINE, the alignments, DT_CALCRECT, DT_NOCLIP,
// DT_NOPREFIX, DT_EXPANDTABS, DT_END_ELLIPSIS (the other ellipses end the
// line alike).
int wl_draw_text(HDC dc, const std::u16string &text, RECT *rect, UINT format);

// A record of where texts holding a code point beyond the 16-bit plane
// were drawn, for test scripts that look at the pixels: once a proc is
// set, each such text wl_text_out draws (and wl_draw_text, line by line)
// gives the device context, the text and the top left corner of its cell
// in logical coordinates, after it is drawn, with the font it was drawn in
// still selected. Null stops the record.
typedef void (*WlDrawnPlaceProc)(HDC dc, const std::u16string &text, int x, int y);
void wl_set_drawn_place_proc(WlDrawnPlaceProc proc);
