// Fuzz target of the byte-order conversion of an agent file: the input is an
// agent file. Its header is checked, and the file is converted from either
// byte order; a bad directory chain, block size or record must give -1,
// never a crash or an endless loop. A file that converts from this machine's
// order must be accepted again in the other order.

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "hcerror.h"
#include "hcheader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size >= HC_HEADER_SIZE) {
        HeaderCheck check = {(int16_t)sizeof(HeaderCheck), 0x2001, "fuzz", 0, 1, HC_KIND_AGENT_FILE};
        short swap = 0;
        hc_CheckFileHeader(data, &check, &swap);
    }
    std::vector<uint8_t> there(data, data + size), other(data, data + size);
    if (hc_convAgentImage(there.data(), (uint32_t)size, 0) == 0) {
        std::vector<uint8_t> back = there;
        if (hc_convAgentImage(back.data(), (uint32_t)size, 1) != 0)
            abort(); // a converted file must read in the other order
    }
    hc_convAgentImage(other.data(), (uint32_t)size, 1);
    hc_ResetError();
    return 0;
}
