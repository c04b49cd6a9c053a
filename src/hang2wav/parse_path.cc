// The choice of hang2wav's fast path: AVX-512, else AVX2, as far as the
// build's cap allows, else 8 bytes at a time in a word (SWAR).
#include "hang_parser.h"
#include "parse_avx2.h"
#include "parse_avx512.h"
#include "parse_swar.h"
#include "vector_cap.h"

TakeGroups fastest_parse_path() {
  if (kVectorCap >= VectorPath::kAvx512 && has_avx512_parser()) return take_groups_avx512;
  if (kVectorCap >= VectorPath::kAvx2 && has_avx2_parser()) return take_groups_avx2;
  return take_groups_swar;
}
