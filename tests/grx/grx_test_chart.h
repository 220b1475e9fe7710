// Test fixtures of the node charts: fixed-cell fonts (the raster test
// device's cells; a name starting with "bad" does not load), chart data
// from a value table, and a chart control drawing on the raster device.
#pragma once

#include "grxctl.h"
#include "grxfile.h"
#include "vogle/vgl_test_raster.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace grx_test {

struct cell_fonts {
    std::vector<std::string> loaded;
    static void *load(void *ctx, const char *name)
    {
        if (std::strncmp(name, "bad", 3) == 0)
            return nullptr;
        auto *f = static_cast<cell_fonts *>(ctx);
        f->loaded.push_back(name);
        return new std::string(name);
    }
    static void release(void *, void *font) { delete static_cast<std::string *>(font); }
    static void extent(void *, void *, const char *text, int *w, int *a, int *d)
    {
        *w = vgl_raster::kCellW * (int)std::strlen(text);
        *a = vgl_raster::kCellAscent;
        *d = vgl_raster::kCellDescent;
    }
    grx_font_ops ops() { return grx_font_ops{this, load, release, extent, nullptr}; }
};

// Chart data of rows x columns values with labels "r<i>" and "c<j>".
struct data {
    ga_dta dta{};
    data(int kind, int rows, int cols, const std::vector<double> &values, const char *title = "T")
    {
        gaDtaSetKind(&dta, kind);
        dta.title = strdup(title);
        ga_mtrx &m = dta.mtrx;
        m.rows = rows;
        m.columns = cols;
        m.cells = rows * cols;
        m.values = static_cast<double *>(calloc((size_t)m.cells + 1, sizeof(double)));
        for (size_t i = 0; i < values.size() && i < (size_t)m.cells; ++i)
            m.values[i] = values[i];
        m.row_labels = static_cast<char **>(calloc((size_t)rows + 1, sizeof(char *)));
        m.col_labels = static_cast<char **>(calloc((size_t)cols + 1, sizeof(char *)));
        for (int i = 0; i < rows; ++i) {
            std::string label = "r";
            label += std::to_string(i);
            m.row_labels[i] = strdup(label.c_str());
        }
        for (int j = 0; j < cols; ++j) {
            std::string label = "c";
            label += std::to_string(j);
            m.col_labels[j] = strdup(label.c_str());
        }
        m.ncolors = cols;
        m.colors = static_cast<XColor *>(calloc((size_t)cols + 1, sizeof(XColor)));
        for (int j = 0; j < cols; ++j)
            gaDefaultColor(j, &m.colors[j]);
    }
    ~data() { gaDtaFree(&dta); }
    data(const data &) = delete;
    data &operator=(const data &) = delete;
};

// A control with its data, drawing on a raster context of w x h (or on
// none: the objects are then only recorded).
struct chart {
    cell_fonts fonts;
    vgl_device *dev = nullptr;
    grxctl *ctl = nullptr;
    chart(const ga_dta &dta, int w = 320, int h = 320, bool raster = true)
    {
        if (raster) {
            dev = vgl_raster::open(w, h);
            vgl_raster::the().logging = false;
            backbuf();
        }
        grx_font_ops ops = fonts.ops();
        ctl = grxCtlCreate(dev, w, h, &ops);
        ga_env env;
        gaEnvDefaults(&env, 0, 0, "tree.qzt");
        grxCtlApiDtaCpy(ctl, &dta, &env);
        ctl->bg_color = vgl_color{0, 0xFFFF, 0xFFFF, 0xFFFF};
        ctl->fg_color = vgl_color{0, 0, 0, 0};
    }
    ~chart()
    {
        grxCtlFree(ctl);
        if (dev)
            vgl_raster::close(dev);
    }
    chart(const chart &) = delete;
    chart &operator=(const chart &) = delete;
    // Records the objects without a device: ranges, layout, draw, finish.
    void record()
    {
        grxObjClear(&ctl->dl);
        ctl->flags &= ~GRX_CURRENT;
        grxGeomData(ctl);
        ctl->open_ops[ctl->geom.kind](ctl);
        grxGeomCalc(ctl);
        ctl->draw_ops[ctl->geom.kind](ctl);
        ctl->finish_ops[ctl->geom.kind](ctl);
    }
    int draw(int mode = 2) { return grxUpdate(ctl) && grxRender(ctl, mode); }
};

} // namespace grx_test
