// dssexports.cpp - the connection class as the module exports it.
//
// A host that drives a connection itself reaches CDssData through the
// module's exports, named as a 64-bit Windows compiler names the class's
// members (constructors, assignment, destructor and the public operations
// of the connection); each export takes the object first, where that
// compiler passes it, and longs as 32-bit numbers. The host gives the
// object its storage (sizeof(CDssData)) and calls the destructor before it
// releases the storage. Every call runs in the module's own state, so the
// connection's login dialog and messages are the module's; making a
// connection starts the module (OLE) as the entry's first call does.
//
// Nothing here throws: a missing object or argument gives 1 (or nothing).
#include "dssdata.h"
#include "dssentry.h"

#include <new>

#define DSS_EXPORT_STATE() AFX_MANAGE_STATE(AfxGetStaticModuleState())

extern "C" {

CDssData *__cdecl DssDataConstruct(CDssData *self) {
  DSS_EXPORT_STATE();
  DssStartModule();
  return self ? new (self) CDssData : nullptr;
}

CDssData *__cdecl DssDataCopy(CDssData *self, const CDssData *other) {
  DSS_EXPORT_STATE();
  DssStartModule();
  return self && other ? new (self) CDssData(*other) : nullptr;
}

CDssData *__cdecl DssDataAssign(CDssData *self, const CDssData *other) {
  DSS_EXPORT_STATE();
  if (self && other)
    *self = *other;
  return self;
}

void __cdecl DssDataDestroy(CDssData *self) {
  DSS_EXPORT_STATE();
  if (self)
    self->~CDssData();
}

int __cdecl DssDataGetDSSClassId(CDssData *self) {
  DSS_EXPORT_STATE();
  return self ? static_cast<int>(self->GetDSSClassId()) : 1;
}

int __cdecl DssDataDssInitialize(CDssData *self, HWND owner, int mode, int options) {
  DSS_EXPORT_STATE();
  return self ? static_cast<int>(self->DssInitialize(owner, mode, options)) : 1;
}

int __cdecl DssDataCheckTier(CDssData *self) {
  DSS_EXPORT_STATE();
  return self ? static_cast<int>(self->CheckTier()) : 1;
}

int __cdecl DssDataGetColumnTypes(CDssData *self, GLBLMEM *record) {
  DSS_EXPORT_STATE();
  return self && record ? static_cast<int>(self->GetColumnTypes(record)) : 1;
}

int __cdecl DssDataGetColumnHdrs(CDssData *self, GLBLMEM *record) {
  DSS_EXPORT_STATE();
  return self && record ? static_cast<int>(self->GetColumnHdrs(record)) : 1;
}

int __cdecl DssDataGetCellData(CDssData *self, int row, int column, int type, DSSFIELD *field) {
  DSS_EXPORT_STATE();
  return self && field ? static_cast<int>(self->GetCellData(row, column, type, field)) : 1;
}

void __cdecl DssDataCleanUp(CDssData *self, int keep) {
  DSS_EXPORT_STATE();
  if (self)
    self->CleanUp(keep);
}

} // extern "C"
