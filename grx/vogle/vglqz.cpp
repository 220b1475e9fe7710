// vglqz: the chart code's handling of library contexts: making and freeing
// a context with its defaults, the current context, what the chart's text
// layer reads of the screen driver, and the locate cells. The screen
// opening and the font glue are the screen driver's (vglx11.cpp).
#include "vgl_int.h"

#include <cstdlib>

namespace {
vgl_device *current;
int located_x, located_row;

template <class T> void free_chain(T *e)
{
    while (e) {
        T *next = e->next;
        std::free(e);
        e = next;
    }
}

} // namespace

vgl_device *vglNew(void)
{
    vgl_device *d = static_cast<vgl_device *>(std::calloc(1, sizeof(vgl_device)));
    if (!d)
        return nullptr;
    d->nsegs = 32;
    for (int i = 0; i < 6; ++i)
        d->bplanes[i] = 1 << i;
    d->clockwise = 1;
    d->x11.pix_w = d->x11.pix_h = -1;
    d->x11.drawable = VGL_NONE;
    d->x11.back = VGL_NONE;
    d->fp = stdout;
    return d;
}

void vglFree(vgl_device *d)
{
    if (!d)
        return;
    if (current == d)
        current = nullptr;
    free_chain(d->transmat);
    free_chain(d->msfree);
    free_chain(d->viewport);
    free_chain(d->vsfree);
    free_chain(d->attr);
    if (d->fp && d->fp != stdout)
        std::fclose(d->fp);
    std::free(d->x11.seen);
    std::free(d);
}

void vglUse(vgl_device *d) { current = d; }
vgl_device *vgl_current(void) { return current; }

_XDrawable *vglDrawable(void) { return current ? current->x11.drawable : nullptr; }
_XGC *vglGC(void) { return current ? current->x11.gc : nullptr; }
_XDisplay *vglDisplay(void) { return current ? current->x11.display : nullptr; }

void vglBackPixmap(vgl_device *d, _XDrawable **out)
{
    if (d && out)
        *out = d->x11.back;
}

void vglSkipRepeats(int flag)
{
    if (current)
        current->x11.skip_repeats = flag;
}

void vglLocate(int flag)
{
    if (current)
        current->locate = flag;
}

void vglLocated(int *x, int *row)
{
    if (x)
        *x = located_x;
    if (row)
        *row = located_row;
}

void vgl_locate_record(int x, int row)
{
    if (current && current->locate == 1) {
        located_x = x;
        located_row = row;
    }
}
