// crc32: CRC-32 over bytes and texts with a table of a reflected
// polynomial (initially 0xEDB88320). The caller chooses the initial value
// and any final complement.
#pragma once

#include <cstddef>
#include <cstdint>

// (crc >> 8) ^ table[(crc ^ byte) & 0xFF].
uint32_t crc32_byte(uint32_t crc, unsigned char byte);

// The same over every byte of the text (without its terminator); a NULL
// text leaves crc unchanged.
uint32_t crc32_string(uint32_t crc, const char *text);

// The same over length bytes.
uint32_t crc32_buffer(uint32_t crc, const void *bytes, size_t length);

// Rebuilds the table for a reflected polynomial (entry 0 is 0); returns the
// polynomial. The table is process-wide.
uint32_t crc32_make_table(uint32_t polynomial);
