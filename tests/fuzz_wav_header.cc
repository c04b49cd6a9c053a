// libFuzzer target: the header parsing and the sample formatting on any bytes.
// Checks as it goes that every offset found lies inside the input, that the
// samples to load never exceed what the input holds, that walking the input
// in pieces finds what walking it whole does, and that the formatted samples
// read back as the same numbers, from the AVX2 path as well where there is one.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "format_avx2.h"
#include "sample_formatter.h"
#include "vector_path.h"
#include "walk_in_pieces.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

WavHeader parse(const unsigned char* bytes, size_t size) {
  if (!is_riff_wave(bytes, size)) return parse_fixed_header(bytes, size);
  WavHeader header;
  walk_chunks(header, bytes, size, 0);
  return header;
}

void check_samples_read_back(const unsigned char* bytes, const WavHeader& header, size_t held) {
  std::vector<int16_t> samples(held / 2);
  if (!samples.empty()) std::memcpy(samples.data(), bytes + header.data_offset, held);
  std::string text(samples.size() * kMaxSampleText + 1, '\0');
  char* end = format_samples(samples.data(), samples.size(), text.data());
  check(end <= text.data() + text.size());
  text.resize(size_t(end - text.data()));
  if (processor_vector_path() >= VectorPath::kAvx2) {  // which this processor may not pick
    std::string avx2(samples.size() * kMaxSampleText + 1, '\0');
    const char* avx2_end =
        format_samples_with(format_groups_avx2, samples.data(), samples.size(), avx2.data());
    check(std::string_view(avx2.data(), avx2_end) == text);
  }
  const char* at = text.c_str();
  for (int16_t sample : samples) {
    char* after;
    check(std::strtol(at, &after, 10) == sample && *after == ' ');
    at = after + 1;
  }
  check(*at == '\0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* bytes, size_t size) {
  const WavHeader header = parse(bytes, size);
  if (!header.found_data) return 0;
  check(header.data_offset <= size);
  const uint64_t held = sample_bytes_held(header, size);
  check(held % 2 == 0 && held <= size - header.data_offset && held / 2 <= sample_count(header));

  if (is_riff_wave(bytes, size)) {
    const WavHeader cut = walk_in_pieces(bytes, size, 24 + size % 97);
    check(cut.found_format == header.found_format && cut.data_offset == header.data_offset &&
          cut.data_size == header.data_size && cut.rate == header.rate &&
          cut.format == header.format && cut.bits == header.bits);
  }
  check_samples_read_back(bytes, header, size_t(held));
  return 0;
}
