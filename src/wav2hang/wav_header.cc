// Finds the format and the sample data of a WAV file in bytes held in memory.
#include "wav_header.h"

#include <algorithm>
#include <cstring>

namespace {

uint16_t read_u16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t read_u32(const unsigned char* p) {
  // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would not
  // fit when shifted by 24.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Fields of a fmt chunk, at their offsets from `p`.
void take_format(WavHeader& header, const unsigned char* p) {
  header.format = read_u16(p);
  header.channels = read_u16(p + 2);
  header.rate = read_u32(p + 4);
  header.bits = read_u16(p + 14);
}

constexpr size_t kChunkHeader = 8;
// The last field take_format reads is two bytes at offset 14, so it needs 16.
constexpr size_t kFormatFields = 16;

}  // namespace

bool is_riff_wave(const unsigned char* bytes, size_t size) {
  return size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0;
}

WavHeader parse_fixed_header(const unsigned char* bytes, size_t size) {
  unsigned char head[kHeaderSize] = {};
  std::memcpy(head, bytes, size < kHeaderSize ? size : kHeaderSize);
  WavHeader header;
  // The fmt fields follow 12 bytes of RIFF header and 8 of chunk header.
  take_format(header, head + 20);
  header.data_size = read_u32(head + 40);
  header.data_offset = kHeaderSize;
  header.found_format = true;
  header.found_data = size >= kHeaderSize;  // the samples start after a whole header
  return header;
}

void walk_chunks(WavHeader& header, const unsigned char* bytes, size_t size, uint64_t base) {
  // 64-bit offsets: a chunk size near 4 GiB cannot wrap them.
  const uint64_t end = base + size;
  while (!(header.found_format && header.found_data)) {
    const uint64_t at = header.next_chunk;
    // at > end is tested before the unsigned subtraction, which would otherwise wrap to a huge
    // room.
    if (at < base || at > end || end - at < kChunkHeader) return;
    const unsigned char* chunk = bytes + (at - base);
    const uint32_t chunk_size = read_u32(chunk + 4);
    if (!header.found_format && chunk_size >= kFormatFields && std::memcmp(chunk, "fmt ", 4) == 0) {
      // next_chunk still points at this chunk, so a later call with more bytes takes it again from
      // its start.
      if (end - at < kChunkHeader + kFormatFields) return;
      take_format(header, chunk + kChunkHeader);
      header.found_format = true;
    } else if (!header.found_data && std::memcmp(chunk, "data", 4) == 0) {
      header.data_size = chunk_size;
      header.data_offset = at + kChunkHeader;
      header.found_data = true;
    }
    // Chunks start at even offsets: one of 5 bytes at 12 puts the next at 12 + 8 + 5 + 1 = 26.
    header.next_chunk = at + kChunkHeader + chunk_size + (chunk_size & 1);
  }
}

uint64_t sample_bytes_held(const WavHeader& header, uint64_t file_size) {
  const uint64_t after_header = file_size - std::min(file_size, header.data_offset);
  // With data_size 101 and data at 44, a 75-byte file gives min(100, 30) = 30.
  return std::min(uint64_t{sample_count(header)} * 2, after_header & ~uint64_t{1});
}
