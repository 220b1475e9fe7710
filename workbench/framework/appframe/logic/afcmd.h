/* afcmd.h - run-time classes, message maps and command routing.
 *
 * Owns: CObject and its run-time class records (DECLARE_DYNAMIC,
 * DECLARE_DYNCREATE, DECLARE_SERIAL, RUNTIME_CLASS, IsKindOf, creation by
 * class name), the message-map tables (DECLARE_MESSAGE_MAP,
 * BEGIN_MESSAGE_MAP, the ON_ macros that need no window types), CCmdTarget
 * with its command routing (OnCmdMsg), and the state part of CCmdUI.
 * Does not own: windows (appframe.h adds CWnd, the ON_WM_ macros and the
 * ON_NOTIFY family, which crack Win32 parameters).
 *
 * Written with standard types only so that it builds as plain code too:
 * the types are those of the windowed build (UINT is unsigned, BOOL int,
 * WPARAM uintptr_t, LPARAM and LRESULT intptr_t).
 *
 * A message-map entry: MESSAGE, CODE, FIRST ID, LAST ID and a thunk that
 * calls the handler on the class that wrote the map. Entries with message
 * AF_MSG_COMMAND are commands (code: the control notification, 0 for menu
 * commands and clicks, AF_CN_UPDATE_COMMAND_UI for state queries);
 * AF_MSG_NOTIFY entries are WM_NOTIFY notifications; every other entry is a
 * window message. Reflected entries (a control handling its own
 * notification) carry AF_MSG_REFLECT added to the message.
 */
#ifndef AFCMD_H
#define AFCMD_H

#include <cstddef>
#include <cstdint>

class CObject;
class CCmdTarget;
class CArchive;

/* ---- run-time classes ------------------------------------------------------ */
struct CRuntimeClass {
  const char *m_lpszClassName;
  int m_nObjectSize;
  unsigned m_wSchema;            /* 0xFFFF: not serialisable */
  CObject *(*m_pfnCreateObject)(); /* null: no creation by class */
  const CRuntimeClass *m_pBaseClass;
  CRuntimeClass *m_pNextClass;   /* registry of every class with a record */

  /* A new object of the class, or null when it cannot be created by class. */
  CObject *CreateObject() const;
  int IsDerivedFrom(const CRuntimeClass *base) const;
  /* The registered class of that name, or null. */
  static const CRuntimeClass *FromName(const char *name);
  /* A new object of the named class, or null. */
  static CObject *CreateObject(const char *name);
};

/* Links a class record into the registry when the program starts. */
struct AfClassInit {
  explicit AfClassInit(CRuntimeClass *c);
};

class CObject {
public:
  static CRuntimeClass af_class;
  virtual const CRuntimeClass *GetRuntimeClass() const;
  virtual ~CObject() = default;
  int IsKindOf(const CRuntimeClass *c) const;
  virtual void Serialize(CArchive &) {}
  int IsSerializable() const;

protected:
  CObject() = default;

public:
  CObject(const CObject &) = delete;
  CObject &operator=(const CObject &) = delete;
};

#define RUNTIME_CLASS(class_name) (&class_name::af_class)

#define DECLARE_DYNAMIC(class_name)                                                                \
public:                                                                                            \
  static CRuntimeClass af_class;                                                                   \
  const CRuntimeClass *GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name)                                                              \
  DECLARE_DYNAMIC(class_name)                                                                      \
  static CObject *CreateObject();

#define DECLARE_SERIAL(class_name) DECLARE_DYNCREATE(class_name)

#define AF_IMPLEMENT_CLASS(class_name, base_name, schema, create)                                  \
  CRuntimeClass class_name::af_class = {#class_name,  static_cast<int>(sizeof(class_name)),        \
                                        (schema),     (create),                                    \
                                        RUNTIME_CLASS(base_name), nullptr};                        \
  static AfClassInit af_init_##class_name(&class_name::af_class);                                  \
  const CRuntimeClass *class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_name)                                                   \
  AF_IMPLEMENT_CLASS(class_name, base_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_name)                                                 \
  CObject *class_name::CreateObject() { return new class_name; }                                   \
  AF_IMPLEMENT_CLASS(class_name, base_name, 0xFFFF, &class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_name, schema)                                            \
  CObject *class_name::CreateObject() { return new class_name; }                                   \
  AF_IMPLEMENT_CLASS(class_name, base_name, (schema), &class_name::CreateObject)

/* ---- message maps ---------------------------------------------------------- */
enum : unsigned {
  AF_MSG_NOTIFY = 0x004E,         /* WM_NOTIFY */
  AF_MSG_COMMAND = 0x0111,        /* WM_COMMAND */
  AF_MSG_REFLECT = 0xB000,        /* added to a message reflected to its control */
  AF_CN_COMMAND = 0,              /* a command: menu item, accelerator, click */
  AF_CN_UPDATE_COMMAND_UI = 0xFFFFFFFFu /* asking a command's state */
};
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI (-1)

/* What a handler is called with. */
struct AfMsgCall {
  unsigned message;
  uintptr_t wParam;
  intptr_t lParam;
  unsigned id;      /* command or control id */
  int code;         /* notification code */
  void *extra;      /* CCmdUI* for state queries, NMHDR* for notifications */
  intptr_t *result; /* the message's result */
};

/* Calls the handler; returns 1 handled, 0 not (an _EX handler's answer). */
typedef int (*AfMsgThunk)(CCmdTarget *target, const AfMsgCall &call);

struct AfMsgEntry {
  unsigned message;
  int code;
  unsigned id;
  unsigned last_id;
  AfMsgThunk thunk;
};

struct AfMsgMap {
  const AfMsgMap *(*base)();
  const AfMsgEntry *entries;
};

/* Filled by OnCmdMsg when asked only whether a handler exists. */
struct AfCmdHandlerInfo {
  CCmdTarget *target;
};

#define afx_msg

#define DECLARE_MESSAGE_MAP()                                                                      \
public:                                                                                            \
  static const AfMsgMap *af_this_map();                                                            \
                                                                                                   \
protected:                                                                                         \
  const AfMsgMap *GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(the_class, base_class)                                                   \
  const AfMsgMap *the_class::GetMessageMap() const { return the_class::af_this_map(); }            \
  const AfMsgMap *the_class::af_this_map() {                                                       \
    typedef the_class ThisClass;                                                                   \
    typedef base_class TheBaseClass;                                                               \
    static_cast<void>(sizeof(ThisClass));                                                          \
    static const AfMsgEntry af_entries[] = {

#define END_MESSAGE_MAP()                                                                          \
  { 0, 0, 0, 0, nullptr }                                                                          \
  }                                                                                                \
  ;                                                                                                \
  static const AfMsgMap af_map = {&TheBaseClass::af_this_map, af_entries};                         \
  return &af_map;                                                                                  \
  }

/* A thunk body: 't' is the target as ThisClass, 'c' the call. */
#define AF_THUNK(body)                                                                             \
  [](CCmdTarget * af_t, const AfMsgCall & c) -> int {                                              \
    ThisClass *t = static_cast<ThisClass *>(af_t);                                                 \
    (void)t;                                                                                       \
    (void)c;                                                                                       \
    body                                                                                           \
  }

#define AF_CMD_ENTRY(af_code, af_first, af_last, af_body)                                          \
  {AF_MSG_COMMAND, static_cast<int>(af_code), static_cast<unsigned>(af_first),                     \
   static_cast<unsigned>(af_last), AF_THUNK(af_body)},

#define ON_COMMAND(af_id, fn) AF_CMD_ENTRY(0, af_id, af_id, t->fn(); return 1;)
#define ON_COMMAND_RANGE(af_first, af_last, fn)                                                    \
  AF_CMD_ENTRY(0, af_first, af_last, t->fn(c.id); return 1;)
#define ON_COMMAND_EX(af_id, fn) AF_CMD_ENTRY(0, af_id, af_id, return t->fn(c.id) ? 1 : 0;)
#define ON_UPDATE_COMMAND_UI(af_id, fn)                                                            \
  AF_CMD_ENTRY(CN_UPDATE_COMMAND_UI, af_id, af_id, t->fn(static_cast<CCmdUI *>(c.extra)); return 1;)
#define ON_UPDATE_COMMAND_UI_RANGE(af_first, af_last, fn)                                          \
  AF_CMD_ENTRY(CN_UPDATE_COMMAND_UI, af_first, af_last,                                            \
               t->fn(static_cast<CCmdUI *>(c.extra)); return 1;)
#define ON_CONTROL(af_code, af_id, fn) AF_CMD_ENTRY(af_code, af_id, af_id, t->fn(); return 1;)
#define ON_CONTROL_RANGE(af_code, af_first, af_last, fn)                                           \
  AF_CMD_ENTRY(af_code, af_first, af_last, t->fn(c.id); return 1;)
#define ON_CONTROL_REFLECT(af_code, fn)                                                            \
  {AF_MSG_REFLECT + AF_MSG_COMMAND, static_cast<int>(af_code), 0, 0, AF_THUNK(t->fn(); return 1;)},
#define ON_CONTROL_REFLECT_EX(af_code, fn)                                                         \
  {AF_MSG_REFLECT + AF_MSG_COMMAND, static_cast<int>(af_code), 0, 0,                               \
   AF_THUNK(return t->fn() ? 1 : 0;)},
/* LRESULT fn(WPARAM, LPARAM) */
#define ON_MESSAGE(af_msg, fn)                                                                        \
  {static_cast<unsigned>(af_msg), 0, 0, 0,                                                            \
   AF_THUNK(*c.result = static_cast<intptr_t>(t->fn(c.wParam, c.lParam)); return 1;)},
/* The message number is read when the entry is used (a registered message
 * is known only at run time): af_msgvar is an unsigned variable. */
#define ON_REGISTERED_MESSAGE(af_msgvar, fn)                                                         \
  {0, 0, 0, 0,                                                                                     \
   AF_THUNK(if (c.message != (af_msgvar)) return 0;                                                  \
            *c.result = static_cast<intptr_t>(t->fn(c.wParam, c.lParam)); return 1;)},

/* ---- command targets --------------------------------------------------------- */
class CCmdUI;

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
public:
  CCmdTarget() = default;
  /* Routes a command (code: a control notification, CN_COMMAND or
   * CN_UPDATE_COMMAND_UI; a WM_NOTIFY notification travels as
   * AfNotifyCode(code)) to this target's map. With handler_info the handler
   * is not called: 1 only says that one exists. */
  virtual int OnCmdMsg(unsigned nID, int nCode, void *pExtra, AfCmdHandlerInfo *pHandlerInfo);

  static const AfMsgMap *af_this_map();
  virtual const AfMsgMap *GetMessageMap() const;

  /* Calls the first handler of a window message in the maps of this class
   * and its bases; 1 when one handled it (*result set). */
  int AfDispatchMessage(unsigned message, uintptr_t wParam, intptr_t lParam, intptr_t *result);

  /* Finds the map entry of a command; null when none. */
  const AfMsgEntry *AfFindCommandEntry(unsigned nID, int nCode) const;
};

/* The code under which a WM_NOTIFY notification is routed as a command. */
inline int AfNotifyCode(int notify_code) {
  return static_cast<int>((AF_MSG_NOTIFY << 16) | (static_cast<unsigned>(notify_code) & 0xFFFFu));
}
/* Extra argument of a routed notification. */
struct AfNotifyArgs {
  void *nmhdr;       /* NMHDR* */
  intptr_t *result;
};

/* The state of one user-interface item asked through ON_UPDATE_COMMAND_UI.
 * This part keeps what the handler asked; the window-side classes (menus,
 * controls) apply it in their overrides. */
class CCmdUI {
public:
  unsigned m_nID = 0;
  unsigned m_nIndex = 0;
  unsigned m_nIndexMax = 0;
  void *m_pMenu = nullptr;    /* CMenu* when the item is a menu item */
  void *m_pOther = nullptr;   /* CWnd* when the item is a control */
  int m_bEnableChanged = 0;
  int m_bContinueRouting = 0;

  int m_enabled = -1;         /* last state asked (-1 not asked) */
  int m_checked = -1;
  int m_radio = -1;
  const char *m_text = nullptr;

  virtual ~CCmdUI() = default;
  virtual void Enable(int bOn = 1);
  virtual void SetCheck(int nCheck = 1);
  virtual void SetRadio(int bOn = 1);
  virtual void SetText(const char *text);
  void ContinueRouting() { m_bContinueRouting = 1; }

  /* Asks target for the item's state; when nobody answers and
   * disable_if_no_handler is set, the item is enabled only when a command
   * handler for it exists. Returns 1 when a state handler answered. */
  int DoUpdate(CCmdTarget *target, int disable_if_no_handler);
};

#endif
