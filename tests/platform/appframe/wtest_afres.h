// Resource ids of the framework's windowed tests (shared by their .rc
// scripts and sources).
#ifndef WTEST_AFRES_H
#define WTEST_AFRES_H

// Gives the dialogs, controls, strings and commands of the windowed tests the numbers by which
// resource scripts and sources refer to the same item. A changed number takes effect only once
// both sides are built again.
#define IDD_AF_VALUES 300
#define IDD_AF_MODELESS 301
#define IDD_AF_PAGE1 302
#define IDD_AF_PAGE2 303
#define IDD_AF_OLDFILE 304
#define IDD_AF_NAME 305
#define IDM_AF_MAIN 310
#define IDA_AF_MAIN 311

#define IDC_AF_TEXT 1001
#define IDC_AF_UINT 1002
#define IDC_AF_REAL 1003
#define IDC_AF_INT 1004
#define IDC_AF_CHECK3 1005
// The three ids are consecutive, as Win32 calls that take a radio group by its first and last id
// need.
#define IDC_AF_RADIO1 1006
#define IDC_AF_RADIO2 1007
#define IDC_AF_RADIO3 1008
#define IDC_AF_COMBO 1009
#define IDC_AF_LONG 1010
#define IDC_AF_CUSTOM 1200
#define IDC_AF_PAGEEDIT 1300

#define IDS_AF_TWO_ARGS 200
#define IDS_AF_PROMPT_OVERRIDE 61512

#define ID_AF_CMD_FRAME 32800
#define ID_AF_CMD_APP 32801
#define ID_AF_CMD_NONE 32802
#define ID_AF_CMD_OFF 32803
#define ID_AF_CMD_CHECKED 32804
#define ID_AF_CMD_NAME 32805
#define ID_AF_CMD_NAME_UNANSWERED 32806

#endif
