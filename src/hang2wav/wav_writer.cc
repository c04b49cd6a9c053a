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

bool write_bytes(std::FILE* file, const void* bytes, size_t size) {
  return std::fwrite(bytes, 1, size, file) == size;
}

// Copies what `from` holds to the end of `to`, a piece at a time.
bool copy_all(std::FILE* from, OutputFile& to) {
  static char buffer[kPieceBytes];
  if (std::fseek(from, 0, SEEK_SET) != 0) return false;
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, from)) > 0;) {
    if (!write_output(to, buffer, got)) return false;
  }
  return !std::ferror(from);
}

}  // namespace

void start_wav(const std::string& path, WavOutput& output) {
  output.output.in_place_later = true;
  if (!open_output(path, output.output)) {
    output.failed = true;
    return;
  }
  std::FILE* stream = output.output.stream;
  if (stream) {
    std::setvbuf(stream, nullptr, _IONBF, 0);
    output.samples = std::fseek(stream, kHeaderBytes, SEEK_SET) == 0 ? stream : nullptr;
  } else {
    // The target itself is written (a device, a file with other names):
    // it keeps what it holds until the text is whole, and the samples wait
    // in a file of their own.
    output.samples = open_scratch_file();
  }
  output.failed = output.samples == nullptr;
}

void write_wav(WavOutput& output, std::span<const int16_t> samples) {
  if (output.failed) return;
  if constexpr (std::endian::native == std::endian::little) {
    output.failed = !write_bytes(output.samples, samples.data(), 2 * samples.size());
    return;
  }
  // Big-endian: the bytes swapped through a buffer, a piece of it at a time.
  static unsigned char swapped[1 << 16];
  for (size_t done = 0; done < samples.size() && !output.failed;) {
    const size_t count = std::min(sizeof swapped / 2, samples.size() - done);
    for (size_t i = 0; i < count; ++i) put_u16(swapped + 2 * i, uint16_t(samples[done + i]));
    output.failed = !write_bytes(output.samples, swapped, 2 * count);
    done += count;
  }
}

namespace {

// True where the samples wait in a scratch file for the path itself.
bool samples_in_scratch_file(const WavOutput& output) {
  return output.samples && output.samples != output.output.stream;
}

// Opens the target itself, now that the text is whole, and writes there the
// header and the samples that waited.
bool write_in_place(WavOutput& output, const unsigned char* header) {
  OutputFile& file = output.output;
  file.in_place_later = false;
  if (!open_in_place(file)) return false;
  std::setvbuf(file.stream, nullptr, _IONBF, 0);
  return write_output(file, header, kHeaderBytes) && copy_all(output.samples, file);
}

void close_scratch_file(WavOutput& output) {
  if (samples_in_scratch_file(output)) std::fclose(output.samples);
  output.samples = nullptr;
}

}  // namespace

bool finish_wav(WavOutput& output, uint32_t rate, uint64_t count) {
  unsigned char header[kHeaderBytes];
  make_header(rate, count, header);
  std::FILE* stream = output.output.stream;
  bool written = !output.failed;
  if (samples_in_scratch_file(output)) {
    written = written && write_in_place(output, header);
  } else {
    written = written && std::fseek(stream, 0, SEEK_SET) == 0 &&
              write_output(output.output, header, kHeaderBytes);
  }
  close_scratch_file(output);
  return output.output.stream && finish_output(output.output, written);
}

void abandon_wav(WavOutput& output) {
  close_scratch_file(output);
  if (output.output.stream) finish_output(output.output, false);
}
