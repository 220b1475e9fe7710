// Internals shared by the library's sources.
#pragma once

#include "vogle.h"

#include <cstddef>

// The current context when it is initialised; else the usage error
// "<name>: vogle not initialised" and none.
vgl_device *vgl_check(const char *name);
// Zeroed memory, or the usage error "vallocate: ..." and none.
void *vgl_allocate(size_t size);
// Polygon drawing of n transformed vertices in polyverts; 1 when culled.
int vgl_dopoly(vgl_device *d, int n);
