// Fuzz target of the XPM adapter: any bytes give either data whose indices
// all name a colour, or a failure status with nothing left allocated.
#include "xtxpmread.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  XtXpmData d;
  int status = XtXpmReadBuffer(reinterpret_cast<const char *>(data), size, &d);
  if (status >= 0) {
    size_t n = static_cast<size_t>(d.width) * d.height;
    if (!d.pixels || !d.colors || n == 0 || n > XT_XPM_MAX_PIXELS)
      std::abort();
    for (size_t i = 0; i < n; i++)
      if (d.pixels[i] >= d.ncolors)
        std::abort();
  } else if (d.pixels || d.colors) {
    std::abort();
  }
  XtXpmFreeData(&d);
  return 0;
}
