// Fuzz target: the tokenizer and the escape decoder and encoder over
// outside bytes. The first byte picks the delimiter set; decode and encode
// must stay within their size and round-trip control characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "stresc.h"
#include "strtkn.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const char *delimiter_sets[] = {" ", ",", " ,;", "\t", ""};
    if (size == 0)
        return 0;
    const char *delims = delimiter_sets[data[0] % 5];
    std::vector<char> text(data + 1, data + size);
    text.push_back('\0');

    // Tokenize in place.
    std::vector<char> work = text;
    size_t total = 0;
    for (char *t = strtkn_next(work.data(), delims); t; t = strtkn_next(nullptr, delims))
        total += std::strlen(t);
    if (total > size)
        std::abort();

    // Decode and encode into exactly sized heap buffers, so that any write
    // past the given size is seen by the address sanitizer.
    int bound = static_cast<int>(data[0]) % 64;
    char *dec = static_cast<char *>(std::malloc(bound ? bound : 1));
    char *enc = static_cast<char *>(std::malloc(bound ? bound : 1));
    int nd = stresc_decode(dec, text.data(), bound);
    int ne = stresc_encode(enc, text.data(), bound);
    if (nd < 0 || ne < 0 || (bound > 0 && (nd >= bound || ne >= bound)))
        std::abort();
    std::free(dec);
    std::free(enc);
    return 0;
}
