/* dssentry.h - the import module's entry function and its parameter block.
 *
 * Owns: the parameter block DSSPARAMS and the row record DSSROW as the host
 * sees them, the request and status values, the router that picks one
 * handler per request, the handlers over the module's single connection,
 * and the module's application object (OLE start-up).
 * Does not own: the connection's work (CDssData), the blocks once handed to
 * the host (the host releases them), the import dialogs.
 *
 * Nothing here throws: the entry is called across a module boundary.
 */
#ifndef DSSENTRY_H
#define DSSENTRY_H

#include "appframe.h"
#include "dssdata.h"
#include "dssglbl.h"

#include <cstddef>
#include <string>

/* ---- the parameter block ------------------------------------------------------------------
 * The host's block in a 64-bit layout: the owner window and the current
 * row are pointer-wide, every record is a 32-byte GLBLMEM; the order and
 * meaning of the fields are the host's (the 32-bit host used 364 bytes with
 * the offsets in the right-hand column).
 *
 *   OFFSET  SIZE  FIELD          MEANING                                         32-BIT
 *        0     4  request        one request bit and sub-flags in the low bits        0
 *        4     4  status         status bits, written by host and module              4
 *        8     4  result         result of the request                                8
 *       12     4  (padding, zero)
 *       16     8  owner          the host's window owning the module's dialogs       12
 *       24    96  classIds[3]    engine, cross-tab, server: 16-byte class ids       16
 *      120    96  userIds[3]     metadata, warehouse, datamart user ids (texts)      76
 *      216    96  passwords[3]   passwords 1 to 3, same order and form              136
 *      312    32  project        project name text                                  196
 *      344    32  report         report name text                                   216
 *      376    32  templ          template text                                      236
 *      408    32  filter         filter text                                        256
 *      440     4  unused1        (not used by the module)                           276
 *      444     4  rowCursor      index of the next row                              280
 *      448     4  rowCount       number of row records in rows                      284
 *      452     4  execCount      the count that the query execution returned        288
 *      456     4  unused2        (not used by the module)                           292
 *      460     4  (padding, zero)
 *      464    32  rows           array of DSSROW                                     296
 *      496     8  currentRow     address of the row record at the cursor            316
 *      504     4  columnCount                                                       320
 *      508     4  (padding, zero)
 *      512    32  columnTypes    one u32 type code per column                       324
 *      544    32  columnNames    the names as consecutive NUL-terminated texts      344
 *   576 bytes.
 */
struct DSSPARAMS {
  DWORD request;
  DWORD status;
  LONG result;
  DWORD reserved0;
  HWND owner;
  GLBLMEM classIds[3];
  GLBLMEM userIds[3];
  GLBLMEM passwords[3];
  GLBLMEM project;
  GLBLMEM report;
  GLBLMEM templ;
  GLBLMEM filter;
  DWORD unused1;
  DWORD rowCursor;
  DWORD rowCount;
  DWORD execCount;
  DWORD unused2;
  DWORD reserved1;
  GLBLMEM rows;
  void *currentRow;
  DWORD columnCount;
  DWORD reserved2;
  GLBLMEM columnTypes;
  GLBLMEM columnNames;
};
static_assert(offsetof(DSSPARAMS, request) == 0, "DSSPARAMS layout");
static_assert(offsetof(DSSPARAMS, status) == 4, "DSSPARAMS layout");
static_assert(offsetof(DSSPARAMS, result) == 8, "DSSPARAMS layout");
static_assert(offsetof(DSSPARAMS, owner) == 16, "DSSPARAMS layout");
static_assert(offsetof(DSSPARAMS, classIds) == 24, "DSSPARAMS layout");
static_assert(offsetof(DSSPARAMS, userIds) == 120, "DSSPARAMS layout");
static_assert(offsetof(DSSPARAMS, passwords) == 216, "DSSPARAMS layout");
static_assert(offsetof(DSSPARAMS, project) == 312, "DSSPARAMS layout");
static_assert(offsetof(DSSPARAMS, report) == 344, "DSSPARAMS layout");
static_assert(offsetof(DSSPARAMS, templ) == 376, "DSSPARAMS layout");
static_assert(offsetof(DSSPARAMS, filter) == 408, "DSSPARAMS layout");
static_assert(offsetof(DSSPARAMS, unused1) == 440, "DSSPARAMS layout");
static_assert(offsetof(DSSPARAMS, rowCursor) == 444, "DSSPARAMS layout");
static_assert(offsetof(DSSPARAMS, rowCount) == 448, "DSSPARAMS layout");
static_assert(offsetof(DSSPARAMS, execCount) == 452, "DSSPARAMS layout");
static_assert(offsetof(DSSPARAMS, unused2) == 456, "DSSPARAMS layout");
static_assert(offsetof(DSSPARAMS, rows) == 464, "DSSPARAMS layout");
static_assert(offsetof(DSSPARAMS, currentRow) == 496, "DSSPARAMS layout");
static_assert(offsetof(DSSPARAMS, columnCount) == 504, "DSSPARAMS layout");
static_assert(offsetof(DSSPARAMS, columnTypes) == 512, "DSSPARAMS layout");
static_assert(offsetof(DSSPARAMS, columnNames) == 544, "DSSPARAMS layout");
static_assert(sizeof(DSSPARAMS) == 576, "DSSPARAMS layout");

/* One row in the rows block:
 *
 *   OFFSET  SIZE  FIELD      MEANING                                    32-BIT
 *        0     4  cellCount  the column count                                0
 *        4     4  (padding, zero)
 *        8    32  cells      array of DSSFIELD in column order               4
 *   40 bytes (24 in the 32-bit layout). */
struct DSSROW {
  DWORD cellCount;
  DWORD reserved;
  GLBLMEM cells;
};
static_assert(offsetof(DSSROW, cellCount) == 0, "DSSROW layout");
static_assert(offsetof(DSSROW, cells) == 8, "DSSROW layout");
static_assert(sizeof(DSSROW) == 40, "DSSROW layout");

/* Request bits, in the order the router tests them, and their sub-flags. */
enum : DWORD {
  DSS_REQ_CLASS_IDS = 0x10000,
  DSS_REQ_IMPORT = 0x20000,
  DSS_REQ_NOP_1 = 0x40000,
  DSS_REQ_NOP_2 = 0x80000,
  DSS_REQ_REWIND = 0x100000,
  DSS_REQ_NOP_3 = 0x200000,
  DSS_REQ_CLEAN_UP = 0x400000,
  DSS_SUB_DIALOG = 0x1, /* class ids, rewind: required; import: the interactive dialog */
  DSS_SUB_LOGIN = 0x2   /* import: login only */
};

/* Status bits read, and values written, by the module. */
enum : DWORD {
  DSS_ST_ALLOCATE = 0x2,   /* allocate rows and column information after an import */
  DSS_ST_REUSE = 0x200,    /* rewrite the cells in the row records of the previous fill */
  DSS_ST_STORE = 0x400,    /* fill the rows; store the import specification */
  DSS_ST_CLASS_IDS = 0x15, /* the class-id request started */
  DSS_ST_IMPORTED = 0x48c, /* a successful import request */
  DSS_ST_STORED = 0x8c,    /* ... once the import specification was stored */
  DSS_ST_CLEANED = 0x1000  /* the clean-up request started */
};

/* Result values. */
enum : LONG {
  DSS_RES_OK = 0,
  DSS_RES_FAILED = 1,
  DSS_RES_WORKING = 1000,
  DSS_RES_NO_MEMORY = 2000
};

/* The request a request word asks for (the first bit set in priority
 * order). */
enum DssRequestKind {
  DSS_KIND_NONE,
  DSS_KIND_CLASS_IDS,
  DSS_KIND_IMPORT,
  DSS_KIND_NOTHING, /* accepted, nothing done */
  DSS_KIND_REWIND,
  DSS_KIND_CLEAN_UP
};
DssRequestKind DssRouteRequest(DWORD request);

/* count elements of unit bytes as a block size; 1 when the product does
 * not fit a block's 32-bit size. */
int DssBlockBytes(DWORD count, DWORD unit, DWORD *bytes);

/* Movable global-memory blocks a process may hold at once (the system's
 * table of them is finite). An import needs one per row record's cells and
 * one per text value. */
enum : DWORD { DSS_MOVEABLE_BLOCK_LIMIT = 65536 };

/* Texts of the import's refusal when its blocks would pass that limit
 * (before anything is allocated), and of its stop when a row's cells or a
 * text value found no block on the way (the text blocks already made are
 * released). */
std::string DssTooManyBlocksText(unsigned long long needed);
std::string DssBlocksRanOutText(DWORD row, DWORD rows);

/* ---- the handlers ------------------------------------------------------------------------- */
/* Allocates a record's block; GlblAlloc unless a test hands in another. */
typedef int (*DssAllocFn)(GLBLMEM *record);
/* Runs the interactive import modally over owner; 0 when it closed with
 * OK. The reports dialog unless a test hands in another. */
typedef long (*DssImportDialogFn)(CDssData *connection, HWND owner, void *context);

class CDssRequestHandler {
public:
  explicit CDssRequestHandler(CDssData *connection);
  CDssRequestHandler(const CDssRequestHandler &) = delete;
  CDssRequestHandler &operator=(const CDssRequestHandler &) = delete;

  void HandleClassIds(DSSPARAMS *params);
  void HandleImport(DSSPARAMS *params);
  void HandleRewind(DSSPARAMS *params);
  void HandleCleanUp(DSSPARAMS *params);
  void HandleNone(DSSPARAMS *params);
  /* Stores the import specification when the status has 0x400. */
  void StoreSpecification(DSSPARAMS *params);

  void SetAllocator(DssAllocFn alloc) { m_alloc = alloc ? alloc : GlblAlloc; }
  /* null: the reports dialog. */
  void SetImportDialog(DssImportDialogFn dialog, void *context);

private:
  long AllocateRows(DSSPARAMS *params);
  long FillRows(DSSPARAMS *params);
  /* The movable blocks FillRows will allocate: the row records without a
   * cell block to reuse and the text values of text columns. */
  unsigned long long BlocksNeeded(const DSSPARAMS *params, DWORD cell_bytes) const;
  /* Releases the text blocks of the cells this fill made, those of the rows
   * before row and the first column cells of row, and zeroes those cells. */
  void ReleaseTexts(DSSPARAMS *params, DWORD row, DWORD column) const;
  int StoreText(GLBLMEM *record, const char *text);

  CDssData *m_pData;
  DssAllocFn m_alloc = GlblAlloc;
  DssImportDialogFn m_dialog;
  void *m_dialogContext = nullptr;
};

class CDssRequestRouter {
public:
  explicit CDssRequestRouter(CDssRequestHandler *handler) : m_pHandler(handler) {}
  /* Runs the request of the word's first bit set (priority order). */
  void Route(DSSPARAMS *params);
  /* One call of the entry: 0 for a null block; else the request, then the
   * specification stored when the status has 0x400; 1. */
  int Run(DSSPARAMS *params);

private:
  CDssRequestHandler *m_pHandler;
};

/* Starts OLE (and the hosting of controls) for the module; TRUE when it
 * runs. */
typedef BOOL (*DssOleStartFn)();

/* The module's application object: starts OLE for the module; when OLE
 * cannot be started it shows string 100 and the start-up fails. */
class CDssModuleApp : public CWinApp {
public:
  CDssModuleApp() : CWinApp("agentbridge") {}
  BOOL InitInstance() override;
  /* How OLE is started (null: the framework's AfxOleInit); a host that
   * tests the module's start-up sets it before its first call. */
  void SetOleStart(DssOleStartFn start) { m_oleStart = start ? start : AfxOleInit; }

private:
  DssOleStartFn m_oleStart = AfxOleInit;
};

/* The module's start-up (its application object's InitInstance), run once
 * on the host's thread by the first call into the module (the entry or a
 * connection the host makes itself) in the module's state; FALSE when it
 * failed, then and on every later call. */
BOOL DssStartModule();

/* The module's connection and handler (made on first use, kept until the
 * module is unloaded). */
CDssRequestHandler *DssModuleHandler();

/* The exported entry: the C calling convention of the platform (the caller
 * removes the argument). */
extern "C" int __cdecl cdeclDssEntryProc(DSSPARAMS *params);

#endif
