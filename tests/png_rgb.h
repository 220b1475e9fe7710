// Raster pictures of the test devices: lines without anti-aliasing, and 8-bit RGB images held as one
// 0xRRGGBB word a pixel, written and read through libpng, and the exact
// comparison with a committed golden (written instead when the golden's
// environment variable is "1"; a mismatch leaves the drawing in a folder
// of the build tree). Test fixtures only.
#pragma once

#include <png.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// A line without anti-aliasing, both ends included, through plot(x, y).
template <class Plot> void raster_line(int x1, int y1, int x2, int y2, Plot plot)
{
    int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1, dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (int guard = 0; guard < 100000; ++guard) {
        plot(x1, y1);
        if (x1 == x2 && y1 == y2)
            break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

inline bool png_rgb_write(const std::string &path, int w, int h, const std::vector<uint32_t> &px)
{
    FILE *fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<unsigned char> row((size_t)w * 3);
    bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, fp);
        png_set_IHDR(png, info, (png_uint_32)w, (png_uint_32)h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                uint32_t c = px[(size_t)y * w + x];
                row[3 * x] = (unsigned char)(c >> 16);
                row[3 * x + 1] = (unsigned char)(c >> 8);
                row[3 * x + 2] = (unsigned char)c;
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(fp);
    return ok;
}

// Reads an 8-bit RGB PNG; false when it cannot be read.
inline bool png_rgb_read(const std::string &path, int *w, int *h, std::vector<uint32_t> *px)
{
    FILE *fp = std::fopen(path.c_str(), "rb");
    if (!fp)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, fp);
        png_read_info(png, info);
        int width = (int)png_get_image_width(png, info), height = (int)png_get_image_height(png, info);
        if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(png, info) != 8) {
            ok = false;
        } else {
            *w = width;
            *h = height;
            px->assign((size_t)width * height, 0);
            std::vector<unsigned char> row((size_t)width * 3);
            for (int y = 0; y < height; ++y) {
                png_read_row(png, row.data(), nullptr);
                for (int x = 0; x < width; ++x)
                    (*px)[(size_t)y * width + x] =
                        ((uint32_t)row[3 * x] << 16) | ((uint32_t)row[3 * x + 1] << 8) | row[3 * x + 2];
            }
        }
    } else {
        ok = false;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(fp);
    return ok;
}

// Makes a folder and the folders above it (POSIX calls: the header is
// compiled into windowed tests too, where std::filesystem cannot be used).
inline void png_make_folders(const std::string &path)
{
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        mkdir(path.substr(0, at).c_str(), 0755);
    mkdir(path.c_str(), 0755);
}

// Compares a picture with the golden; "" when equal (or written), else
// the text of the difference.
inline std::string png_golden_check(const std::string &golden, const char *write_env, const std::string &artefacts,
                                    const std::string &name, int w, int h, const std::vector<uint32_t> &px)
{
    if (const char *v = std::getenv(write_env); v && *v == '1')
        return png_rgb_write(golden, w, h, px) ? "" : "cannot write " + golden;
    int gw = 0, gh = 0;
    std::vector<uint32_t> want;
    if (png_rgb_read(golden, &gw, &gh, &want) && gw == w && gh == h && want == px)
        return "";
    png_make_folders(artefacts);
    std::string drawn = artefacts + "/" + name + ".png";
    png_rgb_write(drawn, w, h, px);
    long diff = 0;
    if (gw == w && gh == h)
        for (size_t i = 0; i < px.size(); ++i)
            diff += want[i] != px[i];
    return name + ": " + std::to_string(w) + "x" + std::to_string(h) + " drawn, golden " + std::to_string(gw) + "x" +
           std::to_string(gh) + ", " + std::to_string(diff) + " pixels differ; the drawing is " + drawn;
}
