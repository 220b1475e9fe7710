// Private helpers shared by the framework's modules: the message being
// handled, temporary objects made from bare handles, the creation hook.
#ifndef AFINTERN_H
#define AFINTERN_H

#include "appframe.h"

#include <cstring>
#include <algorithm>
#include <memory>
#include <unordered_map>

// The style bits that tell a combo box's kind (simple, drop-down or
// drop-down list).
enum : LONG { AF_CBS_KIND = CBS_SIMPLE | CBS_DROPDOWN | CBS_DROPDOWNLIST };
// The bit of GetKeyState that tells a toggle key (Caps Lock, Num Lock) is on.
enum : SHORT { AF_KEY_TOGGLED = 1 };

// The message the window procedure is handling now (for Default).
struct AfCurrentMessage {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};
AfCurrentMessage &af_current_message();

// Temporary objects over handles nobody bound: made on demand, freed (the
// handle untouched) by af_delete_temp_maps at idle time.
template <class T, class H> class AfTempMap {
public:
  T *get(H h, H T::*member) {
    auto it = map_.find(h);
    if (it != map_.end())
      return it->second.get();
    auto obj = std::make_unique<T>();
    obj.get()->*member = h;
    T *raw = obj.get();
    map_.emplace(h, std::move(obj));
    return raw;
  }
  void clear(H T::*member) {
    for (auto &e : map_)
      e.second.get()->*member = nullptr;
    map_.clear();
  }

private:
  std::unordered_map<H, std::unique_ptr<T>> map_;
};

void af_delete_temp_maps();
void af_delete_gdi_temp_maps();

// Makes the next window created on this thread belong to wnd (bound and
// subclassed from its first message). Returns the previous pending window.
void af_hook_window_create(CWnd *wnd);
void af_unhook_window_create();

// Counts an exception stopped at a window procedure or callback.
void af_exception_caught();

// The owner of a new modal window started from start (any window of the
// program, or null): start's top-level window, or the modal window that
// covers it (its last active popup) while that one is disabled.
HWND AfSafeOwner(HWND start);

// A message box through the modal seam; prompt_id is what the hook sees
// (0 for a text of the program's own).
int af_message_box(const char *text, UINT prompt_id, UINT type);

// Sets a control's text from a value or reads it (WM_SETTEXT/WM_GETTEXT).
std::string af_window_text(HWND hwnd);
// The window is gone: what the text calls remembered of it goes too.
void af_text_forget(HWND hwnd);

// The first command id of the MDI client's list of children in the
// "Window" menu (one id a child, up from here).
constexpr UINT AF_FIRST_MDI_CHILD = 0xFF00;

#endif
