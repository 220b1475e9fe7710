// The GIF converter on a 1024 x 768 24-bit chart-like picture (white
// ground, grid lines, axes, bars of eight colours, a dotted legend):
// encoding its indices against giflib's EGifPutLine on the same indices,
// the whole writeGif (indexing included), and reading the bitmap against
// loading the file into memory. Counters: pixels per second and a
// checksum of the output.
#include "hcgif.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int bg_width = 1024;
constexpr int bg_height = 768;

// The process id in the name keeps two runs at the same time apart. The same name gives the same
// path throughout one run, which the bitmap's removal at exit relies on.
std::string bg_path(const char *name)
{
    return "/tmp/bench_hcgif_" + std::to_string(getpid()) + "_" + name;
}

uint32_t bg_checksum(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // Every byte is xored in before the multiply, so the order of the bytes counts as well as
    // their values. A file that is empty or cannot be opened gives this starting value back.
    uint32_t sum = 2166136261u;
    char c;
    while (in.get(c))
        sum = (sum ^ static_cast<unsigned char>(c)) * 16777619u;
    return sum;
}

// The rate of one iteration's work and the output's checksum.
void bg_counters(benchmark::State &state, const char *rate, double perIteration, double checksum)
{
    // The total work goes in here, and kIsRate makes the library divide it by the elapsed time
    // when it reports.
    state.counters[rate] = benchmark::Counter(static_cast<double>(state.iterations()) * perIteration,
                                              benchmark::Counter::kIsRate);
    state.counters["checksum"] = checksum;
}

// The picture as 0xRRGGBB, row 0 at the top.
uint32_t bg_pixel(int x, int y)
{
    // The tests run from the front of the picture to the back: legend, axes, bars, grid, white
    // ground. The first match wins, so swapping them changes the picture and with it the
    // checksums.
    static const uint32_t bars[] = {0x3366CC, 0xDC3912, 0xFF9900, 0x109618,
                                    0x990099, 0x0099C6, 0xDD4477, 0x66AA00};
    const int left = 80, bottom = 700, top = 40;
    // Eight legend swatches, 24 rows apart and 12 rows high. At x = 901, y = 84 the swatch is (84
    // - 60) / 24 = 1 and 985 % 3 is 1, so the pixel is 0xDC3912; one column to the left, 984 % 3
    // is 0 and gives a black dot.
    if (x >= 900 && y >= 60 && y < 60 + 8 * 24 && (y - 60) % 24 < 12)
        return (x + y) % 3 == 0 ? 0x000000 : bars[(y - 60) / 24];
    if (x == left || y == bottom)
        return 0x000000;
    if (x > left && y < bottom && y > top) {
        // Bars repeat every 100 columns and are 70 wide, leaving a gap of 30. At x = 190, bar is 1
        // and within is 0; its height is 120 + 97 = 217, so it fills rows 484 to 699, and its
        // first two columns are the dark edge.
        const int bar = (x - left - 10) / 100;
        const int within = (x - left - 10) % 100;
        if (bar >= 0 && bar < 8 && within < 70) {
            const int height = 120 + (bar * 97) % 500;
            if (y > bottom - height)
                return within < 2 ? 0x333333 : bars[bar];
        }
        if ((bottom - y) % 50 == 0)
            return 0xCCCCCC;
    }
    return 0xFFFFFF;
}

// The bitmap file, made once and removed at exit.
const std::string &bg_bitmap()
{
    // An empty path means the file has not been made yet, so later calls return at once.
    static std::string path;
    if (!path.empty())
        return path;
    path = bg_path("chart.bmp");
    static struct BgRemove {
        ~BgRemove() { unlink(bg_path("chart.bmp").c_str()); }
    } remove;
    // BMP rows are padded to a multiple of 4 bytes. Here 1024 * 3 = 3072 already is one, so no
    // padding is added; a width of 1023 would need 3069 bytes and get 3072.
    const size_t rowBytes = (bg_width * 3 + 3) / 4 * 4;
    std::vector<unsigned char> b(54 + rowBytes * bg_height, 0);
    // BMP numbers are little-endian, so the low byte is stored first whatever the machine's own
    // order.
    auto put32 = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    // The pixels start at byte 54, after the 14-byte file header and the 40-byte info header.
    // Fields not set here stay 0 from the vector's fill, which also marks the pixels as
    // uncompressed.
    put32(10, 54);
    put32(14, 40);
    put32(18, bg_width);
    put32(22, bg_height);
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < bg_height; ++y) {
        // A positive height means that the rows are stored bottom up, so picture row 0 goes last,
        // at 54 + 3072 * 767.
        unsigned char *row = b.data() + 54 + rowBytes * static_cast<size_t>(bg_height - 1 - y);
        for (int x = 0; x < bg_width; ++x) {
            const uint32_t p = bg_pixel(x, y);
            // BMP keeps a pixel as blue, green, red.
            row[3 * x] = static_cast<unsigned char>(p & 0xFF);
            row[3 * x + 1] = static_cast<unsigned char>((p >> 8) & 0xFF);
            row[3 * x + 2] = static_cast<unsigned char>(p >> 16);
        }
    }
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before a caller opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()),
                                                static_cast<std::streamsize>(b.size()));
    return path;
}

// The converter's indices and palette, as its own GIF gives them (read
// back here by giflib once).
struct BgIndexed {
    // One byte per pixel, row after row from the top: 1024 * 768 = 786432 entries.
    std::vector<GifByteType> indices;
    std::vector<GifColorType> palette;
};

const BgIndexed &bg_indexed()
{
    static BgIndexed made;
    // Empty indices mean not made yet, so a read that failed is tried again on the next call.
    if (!made.indices.empty())
        return made;
    HCGifConverter conv;
    const std::string gif = bg_path("ref.gif");
    conv.convert(bg_bitmap().c_str(), gif.c_str());
    int error = 0;
    GifFileType *file = DGifOpenFileName(gif.c_str(), &error);
    if (file && DGifSlurp(file) == GIF_OK) {
        // Both arrays are copied out because DGifCloseFile frees the memory they come from.
        made.indices.assign(file->SavedImages[0].RasterBits,
                            file->SavedImages[0].RasterBits + bg_width * bg_height);
        made.palette.assign(file->SColorMap->Colors, file->SColorMap->Colors + 256);
    }
    if (file)
        DGifCloseFile(file, &error);
    unlink(gif.c_str());
    return made;
}

// The converter's encoder on given indices, behind the same header bytes.
class BgConverter : public HCGifConverter {
public:
    // Returns what compress returns, or -1 if the file cannot be opened. Opening and closing the
    // file are part of the time measured, as they are in the giflib loop.
    long encode(const std::string &path, const std::vector<GifByteType> &indices)
    {
        FILE *f = fopen(path.c_str(), "wb");
        if (!f)
            return -1;
        // 6 signature bytes, 7 of screen descriptor and 256 * 3 of palette make 781; the image
        // descriptor takes 10 more and the minimum code size the last one. The palette stays all
        // zero, since only the indices are encoded.
        unsigned char head[792] = {'G', 'I', 'F', '8', '7', 'a'};
        head[6] = bg_width & 0xFF;
        head[7] = bg_width >> 8;
        head[8] = bg_height & 0xFF;
        head[9] = bg_height >> 8;
        head[10] = 0xE7;
        head[781] = 0x2C;
        // The image covers the whole screen, so its width and height are the same four bytes.
        std::memcpy(head + 786, head + 6, 4);
        head[791] = 8;
        fwrite(head, 1, sizeof head, f);
        // The 9 is one more than the minimum code size of 8 stored just before, as the first GIF
        // codes are one bit wider than that size.
        long rc = compress(9, indices.data(), indices.size(), f);
        // A zero-length block ends the image data and 0x3B ends the GIF.
        fputc(0, f);
        fputc(0x3B, f);
        fclose(f);
        return rc;
    }
};

void BM_EncodeIndices_Converter(benchmark::State &state)
{
    const BgIndexed &in = bg_indexed();
    const std::string out = bg_path("ours.gif");
    BgConverter conv;
    for (auto _ : state)
        benchmark::DoNotOptimize(conv.encode(out, in.indices));
    // The checksum takes in the header with its black palette, so compare it between runs of this
    // benchmark and not with the giflib one.
    bg_counters(state, "pixels/s", double(bg_width) * bg_height, bg_checksum(out));
    unlink(out.c_str());
}
BENCHMARK(BM_EncodeIndices_Converter)->Unit(benchmark::kMillisecond);

void BM_EncodeIndices_GiflibPutLine(benchmark::State &state)
{
    const BgIndexed &in = bg_indexed();
    const std::string out = bg_path("giflib.gif");
    for (auto _ : state) {
        int error = 0;
        GifFileType *gif = EGifOpenFileName(out.c_str(), false, &error);
        ColorMapObject *map = GifMakeMapObject(256, in.palette.data());
        EGifSetGifVersion(gif, false);
        // giflib keeps its own copy of the map, which is why the one made here is still freed
        // below.
        EGifPutScreenDesc(gif, bg_width, bg_height, 8, 0, map);
        EGifPutImageDesc(gif, 0, 0, bg_width, bg_height, false, nullptr);
        for (int y = 0; y < bg_height; ++y)
            EGifPutLine(gif, const_cast<GifByteType *>(in.indices.data()) + y * bg_width, bg_width);
        EGifCloseFile(gif, &error);
        GifFreeMapObject(map);
    }
    bg_counters(state, "pixels/s", double(bg_width) * bg_height, bg_checksum(out));
    unlink(out.c_str());
}
BENCHMARK(BM_EncodeIndices_GiflibPutLine)->Unit(benchmark::kMillisecond);

void BM_WriteGif_Converter(benchmark::State &state)
{
    HCGifConverter conv;
    // The bitmap is read once before the loop, so only the writing is timed.
    conv.readBitmap(bg_bitmap().c_str());
    const std::string out = bg_path("whole.gif");
    for (auto _ : state)
        benchmark::DoNotOptimize(conv.writeGif(out.c_str()));
    bg_counters(state, "pixels/s", double(bg_width) * bg_height, bg_checksum(out));
    unlink(out.c_str());
}
BENCHMARK(BM_WriteGif_Converter)->Unit(benchmark::kMillisecond);

void BM_ReadBitmap_Converter(benchmark::State &state)
{
    const std::string &path = bg_bitmap();
    uint32_t sum = 0;
    for (auto _ : state) {
        // A new converter for each pass, so its construction and destruction are timed too.
        HCGifConverter conv;
        benchmark::DoNotOptimize(conv.readBitmap(path.c_str()));
        sum = conv.getPixels()[3 * (bg_width * 100 + 500)];
    }
    // Equals the file size only because the rows have no padding; a width that is not a multiple
    // of 4 would need the padded row size here.
    bg_counters(state, "bytes/s", 54.0 + bg_width * 3.0 * bg_height, sum);
}
BENCHMARK(BM_ReadBitmap_Converter)->Unit(benchmark::kMillisecond);

// The reference: the same file read whole into a buffer of its size.
void BM_ReadBitmap_LoadFileIntoMemory(benchmark::State &state)
{
    const std::string &path = bg_bitmap();
    uint32_t sum = 0;
    for (auto _ : state) {
        FILE *f = fopen(path.c_str(), "rb");
        fseek(f, 0, SEEK_END);
        const long size = ftell(f);
        fseek(f, 0, SEEK_SET);
        std::vector<unsigned char> bytes(static_cast<size_t>(size));
        benchmark::DoNotOptimize(fread(bytes.data(), 1, bytes.size(), f));
        fclose(f);
        // Row 100 from the start of the pixels is picture row 767 - 100 = 667. Column 500 there
        // lies in bar 4, colour 0x990099, so the blue byte read is 0x99, or 153.
        sum = bytes[54 + 3 * (bg_width * 100 + 500)];
    }
    bg_counters(state, "bytes/s", 54.0 + bg_width * 3.0 * bg_height, sum);
}
BENCHMARK(BM_ReadBitmap_LoadFileIntoMemory)->Unit(benchmark::kMillisecond);

} // namespace
