// Writes the fuzzer's seed corpus: canonical files, extra chunks, odd sizes, short files.
//   make_corpus DIR
#include <filesystem>
#include <fstream>

#include "wav_files.h"

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  using namespace wav_files;
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  // Binary mode keeps line feed bytes from being changed on Windows, and the temporary stream
  // closes the file when the statement ends.
  const auto save = [&](const char* name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  };
  const std::vector<int16_t> samples = {0, 1, -1, 32767, -32768, 1234, -4321, 10};
  const std::string fmt = chunk("fmt ", fmt_payload(1, 1, 44100, 16));
  const std::string data = chunk("data", sample_bytes(samples));
  const std::string full = canonical(44100, samples);
  save("canonical.wav", full);
  save("empty_data.wav", canonical(8000, {}));
  save("list_chunk.wav", riff(fmt + chunk("LIST", "INFOISFT" + u32(5) + "Lavf\0") + data));
  // The extra two-byte zero makes the format payload 18 bytes instead of 16, and the fact chunk
  // gives the count of the eight samples.
  save("fmt18_fact.wav",
       riff(chunk("fmt ", fmt_payload(1, 1, 8000, 16, u16(0))) + chunk("fact", u32(8)) + data));
  save("extensible.wav",
       riff(chunk("fmt ", fmt_payload(0xfffe, 1, 48000, 16, u16(22) + std::string(22, '\0'))) +
            data));
  // A reader meets the samples before it knows their format, with an odd-length chunk in between.
  save("data_first.wav", riff(data + chunk("JUNK", "odd") + fmt));
  save("odd_data.wav", riff(fmt + "data" + u32(5) + "\1\2\3\4\5\0"));
  save("lying_size.wav", canonical_announcing(0xffffffff, "\1\2\3\4"));
  // In the usual 44-byte header, 36 bytes end just before the data chunk, and 20 just after the
  // format chunk's own header.
  save("short_36.wav", full.substr(0, 36));
  save("short_20.wav", full.substr(0, 20));
  save("not_riff.wav", "RIFX" + full.substr(4));
  return 0;
}
