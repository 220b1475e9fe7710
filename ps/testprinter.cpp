// testprinter: adds a PostScript printer on the port "FILE:" to the Wine
// prefix the windowed tests run in, with the printer description named on
// the command line, and makes it the default printer. Run once by the test
// set-up (scripts/wine-env.sh) each time the prefix is made ready; a prefix
// that has the printer keeps it, with its description and font table renewed.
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

// As a real PostScript printer's driver does by default, the common
// TrueType faces print with the printer's own fonts (listed in its
// description) instead of being downloaded into every page. Wine's driver
// reads the table from the printer's data "PrinterDriverData\FontSubTable":
// one value per face, named after the face, holding the printer font.
bool substitute_fonts(const char *name)
{
    static const char *const table[][2] = {
        {"Arial", "Helvetica"},
        {"Helvetica", "Helvetica"},
        {"MS Sans Serif", "Helvetica"},
        {"MS Shell Dlg", "Helvetica"},
        {"Tahoma", "Helvetica"},
        {"DejaVu Sans", "Helvetica"},
        {"Times New Roman", "Times"},
        {"Courier New", "Courier"},
    };
    HANDLE h = nullptr;
    PRINTER_DEFAULTSA access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterA(const_cast<char *>(name), &h, &access)) {
        std::fprintf(stderr, "testprinter: OpenPrinterA failed (%lu)\n", static_cast<unsigned long>(GetLastError()));
        return false;
    }
    bool ok = true;
    for (const auto &row : table) {
        DWORD rc = SetPrinterDataExA(h, "PrinterDriverData\\FontSubTable", row[0], REG_SZ,
                                     reinterpret_cast<BYTE *>(const_cast<char *>(row[1])),
                                     static_cast<DWORD>(std::strlen(row[1]) + 1));
        if (rc != ERROR_SUCCESS) {
            std::fprintf(stderr, "testprinter: SetPrinterDataExA(%s) failed (%lu)\n", row[0], static_cast<unsigned long>(rc));
            ok = false;
        }
    }
    ClosePrinter(h);
    return ok;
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
    // The driver is added again each time, so that a prefix made earlier
    // takes a changed printer description (only newer files are copied).
    {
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
            std::fprintf(stderr, "testprinter: AddPrinterDriverExA failed (%lu)\n", static_cast<unsigned long>(GetLastError()));
            return 1;
        }
    }
    if (!printer_exists(name)) {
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
            std::fprintf(stderr, "testprinter: AddPrinterA failed (%lu)\n", static_cast<unsigned long>(GetLastError()));
            return 1;
        }
        ClosePrinter(h);
    }
    if (!substitute_fonts(name))
        return 1;
    if (!SetDefaultPrinterA(name)) {
        std::fprintf(stderr, "testprinter: SetDefaultPrinterA failed (%lu)\n", static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    return 0;
}
