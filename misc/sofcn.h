// sofcn: loading shared libraries at run time and binding their entry
// points by name.
#pragma once

// Handle of the loaded library, or NULL.
void *so_load(const char *file_name);

// Unloads the library; NULL is ignored.
void so_free(void *handle);

// Address of the symbol, or NULL.
void *so_symbol(void *handle, const char *name);

// Binds pairs (address of a function pointer, symbol name), ended by a NULL
// address: 1 when every pair was resolved; 0 as soon as a name is NULL or a
// symbol is missing (that pointer is set to NULL; pointers bound before
// keep their values).
//   so_bind(lib, &fn_open, "olog", &fn_close, "ologof", (void *) 0);
int so_bind(void *handle, ...);
