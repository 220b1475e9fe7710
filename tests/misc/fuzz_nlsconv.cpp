// Fuzz target: the code-set decoders and converters over outside bytes.
// The first byte picks the code set. For EUC, the in-place conversion must
// agree with decoding one character at a time; for every code set, the
// decoders must stay within the given bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "nlsconv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    int code_set = data[0] % 10; // 0..9: includes the current one and unknown ids
    const unsigned char *bytes = data + 1;
    long length = static_cast<long>(size - 1);

    // Decode one character at a time; build the expected EUC conversion.
    std::vector<unsigned char> expect;
    int shift = 0;
    for (long i = 0; i < length;) {
        int used = 0;
        int code = nls_next_code(code_set, bytes + i, length - i, &used, &shift);
        if (used < 0 || used > length - i || (code == NLS_INVALID && used != 0))
            std::abort();
        if (code > 0xFF) {
            expect.push_back(static_cast<unsigned char>(code >> 8));
            expect.push_back(static_cast<unsigned char>(code & 0xFF));
        } else if (code >= 0) {
            expect.push_back(static_cast<unsigned char>(code));
        } else if (code == NLS_INVALID && bytes[i] == 0x8F && length - i >= 3) {
            used = 3;
        } else if (code == NLS_INVALID) {
            expect.push_back(bytes[i]);
        }
        i += used > 0 ? used : 1;
        int count = 0;
        if (i < length && nls_is_lead_byte(code_set, bytes[i], &count) != 0 && (count < 1 || count > 5))
            std::abort();
    }

    // Convert in place in a buffer of exactly length + 1 bytes.
    unsigned char *buf = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(length) + 1));
    if (length > 0)
        std::memcpy(buf, bytes, static_cast<size_t>(length));
    buf[length] = 0;
    int rc = nls_to_native(code_set, buf, length);
    if (code_set == NLS_EUC && length > 0) {
        if (rc != 0 || expect.size() > static_cast<size_t>(length) ||
            (!expect.empty() && std::memcmp(buf, expect.data(), expect.size()) != 0) || buf[expect.size()] != 0)
            std::abort();
    }
    std::free(buf);

    // Walk and search the text as a NUL-terminated string.
    std::vector<char> text(bytes, bytes + length);
    text.push_back('\0');
    const char *p = text.data();
    while (nls_next_char(code_set, &p) != 0)
        if (p > text.data() + length)
            std::abort();
    nls_char_count(text.data());
    nls_strchr(text.data(), '&');
    nls_strchr(text.data(), 0x82A0);
    return 0;
}
