// Bitmaps from outside: any bytes are read without harm, no buffer is
// taken beyond what the file's bytes can fill, and a bitmap that reads is
// written as a whole GIF file.
// fuzz-runs: 4000
#include "hcgif.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// Plain storage: the paths are still needed by the exit handler. Memory
// backed when the system has such a folder: the target writes two files
// per input.
char g_fgifBase[64];

std::string fgif_path(const char *name)
{
    if (!g_fgifBase[0])
        snprintf(g_fgifBase, sizeof g_fgifBase, "%s/fuzz_hcgif_%ld_",
                 access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp", static_cast<long>(getpid()));
    return std::string(g_fgifBase) + name;
}

void fgif_cleanup()
{
    unlink(fgif_path("in.bmp").c_str());
    unlink(fgif_path("out.gif").c_str());
}

// A converter that remembers the largest buffer it was asked for.
class FuzzConverter : public HCGifConverter {
public:
    size_t largest = 0;

protected:
    unsigned char *allocate(size_t bytes) override
    {
        if (bytes > largest)
            largest = bytes;
        return HCGifConverter::allocate(bytes);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool registered = false;
    if (!registered) {
        atexit(fgif_cleanup);
        registered = true;
    }
    const std::string in = fgif_path("in.bmp");
    {
        std::ofstream out(in, std::ios::binary);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    FuzzConverter conv;
    const long rc = conv.readBitmap(in.c_str());
    // A pixel takes at least one bit of the file and three bytes of the
    // buffer: never more than 24 bytes per byte read, whatever the header
    // says.
    if (conv.largest > 24 * size + 64)
        abort();
    if (rc != 0) {
        if (rc != -1 || conv.getPixels())
            abort();
        return 0;
    }
    if (conv.getWidth() < 1 || conv.getHeight() < 1 || conv.getWidth() > 65535 ||
        conv.getHeight() > 65535)
        abort();
    const std::string gif = fgif_path("out.gif");
    if (conv.writeGif(gif.c_str()) != 0)
        abort();
    std::ifstream back(gif, std::ios::binary | std::ios::ate);
    const long length = static_cast<long>(back.tellg());
    back.seekg(length - 1);
    // Header, palette and descriptor (792 bytes), at least one sub-block,
    // the terminator and the trailer.
    if (length < 796 || back.get() != 0x3B)
        abort();
    return 0;
}
