// grxrendr: the chart control's life and its drawing: data copy from the
// chart, the kind tables with their open, draw and finish operations,
// update (colours, default font, opening entries), render (view
// computation, object step, replay, texts, back buffer) and resize.
#include "grxctl.h"
#include "grxfile.h"

#include "massert.h"

#include <cmath>
#include <cstring>

namespace {

vgl_color rgb_of(const XColor &c)
{
    return vgl_color{c.pixel, c.red, c.green, c.blue};
}

void release_fonts(grxctl *ctl, bool text_fonts)
{
    if (!ctl->fonts.release)
        return;
    if (text_fonts)
        for (grx_textobj &t : ctl->text) {
            if (t.font.font)
                ctl->fonts.release(ctl->fonts.ctx, t.font.font);
            // Emptying the descriptor keeps a later call from releasing the same font twice.
            t.font = grx_font_desc{};
        }
}

// Releases the objects of the previous data.
void grxObjFree(grxctl *ctl)
{
    grx_geom &g = ctl->geom;
    g.values.clear();
    g.pie_cells.clear();
    g.pie_slots.clear();
    // Flag 0x2 keeps ps and flag 0x1 keeps the text fonts across a change of data; grxCtlFree
    // zeroes the flags so that neither survives.
    if (!(g.flags & 0x2))
        g.ps.clear();
    if (!(g.flags & 0x1))
        release_fonts(ctl, true);
    grxObjClear(&ctl->dl);
}

// A null array gives no lines, but a null entry gives an empty line, so that line i still belongs
// to row or column i.
void texts_from(grx_textobj &t, char *const *texts, int n)
{
    t.lines.clear();
    for (int i = 0; texts && i < n; ++i)
        t.lines.push_back(texts[i] ? texts[i] : "");
}

// Open operations: push, projection, view and translation of the view set.
int open_common(grxctl *ctl, bool three_d)
{
    const ga_viewset *v = ctl->view;
    grx_dlist *dl = &ctl->dl;
    // This push is undone by the DL_MATRIX entry with argument 1 that finish2d and finish3d
    // append; an open without a finish leaves the list unbalanced.
    grxObjAdd(dl, DL_MATRIX, 0);
    const double *p = v->projection;
    // Key 23 takes its values in pairs, one for each point, and the closing 0 ends the key list.
    // The values must be doubles, because grxObjAppend reads them as such from the variable
    // arguments.
    grxObjAppend(dl, 1, DL_ORTHO, 23, p[0], p[1], p[2], p[3], p[4], p[5], 0);
    grxObjAppend(dl, 1, DL_LOOKAT, 24, v->viewpoint[0], v->viewpoint[1], v->viewpoint[2], v->reference[0],
                 v->reference[1], v->reference[2], v->twist, 0);
    // The translation goes in the second point, which is the one the replay uses; 2D kinds get no
    // z shift.
    grxObjAdd(dl, DL_TRANSLATE, 0, 0, 0, 0, v->translation[0], v->translation[1], three_d ? v->translation[2] : 0);
    static const unsigned flags2d[GRX_NTEXT] = {41, 5, 1, 1, 1, 2, 2, 1, 1};
    static const unsigned flags3d[GRX_NTEXT] = {1, 1, 1, 1, 2, 1, 2, 1, 1};
    for (int i = 0; i < GRX_NTEXT; ++i)
        ctl->text[i].flags = three_d ? flags3d[i] : flags2d[i];
    return 1;
}
int open2d(grxctl *ctl) { return open_common(ctl, false); }
int open3d(grxctl *ctl) { return open_common(ctl, true); }

int draw2d(grxctl *ctl)
{
    grx2DFrame(ctl);
    switch (ctl->geom.kind) {
    case GA_2DBAR: grx2DBars(ctl); break;
    case GA_2DLINE: grx2DLines(ctl); break;
    case GA_2DLAYER: grx2DLayers(ctl); break;
    case GA_2DSTEP: grx2DSteps(ctl); break;
    default: grx2DPies(ctl); break;
    }
    return 1;
}
// Pies get neither walls nor axis bands. The default branch takes any other kind, so callers check
// the range first.
int draw3d(grxctl *ctl)
{
    switch (ctl->geom.kind) {
    case GA_3DBAR:
    case GA_3DSTEP:
        grx3DWalls(ctl);
        grx3DBars(ctl);
        break;
    case GA_3DLINE:
    case GA_3DLAYER:
        grx3DWalls(ctl);
        grx3DRibbons(ctl);
        break;
    default: grx3DPies(ctl); break;
    }
    return 1;
}
int finish2d(grxctl *ctl)
{
    // Must precede the pop, so that the closing frame is drawn under the same view as the chart.
    grx2DClosing(ctl);
    grxObjAdd(&ctl->dl, DL_MATRIX, 1);
    return 1;
}
int finish3d(grxctl *ctl)
{
    grxObjAdd(&ctl->dl, DL_MATRIX, 1);
    return 1;
}

// Has to follow each change of geom.kind, since grxViewCompute and open_common work on whichever
// view set ctl->view points to.
void select_view(grxctl *ctl)
{
    ctl->view = gaIs3D(ctl->geom.kind) ? &ctl->view3d : &ctl->view2d;
}

} // namespace

// The font operations are copied, while the device is only borrowed: grxCtlFree does not release
// it.
grxctl *grxCtlCreate(vgl_device *device, int width, int height, const grx_font_ops *fonts)
{
    grxctl *ctl = new grxctl;
    ctl->device = device;
    ctl->draw_w = width;
    ctl->draw_h = height;
    if (fonts)
        ctl->fonts = *fonts;
    gaViewSetDefaults(&ctl->view2d, 0);
    gaViewSetDefaults(&ctl->view3d, 1);
    ctl->view = &ctl->view2d;
    // The value -999 marks a slot as unfilled; locate in the replay tests for it to tell the first
    // point from the second.
    for (grx_slot &s : ctl->geom.slots)
        s = grx_slot{-999, -999, -999, -999};
    grxGraphInitDrivers(ctl);
    return ctl;
}

void grxCtlFree(grxctl *ctl)
{
    if (!ctl)
        return;
    // With the flags cleared, grxObjFree releases the text fonts too. The default font is not
    // among them and is released separately.
    ctl->geom.flags = 0;
    grxObjFree(ctl);
    if (ctl->default_font.font && ctl->fonts.release)
        ctl->fonts.release(ctl->fonts.ctx, ctl->default_font.font);
    grxKeptFree(ctl->pending);
    delete ctl;
}

void grxGraphInitDrivers(grxctl *ctl)
{
    ctl->nkinds = GA_NKINDS;
    for (int k = 0; k < GA_NKINDS; ++k) {
        bool three_d = gaIs3D(k);
        ctl->open_ops[k] = three_d ? open3d : open2d;
        ctl->draw_ops[k] = three_d ? draw3d : draw2d;
        ctl->finish_ops[k] = three_d ? finish3d : finish2d;
    }
}

int grxDataCopyObject(grxctl *ctl, const ga_dta *dta)
{
    if (!MASSERT(ctl != NULL) || !MASSERT(dta != NULL))
        return 0;
    // Old data goes first, together with the display list, so a rebuild is needed whatever the new
    // data holds.
    grxObjFree(ctl);
    grx_geom &g = ctl->geom;
    g.kind = dta->kind;
    select_view(ctl);
    g.pie3d = dta->kind == GA_3DPIE;
    const ga_mtrx &m = dta->mtrx;
    g.rows = m.rows;
    g.cells = m.cells;
    g.columns = m.columns;
    g.values.assign(m.values ? m.values : nullptr, m.values ? m.values + m.cells : nullptr);
    // Pads a short matrix with zeros so that each row and column has a value: 3 rows by 4 columns
    // with 10 cells grow to 12.
    if ((int)g.values.size() < g.rows * g.columns)
        g.values.resize((size_t)g.rows * g.columns, 0.0);
    g.reversed = 0;
    ctl->text[GRX_TXT_TITLE].lines.clear();
    if (dta->title && *dta->title)
        ctl->text[GRX_TXT_TITLE].lines.push_back(dta->title);
    texts_from(ctl->text[GRX_TXT_CATEGORY], m.row_labels, m.rows);
    texts_from(ctl->text[GRX_TXT_SERIES], m.col_labels, m.columns);
    texts_from(ctl->text[GRX_TXT_LEGEND], m.col_labels, m.columns);
    ctl->flags &= ~GRX_CURRENT;
    return 1;
}

int grxDataCopyUpdate(grxctl *ctl, const ga_dta *dta)
{
    if (!MASSERT(ctl != NULL) || !MASSERT(dta != NULL))
        return 0;
    ctl->color_first = 10;
    ctl->colors.clear();
    // One colour per column, even when the chart brings fewer; the missing ones become black.
    // grxUpdate loads entry i at index color_first + i, where the objects expect series i.
    for (int i = 0; i < dta->mtrx.columns; ++i)
        ctl->colors.push_back(i < dta->mtrx.ncolors && dta->mtrx.colors ? rgb_of(dta->mtrx.colors[i])
                                                                       : vgl_color{0, 0, 0, 0});
    return grxDataCopyObject(ctl, dta);
}

int grxCtlApiDtaCpy(grxctl *ctl, const ga_dta *dta, const ga_env *env)
{
    if (!MASSERT(ctl != NULL) || !MASSERT(dta != NULL) || !MASSERT(env != NULL))
        return 0;
    ctl->flags = dta->flags;
    ctl->width = env->width;
    ctl->height = env->height;
    ctl->background = env->background;
    ctl->foreground = env->foreground;
    ctl->view2d = env->view2d;
    ctl->view3d = env->view3d;
    static const double frame[6] = {-1, 1, 1, -1, -1, 1};
    for (ga_viewset *v : {&ctl->view2d, &ctl->view3d}) {
        std::memcpy(v->frame, frame, sizeof frame);
        // The distance is the length of the viewpoint vector, (3, 0, 4) giving 5. It must be taken
        // before grxViewCompute, which uses it as the radius and overwrites the viewpoint.
        v->distance = std::sqrt(v->viewpoint[0] * v->viewpoint[0] + v->viewpoint[1] * v->viewpoint[1] +
                                v->viewpoint[2] * v->viewpoint[2]);
    }
    if (!grxDataCopyUpdate(ctl, dta))
        return 0;
    grxViewCompute(ctl, false);
    return 1;
}

// Turns the angles of the current view set into a viewpoint on a sphere of radius distance. With
// keep_y the old height stays and only x and z follow the angles.
void grxViewCompute(grxctl *ctl, bool keep_y)
{
    ga_viewset *v = ctl->view;
    double r = v->distance, rad = M_PI / 180;
    // 2D kinds look along a fixed 89 degrees; angle2 = 45 makes th 90 degrees, so x is 0 and the
    // view is straight on.
    if (!gaIs3D(ctl->geom.kind)) {
        v->angle1 = 89;
        double s = std::sin(89 * rad), th = (v->angle2 + 45) * rad;
        v->viewpoint[0] = -s * r * std::cos(th);
        v->viewpoint[2] = -s * r * std::sin(th);
        if (!keep_y)
            v->viewpoint[1] = -r * std::cos(89 * rad);
    } else {
        // For r = 5, angle1 = 30 and angle2 = 45, x and z are both about -1.77 and y about -4.33.
        double phi = v->angle1 * rad, th = std::fabs(90.0 - v->angle2) * rad;
        // A pie keeps its angles in the geometry record, and th fixed at 90 degrees holds x at 0.
        if (ctl->geom.kind == GA_3DPIE) {
            ctl->geom.pie_angle1 = v->angle1;
            ctl->geom.pie_angle2 = std::fabs(90.0 - v->angle2);
            th = 90 * rad;
        }
        v->viewpoint[0] = -std::sin(phi) * r * std::cos(th);
        v->viewpoint[2] = -std::sin(phi) * r * std::sin(th);
        if (!keep_y)
            v->viewpoint[1] = -r * std::cos(phi);
    }
    // Exact zeros where the angle makes them so.
    for (double &x : v->viewpoint)
        if (std::fabs(x) < 1e-12)
            x = 0;
    // Changes the recorded lookat in place, so a current list can be replayed from the new
    // viewpoint without a rebuild. On an empty list it does nothing.
    grxObjUpdate(&ctl->dl, DL_LOOKAT, v->viewpoint);
}

void grxResize(grxctl *ctl, int width, int height)
{
    ctl->draw_w = width;
    ctl->draw_h = height;
    // The opening entries go too, so grxUpdate has to run before the next grxRender.
    grxObjClear(&ctl->dl);
    ctl->flags &= ~GRX_CURRENT;
}

int grxPrintFit(int page_w, int page_h, int ppi_x, int ppi_y, int width, int height, int *x, int *y, int *out_w,
                int *out_h)
{
    // Leaves a margin of half the ppi value on each side: a 2550 by 3300 page at 300 has an area
    // of 2250 by 3000.
    const int area_w = page_w - 2 * (ppi_x / 2), area_h = page_h - 2 * (ppi_y / 2);
    if (area_w <= 0 || area_h <= 0 || width <= 0 || height <= 0)
        return 0;
    const double rw = (double)area_w / width, rh = (double)area_h / height;
    int w, h;
    // The smaller ratio limits the size. A 400 by 300 picture in that area has ratios 5.625 and
    // 10, so it becomes 2250 by 1688, placed at x = 150 and y = 806.
    if (rw >= rh) {
        h = area_h;
        w = (int)std::lround(width * rh);
    } else {
        w = area_w;
        h = (int)std::lround(height * rw);
    }
    *out_w = w;
    *out_h = h;
    *x = (page_w - w) / 2;
    *y = (page_h - h) / 2;
    return 1;
}

int grxSetKind(grxctl *ctl, int kind)
{
    // A refused kind leaves the control as it was, including its list.
    if ((ctl->flags & GRX_FROZEN) || kind < 0 || kind >= GA_NKINDS)
        return 0;
    ctl->geom.kind = kind;
    select_view(ctl);
    ctl->geom.pie3d = kind == GA_3DPIE;
    grxObjClear(&ctl->dl);
    ctl->flags &= ~GRX_CURRENT;
    grxViewCompute(ctl, false);
    return 1;
}

int grxUpdate(grxctl *ctl)
{
    if (!MASSERT(ctl != NULL))
        return 0;
    // Kept settings are applied before colours, font and list are handled below, and the pointer
    // is cleared so that they are applied once.
    if (ctl->pending) {
        grxKeptApply(ctl, ctl->pending);
        grxKeptFree(ctl->pending);
        ctl->pending = nullptr;
        ctl->flags &= ~GRX_PENDING;
    }
    vglUse(ctl->device);
    for (size_t i = 0; i < ctl->colors.size(); ++i)
        setcolor(ctl->color_first + (int)i, &ctl->colors[i]);
    setcolor(9, &ctl->fg_color);
    setcolor(8, &ctl->bg_color);
    if (ctl->flags & GRX_LOADFONT) {
        if (!ctl->tree_font.empty())
            grxFontLoad(ctl, -1, ctl->tree_font.c_str());
        ctl->flags &= ~GRX_LOADFONT;
    }
    // A current list is left alone. Otherwise it is restarted with the opening entries, so
    // repeated calls before a render do not pile them up.
    if (!(ctl->flags & GRX_CURRENT)) {
        grxObjClear(&ctl->dl);
        int kind = ctl->geom.kind;
        if (kind < 0 || kind >= ctl->nkinds || !ctl->open_ops[kind])
            return 0;
        ctl->open_ops[kind](ctl);
    }
    return 1;
}

namespace {

// Object step: a rebuild computes the ranges and appends the objects; a
// current list only gets the layout again. Then the replay.
int grxGraphObject(grxctl *ctl)
{
    int kind = ctl->geom.kind;
    if (kind < 0 || kind >= ctl->nkinds || !ctl->draw_ops[kind] || !ctl->finish_ops[kind])
        return 0;
    if (ctl->flags & GRX_CURRENT) {
        grxGeomCalc(ctl);
    } else {
        // The ranges must be known before the layout, and the layout before the objects, which
        // take their boxes from it.
        grxGeomData(ctl);
        grxGeomCalc(ctl);
        ctl->draw_ops[kind](ctl);
        ctl->finish_ops[kind](ctl);
        ++ctl->draws;
        // Set only once the list is complete, so that later renders replay it without appending
        // the objects again.
        ctl->flags |= GRX_CURRENT;
    }
    grxReplay(ctl);
    return 1;
}

} // namespace

// Call grxUpdate first, since it supplies the push and view entries of a new list. Mode 0 keeps
// the viewpoint, mode 1 recomputes it, and mode 2 does the same but keeps its height for 3D kinds.
int grxRender(grxctl *ctl, int mode)
{
    if (!MASSERT(ctl != NULL && "grxRender") || !MASSERT(ctl->device != NULL && "grxRender"))
        return 0;
    if (mode < 0 || mode > 2)
        return 0;
    vglUse(ctl->device);
    if (!(ctl->flags & GRX_CURRENT)) {
        // Colour 8 is the background that grxUpdate loads; being recorded, the clear is repeated
        // at each replay.
        grxObjAdd(&ctl->dl, DL_COLOR, 8);
        grxObjAdd(&ctl->dl, DL_CLEAR);
    }
    if (mode == 1)
        grxViewCompute(ctl, false);
    else if (mode == 2)
        grxViewCompute(ctl, gaIs3D(ctl->geom.kind));
    if (!grxGraphObject(ctl))
        return 0;
    // Has to follow the replay, which fills the label slots, and precede the swap that shows the
    // finished picture.
    grxTextDraw(ctl);
    swapbuf();
    return 1;
}
