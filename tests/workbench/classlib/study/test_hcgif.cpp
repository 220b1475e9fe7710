// The bitmap-to-GIF converter: bitmaps written by netpbm and built here,
// GIF files read back by giflib and by a small LZW decoder of the test's
// own, hostile bitmaps refused before any buffer is taken for them.
#include "hcgif.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using GtBytes = std::vector<unsigned char>;

struct GtRgb {
    int r, g, b;
    bool operator==(const GtRgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

// A converter that remembers every buffer it was asked for.
class GtConverter : public HCGifConverter {
public:
    size_t largest = 0;
    size_t requests = 0;

protected:
    unsigned char *allocate(size_t bytes) override
    {
        ++requests;
        if (bytes > largest)
            largest = bytes;
        return HCGifConverter::allocate(bytes);
    }
};

std::string gt_fixture(const char *name)
{
    return std::string(TEST_DATA_DIR) + "/workbench/classlib/reports/" + name;
}

std::string gt_scratch(const char *name)
{
    return "/tmp/hcgif_" + std::to_string(getpid()) + "_" + name;
}

GtBytes gt_readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return GtBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void gt_writeFile(const std::string &path, const GtBytes &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A plain PPM (P3) as rows from the top.
std::vector<std::vector<GtRgb>> gt_readPpm(const std::string &path)
{
    std::ifstream in(path);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    std::vector<std::vector<GtRgb>> rows(static_cast<size_t>(h), std::vector<GtRgb>(static_cast<size_t>(w)));
    for (auto &row : rows)
        for (auto &p : row)
            in >> p.r >> p.g >> p.b;
    return rows;
}

void gt_put16(GtBytes &b, size_t at, unsigned v)
{
    b[at] = static_cast<unsigned char>(v & 0xFF);
    b[at + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

void gt_put32(GtBytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

// A bitmap of the 40-byte form, rows stored bottom up. value(x, y) is the
// pixel of row y from the top: a palette index, a 16-bit word or 0xRRGGBB.
GtBytes gt_bitmap(int width, int height, int bpp, const std::vector<GtRgb> &palette,
                  const std::function<uint32_t(int, int)> &value)
{
    const int stored = bpp == 15 ? 16 : bpp;
    const size_t rowBytes = (static_cast<size_t>(width) * static_cast<size_t>(stored) + 31) / 32 * 4;
    const size_t offset = 54 + 4 * palette.size();
    GtBytes b(offset + rowBytes * static_cast<size_t>(height), 0);
    b[0] = 'B';
    b[1] = 'M';
    gt_put32(b, 2, static_cast<uint32_t>(b.size()));
    gt_put32(b, 10, static_cast<uint32_t>(offset));
    gt_put32(b, 14, 40);
    gt_put32(b, 18, static_cast<uint32_t>(width));
    gt_put32(b, 22, static_cast<uint32_t>(height));
    gt_put16(b, 26, 1);
    gt_put16(b, 28, static_cast<unsigned>(bpp));
    gt_put32(b, 46, static_cast<uint32_t>(palette.size()));
    for (size_t i = 0; i < palette.size(); ++i) {
        b[54 + 4 * i] = static_cast<unsigned char>(palette[i].b);
        b[55 + 4 * i] = static_cast<unsigned char>(palette[i].g);
        b[56 + 4 * i] = static_cast<unsigned char>(palette[i].r);
    }
    for (int y = 0; y < height; ++y) {
        unsigned char *row = b.data() + offset + rowBytes * static_cast<size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            uint32_t v = value(x, y);
            if (bpp == 24) {
                row[3 * x] = static_cast<unsigned char>(v & 0xFF);
                row[3 * x + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
                row[3 * x + 2] = static_cast<unsigned char>((v >> 16) & 0xFF);
            } else if (stored == 16) {
                row[2 * x] = static_cast<unsigned char>(v & 0xFF);
                row[2 * x + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
            } else {
                const size_t bit = static_cast<size_t>(x) * static_cast<size_t>(bpp);
                row[bit / 8] |= static_cast<unsigned char>(v << (8 - bpp - bit % 8));
            }
        }
    }
    return b;
}

struct GtGif {
    int width = 0, height = 0;
    std::vector<GtRgb> palette;
    GtBytes indices;
};

// The GIF as giflib reads it.
bool gt_giflib(const std::string &path, GtGif &out)
{
    int error = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif)
        return false;
    bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1 && gif->SColorMap;
    if (ok) {
        out.width = gif->SWidth;
        out.height = gif->SHeight;
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            const GifColorType &c = gif->SColorMap->Colors[i];
            out.palette.push_back({c.Red, c.Green, c.Blue});
        }
        const SavedImage &img = gif->SavedImages[0];
        out.indices.assign(img.RasterBits, img.RasterBits + static_cast<size_t>(out.width) * out.height);
    }
    DGifCloseFile(gif, &error);
    return ok;
}

// The image data of a GIF written by the converter: its sub-blocks joined,
// with every sub-block length seen.
GtBytes gt_imageData(const GtBytes &file, std::vector<int> &blockLengths)
{
    GtBytes data;
    size_t at = 792;
    while (at < file.size() && file[at] != 0) {
        int n = file[at];
        blockLengths.push_back(n);
        data.insert(data.end(), file.begin() + static_cast<long>(at) + 1,
                    file.begin() + static_cast<long>(at) + 1 + n);
        at += 1 + static_cast<size_t>(n);
    }
    return data;
}

// GIF's LZW read independently of the encoder: the pixels, and for every
// clear code the number of table entries there were and the width of the
// code that followed it.
struct GtLzw {
    GtBytes pixels;
    std::vector<int> clearAtTableSize;
    std::vector<int> widthAfterClear;
    int codes = 0;
    bool ended = false;
};

GtLzw gt_decodeLzw(const GtBytes &data)
{
    GtLzw out;
    std::vector<GtBytes> table;
    auto reset = [&table] {
        table.assign(258, GtBytes());
        for (int i = 0; i < 256; ++i)
            table[static_cast<size_t>(i)] = GtBytes(1, static_cast<unsigned char>(i));
    };
    reset();
    int width = 9;
    long bitPos = 0;
    const long totalBits = static_cast<long>(data.size()) * 8;
    int prev = -1;
    bool justCleared = false;
    while (bitPos + width <= totalBits) {
        int code = 0;
        for (int i = 0; i < width; ++i, ++bitPos)
            if (data[static_cast<size_t>(bitPos / 8)] & (1 << (bitPos % 8)))
                code |= 1 << i;
        ++out.codes;
        if (justCleared) {
            out.widthAfterClear.push_back(width);
            justCleared = false;
        }
        if (code == 256) {
            out.clearAtTableSize.push_back(static_cast<int>(table.size()));
            reset();
            width = 9;
            prev = -1;
            justCleared = true;
            continue;
        }
        if (code == 257) {
            out.ended = true;
            break;
        }
        GtBytes entry;
        if (code < static_cast<int>(table.size())) {
            entry = table[static_cast<size_t>(code)];
            if (prev >= 0 && table.size() < 4096) {
                GtBytes added = table[static_cast<size_t>(prev)];
                added.push_back(entry[0]);
                table.push_back(added);
            }
        } else {
            if (prev < 0 || code != static_cast<int>(table.size()))
                break; // a code the table cannot have
            entry = table[static_cast<size_t>(prev)];
            entry.push_back(entry[0]);
            table.push_back(entry);
        }
        out.pixels.insert(out.pixels.end(), entry.begin(), entry.end());
        prev = code;
        if (static_cast<int>(table.size()) == (1 << width) && width < 12)
            ++width;
    }
    return out;
}

class GifTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const std::string &f : files_)
            unlink(f.c_str());
    }
    std::string scratch(const char *name)
    {
        files_.push_back(gt_scratch(name));
        return files_.back();
    }
    // Writes the bitmap, converts it and reads the GIF back with giflib.
    GtGif roundTrip(const GtBytes &bitmap, GtBytes *gifBytes = nullptr)
    {
        const std::string bmp = scratch("in.bmp"), gif = scratch("out.gif");
        gt_writeFile(bmp, bitmap);
        HCGifConverter conv;
        EXPECT_EQ(conv.convert(bmp, gif), 0);
        GtGif read;
        EXPECT_TRUE(gt_giflib(gif, read));
        if (gifBytes)
            *gifBytes = gt_readFile(gif);
        return read;
    }

private:
    std::vector<std::string> files_;
};

// Every netpbm fixture: giflib gives back the PPM's pixels; a palettised
// bitmap keeps its palette in its own order, the rest of the 256 entries
// being the grey ramp; a 24-bit one gets its colours in order of first
// appearance from the top-left pixel.
TEST_F(GifTest, NetpbmFixturesDecodeToTheirPixelsAndPalettes)
{
    struct Case {
        const char *name;
        int bpp;
    } cases[] = {{"pic1", 1}, {"pic4", 4}, {"pic8", 8}, {"pic24", 24}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const GtBytes bmp = gt_readFile(gt_fixture((std::string(c.name) + ".bmp").c_str()));
        ASSERT_GT(bmp.size(), 54u);
        ASSERT_EQ(bmp[28], c.bpp);
        const auto ppm = gt_readPpm(gt_fixture((std::string(c.name) + ".ppm").c_str()));
        const GtGif gif = roundTrip(bmp);
        ASSERT_EQ(gif.height, static_cast<int>(ppm.size()));
        ASSERT_EQ(gif.width, static_cast<int>(ppm[0].size()));
        ASSERT_EQ(gif.palette.size(), 256u);

        // The palette the bitmap declares, read here from its bytes.
        std::vector<GtRgb> declared;
        if (c.bpp <= 8) {
            uint32_t used = bmp[46] | bmp[47] << 8 | bmp[48] << 16 | static_cast<uint32_t>(bmp[49]) << 24;
            if (used == 0)
                used = 1u << c.bpp;
            for (uint32_t i = 0; i < used; ++i)
                declared.push_back({bmp[56 + 4 * i], bmp[55 + 4 * i], bmp[54 + 4 * i]});
        } else {
            for (const auto &row : ppm)
                for (const GtRgb &p : row)
                    if (std::find(declared.begin(), declared.end(), p) == declared.end())
                        declared.push_back(p);
        }
        for (size_t i = 0; i < 256; ++i) {
            GtRgb want = i < declared.size() ? declared[i] : GtRgb{int(i), int(i), int(i)};
            EXPECT_TRUE(gif.palette[i] == want) << "entry " << i;
        }
        for (size_t y = 0; y < ppm.size(); ++y)
            for (size_t x = 0; x < ppm[y].size(); ++x) {
                const unsigned idx = gif.indices[y * ppm[y].size() + x];
                EXPECT_TRUE(gif.palette[idx] == ppm[y][x]) << x << "," << y;
                // The first declared entry of that colour is the one used.
                const auto first = std::find(declared.begin(), declared.end(), ppm[y][x]);
                EXPECT_EQ(idx, static_cast<unsigned>(first - declared.begin()));
            }
    }
}

// An 8-bit bitmap that declares 16 colours: entries 0 to 15 hold them, the
// others the grey ramp; a pixel whose index lies beyond the declared ones
// keeps its index (and shows that entry's grey).
TEST_F(GifTest, DeclaredColoursThenGreyRampAndIndicesBeyondThemKept)
{
    std::vector<GtRgb> palette;
    for (int i = 0; i < 16; ++i)
        palette.push_back({255 - i, 16 * i, 7 * i + 3});
    const GtBytes bmp = gt_bitmap(6, 3, 8, palette, [](int x, int y) -> uint32_t {
        if (x == 5 && y == 1)
            return 200;
        return static_cast<uint32_t>((x + 6 * y) % 16);
    });
    const GtGif gif = roundTrip(bmp);
    for (int i = 0; i < 256; ++i) {
        GtRgb want = i < 16 ? palette[static_cast<size_t>(i)] : GtRgb{i, i, i};
        EXPECT_TRUE(gif.palette[static_cast<size_t>(i)] == want) << i;
    }
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(gif.indices[static_cast<size_t>(6 * y + x)],
                      (x == 5 && y == 1) ? 200 : (x + 6 * y) % 16);
}

// 256 distinct colours keep their colours in order of first appearance;
// a 257th turns the whole picture grey over the grey ramp.
TEST_F(GifTest, FirstSeenPaletteUpTo256ColoursThenGrey)
{
    auto colour = [](int k) -> uint32_t {
        return static_cast<uint32_t>((k * 37) & 0xFF) << 16 | static_cast<uint32_t>(k & 0xFF) << 8 |
               static_cast<uint32_t>(k >> 8) * 200;
    };
    const GtGif full = roundTrip(gt_bitmap(16, 16, 24, {}, [&](int x, int y) { return colour(16 * y + x); }));
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(full.indices[static_cast<size_t>(k)], k);
        uint32_t c = colour(k);
        EXPECT_TRUE(full.palette[static_cast<size_t>(k)] ==
                    (GtRgb{int(c >> 16), int((c >> 8) & 0xFF), int(c & 0xFF)}));
    }

    const GtGif grey = roundTrip(gt_bitmap(257, 1, 24, {}, [&](int x, int) { return colour(x); }));
    for (int i = 0; i < 256; ++i)
        EXPECT_TRUE(grey.palette[static_cast<size_t>(i)] == (GtRgb{i, i, i}));
    for (int k = 0; k < 257; ++k) {
        uint32_t c = colour(k);
        int want = static_cast<int>(0.299 * (c >> 16) + 0.587 * ((c >> 8) & 0xFF) + 0.114 * (c & 0xFF));
        EXPECT_EQ(grey.indices[static_cast<size_t>(k)], want) << k;
    }
    // Worked by hand: colour 256 is red 0x00, green 0x00, blue 200:
    // 0.114 * 200 = 22.8, so 22.
    EXPECT_EQ(grey.indices[256], 22);
}

// 15 and 16-bit words give five bits per colour; the top bit has no
// effect; rows of an odd width end on their 4-byte boundary.
TEST_F(GifTest, SixteenBitPixelsIgnoreTheTopBit)
{
    const uint32_t words[] = {0x7FFF, 0x001F, 0x03E0, 0x7C00, 0x1234};
    for (int bpp : {15, 16}) {
        for (uint32_t top : {0u, 0x8000u}) {
            SCOPED_TRACE(bpp * 100000 + static_cast<int>(top));
            const std::string path = scratch("w16.bmp");
            gt_writeFile(path, gt_bitmap(5, 2, bpp, {}, [&](int x, int y) {
                             return (words[(x + y) % 5]) | top;
                         }));
            HCGifConverter conv;
            ASSERT_EQ(conv.readBitmap(path), 0);
            ASSERT_EQ(conv.getWidth(), 5);
            const unsigned char *p = conv.getPixels();
            // Stored order: the bottom row (y = 1) first.
            for (int x = 0; x < 5; ++x) {
                uint32_t w = words[(x + 1) % 5];
                EXPECT_EQ(p[3 * x], (w & 0x1F) << 3);
                EXPECT_EQ(p[3 * x + 1], ((w >> 5) & 0x1F) << 3);
                EXPECT_EQ(p[3 * x + 2], ((w >> 10) & 0x1F) << 3);
            }
            EXPECT_EQ(p[15 + 2], 0xF8); // row y = 0, x = 0: 0x7FFF
        }
    }
}

// The header bytes, the sub-block lengths, and the image data of a
// one-pixel picture, byte for byte (worked by hand: codes 256, 0, 257 of 9
// bits, least significant bit first).
TEST_F(GifTest, OnePixelFileByteForByte)
{
    GtBytes file;
    roundTrip(gt_bitmap(1, 1, 24, {}, [](int, int) { return 0x0A141Eu; }), &file);
    GtBytes want = {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0xE7, 0, 0, 0x0A, 0x14, 0x1E};
    for (int i = 1; i < 256; ++i)
        want.insert(want.end(), {static_cast<unsigned char>(i), static_cast<unsigned char>(i),
                                 static_cast<unsigned char>(i)});
    want.insert(want.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x00, 8});
    want.insert(want.end(), {4, 0x00, 0x01, 0x04, 0x04, 0x00, 0x3B});
    EXPECT_EQ(file, want);
}

// A picture long enough to fill the string table: a clear code follows
// when 4,096 entries are there, the codes after it are 9 bits wide, every
// sub-block holds at most 254 bytes, and giflib reads the same pixels.
TEST_F(GifTest, TableFillingPictureClearsAndRestartsAtNineBits)
{
    std::vector<GtRgb> grey;
    for (int i = 0; i < 256; ++i)
        grey.push_back({i, i, i});
    uint32_t seed = 12345;
    GtBytes expected;
    const int w = 120, h = 100;
    std::vector<uint32_t> values(static_cast<size_t>(w) * h);
    for (uint32_t &v : values) {
        seed = seed * 1103515245u + 12345u;
        v = (seed >> 16) & 0xFF;
        expected.push_back(static_cast<unsigned char>(v));
    }
    GtBytes file;
    const GtGif gif = roundTrip(
        gt_bitmap(w, h, 8, grey, [&](int x, int y) { return values[static_cast<size_t>(y * w + x)]; }),
        &file);
    EXPECT_EQ(gif.indices, expected);

    // Header: logical screen and image descriptor.
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF87a");
    EXPECT_EQ(file[6] | file[7] << 8, w);
    EXPECT_EQ(file[8] | file[9] << 8, h);
    EXPECT_EQ(file[10], 0xE7);
    EXPECT_EQ(file[781], 0x2C);
    EXPECT_EQ(file[786] | file[787] << 8, w);
    EXPECT_EQ(file[788] | file[789] << 8, h);
    EXPECT_EQ(file[790], 0x00);
    EXPECT_EQ(file[791], 8);
    EXPECT_EQ(file[file.size() - 2], 0x00);
    EXPECT_EQ(file[file.size() - 1], 0x3B);

    std::vector<int> lengths;
    const GtBytes data = gt_imageData(file, lengths);
    ASSERT_GT(lengths.size(), 2u);
    for (size_t i = 0; i + 1 < lengths.size(); ++i)
        EXPECT_EQ(lengths[i], 254);
    EXPECT_LE(lengths.back(), 254);

    const GtLzw lzw = gt_decodeLzw(data);
    EXPECT_TRUE(lzw.ended);
    EXPECT_EQ(lzw.pixels, expected);
    ASSERT_GE(lzw.clearAtTableSize.size(), 2u); // the first clear opens the data
    EXPECT_EQ(lzw.clearAtTableSize[0], 258);
    for (size_t i = 1; i < lzw.clearAtTableSize.size(); ++i)
        EXPECT_EQ(lzw.clearAtTableSize[i], 4096);
    for (int width : lzw.widthAfterClear)
        EXPECT_EQ(width, 9);
}

// Bitmaps the converter refuses: -1, and no buffer is taken for their
// pixels on the header's say-so.
TEST_F(GifTest, HostileBitmapsAreRefusedWithoutAllocating)
{
    const GtBytes good = gt_bitmap(4, 3, 24, {}, [](int x, int y) { return static_cast<uint32_t>(x * 50 + y); });
    struct Case {
        const char *what;
        std::function<void(GtBytes &)> spoil;
    } cases[] = {
        {"not BM", [](GtBytes &b) { b[1] = 'A'; }},
        {"run-length compressed", [](GtBytes &b) { gt_put32(b, 30, 1); }},
        {"32 bits", [](GtBytes &b) { gt_put16(b, 28, 32); }},
        {"2 bits", [](GtBytes &b) { gt_put16(b, 28, 2); }},
        {"negative height", [](GtBytes &b) { gt_put32(b, 22, static_cast<uint32_t>(-3)); }},
        {"negative width", [](GtBytes &b) { gt_put32(b, 18, static_cast<uint32_t>(-4)); }},
        {"zero width", [](GtBytes &b) { gt_put32(b, 18, 0); }},
        {"zero height", [](GtBytes &b) { gt_put32(b, 22, 0); }},
        {"width above 65535", [](GtBytes &b) { gt_put32(b, 18, 65536); }},
        {"height 0x10003 (3 in 16 bits)", [](GtBytes &b) { gt_put32(b, 22, 0x10003); }},
        {"65535 x 65535 in a small file",
         [](GtBytes &b) {
             gt_put32(b, 18, 65535);
             gt_put32(b, 22, 65535);
         }},
        {"truncated rows", [](GtBytes &b) { b.resize(b.size() - 1); }},
        {"shorter than its headers", [](GtBytes &b) { b.resize(40); }},
        {"pixel data inside the headers", [](GtBytes &b) { gt_put32(b, 10, 50); }},
        {"pixel data beyond the end", [](GtBytes &b) { gt_put32(b, 10, 4000); }},
        {"palette of 257 entries",
         [](GtBytes &b) {
             gt_put16(b, 28, 8);
             gt_put32(b, 46, 257);
         }},
    };
    const std::string path = scratch("hostile.bmp");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GtBytes b = good;
        c.spoil(b);
        gt_writeFile(path, b);
        GtConverter conv;
        EXPECT_EQ(conv.readBitmap(path), -1);
        EXPECT_EQ(conv.requests, 0u);
        EXPECT_EQ(conv.getPixels(), nullptr);
        EXPECT_EQ(conv.convert(path, scratch("hostile.gif")), -1);
    }
    GtConverter conv;
    EXPECT_EQ(conv.readBitmap(scratch("missing.bmp")), -1);
    // The good one reads, with buffers of its own size only.
    gt_writeFile(path, good);
    EXPECT_EQ(conv.readBitmap(path), 0);
    EXPECT_LE(conv.largest, 4u * 3 * 3);
    EXPECT_EQ(conv.writeGif("/nonexistent-dir/x.gif"), -1);
}

// Two converters at work side by side give what each gives alone: the
// encoder's state is the object's.
TEST_F(GifTest, ConvertersInterleaveWithoutSharingState)
{
    const std::string a = scratch("a.bmp"), b = scratch("b.bmp");
    gt_writeFile(a, gt_bitmap(40, 30, 24, {}, [](int x, int y) { return static_cast<uint32_t>((x * y) % 97); }));
    gt_writeFile(b, gt_bitmap(33, 21, 24, {}, [](int x, int y) { return static_cast<uint32_t>((x + 3 * y) % 53) << 8; }));
    HCGifConverter one, two;
    ASSERT_EQ(one.convert(a, scratch("a1.gif")), 0);
    ASSERT_EQ(two.convert(b, scratch("b1.gif")), 0);
    HCGifConverter three, four;
    ASSERT_EQ(three.readBitmap(a), 0);
    ASSERT_EQ(four.readBitmap(b), 0);
    ASSERT_EQ(four.writeGif(scratch("b2.gif")), 0);
    ASSERT_EQ(three.writeGif(scratch("a2.gif")), 0);
    EXPECT_EQ(gt_readFile(gt_scratch("a1.gif")), gt_readFile(gt_scratch("a2.gif")));
    EXPECT_EQ(gt_readFile(gt_scratch("b1.gif")), gt_readFile(gt_scratch("b2.gif")));
}

} // namespace
