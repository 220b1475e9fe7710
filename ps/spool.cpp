// spool: gathers the printer driver's spooler writes into large blocks.
// Wine's PostScript driver hands the spooler every fragment it formats as
// its own WritePrinter call (one per glyph, colour, clip or path step:
// about 50 per tree node), and the spooler writes each to the job's spool
// file at once, one system call apiece; those calls cost more than all the
// drawing. The driver's imports of the spooler's calls are pointed at this
// module: writes gather per printer handle and reach the spooler in blocks,
// in the order given, before any other call on that handle (end of
// document, close, read, seek) and before a new document starts. The
// driver still formats every byte and the spooler still runs the job to its
// port; only the number of writes changes. Where the driver's module or its
// imports are not found, nothing is changed and printing works as before.
// Owns no printing state beyond the pending bytes; see prt_msw.h.
#include "prt_msw.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr DWORD block_size = 64 * 1024;
constexpr int max_handles = 8;

struct pending {
    HANDLE printer; // none: a free slot
    DWORD used;
    char *bytes;    // block_size bytes
};

using write_fn = BOOL(WINAPI *)(HANDLE, LPVOID, DWORD, LPDWORD);
using handle_fn = BOOL(WINAPI *)(HANDLE);
using read_fn = BOOL(WINAPI *)(HANDLE, LPVOID, DWORD, LPDWORD);
using seek_fn = BOOL(WINAPI *)(HANDLE, LARGE_INTEGER, PLARGE_INTEGER, DWORD, BOOL);
using start_doc_fn = DWORD(WINAPI *)(HANDLE, DWORD, LPBYTE);

write_fn real_write;
handle_fn real_end_doc;
handle_fn real_close;
read_fn real_read;
seek_fn real_seek;
start_doc_fn real_start_doc;

CRITICAL_SECTION lock;
bool lock_ready;
pending slots[max_handles];

// The slot of a handle; a free one when it has none and make is set.
pending *slot_of(HANDLE printer, bool make)
{
    pending *free_slot = nullptr;
    for (pending &p : slots) {
        if (p.printer == printer)
            return &p;
        if (!p.printer && !free_slot)
            free_slot = &p;
    }
    if (!make || !free_slot)
        return nullptr;
    if (!free_slot->bytes) {
        free_slot->bytes = static_cast<char *>(std::malloc(block_size));
        if (!free_slot->bytes)
            return nullptr;
    }
    free_slot->printer = printer;
    free_slot->used = 0;
    return free_slot;
}

// Hands a slot's pending bytes to the spooler; FALSE when it refused them
// (they are dropped: the job is failing).
BOOL flush(pending *p)
{
    if (!p || !p->used)
        return TRUE;
    DWORD at = 0;
    BOOL ok = TRUE;
    while (at < p->used) {
        DWORD written = 0;
        if (!real_write(p->printer, p->bytes + at, p->used - at, &written) || written == 0) {
            ok = FALSE;
            break;
        }
        at += written;
    }
    p->used = 0;
    return ok;
}

// Flushes the handle's bytes; with release, the slot is freed too.
BOOL flush_handle(HANDLE printer, bool release)
{
    EnterCriticalSection(&lock);
    pending *p = slot_of(printer, false);
    const BOOL ok = flush(p);
    if (p && release)
        p->printer = nullptr;
    LeaveCriticalSection(&lock);
    return ok;
}

BOOL WINAPI buffered_write(HANDLE printer, LPVOID data, DWORD size, LPDWORD written)
{
    if (written)
        *written = 0;
    EnterCriticalSection(&lock);
    pending *p = slot_of(printer, true);
    BOOL ok = TRUE;
    if (!p) {
        LeaveCriticalSection(&lock);
        return real_write(printer, data, size, written);
    }
    if (p->used + static_cast<unsigned long long>(size) > block_size)
        ok = flush(p);
    if (ok && size >= block_size) {
        LeaveCriticalSection(&lock);
        return real_write(printer, data, size, written);
    }
    if (ok) {
        std::memcpy(p->bytes + p->used, data, size);
        p->used += size;
        if (written)
            *written = size;
    }
    LeaveCriticalSection(&lock);
    if (!ok)
        SetLastError(ERROR_WRITE_FAULT);
    return ok;
}

BOOL WINAPI buffered_end_doc(HANDLE printer)
{
    const BOOL flushed = flush_handle(printer, false);
    const BOOL ended = real_end_doc(printer);
    if (!flushed) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return ended;
}

BOOL WINAPI buffered_close(HANDLE printer)
{
    flush_handle(printer, true);
    return real_close(printer);
}

BOOL WINAPI buffered_read(HANDLE printer, LPVOID data, DWORD size, LPDWORD read)
{
    flush_handle(printer, false);
    return real_read(printer, data, size, read);
}

BOOL WINAPI buffered_seek(HANDLE printer, LARGE_INTEGER distance, PLARGE_INTEGER position, DWORD method,
                          BOOL write)
{
    flush_handle(printer, false);
    return real_seek(printer, distance, position, method, write);
}

DWORD WINAPI buffered_start_doc(HANDLE printer, DWORD level, LPBYTE info)
{
    flush_handle(printer, false);
    return real_start_doc(printer, level, info);
}

struct hook {
    const char *name;
    void **real;
    void *ours;
};

// Writes are gathered only once every call that must flush them first
// leads here: WritePrinter is turned last on and first off.
hook hooks[] = {
    {"EndDocPrinter", reinterpret_cast<void **>(&real_end_doc), reinterpret_cast<void *>(buffered_end_doc)},
    {"ClosePrinter", reinterpret_cast<void **>(&real_close), reinterpret_cast<void *>(buffered_close)},
    {"ReadPrinter", reinterpret_cast<void **>(&real_read), reinterpret_cast<void *>(buffered_read)},
    {"SeekPrinter", reinterpret_cast<void **>(&real_seek), reinterpret_cast<void *>(buffered_seek)},
    {"StartDocPrinterW", reinterpret_cast<void **>(&real_start_doc), reinterpret_cast<void *>(buffered_start_doc)},
    {"WritePrinter", reinterpret_cast<void **>(&real_write), reinterpret_cast<void *>(buffered_write)},
};
constexpr int nhooks = sizeof hooks / sizeof hooks[0];

// The import-address entries of the driver's spooler imports, by hook;
// false when the module does not import every one of them by name.
bool find_imports(HMODULE module, void **entries[nhooks])
{
    for (int i = 0; i < nhooks; ++i)
        entries[i] = nullptr;
    const BYTE *base = reinterpret_cast<const BYTE *>(module);
    const IMAGE_DOS_HEADER *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return false;
    const IMAGE_NT_HEADERS64 *nt = reinterpret_cast<const IMAGE_NT_HEADERS64 *>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC ||
        nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_IMPORT)
        return false;
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress)
        return false;
    for (const IMAGE_IMPORT_DESCRIPTOR *imp = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress);
         imp->Name; ++imp) {
        if (lstrcmpiA(reinterpret_cast<const char *>(base + imp->Name), "winspool.drv") != 0 ||
            !imp->OriginalFirstThunk || !imp->FirstThunk)
            continue;
        const IMAGE_THUNK_DATA64 *names = reinterpret_cast<const IMAGE_THUNK_DATA64 *>(base + imp->OriginalFirstThunk);
        IMAGE_THUNK_DATA64 *addresses = reinterpret_cast<IMAGE_THUNK_DATA64 *>(const_cast<BYTE *>(base) + imp->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++addresses) {
            if (IMAGE_SNAP_BY_ORDINAL64(names->u1.Ordinal))
                continue;
            const IMAGE_IMPORT_BY_NAME *by_name =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            for (int i = 0; i < nhooks; ++i)
                if (std::strcmp(reinterpret_cast<const char *>(by_name->Name), hooks[i].name) == 0)
                    entries[i] = reinterpret_cast<void **>(&addresses->u1.Function);
        }
    }
    for (int i = 0; i < nhooks; ++i)
        if (!entries[i])
            return false;
    return true;
}

bool store(void **entry, void *value)
{
    DWORD old = 0;
    if (!VirtualProtect(entry, sizeof(void *), PAGE_READWRITE, &old))
        return false;
    *entry = value;
    DWORD ignored = 0;
    VirtualProtect(entry, sizeof(void *), old, &ignored);
    return true;
}

} // namespace

int prt_spool_buffering(int on)
{
    if (!lock_ready) {
        InitializeCriticalSection(&lock);
        lock_ready = true;
    }
    HMODULE driver = GetModuleHandleA("wineps.drv");
    void **entries[nhooks];
    if (!driver || !find_imports(driver, entries))
        return 0;
    EnterCriticalSection(&lock);
    for (pending &p : slots) {
        flush(&p);
        p.printer = nullptr;
    }
    int done = 1;
    for (int k = 0; k < nhooks && done; ++k) {
        const int i = on ? k : nhooks - 1 - k;
        void *now = *entries[i];
        if (on && now != hooks[i].ours) {
            *hooks[i].real = now;
            done = store(entries[i], hooks[i].ours);
        } else if (!on && now == hooks[i].ours) {
            done = store(entries[i], *hooks[i].real);
        }
    }
    LeaveCriticalSection(&lock);
    return done;
}
