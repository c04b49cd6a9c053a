// The choice of hang2wav's fast path: AVX-512, else AVX2, as far as the
// build's cap allows, else 8 bytes at a time in a word (SWAR).
#include <algorithm>

#include "hang_parser.h"
#include "parse_avx2.h"
#include "parse_avx512.h"
#include "parse_swar.h"
#include "vector_path.h"

TakeGroups fastest_parse_path() {
  switch (std::min(kVectorCap, processor_vector_path())) {
    case VectorPath::kAvx512:
      return take_groups_avx512;
    case VectorPath::kAvx2:
      return take_groups_avx2;
    case VectorPath::kNone:
      break;
  }
  return take_groups_swar;
}
