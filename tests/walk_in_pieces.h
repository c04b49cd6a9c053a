// Walks a file's chunks as the reader does, from a view of `piece` bytes
// that moves on to where the walk stands. A piece must hold a chunk header and
// the fmt fields (24 bytes).
#ifndef WAV2HANG_TESTS_WALK_IN_PIECES_H_
#define WAV2HANG_TESTS_WALK_IN_PIECES_H_

#include <algorithm>

#include "wav_header.h"

inline WavHeader walk_in_pieces(const unsigned char* bytes, size_t size, size_t piece) {
  WavHeader header;
  for (uint64_t base = 0; base < size; base = header.next_chunk) {
    walk_chunks(header, bytes + base, std::min<uint64_t>(piece, size - base), base);
    if ((header.found_format && header.found_data) || header.next_chunk == base) break;
  }
  return header;
}

#endif  // WAV2HANG_TESTS_WALK_IN_PIECES_H_
