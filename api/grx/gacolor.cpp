// gacolor: the category colours of a chart: each group's colour name of
// the target map, parsed and allocated through the caller's callback, or
// the default colours (seven base colours, darker in each round of six).
#include "gadata.h"

#include "qz_label.h"
#include "qz_map.h"
#include "qz_split.h"

#include <cstdlib>

void gaDefaultColor(int k, XColor *c)
{
    static const unsigned char base[7][3] = {{0, 0, 255},   {0, 255, 0},   {0, 255, 255}, {255, 0, 0},
                                             {255, 0, 255}, {255, 255, 0}, {255, 255, 255}};
    int q = (k / 6) % 8;
    int s = 8 - ((2 * (q % 4)) | (q / 4));
    const unsigned char *b = base[k % 7];
    *c = XColor{};
    c->red = (uint16_t)((b[0] * s / 8) << 8);
    c->green = (uint16_t)((b[1] * s / 8) << 8);
    c->blue = (uint16_t)((b[2] * s / 8) << 8);
    c->flags = DoRed | DoGreen | DoBlue;
}

int gaColorBuild(const qzt *root, ga_color_alloc_fn alloc, void *ctx, ga_mtrx *mtrx)
{
    const int32_t target = root && qz_tree_info(root) ? qz_tree_target(root) : -1;
    if (target < 0 || !mtrx)
        return 0;
    const qz_map *map = qz_field_tree_map(root, target);
    if (!map)
        return 0;
    int n = map->n_out > 1 ? map->n_out - 1 : 0;
    XColor *colors = static_cast<XColor *>(calloc((size_t)n + 1, sizeof(XColor)));
    if (!colors)
        return 0;
    int k = 0;
    for (int g = 1; g <= n; ++g) {
        XColor &c = colors[g - 1];
        const char *name = qz_map_text(map, g);
        c.flags = DoRed | DoGreen | DoBlue;
        if (name && *name && XParseColorSpec(name, &c.red, &c.green, &c.blue) && alloc && alloc(ctx, &c))
            continue;
        gaDefaultColor(k, &c);
        if (alloc && alloc(ctx, &c))
            ++k;
    }
    free(mtrx->colors);
    mtrx->colors = colors;
    mtrx->ncolors = n;
    return 1;
}
