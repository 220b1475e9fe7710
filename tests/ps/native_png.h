// libpng's header, seen by windowed code: it takes the Windows calling
// convention when it sees _WIN32, but the library linked is the native
// one. Included first by windowed programs that use the renderer's test
// fixtures (whose raster driver reads and writes PNG).
#pragma once

#include <windows.h>

#pragma push_macro("_WIN32")
#pragma push_macro("__WIN32__")
#undef _WIN32
#undef __WIN32__
#include <png.h>
#pragma pop_macro("__WIN32__")
#pragma pop_macro("_WIN32")
