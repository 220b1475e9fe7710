// Rows of generated tables for the benchmarks: the same row for the same
// number on every machine, its values drawn from the row number by a
// multiplicative hash.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bench_rows {

// Row i's number, stirred once: enough for values taken modulo small
// counts.
inline uint32_t stirred(long i, uint32_t seed) {
  uint32_t x = static_cast<uint32_t>(i) * 2654435761u + seed;
  x ^= x >> 15;
  return x;
}

// Row i's number, mixed through: its high bits are as good as its low ones.
inline uint32_t mixed(long i, uint32_t seed) {
  uint32_t x = stirred(i, seed);
  x *= 2246822519u;
  x ^= x >> 13;
  return x;
}

// A value of a category field: the letter c and the number n ("r2").
inline std::string tag(char c, long n) { return c + std::to_string(n); }

// The number table: two decimals that differ on every row (the first one
// decides the class, "low" below 50) and a third of the scale of 1e-4.
inline const char *const number_fields[] = {"Size", "Spread", "Small", "Class"};
inline const bool number_numeric[] = {true, true, true, false};

inline std::vector<std::string> number_row(long i, uint32_t seed) {
  const uint32_t x = mixed(i, seed);
  char a[32], b[32], c[32];
  const double size = static_cast<double>(x % 100000u) / 1000.0 + static_cast<double>(i) * 1e-7;
  std::snprintf(a, sizeof a, "%.7f", size);
  std::snprintf(b, sizeof b, "%.5f", static_cast<double>((x >> 7) % 90000u) / 3000.0);
  std::snprintf(c, sizeof c, "%.7f", static_cast<double>((x >> 11) % 30000u) * 1e-7);
  return {a, b, c, size < 50.0 ? "low" : "high"};
}

} // namespace bench_rows
