// vogle core: the device list, opening and closing a device on the current
// context, colours, clearing, double buffering and usage errors. The
// context handling of the chart code is vglqz.cpp; transformations are
// vglmatrix.cpp, drawing vgldraw.cpp.
#include "vgl_int.h"

#include "debug.h"
#include "massert.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// One slot of the device list. The table is held by value, so the caller's struct need not outlive
// the registration, though the strings it points to must.
struct device_entry {
    vgl_driver table;
    vgl_text_extent_fn extent;
    bool used;
};
// Static storage is zeroed before initialisers run, so drivers can register from initialisers in
// other files, as the screen driver does.
device_entry devices[VGL_MAXDEVICES];

char last_error[512];

// The driver's exit; initialised cleared, output back to standard output.
void close_device(vgl_device *d)
{
    // The driver's exit runs while the output file is still open.
    if (d->dev.dev_exit)
        d->dev.dev_exit();
    d->initialised = 0;
    d->inpolygon = 0;
    if (d->fp && d->fp != stdout)
        std::fclose(d->fp);
    d->fp = stdout;
}

} // namespace

int vgl_register_device(const vgl_driver *table, vgl_text_extent_fn extent)
{
    if (!table || !table->devname)
        return 0;
    device_entry *slot = nullptr;
    // The whole list is searched for the name before a free slot is taken. Otherwise, with slot 0
    // free and the name in slot 1, registering again would leave two entries with one name.
    for (device_entry &e : devices)
        if (e.used && std::strcmp(e.table.devname, table->devname) == 0)
            slot = &e;
    for (device_entry &e : devices)
        if (!slot && !e.used)
            slot = &e;
    if (!slot)
        return 0;
    slot->table = *table;
    slot->extent = extent;
    slot->used = true;
    return 1;
}

void vgl_unregister_device(const char *name)
{
    // Contexts already opened on the device keep working from their own copy in d->dev.
    for (device_entry &e : devices)
        if (e.used && name && std::strcmp(e.table.devname, name) == 0)
            e = device_entry{};
}

void vgl_error(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(last_error, sizeof last_error, format, args);
    va_end(args);
    debug_printf("%s\n", last_error);
    vgl_device *d = vgl_current();
    // A usage error ends the output: later calls that go through vgl_check fail until vopen is
    // called again. The test also covers errors raised by vgl_check itself, when there is no open
    // device to close.
    if (d && d->initialised)
        close_device(d);
}

const char *vgl_last_error(void) { return last_error; }
void vgl_clear_error(void) { last_error[0] = '\0'; }

// The current context when it is initialised; else the usage error
// "<name>: vogle not initialised" and none.
vgl_device *vgl_check(const char *name)
{
    vgl_device *d = vgl_current();
    if (!d || !d->initialised) {
        vgl_error("%s: vogle not initialised", name);
        return nullptr;
    }
    return d;
}

void *vgl_allocate(size_t size)
{
    // Zeroed memory matters: the first matrix entry needs a null next, by which popmatrix knows
    // the bottom of the stack.
    void *p = std::calloc(1, size);
    if (!p)
        vgl_error("vallocate: request for %d bytes returned NULL", (int)size);
    return p;
}

void vopen(const char *device)
{
    vgl_device *d = vgl_current();
    if (!d)
        return;
    // Must precede the change of d->dev below, so that the old driver's own exit is run.
    if (d->initialised)
        vexit();
    const device_entry *chosen = nullptr;
    if (device && std::strcmp(device, "PostScript") == 0) {
        massert_report("FALSE", "grx/vogle/vglps", __LINE__);
    } else if (device) {
        for (const device_entry &e : devices)
            if (e.used && std::strcmp(e.table.devname, device) == 0)
                chosen = &e;
    }
    // With an unknown name the former table stays, the stacks and defaults are still set up, and
    // the context remains uninitialised.
    if (chosen) {
        d->dev = chosen->table;
        d->text_extent = chosen->extent;
    }
    // Made once per context and kept across vexit, so opening again does not reset the top matrix;
    // vglFree releases them.
    if (!d->stacks_allocated) {
        d->transmat = static_cast<vgl_mstack *>(vgl_allocate(sizeof(vgl_mstack)));
        d->attr = static_cast<vgl_attr *>(vgl_allocate(sizeof(vgl_attr)));
        d->viewport = static_cast<vgl_vstack *>(vgl_allocate(sizeof(vgl_vstack)));
        // All three or none, so that a later vopen can try again from the start.
        if (!d->transmat || !d->attr || !d->viewport) {
            std::free(d->transmat);
            std::free(d->attr);
            std::free(d->viewport);
            d->transmat = nullptr;
            d->attr = nullptr;
            d->viewport = nullptr;
            return;
        }
        unitmatrix(d->transmat->m);
        d->stacks_allocated = 1;
    }
    // These defaults are set anew at each opening; the attributes just in the top entry.
    d->clipoff = 0;
    d->sync = 1;
    d->upset = 0;
    d->cpW[3] = 1.0;
    vgl_attr *a = d->attr;
    a->font[0] = '\0';
    a->fill = a->hatch = a->backface = 0;
    a->justify = 36;
    a->hatchcos = 1.0;
    a->hatchsin = 0.0;
    a->hatchpitch = 0.1;
    a->textcos = 1.0;
    a->textsin = 0.0;
    a->dash = a->adist = 0.0;
    a->style = a->dashp = nullptr;
    a->fontnum = 0;
    a->fixedwidth = 0;
    if (!chosen)
        return;
    // A driver reports failure with 0; the context then stays uninitialised and vgl_check rejects
    // its use.
    if (d->dev.dev_init && d->dev.dev_init() != 0) {
        d->initialised = 1;
        d->inpolygon = 0;
    }
}

void vexit(void)
{
    if (vgl_device *d = vgl_check("vexit"))
        close_device(d);
}

void voutput(const char *path)
{
    vgl_device *d = vgl_check("voutput");
    if (!d)
        return;
    FILE *f = path ? std::fopen(path, "w") : nullptr;
    if (!f) {
        // A null path counts as a failure too. The error closes the device, and with it the former
        // output file.
        vgl_error("voutput: couldn't open %s", path ? path : "");
        return;
    }
    // The former file is closed only once the new one is open; standard output is never closed.
    if (d->fp && d->fp != stdout)
        std::fclose(d->fp);
    d->fp = f;
}

void color(int index)
{
    vgl_device *d = vgl_check("color");
    if (!d)
        return;
    // The index is kept as given; bringing it into range is left to the driver.
    d->attr->color = index;
    d->dev.dev_color(index);
}

int setcolor(int index, const vgl_color *entry)
{
    vgl_device *d = vgl_check("setcolor");
    return d ? d->dev.dev_setcolor(index, entry) : -1;
}

int mapcolor(int index, int red, int green, int blue)
{
    vgl_device *d = vgl_check("mapcolor");
    return d ? d->dev.dev_mapcolor(index, red, green, blue) : -1;
}

void clear(void)
{
    vgl_device *d = vgl_check("clear");
    if (d)
        d->dev.dev_clear();
}

void setsync(int flag)
{
    // Works before the device is open as well, but vopen sets the flag back to 1.
    if (vgl_device *d = vgl_current())
        d->sync = flag ? 1 : 0;
}

int backbuf(void)
{
    vgl_device *d = vgl_current();
    if (!d)
        return -1;
    d->inbackbuffer = 1;
    // With sync off the screen driver can gather lines into runs instead of drawing and waiting
    // for each one.
    d->sync = 0;
    return d->dev.dev_backbuffer ? d->dev.dev_backbuffer() : -1;
}

void frontbuf(void)
{
    vgl_device *d = vgl_current();
    if (!d)
        return;
    if (d->dev.dev_frontbuffer)
        d->dev.dev_frontbuffer();
    d->inbackbuffer = 0;
    // Lines show on the window at once again, each followed by a sync.
    d->sync = 1;
}

int swapbuf(void)
{
    vgl_device *d = vgl_current();
    // Fails unless backbuf was called since the last frontbuf.
    if (!d || !d->inbackbuffer || !d->dev.dev_swapbuffers)
        return -1;
    return d->dev.dev_swapbuffers();
}

int getdepth(void)
{
    vgl_device *d = vgl_check("getdepth\n");
    return d ? d->depth : -1;
}
