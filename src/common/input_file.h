// Opening the input file, for both programs.
#ifndef WAV2HANG_INPUT_FILE_H_
#define WAV2HANG_INPUT_FILE_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// A C stream that closes when it goes out of scope.
struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

// Opens `path` for binary reading; a folder counts as unopenable. `regular_size`
// receives the file's size, or -1 when it cannot be known in advance (a pipe).
// Null, after the message on standard error, when it cannot be opened.
File open_input(const std::string& path, int64_t& regular_size);

#endif  // WAV2HANG_INPUT_FILE_H_
