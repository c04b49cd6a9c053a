// Parsing a WAV file's header and chunks over bytes in memory: no I/O here.
#ifndef WAV2HANG_WAV_HEADER_H_
#define WAV2HANG_WAV_HEADER_H_

#include <cstddef>
#include <cstdint>

// What the reader takes from a WAV file's header and chunks.
struct WavHeader {
  uint16_t format = 0;  // 1 for PCM
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bits = 0;          // per sample
  uint32_t data_size = 0;     // sample bytes the file announces
  uint64_t data_offset = 0;   // file offset of the first sample byte
  bool found_format = false;  // a usable "fmt " chunk was seen
  bool found_data = false;    // a "data" chunk was seen
  uint64_t next_chunk = 12;   // file offset where the chunk walk goes on
};

// Size of the canonical header that the dump shows.
constexpr size_t kHeaderSize = 44;

// True when `bytes` (the file's first `size` bytes) start a RIFF/WAVE file.
bool is_riff_wave(const unsigned char* bytes, size_t size);

// Takes every field from the fixed offsets of the canonical 44-byte header;
// bytes past `size` count as zero, and a header cut short has no data.
WavHeader parse_fixed_header(const unsigned char* bytes, size_t size);

// Walks the RIFF chunks that lie within `bytes`, which hold `size` bytes of the
// file from offset `base` (at most header.next_chunk). Stops when both chunks
// are found or the next chunk header (or a fmt chunk's fields) is not all in
// `bytes`; header.next_chunk then says where to go on.
void walk_chunks(WavHeader& header, const unsigned char* bytes, size_t size, uint64_t base);

// Samples the announced data holds, rounded down.
inline uint32_t sample_count(const WavHeader& header) {
  return header.data_size / 2;
}

// Bytes of the announced samples that a file of `file_size` bytes really holds,
// in whole samples: what the reader may size its storage for.
uint64_t sample_bytes_held(const WavHeader& header, uint64_t file_size);

#endif  // WAV2HANG_WAV_HEADER_H_
