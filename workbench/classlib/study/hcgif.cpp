// Bitmap reader, palette reduction and LZW encoder of the GIF converter.
#include "hcgif.h"

#include "bytes.h"
#include "hcheader.h"
#include "sys_deps.h"
#include "sys_deps_root.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Largest width and height a GIF can say.
constexpr long gif_maxSide = 65535;
// The offsets used on the header bytes count from the start of the file, so a field of the info
// header lies 14 bytes further than its place in that header.
constexpr size_t gif_fileHeader = 14;
constexpr size_t gif_infoHeader = 40;
// Bytes of pixel rows read at a time.
constexpr uint64_t gif_chunk = 256 * 1024;

// Closes the file at every exit.
struct GifFile {
    FILE *f = nullptr;
    // writeGif takes the pointer out before closing, since a destructor could not report a failed
    // close.
    ~GifFile()
    {
        if (f)
            fclose(f);
    }
};

} // namespace

HCGifConverter::HCGifConverter()
{
    // A new converter starts with a grey ramp, so palette entries a bitmap does not declare are
    // greys: entry 200 is (200, 200, 200).
    for (int i = 0; i < 256; ++i)
        red_[i] = green_[i] = blue_[i] = static_cast<uint16_t>(i);
}

HCGifConverter::~HCGifConverter()
{
    HCGifConverter::release(pixels_);
}

unsigned char *HCGifConverter::allocate(size_t bytes)
{
    // Zero bytes ask for one, because malloc may answer null for zero and the callers read null as
    // a failure.
    return static_cast<unsigned char *>(std::malloc(bytes ? bytes : 1));
}

void HCGifConverter::release(unsigned char *block)
{
    std::free(block);
}

long HCGifConverter::convert(const RWCString &bitmapPath, const RWCString &gifPath)
{
    if (readBitmap(bitmapPath) != 0)
        return -1;
    return writeGif(gifPath);
}

long HCGifConverter::readBitmap(const RWCString &bitmapPath)
{
    GifFile in;
    in.f = sys_deps_root_Fopen(bitmapPath.data(), "rb");
    if (!in.f)
        return -1;
    // The size is found by seeking to the end; it is needed later to check that the file holds all
    // its rows.
    long fileSize = -1;
    if (fseek(in.f, 0, SEEK_END) == 0)
        fileSize = ftell(in.f);
    if (fileSize < 0 || fseek(in.f, 0, SEEK_SET) != 0)
        return -1;
    return hc_readHeaderAndPixels(in.f, fileSize);
}

long HCGifConverter::hc_readHeaderAndPixels(FILE *in, long fileSize)
{
    unsigned char head[gif_fileHeader + gif_infoHeader];
    if (fread(head, 1, sizeof head, in) != sizeof head)
        return -1;
    if (head[0] != 'B' || head[1] != 'M')
        return -1;
    const uint32_t offset = le32(head + 10);
    const int32_t width = static_cast<int32_t>(le32(head + 18));
    const int32_t height = static_cast<int32_t>(le32(head + 22));
    const unsigned bits = le16(head + 28);
    const uint32_t compression = le32(head + 30);
    // Zero colours used stands for the full palette of the depth: 16 for 4 bits, 256 for 8.
    uint32_t coloursUsed = le32(head + 46);
    if (compression != 0)
        return -1;
    // Sizes are 32-bit in the file: anything outside what a GIF can say,
    // and rows stored top down (negative height), are refused.
    if (width <= 0 || height <= 0 || width > gif_maxSide || height > gif_maxSide)
        return -1;
    bool palettised = false;
    switch (bits) {
    case 1:
    case 4:
    case 8:
        palettised = true;
        break;
    case 15:
    case 16:
    case 24:
        break;
    default:
        return -1;
    }
    if (coloursUsed == 0)
        coloursUsed = 1u << bits;
    // The palette is read into a buffer of 256 entries, so a larger count must be refused before
    // the read.
    if (palettised && coloursUsed > 256)
        return -1;

    uint16_t red[256], green[256], blue[256];
    // The palette is built in local copies and reaches the members only through hc_keep, so a
    // refused file leaves the old one as it was.
    std::memcpy(red, red_, sizeof red);
    std::memcpy(green, green_, sizeof green);
    std::memcpy(blue, blue_, sizeof blue);
    long consumed = static_cast<long>(sizeof head);
    if (palettised) {
        unsigned char entries[256 * 4];
        size_t want = static_cast<size_t>(coloursUsed) * 4;
        if (fread(entries, 1, want, in) != want)
            return -1;
        // An entry is stored as blue, green, red and a spare byte, which is skipped.
        for (uint32_t i = 0; i < coloursUsed; ++i) {
            blue[i] = entries[4 * i];
            green[i] = entries[4 * i + 1];
            red[i] = entries[4 * i + 2];
        }
        consumed += static_cast<long>(want);
    }
    // Pixel data may not start inside the headers or the palette. Where long has 32 bits, an
    // offset of 2^31 or more turns negative and is refused here as well.
    if (static_cast<long>(offset) < consumed)
        return -1;

    // Row bytes as stored (15-bit rows hold 16-bit words), then the check
    // that the file holds every row before the picture gets its buffer.
    const unsigned storedBits = bits == 15 ? 16 : bits;
    // Stored rows are rounded up to whole 4-byte words: 5 pixels of 24 bits are 120 bits, (120 +
    // 31) / 32 gives 4 words, so 16 bytes for 15 bytes of pixels.
    const uint64_t rowBytes = (static_cast<uint64_t>(width) * storedBits + 31) / 32 * 4;
    const uint64_t needed = static_cast<uint64_t>(offset) + rowBytes * static_cast<uint64_t>(height);
    if (needed > static_cast<uint64_t>(fileSize))
        return -1;
    if (fseek(in, static_cast<long>(offset), SEEK_SET) != 0)
        return -1;

    const size_t pixelBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    // The old picture goes first, so two never take up memory together. If anything fails from
    // here on, the converter holds no picture and writeGif refuses.
    release(pixels_);
    pixels_ = nullptr;
    width_ = height_ = 0;
    unsigned char *pixels = allocate(pixelBytes);
    if (!pixels)
        return -1;
    long rc = 0;
    // This holds when the width is a multiple of 4: 4 pixels take 12 bytes, already whole words.
    if (bits == 24 && rowBytes == static_cast<uint64_t>(width) * 3) {
        // Rows without padding are the buffer as it stands: one read.
        if (fread(pixels, 1, pixelBytes, in) != pixelBytes)
            rc = -1;
        if (rc != 0) {
            release(pixels);
            return -1;
        }
        return hc_keep(pixels, width, height, palettised, coloursUsed, red, green, blue);
    }
    // Rows are read a chunk at a time (a read per row costs more than the
    // decoding); the chunk never passes the pixel data the file holds.
    const uint64_t chunkRows = std::min<uint64_t>(static_cast<uint64_t>(height),
                                                  std::max<uint64_t>(1, gif_chunk / rowBytes));
    // At 24 bits and a width of 1000 a row has 3000 bytes, so a chunk holds 262144 / 3000 = 87
    // rows, or fewer if the picture is lower.
    unsigned char *chunk = allocate(static_cast<size_t>(rowBytes * chunkRows));
    if (!chunk) {
        release(pixels);
        return -1;
    }
    unsigned char *dst = pixels;
    const unsigned char *row = chunk;
    uint64_t left = 0;
    // left counts the unread rows in the chunk. It starts at 0 to force the first read, and each
    // refill puts row back to the start of the chunk.
    for (int32_t y = 0; y < height && rc == 0; ++y, row += rowBytes, --left) {
        if (left == 0) {
            left = std::min<uint64_t>(chunkRows, static_cast<uint64_t>(height - y));
            const size_t want = static_cast<size_t>(left * rowBytes);
            if (fread(chunk, 1, want, in) != want) {
                rc = -1;
                break;
            }
            row = chunk;
        }
        if (bits == 24) {
            // Only the pixel bytes are copied; the row's padding is passed over by the step of
            // row.
            std::memcpy(dst, row, static_cast<size_t>(width) * 3);
            dst += static_cast<size_t>(width) * 3;
        } else if (bits == 15 || bits == 16) {
            for (int32_t x = 0; x < width; ++x) {
                // Both depths are read as three 5-bit parts with the top bit ignored. The shift
                // scales 0..31 to 0..248, so 0x7C00 becomes blue 0, green 0, red 248.
                unsigned w = le16(row + 2 * x);
                *dst++ = static_cast<unsigned char>((w & 0x1F) << 3);
                *dst++ = static_cast<unsigned char>(((w >> 5) & 0x1F) << 3);
                *dst++ = static_cast<unsigned char>(((w >> 10) & 0x1F) << 3);
            }
        } else {
            const unsigned mask = (1u << bits) - 1;
            for (int32_t x = 0; x < width; ++x) {
                const size_t bit = static_cast<size_t>(x) * bits;
                // The leftmost pixel sits in the highest bits. At 4 bits, pixel 0 is shifted by 4
                // and pixel 1 by 0; at 1 bit, pixel 10 is in byte 1 and shifted by 8 - 1 - 2 = 5.
                const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
                // The index is at most 255 and the tables have 256 entries, so an index beyond the
                // declared colours still reads a set entry.
                const unsigned index = (row[bit / 8] >> shift) & mask;
                *dst++ = static_cast<unsigned char>(blue[index]);
                *dst++ = static_cast<unsigned char>(green[index]);
                *dst++ = static_cast<unsigned char>(red[index]);
            }
        }
    }
    release(chunk);
    if (rc != 0) {
        release(pixels);
        return -1;
    }
    return hc_keep(pixels, width, height, palettised, coloursUsed, red, green, blue);
}

// Takes over the pixel buffer, which the destructor or the next successful header check releases.
// Being the last step, it lets picture, size and palette change together.
long HCGifConverter::hc_keep(unsigned char *pixels, long width, long height, bool palettised,
                             uint32_t colours, const uint16_t *red, const uint16_t *green,
                             const uint16_t *blue)
{
    pixels_ = pixels;
    width_ = width;
    height_ = height;
    palettised_ = palettised ? 1 : 0;
    colourCount_ = static_cast<long>(colours);
    std::memcpy(red_, red, sizeof red_);
    std::memcpy(green_, green, sizeof green_);
    std::memcpy(blue_, blue, sizeof blue_);
    return 0;
}

// Turns the stored blue, green, red pixels into one palette index each, top row first. For a
// picture without a palette it also builds one in the members, so it must run before writeGif
// writes the colour table.
long HCGifConverter::hc_index(const unsigned char *rgb, unsigned char *indices)
{
    const size_t w = static_cast<size_t>(width_);
    const size_t h = static_cast<size_t>(height_);
    // Rows are taken from the last stored one (the top of the picture).
    auto rowOf = [&](size_t y) { return rgb + (h - 1 - y) * w * 3; };
    if (palettised_) {
        const long count = colourCount_ < 256 ? colourCount_ : 256;
        int prev = 0;
        for (size_t y = 0; y < h; ++y) {
            const unsigned char *p = rowOf(y);
            for (size_t x = 0; x < w; ++x, p += 3) {
                const unsigned b = p[0], g = p[1], r = p[2];
                // Neighbouring pixels often share a colour, so the last index is tried before the
                // scan. The prev < count test is needed because the grey fallback can leave prev
                // beyond the declared colours.
                if (!(prev < count && red_[prev] == r && green_[prev] == g && blue_[prev] == b)) {
                    int found = -1;
                    for (int i = 0; i < count; ++i)
                        if (red_[i] == r && green_[i] == g && blue_[i] == b) {
                            // The lowest match wins, so if entries 3 and 7 hold the same colour,
                            // pixels of either come out as 3.
                            found = i;
                            break;
                        }
                    // Not among the declared colours: the pixel's index lay
                    // beyond them and it carries that entry's grey.
                    prev = found >= 0 ? found : (r == g && g == b ? static_cast<int>(r) : 0);
                }
                *indices++ = static_cast<unsigned char>(prev);
            }
        }
        return 0;
    }

    // First-seen palette; a small hash of the colours made so far keeps a
    // change of colour from scanning every entry.
    constexpr unsigned slots = 1024;
    uint32_t keys[slots];
    uint8_t values[slots];
    // All bits set marks a free slot. Colours use only 24 bits, so no key can equal it, and
    // prevKey starts at the same value to force a look-up for the first pixel.
    std::memset(keys, 0xFF, sizeof keys);
    int made = 0;
    uint32_t prevKey = 0xFFFFFFFFu;
    int prev = 0;
    unsigned char *out = indices;
    for (size_t y = 0; y < h; ++y) {
        const unsigned char *p = rowOf(y);
        for (size_t x = 0; x < w; ++x, p += 3) {
            const uint32_t key = static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
            if (key != prevKey) {
                // The multiplication wraps at 32 bits and the shift keeps the top 10, a slot from
                // 0 to 1023. At most 256 slots are ever filled, so the probe below always meets a
                // free one.
                unsigned s = (key * 2654435761u) >> 22;
                while (keys[s] != 0xFFFFFFFFu && keys[s] != key)
                    s = (s + 1) & (slots - 1);
                if (keys[s] == key) {
                    prev = values[s];
                } else if (made < 256) {
                    keys[s] = key;
                    values[s] = static_cast<uint8_t>(made);
                    red_[made] = p[2];
                    green_[made] = p[1];
                    blue_[made] = p[0];
                    prev = made++;
                } else {
                    // -1 tells the outer loop to stop as well and leads to the grey version below.
                    made = -1;
                    break;
                }
                prevKey = key;
            }
            *out++ = static_cast<unsigned char>(prev);
        }
        if (made < 0)
            break;
    }
    if (made >= 0)
        return 0;

    // A 257th colour: the picture goes grey over the grey ramp.
    for (int i = 0; i < 256; ++i)
        red_[i] = green_[i] = blue_[i] = static_cast<uint16_t>(i);
    // Indices written before the 257th colour are overwritten from the start. Pure red, 0.299 *
    // 255 = 76.245, becomes grey 76.
    out = indices;
    for (size_t y = 0; y < h; ++y) {
        const unsigned char *p = rowOf(y);
        for (size_t x = 0; x < w; ++x, p += 3)
            *out++ = static_cast<unsigned char>(0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0]);
    }
    return 0;
}

long HCGifConverter::writeGif(const RWCString &gifPath)
{
    if (!pixels_)
        return -1;
    const size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    unsigned char *indices = allocate(count);
    if (!indices)
        return -1;
    hc_index(pixels_, indices);

    GifFile out;
    out.f = sys_deps_root_Fopen(gifPath.data(), "wb");
    if (!out.f) {
        release(indices);
        return -1;
    }
    // 13 bytes of signature and screen description, 256 colours of 3 bytes, then 10 bytes of image
    // description and the byte with the LZW code size.
    unsigned char head[13 + 768 + 11];
    unsigned char *h = head;
    std::memcpy(h, "GIF87a", 6);
    h += 6;
    auto put16 = [&h](long v) {
        put_le16(h, static_cast<uint64_t>(v));
        h += 2;
    };
    put16(width_);
    // In the flag byte that follows, the top bit announces a global colour table and the low three
    // bits, 7, give its size as 2^(7 + 1) = 256 entries. All 256 are written, used or not.
    put16(height_);
    *h++ = 0xE7;
    *h++ = 0; // background colour index
    *h++ = 0; // aspect ratio
    for (int i = 0; i < 256; ++i) {
        *h++ = static_cast<unsigned char>(red_[i] & 0xFF);
        *h++ = static_cast<unsigned char>(green_[i] & 0xFF);
        *h++ = static_cast<unsigned char>(blue_[i] & 0xFF);
    }
    *h++ = 0x2C;
    put16(0);
    put16(0);
    put16(width_);
    put16(height_);
    *h++ = 0x00;
    *h++ = 8;
    long rc = fwrite(head, 1, sizeof head, out.f) == sizeof head ? 0 : -1;
    // The 9 belongs to the 8 written last in the header: codes start one bit wider than the pixels
    // to make room for the clear and end codes.
    if (compress(9, indices, count, out.f) != 0)
        rc = -1;
    // A block of length zero ends the picture data, and 0x3B ends the file.
    if (fputc(0x00, out.f) == EOF || fputc(0x3B, out.f) == EOF)
        rc = -1;
    release(indices);
    FILE *f = out.f;
    // Cleared so that the destructor does not close the file a second time. The explicit close
    // matters because buffered bytes may fail to be written only then.
    out.f = nullptr;
    if (fclose(f) != 0)
        rc = -1;
    return rc;
}

// ---- LZW ----

void HCGifConverter::hc_flushBlock()
{
    // An empty block must not be written, since its zero length byte would end the picture data
    // early.
    if (blockUsed_ == 0)
        return;
    if (fputc(blockUsed_, out_) == EOF ||
        fwrite(block_, 1, static_cast<size_t>(blockUsed_), out_) != static_cast<size_t>(blockUsed_))
        writeFailed_ = true;
    blockUsed_ = 0;
}

void HCGifConverter::hc_output(int code)
{
    // Codes are packed from the lowest bit up. Code 256 in 9 bits gives the byte 0x00 and leaves
    // one bit set; a following code 5 joins it as 5 * 2 + 1 = 11, so the next byte is 0x0B.
    bitBuffer_ |= static_cast<uint32_t>(code) << bitCount_;
    bitCount_ += codeBits_;
    while (bitCount_ >= 8) {
        block_[blockUsed_++] = static_cast<unsigned char>(bitBuffer_ & 0xFF);
        if (blockUsed_ == HC_GIF_BLOCK)
            hc_flushBlock();
        bitBuffer_ >>= 8;
        bitCount_ -= 8;
    }
    // The code size follows the table: back to the start after a clear
    // for a full table, one bit more once the next code needs it.
    if (freeCode_ > maxCode_ || clearFlag_) {
        // The clear code itself has just gone out in the old width; only the codes after it use
        // the starting width.
        if (clearFlag_) {
            codeBits_ = initBits_;
            maxCode_ = (1 << codeBits_) - 1;
            clearFlag_ = false;
        } else {
            // At 9 bits maxCode_ is 511. Once code 511 is given out, freeCode_ is 512: the next
            // code still leaves in 9 bits, and those after it have 10. At 12 bits the limit
            // becomes HC_GIF_MAX_CODES, which freeCode_ cannot pass, so the width stops growing.
            ++codeBits_;
            maxCode_ = codeBits_ == 12 ? HC_GIF_MAX_CODES : (1 << codeBits_) - 1;
        }
    }
    if (code == endCode_) {
        // The bits left over fill a last byte whose unused high bits are zero.
        while (bitCount_ > 0) {
            block_[blockUsed_++] = static_cast<unsigned char>(bitBuffer_ & 0xFF);
            if (blockUsed_ == HC_GIF_BLOCK)
                hc_flushBlock();
            bitBuffer_ >>= 8;
            bitCount_ -= 8;
        }
        hc_flushBlock();
        if (fflush(out_) != 0)
            writeFailed_ = true;
    }
}

// Replaces runs of pixels already seen by one code. With 9 starting bits, 256 is the clear code,
// 257 the end code and 258 the first free one. The pixels 7, 7, 7 give 256, 7, 258, 257: the first
// pair is sent as 7 and stored as 258, which then stands for the remaining two.
long HCGifConverter::compress(int initBits, const unsigned char *indices, size_t count, FILE *out)
{
    out_ = out;
    initBits_ = initBits;
    codeBits_ = initBits;
    maxCode_ = (1 << codeBits_) - 1;
    clearCode_ = 1 << (initBits - 1);
    endCode_ = clearCode_ + 1;
    freeCode_ = clearCode_ + 2;
    clearFlag_ = false;
    bitBuffer_ = 0;
    bitCount_ = 0;
    blockUsed_ = 0;
    writeFailed_ = false;
    // Filling with 0xFF makes every key -1, a free slot, since real keys are not negative.
    std::memset(hashKeys_, 0xFF, sizeof hashKeys_);

    hc_output(clearCode_);
    if (count > 0) {
        int prefix = indices[0];
        for (size_t n = 1; n < count; ++n) {
            const int c = indices[n];
            // A string is its prefix code plus one pixel. Codes stay below 4096, so the pair is
            // unique in one number: prefix 65 and pixel 66 give 66 * 4096 + 65 = 270401.
            const int32_t key = (static_cast<int32_t>(c) << 12) + prefix;
            int i = (c << 4) ^ prefix;
            if (hashKeys_[i] == key) {
                prefix = hashCodes_[i];
                continue;
            }
            if (hashKeys_[i] >= 0) {
                // On a collision the search steps back by a distance that depends on the first
                // slot and wraps around at the start. If it ends without a hit, i is the slot
                // where the new string is stored.
                const int step = i == 0 ? 1 : HC_GIF_HASH_SIZE - i;
                bool hit = false;
                for (;;) {
                    i -= step;
                    if (i < 0)
                        i += HC_GIF_HASH_SIZE;
                    if (hashKeys_[i] == key) {
                        hit = true;
                        break;
                    }
                    if (hashKeys_[i] <= 0)
                        break;
                }
                if (hit) {
                    prefix = hashCodes_[i];
                    continue;
                }
            }
            // The longest known string ends here. Its code is sent, the string extended by c is
            // stored, and the next string starts with c.
            hc_output(prefix);
            prefix = c;
            if (freeCode_ < HC_GIF_MAX_CODES) {
                hashCodes_[i] = static_cast<uint16_t>(freeCode_++);
                hashKeys_[i] = key;
            } else {
                // With no code left the table is emptied and the reader told to do the same.
                // clearFlag_ must be set before the clear code is sent, because hc_output resets
                // the width right after writing it.
                std::memset(hashKeys_, 0xFF, sizeof hashKeys_);
                freeCode_ = clearCode_ + 2;
                clearFlag_ = true;
                hc_output(clearCode_);
            }
        }
        // The string still open when the pixels run out has not been sent yet.
        hc_output(prefix);
    }
    hc_output(endCode_);
    out_ = nullptr;
    // A failed write does not stop the loop; the flag remembers it until here.
    return writeFailed_ ? -1 : 0;
}
