// sofcn: shared libraries through the dynamic loader (see sofcn.h).
#include "sofcn.h"

#include <cstdarg>
#include <cstring>
#include <dlfcn.h>

void *so_load(const char *file_name)
{
    if (!file_name)
        return nullptr;
    return dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
}

void so_free(void *handle)
{
    if (handle)
        dlclose(handle);
}

void *so_symbol(void *handle, const char *name)
{
    if (!handle || !name)
        return nullptr;
    return dlsym(handle, name);
}

int so_bind(void *handle, ...)
{
    va_list args;
    va_start(args, handle);
    int ok = 1;
    for (void *target; (target = va_arg(args, void *)) != nullptr;) {
        const char *name = va_arg(args, const char *);
        void *address = so_symbol(handle, name);
        // The target is a function pointer of the caller's type; the
        // loader's address is stored into it bytewise.
        std::memcpy(target, &address, sizeof address);
        if (!address) {
            ok = 0;
            break;
        }
    }
    va_end(args);
    return ok;
}
