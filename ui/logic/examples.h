// examples: the example analyses offered by File/Open: one table per
// language (the process record's language code picks it), each entry a
// name and the expected CRC-32 (start value all ones) of the first 1024
// bytes of its tree file and of its data file; the file check; and the
// generator that makes our own example pairs (synthetic data with planted
// structure, fixed seeds).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct example_entry {
    const char *name;
    uint32_t tree_crc;
    uint32_t data_crc;
};

// The table of a language code ("de", "es", "fr", "ja", "it", "zh", "ch";
// any other or NULL: the default table); ended by an entry with NULL name.
const example_entry *example_table(const char *language);
// The entry of that name in the table, or NULL.
const example_entry *example_find(const example_entry *table, const char *name);
// CRC-32 (start value all ones) of the first 1024 bytes of a file: 1 with
// *crc set; 0 when the file is shorter or cannot be read.
int example_file_crc(const char *path, uint32_t *crc);
// The check of one file: a missing file passes; a present one must give
// the expected CRC.
bool example_file_ok(const char *path, uint32_t expected);

// Writes the example pair dir/name.qzd and dir/name.qzt of one of our own
// examples ("bank", "bpress", "c_claims", "telco"); 0 on success, else an
// errno value (EINVAL for an unknown name).
int example_generate(const char *dir, const char *name);
// The names the generator knows.
std::vector<std::string> example_generated_names(void);
