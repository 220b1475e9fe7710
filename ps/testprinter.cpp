// testprinter: adds a PostScript printer on the port "FILE:" to the Wine
// prefix the windowed tests run in, with the printer description named on
// the command line, and makes it the default printer. Run once by the test
// set-up (scripts/wine-env.sh) after the prefix is made; a prefix that has
// the printer already is left as it is.
//   testprinter <description.ppd> [printer name]
// Exit code 0 when the printer is there afterwards.
#include <windows.h>
#include <winspool.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A Unix path as a path of the prefix's drive Z:.
std::string dos_path(const char *unix_path)
{
    std::string out = "Z:";
    for (const char *p = unix_path; *p; ++p)
        out += *p == '/' ? '\\' : *p;
    return out;
}

bool printer_exists(const char *name)
{
    HANDLE h = nullptr;
    if (!OpenPrinterA(const_cast<char *>(name), &h, nullptr))
        return false;
    ClosePrinter(h);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argv[1][0] != '/') {
        std::fprintf(stderr, "usage: testprinter <absolute path of a .ppd> [printer name]\n");
        return 2;
    }
    const char *name = argc > 2 ? argv[2] : "Dendrava Test Printer";
    std::string ppd = dos_path(argv[1]);
    if (!printer_exists(name)) {
        DRIVER_INFO_3A di;
        std::memset(&di, 0, sizeof di);
        di.cVersion = 3;
        di.pName = const_cast<char *>(name);
        di.pDriverPath = const_cast<char *>("wineps.drv");
        di.pDataFile = const_cast<char *>(ppd.c_str());
        di.pConfigFile = const_cast<char *>("wineps.drv");
        di.pDefaultDataType = const_cast<char *>("RAW");
        if (!AddPrinterDriverExA(nullptr, 3, reinterpret_cast<BYTE *>(&di),
                                 APD_COPY_NEW_FILES | APD_COPY_FROM_DIRECTORY)) {
            std::fprintf(stderr, "testprinter: AddPrinterDriverExA failed (%lu)\n", GetLastError());
            return 1;
        }
        PRINTER_INFO_2A pi;
        std::memset(&pi, 0, sizeof pi);
        pi.pPrinterName = const_cast<char *>(name);
        pi.pPortName = const_cast<char *>("FILE:");
        pi.pDriverName = const_cast<char *>(name);
        pi.pPrintProcessor = const_cast<char *>("WinPrint");
        pi.pDatatype = const_cast<char *>("RAW");
        pi.Attributes = PRINTER_ATTRIBUTE_LOCAL;
        HANDLE h = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE *>(&pi));
        if (!h) {
            std::fprintf(stderr, "testprinter: AddPrinterA failed (%lu)\n", GetLastError());
            return 1;
        }
        ClosePrinter(h);
    }
    if (!SetDefaultPrinterA(name)) {
        std::fprintf(stderr, "testprinter: SetDefaultPrinterA failed (%lu)\n", GetLastError());
        return 1;
    }
    return 0;
}
