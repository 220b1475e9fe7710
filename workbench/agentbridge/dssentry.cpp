// dssentry.cpp - the requests of the entry function over one connection.
#include "dssentry.h"
#include "dssdialogs.h"

#include <cstdio>
#include <cstring>

// ---- routing ----------------------------------------------------------------------------------------

DssRequestKind DssRouteRequest(DWORD request) {
  // The order of the tests is the priority when several bits are set: a request with both the
  // import and the clean-up bit is an import. The first two no-operation bits also outrank a
  // rewind, the third only a clean-up.
  if (request & DSS_REQ_CLASS_IDS)
    return DSS_KIND_CLASS_IDS;
  if (request & DSS_REQ_IMPORT)
    return DSS_KIND_IMPORT;
  if (request & (DSS_REQ_NOP_1 | DSS_REQ_NOP_2))
    return DSS_KIND_NOTHING;
  if (request & DSS_REQ_REWIND)
    return DSS_KIND_REWIND;
  if (request & DSS_REQ_NOP_3)
    return DSS_KIND_NOTHING;
  if (request & DSS_REQ_CLEAN_UP)
    return DSS_KIND_CLEAN_UP;
  return DSS_KIND_NONE;
}

int DssBlockBytes(DWORD count, DWORD unit, DWORD *bytes) {
  // Both factors have 32 bits, so their product always fits in 64 and can be checked before
  // narrowing. A count of 1073741824 with a unit of 4 gives 4294967296, one too many, and *bytes
  // stays untouched.
  unsigned long long product = static_cast<unsigned long long>(count) * unit;
  if (product > 0xFFFFFFFFull)
    return 1;
  *bytes = static_cast<DWORD>(product);
  return 0;
}

void CDssRequestRouter::Route(DSSPARAMS *params) {
  switch (DssRouteRequest(params->request)) {
  case DSS_KIND_CLASS_IDS:
    m_pHandler->HandleClassIds(params);
    break;
  case DSS_KIND_IMPORT:
    m_pHandler->HandleImport(params);
    break;
  // A no-operation request leaves the parameters as they came, whereas one with no known bit goes
  // to HandleNone and is marked as failed.
  case DSS_KIND_NOTHING:
    break;
  case DSS_KIND_REWIND:
    m_pHandler->HandleRewind(params);
    break;
  case DSS_KIND_CLEAN_UP:
    m_pHandler->HandleCleanUp(params);
    break;
  case DSS_KIND_NONE:
    m_pHandler->HandleNone(params);
    break;
  }
}

int CDssRequestRouter::Run(DSSPARAMS *params) {
  if (!params)
    return 0;
  Route(params);
  // Tested after routing because the handlers rewrite the status. The return value says only that
  // there were parameters to work on; success or failure stands in params->result.
  if (params->status & DSS_ST_STORE)
    m_pHandler->StoreSpecification(params);
  return 1;
}

std::string DssTooManyBlocksText(unsigned long long needed) {
  char text[400];
  std::snprintf(text, sizeof text,
                "The report's result needs %llu memory blocks (one for each row and one for each text value), "
                "more than the %lu movable memory blocks a process may hold at once. Nothing was imported: "
                "choose a report or a filter that gives fewer rows.",
                needed, static_cast<unsigned long>(DSS_MOVEABLE_BLOCK_LIMIT));
  return text;
}

// The row comes in counted from 0 and is shown counted from 1, so a stop at row 0 of 10 reads "row
// 1 of 10".
std::string DssBlocksRanOutText(DWORD row, DWORD rows) {
  char text[400];
  std::snprintf(text, sizeof text,
                "The import stopped at row %lu of %lu: no movable memory block was left (a process may hold at "
                "most %lu movable memory blocks at once, and the program holds many already). Nothing was "
                "imported.",
                static_cast<unsigned long>(row) + 1, static_cast<unsigned long>(rows),
                static_cast<unsigned long>(DSS_MOVEABLE_BLOCK_LIMIT));
  return text;
}

// ---- the handlers ----------------------------------------------------------------------------------

CDssRequestHandler::CDssRequestHandler(CDssData *connection) : m_pData(connection), m_dialog(DssRunImportDialog) {}

void CDssRequestHandler::SetImportDialog(DssImportDialogFn dialog, void *context) {
  // A null dialog brings back the built-in one, which ignores the context, so a context left over
  // does no harm there.
  m_dialog = dialog ? dialog : DssRunImportDialog;
  m_dialogContext = context;
}

void CDssRequestHandler::HandleNone(DSSPARAMS *params) { params->result = DSS_RES_FAILED; }

void CDssRequestHandler::HandleClassIds(DSSPARAMS *params) {
  if (!(params->request & DSS_SUB_DIALOG))
    return;
  params->status = DSS_ST_CLASS_IDS;
  // This interim result stands until the end of the handler replaces it; when GetDSSClassId fails
  // it is what the caller sees.
  params->result = DSS_RES_WORKING;
  if (m_pData->GetDSSClassId())
    return;
  bool failed = false;
  // The three records succeed or fail together: if one block cannot be had, all three are released
  // and the caller never gets a partial set.
  for (GLBLMEM &record : params->classIds) {
    record.size = sizeof(CLSID);
    if (m_alloc(&record)) {
      failed = true;
      break;
    }
  }
  if (failed) {
    for (GLBLMEM &record : params->classIds)
      GlblFree(&record);
    params->result = DSS_RES_NO_MEMORY;
    return;
  }
  // The position in this array decides the slot in params->classIds: engine, cross-tab, then
  // server.
  const CLSID *ids[3] = {&m_pData->EngineClassId(), &m_pData->XTabClassId(), &m_pData->ServerClassId()};
  for (int i = 0; i < 3; i++) {
    std::memcpy(params->classIds[i].address, ids[i], sizeof(CLSID));
    params->classIds[i].flags |= GLBL_FILLED;
  }
  params->result = DSS_RES_OK;
}

void CDssRequestHandler::HandleImport(DSSPARAMS *params) {
  // Starting at 1 makes a request with neither the dialog nor the login bit end as a failure with
  // result 1.
  long step = 1;
  if (params->request & DSS_SUB_DIALOG) {
    m_pData->m_hOwner = params->owner;
    step = m_dialog(m_pData, params->owner, m_dialogContext);
    // Closing with OK is not enough; rows are allocated and filled only if the connection also
    // reports its data as ready.
    if (step == 0 && m_pData->m_bDataReady)
      params->status |= DSS_ST_ALLOCATE | DSS_ST_STORE;
  } else if (params->request & DSS_SUB_LOGIN) {
    // A login adds no status bits itself, so the bits the caller passed in decide whether rows are
    // allocated and filled afterwards.
    step = m_pData->DssInitialize(params->owner, 0, 1);
  }
  if (step != 0) {
    params->result = static_cast<LONG>(step);
    return;
  }
  long failed = 0;
  if (params->status & DSS_ST_ALLOCATE)
    failed = AllocateRows(params);
  // Filling can be asked for without allocating, in which case the caller's existing blocks are
  // written to; FillRows checks their sizes for that reason.
  if (!failed && (params->status & DSS_ST_STORE))
    failed = FillRows(params);
  params->result = failed ? DSS_RES_FAILED : DSS_RES_OK;
  params->status = DSS_ST_IMPORTED;
}

long CDssRequestHandler::AllocateRows(DSSPARAMS *params) {
  // An old rows block is released before the record gets its new size, and only when its flag says
  // that it was allocated.
  if (params->rows.flags & GLBL_ALLOCATED && GlblFree(&params->rows))
    return 1;
  params->rowCursor = 0;
  long rows = m_pData->RowCount();
  long columns = m_pData->ColumnCount();
  if (rows < 0 || columns < 0)
    return 1;
  params->rowCount = static_cast<DWORD>(rows);
  DWORD bytes = 0;
  if (DssBlockBytes(params->rowCount, sizeof(DSSROW), &bytes))
    return 1;
  params->rows.size = bytes;
  if (m_alloc(&params->rows))
    return 1;
  params->columnCount = static_cast<DWORD>(columns);
  // FillRows and BlocksNeeded read this block as one DWORD per column, so it has to match the
  // columnCount set above.
  if (m_pData->GetColumnTypes(&params->columnTypes))
    return 1;
  if (m_pData->GetColumnHdrs(&params->columnNames))
    return 1;
  return 0;
}

namespace {
// Reused records are rewritten in place; a record that holds no cells (a
// rows block made anew in the same call) gets its block all the same.
bool dss_reuses_cells(const DSSPARAMS *params, const DSSROW &row, DWORD cell_bytes) {
  // Reuse needs the status bit, a block at hand, the same number of columns and enough bytes. A
  // row of 5 cells is not reused for 4 columns, although its block would be large enough.
  return (params->status & DSS_ST_REUSE) && row.cells.address && row.cellCount == params->columnCount &&
         row.cells.size >= cell_bytes;
}
} // namespace

// Counts one block for each row whose cells are not reused and one for each text value. Ten new
// rows with one text column filled throughout need 20. Its tests must stay in step with those of
// FillRows, or the limit would be checked against a wrong number.
unsigned long long CDssRequestHandler::BlocksNeeded(const DSSPARAMS *params, DWORD cell_bytes) const {
  const DSSROW *records = static_cast<const DSSROW *>(params->rows.address);
  const DWORD *types = static_cast<const DWORD *>(params->columnTypes.address);
  SAFEARRAY *result = m_pData->ResultArray();
  unsigned long long needed = 0;
  for (DWORD i = 0; i < params->rowCount; i++) {
    if (!dss_reuses_cells(params, records[i], cell_bytes))
      needed++;
    for (DWORD j = 0; j < params->columnCount; j++) {
      const VARIANT *cell = nullptr;
      if (types[j] == 8 && !DssArrayPeek(result, static_cast<long>(j), static_cast<long>(i), &cell) &&
          V_VT(cell) == VT_BSTR)
        needed++;
    }
  }
  return needed;
}

// Frees the texts of all rows before row, and in row itself those before column. With row 2,
// column 1 and 3 columns, that is rows 0 and 1 in full and one cell of row 2. The cell blocks
// themselves stay.
void CDssRequestHandler::ReleaseTexts(DSSPARAMS *params, DWORD row, DWORD column) const {
  DSSROW *records = static_cast<DSSROW *>(params->rows.address);
  for (DWORD i = 0; i <= row; i++) {
    DSSFIELD *cells = static_cast<DSSFIELD *>(records[i].cells.address);
    DWORD end = i < row ? params->columnCount : column;
    for (DWORD j = 0; cells && j < end; j++) {
      if (cells[j].text) {
        ::GlobalUnlock(cells[j].text);
        ::GlobalFree(cells[j].text);
      }
      // A zeroed cell no longer names its text, so a later pass cannot free the same handle twice.
      std::memset(&cells[j], 0, sizeof cells[j]);
    }
  }
}

long CDssRequestHandler::FillRows(DSSPARAMS *params) {
  params->rowCursor = 0;
  params->currentRow = params->rows.address;
  DWORD rows = params->rowCount;
  DWORD columns = params->columnCount;
  DWORD cell_bytes = 0;
  if (DssBlockBytes(columns, sizeof(DSSFIELD), &cell_bytes))
    return 1;
  // Dividing the block size instead of multiplying the row count avoids an overflow in the check.
  // With no rows a missing block is accepted.
  if (rows && (!params->rows.address || params->rows.size / sizeof(DSSROW) < rows))
    return 1;
  const DWORD *types = static_cast<const DWORD *>(params->columnTypes.address);
  if (columns && (!types || params->columnTypes.size / sizeof(DWORD) < columns))
    return 1;
  // A result whose blocks cannot all be had is refused before the first
  // one, rather than failing a cell at a time.
  unsigned long long needed = BlocksNeeded(params, cell_bytes);
  if (needed > DSS_MOVEABLE_BLOCK_LIMIT) {
    AfxMessageBox(DssTooManyBlocksText(needed).c_str(), MB_OK);
    return 1;
  }
  SAFEARRAY *result = m_pData->ResultArray();
  DSSROW *records = static_cast<DSSROW *>(params->rows.address);
  for (DWORD i = 0; i < rows; i++) {
    DSSROW &row = records[i];
    bool reuse = dss_reuses_cells(params, row, cell_bytes);
    if (!reuse) {
      // cellCount is what the reuse test compares on the next fill, so it is kept in step with the
      // block being requested.
      row.cellCount = columns;
      row.cells.size = cell_bytes;
      m_alloc(&row.cells);
      if (row.cells.error != 0) {
        // For the first row there is nothing to release, and i - 1 would wrap round to the largest
        // DWORD.
        if (i > 0)
          ReleaseTexts(params, i - 1, columns);
        AfxMessageBox(DssBlocksRanOutText(i, rows).c_str(), MB_OK);
        return 1;
      }
    }
    DSSFIELD *cells = static_cast<DSSFIELD *>(row.cells.address);
    // Only a row with columns needs a cell block; a result without columns passes with a null
    // address.
    if (columns && !cells)
      return 1;
    for (DWORD j = 0; j < columns; j++) {
      long failed =
          m_pData->GetCellData(static_cast<long>(i), static_cast<long>(j), static_cast<int>(types[j]), &cells[j]);
      // A text that found no block: the blocks have run out (other cells
      // that fail to convert stay as the conversion left them).
      const VARIANT *cell = nullptr;
      // Only a text value in a text column is taken as a sign of exhausted memory. Other failed
      // conversions do not stop the import, so a return of 0 does not mean that every cell was
      // converted.
      if (failed && types[j] == 8 && !DssArrayPeek(result, static_cast<long>(j), static_cast<long>(i), &cell) &&
          V_VT(cell) == VT_BSTR) {
        // Cell j itself is left out, since the range ends before the column given.
        ReleaseTexts(params, i, j);
        AfxMessageBox(DssBlocksRanOutText(i, rows).c_str(), MB_OK);
        return 1;
      }
    }
    row.cells.flags |= GLBL_FILLED;
  }
  return 0;
}

void CDssRequestHandler::HandleRewind(DSSPARAMS *params) {
  if (!(params->request & DSS_SUB_DIALOG))
    return;
  // Puts the reader back on the first row of the rows already held; nothing is fetched or
  // converted again.
  params->rowCursor = 0;
  params->currentRow = params->rows.address;
}

void CDssRequestHandler::HandleCleanUp(DSSPARAMS *params) {
  // The old status is replaced as a whole, so any pending allocate or store bit goes with it. Only
  // the connection's results are cleared here; the row records in params are not touched.
  params->status = DSS_ST_CLEANED;
  m_pData->ClearResults();
}

int CDssRequestHandler::StoreText(GLBLMEM *record, const char *text) {
  // The record's old block is released before a new one is stored, since overwriting the handle
  // would lose it.
  if (record->handle && GlblFree(record))
    return 1;
  char *address = nullptr;
  return GlblStoreString(record, text, &address);
}

void CDssRequestHandler::StoreSpecification(DSSPARAMS *params) {
  if (!(params->status & DSS_ST_STORE))
    return;
  for (int i = 0; i < 3; i++) {
    // The first text that cannot be stored ends the work. Those already stored remain, and the
    // store bit stays set because it is cleared only at the very end.
    if (StoreText(&params->userIds[i], m_pData->m_strUserId[i]) ||
        StoreText(&params->passwords[i], m_pData->m_strPassword[i]))
      return;
  }
  if (StoreText(&params->project, m_pData->m_strProject) || StoreText(&params->report, m_pData->m_strReport) ||
      StoreText(&params->filter, m_pData->m_strFilter) || StoreText(&params->templ, m_pData->m_strTemplate))
    return;
  params->execCount = static_cast<DWORD>(m_pData->ExecutionCount());
  // Clearing the bit last makes it a mark of completion: once it is off, every text and the
  // execution count have been written.
  params->status &= ~static_cast<DWORD>(DSS_ST_STORE);
}
