// nlsconv: Japanese code sets and EBCDIC (see nlsconv.h).
#include "nlsconv.h"

#include <cstring>

#include "internat.h"

// Decodes and converts text in several code sets, using Shift-JIS values (lead * 256 + trail) as
// the common form for decoded pairs. Code set arguments pass through resolve, which replaces
// NLS_CURRENT by the encoding from an installed source or from internat. nls_next_code decodes
// strictly within a length and carries the JIS shift state between calls, while nls_next_char
// walks NUL-terminated text and falls back to single bytes. nls_to_native rewrites a buffer in
// place with the same decoders. The sources and the remembered language are unsynchronised
// process-wide state.
static int (*language_source)(void) = nullptr;
static int (*encoding_source)(void) = nullptr;
static int remembered_japanese = -1; // nls_strchr's check: -1 not yet made

// A null source brings back the internat value. The remembered answer is dropped so that the next
// nls_strchr asks the new language source.
void nls_set_sources(int (*language)(void), int (*encoding)(void))
{
    language_source = language;
    encoding_source = encoding;
    remembered_japanese = -1;
}

static int current_language()
{
    if (language_source)
        return language_source();
    return internat_language();
}

int nls_current_language(void)
{
    return current_language();
}

int nls_current_encoding(void)
{
    if (encoding_source)
        return encoding_source();
    return internat_encoding();
}

static int resolve(int code_set)
{
    return code_set == NLS_CURRENT ? nls_current_encoding() : code_set;
}

// EBCDIC byte -> program byte (0 = no counterpart), row = high digit.
static const unsigned char ebcdic_table[256] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x09, 0x06, 0x7F, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, // 0x00
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x08, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, // 0x10
    0x20, 0x21, 0x1C, 0x23, 0x24, 0x0A, 0x17, 0x1B, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x05, 0x06, 0x07, // 0x20
    0x00, 0x00, 0x16, 0x33, 0x34, 0x35, 0x36, 0x04, 0x38, 0x39, 0x3A, 0x3B, 0x14, 0x15, 0x00, 0x1A, // 0x30
    0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x5B, 0x2E, 0x3C, 0x28, 0x2B, 0x21, // 0x40
    0x26, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x5D, 0x24, 0x2A, 0x29, 0x3B, 0x5E, // 0x50
    0x2D, 0x2F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7C, 0x2C, 0x25, 0x5F, 0x3E, 0x3F, // 0x60
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x60, 0x3A, 0x23, 0x40, 0x27, 0x3D, 0x22, // 0x70
    0x00, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 0x80
    0x00, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 0x90
    0x00, 0x7E, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 0xA0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 0xB0
    0x7B, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 0xC0
    0x7D, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 0xD0
    0x5C, 0x00, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 0xE0
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 0xF0
};

unsigned char nls_ebcdic_to_native(unsigned char byte)
{
    return ebcdic_table[byte];
}

// The gap from 0xA0 to 0xDF matters: half-width katakana are single bytes there and must not
// swallow the next byte.
static bool sjis_lead(int b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF);
}

// The range leaves out 0x7F but overlaps ASCII, so a byte such as 0x5C may be half of a character.
static bool sjis_trail(int b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

static bool euc_byte(int b)
{
    return b >= 0xA1 && b <= 0xFE;
}

// count receives how many bytes may follow the lead byte, not the total: 5 for an escape, since
// the longest sequence next_jis accepts has 6 bytes, and 2 for 0x8F. In NLS_JIS only the escape is
// recognised, because the shift state is not known here.
int nls_is_lead_byte(int code_set, int byte, int *count)
{
    int n = 0;
    switch (resolve(code_set)) {
    case NLS_JIS:
        if (byte == 0x1B)
            n = 5;
        break;
    case NLS_SJIS:
        if (sjis_lead(byte))
            n = 1;
        break;
    case NLS_AUTOJIS:
        n = byte == 0x1B ? 5 : sjis_lead(byte) ? 1 : 0;
        break;
    case NLS_EUC:
        if (byte == 0x8F)
            n = 2;
        else if (euc_byte(byte) || byte == 0x8E)
            n = 1;
        break;
    default:
        break;
    }
    if (count)
        *count = n;
    return n ? 2 : 0;
}

// Shift-JIS code of the JIS pair (j1, j2).
static int jis_to_sjis(int j1, int j2)
{
    // Two JIS rows share one lead byte; odd rows take the lower trail bytes, even rows the upper
    // ones. Row 0x21, cell 0x21 gives 0x8140; row 0x30, cell 0x21 gives 0x889F. The step at row
    // 0x5F jumps from lead 0x9F to 0xE0, and the step at cell 0x60 avoids trail 0x7F.
    int s1 = (j1 + 1) / 2 + (j1 < 0x5F ? 0x70 : 0xB0);
    int s2;
    if (j1 & 1)
        s2 = j2 + (j2 < 0x60 ? 0x1F : 0x20);
    else
        s2 = j2 + 0x7E;
    return s1 * 256 + s2;
}

// An EUC pair is the JIS pair with 0x80 added to both bytes: 0xA4 0xA2 becomes 0x24 0x22 and then
// 0x82A0.
int nls_euc_pair_to_sjis(int first, int second)
{
    return jis_to_sjis(first - 0x80, second - 0x80);
}

// Inverse of jis_to_sjis: for 0x82 0xA0, row is 0x12, and the trail of at least 0x9F selects the
// even row 0x24 and cell 0x22, giving 0xA4A2. The bytes are not checked, so the caller must pass a
// valid pair.
int nls_sjis_pair_to_euc(int lead, int trail)
{
    int row = lead - (lead <= 0x9F ? 0x70 : 0xB0);
    int j1, j2;
    if (trail >= 0x9F) {
        j1 = row * 2;
        j2 = trail - 0x7E;
    } else {
        j1 = row * 2 - 1;
        j2 = trail - (trail >= 0x80 ? 0x20 : 0x1F);
    }
    return (j1 + 0x80) * 256 + (j2 + 0x80);
}

// An escape sequence yields NLS_SHIFT rather than a character and sets shift to 1 for two-byte or
// 0 for one-byte text, which decides how the following bytes are read.
static int next_jis(const unsigned char *b, long length, int *consumed, int *shift)
{
    if (b[0] == 0x1B) {
        if (length < 3)
            return NLS_INVALID;
        if (b[1] == 0x28 && (b[2] == 0x42 || b[2] == 0x48 || b[2] == 0x49 || b[2] == 0x4A)) {
            *shift = 0;
            *consumed = 3;
            return NLS_SHIFT;
        }
        if (b[1] == 0x24 && (b[2] == 0x40 || b[2] == 0x42)) {
            *shift = 1;
            *consumed = 3;
            return NLS_SHIFT;
        }
        // The length test comes first so that b[3] to b[5] are read only when present.
        if (length >= 6 && b[1] == 0x26 && b[2] == 0x40 && b[3] == 0x1B && b[4] == 0x24 && b[5] == 0x42) {
            *shift = 1;
            *consumed = 6;
            return NLS_SHIFT;
        }
        return NLS_INVALID;
    }
    if (*shift == 1) {
        if (length < 2)
            return NLS_INVALID;
        *consumed = 2;
        return jis_to_sjis(b[0], b[1]);
    }
    *consumed = 1;
    return b[0];
}

// Bytes that are not leads, half-width katakana included, stand for themselves. A lead without a
// valid trail is invalid and leaves consumed unset.
static int next_sjis(const unsigned char *b, long length, int *consumed)
{
    if (!sjis_lead(b[0])) {
        *consumed = 1;
        return b[0];
    }
    if (length >= 2 && sjis_trail(b[1])) {
        *consumed = 2;
        return b[0] * 256 + b[1];
    }
    return NLS_INVALID;
}

static int next_euc(const unsigned char *b, long length, int *consumed)
{
    int c = b[0];
    if ((c < 0xA1 && c != 0x8E && c != 0x8F) || c == 0xFF) {
        *consumed = 1;
        return c;
    }
    if (length < 2)
        return NLS_INVALID;
    // Half-width katakana lose their 0x8E prefix, since Shift-JIS stores them as one byte: 0x8E
    // 0xB1 becomes 0xB1. A 0x8F lead matches neither test and ends as NLS_INVALID.
    if (c == 0x8E && b[1] >= 0xA1 && b[1] <= 0xDF) {
        *consumed = 2;
        return b[1];
    }
    if (euc_byte(c) && euc_byte(b[1])) {
        *consumed = 2;
        return nls_euc_pair_to_sjis(c, b[1]);
    }
    return NLS_INVALID;
}

// On NLS_INVALID consumed is 0, so a caller's loop must step forward itself or stop. With a null
// shift every call starts in one-byte mode, so JIS text needs the same shift variable passed
// throughout.
int nls_next_code(int code_set, const unsigned char *bytes, long length, int *consumed, int *shift)
{
    int used = 0, state = shift ? *shift : 0;
    int code = NLS_INVALID;
    if (bytes && length > 0) {
        switch (resolve(code_set)) {
        case NLS_ASCII: code = bytes[0]; used = 1; break;
        case NLS_EBCDIC: code = ebcdic_table[bytes[0]]; used = 1; break;
        case NLS_JIS: code = next_jis(bytes, length, &used, &state); break;
        case NLS_SJIS: code = next_sjis(bytes, length, &used); break;
        case NLS_AUTOJIS:
            code = bytes[0] == 0x1B ? next_jis(bytes, length, &used, &state) : next_sjis(bytes, length, &used);
            break;
        case NLS_EUC: code = next_euc(bytes, length, &used); break;
        default: break;
        }
    }
    if (consumed)
        *consumed = code == NLS_INVALID ? 0 : used;
    if (shift)
        *shift = state;
    return code;
}

// Returns 0 when done, -1 for an unknown code set, and -2 for an empty or null buffer, for the JIS
// sets, which are not converted here, or for malformed Shift-JIS.
int nls_to_native(int code_set, unsigned char *buffer, long length)
{
    if (!buffer || length <= 0)
        return -2;
    switch (resolve(code_set)) {
    case NLS_ASCII:
        return 0;
    case NLS_EBCDIC:
        for (long i = 0; i < length; ++i)
            buffer[i] = ebcdic_table[buffer[i]];
        return 0;
    case NLS_JIS:
    case NLS_AUTOJIS:
        return -2;
    case NLS_SJIS:
        // Shift-JIS is already the target form, so this pass only validates and changes nothing.
        for (long i = 0; i < length;) {
            int used;
            if (next_sjis(buffer + i, length - i, &used) == NLS_INVALID)
                return -2;
            i += used;
        }
        return 0;
    case NLS_EUC: {
        // The output never outruns the input: a pair becomes a pair, the
        // rest shrinks.
        long out = 0;
        for (long i = 0; i < length;) {
            int used = 1;
            int code = next_euc(buffer + i, length - i, &used);
            if (code > 0xFF) {
                buffer[out++] = static_cast<unsigned char>(code >> 8);
                buffer[out++] = static_cast<unsigned char>(code & 0xFF);
            } else if (code >= 0) {
                buffer[out++] = static_cast<unsigned char>(code);
            } else if (buffer[i] == 0x8F && length - i >= 3) {
                used = 3; // JIS X 0212 has no Shift-JIS code: dropped
            } else {
                used = 1;
                // An undecodable byte is copied unchanged and decoding resumes at the next one.
                buffer[out++] = buffer[i];
            }
            i += used;
        }
        // 0xA4 0xA2 0x8E 0xB1 shrinks to 0x82 0xA0 0xB1, with the NUL at index 3. When nothing
        // shrinks, out equals length, so the buffer needs length + 1 bytes.
        buffer[out] = '\0';
        return 0;
    }
    default:
        return -1;
    }
}

// At the NUL it returns 0 without advancing. Pairs come back as raw bytes, so EUC 0xA4 0xA2 gives
// 0xA4A2, unlike the Shift-JIS value from nls_next_code. Reading p[1] stays within the string
// because p[0] is not NUL.
unsigned nls_next_char(int code_set, const char **cursor)
{
    if (!cursor || !*cursor)
        return 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(*cursor);
    if (p[0] == '\0')
        return 0;
    bool pair = false;
    switch (resolve(code_set)) {
    case NLS_SJIS: pair = sjis_lead(p[0]) && sjis_trail(p[1]); break;
    case NLS_EUC:
        pair = (p[0] >= 0xA1 && p[1] != 0xFF && p[1] != '\0') || (p[0] == 0x8E && p[1] != '\0');
        break;
    default: break;
    }
    unsigned code = pair ? p[0] * 256u + p[1] : p[0];
    *cursor += pair ? 2 : 1;
    return code;
}

long nls_char_count(const char *text)
{
    if (!text)
        return -1;
    long n = 0;
    // This advances only the local copy of the pointer; a pair counts once.
    while (nls_next_char(NLS_CURRENT, &text) != 0)
        ++n;
    return n;
}

char *nls_strchr(const char *text, unsigned character)
{
    if (!text)
        return nullptr;
    if (remembered_japanese < 0 || (remembered_japanese == 0 && current_language() < 0)) {
        // Remembered once a language is chosen (it stays for the process).
        remembered_japanese = current_language() == NLS_LANGUAGE_JAPANESE ? 1 : 0;
    }
    if (!remembered_japanese)
        return const_cast<char *>(std::strchr(text, static_cast<int>(character & 0xFF)));

    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    if ((character >= 0x8100 && character <= 0x9FFF) || (character >= 0xE000 && character <= 0xEFFF)) {
        unsigned char lead = static_cast<unsigned char>(character >> 8);
        unsigned char trail = static_cast<unsigned char>(character & 0xFF);
        for (; *p; ++p)
            if (p[0] == lead && p[1] == trail)
                return const_cast<char *>(reinterpret_cast<const char *>(p));
        return nullptr;
    }
    unsigned char c = static_cast<unsigned char>(character & 0xFF);
    for (;; ++p) {
        // Tested before the terminator, so searching for 0 returns the end of the text, as strchr
        // does.
        if (*p == c)
            return const_cast<char *>(reinterpret_cast<const char *>(p));
        if (*p == '\0')
            return nullptr;
        // In 0x83 0x5C the second byte is skipped, so a search for a backslash does not stop
        // inside the character. The NUL test keeps a lone lead byte at the end from carrying p
        // past the terminator.
        if (sjis_lead(*p) && p[1] != '\0')
            ++p; // the trail byte is never matched alone
    }
}
