// gadata: what a node chart carries besides its window: the chart data
// (kind, flags, title texts and the data matrix of the tree window's
// current node with the category colours) and the environment (window
// geometry, colours, file name and the 2D and 3D view sets), their keyed
// setters, the builders that fill them from a tree node, the comparison
// that says what changed, and their release. Portable: the builders take
// the tree and the node, colours are allocated through a callback (the
// toolkit's colour map in a chart window), and texts never touch a display.
// The chart record, its operation table and its window are not here.
#pragma once

#include "xtcolor.h"

#include <cstdint>

struct qzt;

// Chart kinds: 0..4 two-dimensional, 5..9 the same in three dimensions.
enum {
    GA_2DBAR = 0,
    GA_2DLINE = 1,
    GA_2DLAYER = 2,
    GA_2DSTEP = 3,
    GA_2DPIE = 4,
    GA_3DBAR = 5,
    GA_3DLINE = 6,
    GA_3DLAYER = 7,
    GA_3DSTEP = 8,
    GA_3DPIE = 9,
    GA_NKINDS = 10
};

// Initial chart-window flags of the 2D and of the 3D kinds.
enum : unsigned { GA_FLAGS_2D = 1510u, GA_FLAGS_3D = 2022u, GA_LOAD_FONT = 0x1000u };

// Comparison status bits.
enum : unsigned { GA_DTAMATRIX = 0x1u, GA_DTACOLORS = 0x2u, GA_DTAMODERROR = 0x80000000u };

// Data matrix: rows x columns values, row-major, with their labels and the
// category colours (one per group 1 .. count - 1 of the target map).
struct ga_mtrx {
    int rows;
    int cells;
    int columns;
    char **row_labels;
    char **col_labels;
    double *values;
    XColor *colors;
    int ncolors;
};

struct ga_dta {
    unsigned flags;
    int kind;
    int reserved[3];
    char *title;
    char *strings[4]; // strings 2 to 5
    int reserved2[2];
    ga_mtrx mtrx;
};

// One view set (2D or 3D).
struct ga_viewset {
    int angle1; // first angle (degrees; the vertical slider)
    int angle2; // second angle (the horizontal slider)
    double distance;
    double viewport[4];   // left, right, top, bottom
    double projection[6]; // left, right, bottom, top, near, far
    double viewpoint[3];
    double reference[3];
    double twist;
    double translation[3];
    double frame[6]; // plot frame left, right, top, bottom, near, far
};

enum { GA_FILE_NAME_SIZE = 264 };

struct ga_env {
    int x, y;
    int height, width;
    uint32_t background, foreground;
    char file_name[GA_FILE_NAME_SIZE];
    ga_viewset view2d, view3d;
    ga_viewset *selected; // the set keys 10 to 31 act on (none: the 2D set)
};

// Keys of the data setter.
enum {
    GA_DTA_FLAGS = 1,
    GA_DTA_AND = 2,
    GA_DTA_OR = 3,
    GA_DTA_XOR = 4,
    GA_DTA_KIND = 6,
    GA_DTA_TITLE = 11,
    GA_DTA_STRING2 = 12, // .. 15 strings 2 to 5
    GA_DTA_ROWS = 16,
    GA_DTA_ROWLABELS = 17,
    GA_DTA_CELLS = 18,
    GA_DTA_VALUES = 19,
    GA_DTA_COLUMNS = 20,
    GA_DTA_COLLABELS = 21
};

// Keys of the environment setter.
enum {
    GA_ENV_2D = 1,
    GA_ENV_3D = 2,
    GA_ENV_X = 3,
    GA_ENV_Y = 4,
    GA_ENV_HEIGHT = 5,
    GA_ENV_WIDTH = 6,
    GA_ENV_BACKGROUND = 7,
    GA_ENV_FOREGROUND = 8,
    GA_ENV_FILE = 9,
    GA_ENV_ANGLE1 = 10,
    GA_ENV_ANGLE2 = 11,
    GA_ENV_VIEWPORT = 12,    // .. 15
    GA_ENV_PROJECTION = 16,  // .. 21
    GA_ENV_VIEWPOINT = 22,   // .. 24
    GA_ENV_REFERENCE = 25,   // .. 27
    GA_ENV_TWIST = 28,
    GA_ENV_TRANSLATION = 29, // .. 31
};

// Zero-terminated lists of keys, one value each (see the enums). 1, or 0
// after a key outside the list (reported by an assertion).
int gaDtaSet(ga_dta *dta, ...);
int gaEnvSet(ga_env *env, ...);
// Kind 0..9 with its initial flags; 0 for another kind.
int gaDtaSetKind(ga_dta *dta, int kind);
int gaIs3D(int kind);

// The 2D and 3D view sets' defaults (the viewing distance is the length of
// the viewpoint; the plot frame is -1, 1, 1, -1, -1, 1).
void gaViewSetDefaults(ga_viewset *set, int three_d);
// Position 5, 5, size 400 by 400, the two colours, the file name (none:
// empty), both view sets at their defaults.
void gaEnvDefaults(ga_env *env, uint32_t background, uint32_t foreground, const char *file_name);

// Builders from node, a node of the tree whose root is root. 1 or 0.
int gaMtrxBuild(const qzt *root, const qzt *node, ga_mtrx *mtrx);
int gaTitleBuild(const qzt *root, const qzt *node, ga_dta *dta);

// Colour allocation: fills pixel of c (red, green, blue are set); 1 when
// the colour was allocated, 0 when not.
typedef int (*ga_color_alloc_fn)(void *ctx, XColor *c);
// Builds the colour array of the target map into mtrx (colors, ncolors):
// each group's colour name when it parses and allocates, else the default
// colours. 0 when the tree has no target or no map.
int gaColorBuild(const qzt *root, ga_color_alloc_fn alloc, void *ctx, ga_mtrx *mtrx);
// Default colour k (16-bit components).
void gaDefaultColor(int k, XColor *c);

// Compares node's data with dta's: GA_DTAMATRIX and/or GA_DTACOLORS, or
// GA_DTAMODERROR when the node's data cannot be built.
unsigned gaDtaCompare(const qzt *root, const qzt *node, ga_color_alloc_fn alloc, void *ctx, const ga_dta *dta);

void gaMtrxFree(ga_mtrx *mtrx); // without the colours
void gaColorFree(ga_mtrx *mtrx);
void gaDtaFree(ga_dta *dta); // matrix, colours and the texts
