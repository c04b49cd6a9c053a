// Every path of hang2wav's parser, each with what it takes and its test of a
// sample blank: the unit tests, the fuzz target and the benchmark all walk
// this table, so that a path added here is held to all of them.
#ifndef WAV2HANG_TESTS_PARSE_PATHS_H_
#define WAV2HANG_TESTS_PARSE_PATHS_H_

#include <cstdint>
#include <ostream>

#include "hang_parser.h"
#include "parse_avx2.h"
#include "parse_avx512.h"
#include "parse_swar.h"
#include "text_swar.h"
#include "vector_path.h"

// The careful loop's 8-byte blank test over 64 bytes, a bit a byte.
inline uint64_t swar_blanks(const char* bytes) {
  uint64_t mask = 0;
  for (int word = 0; word < 8; ++word) {
    const uint64_t high = swar::blank_bytes(swar::load_little_endian(bytes + 8 * word));
    for (int byte = 0; byte < 8; ++byte) {
      mask |= (high >> (8 * byte + 7) & 1) << (8 * word + byte);
    }
  }
  return mask;
}

struct ParsePath {
  const char* name;
  bool (*available)();
  TakeGroups groups;  // null: the careful loop alone, which every other path is held to
  // The sample blanks among 64 bytes, a bit each, the first byte's lowest.
  uint64_t (*blanks)(const char* bytes);
};
inline void PrintTo(const ParsePath& path, std::ostream* out) {
  *out << path.name;
}

inline bool always() {
  return true;
}
inline bool has_avx512() {
  return processor_vector_path() >= VectorPath::kAvx512;
}
inline bool has_avx2() {
  return processor_vector_path() >= VectorPath::kAvx2;
}

inline const ParsePath kParsePaths[] = {
    {"AVX512", has_avx512, take_groups_avx512, blanks_avx512},
    {"AVX2", has_avx2, take_groups_avx2, blanks_avx2},
    {"SWAR", always, take_groups_swar, swar_blanks},
    {"Careful", always, nullptr, swar_blanks},
};

#endif  // WAV2HANG_TESTS_PARSE_PATHS_H_
