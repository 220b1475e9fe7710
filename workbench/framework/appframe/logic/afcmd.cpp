// Run-time class records, message-map lookup and command routing.
#include "afcmd.h"

#include <cstring>

namespace {
// The list head is a function-local static, so it is set up on first use; AfClassInit objects in
// other source files can link their records whatever order the static constructors run in.
CRuntimeClass *&af_class_list() {
  static CRuntimeClass *first = nullptr;
  return first;
}
} // namespace

// The null base makes this record the end of an IsDerivedFrom walk.
CRuntimeClass CObject::af_class = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr,
                                   nullptr, nullptr};
static AfClassInit af_init_CObject(&CObject::af_class);

const CRuntimeClass *CObject::GetRuntimeClass() const { return &CObject::af_class; }

int CObject::IsKindOf(const CRuntimeClass *c) const { return GetRuntimeClass()->IsDerivedFrom(c); }

int CObject::IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFF; }

// Pushes the record at the front of the list. Link a record once only: linking the current head
// again would point it at itself, and a FromName miss would then loop forever.
AfClassInit::AfClassInit(CRuntimeClass *c) {
  c->m_pNextClass = af_class_list();
  af_class_list() = c;
}

CObject *CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

// Compares record addresses, not names, starting with the class itself, so a class counts as
// derived from itself; a null base gives 0.
int CRuntimeClass::IsDerivedFrom(const CRuntimeClass *base) const {
  for (const CRuntimeClass *c = this; c; c = c->m_pBaseClass)
    if (c == base)
      return 1;
  return 0;
}

const CRuntimeClass *CRuntimeClass::FromName(const char *name) {
  if (!name)
    return nullptr;
  // When two records share a name, the one linked last is found.
  for (const CRuntimeClass *c = af_class_list(); c; c = c->m_pNextClass)
    if (std::strcmp(c->m_lpszClassName, name) == 0)
      return c;
  return nullptr;
}

CObject *CRuntimeClass::CreateObject(const char *name) {
  const CRuntimeClass *c = FromName(name);
  return c ? c->CreateObject() : nullptr;
}

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AfMsgMap *CCmdTarget::af_this_map() {
  // The null thunk ends every scan over entries, and the null base below ends the walk over maps.
  static const AfMsgEntry entries[] = {{0, 0, 0, 0, nullptr}};
  static const AfMsgMap map = {nullptr, entries};
  return &map;
}

const AfMsgMap *CCmdTarget::GetMessageMap() const { return af_this_map(); }

namespace {
// A command entry answers (id, code): message WM_COMMAND with the same code,
// or WM_NOTIFY with the code's low word when code is a routed notification.
bool af_entry_matches(const AfMsgEntry &e, unsigned id, int code) {
  if (id < e.id || id > e.last_id)
    return false;
  // Notification codes are compared by low word because AfNotifyCode keeps only that: -2 travels
  // as 0x004EFFFE, and an entry code of -2 also ends in 0xFFFE.
  if ((static_cast<unsigned>(code) >> 16) == AF_MSG_NOTIFY &&
      static_cast<unsigned>(code) != AF_CN_UPDATE_COMMAND_UI)
    return e.message == AF_MSG_NOTIFY &&
           (static_cast<unsigned>(e.code) & 0xFFFFu) == (static_cast<unsigned>(code) & 0xFFFFu);
  return e.message == AF_MSG_COMMAND && e.code == code;
}
} // namespace

const AfMsgEntry *CCmdTarget::AfFindCommandEntry(unsigned nID, int nCode) const {
  // GetMessageMap is virtual, so the search starts at the most derived class and its entries come
  // before those of the bases.
  for (const AfMsgMap *m = GetMessageMap(); m; m = m->base ? m->base() : nullptr)
    for (const AfMsgEntry *e = m->entries; e->thunk; e++)
      if (af_entry_matches(*e, nID, nCode))
        return e;
  return nullptr;
}

int CCmdTarget::OnCmdMsg(unsigned nID, int nCode, void *pExtra, AfCmdHandlerInfo *pHandlerInfo) {
  for (const AfMsgMap *m = GetMessageMap(); m; m = m->base ? m->base() : nullptr) {
    for (const AfMsgEntry *e = m->entries; e->thunk; e++) {
      if (!af_entry_matches(*e, nID, nCode))
        continue;
      // Answers before the thunk runs, so an _EX handler that would decline still counts as
      // existing.
      if (pHandlerInfo) {
        pHandlerInfo->target = this;
        return 1;
      }
      intptr_t dummy = 0;
      AfMsgCall call{};
      call.message = e->message;
      call.id = nID;
      call.code = nCode;
      call.extra = pExtra;
      call.result = &dummy;
      // The handler gets the inner header rather than the AfNotifyArgs wrapper; dummy stands in
      // for a missing result, so the thunk can write through the pointer.
      if (e->message == AF_MSG_NOTIFY && pExtra) {
        AfNotifyArgs *n = static_cast<AfNotifyArgs *>(pExtra);
        call.extra = n->nmhdr;
        call.lParam = reinterpret_cast<intptr_t>(n->nmhdr);
        call.result = n->result ? n->result : &dummy;
      }
      if (e->thunk(this, call)) {
        // A state handler may pass the question on to the next target.
        if (nCode == CN_UPDATE_COMMAND_UI && pExtra && static_cast<CCmdUI *>(pExtra)->m_bContinueRouting) {
          // Clears the flag so the next target starts fresh; returning 0 also skips this target's
          // remaining entries and base maps.
          static_cast<CCmdUI *>(pExtra)->m_bContinueRouting = 0;
          return 0;
        }
        return 1;
      }
      // An _EX handler said "not mine": look further.
    }
  }
  return 0;
}

int CCmdTarget::AfDispatchMessage(unsigned message, uintptr_t wParam, intptr_t lParam, intptr_t *result) {
  // Commands and notifications travel through OnCmdMsg.
  if (message == AF_MSG_COMMAND || message == AF_MSG_NOTIFY)
    return 0;
  for (const AfMsgMap *m = GetMessageMap(); m; m = m->base ? m->base() : nullptr) {
    for (const AfMsgEntry *e = m->entries; e->thunk; e++) {
      // Registered-message entries (message 0) check the number themselves.
      if (e->message != message && e->message != 0)
        continue;
      AfMsgCall call{};
      call.message = message;
      call.wParam = wParam;
      call.lParam = lParam;
      // Passed on unchecked, and ON_MESSAGE thunks write through it, so result must not be null.
      call.result = result;
      if (e->thunk(this, call))
        return 1;
    }
  }
  return 0;
}

void CCmdUI::Enable(int bOn) {
  m_enabled = bOn ? 1 : 0;
  m_bEnableChanged = 1;
}
void CCmdUI::SetCheck(int nCheck) { m_checked = nCheck; }
void CCmdUI::SetRadio(int bOn) { m_radio = bOn ? 1 : 0; }
// Keeps only the pointer, so the text must outlive its use here.
void CCmdUI::SetText(const char *text) { m_text = text; }

int CCmdUI::DoUpdate(CCmdTarget *target, int disable_if_no_handler) {
  if (!target)
    return 0;
  m_bEnableChanged = 0;
  if (target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr))
    return 1;
  // Also reached when a state handler continued routing; if it called Enable, its choice stands.
  if (disable_if_no_handler && !m_bEnableChanged) {
    AfCmdHandlerInfo info{nullptr};
    // Passing info makes this a query, so the command is not run; its 1 or 0 becomes the enabled
    // state.
    Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
  }
  return 0;
}
