// Fuzz target over the description reader: the input is a description
// text. It either parses, and then writing it and reading the text back
// gives a description that writes the same text again, or it fails with the
// parser's message; it never crashes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dmz_msg.h"
#include "iff.h"
#include "import_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    char message[IMPORT_MESSAGE_SIZE] = "";
    iff_desc *d = iff_read_text(reinterpret_cast<const char *>(data), size, message);
    if (d == nullptr) {
        if (message[0] == '\0')
            abort(); // a failure always says why
        return 0;
    }
    std::string text = iff_write_text(d);
    iff_desc *again = iff_read_text(text.data(), text.size(), message);
    if (again == nullptr)
        abort(); // what the writer writes, the reader takes back
    if (iff_write_text(again) != text || again->nfields != d->nfields || again->format != d->format)
        abort();
    iff_free(again);
    iff_free(d);
    return 0;
}
