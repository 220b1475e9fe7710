// vogle: the immediate-mode vector graphics library under the charts. It
// owns the library context (vgl_device) with its matrix, attribute and
// viewport stacks, the list of output devices and the device table
// (vgl_driver) through which everything is drawn; world coordinates in two
// or three dimensions are transformed, clipped in homogeneous coordinates
// and mapped to device pixels (y counted upwards). Polygons are clipped as
// polygons, filled, hatched or outlined, and back faces can be culled.
// Text is the device's own font. It does not own any device: the screen
// driver "X11" (vglx11.cpp, windowed code) and test devices register
// themselves with vgl_register_device.
//
// Every operation acts on the current context (vglUse). A usage error
// closes the context (the driver's dev_exit, initialised cleared); its text
// goes to the debug log and to vgl_last_error, never to the user, and later
// operations do nothing until the next vopen.
#pragma once

#include <cstdint>
#include <cstdio>

struct _XDisplay;
struct _XDrawable;
struct _XGC;
struct _XColormap;
struct _XFontSet;
struct XFontStruct;

enum {
    VGL_MAXVERTS = 128, // vertices of a polygon
    VGL_NCOLORS = 64,   // colour-table entries
    VGL_MAXDEVICES = 8, // registered devices
    VGL_RUN = 256       // points of a waiting polyline (screen driver)
};

typedef double Matrix[4][4];
typedef double Vector[4];

// One colour-table entry: red, green and blue as 16-bit values.
struct vgl_color {
    uint32_t pixel;
    uint16_t red, green, blue;
};

// The device table. Operations act on the current context.
struct vgl_driver {
    const char *devname;
    const char *large_font; // name of the large font
    const char *small_font; // name of the small font
    int (*dev_backbuffer)(void);
    int (*dev_char)(int c);
    int (*dev_checkkey)(void);
    int (*dev_clear)(void);
    int (*dev_color)(int index);
    int (*dev_draw)(int x, int y); // from the current device position
    int (*dev_exit)(void);
    int (*dev_fill)(int n, int x[], int y[]);
    int (*dev_font)(const char *name);
    int (*dev_frontbuffer)(void);
    int (*dev_getkey)(void);
    int (*dev_init)(void);
    int (*dev_locator)(int *x, int *y);
    int (*dev_mapcolor)(int index, int red, int green, int blue);
    int (*dev_setcolor)(int index, const vgl_color *entry);
    int (*dev_linewidth)(int width);
    int (*dev_string)(const char *text);
    int (*dev_string_at)(const char *text, int x, int row);
    int (*dev_swapbuffers)(void);
    int (*dev_sync)(void);
};

// Measures a text in the device font (pixels); beside the table because
// the measuring belongs to the device, not to a drawing operation.
typedef int (*vgl_text_extent_fn)(const char *text, int *width, int *height);

// The attribute record.
struct vgl_attr {
    const char *style; // line style (none: solid)
    const char *dashp;
    char fill;
    char hatch;
    char backface; // cull back faces
    char justify;  // 1 centre x, 2 centre y, 4 left, 8 right, 16 top, 32 bottom
    char backbuf;
    char exvp;
    char fixedwidth;
    int color;
    int fontnum;
    double textheight, textwidth;
    double hatchcos, hatchsin, hatchpitch;
    double textcos, textsin;
    double dash, adist;
    char font[256];
    vgl_attr *next;
};

struct vgl_mstack {
    Matrix m;
    vgl_mstack *next;
};

struct vgl_vstack {
    double left, right, bottom, top; // fractions 0..1 of sizeX, sizeY
    vgl_vstack *next;
};

// Sentinel of a drawable or pixmap that does not exist.
#define VGL_NONE (reinterpret_cast<_XDrawable *>(static_cast<intptr_t>(-1)))

// The screen driver's part of the context.
struct vgl_screen {
    int pix_w, pix_h; // back pixmap size (-1: none yet; only grows)
    _XDrawable *window;
    _XDisplay *display;
    int screen;
    _XColormap *colormap;
    _XDrawable *drawable; // window or back pixmap; VGL_NONE before opening
    _XGC *gc;
    uint32_t gc_mask; // values the GC was created with (none)
    _XDrawable *back;
    int back_exists;
    int multibyte;
    _XFontSet *fontset;
    XFontStruct *font;
    int font_loaded; // font was loaded by dev_font and is freed at exit
    int win_h, win_w;
    const char *small_font, *large_font;
    char opened;
    int draw_directly;
    // Texts have a graphics context of their own: the font stays on it,
    // so that a colour change of the figures does not select the font
    // into the device context again. Its foreground follows the current
    // colour when a text is drawn.
    _XGC *text_gc;
    uint32_t pixel;      // current colour's pixel
    uint32_t text_pixel; // text_gc's foreground
    int text_pixel_set;
    int pixel_set; // gc has pixel as its foreground
    const void *text_font_id; // font handle last set on text_gc (none: unknown)
    // A light picture leaves out a line drawn again in the same colour
    // since the last clear (vglSkipRepeats): the lines seen (malloc'ed
    // table, made when first needed).
    int skip_repeats;
    void *seen;
    // Connected lines drawn into the back buffer wait here and go out as
    // one polyline, with the same pixels as one line per segment: points
    // in window rows.
    int run_n;
    int run_x[VGL_RUN], run_y[VGL_RUN];
};

// The library context.
struct vgl_device {
    int locate;
    int nsegs;
    int bplanes[6];
    double clipdist[2][6];
    int dashon;
    char initialised;
    char clipoff;
    char inobject;
    char inpolygon;
    char upset;
    char cpVvalid;
    char sync;
    char inbackbuffer;
    void (*pmove)(double x, double y, double z);
    void (*pdraw)(double x, double y, double z);
    vgl_mstack *transmat;
    vgl_attr *attr;
    vgl_vstack *viewport;
    double hheight, hwidth;
    Vector cpW;
    Vector cpWtrans;
    Vector upvector;
    int depth;
    int maxVx, minVx, maxVy, minVy;
    int sizeX, sizeY;
    int sizeSx, sizeSy;
    int cpVx, cpVy;
    vgl_driver dev;
    FILE *fp;
    int stacks_allocated;
    vgl_mstack *msfree;
    vgl_vstack *vsfree;
    double Vcx, Vcy, Vsx, Vsy;
    Vector polyverts[VGL_MAXVERTS];
    Vector hatchverts[VGL_MAXVERTS];
    int polyx[VGL_MAXVERTS], polyy[VGL_MAXVERTS];
    int nverts;
    int clockwise;
    vgl_color colors[VGL_NCOLORS];
    int mapped[VGL_NCOLORS];
    vgl_text_extent_fn text_extent;
    vgl_screen x11;
};

// --- Devices ------------------------------------------------------------

// Adds a device by its table's name (a name already there is replaced);
// 0 when the list is full.
int vgl_register_device(const vgl_driver *table, vgl_text_extent_fn extent);
// Removes a device by name.
void vgl_unregister_device(const char *name);

// --- Context handling ---------------------------------------------------

vgl_device *vglNew(void);
// Frees a context with its stacks (call vexit first when it is open).
void vglFree(vgl_device *d);
void vglUse(vgl_device *d);
vgl_device *vgl_current(void);
_XDrawable *vglDrawable(void);
_XGC *vglGC(void);
_XDisplay *vglDisplay(void);
void vglBackPixmap(vgl_device *d, _XDrawable **out);
void vglLocate(int flag);
void vglLocated(int *x, int *row);
// A light picture: from now on a line that was drawn in the same colour
// since the last clear is not drawn again (screen driver; others draw
// everything). 0 ends it.
void vglSkipRepeats(int flag);
// For drivers: records a target while the locate mode is on.
void vgl_locate_record(int x, int row);
// Screen driver (vglx11.cpp).
void vglSetFont(void *chart, void *ps_font, int multibyte, _XFontSet *fontset, XFontStruct *font);
void vglOpenScreen(_XDisplay *display, _XDrawable *window, void *unused, int width, int height);
void vglResizeScreen(int width, int height);

// Usage errors: formats the text, logs it and closes the current context.
void vgl_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The text of the last usage error ("" after vgl_clear_error).
const char *vgl_last_error(void);
void vgl_clear_error(void);

// --- Device, colours, buffers -------------------------------------------

void vopen(const char *device);
void vexit(void);
void voutput(const char *path);
void color(int index);
int setcolor(int index, const vgl_color *entry);
int mapcolor(int index, int red, int green, int blue);
void clear(void);
void setsync(int flag);
int backbuf(void);
void frontbuf(void);
int swapbuf(void);
int getdepth(void);

// --- Transformations, viewing, viewports --------------------------------

void pushmatrix(void);
void popmatrix(void);
void loadmatrix(const Matrix m);
void multmatrix(const Matrix m);
void unitmatrix(Matrix m);
void translate(double x, double y, double z);
void rotate(double angle, char axis);
void ortho(double left, double right, double bottom, double top, double near_, double far_);
void lookat(double vx, double vy, double vz, double px, double py, double pz, double twist);
void viewport(double xl, double xr, double yb, double yt);
// A transformed point to device pixels (y upwards).
int vgl_wtovx(const Vector p);
int vgl_wtovy(const Vector p);
// A device point to world x, y through the current matrix.
void vgl_vtow(double a, double b, double *wx, double *wy);
// p := v x m.
void vgl_multvector(Vector p, const Vector v, const Matrix m);

// --- Primitives, polygons, text -----------------------------------------

void move(double x, double y, double z);
void move2(double x, double y);
void draw(double x, double y, double z);
void draw2(double x, double y);
void point2(double x, double y);
void rect(double x1, double y1, double x2, double y2);
void arc(double x, double y, double radius, double start, double end);
void segment(double x, double y, double radius, double start, double end);
void circle(double x, double y, double radius);
void circlesegs(int n);
void arcsegs(int n);
void openpoly(void);
void closepoly(void);
void poly(int n, const double points[][3]);
void fillpoly(int flag);
void hatchpoly(int flag);
void hatchang(double degrees);
void hatchpitch(double pitch);
void cullback(int flag);
void drawstr(const char *text);
void vstringat(const char *text, int x, int row);
