// autodmz: the automatic-detection driver (id 1). Its open offers the file
// to every driver whose row takes part in detection, in registry order,
// and keeps the one driver that accepts it; its reading slots forward to
// that driver. It owns nothing of the formats themselves.
#pragma once

#include "import_driver.h"

// Stores the accepting driver's record and source handle in *driver and
// *source and frees the detection handle without closing the source. The
// description editor calls it right after a detection so that it works
// with the real driver from then on. Nothing for a NULL handle.
void autodetect_unwrap(void *handle, import_driver **driver, void **source);
