// Windowed checks of the database drivers' dialogs, each run through the
// drivers' seam and driven from a timer that waits for the dialog to show:
// "sqlConnect" (the password field shows "*****", keeps the typed text
// only in the dialog, refuses a paste and a 256th character; typing over a
// selection; OK, Enter, Cancel, closing the window), "tableselect" (the
// selection it starts on; OK, Apply, Cancel, Help), "editSQL" (a refused
// query shows its message over the editor, which stays; OK, SELECT,
// Cancel), the table-and-query flow over both, and whole imports through
// the Oracle driver over the stand-in client, logging on with what was
// typed. Screenshots of the three dialogs are kept.
#include "../gui/wtest_xm.h"

#include "db_import.h"
#include "dir.h"
#include "dmz_db.h"
#include "dmz_dbwin.h"
#include "gutil.h"
#include "iff.h"
#include "internat.h"
#include "oci7_fix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

Widget shell, board;
XmFontList fonts;

// The message ids of the Oracle driver's dialogs.
const dmz_db_texts texts = {0x34000008u, 0x34000010u, 0x3400000du, 0x34000011u, 0x3400000eu,
                            0x3400000fu, 0x3400000bu, 0x3400000cu, 0x3400000au, 0x34000009u};

Widget tree_widget(struct wad *) { return board; }
XmFontList dialog_fonts(struct wad *) { return fonts; }

// --- Steps run from a timer ------------------------------------------------------------

// A step waits for the dialog whose shell is named shell_name (a pop-up of
// the board, or found by find) to show, then acts on the dialog.
struct step {
  step(const char *name, std::function<void(Widget)> a, std::function<Widget()> f = nullptr)
      : shell_name(name), act(std::move(a)), find(std::move(f)) {}
  const char *shell_name;
  std::function<void(Widget dialog)> act;
  std::function<Widget()> find;
};
std::vector<step> steps;
size_t next_step;
int idle_polls;

Widget popup_named(Widget parent, const char *name) {
  for (Widget p = parent->popup_list; p; p = p->next_popup)
    if (std::strcmp(p->name, name) == 0 && !p->being_destroyed)
      return p;
  return nullptr;
}

bool shown(Widget s) { return s && XtWidgetHwnd(s) && IsWindowVisible(XtWidgetHwnd(s)); }
// Shown and not behind a modal box of its own.
bool ready(Widget s) { return shown(s) && IsWindowEnabled(XtWidgetHwnd(s)); }

void poll(XtPointer, XtIntervalId *) {
  if (next_step >= steps.size())
    return;
  step &s = steps[next_step];
  Widget dialog = s.find ? s.find() : nullptr;
  Widget sh = s.find ? (dialog ? XtParent(dialog) : nullptr) : popup_named(board, s.shell_name);
  if (ready(sh)) {
    idle_polls = 0;
    next_step++;
    s.act(sh->first_child);
  } else if (++idle_polls > 150) {
    // The awaited dialog never came: close whatever shows, so the run ends.
    dprintf(report_fd, "step %zu: %s never showed\n", next_step, s.shell_name);
    failures++;
    next_step = steps.size();
    for (Widget p = board->popup_list; p; p = p->next_popup)
      if (shown(p))
        PostMessageA(XtWidgetHwnd(p), WM_CLOSE, 0, 0);
    return;
  }
  if (next_step < steps.size())
    XtAppAddTimeOut(app, 40, poll, nullptr);
}

void start(std::vector<step> s) {
  steps = std::move(s);
  next_step = 0;
  idle_polls = 0;
  XtAppAddTimeOut(app, 40, poll, nullptr);
}

void steps_done(int line) {
  if (next_step != steps.size()) {
    failures++;
    dprintf(report_fd, "line %d: %zu of %zu steps ran\n", line, next_step, steps.size());
  }
}

// A button pressed as the user would: the click comes through the loop.
void press(Widget button) {
  CHECK(button != nullptr);
  if (button)
    PostMessageA(XtWidgetHwnd(button), BM_CLICK, 0, 0);
}

void type(Widget field, const char *keys) {
  for (const char *k = keys; *k; k++)
    SendMessageA(XtWidgetHwnd(field), WM_CHAR, static_cast<unsigned char>(*k), 1);
}

std::string window_text(Widget w) {
  char buffer[512] = "";
  GetWindowTextA(XtWidgetHwnd(w), buffer, sizeof buffer);
  return buffer;
}

std::string value_of(Widget w) {
  char *text = XmTextGetString(w);
  std::string s = text ? text : "";
  XtFree(text);
  return s;
}

std::string label_of(Widget w, XtResourceId id = XmNlabelString) {
  XmString s = nullptr;
  XtVaGetValues(w, id, &s, 0);
  char *t = s ? XmStringGetText(s) : nullptr;
  std::string r = t ? t : "";
  std::free(t);
  XmStringFree(s);
  return r;
}

Widget child(Widget dialog, const char *name) { return XtNameToWidget(dialog, name); }

void put_clipboard(const char *text) {
  if (!OpenClipboard(XtWidgetHwnd(shell)))
    return;
  EmptyClipboard();
  size_t n = std::strlen(text) + 1;
  HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, n);
  std::memcpy(GlobalLock(data), text, n);
  GlobalUnlock(data);
  SetClipboardData(CF_TEXT, data);
  CloseClipboard();
}

// --- "sqlConnect" ---------------------------------------------------------------------------

struct login_call {
  std::string user = "scott", password = "given", connect = "sales.db";
  int result = -1;
};

login_call run_login(std::vector<step> s) {
  login_call c;
  start(std::move(s));
  c.result = dmz_db_get_ui()->login(nullptr, &texts, &c.user, &c.password, &c.connect);
  return c;
}

void check_login() {
  // Typing, a paste, Backspace; the layout; OK.
  login_call c = run_login({{"sqlConnect_popup", [](Widget d) {
    char title[128] = "";
    GetWindowTextA(XtWidgetHwnd(XtParent(d)), title, sizeof title);
    CHECK(std::string(title) == "Oracle Login");
    Widget user = child(d, "*USERID_T"), password = child(d, "*PASSWORD_T"), connect = child(d, "*CONNECT_T");
    CHECK(user && password && connect);
    if (!user || !password || !connect)
      return;
    CHECK(value_of(user) == "scott" && value_of(connect) == "sales.db");
    CHECK(value_of(password).empty()); // the given password is not shown
    CHECK(label_of(child(d, "*USERID")) == "User name" && label_of(child(d, "*PASSWORD")) == "Password" &&
          label_of(child(d, "*CONNECT")) == "Connect string");
    CHECK(label_of(child(d, "OK")) == "OK" && label_of(child(d, "CANCEL")) == "Cancel");
    // The fields take the dialog font list.
    XmFontList got = nullptr;
    XtVaGetValues(password, XmNfontList, &got, 0);
    XFontStruct *field_font = got ? XmFontListGetDefaultFont(got) : nullptr;
    CHECK(field_font && field_font->fid == XmFontListGetDefaultFont(fonts)->fid);

    SetFocus(XtWidgetHwnd(password));
    type(password, "tigex");
    CHECK(window_text(password) == "*****");
    type(password, "\b");
    CHECK(window_text(password) == "****");
    type(password, "r");
    CHECK(window_text(password) == "*****" && value_of(password) == "*****");
    // A paste is refused, by message or by Ctrl+V.
    put_clipboard("pasted");
    SendMessageA(XtWidgetHwnd(password), WM_PASTE, 0, 0);
    CHECK(window_text(password) == "*****");
    type(password, "\x16");
    CHECK(window_text(password) == "*****");
    RedrawWindow(XtWidgetHwnd(XtParent(d)), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    save_screenshot(XtWidgetHwnd(XtParent(d)), "dmz_sqlconnect.bmp");

    // Labels left of their fields, rows in order, the separator above the
    // buttons, OK left of Cancel.
    Widget label = child(d, "*USERID"), sep = child(d, "SEP"), ok = child(d, "OK"), cancel = child(d, "CANCEL");
    CHECK(label->x + label->width <= user->x && label->y == user->y);
    XtArgVal alignment = -1;
    XtVaGetValues(label, XmNalignment, &alignment, 0);
    CHECK((alignment & 0xFF) == XmALIGNMENT_END);
    // The fields are tall enough for their font.
    CHECK(password->height >= field_font->ascent + field_font->descent);
    CHECK(user->y < password->y && password->y < connect->y);
    Widget rc = child(d, "RC");
    CHECK(rc->y + rc->height <= sep->y && sep->y < ok->y && ok->x < cancel->x && ok->y == cancel->y);
    XmTextSetString(user, "scott2");
    press(ok);
  }}});
  steps_done(__LINE__);
  CHECK(c.result == DMZ_DLG_OK);
  CHECK(c.user == "scott2" && c.password == "tiger" && c.connect == "sales.db");

  // At most 255 characters; a character typed over selected stars; Enter.
  c = run_login({{"sqlConnect_popup", [](Widget d) {
    Widget password = child(d, "*PASSWORD_T");
    std::string many(300, 'a');
    type(password, many.c_str());
    CHECK(window_text(password) == std::string(255, '*'));
    SendMessageA(XtWidgetHwnd(password), EM_SETSEL, 0, -1);
    type(password, "z");
    CHECK(window_text(password) == "*");
    SendMessageA(XtWidgetHwnd(password), EM_SETSEL, 1, 1);
    type(password, "y");
    CHECK(window_text(password) == "**");
    type(password, "\r");
  }}});
  steps_done(__LINE__);
  CHECK(c.result == DMZ_DLG_OK && c.password == "zy");

  // Cancel, and closing the window: nothing taken, the password gone.
  c = run_login({{"sqlConnect_popup", [](Widget d) {
    type(child(d, "*PASSWORD_T"), "abc");
    press(child(d, "CANCEL"));
  }}});
  steps_done(__LINE__);
  CHECK(c.result == DMZ_DLG_CANCEL && c.password.empty() && c.user == "scott");
  c = run_login({{"sqlConnect_popup", [](Widget d) { PostMessageA(XtWidgetHwnd(XtParent(d)), WM_CLOSE, 0, 0); }}});
  steps_done(__LINE__);
  CHECK(c.result == DMZ_DLG_CANCEL);
  pump_idle(50);
  CHECK(popup_named(board, "sqlConnect_popup") == nullptr);
  CHECK(IsWindowEnabled(XtWidgetHwnd(shell)));

  // With a description editor open, the dialog is its own.
  static Widget editor;
  editor = XmCreateFormDialog(board, "iffEditor", nullptr, 0);
  XtVaCreateManagedWidget("placeholder", xmLabelWidgetClass, editor, 0);
  XtManageChild(editor);
  pump_idle(50);
  c = run_login({step("sqlConnect_popup", [](Widget d) { press(child(d, "OK")); },
                      [] {
                        Widget s = popup_named(editor, "sqlConnect_popup");
                        return s ? s->first_child : nullptr;
                      })});
  steps_done(__LINE__);
  CHECK(c.result == DMZ_DLG_OK && c.password.empty());
  XtDestroyWidget(XtParent(editor));
  pump_idle(50);
}

// --- "tableselect" -----------------------------------------------------------------------

const std::vector<std::string> names = {"alpha", "my table", "gamma"};

struct choose_call {
  std::string selected;
  int result = -1;
};

choose_call run_choose(const char *initial, std::vector<step> s) {
  choose_call c;
  c.selected = initial;
  start(std::move(s));
  c.result = dmz_db_get_ui()->choose(nullptr, &texts, names, &c.selected);
  return c;
}

Widget sel(Widget d, int code) { return XmSelectionBoxGetChild(d, code); }

void check_choose() {
  // It starts on the selection given; Help leaves it up; OK answers.
  choose_call c = run_choose("my table", {{"tableselect_popup", [](Widget d) {
    char title[128] = "";
    GetWindowTextA(XtWidgetHwnd(XtParent(d)), title, sizeof title);
    CHECK(std::string(title) == "Select Table");
    CHECK(label_of(d, XmNlistLabelString) == "Tables" && label_of(d, XmNselectionLabelString) == "Selection" &&
          label_of(d, XmNapplyLabelString) == "Apply" && label_of(d, XmNcancelLabelString) == "Cancel" &&
          label_of(d, XmNhelpLabelString) == "Help");
    Widget list = sel(d, XmDIALOG_LIST);
    CHECK(XmListPartOf(list)->item_count == 3);
    int *positions = nullptr, count = 0;
    CHECK(XmListGetSelectedPos(list, &positions, &count) && count == 1 && positions[0] == 2);
    XtFree(positions);
    CHECK(value_of(sel(d, XmDIALOG_TEXT)) == "my table");
    save_screenshot(XtWidgetHwnd(XtParent(d)), "dmz_tableselect.bmp");
    SendMessageA(XtWidgetHwnd(sel(d, XmDIALOG_HELP_BUTTON)), BM_CLICK, 0, 0);
    CHECK(shown(XtParent(d)));
    press(sel(d, XmDIALOG_OK_BUTTON));
  }}});
  steps_done(__LINE__);
  CHECK(c.result == DMZ_DLG_OK && c.selected == "my table");

  // Another name picked, then Apply.
  c = run_choose("", {{"tableselect_popup", [](Widget d) {
    CHECK(value_of(sel(d, XmDIALOG_TEXT)).empty());
    XmListSelectPos(sel(d, XmDIALOG_LIST), 3, 1);
    CHECK(value_of(sel(d, XmDIALOG_TEXT)) == "gamma");
    press(sel(d, XmDIALOG_APPLY_BUTTON));
  }}});
  steps_done(__LINE__);
  CHECK(c.result == DMZ_DLG_APPLY && c.selected == "gamma");

  c = run_choose("alpha", {{"tableselect_popup", [](Widget d) { press(sel(d, XmDIALOG_CANCEL_BUTTON)); }}});
  steps_done(__LINE__);
  CHECK(c.result == DMZ_DLG_CANCEL && c.selected == "alpha");
}

// --- "editSQL" --------------------------------------------------------------------------------

int checks;
bool check_query(void *, const std::string &sql, std::string *message) {
  checks++;
  if (sql.find("nonsense") == std::string::npos)
    return true;
  *message = "no such query: " + sql;
  return false;
}

Widget editor_form() {
  Widget s = popup_named(board, "editSQL_popup");
  return s ? s->first_child : nullptr;
}

// The message box shown over the editor.
Widget editor_message() {
  Widget editor = editor_form();
  return editor ? gu_msgd_create(editor, nullptr) : nullptr;
}

struct edit_call {
  std::string text = "SELECT * from t";
  int result = -1;
};

edit_call run_edit(std::vector<step> s) {
  edit_call c;
  checks = 0;
  start(std::move(s));
  c.result = dmz_db_get_ui()->edit_sql(nullptr, &texts, &c.text, check_query, nullptr);
  return c;
}

void check_edit() {
  // A refused query: its message over the editor, which stays; then OK.
  std::string message_seen;
  bool editor_up = false;
  edit_call c = run_edit(
      {{"editSQL_popup",
        [](Widget d) {
          char title[128] = "";
          GetWindowTextA(XtWidgetHwnd(XtParent(d)), title, sizeof title);
          CHECK(std::string(title) == "SQL Query");
          Widget text = child(d, "*SQLtext"), ok = child(d, "OK"), select = child(d, "SELECT"),
                 cancel = child(d, "CANCEL");
          CHECK(text && ok && select && cancel);
          if (!text || !ok || !select || !cancel)
            return;
          CHECK(value_of(text) == "SELECT * from t");
          CHECK(label_of(select) == "SELECT");
          CHECK(ok->x < select->x && select->x < cancel->x && ok->y == cancel->y);
          CHECK(XtParent(text)->y + XtParent(text)->height <= ok->y);
          save_screenshot(XtWidgetHwnd(XtParent(d)), "dmz_editsql.bmp");
          XmTextSetString(text, "SELEC nonsense");
          press(ok);
        }},
       {"message",
        [&](Widget m) {
          message_seen = label_of(m, XmNmessageString);
          editor_up = shown(XtParent(editor_form()));
          press(XmMessageBoxGetChild(m, XmDIALOG_OK_BUTTON));
        },
        editor_message},
       {"editSQL_popup",
        [](Widget d) {
          CHECK(value_of(child(d, "*SQLtext")) == "SELEC nonsense");
          XmTextSetString(child(d, "*SQLtext"), "SELECT a FROM t");
          press(child(d, "OK"));
        }}});
  steps_done(__LINE__);
  CHECK(message_seen == "no such query: SELEC nonsense");
  CHECK(editor_up);
  CHECK(c.result == DMZ_DLG_OK && c.text == "SELECT a FROM t" && checks == 2);

  c = run_edit({{"editSQL_popup", [](Widget d) {
    XmTextSetString(child(d, "*SQLtext"), "SELECT b FROM t");
    press(child(d, "SELECT"));
  }}});
  steps_done(__LINE__);
  CHECK(c.result == DMZ_DLG_SELECT && c.text == "SELECT * from t" && checks == 0);
  c = run_edit({{"editSQL_popup", [](Widget d) { press(child(d, "CANCEL")); }}});
  steps_done(__LINE__);
  CHECK(c.result == DMZ_DLG_CANCEL && c.text == "SELECT * from t");
  pump_idle(50);
  CHECK(IsWindowEnabled(XtWidgetHwnd(shell)));
}

// --- Both, through the drivers' flow ----------------------------------------------------------

void check_flow() {
  // Apply on "my table" opens the editor on its quoted default query;
  // SELECT goes back to the table list, on the same name; OK takes it.
  iff_desc *desc = iff_alloc();
  std::string editor_text;
  start({{"tableselect_popup",
          [](Widget d) {
            XmListSelectPos(sel(d, XmDIALOG_LIST), 2, 1);
            press(sel(d, XmDIALOG_APPLY_BUTTON));
          }},
         {"editSQL_popup",
          [&](Widget d) {
            editor_text = value_of(child(d, "*SQLtext"));
            CHECK(popup_named(board, "tableselect_popup") == nullptr); // down while the editor runs
            press(child(d, "SELECT"));
          }},
         {"tableselect_popup",
          [](Widget d) {
            CHECK(value_of(sel(d, XmDIALOG_TEXT)) == "my table");
            press(sel(d, XmDIALOG_OK_BUTTON));
          }}});
  CHECK(dmz_db_choose_table(nullptr, &texts, names, desc, '"', check_query, nullptr) == 1);
  steps_done(__LINE__);
  CHECK(editor_text == "SELECT * from \"my table\"");
  CHECK(desc->db.table && std::strcmp(desc->db.table, "my table") == 0 && desc->db.sql == nullptr);

  // Without a table, a query typed in the editor wins.
  free(desc->db.table);
  desc->db.table = nullptr;
  start({{"tableselect_popup", [](Widget d) { press(sel(d, XmDIALOG_APPLY_BUTTON)); }},
         {"editSQL_popup", [](Widget d) {
            CHECK(value_of(child(d, "*SQLtext")).empty());
            XmTextSetString(child(d, "*SQLtext"), "SELECT 1");
            press(child(d, "OK"));
          }}});
  CHECK(dmz_db_choose_table(nullptr, &texts, names, desc, '"', check_query, nullptr) == 1);
  steps_done(__LINE__);
  CHECK(desc->db.sql && std::strcmp(desc->db.sql, "SELECT 1") == 0 && desc->db.table == nullptr);
  iff_free(desc);
}

// --- A whole import through the Oracle driver --------------------------------------------

// Logs on as user with the password typed key by key.
step log_on(const char *user, const char *password) {
  return step("sqlConnect_popup", [user, password](Widget d) {
    CHECK(value_of(child(d, "*CONNECT_T")).find("db.sqlite") != std::string::npos);
    XmTextSetString(child(d, "*USERID_T"), user);
    type(child(d, "*PASSWORD_T"), password);
    CHECK(window_text(child(d, "*PASSWORD_T")) == std::string(std::strlen(password), '*'));
    press(child(d, "OK"));
  });
}

void check_oracle_import() {
  char dir[] = "/tmp/dbdialogsXXXXXX";
  CHECK(mkdtemp(dir) != nullptr);
  const std::string file = std::string(dir) + "/db.sqlite";
  void *lib = so_load(OCI7_PLAIN_LIBRARY);
  CHECK(lib != nullptr);
  if (!lib)
    return;
  CHECK(oci7_fix::add_user(lib, file.c_str(), "scott", "tiger"));
  CHECK(oci7_fix::exec(lib, file.c_str(),
                       {"CREATE TABLE PETS (N NUMBER(3), NAME VARCHAR2(10))", "INSERT INTO PETS VALUES (7, 'cat')",
                        "INSERT INTO PETS VALUES (-2, 'dog')"}) == "");
  setenv("QZ_OCI_LIBRARY", OCI7_PLAIN_LIBRARY, 1);
  CHECK(init_drivers() != 0);
  dmz_oracle_reset_client();

  // The connect dialog, then the table list; the rows come.
  iff_desc *desc = iff_alloc();
  desc->format = DMZ_ID_ORACLE;
  desc->db.connect = strdup(file.c_str());
  std::vector<std::string> listed;
  start({log_on("scott", "tiger"), step("tableselect_popup", [&](Widget d) {
           Widget list = sel(d, XmDIALOG_LIST);
           for (int i = 1; i <= XmListPartOf(list)->item_count; i++) {
             XmListSelectPos(list, i, 1);
             listed.push_back(value_of(sel(d, XmDIALOG_TEXT)));
           }
           gu_text_set(sel(d, XmDIALOG_TEXT), "PETS");
           press(sel(d, XmDIALOG_OK_BUTTON));
         })});
  db_fix::imported r = db_fix::import(DMZ_ID_ORACLE, &desc);
  steps_done(__LINE__);
  CHECK(r.message.empty());
  CHECK(listed == std::vector<std::string>{"PETS"});
  CHECK(r.rows.size() == 2 && r.names == (std::vector<std::string>{"N", "NAME"}));
  if (r.rows.size() == 2)
    CHECK(r.rows[0][0].number == 7 && r.rows[0][1].text == "cat" && r.rows[1][0].number == -2);
  // What the dialog took stays in the description.
  CHECK(desc->db.userid && std::strcmp(desc->db.userid, "scott") == 0);
  CHECK(desc->db.password && std::strcmp(desc->db.password, "tiger") == 0);
  CHECK(desc->db.table && std::strcmp(desc->db.table, "PETS") == 0);
  iff_free(desc);

  // A wrong password: the client's own text, after the dialog.
  desc = iff_alloc();
  desc->format = DMZ_ID_ORACLE;
  desc->db.connect = strdup(file.c_str());
  start({log_on("scott", "tigre")});
  r = db_fix::import(DMZ_ID_ORACLE, &desc);
  steps_done(__LINE__);
  CHECK(!r.opened && r.message.find("01017") != std::string::npos);
  iff_free(desc);

  // Cancelled: no import, no message.
  desc = iff_alloc();
  desc->format = DMZ_ID_ORACLE;
  start({step("sqlConnect_popup", [](Widget d) { press(child(d, "CANCEL")); })});
  r = db_fix::import(DMZ_ID_ORACLE, &desc);
  steps_done(__LINE__);
  CHECK(!r.opened && r.message.empty());
  iff_free(desc);

  dmz_oracle_reset_client();
  unsetenv("QZ_OCI_LIBRARY");
  so_free(lib);
  unlink(file.c_str());
  rmdir(dir);
}

} // namespace

int main() {
  shell = XtVaAppInitialize(&app, "Xqz", nullptr, 0, nullptr, nullptr, nullptr, XtNx, (XtArgVal)40, XtNy,
                            (XtArgVal)40, XtNwidth, (XtArgVal)420, XtNheight, (XtArgVal)300, XtNtitle,
                            (XtArgVal) "Database dialogs", 0);
  board = XtVaCreateManagedWidget("board", xmBulletinBoardWidgetClass, shell, 0);
  XtRealizeWidget(shell);
  pump_idle(200);
  // The build's catalogues: lib/<language>/ of the native build folder, two
  // levels above the artefacts folder, which must exist for the path to
  // resolve (run first in a fresh build, no test has made it yet).
  mkdir(TEST_ARTEFACT_DIR, 0755);
  home_dir_set(TEST_ARTEFACT_DIR "/../..");
  internat_set_language("en", nullptr);
  msgfile *common = internat_open("com");
  CHECK(common != nullptr);
  gu_msgd_create(board, common);
  XmFontListEntry entry =
      XmFontListEntryLoad(shell->app->display, "-courier-medium-r-12-m-0-ansi", XmFONT_IS_FONT, XmFONTLIST_DEFAULT_TAG);
  fonts = XmFontListAppendEntry(nullptr, entry);
  XmFontListEntryFree(&entry);
  db_win_install(tree_widget, dialog_fonts);
  check_login();
  check_choose();
  check_edit();
  check_flow();
  check_oracle_import();
  dmz_db_set_ui(nullptr);
  XmFontListFree(fonts);
  if (failures)
    dprintf(report_fd, "database dialog checks: %d failed\n", failures);
  return failures ? 1 : 0;
}
