// Writes a WAV file as the samples come: a header whose sizes are filled in
// at the end (the canonical 44 bytes of 16-bit mono PCM), then the samples,
// little-endian on every processor.
#include <algorithm>
#include <bit>
#include <cstring>

#include "hang2wav.h"

namespace {

constexpr size_t kHeaderBytes = 44;

void put_u16(unsigned char* at, uint32_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}

void put_u32(unsigned char* at, uint32_t value) {
  put_u16(at, value & 0xffff);
  put_u16(at + 2, value >> 16);
}

// Bytes per second: the rate's two bytes a sample, or the most the field
// holds where that does not fit (rates above 2147483647).
uint32_t byte_rate(uint32_t rate) {
  return uint32_t(std::min<uint64_t>(uint64_t{rate} * 2, 0xffffffff));
}

// The header of `count` samples at `rate`; at most kMaxWavSamples samples.
void make_header(uint32_t rate, uint64_t count, unsigned char* header) {
  const auto data_size = uint32_t(count * 2);
  std::memcpy(header, "RIFF", 4);
  put_u32(header + 4, 36 + data_size);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  put_u32(header + 16, 16);  // fmt chunk size
  put_u16(header + 20, 1);   // PCM
  put_u16(header + 22, 1);   // mono
  put_u32(header + 24, rate);
  put_u32(header + 28, byte_rate(rate));
  put_u16(header + 32, 2);   // bytes per sample
  put_u16(header + 34, 16);  // bits per sample
  std::memcpy(header + 36, "data", 4);
  put_u32(header + 40, data_size);
}

}  // namespace

void start_wav(const std::string& path, StagedOutput& output) {
  start_staged(path, output, kHeaderBytes);
}

void write_wav(StagedOutput& output, std::span<const int16_t> samples) {
  if constexpr (std::endian::native == std::endian::little) {
    write_staged(output, samples.data(), 2 * samples.size());
    return;
  }
  // Big-endian: the bytes swapped through a buffer, a piece of it at a time.
  static unsigned char swapped[1 << 16];
  for (size_t done = 0; done < samples.size() && !output.failed;) {
    const size_t count = std::min(sizeof swapped / 2, samples.size() - done);
    for (size_t i = 0; i < count; ++i) put_u16(swapped + 2 * i, uint16_t(samples[done + i]));
    write_staged(output, swapped, 2 * count);
    done += count;
  }
}

bool finish_wav(StagedOutput& output, uint32_t rate, uint64_t count) {
  unsigned char header[kHeaderBytes];
  make_header(rate, count, header);
  return finish_staged(output, header, kHeaderBytes);
}

void abandon_wav(StagedOutput& output) {
  abandon_staged(output);
}
