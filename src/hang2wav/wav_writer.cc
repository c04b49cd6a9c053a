// Writes a Sound as a WAV file: the canonical 44-byte header of 16-bit mono
// PCM, then the samples, little-endian on every processor.
#include <algorithm>
#include <bit>
#include <cstring>

#include "hang2wav.h"
#include "output_file.h"

namespace {

// Bytes per write: as the hang writer's, a megabyte.
constexpr size_t kWriteBytes = size_t{1} << 20;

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

// The header of `sound`, which holds at most kMaxWavSamples samples.
void make_header(const Sound& sound, unsigned char* header) {
  const auto data_size = uint32_t(sound.samples.size() * 2);
  std::memcpy(header, "RIFF", 4);
  put_u32(header + 4, 36 + data_size);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  put_u32(header + 16, 16);          // fmt chunk size
  put_u16(header + 20, 1);           // PCM
  put_u16(header + 22, 1);           // mono
  put_u32(header + 24, sound.rate);  // samples per second
  put_u32(header + 28, byte_rate(sound.rate));
  put_u16(header + 32, 2);   // bytes per sample
  put_u16(header + 34, 16);  // bits per sample
  std::memcpy(header + 36, "data", 4);
  put_u32(header + 40, data_size);
}

// Writes the samples little-endian, a megabyte at a time: from where they
// are, or through `buffer` with their bytes swapped on a big-endian processor.
bool write_samples(std::FILE* file, const Samples& samples, unsigned char* buffer) {
  for (size_t done = 0; done < samples.size();) {
    const size_t count = std::min(kWriteBytes / 2, samples.size() - done);
    const void* bytes = samples.data() + done;
    if constexpr (std::endian::native == std::endian::big) {
      for (size_t i = 0; i < count; ++i) put_u16(buffer + 2 * i, uint16_t(samples[done + i]));
      bytes = buffer;
    }
    if (std::fwrite(bytes, 2, count, file) != count) return false;
    done += count;
  }
  return true;
}

}  // namespace

bool write_wav(const std::string& path, const Sound& sound) {
  static unsigned char buffer[kWriteBytes];
  OutputFile output;
  bool written = open_output(path, output);
  if (written) {
    std::setvbuf(output.stream, nullptr, _IONBF, 0);
    unsigned char header[44];
    make_header(sound, header);
    written = std::fwrite(header, 1, sizeof header, output.stream) == sizeof header &&
              write_samples(output.stream, sound.samples, buffer);
    written = finish_output(output, written);
  }
  if (!written) say_unwritable(path);
  return written;
}
