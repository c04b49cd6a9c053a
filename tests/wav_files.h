// Builds WAV files byte by byte for the tests: canonical ones and odd ones.
#ifndef WAV2HANG_TESTS_WAV_FILES_H_
#define WAV2HANG_TESTS_WAV_FILES_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace wav_files {

inline std::string u16(uint32_t value) {
  return {char(value & 0xff), char(value >> 8 & 0xff)};
}
inline std::string u32(uint32_t value) {
  return u16(value & 0xffff) + u16(value >> 16);
}

inline std::string sample_bytes(const std::vector<int16_t>& samples) {
  std::string bytes;
  for (int16_t sample : samples) bytes += u16(uint16_t(sample));
  return bytes;
}

// One chunk: id, size and payload, padded to an even length.
inline std::string chunk(const std::string& id, const std::string& payload) {
  const std::string pad(payload.size() % 2, '\0');
  return id + u32(uint32_t(payload.size())) + payload + pad;
}

// A fmt chunk's payload; `extra` follows the 16 standard bytes. A byte rate
// too large for its field is the most the field holds, as hang2wav writes it.
inline std::string fmt_payload(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                               const std::string& extra = "") {
  const uint16_t align = uint16_t(channels * bits / 8);
  const uint64_t byte_rate = std::min<uint64_t>(uint64_t{rate} * align, 0xffffffff);
  return u16(format) + u16(channels) + u32(rate) + u32(uint32_t(byte_rate)) + u16(align) +
         u16(bits) + extra;
}

// A RIFF/WAVE file made of `chunks`; the RIFF size is the true one unless given.
inline std::string riff(const std::string& chunks, int64_t riff_size = -1) {
  return "RIFF" + u32(riff_size < 0 ? uint32_t(chunks.size() + 4) : uint32_t(riff_size)) + "WAVE" +
         chunks;
}

// The canonical 44-byte header followed by the samples.
inline std::string canonical(uint32_t rate, const std::vector<int16_t>& samples,
                             uint16_t format = 1, uint16_t channels = 1, uint16_t bits = 16) {
  return riff(chunk("fmt ", fmt_payload(format, channels, rate, bits)) +
              chunk("data", sample_bytes(samples)));
}

// A canonical header whose data size says `data_size`, followed by `data`.
inline std::string canonical_announcing(uint32_t data_size, const std::string& data,
                                        uint32_t rate = 8000) {
  return riff(chunk("fmt ", fmt_payload(1, 1, rate, 16))) + "data" + u32(data_size) + data;
}

}  // namespace wav_files

#endif  // WAV2HANG_TESTS_WAV_FILES_H_
