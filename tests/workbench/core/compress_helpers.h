// Drives a compression state over a whole input the way the study transfer
// does: feed pieces, drain with empty calls, then end the stream.
#pragma once

#include "hc_compress.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct CodecRun {
    int16_t status = 0;  // 0, or -1 from the first failing call
    Bytes output;
};

// Feeds input in pieces of `piece` bytes (0: whole) with `room` bytes of
// output per call.
inline CodecRun codec_run(int16_t method, int16_t direction, const Bytes &input, size_t piece,
                          uint16_t room)
{
    CodecRun run;
    CompressState *state = nullptr;
    if (compress_init(&state, method, direction) != 0) {
        run.status = -1;
        return run;
    }
    Bytes out(room);
    auto take = [&](int16_t rc, uint16_t length) {
        run.output.insert(run.output.end(), out.begin(), out.begin() + length);
        if (rc != 0)
            run.status = -1;
        return rc == 0;
    };
    size_t at = 0;
    const size_t step = piece == 0 ? std::max<size_t>(input.size(), 1) : piece;
    bool ok = true;
    while (ok && at < input.size()) {
        const size_t n = std::min(step, input.size() - at);
        uint16_t length = room;
        const int16_t rc = compress_buffer(state, input.data() + at, static_cast<uint32_t>(n), out.data(), &length);
        ok = take(rc, length);
        at += n;
        while (ok && length > 0 && method != COMPRESS_COPY) {
            length = room;
            const int16_t drained = compress_buffer(state, nullptr, 0, out.data(), &length);
            ok = take(drained, length);
        }
    }
    while (state) {
        uint16_t length = room;
        const int16_t rc = compress_end(&state, out.data(), &length);
        take(rc, length);
        if (rc != 0 && state) {
            // Refused without finishing (room too small): end it with a
            // large buffer so that the state is released.
            Bytes big(65535);
            for (int i = 0; state && i < 1000000; ++i) {
                uint16_t bigLength = 65535;
                compress_end(&state, big.data(), &bigLength);
            }
            break;
        }
    }
    return run;
}
