// Fuzz target for the streaming codec. The first input byte picks the method
// and the output room; the rest is fed as a compressed stream, once whole and
// once a byte at a time, and the two expansions must agree (both refused, or
// both the same bytes). The rest is also compressed and must expand back.

#include "compress_helpers.h"

#include <cstdio>
#include <cstdlib>

namespace {

void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_compress: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 2048)
        return 0;
    const int16_t method = (data[0] & 1) ? COMPRESS_RLE : COMPRESS_HUFFMAN;
    const uint16_t smallRoom = static_cast<uint16_t>(method == COMPRESS_RLE ? 256 + (data[0] >> 1) : 3 + (data[0] >> 1));
    const Bytes stream(data + 1, data + size);

    const CodecRun whole = codec_run(method, COMPRESS_DIR_EXPAND, stream, 0, 10240);
    const CodecRun single = codec_run(method, COMPRESS_DIR_EXPAND, stream, 1, smallRoom);
    require(whole.status == single.status, "whole and byte-at-a-time expansion disagree on the status");
    require(whole.output == single.output, "whole and byte-at-a-time expansion give different bytes");

    const CodecRun packed = codec_run(method, COMPRESS_DIR_COMPRESS, stream, 0, 2048);
    require(packed.status == 0, "compression failed");
    const CodecRun back = codec_run(method, COMPRESS_DIR_EXPAND, packed.output, 7, smallRoom);
    require(back.status == 0 && back.output == stream, "round trip lost bytes");
    return 0;
}
