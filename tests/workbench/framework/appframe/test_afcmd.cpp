// Run-time classes, message-map dispatch and command routing without
// windows: which handler a message or command reaches through a class, its
// bases and a chain of targets, state queries, and creation by class name.
#include "afcmd.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string cmd_log;

class CmdBase : public CCmdTarget {
public:
  void OnBaseOnly() { cmd_log += "base-only;"; }
  void OnShared() { cmd_log += "base-shared;"; }
  intptr_t OnPing(uintptr_t w, intptr_t l) {
    cmd_log += "base-ping;";
    return static_cast<intptr_t>(w) + l;
  }
  int OnBaseEx(unsigned) {
    cmd_log += "base-ex;";
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CmdBase, CCmdTarget)
  ON_COMMAND(100, OnBaseOnly)
  ON_COMMAND(101, OnShared)
  ON_MESSAGE(0x0400, OnPing)
  ON_COMMAND_EX(105, OnBaseEx)
END_MESSAGE_MAP()

unsigned cmd_registered = 0xC123;

class CmdDerived : public CmdBase {
public:
  bool take_ex = false;
  void OnShared() { cmd_log += "derived-shared;"; }
  void OnRange(unsigned id) { cmd_log += "range" + std::to_string(id) + ";"; }
  void OnChange() { cmd_log += "change;"; }
  int OnEx(unsigned id) {
    cmd_log += "ex" + std::to_string(id) + (take_ex ? "-taken;" : "-passed;");
    return take_ex;
  }
  void OnUpdate102(CCmdUI *ui) { ui->Enable(0); ui->SetCheck(1); }
  intptr_t OnPing(uintptr_t, intptr_t) {
    cmd_log += "derived-ping;";
    return 7;
  }
  intptr_t OnRegistered(uintptr_t, intptr_t) {
    cmd_log += "registered;";
    return 9;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CmdDerived, CmdBase)
  ON_COMMAND(101, OnShared)
  ON_COMMAND_RANGE(200, 209, OnRange)
  ON_CONTROL(0x0300, 300, OnChange)
  ON_COMMAND_EX(105, OnEx)
  ON_UPDATE_COMMAND_UI(102, OnUpdate102)
  ON_MESSAGE(0x0401, OnPing)
  ON_REGISTERED_MESSAGE(cmd_registered, OnRegistered)
END_MESSAGE_MAP()

TEST(AfCmdDispatch, CommandsReachTheRightHandler) {
  const struct {
    unsigned id;
    int code;
    int handled;
    const char *log;
  } cases[] = {
      {100, CN_COMMAND, 1, "base-only;"},          // only in the base map
      {101, CN_COMMAND, 1, "derived-shared;"},     // the derived entry hides the base one
      {200, CN_COMMAND, 1, "range200;"},
      {209, CN_COMMAND, 1, "range209;"},
      {210, CN_COMMAND, 0, ""},                    // just past the range
      {300, 0x0300, 1, "change;"},                 // a control notification
      {300, CN_COMMAND, 0, ""},                    // same id, other code
      {101, 0x0300, 0, ""},
      {999, CN_COMMAND, 0, ""},
  };
  CmdDerived d;
  for (const auto &c : cases) {
    cmd_log.clear();
    EXPECT_EQ(d.OnCmdMsg(c.id, c.code, nullptr, nullptr), c.handled) << c.id;
    EXPECT_EQ(cmd_log, c.log) << c.id;
  }
}

TEST(AfCmdDispatch, WindowMessagesAndRegisteredOnes) {
  CmdDerived d;
  const struct {
    unsigned msg;
    int handled;
    intptr_t result;
    const char *log;
  } cases[] = {
      {0x0400, 1, 5, "base-ping;"},     // base handler: 2 + 3
      {0x0401, 1, 7, "derived-ping;"},
      {0xC123, 1, 9, "registered;"},
      {0xC124, 0, -1, ""},
      {AF_MSG_COMMAND, 0, -1, ""},      // commands never go the message way
  };
  for (const auto &c : cases) {
    cmd_log.clear();
    intptr_t r = -1;
    EXPECT_EQ(d.AfDispatchMessage(c.msg, 2, 3, &r), c.handled) << c.msg;
    EXPECT_EQ(r, c.result) << c.msg;
    EXPECT_EQ(cmd_log, c.log) << c.msg;
  }
}

TEST(AfCmdDispatch, ExHandlerMayPass) {
  CmdDerived d;
  cmd_log.clear();
  d.take_ex = true;
  EXPECT_EQ(d.OnCmdMsg(105, CN_COMMAND, nullptr, nullptr), 1);
  EXPECT_EQ(cmd_log, "ex105-taken;");
  cmd_log.clear();
  d.take_ex = false;
  // Passed on: the base's _EX handler passes too, so nobody handled it.
  EXPECT_EQ(d.OnCmdMsg(105, CN_COMMAND, nullptr, nullptr), 0);
  EXPECT_EQ(cmd_log, "ex105-passed;base-ex;");
}

// A target that routes what it does not handle to a second one, as windows
// route to their application.
class CmdChained : public CCmdTarget {
public:
  CCmdTarget *next = nullptr;
  void OnOwn() { cmd_log += "own;"; }
  int OnCmdMsg(unsigned id, int code, void *extra, AfCmdHandlerInfo *info) override {
    if (CCmdTarget::OnCmdMsg(id, code, extra, info))
      return 1;
    return next ? next->OnCmdMsg(id, code, extra, info) : 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CmdChained, CCmdTarget)
  ON_COMMAND(100, OnOwn)
END_MESSAGE_MAP()

TEST(AfCmdRouting, ChainAndStateQueries) {
  CmdDerived app;
  CmdChained wnd;
  wnd.next = &app;
  const struct {
    unsigned id;
    const char *log;
    int handled;
  } cases[] = {{100, "own;", 1}, {101, "derived-shared;", 1}, {204, "range204;", 1}, {555, "", 0}};
  for (const auto &c : cases) {
    cmd_log.clear();
    EXPECT_EQ(wnd.OnCmdMsg(c.id, CN_COMMAND, nullptr, nullptr), c.handled) << c.id;
    EXPECT_EQ(cmd_log, c.log) << c.id;
  }
  // Asking for a handler calls nothing and names the target that has it.
  cmd_log.clear();
  AfCmdHandlerInfo info{nullptr};
  EXPECT_EQ(wnd.OnCmdMsg(101, CN_COMMAND, nullptr, &info), 1);
  EXPECT_EQ(info.target, &app);
  EXPECT_EQ(cmd_log, "");

  // State of items: a state handler answers; else enabled only with a
  // command handler somewhere on the route.
  const struct {
    unsigned id;
    int answered;
    int enabled;
    int checked;
  } ui_cases[] = {{102, 1, 0, 1}, {100, 0, 1, -1}, {207, 0, 1, -1}, {555, 0, 0, -1}};
  for (const auto &c : ui_cases) {
    CCmdUI ui;
    ui.m_nID = c.id;
    EXPECT_EQ(ui.DoUpdate(&wnd, 1), c.answered) << c.id;
    EXPECT_EQ(ui.m_enabled, c.enabled) << c.id;
    EXPECT_EQ(ui.m_checked, c.checked) << c.id;
  }
  // Without disabling, an item nobody knows keeps its state.
  CCmdUI ui;
  ui.m_nID = 555;
  ui.DoUpdate(&wnd, 0);
  EXPECT_EQ(ui.m_enabled, -1);
}

// Run-time classes.
class RtShape : public CObject {
  DECLARE_DYNAMIC(RtShape)
};
IMPLEMENT_DYNAMIC(RtShape, CObject)
class RtCircle : public RtShape {
  DECLARE_DYNCREATE(RtCircle)
public:
  int radius = 3;
};
IMPLEMENT_DYNCREATE(RtCircle, RtShape)
class RtSquare : public RtShape {
  DECLARE_SERIAL(RtSquare)
};
IMPLEMENT_SERIAL(RtSquare, RtShape, 2)

TEST(AfRuntimeClass, KindsAndCreation) {
  RtCircle c;
  const struct {
    const CObject *obj;
    const CRuntimeClass *cls;
    int kind;
  } cases[] = {
      {&c, RUNTIME_CLASS(RtCircle), 1}, {&c, RUNTIME_CLASS(RtShape), 1},  {&c, RUNTIME_CLASS(CObject), 1},
      {&c, RUNTIME_CLASS(RtSquare), 0}, {&c, RUNTIME_CLASS(CCmdTarget), 0},
  };
  for (const auto &k : cases)
    EXPECT_EQ(k.obj->IsKindOf(k.cls), k.kind) << k.cls->m_lpszClassName;
  EXPECT_STREQ(c.GetRuntimeClass()->m_lpszClassName, "RtCircle");
  EXPECT_EQ(RUNTIME_CLASS(RtCircle)->m_nObjectSize, static_cast<int>(sizeof(RtCircle)));

  CObject *made = CRuntimeClass::CreateObject("RtCircle");
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(RtCircle)));
  EXPECT_EQ(static_cast<RtCircle *>(made)->radius, 3);
  delete made;
  made = RUNTIME_CLASS(RtSquare)->CreateObject();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsSerializable());
  EXPECT_EQ(made->GetRuntimeClass()->m_wSchema, 2u);
  delete made;
  // Only dynamic: no creation; unknown names: nothing.
  EXPECT_EQ(RUNTIME_CLASS(RtShape)->CreateObject(), nullptr);
  EXPECT_EQ(CRuntimeClass::CreateObject("NoSuchClass"), nullptr);
  EXPECT_EQ(CRuntimeClass::CreateObject(nullptr), nullptr);
  EXPECT_FALSE(c.IsSerializable());
}

} // namespace
